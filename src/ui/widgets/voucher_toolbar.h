#pragma once
// The row of small icon buttons at the top of a voucher entry form:
// "Phiếu mới", "Lưu", optionally "Xóa phiếu", then the form's own widgets,
// a stretch and a status text at the right edge. The toolbar only lays out
// the controls and calls the form's callbacks; the form decides what a click
// does (and runs it through ui::guard). Icons are the style's standard ones.
// "Phiếu mới" on a form holding unsaved work (ui/widgets/unsaved_work.h)
// asks first whether to save it, drop it or keep the form as it is.

#include <QString>
#include <QStyle>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace ui {

using ToolbarCallback = std::function<void()>;

// One flat tool button with a standard icon of `widget_for_style`'s style,
// 16 x 16, its text beside the icon; a click runs `slot`. No parent.
QToolButton* _icon_button(QWidget* widget_for_style, QStyle::StandardPixmap standard_icon, const QString& text,
                          const QString& tooltip, const ToolbarCallback& slot);

class VoucherToolBar : public QWidget {
    Q_OBJECT
public:
    // Without `on_delete` the toolbar has no "Xóa phiếu" button.
    VoucherToolBar(const ToolbarCallback& on_new, const ToolbarCallback& on_save, const ToolbarCallback& on_delete = {},
                   const QString& status_text = QString());

    // Puts a form's own widget after the buttons (and after widgets added
    // before it), left of the stretch. The row takes ownership.
    void add_extra_widget(QWidget* widget);
    void set_status_text(const QString& text);

    QToolButton* new_btn = nullptr;
    QToolButton* save_btn = nullptr;
    QToolButton* delete_btn = nullptr;  // null when the form allows no deletion
    QHBoxLayout* _row = nullptr;
    QLabel* status_label = nullptr;
};

}  // namespace ui

/*
 * Builds the button row of a voucher form and passes its clicks to the callbacks given at
 * construction. Save and delete go straight to the form, while the new-voucher button first passes
 * through may_drop_work(). Widgets a form adds later are inserted by counting back from the end of
 * the row, so the order in which the constructor fills it matters.
 */
#include "ui/widgets/voucher_toolbar.h"

#include "ui/widgets/unsaved_work.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace ui {

QToolButton* _icon_button(QWidget* widget_for_style, QStyle::StandardPixmap standard_icon, const QString& text,
                          const QString& tooltip, const ToolbarCallback& slot) {
    auto* button = new QToolButton();
    button->setIcon(widget_for_style->style()->standardIcon(standard_icon));
    button->setIconSize(QSize(16, 16));
    button->setText(text);
    button->setToolTip(tooltip);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // The callback is captured by copy because the reference ends with this call. An empty one
    // makes the click do nothing, where calling it would throw.
    QObject::connect(button, &QToolButton::clicked, button, [slot] {
        if (slot) slot();
    });
    return button;
}

VoucherToolBar::VoucherToolBar(const ToolbarCallback& on_new, const ToolbarCallback& on_save,
                               const ToolbarCallback& on_delete, const QString& status_text) {
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(4, 2, 4, 2);
    _row->setSpacing(2);

    // A form holding unsaved work asks before it is emptied.
    new_btn = _icon_button(this, QStyle::SP_FileIcon, QStringLiteral("Phiếu mới"),
                           QStringLiteral("Làm trống form để lập phiếu mới"), [this, on_new] {
                               // The callback is tested first, so no question is asked when there
                               // is nothing to run; a refusal leaves the form untouched.
                               if (on_new && may_drop_work(this, WorkLeaving::clear)) on_new();
                           });
    _row->addWidget(new_btn);
    save_btn = _icon_button(this, QStyle::SP_DialogSaveButton, QStringLiteral("Lưu"),
                            QStringLiteral("Lưu và ghi sổ phiếu"), on_save);
    _row->addWidget(save_btn);
    if (on_delete) {
        delete_btn = _icon_button(
            this, QStyle::SP_DialogDiscardButton, QStringLiteral("Xóa phiếu"),
            QStringLiteral("Xóa hẳn phiếu đang sửa trên form (chỉ dùng khi lập sai cần nhập lại)"), on_delete);
        _row->addWidget(delete_btn);
    }
    _row->addStretch();
    status_label = new QLabel(status_text, this);
    status_label->setStyleSheet(QStringLiteral("color: #1a6fb5; font-weight: bold; padding-right: 6px;"));
    _row->addWidget(status_label);

    // The height stays at the size hint, so spare height in the form goes to its other widgets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// With new, save, stretch and status the count is 4 and the widget goes in at index 2, before the
// stretch; the next one finds 5 items and goes in at 3, after the first. Anything appended behind
// the status text would break this.
void VoucherToolBar::add_extra_widget(QWidget* widget) {
    // The stretch and the status text are always the last two items.
    _row->insertWidget(_row->count() - 2, widget);
}

void VoucherToolBar::set_status_text(const QString& text) { status_label->setText(text); }

}  // namespace ui

#include "ui/widgets/typed_entries.h"

#include "core/errors.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/line_grid.h"
#include "ui/widgets/number_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

const char* const REFUSED = "refused_text";
const char* const TIP_BEFORE = "_tip_before_refusal";

// Whether `widget` is a cell of a line grid.
bool in_line_grid(const QWidget* widget) {
    for (const QObject* up = widget->parent(); up; up = up->parent())
        if (up->property(LINE_GRID_PROPERTY).toBool()) return true;
    return false;
}

}  // namespace

void mark_refused(QWidget* box, const QString& refused, const QString& tip) {
    if (refused == refused_text(box) && (refused.isEmpty() || box->toolTip() == tip)) return;
    if (refused.isEmpty()) {
        box->setProperty(REFUSED, QVariant());
        box->setStyleSheet(QString());
        box->setToolTip(box->property(TIP_BEFORE).toString());
        box->setProperty(TIP_BEFORE, QVariant());
        return;
    }
    if (refused_text(box).isEmpty()) box->setProperty(TIP_BEFORE, box->toolTip());
    box->setProperty(REFUSED, refused);
    box->setStyleSheet(QStringLiteral("%1 { border: 2px solid #c62828; }").arg(box->metaObject()->className()));
    box->setToolTip(tip);
    if (box->isVisible()) QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), tip, box);
}

void select_all_on_entry(QLineEdit* edit, Qt::FocusReason reason) {
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return;
    edit->selectAll();
    if (reason == Qt::MouseFocusReason) QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
}

QString refused_text(const QWidget* box) { return box->property(REFUSED).toString(); }

void refuse_unread_entries(QWidget* form) {
    for (DateBox* box : form->findChildren<DateBox*>()) {
        if (!box->isEnabled() || !box->isVisibleTo(form)) continue;
        if (box->holds_unread_text() || !box->refused_text().isEmpty())
            throw RefusalError(QStringLiteral("Ngày \"%1\" không hợp lệ. Hãy gõ ngày theo dạng ngày/tháng/năm, ví dụ "
                                              "15/11/2026, 15/1/2026 hoặc 15112026.")
                                   .arg(box->refused_text().isEmpty() ? box->text() : box->refused_text()));
    }
    for (NumberBox* box : form->findChildren<NumberBox*>()) {
        if (!box->isEnabled() || !box->isVisibleTo(form)) continue;
        const QString refused = refused_text(box);
        if (box->holds_unread_text() || !refused.isEmpty())
            throw RefusalError(QStringLiteral("Số \"%1\" không đọc được. Hàng nghìn ngăn bằng dấu chấm hoặc dấu phẩy "
                                              "trước đúng ba chữ số (1.500.000 hoặc 1,500,000); dấu cuối cùng trước "
                                              "một, hai hoặc hơn ba chữ số là dấu thập phân (2,5 hoặc 2.5).")
                                   .arg(refused.isEmpty() ? box->text() : refused));
    }
    for (QComboBox* combo : form->findChildren<QComboBox*>()) {
        if (!combo->isEnabled() || !combo->isVisibleTo(form) || !is_searchable(combo)) continue;
        const std::optional<QString> refusal = take_typed_entry(combo);
        // A line grid names its lines without an entry itself, by their numbers.
        if (refusal && !in_line_grid(combo)) throw RefusalError(*refusal);
    }
}

}  // namespace ui

#include "ui/widgets/date_box.h"

#include <QDateEdit>

namespace ui {

QDateEdit* date_box(const QDate& date, int max_width) {
    auto* edit = new QDateEdit(date);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    if (max_width > 0) edit->setMaximumWidth(max_width);
    return edit;
}

QDateEdit* month_box(const QDate& date) {
    auto* edit = new QDateEdit(date);
    edit->setDisplayFormat(QStringLiteral("MM/yyyy"));
    return edit;
}

}  // namespace ui

#include "ui/widgets/date_box.h"

#include "ui/widgets/app_locale.h"

#include <QDateEdit>

namespace ui {
namespace {

// A box in Vietnamese whatever the program's default locale: its calendar
// pop-up names months and weekdays in Vietnamese and starts weeks on Monday,
// as the Vietnamese locale does. The shown text keeps the fixed numeric
// format given. The pop-up's calendar is made when it is first needed, in
// the box's locale: a screen holds many boxes, and a calendar is a widget of
// many parts.
QDateEdit* box(const QDate& date, const QString& format) {
    auto* edit = new QDateEdit(date);
    edit->setLocale(vietnamese_locale());
    edit->setDisplayFormat(format);
    edit->setCalendarPopup(true);
    return edit;
}

}  // namespace

QDateEdit* date_box(const QDate& date, int max_width) {
    QDateEdit* edit = box(date, QStringLiteral("dd/MM/yyyy"));
    if (max_width > 0) edit->setMaximumWidth(max_width);
    return edit;
}

QDateEdit* month_box(const QDate& date) { return box(date, QStringLiteral("MM/yyyy")); }

}  // namespace ui

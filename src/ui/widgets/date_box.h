#pragma once
// The one maker of date and month boxes: every date the user picks shows
// dd/MM/yyyy and every month MM/yyyy, whatever the machine's locale, with a
// calendar pop-up in Vietnamese whose weeks start on Monday.

#include <QDate>

class QDateEdit;

namespace ui {

// A date box showing dd/MM/yyyy with a calendar pop-up; a positive
// `max_width` caps its width.
QDateEdit* date_box(const QDate& date, int max_width = 0);
// A month box showing MM/yyyy; a day picked in its calendar picks its month.
QDateEdit* month_box(const QDate& date);

}  // namespace ui

#pragma once
// Conversion of stored dates (yyyy-MM-dd) and months (yyyy-MM) to the shown
// forms (dd/MM/yyyy, MM/yyyy), the range of dates the program takes, and the
// reading of a date written in a file from outside.

#include <QDate>
#include <QString>
#include <optional>

namespace date_utils {

// The first and the last day the program takes, as its date boxes do: the
// Gregorian calendar's first day in the common calendars, and the last day
// of a four-digit year.
inline const QDate FIRST_DATE{1752, 9, 14};
inline const QDate LAST_DATE{9999, 12, 31};
bool in_range(const QDate& date);

// The order of the day and the month in a date written with slashes:
// "d/M/yyyy" as a Vietnamese spreadsheet writes it, or "M/d/yyyy" as one
// set to English (United States) does.
enum class SlashOrder { day_first, month_first };

// A date text as a Vietnamese spreadsheet or the program writes it:
// "yyyy-MM-dd", or "d/M/yyyy" with a day and a month of one or two digits
// ("M/d/yyyy" in the month-first order) (blanks around allowed, ASCII
// digits only); no value unless it names a real day within the range above.
std::optional<QDate> read_date_text(const QString& text, SlashOrder order = SlashOrder::day_first);

// "2024-03-05" (blanks around allowed) gives "05/03/2024"; anything that is
// not a stored date is returned unchanged; no value and "" give "".
QString format_date_vn(const std::optional<QString>& value);
inline QString format_date_vn(const QString& value) { return format_date_vn(std::optional<QString>(value)); }
inline QString format_date_vn(const char* value) { return format_date_vn(QString::fromUtf8(value)); }

// A stored month "2024-03" (a stored date's month too) gives "03/2024";
// anything else is returned unchanged.
QString format_month_vn(const QString& value);

// A time the database engine stamped ("yyyy-MM-dd HH:mm:ss", in UTC, as
// datetime('now') writes it) in the machine's local time, "dd/MM/yyyy
// HH:mm:ss"; anything else is returned unchanged.
QString format_stamp_vn(const QString& utc_stamp);

}  // namespace date_utils

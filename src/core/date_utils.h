#pragma once
// Conversion of stored dates (yyyy-MM-dd) and months (yyyy-MM) to the shown
// forms (dd/MM/yyyy, MM/yyyy).

#include <QString>
#include <optional>

namespace date_utils {

// "2024-03-05" (blanks around allowed) gives "05/03/2024"; anything that is
// not a stored date is returned unchanged; no value and "" give "".
QString format_date_vn(const std::optional<QString>& value);
inline QString format_date_vn(const QString& value) { return format_date_vn(std::optional<QString>(value)); }
inline QString format_date_vn(const char* value) { return format_date_vn(QString::fromUtf8(value)); }

// A stored month "2024-03" (a stored date's month too) gives "03/2024";
// anything else is returned unchanged.
QString format_month_vn(const QString& value);

}  // namespace date_utils

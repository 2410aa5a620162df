#pragma once
// Attendance: one status per employee and calendar day, and a month of them
// turned into converted work days (the days that count for pay), which the
// payroll takes as each employee's work days. The only writer of
// attendance_entries. Attendance is not subject to the period lock.
//
// A period is the month as "yyyy-MM"; a date is "yyyy-MM-dd".

#include "core/db.h"
#include "core/errors.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace attendance {

struct AttendanceStatus {
    QString code;  // one upper-case letter, matched exactly
    QString label;
    double weight;  // the share of a converted work day
};

// The four statuses, in the order every list and message gives them.
inline const std::vector<AttendanceStatus> ATTENDANCE_STATUSES{
    {QStringLiteral("X"), QStringLiteral("Làm việc cả ngày"), 1.0},
    {QStringLiteral("P"), QStringLiteral("Làm nửa ngày"), 0.5},
    {QStringLiteral("L"), QStringLiteral("Nghỉ phép (vẫn hưởng lương)"), 1.0},
    {QStringLiteral("O"), QStringLiteral("Nghỉ không lương"), 0.0},
};

// A status code that is none of ATTENDANCE_STATUSES.
PALVERO_REFUSAL_TYPE(AttendanceError);

// One entry of a day recorded for many employees.
struct AttendanceInput {
    qint64 employee_id = 0;
    QString status;
    std::optional<QString> note;
};

// One active employee's totals for a month.
struct AttendanceSummaryRow {
    qint64 employee_id = 0;
    QString code;
    QString name;
    double work_days = 0;   // the weights of the month's entries, summed
    int days_recorded = 0;  // the month's entries, whatever their status
};

// Raises AttendanceError for a code that is not a status:
// "Ký hiệu chấm công 'x' không hợp lệ. Chỉ chấp nhận: X, P, L, O.".
void _validate_status(const QString& status);

// Records one employee's day (an upsert on employee and date: the row keeps
// its id; its status and note are replaced, an absent note clearing the
// earlier one) and commits. An unknown employee is refused by the database;
// a day after the employment ended is refused.
void record_attendance(db::Connection& conn, qint64 employee_id, const QString& work_date, const QString& status,
                       const std::optional<QString>& note = std::nullopt);

// Records one day for many employees, in list order, and returns the number
// of entries written. Every status is checked before anything is written, and
// the day is written as one unit: a refused or failing entry (a day after an
// employment ended among them) leaves the day as it was.
int record_attendance_bulk(db::Connection& conn, const QString& work_date, const std::vector<AttendanceInput>& entries);

// The first and the last day of the month: the period text followed by
// "-01" and by "-" and the month's last day. Refuses (RefusalError) a period
// that is not two integer parts with a month from 1 to 12.
std::pair<QString, QString> month_date_range(const QString& period);

// The employee's entries of the month (all columns), by date.
std::vector<db::Row> get_month_attendance(db::Connection& conn, qint64 employee_id, const QString& period);

// The employee's converted work days of the month.
double monthly_work_days(db::Connection& conn, qint64 employee_id, const QString& period);

// One row per active employee still employed in the month, by code as text
// (NV10 before NV2), with the month's totals up to the last day of the
// employment; an employee without entries has 0 and 0.
std::vector<AttendanceSummaryRow> monthly_summary(db::Connection& conn, const QString& period);

}  // namespace attendance

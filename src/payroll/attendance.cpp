/*
 * Stores one status per employee and day, and turns a month of them into work days. Both recording
 * functions check the statuses first, then open a transaction, refuse days after an employment
 * ended, and upsert. The monthly figures go the other way: the period becomes a first and last
 * day, the entries between them are read, and each stored status is turned into its weight. Dates
 * and periods are compared as text, which follows the calendar because the year comes first and
 * the parts have fixed widths.
 */
#include "payroll/attendance.h"

#include "core/date_utils.h"
#include "payroll/payroll.h"

#include <QStringList>

namespace attendance {
namespace {

// The weight of a stored status; a code outside the table means the data was
// written by something else, and no total is given from it.
double weight_of(const QString& status) {
    for (const AttendanceStatus& s : ATTENDANCE_STATUSES)
        if (s.code == status) return s.weight;
    throw RefusalError(QStringLiteral("Dữ liệu chấm công có ký hiệu '%1' không hợp lệ.").arg(status));
}

// The month must already be within 1 to 12, since it indexes the table directly; month_date_range
// checks this before calling.
int days_in_month(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month != 2) return DAYS[month - 1];
    // Century years are leap years only when divisible by 400: 2000 has a February 29, 1900 has
    // none.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
}

void upsert(db::Connection& conn, qint64 employee_id, const QString& work_date, const QString& status,
            const std::optional<QString>& note) {
    // The conflict clause relies on employee and date being unique together in the table;
    // "excluded" is the row that could not be inserted.
    db::exec(conn,
             QStringLiteral("INSERT INTO attendance_entries (employee_id, work_date, status, note) VALUES (?, ?, ?, ?) "
                            "ON CONFLICT (employee_id, work_date) DO UPDATE SET status = excluded.status, "
                            "note = excluded.note"),
             {employee_id, work_date, status, db::opt_value(note)});
}

// Refuses a day after the employment of one of `employee_ids` ended.
void refuse_after_employment(db::Connection& conn, const QString& work_date, const std::vector<qint64>& employee_ids) {
    if (employee_ids.empty()) return;
    // The date is put in first because its "?" stands before the list of ids in the statement.
    db::Params params{work_date};
    const QString marks = db::placeholders(employee_ids, params);
    // The last day of work itself may still be recorded, as the comparison is strict. An employee
    // with no end date never matches, because a comparison with NULL is not true. One offender is
    // enough to refuse, and ordering by code makes the one named predictable.
    if (const auto left = db::query_one(conn,
                                        QStringLiteral("SELECT code, name, end_date FROM employees WHERE end_date < ? "
                                                       "AND id IN (%1) ORDER BY code LIMIT 1")
                                            .arg(marks),
                                        params))
        throw RefusalError(QStringLiteral("Nhân viên %1 - %2 đã nghỉ việc (làm việc đến hết ngày %3), không thể chấm "
                                          "công ngày %4.")
                               .arg(left->text(QStringLiteral("code")), left->text(QStringLiteral("name")),
                                    date_utils::format_date_vn(left->text(QStringLiteral("end_date"))),
                                    date_utils::format_date_vn(work_date)));
}

}  // namespace

void _validate_status(const QString& status) {
    // The codes are collected while searching, so when the loop ends without a match the list is
    // complete for the message.
    QStringList codes;
    for (const AttendanceStatus& s : ATTENDANCE_STATUSES) {
        if (s.code == status) return;
        codes << s.code;
    }
    throw AttendanceError(QStringLiteral("Ký hiệu chấm công '%1' không hợp lệ. Chỉ chấp nhận: %2.")
                              .arg(status, codes.join(QStringLiteral(", "))));
}

void record_attendance(db::Connection& conn, qint64 employee_id, const QString& work_date, const QString& status,
                       const std::optional<QString>& note) {
    _validate_status(status);
    db::Tx tx(conn);
    // The check shares the transaction with the write, and a refusal leaves before the commit.
    refuse_after_employment(conn, work_date, {employee_id});
    upsert(conn, employee_id, work_date, status, note);
    tx.commit();
}

int record_attendance_bulk(db::Connection& conn, const QString& work_date,
                           const std::vector<AttendanceInput>& entries) {
    std::vector<qint64> ids;
    // The statuses are checked and the ids gathered in one pass, so a bad code is refused before
    // the transaction opens.
    for (const AttendanceInput& e : entries) {
        _validate_status(e.status);
        ids.push_back(e.employee_id);
    }
    db::Tx tx(conn);
    refuse_after_employment(conn, work_date, ids);
    // Counts entries, not employees: one listed twice counts as 2, and the later entry overwrites
    // the earlier.
    int count = 0;
    for (const AttendanceInput& e : entries) {
        upsert(conn, e.employee_id, work_date, e.status, e.note);
        ++count;
    }
    tx.commit();
    return count;
}

std::pair<QString, QString> month_date_range(const QString& period) {
    const QStringList parts = period.split(QLatin1Char('-'));
    bool year_ok = false, month_ok = false;
    // A text that does not split into exactly two parts leaves both flags false, and so is refused
    // below. The year matters just for the length of February.
    const int year = parts.size() == 2 ? parts[0].toInt(&year_ok) : 0;
    const int month = parts.size() == 2 ? parts[1].toInt(&month_ok) : 0;
    if (!year_ok || !month_ok || month < 1 || month > 12)
        throw RefusalError(QStringLiteral("Kỳ '%1' không hợp lệ: cần dạng năm-tháng (yyyy-MM).").arg(period));
    // The day is padded to two digits; "2024-02" gives "2024-02-01" and "2024-02-29".
    return {period + QStringLiteral("-01"),
            period + QLatin1Char('-') + QStringLiteral("%1").arg(days_in_month(year, month), 2, 10, QLatin1Char('0'))};
}

std::vector<db::Row> get_month_attendance(db::Connection& conn, qint64 employee_id, const QString& period) {
    const auto [from, to] = month_date_range(period);
    // BETWEEN takes in both ends, so the first and last day of the month count.
    return db::query(conn,
                     QStringLiteral("SELECT * FROM attendance_entries WHERE employee_id = ? "
                                    "AND work_date BETWEEN ? AND ? ORDER BY work_date"),
                     {employee_id, from, to});
}

double monthly_work_days(db::Connection& conn, qint64 employee_id, const QString& period) {
    double days = 0;
    for (const db::Row& row : get_month_attendance(conn, employee_id, period))
        days += weight_of(row.text(QStringLiteral("status")));
    return days;
}

std::vector<AttendanceSummaryRow> monthly_summary(db::Connection& conn, const QString& period) {
    const auto [from, to] = month_date_range(period);
    // One statement: each active employee still employed in the month with
    // the count of each status of the month up to the end of the employment
    // (a single row with no status when there is none).
    std::vector<AttendanceSummaryRow> out;
    for (const db::Row& row : db::query(
             conn,
             QStringLiteral("SELECT e.id, e.code, e.name, a.status, COUNT(a.id) AS entries "
                            "FROM employees e LEFT JOIN attendance_entries a ON a.employee_id = e.id "
                            "AND a.work_date BETWEEN ? AND ? AND a.work_date <= COALESCE(e.end_date, a.work_date) "
                            "WHERE e.active = 1 AND %1 GROUP BY e.id, a.status ORDER BY e.code, e.id")
                 .arg(payroll::employed_on_sql(QStringLiteral("e"), QStringLiteral("?"))),
             {from, to, from})) {
        const qint64 id = row.integer(QStringLiteral("id"));
        // Ordering by code and then id keeps an employee's rows together, so comparing with the
        // last summary row is enough to see where the next employee starts.
        if (out.empty() || out.back().employee_id != id)
            out.push_back({id, row.text(QStringLiteral("code")), row.text(QStringLiteral("name")), 0, 0});
        const int entries = static_cast<int>(row.integer(QStringLiteral("entries")));
        // An employee without entries still yields one row from the left join, with a NULL status
        // and a count of 0. It must be skipped before weight_of, which would refuse a status
        // outside the table.
        if (entries == 0) continue;
        // 20 entries of X and 2 of P add 20 * 1.0 + 2 * 0.5 = 21 work days, but 22 recorded days.
        out.back().work_days += weight_of(row.text(QStringLiteral("status"))) * entries;
        out.back().days_recorded += entries;
    }
    return out;
}

}  // namespace attendance

/*
 * Reads stored payroll rows and copies them into the plain structs the reports show. Three of the
 * month's reads share one FROM and WHERE text through month_sql and add only their columns and
 * their order or grouping; the insurance read needs one more join for the salary terms and so
 * spells out its own statement. The salary card's entries and the totals by period read the
 * payroll table alone, and the employee list takes its rows from the payroll module. Nothing is
 * kept between calls, and a list with no matching rows comes back empty.
 */
#include "reports/payroll_reports.h"

#include "payroll/payroll.h"

#include <algorithm>

namespace payroll_reports {

namespace {

// The month's payroll rows joined to their employees.
const char* MONTH_ROWS = "FROM payroll_entries p JOIN employees e ON e.id = p.employee_id WHERE p.period = ? ";

// Glues the column list, the shared join and the tail together without adding spaces, so `select`
// must end with a blank. A placeholder inside `select` stands before the period's in the finished
// text, and its parameter must then come first in the list.
QString month_sql(const char* select, const char* rest) {
    return QString::fromUtf8(select) + QString::fromUtf8(MONTH_ROWS) + QString::fromUtf8(rest);
}

}  // namespace

// The struct is filled by position, so the order here must follow the declaration of SheetRow: its
// last six fields are all doubles, and two of them swapped would still compile.
std::vector<SheetRow> payroll_detail(db::Connection& conn, const QString& period) {
    std::vector<SheetRow> out;
    for (const db::Row& r :
         db::query(conn,
                   month_sql("SELECT e.code, e.name, e.department, p.work_days, p.allowance, p.gross_salary, "
                             "p.employee_insurance, p.personal_income_tax, p.net_salary ",
                             "ORDER BY e.code"),
                   {period}))
        out.push_back({r.text(QStringLiteral("code")), r.text(QStringLiteral("name")),
                       r.opt_text(QStringLiteral("department")), r.real(QStringLiteral("work_days")),
                       r.real(QStringLiteral("allowance")), r.real(QStringLiteral("gross_salary")),
                       r.real(QStringLiteral("employee_insurance")), r.real(QStringLiteral("personal_income_tax")),
                       r.real(QStringLiteral("net_salary"))});
    return out;
}

// NO_DEPARTMENT is bound before the period because its placeholder is in the SELECT part. When
// both groups carry the same label, the second sort key puts the missing department first, as IS
// NOT NULL gives 0 for it and 1 for the stored text.
std::vector<DepartmentRow> payroll_by_department(db::Connection& conn, const QString& period) {
    std::vector<DepartmentRow> out;
    // Grouped by the stored value: a missing department and the text
    // NO_DEPARTMENT are two groups under one label.
    for (const db::Row& r :
         db::query(conn,
                   month_sql("SELECT COALESCE(e.department, ?) AS label, COUNT(*) AS employee_count, "
                             "COALESCE(SUM(p.gross_salary), 0) AS gross_salary, "
                             "COALESCE(SUM(p.employee_insurance), 0) AS employee_insurance, "
                             "COALESCE(SUM(p.personal_income_tax), 0) AS tax, "
                             "COALESCE(SUM(p.net_salary), 0) AS net_salary ",
                             "GROUP BY e.department ORDER BY label, e.department IS NOT NULL"),
                   {NO_DEPARTMENT, period}))
        out.push_back({r.text(QStringLiteral("label")), static_cast<int>(r.integer(QStringLiteral("employee_count"))),
                       r.real(QStringLiteral("gross_salary")), r.real(QStringLiteral("employee_insurance")),
                       r.real(QStringLiteral("tax")), r.real(QStringLiteral("net_salary"))});
    return out;
}

// Takes the same joined rows as payroll_detail, by code, and does not filter on the amount: an
// employee with a net salary of 0 is listed too.
std::vector<PaymentRow> payment_sheet(db::Connection& conn, const QString& period) {
    std::vector<PaymentRow> out;
    for (const db::Row& r :
         db::query(conn, month_sql("SELECT e.code, e.name, p.net_salary ", "ORDER BY e.code"), {period}))
        out.push_back(
            {r.text(QStringLiteral("code")), r.text(QStringLiteral("name")), r.real(QStringLiteral("net_salary"))});
    return out;
}

std::vector<InsuranceRow> insurance_contribution(db::Connection& conn, const QString& period) {
    // Read once, without passing the period, so one ceiling applies to each row whatever month is
    // asked for.
    const double cap = payroll::insurance_cap(payroll::get_luong_co_so(conn));
    std::vector<InsuranceRow> out;
    // The columns put in for %1 and the join put in for %2 must agree on the aliases "e" and "c".
    // The join has to stand before WHERE, which is why month_sql does not fit here.
    for (const db::Row& r : db::query(
             conn,
             QStringLiteral("SELECT e.code, e.name, %1, p.employee_insurance, p.employer_insurance "
                            "FROM payroll_entries p JOIN employees e ON e.id = p.employee_id %2 "
                            "WHERE p.period = ? ORDER BY e.code")
                 .arg(payroll::terms_columns_sql(QStringLiteral("e"), QStringLiteral("c")),
                      payroll::terms_join_sql(QStringLiteral("e"), QStringLiteral("c"), QStringLiteral("p.period"))),
             {period})) {
        const double employee_part = r.real(QStringLiteral("employee_insurance"));
        const double employer_part = r.real(QStringLiteral("employer_insurance"));
        // A month that recorded no contribution had none due: nothing was insured.
        const double base = employee_part == 0 && employer_part == 0 ? 0 : r.real(QStringLiteral("base_salary"));
        // With a cap of 40, a base of 50 is shown as 40 and a base of 30 stays 30. The stored
        // contributions are passed on untouched and are not recomputed from this base.
        out.push_back({r.text(QStringLiteral("code")), r.text(QStringLiteral("name")), std::min(base, cap),
                       employee_part, employer_part});
    }
    return out;
}

std::optional<SalaryCard> employee_salary_card(db::Connection& conn, qint64 employee_id) {
    std::optional<db::Row> employee =
        db::query_one(conn, QStringLiteral("SELECT * FROM employees WHERE id = ?"), {employee_id});
    if (!employee) return std::nullopt;
    // The row is moved into the card, so `employee` must not be read after this line. An employee
    // who was never paid still gets a card, with no entries.
    SalaryCard card{std::move(*employee), {}};
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT period, work_days, allowance, gross_salary, employee_insurance, "
                                  "personal_income_tax, net_salary FROM payroll_entries WHERE employee_id = ? "
                                  "ORDER BY period"),
                   {employee_id}))
        card.entries.push_back({r.text(QStringLiteral("period")), r.real(QStringLiteral("work_days")),
                                r.real(QStringLiteral("allowance")), r.real(QStringLiteral("gross_salary")),
                                r.real(QStringLiteral("employee_insurance")),
                                r.real(QStringLiteral("personal_income_tax")), r.real(QStringLiteral("net_salary"))});
    return card;
}

std::vector<PeriodRow> payroll_summary_by_period(db::Connection& conn, const QString& periods_from,
                                                 const QString& periods_to) {
    std::vector<PeriodRow> out;
    // The bounds are compared as text, which follows the calendar because year and month have
    // fixed widths: "2024-11" to "2025-02" takes in four months. A month without payroll rows
    // gives no row, not a row of zeros.
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT period, COUNT(DISTINCT employee_id) AS employee_count, "
                                  "COALESCE(SUM(gross_salary), 0) AS gross_salary, "
                                  "COALESCE(SUM(employee_insurance), 0) AS employee_insurance, "
                                  "COALESCE(SUM(personal_income_tax), 0) AS tax, "
                                  "COALESCE(SUM(net_salary), 0) AS net_salary "
                                  "FROM payroll_entries WHERE period BETWEEN ? AND ? GROUP BY period ORDER BY period"),
                   {periods_from, periods_to}))
        out.push_back({r.text(QStringLiteral("period")), static_cast<int>(r.integer(QStringLiteral("employee_count"))),
                       r.real(QStringLiteral("gross_salary")), r.real(QStringLiteral("employee_insurance")),
                       r.real(QStringLiteral("tax")), r.real(QStringLiteral("net_salary"))});
    return out;
}

std::vector<EmployeeRow> employee_list(db::Connection& conn, const QString& on_day, payroll::Leavers leavers) {
    std::vector<EmployeeRow> out;
    // Which employees appear, and which salary terms apply, is decided by employees_on; this loop
    // only copies. Department, position and end date are read as optionals so that a missing value
    // stays distinct from an empty text.
    for (const db::Row& r : payroll::employees_on(conn, on_day, leavers))
        out.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("code")), r.text(QStringLiteral("name")),
                       r.opt_text(QStringLiteral("department")), r.opt_text(QStringLiteral("position")),
                       r.real(QStringLiteral("base_salary")), static_cast<int>(r.integer(QStringLiteral("dependents"))),
                       r.text(QStringLiteral("expense_account")), r.opt_text(QStringLiteral("end_date"))});
    return out;
}

}  // namespace payroll_reports

#pragma once
// The reads behind the payroll reports: a month's payroll sheet, its totals
// by department, the payment and insurance sheets, one employee's history,
// the totals of each month of a range, and the employees in use.
//
// The stored payroll rows are shown as the posting wrote them; nothing is
// recomputed but the insurance sheet's base. The employee's code, name and
// department are the catalogue's as it stands now. A period is the month
// "yyyy-MM", compared as text; nothing here writes.

#include "core/db.h"
#include "payroll/payroll.h"

#include <QString>

#include <optional>
#include <vector>

namespace payroll_reports {

// The label of the employees without a department in the totals by
// department.
inline const QString NO_DEPARTMENT = QStringLiteral("(Chưa xác định)");

// One employee's stored pay of the month.
struct SheetRow {
    QString code;
    QString name;
    std::optional<QString> department;  // as stored
    double work_days = 0;
    double allowance = 0;
    double gross_salary = 0;
    double employee_insurance = 0;
    double personal_income_tax = 0;
    double net_salary = 0;
};
// The month's payroll rows, whatever the employee's state, by code.
std::vector<SheetRow> payroll_detail(db::Connection& conn, const QString& period);

// The month's totals of one department, as stored: employees without one
// make the group NO_DEPARTMENT, an empty department a group of its own.
struct DepartmentRow {
    QString department;
    int employee_count = 0;
    double gross_salary = 0;
    double employee_insurance = 0;
    double tax = 0;
    double net_salary = 0;
};
// By the shown department text, byte-wise.
std::vector<DepartmentRow> payroll_by_department(db::Connection& conn, const QString& period);

struct PaymentRow {
    QString code;
    QString name;
    double net_salary = 0;
};
std::vector<PaymentRow> payment_sheet(db::Connection& conn, const QString& period);

// The month's contributions as stored, beside the base they are computed on.
struct InsuranceRow {
    QString code;
    QString name;
    // The base salary in force in the month capped at SO_LAN_TRAN_DONG_BHXH ×
    // the stored lương cơ sở, as the payroll caps it; 0 for a month that
    // recorded no contribution.
    double insurance_base = 0;
    double employee_insurance = 0;
    double employer_insurance = 0;
};
std::vector<InsuranceRow> insurance_contribution(db::Connection& conn, const QString& period);

// One month of one employee's history.
struct SalaryCardEntry {
    QString period;
    double work_days = 0;
    double allowance = 0;
    double gross_salary = 0;
    double employee_insurance = 0;
    double personal_income_tax = 0;
    double net_salary = 0;
};
struct SalaryCard {
    db::Row employee;                      // every column, whatever its state
    std::vector<SalaryCardEntry> entries;  // by month
};
// No value for an id that names no employee.
std::optional<SalaryCard> employee_salary_card(db::Connection& conn, qint64 employee_id);

// The totals of one month that has payroll.
struct PeriodRow {
    QString period;
    int employee_count = 0;  // distinct employees paid
    double gross_salary = 0;
    double employee_insurance = 0;
    double tax = 0;
    double net_salary = 0;
};
// The months from `periods_from` to `periods_to`, both included, in order;
// none for a first month after the last.
std::vector<PeriodRow> payroll_summary_by_period(db::Connection& conn, const QString& periods_from,
                                                 const QString& periods_to);

struct EmployeeRow {
    qint64 id = 0;
    QString code;
    QString name;
    std::optional<QString> department;
    std::optional<QString> position;
    double base_salary = 0;
    int dependents = 0;
    QString expense_account;
    std::optional<QString> end_date;  // the last day of the employment
};
// The employees in use, by code, with the base salary and dependents in force
// in the month of `on_day` ("yyyy-MM-dd"); those whose employment ended
// before that day only when `leavers` includes them.
std::vector<EmployeeRow> employee_list(db::Connection& conn, const QString& on_day,
                                       payroll::Leavers leavers = payroll::Leavers::left_out);

}  // namespace payroll_reports

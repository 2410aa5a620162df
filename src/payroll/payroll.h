#pragma once
// Payroll: the employee catalogue's one writer, one employee's pay for a
// month (gross pay from work days, the capped social, health and
// unemployment insurance and the trade-union fee, the progressive personal
// income tax after the family deductions, net pay), the two settings that cap
// the insurance bases, and a month's preview and posting as one "BL" voucher
// with one payroll row per employee, and its deletion.
//
// An employee is paid on the base salary and dependents in force in the
// month: those registered with the employee (the employees row) until the
// first change, then each change from its month on (employee_pay_changes),
// so that a raise leaves the months before it as they were. An employment
// ends on its last day (employees.end_date): no month after that day's month
// lists, computes or posts the employee.
//
// Amounts are brought to whole đồng with ties to the even neighbour on the
// exact double (std::nearbyint): the gross salary, each account's
// contribution before the contributions are added up, and the tax.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace payroll {

// ---------------------------------------------------------------- rules of the computation

// Standard work days of every month: the gross salary is prorated by
// work days / 26, whatever the calendar month.
inline constexpr double STANDARD_WORK_DAYS = 26;
// A month in which the employee neither works nor is paid this many of the
// standard days or more carries no insurance contribution and no trade-union
// fee: a month without work or pay costs neither side anything.
inline constexpr double UNPAID_DAYS_WITHOUT_CONTRIBUTION = 14;
// Family deductions of the personal income tax, đồng per month: the
// taxpayer, and each registered dependent. The amounts may be adjusted by the
// state; this is the one place to change them.
inline constexpr double PERSONAL_DEDUCTION = 15'500'000;
inline constexpr double DEPENDENT_DEDUCTION = 6'200'000;
// The multiple of a cap setting that gives an insurance cap.
inline constexpr double SO_LAN_TRAN_DONG_BHXH = 20;
// The one account whose base takes the unemployment cap; every other
// account takes the shared cap.
inline const QString BHTN_ACCOUNT = QStringLiteral("3386");

// (account, rate) in posting order. Withheld from the employee's pay:
// social 3383, health 3384, unemployment 3386.
inline const std::vector<std::pair<QString, double>> EMPLOYEE_INSURANCE_RATES{
    {QStringLiteral("3383"), 0.08},
    {QStringLiteral("3384"), 0.015},
    {QStringLiteral("3386"), 0.01},
};
// The employer's cost: the same three and the trade-union fee 3382.
inline const std::vector<std::pair<QString, double>> EMPLOYER_INSURANCE_RATES{
    {QStringLiteral("3383"), 0.175},
    {QStringLiteral("3384"), 0.03},
    {QStringLiteral("3386"), 0.01},
    {QStringLiteral("3382"), 0.02},
};

// One step of the progressive tax: the width of monthly taxable income it
// covers and its rate. The last width is unbounded.
struct TaxBracket {
    double width;
    double rate;
};
inline constexpr std::array<TaxBracket, 5> TAX_BRACKETS{{
    {10'000'000, 0.05},
    {20'000'000, 0.10},
    {30'000'000, 0.20},
    {40'000'000, 0.30},
    {std::numeric_limits<double>::infinity(), 0.35},
}};

// One employee's computed pay for a month. Every amount but the bases is a
// whole number of đồng.
struct PayrollResult {
    db::Row employee;  // the employees row passed in, all columns
    double work_days = 0;
    double allowance = 0;
    double gross_salary = 0;    // base × (work days / 26) + allowance
    double insurance_base = 0;  // the base of the shared-cap accounts
    // Every account of either rate table: 3386 under the unemployment cap,
    // the others at insurance_base.
    std::map<QString, double> insurance_base_by_account;
    double employee_insurance = 0;  // sum of the rounded per-account amounts
    double employer_insurance = 0;
    double taxable_income = 0;  // never below 0
    double personal_income_tax = 0;
    double net_salary = 0;  // gross − employee insurance − tax; below 0 only for an allowance below 0
};

// The work days a month's sheet proposes for an employee, before any is
// typed: STANDARD_WORK_DAYS, but in the month the employment ends in
// (`end_date`, yyyy-MM-dd), the days up to the last day of work, Monday to
// Saturday as the standard counts them, from the month's first day, at most
// the standard. `period` is "yyyy-MM".
double proposed_work_days(const QString& period, const std::optional<QString>& end_date);

// Whether a month of `work_days` converted work days (paid leave counted)
// carries the contributions: fewer than UNPAID_DAYS_WITHOUT_CONTRIBUTION of
// the standard days left without work or pay.
bool contributions_due(double work_days);

// One employee's pay. Reads the row's base_salary and dependents. A cap
// setting absent or 0 puts no cap on the accounts it governs. A month whose
// contributions are not due (contributions_due) has every insurance base at
// 0, so no contribution. Validates nothing else: any work days and allowance
// go through the same formulas.
PayrollResult compute_payroll(const db::Row& employee, double work_days, double allowance,
                              std::optional<double> luong_co_so = std::nullopt,
                              std::optional<double> luong_toi_thieu_vung = std::nullopt);

// The tax on a monthly taxable income, unrounded; 0 for an income of 0 or
// less.
double progressive_tax(double taxable_income);

// The cap a setting puts on an insurance base: SO_LAN_TRAN_DONG_BHXH times
// the setting, or no cap (infinity) when it is absent or 0.
double insurance_cap(std::optional<double> setting);

// ---------------------------------------------------------------- insurance cap settings

// The statutory base salary and the regional minimum wage, đồng per month,
// stored as the text of a real number ("2340000.0").
inline const QString LUONG_CO_SO_KEY = QStringLiteral("payroll_luong_co_so");
inline const QString LUONG_TOI_THIEU_VUNG_KEY = QStringLiteral("payroll_luong_toi_thieu_vung");
inline constexpr double DEFAULT_LUONG_CO_SO = 2'340'000;
inline constexpr double DEFAULT_LUONG_TOI_THIEU_VUNG = 4'960'000;

// The stored amount as it is (0 or negative included); the default while the
// key has no row, and also when its text does not read as a number.
double get_luong_co_so(db::Connection& conn);
double get_luong_toi_thieu_vung(db::Connection& conn);
// Writes both amounts and commits once. Refuses, writing nothing, unless
// both are above 0: "Lương cơ sở và lương tối thiểu vùng phải lớn hơn 0.".
void set_bhxh_settings(db::Connection& conn, double luong_co_so, double luong_toi_thieu_vung);

// ---------------------------------------------------------------- preview and posting

// One employee's input to a month's preview.
struct PayrollInput {
    qint64 employee_id = 0;
    double work_days = 0;
    double allowance = 0;
};

// The month's pay of each input, in input order, under the stored caps and
// on the base salary and dependents in force in `period` ("yyyy-MM").
// Leaves out, without a word, an input whose employee already has a payroll
// row for the month, has no employees row or left before the month. Reads
// only.
std::vector<PayrollResult> preview_payroll(db::Connection& conn, const QString& period,
                                           const std::vector<PayrollInput>& inputs);

// Books the preview as one "BL" voucher dated `date` ("yyyy-MM-dd"): per
// employee, its expense account / 334 for the gross salary and / 3383, 3384,
// 3386, 3382 for the employer's contributions; 334 / 3383, 3384, 3386 for
// the employee's and 334 / 3335 for the tax; lines of one pair summed, in
// the order each pair first came. Then one payroll row per preview row. One
// unit: any failure (an expense account missing from the chart, a payroll
// row that exists already) leaves nothing.
// Refuses a date that is no day written yyyy-MM-dd and a locked date, even
// with nothing to post; then work days, an allowance, a net salary or a line
// amount that is not finite or lies beyond numtext::MAX_AMOUNT, an employee
// who left before the month (MSG_LEFT_BEFORE), a net salary below 0
// (MSG_NEGATIVE_NET) and a preview with nothing to book (MSG_NOTHING_TO_BOOK).
// Returns the voucher id, or no value for an empty preview (nothing written).
std::optional<qint64> post_payroll(db::Connection& conn, const QString& period, const QString& date,
                                   const std::vector<PayrollResult>& preview_rows);

// The refusals of a posting: %1 the employee's code, %2 the month MM/yyyy,
// %3 the last day of work dd/MM/yyyy, or the net salary.
inline const QString MSG_LEFT_BEFORE = QStringLiteral(
    "Nhân viên %1 đã nghỉ việc (làm việc đến hết ngày %3), không thể lập lương kỳ %2. Hãy bấm 'Nạp danh sách nhân "
    "viên' rồi 'Tính lương' lại.");
inline const QString MSG_NEGATIVE_NET = QStringLiteral(
    "Lương thực lĩnh kỳ %2 của nhân viên %1 âm (%3): phụ cấp âm lớn hơn lương sau bảo hiểm và thuế. Hãy sửa phụ cấp "
    "rồi 'Tính lương' lại.");
inline const QString MSG_NOTHING_TO_BOOK = QStringLiteral(
    "Bảng lương kỳ %1 không có khoản lương, bảo hiểm hay thuế nào để hạch toán (không nhân viên nào có ngày công hay "
    "phụ cấp trong kỳ).");

// The payroll vouchers of a month and the employees they pay.
struct MonthPayroll {
    QStringList voucher_numbers;  // by voucher id
    int employees = 0;
};
// What the deletion of the month would take out, checked as the deletion
// itself checks it (rolled back: nothing stays). Refuses a month without
// payroll (MSG_NO_PAYROLL) and whatever a deletion of its vouchers refuses
// (a date in a locked period, ...).
MonthPayroll check_month_deletion(db::Connection& conn, const QString& period);
// Deletes every payroll voucher of the month ("yyyy-MM") and with them its
// payroll rows, as one unit, so that the month can be computed and posted
// again; the payments of the salaries stay. Refuses as check_month_deletion.
MonthPayroll delete_month_payroll(db::Connection& conn, const QString& period);
// %1 the month MM/yyyy.
inline const QString MSG_NO_PAYROLL = QStringLiteral("Kỳ %1 chưa lập bảng lương nào để xóa.");

// ---------------------------------------------------------------- employee catalogue

// Adds one active employee and commits, every value stored as passed.
// Refuses a code any row holds already, active or not, compared exactly:
// "Mã nhân viên '<code>' đã tồn tại.".
void register_employee(db::Connection& conn, const QString& code, const QString& name, const QString& department,
                       const QString& position, double base_salary, int dependents = 0,
                       const QString& expense_account = QStringLiteral("6422"));

// ---------------------------------------------------------------- pay terms and employment

// The employees row of `employee_id`, every column; refuses an unknown one.
db::Row employee_row(db::Connection& conn, qint64 employee_id);

// The base salary and dependents an employee is paid on from a month on.
struct PayTerms {
    QString from_period;  // "yyyy-MM"; empty for the figures registered with the employee
    double base_salary = 0;
    int dependents = 0;
};
// The registered figures, then each change by month.
std::vector<PayTerms> pay_history(db::Connection& conn, qint64 employee_id);
// The figures in force in `period`.
PayTerms pay_terms_in(db::Connection& conn, qint64 employee_id, const QString& period);

// Pays the employee `base_salary` with `dependents` from `period` ("yyyy-MM")
// on, until a later change, and commits; the months before keep their
// figures. Figures equal to those in force the month before take the change
// of that month away. Refuses an unknown employee, a month that is not
// yyyy-MM, a base salary below 0 or beyond numtext::MAX_AMOUNT, dependents
// below 0, a month after the employment ended, and a month whose payroll or
// a later one's is posted for the employee (those months were computed on the
// figures they had: the way round is a later month, or the deletion of those
// months' payroll).
void change_pay_terms(db::Connection& conn, qint64 employee_id, const QString& period, double base_salary,
                      int dependents);

// Ends the employment on its last day `end_date` ("yyyy-MM-dd"), or, with no
// value, takes the end away, and commits. Refuses an unknown employee, a date
// that is no day, and a day before a month whose payroll is posted for the
// employee (the way round: a later day, or the deletion of that payroll).
void set_end_date(db::Connection& conn, qint64 employee_id, const std::optional<QString>& end_date);

// Whether a list of employees holds those whose employment ended, and those
// made inactive.
enum class Leavers { left_out, included };
enum class Inactive { left_out, included };
// The employees by code (as text), with every column of the employees row
// but the base salary and dependents, which are those in force in the month
// of `day` ("yyyy-MM-dd"); those whose employment ended before `day` only
// when `leavers` includes them, the inactive only when `inactive` does.
std::vector<db::Row> employees_on(db::Connection& conn, const QString& day, Leavers leavers = Leavers::left_out,
                                  Inactive inactive = Inactive::left_out);

// Statement pieces over an employees row `employee` (an alias):
// - terms_join_sql: "LEFT JOIN employee_pay_changes <change> ON ..." the
//   change in force in the month `month` (an expression of the statement: a
//   bound "?" or a column such as "p.period");
// - terms_columns_sql: the columns base_salary and dependents in force, read
//   through that join;
// - employed_on_sql: the condition that the employment has not ended before
//   the day `day` (an expression; the month's first day for a month).
QString terms_join_sql(const QString& employee, const QString& change, const QString& month);
QString terms_columns_sql(const QString& employee, const QString& change);
QString employed_on_sql(const QString& employee, const QString& day);

}  // namespace payroll

#pragma once
// Payroll: the employee catalogue's one writer, one employee's pay for a
// month (gross pay from work days, the capped social, health and
// unemployment insurance and the trade-union fee, the progressive personal
// income tax after the family deductions, net pay), the two settings that cap
// the insurance bases, and a month's preview and posting as one "BL" voucher
// with one payroll row per employee.
//
// Amounts are brought to whole đồng with ties to the even neighbour on the
// exact double (std::nearbyint): the gross salary, each account's
// contribution before the contributions are added up, and the tax.

#include "core/db.h"

#include <QString>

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
    double net_salary = 0;  // gross − employee insurance − tax; may be negative
};

// One employee's pay. Reads the row's base_salary and dependents. A cap
// setting absent or 0 puts no cap on the accounts it governs. Validates
// nothing: any work days and allowance go through the same formulas.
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

// The month's pay of each input, in input order, under the stored caps.
// Leaves out, without a word, an input whose employee already has a payroll
// row for `period` ("yyyy-MM") or has no employees row. Reads only.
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
// amount that is not finite or lies beyond numtext::MAX_AMOUNT. Returns the voucher id,
// or no value for an empty preview (nothing written).
std::optional<qint64> post_payroll(db::Connection& conn, const QString& period, const QString& date,
                                   const std::vector<PayrollResult>& preview_rows);

// ---------------------------------------------------------------- employee catalogue

// Adds one active employee and commits, every value stored as passed.
// Refuses a code any row holds already, active or not, compared exactly:
// "Mã nhân viên '<code>' đã tồn tại.".
void register_employee(db::Connection& conn, const QString& code, const QString& name, const QString& department,
                       const QString& position, double base_salary, int dependents = 0,
                       const QString& expense_account = QStringLiteral("6422"));

}  // namespace payroll

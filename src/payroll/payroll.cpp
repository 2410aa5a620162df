/*
 * Computes monthly pay, posts it as one voucher, and keeps the pay terms and end dates it rests
 * on. preview_payroll reads the caps and each employee's terms for the month and runs
 * compute_payroll, which touches no database; post_payroll checks those results again, sums them
 * into journal lines and writes voucher and payroll entries in one transaction. The payroll
 * entries then guard the past: terms and end dates cannot be changed in a way that contradicts a
 * month already paid until that month's payroll is deleted.
 */
#include "payroll/payroll.h"

#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/period_vouchers.h"
#include "ledger/voucher_approval.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <set>

namespace payroll {
namespace {

// Whole đồng, an exact half to the even neighbour.
double whole_dong(double amount) { return std::nearbyint(amount); }

// Each account's contribution is rounded on its own. compute_payroll and post_payroll both go
// through here, which is what keeps the totals stored per employee equal to the amounts booked per
// account; rounding only a sum would let them drift apart by a đồng.
double contribution(double base, double rate) { return whole_dong(base * rate); }

// Every account in the rates must have a base, since at() throws for a missing one;
// compute_payroll fills the map for both rate tables first.
double insured_total(const std::vector<std::pair<QString, double>>& rates, const std::map<QString, double>& bases) {
    double total = 0;
    for (const auto& [account, rate] : rates) total += contribution(bases.at(account), rate);
    return total;
}

// A setting that is absent or does not parse gives the fallback. A stored 0 does parse, and is
// returned as 0, which insurance_cap reads as no cap.
double read_cap_setting(db::Connection& conn, const QString& key, double fallback) {
    const std::optional<QString> text = db::get_setting(conn, key);
    if (!text) return fallback;
    return numtext::parse_number(*text, numtext::Exponent::accepted).value_or(fallback);
}

// The journal lines of one posting: amounts summed per (debit, credit), kept
// in the order each pair first came.
class LineAccumulator {
public:
    void add_line(const QString& debit, const QString& credit, double amount) {
        // Zero amounts, such as the tax of someone below the taxable level, make no journal line,
        // and an empty list tells post_payroll that there is nothing to book.
        if (amount <= 0) return;
        // A linear search keeps the lines in first-come order, which a map keyed on the accounts
        // would lose. Gross salaries of 10,000,000 and 8,000,000 on the same expense account
        // become one line of 18,000,000.
        for (auto& line : lines)
            if (line.debit == debit && line.credit == credit) {
                line.amount += amount;
                return;
            }
        lines.push_back({debit, credit, amount});
    }

    struct Line {
        QString debit, credit;
        double amount;
    };
    std::vector<Line> lines;
};

// The base of `account` in a preview row: its own entry, else the shared base.
double base_of(const PayrollResult& row, const QString& account) {
    const auto it = row.insurance_base_by_account.find(account);
    return it == row.insurance_base_by_account.end() ? row.insurance_base : it->second;
}

void refuse_invalid_month(const QString& period) {
    // The length is tested as well as the day, so that the text can be compared and sorted against
    // other "yyyy-MM" periods.
    if (period.size() != 7 || !db::is_iso_day(period + QStringLiteral("-01")))
        throw RefusalError(QStringLiteral("Kỳ '%1' không hợp lệ: cần dạng năm-tháng (yyyy-MM).").arg(period));
}

// The employee's last payroll month from `period` on, with its voucher.
std::optional<db::Row> last_paid_from(db::Connection& conn, qint64 employee_id, const QString& period) {
    // Periods sort as text in calendar order, so the first row in descending order is the latest
    // month. An entry whose voucher is not found still counts as paid and gives an empty number.
    return db::query_one(
        conn,
        QStringLiteral("SELECT p.period, COALESCE(v.voucher_no, '') AS voucher_no FROM payroll_entries p "
                       "LEFT JOIN vouchers v ON v.id = p.voucher_id WHERE p.employee_id = ? "
                       "AND p.period >= ? ORDER BY p.period DESC LIMIT 1"),
        {employee_id, period});
}

// The month after `period` ("yyyy-MM").
QString next_month(const QString& period) {
    // Going through a real date carries the year over: "2024-12" gives "2025-01".
    return QDate::fromString(period + QStringLiteral("-01"), Qt::ISODate)
        .addMonths(1)
        .toString(QStringLiteral("yyyy-MM"));
}

// The month's payroll vouchers deleted in the open transaction.
MonthPayroll remove_month(db::Connection& conn, const QString& period) {
    // The deletion comes first and its result tells whether there was anything to delete. The
    // caller has to supply the transaction: check_month_deletion and delete_month_payroll differ
    // just in how they end it.
    refuse_invalid_month(period);
    const db::PeriodVouchers found = db::delete_period_vouchers(conn, "payroll_entries", period);
    if (found.voucher_numbers.isEmpty()) throw RefusalError(MSG_NO_PAYROLL.arg(date_utils::format_month_vn(period)));
    return {found.voucher_numbers, static_cast<int>(found.rows)};
}

}  // namespace

// ---------------------------------------------------------------- computation

double proposed_work_days(const QString& period, const std::optional<QString>& end_date) {
    // An employment ending in another month has no effect here, and the full standard is proposed.
    // The period has to be the "yyyy-MM" prefix of the date.
    if (!end_date || !end_date->startsWith(period)) return STANDARD_WORK_DAYS;
    const QDate last = QDate::fromString(*end_date, Qt::ISODate);
    if (!last.isValid()) return STANDARD_WORK_DAYS;
    double days = 0;
    // Counts Monday to Saturday from the 1st to the last day inclusive. For an end date of
    // 2024-05-10 that is ten days less one Sunday, so 9. The cap below keeps a long month from
    // proposing more than the standard.
    for (QDate day(last.year(), last.month(), 1); day <= last; day = day.addDays(1))
        if (day.dayOfWeek() != Qt::Sunday) ++days;
    return std::min(days, STANDARD_WORK_DAYS);
}

// The limit itself already frees the month from contributions, as the comparison is strict.
// Working more than the standard makes the difference negative, so contributions remain due.
bool contributions_due(double work_days) { return STANDARD_WORK_DAYS - work_days < UNPAID_DAYS_WITHOUT_CONTRIBUTION; }

// The steps build on each other: gross pay, the capped bases, the contributions, the taxable
// income, the tax, then the net. The employee row must carry base_salary and dependents as they
// stand in the month, which employees_on provides. The row is copied into the result so that
// posting can use its id, code and expense account.
PayrollResult compute_payroll(const db::Row& employee, double work_days, double allowance,
                              std::optional<double> luong_co_so, std::optional<double> luong_toi_thieu_vung) {
    const double base_salary = employee.real(QStringLiteral("base_salary"));
    PayrollResult r;
    r.employee = employee;
    r.work_days = work_days;
    r.allowance = allowance;
    // Quotient, product, sum: this order decides which results land on a half.
    const double share = work_days / STANDARD_WORK_DAYS;
    r.gross_salary = whole_dong(base_salary * share + allowance);

    // A month without work or pay bears no contribution, whatever the base.
    const double insured = contributions_due(work_days) ? base_salary : 0;
    // The base is the full monthly salary, neither reduced by the share of days worked nor raised
    // by the allowance. It is either that salary up to the cap, or 0.
    r.insurance_base = std::min(insured, insurance_cap(luong_co_so));
    // Unemployment insurance has a cap of its own, derived from the regional minimum wage, so its
    // base can differ from the shared one for the same salary.
    const double unemployment_base = std::min(insured, insurance_cap(luong_toi_thieu_vung));
    // Both rate tables are walked so that each account either of them names gets a base. An
    // account in both is simply written twice with the same value.
    for (const auto* rates : {&EMPLOYEE_INSURANCE_RATES, &EMPLOYER_INSURANCE_RATES})
        for (const auto& [account, rate] : *rates)
            r.insurance_base_by_account[account] = account == BHTN_ACCOUNT ? unemployment_base : r.insurance_base;

    r.employee_insurance = insured_total(EMPLOYEE_INSURANCE_RATES, r.insurance_base_by_account);
    r.employer_insurance = insured_total(EMPLOYER_INSURANCE_RATES, r.insurance_base_by_account);

    const double dependents = static_cast<double>(employee.integer(QStringLiteral("dependents")));
    // The employee's contributions come off before the deductions. Deductions larger than the pay
    // give 0, not a negative income that would turn into a negative tax.
    r.taxable_income =
        std::max(0.0, r.gross_salary - r.employee_insurance - PERSONAL_DEDUCTION - DEPENDENT_DEDUCTION * dependents);
    // The tax is rounded once, after all steps are summed, not per step.
    r.personal_income_tax = whole_dong(progressive_tax(r.taxable_income));
    // Each term is already a whole amount, so the net needs no rounding of its own.
    r.net_salary = r.gross_salary - r.employee_insurance - r.personal_income_tax;
    return r;
}

double progressive_tax(double taxable_income) {
    if (taxable_income <= 0) return 0;
    double tax = 0;
    double remaining = taxable_income;
    // Each step taxes just the slice of income that falls within its width. If the first two steps
    // were 10 wide at 5 % and 20 wide at 10 %, an income of 15 would owe 10 * 0.05 + 5 * 0.10 = 1.
    // Income beyond the summed widths would go untaxed, so the last step has to be wide enough for
    // whatever remains.
    for (const TaxBracket& step : TAX_BRACKETS) {
        if (remaining <= 0) break;
        const double amount = std::min(remaining, step.width);
        tax += amount * step.rate;
        remaining -= amount;
    }
    return tax;
}

double insurance_cap(std::optional<double> setting) {
    // No cap is expressed as infinity, so callers can take std::min with it and need no special
    // case.
    if (!setting || *setting == 0) return std::numeric_limits<double>::infinity();
    return *setting * SO_LAN_TRAN_DONG_BHXH;
}

// ---------------------------------------------------------------- cap settings

double get_luong_co_so(db::Connection& conn) { return read_cap_setting(conn, LUONG_CO_SO_KEY, DEFAULT_LUONG_CO_SO); }

double get_luong_toi_thieu_vung(db::Connection& conn) {
    return read_cap_setting(conn, LUONG_TOI_THIEU_VUNG_KEY, DEFAULT_LUONG_TOI_THIEU_VUNG);
}

void set_bhxh_settings(db::Connection& conn, double luong_co_so, double luong_toi_thieu_vung) {
    // Written as a negated comparison so that NaN is refused too; "<= 0" would let it through.
    if (!(luong_co_so > 0) || !(luong_toi_thieu_vung > 0))
        throw RefusalError(QStringLiteral("Lương cơ sở và lương tối thiểu vùng phải lớn hơn 0."));
    // One transaction for both values, so a failure cannot leave a new base wage beside an old
    // minimum wage.
    db::Tx tx(conn);
    db::set_setting(conn, LUONG_CO_SO_KEY, numtext::repr(luong_co_so));
    db::set_setting(conn, LUONG_TOI_THIEU_VUNG_KEY, numtext::repr(luong_toi_thieu_vung));
    tx.commit();
}

// ---------------------------------------------------------------- preview and posting

std::vector<PayrollResult> preview_payroll(db::Connection& conn, const QString& period,
                                           const std::vector<PayrollInput>& inputs) {
    // The caps are read once, so every row of the preview is computed with the same ones.
    const double luong_co_so = get_luong_co_so(conn);
    const double luong_toi_thieu_vung = get_luong_toi_thieu_vung(conn);
    std::vector<PayrollResult> out;
    if (inputs.empty()) return out;

    // Every employee of the month, on the month's figures (inactive ones too).
    std::map<qint64, db::Row> employees;
    // Leavers are judged on the first of the month, so someone who leaves during it is still
    // included and can be paid for the days worked.
    for (db::Row& row : employees_on(conn, period + QStringLiteral("-01"), Leavers::left_out, Inactive::included))
        employees.emplace(row.integer(QStringLiteral("id")), std::move(row));
    std::vector<qint64> ids;
    for (const PayrollInput& in : inputs) ids.push_back(in.employee_id);
    // The period goes in ahead of the ids, matching the order of the "?" marks in the statement.
    db::Params params{period};
    const QString marks = db::placeholders(ids, params);
    std::set<qint64> paid;
    for (const db::Row& row :
         db::query(conn,
                   QStringLiteral("SELECT employee_id FROM payroll_entries WHERE period = ? AND employee_id IN (%1)")
                       .arg(marks),
                   params))
        paid.insert(row.integer(QStringLiteral("employee_id")));

    for (const PayrollInput& in : inputs) {
        // Employees already paid for the month, unknown, or gone before it are passed over without
        // an error, so the result can be shorter than the input. What remains keeps the input
        // order.
        if (paid.count(in.employee_id)) continue;
        const auto employee = employees.find(in.employee_id);
        if (employee == employees.end()) continue;
        out.push_back(compute_payroll(employee->second, in.work_days, in.allowance, luong_co_so, luong_toi_thieu_vung));
    }
    return out;
}

std::optional<qint64> post_payroll(db::Connection& conn, const QString& period, const QString& date,
                                   const std::vector<PayrollResult>& preview_rows) {
    // The date is checked even when there is nothing to post; an empty preview then returns no
    // voucher id and writes nothing.
    db::refuse_posting_date(conn, date);
    if (preview_rows.empty()) return std::nullopt;
    const QString month = date_utils::format_month_vn(period);
    // All rows are checked before the first write. A net below 0, where contributions exceed the
    // pay for instance, stops the whole posting, not just that employee's part.
    for (const PayrollResult& row : preview_rows) {
        db::refuse_invalid_figure(row.work_days, QStringLiteral("Số ngày công"));
        db::refuse_invalid_amount(row.allowance, QStringLiteral("Phụ cấp"));
        db::refuse_invalid_amount(row.net_salary, QStringLiteral("Lương thực lĩnh"));
        const QString code = row.employee.text(QStringLiteral("code"));
        if (row.net_salary < 0) throw RefusalError(MSG_NEGATIVE_NET.arg(code, month, numtext::money(row.net_salary)));
    }
    // The employment as it stands now, not as the preview read it.
    {
        std::vector<qint64> ids;
        for (const PayrollResult& row : preview_rows) ids.push_back(row.employee.integer(QStringLiteral("id")));
        // The first of the month is the dividing line, as in preview_payroll: an end date of
        // 2024-05-01 still allows a payroll for May, while 2024-04-30 does not.
        db::Params params{period + QStringLiteral("-01")};
        const QString marks = db::placeholders(ids, params);
        if (const auto left = db::query_one(
                conn,
                QStringLiteral(
                    "SELECT code, end_date FROM employees WHERE end_date < ? AND id IN (%1) ORDER BY code LIMIT 1")
                    .arg(marks),
                params))
            throw RefusalError(MSG_LEFT_BEFORE.arg(left->text(QStringLiteral("code")), month,
                                                   date_utils::format_date_vn(left->text(QStringLiteral("end_date")))));
    }

    const QString payable = QStringLiteral("334");
    const QString note = QStringLiteral("Bảng lương kỳ ") + period;
    // Gross pay is credited to 334, while the employee's contributions and income tax are debited
    // to it, so what remains there is the net salary to pay out. The employer's contributions go
    // to the expense account and leave 334 alone.
    LineAccumulator acc;
    for (const PayrollResult& row : preview_rows) {
        const QString expense = row.employee.text(QStringLiteral("expense_account"));
        acc.add_line(expense, payable, row.gross_salary);
        // Contributions are worked out again per account, because the result carries just their
        // totals. The same base and the same rounding as in compute_payroll make the lines add up
        // to those totals.
        for (const auto& [account, rate] : EMPLOYER_INSURANCE_RATES)
            acc.add_line(expense, account, contribution(base_of(row, account), rate));
        for (const auto& [account, rate] : EMPLOYEE_INSURANCE_RATES)
            acc.add_line(payable, account, contribution(base_of(row, account), rate));
        acc.add_line(payable, QStringLiteral("3335"), row.personal_income_tax);
    }

    // Happens when no row has an amount above 0. It is refused before a voucher number is drawn.
    if (acc.lines.empty()) throw RefusalError(MSG_NOTHING_TO_BOOK.arg(month));
    std::vector<voucher_approval::PostingLine> lines;
    for (const auto& line : acc.lines) lines.push_back({line.debit, line.credit, line.amount, std::nullopt, note});
    // The voucher number, the voucher and the entries belong to one transaction: if an entry
    // cannot be written, no voucher is left behind without its payroll.
    db::Tx tx(conn);
    const qint64 voucher_id =
        voucher_approval::_post_directly(conn, QStringLiteral("BL"), db::next_voucher_no(conn, QStringLiteral("BL")),
                                         date, note, std::nullopt, lines, std::nullopt);
    // The entries come after the voucher because each stores its id, which is how last_paid_from
    // later finds the number to name in a refusal.
    for (const PayrollResult& row : preview_rows)
        db::exec(conn,
                 QStringLiteral("INSERT INTO payroll_entries (employee_id, period, work_days, allowance, gross_salary, "
                                "employee_insurance, employer_insurance, personal_income_tax, net_salary, voucher_id) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {row.employee.integer(QStringLiteral("id")), period, row.work_days, row.allowance, row.gross_salary,
                  row.employee_insurance, row.employer_insurance, row.personal_income_tax, row.net_salary, voucher_id});
    tx.commit();
    return voucher_id;
}

// ---------------------------------------------------------------- employee catalogue

void register_employee(db::Connection& conn, const QString& code, const QString& name, const QString& department,
                       const QString& position, double base_salary, int dependents, const QString& expense_account) {
    db::Tx tx(conn);
    // Looking the code up first gives a readable refusal naming it.
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM employees WHERE code = ?"), {code}))
        throw RefusalError(QStringLiteral("Mã nhân viên '%1' đã tồn tại.").arg(code));
    db::exec(conn,
             QStringLiteral("INSERT INTO employees (code, name, department, position, base_salary, dependents, "
                            "expense_account) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {code, name, department, position, base_salary, dependents, expense_account});
    tx.commit();
}

// ---------------------------------------------------------------- deleting a month

MonthPayroll check_month_deletion(db::Connection& conn, const QString& period) {
    // Runs the very deletion of delete_month_payroll and undoes it, so the vouchers and counts
    // reported, and the refusals met, come from the same code as the real one.
    return db::rolled_back(conn, [&] { return remove_month(conn, period); });
}

MonthPayroll delete_month_payroll(db::Connection& conn, const QString& period) {
    return db::in_transaction(conn, [&] { return remove_month(conn, period); });
}

// ---------------------------------------------------------------- pay terms and employment

db::Row employee_row(db::Connection& conn, qint64 employee_id) {
    std::optional<db::Row> row =
        db::query_one(conn, QStringLiteral("SELECT * FROM employees WHERE id = ?"), {employee_id});
    if (!row) throw RefusalError(QStringLiteral("Không tìm thấy nhân viên (có thể đã bị xóa)."));
    return std::move(*row);
}

// The arguments are pasted in as SQL text: two table aliases and an expression for the month,
// never values typed by a user. The subquery picks the latest change starting no later than the
// month. With changes from 2024-03 and 2024-07, the month 2024-05 gets the one from 2024-03.
// Without a match the left join keeps the employee, with NULLs for the change.
QString terms_join_sql(const QString& employee, const QString& change, const QString& month) {
    return QStringLiteral(
               "LEFT JOIN employee_pay_changes %2 ON %2.id = (SELECT t.id FROM employee_pay_changes t "
               "WHERE t.employee_id = %1.id AND t.from_period <= %3 ORDER BY t.from_period DESC LIMIT 1)")
        .arg(employee, change, month);
}

// Goes with terms_join_sql and must be given the same aliases. Where no change was joined,
// COALESCE falls back to the figures in the employee's own row.
QString terms_columns_sql(const QString& employee, const QString& change) {
    return QStringLiteral(
               "COALESCE(%2.base_salary, %1.base_salary) AS base_salary, "
               "COALESCE(%2.dependents, %1.dependents) AS dependents")
        .arg(employee, change);
}

// The end date is the last day of employment, so that day still counts. The day expression appears
// once in the result, so a "?" passed for it needs one bound value.
QString employed_on_sql(const QString& employee, const QString& day) {
    return QStringLiteral("(%1.end_date IS NULL OR %1.end_date >= %2)").arg(employee, day);
}

std::vector<db::Row> employees_on(db::Connection& conn, const QString& day, Leavers leavers, Inactive inactive) {
    // The join's "?" comes before the one in the WHERE clause, so the month must be the first
    // parameter and the full day the second. Adding a condition means keeping both lists in step.
    db::Params params{day.left(7)};
    QStringList conditions;
    if (inactive == Inactive::left_out) conditions << QStringLiteral("e.active = 1");
    if (leavers == Leavers::left_out) {
        conditions << employed_on_sql(QStringLiteral("e"), QStringLiteral("?"));
        params.push_back(day);
    }
    return db::query(
        conn,
        QStringLiteral("SELECT e.id, e.code, e.name, e.department, e.position, %1, e.expense_account, "
                       "e.active, e.end_date FROM employees e %2 %3 ORDER BY e.code")
            .arg(
                terms_columns_sql(QStringLiteral("e"), QStringLiteral("c")),
                terms_join_sql(QStringLiteral("e"), QStringLiteral("c"), QStringLiteral("?")),
                conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "))),
        params);
}

std::vector<PayTerms> pay_history(db::Connection& conn, qint64 employee_id) {
    std::vector<PayTerms> out;
    // The employee's original figures come first, under an empty period that sorts below any real
    // one; the column k holds them there. The changes follow in calendar order. The numbered "?1"
    // lets both halves share a single bound id.
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT '' AS from_period, base_salary, dependents, 0 AS k "
                                  "FROM employees WHERE id = ?1 UNION ALL "
                                  "SELECT from_period, base_salary, dependents, 1 FROM "
                                  "employee_pay_changes WHERE employee_id = ?1 ORDER BY k, from_period"),
                   {employee_id}))
        out.push_back({r.text(QStringLiteral("from_period")), r.real(QStringLiteral("base_salary")),
                       static_cast<int>(r.integer(QStringLiteral("dependents")))});
    return out;
}

PayTerms pay_terms_in(db::Connection& conn, qint64 employee_id, const QString& period) {
    // The history is in ascending order, so the last entry that starts no later than the period
    // wins. The empty first period always qualifies, which gives the original figures before any
    // change. An unknown employee has no history and gets a default PayTerms.
    PayTerms in_force;
    for (PayTerms& terms : pay_history(conn, employee_id))
        if (terms.from_period <= period) in_force = std::move(terms);
    return in_force;
}

void change_pay_terms(db::Connection& conn, qint64 employee_id, const QString& period, double base_salary,
                      int dependents) {
    // Checks that need no database come first; those that depend on the employee run inside the
    // transaction, together with the write.
    refuse_invalid_month(period);
    db::refuse_invalid_amount(base_salary, QStringLiteral("Lương cơ bản"));
    if (base_salary < 0) throw RefusalError(QStringLiteral("Lương cơ bản không được âm."));
    if (dependents < 0) throw RefusalError(QStringLiteral("Số người phụ thuộc không được âm."));
    db::Tx tx(conn);
    const db::Row employee = employee_row(conn, employee_id);
    const QString code = employee.text(QStringLiteral("code"));
    const QString month = date_utils::format_month_vn(period);
    if (!employee.is_null(QStringLiteral("end_date"))) {
        const QString end = employee.text(QStringLiteral("end_date"));
        // The month in which the employment ends can still be changed, since its first day is not
        // after the end date.
        if (period + QStringLiteral("-01") > end)
            throw RefusalError(
                QStringLiteral("Nhân viên %1 đã nghỉ việc (làm việc đến hết ngày %2): không thể thay đổi "
                               "lương từ kỳ %3. Nếu nhân viên làm việc lại, hãy bỏ ngày nghỉ việc trước.")
                    .arg(code, date_utils::format_date_vn(end), month));
    }
    // A month already paid was computed with the terms then in force, so any payroll from this
    // period on blocks the change. If the last paid month is 2024-06, the message offers 2024-07
    // as the earliest start.
    if (const auto paid = last_paid_from(conn, employee_id, period)) {
        const QString last = paid->text(QStringLiteral("period"));
        throw RefusalError(
            QStringLiteral("Nhân viên %1 đã có bảng lương đến kỳ %2 (chứng từ %3), tính theo lương cơ bản và số người "
                           "phụ thuộc đang áp dụng: không thể thay đổi từ kỳ %4. Hãy chọn kỳ áp dụng từ %5 trở đi, "
                           "hoặc xóa bảng lương các kỳ từ %4 đến %2 (Bảng lương, nút \"Xóa bảng lương kỳ này\") rồi "
                           "lập lại sau khi thay đổi.")
                .arg(code, date_utils::format_month_vn(last), paid->text(QStringLiteral("voucher_no")), month,
                     date_utils::format_month_vn(next_month(last))));
    }
    // The figures of the month before: a change back to them is no change.
    const QString month_before = QDate::fromString(period + QStringLiteral("-01"), Qt::ISODate)
                                     .addMonths(-1)
                                     .toString(QStringLiteral("yyyy-MM"));
    // Comparing with the month before, not with this month's own row, lets a change be taken back.
    // With 10,000,000 in force and a change to 12,000,000 from May, entering 10,000,000 for May
    // removes the May row. Changes that start in later months stay as they are.
    const PayTerms before = pay_terms_in(conn, employee_id, month_before);
    if (before.base_salary == base_salary && before.dependents == dependents)
        db::exec(conn, QStringLiteral("DELETE FROM employee_pay_changes WHERE employee_id = ? AND from_period = ?"),
                 {employee_id, period});
    else
        db::exec(conn,
                 QStringLiteral("INSERT INTO employee_pay_changes (employee_id, from_period, base_salary, dependents) "
                                "VALUES (?, ?, ?, ?) ON CONFLICT (employee_id, from_period) DO UPDATE SET "
                                "base_salary = excluded.base_salary, dependents = excluded.dependents"),
                 {employee_id, period, base_salary, dependents});
    tx.commit();
}

void set_end_date(db::Connection& conn, qint64 employee_id, const std::optional<QString>& end_date) {
    if (end_date) db::refuse_invalid_date(*end_date);
    db::Tx tx(conn);
    const db::Row employee = employee_row(conn, employee_id);
    if (end_date) {
        // The search starts in the month after the end date, because the month of leaving may
        // itself be paid. For 2024-05-20, payrolls from 2024-06 on stand in the way.
        if (const auto paid = last_paid_from(conn, employee_id, next_month(end_date->left(7)))) {
            const QString last = paid->text(QStringLiteral("period"));
            throw RefusalError(
                QStringLiteral("Nhân viên %1 đã có bảng lương kỳ %2 (chứng từ %3), sau ngày nghỉ việc %4. Hãy chọn "
                               "ngày làm việc cuối cùng từ %5 trở đi, hoặc xóa bảng lương các kỳ sau ngày nghỉ việc "
                               "(Bảng lương, nút \"Xóa bảng lương kỳ này\") trước.")
                    .arg(employee.text(QStringLiteral("code")), date_utils::format_month_vn(last),
                         paid->text(QStringLiteral("voucher_no")), date_utils::format_date_vn(*end_date),
                         date_utils::format_date_vn(last + QStringLiteral("-01"))));
        }
    }
    // Without an end date the column is cleared, and employed_on_sql counts the employee as
    // employed again.
    db::exec(conn, QStringLiteral("UPDATE employees SET end_date = ? WHERE id = ?"),
             {db::opt_value(end_date), employee_id});
    tx.commit();
}

}  // namespace payroll

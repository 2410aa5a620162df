#include "payroll/payroll.h"

#include "core/db_numbering.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "ledger/voucher_approval.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace payroll {
namespace {

// Whole đồng, an exact half to the even neighbour.
double whole_dong(double amount) { return std::nearbyint(amount); }

double contribution(double base, double rate) { return whole_dong(base * rate); }

double insured_total(const std::vector<std::pair<QString, double>>& rates, const std::map<QString, double>& bases) {
    double total = 0;
    for (const auto& [account, rate] : rates) total += contribution(bases.at(account), rate);
    return total;
}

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
        if (amount <= 0) return;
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

}  // namespace

// ---------------------------------------------------------------- computation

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

    r.insurance_base = std::min(base_salary, insurance_cap(luong_co_so));
    const double unemployment_base = std::min(base_salary, insurance_cap(luong_toi_thieu_vung));
    for (const auto* rates : {&EMPLOYEE_INSURANCE_RATES, &EMPLOYER_INSURANCE_RATES})
        for (const auto& [account, rate] : *rates)
            r.insurance_base_by_account[account] = account == BHTN_ACCOUNT ? unemployment_base : r.insurance_base;

    r.employee_insurance = insured_total(EMPLOYEE_INSURANCE_RATES, r.insurance_base_by_account);
    r.employer_insurance = insured_total(EMPLOYER_INSURANCE_RATES, r.insurance_base_by_account);

    const double dependents = static_cast<double>(employee.integer(QStringLiteral("dependents")));
    r.taxable_income =
        std::max(0.0, r.gross_salary - r.employee_insurance - PERSONAL_DEDUCTION - DEPENDENT_DEDUCTION * dependents);
    r.personal_income_tax = whole_dong(progressive_tax(r.taxable_income));
    r.net_salary = r.gross_salary - r.employee_insurance - r.personal_income_tax;
    return r;
}

double progressive_tax(double taxable_income) {
    if (taxable_income <= 0) return 0;
    double tax = 0;
    double remaining = taxable_income;
    for (const TaxBracket& step : TAX_BRACKETS) {
        if (remaining <= 0) break;
        const double amount = std::min(remaining, step.width);
        tax += amount * step.rate;
        remaining -= amount;
    }
    return tax;
}

double insurance_cap(std::optional<double> setting) {
    if (!setting || *setting == 0) return std::numeric_limits<double>::infinity();
    return *setting * SO_LAN_TRAN_DONG_BHXH;
}

// ---------------------------------------------------------------- cap settings

double get_luong_co_so(db::Connection& conn) { return read_cap_setting(conn, LUONG_CO_SO_KEY, DEFAULT_LUONG_CO_SO); }

double get_luong_toi_thieu_vung(db::Connection& conn) {
    return read_cap_setting(conn, LUONG_TOI_THIEU_VUNG_KEY, DEFAULT_LUONG_TOI_THIEU_VUNG);
}

void set_bhxh_settings(db::Connection& conn, double luong_co_so, double luong_toi_thieu_vung) {
    if (!(luong_co_so > 0) || !(luong_toi_thieu_vung > 0))
        throw RefusalError(QStringLiteral("Lương cơ sở và lương tối thiểu vùng phải lớn hơn 0."));
    db::Tx tx(conn);
    db::set_setting(conn, LUONG_CO_SO_KEY, numtext::repr(luong_co_so));
    db::set_setting(conn, LUONG_TOI_THIEU_VUNG_KEY, numtext::repr(luong_toi_thieu_vung));
    tx.commit();
}

// ---------------------------------------------------------------- preview and posting

std::vector<PayrollResult> preview_payroll(db::Connection& conn, const QString& period,
                                           const std::vector<PayrollInput>& inputs) {
    const double luong_co_so = get_luong_co_so(conn);
    const double luong_toi_thieu_vung = get_luong_toi_thieu_vung(conn);
    std::vector<PayrollResult> out;
    if (inputs.empty()) return out;

    std::vector<qint64> ids;
    for (const PayrollInput& in : inputs) ids.push_back(in.employee_id);
    db::Params params;
    const QString marks = db::placeholders(ids, params);
    std::map<qint64, db::Row> employees;
    for (const db::Row& row :
         db::query(conn, QStringLiteral("SELECT * FROM employees WHERE id IN (%1)").arg(marks), params))
        employees.emplace(row.integer(QStringLiteral("id")), row);
    params.insert(params.begin(), period);
    std::set<qint64> paid;
    for (const db::Row& row :
         db::query(conn,
                   QStringLiteral("SELECT employee_id FROM payroll_entries WHERE period = ? AND employee_id IN (%1)")
                       .arg(marks),
                   params))
        paid.insert(row.integer(QStringLiteral("employee_id")));

    for (const PayrollInput& in : inputs) {
        if (paid.count(in.employee_id)) continue;
        const auto employee = employees.find(in.employee_id);
        if (employee == employees.end()) continue;
        out.push_back(compute_payroll(employee->second, in.work_days, in.allowance, luong_co_so, luong_toi_thieu_vung));
    }
    return out;
}

std::optional<qint64> post_payroll(db::Connection& conn, const QString& period, const QString& date,
                                   const std::vector<PayrollResult>& preview_rows) {
    db::refuse_posting_date(conn, date);
    if (preview_rows.empty()) return std::nullopt;
    for (const PayrollResult& row : preview_rows) {
        db::refuse_invalid_figure(row.work_days, QStringLiteral("Số ngày công"));
        db::refuse_invalid_amount(row.allowance, QStringLiteral("Phụ cấp"));
        db::refuse_invalid_amount(row.net_salary, QStringLiteral("Lương thực lĩnh"));
    }

    const QString payable = QStringLiteral("334");
    const QString note = QStringLiteral("Bảng lương kỳ ") + period;
    LineAccumulator acc;
    for (const PayrollResult& row : preview_rows) {
        const QString expense = row.employee.text(QStringLiteral("expense_account"));
        acc.add_line(expense, payable, row.gross_salary);
        for (const auto& [account, rate] : EMPLOYER_INSURANCE_RATES)
            acc.add_line(expense, account, contribution(base_of(row, account), rate));
        for (const auto& [account, rate] : EMPLOYEE_INSURANCE_RATES)
            acc.add_line(payable, account, contribution(base_of(row, account), rate));
        acc.add_line(payable, QStringLiteral("3335"), row.personal_income_tax);
    }

    std::vector<voucher_approval::PostingLine> lines;
    for (const auto& line : acc.lines) lines.push_back({line.debit, line.credit, line.amount, std::nullopt, note});
    db::Tx tx(conn);
    const qint64 voucher_id =
        voucher_approval::_post_directly(conn, QStringLiteral("BL"), db::next_voucher_no(conn, QStringLiteral("BL")),
                                         date, note, std::nullopt, lines, std::nullopt);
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
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM employees WHERE code = ?"), {code}))
        throw RefusalError(QStringLiteral("Mã nhân viên '%1' đã tồn tại.").arg(code));
    db::exec(conn,
             QStringLiteral("INSERT INTO employees (code, name, department, position, base_salary, dependents, "
                            "expense_account) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {code, name, department, position, base_salary, dependents, expense_account});
    tx.commit();
}

}  // namespace payroll

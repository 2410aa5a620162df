#pragma once
// The expense reports of general accounting: the selling and administrative
// expense accounts (6421, 6422 and their parent 642), the journal lines by
// cost item and by department, and the one posting that spreads a common
// expense over the departments. Every figure is summed from the journal
// lines each time; accounts match exactly (a sub-account never counts for
// its parent); dates are "yyyy-MM-dd", both ends of a range included.
// The balance and the lines of one account are account_books::ledger_opening
// and account_books::ledger_lines.

#include "core/db.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace general_expense_reports {

// The summary's accounts, in its order; the last is the parent of the others.
inline constexpr std::array<std::pair<const char*, const char*>, 3> EXPENSE_ACCOUNTS{{
    {"6421", "Chi phí bán hàng"},
    {"6422", "Chi phí quản lý doanh nghiệp"},
    {"642", "Chi phí quản lý kinh doanh (chung)"},
}};

struct ExpenseRow {
    QString code, name;
    double opening = 0;   // debits minus credits before f
    double debit_ps = 0;  // in [f, t]
    double credit_ps = 0;
    double closing = 0;
};

// Always three rows: 6421, 6422, and 642 holding their figures plus those of
// the lines posted to 642 itself.
std::vector<ExpenseRow> expense_summary(db::Connection& conn, const QString& f, const QString& t);

struct ExpenseLine {
    QString voucher_date, voucher_no;
    QString description;  // the voucher's
    QString debit_account, credit_account;
    double amount = 0;
    QString note;  // the line's
    QString cost_item, department;
};

// The lines of [f, t] that carry a cost item (an empty text is one), by date,
// then voucher, then line.
std::vector<ExpenseLine> cost_item_listing(db::Connection& conn, const QString& f, const QString& t);

// Those whose cost item is exactly `cost_item`.
std::vector<ExpenseLine> cost_item_detail(db::Connection& conn, const QString& cost_item, const QString& f,
                                          const QString& t);

struct CostItemTotal {
    QString cost_item;
    double amount = 0;
    int entry_count = 0;
};

// The same lines summed per cost item, the largest sum first.
std::vector<CostItemTotal> cost_item_summary(db::Connection& conn, const QString& f, const QString& t);

// The lines of [f, t] that carry a department (an empty text is one),
// whatever wrote them.
std::vector<ExpenseLine> expense_allocation_by_department(db::Connection& conn, const QString& f, const QString& t);

// ---------------------------------------------------------------- the allocation voucher

// One department's share of a common expense: the department's name (the
// journal lines carry names, not codes) and its amount.
struct DepartmentShare {
    QString department;
    double amount = 0;
};

// Posts one "PBCP" voucher with one journal line per department share, in
// the order given: each debits `debit_account`, credits `credit_account`,
// carries the department and the cost item (no value: none) and the note
// "<description> - <department>". Amounts are whole đồng: the sum of the
// shares above 0 is spread over them by amount_split::whole_dong, the last
// line taking the remainder, so the lines add up to the rounded sum; a
// share that comes to 0 gets no line.
// Refusals, before anything is written: a date on or before the lock date
// ("Ngày <date> nằm trong kỳ đã khóa sổ."), then no share left ("Vui lòng
// nhập số tiền phân bổ lớn hơn 0 cho ít nhất một bộ phận."), a payable
// credited without `partner_id` (partner_accounts::refuse_missing_partner).
// The voucher names the partner and records the logged-in user. One db::Tx;
// returns the new voucher's id.
qint64 allocate_expense_by_department(db::Connection& conn, const std::vector<DepartmentShare>& allocations,
                                      const QString& date, const QString& debit_account, const QString& credit_account,
                                      const QString& voucher_no, const QString& description,
                                      const std::optional<QString>& cost_item = std::nullopt,
                                      std::optional<qint64> partner_id = std::nullopt);

}  // namespace general_expense_reports

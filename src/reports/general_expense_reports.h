#pragma once
// The expense reports' unit: what the books show of expenses by department
// and cost item, and the one posting that spreads a common expense over the
// departments.

#include "core/db.h"

#include <QString>

#include <optional>
#include <vector>

namespace general_expense_reports {

// One department's share of a common expense: the department's name (the
// journal lines carry names, not codes) and its amount.
struct DepartmentShare {
    QString department;
    double amount = 0;
};

// Posts one "PBCP" voucher with one journal line per department share, in
// the order given: each debits `debit_account`, credits `credit_account`,
// carries the department and the cost item (no value: none) and the note
// "<description> - <department>". Amounts are whole đồng: each share is
// rounded to the đồng, and a share that comes to 0 or less gets no line.
// Refusals, before anything is written: a date on or before the lock date
// ("Ngày <date> nằm trong kỳ đã khóa sổ."), then no share left ("Vui lòng
// nhập số tiền phân bổ lớn hơn 0 cho ít nhất một bộ phận."). The voucher
// records the logged-in user. One db::Tx; returns the new voucher's id.
qint64 allocate_expense_by_department(db::Connection& conn, const std::vector<DepartmentShare>& allocations,
                                      const QString& date, const QString& debit_account, const QString& credit_account,
                                      const QString& voucher_no, const QString& description,
                                      const std::optional<QString>& cost_item = std::nullopt);

}  // namespace general_expense_reports

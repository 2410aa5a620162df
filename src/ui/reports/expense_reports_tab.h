#pragma once
// The expense and off-balance-sheet reports of general accounting on the
// report frame (queries: reports/general_expense_reports and the
// off-balance operations of ledger/general_ledger_extras). Each has a range,
// "Lọc" and takes the fiscal year; a change of a picker waits for "Lọc".

#include "core/db.h"
#include "ui/reports/report_frame.h"

class QComboBox;

namespace ui {

// 6421, 6422 and their parent 642: opening, movements and closing.
class ExpenseSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    explicit ExpenseSummaryReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// Every journal line of the range that carries a cost item.
class CostItemListReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostItemListReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The lines of the cost item chosen in "Khoản mục:" (the active cost items,
// by name); nothing without one.
class CostItemDetailReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostItemDetailReport(db::Connection& conn);
    QComboBox* cost_item_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;
};

// The lines and the total of each cost item, the largest first.
class CostItemSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostItemSummaryReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// Every journal line of the range that carries a department.
class ExpenseAllocationByDeptReport : public ReportFrame {
    Q_OBJECT
public:
    explicit ExpenseAllocationByDeptReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// ---------------------------------------------------------------- off-balance-sheet accounts

// The off-balance-sheet accounts "code - name", the code as item data.
QComboBox* make_off_balance_combo();

// The detail book of the account chosen: the opening row, the entries of the
// range, the totals and the closing balance under the table. The exports
// name the account of the rows shown.
class OffBalanceDetailReport : public ReportFrame {
    Q_OBJECT
public:
    explicit OffBalanceDetailReport(db::Connection& conn);
    QComboBox* account_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// Every off-balance-sheet account: opening, increases, decreases, closing.
class OffBalanceSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    explicit OffBalanceSummaryReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The account chosen month by month, the opening balance under the table.
class OffBalanceMonthlyReport : public ReportFrame {
    Q_OBJECT
public:
    explicit OffBalanceMonthlyReport(db::Connection& conn);
    QComboBox* account_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

}  // namespace ui

#pragma once
// The management reports of the financial statements host: the cash-flow
// statements by the direct and the simplified indirect method, the listings
// of expense and unpaid revenue lines, the sales of the invoices by
// department and by month, the production cost of the orders finished each
// month and the profit of each calendar month. Each reads one range ("Từ
// ngày:", "Đến ngày:", one month back to today at first), loads on "Lọc" and
// takes the fiscal year, and exports its rows under its title with the range
// below it. The queries are those of reports/financial_reports.

#include "core/db.h"
#include "ui/reports/report_frame.h"

namespace ui {

// What the eight share: the summary line under the table, the exports named
// after `stem` ("<stem>.pdf", "<stem>.xlsx") under the range.
class ManagementReport : public ReportFrame {
    Q_OBJECT
protected:
    using ReportFrame::ReportFrame;
    static Setup setup_of(std::vector<ReportColumn> columns, const QString& title, const QString& stem);
};

// Receipts, payments and net flow of each activity; the opening and closing
// cash.
class CashFlowDirectReport : public ManagementReport {
    Q_OBJECT
public:
    explicit CashFlowDirectReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// From the profit before tax to the net cash flow of operating activities.
class CashFlowIndirectReport : public ManagementReport {
    Q_OBJECT
public:
    explicit CashFlowIndirectReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// The lines debiting an expense or production-cost account, with their total.
class ExpenseVoucherListingReport : public ManagementReport {
    Q_OBJECT
public:
    explicit ExpenseVoucherListingReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// The revenue lines booked against receivables, with the customer and the
// total.
class UnpaidRevenueListingReport : public ManagementReport {
    Q_OBJECT
public:
    explicit UnpaidRevenueListingReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// Revenue, cost of sales and gross profit of the sales invoices per
// department.
class ProfitByDepartmentReport : public ManagementReport {
    Q_OBJECT
public:
    explicit ProfitByDepartmentReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// The same per month, with the three totals.
class SalesByTimeReport : public ManagementReport {
    Q_OBJECT
public:
    explicit SalesByTimeReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// The orders finished each month: how many, their cost, the quantity
// received and the average cost of a unit.
class CostByTimeReport : public ManagementReport {
    Q_OBJECT
public:
    explicit CostByTimeReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// Revenue, cost of sales, gross profit, management expense and net profit
// of each calendar month.
class IncomeStatementByTimeReport : public ManagementReport {
    Q_OBJECT
public:
    explicit IncomeStatementByTimeReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

}  // namespace ui

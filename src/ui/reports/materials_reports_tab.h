#pragma once
// The materials and goods reports and the warehouse reports.
//
// Dated reports on the report frame (a range, "Lọc", the fiscal year): the
// purchase and sales journals (queries: reports/materials_reports), the
// sales ledger (plain and grouped by customer), sales per item, customer,
// department and over two dimensions, gross profit per item and customer,
// the price changes (queries: reports/inventory_reports), and the stocktake
// comparison (inventory::stocktake_comparison).
//
// The two hosts: "BC Kế toán vật tư, hàng hoá" (MaterialsReportsTab, 35
// pages) and "BC Quản lý kho" (WarehouseReportsTab, 7 pages), which hold
// these beside the stock reports (stock_reports_tab.h) and the stock card.

#include "core/db.h"
#include "reports/materials_reports.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

#include <QString>

namespace ui {

// One row per purchase receipt or sales invoice with its amounts split by
// account; the totals in the label under the table.
class TradeJournalReport : public ReportFrame {
    Q_OBJECT
public:
    TradeJournalReport(db::Connection& conn, materials_reports::Journal journal);
    const materials_reports::Journal journal;

protected:
    std::optional<ReportQuery> load() override;
};

// "Nhật ký mua hàng": goods value and deductible VAT per purchase receipt.
class PurchaseJournalReport : public TradeJournalReport {
    Q_OBJECT
public:
    explicit PurchaseJournalReport(db::Connection& conn);
};

// "Nhật ký bán hàng": revenue, output VAT and cost per sales invoice.
class SalesJournalReport : public TradeJournalReport {
    Q_OBJECT
public:
    explicit SalesJournalReport(db::Connection& conn);
};

// Every sales line with its customer.
class SalesDetailReport : public ReportFrame {
    Q_OBJECT
public:
    explicit SalesDetailReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The sales lines grouped by customer name (in the order of each customer's
// first line), each group between a heading row and a subtotal row.
class SalesDetailMode2Report : public ReportFrame {
    Q_OBJECT
public:
    explicit SalesDetailMode2Report(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

class SalesByItemReport : public ReportFrame {
    Q_OBJECT
public:
    explicit SalesByItemReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

class SalesByCustomerReport : public ReportFrame {
    Q_OBJECT
public:
    explicit SalesByCustomerReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

class SalesByDepartmentReport : public ReportFrame {
    Q_OBJECT
public:
    explicit SalesByDepartmentReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// Revenue per pair of values of two dimensions among "department", "item"
// and "customer" (inventory_reports::sales_combo), under the headings,
// title and file name given.
class SalesComboReport : public ReportFrame {
    Q_OBJECT
public:
    SalesComboReport(db::Connection& conn, QString dim1, QString dim2, const QString& dim1_label,
                     const QString& dim2_label, const QString& title, const QString& default_name);
    const QString dim1, dim2;

protected:
    std::optional<ReportQuery> load() override;
};

// Revenue, cost and gross profit per item.
class ProfitByItemReport : public ReportFrame {
    Q_OBJECT
public:
    explicit ProfitByItemReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// Revenue, cost and gross profit per customer.
class ProfitByCustomerReport : public ReportFrame {
    Q_OBJECT
public:
    explicit ProfitByCustomerReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// Each sale at a price other than the item's sale before it.
class PriceChangeReport : public ReportFrame {
    Q_OBJECT
public:
    explicit PriceChangeReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// Every stocktake count of the range: book and counted quantities and their
// difference, with the number of counts and of those that differ.
class StocktakeComparisonReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StocktakeComparisonReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// "BC Kế toán vật tư, hàng hoá": the journals, the voucher lists, the sales
// and profit analyses, the stock books, cards and balances, the stock now,
// the barcode sheet and the price changes.
class MaterialsReportsTab : public ReportHost {
    Q_OBJECT
public:
    explicit MaterialsReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

// "BC Quản lý kho": the receipt and issue list, the stock card, the
// balances, the stock now and the stocktake comparison.
class WarehouseReportsTab : public ReportHost {
    Q_OBJECT
public:
    explicit WarehouseReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui

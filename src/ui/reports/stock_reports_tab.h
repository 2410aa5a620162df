#pragma once
// The stock reports on the report frame (queries: reports/inventory_reports).
//
// Dated reports (a range, "Lọc", the fiscal year): the voucher lists by type
// and the receipt and issue books, configured by their hosts; the period
// balances for the company, per warehouse and for one warehouse.
//
// As-of reports (no period, "Tải lại", the fiscal year changes nothing):
// the stock now per item and per warehouse, the items outside their limits,
// the lots, the lots by expiry date, the stock in two units and the barcode
// sheet of the item catalogue.

#include "core/db.h"
#include "ui/reports/report_frame.h"

#include <QString>
#include <QStringList>

class QComboBox;

namespace ui {

// The exports of a report under `title`, proposing `pdf_name` and its XLSX
// counterpart.
ReportExport named_exports(const QString& title, const QString& pdf_name);
// A dated report: the frame's range, "Lọc", the fiscal year, a summary line
// under the table.
ReportFrame::Setup dated_setup(std::vector<ReportColumn> columns, ReportExport exports);

// The vouchers of the given types with their amounts; "Tổng cộng: ".
class VoucherSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    VoucherSummaryReport(db::Connection& conn, QStringList voucher_types, const QString& title,
                         const QString& default_name);
    const QStringList voucher_types;

protected:
    std::optional<ReportQuery> load() override;
};

// Every receipt ("IN") or issue ("OUT") line; "Tổng giá trị: ".
class MoveDetailReport : public ReportFrame {
    Q_OBJECT
public:
    MoveDetailReport(db::Connection& conn, QString move_type, const QString& title, const QString& default_name);
    const QString move_type;

protected:
    std::optional<ReportQuery> load() override;
};

// The receipts or issues summed per item; "Tổng giá trị: ".
class MoveSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    MoveSummaryReport(db::Connection& conn, QString move_type, const QString& title, const QString& default_name);
    const QString move_type;

protected:
    std::optional<ReportQuery> load() override;
};

// Opening, received, issued and closing quantities per item of the company.
class StockInOutBalanceReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StockInOutBalanceReport(db::Connection& conn);

protected:
    // The same report under the title and file names of `exports`.
    StockInOutBalanceReport(db::Connection& conn, ReportExport exports);
    std::optional<ReportQuery> load() override;
};

// StockInOutBalanceReport under the title of its quantities-only form.
class StockInOutBalanceQtyOnlyReport : public StockInOutBalanceReport {
    Q_OBJECT
public:
    explicit StockInOutBalanceQtyOnlyReport(db::Connection& conn);
};

// The same quantities per warehouse and item.
class StockInOutBalanceByWarehouseReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StockInOutBalanceByWarehouseReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The same quantities of the one warehouse chosen in "Kho:" (active
// warehouses, tagged for the catalogue refresh); nothing without one.
class StockCardByWarehouseReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StockCardByWarehouseReport(db::Connection& conn);
    QComboBox* warehouse_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;
};

// ---------------------------------------------------------------- as of now

class CurrentStockReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CurrentStockReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

class CurrentStockByWarehouseReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CurrentStockByWarehouseReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

class StockOutOfRangeReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StockOutOfRangeReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// Received, issued and left per item and lot.
class StockByLotReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StockByLotReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The lots with stock left (`by_expiry`: only those with an expiry date,
// the earliest first).
class StockRemainingByLotReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StockRemainingByLotReport(db::Connection& conn);

protected:
    StockRemainingByLotReport(db::Connection& conn, bool by_expiry);
    std::optional<ReportQuery> load() override;

private:
    bool by_expiry_ = false;
};

class StockByExpiryReport : public StockRemainingByLotReport {
    Q_OBJECT
public:
    explicit StockByExpiryReport(db::Connection& conn);
};

class StockTwoUnitsReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StockTwoUnitsReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The active items; "Xuất PDF" prints a Code 39 barcode of each item code
// loaded, "Xuất Excel" writes the item list.
class BarcodePrintReport : public ReportFrame {
    Q_OBJECT
public:
    explicit BarcodePrintReport(db::Connection& conn);
    void export_pdf() override;

protected:
    std::optional<ReportQuery> load() override;
};

}  // namespace ui

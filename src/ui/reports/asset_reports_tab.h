#pragma once
// The fixed-asset and tool reports on the report frame, and their host
// "BC Kế toán tài sản, công cụ, chi phí" (menu "Báo cáo" → "6. Báo cáo tài
// sản, công cụ"). Every report serves both registers, told apart by its kind:
//   AssetRegisterReport                register in use, form S21-DNN (assets)
//   DepreciationScheduleReport         the monthly entries of a range
//   AssetChangeReport                  items started and disposed of in a range
//   DepreciationDetailByAccountReport  the monthly vouchers by pair of accounts
//   AssetSummaryReport                 count and totals of the register
//   AssetCardReport                    one item's history, form S23-DNN (assets)
// The registers, summaries and cards keep no period ("Tải lại"; the card also
// reloads when another item is chosen) and take no fiscal year; the four
// dated reports take the year.

#include "assets/fixed_assets.h"
#include "core/db.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

class QComboBox;

namespace ui {

// The items in use, one row each, and the totals line under the table.
class AssetRegisterReport : public ReportFrame {
    Q_OBJECT
public:
    AssetRegisterReport(db::Connection& conn, fixed_assets::Kind kind, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;

private:
    fixed_assets::Kind kind_;
};

// The entries whose voucher is dated in the range, and their total.
class DepreciationScheduleReport : public ReportFrame {
    Q_OBJECT
public:
    DepreciationScheduleReport(db::Connection& conn, fixed_assets::Kind kind, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;

private:
    fixed_assets::Kind kind_;
};

// The monthly vouchers of the range summed per pair of accounts, and the
// grand total.
class DepreciationDetailByAccountReport : public ReportFrame {
    Q_OBJECT
public:
    DepreciationDetailByAccountReport(db::Connection& conn, fixed_assets::Kind kind, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;

private:
    fixed_assets::Kind kind_;
};

// "Tăng" lines (started in the range) and "Giảm" lines (disposed of in it) in
// date order, a "Tăng" before a "Giảm" of the same day; the two cost totals.
class AssetChangeReport : public ReportFrame {
    Q_OBJECT
public:
    AssetChangeReport(db::Connection& conn, fixed_assets::Kind kind, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;

private:
    fixed_assets::Kind kind_;
};

// One row of totals, the count of items in use on the line above it.
class AssetSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    AssetSummaryReport(db::Connection& conn, fixed_assets::Kind kind, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;

private:
    fixed_assets::Kind kind_;
};

// The item chosen among those in use (listed once, when built): its figures
// on the line above the table, its entries by month below. Choosing another
// item reloads.
class AssetCardReport : public ReportFrame {
    Q_OBJECT
public:
    AssetCardReport(db::Connection& conn, fixed_assets::Kind kind, QWidget* parent = nullptr);
    QComboBox* item_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;

private:
    fixed_assets::Kind kind_;
};

// The twelve reports: the six of assets, then the six of tools.
class AssetReportsTab : public ReportHost {
    Q_OBJECT
public:
    explicit AssetReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui

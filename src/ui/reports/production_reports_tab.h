#pragma once
// The production cost reports on the report frame.
//
// They share one setup (production_setup): a range of dates with "Lọc", a
// summary line under the table, and, where a report is narrowed to one
// production order, "Lệnh sản xuất:" with the order picker
// (make_order_combo) before the period. The norm listing and the two
// comparisons of standard (norm) cost with the actual cost of the orders
// started in a period stand on it too.

#include "core/db.h"
#include "reports/production_reports.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;

namespace ui {

// The production orders whose product exists, open or closed, in text order
// of their number, each "LSX001 (TP01 - Bánh quy)" with its id as data; with
// `include_all`, "(Tất cả lệnh sản xuất)" without data first. The list is read
// once, when the picker is made.
QComboBox* make_order_combo(db::Connection& conn, bool include_all = true);

// The setup of a production cost report: its columns, a range with "Lọc",
// the summary line and the exports' title and file names (the XLSX name the
// PDF name's); with `order_combo`, the picker labelled "Lệnh sản xuất:"
// before the period.
ReportFrame::Setup production_setup(std::vector<ReportColumn> columns, const QString& title, const QString& pdf_name,
                                    QComboBox* order_combo = nullptr);

// Every norm, product by product: no period, "Tải lại" reloads, the fiscal
// year leaves it as it is.
class BomListReport : public ReportFrame {
    Q_OBJECT
public:
    explicit BomListReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The orders started in the period, each with its standard and actual cost;
// orders whose product has no standard cost are left out.
class StandardVsActualByOrderReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StandardVsActualByOrderReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The same orders summed per product.
class StandardVsActualByProductReport : public ReportFrame {
    Q_OBJECT
public:
    explicit StandardVsActualByProductReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// ---------------------------------------------------------------- reports shared with the construction projects
//
// The lists of material moves, the issue summaries and the cost lines by
// counter account read alike whatever holds the cost, a production order or a
// construction project: each is one class, given a CostHolder that names the
// holder's picker and columns and reads the rows of its unit.

// A stock move of material to (an issue) or from (a return) a holder.
struct HolderMove {
    QString move_date;
    QString voucher_no;
    QStringList holder;  // the cells under CostHolder::line_columns
    QString item_code;
    QString item_name;
    double quantity = 0;
    double unit_cost = 0;
    double amount = 0;
    bool returned = false;
};
// The issues of the period summed per holder.
struct HolderIssues {
    QStringList holder;  // the cells under CostHolder::total_columns
    double quantity = 0;
    double amount = 0;
};
// A journal line debiting the work-in-progress account for a holder.
struct HolderCostLine {
    QString voucher_date;
    QString voucher_no;
    QStringList holder;  // the cells under CostHolder::line_columns
    QString credit_account;
    double amount = 0;
    QString note;
};
// The cost of a holder in the period.
struct HolderCost {
    QStringList holder;  // the cells under CostHolder::total_columns
    double amount = 0;
};

// Which moves a list of material moves shows.
enum class MoveList { returns, issues, both };

template <class Row>
using Visit = std::function<void(const Row&)>;

// What holds the cost, for the shared reports. The reads run off the GUI
// thread on a connection of their own: plain functions of the holder's
// query unit, holding nothing of a screen.
struct CostHolder {
    QString picker_label;  // "Lệnh sản xuất:"
    // The picker of one holder; with `include_all`, the entry for every holder
    // (no data) first.
    std::function<QComboBox*(db::Connection&, bool include_all)> make_picker;
    // The holder's columns in the lists of moves and of cost lines.
    QStringList line_columns;
    // Its column in the list of both directions (the first cell of a move's
    // `holder`).
    QString combined_column;
    // Its columns in the summaries per holder.
    QStringList total_columns;
    // The header of the issued quantity in the summary per holder.
    QString issued_quantity_column;

    // The moves of the period (both directions: by date, then by voucher
    // number as text, a return before an issue of the same voucher).
    std::function<void(db::Connection&, const QString& from, const QString& to, MoveList, const Visit<HolderMove>&)>
        material_moves;
    std::function<std::vector<HolderIssues>(db::Connection&, const QString& from, const QString& to)> out_by_holder;
    // Of every holder, or of the one chosen.
    std::function<std::vector<production_reports::MaterialIssues>(db::Connection&, const QString& from,
                                                                  const QString& to, std::optional<qint64>)>
        out_by_material;
    std::function<void(db::Connection&, const QString& from, const QString& to, std::optional<qint64>,
                       const Visit<HolderCostLine>&)>
        cost_lines;
    std::function<std::vector<HolderCost>(db::Connection&, const QString& from, const QString& to)> cost_totals;
};

// The production orders as holders of cost.
CostHolder production_order_holder();

// The material moves of the period, one row per move: the returns, the
// issues ("Tổng giá trị: ") or both, marked "Nhập" and "Xuất" ("Tổng số
// dòng: ").
class MaterialMovesReport : public ReportFrame {
    Q_OBJECT
public:
    MaterialMovesReport(db::Connection& conn, CostHolder holder, MoveList list, const QString& title,
                        const QString& pdf_name);

protected:
    std::optional<ReportQuery> load() override;

private:
    CostHolder holder_;
    MoveList list_;
};

// The issues of the period summed per holder (returns not taken off).
class OutByHolderReport : public ReportFrame {
    Q_OBJECT
public:
    OutByHolderReport(db::Connection& conn, CostHolder holder, const QString& title, const QString& pdf_name);

protected:
    std::optional<ReportQuery> load() override;

private:
    CostHolder holder_;
};

// The issues of the period summed per material, of every holder or of the one
// chosen ("Lọc" applies the choice).
class OutByMaterialReport : public ReportFrame {
    Q_OBJECT
public:
    OutByMaterialReport(db::Connection& conn, CostHolder holder, const QString& title, const QString& pdf_name);
    QComboBox* holder_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;

private:
    CostHolder holder_;
};

// The journal lines debiting work in progress for the holders in the period,
// with their counter accounts, of every holder or of the one chosen.
class CostDetailByAccountReport : public ReportFrame {
    Q_OBJECT
public:
    CostDetailByAccountReport(db::Connection& conn, CostHolder holder, const QString& title, const QString& pdf_name);
    QComboBox* holder_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;

private:
    CostHolder holder_;
};

// The cost incurred on each holder in the period ("Tổng cộng: ").
class CostSummaryByHolderReport : public ReportFrame {
    Q_OBJECT
public:
    CostSummaryByHolderReport(db::Connection& conn, CostHolder holder, const QString& title, const QString& pdf_name);

protected:
    std::optional<ReportQuery> load() override;

private:
    CostHolder holder_;
};

// ---------------------------------------------------------------- the cost card and the host

// The cost card of one order, whatever the dates: its material issued and
// returned, the net material and what it delivered at which unit cost.
// Another order reloads at once, "Tải lại" too; the fiscal year leaves it as
// it is.
class CostCardReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostCardReport(db::Connection& conn);
    QComboBox* order_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// "BC Kế toán sản xuất - giá thành": the twenty production cost reports under
// a note on what makes up the cost of a product.
class ProductionReportsTab : public ReportHost {
    Q_OBJECT
public:
    explicit ProductionReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui

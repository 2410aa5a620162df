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
#include "ui/reports/report_frame.h"

#include <optional>

class QComboBox;

namespace ui {

// The production orders whose product exists, open or closed, in text order
// of their number, each "LSX001 (TP01 - Bánh quy)" with its id as data; with
// `include_all`, "(Tất cả lệnh sản xuất)" without data first. The list is read
// once, when the picker is made.
QComboBox* make_order_combo(db::Connection& conn, bool include_all = true);
// The id a picker of records stands on (an order, a project); none for the
// entry of all ("(Tất cả lệnh sản xuất)") or an empty picker.
std::optional<qint64> chosen_id(const QComboBox* combo);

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

}  // namespace ui

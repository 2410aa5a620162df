#pragma once
// The production cost reports: the norm listing and the two comparisons of
// standard (norm) cost with the actual cost of the production orders started
// in a period, per order and per product.

#include "core/db.h"
#include "ui/reports/report_frame.h"

namespace ui {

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

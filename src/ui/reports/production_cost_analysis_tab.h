#pragma once
// The production cost reports of work in progress and unit cost: the cost
// balance of the orders, the three unit-cost analyses, the allocation sheet
// of one cost element, the cost detail and summary by element, and the
// profitability of the finished products. Each is a report frame over one
// read of reports/production_reports.

#include "core/db.h"
#include "ui/reports/report_frame.h"

namespace ui {

// Per order: work in progress at the start, cost charged, material returned,
// finished goods received and work in progress at the end of the period.
class CostBalanceReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostBalanceReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The orders started in the period with their collected cost, finished
// quantity and unit cost.
class CostAnalysisByOrderReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostAnalysisByOrderReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The same orders summed per product, with the average unit cost.
class CostAnalysisByProductReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostAnalysisByProductReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The orders started in the period per month of their start: net material,
// finished quantity, average unit cost.
class CostAnalysisByMonthReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostAnalysisByMonthReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The cost entries of one element in the period, one row each, and their
// total: the wage sheet ("labor") and the overhead sheet ("overhead").
class ElementAllocationReport : public ReportFrame {
    Q_OBJECT
public:
    ElementAllocationReport(db::Connection& conn, const QString& element, const QString& title,
                            const QString& default_name);

    const QString element;

protected:
    std::optional<ReportQuery> load() override;
};

// Every cost put on the orders' work in progress in the period, with its
// element and counter account, and the total.
class CostDetailByElementReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostDetailByElementReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The four elements with their amounts and shares of the total.
class CostByElementReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostByElementReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// Per finished product sold in the period: quantity, revenue, production
// cost of the goods sold and gross profit, with the total gross profit.
class ProfitabilityByProductReport : public ReportFrame {
    Q_OBJECT
public:
    explicit ProfitabilityByProductReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

}  // namespace ui

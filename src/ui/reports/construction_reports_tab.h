#pragma once
// The construction reports and their host: material issued to projects, the
// cost charged to them, the debts of their partners and the material budget
// of a project against what was issued to it. Every dated report is a frame
// over a period with the summary line under its table, built from
// project_report_setup; the reads are construction_reports'. The material
// lists, issue summaries and cost lines and totals are the production
// reports' own classes over the projects (project_holder).

#include "core/db.h"
#include "ui/reports/production_reports_tab.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

#include <QString>

class QComboBox;
class QDoubleSpinBox;

namespace ui {

// The projects by code ("code - name", the id as data), open and closed,
// after "(Tất cả công trình)" (no data) when `include_all`.
QComboBox* make_project_combo(db::Connection& conn, bool include_all = true);

// A dated construction report: period, summary line, the exports' title and
// file names (the XLSX one from the PDF one); with a project combo before the
// period when given ("Công trình:").
ReportFrame::Setup project_report_setup(std::vector<ReportColumn> columns, const QString& title,
                                        const QString& pdf_name, QComboBox* project_combo = nullptr);

// The construction projects as holders of cost, for the reports shared with
// the production orders (material moves, issue summaries, cost lines and
// totals): "Công trình:" picks one, a move or line names its project as
// "code - name".
CostHolder project_holder();

// Every project's cost of the period against its contract value.
class CostBreakdownReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostBreakdownReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The cost of the period per project and source, one column per labelled
// source and the total of those columns.
class CostBreakdownBySourceReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CostBreakdownBySourceReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The ledger of one project's partner on 131 (331 for a supplier): the
// opening row, the lines of the period with their counter accounts, the
// figures in the summary line.
class ProjectPartnerLedgerReport : public ReportFrame {
    Q_OBJECT
public:
    explicit ProjectPartnerLedgerReport(db::Connection& conn);

    QComboBox* project_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;
};

// The position of each project's partner on its account.
class ProjectApArSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    explicit ProjectApArSummaryReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The same positions once per partner, with the number of its projects.
class ApArByPartnerReport : public ReportFrame {
    Q_OBJECT
public:
    explicit ApArByPartnerReport(db::Connection& conn);

protected:
    std::optional<ReportQuery> load() override;
};

// The budgeted quantity of each item of one project against the quantity
// issued to it, every date. Choosing a project reloads; "Lưu dự toán" stores
// the quantity typed for the chosen item. Read-only (a viewer): the entry
// widgets are hidden and nothing is stored.
class MaterialBudgetComparisonReport : public ReportFrame {
    Q_OBJECT
public:
    MaterialBudgetComparisonReport(db::Connection& conn, bool read_only = false);

    void save_budget();

    const bool read_only;
    QComboBox* project_combo = nullptr;
    QComboBox* item_combo = nullptr;
    QDoubleSpinBox* budget_qty_input = nullptr;
    QPushButton* save_button = nullptr;

protected:
    std::optional<ReportQuery> load() override;
};

// "4. Báo cáo công trình": the thirteen construction reports.
class ConstructionReportsTab : public ReportHost {
    Q_OBJECT
public:
    explicit ConstructionReportsTab(db::Connection& conn, bool read_only = false, QWidget* parent = nullptr);
};

}  // namespace ui

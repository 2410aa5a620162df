#pragma once
// The financial statements on the report frame, and their host "Báo cáo tài
// chính" (menu "Báo cáo" → "8. Báo cáo tài chính"):
//   IncomeStatementReport  income statement, form B02a-DNN, over a period
//   BalanceSheetReport     statement of financial position at one date; one
//                          class serves the forms B01a-DNN, B01b-DNN
//                          (condensed) and B01-DNNKLT (with its note)
//   FinancialStatementsTab the host of the trial balance, the three
//                          statements of financial position, the income
//                          statement and the management reports
//                          (ui/reports/management_reports_tab.h)
// Every figure, label, code and bold line of the statements comes from
// ledger/financial_statements; the screens only show and export it, as the
// forms lay it out: "Chỉ tiêu", "Mã số", the figure and its comparative
// ("Số cuối năm" and "Số đầu năm" at the day before the date's year; "Năm
// nay" and "Năm trước" over the same period a year earlier). They recompute
// on "Lập báo cáo".

#include "core/db.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

class QLabel;

namespace ui {

class IncomeStatementReport : public ReportFrame {
    Q_OBJECT
public:
    explicit IncomeStatementReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

class BalanceSheetReport : public ReportFrame {
    Q_OBJECT
public:
    explicit BalanceSheetReport(db::Connection& conn, const QString& title = QStringLiteral("BẢNG CÂN ĐỐI KẾ TOÁN"),
                                const QString& mau_so = QStringLiteral("Mẫu số B01a-DNN"),
                                const QString& default_name = QStringLiteral("bang_can_doi_ke_toan.pdf"),
                                bool condensed = false, const QString& note_text = QString(),
                                QWidget* parent = nullptr);

    // The result of the balance check of the last computation. The form's
    // note, where it has one, is the frame's note_label.
    QLabel* check_label = nullptr;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;

private:
    QString title_;
    QString mau_so_;
    QString default_name_;
    bool condensed_;
};

class FinancialStatementsTab : public ReportHost, public HasSubTabs {
    Q_OBJECT
public:
    explicit FinancialStatementsTab(db::Connection& conn, QWidget* parent = nullptr);
    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    IncomeStatementReport* income_report = nullptr;
    BalanceSheetReport* balance_report = nullptr;
    QWidget* trial_balance = nullptr;
    BalanceSheetReport* balance_condensed = nullptr;
    BalanceSheetReport* balance_dnnklt = nullptr;
};

}  // namespace ui

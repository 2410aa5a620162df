#pragma once
// The tax reports on the report frame, and their host "Báo cáo thuế" (menu
// "Báo cáo" → "7. Báo cáo thuế"):
//   VatListingReport     the output ("output") or input (any other kind)
//                        VAT invoice listing with its totals
//   VatSettlementReport  output VAT, deductible input VAT, the credit carried
//                        in and the VAT payable or carried forward
//                        (vat_report::vat_declaration); of a filed period
//                        the figures filed, with the books' reading now in
//                        the column "Sổ sách hiện nay" (printed and exported
//                        with them)
//   TaxReportsTab        the host of the two listings and the settlement
// Reference reports only: the declaration files come from the VAT section.

#include "core/db.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

namespace ui {

class VatListingReport : public ReportFrame {
    Q_OBJECT
public:
    VatListingReport(db::Connection& conn, const QString& kind, QWidget* parent = nullptr);

    const QString kind;
    const QString title;
    const QString default_name;

protected:
    std::optional<ReportQuery> load() override;
};

class VatSettlementReport : public ReportFrame {
    Q_OBJECT
public:
    explicit VatSettlementReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

class TaxReportsTab : public ReportHost, public HasSubTabs {
    Q_OBJECT
public:
    explicit TaxReportsTab(db::Connection& conn, QWidget* parent = nullptr);
    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }
};

}  // namespace ui

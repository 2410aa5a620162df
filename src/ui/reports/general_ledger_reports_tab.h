#pragma once
// "BC Kế toán tổng hợp": twenty-six reports over the whole chart, the cash
// and bank reports that serve here too, the general journal and the stock
// card. The pages whose screens come later (the purchase and sales
// journals, the off-balance and expense reports) stand as placeholders
// under their titles, each one line of the page list.

#include "core/db.h"
#include "ui/reports/report_host.h"

namespace ui {

class GeneralLedgerReportsTab : public ReportHost {
    Q_OBJECT
public:
    explicit GeneralLedgerReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui

#pragma once
// "BC Kế toán tổng hợp": twenty-six reports: the account books over the
// whole chart, the general journal, the receipts and payments journals and
// the stock card. The pages whose screens come later (the purchase and sales
// journals, the off-balance and expense reports) stand as placeholders
// under their titles, each one line of the page list.

#include "core/db.h"
#include "ui/reports/cash_bank_reports_tab.h"

namespace ui {

class GeneralLedgerReportsTab : public AccountBooksHost {
    Q_OBJECT
public:
    explicit GeneralLedgerReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui

#pragma once
// "BC Kế toán tổng hợp": twenty-six reports: the account books over the
// whole chart, the general journal, the receipts, payments, purchase and
// sales journals, the stock card, and the off-balance and expense reports.

#include "core/db.h"
#include "ui/reports/cash_bank_reports_tab.h"

namespace ui {

class GeneralLedgerReportsTab : public AccountBooksHost {
    Q_OBJECT
public:
    explicit GeneralLedgerReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui

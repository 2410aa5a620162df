#pragma once
// The sidebar section "Kế toán tổng hợp": expense allocation, debt
// offsetting, voiding, supplementary invoices and the off-balance accounts.

#include "core/db.h"
#include "ui/ledger/general_ledger_extras_tab.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

namespace ui {

class WrapTabWidget;

// Goods held for others or processed for them (002), on a page of its own.
AccountList material_off_balance_accounts();
// Every other off-balance account, in the order of the list.
AccountList general_off_balance_accounts();

class GeneralLedgerTab : public QWidget, public HasSubTabs {
    Q_OBJECT
public:
    explicit GeneralLedgerTab(db::Connection& conn, QWidget* parent = nullptr);
    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    WrapTabWidget* sub_tabs;
};

}  // namespace ui

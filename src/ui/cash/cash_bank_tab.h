#pragma once
// The section "Kế toán tiền mặt, tiền gửi": the four cash and bank voucher
// forms, each followed by the page of its posted vouchers, the cash count and
// the bank reconciliation, as the pages of `sub_tabs`.

#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

class QPushButton;

namespace ui {

class CashBankVoucherTab;
class WrapTabWidget;

// The list page of one form: the form's own table, and for receipts and
// payments the batch printing of the selected rows.
class CashBankRecentTab : public QWidget {
    Q_OBJECT
public:
    explicit CashBankRecentTab(CashBankVoucherTab* voucher_tab);

    // Prints the vouchers of the selected rows, in the order the selection
    // reports them (a voucher on two selected rows prints twice).
    void print_selected();

    CashBankVoucherTab* voucher_tab;      // owned by the section
    QPushButton* print_button = nullptr;  // receipts and payments only
};

class CashBankTab : public QWidget, public HasSubTabs {
    Q_OBJECT
public:
    explicit CashBankTab(db::Connection& conn);

    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    WrapTabWidget* sub_tabs;
};

}  // namespace ui

#pragma once
// The purchase cost screen: pick a voucher that received goods into stock,
// enter a later cost of buying (transport, loading...) with its date, credit
// account and description, and spread it over that voucher's receipts.
// Built inside a LoadWhenShownScope, it lists the vouchers at its first show.
// The list is read off the GUI thread (ui::start_read) and shown once read.

#include "core/db.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/amount_box.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class ReportLoader;
class VoucherToolBar;

class PurchaseCostTab : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseCostTab(db::Connection& conn);

    // Starts reading the list of vouchers with stock receipts (the 100
    // newest) and returns; the table is refilled once read.
    void reload();
    // Waits for the list under way, shown (tests).
    void finish_load();
    // Checks the form and posts the allocation of the selected voucher.
    void save();
    // Clears the amount and the description; date, account and selection stay.
    void reset_form();

    db::Connection& conn;
    VoucherToolBar* toolbar = nullptr;
    QTableWidget* table = nullptr;
    QDateEdit* date_input = nullptr;
    AmountBox* cost_input = nullptr;
    QComboBox* credit_account_input = nullptr;
    inventory_tab::PartnerChoice partner;  // while the credit account is 331
    QLineEdit* description_input = nullptr;
    QPushButton* reload_button = nullptr;
    QPushButton* allocate_button = nullptr;

private:
    void _show_rows(const std::vector<db::Row>& rows);
    void _post(double cost);

    ReportLoader* loader_;
};

}  // namespace ui

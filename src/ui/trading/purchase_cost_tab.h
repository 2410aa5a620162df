#pragma once
// The purchase cost screen: pick a voucher that received goods into stock,
// enter a later cost of buying (transport, loading...) with its date, credit
// account and description, and spread it over that voucher's receipts.
// Built inside a LoadWhenShownScope, it lists the vouchers at its first show.

#include "core/db.h"
#include "ui/widgets/amount_box.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class VoucherToolBar;

class PurchaseCostTab : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseCostTab(db::Connection& conn);

    // Refills the list of vouchers with stock receipts (the 100 newest).
    void reload();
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
    QLineEdit* description_input = nullptr;
    QPushButton* reload_button = nullptr;
    QPushButton* allocate_button = nullptr;

private:
    void _reload_body();
    void _post(double cost);
};

}  // namespace ui

#pragma once
// The sales invoice form ("HDBH") and its list.
//
// One invoice holds many goods lines, each issued from its own warehouse
// with its own VAT rate. The customer's tax code, address, debt and usual
// payment term show as soon as the customer is chosen. Before posting, the
// form asks about a sale beyond the credit limit, prices below cost or
// unusual, and an invoice number used before; a cash sale posts its receipt
// at once. A posted invoice is corrected by loading it back (edit_voucher)
// and saving, which replaces it under its own number in one transaction.
//
// The form keeps a table of the newest invoices (`recent_table`) without
// showing it; SalesInvoiceRecentTab lists them and hands "Xem", "Sửa" and
// "Xóa" back to the form, and follows the form's changes through
// `on_recent_reload`. Built inside a LoadWhenShownScope, the form reads its
// description suggestions and invoices and the list its invoices, each at
// its own first show.

#include "core/db.h"
#include "trading/trading_vouchers.h"
#include "ui/trading/trading_recent_list.h"
#include "ui/trading/voucher_recent_list.h"
#include "ui/widgets/voucher_party_fields.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class RowActions;
class TotalsFooter;
class VoucherToolBar;

class SalesInvoiceTab : public QWidget, public ListedVoucherForm {
    Q_OBJECT
public:
    explicit SalesInvoiceTab(db::Connection& conn);

    // ---- customer block
    void add_partner();
    void update_partner_info();
    void suggest_due_date(std::optional<qint64> partner_id);
    void download_sold_from_gdt();

    // ---- goods lines
    void add_line();
    // Ctrl+S saves, Ctrl+Return adds a line, Enter in a line's last cell
    // moves on to the next (ui::add_line_keys).
    void add_keys();
    void remove_line();
    void filter_item_combo_for_widget(QComboBox* wh_combo);
    void filter_item_combo_for_row(int row);
    void suggest_price_for_combo(QComboBox* item_combo);
    void add_item_for_row(int row);
    void update_total();
    void _mark_below_cost(QDoubleSpinBox* price_widget, QComboBox* item_combo);

    // ---- recent invoices, viewing and deletion
    void reload_recent();
    void view_voucher(qint64 voucher_id) override;
    void delete_current_edit();
    void delete_voucher(qint64 voucher_id, const QString& voucher_no) override;

    // ---- editing and saving
    void edit_voucher(qint64 voucher_id) override;
    // Leaves edit mode and clears the lines, the description and the invoice
    // fields; also the reset after a save.
    void cancel_edit();
    void save();

    VoucherToolBar* toolbar;
    QHBoxLayout* _partner_row;
    QComboBox* partner_combo;
    QLabel* partner_debt_label;
    QDateEdit* date_input;
    QComboBox* department_combo;
    // The customer's tax code and address, the invoice fields, the due date
    // and the contact person and transaction address.
    VoucherPartyFields party;
    QLineEdit* partner_tax_code_display;
    QLineEdit* partner_address_display;
    QDateEdit* invoice_date_input;
    QLineEdit* invoice_no_input;
    QLineEdit* invoice_serial_input;
    QCheckBox* has_due_date_check;
    QDateEdit* due_date_input;
    QLineEdit* contact_person_input;
    QCheckBox* pay_now_check;
    QComboBox* pay_now_method;
    QLineEdit* transaction_address_input;
    QLineEdit* description_input;
    QTableWidget* lines_table;
    TotalsFooter* totals_footer;
    QPushButton* save_btn;
    QPushButton* cancel_edit_btn;
    std::unique_ptr<RecentVoucherList> _recent;
    QTableWidget* recent_table;  // kept filled, never shown
    RowActions* recent_actions;  // its actions, never shown either

    std::optional<qint64> _editing_voucher_id;
    bool _due_auto = false;
    bool _due_hooked = false;

private:
    bool _ask_before_saving(qint64 customer, const std::vector<trading_vouchers::TradingLine>& lines,
                            const QString& date);
    // Connects a line's item combo to the price suggestion.
    void _suggest_prices_from(QComboBox* item_combo);
};

// The list of the latest sales invoices with the goods lines of the chosen
// one at the cost they left the stock: the trading forms' list configured for
// "HDBH", with the revenue of each invoice.
class SalesInvoiceRecentTab : public VoucherRecentList {
    Q_OBJECT
public:
    explicit SalesInvoiceRecentTab(SalesInvoiceTab* sales_tab);

    // "HDBH", "Khách hàng", "Doanh thu" (the lines crediting 511, 5111, 5112
    // or 5113), the detail at stock cost.
    static VoucherListConfig list_config();

    // The e-invoice publication of the chosen invoice
    // (ui::publish_sales_einvoice); the list reloads once an answer is
    // recorded.
    void publish_einvoice_selected();

    SalesInvoiceTab* sales_tab;
};

}  // namespace ui

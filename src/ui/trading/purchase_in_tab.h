#pragma once
// The purchase receipt ("PNM") entry form and its list.
//
// PurchaseInTab: one supplier invoice with any number of goods lines, each
// with its own receiving warehouse, VAT rate, lot and expiry. Saving posts it
// through the trading engine (and a cash or bank payment when paid at once);
// "Sửa" in the list loads a posted receipt back (edit mode), and saving then
// replaces it under its old number as one unit: the stock test, the deletion
// and the new posting stand or fall together, so a refusal keeps the old
// receipt and the edit mode.
//
// PurchaseInRecentTab: the list of the latest receipts with the goods lines
// of the selected one (a VoucherRecentList configured for "PNM").
//
// Built inside a LoadWhenShownScope, the form reads its description
// suggestions and the list its receipts, each at its own first show.
//
// The goods table holds only widgets; a handler of a line's widget finds its
// row by looking for that very widget, never by the index the line had when
// it was added.

#include "core/db.h"
#include "ui/trading/voucher_recent_list.h"

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class TotalsFooter;
class VoucherToolBar;

class PurchaseInTab : public QWidget, public ListedVoucherForm {
    Q_OBJECT
public:
    explicit PurchaseInTab(db::Connection& conn);

    // ---- the list, viewing and deleting
    // Calls on_recent_reload, when set, through run_reload.
    void reload_recent();
    void view_voucher(qint64 voucher_id) override;
    // The toolbar's "Xóa phiếu": deletes the receipt being edited.
    void delete_current_edit();
    // Asks, deletes through the deletion guard, reports, leaves edit mode
    // when that receipt was being edited, refreshes the list.
    void delete_voucher(qint64 voucher_id, const QString& voucher_no) override;

    // ---- editing
    void edit_voucher(qint64 voucher_id) override;
    // Leaves edit mode and clears the lines and the text fields.
    void cancel_edit();

    // ---- supplier details and due date
    void add_partner();
    void suggest_due_date(std::optional<qint64> partner_id);
    void update_partner_info();

    // ---- goods lines and totals
    void add_line();
    // Ctrl+S saves, Ctrl+Return adds a line, Enter in a line's last cell
    // moves on to the next (ui::add_line_keys).
    void add_keys();
    void filter_item_combo_for_widget(QComboBox* wh_combo);
    void filter_item_combo_for_row(int row);
    void suggest_price_for_combo(QComboBox* item_combo);
    void remove_line();
    void add_item_for_row(int row);
    void update_total();

    // ---- saving
    void save();
    void open_einvoice_import();

    VoucherToolBar* toolbar;
    QPushButton* import_btn;
    QHBoxLayout* _partner_row;
    QComboBox* partner_combo;
    QPushButton* add_partner_btn;
    QLineEdit* partner_tax_code_display;
    QLineEdit* partner_address_display;
    QLabel* partner_debt_label;
    QDateEdit* date_input;
    QDateEdit* invoice_date_input;
    QLineEdit* invoice_no_input;
    QLineEdit* invoice_serial_input;
    QComboBox* department_combo;
    QComboBox* cost_item_combo;
    QComboBox* contract_combo;
    QCheckBox* has_due_date_check;
    QDateEdit* due_date_input;
    QLineEdit* contact_person_input;
    QCheckBox* pay_now_check;
    QComboBox* pay_now_method;
    QLineEdit* transaction_address_input;
    QLineEdit* description_input;
    QFormLayout* header_form;
    QTableWidget* lines_table;
    QPushButton* add_line_btn;
    QPushButton* del_line_btn;
    TotalsFooter* totals_footer;
    QPushButton* save_btn;
    QPushButton* cancel_edit_btn;

    std::optional<qint64> _editing_voucher_id;
    // Whether the due date shown is the form's own suggestion.
    bool _due_auto = false;
    // Whether the form listens to user changes of the due date.
    bool _due_hooked = false;

private:
    // Connects a line's item combo to the price suggestion.
    void hook_price_suggestion(QComboBox* item_combo);
    // Runs a user action under the slot guard.
    void act(void (PurchaseInTab::*action)());
};

// The list of the latest purchase receipts ("Danh sách phiếu nhập mua").
class PurchaseInRecentTab : public VoucherRecentList {
    Q_OBJECT
public:
    explicit PurchaseInRecentTab(PurchaseInTab* purchase_tab);

    // The list's configuration: "PNM", amount "Tổng tiền" over every journal
    // line, detail at the invoice price with the summary rows.
    static VoucherListConfig list_config();

    PurchaseInTab* purchase_tab;
};

}  // namespace ui

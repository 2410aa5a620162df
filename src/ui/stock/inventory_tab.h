#pragma once
// The stock voucher entry screens: stock receipt (ImportTab), internal
// receipt (InternalReceiptTab), stock issue (ExportTab) and transfer
// (WarehouseTransferTab), with the combo helpers they share. Each save posts
// one new voucher through the stock engine; saved vouchers are looked at and
// deleted in the stock voucher lists, never edited here. Built inside a
// LoadWhenShownScope (the sections of the main window), the issue and
// transfer screens read the stock they show at their first show.

#include "core/db.h"
#include "stock/inventory.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/combo_id.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class VoucherToolBar;

namespace inventory_tab {

// A new combo (no parent) with the active warehouses "code - name" by code,
// data the warehouse id, tagged for the catalogue refresh; the first is
// current and there is no blank entry.
QComboBox* make_warehouse_combo(db::Connection& conn);

// The warehouse's inventory account as stored (possibly empty), hidden
// warehouses included; no value without a warehouse or for an unknown id.
std::optional<QString> warehouse_account_code(db::Connection& conn, const std::optional<qint64>& warehouse_id);

// Refills `combo` with "(Không chọn kệ)" (no value) and the warehouse's
// active shelves "code - name" by code; the no-shelf entry ends current.
void load_shelf_combo(db::Connection& conn, QComboBox* combo, const std::optional<qint64>& warehouse_id);

// Refills `item_combo` with the active items the warehouse takes
// (ui::warehouse_items_filter: those of its account and its sub-accounts,
// and every item it has a move of; every active item when the warehouse has
// no account, or no warehouse is given), "code - name (unit)" by code, data the item id. Signals stay live,
// so the first item ends current (noted as the filling's, not the user's);
// nothing chosen before is kept.
void load_item_list(db::Connection& conn, QComboBox* item_combo, const std::optional<qint64>& warehouse_id);

// Fills the form's item list anew (its warehouse changed), keeping the item
// the user chose: chosen again when listed, else shown without entry and
// marked, so that the save refuses it (ui::choose_again). An item the filling
// chose and the user never picked gives way to the new list's first.
void reload_items_keeping_choice(LoadsItems& form);

using ui::current_id;

// A quantity box: 0 to 1,000,000,000, two decimals, centred.
QDoubleSpinBox* make_qty_input();

// The date of a date box as "yyyy-MM-dd".
QString date_text(const QDateEdit* edit);
// The trimmed text of `edit`, or `fallback` when nothing is left.
QString trimmed_or(const QLineEdit* edit, const QString& fallback);

// Takes the next number of the type and posts with it as one unit, so that
// the number read and the voucher stored cannot part (a refused posting
// leaves the next attempt the same number). A refusal of the posting becomes
// a warning titled `refusal_title`; the voucher number is returned on
// success. With `fund_date` (the voucher's date, given where it pays from a
// cash or bank fund), the posting is first tried rolled back, so that a
// refusal comes before any question, and a fund its lines would leave below
// zero on that day is asked about (ui::confirm_funds_taken): "Không" posts
// nothing and returns no value.
std::optional<QString> post_numbered(QWidget* parent, db::Connection& conn, const QString& type,
                                     const QString& refusal_title, const std::function<void(const QString&)>& post,
                                     const std::optional<QString>& fund_date = std::nullopt);

// The date of a voucher crediting `credit_account` on `date`, for
// post_numbered's fund question: no value unless the account is a fund.
std::optional<QString> date_if_fund(const QString& credit_account, const QString& date);

// The partner of a voucher whose counter account the books keep per partner
// (331, 131): the shared partner combo (every partner, searchable) with its
// quick-add button, labelled "Đối tượng:", shown only while such an account
// is chosen in `account_combo`.
struct PartnerChoice {
    QComboBox* account_combo = nullptr;
    QLabel* label = nullptr;
    QComboBox* combo = nullptr;
    QWidget* row = nullptr;
    // Whether the chosen account needs a partner.
    bool needed() const;
    // The chosen partner while the account needs one, else no value.
    std::optional<qint64> id() const;
};
PartnerChoice make_partner_choice(db::Connection& conn, QComboBox* account_combo);

}  // namespace inventory_tab

// ---------------------------------------------------------------- receipts

// What tells the stock receipt from the internal receipt: one form serves
// both.
struct ReceiptFormConfig {
    QString voucher_type;                                      // "PNK" / "PNNB"
    std::vector<std::pair<QString, QString>> credit_accounts;  // (label, account), first chosen
    QString description_placeholder;
    bool shows_total = false;  // the "Thành tiền" line under the form
    QString save_button_text;
    QString default_description;
    QString missing_item_text;    // no item chosen
    QString missing_amount_text;  // quantity or unit cost 0 or less
    QString refusal_title;        // title of the posting's refusal
    QString success_prefix;       // followed by the voucher number and "."
    qint64 (*post)(db::Connection&, qint64, const QString&, double, double, const QString&, const QString&,
                   const QString&, const inventory::ReceiptOptions&) = nullptr;
};

// One item received into one warehouse at a unit cost, credited to a chosen
// account. The date, warehouse, item and account stay chosen after a save,
// so that receipts of one kind follow each other; the expiry date shows only
// with a lot (ui::expiry_box).
class ReceiptForm : public QWidget, public LoadsItems {
    Q_OBJECT
public:
    ReceiptForm(db::Connection& conn, ReceiptFormConfig config);

    void load_items() override;
    QComboBox* loaded_item_combo() const override { return item_combo; }
    void on_warehouse_changed();
    void update_total();
    void save();
    void reset_form();

    db::Connection& conn;
    const ReceiptFormConfig config;
    VoucherToolBar* toolbar = nullptr;
    QComboBox* warehouse_combo = nullptr;
    QComboBox* item_combo = nullptr;
    QDateEdit* date_input = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    AmountBox* cost_input = nullptr;
    QComboBox* credit_account_input = nullptr;
    inventory_tab::PartnerChoice partner;
    QLineEdit* lot_no_input = nullptr;
    QDateEdit* expiry_date_input = nullptr;
    QLineEdit* description_input = nullptr;
    QLabel* total_label = nullptr;  // null when the form shows no total
    QPushButton* save_button = nullptr;
};

// Stock receipt "PNK", credited to 331, 111 or 112.
class ImportTab : public ReceiptForm {
    Q_OBJECT
public:
    static const ReceiptFormConfig CONFIG;
    explicit ImportTab(db::Connection& conn) : ReceiptForm(conn, CONFIG) {}
};

// Internal receipt "PNNB", credited to 3381, 711 or 336.
class InternalReceiptTab : public ReceiptForm {
    Q_OBJECT
public:
    static const std::vector<std::pair<QString, QString>> CREDIT_ACCOUNT_OPTIONS;
    static const ReceiptFormConfig CONFIG;
    explicit InternalReceiptTab(db::Connection& conn) : ReceiptForm(conn, CONFIG) {}
};

// ---------------------------------------------------------------- issue

// Stock issue "PXK" at the average cost of its date, charged to 632, 154 or
// 6422; the line above the button shows the item's whole stock, its value
// and its current average.
class ExportTab : public QWidget, public LoadsItems {
    Q_OBJECT
public:
    static const std::vector<std::pair<QString, QString>> DEBIT_ACCOUNT_OPTIONS;

    explicit ExportTab(db::Connection& conn);

    void load_items() override;
    QComboBox* loaded_item_combo() const override { return item_combo; }
    void update_balance_info();
    void save();
    void reset_form();

    db::Connection& conn;
    VoucherToolBar* toolbar = nullptr;
    QComboBox* item_combo = nullptr;
    QDateEdit* date_input = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QComboBox* debit_account_input = nullptr;
    QComboBox* warehouse_combo = nullptr;
    QLineEdit* lot_no_input = nullptr;
    QLineEdit* description_input = nullptr;
    QLabel* balance_label = nullptr;
    QPushButton* save_button = nullptr;
};

// ---------------------------------------------------------------- transfer

// Transfer "PXDC" of one item between warehouses or shelves, with the stock
// at the source position shown. A derived screen replaces load_items alone;
// it builds the base with `deferred` and calls finish_construction() at the
// end of its own constructor, so that the fillings made while the screen is
// built already use its own item list.
class WarehouseTransferTab : public QWidget, public LoadsItems {
    Q_OBJECT
public:
    explicit WarehouseTransferTab(db::Connection& conn);

    // Refills the items of the source warehouse's account, keeping the item
    // chosen before when it is still listed.
    void load_items() override;
    QComboBox* loaded_item_combo() const override { return item_combo; }
    void on_from_warehouse_changed();
    void on_to_warehouse_changed();
    void update_stock_info();
    void save();
    void reset_form();

    db::Connection& conn;
    VoucherToolBar* toolbar = nullptr;
    QComboBox* from_warehouse_combo = nullptr;
    QComboBox* item_combo = nullptr;
    QComboBox* from_shelf_combo = nullptr;
    QComboBox* to_warehouse_combo = nullptr;
    QComboBox* to_shelf_combo = nullptr;
    QDateEdit* date_input = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QLineEdit* description_input = nullptr;
    QLabel* stock_label = nullptr;
    QPushButton* save_button = nullptr;

protected:
    struct Deferred {};
    WarehouseTransferTab(db::Connection& conn, Deferred);
    // The signal connections and the first fillings.
    void finish_construction();

private:
    void build();
};

}  // namespace ui

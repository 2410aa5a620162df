#pragma once
// The return screens, sub-tabs of the materials and goods section: goods a
// customer sends back (SalesReturnTab, "HBTL") and goods sent back to the
// supplier (PurchaseReturnTab, "XTL"). One item per voucher. The two differ
// only in their texts, their partner type, the posting and, on the supplier
// screen, the warehouse the goods leave and the line showing the item's
// stock: one class, ReturnTab, serves both, configured by its kind.
//
// A posted return is loaded back with "Sửa" in the list, changed and saved
// again under its old number (return_vouchers::replace_return, one unit);
// "Hủy sửa" and "Phiếu mới" leave the editing state. Built inside a
// LoadWhenShownScope, a screen fills its list at its first show.

#include "core/db.h"
#include "trading/return_vouchers.h"

#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class RecentVoucherList;
class RowActions;
class VoucherToolBar;

class ReturnTab : public QWidget {
    Q_OBJECT
public:
    ReturnTab(db::Connection& conn, return_vouchers::Kind kind);
    ~ReturnTab() override;

    // The chosen partner's tax code and address.
    void update_partner_info();
    // "Tồn kho hiện tại: " and the chosen item's stock over every warehouse
    // and date (supplier screen only; nothing on the sales screen).
    void update_stock_info();

    void reload_recent();
    void view_voucher(qint64 voucher_id);
    void delete_current_edit();
    void delete_voucher(qint64 voucher_id, const QString& voucher_no);

    // Loads a posted return into the form and enters the editing state.
    void edit_voucher(qint64 voucher_id);
    // Leaves the editing state; quantity, price and description are cleared,
    // item, partner, date and VAT rate stay.
    void cancel_edit();
    // Posts the form as a new return, or replaces the loaded one.
    void save();

    db::Connection& conn;
    const return_vouchers::Kind kind;

    VoucherToolBar* toolbar = nullptr;
    QComboBox* item_combo = nullptr;
    QHBoxLayout* _partner_row = nullptr;
    QComboBox* partner_combo = nullptr;
    QLineEdit* partner_tax_code_display = nullptr;
    QLineEdit* partner_address_display = nullptr;
    QDateEdit* date_input = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QDoubleSpinBox* price_input = nullptr;
    QComboBox* vat_combo = nullptr;
    QLineEdit* description_input = nullptr;
    QLabel* stock_label = nullptr;  // supplier screen only
    // Supplier screen only: the warehouse the goods leave, or
    // "(Các kho đang giữ hàng)" (no data): the default warehouse first, then
    // the others in the order listed.
    QComboBox* warehouse_combo = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* cancel_edit_btn = nullptr;
    QTableWidget* recent_table = nullptr;
    RowActions* recent_actions = nullptr;  // above recent_table
    std::optional<qint64> _editing_voucher_id;

private:
    std::unique_ptr<RecentVoucherList> recent_;
};

class SalesReturnTab : public ReturnTab {
    Q_OBJECT
public:
    explicit SalesReturnTab(db::Connection& conn) : ReturnTab(conn, return_vouchers::Kind::sales) {}
};

class PurchaseReturnTab : public ReturnTab {
    Q_OBJECT
public:
    explicit PurchaseReturnTab(db::Connection& conn) : ReturnTab(conn, return_vouchers::Kind::purchase) {}
};

}  // namespace ui

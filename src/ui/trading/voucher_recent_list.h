#pragma once
// The stand-alone list of the latest vouchers of a trading entry form: a
// master table of the newest vouchers with one amount each, and a detail
// table of the goods lines (stock moves) of the voucher on the current row.
// One class serves every trading form that has such a list; what differs
// between them is data, told by a VoucherListConfig:
//
//   PurchaseInRecentTab   "PNM", amount "Tổng tiền" = every journal line,
//                         detail at the invoice price with the posted goods
//                         amounts and three summary rows;
//   a sales invoice list  "HDBH", amount "Doanh thu" = the lines crediting
//                         revenue, detail at stock cost.
//
// The master rows are those of recent_vouchers::list, as under the trading
// entry forms.
//
// The list never posts or deletes: "Xem", "Sửa" and "Xóa" hand the selected
// voucher to its form (a ListedVoucherForm), which reports what happens and
// refreshes the list through its `on_recent_reload`, set by the list to its
// own reload when the list is built. Built inside a LoadWhenShownScope, the
// list reads its vouchers at its first show.

#include "core/db.h"
#include "trading/recent_vouchers.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QTableWidget;

namespace ui {

// An entry form whose posted vouchers a VoucherRecentList shows.
class ListedVoucherForm {
public:
    explicit ListedVoucherForm(db::Connection& conn) : conn(conn) {}
    virtual ~ListedVoucherForm() = default;

    virtual void view_voucher(qint64 voucher_id) = 0;
    virtual void edit_voucher(qint64 voucher_id) = 0;
    virtual void delete_voucher(qint64 voucher_id, const QString& voucher_no) = 0;

    db::Connection& conn;
    // Set by the hosting section to bring the form to the front; called by
    // edit_voucher once a voucher is loaded.
    std::function<void()> on_edit_start;
    // Set by the list to its own reload; the form calls it after every change
    // it makes to its vouchers.
    std::function<void()> on_recent_reload;
};

struct VoucherListConfig {
    // How the detail table shows a voucher's goods lines.
    enum class Detail {
        // Unit price: the invoice price recorded on the move, else its unit
        // cost. Line amount: the voucher's journal lines not debiting "1331"
        // paired with the moves by position when their counts agree, else
        // quantity × unit cost. Then the rows "Cộng tiền hàng", "Thuế GTGT"
        // (the lines debiting "1331") and "Tổng cộng".
        purchase_invoice,
        // Unit price: the move's unit cost; line amount quantity × unit cost.
        stock_cost,
    };

    QString voucher_type;
    // Header of column 3 (the partner's name) and column 4 (the amount).
    QString partner_header;
    QString amount_header;
    // The journal lines summed into a voucher's amount.
    recent_vouchers::AmountRule amount;
    QString detail_caption;
    // The information box of a button pressed without a selected voucher.
    QString none_selected_title;
    QString none_selected_text;
    Detail detail = Detail::stock_cost;
};

class VoucherRecentList : public QWidget {
    Q_OBJECT
public:
    VoucherRecentList(ListedVoucherForm& form, VoucherListConfig config);

    // Refreshes the master table through run_reload and empties the detail.
    void reload();
    // The master row on the current row of master_table, or no value.
    std::optional<recent_vouchers::Entry> selected_voucher() const;
    // Refills the detail table for the current row.
    void on_selection_changed();
    void view_selected();
    void edit_selected();
    void delete_selected();
    // Puts a further button after "Xóa", before the row's stretch.
    QPushButton* add_button(const QString& text, const std::function<void()>& handler);

    ListedVoucherForm& form;
    db::Connection& conn;
    const VoucherListConfig config;
    std::vector<recent_vouchers::Entry> _master_rows;
    QTableWidget* master_table;
    QTableWidget* detail_table;

protected:
    // Runs `act` with the selected voucher, or tells that none is selected.
    void with_selected(const std::function<void(const recent_vouchers::Entry&)>& act);

private:
    void _reload_body();

    QHBoxLayout* button_row;
};

}  // namespace ui

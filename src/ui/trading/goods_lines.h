#pragma once
// The goods table of the multi-line trading forms (purchase receipt, sales
// invoice). Both tables begin with the same six columns, each cell holding a
// widget that is the line's data: item, warehouse, quantity, unit price
// before VAT, VAT rate and lot; a form appends its own columns after them.
// These are the table's operations the forms share; each form keeps its own
// handlers (which price to suggest, what else a row holds) and wires them.
//
// A handler of a line's widget finds its row with row_of, by that very
// widget, never by the index the line had when it was added.

#include "core/db.h"
#include "insights/smart_assistant.h"
#include "trading/trading_vouchers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QObject;
class QPushButton;
class QTableWidget;
class QWidget;

namespace ui::goods_lines {

// The shared columns.
enum Column { ITEM = 0, WAREHOUSE, QUANTITY, PRICE, VAT, LOT };

// The table with the headers "Vật tư/Hàng hóa", "Kho", "Số lượng",
// "Đơn giá (chưa VAT)", "Thuế suất GTGT", "Số lô" and then `more_headers`;
// column 0 resizable by the user, the last column not stretching, columns at
// least 90 wide (220, 130 and 110 for item, warehouse and VAT), at least 140
// high, no rows.
QTableWidget* make_table(const QStringList& more_headers);

// The row whose `column` holds `widget`, or -1.
int row_of(const QTableWidget* table, int column, const QWidget* widget);

// Appends a row and fills the shared columns: an unfiltered item combo, the
// warehouse combo on the default warehouse (its change runs
// `on_warehouse_changed` with it), the quantity and price spin boxes and the
// VAT combo on 0% (their changes run `on_amount_changed`), the lot field.
// The connections live as long as `context`. Returns the new row.
int append_row(db::Connection& conn, QTableWidget* table, QObject* context,
               const std::function<void(QComboBox*)>& on_warehouse_changed,
               const std::function<void()>& on_amount_changed);

// Puts a new item combo into column ITEM of `row`: the active items
// `filter` names (trading_tab::make_item_combo; all when no value), `item_id`
// chosen when listed. Returns
// the combo, not yet connected to anything.
QComboBox* put_item_combo(db::Connection& conn, QTableWidget* table, int row, const std::optional<QString>& filter,
                          std::optional<qint64> item_id);

// Narrows the item list of `row` to the items the row's warehouse takes
// (ui::warehouse_items_filter),
// keeping the chosen item when it is still listed. Returns the new combo, or
// nullptr when the row or its item or warehouse cell is missing.
QComboBox* narrow_item_combo(db::Connection& conn, QTableWidget* table, int row);

// Fills the price of the row holding `item_combo`, while it is 0, with the
// price `last_price` finds for the chosen item, its tooltip
// "Gợi ý tự động: " + `what` + " (" + where it comes from + "). Bạn có thể
// sửa lại.". Does nothing without an item, a row or such a price.
void suggest_price(QTableWidget* table, QComboBox* item_combo, const QString& what,
                   const std::function<smart_assistant::PricePair(qint64 item_id)>& last_price);

// The goods value (quantity × price) and VAT of every row that holds the
// quantity, price and VAT widgets, unrounded; `each_row` (when given) sees
// each such row.
struct Sums {
    double goods = 0;
    double vat = 0;
};
Sums sums(const QTableWidget* table, const std::function<void(int row)>& each_row = {});

// Marks `row` as a line given or received at price 0, loaded from a posted
// voucher: reading keeps it while its price stays 0, so that saving an edit
// does not drop it (a row typed with price 0 is left out).
void mark_free_line(QTableWidget* table, int row);

// The trading lines of the rows with an item and a quantity and price above
// 0, and of the marked free lines with an item and a quantity above 0 at
// price 0; the rate and mark of the VAT chooser; the lot trimmed, absent when blank, and (when `expiry_column` is
// given) the expiry date from that column, only with a lot. The 1-based numbers of the rows without an item that hold a
// quantity, a price or typed text go to `unmatched`.
std::vector<trading_vouchers::TradingLine> read(const QTableWidget* table, QStringList& unmatched,
                                                std::optional<int> expiry_column = std::nullopt);

// The save and cancel buttons and the pay-now box of a form entering edit
// mode (pay-now unticked and disabled, `save_text`, cancel shown) or back to
// a new voucher (`save_text`, pay-now enabled, cancel hidden).
void show_edit_mode(QPushButton* save_btn, QPushButton* cancel_edit_btn, QCheckBox* pay_now_check,
                    const QString& save_text);
void show_new_mode(QPushButton* save_btn, QPushButton* cancel_edit_btn, QCheckBox* pay_now_check,
                   const QString& save_text);

}  // namespace ui::goods_lines

#pragma once
// Job costing by production order.
//
// A production order names one finished product and a planned quantity. It
// collects cost on the work-in-progress account (154 unless the caller names
// another): material issued from stock less material returned, and labour,
// overhead and other costs charged to it alone or spread over several open
// orders. One finished-goods receipt (one product, or several sharing the
// cost by coefficient or by percentage) moves the collected cost to the
// products' inventory account and closes the order. Deleting that receipt
// reopens the order (a trigger of the schema), so its cost can be received
// again; while it stands no cost, issue or return of the order can be
// deleted, and no voucher of the order is voided (core/db_voucher_delete.h):
// each goes by deletion, from the list of the order's vouchers
// (delete_order_voucher).
//
// Nothing is stored as a balance: an order's figures are summed from its
// stock movements and cost entries at each call. A stock movement belongs to
// an order through `production_order_id`: "OUT" is material issued to it, "IN"
// noted RETURN_NOTE material returned from it, "IN" noted FINISHED_GOODS_NOTE
// its finished goods.
//
// Money is whole đồng from end to end: each movement counts at the whole-đồng
// value its journal line holds, cost entries and output shares are whole
// đồng, so an order's collected cost is exactly what its vouchers put on the
// work-in-progress account and a receipt takes it all off again (only a
// declared closing work in progress stays).
//
// Every writer is one db::Tx (all or nothing, nesting inside an outer
// operation); its refusals come before its first write, in a fixed order, as
// RefusalError with the message to show. Where a writer refuses "a locked
// date", it first refuses a date that is no day written yyyy-MM-dd
// (db::refuse_posting_date), and it refuses amounts, quantities and weights
// that are no finite number (db::refuse_invalid_amount and its companions). Readers refuse nothing.

#include "core/db.h"
#include "stock/inventory.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace production {

// ---------------------------------------------------------------- records and texts

// The notes that mark an order's returned material and finished goods among
// the stock movements, matched as whole texts.
inline const QString RETURN_NOTE = QStringLiteral("Nhập lại NVL thừa");
inline const QString FINISHED_GOODS_NOTE = QStringLiteral("Nhập thành phẩm");

inline const QString WIP_ACCOUNT = QStringLiteral("154");

// The cost elements of a cost entry (code, label), in the order shown.
inline const std::vector<std::pair<QString, QString>> ORDER_COST_ELEMENTS = {
    {QStringLiteral("labor"), QStringLiteral("Chi phí nhân công")},
    {QStringLiteral("overhead"), QStringLiteral("Chi phí sản xuất chung")},
    {QStringLiteral("other"), QStringLiteral("Chi phí khác")},
};
// The label of an element code; the code itself when it has none.
QString element_label(const QString& code);

// The value of a stock movement as its journal line holds it (whole đồng), in
// SQL over the columns of `inventory_moves`, named through `alias` ("im" for
// "im.quantity"; none for the bare names). Every cost of an order is summed
// from it.
QString move_value_sql(const QString& alias = QString());

// The two ways a receipt with several outputs splits its cost.
inline const QString METHOD_COEFFICIENT = QStringLiteral("coefficient");
inline const QString METHOD_RATIO = QStringLiteral("ratio");

// ---------------------------------------------------------------- orders and their cost

// Creates an open order. Refuses a number any order (open or closed) already
// has, compared exactly: "Lệnh sản xuất '<number>' đã tồn tại.". Nothing else
// is checked here (the screen checks its input); an item id no row has is
// refused by the database.
void create_order(db::Connection& conn, const QString& order_no, qint64 product_item_id, double planned_quantity,
                  const QString& start_date, const QString& note = QString());

// Material issued less material returned (every date), each movement at the
// whole-đồng value of its journal line.
double order_material_cost(db::Connection& conn, qint64 order_id);
// The sum of the order's cost entries.
double order_other_cost(db::Connection& conn, qint64 order_id);
// Material plus other cost: what the order has collected on work in progress.
double order_total_cost(db::Connection& conn, qint64 order_id);
// order_total_cost of each of `order_ids` from one read, whatever their
// number: every id given has its figure, 0 for an order with nothing
// recorded and for an unknown id.
std::unordered_map<qint64, double> order_total_costs(db::Connection& conn, const std::vector<qint64>& order_ids);
// The quantity of finished goods received for the order (returns excluded).
double order_received_quantity(db::Connection& conn, qint64 order_id);
// All four give 0 for an order with nothing recorded and for an unknown id.

// Every order with its product and collected cost, from one grouped query
// (the figures order_total_cost gives, without a query per order): the
// order's columns, product_code, product_name and total_cost. Newest start
// date first, then the order created last.
std::vector<db::Row> list_orders(db::Connection& conn);
// The same rows for the orders started from `from` to `to` (both included,
// "yyyy-MM-dd"), open or closed, in text order of their number.
std::vector<db::Row> list_orders_started(db::Connection& conn, const QString& from, const QString& to);

// The open orders (id, order_no, product_code, product_name) in text order of
// their number: the orders the production forms offer.
std::vector<db::Row> list_open_orders(db::Connection& conn);

// The items a production order may make (id, code, name, unit): the active
// finished products (account 155) by code, or every active item when there
// is none.
std::vector<db::Row> list_products(db::Connection& conn);
// The items issued to and returned from orders (id, code, name, unit): the
// active materials, tools and goods (accounts 152, 153, 156) by code.
std::vector<db::Row> list_materials(db::Connection& conn);

// ---------------------------------------------------------------- cost entries and allocation

// One order charged by an allocation, with its amount (no value: left out).
struct Allocation {
    qint64 order_id = 0;
    std::optional<double> amount;
};

// Charges `amount` (rounded to whole đồng) to one order on a "CPSX" voucher:
// debit `wip_account`, credit `credit_account`, one cost entry. Refuses, in
// this order: an unknown order ("Không tìm thấy lệnh sản xuất."); a closed
// one ("Lệnh sản xuất đã đóng, không thể ghi nhận thêm chi phí."); a locked
// date; an amount of 0 or less ("Số tiền phải lớn hơn 0."); a credit
// account the books keep per partner (331, 131) without `partner_id`, the
// voucher's partner. Returns the new voucher's id.
qint64 add_order_cost(db::Connection& conn, qint64 order_id, const QString& date, double amount,
                      const QString& credit_account, const QString& voucher_no, const QString& description,
                      const QString& element = QStringLiteral("other"), const QString& wip_account = WIP_ACCOUNT,
                      std::optional<qint64> partner_id = std::nullopt);

// Charges several orders on one "PBCPSX" voucher: per kept allocation one
// journal line (note: description + " - " + order number) and one cost entry,
// in the order given. Amounts are rounded to whole đồng; those absent, 0 or
// less are dropped silently. Refuses, in this order: a locked date; nothing
// left ("Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một lệnh sản
// xuất."); per kept pair, an unknown order or a closed one ("Lệnh sản xuất
// <number> đã đóng, không thể phân bổ thêm chi phí."); a partner account
// without `partner_id`, as add_order_cost. Returns the voucher's id.
qint64 allocate_order_cost(db::Connection& conn, const std::vector<Allocation>& allocations, const QString& date,
                           const QString& credit_account, const QString& voucher_no, const QString& description,
                           const QString& element = QStringLiteral("other"), const QString& wip_account = WIP_ACCOUNT,
                           std::optional<qint64> partner_id = std::nullopt);

// The cost entries (of one element when `element` is not empty): entry_date,
// voucher_no (empty without a voucher), element, order_no, product_code,
// product_name, description, amount; newest date first, then the entry
// recorded last.
std::vector<db::Row> list_order_cost_entries(db::Connection& conn, const QString& element = QString());

// The same entries in the same order, visited one by one without a row of
// values each (the list screen reads a year of them on every reload). The
// texts are UTF-8 and live only during the visit; a missing description is
// empty. Returns the number of entries visited.
struct CostEntryView {
    std::string_view entry_date, voucher_no, element, order_no, product_code, product_name, description;
    double amount = 0;
};
using CostEntryVisitor = std::function<void(const CostEntryView&)>;
qint64 visit_order_cost_entries(db::Connection& conn, const QString& element, const CostEntryVisitor& visit);

// ---------------------------------------------------------------- material

// Issues material to an open order through the stock engine ("PXK", debit
// `wip_account`, at the issue cost of the date, from the default warehouse),
// the order written on the movement. Refuses, in this order: an unknown
// order; a closed one ("Lệnh sản xuất đã đóng, không thể xuất thêm NVL."); a
// locked date ("Ngày <date> nằm trong kỳ đã khóa sổ."); then the stock
// engine's refusals (stock short on the date or on a later day).
inventory::IssueResult issue_material(db::Connection& conn, qint64 order_id, qint64 item_id, double quantity,
                                      const QString& date, const QString& voucher_no, const QString& description,
                                      const QString& wip_account = WIP_ACCOUNT);

// What of one material went to one order: the quantity and value issued (at
// the stored unit costs) and the quantity returned.
struct IssuedAndReturned {
    double issued_qty = 0;
    double issued_value = 0;
    double returned_qty = 0;
};
IssuedAndReturned material_issued_and_returned(db::Connection& conn, qint64 order_id, qint64 item_id);

// Takes surplus material of an open order back into stock on an "NLNVL"
// voucher, at the average cost at which that material was issued to the
// order: debit the material's account, credit `wip_account`. Refuses, in this
// order: a locked date; a quantity of 0 or less ("Số lượng nhập lại phải lớn
// hơn 0."); an unknown order; a closed one ("Lệnh sản xuất đã đóng, không thể
// nhập lại NVL."); more than the order holds of it on the return's date and
// every later day (issued less returned by then, inventory::returnable_on;
// by more than STOCK_EPSILON): "Số lượng nhập lại (<qty>) vượt quá số đã xuất
// còn có thể trả (<available>).". Returns the voucher's id.
qint64 return_material(db::Connection& conn, qint64 order_id, qint64 item_id, double quantity, const QString& date,
                       const QString& voucher_no, const QString& description, const QString& wip_account = WIP_ACCOUNT);

// ---------------------------------------------------------------- finished goods

struct Receipt {
    qint64 voucher_id = 0;
    double unit_cost = 0;  // collected cost ÷ quantity, unrounded
};

// Receives the order's product at its collected cost on an "NTP" voucher
// (one journal line for the whole cost, debit the product's account, credit
// `wip_account`; one "IN" movement noted FINISHED_GOODS_NOTE) and closes the
// order. Refuses, in this order: a locked date; a quantity of 0 or less; an
// unknown order; a closed one ("Lệnh sản xuất đã đóng."); an order that
// already has finished goods; a date before the order's last cost (its
// latest material move or cost entry): "Lệnh sản xuất còn phát sinh chi phí
// đến ngày <dd/MM/yyyy>, không thể nhập thành phẩm vào ngày <dd/MM/yyyy>
// trước đó.".
Receipt receive_finished_goods(db::Connection& conn, qint64 order_id, double quantity, const QString& date,
                               const QString& voucher_no, const QString& description,
                               const QString& wip_account = WIP_ACCOUNT);

// One output of a receipt with several outputs: under METHOD_COEFFICIENT
// `weight` is the product's conversion coefficient, under METHOD_RATIO its
// percentage of the cost.
struct OutputLine {
    qint64 item_id = 0;
    double quantity = 0;
    double weight = 0;
};
struct OutputResult {
    qint64 item_id = 0;
    double quantity = 0;
    double unit_cost = 0;  // allocated ÷ quantity, unrounded
    double allocated = 0;  // whole đồng
};
struct MultiReceipt {
    qint64 voucher_id = 0;
    std::vector<OutputResult> outputs;  // in the order of the lines
    // The order that took the closing work in progress, when one was declared.
    std::optional<qint64> follow_on_order_id;
    QString follow_on_order_no;
};

// The element of the cost entries that carry a closing work in progress
// from a received order to its follow-on.
inline const QString WIP_CARRY_ELEMENT = QStringLiteral("other");

// Receives several products of one order on one "NTP" voucher: the collected
// cost less `wip_end_value` (whole đồng) is split in whole đồng over the
// outputs (amount_split::whole_dong) by quantity × coefficient or by
// percentage; per output one journal line, one "IN" movement and one
// `order_outputs` row; the order is closed. A closing work in progress above
// 0 stays on `wip_account` as the first cost of a follow-on order of the same
// product and planned quantity, opened on `date` under the order's number
// followed by "-DD" (then "-DD2", ...): the voucher carries a line of it
// from work in progress to work in progress and two cost entries, the
// received order's less it and the follow-on's, so that 154 holds what the
// open orders have collected. Refuses, in this order: a locked
// date; no output; an unknown method; an unknown order; a closed one; one
// already received; a date before the order's last cost (as the single
// receipt); a closing value below 0 or above the collected cost;
// nothing left to split; a line with a quantity or a weight of 0 or less;
// percentages that miss 100 by more than 0.01.
MultiReceipt receive_finished_goods_multi(db::Connection& conn, qint64 order_id, const std::vector<OutputLine>& outputs,
                                          const QString& date, const QString& voucher_no, const QString& description,
                                          const QString& method = METHOD_COEFFICIENT, double wip_end_value = 0,
                                          const QString& wip_account = WIP_ACCOUNT);

// Every output of the receipts with several outputs: voucher_date,
// voucher_no (empty without a voucher), order_no, item_code, item_name,
// quantity, weight, unit_cost, amount; newest voucher date first, then the
// output recorded last, rows without a voucher at the end.
std::vector<db::Row> list_output_entries(db::Connection& conn);

// ---------------------------------------------------------------- an order's vouchers

// The vouchers that charged the order or received from it (material issued
// and returned, costs charged alone or shared, the finished-goods receipt,
// a closing work in progress carried in), one row each: id, voucher_no,
// voucher_type, voucher_date, description, element (of its cost entries;
// no value without any) and amount, what it moved of the order's collected
// cost in whole đồng, above 0 whichever way (a receipt: the cost it took
// off). By date, then voucher. Reads only.
std::vector<db::Row> list_order_vouchers(db::Connection& conn, qint64 order_id);
// What such a voucher is, as the lists say it: "Xuất nguyên vật liệu",
// "Nhập lại nguyên vật liệu", "Nhập thành phẩm", the element's label of a
// cost charged to one order ("Chi phí nhân công"), "Phân bổ chi phí nhân
// công" of one shared; another type shows itself.
QString order_voucher_kind(const QString& voucher_type, const QString& element);

// What deleting one of an order's vouchers takes out.
struct OrderVoucherDeletion {
    QString voucher_no;
    QString kind;          // order_voucher_kind
    QString voucher_date;  // yyyy-MM-dd
    // By number: the other orders whose cost it charged, which lose it too;
    // the orders whose finished goods it received, reopened; the follow-on
    // orders it opened for a closing work in progress, taken out with it.
    QStringList others, reopened, removed;
};
// What deleting `voucher_id`, one of the order's vouchers, would take out,
// checked as the deletion itself checks it (rolled back: nothing stays).
// Refuses an unknown order ("Không tìm thấy lệnh sản xuất."), a voucher no
// longer in the books (db::gone_voucher), one that is not the order's
// ("Chứng từ PXK2503001 không thuộc lệnh sản xuất LSX2."), and what
// db::delete_voucher refuses: a locked date, a cost, issue or return of an
// order received since (naming the receipt to delete first), finished goods
// that went out since, an issue under a later return of the order or
// counted in the value of one, a receipt whose follow-on order has vouchers
// of its own.
OrderVoucherDeletion check_order_voucher_deletion(db::Connection& conn, qint64 order_id, qint64 voucher_id);
// Deletes the voucher through db::delete_voucher, as one unit: the orders'
// cost without it, the orders it received open again, and the follow-on
// orders it opened gone, so that the voucher can be posted again as it
// should have been (the way round of a void, which no production voucher
// takes). Refuses as check_order_voucher_deletion.
OrderVoucherDeletion delete_order_voucher(db::Connection& conn, qint64 order_id, qint64 voucher_id);

}  // namespace production

#pragma once
// The stock engine: the places that hold the stock (warehouses and their
// shelves), the balances and average cost of items, and the postings that
// move stock in and out.

#include "core/db.h"
#include "core/stock_moves.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace inventory {

// ---------------------------------------------------------------- warehouses and shelves
//
// A warehouse is never deleted: hiding it keeps every movement, balance and
// count recorded there. Hidden is final, and a hidden warehouse's code stays
// taken. Shelves are only ever added. Codes are compared exactly as stored
// text (letter case and surrounding spaces count); callers trim codes and
// names before calling. Each function commits its own change and nests
// inside an outer operation.

// Adds an active warehouse. `account_code` ties it to the inventory account
// whose items the stock forms offer for it (no value: no particular account;
// not tested against the chart). Refuses a code any warehouse, active or
// hidden, already has: "Mã kho '<code>' đã tồn tại.". Callers that need the
// new id read it back by its code.
void register_warehouse(db::Connection& conn, const QString& code, const QString& name,
                        const std::optional<QString>& account_code = std::nullopt);

// Hides the warehouse. Refuses nothing: a warehouse holding stock, the last
// active warehouse and an unknown id (no change) are all accepted.
void deactivate_warehouse(db::Connection& conn, qint64 warehouse_id);

// Adds an active shelf to the warehouse (hidden warehouses included). Refuses
// a code a shelf of that warehouse, active or not, already has: "Mã kệ
// '<code>' đã tồn tại trong kho này.". A warehouse id no row has is refused
// by the database.
void register_shelf(db::Connection& conn, qint64 warehouse_id, const QString& code, const QString& name);

// ---------------------------------------------------------------- balances and average cost
//
// No balance is stored: every call sums the item's stock movements afresh,
// in the order of date and then id. A movement of type "IN" adds its
// quantity, and quantity × unit cost to the value; any other type (also
// "in") takes both away. Nothing is rounded. Stock is valued by one
// perpetual weighted average per item over all warehouses, shelves and
// batches; the unit cost stored on a movement is never recomputed, and no
// posting stores a negative one.
// These functions only read and refuse nothing.

// A quantity is refused only when it exceeds the stock plus this, and a
// stock within it of zero reads as nothing on hand.
inline constexpr double STOCK_EPSILON = 1e-06;

// A stock balance: quantity and value of one item over the selected moves.
struct Balance {
    double quantity = 0.0;
    double value = 0.0;
};

// The filters of current_balance; each applies only when given. Callers
// name the ones they use: current_balance(conn, item, {.as_of_date = d}).
struct BalanceFilter {
    // Only the moves of that warehouse (moves without a warehouse then do
    // not count).
    std::optional<qint64> warehouse_id = std::nullopt;
    // Only the moves of that shelf, whatever the warehouse filter says.
    std::optional<qint64> shelf_id = std::nullopt;
    // Only the moves dated on or before that day ("yyyy-MM-dd").
    std::optional<QString> as_of_date = std::nullopt;
    // The moves of that voucher are left out; moves without a voucher stay.
    std::optional<qint64> exclude_voucher_id = std::nullopt;
};

// The warehouse that takes a movement posted without one: the active
// warehouse with the smallest id, or no value when none is active.
std::optional<qint64> default_warehouse_id(db::Connection& conn);
// The active warehouses (id, code, name) in the one order every warehouse
// list shows them and an issue spread over them takes them: the default
// warehouse (default_warehouse_id) first, then the others by code.
std::vector<db::Row> listed_warehouses(db::Connection& conn);
// Stores a move of a posting that names no place for it (a return, finished
// goods, a one-line purchase) in default_warehouse_id, through the writer of
// moves (db::write_stock_move, which refuses what no posting may store);
// returns its id.
qint64 write_unplaced_move(db::Connection& conn, db::StockMove move);

// Quantity and value of the item over the moves that pass the filters. An
// item without moves (or an unknown id) has (0, 0).
Balance current_balance(db::Connection& conn, qint64 item_id, const BalanceFilter& filter = {});

// The item's average unit cost as of the day (every move when no day is
// given), over all warehouses, in the books a move written now reads
// (stock_guard::read_now), never below zero:
//  - 0.0 when nothing is on hand (a quantity within STOCK_EPSILON of zero
//    or below it) or the goods on hand hold no value (a value within
//    STOCK_EPSILON of zero: goods that came in at no cost, or what the sums
//    of reals leave behind once everything went out);
//  - when the value is below zero while goods are on hand (back-dated
//    issues took out more than the later ones left), the unit cost of the
//    latest receipt ("IN" move: purchase, stock receipt, customer return,
//    the receiving half of a transfer) with a cost above zero, on or before
//    the day; 0.0 when there is none;
//  - value ÷ quantity otherwise.
double average_cost(db::Connection& conn, qint64 item_id, const std::optional<QString>& as_of_date = std::nullopt);

// The unit cost of an issue (sale, stock issue, return to the supplier,
// either half of a transfer) of `quantity` on `date`: the average of that
// day, without what later days brought (a later purchase cost, a price
// reduction), except that an issue of the whole quantity on hand that day
// (within STOCK_EPSILON) takes the whole value on hand that day, so that
// quantity and value reach zero together. The day's goods are those of the
// books a move written now reads (stock_guard::read_now): where a void
// concerns the item, as if neither it nor its voucher had been. A value below
// zero is never taken: the issue goes out at the average, which is then not
// negative. During an edit, the cost the edit keeps (ReplacedMoves) where
// there is one.
double issue_unit_cost(db::Connection& conn, qint64 item_id, const QString& date, double quantity);

// ---------------------------------------------------------------- what an edit keeps
//
// An edit deletes a voucher and posts its new version in its place
// (trading_vouchers::replace_posted; an item's opening replaced). Its new
// version keeps of the old:
//  - the cost of a move whose cost the engine works out (an issue,
//    issue_unit_cost and check_issue_stock; a sales return's receipt at the
//    day's average) where it has the item, the date, the type and the
//    quantity of a move of the old version, each move of the old version
//    once: an edit that changes none of them (the price, the customer, the
//    invoice number) moves no value between the goods held and the goods
//    gone, whatever was written since the old version (a back-dated receipt,
//    a later cost);
//  - the place of its moves in the order the moves were written
//    (inventory_moves.entry_rank): its receipts and value-only moves stand
//    where the old version's first move of their item stood, its issues of
//    an old issue's item, date, quantity and cost where that issue stood, so
//    that what counted the old version (an issue's cost, a later cost's
//    split) counts the new one and the stock guard compares the two.
class ReplacedMoves {
public:
    // Notes the moves of `voucher_id`, before it is deleted; until the
    // object goes, the costs it keeps stand in (kept_cost).
    ReplacedMoves(db::Connection& conn, qint64 voucher_id);
    ~ReplacedMoves();
    ReplacedMoves(const ReplacedMoves&) = delete;
    ReplacedMoves& operator=(const ReplacedMoves&) = delete;

    // After the new version `voucher_id` is written: its moves take the old
    // version's place.
    void keep_place(qint64 voucher_id);

    struct Old {
        qint64 item_id;
        QString date;
        QString type;
        double quantity;
        double cost;
        bool value_only;
        qint64 rank;
        bool taken;
    };

private:
    db::Connection& conn_;
    std::vector<Old> old_;
    std::vector<Old>* outer_;
};

// The cost an edit keeps for a move of the item, date, type and quantity
// (taking it: the next call looks for another), or no value when no edit is
// under way or none matches.
std::optional<double> kept_cost(qint64 item_id, const QString& date, const QString& type, double quantity);

// ---------------------------------------------------------------- postings
// The item's inventory account; an item id that no row has is refused
// ("Không tìm thấy vật tư/hàng hóa (mã số <id>).") before anything is written.
QString item_account(db::Connection& conn, qint64 item_id);

//
// Each posting writes one complete voucher (its row, its journal line and
// its stock movements) in one db::Tx: all or nothing, committed once at its
// end, and joining an enclosing operation's transaction. Refusals come
// before any write, in a fixed order, as RefusalError with the message to
// show. Journal amounts are handed over unrounded; the database stores
// whole đồng. A movement posted without a warehouse goes to
// default_warehouse_id (transfers excepted: they use the places given).
// Quantities in refusal messages are written in the shortest form that
// reads back as the same number (5.0, 2.5, 1e-05). Every posting first
// refuses a date that is no day written yyyy-MM-dd ("Ngày không hợp lệ: ..."),
// then the locked date, then a quantity that is not a finite number above 0
// ("Số lượng phải lớn hơn 0.") and a unit cost given that is not finite; its
// moves go through the writer of core/stock_moves.h.

// The stock test of an issue of `quantity` on `date`, over all warehouses:
// refuses a quantity above the stock of that date with "<quantity_label>
// (<quantity>) vượt quá tồn kho hiện có tại ngày <dd/MM/yyyy> (<on hand>).", then
// an issue that would take the item's stock below zero on a later day (the
// stock timeline guard, "Không thể <action>: ..."). Returns the issue's unit
// cost (issue_unit_cost), read from the same balance. Reads only.
// With `warehouse` given, then also a quantity beyond what that warehouse
// (no value: every warehouse together) holds on the date
// or still holds at the end of a later day (refuse_beyond_position), but
// inside an edit, whose watch judges the warehouses (stock_guard::Edit);
// then one the books without the voided vouchers are short of
// (refuse_short_as_read_now).
double check_issue_stock(db::Connection& conn, qint64 item_id, const QString& date, double quantity,
                         const QString& quantity_label, const QString& action,
                         const std::optional<std::optional<qint64>>& warehouse = std::nullopt);

// Refuses an issue of `quantity` on `date` that the books a move written now
// reads (stock_guard::read_now: as if every voided voucher and its void had
// never been) are short of on its date or a later day, where they were not:
// goods of a voided voucher that its void takes back later do not go out
// meanwhile. "<quantity_label> (<quantity>) vượt quá số hàng còn lại từ ngày
// <dd/MM/yyyy> khi không tính các chứng từ đã hủy (<numbers>): <held>. Hãy
// lập phiếu từ ngày <dd/MM/yyyy> trở đi." (the first day from which they
// hold it through every later day; "Hãy lập phiếu khi đã có đủ hàng nhập vào
// sổ." where none does). Reads only.
void refuse_short_as_read_now(db::Connection& conn, qint64 item_id, const QString& date, double quantity,
                              const QString& quantity_label);

// The stock guard's rule for issues at one position (a warehouse, a shelf):
// refuses `quantity` beyond what the position holds on `date` ("<label>
// (<quantity>) vượt quá tồn kho tại <place> ngày <dd/MM/yyyy> (<held>).") or
// still holds at the end of a later day after its receipts and issues
// ("...: ngày <dd/MM/yyyy> <place> chỉ còn <held> sau các phiếu đã lập.", or,
// where the vouchers made already leave the position short, "... đã thiếu
// hàng (tồn <held>) sau các phiếu đã lập, chưa tính phiếu này."). Reads
// only.
void refuse_beyond_position(db::Connection& conn, qint64 item_id, const QString& date, double quantity,
                            const BalanceFilter& position, const QString& quantity_label, const QString& place);

// What `position` can give of the item on `date`: the least it holds at the
// end of that day and of every later day it moves there (what an issue of
// it may take, refuse_beyond_position's rule), never below 0. Reads only.
double position_can_give(db::Connection& conn, qint64 item_id, const QString& date, const BalanceFilter& position);

// A part of an issue spread over the warehouses that hold the goods.
struct IssuePart {
    std::optional<qint64> warehouse_id;
    double quantity = 0;
};

// The warehouses an issue that names none leaves from (a return to the
// supplier), and how much from each: the warehouses in the order the forms
// list them (listed_warehouses: the default one first), each giving what it can (position_can_give) until `quantity` is
// made up; no active warehouse: one part with none, every place together.
// When all of them cannot give it, refuses naming what each gives
// ("<label> (<quantity>) vượt quá số hàng các kho còn giữ được từ ngày
// <dd/MM/yyyy> về sau (...)"), or with `refuse_short` false (an edit, whose
// own guard judges what the whole change leaves) puts the rest on the
// default warehouse. Reads only.
std::vector<IssuePart> issue_parts(db::Connection& conn, qint64 item_id, const QString& date, double quantity,
                                   const QString& quantity_label, bool refuse_short = true);

// "kho <code> - <name>", the words of a warehouse in a refusal.
QString warehouse_words(db::Connection& conn, const std::optional<qint64>& warehouse_id);
// "<code> - <name>", the words of an item in a refusal (its id when it is gone).
QString item_words(db::Connection& conn, qint64 item_id);

// The optional parts of a receipt (stock receipt and internal receipt).
struct ReceiptOptions {
    QString note = QString();  // note of the journal line and of the movement
    std::optional<qint64> warehouse_id = std::nullopt;
    std::optional<qint64> shelf_id = std::nullopt;
    std::optional<QString> lot_no = std::nullopt;
    std::optional<QString> expiry_date = std::nullopt;
    // The partner of the voucher; required when the counter account is one
    // the books keep per partner (331, 131: partner_accounts).
    std::optional<qint64> partner_id = std::nullopt;
};

// The optional parts of a stock issue (no expiry date on an issue).
struct IssueOptions {
    QString note = QString();
    std::optional<qint64> warehouse_id = std::nullopt;
    std::optional<qint64> shelf_id = std::nullopt;
    std::optional<QString> lot_no = std::nullopt;
    // The production order the material is issued to, written on the move.
    std::optional<qint64> production_order_id = std::nullopt;
    // The partner of the voucher, as for a receipt.
    std::optional<qint64> partner_id = std::nullopt;
};

struct IssueResult {
    qint64 voucher_id = 0;
    double unit_cost = 0.0;  // the unrounded cost of the issue (issue_unit_cost)
};

// Stock receipt "PNK": debit the item's inventory account, credit
// `credit_account` for quantity × unit cost, one "IN" movement at that cost.
// Refuses a locked date. Returns the new voucher's id.
qint64 record_import(db::Connection& conn, qint64 item_id, const QString& move_date, double quantity, double unit_cost,
                     const QString& credit_account, const QString& voucher_no, const QString& description,
                     const ReceiptOptions& options = {});

// Stock issue "PXK" at the issue's unit cost (issue_unit_cost): debit
// `debit_account`, credit the item's inventory account, one "OUT" movement.
// Refuses, in this order: a locked date; a quantity above the stock of all
// warehouses on the issue date; an issue that would take the item's stock
// below zero on a later day (the stock timeline guard); a quantity beyond
// what its warehouse holds on the date or after (refuse_beyond_position);
// then what the value guard refuses (stock/stock_guard.h).
IssueResult record_export(db::Connection& conn, qint64 item_id, const QString& move_date, double quantity,
                          const QString& debit_account, const QString& voucher_no, const QString& description,
                          const IssueOptions& options = {});

// Internal receipt "PNNB": debit the item's inventory account, credit
// `credit_account` (3381, 711, 336, ...), one "IN" movement at the cost
// given (a cost of 0 is accepted). Refuses a locked date, then a quantity of
// 0 or less.
qint64 internal_receipt(db::Connection& conn, qint64 item_id, const QString& move_date, double quantity,
                        double unit_cost, const QString& credit_account, const QString& voucher_no,
                        const QString& description, const ReceiptOptions& options = {});

struct TransferShelves {
    std::optional<qint64> from_shelf_id = std::nullopt;
    std::optional<qint64> to_shelf_id = std::nullopt;
};

// Transfer "PXDC": an "OUT" movement at the source and an "IN" movement at
// the destination, both at the issue cost of the transfer date
// (issue_unit_cost of the quantity moved, over all warehouses); no
// journal line, and the item's total stock stays as it was. Refuses, in this
// order: a locked date; the same warehouse and the same shelf on both sides
// (two missing shelves are the same); an unknown item; another warehouse
// than the source kept for another account than the item's (a warehouse of
// an account takes the items of its sub-accounts too, and an item it has
// held before: goods coming back); a quantity above the
// stock of the source position on the transfer date, or above what the
// position still holds at the end of a later day (the stock guard's rule for
// issues, at the source).
qint64 warehouse_transfer(db::Connection& conn, qint64 item_id, const QString& move_date, double quantity,
                          std::optional<qint64> from_warehouse_id, std::optional<qint64> to_warehouse_id,
                          const QString& voucher_no, const QString& description, const TransferShelves& shelves = {});

// The least quantity and the least value of the item on hand, over all
// warehouses, at the end of `date` and of every later day it moves on: what
// is still held through all of them, in the books a move written now reads
// (stock_guard::read_now: as if every voided voucher and its void had never
// been). Reads only.
Balance held_through(db::Connection& conn, qint64 item_id, const QString& date);

// ---------------------------------------------------------------- what the goods held take of a split
//
// A later purchase cost, an adjusting invoice of a receipt and a purchase
// price reduction split their amount between the goods held and the goods
// gone (632) by the units held: the posting, the stock guard and the void
// work it out by these rules alone.

// Of `amount` spread over `units` units, the part of the `held` of them
// still held (at most `units`), in whole đồng: nothing when none is held.
double share_of_units_held(double amount, double held, double units);

// What a lowering of `amount` takes off goods worth `on_date` at the end of
// its date that hold at least `least_from` from then on: never more than
// the least quantity held at the day's average, nor than the least value
// held, in whole đồng (floor), so that no later day holds less than nothing.
double lowering_held(double amount, const Balance& on_date, const Balance& least_from);

// What a purchase price reduction of `amount` takes off the goods held: of
// the units held at the end of its date, those still held from then on
// (share_of_units_held), as a lowering (lowering_held); the part of the
// units taken out since is the cost of sales'.
double reduction_held(double amount, const Balance& on_date, const Balance& least_from);

// Refuses to write on `date` the part of a change of the goods' value that
// the goods held carry (`amount` đồng: a later purchase cost, a purchase
// price reduction, an adjusting invoice of a receipt, or the void of one,
// `a_void`) where the stored moves hold none of the item at the end of the
// day while the books a move written now reads (stock_guard::read_now: as if
// every voided voucher and its void had never been) hold some: goods an
// issue took out that its void brings back later. Nothing would carry it on
// that day, and booking it on 632 would leave the goods that come back
// without it. "Không thể <action> ngày <dd/MM/yyyy>: ... Hãy lập phiếu từ
// ngày <dd/MM/yyyy> trở đi, ..." (a void: "Hãy lập hóa đơn hủy từ ngày ...
// trở đi, ..."), the first later day the stored moves hold the item again.
// Reads only.
void refuse_value_where_goods_are_out(db::Connection& conn, qint64 item_id, const QString& date, double amount,
                                      const QString& action, bool a_void = false);

// Lowers the value of the item's goods on hand on `date` by what they take
// of `amount` (whole đồng), on the voucher `voucher_id`, through
// db::shift_stock_value: a lowering (lowering_held, an adjusting invoice's
// share of the units held), or with `by_units` a purchase price reduction
// (reduction_held), over the books a move written now reads, so that goods
// taken out since keep their cost and no later day holds less than nothing.
// Returns what the goods took, in whole đồng: `amount`, or less (0 when none
// of the goods are held through, and then nothing is written). The caller
// books the rest elsewhere (the goods already sold).
double lower_stock_value(db::Connection& conn, qint64 item_id, const QString& date, double amount, qint64 voucher_id,
                         const QString& note, bool by_units = false);

// ---------------------------------------------------------------- stocktake counts

struct StocktakeResult {
    double book_qty = 0.0;
    double variance = 0.0;  // counted − book: above zero a surplus
};

// Stores one count beside the book quantity as of the count date (moves
// dated on or before it) in the warehouse, or in all warehouses when none is
// given. Posts nothing, consults no period lock and tests no quantity.
StocktakeResult record_stocktake(db::Connection& conn, qint64 item_id, const QString& count_date, double actual_qty,
                                 const QString& note = QString(),
                                 const std::optional<qint64>& warehouse_id = std::nullopt);

// The counts dated from `f` to `t` (both included), by date and item code,
// with the columns count_date, code, name, unit, warehouse_code (no value
// for a count over all warehouses), book_qty, actual_qty, variance, note.
std::vector<db::Row> stocktake_comparison(db::Connection& conn, const QString& f, const QString& t);

// ---------------------------------------------------------------- work in progress

// The items issued to and taken back from work in progress (a production
// order, a construction project): id, code, name, unit of the active
// materials, tools and goods (accounts 152, 153, 156), by code.
std::vector<db::Row> wip_materials(db::Connection& conn);

// The quantity of one material that work in progress can give back on
// `date`. `daily` lists, by day in ascending order ("yyyy-MM-dd"), what was
// issued to the holder that day less what it returned that day; the answer is
// the least of the running balance at the end of `date` and at the end of
// every later day listed, so that a return never leaves the holder with less
// than nothing on its own day or after it. Material issued after `date`
// cannot come back on it.
double returnable_on(const std::vector<std::pair<QString, double>>& daily, const QString& date);
// Refuses giving back `quantity` on `date` beyond returnable_on(daily, date),
// in words the user knows; `never_issued` when nothing of the material ever
// went to the holder (and so nothing can be said of a quantity).
void refuse_return_beyond(const std::vector<std::pair<QString, double>>& daily, const QString& date, double quantity,
                          bool never_issued);

}  // namespace inventory

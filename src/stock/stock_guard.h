#pragma once
// The stock guard: what a change may do to the stock's days. Postings,
// edits, deletions and voids call it around their writes (the writer of the
// moves is core/stock_moves.h); nothing below the stock calls it.
//
// The quantities. Balances are never stored: stock is the list of dated
// receipts and issues of `inventory_moves`. Removing a receipt or adding an
// issue can therefore make the quantity on hand negative on some earlier day
// even when today's balance is positive. Before such a change is written,
// the caller asks the guard to replay each item's history (all warehouses,
// shelves and lots together) with the change applied. Within a day every
// receipt counts before every issue, since the stock keeps no time of day.
// The guard blocks only what the change itself causes: where the stored
// history already falls below zero, a change is let through as long as it
// leaves no balance negative that was not, and none lower than it was.
//
// The values. The unit cost of a move is fixed when it is written and never
// recomputed, and every move is worth what a replay of the item's moves in
// the order they were written gives it (stock/stock_guard_replay.h): an
// issue the average of its day over the moves written before it and dated
// on or before it; a later cost, a reduction or an adjusting invoice of a
// receipt ("PCPM", "GGHM", "HDBS") what it found held (by the units of its
// receipt held since its date, a reduction by those held since its own
// date) over every move but those written after it and dated on or after
// its date; a voided voucher and its void read as if neither had been by
// every move written after the void, the void worth what its voucher's
// going took from the moves written before it (gone_of_voucher, booked on
// 632 on its own date). A move written now takes the books as if every
// voided voucher and its void had never been (read_now). A change to the
// moves of an item (a posting, a deletion, an edit that deletes and posts
// again, a void, an opening replaced) is checked, inside its own
// transaction, against the replay of the item's days as they stood before
// it:
//  - a split the change would make another than it was (a back-dated move
//    it sees, a move it counted taken away) is refused, naming it: delete it
//    first (or void it where goods went out after it), make the change,
//    post it again;
//  - an issue the change would make worth another than it was (a receipt,
//    an opening, a later cost's or a reduction's value, or an issue it
//    counted, taken away or changed) is refused, naming the issues: a
//    deletion or an edit has no date of its own to book the difference on;
//    the void is the way round, booking it on its own date. The moves an
//    edit writes in place of the old version's take its place: an edit that
//    changes no quantity, value, date, item or warehouse of a move moves
//    nothing;
//  - the stored moves together stay worth what the books as if no voided
//    voucher nor its void had been hold: a change that would make a void's
//    share of the goods gone another than it booked (a sale it counted
//    deleted) is refused, naming the void: delete it first, make the change,
//    void again (or void the changed voucher itself);
//  - every day from the change on must end with a value of no less than
//    nothing and no value on no units, and no warehouse with less than
//    nothing of an item, where the item's days did so before.
// Tolerance: half a đồng of value, inventory::STOCK_EPSILON of quantity.

#include "core/db.h"
#include "core/stock_moves.h"
#include "stock/inventory.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace stock_guard {

// ---------------------------------------------------------------- the quantities

// A move not yet stored: item, date "yyyy-MM-dd", "IN" (receipt) or "OUT"
// (issue), positive quantity.
struct StockChange {
    qint64 item_id = 0;
    QString date;
    QString type;
    double quantity = 0;
};

// Where the balance first falls below the tolerance: the date of the issue
// after which it did, and the balance after that issue.
struct NegativePoint {
    QString date;
    double balance = 0;
};

// The action words of the refusal when the caller names none.
inline constexpr const char* DEFAULT_STOCK_ACTION = "thay đổi này";

// The item's first negative point with the moves of `exclude_voucher_id`
// counted as removed (moves that belong to no voucher always stay) and the
// proposed moves of this item added after the stored ones of their day and
// type. No value when the balance never falls below the tolerance
// (db::STOCK_TOLERANCE). Reads only.
std::optional<NegativePoint> _first_negative_stock(db::Connection& conn, qint64 item_id,
                                                   std::optional<qint64> exclude_voucher_id = std::nullopt,
                                                   const std::vector<StockChange>& extra_moves = {});

// Checks each item of `item_ids` once, in the order given, with the moves of
// the voucher removed and the proposed moves added; proposed moves of items
// not listed are not checked. The change is refused where, after an issue,
// the balance falls below the tolerance and is lower than the stored history
// had it at that place: a new shortfall, a deeper one, or one that begins
// earlier. A change that touches an item's moves from some date on is
// replayed from the item's balance before that date (the stock month totals
// and the moves of the part-month), not from its first move. Throws
// RefusalError naming the item, the balance and the day of the first such
// point. Reads only; never commits.
void check_stock_timeline(db::Connection& conn, const std::vector<qint64>& item_ids,
                          std::optional<qint64> exclude_voucher_id = std::nullopt,
                          const std::vector<StockChange>& extra_moves = {},
                          const QString& action = QString::fromUtf8(DEFAULT_STOCK_ACTION));

// The same check for taking several vouchers out of the books at once: the
// moves of every voucher of `voucher_ids` counted as removed, nothing added.
void check_stock_timeline_removing(db::Connection& conn, const std::vector<qint64>& item_ids,
                                   const std::vector<qint64>& voucher_ids,
                                   const QString& action = QString::fromUtf8(DEFAULT_STOCK_ACTION));

// An edit: a voucher deleted and posted again as one change (an edited
// sale or return), open from before the deletion to after the posting, with
// the Watch that checks the whole change. The postings inside it test what
// their warehouses hold on the books the deletion left, which lack the old
// voucher's moves: a sale saved again unchanged would be refused for a
// shortfall older vouchers made (a warehouse an earlier release let go
// short). While an edit is open on this thread they leave the tests of
// their warehouses to the edit's Watch, which refuses only a shortfall the
// change makes: a warehouse ending a day below nothing where the books
// before it did not, or lower than they did.
class Edit {
public:
    Edit();
    ~Edit();
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;
};

// Whether an Edit is open on this thread.
bool in_edit();

// ---------------------------------------------------------------- the values

// A value of less than this (in đồng) is nothing.
inline constexpr double VALUE_TOLERANCE = 0.5;

// An item whose moves a change touches from `from_date` on.
struct Touched {
    qint64 item_id = 0;
    QString from_date;
};

// What a change does to the moves, for what it has no date to book.
enum class Change {
    // Moves written (a posting, a void): nothing that was counted goes.
    posting,
    // Vouchers deleted.
    deletion,
    // A voucher deleted and posted again in its place: the new moves stand
    // where the old version's stood.
    edit,
    // An item's opening replaced, as an edit; no void goes round it.
    opening,
};

// Notes the touched items' days as they stand, before a change writes. The
// items of the moves the change writes afterwards are watched too, from
// their first date: nothing of theirs was there before but what the stored
// moves had. A watch opened while another is open checks nothing: the
// outermost one checks the whole change (an edit: the deletion and the
// posting again), in its own words.
class Watch {
public:
    explicit Watch(db::Connection& conn, const std::vector<Touched>& touched = {});
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // After the change's writes, in its transaction: refuses (RefusalError,
    // "Không thể <action>: ...") a changed split, an issue made worth
    // another than it was or a void's share made another than it booked (a
    // change of `change` deletion, edit or opening, or one to an item a void
    // concerns; the refusal names the void as the way round when
    // `voidable`, and the issues always), a warehouse left holding less than
    // nothing of an item at the end of a day, then a day left worth less
    // than nothing or holding a value on no units. Reads only.
    void check(const QString& action, Change change = Change::posting, bool voidable = true);

private:
    struct State;
    State* state_;
};

// What taking `voucher_id` out of the stock (a void) leaves the goods gone
// since with: per item, whole đồng, what the moves that counted it (the
// issues since, at the average it was part of; a later cost's, a
// reduction's or an adjusting invoice's split, by the units it found held)
// took of the goods' value beyond what they would have taken without it
// (below zero: less), over the books a move written now reads (read_now:
// the vouchers voided before it go as if neither they nor their voids had
// been). The void books it from 632 on its own date: the stock takes out
// the voucher's receipts less it, gets back its issues and more, and gives
// back of a later cost or a reduction only what the goods still hold of
// it. Reads only.
struct GoneOfVoucher {
    // Per item, unrounded (the journal line rounds it, the moves carry it).
    std::map<qint64, double> of_item;
    // The day of the last issue that took a share, and the numbers of those
    // issues (at most five): a void dated before it books on its own day
    // the share of goods that went out after it.
    QString last_issue;
    QString issues;
    // The issues that took goods of it before any other goods were there to
    // take (the books without it are short of them, where the books with it
    // were not): no figure says what they would have cost without it. Their
    // numbers (at most five) and the first one's date.
    QString short_issues;
    QString short_date;
};
GoneOfVoucher gone_of_voucher(db::Connection& conn, qint64 voucher_id);

// ---------------------------------------------------------------- the books a move written now reads

// What a move written now finds held of the item: at the end of `date`, and
// the least of it at the end of that day and of every later day, over the
// books as if every voided voucher and its void had never been, the moves
// written before a void worth what they would have been without its voucher
// (the replay's last world, stock/stock_guard_replay.h). An issue written now
// takes its cost from it, a later cost, a reduction or an adjusting invoice
// its split. No value where no void concerns the item: the stored moves are
// those books. Reads only.
struct HeldNow {
    inventory::Balance on_date;
    inventory::Balance least_from;
    QString voided;  // the numbers of the voided vouchers left out (at most five)
    // The cost of the latest receipt with one dated on or before `date`, in
    // those books: what an issue takes while they are worth less than
    // nothing (stock_guard_replay.h, last_receipt_cost).
    double last_receipt_cost = 0;
    // The quantity at the end of `date` and of every later day the item
    // moves on, in date order.
    std::vector<std::pair<QString, double>> days;
};
std::optional<HeldNow> read_now(db::Connection& conn, qint64 item_id, const QString& date);

// ---------------------------------------------------------------- deleting a voucher

// Deletes the voucher (and the vouchers of its assembly or disassembly) as
// db::delete_voucher does, with the stock's checks: after the voucher's
// existence and lock, removing its receipts makes no item's stock negative
// on any day (check_stock_timeline, action "xóa chứng từ này"); after the
// deletion, what the value guard refuses (Watch::check, Change::deletion). A
// refusal throws RefusalError and leaves everything as it was. Every screen
// and engine that deletes a voucher calls this one.
void delete_voucher(db::Connection& conn, qint64 voucher_id);

// Runs the checks of delete_voucher without keeping the deletion: refuses
// with the deletion's own message, or returns when the deletion can go
// ahead. The stock's checks read the books as the deletion leaves them, so
// the deletion is made in a transaction that is rolled back: nothing stays.
// A screen runs it before it asks the user to confirm a deletion, so that it
// never asks about one that would then be refused.
void check_voucher_deletion(db::Connection& conn, qint64 voucher_id);

}  // namespace stock_guard

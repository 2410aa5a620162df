#pragma once
// The value guard of the stock: no change leaves an item worth less than
// nothing at the end of a day, nor a value on no units, and no change alters
// what a later purchase cost or a purchase price reduction split between the
// goods held and the goods gone (632).
//
// The unit cost of a move is fixed when it is written and never recomputed.
// A change to the moves of an item (a posting, a deletion, an edit that
// deletes and posts again, a void) is therefore checked, inside its own
// transaction, against the item's days as they stood before it:
//  - a "PCPM" or "GGHM" voucher of the item split its amount by the goods it
//    found held on its date and through the later days; the same split is
//    worked out before and after the change, over the moves it could see
//    (every move but those written after it and dated after its date, which
//    took its value with them), and a change that makes them differ by a
//    đồng or more is refused, naming that voucher;
//  - a receipt that goes (deleted, or replaced by an edit) after some of its
//    goods went out at an average that counted it: the part of its value
//    beyond that average which belongs to the goods gone (their share of the
//    goods on hand on its date, as a later purchase cost is split) is the
//    cost of sales', and a deletion or an edit has no date of its own to
//    book it on: it is refused, naming the issues; the void books it
//    (gone_of_receipts);
//  - every day from the change on must end with a value of no less than
//    nothing and no value on no units, where the item's days did so before.
// Tolerance: half a đồng of value, inventory::STOCK_EPSILON of quantity.

#include "core/db.h"

#include <QString>

#include <map>
#include <vector>

namespace stock_values {

// A value of less than this (in đồng) is nothing.
inline constexpr double VALUE_TOLERANCE = 0.5;

// An item whose moves a change touches from `from_date` on.
struct Touched {
    qint64 item_id = 0;
    QString from_date;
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
    // "Không thể <action>: ...") a changed split, a receipt gone whose goods
    // partly went out (when `receipts_go` says the change removes receipts
    // without a voucher of its own to book their share), a warehouse left
    // holding less than nothing of an item at the end of a day, then a day
    // left worth less than nothing or holding a value on no units. Reads
    // only.
    void check(const QString& action, bool receipts_go = false);

private:
    struct State;
    State* state_;
};

// The part of the value of `voucher_id`'s receipts beyond the average of
// their date that belongs to the goods gone since (per item, whole đồng, of
// either sign): what taking the receipts out of the stock (a void) moves to
// 632. Reads only.
std::map<qint64, double> gone_of_receipts(db::Connection& conn, qint64 voucher_id);

}  // namespace stock_values

#pragma once
// The goods lines of a posted trading voucher, as the forms that load one
// back for editing read them. A purchase receipt ("PNM"), a sales invoice
// ("HDBH") or a return ("HBTL", "XTL") keeps no line records of its own: the
// posting wrote, for each goods line in line order, its journal lines and
// one stock move. This unit pairs every move with the journal lines written
// for it; the sales, purchase and return loads all read their lines here.
//
// What the postings write per goods line (trading_vouchers), and what the
// pairing relies on:
// - sale: revenue (credit 511), output VAT (credit 3331), cost of sales
//   (debit 632), each only when above 0 and with the note "<text>: <item
//   name>"; then an "OUT" move at the average cost;
// - purchase receipt: the goods value (debit the item's account), input VAT
//   (debit 1331), each only when above 0 and with the item's name in the
//   note; then an "IN" move whose value is the goods value;
// - returns: one move; the sales return's goods on 521 and VAT on 3331, the
//   supplier return's goods on the lines debiting the supplier other than the
//   VAT line (credit 1331).
// A line at price 0 (goods given away with a sale, received free) writes no
// goods and no VAT line; it is a free line, and comes back with nothing
// paired rather than taking another line's amounts.
//
// Pairing: the journal lines, in posting order, fall into groups (one per
// goods line that wrote any): a group ends where the next line's kind does
// not follow in posting order (goods, VAT, cost) or its note names another
// item. The groups are then laid over the moves in order. A move whose value
// is above 0 must have the line that value writes (the cost of a sale, the
// goods value of a receipt), a move of no value must not, and between those
// a group goes to the move whose item the note names (the name as it is now;
// a renamed item is still paired by order). With every move paired the
// order alone decides. A journal that holds more groups than moves (changed
// by hand) pairs nothing.

#include "core/db.h"

#include <QString>

#include <map>
#include <vector>

namespace posted_lines {

struct Line {
    db::Row move;            // the inventory_moves row, with the item's current name as `item_name`
    double goods = 0;        // the goods line's amount (revenue, goods value), 0 without one
    double vat = 0;          // the VAT line's amount, 0 without one
    bool has_goods = false;  // a goods line was paired
    std::vector<qint64> goods_line_ids;  // the journal lines of its goods, in posting order
};

// The voucher's moves in id order, each with the amounts written for it.
// Empty for a voucher without moves. Reads only.
std::vector<Line> read(db::Connection& conn, qint64 voucher_id);

// The mark ("KCT", "KKKNT") each goods journal line of the voucher was
// posted at, by line id, as its stock move keeps it; lines of no mark left
// out. Empty (one read) for a voucher without a marked move.
std::map<qint64, QString> goods_line_marks(db::Connection& conn, qint64 voucher_id);

// The VAT rate in whole percent (vat ÷ base × 100, an exact half to the even
// neighbour); 0 when the base or the VAT is 0.
double vat_rate(double base, double vat);

}  // namespace posted_lines

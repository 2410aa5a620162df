#pragma once
// The stock guard's splits: a later purchase cost, a purchase price
// reduction or an adjusting invoice of a receipt split its amount between
// the goods held and the goods gone by what it found held; the guard works
// the split out again before and after a change.
#include "stock/stock_guard_days.h"

#include <QString>

#include <vector>

namespace stock_guard {

// A later purchase cost, a purchase price reduction or an adjusting invoice
// of a receipt's price, of the item, that is not voided, and the last of
// its moves: what was written after it and is dated on or after its date
// took its value along.
struct Split {
    qint64 voucher_id = 0;
    QString type;
    QString voucher_no;
    QString date;
    qint64 last_move_id = 0;
    // The first day the split reads the goods held from: a later cost's
    // (an adjusting invoice's) receipts' date (its units can hold it only
    // while the item held them since), a reduction's own date.
    QString start;
    // A later cost, an adjusting invoice: the quantity of the item its
    // receipts brought in, the units with no share of the cost among them.
    double received = 0;
    // An adjusting invoice: the item's share of it, and whether it raised
    // the goods' value (its value-only moves did) or lowered it.
    double share = 0;
    bool raises = false;
    bool read = false;  // the receipts above read (read_receipts)
};

bool follows_receipts(const Split& s);

std::vector<Split> splits_of(db::Connection& conn, qint64 item_id);

// A later cost's (an adjusting invoice's) receipts of the item: what they
// received and their date, the split's start; an adjusting invoice's share
// of the item. Read through the moves' index of voucher, only for a split
// the change concerns.
void read_receipts(db::Connection& conn, qint64 item_id, Split& s);

// The moves the split could see: every move but its own and those written
// after it and dated on or after its date.
bool seen_by(const Split& s, const Move& m);

// What the split would put into the stock, over the moves it could see.
double split_in_stock(db::Connection& conn, qint64 item_id, const Split& s, const Timeline& t);

QString split_name(const Split& s);

}  // namespace stock_guard

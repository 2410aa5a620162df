#pragma once
// The stock guard's splits: a later purchase cost, a purchase price
// reduction or an adjusting invoice of a receipt split its amount between
// the goods held and the goods gone by what it found held; the guard works
// the split out again before and after a change.
#include "stock/stock_guard_days.h"

#include <QSet>
#include <QString>

#include <functional>
#include <limits>
#include <optional>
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
    // A later cost: the shares of the item's receipts; a reduction: its
    // amount.
    std::vector<double> shares;
    double amount = 0;
    bool read = false;  // the receipts above read (read_receipts)
    // The vouchers the split does not see: those voided, with their voids,
    // before it was written.
    QSet<qint64> unseen;
    // A split voided: where its void stands among the moves (every move of a
    // lower rank was written before it). The void settled what it split:
    // it sees nothing written after.
    double settled_at = std::numeric_limits<double>::infinity();
    // Where its units are counted from a day before the days read: the
    // quantity the stored moves held at the end of that day and of each day
    // after it that moves, up to the first of them.
    std::vector<DayEnd> days_before;
};

bool follows_receipts(const Split& s);

std::vector<Split> splits_of(db::Connection& conn, qint64 item_id);

// A later cost's (an adjusting invoice's) receipts of the item: what they
// received and their date, the split's start; a later cost's shares of the
// item's receipts, an adjusting invoice's share of the item
// (invoice_rate_parts::item_shares, as the posting spread it), a reduction's
// amount. Read through the moves' index of voucher, only for a split the
// change concerns.
void read_receipts(db::Connection& conn, qint64 item_id, Split& s);

// The moves the split could see: every move but its own, those written
// after it and dated on or after its date, the voids written after it, the
// vouchers it does not see (Split::unseen) and, voided, what was written
// after its void. `settled` in place of Split::settled_at: where the first
// void written after it stands in the world replayed (see replay).
bool seen_by(const Split& s, const Move& m, const QSet<qint64>& voids);
bool seen_by(const Split& s, const Move& m, const QSet<qint64>& voids, double settled);

// What the split puts into the stock (below zero: takes off it) over the
// goods held at the end of a day (`at`) and the least held from then on
// (`least_from`), by the rules of inventory::share_of_units_held and its
// companions.
double split_value(const Split& s, const std::function<inventory::Balance(const QString&)>& at,
                   const std::function<inventory::Balance(const QString&)>& least_from);

// What the split would put into the stock (or take off it), over the moves
// it could see of `t`.
double split_in_stock(const Split& s, const Timeline& t, const QSet<qint64>& voids);

QString split_name(const Split& s);

}  // namespace stock_guard

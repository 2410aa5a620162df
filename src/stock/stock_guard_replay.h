#pragma once
// The stock guard's replay of an item's moves in the order they were written:
// what every move is worth by the one rule the stock keeps.
//  - A receipt keeps what it came in at; the two halves of a transfer move
//    no value; a void's moves keep theirs.
//  - An issue takes the average of its day over the moves written before it
//    and dated on or before its day (the whole value for the whole
//    quantity); one the books are short of keeps its cost; one that finds
//    them worth less than nothing takes the cost of the latest receipt with
//    one among them, as the posting does (last_receipt_cost).
//  - A later cost, a reduction or an adjusting invoice of a receipt puts
//    into the stock what it finds held (inventory::share_of_units_held and
//    its companions), over every move but those written after it and dated
//    on or after its date, and no void written after it.
//  - A voided voucher and its void read as if neither had been by every
//    move written after the void. The moves are replayed world by world:
//    world w is the books without the vouchers of the first w voids and
//    those voids, and a move written between the w-th void and the next is
//    worth what world w gives it. A void is worth what world w + 1 holds of
//    the moves written before it less what world w holds of them: what its
//    voucher's going leaves the books with, the part the moves that counted
//    it took in their place (what it books on 632) among it.
// What each change keeps (the watch compares the replay before and after
// it): every issue and every split that is not voided nor a void's worth
// what the replay gives it, and the stored moves together worth what the
// last world holds (the voids booked what their vouchers' going left the
// goods gone with). A move written now takes the books of the last world
// (read_now).
#include "stock/stock_guard_days.h"
#include "stock/stock_guard_splits.h"

#include <QSet>
#include <QString>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace stock_guard {

// A void of a voucher with moves of the item, and where it stands among the
// moves: every move of a lower rank (inventory_moves.entry_rank, else the
// id) was written before it.
struct VoidPair {
    qint64 void_id = 0;
    qint64 voided = 0;
    double threshold = std::numeric_limits<double>::infinity();
};

// The voids of the vouchers with moves of the item (their moves or their
// void's), in the order they were written. Reads through the index of the
// voided vouchers and the moves' index of voucher.
std::vector<VoidPair> void_pairs(db::Connection& conn, qint64 item_id);

// The first day the voids reach: the moves of their vouchers and their own,
// and those of the later costs, reductions and adjusting invoices written
// after a voided voucher's first move, whose split may have counted it.
// Every day before it is the same in every world. Empty without a void.
QString first_day_of(db::Connection& conn, qint64 item_id, const std::vector<VoidPair>& pairs);

// The last day the voids reach: their vouchers' moves and their own, and the
// moves written between a voided voucher and its void, which may have
// counted it; every day where a split written before a voided voucher saw it
// (that voucher entered back-dated). From the end of that day on, the stored
// moves of every day are those of the last world. Empty without a void.
QString last_day_of(db::Connection& conn, qint64 item_id, const std::vector<VoidPair>& pairs);

// One item's books from a day on, as the replay reads them: the moves from
// that day on, those dated before it written after the first of them (every
// move from that day on counted the others), the voids, and every later
// cost, reduction and adjusting invoice with value-only moves among them,
// voided or not.
struct ReplayBook {
    Timeline timeline;
    std::vector<Move> early;
    std::vector<VoidPair> pairs;
    std::map<qint64, Split> splits;  // by voucher
    QSet<qint64> voids;              // every void's voucher
    // The cost of the latest receipt (by date and id) with a cost above
    // zero among the moves dated before the book's first day that are
    // neither early nor a half of a transfer: what an issue whose world
    // holds less than nothing takes where the book has none before it. Read
    // when first asked (0: none).
    std::function<double()> receipt_before;
};

// The later costs, reductions and adjusting invoices of the value-only moves
// of `timeline` that are not voids', voided or not, read (read_receipts),
// but those `known` already reads.
std::map<qint64, Split> read_splits(db::Connection& conn, qint64 item_id, const Timeline& timeline,
                                    const QSet<qint64>& voids, const std::map<qint64, Split>& known = {});

// The book of `timeline` (read with `load`) with what the replay needs
// beside it: its splits (read_splits of the books it stands for, read where
// missing), the moves dated before it read after `first_rank` (that of the
// first move the books the replay compares have from its day on).
ReplayBook replay_book(db::Connection& conn, qint64 item_id, Timeline timeline, std::vector<VoidPair> pairs,
                       const QSet<qint64>& voids, qint64 first_rank, std::map<qint64, Split> splits = {});

// The first rank among the moves of the timelines.
qint64 first_rank_of(const std::vector<const Timeline*>& timelines);

// What every move of a book is worth, world by world.
struct Replayed {
    std::vector<VoidPair> pairs;
    // Per world, what each move of the book's timeline (in its order) adds
    // to the stock: NaN where the world leaves it out or a split stands for
    // it; what each split (by voucher) adds.
    std::vector<std::vector<double>> move;
    std::vector<std::map<qint64, double>> split;
    // Per world, the issues its books are short of (they keep their cost).
    std::vector<QSet<qint64>> short_of;
    std::unordered_map<qint64, size_t> index_of;  // a move's place in the timeline

    // What the move (by id) adds to the stock in world w.
    std::optional<double> value(size_t w, qint64 move_id) const;

    // The world a move of this rank was written in.
    size_t world_of(double rank) const;
    // What an issue is worth (its world's value); no value for another move.
    std::optional<double> issue(const Move& m) const;
    // What a split (its value-only moves of the item together) is worth.
    std::optional<double> split_of(qint64 voucher, qint64 last_rank) const;
    // What the j-th void is worth: what its voucher's going takes from the
    // books written before it.
    double void_worth(const ReplayBook& book, size_t j) const;
    // What the stored moves hold beyond the last world: nothing where the
    // voids booked what their vouchers' going left the goods gone with. The
    // moves of `left_out` are not counted.
    double held_apart(const ReplayBook& book, const QSet<qint64>& left_out = {}) const;
};

// Whether the voucher is voided or a void of the book: its moves stand as
// they were written, what counted them is what the replay checks.
bool in_pair(const ReplayBook& book, qint64 voucher_id);

Replayed replay(const ReplayBook& book);

// Whether the book's move is one the replay works out as an issue: an "OUT"
// of goods that is not a half of a transfer nor a void's.
bool replayed_issue(const ReplayBook& book, const Move& m);

// The cost of the latest receipt (by date and id) with a cost above zero
// dated on or before `date`, of the book's moves but those of the vouchers
// `left_out` and the halves of the transfers, else of the moves before it
// (ReplayBook::receipt_before): where the goods held are worth less than
// nothing, an issue goes out at it, as the posting takes it
// (inventory::average_cost), and the replay works it out so.
double last_receipt_cost(const ReplayBook& book, const QSet<qint64>& left_out, const QString& date);

}  // namespace stock_guard

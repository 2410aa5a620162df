// The stock guard's replay of an item's moves in the order they were written.
#include "stock/stock_guard_replay.h"

#include "core/period_totals.h"
#include "stock/stock_guard_value_moved.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace stock_guard {

// One query finds the vouchers that void another where either of the two moved the item, and takes
// the void's lowest move id as its threshold. The voids it finds without a move of their own are
// placed by a second pass, which needs the first one complete.
std::vector<VoidPair> void_pairs(db::Connection& conn, qint64 item_id) {
    std::vector<VoidPair> out;
    db::query_each_kept(
        conn,
        QStringLiteral("SELECT h.id, h.voided_voucher_id, (SELECT MIN(id) FROM inventory_moves WHERE voucher_id = "
                       "h.id) AS first_move FROM vouchers h INDEXED BY idx_vouchers_voided WHERE h.voided_voucher_id "
                       "IS NOT NULL AND EXISTS (SELECT 1 FROM inventory_moves m WHERE m.voucher_id IN (h.id, "
                       "h.voided_voucher_id) AND m.item_id = ?)"),
        {item_id}, [&out](const db::Row& r) {
            VoidPair p;
            p.void_id = r.integer(QStringLiteral("id"));
            p.voided = r.integer(QStringLiteral("voided_voucher_id"));
            // A null here leaves the threshold infinite, which is the mark the second pass looks
            // for. There a highest earlier move id of 41 gives 41.5, so move 41 stands before the
            // void and move 42 after it.
            if (!r.is_null(QStringLiteral("first_move"))) p.threshold = r.real(QStringLiteral("first_move"));
            out.push_back(p);
        });
    // A void that wrote no move (a later cost whose goods all went out)
    // stands after every move of the vouchers written before it.
    for (VoidPair& p : out)
        if (std::isinf(p.threshold))
            p.threshold = db::scalar(conn,
                                     QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM inventory_moves "
                                                    "WHERE voucher_id < ?"),
                                     {p.void_id})
                              .toDouble() +
                          0.5;
    // World w leaves out the first w pairs, so the order of this vector decides what a world
    // number means. world_of, left_out and replay rely on it being sorted by threshold.
    std::sort(out.begin(), out.end(), [](const VoidPair& a, const VoidPair& b) { return a.threshold < b.threshold; });
    return out;
}

// Takes the minimum over several queries through one helper. Days are compared as text, which
// gives the order of the calendar as long as they are written year first with fixed widths.
QString first_day_of(db::Connection& conn, qint64 item_id, const std::vector<VoidPair>& pairs) {
    QString first;
    const auto earlier = [&first](const QVariant& day) {
        // MIN over no rows gives null: a pair whose moves are gone, or no later split, must not
        // pull the answer to an empty day.
        if (day.isNull()) return;
        const QString d = day.toString();
        if (first.isEmpty() || d < first) first = d;
    };
    for (const VoidPair& p : pairs) {
        earlier(db::scalar(conn,
                           QStringLiteral("SELECT MIN(move_date) FROM inventory_moves WHERE voucher_id IN (?, ?) "
                                          "AND item_id = ?"),
                           {p.voided, p.void_id, item_id}));
        // A split written after the voided voucher may have counted it, dated
        // before it too.
        const QVariant since = db::scalar(
            conn, QStringLiteral("SELECT MIN(COALESCE(entry_rank, id)) FROM inventory_moves WHERE voucher_id = ?"),
            {p.voided});
        // Without a move of the voided voucher there is no rank to compare with, so the search for
        // later splits is left out for this pair.
        if (!since.isNull())
            earlier(db::scalar(conn,
                               QStringLiteral("SELECT MIN(move_date) FROM inventory_moves INDEXED BY "
                                              "idx_moves_value_only WHERE item_id = ? AND value_only = 1 AND "
                                              "COALESCE(entry_rank, id) > ?"),
                               {item_id, since}));
    }
    return first;
}

// Works pair by pair like first_day_of, but can end early: one split that saw a back-dated voucher
// is enough to push the answer to the far end of the calendar, and no other pair could move it
// further.
QString last_day_of(db::Connection& conn, qint64 item_id, const std::vector<VoidPair>& pairs) {
    QString last;
    // An empty text sorts before a day, so the first day found replaces the empty start value
    // without a test of its own.
    const auto later = [&last](const QVariant& day) {
        if (!day.isNull() && day.toString() > last) last = day.toString();
    };
    for (const VoidPair& p : pairs) {
        later(db::scalar(conn,
                         QStringLiteral("SELECT MAX(move_date) FROM inventory_moves WHERE voucher_id IN (?, ?) "
                                        "AND item_id = ?"),
                         {p.voided, p.void_id, item_id}));
        // An aggregate without GROUP BY returns one row even when nothing matches, which is why
        // the result is read without asking whether a row came. The columns are then null, and the
        // next two lines turn that into a skip. The day is taken over the whole voucher, not just
        // this item.
        const auto first = db::query_one(conn,
                                         QStringLiteral("SELECT MIN(COALESCE(entry_rank, id)) AS rank, MIN(move_date) "
                                                        "AS day FROM inventory_moves WHERE voucher_id = ?"),
                                         {p.voided});
        const QVariant since = first->is_null(QStringLiteral("rank")) ? QVariant() : QVariant(first->real("rank"));
        if (since.isNull()) continue;
        // A split written before the voided voucher and dated after it saw
        // it (entered back-dated): what counted that split, at any date, may
        // be worth another without it.
        if (!db::scalar(
                 conn,
                 QStringLiteral("SELECT 1 FROM inventory_moves INDEXED BY idx_moves_value_only WHERE item_id = "
                                "? AND value_only = 1 AND COALESCE(entry_rank, id) < ? AND move_date > ? LIMIT 1"),
                 {item_id, since, first->text(QStringLiteral("day"))})
                 .isNull())
            return QStringLiteral("9999-12-31");
        // What was written between them, an edit's new version in the place
        // of its old one too.
        const QVariant until = std::isinf(p.threshold) ? QVariant() : QVariant(p.threshold);
        // The range starts at the voided voucher's own first rank and ends before the threshold.
        // With a first rank of 20 and a threshold of 35 it takes ranks 20 to 34; a null upper
        // bound, from an infinite threshold, leaves it open.
        later(db::scalar(conn,
                         QStringLiteral("SELECT MAX(move_date) FROM inventory_moves WHERE item_id = ?1 AND "
                                        "COALESCE(entry_rank, id) >= ?2 AND (?3 IS NULL OR COALESCE(entry_rank, id) "
                                        "< ?3)"),
                         {item_id, since, until}));
    }
    return last;
}

// With no moves at all the largest integer comes back, and replay_book takes that value to mean
// that there are no early moves to read.
qint64 first_rank_of(const std::vector<const Timeline*>& timelines) {
    qint64 first = std::numeric_limits<qint64>::max();
    for (const Timeline* t : timelines)
        for (const Move& m : t->moves) first = std::min(first, m.vis);
    return first;
}

namespace {

// The quantity the item held at the end of `start` and of every day after
// it that moves before `until`, from the stored moves: the days before a
// book's first day are the same in every world.
std::vector<DayEnd> held_days_between(db::Connection& conn, qint64 item_id, const QString& start,
                                      const QString& until) {
    // The quantity at the end of the start day is summed over the places the item lies in, so
    // moves between places do not show in it.
    double held = 0;
    for (const auto& [place, sides] : period_totals::stock_sides(conn, QString(), start, item_id))
        held += sides.quantity();
    // The start day is entered here, so the query below begins strictly after it; otherwise its
    // moves would count twice. The last field stays 0 because replay reads just the day and the
    // quantity of these entries.
    std::vector<DayEnd> out{{start, held, 0}};
    db::query_each(
        conn,
        QStringLiteral("SELECT move_date, TOTAL(CASE WHEN move_type = 'IN' THEN quantity ELSE -quantity "
                       "END) AS q FROM inventory_moves WHERE item_id = ? AND move_date > ? AND move_date < ? "
                       "GROUP BY move_date ORDER BY move_date"),
        {item_id, start, until}, [&](const db::Row& d) {
            // The day's net goes in before the entry is written, so each entry is an end of day:
            // 10 held at the start and a net of -4 on the next moving day give 10, then 6.
            held += d.real(QStringLiteral("q"));
            out.push_back({d.text(QStringLiteral("move_date")), held, 0});
        });
    return out;
}

}  // namespace

// Gathers the value-only moves by voucher first and reads the voucher afterwards, so a voucher
// with several such moves costs one read. What is in `known` is passed over and not returned, and
// the caller has to merge the two.
std::map<qint64, Split> read_splits(db::Connection& conn, qint64 item_id, const Timeline& timeline,
                                    const QSet<qint64>& voids, const std::map<qint64, Split>& known) {
    std::map<qint64, std::pair<qint64, double>> of_voucher;  // last rank, value shifted
    for (const Move& m : timeline.moves)
        if (m.value_only && m.voucher_id != 0 && !voids.contains(m.voucher_id) && !known.contains(m.voucher_id)) {
            // A voucher met for the first time starts at rank 0 and value 0. Value-only moves of
            // +300 and -100 at ranks 12 and 15 leave 15 and 200.
            auto& [last, shifted] = of_voucher[m.voucher_id];
            last = std::max(last, m.vis);
            shifted += m.signed_value();
        }
    std::map<qint64, Split> out;
    for (const auto& [voucher, read] : of_voucher) {
        const auto v = db::query_one(
            conn, QStringLiteral("SELECT voucher_type, voucher_no, voucher_date FROM vouchers WHERE id = ?"),
            {voucher});
        if (!v) continue;
        const QString type = v->text(QStringLiteral("voucher_type"));
        // Value-only moves of other voucher types get no Split. In the replay they then keep their
        // stored value like a receipt.
        if (type != QLatin1String("PCPM") && type != QLatin1String("GGHM") && type != QLatin1String("HDBS")) continue;
        Split s;
        s.voucher_id = voucher;
        s.type = type;
        s.voucher_no = v->text(QStringLiteral("voucher_no"));
        s.date = s.start = v->text(QStringLiteral("voucher_date"));
        s.last_move_id = read.first;
        // The direction comes from the net of the voucher's stored value-only moves, so a net of
        // exactly zero counts as not raising.
        s.raises = read.second > 0;
        read_receipts(conn, item_id, s);
        out.emplace(voucher, std::move(s));
    }
    return out;
}

// Fills the book in an order that matters: the timeline is moved in first, and its first day is
// read from the book from then on. The splits come last, since they need the timeline, the voids
// and the pairs.
ReplayBook replay_book(db::Connection& conn, qint64 item_id, Timeline timeline, std::vector<VoidPair> pairs,
                       const QSet<qint64>& voids, qint64 first_rank, std::map<qint64, Split> splits) {
    ReplayBook book;
    book.timeline = std::move(timeline);
    book.pairs = std::move(pairs);
    book.voids = voids;
    if (first_rank != std::numeric_limits<qint64>::max()) {
        // The moves taken here have both an id and a rank above the first rank. A new version that
        // an edit put in an old place has a high id but a low rank, and so stays in the opening
        // balance.
        SQLite::Statement stmt(
            conn, std::string(MOVE_COLUMNS) +
                      "WHERE item_id=? AND move_date<? AND id>?3 AND COALESCE(entry_rank, id)>?3 ORDER BY id");
        db::bind_all(stmt, {item_id, book.timeline.from, first_rank});
        while (stmt.executeStep()) book.early.push_back(read_move(stmt));
    }
    // The closure holds the connection by reference, so the book must not be asked for this cost
    // after the connection is gone. The answer is kept inside the closure after the first call,
    // also when it is 0.
    book.receipt_before = [&conn, item_id, from = book.timeline.from, first_rank,
                           cost = std::optional<double>()]() mutable {
        // The query leaves out exactly the moves that the early read takes, by negating the same
        // two comparisons. Change one and the other must follow, or a receipt would be seen twice
        // or not at all. With no first rank nothing exceeds the largest integer, so all the moves
        // before the book are candidates.
        if (!cost)
            cost =
                db::scalar(conn,
                           QStringLiteral(
                               "SELECT m.unit_cost FROM inventory_moves m WHERE m.item_id = ?1 AND m.move_date < ?2 "
                               "AND m.move_type = 'IN' AND m.value_only = 0 AND m.unit_cost > 0 AND NOT (m.id > ?3 "
                               "AND COALESCE(m.entry_rank, m.id) > ?3) AND NOT EXISTS (SELECT 1 FROM inventory_moves "
                               "o WHERE o.voucher_id = m.voucher_id AND o.item_id = m.item_id AND o.move_type = 'OUT' "
                               "AND o.value_only = 0 AND o.move_date = m.move_date AND o.quantity = m.quantity AND "
                               "o.unit_cost = m.unit_cost) ORDER BY m.move_date DESC, m.id DESC LIMIT 1"),
                           {item_id, from, first_rank})
                    .toDouble();
        return *cost;
    };
    // The splits handed in win over what is read here: read_splits skips them, and try_emplace
    // would not overwrite them. The loop runs over the returned map, so adding to `splits` inside
    // it is sound.
    for (auto& [voucher, s] : read_splits(conn, item_id, book.timeline, voids, splits)) splits.try_emplace(voucher, s);
    const QSet<qint64> in_book = [&] {
        QSet<qint64> ids;
        for (const Move& m : book.timeline.moves) ids.insert(m.voucher_id);
        return ids;
    }();
    for (auto& [voucher, s] : splits) {
        // The splits handed in may belong to another timeline compared with this one. One without
        // a move here has no place in the replay and is dropped.
        if (!in_book.contains(voucher)) continue;
        // Units counted from before the book's first day: the least held
        // from then to it, the same in every world.
        s.days_before.clear();
        if (s.start < book.timeline.from) s.days_before = held_days_between(conn, item_id, s.start, book.timeline.from);
        // A split handed in may carry the days and the settling point of another book, so both are
        // set anew from this book's pairs. Infinity stands for a split that no pair voids.
        s.settled_at = std::numeric_limits<double>::infinity();
        for (const VoidPair& p : book.pairs)
            if (p.voided == voucher) s.settled_at = p.threshold;
        book.splits.emplace(voucher, s);
    }
    return book;
}

// Counts the voids that stand strictly before the rank. With thresholds 10 and 20, rank 10 is in
// world 0, ranks 11 to 20 are in world 1 and rank 21 is in world 2.
size_t Replayed::world_of(double rank) const {
    size_t w = 0;
    while (w < pairs.size() && pairs[w].threshold < rank) ++w;
    return w;
}

// An unknown move, a world past the last and a NaN give the same empty answer, so a caller cannot
// tell a move left out of the world from one a split stands for.
std::optional<double> Replayed::value(size_t w, qint64 move_id) const {
    const auto found = index_of.find(move_id);
    if (found == index_of.end() || w >= move.size()) return std::nullopt;
    const double v = move[w][found->second];
    if (std::isnan(v)) return std::nullopt;
    return v;
}

// The world follows from the move's rank and not its id, so an edit's new version is read in the
// world of the place it took over.
std::optional<double> Replayed::issue(const Move& m) const { return value(world_of(static_cast<double>(m.vis)), m.id); }

std::optional<double> Replayed::split_of(qint64 voucher, qint64 last_rank) const {
    // replay makes one map more than there are pairs, so the highest number world_of can give
    // still has its map.
    const auto& values = split[world_of(static_cast<double>(last_rank))];
    const auto found = values.find(voucher);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

namespace {

// The vouchers world w leaves out.
QSet<qint64> left_out(const std::vector<VoidPair>& pairs, size_t w) {
    QSet<qint64> out;
    for (size_t j = 0; j < w && j < pairs.size(); ++j) {
        out.insert(pairs[j].void_id);
        out.insert(pairs[j].voided);
    }
    return out;
}

// The halves of the transfers among the moves: an "OUT" and an "IN" of one
// voucher, day, quantity and cost.
QSet<qint64> transfer_halves(const std::vector<Move>& moves) {
    std::map<std::tuple<qint64, QString, double, double>, std::vector<qint64>> outs;
    for (const Move& m : moves)
        if (!m.in && !m.value_only && m.voucher_id != 0)
            outs[{m.voucher_id, m.date, m.quantity, m.cost}].push_back(m.id);
    QSet<qint64> out;
    for (const Move& m : moves) {
        if (!m.in || m.value_only || m.voucher_id == 0) continue;
        auto found = outs.find({m.voucher_id, m.date, m.quantity, m.cost});
        if (found == outs.end() || found->second.empty()) continue;
        // The matched "OUT" is taken off the list, so a second "IN" with the same key cannot claim
        // it again.
        out.insert(found->second.back());
        found->second.pop_back();
        out.insert(m.id);
    }
    return out;
}

// A receipt an issue of a world worth less than nothing may take the cost
// of: goods in at a cost above zero, not a half of a transfer.
bool priced_receipt(const Move& m, const QSet<qint64>& halves) {
    return m.in && !m.value_only && m.cost > 0 && !halves.contains(m.id);
}

}  // namespace

// Searches the book's moves first, since the early ones are dated before its first day, and falls
// back to the stored receipts before the book. It returns 0 where no receipt has a cost.
double last_receipt_cost(const ReplayBook& book, const QSet<qint64>& left_out, const QString& date) {
    const auto latest = [&](const std::vector<Move>& moves) -> const Move* {
        // The halves are worked out over the whole list, before the date and the left-out vouchers
        // narrow it, so that both sides of a transfer are there to be matched.
        const QSet<qint64> halves = transfer_halves(moves);
        const Move* found = nullptr;
        for (const Move& m : moves)
            if (m.date <= date && !left_out.contains(m.voucher_id) && priced_receipt(m, halves) &&
                (!found || std::tie(m.date, m.id) > std::tie(found->date, found->id)))
                found = &m;
        return found;
    };
    if (const Move* m = latest(book.timeline.moves)) return m->cost;
    if (const Move* m = latest(book.early)) return m->cost;
    return book.receipt_before ? book.receipt_before() : 0;
}

// Adds up the same span of ranks in two neighbouring worlds and takes the difference. `j` must be
// the index of a pair, since world j + 1 is read too.
double Replayed::void_worth(const ReplayBook& book, size_t j) const {
    const double threshold = pairs[j].threshold;
    const auto end_of = [&](size_t w) {
        const QSet<qint64> out = left_out(pairs, w);
        double total = 0;
        for (size_t i = 0; i < book.timeline.moves.size(); ++i) {
            const Move& m = book.timeline.moves[i];
            if (out.contains(m.voucher_id) || static_cast<double>(m.vis) >= threshold) continue;
            // The value-only moves of a split are NaN in the move values; their worth comes in
            // once, through the split loop below.
            if (!std::isnan(move[w][i])) total += move[w][i];
        }
        for (const auto& [voucher, amount] : split[w])
            if (static_cast<double>(book.splits.at(voucher).last_move_id) < threshold) total += amount;
        return total;
    };
    // Say 10 at 50 and 10 at 100 came in, then 4 went out at the average of 75: world j holds
    // 1200. Without the second receipt the 4 go out at 50 and 300 is held. The void is worth -900,
    // and the missing 100 is what the issue had taken.
    return end_of(j + 1) - end_of(j);
}

// Adds the stored value of the moves and takes off what the last world gives them. In a book of
// 500 and 1000 in, 300 out and a void of -900 the stored moves hold 300; the last world holds 500
// less 200, so nothing is apart.
double Replayed::held_apart(const ReplayBook& book, const QSet<qint64>& moves_left_out) const {
    const size_t last = pairs.size();
    const QSet<qint64> out = left_out(pairs, last);
    double apart = 0;
    for (size_t i = 0; i < book.timeline.moves.size(); ++i) {
        const Move& m = book.timeline.moves[i];
        if (moves_left_out.contains(m.id)) continue;
        apart += m.signed_value();
        // The moves of a voided voucher and of its void have no worth in the last world, so their
        // stored values stay in the sum and must offset each other together with what the issues
        // took.
        if (!out.contains(m.voucher_id) && !std::isnan(move[last][i])) apart -= move[last][i];
    }
    for (const auto& [voucher, amount] : split[last]) {
        // A split has one amount for its voucher, so it is taken off whole as soon as one of the
        // voucher's moves is counted. Leaving out some of its moves but not others would therefore
        // show as a difference.
        const bool counted = std::any_of(book.timeline.moves.begin(), book.timeline.moves.end(), [&](const Move& m) {
            return m.voucher_id == voucher && !moves_left_out.contains(m.id);
        });
        if (counted) apart -= amount;
    }
    return apart;
}

// Tests both sides of a pair, unlike the book's `voids`, which holds the voiding vouchers alone.
bool in_pair(const ReplayBook& book, qint64 voucher_id) {
    return std::any_of(book.pairs.begin(), book.pairs.end(),
                       [voucher_id](const VoidPair& p) { return p.voided == voucher_id || p.void_id == voucher_id; });
}

bool replayed_issue(const ReplayBook& book, const Move& m) {
    return !m.in && !m.value_only && !book.voids.contains(m.voucher_id);
}

// Prepares what the worlds share, such as day numbers, the opening balance and the order of steps,
// then runs through the steps once per world. Balances start afresh in each world, because leaving
// out one receipt can change the worth of the issues and splits after it.
Replayed replay(const ReplayBook& book) {
    Replayed out;
    out.pairs = book.pairs;
    const Timeline& t = book.timeline;
    const std::vector<Move>& moves = t.moves;
    const size_t n = moves.size();
    const QSet<qint64> halves = transfer_halves(moves), early_halves = transfer_halves(book.early);
    for (size_t i = 0; i < n; ++i) out.index_of.emplace(moves[i].id, i);
    std::optional<double> receipt_before;  // read once, where an issue asks

    // Day 0 stands for the days before the book; the others are its days.
    std::vector<QString> dates;
    for (const Move& m : moves) dates.push_back(m.date);
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    // Gives the place, from 1, of the first book day on or after the date. With moves on the 3rd,
    // 5th and 9th, the 5th gives 2 and so does the 4th, while day_through gives 1 for the 4th.
    const auto day = [&dates](const QString& date) {
        return static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), date) - dates.begin()) + 1;
    };
    // The last day on or before `date` (0: none of the book's).
    const auto day_through = [&dates](const QString& date) {
        return static_cast<size_t>(std::upper_bound(dates.begin(), dates.end(), date) - dates.begin());
    };
    std::vector<size_t> day_of(n);
    std::vector<char> split_move(n), void_move(n);
    for (size_t i = 0; i < n; ++i) {
        day_of[i] = day(moves[i].date);
        split_move[i] = moves[i].value_only && book.splits.contains(moves[i].voucher_id);
        void_move[i] = book.voids.contains(moves[i].voucher_id);
    }
    // The timeline's opening balance already holds the early moves. They are taken out here so
    // that the steps can put them back at their rank: 50 held with an early receipt of 8 starts at
    // 42.
    double open_quantity = t.open_quantity, open_value = t.open_value;
    for (const Move& m : book.early) {
        open_quantity -= m.signed_quantity();
        open_value -= m.signed_value();
    }
    struct Step {
        qint64 rank, id;
        size_t index;  // in the timeline, or in the early moves
        bool early;
    };
    std::vector<Step> steps;
    for (size_t i = 0; i < book.early.size(); ++i) steps.push_back({book.early[i].vis, book.early[i].id, i, true});
    for (size_t i = 0; i < n; ++i) steps.push_back({moves[i].vis, moves[i].id, i, false});
    // The rank decides, and the id settles moves that share one. This order is what makes the sums
    // at a step mean "written before it".
    std::sort(steps.begin(), steps.end(),
              [](const Step& a, const Step& b) { return std::tie(a.rank, a.id) < std::tie(b.rank, b.id); });
    const double none = std::numeric_limits<double>::quiet_NaN();
    // The worked arrays hold the net of each day as the steps come; the day arrays are scratch
    // space that each split overwrites with its own running balances. Slot 0 is for the days
    // before the book.
    std::vector<double> day_quantity(dates.size() + 1), day_value(dates.size() + 1);
    std::vector<double> worked_quantity(dates.size() + 1), worked_value(dates.size() + 1);
    // The moves dated before a move written before them: the only ones a
    // split sees of those written after it.
    std::vector<size_t> back_dated;
    {
        size_t latest = 0;
        for (const Step& step : steps) {
            // The index of an early step points into the early moves, so it has to be skipped
            // before day_of is read with it.
            if (step.early) continue;
            // Days 2, 4, 3, 5 met in the order of writing put the third move on the list, as day 4
            // came before it. A day equal to the latest is not back-dated.
            if (day_of[step.index] < latest) back_dated.push_back(step.index);
            latest = std::max(latest, day_of[step.index]);
        }
    }

    // The bound is inclusive: two voids make three worlds, from the books as they stood before the
    // first void to the books without either voucher.
    for (size_t w = 0; w <= book.pairs.size(); ++w) {
        const QSet<qint64> excluded = left_out(book.pairs, w);
        std::vector<char> in_world(n);
        for (size_t i = 0; i < n; ++i) in_world[i] = !excluded.contains(moves[i].voucher_id);
        // These references into the result hold until the next world is appended, which may move
        // the storage, so they must not be kept beyond this pass.
        std::vector<double>& values = out.move.emplace_back(n, none);
        std::vector<char> worked(n, 0);
        std::map<qint64, double>& splits = out.split.emplace_back();
        QSet<qint64>& short_of = out.short_of.emplace_back();
        DaySums sums(dates.size() + 1);
        // The latest receipt with a cost worked out so far, per day (its id
        // and cost; the days before the book by date too).
        std::vector<std::pair<qint64, double>> receipt_of_day(dates.size() + 1, {-1, 0.0});
        const Move* receipt_early = nullptr;
        // Goes back day by day from the issue's own day, then to the early moves, then to the
        // stored ones. The loop stops at day 1, so the unsigned counter does not wrap. The stored
        // cost is shared by all worlds, since they have the same moves before the book.
        const auto latest_receipt_cost = [&](size_t through) {
            for (size_t d = through; d >= 1; --d)
                if (receipt_of_day[d].first >= 0) return receipt_of_day[d].second;
            if (receipt_early) return receipt_early->cost;
            if (!receipt_before) receipt_before = book.receipt_before ? book.receipt_before() : 0.0;
            return *receipt_before;
        };

        // The moves worked out so far, by day (0: the days before the book).
        std::fill(worked_quantity.begin(), worked_quantity.end(), 0.0);
        std::fill(worked_value.begin(), worked_value.end(), 0.0);
        // Both sets of sums must be fed together: issues read the running sums up to a day, splits
        // read the net of single days.
        const auto add = [&](size_t d, double quantity, double value) {
            sums.add(d, quantity, value);
            worked_quantity[d] += quantity;
            worked_value[d] += value;
        };

        // What the split puts into the stock over the moves it sees: those
        // written before it, worked out when it comes, at their worth in
        // this world, and those written after it and dated before it as
        // stored.
        const auto split_worth = [&](const Split& s) {
            // Nor anything written after the first void of this world
            // written after it: that void settled what its voucher's going
            // changed of the split, and what comes after reads the books
            // without that voucher (the next world, where the split stands
            // too).
            double settled = s.settled_at;
            // The search starts at w, as the earlier voids are already left out here. In world 1
            // with thresholds 12, 40 and 55, a split with last rank 30 stops at 40. Breaking at
            // the first hit is right because the pairs are sorted.
            for (size_t j = w; j < book.pairs.size(); ++j)
                if (book.pairs[j].threshold > static_cast<double>(s.last_move_id)) {
                    settled = std::min(settled, book.pairs[j].threshold);
                    break;
                }
            // The days before the book hold the moves dated before it that
            // it does not see (written after its void, a void written after
            // it): they are among those written after the book's first move.
            std::vector<const Move*> unseen_before;
            // Slot 0 has just the early moves whose step has come. The loop below adds the ones
            // written after the split that it still sees, at their stored value.
            double open_q = open_quantity + worked_quantity[0], open_v = open_value + worked_value[0];
            for (const Move& m : book.early) {
                if (!seen_by(s, m, book.voids, settled)) {
                    unseen_before.push_back(&m);
                } else if (m.vis > s.last_move_id) {
                    open_q += m.signed_quantity();
                    open_v += m.signed_value();
                }
            }
            // The days before the book were read from the stored moves, unseen ones included, so
            // their quantity up to a day has to come off that day's figure.
            const auto unseen_through = [&](const QString& date) {
                double quantity = 0;
                for (const Move* m : unseen_before)
                    if (m->date <= date) quantity += m->signed_quantity();
                return quantity;
            };
            std::copy(worked_quantity.begin(), worked_quantity.end(), day_quantity.begin());
            std::copy(worked_value.begin(), worked_value.end(), day_value.begin());
            const size_t split_day = day(s.date);
            for (const size_t i : back_dated) {
                const Move& m = moves[i];
                // A move written before the split is already in the worked sums and would count
                // twice. One dated on the split's day or later is not seen, and a void's moves are
                // left out as well.
                if (m.vis <= s.last_move_id || day_of[i] >= split_day || !in_world[i] || void_move[i]) continue;
                if (m.voucher_id == s.voucher_id || static_cast<double>(m.vis) > settled) continue;
                if (!s.unseen.isEmpty() && s.unseen.contains(m.voucher_id)) continue;
                day_quantity[day_of[i]] += m.signed_quantity();
                day_value[day_of[i]] += m.signed_value();
            }
            // The end of each of the book's days.
            for (size_t d = 1; d <= dates.size(); ++d) {
                // Turns daily nets into end-of-day balances in place: 10 at the opening and nets
                // of +5 and -3 give 15 and 12. Day 1 builds on the opening figure because slot 0
                // lacks the opening balance.
                day_quantity[d] += d == 1 ? open_q : day_quantity[d - 1];
                day_value[d] += d == 1 ? open_v : day_value[d - 1];
            }
            const auto at = [&](const QString& date) {
                const size_t d = day_through(date);
                return d == 0 ? inventory::Balance{open_q, open_v} : inventory::Balance{day_quantity[d], day_value[d]};
            };
            // Starts from the balance at the date and lowers it over the later days: 10, 4 and 9
            // held give 4. Quantity and value are lowered separately, so the two may come from
            // different days.
            const auto least = [&](const QString& date) {
                inventory::Balance b = at(date);
                for (const DayEnd& d : s.days_before)
                    if (d.date >= date) b.quantity = std::min(b.quantity, d.quantity - unseen_through(d.date));
                for (size_t d = day_through(date) + 1; d <= dates.size(); ++d) {
                    b.quantity = std::min(b.quantity, day_quantity[d]);
                    b.value = std::min(b.value, day_value[d]);
                }
                return b;
            };
            return split_value(s, at, least);
        };

        for (const Step& step : steps) {
            if (step.early) {
                const Move& m = book.early[step.index];
                // Early moves go in at their stored value in every world and count as day 0, so
                // that issues on all the book's days find them.
                add(0, m.signed_quantity(), m.signed_value());
                if (priced_receipt(m, early_halves) &&
                    (!receipt_early || std::tie(m.date, m.id) > std::tie(receipt_early->date, receipt_early->id)))
                    receipt_early = &m;
                continue;
            }
            const size_t i = step.index;
            const Move& m = moves[i];
            if (!in_world[i]) continue;
            // The two halves cancel in quantity and value, so neither enters the sums. Leaving the
            // step here also keeps the incoming half from being noted as a receipt.
            if (halves.contains(m.id)) {
                values[i] = m.signed_value();
                worked[i] = 1;
                continue;
            }
            if (split_move[i]) {
                // The first value-only move of the voucher that comes up works out the split for
                // the whole voucher. Later ones must pass, or its worth would enter the stock
                // again.
                if (splits.contains(m.voucher_id)) continue;
                const Split& s = book.splits.at(m.voucher_id);
                const double worth = split_worth(s);
                splits[m.voucher_id] = worth;
                // Quantity 0, since a split changes what the goods are worth and not how many
                // there are. Issues dated on or after that day and written later find the new
                // value.
                add(day(s.date), 0, worth);
                continue;
            }
            // The stored value is the default: receipts, a void's moves, value-only moves without
            // a split and issues the books are short of all keep it.
            double worth = m.signed_value();
            if (!m.in && !m.value_only && !void_move[i]) {
                const auto [held, held_value] = sums.through(day_of[i]);
                // With 10 held worth 1000, an issue of 4 goes out at 100 and adds -400. With 3
                // held it is short and keeps its stored cost. With 10 held worth -50 it takes the
                // latest receipt's cost instead of a negative average.
                const double quantity = open_quantity + held, value = open_value + held_value;
                // Short of the issue: it keeps its cost. Worth less than
                // nothing: it takes the latest cost paid, as the posting does.
                if (quantity < m.quantity - STOCK_EPSILON)
                    short_of.insert(m.id);
                else if (value < -STOCK_EPSILON && quantity > STOCK_EPSILON)
                    worth = -m.quantity * latest_receipt_cost(day_of[i]);
                else
                    worth = -m.quantity * cost_of_issue(quantity, value, m.quantity);
            }
            values[i] = worth;
            worked[i] = 1;
            // The move enters the sums after its own worth is known; put in earlier, an issue
            // would count itself among the goods it is drawn from.
            add(day_of[i], m.signed_quantity(), worth);
            // Steps come by rank, so an id can be lower than one already noted for the day; the
            // comparison keeps the highest. The start value of -1 lets the first receipt in.
            if (priced_receipt(m, halves) && m.id > receipt_of_day[day_of[i]].first)
                receipt_of_day[day_of[i]] = {m.id, m.cost};
        }
    }
    return out;
}

}  // namespace stock_guard

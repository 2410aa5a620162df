#pragma once
// An independent replay of every item's moves in the order they were
// written, for the tests of the stock's values. It holds the books to one
// rule: every move is worth what the replay gives it.
//  - A receipt keeps what it came in at; a transfer's two halves move no
//    value.
//  - An issue takes the average of its day over the moves written before it
//    (in the order of inventory_moves.entry_rank, or the id where it has
//    none) and dated on or before its day, the whole value when it takes
//    the whole quantity; an issue the books are short of keeps its cost.
//  - A later cost, a price reduction or an adjusting invoice of a receipt
//    puts into the stock what it finds held: a later cost and an adjusting
//    invoice its shares by the units of their receipt held from the
//    receipt's date on (free lines counted), a reduction by the units held
//    from its own date on, a lowering never more than the goods are worth.
//    It sees every move but those written after it and dated on or after
//    its date, no void written after it, and nothing written after the
//    first void after it (which settled what its voucher's going changed
//    of the split: what comes after reads the books without that voucher).
//  - A voided voucher and its void read as if neither had been by every
//    move written after the void; the void puts into the stock what the
//    books as they stood before it (without the vouchers voided earlier)
//    lose by its voucher's going: a move written before the void is worth
//    what it was, and what the moves that counted the voucher would have
//    been worth without it is the void's to book.
// Each of these is worked out from the whole history of the item, world by
// world: the moves written between two voids are replayed over the books
// without the vouchers voided before them.
#include "core/db.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace testing_support {

struct ReplayMove {
    qint64 id = 0;
    qint64 rank = 0;
    QString date;
    bool in = false;
    double quantity = 0;
    double cost = 0;
    qint64 voucher_id = 0;
    bool value_only = false;
    bool of_void = false;  // a move of a void
    double signed_quantity() const { return in ? quantity : -quantity; }
    double signed_value() const { return (in ? 1 : -1) * quantity * cost; }
};

// How a later cost, a reduction or an adjusting invoice reads the goods of
// one item.
struct ReplaySplit {
    enum class Kind { cost, reduction, adjusting } kind = Kind::cost;
    QString date;
    QString start;  // the day the units it is split by are counted from
    double received = 0;
    std::vector<double> shares;  // a later cost's, of the item's receipts
    double amount = 0;           // a reduction's; an adjusting invoice's share of the item
    bool raises = false;         // an adjusting invoice that raised the price
};

// The books of one item as the replay reads them.
struct ReplayItem {
    std::vector<ReplayMove> moves;
    std::map<qint64, ReplaySplit> splits;  // by voucher
    // The voids of vouchers with moves of the item, or with moves of their
    // own: the voided voucher and where the void stands among the moves
    // (every move of a lower rank was written before it).
    struct Void {
        qint64 id = 0;
        qint64 voided = 0;
        double threshold = 0;
    };
    std::vector<Void> voids;  // in the order written
};

inline std::map<qint64, ReplayItem> replay_books(db::Connection& conn) {
    std::map<qint64, ReplayItem> out;
    std::map<qint64, QString> type_of;
    for (const db::Row& v : db::query(conn, "SELECT id, voucher_type FROM vouchers"))
        type_of[v.integer("id")] = v.text("voucher_type");
    for (const db::Row& r : db::query(conn,
                                      "SELECT id, COALESCE(entry_rank, id) AS rank, item_id, move_date, move_type, "
                                      "quantity, unit_cost, COALESCE(voucher_id, 0) AS voucher_id, value_only "
                                      "FROM inventory_moves ORDER BY id")) {
        const qint64 voucher = r.integer("voucher_id");
        out[r.integer("item_id")].moves.push_back({r.integer("id"), r.integer("rank"), r.text("move_date"),
                                                   r.text("move_type") == "IN", r.real("quantity"), r.real("unit_cost"),
                                                   voucher, r.integer("value_only") == 1, type_of[voucher] == "HDH"});
    }
    for (const db::Row& v : db::query(
             conn,
             "SELECT h.id, h.voided_voucher_id AS voided, (SELECT MIN(id) FROM inventory_moves WHERE "
             "voucher_id = h.id) AS first_move, (SELECT COALESCE(MAX(id), 0) FROM inventory_moves WHERE "
             "voucher_id < h.id) AS before FROM vouchers h WHERE h.voided_voucher_id IS NOT NULL ORDER BY h.id")) {
        const double threshold =
            v.is_null("first_move") ? static_cast<double>(v.integer("before")) + 0.5 : v.real("first_move");
        for (auto& [item, books] : out) {
            const bool concerned = std::any_of(books.moves.begin(), books.moves.end(), [&](const ReplayMove& m) {
                return m.voucher_id == v.integer("id") || m.voucher_id == v.integer("voided");
            });
            if (concerned) books.voids.push_back({v.integer("id"), v.integer("voided"), threshold});
        }
    }
    for (auto& [item, books] : out)
        std::sort(books.voids.begin(), books.voids.end(),
                  [](const ReplayItem::Void& a, const ReplayItem::Void& b) { return a.threshold < b.threshold; });

    // The splits, voided or not: each stands in the books before its void.
    for (const db::Row& r : db::query(conn,
                                      "SELECT DISTINCT m.voucher_id, m.item_id, v.voucher_type, v.voucher_date, "
                                      "v.adjusted_voucher_id FROM inventory_moves m JOIN vouchers v ON v.id = "
                                      "m.voucher_id WHERE m.value_only = 1 AND v.voucher_type IN ('PCPM', 'GGHM', "
                                      "'HDBS')")) {
        const qint64 voucher = r.integer("voucher_id"), item = r.integer("item_id");
        ReplaySplit s;
        s.date = s.start = r.text("voucher_date");
        const QString type = r.text("voucher_type");
        if (type == "PCPM") {
            s.kind = ReplaySplit::Kind::cost;
            for (const db::Row& a : db::query(conn,
                                              "SELECT a.amount FROM purchase_cost_allocations a JOIN inventory_moves "
                                              "m ON m.id = a.move_id WHERE a.voucher_id = ? AND m.item_id = ? AND "
                                              "a.in_receipt_cost = 0 ORDER BY a.id",
                                              {voucher, item}))
                s.shares.push_back(a.real("amount"));
            const auto received = db::query_one(
                conn,
                "SELECT TOTAL(quantity) AS q, MIN(move_date) AS d FROM inventory_moves WHERE item_id = ? AND "
                "move_type = 'IN' AND value_only = 0 AND voucher_id IN (SELECT m.voucher_id FROM "
                "purchase_cost_allocations a JOIN inventory_moves m ON m.id = a.move_id WHERE a.voucher_id = ?)",
                {item, voucher});
            s.received = received->real("q");
            if (!received->text("d").isEmpty() && received->text("d") <= s.date) s.start = received->text("d");
        } else if (type == "GGHM") {
            s.kind = ReplaySplit::Kind::reduction;
            s.amount = db::scalar(conn,
                                  "SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? "
                                  "AND credit_account NOT LIKE '133%'",
                                  {voucher})
                           .toDouble();
        } else {
            // Its goods spread over the receipt's items at the rate it
            // adjusts (every item where none is at that rate), by the value
            // they came in at; this item's part on its units held since.
            s.kind = ReplaySplit::Kind::adjusting;
            const qint64 receipt = r.integer("adjusted_voucher_id");
            const QString rate =
                db::scalar(conn, "SELECT rate FROM vat_invoices WHERE voucher_id = ? ORDER BY id LIMIT 1", {voucher})
                    .toString();
            const double goods = db::scalar(conn,
                                            "SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? AND "
                                            "debit_account NOT LIKE '133%' AND credit_account NOT LIKE '133%'",
                                            {voucher})
                                     .toDouble();
            std::vector<std::pair<qint64, double>> value_at_rate, value_of;  // by receipt line, in order
            double quantity = 0;
            QString first;
            for (const db::Row& m : db::query(conn,
                                              "SELECT item_id, quantity, unit_cost, move_date, vat_rate, vat_mark "
                                              "FROM inventory_moves WHERE voucher_id = ? AND move_type = 'IN' AND "
                                              "value_only = 0 ORDER BY id",
                                              {receipt})) {
                // A line's goods in whole đồng, as the receipt booked them.
                const double value = std::nearbyint(m.real("quantity") * m.real("unit_cost"));
                const QString at = !m.text("vat_mark").isEmpty() ? m.text("vat_mark")
                                   : m.is_null("vat_rate")       ? QString()
                                                                 : QString::number(m.real("vat_rate"));
                if (at == rate) value_at_rate.emplace_back(m.integer("item_id"), std::max(0.0, value));
                value_of.emplace_back(m.integer("item_id"), std::max(0.0, value));
                if (m.integer("item_id") == item) {
                    quantity += m.real("quantity");
                    if (first.isEmpty() || m.text("move_date") < first) first = m.text("move_date");
                }
            }
            // The invoice's goods go to the lines in whole đồng, each its
            // part rounded and the last what is left: the journal holds the
            // item's share so, and what its goods held keep is a part of it.
            const auto& weights = value_at_rate.empty() ? value_of : value_at_rate;
            double total = 0, given = 0;
            size_t last = weights.size();
            for (size_t i = 0; i < weights.size(); ++i)
                if (weights[i].second > 0) {
                    total += weights[i].second;
                    last = i;
                }
            for (size_t i = 0; total > 0 && i < weights.size(); ++i) {
                if (!(weights[i].second > 0)) continue;
                const double part = i == last
                                        ? goods - given
                                        : std::min(std::nearbyint(goods * weights[i].second / total), goods - given);
                given += part;
                if (weights[i].first == item) s.amount += part;
            }
            s.received = quantity;
            if (!first.isEmpty() && first <= s.date) s.start = first;
            s.raises = db::scalar(conn,
                                  "SELECT TOTAL(CASE WHEN move_type = 'IN' THEN 1 ELSE -1 END * quantity * "
                                  "unit_cost) FROM inventory_moves WHERE voucher_id = ? AND item_id = ?",
                                  {voucher, item})
                           .toDouble() > 0;
        }
        out[item].splits[voucher] = s;
    }
    return out;
}

// The unit cost of an issue of `quantity` out of `held` units worth
// `value`; below zero, the cost of the latest receipt with one.
inline double replayed_issue_cost(double held, double value, double quantity, double last_receipt_cost) {
    if (held <= 1e-6) return 0;
    if (std::abs(quantity - held) <= 1e-6 && value > 1e-6) return value / quantity;
    if (value < -1e-6) return last_receipt_cost;
    return value > 1e-6 ? value / held : 0;
}

// The item's moves replayed over the books without the vouchers of
// `excluded`: what each move and each split adds to the stock.
struct ReplayedWorld {
    std::map<qint64, double> move_value;   // by move
    std::map<qint64, double> split_value;  // by split voucher
};

inline ReplayedWorld replay_world(const ReplayItem& books, const std::set<qint64>& excluded) {
    std::vector<const ReplayMove*> order;
    for (const ReplayMove& m : books.moves)
        if (!excluded.count(m.voucher_id)) order.push_back(&m);
    std::sort(order.begin(), order.end(), [](const ReplayMove* a, const ReplayMove* b) {
        return std::tie(a->rank, a->id) < std::tie(b->rank, b->id);
    });
    // The halves of the transfers: an "OUT" and an "IN" of one voucher, day,
    // quantity and cost.
    std::set<qint64> neutral;
    for (const ReplayMove* out : order) {
        if (out->in || out->value_only || out->voucher_id == 0 || neutral.count(out->id)) continue;
        for (const ReplayMove* back : order)
            if (back->in && !back->value_only && !neutral.count(back->id) && back->voucher_id == out->voucher_id &&
                back->date == out->date && back->quantity == out->quantity && back->cost == out->cost) {
                neutral.insert(out->id);
                neutral.insert(back->id);
                break;
            }
    }
    // The first and last rank of each split's moves.
    std::map<qint64, std::pair<qint64, qint64>> split_ranks;
    for (const ReplayMove* m : order)
        if (m->value_only && books.splits.count(m->voucher_id)) {
            auto [it, added] = split_ranks.emplace(m->voucher_id, std::pair{m->rank, m->rank});
            if (!added) it->second = {std::min(it->second.first, m->rank), std::max(it->second.second, m->rank)};
        }

    ReplayedWorld world;
    struct Counted {
        QString date;
        qint64 id;
        double quantity, value;
        double receipt_cost;  // a receipt's unit cost above zero, else 0
    };
    std::vector<Counted> book;
    // What the moves counted so far hold at the end of `date`, and the cost
    // of the latest receipt with one among them, in the order of date and id.
    const auto held = [&book](const QString& date) {
        double quantity = 0, value = 0;
        std::pair<QString, qint64> latest;
        double last_receipt_cost = 0;
        for (const Counted& c : book)
            if (c.date <= date) {
                quantity += c.quantity;
                value += c.value;
                if (c.receipt_cost > 0 && std::pair{c.date, c.id} >= latest) {
                    latest = {c.date, c.id};
                    last_receipt_cost = c.receipt_cost;
                }
            }
        return std::tuple{quantity, value, last_receipt_cost};
    };
    // What the split puts into the stock over the moves it sees, those
    // already replayed at their replayed value, the others as stored.
    const auto split_amount = [&](qint64 voucher, const ReplaySplit& s) {
        const qint64 last = split_ranks.at(voucher).second;
        // Voided, it sees nothing written after its void: the void settled
        // what it split. Nor does it see what was written after the next
        // void of this world: that void settled what its voucher's going
        // changed of the split, and the moves written after it read the
        // books without that voucher (the next world, where the split
        // stands too).
        double settled = std::numeric_limits<double>::infinity();
        for (const ReplayItem::Void& v : books.voids)
            if (v.voided == voucher || (!excluded.count(v.id) && v.threshold > static_cast<double>(last)))
                settled = std::min(settled, v.threshold);
        std::map<QString, std::pair<double, double>> change_of_day;
        std::map<qint64, double> other_splits;  // seen, as stored
        for (const ReplayMove* m : order) {
            if (m->voucher_id == voucher || (m->rank > last && (m->date >= s.date || m->of_void)) ||
                static_cast<double>(m->rank) > settled)
                continue;
            auto& [q, v] = change_of_day[m->date];
            q += m->signed_quantity();
            if (m->value_only && books.splits.count(m->voucher_id)) {
                other_splits[m->voucher_id] += m->signed_value();
                continue;
            }
            v += world.move_value.count(m->id) ? world.move_value.at(m->id) : m->signed_value();
        }
        for (const auto& [other, stored] : other_splits) {
            const auto replayed = world.split_value.find(other);
            change_of_day[books.splits.at(other).date].second +=
                replayed == world.split_value.end() ? stored : replayed->second;
        }
        double quantity = 0, value = 0;
        std::vector<std::tuple<QString, double, double>> ends;
        for (const auto& [day, c] : change_of_day) {
            quantity += c.first;
            value += c.second;
            ends.emplace_back(day, quantity, value);
        }
        const auto as_of = [&ends](const QString& day) {
            std::pair<double, double> at{0, 0};
            for (const auto& [d, q, v] : ends)
                if (d <= day) at = {q, v};
            return at;
        };
        const auto least_from = [&](const QString& day) {
            std::pair<double, double> least = as_of(day);
            for (const auto& [d, q, v] : ends)
                if (d > day) {
                    least.first = std::min(least.first, q);
                    least.second = std::min(least.second, v);
                }
            return least;
        };
        // A lowering never takes more than the goods hold from its date on.
        const auto capped = [&](double amount) {
            const auto at = as_of(s.date);
            if (at.first <= 1e-6 || !(at.second > 0) || !(amount > 0)) return 0.0;
            const auto through = least_from(s.date);
            if (through.first <= 1e-6 || !(through.second > 0)) return 0.0;
            const double cap = std::min(through.first * (at.second / at.first), through.second);
            const double taken = std::min(amount, std::floor(cap + 1e-6));
            return taken > 0 ? taken : 0.0;
        };
        if (s.kind == ReplaySplit::Kind::reduction) {
            const auto at = as_of(s.date);
            if (at.first <= 1e-6) return 0.0;
            const double through = std::clamp(least_from(s.date).first, 0.0, at.first);
            return -capped(std::nearbyint(s.amount * through / at.first));
        }
        if (!(s.received > 0)) return 0.0;
        double units = std::clamp(least_from(s.start).first, 0.0, s.received);
        if (units <= 1e-6) units = 0;
        if (s.kind == ReplaySplit::Kind::cost) {
            double in_stock = 0;
            for (const double share : s.shares) in_stock += std::nearbyint(std::max(0.0, share) * units / s.received);
            return in_stock;
        }
        const double share = std::nearbyint(s.amount * units / s.received);
        return s.raises ? share : -capped(share);
    };
    for (const ReplayMove* m : order) {
        if (neutral.count(m->id)) {
            world.move_value[m->id] = m->signed_value();
            continue;
        }
        if (m->value_only && books.splits.count(m->voucher_id)) {
            if (!world.split_value.count(m->voucher_id)) {
                const double amount = split_amount(m->voucher_id, books.splits.at(m->voucher_id));
                world.split_value[m->voucher_id] = amount;
                book.push_back({books.splits.at(m->voucher_id).date, m->id, 0, amount, 0});
            }
            continue;
        }
        double value = m->signed_value();
        if (!m->in && !m->value_only && !m->of_void) {
            const auto [quantity, worth, last_receipt_cost] = held(m->date);
            if (quantity >= m->quantity - 1e-6)
                value = -m->quantity * replayed_issue_cost(quantity, worth, m->quantity, last_receipt_cost);
        }
        world.move_value[m->id] = value;
        book.push_back({m->date, m->id, m->signed_quantity(), value, m->in && !m->value_only ? m->cost : 0});
    }
    return world;
}

// A move, a split or a void whose stored value is not what the replay
// gives.
struct ReplayDifference {
    qint64 item_id = 0;
    qint64 voucher_id = 0;
    std::string what;
    double stored = 0;
    double replayed = 0;
};

// The worlds of an item's books: world w without the vouchers of the first w
// voids and those voids, replayed; a move of a rank is worth what the world
// it was written in gives it.
struct ReplayWorlds {
    std::vector<std::set<qint64>> excluded;
    std::vector<ReplayedWorld> worlds;
    std::vector<double> thresholds;
    size_t world_of(double rank) const {
        size_t w = 0;
        while (w < thresholds.size() && thresholds[w] < rank) ++w;
        return w;
    }
};

inline ReplayWorlds replay_worlds(const ReplayItem& books) {
    ReplayWorlds out;
    out.excluded.push_back({});
    for (const ReplayItem::Void& v : books.voids) {
        std::set<qint64> next = out.excluded.back();
        next.insert(v.id);
        next.insert(v.voided);
        out.excluded.push_back(std::move(next));
        out.thresholds.push_back(v.threshold);
    }
    for (const auto& e : out.excluded) out.worlds.push_back(replay_world(books, e));
    return out;
}

inline std::vector<ReplayDifference> replay_differences_of(qint64 item, const ReplayItem& books) {
    std::vector<ReplayDifference> out;
    const ReplayWorlds replayed = replay_worlds(books);
    const std::vector<std::set<qint64>>& excluded = replayed.excluded;
    const std::vector<ReplayedWorld>& worlds = replayed.worlds;
    const auto world_of = [&replayed](double rank) { return replayed.world_of(rank); };
    // A voided voucher and its void stand as they were written: what
    // counted them is what is checked.
    const std::set<qint64>& paired = excluded.back();
    std::map<qint64, double> split_stored;
    std::map<qint64, qint64> split_last;
    for (const ReplayMove& m : books.moves) {
        if (m.value_only && books.splits.count(m.voucher_id)) {
            split_stored[m.voucher_id] += m.signed_value();
            split_last[m.voucher_id] = std::max(split_last[m.voucher_id], m.rank);
            continue;
        }
        if (m.in || m.value_only || m.of_void || paired.count(m.voucher_id)) continue;
        const ReplayedWorld& world = worlds[world_of(static_cast<double>(m.rank))];
        const auto found = world.move_value.find(m.id);
        if (found == world.move_value.end()) continue;
        if (std::abs(found->second - m.signed_value()) > 0.5)
            out.push_back({item, m.voucher_id, "issue", m.signed_value(), found->second});
    }
    for (const auto& [voucher, stored] : split_stored) {
        if (paired.count(voucher)) continue;
        const ReplayedWorld& world = worlds[world_of(static_cast<double>(split_last[voucher]))];
        const auto found = world.split_value.find(voucher);
        if (found == world.split_value.end()) continue;
        if (std::abs(found->second - stored) > 1.01) out.push_back({item, voucher, "split", stored, found->second});
    }
    // The voids: the stored moves together worth what the last world
    // holds, the books as if no voided voucher nor its void had been.
    if (!books.voids.empty()) {
        const ReplayedWorld& last = worlds.back();
        double stored = 0, replayed = 0;
        for (const ReplayMove& m : books.moves) {
            stored += m.signed_value();
            if (paired.count(m.voucher_id) || (m.value_only && books.splits.count(m.voucher_id))) continue;
            const auto found = last.move_value.find(m.id);
            if (found != last.move_value.end()) replayed += found->second;
        }
        for (const auto& [voucher, amount] : last.split_value) replayed += amount;
        if (std::abs(replayed - stored) > 0.51 * static_cast<double>(books.voids.size()) + 0.5)
            out.push_back({item, books.voids.back().id, "voids", stored, replayed});
    }
    return out;
}

// Every difference of the books from the replay.
inline std::vector<ReplayDifference> replay_differences(db::Connection& conn) {
    std::vector<ReplayDifference> out;
    for (const auto& [item, books] : replay_books(conn))
        for (ReplayDifference& d : replay_differences_of(item, books)) out.push_back(std::move(d));
    return out;
}

// The differences as a text, for a failure message; empty when none.
inline std::string replay_differences_text(db::Connection& conn) {
    std::string text;
    for (const ReplayDifference& d : replay_differences(conn)) {
        const QString number =
            db::scalar(conn, "SELECT voucher_no || ' ' || voucher_type FROM vouchers WHERE id=?", {d.voucher_id})
                .toString();
        text += "item " + std::to_string(d.item_id) + ", " + d.what + " of " + number.toStdString() + ": stored " +
                std::to_string(d.stored) + ", replayed " + std::to_string(d.replayed) + "\n";
    }
    return text;
}

// What the void of `voucher` would put into the item's stock, as the replay
// gives it: the books without the other vouchers voided so far (and without
// its own void, where it has one), less those without it too.
inline double replayed_void(const ReplayItem& books, qint64 voucher) {
    std::set<qint64> before;
    for (const ReplayItem::Void& v : books.voids) {
        before.insert(v.id);
        if (v.voided != voucher) before.insert(v.voided);
    }
    std::set<qint64> after = before;
    after.insert(voucher);
    const auto end_of = [&books](const std::set<qint64>& excluded) {
        const ReplayedWorld world = replay_world(books, excluded);
        double total = 0;
        for (const ReplayMove& m : books.moves)
            if (!excluded.count(m.voucher_id) && !(m.value_only && books.splits.count(m.voucher_id)) &&
                world.move_value.count(m.id))
                total += world.move_value.at(m.id);
        for (const auto& [voucher_id, amount] : world.split_value) total += amount;
        return total;
    };
    return end_of(after) - end_of(before);
}

// What a change from `before` to `after` (one item's books) moves from the
// goods held to the goods gone: what the issues in both would take more
// (below zero, less), each in the world it was written in.
inline double replayed_value_moved(const ReplayItem& before, const ReplayItem& after) {
    const auto values = [](const ReplayItem& books) {
        const ReplayWorlds replayed = replay_worlds(books);
        std::map<qint64, double> out;
        for (const ReplayMove& m : books.moves) {
            if (m.in || m.value_only || m.of_void) continue;
            const ReplayedWorld& world = replayed.worlds[replayed.world_of(static_cast<double>(m.rank))];
            if (world.move_value.count(m.id)) out[m.id] = world.move_value.at(m.id);
        }
        return out;
    };
    const std::map<qint64, double> was = values(before), now = values(after);
    double moved = 0;
    for (const auto& [id, value] : now)
        if (was.count(id)) moved += was.at(id) - value;
    return moved;
}

// What the void of `voucher` would book on 632 for the goods gone: what the
// moves that counted it would have taken more without it (below zero, less).
inline double replayed_gone_without(const ReplayItem& books, qint64 voucher) {
    double stored = 0;
    for (const ReplayMove& m : books.moves)
        if (m.voucher_id == voucher) stored += m.signed_value();
    return -(replayed_void(books, voucher) + stored);
}

}  // namespace testing_support

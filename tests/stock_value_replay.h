#pragma once
// An independent recomputation of what a change to an item's moves does to
// the goods gone, for the tests of the stock guard: every issue took the
// average of its day over the moves written before it (in the order of
// inventory_moves.entry_rank, or the id where it has none) and dated on or
// before its day, all of the goods on hand when it took the whole quantity.
// Each issue's cost is worked out again, one by one from the whole history,
// over the books before and after the change: in the books after it, an
// issue takes its stored cost moved by what the change moves of it, so that
// what counted an issue the change moved is moved too. Transfers (an "OUT"
// and an "IN" of one voucher, day, quantity and cost) move no value;
// value-only moves and a void's moves (at the voided voucher's cost) keep
// theirs; an issue the change takes away stays as it
// stood, one it writes counts for nothing; an issue either book is short of
// keeps its cost. What the issues present before and after would have
// taken more is the value the change moved from the goods held to the
// goods gone.
#include "core/db.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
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
    bool of_void = false;  // a move of a void: at the voided voucher's cost, not the average
    double signed_quantity() const { return in ? quantity : -quantity; }
    double signed_value() const { return (in ? 1 : -1) * quantity * cost; }
};

// Every move of every item, by item.
inline std::map<qint64, std::vector<ReplayMove>> replay_moves(db::Connection& conn) {
    std::map<qint64, std::vector<ReplayMove>> out;
    for (const db::Row& r : db::query(conn,
                                      "SELECT m.id, COALESCE(m.entry_rank, m.id) AS rank, m.item_id, m.move_date, "
                                      "m.move_type, m.quantity, m.unit_cost, COALESCE(m.voucher_id, 0) AS voucher_id, "
                                      "m.value_only, v.voucher_type FROM inventory_moves m "
                                      "LEFT JOIN vouchers v ON v.id = m.voucher_id ORDER BY m.id"))
        out[r.integer("item_id")].push_back({r.integer("id"), r.integer("rank"), r.text("move_date"),
                                             r.text("move_type") == "IN", r.real("quantity"), r.real("unit_cost"),
                                             r.integer("voucher_id"), r.integer("value_only") == 1,
                                             r.text("voucher_type") == "HDH"});
    return out;
}

// The unit cost of an issue of `quantity` out of `held` units worth `value`.
inline double replayed_issue_cost(double held, double value, double quantity) {
    if (held <= 1e-6) return 0;
    if (std::abs(quantity - held) <= 1e-6 && value > 1e-6) return value / quantity;
    return value > 1e-6 ? value / held : 0;
}

// The value the change from `before` to `after` (one item's moves) moved
// from the goods held to the goods gone: what the issues would have taken
// more; below zero, less.
inline double replayed_value_moved(const std::vector<ReplayMove>& before, const std::vector<ReplayMove>& after) {
    std::set<qint64> in_before, in_after;
    std::map<qint64, ReplayMove> all;
    for (const ReplayMove& m : before) {
        in_before.insert(m.id);
        all[m.id] = m;
    }
    for (const ReplayMove& m : after) {
        in_after.insert(m.id);
        all[m.id] = m;
    }
    // The halves of the transfers.
    std::set<qint64> neutral;
    for (const auto& [id, out] : all) {
        if (out.in || out.value_only || out.voucher_id == 0 || neutral.count(id)) continue;
        for (const auto& [other, back] : all)
            if (back.in && !back.value_only && !neutral.count(other) && back.voucher_id == out.voucher_id &&
                back.date == out.date && back.quantity == out.quantity && back.cost == out.cost) {
                neutral.insert(id);
                neutral.insert(other);
                break;
            }
    }
    std::vector<ReplayMove> order;
    for (const auto& [id, m] : all)
        if (!neutral.count(id)) order.push_back(m);
    std::sort(order.begin(), order.end(),
              [](const ReplayMove& a, const ReplayMove& b) { return std::tie(a.rank, a.id) < std::tie(b.rank, b.id); });
    // What each book holds: the moves taken so far, with the value they
    // carry in it.
    struct Counted {
        QString date;
        double quantity, value;
    };
    std::vector<Counted> was, now;
    const auto held = [](const std::vector<Counted>& book, const QString& date) {
        double quantity = 0, value = 0;
        for (const Counted& c : book)
            if (c.date <= date) {
                quantity += c.quantity;
                value += c.value;
            }
        return std::pair{quantity, value};
    };
    double moved = 0;
    for (const ReplayMove& m : order) {
        const bool b = in_before.count(m.id) > 0, a = in_after.count(m.id) > 0;
        if (m.in || m.value_only || m.of_void) {
            if (b) was.push_back({m.date, m.signed_quantity(), m.signed_value()});
            if (a) now.push_back({m.date, m.signed_quantity(), m.signed_value()});
            continue;
        }
        if (!b) continue;
        const auto [was_held, was_value] = held(was, m.date);
        const auto [now_held, now_value] = held(now, m.date);
        double shift = 0;
        if (was_held >= m.quantity - 1e-6 && now_held >= m.quantity - 1e-6)
            shift = replayed_issue_cost(now_held, now_value, m.quantity) -
                    replayed_issue_cost(was_held, was_value, m.quantity);
        was.push_back({m.date, -m.quantity, -m.quantity * m.cost});
        now.push_back({m.date, -m.quantity, -m.quantity * (m.cost + shift)});
        if (a) moved += m.quantity * shift;
    }
    return moved;
}

// The same, for taking the receipts and value-only moves of `voucher_id` out
// of one item's moves (what a void of it books): its issues stay.
inline double replayed_value_moved_without(const std::vector<ReplayMove>& moves, qint64 voucher_id) {
    std::vector<ReplayMove> after;
    for (const ReplayMove& m : moves)
        if (m.voucher_id != voucher_id || (!m.in && !m.value_only)) after.push_back(m);
    return replayed_value_moved(moves, after);
}

// A later purchase cost or a purchase price reduction that is not voided,
// of one item, as its split reads the books: it sees every move but its own
// and those written after it (a rank above its last move's id) dated on or
// after its date; a later cost shares out its receipts' amounts by the
// units of the receipts the item held from their date on (capped at what
// they received), a reduction takes at most the least held from its date
// on at the day's average, never more than the least value held. An
// adjusting invoice of a receipt's price shares out the item's part as a
// later cost does, a lowering of it held to what a reduction could take.
struct ReplaySplit {
    qint64 voucher_id = 0;
    qint64 item_id = 0;
    bool cost = false;
    QString date;
    QString start;
    qint64 last_id = 0;
    double received = 0;
    std::vector<double> shares;  // a later cost's, of this item's receipts
    double amount = 0;           // a reduction's; an adjusting invoice's share of the item
    bool adjusting = false;      // an adjusting invoice of a receipt's price,
    bool raises = false;         // which raised the goods' value or lowered it
};

inline std::vector<ReplaySplit> replay_splits(db::Connection& conn) {
    std::vector<ReplaySplit> out;
    for (const db::Row& r : db::query(
             conn,
             "SELECT v.id, m.item_id, v.voucher_type, v.voucher_date, v.adjusted_voucher_id, MAX(m.id) AS last_id, "
             "TOTAL(CASE WHEN m.move_type = 'IN' THEN 1 ELSE -1 END * m.quantity * m.unit_cost) AS shifted "
             "FROM vouchers v JOIN inventory_moves m ON m.voucher_id = v.id WHERE m.value_only = 1 "
             "AND v.voucher_type IN ('PCPM', 'GGHM', 'HDBS') AND v.id NOT IN "
             "(SELECT voided_voucher_id FROM vouchers WHERE voided_voucher_id IS NOT NULL) "
             "GROUP BY v.id, m.item_id ORDER BY v.id, m.item_id")) {
        ReplaySplit s;
        s.voucher_id = r.integer("id");
        s.item_id = r.integer("item_id");
        s.cost = r.text("voucher_type") == "PCPM";
        s.date = s.start = r.text("voucher_date");
        s.last_id = r.integer("last_id");
        if (r.text("voucher_type") == "HDBS") {
            // Its goods spread over the receipt's items by the value they
            // came in at; this item's part on its units held since.
            s.adjusting = true;
            s.raises = r.real("shifted") > 0;
            const qint64 receipt = r.integer("adjusted_voucher_id");
            const auto of_item = db::query_one(
                conn,
                "SELECT TOTAL(CASE WHEN item_id = ?2 THEN quantity END) AS q, "
                "MIN(CASE WHEN item_id = ?2 THEN move_date END) AS d, "
                "TOTAL(CASE WHEN item_id = ?2 THEN quantity * unit_cost END) AS item_value, "
                "TOTAL(quantity * unit_cost) AS value FROM inventory_moves WHERE voucher_id = ?1 AND move_type = 'IN'",
                {receipt, s.item_id});
            const double goods = db::scalar(conn,
                                            "SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? AND "
                                            "debit_account NOT LIKE '133%' AND credit_account NOT LIKE '133%'",
                                            {s.voucher_id})
                                     .toDouble();
            s.received = of_item->real("q");
            if (of_item->real("value") > 0) s.amount = goods * of_item->real("item_value") / of_item->real("value");
            if (!of_item->text("d").isEmpty() && of_item->text("d") <= s.date) s.start = of_item->text("d");
        } else if (s.cost) {
            for (const db::Row& a : db::query(conn,
                                              "SELECT a.amount, m.voucher_id FROM purchase_cost_allocations a "
                                              "JOIN inventory_moves m ON m.id = a.move_id WHERE a.voucher_id = ? "
                                              "AND m.item_id = ? AND a.in_receipt_cost = 0 ORDER BY a.id",
                                              {s.voucher_id, s.item_id}))
                s.shares.push_back(a.real("amount"));
            const auto received = db::query_one(
                conn,
                "SELECT TOTAL(quantity) AS q, MIN(move_date) AS d FROM inventory_moves WHERE item_id = ? "
                "AND move_type = 'IN' AND value_only = 0 AND voucher_id IN (SELECT m.voucher_id FROM "
                "purchase_cost_allocations a JOIN inventory_moves m ON m.id = a.move_id WHERE a.voucher_id = ?)",
                {s.item_id, s.voucher_id});
            s.received = received->real("q");
            if (!received->text("d").isEmpty() && received->text("d") <= s.date) s.start = received->text("d");
        } else {
            s.amount = db::scalar(conn,
                                  "SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? "
                                  "AND credit_account NOT LIKE '133%'",
                                  {s.voucher_id})
                           .toDouble();
        }
        out.push_back(std::move(s));
    }
    return out;
}

// What the split puts into the stock over the moves of its item it sees.
inline double replayed_split_in_stock(const std::vector<ReplayMove>& moves, const ReplaySplit& s) {
    // The end of each day: (quantity, value).
    std::map<QString, std::pair<double, double>> change_of_day;
    for (const ReplayMove& m : moves) {
        if (m.voucher_id == s.voucher_id || (m.rank > s.last_id && m.date >= s.date)) continue;
        auto& [q, v] = change_of_day[m.date];
        q += m.signed_quantity();
        v += m.signed_value();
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
    if (s.cost) {
        if (!(s.received > 0)) return 0;
        double held = std::clamp(least_from(s.start).first, 0.0, s.received);
        if (held <= 1e-6) held = 0;
        double in_stock = 0;
        for (const double share : s.shares) in_stock += std::nearbyint(std::max(0.0, share) * held / s.received);
        return in_stock;
    }
    const auto lowered = [&](double amount) {
        const auto at_date = as_of(s.date);
        if (at_date.first <= 1e-6 || !(at_date.second > 0) || !(amount > 0)) return 0.0;
        const auto through = least_from(s.date);
        if (through.first <= 1e-6 || !(through.second > 0)) return 0.0;
        const double cap = std::min(through.first * (at_date.second / at_date.first), through.second);
        const double taken = std::min(std::floor(amount), std::floor(cap + 1e-6));
        return taken > 0 ? taken : 0.0;
    };
    if (s.adjusting) {
        if (!(s.received > 0)) return 0;
        const double held = std::clamp(least_from(s.start).first, 0.0, s.received);
        const double share = held <= 1e-6 ? 0.0 : std::nearbyint(s.amount * held / s.received);
        return s.raises ? share : lowered(share);
    }
    return lowered(s.amount);
}

}  // namespace testing_support

// What a void of a voucher books on its own date for the goods that went out
// since, or the splits written since, at a value that counted it.
#include "stock/stock_guard.h"
#include "stock/stock_guard_replay.h"
#include "stock/stock_guard_value_moved.h"

#include "core/numtext.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace stock_guard {

GoneOfVoucher gone_of_voucher(db::Connection& conn, qint64 voucher_id) {
    GoneOfVoucher out;
    const QSet<qint64> voids = voids_of(conn);
    std::vector<qint64> issues, short_issues;
    for (const db::Row& r : db::query(conn,
                                      QStringLiteral("SELECT item_id, MIN(move_date) AS first_date, "
                                                     "MIN(COALESCE(entry_rank, id)) AS first_rank FROM inventory_moves "
                                                     "WHERE voucher_id = ? GROUP BY item_id ORDER BY item_id"),
                                      {voucher_id})) {
        const qint64 item_id = r.integer(QStringLiteral("item_id"));
        std::vector<VoidPair> pairs = void_pairs(conn, item_id);
        // From the first of its moves, of the voids' before it, and of the
        // splits written after it (dated before it too): what may have
        // counted it.
        QString from = r.text(QStringLiteral("first_date"));
        const QString reached = first_day_of(conn, item_id, pairs);
        if (!reached.isEmpty()) from = std::min(from, reached);
        const QVariant split = db::scalar(conn,
                                          QStringLiteral("SELECT MIN(move_date) FROM inventory_moves INDEXED BY "
                                                         "idx_moves_value_only WHERE item_id = ? AND value_only = 1 "
                                                         "AND COALESCE(entry_rank, id) > ?"),
                                          {item_id, r.integer(QStringLiteral("first_rank"))});
        if (!split.isNull()) from = std::min(from, split.toString());
        Timeline timeline = load(conn, item_id, from);
        const qint64 first = first_rank_of({&timeline});
        double stored = 0;
        for (const Move& m : timeline.moves)
            if (m.voucher_id == voucher_id) stored += m.signed_value();
        // The void as one more pair, written after every move.
        pairs.push_back({-1, voucher_id});
        const ReplayBook book = replay_book(conn, item_id, std::move(timeline), pairs, voids, first);
        const Replayed replayed = replay(book);
        const size_t without = pairs.size(), with = without - 1;
        // Unrounded, as every move's value is: the goods it leaves behind
        // are worth what the replay gives them, nothing on no units.
        const double gone = replayed.void_worth(book, with) + stored;
        std::vector<std::pair<const Move*, double>> took;
        for (const Move& m : book.timeline.moves) {
            if (m.voucher_id == voucher_id || !replayed_issue(book, m)) continue;
            if (replayed.short_of[without].contains(m.id) && !replayed.short_of[with].contains(m.id)) {
                if (out.short_date.isEmpty() || m.date < out.short_date) out.short_date = m.date;
                if (std::find(short_issues.begin(), short_issues.end(), m.voucher_id) == short_issues.end())
                    short_issues.push_back(m.voucher_id);
            }
            const auto a = replayed.value(with, m.id), b = replayed.value(without, m.id);
            if (!a || !b) continue;
            if (std::abs(*b - *a) >= 0.5) took.emplace_back(&m, *b - *a);
        }
        if (numtext::sql_round(gone) == 0) continue;
        out.of_item[item_id] = gone;
        std::sort(took.begin(), took.end(), [](const auto& a, const auto& b) {
            return std::tie(a.first->date, a.first->id) < std::tie(b.first->date, b.first->id);
        });
        for (const auto& [m, amount] : took) {
            out.last_issue = std::max(out.last_issue, m->date);
            if (m->voucher_id != 0 && std::find(issues.begin(), issues.end(), m->voucher_id) == issues.end())
                issues.push_back(m->voucher_id);
        }
    }
    out.issues = voucher_numbers(conn, issues);
    out.short_issues = voucher_numbers(conn, short_issues);
    return out;
}

}  // namespace stock_guard

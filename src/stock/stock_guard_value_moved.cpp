// The stock guard's value moved between the goods held and the goods gone.
#include "stock/stock_guard_value_moved.h"

#include <QStringList>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace stock_guard {

double cost_of_issue(double held, double value, double quantity) {
    if (held <= STOCK_EPSILON) return 0;
    if (std::abs(quantity - held) <= STOCK_EPSILON && value > STOCK_EPSILON) return value / quantity;
    if (value <= STOCK_EPSILON) return 0;
    return value / held;
}

Moved value_moved(db::Connection& conn, qint64 item_id, const Timeline& before, const Timeline& after,
                  const QSet<qint64>& voids) {
    struct Entry {
        const Move* move;
        bool in_before = false, in_after = false;
        bool issue = false, neutral = false;
        size_t day = 0;
    };
    std::map<qint64, Entry> entries;  // by id
    for (const Move& m : before.moves) entries[m.id] = {&m, true, false};
    for (const Move& m : after.moves) {
        auto [it, added] = entries.try_emplace(m.id, Entry{&m, false, true});
        if (!added) it->second.in_after = true;
    }
    // The halves of a transfer: an "OUT" and an "IN" of one voucher, day,
    // quantity and cost.
    std::map<std::tuple<qint64, QString, double, double>, std::vector<Entry*>> outs;
    for (auto& [id, e] : entries) {
        const Move& m = *e.move;
        e.issue = !m.in && !m.value_only && !voids.contains(m.voucher_id);
        if (e.issue && m.voucher_id != 0) outs[{m.voucher_id, m.date, m.quantity, m.cost}].push_back(&e);
    }
    for (auto& [id, e] : entries) {
        const Move& m = *e.move;
        if (!m.in || m.value_only || m.voucher_id == 0) continue;
        auto found = outs.find({m.voucher_id, m.date, m.quantity, m.cost});
        if (found == outs.end() || found->second.empty()) continue;
        found->second.back()->neutral = true;
        found->second.pop_back();
        e.neutral = true;
    }
    qint64 first_issue = 0;
    bool any_issue = false;
    for (const auto& [id, e] : entries)
        if (e.issue && !e.neutral && e.in_before && (!any_issue || e.move->vis < first_issue)) {
            first_issue = e.move->vis;
            any_issue = true;
        }
    if (!any_issue) return {};

    // The moves dated before `from` that the first issues did not count.
    std::vector<Move> early;
    {
        SQLite::Statement stmt(
            conn, std::string(MOVE_COLUMNS) +
                      "WHERE item_id=? AND move_date<? AND id>?3 AND COALESCE(entry_rank, id)>?3 ORDER BY id");
        db::bind_all(stmt, {item_id, before.from, first_issue});
        while (stmt.executeStep()) early.push_back(read_move(stmt));
    }
    double open_quantity = before.open_quantity, open_value = before.open_value;
    for (const Move& m : early) {
        open_quantity -= m.signed_quantity();
        open_value -= m.signed_value();
    }

    std::vector<QString> dates;
    for (const Move& m : early) dates.push_back(m.date);
    for (const auto& [id, e] : entries) dates.push_back(e.move->date);
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    const auto rank = [&dates](const QString& date) {
        return static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), date) - dates.begin());
    };
    for (auto& [id, e] : entries) e.day = rank(e.move->date);

    struct Step {
        qint64 vis, id;
        const Move* early;
        Entry* entry;
    };
    std::vector<Step> steps;
    for (const Move& m : early) steps.push_back({m.vis, m.id, &m, nullptr});
    for (auto& [id, e] : entries)
        if (!e.neutral) steps.push_back({e.move->vis, id, nullptr, &e});
    std::sort(steps.begin(), steps.end(),
              [](const Step& a, const Step& b) { return std::tie(a.vis, a.id) < std::tie(b.vis, b.id); });

    DaySums was(dates.size()), now(dates.size());
    Moved moved;
    std::vector<std::pair<const Move*, double>> moved_issues;
    for (const Step& step : steps) {
        if (step.early) {
            const size_t day = rank(step.early->date);
            was.add(day, step.early->signed_quantity(), step.early->signed_value());
            now.add(day, step.early->signed_quantity(), step.early->signed_value());
            continue;
        }
        const Entry& e = *step.entry;
        const Move& m = *e.move;
        if (!e.issue) {
            if (e.in_before) was.add(e.day, m.signed_quantity(), m.signed_value());
            if (e.in_after) now.add(e.day, m.signed_quantity(), m.signed_value());
            continue;
        }
        if (!e.in_before) continue;  // an issue the change wrote: nothing counted it
        const auto [was_held, was_value] = was.through(e.day);
        const auto [now_held, now_value] = now.through(e.day);
        // Where either book is short of the issue, it has no average to
        // take: its cost stays.
        const bool covered = open_quantity + was_held >= m.quantity - STOCK_EPSILON &&
                             open_quantity + now_held >= m.quantity - STOCK_EPSILON;
        const double shift = covered ? cost_of_issue(open_quantity + now_held, open_value + now_value, m.quantity) -
                                           cost_of_issue(open_quantity + was_held, open_value + was_value, m.quantity)
                                     : 0.0;
        was.add(e.day, -m.quantity, -m.quantity * m.cost);
        now.add(e.day, -m.quantity, -m.quantity * (m.cost + shift));
        if (!e.in_after) continue;
        moved.amount += m.quantity * shift;
        if (std::abs(m.quantity * shift) >= 0.5) moved_issues.emplace_back(&m, m.quantity * shift);
    }
    std::sort(moved_issues.begin(), moved_issues.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first->date, a.first->id) < std::tie(b.first->date, b.first->id);
    });
    for (const auto& [m, amount] : moved_issues) {
        moved.last_date = m->date;
        if (m->voucher_id != 0 &&
            std::find(moved.issues.begin(), moved.issues.end(), m->voucher_id) == moved.issues.end())
            moved.issues.push_back(m->voucher_id);
    }
    return moved;
}

// The numbers of the vouchers (at most five, then "…").
QString voucher_numbers(db::Connection& conn, const std::vector<qint64>& ids) {
    QStringList numbers;
    for (const qint64 id : ids) {
        if (numbers.size() == 5) {
            numbers << QStringLiteral("…");
            break;
        }
        numbers << db::scalar(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id=?"), {id}).toString();
    }
    return numbers.join(QStringLiteral(", "));
}

}  // namespace stock_guard

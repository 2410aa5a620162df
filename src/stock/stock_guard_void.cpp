// What a void of a voucher's receipts and value-only moves books on its own
// date for the goods that went out since at a cost that counted them.
#include "stock/stock_guard.h"
#include "stock/stock_guard_value_moved.h"

#include <algorithm>
#include <cmath>

namespace stock_guard {

GoneOfVoucher gone_of_voucher(db::Connection& conn, qint64 voucher_id) {
    GoneOfVoucher out;
    const QSet<qint64> voids = voids_of(conn);
    // A later cost of its receipts or an adjusting invoice of it voided
    // before it, and that one's void, settled between them what the goods
    // held and gone took of its value: the receipts are judged as if
    // neither had been.
    QSet<qint64> settled;
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT DISTINCT a.voucher_id, h.id AS void_id FROM inventory_moves im "
                                  "JOIN purchase_cost_allocations a ON a.move_id = im.id "
                                  "JOIN vouchers h ON h.voided_voucher_id = a.voucher_id WHERE im.voucher_id = ?1 "
                                  "UNION SELECT a.id, h.id FROM vouchers a JOIN vouchers h "
                                  "ON h.voided_voucher_id = a.id WHERE a.adjusted_voucher_id = ?1"),
                   {voucher_id})) {
        settled.insert(r.integer(QStringLiteral("voucher_id")));
        settled.insert(r.integer(QStringLiteral("void_id")));
    }
    const auto unsettled = [&settled](Timeline& timeline) {
        std::erase_if(timeline.moves,
                      [&settled](const Move& m) { return m.value_only && settled.contains(m.voucher_id); });
    };
    // The first day of their value-only moves, by item.
    std::map<qint64, QString> settled_from;
    if (!settled.isEmpty()) {
        db::Params params;
        const QString marks = db::placeholders(std::vector<qint64>(settled.begin(), settled.end()), params);
        for (const db::Row& r :
             db::query(conn,
                       QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM inventory_moves WHERE "
                                      "value_only = 1 AND voucher_id IN (%1) GROUP BY item_id")
                           .arg(marks),
                       params))
            settled_from[r.integer(QStringLiteral("item_id"))] = r.text(QStringLiteral("first_date"));
    }
    std::vector<qint64> issues;
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM inventory_moves "
                                  "WHERE voucher_id = ? AND (move_type = 'IN' OR value_only = 1) "
                                  "GROUP BY item_id ORDER BY item_id"),
                   {voucher_id})) {
        const qint64 item_id = r.integer(QStringLiteral("item_id"));
        // Read from the first of its moves or theirs: those dated before it
        // go from the books as well.
        QString from = r.text(QStringLiteral("first_date"));
        if (const auto first = settled_from.find(item_id); first != settled_from.end())
            from = std::min(from, first->second);
        Timeline before = load(conn, item_id, from);
        unsettled(before);
        Timeline after = before;
        // Its receipts and value-only moves go; its issues stay.
        std::erase_if(after.moves,
                      [voucher_id](const Move& m) { return m.voucher_id == voucher_id && (m.in || m.value_only); });
        const Moved moved = value_moved(conn, item_id, before, after, voids);
        const double gone = -std::nearbyint(moved.amount);
        if (gone == 0) continue;
        out.of_item[item_id] = gone;
        out.last_issue = std::max(out.last_issue, moved.last_date);
        for (const qint64 id : moved.issues)
            if (std::find(issues.begin(), issues.end(), id) == issues.end()) issues.push_back(id);
    }
    out.issues = voucher_numbers(conn, issues);
    return out;
}

}  // namespace stock_guard

// The stock guard's splits.
#include "stock/stock_guard_splits.h"

#include "ledger/invoice_rate_parts.h"

#include <algorithm>
#include <cmath>

namespace stock_guard {

// Finds the vouchers that changed an item's value without moving units, and works out how much of
// each one's amount stays with the goods in stock. splits_of builds the plain records,
// read_receipts fills in the amounts and receipt data of one of them, and split_in_stock replays a
// timeline through seen_by and hands the balances to split_value. The order matters: a split not
// yet read has zero amounts and is worth nothing. PCPM and HDBS are measured against the units
// their receipts brought in, GGHM against its own amount alone.
bool follows_receipts(const Split& s) { return s.type == QLatin1String("PCPM") || s.type == QLatin1String("HDBS"); }

std::vector<Split> splits_of(db::Connection& conn, qint64 item_id) {
    std::vector<Split> out;
    // A voucher with several value-only moves gives one split, with the highest move id as its
    // last. Outgoing value counts as negative, so an IN of 500 and an OUT of 200 total 300 and the
    // split raises. Voided vouchers are left out.
    db::query_each_kept(
        conn,
        QStringLiteral("SELECT v.id, v.voucher_type, v.voucher_no, v.voucher_date, MAX(m.id) AS last_id, "
                       "TOTAL(CASE WHEN m.move_type = 'IN' THEN 1 ELSE -1 END * m.quantity * m.unit_cost) AS shifted "
                       "FROM inventory_moves m JOIN vouchers v ON v.id = m.voucher_id "
                       "WHERE m.item_id = ? AND m.value_only = 1 AND v.voucher_type IN ('PCPM', 'GGHM', 'HDBS') "
                       "AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id) "
                       "GROUP BY v.id ORDER BY v.voucher_date, v.id"),
        {item_id}, [&out](const db::Row& r) {
            const QString date = r.text(QStringLiteral("voucher_date"));
            // The date is passed twice: start begins as the split's own date, and read_receipts
            // may move it earlier.
            Split s{r.integer(QStringLiteral("id")),      r.text(QStringLiteral("voucher_type")),
                    r.text(QStringLiteral("voucher_no")), date,
                    r.integer(QStringLiteral("last_id")), date};
            s.raises = r.real(QStringLiteral("shifted")) > 0;
            out.push_back(std::move(s));
        });
    return out;
}

void read_receipts(db::Connection& conn, qint64 item_id, Split& s) {
    // Set before the early returns, so a reduction counts as read too.
    s.read = true;
    if (s.type == QLatin1String("GGHM")) {
        s.amount = db::scalar(conn,
                              QStringLiteral("SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? "
                                             "AND credit_account NOT LIKE '133%'"),
                              {s.voucher_id})
                       .toDouble();
        return;
    }
    if (!follows_receipts(s)) return;
    // Both subqueries take the voucher as ?1, so the query below can bind the same two parameters
    // for either type.
    const QString receipts = s.type == QLatin1String("PCPM")
                                 ? QStringLiteral(
                                       "SELECT rm.voucher_id FROM purchase_cost_allocations a JOIN inventory_moves rm "
                                       "ON rm.id = a.move_id WHERE a.voucher_id = ?1")
                                 : QStringLiteral("SELECT adjusted_voucher_id FROM vouchers WHERE id = ?1");
    // IN tests membership, so a receipt with two allocated lines of 10 and 5 units counts 15, not
    // 30 as a join would. An aggregate without GROUP BY gives one row even when nothing matches,
    // which is why r is read unchecked.
    const auto r =
        db::query_one(conn,
                      QStringLiteral("SELECT TOTAL(r.quantity) AS received, MIN(r.move_date) AS received_on "
                                     "FROM inventory_moves r INDEXED BY idx_moves_voucher WHERE r.voucher_id IN (%1) "
                                     "AND r.item_id = ?2 AND r.move_type = 'IN' AND r.value_only = 0")
                          .arg(receipts),
                      {s.voucher_id, item_id});
    if (s.type == QLatin1String("HDBS")) {
        // As the posting spread it: over the receipt's goods at the rate it
        // adjusts, by their value.
        const auto adjusting = db::query_one(
            conn,
            QStringLiteral("SELECT v.adjusted_voucher_id, (SELECT r.rate FROM vat_invoices r WHERE r.voucher_id = v.id "
                           "ORDER BY r.id LIMIT 1) AS rate, (SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id "
                           "= v.id AND debit_account NOT LIKE '133%' AND credit_account NOT LIKE '133%') AS goods "
                           "FROM vouchers v WHERE v.id = ?"),
            {s.voucher_id});
        if (adjusting && !adjusting->is_null(QStringLiteral("adjusted_voucher_id"))) {
            const std::map<qint64, double> shares = invoice_rate_parts::item_shares(
                conn, adjusting->integer(QStringLiteral("adjusted_voucher_id")),
                adjusting->text(QStringLiteral("rate")), adjusting->real(QStringLiteral("goods")));
            const auto found = shares.find(item_id);
            s.share = found == shares.end() ? 0.0 : found->second;
        }
    } else {
        // Emptied first, so that reading the same split again does not add its shares twice.
        s.shares.clear();
        db::query_each(conn,
                       QStringLiteral("SELECT a.amount FROM purchase_cost_allocations a JOIN inventory_moves m ON "
                                      "m.id = a.move_id WHERE a.voucher_id = ? AND m.item_id = ? AND "
                                      "a.in_receipt_cost = 0 ORDER BY a.id"),
                       {s.voucher_id, item_id},
                       [&s](const db::Row& a) { s.shares.push_back(a.real(QStringLiteral("amount"))); });
    }
    s.received = r->real(QStringLiteral("received"));
    const QString received_on = r->text(QStringLiteral("received_on"));
    // Dates compare as text. With no receipt found, or one dated after the split, start stays at
    // the split's own date.
    if (!received_on.isEmpty() && received_on <= s.date) s.start = received_on;
}

bool seen_by(const Split& s, const Move& m, const QSet<qint64>& voids) { return seen_by(s, m, voids, s.settled_at); }

bool seen_by(const Split& s, const Move& m, const QSet<qint64>& voids, double settled) {
    if (m.voucher_id == s.voucher_id || s.unseen.contains(m.voucher_id)) return false;
    if (static_cast<double>(m.vis) > settled) return false;
    // Being written later is not enough to hide a move. With last_move_id 50 and a split of 10
    // March, move 60 dated 8 March is seen, but dated 12 March it is not, and neither is a void
    // whatever its date. Move 40 dated 12 March is seen.
    return !(m.vis > s.last_move_id && (m.date >= s.date || voids.contains(m.voucher_id)));
}

double split_value(const Split& s, const std::function<inventory::Balance(const QString&)>& at,
                   const std::function<inventory::Balance(const QString&)>& least_from) {
    if (s.type == QLatin1String("GGHM")) return -inventory::reduction_held(s.amount, at(s.date), least_from(s.date));
    // Zero received also covers a split whose receipts were not read, and keeps the shares below
    // from being measured against no units.
    if (!follows_receipts(s) || !(s.received > 0)) return 0;
    // The least held counts, not the latest: if stock falls from 10 to 3 and later climbs to 12,
    // only 3 units can still come from the receipt.
    const double held = least_from(s.start).quantity;
    if (s.type == QLatin1String("PCPM")) {
        // trading_vouchers::allocate_purchase_cost: each receipt's share, in
        // proportion of the units received held from the receipts' date on.
        double in_stock = 0;
        for (const double share : s.shares)
            in_stock += inventory::share_of_units_held(std::max(0.0, share), held, s.received);
        return in_stock;
    }
    // general_ledger_extras::supplement_invoice: the share of the receipt's
    // units held from its date on; a lowering never more than the goods hold
    // from its own date on.
    if (!(s.share > 0)) return 0;
    const double held_share = inventory::share_of_units_held(s.share, held, s.received);
    return s.raises ? held_share : -inventory::lowering_held(held_share, at(s.date), least_from(s.date));
}

double split_in_stock(const Split& s, const Timeline& t, const QSet<qint64>& voids) {
    const Keep seen = [&s, &voids](const Move& m) { return seen_by(s, m, voids); };
    // Built once from the moves the split could see; both lambdas below read it, so the balance
    // and the minimum rest on the same moves.
    const std::vector<DayEnd> days = day_ends(t, seen);
    const auto at = [&](const QString& date) {
        const DayEnd d = as_of(t, days, date);
        return inventory::Balance{d.quantity, d.value};
    };
    const auto least = [&](const QString& date) { return least_from(t, days, date); };
    // The sign is dropped here; a caller that needs the direction must use split_value.
    return std::abs(split_value(s, at, least));
}

QString split_name(const Split& s) {
    if (s.type == QLatin1String("HDBS")) return QStringLiteral("điều chỉnh hóa đơn mua hàng");
    return s.type == QLatin1String("PCPM") ? QStringLiteral("phân bổ chi phí mua hàng")
                                           : QStringLiteral("giảm giá hàng mua");
}

}  // namespace stock_guard

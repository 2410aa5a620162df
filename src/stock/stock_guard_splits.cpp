// The stock guard's splits.
#include "stock/stock_guard_splits.h"

#include "core/amount_split.h"

#include <algorithm>
#include <cmath>

namespace stock_guard {

bool follows_receipts(const Split& s) { return s.type == QLatin1String("PCPM") || s.type == QLatin1String("HDBS"); }

std::vector<Split> splits_of(db::Connection& conn, qint64 item_id) {
    std::vector<Split> out;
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
            Split s{r.integer(QStringLiteral("id")),      r.text(QStringLiteral("voucher_type")),
                    r.text(QStringLiteral("voucher_no")), date,
                    r.integer(QStringLiteral("last_id")), date};
            s.raises = r.real(QStringLiteral("shifted")) > 0;
            out.push_back(std::move(s));
        });
    return out;
}

// A later cost's (an adjusting invoice's) receipts of the item: what they
// received and their date, the split's start; an adjusting invoice's share
// of the item, as general_ledger_extras::supplement_invoice spread it over
// its receipt's items by their value. Read through the moves' index of
// voucher, only for a split the change concerns.
void read_receipts(db::Connection& conn, qint64 item_id, Split& s) {
    s.read = true;
    if (!follows_receipts(s)) return;
    const QString receipts = s.type == QLatin1String("PCPM")
                                 ? QStringLiteral(
                                       "SELECT rm.voucher_id FROM purchase_cost_allocations a JOIN inventory_moves rm "
                                       "ON rm.id = a.move_id WHERE a.voucher_id = ?1")
                                 : QStringLiteral("SELECT adjusted_voucher_id FROM vouchers WHERE id = ?1");
    const auto r =
        db::query_one(conn,
                      QStringLiteral("SELECT TOTAL(r.quantity) AS received, MIN(r.move_date) AS received_on "
                                     "FROM inventory_moves r INDEXED BY idx_moves_voucher WHERE r.voucher_id IN (%1) "
                                     "AND r.item_id = ?2 AND r.move_type = 'IN' AND r.value_only = 0")
                          .arg(receipts),
                      {s.voucher_id, item_id});
    if (s.type == QLatin1String("HDBS")) {
        const double goods = db::scalar(conn,
                                        QStringLiteral("SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? "
                                                       "AND debit_account NOT LIKE '133%' "
                                                       "AND credit_account NOT LIKE '133%'"),
                                        {s.voucher_id})
                                 .toDouble();
        std::vector<qint64> items;
        std::vector<double> weights;
        db::query_each(conn,
                       QStringLiteral("SELECT item_id, TOTAL(quantity * unit_cost) AS value FROM inventory_moves "
                                      "WHERE voucher_id = (SELECT adjusted_voucher_id FROM vouchers WHERE id = ?) "
                                      "AND move_type = 'IN' GROUP BY item_id ORDER BY MIN(id)"),
                       {s.voucher_id}, [&](const db::Row& m) {
                           items.push_back(m.integer(QStringLiteral("item_id")));
                           weights.push_back(std::max(0.0, m.real(QStringLiteral("value"))));
                       });
        const std::vector<double> shares = amount_split::whole_dong(goods, weights);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == item_id) s.share = shares[i];
    }
    s.received = r->real(QStringLiteral("received"));
    const QString received_on = r->text(QStringLiteral("received_on"));
    if (!received_on.isEmpty() && received_on <= s.date) s.start = received_on;
}

// The moves the split could see: every move but its own and those written
// after it and dated on or after its date.
bool seen_by(const Split& s, const Move& m) {
    return m.voucher_id != s.voucher_id && !(m.vis > s.last_move_id && m.date >= s.date);
}

// What the split would put into the stock, over the moves it could see.
double split_in_stock(db::Connection& conn, qint64 item_id, const Split& s, const Timeline& t) {
    const Keep seen = [&s](const Move& m) { return seen_by(s, m); };
    const std::vector<DayEnd> days = day_ends(t, seen);
    // inventory::lower_stock_value: at most the least quantity held through
    // at the day's average, never more than the least value held.
    const auto lowered = [&](double amount) {
        const DayEnd held = as_of(t, days, s.date);
        if (held.quantity <= STOCK_EPSILON || !(held.value > 0) || !(amount > 0)) return 0.0;
        const inventory::Balance through = least_from(t, days, s.date);
        if (through.quantity <= STOCK_EPSILON || !(through.value > 0)) return 0.0;
        const double cap = std::min(through.quantity * (held.value / held.quantity), through.value);
        const double taken = std::min(std::floor(amount), std::floor(cap + STOCK_EPSILON));
        return taken > 0 ? taken : 0.0;
    };
    if (s.type == QLatin1String("HDBS")) {
        // general_ledger_extras::supplement_invoice: the share of the
        // receipt's units held from its date on; a lowering never more than
        // the goods hold from its own date on.
        if (!(s.received > 0) || !(s.share > 0)) return 0;
        const double held = std::clamp(least_from(t, days, s.start).quantity, 0.0, s.received);
        const double held_share = held <= STOCK_EPSILON ? 0.0 : std::nearbyint(s.share * held / s.received);
        return s.raises ? held_share : lowered(held_share);
    }
    if (s.type == QLatin1String("PCPM")) {
        // trading_vouchers::allocate_purchase_cost: each receipt's share, in
        // proportion of the units received held from the receipts' date on.
        if (!(s.received > 0)) return 0;
        double held = std::clamp(least_from(t, days, s.start).quantity, 0.0, s.received);
        if (held <= STOCK_EPSILON) held = 0;
        double in_stock = 0;
        for (const db::Row& r : db::query(conn,
                                          QStringLiteral("SELECT a.amount FROM purchase_cost_allocations a "
                                                         "JOIN inventory_moves m ON m.id = a.move_id "
                                                         "WHERE a.voucher_id = ? AND m.item_id = ? "
                                                         "AND a.in_receipt_cost = 0 ORDER BY a.id"),
                                          {s.voucher_id, item_id}))
            in_stock += std::nearbyint(std::max(0.0, r.real(QStringLiteral("amount"))) * held / s.received);
        return in_stock;
    }
    return lowered(db::scalar(conn,
                              QStringLiteral("SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? "
                                             "AND credit_account NOT LIKE '133%'"),
                              {s.voucher_id})
                       .toDouble());
}

QString split_name(const Split& s) {
    if (s.type == QLatin1String("HDBS")) return QStringLiteral("điều chỉnh hóa đơn mua hàng");
    return s.type == QLatin1String("PCPM") ? QStringLiteral("phân bổ chi phí mua hàng")
                                           : QStringLiteral("giảm giá hàng mua");
}

}  // namespace stock_guard

// Purchase cost allocation: a later cost of buying spread over the stock
// receipts of one voucher.
#include "core/amount_split.h"
#include "core/errors.h"
#include "ledger/partner_accounts.h"
#include "trading/trading_vouchers.h"

#include <algorithm>
#include <cmath>

namespace trading_vouchers {

std::vector<db::Row> purchase_vouchers_with_stock_in(db::Connection& conn, int limit) {
    const QString columns = QStringLiteral(
        "SELECT v.id, v.voucher_no, v.voucher_date, v.description, "
        "(SELECT SUM(im.quantity * im.unit_cost) FROM inventory_moves im "
        " WHERE im.voucher_id = v.id AND im.move_type = 'IN') AS total_value ");
    // Books with at most `limit` vouchers of receipts (none, in a company
    // without stock) list them all from the moves' voucher index, which is
    // read only that far.
    const QString receipts = QStringLiteral(
        "SELECT DISTINCT voucher_id FROM inventory_moves INDEXED BY idx_moves_voucher "
        "WHERE voucher_id IS NOT NULL AND move_type = 'IN' ORDER BY voucher_id LIMIT ?");
    const qint64 past_limit = static_cast<qint64>(limit) + 1;
    if (limit >= 0 &&
        db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(receipts), {past_limit}).toLongLong() <= limit)
        return db::query(conn,
                         columns + QStringLiteral("FROM vouchers v WHERE v.id IN (%1) "
                                                  "ORDER BY v.voucher_date DESC, v.id DESC LIMIT ?")
                                       .arg(receipts),
                         {past_limit, limit});
    // Otherwise the vouchers newest first along the date index, stopping at
    // `limit`: each voucher's receipts are found by the moves' voucher index.
    return db::query(conn,
                     columns + QStringLiteral("FROM vouchers v INDEXED BY idx_vouchers_date "
                                              "WHERE EXISTS (SELECT 1 FROM inventory_moves im "
                                              "              WHERE im.voucher_id = v.id AND im.move_type = 'IN') "
                                              "ORDER BY v.voucher_date DESC, v.id DESC LIMIT ?"),
                     {limit});
}

qint64 allocate_purchase_cost(db::Connection& conn, qint64 source_voucher_id, double extra_cost,
                              const QString& credit_account, const QString& date, const QString& voucher_no,
                              const QString& description, std::optional<qint64> partner_id) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    db::refuse_invalid_amount(extra_cost, QStringLiteral("Chi phí phân bổ"));
    // Journal amounts are whole đồng: the cost is spread as such (an exact
    // half to the even neighbour), so that every share is stored as given.
    const double cost = std::nearbyint(extra_cost);
    if (!(cost > 0)) throw RefusalError(QStringLiteral("Chi phí phân bổ phải lớn hơn 0."));
    partner_accounts::refuse_missing_partner(partner_id, credit_account);

    struct Receipt {
        qint64 id;
        double quantity, unit_cost;
        std::optional<QString> account;  // the item's account; no value without an items row
    };
    std::vector<Receipt> receipts;
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT im.id, im.quantity, im.unit_cost, i.id AS item_row, i.account_code "
                                  "FROM inventory_moves im LEFT JOIN items i ON i.id = im.item_id "
                                  "WHERE im.voucher_id=? AND im.move_type='IN' ORDER BY im.id"),
                   {source_voucher_id}))
        receipts.push_back(
            {r.integer(QStringLiteral("id")), r.real(QStringLiteral("quantity")), r.real(QStringLiteral("unit_cost")),
             r.is_null(QStringLiteral("item_row")) ? std::nullopt
                                                   : std::optional<QString>(r.text(QStringLiteral("account_code")))});
    if (receipts.empty()) throw RefusalError(QStringLiteral("Phiếu được chọn không có dòng nhập kho nào."));
    // The allocation rewrites the receipt's stock values: a receipt in the
    // locked period keeps them, as the period's reports were closed on them.
    db::refuse_locked_date(
        conn, db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE id=?", {source_voucher_id}).toString());

    std::vector<double> values;
    double total = 0;
    for (const Receipt& r : receipts) {
        values.push_back(r.quantity * r.unit_cost);
        total += values.back();
    }
    if (!(total > 0))
        throw RefusalError(QStringLiteral("Phiếu được chọn có giá trị hàng nhập bằng 0, không thể phân bổ."));
    // Each receipt with a value gets its share in whole đồng; the last one
    // takes what the others leave.
    const std::vector<double> shares = amount_split::whole_dong(cost, values);

    const qint64 voucher_id = _create_voucher(conn, voucher_no, date, QStringLiteral("PCPM"), description, partner_id);
    for (size_t i = 0; i < receipts.size(); ++i) {
        const Receipt& r = receipts[i];
        const double value = values[i];
        const double amount = shares[i];
        if (!(amount > 0)) continue;

        if (!r.account)
            throw RefusalError(QStringLiteral("Không tìm thấy vật tư/hàng hóa cho 1 trong các dòng đã chọn."));
        _add_line(conn, voucher_id, *r.account, credit_account, amount, QStringLiteral("Phân bổ chi phí thu mua"));
        db::exec(conn, QStringLiteral("UPDATE inventory_moves SET unit_cost=? WHERE id=?"),
                 {(value + amount) / r.quantity, r.id});
        db::exec(conn,
                 QStringLiteral("INSERT INTO purchase_cost_allocations (voucher_id, move_id, amount) VALUES (?, ?, ?)"),
                 {voucher_id, r.id, amount});
    }
    tx.commit();
    return voucher_id;
}

}  // namespace trading_vouchers

// Purchase cost allocation: a later cost of buying spread over the stock
// receipts of one voucher.
#include "core/amount_split.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "ledger/partner_accounts.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "trading/trading_vouchers.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace trading_vouchers {

namespace {

// The vouchers whose receipts are value-only moves of goods already held
// (a purchase price reduction, a later purchase cost): no goods came in. No
// voucher's value-only moves (a void of those) are receipts either.
const QString VALUE_ONLY_TYPES = QStringLiteral("('PCPM', 'GGHM')");

}  // namespace

std::vector<db::Row> purchase_vouchers_with_stock_in(db::Connection& conn, int limit) {
    // The value received: the receipts at their stored costs and the later
    // purchase costs already spread over them (a voided one no longer is).
    const QString columns = QStringLiteral(
        "SELECT v.id, v.voucher_no, v.voucher_date, v.description, "
        "(SELECT SUM(im.quantity * im.unit_cost) FROM inventory_moves im "
        " WHERE im.voucher_id = v.id AND im.move_type = 'IN' AND im.value_only = 0) + "
        "(SELECT TOTAL(a.amount) FROM inventory_moves im JOIN purchase_cost_allocations a ON a.move_id = im.id "
        " WHERE im.voucher_id = v.id AND im.move_type = 'IN' AND a.in_receipt_cost = 0 "
        " AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = a.voucher_id)) AS total_value ");
    // Books with at most `limit` vouchers of receipts (none, in a company
    // without stock) list them all from the moves' voucher index, which is
    // read only that far.
    const QString receipts = QStringLiteral(
        "SELECT DISTINCT voucher_id FROM inventory_moves INDEXED BY idx_moves_voucher "
        "WHERE voucher_id IS NOT NULL AND move_type = 'IN' AND value_only = 0 ORDER BY voucher_id LIMIT ?");
    const qint64 past_limit = static_cast<qint64>(limit) + 1;
    if (limit >= 0 &&
        db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(receipts), {past_limit}).toLongLong() <= limit)
        return db::query(conn,
                         columns + QStringLiteral("FROM vouchers v WHERE v.id IN (%1) AND v.voucher_type NOT IN %2 "
                                                  "AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE "
                                                  "h.voided_voucher_id = v.id) "
                                                  "ORDER BY v.voucher_date DESC, v.id DESC LIMIT ?")
                                       .arg(receipts, VALUE_ONLY_TYPES),
                         {past_limit, limit});
    // Otherwise the vouchers newest first along the date index, stopping at
    // `limit`: each voucher's receipts are found by the moves' voucher index.
    return db::query(
        conn,
        columns + QStringLiteral("FROM vouchers v INDEXED BY idx_vouchers_date "
                                 "WHERE v.voucher_type NOT IN %1 AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE "
                                 "h.voided_voucher_id = v.id) AND EXISTS (SELECT 1 FROM inventory_moves "
                                 "im WHERE im.voucher_id = v.id AND im.move_type = 'IN' AND im.value_only = 0) "
                                 "ORDER BY v.voucher_date DESC, v.id DESC LIMIT ?")
                      .arg(VALUE_ONLY_TYPES),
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
    // A voided receipt's goods left the stock: a cost spread over them would
    // rest on other goods of the item.
    if (const std::optional<db::Row> voided =
            db::query_one(conn,
                          QStringLiteral("SELECT v.voucher_no, h.voucher_no AS void_no FROM vouchers v JOIN vouchers h "
                                         "ON h.voided_voucher_id = v.id WHERE v.id = ? ORDER BY h.id LIMIT 1"),
                          {source_voucher_id}))
        throw RefusalError(
            QStringLiteral("Phiếu nhập %1 đã được hủy bằng chứng từ %2, không thể phân bổ chi phí mua "
                           "cho phiếu đó. Hãy chọn phiếu nhập của hàng còn trong sổ.")
                .arg(voided->text(QStringLiteral("voucher_no")), voided->text(QStringLiteral("void_no"))));

    struct Receipt {
        qint64 id;
        qint64 item_id;
        double quantity, value;
        QString date;
        std::optional<QString> account;  // the item's account; no value without an items row
    };
    std::vector<Receipt> receipts;
    // A receipt's value is what it came in at and the later costs already
    // spread over it, but those voided since.
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral(
                       "SELECT im.id, im.item_id, im.quantity, im.unit_cost, im.move_date, i.id AS item_row, "
                       "i.account_code, (SELECT TOTAL(a.amount) FROM purchase_cost_allocations a "
                       " WHERE a.move_id = im.id AND a.in_receipt_cost = 0 AND NOT EXISTS "
                       " (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = a.voucher_id)) AS spread "
                       "FROM inventory_moves im JOIN vouchers v ON v.id = im.voucher_id "
                       "LEFT JOIN items i ON i.id = im.item_id "
                       "WHERE im.voucher_id=? AND im.move_type='IN' AND im.value_only = 0 AND v.voucher_type NOT IN %1 "
                       "ORDER BY im.id")
                       .arg(VALUE_ONLY_TYPES),
                   {source_voucher_id}))
        receipts.push_back(
            {r.integer(QStringLiteral("id")), r.integer(QStringLiteral("item_id")), r.real(QStringLiteral("quantity")),
             r.real(QStringLiteral("quantity")) * r.real(QStringLiteral("unit_cost")) +
                 r.real(QStringLiteral("spread")),
             r.text(QStringLiteral("move_date")),
             r.is_null(QStringLiteral("item_row")) ? std::nullopt
                                                   : std::optional<QString>(r.text(QStringLiteral("account_code")))});
    if (receipts.empty()) throw RefusalError(QStringLiteral("Phiếu được chọn không có dòng nhập kho nào."));
    // The cost enters the stock on its own date: goods that had not come in
    // yet cannot take it.
    QString received;
    for (const Receipt& r : receipts) received = std::max(received, r.date);
    if (date < received)
        throw RefusalError(QStringLiteral("Ngày phân bổ chi phí (%1) trước ngày nhập kho của phiếu được chọn (%2).")
                               .arg(date_utils::format_date_vn(date), date_utils::format_date_vn(received)));

    std::vector<double> values;
    double total = 0;
    for (const Receipt& r : receipts) {
        values.push_back(r.value);
        total += values.back();
    }
    if (!(total > 0))
        throw RefusalError(QStringLiteral("Phiếu được chọn có giá trị hàng nhập bằng 0, không thể phân bổ."));
    // Each receipt with a value gets its share in whole đồng; the last one
    // takes what the others leave.
    const std::vector<double> shares = amount_split::whole_dong(cost, values);
    for (size_t i = 0; i < receipts.size(); ++i)
        if (shares[i] > 0 && !receipts[i].account)
            throw RefusalError(QStringLiteral("Không tìm thấy vật tư/hàng hóa cho 1 trong các dòng đã chọn."));

    // Of each item's receipts, the units still held on the cost's date and
    // through every later day the item moves on carry their part of it into
    // the stock; the part of the units taken out since they came in is the
    // cost of sales.
    // The units of the receipts can be held on the cost's date only as far
    // as the item held them since they came in: the least it held from
    // their date on.
    std::map<qint64, double> received_of, held_of;
    std::map<qint64, QString> received_on;
    for (const Receipt& r : receipts) {
        received_of[r.item_id] += r.quantity;
        auto [day, added] = received_on.emplace(r.item_id, r.date);
        if (!added) day->second = std::min(day->second, r.date);
    }
    for (const auto& [item, quantity] : received_of)
        held_of[item] = std::clamp(inventory::held_through(conn, item, received_on.at(item)).quantity, 0.0, quantity);

    const QString note = QStringLiteral("Phân bổ chi phí thu mua");
    stock_guard::Watch watch(conn);
    const qint64 voucher_id = _create_voucher(conn, voucher_no, date, QStringLiteral("PCPM"), description, partner_id);
    std::vector<double> in_stock(receipts.size(), 0.0);
    std::map<qint64, double> raise_of;  // per item, whole đồng
    for (size_t i = 0; i < receipts.size(); ++i) {
        const qint64 item = receipts[i].item_id;
        const double held = held_of[item] <= inventory::STOCK_EPSILON ? 0.0 : held_of[item];
        in_stock[i] = std::nearbyint(std::max(0.0, shares[i]) * held / received_of[item]);
        raise_of[item] += in_stock[i];
    }
    // Goods held through the date are on hand on it; should none be found
    // in a warehouse, their part is the cost of sales' too.
    for (const auto& [item, amount] : raise_of) {
        if (amount > 0)
            inventory::refuse_value_where_goods_are_out(conn, item, date, amount,
                                                        QStringLiteral("phân bổ chi phí mua hàng"));
        if (amount > 0 && !db::shift_stock_value(conn, item, date, amount, voucher_id, note))
            for (size_t i = 0; i < receipts.size(); ++i)
                if (receipts[i].item_id == item) in_stock[i] = 0;
    }
    for (size_t i = 0; i < receipts.size(); ++i) {
        const Receipt& r = receipts[i];
        const double amount = shares[i];
        if (!(amount > 0)) continue;
        _add_line(conn, voucher_id, *r.account, credit_account, in_stock[i], note);
        _add_line(conn, voucher_id, QStringLiteral("632"), credit_account, amount - in_stock[i],
                  QStringLiteral("Phân bổ chi phí thu mua của hàng đã xuất"));
        db::exec(conn,
                 QStringLiteral("INSERT INTO purchase_cost_allocations (voucher_id, move_id, amount, in_receipt_cost) "
                                "VALUES (?, ?, ?, 0)"),
                 {voucher_id, r.id, amount});
    }
    watch.check(QStringLiteral("phân bổ chi phí mua hàng"));
    tx.commit();
    return voucher_id;
}

}  // namespace trading_vouchers

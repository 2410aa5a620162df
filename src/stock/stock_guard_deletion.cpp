// Deleting a voucher with the stock's checks.
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "stock/stock_guard.h"

#include <optional>

namespace stock_guard {

namespace {

// Deletes the voucher and those that go with it in the open transaction,
// with the stock's checks: the quantities before, the values after.
void delete_watched(db::Connection& conn, qint64 voucher_id) {
    const std::vector<qint64> removed = db::vouchers_deleted_with(conn, voucher_id);
    db::Params params;
    const QString marks = db::placeholders(removed, params);
    // The items of their moves, and of the moves of the vouchers a void
    // among them voided: those come back into the books that every move
    // written since read without them.
    std::vector<Touched> touched;
    db::Params with_voided = params;
    const QString voids = db::placeholders(removed, with_voided);
    for (const db::Row& m :
         db::query(conn,
                   QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM inventory_moves WHERE voucher_id "
                                  "IN (%1) OR voucher_id IN (SELECT voided_voucher_id FROM vouchers WHERE id IN (%2) "
                                  "AND voided_voucher_id IS NOT NULL) GROUP BY item_id")
                       .arg(marks, voids),
                   with_voided))
        touched.push_back({m.integer(QStringLiteral("item_id")), m.text(QStringLiteral("first_date"))});
    std::optional<Watch> watch;
    if (!touched.empty()) watch.emplace(conn, touched);
    // A voiding voucher cannot be voided, nor one whose reversal cannot carry
    // what it owns: its deletion's way round is the issues.
    bool voidable = db::scalar(conn,
                               QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE id IN (%1) "
                                              "AND voucher_type = 'HDH'")
                                   .arg(marks),
                               params)
                        .toInt() == 0;
    if (voidable && watch) {
        try {
            db::check_voucher_links(conn, voucher_id, db::Removal::voiding);
        } catch (const RefusalError&) {
            voidable = false;
        }
    }
    db::delete_voucher(conn, voucher_id, [&conn](const std::vector<qint64>& vouchers) {
        // Only receipts can matter: removing an issue can only raise stock.
        db::Params ids;
        const QString in = db::placeholders(vouchers, ids);
        std::vector<qint64> item_ids;
        for (const db::Row& row : db::query(conn,
                                            QStringLiteral("SELECT DISTINCT item_id FROM inventory_moves "
                                                           "WHERE voucher_id IN (%1) AND move_type='IN' "
                                                           "ORDER BY item_id")
                                                .arg(in),
                                            ids))
            item_ids.push_back(row.integer(QStringLiteral("item_id")));
        check_stock_timeline_removing(conn, item_ids, vouchers, QStringLiteral("xóa chứng từ này"));
    });
    if (watch) watch->check(QStringLiteral("xóa chứng từ này"), Change::deletion, voidable);
}

}  // namespace

void delete_voucher(db::Connection& conn, qint64 voucher_id) {
    db::Tx tx(conn);
    delete_watched(conn, voucher_id);
    tx.commit();
}

void check_voucher_deletion(db::Connection& conn, qint64 voucher_id) {
    // The deletion itself, rolled back: the stock's days after it are read
    // from the books as the deletion leaves them.
    db::Tx tx(conn);
    delete_watched(conn, voucher_id);
}

}  // namespace stock_guard

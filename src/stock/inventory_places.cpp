// Registration of warehouses and shelves.

#include "stock/inventory.h"

#include "core/errors.h"

namespace inventory {

// Adds warehouses and shelves and switches a warehouse off, each in its own transaction. An insert
// runs only after a lookup finds the code free; a taken code throws RefusalError before the
// commit, so nothing is written.
void register_warehouse(db::Connection& conn, const QString& code, const QString& name,
                        const std::optional<QString>& account_code) {
    db::Tx tx(conn);
    if (!db::scalar(conn, QStringLiteral("SELECT 1 FROM warehouses WHERE code=?"), {code}).isNull())
        throw RefusalError(QStringLiteral("Mã kho '%1' đã tồn tại.").arg(code));
    db::exec(conn, QStringLiteral("INSERT INTO warehouses (code, name, account_code) VALUES (?, ?, ?)"),
             {code, name, db::opt_value(account_code)});
    tx.commit();
}

// Keeps the row and clears its active flag, so shelves that hold its id still find it.
void deactivate_warehouse(db::Connection& conn, qint64 warehouse_id) {
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("UPDATE warehouses SET active=0 WHERE id=?"), {warehouse_id});
    tx.commit();
}

void register_shelf(db::Connection& conn, qint64 warehouse_id, const QString& code, const QString& name) {
    db::Tx tx(conn);
    // A shelf code is unique only within its warehouse: K1 may exist in warehouses 1 and 2.
    if (!db::scalar(conn, QStringLiteral("SELECT 1 FROM shelves WHERE warehouse_id=? AND code=?"), {warehouse_id, code})
             .isNull())
        throw RefusalError(QStringLiteral("Mã kệ '%1' đã tồn tại trong kho này.").arg(code));
    db::exec(conn, QStringLiteral("INSERT INTO shelves (warehouse_id, code, name) VALUES (?, ?, ?)"),
             {warehouse_id, code, name});
    tx.commit();
}

}  // namespace inventory

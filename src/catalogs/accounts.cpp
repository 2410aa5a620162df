/*
 * Reads and changes the chart of accounts, with the code as the key throughout. Listing shows
 * active accounts only, while lookup and overwriting by code also reach those out of use. Each
 * write runs in a transaction of its own and ends with the commit that keeps it.
 */
#include "catalogs/accounts.h"

namespace chart_of_accounts {

QString account_type_name(qint64 account_type) {
    for (const auto& [type, name] : ACCOUNT_TYPE_NAMES)
        if (type == account_type) return QString::fromUtf8(name);
    return QString();
}

std::vector<db::Row> list_accounts(db::Connection& conn, const QString& search) {
    QString sql = QStringLiteral("SELECT code, name, parent_code, account_type FROM accounts WHERE active=1");
    db::Params params;
    if (!search.isEmpty()) {
        sql += QStringLiteral(" AND (code LIKE ? OR name LIKE ?)");
        // The search text may stand anywhere: "11" becomes "%11%" and finds 111, 112 and 211. It
        // is bound twice, once for the code and once for the name.
        const QString pattern = QStringLiteral("%") + search + QStringLiteral("%");
        params = {pattern, pattern};
    }
    return db::query(conn, sql + QStringLiteral(" ORDER BY code"), params);
}

void upsert_account(db::Connection& conn, const QString& code, const QString& name,
                    const std::optional<QString>& parent_code, int account_type) {
    db::Tx tx(conn);
    // `excluded` stands for the row that could not be inserted, so an existing account takes all
    // three new values, including an empty parent.
    db::exec(conn,
             "INSERT INTO accounts (code, name, parent_code, account_type) VALUES (?, ?, ?, ?) "
             "ON CONFLICT(code) DO UPDATE SET name=excluded.name, parent_code=excluded.parent_code, "
             "account_type=excluded.account_type",
             {code, name, db::opt_value(parent_code), account_type});
    tx.commit();
}

std::optional<db::Row> find_account(db::Connection& conn, const QString& code) {
    return db::query_one(
        conn, QStringLiteral("SELECT code, name, parent_code, account_type, active FROM accounts WHERE code=?"),
        {code});
}

void deactivate_account(db::Connection& conn, const QString& code) {
    db::Tx tx(conn);
    db::exec(conn, "UPDATE accounts SET active=0 WHERE code=?", {code});
    tx.commit();
}

}  // namespace chart_of_accounts

// The cash count against the book balance.
#include "cash/cash_count.h"

#include "core/errors.h"
#include "ledger/financial_statements.h"

namespace cash_count {

CountResult record_cash_count(db::Connection& conn, const std::optional<QString>& account_code,
                              const QString& count_date, double actual_amount, const QString& note,
                              const std::optional<QString>& counted_by) {
    // No value and an empty text are refused alike, before a transaction opens; past this check,
    // reading `*account_code` below is valid.
    if (!account_code || account_code->isEmpty())
        throw RefusalError(
            QStringLiteral("Chưa có quỹ tiền mặt để kiểm kê: danh mục chưa có tài khoản 111 nào "
                           "đang dùng."));
    // The balance is read in the same transaction as the insert, so the stored book_amount is the
    // figure the returned variance is worked out from.
    db::Tx tx(conn);
    const double book = financial_statements::account_balance_as_of(conn, {*account_code}, count_date);
    db::exec(conn,
             QStringLiteral("INSERT INTO cash_counts (account_code, count_date, book_amount, actual_amount, note, "
                            "counted_by) VALUES (?, ?, ?, ?, ?, ?)"),
             {db::opt_value(account_code), count_date, book, actual_amount, note, db::opt_value(counted_by)});
    tx.commit();
    // Books at 5000000 and 4950000 counted give a variance of -50000. The variance is not stored,
    // only the two amounts it comes from.
    return {book, actual_amount - book};
}

std::vector<db::Row> cash_count_history(db::Connection& conn, const QString& f, const QString& t) {
    // The dates are compared as text, which follows the calendar only because they are yyyy-MM-dd.
    // With `f` later than `t` the result is empty.
    return db::query(conn,
                     QStringLiteral("SELECT * FROM cash_counts WHERE count_date >= ? AND count_date <= ? "
                                    "ORDER BY count_date DESC, id DESC"),
                     {f, t});
}

std::vector<db::Row> cash_accounts(db::Connection& conn) {
    return db::query(
        conn, QStringLiteral("SELECT code, name FROM accounts WHERE active=1 AND code LIKE '111%' ORDER BY code"));
}

}  // namespace cash_count

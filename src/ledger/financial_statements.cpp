#include "ledger/financial_statements.h"

#include "core/period_totals.h"
#include "ledger/account_books.h"

#include <algorithm>

#include <stdexcept>

namespace financial_statements {

namespace {

// The matching accounts are found in the chart first (every code on a line is
// an account of the chart), then each side is summed over the account-and-
// date indexes of the lines, so that only the matching lines are read.
// `filter` adds the date condition of the caller on the line alias `jl`.
double debit_minus_credit(db::Connection& conn, const QStringList& prefixes, const QString& filter,
                          const db::Params& filter_params) {
    QStringList likes;
    db::Params params;
    for (const QString& prefix : prefixes) {
        likes << QStringLiteral("code LIKE ?");
        params.push_back(prefix + QLatin1Char('%'));
    }
    // An empty prefix list leaves the condition empty: the statement is
    // malformed and the engine refuses it.
    const QString matching = QStringLiteral("WITH matching(code) AS MATERIALIZED (SELECT code FROM accounts WHERE %1) ")
                                 .arg(likes.join(" OR "));
    const QString side =
        QStringLiteral("(SELECT COALESCE(SUM(jl.amount), 0) FROM journal_lines jl WHERE jl.%1 IN matching AND %2)");
    const QString sql = matching + QStringLiteral("SELECT ") + side.arg(QStringLiteral("debit_account"), filter) +
                        QStringLiteral(" - ") + side.arg(QStringLiteral("credit_account"), filter);
    for (int i = 0; i < 2; ++i) params.insert(params.end(), filter_params.begin(), filter_params.end());
    return db::scalar(conn, sql, params).toDouble();
}

}  // namespace

double account_balance_as_of(db::Connection& conn, const QStringList& prefixes, const QString& as_of_date) {
    // The month totals up to the date's month and the lines of its
    // part-month, each account counted once whatever prefixes it matches.
    // A list of no prefix is a caller's fault, refused as before.
    if (prefixes.isEmpty()) throw std::invalid_argument("account_balance_as_of: no account prefix");
    // Only the codes from the least prefix to the end of the greatest are
    // read (every code when a prefix is empty), so that the part-month's
    // lines come from the account indexes, not the whole month's lines.
    QString first, end;
    for (const QString& prefix : prefixes) {
        if (prefix.isEmpty()) {
            first.clear();
            end.clear();
            break;
        }
        if (first.isEmpty() || prefix < first) first = prefix;
        end = std::max(end, account_books::sub_accounts_end(prefix));
    }
    double balance = 0;
    for (const auto& [code, sides] : period_totals::account_sides(conn, QString(), as_of_date, first, end))
        for (const QString& prefix : prefixes)
            if (code.startsWith(prefix)) {
                balance += sides.balance();
                break;
            }
    return 0.0 + balance;
}

double account_period_debit_minus_credit(db::Connection& conn, const QStringList& prefixes, const QString& from_date,
                                         const QString& to_date) {
    return debit_minus_credit(conn, prefixes,
                              QStringLiteral("jl.line_date BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM vouchers v "
                                             "WHERE v.id = jl.voucher_id AND v.voucher_type = 'KC')"),
                              {from_date, to_date});
}

double account_period_credit_minus_debit(db::Connection& conn, const QStringList& prefixes, const QString& from_date,
                                         const QString& to_date) {
    return -account_period_debit_minus_credit(conn, prefixes, from_date, to_date);
}

}  // namespace financial_statements

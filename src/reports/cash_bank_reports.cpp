/*
 * Reads cash and bank figures from vouchers, journal lines and foreign-currency revaluations over
 * a range of dates. Opening balances and the trial balance come from account_books; the movement
 * per month or day is summed here and run on from the opening. Vouchers and journal lines are
 * handed row by row to a visitor and their number returned, while the other reads give back whole
 * lists. Several queries are assembled together with their parameter list, so a change to the SQL
 * text must keep the two in step. Nothing is kept between calls.
 */
#include "reports/cash_bank_reports.h"

#include "core/column_text.h"
#include "ledger/account_books.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace cash_bank_reports {

namespace {

// Compares codes as text from their first character: the prefix 111 accepts 111 and 1111 but not
// 112 or 2111. An empty list means no restriction, unlike the empty account lists of voucher_list
// and journal_kind, which yield nothing.
bool has_prefix(const QString& code, const QStringList& prefixes) {
    if (prefixes.isEmpty()) return true;
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return code.startsWith(p); });
}

// The movement of `code` (alone, or with its sub-accounts) per span of the
// period, the span being the first `length` characters of the date (7: the
// month, 10: the day).
Turnover turnover_by(db::Connection& conn, const QString& code, const QString& from, const QString& to, int length,
                     account_books::Codes codes) {
    Turnover out;
    // The opening must be taken with the same choice of codes as the movement below, since each
    // closing balance is built on it.
    out.opening = account_books::ledger_opening(conn, code, from, codes);
    double balance = out.opening;
    // The chart's codes of the account, each read through its own index;
    // the period stands in each side's term, so that each side reads a date
    // range of its index and not the account's lines of every year.
    const bool exact = codes == account_books::Codes::exact;
    // This text goes into the query in four places. Numbered parameters let all four share one
    // bound value, where plain question marks would each need their own.
    const QString accounts = exact ? QStringLiteral("(?1)")
                                   : account_books::sub_account_codes_sql(QStringLiteral("?1"), QStringLiteral("?5"));
    // The order fixes the numbers used in the SQL: code is ?1, from ?2, to ?3 and length ?4.
    db::Params params{code, from, to, length};
    // The exact query never mentions ?5, and SQLite refuses a value for a parameter number the
    // statement does not have, so the fifth value is added only when sub-accounts are read.
    if (!exact) params.emplace_back(account_books::sub_accounts_end(code));
    // A line matching on both sides is read once but counted in both sums: a transfer of 40
    // between two sub-accounts adds 40 to debit and 40 to credit and leaves the balance as it was.
    // A span without any line produces no row.
    db::query_each(conn,
                   QStringLiteral("SELECT substr(line_date, 1, ?4) AS span, "
                                  "SUM(CASE WHEN debit_account IN %1 THEN amount ELSE 0 END) AS debit, "
                                  "SUM(CASE WHEN credit_account IN %1 THEN amount ELSE 0 END) AS credit "
                                  "FROM journal_lines WHERE (debit_account IN %1 AND line_date BETWEEN ?2 AND ?3) "
                                  "OR (credit_account IN %1 AND line_date BETWEEN ?2 AND ?3) "
                                  "GROUP BY span ORDER BY span")
                       .arg(accounts),
                   params, [&](const db::Row& row) {
                       SpanTurnover span;
                       span.span = row.text(QStringLiteral("span"));
                       span.debit = row.real(QStringLiteral("debit"));
                       span.credit = row.real(QStringLiteral("credit"));
                       // The balance runs on from one span to the next, which is why the query
                       // must return them in date order. From an opening of 100, a span with 50
                       // debit and 30 credit closes at 120, and a following one with 20 credit
                       // closes at 100.
                       balance += span.debit - span.credit;
                       span.closing = balance;
                       out.spans.push_back(std::move(span));
                   });
    return out;
}

}  // namespace

std::vector<Account> active_accounts(db::Connection& conn, const QStringList& prefixes) {
    std::vector<Account> accounts;
    // The order by code matters beyond display: account_summary merges this list with another and
    // needs it sorted.
    db::query_each(conn, QStringLiteral("SELECT code, name FROM accounts WHERE active = 1 ORDER BY code"), {},
                   [&](const db::Row& row) {
                       const QString code = row.text(QStringLiteral("code"));
                       if (has_prefix(code, prefixes)) accounts.push_back({code, row.text(QStringLiteral("name"))});
                   });
    return accounts;
}

QStringList active_codes(db::Connection& conn, const QStringList& prefixes) {
    QStringList codes;
    for (const Account& account : active_accounts(conn, prefixes)) codes << account.code;
    return codes;
}

qint64 voucher_list(db::Connection& conn, const QString& from, const QString& to,
                    const std::optional<QStringList>& accounts, const QString& voucher_type,
                    const std::function<void(const VoucherView&)>& visit) {
    // No list at all means no filter on accounts, but a list with nothing in it can match no
    // voucher, so the read ends here with 0.
    if (accounts && accounts->isEmpty()) return 0;
    // These three must stay first, as the SQL calls them ?1 to ?3; the account codes are appended
    // behind them.
    db::Params params{from, to, voucher_type};
    QString lines;
    if (accounts) {
        // The vouchers of the accounts' lines of the period, read as a date
        // range of each account index (each holds the voucher), so that
        // neither the other lines of the period's vouchers nor the lines of
        // other years are read; a line carries its voucher's date.
        const QString debit = db::placeholders(*accounts, params);
        // The codes are added a second time because each side of the journal has its own
        // placeholders: two accounts make 3 + 2 + 2 = 7 parameters. The UNION ALL below may yield
        // a voucher more than once, but IN only tests membership, so the voucher is still listed
        // once.
        const QString credit = db::placeholders(*accounts, params);
        lines = QStringLiteral(
                    "AND v.id IN (SELECT voucher_id FROM journal_lines WHERE debit_account IN (%1) "
                    "AND line_date BETWEEN ?1 AND ?2 UNION ALL SELECT voucher_id FROM journal_lines "
                    "WHERE credit_account IN (%2) AND line_date BETWEEN ?1 AND ?2) ")
                    .arg(debit, credit);
    }
    // Without an account filter, lines is empty and the %1 before ORDER BY simply disappears. The
    // voucher id settles the order within one date.
    SQLite::Statement stmt(
        conn,
        QStringLiteral("SELECT v.voucher_date, v.voucher_no, v.voucher_type, v.description "
                       "FROM vouchers v WHERE v.voucher_date BETWEEN ?1 AND ?2 AND (?3 = '' OR v.voucher_type = ?3) "
                       "%1ORDER BY v.voucher_date, v.id")
            .arg(lines)
            .toStdString());
    db::bind_all(stmt, params);
    qint64 count = 0;
    while (stmt.executeStep()) {
        // visit runs while the statement is still being stepped, so the list is never held in
        // memory here, however long it is.
        visit({db::column_text(stmt.getColumn(0)), db::column_text(stmt.getColumn(1)),
               db::column_text(stmt.getColumn(2)), db::column_text(stmt.getColumn(3))});
        ++count;
    }
    return count;
}

std::vector<AccountSummary> account_summary(db::Connection& conn, const QStringList& prefixes, const QString& from,
                                            const QString& to, IdleAccounts idle) {
    std::vector<AccountSummary> out;
    for (const account_books::TrialBalanceRow& row : account_books::trial_balance(conn, from, to)) {
        if (!has_prefix(row.code, prefixes)) continue;
        // The closing balance is counted from the debit side: an opening of 500 with debits of 200
        // and credits of 50 gives 650, and an account whose credits outweigh the rest comes out
        // negative.
        out.push_back(
            {row.code, row.name, row.opening, row.debit_ps, row.credit_ps, row.opening + row.debit_ps - row.credit_ps});
    }
    // The rows so far are whatever the trial balance returned for the prefixes, with no test on
    // active; the idle accounts added below are active ones only.
    if (idle == IdleAccounts::left_out) return out;
    // The active accounts without figures, each in its place by code.
    std::vector<AccountSummary> idle_rows;
    for (const Account& account : active_accounts(conn, prefixes)) {
        // Matching on the exact code keeps an account that already has figures from appearing
        // twice after the merge.
        const bool shown =
            std::any_of(out.begin(), out.end(), [&](const AccountSummary& s) { return s.code == account.code; });
        if (!shown) idle_rows.push_back({account.code, account.name});
    }
    std::vector<AccountSummary> merged;
    merged.reserve(out.size() + idle_rows.size());
    // std::merge needs both inputs sorted by this same comparison, so it relies on trial_balance
    // giving its rows by code. Rows for 111 and 131 with an idle 112 come out as 111, 112, 131.
    // Codes compare as text, so 1111 stands before 112.
    std::merge(out.begin(), out.end(), idle_rows.begin(), idle_rows.end(), std::back_inserter(merged),
               [](const AccountSummary& a, const AccountSummary& b) { return a.code < b.code; });
    return merged;
}

// Counts only lines posted to the code itself: a line on 1111 does not show up under 111.
Turnover account_turnover_by_month(db::Connection& conn, const QString& code, const QString& from, const QString& to) {
    return turnover_by(conn, code, from, to, 7, account_books::Codes::exact);
}

// Takes the sub-accounts in, so here a line on 1111 does count under 111. Ten characters of the
// date make each span a day.
Turnover cash_fund_daily(db::Connection& conn, const QString& code, const QString& from, const QString& to) {
    return turnover_by(conn, code, from, to, 10, account_books::Codes::with_sub_accounts);
}

std::vector<Revaluation> fx_revaluation_summary(db::Connection& conn, const QString& from, const QString& to) {
    std::vector<Revaluation> out;
    // Periods are compared as months, so the dates are cut to yyyy-MM: a range from 2024-03-15 to
    // 2024-04-10 takes in all of March and April. The left join keeps a revaluation whose account
    // is not in the chart, with an empty name.
    db::query_each(
        conn,
        QStringLiteral("SELECT f.period, f.account_code, COALESCE(a.name, '') AS account_name, "
                       "f.currency_code, f.foreign_amount, f.period_end_rate, f.gain_loss "
                       "FROM fx_revaluations f LEFT JOIN accounts a ON a.code = f.account_code "
                       "WHERE f.period BETWEEN ? AND ? ORDER BY f.period, f.account_code"),
        {from.left(7), to.left(7)}, [&](const db::Row& row) {
            out.push_back({row.text(QStringLiteral("period")), row.text(QStringLiteral("account_code")),
                           row.text(QStringLiteral("account_name")), row.text(QStringLiteral("currency_code")),
                           row.real(QStringLiteral("foreign_amount")), row.real(QStringLiteral("period_end_rate")),
                           row.real(QStringLiteral("gain_loss"))});
        });
    return out;
}

qint64 journal_kind(db::Connection& conn, const QString& from, const QString& to, const QStringList& accounts,
                    JournalSide side, const std::function<void(const JournalLine&)>& visit) {
    if (accounts.isEmpty()) return 0;
    db::Params params;
    const QString marks = db::placeholders(accounts, params);
    // The dates follow the codes because their question marks come after the IN list in the SQL;
    // added earlier, they would be bound in place of codes.
    params.emplace_back(from);
    params.emplace_back(to);
    // The cash side is one of two fixed columns, never a text from outside.
    const bool receipts = side == JournalSide::receipts;
    // Receipts are lines that debit one of the accounts, the other side lines that credit one. A
    // transfer from 1121 to 1111, with both accounts asked for, is thus listed once under each
    // side.
    const QString cash = receipts ? QStringLiteral("debit_account") : QStringLiteral("credit_account");
    const QString other = receipts ? QStringLiteral("credit_account") : QStringLiteral("debit_account");
    // One row per journal line, not per voucher: a voucher with three matching lines is visited
    // three times, its number and description repeated.
    return db::query_each(
        conn,
        QStringLiteral("SELECT v.voucher_date, v.voucher_no, COALESCE(v.description, '') AS description, "
                       "jl.%1 AS cash_account, jl.%2 AS other_account, jl.amount FROM journal_lines jl "
                       "JOIN vouchers v ON v.id = jl.voucher_id WHERE jl.%1 IN (%3) AND jl.line_date BETWEEN ? AND ? "
                       "ORDER BY jl.line_date, jl.voucher_id, jl.id")
            .arg(cash, other, marks),
        params, [&](const db::Row& row) {
            visit({row.text(QStringLiteral("voucher_date")), row.text(QStringLiteral("voucher_no")),
                   row.text(QStringLiteral("description")), row.text(QStringLiteral("cash_account")),
                   row.text(QStringLiteral("other_account")), row.real(QStringLiteral("amount"))});
        });
}

}  // namespace cash_bank_reports

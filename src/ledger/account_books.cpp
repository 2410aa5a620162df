#include "ledger/account_books.h"

#include "core/column_text.h"

#include <SQLiteCpp/Statement.h>

#include <string>
#include <utility>

namespace account_books {

namespace {

// Runs a line query whose columns are voucher_date, voucher_no, description,
// debit_account, credit_account, amount and note, visiting each row with the
// statement (for the columns after those).
template <class Visit>
qint64 visit_line_rows(db::Connection& conn, const QString& sql, const db::Params& params, Visit&& visit) {
    SQLite::Statement stmt(conn, sql.toStdString());
    db::bind_all(stmt, params);
    qint64 count = 0;
    LineView line;
    while (stmt.executeStep()) {
        line.voucher_date = db::column_text(stmt.getColumn(0));
        line.voucher_no = db::column_text(stmt.getColumn(1));
        line.description = db::column_text(stmt.getColumn(2));
        line.debit_account = db::column_text(stmt.getColumn(3));
        line.credit_account = db::column_text(stmt.getColumn(4));
        line.amount = stmt.getColumn(5).getDouble();
        line.note = db::column_text(stmt.getColumn(6));
        visit(stmt, line);
        ++count;
    }
    return count;
}

qint64 visit_lines(db::Connection& conn, const QString& sql, const db::Params& params, const LineVisitor& visit) {
    return visit_line_rows(conn, sql, params, [&](SQLite::Statement&, const LineView& line) { visit(line); });
}

// The condition that `column` names the account of ?1: that code, or every
// code of the chart from it to before the bound of parameter `end`
// (sub_accounts_end, appended by with_end), which the account indexes serve
// code by code.
QString names_account(const char* column, Codes codes, int end) {
    if (codes == Codes::exact) return QStringLiteral("%1 = ?1").arg(QLatin1String(column));
    return QStringLiteral("%1 IN %2")
        .arg(QLatin1String(column), sub_account_codes_sql(QStringLiteral("?1"), QStringLiteral("?%1").arg(end)));
}

db::Params with_end(db::Params params, const QString& code, Codes codes) {
    if (codes == Codes::with_sub_accounts) params.emplace_back(sub_accounts_end(code));
    return params;
}

bool names(std::string_view side, std::string_view account, Codes codes) {
    return codes == Codes::exact ? side == account : side.substr(0, account.size()) == account;
}

}  // namespace

QString sub_account_codes_sql(const QString& first, const QString& end) {
    return QStringLiteral("(SELECT code FROM accounts WHERE code >= %1 AND code < %2)").arg(first, end);
}

QString sub_accounts_end(const QString& code) {
    if (code.isEmpty()) return code;
    QString end = code;
    end[end.size() - 1] = QChar(end.back().unicode() + 1);
    return end;
}

qint64 journal_lines(db::Connection& conn, const QString& from, const QString& to, const LineVisitor& visit) {
    // line_date is the voucher's date: the lines in the order of their
    // date, voucher and id are those of the vouchers' date and id.
    return visit_lines(conn,
                       QStringLiteral("SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account, "
                                      "jl.credit_account, jl.amount, jl.note FROM journal_lines jl "
                                      "JOIN vouchers v ON v.id = jl.voucher_id WHERE jl.line_date BETWEEN ? AND ? "
                                      "ORDER BY jl.line_date, jl.voucher_id, jl.id"),
                       {from, to}, visit);
}

double ledger_opening(db::Connection& conn, const QString& code, const QString& from, Codes codes) {
    // Each side read from its own index; a line naming the account on both
    // sides nets to nothing.
    return db::scalar(conn,
                      QStringLiteral("SELECT (SELECT COALESCE(SUM(amount), 0) FROM journal_lines "
                                     "WHERE %1 AND line_date < ?2) - "
                                     "(SELECT COALESCE(SUM(amount), 0) FROM journal_lines "
                                     "WHERE %2 AND line_date < ?2)")
                          .arg(names_account("debit_account", codes, 3), names_account("credit_account", codes, 3)),
                      with_end({code, from}, code, codes))
        .toDouble();
}

qint64 ledger_lines(db::Connection& conn, const QString& code, const QString& from, const QString& to,
                    const LineVisitor& visit, Codes codes) {
    // line_date is the voucher's date, so its order is the voucher's.
    return visit_lines(
        conn,
        QStringLiteral("SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account, "
                       "jl.credit_account, jl.amount, NULL FROM journal_lines jl "
                       "JOIN vouchers v ON v.id = jl.voucher_id "
                       "WHERE (%1 OR %2) AND jl.line_date BETWEEN ?2 AND ?3 "
                       "ORDER BY jl.line_date, jl.voucher_id, jl.id")
            .arg(names_account("jl.debit_account", codes, 4), names_account("jl.credit_account", codes, 4)),
        with_end({code, from, to}, code, codes), visit);
}

PageSides page_sides(const LineView& line, std::string_view account, Codes codes) {
    PageSides sides;
    sides.debit = names(line.debit_account, account, codes);
    sides.credit = !sides.debit || names(line.credit_account, account, codes);
    sides.counter_account = sides.debit ? line.credit_account : line.debit_account;
    return sides;
}

std::vector<double> ledger_openings(db::Connection& conn, const QStringList& codes, const QString& from) {
    std::vector<double> openings(static_cast<size_t>(codes.size()), 0.0);
    if (codes.isEmpty()) return openings;
    // Each side from its own index, summed per account.
    db::Params params;
    const QString debit_marks = db::placeholders(codes, params);
    params.emplace_back(from);
    const QString credit_marks = db::placeholders(codes, params);
    params.emplace_back(from);
    const auto rows = db::query(conn,
                                QStringLiteral("SELECT account, SUM(amount) AS balance FROM ("
                                               "SELECT debit_account AS account, amount FROM journal_lines "
                                               "WHERE debit_account IN (%1) AND line_date < ? UNION ALL "
                                               "SELECT credit_account, -amount FROM journal_lines "
                                               "WHERE credit_account IN (%2) AND line_date < ?) GROUP BY account")
                                    .arg(debit_marks, credit_marks),
                                params);
    for (const db::Row& row : rows) {
        const QString account = row.text(QStringLiteral("account"));
        for (qsizetype i = 0; i < codes.size(); ++i)
            if (codes[i] == account) openings[static_cast<size_t>(i)] = 0.0 + row.real(QStringLiteral("balance"));
    }
    return openings;
}

qint64 accounts_lines(db::Connection& conn, const QStringList& codes, const QString& from, const QString& to,
                      const AccountLineVisitor& visit) {
    if (codes.isEmpty()) return 0;
    // One pass over the period in the order of the days: the date index
    // serves every account at once, where a read per account would go over
    // the period once each.
    std::vector<std::pair<std::string, int>> index;
    for (qsizetype i = 0; i < codes.size(); ++i) index.emplace_back(codes[i].toStdString(), static_cast<int>(i));
    const auto find = [&](std::string_view code) {
        for (const auto& [known, i] : index)
            if (known == code) return i;
        return -1;
    };
    db::Params params;
    const QString debit_marks = db::placeholders(codes, params);
    const QString credit_marks = db::placeholders(codes, params);
    params.emplace_back(from);
    params.emplace_back(to);
    const QString sql =
        QStringLiteral(
            "SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account, jl.credit_account, "
            "jl.amount, NULL FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
            "WHERE (jl.debit_account IN (%1) OR jl.credit_account IN (%2)) AND jl.line_date BETWEEN ? AND ? "
            "ORDER BY jl.line_date, jl.voucher_id, jl.id")
            .arg(debit_marks, credit_marks);
    return visit_line_rows(conn, sql, params, [&](SQLite::Statement&, const LineView& line) {
        const int debit = find(line.debit_account);
        const int credit = find(line.credit_account);
        if (debit >= 0) visit(debit, line);
        if (credit >= 0 && credit != debit) visit(credit, line);
    });
}

double partner_opening(db::Connection& conn, qint64 partner_id, const QString& account, const QString& from) {
    const Codes codes = Codes::with_sub_accounts;
    const QString debit = names_account("jl.debit_account", codes, 4);
    const QString credit = names_account("jl.credit_account", codes, 4);
    return db::scalar(conn,
                      QStringLiteral("SELECT COALESCE(SUM(CASE WHEN %1 THEN jl.amount ELSE 0 END), 0) "
                                     "- COALESCE(SUM(CASE WHEN %2 THEN jl.amount ELSE 0 END), 0) "
                                     "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                                     "WHERE v.partner_id = ?2 AND v.voucher_date < ?3 AND (%1 OR %2)")
                          .arg(debit, credit),
                      with_end({account, partner_id, from}, account, codes))
        .toDouble();
}

qint64 partner_lines(db::Connection& conn, qint64 partner_id, const QString& account, const QString& from,
                     const QString& to, const LineVisitor& visit) {
    const Codes codes = Codes::with_sub_accounts;
    return visit_lines(
        conn,
        QStringLiteral("SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account, "
                       "jl.credit_account, jl.amount, NULL FROM vouchers v "
                       "JOIN journal_lines jl ON jl.voucher_id = v.id "
                       "WHERE v.partner_id = ?2 AND v.voucher_date BETWEEN ?3 AND ?4 AND (%1 OR %2) "
                       "ORDER BY v.voucher_date, v.id, jl.id")
            .arg(names_account("jl.debit_account", codes, 5), names_account("jl.credit_account", codes, 5)),
        with_end({account, partner_id, from, to}, account, codes), visit);
}

std::vector<TrialBalanceRow> trial_balance(db::Connection& conn, const QString& from, const QString& to) {
    // One pass over the lines up to `to`, grouped by pair of accounts from
    // the index that holds both codes, the date and the amount: the lines
    // before `from` make the opening, those from `from` to `to` the
    // movements. Each pair then counts for its debit and its credit account.
    // Accounts are joined for their names only, so an account taken out of
    // use after posting keeps its row.
    static const char* const SQL = R"SQL(
WITH pairs AS MATERIALIZED (
    SELECT debit_account AS d, credit_account AS c,
           SUM(CASE WHEN line_date < ?1 THEN amount ELSE 0 END) AS before,
           SUM(CASE WHEN line_date >= ?1 AND line_date <= ?2 THEN amount ELSE 0 END) AS within,
           MAX(line_date < ?1) AS any_before, MAX(line_date >= ?1 AND line_date <= ?2) AS any_within
    FROM journal_lines WHERE line_date < ?1 OR line_date <= ?2
    GROUP BY debit_account, credit_account
),
sides(account, opening, debit_ps, credit_ps, any_opening, any_debit, any_credit) AS (
    SELECT d, before, within, 0, any_before, any_within, 0 FROM pairs
    UNION ALL
    SELECT c, -before, 0, within, any_before, 0, any_within FROM pairs
)
SELECT s.account AS code, COALESCE(a.name, '') AS name, SUM(s.opening) AS opening,
       SUM(s.debit_ps) AS debit_ps, SUM(s.credit_ps) AS credit_ps,
       MAX(s.any_opening), MAX(s.any_debit), MAX(s.any_credit)
FROM sides s LEFT JOIN accounts a ON a.code = s.account
GROUP BY s.account
HAVING SUM(s.opening) <> 0 OR SUM(s.debit_ps) <> 0 OR SUM(s.credit_ps) <> 0
ORDER BY s.account
)SQL";
    SQLite::Statement stmt(conn, SQL);
    db::bind_all(stmt, {from, to});
    std::vector<TrialBalanceRow> rows;
    while (stmt.executeStep()) {
        TrialBalanceRow row;
        row.code = QString::fromUtf8(stmt.getColumn(0).getText());
        row.name = QString::fromUtf8(stmt.getColumn(1).getText());
        row.opening = stmt.getColumn(2).getDouble();
        row.debit_ps = stmt.getColumn(3).getDouble();
        row.credit_ps = stmt.getColumn(4).getDouble();
        row.opening_lines = stmt.getColumn(5).getInt() != 0;
        row.debit_lines = stmt.getColumn(6).getInt() != 0;
        row.credit_lines = stmt.getColumn(7).getInt() != 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace account_books

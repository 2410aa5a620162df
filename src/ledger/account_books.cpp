#include "ledger/account_books.h"

#include "core/column_text.h"
#include "core/period_totals.h"

#include <SQLiteCpp/Statement.h>

#include <QHash>

#include <map>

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
    // The month totals before `from` and the lines of its part-month; a line
    // naming the account on both sides nets to nothing.
    const QString end = codes == Codes::exact ? code + QChar(1) : sub_accounts_end(code);
    double balance = 0;
    for (const auto& [account, sides] :
         period_totals::account_sides(conn, QString(), period_totals::day_before(from), code, end))
        balance += sides.balance();
    return 0.0 + balance;
}

qint64 ledger_lines(db::Connection& conn, const QString& code, const QString& from, const QString& to,
                    const LineVisitor& visit, Codes codes) {
    // line_date is the voucher's date, so its order is the voucher's.
    return visit_lines(
        conn,
        QStringLiteral("SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account, "
                       "jl.credit_account, jl.amount, NULL FROM journal_lines jl "
                       "JOIN vouchers v ON v.id = jl.voucher_id "
                       "WHERE (%1 AND jl.line_date BETWEEN ?2 AND ?3) OR (%2 AND jl.line_date BETWEEN ?2 AND ?3) "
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
    for (qsizetype i = 0; i < codes.size(); ++i)
        openings[static_cast<size_t>(i)] = ledger_opening(conn, codes[i], from, Codes::exact);
    return openings;
}

qint64 accounts_lines(db::Connection& conn, const QStringList& codes, const QString& from, const QString& to,
                      const AccountLineVisitor& visit) {
    if (codes.isEmpty()) return 0;
    // One read for every account, in the order of the days. The period
    // stands in each side's term, so that each side reads its accounts'
    // lines of the period from its account index (account, date) and not
    // their lines of every year (the same in ledger_lines).
    std::vector<std::pair<std::string, int>> index;
    for (qsizetype i = 0; i < codes.size(); ++i) index.emplace_back(codes[i].toStdString(), static_cast<int>(i));
    const auto find = [&](std::string_view code) {
        for (const auto& [known, i] : index)
            if (known == code) return i;
        return -1;
    };
    // The period first (?1, ?2), then the codes (?3...), each named by its
    // number as both sides use them.
    db::Params params{from, to};
    QStringList marks;
    for (const QString& code : codes) {
        params.emplace_back(code);
        marks << QStringLiteral("?%1").arg(params.size());
    }
    const QString code_marks = marks.join(QLatin1Char(','));
    const QString sql = QStringLiteral(
                            "SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account, jl.credit_account, "
                            "jl.amount, NULL FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                            "WHERE (jl.debit_account IN (%1) AND jl.line_date BETWEEN ?1 AND ?2) "
                            "OR (jl.credit_account IN (%1) AND jl.line_date BETWEEN ?1 AND ?2) "
                            "ORDER BY jl.line_date, jl.voucher_id, jl.id")
                            .arg(code_marks);
    return visit_line_rows(conn, sql, params, [&](SQLite::Statement&, const LineView& line) {
        const int debit = find(line.debit_account);
        const int credit = find(line.credit_account);
        if (debit >= 0) visit(debit, line);
        if (credit >= 0 && credit != debit) visit(credit, line);
    });
}

double partner_opening(db::Connection& conn, qint64 partner_id, const QString& account, const QString& from) {
    const Codes codes = Codes::with_sub_accounts;
    if (period_totals::is_partner_account(account) && partner_id > 0) {
        // The partner's month totals before `from` and its part-month lines.
        double balance = 0;
        for (const auto& [key, sides] : period_totals::partner_sides(conn, QString(), period_totals::day_before(from),
                                                                     account, sub_accounts_end(account), partner_id))
            balance += sides.balance();
        return 0.0 + balance;
    }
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
    // The opening from the month totals before `from` (and the lines of its
    // part-month), the movements from those of `from` to `to`. A line counts
    // for its debit and its credit account. Accounts are read for their names
    // only, so an account taken out of use after posting keeps its row.
    const auto before = period_totals::account_sides(conn, QString(), period_totals::day_before(from));
    const auto within = period_totals::account_sides(conn, from, to);
    std::map<QString, TrialBalanceRow> by_code;
    for (const auto& [code, sides] : before) {
        TrialBalanceRow& row = by_code[code];
        row.opening = 0.0 + sides.balance();
        row.opening_lines = sides.debit_lines + sides.credit_lines > 0;
    }
    for (const auto& [code, sides] : within) {
        TrialBalanceRow& row = by_code[code];
        row.debit_ps = sides.debit;
        row.credit_ps = sides.credit;
        row.debit_lines = sides.debit_lines > 0;
        row.credit_lines = sides.credit_lines > 0;
    }
    QHash<QString, QString> names;
    db::query_each(conn, QStringLiteral("SELECT code, name FROM accounts"), {}, [&](const db::Row& r) {
        names.insert(r.text(QStringLiteral("code")), r.text(QStringLiteral("name")));
    });
    std::vector<TrialBalanceRow> rows;
    for (auto& [code, row] : by_code) {
        if (row.opening == 0 && row.debit_ps == 0 && row.credit_ps == 0) continue;
        row.code = code;
        row.name = names.value(code);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace account_books

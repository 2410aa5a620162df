#include "reports/debt_reports.h"

#include "core/period_totals.h"
#include "ledger/account_books.h"

#include <algorithm>

namespace debt_reports {

std::vector<PartnerDebtRow> _partner_debt_summary(db::Connection& conn, const QString& account, const QString& from,
                                                  const QString& to, bool credit_nature) {
    std::vector<PartnerDebtRow> rows;
    // The opening from the month totals per partner before `from`; the lines
    // of the account and its sub-accounts from the start of `from`'s month
    // (those before `from` count in the opening) to the last day, each side
    // from its own index code by code, then their vouchers' partners: one
    // pass, grouped by partner. A line with the account on both sides counts
    // on both. Every partner counts, whatever its type: a customer the company
    // also buys from owes or is owed like any supplier.
    const QString end = account_books::sub_accounts_end(account);
    // An account without totals per partner reads all its lines.
    // The opening is what lies before `from` up to `to` at most (a period
    // that ends before it begins shows the balance at its end).
    const QString day_before = period_totals::day_before(from);
    period_totals::Span before = period_totals::span(QString(), std::min(day_before, to));
    QString lines_from = before.line_days.empty() ? from : before.line_days.front().first;
    if (!period_totals::is_partner_account(account)) {
        before.first_month = QStringLiteral("1");
        before.last_month = QStringLiteral("0");
        lines_from = QString();
    }
    db::Params params{account,           end,     lines_from, to,   account, end, lines_from, to, before.first_month,
                      before.last_month, account, end,        from, from,    from};
    const QString sql = QStringLiteral(
                            "WITH moves AS ("
                            " SELECT v.partner_id AS pid, jl.line_date AS d, jl.amount AS dr, 0 AS cr"
                            " FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id"
                            " WHERE jl.debit_account IN %1 AND jl.line_date BETWEEN ? AND ?"
                            " UNION ALL"
                            " SELECT v.partner_id, jl.line_date, 0, jl.amount"
                            " FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id"
                            " WHERE jl.credit_account IN %1 AND jl.line_date BETWEEN ? AND ?"
                            " UNION ALL"
                            " SELECT partner_id, '', debit, credit FROM partner_month_totals"
                            " WHERE month BETWEEN ? AND ? AND account IN %1 AND partner_id > 0) "
                            "SELECT p.code, p.name, p.email,"
                            " TOTAL(CASE WHEN m.d < ? THEN m.dr - m.cr END) AS raw_opening,"
                            " TOTAL(CASE WHEN m.d >= ? THEN m.dr END) AS debit_period,"
                            " TOTAL(CASE WHEN m.d >= ? THEN m.cr END) AS credit_period "
                            "FROM moves m JOIN partners p ON p.id = m.pid "
                            "GROUP BY p.id "
                            "HAVING raw_opening <> 0 OR debit_period <> 0 OR credit_period <> 0 "
                            "ORDER BY p.name")
                            .arg(account_books::sub_account_codes_sql(QStringLiteral("?"), QStringLiteral("?")));
    // 0.0 - x keeps a zero balance a plain zero once turned round.
    const auto shown = [credit_nature](double raw) { return credit_nature ? 0.0 - raw : raw; };
    db::query_each(conn, sql, params, [&](const db::Row& r) {
        PartnerDebtRow row;
        row.code = r.opt_text(QStringLiteral("code"));
        row.name = r.text(QStringLiteral("name"));
        row.email = r.opt_text(QStringLiteral("email"));
        const double opening = r.real(QStringLiteral("raw_opening"));
        row.debit_period = r.real(QStringLiteral("debit_period"));
        row.credit_period = r.real(QStringLiteral("credit_period"));
        row.opening = shown(opening);
        row.closing = shown(opening + row.debit_period - row.credit_period);
        rows.push_back(std::move(row));
    });
    return rows;
}

std::vector<PartnerDebtRow> receivable_summary(db::Connection& conn, const QString& from, const QString& to) {
    return _partner_debt_summary(conn, QStringLiteral("131"), from, to);
}

std::vector<PartnerDebtRow> payable_summary(db::Connection& conn, const QString& from, const QString& to) {
    return _partner_debt_summary(conn, QStringLiteral("331"), from, to, true);
}

std::pair<std::vector<PartnerDebtRow>, std::vector<PartnerDebtRow>> debt_balance_overview(db::Connection& conn,
                                                                                          const QString& from,
                                                                                          const QString& to) {
    auto receivables = receivable_summary(conn, from, to);
    return {std::move(receivables), payable_summary(conn, from, to)};
}

}  // namespace debt_reports

#include "reports/debt_reports.h"

#include "ledger/account_books.h"

namespace debt_reports {

std::vector<PartnerDebtRow> _partner_debt_summary(db::Connection& conn, const QString& account, const QString& from,
                                                  const QString& to, bool credit_nature) {
    std::vector<PartnerDebtRow> rows;
    // The lines of the account and its sub-accounts up to the last day, each
    // side from its own index code by code, then their vouchers' partners:
    // one pass, grouped by partner. A line with the account on both sides
    // counts on both. Every partner counts, whatever its type: a customer
    // the company also buys from owes or is owed like any supplier.
    const QString end = account_books::sub_accounts_end(account);
    db::Params params{account, end, to, account, end, to, from, from, from};
    const QString sql = QStringLiteral(
                            "WITH moves AS ("
                            " SELECT voucher_id, line_date AS d, amount AS dr, 0 AS cr FROM journal_lines"
                            " WHERE debit_account IN %1 AND line_date <= ?"
                            " UNION ALL"
                            " SELECT voucher_id, line_date, 0, amount FROM journal_lines"
                            " WHERE credit_account IN %1 AND line_date <= ?) "
                            "SELECT p.code, p.name, p.email,"
                            " TOTAL(CASE WHEN m.d < ? THEN m.dr - m.cr END) AS raw_opening,"
                            " TOTAL(CASE WHEN m.d >= ? THEN m.dr END) AS debit_period,"
                            " TOTAL(CASE WHEN m.d >= ? THEN m.cr END) AS credit_period "
                            "FROM moves m JOIN vouchers v ON v.id = m.voucher_id "
                            "JOIN partners p ON p.id = v.partner_id "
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

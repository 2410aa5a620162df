#include "reports/financial_reports.h"

namespace financial_reports {

std::vector<MonthlyProfit> income_statement_by_time(db::Connection& conn, const QString& f, const QString& t) {
    // The months come from the vouchers of the range; the lines are read over
    // the whole calendar months they span (a month's day bounds are "-01" and
    // "-31", compared as text), each side of a line once, summed per month
    // and account group. The groups are the chart's accounts under 511, 632
    // and 642 (every code on a line is an account of the chart). The lines
    // are summed from the account indexes alone; the few closing vouchers of
    // the span are then taken off through the voucher type index, instead of
    // looking up the voucher of every line.
    static const QString sql = QStringLiteral(R"(
WITH months(m) AS MATERIALIZED (
    SELECT DISTINCT substr(voucher_date, 1, 7) FROM vouchers WHERE voucher_date BETWEEN ?1 AND ?2),
span(lo, hi) AS MATERIALIZED (SELECT MIN(m) || '-01', MAX(m) || '-31' FROM months),
grp(code, g) AS MATERIALIZED (
    SELECT code, CASE WHEN code LIKE '511%' THEN 1 WHEN code LIKE '632%' THEN 2 ELSE 3 END FROM accounts
    WHERE code LIKE '511%' OR code LIKE '632%' OR code LIKE '642%'),
closing(id) AS MATERIALIZED (
    SELECT v.id FROM span, vouchers v WHERE v.voucher_type = 'KC' AND v.voucher_date BETWEEN span.lo AND span.hi),
moves(m, g, dr, cr) AS (
    SELECT substr(jl.line_date, 1, 7), grp.g, SUM(jl.amount), 0
    FROM span, grp CROSS JOIN journal_lines jl ON jl.debit_account = grp.code
    WHERE +jl.line_date BETWEEN span.lo AND span.hi GROUP BY 1, 2
    UNION ALL
    SELECT substr(jl.line_date, 1, 7), grp.g, 0, SUM(jl.amount)
    FROM span, grp CROSS JOIN journal_lines jl ON jl.credit_account = grp.code
    WHERE jl.line_date BETWEEN span.lo AND span.hi GROUP BY 1, 2
    UNION ALL
    SELECT substr(jl.line_date, 1, 7), grp.g, -SUM(jl.amount), 0
    FROM closing CROSS JOIN journal_lines jl ON jl.voucher_id = closing.id JOIN grp ON grp.code = jl.debit_account
    GROUP BY 1, 2
    UNION ALL
    SELECT substr(jl.line_date, 1, 7), grp.g, 0, -SUM(jl.amount)
    FROM closing CROSS JOIN journal_lines jl ON jl.voucher_id = closing.id JOIN grp ON grp.code = jl.credit_account
    GROUP BY 1, 2)
SELECT months.m AS month,
       COALESCE(SUM(CASE WHEN moves.g = 1 THEN moves.cr - moves.dr END), 0) AS revenue,
       COALESCE(SUM(CASE WHEN moves.g = 2 THEN moves.dr - moves.cr END), 0) AS cost,
       COALESCE(SUM(CASE WHEN moves.g = 3 THEN moves.dr - moves.cr END), 0) AS expense
FROM months LEFT JOIN moves ON moves.m = months.m
GROUP BY months.m ORDER BY months.m)");
    std::vector<MonthlyProfit> result;
    db::query_each(conn, sql, {f, t}, [&](const db::Row& row) {
        MonthlyProfit p;
        p.month = row.text(QStringLiteral("month"));
        p.revenue = row.real(QStringLiteral("revenue"));
        p.cost = row.real(QStringLiteral("cost"));
        p.gross_profit = p.revenue - p.cost;
        p.net_profit = p.gross_profit - row.real(QStringLiteral("expense"));
        result.push_back(std::move(p));
    });
    return result;
}

}  // namespace financial_reports

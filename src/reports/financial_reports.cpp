#include "reports/financial_reports.h"

#include "core/errors.h"
#include "ledger/account_books.h"
#include "ledger/financial_statements.h"
#include "production/production.h"

#include <QDate>

namespace financial_reports {

namespace {

bool _matches(const QString& account, const QStringList& prefixes) {
    for (const QString& prefix : prefixes)
        if (account.startsWith(prefix)) return true;
    return false;
}

QString _day_before(const QString& date_str) {
    db::refuse_invalid_date(date_str);
    return QDate::fromString(date_str, QStringLiteral("yyyy-MM-dd")).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
}

// "code LIKE ? OR code LIKE ? ...", one pattern per prefix appended to
// `params`: the chart's accounts under the prefixes.
QString accounts_under(const QStringList& prefixes, db::Params& params) {
    QStringList likes;
    for (const QString& prefix : prefixes) {
        likes << QStringLiteral("code LIKE ?");
        params.push_back(prefix + QLatin1Char('%'));
    }
    return likes.join(QStringLiteral(" OR "));
}

}  // namespace

// ---------------------------------------------------------------- cash flows

Activity _classify(const QString& other_account) {
    if (_matches(other_account, INVESTING_PREFIXES)) return Activity::investing;
    if (_matches(other_account, FINANCING_PREFIXES)) return Activity::financing;
    return Activity::operating;
}

CashFlowDirect cash_flow_direct(db::Connection& conn, const QString& f, const QString& t) {
    CashFlowDirect result;
    result.opening = financial_statements::account_balance_as_of(conn, CASH_ACCOUNTS, _day_before(f));
    // The period's lines with cash on one side only, summed per pair of
    // accounts in one pass over the account-pair index (it holds the date
    // and amount too): a receipt debits a cash account, a payment credits
    // one. The cash accounts are those of the chart (every code on a line is
    // an account of it).
    db::Params params;
    const QString cash = accounts_under(CASH_ACCOUNTS, params);
    params.insert(params.end(), {f, t});
    db::query_each(conn,
                   QStringLiteral("WITH cash(code) AS MATERIALIZED (SELECT code FROM accounts WHERE %1) "
                                  "SELECT jl.debit_account, jl.credit_account, SUM(jl.amount) "
                                  "FROM journal_lines jl WHERE jl.line_date BETWEEN ? AND ? "
                                  "AND (jl.debit_account IN cash) <> (jl.credit_account IN cash) "
                                  "GROUP BY jl.debit_account, jl.credit_account")
                       .arg(cash),
                   params, [&](const db::Row& row) {
                       const QString debit = row[0].toString();
                       const bool receipt = _matches(debit, CASH_ACCOUNTS);
                       const QString other = receipt ? row[1].toString() : debit;
                       if (_matches(other, EXCHANGE_DIFFERENCE_PREFIXES)) {
                           result.exchange_effect += receipt ? row[2].toDouble() : -row[2].toDouble();
                           return;
                       }
                       CashFlow& flow = result.totals[static_cast<size_t>(_classify(other))];
                       (receipt ? flow.in : flow.out) += row[2].toDouble();
                   });
    result.closing = financial_statements::account_balance_as_of(conn, CASH_ACCOUNTS, t);
    return result;
}

CashFlowIndirect cash_flow_indirect(db::Connection& conn, const QString& f, const QString& t) {
    using namespace financial_statements;
    const QString before = _day_before(f);
    auto increase = [&](const QStringList& prefixes) {
        return account_balance_as_of(conn, prefixes, t) - account_balance_as_of(conn, prefixes, before);
    };
    CashFlowIndirect d;
    d.loi_nhuan_truoc_thue = compute_income_statement(conn, f, t).tong_loi_nhuan_truoc_thue;
    d.khau_hao = account_period_credit_minus_debit(conn, {QStringLiteral("214")}, f, t);
    d.tang_phai_thu = increase({QStringLiteral("131")});
    d.tang_hang_ton =
        increase({QStringLiteral("152"), QStringLiteral("153"), QStringLiteral("155"), QStringLiteral("156")});
    // Payables are credit balances: their increase is the fall of the
    // debit balance.
    d.tang_phai_tra = 0.0 - increase({QStringLiteral("331")});
    d.luu_chuyen_hdkd = d.loi_nhuan_truoc_thue + d.khau_hao - d.tang_phai_thu - d.tang_hang_ton + d.tang_phai_tra;
    return d;
}

// ---------------------------------------------------------------- listings

namespace {

// The rows of `sql`: lines with their voucher (and its partner), in the
// statement's order.
void visit_lines(db::Connection& conn, const QString& sql, const db::Params& params, const VoucherLineVisitor& visit) {
    VoucherLine line;
    db::query_each(conn, sql, params, [&](const db::Row& row) {
        line.voucher_date = row[0].toString();
        line.voucher_no = row[1].toString();
        line.description = row[2].toString();
        line.debit_account = row[3].toString();
        line.credit_account = row[4].toString();
        line.amount = row[5].toDouble();
        line.partner_name = row[6].toString();
        visit(line);
    });
}

}  // namespace

void expense_voucher_listing(db::Connection& conn, const QString& f, const QString& t,
                             const VoucherLineVisitor& visit) {
    db::Params params;
    const QString expense = accounts_under({QStringLiteral("632"), QStringLiteral("642"), QStringLiteral("635"),
                                            QStringLiteral("811"), QStringLiteral("154")},
                                           params);
    params.insert(params.end(), {f, t});
    visit_lines(conn,
                QStringLiteral("WITH expense(code) AS MATERIALIZED (SELECT code FROM accounts WHERE %1) "
                               "SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account, "
                               "jl.credit_account, jl.amount, NULL "
                               "FROM expense CROSS JOIN journal_lines jl ON jl.debit_account = expense.code "
                               "JOIN vouchers v ON v.id = jl.voucher_id "
                               "WHERE jl.line_date BETWEEN ? AND ? "
                               "ORDER BY v.voucher_date, v.id, jl.id")
                    .arg(expense),
                params, visit);
}

void unpaid_revenue_voucher_listing(db::Connection& conn, const QString& f, const QString& t,
                                    const VoucherLineVisitor& visit) {
    visit_lines(conn,
                QStringLiteral("SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account, "
                               "jl.credit_account, jl.amount, p.name "
                               "FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                               "LEFT JOIN partners p ON p.id = v.partner_id "
                               "WHERE jl.debit_account IN %1 AND jl.credit_account IN %1 "
                               "AND jl.line_date BETWEEN ? AND ? "
                               "ORDER BY v.voucher_date, v.id, jl.id")
                    .arg(account_books::sub_account_codes_sql(QStringLiteral("?"), QStringLiteral("?"))),
                {QStringLiteral("131"), QStringLiteral("132"), QStringLiteral("511"), QStringLiteral("512"), f, t},
                visit);
}

// ---------------------------------------------------------------- sales of the invoices

namespace {

// The sales invoices of the range that no void of the range stands against,
// and, negated in the period of the void, those dated before the range that
// a void ("HDH") of the range reverses (an invoice voided within the range
// counts neither way): their lines on 511 and 632 (with their
// sub-accounts, as the income statement reads them) summed per `key` (over
// `department`, the invoice's, and `day`, the date that counts; `no_key`
// names the group whose key is null), ordered by `order`.
std::vector<SalesGroup> invoice_sales(db::Connection& conn, const QString& key, const QString& order, const QString& f,
                                      const QString& t, const QString& no_key = QString()) {
    std::vector<SalesGroup> groups;
    static const QString sums = QStringLiteral(
        "COALESCE(SUM(CASE WHEN jl.credit_account >= '511' AND jl.credit_account < '512' THEN jl.amount END), 0) "
        "AS revenue, "
        "COALESCE(SUM(CASE WHEN jl.debit_account >= '632' AND jl.debit_account < '633' THEN jl.amount END), 0) "
        "AS cost ");
    db::query_each(
        conn,
        QStringLiteral("WITH sales AS ("
                       "SELECT v.department, v.voucher_date AS day, 1 AS sign, %3"
                       "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                       "WHERE v.voucher_type = 'HDBH' AND v.voucher_date BETWEEN ?1 AND ?2 "
                       "AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id "
                       "AND h.voucher_date BETWEEN ?1 AND ?2) GROUP BY v.id "
                       "UNION ALL "
                       "SELECT v.department, h.voucher_date, -1, %3"
                       "FROM vouchers h JOIN vouchers v ON v.id = h.voided_voucher_id "
                       "JOIN journal_lines jl ON jl.voucher_id = v.id "
                       "WHERE h.voided_voucher_id IS NOT NULL AND h.voucher_date BETWEEN ?1 AND ?2 "
                       "AND v.voucher_type = 'HDBH' AND v.voucher_date NOT BETWEEN ?1 AND ?2 GROUP BY h.id) "
                       "SELECT %1 AS key, %1 IS NULL AS no_key, TOTAL(sign * revenue) AS revenue, "
                       "TOTAL(sign * cost) AS cost FROM sales GROUP BY %1 ORDER BY %2")
            .arg(key, order, sums),
        {f, t}, [&](const db::Row& row) {
            groups.push_back({row[1].toInt() ? no_key : row[0].toString(), row[2].toDouble(), row[3].toDouble()});
        });
    return groups;
}

}  // namespace

std::vector<SalesGroup> profitability_by_department(db::Connection& conn, const QString& f, const QString& t) {
    return invoice_sales(conn, QStringLiteral("department"), QStringLiteral("revenue DESC"), f, t, NO_DEPARTMENT);
}

std::vector<SalesGroup> sales_by_time(db::Connection& conn, const QString& f, const QString& t) {
    return invoice_sales(conn, QStringLiteral("substr(day, 1, 7)"), QStringLiteral("key"), f, t);
}

// ---------------------------------------------------------------- profit by month

std::vector<MonthlyProfit> income_statement_by_time(db::Connection& conn, const QString& f, const QString& t) {
    // The months come from the vouchers of the range; the lines are read over
    // the whole calendar months they span (a month's day bounds are "-01" and
    // "-31", compared as text), each side of a line once, summed per month
    // and account group. The groups are the chart's accounts under 511, 632
    // and 642 (every code on a line is an account of the chart). The lines
    // are summed from the account indexes alone, each side a date range of
    // its index (not the account's lines of every year); the few closing vouchers of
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
    WHERE jl.line_date BETWEEN span.lo AND span.hi GROUP BY 1, 2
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

// ---------------------------------------------------------------- production cost by month

std::vector<ProductionMonth> cost_by_time(db::Connection& conn, const QString& f, const QString& t) {
    // The finished-goods receipts of the range per month and order, then the
    // collected cost of all those orders in one read.
    struct Group {
        QString month;
        qint64 order_id;
        double quantity;
    };
    std::vector<Group> groups;
    std::vector<qint64> order_ids;
    db::query_each(conn,
                   QStringLiteral("SELECT substr(v.voucher_date, 1, 7) AS month, m.production_order_id, "
                                  "SUM(m.quantity) FROM inventory_moves m JOIN vouchers v ON v.id = m.voucher_id "
                                  "WHERE m.production_order_id IS NOT NULL AND m.move_type = 'IN' AND m.note = ? "
                                  "AND v.voucher_date BETWEEN ? AND ? "
                                  "GROUP BY month, m.production_order_id ORDER BY month"),
                   {production::FINISHED_GOODS_NOTE, f, t}, [&](const db::Row& row) {
                       groups.push_back({row[0].toString(), row[1].toLongLong(), row[2].toDouble()});
                       order_ids.push_back(groups.back().order_id);
                   });
    const auto costs = production::order_total_costs(conn, order_ids);
    std::vector<ProductionMonth> months;
    for (const Group& g : groups) {
        if (months.empty() || months.back().month != g.month) months.push_back({g.month});
        ProductionMonth& m = months.back();
        ++m.orders;
        m.cost += costs.at(g.order_id);
        m.quantity += g.quantity;
    }
    return months;
}

}  // namespace financial_reports

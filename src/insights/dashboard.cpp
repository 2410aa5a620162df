/*
 * Computes key balances, the running month's result and a month-by-month series from ledger and
 * voucher queries at the time of the call. kpi_summary turns today's date into ISO text and hands
 * it to the balance and period queries. revenue_expense_last_months takes its list of months from
 * month_keys and lays the income statement's rows over that list, so months without a row stay in
 * the series. The two entry points share no state beyond the connection they are given.
 */
#include "insights/dashboard.h"

#include "core/app_clock.h"
#include "ledger/financial_statements.h"
#include "ledger/voucher_approval.h"
#include "reports/financial_reports.h"

#include <map>
#include <stdexcept>

namespace dashboard {

const QStringList CASH_PREFIXES = {QStringLiteral("111"), QStringLiteral("112")};
const QStringList INVENTORY_PREFIXES = {QStringLiteral("152"), QStringLiteral("153"), QStringLiteral("155"),
                                        QStringLiteral("156")};

KpiSummary kpi_summary(db::Connection& conn) {
    using namespace financial_statements;
    const QDate day = app_clock::today();
    const QString today = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString month_start = QDate(day.year(), day.month(), 1).toString(QStringLiteral("yyyy-MM-dd"));
    KpiSummary k;
    k.cash_balance = account_balance_as_of(conn, CASH_PREFIXES, today);
    k.receivable = account_balance_as_of(conn, {QStringLiteral("131")}, today);
    // The query counts debit less credit, so a debt of 500 arrives as -500 and is turned round
    // here. Subtracting from 0.0 rather than negating keeps a zero balance from becoming -0.
    k.payable = 0.0 - account_balance_as_of(conn, {QStringLiteral("331")}, today);
    k.inventory_value = account_balance_as_of(conn, INVENTORY_PREFIXES, today);
    k.revenue_month = account_period_credit_minus_debit(conn, {QStringLiteral("511")}, month_start, today);
    const double cost = account_period_debit_minus_credit(conn, {QStringLiteral("632")}, month_start, today);
    const double expense = account_period_debit_minus_credit(conn, {QStringLiteral("642")}, month_start, today);
    k.profit_month = k.revenue_month - cost - expense;
    k.pending_count = static_cast<qint64>(voucher_approval::list_pending(conn).size());
    return k;
}

QStringList month_keys(const QDate& today, int months) {
    if (months < 1) throw std::invalid_argument("months must be at least 1");
    QStringList keys;
    const QDate first(today.year(), today.month(), 1);
    // Starting from the first of the month keeps addMonths from clipping a day such as the 31st.
    // For 2024-02-10 and 3 months, back runs 2, 1, 0 and gives 2023-12, 2024-01, 2024-02.
    for (int back = months - 1; back >= 0; --back) keys << first.addMonths(-back).toString(QStringLiteral("yyyy-MM"));
    return keys;
}

std::vector<MonthFigures> revenue_expense_last_months(db::Connection& conn, int months) {
    const QDate today = app_clock::today();
    const QStringList keys = month_keys(today, months);
    std::map<QString, financial_reports::MonthlyProfit> by_month;
    // front() is valid because month_keys throws for a count below 1, so the list has an entry
    // here.
    for (auto& m : financial_reports::income_statement_by_time(conn, keys.front() + QStringLiteral("-01"),
                                                               today.toString(QStringLiteral("yyyy-MM-dd"))))
        by_month.emplace(m.month, m);
    std::vector<MonthFigures> out;
    for (const QString& key : keys) {
        MonthFigures f{key};
        if (const auto it = by_month.find(key); it != by_month.end()) {
            f.revenue = it->second.revenue;
            f.cost = it->second.cost;
            f.net_profit = it->second.net_profit;
        }
        out.push_back(f);
    }
    return out;
}

}  // namespace dashboard

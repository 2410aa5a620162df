#pragma once
// The figures of the overview screen: seven key figures as of today and the
// revenue, cost of sales and net profit of the last months. Every date comes
// from today (app_clock), never from the fiscal year; nothing is cached.

#include "core/db.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace dashboard {

// Cash on hand and in banks; materials, tools, finished goods, merchandise.
extern const QStringList CASH_PREFIXES;
extern const QStringList INVENTORY_PREFIXES;

struct KpiSummary {
    double cash_balance = 0;     // 111 and 112 at the end of today
    double receivable = 0;       // net debit balance of 131
    double payable = 0;          // net credit balance of 331
    double inventory_value = 0;  // 152, 153, 155, 156
    double revenue_month = 0;    // 511 from the month's first day to today
    double profit_month = 0;     // revenue less 632 and 642, same days
    qint64 pending_count = 0;    // vouchers waiting for approval
};

KpiSummary kpi_summary(db::Connection& conn);

struct MonthFigures {
    QString month;  // "yyyy-MM"
    double revenue = 0;
    double cost = 0;
    double net_profit = 0;
};

// The "yyyy-MM" keys of the `months` months ending with today's, oldest
// first. Refuses a count below 1.
QStringList month_keys(const QDate& today, int months);

// One record per month of month_keys, from income_statement_by_time over the
// first month's first day to today; a month without a voucher is all zeros.
std::vector<MonthFigures> revenue_expense_last_months(db::Connection& conn, int months = 6);

}  // namespace dashboard

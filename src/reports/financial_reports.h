#pragma once
// Read-only queries of the management analyses of a date range. Dates are
// "yyyy-MM-dd" texts, both bounds included, compared as text.

#include "core/db.h"

#include <QString>

#include <vector>

namespace financial_reports {

// One calendar month's profit. revenue is the movement of 511 (credits
// minus debits), cost that of 632 and the management expense that of 642
// (debits minus credits); gross_profit = revenue - cost and net_profit =
// gross_profit - management expense. The closing vouchers ("KC") are left
// out, so a month already closed to 911 still shows its figures.
struct MonthlyProfit {
    QString month;  // "YYYY-MM"
    double revenue = 0;
    double cost = 0;
    double gross_profit = 0;
    double net_profit = 0;
};

// One record per month in which some voucher is dated between `f` and `t`,
// months ascending. Each record covers its whole calendar month, whatever
// day of it the range starts or ends on. One grouped read over the lines of
// the months' span, whatever the number of months.
std::vector<MonthlyProfit> income_statement_by_time(db::Connection& conn, const QString& f, const QString& t);

}  // namespace financial_reports

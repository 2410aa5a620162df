#pragma once
// Read-only queries of the management analyses of a date range: the two
// cash-flow statements, the listings of expense and unpaid revenue lines,
// the sales of the invoices by department and by month, the profit of each
// calendar month and the cost of the orders finished each month. Dates are
// "yyyy-MM-dd" texts, both bounds included, compared as text. Each is one
// set-based read (a few for the statements), never a read per row.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace financial_reports {

// ---------------------------------------------------------------- cash flows

// Cash is every account whose code begins with one of these, on either side
// of a line: a line between two cash accounts (111 and 1121) moves no cash.
inline const QStringList CASH_ACCOUNTS{QStringLiteral("111"), QStringLiteral("112")};
// The counter accounts of investing and of financing activities, as code
// prefixes; every other counter account is operating.
inline const QStringList INVESTING_PREFIXES{QStringLiteral("211"), QStringLiteral("213"), QStringLiteral("217"),
                                            QStringLiteral("221"), QStringLiteral("228"), QStringLiteral("241")};
inline const QStringList FINANCING_PREFIXES{QStringLiteral("411"), QStringLiteral("341"), QStringLiteral("3411"),
                                            QStringLiteral("418")};

// The counter account of the exchange differences of a revaluation: no money
// moves, so no activity counts them; the statement shows them on its own
// line for the effect of exchange-rate changes.
inline const QStringList EXCHANGE_DIFFERENCE_PREFIXES{QStringLiteral("413")};

enum class Activity { operating, investing, financing };
inline constexpr std::array<Activity, 3> ACTIVITIES{Activity::operating, Activity::investing, Activity::financing};

// The activity of a counter account of cash: investing when its code begins
// with one of INVESTING_PREFIXES, else financing for FINANCING_PREFIXES,
// else operating.
Activity _classify(const QString& other_account);

struct CashFlow {
    double in = 0;   // received
    double out = 0;  // paid
};

// The direct method: the period's receipts and payments by the activity of
// their counter account, and the cash held at the end of the day before the
// period and at the end of its last day (every voucher type). Inflows less
// outflows, with the exchange-rate effect, equal closing less opening.
struct CashFlowDirect {
    std::array<CashFlow, 3> totals{};  // by Activity
    // Exchange differences on cash (against EXCHANGE_DIFFERENCE_PREFIXES),
    // gains less losses: opening + every activity's net + this = closing.
    double exchange_effect = 0;
    double opening = 0;
    double closing = 0;
    const CashFlow& of(Activity a) const { return totals[static_cast<size_t>(a)]; }
};
CashFlowDirect cash_flow_direct(db::Connection& conn, const QString& f, const QString& t);

// The simplified indirect method: from the profit before tax to the net cash
// flow of operating activities. Movements leave the closing vouchers out;
// the increases are balances at `t` less balances at the day before `f`.
struct CashFlowIndirect {
    double loi_nhuan_truoc_thue = 0;  // profit before tax of the income statement
    double khau_hao = 0;              // credits less debits of 214
    double tang_phai_thu = 0;         // increase of the debit balance of 131
    double tang_hang_ton = 0;         // increase of 152, 153, 155 and 156
    double tang_phai_tra = 0;         // increase of the credit balance of 331
    // loi_nhuan_truoc_thue + khau_hao - tang_phai_thu - tang_hang_ton + tang_phai_tra
    double luu_chuyen_hdkd = 0;
};
CashFlowIndirect cash_flow_indirect(db::Connection& conn, const QString& f, const QString& t);

// Both refuse a first day that is no date of the calendar.

// ---------------------------------------------------------------- listings

// One journal line with its voucher. A voucher without description gives an
// empty one; partner_name is empty without a partner.
struct VoucherLine {
    QString voucher_date, voucher_no, description;
    QString debit_account, credit_account;
    QString partner_name;
    double amount = 0;
};
using VoucherLineVisitor = std::function<void(const VoucherLine&)>;

// Every line of the range debiting an account under 632, 642, 635, 811 or
// 154, whatever its credit side and its voucher type, by voucher date, then
// voucher, then line.
void expense_voucher_listing(db::Connection& conn, const QString& f, const QString& t, const VoucherLineVisitor& visit);
// Every line of the range debiting 131 and crediting 511 (each with its
// sub-accounts, 1311 and 5111 included), with the voucher's partner, by
// voucher date, then voucher, then line.
void unpaid_revenue_voucher_listing(db::Connection& conn, const QString& f, const QString& t,
                                    const VoucherLineVisitor& visit);

// ---------------------------------------------------------------- sales of the invoices

// Revenue (credits to 511 and its sub-accounts) and cost of sales (debits
// to 632 and its sub-accounts) of the sales invoices ("HDBH") of a group, an
// invoice voided by an "HDH" counting, negated, in the period of the void
// (neither way when both fall in the range), so that the groups of any
// range agree with the income statement of that range.
struct SalesGroup {
    QString key;  // the department, or the month "YYYY-MM"
    double revenue = 0;
    double cost = 0;
};
// The text of the invoices without a department.
inline const QString NO_DEPARTMENT = QStringLiteral("(Chưa xác định)");

// Per department of the invoices' vouchers (an empty department is a group
// of its own, apart from none), highest revenue first.
std::vector<SalesGroup> profitability_by_department(db::Connection& conn, const QString& f, const QString& t);
// Per month of the range holding a sales invoice, months ascending; the
// first and last month count only their days inside the range.
std::vector<SalesGroup> sales_by_time(db::Connection& conn, const QString& f, const QString& t);

// ---------------------------------------------------------------- profit by month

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

// ---------------------------------------------------------------- production cost by month

// The orders that received finished goods in a month of the range: how many,
// the whole cost each has collected (production::order_total_cost, every
// date, as it stands now), the quantity received in the month and the
// average cost of a unit (0 when nothing was received). An order received in
// two months counts in each, with its whole cost.
struct ProductionMonth {
    QString month;  // "YYYY-MM" of the receipts' vouchers
    int orders = 0;
    double cost = 0;
    double quantity = 0;
    double average() const { return quantity != 0 ? cost / quantity : 0; }
};
// Months ascending; a month without a finished-goods receipt has no record.
std::vector<ProductionMonth> cost_by_time(db::Connection& conn, const QString& f, const QString& t);

}  // namespace financial_reports

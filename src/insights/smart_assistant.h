#pragma once
// The smart assistant: what the books' history says while a voucher is being
// typed, and what needs attention today. It only reads the database; nothing
// here writes, and nothing is cached between calls.
//
// This header holds the assistant's findings (the Insight record, the
// builders and the sorted list the dashboard shows), the amount and name
// texts of its messages, the money owed by and to each partner (balances on
// "131" and "331" with their sub-accounts, 1311 and the like, read through
// the account indexes, split by invoice into overdue and due-soon shares, the credit-limit
// check) and the entry suggestions of the voucher forms: last prices, the
// partner's debt note, counter accounts, the usual debit/credit pair of a
// voucher type and the recent descriptions for type-ahead.
//
// Half a đồng counts as zero: a debt is open only above 0.5, a share is
// overdue or due soon only above 0.5, a credit limit is exceeded only beyond
// the limit plus 0.5. The clearing account "000" of opening balances is never
// proposed.

#include "core/db.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace smart_assistant {

// ---------------------------------------------------------------- texts and thresholds

// Horizon in days of "due soon" debts.
inline constexpr int DUE_SOON_DAYS = 7;
// Days without an issue after which an item in stock is slow-moving.
inline constexpr int SLOW_MOVING_DAYS = 60;
// Horizon in days of the run-out list.
inline constexpr int RUNOUT_DAYS = 7;
// Age in days of the last automatic backup beyond which it is stale (unless
// twice the backup interval is longer).
inline constexpr int BACKUP_STALE_DAYS = 7;
// Change of the last seven days' net revenue against the seven before, at or
// beyond which (down or up) the trend is reported.
inline constexpr double TREND_THRESHOLD = 0.3;
// Horizon in days of the cash forecast.
inline constexpr int FORECAST_DAYS = 30;
// Pre-save warnings: a purchase price risen by more than this share over the
// item's last one, a sale price fallen by more than this share under it, an
// invoice worth more than this multiple of the partner's average.
inline constexpr double PRICE_UP_PURCHASE = 0.15;
inline constexpr double PRICE_DOWN_SALE = 0.2;
inline constexpr double TOTAL_MULTIPLE = 5;

// The amount in đồng for messages: rounded to whole đồng (an exact half to
// the even neighbour), "," between groups of three digits, "đ" right behind:
// 12,500,000đ; -1,235đ.
QString _fmt(double v);

// The first `limit` names joined by ", ", then " và n đối tượng khác" for
// the rest: "A, B, C và 2 đối tượng khác"; the empty text for none.
QString _names(const QStringList& names, int limit = 3);

// ---------------------------------------------------------------- findings

// One finding of the assistant. `action` is the navigation key of ACTIONS,
// set by build_insights, never by a builder. The texts are plain text.
struct Insight {
    QString key;
    QString severity;  // "high", "medium" or "info"
    QString title;
    QString detail;
    QString hint;
    std::optional<QString> action;
};

// "high" 0, "medium" 1, "info" 2: the order of the sorted list.
extern const std::map<QString, int> SEVERITY_ORDER;
// Insight key -> navigation key of the main window.
extern const std::map<QString, QString> ACTIONS;
// Findings only an administrator can act on; dropped for other users.
extern const QStringList ADMIN_ONLY_KEYS;

// The findings of one pass, sorted by severity (stable: builder order within
// one severity), and how many builders failed, so that a failure is never
// shown as "all is well".
struct InsightList {
    std::vector<Insight> insights;
    int failed = 0;
};

// Runs the fifteen builders (each reports one finding or none) in their
// fixed order for `today` (the current date by default), each failure
// counted and passed over, drops the administrator-only findings for other
// users, sets each finding's action and sorts by severity. The pass reads
// each side's open debts and the stock once for all its builders.
InsightList build_insights(db::Connection& conn, std::optional<QDate> today = std::nullopt, bool is_admin = true);
// The number of builders a pass runs.
int insight_builder_count();

// ---------------------------------------------------------------- receivables and payables

// One partner's open balance on one side (receivable "131" or payable
// "331", each with its sub-accounts), with the shares lying on overdue and
// on soon-due invoices.
struct OpenDebtRow {
    qint64 partner_id = 0;
    QString name;
    double balance = 0;  // always above 0.5
    double overdue = 0;
    double due_soon = 0;
    int oldest_overdue_days = 0;
};

// Every partner (or only `partner_id`) whose balance on the side's account is
// above 0.5, ascending by partner id. The balance is taken to lie on the
// partner's newest invoices ("HDBH" debiting 131, "PNM" crediting 331, or a
// sub-account of either), newest
// first, until it is used up; an invoice's due date is its due_date, else its
// own date. A share due before `today` is overdue, one due up to `today` +
// `soon_days` is due soon. The share of an invoice whose due date cannot be
// read as yyyy-MM-dd is neither. One read for all partners.
std::vector<OpenDebtRow> open_invoices_by_partner(db::Connection& conn, std::optional<QDate> today = std::nullopt,
                                                  bool receivable = true,
                                                  std::optional<qint64> partner_id = std::nullopt,
                                                  int soon_days = DUE_SOON_DAYS);

// The partner's balance on "131" and its sub-accounts (debit minus credit)
// over every voucher,
// leaving out the voucher `exclude_voucher_id` (the one being edited).
double receivable_balance(db::Connection& conn, qint64 partner_id,
                          std::optional<qint64> exclude_voucher_id = std::nullopt);

// The partner's balance on "331" and its sub-accounts (credit minus debit)
// over every voucher.
double payable_balance(db::Connection& conn, qint64 partner_id);

// The three findings on partner debts: the partners of one side with an
// overdue share ("overdue_receivable", "high" when the oldest is more than 30
// days late, else "medium"; "overdue_payable", "medium"), the suppliers with
// shares due within DUE_SOON_DAYS ("due_soon_payable") and the customers over
// their credit limit ("over_credit_limit", one grouped read).
std::optional<Insight> _insight_overdue(db::Connection& conn, const QDate& today, bool receivable);
std::optional<Insight> _insight_due_soon_payable(db::Connection& conn, const QDate& today);
std::optional<Insight> _insight_over_credit_limit(db::Connection& conn, const QDate& today);

struct CreditLimitResult {
    double limit = 0;
    double balance = 0;
    double new_debt = 0;
    double after = 0;
    bool over = false;       // after > limit + 0.5
    double over_amount = 0;  // max(0, after - limit), without tolerance
};

// The customer's credit limit against its receivable balance plus
// `new_debt`; no value without a partner, for an unknown partner and for a
// limit that is empty, 0 or negative.
std::optional<CreditLimitResult> credit_limit_check(db::Connection& conn, std::optional<qint64> partner_id,
                                                    double new_debt,
                                                    std::optional<qint64> exclude_voucher_id = std::nullopt);

// The partner's usual term in days: the median of the positive terms (voucher
// date to due date) of its ten latest vouchers of the types that carry a due
// date, an even count taking the mean of the middle two (a half to the even
// neighbour). No value without a partner or without a positive term; a
// voucher whose dates cannot be read is skipped.
std::optional<int> typical_payment_days(db::Connection& conn, std::optional<qint64> partner_id,
                                        const QStringList& voucher_types);

// ---------------------------------------------------------------- stock

// An active item's stock over all warehouses and dates.
struct StockRow {
    qint64 id = 0;
    QString code;
    QString name;
    std::optional<double> min_stock;
    double qty = 0;      // "IN" moves less all others
    QString last_out;    // latest "OUT" move, empty for none
    QString first_move;  // earliest move, empty for none
};
std::vector<StockRow> _stock_by_item(db::Connection& conn);

// An item that runs out within the horizon at the speed of its issues of the
// last 30 days (today - 29 on, no upper bound).
struct RunoutItem {
    QString name;
    double qty = 0;
    double days_left = 0;  // 0 when nothing is left
};
// Smallest days_left first (stable, in item id order).
std::vector<RunoutItem> stock_runout_items(db::Connection& conn, std::optional<QDate> today = std::nullopt,
                                           int within_days = RUNOUT_DAYS);

std::optional<Insight> _insight_low_stock(db::Connection& conn, const QDate& today);
std::optional<Insight> _insight_slow_moving(db::Connection& conn, const QDate& today);
std::optional<Insight> _insight_stock_runout(db::Connection& conn, const QDate& today);

// ---------------------------------------------------------------- bookkeeping duties

std::optional<Insight> _vat_deadline_insight(db::Connection& conn, const QDate& today);
std::optional<Insight> _insight_prev_month_not_closed(db::Connection& conn, const QDate& today);
std::optional<Insight> _insight_pending(db::Connection& conn, const QDate& today);
std::optional<Insight> _insight_data_errors(db::Connection& conn, const QDate& today);
std::optional<Insight> _insight_backup(db::Connection& conn, const QDate& today);

// ---------------------------------------------------------------- cash and revenue

// Debits minus credits of the accounts under `prefix` over every line.
double _balance(db::Connection& conn, const QString& prefix);
// Net revenue of the days d1 to d2: 511 credit minus debit, less 521 debit
// minus credit, the closing vouchers left out.
double revenue_between(db::Connection& conn, const QDate& d1, const QDate& d2);
// Net 641 and 642 expense of the 90 days ending today, a month's share (at
// least 0).
double _avg_monthly_expense(db::Connection& conn, const QDate& today);

struct CashForecast {
    double cash = 0;
    double incoming = 0;  // receivables due within the horizon
    double outgoing = 0;  // payables due within it or overdue
    double expenses = 0;
    double projected = 0;
    int days = 0;
};
CashForecast cash_forecast(db::Connection& conn, std::optional<QDate> today = std::nullopt, int days = FORECAST_DAYS);

std::optional<Insight> _insight_negative_cash(db::Connection& conn, const QDate& today);
std::optional<Insight> _insight_revenue_trend(db::Connection& conn, const QDate& today);
std::optional<Insight> _insight_cash_forecast(db::Connection& conn, const QDate& today);

// ---------------------------------------------------------------- entry suggestions

// A proposed price and whose history it comes from; both absent when the
// item has none.
struct PricePair {
    std::optional<double> price;
    std::optional<QString> scope;
};

// The latest sale price of the item (price date, then row id) of an invoice
// that stands (tied to it by id: neither deleted nor voided): the
// customer's own ("khách này") when a customer is given and has one, else
// anyone's ("chung").
PricePair last_sale_price(db::Connection& conn, qint64 item_id, std::optional<qint64> partner_id = std::nullopt);

// The unit cost of the item's latest stock receipt of a purchase receipt
// ("PNM"; voucher date, then move id): the supplier's own ("nhà cung cấp
// này") when given and found, else anyone's ("chung").
PricePair last_purchase_price(db::Connection& conn, qint64 item_id, std::optional<qint64> partner_id = std::nullopt);

// One line on the partner's debts: what it owes (with the overdue share and
// its age), its credit limit and what is left of it, what is owed to it
// (with the overdue share), joined by "; ". The empty text without a partner
// or when there is nothing to say.
QString partner_debt_note(db::Connection& conn, std::optional<qint64> partner_id,
                          std::optional<QDate> today = std::nullopt);

struct OtherAccountSuggestion {
    QString account;
    QString description;
    QString scope;
};

// The account most posted against `fixed_account` (the cash or bank account
// of a cash or bank voucher, on the debit side when `fixed_side` is "debit",
// else on the credit side) on vouchers of the type: first among the
// partner's vouchers (with the description of its latest such voucher), then
// among all (without description).
std::optional<OtherAccountSuggestion> suggest_other_account(db::Connection& conn, const QString& voucher_type,
                                                            const QString& fixed_account, const QString& fixed_side,
                                                            std::optional<qint64> partner_id = std::nullopt);

// The distinct non-blank descriptions of vouchers of the types, most recently
// used first (by their latest voucher date), at most `limit`; the sample
// data's descriptions are left out.
QStringList recent_descriptions(db::Connection& conn, const QStringList& voucher_types, int limit = 300);

struct BestPair {
    QString debit;
    QString credit;
    QString description;
};

// The (debit, credit) pair of most journal lines on vouchers of the type
// (of the partner, when given), ties to the later date, lines touching "000"
// left out; with the description of the latest voucher holding that pair.
std::optional<BestPair> _best_pair(db::Connection& conn, const QString& voucher_type, std::optional<qint64> partner_id);

struct EntrySuggestion {
    QString debit;
    QString credit;
    QString description;
    QString scope;
};

// The usual pair of a voucher type: the partner's own ("đối tượng này thường
// dùng", with its description) when it has one, else the type's ("thường
// dùng nhất cho loại chứng từ này", without description).
std::optional<EntrySuggestion> suggest_entry(db::Connection& conn, const QString& voucher_type,
                                             std::optional<qint64> partner_id = std::nullopt);

struct CounterAccountSuggestion {
    QString account;
    QString scope;
};

// The account most posted on the other side of a line whose `known_side`
// ("debit", or anything else for credit) holds `known_account`: the
// partner's own ("đối tượng này thường dùng") first, else the type's
// ("thường dùng cùng TK này").
std::optional<CounterAccountSuggestion> suggest_counter_account(db::Connection& conn, const QString& voucher_type,
                                                                const QString& known_side, const QString& known_account,
                                                                std::optional<qint64> partner_id = std::nullopt);

// ---------------------------------------------------------------- pre-save warnings

// What the warnings read of a goods line.
struct PriceLine {
    qint64 item_id = 0;
    double unit_price = 0;
};

// The ready sentences on what looks unusual in an invoice about to be saved
// ("purchase" or "sale"): per line, in order, a purchase price risen by more
// than PRICE_UP_PURCHASE or a sale price fallen by more than PRICE_DOWN_SALE
// against the item's last price; then a `total` (with VAT) above
// TOTAL_MULTIPLE times the average of the partner's last ten invoices of
// value (at least three needed). Empty when nothing is unusual.
QStringList anomaly_warnings(db::Connection& conn, const QString& kind, std::optional<qint64> partner_id,
                             const std::vector<PriceLine>& lines, double total);

// A sale line priced under the item's cost.
struct BelowCostLine {
    qint64 item_id = 0;
    QString name;  // the item's name, its id as text without an items row
    double price = 0;
    double cost = 0;  // the weighted-average cost on the date
};

// The lines, in order, whose unit price lies more than half a đồng under the
// item's weighted-average cost on `as_of_date` (a price of 0 and an item
// with no stock on that date are never below cost).
std::vector<BelowCostLine> below_cost_lines(db::Connection& conn, const std::vector<PriceLine>& lines,
                                            const QString& as_of_date);

}  // namespace smart_assistant

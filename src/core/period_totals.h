#pragma once
// Month totals of the journal: what every balance as of a date stands on.
//
// `account_month_totals` holds, per account and month ("YYYY-MM" of the
// lines' `line_date`), the debits and credits of the lines and how many lines
// make them; `partner_month_totals` holds the same per account, partner of
// the voucher (0 for none) and month, for the partner accounts (131 and 331
// with their sub-accounts). Triggers on the lines and the vouchers keep both
// in the transaction of every write, so they never disagree with the lines.
// A sum over days is the totals of the whole months inside plus the lines of
// the part-months at its ends.
#include "core/db.h"

#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace period_totals {

// The totals tables, their triggers and the building of the totals of a file
// that has none yet (once: the flag in the settings marks it done), telling
// `report` how far it is.
void install(db::Connection& conn, const db::ProgressReport& report = {});

// Throws the totals away and sums them again from the lines, in the caller's
// transaction or one of its own. `report` is told the lines read of each
// pass (all the dated lines, then those on partner accounts).
void rebuild(db::Connection& conn, const db::ProgressReport& report = {});

inline const QString BUILDING_TEXT = QStringLiteral("Đang chuẩn bị số liệu tổng hợp theo tháng…");
inline const QString BUILDING_PARTNERS_TEXT =
    QStringLiteral("Đang chuẩn bị số liệu tổng hợp theo tháng của từng đối tượng công nợ…");
inline const QString LINES_UNIT = QStringLiteral("dòng bút toán");

// Whether `code` is an account whose totals are also kept per partner.
bool is_partner_account(const QString& code);

// The days from `from` to `to` (ISO dates, both included; an empty `from`
// means from the first line, an empty `to` up to the last): the whole months
// read from the totals, and the days of part-months read from the lines.
struct Span {
    QString first_month;  // "YYYY-MM"; empty range when first_month > last_month
    QString last_month;
    std::vector<std::pair<QString, QString>> line_days;  // inclusive day ranges
};
Span span(const QString& from, const QString& to);

// The same days with the whole years among the whole months read from year
// totals: the years inside (empty range when first_year > last_year), the
// whole months outside them in at most two ranges — those before the first
// year, those after the last (in the year after it) — and the part-months'
// days as `span` gives them. An open start takes the years from "0000", an
// open end up to "9999".
struct YearSpan {
    QString first_year;  // "YYYY"
    QString last_year;
    std::vector<std::pair<QString, QString>> months;     // inclusive "YYYY-MM" ranges
    std::vector<std::pair<QString, QString>> line_days;  // inclusive day ranges
};
YearSpan year_span(const QString& from, const QString& to);

// The day before an ISO date ("0000-00-00" when it does not read as one), so that "before `from`"
// is the span from the first line to that day.
QString day_before(const QString& date);

struct Sides {
    double debit = 0;
    double credit = 0;
    qint64 debit_lines = 0;
    qint64 credit_lines = 0;
    double balance() const { return debit - credit; }
};

// Sides per account code over the days; `first`/`end` restrict the codes to
// first <= code < end (both empty: every account).
std::map<QString, Sides> account_sides(db::Connection& conn, const QString& from, const QString& to,
                                       const QString& first = QString(), const QString& end = QString());

// Sides per (account, partner id; 0 for a voucher without partner) over the
// days, for partner accounts first <= code < end; `partner_id` > 0 keeps one
// partner only.
std::map<std::pair<QString, qint64>, Sides> partner_sides(db::Connection& conn, const QString& from, const QString& to,
                                                          const QString& first, const QString& end,
                                                          qint64 partner_id = 0);

// Where the kept totals differ from the lines: one entry per account (and
// partner) and month, with both figures.
struct Difference {
    QString account;
    qint64 partner_id = -1;  // -1: an account total
    QString month;
    double kept_debit = 0;
    double kept_credit = 0;
    double line_debit = 0;
    double line_credit = 0;
    // How many lines the totals count on each side, and how many there are.
    qint64 kept_debit_lines = 0;
    qint64 kept_credit_lines = 0;
    qint64 debit_lines = 0;
    qint64 credit_lines = 0;
};
std::vector<Difference> differences(db::Connection& conn);

// ---------------------------------------------------------------- stock
//
// `stock_month_totals` holds, per item, warehouse (0 for the moves without
// one) and month ("YYYY-MM" of `move_date`), the quantities and values of
// the stock moves as the stock engine counts them: an "IN" move is received
// (its quantity and quantity × unit cost), any other move issued; `moves`
// counts the moves. `stock_year_totals` holds the same per item, warehouse
// and year ("YYYY"): every item and warehouse with a month row of a year has
// its row of that year. Triggers on the moves keep both with every write;
// `install` builds them once and `rebuild` again with the journal's.

// The four sides of a move `m` in the totals. A value-only move (a pair of
// a later purchase cost or a price reduction) moves no units: its quantity
// and value, signed, count as received, so that its pair adds no units, a
// raise shows as value received and a lowering as received less; in less out
// is the move's own, as for any move.
inline constexpr const char* STOCK_IN_QTY =
    "CASE WHEN m.value_only = 1 THEN (CASE WHEN m.move_type = 'IN' THEN 1 ELSE -1 END) * m.quantity "
    "WHEN m.move_type = 'IN' THEN m.quantity ELSE 0 END";
inline constexpr const char* STOCK_IN_VALUE =
    "CASE WHEN m.value_only = 1 THEN (CASE WHEN m.move_type = 'IN' THEN 1 ELSE -1 END) * m.quantity * m.unit_cost "
    "WHEN m.move_type = 'IN' THEN m.quantity * m.unit_cost ELSE 0 END";
inline constexpr const char* STOCK_OUT_QTY =
    "CASE WHEN m.move_type = 'IN' OR m.value_only = 1 THEN 0 ELSE m.quantity END";
inline constexpr const char* STOCK_OUT_VALUE =
    "CASE WHEN m.move_type = 'IN' OR m.value_only = 1 THEN 0 ELSE m.quantity * m.unit_cost END";

struct StockSides {
    double in_qty = 0;
    double in_value = 0;
    double out_qty = 0;
    double out_value = 0;
    qint64 moves = 0;
    double quantity() const { return in_qty - out_qty; }
    double value() const { return in_value - out_value; }
};

// Sums the stock totals of both levels again from the moves, in the
// caller's transaction or one of its own.
void rebuild_stock(db::Connection& conn);

inline const QString BUILDING_STOCK_YEARS_TEXT =
    QStringLiteral("Đang chuẩn bị số liệu tổng hợp nhập xuất kho theo năm…");

// Per (item id, warehouse id; 0 for none) over the days from `from` to `to`
// (as `year_span`): the whole years and months from the totals, the
// part-months from the moves. `item_id` / `warehouse_id` > 0 keep one item
// / warehouse.
std::map<std::pair<qint64, qint64>, StockSides> stock_sides(db::Connection& conn, const QString& from,
                                                            const QString& to, qint64 item_id = 0,
                                                            qint64 warehouse_id = 0);

// The last day of "before `date`" for a stock reader: `day_before`, but a
// text that does not read as a date is kept (the moves before it as texts
// compare) and an empty one gives "0000-00-00".
QString stock_before(const QString& date);

// Where the kept stock totals differ from the moves: per item, warehouse
// and month (`month` "YYYY-MM") or year (`year` "YYYY", `month` empty),
// both figures.
struct StockDifference {
    qint64 item_id = 0;
    qint64 warehouse_id = 0;
    QString month;
    QString year;
    StockSides kept;
    StockSides moves;
};
std::vector<StockDifference> stock_differences(db::Connection& conn);

}  // namespace period_totals

#include "reports/inventory_reports.h"

#include "core/errors.h"
#include "core/period_totals.h"
#include "stock/inventory.h"

#include <QDate>
#include <QHash>

#include <cmath>

namespace inventory_reports {
namespace {

// The stock engine's "nothing": a quantity within its tolerance of zero.
bool is_zero(double quantity) { return std::fabs(quantity) <= inventory::STOCK_EPSILON; }
// A value that shows as at least one đồng: a row holding it is listed even at
// a quantity of nothing, so that the lists add up to the inventory accounts.
bool holds_value(double value) { return std::fabs(value) >= 0.5; }

std::optional<double> opt_real(const db::Row& row, const QString& name) {
    if (row.is_null(name) || row[name].toString().isEmpty()) return std::nullopt;
    return row.real(name);
}

// A signed quantity and value of a move, as the stock engine counts them.
#define SIGNED_QTY "(CASE WHEN m.move_type='IN' THEN m.quantity ELSE -m.quantity END)"
#define SIGNED_VAL "(CASE WHEN m.move_type='IN' THEN m.quantity*m.unit_cost ELSE -m.quantity*m.unit_cost END)"

// The sales invoices of the period (`sv`): those dated in [?1, ?2] that no
// void of the period stands against, and, negated and dated on the void,
// those dated before the period that a void of the period ("HDH") reverses;
// an invoice voided within the period counts neither way. Each of their moves
// is paired with its invoice's sale-price row: the moves of an item on an
// invoice and the price rows of its number, item and date in the order
// written, latest first, so that rows left behind by an earlier posting under
// the number price nothing. Each is paired too with the journal lines its
// posting wrote: the k-th move of the invoice with its k-th line on 511 and
// on 632, when the invoice holds as many such lines as moves; else, where the
// lines are fewer (a line given away writes no revenue, a move at no cost no
// cost line), among the moves with a price (with a cost) only. A move that no
// line pairs is priced at quantity × sale price (nothing without a price) and
// costed at quantity × unit cost.
// No two derived sets are joined to each other (the engine would read one
// once per row of the other), and no window runs over every move (each costs
// a sort of the year): the counts of an invoice (`svc`) are read once per
// invoice, and a move's ranks, price row and lines are counted and picked
// through the indexes of the moves, the price rows and the lines by voucher.
// The 511 and 632 line counts come from one read of the invoice's lines, the
// first in the high 32 bits. Only the invoices whose lines are fewer than
// their moves are ranked by windows, among themselves (`pk`). A move's
// rank among the moves of its item and key counts the moves of the invoice,
// or of every invoice of the period under its number and date where there
// are several.
const char* const PRICED_SALES = R"SQL(
WITH sv AS (
    SELECT v.id AS voucher_id, v.voucher_no, v.voucher_date AS invoice_date, v.voucher_date, v.partner_id,
           v.department, 1 AS sign
    FROM vouchers v
    WHERE v.voucher_type = 'HDBH' AND v.voucher_date BETWEEN ?1 AND ?2
      AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id
                      AND h.voucher_date BETWEEN ?1 AND ?2)
    UNION ALL
    SELECT v.id, v.voucher_no, v.voucher_date, h.voucher_date, v.partner_id, v.department, -1
    FROM vouchers h JOIN vouchers v ON v.id = h.voided_voucher_id
    WHERE h.voided_voucher_id IS NOT NULL AND h.voucher_date BETWEEN ?1 AND ?2 AND v.voucher_type = 'HDBH'
      AND v.voucher_date NOT BETWEEN ?1 AND ?2),
svc AS (
    SELECT sv.*,
           (SELECT COUNT(*) FROM inventory_moves x WHERE x.voucher_id = sv.voucher_id) AS moves,
           (SELECT SUM(jl.credit_account >= '511' AND jl.credit_account < '512') * 4294967296
                   + SUM(jl.debit_account >= '632' AND jl.debit_account < '633')
            FROM journal_lines jl WHERE jl.voucher_id = sv.voucher_id) AS line_counts,
           EXISTS (SELECT 1 FROM vouchers v2 WHERE v2.voucher_no = sv.voucher_no AND v2.id <> sv.voucher_id
                   AND v2.voucher_date = sv.invoice_date AND v2.voucher_type = 'HDBH') AS shared_no
    FROM sv),
sp AS MATERIALIZED (
    SELECT m.id AS move_id, m.item_id, m.quantity, m.unit_cost, svc.voucher_id, svc.voucher_no, svc.voucher_date,
           svc.partner_id, svc.department, svc.sign, svc.moves,
           COALESCE(svc.line_counts / 4294967296, 0) AS revenue_lines,
           COALESCE(svc.line_counts % 4294967296, 0) AS cost_lines,
           (SELECT COUNT(*) FROM inventory_moves x WHERE x.voucher_id = svc.voucher_id AND x.id <= m.id)
               AS move_rank,
           p.id AS price_id, p.sale_price
    FROM svc JOIN inventory_moves m ON m.voucher_id = svc.voucher_id
    LEFT JOIN item_price_history p ON p.id = (
        WITH k(rk) AS (SELECT CASE WHEN svc.shared_no THEN
               (SELECT COUNT(*) FROM vouchers v2 JOIN inventory_moves x ON x.voucher_id = v2.id
                WHERE v2.voucher_no = svc.voucher_no AND v2.voucher_date = svc.invoice_date
                  AND v2.voucher_type = 'HDBH' AND x.item_id = m.item_id AND x.id >= m.id
                  AND (EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v2.id
                               AND h.voucher_date BETWEEN ?1 AND ?2)) = (svc.sign < 0))
           ELSE 1 + (SELECT COUNT(*) FROM inventory_moves x WHERE x.voucher_id = svc.voucher_id
                         AND x.id > m.id AND x.item_id = m.item_id) END)
        SELECT CASE WHEN k.rk = 1 THEN
            (SELECT q.id FROM item_price_history q WHERE q.voucher_no = svc.voucher_no AND q.item_id = m.item_id
                 AND q.price_date = svc.invoice_date ORDER BY q.id DESC LIMIT 1)
        ELSE
            (SELECT n.id FROM (SELECT q.id, ROW_NUMBER() OVER (ORDER BY q.id DESC) AS rn
                               FROM item_price_history q WHERE q.voucher_no = svc.voucher_no
                                   AND q.item_id = m.item_id AND q.price_date = svc.invoice_date) n
             WHERE n.rn = k.rk) END
        FROM k)),
pk AS (
    SELECT sp.*, move_rank AS revenue_rank, move_rank AS cost_line_rank
    FROM sp WHERE revenue_lines = moves AND cost_lines = moves
    UNION ALL
    SELECT sp.*,
           CASE WHEN revenue_lines = moves THEN move_rank
                WHEN revenue_lines = SUM(COALESCE(sale_price > 0, 0)) OVER (PARTITION BY voucher_id)
                THEN CASE WHEN sale_price > 0 THEN ROW_NUMBER() OVER (PARTITION BY voucher_id, sale_price > 0
                                                                      ORDER BY move_id) END END,
           CASE WHEN cost_lines = moves THEN move_rank
                WHEN cost_lines = SUM(unit_cost > 0) OVER (PARTITION BY voucher_id)
                THEN CASE WHEN unit_cost > 0 THEN ROW_NUMBER() OVER (PARTITION BY voucher_id, unit_cost > 0
                                                                     ORDER BY move_id) END END
    FROM sp WHERE revenue_lines <> moves OR cost_lines <> moves),
s AS MATERIALIZED (
    SELECT move_id, item_id, sign * quantity AS quantity, unit_cost, voucher_id, voucher_no, voucher_date, partner_id,
           department, price_id, sale_price, sign,
           sign * COALESCE(%1, quantity * sale_price, 0) AS revenue,
           sign * COALESCE(%2, quantity * unit_cost) AS cost
    FROM pk)
)SQL";

QString unknown() { return QString::fromUtf8(UNKNOWN_LABEL); }

// The amount of the `rank`-th of the invoice's lines that `lines` (a fixed
// condition on `jl`) selects, of `count` such lines: the first and the last
// straight from the lines' voucher index, any other by its row number.
QString picked_line(const char* lines, const char* rank, const char* count) {
    return QStringLiteral(
               "CASE WHEN %2 = 1 THEN (SELECT jl.amount FROM journal_lines jl WHERE jl.voucher_id = pk.voucher_id "
               "AND %1 ORDER BY jl.id LIMIT 1) "
               "WHEN %2 = %3 THEN (SELECT jl.amount FROM journal_lines jl WHERE jl.voucher_id = pk.voucher_id "
               "AND %1 ORDER BY jl.id DESC LIMIT 1) "
               "WHEN %2 > 0 THEN (SELECT n.amount FROM (SELECT jl.amount, ROW_NUMBER() OVER (ORDER BY jl.id) AS rn "
               "FROM journal_lines jl WHERE jl.voucher_id = pk.voucher_id AND %1) n WHERE n.rn = pk.%2) END")
        .arg(QString::fromLatin1(lines), QString::fromLatin1(rank), QString::fromLatin1(count));
}

}  // namespace

QString priced_sales(const char* select) {
    static const QString sales =
        QString::fromUtf8(PRICED_SALES)
            .arg(picked_line("jl.credit_account >= '511' AND jl.credit_account < '512'", "revenue_rank",
                             "revenue_lines"),
                 picked_line("jl.debit_account >= '632' AND jl.debit_account < '633'", "cost_line_rank", "cost_lines"));
    return sales + QString::fromUtf8(select);
}

// ---------------------------------------------------------------- voucher lists and books

std::vector<VoucherAmount> voucher_summary(db::Connection& conn, const QString& f, const QString& t,
                                           const QStringList& voucher_types) {
    std::vector<VoucherAmount> out;
    if (voucher_types.isEmpty()) return out;
    db::Params params;
    const QString marks = db::placeholders(voucher_types, params);
    params.push_back(f);
    params.push_back(t);
    const QString sql =
        QStringLiteral(
            "WITH sel AS (SELECT id, voucher_date, voucher_no, voucher_type, description FROM vouchers "
            "  WHERE voucher_type IN (%1) AND voucher_date BETWEEN ? AND ?), "
            "mv AS (SELECT m.voucher_id, SUM(m.quantity*m.unit_cost) AS all_val, "
            "  SUM(CASE WHEN m.move_type='OUT' THEN m.quantity*m.unit_cost ELSE 0 END) AS out_val "
            "  FROM inventory_moves m WHERE m.voucher_id IN (SELECT id FROM sel) GROUP BY m.voucher_id), "
            "jl AS (SELECT j.voucher_id, "
            "  SUM(CASE WHEN j.credit_account >= '511' AND j.credit_account < '512' THEN j.amount ELSE 0 END) "
            "    AS revenue, "
            "  SUM(CASE WHEN j.debit_account >= '521' AND j.debit_account < '522' THEN j.amount ELSE 0 END) "
            "    AS returned "
            "  FROM journal_lines j WHERE j.voucher_id IN (SELECT id FROM sel) GROUP BY j.voucher_id) "
            "SELECT sel.voucher_date, sel.voucher_no, sel.voucher_type, sel.description, "
            "  CASE sel.voucher_type WHEN 'HDBH' THEN COALESCE(jl.revenue, 0) "
            "    WHEN 'HBTL' THEN COALESCE(jl.returned, 0) "
            "    WHEN 'PXDC' THEN COALESCE(mv.out_val, 0) ELSE COALESCE(mv.all_val, 0) END AS amount "
            "FROM sel LEFT JOIN mv ON mv.voucher_id = sel.id LEFT JOIN jl ON jl.voucher_id = sel.id "
            "ORDER BY sel.voucher_date, sel.id")
            .arg(marks);
    db::query_each(conn, sql, params, [&](const db::Row& r) {
        out.push_back({r.text("voucher_date"), r.text("voucher_no"), r.text("voucher_type"), r.text("description"),
                       r.real("amount")});
    });
    return out;
}

std::vector<MoveLine> move_detail(db::Connection& conn, const QString& f, const QString& t, const QString& move_type) {
    std::vector<MoveLine> out;
    db::query_each(conn,
                   // A value-only pair (one per warehouse) is one line of the receipts, of
                   // no units, worth what it adds.
                   QStringLiteral("SELECT m.move_date, v.voucher_no, i.code, i.name, "
                                  "CASE WHEN m.value_only = 1 THEN 0 ELSE TOTAL(m.quantity) END AS quantity, "
                                  "TOTAL(%1) AS amount, m.note FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                                  "LEFT JOIN vouchers v ON v.id = m.voucher_id "
                                  "WHERE (m.move_type = ?1 OR (?1 = 'IN' AND m.value_only = 1)) "
                                  "AND NOT (?1 <> 'IN' AND m.value_only = 1) AND m.move_date BETWEEN ?2 AND ?3 "
                                  "GROUP BY CASE WHEN m.value_only = 1 THEN -COALESCE(m.voucher_id, 0) ELSE m.id END, "
                                  "m.item_id, m.move_date ORDER BY m.move_date, MIN(m.id)")
                       .arg(QLatin1String(move_type == QLatin1String("IN") ? period_totals::STOCK_IN_VALUE
                                                                           : period_totals::STOCK_OUT_VALUE)),
                   {move_type, f, t}, [&](const db::Row& r) {
                       const double q = r.real("quantity"), amount = r.real("amount");
                       out.push_back({r.text("move_date"), r.text("voucher_no"), r.text("code"), r.text("name"), q,
                                      q > 0 ? amount / q : 0.0, amount, r.text("note")});
                   });
    return out;
}

std::vector<ItemMoves> move_summary_by_item(db::Connection& conn, const QString& f, const QString& t,
                                            const QString& move_type) {
    std::vector<ItemMoves> out;
    const bool received = move_type == QLatin1String("IN");
    db::query_each(
        conn,
        // As the stock totals count them: a value-only move moves no units and
        // its value is received.
        QStringLiteral("SELECT i.code, i.name, i.unit, TOTAL(%1) AS quantity, TOTAL(%2) AS amount "
                       "FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                       "WHERE (m.move_type = ? OR (? = 'IN' AND m.value_only = 1)) AND m.move_date BETWEEN ? AND ? "
                       "GROUP BY m.item_id ORDER BY i.code")
            .arg(QLatin1String(received ? period_totals::STOCK_IN_QTY : period_totals::STOCK_OUT_QTY),
                 QLatin1String(received ? period_totals::STOCK_IN_VALUE : period_totals::STOCK_OUT_VALUE)),
        {move_type, move_type, f, t}, [&](const db::Row& r) {
            if (r.real("quantity") == 0 && r.real("amount") == 0) return;
            out.push_back({r.text("code"), r.text("name"), r.text("unit"), r.real("quantity"), r.real("amount")});
        });
    return out;
}

// ---------------------------------------------------------------- period balances

namespace {

// The keys of a period balance (`k`: item_id and warehouse_id, 0 for none,
// or 0 for every warehouse together when not `per_warehouse`) with the
// opening of the days before ?1 as `period_totals::year_span` cuts them
// (`o`: oq, ov): the whole years ?3 to ?4 from the year totals and the whole
// months ?7 to ?8 of the from-date's own year ?9 from the month totals, in
// one pass over the year totals in their key order (grouped without a
// sort) where each row of ?9 seeks its months (the months of the other
// years are never read), and, in one pass over the moves through the item index,
// which serves every item's moves of a span in item order without a sort
// (`p`), the received and issued quantities and values of [?1, ?2] (iq, iv,
// xq, xv) and, when ?1 falls inside a month, the opening of its part-month
// (pq, pv: the moves from ?5, the first day of that month, to the day
// before ?1); ?6 keeps one warehouse (0: all). The opening is oq + pq and
// ov + pv.
struct BalanceQuery {
    QString keys;
    db::Params params;
};

#define IN_PERIOD "m.move_date >= ?1 AND m.move_date <= ?2"

// The received and issued quantities and values of the moves that pass
// `condition` (empty: every move read), as the stock totals count them: a
// value-only move moves no units and its value counts as received.
QString period_sides(const QString& condition) {
    const QString when = condition.isEmpty() ? QStringLiteral("1") : condition + QStringLiteral("1");
    const auto side = [&](const char* expression, const char* name) {
        return QStringLiteral("TOTAL(CASE WHEN %1 THEN %2 ELSE 0 END) AS %3")
            .arg(when, QLatin1String(expression), QLatin1String(name));
    };
    return side(period_totals::STOCK_IN_QTY, "iq") + QStringLiteral(", ") + side(period_totals::STOCK_IN_VALUE, "iv") +
           QStringLiteral(", ") + side(period_totals::STOCK_OUT_QTY, "xq") + QStringLiteral(", ") +
           side(period_totals::STOCK_OUT_VALUE, "xv") + QStringLiteral(" ");
}

BalanceQuery balance_query(bool per_warehouse, const QString& f, const QString& t, qint64 warehouse_id = 0) {
    BalanceQuery q;
    // The years of a before-span are all the years before its last month's
    // year, its months those of that year, its days those of its last month.
    // A from-date that does not read as one (none comes from a screen) takes
    // no totals: every move before it is read.
    const period_totals::YearSpan before = period_totals::year_span(QString(), period_totals::stock_before(f));
    const bool part_month = !before.line_days.empty();
    const bool own_months = !before.months.empty();
    q.params = {f,
                t,
                before.first_year,
                before.last_year,
                part_month ? before.line_days.front().first : QString(),
                warehouse_id,
                own_months ? before.months.front().first : QStringLiteral("1"),
                own_months ? before.months.front().second : QStringLiteral("0"),
                own_months ? before.months.front().first.left(4) : QString()};
    // Without a part-month every move read is one of the period.
    const QString in_period = part_month ? QStringLiteral(IN_PERIOD " AND ") : QString();
    const QString part =
        part_month ? QStringLiteral("TOTAL(CASE WHEN m.move_date < ?1 THEN " SIGNED_QTY
                                    " ELSE 0 END) AS pq, "
                                    "TOTAL(CASE WHEN m.move_date < ?1 THEN " SIGNED_VAL " ELSE 0 END) AS pv, ")
                   : QStringLiteral("0 AS pq, 0 AS pv, ");
    const QString span =
        part_month ? QStringLiteral("m.move_date >= ?5 AND m.move_date <= max(?1, ?2)") : QStringLiteral(IN_PERIOD);
    // A row of the own year ?9 sums its months with two seeks; the rows of
    // the years before count whole.
    const QString months = QStringLiteral(
        "(SELECT TOTAL(%1) - TOTAL(%2) FROM stock_month_totals mt WHERE mt.item_id = y.item_id "
        "AND mt.warehouse_id = y.warehouse_id AND mt.month BETWEEN ?7 AND ?8)");
    q.keys = QStringLiteral(
                 "WITH o AS (SELECT y.item_id, %1 AS warehouse_id, "
                 "TOTAL(CASE WHEN y.year BETWEEN ?3 AND ?4 THEN y.in_qty - y.out_qty WHEN y.year = ?9 THEN %8 END) "
                 "AS oq, "
                 "TOTAL(CASE WHEN y.year BETWEEN ?3 AND ?4 THEN y.in_value - y.out_value WHEN y.year = ?9 THEN %9 "
                 "END) AS ov FROM stock_year_totals y WHERE (y.year BETWEEN ?3 AND ?4 OR y.year = ?9) "
                 "AND (?6 = 0 OR y.warehouse_id = ?6) GROUP BY %2), "
                 "p AS (SELECT m.item_id, %3 AS warehouse_id, %4"
                 "%5"
                 "FROM inventory_moves m INDEXED BY idx_moves_item_balance WHERE %6 "
                 "AND (?6 = 0 OR m.warehouse_id = ?6) GROUP BY m.item_id%7), "
                 "k AS (SELECT item_id, warehouse_id FROM o UNION SELECT item_id, warehouse_id FROM p) ")
                 .arg(per_warehouse ? QStringLiteral("y.warehouse_id") : QStringLiteral("0"),
                      per_warehouse ? QStringLiteral("y.item_id, y.warehouse_id") : QStringLiteral("y.item_id"),
                      per_warehouse ? QStringLiteral("COALESCE(m.warehouse_id, 0)") : QStringLiteral("0"), part,
                      period_sides(in_period), span,
                      per_warehouse ? QStringLiteral(", COALESCE(m.warehouse_id, 0)") : QString(),
                      months.arg(QLatin1String("mt.in_qty"), QLatin1String("mt.out_qty")),
                      months.arg(QLatin1String("mt.in_value"), QLatin1String("mt.out_value")));
    return q;
}

// The joins of the keys `k` to their item `i` and their sums `o` and `p`.
const char* const BALANCE_JOINS =
    "FROM k JOIN items i ON i.id = k.item_id "
    "LEFT JOIN o ON o.item_id = k.item_id AND o.warehouse_id = k.warehouse_id "
    "LEFT JOIN p ON p.item_id = k.item_id AND p.warehouse_id = k.warehouse_id ";

// The opening quantity and value of balance_query.
#define OPENING_QTY "(COALESCE(o.oq, 0) + COALESCE(p.pq, 0))"
#define OPENING_VAL "(COALESCE(o.ov, 0) + COALESCE(p.pv, 0))"

}  // namespace

std::vector<ItemBalance> stock_in_out_balance(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<ItemBalance> out;
    const BalanceQuery q = balance_query(false, f, t);
    db::query_each(conn,
                   q.keys +
                       QStringLiteral("SELECT i.code, i.name, i.unit, " OPENING_QTY " AS opening_qty, " OPENING_VAL
                                      " AS opening_val, COALESCE(p.iq, 0) AS in_qty, "
                                      "COALESCE(p.iv, 0) AS in_val, COALESCE(p.xq, 0) AS out_qty, "
                                      "COALESCE(p.xv, 0) AS out_val ") +
                       QString::fromLatin1(BALANCE_JOINS) + QStringLiteral("WHERE i.active = 1 ORDER BY i.code"),
                   q.params, [&](const db::Row& r) {
                       ItemBalance b{r.text("code"),        r.text("name"),        r.text("unit"),
                                     r.real("opening_qty"), r.real("opening_val"), r.real("in_qty"),
                                     r.real("in_val"),      r.real("out_qty"),     r.real("out_val")};
                       if (is_zero(b.opening_qty) && is_zero(b.in_qty) && is_zero(b.out_qty) &&
                           !holds_value(b.opening_val) && !holds_value(b.in_val) && !holds_value(b.out_val))
                           return;
                       b.closing_qty = b.opening_qty + b.in_qty - b.out_qty;
                       b.closing_val = b.opening_val + b.in_val - b.out_val;
                       out.push_back(std::move(b));
                   });
    return out;
}

namespace {

// Opening, received and issued quantities of balance_query.
const char* const QTY_SUMS = OPENING_QTY " AS opening, COALESCE(p.iq, 0) AS in_qty, COALESCE(p.xq, 0) AS out_qty ";

}  // namespace

std::vector<WarehouseItemBalance> stock_in_out_balance_by_warehouse(db::Connection& conn, const QString& f,
                                                                    const QString& t) {
    std::vector<WarehouseItemBalance> out;
    const BalanceQuery q = balance_query(true, f, t);
    db::query_each(conn,
                   q.keys + QStringLiteral("SELECT COALESCE(w.code, '') AS warehouse_code, i.code, i.name, i.unit, ") +
                       QString::fromUtf8(QTY_SUMS) + QString::fromLatin1(BALANCE_JOINS) +
                       QStringLiteral("LEFT JOIN warehouses w ON w.id = k.warehouse_id WHERE k.warehouse_id <> 0 "
                                      "ORDER BY warehouse_code, i.code"),
                   q.params, [&](const db::Row& r) {
                       WarehouseItemBalance b{r.text("warehouse_code"), r.text("code"),    r.text("name"),
                                              r.text("unit"),           r.real("opening"), r.real("in_qty"),
                                              r.real("out_qty")};
                       if (is_zero(b.opening_qty) && is_zero(b.in_qty) && is_zero(b.out_qty)) return;
                       b.closing_qty = b.opening_qty + b.in_qty - b.out_qty;
                       out.push_back(std::move(b));
                   });
    return out;
}

std::vector<CardBalance> stock_card_by_warehouse(db::Connection& conn, qint64 warehouse_id, const QString& f,
                                                 const QString& t) {
    std::vector<CardBalance> out;
    if (warehouse_id <= 0) return out;  // no move is stored in such a warehouse
    const BalanceQuery q = balance_query(false, f, t, warehouse_id);
    db::query_each(conn,
                   q.keys + QStringLiteral("SELECT i.code, i.name, i.unit, ") + QString::fromUtf8(QTY_SUMS) +
                       QString::fromLatin1(BALANCE_JOINS) + QStringLiteral("ORDER BY i.code"),
                   q.params, [&](const db::Row& r) {
                       CardBalance b{r.text("code"),    r.text("name"),   r.text("unit"),
                                     r.real("opening"), r.real("in_qty"), r.real("out_qty")};
                       if (is_zero(b.opening) && is_zero(b.in_qty) && is_zero(b.out_qty)) return;
                       b.closing = b.opening + b.in_qty - b.out_qty;
                       out.push_back(std::move(b));
                   });
    return out;
}

// ---------------------------------------------------------------- stock now

std::vector<StockOnHand> current_stock(db::Connection& conn) {
    std::vector<StockOnHand> out;
    db::query_each(conn,
                   QStringLiteral("SELECT i.code, i.name, i.unit, SUM(" SIGNED_QTY ") AS qty, SUM(" SIGNED_VAL
                                  ") AS value FROM items i JOIN inventory_moves m ON m.item_id = i.id "
                                  "WHERE i.active = 1 GROUP BY i.id ORDER BY i.code"),
                   {}, [&](const db::Row& r) {
                       if (is_zero(r.real("qty")) && !holds_value(r.real("value"))) return;
                       out.push_back({r.text("code"), r.text("name"), r.text("unit"), r.real("qty"), r.real("value")});
                   });
    return out;
}

std::vector<WarehouseStock> current_stock_by_warehouse(db::Connection& conn) {
    std::vector<WarehouseStock> out;
    db::query_each(
        conn,
        QStringLiteral("SELECT COALESCE(w.code, '') AS warehouse_code, COALESCE(w.name, '') AS warehouse_name, "
                       "i.code, i.name, i.unit, SUM(" SIGNED_QTY ") AS qty, SUM(" SIGNED_VAL ") AS value "
                       "FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                       "LEFT JOIN warehouses w ON w.id = m.warehouse_id "
                       "GROUP BY m.warehouse_id, m.item_id ORDER BY warehouse_code, i.code"),
        {}, [&](const db::Row& r) {
            if (is_zero(r.real("qty")) && !holds_value(r.real("value"))) return;
            out.push_back({r.text("warehouse_code"), r.text("warehouse_name"), r.text("code"), r.text("name"),
                           r.text("unit"), r.real("qty"), r.real("value")});
        });
    return out;
}

std::vector<OutOfRange> stock_out_of_range(db::Connection& conn) {
    std::vector<OutOfRange> out;
    db::query_each(conn,
                   QStringLiteral("SELECT i.code, i.name, i.unit, i.min_stock, i.max_stock, "
                                  "COALESCE(SUM(" SIGNED_QTY "), 0) AS qty "
                                  "FROM items i LEFT JOIN inventory_moves m ON m.item_id = i.id "
                                  "WHERE i.active = 1 AND (i.min_stock IS NOT NULL OR i.max_stock IS NOT NULL) "
                                  "GROUP BY i.id ORDER BY i.code"),
                   {}, [&](const db::Row& r) {
                       OutOfRange o{r.text("code"),           r.text("name"),           r.text("unit"), r.real("qty"),
                                    opt_real(r, "min_stock"), opt_real(r, "max_stock"), QString()};
                       if (o.min_stock && o.qty < *o.min_stock)
                           o.status = QString::fromUtf8(BELOW_MINIMUM);
                       else if (o.max_stock && o.qty > *o.max_stock)
                           o.status = QString::fromUtf8(ABOVE_MAXIMUM);
                       else
                           return;
                       out.push_back(std::move(o));
                   });
    return out;
}

std::vector<LotStock> stock_by_lot(db::Connection& conn, std::optional<qint64> item_id) {
    std::vector<LotStock> out;
    db::query_each(conn,
                   QStringLiteral("SELECT i.code, i.name, i.unit, m.lot_no, "
                                  "MIN(CASE WHEN m.move_type='IN' AND m.expiry_date <> '' THEN m.expiry_date END) "
                                  "  AS expiry_date, "
                                  "SUM(CASE WHEN m.move_type='IN' THEN m.quantity ELSE 0 END) AS in_qty, "
                                  "SUM(CASE WHEN m.move_type='OUT' THEN m.quantity ELSE 0 END) AS out_qty "
                                  "FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                                  "WHERE m.lot_no IS NOT NULL AND m.lot_no <> '' AND (?1 IS NULL OR m.item_id = ?1) "
                                  "GROUP BY m.item_id, m.lot_no ORDER BY i.code, m.lot_no"),
                   {item_id ? QVariant(*item_id) : QVariant()}, [&](const db::Row& r) {
                       const double in = r.real("in_qty"), issued = r.real("out_qty");
                       out.push_back({r.text("code"), r.text("name"), r.text("unit"), r.text("lot_no"),
                                      r.text("expiry_date"), in, issued, in - issued});
                   });
    return out;
}

std::vector<LotStock> stock_by_expiry(db::Connection& conn) {
    std::vector<LotStock> out;
    for (LotStock& lot : stock_by_lot(conn)) {
        if (!lot.expiry_date.isEmpty() && lot.remaining_qty > inventory::STOCK_EPSILON) out.push_back(std::move(lot));
    }
    return out;
}

std::vector<TwoUnitStock> stock_two_units(db::Connection& conn) {
    std::vector<TwoUnitStock> out;
    db::query_each(conn,
                   QStringLiteral("SELECT i.code, i.name, i.unit, i.secondary_unit, i.conversion_factor, "
                                  "COALESCE(SUM(" SIGNED_QTY "), 0) AS qty "
                                  "FROM items i LEFT JOIN inventory_moves m ON m.item_id = i.id "
                                  "WHERE i.active = 1 AND i.secondary_unit <> '' AND i.conversion_factor > 0 "
                                  "GROUP BY i.id ORDER BY i.code"),
                   {}, [&](const db::Row& r) {
                       const double factor = r.real("conversion_factor"), qty = r.real("qty");
                       out.push_back({r.text("code"), r.text("name"), r.text("unit"), r.text("secondary_unit"), factor,
                                      qty, qty / factor});
                   });
    return out;
}

std::vector<ItemName> active_items(db::Connection& conn) {
    std::vector<ItemName> out;
    db::query_each(conn, QStringLiteral("SELECT code, name FROM items WHERE active = 1 ORDER BY code"), {},
                   [&](const db::Row& r) {
                       out.push_back({r.text("code"), r.text("name")});
                   });
    return out;
}

// ---------------------------------------------------------------- sales figures

std::vector<SalesLine> sales_detail(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<SalesLine> out;
    db::query_each(
        conn,
        priced_sales("SELECT s.voucher_date, s.voucher_no, p.name AS partner_name, i.code, i.name, "
                     "s.quantity, s.sale_price, s.revenue FROM s JOIN items i ON i.id = s.item_id "
                     "LEFT JOIN partners p ON p.id = s.partner_id "
                     "ORDER BY s.voucher_date, s.voucher_id, s.move_id"),
        {f, t}, [&](const db::Row& r) {
            out.push_back({r.text("voucher_date"), r.text("voucher_no"), r.text("partner_name"), r.text("code"),
                           r.text("name"), r.real("quantity"), opt_real(r, "sale_price"), r.real("revenue")});
        });
    return out;
}

std::vector<ItemSales> sales_by_item(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<ItemSales> out;
    db::query_each(conn,
                   priced_sales("SELECT i.code, i.name, SUM(s.quantity) AS quantity, SUM(s.revenue) AS revenue "
                                "FROM s JOIN items i ON i.id = s.item_id GROUP BY s.item_id "
                                "ORDER BY revenue DESC, i.code"),
                   {f, t}, [&](const db::Row& r) {
                       out.push_back({r.text("code"), r.text("name"), r.real("quantity"), r.real("revenue")});
                   });
    return out;
}

std::vector<CustomerSales> sales_by_customer(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<CustomerSales> out;
    db::query_each(
        conn,
        priced_sales(
            "SELECT COALESCE(p.code, '') AS code, COALESCE(p.name, '') AS name, "
            "SUM(s.revenue) AS revenue, COUNT(DISTINCT CASE WHEN s.sign > 0 THEN s.voucher_id END) AS invoices "
            "FROM s LEFT JOIN partners p ON p.id = s.partner_id GROUP BY s.partner_id "
            "ORDER BY revenue DESC, code"),
        {f, t}, [&](const db::Row& r) {
            out.push_back({r.text("code"), r.text("name"), r.real("revenue"), static_cast<int>(r.integer("invoices"))});
        });
    return out;
}

std::vector<DepartmentSales> sales_by_department(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<DepartmentSales> out;
    db::query_each(
        conn,
        priced_sales(
            "SELECT COALESCE(NULLIF(s.department, ''), ?3) AS department, "
            "SUM(s.revenue) AS revenue, COUNT(DISTINCT CASE WHEN s.sign > 0 THEN s.voucher_id END) AS invoices "
            "FROM s GROUP BY 1 ORDER BY revenue DESC, department"),
        {f, t, unknown()}, [&](const db::Row& r) {
            out.push_back({r.text("department"), r.real("revenue"), static_cast<int>(r.integer("invoices"))});
        });
    return out;
}

std::vector<ComboSales> sales_combo(db::Connection& conn, const QString& f, const QString& t, const QString& dim1,
                                    const QString& dim2) {
    // The shown value of each dimension; only these fixed texts enter the
    // statement. The item and the partner are always joined, so a dimension
    // may be given twice.
    static const QHash<QString, QString> shown{
        {QStringLiteral("department"), QStringLiteral("COALESCE(NULLIF(s.department, ''), ?3)")},
        {QStringLiteral("item"), QStringLiteral("i.code || ' - ' || i.name")},
        {QStringLiteral("customer"), QStringLiteral("COALESCE(p.name, ?3)")},
    };
    QStringList exprs;
    for (const QString& dim : {dim1, dim2}) {
        const auto found = shown.find(dim);
        if (found == shown.end()) throw RefusalError(QStringLiteral("Không có chiều phân tích \"%1\".").arg(dim));
        exprs << *found;
    }
    std::vector<ComboSales> out;
    const QString select = QStringLiteral(
                               "SELECT %1 AS dim1, %2 AS dim2, SUM(s.revenue) AS revenue "
                               "FROM s JOIN items i ON i.id = s.item_id "
                               "LEFT JOIN partners p ON p.id = s.partner_id "
                               "GROUP BY 1, 2 ORDER BY 1, revenue DESC, 2")
                               .arg(exprs[0], exprs[1]);
    db::Params params{f, t};
    if (select.contains(QLatin1String("?3"))) params.push_back(unknown());
    db::query_each(conn, priced_sales(select.toUtf8().constData()), params, [&](const db::Row& r) {
        out.push_back({r.text("dim1"), r.text("dim2"), r.real("revenue")});
    });
    return out;
}

std::vector<ItemProfit> profitability_by_item(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<ItemProfit> out;
    db::query_each(
        conn,
        priced_sales("SELECT i.code, i.name, SUM(s.revenue) AS revenue, SUM(s.cost) AS cost, "
                     "SUM(s.revenue) - SUM(s.cost) AS profit FROM s JOIN items i ON i.id = s.item_id "
                     "GROUP BY s.item_id ORDER BY profit DESC, i.code"),
        {f, t}, [&](const db::Row& r) {
            out.push_back({r.text("code"), r.text("name"), r.real("revenue"), r.real("cost"), r.real("profit")});
        });
    return out;
}

std::vector<CustomerProfit> profitability_by_customer(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<CustomerProfit> out;
    db::query_each(conn,
                   priced_sales("SELECT COALESCE(p.name, ?3) AS name, SUM(s.revenue) AS revenue, SUM(s.cost) AS cost, "
                                "SUM(s.revenue) - SUM(s.cost) AS profit "
                                "FROM s LEFT JOIN partners p ON p.id = s.partner_id GROUP BY s.partner_id "
                                "ORDER BY profit DESC, name"),
                   {f, t, unknown()}, [&](const db::Row& r) {
                       out.push_back({r.text("name"), r.real("revenue"), r.real("cost"), r.real("profit")});
                   });
    return out;
}

std::vector<PriceChange> price_changes(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<PriceChange> out;
    std::optional<qint64> item;
    std::optional<double> last;
    // The price before the range of an item: its last price row dated
    // before it whose invoice stands (one seek along the item's rows), so
    // that the years behind are never read.
    const auto price_before = [&conn, &f](qint64 item_id) -> std::optional<double> {
        const QVariant price =
            db::scalar(conn,
                       QStringLiteral("SELECT q.sale_price FROM item_price_history q INDEXED BY idx_price_history_item "
                                      "WHERE q.item_id = ?1 AND q.price_date < ?2 AND EXISTS (SELECT 1 FROM vouchers v "
                                      "WHERE v.voucher_no = q.voucher_no AND v.voucher_date = q.price_date "
                                      "AND v.voucher_type = 'HDBH' AND NOT EXISTS (SELECT 1 FROM vouchers h "
                                      "WHERE h.voided_voucher_id = v.id)) ORDER BY q.price_date DESC, q.id DESC LIMIT 1"),
                       {item_id, f});
        if (!price.isValid() || price.isNull()) return std::nullopt;
        return price.toDouble();
    };
    // The price rows pricing a sales move of an invoice of the range that
    // stands (never voided), each against the price before it.
    db::query_each(conn,
                   priced_sales("SELECT s.item_id, i.code, i.name, s.voucher_date AS price_date, s.sale_price, "
                                "s.voucher_no FROM s JOIN items i ON i.id = s.item_id WHERE s.price_id IS NOT NULL "
                                "AND s.sign > 0 AND NOT EXISTS (SELECT 1 FROM vouchers h "
                                "WHERE h.voided_voucher_id = s.voucher_id) "
                                "ORDER BY s.item_id, s.voucher_date, s.price_id"),
                   {f, t}, [&](const db::Row& r) {
                       const qint64 id = r.integer("item_id");
                       if (item != id) {
                           item = id;
                           last = price_before(id);
                       }
                       const double price = r.real("sale_price");
                       const QString date = r.text("price_date");
                       if (last && price != *last)
                           out.push_back({r.text("code"), r.text("name"), date, *last, price, r.text("voucher_no")});
                       last = price;
                   });
    return out;
}

}  // namespace inventory_reports

// The files compiled with this one do not see its macros.
#undef SIGNED_QTY
#undef SIGNED_VAL
#undef IN_PERIOD
#undef OPENING_QTY
#undef OPENING_VAL

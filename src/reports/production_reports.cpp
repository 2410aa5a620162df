// The reads behind the production cost reports.
#include "reports/production_reports.h"

#include "reports/inventory_reports.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <iterator>

namespace production_reports {

namespace {

// An optional order as two parameters of "(? IS NULL OR <column> = ?)".
void add_order_filter(db::Params& params, std::optional<qint64> order_id) {
    // An absent order must bind as NULL, so that the first test of the filter lets every order
    // through; a given id fails that test and is matched by the second. Each placeholder takes its
    // own parameter, hence the value goes in twice. The caller must already have pushed the
    // parameters that stand before the filter in its SQL.
    const QVariant value = order_id ? QVariant(*order_id) : QVariant();
    params.push_back(value);
    params.push_back(value);
}

}  // namespace

// ---------------------------------------------------------------- material of the orders

void material_moves(db::Connection& conn, const QString& from, const QString& to, Moves moves,
                    const std::function<void(const MaterialMove&)>& visit) {
    // Each flag is tested against the opposite single choice, so Moves::both sets the two of them.
    // They are bound into the WHERE clause, where a false flag switches off its whole branch, and
    // one statement serves each choice.
    const bool returns = moves != Moves::issues;
    const bool issues = moves != Moves::returns;
    // When both kinds are listed, a date's moves are ordered by voucher, and a voucher's returns
    // come before its issues because `returned` is 1 for an IN move and sorts descending. A single
    // kind follows the move ids within the date.
    const QString order_by = moves == Moves::both ? QStringLiteral("im.move_date, v.voucher_no, returned DESC, im.id")
                                                  : QStringLiteral("im.move_date, im.id");
    // IS NOT keeps an issue whose note is NULL; with <> the comparison would give NULL and the row
    // would be lost. The return branch uses a plain =, so an IN move with another note, or with
    // none, stays out.
    db::query_each(
        conn,
        QStringLiteral("SELECT im.move_date, v.voucher_no, po.order_no, p.code AS product_code, "
                       "p.name AS product_name, i.code AS item_code, i.name AS item_name, im.quantity, im.unit_cost, "
                       "%1 AS amount, im.move_type = 'IN' AS returned "
                       "FROM inventory_moves im JOIN vouchers v ON v.id = im.voucher_id "
                       "JOIN production_orders po ON po.id = im.production_order_id "
                       "JOIN items p ON p.id = po.product_item_id JOIN items i ON i.id = im.item_id "
                       "WHERE im.production_order_id IS NOT NULL AND im.move_date BETWEEN ? AND ? "
                       "AND ((? AND im.move_type = 'IN' AND im.note = ?) "
                       "OR (? AND im.move_type = 'OUT' AND im.note IS NOT ?)) "
                       "ORDER BY %2")
            .arg(production::move_value_sql(QStringLiteral("im")), order_by),
        {from, to, returns, RETURN_NOTE, issues, FINISHED_GOODS_NOTE}, [&](const db::Row& r) {
            // The struct is a temporary that lives for this one call: a visitor that needs it
            // later must copy it, not keep a reference.
            visit({r.text(QStringLiteral("move_date")), r.text(QStringLiteral("voucher_no")),
                   r.text(QStringLiteral("order_no")), r.text(QStringLiteral("product_code")),
                   r.text(QStringLiteral("product_name")), r.text(QStringLiteral("item_code")),
                   r.text(QStringLiteral("item_name")), r.real(QStringLiteral("quantity")),
                   r.real(QStringLiteral("unit_cost")), r.real(QStringLiteral("amount")),
                   r.integer(QStringLiteral("returned")) != 0});
        });
}

// Gives one row per order, not per product: the grouping is by the order's id, so two orders for
// the same product make two rows. Only OUT moves are read, so returns are not deducted, and an
// order without issues in the period has no row.
std::vector<OrderIssues> out_by_product(db::Connection& conn, const QString& from, const QString& to) {
    std::vector<OrderIssues> rows;
    db::query_each(conn,
                   QStringLiteral("SELECT po.id, po.order_no, p.code, p.name, SUM(im.quantity) AS quantity, "
                                  "SUM(%1) AS amount FROM inventory_moves im "
                                  "JOIN production_orders po ON po.id = im.production_order_id "
                                  "JOIN items p ON p.id = po.product_item_id "
                                  "WHERE im.production_order_id IS NOT NULL AND im.move_type = 'OUT' "
                                  "AND im.move_date BETWEEN ? AND ? GROUP BY po.id ORDER BY po.order_no")
                       .arg(production::move_value_sql(QStringLiteral("im"))),
                   {from, to}, [&](const db::Row& r) {
                       rows.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("order_no")),
                                       r.text(QStringLiteral("code")), r.text(QStringLiteral("name")),
                                       r.real(QStringLiteral("quantity")), r.real(QStringLiteral("amount"))});
                   });
    return rows;
}

// Groups by item where out_by_product groups by order. Without an order id, the issues of one item
// to several orders add up: 5 to one order and 3 to another give 8. With an id, only that order's
// part is left.
std::vector<MaterialIssues> out_by_material(db::Connection& conn, const QString& from, const QString& to,
                                            std::optional<qint64> order_id) {
    db::Params params{from, to};
    add_order_filter(params, order_id);
    std::vector<MaterialIssues> rows;
    db::query_each(conn,
                   QStringLiteral("SELECT i.code, i.name, COALESCE(i.unit, '') AS unit, SUM(im.quantity) AS quantity, "
                                  "SUM(%1) AS amount FROM inventory_moves im JOIN items i ON i.id = im.item_id "
                                  "WHERE im.production_order_id IS NOT NULL AND im.move_type = 'OUT' "
                                  "AND im.move_date BETWEEN ? AND ? AND (? IS NULL OR im.production_order_id = ?) "
                                  "GROUP BY im.item_id ORDER BY i.code")
                       .arg(production::move_value_sql(QStringLiteral("im"))),
                   params, [&](const db::Row& r) {
                       rows.push_back({r.text(QStringLiteral("code")), r.text(QStringLiteral("name")),
                                       r.text(QStringLiteral("unit")), r.real(QStringLiteral("quantity")),
                                       r.real(QStringLiteral("amount"))});
                   });
    return rows;
}

// ---------------------------------------------------------------- cost of the orders

void cost_detail_by_account(db::Connection& conn, const QString& from, const QString& to,
                            std::optional<qint64> order_id, const std::function<void(const CostLine&)>& visit) {
    // The account comes first because its placeholder stands in the JOIN, ahead of the dates and
    // the order filter in WHERE. Moving a clause of the SQL means moving its parameter here.
    db::Params params{production::WIP_ACCOUNT, from, to};
    add_order_filter(params, order_id);
    // The amount and the credit account come from the journal line; the stock move ties the
    // voucher to an order and gives the date. The join is inner, so a move whose voucher has no
    // line debiting WIP_ACCOUNT is not visited.
    db::query_each(conn,
                   QStringLiteral("SELECT im.move_date, v.voucher_no, po.order_no, p.code, p.name, jl.credit_account, "
                                  "jl.amount, COALESCE(jl.note, '') AS note FROM inventory_moves im "
                                  "JOIN vouchers v ON v.id = im.voucher_id "
                                  "JOIN production_orders po ON po.id = im.production_order_id "
                                  "JOIN items p ON p.id = po.product_item_id "
                                  "JOIN journal_lines jl ON jl.voucher_id = v.id AND jl.debit_account = ? "
                                  "WHERE im.production_order_id IS NOT NULL AND im.move_type = 'OUT' "
                                  "AND im.move_date BETWEEN ? AND ? AND (? IS NULL OR im.production_order_id = ?) "
                                  "ORDER BY im.move_date, v.id, jl.id"),
                   params, [&](const db::Row& r) {
                       visit({r.text(QStringLiteral("move_date")), r.text(QStringLiteral("voucher_no")),
                              r.text(QStringLiteral("order_no")), r.text(QStringLiteral("code")),
                              r.text(QStringLiteral("name")), r.text(QStringLiteral("credit_account")),
                              r.real(QStringLiteral("amount")), r.text(QStringLiteral("note"))});
                   });
}

// Material and other costs are each summed per order in a subquery of their own before they are
// joined. Joining the raw rows would multiply them: for an order with 3 moves and 2 cost entries,
// each entry would count three times.
std::vector<OrderCost> cost_summary_by_order(db::Connection& conn, const QString& from, const QString& to) {
    std::vector<OrderCost> rows;
    // The left joins and the last WHERE together keep an order that has either kind of cost and
    // drop one that has neither. The ELSE arm meets only returns, since the inner filter admits no
    // other IN move. The dates are bound twice, once for each subquery, with RETURN_NOTE between
    // them.
    db::query_each(
        conn,
        QStringLiteral("SELECT po.id, po.order_no, p.code, p.name, COALESCE(m.material, 0) AS material_cost, "
                       "COALESCE(c.other, 0) AS other_cost FROM production_orders po "
                       "JOIN items p ON p.id = po.product_item_id "
                       "LEFT JOIN (SELECT production_order_id AS order_id, "
                       "  SUM(CASE WHEN move_type = 'OUT' THEN %1 ELSE -%1 END) AS material FROM inventory_moves "
                       "  WHERE production_order_id IS NOT NULL AND move_date BETWEEN ? AND ? "
                       "  AND (move_type = 'OUT' OR (move_type = 'IN' AND note = ?)) "
                       "  GROUP BY production_order_id) m ON m.order_id = po.id "
                       "LEFT JOIN (SELECT order_id, SUM(amount) AS other FROM order_cost_entries "
                       "  WHERE entry_date BETWEEN ? AND ? GROUP BY order_id) c ON c.order_id = po.id "
                       "WHERE m.order_id IS NOT NULL OR c.order_id IS NOT NULL ORDER BY po.order_no")
            .arg(production::move_value_sql()),
        {from, to, RETURN_NOTE, from, to}, [&](const db::Row& r) {
            const double material = r.real(QStringLiteral("material_cost"));
            const double other = r.real(QStringLiteral("other_cost"));
            // Issues of 500, returns of 80 and other costs of 200 give a material cost of 420 and
            // a total of 620.
            rows.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("order_no")),
                            r.text(QStringLiteral("code")), r.text(QStringLiteral("name")), material, other,
                            material + other});
        });
    return rows;
}

// Covers the order's whole life, as no read here is limited by date. After the heading, three
// separate reads fill one list each, and a list stays empty when the order has no such rows.
std::optional<CostCard> cost_card(db::Connection& conn, qint64 order_id) {
    const std::optional<db::Row> order =
        db::query_one(conn,
                      QStringLiteral("SELECT po.id, po.order_no, po.product_item_id, p.code, p.name "
                                     "FROM production_orders po JOIN items p ON p.id = po.product_item_id "
                                     "WHERE po.id = ?"),
                      {order_id});
    // Must come before the reads below, which take the product's id from `order`.
    if (!order) return std::nullopt;
    CostCard card;
    card.order_id = order_id;
    card.order_no = order->text(QStringLiteral("order_no"));
    card.product_code = order->text(QStringLiteral("code"));
    card.product_name = order->text(QStringLiteral("name"));
    // Leaves out moves of the product item itself and receipts of finished goods. IS is needed
    // inside the NOT: with =, an IN move whose note is NULL would make the whole test NULL and
    // drop out. Amounts keep their sign in both directions, so a reader must use `issued` to tell
    // an issue from a return.
    db::query_each(
        conn,
        QStringLiteral("SELECT im.move_date, i.code, i.name, im.quantity, %1 AS amount, "
                       "im.move_type = 'OUT' AS issued FROM inventory_moves im "
                       "JOIN items i ON i.id = im.item_id "
                       "WHERE im.production_order_id = ? AND im.item_id <> ? "
                       "AND NOT (im.move_type = 'IN' AND im.note IS ?) ORDER BY im.move_date, im.id")
            .arg(production::move_value_sql(QStringLiteral("im"))),
        {order_id, order->integer(QStringLiteral("product_item_id")), FINISHED_GOODS_NOTE}, [&](const db::Row& r) {
            card.material_lines.push_back({r.text(QStringLiteral("move_date")), r.text(QStringLiteral("code")),
                                           r.text(QStringLiteral("name")), r.real(QStringLiteral("quantity")),
                                           r.real(QStringLiteral("amount")), r.integer(QStringLiteral("issued")) != 0});
        });
    db::query_each(conn,
                   QStringLiteral("SELECT i.code, o.quantity, o.unit_cost FROM order_outputs o "
                                  "JOIN items i ON i.id = o.item_id WHERE o.order_id = ? ORDER BY o.id"),
                   {order_id}, [&](const db::Row& r) {
                       card.outputs.push_back({r.text(QStringLiteral("code")), r.real(QStringLiteral("quantity")),
                                               r.real(QStringLiteral("unit_cost"))});
                   });
    // These receipts come from the stock moves, while the list before comes from order_outputs.
    // Neither read looks at the other's result, so both lists can be filled for one order.
    db::query_each(conn,
                   QStringLiteral("SELECT i.code, im.quantity, im.unit_cost FROM inventory_moves im "
                                  "JOIN items i ON i.id = im.item_id WHERE im.production_order_id = ? "
                                  "AND im.move_type = 'IN' AND im.note = ? ORDER BY im.id"),
                   {order_id, FINISHED_GOODS_NOTE}, [&](const db::Row& r) {
                       card.single_output.push_back({r.text(QStringLiteral("code")), r.real(QStringLiteral("quantity")),
                                                     r.real(QStringLiteral("unit_cost"))});
                   });
    return card;
}

// ---------------------------------------------------------------- the order picker

std::vector<OrderChoice> order_choices(db::Connection& conn) {
    std::vector<OrderChoice> orders;
    // No date or state limits the list: each order that has a product item can be picked.
    db::query_each(conn,
                   QStringLiteral("SELECT po.id, po.order_no, i.code, i.name FROM production_orders po "
                                  "JOIN items i ON i.id = po.product_item_id ORDER BY po.order_no"),
                   {}, [&](const db::Row& r) {
                       orders.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("order_no")),
                                         r.text(QStringLiteral("code")), r.text(QStringLiteral("name"))});
                   });
    return orders;
}

// ---------------------------------------------------------------- cost balance, analyses, elements, profitability

namespace {

// A quantity of 0 gives 0 and avoids a division by zero, so a cost of 500 with nothing finished
// shows a unit cost of 0, while 500 over 20 units gives 25.
double unit_cost_of(double cost, double quantity) { return quantity != 0 ? cost / quantity : 0.0; }

}  // namespace

// Searches the label table from the start; a code that is not in it comes back unchanged, so the
// reader still sees something for it.
QString element_label(const QString& code) {
    for (const auto& [element, label] : ELEMENT_LABELS)
        if (element == code) return label;
    return code;
}

// Dates split the costs: what lies before `f` forms the opening, `f` to `t` fills the period's
// columns, and later rows count nowhere. An issue of 100 and a receipt of 60 before `f` open the
// period with 40. A CASE without a match yields NULL, which SUM skips, and the outer COALESCE
// turns an empty sum into 0.
std::vector<CostBalance> cost_balance_by_order(db::Connection& conn, const QString& f, const QString& t) {
    // One pass over the orders' moves and one over the cost entries, each
    // grouped by order; ?1 and ?2 the period, ?3 and ?4 the two notes.
    const QString sql =
        QStringLiteral(
            "WITH mv AS (SELECT m.production_order_id AS order_id, "
            "  SUM(CASE WHEN m.move_date < ?1 THEN CASE m.move_type WHEN 'OUT' THEN %1 WHEN 'IN' THEN -%1 END END) "
            "    AS opening, "
            "  SUM(CASE WHEN m.move_date BETWEEN ?1 AND ?2 AND m.move_type = 'OUT' THEN %1 END) AS issued, "
            "  SUM(CASE WHEN m.move_date BETWEEN ?1 AND ?2 AND m.move_type = 'IN' AND m.note = ?3 THEN %1 END) "
            "    AS returned, "
            "  SUM(CASE WHEN m.move_date BETWEEN ?1 AND ?2 AND m.move_type = 'IN' AND m.note = ?4 THEN %1 END) "
            "    AS finished "
            "  FROM inventory_moves m WHERE m.production_order_id IS NOT NULL GROUP BY m.production_order_id), "
            "ce AS (SELECT order_id, "
            "  SUM(CASE WHEN entry_date < ?1 THEN amount END) AS opening, "
            "  SUM(CASE WHEN entry_date BETWEEN ?1 AND ?2 THEN amount END) AS issued "
            "  FROM order_cost_entries GROUP BY order_id) "
            "SELECT po.order_no, i.code AS product_code, i.name AS product_name, "
            "  COALESCE(mv.opening, 0) + COALESCE(ce.opening, 0) AS opening, "
            "  COALESCE(mv.issued, 0) + COALESCE(ce.issued, 0) AS issued, "
            "  COALESCE(mv.returned, 0) AS returned, COALESCE(mv.finished, 0) AS finished "
            "FROM production_orders po JOIN items i ON i.id = po.product_item_id "
            "LEFT JOIN mv ON mv.order_id = po.id LEFT JOIN ce ON ce.order_id = po.id "
            "ORDER BY po.order_no")
            .arg(production::move_value_sql(QStringLiteral("m")));
    std::vector<CostBalance> out;
    db::query_each(conn, sql, {f, t, RETURN_NOTE, FINISHED_GOODS_NOTE}, [&](const db::Row& r) {
        // The initialiser stops before `closing`, which is worked out only for the rows that are
        // kept.
        CostBalance b{r.text("order_no"), r.text("product_code"), r.text("product_name"), r.real("opening"),
                      r.real("issued"),   r.real("returned"),     r.real("finished")};
        // The statement starts from all orders, so those with nothing carried in and nothing in
        // the period are dropped here. An order whose opening nets to exactly 0 is dropped too,
        // unless the period has an amount.
        if (b.opening == 0 && b.issued == 0 && b.returned == 0 && b.finished == 0) return;
        // An opening of 100, 50 issued, 10 returned and 120 finished leave 20 still in production.
        b.closing = b.opening + b.issued - b.returned - b.finished;
        out.push_back(std::move(b));
    });
    return out;
}

std::vector<OrderCostAnalysis> cost_analysis_by_order(db::Connection& conn, const QString& f, const QString& t) {
    // The orders' collected cost from the orders' one grouped read, their
    // finished quantity from one more.
    QHash<qint64, double> finished;
    // The orders are chosen by their start date and the receipts are not limited by date, so goods
    // received after `t` still count for an order started by then. An order with no receipt gets
    // no entry in the hash.
    db::query_each(conn,
                   QStringLiteral("SELECT m.production_order_id AS order_id, SUM(m.quantity) AS quantity "
                                  "FROM production_orders po JOIN inventory_moves m ON m.production_order_id = po.id "
                                  "WHERE po.start_date BETWEEN ? AND ? AND m.move_type = 'IN' AND m.note = ? "
                                  "GROUP BY m.production_order_id"),
                   {f, t, FINISHED_GOODS_NOTE},
                   [&](const db::Row& r) { finished.insert(r.integer("order_id"), r.real("quantity")); });
    std::vector<OrderCostAnalysis> out;
    // Both reads must be given the same two dates, so that the quantities collected above belong
    // to the orders listed here. An order missing from the hash takes the default quantity 0, and
    // with it a unit cost of 0.
    for (const db::Row& r : production::list_orders_started(conn, f, t)) {
        const double cost = r.real("total_cost"), quantity = finished.value(r.integer("id"), 0.0);
        out.push_back({r.text("order_no"), r.text("product_code"), r.text("product_name"), cost, quantity,
                       unit_cost_of(cost, quantity)});
    }
    return out;
}

std::vector<ProductCostAnalysis> cost_analysis_by_product(db::Connection& conn, const QString& f, const QString& t) {
    // The orders come by number; the products keep the order of their first
    // order until the stable sort by code.
    std::vector<ProductCostAnalysis> out;
    // Holds positions in `out` and not pointers, since push_back may move the rows. The key pairs
    // code and name, so products that share a code but differ in name stay apart.
    QHash<QPair<QString, QString>, size_t> index;
    for (const OrderCostAnalysis& o : cost_analysis_by_order(conn, f, t)) {
        const auto key = qMakePair(o.product_code, o.product_name);
        auto found = index.constFind(key);
        if (found == index.cend()) {
            // out.size() before the push is the position the new row is about to take, so this
            // line must stay ahead of push_back. `found` is set again so that the code below
            // serves new and known products alike.
            found = index.insert(key, out.size());
            out.push_back({o.product_code, o.product_name});
        }
        // Taken only after the push, which could leave an earlier reference dangling.
        ProductCostAnalysis& p = out[*found];
        ++p.order_count;
        p.cost += o.cost;
        p.quantity += o.quantity;
    }
    // Divides the totals and does not average the orders' unit costs: 100 for 10 units and 500 for
    // 20 units give 600 / 30 = 20, while the mean of 10 and 25 would be 17.5. It has to wait until
    // all orders are added.
    for (ProductCostAnalysis& p : out) p.unit_cost = unit_cost_of(p.cost, p.quantity);
    // Compares the code alone, so rows with one code and different names count as equal; std::sort
    // would be free to reorder them.
    std::stable_sort(out.begin(), out.end(), [](const ProductCostAnalysis& a, const ProductCostAnalysis& b) {
        return a.product_code < b.product_code;
    });
    return out;
}

// An order belongs wholly to the month it started in: a start on "2024-03-17" gives "2024-03", and
// a move made for it in April still counts in March.
std::vector<MonthCostAnalysis> cost_analysis_by_month(db::Connection& conn, const QString& f, const QString& t) {
    // The left join keeps an order that has no moves yet, so its month appears, with zeros if it
    // holds no other. The date filter concerns the order and not the move, and so does not undo
    // that join. GROUP BY 1 and ORDER BY 1 refer to the first column, the month.
    const QString sql =
        QStringLiteral(
            "SELECT substr(po.start_date, 1, 7) AS month, "
            "  COALESCE(SUM(CASE WHEN m.move_type = 'OUT' THEN %1 "
            "               WHEN m.move_type = 'IN' AND m.note = ?3 THEN -%1 END), 0) AS cost, "
            "  COALESCE(SUM(CASE WHEN m.move_type = 'IN' AND m.note = ?4 THEN m.quantity END), 0) AS quantity "
            "FROM production_orders po LEFT JOIN inventory_moves m ON m.production_order_id = po.id "
            "WHERE po.start_date BETWEEN ?1 AND ?2 GROUP BY 1 ORDER BY 1")
            .arg(production::move_value_sql(QStringLiteral("m")));
    std::vector<MonthCostAnalysis> out;
    // The parameters follow the numbers of the placeholders and not their place in the text, where
    // ?3 comes first.
    db::query_each(conn, sql, {f, t, RETURN_NOTE, FINISHED_GOODS_NOTE}, [&](const db::Row& r) {
        const double cost = r.real("cost"), quantity = r.real("quantity");
        out.push_back({r.text("month"), cost, quantity, unit_cost_of(cost, quantity)});
    });
    return out;
}

std::vector<ElementEntry> order_cost_entries_by_element(db::Connection& conn, const QString& f, const QString& t,
                                                        const QString& element) {
    std::vector<ElementEntry> out;
    // The left join keeps an entry that has no voucher and shows it with an empty voucher number.
    // Entries of one date follow their ids.
    db::query_each(
        conn,
        QStringLiteral("SELECT e.entry_date, COALESCE(v.voucher_no, '') AS voucher_no, po.order_no, "
                       "i.code AS product_code, i.name AS product_name, "
                       "COALESCE(e.description, '') AS description, e.amount "
                       "FROM order_cost_entries e JOIN production_orders po ON po.id = e.order_id "
                       "JOIN items i ON i.id = po.product_item_id LEFT JOIN vouchers v ON v.id = e.voucher_id "
                       "WHERE e.element = ? AND e.entry_date BETWEEN ? AND ? ORDER BY e.entry_date, e.id"),
        {element, f, t}, [&](const db::Row& r) {
            out.push_back({r.text("entry_date"), r.text("voucher_no"), r.text("order_no"), r.text("product_code"),
                           r.text("product_name"), r.text("description"), r.real("amount")});
        });
    return out;
}

std::vector<ElementCostLine> cost_detail_by_element_account(db::Connection& conn, const QString& f, const QString& t,
                                                            const std::optional<QString>& element) {
    std::vector<ElementCostLine> material;
    // The two conditions overlap only when no element is given. MATERIAL_ELEMENT runs the first
    // read alone, and another element runs the second alone, leaving the other list empty for the
    // merge.
    if (!element || *element == MATERIAL_ELEMENT) {
        cost_detail_by_account(conn, f, t, std::nullopt, [&](const CostLine& l) {
            material.push_back({l, MATERIAL_ELEMENT});
        });
    }
    std::vector<ElementCostLine> entries;
    // The numbering has to cover whole vouchers, so `e` takes all entries of a voucher that has
    // one in the period, and the date and element filters wait until the last WHERE. If the filter
    // keeps only the second of two entries, that entry still has k = 2 and meets the second line;
    // filtering inside `e` would number it 1 and give it the first line's account.
    if (!element || *element != MATERIAL_ELEMENT) {
        // A voucher's entries and its lines debiting 154 were written one of
        // each per order, in the same order: the k-th entry pairs with the
        // k-th line.
        const QString sql = QStringLiteral(
            "WITH e AS (SELECT id, order_id, entry_date, description, amount, element, voucher_id, "
            "  ROW_NUMBER() OVER (PARTITION BY voucher_id ORDER BY id) AS k "
            "  FROM order_cost_entries WHERE voucher_id IN "
            "    (SELECT voucher_id FROM order_cost_entries WHERE entry_date BETWEEN ?1 AND ?2)), "
            "l AS (SELECT voucher_id, credit_account, ROW_NUMBER() OVER (PARTITION BY voucher_id ORDER BY id) AS k "
            "  FROM journal_lines WHERE debit_account = ?3 AND voucher_id IN (SELECT voucher_id FROM e)) "
            "SELECT e.entry_date, v.voucher_no, po.order_no, i.code AS product_code, i.name AS product_name, "
            "  l.credit_account, e.amount, COALESCE(e.description, '') AS note, e.element "
            "FROM e JOIN l ON l.voucher_id = e.voucher_id AND l.k = e.k JOIN vouchers v ON v.id = e.voucher_id "
            "JOIN production_orders po ON po.id = e.order_id JOIN items i ON i.id = po.product_item_id "
            "WHERE e.entry_date BETWEEN ?1 AND ?2 AND (?4 IS NULL OR e.element = ?4) "
            "ORDER BY e.entry_date, e.id");
        // An absent element binds as NULL, which turns the ?4 test off. The joins are inner, so an
        // entry without a voucher, or without a line at its position, gives no row.
        db::query_each(conn, sql, {f, t, production::WIP_ACCOUNT, element ? QVariant(*element) : QVariant()},
                       [&](const db::Row& r) {
                           entries.push_back(
                               {{r.text("entry_date"), r.text("voucher_no"), r.text("order_no"), r.text("product_code"),
                                 r.text("product_name"), r.text("credit_account"), r.real("amount"), r.text("note")},
                                r.text("element")});
                       });
    }
    // Both lists come by date; on one date the material first.
    std::vector<ElementCostLine> out;
    out.reserve(material.size() + entries.size());
    // std::merge needs both inputs sorted by the key compared here, which the ORDER BY of each
    // read provides; changing either order breaks the result. On equal dates it takes from the
    // first range, so `material` must be passed first. The rows are moved out, and the two source
    // lists must not be read afterwards.
    std::merge(std::make_move_iterator(material.begin()), std::make_move_iterator(material.end()),
               std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()),
               std::back_inserter(out),
               [](const ElementCostLine& a, const ElementCostLine& b) { return a.voucher_date < b.voucher_date; });
    return out;
}

std::vector<ElementAmount> cost_by_element(db::Connection& conn, const QString& f, const QString& t) {
    // Issues add and returns marked RETURN_NOTE subtract, while another IN move matches no arm and
    // adds nothing: issues of 100, a return of 30 and a finished receipt of 60 give 70. COALESCE
    // gives 0 for a period without moves.
    const double material =
        db::scalar(conn,
                   QStringLiteral("SELECT COALESCE(SUM(CASE WHEN m.move_type = 'OUT' THEN %1 "
                                  "  WHEN m.move_type = 'IN' AND m.note = ?3 THEN -%1 END), 0) "
                                  "FROM inventory_moves m "
                                  "WHERE m.production_order_id IS NOT NULL AND m.move_date BETWEEN ?1 AND ?2")
                       .arg(production::move_value_sql(QStringLiteral("m"))),
                   {f, t, RETURN_NOTE})
            .toDouble();
    QHash<QString, double> others;
    db::query_each(conn,
                   QStringLiteral("SELECT element, SUM(amount) AS amount FROM order_cost_entries "
                                  "WHERE entry_date BETWEEN ? AND ? GROUP BY element"),
                   {f, t}, [&](const db::Row& r) { others.insert(r.text("element"), r.real("amount")); });
    std::vector<ElementAmount> out;
    // The label table decides the rows and their order: each listed element gets one, with 0 when
    // it had no entries, and an entry whose element is not listed shows nowhere. The material row
    // takes the sum of the moves and does not look in the hash.
    for (const auto& [element, label] : ELEMENT_LABELS)
        out.push_back({element, label, element == MATERIAL_ELEMENT ? material : others.value(element, 0.0)});
    return out;
}

// The text handed to priced_sales is the tail of a larger statement: it selects from `s`, which
// that function has to define, and brings no placeholder of its own, so the two dates are the only
// parameters. Only items kept on account 155 pass. Cost, quantity and revenue are returned as
// sums, and no margin is worked out here.
std::vector<ProductProfit> profitability_by_product(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<ProductProfit> out;
    db::query_each(
        conn,
        inventory_reports::priced_sales("SELECT i.code, i.name, SUM(s.cost) AS cost, SUM(s.quantity) AS qty_sold, "
                                        "SUM(s.revenue) AS revenue FROM s JOIN items i ON i.id = s.item_id "
                                        "WHERE i.account_code = '155' GROUP BY s.item_id ORDER BY i.code"),
        {f, t}, [&](const db::Row& r) {
            out.push_back({r.text("code"), r.text("name"), r.real("cost"), r.real("qty_sold"), r.real("revenue")});
        });
    return out;
}

}  // namespace production_reports

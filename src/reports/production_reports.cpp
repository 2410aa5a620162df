// The reads behind the production cost reports.
#include "reports/production_reports.h"

namespace production_reports {

namespace {

// An optional order as two parameters of "(? IS NULL OR <column> = ?)".
void add_order_filter(db::Params& params, std::optional<qint64> order_id) {
    const QVariant value = order_id ? QVariant(*order_id) : QVariant();
    params.push_back(value);
    params.push_back(value);
}

}  // namespace

// ---------------------------------------------------------------- material of the orders

void material_moves(db::Connection& conn, const QString& from, const QString& to, Moves moves,
                    const std::function<void(const MaterialMove&)>& visit) {
    const bool returns = moves != Moves::issues;
    const bool issues = moves != Moves::returns;
    const QString order_by = moves == Moves::both ? QStringLiteral("im.move_date, v.voucher_no, returned DESC, im.id")
                                                  : QStringLiteral("im.move_date, im.id");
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
            visit({r.text(QStringLiteral("move_date")), r.text(QStringLiteral("voucher_no")),
                   r.text(QStringLiteral("order_no")), r.text(QStringLiteral("product_code")),
                   r.text(QStringLiteral("product_name")), r.text(QStringLiteral("item_code")),
                   r.text(QStringLiteral("item_name")), r.real(QStringLiteral("quantity")),
                   r.real(QStringLiteral("unit_cost")), r.real(QStringLiteral("amount")),
                   r.integer(QStringLiteral("returned")) != 0});
        });
}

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
    db::Params params{production::WIP_ACCOUNT, from, to};
    add_order_filter(params, order_id);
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

std::vector<OrderCost> cost_summary_by_order(db::Connection& conn, const QString& from, const QString& to) {
    std::vector<OrderCost> rows;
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
            rows.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("order_no")),
                            r.text(QStringLiteral("code")), r.text(QStringLiteral("name")), material, other,
                            material + other});
        });
    return rows;
}

std::optional<CostCard> cost_card(db::Connection& conn, qint64 order_id) {
    const std::optional<db::Row> order =
        db::query_one(conn,
                      QStringLiteral("SELECT po.id, po.order_no, po.product_item_id, p.code, p.name "
                                     "FROM production_orders po JOIN items p ON p.id = po.product_item_id "
                                     "WHERE po.id = ?"),
                      {order_id});
    if (!order) return std::nullopt;
    CostCard card;
    card.order_id = order_id;
    card.order_no = order->text(QStringLiteral("order_no"));
    card.product_code = order->text(QStringLiteral("code"));
    card.product_name = order->text(QStringLiteral("name"));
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
    db::query_each(conn,
                   QStringLiteral("SELECT po.id, po.order_no, i.code, i.name FROM production_orders po "
                                  "JOIN items i ON i.id = po.product_item_id ORDER BY po.order_no"),
                   {}, [&](const db::Row& r) {
                       orders.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("order_no")),
                                         r.text(QStringLiteral("code")), r.text(QStringLiteral("name"))});
                   });
    return orders;
}

}  // namespace production_reports

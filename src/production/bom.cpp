// Product norms, standard cost and the comparison with the actual cost.
#include "production/bom.h"

#include "core/errors.h"
#include "production/production.h"
#include "stock/inventory.h"

#include <algorithm>
#include <unordered_map>

namespace bom {
namespace {

// Prices products at standard cost, each product and each material once.
class StandardPricer {
public:
    // The connection is held by reference, so a pricer must not outlive it.
    explicit StandardPricer(db::Connection& conn) : conn_(conn) {}

    // Looks in `products_` first, then sums quantity × material cost over the product's norms.
    // With norms of 2 units of a material averaging 500 and 0.5 of one averaging 1,200, the result
    // is 1,000 + 600 = 1,600.
    double unit_cost(qint64 product_id) {
        if (const auto found = products_.find(product_id); found != products_.end()) return found->second;
        double total = 0;
        for (const db::Row& norm : db::query(conn_,
                                             QStringLiteral("SELECT material_item_id, standard_qty FROM product_bom "
                                                            "WHERE product_item_id=?"),
                                             {product_id}))
            total += norm.real(QStringLiteral("standard_qty")) *
                     material_cost(norm.integer(QStringLiteral("material_item_id")));
        // A total of 0 is stored as well, so a product without norms is queried once however many
        // orders share it.
        products_.emplace(product_id, total);
        return total;
    }

private:
    // Kept apart from the products' cache because several products may use the same material; the
    // second one finds the average already read.
    double material_cost(qint64 material_id) {
        if (const auto found = materials_.find(material_id); found != materials_.end()) return found->second;
        const double cost = inventory::average_cost(conn_, material_id);
        materials_.emplace(material_id, cost);
        return cost;
    }

    db::Connection& conn_;
    // Nothing clears either map, so norms or moves changed later are not seen. A pricer has to
    // live no longer than one call of the functions below.
    std::unordered_map<qint64, double> products_;
    std::unordered_map<qint64, double> materials_;
};

}  // namespace

void set_bom_entry(db::Connection& conn, qint64 product_item_id, qint64 material_item_id, double standard_qty,
                   const std::optional<QString>& group_code) {
    // Written as a negated comparison so that NaN is refused too; `standard_qty <= 0` would let it
    // through.
    if (!(standard_qty > 0)) throw RefusalError(QStringLiteral("Định mức tiêu hao phải lớn hơn 0."));
    db::Tx tx(conn);
    // The upsert needs a unique key on (product_item_id, material_item_id): SQLite rejects the ON
    // CONFLICT clause without one. `excluded` is the row that could not be inserted, so its
    // quantity and group both overwrite the old ones.
    db::exec(conn,
             QStringLiteral("INSERT INTO product_bom (product_item_id, material_item_id, standard_qty, group_code) "
                            "VALUES (?, ?, ?, ?) ON CONFLICT (product_item_id, material_item_id) "
                            "DO UPDATE SET standard_qty = excluded.standard_qty, group_code = excluded.group_code"),
             {product_item_id, material_item_id, standard_qty, group_code ? QVariant(*group_code) : QVariant()});
    tx.commit();
}

void delete_bom_entry(db::Connection& conn, qint64 product_item_id, qint64 material_item_id) {
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("DELETE FROM product_bom WHERE product_item_id=? AND material_item_id=?"),
             {product_item_id, material_item_id});
    tx.commit();
}

std::vector<db::Row> list_bom(db::Connection& conn, std::optional<qint64> product_item_id) {
    // `items` is joined twice, as product and as material, and a norm lacking either row is left
    // out. The id is bound twice for the two placeholders: null makes the first test true and
    // lists the norms of every product.
    return db::query(conn,
                     QStringLiteral("SELECT b.id, p.code AS product_code, p.name AS product_name, p.unit AS "
                                    "product_unit, m.code AS material_code, m.name AS material_name, "
                                    "m.unit AS material_unit, b.standard_qty, b.group_code "
                                    "FROM product_bom b JOIN items p ON p.id = b.product_item_id "
                                    "JOIN items m ON m.id = b.material_item_id "
                                    "WHERE (? IS NULL OR b.product_item_id = ?) ORDER BY p.code, m.code"),
                     {product_item_id ? QVariant(*product_item_id) : QVariant(),
                      product_item_id ? QVariant(*product_item_id) : QVariant()});
}

std::vector<db::Row> active_items(db::Connection& conn) {
    return db::query(conn, QStringLiteral("SELECT id, code, name, unit FROM items WHERE active=1 ORDER BY code"));
}

double standard_cost_per_unit(db::Connection& conn, qint64 product_item_id) {
    return StandardPricer(conn).unit_cost(product_item_id);
}

std::vector<OrderComparison> standard_vs_actual_by_order(db::Connection& conn, const QString& from, const QString& to) {
    // One pricer serves the whole loop; a new one for each order would lose the cached prices.
    StandardPricer pricer(conn);
    std::vector<OrderComparison> out;
    for (const db::Row& order : production::list_orders_started(conn, from, to)) {
        const double unit = pricer.unit_cost(order.integer(QStringLiteral("product_item_id")));
        // The skipped order's actual cost is dropped too, so it is also missing from the totals
        // and the order count of the comparison by product.
        if (unit == 0) continue;
        OrderComparison row;
        row.order_no = order.text(QStringLiteral("order_no"));
        row.product_code = order.text(QStringLiteral("product_code"));
        row.product_name = order.text(QStringLiteral("product_name"));
        row.planned_quantity = order.real(QStringLiteral("planned_quantity"));
        row.standard_unit_cost = unit;
        // The standard is taken over the planned quantity, not the quantity received. For 10
        // planned at 1,600 the standard is 16,000; a collected cost of 17,000 then gives a
        // variance of 1,000, above 0 when the order cost more than its standard.
        row.standard_total = unit * row.planned_quantity;
        row.actual_total = order.real(QStringLiteral("total_cost"));
        row.variance = row.actual_total - row.standard_total;
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<ProductComparison> standard_vs_actual_by_product(db::Connection& conn, const QString& from,
                                                             const QString& to) {
    std::vector<ProductComparison> groups;
    for (const OrderComparison& order : standard_vs_actual_by_order(conn, from, to)) {
        // Orders belong to one group when both the code and the name match.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const ProductComparison& g) {
            return g.product_code == order.product_code && g.product_name == order.product_name;
        });
        if (group == groups.end()) {
            groups.push_back({order.product_code, order.product_name});
            // push_back may move the vector's storage and leave `group` dangling, so the iterator
            // is taken again from the end.
            group = std::prev(groups.end());
        }
        group->standard_total += order.standard_total;
        group->actual_total += order.actual_total;
        ++group->order_count;
    }
    // Taken once every order has been added, as both totals are still growing in the loop above.
    for (ProductComparison& g : groups) g.variance = g.actual_total - g.standard_total;
    // Codes are compared as UTF-8 bytes, the order SQLite's default collation gives in a UTF-8
    // database. The sort is stable, so groups with the same code stay in the order in which their
    // first orders came.
    std::stable_sort(groups.begin(), groups.end(), [](const ProductComparison& a, const ProductComparison& b) {
        return a.product_code.toUtf8() < b.product_code.toUtf8();
    });
    return groups;
}

}  // namespace bom

#pragma once
// Product norms: the quantity of each material that one unit of a finished
// product consumes, one level deep (a material's own norms are not
// followed), and the standard cost they give at the materials' average cost;
// the comparison of that standard with the actual cost of production orders.
//
// The comparisons price each product and each material once per call and
// read the orders' collected costs in one grouped query (the production
// unit's), never one query per order.

#include "core/db.h"

#include <QString>

#include <optional>
#include <vector>

namespace bom {

// Saves one norm: inserts the pair, or replaces the quantity and the group of
// the pair's norm (a null group clears it). Refuses a quantity of 0 or less
// ("Định mức tiêu hao phải lớn hơn 0.") before any write.
void set_bom_entry(db::Connection& conn, qint64 product_item_id, qint64 material_item_id, double standard_qty,
                   const std::optional<QString>& group_code = std::nullopt);

// Deletes the pair's norm; a pair without one is no error.
void delete_bom_entry(db::Connection& conn, qint64 product_item_id, qint64 material_item_id);

// The norms (of one product when given): id, product_code, product_name,
// product_unit, material_code, material_name, material_unit, standard_qty,
// group_code; by product code, then material code.
std::vector<db::Row> list_bom(db::Connection& conn, std::optional<qint64> product_item_id = std::nullopt);

// The active items (id, code, name, unit) by code: what the norm and the
// assembly screens offer.
std::vector<db::Row> active_items(db::Connection& conn);

// The standard cost of one unit of the product: each norm's quantity times
// its material's average cost over every recorded move (0 without stock on
// hand), summed; 0 without norms. Unrounded.
double standard_cost_per_unit(db::Connection& conn, qint64 product_item_id);

struct OrderComparison {
    QString order_no, product_code, product_name;
    double planned_quantity = 0;
    double standard_unit_cost = 0;
    double standard_total = 0;  // standard_unit_cost × planned_quantity
    double actual_total = 0;    // the order's collected cost, every date
    double variance = 0;        // actual_total − standard_total
};

struct ProductComparison {
    QString product_code, product_name;
    double standard_total = 0;
    double actual_total = 0;
    int order_count = 0;
    double variance = 0;
};

// The orders started from `from` to `to` (both included), open or closed, by
// order number; an order whose product's standard cost is 0 (no norms, or no
// material on hand) gives no row.
std::vector<OrderComparison> standard_vs_actual_by_order(db::Connection& conn, const QString& from, const QString& to);

// The same orders summed per product, by product code.
std::vector<ProductComparison> standard_vs_actual_by_product(db::Connection& conn, const QString& from,
                                                             const QString& to);

}  // namespace bom

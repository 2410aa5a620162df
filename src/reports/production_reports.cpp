// The reads behind the production cost reports.
#include "reports/production_reports.h"

namespace production_reports {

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

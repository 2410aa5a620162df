#include "stock/stock_card.h"

#include <SQLiteCpp/Statement.h>

namespace stock_card {

std::vector<Row> rows(db::Connection& conn, qint64 item_id) {
    SQLite::Statement stmt(conn,
                           "SELECT m.move_date, m.move_type, m.quantity, m.unit_cost, v.voucher_no, v.description "
                           "FROM inventory_moves m LEFT JOIN vouchers v ON v.id = m.voucher_id "
                           "WHERE m.item_id=? ORDER BY m.move_date, m.id");
    stmt.bind(1, static_cast<int64_t>(item_id));
    std::vector<Row> out;
    double quantity = 0.0;
    double value = 0.0;
    while (stmt.executeStep()) {
        Row row;
        row.move_date = QString::fromUtf8(stmt.getColumn(0).getText());
        row.receipt = stmt.getColumn(1).getString() == "IN";
        row.quantity = stmt.getColumn(2).getDouble();
        row.unit_cost = stmt.getColumn(3).getDouble();
        row.voucher_no = QString::fromUtf8(stmt.getColumn(4).getText());
        row.description = QString::fromUtf8(stmt.getColumn(5).getText());
        if (row.receipt) {
            quantity += row.quantity;
            value += row.quantity * row.unit_cost;
        } else {
            quantity -= row.quantity;
            value -= row.quantity * row.unit_cost;
        }
        row.running_quantity = quantity;
        row.running_value = value;
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace stock_card

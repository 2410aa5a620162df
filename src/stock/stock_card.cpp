/*
 * Builds an item's stock card in one pass over its moves, carrying a running quantity and value
 * from zero. An ordinary move gives one row; neighbouring value-only moves of one voucher and day
 * fold into a single row. The query's order by date and id decides both the running figures and
 * which moves are neighbours.
 */
#include "stock/stock_card.h"

#include <SQLiteCpp/Statement.h>

namespace stock_card {

std::vector<Row> rows(db::Connection& conn, qint64 item_id) {
    SQLite::Statement stmt(conn,
                           "SELECT m.move_date, m.move_type, m.quantity, m.unit_cost, v.voucher_no, v.description, "
                           "m.value_only, m.voucher_id "
                           "FROM inventory_moves m LEFT JOIN vouchers v ON v.id = m.voucher_id "
                           "WHERE m.item_id=? ORDER BY m.move_date, m.id");
    stmt.bind(1, static_cast<int64_t>(item_id));
    std::vector<Row> out;
    double quantity = 0.0;
    double value = 0.0;
    qint64 pair_voucher = -1;  // the voucher of the value-only row being summed
    while (stmt.executeStep()) {
        const bool value_only = stmt.getColumn(6).getInt() == 1;
        // No voucher becomes 0, which stays distinct from the -1 that means no pair is open.
        const qint64 voucher = stmt.getColumn(7).isNull() ? 0 : stmt.getColumn(7).getInt64();
        if (value_only) {
            // The moves of a value-only pair (one per warehouse) are one row of
            // no units that changes the value.
            const double change = (stmt.getColumn(1).getString() == "IN" ? 1 : -1) * stmt.getColumn(2).getDouble() *
                                  stmt.getColumn(3).getDouble();
            value += change;
            // Two IN halves of 10 and 4 units at 5 give one row of value 70.
            if (!out.empty() && pair_voucher == voucher &&
                out.back().move_date == QString::fromUtf8(stmt.getColumn(0).getText())) {
                out.back().value += change;
                out.back().running_value = value;
                continue;
            }
            Row row;
            row.move_date = QString::fromUtf8(stmt.getColumn(0).getText());
            // Set even when the change is below zero; the sign of value tells a reduction.
            row.receipt = true;
            row.value_only = true;
            row.value = change;
            row.voucher_no = QString::fromUtf8(stmt.getColumn(4).getText());
            row.description = QString::fromUtf8(stmt.getColumn(5).getText());
            row.running_quantity = quantity;
            row.running_value = value;
            pair_voucher = voucher;
            out.push_back(std::move(row));
            continue;
        }
        // Closes the pair, since out.back() is about to be an ordinary row that a later value-only
        // move must not alter.
        pair_voucher = -1;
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
        // From an empty stock, IN 10 at 5 and then OUT 4 at 5 leave 6 units worth 30, and the
        // second row's value is -20.
        row.value = (row.receipt ? 1 : -1) * row.quantity * row.unit_cost;
        row.running_quantity = quantity;
        row.running_value = value;
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace stock_card

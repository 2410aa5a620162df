// The one writer of stock moves.
#include "core/stock_moves.h"

#include "core/errors.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace db {

void refuse_invalid_stock_move(const StockMove& move) {
    refuse_invalid_date(move.date);
    if (move.type != QLatin1String("IN") && move.type != QLatin1String("OUT"))
        throw RefusalError(QStringLiteral("Loại dòng kho không hợp lệ: %1.").arg(move.type));
    refuse_invalid_quantity(move.quantity, QStringLiteral("Số lượng"));
    refuse_invalid_figure(move.unit_cost, QStringLiteral("Đơn giá vốn"));
    refuse_invalid_amount(move.quantity * move.unit_cost, QStringLiteral("Giá trị hàng"));
    if (move.invoice_unit_price) refuse_invalid_figure(*move.invoice_unit_price, QStringLiteral("Đơn giá hóa đơn"));
}

StockMoveWriter::StockMoveWriter(Connection& conn)
    : conn_(conn),
      insert_(conn,
              QStringLiteral("INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                             "voucher_id, note, warehouse_id, shelf_id, lot_no, expiry_date, production_order_id, "
                             "invoice_unit_price, vat_mark, vat_rate, value_only) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) {}

qint64 StockMoveWriter::write(const StockMove& move) {
    refuse_invalid_stock_move(move);
    const auto id = [](const std::optional<qint64>& value) { return value ? QVariant(*value) : QVariant(); };
    exec_prepared(
        conn_, *insert_,
        {move.item_id, move.date, move.type, move.quantity, move.unit_cost, id(move.voucher_id), opt_value(move.note),
         id(move.warehouse_id), id(move.shelf_id), opt_value(move.lot_no), opt_value(move.expiry_date),
         id(move.production_order_id), move.invoice_unit_price ? QVariant(*move.invoice_unit_price) : QVariant(),
         move.vat_mark && !move.vat_mark->isEmpty() ? QVariant(*move.vat_mark) : QVariant(),
         move.vat_rate ? QVariant(*move.vat_rate) : QVariant(), move.value_only ? 1 : 0});
    return last_insert_id(conn_);
}

qint64 write_stock_move(Connection& conn, const StockMove& move) { return StockMoveWriter(conn).write(move); }

bool shift_stock_value(Connection& conn, qint64 item_id, const QString& date, double change, qint64 voucher_id,
                       const QString& note) {
    Tx tx(conn);
    // The warehouses that hold the item at the end of the day, with what they
    // hold, and the value of all of them.
    std::vector<std::pair<std::optional<qint64>, double>> places;
    double placed = 0, quantity = 0, value = 0;
    for (const Row& row :
         query(conn,
               QStringLiteral("SELECT warehouse_id, TOTAL(CASE WHEN move_type='IN' THEN quantity ELSE -quantity END) "
                              "AS qty, TOTAL(CASE WHEN move_type='IN' THEN 1 ELSE -1 END * quantity * unit_cost) "
                              "AS value FROM inventory_moves WHERE item_id=? AND move_date<=? "
                              "GROUP BY warehouse_id ORDER BY warehouse_id"),
               {item_id, date})) {
        const double held = row.real(QStringLiteral("qty"));
        quantity += held;
        value += row.real(QStringLiteral("value"));
        if (held <= -STOCK_TOLERANCE) continue;
        places.emplace_back(row.opt_integer(QStringLiteral("warehouse_id")), held);
        placed += held;
    }
    if (quantity <= -STOCK_TOLERANCE || places.empty()) return false;
    // Out at the day's average and back in at it plus the change per unit:
    // the pair moves `change` whatever the cost it goes out at, and neither
    // cost is below zero. A lowering beyond what the goods hold would be cut
    // at nothing and move less than `change`: none of it is written.
    const double average = std::max(0.0, value / quantity);
    if (change < 0 && average * placed + change < -0.5) return false;
    const double in_cost = std::max(0.0, average + change / placed);
    StockMoveWriter moves(conn);
    for (const auto& [warehouse, held] : places) {
        StockMove move{.item_id = item_id,
                       .date = date,
                       .type = QStringLiteral("OUT"),
                       .quantity = held,
                       .unit_cost = average,
                       .voucher_id = voucher_id,
                       .note = note,
                       .warehouse_id = warehouse,
                       .value_only = true};
        moves.write(move);
        move.type = QStringLiteral("IN");
        move.unit_cost = in_cost;
        moves.write(move);
    }
    tx.commit();
    return true;
}

}  // namespace db

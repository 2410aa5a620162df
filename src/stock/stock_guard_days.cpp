// The stock guard's reading of an item's days.
#include "stock/stock_guard_days.h"

#include "core/period_totals.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace stock_guard {

Move read_move(SQLite::Statement& stmt) {
    DayText date;
    return read_move(stmt, date);
}

Move read_move(SQLite::Statement& stmt, DayText& date) {
    Move m;
    m.id = stmt.getColumn(0).getInt64();
    m.vis = stmt.getColumn(8).getInt64();
    // The moves of a day share its text.
    const SQLite::Column day = stmt.getColumn(1);
    const char* bytes = static_cast<const char*>(day.getBlob());
    const int size = day.getBytes();
    if (date.bytes.size() != size || std::memcmp(date.bytes.constData(), bytes, static_cast<size_t>(size)) != 0) {
        date.bytes = QByteArray(bytes, size);
        date.text = QString::fromUtf8(date.bytes);
    }
    m.date = date.text;
    const SQLite::Column type = stmt.getColumn(2);
    m.in = type.getBytes() == 2 && std::memcmp(type.getBlob(), "IN", 2) == 0;
    m.quantity = stmt.getColumn(3).getDouble();
    m.cost = stmt.getColumn(4).getDouble();
    m.voucher_id = stmt.getColumn(5).isNull() ? 0 : stmt.getColumn(5).getInt64();
    m.value_only = stmt.getColumn(6).getInt() == 1;
    m.warehouse_id = stmt.getColumn(7).getInt64();
    m.added_quantity = m.in ? m.quantity : -m.quantity;
    m.added_value = (m.in ? 1 : -1) * m.quantity * m.cost;
    return m;
}

const char* const MOVE_COLUMNS =
    "SELECT id, move_date, move_type, quantity, unit_cost, voucher_id, value_only, COALESCE(warehouse_id, 0), "
    "COALESCE(entry_rank, id) FROM inventory_moves ";

// The voids of the books: their moves take back what they void at that
// voucher's cost, not at the day's average.
QSet<qint64> voids_of(db::Connection& conn) {
    QSet<qint64> out;
    db::query_each(conn, QStringLiteral("SELECT id FROM vouchers WHERE voucher_type = 'HDH'"), {},
                   [&out](const db::Row& r) { out.insert(r.integer(QStringLiteral("id"))); });
    return out;
}

// What the days before `from` left, read from the stock month totals (whole
// years and months) and the moves of the part-month, per warehouse.
Timeline opening_of(db::Connection& conn, qint64 item_id, const QString& from) {
    Timeline t;
    t.from = from;
    for (const auto& [place, sides] :
         period_totals::stock_sides(conn, QString(), period_totals::stock_before(from), item_id)) {
        t.open_quantity += sides.quantity();
        t.open_value += sides.value();
        t.open_held[place.second] += sides.quantity();
    }
    return t;
}

// The days before `from` as opening_of reads them; the moves from `from` on
// one by one, through the index of item and date.
Timeline load(db::Connection& conn, qint64 item_id, const QString& from) {
    Timeline t = opening_of(conn, item_id, from);
    db::KeptStatement kept(conn, QString::fromLatin1(MOVE_COLUMNS) +
                                     QStringLiteral("WHERE item_id=? AND move_date>=? ORDER BY move_date, id"));
    SQLite::Statement& stmt = *kept;
    db::bind_all(stmt, {item_id, from});
    DayText day;
    while (stmt.executeStep()) t.moves.push_back(read_move(stmt, day));
    return t;
}

// The item's days from `from` on as `load` reads them, each day's moves of a
// warehouse summed into one: what the checks of the days need, read from
// the index of item and date alone.
Timeline load_days(db::Connection& conn, qint64 item_id, const QString& from) {
    Timeline t = opening_of(conn, item_id, from);
    // Straight from the covering index of item and date, each day's moves
    // of a warehouse summed as they come.
    db::KeptStatement kept(conn, QStringLiteral("SELECT move_date, move_type, quantity, unit_cost, "
                                                "COALESCE(warehouse_id, 0) FROM inventory_moves "
                                                "WHERE item_id=? AND move_date>=? ORDER BY move_date, id"));
    SQLite::Statement& stmt = *kept;
    db::bind_all(stmt, {item_id, from});
    size_t day_start = 0;  // the first of the open day's sums
    QByteArray day;
    QString day_text;
    while (stmt.executeStep()) {
        const SQLite::Column date = stmt.getColumn(0);
        const char* bytes = static_cast<const char*>(date.getBlob());
        const int size = date.getBytes();
        if (day.isNull() || day.size() != size || std::memcmp(day.constData(), bytes, size) != 0) {
            day = QByteArray(bytes, size);
            day_text = QString::fromLatin1(day);
            day_start = t.moves.size();
        }
        const SQLite::Column type = stmt.getColumn(1);
        const bool in = type.getBytes() == 2 && std::memcmp(type.getBlob(), "IN", 2) == 0;
        const double quantity = stmt.getColumn(2).getDouble();
        const double value = quantity * stmt.getColumn(3).getDouble();
        const qint64 warehouse = stmt.getColumn(4).getInt64();
        auto place = std::find_if(t.moves.begin() + static_cast<std::ptrdiff_t>(day_start), t.moves.end(),
                                  [warehouse](const Move& m) { return m.warehouse_id == warehouse; });
        if (place == t.moves.end()) {
            Move m;
            m.date = day_text;
            m.warehouse_id = warehouse;
            t.moves.push_back(std::move(m));
            place = t.moves.end() - 1;
        }
        place->added_quantity += in ? quantity : -quantity;
        place->added_value += in ? value : -value;
    }
    return t;
}

// The end of every day the kept moves fall on, in date order.
std::vector<DayEnd> day_ends(const Timeline& t, const Keep& keep) {
    std::vector<DayEnd> out;
    double quantity = t.open_quantity, value = t.open_value;
    for (const Move& m : t.moves) {
        if (keep && !keep(m)) continue;
        quantity += m.signed_quantity();
        value += m.signed_value();
        if (out.empty() || out.back().date != m.date)
            out.push_back({m.date, quantity, value});
        else
            out.back() = {m.date, quantity, value};
    }
    return out;
}

// The balance at the end of `date` (the opening when no day is that early).
DayEnd as_of(const Timeline& t, const std::vector<DayEnd>& days, const QString& date) {
    DayEnd at{date, t.open_quantity, t.open_value};
    for (const DayEnd& d : days) {
        if (d.date > date) break;
        at = {date, d.quantity, d.value};
    }
    return at;
}

// The least quantity and the least value held at the end of `date` and of
// every later day (inventory::held_through, over the kept moves).
inventory::Balance least_from(const Timeline& t, const std::vector<DayEnd>& days, const QString& date) {
    const DayEnd start = as_of(t, days, date);
    inventory::Balance least{start.quantity, start.value};
    for (const DayEnd& d : days) {
        if (d.date <= date) continue;
        least.quantity = std::min(least.quantity, d.quantity);
        least.value = std::min(least.value, d.value);
    }
    return least;
}

}  // namespace stock_guard

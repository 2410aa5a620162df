#pragma once
// The stock guard's reading of an item's days: its moves from a date on,
// with what the days before it left, and the balances at the end of each
// day. Shared by the parts of the guard (stock/stock_guard.h); nothing else
// includes it.
#include "core/db.h"
#include "stock/inventory.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <SQLiteCpp/Statement.h>

#include <functional>
#include <map>
#include <vector>

namespace stock_guard {

using inventory::STOCK_EPSILON;

struct Move {
    qint64 id = 0;
    // The move's place in the order the moves were written: its id, or, for
    // a move an edit wrote in place of its voucher's old version, the first
    // id of that version, so that what counted the old version counts it.
    qint64 vis = 0;
    QString date;
    bool in = false;
    double quantity = 0;
    double cost = 0;
    qint64 voucher_id = 0;  // 0: none
    bool value_only = false;
    qint64 warehouse_id = 0;  // 0: none
    // What it adds to the stock (below zero: takes away); for the sum of a
    // day's moves in a warehouse (a Timeline of days), the sum.
    double added_quantity = 0;
    double added_value = 0;
    double signed_quantity() const { return added_quantity; }
    double signed_value() const { return added_value; }
};

// An item's moves from `from` on, in the order of date and id, with what
// the days before it left.
struct Timeline {
    QString from;
    double open_quantity = 0;
    double open_value = 0;
    std::map<qint64, double> open_held;  // per warehouse (0: none), the quantity before `from`
    std::vector<Move> moves;
};

Move read_move(SQLite::Statement& stmt);
// The text of the day read last, which the moves of that day share.
struct DayText {
    QByteArray bytes;
    QString text;
};
// The same, the move's date the text `date` holds where it is the same day,
// else read into it.
Move read_move(SQLite::Statement& stmt, DayText& date);

// The columns read_move reads, in its order, up to the table's name.
extern const char* const MOVE_COLUMNS;

// The voids of the books: their moves take back what they void at that
// voucher's cost, not at the day's average.
QSet<qint64> voids_of(db::Connection& conn);

// What the days before `from` left, read from the stock month totals (whole
// years and months) and the moves of the part-month, per warehouse.
Timeline opening_of(db::Connection& conn, qint64 item_id, const QString& from);

// The days before `from` as opening_of reads them; the moves from `from` on
// one by one, through the index of item and date.
Timeline load(db::Connection& conn, qint64 item_id, const QString& from);

// The item's days from `from` on as `load` reads them, each day's moves of a
// warehouse summed into one: what the checks of the days need, read from
// the index of item and date alone.
Timeline load_days(db::Connection& conn, qint64 item_id, const QString& from);

struct DayEnd {
    QString date;
    double quantity = 0;
    double value = 0;
};

using Keep = std::function<bool(const Move&)>;

// The end of every day the kept moves fall on, in date order.
std::vector<DayEnd> day_ends(const Timeline& t, const Keep& keep = {});

// The balance at the end of `date` (the opening when no day is that early).
DayEnd as_of(const Timeline& t, const std::vector<DayEnd>& days, const QString& date);

// The least quantity and the least value held at the end of `date` and of
// every later day (inventory::held_through, over the kept moves).
inventory::Balance least_from(const Timeline& t, const std::vector<DayEnd>& days, const QString& date);

}  // namespace stock_guard

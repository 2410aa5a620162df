#pragma once
// The stock guard's checks of the days a change leaves: no day worth less
// than nothing or holding a value on no units, no warehouse holding less
// than nothing, where the days were not so before.
#include "stock/stock_guard_days.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace stock_guard {

bool bad(const DayEnd& d);

// The day the change leaves worth less than nothing or holding a value on no
// units where the item's days did not before (a day the stored books already
// left so is let through, whatever the change does to it).
std::optional<DayEnd> first_bad_day(const Timeline& before, const Timeline& after, const QString& from);

// Where a warehouse first ends a day holding less than nothing of the item
// after the change, lower than it did at that day before: the warehouse,
// the day and what it holds.
struct Shortfall {
    qint64 warehouse_id = 0;
    QString date;
    double quantity = 0;
    double before = 0;  // what it held at the end of that day before the change
};

std::map<qint64, std::vector<DayEnd>> warehouse_days(const Timeline& t);

std::optional<Shortfall> first_shortfall(const Timeline& before, const Timeline& after, const QString& from);

// The refusal of a warehouse the change leaves short; one short already
// before it says by how much.
QString shortfall_text(db::Connection& conn, const QString& action, qint64 item_id, const Shortfall& s);

// The voucher numbers of the item's moves of the day.
QString moves_of_day(db::Connection& conn, qint64 item_id, const QString& date);

}  // namespace stock_guard

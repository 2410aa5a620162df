// The stock guard's checks of the days a change leaves.
#include "stock/stock_guard_day_checks.h"

#include "core/date_utils.h"
#include "core/numtext.h"

#include <QStringList>

#include <cmath>

namespace stock_guard {

// Compares an item's day-end balances before and after a change and picks out the first day the
// change makes unacceptable. The item as a whole is judged by value through day_ends and as_of,
// its warehouses by quantity through warehouse_days. Both searches take two timelines of the same
// item, skip days before `from`, and return nothing when the change may stand. The last two
// functions turn a finding into words for the user.
bool bad(const DayEnd& d) {
    if (d.value < -VALUE_TOLERANCE) return true;
    return std::abs(d.quantity) <= STOCK_EPSILON && std::abs(d.value) >= VALUE_TOLERANCE;
}

// The day the change leaves worth less than nothing or holding a value on no
// units where the item's days did not before (a day the stored books already

std::optional<DayEnd> first_bad_day(const Timeline& before, const Timeline& after, const QString& from) {
    const std::vector<DayEnd> was = day_ends(before);
    for (const DayEnd& d : day_ends(after)) {
        // Dates compare as text, so they must be in a form whose text order is day order.
        if (d.date < from || !bad(d)) continue;
        // A day the stored books already left so does not lock the user out.
        if (bad(as_of(before, was, d.date))) continue;
        return d;
    }
    return std::nullopt;
}

// Carries a running quantity per warehouse, starting from the opening, and keeps one entry per day
// with moves: opening 5, then -3 and +1 on one day, gives a single entry of 3. Moves must come in
// date order, as just the last entry is compared. The value stays 0, so these entries are no input
// for bad().
std::map<qint64, std::vector<DayEnd>> warehouse_days(const Timeline& t) {
    std::map<qint64, std::vector<DayEnd>> out;
    std::map<qint64, double> held = t.open_held;
    for (const Move& m : t.moves) {
        double& h = held[m.warehouse_id];
        h += m.signed_quantity();
        std::vector<DayEnd>& days = out[m.warehouse_id];
        if (days.empty() || days.back().date != m.date)
            days.push_back({m.date, h, 0});
        else
            days.back().quantity = h;
    }
    return out;
}

std::optional<Shortfall> first_shortfall(const Timeline& before, const Timeline& after, const QString& from) {
    const auto was = warehouse_days(before);
    std::optional<Shortfall> first;
    for (const auto& [warehouse, days] : warehouse_days(after)) {
        const auto old = was.find(warehouse);
        for (const DayEnd& d : days) {
            if (d.date < from || d.quantity >= -STOCK_EPSILON) continue;
            // The opening stands until a stored day at or before d.date replaces it.
            double before_held = before.open_held.count(warehouse) ? before.open_held.at(warehouse) : 0.0;
            if (old != was.end())
                for (const DayEnd& o : old->second) {
                    if (o.date > d.date) break;
                    before_held = o.quantity;
                }
            // A shortage that is no deeper passes: from -2 to -1 is let through, from -2 to -5 is
            // reported.
            if (d.quantity >= before_held - STOCK_EPSILON) continue;
            // On equal dates the lower warehouse id stays, since the map runs in id order.
            if (!first || d.date < first->date) first = Shortfall{warehouse, d.date, d.quantity, before_held};
            break;
        }
    }
    return first;
}

// The refusal of a warehouse the change leaves short; one short already

QString shortfall_text(db::Connection& conn, const QString& action, qint64 item_id, const Shortfall& s) {
    const std::optional<qint64> warehouse = s.warehouse_id == 0 ? std::nullopt : std::optional<qint64>(s.warehouse_id);
    const QString before = s.before < -STOCK_EPSILON
                               ? QStringLiteral(", trước thay đổi này đã thiếu (tồn %1)").arg(numtext::repr(s.before))
                               : QString();
    // All the texts go into one arg call, so a %1 inside an item's name is not filled in by a
    // later one.
    return QStringLiteral(
               "Không thể %1: %2 sẽ thiếu '%3' (tồn %4) vào cuối ngày %5%6. Hãy điều chỉnh các phiếu xuất "
               "liên quan trước.")
        .arg(action, inventory::warehouse_words(conn, warehouse), inventory::item_words(conn, item_id),
             numtext::repr(s.quantity), date_utils::format_date_vn(s.date), before);
}

QString moves_of_day(db::Connection& conn, qint64 item_id, const QString& date) {
    QStringList numbers;
    // The join drops moves without a voucher, and at most five numbers are listed; with none the
    // result is empty.
    for (const db::Row& r : db::query(conn,
                                      QStringLiteral("SELECT DISTINCT v.voucher_no FROM inventory_moves m "
                                                     "JOIN vouchers v ON v.id = m.voucher_id "
                                                     "WHERE m.item_id = ? AND m.move_date = ? ORDER BY m.id LIMIT 5"),
                                      {item_id, date}))
        numbers << r.text(QStringLiteral("voucher_no"));
    return numbers.join(QStringLiteral(", "));
}

}  // namespace stock_guard

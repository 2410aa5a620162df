#pragma once
// The stock guard's value moved between the goods held and the goods gone:
// every issue worked out again over the books before and after a change.
#include "stock/stock_guard_days.h"

#include <QSet>
#include <QString>

#include <utility>
#include <vector>

namespace stock_guard {

// The unit cost inventory::issue_unit_cost gives an issue of `quantity` out
// of goods of `held` units worth `value`: the average, or the whole value
// for the whole quantity. (Goods worth less than nothing, which no change
// the guard lets through leaves, are taken as worth nothing.)
double cost_of_issue(double held, double value, double quantity);

// Sums of quantity and value by the rank of a date: what the moves seen so
// far hold on or before a day.
class DaySums {
public:
    explicit DaySums(size_t days) : quantity_(days + 1, 0.0), value_(days + 1, 0.0) {}
    void add(size_t day, double quantity, double value) {
        for (size_t i = day + 1; i < quantity_.size(); i += i & (~i + 1)) {
            quantity_[i] += quantity;
            value_[i] += value;
        }
    }
    std::pair<double, double> through(size_t day) const {
        double quantity = 0, value = 0;
        for (size_t i = day + 1; i > 0; i -= i & (~i + 1)) {
            quantity += quantity_[i];
            value += value_[i];
        }
        return {quantity, value};
    }

private:
    std::vector<double> quantity_, value_;
};

// What a change moved between the goods held and the goods gone: the issues
// that counted the moves it took away (or the old version of those it wrote
// in their place) would have taken, had the books been as the change leaves
// them, `amount` more (less, below zero). `issues` are the vouchers of the
// issues whose cost it moves by half a đồng or more, in the order of their
// date.
struct Moved {
    double amount = 0;
    std::vector<qint64> issues;
    QString last_date;  // the day of the last of them
};

// Every issue (an "OUT" that is not a value-only move, nor a half of a
// transfer, whose other half takes the same cost back into the stock, nor a
// void's, which takes back what it voids at that one's cost) took
// the cost of its day over the moves written before it and dated on or
// before its day. Each is worked out over `before` and over `after` in the
// order the moves were written, the issues of `after` at their stored cost
// moved by what the change moves of it, so that an issue that counted
// another issue counts the change through it too. The receipts and
// value-only moves keep their values; an issue that the change takes away
// counts as it stood (taking out an issue moves no value: its goods come
// back at the cost they went out at), and the issues it writes are new
// ones that nothing counted. The moves dated before `from` and written
// after the first issue from `from` on are read one by one; the others are
// what every issue counted.
Moved value_moved(db::Connection& conn, qint64 item_id, const Timeline& before, const Timeline& after,
                  const QSet<qint64>& voids);

// The numbers of the vouchers (at most five, then "…").
QString voucher_numbers(db::Connection& conn, const std::vector<qint64>& ids);

}  // namespace stock_guard

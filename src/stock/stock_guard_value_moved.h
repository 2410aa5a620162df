#pragma once
// The stock guard's value moved between the goods held and the goods gone:
// what the replay (stock/stock_guard_replay.h) finds the issues would take
// more or less after a change, and the cost of an issue it works them out at.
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

// The numbers of the vouchers (at most five, then "…").
QString voucher_numbers(db::Connection& conn, const std::vector<qint64>& ids);

}  // namespace stock_guard

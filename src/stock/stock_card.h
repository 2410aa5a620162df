#pragma once
// The stock card (S12-DNN) of one item: every stock movement of the item in
// all warehouses and shelves, in the order of date and then id, with the
// quantity and value on hand after each one. Reads only.

#include "core/db.h"

#include <QString>

#include <vector>

namespace stock_card {

struct Row {
    QString move_date;     // "yyyy-MM-dd"
    QString voucher_no;    // empty without a voucher or a number
    QString description;   // the voucher's; empty without one
    bool receipt = false;  // "IN"; every other type is an issue
    double quantity = 0.0;
    double unit_cost = 0.0;
    double running_quantity = 0.0;  // on hand after this movement
    double running_value = 0.0;     // stock value after this movement
    // What the row adds to the value (an issue: less than 0).
    double value = 0.0;
    // The moves of a value-only pair (a later purchase cost, a price
    // reduction), one row of no units: quantity and unit cost 0.
    bool value_only = false;
};

// The item's movements with their running quantity and value; empty for an
// item without movements. Summed by the rule and in the order of
// inventory::current_balance, so the last row's running quantity and value
// are exactly its balance over everything recorded.
std::vector<Row> rows(db::Connection& conn, qint64 item_id);

}  // namespace stock_card

#pragma once
// The stock engine: the places that hold the stock (warehouses and their
// shelves), the balances and average cost of items, and the postings that
// move stock in and out.

#include "core/db.h"

#include <QString>

#include <optional>

namespace inventory {

// ---------------------------------------------------------------- warehouses and shelves
//
// A warehouse is never deleted: hiding it keeps every movement, balance and
// count recorded there. Hidden is final, and a hidden warehouse's code stays
// taken. Shelves are only ever added. Codes are compared exactly as stored
// text (letter case and surrounding spaces count); callers trim codes and
// names before calling. Each function commits its own change and nests
// inside an outer operation.

// Adds an active warehouse. `account_code` ties it to the inventory account
// whose items the stock forms offer for it (no value: no particular account;
// not tested against the chart). Refuses a code any warehouse, active or
// hidden, already has: "Mã kho '<code>' đã tồn tại.". Callers that need the
// new id read it back by its code.
void register_warehouse(db::Connection& conn, const QString& code, const QString& name,
                        const std::optional<QString>& account_code = std::nullopt);

// Hides the warehouse. Refuses nothing: a warehouse holding stock, the last
// active warehouse and an unknown id (no change) are all accepted.
void deactivate_warehouse(db::Connection& conn, qint64 warehouse_id);

// Adds an active shelf to the warehouse (hidden warehouses included). Refuses
// a code a shelf of that warehouse, active or not, already has: "Mã kệ
// '<code>' đã tồn tại trong kho này.". A warehouse id no row has is refused
// by the database.
void register_shelf(db::Connection& conn, qint64 warehouse_id, const QString& code, const QString& name);

}  // namespace inventory

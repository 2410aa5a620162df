#pragma once
// The books of the production and construction cost reports: a database of
// their own, posted through the costing operations themselves, so that the
// reports read what those write (vouchers, journal lines, order moves, cost
// entries, receipts).

#include "core/db.h"

namespace bench_support {

// A year of production (COMPANY_YEAR) posted through the production
// operations, in an open database: 200 materials in stock and 20 products;
// 1,000 orders started through the year, each issued 95 materials and
// returning 5 (100,000 material moves), charged 10 costs of its own and 10
// shares of allocations over ten orders (20,000 cost entries); the orders
// started before December receive their finished goods (every tenth on two
// outputs), the others stay open.
void post_production_year(db::Connection& conn);

inline constexpr int COSTING_ORDERS = 1000;

}  // namespace bench_support

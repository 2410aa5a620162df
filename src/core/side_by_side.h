#pragma once
// Read-only work shared out over a few threads, each with its own connection.

#include "core/db.h"

#include <functional>

namespace db {

// The most threads side_by_side uses.
inline constexpr int READERS = 4;

// Runs `work(reader, i)` for every i in [0, count) and calls `done(i)` on the
// calling thread in the order of i, each as soon as item i and those before
// it have ended (an item's exception is thrown from there, after every
// started item has ended). Where `conn` is a file and holds no transaction
// open, the items run on up to READERS threads, each with its own read-only
// connection to the file (the data file keeps a write-ahead log: readers
// block neither each other nor a save), taking the items in the order of i;
// otherwise (a database in memory, or uncommitted writes only `conn` sees)
// one after another on `conn` itself. `work` only reads.
void side_by_side(Connection& conn, int count, const std::function<void(Connection&, int)>& work,
                  const std::function<void(int)>& done = {});

}  // namespace db

#pragma once
// The one writer of stock moves.
//
// Balances are never stored: stock is the list of dated receipts and issues
// of `inventory_moves`, and every posting that moves stock stores its moves
// here. What a change may do to the stock's days (no item short, no value
// below nothing, no later cost's split undone) is the stock guard's
// (stock/stock_guard.h), which the postings, edits, deletions and voids call
// around their writes.

#include "core/db.h"

#include <QString>
#include <optional>

namespace db {

// A running balance counts as negative only below this, so that rounding
// residues of real quantities are not refused.
inline constexpr double STOCK_TOLERANCE = -1e-06;

// Every posting that moves stock stores its moves through a StockMoveWriter
// (or write_stock_move for a single one), inside the posting's own
// transaction. The writer refuses, before it stores the move, a date that is
// not a real day written yyyy-MM-dd, a quantity that is not a finite number
// above 0, a unit cost or invoice price that is not finite, and a move worth
// more than numtext::MAX_AMOUNT (refuse_invalid_date and its companions of
// core/db.h), whatever the posting checked before.

// A move to store; the optional columns without a value stay empty (NULL).
struct StockMove {
    qint64 item_id = 0;
    QString date;
    QString type;  // "IN" or "OUT"
    double quantity = 0;
    double unit_cost = 0;
    std::optional<qint64> voucher_id = std::nullopt;
    std::optional<QString> note = std::nullopt;
    std::optional<qint64> warehouse_id = std::nullopt;
    std::optional<qint64> shelf_id = std::nullopt;
    std::optional<QString> lot_no = std::nullopt;
    std::optional<QString> expiry_date = std::nullopt;
    std::optional<qint64> production_order_id = std::nullopt;
    std::optional<double> invoice_unit_price = std::nullopt;
    // The mark the goods line of a trading voucher was invoiced at in place
    // of a rate of 0 ("KCT", "KKKNT"); an empty text is stored as none.
    std::optional<QString> vat_mark = std::nullopt;
    // The VAT rate in percent a goods line was invoiced at (the sales
    // invoice's issues, the purchase receipt's receipts), so that which
    // goods a rate of the invoice covers is read from the moves; no value
    // for other moves.
    std::optional<double> vat_rate = std::nullopt;
    // A move of a pair that changes the value of goods held and not their
    // quantity (shift_stock_value): the reports of quantities count it as
    // no units and its value as received.
    bool value_only = false;
};

// Refuses a move that the writer would not store (see above). Reads nothing.
void refuse_invalid_stock_move(const StockMove& move);

// Holds its insert prepared, so that a posting of many moves (an import)
// prepares it once; within one operation every writer shares it.
class StockMoveWriter {
public:
    explicit StockMoveWriter(Connection& conn);
    // Checks the move, stores it and returns its id.
    qint64 write(const StockMove& move);

private:
    Connection& conn_;
    // Compiled once for the whole operation where it runs in one (the moves
    // of every line, of every voucher of an import).
    KeptStatement insert_;
};

// One move, through a writer of its own; returns its id.
qint64 write_stock_move(Connection& conn, const StockMove& move);

// Changes the value of the item's goods on hand at the end of `date` by
// `change` (above 0 raises, below 0 lowers; the caller never lowers by more
// than they hold), leaving their quantity: in each warehouse holding the
// item, an "OUT" of its quantity at the day's average and an "IN" of the
// same quantity at that cost plus the change per unit, on the voucher
// `voucher_id` (a later purchase cost, a purchase price reduction), both
// marked value-only (StockMove::value_only). The one writer of such pairs:
// a posting that changes the value of goods held calls it. Writes
// nothing and answers false when nothing is on hand on the day, or when a
// lowering is more than the goods on hand are worth.
bool shift_stock_value(Connection& conn, qint64 item_id, const QString& date, double change, qint64 voucher_id,
                       const QString& note);

}  // namespace db

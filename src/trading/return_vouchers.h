#pragma once
// Returns of one item, posted by the trading engine: goods a customer sends
// back (HBTL) and goods sent back to the supplier (XTL). This unit posts a
// new return, replaces a posted one and reads one back for editing.
//
// Replacing is one db::Tx: the stock timeline guard over the items of the
// old and the new return (the old one left out, the new move added), the old
// voucher's deletion, and the new posting under the old number. A refusal or
// failure anywhere leaves the old return as it was. The engine tests the new
// issue of a supplier return itself (the quantity on the date, then the same
// guard), so that its refusal keeps its own words.

#include "core/db.h"
#include "core/errors.h"
#include "trading/trading_vouchers.h"

#include <QString>

#include <optional>

namespace return_vouchers {

enum class Kind {
    sales,     // HBTL: the goods come back into stock
    purchase,  // XTL: the goods leave stock for the supplier
};

QString voucher_type(Kind kind);

// What the form holds, ready for posting.
struct ReturnInput {
    qint64 item_id = 0;
    double quantity = 0;
    double unit_price = 0;  // before VAT
    int vat_rate = 0;       // per cent
    // The mark in place of a rate of 0 ("KCT", "KKKNT"); no value for a rate.
    std::optional<QString> vat_mark;
    qint64 partner_id = 0;
    QString date;  // "yyyy-MM-dd"
    QString description;
    // The warehouse a return to the supplier leaves from; no value: the
    // warehouses that hold the goods (trading_vouchers::purchase_return).
    // A sales return comes into the default warehouse.
    std::optional<qint64> warehouse_id;
};

// The replacement was refused before anything changed: the old voucher is
// gone, the stock timeline guard or the deletion guard of the old voucher
// refuses. Also a RefusalError.
using ReplaceRefused = trading_vouchers::ReplaceRefused;

// Posts a new return under `voucher_no` through the trading engine and
// returns its id. The engine's refusals pass on as they are.
qint64 post_return(db::Connection& conn, Kind kind, const ReturnInput& input, const QString& voucher_no);

// Replaces the posted return `old_id` by `input` under the old number and
// returns the new id, in one db::Tx (trading_vouchers::replace_posted). The guard's and the deletion's refusals
// become ReplaceRefused; the engine's refusals pass on as they are.
qint64 replace_return(db::Connection& conn, Kind kind, qint64 old_id, const ReturnInput& input);

// A posted return as the form reloads it.
struct LoadedReturn {
    qint64 item_id = 0;
    double quantity = 0;  // of all its moves (a return may leave several warehouses)
    // The goods value before VAT as posted (posted_lines): the sales return's
    // line on 521; the supplier return's lines debiting the supplier other
    // than its VAT line (the line at stock cost plus, above the cost, the
    // difference credited to 632).
    double goods_value = 0;
    double vat_amount = 0;  // 0 without a VAT line
    // The mark the return was posted at, as its stock move keeps it.
    std::optional<QString> vat_mark;
    // The one warehouse its moves are in; no value when they are in several.
    std::optional<qint64> warehouse_id;
};

// The item and amounts of a posted return, read as its voucher type was
// posted; no value when it has no stock move or no goods line (the return
// forms take no return at price 0). Reads only.
std::optional<LoadedReturn> load_return(db::Connection& conn, qint64 voucher_id);

}  // namespace return_vouchers

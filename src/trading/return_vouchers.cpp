#include "trading/return_vouchers.h"

#include "stock/stock_guard.h"
#include "trading/posted_lines.h"
#include "trading/trading_vouchers.h"

#include <algorithm>
#include <vector>

namespace return_vouchers {

QString voucher_type(Kind kind) { return kind == Kind::sales ? QStringLiteral("HBTL") : QStringLiteral("XTL"); }

qint64 post_return(db::Connection& conn, Kind kind, const ReturnInput& in, const QString& voucher_no) {
    if (kind == Kind::sales)
        return trading_vouchers::sales_return(conn, in.item_id, in.quantity, in.unit_price, in.vat_rate, in.partner_id,
                                              in.date, voucher_no, in.description, QStringLiteral("131"), in.vat_mark);
    return trading_vouchers::purchase_return(conn, in.item_id, in.quantity, in.unit_price, in.vat_rate, in.partner_id,
                                             in.date, voucher_no, in.description, QStringLiteral("331"), in.vat_mark,
                                             in.warehouse_id);
}

qint64 replace_return(db::Connection& conn, Kind kind, qint64 old_id, const ReturnInput& in) {
    const auto check_stock = [&] {
        std::vector<qint64> items;
        for (const db::Row& r : db::query(conn,
                                          QStringLiteral("SELECT DISTINCT item_id FROM inventory_moves "
                                                         "WHERE voucher_id=? ORDER BY item_id"),
                                          {old_id}))
            items.push_back(r.integer(QStringLiteral("item_id")));
        if (std::find(items.begin(), items.end(), in.item_id) == items.end()) items.push_back(in.item_id);
        // The new receipt of a sales return is added to the replay. The new
        // issue of a supplier return is the engine's to test: it refuses a
        // quantity above the stock of the date first, then runs this same
        // guard, with the old return already out.
        std::vector<stock_guard::StockChange> added;
        if (kind == Kind::sales) added.push_back({in.item_id, in.date, QStringLiteral("IN"), in.quantity});
        stock_guard::check_stock_timeline(conn, items, old_id, added);
    };
    return trading_vouchers::replace_posted(
        conn, old_id, check_stock, [&](const QString& voucher_no) { return post_return(conn, kind, in, voucher_no); });
}

std::optional<LoadedReturn> load_return(db::Connection& conn, qint64 voucher_id) {
    const std::vector<posted_lines::Line> lines = posted_lines::read(conn, voucher_id);
    if (lines.empty() || !lines.front().has_goods) return std::nullopt;
    const posted_lines::Line& line = lines.front();
    LoadedReturn loaded{
        line.move.integer(QStringLiteral("item_id")),         0, 0, 0, line.move.opt_text(QStringLiteral("vat_mark")),
        line.move.opt_integer(QStringLiteral("warehouse_id"))};
    // A return to the supplier spread over warehouses has a move in each,
    // the journal lines with the first.
    for (const posted_lines::Line& l : lines) {
        loaded.quantity += l.move.real(QStringLiteral("quantity"));
        loaded.goods_value += l.goods;
        loaded.vat_amount += l.vat;
        if (l.move.opt_integer(QStringLiteral("warehouse_id")) != loaded.warehouse_id) loaded.warehouse_id.reset();
    }
    return loaded;
}

}  // namespace return_vouchers

// The stock timeline guard.
#include "core/db_stock_guard.h"

#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"

#include <algorithm>
#include <tuple>

namespace db {
namespace {

// Proposed moves sort after every stored move of their day and type.
constexpr qint64 PROPOSED_POSITION_BASE = 1000000000000LL;

// One move of one item, reduced to what the sort and the running balance need. The quantity is
// added for a receipt and subtracted for an issue, so the direction lives in the flag, not in the
// sign.
struct TimelineEntry {
    QString date;
    int day_order = 0;  // receipts (0) before issues (1) within a day
    qint64 position = 0;
    bool receipt = false;
    double quantity = 0;
};

// Only the exact type "IN" counts as a receipt; every other type is treated as an issue and lowers
// the balance.
TimelineEntry make_entry(const QString& date, const QString& type, qint64 position, double quantity) {
    const bool receipt = type == QLatin1String("IN");
    return TimelineEntry{date, receipt ? 0 : 1, position, receipt, quantity};
}

// Falls back to the bare id when the item has no row, so the refusal message can still be built.
QString item_label(Connection& conn, qint64 item_id) {
    const auto row = query_one(conn, QStringLiteral("SELECT code, name FROM items WHERE id=?"), {item_id});
    if (!row) return QString::number(item_id);
    return row->text(QStringLiteral("code")) + QStringLiteral(" - ") + row->text(QStringLiteral("name"));
}

}  // namespace

// Replays the item's whole history from zero, as it would stand without the excluded voucher and
// with the proposed moves added. With a receipt of 10 on day 5 and an issue of 8 on day 10,
// excluding the receipt's voucher leaves -8 to be tested at day 10.
std::optional<NegativePoint> _first_negative_stock(Connection& conn, qint64 item_id,
                                                   std::optional<qint64> exclude_voucher_id,
                                                   const std::vector<StockChange>& extra_moves) {
    QString sql = QStringLiteral("SELECT move_date, move_type, quantity, id FROM inventory_moves WHERE item_id=?");
    Params params{item_id};
    if (exclude_voucher_id) {
        // The NULL test is needed because NULL != ? is not true in SQL: moves without a voucher
        // would otherwise drop out of the balance.
        sql += QStringLiteral(" AND (voucher_id IS NULL OR voucher_id!=?)");
        params.emplace_back(*exclude_voucher_id);
    }

    std::vector<TimelineEntry> timeline;
    query_each(conn, sql, params, [&timeline](const Row& row) {
        timeline.push_back(make_entry(row.text(QStringLiteral("move_date")), row.text(QStringLiteral("move_type")),
                                      row.integer(QStringLiteral("id")), row.real(QStringLiteral("quantity"))));
    });
    for (size_t n = 0; n < extra_moves.size(); ++n) {
        const auto& move = extra_moves[n];
        if (move.item_id != item_id) continue;  // other items still count in the position
        timeline.push_back(
            make_entry(move.date, move.type, PROPOSED_POSITION_BASE + static_cast<qint64>(n), move.quantity));
    }

    // Dates compare as text, which is calendar order only for the form yyyy-MM-dd.
    std::sort(timeline.begin(), timeline.end(), [](const TimelineEntry& a, const TimelineEntry& b) {
        return std::tie(a.date, a.day_order, a.position) < std::tie(b.date, b.day_order, b.position);
    });

    double balance = 0;
    for (const auto& entry : timeline) {
        if (entry.receipt) {
            balance += entry.quantity;
            continue;
        }
        balance -= entry.quantity;
        // Tested only after an issue, and the first day found is returned, not the lowest balance.
        if (balance < STOCK_TOLERANCE) return NegativePoint{entry.date, balance};
    }
    return std::nullopt;
}

void check_stock_timeline(Connection& conn, const std::vector<qint64>& item_ids,
                          std::optional<qint64> exclude_voucher_id, const std::vector<StockChange>& extra_moves,
                          const QString& action) {
    for (const qint64 item_id : item_ids) {
        // This first pass replays the stored moves alone, so an old shortage does not block a
        // correction to the same item.
        if (_first_negative_stock(conn, item_id)) continue;  // already inconsistent: not this change's doing
        const auto point = _first_negative_stock(conn, item_id, exclude_voucher_id, extra_moves);
        if (!point) continue;
        throw RefusalError(QStringLiteral("Không thể ") + action + QStringLiteral(": tồn kho của '") +
                           item_label(conn, item_id) + QStringLiteral("' sẽ bị ÂM (") + numtext::g(point->balance) +
                           QStringLiteral(") tại ngày ") + date_utils::format_date_vn(point->date) +
                           QStringLiteral(" (hàng đã được xuất bán/sử dụng sau khi nhập). "
                                          "Hãy điều chỉnh các phiếu xuất liên quan trước."));
    }
}

}  // namespace db

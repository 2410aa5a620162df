// The stock guard's quantities: the replay of an item's receipts and issues
// that refuses a change leaving its stock short on some day.
#include "core/date_utils.h"
#include "core/numtext.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace stock_guard {

namespace {

// Proposed moves sort after every stored move of their day and type.
constexpr qint64 PROPOSED_POSITION_BASE = 1000000000000LL;

struct TimelineEntry {
    QString date;
    int day_order = 0;  // receipts (0) before issues (1) within a day
    qint64 position = 0;
    bool receipt = false;
    double quantity = 0;
};

TimelineEntry make_entry(const QString& date, const QString& type, qint64 position, double quantity) {
    const bool receipt = type == QLatin1String("IN");
    return TimelineEntry{date, receipt ? 0 : 1, position, receipt, quantity};
}

}  // namespace

std::optional<NegativePoint> _first_negative_stock(db::Connection& conn, qint64 item_id,
                                                   std::optional<qint64> exclude_voucher_id,
                                                   const std::vector<StockChange>& extra_moves) {
    QString sql = QStringLiteral("SELECT move_date, move_type, quantity, id FROM inventory_moves WHERE item_id=?");
    db::Params params{item_id};
    if (exclude_voucher_id) {
        sql += QStringLiteral(" AND (voucher_id IS NULL OR voucher_id!=?)");
        params.emplace_back(*exclude_voucher_id);
    }

    std::vector<TimelineEntry> timeline;
    db::query_each(conn, sql, params, [&timeline](const db::Row& row) {
        timeline.push_back(make_entry(row.text(QStringLiteral("move_date")), row.text(QStringLiteral("move_type")),
                                      row.integer(QStringLiteral("id")), row.real(QStringLiteral("quantity"))));
    });
    for (size_t n = 0; n < extra_moves.size(); ++n) {
        const auto& move = extra_moves[n];
        if (move.item_id != item_id) continue;  // other items still count in the position
        timeline.push_back(
            make_entry(move.date, move.type, PROPOSED_POSITION_BASE + static_cast<qint64>(n), move.quantity));
    }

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
        if (balance < db::STOCK_TOLERANCE) return NegativePoint{entry.date, balance};
    }
    return std::nullopt;
}

namespace {

// A proposed move of the replay, its date as the bytes the stored dates are
// compared with.
struct ProposedMove {
    QByteArray date;
    bool receipt = false;
    double quantity = 0;
};

// The balance of each item before its date, for every item at once in one
// statement: the whole years before its year from the stock year totals, the
// months of its year before its month from the month totals, and the moves
// of its month before it (through the index of item and date), so that the
// read costs the months, not the item's history.
QHash<qint64, double> balances_before(db::Connection& conn, const std::vector<std::pair<qint64, QString>>& item_dates) {
    QHash<qint64, double> out;
    if (item_dates.empty()) return out;
    db::Params params;
    for (const auto& [item_id, date] : item_dates) {
        params.emplace_back(item_id);
        params.emplace_back(date);
    }
    const QString sql =
        QStringLiteral(
            "WITH changed(item_id, from_date) AS (VALUES %1) "
            "SELECT c.item_id AS item_id, "
            "(SELECT TOTAL(y.in_qty - y.out_qty) FROM stock_year_totals y WHERE y.item_id = c.item_id "
            "AND y.year < substr(c.from_date, 1, 4)) + "
            "(SELECT TOTAL(t.in_qty - t.out_qty) FROM stock_month_totals t WHERE t.item_id = c.item_id "
            "AND t.month >= substr(c.from_date, 1, 4) || '-01' AND t.month < substr(c.from_date, 1, 7)) + "
            "(SELECT TOTAL(CASE WHEN m.move_type='IN' THEN m.quantity ELSE -m.quantity END) "
            "FROM inventory_moves m WHERE m.item_id = c.item_id AND m.move_date >= substr(c.from_date, 1, 7) "
            "AND m.move_date < c.from_date) AS balance FROM changed c")
            .arg(db::placeholders(static_cast<qsizetype>(item_dates.size()), 2));
    for (const auto& row : db::query(conn, sql, params))
        out.insert(row.integer(QStringLiteral("item_id")), row.real(QStringLiteral("balance")));
    return out;
}

// The running balances of one item from the earliest changed date on: as
// stored (`before`) and with the change applied (`after`). An issue that the
// change leaves in place is checked once both balances count it.
class Replay {
public:
    explicit Replay(double opening) : before_(opening), after_(opening) {}

    // Where the change first leaves the balance below the tolerance and
    // lower than the stored history had it at the same place (a new
    // shortfall, a deeper one, or one that starts earlier).
    const std::optional<NegativePoint>& point() const { return point_; }

    void receipt(double quantity, bool stored, bool kept) {
        if (stored) before_ += quantity;
        if (kept) after_ += quantity;
    }

    void issue(const QByteArray& date, double quantity, bool stored, bool kept) {
        if (stored) before_ -= quantity;
        if (!kept) return;
        after_ -= quantity;
        const bool negative_now = after_ < db::STOCK_TOLERANCE;
        const bool negative_before = before_ < db::STOCK_TOLERANCE;
        // Lower than before by more than the tolerance: the same moves summed
        // in another order may differ in the last bits.
        if (negative_now && (!negative_before || after_ < before_ + db::STOCK_TOLERANCE))
            point_ = NegativePoint{QString::fromUtf8(date), after_};
    }

private:
    double before_;
    double after_;
    std::optional<NegativePoint> point_;
};

// Replays the item's stored moves from `from_date` on, in the order of date
// and id straight from the covering index idx_moves_item_balance, with the
// proposed moves placed after the stored ones of their day and type. Within
// a day every receipt counts before every issue: the day's stored issues wait
// until its receipts are all in. Stops at the first shortfall caused.
std::optional<NegativePoint> first_shortfall_caused(db::Connection& conn, qint64 item_id, const QString& from_date,
                                                    double opening, const QSet<qint64>& removed,
                                                    const std::vector<StockChange>& extra_moves) {
    std::vector<ProposedMove> proposed;
    for (const auto& move : extra_moves)
        if (move.item_id == item_id)
            proposed.push_back({move.date.toUtf8(), move.type == QLatin1String("IN"), move.quantity});
    // By day, receipts first; the order given stays within a day and type.
    std::stable_sort(proposed.begin(), proposed.end(), [](const ProposedMove& a, const ProposedMove& b) {
        const int a_order = a.receipt ? 0 : 1;
        const int b_order = b.receipt ? 0 : 1;
        return std::tie(a.date, a_order) < std::tie(b.date, b_order);
    });

    Replay replay(opening);
    size_t next = 0;  // the first proposed move not yet replayed
    // The proposed moves dated before `date` (all of them without a date).
    auto proposed_before = [&](const QByteArray* date) {
        for (; next < proposed.size() && (!date || proposed[next].date < *date) && !replay.point(); ++next) {
            const ProposedMove& m = proposed[next];
            if (m.receipt)
                replay.receipt(m.quantity, false, true);
            else
                replay.issue(m.date, m.quantity, false, true);
        }
    };

    struct StoredIssue {
        double quantity;
        bool kept;
    };
    std::vector<StoredIssue> issues;  // the open day's stored issues
    QByteArray day;
    bool day_open = false;
    // The open day's proposed receipts, its stored issues, its proposed issues.
    auto close_day = [&] {
        for (; next < proposed.size() && proposed[next].date == day && proposed[next].receipt; ++next)
            replay.receipt(proposed[next].quantity, false, true);
        for (const StoredIssue& s : issues) {
            if (replay.point()) return;
            replay.issue(day, s.quantity, true, s.kept);
        }
        issues.clear();
        for (; next < proposed.size() && proposed[next].date == day && !replay.point(); ++next)
            replay.issue(day, proposed[next].quantity, false, true);
    };

    db::KeptStatement kept(conn,
                           QStringLiteral("SELECT move_date, move_type, quantity, voucher_id FROM inventory_moves "
                                          "WHERE item_id=? AND move_date>=? ORDER BY move_date, id"));
    SQLite::Statement& stmt = *kept;
    db::bind_all(stmt, {item_id, from_date});
    while (!replay.point() && stmt.executeStep()) {
        const SQLite::Column date = stmt.getColumn(0);
        const char* date_bytes = static_cast<const char*>(date.getBlob());
        const int date_size = date.getBytes();
        if (!day_open || day.size() != date_size || std::memcmp(day.constData(), date_bytes, date_size) != 0) {
            if (day_open) close_day();
            day = QByteArray(date_bytes, date_size);
            day_open = true;
            proposed_before(&day);
            if (replay.point()) break;
        }
        const SQLite::Column type = stmt.getColumn(1);
        const bool receipt = type.getBytes() == 2 && std::memcmp(type.getBlob(), "IN", 2) == 0;
        const double quantity = stmt.getColumn(2).getDouble();
        const SQLite::Column voucher = stmt.getColumn(3);
        const bool kept = voucher.isNull() || !removed.contains(voucher.getInt64());
        if (receipt)
            replay.receipt(quantity, true, kept);
        else
            issues.push_back({quantity, kept});
    }
    if (day_open && !replay.point()) close_day();
    proposed_before(nullptr);
    return replay.point();
}

// The guard of check_stock_timeline with the moves of every voucher of
// `removed` counted as removed.
void check_timeline(db::Connection& conn, const std::vector<qint64>& item_ids, const QSet<qint64>& removed,
                    const std::vector<StockChange>& extra_moves, const QString& action) {
    // Each item once, in the order given.
    std::vector<qint64> items;
    QSet<qint64> seen;
    for (const qint64 id : item_ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            items.push_back(id);
        }

    // What the change does to each item: the moves of the removed vouchers and
    // the proposed moves. An item that the change does not touch keeps its
    // history as it is and passes.
    QHash<qint64, QString> earliest;
    auto note_date = [&](qint64 item_id, const QString& date) {
        auto it = earliest.find(item_id);
        if (it == earliest.end())
            earliest.insert(item_id, date);
        else if (date < *it)
            *it = date;
    };
    for (const qint64 voucher_id : removed) {
        for (const auto& row :
             db::query(conn,
                       QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM inventory_moves "
                                      "WHERE voucher_id=? GROUP BY item_id"),
                       {voucher_id})) {
            const qint64 id = row.integer(QStringLiteral("item_id"));
            if (seen.contains(id)) note_date(id, row.text(QStringLiteral("first_date")));
        }
    }
    for (const auto& move : extra_moves)
        if (seen.contains(move.item_id)) note_date(move.item_id, move.date);

    std::vector<std::pair<qint64, QString>> item_dates;
    for (const qint64 id : items)
        if (earliest.contains(id)) item_dates.emplace_back(id, earliest.value(id));
    const QHash<qint64, double> openings = balances_before(conn, item_dates);

    for (const auto& [item_id, from_date] : item_dates) {
        const auto point =
            first_shortfall_caused(conn, item_id, from_date, openings.value(item_id, 0.0), removed, extra_moves);
        if (!point) continue;
        throw RefusalError(QStringLiteral("Không thể ") + action + QStringLiteral(": tồn kho của '") +
                           inventory::item_words(conn, item_id) + QStringLiteral("' sẽ bị ÂM (") +
                           numtext::g(point->balance) + QStringLiteral(") tại ngày ") +
                           date_utils::format_date_vn(point->date) +
                           QStringLiteral(" (hàng đã được xuất bán/sử dụng sau khi nhập). "
                                          "Hãy điều chỉnh các phiếu xuất liên quan trước."));
    }
}

}  // namespace

void check_stock_timeline(db::Connection& conn, const std::vector<qint64>& item_ids,
                          std::optional<qint64> exclude_voucher_id, const std::vector<StockChange>& extra_moves,
                          const QString& action) {
    QSet<qint64> removed;
    if (exclude_voucher_id) removed.insert(*exclude_voucher_id);
    check_timeline(conn, item_ids, removed, extra_moves, action);
}

void check_stock_timeline_removing(db::Connection& conn, const std::vector<qint64>& item_ids,
                                   const std::vector<qint64>& voucher_ids, const QString& action) {
    check_timeline(conn, item_ids, QSet<qint64>(voucher_ids.begin(), voucher_ids.end()), {}, action);
}

}  // namespace stock_guard

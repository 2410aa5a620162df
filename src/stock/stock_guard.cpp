// The stock guard: the quantities, the values, and deleting a voucher.
#include "stock/stock_guard.h"

#include "core/date_utils.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/period_totals.h"
#include "stock/inventory.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>

namespace stock_guard {

// ================================================================ the quantities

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

QString item_label(db::Connection& conn, qint64 item_id) {
    const auto row = db::query_one(conn, QStringLiteral("SELECT code, name FROM items WHERE id=?"), {item_id});
    if (!row) return QString::number(item_id);
    return row->text(QStringLiteral("code")) + QStringLiteral(" - ") + row->text(QStringLiteral("name"));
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

    SQLite::Statement stmt(conn,
                           "SELECT move_date, move_type, quantity, voucher_id FROM inventory_moves "
                           "WHERE item_id=? AND move_date>=? ORDER BY move_date, id");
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
                           item_label(conn, item_id) + QStringLiteral("' sẽ bị ÂM (") + numtext::g(point->balance) +
                           QStringLiteral(") tại ngày ") + date_utils::format_date_vn(point->date) +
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

// The edits open on this thread.
thread_local int open_edits = 0;

Edit::Edit() { ++open_edits; }
Edit::~Edit() { --open_edits; }
bool in_edit() { return open_edits > 0; }

// ================================================================ the values

namespace {

using inventory::STOCK_EPSILON;

struct Move {
    qint64 id = 0;
    QString date;
    bool in = false;
    double quantity = 0;
    double cost = 0;
    qint64 voucher_id = 0;  // 0: none
    bool value_only = false;
    qint64 warehouse_id = 0;  // 0: none
    double signed_quantity() const { return in ? quantity : -quantity; }
    double signed_value() const { return (in ? 1 : -1) * quantity * cost; }
};

// An item's moves from `from` on, in the order of date and id, with what
// the days before it left.
struct Timeline {
    QString from;
    double open_quantity = 0;
    double open_value = 0;
    std::map<qint64, double> open_held;  // per warehouse (0: none), the quantity before `from`
    std::vector<Move> moves;
};

// The days before `from` are read from the stock month totals (whole years
// and months) and the moves of the part-month, per warehouse; the moves from
// `from` on one by one, through the index of item and date.
Timeline load(db::Connection& conn, qint64 item_id, const QString& from) {
    Timeline t;
    t.from = from;
    for (const auto& [place, sides] :
         period_totals::stock_sides(conn, QString(), period_totals::stock_before(from), item_id)) {
        t.open_quantity += sides.quantity();
        t.open_value += sides.value();
        t.open_held[place.second] += sides.quantity();
    }
    SQLite::Statement stmt(conn,
                           "SELECT id, move_date, move_type, quantity, unit_cost, voucher_id, value_only, "
                           "COALESCE(warehouse_id, 0) FROM inventory_moves WHERE item_id=? AND move_date>=? "
                           "ORDER BY move_date, id");
    db::bind_all(stmt, {item_id, from});
    while (stmt.executeStep()) {
        Move m;
        m.id = stmt.getColumn(0).getInt64();
        m.date = QString::fromUtf8(stmt.getColumn(1).getText());
        m.in = stmt.getColumn(2).getString() == "IN";
        m.quantity = stmt.getColumn(3).getDouble();
        m.cost = stmt.getColumn(4).getDouble();
        m.voucher_id = stmt.getColumn(5).isNull() ? 0 : stmt.getColumn(5).getInt64();
        m.value_only = stmt.getColumn(6).getInt() == 1;
        m.warehouse_id = stmt.getColumn(7).getInt64();
        t.moves.push_back(std::move(m));
    }
    return t;
}

struct DayEnd {
    QString date;
    double quantity = 0;
    double value = 0;
};

using Keep = std::function<bool(const Move&)>;

// The end of every day the kept moves fall on, in date order.
std::vector<DayEnd> day_ends(const Timeline& t, const Keep& keep = {}) {
    std::vector<DayEnd> out;
    double quantity = t.open_quantity, value = t.open_value;
    for (const Move& m : t.moves) {
        if (keep && !keep(m)) continue;
        quantity += m.signed_quantity();
        value += m.signed_value();
        if (out.empty() || out.back().date != m.date)
            out.push_back({m.date, quantity, value});
        else
            out.back() = {m.date, quantity, value};
    }
    return out;
}

// The balance at the end of `date` (the opening when no day is that early).
DayEnd as_of(const Timeline& t, const std::vector<DayEnd>& days, const QString& date) {
    DayEnd at{date, t.open_quantity, t.open_value};
    for (const DayEnd& d : days) {
        if (d.date > date) break;
        at = {date, d.quantity, d.value};
    }
    return at;
}

// The least quantity and the least value held at the end of `date` and of
// every later day (inventory::held_through, over the kept moves).
inventory::Balance least_from(const Timeline& t, const std::vector<DayEnd>& days, const QString& date) {
    const DayEnd start = as_of(t, days, date);
    inventory::Balance least{start.quantity, start.value};
    for (const DayEnd& d : days) {
        if (d.date <= date) continue;
        least.quantity = std::min(least.quantity, d.quantity);
        least.value = std::min(least.value, d.value);
    }
    return least;
}

// ---------------------------------------------------------------- the splits

// A later purchase cost or a purchase price reduction of the item, and the
// last of its moves: what was written after it and is dated after its date
// took its value along.
struct Split {
    qint64 voucher_id = 0;
    QString type;
    QString voucher_no;
    QString date;
    qint64 last_move_id = 0;
};

std::vector<Split> splits_of(db::Connection& conn, qint64 item_id) {
    std::vector<Split> out;
    for (const db::Row& r : db::query(conn,
                                      QStringLiteral("SELECT v.id, v.voucher_type, v.voucher_no, v.voucher_date, "
                                                     "MAX(m.id) AS last_id FROM inventory_moves m JOIN vouchers v "
                                                     "ON v.id = m.voucher_id WHERE m.item_id = ? AND m.value_only = 1 "
                                                     "AND v.voucher_type IN ('PCPM', 'GGHM') GROUP BY v.id "
                                                     "ORDER BY v.voucher_date, v.id"),
                                      {item_id}))
        out.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("voucher_type")),
                       r.text(QStringLiteral("voucher_no")), r.text(QStringLiteral("voucher_date")),
                       r.integer(QStringLiteral("last_id"))});
    return out;
}

// What the split would put into the stock, over the moves it could see.
double split_in_stock(db::Connection& conn, qint64 item_id, const Split& s, const Timeline& t) {
    const Keep seen = [&s](const Move& m) {
        return m.voucher_id != s.voucher_id && !(m.id > s.last_move_id && m.date > s.date);
    };
    const std::vector<DayEnd> days = day_ends(t, seen);
    if (s.type == QLatin1String("PCPM")) {
        // trading_vouchers::allocate_purchase_cost: each receipt's share, in
        // proportion of the units received still held through.
        double received = 0;
        std::vector<double> shares;
        for (const db::Row& r : db::query(conn,
                                          QStringLiteral("SELECT a.amount, m.quantity FROM purchase_cost_allocations a "
                                                         "JOIN inventory_moves m ON m.id = a.move_id "
                                                         "WHERE a.voucher_id = ? AND m.item_id = ? "
                                                         "AND a.in_receipt_cost = 0 ORDER BY a.id"),
                                          {s.voucher_id, item_id})) {
            received += r.real(QStringLiteral("quantity"));
            shares.push_back(r.real(QStringLiteral("amount")));
        }
        if (!(received > 0)) return 0;
        double held = std::clamp(least_from(t, days, s.date).quantity, 0.0, received);
        if (held <= STOCK_EPSILON) held = 0;
        double in_stock = 0;
        for (const double share : shares) in_stock += std::nearbyint(std::max(0.0, share) * held / received);
        return in_stock;
    }
    // inventory::lower_stock_value: at most the least quantity held through
    // at the day's average, never more than the least value held.
    const double amount = db::scalar(conn,
                                     QStringLiteral("SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? "
                                                    "AND credit_account NOT LIKE '133%'"),
                                     {s.voucher_id})
                              .toDouble();
    const DayEnd held = as_of(t, days, s.date);
    if (held.quantity <= STOCK_EPSILON || !(held.value > 0) || !(amount > 0)) return 0;
    const inventory::Balance through = least_from(t, days, s.date);
    if (through.quantity <= STOCK_EPSILON || !(through.value > 0)) return 0;
    const double cap = std::min(through.quantity * (held.value / held.quantity), through.value);
    const double taken = std::min(std::floor(amount), std::floor(cap + STOCK_EPSILON));
    return taken > 0 ? taken : 0;
}

QString split_name(const Split& s) {
    return s.type == QLatin1String("PCPM") ? QStringLiteral("phân bổ chi phí mua hàng")
                                           : QStringLiteral("giảm giá hàng mua");
}

// ---------------------------------------------------------------- receipts that go

// The part of the receipts that leave `before` for `after` (and of those
// that come in their place) beyond the average of their date, that belongs
// to the goods gone since: the goods of that day's stock not held through
// every later day.
double gone_part(const Timeline& before, const Timeline& after) {
    QSet<qint64> before_ids, after_ids;
    for (const Move& m : before.moves) before_ids.insert(m.id);
    for (const Move& m : after.moves) after_ids.insert(m.id);
    QString date;
    double removed_quantity = 0, removed_value = 0, added_quantity = 0, added_value = 0;
    for (const Move& m : before.moves) {
        if (!m.in || m.value_only || after_ids.contains(m.id)) continue;
        if (date.isEmpty() || m.date < date) date = m.date;
        removed_quantity += m.quantity;
        removed_value += m.quantity * m.cost;
    }
    if (date.isEmpty()) return 0;
    for (const Move& m : after.moves) {
        if (!m.in || m.value_only || before_ids.contains(m.id)) continue;
        added_quantity += m.quantity;
        added_value += m.quantity * m.cost;
    }
    // The average the later issues took.
    const DayEnd at = as_of(before, day_ends(before), date);
    const double average = at.quantity > STOCK_EPSILON && at.value > 0 ? at.value / at.quantity : 0.0;
    const double beyond = (removed_value - added_value) - (removed_quantity - added_quantity) * average;
    if (std::abs(beyond) < VALUE_TOLERANCE) return 0;
    // The goods of the day: what it ends with and what its issues took.
    const std::vector<DayEnd> days = day_ends(after);
    double pool = as_of(after, days, date).quantity;
    for (const Move& m : after.moves)
        if (m.date == date && !m.in && !m.value_only) pool += m.quantity;
    if (pool <= STOCK_EPSILON) return std::nearbyint(beyond);
    const double held = std::clamp(least_from(after, days, date).quantity, 0.0, pool);
    return std::nearbyint(beyond * (1 - held / pool));
}

// The numbers of the vouchers of the issues after `date` (at most five).
QString issues_after(db::Connection& conn, qint64 item_id, const QString& date) {
    QStringList numbers;
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT DISTINCT v.voucher_no FROM inventory_moves m "
                                  "JOIN vouchers v ON v.id = m.voucher_id WHERE m.item_id = ? "
                                  "AND m.move_type <> 'IN' AND m.value_only = 0 AND m.move_date >= ? "
                                  "ORDER BY m.move_date, m.id LIMIT 6"),
                   {item_id, date}))
        numbers << r.text(QStringLiteral("voucher_no"));
    if (numbers.size() > 5) {
        numbers.resize(5);
        numbers << QStringLiteral("…");
    }
    return numbers.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- the days

bool bad(const DayEnd& d) {
    if (d.value < -VALUE_TOLERANCE) return true;
    return std::abs(d.quantity) <= STOCK_EPSILON && std::abs(d.value) >= VALUE_TOLERANCE;
}

// The day the change leaves worth less than nothing or holding a value on no
// units where the item's days did not before (a day the stored books already
// left so is let through, whatever the change does to it).
std::optional<DayEnd> first_bad_day(const Timeline& before, const Timeline& after, const QString& from) {
    const std::vector<DayEnd> was = day_ends(before);
    for (const DayEnd& d : day_ends(after)) {
        if (d.date < from || !bad(d)) continue;
        // A day the stored books already left so does not lock the user out.
        if (bad(as_of(before, was, d.date))) continue;
        return d;
    }
    return std::nullopt;
}

// Where a warehouse first ends a day holding less than nothing of the item
// after the change, lower than it did at that day before: the warehouse,
// the day and what it holds.
struct Shortfall {
    qint64 warehouse_id = 0;
    QString date;
    double quantity = 0;
    double before = 0;  // what it held at the end of that day before the change
};

std::map<qint64, std::vector<DayEnd>> warehouse_days(const Timeline& t) {
    std::map<qint64, std::vector<DayEnd>> out;
    std::map<qint64, double> held = t.open_held;
    for (const Move& m : t.moves) {
        double& h = held[m.warehouse_id];
        h += m.signed_quantity();
        std::vector<DayEnd>& days = out[m.warehouse_id];
        if (days.empty() || days.back().date != m.date)
            days.push_back({m.date, h, 0});
        else
            days.back().quantity = h;
    }
    return out;
}

std::optional<Shortfall> first_shortfall(const Timeline& before, const Timeline& after, const QString& from) {
    const auto was = warehouse_days(before);
    std::optional<Shortfall> first;
    for (const auto& [warehouse, days] : warehouse_days(after)) {
        const auto old = was.find(warehouse);
        for (const DayEnd& d : days) {
            if (d.date < from || d.quantity >= -STOCK_EPSILON) continue;
            double before_held = before.open_held.count(warehouse) ? before.open_held.at(warehouse) : 0.0;
            if (old != was.end())
                for (const DayEnd& o : old->second) {
                    if (o.date > d.date) break;
                    before_held = o.quantity;
                }
            if (d.quantity >= before_held - STOCK_EPSILON) continue;
            if (!first || d.date < first->date) first = Shortfall{warehouse, d.date, d.quantity, before_held};
            break;
        }
    }
    return first;
}

// The refusal of a warehouse the change leaves short; one short already
// before it says by how much.
QString shortfall_text(db::Connection& conn, const QString& action, qint64 item_id, const Shortfall& s) {
    const std::optional<qint64> warehouse = s.warehouse_id == 0 ? std::nullopt : std::optional<qint64>(s.warehouse_id);
    const QString before = s.before < -STOCK_EPSILON
                               ? QStringLiteral(", trước thay đổi này đã thiếu (tồn %1)").arg(numtext::repr(s.before))
                               : QString();
    return QStringLiteral(
               "Không thể %1: %2 sẽ thiếu '%3' (tồn %4) vào cuối ngày %5%6. Hãy điều chỉnh các phiếu xuất "
               "liên quan trước.")
        .arg(action, inventory::warehouse_words(conn, warehouse), item_label(conn, item_id), numtext::repr(s.quantity),
             date_utils::format_date_vn(s.date), before);
}

// The voucher numbers of the item's moves of the day.
QString moves_of_day(db::Connection& conn, qint64 item_id, const QString& date) {
    QStringList numbers;
    for (const db::Row& r : db::query(conn,
                                      QStringLiteral("SELECT DISTINCT v.voucher_no FROM inventory_moves m "
                                                     "JOIN vouchers v ON v.id = m.voucher_id "
                                                     "WHERE m.item_id = ? AND m.move_date = ? ORDER BY m.id LIMIT 5"),
                                      {item_id, date}))
        numbers << r.text(QStringLiteral("voucher_no"));
    return numbers.join(QStringLiteral(", "));
}

}  // namespace

// The watches open on this thread: one inside another checks nothing, the
// outermost checks the whole change.
thread_local int open_watches = 0;

struct Watch::State {
    db::Connection& conn;
    bool outermost = false;
    qint64 last_move_id = 0;
    struct Item {
        QString from;
        Timeline before;
        std::vector<Split> splits;
        std::optional<Timeline> after;  // read already when the item came in with the change's moves
    };
    std::map<qint64, Item> items;

    // The item's splits; its days are read from `from` on (a split dated
    // before that is read further back only when the change concerns it).
    QString load_from(qint64 item_id, const QString& from, std::vector<Split>& splits) {
        splits = splits_of(conn, item_id);
        return from;
    }
};

namespace {

// The item's days before and after the change from `date` on, where `date`
// lies before the days the watch read: the days in between are the same
// before and after (the change touches nothing before its first date).
std::pair<Timeline, Timeline> reach_back(db::Connection& conn, qint64 item_id, const QString& date,
                                         const Timeline& before) {
    Timeline after = load(conn, item_id, date);
    Timeline was = after;
    std::erase_if(was.moves, [&before](const Move& m) { return m.date >= before.from; });
    was.moves.insert(was.moves.end(), before.moves.begin(), before.moves.end());
    return {std::move(was), std::move(after)};
}

}  // namespace

Watch::Watch(db::Connection& conn, const std::vector<Touched>& touched) : state_(new State{conn}) {
    state_->outermost = open_watches++ == 0;
    if (!state_->outermost) return;
    state_->last_move_id =
        db::scalar(conn, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM inventory_moves")).toLongLong();
    std::map<qint64, QString> from;
    for (const Touched& t : touched) {
        auto [it, added] = from.emplace(t.item_id, t.from_date);
        if (!added) it->second = std::min(it->second, t.from_date);
    }
    for (const auto& [item_id, date] : from) {
        State::Item item;
        item.from = date;
        const QString start = state_->load_from(item_id, date, item.splits);
        item.before = load(conn, item_id, start);
        state_->items.emplace(item_id, std::move(item));
    }
}

Watch::~Watch() {
    --open_watches;
    delete state_;
}

void Watch::check(const QString& action, bool receipts_go) {
    if (!state_->outermost) return;
    db::Connection& conn = state_->conn;
    // The items of the moves written since: nothing of theirs was removed,
    // so before the change they had their moves but those.
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM inventory_moves "
                                  "WHERE id > ? GROUP BY item_id"),
                   {state_->last_move_id})) {
        const qint64 item_id = r.integer(QStringLiteral("item_id"));
        const QString first = r.text(QStringLiteral("first_date"));
        auto found = state_->items.find(item_id);
        if (found != state_->items.end() && found->second.from <= first) continue;
        State::Item item;
        item.from = found != state_->items.end() ? std::min(found->second.from, first) : first;
        const QString start = state_->load_from(item_id, item.from, item.splits);
        Timeline now = load(conn, item_id, start);
        item.before = now;
        item.after = std::move(now);
        const qint64 last = state_->last_move_id;
        std::erase_if(item.before.moves, [last](const Move& m) { return m.id > last; });
        if (found != state_->items.end()) {
            // Keep the moves the change removed, as the first reading had them.
            for (const Move& m : found->second.before.moves)
                if (std::none_of(item.before.moves.begin(), item.before.moves.end(),
                                 [&m](const Move& k) { return k.id == m.id; }))
                    item.before.moves.push_back(m);
            std::sort(item.before.moves.begin(), item.before.moves.end(),
                      [](const Move& a, const Move& b) { return std::tie(a.date, a.id) < std::tie(b.date, b.id); });
        }
        state_->items[item_id] = std::move(item);
    }

    for (const auto& [item_id, item] : state_->items) {
        const Timeline after = item.after ? *item.after : load(conn, item_id, item.before.from);
        // The moves the change wrote or took away.
        std::vector<const Move*> changed;
        {
            QSet<qint64> before_ids, after_ids;
            for (const Move& m : item.before.moves) before_ids.insert(m.id);
            for (const Move& m : after.moves) after_ids.insert(m.id);
            for (const Move& m : item.before.moves)
                if (!after_ids.contains(m.id)) changed.push_back(&m);
            for (const Move& m : after.moves)
                if (!before_ids.contains(m.id)) changed.push_back(&m);
        }
        for (const Split& s : item.splits) {
            // A split the change removed, or wrote, has nothing to keep.
            if (s.last_move_id > state_->last_move_id) continue;
            // Nor one that sees none of the changed moves (a move written
            // after it and dated after its date took its value along).
            const bool seen = std::any_of(changed.begin(), changed.end(), [&s](const Move* m) {
                return m->voucher_id != s.voucher_id && !(m->id > s.last_move_id && m->date > s.date);
            });
            if (!seen) continue;
            const bool still =
                !db::scalar(conn, QStringLiteral("SELECT 1 FROM inventory_moves WHERE voucher_id=? LIMIT 1"),
                            {s.voucher_id})
                     .isNull();
            if (!still) continue;
            double was = 0, now = 0;
            if (s.date < item.before.from) {
                const auto [earlier, later] = reach_back(conn, item_id, s.date, item.before);
                was = split_in_stock(conn, item_id, s, earlier);
                now = split_in_stock(conn, item_id, s, later);
            } else {
                was = split_in_stock(conn, item_id, s, item.before);
                now = split_in_stock(conn, item_id, s, after);
            }
            if (std::abs(now - was) < 1) continue;
            throw RefusalError(
                QStringLiteral("Không thể %1: phiếu %2 %3 ngày %4 đã chia giá trị của '%5' giữa hàng còn trong kho "
                               "(%6 đồng) và giá vốn hàng đã xuất (632) theo số hàng có khi lập phiếu; thay đổi này "
                               "làm phần của hàng còn trong kho thành %7 đồng. Hãy xóa phiếu %3 trước, thực hiện "
                               "thay đổi rồi lập lại phiếu đó.")
                    .arg(action, split_name(s), s.voucher_no, date_utils::format_date_vn(s.date),
                         item_label(conn, item_id), numtext::money(was), numtext::money(now)));
        }
        if (receipts_go) {
            const double gone = gone_part(item.before, after);
            if (std::abs(gone) >= 1) {
                QString date;
                for (const Move& m : item.before.moves)
                    if (m.in && !m.value_only &&
                        std::none_of(after.moves.begin(), after.moves.end(),
                                     [&m](const Move& k) { return k.id == m.id; }) &&
                        (date.isEmpty() || m.date < date))
                        date = m.date;
                const QString issues = issues_after(conn, item_id, date);
                throw RefusalError(
                    QStringLiteral("Không thể %1: hàng '%2' nhập theo chứng từ này đã được xuất sau ngày nhập"
                                   "%3 theo giá vốn có tính giá nhập này; phần %4 đồng thuộc hàng đã xuất phải "
                                   "ghi vào giá vốn hàng bán (632). Hãy hủy chứng từ bằng hóa đơn hủy (phần đó được "
                                   "ghi vào 632 ngày hủy), hoặc xóa/sửa các phiếu xuất đó trước.")
                        .arg(action, item_label(conn, item_id),
                             issues.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(issues),
                             numtext::money(std::abs(gone))));
            }
        }
        if (const auto short_of = first_shortfall(item.before, after, item.from))
            throw RefusalError(shortfall_text(conn, action, item_id, *short_of));
        if (const auto day = first_bad_day(item.before, after, item.from)) {
            const QString label = item_label(conn, item_id);
            const QString date = date_utils::format_date_vn(day->date);
            const QString listed = moves_of_day(conn, item_id, day->date);
            const QString moves =
                listed.isEmpty() ? QString() : QStringLiteral(" (chứng từ trong ngày: %1)").arg(listed);
            if (day->value < -VALUE_TOLERANCE)
                throw RefusalError(QStringLiteral("Không thể %1: giá trị tồn kho của '%2' sẽ âm (%3 đồng) vào cuối "
                                                  "ngày %4%5. Hãy điều chỉnh các phiếu "
                                                  "liên quan trước.")
                                       .arg(action, label, numtext::money(day->value), date, moves));
            throw RefusalError(QStringLiteral("Không thể %1: '%2' sẽ hết hàng vào cuối ngày %3 mà vẫn còn giá trị "
                                              "%4 đồng%5. Hãy điều chỉnh các phiếu liên quan "
                                              "trước.")
                                   .arg(action, label, date, numtext::money(day->value), moves));
        }
    }
}

std::map<qint64, double> gone_of_receipts(db::Connection& conn, qint64 voucher_id) {
    std::map<qint64, double> out;
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM inventory_moves "
                                  "WHERE voucher_id = ? AND move_type = 'IN' AND value_only = 0 "
                                  "GROUP BY item_id ORDER BY item_id"),
                   {voucher_id})) {
        const qint64 item_id = r.integer(QStringLiteral("item_id"));
        const Timeline before = load(conn, item_id, r.text(QStringLiteral("first_date")));
        Timeline after = before;
        std::erase_if(after.moves,
                      [voucher_id](const Move& m) { return m.voucher_id == voucher_id && m.in && !m.value_only; });
        const double gone = gone_part(before, after);
        if (gone != 0) out[item_id] = gone;
    }
    return out;
}

// ================================================================ deleting a voucher

namespace {

// Deletes the voucher and those that go with it in the open transaction,
// with the stock's checks: the quantities before, the values after.
void delete_watched(db::Connection& conn, qint64 voucher_id) {
    const std::vector<qint64> removed = db::vouchers_deleted_with(conn, voucher_id);
    db::Params params;
    const QString marks = db::placeholders(removed, params);
    std::vector<Touched> touched;
    for (const db::Row& m : db::query(conn,
                                      QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM "
                                                     "inventory_moves WHERE voucher_id IN (%1) GROUP BY item_id")
                                          .arg(marks),
                                      params))
        touched.push_back({m.integer(QStringLiteral("item_id")), m.text(QStringLiteral("first_date"))});
    std::optional<Watch> watch;
    if (!touched.empty()) watch.emplace(conn, touched);
    db::delete_voucher(conn, voucher_id, [&conn](const std::vector<qint64>& vouchers) {
        // Only receipts can matter: removing an issue can only raise stock.
        db::Params ids;
        const QString in = db::placeholders(vouchers, ids);
        std::vector<qint64> item_ids;
        for (const db::Row& row : db::query(conn,
                                            QStringLiteral("SELECT DISTINCT item_id FROM inventory_moves "
                                                           "WHERE voucher_id IN (%1) AND move_type='IN' "
                                                           "ORDER BY item_id")
                                                .arg(in),
                                            ids))
            item_ids.push_back(row.integer(QStringLiteral("item_id")));
        check_stock_timeline_removing(conn, item_ids, vouchers, QStringLiteral("xóa chứng từ này"));
    });
    if (watch) watch->check(QStringLiteral("xóa chứng từ này"), true);
}

}  // namespace

void delete_voucher(db::Connection& conn, qint64 voucher_id) {
    db::Tx tx(conn);
    delete_watched(conn, voucher_id);
    tx.commit();
}

void check_voucher_deletion(db::Connection& conn, qint64 voucher_id) {
    // The deletion itself, rolled back: the stock's days after it are read
    // from the books as the deletion leaves them.
    db::Tx tx(conn);
    delete_watched(conn, voucher_id);
}

}  // namespace stock_guard

// The stock guard: the quantities, the values, and deleting a voucher.
#include "stock/stock_guard.h"

#include "core/amount_split.h"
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
    // The move's place in the order the moves were written: its id, or, for
    // a move an edit wrote in place of its voucher's old version, the first
    // id of that version, so that what counted the old version counts it.
    qint64 vis = 0;
    QString date;
    bool in = false;
    double quantity = 0;
    double cost = 0;
    qint64 voucher_id = 0;  // 0: none
    bool value_only = false;
    qint64 warehouse_id = 0;  // 0: none
    // What it adds to the stock (below zero: takes away); for the sum of a
    // day's moves in a warehouse (a Timeline of days), the sum.
    double added_quantity = 0;
    double added_value = 0;
    double signed_quantity() const { return added_quantity; }
    double signed_value() const { return added_value; }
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

Move read_move(SQLite::Statement& stmt) {
    Move m;
    m.id = stmt.getColumn(0).getInt64();
    m.vis = stmt.getColumn(8).getInt64();
    m.date = QString::fromUtf8(stmt.getColumn(1).getText());
    m.in = stmt.getColumn(2).getString() == "IN";
    m.quantity = stmt.getColumn(3).getDouble();
    m.cost = stmt.getColumn(4).getDouble();
    m.voucher_id = stmt.getColumn(5).isNull() ? 0 : stmt.getColumn(5).getInt64();
    m.value_only = stmt.getColumn(6).getInt() == 1;
    m.warehouse_id = stmt.getColumn(7).getInt64();
    m.added_quantity = m.in ? m.quantity : -m.quantity;
    m.added_value = (m.in ? 1 : -1) * m.quantity * m.cost;
    return m;
}

const char* const MOVE_COLUMNS =
    "SELECT id, move_date, move_type, quantity, unit_cost, voucher_id, value_only, COALESCE(warehouse_id, 0), "
    "COALESCE(entry_rank, id) FROM inventory_moves ";

// The voids of the books: their moves take back what they void at that
// voucher's cost, not at the day's average.
QSet<qint64> voids_of(db::Connection& conn) {
    QSet<qint64> out;
    db::query_each(conn, QStringLiteral("SELECT id FROM vouchers WHERE voucher_type = 'HDH'"), {},
                   [&out](const db::Row& r) { out.insert(r.integer(QStringLiteral("id"))); });
    return out;
}

// What the days before `from` left, read from the stock month totals (whole
// years and months) and the moves of the part-month, per warehouse.
Timeline opening_of(db::Connection& conn, qint64 item_id, const QString& from) {
    Timeline t;
    t.from = from;
    for (const auto& [place, sides] :
         period_totals::stock_sides(conn, QString(), period_totals::stock_before(from), item_id)) {
        t.open_quantity += sides.quantity();
        t.open_value += sides.value();
        t.open_held[place.second] += sides.quantity();
    }
    return t;
}

// The days before `from` as opening_of reads them; the moves from `from` on
// one by one, through the index of item and date.
Timeline load(db::Connection& conn, qint64 item_id, const QString& from) {
    Timeline t = opening_of(conn, item_id, from);
    db::KeptStatement kept(conn, QString::fromLatin1(MOVE_COLUMNS) +
                                     QStringLiteral("WHERE item_id=? AND move_date>=? ORDER BY move_date, id"));
    SQLite::Statement& stmt = *kept;
    db::bind_all(stmt, {item_id, from});
    while (stmt.executeStep()) t.moves.push_back(read_move(stmt));
    return t;
}

// The item's days from `from` on as `load` reads them, each day's moves of a
// warehouse summed into one: what the checks of the days need, read from
// the index of item and date alone.
Timeline load_days(db::Connection& conn, qint64 item_id, const QString& from) {
    Timeline t = opening_of(conn, item_id, from);
    // Straight from the covering index of item and date, each day's moves
    // of a warehouse summed as they come.
    db::KeptStatement kept(conn, QStringLiteral("SELECT move_date, move_type, quantity, unit_cost, "
                                                "COALESCE(warehouse_id, 0) FROM inventory_moves "
                                                "WHERE item_id=? AND move_date>=? ORDER BY move_date, id"));
    SQLite::Statement& stmt = *kept;
    db::bind_all(stmt, {item_id, from});
    size_t day_start = 0;  // the first of the open day's sums
    QByteArray day;
    QString day_text;
    while (stmt.executeStep()) {
        const SQLite::Column date = stmt.getColumn(0);
        const char* bytes = static_cast<const char*>(date.getBlob());
        const int size = date.getBytes();
        if (day.isNull() || day.size() != size || std::memcmp(day.constData(), bytes, size) != 0) {
            day = QByteArray(bytes, size);
            day_text = QString::fromLatin1(day);
            day_start = t.moves.size();
        }
        const SQLite::Column type = stmt.getColumn(1);
        const bool in = type.getBytes() == 2 && std::memcmp(type.getBlob(), "IN", 2) == 0;
        const double quantity = stmt.getColumn(2).getDouble();
        const double value = quantity * stmt.getColumn(3).getDouble();
        const qint64 warehouse = stmt.getColumn(4).getInt64();
        auto place = std::find_if(t.moves.begin() + static_cast<std::ptrdiff_t>(day_start), t.moves.end(),
                                  [warehouse](const Move& m) { return m.warehouse_id == warehouse; });
        if (place == t.moves.end()) {
            Move m;
            m.date = day_text;
            m.warehouse_id = warehouse;
            t.moves.push_back(std::move(m));
            place = t.moves.end() - 1;
        }
        place->added_quantity += in ? quantity : -quantity;
        place->added_value += in ? value : -value;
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

// A later purchase cost, a purchase price reduction or an adjusting invoice
// of a receipt's price, of the item, that is not voided, and the last of
// its moves: what was written after it and is dated on or after its date
// took its value along.
struct Split {
    qint64 voucher_id = 0;
    QString type;
    QString voucher_no;
    QString date;
    qint64 last_move_id = 0;
    // The first day the split reads the goods held from: a later cost's
    // (an adjusting invoice's) receipts' date (its units can hold it only
    // while the item held them since), a reduction's own date.
    QString start;
    // A later cost, an adjusting invoice: the quantity of the item its
    // receipts brought in, the units with no share of the cost among them.
    double received = 0;
    // An adjusting invoice: the item's share of it, and whether it raised
    // the goods' value (its value-only moves did) or lowered it.
    double share = 0;
    bool raises = false;
    bool read = false;  // the receipts above read (read_receipts)
};

bool follows_receipts(const Split& s) { return s.type == QLatin1String("PCPM") || s.type == QLatin1String("HDBS"); }

std::vector<Split> splits_of(db::Connection& conn, qint64 item_id) {
    std::vector<Split> out;
    db::query_each_kept(
        conn,
        QStringLiteral("SELECT v.id, v.voucher_type, v.voucher_no, v.voucher_date, MAX(m.id) AS last_id, "
                       "TOTAL(CASE WHEN m.move_type = 'IN' THEN 1 ELSE -1 END * m.quantity * m.unit_cost) AS shifted "
                       "FROM inventory_moves m JOIN vouchers v ON v.id = m.voucher_id "
                       "WHERE m.item_id = ? AND m.value_only = 1 AND v.voucher_type IN ('PCPM', 'GGHM', 'HDBS') "
                       "AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id) "
                       "GROUP BY v.id ORDER BY v.voucher_date, v.id"),
        {item_id}, [&out](const db::Row& r) {
            const QString date = r.text(QStringLiteral("voucher_date"));
            Split s{r.integer(QStringLiteral("id")),      r.text(QStringLiteral("voucher_type")),
                    r.text(QStringLiteral("voucher_no")), date,
                    r.integer(QStringLiteral("last_id")), date};
            s.raises = r.real(QStringLiteral("shifted")) > 0;
            out.push_back(std::move(s));
        });
    return out;
}

// A later cost's (an adjusting invoice's) receipts of the item: what they
// received and their date, the split's start; an adjusting invoice's share
// of the item, as general_ledger_extras::supplement_invoice spread it over
// its receipt's items by their value. Read through the moves' index of
// voucher, only for a split the change concerns.
void read_receipts(db::Connection& conn, qint64 item_id, Split& s) {
    s.read = true;
    if (!follows_receipts(s)) return;
    const QString receipts = s.type == QLatin1String("PCPM")
                                 ? QStringLiteral(
                                       "SELECT rm.voucher_id FROM purchase_cost_allocations a JOIN inventory_moves rm "
                                       "ON rm.id = a.move_id WHERE a.voucher_id = ?1")
                                 : QStringLiteral("SELECT adjusted_voucher_id FROM vouchers WHERE id = ?1");
    const auto r =
        db::query_one(conn,
                      QStringLiteral("SELECT TOTAL(r.quantity) AS received, MIN(r.move_date) AS received_on "
                                     "FROM inventory_moves r INDEXED BY idx_moves_voucher WHERE r.voucher_id IN (%1) "
                                     "AND r.item_id = ?2 AND r.move_type = 'IN' AND r.value_only = 0")
                          .arg(receipts),
                      {s.voucher_id, item_id});
    if (s.type == QLatin1String("HDBS")) {
        const double goods = db::scalar(conn,
                                        QStringLiteral("SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? "
                                                       "AND debit_account NOT LIKE '133%' "
                                                       "AND credit_account NOT LIKE '133%'"),
                                        {s.voucher_id})
                                 .toDouble();
        std::vector<qint64> items;
        std::vector<double> weights;
        db::query_each(conn,
                       QStringLiteral("SELECT item_id, TOTAL(quantity * unit_cost) AS value FROM inventory_moves "
                                      "WHERE voucher_id = (SELECT adjusted_voucher_id FROM vouchers WHERE id = ?) "
                                      "AND move_type = 'IN' GROUP BY item_id ORDER BY MIN(id)"),
                       {s.voucher_id}, [&](const db::Row& m) {
                           items.push_back(m.integer(QStringLiteral("item_id")));
                           weights.push_back(std::max(0.0, m.real(QStringLiteral("value"))));
                       });
        const std::vector<double> shares = amount_split::whole_dong(goods, weights);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == item_id) s.share = shares[i];
    }
    s.received = r->real(QStringLiteral("received"));
    const QString received_on = r->text(QStringLiteral("received_on"));
    if (!received_on.isEmpty() && received_on <= s.date) s.start = received_on;
}

// The moves the split could see: every move but its own and those written
// after it and dated on or after its date.
bool seen_by(const Split& s, const Move& m) {
    return m.voucher_id != s.voucher_id && !(m.vis > s.last_move_id && m.date >= s.date);
}

// What the split would put into the stock, over the moves it could see.
double split_in_stock(db::Connection& conn, qint64 item_id, const Split& s, const Timeline& t) {
    const Keep seen = [&s](const Move& m) { return seen_by(s, m); };
    const std::vector<DayEnd> days = day_ends(t, seen);
    // inventory::lower_stock_value: at most the least quantity held through
    // at the day's average, never more than the least value held.
    const auto lowered = [&](double amount) {
        const DayEnd held = as_of(t, days, s.date);
        if (held.quantity <= STOCK_EPSILON || !(held.value > 0) || !(amount > 0)) return 0.0;
        const inventory::Balance through = least_from(t, days, s.date);
        if (through.quantity <= STOCK_EPSILON || !(through.value > 0)) return 0.0;
        const double cap = std::min(through.quantity * (held.value / held.quantity), through.value);
        const double taken = std::min(std::floor(amount), std::floor(cap + STOCK_EPSILON));
        return taken > 0 ? taken : 0.0;
    };
    if (s.type == QLatin1String("HDBS")) {
        // general_ledger_extras::supplement_invoice: the share of the
        // receipt's units held from its date on; a lowering never more than
        // the goods hold from its own date on.
        if (!(s.received > 0) || !(s.share > 0)) return 0;
        const double held = std::clamp(least_from(t, days, s.start).quantity, 0.0, s.received);
        const double held_share = held <= STOCK_EPSILON ? 0.0 : std::nearbyint(s.share * held / s.received);
        return s.raises ? held_share : lowered(held_share);
    }
    if (s.type == QLatin1String("PCPM")) {
        // trading_vouchers::allocate_purchase_cost: each receipt's share, in
        // proportion of the units received held from the receipts' date on.
        if (!(s.received > 0)) return 0;
        double held = std::clamp(least_from(t, days, s.start).quantity, 0.0, s.received);
        if (held <= STOCK_EPSILON) held = 0;
        double in_stock = 0;
        for (const db::Row& r : db::query(conn,
                                          QStringLiteral("SELECT a.amount FROM purchase_cost_allocations a "
                                                         "JOIN inventory_moves m ON m.id = a.move_id "
                                                         "WHERE a.voucher_id = ? AND m.item_id = ? "
                                                         "AND a.in_receipt_cost = 0 ORDER BY a.id"),
                                          {s.voucher_id, item_id}))
            in_stock += std::nearbyint(std::max(0.0, r.real(QStringLiteral("amount"))) * held / s.received);
        return in_stock;
    }
    return lowered(db::scalar(conn,
                              QStringLiteral("SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? "
                                             "AND credit_account NOT LIKE '133%'"),
                              {s.voucher_id})
                       .toDouble());
}

QString split_name(const Split& s) {
    if (s.type == QLatin1String("HDBS")) return QStringLiteral("điều chỉnh hóa đơn mua hàng");
    return s.type == QLatin1String("PCPM") ? QStringLiteral("phân bổ chi phí mua hàng")
                                           : QStringLiteral("giảm giá hàng mua");
}

// ---------------------------------------------------------------- value moved between goods held and goods gone

// The unit cost inventory::issue_unit_cost gives an issue of `quantity` out
// of goods of `held` units worth `value`: the average, or the whole value
// for the whole quantity. (Goods worth less than nothing, which no change
// the guard lets through leaves, are taken as worth nothing.)
double cost_of_issue(double held, double value, double quantity) {
    if (held <= STOCK_EPSILON) return 0;
    if (std::abs(quantity - held) <= STOCK_EPSILON && value > STOCK_EPSILON) return value / quantity;
    if (value <= STOCK_EPSILON) return 0;
    return value / held;
}

// Sums of quantity and value by the rank of a date: what the moves seen so
// far hold on or before a day.
class DaySums {
public:
    explicit DaySums(size_t days) : quantity_(days + 1, 0.0), value_(days + 1, 0.0) {}
    void add(size_t day, double quantity, double value) {
        for (size_t i = day + 1; i < quantity_.size(); i += i & (~i + 1)) {
            quantity_[i] += quantity;
            value_[i] += value;
        }
    }
    std::pair<double, double> through(size_t day) const {
        double quantity = 0, value = 0;
        for (size_t i = day + 1; i > 0; i -= i & (~i + 1)) {
            quantity += quantity_[i];
            value += value_[i];
        }
        return {quantity, value};
    }

private:
    std::vector<double> quantity_, value_;
};

// What a change moved between the goods held and the goods gone: the issues
// that counted the moves it took away (or the old version of those it wrote
// in their place) would have taken, had the books been as the change leaves
// them, `amount` more (less, below zero). `issues` are the vouchers of the
// issues whose cost it moves by half a đồng or more, in the order of their
// date.
struct Moved {
    double amount = 0;
    std::vector<qint64> issues;
    QString last_date;  // the day of the last of them
};

// Every issue (an "OUT" that is not a value-only move, nor a half of a
// transfer, whose other half takes the same cost back into the stock, nor a
// void's, which takes back what it voids at that one's cost) took
// the cost of its day over the moves written before it and dated on or
// before its day. Each is worked out over `before` and over `after` in the
// order the moves were written, the issues of `after` at their stored cost
// moved by what the change moves of it, so that an issue that counted
// another issue counts the change through it too. The receipts and
// value-only moves keep their values; an issue that the change takes away
// counts as it stood (taking out an issue moves no value: its goods come
// back at the cost they went out at), and the issues it writes are new
// ones that nothing counted. The moves dated before `from` and written
// after the first issue from `from` on are read one by one; the others are
// what every issue counted.
Moved value_moved(db::Connection& conn, qint64 item_id, const Timeline& before, const Timeline& after,
                  const QSet<qint64>& voids) {
    struct Entry {
        const Move* move;
        bool in_before = false, in_after = false;
        bool issue = false, neutral = false;
        size_t day = 0;
    };
    std::map<qint64, Entry> entries;  // by id
    for (const Move& m : before.moves) entries[m.id] = {&m, true, false};
    for (const Move& m : after.moves) {
        auto [it, added] = entries.try_emplace(m.id, Entry{&m, false, true});
        if (!added) it->second.in_after = true;
    }
    // The halves of a transfer: an "OUT" and an "IN" of one voucher, day,
    // quantity and cost.
    std::map<std::tuple<qint64, QString, double, double>, std::vector<Entry*>> outs;
    for (auto& [id, e] : entries) {
        const Move& m = *e.move;
        e.issue = !m.in && !m.value_only && !voids.contains(m.voucher_id);
        if (e.issue && m.voucher_id != 0) outs[{m.voucher_id, m.date, m.quantity, m.cost}].push_back(&e);
    }
    for (auto& [id, e] : entries) {
        const Move& m = *e.move;
        if (!m.in || m.value_only || m.voucher_id == 0) continue;
        auto found = outs.find({m.voucher_id, m.date, m.quantity, m.cost});
        if (found == outs.end() || found->second.empty()) continue;
        found->second.back()->neutral = true;
        found->second.pop_back();
        e.neutral = true;
    }
    qint64 first_issue = 0;
    bool any_issue = false;
    for (const auto& [id, e] : entries)
        if (e.issue && !e.neutral && e.in_before && (!any_issue || e.move->vis < first_issue)) {
            first_issue = e.move->vis;
            any_issue = true;
        }
    if (!any_issue) return {};

    // The moves dated before `from` that the first issues did not count.
    std::vector<Move> early;
    {
        SQLite::Statement stmt(
            conn, std::string(MOVE_COLUMNS) +
                      "WHERE item_id=? AND move_date<? AND id>?3 AND COALESCE(entry_rank, id)>?3 ORDER BY id");
        db::bind_all(stmt, {item_id, before.from, first_issue});
        while (stmt.executeStep()) early.push_back(read_move(stmt));
    }
    double open_quantity = before.open_quantity, open_value = before.open_value;
    for (const Move& m : early) {
        open_quantity -= m.signed_quantity();
        open_value -= m.signed_value();
    }

    std::vector<QString> dates;
    for (const Move& m : early) dates.push_back(m.date);
    for (const auto& [id, e] : entries) dates.push_back(e.move->date);
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    const auto rank = [&dates](const QString& date) {
        return static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), date) - dates.begin());
    };
    for (auto& [id, e] : entries) e.day = rank(e.move->date);

    struct Step {
        qint64 vis, id;
        const Move* early;
        Entry* entry;
    };
    std::vector<Step> steps;
    for (const Move& m : early) steps.push_back({m.vis, m.id, &m, nullptr});
    for (auto& [id, e] : entries)
        if (!e.neutral) steps.push_back({e.move->vis, id, nullptr, &e});
    std::sort(steps.begin(), steps.end(),
              [](const Step& a, const Step& b) { return std::tie(a.vis, a.id) < std::tie(b.vis, b.id); });

    DaySums was(dates.size()), now(dates.size());
    Moved moved;
    std::vector<std::pair<const Move*, double>> moved_issues;
    for (const Step& step : steps) {
        if (step.early) {
            const size_t day = rank(step.early->date);
            was.add(day, step.early->signed_quantity(), step.early->signed_value());
            now.add(day, step.early->signed_quantity(), step.early->signed_value());
            continue;
        }
        const Entry& e = *step.entry;
        const Move& m = *e.move;
        if (!e.issue) {
            if (e.in_before) was.add(e.day, m.signed_quantity(), m.signed_value());
            if (e.in_after) now.add(e.day, m.signed_quantity(), m.signed_value());
            continue;
        }
        if (!e.in_before) continue;  // an issue the change wrote: nothing counted it
        const auto [was_held, was_value] = was.through(e.day);
        const auto [now_held, now_value] = now.through(e.day);
        // Where either book is short of the issue, it has no average to
        // take: its cost stays.
        const bool covered = open_quantity + was_held >= m.quantity - STOCK_EPSILON &&
                             open_quantity + now_held >= m.quantity - STOCK_EPSILON;
        const double shift = covered ? cost_of_issue(open_quantity + now_held, open_value + now_value, m.quantity) -
                                           cost_of_issue(open_quantity + was_held, open_value + was_value, m.quantity)
                                     : 0.0;
        was.add(e.day, -m.quantity, -m.quantity * m.cost);
        now.add(e.day, -m.quantity, -m.quantity * (m.cost + shift));
        if (!e.in_after) continue;
        moved.amount += m.quantity * shift;
        if (std::abs(m.quantity * shift) >= 0.5) moved_issues.emplace_back(&m, m.quantity * shift);
    }
    std::sort(moved_issues.begin(), moved_issues.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first->date, a.first->id) < std::tie(b.first->date, b.first->id);
    });
    for (const auto& [m, amount] : moved_issues) {
        moved.last_date = m->date;
        if (m->voucher_id != 0 &&
            std::find(moved.issues.begin(), moved.issues.end(), m->voucher_id) == moved.issues.end())
            moved.issues.push_back(m->voucher_id);
    }
    return moved;
}

// The numbers of the vouchers (at most five, then "…").
QString voucher_numbers(db::Connection& conn, const std::vector<qint64>& ids) {
    QStringList numbers;
    for (const qint64 id : ids) {
        if (numbers.size() == 5) {
            numbers << QStringLiteral("…");
            break;
        }
        numbers << db::scalar(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id=?"), {id}).toString();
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
        .arg(action, inventory::warehouse_words(conn, warehouse), inventory::item_words(conn, item_id),
             numtext::repr(s.quantity), date_utils::format_date_vn(s.date), before);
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
    // The voids of the books before the change, read for a change that
    // takes moves away.
    QSet<qint64> voids;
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

// The words of a refusal for value a change would move between the goods
// held and the goods gone.
QString moved_refusal(db::Connection& conn, const QString& action, qint64 item_id, const Timeline& before,
                      const Timeline& after, Change change, bool voidable, const Moved& moved) {
    QSet<qint64> after_ids;
    for (const Move& m : after.moves) after_ids.insert(m.id);
    QString date;
    bool receipts = false;
    for (const Move& m : before.moves) {
        if (after_ids.contains(m.id) || !m.in) continue;
        receipts = receipts || !m.value_only;
        if (date.isEmpty() || m.date < date) date = m.date;
    }
    const QString issues = voucher_numbers(conn, moved.issues);
    const QString listed = issues.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(issues);
    const QString item = inventory::item_words(conn, item_id);
    QString what;
    if (change == Change::opening)
        what = QStringLiteral("hàng '%1' của tồn kho đầu kỳ đã được xuất%2 theo giá vốn có tính giá tồn đầu kỳ này")
                   .arg(item, listed);
    else if (receipts)
        what = QStringLiteral(
                   "hàng '%1' nhập theo chứng từ này đã được xuất sau ngày nhập%2 theo giá vốn có tính giá "
                   "nhập này")
                   .arg(item, listed);
    else
        what = QStringLiteral(
                   "hàng '%1' đã được xuất sau ngày %2%3 theo giá vốn có tính giá trị điều chỉnh của chứng "
                   "từ này")
                   .arg(item, date_utils::format_date_vn(date), listed);
    const QString way = voidable && change != Change::opening
                            ? QStringLiteral(
                                  "Hãy hủy chứng từ bằng hóa đơn hủy (phần đó được ghi vào 632 ngày hủy), "
                                  "hoặc xóa/sửa các phiếu xuất đó trước.")
                            : QStringLiteral("Hãy xóa/sửa các phiếu xuất đó trước.");
    return QStringLiteral("Không thể %1: %2; phần %3 đồng thuộc hàng đã xuất phải ghi vào giá vốn hàng bán (632). %4")
        .arg(action, what, numtext::money(std::abs(moved.amount)), way);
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
    if (!from.empty()) state_->voids = voids_of(conn);
    for (const auto& [item_id, date] : from) {
        State::Item item;
        item.from = date;
        item.splits = splits_of(conn, item_id);
        // An adjusting invoice's receipt can be edited under it: read as it
        // was before the change.
        for (Split& s : item.splits)
            if (s.type == QLatin1String("HDBS")) read_receipts(conn, item_id, s);
        item.before = load(conn, item_id, date);
        state_->items.emplace(item_id, std::move(item));
    }
}

Watch::~Watch() {
    --open_watches;
    delete state_;
}

void Watch::check(const QString& action, Change change, bool voidable) {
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
        item.splits = found != state_->items.end() ? found->second.splits : splits_of(conn, item_id);
        if (found == state_->items.end() && change == Change::posting && item.splits.empty()) {
            // Moves written and none taken away, no split to keep: the days
            // are all the checks read. Before the change they had all but
            // the moves written since.
            item.after = load_days(conn, item_id, item.from);
            item.before = *item.after;
            db::KeptStatement written(
                conn, QString::fromLatin1(MOVE_COLUMNS) + QStringLiteral("WHERE id > ? AND item_id = ? ORDER BY id"));
            db::bind_all(*written, {state_->last_move_id, item_id});
            while (written->executeStep()) {
                Move m = read_move(*written);
                m.added_quantity = -m.added_quantity;
                m.added_value = -m.added_value;
                item.before.moves.push_back(std::move(m));
            }
            std::stable_sort(item.before.moves.begin(), item.before.moves.end(),
                             [](const Move& a, const Move& b) { return a.date < b.date; });
            state_->items[item_id] = std::move(item);
            continue;
        }
        Timeline now = load(conn, item_id, item.from);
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
        bool values_go = false;
        {
            QSet<qint64> before_ids, after_ids;
            for (const Move& m : item.before.moves) before_ids.insert(m.id);
            for (const Move& m : after.moves) after_ids.insert(m.id);
            for (const Move& m : item.before.moves)
                if (!after_ids.contains(m.id)) {
                    changed.push_back(&m);
                    values_go = values_go || m.in || m.value_only || state_->voids.contains(m.voucher_id);
                }
            for (const Move& m : after.moves)
                if (!before_ids.contains(m.id)) changed.push_back(&m);
        }
        for (Split s : item.splits) {
            // A split the change removed, or wrote, has nothing to keep.
            if (s.last_move_id > state_->last_move_id) continue;
            // Nor one that sees none of the changed moves.
            const bool seen =
                std::any_of(changed.begin(), changed.end(), [&s](const Move* m) { return seen_by(s, *m); });
            if (!seen) continue;
            const bool still =
                !db::scalar(conn, QStringLiteral("SELECT 1 FROM inventory_moves WHERE voucher_id=? LIMIT 1"),
                            {s.voucher_id})
                     .isNull();
            if (!still) continue;
            // The split as it stood, and as the change leaves it: an adjusting
            // invoice's receipt as it is now.
            if (!s.read) read_receipts(conn, item_id, s);
            Split left = s;
            if (s.type == QLatin1String("HDBS")) read_receipts(conn, item_id, left);
            const QString start = std::min(s.start, left.start);
            double was = 0, now = 0;
            if (start < item.before.from) {
                const auto [earlier, later] = reach_back(conn, item_id, start, item.before);
                was = split_in_stock(conn, item_id, s, earlier);
                now = split_in_stock(conn, item_id, left, later);
            } else {
                was = split_in_stock(conn, item_id, s, item.before);
                now = split_in_stock(conn, item_id, left, after);
            }
            if (std::abs(now - was) < 1) continue;
            throw RefusalError(
                QStringLiteral("Không thể %1: phiếu %2 %3 ngày %4 đã chia giá trị của '%5' giữa hàng còn trong kho "
                               "(%6 đồng) và giá vốn hàng đã xuất (632) theo số hàng có khi lập phiếu; thay đổi này "
                               "làm phần của hàng còn trong kho thành %7 đồng. Hãy xóa phiếu %3 trước (hoặc hủy "
                               "phiếu đó bằng hóa đơn hủy nếu hàng đã xuất sau ngày đó), thực hiện thay đổi rồi "
                               "lập lại phiếu đó.")
                    .arg(action, split_name(s), s.voucher_no, date_utils::format_date_vn(s.date),
                         inventory::item_words(conn, item_id), numtext::money(was), numtext::money(now)));
        }
        // A deletion or an edit has no date of its own to book on 632 what
        // the issues that counted the value it takes away took of it.
        if (change != Change::posting && values_go) {
            const Moved moved = value_moved(conn, item_id, item.before, after, state_->voids);
            if (std::nearbyint(moved.amount) != 0)
                throw RefusalError(moved_refusal(conn, action, item_id, item.before, after, change, voidable, moved));
        }
        if (const auto short_of = first_shortfall(item.before, after, item.from))
            throw RefusalError(shortfall_text(conn, action, item_id, *short_of));
        if (const auto day = first_bad_day(item.before, after, item.from)) {
            const QString label = inventory::item_words(conn, item_id);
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

GoneOfVoucher gone_of_voucher(db::Connection& conn, qint64 voucher_id) {
    GoneOfVoucher out;
    const QSet<qint64> voids = voids_of(conn);
    // A later cost of its receipts or an adjusting invoice of it voided
    // before it, and that one's void, settled between them what the goods
    // held and gone took of its value: the receipts are judged as if
    // neither had been.
    QSet<qint64> settled;
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT DISTINCT a.voucher_id, h.id AS void_id FROM inventory_moves im "
                                  "JOIN purchase_cost_allocations a ON a.move_id = im.id "
                                  "JOIN vouchers h ON h.voided_voucher_id = a.voucher_id WHERE im.voucher_id = ?1 "
                                  "UNION SELECT a.id, h.id FROM vouchers a JOIN vouchers h "
                                  "ON h.voided_voucher_id = a.id WHERE a.adjusted_voucher_id = ?1"),
                   {voucher_id})) {
        settled.insert(r.integer(QStringLiteral("voucher_id")));
        settled.insert(r.integer(QStringLiteral("void_id")));
    }
    const auto unsettled = [&settled](Timeline& timeline) {
        std::erase_if(timeline.moves,
                      [&settled](const Move& m) { return m.value_only && settled.contains(m.voucher_id); });
    };
    // The first day of their value-only moves, by item.
    std::map<qint64, QString> settled_from;
    if (!settled.isEmpty()) {
        db::Params params;
        const QString marks = db::placeholders(std::vector<qint64>(settled.begin(), settled.end()), params);
        for (const db::Row& r :
             db::query(conn,
                       QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM inventory_moves WHERE "
                                      "value_only = 1 AND voucher_id IN (%1) GROUP BY item_id")
                           .arg(marks),
                       params))
            settled_from[r.integer(QStringLiteral("item_id"))] = r.text(QStringLiteral("first_date"));
    }
    std::vector<qint64> issues;
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM inventory_moves "
                                  "WHERE voucher_id = ? AND (move_type = 'IN' OR value_only = 1) "
                                  "GROUP BY item_id ORDER BY item_id"),
                   {voucher_id})) {
        const qint64 item_id = r.integer(QStringLiteral("item_id"));
        // Read from the first of its moves or theirs: those dated before it
        // go from the books as well.
        QString from = r.text(QStringLiteral("first_date"));
        if (const auto first = settled_from.find(item_id); first != settled_from.end())
            from = std::min(from, first->second);
        Timeline before = load(conn, item_id, from);
        unsettled(before);
        Timeline after = before;
        // Its receipts and value-only moves go; its issues stay.
        std::erase_if(after.moves,
                      [voucher_id](const Move& m) { return m.voucher_id == voucher_id && (m.in || m.value_only); });
        const Moved moved = value_moved(conn, item_id, before, after, voids);
        const double gone = -std::nearbyint(moved.amount);
        if (gone == 0) continue;
        out.of_item[item_id] = gone;
        out.last_issue = std::max(out.last_issue, moved.last_date);
        for (const qint64 id : moved.issues)
            if (std::find(issues.begin(), issues.end(), id) == issues.end()) issues.push_back(id);
    }
    out.issues = voucher_numbers(conn, issues);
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
    // A voiding voucher cannot be voided: its deletion's way round is the
    // issues.
    const bool voidable = db::scalar(conn,
                                     QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE id IN (%1) "
                                                    "AND voucher_type = 'HDH'")
                                         .arg(marks),
                                     params)
                              .toInt() == 0;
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
    if (watch) watch->check(QStringLiteral("xóa chứng từ này"), Change::deletion, voidable);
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

// The books a move written now reads: the stored moves with every voided
// voucher and its void taken out, the moves written before a void worth what
// the replay's last world gives them.
#include "stock/stock_guard.h"
#include "stock/stock_guard_replay.h"
#include "stock/stock_guard_value_moved.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace stock_guard {

namespace {

// The last reading, for the same item and day on the same books: a posting
// reads its day's books for its test and for its cost. The same books: on
// the same connection, with no change written by it since (its count of
// changes) nor by another one (the file's data version). A closed
// connection's handle may be given to the next one opened, whose counts
// start afresh: no reading outlives the close of a connection read.
struct ReadNow {
    const void* handle = nullptr;
    qint64 closed = -1;
    qint64 changes = -1;
    qint64 data_version = -1;
    qint64 item_id = 0;
    QString date;
    std::optional<HeldNow> held;
};
thread_local ReadNow last_read;

// The connections read that have closed, counted by a function each holds
// (the engine drops it as the connection closes).
std::atomic<qint64> read_connections_closed{0};
void count_read_close(void*) { read_connections_closed.fetch_add(1); }
void no_reading(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }
constexpr const char* CLOSE_COUNTER = "palvero_read_now_close";
constexpr const char* SELECT_CLOSE_COUNTER = "SELECT palvero_read_now_close()";

// True when the connection's close is counted, from now on if not yet.
bool close_counted(sqlite3* handle) {
    sqlite3_stmt* probe = nullptr;
    const int rc = sqlite3_prepare_v2(handle, SELECT_CLOSE_COUNTER, -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc == SQLITE_OK) return true;
    return sqlite3_create_function_v2(handle, CLOSE_COUNTER, 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, &no_reading,
                                      nullptr, nullptr, &count_read_close) == SQLITE_OK;
}

std::optional<HeldNow> read_books_now(db::Connection& conn, qint64 item_id, const QString& date);

}  // namespace

std::optional<HeldNow> read_now(db::Connection& conn, qint64 item_id, const QString& date) {
    sqlite3* handle = conn.getHandle();
    const qint64 closed = read_connections_closed.load();
    const qint64 changes = sqlite3_total_changes64(handle);
    const qint64 data_version = db::scalar(conn, QStringLiteral("PRAGMA data_version")).toLongLong();
    if (last_read.handle == handle && last_read.closed == closed && last_read.changes == changes &&
        last_read.data_version == data_version && last_read.item_id == item_id && last_read.date == date)
        return last_read.held;
    std::optional<HeldNow> held = read_books_now(conn, item_id, date);
    last_read = close_counted(handle) ? ReadNow{handle, closed, changes, data_version, item_id, date, held} : ReadNow{};
    return held;
}

namespace {

std::optional<HeldNow> read_books_now(db::Connection& conn, qint64 item_id, const QString& date) {
    const std::vector<VoidPair> pairs = void_pairs(conn, item_id);
    if (pairs.empty()) return std::nullopt;
    const QString reached = first_day_of(conn, item_id, pairs);
    if (reached.isEmpty()) return std::nullopt;
    // From the end of the last day the voids reach on, the stored moves are
    // those books.
    if (date >= last_day_of(conn, item_id, pairs)) return std::nullopt;
    Timeline timeline = load(conn, item_id, std::min(reached, date));
    const qint64 first = first_rank_of({&timeline});
    const ReplayBook book = replay_book(conn, item_id, std::move(timeline), pairs, voids_of(conn), first);
    const Replayed replayed = replay(book);
    const size_t last = pairs.size();
    const Timeline& t = book.timeline;

    // Each day's moves as stored, and what the last world makes of them.
    QSet<qint64> left;
    for (const VoidPair& p : pairs) {
        left.insert(p.void_id);
        left.insert(p.voided);
    }
    std::map<QString, std::pair<double, double>> of_day;  // the day: quantity, value
    for (const Move& m : t.moves) {
        auto& [quantity, value] = of_day[m.date];
        if (left.contains(m.voucher_id)) continue;
        quantity += m.signed_quantity();
        if (m.value_only && book.splits.contains(m.voucher_id)) continue;
        value += m.signed_value();
        if (replayed_issue(book, m))
            if (const auto worth = replayed.issue(m))
                if (const auto now = replayed.value(last, m.id)) value += *now - *worth;
    }
    for (const auto& [voucher, s] : book.splits) {
        if (left.contains(voucher)) continue;
        double stored = 0;
        for (const Move& m : t.moves)
            if (m.voucher_id == voucher) stored += m.signed_value();
        const auto worth = replayed.split_of(voucher, s.last_move_id);
        const auto now = replayed.split[last].find(voucher);
        of_day[s.date].second += stored;
        if (worth && now != replayed.split[last].end()) of_day[s.date].second += now->second - *worth;
    }
    HeldNow out{{t.open_quantity, t.open_value}, {}};
    inventory::Balance running = out.on_date;
    bool reached_date = false;
    for (const auto& [day, change] : of_day) {
        if (!reached_date && day > date) {
            out.least_from = out.on_date;
            out.days.emplace_back(date, out.on_date.quantity);
            reached_date = true;
        }
        running.quantity += change.first;
        running.value += change.second;
        if (!reached_date) {
            out.on_date = running;
        } else {
            out.least_from.quantity = std::min(out.least_from.quantity, running.quantity);
            out.least_from.value = std::min(out.least_from.value, running.value);
            out.days.emplace_back(day, running.quantity);
        }
    }
    if (!reached_date) {
        out.least_from = out.on_date;
        out.days.emplace_back(date, out.on_date.quantity);
    }
    std::vector<qint64> voided;
    for (const VoidPair& p : pairs) voided.push_back(p.voided);
    out.voided = voucher_numbers(conn, voided);
    out.last_receipt_cost = last_receipt_cost(book, left, date);
    return out;
}

}  // namespace

}  // namespace stock_guard

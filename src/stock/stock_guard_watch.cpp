// The stock guard's watch around a change's writes, and the edit it judges
// as one change.
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "stock/stock_guard_day_checks.h"
#include "stock/stock_guard_splits.h"
#include "stock/stock_guard_value_moved.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace stock_guard {

// The edits open on this thread.
thread_local int open_edits = 0;

Edit::Edit() { ++open_edits; }
Edit::~Edit() { --open_edits; }
bool in_edit() { return open_edits > 0; }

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

}  // namespace stock_guard

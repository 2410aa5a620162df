// The stock guard's watch around a change's writes, and the edit it judges
// as one change.
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "stock/stock_guard_day_checks.h"
#include "stock/stock_guard_replay.h"
#include "stock/stock_guard_splits.h"
#include "stock/stock_guard_value_moved.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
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
    qint64 last_voucher_id = 0;
    struct Item {
        QString from;
        Timeline before;
        std::vector<Split> splits;
        std::optional<Timeline> after;  // read already when the item came in with the change's moves
        // An item the change touches, as the books stood before it: its
        // voids and the splits of its moves (read_splits), for the replay.
        std::vector<VoidPair> pairs;
        std::map<qint64, Split> book_splits;
    };
    std::map<qint64, Item> items;
    // The voids of the books before the change: read when the watch began
    // for a change that takes moves away, else, where a replay asks, those
    // of the books now but the ones the change wrote. The replay of the
    // books before the change reads their moves as a void's, as the void's
    // own reading (gone_of_voucher) and the replay after the change do.
    std::optional<QSet<qint64>> voids;
    const QSet<qint64>& voids_before();

    // The splits a change that takes nothing away (a posting, a void) may
    // undo: those that see a move it wrote.
    void check_splits(const QString& action, qint64 item_id, const Item& item, const Timeline& after,
                      const std::vector<const Move*>& changed);
    // A change that takes moves away: the replay of the item's moves before
    // and after it gives every other move, split and void the same worth.
    void check_replayed(const QString& action, qint64 item_id, const Item& item, const Timeline& after,
                        const std::vector<const Move*>& changed, Change change, bool voidable);
};

const QSet<qint64>& Watch::State::voids_before() {
    if (!voids) {
        voids = voids_of(conn);
        const qint64 last = last_voucher_id;
        voids->removeIf([last](qint64 id) { return id > last; });
    }
    return *voids;
}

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
                      const Timeline& after, Change change, bool voidable, const Moved& moved,
                      const QSet<qint64>& voids) {
    QSet<qint64> after_ids;
    for (const Move& m : after.moves) after_ids.insert(m.id);
    QString date;
    bool receipts = false;
    for (const Move& m : before.moves) {
        if (after_ids.contains(m.id) || !m.in) continue;
        receipts = receipts || (!m.value_only && !voids.contains(m.voucher_id));
        if (date.isEmpty() || m.date < date) date = m.date;
    }
    // What went of the voucher's value apart from its receipts: value-only
    // moves, a void's.
    bool values = false;
    for (const Move& m : before.moves)
        if (!after_ids.contains(m.id) && (m.value_only || voids.contains(m.voucher_id))) {
            values = true;
            if (!m.in && (date.isEmpty() || m.date < date)) date = m.date;
        }
    const QString issues = voucher_numbers(conn, moved.issues);
    const QString listed = issues.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(issues);
    const QString item = inventory::item_words(conn, item_id);
    QString what;
    if (change == Change::opening)
        what = QStringLiteral("hàng '%1' của tồn kho đầu kỳ đã được xuất%2 theo giá vốn có tính giá tồn đầu kỳ này")
                   .arg(item, listed);
    else if (!receipts && !values)
        what = QStringLiteral(
                   "các phiếu xuất sau%1 đã lấy giá vốn bình quân có tính số hàng đã xuất theo chứng từ này của '%2'")
                   .arg(listed, item);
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

namespace {

// The refusal of a change that would undo a split.
QString split_refusal(db::Connection& conn, const QString& action, qint64 item_id, const Split& s, double was,
                      double now) {
    return QStringLiteral(
               "Không thể %1: phiếu %2 %3 ngày %4 đã chia giá trị của '%5' giữa hàng còn trong kho (%6 đồng) và "
               "giá vốn hàng đã xuất (632) theo số hàng có khi lập phiếu; thay đổi này làm phần của hàng còn trong "
               "kho thành %7 đồng. Hãy xóa phiếu %3 trước (hoặc hủy phiếu đó bằng hóa đơn hủy nếu hàng đã xuất sau "
               "ngày đó), thực hiện thay đổi rồi lập lại phiếu đó.")
        .arg(action, split_name(s), s.voucher_no, date_utils::format_date_vn(s.date),
             inventory::item_words(conn, item_id), numtext::money(std::abs(was)), numtext::money(std::abs(now)));
}

// The refusal of a change that would make a void's share of the goods gone
// another than it booked.
QString void_refusal(db::Connection& conn, const QString& action, qint64 item_id, const VoidPair& pair, double was,
                     double now, bool voidable) {
    const auto v = db::query_one(conn,
                                 QStringLiteral("SELECT h.voucher_no, h.voucher_date, x.voucher_no AS voided_no FROM "
                                                "vouchers h LEFT JOIN vouchers x ON x.id = h.voided_voucher_id WHERE "
                                                "h.id = ?"),
                                 {pair.void_id});
    const QString number = v ? v->text(QStringLiteral("voucher_no")) : QString::number(pair.void_id);
    return QStringLiteral(
               "Không thể %1: hóa đơn hủy %2 ngày %3 đã ghi vào giá vốn hàng bán (632) phần giá trị của '%4' mà "
               "chứng từ này đã tính; thay đổi này làm phần đó khác đi %5 đồng. Hãy xóa hóa đơn hủy %2 trước, thực "
               "hiện thay đổi rồi hủy lại chứng từ %6%7.")
        .arg(action, number, v ? date_utils::format_date_vn(v->text(QStringLiteral("voucher_date"))) : QString(),
             inventory::item_words(conn, item_id), numtext::money(std::abs(now - was)),
             v ? v->text(QStringLiteral("voided_no")) : QString(),
             voidable ? QStringLiteral(" (hoặc hủy chứng từ này bằng hóa đơn hủy)") : QString());
}

// The refusal of a void's deletion that would give back to its split a
// worth other than it had: the moves written after the void, which it did
// not see, it sees again.
QString unvoided_split_refusal(db::Connection& conn, const QString& action, qint64 item_id, const ReplayBook& book,
                               const Split& s, const std::vector<VoidPair>& pairs, double was, double now) {
    double threshold = std::numeric_limits<double>::infinity();
    for (const VoidPair& p : pairs)
        if (p.voided == s.voucher_id) threshold = p.threshold;
    std::vector<qint64> since;
    for (const Move& m : book.timeline.moves)
        if (static_cast<double>(m.vis) > threshold && m.date < s.date && m.voucher_id != 0 &&
            std::find(since.begin(), since.end(), m.voucher_id) == since.end())
            since.push_back(m.voucher_id);
    const QString listed = since.empty() ? QString() : QStringLiteral(" (%1)").arg(voucher_numbers(conn, since));
    return QStringLiteral(
               "Không thể %1: phiếu %2 %3 ngày %4 sẽ không còn bị hủy, mà các chứng từ lập sau khi hủy nó%5 làm phần "
               "giá trị của '%6' còn trong kho theo phiếu đó khác đi (%7 đồng, nay %8 đồng). Hãy xóa/sửa các chứng "
               "từ đó trước.")
        .arg(action, split_name(s), s.voucher_no, date_utils::format_date_vn(s.date), listed,
             inventory::item_words(conn, item_id), numtext::money(std::abs(was)), numtext::money(std::abs(now)));
}

}  // namespace

void Watch::State::check_splits(const QString& action, qint64 item_id, const Item& item, const Timeline& after,
                                const std::vector<const Move*>& changed) {
    std::optional<std::vector<VoidPair>> pairs;
    QSet<qint64> voids_now;
    QString reached;  // the first day the voids reach
    for (Split s : item.splits) {
        // A split the change removed, or wrote, has nothing to keep.
        if (s.last_move_id > last_move_id) continue;
        if (!pairs) {
            // What each split does not see: the vouchers voided before it
            // with their voids, and every void written after it.
            pairs = void_pairs(conn, item_id);
            voids_now = voids_of(conn);
            reached = first_day_of(conn, item_id, *pairs);
        }
        for (const VoidPair& p : *pairs)
            if (p.threshold < static_cast<double>(s.last_move_id)) {
                s.unseen.insert(p.void_id);
                s.unseen.insert(p.voided);
            }
        // Nor one that sees none of the changed moves.
        const bool seen = std::any_of(changed.begin(), changed.end(),
                                      [&s, &voids_now](const Move* m) { return seen_by(s, *m, voids_now); });
        if (!seen) continue;
        const bool still = !db::scalar(conn, QStringLiteral("SELECT 1 FROM inventory_moves WHERE voucher_id=? LIMIT 1"),
                                       {s.voucher_id})
                                .isNull();
        if (!still) continue;
        // The split as it stood, and as the change leaves it: an adjusting
        // invoice's receipt as it is now.
        if (!s.read) read_receipts(conn, item_id, s);
        Split left = s;
        if (s.type == QLatin1String("HDBS")) read_receipts(conn, item_id, left);
        // Read from before the moves it does not see, which the days before
        // the first read would count.
        QString start = std::min(s.start, left.start);
        if (!reached.isEmpty()) start = std::min(start, reached);
        double was = 0, now = 0;
        if (start < item.before.from) {
            const auto [earlier, later] = reach_back(conn, item_id, start, item.before);
            was = split_in_stock(s, earlier, voids_now);
            now = split_in_stock(left, later, voids_now);
        } else {
            was = split_in_stock(s, item.before, voids_now);
            now = split_in_stock(left, after, voids_now);
        }
        if (std::abs(now - was) < 1) continue;
        throw RefusalError(split_refusal(conn, action, item_id, s, was, now));
    }
}

void Watch::State::check_replayed(const QString& action, qint64 item_id, const Item& item, const Timeline& after,
                                  const std::vector<const Move*>& changed, Change change, bool voidable) {
    // From the first day the change, a void or a split that counted a
    // changed move reaches: the days before it are the same before and after
    // the change, in every world.
    const std::vector<VoidPair> pairs_after = void_pairs(conn, item_id);
    QString from = item.before.from;
    if (const QString reached = first_day_of(conn, item_id, pairs_after); !reached.isEmpty())
        from = std::min(from, reached);
    qint64 first_changed = std::numeric_limits<qint64>::max();
    for (const Move* m : changed) first_changed = std::min(first_changed, m->vis);
    const QVariant split_day =
        db::scalar(conn,
                   QStringLiteral("SELECT MIN(move_date) FROM inventory_moves INDEXED BY idx_moves_value_only WHERE "
                                  "item_id = ? AND value_only = 1 AND move_date < ? AND COALESCE(entry_rank, id) > ?"),
                   {item_id, from, first_changed});
    if (!split_day.isNull()) from = std::min(from, split_day.toString());
    Timeline before_days = item.before, after_days = after;
    if (from < item.before.from) std::tie(before_days, after_days) = reach_back(conn, item_id, from, item.before);
    const QSet<qint64> voids_after = voids_of(conn);
    const qint64 first = first_rank_of({&before_days, &after_days});
    const ReplayBook now_book = replay_book(conn, item_id, std::move(after_days), pairs_after, voids_after, first);
    // The splits the days read before the change did not reach (dated
    // before them) stood as they are, those the change wrote aside, but an
    // adjusting invoice whose receipt the change edits: it stood on the
    // receipt as it was (read when the watch began).
    std::map<qint64, Split> splits_before = item.book_splits;
    for (const auto& [voucher, s] : now_book.splits) {
        if (s.last_move_id > last_move_id || splits_before.contains(voucher)) continue;
        Split stood = s;
        const auto read_before = std::find_if(item.splits.begin(), item.splits.end(),
                                              [voucher](const Split& k) { return k.voucher_id == voucher && k.read; });
        if (read_before != item.splits.end()) {
            stood.share = read_before->share;
            stood.received = read_before->received;
            stood.start = read_before->start;
        }
        splits_before.emplace(voucher, std::move(stood));
    }
    const ReplayBook was_book =
        replay_book(conn, item_id, std::move(before_days), item.pairs, voids_before(), first, std::move(splits_before));
    const Replayed was = replay(was_book), now = replay(now_book);

    // A voided voucher and its void stand as they were written; a voucher
    // whose void the change takes away is one the books count again.
    const auto counted = [&](qint64 voucher) { return !in_pair(now_book, voucher); };
    // The splits.
    for (const auto& [voucher, s] : now_book.splits) {
        const auto stood = was_book.splits.find(voucher);
        if (stood == was_book.splits.end() || !counted(voucher)) continue;
        const auto a = was.split_of(voucher, stood->second.last_move_id), b = now.split_of(voucher, s.last_move_id);
        if (!a || !b || std::abs(*b - *a) < 1) continue;
        if (in_pair(was_book, voucher))
            throw RefusalError(
                unvoided_split_refusal(conn, action, item_id, now_book, stood->second, was_book.pairs, *a, *b));
        throw RefusalError(split_refusal(conn, action, item_id, stood->second, *a, *b));
    }
    // The issues: what each would take more, or less.
    QHash<qint64, const Move*> stood;
    for (const Move& m : was_book.timeline.moves) stood.insert(m.id, &m);
    Moved moved;
    double moved_whole = 0;
    std::vector<std::pair<const Move*, double>> moved_issues;
    for (const Move& m : now_book.timeline.moves) {
        if (!replayed_issue(now_book, m) || !counted(m.voucher_id)) continue;
        const auto old = stood.find(m.id);
        if (old == stood.end()) continue;
        const auto a = was.issue(**old), b = now.issue(m);
        if (!a || !b) continue;
        const double more = *a - *b;
        moved.amount += more;
        moved_whole += std::abs(more);
        if (std::abs(more) >= 0.5) moved_issues.emplace_back(&m, more);
    }
    if (moved_issues.empty()) {
        // The voids: the stored moves together worth what the last world
        // holds, as before the change. The refusal names the void whose
        // share of the goods gone the change makes another.
        if (now_book.pairs.empty() && was_book.pairs.empty()) return;
        // The moves the change wrote are worth what the books a move written
        // now reads gave them; a void's go with its voucher.
        QSet<qint64> written;
        for (const Move& m : now_book.timeline.moves)
            if (!stood.contains(m.id) && !in_pair(now_book, m.voucher_id)) written.insert(m.id);
        const double apart = now.held_apart(now_book, written) - was.held_apart(was_book);
        if (std::abs(apart) < 1) return;
        for (size_t j = 0; j < now_book.pairs.size(); ++j)
            for (size_t k = 0; k < was_book.pairs.size(); ++k) {
                if (was_book.pairs[k].void_id != now_book.pairs[j].void_id) continue;
                const double a = was.void_worth(was_book, k), b = now.void_worth(now_book, j);
                if (std::abs(b - a) >= 1)
                    throw RefusalError(void_refusal(conn, action, item_id, now_book.pairs[j], a, b,
                                                    voidable && change != Change::opening));
            }
        const VoidPair& named = now_book.pairs.empty() ? was_book.pairs.front() : now_book.pairs.front();
        throw RefusalError(void_refusal(conn, action, item_id, named, 0, apart, voidable && change != Change::opening));
    }
    if (std::nearbyint(moved.amount) == 0) moved.amount = moved_whole;
    std::sort(moved_issues.begin(), moved_issues.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first->date, a.first->id) < std::tie(b.first->date, b.first->id);
    });
    for (const auto& [m, amount] : moved_issues) {
        moved.last_date = m->date;
        if (m->voucher_id != 0 &&
            std::find(moved.issues.begin(), moved.issues.end(), m->voucher_id) == moved.issues.end())
            moved.issues.push_back(m->voucher_id);
    }
    throw RefusalError(
        moved_refusal(conn, action, item_id, item.before, after, change, voidable, moved, voids_before()));
}

Watch::Watch(db::Connection& conn, const std::vector<Touched>& touched) : state_(new State{conn}) {
    state_->outermost = open_watches++ == 0;
    if (!state_->outermost) return;
    state_->last_move_id =
        db::scalar(conn, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM inventory_moves")).toLongLong();
    state_->last_voucher_id =
        db::scalar(conn, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM vouchers")).toLongLong();
    std::map<qint64, QString> from;
    for (const Touched& t : touched) {
        auto [it, added] = from.emplace(t.item_id, t.from_date);
        if (!added) it->second = std::min(it->second, t.from_date);
    }
    if (!from.empty()) state_->voids = voids_of(conn);
    for (const auto& [item_id, date] : from) {
        State::Item item;
        // From the first day a void of the item reaches, where it does: the
        // replay of the change reads the worlds from there.
        item.pairs = void_pairs(conn, item_id);
        const QString reached = first_day_of(conn, item_id, item.pairs);
        item.from = reached.isEmpty() ? date : std::min(date, reached);
        item.splits = splits_of(conn, item_id);
        // An adjusting invoice's receipt can be edited under it: read as it
        // was before the change.
        for (Split& s : item.splits)
            if (s.type == QLatin1String("HDBS")) read_receipts(conn, item_id, s);
        item.before = load(conn, item_id, item.from);
        item.book_splits = read_splits(conn, item_id, item.before, *state_->voids);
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
        std::vector<VoidPair> pairs = void_pairs(conn, item_id);
        if (found != state_->items.end()) {
            item.pairs = found->second.pairs;
            item.book_splits = found->second.book_splits;
        } else {
            // Before the change: the voids but those it wrote.
            item.pairs = pairs;
            const qint64 last_voucher = state_->last_voucher_id;
            std::erase_if(item.pairs, [last_voucher](const VoidPair& p) { return p.void_id > last_voucher; });
        }

        if (found == state_->items.end() && change == Change::posting && item.splits.empty() && pairs.empty()) {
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
                    values_go = true;
                }
            for (const Move& m : after.moves)
                if (!before_ids.contains(m.id)) changed.push_back(&m);
        }
        // A posting dated after every day the item's voids reach changes
        // nothing they counted.
        const auto reaches_voids = [&] {
            const std::vector<VoidPair> pairs = void_pairs(conn, item_id);
            if (pairs.empty() && item.pairs.empty()) return false;
            if (change != Change::posting) return true;
            QString first;
            for (const Move* m : changed)
                if (first.isEmpty() || m->date < first) first = m->date;
            std::vector<VoidPair> every = pairs;
            every.insert(every.end(), item.pairs.begin(), item.pairs.end());
            return first <= last_day_of(conn, item_id, every);
        };
        if ((change != Change::posting && values_go) || reaches_voids()) {
            // A deletion or an edit has no date of its own to book on 632
            // what the moves that counted what it takes away took of it, nor
            // a posting what a void booked of the moves it changes: every
            // move stays worth what the replay gave it.
            state_->check_replayed(action, item_id, item, after, changed, change, voidable);
        } else {
            state_->check_splits(action, item_id, item, after, changed);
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

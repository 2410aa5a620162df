// The goods lines of a posted trading voucher: each stock move with the
// journal lines written for it.
#include "trading/posted_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace posted_lines {

namespace {

// What a journal line is to its goods line, in the order the posting writes
// them.
enum class Kind { goods = 0, vat = 1, cost = 2, other = 3 };

Kind kind_of(const QString& voucher_type, const db::Row& line) {
    const QString debit = line.text(QStringLiteral("debit_account"));
    const QString credit = line.text(QStringLiteral("credit_account"));
    if (voucher_type == QLatin1String("HDBH")) {
        if (credit == QLatin1String("511")) return Kind::goods;
        if (credit == QLatin1String("3331")) return Kind::vat;
        if (debit == QLatin1String("632")) return Kind::cost;
    } else if (voucher_type == QLatin1String("PNM")) {
        return debit == QLatin1String("1331") ? Kind::vat : Kind::goods;
    } else if (voucher_type == QLatin1String("HBTL")) {
        if (debit == QLatin1String("521")) return Kind::goods;
        if (debit == QLatin1String("3331")) return Kind::vat;
    } else if (voucher_type == QLatin1String("XTL")) {
        if (credit == QLatin1String("1331")) return Kind::vat;
        if (debit != QLatin1String("632")) return Kind::goods;  // at stock cost, and the difference above it
    }
    return Kind::other;
}

// The line every move of value writes: the cost of a sale, the goods value
// of a receipt. Returns have one move and need none.
std::optional<Kind> anchor_of(const QString& voucher_type) {
    if (voucher_type == QLatin1String("HDBH")) return Kind::cost;
    if (voucher_type == QLatin1String("PNM")) return Kind::goods;
    return std::nullopt;
}

// The item's name the note ends with ("Doanh thu bán hàng: Bút bi"); no
// value for a note without one.
std::optional<QString> named_item(const QString& note) {
    const qsizetype at = note.indexOf(QStringLiteral(": "));
    if (at < 0) return std::nullopt;
    return note.mid(at + 2);
}

// The journal lines one goods line wrote.
struct Group {
    double goods = 0;
    double vat = 0;
    bool has[4] = {false, false, false, false};
    Kind last = Kind::goods;
    std::optional<QString> item_name;
    std::vector<qint64> goods_line_ids;

    bool empty() const { return !has[0] && !has[1] && !has[2]; }
    void add(Kind kind, double amount, qint64 line_id) {
        if (kind == Kind::goods) {
            goods += amount;
            goods_line_ids.push_back(line_id);
        }
        if (kind == Kind::vat) vat += amount;
        has[static_cast<int>(kind)] = true;
        last = kind;
    }
    void merge(const Group& other) {
        goods += other.goods;
        vat += other.vat;
        for (int i = 0; i < 4; ++i) has[i] = has[i] || other.has[i];
        goods_line_ids.insert(goods_line_ids.end(), other.goods_line_ids.begin(), other.goods_line_ids.end());
    }
};

std::vector<Group> groups_of(db::Connection& conn, qint64 voucher_id, const QString& voucher_type) {
    std::vector<Group> groups;
    for (const db::Row& line : db::query(conn,
                                         QStringLiteral("SELECT id, debit_account, credit_account, amount, note "
                                                        "FROM journal_lines WHERE voucher_id=? ORDER BY id"),
                                         {voucher_id})) {
        const Kind kind = kind_of(voucher_type, line);
        if (kind == Kind::other) continue;
        const std::optional<QString> name = named_item(line.text(QStringLiteral("note")));
        const bool follows = !groups.empty() && groups.back().last < kind &&
                             (!name || !groups.back().item_name || *name == *groups.back().item_name);
        if (!follows) groups.emplace_back();
        Group& group = groups.back();
        if (!group.item_name) group.item_name = name;
        group.add(kind, line.real(QStringLiteral("amount")), line.integer(QStringLiteral("id")));
    }
    return groups;
}

Line paired(db::Row move, const Group& group) {
    return Line{std::move(move), group.goods, group.vat, group.has[static_cast<int>(Kind::goods)],
                group.goods_line_ids};
}

}  // namespace

std::vector<Line> read(db::Connection& conn, qint64 voucher_id) {
    std::vector<db::Row> moves = db::query(conn,
                                           QStringLiteral("SELECT m.*, i.name AS item_name FROM inventory_moves m "
                                                          "LEFT JOIN items i ON i.id = m.item_id "
                                                          "WHERE m.voucher_id=? ORDER BY m.id"),
                                           {voucher_id});
    std::vector<Line> out;
    if (moves.empty()) return out;
    const QString voucher_type =
        db::scalar(conn, QStringLiteral("SELECT voucher_type FROM vouchers WHERE id=?"), {voucher_id}).toString();
    std::vector<Group> groups = groups_of(conn, voucher_id, voucher_type);

    const size_t n = moves.size();
    const size_t k = groups.size();
    if (n == 1) {  // every line is the one move's
        Group all;
        for (const Group& g : groups) all.merge(g);
        out.push_back(paired(std::move(moves[0]), all));
        return out;
    }
    std::vector<const Group*> chosen(n, nullptr);
    if (k <= n) {
        // The best order-keeping placement of the groups on the moves: the
        // value rule outweighs every name, then the most names agree.
        const std::optional<Kind> anchor = anchor_of(voucher_type);
        const qint64 rule = static_cast<qint64>(k) + 1;
        std::vector<bool> valued(n);
        for (size_t i = 0; i < n; ++i)
            valued[i] = moves[i].real(QStringLiteral("quantity")) * moves[i].real(QStringLiteral("unit_cost")) > 0;
        const auto skip = [&](size_t i) { return anchor && valued[i] ? 0 : rule; };
        const auto pair = [&](size_t i, size_t j) {
            const Group& g = groups[j];
            const bool agrees = !anchor || g.has[static_cast<int>(*anchor)] == valued[i];
            const bool named = g.item_name && *g.item_name == moves[i].text(QStringLiteral("item_name"));
            return (agrees ? rule : 0) + (named ? 1 : 0);
        };
        constexpr qint64 NONE = std::numeric_limits<qint64>::min();
        // best[i][j]: the first i moves carrying the first j groups.
        std::vector<std::vector<qint64>> best(n + 1, std::vector<qint64>(k + 1, NONE));
        best[0][0] = 0;
        for (size_t i = 1; i <= n; ++i)
            for (size_t j = 0; j <= std::min(i, k); ++j) {
                if (best[i - 1][j] != NONE) best[i][j] = best[i - 1][j] + skip(i - 1);
                if (j > 0 && best[i - 1][j - 1] != NONE)
                    best[i][j] = std::max(best[i][j], best[i - 1][j - 1] + pair(i - 1, j - 1));
            }
        // Back from the end; on a tie the later move goes without, so that
        // a group goes to the first of equally fitting moves.
        for (size_t i = n, j = k; i > 0; --i) {
            if (best[i - 1][j] != NONE && best[i - 1][j] + skip(i - 1) == best[i][j]) continue;
            chosen[i - 1] = &groups[j - 1];
            --j;
        }
    }
    for (size_t i = 0; i < n; ++i)
        out.push_back(chosen[i] ? paired(std::move(moves[i]), *chosen[i]) : Line{std::move(moves[i])});
    return out;
}

std::map<qint64, QString> goods_line_marks(db::Connection& conn, qint64 voucher_id) {
    std::map<qint64, QString> out;
    if (!db::scalar(conn,
                    QStringLiteral("SELECT EXISTS (SELECT 1 FROM inventory_moves WHERE voucher_id = ? "
                                   "AND COALESCE(vat_mark, '') <> '')"),
                    {voucher_id})
             .toBool())
        return out;
    for (const Line& line : read(conn, voucher_id)) {
        const QString mark = line.move.text(QStringLiteral("vat_mark"));
        if (mark.isEmpty()) continue;
        for (const qint64 id : line.goods_line_ids) out[id] = mark;
    }
    return out;
}

double vat_rate(double base, double vat) {
    if (base == 0 || vat == 0) return 0;
    return std::nearbyint(vat / base * 100);  // the default rounding: a half to the even neighbour
}

}  // namespace posted_lines

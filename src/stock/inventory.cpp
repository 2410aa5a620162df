// The stock engine: balances, average cost, the stock postings and the
// stocktake counts.
#include "stock/inventory.h"

#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/period_totals.h"
#include "core/stock_moves.h"
#include "ledger/partner_accounts.h"
#include "stock/stock_guard.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace inventory {
namespace {

// The action words of the timeline refusal of a stock issue.
const QString ISSUE_ACTION = QStringLiteral("lập phiếu xuất kho");
const QString QUANTITY = QStringLiteral("Số lượng");
const QString UNIT_COST = QStringLiteral("Đơn giá");

QVariant opt_id(const std::optional<qint64>& id) { return id ? QVariant(*id) : QVariant(); }

qint64 insert_voucher(db::Connection& conn, const QString& voucher_no, const QString& date, const char* type,
                      const QString& description, const std::optional<qint64>& partner_id = std::nullopt) {
    db::exec(conn,
             QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {voucher_no, date, QString::fromLatin1(type), description, opt_id(partner_id)});
    return db::last_insert_id(conn);
}

void insert_line(db::Connection& conn, qint64 voucher_id, const QString& debit, const QString& credit, double amount,
                 const QString& note) {
    db::refuse_invalid_amount(amount, QStringLiteral("Giá trị hàng"));
    if (numtext::sql_round(amount, 0) == 0) return;  // no line of 0 đồng
    db::refuse_inside_revaluation(conn, std::nullopt, voucher_id, debit, credit);
    db::exec(conn,
             QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {voucher_id, debit, credit, amount, note});
}

// The voucher of one stock posting: its row, the journal line of the move's
// value and the move, with the note and the place the options give (the
// default warehouse when they name none).
template <class Options>
qint64 post_move(db::Connection& conn, const char* type, const QString& voucher_no, const QString& description,
                 const QString& debit, const QString& credit, db::StockMove move, const Options& options) {
    partner_accounts::refuse_missing_partner(options.partner_id, debit, credit);
    const qint64 voucher_id = insert_voucher(conn, voucher_no, move.date, type, description, options.partner_id);
    insert_line(conn, voucher_id, debit, credit, move.quantity * move.unit_cost, options.note);
    move.voucher_id = voucher_id;
    move.note = options.note;
    move.warehouse_id = options.warehouse_id ? options.warehouse_id : default_warehouse_id(conn);
    move.shelf_id = options.shelf_id;
    move.lot_no = options.lot_no;
    db::write_stock_move(conn, move);
    return voucher_id;
}

// One receipt: voucher, journal line (debit the item's account) and one "IN"
// movement at the cost given. Shared by the stock receipt and the internal
// receipt, which differ in their type code and their refusals.
qint64 post_receipt(db::Connection& conn, const char* type, qint64 item_id, const QString& move_date, double quantity,
                    double unit_cost, const QString& credit_account, const QString& voucher_no,
                    const QString& description, const ReceiptOptions& options) {
    return post_move(conn, type, voucher_no, description, item_account(conn, item_id), credit_account,
                     {.item_id = item_id,
                      .date = move_date,
                      .type = QStringLiteral("IN"),
                      .quantity = quantity,
                      .unit_cost = unit_cost,
                      .expiry_date = options.expiry_date},
                     options);
}

// A date that is no day written yyyy-MM-dd, then one in the locked period
// (naming the voucher the posting cannot make).
void refuse_locked(db::Connection& conn, const QString& date, const QString& voucher) {
    db::refuse_invalid_date(date);
    if (db::is_date_locked(conn, date))
        throw RefusalError(QStringLiteral("Ngày %1 nằm trong kỳ đã khóa sổ, không thể lập %2.")
                               .arg(date_utils::format_date_vn(date), voucher));
}

}  // namespace

QString item_account(db::Connection& conn, qint64 item_id) {
    const QVariant account = db::scalar(conn, QStringLiteral("SELECT account_code FROM items WHERE id=?"), {item_id});
    if (account.isNull()) throw RefusalError(QStringLiteral("Không tìm thấy vật tư/hàng hóa (mã số %1).").arg(item_id));
    return account.toString();
}

// ---------------------------------------------------------------- balances and average cost

std::optional<qint64> default_warehouse_id(db::Connection& conn) {
    const QVariant id =
        db::scalar(conn, QStringLiteral("SELECT id FROM warehouses WHERE active=1 ORDER BY id LIMIT 1"));
    if (id.isNull()) return std::nullopt;
    return id.toLongLong();
}

std::vector<db::Row> listed_warehouses(db::Connection& conn) {
    return db::query(conn, QStringLiteral("SELECT id, code, name FROM warehouses WHERE active=1 "
                                          "ORDER BY id <> (SELECT MIN(id) FROM warehouses WHERE active=1), code"));
}

namespace {

// A balance and the cost of the latest receipt with a cost above zero among
// its moves (0 when none), which stands in for the average while the value
// is below zero.
struct OnHand {
    Balance balance;
    double last_receipt_cost = 0.0;
};

// Narrows a query of moves to the filter's warehouse and shelf, when it
// names them.
void add_position(const BalanceFilter& filter, QString& sql, db::Params& params) {
    if (filter.warehouse_id) {
        sql += QStringLiteral(" AND warehouse_id=?");
        params.emplace_back(*filter.warehouse_id);
    }
    if (filter.shelf_id) {
        sql += QStringLiteral(" AND shelf_id=?");
        params.emplace_back(*filter.shelf_id);
    }
}

OnHand sum_moves(db::Connection& conn, qint64 item_id, const BalanceFilter& filter) {
    QString sql = QStringLiteral("SELECT move_type, quantity, unit_cost FROM inventory_moves WHERE item_id=?");
    db::Params params{item_id};
    add_position(filter, sql, params);
    if (filter.as_of_date) {
        sql += QStringLiteral(" AND move_date<=?");
        params.emplace_back(*filter.as_of_date);
    }
    if (filter.exclude_voucher_id) {
        sql += QStringLiteral(" AND (voucher_id IS NULL OR voucher_id!=?)");
        params.emplace_back(*filter.exclude_voucher_id);
    }
    sql += QStringLiteral(" ORDER BY move_date, id");

    // Summed row by row in date order, straight from the statement: the sum
    // of reals depends on its order, and an item may have a long history.
    db::KeptStatement kept(conn, sql);
    SQLite::Statement& stmt = *kept;
    db::bind_all(stmt, params);
    OnHand on_hand;
    Balance& balance = on_hand.balance;
    while (stmt.executeStep()) {
        const SQLite::Column type = stmt.getColumn(0);
        const double quantity = stmt.getColumn(1).getDouble();
        const double cost = stmt.getColumn(2).getDouble();
        const bool receipt = type.getBytes() == 2 && std::memcmp(type.getText(), "IN", 2) == 0;
        if (receipt) {
            balance.quantity += quantity;
            balance.value += quantity * cost;
            if (cost > 0) on_hand.last_receipt_cost = cost;
        } else {
            balance.quantity -= quantity;
            balance.value -= quantity * cost;
        }
    }
    return on_hand;
}

// Over all warehouses, the moves dated on or before the day.
OnHand on_hand_as_of(db::Connection& conn, qint64 item_id, const std::optional<QString>& as_of_date) {
    return sum_moves(conn, item_id, {.as_of_date = as_of_date});
}

// What a move written now finds on hand at the end of the day: the books as
// if every voided voucher and its void had never been
// (stock_guard::read_now), the stored moves where no void concerns the item.
OnHand read_as_of(db::Connection& conn, qint64 item_id, const std::optional<QString>& as_of_date) {
    if (const auto now = stock_guard::read_now(conn, item_id, as_of_date.value_or(QStringLiteral("9999-12-31"))))
        return {now->on_date, now->last_receipt_cost};
    return on_hand_as_of(conn, item_id, as_of_date);
}

bool nothing_on_hand(const Balance& b) { return b.quantity <= STOCK_EPSILON; }

double average_of(const OnHand& on_hand) {
    const Balance& b = on_hand.balance;
    if (nothing_on_hand(b)) return 0.0;
    // Back-dated issues can leave less value than the goods still on hand
    // are worth, even below zero; dividing would give a negative or absurd
    // cost. The latest cost paid stands in for it.
    if (b.value < -STOCK_EPSILON) return on_hand.last_receipt_cost;
    if (b.value <= STOCK_EPSILON) return 0.0;
    return b.value / b.quantity;
}

double issue_cost_of(const OnHand& on_hand, double quantity) {
    const Balance& b = on_hand.balance;
    // The last of the stock takes what value is left, so that quantity and
    // value reach zero together instead of leaving a residue that later
    // averages would divide.
    const bool whole = !nothing_on_hand(b) && std::abs(quantity - b.quantity) <= STOCK_EPSILON;
    if (whole && b.value > STOCK_EPSILON) return b.value / quantity;
    return average_of(on_hand);
}

bool moves_after(db::Connection& conn, qint64 item_id, const QString& date) {
    return !db::scalar(conn, QStringLiteral("SELECT 1 FROM inventory_moves WHERE item_id=? AND move_date>? LIMIT 1"),
                       {item_id, date})
                .isNull();
}

// The quantity `position` holds at the end of `date`: from the stock month
// totals and the moves of the part-month, where they tell it (a warehouse,
// or all of them); else summed from the moves.
double quantity_as_of(db::Connection& conn, qint64 item_id, const QString& date, const BalanceFilter& position) {
    if (position.shelf_id || position.exclude_voucher_id || (position.warehouse_id && *position.warehouse_id <= 0)) {
        BalanceFilter on_date = position;
        on_date.as_of_date = date;
        return sum_moves(conn, item_id, on_date).balance.quantity;
    }
    double held = 0;
    for (const auto& [place, sides] :
         period_totals::stock_sides(conn, QString(), date, item_id, position.warehouse_id.value_or(0)))
        held += sides.quantity();
    return held;
}

}  // namespace

Balance current_balance(db::Connection& conn, qint64 item_id, const BalanceFilter& filter) {
    return sum_moves(conn, item_id, filter).balance;
}

double average_cost(db::Connection& conn, qint64 item_id, const std::optional<QString>& as_of_date) {
    return average_of(read_as_of(conn, item_id, as_of_date));
}

double issue_unit_cost(db::Connection& conn, qint64 item_id, const QString& date, double quantity) {
    if (const auto kept = kept_cost(item_id, date, QStringLiteral("OUT"), quantity)) return *kept;
    return issue_cost_of(read_as_of(conn, item_id, date), quantity);
}

// ---------------------------------------------------------------- what an edit keeps

namespace {

// The old version of the edit under way on this thread.
thread_local std::vector<ReplacedMoves::Old>* replaced_moves = nullptr;

}  // namespace

ReplacedMoves::ReplacedMoves(db::Connection& conn, qint64 voucher_id) : conn_(conn), outer_(replaced_moves) {
    db::query_each(
        conn,
        QStringLiteral("SELECT item_id, move_date, move_type, quantity, unit_cost, value_only, "
                       "COALESCE(entry_rank, id) AS rank FROM inventory_moves WHERE voucher_id = ? "
                       "ORDER BY id"),
        {voucher_id}, [this](const db::Row& m) {
            old_.push_back({m.integer(QStringLiteral("item_id")), m.text(QStringLiteral("move_date")),
                            m.text(QStringLiteral("move_type")), m.real(QStringLiteral("quantity")),
                            m.real(QStringLiteral("unit_cost")), m.integer(QStringLiteral("value_only")) == 1,
                            m.integer(QStringLiteral("rank")), false});
        });
    replaced_moves = &old_;
}

ReplacedMoves::~ReplacedMoves() { replaced_moves = outer_; }

void ReplacedMoves::keep_place(qint64 voucher_id) {
    std::map<qint64, qint64> first_of_item;
    for (const Old& o : old_) {
        auto [it, added] = first_of_item.emplace(o.item_id, o.rank);
        if (!added) it->second = std::min(it->second, o.rank);
    }
    std::vector<bool> matched(old_.size(), false);
    for (const db::Row& m :
         db::query(conn_,
                   QStringLiteral("SELECT id, item_id, move_date, move_type, quantity, unit_cost, "
                                  "value_only FROM inventory_moves WHERE voucher_id = ? ORDER BY id"),
                   {voucher_id})) {
        const qint64 item = m.integer(QStringLiteral("item_id"));
        std::optional<qint64> rank;
        if (m.text(QStringLiteral("move_type")) == QLatin1String("OUT") &&
            m.integer(QStringLiteral("value_only")) == 0) {
            for (size_t i = 0; i < old_.size() && !rank; ++i) {
                const Old& o = old_[i];
                if (matched[i] || o.value_only || o.item_id != item || o.type != QLatin1String("OUT") ||
                    o.date != m.text(QStringLiteral("move_date")) || o.quantity != m.real(QStringLiteral("quantity")) ||
                    o.cost != m.real(QStringLiteral("unit_cost")))
                    continue;
                matched[i] = true;
                rank = o.rank;
            }
        } else if (const auto first = first_of_item.find(item); first != first_of_item.end()) {
            rank = first->second;
        }
        if (rank)
            db::exec(conn_, QStringLiteral("UPDATE inventory_moves SET entry_rank = ? WHERE id = ?"),
                     {*rank, m.integer(QStringLiteral("id"))});
    }
}

std::optional<double> kept_cost(qint64 item_id, const QString& date, const QString& type, double quantity) {
    if (!replaced_moves) return std::nullopt;
    for (ReplacedMoves::Old& o : *replaced_moves)
        if (!o.taken && !o.value_only && o.item_id == item_id && o.date == date && o.type == type &&
            o.quantity == quantity) {
            o.taken = true;
            return o.cost;
        }
    return std::nullopt;
}

// ---------------------------------------------------------------- postings

namespace {

// What `position` holds of the item at the end of `date` (first) and at the
// end of every later day it moves there, each day's receipts and issues all
// counted: the day ends at its lowest.
std::vector<std::pair<QString, double>> position_days(db::Connection& conn, qint64 item_id, const QString& date,
                                                      const BalanceFilter& position) {
    std::vector<std::pair<QString, double>> days{{date, quantity_as_of(conn, item_id, date, position)}};
    QString sql = QStringLiteral(
        "SELECT move_date, SUM(CASE WHEN move_type='IN' THEN quantity ELSE -quantity END) AS net "
        "FROM inventory_moves WHERE item_id=? AND move_date>?");
    db::Params params{item_id, date};
    add_position(position, sql, params);
    sql += QStringLiteral(" GROUP BY move_date ORDER BY move_date");
    double balance = days.front().second;
    std::vector<db::Row> rows;
    db::query_each_kept(conn, sql, params, [&rows](db::Row& day) { rows.push_back(std::move(day)); });
    for (const db::Row& day : rows) {
        balance += day.real(QStringLiteral("net"));
        days.emplace_back(day.text(QStringLiteral("move_date")), balance);
    }
    return days;
}

}  // namespace

void refuse_beyond_position(db::Connection& conn, qint64 item_id, const QString& date, double quantity,
                            const BalanceFilter& position, const QString& quantity_label, const QString& place) {
    const std::vector<std::pair<QString, double>> days = position_days(conn, item_id, date, position);
    const double held = days.front().second;
    if (quantity > held + STOCK_EPSILON)
        throw RefusalError(QStringLiteral("%1 (%2) vượt quá tồn kho tại %3 ngày %4 (%5).")
                               .arg(quantity_label, numtext::repr(quantity), place, date_utils::format_date_vn(date),
                                    numtext::repr(held)));
    for (size_t i = 1; i < days.size(); ++i) {
        const auto& [day, balance] = days[i];
        if (quantity <= balance + STOCK_EPSILON) continue;
        const QString when = date_utils::format_date_vn(day);
        // A position the vouchers already made leave short says so, not
        // that something of it is left.
        if (balance < -STOCK_EPSILON)
            throw RefusalError(QStringLiteral("%1 (%2) vượt quá tồn kho tại %3: ngày %4 %3 đã thiếu hàng (tồn %5) "
                                              "sau các phiếu đã lập, chưa tính phiếu này.")
                                   .arg(quantity_label, numtext::repr(quantity), place, when, numtext::repr(balance)));
        throw RefusalError(
            QStringLiteral("%1 (%2) vượt quá tồn kho tại %3: ngày %4 %3 chỉ còn %5 sau các phiếu "
                           "đã lập.")
                .arg(quantity_label, numtext::repr(quantity), place, when, numtext::repr(std::max(balance, 0.0))));
    }
}

double position_can_give(db::Connection& conn, qint64 item_id, const QString& date, const BalanceFilter& position) {
    double least = std::numeric_limits<double>::infinity();
    for (const auto& [day, balance] : position_days(conn, item_id, date, position)) least = std::min(least, balance);
    return least > STOCK_EPSILON ? least : 0.0;
}

QString warehouse_words(db::Connection& conn, const std::optional<qint64>& warehouse_id) {
    if (!warehouse_id) return QStringLiteral("nơi không thuộc kho nào");
    const auto w = db::query_one(conn, QStringLiteral("SELECT code, name FROM warehouses WHERE id=?"), {*warehouse_id});
    if (!w) return QStringLiteral("kho %1").arg(*warehouse_id);
    return QStringLiteral("kho %1 - %2").arg(w->text(QStringLiteral("code")), w->text(QStringLiteral("name")));
}

QString item_words(db::Connection& conn, qint64 item_id) {
    const auto row = db::query_one(conn, QStringLiteral("SELECT code, name FROM items WHERE id=?"), {item_id});
    if (!row) return QString::number(item_id);
    return row->text(QStringLiteral("code")) + QStringLiteral(" - ") + row->text(QStringLiteral("name"));
}

std::vector<IssuePart> issue_parts(db::Connection& conn, qint64 item_id, const QString& date, double quantity,
                                   const QString& quantity_label, bool refuse_short) {
    const std::optional<qint64> first = default_warehouse_id(conn);
    // Without an active warehouse the issue leaves every place together.
    if (!first) {
        if (refuse_short)
            refuse_beyond_position(conn, item_id, date, quantity, {}, quantity_label, warehouse_words(conn, first));
        return {{first, quantity}};
    }
    std::vector<IssuePart> parts;
    QStringList given;
    double left = quantity;
    // In the order the warehouse lists show them: the default one first.
    for (const db::Row& w : listed_warehouses(conn)) {
        if (left <= STOCK_EPSILON) break;
        const qint64 warehouse = w.integer(QStringLiteral("id"));
        const double can = position_can_give(conn, item_id, date, {.warehouse_id = warehouse});
        if (can <= 0) continue;
        // The last part takes what is left, within the tolerance.
        const double part = can >= left - STOCK_EPSILON ? left : can;
        parts.push_back({warehouse, part});
        given << QStringLiteral("%1: %2").arg(warehouse_words(conn, warehouse), numtext::repr(part));
        left -= part;
    }
    if (left <= STOCK_EPSILON) return parts;
    if (refuse_short)
        throw RefusalError(QStringLiteral("%1 (%2) vượt quá số hàng các kho còn giữ được từ ngày %3 về sau (%4). Hãy "
                                          "chuyển kho hoặc điều chỉnh các phiếu xuất liên quan trước.")
                               .arg(quantity_label, numtext::repr(quantity), date_utils::format_date_vn(date),
                                    given.isEmpty() ? QStringLiteral("không kho nào còn hàng") : given.join(", ")));
    // The rest from the first warehouse: the change's own guard judges it.
    if (!parts.empty() && parts.front().warehouse_id == first)
        parts.front().quantity += left;
    else
        parts.insert(parts.begin(), IssuePart{first, left});
    return parts;
}

double check_issue_stock(db::Connection& conn, qint64 item_id, const QString& date, double quantity,
                         const QString& quantity_label, const QString& action,
                         const std::optional<std::optional<qint64>>& warehouse) {
    const OnHand on_hand = on_hand_as_of(conn, item_id, date);
    const Balance& on_date = on_hand.balance;
    if (quantity > on_date.quantity + STOCK_EPSILON) {
        throw RefusalError(QStringLiteral("%1 (%2) vượt quá tồn kho hiện có tại ngày %3 (%4).")
                               .arg(quantity_label, numtext::repr(quantity), date_utils::format_date_vn(date),
                                    numtext::repr(on_date.quantity)));
    }
    // Enough on the day is not enough: stock issued on later days must still
    // be there after this issue. Without later moves the test above already
    // covers the only day the issue changes.
    const bool later_moves = moves_after(conn, item_id, date);
    if (later_moves) {
        stock_guard::check_stock_timeline(conn, {item_id}, std::nullopt,
                                          {stock_guard::StockChange{item_id, date, QStringLiteral("OUT"), quantity}},
                                          action);
    }
    // No warehouse gives what it does not hold, on the day or after; in an
    // edit its watch judges that (stock_guard::Edit).
    if (warehouse && !stock_guard::in_edit())
        refuse_beyond_position(conn, item_id, date, quantity, {.warehouse_id = *warehouse}, quantity_label,
                               warehouse_words(conn, *warehouse));
    refuse_short_as_read_now(conn, item_id, date, quantity, quantity_label);
    if (const auto kept = kept_cost(item_id, date, QStringLiteral("OUT"), quantity)) return *kept;
    if (const auto now = stock_guard::read_now(conn, item_id, date))
        return issue_cost_of({now->on_date, now->last_receipt_cost}, quantity);
    return issue_cost_of(on_hand, quantity);
}

void refuse_short_as_read_now(db::Connection& conn, qint64 item_id, const QString& date, double quantity,
                              const QString& quantity_label) {
    const auto now = stock_guard::read_now(conn, item_id, date);
    if (!now) return;
    const double left = now->least_from.quantity;
    // Books already short there are let through, as the stored ones are.
    if (left < -STOCK_EPSILON || left - quantity >= -STOCK_EPSILON) return;
    // The first day from which the books hold the quantity through every
    // later day.
    QString from;
    double least = std::numeric_limits<double>::infinity();
    for (auto day = now->days.rbegin(); day != now->days.rend(); ++day) {
        least = std::min(least, day->second);
        if (least - quantity < -STOCK_EPSILON) break;
        from = day->first;
    }
    const QString way = from.isEmpty()
                            ? QStringLiteral("Hãy lập phiếu khi đã có đủ hàng nhập vào sổ.")
                            : QStringLiteral("Hãy lập phiếu từ ngày %1 trở đi.").arg(date_utils::format_date_vn(from));
    throw RefusalError(QStringLiteral("%1 (%2) vượt quá số hàng còn lại từ ngày %3 khi không tính các chứng từ đã hủy "
                                      "(%4): %5. %6")
                           .arg(quantity_label, numtext::repr(quantity), date_utils::format_date_vn(date), now->voided,
                                numtext::repr(std::max(left, 0.0)), way));
}

qint64 record_import(db::Connection& conn, qint64 item_id, const QString& move_date, double quantity, double unit_cost,
                     const QString& credit_account, const QString& voucher_no, const QString& description,
                     const ReceiptOptions& options) {
    db::Tx tx(conn);
    refuse_locked(conn, move_date, QStringLiteral("phiếu nhập kho"));
    db::refuse_invalid_quantity(quantity, QUANTITY);
    db::refuse_invalid_figure(unit_cost, UNIT_COST);
    stock_guard::Watch watch(conn);
    const qint64 voucher_id = post_receipt(conn, "PNK", item_id, move_date, quantity, unit_cost, credit_account,
                                           voucher_no, description, options);
    watch.check(QStringLiteral("lập phiếu nhập kho"));
    tx.commit();
    return voucher_id;
}

IssueResult record_export(db::Connection& conn, qint64 item_id, const QString& move_date, double quantity,
                          const QString& debit_account, const QString& voucher_no, const QString& description,
                          const IssueOptions& options) {
    db::Tx tx(conn);
    refuse_locked(conn, move_date, QStringLiteral("phiếu xuất kho"));
    db::refuse_invalid_quantity(quantity, QUANTITY);

    // The stock of all warehouses on the issue date; the same balance gives
    // the cost of the issue.
    const std::optional<qint64> warehouse = options.warehouse_id ? options.warehouse_id : default_warehouse_id(conn);
    stock_guard::Watch watch(conn);
    const double unit_cost =
        check_issue_stock(conn, item_id, move_date, quantity, QStringLiteral("Số lượng xuất"), ISSUE_ACTION, warehouse);
    const qint64 voucher_id =
        post_move(conn, "PXK", voucher_no, description, debit_account, item_account(conn, item_id),
                  {.item_id = item_id,
                   .date = move_date,
                   .type = QStringLiteral("OUT"),
                   .quantity = quantity,
                   .unit_cost = unit_cost,
                   .production_order_id = options.production_order_id},
                  options);
    watch.check(ISSUE_ACTION);
    tx.commit();
    return IssueResult{voucher_id, unit_cost};
}

qint64 internal_receipt(db::Connection& conn, qint64 item_id, const QString& move_date, double quantity,
                        double unit_cost, const QString& credit_account, const QString& voucher_no,
                        const QString& description, const ReceiptOptions& options) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, move_date);
    db::refuse_invalid_quantity(quantity, QUANTITY);
    db::refuse_invalid_figure(unit_cost, UNIT_COST);
    stock_guard::Watch watch(conn);
    const qint64 voucher_id = post_receipt(conn, "PNNB", item_id, move_date, quantity, unit_cost, credit_account,
                                           voucher_no, description, options);
    watch.check(QStringLiteral("lập phiếu nhập nội bộ"));
    tx.commit();
    return voucher_id;
}

namespace {

// A warehouse kept for the goods of one account takes the items of that
// account and of its sub-accounts (1561 into a warehouse of 156), and goods
// coming back where they were (an item it has held before, as the postings
// that name no place put every item into the default warehouse); no other:
// no form would list the item there again.
void refuse_foreign_warehouse(db::Connection& conn, qint64 item_id, const QString& account,
                              const std::optional<qint64>& warehouse_id) {
    if (!warehouse_id) return;
    const auto warehouse = db::query_one(
        conn, QStringLiteral("SELECT code, name, account_code FROM warehouses WHERE id=?"), {*warehouse_id});
    if (!warehouse) return;
    const QString kept = warehouse->text(QStringLiteral("account_code")).trimmed();
    if (kept.isEmpty() || account.startsWith(kept)) return;
    const bool held_before =
        !db::scalar(conn, QStringLiteral("SELECT 1 FROM inventory_moves WHERE item_id=? AND warehouse_id=? LIMIT 1"),
                    {item_id, *warehouse_id})
             .isNull();
    if (held_before) return;
    throw RefusalError(
        QStringLiteral("Kho nhập %1 - %2 giữ hàng của tài khoản %3, còn %4 thuộc tài khoản %5: không thể điều "
                       "chuyển vào kho này.")
            .arg(warehouse->text(QStringLiteral("code")), warehouse->text(QStringLiteral("name")), kept,
                 item_words(conn, item_id), account));
}

}  // namespace

qint64 warehouse_transfer(db::Connection& conn, qint64 item_id, const QString& move_date, double quantity,
                          std::optional<qint64> from_warehouse_id, std::optional<qint64> to_warehouse_id,
                          const QString& voucher_no, const QString& description, const TransferShelves& shelves) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, move_date);
    db::refuse_invalid_quantity(quantity, QUANTITY);
    if (from_warehouse_id == to_warehouse_id && shelves.from_shelf_id == shelves.to_shelf_id)
        throw RefusalError(QStringLiteral("Vị trí nguồn và đích phải khác nhau."));

    const QString account = item_account(conn, item_id);  // an unknown item ends here, before any write
    // Between the shelves of one warehouse the item stays where it is.
    if (to_warehouse_id != from_warehouse_id) refuse_foreign_warehouse(conn, item_id, account, to_warehouse_id);
    refuse_beyond_position(conn, item_id, move_date, quantity,
                           {.warehouse_id = from_warehouse_id, .shelf_id = shelves.from_shelf_id},
                           QStringLiteral("Số lượng điều chuyển"), QStringLiteral("vị trí nguồn"));

    const double unit_cost = issue_unit_cost(conn, item_id, move_date, quantity);

    const qint64 voucher_id = insert_voucher(conn, voucher_no, move_date, "PXDC", description);
    db::StockMoveWriter moves(conn);
    moves.write({.item_id = item_id,
                 .date = move_date,
                 .type = QStringLiteral("OUT"),
                 .quantity = quantity,
                 .unit_cost = unit_cost,
                 .voucher_id = voucher_id,
                 .note = QStringLiteral("Xuất điều chuyển"),
                 .warehouse_id = from_warehouse_id,
                 .shelf_id = shelves.from_shelf_id});
    moves.write({.item_id = item_id,
                 .date = move_date,
                 .type = QStringLiteral("IN"),
                 .quantity = quantity,
                 .unit_cost = unit_cost,
                 .voucher_id = voucher_id,
                 .note = QStringLiteral("Nhập điều chuyển đến"),
                 .warehouse_id = to_warehouse_id,
                 .shelf_id = shelves.to_shelf_id});
    tx.commit();
    return voucher_id;
}

Balance held_through(db::Connection& conn, qint64 item_id, const QString& date) {
    if (const auto now = stock_guard::read_now(conn, item_id, date)) return now->least_from;
    Balance running = current_balance(conn, item_id, {.as_of_date = date});
    Balance least = running;
    // The later days the item moves on, each summed whole: a day's receipts
    // and issues all count before its end.
    db::query_each(conn,
                   QStringLiteral("SELECT move_date, TOTAL(CASE WHEN move_type='IN' THEN quantity ELSE -quantity END) "
                                  "AS qty, TOTAL(CASE WHEN move_type='IN' THEN 1 ELSE -1 END * quantity * unit_cost) "
                                  "AS value FROM inventory_moves WHERE item_id=? AND move_date>? "
                                  "GROUP BY move_date ORDER BY move_date"),
                   {item_id, date}, [&](const db::Row& day) {
                       running.quantity += day.real(QStringLiteral("qty"));
                       running.value += day.real(QStringLiteral("value"));
                       least.quantity = std::min(least.quantity, running.quantity);
                       least.value = std::min(least.value, running.value);
                   });
    return least;
}

double share_of_units_held(double amount, double held, double units) {
    const double kept = std::clamp(held, 0.0, std::max(units, 0.0));
    if (kept <= STOCK_EPSILON || !(units > 0)) return 0;
    return std::nearbyint(amount * kept / units);
}

double lowering_held(double amount, const Balance& on_date, const Balance& least_from) {
    if (nothing_on_hand(on_date) || !(on_date.value > 0) || !(amount > 0)) return 0;
    if (least_from.quantity <= STOCK_EPSILON || !(least_from.value > 0)) return 0;
    const double cap = std::min(least_from.quantity * (on_date.value / on_date.quantity), least_from.value);
    const double taken = std::min(std::floor(amount), std::floor(cap + STOCK_EPSILON));
    return taken > 0 ? taken : 0;
}

double reduction_held(double amount, const Balance& on_date, const Balance& least_from) {
    if (nothing_on_hand(on_date)) return 0;
    return lowering_held(share_of_units_held(amount, least_from.quantity, on_date.quantity), on_date, least_from);
}

void refuse_value_where_goods_are_out(db::Connection& conn, qint64 item_id, const QString& date, double amount,
                                      const QString& action, bool a_void) {
    if (std::nearbyint(amount) == 0) return;
    double held = current_balance(conn, item_id, {.as_of_date = date}).quantity;
    if (held > STOCK_EPSILON) return;
    const auto now = stock_guard::read_now(conn, item_id, date);
    if (!now || now->on_date.quantity <= STOCK_EPSILON) return;
    // The first later day at whose end the stored moves hold the item again.
    QString back;
    for (const db::Row& day : db::query(conn,
                                        QStringLiteral("SELECT move_date, TOTAL(CASE WHEN move_type = 'IN' THEN "
                                                       "quantity ELSE -quantity END) AS q FROM inventory_moves WHERE "
                                                       "item_id = ? AND move_date > ? GROUP BY move_date "
                                                       "ORDER BY move_date"),
                                        {item_id, date})) {
        held += day.real(QStringLiteral("q"));
        if (held > STOCK_EPSILON) {
            back = day.text(QStringLiteral("move_date"));
            break;
        }
    }
    const QString way = back.isEmpty()
                            ? QStringLiteral("Hãy lập chứng từ khi hàng đã về lại kho.")
                            : (a_void ? QStringLiteral("Hãy lập hóa đơn hủy từ ngày %1 trở đi, khi hàng đã về lại kho.")
                                      : QStringLiteral("Hãy lập phiếu từ ngày %1 trở đi, khi hàng đã về lại kho."))
                                  .arg(date_utils::format_date_vn(back));
    throw RefusalError(QStringLiteral("Không thể %1 ngày %2: ngày đó trong kho không còn '%3' (hàng đã xuất theo các "
                                      "chứng từ về sau được hủy: %4), nên không có hàng nào nhận phần %5 đồng của "
                                      "hàng còn giữ, dù không tính các chứng từ đã hủy thì hàng vẫn còn. %6")
                           .arg(action, date_utils::format_date_vn(date), item_words(conn, item_id), now->voided,
                                numtext::money(std::abs(std::nearbyint(amount))), way));
}

double lower_stock_value(db::Connection& conn, qint64 item_id, const QString& date, double amount, qint64 voucher_id,
                         const QString& note, bool by_units) {
    db::Tx tx(conn);
    const auto now = stock_guard::read_now(conn, item_id, date);
    const Balance held = now ? now->on_date : current_balance(conn, item_id, {.as_of_date = date});
    const Balance through = now ? now->least_from : held_through(conn, item_id, date);
    // Only the units still held through every later day the item moves on
    // carry the reduction, never more than the least value they hold on any
    // of those days: what later issues took went out at the old cost, and
    // the reduction of those goods is the cost of sales'.
    const double taken = by_units ? reduction_held(amount, held, through) : lowering_held(amount, held, through);
    if (!(taken > 0)) return 0;
    refuse_value_where_goods_are_out(
        conn, item_id, date, taken,
        by_units ? QStringLiteral("giảm giá hàng mua") : QStringLiteral("điều chỉnh hóa đơn"));
    if (!db::shift_stock_value(conn, item_id, date, -taken, voucher_id, note)) return 0;
    tx.commit();
    return taken;
}

// ---------------------------------------------------------------- stocktake counts

StocktakeResult record_stocktake(db::Connection& conn, qint64 item_id, const QString& count_date, double actual_qty,
                                 const QString& note, const std::optional<qint64>& warehouse_id) {
    db::Tx tx(conn);
    // The book quantity of the count date: what the books say was there on
    // the day that was counted, not what later moves made of it.
    const double book_qty =
        current_balance(conn, item_id, {.warehouse_id = warehouse_id, .as_of_date = count_date}).quantity;
    db::exec(conn,
             QStringLiteral("INSERT INTO inventory_counts (count_date, item_id, warehouse_id, book_qty, actual_qty, "
                            "note) VALUES (?, ?, ?, ?, ?, ?)"),
             {count_date, item_id, opt_id(warehouse_id), book_qty, actual_qty, note});
    tx.commit();
    return StocktakeResult{book_qty, actual_qty - book_qty};
}

std::vector<db::Row> stocktake_comparison(db::Connection& conn, const QString& f, const QString& t) {
    return db::query(conn,
                     QStringLiteral("SELECT ic.count_date, i.code, i.name, i.unit, w.code AS warehouse_code, "
                                    "ic.book_qty, ic.actual_qty, ic.actual_qty - ic.book_qty AS variance, ic.note "
                                    "FROM inventory_counts ic JOIN items i ON i.id = ic.item_id "
                                    "LEFT JOIN warehouses w ON w.id = ic.warehouse_id "
                                    "WHERE ic.count_date BETWEEN ? AND ? ORDER BY ic.count_date, i.code"),
                     {f, t});
}

std::vector<db::Row> wip_materials(db::Connection& conn) {
    return db::query(conn, QStringLiteral("SELECT id, code, name, unit FROM items "
                                          "WHERE active=1 AND account_code IN ('152', '153', '156') ORDER BY code"));
}

qint64 write_unplaced_move(db::Connection& conn, db::StockMove move) {
    move.warehouse_id = default_warehouse_id(conn);
    return db::write_stock_move(conn, move);
}

double returnable_on(const std::vector<std::pair<QString, double>>& daily, const QString& date) {
    double running = 0;
    size_t i = 0;
    for (; i < daily.size() && daily[i].first <= date; ++i) running += daily[i].second;
    double least = running;
    for (; i < daily.size(); ++i) {
        running += daily[i].second;
        least = std::min(least, running);
    }
    return least;
}

void refuse_return_beyond(const std::vector<std::pair<QString, double>>& daily, const QString& date, double quantity,
                          bool never_issued) {
    const double available = returnable_on(daily, date);
    if (quantity <= available + STOCK_EPSILON) return;
    throw RefusalError(
        QStringLiteral("Số lượng nhập lại (%1) vượt quá số đã xuất còn có thể trả (%2).")
            .arg(numtext::repr(quantity), never_issued ? QStringLiteral("0") : numtext::repr(available)));
}

}  // namespace inventory

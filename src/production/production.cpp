// Job costing by production order: orders and their collected cost, cost
// entries and allocations, material issues and returns, finished-goods
// receipts, and the deletion of an order's vouchers.
#include "production/production.h"

#include "core/amount_split.h"
#include "core/column_text.h"
#include "core/date_utils.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "ledger/partner_accounts.h"
#include "ledger/voucher_approval.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"

#include <SQLiteCpp/Statement.h>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace production {
namespace {

const QString ORDER_NOT_FOUND = QStringLiteral("Không tìm thấy lệnh sản xuất.");
const QString CLOSED = QStringLiteral("closed");

// The material cost of the movements of one order, or of each order when
// grouped: issues add and returns take off the whole-đồng value their
// journal lines hold (the database stores journal amounts as ROUND(x, 0) of
// the same product). Its one parameter is RETURN_NOTE.
const QString MATERIAL_COST_SUM =
    QStringLiteral("SUM(CASE WHEN move_type = 'OUT' THEN %1 WHEN move_type = 'IN' AND note = ? THEN -%1 END)")
        .arg(move_value_sql());
// The other cost of the entries of one order, or of each order when grouped.
const QString OTHER_COST_SUM = QStringLiteral("SUM(ROUND(amount, 0))");

// Gives nothing for an unknown id; order_row turns that into a refusal.
std::optional<db::Row> find_order(db::Connection& conn, qint64 order_id) {
    return db::query_one(conn, QStringLiteral("SELECT * FROM production_orders WHERE id=?"), {order_id});
}

// The order's row; refuses an unknown id.
db::Row order_row(db::Connection& conn, qint64 order_id) {
    std::optional<db::Row> order = find_order(conn, order_id);
    if (!order) throw RefusalError(ORDER_NOT_FOUND);
    return *order;
}

// Tests for 'closed' alone: a status with another value passes as open here, while
// list_open_orders asks for 'open' itself.
bool is_closed(const db::Row& order) { return order.text(QStringLiteral("status")) == CLOSED; }

// Writes the voucher and its journal lines through the posting entry point.
qint64 post_voucher(db::Connection& conn, const QString& type, const QString& voucher_no, const QString& date,
                    const QString& description, const std::vector<voucher_approval::PostingLine>& lines,
                    std::optional<qint64> partner_id = std::nullopt) {
    // The id is the one part of the result kept. Callers store it on their movements and cost
    // entries, so the voucher has to be posted before those rows are written.
    return voucher_approval::submit_or_post(conn, type, voucher_no, date, description, partner_id, lines, std::nullopt)
        .voucher_id;
}

// One line holds a debit and a credit of the same amount, so a voucher made of such lines balances
// whatever their number.
voucher_approval::PostingLine line(const QString& debit, const QString& credit, double amount, const QString& note) {
    return voucher_approval::PostingLine{debit, credit, amount, std::nullopt, note};
}

const QString FINISHED_GOODS_ACTION = QStringLiteral("nhập kho thành phẩm");

// A receipt movement of the order: returned material or finished goods,
// placed in the warehouse that takes every movement posted without one.
void insert_order_receipt(db::Connection& conn, qint64 item_id, const QString& date, double quantity, double unit_cost,
                          qint64 voucher_id, const QString& note, qint64 order_id) {
    // The order id and the note decide how the sums read this movement: RETURN_NOTE takes its
    // value off the order's material cost, FINISHED_GOODS_NOTE makes it count in
    // order_received_quantity. A receipt with another note would be seen by neither.
    inventory::write_unplaced_move(conn, {.item_id = item_id,
                                          .date = date,
                                          .type = QStringLiteral("IN"),
                                          .quantity = quantity,
                                          .unit_cost = unit_cost,
                                          .voucher_id = voucher_id,
                                          .note = note,
                                          .production_order_id = order_id});
}

void insert_cost_entry(db::Connection& conn, qint64 order_id, const QString& date, const QString& description,
                       double amount, const QString& element, qint64 voucher_id) {
    // Stores the amount as given. Callers pass whole đồng, and one of them passes an amount below
    // 0: the work in progress that a received order hands on.
    db::exec(conn,
             QStringLiteral("INSERT INTO order_cost_entries (order_id, entry_date, description, amount, element, "
                            "voucher_id) VALUES (?, ?, ?, ?, ?, ?)"),
             {order_id, date, description, amount, element, voucher_id});
}

// An order that already has finished goods takes no second receipt.
void refuse_received(db::Connection& conn, qint64 order_id, const QString& message) {
    // Goes by the receipt movements, not by the status, so an order that holds finished goods is
    // refused even if its row does not say 'closed'.
    if (order_received_quantity(conn, order_id) > 0) throw RefusalError(message);
}

// The finished goods take the whole collected cost off work in progress on
// their date, so they cannot come before a cost of the order: the day between
// would hold less than nothing of the order.
void refuse_before_last_cost(db::Connection& conn, qint64 order_id, const QString& date) {
    // Takes the later of the last movement and the last cost entry. MAX over no rows is NULL and
    // the outer MAX skips NULLs, so an order with neither gives an empty text and sets no limit.
    const QString last =
        db::scalar(conn,
                   QStringLiteral("SELECT MAX(d) FROM ("
                                  "SELECT MAX(move_date) AS d FROM inventory_moves "
                                  "WHERE production_order_id = ?1 UNION ALL "
                                  "SELECT MAX(entry_date) FROM order_cost_entries WHERE order_id = ?1)"),
                   {order_id})
            .toString();
    // The dates are compared as text, which follows the calendar as long as they are written
    // year-month-day. With a last cost on 2024-03-15, a receipt on 2024-03-14 is refused and one
    // on 2024-03-15 is accepted.
    if (!last.isEmpty() && date < last)
        throw RefusalError(QStringLiteral("Lệnh sản xuất còn phát sinh chi phí đến ngày %1, không thể nhập thành "
                                          "phẩm vào ngày %2 trước đó.")
                               .arg(date_utils::format_date_vn(last), date_utils::format_date_vn(date)));
}

const QString ORDER_AMOUNT = QStringLiteral("Số tiền");

}  // namespace

// Builds the expression for a query that may join other tables: alias "m" gives ROUND(m.quantity *
// m.unit_cost, 0), and no alias gives the bare columns. The alias becomes part of the SQL text and
// is not bound, so it has to be a name fixed in the code.
QString move_value_sql(const QString& alias) {
    const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("ROUND(%1quantity * %1unit_cost, 0)").arg(prefix);
}

QString element_label(const QString& code) {
    for (const auto& [element, label] : ORDER_COST_ELEMENTS)
        if (element == code) return label;
    // A code missing from the table is shown as it stands.
    return code;
}

// ---------------------------------------------------------------- orders and their cost

void create_order(db::Connection& conn, const QString& order_no, qint64 product_item_id, double planned_quantity,
                  const QString& start_date, const QString& note) {
    // Also called by receive_finished_goods_multi inside its own open transaction, so this Tx has
    // to work within another one.
    db::Tx tx(conn);
    // Looked up before the insert so that a number already in use is refused by name.
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM production_orders WHERE order_no=?"), {order_no}))
        throw RefusalError(QStringLiteral("Lệnh sản xuất '%1' đã tồn tại.").arg(order_no));
    // `status` is not among the columns, so a new order takes the table's default, and
    // list_open_orders shows it once that reads 'open'.
    db::exec(conn,
             QStringLiteral("INSERT INTO production_orders (order_no, product_item_id, planned_quantity, start_date, "
                            "note) VALUES (?, ?, ?, ?, ?)"),
             {order_no, product_item_id, planned_quantity, start_date, note.isNull() ? QString("") : note});
    tx.commit();
}

// A finished-goods receipt matches neither branch of the sum and adds NULL, which SUM skips:
// receiving the product does not change the order's cost. Issuing 10 at 1,000 and returning 2 at
// 1,000 gives 10,000 − 2,000 = 8,000. RETURN_NOTE is bound first because its placeholder stands in
// the select list, ahead of the order id.
double order_material_cost(db::Connection& conn, qint64 order_id) {
    return db::scalar(conn,
                      QStringLiteral("SELECT COALESCE(%1, 0) FROM inventory_moves WHERE production_order_id=?")
                          .arg(MATERIAL_COST_SUM),
                      {RETURN_NOTE, order_id})
        .toDouble();
}

// Entries below 0 count as they are: a cost of 500,000 and a carried-out amount of −120,000 give
// 380,000.
double order_other_cost(db::Connection& conn, qint64 order_id) {
    return db::scalar(
               conn,
               QStringLiteral("SELECT COALESCE(%1, 0) FROM order_cost_entries WHERE order_id=?").arg(OTHER_COST_SUM),
               {order_id})
        .toDouble();
}

// The receipts take this figure off work in progress, and both of its parts are sums of amounts
// rounded one by one. Rounding the sum instead could leave a difference of some đồng against the
// journal.
double order_total_cost(db::Connection& conn, qint64 order_id) {
    return order_material_cost(conn, order_id) + order_other_cost(conn, order_id);
}

std::unordered_map<qint64, double> order_total_costs(db::Connection& conn, const std::vector<qint64>& order_ids) {
    // The ids go in as one JSON array; each order's two sums read its
    // entries of the two cost indexes, as order_total_cost does.
    QJsonArray ids;
    // One array is one bound parameter, so the length of the list does not run into SQLite's limit
    // on the number of parameters.
    for (const qint64 id : order_ids) ids.append(id);
    std::unordered_map<qint64, double> costs;
    costs.reserve(order_ids.size());
    // The array is bound before RETURN_NOTE because json_each stands first in the SQL text.
    // DISTINCT makes a repeated id one row. The query does not look at production_orders, so each
    // id given gets an entry, with 0 when it has no cost or belongs to no order; an empty list
    // gives an empty map.
    db::query_each(conn,
                   QStringLiteral("WITH ids(id) AS MATERIALIZED (SELECT DISTINCT value FROM json_each(?)) "
                                  "SELECT ids.id, "
                                  "COALESCE((SELECT %1 FROM inventory_moves WHERE production_order_id = ids.id), 0) + "
                                  "COALESCE((SELECT %2 FROM order_cost_entries WHERE order_id = ids.id), 0) "
                                  "FROM ids")
                       .arg(MATERIAL_COST_SUM, OTHER_COST_SUM),
                   {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)), RETURN_NOTE},
                   [&](const db::Row& row) { costs[row[0].toLongLong()] = row[1].toDouble(); });
    return costs;
}

// Counts what came in and takes nothing off for goods that left later, so the figure stays above 0
// after the goods are sold and still marks the order as received.
double order_received_quantity(db::Connection& conn, qint64 order_id) {
    return db::scalar(conn,
                      QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM inventory_moves "
                                     "WHERE production_order_id=? AND move_type='IN' AND note=?"),
                      {order_id, FINISHED_GOODS_NOTE})
        .toDouble();
}

namespace {

// Orders with their product and collected cost, narrowed by `where` (over
// `po`) and sorted by `order_by`.
std::vector<db::Row> orders_with_cost(db::Connection& conn, const QString& where, const QString& order_by,
                                      db::Params params) {
    // Both sums read their partial index in the order of the orders, one
    // pass each, whatever the number of orders.
    params.insert(params.begin(), RETURN_NOTE);
    // Each cost is summed per order in its own subquery before the join. Joining movements and
    // entries directly would pair them: 2 movements and 3 entries would make 6 rows and count each
    // amount several times. The left joins with COALESCE keep an order without cost, at 0. `where`
    // and `order_by` are put into the SQL text, while the values `where` needs come in `params`,
    // after RETURN_NOTE.
    return db::query(conn,
                     QStringLiteral("SELECT po.*, i.code AS product_code, i.name AS product_name, "
                                    "COALESCE(m.material, 0) + COALESCE(c.other, 0) AS total_cost "
                                    "FROM production_orders po JOIN items i ON i.id = po.product_item_id "
                                    "LEFT JOIN (SELECT production_order_id AS order_id, %1 AS material "
                                    "           FROM inventory_moves WHERE production_order_id IS NOT NULL "
                                    "           GROUP BY production_order_id) m ON m.order_id = po.id "
                                    "LEFT JOIN (SELECT order_id, %2 AS other FROM order_cost_entries "
                                    "           GROUP BY order_id) c ON c.order_id = po.id "
                                    "%3 ORDER BY %4")
                         .arg(MATERIAL_COST_SUM, OTHER_COST_SUM, where, order_by),
                     params);
}

}  // namespace

std::vector<db::Row> list_orders(db::Connection& conn) {
    // Newest start date first; the id settles the order of those started on the same day.
    return orders_with_cost(conn, QString(), QStringLiteral("po.start_date DESC, po.id DESC"), {});
}

std::vector<db::Row> list_orders_started(db::Connection& conn, const QString& from, const QString& to) {
    // The period limits the start date and not the costs: an order started inside it comes with
    // everything it has collected, whatever the dates. BETWEEN includes both ends.
    return orders_with_cost(conn, QStringLiteral("WHERE po.start_date BETWEEN ? AND ?"), QStringLiteral("po.order_no"),
                            {from, to});
}

std::vector<db::Row> list_open_orders(db::Connection& conn) {
    // Reads no cost, so it does without the two grouped sums that orders_with_cost runs.
    return db::query(conn, QStringLiteral("SELECT po.id, po.order_no, i.code AS product_code, i.name AS product_name "
                                          "FROM production_orders po JOIN items i ON i.id = po.product_item_id "
                                          "WHERE po.status = 'open' ORDER BY po.order_no"));
}

std::vector<db::Row> list_products(db::Connection& conn) {
    const QString sql = QStringLiteral("SELECT id, code, name, unit FROM items WHERE active=1 %1 ORDER BY code");
    std::vector<db::Row> products = db::query(conn, sql.arg(QStringLiteral("AND account_code='155'")));
    // Without an active item on account '155' the list falls back to every active item, so that an
    // order can still be given a product.
    if (products.empty()) products = db::query(conn, sql.arg(QString()));
    return products;
}

std::vector<db::Row> list_materials(db::Connection& conn) { return inventory::wip_materials(conn); }

// ---------------------------------------------------------------- cost entries and allocation

qint64 add_order_cost(db::Connection& conn, qint64 order_id, const QString& date, double amount,
                      const QString& credit_account, const QString& voucher_no, const QString& description,
                      const QString& element, const QString& wip_account, std::optional<qint64> partner_id) {
    db::Tx tx(conn);
    // order_row refuses an unknown order before its status is read. A closed order has had its
    // cost taken off work in progress by the receipt, so a cost added afterwards would stay there
    // with no product to take it.
    if (is_closed(order_row(conn, order_id)))
        throw RefusalError(QStringLiteral("Lệnh sản xuất đã đóng, không thể ghi nhận thêm chi phí."));
    db::refuse_posting_date(conn, date);
    // Checked on the amount as entered, before it is rounded.
    db::refuse_invalid_amount(amount, ORDER_AMOUNT);
    // The entry holds what its journal line holds: whole đồng.
    const double whole = std::nearbyint(amount);
    // The test is on the rounded amount: 0.4 becomes 0 and is refused, 0.6 becomes 1 and is
    // posted. In the default rounding mode nearbyint takes a half to the even neighbour, so 0.5 is
    // refused as well, and 2.5 becomes 2.
    if (!(whole > 0)) throw RefusalError(QStringLiteral("Số tiền phải lớn hơn 0."));
    partner_accounts::refuse_missing_partner(partner_id, wip_account, credit_account);

    // Debits work in progress and credits the source of the cost. The voucher comes before the
    // entry because the entry stores its id, and both take `whole`, so the order's cost and the
    // journal agree.
    const qint64 voucher_id = post_voucher(conn, QStringLiteral("CPSX"), voucher_no, date, description,
                                           {line(wip_account, credit_account, whole, description)}, partner_id);
    insert_cost_entry(conn, order_id, date, description, whole, element, voucher_id);
    tx.commit();
    return voucher_id;
}

// Posts one voucher for all the orders, with one journal line and one cost entry per charge. The
// amounts are filtered first, then every order is checked, and writing starts after that, so one
// closed order stops the whole allocation.
qint64 allocate_order_cost(db::Connection& conn, const std::vector<Allocation>& allocations, const QString& date,
                           const QString& credit_account, const QString& voucher_no, const QString& description,
                           const QString& element, const QString& wip_account, std::optional<qint64> partner_id) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    // One amount that will be posted. `order_no` stays empty until the order is read below.
    struct Charge {
        qint64 order_id;
        QString order_no;
        double amount;
    };
    std::vector<Charge> charges;
    for (const Allocation& a : allocations) {
        // A row without an amount is an order the user left out, not an error.
        if (!a.amount) continue;
        db::refuse_invalid_amount(*a.amount, ORDER_AMOUNT);
        const double whole = std::nearbyint(*a.amount);
        // An amount that rounds to 0 or lies below it is skipped here, where add_order_cost
        // refuses it. Amounts of 300,000, none and 0.3 leave a single charge of 300,000.
        if (whole > 0) charges.push_back({a.order_id, QString(), whole});
    }
    if (charges.empty())
        throw RefusalError(QStringLiteral("Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một lệnh sản xuất."));
    // Goes by reference because it fills in each charge's order number for the journal lines. An
    // order listed twice keeps two charges, each with its own line and entry.
    for (Charge& charge : charges) {
        const db::Row order = order_row(conn, charge.order_id);
        charge.order_no = order.text(QStringLiteral("order_no"));
        if (is_closed(order))
            throw RefusalError(
                QStringLiteral("Lệnh sản xuất %1 đã đóng, không thể phân bổ thêm chi phí.").arg(charge.order_no));
    }
    partner_accounts::refuse_missing_partner(partner_id, wip_account, credit_account);

    // The order number is added to each line's description, as the lines share their accounts and
    // would otherwise differ in nothing but the amount.
    std::vector<voucher_approval::PostingLine> lines;
    for (const Charge& charge : charges)
        lines.push_back(
            line(wip_account, credit_account, charge.amount, description + QStringLiteral(" - ") + charge.order_no));
    const qint64 voucher_id =
        post_voucher(conn, QStringLiteral("PBCPSX"), voucher_no, date, description, lines, partner_id);
    // The entries keep the plain description, since each one names its order by id. They follow
    // the same `charges` as the lines, so the two sets add up to the same total.
    for (const Charge& charge : charges)
        insert_cost_entry(conn, charge.order_id, date, description, charge.amount, element, voucher_id);
    tx.commit();
    return voucher_id;
}

namespace {

// The cost entries in the order of the lists, of one element when the two
// parameters name it (both empty: every element).
const char* const COST_ENTRIES_SQL =
    "SELECT e.entry_date, COALESCE(v.voucher_no, '') AS voucher_no, e.element, po.order_no, i.code AS product_code, "
    "i.name AS product_name, e.description, e.amount "
    "FROM order_cost_entries e JOIN production_orders po ON po.id = e.order_id "
    "JOIN items i ON i.id = po.product_item_id LEFT JOIN vouchers v ON v.id = e.voucher_id "
    "WHERE ? = '' OR e.element = ? ORDER BY e.entry_date DESC, e.id DESC";

// SQL does not treat a comparison with NULL as true, so a null element has to reach the first test
// as text. The second value may stay null: by then the first test has let every row through.
db::Params element_params(const QString& element) { return {element.isNull() ? QStringLiteral("") : element, element}; }

}  // namespace

std::vector<db::Row> list_order_cost_entries(db::Connection& conn, const QString& element) {
    // Runs the same SQL and parameters as visit_order_cost_entries, so both give the same rows in
    // the same order.
    return db::query(conn, QString::fromLatin1(COST_ENTRIES_SQL), element_params(element));
}

// Hands the rows over one at a time as SQLite steps through them, without building a vector of
// them all, and returns how many it gave. The statement stays open during the walk, so `visit`
// runs while the read is still in progress.
qint64 visit_order_cost_entries(db::Connection& conn, const QString& element, const CostEntryVisitor& visit) {
    SQLite::Statement stmt(conn, COST_ENTRIES_SQL);
    db::bind_all(stmt, element_params(element));
    qint64 count = 0;
    // The same object is refilled for each row, so a visitor that wants to keep a row has to copy
    // its contents before returning.
    CostEntryView entry;
    while (stmt.executeStep()) {
        // The numbers are positions in the select list of COST_ENTRIES_SQL: a column added or
        // moved there has to be followed here.
        entry.entry_date = db::column_text(stmt.getColumn(0));
        entry.voucher_no = db::column_text(stmt.getColumn(1));
        entry.element = db::column_text(stmt.getColumn(2));
        entry.order_no = db::column_text(stmt.getColumn(3));
        entry.product_code = db::column_text(stmt.getColumn(4));
        entry.product_name = db::column_text(stmt.getColumn(5));
        entry.description = db::column_text(stmt.getColumn(6));
        entry.amount = stmt.getColumn(7).getDouble();
        visit(entry);
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------- material

inventory::IssueResult issue_material(db::Connection& conn, qint64 order_id, qint64 item_id, double quantity,
                                      const QString& date, const QString& voucher_no, const QString& description,
                                      const QString& wip_account) {
    db::Tx tx(conn);
    // Looks the order up and tests its status before the stock is touched; an unknown id is
    // refused by order_row.
    if (is_closed(order_row(conn, order_id)))
        throw RefusalError(QStringLiteral("Lệnh sản xuất đã đóng, không thể xuất thêm NVL."));
    db::refuse_posting_date(conn, date);
    // record_export writes the issue against `wip_account`. The order id passed with it is what
    // makes the issue count in order_material_cost and in later returns.
    const inventory::IssueResult issued = inventory::record_export(
        conn, item_id, date, quantity, wip_account, voucher_no, description, {.production_order_id = order_id});
    tx.commit();
    return issued;
}

IssuedAndReturned material_issued_and_returned(db::Connection& conn, qint64 order_id, qint64 item_id) {
    // An aggregate without GROUP BY gives one row even when nothing matches, so the result can be
    // dereferenced; COALESCE then makes the three figures 0. `issued_value` is left unrounded
    // because it serves to find an average unit cost. Issues of 10 at 1,000 and 5 at 1,300 give a
    // quantity of 15 and a value of 16,500. Returns do not reduce either figure.
    const db::Row row = *db::query_one(
        conn,
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN move_type='OUT' THEN quantity END), 0) AS issued_qty, "
                       "COALESCE(SUM(CASE WHEN move_type='OUT' THEN quantity * unit_cost END), 0) AS issued_value, "
                       "COALESCE(SUM(CASE WHEN move_type='IN' AND note=? THEN quantity END), 0) AS returned_qty "
                       "FROM inventory_moves WHERE production_order_id=? AND item_id=?"),
        {RETURN_NOTE, order_id, item_id});
    return {row.real(QStringLiteral("issued_qty")), row.real(QStringLiteral("issued_value")),
            row.real(QStringLiteral("returned_qty"))};
}

// Puts unused material back into stock and takes its value off the order. The move and the journal
// line use the average cost of the order's own issues of that item.
qint64 return_material(db::Connection& conn, qint64 order_id, qint64 item_id, double quantity, const QString& date,
                       const QString& voucher_no, const QString& description, const QString& wip_account) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    db::refuse_invalid_quantity(quantity, QStringLiteral("Số lượng nhập lại"));
    // Once the receipt has moved the order's cost to the product, a return would credit work in
    // progress with value that is no longer there.
    if (is_closed(order_row(conn, order_id)))
        throw RefusalError(QStringLiteral("Lệnh sản xuất đã đóng, không thể nhập lại NVL."));
    const IssuedAndReturned used = material_issued_and_returned(conn, order_id, item_id);
    // What the order holds on the return's day and keeps holding after it.
    std::vector<std::pair<QString, double>> daily;
    // Gives the net change of each day, issues above 0 and returns below, sorted by date. A
    // finished-goods receipt of the same item falls to the ELSE and counts 0, since it did not
    // come out of the order's material.
    db::query_each(conn,
                   QStringLiteral("SELECT move_date, SUM(CASE WHEN move_type = 'OUT' THEN quantity "
                                  "WHEN move_type = 'IN' AND note = ? THEN -quantity ELSE 0 END) "
                                  "FROM inventory_moves WHERE production_order_id = ? AND item_id = ? "
                                  "GROUP BY move_date ORDER BY move_date"),
                   {RETURN_NOTE, order_id, item_id},
                   [&](const db::Row& row) { daily.emplace_back(row[0].toString(), row[1].toDouble()); });
    // The days are needed, not just the balance. With 10 issued on the 1st and 4 returned on the
    // 5th, 6 remain; a return of 8 dated the 3rd fits the 10 held that day but would leave −2 on
    // the 5th. The last argument says that the order has neither issued nor returned this item.
    inventory::refuse_return_beyond(daily, date, quantity, used.issued_qty == 0 && used.returned_qty == 0);
    // Back at what the order was charged for it, not at today's stock cost.
    const double avg_cost = used.issued_qty != 0 ? used.issued_value / used.issued_qty : 0.0;
    // With 15 issued for 16,500 the average is 1,100, so returning 2 gives 2,200.
    const double amount = quantity * avg_cost;
    const QString account = inventory::item_account(conn, item_id);

    // The watch is opened before the first write and checked after the last, within the
    // transaction: if the check throws, the voucher and the movement are not committed.
    stock_guard::Watch watch(conn);
    // The reverse of an issue: debits the item's own account and credits work in progress.
    const qint64 voucher_id = post_voucher(conn, QStringLiteral("NLNVL"), voucher_no, date, description,
                                           {line(account, wip_account, amount, RETURN_NOTE)});
    // Carries RETURN_NOTE, which the cost sums and the daily query above look for. With another
    // note the return would leave the order's cost and the returnable quantity unchanged.
    insert_order_receipt(conn, item_id, date, quantity, avg_cost, voucher_id, RETURN_NOTE, order_id);
    watch.check(QStringLiteral("nhập lại nguyên vật liệu"));
    tx.commit();
    return voucher_id;
}

// ---------------------------------------------------------------- finished goods

Receipt receive_finished_goods(db::Connection& conn, qint64 order_id, double quantity, const QString& date,
                               const QString& voucher_no, const QString& description, const QString& wip_account) {
    // Receives one product for the whole collected cost and closes the order. The refusals come
    // first, then the voucher, the movement and the status, all in one transaction.
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    // Has to come before the division below, which uses the quantity as its divisor.
    db::refuse_invalid_quantity(quantity, QStringLiteral("Số lượng thành phẩm nhập kho"));
    const db::Row order = order_row(conn, order_id);
    if (is_closed(order)) throw RefusalError(QStringLiteral("Lệnh sản xuất đã đóng."));
    // The same sum that the order lists show as `total_cost`, read once so that the journal line
    // and the unit cost start from one figure.
    const double total_cost = order_total_cost(conn, order_id);
    refuse_received(conn, order_id,
                    QStringLiteral("Lệnh sản xuất này đã nhập thành phẩm trước đó. Phiên bản hiện tại chỉ hỗ trợ "
                                   "nhập thành phẩm một lần cho mỗi lệnh sản xuất."));
    refuse_before_last_cost(conn, order_id, date);
    // Left unrounded: 1,000,000 over 3 units is 333,333.33…, and rounding it to 333,333 would make
    // the stock worth 1 đồng less than the journal line, which carries the full 1,000,000.
    const double unit_cost = total_cost / quantity;
    const qint64 product_id = order.integer(QStringLiteral("product_item_id"));
    const QString account = inventory::item_account(conn, product_id);

    stock_guard::Watch watch(conn);
    // Debits the product's account and credits work in progress with the whole cost, so nothing of
    // this order stays there.
    const qint64 voucher_id =
        post_voucher(conn, QStringLiteral("NTP"), voucher_no, date, description,
                     {line(account, wip_account, total_cost, QStringLiteral("Nhập kho thành phẩm"))});
    insert_order_receipt(conn, product_id, date, quantity, unit_cost, voucher_id, FINISHED_GOODS_NOTE, order_id);
    // From here on the cost, allocation, issue and return methods refuse the order. The status
    // changes in the transaction that writes the receipt, so neither is saved without the other.
    db::exec(conn, QStringLiteral("UPDATE production_orders SET status='closed' WHERE id=?"), {order_id});
    watch.check(FINISHED_GOODS_ACTION);
    tx.commit();
    return {voucher_id, unit_cost};
}

// Splits an order's cost, less the closing work in progress, over several products under one
// voucher. All figures are checked and all shares worked out first; then come the follow-on order
// if there is one, the voucher, the cost entries, the movements and output rows, and last the
// closing of the order.
MultiReceipt receive_finished_goods_multi(db::Connection& conn, qint64 order_id, const std::vector<OutputLine>& outputs,
                                          const QString& date, const QString& voucher_no, const QString& description,
                                          const QString& method, double wip_end_value, const QString& wip_account) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    if (outputs.empty()) throw RefusalError(QStringLiteral("Chưa khai báo sản phẩm đầu ra nào."));
    const bool ratio = method == METHOD_RATIO;
    // A method that is neither of the two is refused rather than treated as one of them, because
    // the same weights mean different things under each.
    if (!ratio && method != METHOD_COEFFICIENT) throw RefusalError(QStringLiteral("Phương pháp phân bổ không hợp lệ."));
    if (is_closed(order_row(conn, order_id))) throw RefusalError(QStringLiteral("Lệnh sản xuất đã đóng."));
    refuse_received(conn, order_id,
                    QStringLiteral("Lệnh sản xuất này đã nhập thành phẩm trước đó. Mỗi lệnh sản xuất chỉ hỗ trợ nhập "
                                   "thành phẩm một lần."));
    refuse_before_last_cost(conn, order_id, date);
    // Checked before the value is rounded and compared with the collected cost.
    db::refuse_invalid_amount(wip_end_value, QStringLiteral("Giá trị sản phẩm dở dang cuối kỳ"));
    const double total_cost = order_total_cost(conn, order_id);
    // Whole đồng, as the journal line that carries it.
    wip_end_value = numtext::sql_round(wip_end_value, 0);
    // Compares the rounded value with a cost that is itself a sum of whole đồng, so a closing
    // value equal to the cost passes here and is stopped by the next test.
    if (wip_end_value < 0 || wip_end_value > total_cost)
        throw RefusalError(
            QStringLiteral("Giá trị sản phẩm dở dang cuối kỳ không hợp lệ (phải từ 0 đến tổng chi "
                           "phí đã tập hợp)."));
    const double distributable = total_cost - wip_end_value;
    // With a cost of 1,000,000 and closing work in progress of 1,000,000 nothing is left for the
    // products, and the receipt is refused. An order without cost ends here as well.
    if (!(distributable > 0))
        throw RefusalError(
            QStringLiteral("Không còn chi phí để phân bổ cho thành phẩm (kiểm tra lại SP dở dang "
                           "cuối kỳ)."));
    // Every output is checked before a weight is computed, since the quantity is later a divisor
    // and one bad figure would distort the shares of all the products.
    for (const OutputLine& output : outputs) {
        db::refuse_invalid_figure(output.quantity, QStringLiteral("Số lượng sản phẩm đầu ra"));
        db::refuse_invalid_figure(output.weight, QStringLiteral("Hệ số/tỷ lệ sản phẩm đầu ra"));
        if (!(output.quantity > 0)) throw RefusalError(QStringLiteral("Số lượng từng sản phẩm đầu ra phải lớn hơn 0."));
        if (!(output.weight > 0))
            throw RefusalError(QStringLiteral("Hệ số/tỷ lệ từng sản phẩm đầu ra phải lớn hơn 0."));
    }
    std::vector<double> weights;
    double total_weight = 0;
    for (const OutputLine& output : outputs) {
        // A percentage is the weight itself; a coefficient is multiplied by the quantity. Under
        // coefficients, 10 units at 1 and 5 units at 2 both weigh 10 and take half of the cost
        // each.
        weights.push_back(ratio ? output.weight : output.quantity * output.weight);
        total_weight += weights.back();
    }
    // Applies to percentages alone, as coefficients have no set total. The margin leaves room for
    // rounded entries: a sum of 99.995 passes, 99.9 is refused.
    if (ratio && std::abs(total_weight - 100) > 0.01)
        throw RefusalError(
            QStringLiteral("Tổng tỷ lệ phân bổ phải bằng 100% (hiện tại: %1%).").arg(numtext::fixed(total_weight, 2)));

    // Whole đồng that add up to what is distributed: each journal line, stock
    // value and output row holds the same amount.
    const std::vector<double> shares = amount_split::whole_dong(distributable, weights);
    const QString note = QStringLiteral("Nhập kho thành phẩm (đa sản phẩm)");
    MultiReceipt receipt;
    std::vector<voucher_approval::PostingLine> lines;
    // `shares`, `weights` and `outputs` are matched by position. With 900,000 to distribute and
    // equal weights for 10 and 5 units, each line takes 450,000 and the unit costs are 45,000 and
    // 90,000.
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputLine& output = outputs[i];
        lines.push_back(line(inventory::item_account(conn, output.item_id), wip_account, shares[i], note));
        // The result keeps the order of `outputs`; the loop that writes the movements below pairs
        // it with `weights` by the same index.
        receipt.outputs.push_back({output.item_id, output.quantity, shares[i] / output.quantity, shares[i]});
    }
    // The closing work in progress goes on, in a follow-on order of the same
    // product that takes it as its first cost: the received order is closed,
    // so nothing of it may stay on 154.
    std::optional<qint64> follow_on;
    QString follow_on_no;
    // Without closing work in progress no order is opened and the voucher has just the product
    // lines.
    if (wip_end_value > 0) {
        const db::Row order = order_row(conn, order_id);
        const QString base = order.text(QStringLiteral("order_no")) + QStringLiteral("-DD");
        follow_on_no = base;
        // Tries the plain suffix first, then adds numbers from 2: for an order L1 it tries L1-DD,
        // L1-DD2, L1-DD3 until one is free. create_order would refuse a number in use and stop the
        // receipt.
        for (int n = 2;
             db::query_one(conn, QStringLiteral("SELECT 1 FROM production_orders WHERE order_no=?"), {follow_on_no});
             ++n)
            follow_on_no = base + QString::number(n);
        // The new order starts on the receipt's date and keeps the full planned quantity of the
        // old one.
        create_order(conn, follow_on_no, order.integer(QStringLiteral("product_item_id")),
                     order.real(QStringLiteral("planned_quantity")), date,
                     QStringLiteral("Dở dang chuyển tiếp từ lệnh ") + order.text(QStringLiteral("order_no")));
        // create_order returns nothing, so the id is read from the connection. This has to come
        // before the next insert, which would replace it.
        follow_on = db::last_insert_id(conn);
        // Debits and credits the same account, so its balance does not change. What moves the
        // value from one order to the other is the pair of cost entries below.
        lines.push_back(line(wip_account, wip_account, wip_end_value,
                             QStringLiteral("Chuyển chi phí dở dang sang lệnh ") + follow_on_no));
    }
    stock_guard::Watch watch(conn);
    // Posted once all the lines are known: the product lines and the carried one share this
    // voucher, so they are deleted together.
    receipt.voucher_id = post_voucher(conn, QStringLiteral("NTP"), voucher_no, date, description, lines);
    if (follow_on) {
        // The follow-on's entry first: it is the one the line's debit of work
        // in progress belongs to.
        insert_cost_entry(conn, *follow_on, date, QStringLiteral("Chi phí dở dang chuyển tiếp"), wip_end_value,
                          WIP_CARRY_ELEMENT, receipt.voucher_id);
        const QString carried = QStringLiteral("Chi phí dở dang chuyển sang lệnh ") + follow_on_no;
        // Brings the received order's cost down to what its products took: 1,000,000 collected and
        // 200,000 carried on leave 800,000. Together with the follow-on's entry it adds up to 0.
        // The sign matters to remove_order_voucher, which finds the follow-on by the entry above
        // 0.
        insert_cost_entry(conn, order_id, date, carried, 0.0 - wip_end_value, WIP_CARRY_ELEMENT, receipt.voucher_id);
        receipt.follow_on_order_id = follow_on;
        receipt.follow_on_order_no = follow_on_no;
    }
    // Writes each product twice: as a stock movement, and as an `order_outputs` row, which
    // list_output_entries reads.
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputResult& result = receipt.outputs[i];
        insert_order_receipt(conn, result.item_id, date, result.quantity, result.unit_cost, receipt.voucher_id,
                             FINISHED_GOODS_NOTE, order_id);
        // The weight stored is the computed one. Under coefficients, 10 units at 2 are kept as 20,
        // not as 2; under percentages it is the figure entered.
        db::exec(
            conn,
            QStringLiteral("INSERT INTO order_outputs (order_id, item_id, quantity, weight, unit_cost, voucher_id) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {order_id, result.item_id, result.quantity, weights[i], result.unit_cost, receipt.voucher_id});
    }
    // Done after the follow-on order exists and holds its first cost, so the closed order leaves
    // no work in progress behind.
    db::exec(conn, QStringLiteral("UPDATE production_orders SET status='closed' WHERE id=?"), {order_id});
    watch.check(FINISHED_GOODS_ACTION);
    tx.commit();
    return receipt;
}

std::vector<db::Row> list_output_entries(db::Connection& conn) {
    // `amount` is the quantity times an unrounded unit cost, which gives back the product's
    // whole-đồng share up to floating-point error. The voucher is joined on the left, so an output
    // row without one is still listed.
    return db::query(conn,
                     QStringLiteral("SELECT v.voucher_date, COALESCE(v.voucher_no, '') AS voucher_no, po.order_no, "
                                    "i.code AS item_code, i.name AS item_name, o.quantity, o.weight, o.unit_cost, "
                                    "o.quantity * o.unit_cost AS amount "
                                    "FROM order_outputs o JOIN production_orders po ON po.id = o.order_id "
                                    "JOIN items i ON i.id = o.item_id LEFT JOIN vouchers v ON v.id = o.voucher_id "
                                    "ORDER BY v.voucher_date DESC, o.id DESC"));
}

// ---------------------------------------------------------------- an order's vouchers

std::vector<db::Row> list_order_vouchers(db::Connection& conn, qint64 order_id) {
    // Each movement at the value of its journal line; each entry at its
    // whole-đồng amount, the receipt's carried work in progress (below 0)
    // counted as cost it took off.
    return db::query(conn,
                     QStringLiteral("WITH parts(voucher_id, amount, element) AS ("
                                    "SELECT voucher_id, %1, NULL FROM inventory_moves "
                                    "WHERE production_order_id = ?1 AND voucher_id IS NOT NULL UNION ALL "
                                    "SELECT voucher_id, ABS(ROUND(amount, 0)), element FROM order_cost_entries "
                                    "WHERE order_id = ?1 AND voucher_id IS NOT NULL) "
                                    "SELECT v.id, v.voucher_no, v.voucher_type, v.voucher_date, v.description, "
                                    "MIN(p.element) AS element, SUM(p.amount) AS amount "
                                    "FROM parts p JOIN vouchers v ON v.id = p.voucher_id "
                                    "GROUP BY v.id ORDER BY v.voucher_date, v.id")
                         .arg(move_value_sql()),
                     {order_id});
}

// Names a voucher for the user by its type. `element` matters for the two cost types alone, where
// the type does not tell which cost was posted.
QString order_voucher_kind(const QString& voucher_type, const QString& element) {
    if (voucher_type == QLatin1String("PXK")) return QStringLiteral("Xuất nguyên vật liệu");
    if (voucher_type == QLatin1String("NLNVL")) return QStringLiteral("Nhập lại nguyên vật liệu");
    if (voucher_type == QLatin1String("NTP")) return QStringLiteral("Nhập thành phẩm");
    if (voucher_type == QLatin1String("CPSX")) return element_label(element);
    if (voucher_type == QLatin1String("PBCPSX")) {
        const QString label = element_label(element);
        // Lowers the first letter of the label because it now stands inside a phrase; the rest
        // keeps its case.
        return QStringLiteral("Phân bổ ") + label.left(1).toLower() + label.mid(1);
    }
    // A type with no wording of its own is shown by its code.
    return voucher_type;
}

namespace {

// The numbers of the orders whose ids `ids_sql` gives, by number.
QStringList order_numbers(db::Connection& conn, const QString& ids_sql, const db::Params& params) {
    // `ids_sql` is placed in the query as a subquery and `params` are its values. Because it feeds
    // an IN test, an order whose id comes up several times is named once.
    QStringList numbers;
    for (const db::Row& r : db::query(
             conn,
             QStringLiteral("SELECT order_no FROM production_orders WHERE id IN (%1) ORDER BY order_no").arg(ids_sql),
             params))
        numbers << r.text(QStringLiteral("order_no"));
    return numbers;
}

// Refuses deleting a finished-goods receipt whose goods went out since, so
// that a warehouse would end a day holding less than nothing of them, naming
// the vouchers that took them out between the receipt and that day (the
// first warehouse and product so left, by day): they go first. A locked
// receipt is left to the deletion's own refusal.
void refuse_finished_goods_gone_out(db::Connection& conn, qint64 voucher_id, const QString& voucher_date) {
    if (db::is_date_locked(conn, voucher_date)) return;
    // Each product and warehouse the receipt brought goods into, the end of
    // each of its days from then on without them.
    const auto shortfall = db::query_one(
        conn,
        QStringLiteral(
            "WITH gone AS (SELECT item_id, COALESCE(warehouse_id, 0) AS w, MIN(move_date) AS day FROM inventory_moves "
            "WHERE voucher_id = ?1 AND move_type = 'IN' AND note = ?2 GROUP BY item_id, COALESCE(warehouse_id, 0)), "
            "days AS (SELECT m.item_id, COALESCE(m.warehouse_id, 0) AS w, m.move_date AS day, "
            "SUM(SUM(CASE m.move_type WHEN 'IN' THEN m.quantity ELSE -m.quantity END)) OVER (PARTITION BY m.item_id, "
            "COALESCE(m.warehouse_id, 0) ORDER BY m.move_date) AS held FROM inventory_moves m JOIN gone g "
            "ON g.item_id = m.item_id AND g.w = COALESCE(m.warehouse_id, 0) WHERE m.voucher_id IS NOT ?1 "
            "AND m.value_only = 0 GROUP BY m.item_id, COALESCE(m.warehouse_id, 0), m.move_date) "
            "SELECT d.item_id, d.w, d.day, d.held, g.day AS received FROM days d JOIN gone g "
            "ON g.item_id = d.item_id AND g.w = d.w WHERE d.day >= g.day AND d.held < -?3 "
            "ORDER BY d.day, d.item_id LIMIT 1"),
        {voucher_id, FINISHED_GOODS_NOTE, inventory::STOCK_EPSILON});
    // No row means that the goods can go. `held` is the running stock of an item in a warehouse
    // without this receipt. With 10 received on the 5th and 4 issued on the 8th, the 8th ends at
    // −4 and is refused; a second receipt of 6 on the 7th would make it 2 and let the deletion
    // pass. STOCK_EPSILON keeps floating-point remainders from counting as a shortage.
    if (!shortfall) return;
    const qint64 item = shortfall->integer(QStringLiteral("item_id"));
    const qint64 warehouse = shortfall->integer(QStringLiteral("w"));
    const QString day = shortfall->text(QStringLiteral("day"));
    QStringList issues;
    // Lists the issues from the day of receipt to the short day, both included, for the same item
    // and warehouse. Grouping by voucher names each one once, with its first date, even if it
    // issued the item on several rows.
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT v.voucher_no, MIN(m.move_date) AS day FROM inventory_moves m "
                                  "JOIN vouchers v ON v.id = m.voucher_id WHERE m.item_id = ?1 "
                                  "AND COALESCE(m.warehouse_id, 0) = ?2 AND m.move_type = 'OUT' "
                                  "AND m.value_only = 0 AND m.move_date >= ?3 AND m.move_date <= ?4 "
                                  "AND m.voucher_id <> ?5 GROUP BY v.id ORDER BY day, v.id"),
                   {item, warehouse, shortfall->text(QStringLiteral("received")), day, voucher_id}))
        issues << QStringLiteral("%1 ngày %2")
                      .arg(r.text(QStringLiteral("voucher_no")),
                           date_utils::format_date_vn(r.text(QStringLiteral("day"))));
    // Used twice in the message below, through the one placeholder %1.
    const QString words = inventory::item_words(conn, item);
    // The query wrote a missing warehouse as 0 so that it could be grouped and compared; here 0 is
    // turned back into no warehouse before it is put into words.
    throw RefusalError(
        QStringLiteral("Thành phẩm '%1' của chứng từ nhập thành phẩm này đã được xuất sau khi nhập (chứng từ %2): xóa "
                       "chứng từ này sẽ để %3 thiếu '%1' (tồn %4) vào cuối ngày %5. Hãy xóa hoặc sửa các chứng từ "
                       "xuất đó trước (ở màn hình đã lập ra chúng), rồi xóa chứng từ nhập thành phẩm này.")
            .arg(words, issues.join(QStringLiteral(", chứng từ ")),
                 inventory::warehouse_words(conn, warehouse == 0 ? std::nullopt : std::optional<qint64>(warehouse)),
                 numtext::g(shortfall->real(QStringLiteral("held"))), date_utils::format_date_vn(day)));
}

// The order's voucher deleted in the open transaction.
OrderVoucherDeletion remove_order_voucher(db::Connection& conn, qint64 order_id, qint64 voucher_id) {
    // Refuses an unknown order, and gives the number used in the message below and left out of
    // `others`.
    const QString order_no = order_row(conn, order_id).text(QStringLiteral("order_no"));
    const std::optional<db::Row> voucher = db::query_one(
        conn, QStringLiteral("SELECT voucher_no, voucher_type, voucher_date FROM vouchers WHERE id = ?"), {voucher_id});
    // The voucher may have been deleted since the list was read, so gone_voucher supplies the
    // message.
    if (!voucher) throw RefusalError(db::gone_voucher(conn, voucher_id).message);
    OrderVoucherDeletion deletion;
    deletion.voucher_no = voucher->text(QStringLiteral("voucher_no"));
    deletion.voucher_date = voucher->text(QStringLiteral("voucher_date"));
    // A SELECT without FROM gives one row when its WHERE holds and none otherwise, so a single
    // query answers both whether the voucher belongs to the order, through a movement or a cost
    // entry, and which cost element it carries.
    const std::optional<db::Row> own = db::query_one(
        conn,
        QStringLiteral(
            "SELECT (SELECT MIN(element) FROM order_cost_entries WHERE voucher_id = ?1) AS element "
            "WHERE EXISTS (SELECT 1 FROM inventory_moves WHERE voucher_id = ?1 AND production_order_id = ?2) "
            "OR EXISTS (SELECT 1 FROM order_cost_entries WHERE voucher_id = ?1 AND order_id = ?2)"),
        {voucher_id, order_id});
    if (!own)
        throw RefusalError(
            QStringLiteral("Chứng từ %1 không thuộc lệnh sản xuất %2.").arg(deletion.voucher_no, order_no));
    // An issue or a return has no cost entry, so its element is null; order_voucher_kind does not
    // read it for those types.
    deletion.kind =
        order_voucher_kind(voucher->text(QStringLiteral("voucher_type")), own->text(QStringLiteral("element")));

    // Finds the orders into which this voucher brought finished goods. The names are read before
    // the deletion, while the voucher's rows are still there to lead to them.
    const QString received = QStringLiteral(
        "SELECT production_order_id FROM inventory_moves WHERE voucher_id = ?1 AND production_order_id IS NOT NULL "
        "AND move_type = 'IN' AND note = ?2");
    deletion.reopened = order_numbers(conn, received, {voucher_id, FINISHED_GOODS_NOTE});
    // A receipt's closing work in progress is the first cost of the
    // follow-on order it opened: the entry above 0 of an "NTP" voucher.
    const QString follow_ons = QStringLiteral(
        "SELECT e.order_id FROM order_cost_entries e JOIN vouchers v ON v.id = e.voucher_id "
        "WHERE e.voucher_id = ?1 AND v.voucher_type = 'NTP' AND e.amount > 0");
    deletion.removed = order_numbers(conn, follow_ons, {voucher_id});
    std::vector<qint64> removed_ids;
    // The ids are kept beside the numbers because the cost entries that lead to these orders will
    // be gone when the orders are deleted below.
    for (const db::Row& r : db::query(conn, follow_ons, {voucher_id}))
        removed_ids.push_back(r.integer(QStringLiteral("order_id")));
    const QStringList touched = order_numbers(conn,
                                              QStringLiteral("SELECT production_order_id FROM inventory_moves "
                                                             "WHERE voucher_id = ?1 UNION SELECT order_id FROM "
                                                             "order_cost_entries WHERE voucher_id = ?1"),
                                              {voucher_id});
    // Collects the other orders that the deletion touches and that are not yet reported as
    // reopened or removed. Deleting from order A an allocation posted to A, B and C gives B and C,
    // so the user can be told that their cost changes too.
    for (const QString& other : touched)
        if (other != order_no && !deletion.reopened.contains(other) && !deletion.removed.contains(other))
            deletion.others << other;

    // Has to run before the deletion: it reads the receipt's own movements to learn which goods,
    // warehouses and days to test.
    refuse_finished_goods_gone_out(conn, voucher_id, deletion.voucher_date);
    // Runs in the transaction opened by the caller, as do the deletions that follow, so a refusal
    // here undoes the whole operation.
    stock_guard::delete_voucher(conn, voucher_id);
    // The follow-on orders leave with the receipt that opened them; the
    // deletion refuses one holding vouchers of its own.
    for (const qint64 id : removed_ids)
        db::exec(conn,
                 QStringLiteral("DELETE FROM production_orders WHERE id = ?1 AND status = 'open' "
                                "AND NOT EXISTS (SELECT 1 FROM inventory_moves WHERE production_order_id = ?1) "
                                "AND NOT EXISTS (SELECT 1 FROM order_cost_entries WHERE order_id = ?1)"),
                 {id});
    // Describes what was done, filled in before the rows were gone; the check and the real
    // deletion return it alike.
    return deletion;
}

}  // namespace

OrderVoucherDeletion check_order_voucher_deletion(db::Connection& conn, qint64 order_id, qint64 voucher_id) {
    // Carries out the real deletion and rolls it back, so the check meets the same refusals and
    // reports the same orders as the deletion would, and changes nothing.
    return db::rolled_back(conn, [&] { return remove_order_voucher(conn, order_id, voucher_id); });
}

OrderVoucherDeletion delete_order_voucher(db::Connection& conn, qint64 order_id, qint64 voucher_id) {
    // Runs every test again instead of relying on an earlier check, since vouchers may have been
    // added or removed in between.
    return db::in_transaction(conn, [&] { return remove_order_voucher(conn, order_id, voucher_id); });
}

}  // namespace production

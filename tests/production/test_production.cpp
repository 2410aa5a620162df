/*
 * Tests production orders from opening to receipt: material issued and returned, other costs added
 * or allocated, finished goods received, and vouchers deleted again. Costs gather on 154 under an
 * order, and a receipt moves them to 155 and closes the order, so most tests end by comparing the
 * order's cost with the balance of 154. Refusals and broken postings are checked through a text of
 * row counts and order statuses that must stay the same. The later tests follow the dates:
 * returns, receipts and deletions are judged against what the order or the stock holds on a day
 * and after it.
 */
#include "core/db.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "ledger/voucher_approval.h"
#include "production/production.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/trading_vouchers.h"

#include <cmath>
#include <functional>

namespace {

using testing_support::refusal_message;
namespace pr = production;

// Materials VT01 and VT02 (152), products TP01 and TP02 (155); the seeded
// warehouses (KHO001 the default). Orders LSX001 (TP01) and LSX002 (TP02)
// are open.
class ProductionTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        vt1 = add_item("VT01", "Thép", "152");
        vt2 = add_item("VT02", "Sơn", "152");
        tp1 = add_item("TP01", "Bàn gỗ", "155");
        tp2 = add_item("TP02", "Ghế gỗ", "155");
        o1 = order("LSX001", tp1);
        o2 = order("LSX002", tp2);
    }
    qint64 add_item(const QString& code, const QString& name, const QString& account) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', ?)",
                 {code, name, account});
        return db::last_insert_id(conn);
    }
    // Plans 100 units each time; the id is looked up by order number, so numbers must differ
    // within a test.
    qint64 order(const QString& no, qint64 product, const QString& start = "2025-01-02") {
        pr::create_order(conn, no, product, 100, start);
        return db::scalar(conn, "SELECT id FROM production_orders WHERE order_no=?", {no}).toLongLong();
    }
    // Receipts on the same date share a voucher number, as it is built from the date.
    void receive_stock(qint64 item, double qty, double cost, const QString& date = "2025-01-01") {
        inventory::record_import(conn, item, date, qty, cost, "331", "PNK-" + date, "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
    }
    // Sets the status directly, without a receipt, so that the check for a closed order can be
    // tested apart from the check for finished goods already received.
    void close(qint64 order_id) {
        db::exec(conn, "UPDATE production_orders SET status='closed' WHERE id=?", {order_id});
    }
    QString status(qint64 order_id) {
        return db::scalar(conn, "SELECT status FROM production_orders WHERE id=?", {order_id}).toString();
    }
    // Debits less credits of 154 over every journal line.
    double wip_balance() {
        // A line with 154 on both sides cancels out here, which matters for the closing value that
        // a receipt carries to a follow-on order.
        return db::scalar(conn,
                          "SELECT COALESCE(SUM(CASE WHEN debit_account='154' THEN amount ELSE 0 END) - "
                          "SUM(CASE WHEN credit_account='154' THEN amount ELSE 0 END), 0) FROM journal_lines")
            .toDouble();
    }
    // The rows of every table a production writer touches.
    QString counts() {
        QStringList out;
        for (const char* table : {"vouchers", "journal_lines", "inventory_moves", "order_cost_entries", "order_outputs",
                                  "production_orders"})
            out << QString::number(db::scalar(conn, QString("SELECT COUNT(*) FROM ") + table).toInt());
        // The statuses are added because closing or reopening an order changes no row count.
        out << db::scalar(conn, "SELECT group_concat(status) FROM production_orders").toString();
        return out.join(' ');
    }

    qint64 vt1 = 0, vt2 = 0, tp1 = 0, tp2 = 0, o1 = 0, o2 = 0;
};

// ---------------------------------------------------------------- orders and their cost

TEST_F(ProductionTest, OrdersAreUniqueByTheirExactNumber) {
    close(o2);
    EXPECT_EQ(refusal_message([&] { pr::create_order(conn, "LSX001", tp1, 5, "2025-02-01"); }),
              "Lệnh sản xuất 'LSX001' đã tồn tại.");
    EXPECT_EQ(refusal_message([&] { pr::create_order(conn, "LSX002", tp1, 5, "2025-02-01"); }),
              "Lệnh sản xuất 'LSX002' đã tồn tại.");  // closed orders keep their number
    // Numbers are compared with case, so lsx001 is a new order beside LSX001.
    pr::create_order(conn, "lsx001", tp1, 5, "2025-02-01");
    const db::Row row = *db::query_one(conn, "SELECT * FROM production_orders WHERE order_no='lsx001'");
    EXPECT_EQ(row.text("status"), "open");
    EXPECT_FALSE(row.is_null("note"));
    EXPECT_EQ(row.text("note"), "");
    EXPECT_THROW(pr::create_order(conn, "LSX009", 987654, 5, "2025-02-01"), std::exception);  // no such item
    // The two orders of the fixture and lsx001; the three failed attempts left none.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM production_orders").toInt(), 3);
}

TEST_F(ProductionTest, CollectedCostCountsIssuesLessReturnsAndTheCostEntries) {
    // An order without postings and an id that matches no order both read as 0; the reads do not
    // refuse an unknown order.
    for (qint64 id : {o1, qint64(987654)}) {
        EXPECT_EQ(pr::order_material_cost(conn, id), 0);
        EXPECT_EQ(pr::order_other_cost(conn, id), 0);
        EXPECT_EQ(pr::order_total_cost(conn, id), 0);
        EXPECT_EQ(pr::order_received_quantity(conn, id), 0);
    }
    receive_stock(vt1, 100, 10000);
    pr::issue_material(conn, o1, vt1, 100, "2025-01-05", "PXK1", "Xuất");
    pr::return_material(conn, o1, vt1, 20, "2025-01-06", "NL1", "Trả");
    pr::add_order_cost(conn, o1, "2025-01-07", 300000, "334", "CP1", "Lương", "labor");
    // 100 issued less 20 returned, at 10,000 each, is 800,000; with the 300,000 of labour the
    // order stands at 1,100,000.
    EXPECT_EQ(pr::order_material_cost(conn, o1), 800000);
    EXPECT_EQ(pr::order_other_cost(conn, o1), 300000);
    EXPECT_EQ(pr::order_total_cost(conn, o1), 1100000);
    EXPECT_EQ(pr::order_total_cost(conn, o2), 0);

    pr::receive_finished_goods(conn, o1, 10, "2025-01-08", "NTP1", "Nhập");
    EXPECT_EQ(pr::order_material_cost(conn, o1), 800000);  // finished goods are not a return
    EXPECT_EQ(pr::order_received_quantity(conn, o1), 10);  // returned material is not received
    EXPECT_EQ(wip_balance(), 0);

    // The lists read the same figures for every order at once.
    for (const db::Row& row : pr::list_orders(conn))
        EXPECT_EQ(row.real("total_cost"), pr::order_total_cost(conn, row.integer("id")))
            << row.text("order_no").toStdString();
    // So does the read of the orders named, each id once, unknown ids at 0.
    const auto costs = pr::order_total_costs(conn, {o1, o2, 987654, o1});
    // Four ids with o1 named twice give three entries.
    ASSERT_EQ(costs.size(), 3u);
    EXPECT_EQ(costs.at(o1), 1100000);
    EXPECT_EQ(costs.at(o2), 0);
    EXPECT_EQ(costs.at(987654), 0);
    EXPECT_TRUE(pr::order_total_costs(conn, {}).empty());

    const qint64 cost_voucher =
        db::scalar(conn, "SELECT voucher_id FROM order_cost_entries WHERE order_id=?", {o1}).toLongLong();
    // Deletes the voucher row itself, past the stock guard: the cost of an entry must stop
    // counting once its voucher is gone.
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {cost_voucher});
    EXPECT_EQ(pr::order_other_cost(conn, o1), 0);
}

TEST_F(ProductionTest, ListsComeNewestFirst) {
    const qint64 o3 = order("LSX003", tp1, "2025-01-02");  // same start date as LSX001, created later
    order("LSX004", tp2, "2024-12-31");
    QStringList numbers;
    for (const db::Row& row : pr::list_orders(conn)) numbers << row.text("order_no");
    // Latest start date first, then latest created. Three orders start on 2025-01-02 and come in
    // reverse order of creation; LSX004 was created last but starts earlier, so it ends the list.
    EXPECT_EQ(numbers, (QStringList{"LSX003", "LSX002", "LSX001", "LSX004"}));

    pr::add_order_cost(conn, o1, "2025-01-05", 100, "334", "CP1", "Một", "labor");
    pr::add_order_cost(conn, o3, "2025-01-05", 200, "338", "CP2", "Hai", "overhead");
    pr::add_order_cost(conn, o1, "2025-01-04", 300, "111", "CP3", "Ba");
    QStringList entries;
    for (const db::Row& row : pr::list_order_cost_entries(conn))
        entries << row.text("voucher_no") + " " + row.text("element") + " " + row.text("order_no") + " " +
                       row.text("product_code") + " " + row.text("description") + " " + row.text("amount");
    // CP2 and CP1 share a date, so the later entry leads; CP3 is a day older. CP3 was added
    // without an element and is stored as other.
    EXPECT_EQ(entries, (QStringList{"CP2 overhead LSX003 TP01 Hai 200", "CP1 labor LSX001 TP01 Một 100",
                                    "CP3 other LSX001 TP01 Ba 300"}));
    // The visit reads the same entries, in the same order.
    QStringList visited;
    // The fields arrive as views that carry their length, so the length is passed on and no
    // terminating zero is relied upon.
    const auto text = [](std::string_view t) { return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())); };
    // No element is named, so every entry is visited; the result is the number of entries visited.
    EXPECT_EQ(pr::visit_order_cost_entries(conn, QString(),
                                           [&](const pr::CostEntryView& e) {
                                               visited << text(e.voucher_no) + " " + text(e.element) + " " +
                                                              text(e.order_no) + " " + text(e.product_code) + " " +
                                                              text(e.description) + " " + QString::number(e.amount);
                                           }),
              3);
    EXPECT_EQ(visited, entries);
    ASSERT_EQ(pr::list_order_cost_entries(conn, "labor").size(), 1u);
    EXPECT_EQ(pr::element_label("overhead"), "Chi phí sản xuất chung");
    // A code without a label comes back unchanged.
    EXPECT_EQ(pr::element_label("xyz"), "xyz");
}

// ---------------------------------------------------------------- material

TEST_F(ProductionTest, IssueTagsItsMoveAndReturnGoesBackAtTheIssuedAverage) {
    // The first issue empties the stock, so the second is priced at 130 alone. The order is then
    // charged 10 x 100 + 10 x 130 = 2,300 for 20 units, an average of 115.
    receive_stock(vt1, 10, 100, "2025-01-01");
    const inventory::IssueResult first = pr::issue_material(conn, o1, vt1, 10, "2025-01-02", "PXK1", "Xuất 1");
    receive_stock(vt1, 20, 130, "2025-01-03");
    pr::issue_material(conn, o1, vt1, 10, "2025-01-04", "PXK2", "Xuất 2");
    EXPECT_EQ(first.unit_cost, 100);
    const db::Row issue = *db::query_one(conn, "SELECT * FROM inventory_moves WHERE voucher_id=?", {first.voucher_id});
    // The order id on the move is what ties the material to the order; the warehouse is the
    // default one, as none was named.
    EXPECT_EQ(issue.integer("production_order_id"), o1);
    EXPECT_EQ(issue.integer("warehouse_id"), *inventory::default_warehouse_id(conn));
    const db::Row issue_line =
        *db::query_one(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {first.voucher_id});
    EXPECT_EQ(issue_line.text("debit_account") + "/" + issue_line.text("credit_account"), "154/152");
    EXPECT_EQ(issue_line.text("note"), "");

    const pr::IssuedAndReturned used = pr::material_issued_and_returned(conn, o1, vt1);
    EXPECT_EQ(used.issued_qty, 20);
    EXPECT_EQ(used.issued_value, 2300);
    EXPECT_EQ(used.returned_qty, 0);

    // Priced at what the order was charged (115), not at the stock's 130.
    const qint64 back = pr::return_material(conn, o1, vt1, 5, "2025-01-05", "NL1", "Trả");
    const db::Row move = *db::query_one(conn, "SELECT * FROM inventory_moves WHERE voucher_id=?", {back});
    EXPECT_EQ(move.real("unit_cost"), 115);
    EXPECT_EQ(move.text("move_type") + " " + move.text("note"), "IN Nhập lại NVL thừa");
    EXPECT_EQ(move.integer("production_order_id"), o1);
    const db::Row line = *db::query_one(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {back});
    // 5 units at 115 give 575, booked the opposite way to the issue.
    EXPECT_EQ(line.text("debit_account") + "/" + line.text("credit_account") + " " + line.text("amount") + " " +
                  line.text("note"),
              "152/154 575 Nhập lại NVL thừa");
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_type FROM vouchers WHERE id=?", {back}).toString(), "NLNVL");
    EXPECT_EQ(pr::material_issued_and_returned(conn, o1, vt1).returned_qty, 5);
    // A return is an IN move carrying the order's id, just as finished goods are, yet it must not
    // count as goods received.
    EXPECT_EQ(pr::order_received_quantity(conn, o1), 0);

    // What may still come back: 15, within a millionth.
    const struct {
        qint64 order, item;
        double quantity;
        const char* message;  // "" when accepted
    } cases[] = {
        {o1, vt1, 15.5, "Số lượng nhập lại (15.5) vượt quá số đã xuất còn có thể trả (15.0)."},
        {o1, vt2, 5, "Số lượng nhập lại (5.0) vượt quá số đã xuất còn có thể trả (0)."},
        {o2, vt1, 1, "Số lượng nhập lại (1.0) vượt quá số đã xuất còn có thể trả (0)."},
        {o1, vt1, 15.0000005, ""},
    };
    // The accepted case stands last because it posts: it uses up the 15 that could still come
    // back, which the first case relies on.
    for (const auto& c : cases)
        EXPECT_EQ(
            refusal_message([&] { pr::return_material(conn, c.order, c.item, c.quantity, "2025-01-06", "NL", "x"); }),
            c.message)
            << c.quantity;
}

// ---------------------------------------------------------------- refusals, in order, writing nothing

struct RefusalCase {
    // Shown in the trace, as the cases run in one loop.
    const char* name;
    // Brings the books into the state the case needs, such as a locked period or a closed order.
    // It runs before the rows are counted, so its own changes do not look like writes of the call.
    std::function<void(db::Connection&)> setup;
    std::function<void(db::Connection&)> call;
    // The exact text expected; where a case breaks several rules, it tells which one was checked
    // first.
    QString message;
};

TEST_F(ProductionTest, EveryWriterRefusesInItsOrderAndWritesNothing) {
    receive_stock(vt1, 10, 100);
    // Gives LSX002 a collected cost of 1,000, the upper limit that the closing-value cases below
    // are measured against.
    pr::add_order_cost(conn, o2, "2025-01-03", 1000, "334", "CP0", "Sẵn");
    // Serves the case of a receipt that has no cost to share out.
    const qint64 o3 = order("LSX003", tp1);  // no cost collected
    const qint64 none = 987654;
    // Locks up to 31/01, which covers the 10/01 used by the calls below.
    const auto lock = [](db::Connection& c) { db::set_locked_until(c, "2025-01-31"); };
    const auto close_o1 = [this](db::Connection&) { close(o1); };
    const auto close_o2 = [this](db::Connection&) { close(o2); };
    const auto nothing = [](db::Connection&) {};
    // Runs a, then b. Both are copied into the returned function, since it is called later from
    // the table, after this helper has returned.
    const auto both = [&](auto a, auto b) {
        return [a, b](db::Connection& c) {
            a(c);
            b(c);
        };
    };
    const QString locked = "Ngày 10/01/2025 nằm trong kỳ đã khóa sổ.";
    // The item's id is copied when the case is built, as are the order and the quantity; only the
    // connection is handed over at the call.
    const auto issue = [&](qint64 order, double qty) {
        return
            [=, item = vt1](db::Connection& c) { pr::issue_material(c, order, item, qty, "2025-01-10", "PXK", "x"); };
    };
    const auto give_back = [&](qint64 order, double qty) {
        return
            [=, item = vt1](db::Connection& c) { pr::return_material(c, order, item, qty, "2025-01-10", "NL", "x"); };
    };
    const auto cost = [&](qint64 order, double amount) {
        return [=](db::Connection& c) { pr::add_order_cost(c, order, "2025-01-10", amount, "334", "CP", "x"); };
    };
    // An amount may be missing (nullopt) as well as 0 or negative; a list with none above 0 counts
    // as nothing to allocate.
    const auto allocate = [&](std::vector<pr::Allocation> pairs) {
        return [=](db::Connection& c) { pr::allocate_order_cost(c, pairs, "2025-01-10", "334", "PB", "x"); };
    };
    const auto receive = [&](qint64 order, double qty) {
        return [=](db::Connection& c) { pr::receive_finished_goods(c, order, qty, "2025-01-10", "NTP", "x"); };
    };
    // The defaults are weights by coefficient and no closing value, so a case names only what it
    // breaks.
    const auto multi = [&](qint64 order, std::vector<pr::OutputLine> lines, QString method = "coefficient",
                           double wip = 0) {
        return [=](db::Connection& c) {
            pr::receive_finished_goods_multi(c, order, lines, "2025-01-10", "NTP", "x", method, wip);
        };
    };
    const std::vector<pr::OutputLine> one{{tp1, 10, 1}};
    // Cases that break two rules pin the order of the checks, which differs between the writers:
    // for a closed order in a locked period an issue names the order, while a return names the
    // lock. On the closing value, 1,001 of a cost of 1,000 is out of range, whereas exactly 1,000
    // is in range but leaves nothing to share out. The percentages 60 and 40.5 make the 100.50
    // quoted in the last message.
    const RefusalCase cases[] = {
        // issue: the order before the lock, then the stock engine
        {"issue closed+locked", both(close_o1, lock), issue(o1, 1), "Lệnh sản xuất đã đóng, không thể xuất thêm NVL."},
        {"issue unknown", lock, issue(none, 1), "Không tìm thấy lệnh sản xuất."},
        {"issue locked", lock, issue(o1, 1), locked},
        {"issue short", nothing, issue(o1, 10.5),
         "Số lượng xuất (10.5) vượt quá tồn kho hiện có tại ngày 10/01/2025 (10.0)."},
        // return: the lock first
        {"return closed+locked", both(close_o1, lock), give_back(o1, 1), locked},
        {"return zero", nothing, give_back(none, 0), "Số lượng nhập lại phải lớn hơn 0."},
        {"return unknown", nothing, give_back(none, 1), "Không tìm thấy lệnh sản xuất."},
        {"return closed", close_o1, give_back(o1, 1), "Lệnh sản xuất đã đóng, không thể nhập lại NVL."},
        // one cost: the order, the lock, the amount
        {"cost closed+locked", both(close_o1, lock), cost(o1, 5),
         "Lệnh sản xuất đã đóng, không thể ghi nhận thêm chi phí."},
        {"cost locked+zero", lock, cost(o1, 0), locked},
        {"cost unknown", nothing, cost(none, 5), "Không tìm thấy lệnh sản xuất."},
        {"cost negative", nothing, cost(o1, -5), "Số tiền phải lớn hơn 0."},
        // allocation: the lock, the amounts, then each order
        {"allocate locked+nothing", lock, allocate({}), locked},
        {"allocate nothing", nothing, allocate({{o1, 0.0}, {o2, std::nullopt}, {o3, -5.0}}),
         "Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một lệnh sản xuất."},
        {"allocate second closed", close_o2, allocate({{o1, 500.0}, {o2, 300.0}, {none, 1.0}}),
         "Lệnh sản xuất LSX002 đã đóng, không thể phân bổ thêm chi phí."},
        {"allocate unknown", nothing, allocate({{o1, 500.0}, {none, 1.0}}), "Không tìm thấy lệnh sản xuất."},
        // receipt: the lock first
        {"receive locked+unknown", lock, receive(none, 1), locked},
        {"receive zero", nothing, receive(o1, 0), "Số lượng thành phẩm nhập kho phải lớn hơn 0."},
        {"receive unknown", nothing, receive(none, 1), "Không tìm thấy lệnh sản xuất."},
        {"receive closed", close_o1, receive(o1, 1), "Lệnh sản xuất đã đóng."},
        // receipt with several outputs
        {"multi locked", lock, multi(none, {}), locked},
        {"multi no output", nothing, multi(none, {}), "Chưa khai báo sản phẩm đầu ra nào."},
        {"multi method", nothing, multi(none, one, "average"), "Phương pháp phân bổ không hợp lệ."},
        {"multi unknown", nothing, multi(none, {{tp1, 0, 0}}), "Không tìm thấy lệnh sản xuất."},
        {"multi closed", close_o2, multi(o2, one), "Lệnh sản xuất đã đóng."},
        {"multi wip below 0", nothing, multi(o2, one, "coefficient", -1),
         "Giá trị sản phẩm dở dang cuối kỳ không hợp lệ (phải từ 0 đến tổng chi phí đã tập hợp)."},
        {"multi wip above cost", nothing, multi(o2, one, "coefficient", 1001),
         "Giá trị sản phẩm dở dang cuối kỳ không hợp lệ (phải từ 0 đến tổng chi phí đã tập hợp)."},
        {"multi wip all", nothing, multi(o2, one, "coefficient", 1000),
         "Không còn chi phí để phân bổ cho thành phẩm (kiểm tra lại SP dở dang cuối kỳ)."},
        {"multi no cost", nothing, multi(o3, one),
         "Không còn chi phí để phân bổ cho thành phẩm (kiểm tra lại SP dở dang cuối kỳ)."},
        {"multi quantity", nothing, multi(o2, {{tp1, 1, 1}, {tp2, 0, 1}, {tp2, 1, 0}}),
         "Số lượng từng sản phẩm đầu ra phải lớn hơn 0."},
        {"multi weight", nothing, multi(o2, {{tp1, 1, 1}, {tp2, 1, 0}}),
         "Hệ số/tỷ lệ từng sản phẩm đầu ra phải lớn hơn 0."},
        {"multi ratio", nothing, multi(o2, {{tp1, 1, 60}, {tp2, 1, 40.5}}, "ratio"),
         "Tổng tỷ lệ phân bổ phải bằng 100% (hiện tại: 100.50%)."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // It is never committed, so the end of each pass rolls back the setup together with
        // anything the call did. The writers run nested inside it.
        db::Tx scratch(conn);  // each case starts from the same books
        c.setup(conn);
        // Counted after the setup, which may have closed an order and so changed the text.
        const QString before = counts();
        EXPECT_EQ(refusal_message([&] { c.call(conn); }), c.message);
        EXPECT_EQ(counts(), before);
    }
}

TEST_F(ProductionTest, AFailureHalfWayThroughAPostingLeavesNothing) {
    receive_stock(vt1, 10, 100);
    // The return case below needs material that LSX002 has received, and the stock still left lets
    // the issue case get as far as its move.
    pr::issue_material(conn, o2, vt1, 5, "2025-01-02", "PXK0", "x");
    pr::add_order_cost(conn, o1, "2025-01-02", 1000, "334", "CP0", "x");
    // Each posting is stopped at an insert after its voucher has been written, so the test fails
    // if any writer stores its parts separately.
    const struct {
        const char* table;  // the insert that fails, after the voucher and its lines
        std::function<void()> post;
    } cases[] = {
        {"inventory_moves", [&] { pr::issue_material(conn, o1, vt1, 1, "2025-01-03", "PXK", "x"); }},
        {"inventory_moves", [&] { pr::return_material(conn, o2, vt1, 1, "2025-01-03", "NL", "x"); }},
        {"order_cost_entries", [&] { pr::add_order_cost(conn, o1, "2025-01-03", 5, "334", "CP", "x"); }},
        {"order_cost_entries",
         [&] {
             // Two orders are charged here, so two entries would follow the one voucher.
             pr::allocate_order_cost(conn, {{o1, 5.0}, {o2, 6.0}}, "2025-01-03", "334", "PB", "x");
         }},
        {"inventory_moves", [&] { pr::receive_finished_goods(conn, o1, 2, "2025-01-03", "NTP", "x"); }},
        {"order_outputs",
         [&] {
             pr::receive_finished_goods_multi(conn, o1, {{tp1, 1, 1}, {tp2, 1, 1}}, "2025-01-03", "NTP", "x");
         }},
    };
    int commits = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const QString before = counts();
        // Without a WHEN clause the trigger stops any insert into the table, whichever writer
        // makes it.
        db::exec(conn, QString("CREATE TEMP TRIGGER fail_here BEFORE INSERT ON %1 "
                               "BEGIN SELECT RAISE(ABORT, 'forced failure'); END")
                           .arg(c.table));
        EXPECT_THROW(c.post(), std::exception);
        // Dropped before the next case creates a trigger under the same name.
        db::exec(conn, "DROP TRIGGER fail_here");
        EXPECT_EQ(counts(), before);
        // Nothing of it is stored by the next commit either.
        pr::create_order(conn, QString("X%1").arg(++commits), tp1, 1, "2025-01-03");
        // Only the numbers used by the failing posts are looked for; PXK0 and CP0 from the
        // preparation stay.
        EXPECT_EQ(
            db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no IN ('PXK','NL','CP','PB','NTP')").toInt(),
            0);
    }
}

TEST_F(ProductionTest, WritersNestInAnOuterTransaction) {
    {
        // The writers open their own transactions inside this one. Nothing commits the outer one,
        // so leaving the block must undo both, although each writer had finished.
        db::Tx outer(conn);
        pr::add_order_cost(conn, o1, "2025-01-02", 1000, "334", "CP1", "x");
        pr::receive_finished_goods(conn, o1, 1, "2025-01-02", "NTP1", "x");
    }  // rolled back
    // The receipt had closed the order inside the block.
    EXPECT_EQ(status(o1), "open");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), 0);
}

// ---------------------------------------------------------------- cost entries and allocation

TEST_F(ProductionTest, AllocationChargesThePositiveSharesInWholeDong) {
    const qint64 o3 = order("LSX003", tp1);
    // Only the share above 0 is charged: the 0 of LSX002 and the -100 of LSX003 give neither a
    // line nor an entry.
    const qint64 v = pr::allocate_order_cost(conn, {{o1, 500000.0}, {o2, 0.0}, {o3, -100.0}}, "2025-01-05", "334",
                                             "PB1", "Lương tháng 1", "labor");
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_type FROM vouchers WHERE id=?", {v}).toString(), "PBCPSX");
    const auto lines = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {v});
    ASSERT_EQ(lines.size(), 1u);
    // The journal line adds the order's number to the description, while the cost entry, which
    // already points to its order, keeps the description alone.
    EXPECT_EQ(lines[0].text("note"), "Lương tháng 1 - LSX001");
    EXPECT_EQ(lines[0].text("debit_account") + "/" + lines[0].text("credit_account"), "154/334");
    const auto entries = db::query(conn, "SELECT * FROM order_cost_entries WHERE voucher_id=?", {v});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text("description"), "Lương tháng 1");
    EXPECT_EQ(entries[0].text("element"), "labor");
    EXPECT_EQ(entries[0].real("amount"), 500000);

    // A fraction of a đồng never parts an entry from its line; an empty
    // description gives lines beginning with " - ".
    const qint64 w =
        pr::allocate_order_cost(conn, {{o1, 33.4}, {o2, 33.6}, {o1, 10.0}}, "2025-01-06", "338", "PB2", "");
    QStringList seen;
    for (const db::Row& l : db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=? ORDER BY id", {w}))
        seen << l.text("amount") + l.text("note");
    for (const db::Row& e : db::query(conn, "SELECT * FROM order_cost_entries WHERE voucher_id=? ORDER BY id", {w}))
        seen << e.text("amount") + "/" + e.text("order_id");
    // 33.4 becomes 33 and 33.6 becomes 34, the same in the line and in the entry. LSX001 is named
    // twice and keeps two separate shares.
    EXPECT_EQ(seen, (QStringList{"33 - LSX001", "34 - LSX002", "10 - LSX001", "33/" + QString::number(o1),
                                 "34/" + QString::number(o2), "10/" + QString::number(o1)}));
    // 500,000 + 33 + 10.
    EXPECT_EQ(pr::order_other_cost(conn, o1), 500043);
    // The 500,043 of LSX001 and the 34 of LSX002.
    EXPECT_EQ(wip_balance(), 500077);

    // The half đồng goes down to the even 1,234, in the entry and in the line alike.
    const qint64 one = pr::add_order_cost(conn, o2, "2025-01-07", 1234.5, "111", "CP1", "Điện");
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_type FROM vouchers WHERE id=?", {one}).toString(), "CPSX");
    // The amount is joined to the text by SQL, which writes a real number with its decimal point,
    // hence 1234.0.
    EXPECT_EQ(db::scalar(conn, "SELECT element || ' ' || amount FROM order_cost_entries WHERE voucher_id=?", {one})
                  .toString(),
              "other 1234.0");
    EXPECT_EQ(db::scalar(conn, "SELECT note || ' ' || amount FROM journal_lines WHERE voucher_id=?", {one}).toString(),
              "Điện 1234.0");
}

// ---------------------------------------------------------------- finished goods

TEST_F(ProductionTest, AReceiptTakesTheCollectedCostAndClosesTheOrder) {
    // 12,000,000 over 300 units divides evenly, 1,000,000 over 3 does not and its unit cost stays
    // unrounded, and the last order has no cost at all.
    const struct {
        double cost, quantity, unit_cost;
    } cases[] = {{12000000, 300, 40000}, {1000000, 3, 1000000.0 / 3}, {0, 5, 0}};
    int n = 0;
    for (const auto& c : cases) {
        const qint64 id = order(QString("LSX1%1").arg(n++), tp1);
        // A cost of 0 is refused, so the order without cost gets no entry.
        if (c.cost > 0) pr::add_order_cost(conn, id, "2025-01-05", c.cost, "334", "CP", "Lương");
        const pr::Receipt receipt = pr::receive_finished_goods(conn, id, c.quantity, "2025-01-06", "NTP", "Nhập");
        EXPECT_EQ(receipt.unit_cost, c.unit_cost);
        // An order without cost writes no line of 0 đồng: the move alone.
        const auto lines = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {receipt.voucher_id});
        ASSERT_EQ(lines.size(), c.cost > 0 ? 1u : 0u);
        for (const db::Row& line : lines) {
            EXPECT_EQ(line.text("debit_account") + "/" + line.text("credit_account") + " " + line.text("note"),
                      "155/154 Nhập kho thành phẩm");
            // The line carries the collected cost itself, not quantity times unit cost, so a unit
            // cost of 333,333.33 leaves nothing behind on 154.
            EXPECT_EQ(line.real("amount"), c.cost);
        }
        const db::Row move =
            *db::query_one(conn, "SELECT * FROM inventory_moves WHERE voucher_id=?", {receipt.voucher_id});
        EXPECT_EQ(move.integer("item_id"), tp1);
        EXPECT_EQ(move.real("quantity"), c.quantity);
        EXPECT_EQ(move.real("unit_cost"), c.unit_cost);
        EXPECT_EQ(move.text("note"), "Nhập thành phẩm");
        EXPECT_EQ(move.integer("production_order_id"), id);
        EXPECT_EQ(status(id), "closed");
        EXPECT_EQ(refusal_message([&] { pr::receive_finished_goods(conn, id, 1, "2025-01-07", "NTP", "x"); }),
                  "Lệnh sản xuất đã đóng.");
        EXPECT_EQ(refusal_message([&] { pr::issue_material(conn, id, vt1, 1, "2025-01-07", "PXK", "x"); }),
                  "Lệnh sản xuất đã đóng, không thể xuất thêm NVL.");
    }
    // All three orders were emptied, including the one whose unit cost does not divide evenly.
    EXPECT_EQ(wip_balance(), 0);

    // An order still open that somehow has finished goods takes no receipt.
    pr::add_order_cost(conn, o1, "2025-01-05", 100, "334", "CP", "x");
    pr::receive_finished_goods(conn, o1, 1, "2025-01-06", "NTP9", "x");
    // Reopened by hand while its goods remain received, so the status no longer stops a second
    // receipt and the check on the goods has to do so.
    db::exec(conn, "UPDATE production_orders SET status='open' WHERE id=?", {o1});
    EXPECT_EQ(refusal_message([&] { pr::receive_finished_goods(conn, o1, 1, "2025-01-07", "NTP", "x"); }),
              "Lệnh sản xuất này đã nhập thành phẩm trước đó. Phiên bản hiện tại chỉ hỗ trợ nhập thành phẩm một lần "
              "cho mỗi lệnh sản xuất.");
    // The receipt with several outputs has the same check with a wording of its own.
    EXPECT_EQ(refusal_message([&] {
                  pr::receive_finished_goods_multi(conn, o1, {{tp1, 1, 1}}, "2025-01-07", "NTP", "x");
              }),
              "Lệnh sản xuất này đã nhập thành phẩm trước đó. Mỗi lệnh sản xuất chỉ hỗ trợ nhập thành phẩm một lần.");
}

TEST_F(ProductionTest, MaterialAtFractionalCostsLeavesNothingOnWorkInProgress) {
    // Averages of a third: every issue's value has a fraction its line rounds.
    receive_stock(vt1, 3, 100);
    // The two receipts average (300 + 303) / 6 = 100.5 a unit.
    receive_stock(vt1, 3, 101);
    // Five single issues on 02/01 to 06/01 let rounding differences add up if the order's cost and
    // the journal were to round differently.
    for (int i = 0; i < 5; ++i)
        pr::issue_material(conn, o1, vt1, 1, "2025-01-0" + QString::number(i + 2), "PXK" + QString::number(i), "x");
    pr::return_material(conn, o1, vt1, 1, "2025-01-08", "NL", "x");
    // Shares of 33.33 and 66.67, charged as 33 and 67.
    pr::allocate_order_cost(conn, {{o1, 100.0 / 3}, {o2, 200.0 / 3}}, "2025-01-08", "334", "PB", "x");
    // Whatever the fractions of the parts, the collected cost is a whole number, which is what the
    // receipt can clear from 154 exactly.
    EXPECT_EQ(pr::order_total_cost(conn, o1), std::nearbyint(pr::order_total_cost(conn, o1)));
    pr::receive_finished_goods(conn, o1, 7, "2025-01-09", "NTP", "x");
    // LSX002 holds 67, shared by weights of 1 and 2; no exact split in whole đồng exists, yet the
    // two shares must make 67 again.
    pr::receive_finished_goods_multi(conn, o2, {{tp2, 1, 1}, {tp1, 2, 1}}, "2025-01-09", "NTP2", "x");
    EXPECT_EQ(wip_balance(), 0);
}

TEST_F(ProductionTest, SeveralOutputsShareTheCostInWholeDong) {
    struct Output {
        qint64 item;
        // The quantity and weight are what the receipt is given; the next three fields are what it
        // has to produce.
        double quantity, weight;
        // By coefficient the stored weight is quantity times weight, as in 50 x 2 = 100; by ratio
        // it is the percentage as given.
        double allocated, unit_cost, stored_weight;
    };
    // First case: 10,000,000 less the closing 1,000,000 leaves 9,000,000 for weights of 100 x 1
    // and 50 x 2, so 4,500,000 each. Third case: the percentages add up to 100.005, and 9,000,000
    // x 60 / 100.005 rounds to 5,399,730, the rest going to the second output. Last case: 100 over
    // three equal weights gives 33 and 33, and the last output takes the remaining 34, or 17 for
    // each of its 2 units.
    const struct {
        const char* name;
        double cost, wip;
        QString method;
        std::vector<Output> outputs;
    } cases[] = {
        {"coefficient",
         10000000,
         1000000,
         "coefficient",
         {{tp1, 100, 1, 4500000, 45000, 100}, {tp2, 50, 2, 4500000, 90000, 100}}},
        {"ratio", 9000000, 0, "ratio", {{tp1, 7, 60, 5400000, 5400000.0 / 7, 60}, {tp2, 1, 40, 3600000, 3600000, 40}}},
        {"ratio within 0.01",
         9000000,
         0,
         "ratio",
         {{tp1, 1, 60, 5399730, 5399730, 60}, {tp2, 1, 40.005, 3600270, 3600270, 40.005}}},
        {"a remainder",
         100,
         0,
         "coefficient",
         {{tp1, 1, 1, 33, 33, 1}, {tp1, 1, 1, 33, 33, 1}, {tp2, 2, 0.5, 34, 17, 1}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves 1,000,000 on 154, so each case is measured by the change it makes.
        const double wip_before = wip_balance();
        const qint64 id = order(QString("LSX2%1").arg(n++), tp1);
        pr::add_order_cost(conn, id, "2025-01-05", c.cost, "334", "CP", "x");
        std::vector<pr::OutputLine> lines;
        for (const Output& o : c.outputs) lines.push_back({o.item, o.quantity, o.weight});
        const pr::MultiReceipt receipt =
            pr::receive_finished_goods_multi(conn, id, lines, "2025-01-06", "NTP", "Nhập", c.method, c.wip);
        ASSERT_EQ(receipt.outputs.size(), c.outputs.size());
        const auto journal =
            db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=? ORDER BY id", {receipt.voucher_id});
        const auto moves =
            db::query(conn, "SELECT * FROM inventory_moves WHERE voucher_id=? ORDER BY id", {receipt.voucher_id});
        const auto stored =
            db::query(conn, "SELECT * FROM order_outputs WHERE voucher_id=? ORDER BY id", {receipt.voucher_id});
        // A closing value adds one journal line after those of the outputs; it has no stock move
        // and no output row.
        ASSERT_EQ(journal.size(), c.outputs.size() + (c.wip > 0 ? 1 : 0));
        ASSERT_EQ(moves.size(), c.outputs.size());
        ASSERT_EQ(stored.size(), c.outputs.size());
        for (size_t i = 0; i < c.outputs.size(); ++i) {
            const Output& want = c.outputs[i];
            EXPECT_EQ(receipt.outputs[i].allocated, want.allocated) << i;
            EXPECT_DOUBLE_EQ(receipt.outputs[i].unit_cost, want.unit_cost) << i;
            EXPECT_EQ(journal[i].real("amount"), want.allocated) << i;
            EXPECT_EQ(journal[i].text("note"), "Nhập kho thành phẩm (đa sản phẩm)");
            // The unit cost keeps its fraction, so that quantity times unit cost gives back the
            // whole amount: 7 x (5,400,000 / 7) is 5,400,000.
            EXPECT_DOUBLE_EQ(moves[i].real("quantity") * moves[i].real("unit_cost"), want.allocated) << i;
            EXPECT_EQ(moves[i].integer("item_id"), want.item);
            EXPECT_EQ(moves[i].text("note"), "Nhập thành phẩm");
            EXPECT_DOUBLE_EQ(stored[i].real("weight"), want.stored_weight) << i;
            EXPECT_DOUBLE_EQ(stored[i].real("unit_cost"), want.unit_cost) << i;
        }
        EXPECT_EQ(status(id), "closed");
        EXPECT_EQ(wip_balance() - wip_before, c.wip);  // only the declared closing value stays
        // ... carried to a follow-on order that stays open, so that it is
        // never stranded on a closed one.
        EXPECT_EQ(pr::order_total_cost(conn, id), c.cost - c.wip);
        EXPECT_EQ(receipt.follow_on_order_id.has_value(), c.wip > 0);
        if (receipt.follow_on_order_id) {
            const qint64 follow_on = *receipt.follow_on_order_id;
            // The follow-on takes the number of its order with -DD added. The counter n has
            // already moved on, hence n - 1.
            EXPECT_EQ(receipt.follow_on_order_no, QString("LSX2%1-DD").arg(n - 1));
            EXPECT_EQ(status(follow_on), "open");
            EXPECT_EQ(pr::order_total_cost(conn, follow_on), c.wip);
            // Both sides are 154: the value changes orders while the balance of the account stays
            // as it was.
            EXPECT_EQ(journal.back().text("debit_account") + journal.back().text("credit_account"), "154154");
            EXPECT_EQ(journal.back().real("amount"), c.wip);
        }
    }
    // LSX23 is the last case, with outputs of 1, 1 and 2. The received quantity adds them up
    // across different products.
    EXPECT_EQ(pr::order_received_quantity(
                  conn, db::scalar(conn, "SELECT id FROM production_orders WHERE order_no='LSX23'").toLongLong()),
              4);

    // The list: newest voucher date first, then the output recorded last.
    const auto rows = pr::list_output_entries(conn);
    // Outputs of the four cases: 2 + 2 + 2 + 3.
    ASSERT_EQ(rows.size(), 9u);
    // All the receipts have the same date, so the last output of the last case leads and the first
    // output of LSX20 comes last.
    EXPECT_EQ(rows[0].text("order_no") + " " + rows[0].text("item_code") + " " + rows[0].text("amount"),
              "LSX23 TP02 34");
    EXPECT_EQ(rows[0].text("voucher_no"), "NTP");
    EXPECT_EQ(rows[8].text("order_no") + " " + rows[8].text("item_name"), "LSX20 Bàn gỗ");
}

TEST_F(ProductionTest, DeletingTheReceiptReopensItsOrder) {
    pr::add_order_cost(conn, o1, "2025-01-05", 1000, "334", "CP1", "x");
    pr::add_order_cost(conn, o2, "2025-01-05", 2000, "334", "CP2", "x");
    const qint64 single = pr::receive_finished_goods(conn, o1, 10, "2025-01-06", "NTP1", "x").voucher_id;
    const qint64 multi =
        pr::receive_finished_goods_multi(conn, o2, {{tp1, 1, 1}, {tp2, 1, 1}}, "2025-01-06", "NTP2", "x").voucher_id;
    // A cost voucher of a third order, deleted first to show that only a receipt's deletion
    // reopens an order.
    const qint64 other_voucher = pr::add_order_cost(conn, order("LSX003", tp1), "2025-01-06", 5, "334", "CP3", "x");
    stock_guard::delete_voucher(conn, other_voucher);
    EXPECT_EQ(status(o1) + status(o2), "closedclosed");

    for (qint64 v : {single, multi}) stock_guard::delete_voucher(conn, v);
    EXPECT_EQ(status(o1) + status(o2), "openopen");
    EXPECT_EQ(pr::order_received_quantity(conn, o1), 0);
    // 1,000 of LSX001 and 2,000 of LSX002.
    EXPECT_EQ(wip_balance(), 3000);  // the cost is back on work in progress
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM order_outputs").toInt(), 0);
    // The reopened order can be received again, with another quantity: its cost of 1,000 over 4
    // units is 250.
    const pr::Receipt again = pr::receive_finished_goods(conn, o1, 4, "2025-01-07", "NTP3", "x");
    EXPECT_EQ(again.unit_cost, 250);
    EXPECT_EQ(status(o1), "closed");

    // Finished goods already sold keep the receipt.
    inventory::record_export(conn, tp1, "2025-01-08", 4, "632", "PXK9", "Bán");
    // Only the fact of a refusal is checked here; the wording is compared in the next test.
    EXPECT_NE(refusal_message([&] { stock_guard::delete_voucher(conn, again.voucher_id); }), "");
    EXPECT_EQ(status(o1), "closed");
}

// An order's vouchers listed and deleted one at a time (material of
// 10,000 issued 30 on 05/01 and 20 on 10/01, 25 returned on 12/01, labour
// of 300,000, 100,000 of a shared cost): each deletion leaves the order's
// cost and 154 as if the voucher had never been, and the guards of every
// deletion hold, each naming what to delete first.
TEST_F(ProductionTest, AnOrdersVouchersAreDeletedOneAtATimeThroughTheGuards) {
    receive_stock(vt1, 100, 10000);
    const qint64 first = pr::issue_material(conn, o1, vt1, 30, "2025-01-05", "PXK1", "Xuất").voucher_id;
    const qint64 second = pr::issue_material(conn, o1, vt1, 20, "2025-01-10", "PXK2", "Xuất").voucher_id;
    const qint64 returned = pr::return_material(conn, o1, vt1, 25, "2025-01-12", "NL1", "Trả");
    const qint64 labour = pr::add_order_cost(conn, o1, "2025-01-07", 300000, "334", "CP1", "Lương", "labor");
    const qint64 shared =
        pr::allocate_order_cost(conn, {{o1, 100000}, {o2, 50000}}, "2025-01-08", "334", "PB1", "Chung", "labor");
    // One text per voucher: date, number, kind and amount. The kind is made from the voucher type
    // and the cost element, so a shared cost of labour reads differently from a direct one.
    const auto listed = [&](qint64 order) {
        QStringList out;
        for (const db::Row& r : pr::list_order_vouchers(conn, order))
            out << r.text("voucher_date") + " " + r.text("voucher_no") + " " +
                       pr::order_voucher_kind(r.text("voucher_type"), r.text("element")) + " " +
                       QString::number(r.real("amount"), 'f', 0);
        return out;
    };
    // The vouchers come by date, not in the order they were posted, and the shared voucher shows
    // only the 100,000 charged to this order.
    EXPECT_EQ(
        listed(o1).join('|').toStdString(),
        QStringList({"2025-01-05 PXK1 Xuất nguyên vật liệu 300000", "2025-01-07 CP1 Chi phí nhân công 300000",
                     "2025-01-08 PB1 Phân bổ chi phí nhân công 100000", "2025-01-10 PXK2 Xuất nguyên vật liệu 200000",
                     "2025-01-12 NL1 Nhập lại nguyên vật liệu 250000"})
            .join('|')
            .toStdString());
    // Quantity in less quantity out, over all dates and warehouses.
    const auto held = [&](qint64 item) {
        return db::scalar(conn,
                          "SELECT COALESCE(SUM(CASE WHEN move_type='IN' THEN quantity ELSE -quantity END), 0) "
                          "FROM inventory_moves WHERE item_id=?",
                          {item})
            .toDouble();
    };
    // 300,000 + 200,000 issued, less 250,000 returned, plus 300,000 and 100,000 of costs. The
    // 700,000 on 154 also holds the 50,000 of LSX002.
    EXPECT_EQ(pr::order_total_cost(conn, o1), 650000);
    EXPECT_EQ(wip_balance(), 700000);
    const QString before = counts();

    // The first issue would leave the return of the 12th above what the
    // order received; another order's voucher, an unknown order and a
    // locked date are refused too, and nothing is written.
    const QString way = " (Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh LSX001, chọn chứng từ ";
    // Without the 30 of PXK1 the order would have received 20 by 12/01 and given back 25.
    EXPECT_EQ(refusal_message([&] { pr::delete_order_voucher(conn, o1, first); }),
              "Lệnh sản xuất LSX001 đã nhập lại VT01 ngày 12/01/2025 (chứng từ NL1): xóa chứng từ xuất này sẽ để lệnh "
              "trả lại nhiều hơn số đã nhận. Hãy xóa chứng từ nhập lại đó trước" +
                  way + "NL1 rồi bấm \"Xóa chứng từ đã chọn\").");
    EXPECT_EQ(refusal_message([&] { pr::delete_order_voucher(conn, o2, first); }),
              "Chứng từ PXK1 không thuộc lệnh sản xuất LSX002.");
    EXPECT_EQ(refusal_message([&] { pr::delete_order_voucher(conn, 987654, first); }), "Không tìm thấy lệnh sản xuất.");
    // Covers the 10/01 of the second issue, which is otherwise free to go, as the deletion further
    // down shows.
    db::set_locked_until(conn, "2025-01-31");
    EXPECT_EQ(refusal_message([&] { pr::delete_order_voucher(conn, o1, second); }),
              "Ngày 10/01/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
    // The lock has to be lifted, since the vouchers deleted below are dated in January.
    db::set_locked_until(conn, "");
    // Un-approval, which the queue cannot carry either, names the same page.
    EXPECT_EQ(refusal_message([&] { voucher_approval::unapprove_voucher(conn, labour); }),
              "Chứng từ này có chi phí lệnh sản xuất đi kèm mà hàng chờ duyệt không giữ được, nên không thể bỏ duyệt. "
              "Hãy xóa chứng từ này (Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh LSX001, chọn chứng từ ở \"Chứng "
              "từ của lệnh đang chọn\" rồi bấm \"Xóa chứng từ đã chọn\"), rồi lập lại chứng từ đúng; nếu lệnh LSX001 "
              "đã nhập thành phẩm, hãy xóa chứng từ nhập thành phẩm đó trước, ở cùng nơi.");
    EXPECT_EQ(counts(), before);

    // The second issue goes: 20 of 10,000 off the order and 154.
    const pr::OrderVoucherDeletion checked = pr::check_order_voucher_deletion(conn, o1, second);
    EXPECT_EQ(checked.voucher_no + " " + checked.kind + " " + checked.voucher_date,
              "PXK2 Xuất nguyên vật liệu 2025-01-10");
    EXPECT_EQ(counts(), before);
    // Allowed in spite of the later return: the 30 of PXK1 still cover the 25 given back, and with
    // every issue at 10,000 the return's value stays right.
    pr::delete_order_voucher(conn, o1, second);
    // 300,000 issued less 250,000 returned.
    EXPECT_EQ(pr::order_material_cost(conn, o1), 50000);
    EXPECT_EQ(pr::order_total_cost(conn, o1), 450000);
    EXPECT_EQ(wip_balance(), 500000);
    // 100 received, 30 issued and 25 returned.
    EXPECT_DOUBLE_EQ(held(vt1), 95);

    // The shared cost names the other order, which loses its share too.
    const pr::OrderVoucherDeletion both = pr::delete_order_voucher(conn, o1, shared);
    EXPECT_EQ(both.others, QStringList{"LSX002"});
    EXPECT_EQ(pr::order_total_cost(conn, o2), 0);
    EXPECT_EQ(wip_balance(), 350000);

    // A receipt carrying 50,000 on to LSX001-DD: while it stands the labour
    // of the received order stays, and while the follow-on holds a cost of
    // its own the receipt stays; then the receipt goes with its follow-on,
    // the order open again.
    const pr::MultiReceipt receipt =
        pr::receive_finished_goods_multi(conn, o1, {{tp1, 10, 1}}, "2025-01-20", "NTP1", "Nhập", "coefficient", 50000);
    // Stops the test here if there is no follow-on order, because the next line reads its id.
    ASSERT_TRUE(receipt.follow_on_order_id);
    const qint64 follow_on = *receipt.follow_on_order_id;
    EXPECT_EQ(refusal_message([&] { pr::delete_order_voucher(conn, o1, labour); }),
              "Lệnh sản xuất LSX001 đã nhập thành phẩm (chứng từ NTP1); hãy xóa chứng từ nhập thành phẩm đó trước"
              " (Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh LSX001, chọn chứng từ nhập thành phẩm rồi bấm \"Xóa "
              "chứng từ đã chọn\").");
    // A cost of the follow-on's own. Deleting the receipt would take away the 50,000 that order
    // was opened with, so this cost must go first.
    const qint64 later = pr::add_order_cost(conn, follow_on, "2025-01-25", 7000, "334", "CP2", "Lương");
    EXPECT_EQ(refusal_message([&] { pr::delete_order_voucher(conn, o1, receipt.voucher_id); }),
              "Lệnh sản xuất LSX001-DD nhận chi phí dở dang chuyển tiếp từ chứng từ nhập thành phẩm này và đã có chứng "
              "từ CP2 của riêng nó: xóa chứng từ này sẽ để lại lệnh LSX001-DD mà không có chi phí dở dang nó đã nhận. "
              "Hãy xóa các chứng từ khác của lệnh LSX001-DD trước (Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh "
              "LSX001-DD, chọn chứng từ rồi bấm \"Xóa chứng từ đã chọn\").");
    // Deleted through the follow-on order, to which the voucher belongs.
    pr::delete_order_voucher(conn, follow_on, later);
    const pr::OrderVoucherDeletion gone = pr::delete_order_voucher(conn, o1, receipt.voucher_id);
    EXPECT_EQ(gone.reopened, QStringList{"LSX001"});
    EXPECT_EQ(gone.removed, QStringList{"LSX001-DD"});
    EXPECT_EQ(status(o1), "open");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM production_orders WHERE id=?", {follow_on}).toInt(), 0);
    // The 300,000 taken by the goods and the 50,000 carried on are together again on the reopened
    // order.
    EXPECT_EQ(pr::order_total_cost(conn, o1), 350000);
    EXPECT_EQ(wip_balance(), 350000);
    EXPECT_DOUBLE_EQ(held(tp1), 0);

    // Received again and partly sold: the receipt stays, naming the issues
    // that took its goods; with them deleted it goes.
    const qint64 again = pr::receive_finished_goods(conn, o1, 10, "2025-01-20", "NTP2", "Nhập").voucher_id;
    const qint64 sold = inventory::record_export(conn, tp1, "2025-01-22", 4, "632", "PXK9", "Bán").voucher_id;
    const qint64 sold_again = inventory::record_export(conn, tp1, "2025-01-24", 1, "632", "PXK10", "Bán").voucher_id;
    // The warehouse's wording is read from the receipt's own move, so the expected text does not
    // depend on which warehouse is the default.
    const QString warehouse = inventory::warehouse_words(
        conn, db::query_one(conn, "SELECT warehouse_id FROM inventory_moves WHERE voucher_id = ?", {again})
                  ->opt_integer("warehouse_id"));
    // Without the receipt of 10, the sale of 4 on 22/01 has nothing behind it and the stock ends
    // that day at -4. The message names the sale of the 22nd, not the one of the 24th.
    EXPECT_EQ(refusal_message([&] { pr::delete_order_voucher(conn, o1, again); }).toStdString(),
              ("Thành phẩm 'TP01 - Bàn gỗ' của chứng từ nhập thành phẩm này đã được xuất sau khi nhập (chứng từ PXK9 "
               "ngày 22/01/2025): xóa chứng từ này sẽ để " +
               warehouse +
               " thiếu 'TP01 - Bàn gỗ' (tồn -4) vào cuối ngày 22/01/2025. Hãy xóa hoặc sửa các chứng từ xuất "
               "đó trước (ở màn hình đã lập ra chúng), rồi xóa chứng từ nhập thành phẩm này.")
                  .toStdString());
    EXPECT_EQ(status(o1), "closed");
    // PXK1, CP1, NL1 and NTP2 are left; the refused deletion took none of them.
    EXPECT_EQ(listed(o1).size(), 4);
    stock_guard::delete_voucher(conn, sold);
    // With the first sale gone, the refusal moves on to the next one. Only the part that names the
    // voucher is looked for.
    EXPECT_NE(refusal_message([&] { pr::delete_order_voucher(conn, o1, again); })
                  .indexOf("(chứng từ PXK10 ngày "
                           "24/01/2025)"),
              -1);
    stock_guard::delete_voucher(conn, sold_again);
    pr::delete_order_voucher(conn, o1, again);
    EXPECT_EQ(status(o1), "open");
    EXPECT_DOUBLE_EQ(held(tp1), 0);
    (void)returned;
}

// A return goes back at the average of the issues before it: 10 issued at
// 100 on 02/01 and 10 at 200 on 04/01, 10 returned on 05/01 at 150. Either
// issue gone would leave the return's 1,500 against what the order holds
// (the order's cost and 154 at -500): refused, naming the return to delete
// first; that done, the issue goes and the return posted again is at 100.
TEST_F(ProductionTest, AnIssueCountedInALatersReturnsValueGoesAfterTheReturn) {
    receive_stock(vt1, 10, 100);
    receive_stock(vt1, 10, 200, "2025-01-03");
    // Dated before the second receipt of stock, so it is priced at 100 although that receipt is
    // already recorded.
    const qint64 first = pr::issue_material(conn, o1, vt1, 10, "2025-01-02", "PXK1", "Xuất").voucher_id;
    const qint64 second = pr::issue_material(conn, o1, vt1, 10, "2025-01-04", "PXK2", "Xuất").voucher_id;
    const qint64 returned = pr::return_material(conn, o1, vt1, 10, "2025-01-05", "NL1", "Trả");
    // 1,000 + 2,000 issued, less 10 returned at the average of 150.
    EXPECT_EQ(pr::order_material_cost(conn, o1), 1500);
    const QString before = counts();
    // Either issue alone still covers the quantity of 10 given back. The refusal is about value:
    // without one of them the average would be 200 or 100, not the 150 the return was posted at.
    for (const qint64 issue : {first, second})
        EXPECT_EQ(refusal_message([&] { pr::delete_order_voucher(conn, o1, issue); }),
                  "Lệnh sản xuất LSX001 đã nhập lại VT01 ngày 05/01/2025 (chứng từ NL1) theo giá xuất bình quân có "
                  "tính cả chứng từ xuất này: xóa chứng từ xuất này sẽ để giá trị nhập lại khác với giá lệnh đã "
                  "nhận. Hãy xóa chứng từ nhập lại đó trước (Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh LSX001, "
                  "chọn chứng từ NL1 rồi bấm \"Xóa chứng từ đã chọn\"), xóa chứng từ xuất này, rồi lập lại chứng từ "
                  "nhập lại.");
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(wip_balance(), 1500);

    pr::delete_order_voucher(conn, o1, returned);
    pr::delete_order_voucher(conn, o1, second);
    pr::return_material(conn, o1, vt1, 5, "2025-01-05", "NL2", "Trả");
    // One issue of 10 at 100 is left, less 5 returned at 100.
    EXPECT_EQ(pr::order_material_cost(conn, o1), 500);
    EXPECT_EQ(wip_balance(), 500);
    // A return recorded before an issue was not valued with it.
    const qint64 later = pr::issue_material(conn, o1, vt1, 2, "2025-01-06", "PXK3", "Xuất").voucher_id;
    pr::delete_order_voucher(conn, o1, later);
    EXPECT_EQ(wip_balance(), 500);
}

// What the order gives back is what it holds on the return's day and keeps
// holding after it; its finished goods cannot come before its last cost.
TEST_F(ProductionTest, ReturnsAndReceiptsAreCountedAsOfTheirDate) {
    receive_stock(vt1, 100, 10000);
    pr::issue_material(conn, o1, vt1, 10, "2025-01-10", "PXK1", "Xuất");
    // Gives the refusal's text, or an empty one when the return is posted; an accepted call
    // therefore changes what the later ones may give back.
    const auto give_back = [&](double quantity, const QString& date) {
        return refusal_message([&] { pr::return_material(conn, o1, vt1, quantity, date, "NL" + date, "Trả"); });
    };
    // Nothing had been issued by 05/01. The limit prints as 0.0 here, not as the 0 shown for an
    // item the order never took.
    EXPECT_EQ(give_back(5, "2025-01-05"), "Số lượng nhập lại (5.0) vượt quá số đã xuất còn có thể trả (0.0).");
    EXPECT_EQ(give_back(10, "2025-01-20"), "");
    pr::issue_material(conn, o1, vt1, 10, "2025-01-25", "PXK2", "Xuất");
    // The 15th holds 10, but the return of the 20th took them all back.
    EXPECT_EQ(give_back(5, "2025-01-15"), "Số lượng nhập lại (5.0) vượt quá số đã xuất còn có thể trả (0.0).");
    EXPECT_EQ(give_back(4, "2025-01-26"), "");
    // Of the 20 issued, 10 and 4 came back, which leaves 6 at 10,000.
    EXPECT_EQ(pr::order_material_cost(conn, o1), 60000);

    pr::add_order_cost(conn, o1, "2025-01-28", 1000, "334", "CP1", "Lương");
    // The last cost is dated 28/01, so a receipt of the 27th would close the order before that
    // cost. Both kinds of receipt give the same text.
    const QString early =
        "Lệnh sản xuất còn phát sinh chi phí đến ngày 28/01/2025, không thể nhập thành phẩm vào "
        "ngày 27/01/2025 trước đó.";
    EXPECT_EQ(refusal_message([&] { pr::receive_finished_goods(conn, o1, 2, "2025-01-27", "NTP1", "Nhập"); }), early);
    EXPECT_EQ(refusal_message([&] {
                  pr::receive_finished_goods_multi(conn, o1, {{tp1, 2, 1}}, "2025-01-27", "NTP1", "Nhập");
              }),
              early);
    // The day of the last cost itself is accepted: 60,000 + 1,000 over 2 units is 30,500.
    const pr::Receipt receipt = pr::receive_finished_goods(conn, o1, 2, "2025-01-28", "NTP1", "Nhập");
    EXPECT_EQ(receipt.unit_cost, 30500);
    EXPECT_EQ(wip_balance(), 0);
}

// Finished goods dated before a later purchase cost of the product would
// change what that cost split between the goods held and 632 (400,000 of
// 1,000,000 in stock, the goods of 6 of 10 sold): refused by the value
// guard of the stock, naming the cost, and nothing written. After the cost's
// date the receipt goes in.
TEST_F(ProductionTest, FinishedGoodsThatWouldUndoALaterCostsSplitAreRefused) {
    namespace tv = trading_vouchers;
    const qint64 partner = testing_support::any_partner(conn);
    const qint64 bought = tv::purchase_in_multi(conn, {{.item_id = tp1, .quantity = 10, .unit_price = 100000}}, partner,
                                                "2025-03-01", "PNM1", "Mua");
    // Posted before the purchase cost but dated after it, so the split of that cost already finds
    // these 6 units sold.
    tv::sales_invoice_multi(conn, {{.item_id = tp1, .quantity = 6, .unit_price = 150000}}, partner, "2025-03-10",
                            "HDBH1", "Bán");
    // 4 of the 10 units bought are still held, so 400,000 of the 1,000,000 stays in stock and
    // 600,000 goes to 632.
    tv::allocate_purchase_cost(conn, bought, 1000000, "111", "2025-03-05", "PCPM1", "Vận chuyển");
    // Dated before both receipts tried below, so the rule on the order's last cost does not refuse
    // them first.
    pr::add_order_cost(conn, o1, "2025-03-02", 500000, "334", "CP", "Lương");
    // Another 5 units on 04/03 would come before the cost and leave 9 held after the sale. Its
    // share in stock would become 9/10, or 900,000, while 400,000 is what was booked.
    const QString refused =
        "phiếu phân bổ chi phí mua hàng PCPM1 ngày 05/03/2025 đã chia giá trị của 'TP01 - Bàn gỗ' giữa hàng còn "
        "trong kho (400,000 đồng) và giá vốn hàng đã xuất (632) theo số hàng có khi lập phiếu; thay đổi này làm "
        "phần của hàng còn trong kho thành 900,000 đồng. Hãy xóa phiếu PCPM1 trước (hoặc hủy phiếu đó bằng hóa đơn "
        "hủy nếu hàng đã xuất sau ngày đó), thực hiện thay đổi rồi lập lại phiếu đó.";
    const QString before = counts();
    EXPECT_EQ(refusal_message([&] { pr::receive_finished_goods(conn, o1, 5, "2025-03-04", "NTP1", "x"); }),
              "Không thể nhập kho thành phẩm: " + refused);
    EXPECT_EQ(refusal_message([&] {
                  pr::receive_finished_goods_multi(conn, o1, {{tp1, 5, 1}}, "2025-03-04", "NTP1", "x");
              }),
              "Không thể nhập kho thành phẩm: " + refused);
    EXPECT_EQ(counts(), before);
    // Received after the cost's date, the goods leave its split alone: 500,000 over 5 units is
    // 100,000.
    EXPECT_EQ(pr::receive_finished_goods(conn, o1, 5, "2025-03-20", "NTP1", "x").unit_cost, 100000);
}

}  // namespace

// Purchase cost allocation over the receipts of one voucher.
#include "core/db.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/trading_vouchers.h"

#include <gtest/gtest.h>

#include <functional>

namespace tv = trading_vouchers;
using testing_support::refusal_message;

namespace {

struct Receipt {
    qint64 item;
    double quantity, unit_cost;
};

// Items HH01 (156) and VT01 (152); vouchers written with the moves given.
class AllocationTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        hh = item("HH01", "156");
        vt = item("VT01", "152");
    }
    qint64 item(const QString& code, const QString& account) {
        db::exec(conn, "INSERT INTO items (code, name, account_code) VALUES (?, ?, ?)", {code, code, account});
        return db::last_insert_id(conn);
    }
    qint64 voucher(const QString& type, const QString& date, const std::vector<Receipt>& receipts,
                   const QString& move_type = "IN") {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) VALUES (?, ?, ?, ?)",
                 {type + QString::number(++seq), date, type, "Phiếu " + type});
        const qint64 id = db::last_insert_id(conn);
        for (const Receipt& r : receipts)
            db::exec(conn,
                     "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     {r.item, date, move_type, r.quantity, r.unit_cost, id});
        return id;
    }
    std::vector<double> unit_costs(qint64 voucher_id) {
        std::vector<double> out;
        for (const db::Row& r :
             db::query(conn, "SELECT unit_cost FROM inventory_moves WHERE voucher_id=? ORDER BY id", {voucher_id}))
            out.push_back(r.real("unit_cost"));
        return out;
    }
    std::vector<std::pair<QString, double>> lines(qint64 voucher_id) {
        std::vector<std::pair<QString, double>> out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT debit_account, credit_account, amount, note FROM journal_lines "
                                          "WHERE voucher_id=? ORDER BY id",
                                          {voucher_id})) {
            EXPECT_EQ(r.text("credit_account"), "111");
            EXPECT_EQ(r.text("note"), "Phân bổ chi phí thu mua");
            out.emplace_back(r.text("debit_account"), r.real("amount"));
        }
        return out;
    }
    double stock_value() {
        return db::scalar(conn,
                          "SELECT COALESCE(SUM(CASE move_type WHEN 'IN' THEN 1 ELSE -1 END * quantity * unit_cost), 0) "
                          "FROM inventory_moves")
            .toDouble();
    }
    int count(const QString& table) { return db::scalar(conn, "SELECT COUNT(*) FROM " + table).toInt(); }
    // A cost voucher of an earlier version: its line on the item's account.
    qint64 book_cost(const QString& date, double amount, const QString& no, const QString& account) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, ?, 'PCPM')",
                 {no, date});
        const qint64 id = db::last_insert_id(conn);
        db::exec(
            conn,
            "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, '111', ?)",
            {id, account, amount});
        return id;
    }
    qint64 allocate(qint64 source, double cost, const QString& date = "2025-04-01", const QString& account = "111") {
        return tv::allocate_purchase_cost(conn, source, cost, account, date, "PCPM" + QString::number(++seq),
                                          "Chi phí vận chuyển");
    }

    qint64 hh = 0, vt = 0;
    int seq = 0;
};

TEST_F(AllocationTest, SharesInWholeDongWithTheRemainderOnTheLastReceipt) {
    struct Case {
        const char* name;
        std::vector<Receipt> receipts;
        double cost;
        std::vector<std::pair<QString, double>> lines;
    };
    const Case cases[] = {
        {"shares by value", {{hh, 10, 30000}, {vt, 4, 25000}}, 100000, {{"156", 75000}, {"152", 25000}}},
        {"three equal thirds",
         {{hh, 1, 10000}, {hh, 1, 10000}, {hh, 1, 10000}},
         100000,
         {{"156", 33333}, {"156", 33333}, {"156", 33334}}},
        {"a receipt without value gets nothing",
         {{hh, 2, 5000}, {vt, 1, 0}, {hh, 1, 10000}},
         1000,
         {{"156", 500}, {"156", 500}}},
        {"the last receipt with a value takes the remainder",
         {{hh, 3, 10000}, {vt, 3, 20000}, {hh, 5, 0}},
         1000,
         {{"156", 333}, {"152", 667}}},
        {"a share below half a đồng goes to the last receipt", {{hh, 1, 1}, {vt, 1, 999999}}, 1, {{"152", 1}}},
        {"the cost is taken in whole đồng", {{hh, 4, 100}}, 1000.5, {{"156", 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 source = voucher("PNM", "2025-03-01", c.receipts);
        const std::vector<double> before = unit_costs(source);
        const double value_before = stock_value();
        const qint64 id = allocate(source, c.cost);
        EXPECT_EQ(lines(id), c.lines);
        // The receipts keep their cost: the cost is on the voucher's own
        // moves, of its own date, which add the journal total to the stock.
        EXPECT_EQ(unit_costs(source), before);
        const double journal =
            db::scalar(conn, "SELECT SUM(amount) FROM journal_lines WHERE voucher_id=?", {id}).toDouble();
        EXPECT_DOUBLE_EQ(journal, std::nearbyint(c.cost));
        EXPECT_NEAR(stock_value() - value_before, journal, 1e-6);
        EXPECT_EQ(db::scalar(
                      conn, "SELECT COUNT(*) FROM inventory_moves WHERE voucher_id=? AND move_date<>'2025-04-01'", {id})
                      .toInt(),
                  0);
        EXPECT_EQ(
            db::scalar(conn, "SELECT SUM(amount) FROM purchase_cost_allocations WHERE voucher_id=?", {id}).toDouble(),
            journal);
    }
}

// Paid at once, the cost names no partner (not even the receipts'); owed on
// 331, it names the supplier it is owed to and is refused without one.
TEST_F(AllocationTest, VoucherNamesThePartnerItIsOwedTo) {
    const qint64 source = voucher("PNM", "2025-03-01", {{hh, 1, 1000}});
    db::exec(conn, "INSERT INTO partners (code, name) VALUES ('NCC', 'NCC')");
    const qint64 supplier = db::last_insert_id(conn);
    db::exec(conn, "UPDATE vouchers SET partner_id=? WHERE id=?", {supplier, source});
    EXPECT_EQ(testing_support::refusal_message([&] { allocate(source, 500, "2025-04-01", "331"); }),
              "Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    const qint64 owed =
        tv::allocate_purchase_cost(conn, source, 500, "331", "2025-04-01", "PCPM-N", "Vận chuyển", supplier);
    EXPECT_EQ(db::scalar(conn, "SELECT partner_id FROM vouchers WHERE id=?", {owed}).toLongLong(), supplier);
    const qint64 id = allocate(source, 500, "2025-04-01", "111");
    const auto v = db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
    EXPECT_EQ(v->text("voucher_type"), "PCPM");
    EXPECT_EQ(v->text("voucher_date"), "2025-04-01");
    EXPECT_EQ(v->text("description"), "Chi phí vận chuyển");
    for (const char* empty : {"partner_id", "department", "contract_id", "invoice_no", "cost_item", "created_by"})
        EXPECT_TRUE(v->is_null(empty)) << empty;
    EXPECT_EQ(db::scalar(conn, "SELECT credit_account FROM journal_lines WHERE voucher_id=?", {id}).toString(), "111");
}

TEST_F(AllocationTest, RefusalsWriteNothing) {
    const qint64 receipt = voucher("PNM", "2025-01-15", {{hh, 2, 1000}});
    const qint64 issue = voucher("PXK", "2025-03-01", {{hh, 1, 1000}}, "OUT");
    const qint64 no_value = voucher("PNNB", "2025-03-01", {{hh, 2, 0}});
    const qint64 cost_voucher = allocate(receipt, 100, "2025-03-01");
    db::set_locked_until(conn, "2025-01-31");
    const int vouchers = count("vouchers");
    struct Case {
        const char* name;
        qint64 source;
        double cost;
        QString date;
        QString message;
    };
    const Case cases[] = {
        {"locked date, before the cost", receipt, 0, "2025-01-31", "Ngày 31/01/2025 nằm trong kỳ đã khóa sổ."},
        {"no cost", receipt, 0, "2025-02-01", "Chi phí phân bổ phải lớn hơn 0."},
        {"a negative cost", receipt, -100, "2025-02-01", "Chi phí phân bổ phải lớn hơn 0."},
        {"less than half a đồng", receipt, 0.4, "2025-02-01", "Chi phí phân bổ phải lớn hơn 0."},
        {"a voucher of issues", issue, 100, "2025-02-01", "Phiếu được chọn không có dòng nhập kho nào."},
        {"no such voucher", 987654, 100, "2025-02-01", "Phiếu được chọn không có dòng nhập kho nào."},
        {"receipts without value", no_value, 100, "2025-03-01",
         "Phiếu được chọn có giá trị hàng nhập bằng 0, không thể phân bổ."},
        {"a cost dated before its receipts", no_value, 100, "2025-02-28",
         "Ngày phân bổ chi phí (28/02/2025) trước ngày nhập kho của phiếu được chọn (01/03/2025)."},
        {"a cost voucher, whose moves only change values", cost_voucher, 100, "2025-03-01",
         "Phiếu được chọn không có dòng nhập kho nào."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal_message([&] { allocate(c.source, c.cost, c.date); }), c.message) << c.name;
        EXPECT_EQ(count("vouchers"), vouchers) << c.name;
        EXPECT_EQ(unit_costs(receipt), std::vector<double>{1000}) << c.name;
    }
    // A receipt in the locked period takes a cost dated after it: nothing
    // of the locked period changes.
    const double locked_value = stock_value();
    EXPECT_NO_THROW(allocate(receipt, 100, "2025-02-01"));
    EXPECT_EQ(unit_costs(receipt), std::vector<double>{1000});
    EXPECT_NEAR(db::scalar(conn,
                           "SELECT TOTAL(CASE move_type WHEN 'IN' THEN 1 ELSE -1 END * quantity * unit_cost) "
                           "FROM inventory_moves WHERE move_date <= '2025-01-31'")
                    .toDouble(),
                2000, 1e-6);
    EXPECT_NEAR(stock_value() - locked_value, 100, 1e-6);
}

TEST_F(AllocationTest, ListShowsVouchersWithReceiptsNewestFirst) {
    const qint64 old_receipt = voucher("PNK", "2025-01-05", {{hh, 2, 1000}, {vt, 1, 500}});
    const qint64 sale = voucher("HDBH", "2025-03-01", {{hh, 1, 1000}}, "OUT");
    const qint64 same_day_a = voucher("HBTL", "2025-02-01", {{hh, 1, 700}});
    const qint64 same_day_b = voucher("PNM", "2025-02-01", {{hh, 3, 100}});
    (void)sale;
    allocate(old_receipt, 250);  // dated later, but a PCPM's moves bring no goods in

    const auto rows = tv::purchase_vouchers_with_stock_in(conn);
    std::vector<qint64> ids;
    for (const db::Row& r : rows) ids.push_back(r.integer("id"));
    EXPECT_EQ(ids, (std::vector<qint64>{same_day_b, same_day_a, old_receipt}));
    EXPECT_EQ(rows[2].text("voucher_no"), "PNK1");
    EXPECT_EQ(rows[2].text("voucher_date"), "2025-01-05");
    EXPECT_EQ(rows[2].text("description"), "Phiếu PNK");
    EXPECT_DOUBLE_EQ(rows[2].real("total_value"), 2750);  // with the cost spread over it

    // A shorter list is the newest of the same, whether the vouchers of
    // receipts are more than it holds or not.
    for (const int limit : {1, 2, 3, 4}) {
        std::vector<qint64> newest;
        for (const db::Row& r : tv::purchase_vouchers_with_stock_in(conn, limit)) newest.push_back(r.integer("id"));
        EXPECT_EQ(newest, std::vector<qint64>(ids.begin(), ids.begin() + std::min<int>(limit, 3))) << limit;
    }

    // A second allocation works from the values with the first cost.
    const qint64 second = allocate(old_receipt, 1100);
    EXPECT_EQ(lines(second), (std::vector<std::pair<QString, double>>{{"156", 880}, {"152", 220}}));
}

TEST_F(AllocationTest, DeletingTheCostVoucherTakesAwayOnlyWhatItPosted) {
    const qint64 source = voucher("PNM", "2025-03-01", {{hh, 3, 10000}, {vt, 7, 1234.5}});
    const std::vector<double> original = unit_costs(source);
    const double value = stock_value();
    const qint64 first = allocate(source, 100000);
    const qint64 second = allocate(source, 5000);

    // The receipts' voucher cannot go while a cost voucher names them.
    const QString refused = refusal_message([&] { stock_guard::delete_voucher(conn, source); });
    EXPECT_EQ(refused, "Chứng từ này đã được phân bổ chi phí mua ở phiếu 'PCPM" + QString::number(2) +
                           "'. Hãy xóa phiếu chi phí mua đó trước khi xóa, sửa hoặc hủy chứng từ.");
    EXPECT_EQ(refusal_message([&] { db::delete_voucher(conn, source, {}); }), refused);
    // Nor by a plain statement: the database keeps the link.
    EXPECT_ANY_THROW(db::exec(conn, "DELETE FROM vouchers WHERE id=?", {source}));

    // Deleting inside an operation that is abandoned changes nothing.
    {
        db::Tx outer(conn);
        stock_guard::delete_voucher(conn, second);
    }
    EXPECT_NEAR(stock_value(), value + 105000, 1e-6);

    stock_guard::delete_voucher(conn, second);
    EXPECT_NEAR(stock_value(), value + 100000, 1e-6);
    stock_guard::delete_voucher(conn, first);
    EXPECT_NEAR(stock_value(), value, 1e-6);
    EXPECT_EQ(unit_costs(source), original);
    EXPECT_EQ(count("purchase_cost_allocations"), 0);
    EXPECT_EQ(count("inventory_moves WHERE voucher_id <> " + QString::number(source)), 0);

    EXPECT_NO_THROW(stock_guard::delete_voucher(conn, source));
}

// An item opening whose stock took a purchase cost is kept, like any other
// voucher so raised, until that cost voucher goes: changing or removing it
// is refused with the deletion's message and writes nothing.
TEST_F(AllocationTest, AnOpeningWithAnAllocationIsReplacedOnlyOnceTheCostVoucherIsGone) {
    opening_balance::set_item_opening_balance(conn, hh, 10, 100, "2025-01-01");
    const qint64 opening =
        db::scalar(conn, "SELECT voucher_id FROM inventory_moves WHERE item_id=?", {hh}).toLongLong();
    const qint64 cost = allocate(opening, 500, "2025-01-05");
    const QString refused = refusal_message([&] { stock_guard::delete_voucher(conn, opening); });
    EXPECT_TRUE(refused.startsWith("Chứng từ này đã được phân bổ chi phí mua ở phiếu 'PCPM")) << refused.toStdString();

    const int vouchers = count("vouchers");
    for (const double quantity : {12.0, 0.0}) {
        EXPECT_EQ(
            refusal_message([&] { opening_balance::set_item_opening_balance(conn, hh, quantity, 100, "2025-01-01"); }),
            refused)
            << quantity;
        EXPECT_EQ(count("vouchers"), vouchers) << quantity;
        EXPECT_EQ(unit_costs(opening), std::vector<double>{100}) << quantity;
    }

    stock_guard::delete_voucher(conn, cost);
    opening_balance::set_item_opening_balance(conn, hh, 12, 100, "2025-01-01");
    EXPECT_EQ(opening_balance::get_item_opening_balance(conn, hh), opening_balance::QuantityCost(12, 100));
}

// Books of one item: ten units bought on 19/04 for 1,000,000, four sold on
// 25/04, and their transport invoiced on 06/05.
class LaterCostBooks : public AllocationTest {
protected:
    void SetUp() override {
        AllocationTest::SetUp();
        receipt = tv::purchase_in(conn, hh, 10, 100000, 0, std::nullopt, "2025-04-19", "PNM1", "Mua", "111");
        inventory::record_export(conn, hh, "2025-04-25", 4, "632", "PXK1", "Xuất bán");
    }
    // The stock summary's closing value of HH01 and 156 at the end of the
    // month.
    std::pair<double, double> month_end(const QString& first, const QString& last) {
        double stock = 0;
        for (const auto& row : inventory_reports::stock_in_out_balance(conn, first, last))
            if (row.code == "HH01") stock += row.closing_val;
        return {stock, financial_statements::account_balance_as_of(conn, {"156"}, last)};
    }
    qint64 receipt = 0;
};

// The cost enters the stock on its own date, for the goods still held; the
// part of the goods sold before goes to the cost of sales. April's stock
// equals 156 before and after, and so does May's.
TEST_F(LaterCostBooks, TheCostEntersTheStockOnItsOwnDate) {
    const auto april = month_end("2025-04-01", "2025-04-30");
    const qint64 id = allocate(receipt, 500000, "2025-05-06");
    EXPECT_EQ(
        db::query(conn, "SELECT debit_account, amount, note FROM journal_lines WHERE voucher_id=? ORDER BY id", {id})
            .size(),
        2u);
    EXPECT_DOUBLE_EQ(
        db::scalar(conn, "SELECT amount FROM journal_lines WHERE voucher_id=? AND debit_account='156'", {id})
            .toDouble(),
        300000);
    EXPECT_DOUBLE_EQ(
        db::scalar(conn, "SELECT amount FROM journal_lines WHERE voucher_id=? AND debit_account='632'", {id})
            .toDouble(),
        200000);
    EXPECT_EQ(month_end("2025-04-01", "2025-04-30"), april);
    EXPECT_EQ(april, std::make_pair(600000.0, 600000.0));
    const auto may = month_end("2025-05-01", "2025-05-31");
    EXPECT_NEAR(may.first, 900000, 1e-6);
    EXPECT_NEAR(may.first, may.second, 0.01);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh).quantity, 6);

    // April locked: deleting the cost takes away only what it posted on
    // 06/05.
    db::set_locked_until(conn, "2025-04-30");
    stock_guard::delete_voucher(conn, id);
    EXPECT_EQ(month_end("2025-04-01", "2025-04-30"), april);
    EXPECT_EQ(month_end("2025-05-01", "2025-05-31"), std::make_pair(600000.0, 600000.0));
}

// Issues after the cost take it out with the goods. While the goods it
// raised have all gone out at the raised cost, deleting it would leave the
// item worth less than nothing with nothing on hand: refused, naming the
// first such day. Once the last issue goes, the three units sold at the
// raised cost still took 150,000 of it: the deletion, with no date to book
// that on 632, is refused naming them; the void takes out of the three
// units held only their share and gives the rest back from 632.
TEST_F(LaterCostBooks, ACostTakenOutByLaterIssuesStaysWhileItsGoodsAreGone) {
    const qint64 id = allocate(receipt, 500000, "2025-05-06");
    inventory::record_export(conn, hh, "2025-05-10", 3, "632", "PXK2", "Xuất bán");
    const qint64 last = inventory::record_export(conn, hh, "2025-05-12", 3, "632", "PXK3", "Xuất bán").voucher_id;
    const auto may = month_end("2025-05-01", "2025-05-31");
    EXPECT_EQ(may, std::make_pair(0.0, 0.0));

    EXPECT_EQ(
        refusal_message([&] { stock_guard::delete_voucher(conn, id); }),
        "Hàng HH01 - HH01 đã được xuất kho theo giá vốn có cộng chi phí mua của phiếu này, nên không thể xóa: "
        "xóa sẽ làm giá trị tồn kho của hàng âm từ ngày 12/05/2025. Hãy hủy chứng từ bằng hóa đơn hủy (phần của hàng "
        "đã xuất được ghi vào 632 ngày hủy), hoặc xóa/sửa các phiếu xuất đó trước.");
    EXPECT_EQ(month_end("2025-05-01", "2025-05-31"), may);

    stock_guard::delete_voucher(conn, last);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, id); }),
              "Không thể xóa chứng từ này: hàng 'HH01 - HH01' đã được xuất sau ngày 06/05/2025 (PXK2) theo giá vốn có "
              "tính giá trị điều chỉnh của chứng từ này; phần 150,000 đồng thuộc hàng đã xuất phải ghi vào giá vốn "
              "hàng bán (632). Hãy hủy chứng từ bằng hóa đơn hủy (phần đó được ghi vào 632 ngày hủy), hoặc xóa/sửa các "
              "phiếu xuất đó trước.");
    const qint64 voided = general_ledger_extras::void_voucher(conn, id, "2025-05-15", "HDH1", "Nhập nhầm");
    const auto after = month_end("2025-05-01", "2025-05-31");
    EXPECT_NEAR(after.first, after.second, 0.01);
    EXPECT_NEAR(after.first, 300000, 0.01);  // three units at what they were bought at
    EXPECT_DOUBLE_EQ(db::scalar(conn,
                                "SELECT TOTAL(CASE WHEN credit_account='632' THEN amount ELSE -amount END) "
                                "FROM journal_lines WHERE voucher_id=? AND '632' IN (debit_account, credit_account)",
                                {voided})
                         .toDouble(),
                     200000 + 150000);
}

// A cost of an earlier version raised the receipt's unit cost on the
// receipt's day. The migration moves it onto its own date where no locked
// figure changes, and keeps it, undeletable, where the receipt is locked.
TEST_F(LaterCostBooks, CostsOfBeforeAreMovedOntoTheirOwnDateOutsideTheLock) {
    const auto fold = [&](qint64 source, const QString& date, double amount, const QString& no,
                          const QString& account) {
        const qint64 id = book_cost(date, amount, no, account);
        const qint64 move =
            db::scalar(conn, "SELECT id FROM inventory_moves WHERE voucher_id=? AND move_type='IN'", {source})
                .toLongLong();
        db::exec(conn, "UPDATE inventory_moves SET unit_cost = unit_cost + ? / quantity WHERE id=?", {amount, move});
        db::exec(conn,
                 "INSERT INTO purchase_cost_allocations (voucher_id, move_id, amount, in_receipt_cost) "
                 "VALUES (?, ?, ?, 1)",
                 {id, move, amount});
        return id;
    };
    const qint64 old_cost = fold(receipt, "2025-05-06", 500000, "PCPM-OLD1", "156");
    const qint64 locked_receipt =
        tv::purchase_in(conn, vt, 5, 20000, 0, std::nullopt, "2025-03-10", "PNM0", "Mua", "111");
    const qint64 locked_cost = fold(locked_receipt, "2025-05-06", 10000, "PCPM-OLD2", "152");
    db::set_locked_until(conn, "2025-03-31");
    // April's stock of the earlier version: the cost on 19/04, not yet on
    // 156 (the four units sold left before it was spread).
    EXPECT_EQ(month_end("2025-04-01", "2025-04-30"), std::make_pair(1100000.0, 600000.0));
    const auto march = month_end("2025-03-01", "2025-03-31");

    db::exec(conn, "PRAGMA user_version = 3");
    db::migrate(conn);
    EXPECT_EQ(unit_costs(receipt), std::vector<double>{100000});
    EXPECT_EQ(month_end("2025-03-01", "2025-03-31"), march);
    const auto april = month_end("2025-04-01", "2025-04-30");
    EXPECT_NEAR(april.first, april.second, 0.01);
    const auto may = month_end("2025-05-01", "2025-05-31");
    EXPECT_NEAR(may.first, may.second, 0.01);
    EXPECT_GT(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves WHERE voucher_id=?", {old_cost}).toInt(), 0);
    // The stock of an open month changed: the audit log and the
    // administrator's note say so, the locked receipt's cost is not named.
    // (The quarter, which the lock above did not file, is filed as the
    // release before showed it, with a note of its own.)
    EXPECT_EQ(db::scalar(conn,
                         "SELECT group_concat(summary, '|') FROM audit_log WHERE action='UPGRADE' "
                         "AND table_name <> 'vat_filed_declarations'")
                  .toString()
                  .toStdString(),
              "Nâng cấp dữ liệu: chi phí mua 500,000 đồng của phiếu PCPM-OLD1 cho hàng HH01 chuyển khỏi giá nhập kho "
              "của phiếu PNM1 ngày 19/04/2025 (đơn giá 150,000.00 → 100,000.00) sang ngày 06/05/2025 của phiếu chi "
              "phí; tồn kho các ngày từ 19/04/2025 đến trước 06/05/2025 giảm 500,000 đồng, sổ cái không đổi.");
    const QString note = db::get_setting(conn, db::UPGRADE_NOTES_KEY).value_or(QString());
    EXPECT_TRUE(note.contains("1 khoản đã được chuyển")) << note.toStdString();
    EXPECT_TRUE(note.contains("PCPM-OLD1 → PNM1 (HH01, 19/04/2025 → 06/05/2025)")) << note.toStdString();
    EXPECT_FALSE(note.contains("PCPM-OLD2"));
    // Migrating again changes nothing.
    db::exec(conn, "PRAGMA user_version = 3");
    db::migrate(conn);
    EXPECT_EQ(month_end("2025-05-01", "2025-05-31"), may);

    // The locked receipt keeps the cost of before, which cannot go.
    EXPECT_EQ(unit_costs(locked_receipt), std::vector<double>{22000});
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, locked_cost); }),
              "Chi phí mua của phiếu này đã được cộng vào giá nhập kho của phiếu 'PNM0' trong kỳ đã khóa sổ, nên "
              "không thể xóa: xóa sẽ làm thay đổi số liệu kỳ đã khóa.");
    EXPECT_EQ(month_end("2025-03-01", "2025-03-31"), march);
    // The moved one goes with what it posted on its own date.
    stock_guard::delete_voucher(conn, old_cost);
    EXPECT_EQ(unit_costs(receipt), std::vector<double>{100000});
    EXPECT_EQ(month_end("2025-04-01", "2025-04-30"), april);
}

// A trigger refuses one write of the allocation: unit costs, voucher, lines
// and records stay as they were, also inside an enclosing operation.
TEST_F(AllocationTest, AFailedAllocationLeavesTheBooksUnchanged) {
    const qint64 source = voucher("PNM", "2025-03-01", {{hh, 1, 1000}, {vt, 1, 3000}});
    const int vouchers = count("vouchers");
    for (const char* trigger : {"BEFORE INSERT ON journal_lines WHEN NEW.amount = 750",
                                "BEFORE INSERT ON purchase_cost_allocations WHEN NEW.amount = 750",
                                "BEFORE INSERT ON inventory_moves WHEN NEW.move_type = 'IN'"}) {
        SCOPED_TRACE(trigger);
        db::exec(conn, QString("CREATE TEMP TRIGGER fail %1 BEGIN SELECT RAISE(ABORT, 'forced'); END").arg(trigger));
        EXPECT_THROW(allocate(source, 1000), std::exception);
        db::set_setting(conn, "probe", "1");
        {
            db::Tx outer(conn);
            EXPECT_THROW(allocate(source, 1000), std::exception);
            outer.commit();
        }
        EXPECT_EQ(count("vouchers"), vouchers);
        EXPECT_EQ(count("journal_lines"), 0);
        EXPECT_EQ(count("purchase_cost_allocations"), 0);
        EXPECT_EQ(count("inventory_moves"), 2);
        EXPECT_EQ(unit_costs(source), (std::vector<double>{1000, 3000}));
        db::exec(conn, "DROP TRIGGER temp.fail");
    }
}

}  // namespace

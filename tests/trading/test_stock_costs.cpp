// The costs that trading postings take from stock after back-dated postings
// and after everything on hand went out.
#include "core/db.h"
#include "ledger/opening_balance.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "trading_books.h"

#include <functional>

namespace tv = trading_vouchers;

namespace {

// The trading books (HH01 in 156; KHO001 the default, KHO002).
class StockCostsTest : public testing_support::TradingBooksTest {
protected:
    qint64 bought(const QString& date, double qty, double cost) {
        return tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = qty, .unit_price = cost}},
                                     testing_support::any_partner(conn), date, "PNM" + QString::number(++seq),
                                     QStringLiteral("Nhập mua hàng"));
    }
    qint64 sold(const QString& date, double qty) {
        return tv::sales_invoice_multi(conn, {{.item_id = hh, .quantity = qty, .unit_price = 1000}},
                                       testing_support::any_partner(conn), date, "HDBH" + QString::number(++seq),
                                       QStringLiteral("Bán hàng"));
    }
    // The unit costs stored on the voucher's moves.
    std::vector<double> costs(qint64 voucher_id) {
        std::vector<double> out;
        for (const db::Row& r :
             db::query(conn, "SELECT unit_cost FROM inventory_moves WHERE voucher_id=? ORDER BY id", {voucher_id}))
            out.push_back(r.real("unit_cost"));
        return out;
    }
    double cost_of_sales(qint64 voucher_id) {
        return db::scalar(conn, "SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id=? AND debit_account='632'",
                          {voucher_id})
            .toDouble();
    }
    double lowest_stored_cost() { return db::scalar(conn, "SELECT MIN(unit_cost) FROM inventory_moves").toDouble(); }

    // Opening 10 @ 100; 10 bought @ 10 on 1 March; 19 sold on 5 March (at
    // 55); 1 bought @ 10 on 6 March; then 1 sold back-dated to 4 February (at
    // 100). On 5 March nothing would be left, but the value -45; from 6 March
    // 1 unit would be worth -35. That sale is refused now; the books of an
    // older version that took it hold its move.
    void back_dated_history() {
        opening_balance::set_item_opening_balance(conn, hh, 10, 100, "2025-01-01");
        bought("2025-03-01", 10, 10);
        EXPECT_EQ(costs(sold("2025-03-05", 19)), std::vector<double>{55});
        bought("2025-03-06", 1, 10);
        EXPECT_EQ(testing_support::refusal_message([&] { sold("2025-02-04", 1); }),
                  "Không thể bán hàng: giá trị tồn kho của 'HH01 - Bút bi' sẽ âm (-45 đồng) vào cuối ngày 05/03/2025 "
                  "(chứng từ trong ngày: HDBH2). Hãy điều chỉnh các phiếu liên quan trước.");
        db::write_stock_move(conn, {.item_id = hh,
                                    .date = "2025-02-04",
                                    .type = "OUT",
                                    .quantity = 1,
                                    .unit_cost = 100,
                                    .warehouse_id = inventory::default_warehouse_id(conn)});
        const inventory::Balance empty = inventory::current_balance(conn, hh, {.as_of_date = QString("2025-03-05")});
        EXPECT_DOUBLE_EQ(empty.quantity, 0);
        EXPECT_DOUBLE_EQ(empty.value, -45);
        EXPECT_EQ(inventory::average_cost(conn, hh, QString("2025-03-05")), 0.0);
    }

    int seq = 0;
};

TEST_F(StockCostsTest, BelowZeroValueGivesTheLatestCostPaidNotANegativeAverage) {
    back_dated_history();
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh).value, -35);
    EXPECT_EQ(inventory::average_cost(conn, hh), 10.0);
    EXPECT_EQ(inventory::average_cost(conn, hh, QString("2025-03-06")), 10.0);

    const qint64 sale = sold("2025-03-07", 1);
    EXPECT_EQ(costs(sale), std::vector<double>{10});
    EXPECT_EQ(cost_of_sales(sale), 10.0);
    EXPECT_GE(lowest_stored_cost(), 0.0);
}

// Every writer that takes its cost from the average, posted on the day the
// one unit left is worth -35: each stores the latest cost paid.
TEST_F(StockCostsTest, EveryIssueAndReturnTakesASaneCostWhileTheValueIsBelowZero) {
    back_dated_history();
    struct Case {
        const char* name;
        std::function<qint64()> post;
        std::vector<double> costs;
    };
    const QString day = "2025-03-06";
    const std::vector<Case> cases = {
        {"sale", [&] { return sold(day, 1); }, {10}},
        {"one-line sale",
         [&] {
             return tv::sales_invoice(conn, hh, 1, 1000, 10, testing_support::any_partner(conn), day, "HD1",
                                      std::nullopt)
                 .voucher_id;
         },
         {10}},
        {"stock issue",
         [&] { return inventory::record_export(conn, hh, day, 1, "632", "PXK1", "Xuất").voucher_id; },
         {10}},
        {"return to the supplier",
         [&] {
             return tv::purchase_return(conn, hh, 1, 10, 10, testing_support::any_partner(conn), day, "XTL1",
                                        "Trả lại");
         },
         {10}},
        // The opening sits in no warehouse: the transfer takes from all.
        {"transfer, both halves",
         [&] { return inventory::warehouse_transfer(conn, hh, day, 1, std::nullopt, kho1, "PXDC1", "Chuyển"); },
         {10, 10}},
        {"customer return",
         [&] { return tv::sales_return(conn, hh, 2, 50, 10, testing_support::any_partner(conn), day, "HBTL1", "Trả"); },
         {10}},
    };
    for (const Case& c : cases) {
        db::Tx scratch(conn);  // rolled back: each case starts from the same books
        const qint64 id = c.post();
        EXPECT_EQ(costs(id), c.costs) << c.name;
        EXPECT_GE(lowest_stored_cost(), 0.0) << c.name;
    }
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves WHERE move_date='2025-03-06'").toInt(), 1);
}

// 0.1 and 0.2 bought, 0.3 sold: the sale takes the whole value, and the
// quantity the sums of reals leave behind (5.6e-17) reads as nothing, so a
// customer return that day comes back at its sale price.
// A back-dated issue takes the average of its own day, without what later
// days hold: where the later issues' fixed costs would then leave a value on
// no units, it is refused; and a list of what is in stock shows any row
// still holding a value.
TEST_F(StockCostsTest, TheIssueOfTheLastUnitsTakesTheValueLeftAndStockListsShowAnyValue) {
    bought("2025-03-01", 10, 100);
    EXPECT_EQ(costs(sold("2025-03-10", 10)), std::vector<double>{100});
    bought("2025-03-03", 5, 200);
    EXPECT_EQ(inventory::issue_unit_cost(conn, hh, "2025-03-04", 5), 2000.0 / 15);
    EXPECT_EQ(testing_support::refusal_message([&] { sold("2025-03-04", 5); }),
              "Không thể bán hàng: 'HH01 - Bút bi' sẽ hết hàng vào cuối ngày 10/03/2025 mà vẫn còn giá trị 333 đồng "
              "(chứng từ trong ngày: HDBH2). Hãy điều chỉnh các phiếu liên quan trước.");
    EXPECT_EQ(costs(sold("2025-03-11", 5)), std::vector<double>{200});
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh).quantity, 0);
    EXPECT_NEAR(inventory::current_balance(conn, hh).value, 0, 1e-6);
    EXPECT_TRUE(inventory_reports::current_stock(conn).empty());
    EXPECT_TRUE(inventory_reports::current_stock_by_warehouse(conn).empty());

    // A residue that older postings left on nothing on hand is listed.
    db::write_stock_move(
        conn,
        {.item_id = hh, .date = "2025-03-20", .type = "IN", .quantity = 1, .unit_cost = 90, .warehouse_id = kho2});
    db::write_stock_move(
        conn,
        {.item_id = hh, .date = "2025-03-21", .type = "OUT", .quantity = 1, .unit_cost = 40, .warehouse_id = kho2});
    const auto now = inventory_reports::current_stock(conn);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_DOUBLE_EQ(now[0].qty, 0);
    EXPECT_DOUBLE_EQ(now[0].value, 50);
    const auto by_warehouse = inventory_reports::current_stock_by_warehouse(conn);
    ASSERT_EQ(by_warehouse.size(), 1u);
    EXPECT_DOUBLE_EQ(by_warehouse[0].value, 50);
    const auto period = inventory_reports::stock_in_out_balance(conn, "2025-04-01", "2025-04-30");
    ASSERT_EQ(period.size(), 1u);  // no movement in the period, but a value brought forward
    EXPECT_DOUBLE_EQ(period[0].closing_val, 50);
}

TEST_F(StockCostsTest, SellingEverythingLeavesNoResidueToDivide) {
    bought("2025-03-01", 0.1, 45000);
    bought("2025-03-01", 0.2, 45000);
    const qint64 sale = sold("2025-03-02", 0.3);
    EXPECT_EQ(costs(sale), std::vector<double>{45000});
    const inventory::Balance left = inventory::current_balance(conn, hh);
    EXPECT_LT(left.quantity, inventory::STOCK_EPSILON);
    EXPECT_EQ(left.value, 0.0);
    EXPECT_EQ(inventory::average_cost(conn, hh, QString("2025-03-02")), 0.0);

    const qint64 back =
        tv::sales_return(conn, hh, 0.1, 60000, 10, testing_support::any_partner(conn), "2025-03-02", "HBTL1", "Trả");
    EXPECT_EQ(costs(back), std::vector<double>{60000});
}

}  // namespace

/*
 * Checks the stock, sales and profit reports against figures worked out by hand from goods
 * received, issued, moved, sold, returned and voided. The fixture sets up items, warehouses and a
 * customer, and its helpers post through the stock and trading code, so the reports read the moves
 * and journal lines that real vouchers leave. Some tests then alter rows with SQL to reach states
 * such as a move without a warehouse or a sale without a price row. The last tests compare the
 * sales analyses with the income statement. Posting order matters, since goods must be in stock
 * before they are issued and a void needs its invoice.
 */
#include "core/db.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "ledger/general_ledger_extras.h"
#include "reports/financial_reports.h"
#include "reports/inventory_reports.h"
#include "reports/materials_reports.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/trading_vouchers.h"

#include <algorithm>

namespace {

using namespace inventory_reports;
using testing_support::refusal_message;

// Items A01 (kg), A02 (no unit), B01 (inactive later), the seeded warehouses
// KHO001 and KHO002; every move is posted through the stock and trading
// engines.
class InventoryReportsTest : public testing_support::DbTest {
protected:
    // Runs before each test. The item and customer ids are read from the last insert, so nothing
    // else may be inserted between a row and the reading of its id.
    void SetUp() override {
        a1 = add_item("A01", "Gạo", "kg");
        a2 = add_item("A02", "Muối", QVariant());
        b1 = add_item("B01", "Đường", "kg");
        kho1 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO001'").toLongLong();
        kho2 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO002'").toLongLong();
        // Both warehouses keep goods of any account, so that goods move between them.
        db::exec(conn, "UPDATE warehouses SET account_code=NULL WHERE id=?", {kho2});
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH1', 'Công ty An', 'customer')");
        an = db::last_insert_id(conn);
    }
    // The unit is a QVariant so that A02 can be stored with a NULL unit, which the balance report
    // must turn into an empty text. All items share account 156, the stock account of goods.
    qint64 add_item(const QString& code, const QString& name, const QVariant& unit) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, '156')",
                 {code, name, unit});
        return db::last_insert_id(conn);
    }
    // Takes the cost per unit, not the total: 10 at 100,000 books 1,000,000. The counter n is
    // shared with issue(), so a receipt and an issue never get the same running number within a
    // test.
    qint64 receive(qint64 item, const QString& date, double qty, double cost, qint64 wh,
                   const std::optional<QString>& lot = std::nullopt,
                   const std::optional<QString>& expiry = std::nullopt) {
        return inventory::record_import(conn, item, date, qty, cost, "331", "PNK" + QString::number(++n), "Nhập",
                                        {.warehouse_id = wh,
                                         .lot_no = lot,
                                         .expiry_date = expiry,
                                         .partner_id = testing_support::any_partner(conn)});
    }
    // Takes no cost, because the stock code works out the value of what goes out. Without a lot
    // the issue is not tied to one, which matters for the lot report.
    qint64 issue(qint64 item, const QString& date, double qty, qint64 wh,
                 const std::optional<QString>& lot = std::nullopt) {
        return inventory::record_export(conn, item, date, qty, "632", "PXK" + QString::number(++n), "Xuất",
                                        {.warehouse_id = wh, .lot_no = lot})
            .voucher_id;
    }
    // One call posts one invoice, whatever the number of lines. The caller picks the number so
    // that a test can post again under one already used, as after a deletion.
    qint64 sell(const QString& no, const QString& date, std::vector<trading_vouchers::TradingLine> lines,
                std::optional<qint64> partner, const std::optional<QString>& department = std::nullopt) {
        trading_vouchers::SalesHeader header;
        header.department = department;
        // A sale to no customer is paid at once: only a known customer owes.
        return trading_vouchers::sales_invoice_multi(conn, lines, partner, date, no, QStringLiteral("Bán"),
                                                     partner ? QStringLiteral("131") : QStringLiteral("111"), header);
    }
    // The price is before VAT. The 10% tax is booked on the invoice but is no part of the revenue
    // that the reports are expected to show.
    static trading_vouchers::TradingLine line(qint64 item, double qty, double price) {
        return {.item_id = item, .quantity = qty, .unit_price = price, .vat_rate = 10};
    }

    qint64 a1 = 0, a2 = 0, b1 = 0, kho1 = 0, kho2 = 0, an = 0;
    int n = 0;
};

// ---------------------------------------------------------------- voucher lists and books

TEST_F(InventoryReportsTest, VoucherSummaryAmountsFollowTheVoucherType) {
    // The voucher dates rise in step with the list of expected types, so the index loop below also
    // checks that the summary is in date order.
    receive(a1, "2025-03-01", 10, 100000, kho1);  // PNK 1,000,000
    inventory::record_export(conn, a1, "2025-03-02", 3, "632", "PXK1", "Xuất", {.warehouse_id = kho1});  // 300,000
    inventory::warehouse_transfer(conn, a1, "2025-03-03", 5, kho1, kho2, "DC1", "Chuyển");  // 500,000 moved
    sell("HD1", "2025-03-04", {line(a1, 1, 1000000)}, an);  // revenue 1,000,000, VAT and cost aside
    trading_vouchers::sales_return(conn, a1, 1, 900000, 10, an, "2025-03-05", "TL1", "Trả lại");
    receive(a2, "2025-04-01", 1, 5, kho1);  // outside the range

    const auto all = voucher_summary(conn, "2025-03-01", "2025-03-31", {"PNK", "PXK", "PXDC", "HDBH", "HBTL"});
    ASSERT_EQ(all.size(), 5u);
    const std::vector<std::pair<QString, double>> expected{
        {"PNK", 1000000}, {"PXK", 300000}, {"PXDC", 500000}, {"HDBH", 1000000}, {"HBTL", 900000}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(all[i].voucher_type, expected[i].first);
        EXPECT_DOUBLE_EQ(all[i].amount, expected[i].second) << i;
    }
    EXPECT_EQ(all[1].voucher_no, "PXK1");
    // An empty list of types selects no vouchers; it does not mean all types.
    EXPECT_TRUE(voucher_summary(conn, "2025-03-01", "2025-03-31", {}).empty());
    // The bounds are not swapped when they come backwards: swapped, this range would take in the
    // receipts of 1 March and 1 April.
    EXPECT_TRUE(voucher_summary(conn, "2025-04-02", "2025-03-01", {"PNK"}).empty());
}

TEST_F(InventoryReportsTest, MoveBooksListAndSumByTheMovesOwnDate) {
    // A unit cost with a fraction shows that move amounts are plain quantity × cost: 3 × 1,234.5
    // stays 3,703.5 and is not rounded to the đồng.
    receive(a1, "2025-03-01", 3, 1234.5, kho1);
    receive(a1, "2025-03-10", 2, 1000, kho1);
    receive(a2, "2025-02-28", 7, 10, kho1);                        // before the range
    db::exec(conn, "UPDATE items SET active=0 WHERE id=?", {a1});  // inactive items still count
    const auto lines = move_detail(conn, "2025-03-01", "2025-03-31", "IN");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].item_code, "A01");
    EXPECT_DOUBLE_EQ(lines[0].amount, 3703.5);
    const auto items = move_summary_by_item(conn, "2025-03-01", "2025-03-31", "IN");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_DOUBLE_EQ(items[0].quantity, 5);
    // 3,703.5 from the first receipt plus 2 × 1,000 from the second; the February receipt of A02
    // adds no item to the list.
    EXPECT_DOUBLE_EQ(items[0].amount, 5703.5);
    EXPECT_TRUE(move_detail(conn, "2025-03-01", "2025-03-31", "OUT").empty());
}

// ---------------------------------------------------------------- period balances

TEST_F(InventoryReportsTest, PeriodBalancesCountOpeningMovementAndDropIdleItems) {
    // The moves sit just before, on and just after both ends of March, so a bound that is wrongly
    // open or closed changes one of the figures below.
    receive(a1, "2025-02-01", 10, 100, kho1);  // opening 10 / 1,000
    receive(a1, "2025-03-01", 5, 200, kho2);   // on f: movement
    issue(a1, "2025-03-31", 4, kho1);          // on t: movement
    receive(a1, "2025-04-01", 50, 1, kho1);    // after t: nowhere
    receive(a2, "2025-03-05", 5, 10, kho1);
    issue(a2, "2025-03-06", 5, kho1);       // in and out alike: closing 0, listed
    receive(b1, "2025-04-02", 1, 1, kho1);  // only after t: not listed
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
             "VALUES (?, '2025-01-15', 'IN', 2, 100)",
             {a1});  // no warehouse: the company's figures only

    const auto rows = stock_in_out_balance(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].code, "A01");
    // 10 units received in February plus the 2 inserted without a warehouse, worth 1,000 + 200.
    EXPECT_DOUBLE_EQ(rows[0].opening_qty, 12);
    EXPECT_DOUBLE_EQ(rows[0].opening_val, 1200);
    EXPECT_DOUBLE_EQ(rows[0].in_qty, 5);
    EXPECT_DOUBLE_EQ(rows[0].in_val, 1000);
    EXPECT_DOUBLE_EQ(rows[0].out_qty, 4);
    EXPECT_DOUBLE_EQ(rows[0].closing_qty, 13);
    // The closing value is tied to the report's own out value, so the check holds whichever cost
    // the stock code gave the four units issued.
    EXPECT_DOUBLE_EQ(rows[0].closing_val, rows[0].opening_val + 1000 - rows[0].out_val);
    EXPECT_EQ(rows[1].code, "A02");
    EXPECT_EQ(rows[1].unit, "");
    // A02 opens and closes at 0 but moved in the period, and that keeps it on the list. B01, with
    // neither an opening nor a movement by the end of March, has no row.
    EXPECT_DOUBLE_EQ(rows[1].closing_qty, 0);

    const auto by_wh = stock_in_out_balance_by_warehouse(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(by_wh.size(), 3u);
    EXPECT_EQ(by_wh[0].warehouse_code + by_wh[0].item_code, "KHO001A01");
    EXPECT_DOUBLE_EQ(by_wh[0].opening_qty, 10);  // the move without a warehouse is left out
    // 10 on hand less the 4 issued. The 5 units received into the second warehouse are counted in
    // that warehouse's own row, the third one.
    EXPECT_DOUBLE_EQ(by_wh[0].closing_qty, 6);
    EXPECT_EQ(by_wh[1].warehouse_code + by_wh[1].item_code, "KHO001A02");
    EXPECT_EQ(by_wh[2].warehouse_code + by_wh[2].item_code, "KHO002A01");

    // An inactive item drops out of the company's figures only.
    db::exec(conn, "UPDATE items SET active=0 WHERE id=?", {a2});
    EXPECT_EQ(stock_in_out_balance(conn, "2025-03-01", "2025-03-31").size(), 1u);
    const auto card = stock_card_by_warehouse(conn, kho1, "2025-03-01", "2025-03-31");
    // The card of a warehouse still shows both items, although A02 has just been made inactive.
    ASSERT_EQ(card.size(), 2u);
    EXPECT_EQ(card[1].code, "A02");
    EXPECT_DOUBLE_EQ(card[0].opening, 10);
    EXPECT_DOUBLE_EQ(card[0].out_qty, 4);
    EXPECT_DOUBLE_EQ(card[0].closing, 6);

    // A range backwards: no movement, the opening before f stands.
    const auto backwards = stock_in_out_balance(conn, "2025-03-15", "2025-03-01");
    ASSERT_EQ(backwards.size(), 1u);
    // Before 15 March there were 10 + 2 + 5 units. The issue of 31 March lies after that day and
    // so does not lower the opening.
    EXPECT_DOUBLE_EQ(backwards[0].opening_qty, 17);
    EXPECT_DOUBLE_EQ(backwards[0].in_qty, 0);
    EXPECT_DOUBLE_EQ(backwards[0].closing_qty, 17);
}

// ---------------------------------------------------------------- stock now

TEST_F(InventoryReportsTest, StockNowPerItemWarehouseAndLimits) {
    receive(a1, "2025-01-01", 10, 100, kho1);
    // The transfer splits A01 into 6 and 4 units between the warehouses, to test that the total
    // per item and the figures per warehouse both come out right.
    inventory::warehouse_transfer(conn, a1, "2025-01-02", 4, kho1, kho2, "DC1", "Chuyển");
    receive(a2, "2099-01-01", 3, 50, kho1);  // dated after today: counts
    receive(b1, "2025-01-01", 2, 10, kho1);
    issue(b1, "2025-01-02", 2, kho1);  // nothing left
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
             "VALUES (?, '2025-01-03', 'IN', 1, 100)",
             {a1});  // no warehouse

    const auto now = current_stock(conn);
    // B01 was received and fully issued, so its stock is 0 and it has no row.
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].code, "A01");
    EXPECT_DOUBLE_EQ(now[0].qty, 11);  // the transfer leaves the total alone
    EXPECT_DOUBLE_EQ(now[0].value, 1100);
    EXPECT_DOUBLE_EQ(now[1].qty, 3);

    const auto by_wh = current_stock_by_warehouse(conn);
    // A01 has three places, none, the first warehouse and the second, with 1, 6 and 4 units that
    // add up to the 11 above. A02 gives the fourth row.
    ASSERT_EQ(by_wh.size(), 4u);
    EXPECT_EQ(by_wh[0].warehouse_code, "");  // the moves without a warehouse first
    EXPECT_EQ(by_wh[1].warehouse_code + by_wh[1].item_code, "KHO001A01");
    EXPECT_DOUBLE_EQ(by_wh[1].qty, 6);
    EXPECT_EQ(by_wh[2].item_code, "A02");
    EXPECT_EQ(by_wh[3].warehouse_code + by_wh[3].item_code, "KHO002A01");
    EXPECT_DOUBLE_EQ(by_wh[3].qty, 4);

    // Limits: below the minimum first, a limit of 0 is a limit, equal is fine.
    db::exec(conn, "UPDATE items SET min_stock=20, max_stock=5 WHERE id=?", {a1});    // 11: both
    db::exec(conn, "UPDATE items SET min_stock=NULL, max_stock=3 WHERE id=?", {a2});  // 3: equal
    db::exec(conn, "UPDATE items SET min_stock=NULL, max_stock=0 WHERE id=?", {b1});  // 0: equal
    const qint64 c1 = add_item("C01", "Muối hạt", "gói");
    db::exec(conn, "UPDATE items SET min_stock=1 WHERE id=?", {c1});  // no moves: 0 below 1
    const auto out = stock_out_of_range(conn);
    ASSERT_EQ(out.size(), 2u);
    // A01 breaks both limits, 11 being under 20 and over 5, yet gets a single row, and the minimum
    // decides its status.
    EXPECT_EQ(out[0].code, "A01");
    EXPECT_EQ(out[0].status, "Dưới tối thiểu");
    EXPECT_EQ(out[1].code, "C01");
    EXPECT_DOUBLE_EQ(out[1].qty, 0);
    EXPECT_FALSE(out[1].max_stock.has_value());
    db::exec(conn, "UPDATE items SET max_stock=2 WHERE id=?", {a2});
    // With its maximum lowered to 2, the 3 units of A02 are over the limit. Its row comes between
    // A01 and C01, which shows that the list is sorted by code and not by status.
    EXPECT_EQ(stock_out_of_range(conn)[1].status, "Trên tối đa");
}

TEST_F(InventoryReportsTest, LotsTakeTheEarliestReceiptExpiryAndTwoUnitsDivide) {
    receive(a1, "2025-01-01", 10, 100, kho1, "L1", "2026-06-30");
    receive(a1, "2025-02-01", 5, 100, kho1, "L1", "2026-03-31");  // earlier expiry on a later receipt
    issue(a1, "2025-02-02", 15, kho1, "L1");                      // used up
    receive(a1, "2025-02-03", 4, 100, kho1, "L2", "2025-12-31");
    receive(a1, "2025-02-04", 2, 100, kho1, "l2");  // another lot, no expiry
    receive(a2, "2025-02-05", 3, 100, kho1, "L2", "2027-01-01");
    receive(a2, "2025-02-06", 3, 100, kho1, "");  // no lot

    const auto lots = stock_by_lot(conn);
    // The used-up lot L1 keeps its row with 0 left (10 + 5 - 15), while goods received with an
    // empty lot number get none. Lot numbers that differ in case are separate lots.
    ASSERT_EQ(lots.size(), 4u);
    EXPECT_EQ(lots[0].lot_no, "L1");
    EXPECT_EQ(lots[0].expiry_date, "2026-03-31");
    EXPECT_DOUBLE_EQ(lots[0].remaining_qty, 0);
    EXPECT_EQ(lots[1].lot_no, "L2");
    EXPECT_EQ(lots[2].lot_no, "l2");
    EXPECT_EQ(lots[2].expiry_date, "");
    EXPECT_EQ(lots[3].code, "A02");
    EXPECT_EQ(stock_by_lot(conn, a2).size(), 1u);

    const auto expiring = stock_by_expiry(conn);
    // The expiry list is stricter than the lot list: L1 is left out because nothing remains of it,
    // and l2 because it has no expiry date. The earlier date comes first.
    ASSERT_EQ(expiring.size(), 2u);
    EXPECT_EQ(expiring[0].code + expiring[0].lot_no, "A01L2");
    EXPECT_EQ(expiring[1].code + expiring[1].lot_no, "A02L2");

    db::exec(conn, "UPDATE items SET secondary_unit='thùng', conversion_factor=12 WHERE id=?", {a1});
    db::exec(conn, "UPDATE items SET secondary_unit='bao', conversion_factor=0 WHERE id=?", {a2});  // no factor
    db::exec(conn, "UPDATE items SET secondary_unit='hộp', conversion_factor=4 WHERE id=?", {b1});  // no moves
    const auto two = stock_two_units(conn);
    ASSERT_EQ(two.size(), 2u);
    // All lots of A01 together leave 4 + 2 = 6 units, and at 12 to the larger unit that makes 0.5.
    EXPECT_DOUBLE_EQ(two[0].qty_primary, 6);
    EXPECT_DOUBLE_EQ(two[0].qty_secondary, 0.5);
    // An item without moves is listed with 0, but A02 is dropped: a factor of 0 cannot be divided
    // by.
    EXPECT_EQ(two[1].code, "B01");
    EXPECT_DOUBLE_EQ(two[1].qty_secondary, 0);
}

// ---------------------------------------------------------------- sales figures

TEST_F(InventoryReportsTest, SalesFiguresPriceEachMoveByItsOwnLine) {
    receive(a1, "2025-01-01", 100, 60, kho1);
    receive(a2, "2025-01-01", 100, 10, kho1);
    db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH2', 'Công ty Bình', 'customer')");
    const qint64 binh = db::last_insert_id(conn);
    // Two lines of one item at two prices on one invoice.
    sell("HD1", "2025-03-01", {line(a1, 2, 100), line(a1, 3, 120), line(a2, 1, 50)}, an, "Kinh doanh");
    // Edited: the invoice is deleted and posted again under its number and
    // date; the price rows of the first posting stay behind.
    const qint64 hd2 = sell("HD2", "2025-03-02", {line(a1, 1, 90)}, binh);
    // Deleting the invoice has to come before the second posting of HD2. The old price of 90 must
    // then appear nowhere: just the 95 is counted.
    stock_guard::delete_voucher(conn, hd2);
    sell("HD2", "2025-03-02", {line(a1, 1, 95)}, binh);
    sell("HD3", "2025-03-31", {line(a2, 4, 40)}, std::nullopt);               // on t, no customer or department
    sell("HD4", "2025-04-01", {line(a1, 1, 500)}, an);                        // after t
    db::exec(conn, "DELETE FROM item_price_history WHERE voucher_no='HD3'");  // a line without a price row
    trading_vouchers::sales_return(conn, a1, 1, 100, 10, an, "2025-03-05", "TL1", "Trả lại");  // no part

    const QString f = "2025-03-01", t = "2025-03-31";
    const auto detail = sales_detail(conn, f, t);
    // Three lines of HD1 and one each of HD2 and HD3. HD4 is dated after the range, and the return
    // of 5 March is no sale and lowers no figure here.
    ASSERT_EQ(detail.size(), 5u);
    double revenue = 0;
    for (const SalesLine& s : detail) revenue += s.revenue;
    // Each move takes the revenue its invoice posted, the one without a price
    // row included: the analyses are the journal's.
    EXPECT_DOUBLE_EQ(revenue, 2 * 100 + 3 * 120 + 50 + 95 + 4 * 40);
    EXPECT_EQ(detail.back().voucher_no, "HD3");
    // The price is shown as missing, not as 0, when its row is gone; the revenue of 160 still
    // comes from the posted invoice.
    EXPECT_FALSE(detail.back().sale_price.has_value());
    EXPECT_EQ(detail.back().partner_name, "");

    const auto items = sales_by_item(conn, f, t);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].item_code, "A01");
    EXPECT_DOUBLE_EQ(items[0].quantity, 6);
    // 2 × 100 + 3 × 120 from HD1 and 95 from the reposted HD2. The deleted posting would have made
    // it 745.
    EXPECT_DOUBLE_EQ(items[0].revenue, 655);
    EXPECT_DOUBLE_EQ(items[1].quantity, 5);
    EXPECT_DOUBLE_EQ(items[1].revenue, 50 + 160);

    const auto customers = sales_by_customer(conn, f, t);
    ASSERT_EQ(customers.size(), 3u);
    EXPECT_EQ(customers[0].partner_code, "KH1");
    EXPECT_DOUBLE_EQ(customers[0].revenue, 610);
    // Three lines of one invoice count as one invoice. The rows run from the highest revenue down:
    // 610, then 160 without a customer, then 95.
    EXPECT_EQ(customers[0].invoice_count, 1);
    EXPECT_EQ(customers[1].partner_name, "");
    EXPECT_DOUBLE_EQ(customers[1].revenue, 160);

    const auto departments = sales_by_department(conn, f, t);
    ASSERT_EQ(departments.size(), 2u);
    EXPECT_EQ(departments[0].department, "Kinh doanh");
    EXPECT_EQ(departments[1].department, "(Chưa xác định)");
    // HD2 and HD3 were sold without a department and share one row under a fixed label.
    EXPECT_EQ(departments[1].invoice_count, 2);

    const auto profit = profitability_by_item(conn, f, t);
    ASSERT_EQ(profit.size(), 2u);
    // Six units at the single receipt cost of 60, so the expected cost does not depend on which
    // units were taken.
    EXPECT_DOUBLE_EQ(profit[0].cost, 6 * 60);
    EXPECT_DOUBLE_EQ(profit[0].profit, 655 - 360);
    EXPECT_DOUBLE_EQ(profit[1].cost, 5 * 10);  // the unpriced line's cost counts
    const auto by_customer = profitability_by_customer(conn, f, t);
    ASSERT_EQ(by_customer.size(), 3u);
    EXPECT_EQ(by_customer[1].customer_name, "(Chưa xác định)");
    EXPECT_DOUBLE_EQ(by_customer[1].profit, 160 - 40);

    const auto combo = sales_combo(conn, f, t, "customer", "item");
    // Pairs that occur: the first customer with A01 and A02, the second with A01, and no customer
    // with A02. The 560 joins both prices of A01 on HD1, 200 + 360.
    ASSERT_EQ(combo.size(), 4u);
    EXPECT_EQ(combo[0].dim1, "(Chưa xác định)");
    EXPECT_EQ(combo[1].dim1 + "|" + combo[1].dim2, "Công ty An|A01 - Gạo");
    EXPECT_DOUBLE_EQ(combo[1].revenue, 560);
    // Using one dimension twice is allowed and gives one row per item.
    EXPECT_EQ(sales_combo(conn, f, t, "item", "item").size(), 2u);
    // A dimension that is not one of the known names is refused, and the message quotes the text
    // as it was given.
    EXPECT_EQ(refusal_message([&] { sales_combo(conn, f, t, "item", "v.id; DROP TABLE items"); }),
              "Không có chiều phân tích \"v.id; DROP TABLE items\".");

    EXPECT_TRUE(sales_by_item(conn, t, f).empty());
}

// A line given away writes no revenue line and a move at no cost no cost
// line: the invoice's lines then go, in order, to the moves with a price (a
// cost) only, whatever the lines around them.
TEST_F(InventoryReportsTest, LinesGoToThePricedAndCostedMovesWhenFewer) {
    // Halves throughout: a move that took no line would show quantity × price
    // (× cost), not the whole đồng its line holds.
    receive(a1, "2025-01-01", 100, 60.5, kho1);
    receive(a2, "2025-01-01", 100, 10.5, kho1);
    receive(b1, "2025-01-01", 100, 0, kho1);
    // The moves are four but the revenue lines three: 101, 51 and 71. Handed out by position
    // alone, the free B01 would take the 51 and each later move the wrong line.
    sell("HD1", "2025-03-01", {line(a1, 1, 100.5), line(b1, 1, 0), line(a2, 1, 50.5), line(a1, 1, 70.5)}, an);
    // Here the two differ by move: B01 has a price but no cost and A02 a cost but no price, so
    // revenue and cost lines must be matched separately.
    sell("HD2", "2025-03-02", {line(b1, 2, 30.25), line(a2, 3, 0)}, an);

    struct Case {
        const char* voucher_no;
        const char* item_code;
        double revenue;
    };
    const auto detail = sales_detail(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(detail.size(), 6u);
    const Case expected[] = {{"HD1", "A01", 101}, {"HD1", "B01", 0},  {"HD1", "A02", 51},
                             {"HD1", "A01", 71},  {"HD2", "B01", 61}, {"HD2", "A02", 0}};
    for (size_t i = 0; i < detail.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(detail[i].voucher_no, expected[i].voucher_no);
        EXPECT_EQ(detail[i].item_code, expected[i].item_code);
        EXPECT_DOUBLE_EQ(detail[i].revenue, expected[i].revenue);
    }
    struct Profit {
        const char* item_code;
        double revenue, cost;
    };
    const auto profit = profitability_by_item(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(profit.size(), 3u);
    // A01 has 101 + 71 revenue and 61 + 61 cost. A02 costs 10.5 on the first invoice, posted as
    // 11, and 31.5 on the second, posted as 32. Rows are looked up by code, so their order is not
    // tested.
    for (const Profit& p : {Profit{"A01", 172, 122}, Profit{"B01", 61, 0}, Profit{"A02", 51, 11 + 32}}) {
        SCOPED_TRACE(p.item_code);
        const auto row =
            std::find_if(profit.begin(), profit.end(), [&](const ItemProfit& r) { return r.code == p.item_code; });
        ASSERT_NE(row, profit.end());
        EXPECT_DOUBLE_EQ(row->revenue, p.revenue);
        EXPECT_DOUBLE_EQ(row->cost, p.cost);
    }
}

TEST_F(InventoryReportsTest, PriceChangesWalkOnlyPricesOfLiveSales) {
    receive(a1, "2025-01-01", 100, 60, kho1);
    sell("HD1", "2025-02-01", {line(a1, 1, 100)}, an);  // first price: no change
    sell("HD2", "2025-03-01", {line(a1, 1, 100)}, an);
    const qint64 gone = sell("HD3", "2025-03-02", {line(a1, 1, 80)}, an);
    stock_guard::delete_voucher(conn, gone);  // its price row stays, but prices nothing
    sell("HD4", "2025-03-03", {line(a1, 1, 120)}, an);
    sell("HD5", "2025-03-04", {line(a1, 1, 120)}, an);
    sell("HD6", "2025-03-05", {line(a1, 1, 100)}, an);

    const auto changes = price_changes(conn, "2025-03-01", "2025-03-31");
    // HD4 goes from 100 to 120 and HD6 back to 100; equal prices in a row are no change. Had the
    // deleted HD3 counted, its 80 would have added a third change and made the old price of HD4
    // 80.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].price_date, "2025-03-03");
    EXPECT_DOUBLE_EQ(changes[0].old_price, 100);
    EXPECT_DOUBLE_EQ(changes[0].new_price, 120);
    EXPECT_EQ(changes[0].voucher_no, "HD4");
    EXPECT_DOUBLE_EQ(changes[1].new_price, 100);
    // The price before the range is still the starting point: HD5 at 120 equals HD4 of the day
    // before, so just HD6 is a change.
    EXPECT_EQ(price_changes(conn, "2025-03-04", "2025-03-31").size(), 1u);
}

// A sale voided by an "HDH" of the range counts in no analysis of what was
// sold, as in the income statement; the sales journal keeps listing it.
TEST_F(InventoryReportsTest, AVoidedInvoiceCountsInNoSalesAnalysis) {
    receive(a1, "2025-03-01", 10, 200000, kho1);
    // The voided sale and the one that stands differ in amount, customer and department, so a
    // figure that still holds the voided one can be recognised in every grouping.
    const qint64 voided = sell("HD1", "2025-03-04", {line(a1, 1, 300000)}, an);
    sell("HD2", "2025-03-05", {line(a1, 1, 500000)}, std::nullopt, QStringLiteral("Kinh doanh"));
    general_ledger_extras::void_voucher(conn, voided, "2025-03-10", "HDH1", "Khách hủy đơn");

    // Joins the rows into one text, so a single comparison checks their number, order and content.
    // A leftover row of 0 for the voided sale would fail as well.
    const auto text = [](const auto& rows, const auto& row_text) {
        QStringList out;
        for (const auto& row : rows) out << row_text(row);
        return out.join(" | ");
    };
    const QString f = "2025-03-01", t = "2025-03-31";
    EXPECT_EQ(text(sales_by_item(conn, f, t),
                   [](const ItemSales& r) { return r.item_code + QString(" %1 %2").arg(r.quantity).arg(r.revenue); }),
              "A01 1 500000");
    EXPECT_EQ(text(sales_by_customer(conn, f, t),
                   [](const CustomerSales& r) { return QString("%1:%2").arg(r.partner_code).arg(r.revenue); }),
              ":500000");
    EXPECT_EQ(text(sales_by_department(conn, f, t),
                   [](const DepartmentSales& r) { return QString("%1:%2").arg(r.department).arg(r.revenue); }),
              "Kinh doanh:500000");
    EXPECT_EQ(text(profitability_by_item(conn, f, t),
                   [](const ItemProfit& r) { return QString("%1 %2 %3").arg(r.code).arg(r.revenue).arg(r.profit); }),
              "A01 500000 300000");
    // With the sale and its void both in the range, the detail shows neither of them, not a pair
    // that cancels out.
    EXPECT_EQ(sales_detail(conn, f, t).size(), 1u);
    const auto by_month = financial_reports::sales_by_time(conn, f, t);
    ASSERT_EQ(by_month.size(), 1u);
    EXPECT_EQ(QString("%1 %2").arg(by_month[0].revenue).arg(by_month[0].cost), "500000 200000");
    const auto statement = financial_reports::income_statement_by_time(conn, f, t);
    ASSERT_EQ(statement.size(), 1u);
    EXPECT_EQ(statement[0].revenue, by_month[0].revenue);
    // 500,000 revenue less the 200,000 cost of the one unit whose sale stands.
    EXPECT_EQ(statement[0].gross_profit, 300000);
    EXPECT_EQ(text(financial_reports::profitability_by_department(conn, f, t),
                   [](const financial_reports::SalesGroup& g) { return QString("%1:%2").arg(g.key).arg(g.revenue); }),
              "Kinh doanh:500000");
    // The journal lists what was booked.
    EXPECT_EQ(text(materials_reports::sales_journal(conn, f, t),
                   [](const materials_reports::SalesJournalRow& r) { return r.voucher_no; }),
              "HD1 | HD2");
    // Before its void the sale stood.
    EXPECT_EQ(
        text(sales_by_item(conn, f, "2025-03-09"), [](const ItemSales& r) { return QString("%1").arg(r.revenue); }),
        "800000");
    EXPECT_EQ(financial_reports::sales_by_time(conn, f, "2025-03-09")[0].revenue, 800000);
}

// Over any period the analyses agree with the income statement to the đồng:
// each move takes the whole-đồng lines its invoice posted (never quantity ×
// price, which leaves halves), and a void counts, negated, in the period of
// the void (invoice in February, voided in March).
TEST_F(InventoryReportsTest, AnalysesAgreeWithTheIncomeStatementOfEachPeriod) {
    // The amounts of A02 are chosen to leave fractions: 3 × 1,000.5 = 3,001.5 is posted as 3,002,
    // and 3 × 1,000.333 = 3,000.999 as 3,001. A report that multiplied by itself would miss these
    // totals.
    receive(a1, "2025-02-01", 10, 200000, kho1);
    receive(a2, "2025-02-01", 10, 1000.333, kho1);
    const qint64 voided = sell("HD1", "2025-02-20", {line(a1, 1, 300000)}, an);
    general_ledger_extras::void_voucher(conn, voided, "2025-03-10", "HDH1", "Khách hủy đơn");
    sell("HD2", "2025-03-05", {line(a2, 3, 1000.5)}, std::nullopt, QStringLiteral("Kinh doanh"));

    struct Case {
        const char *from, *to;
        double revenue, cost;
    };
    // February holds the sale in full, March holds its reversal next to HD2, and both months
    // together leave HD2 alone. The periods therefore add up: 300,000 + (-300,000 + 3,002) =
    // 3,002.
    for (const Case& c : {Case{"2025-02-01", "2025-02-28", 300000, 200000},
                          Case{"2025-03-01", "2025-03-31", -300000 + 3002, -200000 + 3001},
                          Case{"2025-02-01", "2025-03-31", 3002, 3001}}) {
        SCOPED_TRACE(c.from);
        double statement_revenue = 0, statement_cost = 0;
        for (const auto& m : financial_reports::income_statement_by_time(conn, c.from, c.to)) {
            statement_revenue += m.revenue;
            // The statement rows are read for revenue and gross profit, so the cost is taken as
            // the difference of the two. The sum runs over rows because the last range spans two
            // months.
            statement_cost += m.revenue - m.gross_profit;
        }
        EXPECT_DOUBLE_EQ(statement_revenue, c.revenue);
        EXPECT_DOUBLE_EQ(statement_cost, c.cost);
        // Adds up one figure over the rows of any report; the caller's lambda picks the field,
        // since each report has its own row type.
        const auto sum = [](const auto& rows, auto field) {
            double total = 0;
            for (const auto& r : rows) total += field(r);
            return total;
        };
        EXPECT_DOUBLE_EQ(sum(sales_detail(conn, c.from, c.to), [](const SalesLine& r) { return r.revenue; }),
                         c.revenue);
        EXPECT_DOUBLE_EQ(sum(sales_by_item(conn, c.from, c.to), [](const ItemSales& r) { return r.revenue; }),
                         c.revenue);
        EXPECT_DOUBLE_EQ(sum(sales_by_customer(conn, c.from, c.to), [](const CustomerSales& r) { return r.revenue; }),
                         c.revenue);
        EXPECT_DOUBLE_EQ(
            sum(sales_by_department(conn, c.from, c.to), [](const DepartmentSales& r) { return r.revenue; }),
            c.revenue);
        const auto profit = profitability_by_item(conn, c.from, c.to);
        EXPECT_DOUBLE_EQ(sum(profit, [](const ItemProfit& r) { return r.revenue; }), c.revenue);
        EXPECT_DOUBLE_EQ(sum(profit, [](const ItemProfit& r) { return r.cost; }), c.cost);
        const auto months = financial_reports::sales_by_time(conn, c.from, c.to);
        EXPECT_DOUBLE_EQ(sum(months, [](const financial_reports::SalesGroup& g) { return g.revenue; }), c.revenue);
        EXPECT_DOUBLE_EQ(sum(months, [](const financial_reports::SalesGroup& g) { return g.cost; }), c.cost);
        const auto departments = financial_reports::profitability_by_department(conn, c.from, c.to);
        EXPECT_DOUBLE_EQ(sum(departments, [](const financial_reports::SalesGroup& g) { return g.cost; }), c.cost);
    }
    // In March the void stands on its own day, against the invoice it voids.
    const auto march = sales_detail(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(march.size(), 2u);
    // The reversal carries the date of the void but the number of the invoice it cancels, with the
    // quantity negated.
    EXPECT_EQ(march[1].voucher_date, "2025-03-10");
    EXPECT_EQ(march[1].voucher_no, "HD1");
    EXPECT_DOUBLE_EQ(march[1].quantity, -1);
    // The customer of the voided sale stands second, as its revenue of -300,000 is below the 3,002
    // sold without a customer. The reversal lowers the revenue but is not counted as an invoice.
    EXPECT_EQ(sales_by_customer(conn, "2025-03-01", "2025-03-31")[1].invoice_count, 0);
}

}  // namespace

// Changes after goods have moved: no change leaves an item worth less than
// nothing, a value on no units, a warehouse short or a later cost's or
// reduction's split between the stock and 632 undone.
#include "core/db_voucher_delete.h"
#include "insights/smart_assistant.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/sales_invoices.h"
#include "trading/trading_books.h"
#include "trading/trading_vouchers.h"

#include <functional>

namespace tv = trading_vouchers;
using testing_support::refusal_message;

namespace {

class StockValuesTest : public testing_support::TradingBooksTest {
protected:
    void SetUp() override {
        TradingBooksTest::SetUp();
        ncc = add_partner("NCC1", "Nhà cung cấp 1", "supplier");
        kh = add_partner("KH1", "Khách 1", "customer");
    }
    qint64 bought(const QString& date, double qty, double price, std::optional<qint64> wh = {}) {
        return tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = qty, .unit_price = price, .warehouse_id = wh}},
                                     ncc, date, "PNM" + QString::number(++seq), QStringLiteral("Mua"));
    }
    qint64 sold(const QString& date, double qty, std::optional<qint64> wh = {}) {
        return tv::sales_invoice_multi(conn, {{.item_id = hh, .quantity = qty, .unit_price = 1000, .warehouse_id = wh}},
                                       kh, date, "HDBH" + QString::number(++seq), QStringLiteral("Bán"));
    }
    qint64 later_cost(qint64 receipt, const QString& date, double amount) {
        return tv::allocate_purchase_cost(conn, receipt, amount, "111", date, "PCPM" + QString::number(++seq),
                                          QStringLiteral("Vận chuyển"));
    }
    qint64 reduction(const QString& date, double amount) {
        return tv::purchase_discount(conn, hh, amount, 0, ncc, date, "GGHM" + QString::number(++seq),
                                     QStringLiteral("Giảm giá"));
    }
    inventory::Balance stock(std::optional<QString> as_of = std::nullopt) {
        return inventory::current_balance(conn, hh, {.as_of_date = as_of});
    }
    // Debits less credits of an account over the journal, or of one voucher.
    double account(const QString& code, std::optional<qint64> voucher = std::nullopt) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN debit_account=?1 THEN amount END) - "
                          "TOTAL(CASE WHEN credit_account=?1 THEN amount END) FROM journal_lines "
                          "WHERE ?2 IS NULL OR voucher_id=?2",
                          {code, voucher ? QVariant(*voucher) : QVariant()})
            .toDouble();
    }
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }

    qint64 ncc = 0, kh = 0;
    int seq = 0;
};

// 20 at 10,000 and then 10 at 100,000 bought, 15 sold at the average of
// 40,000: the second receipt is changed. Costs are never recomputed; the
// part of its value beyond that average which belongs to the 15 gone (15 of
// the 20 goods left beside it on its day: 450,000) is the cost of sales'.
// A deletion and an edit have no date of their own to book it on and are
// refused, naming the sale; the void books it on its own date, and leaves
// the 5 units at 10,000.
TEST_F(StockValuesTest, AReceiptChangedAfterItsGoodsPartlyWentOut) {
    bought("2025-05-01", 20, 10000);
    const qint64 second = bought("2025-05-02", 10, 100000);
    const qint64 sale = sold("2025-05-10", 15);
    EXPECT_EQ(db::scalar(conn, "SELECT unit_cost FROM inventory_moves WHERE voucher_id=?", {sale}).toDouble(), 40000);
    const QString refused =
        "hàng 'HH01 - Bút bi' nhập theo chứng từ này đã được xuất sau ngày nhập (HDBH3) theo giá vốn có tính giá "
        "nhập này; phần 450,000 đồng thuộc hàng đã xuất phải ghi vào giá vốn hàng bán (632). Hãy hủy chứng từ "
        "bằng hóa đơn hủy (phần đó được ghi vào 632 ngày hủy), hoặc xóa/sửa các phiếu xuất đó trước.";
    const int before = vouchers();
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, second); }),
              "Không thể xóa chứng từ này: " + refused);
    EXPECT_EQ(refusal_message([&] { stock_guard::check_voucher_deletion(conn, second); }),
              "Không thể xóa chứng từ này: " + refused);
    EXPECT_EQ(refusal_message([&] {
                  tv::replace_purchase_in(conn, second, {{.item_id = hh, .quantity = 10, .unit_price = 10000}}, ncc,
                                          "2025-05-02", QStringLiteral("Sửa"));
              }),
              "Không thể sửa chứng từ này: " + refused);
    EXPECT_EQ(vouchers(), before);
    EXPECT_DOUBLE_EQ(stock().value, 600000);
    // The same goods at the same price: nothing moves to 632.
    const qint64 kept = tv::replace_purchase_in(conn, second, {{.item_id = hh, .quantity = 10, .unit_price = 100000}},
                                                ncc, "2025-05-02", QStringLiteral("Sửa diễn giải"));

    const qint64 void_id =
        general_ledger_extras::void_voucher(conn, kept, "2025-05-20", "HDH1", QStringLiteral("Nhập nhầm"));
    EXPECT_DOUBLE_EQ(account("632", void_id), -450000);
    EXPECT_DOUBLE_EQ(account("156", void_id), -550000);  // 1,000,000 taken back, 450,000 of it from 632
    EXPECT_DOUBLE_EQ(stock().quantity, 5);
    EXPECT_NEAR(stock().value, 50000, 1e-6);
    EXPECT_DOUBLE_EQ(account("156"), 50000);
    EXPECT_DOUBLE_EQ(account("632"), 600000 - 450000);
    // The days before the void keep what they had.
    EXPECT_DOUBLE_EQ(stock(QString("2025-05-19")).value, 600000);
}

// 100 at 50,000 and a price reduction of 4,000,000 dated 10/01 that the
// goods held took whole: a sale of 40 dated 07/01 would leave 60 units
// worth -1,000,000. It takes the average of its own day and is refused,
// naming the reduction, whose split it would change.
TEST_F(StockValuesTest, ASaleDatedBeforeAPriceReduction) {
    bought("2025-01-05", 100, 50000);
    const qint64 gghm = reduction("2025-01-10", 4000000);
    EXPECT_DOUBLE_EQ(stock().value, 1000000);
    EXPECT_DOUBLE_EQ(account("632", gghm), 0);
    EXPECT_EQ(inventory::issue_unit_cost(conn, hh, "2025-01-07", 40), 50000);
    EXPECT_EQ(refusal_message([&] { sold("2025-01-07", 40); }),
              "Không thể bán hàng: phiếu giảm giá hàng mua GGHM2 ngày 10/01/2025 đã chia giá trị của 'HH01 - Bút bi' "
              "giữa hàng còn trong kho (4,000,000 đồng) và giá vốn hàng đã xuất (632) theo số hàng có khi lập phiếu; "
              "thay đổi này làm phần của hàng còn trong kho thành 3,000,000 đồng. Hãy xóa phiếu GGHM2 trước, thực "
              "hiện thay đổi rồi lập lại phiếu đó.");
    EXPECT_DOUBLE_EQ(stock().value, 1000000);
    // After the reduction the sale takes the lowered average.
    const qint64 later = sold("2025-01-11", 40);
    EXPECT_DOUBLE_EQ(account("632", later), 400000);
    EXPECT_DOUBLE_EQ(stock().value, 600000);
}

// 5 at 80,000 on 19/04 and a later purchase cost of 2,000,000 dated 30/04.
TEST_F(StockValuesTest, AnIssueDatedBeforeALaterPurchaseCost) {
    const qint64 receipt = bought("2025-04-19", 5, 80000);
    const qint64 cost = later_cost(receipt, "2025-04-30", 2000000);
    EXPECT_DOUBLE_EQ(stock().value, 2400000);
    // An issue of all 5 on 25/04 takes the average of its day, 80,000, not
    // what came after; the cost's 2,000,000 would then sit on no units.
    EXPECT_EQ(inventory::issue_unit_cost(conn, hh, "2025-04-25", 5), 80000);
    EXPECT_TRUE(refusal_message([&] { sold("2025-04-25", 5); })
                    .startsWith("Không thể bán hàng: phiếu phân bổ chi phí mua hàng PCPM2 ngày 30/04/2025 đã chia giá "
                                "trị của 'HH01 - Bút bi' giữa hàng còn trong kho (2,000,000 đồng)"));
    EXPECT_TRUE(refusal_message([&] {
                    inventory::record_export(conn, hh, "2025-04-25", 5, "632", "PXK1", "Xuất");
                }).contains("thành 0 đồng"));
    EXPECT_DOUBLE_EQ(stock(QString("2025-04-29")).value, 400000);

    // With 1 sold on 25/04 before the cost, 4 units take 1,600,000 and 632
    // 400,000; the sale edited up to 4 would leave the last unit worth
    // 1,680,000: refused, naming the cost.
    stock_guard::delete_voucher(conn, cost);
    const qint64 sale = sold("2025-04-25", 1);
    const qint64 cost2 = later_cost(receipt, "2025-04-30", 2000000);
    EXPECT_DOUBLE_EQ(account("156", cost2), 1600000);
    EXPECT_DOUBLE_EQ(account("632", cost2), 400000);
    EXPECT_DOUBLE_EQ(stock().value, 80000 * 4 + 1600000);
    EXPECT_TRUE(refusal_message([&] {
                    sales_invoices::replace(conn, sale, {{.item_id = hh, .quantity = 4, .unit_price = 1000}}, kh,
                                            "2025-04-25", QStringLiteral("Sửa"), {});
                })
                    .endsWith("(1,600,000 đồng) và giá vốn hàng đã xuất (632) theo số hàng có khi lập phiếu; thay đổi "
                              "này làm phần của hàng còn trong kho thành 400,000 đồng. Hãy xóa phiếu PCPM5 trước, thực "
                              "hiện thay đổi rồi lập lại phiếu đó."));
    EXPECT_DOUBLE_EQ(stock().value, 1920000);
}

// 10 bought at 100,000 on 01/03, 6 sold on 10/03, then a transport cost of
// 1,000,000 dated 05/03: 400,000 to 156, 600,000 to 632. Deleting the sale,
// or lowering it, would leave 632 with the cost of goods never sold: both
// are refused, naming the cost; so for a price reduction whose part went to
// 632. A sale after the split's date takes its value along and may go.
TEST_F(StockValuesTest, ASplitFixedAtPostingOutlivesNothingItCounted) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    const qint64 sale = sold("2025-03-10", 6);
    const qint64 cost = later_cost(receipt, "2025-03-05", 1000000);
    EXPECT_DOUBLE_EQ(account("156", cost), 400000);
    EXPECT_DOUBLE_EQ(account("632", cost), 600000);
    EXPECT_DOUBLE_EQ(stock().value, 800000);  // 4 units at 200,000
    const QString named =
        "phiếu phân bổ chi phí mua hàng PCPM3 ngày 05/03/2025 đã chia giá trị của 'HH01 - Bút bi' "
        "giữa hàng còn trong kho (400,000 đồng)";
    EXPECT_TRUE(refusal_message([&] { stock_guard::delete_voucher(conn, sale); }).contains(named));
    EXPECT_TRUE(refusal_message([&] {
                    sales_invoices::replace(conn, sale, {{.item_id = hh, .quantity = 2, .unit_price = 1000}}, kh,
                                            "2025-03-10", QStringLiteral("Sửa"), {});
                }).contains(named));
    const qint64 after = sold("2025-03-12", 2);
    EXPECT_DOUBLE_EQ(account("632", after), 400000);
    stock_guard::delete_voucher(conn, after);
    EXPECT_DOUBLE_EQ(stock().value, 800000);

    // A reduction of 500,000 dated 05/03 on another 10 with 6 sold after:
    // the 4 held take 400,000, 632 the rest.
    stock_guard::delete_voucher(conn, cost);
    stock_guard::delete_voucher(conn, sale);
    const qint64 sale2 = sold("2025-03-10", 6);
    const qint64 gghm = reduction("2025-03-05", 500000);
    EXPECT_DOUBLE_EQ(account("156", gghm), -400000);
    EXPECT_DOUBLE_EQ(account("632", gghm), -100000);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, sale2); }),
              "Không thể xóa chứng từ này: phiếu giảm giá hàng mua GGHM6 ngày 05/03/2025 đã chia giá trị của 'HH01 - "
              "Bút bi' giữa hàng còn trong kho (400,000 đồng) và giá vốn hàng đã xuất (632) theo số hàng có khi lập "
              "phiếu; thay đổi này làm phần của hàng còn trong kho thành 500,000 đồng. Hãy xóa phiếu GGHM6 trước, "
              "thực hiện thay đổi rồi lập lại phiếu đó.");
    EXPECT_DOUBLE_EQ(stock().value, 0);
    EXPECT_DOUBLE_EQ(stock().quantity, 4);
}

// Un-approval takes a voucher out of the books into the queue, which keeps
// no stock moves: a receipt whose goods partly went out (10 at 100,000 after
// 20 at 10,000, then 15 sold) and a sale a later cost's split counted (6 of
// 10 sold, the cost dated before the sale) are refused as any voucher with
// stock moves, and the stock and the split keep what they had.
TEST_F(StockValuesTest, UnApprovalTakesNoStockMovesOutOfTheBooks) {
    bought("2025-05-01", 20, 10000);
    const qint64 second = bought("2025-05-02", 10, 100000);
    sold("2025-05-10", 15);
    const qint64 receipt = bought("2025-06-01", 10, 100000);
    const qint64 sale = sold("2025-06-10", 6);
    const qint64 cost = later_cost(receipt, "2025-06-05", 1000000);
    const double stock_before = stock().value, cost_in_stock = account("156", cost);
    const QString queue =
        "Chứng từ này có dòng nhập/xuất kho đi kèm mà hàng chờ duyệt không giữ được, nên không thể bỏ duyệt. Hãy "
        "sửa hoặc xóa chứng từ ở màn hình đã lập ra nó.";
    for (const qint64 id : {second, sale})
        EXPECT_EQ(refusal_message([&] { voucher_approval::unapprove_voucher(conn, id); }), queue);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM pending_vouchers").toInt(), 0);
    EXPECT_DOUBLE_EQ(stock().value, stock_before);
    EXPECT_DOUBLE_EQ(stock(QString("2025-05-31")).value, 600000);  // 15 left at 40,000
    EXPECT_DOUBLE_EQ(account("156", cost), cost_in_stock);
}

// A later cost whose goods moved to another warehouse since: deleting it
// would leave the first warehouse worth -1,000,000 at no units and the
// second holding a cost that no longer exists.
TEST_F(StockValuesTest, ALaterCostDeletedAfterItsGoodsMovedElsewhere) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    const qint64 cost = later_cost(receipt, "2025-03-05", 1000000);
    inventory::register_warehouse(conn, "KHO009", "Kho phụ");
    const qint64 other = warehouse("KHO009");
    inventory::warehouse_transfer(conn, hh, "2025-03-06", 10, kho1, other, "PXDC1", "Chuyển kho");
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh, {.warehouse_id = other}).value, 2000000);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, cost); }),
              "Hàng HH01 - Bút bi đã được xuất kho theo giá vốn có cộng chi phí mua của phiếu này, nên không thể "
              "xóa: xóa sẽ làm giá trị tồn kho của hàng âm từ ngày 06/03/2025. Hãy xóa hoặc sửa các phiếu xuất đó "
              "trước.");
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh, {.warehouse_id = kho1}).value, 0);
}

// A sale or issue from a warehouse that does not hold the goods is refused
// when the item's total would cover it, on its day and after.
TEST_F(StockValuesTest, NoWarehouseGivesWhatItDoesNotHold) {
    bought("2025-03-01", 10, 100, kho1);
    bought("2025-03-01", 2, 100, kho3);
    EXPECT_EQ(refusal_message([&] { sold("2025-03-05", 3, kho3); }),
              "Số lượng bán (3.0) vượt quá tồn kho tại kho KHO003 - Kho Thành Phẩm ngày 05/03/2025 (2.0).");
    sold("2025-03-08", 2, kho3);
    EXPECT_EQ(refusal_message([&] {
                  inventory::record_export(conn, hh, "2025-03-05", 1, "632", "PXK1", "Xuất", {.warehouse_id = kho3});
              }),
              "Số lượng xuất (1.0) vượt quá tồn kho tại kho KHO003 - Kho Thành Phẩm: ngày 08/03/2025 kho KHO003 - "
              "Kho Thành Phẩm chỉ còn 0.0 sau các phiếu đã lập.");
    EXPECT_NO_THROW(sold("2025-03-05", 3, kho1));
}

// A void dated inside the lock is refused as any posting there; a receipt
// of the locked period voided after it books the part of the goods gone on
// the void's date, writing nothing into the lock.
TEST_F(StockValuesTest, TheVoidOfALockedReceiptWritesOnItsOwnDate) {
    bought("2025-05-01", 20, 10000);
    const qint64 second = bought("2025-05-02", 10, 100000);
    sold("2025-05-10", 15);
    db::set_locked_until(conn, "2025-05-31");
    EXPECT_EQ(refusal_message([&] { general_ledger_extras::void_voucher(conn, second, "2025-05-20", "HDH1", "Hủy"); }),
              "Ngày 20/05/2025 nằm trong kỳ đã khóa sổ.");
    const double locked_632 = account("632");
    const qint64 void_id = general_ledger_extras::void_voucher(conn, second, "2025-06-02", "HDH1", "Hủy");
    EXPECT_DOUBLE_EQ(account("632", void_id), -450000);
    EXPECT_EQ(db::scalar(conn, "SELECT MIN(line_date) FROM journal_lines WHERE voucher_id=?", {void_id}).toString(),
              "2025-06-02");
    EXPECT_DOUBLE_EQ(account("632") - account("632", void_id), locked_632);
    EXPECT_NEAR(stock().value, 50000, 1e-6);
}

// A reduction that rounds to 0 đồng is refused as 0 is, and writes nothing.
TEST_F(StockValuesTest, ReductionsUnderHalfADongAreRefused) {
    bought("2025-03-01", 10, 100);
    const int before = vouchers();
    for (const double amount : {0.4, 0.0, -1.0}) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(refusal_message([&] { reduction("2025-03-05", amount); }), "Số tiền giảm giá phải lớn hơn 0.");
        EXPECT_EQ(refusal_message([&] {
                      tv::sales_discount(conn, amount, 10, kh, "2025-03-05", "GGHB1", QStringLiteral("Giảm giá"));
                  }),
                  "Số tiền giảm giá phải lớn hơn 0.");
    }
    EXPECT_EQ(vouchers(), before);
    EXPECT_NO_THROW(reduction("2025-03-05", 0.6));  // 1 đồng
}

// The stock in/out summary counts a later cost's and a reduction's moves as
// no units, their value received (a reduction: received less).
TEST_F(StockValuesTest, TheInOutSummaryCountsValueOnlyMovesAsNoUnits) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    sold("2025-03-10", 4);
    later_cost(receipt, "2025-03-12", 600000);  // 6 of the 10 held: 360,000
    reduction("2025-03-15", 300000);
    const auto rows = inventory_reports::stock_in_out_balance(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].in_qty, 10);
    EXPECT_DOUBLE_EQ(rows[0].out_qty, 4);
    EXPECT_DOUBLE_EQ(rows[0].in_val, 1000000 + 360000 - 300000);
    EXPECT_DOUBLE_EQ(rows[0].out_val, 400000);
    EXPECT_DOUBLE_EQ(rows[0].closing_qty, 6);
    EXPECT_DOUBLE_EQ(rows[0].closing_val, 660000);
    const auto received = inventory_reports::move_summary_by_item(conn, "2025-03-01", "2025-03-31", "IN");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_DOUBLE_EQ(received[0].quantity, 10);
    EXPECT_DOUBLE_EQ(received[0].amount, 1060000);
    const auto issued = inventory_reports::move_summary_by_item(conn, "2025-03-01", "2025-03-31", "OUT");
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_DOUBLE_EQ(issued[0].quantity, 4);
    // The detail of receipts: the purchase, then one line of no units for
    // each of the two value changes.
    const auto detail = inventory_reports::move_detail(conn, "2025-03-01", "2025-03-31", "IN");
    ASSERT_EQ(detail.size(), 3u);
    EXPECT_DOUBLE_EQ(detail[1].quantity, 0);
    EXPECT_DOUBLE_EQ(detail[1].amount, 360000);
    EXPECT_DOUBLE_EQ(detail[2].amount, -300000);
    EXPECT_EQ(inventory_reports::move_detail(conn, "2025-03-01", "2025-03-31", "OUT").size(), 1u);
}

}  // namespace

namespace {

// A file of before: the moves of a later cost and of a reduction not marked
// value-only, the sale prices tied to their invoice by number alone. The
// upgrade marks them and ties each price to its invoice: a deleted invoice's
// price is no longer offered, and the summary counts no units for the pairs.
TEST_F(StockValuesTest, TheUpgradeMarksValueOnlyMovesAndTiesPricesToTheirInvoice) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    const qint64 sale = sold("2025-03-10", 4);
    later_cost(receipt, "2025-03-12", 600000);
    reduction("2025-03-15", 300000);
    const qint64 deleted = sold("2025-03-20", 1);
    db::exec(conn, "UPDATE inventory_moves SET value_only = 0");
    db::exec(conn, "UPDATE item_price_history SET voucher_id = NULL");
    db::exec(conn,
             "UPDATE item_price_history SET sale_price = 999 WHERE voucher_no = (SELECT voucher_no FROM vouchers "
             "WHERE id = ?)",
             {deleted});
    db::exec(conn, "PRAGMA foreign_keys = OFF");
    db::exec(conn, "DELETE FROM vouchers WHERE id = ?", {deleted});
    db::exec(conn, "DELETE FROM inventory_moves WHERE voucher_id = ?", {deleted});
    db::exec(conn, "PRAGMA foreign_keys = ON");
    EXPECT_DOUBLE_EQ(inventory_reports::stock_in_out_balance(conn, "2025-03-01", "2025-03-31")[0].in_qty, 10 + 6 + 6);

    db::exec(conn, "PRAGMA user_version = 8");
    db::migrate(conn);
    EXPECT_EQ(db::file_schema_version(conn), 9);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves WHERE value_only = 1").toInt(), 4);
    const auto rows = inventory_reports::stock_in_out_balance(conn, "2025-03-01", "2025-03-31");
    EXPECT_DOUBLE_EQ(rows[0].in_qty, 10);
    EXPECT_DOUBLE_EQ(rows[0].out_qty, 4);
    EXPECT_EQ(db::scalar(conn, "SELECT group_concat(COALESCE(voucher_id, 0)) FROM item_price_history").toString(),
              QString::number(sale) + ",0");
    EXPECT_EQ(smart_assistant::last_sale_price(conn, hh).price, 1000);
}

}  // namespace

// Changes after goods have moved: no change leaves an item worth less than
// nothing, a value on no units, a warehouse short or a later cost's or
// reduction's split between the stock and 632 undone.
#include "core/db_voucher_delete.h"
#include "core/numtext.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_check.h"
#include "insights/smart_assistant.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "stock/stock_values_books.h"
#include "stock_value_replay.h"
#include "support.h"
#include "trading/sales_invoices.h"
#include "trading/trading_books.h"
#include "trading/trading_vouchers.h"

#include <functional>

using testing_support::refusal_message;

namespace {

using StockValuesTest = testing_support::StockValuesTest;
namespace tv = trading_vouchers;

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
              "thay đổi này làm phần của hàng còn trong kho thành 3,000,000 đồng. Hãy xóa phiếu GGHM2 trước (hoặc "
              "hủy phiếu đó bằng hóa đơn hủy nếu hàng đã xuất sau ngày đó), thực hiện thay đổi rồi lập lại "
              "phiếu đó.");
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
    EXPECT_TRUE(
        refusal_message([&] {
            sales_invoices::replace(conn, sale, {{.item_id = hh, .quantity = 4, .unit_price = 1000}}, kh, "2025-04-25",
                                    QStringLiteral("Sửa"), {});
        })
            .endsWith("(1,600,000 đồng) và giá vốn hàng đã xuất (632) theo số hàng có khi lập phiếu; thay đổi "
                      "này làm phần của hàng còn trong kho thành 400,000 đồng. Hãy xóa phiếu PCPM5 trước (hoặc "
                      "hủy phiếu đó bằng hóa đơn hủy nếu hàng đã xuất sau ngày đó), thực hiện thay đổi rồi lập lại "
                      "phiếu đó."));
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
    // the 4 held take their 200,000, 632 the 300,000 of the 6 sold.
    stock_guard::delete_voucher(conn, cost);
    stock_guard::delete_voucher(conn, sale);
    const qint64 sale2 = sold("2025-03-10", 6);
    const qint64 gghm = reduction("2025-03-05", 500000);
    EXPECT_DOUBLE_EQ(account("156", gghm), -200000);
    EXPECT_DOUBLE_EQ(account("632", gghm), -300000);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, sale2); }),
              "Không thể xóa chứng từ này: phiếu giảm giá hàng mua GGHM6 ngày 05/03/2025 đã chia giá trị của 'HH01 - "
              "Bút bi' giữa hàng còn trong kho (200,000 đồng) và giá vốn hàng đã xuất (632) theo số hàng có khi lập "
              "phiếu; thay đổi này làm phần của hàng còn trong kho thành 500,000 đồng. Hãy xóa phiếu GGHM6 trước (hoặc "
              "hủy phiếu đó bằng hóa đơn hủy nếu hàng đã xuất sau ngày đó), thực hiện thay đổi rồi lập lại phiếu đó.");
    EXPECT_DOUBLE_EQ(stock().value, 200000);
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
// second holding a cost that no longer exists. Its void takes it from
// where the goods are.
TEST_F(StockValuesTest, ALaterCostDeletedAfterItsGoodsMovedElsewhere) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    const qint64 cost = later_cost(receipt, "2025-03-05", 1000000);
    inventory::register_warehouse(conn, "KHO009", "Kho phụ");
    const qint64 other = warehouse("KHO009");
    inventory::warehouse_transfer(conn, hh, "2025-03-06", 10, kho1, other, "PXDC1", "Chuyển kho");
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh, {.warehouse_id = other}).value, 2000000);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, cost); }),
              "Hàng HH01 - Bút bi đã được xuất kho theo giá vốn có cộng chi phí mua của phiếu này, nên không thể "
              "xóa: xóa sẽ làm giá trị tồn kho của hàng âm từ ngày 06/03/2025. Hãy hủy chứng từ bằng hóa đơn hủy (phần "
              "của hàng đã xuất được ghi vào 632 ngày hủy), hoặc xóa/sửa các phiếu xuất đó trước.");
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh, {.warehouse_id = kho1}).value, 0);
    general_ledger_extras::void_voucher(conn, cost, "2025-03-10", "HDH1", "Nhầm");
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh, {.warehouse_id = kho1}).value, 0);
    EXPECT_NEAR(inventory::current_balance(conn, hh, {.warehouse_id = other}).value, 1000000, 1e-6);
    EXPECT_DOUBLE_EQ(account("156"), 1000000);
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

// ---------------------------------------------------------------- a change to the value of goods that partly went out

// 10 at 100,000 on 01/03, a later cost of 200,000 (a reduction of 500,000)
// dated 05/03 while all 10 are held, 6 sold on 10/03 at the average it
// raised (lowered). Taking it away would leave the 4 units held worth
// 280,000 (700,000) and 632 at 720,000 (300,000) for goods that cost
// 600,000: the deletion is refused, naming the sale and what it took of the
// change; the void gives the goods held back only their share (the 4 units
// at 100,000 again) and the rest from 632.
TEST_F(StockValuesTest, ALaterCostOrAReductionTakenAwayAfterPartOfItsGoodsWentOut) {
    struct Case {
        const char* code;
        bool cost;
        double sold_at, moved;
    };
    for (const Case& c : {Case{"HH02", true, 120000, -120000}, Case{"HH03", false, 50000, 300000}}) {
        SCOPED_TRACE(c.code);
        const qint64 item = add_item(c.code, "Quạt", "156", "cái");
        const qint64 receipt = tv::purchase_in_multi(conn, {{.item_id = item, .quantity = 10, .unit_price = 100000}},
                                                     ncc, "2025-03-01", "PNM" + QString::number(++seq), "Mua");
        const qint64 change =
            c.cost ? tv::allocate_purchase_cost(conn, receipt, 200000, "111", "2025-03-05",
                                                "PCPM" + QString::number(++seq), QStringLiteral("Vận chuyển"))
                   : tv::purchase_discount(conn, item, 500000, 0, ncc, "2025-03-05", "GGHM" + QString::number(++seq),
                                           QStringLiteral("Giảm giá"));
        const qint64 sale = tv::sales_invoice_multi(conn, {{.item_id = item, .quantity = 6, .unit_price = 1000}}, kh,
                                                    "2025-03-10", "HDBH" + QString::number(++seq), "Bán");
        EXPECT_DOUBLE_EQ(cost_of_sale(sale), 6 * c.sold_at);
        EXPECT_NEAR(replayed_without(change, item), c.moved, 0.5);

        const QString refused =
            moved_refusal("xóa chứng từ này",
                          "hàng '" + QString(c.code) + " - Quạt' đã được xuất sau ngày 05/03/2025 (" + number_of(sale) +
                              ") theo giá vốn có tính giá trị điều chỉnh của chứng từ này",
                          numtext::money(std::abs(c.moved)), true);
        EXPECT_EQ(refusal_message([&] { stock_guard::check_voucher_deletion(conn, change); }), refused);
        EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, change); }), refused);
        const inventory::Balance held = inventory::current_balance(conn, item);
        EXPECT_DOUBLE_EQ(held.value, 400000 + (c.cost ? 80000 : -200000));

        const qint64 void_id =
            general_ledger_extras::void_voucher(conn, change, "2025-03-15", "HDH" + QString::number(++seq), "Nhầm");
        EXPECT_DOUBLE_EQ(account("632", void_id), c.moved);
        const inventory::Balance after = inventory::current_balance(conn, item);
        EXPECT_DOUBLE_EQ(after.quantity, 4);
        EXPECT_NEAR(after.value, 400000, 1e-6);
        EXPECT_NEAR(inventory::current_balance(conn, item, {.as_of_date = QString("2025-03-14")}).value, held.value,
                    1e-6);
        EXPECT_DOUBLE_EQ(account("632", sale) + account("632", change) + account("632", void_id), 600000);
    }
    EXPECT_DOUBLE_EQ(account("156"), 2 * 400000);
    // The reduction's register row is reversed with it.
    for (const vat_invoices::Difference& d : vat_invoices::differences(conn))
        ADD_FAILURE() << d.voucher_no.toStdString();
}

// 10 at 100,000 in the opening, 6 sold at it: the opening corrected to
// 80,000 (150,000) would leave the 4 units held worth 200,000 (900,000) for
// 320,000 (600,000), the sale keeping its cost. An opening has no date to
// book the difference on: refused, naming the sale; a correction that
// changes no cost the sale took (the same price, more units at it) passes.
TEST_F(StockValuesTest, AnOpeningCorrectedAfterPartOfItWasSold) {
    opening_balance::set_item_opening_balance(conn, hh, 10, 100000, "2024-12-31");
    const qint64 sale = sold("2025-03-10", 6);
    for (const auto& [price, moved] : {std::pair{80000.0, -120000.0}, std::pair{150000.0, 300000.0}}) {
        SCOPED_TRACE(price);
        // The opening's new version, written in the old one's place.
        EXPECT_NEAR(replayed_with([price](std::vector<testing_support::ReplayMove>& moves) {
                        moves[0].id += 1000000;
                        moves[0].cost = price;
                    }),
                    moved, 0.5);
        EXPECT_EQ(
            refusal_message([&] { opening_balance::set_item_opening_balance(conn, hh, 10, price, "2024-12-31"); }),
            moved_refusal("thay đổi tồn kho đầu kỳ",
                          "hàng 'HH01 - Bút bi' của tồn kho đầu kỳ đã được xuất (" + number_of(sale) +
                              ") theo giá vốn có tính giá tồn đầu kỳ này",
                          numtext::money(std::abs(moved)), false));
        EXPECT_DOUBLE_EQ(stock().value, 400000);
    }
    opening_balance::set_item_opening_balance(conn, hh, 12, 100000, "2024-12-31");
    EXPECT_DOUBLE_EQ(stock().value, 600000);
}

// Receipt A of 10 at 100,000 on 01/03, 6 sold on 03/03, receipt B of 5 on
// 04/03, A's transport of 1,000,000 dated 05/03: 6 of A's units went out
// before B came, so 400,000 goes to the stock and 600,000 to 632, whether
// B is posted before the cost or after it (back-dated). All of A sold and B
// bought before A's transport: B's units take none of it.
TEST_F(StockValuesTest, ALaterCostBelongsToItsOwnReceiptsUnits) {
    for (const bool b_first : {true, false}) {
        SCOPED_TRACE(b_first);
        const qint64 item = add_item(b_first ? "HH02" : "HH03", "Quạt", "156", "cái");
        const auto buy = [&](const QString& date, double quantity) {
            return tv::purchase_in_multi(conn, {{.item_id = item, .quantity = quantity, .unit_price = 100000}}, ncc,
                                         date, "PNM" + QString::number(++seq), "Mua");
        };
        const qint64 a = buy("2025-03-01", 10);
        tv::sales_invoice_multi(conn, {{.item_id = item, .quantity = 6, .unit_price = 1000}}, kh, "2025-03-03",
                                "HDBH" + QString::number(++seq), "Bán");
        if (b_first) buy("2025-03-04", 5);
        const qint64 cost = later_cost(a, "2025-03-05", 1000000);
        if (!b_first) buy("2025-03-04", 5);
        EXPECT_DOUBLE_EQ(account("156", cost), 400000);
        EXPECT_DOUBLE_EQ(account("632", cost), 600000);
        EXPECT_NEAR(inventory::current_balance(conn, item).value, 900000 + 400000, 1e-6);
    }
    const qint64 a = bought("2025-03-01", 10, 100000);
    sold("2025-03-03", 10);
    bought("2025-03-04", 10, 100000);
    const qint64 cost = later_cost(a, "2025-03-05", 1000000);
    EXPECT_DOUBLE_EQ(account("156", cost), 0);
    EXPECT_DOUBLE_EQ(account("632", cost), 1000000);
    EXPECT_DOUBLE_EQ(stock().value, 1000000);
}

// An adjusting invoice of receipt A's price, as A's transport above: 6 of
// A's 10 units went out before B's 5 came, so of 500,000 raised or lowered
// on 05/03 the 4 units held take 200,000 and 632 the 300,000 of the 6 gone,
// on the adjustment's date; A edited under it keeps that split or is
// refused, and so is a sale dated before it that would undo it.
TEST_F(StockValuesTest, AnAdjustingInvoiceOfAReceiptFallsOnItsUnitsStillHeld) {
    for (const bool increase : {true, false}) {
        SCOPED_TRACE(increase);
        db::exec(conn, "DELETE FROM vouchers");
        const qint64 a =
            tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, ncc,
                                  "2025-03-01", "PNM" + QString::number(++seq), "Mua");
        sold("2025-03-03", 6);
        bought("2025-03-04", 5, 100000);
        const qint64 hdbs = general_ledger_extras::supplement_invoice(conn, a, 500000, "2025-03-05",
                                                                      "HDBS" + QString::number(++seq), "Giá", increase);
        const double sign = increase ? 1 : -1;
        EXPECT_DOUBLE_EQ(account("156", hdbs), sign * 200000);
        EXPECT_DOUBLE_EQ(account("632", hdbs), sign * 300000);
        EXPECT_DOUBLE_EQ(stock().quantity, 9);
        EXPECT_NEAR(stock().value, 900000 + sign * 200000, 1e-6);
        EXPECT_NEAR(stock(QString("2025-03-04")).value, 900000, 1e-6);
        // A saved again as it was passes; edited to 12 units it would give
        // its 6 held half of the adjustment.
        const auto edit = [&](qint64 receipt, double quantity) {
            return tv::replace_purchase_in(
                conn, receipt, {{.item_id = hh, .quantity = quantity, .unit_price = 100000, .vat_rate = 10}}, ncc,
                "2025-03-01", QStringLiteral("Sửa"));
        };
        const qint64 saved = edit(a, 10);
        EXPECT_NEAR(stock().value, 900000 + sign * 200000, 1e-6);
        const QString refused = refusal_message([&] { edit(saved, 12); });
        EXPECT_TRUE(refused.contains("phiếu điều chỉnh hóa đơn mua hàng " + number_of(hdbs)) &&
                    refused.contains("thành 250,000 đồng"))
            << refused.toStdString();
    }
    // All 10 of A held on 05/03: the adjustment goes to the stock whole, and
    // a sale of 6 dated before it would leave it there on the 4 units held.
    db::exec(conn, "DELETE FROM vouchers");
    const qint64 a =
        tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, ncc,
                              "2025-03-01", "PNM" + QString::number(++seq), "Mua");
    const qint64 hdbs = general_ledger_extras::supplement_invoice(conn, a, 500000, "2025-03-05",
                                                                  "HDBS" + QString::number(++seq), "Giá", true);
    EXPECT_DOUBLE_EQ(account("156", hdbs), 500000);
    const QString refused = refusal_message([&] { sold("2025-03-03", 6); });
    EXPECT_TRUE(refused.startsWith("Không thể bán hàng: phiếu điều chỉnh hóa đơn mua hàng " + number_of(hdbs)))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains("thay đổi này làm phần của hàng còn trong kho thành 200,000 đồng"))
        << refused.toStdString();
    EXPECT_DOUBLE_EQ(stock().value, 1500000);
}

// Shapes of the books where a receipt changed after a sale that took its
// cost moves value to the goods gone: the item's first receipt deleted or
// re-priced, a receipt between an opening and a later receipt deleted, a
// receipt moved past the sale. Each is refused with the figure an
// independent recomputation of the sale gives, and the stock keeps its
// value.
TEST_F(StockValuesTest, EveryShapeOfAReceiptChangedAfterASaleThatTookItsCost) {
    using testing_support::ReplayMove;
    struct Case {
        const char* name;
        std::function<qint64()> books;  // gives the receipt changed
        std::function<void(qint64)> change;
        std::function<void(std::vector<ReplayMove>&, qint64)> replayed;
        double moved;
    };
    const auto replace = [&](qint64 receipt, const QString& date, double price) {
        tv::replace_purchase_in(conn, receipt, {{.item_id = hh, .quantity = 10, .unit_price = price}}, ncc, date,
                                QStringLiteral("Sửa"));
    };
    const auto first_of_two = [&] {
        const qint64 first = bought("2025-03-01", 10, 1000000);
        bought("2025-03-02", 100, 100000);
        sold("2025-03-05", 50);
        return first;
    };
    const auto deleted = [&](qint64 r) { stock_guard::delete_voucher(conn, r); };
    const auto gone = [](std::vector<ReplayMove>& moves, qint64 r) {
        std::erase_if(moves, [r](const ReplayMove& m) { return m.voucher_id == r; });
    };
    // The receipt's new version, written in the old one's place.
    const auto of = [](std::vector<ReplayMove>& moves, qint64 r) -> ReplayMove& {
        ReplayMove& m =
            *std::find_if(moves.begin(), moves.end(), [r](const ReplayMove& m) { return m.voucher_id == r; });
        m.id += 1000000;
        return m;
    };
    const Case cases[] = {
        {"the first receipt deleted", first_of_two, deleted, gone, -4090909},
        {"the first receipt re-priced", first_of_two, [&](qint64 r) { replace(r, "2025-03-01", 500000); },
         [&](std::vector<ReplayMove>& moves, qint64 r) { of(moves, r).cost = 500000; }, -2272727},
        {"a receipt between an opening and a later receipt deleted",
         [&] {
             opening_balance::set_item_opening_balance(conn, hh, 50, 100000, "2024-12-31");
             const qint64 between = bought("2025-03-01", 30, 40000);
             bought("2025-03-02", 40, 100000);
             sold("2025-03-05", 40);
             return between;
         },
         deleted, gone, 600000},
        {"a receipt moved past the sale",
         [&] {
             bought("2025-03-01", 20, 100000);
             const qint64 second = bought("2025-03-02", 10, 300000);
             sold("2025-03-03", 10);
             return second;
         },
         [&](qint64 r) { replace(r, "2025-03-10", 300000); },
         [&](std::vector<ReplayMove>& moves, qint64 r) { of(moves, r).date = "2025-03-10"; }, -666667},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(conn, "DELETE FROM vouchers");
        const qint64 receipt = c.books();
        EXPECT_NEAR(replayed_with([&](std::vector<ReplayMove>& moves) { c.replayed(moves, receipt); }), c.moved, 0.5);
        const double value = stock().value;
        const QString refused = refusal_message([&] { c.change(receipt); });
        EXPECT_TRUE(
            refused.endsWith("; phần " + numtext::money(std::abs(c.moved)) +
                             " đồng thuộc hàng đã xuất phải ghi vào giá vốn hàng bán (632). Hãy hủy chứng từ "
                             "bằng hóa đơn hủy (phần đó được ghi vào 632 ngày hủy), hoặc xóa/sửa các phiếu xuất "
                             "đó trước."))
            << refused.toStdString();
        EXPECT_DOUBLE_EQ(stock().value, value);
    }
}

// 10 at 100,000 on 01/03; on 02/03 a sale of 5, then a receipt of 10 at
// 200,000 dated the same day, entered after the sale. The sale never took
// the receipt's cost: its deletion moves nothing and passes, and its void
// takes it out at its own 2,000,000.
TEST_F(StockValuesTest, AReceiptEnteredAfterASaleOfItsDayWasNotCountedByIt) {
    bought("2025-03-01", 10, 100000);
    const qint64 sale = sold("2025-03-02", 5);
    EXPECT_DOUBLE_EQ(cost_of_sale(sale), 500000);
    const qint64 receipt = bought("2025-03-02", 10, 200000);
    EXPECT_NEAR(replayed_without(receipt), 0, 0.5);
    EXPECT_NO_THROW(stock_guard::check_voucher_deletion(conn, receipt));
    const qint64 void_id = general_ledger_extras::void_voucher(conn, receipt, "2025-03-05", "HDH1", "Nhầm");
    EXPECT_DOUBLE_EQ(account("632", void_id), 0);
    EXPECT_DOUBLE_EQ(stock().quantity, 5);
    EXPECT_NEAR(stock().value, 500000, 1e-6);
    stock_guard::delete_voucher(conn, void_id);
    stock_guard::delete_voucher(conn, receipt);
    EXPECT_NEAR(stock().value, 500000, 1e-6);
}

// A receipt of 10 at 100,000 and 5 free units, its transport of 1,000,000
// on 05/03 all to the stock (15 units held): a sale of 4 dated 03/03 would
// leave the whole cost on 11 units, where the cost posted after that sale
// puts 733,333 in the stock and 266,667 on 632. Refused, as with two priced
// lines.
TEST_F(StockValuesTest, AFreeLineCountsAmongTheUnitsALaterCostIsSplitBy) {
    for (const double free_price : {0.0, 100000.0}) {
        SCOPED_TRACE(free_price);
        db::exec(conn, "DELETE FROM vouchers");
        const qint64 receipt = tv::purchase_in_multi(conn,
                                                     {{.item_id = hh, .quantity = 10, .unit_price = 100000},
                                                      {.item_id = hh, .quantity = 5, .unit_price = free_price}},
                                                     ncc, "2025-03-01", "PNM" + QString::number(++seq), "Mua");
        const qint64 cost = later_cost(receipt, "2025-03-05", 1000000);
        EXPECT_DOUBLE_EQ(account("156", cost), 1000000);
        const QString refused = refusal_message([&] { sold("2025-03-03", 4); });
        EXPECT_TRUE(refused.startsWith("Không thể bán hàng: phiếu phân bổ chi phí mua hàng " + number_of(cost)))
            << refused.toStdString();
        EXPECT_TRUE(refused.contains("thay đổi này làm phần của hàng còn trong kho thành 733,333 đồng"))
            << refused.toStdString();
        stock_guard::delete_voucher(conn, cost);
        sold("2025-03-03", 4);
        const qint64 again = later_cost(receipt, "2025-03-05", 1000000);
        EXPECT_DOUBLE_EQ(account("156", again), 733333);
        EXPECT_DOUBLE_EQ(account("632", again), 266667);
    }
}

// A transport of 100,000 typed as 1,000,000 on 05/03, 6 of the 10 units
// sold on 10/03 at the raised average, March locked. The deletion is the
// lock's, a cost below zero is no cost; the void on 05/04 takes out of the
// 4 units held only what they hold of it and gives back from 632 what the
// sale took, all on its own date; the right cost then goes in.
TEST_F(StockValuesTest, AWrongLaterCostInALockedMonthIsVoidedInAnOpenOne) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    const qint64 cost = later_cost(receipt, "2025-03-05", 1000000);
    const qint64 sale = sold("2025-03-10", 6);
    EXPECT_DOUBLE_EQ(cost_of_sale(sale), 1200000);
    db::set_locked_until(conn, "2025-03-31");
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, cost); }),
              "Ngày 05/03/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
    EXPECT_EQ(refusal_message([&] { later_cost(receipt, "2025-04-05", -900000); }), "Chi phí phân bổ phải lớn hơn 0.");
    const double march_156 = account("156"), march_632 = account("632");

    const qint64 void_id = general_ledger_extras::void_voucher(conn, cost, "2025-04-05", "HDH1", "Nhập nhầm số tiền");
    EXPECT_NEAR(replayed_without(cost), -600000, 0.5);
    EXPECT_DOUBLE_EQ(account("632", void_id), -600000);
    EXPECT_DOUBLE_EQ(account("156", void_id), -400000);
    EXPECT_EQ(db::scalar(conn, "SELECT MIN(line_date) FROM journal_lines WHERE voucher_id=?", {void_id}).toString(),
              "2025-04-05");
    EXPECT_DOUBLE_EQ(account("156") - account("156", void_id), march_156);
    EXPECT_DOUBLE_EQ(account("632") - account("632", void_id), march_632);
    EXPECT_DOUBLE_EQ(stock().quantity, 4);
    EXPECT_NEAR(stock().value, 400000, 1e-6);
    EXPECT_NEAR(stock(QString("2025-03-31")).value, 800000, 1e-6);
    // A voided cost is no longer part of the receipt's value.
    EXPECT_DOUBLE_EQ(tv::purchase_vouchers_with_stock_in(conn).front().real("total_value"), 1000000);

    const qint64 right = later_cost(receipt, "2025-04-05", 100000);
    EXPECT_DOUBLE_EQ(account("156", right), 40000);
    EXPECT_DOUBLE_EQ(account("632", right), 60000);
    EXPECT_DOUBLE_EQ(account("632"), 600000 + 60000);
}

// 10 at 100,000 on 01/03, 3 sold on 03/03, a transport of 1,000,000 on
// 05/03 (700,000 to the 7 held), 2 sold on 10/03 at 200,000. The first
// sale edited to 4 would undo the split; the cost cannot be deleted, as
// the second sale took its value: it is voided, the sale edited, the cost
// posted again, and the books are those of 4 sold before it and 2 after:
// the 4 held at 200,000, 632 at 1,200,000.
TEST_F(StockValuesTest, ASaleALaterCostCountedIsEditedAfterTheCostsVoid) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    const qint64 first = sold("2025-03-03", 3);
    const qint64 cost = later_cost(receipt, "2025-03-05", 1000000);
    EXPECT_DOUBLE_EQ(cost_of_sale(sold("2025-03-10", 2)), 400000);
    const auto edit = [&] {
        return sales_invoices::replace(conn, first, {{.item_id = hh, .quantity = 4, .unit_price = 1000}}, kh,
                                       "2025-03-03", QStringLiteral("Sửa"), {});
    };
    EXPECT_TRUE(refusal_message(edit).endsWith("Hãy xóa phiếu " + number_of(cost) +
                                               " trước (hoặc hủy phiếu đó bằng hóa đơn hủy nếu hàng đã xuất sau "
                                               "ngày đó), thực hiện thay đổi rồi lập lại phiếu đó."));
    EXPECT_TRUE(refusal_message([&] { stock_guard::delete_voucher(conn, cost); })
                    .endsWith("Hãy hủy chứng từ bằng hóa đơn hủy (phần đó được ghi vào 632 ngày hủy), hoặc xóa/sửa "
                              "các phiếu xuất đó trước."));
    general_ledger_extras::void_voucher(conn, cost, "2025-03-15", "HDH1", "Sửa phiếu bán");
    EXPECT_NEAR(stock().value, 500000, 1e-6);
    edit();
    const qint64 again = later_cost(receipt, "2025-03-15", 1000000);
    EXPECT_DOUBLE_EQ(account("156", again), 400000);
    EXPECT_DOUBLE_EQ(stock().quantity, 4);
    EXPECT_NEAR(stock().value, 800000, 1e-6);
    EXPECT_NEAR(account("156"), 800000, 0.5);
    EXPECT_NEAR(account("632"), 1200000, 0.5);
}

// Receipt A of 10 at 200,000 and B of 10 at 100,000, A's transport of
// 1,000,000 on 05/03 all to the stock, 6 sold on 10/03 at 200,000, March
// locked. A's void names the cost's void first; once the cost is voided
// (632 -300,000, the stock -700,000), A's void is judged as if neither the
// cost nor its void had been: the sale would have taken 100,000 a unit, so
// 300,000 comes back from 632, and the 4 units held are B's at 100,000.
TEST_F(StockValuesTest, AReceiptUnderAVoidedLaterCostIsVoidedAsIfNeitherHadBeen) {
    const qint64 a = bought("2025-03-01", 10, 200000);
    bought("2025-03-02", 10, 100000);
    const qint64 cost = later_cost(a, "2025-03-05", 1000000);
    EXPECT_DOUBLE_EQ(cost_of_sale(sold("2025-03-10", 6)), 1200000);
    db::set_locked_until(conn, "2025-03-31");
    EXPECT_EQ(refusal_message([&] { general_ledger_extras::void_voucher(conn, a, "2025-04-05", "HDH1", "Nhầm"); }),
              "Chứng từ này đã được phân bổ chi phí mua ở phiếu '" + number_of(cost) +
                  "'. Hãy hủy (hoặc xóa) phiếu chi phí mua đó trước khi hủy chứng từ này.");
    const qint64 cost_void = general_ledger_extras::void_voucher(conn, cost, "2025-04-05", "HDH1", "Nhầm");
    EXPECT_DOUBLE_EQ(account("632", cost_void), -300000);
    const qint64 a_void = general_ledger_extras::void_voucher(conn, a, "2025-04-06", "HDH2", "Nhầm");
    EXPECT_DOUBLE_EQ(account("632", a_void), -300000);
    EXPECT_DOUBLE_EQ(account("156", a_void), -1700000);
    EXPECT_DOUBLE_EQ(stock().quantity, 4);
    EXPECT_NEAR(stock().value, 400000, 1e-6);
    EXPECT_NEAR(account("156"), 400000, 0.5);
    EXPECT_NEAR(account("632"), 600000, 0.5);
    // The cost's void goes only after A's: back alone, the cost would rest on
    // B's units.
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, cost_void); }),
              "Chứng từ hủy này hủy chi phí mua hoặc hóa đơn điều chỉnh của chứng từ " + number_of(a) +
                  ", mà chứng từ đó đã được hủy bằng chứng từ HDH2. Hãy xóa chứng từ hủy HDH2 trước khi xóa "
                  "chứng từ hủy này.");
    stock_guard::delete_voucher(conn, a_void);
    stock_guard::delete_voucher(conn, cost_void);
    EXPECT_NEAR(stock().value, 2800000, 1e-6);
    EXPECT_NEAR(account("156"), 2800000, 0.5);
}

// The same with an adjusting invoice of A's price raising it by 1,000,000
// on 05/03: voided, then A voided, the 4 units held are B's at 100,000 and
// 632 carries the 600,000 of the 6 sold; the adjustment's void goes back
// only after A's.
TEST_F(StockValuesTest, AReceiptUnderAVoidedAdjustingInvoiceIsVoidedAsIfNeitherHadBeen) {
    const qint64 a =
        tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 10, .unit_price = 200000, .vat_rate = 10}}, ncc,
                              "2025-03-01", "PNM" + QString::number(++seq), "Mua");
    bought("2025-03-02", 10, 100000);
    const qint64 hdbs = general_ledger_extras::supplement_invoice(conn, a, 1000000, "2025-03-05", "HDBS1", "Giá", true);
    EXPECT_DOUBLE_EQ(cost_of_sale(sold("2025-03-10", 6)), 1200000);
    const qint64 hdbs_void = general_ledger_extras::void_voucher(conn, hdbs, "2025-04-05", "HDH1", "Nhầm");
    const qint64 a_void = general_ledger_extras::void_voucher(conn, a, "2025-04-06", "HDH2", "Nhầm");
    EXPECT_DOUBLE_EQ(account("632", a_void), -300000);
    EXPECT_DOUBLE_EQ(stock().quantity, 4);
    EXPECT_NEAR(stock().value, 400000, 1e-6);
    EXPECT_NEAR(account("156"), 400000, 0.5);
    EXPECT_NEAR(account("632"), 600000, 0.5);
    EXPECT_TRUE(refusal_message([&] {
                    stock_guard::delete_voucher(conn, hdbs_void);
                }).endsWith("Hãy xóa chứng từ hủy HDH2 trước khi xóa chứng từ hủy này."));
    EXPECT_NEAR(stock().value, 400000, 1e-6);
}

// Receipt A of 10 at 200,000 voided on 04/03, B of 10 at 100,000 held: a
// transport of A on 05/03 would rest on B's units, worth 2,000,000 for
// what cost 1,000,000. A is no longer offered, and the cost is refused.
TEST_F(StockValuesTest, ALaterCostOfAVoidedReceiptIsRefused) {
    const qint64 a = bought("2025-03-01", 10, 200000);
    const qint64 b = bought("2025-03-02", 10, 100000);
    general_ledger_extras::void_voucher(conn, a, "2025-03-04", "HDH1", "Nhầm");
    std::vector<qint64> offered;
    for (const db::Row& r : tv::purchase_vouchers_with_stock_in(conn))
        if (r.text("voucher_no").startsWith("PNM")) offered.push_back(r.integer("id"));
    EXPECT_EQ(offered, std::vector<qint64>{b});
    const int before = vouchers();
    EXPECT_EQ(refusal_message([&] { later_cost(a, "2025-03-05", 1000000); }),
              "Phiếu nhập " + number_of(a) +
                  " đã được hủy bằng chứng từ HDH1, không thể phân bổ chi phí mua cho phiếu đó. Hãy chọn phiếu nhập "
                  "của hàng còn trong sổ.");
    EXPECT_EQ(vouchers(), before);
    EXPECT_NEAR(stock().value, 1000000, 1e-6);
}

// 10 at 1,000 with a later cost of 2,000, then a price reduction of 12,000
// taking the goods to nothing. Without the cost the reduction would have
// taken only the 10,000 the goods held, the rest the cost of sales': the
// cost's void takes nothing more off goods worth nothing and books its
// 2,000 on 632. Voided too, the reduction gives the goods their 10,000 back.
TEST_F(StockValuesTest, AVoidTakesNoMoreOffTheGoodsThanALaterReductionLeftThem) {
    const qint64 receipt = bought("2025-03-01", 10, 1000);
    const qint64 cost = later_cost(receipt, "2025-03-05", 2000);
    const qint64 lowered = reduction("2025-03-10", 12000);
    EXPECT_NEAR(stock().value, 0, 1e-6);
    const qint64 cost_void = general_ledger_extras::void_voucher(conn, cost, "2025-03-15", "HDH1", "Nhầm");
    EXPECT_DOUBLE_EQ(account("632", cost_void), -2000);
    expect_books(10, 0, -2000);
    general_ledger_extras::void_voucher(conn, lowered, "2025-03-15", "HDH2", "Nhầm");
    expect_books(10, 10000, 0);
}

// Corrections that change nothing a split counted pass: a sale on a later
// cost's own day entered after it, at the day's average with the cost in
// it (as the next day's); a receipt posted before a back-dated reduction
// saved again unchanged, for another supplier or invoice number; a sale a later cost
// counted edited for its price and its customer, keeping its cost.
TEST_F(StockValuesTest, CorrectionsThatChangeNothingOfASplitPass) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    later_cost(receipt, "2025-03-05", 1000000);
    const qint64 same_day = sold("2025-03-05", 4);
    EXPECT_DOUBLE_EQ(cost_of_sale(same_day), 800000);
    EXPECT_DOUBLE_EQ(inventory::issue_unit_cost(conn, hh, "2025-03-06", 1), 200000);

    // A receipt of 10 on 10/03 and a sale of 15 on 12/03 before a reduction
    // dated 05/03 of the goods then held.
    const qint64 a = tv::purchase_in_multi(conn, {{.item_id = vt, .quantity = 10, .unit_price = 100000}}, ncc,
                                           "2025-03-01", "PNM" + QString::number(++seq), "Mua");
    (void)a;
    const qint64 later_receipt = tv::purchase_in_multi(conn, {{.item_id = vt, .quantity = 10, .unit_price = 100000}},
                                                       ncc, "2025-03-10", "PNM" + QString::number(++seq), "Mua");
    tv::sales_invoice_multi(conn, {{.item_id = vt, .quantity = 15, .unit_price = 1000}}, kh, "2025-03-12",
                            "HDBH" + QString::number(++seq), "Bán");
    const qint64 gghm = tv::purchase_discount(conn, vt, 400000, 0, ncc, "2025-03-05", "GGHM" + QString::number(++seq),
                                              QStringLiteral("Giảm giá"));
    const double split = account("152", gghm);
    const double value = inventory::current_balance(conn, vt).value;
    const qint64 other = add_partner("NCC2", "Nhà cung cấp 2", "supplier");
    qint64 saved = later_receipt;
    tv::VoucherHeader numbered;
    numbered.invoice_no = QStringLiteral("0001234");
    for (const auto& [supplier, header] :
         {std::pair{ncc, tv::VoucherHeader{}}, std::pair{other, tv::VoucherHeader{}}, std::pair{other, numbered}}) {
        saved = tv::replace_purchase_in(conn, saved, {{.item_id = vt, .quantity = 10, .unit_price = 100000}}, supplier,
                                        "2025-03-10", QStringLiteral("Sửa"), QStringLiteral("331"), header);
        EXPECT_DOUBLE_EQ(inventory::current_balance(conn, vt).value, value);
    }
    EXPECT_DOUBLE_EQ(account("152", gghm), split);

    // 6 of 10 sold on 10/03, then a cost dated 05/03: 400,000 to the stock.
    const qint64 item = add_item("HH02", "Quạt", "156", "cái");
    const qint64 r2 = tv::purchase_in_multi(conn, {{.item_id = item, .quantity = 10, .unit_price = 100000}}, ncc,
                                            "2025-03-01", "PNM" + QString::number(++seq), "Mua");
    const qint64 sale = tv::sales_invoice_multi(conn, {{.item_id = item, .quantity = 6, .unit_price = 1000}}, kh,
                                                "2025-03-10", "HDBH" + QString::number(++seq), "Bán");
    later_cost(r2, "2025-03-05", 1000000);
    const double held = inventory::current_balance(conn, item).value;
    const qint64 customer = add_partner("KH2", "Khách 2", "customer");
    const qint64 edited = sales_invoices::replace(conn, sale, {{.item_id = item, .quantity = 6, .unit_price = 2000}},
                                                  customer, "2025-03-10", "Sửa giá", {});
    EXPECT_DOUBLE_EQ(cost_of_sale(edited), 600000);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, item).value, held);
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
    EXPECT_EQ(db::file_schema_version(conn), db::schema_version());
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves WHERE value_only = 1").toInt(), 4);
    const auto rows = inventory_reports::stock_in_out_balance(conn, "2025-03-01", "2025-03-31");
    EXPECT_DOUBLE_EQ(rows[0].in_qty, 10);
    EXPECT_DOUBLE_EQ(rows[0].out_qty, 4);
    EXPECT_EQ(db::scalar(conn, "SELECT group_concat(COALESCE(voucher_id, 0)) FROM item_price_history").toString(),
              QString::number(sale) + ",0");
    EXPECT_EQ(smart_assistant::last_sale_price(conn, hh).price, 1000);
}

// The books a move written now reads, on a file opened after another one
// was closed (a restored copy put in place and opened): the new connection
// commonly gets the closed one's handle, with its counts of changes and
// data version starting afresh, and reads its own file's books.
TEST_F(StockValuesTest, TheBooksReadNowAreThoseOfTheFileOpen) {
    bought("2025-03-01", 10, 100);
    voided(bought("2025-03-02", 10, 200), "2025-03-05");
    const QString earlier = tmp.path("earlier.db"), later = tmp.path("later.db");
    db::exec(conn, "VACUUM INTO ?", {earlier});
    bought("2025-03-01", 30, 100);
    db::exec(conn, "VACUUM INTO ?", {later});
    EXPECT_EQ(stock_guard::read_now(*db::get_connection(earlier), hh, "2025-03-02")->on_date.quantity, 10);
    EXPECT_EQ(stock_guard::read_now(*db::get_connection(later), hh, "2025-03-02")->on_date.quantity, 40);
}

}  // namespace

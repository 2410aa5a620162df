// A change written after something counted the goods: an issue keyed after
// a void it falls under, a sale taken away after a void or a later issue
// counted it, a sale voided after a later cost's split, a reduction of goods
// partly sold. Every move stays worth what a replay of the item's moves in
// the order they were written gives it (tests/stock_value_replay.h), or the
// change is refused with a way round, followed here to the end.
#include "core/vat_invoices_check.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_values_books.h"
#include "support.h"
#include "trading/sales_invoices.h"

namespace {

using testing_support::refusal_message;
namespace tv = trading_vouchers;

class StockReplayTest : public testing_support::StockValuesTest {};

// 10 at 100,000 on 01/03, a wrong receipt of 10 at 300,000 on 02/03 voided
// on 10/03. A sale dated 05/03 keyed in afterwards reads the books as if the
// wrong receipt had never been: 100,000 a unit, whether of 5 or of 6.
TEST_F(StockReplayTest, AnIssueKeyedAfterAVoidItFallsUnderTakesTheBooksWithoutTheVoidedVoucher) {
    for (const double quantity : {5.0, 6.0}) {
        SCOPED_TRACE(quantity);
        db::exec(conn, "DELETE FROM vouchers");
        bought("2025-03-01", 10, 100000);
        voided(bought("2025-03-02", 10, 300000), "2025-03-10");
        const qint64 sale = sold("2025-03-05", quantity);
        EXPECT_DOUBLE_EQ(cost_of_sale(sale), quantity * 100000);
        expect_books(10 - quantity, (10 - quantity) * 100000, quantity * 100000);
        EXPECT_NEAR(stock(QString("2025-03-09")).value, (20 - quantity) * 100000 + 2000000, 1e-6);
    }
}

// The same under a reduction's void: 10 at 100,000, a reduction of 200,000
// on 02/03 voided on 10/03; a return of 4 to the supplier dated 05/03 keyed
// afterwards goes back at 100,000 a unit, and the 6 left keep 100,000 each
// after the void.
TEST_F(StockReplayTest, AReturnKeyedUnderAReductionsVoid) {
    bought("2025-03-01", 10, 100000);
    const qint64 gghm = reduction("2025-03-02", 200000);
    EXPECT_DOUBLE_EQ(account("156", gghm), -200000);
    voided(gghm, "2025-03-10");
    const qint64 back = returned("2025-03-05", 4);
    EXPECT_DOUBLE_EQ(account("156", back), -400000);
    expect_books(6, 600000, 400000 - 4000);
}

// A void dated before an issue whose share it booked: 10 at 100,000 and a
// wrong 10 at 300,000, 5 sold on 20/03 at 200,000, the wrong receipt voided
// on 10/03 (500,000 back from 632 for the 5 gone). A sale of 5 dated 15/03
// keyed afterwards takes 100,000 a unit, not the share the void left with
// the goods for the later sale.
TEST_F(StockReplayTest, ASaleDatedBetweenAVoidAndTheIssueWhoseShareItBooked) {
    bought("2025-03-01", 10, 100000);
    const qint64 wrong = bought("2025-03-02", 10, 300000);
    EXPECT_DOUBLE_EQ(cost_of_sale(sold("2025-03-20", 5)), 1000000);
    const qint64 void_id = voided(wrong, "2025-03-10");
    EXPECT_DOUBLE_EQ(account("632", void_id), -500000);
    EXPECT_DOUBLE_EQ(cost_of_sale(sold("2025-03-15", 5)), 500000);
    expect_books(0, 0, 1000000);
}

// Receipts of 10 at 100,000, 10 at 300,000 and 10 at 200,000; the second
// voided on 20/03, then a return of 5 dated 05/03 (at 150,000, the average
// without it), then the first voided on 25/03: the return would have gone
// back at 200,000 without it, so the void takes its 10 units out at
// 1,250,000, 250,000 of it from 632.
TEST_F(StockReplayTest, AReceiptsVoidAfterAnEarlierLaterDatedVoidAndAReturnBetween) {
    const qint64 first = bought("2025-03-01", 10, 100000);
    const qint64 second = bought("2025-03-02", 10, 300000);
    bought("2025-03-03", 10, 200000);
    voided(second, "2025-03-20");
    const qint64 back = returned("2025-03-05", 5);
    EXPECT_DOUBLE_EQ(account("156", back), -750000);
    const qint64 void_id = voided(first, "2025-03-25");
    EXPECT_DOUBLE_EQ(account("156", void_id), -1250000);
    EXPECT_DOUBLE_EQ(account("632", void_id), 250000);
    expect_books(5, 1000000, 750000 - 5000 + 250000);
}

// 10 at 100,000 and 10 at 300,000, 10 sold at 200,000, the second receipt
// voided (1,000,000 of the sale's cost back from 632). The sale is then
// found a duplicate: its deletion would leave the void's share with no sale
// behind it, and is refused naming the void. Voiding the sale gives the
// right figures, and so does the way the refusal names: the void deleted,
// the sale deleted, the receipt voided again.
TEST_F(StockReplayTest, ASaleTakenAwayAfterAReceiptsVoidCountedIt) {
    for (const bool void_the_sale : {true, false}) {
        SCOPED_TRACE(void_the_sale);
        db::exec(conn, "DELETE FROM vouchers");
        bought("2025-03-01", 10, 100000);
        const qint64 wrong = bought("2025-03-02", 10, 300000);
        const qint64 sale = sold("2025-03-05", 10);
        const qint64 void_id = voided(wrong, "2025-03-10");
        EXPECT_DOUBLE_EQ(account("632", void_id), -1000000);
        expect_books(0, 0, 1000000);
        const QString refused =
            "Không thể xóa chứng từ này: hóa đơn hủy " + number_of(void_id) +
            " ngày 10/03/2025 đã ghi vào giá vốn hàng bán (632) phần giá trị của 'HH01 - Bút bi' mà chứng từ này đã "
            "tính; thay đổi này làm phần đó khác đi 1,000,000 đồng. Hãy xóa hóa đơn hủy " +
            number_of(void_id) + " trước, thực hiện thay đổi rồi hủy lại chứng từ " + number_of(wrong) +
            " (hoặc hủy chứng từ này bằng hóa đơn hủy).";
        EXPECT_EQ(refusal_message([&] { stock_guard::check_voucher_deletion(conn, sale); }), refused);
        EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, sale); }), refused);
        if (void_the_sale) {
            voided(sale, "2025-03-12");
        } else {
            stock_guard::delete_voucher(conn, void_id);
            stock_guard::delete_voucher(conn, sale);
            voided(wrong, "2025-03-10");
        }
        expect_books(10, 1000000, 0);
    }
}

// 10 at 100,000 on 01/03, 5 sold on 02/03, 10 bought at 200,000 on 03/03, 5
// sold on 04/03 at 166,667 the unit. The first sale is a duplicate: without
// it the second would have taken 150,000, so its deletion, its quantity
// edited to 2, or a return to the supplier deleted in its place would move
// 83,333 between the goods held and the goods gone with no date to book it
// on (the edited sale's new issue comes after the later one): refused,
// naming the later sale. Its void books it on its own date.
TEST_F(StockReplayTest, AnIssueTakenAwayAfterALaterIssueTookTheAverageItLeft) {
    struct Case {
        const char* name;
        bool sale;
        std::function<void(qint64)> change;
        const char* action;
        double moved;
    };
    const Case cases[] = {
        {"the sale deleted", true, [&](qint64 id) { stock_guard::delete_voucher(conn, id); }, "xóa chứng từ này",
         83333},
        {"the sale edited to 2", true,
         [&](qint64 id) {
             sales_invoices::replace(conn, id, {{.item_id = hh, .quantity = 2, .unit_price = 1000}}, kh, "2025-03-02",
                                     QStringLiteral("Sửa"), {});
         },
         "sửa chứng từ này", 83333},
        {"the return deleted", false, [&](qint64 id) { stock_guard::delete_voucher(conn, id); }, "xóa chứng từ này",
         83333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(conn, "DELETE FROM vouchers");
        bought("2025-03-01", 10, 100000);
        const qint64 first = c.sale ? sold("2025-03-02", 5) : returned("2025-03-02", 5);
        bought("2025-03-03", 10, 200000);
        const qint64 later = sold("2025-03-04", 5);
        EXPECT_NEAR(cost_of_sale(later), 833333, 0.5);
        const QString refused = refusal_message([&] { c.change(first); });
        EXPECT_EQ(refused, "Không thể " + QString(c.action) + ": các phiếu xuất sau (" + number_of(later) +
                               ") đã lấy giá vốn bình quân có tính số hàng đã xuất theo chứng từ này của 'HH01 - Bút "
                               "bi'; phần " +
                               numtext::money(c.moved) +
                               " đồng thuộc hàng đã xuất phải ghi vào giá vốn hàng bán (632). Hãy hủy chứng từ bằng "
                               "hóa đơn hủy (phần đó được ghi vào 632 ngày hủy), hoặc xóa/sửa các phiếu xuất đó "
                               "trước.");
        EXPECT_EQ(testing_support::replay_differences_text(conn), "");
        const qint64 void_id = voided(first, "2025-03-05");
        EXPECT_NEAR(account("632", void_id), c.sale ? -583333 : -83333 - 495000, 1.0);
        expect_books(15, 2250000, 750000);
    }
}

// An opening of 10 at 100,000, 5 sold on 05/03, a receipt of 10 at 300,000
// dated 02/03 keyed afterwards, 5 sold on 06/03 at 233,333. The first sale
// deleted would leave the 15 units worth 2,833,333 where a replay gives
// 3,000,000; moved to 20/03, 1,888,889 where 2,000,000: both refused. Its
// void and a sale posted again on 20/03 give the replay's figures.
TEST_F(StockReplayTest, AnIssueMovedAfterALaterIssueTookTheAverageItLeft) {
    opening_balance::set_item_opening_balance(conn, hh, 10, 100000, "2024-12-31");
    const qint64 first = sold("2025-03-05", 5);
    bought("2025-03-02", 10, 300000);
    const qint64 later = sold("2025-03-06", 5);
    EXPECT_NEAR(cost_of_sale(later), 1166667, 0.5);
    EXPECT_TRUE(refusal_message([&] {
                    stock_guard::delete_voucher(conn, first);
                }).contains("phần 166,667 đồng thuộc hàng đã xuất"));
    EXPECT_TRUE(refusal_message([&] {
                    sales_invoices::replace(conn, first, {{.item_id = hh, .quantity = 5, .unit_price = 1000}}, kh,
                                            "2025-03-20", QStringLiteral("Sửa"), {});
                }).contains("các phiếu xuất sau (" + number_of(later) + ")"));
    voided(first, "2025-03-06");
    expect_books(15, 3000000, 1000000);
    sold("2025-03-20", 5);
    expect_books(10, 2000000, 2000000);
}

// 10 at 100,000, 6 sold on 05/03, a transport of 1,000,000 dated 03/03
// keyed afterwards: 400,000 to the 4 held, 600,000 to 632. The sale voided:
// as if it had never been, the whole cost is the 10 units', and the void
// gives 600,000 back from 632; issued again on its day, 200,000 a unit.
TEST_F(StockReplayTest, ASaleVoidedAfterALaterCostsSplitAndIssuedAgain) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    const qint64 sale = sold("2025-03-05", 6);
    const qint64 cost = later_cost(receipt, "2025-03-03", 1000000);
    EXPECT_DOUBLE_EQ(account("632", cost), 600000);
    expect_books(4, 800000, 1200000);
    const qint64 void_id = voided(sale, "2025-03-05");
    EXPECT_DOUBLE_EQ(account("632", void_id), -1200000);
    expect_books(10, 2000000, 0);
    EXPECT_DOUBLE_EQ(cost_of_sale(sold("2025-03-05", 6)), 1200000);
    expect_books(4, 800000, 1200000);
}

// 10 at 100,000 on 01/03, 6 sold on 05/03, a supplier's reduction of
// 500,000 (50,000 a unit) dated 02/03 when all 10 were held: the part of the
// 6 sold is the cost of sales', 200,000 stays with the 4 held; as a later
// cost in its place is split.
TEST_F(StockReplayTest, AReductionOfGoodsPartlySoldIsSplitByTheUnitsHeldSinceItsDate) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    sold("2025-03-05", 6);
    const qint64 gghm = reduction("2025-03-02", 500000);
    EXPECT_DOUBLE_EQ(account("156", gghm), -200000);
    EXPECT_DOUBLE_EQ(account("632", gghm), -300000);
    expect_books(4, 200000, 300000);
    stock_guard::delete_voucher(conn, gghm);
    const qint64 cost = later_cost(receipt, "2025-03-02", 500000);
    EXPECT_DOUBLE_EQ(account("156", cost), 200000);
    EXPECT_DOUBLE_EQ(account("632", cost), 300000);
}

// A receipt of HH01 at 10% and VT01 at 5%, an adjusting invoice of its 10%
// part raising it by 1,000,000 on 05/03: the whole of it is HH01's, as the
// moves' rates tell. A sale of VT01 dated before it changes nothing of its
// split and passes; one of 6 HH01 would leave 400,000 of it in the stock
// and is refused with those figures.
TEST_F(StockReplayTest, AnAdjustingInvoiceIsReadByTheItemsOfItsRate) {
    const qint64 receipt = tv::purchase_in_multi(conn,
                                                 {{.item_id = hh, .quantity = 10, .unit_price = 100000, .vat_rate = 10},
                                                  {.item_id = vt, .quantity = 10, .unit_price = 100000, .vat_rate = 5}},
                                                 ncc, "2025-03-01", "PNM1", QStringLiteral("Mua"));
    EXPECT_EQ(db::scalar(conn,
                         "SELECT group_concat(vat_rate, ' ') FROM (SELECT vat_rate FROM inventory_moves WHERE "
                         "voucher_id = ? ORDER BY id)",
                         {receipt})
                  .toString(),
              "10.0 5.0");
    const qint64 hdbs =
        general_ledger_extras::supplement_invoice(conn, receipt, 1000000, "2025-03-05", "HDBS1", "Giá", true, "10");
    EXPECT_DOUBLE_EQ(account("156", hdbs), 1000000);
    EXPECT_NO_THROW(tv::sales_invoice_multi(conn, {{.item_id = vt, .quantity = 6, .unit_price = 1000}}, kh,
                                            "2025-03-03", "HDBH1", QStringLiteral("Bán")));
    const QString refused = refusal_message([&] { sold("2025-03-03", 6); });
    EXPECT_TRUE(
        refused.startsWith("Không thể bán hàng: phiếu điều chỉnh hóa đơn mua hàng HDBS1 ngày 05/03/2025 đã "
                           "chia giá trị của 'HH01 - Bút bi' giữa hàng còn trong kho (1,000,000 đồng)"))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains("thành 400,000 đồng")) << refused.toStdString();
    EXPECT_EQ(testing_support::replay_differences_text(conn), "");
}

// 10 HH01 at 100,000 on 01/03; a receipt of 10 more at 10% on 02/03, an
// adjusting invoice of it on 05/03 raising it by 1,000,000 (all 20 held:
// all of it on the goods), the receipt then moved to 10/03 (the 10 held
// from 05/03 on still carry it). Edited again to 10 VT01, it would leave
// HH01 the 1,000,000 of an invoice that no longer adjusts any of it (the
// days the edit reads begin after the adjusting invoice's): refused with
// those figures, naming it. Its way round: the adjusting invoice deleted,
// the receipt edited, the invoice adjusted again, now on VT01.
TEST_F(StockReplayTest, AReceiptEditedUnderAnAdjustingInvoiceDatedBeforeItKeepsItsShareOfTheItem) {
    bought("2025-03-01", 10, 100000);
    const std::vector<tv::TradingLine> bought_hh{{.item_id = hh, .quantity = 10, .unit_price = 100000, .vat_rate = 10}};
    const qint64 first = tv::purchase_in_multi(conn, bought_hh, ncc, "2025-03-02", "PNM1", QStringLiteral("Mua"));
    const qint64 hdbs =
        general_ledger_extras::supplement_invoice(conn, first, 1000000, "2025-03-05", "HDBS1", "Giá", true, "10");
    EXPECT_DOUBLE_EQ(account("156", hdbs), 1000000);
    const qint64 receipt = tv::replace_purchase_in(conn, first, bought_hh, ncc, "2025-03-10", QStringLiteral("Sửa"));
    expect_books(20, 3000000, 0);
    const std::vector<tv::TradingLine> edited{{.item_id = vt, .quantity = 10, .unit_price = 100000, .vat_rate = 10}};
    const auto edit = [&] {
        return tv::replace_purchase_in(conn, receipt, edited, ncc, "2025-03-10", QStringLiteral("Sửa"));
    };
    EXPECT_EQ(refusal_message(edit).toStdString(),
              "Không thể sửa chứng từ này: phiếu điều chỉnh hóa đơn mua hàng HDBS1 ngày 05/03/2025 đã chia giá trị "
              "của 'HH01 - Bút bi' giữa hàng còn trong kho (1,000,000 đồng) và giá vốn hàng đã xuất (632) theo số "
              "hàng có khi lập phiếu; thay đổi này làm phần của hàng còn trong kho thành 0 đồng. Hãy xóa phiếu HDBS1 "
              "trước (hoặc hủy phiếu đó bằng hóa đơn hủy nếu hàng đã xuất sau ngày đó), thực hiện thay đổi rồi lập "
              "lại phiếu đó.");
    expect_books(20, 3000000, 0);
    stock_guard::delete_voucher(conn, hdbs);
    const qint64 now = edit();
    const qint64 again =
        general_ledger_extras::supplement_invoice(conn, now, 1000000, "2025-03-12", "HDBS2", "Giá", true, "10");
    EXPECT_DOUBLE_EQ(account("152", again), 1000000);
    EXPECT_DOUBLE_EQ(account("152"), 2000000);
    expect_books(10, 1000000, 0);
}

// A receipt at 10%, its 10 units sold, an adjusting invoice raising it by
// 1,000,000 (all to 632) voided, the sale deleted. The receipt's deletion
// would leave the adjusting invoice and its void naming an invoice no longer
// there: refused, naming them; deleted first, the receipt goes and the data
// check finds nothing. Books an earlier version left so (the adjusting
// invoice naming a deleted receipt, its register rows none) are read as
// agreeing with their voucher.
TEST_F(StockReplayTest, AReceiptUnderAVoidedAdjustingInvoiceGoesAfterIt) {
    const qint64 receipt =
        tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, ncc,
                              "2025-03-01", "PNM1", QStringLiteral("Mua"));
    const qint64 sale = sold("2025-03-03", 10);
    const qint64 hdbs =
        general_ledger_extras::supplement_invoice(conn, receipt, 1000000, "2025-03-05", "HDBS1", "Giá", true, "10");
    EXPECT_DOUBLE_EQ(account("632", hdbs), 1000000);
    const qint64 void_id = voided(hdbs, "2025-03-06");
    stock_guard::delete_voucher(conn, sale);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, receipt); }).toStdString(),
              ("Hóa đơn này đã được điều chỉnh bởi hóa đơn HDBS1 (đã hủy bằng chứng từ " + number_of(void_id) +
               "), mà sổ hóa đơn GTGT vẫn ghi hai chứng từ đó theo hóa đơn này. Hãy xóa chứng từ hủy " +
               number_of(void_id) + " rồi hóa đơn điều chỉnh HDBS1 trước khi xóa hoặc bỏ duyệt hóa đơn này.")
                  .toStdString());
    stock_guard::delete_voucher(conn, void_id);
    stock_guard::delete_voucher(conn, hdbs);
    stock_guard::delete_voucher(conn, receipt);
    EXPECT_TRUE(vat_invoices::mismatches(conn).empty());
    expect_books(0, 0, 0);

    // As an earlier version left them.
    const qint64 again =
        tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, ncc,
                              "2025-03-01", "PNM2", QStringLiteral("Mua"));
    const qint64 sale_again = sold("2025-03-03", 10);
    const qint64 adjustment =
        general_ledger_extras::supplement_invoice(conn, again, 1000000, "2025-03-05", "HDBS2", "Giá", true, "10");
    voided(adjustment, "2025-03-06");
    stock_guard::delete_voucher(conn, sale_again);
    db::exec(conn, "UPDATE vouchers SET adjusted_voucher_id = NULL WHERE id = ?", {adjustment});
    stock_guard::delete_voucher(conn, again);
    db::exec(conn, "UPDATE vouchers SET adjusted_voucher_id = ? WHERE id = ?", {again, adjustment});
    for (const auto& m : vat_invoices::mismatches(conn))
        ADD_FAILURE() << m.voucher_no.toStdString() << ": " << m.what.toStdString();
}

// 10 at 100,000 on 01/03 voided on 20/03, 10 at 200,000 on 10/03. A sale
// of 5 dated 05/03 would take goods of the voided receipt when nothing else
// was there: refused, naming the day from which the books without it hold
// them; sold on 10/03 it takes 200,000 a unit. A sale of 5 on 05/03 posted
// before the void took goods only that receipt held: the void is refused,
// naming the sale, and goes once the sale is moved to 10/03.
TEST_F(StockReplayTest, TheGoodsOfAVoidedReceiptGoOutOnlyWhereOtherGoodsWere) {
    voided(bought("2025-03-01", 10, 100000), "2025-03-20");
    bought("2025-03-10", 10, 200000);
    EXPECT_EQ(refusal_message([&] { sold("2025-03-05", 5); }).toStdString(),
              "Số lượng bán (5.0) vượt quá số hàng còn lại từ ngày 05/03/2025 khi không tính các chứng từ đã hủy "
              "(PNM1): 0.0. Hãy lập phiếu từ ngày 10/03/2025 trở đi.");
    EXPECT_DOUBLE_EQ(cost_of_sale(sold("2025-03-10", 5)), 1000000);
    expect_books(5, 1000000, 1000000);

    db::exec(conn, "DELETE FROM vouchers");
    const qint64 first = bought("2025-03-01", 10, 100000);
    const qint64 sale = sold("2025-03-05", 5);
    bought("2025-03-10", 10, 200000);
    EXPECT_EQ(refusal_message([&] { voided(first, "2025-03-20"); }).toStdString(),
              ("Không thể hủy chứng từ: các phiếu xuất " + number_of(sale) +
               " (từ ngày 05/03/2025) đã xuất hàng của chứng từ này khi chưa có hàng nào khác; không có nó, các "
               "phiếu đó xuất hàng không có trong kho. Hãy xóa các phiếu xuất đó, hoặc sửa sang ngày đã có hàng "
               "khác, trước khi hủy.")
                  .toStdString());
    sales_invoices::replace(conn, sale, {{.item_id = hh, .quantity = 5, .unit_price = 1000}}, kh, "2025-03-10",
                            QStringLiteral("Sửa"), {});
    voided(first, "2025-03-20");
    expect_books(5, 1000000, 1000000);
}

// 8 at 23,000 received on 01/03 and their transport of 2,700 dated 11/04
// (all 8 held: all to the stock); then an opening of 4 entered, voided on
// 27/01. A sale of 1 dated 31/03 would leave the transport 2,363 on the 7
// held in the books without the opening, where the void booked it whole:
// refused, naming the void. Its way round: the void deleted, the sale
// posted (at 20,000, the opening counted), the opening voided again: not on
// 27/01, before the sale that took its share, but from 31/03 on, booking
// the 3,000 of the sale and the 338 of the transport on 632.
TEST_F(StockReplayTest, ASaleACostCountedAfterAVoidOfAnOpeningItSawIsRefusedNamingTheVoid) {
    const qint64 receipt = tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 8, .unit_price = 23000}}, ncc,
                                                 "2025-03-01", "PNM1", QStringLiteral("Mua"));
    const qint64 cost = later_cost(receipt, "2025-04-11", 2700);
    EXPECT_DOUBLE_EQ(account("156", cost), 2700);
    opening_balance::set_item_opening_balance(conn, hh, 4, 14000, "2024-12-31");
    const qint64 opening = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_type = 'SDDK'").toLongLong();
    const qint64 void_id = voided(opening, "2025-01-27");
    const QString refused = refusal_message([&] { sold("2025-03-31", 1); });
    EXPECT_TRUE(refused.startsWith("Không thể bán hàng: hóa đơn hủy " + number_of(void_id) + " ngày 27/01/2025"))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains("Hãy xóa hóa đơn hủy " + number_of(void_id) +
                                 " trước, thực hiện thay đổi rồi hủy lại chứng từ " + number_of(opening)))
        << refused.toStdString();
    stock_guard::delete_voucher(conn, void_id);
    EXPECT_DOUBLE_EQ(cost_of_sale(sold("2025-03-31", 1)), 20000);
    EXPECT_TRUE(refusal_message([&] {
                    voided(opening, "2025-01-27");
                }).contains("Hoặc lập hóa đơn hủy từ ngày 31/03/2025 trở đi"));
    const qint64 again = voided(opening, "2025-03-31");
    EXPECT_NEAR(account("632", again), 3338, 1);
    expect_books(7, 7 * 23000 + 2363, 23000 + 338);
}

// 2 units at 12,000 received on 21/04, their transport of 4,900 on 06/05
// (all held: 14,450 a unit), both issued on 12/06 and the issue voided on
// 17/08. Without the voided issue the goods are held throughout, so a void
// of the transport dated 21/06 takes the 4,900 off them; but on 21/06 the
// stored moves hold none of them to carry it, and putting it on 632 would
// leave the 2 units that come back on 17/08 at 14,450. Refused, naming the
// day they are back; voided on it, the goods are worth what they cost. The
// same for a reduction's void, and for a transport or a reduction posted on
// such a day.
TEST_F(StockReplayTest, AValueChangeOnADayAVoidedIssueTookTheGoodsOutWaitsForThemToComeBack) {
    struct Case {
        const char* name;
        bool posting, cost;
    };
    for (const Case& c : {Case{"the transport voided", false, true}, Case{"the reduction voided", false, false},
                          Case{"a transport posted", true, true}, Case{"a reduction posted", true, false}}) {
        SCOPED_TRACE(c.name);
        db::exec(conn, "DELETE FROM vouchers");
        const qint64 receipt = bought("2025-04-21", 2, 12000);
        const auto change = [&](const QString& date) {
            return c.cost ? later_cost(receipt, date, 4900) : reduction(date, 4000);
        };
        const qint64 earlier = c.posting ? 0 : change("2025-05-06");
        const qint64 issue = inventory::record_export(conn, hh, "2025-06-12", 2, "632", "PXK1", "Xuất").voucher_id;
        voided(issue, "2025-08-17");
        expect_books(2, c.posting ? 24000 : c.cost ? 28900 : 20000, 0);
        const QString refused =
            refusal_message([&] { c.posting ? change("2025-06-21") : voided(earlier, "2025-06-21"); });
        EXPECT_EQ(refused.toStdString(),
                  ("Không thể " +
                   QString(c.posting ? (c.cost ? "phân bổ chi phí mua hàng" : "giảm giá hàng mua") : "hủy chứng từ") +
                   " ngày 21/06/2025: ngày đó trong kho không còn 'HH01 - Bút bi' (hàng đã xuất theo các chứng từ về "
                   "sau được hủy: PXK1), nên không có hàng nào nhận phần " +
                   (c.cost ? "4,900" : "4,000") +
                   " đồng của hàng còn giữ, dù không tính các chứng từ đã hủy thì hàng vẫn còn. Hãy lập " +
                   (c.posting ? "phiếu" : "hóa đơn hủy") + " từ ngày 17/08/2025 trở đi, khi hàng đã về lại kho.")
                      .toStdString());
        const qint64 later = c.posting ? change("2025-08-17") : voided(earlier, "2025-08-17");
        EXPECT_DOUBLE_EQ(account("632", later), 0);
        expect_books(2, c.posting ? (c.cost ? 28900 : 20000) : 24000, 0);
    }
}

// 3 at 3,000 and 10 at 10,000, a reduction of 20,000 on 10/03 (all 13
// held), 1 sold on 20/03 at 6,846, then 10 at 10,000 dated 05/03 keyed in
// (the reduction sees them: still all of it on the goods). Without the
// second receipt the sale, written before the third, would have found 3
// units worth 9,000 less the reduction: less than nothing, where an issue
// takes the latest cost paid, 3,000. Its void books the 3,846 back from
// 632.
TEST_F(StockReplayTest, AVoidWhereAnIssueWouldHaveFoundTheGoodsWorthLessThanNothing) {
    bought("2025-03-01", 3, 3000);
    const qint64 second = bought("2025-03-02", 10, 10000);
    reduction("2025-03-10", 20000);
    EXPECT_NEAR(cost_of_sale(sold("2025-03-20", 1)), 6846, 0.5);
    bought("2025-03-05", 10, 10000);
    expect_books(22, 182154, 6846);
    const qint64 void_id = voided(second, "2025-03-25");
    EXPECT_NEAR(account("632", void_id), -3846, 0.5);
    expect_books(12, 86000, 3000);
}

// An opening of 4 at 8,000, a reduction of 5,000 on 01/03 (6,750 a unit),
// a return of 2 on 21/04 at 6,750, then receipts keyed afterwards: 4 at
// 5,000 dated 25/03 and 9 at 17,000 dated 06/02 (which the reduction sees,
// still whole). The opening replaced by 3 at 1,000 would leave the return,
// which found the opening and the reduction alone, at 1,000 a unit (3,000
// less 5,000 is less than nothing: the latest cost paid) where it went back
// at 6,750: refused, naming it. Its way round: the return deleted, the
// opening replaced, the return made again.
TEST_F(StockReplayTest, AnOpeningReplacedUnderAnIssueThatWouldFindTheGoodsWorthLessThanNothing) {
    opening_balance::set_item_opening_balance(conn, hh, 4, 8000, "2024-12-31");
    reduction("2025-03-01", 5000);
    const qint64 back = returned("2025-04-21", 2);
    EXPECT_DOUBLE_EQ(account("156", back), -13500);
    bought("2025-03-25", 4, 5000);
    bought("2025-02-06", 9, 17000);
    expect_books(15, 32000 - 5000 - 13500 + 20000 + 153000, 13500 - 2000);
    EXPECT_EQ(
        refusal_message([&] {
            opening_balance::set_item_opening_balance(conn, hh, 3, 1000, "2024-12-31");
        }).toStdString(),
        ("Không thể thay đổi tồn kho đầu kỳ: hàng 'HH01 - Bút bi' của tồn kho đầu kỳ đã được xuất (" + number_of(back) +
         ") theo giá vốn có tính giá tồn đầu kỳ này; phần 11,500 đồng thuộc hàng đã xuất phải ghi vào giá vốn "
         "hàng bán (632). Hãy xóa/sửa các phiếu xuất đó trước.")
            .toStdString());
    stock_guard::delete_voucher(conn, back);
    opening_balance::set_item_opening_balance(conn, hh, 3, 1000, "2024-12-31");
    // 3,000 + 153,000 - 5,000 + 20,000 on 16 units: 10,687.5 a unit.
    EXPECT_DOUBLE_EQ(account("156", returned("2025-04-21", 2)), -21375);
    expect_books(14, 149625, 21375 - 2000);
}

// The books a move written now reads, read again on the same connection
// with nothing written since, are those of the last reading, unless another
// connection (a worker's: an e-invoice booked, a branch file) wrote since:
// 10 at 100,000 and a wrong receipt voided, the average of 05/03 read, then
// 10 at 300,000 dated 03/03 received on another connection: 200,000.
TEST_F(StockReplayTest, TheBooksReadNowCountWhatAnotherConnectionWrote) {
    bought("2025-03-01", 10, 100000);
    voided(bought("2025-03-02", 10, 300000), "2025-03-10");
    EXPECT_DOUBLE_EQ(inventory::average_cost(conn, hh, QString("2025-03-05")), 100000);
    const auto worker = db::get_connection();
    tv::purchase_in_multi(*worker, {{.item_id = hh, .quantity = 10, .unit_price = 300000}}, ncc, "2025-03-03", "PNM9",
                          QStringLiteral("Mua"));
    EXPECT_DOUBLE_EQ(inventory::average_cost(conn, hh, QString("2025-03-05")), 200000);
}

// A transport of 10 units all sold before its void: the void writes no stock
// move, and still stands where it was written among the moves (what was
// written after it read the books without the transport). Un-approved and
// approved again, it would come after them: refused as a voucher with stock
// moves is.
TEST_F(StockReplayTest, AVoidOfAVoucherThatMovedStockIsNotUnApproved) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    const qint64 cost = later_cost(receipt, "2025-03-03", 1000000);
    sold("2025-03-05", 10);
    const qint64 void_id = voided(cost, "2025-03-10");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves WHERE voucher_id = ?", {void_id}).toInt(), 0);
    EXPECT_TRUE(refusal_message([&] { voucher_approval::unapprove_voucher(conn, void_id); })
                    .startsWith("Chứng từ này có dòng nhập/xuất kho của chứng từ được hủy đi kèm mà hàng chờ duyệt "
                                "không giữ được, nên không thể bỏ duyệt."));
    expect_books(0, 0, 1000000);
}

// A later cost split by the units a sale left, the sale voided (the void
// gives the split's 632 part back to the goods), then a move dated before
// the cost keyed after the void: it reads the books without the sale, where
// the split holds all it held, so nothing of the split changes and it goes.
// 5 units on 28/02 and the receipt of 10 on 01/03 at 100,000, 8 sold on
// 20/03, freight of 1,000,000 on 03/03: 700,000 with the goods, 300,000 on
// 632; the sale voided: 300,000 back. Then 10 more at 100,000 dated 27/02,
// or 2 returned to the supplier on 02/03 (13 held from the receipt's date
// on, still its 10): the freight stays whole with the goods.
TEST_F(StockReplayTest, AMoveKeyedAfterAVoidReadsTheSplitsTheVoidSettled) {
    struct Case {
        const char* name;
        std::function<void()> change;
        double quantity, value, cost_of_sales;
    };
    const std::vector<Case> cases = {
        {"a receipt", [this] { bought("2025-02-27", 10, 100000); }, 25, 3500000, 0},
        {"a return", [this] { returned("2025-03-02", 2); }, 13, 2300000, 200000 - 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(conn, "DELETE FROM vouchers");
        bought("2025-02-28", 5, 100000);
        const qint64 receipt = bought("2025-03-01", 10, 100000);
        const qint64 sale = sold("2025-03-20", 8);
        const qint64 cost = later_cost(receipt, "2025-03-03", 1000000);
        EXPECT_DOUBLE_EQ(account("156", cost), 700000);
        EXPECT_DOUBLE_EQ(account("632", cost), 300000);
        EXPECT_DOUBLE_EQ(account("632", voided(sale, "2025-03-20")), -300000 - 800000);
        expect_books(15, 2500000, 0);
        c.change();
        EXPECT_DOUBLE_EQ(account("156", cost), 700000);
        expect_books(c.quantity, c.value, c.cost_of_sales);
    }
}

// 10 at 100,000 on 01/03, 4 sold on 30/03; a reduction of 500,000 on 15/03
// (300,000 off the 6 held since, 200,000 off 632); a later cost of 500,000
// on the receipt dated 07/03 (300,000 to the goods); 2 returned on 28/03 at
// 100,000; the cost voided on its own date, 60,000 of the return's cost back
// from 632. The void of the reduction reads the books before it as its own
// booking does, the cost's void as a void: it goes, booking on 632 the
// 60,000 more the return takes without the reduction.
TEST_F(StockReplayTest, AReductionVoidedAfterAVoidOfALaterCostDatedBeforeIt) {
    const qint64 receipt = bought("2025-03-01", 10, 100000);
    sold("2025-03-30", 4);
    const qint64 gghm = reduction("2025-03-15", 500000);
    EXPECT_DOUBLE_EQ(account("156", gghm), -300000);
    const qint64 cost = later_cost(receipt, "2025-03-07", 500000);
    EXPECT_DOUBLE_EQ(account("156", cost), 300000);
    EXPECT_DOUBLE_EQ(account("156", returned("2025-03-28", 2)), -200000);
    EXPECT_DOUBLE_EQ(account("632", voided(cost, "2025-03-07")), -200000 - 60000);
    expect_books(4, 160000, 400000 - 200000 + 138000);
    EXPECT_DOUBLE_EQ(account("632", voided(gghm, "2025-03-31")), 200000 + 60000);
    expect_books(4, 400000, 400000 + 198000);
}

}  // namespace

// 1 at 10,001 on 01/03 and 1 at 20,000 on 02/03; the last sold on 05/03 at
// the day's average of 15,000.5 (15,001 on the journal). The receipt of
// 02/03 voided on 04/03: without it the sale takes 10,001, so 4,999.5 of
// its value went out with the sale. The goods take it back unrounded and
// end at nothing on no units; the journal books it in whole đồng (5,000),
// and 156 ends at 0 too, 632 at what the sale takes without the receipt.
TEST_F(StockReplayTest, AReceiptsVoidLeavesGoodsOnNoUnitsWorthNothing) {
    bought("2025-03-01", 1, 10001);
    const qint64 receipt = bought("2025-03-02", 1, 20000);
    const qint64 sale = sold("2025-03-05", 1);
    EXPECT_DOUBLE_EQ(cost_of_sale(sale), 15001);
    const qint64 hdh = voided(receipt, "2025-03-04");
    EXPECT_DOUBLE_EQ(account("156", hdh), -20000 + 5000);
    EXPECT_DOUBLE_EQ(account("632", hdh), -5000);
    EXPECT_NEAR(stock().quantity, 0, 1e-9);
    EXPECT_NEAR(stock().value, 0, 1e-6);
    expect_books(0, 0, 10001);
}

// A receipt of 1 HH01 and 1 VT01 at 100,000 each and an adjusting invoice
// of 1,001 less: the journal gives HH01 500 and VT01 the 501 left, all on
// the goods held. The replay reads each item's share so, to the đồng.
TEST_F(StockReplayTest, AnAdjustingInvoiceSharesTheItemsInWholeDongAsTheJournalHoldsThem) {
    const qint64 receipt = tv::purchase_in_multi(
        conn,
        {{.item_id = hh, .quantity = 1, .unit_price = 100000}, {.item_id = vt, .quantity = 1, .unit_price = 100000}},
        ncc, "2025-03-01", "PNM1", QStringLiteral("Mua"));
    const qint64 hdbs =
        general_ledger_extras::supplement_invoice(conn, receipt, 1001, "2025-03-05", "HDBS1", "Giá", false, "0");
    EXPECT_DOUBLE_EQ(account("156", hdbs), -500);
    EXPECT_DOUBLE_EQ(account("152", hdbs), -501);
    std::map<qint64, testing_support::ReplayItem> books = testing_support::replay_books(conn);
    for (const auto& [item, share] : {std::pair{hh, 500.0}, std::pair{vt, 501.0}}) {
        const testing_support::ReplayWorlds replayed = testing_support::replay_worlds(books[item]);
        EXPECT_DOUBLE_EQ(replayed.worlds.back().split_value.at(hdbs), -share) << item;
    }
    EXPECT_EQ(testing_support::replay_differences_text(conn), "");
}

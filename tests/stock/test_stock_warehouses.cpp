// Goods between warehouses: a warehouse of an account takes its
// sub-accounts and goods coming back, a return to the supplier leaves the
// warehouses that hold the goods, and a sale saved again is refused only for
// a shortfall it makes.
#include "core/errors.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/return_vouchers.h"
#include "trading/sales_invoices.h"
#include "trading/trading_books.h"
#include "trading/trading_vouchers.h"

#include <map>

namespace tv = trading_vouchers;
using testing_support::refusal_message;

namespace {

// The trading books with a warehouse K2 "Kho hai" kept for no account, and
// HH61 "Bút chì" on 1561.
class StockWarehousesTest : public testing_support::TradingBooksTest {
protected:
    void SetUp() override {
        TradingBooksTest::SetUp();
        ncc = add_partner("NCC1", "Nhà cung cấp 1", "supplier");
        kh = add_partner("KH1", "Khách 1", "customer");
        hh61 = add_item("HH61", "Bút chì", "1561", "cái");
        inventory::register_warehouse(conn, "K2", "Kho hai");
        k2 = warehouse("K2");
    }
    qint64 bought(qint64 item, const QString& date, double qty, double price, std::optional<qint64> wh) {
        return tv::purchase_in_multi(conn,
                                     {{.item_id = item, .quantity = qty, .unit_price = price, .warehouse_id = wh}}, ncc,
                                     date, "PNM" + QString::number(++seq), QStringLiteral("Mua"));
    }
    qint64 moved(qint64 item, const QString& date, double qty, qint64 from, qint64 to) {
        return inventory::warehouse_transfer(conn, item, date, qty, from, to, "PXDC" + QString::number(++seq),
                                             QStringLiteral("Chuyển kho"));
    }
    std::vector<tv::TradingLine> sale_lines(double qty, std::optional<qint64> wh, double price = 1000) {
        return {{.item_id = hh, .quantity = qty, .unit_price = price, .warehouse_id = wh}};
    }
    qint64 sold(const QString& date, double qty, std::optional<qint64> wh) {
        return tv::sales_invoice_multi(conn, sale_lines(qty, wh), kh, date, "HDBH" + QString::number(++seq),
                                       QStringLiteral("Bán"));
    }
    qint64 returned(const QString& date, double qty, std::optional<qint64> wh = {}) {
        return tv::purchase_return(conn, hh, qty, 100000, 10, ncc, date, "XTL" + QString::number(++seq),
                                   QStringLiteral("Trả NCC"), "331", std::nullopt, wh);
    }
    // What each warehouse holds, by its code and the items' account:
    // "quantity value".
    std::map<std::pair<QString, QString>, QString> held() {
        std::map<std::pair<QString, QString>, QString> out;
        for (const db::Row& r :
             db::query(conn,
                       "SELECT w.code, i.account_code, TOTAL(CASE m.move_type WHEN 'IN' THEN 1 ELSE -1 END * "
                       "m.quantity) AS q, TOTAL(CASE m.move_type WHEN 'IN' THEN 1 ELSE -1 END * m.quantity * "
                       "m.unit_cost) AS v FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                       "JOIN warehouses w ON w.id = m.warehouse_id GROUP BY w.code, i.account_code"))
            out[{r.text("code"), r.text("account_code")}] =
                QString::number(r.real("q")) + ' ' + QString::number(r.real("v"), 'f', 0);
        return out;
    }
    double account(const QString& code) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN debit_account=?1 THEN amount END) - "
                          "TOTAL(CASE WHEN credit_account=?1 THEN amount END) FROM journal_lines",
                          {code})
            .toDouble();
    }
    // The voucher's moves: "warehouse code quantity unit cost", in order.
    QStringList moves(qint64 voucher) {
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT w.code, m.move_type, m.quantity, m.unit_cost FROM inventory_moves m "
                                          "LEFT JOIN warehouses w ON w.id = m.warehouse_id WHERE m.voucher_id=? "
                                          "ORDER BY m.id",
                                          {voucher}))
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.text("code"), r.text("move_type"), QString::number(r.real("quantity")),
                            QString::number(r.real("unit_cost"), 'f', 0));
        return out;
    }
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }

    qint64 ncc = 0, kh = 0, hh61 = 0, k2 = 0;
    int seq = 0;
};

// KHO001 is kept for 156: goods on its sub-account 1561 go in, and goods on
// 152 that the postings put there and moved out come back; goods of 152 it
// never held stay out.
TEST_F(StockWarehousesTest, AWarehouseTakesItsSubAccountsAndGoodsComingBack) {
    bought(hh61, "2025-03-01", 10, 100000, k2);
    EXPECT_NO_THROW(moved(hh61, "2025-03-02", 6, k2, kho1));
    moved(hh61, "2025-03-03", 2, kho1, k2);
    EXPECT_NO_THROW(moved(hh61, "2025-03-04", 2, k2, kho1));

    const qint64 vt02 = add_item("VT02", "Xi măng", "152", "bao");
    bought(vt, "2025-03-01", 5, 20000, std::nullopt);  // into the default warehouse
    bought(vt02, "2025-03-01", 2, 50000, kho2);
    moved(vt, "2025-03-02", 5, kho1, kho2);
    EXPECT_NO_THROW(moved(vt, "2025-03-03", 3, kho2, kho1));
    const int before = vouchers();
    EXPECT_EQ(refusal_message([&] { moved(vt02, "2025-03-03", 1, kho2, kho1); }),
              "Kho nhập KHO001 - Kho Hàng hóa giữ hàng của tài khoản 156, còn VT02 - Xi măng thuộc tài khoản 152: "
              "không thể điều chuyển vào kho này.");
    EXPECT_EQ(vouchers(), before);

    using Held = std::map<std::pair<QString, QString>, QString>;
    EXPECT_EQ(held(), (Held{{{"K2", "1561"}, "4 400000"},
                            {{"KHO001", "1561"}, "6 600000"},
                            {{"KHO001", "152"}, "3 60000"},
                            {{"KHO002", "152"}, "4 140000"}}));
    EXPECT_DOUBLE_EQ(account("1561"), 1000000);
    EXPECT_DOUBLE_EQ(account("152"), 200000);
}

// 4 units held, 1 in KHO001 and 3 in K2: the return leaves the default
// warehouse first, then the others in the order of their codes; a warehouse
// chosen gives what it holds, and no more.
TEST_F(StockWarehousesTest, AReturnLeavesTheWarehousesThatHoldTheGoods) {
    bought(hh, "2025-03-01", 4, 100000, kho1);
    moved(hh, "2025-03-02", 3, kho1, k2);

    const qint64 whole = returned("2025-03-10", 4);
    EXPECT_EQ(moves(whole), (QStringList{"KHO001 OUT 1 100000", "K2 OUT 3 100000"}));
    EXPECT_DOUBLE_EQ(account("156"), 0);
    EXPECT_EQ(db::scalar(conn,
                         "SELECT group_concat(debit_account || '/' || credit_account || ' ' || amount, ', ') "
                         "FROM journal_lines WHERE voucher_id=?",
                         {whole})
                  .toString(),
              "331/156 400000.0, 331/1331 40000.0");
    using Held = std::map<std::pair<QString, QString>, QString>;
    EXPECT_EQ(held(), (Held{{{"K2", "156"}, "0 0"}, {{"KHO001", "156"}, "0 0"}}));
    // Read back as one line of 4, leaving no one warehouse.
    const auto loaded = return_vouchers::load_return(conn, whole);
    ASSERT_TRUE(loaded);
    EXPECT_DOUBLE_EQ(loaded->quantity, 4);
    EXPECT_DOUBLE_EQ(loaded->goods_value, 400000);
    EXPECT_DOUBLE_EQ(loaded->vat_amount, 40000);
    EXPECT_FALSE(loaded->warehouse_id);
    // Saved again unchanged: the same moves.
    const qint64 again = return_vouchers::replace_return(conn, return_vouchers::Kind::purchase, whole,
                                                         {.item_id = hh,
                                                          .quantity = 4,
                                                          .unit_price = 100000,
                                                          .vat_rate = 10,
                                                          .partner_id = ncc,
                                                          .date = "2025-03-10",
                                                          .description = "Trả NCC"});
    EXPECT_EQ(moves(again), (QStringList{"KHO001 OUT 1 100000", "K2 OUT 3 100000"}));
    stock_guard::delete_voucher(conn, again);

    const int before = vouchers();
    EXPECT_EQ(refusal_message([&] { returned("2025-03-10", 2, kho1); }),
              "Số lượng trả lại (2.0) vượt quá tồn kho tại kho KHO001 - Kho Hàng hóa ngày 10/03/2025 (1.0). Hãy chọn "
              "kho khác, hoặc chọn xuất từ các kho đang giữ hàng.");
    EXPECT_EQ(vouchers(), before);
    const qint64 chosen = returned("2025-03-10", 2, k2);
    EXPECT_EQ(moves(chosen), QStringList{"K2 OUT 2 100000"});
    EXPECT_EQ(return_vouchers::load_return(conn, chosen)->warehouse_id, k2);
    EXPECT_EQ(moves(returned("2025-03-11", 2)), (QStringList{"KHO001 OUT 1 100000", "K2 OUT 1 100000"}));
}

// What all the warehouses together can give is less than the item's stock
// when a later transfer took goods a warehouse no longer holds from the
// return's day on: the refusal names what each gives.
TEST_F(StockWarehousesTest, AReturnBeyondWhatTheWarehousesCanGiveIsRefusedNamingThem) {
    inventory::register_warehouse(conn, "K3", "Kho ba");
    bought(hh, "2025-03-01", 4, 100000, kho1);
    moved(hh, "2025-03-02", 3, kho1, k2);
    moved(hh, "2025-03-12", 2, k2, warehouse("K3"));
    const int before = vouchers();
    EXPECT_EQ(refusal_message([&] { returned("2025-03-10", 3); }),
              "Số lượng trả lại (3.0) vượt quá số hàng các kho còn giữ được từ ngày 10/03/2025 về sau (kho KHO001 - "
              "Kho Hàng hóa: 1.0, kho K2 - Kho hai: 1.0). Hãy chuyển kho hoặc điều chỉnh các phiếu xuất liên quan "
              "trước.");
    EXPECT_EQ(vouchers(), before);
    EXPECT_EQ(moves(returned("2025-03-12", 3)),
              (QStringList{"KHO001 OUT 1 100000", "K2 OUT 1 100000", "K3 OUT 1 100000"}));
}

// An earlier release let a sale leave KHO001 short (it checked the item, not
// the warehouse): 2 bought into KHO001, 5 into K2, 1 sold from KHO001 on
// 03/03, 3 from KHO001 on 05/03, which leaves it at -2. The first sale saved
// again unchanged, or at another price, makes no shortfall and is accepted;
// more from KHO001 is refused for what it adds, from K2 accepted.
TEST_F(StockWarehousesTest, ASaleSavedAgainIsRefusedOnlyForAShortfallItMakes) {
    bought(hh, "2025-03-01", 2, 100000, kho1);
    bought(hh, "2025-03-01", 5, 100000, k2);
    const qint64 first = sold("2025-03-03", 1, kho1);
    const qint64 later = sold("2025-03-05", 3, k2);
    db::exec(conn, "UPDATE inventory_moves SET warehouse_id=? WHERE voucher_id=?", {kho1, later});
    const auto kho1_at = [&](const QString& date) {
        return inventory::current_balance(conn, hh, {.warehouse_id = kho1, .as_of_date = date}).quantity;
    };
    ASSERT_DOUBLE_EQ(kho1_at("2025-03-05"), -2);
    const double stock_value = inventory::current_balance(conn, hh).value;

    qint64 id = sales_invoices::replace(conn, first, sale_lines(1, kho1), kh, "2025-03-03", QString("Bán"), {});
    id = sales_invoices::replace(conn, id, sale_lines(1, kho1, 1200), kh, "2025-03-03", QString("Bán"), {});
    EXPECT_DOUBLE_EQ(kho1_at("2025-03-05"), -2);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh).value, stock_value);
    EXPECT_DOUBLE_EQ(account("156"), stock_value);

    EXPECT_EQ(refusal_message([&] {
                  sales_invoices::replace(conn, id, sale_lines(2, kho1), kh, "2025-03-03", QString("Bán"), {});
              }),
              "Không thể sửa chứng từ này: kho KHO001 - Kho Hàng hóa sẽ thiếu 'HH01 - Bút bi' (tồn -3.0) vào cuối "
              "ngày 05/03/2025, trước thay đổi này đã thiếu (tồn -2.0). Hãy điều chỉnh các phiếu xuất liên quan "
              "trước.");
    id = sales_invoices::replace(conn, id, sale_lines(1, k2), kh, "2025-03-03", QString("Bán"), {});
    EXPECT_DOUBLE_EQ(kho1_at("2025-03-05"), -1);

    // A new sale from KHO001 deepens what is short: refused, saying so.
    EXPECT_EQ(refusal_message([&] { sold("2025-03-04", 1, kho1); }),
              "Số lượng bán (1.0) vượt quá tồn kho tại kho KHO001 - Kho Hàng hóa: ngày 05/03/2025 kho KHO001 - Kho "
              "Hàng hóa đã thiếu hàng (tồn -1.0) sau các phiếu đã lập, chưa tính phiếu này.");
    EXPECT_EQ(refusal_message([&] { sold("2025-03-06", 1, kho1); }),
              "Số lượng bán (1.0) vượt quá tồn kho tại kho KHO001 - Kho Hàng hóa ngày 06/03/2025 (-1.0).");
}

}  // namespace

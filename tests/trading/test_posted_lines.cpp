// The lines of posted trading vouchers read back for editing, with lines
// given away or received at price 0 among them.
#include "core/db.h"
#include "support.h"
#include "trading/posted_lines.h"
#include "trading/return_vouchers.h"
#include "trading/sales_invoices.h"
#include "trading/trading_vouchers.h"
#include "trading_books.h"

namespace tv = trading_vouchers;

namespace {

struct Given {
    const char* item;  // "hh", "vt", "ring", "bag"
    double quantity, price, rate;
};

struct Case {
    const char* name;
    std::vector<Given> lines;
};

// The trading books with, from 1 March, 100 pens (HH01) at 5,000 and 100 kg
// of steel (VT01) at 7,000, and two gifts received free: 50 key rings and
// 50 bags, whose average cost is 0.
class PostedLinesTest : public testing_support::TradingBooksTest {
protected:
    void SetUp() override {
        TradingBooksTest::SetUp();
        ring = add_item("QT01", "Móc khóa", "156");
        bag = add_item("QT02", "Túi vải", "156");
        customer = add_partner("KH1", "Khách 1", "customer");
        tv::purchase_in_multi(conn,
                              {{.item_id = hh, .quantity = 100, .unit_price = 5000},
                               {.item_id = ring, .quantity = 50, .unit_price = 0},
                               {.item_id = vt, .quantity = 100, .unit_price = 7000, .warehouse_id = kho2},
                               {.item_id = bag, .quantity = 50, .unit_price = 0}},
                              testing_support::any_partner(conn), "2025-03-01", "PNM1", QStringLiteral("Nhập"));
    }

    // The case's lines as the forms hand them to the posting.
    std::vector<tv::TradingLine> lines_of(const Case& c) {
        std::vector<tv::TradingLine> lines;
        for (const Given& g : c.lines)
            lines.push_back({.item_id = item(g.item),
                             .quantity = g.quantity,
                             .unit_price = g.price,
                             .vat_rate = g.rate,
                             .warehouse_id = g.item == "vt" ? std::optional(kho2) : std::nullopt});
        return lines;
    }
    qint64 item(const QString& name) const {
        return name == "hh" ? hh : name == "vt" ? vt : name == "ring" ? ring : bag;
    }

    qint64 ring = 0, bag = 0, customer = 0;
};

// Free first, last, alone, among others, and free goods that came in at no
// cost, which write no journal line at all.
const Case CASES[] = {
    {"free first", {{"hh", 1, 0, 0}, {"hh", 2, 10000, 10}, {"vt", 1, 50000, 8}}},
    {"free last", {{"hh", 2, 10000, 10}, {"vt", 3, 20000, 5}, {"hh", 1, 0, 0}}},
    {"free alone", {{"hh", 4, 0, 0}}},
    {"free between", {{"vt", 2, 9000, 5}, {"hh", 1, 0, 0}, {"vt", 1, 50000, 10}}},
    {"free at no cost", {{"hh", 2, 10000, 10}, {"ring", 1, 0, 0}, {"vt", 1, 50000, 8}, {"ring", 2, 0, 0}}},
    {"no cost, paid after free", {{"ring", 1, 0, 0}, {"bag", 2, 3000, 10}, {"hh", 1, 0, 0}}},
    {"no cost, paid before free", {{"bag", 2, 3000, 8}, {"ring", 1, 0, 0}}},
};

TEST_F(PostedLinesTest, EverySalesLineComesBackWithItsOwnPriceAndRate) {
    int n = 0;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const qint64 id = tv::sales_invoice_multi(conn, lines_of(c), customer, "2025-03-05",
                                                  QStringLiteral("HDBH%1").arg(++n), QStringLiteral("Bán"));
        const auto invoice = sales_invoices::load(conn, id);
        ASSERT_TRUE(invoice);
        ASSERT_EQ(invoice->lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(invoice->lines[i].item_id, item(c.lines[i].item));
            EXPECT_DOUBLE_EQ(invoice->lines[i].quantity, c.lines[i].quantity);
            EXPECT_DOUBLE_EQ(invoice->lines[i].unit_price, c.lines[i].price);
            EXPECT_DOUBLE_EQ(invoice->lines[i].vat_rate, c.lines[i].rate);
        }
    }
}

TEST_F(PostedLinesTest, EveryReceiptLineComesBackWithItsOwnValueAndVat) {
    int n = 0;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const qint64 id = tv::purchase_in_multi(conn, lines_of(c), testing_support::any_partner(conn), "2025-03-05",
                                                QStringLiteral("PNM-T%1").arg(++n), QStringLiteral("Nhập"));
        const auto read = posted_lines::read(conn, id);
        ASSERT_EQ(read.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            const Given& g = c.lines[i];
            EXPECT_EQ(read[i].move.integer("item_id"), item(g.item));
            EXPECT_DOUBLE_EQ(read[i].goods, g.quantity * g.price);
            EXPECT_DOUBLE_EQ(read[i].vat, g.quantity * g.price * g.rate / 100);
            EXPECT_EQ(read[i].has_goods, g.price != 0);
            EXPECT_DOUBLE_EQ(posted_lines::vat_rate(read[i].goods, read[i].vat), g.rate);
        }
    }
}

// A journal that no longer has the posting's shape pairs nothing rather
// than another line's amounts; a return reads its one move.
TEST_F(PostedLinesTest, AChangedJournalPairsNothingAndAReturnIsOneLine) {
    const qint64 id = tv::sales_invoice_multi(
        conn,
        {{.item_id = hh, .quantity = 1, .unit_price = 1000, .vat_rate = 10},
         {.item_id = vt, .quantity = 1, .unit_price = 2000, .vat_rate = 10, .warehouse_id = kho2}},
        customer, "2025-03-05", "HDBH1", QStringLiteral("Bán"));
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) "
             "VALUES (?, '131', '511', 500, 'Doanh thu bán hàng: Thêm tay')",
             {id});
    for (const posted_lines::Line& line : posted_lines::read(conn, id)) {
        EXPECT_FALSE(line.has_goods);
        EXPECT_EQ(line.goods, 0);
        EXPECT_EQ(line.vat, 0);
    }

    const qint64 sales_return = tv::sales_return(conn, hh, 2, 10000, 10, customer, "2025-03-06", "HBTL1", "Trả");
    const auto back = return_vouchers::load_return(conn, sales_return);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->item_id, hh);
    EXPECT_EQ(back->goods_value, 20000);
    EXPECT_EQ(back->vat_amount, 2000);
    // Back to the supplier above the stock cost: the goods are the line at
    // cost and the difference credited to 632.
    const qint64 supplier_return =
        tv::purchase_return(conn, vt, 3, 9000, 5, testing_support::any_partner(conn), "2025-03-06", "XTL1", "Trả");
    const auto out = return_vouchers::load_return(conn, supplier_return);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->goods_value, 27000);
    EXPECT_EQ(out->vat_amount, 1350);
}

}  // namespace

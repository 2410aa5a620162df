// Posting purchase receipts, sales invoices and the voucher of an invoice
// paid at once, on small books that each test writes.
#include "core/db.h"
#include "core/errors.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "trading_books.h"

#include <functional>

namespace tv = trading_vouchers;
using testing_support::Entry;
using testing_support::refusal_message;

namespace {

// The trading books (HH01, VT01; KHO001 the default, KHO002, and the seeded
// KHO003); a supplier.
class TradingPostingTest : public testing_support::TradingBooksTest {
protected:
    // The base SetUp has to come first, as it opens the books to which the supplier is added.
    void SetUp() override {
        TradingBooksTest::SetUp();
        supplier = add_partner("NCC1", "Nhà cung cấp 1", "supplier");
    }
    // Reads in the order of ids, so comparing with an expected list also checks the order in which
    // the lines were posted.
    std::vector<Entry> entries(qint64 voucher_id) {
        std::vector<Entry> out;
        for (const db::Row& r : db::query(
                 conn, "SELECT debit_account, credit_account, amount FROM journal_lines WHERE voucher_id=? ORDER BY id",
                 {voucher_id}))
            out.push_back({r.text("debit_account"), r.text("credit_account"), r.real("amount")});
        return out;
    }
    std::vector<db::Row> moves(qint64 voucher_id) {
        return db::query(conn, "SELECT * FROM inventory_moves WHERE voucher_id=? ORDER BY id", {voucher_id});
    }
    // A receipt of `qty` at `cost` on the day, through the purchase poster.
    qint64 bought(qint64 item, const QString& date, double qty, double cost) {
        // The counter gives each voucher a number of its own, so a test may call this repeatedly.
        // It is shared with sold() and with tests that build their own numbers.
        return tv::purchase_in_multi(conn, {{.item_id = item, .quantity = qty, .unit_price = cost}}, supplier, date,
                                     "PNM-" + QString::number(++seq), QStringLiteral("Nhập mua hàng"));
    }
    qint64 sold(qint64 item, const QString& date, double qty, double price = 1000) {
        return tv::sales_invoice_multi(conn, {{.item_id = item, .quantity = qty, .unit_price = price}},
                                       testing_support::any_partner(conn), date, "HDBH-" + QString::number(++seq),
                                       QStringLiteral("Bán hàng"));
    }
    // Everything a posting may write, counted and summed.
    QString books() {
        // Joins five counts and one sum into a single text, so that one comparison covers all
        // these tables. TOTAL gives 0.0 where there are no journal lines; SUM would give NULL, and
        // joining a NULL makes the whole text NULL.
        return db::query_one(conn,
                             "SELECT (SELECT COUNT(*) FROM vouchers) || '/' || (SELECT COUNT(*) FROM journal_lines) "
                             "|| '/' || (SELECT TOTAL(amount) FROM journal_lines) || '/' || (SELECT COUNT(*) FROM "
                             "inventory_moves) || '/' || (SELECT COUNT(*) FROM item_price_history) || '/' || "
                             "(SELECT COUNT(*) FROM audit_log) AS s")
            ->text("s");
    }

    // Each posting is refused with its message and writes nothing.
    struct Refusal {
        const char* name;
        std::function<void()> post;
        QString message;
    };
    void expect_refused(const std::vector<Refusal>& cases) {
        // Taken once for the whole list: a refusal that wrote something would show at its own case
        // and at those after it.
        const QString before = books();
        for (const Refusal& c : cases) {
            EXPECT_EQ(refusal_message(c.post), c.message) << c.name;
            EXPECT_EQ(books(), before) << c.name;
        }
    }

    qint64 supplier = 0;
    int seq = 0;
};

// ================================================================ purchases

TEST_F(TradingPostingTest, PurchaseLinesBecomeJournalLinesAndMoves) {
    // The invoice's price is stored beside the cost only where the two differ in origin, when the
    // line carries an amount of its own. Otherwise it is expected to be null.
    struct Move {
        double unit_cost;
        std::optional<double> invoice_price;
    };
    struct Case {
        const char* name;
        std::vector<tv::TradingLine> lines;
        std::vector<Entry> journal;
        std::vector<Move> moves;
    };
    // VAT is rounded on each line: 5 % of 10010 is 500.5, so 501, twice, makes 1002, where 5 % of
    // the total 20020 would be 1001. A given VAT amount wins over the rate: 0.3 rounds to 0 and
    // writes no line, though 10 % of 100 is 10. A given amount sets the cost: 1000000 for 3 pieces
    // is 333333.33 each, beside the invoice's price of 333333. With an amount of 0 the VAT is 0
    // too, yet the goods still move.
    const Case cases[] = {
        {"VAT rounded on its line",
         {{.item_id = hh, .quantity = 1, .unit_price = 99999, .vat_rate = 10}},
         {{"156", "331", 99999}, {"1331", "331", 10000}},
         {{99999, std::nullopt}}},
        {"VAT rounded per line, not on the total",
         {{.item_id = hh, .quantity = 1, .unit_price = 10010, .vat_rate = 5},
          {.item_id = hh, .quantity = 1, .unit_price = 10010, .vat_rate = 5}},
         {{"156", "331", 10010}, {"1331", "331", 501}, {"156", "331", 10010}, {"1331", "331", 501}},
         {{10010, std::nullopt}, {10010, std::nullopt}}},
        {"0 % has no VAT line; each item its own account",
         {{.item_id = vt, .quantity = 2, .unit_price = 500, .vat_rate = 0}},
         {{"152", "331", 1000}},
         {{500, std::nullopt}}},
        {"a VAT under half a dong writes no line of 0",
         {{.item_id = hh, .quantity = 1, .unit_price = 100, .vat_rate = 10, .vat_amount = 0.3}},
         {{"156", "331", 100}},
         {{100, std::nullopt}}},
        {"the invoice's amount gives the cost",
         {{.item_id = hh, .quantity = 3, .unit_price = 333333, .vat_rate = 0, .amount = 1000000}},
         {{"156", "331", 1000000}},
         {{1000000.0 / 3, 333333}}},
        {"without the amount",
         {{.item_id = hh, .quantity = 3, .unit_price = 333333, .vat_rate = 0}},
         {{"156", "331", 999999}},
         {{333333, std::nullopt}}},
        {"VAT amount 0 on a 10 % line",
         {{.item_id = hh, .quantity = 1, .unit_price = 1000, .vat_rate = 10, .vat_amount = 0}},
         {{"156", "331", 1000}},
         {{1000, std::nullopt}}},
        {"amount 0: no goods line, the move at cost 0",
         {{.item_id = hh, .quantity = 4, .unit_price = 1000, .vat_rate = 10, .amount = 0}},
         {},
         {{0, 1000}}},
    };
    for (const Case& c : cases) {
        const qint64 id = tv::purchase_in_multi(conn, c.lines, supplier, "2025-03-05", QString("PNM%1").arg(++seq),
                                                QStringLiteral("Nhập mua hàng"));
        EXPECT_EQ(entries(id), c.journal) << c.name;
        const auto stored = moves(id);
        // Stops the test on a wrong count, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(stored.size(), c.moves.size()) << c.name;
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].text("move_type"), "IN") << c.name;
            EXPECT_EQ(stored[i].text("note"), "Nhập mua") << c.name;
            // A cost such as 1000000 / 3 has no exact binary form, so the comparison allows for
            // the last digits.
            EXPECT_DOUBLE_EQ(stored[i].real("unit_cost"), c.moves[i].unit_cost) << c.name;
            EXPECT_EQ(stored[i].is_null("invoice_unit_price"), !c.moves[i].invoice_price) << c.name;
            // An empty optional must not be read, so the price is compared only in the cases that
            // expect one.
            if (c.moves[i].invoice_price) {
                EXPECT_EQ(stored[i].real("invoice_unit_price"), *c.moves[i].invoice_price) << c.name;
            }
        }
    }
}

TEST_F(TradingPostingTest, PurchaseStoresHeaderNotesWarehouseAndLot) {
    tv::VoucherHeader h;
    h.department = "Kinh doanh";
    h.cost_item = "Mua hàng";
    h.invoice_no = "0001234";
    h.invoice_serial = "C25TAA";
    h.due_date = "2025-04-04";
    // The three lines differ in their warehouse: none given, one given, and 0. The first also
    // carries a lot and its expiry date, to show that these belong to a line and not to the
    // voucher.
    const qint64 id =
        tv::purchase_in_multi(conn,
                              {{.item_id = hh,
                                .quantity = 2,
                                .unit_price = 1000,
                                .vat_rate = 10,
                                .lot_no = "L1",
                                .expiry_date = "2026-01-01"},
                               {.item_id = vt, .quantity = 1, .unit_price = 500, .vat_rate = 8, .warehouse_id = kho2},
                               {.item_id = hh, .quantity = 1, .unit_price = 100, .vat_rate = 0, .warehouse_id = 0}},
                              supplier, "2025-03-05", "PNM2503001", std::nullopt, "331", h);
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
    EXPECT_EQ(v.text("voucher_type"), "PNM");
    EXPECT_EQ(v.integer("partner_id"), supplier);
    EXPECT_EQ(v.text("invoice_no"), "0001234");
    EXPECT_EQ(v.text("due_date"), "2025-04-04");
    EXPECT_EQ(v.text("cost_item"), "Mua hàng");
    // No user was passed to the posting, so the voucher records none.
    EXPECT_TRUE(v.is_null("created_by"));
    // The first row in the order of ids is the goods line of the first item. Its note names the
    // item, and the department and cost item are copied from the header.
    const auto line = *db::query_one(conn, "SELECT * FROM journal_lines WHERE voucher_id=? ORDER BY id", {id});
    EXPECT_EQ(line.text("note"), "Giá trị hàng nhập mua: Bút bi");
    EXPECT_EQ(line.text("department"), "Kinh doanh");
    EXPECT_EQ(line.text("cost_item"), "Mua hàng");
    EXPECT_EQ(
        db::scalar(conn, "SELECT note FROM journal_lines WHERE voucher_id=? AND debit_account='1331' LIMIT 1", {id})
            .toString(),
        "Thuế GTGT đầu vào được khấu trừ: Bút bi");
    const auto m = moves(id);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].integer("warehouse_id"), kho1);
    EXPECT_EQ(m[0].text("lot_no"), "L1");
    EXPECT_EQ(m[0].text("expiry_date"), "2026-01-01");
    EXPECT_EQ(m[1].integer("warehouse_id"), kho2);
    // A line without a lot stores null and does not take over the lot of the line before it.
    EXPECT_TRUE(m[1].is_null("lot_no"));
    EXPECT_EQ(m[2].integer("warehouse_id"), kho1);  // 0: the default warehouse
    // Purchase prices do not go into the price history; posting a sale is what fills it.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM item_price_history").toInt(), 0);

    // No active warehouse: the move has none.
    db::exec(conn, "UPDATE warehouses SET active=0");
    // Comes last in the test, since after this no warehouse is left to serve as the default.
    EXPECT_TRUE(moves(bought(hh, "2025-03-06", 1, 10))[0].is_null("warehouse_id"));
}

TEST_F(TradingPostingTest, OneLinePurchase) {
    // 2 × 1500 is 3000 for the goods, and 10 % of it is 300 for the VAT. The goods go to the
    // item's own account, 152.
    const qint64 id = tv::purchase_in(conn, vt, 2, 1500, 10, supplier, "2025-03-05", "PNM9", QStringLiteral("Nhập"),
                                      "331", QStringLiteral("L9"));
    EXPECT_EQ(entries(id), (std::vector<Entry>{{"152", "331", 3000}, {"1331", "331", 300}}));
    // The one-line form leaves the item's name out of its notes, while the form for several lines
    // adds it after a colon.
    EXPECT_EQ(db::scalar(conn, "SELECT group_concat(note, '|') FROM journal_lines WHERE voucher_id=?", {id}).toString(),
              "Giá trị hàng nhập mua|Thuế GTGT đầu vào được khấu trừ");
    const auto m = moves(id)[0];
    EXPECT_EQ(m.integer("warehouse_id"), kho1);
    EXPECT_EQ(m.text("lot_no"), "L9");
    EXPECT_EQ(m.real("unit_cost"), 1500);
    EXPECT_TRUE(m.is_null("invoice_unit_price"));
    // An unknown item is refused here with another text than in the form for several lines, which
    // says how many lines have no item.
    EXPECT_EQ(refusal_message([&] { tv::purchase_in(conn, 999, 1, 1, 0, supplier, "2025-03-05", "PNM10", {}); }),
              "Không tìm thấy vật tư/hàng hóa đã chọn.");
}

TEST_F(TradingPostingTest, PurchaseRefusals) {
    // The lock includes its own date: the 31st is refused below, and 1 April is the first open
    // day.
    db::set_locked_until(conn, "2025-03-31");
    // A valid line to put in front of a faulty one. If the poster wrote line by line without
    // taking anything back, this one would be left in the books.
    const tv::TradingLine line{.item_id = hh, .quantity = 1, .unit_price = 100};
    // The first case is wrong in two ways, with no line and a locked date. Its message shows that
    // the lines are tested before the date.
    expect_refused({
        {"no line, even on a locked date", [&] { tv::purchase_in_multi(conn, {}, supplier, "2025-03-01", "X1", {}); },
         "Phiếu nhập mua phải có ít nhất 1 dòng hàng hóa hợp lệ."},
        {"the lock date itself", [&] { tv::purchase_in_multi(conn, {line}, supplier, "2025-03-31", "X2", {}); },
         "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ."},
        {"one line", [&] { tv::purchase_in(conn, hh, 1, 1, 0, supplier, "2025-03-31", "X3", {}); },
         "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ."},
        {"unknown item on the second line",
         [&] {
             // The message counts the lines whose item is missing, here 1 of the 2.
             tv::purchase_in_multi(conn, {line, {.item_id = 999, .quantity = 1, .unit_price = 1}}, supplier,
                                   "2025-04-01", "X4", {});
         },
         "Không tìm thấy vật tư/hàng hóa cho 1 trong các dòng đã chọn."},
        {"a line of no goods, even with an amount",
         [&] {
             // An amount of 5000 does not make up for a quantity of 0: there would be no pieces to
             // spread the cost over.
             tv::purchase_in_multi(conn, {line, {.item_id = hh, .quantity = 0, .unit_price = 700, .amount = 5000}},
                                   supplier, "2025-04-01", "X5", {});
         },
         "Số lượng phải lớn hơn 0."},
        {"a negative line", [&] { tv::purchase_in(conn, hh, -1, 100, 0, supplier, "2025-04-01", "X6", {}); },
         "Số lượng phải lớn hơn 0."},
        {"a mark no invoice writes",
         [&] {
             // The rate is left out, so the refusal is about the mark alone.
             tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 1, .unit_price = 1, .vat_mark = "KCTT"}},
                                   supplier, "2025-04-01", "X7", {});
         },
         "Thuế suất GTGT không hợp lệ: KCTT."},
        {"a mark beside a rate",
         [&] {
             // The mark itself is accepted, but it demands a rate of 0 %, and the line says 10 %.
             tv::purchase_in_multi(
                 conn, {line, {.item_id = hh, .quantity = 1, .unit_price = 1, .vat_rate = 10, .vat_mark = "KCT"}},
                 supplier, "2025-04-01", "X8", {});
         },
         "Dòng hàng KCT phải có thuế suất 0%, không phải 10%."},
        {"a reduction's mark beside a rate",
         [&] { tv::purchase_discount(conn, hh, 100, 5, supplier, "2025-04-01", "X9", "Giảm", "331", "KKKNT"); },
         "Dòng hàng KKKNT phải có thuế suất 0%, không phải 5%."},
    });
    // The day after the lock date is open.
    EXPECT_GT(bought(hh, "2025-04-01", 1, 100), 0);
}

// ================================================================ sales

TEST_F(TradingPostingTest, SaleAtTheAverageCostOfItsDate) {
    // Ten at 100 here and ten at 200 in the other warehouse give the average on the invoice's
    // date: 3000 / 20 = 150.
    bought(hh, "2025-03-01", 10, 100);
    tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 10, .unit_price = 200, .warehouse_id = kho2}}, supplier,
                          "2025-03-02", "PNM-K2", QStringLiteral("Nhập mua hàng"));
    bought(hh, "2025-03-20", 10, 900);  // after the invoice: not in its average
    bought(vt, "2025-03-01", 5, 0);     // average cost 0

    tv::SalesHeader h;
    h.department = "Bán lẻ";
    h.invoice_no = "0000077";
    // 3 × 33333.33 is 99999.99, posted as 100000 with VAT of 10000. The costs are 3 × 150 = 450
    // and 4 × 150 = 600. The last line has an average cost of 0 and so no cost entry, which leaves
    // seven journal lines.
    const qint64 id = tv::sales_invoice_multi(
        conn,
        {{.item_id = hh, .quantity = 3, .unit_price = 33333.33, .vat_rate = 10, .lot_no = "L2"},
         {.item_id = hh, .quantity = 4, .unit_price = 1000, .vat_rate = 0, .warehouse_id = kho2},
         {.item_id = vt, .quantity = 1, .unit_price = 500, .vat_rate = 8}},
        supplier, "2025-03-10", "HDBH2503001", QStringLiteral("Bán hàng"), "131", h);
    EXPECT_EQ(entries(id), (std::vector<Entry>{{"131", "511", 100000},
                                               {"131", "3331", 10000},
                                               {"632", "156", 450},  // 3 × 150
                                               {"131", "511", 4000},
                                               {"632", "156", 600},  // the same average for the second line
                                               {"131", "511", 500},
                                               {"131", "3331", 40}}));
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
    EXPECT_EQ(v.text("voucher_type"), "HDBH");
    EXPECT_EQ(v.text("department"), "Bán lẻ");
    EXPECT_EQ(v.text("invoice_no"), "0000077");
    // The limit of 450 drops the VAT line of 40 and keeps the other six, enough to see each kind
    // of note with its item's name.
    EXPECT_EQ(
        db::scalar(conn, "SELECT group_concat(note, '|') FROM journal_lines WHERE voucher_id=? AND amount>=450", {id})
            .toString(),
        "Doanh thu bán hàng: Bút bi|Thuế GTGT đầu ra: Bút bi|Giá vốn hàng bán: Bút bi|Doanh thu bán hàng: "
        "Bút bi|Giá vốn hàng bán: Bút bi|Doanh thu bán hàng: Thép cuộn");
    // Each of the seven lines carries the department, not just the voucher.
    EXPECT_EQ(
        db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE voucher_id=? AND department='Bán lẻ'", {id}).toInt(),
        7);
    const auto m = moves(id);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].text("move_type"), "OUT");
    EXPECT_EQ(m[0].text("note"), "Xuất bán hàng");
    EXPECT_DOUBLE_EQ(m[0].real("unit_cost"), 150);
    EXPECT_EQ(m[0].text("lot_no"), "L2");
    EXPECT_EQ(m[0].integer("warehouse_id"), kho1);
    // The goods in this warehouse were bought at 200, yet they leave at 150: the average is taken
    // over the item, not over each warehouse.
    EXPECT_DOUBLE_EQ(m[1].real("unit_cost"), 150);
    EXPECT_EQ(m[1].integer("warehouse_id"), kho2);
    // The goods move is written even where the cost is 0 and the journal has no line for it.
    EXPECT_EQ(m[2].real("unit_cost"), 0);
    // One price per line sold, with the invoice's date and number. SQLite writes a whole REAL with
    // its decimal, hence 1000.0.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT group_concat(sale_price || '@' || price_date || '@' || voucher_no, '|') FROM "
                         "item_price_history")
                  .toString(),
              "33333.33@2025-03-10@HDBH2503001|1000.0@2025-03-10@HDBH2503001|500.0@2025-03-10@HDBH2503001");
}

TEST_F(TradingPostingTest, SaleStockTestCoversTheWholeTimeline) {
    bought(hh, "2025-03-01", 10, 100);
    // Leaves 10 − 6 = 4 from 20 March on, while 10 are on hand before that day. The cases below
    // turn on this difference.
    const qint64 later = sold(hh, "2025-03-20", 6);
    // %1 takes the lowest stock and %2 the day it is reached, which may be later than the day of
    // the sale.
    const QString shortfall =
        "Không thể bán hàng: tồn kho của 'HH01 - Bút bi' sẽ bị ÂM (%1) tại ngày %2 (hàng đã được xuất bán/sử dụng "
        "sau khi nhập). Hãy điều chỉnh các phiếu xuất liên quan trước.";
    // Has no price, because the stock test looks at quantities and writes nothing.
    const tv::TradingLine two{.item_id = hh, .quantity = 2};
    struct Case {
        const char* name;
        std::vector<tv::TradingLine> lines;
        QString date;
        // The voucher whose own moves are ignored, for an invoice that is about to be replaced.
        std::optional<qint64> exclude;
        QString message;
    };
    // Selling 4 leaves exactly 0 and passes, while 4.00001 is already refused. Three lines of 2
    // are added up: 4 − 6 = −2. The back-dated sale of 5 is covered on its own day, but leaves 5
    // for the 6 sold on 20 March, so −1 is reported for that day. With that later sale left out,
    // the full 10 can be sold.
    const Case cases[] = {
        {"exactly what is left", {{.item_id = hh, .quantity = 4}}, "2025-03-25", std::nullopt, ""},
        {"a little more",
         {{.item_id = hh, .quantity = 4.00001}},
         "2025-03-25",
         std::nullopt,
         shortfall.arg("-1e-05", "25/03/2025")},
        {"two lines together",
         {two, two, {.item_id = vt, .quantity = 0}, two},
         "2025-03-25",
         std::nullopt,
         shortfall.arg("-2", "25/03/2025")},
        {"back-dated: the later sale goes uncovered",
         {{.item_id = hh, .quantity = 5}},
         "2025-03-05",
         std::nullopt,
         shortfall.arg("-1", "20/03/2025")},
        {"the invoice being replaced is left out", {{.item_id = hh, .quantity = 10}}, "2025-03-20", later, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal_message([&] { tv::check_sales_stock(conn, c.lines, c.date, c.exclude); }), c.message)
            << c.name;

    // The posters refuse the same way, writing nothing.
    const QString before = books();
    // The same −1 on 20 March as in the back-dated case above, now reached through the poster.
    EXPECT_EQ(refusal_message([&] { sold(hh, "2025-03-05", 5); }), shortfall.arg("-1", "20/03/2025"));
    EXPECT_EQ(refusal_message([&] {
                  tv::sales_invoice(conn, hh, 5, 1000, 10, testing_support::any_partner(conn), "2025-03-05", "HD1", {});
              }),
              shortfall.arg("-1", "20/03/2025"));
    // 12 is more than the 10 on hand on the day itself. The one-line form has a message of its own
    // for this, and it comes before the one about later days.
    EXPECT_EQ(refusal_message([&] {
                  tv::sales_invoice(conn, hh, 12, 1000, 10, testing_support::any_partner(conn), "2025-03-05", "HD1",
                                    {});
              }),
              "Số lượng bán (12.0) vượt quá tồn kho hiện có tại ngày 05/03/2025 (10.0).");
    EXPECT_EQ(books(), before);
}

TEST_F(TradingPostingTest, OneLineSale) {
    // Four pieces at 250, the whole stock, which the sale below then uses up.
    bought(vt, "2025-03-01", 4, 250);
    // Revenue is 4 × 1000 = 4000, its VAT 400, and the cost 4 × 250 = 1000, taken from the item's
    // account 152. The result hands back the unit cost beside the voucher's id.
    const tv::SaleResult r =
        tv::sales_invoice(conn, vt, 4, 1000, 10, supplier, "2025-03-02", "HD1", QStringLiteral("Bán"), "131",
                          QStringLiteral("Bán lẻ"), QStringLiteral("L3"));
    EXPECT_EQ(r.unit_cost, 250);
    EXPECT_EQ(entries(r.voucher_id),
              (std::vector<Entry>{{"131", "511", 4000}, {"131", "3331", 400}, {"632", "152", 1000}}));
    EXPECT_EQ(db::scalar(conn, "SELECT group_concat(note, '|') FROM journal_lines WHERE voucher_id=?", {r.voucher_id})
                  .toString(),
              "Doanh thu bán hàng|Thuế GTGT đầu ra|Giá vốn hàng bán");
    // The one-line form keeps the department on the voucher and not on its journal lines, unlike
    // the form for several lines.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE department IS NOT NULL").toInt(), 0);
    EXPECT_EQ(db::scalar(conn, "SELECT department FROM vouchers WHERE id=?", {r.voucher_id}).toString(), "Bán lẻ");
    const auto m = moves(r.voucher_id)[0];
    EXPECT_EQ(m.text("lot_no"), "L3");
    EXPECT_EQ(m.integer("warehouse_id"), kho1);
    // A one-line sale records its price in the history as well.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM item_price_history").toInt(), 1);
}

TEST_F(TradingPostingTest, SaleRefusalsInTheirOrder) {
    // Has to be posted before the lock is set, since its date falls inside the locked period.
    bought(hh, "2025-03-01", 10, 100);
    db::set_locked_until(conn, "2025-03-31");
    const tv::TradingLine line{.item_id = hh, .quantity = 1, .unit_price = 100};
    // The cases show the order of the tests: an empty invoice is refused for its lines though its
    // date is locked, and a sale of 99 out of 10 for its date rather than for the stock.
    expect_refused({
        {"no line",
         [&] { tv::sales_invoice_multi(conn, {}, testing_support::any_partner(conn), "2025-03-01", "X1", {}); },
         "Hóa đơn bán hàng phải có ít nhất 1 dòng hàng hóa hợp lệ."},
        {"locked before the stock",
         [&] {
             tv::sales_invoice_multi(conn, {{.item_id = hh, .quantity = 99}}, testing_support::any_partner(conn),
                                     "2025-03-31", "X2", {});
         },
         "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ."},
        {"one line locked",
         [&] { tv::sales_invoice(conn, hh, 1, 1, 0, testing_support::any_partner(conn), "2025-03-31", "X3", {}); },
         "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ."},
        {"a negative line, which would raise the stock",
         [&] {
             // The valid line in front shows that the faulty one stops the whole invoice. No stock
             // test could catch −1, as it would add a piece.
             tv::sales_invoice_multi(conn, {line, {.item_id = hh, .quantity = -1, .unit_price = 100}},
                                     testing_support::any_partner(conn), "2025-04-01", "X4", {});
         },
         "Số lượng phải lớn hơn 0."},
    });
}

// ================================================================ forced failures

TEST_F(TradingPostingTest, AFailureInsideAPostingLeavesTheBooksAsTheyWere) {
    bought(hh, "2025-03-01", 10, 100);
    // A second receipt, kept by its id so that the last case has a voucher to pay.
    const qint64 receipt = bought(hh, "2025-03-02", 1, 100);
    struct Case {
        const char* name;
        // The table whose inserts are made to fail, or null where the posting fails by itself
        // because the account 9999 does not exist.
        const char* failing_table;
        std::function<void()> post;
    };
    // Two lines with VAT, so the posting has several rows to write and to take back.
    const std::vector<tv::TradingLine> two{{.item_id = hh, .quantity = 1, .unit_price = 100, .vat_rate = 10},
                                           {.item_id = vt, .quantity = 1, .unit_price = 100, .vat_rate = 10}};
    // Each table is one that the posting fills, so the failure comes from inside the posting and
    // not from a test made before it.
    const Case cases[] = {
        {"receipt", "inventory_moves", [&] { tv::purchase_in_multi(conn, two, supplier, "2025-03-05", "F1", {}); }},
        {"receipt, unknown payable account", nullptr,
         [&] { tv::purchase_in_multi(conn, two, supplier, "2025-03-05", "F1", {}, "9999"); }},
        {"one-line receipt", "inventory_moves",
         [&] { tv::purchase_in(conn, hh, 1, 100, 10, supplier, "2025-03-05", "F2", {}); }},
        {"invoice", "item_price_history",
         [&] {
             tv::sales_invoice_multi(conn, {{.item_id = hh, .quantity = 1, .unit_price = 5}},
                                     testing_support::any_partner(conn), "2025-03-05", "F3", {});
         }},
        {"invoice, unknown receivable account", nullptr,
         [&] {
             tv::sales_invoice_multi(conn, {{.item_id = hh, .quantity = 1, .unit_price = 5}}, std::nullopt,
                                     "2025-03-05", "F3", {}, "9999");
         }},
        {"one-line invoice", "item_price_history",
         [&] { tv::sales_invoice(conn, hh, 1, 5, 0, testing_support::any_partner(conn), "2025-03-05", "F4", {}); }},
        {"pay now", "journal_lines", [&] { tv::post_payment_now(conn, "payment", receipt, "111", "ketoan"); }},
    };
    for (const Case& c : cases) {
        // Taken for each case before the trigger and the marker exist, so what is compared is the
        // posting's own doing.
        const QString before = books();
        if (c.failing_table)
            db::exec(conn, QStringLiteral("CREATE TEMP TRIGGER forced BEFORE INSERT ON %1 BEGIN "
                                          "SELECT RAISE(ABORT, 'forced failure'); END")
                               .arg(c.failing_table));
        // Inside an operation of the caller's that goes on after the failure:
        // what the posting wrote goes, what the caller wrote stays.
        {
            // The posting runs inside this open transaction and cannot count on the caller rolling
            // back. It has to undo its own part.
            db::Tx outer(conn);
            // Stands for the caller's work. It is written before the failure, so undoing too much
            // would remove it too.
            db::exec(conn, "INSERT INTO settings (key, value) VALUES ('marker', ?)", {c.name});
            // Swallows the exception, as a caller would that goes on after a failure. An exception
            // that got out here would end the transaction without its commit.
            EXPECT_ANY_THROW(c.post()) << c.name;
            outer.commit();
        }
        // The trigger has the same name in each case, so it must be gone before the next one is
        // created. The marker's insert does not touch a table that it guards.
        if (c.failing_table) db::exec(conn, "DROP TRIGGER forced");
        EXPECT_EQ(books(), before) << c.name;
        // The marker carries the case's name, so a value left over from an earlier case would not
        // pass.
        EXPECT_EQ(db::get_setting(conn, "marker"), QString(c.name));
        // Clears the key, because the next case inserts it again.
        db::exec(conn, "DELETE FROM settings WHERE key='marker'");
    }
}

// ================================================================ paying at once

TEST_F(TradingPostingTest, PayingAtOncePaysThePostedTotal) {
    // Stock for the invoice below, which sells five pieces.
    bought(hh, "2025-03-01", 10, 100);
    db::set_current_username(conn, "nguoikhac");  // the settings' name is not the one used
    // Two lines of 10010 with 501 VAT each make 21022. VAT worked out on the total would give
    // 21021, so the amount paid shows whether the posted lines were added up.
    const qint64 receipt = tv::purchase_in_multi(conn,
                                                 {{.item_id = hh, .quantity = 1, .unit_price = 10010, .vat_rate = 5},
                                                  {.item_id = hh, .quantity = 1, .unit_price = 10010, .vat_rate = 5}},
                                                 supplier, "2025-03-05", "PNM2503007", {});
    // 450000 + 45000 for the first line and 91000 + 7280 for the second make 593280. The cost of
    // the goods is on the same voucher but is not owed by the customer, so it must stay out of the
    // sum.
    const qint64 invoice =
        tv::sales_invoice_multi(conn,
                                {{.item_id = hh, .quantity = 3, .unit_price = 150000, .vat_rate = 10},
                                 {.item_id = hh, .quantity = 2, .unit_price = 45500, .vat_rate = 8}},
                                supplier, "2025-03-06", "HDBH2503002", {});
    struct Case {
        const char* name;
        QString kind;
        qint64 voucher;
        QString account;
        // Left empty in one case, where the voucher's author is then expected to be null.
        std::optional<QString> user;
        qint64 amount;
        QString type;
        Entry entry;
        QString note;
        QString description;
        QString date;
    };
    // The third case pays the receipt of the first once more and again gets 21022: the amount
    // comes from the lines that the receipt posted, not from what is still open.
    const Case cases[] = {
        {"payment: the VAT as posted per line",
         "payment",
         receipt,
         "111",
         "ketoan",
         21022,
         "PC",
         {"331", "111", 21022},
         "Trả tiền phiếu nhập PNM2503007",
         "Trả tiền ngay phiếu nhập mua PNM2503007",
         "2025-03-05"},
        {"receipt: revenue and VAT, not the cost",
         "receipt",
         invoice,
         "112",
         "thuquy",
         593280,
         "PT",
         {"112", "131", 593280},
         "Thu tiền hóa đơn HDBH2503002",
         "Thu tiền ngay hóa đơn bán hàng HDBH2503002",
         "2025-03-06"},
        {"a misspelt kind pays",
         "Payment",
         receipt,
         "112",
         std::nullopt,
         21022,
         "PC",
         {"331", "112", 21022},
         "Trả tiền phiếu nhập PNM2503007",
         "Trả tiền ngay phiếu nhập mua PNM2503007",
         "2025-03-05"},
    };
    for (const Case& c : cases) {
        const tv::PaymentNowResult r = tv::post_payment_now(conn, c.kind, c.voucher, c.account, c.user);
        EXPECT_EQ(r.amount, c.amount) << c.name;
        // The number is made by the posting itself, so just its prefix is known: PC for money
        // paid, PT for money received.
        EXPECT_TRUE(r.voucher_no.startsWith(c.type)) << c.name;
        const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no=?", {r.voucher_no});
        EXPECT_EQ(v.text("voucher_type"), c.type) << c.name;
        // The payment takes the date of the voucher it pays, not the day on which it is made.
        EXPECT_EQ(v.text("voucher_date"), c.date) << c.name;
        EXPECT_EQ(v.integer("partner_id"), supplier) << c.name;
        EXPECT_EQ(v.text("description"), c.description) << c.name;
        EXPECT_EQ(v.is_null("created_by"), !c.user) << c.name;
        // The name has to be the one passed to the call, not "nguoikhac" from the settings.
        if (c.user) {
            EXPECT_EQ(v.text("created_by"), *c.user) << c.name;
        }
        // The list holds a single entry, so a second journal line would fail the test.
        EXPECT_EQ(entries(v.integer("id")), std::vector<Entry>{c.entry}) << c.name;
        EXPECT_EQ(db::scalar(conn, "SELECT note FROM journal_lines WHERE voucher_id=?", {v.integer("id")}).toString(),
                  c.note)
            << c.name;
    }
}

TEST_F(TradingPostingTest, PayingAtOnceRefusals) {
    const qint64 receipt = bought(hh, "2025-03-05", 1, 1000);
    // At a price of 0 the receipt has its stock move but no journal line, so there is nothing to
    // pay.
    const qint64 nothing_owed = bought(vt, "2025-03-05", 1, 0);
    // Set after both receipts, as the lock covers their date.
    db::set_locked_until(conn, "2025-03-05");
    // Returns a function that pays later. The voucher and the account are captured by value,
    // because they are gone once pay() has returned.
    auto pay = [&](qint64 voucher, const QString& account) {
        return [&, voucher, account] { tv::post_payment_now(conn, "payment", voucher, account, "ketoan"); };
    };
    // The order of the tests shows in cases that are wrong twice. The voucher worth 0 is named
    // before its account 1111, and the account 1121 is refused before the locked date, which
    // applies to that receipt too.
    expect_refused({
        {"gone", pay(9999, "111"), "Không tìm thấy chứng từ (có thể đã bị xóa)."},
        {"nothing owed, before the account", pay(nothing_owed, "1111"), "Giá trị hóa đơn bằng 0."},
        {"an account other than cash or bank", pay(receipt, "1121"), "Tài khoản thanh toán phải là 111 hoặc 112."},
        {"the voucher's date is locked", pay(receipt, "111"), "Ngày 05/03/2025 nằm trong kỳ đã khóa sổ."},
    });
}

}  // namespace

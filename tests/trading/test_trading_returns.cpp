// Returns and price reductions on small books that each test writes.
#include "core/db.h"
#include "core/errors.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "trading_books.h"

#include <gtest/gtest.h>

#include <functional>

namespace tv = trading_vouchers;
using testing_support::refusal_message;

namespace {

// A journal line cut down to what the tests compare. The row id and voucher_id are left out, so
// expected values don't depend on how many rows were written earlier.
struct Line {
    QString debit, credit;
    double amount;
    QString note;
    // Amounts are compared exactly, with no tolerance, so an expected amount must be the very
    // number stored. Comparing two std::vector<Line> also compares their length and order.
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Line. Without it a failed comparison would print the struct as raw bytes.
void PrintTo(const Line& l, std::ostream* os) {
    *os << l.debit.toStdString() << "/" << l.credit.toStdString() << " " << l.amount << " " << l.note.toStdString();
}

struct Move {
    QString type;
    double quantity, unit_cost;
    std::optional<qint64> warehouse;
    QString note;
    // Quantity and unit cost are compared exactly too. Where the unit cost comes out of a division
    // that may be off in the last bits, compare the fields one by one with a tolerance instead, as
    // the test on goods worth under half a đồng does.
    bool operator==(const Move&) const = default;
};

// A move without a warehouse prints as wh -1, so that it can be told from one with a real id.
void PrintTo(const Move& m, std::ostream* os) {
    *os << m.type.toStdString() << " " << m.quantity << " @" << m.unit_cost << " wh "
        << (m.warehouse ? *m.warehouse : -1) << " " << m.note.toStdString();
}

// The trading books; supplier NCC and customer KH.
class ReturnsTest : public testing_support::TradingBooksTest {
protected:
    // The base SetUp has to run first, because add_partner writes into the books it opens.
    void SetUp() override {
        TradingBooksTest::SetUp();
        ncc = add_partner("NCC", "Nhà cung cấp", "supplier");
        kh = add_partner("KH", "Khách hàng", "customer");
    }
    // Posts a receipt against account 331 under a fresh document number. With wh left empty the
    // choice of warehouse is up to record_import; the expected moves show such goods in kho1.
    void receive(qint64 item_id, const QString& date, double qty, double cost, std::optional<qint64> wh = {}) {
        inventory::record_import(conn, item_id, date, qty, cost, "331", "PNK" + QString::number(++seq), "Nhập",
                                 {.warehouse_id = wh, .partner_id = testing_support::any_partner(conn)});
    }
    // Posts an issue to cost of sales, 632. It draws on the same counter as receive, so the
    // numeric part of a document number isn't used twice within one test.
    void issue(qint64 item_id, const QString& date, double qty, std::optional<qint64> wh = {}) {
        inventory::record_export(conn, item_id, date, qty, "632", "PXK" + QString::number(++seq), "Xuất",
                                 {.warehouse_id = wh});
    }
    // Reads a voucher's lines in the order they were inserted, so a comparison with an expected
    // list also fixes the order in which the posting writes them.
    std::vector<Line> lines(qint64 voucher_id) {
        std::vector<Line> out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT debit_account, credit_account, amount, note FROM journal_lines "
                                          "WHERE voucher_id=? ORDER BY id",
                                          {voucher_id}))
            out.push_back({r.text("debit_account"), r.text("credit_account"), r.real("amount"), r.text("note")});
        return out;
    }
    // Reads a voucher's stock moves in insertion order and checks, on the way, what Move doesn't
    // carry: the date, and that no lot or shelf is set. Because of the date check it suits only
    // vouchers dated DAY.
    std::vector<Move> moves(qint64 voucher_id) {
        std::vector<Move> out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT move_type, quantity, unit_cost, warehouse_id, note, move_date, "
                                          "lot_no, shelf_id FROM inventory_moves WHERE voucher_id=? ORDER BY id",
                                          {voucher_id})) {
            EXPECT_EQ(r.text("move_date"), "2025-03-10");
            EXPECT_TRUE(r.is_null("lot_no") && r.is_null("shelf_id"));
            out.push_back({r.text("move_type"), r.real("quantity"), r.real("unit_cost"), r.opt_integer("warehouse_id"),
                           r.text("note")});
        }
        return out;
    }
    // The argument is pasted into the SQL as it stands, so a caller may add a condition after the
    // table name, as the check on the fourth reduction does with WHERE voucher_id=.
    int count(const QString& table) { return db::scalar(conn, "SELECT COUNT(*) FROM " + table).toInt(); }

    qint64 ncc = 0, kh = 0;
    // GoogleTest builds a new fixture object for each test, so the numbering starts again from 1
    // in every test.
    int seq = 0;
};

// The date moves() expects, written out there a second time; change both together. The receipts
// and issues around it are placed before or after this day on purpose.
const QString DAY = "2025-03-10";

// Runs a table of postings through one set of checks: fill the store, post, then compare the
// voucher header, its journal lines and its stock moves. A new kind of posting needs only a new
// row in the table.
TEST_F(ReturnsTest, PostingsWriteTheirVoucherLinesAndMove) {
    struct Case {
        const char* name;
        std::function<void()> stock;  // what lies in store before the posting
        // Returns the id of the new voucher, by which the loop reads everything back. Like stock,
        // it is a lambda that runs only in the loop, so building the table posts nothing.
        std::function<qint64()> post;
        QString type;
        // Empty means that partner_id must be NULL, as for the price reduction posted without a
        // customer.
        std::optional<qint64> partner;
        // Debit, credit, amount, note. VAT comes out in whole đồng: 10% of 99999 is 9999.9 and is
        // expected as 10000. At a rate of 0 no VAT line is expected at all.
        std::vector<Line> lines;
        // Empty for sales price reductions, which touch no goods. A purchase price reduction is
        // expected as a pair: 10 units at 1000 go out and come back at (10000 - 3000) / 10 = 700,
        // so the quantity stays and the value falls by 3000.
        std::vector<Move> moves;
    };
    // These texts are compared with the stored notes letter by letter, so a change of wording in
    // the postings has to be made here too.
    const QString rt = "Hàng bán bị trả lại";
    const QString out_vat = "Giảm thuế GTGT đầu ra";
    const QString in_vat = "Giảm thuế GTGT đầu vào";
    const QString xtl = "Xuất trả lại hàng cho NCC";
    const QString diff = "Chênh lệch giá trả lại so với giá vốn";
    // In a return to the supplier, stock moves at average cost while the supplier is charged the
    // agreed price, and 632 takes the difference. Two units at 100000 with an average of 90000:
    // 156 is credited 180000 and 632 the other 20000. With an average of 110000, 156 is credited
    // 200000 + 20000 = 220000, the last 20000 debited to 632.
    const Case cases[] = {
        {"sales return at the average cost",
         [&] { receive(hh, "2025-03-01", 10, 70000); },
         [&] { return tv::sales_return(conn, hh, 2, 100000, 10, kh, DAY, "HBTL1", "Trả lại"); },
         "HBTL",
         kh,
         {{"521", "131", 200000, rt},
          {"3331", "131", 20000, out_vat},
          {"156", "632", 140000, "Nhập lại kho hàng bị trả lại"}},
         {{"IN", 2, 70000, kho1, "Hàng bán bị trả lại nhập kho"}}},
        {"sales return with nothing on hand comes back at the sale price, paid in cash",
         [&] {
             // Receiving one unit and issuing it leaves a past cost of 50000 but a balance of zero
             // on DAY. The return must then be valued at 3 x 45000 = 135000, using neither 50000
             // nor the later 99999.
             receive(hh, "2025-03-01", 1, 50000);
             issue(hh, "2025-03-02", 1);
             receive(hh, "2025-03-11", 5, 99999);  // after the return: not counted
         },
         [&] { return tv::sales_return(conn, hh, 3, 45000, 0, kh, DAY, "HBTL2", "Trả lại", "111"); },
         "HBTL",
         kh,
         {{"521", "111", 135000, rt}, {"156", "632", 135000, "Nhập lại kho hàng bị trả lại"}},
         {{"IN", 3, 45000, kho1, "Hàng bán bị trả lại nhập kho"}}},
        {"sales price reduction, VAT rounded by the books",
         [] {},
         [&] { return tv::sales_discount(conn, 99999, 10, kh, DAY, "GGHB1", "Giảm giá"); },
         "GGHB",
         kh,
         {{"521", "131", 99999, "Giảm giá hàng bán"}, {"3331", "131", 10000, out_vat}},
         {}},
        {"sales price reduction without VAT",
         [] {},
         [&] { return tv::sales_discount(conn, 5000, 0, std::nullopt, DAY, "GGHB2", "Giảm giá", "112"); },
         "GGHB",
         std::nullopt,
         {{"521", "112", 5000, "Giảm giá hàng bán"}},
         {}},
        {"purchase price reduction on materials credits their own account",
         [&] { receive(vt, "2025-03-01", 10, 1000); },
         [&] { return tv::purchase_discount(conn, vt, 3000, 8, ncc, DAY, "GGHM1", "Giảm giá"); },
         "GGHM",
         ncc,
         {{"331", "152", 3000, "Giảm giá hàng mua"}, {"331", "1331", 240, in_vat}},
         {{"OUT", 10, 1000, kho1, "Giảm giá hàng mua"}, {"IN", 10, 700, kho1, "Giảm giá hàng mua"}}},
        {"return to the supplier above the average cost",
         [&] { receive(hh, "2025-03-01", 5, 90000); },
         [&] { return tv::purchase_return(conn, hh, 2, 100000, 10, ncc, DAY, "XTL1", "Trả NCC"); },
         "XTL",
         ncc,
         {{"331", "156", 180000, xtl}, {"331", "632", 20000, diff}, {"331", "1331", 20000, in_vat}},
         {{"OUT", 2, 90000, kho1, "Xuất trả lại NCC"}}},
        {"return to the supplier below the average cost",
         [&] { receive(hh, "2025-03-01", 5, 110000); },
         [&] { return tv::purchase_return(conn, hh, 2, 100000, 10, ncc, DAY, "XTL2", "Trả NCC"); },
         "XTL",
         ncc,
         {{"331", "156", 200000, xtl}, {"632", "156", 20000, diff}, {"331", "1331", 20000, in_vat}},
         {{"OUT", 2, 110000, kho1, "Xuất trả lại NCC"}}},
        // The default warehouse holds none: the goods leave the one that does.
        {"return to the supplier at the average cost, goods held in another warehouse",
         [&] { receive(hh, "2025-03-01", 2, 100000, kho2); },
         [&] { return tv::purchase_return(conn, hh, 2, 100000, 0, ncc, DAY, "XTL3", "Trả NCC", "111"); },
         "XTL",
         ncc,
         {{"111", "156", 200000, xtl}},
         {{"OUT", 2, 100000, kho2, "Xuất trả lại NCC"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts on an empty store. If the 10 units at 70000 from the first case were
        // still there, the second would no longer have nothing on hand and would take their
        // average cost.
        db::exec(conn, "DELETE FROM vouchers");
        c.stock();
        const qint64 id = c.post();
        const auto v = db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
        // ASSERT ends the test here if the voucher is missing; with EXPECT the next lines would
        // dereference an empty optional.
        ASSERT_TRUE(v);
        EXPECT_EQ(v->text("voucher_type"), c.type);
        EXPECT_EQ(v->text("voucher_date"), DAY);
        EXPECT_EQ(v->opt_integer("partner_id"), c.partner);
        // The postings are given no value for these columns, and they must hold NULL; an empty
        // string would fail the check.
        for (const char* empty : {"department", "contract_id", "invoice_no", "due_date", "cost_item", "created_by"})
            EXPECT_TRUE(v->is_null(empty)) << empty;
        EXPECT_EQ(lines(id), c.lines);
        EXPECT_EQ(moves(id), c.moves);
        // The same rule for the journal lines: one line with a department or a cost item is enough
        // to fail.
        EXPECT_EQ(db::scalar(conn,
                             "SELECT COUNT(*) FROM journal_lines WHERE voucher_id=? AND "
                             "(department IS NOT NULL OR cost_item IS NOT NULL)",
                             {id})
                      .toInt(),
                  0);
    }
}

// A purchase price reduction lowers the value of the goods still held (a
// move of value on its date, the quantities unchanged) and the part of goods
// already sold goes to cost of sales, so the stock books equal the account;
// removing it puts the average back.
TEST_F(ReturnsTest, APriceReductionLowersTheGoodsStillHeldAndTheSoldPartGoesToCostOfSales) {
    // 4 units at 1000 are worth 4000. The reduction of 400 brings them to 3600, an average of 900;
    // its 10% VAT goes to the tax account and doesn't touch the stock value.
    receive(hh, "2025-03-01", 4, 1000);
    const qint64 reduction = tv::purchase_discount(conn, hh, 400, 10, ncc, DAY, "GGHM1", "Giảm giá");
    EXPECT_DOUBLE_EQ(inventory::average_cost(conn, hh), 900);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh).quantity, 4);
    stock_guard::delete_voucher(conn, reduction);
    EXPECT_DOUBLE_EQ(inventory::average_cost(conn, hh), 1000);

    // Compares the value of hh in the stock books with debits less credits of 156 over the whole
    // journal. It holds only while hh is the only item in the test that moves on 156. TOTAL gives
    // 0 where SUM would give NULL, so a side without entries does no harm.
    const auto stock_matches_account = [&] {
        const double account = db::scalar(conn,
                                          "SELECT TOTAL(CASE WHEN debit_account='156' THEN amount END) - "
                                          "TOTAL(CASE WHEN credit_account='156' THEN amount END) FROM journal_lines")
                                   .toDouble();
        EXPECT_NEAR(inventory::current_balance(conn, hh).value, account, 0.01);
    };
    // The goods are held in two warehouses; half of them is sold after the
    // reduction, the rest before a second one that is larger than what the
    // goods still hold.
    receive(hh, "2025-03-01", 4, 1000, kho2);
    // The first reduction is gone, so 8 units at 1000 are held, 4 in each warehouse. 800 over 8
    // units is 100 each, which leaves kho2 with 4 x 900 = 3600.
    tv::purchase_discount(conn, hh, 800, 0, ncc, DAY, "GGHM2", "Giảm giá");
    EXPECT_EQ(inventory::current_balance(conn, hh, {.warehouse_id = kho2}).value, 3600);
    stock_matches_account();
    issue(hh, "2025-03-20", 4);
    issue(hh, "2025-03-20", 2, kho2);
    stock_matches_account();
    // 8 - 4 - 2 = 2 units remain, worth 2 x 900 = 1800. Of the 5000 only 1800 can come off the
    // stock, and the other 3200 goes to 632. The two units stay on hand at a value of 0.
    const qint64 third = tv::purchase_discount(conn, hh, 5000, 0, ncc, "2025-03-21", "GGHM3", "Giảm giá");
    EXPECT_EQ(lines(third), (std::vector<Line>{{"331", "156", 1800, "Giảm giá hàng mua"},
                                               {"331", "632", 3200, "Giảm giá hàng mua đã bán"}}));
    EXPECT_NEAR(inventory::current_balance(conn, hh).value, 0, 1e-6);
    stock_matches_account();
    // With nothing on hand the whole reduction lowers the cost of sales.
    issue(hh, "2025-03-22", 2, kho2);
    const qint64 fourth = tv::purchase_discount(conn, hh, 100, 0, ncc, "2025-03-23", "GGHM4", "Giảm giá");
    EXPECT_EQ(lines(fourth), (std::vector<Line>{{"331", "632", 100, "Giảm giá hàng mua đã bán"}}));
    // No goods are left to revalue, so the voucher must write no stock move, not even a pair that
    // cancels out.
    EXPECT_EQ(count("inventory_moves WHERE voucher_id=" + QString::number(fourth)), 0);
    stock_matches_account();
}

// A reduction dated before issues already posted: of the units held on its
// date, only those still held through them carry their part of it, never
// more than they are worth; the part of the units sold since lowers the
// cost of sales, so that no later day holds goods below their value or a
// value without goods.
TEST_F(ReturnsTest, ABackDatedReductionLowersOnlyTheGoodsHeldThroughLaterIssues) {
    struct Case {
        const char* name;
        double sold;
        double reduction;
        // The part expected to come off the stock: the reduction times units still held over the
        // 10 units received, at most their worth. With 6 sold, 100000 x 4 / 10 = 40000, and
        // 1000000 x 4 / 10 = 400000, which is all that 4 units at 100000 are worth.
        double on_stock;
    };
    const Case cases[] = {
        {"every unit sold since", 10, 100000, 0},
        {"four units held through, the reduction above their value", 6, 1000000, 400000},
        {"four units held through, the reduction below their value", 6, 100000, 40000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an item of its own instead of clearing the books, so earlier cases don't
        // affect its average and all of them remain for the comparison with the account at the
        // end.
        const qint64 item = add_item("G" + QString::number(++n), "Hàng", "156");
        receive(item, "2025-03-01", 10, 100000);
        issue(item, "2025-03-10", c.sold);
        // Posted after the issue but dated five days before it; this order of calls is what makes
        // the reduction back-dated.
        const qint64 id = tv::purchase_discount(conn, item, c.reduction, 0, ncc, "2025-03-05",
                                                "GGHM-B" + QString::number(n), "Giảm giá");
        std::vector<Line> expected;
        // A part that comes to 0 must have no line. With every unit sold, the whole 100000 stands
        // in a single line on 632.
        if (c.on_stock > 0) expected.push_back({"331", "156", c.on_stock, "Giảm giá hàng mua"});
        if (c.reduction > c.on_stock)
            expected.push_back({"331", "632", c.reduction - c.on_stock, "Giảm giá hàng mua đã bán"});
        EXPECT_EQ(lines(id), expected);
        // Between the reduction and the issues the ten units hold the lower
        // value; after the issues what is left holds what it is worth.
        EXPECT_NEAR(inventory::current_balance(conn, item, {.as_of_date = "2025-03-07"}).value, 1000000 - c.on_stock,
                    1e-6);
        // The issue already posted keeps its cost of 100000 a unit. In the last case 1000000 -
        // 40000 - 600000 leaves 360000 for the 4 units.
        const inventory::Balance after = inventory::current_balance(conn, item);
        EXPECT_NEAR(after.quantity, 10 - c.sold, 1e-9);
        EXPECT_NEAR(after.value, (10 - c.sold) * 100000 - c.on_stock, 1e-6);
        EXPECT_GE(after.value, -1e-6);
    }
    // The stock equals its account.
    const double account = db::scalar(conn,
                                      "SELECT TOTAL(CASE WHEN debit_account='156' THEN amount END) - "
                                      "TOTAL(CASE WHEN credit_account='156' THEN amount END) FROM journal_lines")
                               .toDouble();
    // Several items now share account 156, so their balances are added up before the comparison:
    // 0, 0 and 360000 from the cases above.
    double stock = 0;
    for (const db::Row& r : db::query(conn, "SELECT id FROM items WHERE account_code='156'"))
        stock += inventory::current_balance(conn, r.integer("id")).value;
    EXPECT_NEAR(stock, account, 0.01);
}

// Goods that came in at a hundredth of a đồng: their sale and its return
// write no line of 0 đồng, and the moves keep their value.
TEST_F(ReturnsTest, GoodsWorthUnderHalfADongWriteNoLineOfZero) {
    inventory::record_import(conn, hh, "2025-03-01", 10, 0.01, "111", "PNK-R", "Nhập");
    // The sale price of 1000 gives a normal revenue line, while the cost of the unit, 0.01, is too
    // small for a line on 632. The move still has to carry the 0.01.
    const qint64 sale = tv::sales_invoice_multi(
        conn, {{.item_id = hh, .quantity = 1, .unit_price = 1000, .vat_rate = 0}}, kh, DAY, "HD-R", "Bán");
    const qint64 back = tv::sales_return(conn, hh, 1, 1000, 0, kh, DAY, "TL-R", "Trả lại");
    // Looks at the whole journal, so the receipt of 10 x 0.01 = 0.1 đồng is covered as well as the
    // sale and the return.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE amount < 0.5").toInt(), 0);
    EXPECT_EQ(lines(sale), (std::vector<Line>{{"131", "511", 1000, "Doanh thu bán hàng: Bút bi"}}));
    EXPECT_EQ(lines(back), (std::vector<Line>{{"521", "131", 1000, "Hàng bán bị trả lại"}}));
    EXPECT_EQ(moves(sale), (std::vector<Move>{{"OUT", 1, 0.01, kho1, "Xuất bán hàng"}}));
    // Checked field by field because the return takes its unit cost from the average of the 9
    // units left, and such a division may differ from 0.01 in the last bits.
    const std::vector<Move> returned = moves(back);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned[0].type, "IN");
    EXPECT_NEAR(returned[0].unit_cost, 0.01, 1e-12);
    EXPECT_NEAR(inventory::current_balance(conn, hh).value, 0.1, 1e-9);
}

// Many of the calls are wrong in more than one way, so the message that comes back shows which
// check runs first. After each refusal the voucher count must be unchanged and no transaction left
// open.
TEST_F(ReturnsTest, RefusalsComeInOrderAndWriteNothing) {
    receive(hh, "2025-03-01", 2, 1000);
    // On DAY 2 units are on hand, but one of them is needed on 20/03. Returning 2 therefore passes
    // the check for the day itself and fails on the later one, with a balance of -1.
    issue(hh, "2025-03-20", 1);
    db::set_locked_until(conn, "2025-02-28");
    const int vouchers = count("vouchers");
    // The last locked day itself, so the lock is tested as including its end date.
    const QString locked = "2025-02-28";
    const QString lock_text = "Ngày 28/02/2025 nằm trong kỳ đã khóa sổ.";
    const QString no_item = "Không tìm thấy vật tư/hàng hóa đã chọn.";
    const QString no_amount = "Số tiền giảm giá phải lớn hơn 0.";
    struct Case {
        const char* name;
        std::function<void()> post;
        QString message;
    };
    // The locked calls also carry an unknown item, an amount of 0 or a quantity of 99, and the
    // lock must still be reported first. A quantity of 2.000002 against 2 on hand shows that even
    // such a small excess is refused. An unknown item in a purchase return is reported as a lack
    // of stock, not as a missing item.
    const Case cases[] = {
        {"locked sales return", [&] { tv::sales_return(conn, 999, 1, 1, 0, kh, locked, "X", "X"); }, lock_text},
        {"locked sales discount", [&] { tv::sales_discount(conn, 0, 0, kh, locked, "X", "X"); }, lock_text},
        {"locked purchase discount", [&] { tv::purchase_discount(conn, 999, 0, 0, ncc, locked, "X", "X"); }, lock_text},
        {"locked purchase return", [&] { tv::purchase_return(conn, 999, 99, 1, 0, ncc, locked, "X", "X"); }, lock_text},
        {"sales return of an unknown item", [&] { tv::sales_return(conn, 999, 1, 1, 0, kh, DAY, "X", "X"); }, no_item},
        {"sales discount of 0", [&] { tv::sales_discount(conn, 0, 10, kh, DAY, "X", "X"); }, no_amount},
        {"sales discount below 0", [&] { tv::sales_discount(conn, -5, 10, kh, DAY, "X", "X"); }, no_amount},
        {"purchase discount of 0 before the item", [&] { tv::purchase_discount(conn, 999, 0, 10, ncc, DAY, "X", "X"); },
         no_amount},
        {"purchase discount of an unknown item", [&] { tv::purchase_discount(conn, 999, 10, 10, ncc, DAY, "X", "X"); },
         no_item},
        {"return beyond the stock of its day",
         [&] { tv::purchase_return(conn, hh, 2.000002, 1, 0, ncc, DAY, "X", "X"); },
         "Số lượng trả lại (2.000002) vượt quá tồn kho hiện có tại ngày 10/03/2025 (2.0)."},
        {"return of an unknown item: nothing on hand",
         [&] { tv::purchase_return(conn, 999, 1, 1, 0, ncc, DAY, "X", "X"); },
         "Số lượng trả lại (1.0) vượt quá tồn kho hiện có tại ngày 10/03/2025 (0.0)."},
        {"return leaving a later issue uncovered", [&] { tv::purchase_return(conn, hh, 2, 1, 0, ncc, DAY, "X", "X"); },
         "Không thể xuất trả lại người bán: tồn kho của 'HH01 - Bút bi' sẽ bị ÂM (-1) tại ngày 20/03/2025 "
         "(hàng đã được xuất bán/sử dụng sau khi nhập). Hãy điều chỉnh các phiếu xuất liên quan trước."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal_message(c.post), c.message) << c.name;
        EXPECT_EQ(count("vouchers"), vouchers) << c.name;
        // A transaction left open would take in the writes of the following cases and hide what
        // the refused posting left behind.
        EXPECT_FALSE(db::in_open_transaction(conn)) << c.name;
    }

    // The day after the lock, and exactly what the later issue leaves.
    EXPECT_NO_THROW(tv::purchase_return(conn, hh, 1, 1000, 0, ncc, "2025-03-01", "XTL1", "Trả"));
    EXPECT_NO_THROW(tv::sales_discount(conn, 1, 0, kh, "2025-03-01", "GGHB1", "Giảm"));
    EXPECT_EQ(count("vouchers"), vouchers + 2);
}

// A trigger refuses the last row each posting writes: everything written
// before it goes too, also inside an enclosing operation.
TEST_F(ReturnsTest, AFailedPostingLeavesTheBooksUnchanged) {
    receive(hh, "2025-03-01", 10, 1000);
    // A quantity of 7 appears only in the two returns, so the receipts of 10 and 1 pass.
    // RAISE(ABORT) undoes just the failing statement; rows written earlier in the posting go only
    // if the posting rolls back.
    db::exec(conn,
             "CREATE TEMP TRIGGER fail_move BEFORE INSERT ON inventory_moves WHEN NEW.quantity = 7 "
             "BEGIN SELECT RAISE(ABORT, 'forced'); END");
    // 77 is the VAT of 10% on 770, which both price reductions use. The returns have 70 of VAT on
    // 700, so this trigger leaves them to the other one.
    db::exec(conn,
             "CREATE TEMP TRIGGER fail_vat BEFORE INSERT ON journal_lines WHEN NEW.amount = 77 "
             "BEGIN SELECT RAISE(ABORT, 'forced'); END");
    // Counted after the opening receipt, so the checks below compare with books that already hold
    // something.
    const int vouchers = count("vouchers"), lines_before = count("journal_lines"),
              moves_before = count("inventory_moves");
    const std::pair<const char*, std::function<void()>> postings[] = {
        {"sales return", [&] { tv::sales_return(conn, hh, 7, 100, 10, kh, DAY, "X", "X"); }},
        {"sales discount", [&] { tv::sales_discount(conn, 770, 10, kh, DAY, "X", "X"); }},
        {"purchase discount", [&] { tv::purchase_discount(conn, hh, 770, 10, ncc, DAY, "X", "X"); }},
        {"purchase return", [&] { tv::purchase_return(conn, hh, 7, 100, 10, ncc, DAY, "X", "X"); }},
    };
    for (const auto& [name, post] : postings) {
        EXPECT_THROW(post(), std::exception) << name;
        db::set_setting(conn, "probe", QString(name));  // a later commit carries nothing of it
        {
            // The outer transaction isn't committed and ends with the block. The receipt inside it
            // must vanish along with the failed posting; if either were kept, the counts below
            // would be higher.
            db::Tx outer(conn);
            receive(vt, DAY, 1, 1);
            EXPECT_THROW(post(), std::exception) << name;
        }
        EXPECT_EQ(count("vouchers"), vouchers) << name;
        EXPECT_EQ(count("journal_lines"), lines_before) << name;
        EXPECT_EQ(count("inventory_moves"), moves_before) << name;
    }
}

}  // namespace

// The purchase and sales journals over vouchers posted by the trading engine.
#include "core/db.h"
#include "reports/materials_reports.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"

namespace {

using namespace materials_reports;
namespace tv = trading_vouchers;

// Gives each test two stock items on different inventory accounts, 156 and 1561, with one supplier
// and one customer. buy and sell go through the trading engine, while voucher writes rows straight
// to the tables for shapes the engine helpers do not produce.
class MaterialsReportsTest : public testing_support::DbTest {
protected:
    // Each id is read right after its own insert, because the next insert replaces the
    // connection's last id.
    void SetUp() override {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('A01', 'Gạo', 'kg', '156')");
        a1 = db::last_insert_id(conn);
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('A02', 'Muối', 'kg', '1561')");
        a2 = db::last_insert_id(conn);
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('NCC1', 'Công ty Bình', 'supplier')");
        binh = db::last_insert_id(conn);
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH1', 'Công ty An', 'customer')");
        an = db::last_insert_id(conn);
    }
    // The VAT rate is a percentage: line(a1, 2, 1000) means goods of 2,000 and VAT of 200. Pass 0
    // for a line without VAT.
    static tv::TradingLine line(qint64 item, double qty, double price, double vat = 10) {
        return {.item_id = item, .quantity = qty, .unit_price = price, .vat_rate = vat};
    }
    // The partner decides the counter account: 331 with one, 111 without. The description is built
    // from the number, so NK2 reads "Mua NK2", which the purchase test checks.
    qint64 buy(const QString& no, const QString& date, std::vector<tv::TradingLine> lines,
               std::optional<qint64> partner) {
        // Bought from or sold to no partner: paid at once.
        return tv::purchase_in_multi(conn, lines, partner, date, no, QStringLiteral("Mua ") + no,
                                     partner ? QStringLiteral("331") : QStringLiteral("111"));
    }
    // Mirrors buy with 131 or 111 as the counter account. The returned id is what an edit needs to
    // name the voucher it replaces.
    qint64 sell(const QString& no, const QString& date, std::vector<tv::TradingLine> lines,
                std::optional<qint64> partner) {
        return tv::sales_invoice_multi(conn, lines, partner, date, no, QStringLiteral("Bán ") + no,
                                       partner ? QStringLiteral("131") : QStringLiteral("111"));
    }
    // A voucher of the type written by hand, with the lines given
    // (debit, credit, amount).
    qint64 voucher(const QString& type, const QString& no, const QString& date,
                   const std::vector<std::tuple<QString, QString, double>>& lines) {
        // No partner is stored, so a voucher made here shows an empty partner name in the
        // journals. The header goes in first because its lines refer to its id.
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, ?, ?)",
                 {no, date, type});
        const qint64 id = db::last_insert_id(conn);
        // An empty list leaves a header without lines, which is how NK6 is made.
        for (const auto& [debit, credit, amount] : lines)
            db::exec(conn,
                     "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                     "VALUES (?, ?, ?, ?)",
                     {id, debit, credit, amount});
        return id;
    }

    qint64 a1 = 0, a2 = 0, binh = 0, an = 0;
};

TEST_F(MaterialsReportsTest, PurchaseJournalSplitsGoodsAndInputVat) {
    // Two goods lines of 10,000,000 with 10 % VAT, on two inventory accounts.
    buy("NK2", "2025-03-31", {line(a1, 100, 60000), line(a2, 40, 100000)}, binh);
    buy("NK1", "2025-03-31", {line(a1, 1, 500000, 0)}, std::nullopt);  // made later, listed after
    buy("NK0", "2025-03-01", {line(a1, 2, 1000, 10)}, binh);           // on the first day
    buy("NK9", "2025-04-01", {line(a1, 1, 1000)}, binh);               // a day outside
    voucher("PNM", "NK5", "2025-03-10", {{"1331", "331", 300000}});    // VAT alone: goods 0
    voucher("PNM", "NK6", "2025-03-10", {});                           // no line: not listed
    voucher("PNM", "NK7", "2025-03-11", {{"1332", "331", 700}});       // another 133 code is goods
    // The return and the PCPM voucher below fall inside the period yet give no row, although CP1
    // debits 156 and credits 331 as a purchase does.
    tv::purchase_return(conn, a1, 1, 60000, 10, binh, "2025-03-20", "XTL1", "Trả hàng");
    voucher("PCPM", "CP1", "2025-03-21", {{"156", "331", 90000}});

    const auto rows = purchase_journal(conn, "2025-03-01", "2025-03-31");
    // Stops the test on a wrong count, since the loop below indexes rows by the expected size.
    ASSERT_EQ(rows.size(), 5u);
    struct Expected {
        const char* no;
        const char* partner;
        double goods, vat;
    };
    // Rows come by date, then in order of posting: on 31 March NK2 precedes NK1, which sorting by
    // number would reverse. NK2 adds both inventory accounts, 100 × 60,000 + 40 × 100,000 =
    // 10,000,000, with VAT of 1,000,000.
    const std::vector<Expected> expected{{"NK0", "Công ty Bình", 2000, 200},
                                         {"NK5", "", 0, 300000},
                                         {"NK7", "", 700, 0},
                                         {"NK2", "Công ty Bình", 10000000, 1000000},
                                         {"NK1", "", 500000, 0}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].no);
        EXPECT_EQ(rows[i].voucher_no, expected[i].no);
        EXPECT_EQ(rows[i].partner_name, expected[i].partner);
        EXPECT_DOUBLE_EQ(rows[i].goods_amount, expected[i].goods);
        EXPECT_DOUBLE_EQ(rows[i].vat_amount, expected[i].vat);
    }
    EXPECT_EQ(rows[3].voucher_date, "2025-03-31");
    EXPECT_EQ(rows[3].description, "Mua NK2");
    // A reversed period gives an empty list, not an error.
    EXPECT_TRUE(purchase_journal(conn, "2025-04-02", "2025-03-01").empty());
}

TEST_F(MaterialsReportsTest, SalesJournalCountsRevenueVatAndCostOnceAfterAnEdit) {
    // These prices set the costs checked later: 10,000 a unit for a1 and 20,000 for a2.
    buy("NK1", "2025-01-02", {line(a1, 100, 10000), line(a2, 100, 20000)}, binh);
    const qint64 first = sell("HD1", "2025-02-01", {line(a1, 10, 15000)}, an);
    // The invoice is edited: replaced under its number by two lines.
    tv::replace_posted(
        conn, first, [] {},
        [&](const QString& no) {
            // Reuses the number handed in, so the edited invoice is still HD1 in the journal.
            return sell(no, "2025-02-01", {line(a1, 10, 15000), line(a2, 5, 30000)}, an);
        });
    // Posted before HD3 and HD4 but dated after them, so it must come last in the journal.
    sell("HD2", "2025-02-28", {line(a2, 1, 40000, 0)}, std::nullopt);
    // The two sub-accounts are treated differently: 5113 counts as revenue along with 511, while
    // 33311 does not count as output VAT.
    db::exec(conn,
             "INSERT INTO accounts (code, name, parent_code, account_type) VALUES "
             "('5113', 'Doanh thu dịch vụ', '511', 5), ('33311', 'Thuế GTGT đầu ra', '3331', 2)");
    voucher("HDBH", "HD3", "2025-02-10", {{"131", "5113", 800000}, {"131", "33311", 80000}});  // a service
    voucher("HDBH", "HD4", "2025-02-11", {{"131", "711", 5000}});  // counts nowhere, still listed
    tv::sales_return(conn, a1, 1, 15000, 10, an, "2025-02-15", "TL1", "Trả lại");
    tv::sales_discount(conn, 10000, 10, an, "2025-02-16", "GG1", "Giảm giá");

    const auto rows = sales_journal(conn, "2025-02-01", "2025-02-28");
    // The return and the discount are dated inside the period but get no rows of their own.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].voucher_no, "HD1");
    EXPECT_EQ(rows[0].partner_name, "Công ty An");
    // Only the replacement counts: 10 × 15,000 + 5 × 30,000 = 300,000. Had the first posting still
    // counted, its 150,000 would make this 450,000. The later return and discount do not reduce it
    // either.
    EXPECT_DOUBLE_EQ(rows[0].revenue, 300000);
    EXPECT_DOUBLE_EQ(rows[0].vat_amount, 30000);
    // Cost follows the purchase prices: 10 × 10,000 + 5 × 20,000 = 200,000.
    EXPECT_DOUBLE_EQ(rows[0].cost_amount, 200000);
    EXPECT_EQ(rows[1].voucher_no, "HD3");
    EXPECT_DOUBLE_EQ(rows[1].revenue, 800000);
    EXPECT_DOUBLE_EQ(rows[1].vat_amount, 0);  // 33311 is not 3331
    EXPECT_DOUBLE_EQ(rows[1].cost_amount, 0);
    EXPECT_EQ(rows[2].voucher_no, "HD4");
    EXPECT_DOUBLE_EQ(rows[2].revenue + rows[2].vat_amount + rows[2].cost_amount, 0);
    EXPECT_EQ(rows[3].voucher_no, "HD2");
    EXPECT_EQ(rows[3].partner_name, "");
    EXPECT_DOUBLE_EQ(rows[3].revenue, 40000);
    EXPECT_DOUBLE_EQ(rows[3].cost_amount, 20000);
}

}  // namespace

// Posted sales invoices read back line by line, and the replacement of an
// invoice as one unit.
#include "core/db.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "support.h"
#include "trading/sales_invoices.h"
#include "trading/trading_vouchers.h"
#include "trading_books.h"

namespace tv = trading_vouchers;
using testing_support::refusal_message;

namespace {

// The trading books with 100 of HH01 in KHO001 and 100 of VT01 in KHO002 from
// 1 March; a customer.
class SalesInvoicesTest : public testing_support::TradingBooksTest {
protected:
    void SetUp() override {
        TradingBooksTest::SetUp();
        customer = add_partner("KH1", "Khách 1", "customer");
        tv::purchase_in_multi(conn,
                              {{.item_id = hh, .quantity = 100, .unit_price = 5000, .warehouse_id = kho1},
                               {.item_id = vt, .quantity = 100, .unit_price = 7000, .warehouse_id = kho2}},
                              testing_support::any_partner(conn), "2025-03-01", "PNM1", QStringLiteral("Nhập"));
    }
    qint64 sell(const std::vector<tv::TradingLine>& lines, const QString& no = "HDBH1",
                const QString& date = "2025-03-05") {
        return tv::sales_invoice_multi(conn, lines, customer, date, no, QStringLiteral("Bán hàng"));
    }
    QString books() {
        return db::query_one(conn,
                             "SELECT (SELECT COUNT(*) FROM vouchers) || '/' || (SELECT GROUP_CONCAT(voucher_no) FROM "
                             "vouchers) || '/' || (SELECT TOTAL(amount) FROM journal_lines) || '/' || (SELECT "
                             "TOTAL(quantity) FROM inventory_moves) AS s")
            ->text("s");
    }

    qint64 customer = 0;
};

// Each line takes the revenue and VAT written for it, by place: the same
// item twice, one name inside another's and a renamed item keep their own
// price and rate.
TEST_F(SalesInvoicesTest, LinesComeBackWithTheirOwnPriceAndRate) {
    const qint64 pen_set = add_item("HH02", "Bút bi xanh", "156");  // "Bút bi" inside its name
    tv::purchase_in_multi(conn, {{.item_id = pen_set, .quantity = 10, .unit_price = 100}},
                          testing_support::any_partner(conn), "2025-03-01", "PNM2", QStringLiteral("Nhập"));
    const qint64 id =
        sell({{.item_id = hh, .quantity = 2, .unit_price = 10000, .vat_rate = 10, .lot_no = "L1", .warehouse_id = kho1},
              {.item_id = pen_set, .quantity = 3, .unit_price = 1000, .vat_rate = 0},
              {.item_id = vt, .quantity = 1, .unit_price = 50000, .vat_rate = 8, .warehouse_id = kho2},
              {.item_id = hh, .quantity = 3, .unit_price = 333.33, .vat_rate = 5}});
    db::exec(conn, "UPDATE items SET name='Bút bi đỏ' WHERE id=?", {hh});

    const auto invoice = sales_invoices::load(conn, id);
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoice->voucher.text("voucher_no"), "HDBH1");
    struct Expected {
        qint64 item;
        std::optional<qint64> warehouse;
        double quantity;
        QString lot;
        double price;
        double rate;
    };
    const Expected expected[] = {
        {hh, kho1, 2, "L1", 10000, 10},
        {pen_set, kho1, 3, "", 1000, 0},  // no warehouse: the default one
        {vt, kho2, 1, "", 50000, 8},
        {hh, kho1, 3, "", 1000.0 / 3, 5},  // revenue stored as 1,000; VAT 50
    };
    ASSERT_EQ(invoice->lines.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const auto& line = invoice->lines[i];
        EXPECT_EQ(line.item_id, expected[i].item);
        EXPECT_EQ(line.warehouse_id, expected[i].warehouse);
        EXPECT_DOUBLE_EQ(line.quantity, expected[i].quantity);
        EXPECT_EQ(line.lot_no, expected[i].lot);
        EXPECT_DOUBLE_EQ(line.unit_price, expected[i].price);
        EXPECT_DOUBLE_EQ(line.vat_rate, expected[i].rate);
    }
}

TEST_F(SalesInvoicesTest, TheRateTheSaleRecordedOrOfBeforeRoundedHalfToEven) {
    // Goods 1,000,000 with VAT 65,000 (6.5 %) and 75,000 (7.5 %); 15 đồng
    // at 5 % carry 1 đồng of VAT.
    const qint64 id = sell({{.item_id = hh, .quantity = 1, .unit_price = 1000000, .vat_rate = 6.5},
                            {.item_id = hh, .quantity = 1, .unit_price = 1000000, .vat_rate = 7.5},
                            {.item_id = hh, .quantity = 1, .unit_price = 15, .vat_rate = 5}});
    const auto recorded = sales_invoices::load(conn, id);
    EXPECT_DOUBLE_EQ(recorded->lines[0].vat_rate, 6.5);
    EXPECT_DOUBLE_EQ(recorded->lines[1].vat_rate, 7.5);
    EXPECT_DOUBLE_EQ(recorded->lines[2].vat_rate, 5);
    // A sale stored before its issues kept their rates: from its amounts.
    db::exec(conn, "UPDATE inventory_moves SET vat_rate = NULL WHERE voucher_id = ?", {id});
    const auto before = sales_invoices::load(conn, id);
    EXPECT_DOUBLE_EQ(before->lines[0].vat_rate, 6);
    EXPECT_DOUBLE_EQ(before->lines[1].vat_rate, 8);
    EXPECT_DOUBLE_EQ(before->lines[2].vat_rate, 7);
}

TEST_F(SalesInvoicesTest, MissingPublishedAndChangedInvoices) {
    EXPECT_FALSE(sales_invoices::load(conn, 987654));

    const qint64 id = sell({{.item_id = hh, .quantity = 1, .unit_price = 1000, .vat_rate = 10}});
    // A revenue line removed by hand: lines without price rather than
    // another line's price.
    db::exec(conn, "DELETE FROM journal_lines WHERE voucher_id=? AND credit_account='511'", {id});
    const auto changed = sales_invoices::load(conn, id);
    ASSERT_EQ(changed->lines.size(), 1u);
    EXPECT_EQ(changed->lines[0].unit_price, 0);
    EXPECT_EQ(changed->lines[0].vat_rate, 10);  // as the sale recorded it

    db::exec(conn, "UPDATE vouchers SET einvoice_status='sent' WHERE id=?", {id});
    EXPECT_EQ(refusal_message([&] { sales_invoices::load(conn, id); }),
              "Hóa đơn này đã được phát hành hóa đơn điện tử, không thể sửa, xóa hoặc hủy. Hãy lập hóa đơn điều chỉnh "
              "hoặc hóa đơn thay thế cho hóa đơn đã phát hành.");
}

// The old invoice's issues count as available again; the new one keeps the
// old number.
TEST_F(SalesInvoicesTest, ReplacementKeepsTheNumber) {
    const qint64 old = sell({{.item_id = hh, .quantity = 60, .unit_price = 8000, .vat_rate = 10}});
    const qint64 id =
        sales_invoices::replace(conn, old, {{.item_id = hh, .quantity = 90, .unit_price = 8000, .vat_rate = 10}},
                                customer, "2025-03-06", QStringLiteral("Sửa"), {});
    EXPECT_NE(id, old);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE id=?", {old}).toInt(), 0);
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_no || ' ' || voucher_date FROM vouchers WHERE id=?", {id}).toString(),
              "HDBH1 2025-03-06");
    EXPECT_DOUBLE_EQ(db::scalar(conn, "SELECT quantity FROM inventory_moves WHERE voucher_id=?", {id}).toDouble(), 90);
}

// A shortage, a refused deletion or a failure of the new posting leaves the
// old invoice and everything else as it was.
TEST_F(SalesInvoicesTest, AFailedReplacementKeepsTheOldInvoice) {
    const qint64 old = sell({{.item_id = hh, .quantity = 60, .unit_price = 8000, .vat_rate = 10}});
    const QString before = books();
    const std::vector<tv::TradingLine> too_many = {{.item_id = hh, .quantity = 101, .unit_price = 8000}};
    const std::vector<tv::TradingLine> fine = {{.item_id = hh, .quantity = 10, .unit_price = 8000}};

    EXPECT_THROW(sales_invoices::replace(conn, old, too_many, customer, "2025-03-05", {}, {}),
                 sales_invoices::ReplacementRefused);
    EXPECT_EQ(books(), before);

    db::exec(conn,
             "INSERT INTO bank_statement_lines (account_code, stmt_date, amount, matched_journal_line_id) "
             "SELECT '1121', '2025-03-01', 1, MIN(id) FROM journal_lines WHERE voucher_id=?",
             {old});
    EXPECT_THROW(sales_invoices::replace(conn, old, fine, customer, "2025-03-05", {}, {}),
                 sales_invoices::ReplacementRefused);
    EXPECT_EQ(books(), before);
    db::exec(conn, "DELETE FROM bank_statement_lines");

    db::exec(conn,
             "CREATE TEMP TRIGGER forced BEFORE INSERT ON item_price_history BEGIN "
             "SELECT RAISE(ABORT, 'forced failure'); END");
    EXPECT_ANY_THROW(sales_invoices::replace(conn, old, fine, customer, "2025-03-05", {}, {}));
    db::exec(conn, "DROP TRIGGER forced");
    EXPECT_EQ(books(), before);
    EXPECT_FALSE(db::in_open_transaction(conn));
}

}  // namespace

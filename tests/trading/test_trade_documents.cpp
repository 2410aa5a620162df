// Purchase orders and quotations: numbering, the store's refusals and the
// one-step conversion into a receipt or an invoice.
#include "core/app_clock.h"
#include "core/db_voucher_delete.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/purchase_orders.h"
#include "trading/sales_quotes.h"
#include "trading/trading_vouchers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace po = purchase_orders;
namespace sq = sales_quotes;
using testing_support::refusal_message;

// Checks how purchase orders and quotations are numbered, stored, refused, converted into vouchers
// and reopened when such a voucher goes. SetUp pins today's date and stores two items and a
// supplier, whose ids the tests pass to the stores under test. Most tests create a document,
// convert it through the module of its kind, then read both the document header and the voucher
// tables to see that they agree. Conversions to invoices need goods received first, so a purchase
// order is converted before a quotation is. The clock is shared outside the fixture, so TearDown
// resets it.
class TradeDocuments : public testing_support::DbTest {
protected:
    void SetUp() override {
        // New numbers take their year and month from this date, so pinning it keeps expected
        // values such as DH2503001 true on whatever day the tests run.
        app_clock::set_today(QDate(2025, 3, 15));
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bàn', 'cái', '156'), "
                 "('HH02', 'Ghế', 'cái', '156')");
        table = db::scalar(conn, "SELECT id FROM items WHERE code='HH01'").toLongLong();
        chair = db::scalar(conn, "SELECT id FROM items WHERE code='HH02'").toLongLong();
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('NCC01', 'Công ty Bình', 'supplier')");
        // Has to follow the partner's insert directly, because another insert on the connection
        // would change the last id.
        supplier = db::last_insert_id(conn);
    }
    void TearDown() override { app_clock::reset(); }

    int count(const char* sql) { return db::scalar(conn, sql).toInt(); }
    // The rows a voucher wrote, without ids, voucher or number.
    QStringList written(qint64 voucher_id) {
        QStringList out;
        // Journal rows come before stock moves, each set in the order of its ids, so comparing two
        // such lists also compares the order of posting. QString::number keeps six significant
        // digits here; test amounts have to stay short enough for a difference to show.
        for (const auto& r : db::query(conn,
                                       "SELECT debit_account, credit_account, amount, note FROM journal_lines "
                                       "WHERE voucher_id=? ORDER BY id",
                                       {voucher_id}))
            out << QString("%1/%2 %3 %4")
                       .arg(r.text("debit_account"), r.text("credit_account"), QString::number(r.real("amount")),
                            r.text("note"));
        for (const auto& r : db::query(conn,
                                       "SELECT item_id, move_type, quantity, unit_cost, warehouse_id, note "
                                       "FROM inventory_moves WHERE voucher_id=? ORDER BY id",
                                       {voucher_id}))
            out << QString("%1 %2 %3 %4 %5 %6")
                       .arg(r.integer("item_id"))
                       .arg(r.text("move_type"))
                       .arg(r.real("quantity"))
                       .arg(r.real("unit_cost"))
                       .arg(r.integer("warehouse_id"))
                       .arg(r.text("note"));
        return out;
    }

    qint64 table = 0, chair = 0, supplier = 0;
};

// An empty table starts at 001. After that the next number is one above the highest numeric tail
// under the prefix of today's month.
TEST_F(TradeDocuments, NumbersFollowTodayAndGoOnPast999) {
    EXPECT_EQ(po::next_doc_no(conn), "DH2503001");
    EXPECT_EQ(sq::next_doc_no(conn), "BG2503001");
    const std::vector<po::Line> one{{table, 1, 100, 10}};
    // The steps build on each other, as every stored order stays in the table. A lower-case
    // dh2503050 counts and gives 051, the tail "-A" is no number and leaves 051, and DH2502777 has
    // another month's prefix. After 999 comes 1000, then 1001: tails compare as numbers, since as
    // text "1000" would sort below "999".
    struct Step {
        const char* stored;
        const char* next;
    };
    // Each number is stored dated in another month: the month of today counts.
    const Step steps[] = {{"DH2503042", "DH2503043"},  {"dh2503050", "DH2503051"},   {"DH2503-A", "DH2503051"},
                          {"DH2503999", "DH25031000"}, {"DH25031000", "DH25031001"}, {"DH2502777", "DH25031001"}};
    for (const Step& s : steps) {
        po::create(conn, supplier, "2024-12-31", s.stored, one);
        EXPECT_EQ(po::next_doc_no(conn), s.next) << s.stored;
    }
    EXPECT_EQ(sq::next_doc_no(conn), "BG2503001");  // each kind counts on its own table
    // No order carries the prefix DH2504 yet, so the count starts again at 001 although DH2503 has
    // passed 1000.
    app_clock::set_today(QDate(2025, 4, 1));
    EXPECT_EQ(po::next_doc_no(conn), "DH2504001");
}

TEST_F(TradeDocuments, StoreRefusesInItsOrderAndKeepsWhatItShould) {
    // The inner handler checks the text and throws again, so that EXPECT_THROW still sees the type
    // of the exception.
    EXPECT_THROW(
        {
            try {
                po::create(conn, supplier, "2025-03-01", "DH2503001", {});
            } catch (const po::PurchaseOrderError& e) {
                EXPECT_EQ(e.message(), "Đơn mua hàng phải có ít nhất 1 dòng hàng hóa.");
                throw;
            }
        },
        po::PurchaseOrderError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_orders"), 0);

    // The total includes VAT: 2 × 100 plus 10 % is 220, and 1 × 50 at 0 % brings it to 270.
    const qint64 id = po::create(conn, supplier, "2025-03-01", "DH2503001", {{table, 2, 100, 10}, {chair, 1, 50, 0}},
                                 QStringLiteral("gấp"));
    // create() refuses an order without lines, so the line is stored first and then deleted by
    // SQL. This reaches the state that the conversion's own refusal is for.
    const qint64 bare = po::create(conn, std::nullopt, "2025-03-01", "DH2503002", {{table, 1, 1, 0}});
    db::exec(conn, "DELETE FROM purchase_order_lines WHERE order_id=?", {bare});

    auto rows = po::list_all(conn);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].integer("id"), bare);  // same date: the later one first
    // An order without a partner is still listed, and so is one without lines, with a total of 0.
    EXPECT_TRUE(rows[0].is_null("partner_name"));
    EXPECT_DOUBLE_EQ(rows[0].real("total_amount"), 0);
    EXPECT_NEAR(rows[1].real("total_amount"), 270, 1e-9);
    EXPECT_EQ(rows[1].text("partner_name"), "Công ty Bình");
    EXPECT_EQ(rows[1].text("status"), "moi");
    // Both orders are still new, so the filter on another status finds none.
    EXPECT_EQ(po::list_all(conn, QStringLiteral("da_gui")).size(), 0u);
    EXPECT_EQ(po::list_all(conn, QString()).size(), 2u);

    // Returns the text of the refusal, or a fixed text if the call went through. Another type of
    // exception is not caught here and fails the test.
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const po::PurchaseOrderError& e) {
            return e.message();
        }
        return QStringLiteral("(no refusal)");
    };
    EXPECT_EQ(message([&] { po::get(conn, 42); }), "Không tìm thấy đơn mua hàng #42.");
    // The order 42 does not exist and 'xyz' is no status. The answer names the status, so that is
    // tested before the order is looked up; the next call, with a valid status, gets as far as the
    // missing order.
    EXPECT_EQ(message([&] { po::set_status(conn, 42, "xyz"); }), "Trạng thái 'xyz' không hợp lệ.");
    EXPECT_EQ(message([&] { po::set_status(conn, 42, "da_gui"); }), "Không tìm thấy đơn mua hàng #42.");
    // The empty list is refused before the missing order is noticed.
    EXPECT_EQ(message([&] { po::update_lines(conn, 42, {}); }), "Đơn mua hàng phải có ít nhất 1 dòng hàng hóa.");
    EXPECT_EQ(message([&] { po::convert_to_purchase(conn, bare, "PNM2503001", "2025-03-10"); }),
              "Đơn mua hàng không có dòng hàng hóa nào để nhập kho.");
    // Removing an order that does not exist is no error, unlike reading it or changing its status.
    EXPECT_NO_THROW(po::remove(conn, 42));

    // The list passed replaces the stored lines as a whole: the two lines of the order become one.
    po::update_lines(conn, id, {{chair, 3, 40, 8}});  // no note: kept
    auto doc = po::get(conn, id);
    EXPECT_EQ(doc.header.text("note"), "gấp");
    ASSERT_EQ(doc.lines.size(), 1u);
    EXPECT_EQ(doc.lines[0].text("item_code"), "HH02");
    EXPECT_DOUBLE_EQ(doc.lines[0].real("vat_rate"), 8);
    // A note that is passed replaces the stored one, where the call above, passing none, kept it.
    po::update_lines(conn, id, {{chair, 3, 40, 8}}, QString(""));
    EXPECT_EQ(po::get(conn, id).header.text("note"), "");
    // An order not yet received may move to another status and back again.
    po::set_status(conn, id, "da_gui");
    po::set_status(conn, id, "moi");
    po::remove(conn, bare);
    // One line is left in the whole table: both updates removed the lines they replaced, and the
    // other order is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_order_lines"), 1);

    // Set received by hand: final, with no receipt.
    po::set_status(conn, id, po::RECEIVED);
    EXPECT_EQ(message([&] { po::convert_to_purchase(conn, id, "PNM2503001", "2025-03-10"); }),
              "Đơn mua hàng này đã được nhập kho trước đó.");
    EXPECT_EQ(message([&] {
                  po::update_lines(conn, id, {{chair, 1, 1, 0}});
              }),
              "Đã nhập kho cho đơn hàng này, không thể sửa.");
    EXPECT_EQ(message([&] { po::set_status(conn, id, "moi"); }),
              "Đã nhập kho cho đơn hàng này, không thể đổi trạng thái.");
    EXPECT_EQ(message([&] { po::remove(conn, id); }), "Đã nhập kho cho đơn hàng này, không thể xóa.");
    // The status alone makes the order final; no voucher stands behind it. The refused conversions
    // before this wrote none either.
    EXPECT_TRUE(po::get(conn, id).header.is_null("converted_voucher_id"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
}

TEST_F(TradeDocuments, OrderBecomesTheReceiptThePostingEngineWrites) {
    // The goods are worth 200, 60000 and 0, with VAT of 20, 0 and 0. That makes three journal
    // lines, while the free table still gets its stock move.
    const std::vector<po::Line> lines{{table, 2, 100, 10}, {chair, 1.5, 40000, 0}, {table, 1, 0, 5}};
    const qint64 id = po::create(conn, supplier, "2025-03-01", "DH2503001", lines);
    const qint64 receipt = po::convert_to_purchase(conn, id, "PNM2503001", "2025-03-10");

    std::vector<trading_vouchers::TradingLine> same;
    for (const auto& l : lines)
        same.push_back(
            {.item_id = l.item_id, .quantity = l.quantity, .unit_price = l.unit_price, .vat_rate = l.vat_rate});
    // The same lines posted without an order, under another number and description. written()
    // leaves those two out, so the lists have to be equal.
    const qint64 direct =
        trading_vouchers::purchase_in_multi(conn, same, supplier, "2025-03-10", "PNM2503002", QStringLiteral("x"));
    EXPECT_EQ(written(receipt), written(direct));
    EXPECT_EQ(written(receipt).size(), 6);  // 2 goods, 1 VAT, 3 moves; no line at 0

    const auto v = db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {receipt});
    EXPECT_EQ(v->text("voucher_type"), "PNM");
    EXPECT_EQ(v->text("description"), "Nhập kho từ đơn mua hàng DH2503001");
    EXPECT_EQ(v->integer("partner_id"), supplier);
    const auto header = po::get(conn, id).header;
    EXPECT_EQ(header.text("status"), "da_nhan_hang");
    EXPECT_EQ(header.integer("converted_voucher_id"), receipt);
}

// Deleting or voiding the voucher a document became puts the document back
// to the status it left, so that it can be converted again; deleting the
// void brings the conversion back, unless the document became another
// voucher meanwhile.
TEST_F(TradeDocuments, TheVoucherOfAConversionThatGoesPutsTheDocumentBack) {
    // Joins the status and the voucher's id. A document without a voucher reads as its status and
    // a trailing blank, as in "moi ".
    const auto header = [&](const trade_documents::Kind& kind, qint64 id) {
        const db::Row row = trade_documents::get(conn, kind, id).header;
        return row.text("status") + " " + row.text("converted_voucher_id");
    };
    // Returns the id of the reversing voucher, not of the one voided; the steps below delete it to
    // undo the void.
    const auto void_it = [&](qint64 voucher, const QString& no) {
        return general_ledger_extras::void_voucher(conn, voucher, "2025-03-20", no, "Lập sai");
    };
    const qint64 order = po::create(conn, supplier, "2025-03-01", "DH2503001", {{table, 5, 100000, 10}});
    const qint64 receipt = po::convert_to_purchase(conn, order, "PNM2503001", "2025-03-02");
    stock_guard::delete_voucher(conn, receipt);
    EXPECT_EQ(header(po::kind(), order), "moi ");
    // Succeeds because deleting the first receipt reopened the order; a received order would be
    // refused.
    const qint64 again = po::convert_to_purchase(conn, order, "PNM2503002", "2025-03-02");
    EXPECT_EQ(header(po::kind(), order), "da_nhan_hang " + QString::number(again));
    // An edit of the receipt keeps the order received, by the new receipt.
    const qint64 edited = trading_vouchers::replace_purchase_in(
        conn, again, {{.item_id = table, .quantity = 5, .unit_price = 90000, .vat_rate = 10}}, supplier, "2025-03-02",
        std::nullopt);
    // The edit gives the receipt a new id, and the order's link has to follow it.
    EXPECT_EQ(header(po::kind(), order), "da_nhan_hang " + QString::number(edited));

    const qint64 quote = sq::create(conn, supplier, "2025-03-03", "BG2503001", {{table, 2, 150000, 10}});
    // Moves the quotation off its first status, so that the checks below can tell a restored
    // status from one merely reset to "moi".
    sq::set_status(conn, quote, "da_gui");
    const qint64 invoice = sq::convert_to_invoice(conn, quote, "HDBH2503001", "2025-03-04");
    const qint64 hdh = void_it(invoice, "HDH2503001");
    EXPECT_EQ(header(sq::kind(), quote), "da_gui ");
    // Converting again while the void still exists sets up the conflict: the void remembers the
    // first invoice, but the quotation now belongs to the second.
    const qint64 second = sq::convert_to_invoice(conn, quote, "HDBH2503002", "2025-03-05");
    // Deleting the void would revive the first invoice for a quotation that already has another,
    // so the refusal names the voucher to delete first.
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, hdh); }),
              "Báo giá bán hàng 'BG2503001' đã được chuyển lại thành chứng từ HDBH2503002 sau khi hủy. Hãy xóa chứng "
              "từ HDBH2503002 trước khi xóa chứng từ hủy này.");
    EXPECT_EQ(refusal_message([&] { voucher_approval::unapprove_voucher(conn, hdh); }),
              "Chứng từ này có liên kết với báo giá/đơn đặt hàng đã trả lại khi hủy đi kèm mà hàng chờ duyệt không "
              "giữ được, nên không thể bỏ duyệt. Hãy sửa hoặc xóa chứng từ ở màn hình đã lập ra nó.");
    stock_guard::delete_voucher(conn, second);
    EXPECT_EQ(header(sq::kind(), quote), "da_gui ");
    // With the second invoice gone the quotation is free, so deleting the void links it to the
    // first invoice again.
    stock_guard::delete_voucher(conn, hdh);
    EXPECT_EQ(header(sq::kind(), quote), "da_xuat_hoa_don " + QString::number(invoice));
    stock_guard::delete_voucher(conn, invoice);
    EXPECT_EQ(header(sq::kind(), quote), "da_gui ");

    // A document made final by hand has no voucher to give back.
    sq::set_status(conn, quote, "da_xuat_hoa_don");
    EXPECT_EQ(header(sq::kind(), quote), "da_xuat_hoa_don ");
    // The type filter is needed because the edited purchase receipt is still in the books.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type IN ('HDBH', 'HDH')"), 0);
}

// Conversions voided before the documents were put back by the void are
// put back once by the migration.
TEST_F(TradeDocuments, TheMigrationPutsBackDocumentsOfVoidedConversions) {
    const qint64 order = po::create(conn, supplier, "2025-03-01", "DH2503001", {{table, 5, 100000, 10}});
    // Receives five tables before the quotation for two of them is invoiced; without them the sale
    // would be refused for lack of stock.
    const qint64 receipt = po::convert_to_purchase(conn, order, "PNM2503001", "2025-03-02");
    const qint64 quote = sq::create(conn, supplier, "2025-03-03", "BG2503001", {{table, 2, 150000, 10}});
    const qint64 invoice = sq::convert_to_invoice(conn, quote, "HDBH2503001", "2025-03-04");
    // Voided as older versions did: the reversal alone, nothing put back.
    for (const qint64 voided : {invoice, receipt})
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, voided_voucher_id) "
                 "VALUES ('HDH' || ?, '2025-03-20', 'HDH', ?)",
                 {voided, voided});
    // With no remembered status the migration has to choose one itself. It gives "da_xac_nhan" to
    // the quotation and "da_gui" to the order, though both were "moi" before they were converted.
    db::exec(conn, "UPDATE sales_quotes SET status_before_conversion = NULL");
    db::exec(conn, "UPDATE purchase_orders SET status_before_conversion = NULL");

    db::migrate(conn);
    // The second run must leave the documents as the first one put them.
    db::migrate(conn);
    EXPECT_EQ(sq::get(conn, quote).header.text("status"), "da_xac_nhan");
    EXPECT_EQ(po::get(conn, order).header.text("status"), "da_gui");
    EXPECT_TRUE(sq::get(conn, quote).header.is_null("converted_voucher_id"));
    // The order drops its link but remembers which receipt was voided.
    EXPECT_EQ(po::get(conn, order).header.integer("voided_conversion_id"), receipt);
}

TEST_F(TradeDocuments, RefusedOrFailedConversionLeavesNoVoucherAndTheDocumentOpen) {
    const qint64 customer = supplier;
    // Stock for the sales: 5 tables.
    const qint64 stocked = po::create(conn, supplier, "2025-03-01", "DH2503001", {{table, 5, 100000, 0}});
    po::convert_to_purchase(conn, stocked, "PNM2503001", "2025-03-01");

    const qint64 quote = sq::create(conn, customer, "2025-03-02", "BG2503001", {{table, 2, 100000, 10}});
    // No chair has been received, so invoicing this quotation runs into the stock test.
    const qint64 short_quote = sq::create(conn, customer, "2025-03-02", "BG2503002", {{chair, 1, 50000, 0}});
    const qint64 order = po::create(conn, supplier, "2025-03-02", "DH2503002", {{chair, 1, 100, 0}});
    // Counted after the stock receipt, so any difference later comes from a conversion that left
    // something behind.
    const int vouchers = count("SELECT COUNT(*) FROM vouchers");

    struct Case {
        const char* name;
        std::function<void()> setup, act, undo;
        QString message;  // empty: the database's own failure
        std::function<QString()> status;
    };
    // The id is captured by value, because the returned function outlives the call that received
    // it.
    auto quote_status = [&](qint64 id) { return [&, id] { return sq::get(conn, id).header.text("status"); }; };
    const Case cases[] = {
        {"stock short", [] {}, [&] { sq::convert_to_invoice(conn, short_quote, "HDBH2503001", "2025-03-05"); }, [] {},
         "Không thể bán hàng", quote_status(short_quote)},
        {"locked", [&] { db::set_locked_until(conn, "2025-03-31"); },
         [&] { sq::convert_to_invoice(conn, quote, "HDBH2503001", "2025-03-05"); },
         [&] { db::set_locked_until(conn, ""); }, "Ngày 05/03/2025 nằm trong kỳ đã khóa sổ.", quote_status(quote)},
        {"quote mark fails",
         [&] {
             // The mark holds the voucher's id, so the conversion fails at a point where the
             // voucher has been written and must be taken back.
             db::exec(conn,
                      "CREATE TRIGGER fail_mark BEFORE UPDATE OF converted_voucher_id ON sales_quotes "
                      "BEGIN SELECT RAISE(ABORT, 'mark failed'); END");
         },
         [&] { sq::convert_to_invoice(conn, quote, "HDBH2503001", "2025-03-05"); },
         [&] { db::exec(conn, "DROP TRIGGER fail_mark"); }, "", quote_status(quote)},
        {"order mark fails",
         [&] {
             db::exec(conn,
                      "CREATE TRIGGER fail_mark BEFORE UPDATE OF converted_voucher_id ON purchase_orders "
                      "BEGIN SELECT RAISE(ABORT, 'mark failed'); END");
         },
         [&] { po::convert_to_purchase(conn, order, "PNM2503002", "2025-03-05"); },
         [&] { db::exec(conn, "DROP TRIGGER fail_mark"); }, "",
         [&] { return po::get(conn, order).header.text("status"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        try {
            c.act();
            ADD_FAILURE() << "converted";
        } catch (const RefusalError& e) {
            // Every text starts with an empty one, so without this check a refusal would pass in a
            // case that expects a database failure.
            EXPECT_FALSE(c.message.isEmpty());
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        } catch (const std::exception&) {
            EXPECT_TRUE(c.message.isEmpty());
        }
        // Lifts the lock or drops the trigger before the next case, which would otherwise fail for
        // the wrong reason.
        c.undo();
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), vouchers);
        EXPECT_EQ(c.status(), "moi");
    }

    // Any open status converts; the invoice is then final and kept.
    sq::set_status(conn, quote, "tu_choi");
    // Takes the number the failed attempts used, which shows that they did not keep it. With no
    // description passed, the default one is written.
    const qint64 invoice = sq::convert_to_invoice(conn, quote, "HDBH2503001", "2025-03-05", QString());
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE id=?", {invoice}).toString(),
              "Xuất hóa đơn từ đơn hàng BG2503001");
    EXPECT_THROW(sq::convert_to_invoice(conn, quote, "HDBH2503002", "2025-03-05"), sq::SalesQuoteError);
    EXPECT_THROW(sq::remove(conn, quote), sq::SalesQuoteError);
    // Deleting the invoice gives the quotation back, refused as it was.
    stock_guard::delete_voucher(conn, invoice);
    EXPECT_EQ(sq::get(conn, quote).header.text("status"), "tu_choi");
}

}  // namespace

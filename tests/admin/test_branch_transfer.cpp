// The branch exchange file: its layout, a round trip into a second database,
// vouchers refused one by one, and files refused as a whole.
#include "admin/branch_transfer.h"
#include "admin/data_check.h"
#include "assets/fixed_assets.h"
#include "catalogs/items.h"
#include "catalogs/partners.h"
#include "core/db.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_check.h"
#include "core/vat_invoices_declaration.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "stock/stock_card.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/fee_vouchers.h"
#include "trading/trading_vouchers.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using branch_transfer::BranchImportResult;
using testing_support::DbTest;
using testing_support::refusal_message;

// Books are posted with the program's own functions, exported for a range of dates, and imported
// into a second database that has its own catalogues. The two are then compared as texts built
// from codes and voucher numbers, since row ids belong to one database. Refusals come in two
// kinds: a file that breaks the format raises one message and writes nothing, while a voucher the
// receiving books cannot take is listed in the result's errors and the others go in. Many tests
// alter the exported bytes by exact text, so they lean on the layout that the first test pins
// down.
class BranchTransfer : public DbTest {
protected:
    // The day is set before each test. Tests whose vouchers are dated in 2025 or 2026 set a later
    // day themselves before they post anything.
    void SetUp() override { app_clock::set_today(QDate(2024, 3, 10)); }

    // A second branch's database beside the first, made as init_db makes one.
    std::unique_ptr<db::Connection> second_branch() {
        // The current path is kept because db_path is shared by the whole program: it points at
        // the new file while that is being made, and has to point back at the first one
        // afterwards.
        const QString main = db::db_path();
        // The name is the same at each call. A test that wants a second head office must close the
        // connection to the first and remove this file before calling again.
        const QString other = tmp.path("chi_nhanh_2.db");
        db::set_db_path(other);
        testing_support::make_fresh_database(other);
        db::set_db_path(main);
        // Opened by its explicit path, after the shared path was put back, so the test holds both
        // databases open side by side and chooses one by the connection it passes.
        return db::get_connection(other);
    }

    // The exchange file names partners and items by code, and the import refuses a code the
    // receiving books lack. Each database therefore gets the same codes before anything is posted
    // or imported.
    static void catalogues(db::Connection& c) {
        partners::insert_partner(c, {"KH01", "An", "customer", std::nullopt, "", std::nullopt, std::nullopt, {}});
        partners::insert_partner(c,
                                 {"NCC01", "Cung ứng", "supplier", std::nullopt, "", std::nullopt, std::nullopt, {}});
        items::add_item(c, {"HH01", "Gạo", "kg", "156"});
    }
    static qint64 id_of(db::Connection& c, const QString& table, const QString& code) {
        // A table name cannot be a bound parameter, so it is put into the SQL text and must come
        // from the test itself; the code is bound. A code that is not there gives 0, which is what
        // a null value converts to.
        return db::scalar(c, QStringLiteral("SELECT id FROM %1 WHERE code=?").arg(table), {code}).toLongLong();
    }

    // Opening for writing empties a file of the same name, so "sai.json" or "bad.json" can be
    // written again and again. The QFile closes as the method returns, so the bytes are on disk
    // before the caller reads the path.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(tmp.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // The bytes are returned as they are on disk, with no text conversion, because the layout is
    // compared exactly and later tests search and replace in them.
    QByteArray read(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Every voucher, line and move of a database, by codes, in order.
    static QStringList books(db::Connection& c) {
        QStringList out;
        // In SQL a NULL joined with || makes the whole text NULL, so a voucher without a partner
        // would lose its row here. The '<null>' mark prevents that, and it also keeps a
        // description that is NULL apart from an empty one.
        for (const auto& r :
             db::query(c,
                       "SELECT v.voucher_no || '|' || v.voucher_date || '|' || v.voucher_type || '|' || "
                       "COALESCE(v.description, '<null>') || '|' || COALESCE(p.code, '<null>') AS t FROM vouchers v "
                       "LEFT JOIN partners p ON p.id = v.partner_id ORDER BY v.voucher_date, v.voucher_no"))
            out << r.text("t");
        // The line ids order the lines within a voucher but are not shown. Two databases may
        // number their lines differently and still match, as long as the lines of each voucher
        // stand in the same order.
        for (const auto& r :
             db::query(c,
                       "SELECT v.voucher_no || '|' || jl.debit_account || '|' || jl.credit_account || '|' "
                       "|| jl.amount || '|' || COALESCE(jl.note, '<null>') AS t FROM journal_lines jl "
                       "JOIN vouchers v ON v.id = jl.voucher_id ORDER BY v.voucher_no, jl.id"))
            out << r.text("t");
        // The date, kind, quantity, unit cost and warehouse of each move are compared, but not its
        // value-only mark. That mark has a test of its own, which goes through the stock reports.
        for (const auto& r :
             db::query(c,
                       "SELECT v.voucher_no || '|' || i.code || '|' || m.move_date || '|' || m.move_type "
                       "|| '|' || m.quantity || '|' || m.unit_cost || '|' || COALESCE(m.note, '<null>') "
                       "|| '|' || COALESCE(w.code, '<null>') AS t FROM inventory_moves m "
                       "JOIN vouchers v ON v.id = m.voucher_id JOIN items i ON i.id = m.item_id "
                       "LEFT JOIN warehouses w ON w.id = m.warehouse_id ORDER BY v.voucher_no, m.id"))
            out << r.text("t");
        return out;
    }
    static QString counts(db::Connection& c) {
        // The audit log is counted too, so an import that should do nothing may not even leave an
        // entry there. The order of the four figures matters: one test splits the text at '/' and
        // reads the first three by position.
        return db::scalar(
                   c,
                   "SELECT (SELECT COUNT(*) FROM vouchers) || '/' || (SELECT COUNT(*) FROM journal_lines) || '/' "
                   "|| (SELECT COUNT(*) FROM inventory_moves) || '/' || (SELECT COUNT(*) FROM audit_log)")
            .toString();
    }
    // Every row of the register, with the numbers of the invoice it adjusts
    // or voids and of what its voucher voids, by voucher number.
    static QStringList register_rows(db::Connection& c) {
        QStringList out;
        // The vouchers table is joined three times: for the row's own voucher, for the one its row
        // refers to, and for the one its voucher voids. The last two are empty when there is none,
        // so an ordinary row ends in "||" and a void of HDBH001 ends in "|HDBH001|HDBH001".
        for (const auto& r :
             db::query(c,
                       "SELECT v.voucher_no || '|' || x.side || '|' || x.kind || '|' || x.rate || '|' || x.goods "
                       "|| '|' || x.vat || '|' || x.invoice_serial || '|' || x.invoice_no || '|' || x.invoice_date "
                       "|| '|' || x.period_date || '|' || COALESCE(a.voucher_no, '') || '|' || "
                       "COALESCE(o.voucher_no, '') AS t FROM vat_invoices x JOIN vouchers v ON v.id = x.voucher_id "
                       "LEFT JOIN vouchers a ON a.id = x.related_voucher_id "
                       "LEFT JOIN vouchers o ON o.id = v.voided_voucher_id ORDER BY v.voucher_no, x.id"))
            out << r.text("t");
        return out;
    }
    // Each error becomes "number: message" in the order the import reported it, so a test can
    // compare the whole list, or print it when an import that should succeed does not.
    static QStringList errors(const BranchImportResult& r) {
        QStringList out;
        for (const auto& e : r.errors) out << e.voucher_no + ": " + e.msg;
        return out;
    }
};

// Three vouchers are posted around the range 05/01 to 31/01, and the one that belongs in the file
// is compared as a whole text. The same path is then written again to show that an empty range
// replaces the earlier content.
TEST_F(BranchTransfer, TheFileLayoutByteForByte) {
    catalogues(conn);
    // The quotes and the tab are there for the escaping: they must appear in the file as \" and
    // \t. This voucher is dated on the first day of the range, so it also shows that the from date
    // is included.
    voucher_approval::submit_or_post(conn, "PT", "PT001", "2024-01-05", QString("Thu \"tiền\"\tAn"),
                                     id_of(conn, "partners", "KH01"), {{"111", "131", 250}}, QString("admin"));
    voucher_approval::_post_directly(conn, "PKT", "PKT002", "2024-01-31", std::nullopt, std::nullopt, {}, {});
    // Dated one day after the range ends, so it must not be counted or written.
    voucher_approval::submit_or_post(conn, "PT", "PT003", "2024-02-01", QString("Sau kỳ"),
                                     id_of(conn, "partners", "KH01"), {{"111", "131", 1}}, std::nullopt);

    const QString path = tmp.path("chi_nhanh.json");
    // PKT002 carries neither a line nor a move: it stays behind.
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2024-01-05", "2024-01-31", path), 1);
    // The comparison covers key order, the indent of two blanks, 250 written as 250.0, null
    // written out for what a line does not record, and empty lists kept. Keys such as voids,
    // fee_of and cost_allocations are absent because this voucher has nothing to put there. There
    // is no line end after the last brace.
    EXPECT_EQ(QString::fromUtf8(read(path)),
              "{\n"
              "  \"vouchers\": [\n"
              "    {\n"
              "      \"voucher_no\": \"PT001\",\n"
              "      \"voucher_date\": \"2024-01-05\",\n"
              "      \"voucher_type\": \"PT\",\n"
              "      \"description\": \"Thu \\\"tiền\\\"\\tAn\",\n"
              "      \"partner_code\": \"KH01\",\n"
              "      \"lines\": [\n"
              "        {\n"
              "          \"debit_account\": \"111\",\n"
              "          \"credit_account\": \"131\",\n"
              "          \"amount\": 250.0,\n"
              "          \"note\": null,\n"
              "          \"vat_rate\": null,\n"
              "          \"vat_goods\": null\n"
              "        }\n"
              "      ],\n"
              "      \"moves\": [],\n"
              "      \"vat_invoices\": []\n"
              "    }\n"
              "  ]\n"
              "}");

    // A from date after the to date selects nothing.
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2024-02-01", "2024-01-01", path), 0);
    // The same path held PT001 a moment ago. The file is replaced whole by an empty list, which is
    // still a file the import can read.
    EXPECT_EQ(read(path), QByteArray("{\n  \"vouchers\": []\n}"));
    // A file that cannot be written leaves nothing half written.
    EXPECT_FALSE(refusal_message([&] {
                     // The directory does not exist, so the file cannot be created there. The test
                     // asks for some message and does not hold the export to its wording.
                     branch_transfer::export_vouchers(conn, "2024-01-01", "2024-12-31", tmp.path("no/such/dir.json"));
                 }).isEmpty());
}

// Three kinds of voucher make the trip: a plain receipt of money with a note on its line, a
// purchase and a sale, the last two with stock moves. The same file is then read twice more, once
// by the second database and once by the books that wrote it.
TEST_F(BranchTransfer, ExportThenImportGivesTheSameBooksAndASecondImportSkipsAll) {
    catalogues(conn);
    const qint64 item = id_of(conn, "items", "HH01");
    voucher_approval::submit_or_post(conn, "PT", "PT001", "2024-01-05", QString("Thu tiền khách An"),
                                     id_of(conn, "partners", "KH01"),
                                     {{"111", "131", 250, std::nullopt, QString("Nợ cũ")}}, QString("admin"));
    trading_vouchers::purchase_in(conn, item, 10, 20000, 10, id_of(conn, "partners", "NCC01"), "2024-01-06", "PNM001",
                                  QString("Nhập gạo"));
    trading_vouchers::sales_invoice(conn, item, 4, 30000, 10, id_of(conn, "partners", "KH01"), "2024-01-07", "HD001",
                                    QString("Bán gạo"));
    const QString path = tmp.path("thang1.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2024-01-01", "2024-01-31", path), 3);

    auto other = second_branch();
    // Without these codes the vouchers naming KH01, NCC01 and HH01 would be refused one by one
    // instead of imported.
    catalogues(*other);
    BranchImportResult r = branch_transfer::import_vouchers(*other, path);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();
    // Equal texts mean that the vouchers, lines and moves agree in content and order, with each
    // partner, item and warehouse found again by its code.
    EXPECT_EQ(books(*other), books(conn));
    // Two databases without a single move would also compare equal. This makes sure that stock
    // really travelled.
    EXPECT_GT(db::scalar(*other, "SELECT COUNT(*) FROM inventory_moves").toInt(), 1);

    // Taken after the first import, so the second may add nothing at all, not even to the audit
    // log.
    const QString before = counts(*other);
    r = branch_transfer::import_vouchers(*other, path);
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(r.skipped, 3);
    EXPECT_EQ(counts(*other), before);
    // Into the books it came from: nothing new either.
    EXPECT_EQ(branch_transfer::import_vouchers(conn, path).skipped, 3);

    // A voucher the books hold without lines (a revaluation under one đồng)
    // is left out of the file, so the other books still take it whole (the
    // import refuses a voucher that carries nothing: see the corpus).
    voucher_approval::_post_directly(conn, "PKT", "PKT002", "2024-01-31", std::nullopt, std::nullopt, {}, {});
    // PKT002 lies inside the range, yet the count stays at 3. The count returned is of the
    // vouchers written to the file, not of those found between the dates.
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2024-01-01", "2024-01-31", path), 3);
    EXPECT_EQ(branch_transfer::import_vouchers(*other, path).skipped, 3);
    EXPECT_EQ(counts(*other), before);
}

// The register's rows travel with their voucher: a sale of 01/04 invoiced
// 31/03 under its serial and number, its KCT line as KCT, and an accounting
// voucher's VAT lines at the rates and goods they record, arrive as the
// branch listed them; rows whose VAT the lines do not carry refuse the file.
TEST_F(BranchTransfer, TheRegistersRowsArriveAsTheBranchListedThem) {
    // The vouchers below are dated in March and April 2025, after the day that SetUp sets.
    app_clock::set_today(QDate(2025, 4, 10));
    catalogues(conn);
    const qint64 item = id_of(conn, "items", "HH01");
    const qint64 supplier = id_of(conn, "partners", "NCC01");
    // Dated in March, so the April file will not carry it. It puts 10 units in stock for the sale
    // of two below, and the head office needs a purchase of its own for the same reason.
    trading_vouchers::purchase_in(conn, item, 10, 1000000, 10, supplier, "2025-03-01", "PNM001", std::nullopt);
    trading_vouchers::SalesHeader sold;
    // The voucher is of 01/04 but its invoice is of 31/03, so the VAT belongs to March. This is
    // what the locked month and the March declaration test further down.
    sold.invoice_serial = "1C25TCN";
    sold.invoice_no = "00000311";
    sold.invoice_date = "2025-03-31";
    // Two lines of one item: 2,000,000 at 10 %, and 1,500,000 at rate 0 with the mark KCT. The
    // mark has to survive the trip, because a bare 0 would put the goods under another rate.
    const qint64 sale = trading_vouchers::sales_invoice_multi(
        conn,
        {{.item_id = item, .quantity = 1, .unit_price = 2000000, .vat_rate = 10},
         {.item_id = item, .quantity = 1, .unit_price = 1500000, .vat_rate = 0, .vat_mark = QString("KCT")}},
        id_of(conn, "partners", "KH01"), "2025-04-01", "HDBH001", QString("Bán gạo"), "131", sold);
    // Each 1331 line records its own rate and goods: 10 % of 10,000,000 is 1,000,000 and 5 % of
    // 5,000,000 is 250,000. Their sum, 1,250,000, is the figure the altered file is checked
    // against below.
    voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2025-04-02", std::nullopt, supplier,
                                     {{"642", "331", 10000000},
                                      {"642", "331", 5000000},
                                      {"1331", "331", 1000000, {}, {}, {}, QString("10"), 10000000},
                                      {"1331", "331", 250000, {}, {}, {}, QString("5"), 5000000}},
                                     std::nullopt);
    general_ledger_extras::supplement_invoice(conn, sale, 1000000, "2025-04-05", "HDBS001", "Giảm giá", false,
                                              QString("10"));
    const QString path = tmp.path("thang4.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2025-04-01", "2025-04-30", path), 3);

    // The register's rows are followed by the rate and goods recorded on the journal lines
    // themselves. Lines without a rate are left out, since a NULL rate would turn their text into
    // NULL.
    const auto rows = [](db::Connection& c) {
        QStringList out = register_rows(c);
        for (const auto& r : db::query(c,
                                       "SELECT v.voucher_no || '|' || jl.vat_rate || '|' || jl.vat_goods AS t "
                                       "FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                                       "WHERE jl.vat_rate IS NOT NULL ORDER BY v.voucher_no, jl.id"))
            out << r.text("t");
        return out;
    };
    auto other = second_branch();
    catalogues(*other);
    // The same purchase is posted directly in the second database, because the April file does not
    // hold it. Without these 10 units the sale would find no stock there.
    trading_vouchers::purchase_in(*other, id_of(*other, "items", "HH01"), 10, 1000000, 10,
                                  id_of(*other, "partners", "NCC01"), "2025-03-01", "PNM001", std::nullopt);
    // A head office that has locked March cannot take an invoice of March.
    db::set_locked_until(*other, "2025-03-31");
    BranchImportResult r = branch_transfer::import_vouchers(*other, path);
    // PKT001 alone goes in. The sale is refused because its invoice is dated in the locked month,
    // although the voucher is not, and the adjustment is refused in turn because the sale it names
    // is not in these books.
    EXPECT_EQ(r.imported, 1);
    ASSERT_EQ(errors(r), (QStringList{"HDBH001: " + vat_invoices::MSG_OUTPUT_IN_LOCK.arg("31/03/2025", "31/03/2025"),
                                      "HDBS001: Không tìm thấy chứng từ 'HDBH001' (hóa đơn được điều chỉnh hoặc hủy) "
                                      "trong hệ thống đích. Hãy nhập chứng từ đó trước."}));
    // PKT001 went in with the first attempt and would now be skipped. With it removed, the next
    // import has to take all three vouchers.
    db::exec(*other, "DELETE FROM vouchers WHERE voucher_no = 'PKT001'");
    // The lock moves back to the end of February, which opens 31/03 again, the date of the sale's
    // invoice.
    db::set_locked_until(*other, "2025-02-28");
    r = branch_transfer::import_vouchers(*other, path);
    EXPECT_EQ(r.imported, 3);
    EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();
    QStringList expected = rows(conn);
    // PNM001 was posted separately in each database and never travelled, so its rows are taken out
    // of both lists before they are compared.
    expected.removeIf([](const QString& t) { return t.startsWith("PNM001"); });
    QStringList got = rows(*other);
    got.removeIf([](const QString& t) { return t.startsWith("PNM001"); });
    EXPECT_EQ(got, expected);
    // The sale is a voucher of 01/04, but both dates in its row read 31/03: the date of the
    // invoice and the date of the period it is declared in. The KCT goods carry no VAT.
    EXPECT_TRUE(expected.contains("HDBH001|output|invoice|KCT|1500000.0|0.0|1C25TCN|00000311|2025-03-31|2025-03-31||"))
        << expected.join('\n').toStdString();
    EXPECT_TRUE(expected.contains("PKT001|input|invoice|5|5000000.0|250000.0|||2025-04-02|2025-04-02||"));
    // The adjustment names its invoice in these books too.
    EXPECT_EQ(db::scalar(*other,
                         "SELECT a.voucher_no FROM vouchers v JOIN vouchers a ON a.id = v.adjusted_voucher_id "
                         "WHERE v.voucher_no = 'HDBS001'")
                  .toString(),
              "HDBH001");
    // The row's link is an id, so it must have been looked up again by voucher number here.
    // Joining through it to HDBH001 shows that it points at this database's own sale.
    EXPECT_EQ(db::scalar(*other,
                         "SELECT COUNT(*) FROM vat_invoices x JOIN vouchers a ON a.id = x.related_voucher_id "
                         "WHERE a.voucher_no = 'HDBH001' AND x.kind = 'adjustment'")
                  .toInt(),
              1);
    // March holds the invoice of the sale: 10 % of 2,000,000 is 200,000, and the KCT line adds
    // goods but no VAT. The adjustment is of 05/04 and does not lower this figure.
    const vat_invoices::Declaration march = vat_invoices::declaration(*other, "2025-03-01", "2025-03-31");
    EXPECT_DOUBLE_EQ(march.output_by_rate.at("KCT").goods, 1500000);
    EXPECT_DOUBLE_EQ(march.output, 200000);
    EXPECT_TRUE(vat_invoices::mismatches(*other).empty());

    // Rows that do not carry the VAT of their lines: the file is refused,
    // naming the voucher, and nothing is written.
    QByteArray bytes = read(path);
    // The register's row alone is altered, not the journal line it belongs to. The rows now add up
    // to 1,000,000 + 300,000 = 1,300,000 against 1,250,000 on the lines, and the message gives
    // both sums.
    bytes.replace("\"vat\": 250000.0", "\"vat\": 300000.0");
    // Taken after the successful import, so it proves that the two altered files below add
    // nothing, even though the books already hold the vouchers they name.
    const QString held = counts(*other);
    const QString refused =
        refusal_message([&] { branch_transfer::import_vouchers(*other, write("sai.json", bytes)); });
    EXPECT_EQ(refused.toStdString(),
              "File dữ liệu chi nhánh sai.json không hợp lệ: chứng từ thứ 2 (PKT001) ghi trong sổ hóa đơn GTGT "
              "thuế đầu vào 1,300,000 đồng, nhưng các định khoản thuế GTGT của chứng từ ghi 1,250,000 đồng.");
    // A rate is written as the bare figure. "5%" is refused by the form of the value, before any
    // sums matter, and the message points at the second row of the second voucher.
    bytes = read(path).replace("\"rate\": \"5\"", "\"rate\": \"5%\"");
    EXPECT_TRUE(refusal_message([&] {
                    branch_transfer::import_vouchers(*other, write("sai.json", bytes));
                }).contains("'rate' của dòng sổ hóa đơn GTGT thứ 2 của chứng từ thứ 2 (PKT001)"));
    EXPECT_EQ(counts(*other), held);
}

// A month whose sale and purchase were voided: the head office takes the
// whole file, each void with the register's rows as the branch wrote them,
// naming what it voids; the branch reads its own file back as duplicates.
TEST_F(BranchTransfer, AFileHoldingVoidsImportsWithTheirRows) {
    app_clock::set_today(QDate(2025, 4, 30));
    catalogues(conn);
    const qint64 item = id_of(conn, "items", "HH01");
    const qint64 supplier = id_of(conn, "partners", "NCC01");
    trading_vouchers::purchase_in(conn, item, 10, 1000000, 10, supplier, "2025-04-01", "PNM001", std::nullopt);
    // 5 units at 100,000 make goods of 500,000 and, at 8 %, VAT of 40,000. Its void must show the
    // same two figures with a minus sign.
    const qint64 bought =
        trading_vouchers::purchase_in(conn, item, 5, 100000, 8, supplier, "2025-04-02", "PNM002", std::nullopt);
    const qint64 sold = trading_vouchers::sales_invoice_multi(
        conn, {{.item_id = item, .quantity = 1, .unit_price = 400000, .vat_rate = 10}}, id_of(conn, "partners", "KH01"),
        "2025-04-03", "HDBH001", QString("Bán gạo"), "131");
    // The sale is voided first, on 20/04, then the purchase on 21/04. With the two purchases and
    // the sale, the file then holds five vouchers.
    general_ledger_extras::void_voucher(conn, sold, "2025-04-20", "HDH001", "Lập nhầm");
    general_ledger_extras::void_voucher(conn, bought, "2025-04-21", "HDH002", "Trả lại");
    const QString path = tmp.path("thang4.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2025-04-01", "2025-04-30", path), 5);

    const QStringList branch = register_rows(conn);
    // A void keeps the invoice date of what it voids, 03/04, but its period date is its own day,
    // 20/04. Its last two fields agree: the row's related voucher and the voucher voided are the
    // same one.
    EXPECT_TRUE(branch.contains("HDH001|output|void|10|-400000.0|-40000.0|||2025-04-03|2025-04-20|HDBH001|HDBH001"))
        << branch.join('\n').toStdString();
    EXPECT_TRUE(branch.contains("HDH002|input|void|8|-500000.0|-40000.0|||2025-04-02|2025-04-21|PNM002|PNM002"))
        << branch.join('\n').toStdString();

    auto office = second_branch();
    catalogues(*office);
    const BranchImportResult r = branch_transfer::import_vouchers(*office, path);
    EXPECT_EQ(r.imported, 5);
    EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();
    EXPECT_EQ(register_rows(*office), branch);
    EXPECT_EQ(books(*office), books(conn));
    const vat_invoices::Declaration april = vat_invoices::declaration(*office, "2025-04-01", "2025-04-30");
    // The sale's 40,000 and its void cancel out, and so do the 40,000 of the second purchase. What
    // stays is PNM001: 10 % of 10 × 1,000,000 is 1,000,000 of input VAT.
    EXPECT_DOUBLE_EQ(april.output, 0);
    EXPECT_DOUBLE_EQ(april.input, 1000000);
    EXPECT_TRUE(vat_invoices::mismatches(*office).empty());
    EXPECT_TRUE(vat_invoices::differences(*office).empty());

    // The books that wrote the file hold every voucher of it already.
    const BranchImportResult again = branch_transfer::import_vouchers(conn, path);
    // The voids are recognised as present just like ordinary vouchers. A void read a second time
    // is skipped, not reported as a second void of the same voucher.
    EXPECT_EQ(again.imported, 0);
    EXPECT_EQ(again.skipped, 5);
    EXPECT_TRUE(again.errors.empty()) << errors(again).join('\n').toStdString();
}

// The branch voids a later cost, which has no VAT, and sends the month: the
// head office links the void to the cost and refuses a second void of it, as
// the branch does. The same void in a file of an earlier release, which
// names nothing it voids, is refused, saying what to do.
TEST_F(BranchTransfer, AVoidOfAVoucherWithoutVatArrivesLinked) {
    app_clock::set_today(QDate(2025, 3, 31));
    catalogues(conn);
    const qint64 receipt =
        trading_vouchers::purchase_in(conn, id_of(conn, "items", "HH01"), 14, 100000, 10,
                                      id_of(conn, "partners", "NCC01"), "2025-03-01", "PNM001", std::nullopt);
    // Paid from 111 without any VAT, so the void has no row in the register that could name the
    // voucher it voids. The link has to come from the voucher itself.
    const qint64 cost = trading_vouchers::allocate_purchase_cost(conn, receipt, 300000, "111", "2025-03-05", "PCPM002",
                                                                 QString("Vận chuyển"));
    general_ledger_extras::void_voucher(conn, cost, "2025-03-20", "HDH003", "Ghi nhầm");
    // Tries to void the same cost again and returns the message. The cost is looked up by its
    // number, since its id may differ from one database to the other.
    const auto second_void = [](db::Connection& c) {
        return refusal_message([&] {
            general_ledger_extras::void_voucher(
                c, db::scalar(c, "SELECT id FROM vouchers WHERE voucher_no = 'PCPM002'").toLongLong(), "2025-03-25",
                "HDH004", "Lần nữa");
        });
    };
    const QString refused = "Chứng từ PCPM002 đã được hủy bằng chứng từ HDH003.";
    EXPECT_EQ(second_void(conn), refused);
    const QString path = tmp.path("thang3.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2025-03-01", "2025-03-31", path), 3);
    const QByteArray bytes = read(path);
    // The key voids stands between the partner and the lines. The alterations below cut and move
    // this exact text, indent included, so they find nothing if its place changes.
    EXPECT_TRUE(bytes.contains("      \"partner_code\": null,\n      \"voids\": \"PCPM002\",\n      \"lines\": ["))
        << bytes.toStdString();
    // One voucher in three is a void, and the key is written for that one alone; the others do not
    // carry it as null.
    EXPECT_EQ(bytes.count("\"voids\""), 1);

    // Each call starts from a fresh database with catalogues. The file of the previous one is
    // removed first, so no connection to it may still be open.
    const auto head_office = [this] {
        QFile::remove(tmp.path("chi_nhanh_2.db"));
        auto c = second_branch();
        catalogues(*c);
        return c;
    };
    {
        // Kept in a block of its own so that this connection closes at its end, before the next
        // call of head_office removes the file.
        auto office = head_office();
        const BranchImportResult r = branch_transfer::import_vouchers(*office, path);
        EXPECT_EQ(r.imported, 3);
        EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();
        EXPECT_EQ(db::scalar(*office,
                             "SELECT o.voucher_no FROM vouchers v JOIN vouchers o ON o.id = v.voided_voucher_id "
                             "WHERE v.voucher_no = 'HDH003'")
                      .toString(),
                  "PCPM002");
        // The refusal names HDH003, the void that came with the file, so it is the imported link
        // that stops a second void here, with the same words as at the branch.
        EXPECT_EQ(second_void(*office), refused);
        EXPECT_EQ(books(*office), books(conn));
    }

    // As an earlier release wrote it: the void names nothing.
    QByteArray earlier = bytes;
    // The whole line is cut, with its comma and line end, so the rest stays valid JSON and differs
    // from the exported file in nothing else.
    earlier.replace("      \"voids\": \"PCPM002\",\n", "");
    auto office = head_office();
    const BranchImportResult r = branch_transfer::import_vouchers(*office, write("cu.json", earlier));
    // The receipt and the cost go in; the void alone is refused, as an error of that voucher and
    // not of the file.
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(errors(r), QStringList{"HDH003: Chứng từ hủy HDH003 trong file không ghi chứng từ mà nó hủy (file xuất "
                                     "từ phiên bản trước của chương trình): nhập vào đây, chứng từ bị hủy có thể bị "
                                     "hủy lần nữa. Hãy cập nhật chương trình ở chi nhánh rồi xuất lại file dữ liệu của "
                                     "khoảng ngày này."});
    // Naming a voucher the books lack, or put on another kind of voucher.
    QByteArray elsewhere = bytes;
    // Read into the same office, where the receipt and the cost already stand and are skipped.
    // That leaves the void as the one error, for a voucher number nobody has.
    elsewhere.replace("\"voids\": \"PCPM002\"", "\"voids\": \"PCPM009\"");
    EXPECT_EQ(errors(branch_transfer::import_vouchers(*office, write("khac.json", elsewhere))),
              QStringList{"HDH003: Không tìm thấy chứng từ 'PCPM009' (chứng từ bị hủy) trong hệ thống đích. Hãy nhập "
                          "chứng từ đó trước."});
    QByteArray misplaced = bytes;
    // The key is taken off the void and put on the receipt by the next replacement. This breaks
    // the format, so it is refused by the reading alone, with no database involved, and by the
    // voucher's position in the file.
    misplaced.replace("\"partner_code\": null,\n      \"voids\": \"PCPM002\",\n", "\"partner_code\": null,\n");
    misplaced.replace("\"voucher_no\": \"PNM001\",\n", "\"voucher_no\": \"PNM001\",\n      \"voids\": \"PCPM002\",\n");
    EXPECT_EQ(refusal_message([&] { branch_transfer::read_branch_file(write("sai.json", misplaced)); }),
              "File dữ liệu chi nhánh sai.json không hợp lệ: 'voids' của chứng từ thứ 1 (PNM001) chỉ ghi ở chứng từ "
              "hủy (HDH), với số của chứng từ bị hủy.");
}

// A receipt and the voucher of its invoice's fees, voided together, travel
// as one document: the head office links the fee to the receipt and the
// fee's void to the receipt's, so that deleting the receipt's void there
// takes the fee's too.
TEST_F(BranchTransfer, AFeeVoucherArrivesOneDocumentWithItsReceipt) {
    app_clock::set_today(QDate(2025, 3, 31));
    catalogues(conn);
    const qint64 supplier = id_of(conn, "partners", "NCC01");
    const qint64 receipt = trading_vouchers::purchase_in(conn, id_of(conn, "items", "HH01"), 10, 100000, 10, supplier,
                                                         "2025-03-01", "PNM001", std::nullopt);
    // A voucher of 100,000 on 6422 with the same supplier and the same date as the receipt. Until
    // it is linked, nothing ties it to PNM001.
    const qint64 fee = voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2025-03-01", QString("Phí"), supplier,
                                                        {{"6422", "331", 100000}}, std::nullopt)
                           .voucher_id;
    // The link must be made before the void below. It is what makes voiding the receipt void this
    // voucher too, which gives four vouchers in the file instead of three.
    fee_vouchers::link(conn, fee, receipt);
    general_ledger_extras::void_voucher(conn, receipt, "2025-03-20", "HDH2503001", "Nhầm");
    const QString path = tmp.path("thang3.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2025-03-01", "2025-03-31", path), 4);
    const QByteArray bytes = read(path);
    EXPECT_TRUE(bytes.contains("      \"partner_code\": \"NCC01\",\n      \"fee_of\": \"PNM001\",\n"))
        << bytes.toStdString();
    // The fee's void carries both keys: it voids PKT001 and belongs to HDH2503001, the void of the
    // receipt. The links thus run in two pairs, fee to receipt and void to void.
    EXPECT_TRUE(bytes.contains("      \"voids\": \"PKT001\",\n      \"fee_of\": \"HDH2503001\",\n"))
        << bytes.toStdString();

    auto office = second_branch();
    catalogues(*office);
    const BranchImportResult r = branch_transfer::import_vouchers(*office, path);
    EXPECT_EQ(r.imported, 4);
    EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();
    // Lists each link as "fee > receipt" by voucher number, in the order the fee vouchers were
    // stored, so that the two databases can be compared without their ids.
    const auto linked = [&](db::Connection& c) {
        QStringList out;
        for (const db::Row& l : db::query(c,
                                          "SELECT f.voucher_no AS fee, o.voucher_no AS receipt FROM vouchers f "
                                          "JOIN vouchers o ON o.id = f.fee_of_voucher_id ORDER BY f.id"))
            out << l.text("fee") + " > " + l.text("receipt");
        return out;
    };
    EXPECT_EQ(linked(*office), linked(conn));
    // Two empty lists would also be equal, so the number of links is checked as well: one for the
    // fee and one for its void.
    EXPECT_EQ(linked(*office).size(), 2);
    // Only the receipt's void is deleted. The next check finds no HDH voucher at all, so the fee's
    // void went along with it.
    stock_guard::delete_voucher(
        *office, db::scalar(*office, "SELECT id FROM vouchers WHERE voucher_no = 'HDH2503001'").toLongLong());
    EXPECT_FALSE(db::query_one(*office, "SELECT 1 FROM vouchers WHERE voucher_type = 'HDH'"));
    // The fee voucher itself must still stand, once, with its line on 6422 and 331: deleting the
    // voids does not reach what they voided.
    EXPECT_EQ(books(*office).filter("PKT001|6422|331").size(), 1);
}

// The head office registers tools from the purchases a branch sent; the
// branch gives one back to its supplier and voids its purchase. The void is
// refused at the head office naming the tool and the way round; followed
// (the tool's months deleted, the tool taken out of the register, the file
// read again, the months posted again for the other), 242 holds only the
// other tool's 400,000 at 30/04 and 6422 its 800,000.
TEST_F(BranchTransfer, AVoidOfAPurchaseRegisteredHereWaitsUntilItsToolIsTakenOut) {
    namespace fa = fixed_assets;
    app_clock::set_today(QDate(2026, 4, 30));
    // Posts a purchase on 242 paid from 112 and returns the voucher's id. It names neither a
    // partner nor an item, which is why the head office below needs no catalogues.
    const auto buy = [&](const QString& no, double amount) {
        return voucher_approval::submit_or_post(conn, "PKT", no, "2026-01-05", QString("Mua ") + no, std::nullopt,
                                                {{"242", "112", amount}}, std::nullopt)
            .voucher_id;
    };
    const qint64 drill = buy("MUA01", 6000000);
    buy("MUA02", 1200000);
    // Two files are made, one for January with both purchases and one for April with the void
    // alone. The head office can therefore work on the purchases before the void reaches it.
    const QString january = tmp.path("thang1.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2026-01-01", "2026-01-31", january), 2);
    general_ledger_extras::void_voucher(conn, drill, "2026-04-02", "HDH2604001", "Trả lại người bán");
    const QString april = tmp.path("thang4.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2026-04-01", "2026-04-30", april), 1);

    auto office = second_branch();
    // An assertion that stops the test: without the two purchases there are no vouchers to
    // register the tools from.
    ASSERT_EQ(branch_transfer::import_vouchers(*office, january).imported, 2);
    // Ties a tool to the voucher that bought it, by the id that voucher has at the head office.
    // This tie is what the import of the void runs into.
    const auto bought_by = [&](const QString& no) {
        return fa::Purchase{db::scalar(*office, "SELECT id FROM vouchers WHERE voucher_no = ?", {no}).toLongLong()};
    };
    // Over 6 months CC1 is charged 6,000,000 / 6 = 1,000,000 a month and CC2 1,200,000 / 6 =
    // 200,000.
    fa::register_tool(*office, "CC1", "Máy khoan", 6000000, "2026-01-05", 6, {}, {}, bought_by("MUA01"));
    fa::register_tool(*office, "CC2", "Máy cắt", 1200000, "2026-01-05", 6, {}, {}, bought_by("MUA02"));
    // Each month is previewed and then posted, in the order given. One posting covers every tool
    // in the register, so a month cannot be taken back for one tool alone.
    const auto allocate = [&](const QStringList& months) {
        for (const QString& m : months) fa::post(*office, fa::Kind::tool, m, fa::preview(*office, fa::Kind::tool, m));
    };
    allocate({"2026-01", "2026-02", "2026-03"});
    const auto balance = [&](const QString& account) {
        return financial_statements::account_balance_as_of(*office, {account}, "2026-04-30");
    };

    const BranchImportResult refused = branch_transfer::import_vouchers(*office, april);
    EXPECT_EQ(refused.imported, 0);
    // The message lists each month to delete with its voucher. Those vouchers carry 2604 in their
    // numbers, although they are for January to March, in line with the day set at the top of the
    // test.
    EXPECT_EQ(errors(refused).join('\n').toStdString(),
              "HDH2604001: Chứng từ hủy HDH2604001 hủy chứng từ MUA01, là chứng từ mua công cụ CC1 - Máy khoan "
              "(nguyên giá 6,000,000) đang có trong sổ công cụ ở đây: nhập chứng từ hủy sẽ để sổ công cụ giữ một "
              "nguyên giá không còn trên TK 242, mà công cụ vẫn được phân bổ hằng tháng. Nếu CC1 được mua bằng một "
              "chứng từ khác, hãy chọn chứng từ đó làm chứng từ mua của CC1 trước (Tài sản, công cụ, chi phí > Sửa "
              "công cụ, chi phí: chọn CC1, bấm \"Sửa công cụ đã chọn\" rồi chọn ở \"Chứng từ mua\"). Nếu công ty "
              "không còn công cụ này, hãy xóa các chứng từ phân bổ của CC1 từ kỳ đầu tiên: kỳ 01/2026 (chứng từ "
              "PBCC2604001), kỳ 02/2026 (chứng từ PBCC2604002), kỳ 03/2026 (chứng từ PBCC2604003) (Tài sản, công "
              "cụ, chi phí > Chứng từ phân bổ > Phân bổ CCDC: chọn kỳ rồi bấm \"Xóa chứng từ phân bổ kỳ này\"; mỗi "
              "chứng từ gồm phân bổ của mọi công cụ trong kỳ), xóa CC1 khỏi sổ (Tài sản, công cụ, chi phí > Sửa công "
              "cụ, chi phí: chọn CC1 rồi bấm \"Xóa công cụ khỏi sổ\"), phân bổ lại các kỳ đó cho các công cụ còn "
              "lại. Sau đó nhập lại file này (các chứng từ đã nhập được bỏ qua).");
    EXPECT_FALSE(db::query_one(*office, "SELECT 1 FROM vouchers WHERE voucher_type = 'HDH'"));
    // The refused void changed nothing: 7,200,000 was bought and three months of 1,200,000 were
    // charged, which leaves 3,600,000.
    EXPECT_EQ(balance("242"), 3600000);

    // The way round, to the end.
    for (const char* month : {"2026-03", "2026-02", "2026-01"}) fa::delete_month(*office, fa::Kind::tool, month);
    // The months were deleted first, from the latest back to the earliest, as the refusal above
    // asks. The tool leaves the register after that.
    fa::remove_item(*office, fa::Kind::tool,
                    db::scalar(*office, "SELECT id FROM tools WHERE code = 'CC1'").toLongLong());
    // Deleting the months also removed the charges of CC2, so the same three months are posted
    // again, now for CC2 alone: 3 × 200,000.
    allocate({"2026-01", "2026-02", "2026-03"});
    // The same file as before, now accepted: no tool is registered from MUA01 any more. The file
    // did not have to be written again.
    const BranchImportResult again = branch_transfer::import_vouchers(*office, april);
    EXPECT_EQ(again.imported, 1);
    EXPECT_TRUE(again.errors.empty()) << errors(again).join('\n').toStdString();
    allocate({"2026-04"});
    // CC2 has been charged four months: 4 × 200,000 = 800,000 on 6422, and 1,200,000 - 800,000 =
    // 400,000 left on 242. The drill's purchase and its void cancel out.
    EXPECT_EQ(balance("242"), 400000);
    EXPECT_EQ(balance("6422"), 800000);
    // Each issue the check finds becomes a failure with its own text, so the output says what does
    // not agree instead of giving a bare count.
    for (const CheckIssue& i : data_check::check_asset_and_tool_accounts(*office))
        ADD_FAILURE() << i.category.toStdString() << ": " << i.message.toStdString();
}

// A file an earlier release wrote: two bank receipts of two rates read by
// the order of their lines (8 % and an unknown rate), one voided before the
// upgrade, the other after it. Upgraded, both and their voids read as the
// form proposes; their month travels to the head office with those rows.
TEST_F(BranchTransfer, VoidsOfAnUpgradedFileImportWithTheirRows) {
    app_clock::set_today(QDate(2025, 4, 30));
    catalogues(conn);
    const qint64 customer = id_of(conn, "partners", "KH01");
    // Posts the receipt as usual and then puts the register rows of the earlier release in place
    // of its own. The books end up as that release left them, with lines that record no rate.
    const auto stored = [&](const QString& no, const QString& date) {
        const qint64 id =
            voucher_approval::submit_or_post(
                conn, "BC", no, date, QString("Bán hàng"), customer,
                {{"112", "511", 10000000}, {"112", "511", 5000000}, {"112", "3331", 1000000}, {"112", "3331", 250000}},
                std::nullopt)
                .voucher_id;
        // Posting has just written rows by the present reading. They must go first, or the voucher
        // would have both readings at once.
        db::exec(conn, "DELETE FROM vat_invoices WHERE voucher_id = ?", {id});
        // The earlier reading puts all 15,000,000 of goods under '8' with 1,000,000 of VAT, and
        // the other 250,000 under no rate with no goods. The voucher's number stands where the
        // invoice's belongs, and one date serves for both the invoice and the period.
        db::exec(conn,
                 "INSERT INTO vat_invoices (voucher_id, side, kind, invoice_no, invoice_date, period_date, "
                 "partner_id, tax_code, rate, goods, vat) VALUES (?1, 'output', 'invoice', ?2, ?3, ?3, ?4, '', '8', "
                 "15000000, 1000000), (?1, 'output', 'invoice', ?2, ?3, ?3, ?4, '', '', 0, 250000)",
                 {id, no, date, customer});
        return id;
    };
    const qint64 first = stored("BC001", "2025-04-02");
    const qint64 second = stored("BC002", "2025-04-03");
    // Voided before the upgrade, so this void copies the earlier rows and has to be corrected
    // along with its voucher. The void of BC002 comes after the upgrade and copies rows that are
    // already right.
    general_ledger_extras::void_voucher(conn, first, "2025-04-10", "HDH001", "Ghi trùng");
    // Sets the mark of the file back to 9, so that migrate takes it for an earlier file and has
    // its later steps to run over the rows stored above.
    db::exec(conn, "PRAGMA user_version = 9");
    db::migrate(conn);
    general_ledger_extras::void_voucher(conn, second, "2025-04-11", "HDH002", "Ghi trùng");
    const QStringList branch = register_rows(conn);
    // Both receipts must now read 10,000,000 at 10 % with 1,000,000 of VAT, and no invoice number.
    // The pattern uses %2 twice, and one call of arg fills in both dates.
    for (const QString& no : {"BC001", "BC002"}) {
        EXPECT_TRUE(branch.contains(QString("%1|output|invoice|10|10000000.0|1000000.0|||2025-04-0%2|2025-04-0%2||")
                                        .arg(no)
                                        .arg(no == QString("BC001") ? 2 : 3)))
            << branch.join('\n').toStdString();
    }
    // 250,000 is 5 % of 5,000,000, the second line of goods. The void made before the upgrade
    // shows this rate just like the one made after it.
    EXPECT_TRUE(branch.contains("HDH001|output|void|5|-5000000.0|-250000.0|||2025-04-02|2025-04-10|BC001|BC001"))
        << branch.join('\n').toStdString();
    EXPECT_TRUE(branch.contains("HDH002|output|void|5|-5000000.0|-250000.0|||2025-04-03|2025-04-11|BC002|BC002"))
        << branch.join('\n').toStdString();

    const QString path = tmp.path("thang4.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2025-04-01", "2025-04-30", path), 4);
    auto office = second_branch();
    catalogues(*office);
    const BranchImportResult r = branch_transfer::import_vouchers(*office, path);
    EXPECT_EQ(r.imported, 4);
    EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();
    // The head office must end up with the same rows, although the journal lines in the file
    // record no rates.
    EXPECT_EQ(register_rows(*office), branch);
    const vat_invoices::Declaration april = vat_invoices::declaration(*office, "2025-04-01", "2025-04-30");
    EXPECT_DOUBLE_EQ(april.output, 0);
    // Receipts and voids cancel out rate by rate, and a rate left at nothing is not listed at all,
    // so the table is empty and not full of zeros.
    EXPECT_TRUE(april.output_by_rate.empty());
    EXPECT_TRUE(vat_invoices::mismatches(*office).empty());
    // The books that were upgraded and then wrote the file recognise all four vouchers as their
    // own.
    EXPECT_EQ(branch_transfer::import_vouchers(conn, path).skipped, 4);
}

// Ten vouchers in one file, of which one goes in and one is skipped. The other eight are refused
// for eight different reasons, and the counts and the voucher numbers afterwards show that none of
// them left a part behind.
TEST_F(BranchTransfer, VouchersRefusedOneByOneLeaveNothingOfThemselves) {
    catalogues(conn);
    // An existing PT001 of the same date. The file brings the number again with another type,
    // which must be an error and not a duplicate to skip.
    voucher_approval::submit_or_post(conn, "PT", "PT001", "2024-02-01", std::nullopt, id_of(conn, "partners", "KH01"),
                                     {{"111", "131", 5}}, std::nullopt);
    // T1 is dated 05/01 and falls into the locked period; the other vouchers are of February and
    // are not touched by it.
    db::set_locked_until(conn, "2024-01-10");
    // The partner and the moves are put in as raw JSON, so a caller writes null, or the code with
    // its own quotes. All the values go through one call of arg, so a % inside one of them would
    // not be filled in by the next.
    const auto voucher = [](const QString& no, const QString& type, const QString& date, const QString& partner,
                            const QString& account, const QString& moves) {
        return QStringLiteral(R"({"voucher_no": "%1", "voucher_type": "%2", "voucher_date": "%3", "partner_code": %4,
            "lines": [{"debit_account": "%5", "credit_account": "331", "amount": 100}], "moves": [%6]})")
            .arg(no, type, date, partner, account, moves);
    };
    // Each faulty move below is this text with one word replaced, so it differs from the move that
    // goes in with OK1 in one thing only.
    const QString in_move = R"({"item_code": "HH01", "move_date": "2024-02-05", "move_type": "IN", "quantity": 2,
        "unit_cost": 50, "warehouse_code": null})";
    const QStringList list = {
        voucher("T1", "PKT", "2024-01-05", "null", "156", ""),
        voucher("T2", "PKT", "2024-02-05", "\"KH99\"", "156", ""),
        voucher("T3", "PKT", "2024-02-05", "null", "156", QString(in_move).replace("HH01", "HH99")),
        voucher("T4", "PKT", "2024-02-05", "null", "156", QString(in_move).replace("null", "\"KHO99\"")),
        voucher("T5", "PKT", "2024-02-05", "null", "9999", ""),
        voucher("T6", "PKT", "2024-02-05", "null", "156", QString(in_move).replace("IN", "OUT")),
        voucher("T7", "PKT", "2024-02-05", "null", "156", in_move),
        voucher("PT001", "PC", "2024-02-01", "null", "156", ""),
        voucher("OK1", "PKT", "2024-02-05", "\"NCC01\"", "156", in_move),
        voucher("OK1", "PKT", "2024-02-05", "null", "156", ""),
    };
    const QString before = counts(conn);
    const BranchImportResult r = branch_transfer::import_vouchers(
        conn, write("loi.json", ("{\"vouchers\": [" + list.join(",\n") + "]}").toUtf8()));
    EXPECT_EQ(r.imported, 1);
    // The second OK1 has the number, type and date of the first, so it is skipped. Its partner is
    // null with a line on 331, which would be refused as T7 is, so duplicates are recognised
    // before that check.
    EXPECT_EQ(r.skipped, 1);
    const QStringList got = errors(r);
    // An assertion, since the lines below read the list by position. T1 and T3 to T6 name no
    // partner for 331 either, yet each is told of its own fault: the check of the partner comes
    // after the others, and the messages depend on that order.
    ASSERT_EQ(got.size(), 8) << got.join('\n').toStdString();
    EXPECT_EQ(got[0], "T1: Ngày 05/01/2024 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(got[1], "T2: Không tìm thấy đối tượng mã 'KH99' trong hệ thống đích.");
    EXPECT_EQ(got[2], "T3: Không tìm thấy vật tư/hàng hóa mã 'HH99' trong hệ thống đích.");
    EXPECT_EQ(got[3], "T4: Không tìm thấy kho mã 'KHO99' trong hệ thống đích.");
    EXPECT_EQ(got[4], "T5: Không tìm thấy tài khoản '9999' trong hệ thống đích.");
    EXPECT_TRUE(got[5].startsWith("T6: Không thể nhập chứng từ T6: tồn kho của ")) << got[5].toStdString();
    // A payable names its supplier: refused with its stock move.
    EXPECT_EQ(got[6], "T7: Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    EXPECT_EQ(got[7], "PT001: Số chứng từ 'PT001' đã có trong sổ với loại hoặc ngày khác.");
    // Only OK1 went in: its voucher, its line and its move.
    const QStringList after = counts(conn).split('/');
    const QStringList was = before.split('/');
    // The fourth figure, the audit log, is left out of these checks; the first three grew by one
    // each.
    EXPECT_EQ(after[0].toInt() - was[0].toInt(), 1);
    EXPECT_EQ(after[1].toInt() - was[1].toInt(), 1);
    EXPECT_EQ(after[2].toInt() - was[2].toInt(), 1);
    EXPECT_EQ(db::scalar(conn,
                         "SELECT jl.amount FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                         "WHERE v.voucher_no = 'OK1'")
                  .toDouble(),
              100);
    // The counts could hide one voucher that stayed in place of another. This looks for the
    // refused numbers themselves.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no LIKE 'T%'").toInt(), 0);

    // Administrators only.
    tmp.login_as_role("user");
    // The file was written above and can be read, so the refusal is about the user's right and not
    // about the file.
    EXPECT_EQ(refusal_message([&] { branch_transfer::import_vouchers(conn, tmp.path("loi.json")); }),
              session::NO_RIGHT_MESSAGE);
}

// A table of files with one fault each, all imported into the same books. Faults in the bytes, in
// the syntax, in the kinds of values and in what the values mean all end the same way: one
// message, with the counts as they were.
TEST_F(BranchTransfer, ABadOrHostileFileIsRefusedAsAWholeAndChangesNothing) {
    catalogues(conn);
    // A valid voucher that stands first in the files built by the helper below. An import that
    // wrote while it was still reading would leave G1 behind, and the counts would show it.
    const QByteArray good = R"({"voucher_no": "G1", "voucher_date": "2024-02-05", "voucher_type": "PKT",
        "lines": [{"debit_account": "156", "credit_account": "331", "amount": 10}]})";
    // The faulty voucher always comes second, which is why the messages speak of the second
    // voucher or element.
    const auto file = [&](const QByteArray& voucher) { return "{\"vouchers\": [" + good + ", " + voucher + "]}"; };
    const auto move = [&](const QByteArray& fields) {
        return file(R"({"voucher_no": "X1", "voucher_date": "2024-02-05", "voucher_type": "PKT", "moves": [{)" +
                    fields + "}]}");
    };
    // A complete move with nothing wrong in it. Each case replaces one value or adds one key, so
    // the message can only be about that change.
    const QByteArray move_ok =
        R"("item_code": "HH01", "move_date": "2024-02-05", "move_type": "IN", "quantity": 1, "unit_cost": 1)";
    // The last field is a part of the message and not all of it. For 1e999 it is just the common
    // beginning: the number must be refused, whatever the reason given.
    const struct {
        const char* name;
        QByteArray bytes;
        QString message_part;
    } cases[] = {
        {"bom", "\xEF\xBB\xBF{\"vouchers\": []}", "dấu BOM"},
        {"cut", "{\"vouchers\": [", "không phải văn bản JSON đúng cú pháp"},
        {"utf8", "{\"vouchers\": [{\"voucher_no\": \"\xC3\x28\"}]}", "không phải văn bản UTF-8"},
        {"root", "[]", "gốc của file phải là một đối tượng JSON."},
        {"list", "{\"vouchers\": \"PT001\"}", "'vouchers' của file phải là một danh sách."},
        {"element", file("7"), "phần tử thứ 2 của 'vouchers' của file không phải là đối tượng JSON."},
        {"no number", file(R"({"voucher_date": "2024-02-05", "voucher_type": "PT"})"),
         "thiếu 'voucher_no' của chứng từ thứ 2."},
        {"number kind", file(R"({"voucher_no": 12, "voucher_date": "2024-02-05", "voucher_type": "PT"})"),
         "'voucher_no' của chứng từ thứ 2 phải là chuỗi ký tự."},
        {"date", file(R"({"voucher_no": "X1", "voucher_date": "2024-02-30", "voucher_type": "PT"})"),
         "'voucher_date' của chứng từ thứ 2 (X1) '2024-02-30' không phải ngày có thật dạng yyyy-MM-dd."},
        {"lines", file(R"({"voucher_no": "X1", "voucher_date": "2024-02-05", "voucher_type": "PT", "lines": null})"),
         "'lines' của chứng từ thứ 2 (X1) phải là một danh sách."},
        {"amount kind", file(R"({"voucher_no": "X1", "voucher_date": "2024-02-05", "voucher_type": "PT",
                  "lines": [{"debit_account": "111", "credit_account": "131", "amount": "250"}]})"),
         "'amount' của định khoản thứ 1 của chứng từ thứ 2 (X1) phải là một số hữu hạn."},
        {"huge", file(R"({"voucher_no": "X1", "voucher_date": "2024-02-05", "voucher_type": "PT",
                  "lines": [{"debit_account": "111", "credit_account": "131", "amount": 1e999}]})"),
         "File dữ liệu chi nhánh bad.json không hợp lệ: "},
        {"move type", move(QByteArray(move_ok).replace("\"IN\"", "\"XX\"")),
         "'move_type' của dòng kho thứ 1 của chứng từ thứ 2 (X1) phải là \"IN\" hoặc \"OUT\"."},
        {"quantity", move(QByteArray(move_ok).replace("\"quantity\": 1", "\"quantity\": -1")),
         "'quantity' của dòng kho thứ 1 của chứng từ thứ 2 (X1) phải lớn hơn 0."},
        {"move date", move(QByteArray(move_ok).replace("2024-02-05", "05/02/2024")), "không phải ngày có thật"},
        // Value-only moves come as an out and an in of the same units.
        {"value only", move(move_ok + R"(, "value_only": 1)"),
         "'value_only' của dòng kho thứ 1 của chứng từ thứ 2 (X1) phải là true hoặc false."},
        {"value only alone", move(move_ok + R"(, "value_only": true)"),
         "chứng từ thứ 2 (X1) có dòng kho chỉ điều chỉnh giá trị (value_only) của mã 'HH01' ngày 2024-02-05, số "
         "lượng 1.0 không đi thành cặp"},
        {"value only pair of two quantities",
         move(move_ok + R"(, "value_only": true}, {)" +
              QByteArray(move_ok).replace("\"IN\"", "\"OUT\"").replace("\"quantity\": 1", "\"quantity\": 2") +
              R"(, "value_only": true)"),
         "không đi thành cặp xuất và nhập cùng mặt hàng, kho, ngày và số lượng."},
        {"deep", "{\"vouchers\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
         "các mảng và đối tượng lồng nhau quá 64 cấp; file không được đọc."},
    };
    const QString before = counts(conn);
    // The same file name is used for each case, so the beginning of the message is the same
    // throughout. The case's name goes into the trace to tell them apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message =
            refusal_message([&] { branch_transfer::import_vouchers(conn, write("bad.json", c.bytes)); });
        EXPECT_TRUE(message.startsWith("File dữ liệu chi nhánh bad.json không hợp lệ: ")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.message_part)) << message.toStdString();
        // Compared with the counts from before the loop, audit log included, so a refused file
        // leaves no trace there either.
        EXPECT_EQ(counts(conn), before);
    }
    // A file that cannot be opened gets a message of its own, without the beginning used for a bad
    // content.
    EXPECT_EQ(refusal_message([&] { branch_transfer::import_vouchers(conn, tmp.path("khong_co.json")); }),
              "Không mở được file khong_co.json.");
    // A root without the list holds nothing to import.
    const BranchImportResult empty = branch_transfer::import_vouchers(conn, write("rong.json", "{}"));
    // The sum is zero only if all three parts are: nothing imported, nothing skipped and no error.
    // An object without the list is accepted as empty.
    EXPECT_EQ(empty.imported + empty.skipped + static_cast<int>(empty.errors.size()), 0);
}

}  // namespace

namespace {

// The export applies the receiver's limit before it leaves a file behind, so the branch learns of
// it at once and not the head office after the file was sent.
TEST_F(BranchTransfer, ARangeTooLargeForTheReceiverIsNotExported) {
    // One voucher of 400,001 lines, five values each: past the values the
    // import reads. Written past the triggers of this throw-away file, which
    // would take the test a while.
    for (const db::Row& t : db::query(conn,
                                      "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN "
                                      "('vouchers', 'journal_lines')"))
        db::exec(conn, QStringLiteral("DROP TRIGGER \"%1\"").arg(t.text("name")));
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PKT001', '2024-03-05', 'PKT')");
    // The recursive query counts from 1 to 400,001 and makes one line for each. At five values a
    // line that is 2,000,005, just past 2,000,000, whatever the voucher itself adds.
    db::exec(conn,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400001) "
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
             "SELECT (SELECT id FROM vouchers WHERE voucher_no = 'PKT001'), '642', '111', 1000 FROM n");
    const QString path = tmp.path("thang_3.json");
    // The message counts vouchers, here a single one, although its lines are what make the file
    // too large.
    EXPECT_EQ(refusal_message([&] { branch_transfer::export_vouchers(conn, "2024-03-01", "2024-03-31", path); }),
              "Các chứng từ từ 2024-03-01 đến 2024-03-31 (1 chứng từ) quá nhiều cho một file dữ liệu chi nhánh, bên "
              "nhận không đọc được: hãy xuất thành nhiều file, mỗi file một khoảng ngày ngắn hơn.");
    // Not even an empty or partial file may remain, since somebody could send it on.
    EXPECT_FALSE(QFile::exists(path));
}

// One voucher carries the three things that texts from outside bring along: accents stored as
// separate marks, a direction override, and a tab and a line end inside a note. It is read first
// and imported from the result of the reading.
TEST_F(BranchTransfer, TextsAreStoredCleanedAndTheReadingAloneWritesNothing) {
    catalogues(conn);
    // Composed, without the direction override that would turn it around on
    // screen, on one line: as the other readers of outside texts keep theirs.
    const QString decomposed = QString("Nhập xi măng").normalized(QString::NormalizationForm_D);
    const QByteArray json = (R"({"vouchers": [{"voucher_no": "C1", "voucher_date": "2024-02-05", "voucher_type": "PKT",
        "description": "\u202e)" +
                             decomposed +
                             R"(", "lines": [{"debit_account": "156", "credit_account": "1111",
        "amount": 10, "note": "Dòng\tmột\ndòng hai"}]}]})")
                                .toUtf8();
    // Read first, written afterwards: the path a screen takes.
    const QString before = counts(conn);
    const branch_transfer::BranchFile file = branch_transfer::read_branch_file(write("nfd.json", json));
    EXPECT_EQ(counts(conn), before);  // nothing written by the reading
    // This form of the import takes what was read, not a path, so the file is not opened a second
    // time between the two steps.
    const BranchImportResult r = branch_transfer::import_vouchers(conn, file);
    EXPECT_EQ(r.imported, 1) << errors(r).join('\n').toStdString();
    // The text is compared with the plain form: the override is gone and the accents are joined to
    // their letters again. In a voucher number the same character would refuse the file instead.
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no = 'C1'").toString(), "Nhập xi măng");
    // The tab and the line end each became one blank, so the note stays on one line.
    EXPECT_EQ(db::scalar(conn, "SELECT note FROM journal_lines WHERE note LIKE 'Dòng%'").toString(),
              "Dòng một dòng hai");
}

// A branch's voucher moving goods passes the value guard of the stock as a
// posting does: one taking goods from a warehouse that does not hold them
// (the item's total does), or taking out more value than the goods hold, is
// refused with nothing of it written; the others go in.
TEST_F(BranchTransfer, AVoucherLeavingAWarehouseShortOrGoodsBelowNothingIsRefused) {
    catalogues(conn);
    // Both warehouses use account 156, so they differ for the stock check by their goods and not
    // by their account.
    db::exec(conn,
             "INSERT INTO warehouses (code, name, account_code) VALUES ('KA', 'Kho A', '156'), "
             "('KB', 'Kho B', '156')");
    // The date %2 is used for the voucher and for its move alike. The cost is a number and is
    // filled in by a second call of arg, with the warehouse after it.
    const auto voucher = [](const QString& no, const QString& date, const QString& type, double cost,
                            const QString& warehouse) {
        return QStringLiteral(R"({"voucher_no": "%1", "voucher_type": "PKT", "voucher_date": "%2",
            "partner_code": "NCC01", "lines": [{"debit_account": "156", "credit_account": "331", "amount": 100}],
            "moves": [{"item_code": "HH01", "move_date": "%2", "move_type": "%3", "quantity": 5, "unit_cost": %4,
            "warehouse_code": "%5"}]})")
            .arg(no, date, type)
            .arg(cost)
            .arg(warehouse);
    };
    // IN1 and IN2 put 10 units worth 1,000 into KA. W1 takes 5 from KB, which has none. V1 takes 5
    // units at 500, or 2,500, and would leave 5 units worth -1,500. OK1 takes 5 at 100 and leaves
    // 500.
    const QStringList list = {
        voucher("IN1", "2024-02-05", "IN", 100, "KA"),  voucher("IN2", "2024-02-05", "IN", 100, "KA"),
        voucher("W1", "2024-02-06", "OUT", 100, "KB"),  voucher("V1", "2024-02-07", "OUT", 500, "KA"),
        voucher("OK1", "2024-02-08", "OUT", 100, "KA"),
    };
    const BranchImportResult r = branch_transfer::import_vouchers(
        conn, write("kho.json", ("{\"vouchers\": [" + list.join(",\n") + "]}").toUtf8()));
    const QStringList got = errors(r);
    ASSERT_EQ(got.size(), 2) << got.join('\n').toStdString();
    EXPECT_EQ(
        got[0].toStdString(),
        "W1: Không thể nhập chứng từ W1: kho KB - Kho B sẽ thiếu 'HH01 - Gạo' (tồn -5.0) vào cuối ngày 06/02/2024. "
        "Hãy điều chỉnh các phiếu xuất liên quan trước.");
    // The quantity alone would pass, since 5 units remain. It is the value that falls below zero:
    // 1,000 - 2,500 = -1,500.
    EXPECT_EQ(got[1].toStdString(),
              "V1: Không thể nhập chứng từ V1: giá trị tồn kho của 'HH01 - Gạo' sẽ âm (-1,500 đồng) vào cuối ngày "
              "07/02/2024 (chứng từ trong ngày: V1). Hãy điều chỉnh các phiếu liên quan trước.");
    // OK1 is later than both refused vouchers and still goes in, so nothing of theirs was left to
    // count against it.
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no IN ('W1', 'V1')").toInt(), 0);
    // TOTAL gives 0 and not NULL when there are no rows, so a failure shows a figure. The 500 is
    // what came in, 1,000, less what OK1 took.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT TOTAL(CASE WHEN move_type='IN' THEN 1 ELSE -1 END * quantity * unit_cost) "
                         "FROM inventory_moves")
                  .toDouble(),
              500);
}

// A later purchase cost and a purchase price reduction change the value of
// the goods held through an out and an in of the same units, which every
// report of quantities counts as none: the head office reads them as the
// branch did, in its stock in/out summary, on its stock card and in the
// value check of a later change (a reduction's split).
TEST_F(BranchTransfer, ValueOnlyMovesArriveAsTheBranchRecordedThem) {
    app_clock::set_today(QDate(2025, 4, 10));
    catalogues(conn);
    const qint64 item = id_of(conn, "items", "HH01");
    const qint64 supplier = id_of(conn, "partners", "NCC01");
    // 10 units at 100,000, so the stock starts at 1,000,000. The sale below takes 4 of them at
    // that cost, 400,000, and leaves 6 worth 600,000.
    const qint64 receipt =
        trading_vouchers::purchase_in(conn, item, 10, 100000, 10, supplier, "2025-03-01", "PNM001", std::nullopt);
    trading_vouchers::sales_invoice(conn, item, 4, 150000, 10, id_of(conn, "partners", "KH01"), "2025-03-10", "HDBH001",
                                    QString("Bán gạo"));
    // 6 of the 10 held: 360,000 into the stock; then 300,000 off them.
    trading_vouchers::allocate_purchase_cost(conn, receipt, 600000, "111", "2025-03-12", "PCPM001",
                                             QString("Vận chuyển"));
    // Takes 300,000 off the goods held without changing their number. With 360,000 added by the
    // cost before, the 6 units end at 600,000 + 360,000 - 300,000 = 660,000.
    trading_vouchers::purchase_discount(conn, item, 300000, 0, supplier, "2025-03-15", "GGHM001", QString("Giảm giá"));
    const QString path = tmp.path("thang3.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2025-03-01", "2025-03-31", path), 4);
    // Each of the two pairs' moves says so, after its rate; no other does.
    const QByteArray bytes = read(path);
    // Two vouchers change a value only, each through one move out and one in, which makes four
    // marked moves. The text searched for includes the closing brace, so the mark must also be the
    // last key of its move.
    EXPECT_EQ(bytes.count("\"vat_rate\": null,\n          \"value_only\": true\n        }"), 4);
    // The same count without the surrounding text: the receipt's and the sale's moves do not carry
    // the key, not even as false.
    EXPECT_EQ(bytes.count("value_only"), 4);
    auto other = second_branch();
    catalogues(*other);
    const BranchImportResult r = branch_transfer::import_vouchers(*other, path);
    EXPECT_EQ(r.imported, 4);
    EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();

    // Figures in whole units, one blank apart.
    const auto figures = [](std::initializer_list<double> list) {
        // Figures are rounded to whole units, so the texts compare what a reader of the report
        // sees, not the last digits of a double.
        QStringList out;
        for (const double f : list) out << QString::number(f, 'f', 0);
        return out.join(' ');
    };
    // Per item: received, issued and closing, quantity and value.
    const auto summary = [&](db::Connection& c) {
        QStringList out;
        for (const auto& row : inventory_reports::stock_in_out_balance(c, "2025-03-01", "2025-03-31"))
            out << row.code + ' ' +
                       figures({row.in_qty, row.in_val, row.out_qty, row.out_val, row.closing_qty, row.closing_val});
        return out.join('\n').toStdString();
    };
    // Per row: quantity, value, running quantity and value, value-only.
    const auto card = [&](db::Connection& c) {
        QStringList out;
        for (const stock_card::Row& row : stock_card::rows(c, id_of(c, "items", "HH01")))
            out << row.voucher_no + ' ' +
                       figures({row.quantity, row.value, row.running_quantity, row.running_value,
                                row.value_only ? 1.0 : 0.0});
        return out.join('\n').toStdString();
    };
    // The received value is 1,000,000 + 360,000 - 300,000 = 1,060,000 for 10 units. Had the pairs
    // been counted as ordinary moves, the quantities in and out would be larger than 10 and 4.
    EXPECT_EQ(summary(conn), "HH01 10 1060000 4 400000 6 660000");
    EXPECT_EQ(summary(*other), summary(conn));
    // The pairs appear as one row each, with quantity 0, their net value and a 1 at the end. The
    // running quantity stays at 6 through both of them.
    EXPECT_EQ(card(conn),
              "PNM001 10 1000000 10 1000000 0\nHDBH001 4 -400000 6 600000 0\nPCPM001 0 360000 6 960000 1\n"
              "GGHM001 0 -300000 6 660000 1");
    EXPECT_EQ(card(*other), card(conn));

    // A sale dated before the reduction would change its split: refused at
    // the head office as at the branch, naming it.
    const auto back_dated_sale = [this](db::Connection& c) {
        // A sale of all 6 units on 14/03, one day before the reduction. It is refused and writes
        // nothing, so it can be tried several times with the same result.
        return refusal_message([&] {
            trading_vouchers::sales_invoice(c, id_of(c, "items", "HH01"), 6, 150000, 10, id_of(c, "partners", "KH01"),
                                            "2025-03-14", "HDBH002", QString("Bán gạo"));
        });
    };
    EXPECT_TRUE(back_dated_sale(conn).contains("GGHM001")) << back_dated_sale(conn).toStdString();
    EXPECT_EQ(back_dated_sale(*other).toStdString(), back_dated_sale(conn).toStdString());
}

// A later purchase cost travels with its shares of the receipts: at the head
// office, whose opening holds 100 units of the item, the receipt cannot be
// deleted while the cost stands, as at the branch, and the data check finds
// nothing. A file of an earlier release brings the cost without them, which
// the data check names; shares that do not add up to the cost's lines, or a
// receipt the books lack, are refused.
TEST_F(BranchTransfer, ALaterCostArrivesTiedToItsReceipt) {
    app_clock::set_today(QDate(2025, 4, 10));
    catalogues(conn);
    const qint64 receipt =
        trading_vouchers::purchase_in(conn, id_of(conn, "items", "HH01"), 10, 100000, 10,
                                      id_of(conn, "partners", "NCC01"), "2025-03-01", "PNM001", std::nullopt);
    // All 10 units are still in stock on that day, so the whole 700,000 goes into the value of the
    // goods and into one share.
    trading_vouchers::allocate_purchase_cost(conn, receipt, 700000, "111", "2025-03-05", "PCPM001",
                                             QString("Vận chuyển"));
    const QString path = tmp.path("thang3.json");
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2025-03-01", "2025-03-31", path), 2);
    const QByteArray bytes = read(path);
    // The share names its receipt by voucher number and its goods by item code, which the head
    // office can look up in its own books. The text is compared with its indent, because the
    // alterations below depend on it.
    EXPECT_TRUE(
        bytes.contains("      \"vat_invoices\": [],\n"
                       "      \"cost_allocations\": [\n"
                       "        {\n"
                       "          \"receipt_no\": \"PNM001\",\n"
                       "          \"receipt_move\": 1,\n"
                       "          \"item_code\": \"HH01\",\n"
                       "          \"amount\": 700000.0\n"
                       "        }\n"
                       "      ]\n"
                       "    }"))
        << bytes.toStdString();
    // The receipt has no shares and does not carry the key, not even as an empty list.
    EXPECT_EQ(bytes.count("cost_allocations"), 1);

    // This helper does not remove an earlier file. Before a second call the test closes the
    // connection and removes the database itself.
    const auto head_office = [this] {
        auto c = second_branch();
        catalogues(*c);
        // An opening of 100 units older than the receipt. The item's stock would still be enough
        // if the receipt's 10 units went, so a refusal to delete it must come from the cost and
        // not from a shortage.
        opening_balance::set_item_opening_balance(*c, id_of(*c, "items", "HH01"), 100, 50000, "2024-12-31",
                                                  inventory::default_warehouse_id(*c));
        return c;
    };
    // Tries to delete the receipt and returns the message, looking it up by number because each
    // database has its own ids.
    const auto deletion = [](db::Connection& c) {
        return refusal_message([&] {
            stock_guard::delete_voucher(
                c, db::scalar(c, "SELECT id FROM vouchers WHERE voucher_no='PNM001'").toLongLong());
        });
    };
    auto other = head_office();
    BranchImportResult r = branch_transfer::import_vouchers(*other, path);
    EXPECT_EQ(r.imported, 2);
    EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();
    // Follows the stored share from the cost through the stock move to the receipt. The join works
    // only if the share points at a move of this database.
    EXPECT_EQ(db::scalar(*other,
                         "SELECT r.voucher_no || ' ' || a.amount || ' ' || a.in_receipt_cost FROM "
                         "purchase_cost_allocations a JOIN vouchers v ON v.id = a.voucher_id "
                         "JOIN inventory_moves m ON m.id = a.move_id JOIN vouchers r ON r.id = m.voucher_id "
                         "WHERE v.voucher_no = 'PCPM001'")
                  .toString(),
              "PNM001 700000.0 0");
    EXPECT_EQ(deletion(conn).toStdString(),
              "Chứng từ này đã được phân bổ chi phí mua ở phiếu 'PCPM001'. Hãy xóa phiếu chi phí mua đó trước khi xóa, "
              "sửa hoặc hủy chứng từ.");
    EXPECT_EQ(deletion(*other).toStdString(), deletion(conn).toStdString());
    EXPECT_TRUE(data_check::check_purchase_cost_links(*other).empty());

    // The same file as an earlier release wrote it.
    QByteArray earlier = bytes;
    const qsizetype from = earlier.indexOf(",\n      \"cost_allocations\"");
    // Cuts from the comma before the key to the end of the line that closes its list: six blanks,
    // a bracket and a line end, hence the 8. The next line puts back the one line end that was cut
    // with the comma.
    earlier.remove(from, earlier.indexOf("      ]\n", from) + 8 - from);
    earlier.insert(from, "\n");
    ASSERT_FALSE(earlier.contains("cost_allocations"));
    {
        // The connection must be closed before its file is removed, because the new head office
        // uses the same path.
        other.reset();
        QFile::remove(tmp.path("chi_nhanh_2.db"));
        auto old_file = head_office();
        r = branch_transfer::import_vouchers(*old_file, write("cu.json", earlier));
        EXPECT_EQ(r.imported, 2);
        // Both vouchers were imported, so a cost without shares is not refused. It is left to the
        // data check to name it, and it must name this one and nothing else.
        const auto found = data_check::check_purchase_cost_links(*old_file);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(
            found[0].message.startsWith("Phiếu phân bổ chi phí mua hàng PCPM001 ngày 05/03/2025 không ghi "
                                        "phân bổ"));
    }

    // Shares that say another figure than the lines: the file is refused.
    QByteArray other_share = bytes;
    // The line end is part of the text searched for. On a journal line the amount is followed by a
    // comma, so only the share changes and its 600,000 no longer matches the 700,000 of the lines.
    other_share.replace("\"amount\": 700000.0\n", "\"amount\": 600000.0\n");
    EXPECT_EQ(refusal_message([&] { branch_transfer::read_branch_file(write("sai.json", other_share)); }).toStdString(),
              "File dữ liệu chi nhánh sai.json không hợp lệ: chứng từ thứ 2 (PCPM001) phân bổ chi phí mua hàng 600,000 "
              "đồng vào các phiếu nhập, nhưng các định khoản của chứng từ ghi 700,000 đồng.");

    // The cost alone, into books without its receipt.
    const QString cost_only = tmp.path("chi_phi.json");
    // The range starts on 05/03, the day of the cost, and leaves out the receipt of 01/03.
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2025-03-05", "2025-03-31", cost_only), 1);
    // The office of the earlier file was closed at the end of its block, so the path is free for a
    // third one.
    QFile::remove(tmp.path("chi_nhanh_2.db"));
    auto bare = head_office();
    r = branch_transfer::import_vouchers(*bare, cost_only);
    // The goods are known here and there is stock from the opening, but the receipt itself is not
    // there. The cost is refused by name instead of being spread over other goods.
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(errors(r), QStringList{"PCPM001: Không tìm thấy phiếu nhập 'PNM001' (phiếu được phân bổ chi phí mua "
                                     "hàng) trong hệ thống đích. Hãy nhập chứng từ đó trước."});
}

// A later cost's shares must fit what the file says of it: its moves raise
// HH01's goods by 700,000, which a share of HH02's receipt, or a share held
// inside the receipt's unit cost, does not account for; a receipt that came
// in after the cost cannot take it. Each is refused and nothing of it
// written.
TEST_F(BranchTransfer, LaterCostSharesThatDoNotFitTheCostAreRefused) {
    app_clock::set_today(QDate(2025, 4, 10));
    catalogues(conn);
    // A second item with a receipt of its own, in the same quantity and price as the first, so a
    // share can be turned to it without any other figure changing.
    items::add_item(conn, {"HH02", "Muối", "kg", "156"});
    const qint64 receipt =
        trading_vouchers::purchase_in(conn, id_of(conn, "items", "HH01"), 10, 100000, 10,
                                      id_of(conn, "partners", "NCC01"), "2025-03-01", "PNM001", std::nullopt);
    trading_vouchers::purchase_in(conn, id_of(conn, "items", "HH02"), 10, 100000, 10, id_of(conn, "partners", "NCC01"),
                                  "2025-03-01", "PNM002", std::nullopt);
    trading_vouchers::allocate_purchase_cost(conn, receipt, 700000, "111", "2025-03-05", "PCPM001",
                                             QString("Vận chuyển"));
    const QString path = tmp.path("thang3.json");
    ASSERT_EQ(branch_transfer::export_vouchers(conn, "2025-03-01", "2025-03-31", path), 3);
    const QByteArray bytes = read(path);
    // The share as it stands in the file, line ends and indent included. A replacement that found
    // nothing would leave a good file, hence the assertion after it.
    const QByteArray share =
        "\"receipt_no\": \"PNM001\",\n          \"receipt_move\": 1,\n          \"item_code\": \"HH01\"";
    ASSERT_TRUE(bytes.contains(share));

    // In both cases the shares still add up to the 700,000 of the cost's lines. What fails is the
    // comparison item by item: the moves raise HH01 by 700,000 and the shares that count for it
    // come to 0.
    const struct {
        QByteArray from, to;
        const char* refusal;
    } cases[] = {
        {share, "\"receipt_no\": \"PNM002\",\n          \"receipt_move\": 1,\n          \"item_code\": \"HH02\"",
         "File dữ liệu chi nhánh sai.json không hợp lệ: chứng từ thứ 3 (PCPM001) tăng giá trị hàng tồn của mã 'HH01' "
         "thêm 700,000 đồng, nhưng chỉ phân bổ 0 đồng chi phí mua hàng vào các phiếu nhập mã đó."},
        {"\"amount\": 700000.0\n", "\"amount\": 700000.0,\n          \"in_receipt_cost\": true\n",
         "File dữ liệu chi nhánh sai.json không hợp lệ: chứng từ thứ 3 (PCPM001) tăng giá trị hàng tồn của mã 'HH01' "
         "thêm 700,000 đồng, nhưng chỉ phân bổ 0 đồng chi phí mua hàng vào các phiếu nhập mã đó."},
    };
    // Each case starts again from the exported bytes, so the alterations do not add up. The
    // reading alone refuses them, without a database.
    for (const auto& c : cases) {
        QByteArray changed = bytes;
        changed.replace(c.from, c.to);
        EXPECT_EQ(refusal_message([&] { branch_transfer::read_branch_file(write("sai.json", changed)); }).toStdString(),
                  c.refusal);
    }

    // The receipt dated after the cost in the head office's books.
    auto other = second_branch();
    catalogues(*other);
    items::add_item(*other, {"HH02", "Muối", "kg", "156"});
    QByteArray later = bytes;
    // Moves the receipt to 06/03, one day after the cost. The search includes the voucher's
    // number, so PNM002 keeps its date.
    later.replace("\"voucher_no\": \"PNM001\",\n      \"voucher_date\": \"2025-03-01\"",
                  "\"voucher_no\": \"PNM001\",\n      \"voucher_date\": \"2025-03-06\"");
    // The moves must follow, since it is the day the goods came in that the message compares. This
    // replaces the date in the moves of both receipts, but the cost's own moves are of 05/03 and
    // stay.
    later.replace("\"move_date\": \"2025-03-01\"", "\"move_date\": \"2025-03-06\"");
    const BranchImportResult r = branch_transfer::import_vouchers(*other, write("sau.json", later));
    // One error in the whole list: the receipts themselves are accepted with their later dates,
    // and only the cost that comes before its goods is refused.
    EXPECT_EQ(errors(r), QStringList{"PCPM001: Phiếu nhập 'PNM001' nhập kho ngày 06/03/2025, sau ngày phân bổ chi "
                                     "phí mua hàng (05/03/2025): chi phí không phân bổ được vào hàng chưa nhập."});
    EXPECT_TRUE(db::scalar(*other, "SELECT id FROM vouchers WHERE voucher_no = 'PCPM001'").isNull());
    // The cost's shares must be gone together with its voucher; none may stay behind pointing at a
    // receipt.
    EXPECT_EQ(db::scalar(*other, "SELECT COUNT(*) FROM purchase_cost_allocations").toInt(), 0);
}

}  // namespace

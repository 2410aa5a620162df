// Honest books through every writer of the register of VAT invoices: the
// data check finds nothing, its repair rebuilds nothing and leaves every row
// as the engine wrote it, and each month's declaration is what the hand
// figures say.
#include "admin/branch_transfer.h"
#include "admin/data_check.h"
#include "admin/import_excel.h"
#include "books_support.h"
#include "core/vat_invoices_declaration.h"
#include "core/vat_invoices_repair.h"
#include "einvoice/einvoice_booking.h"
#include "einvoice/einvoice_reconcile.h"
#include "einvoice_files.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "trading_books_fixture.h"

#include <QFile>

#include <functional>

using namespace testing_support;
namespace tv = trading_vouchers;
namespace gle = general_ledger_extras;

namespace {

// The fixture feeds the year's cases and reads back what they leave. An e-invoice is written to an
// XML file, parsed, and booked either as an expense or through a reconciliation list row;
// afterwards the register is read raw, for comparing rows before and after a repair, or month by
// month beside its declaration. The cases share one set of books, so each month starts from the
// credit the month before carried out.
class HonestBooks : public TradingBooks {
protected:
    // Goes through a real file, so the parser is exercised along with the booking. Amounts and
    // total are texts given by the caller and must agree with each other: goods of 2,000,000 with
    // VAT of 140,000 need a total of "2140000".
    einvoice_import::ParsedInvoice invoice(const QString& number, const QString& date,
                                           std::vector<einvoice_files::Line> lines,
                                           std::vector<einvoice_files::RateGroup> groups, const QString& total) {
        einvoice_files::Invoice file;
        file.number = number;
        file.date = date;
        file.lines = std::move(lines);
        file.summary = std::move(groups);
        file.total = total;
        // The file is named after the invoice number, so a number used twice would overwrite the
        // earlier file. The sold cases name the same path again: number "3" is hd3.xml.
        const QString path = tmp.path("hd" + number + ".xml");
        einvoice_files::write(path, einvoice_files::xml(file));
        return einvoice_import::parse_invoice_file(path);
    }
    // The invoice booked as an expense voucher on 6422, as the import screen books it.
    qint64 expense(const einvoice_import::ParsedInvoice& inv, const QString& date) {
        // Debits 6422 and credits 331, so account 6422 must have been added first. The voucher's
        // date is passed apart from the invoice's own date; the id returned lets the un-approval
        // case take the voucher back.
        return einvoice_booking::post_expense(
                   conn, inv, "PKT", date, supplier,
                   einvoice_booking::expense_lines(einvoice_booking::expense_summary(inv), "6422", "331",
                                                   einvoice_booking::expense_description(inv)))
            .voucher_id;
    }
    // Builds the reconciliation's list row straight from the parsed invoice, with no invoice list
    // to import. The path must be the one invoice() wrote for the same number.
    static einvoice_reconcile::InvoiceListRow sold_row(const einvoice_import::ParsedInvoice& inv, const QString& path) {
        einvoice_reconcile::InvoiceListRow r;
        r.invoice_no = inv.invoice_no;
        r.invoice_serial = inv.invoice_serial;
        r.invoice_date = inv.invoice_date;
        r.buyer_tax_code = inv.buyer_tax_code;
        r.buyer_name = inv.buyer_name;
        r.status = "Hóa đơn mới";
        r._lines = inv.lines;
        r._file_path = path;
        return r;
    }

    // Every column of every row, as the engine left it; without the row's
    // id, sorted, when `by_content`.
    QStringList register_rows(bool by_content = false) {
        QStringList out;
        for (const db::Row& r : db::query(conn, "SELECT * FROM vat_invoices ORDER BY id")) {
            QStringList cells;
            // Skipping column 0 relies on id being the first column of the table. The voucher's id
            // stays in the text, so a row rebuilt under another voucher still counts as a
            // difference.
            for (int i = by_content ? 1 : 0; i < r.size(); ++i) cells << r[i].toString();
            out << cells.join('|');
        }
        // Rows written again may come back in another order, so the comparison by content can't
        // depend on the order of ids.
        if (by_content) out.sort();
        return out;
    }
    // The month's rows ("side kind rate goods vat") by voucher, kind and rate, then its 01/GTGT: each
    // line by its indicator (its label where it has none) and amount.
    QStringList declared(const QString& month) {
        const QDate first = QDate::fromString(month + "-01", Qt::ISODate);
        // The last day is found by stepping a month on and a day back, whatever the month's
        // length: "2025-02" gives 2025-02-01 to 2025-02-28.
        const QString from = first.toString(Qt::ISODate), to = first.addMonths(1).addDays(-1).toString(Qt::ISODate);
        QStringList out;
        // Rates sort as text, so "10" comes before "5" and "8", and the marks KCT and KKKNT after
        // the digits. The voucher comes first in the order: in September the second voucher's 5 %
        // row follows the first one's KCT row.
        for (const db::Row& r : db::query(conn,
                                          "SELECT side || ' ' || kind || ' ' || rate || ' ' || CAST(goods AS INTEGER) "
                                          "|| ' ' || CAST(vat AS INTEGER) AS t FROM vat_invoices "
                                          "WHERE period_date BETWEEN ? AND ? ORDER BY voucher_id, kind, rate",
                                          {from, to}))
            out << r.text("t");
        // In the figures expected below, [43] is [22] plus [25] less [28]: January gives 300,000 +
        // 140,000 - 0 = 440,000, which is February's [22].
        for (const auto& l : vat_invoices::declaration_lines(vat_invoices::declaration(conn, from, to)))
            out << QStringLiteral("%1 %2").arg(l.code.isEmpty() ? l.label : l.code).arg(l.amount, 0, 'f', 0);
        return out;
    }
};

// Posts one month per writer, in order, and after each one checks the whole register, repairs it,
// rebuilds that month's rows from the vouchers and compares the declaration. Nothing is reset
// between months, so a wrong figure in one also shows in the [22] of those after it.
TEST_F(HonestBooks, EveryWriterLeavesNothingForTheCheckOrTheRepair) {
    struct Case {
        const char* writer;
        QString month;
        // Run in the loop below, not when the list is built. A failed ASSERT inside it leaves only
        // the lambda; the loop still goes on to the checks of that month.
        std::function<void()> post;
        QStringList declared;  // the month's 01/GTGT
    };
    add_account(conn, "6422", "642");
    // The e-invoice files name the fixture's supplier as their seller.
    db::exec(conn, "UPDATE partners SET tax_code = '0101234567' WHERE id = ?", {supplier});
    // Set by the March and February cases and read by July's adjusting invoice and August's
    // purchase cost, so those cases can't be reordered or run alone.
    qint64 sale = 0, receipt = 0;
    // January's [22] of 300,000 comes from the stock bought in December 2024 on PNM000: 200,000 on
    // 2,000,000 of H1 and 100,000 on 1,000,000 of H2. That purchase is posted after this list is
    // built but before any case runs.
    const std::vector<Case> cases = {
        {"e-invoice expense, four groups",
         "2025-01",
         [&] {
             // One group of each sort: only 8 % and 10 % bring VAT (40,000 + 100,000), while KCT
             // and KKKNT still count in the goods of [23], 2,000,000 in all.
             const auto inv = invoice("1", "2025-01-05",
                                      {{"Giấy", "Ram", "10", "50000", "8%", "500000"},
                                       {"Sách", "Cuốn", "3", "100000", "KCT", "300000"},
                                       {"Phí", "Lần", "1", "200000", "KKKNT", "200000"},
                                       {"Cước", "Chuyến", "1", "1000000", "10%", "1000000"}},
                                      {{"8%", "500000", "40000"},
                                       {"KCT", "300000", "0"},
                                       {"KKKNT", "200000", "0"},
                                       {"10%", "1000000", "100000"}},
                                      "2140000");
             expense(inv, "2025-01-05");
         },
         {"input invoice 10 1000000 100000", "input invoice 8 500000 40000", "input invoice KCT 300000 0",
          "input invoice KKKNT 200000 0", "[28] 0", "[25] 140000", "[22] 300000", "[43] 440000", "[23] 2000000"}},
        {"e-invoice purchase receipt, KCT beside 10 %",
         "2025-02",
         [&] {
             const auto inv = invoice("2", "2025-02-03",
                                      {{"Hàng H1", "cái", "10", "100000", "10%", "1000000"},
                                       {"Hàng H2", "cái", "20", "50000", "KCT", "1000000"}},
                                      {{"10%", "1000000", "100000"}, {"KCT", "1000000", "0"}}, "2100000");
             // The item ids follow the order of the invoice's lines: h1 for the first, h2 for the
             // second.
             const auto lines = einvoice_booking::receipt_lines(inv, {h1, h2});
             receipt = einvoice_booking::post_receipt(conn, inv, lines.lines, supplier, "2025-02-03").voucher_id;
         },
         {"input invoice 10 1000000 100000", "input invoice KCT 1000000 0", "[28] 0", "[25] 100000", "[22] 440000",
          "[43] 540000", "[23] 2000000"}},
        {"sold invoice booked from an e-invoice, KCT beside 10 %",
         "2025-03",
         [&] {
             const auto inv = invoice("3", "2025-03-04",
                                      {{"Hàng H1", "cái", "2", "300000", "10%", "600000"},
                                       {"Hàng H2", "cái", "1", "200000", "KCT", "200000"}},
                                      {{"10%", "600000", "60000"}, {"KCT", "200000", "0"}}, "860000");
             sale = einvoice_reconcile::auto_create_sold_voucher(conn, sold_row(inv, tmp.path("hd3.xml"))).first;
         },
         {"output invoice 10 600000 60000", "output invoice KCT 200000 0", "[28] 60000", "[25] 0", "[22] 540000",
          "[43] 480000", "[26] 200000", "[32] 600000"}},
        {"missing sold invoices booked by the reconciliation",
         "2025-04",
         [&] {
             // KKKNT beside a taxed rate on the sales side: its 200,000 is declared in [32a],
             // where March's KCT goes to [26].
             const auto inv = invoice("4", "2025-04-04",
                                      {{"Hàng H1", "cái", "1", "300000", "5%", "300000"},
                                       {"Hàng H2", "cái", "1", "200000", "KKKNT", "200000"}},
                                      {{"5%", "300000", "15000"}, {"KKKNT", "200000", "0"}}, "515000");
             einvoice_reconcile::book_missing_sold_invoices(conn, {sold_row(inv, tmp.path("hd4.xml"))});
         },
         {"output invoice 5 300000 15000", "output invoice KKKNT 200000 0", "[28] 15000", "[25] 0", "[22] 480000",
          "[43] 465000", "[32a] 200000", "[30] 300000"}},
        {"sales invoice, two rates and KCT",
         "2025-05",
         [&] {
             // The same item at two rates must give two rows, 40,000 and 24,000 of VAT. KCT is
             // given as a mark, not as a rate of 0, and the 8 % goods come out under a label
             // because that line has no indicator.
             tv::sales_invoice_multi(conn,
                                     {{.item_id = h1, .quantity = 1, .unit_price = 400000, .vat_rate = 10},
                                      {.item_id = h1, .quantity = 1, .unit_price = 300000, .vat_rate = 8},
                                      {.item_id = h2, .quantity = 2, .unit_price = 100000, .vat_mark = QString("KCT")}},
                                     customer, "2025-05-06", "HDBH501", QString("Bán"));
         },
         {"output invoice 10 400000 40000", "output invoice 8 300000 24000", "output invoice KCT 200000 0",
          "[28] 64000", "[25] 0", "[22] 465000", "[43] 401000", "[26] 200000",
          "Hàng hóa, dịch vụ bán ra chịu thuế suất 8% 300000", "[32] 400000"}},
        {"returns and price reductions",
         "2025-06",
         [&] {
             // Each of the four keeps its own side with negative amounts. Output VAT of -40,000
             // raises the credit and input VAT of -10,000 lowers it: 401,000 + 40,000 - 10,000 =
             // 431,000.
             tv::sales_return(conn, h1, 1, 400000, 10, customer, "2025-06-02", "HBTL601", "Trả lại");
             tv::sales_discount(conn, 50000, 0, customer, "2025-06-03", "GGHB601", "Giảm giá", "131", QString("KCT"));
             tv::purchase_discount(conn, h1, 100000, 10, supplier, "2025-06-04", "GGHM601", "Giảm giá");
             tv::purchase_return(conn, h2, 1, 50000, 0, supplier, "2025-06-05", "XTL601", "Trả lại", "331",
                                 QString("KCT"));
         },
         {"output adjustment 10 -400000 -40000", "output adjustment KCT -50000 0", "input adjustment 10 -100000 -10000",
          "input adjustment KCT -50000 0", "[28] -40000", "[25] -10000", "[22] 401000", "[43] 431000", "[26] -50000",
          "[32] -400000", "[23] -150000"}},
        {"adjusting invoice and void",
         "2025-07",
         [&] {
             // Adjusts March's sale, but the row belongs to July, the month of the adjusting
             // voucher, so March's declaration is left as it was.
             gle::supplement_invoice(conn, sale, 100000, "2025-07-02", "HDBS701", "Tăng giá", true, QString("10"));
             const qint64 wrong =
                 tv::sales_invoice_multi(conn, {{.item_id = h1, .quantity = 1, .unit_price = 500000, .vat_rate = 10}},
                                         customer, "2025-07-03", "HDBH701", QString("Nhầm"));
             // The void adds a negative row of its own instead of removing the first. The two
             // cancel within the month, leaving [32] at the adjustment's 100,000 and [28] at
             // 10,000.
             gle::void_voucher(conn, wrong, "2025-07-04", "HDH701", "Hủy");
         },
         {"output adjustment 10 100000 10000", "output invoice 10 500000 50000", "output void 10 -500000 -50000",
          "[28] 10000", "[25] 0", "[22] 431000", "[43] 421000", "[32] 100000"}},
        {"later purchase cost",
         "2025-08",
         [&] {
             // Adds cost to February's receipt with no VAT, so August has no row in the register
             // and only carries its 421,000 forward.
             tv::allocate_purchase_cost(conn, receipt, 200000, "331", "2025-08-02", "PCPM801", "Vận chuyển", supplier);
         },
         {"[28] 0", "[25] 0", "[22] 421000", "[43] 421000"}},
        {"un-approval and re-approval",
         "2025-09",
         [&] {
             // On the 1331 lines the amount is the VAT and the last figure the goods it was
             // charged on; the KCT line has no VAT, so both are 70,000. The two plain 6422 lines
             // carry no rate and must give no row.
             const qint64 posted =
                 voucher_approval::submit_or_post(conn, "PKT", "PKT901", "2025-09-02", QString("Phí"), supplier,
                                                  {{"6422", "331", 1000000},
                                                   {"6422", "331", 500000},
                                                   {"1331", "331", 100000, {}, {}, {}, QString("10"), 1000000},
                                                   {"1331", "331", 25000, {}, {}, {}, QString("5"), 500000},
                                                   {"6422", "331", 70000, {}, {}, {}, QString("KCT"), 70000}},
                                                  std::nullopt)
                     .voucher_id;
             // Taking the voucher back and approving it again must leave each rate's row once,
             // neither lost nor doubled.
             voucher_approval::approve_pending(conn, voucher_approval::unapprove_voucher(conn, posted));
             // An e-invoice expense voucher goes through the queue with its records.
             const auto inv = invoice(
                 "9", "2025-09-03",
                 {{"Cước", "Chuyến", "1", "300000", "5%", "300000"}, {"Phí", "Lượt", "1", "80000", "KKKNT", "80000"}},
                 {{"5%", "300000", "15000"}, {"KKKNT", "80000", "0"}}, "395000");

             voucher_approval::approve_pending(conn,
                                               voucher_approval::unapprove_voucher(conn, expense(inv, "2025-09-03")));
         },
         {"input invoice 10 1000000 100000", "input invoice 5 500000 25000", "input invoice KCT 70000 0",
          "input invoice 5 300000 15000", "input invoice KKKNT 80000 0", "[28] 0", "[25] 140000", "[22] 421000",
          "[43] 561000", "[23] 1950000"}},
        {"voucher import with its rate columns",
         "2025-10",
         [&] {
             QFile f(tmp.path("ct.csv"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Rows may stop before the rate columns, as the first does. The rate and goods stand
             // on the 1331 line for taxed goods, and on the expense or revenue line itself for
             // KKKNT and KCT; the receipt crediting 511 is declared as output.
             f.write(QStringLiteral("Loại CT (PT/PC/PKT),Số CT,Ngày CT (yyyy-mm-dd),TK Nợ,TK Có,Số tiền,Diễn giải,Mã "
                                    "đối tượng,Thuế suất,Giá trị chưa thuế\n"
                                    "PKT,PKT1001,2025-10-02,6422,331,2000000,Phí,NCC1\n"
                                    "PKT,PKT1001,2025-10-02,1331,331,160000,Thuế,NCC1,8,2000000\n"
                                    "PKT,PKT1001,2025-10-02,6422,331,90000,Vé,NCC1,KKKNT,90000\n"
                                    "PT,PT1001,2025-10-03,111,511,300000,Bán sách,KH1,KCT,300000\n")
                         .toUtf8());
             // Closed before the import so that the buffered text is on disk when the file is read
             // by name.
             f.close();
             const auto r = import_excel::import_vouchers(conn, f.fileName());
             ASSERT_TRUE(r.errors.empty()) << r.errors.front().msg.toStdString();
         },
         {"input invoice 8 2000000 160000", "input invoice KKKNT 90000 0", "output invoice KCT 300000 0", "[28] 0",
          "[25] 160000", "[22] 561000", "[43] 721000", "[26] 300000", "[23] 2090000"}},
        {"branch file",
         "2025-11",
         [&] {
             const QString branch_path = tmp.path("chi_nhanh.db");
             const QString main = db::db_path();
             db::set_db_path(branch_path);
             make_fresh_database(branch_path);
             // The path is shared by the whole program, so it is put back as soon as the branch's
             // database is made; the branch is then reached only through its own connection.
             db::set_db_path(main);
             auto branch = db::get_connection(branch_path);
             db::exec(*branch,
                      "INSERT INTO items (code, name, unit, account_code) VALUES ('H1', 'Hàng H1', 'cái', '156')");
             const qint64 item = db::scalar(*branch, "SELECT id FROM items WHERE code='H1'").toLongLong();
             const qint64 buyer = add_partner(*branch, "KH1", "Khách K", QString("0312345678"));
             // Stock for the branch's sale, dated October to stay out of the November export. That
             // is why one voucher is imported and November has no input VAT.
             tv::purchase_in(*branch, item, 10, 100000, 10, add_partner(*branch, "NCC1", "Nhà cung cấp S"),
                             "2025-10-01", "PNM001", std::nullopt);
             tv::SalesHeader sold;
             sold.invoice_serial = "1C25TCN";
             sold.invoice_no = "00001111";
             sold.invoice_date = "2025-11-03";
             tv::sales_invoice_multi(
                 *branch,
                 {{.item_id = item, .quantity = 1, .unit_price = 200000, .vat_rate = 10},
                  {.item_id = item, .quantity = 1, .unit_price = 150000, .vat_mark = QString("KCT")}},
                 buyer, "2025-11-03", "HDBH1101", QString("Bán"), "131", sold);
             const QString file = tmp.path("thang11.json");
             branch_transfer::export_vouchers(*branch, "2025-11-01", "2025-11-30", file);
             const auto r = branch_transfer::import_vouchers(conn, file);
             ASSERT_TRUE(r.errors.empty()) << r.errors.front().msg.toStdString();
             ASSERT_EQ(r.imported, 1);
         },
         {"output invoice 10 200000 20000", "output invoice KCT 150000 0", "[28] 20000", "[25] 0", "[22] 721000",
          "[43] 701000", "[26] 150000", "[32] 200000"}},
    };
    // Stock for the sales of the cases before the receipt's.
    tv::purchase_in_multi(conn,
                          {{.item_id = h1, .quantity = 20, .unit_price = 100000, .vat_rate = 10},
                           {.item_id = h2, .quantity = 20, .unit_price = 50000, .vat_rate = 10}},
                          supplier, "2024-12-01", "PNM000", QString("Nhập"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        // Marks where this case's vouchers begin, so the rebuild below deletes their rows only; 0
        // if there were no vouchers yet.
        const qint64 before = db::scalar(conn, "SELECT COALESCE(MAX(id), 0) FROM vouchers").toLongLong();
        c.post();
        // Taken before the check and the repair, so that a change made by either shows against it.
        const QStringList rows = register_rows();
        QStringList found;
        for (const auto& issue : data_check::check_vat_invoices(conn)) found << issue.message;
        EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
        const vat_invoices::Mended mended = data_check::repair_vat_invoices(conn);
        EXPECT_TRUE(mended.vouchers.isEmpty()) << mended.vouchers.join(", ").toStdString();
        EXPECT_EQ(mended.stray_rows, 0);
        // Compared with ids and in id order: a repair that replaced rows by equal ones under new
        // ids would fail here too.
        EXPECT_EQ(register_rows().join('\n').toStdString(), rows.join('\n').toStdString());
        // The rows written again from what the vouchers record are the
        // engine's: one reading of a voucher's VAT.
        const QStringList written = register_rows(true);
        db::exec(conn, "DELETE FROM vat_invoices WHERE voucher_id > ?", {before});
        // With the case's rows gone, the repair has only the vouchers and their records to write
        // from. The comparison leaves ids out, since new rows may get new ones.
        data_check::repair_vat_invoices(conn);
        EXPECT_EQ(register_rows(true).join('\n').toStdString(), written.join('\n').toStdString());
        // Read after the rebuild, so the hand figures are held against the rows the repair wrote,
        // not those the writer left.
        EXPECT_EQ(declared(c.month).join('\n').toStdString(), c.declared.join('\n').toStdString());
    }
}

}  // namespace

// Booking an e-invoice: the receipt's lines, the expense voucher's lines and
// the two postings.
#include "core/db_numbering.h"
#include "einvoice/einvoice_booking.h"
#include "einvoice_files.h"
#include "support.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

using namespace einvoice_booking;
using einvoice_import::ParsedInvoiceLine;
using einvoice_import::TaxSummaryEntry;

// Builds invoice lines for tests that turn a parsed e-invoice into receipt lines, expense lines
// and fee lines, and then into a posted voucher. The first tests fill a ParsedInvoice by hand and
// need no database. The later ones use a database fixture, and two of them start from XML passed
// through the parser, so that parsing, grouping by rate and posting are checked as one path.
// Amounts are followed to the end: what the invoice states for goods and VAT must come out in the
// lines and in the journal.
ParsedInvoiceLine booking_line(double quantity, double price, double rate, double amount) {
    return {QStringLiteral("Hàng"), QStringLiteral("Cái"), quantity, price, rate, amount};
}

// Covers which lines become receipt lines, which figure wins when price and amount disagree, and
// how the stated VAT is shared out.
TEST(EInvoiceReceiptLines, UsableLinesKeepTheInvoicesFigures) {
    ParsedInvoice inv;
    inv.lines = {booking_line(10, 5000, 10, 50000),    // 0 booked
                 booking_line(1, 100, 10, 100),        // 1 not matched
                 booking_line(0, 100, 10, 100),        // 2 quantity 0
                 booking_line(2, 0, 10, 0),            // 3 no price, no amount: received free
                 booking_line(4, 0, 10, 1000),         // 4 price from the amount: 250
                 booking_line(3, 100, 7, 0),           // 5 a promotion line: at 0, not 300; 7 % snaps to 8 %
                 booking_line(2, 25000, 10, -50000)};  // 6 a discount: never booked
    // Matched to the invoice's lines by position, one entry for each. An empty entry is a line
    // with no stock item chosen, which is left out of the receipt and counted as skipped.
    const std::vector<std::optional<qint64>> items = {11, std::nullopt, 13, 14, 15, 16, 17};
    const ReceiptLines out = receipt_lines(inv, items);
    EXPECT_EQ(out.skipped, 3);
    ASSERT_EQ(out.lines.size(), 4u);
    EXPECT_EQ(out.lines[0].item_id, 11);
    EXPECT_EQ(out.lines[0].unit_price, 5000);
    EXPECT_EQ(out.lines[0].amount, 50000.0);
    EXPECT_FALSE(out.lines[0].vat_amount);  // no summary: the engine computes it
    EXPECT_EQ(out.lines[1].item_id, 14);
    EXPECT_EQ(out.lines[1].amount, 0.0);
    // No price is stated, so it is derived: 1,000 / 4 = 250.
    EXPECT_EQ(out.lines[2].unit_price, 250);
    EXPECT_EQ(out.lines[2].amount, 1000.0);
    // The amount the invoice states, the price it states beside it.
    EXPECT_EQ(out.lines[3].amount, 0.0);
    // The stated price stays although 3 × 100 is not the stated amount of 0. Working the amount
    // out again from the price would charge for goods received free.
    EXPECT_EQ(out.lines[3].unit_price, 100);
    EXPECT_EQ(out.lines[3].vat_rate, 8);
    EXPECT_FALSE(out.lines[3].lot_no || out.lines[3].expiry_date || out.lines[3].warehouse_id);

    // With the invoice's summary each line carries its share; a rate the
    // summary lacks gets 0.
    inv.lines = {booking_line(1, 100, 10, 100), booking_line(1, 50, 10, 50), booking_line(1, 30, 5, 30)};
    // The summary's entry reads rate, goods, VAT: 150 of goods at 10 % with a stated VAT of 16,
    // one more than 10 % would give.
    inv.tax_summary = std::vector<TaxSummaryEntry>{{10, 150, 16}};
    const ReceiptLines shared = receipt_lines(inv, {1, 2, 3});
    ASSERT_EQ(shared.lines.size(), 3u);
    // The two lines at 10 % get 10 and 6, so together they meet the stated 16 exactly. The line at
    // 5 % has no entry in the summary.
    EXPECT_EQ(shared.lines[0].vat_amount, 10.0);
    EXPECT_EQ(shared.lines[1].vat_amount, 6.0);
    EXPECT_EQ(shared.lines[2].vat_amount, 0.0);
    // What rounding leaves goes to the last line of an amount, never to a
    // promotion line stated at 0 after it.
    inv.lines = {booking_line(1, 1005, 10, 1005), booking_line(5, 100, 10, 0)};
    // 10 % of 1,005 is 100.5, and the invoice states 101. The whole 101 must sit on the first
    // line, since the second has no amount to bear tax.
    inv.tax_summary = std::vector<TaxSummaryEntry>{{10, 1005, 101}};
    const ReceiptLines promoted = receipt_lines(inv, {1, 2});
    ASSERT_EQ(promoted.lines.size(), 2u);
    EXPECT_EQ(promoted.lines[0].vat_amount, 101.0);
    EXPECT_EQ(promoted.lines[1].vat_amount, 0.0);
    inv.lines = {booking_line(1, 100, 10, 100), booking_line(1, 50, 10, 50), booking_line(1, 30, 5, 30)};
    inv.tax_summary = std::vector<TaxSummaryEntry>{{10, 150, 16}};
    EXPECT_DOUBLE_EQ(invoice_gross_total(inv), 100 + 50 + 30 + 16);  // the stated VAT
    // Without a summary the VAT comes from each line's own rate: 110 + 55 + 31.5 = 196.5, against
    // 196 with the stated VAT.
    inv.tax_summary.reset();
    EXPECT_DOUBLE_EQ(invoice_gross_total(inv), 100 * 1.1 + 50 * 1.1 + 30 * 1.05);
}

// Lines are grouped by rate. Each group yields a line for the goods and, when it has VAT, a line
// on 1331 with the same credit account.
TEST(EInvoiceExpenseLines, OneLinePerRateAndItsVat) {
    ParsedInvoice inv;
    inv.invoice_no = "0000456";
    inv.lines = {booking_line(1, 600, 10, 600), booking_line(1, 400, 8, 400)};
    const ExpenseSummary s = expense_summary(inv);
    EXPECT_TRUE(s.multi_rate);
    EXPECT_EQ(s.goods_total, 1000);
    // 600 at 10 % is 60 and 400 at 8 % is 32.
    EXPECT_DOUBLE_EQ(s.vat_total, 92);
    const QString d = expense_description(inv);
    EXPECT_EQ(d, "Chi phí theo hóa đơn điện tử số 0000456");
    const auto lines = expense_lines(s, "6422", "331", d);
    ASSERT_EQ(lines.size(), 4u);
    // Groups come out by ascending rate, so 8 % is first although the invoice lists 10 % first.
    // The rate is added to the goods note because there is more than one.
    const QStringList expected = {
        "6422/331 400 " + d + " (thuế suất 8%)", "1331/331 32 Thuế GTGT đầu vào được khấu trừ 8%",
        "6422/331 600 " + d + " (thuế suất 10%)", "1331/331 60 Thuế GTGT đầu vào được khấu trừ 10%"};
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].debit_account + "/" + lines[i].credit_account + " " + QString::number(lines[i].amount) +
                      " " + *lines[i].note,
                  expected[static_cast<int>(i)]);

    // One rate: bare notes; a 0 % group has no VAT line.
    inv.lines = {booking_line(1, 600, 0, 600), booking_line(1, 100, 0, 100)};
    // Both lines share the rate of 0 %, so they merge into a single line of 700.
    const auto single = expense_lines(expense_summary(inv), "6421", "111", d);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(*single[0].note, d);
    EXPECT_EQ(single[0].amount, 700);

    // A discount at a rate of its own sums below zero.
    inv.lines = {booking_line(1, 600, 10, 600), booking_line(1, -50, 5, -50)};
    // Finds the group whose sum is below zero, here the 5 % one at -50. The 10 % goods are not
    // lowered by it, as the discount carries a different rate.
    const auto negative = negative_group(expense_summary(inv));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->rate, 5);
    inv.invoice_no.reset();
    // With no invoice number the text ends at "số", without a trailing space.
    EXPECT_EQ(expense_description(inv), "Chi phí theo hóa đơn điện tử số");
    EXPECT_EQ(receipt_description(inv), "Nhập mua theo hóa đơn điện tử số");
}

// The fees of one name are one line of their sum, in the order of the first.
TEST(EInvoiceFeeLines, FeesOfOneNameAreSummed) {
    ParsedInvoice inv;
    inv.invoice_no = "9";
    // 10 + 5 = 15 for the name that occurs twice. It stays ahead of the other fee because its
    // first entry came first.
    inv.fees = {{"Phí môi trường", 10}, {"Phí vận chuyển", 20}, {"Phí môi trường", 5}};
    QStringList got;
    for (const auto& line : fee_lines(inv, "6422", "331"))
        got << line.debit_account + "/" + line.credit_account + " " + QString::number(line.amount) + " " + *line.note;
    EXPECT_EQ(got, (QStringList{"6422/331 15 Phí môi trường theo hóa đơn số 9",
                                "6422/331 20 Phí vận chuyển theo hóa đơn số 9"}));
}

class EInvoicePosting : public testing_support::DbTest {
protected:
    // Postings record the current user in `created_by`, which one of the tests below reads back.
    void SetUp() override { db::set_current_username(conn, "ketoan1"); }
};

// A refused posting must leave neither a voucher nor a gap in the numbering.
TEST_F(EInvoicePosting, AnAccountMissingFromTheChartStoresNothing) {
    ParsedInvoice inv;
    inv.invoice_no = "77";
    inv.lines = {booking_line(1, 1000, 10, 1000)};
    const auto lines = expense_lines(expense_summary(inv), "627", "111", expense_description(inv));
    // Read before the attempt and compared after it, to show that the refused voucher did not use
    // up a number.
    const QString next = db::next_voucher_no(conn, "PC");
    EXPECT_EQ(
        testing_support::refusal_message([&] { post_expense(conn, inv, "PC", "2025-03-05", std::nullopt, lines); }),
        "Tài khoản 627 chưa có trong hệ thống tài khoản. Vui lòng thêm tài khoản này trong Danh mục tài khoản rồi "
        "lập lại phiếu.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), 0);
    EXPECT_EQ(db::next_voucher_no(conn, "PC"), next);
}

// The invoice's own date is kept when it is a real calendar day, and otherwise the voucher's date
// takes its place.
TEST_F(EInvoicePosting, TheInvoicesDateIsStoredOnlyWhenItExists) {
    ParsedInvoice inv;
    inv.invoice_no = "77";
    inv.invoice_serial = "C25TAA";
    inv.lines = {booking_line(1, 1000, 10, 1000)};
    const auto lines = expense_lines(expense_summary(inv), "6422", "111", expense_description(inv));
    // 31/02 does not exist, so 2025-03-05 is stored. 29/02/2024 does exist, 2024 being a leap
    // year, and its time of day is cut off.
    for (const auto& [raw, stored] : std::vector<std::pair<QString, QString>>{{"31/02/2024", "2025-03-05"},
                                                                              {"2024-02-29T08:00:00", "2024-02-29"}}) {
        inv.invoice_date = raw;
        const Posted posted = post_expense(conn, inv, "PC", "2025-03-05", std::nullopt, lines);
        const auto v = db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {posted.voucher_id});
        EXPECT_EQ(v->text("invoice_date"), stored) << raw.toStdString();
        EXPECT_EQ(v->text("invoice_no"), "77");
        EXPECT_EQ(v->text("invoice_serial"), "C25TAA");
        EXPECT_EQ(v->text("voucher_no"), posted.voucher_no);
        EXPECT_EQ(v->text("created_by"), "ketoan1");
    }
}

// A trade discount line of the file books less, never more: the receipt's
// lines and the posted expense voucher come to the invoice's stated goods
// total and VAT, each discount taken off the goods of its own rate.
TEST_F(EInvoicePosting, TradeDiscountLinesBookTheInvoicesStatedTotals) {
    // One line of the XML written below. A nature of "3" marks a trade discount; an empty one
    // leaves the TChat element out.
    struct Line {
        QString amount, rate, nature;
    };
    // One entry of the invoice's tax summary, with the goods and the tax it states for a rate.
    struct Group {
        QString rate, amount, tax;
    };
    // The last two fields are what must be booked, goods and VAT apart; `total` is the invoice's
    // stated sum of both.
    struct Case {
        std::vector<Line> lines;
        std::vector<Group> groups;
        QString total;
        double goods, vat;
    };
    // In the first case 500,000 + 1,000,000 - 100,000 = 1,400,000. The discount is written as a
    // positive amount there, so its nature, not its sign, is what makes it a deduction.
    const Case cases[] = {
        {{{"500000", "10%", ""}, {"1000000", "10%", ""}, {"100000", "10%", "3"}},
         {{"10%", "1400000", "140000"}},
         "1540000",
         1400000,
         140000},
        // The discount is written first, the goods split unevenly, and a
        // second rate the discount does not touch.
        {{{"100000", "10%", "3"},
          {"333333", "10%", ""},
          {"333333", "10%", ""},
          {"333334", "10%", ""},
          {"500000", "8%", ""}},
         {{"10%", "900000", "90000"}, {"8%", "500000", "40000"}},
         "1530000",
         1400000,
         130000},
        // A discount written below zero lowers the goods all the same.
        {{{"1000000", "10%", ""}, {"-100000", "10%", "3"}}, {{"10%", "900000", "90000"}}, "990000", 900000, 90000},
        // The VAT booked is the group's stated VAT, not amount × rate
        // (99,999.9 here).
        {{{"333333", "10%", ""}, {"333333", "10%", ""}, {"333333", "10%", ""}},
         {{"10%", "999999", "100000"}},
         "1099999",
         999999,
         100000},
    };
    for (const Case& c : cases) {
        QString xml = "<HDon><DLHDon><TTChung><SHDon>88</SHDon></TTChung><NDHDon><DSHHDVu>";
        // The quantity is 1 throughout, so the unit price and the amount can be the same figure.
        for (const Line& l : c.lines)
            xml += "<HHDVu>" + (l.nature.isEmpty() ? QString() : "<TChat>" + l.nature + "</TChat>") +
                   "<THHDVu>Hàng</THHDVu><SLuong>1</SLuong><DGia>" + l.amount + "</DGia><ThTien>" + l.amount +
                   "</ThTien><TSuat>" + l.rate + "</TSuat></HHDVu>";
        xml += "</DSHHDVu><TToan><THTTLTSuat>";
        for (const Group& g : c.groups)
            xml += "<LTSuat><TSuat>" + g.rate + "</TSuat><ThTien>" + g.amount + "</ThTien><TThue>" + g.tax +
                   "</TThue></LTSuat>";
        xml += "</THTTLTSuat><TgTTTBSo>" + c.total + "</TgTTTBSo></TToan></NDHDon></DLHDon></HDon>";
        // QBuffer works on this array without copying it, so the array has to outlive the buffer.
        QByteArray data = xml.toUtf8();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        const ParsedInvoice inv = einvoice_import::_parse_invoice_xml_source(buffer, "hd.xml");
        SCOPED_TRACE(xml.toStdString());

        // Gives each line the same stock item, so a line could be skipped only for its own
        // figures, not for want of a match.
        const ReceiptLines receipt =
            receipt_lines(inv, std::vector<std::optional<qint64>>(inv.lines.size(), std::optional<qint64>(5)));
        // A negative line counts as skipped in the first test. Zero here means the discount
        // reached the receipt as lower goods, not as a line that was dropped.
        EXPECT_EQ(receipt.skipped, 0);
        double goods = 0, vat = 0;
        for (const auto& t : receipt.lines) {
            // A discount must not appear as a receipt line of zero or less; it may only make the
            // lines of goods smaller.
            EXPECT_GT(t.amount.value_or(0), 0);
            goods += t.amount.value_or(0);
            vat += t.vat_amount.value_or(0);
        }
        // Exact comparison works because the shares are expected in whole đồng, which a double
        // holds without error at this size.
        EXPECT_EQ(goods, c.goods);
        EXPECT_EQ(vat, c.vat);
        EXPECT_DOUBLE_EQ(invoice_gross_total(inv), c.goods + c.vat);

        // The second half of the check: the same parsed invoice goes through the expense path. A
        // partner is passed for the payable account 331, whereas the cash vouchers above pass
        // none.
        const Posted posted =
            post_expense(conn, inv, "PKT", "2025-03-05", testing_support::any_partner(conn),
                         expense_lines(expense_summary(inv), "6422", "331", expense_description(inv)));
        // Adds up one side of one account on the posted voucher. The column name is put into the
        // text because SQL cannot bind a column; the values are bound.
        const auto sum = [&](const char* column, const char* account) {
            return db::scalar(conn,
                              QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM journal_lines WHERE voucher_id=? "
                                             "AND %1=?")
                                  .arg(QString::fromUtf8(column)),
                              {posted.voucher_id, QString::fromUtf8(account)})
                .toDouble();
        };
        EXPECT_EQ(sum("debit_account", "6422"), c.goods);
        EXPECT_EQ(sum("debit_account", "1331"), c.vat);
        // Goods and VAT are both credited to 331, so that side must equal the invoice's stated
        // total.
        EXPECT_EQ(sum("credit_account", "331"), c.total.toDouble());
    }
}

// An expense booked from an invoice of several rates keeps each line's rate
// or mark, as a receipt does: a KCT or KKKNT line is no 0 % line, on the
// voucher's notes and in the register of VAT invoices.
TEST_F(EInvoicePosting, EachGroupOfAnExpenseKeepsItsRateOrMark) {
    struct Case {
        std::vector<einvoice_files::Line> lines;
        std::vector<einvoice_files::RateGroup> groups;
        QString total;
        QStringList notes;  // expense lines, by ascending rate
        QStringList rows;   // the register: rate goods vat
    };
    // KCT and KKKNT groups sort before 0 %, whatever their place in the file: the second case
    // lists 8 % first and expects it last. They carry no VAT, as 0 % does, but must stay groups of
    // their own.
    const Case cases[] = {
        {{{"Cước vận chuyển", "Chuyến", "1", "1000000", "10%", "1000000"},
          {"Phí cầu đường", "Lượt", "1", "450000", "KCT", "450000"}},
         {{"10%", "1000000", "100000"}, {"KCT", "450000", "0"}},
         "1550000",
         {"(thuế suất KCT)", "(thuế suất 10%)"},
         {"KCT 450000 0", "10 1000000 100000"}},
        {{{"Giấy", "Ram", "10", "50000", "8%", "500000"},
          {"Sách", "Cuốn", "3", "100000", "KCT", "300000"},
          {"Phí", "Lần", "1", "200000", "KKKNT", "200000"},
          {"Xuất khẩu", "Lô", "1", "420000", "0%", "420000"}},
         {{"8%", "500000", "40000"}, {"KCT", "300000", "0"}, {"KKKNT", "200000", "0"}, {"0%", "420000", "0"}},
         "1460000",
         {"(thuế suất KCT)", "(thuế suất KKKNT)", "(thuế suất 0%)", "(thuế suất 8%)"},
         {"KCT 300000 0", "KKKNT 200000 0", "0 420000 0", "8 500000 40000"}},
    };
    for (const Case& c : cases) {
        einvoice_files::Invoice file;
        file.lines = c.lines;
        file.summary = c.groups;
        file.total = c.total;
        QByteArray data = einvoice_files::xml(file);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        const ParsedInvoice inv = einvoice_import::_parse_invoice_xml_source(buffer, "hd.xml");
        const ExpenseSummary summary = expense_summary(inv);
        // In the first case a single rate stands beside a KCT group. That already counts as
        // several, so the notes carry the rate or mark.
        EXPECT_TRUE(summary.multi_rate);
        const Posted posted = post_expense(conn, inv, "PKT", "2025-03-05", testing_support::any_partner(conn),
                                           expense_lines(summary, "6422", "331", expense_description(inv)));
        QStringList notes, rows;
        // Selecting 6422 leaves out the VAT lines on 1331. The common description and the space
        // after it are cut off, which leaves the bracketed ending that tells the groups apart.
        for (const db::Row& r : db::query(conn,
                                          "SELECT note FROM journal_lines WHERE voucher_id = ? AND debit_account = "
                                          "'6422' ORDER BY id",
                                          {posted.voucher_id}))
            notes << r.text("note").mid(expense_description(inv).size() + 1);
        // The register keeps the mark itself in `rate`, so a KCT row reads "KCT 450000 0" and not
        // a rate of 0. Ordering by id shows the rows in the order they were written, the same as
        // the journal lines.
        for (const db::Row& r :
             db::query(conn, "SELECT rate, goods, vat FROM vat_invoices WHERE voucher_id = ? ORDER BY id",
                       {posted.voucher_id}))
            rows << QString("%1 %2 %3")
                        .arg(r.text("rate"))
                        .arg(r.real("goods"), 0, 'f', 0)
                        .arg(r.real("vat"), 0, 'f', 0);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(rows, c.rows);
    }
}

}  // namespace

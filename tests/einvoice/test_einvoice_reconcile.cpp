// Invoice lists and invoice files against the books, and the booking of a
// sold invoice the books lack.
#include "einvoice/einvoice_booking.h"
#include "einvoice/einvoice_reconcile.h"
#include "einvoice_files.h"
#include "trading/trading_books.h"
#include "trading/fee_vouchers.h"
#include "trading/trading_vouchers.h"
#include "xlsx_files.h"

#include <gtest/gtest.h>

namespace {

using namespace einvoice_reconcile;
using testing_support::refusal_message;
using xlsx_files::Value;
namespace tv = trading_vouchers;
using Cell = xlsx_reader::Cell;
using Type = xlsx_reader::Cell::Type;

// Compared whole, so a change of wording in the parser fails here. It is expected both for a
// workbook without rows and for one whose first column never holds the column title.
const QString HEADER_MESSAGE = QStringLiteral(
    "Không nhận dạng được file này - không tìm thấy dòng tiêu đề cột (bắt đầu bằng 'STT'). Đây có đúng là file "
    "'Danh sách hóa đơn' xuất từ trang tra cứu hóa đơn điện tử không?");
// Expected when the header row is found but no row below it counts as an invoice, so the user can
// tell an empty list from a file of another kind.
const QString EMPTY_MESSAGE = QStringLiteral("File không có dòng hóa đơn nào để đối chiếu.");

// A text cell leaves its number at 0, so a normaliser must go by the type and not by whether the
// number field holds something.
Cell text(const QString& t) { return {Type::text, 0, t, {}}; }
Cell number(double n) { return {Type::number, n, {}, {}}; }
// Built in UTC, where no daylight saving rule can move the hour or the day, so the expected text
// is the same on a machine in any time zone.
Cell date_cell(int y, int m, int d, int h = 0) {
    return {Type::date_time, 0, {}, QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC)};
}

// The three normalisers are run over one table, because the same cell may be good text, an
// unchanged date and no amount at all. What cannot be read as a date passes through as trimmed
// text; what cannot be read as an amount becomes 0. None of them refuses a cell.
TEST(ReconcileCells, Normalisers) {
    // An empty cell, empty text and text of blanks, the no-break space included, give no text and
    // no date. Slashed dates are read day first, so 5/1/2025 is 2025-01-05, and they are not
    // checked against the calendar: 31/02/2025 becomes 2025-02-31, which the booking later
    // refuses. Dates with dashes stay as they are. Amounts take only a plain number with a decimal
    // point, so "1.234.567" and "950,5" give 0 while "950.5" gives 950.5.
    const struct {
        Cell cell;
        std::optional<QString> as_text;
        std::optional<QString> as_date;
        double as_amount;
    } cases[] = {
        {Cell{}, std::nullopt, std::nullopt, 0},
        {text(""), std::nullopt, std::nullopt, 0},
        {text(" \u00a0 "), std::nullopt, std::nullopt, 0},
        {text(" 0000123\u00a0"), "0000123", "0000123", 123},
        {number(123), "123", "123", 123},
        {number(1.5), "1.5", "1.5", 1.5},
        {text("5/1/2025"), "5/1/2025", "2025-01-05", 0},
        {text(" 31/02/2025 "), "31/02/2025", "2025-02-31", 0},
        {text("15-01-2025"), "15-01-2025", "15-01-2025", 0},
        {text("2025-01-15"), "2025-01-15", "2025-01-15", 0},
        {date_cell(2025, 1, 5, 13), "2025-01-05 13:00:00", "2025-01-05", 0},
        {text("1.234.567"), "1.234.567", "1.234.567", 0},
        {text("1,234,567.5"), "1,234,567.5", "1,234,567.5", 0},
        {text("950,5"), "950,5", "950,5", 0},
        {text("(1.000)"), "(1.000)", "(1.000)", 0},
        {text("950.5"), "950.5", "950.5", 950.5},
        {text(" -500 "), "-500", "-500", -500},
        {text("2e3"), "2e3", "2e3", 2000},
        {text("١٢٣"), "١٢٣", "١٢٣", 0},  // digits of another script are no number
    };
    for (const auto& c : cases) {
        // Cases are told apart by text and number only; the empty and the date cells both show as
        // blank text and 0.
        SCOPED_TRACE(c.cell.text.toStdString() + " / " + std::to_string(c.cell.number));
        EXPECT_EQ(_norm_text(c.cell), c.as_text);
        EXPECT_EQ(_norm_date(c.cell), c.as_date);
        EXPECT_EQ(_norm_amount(c.cell), c.as_amount);
    }
}

// A row of the portal's list: A, C, D, E, F, G, H, I, K, L, O, R.
xlsx_files::Row list_row(Value stt, Value serial, Value number, Value date, Value total = Value(),
                         Value status = Value()) {
    // Eighteen cells reach from A to R, the status column being the last one the parser reads. The
    // tests for short sheets cut this row down from the right.
    xlsx_files::Row row(18);
    row[0] = stt;
    row[COL_SERIAL] = serial;
    row[COL_INVOICE_NO] = number;
    row[COL_INVOICE_DATE] = date;
    row[COL_SELLER_TAX_CODE] = QStringLiteral("0101234567");
    row[COL_SELLER_NAME] = QStringLiteral("Công ty Minh Phát");
    row[COL_BUYER_TAX_CODE] = QStringLiteral("0309876543");
    row[COL_BUYER_NAME] = QStringLiteral("Công ty An Bình");
    // The amount before tax is a number cell and the VAT is text, so each row made here also
    // checks that the parser takes amounts in both forms.
    row[COL_AMOUNT_BEFORE_TAX] = 1000000.0;
    row[COL_VAT_AMOUNT] = QStringLiteral("100000");
    row[COL_TOTAL_AMOUNT] = total;
    row[COL_STATUS] = status;
    return row;
}

class ReconcileList : public testing_support::DbTest {
protected:
    // The default name is overwritten by the next call, which is fine when a file is read at once.
    // Files that must exist side by side need names of their own.
    QString write(const std::vector<xlsx_files::Row>& rows, const char* name = "ds.xlsx") {
        const QString path = tmp.path(name);
        xlsx_files::write(path, rows);
        return path;
    }
};

// Above the real header stand a title, an empty row and two near misses, "STT." in the first
// column and "STT" in the second. The header itself has blanks around it and mixed case, so the
// comparison must trim and fold case. None of these rows may come out as an invoice.
TEST_F(ReconcileList, ReadsTheRowsBelowTheHeader) {
    xlsx_files::Row stt_in_b(3);
    stt_in_b[1] = QStringLiteral("STT");
    const QString path = write({
        {QStringLiteral("DANH SÁCH HÓA ĐƠN")},
        {},
        {QStringLiteral("STT.")},
        stt_in_b,
        {QStringLiteral("  Stt ")},
        list_row(1.0, "C25TAA", "0000123", QDate(2025, 1, 5), 1100000.0, "Hóa đơn mới"),
        list_row(2.0, Value(), 123.0, "5/1/2025", "(1.000)", "Hóa đơn đã bị hủy"),
        list_row(Value(), "C25TAA", "0000999", "5/1/2025"),           // no running number
        list_row("Tổng cộng", Value(), Value(), Value(), 2200000.0),  // a line of totals
        list_row(" ", "C25TAB", "0000777", "15-01-2025", "950.5"),    // blanks are something
    });
    const std::vector<InvoiceListRow> rows = parse_invoice_list_excel(path);
    // The first, second and fifth rows below the header remain. The third has an invoice number
    // but an empty first cell; the fourth has text in the first cell but no invoice number. A
    // first cell of one blank is enough to keep the fifth.
    ASSERT_EQ(rows.size(), 3u);
    // Compared as one value, so the fields a list does not supply, such as the lines and the file
    // path, have to stay at their defaults too.
    InvoiceListRow first;
    first.invoice_no = "0000123";
    first.invoice_serial = "C25TAA";
    first.invoice_date = "2025-01-05";
    first.seller_tax_code = "0101234567";
    first.seller_name = "Công ty Minh Phát";
    first.buyer_tax_code = "0309876543";
    first.buyer_name = "Công ty An Bình";
    first.amount_before_tax = 1000000;
    first.vat_amount = 100000;
    first.total_amount = 1100000;
    first.status = "Hóa đơn mới";
    EXPECT_EQ(rows[0], first);
    // The number cell 123.0 has to become "123" without a decimal part, or it would not match a
    // booked invoice number.
    EXPECT_EQ(rows[1].invoice_no, "123");
    EXPECT_FALSE(rows[1].invoice_serial);
    EXPECT_EQ(rows[1].invoice_date, "2025-01-05");
    // "(1.000)" is not a plain number, so the total falls to 0 and the row is kept rather than
    // refused.
    EXPECT_EQ(rows[1].total_amount, 0);
    EXPECT_EQ(rows[1].status, "Hóa đơn đã bị hủy");
    EXPECT_EQ(rows[2].invoice_no, "0000777");
    EXPECT_EQ(rows[2].invoice_date, "15-01-2025");
    EXPECT_EQ(rows[2].total_amount, 950.5);
    // A row from a list carries no lines at all, and this is what keeps such a row from being
    // booked as a sale later.
    EXPECT_FALSE(rows[2]._lines);
}

TEST_F(ReconcileList, ShortSheetsAndFilesThatAreNoList) {
    // The used columns end before R: no status; before O: no total either.
    xlsx_files::Row to_p = list_row(1.0, "C25TAA", "0000123", Value(), 500.0);
    // Sixteen cells are A to P: the total at O, index 14, is still there and the status at R,
    // index 17, is not. Cutting to fourteen cells takes the total away as well, and it must then
    // read as 0 instead of reaching past the row.
    to_p.resize(16);
    xlsx_files::Row to_n = to_p;
    to_n.resize(14);
    for (const auto& [row, total] : std::vector<std::pair<xlsx_files::Row, double>>{{to_p, 500}, {to_n, 0}}) {
        const auto rows = parse_invoice_list_excel(write({{QStringLiteral("STT")}, row}));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_FALSE(rows[0].status);
        EXPECT_EQ(rows[0].total_amount, total);
    }

    // The name ends in .xlsx but the content is plain text, so the refusal has to come from
    // opening the workbook and not from a check of the extension.
    einvoice_files::write(tmp.path("ds.csv.xlsx"), "STT;Số HĐ\n1;123\n");
    // All the files are written while this table is built and read only afterwards, hence a name
    // for each. The row in the last two messages is counted in the sheet with the header as 1, so
    // the first invoice is row 2. Those messages quote the cell as it is, zero width space
    // included.
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {write({}, "empty.xlsx"), HEADER_MESSAGE},
        {write({{QStringLiteral("Danh sách hóa đơn")}, {QStringLiteral("Số HĐ")}}, "title.xlsx"), HEADER_MESSAGE},
        {write({{QStringLiteral("STT")}, list_row("Cộng", Value(), Value(), Value())}, "none.xlsx"), EMPTY_MESSAGE},
        // A number longer than a code, or holding an invisible character.
        {write({{QStringLiteral("STT")}, list_row(1.0, "C25TAA", QString(101, '1'), Value())}, "long.xlsx"),
         "Dòng 2 của danh sách có ô quá dài hoặc có ký tự điều khiển: \"" + QString(101, '1') + "\"."},
        {write({{QStringLiteral("STT")}, list_row(1.0, "C25TAA", QString("0000123\u200b"), Value())}, "zw.xlsx"),
         QString("Dòng 2 của danh sách có ô quá dài hoặc có ký tự điều khiển: \"0000123\u200b\".")},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal_message([&] { parse_invoice_list_excel(c.path); }), c.message);
    // What follows the prefix is the reader's own reason, so the test asks only that there is one
    // and does not fix its wording.
    const QString not_xlsx = refusal_message([&] { parse_invoice_list_excel(tmp.path("ds.csv.xlsx")); });
    EXPECT_TRUE(not_xlsx.startsWith("Không đọc được file Excel: ")) << not_xlsx.toStdString();
    EXPECT_GT(not_xlsx.size(), QStringLiteral("Không đọc được file Excel: ").size());
}

// A file that cannot be parsed is passed over without a refusal and without stopping the others. A
// file given twice gives two equal rows: duplicates are not removed at this step but when missing
// invoices are booked.
TEST_F(ReconcileList, RowsFromInvoiceFiles) {
    einvoice_files::Invoice inv;
    inv.date = "2025-03-05T10:00:00";
    inv.lines = {{"Bút bi", "Cái", "1", "100", "10%", "100"}, {"Vở", "Quyển", "3", "111", "8%", "333"}};
    inv.total = "999999";  // the stated total is not used
    const QString good = tmp.path("a.xml");
    einvoice_files::write(good, einvoice_files::xml(inv));
    const QString bad = tmp.path("b.xml");
    einvoice_files::write(bad, "<HDon>");

    EXPECT_TRUE(build_rows_from_xml_files({}).empty());
    const auto rows = build_rows_from_xml_files({good, bad, good});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], rows[1]);
    const InvoiceListRow& r = rows[0];
    EXPECT_EQ(r.invoice_no, "0000123");
    // The time of day in the file's date is dropped, which leaves the same form as a date read
    // from a list.
    EXPECT_EQ(r.invoice_date, "2025-03-05");
    EXPECT_EQ(r.buyer_tax_code, "0309876543");
    EXPECT_EQ(r.buyer_address, "5 Lê Lợi, TP HCM");
    // 100 + 333 = 433 before tax; 10 % of 100 is 10 and 8 % of 333 is 26.64, so the VAT is 36.64
    // and the total 469.64. The fractions are kept, and the comparison allows for binary rounding.
    EXPECT_DOUBLE_EQ(r.amount_before_tax, 433);
    EXPECT_DOUBLE_EQ(r.vat_amount, 36.64);
    EXPECT_DOUBLE_EQ(r.total_amount, 469.64);
    // Only the portal's list knows a status, so a row from a file has none until reconciling sets
    // one.
    EXPECT_FALSE(r.status);
    ASSERT_TRUE(r._lines);
    EXPECT_EQ(r._lines->size(), 2u);
    EXPECT_EQ(r._file_path, good);
}

// ---------------------------------------------------------------- matching

class Reconcile : public testing_support::TradingBooksTest {
protected:
    void SetUp() override {
        TradingBooksTest::SetUp();
        // A fixed day makes the results repeatable where the code asks for today: the month inside
        // a generated voucher number and the date given to an invoice that has none.
        app_clock::set_today(QDate(2025, 6, 10));
        // Matching goes by these tax codes, not by partner codes. The customer's is the buyer code
        // used in the sold rows further down, so those rows find this partner instead of making a
        // new one.
        minh_phat = partner("NCC1", "supplier", "0101234567");
        other = partner("NCC2", "supplier", "0309999999");
        an_binh = partner("KH1", "customer", "0309876543");
    }
    qint64 partner(const QString& code, const QString& type, const QString& tax_code) {
        const qint64 id = add_partner(code, code, type);
        // The helper that adds a partner takes no tax code, so it is set afterwards; without it no
        // invoice row could find this partner's vouchers.
        db::exec(conn, "UPDATE partners SET tax_code = ? WHERE id = ?", {tax_code, id});
        return id;
    }
    // A voucher written directly, its total as one journal line (none for 0).
    qint64 voucher(const QString& type, const QVariant& number, const QVariant& serial,
                   std::optional<qint64> partner_id, double total) {
        // Inserted directly so that a test can store a null number, an empty serial, no partner or
        // the same invoice twice, whatever the posting functions would make of them. The counter
        // keeps voucher_no distinct while the invoice number repeats.
        db::exec(
            conn,
            "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id, invoice_no, invoice_serial) "
            "VALUES (?, '2025-03-05', ?, ?, ?, ?)",
            {QStringLiteral("%1-%2").arg(type).arg(++n), type, partner_id ? QVariant(*partner_id) : QVariant(), number,
             serial});
        // Read before the journal line is inserted, since that insert would replace the last id.
        const qint64 id = db::last_insert_id(conn);
        // With a total of 0 the voucher has no journal line at all, which checks that a sum over
        // nothing is taken as 0 and the voucher is still found.
        if (total != 0)
            db::exec(conn,
                     "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                     "VALUES (?, '156', '331', ?)",
                     {id, total});
        return id;
    }
    // The tax code goes in as both seller and buyer, so one row can be reconciled as a purchase or
    // as a sale. The status is the portal's text, which reconciling must replace with its own
    // result.
    static InvoiceListRow row(const std::optional<QString>& number, const std::optional<QString>& serial,
                              const std::optional<QString>& tax_code, double total) {
        InvoiceListRow r;
        r.invoice_no = number;
        r.invoice_serial = serial;
        r.seller_tax_code = tax_code;
        r.buyer_tax_code = tax_code;
        r.total_amount = total;
        r.status = "Hóa đơn mới";
        return r;
    }

    qint64 minh_phat = 0, other = 0, an_binh = 0;
    // Grows through a whole test, so two vouchers of the same type never share a voucher number.
    int n = 0;
};

// A voucher matches when type, serial, partner tax code and invoice number agree, the number with
// its leading zeros left aside. The vouchers booked here each break or stretch one part of that
// rule, and the table then asks for them one by one.
TEST_F(Reconcile, TheMatchRule) {
    // The row writes 045 and the voucher 45, and they match. Case in the serial counts, so k24tjs
    // does not find it, and so does a trailing blank in the number.
    const qint64 v45 = voucher("PNM", "45", "K24TJS", minh_phat, 1000000);
    voucher("PNM", "45", "K24TJS", minh_phat, 7);  // a second booking: never reported
    // Without leading zeros "000", "0" and an empty number are all the same, so both such rows
    // find this voucher. A number that is absent is different and matches nothing, not even the
    // voucher stored below without one.
    const qint64 v000 = voucher("PNM", "000", "K24TJS", minh_phat, 500);
    // A row without a serial finds this voucher, which has none either and comes before the one
    // with an empty serial. An absent serial is not a wildcard: invoice 88, booked with serial X,
    // stays missing for a row that gives none.
    const qint64 v77 = voucher("PNM", "77", QVariant(), minh_phat, 300);
    voucher("PNM", "77", "", minh_phat, 300);
    voucher("PNM", "88", "X", minh_phat, 300);
    // Booked without journal lines: found by its number, with a total of 0, so a row of 2,500 is a
    // mismatch with a difference of -2500 and not missing.
    const qint64 v99 = voucher("PNM", "99", "K24TJS", minh_phat, 0);
    voucher("PNM", "55", "K24TJS", std::nullopt, 300);  // no partner: never matched
    voucher("HDBH", "66", "K24TJS", minh_phat, 300);    // another type
    voucher("PNM", QVariant(), "K24TJS", minh_phat, 300);

    const QString mp = "0101234567";
    // The difference is the booked total minus the invoice total, and up to 1 either way still
    // counts as matched. 1,000,000 against 1,000,001 gives -1 and is matched; against 1,000,001.5
    // it gives -1.5 and is a mismatch.
    const struct {
        InvoiceListRow given;
        const char* status;
        std::optional<qint64> voucher_id;
        std::optional<double> diff;
    } cases[] = {
        {row("045", "K24TJS", mp, 1000000), "matched", v45, 0},
        {row("045", "K24TJS", mp, 1000001), "matched", v45, -1},
        {row("045", "K24TJS", mp, 999999), "matched", v45, 1},
        {row("045", "K24TJS", mp, 1000001.5), "mismatch", v45, -1.5},
        {row("045", "K24TJS", mp, 999000), "mismatch", v45, 1000},
        {row("045", "k24tjs", mp, 1000000), "missing", {}, {}},
        {row("045", "K24TJS", "0309999999", 1000000), "missing", {}, {}},
        {row("045 ", "K24TJS", mp, 1000000), "missing", {}, {}},
        {row("0", "K24TJS", mp, 500), "matched", v000, 0},
        {row("", "K24TJS", mp, 500), "matched", v000, 0},
        {row("77", std::nullopt, mp, 300), "matched", v77, 0},
        {row("88", std::nullopt, mp, 300), "missing", {}, {}},
        {row("99", "K24TJS", mp, 2500), "mismatch", v99, -2500},
        {row("55", "K24TJS", std::nullopt, 300), "missing", {}, {}},
        {row("66", "K24TJS", mp, 300), "missing", {}, {}},
        {row(std::nullopt, "K24TJS", mp, 300), "missing", {}, {}},
    };
    std::vector<InvoiceListRow> given;
    for (const auto& c : cases) given.push_back(c.given);
    // All rows go in with one call and come back one for one in the same order, which the
    // comparison by index below relies on.
    const std::vector<InvoiceListRow> results = reconcile_purchase_invoices(conn, given);
    ASSERT_EQ(results.size(), given.size());
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        const InvoiceListRow& r = results[i];
        EXPECT_EQ(r.status, cases[i].status);
        EXPECT_EQ(r.voucher_id, cases[i].voucher_id);
        EXPECT_EQ(r.diff, cases[i].diff);
        // Whenever a voucher is found its total is set, even if it is 0; for a missing invoice the
        // total stays absent, so the two cases can be told apart.
        EXPECT_EQ(r.voucher_total.has_value(), cases[i].voucher_id.has_value());
        if (r.voucher_id) {
            EXPECT_EQ(r.voucher_no,
                      db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id = ?", {*r.voucher_id}).toString());
        }
        EXPECT_EQ(r.invoice_no, cases[i].given.invoice_no);  // the row's own fields stay
    }
    EXPECT_TRUE(reconcile_purchase_invoices(conn, {}).empty());
}

// A branch's tax code is one code in either form; the accounting voucher of
// an invoice's fees beside its receipt counts in what the receipt books.
// The fees of a receipt count in its total by their link to it, not by a
// number they share; a voided receipt, and its voided fees, book nothing:
// the invoice booked again matches its new receipt.
TEST_F(Reconcile, TaxCodesInEitherFormAndFeesBesideTheReceipt) {
    // The same code is given once as 0101234567001 and once with the dash; both rows have to reach
    // the voucher of this partner.
    const qint64 branch = partner("NCC3", "supplier", "0101234567-001");
    const qint64 v12 = voucher("PNM", "12", "K24TJS", branch, 1100000);
    const qint64 v13 = voucher("PNM", "13", "K24TJS", branch, 1100000);
    // 1,100,000 of the receipt and 20,000 of its linked fees make the 1,120,000 expected below.
    // The 5,000 booked next under the same invoice number has no link; counting it would give
    // 1,125,000 and a mismatch.
    fee_vouchers::link(conn, voucher("PKT", "13", "K24TJS", branch, 20000), v13);  // its fees
    voucher("PKT", "13", "K24TJS", branch, 5000);  // a voucher of the number, not of the receipt
    // Voids a voucher the way the books record it: a second voucher of type HDH that points back
    // to it. The voided voucher itself stays unchanged, so the reconciling has to look for the
    // pointer.
    const auto voided = [&](qint64 id) {
        const qint64 h = voucher("HDH", QVariant(), QVariant(), branch, 0);
        db::exec(conn, "UPDATE vouchers SET voided_voucher_id = ? WHERE id = ?", {id, h});
        return h;
    };
    const qint64 first = voucher("PNM", "14", "K24TJS", branch, 1100000);
    const qint64 first_fee = voucher("PKT", "14", "K24TJS", branch, 100000);
    fee_vouchers::link(conn, first_fee, first);
    // The two voiding vouchers are linked to each other like the fee and the receipt they undo, so
    // the cancelled pair has the full set of links that must not be counted.
    fee_vouchers::link(conn, voided(first_fee), voided(first));
    // Has the higher id of the two receipts for invoice 14. Since the lower id normally wins, this
    // one is found only if the voided receipt is left out first. Its total is 1,100,000 + 100,000
    // = 1,200,000.
    const qint64 again = voucher("PNM", "14", "K24TJS", branch, 1100000);
    fee_vouchers::link(conn, voucher("PKT", "14", "K24TJS", branch, 100000), again);
    std::vector<InvoiceListRow> given = {row("12", "K24TJS", "0101234567001", 1100000),
                                         row("12", "K24TJS", "0101234567-001", 1100000),
                                         row("13", "K24TJS", "0101234567-001", 1120000),
                                         row("14", "K24TJS", "0101234567-001", 1200000)};
    const std::vector<InvoiceListRow> results = reconcile_purchase_invoices(conn, given);
    ASSERT_EQ(results.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].status, "matched") << i;
        EXPECT_EQ(results[i].voucher_id, v12) << i;
    }
    EXPECT_EQ(results[2].status, "matched");
    EXPECT_EQ(results[2].voucher_id, v13);
    EXPECT_EQ(results[2].voucher_total, 1120000);
    EXPECT_EQ(results[3].status, "matched");
    EXPECT_EQ(results[3].voucher_id, again);
    EXPECT_EQ(results[3].voucher_total, 1200000);
}

// Here the vouchers come from the real posting functions instead of direct inserts, so the booked
// total is read from the full set of journal lines a receipt or a sale produces.
TEST_F(Reconcile, BookedTotalsOfReceiptsAndSalesInvoices) {
    // Booked as 0000301 and asked for as 301 below; 10 x 100,000 plus 10 % VAT gives the 1,100,000
    // expected.
    tv::VoucherHeader receipt_header;
    receipt_header.invoice_no = "0000301";
    receipt_header.invoice_serial = "C25TAA";
    const qint64 receipt =
        tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, minh_phat,
                              "2025-03-01", "PNM1", QStringLiteral("Nhập"), QStringLiteral("331"), receipt_header);
    // Puts the ten units into stock that the sale below takes out, so it must be posted before it.
    tv::purchase_in_multi(conn, {{.item_id = vt, .quantity = 10, .unit_price = 70000}}, other, "2025-03-01", "PNM2",
                          QStringLiteral("Nhập"));
    // 10 x 100,000 plus 8 % VAT is 1,080,000. The same voucher also books the cost of goods bought
    // at 70,000 each, which must stay out of the total compared with the invoice.
    tv::SalesHeader sale_header;
    sale_header.invoice_no = "0000042";
    sale_header.invoice_serial = "K25TAB";
    const qint64 sale =
        tv::sales_invoice_multi(conn, {{.item_id = vt, .quantity = 10, .unit_price = 100000, .vat_rate = 8}}, an_binh,
                                "2025-03-05", "HDBH1", QStringLiteral("Bán"), QStringLiteral("131"), sale_header);

    InvoiceListRow bought = row("301", "C25TAA", "0101234567", 1100000);
    // The same row twice gives the same voucher twice: a match does not use a voucher up.
    const auto purchases = reconcile_purchase_invoices(conn, {bought, bought});
    for (const InvoiceListRow& r : purchases) {
        EXPECT_EQ(r.status, "matched");  // the portal's status text replaced
        EXPECT_EQ(r.voucher_id, receipt);
        EXPECT_EQ(r.voucher_total, 1100000);
        EXPECT_EQ(r.voucher_no, "PNM1");
    }

    InvoiceListRow sold = row("42", "K25TAB", "0309876543", 1080000);
    // Lines and file path have to survive reconciling, because booking a missing invoice works
    // from the rows that come back and needs the lines.
    sold._lines = std::vector<einvoice_import::ParsedInvoiceLine>{{"Thép", "kg", 10, 100000, 8, 1000000}};
    sold._file_path = "/tmp/hd.xml";
    const auto sales = reconcile_sold_invoices(conn, {sold});
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].status, "matched");
    EXPECT_EQ(sales[0].voucher_id, sale);
    EXPECT_EQ(sales[0].voucher_total, 1080000);  // revenue and VAT, not the cost of sales
    EXPECT_EQ(sales[0]._lines, sold._lines);
    EXPECT_EQ(sales[0]._file_path, sold._file_path);
    // The other direction does not see it.
    EXPECT_EQ(reconcile_purchase_invoices(conn, {sold})[0].status, "missing");
}

// ---------------------------------------------------------------- booking a sold invoice

class SoldInvoiceBooking : public Reconcile {
protected:
    // The base setup must run first, as it creates the supplier used here. The receipt puts 100
    // pieces at 5,000 into stock, enough for the small sales below and too few for the 500 pieces
    // of the refused one.
    void SetUp() override {
        Reconcile::SetUp();
        tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 100, .unit_price = 5000}}, other, "2025-01-01", "PNM0",
                              QStringLiteral("Nhập"));
    }
    // The row's total is 0 while its lines carry the amounts, so reconciling it shows which
    // voucher is found by number, serial and buyer, not that the totals agree. The default date
    // lies in an open period.
    static InvoiceListRow sold_row(std::vector<einvoice_import::ParsedInvoiceLine> lines,
                                   const std::optional<QString>& date = QStringLiteral("2025-03-05")) {
        InvoiceListRow r = row("0000123", "C25TAA", "0309876543", 0);
        r.invoice_date = date;
        r.buyer_name = "Công ty An Bình";
        r.buyer_address = "5 Lê Lợi";
        r._lines = std::move(lines);
        r._file_path = "/tmp/hd.xml";
        return r;
    }
    // Ordered by id, which is the order of posting, so tests can name the first lines by index.
    std::vector<testing_support::Entry> journal(qint64 voucher_id) {
        std::vector<testing_support::Entry> out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT debit_account, credit_account, amount FROM journal_lines "
                                          "WHERE voucher_id = ? ORDER BY id",
                                          {voucher_id}))
            out.push_back({r.text("debit_account"), r.text("credit_account"), r.real("amount")});
        return out;
    }
    // A table name cannot be bound as a parameter, so it is put into the statement; pass only
    // fixed names.
    int count(const char* table) {
        return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
};

// Case is folded for accented letters too, and blanks are trimmed only at the ends. Two blanks
// inside a name, or a missing accent, make another item. Where several items fit, the lowest id
// wins, even over one written in exactly the same case.
TEST_F(SoldInvoiceBooking, ItemsAreMatchedByNameCaseAndBlanksAside) {
    const qint64 lower = add_item("A1", "bút bi xanh", "156");
    add_item("A2", "BÚT BI XANH", "156");
    const qint64 spaced = add_item("A3", "Bút  bi xanh", "156");
    const qint64 plain = add_item("A4", "But bi xanh", "156");
    // An inactive item is still matched, and its lower id puts it before the active one of the
    // same name.
    const qint64 inactive = add_item("A5", "Vở kẻ ngang", "156");
    db::exec(conn, "UPDATE items SET active = 0 WHERE id = ?", {inactive});
    add_item("A6", "vở kẻ ngang", "156");
    // The longer name with one more word checks that part of a name is not enough. Blank and
    // absent names match nothing rather than an item at random.
    const struct {
        std::optional<QString> name;
        std::optional<qint64> item;
    } cases[] = {
        {" Bút bi xanh ", lower},
        {"BÚT BI XANH", lower},
        {"Bút  bi xanh", spaced},
        {"But bi xanh", plain},
        {"VỞ KẺ NGANG", inactive},
        {"Bút bi xanh đỏ", {}},
        {"  ", {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto found = _match_item_by_name(conn, c.name);
        EXPECT_EQ(found ? std::optional<qint64>(found->integer("id")) : std::nullopt, c.item)
            << c.name.value_or("(none)").toStdString();
    }
}

// A customer is looked up by tax code alone and only among customers; the name is not compared.
// New ones get the next free KH number in three digits.
TEST_F(SoldInvoiceBooking, CustomersByTaxCodeOrNew) {
    // A tax code held only by a supplier gives a new customer with it.
    const qint64 made = _find_or_create_customer(conn, QStringLiteral("Minh Phát"), QStringLiteral("0101234567"),
                                                 QStringLiteral("Hà Nội"));
    EXPECT_NE(made, minh_phat);
    const auto customer = *db::query_one(conn, "SELECT * FROM partners WHERE id = ?", {made});
    EXPECT_EQ(customer.text("code"), "KH002");  // after KH1's number
    EXPECT_EQ(customer.text("partner_type"), "customer");
    EXPECT_EQ(customer.text("tax_code"), "0101234567");
    EXPECT_EQ(customer.text("address"), "Hà Nội");
    // The differing name neither prevents the match nor leads to a second customer.
    EXPECT_EQ(_find_or_create_customer(conn, QStringLiteral("Tên khác"), QStringLiteral("0101234567"), std::nullopt),
              made);
    EXPECT_EQ(_find_or_create_customer(conn, std::nullopt, QStringLiteral("0309876543"), std::nullopt), an_binh);

    // Without a tax code, a new customer each time.
    const qint64 first = _find_or_create_customer(conn, QStringLiteral("Khách lẻ"), std::nullopt, std::nullopt);
    const qint64 second = _find_or_create_customer(conn, QStringLiteral("Khách lẻ"), QStringLiteral(""), std::nullopt);
    const qint64 nameless = _find_or_create_customer(conn, std::nullopt, std::nullopt, std::nullopt);
    const auto code_name = [&](qint64 id) {
        const auto r = *db::query_one(conn, "SELECT code, name FROM partners WHERE id = ?", {id});
        return std::make_pair(r.text("code"), r.text("name"));
    };
    EXPECT_EQ(code_name(first), std::make_pair(QString("KH003"), QString("Khách lẻ")));
    EXPECT_EQ(code_name(second), std::make_pair(QString("KH004"), QString("Khách lẻ")));
    // Without a name the new code is used as the name, so the partner is never stored with an
    // empty one.
    EXPECT_EQ(code_name(nameless), std::make_pair(QString("KH005"), QString("KH005")));
}

// Three lines, of which one is bookable: the second has no item of that name, the third has an
// item but no quantity. Both are left out with a warning each, and the voucher is made from what
// remains.
TEST_F(SoldInvoiceBooking, BooksTheMatchedLines) {
    const auto [voucher_id, warnings] =
        auto_create_sold_voucher(conn, sold_row({{"  bút bi ", "Cái", 50, 6481, 10, 324074},
                                                 {"Quà tặng", "Cái", 1, 0, 0, 0},
                                                 {"BÚT BI", "Cái", 0, 2000, 8, 0}}));
    EXPECT_EQ(warnings, (QStringList{"Bỏ qua dòng 'Quà tặng' - không khớp được với Danh mục hàng hóa.",
                                     "Bỏ qua dòng 'BÚT BI' - không có số lượng hàng."}));
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id = ?", {voucher_id});
    EXPECT_EQ(v.text("voucher_no"), "HDBH2506001");  // numbered in the current month
    EXPECT_EQ(v.text("voucher_type"), "HDBH");
    EXPECT_EQ(v.text("voucher_date"), "2025-03-05");
    EXPECT_EQ(v.text("invoice_no"), "0000123");
    EXPECT_EQ(v.text("invoice_serial"), "C25TAA");
    EXPECT_EQ(v.text("invoice_date"), "2025-03-05");
    EXPECT_EQ(v.text("description"), "Đồng bộ từ hóa đơn điện tử 0000123");
    // The buyer's tax code finds the existing customer, so no partner is added.
    EXPECT_EQ(v.integer("partner_id"), an_binh);
    // 50 × 6481.48 keeps the invoice's line value; the line of no quantity
    // is left out.
    const auto lines = journal(voucher_id);
    // Only a lower bound, since the lines for the cost of the goods follow the two checked here.
    ASSERT_GE(lines.size(), 3u);
    // 50 x 6,481 would be 324,050; the stated line value of 324,074 is what must be booked. Its 10
    // % is 32,407.4, rounded to 32,407.
    EXPECT_EQ(lines[0], (testing_support::Entry{"131", "511", 324074}));
    EXPECT_EQ(lines[1], (testing_support::Entry{"131", "3331", 32407}));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves WHERE voucher_id = ?", {voucher_id}).toInt(), 1);
    // A row without lines but with the same number, serial and buyer now finds the new voucher, so
    // what the booking stores is what the reconciling looks for.
    EXPECT_EQ(reconcile_sold_invoices(conn, {sold_row({})})[0].voucher_id, voucher_id);
}

// A trade discount line is taken off the goods of its rate, never booked as
// goods nor left out of the amounts; one with no goods of its rate is named.
TEST_F(SoldInvoiceBooking, TradeDiscountLinesLowerTheSale) {
    // A discount line gives its amount as a positive number and is told from goods by the flag at
    // the end. The rate decides which goods it lowers: the first has the pens' 10 %, the last has
    // 8 %, for which there are no goods here.
    const einvoice_import::ParsedInvoiceLine pen{"Bút bi", "Cái", 50, 6000, 10, 300000},
        discount{"Chiết khấu thương mại", "", 0, 0, 10, 30000, "10%", true},
        stray{"Chiết khấu hàng 8%", "", 0, 0, 8, 5000, "8%", true};
    einvoice_import::ParsedInvoice inv;
    inv.lines = {pen, discount};
    const InvoiceListRow read = row_of_invoice(inv, "/tmp/hd.xml");
    // 300,000 - 30,000 = 270,000 before tax, VAT 27,000, together 297,000. Taking the discount as
    // goods would give 330,000 instead.
    EXPECT_EQ(read.amount_before_tax, 270000);
    EXPECT_EQ(read.vat_amount, 27000);
    EXPECT_EQ(read.total_amount, 297000);

    const auto [voucher_id, warnings] = auto_create_sold_voucher(conn, sold_row({pen, discount, stray}));
    // The discount that was applied has no quantity, yet it must not draw the warning for lines
    // without one. The stray discount is named and leaves the amounts below unchanged.
    EXPECT_EQ(warnings, (QStringList{"Bỏ qua dòng 'Chiết khấu hàng 8%' - chiết khấu không trừ được vào dòng hàng "
                                     "cùng thuế suất, cần điều chỉnh tay."}));
    const auto lines = journal(voucher_id);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], (testing_support::Entry{"131", "511", 270000}));
    EXPECT_EQ(lines[1], (testing_support::Entry{"131", "3331", 27000}));
}

// A line the file marks not subject to VAT or not declared is booked at its
// mark, in the register of VAT invoices and on its stock issue, not at 0 %.
TEST_F(SoldInvoiceBooking, MarkedLinesAreBookedAtTheirMarks) {
    // The first three lines all have a numeric rate of 0, so only the text of the rate tells them
    // apart. It is read without regard to case and outer blanks, as " kct " shows.
    const qint64 voucher_id = auto_create_sold_voucher(conn, sold_row({{"Bút bi", "Cái", 10, 6000, 0, 60000, " kct "},
                                                                       {"Bút bi", "Cái", 5, 6000, 0, 30000, "KKKNT"},
                                                                       {"Bút bi", "Cái", 2, 6000, 0, 12000, "0%"},
                                                                       {"Bút bi", "Cái", 1, 6000, 10, 6000, "10%"}}))
                                  .first;
    QStringList rows, marks;
    for (const db::Row& r :
         db::query(conn, "SELECT rate, goods, vat FROM vat_invoices WHERE voucher_id = ? ORDER BY id", {voucher_id}))
        rows << QString("%1 %2 %3").arg(r.text("rate")).arg(r.real("goods")).arg(r.real("vat"));
    // The goods stay in separate rows, one for each rate or mark: 10 x 6,000 = 60,000 as KCT, 5 x
    // 6,000 as KKKNT, 2 x 6,000 at 0 and 6,000 at 10 with 600 VAT. A true 0 % must not be merged
    // with the marked lines.
    EXPECT_EQ(rows, QStringList({"KCT 60000 0", "KKKNT 30000 0", "0 12000 0", "10 6000 600"}));
    for (const db::Row& r : db::query(conn,
                                      "SELECT COALESCE(vat_mark, '-') AS mark FROM inventory_moves "
                                      "WHERE voucher_id = ? ORDER BY id",
                                      {voucher_id}))
        marks << r.text("mark");
    // The dash stands for a null mark: lines with an ordinary rate, 0 % included, store none on
    // the stock move.
    EXPECT_EQ(marks, QStringList({"KCT", "KKKNT", "-", "-"}));
}

TEST_F(SoldInvoiceBooking, Refusals) {
    const std::vector<einvoice_import::ParsedInvoiceLine> pens = {{"Bút bi", "Cái", 10, 6000, 10, 60000}};
    InvoiceListRow list_row = sold_row(pens);
    // This is how a row from the portal's list looks: header data without lines. It gets the same
    // refusal as an invoice whose lines match no item.
    list_row._lines.reset();
    InvoiceListRow unnamed = sold_row(pens, "2024-12-31");
    // Used at the end, where the message has to put a placeholder in place of the number.
    unnamed.invoice_no.reset();
    // Its fee the buyer owes as well: a sale of the pens alone would leave it out.
    InvoiceListRow with_fee = sold_row(pens);
    with_fee.fee_amount = 20000;
    const QString no_lines =
        "không có dòng hàng hóa nào khớp được với Danh mục hàng hóa - không tự lập được phiếu, "
        "cần nhập tay.";
    // The messages are compared by their beginning, as the one on stock goes on with the item and
    // figures. A refusal names the invoice first, so a list of several refusals stays readable.
    const struct {
        InvoiceListRow row;
        QString message;
        int customers_made;
    } cases[] = {
        {list_row, "Hóa đơn 0000123: " + no_lines, 0},
        {with_fee,
         "Hóa đơn 0000123: có khoản phí 20,000 ngoài tiền hàng và thuế GTGT (như phí bảo vệ môi trường) - không tự "
         "lập được phiếu, cần nhập tay.",
         0},
        {sold_row({{"Quà tặng", "Cái", 1, 0, 0, 0}}), "Hóa đơn 0000123: " + no_lines, 0},
        {sold_row(pens, "2025-02-31"),
         "Hóa đơn 0000123: ngày hóa đơn '2025-02-31' không hợp lệ - không tự lập được phiếu, cần nhập tay.", 0},
        {sold_row({{"Bút bi", "Cái", 500, 6000, 10, 3000000}}), "Hóa đơn 0000123: Không thể bán hàng: tồn kho của '",
         0},
        {sold_row(pens, "2024-12-31"), "Hóa đơn 0000123: Ngày 31/12/2024 nằm trong kỳ đã khóa sổ.", 0},
    };
    // Set before the loop and valid to the end of the test. The locked day itself is included: an
    // invoice dated 2024-12-31 is refused.
    db::set_locked_until(conn, "2024-12-31");
    for (const auto& c : cases) {
        // Counted before and after each attempt, so a refusal that leaves half a voucher or a
        // needless customer behind shows up.
        const int vouchers = count("vouchers"), partners = count("partners");
        const QString message = refusal_message([&] { auto_create_sold_voucher(conn, c.row); });
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_EQ(count("vouchers"), vouchers);
        EXPECT_EQ(count("partners"), partners + c.customers_made);
    }
    // A buyer found by tax code creates nothing; a new buyer stays after a
    // refused posting.
    InvoiceListRow stranger = sold_row(pens, "2024-12-31");
    stranger.buyer_tax_code = "0311111111";
    const int partners = count("partners");
    EXPECT_TRUE(refusal_message([&] { auto_create_sold_voucher(conn, stranger); }).contains("khóa sổ"));
    // The new customer is saved before the posting is tried and is not undone with it. Another
    // attempt finds the customer by tax code and does not make a second one.
    EXPECT_EQ(count("partners"), partners + 1);
    const QString unnamed_message = refusal_message([&] { auto_create_sold_voucher(conn, unnamed); });
    EXPECT_EQ(unnamed_message, "Hóa đơn (không số): Ngày 31/12/2024 nằm trong kỳ đã khóa sổ.");
}

TEST_F(SoldInvoiceBooking, TodayWithoutADateAndEachMissingInvoiceOnce) {
    const std::vector<einvoice_import::ParsedInvoiceLine> pens = {{"Bút bi", "Cái", 2, 6000, 10, 12000}};
    // Without a date the voucher and the invoice both get today's date, the day fixed in the
    // setup.
    InvoiceListRow undated_row = sold_row(pens, std::nullopt);
    undated_row.invoice_no = "0000099";
    const qint64 undated = auto_create_sold_voucher(conn, undated_row).first;
    EXPECT_EQ(
        db::scalar(conn, "SELECT voucher_date || ' ' || invoice_date FROM vouchers WHERE id = ?", {undated}).toString(),
        "2025-06-10 2025-06-10");

    // Booked twice by hand: the lower id is the match.
    const auto first = auto_create_sold_voucher(conn, sold_row(pens)).first;
    // Booking a single invoice does not look for an earlier voucher of it, so a second call books
    // it again. Callers that may repeat an invoice have to go through the booking of missing ones
    // tested below.
    const auto second = auto_create_sold_voucher(conn, sold_row(pens)).first;
    EXPECT_LT(first, second);
    EXPECT_EQ(reconcile_sold_invoices(conn, {sold_row(pens)})[0].voucher_id, first);

    // The download's booking: an invoice given twice is booked once, the
    // refused ones are listed.
    InvoiceListRow fresh = sold_row(pens);
    fresh.invoice_no = "0000500";
    InvoiceListRow gift = sold_row({{"Quà tặng", "Cái", 1, 0, 0, 0}});
    gift.invoice_no = "0000501";
    // Of the four rows the second is already booked and the third repeats the first, so neither
    // gives a voucher or a refusal. The last one is refused, and that does not undo or stop the
    // others.
    const SoldBooking booking = book_missing_sold_invoices(conn, {fresh, sold_row(pens), fresh, gift});
    ASSERT_EQ(booking.voucher_ids.size(), 1u);
    EXPECT_EQ(reconcile_sold_invoices(conn, {fresh})[0].voucher_id, booking.voucher_ids[0]);
    EXPECT_EQ(booking.refused,
              QStringList{"Hóa đơn 0000501: " + QStringLiteral("không có dòng hàng hóa nào khớp được với Danh mục hàng "
                                                               "hóa - không tự lập được phiếu, cần nhập tay.")});
}

// A promotion line (TChat 2) "Bút bi (hàng khuyến mại)", 5 x 20,000 stated
// at 0, was booked as bought: 156 and 331 100,000 above the invoice, and as
// sold, revenue and 131 above it. The line enters stock at no value and
// leaves it at its cost, and nothing is owed for it either way.
TEST_F(SoldInvoiceBooking, APromotionLineIsBookedAtWhatTheInvoiceStates) {
    const qint64 paper = add_item("GA4", "Giấy A4", "156");
    const qint64 ink = add_item("MUC", "Mực in", "156");
    const qint64 pen = add_item("BB", "Bút bi (hàng khuyến mại)", "156");
    einvoice_files::Invoice file;
    file.number = "0000777";
    // 10 x 99,999.9 is 999,999, and 10 % of it rounds to the stated 100,000; 8 % of 800,000 is
    // 64,000. With 164,000 VAT the total is 1,963,999. The pens' "2" marks the promotion, and
    // their price of 20,000 must not enter any of these sums.
    file.lines = {{"Giấy A4", "Ram", "10", "99999.9", "10%", "999999"},
                  {"Mực in", "Hộp", "4", "200000", "8%", "800000"},
                  {"Bút bi (hàng khuyến mại)", "Cái", "5", "20000", "10%", "0", "2"}};
    file.summary = {{"10%", "999999", "100000"}, {"8%", "800000", "64000"}};
    file.total = "1963999";
    const QString path = tmp.path("km.xml");
    einvoice_files::write(path, einvoice_files::xml(file));
    const einvoice_import::ParsedInvoice inv = einvoice_import::parse_invoice_file(path);
    // TOTAL gives 0 where no line fits the condition, unlike SUM, which gives null. The condition
    // is pasted into the statement, so it has to be a fixed text.
    const auto sum = [&](qint64 voucher_id, const char* where) {
        return db::scalar(conn,
                          QStringLiteral("SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ? AND %1")
                              .arg(QLatin1String(where)),
                          {voucher_id})
            .toDouble();
    };
    // Expects one stock move of the pens on the voucher; having none would leave nothing to read
    // here. The value is worked out from the unit cost, which is 0 for goods received free.
    const auto pens = [&](qint64 voucher_id) {
        const db::Row move = *db::query_one(
            conn,
            "SELECT quantity, quantity * unit_cost AS value FROM inventory_moves WHERE voucher_id = ? AND item_id = ?",
            {voucher_id, pen});
        return std::make_pair(move.real("quantity"), move.real("value"));
    };

    // The item ids stand in the order of the invoice's lines. None skipped means that the
    // promotion line goes into the receipt, although its amount is 0.
    const auto receipt = einvoice_booking::receipt_lines(inv, {paper, ink, pen});
    EXPECT_EQ(receipt.skipped, 0);
    const qint64 bought = einvoice_booking::post_receipt(conn, inv, receipt.lines, minh_phat, "2025-03-05").voucher_id;
    // 999,999 + 800,000 = 1,799,999 of goods. With the pens at their price it would be 100,000
    // more.
    EXPECT_EQ(sum(bought, "debit_account = '156'"), 1799999);
    EXPECT_EQ(sum(bought, "debit_account = '1331'"), 164000);
    EXPECT_EQ(sum(bought, "credit_account = '331'"), 1963999);
    EXPECT_EQ(pens(bought), std::make_pair(5.0, 0.0));
    EXPECT_EQ(reconcile_purchase_invoices(conn, build_rows_from_xml_files({path}))[0].diff, 0.0);

    const std::vector<InvoiceListRow> rows = build_rows_from_xml_files({path});
    ASSERT_EQ(rows.size(), 1u);
    // The sale takes out exactly the quantities received above, and paper, ink and pens have no
    // other stock, so the receipt has to be posted first.
    const auto [sold, warnings] = auto_create_sold_voucher(conn, rows[0]);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(sum(sold, "credit_account = '511'"), 1799999);
    EXPECT_EQ(sum(sold, "credit_account = '3331'"), 164000);
    EXPECT_EQ(sum(sold, "debit_account = '131'"), 1963999);
    // The pens leave at the cost they came in at: none.
    EXPECT_EQ(pens(sold), std::make_pair(5.0, 0.0));
    EXPECT_EQ(reconcile_sold_invoices(conn, rows)[0].diff, 0.0);
}

// One invoice file, booked as a purchase, reconciled, and booked as a sale:
// each takes the VAT its rate group states, rounded line by line on the
// invoice (20 × 1,234.5 written 24,700) or left a đồng over its lines'
// rounding (3 × 33,333.3 written 100,000).
TEST_F(SoldInvoiceBooking, AnInvoiceIsBookedReconciledAndSoldWithTheVatItStates) {
    // The amounts are kept as text, since the same string goes into the invoice file and is turned
    // into a number for the checks.
    struct Case {
        int lines;
        QString each, group, tax, payable;
    };
    // 20 lines of 12,345 have 1,234.5 VAT each, rounded to 1,235 and so 24,700, while 10 % of the
    // group is 24,690. 3 lines of 333,333 round to 33,333 each and so 99,999, while the group
    // rounds to 100,000. Neither way of computing gives both, so the stated VAT has to be used.
    const Case cases[] = {{20, "12345", "246900", "24700", "271600"}, {3, "333333", "999999", "100000", "1099999"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tax.toStdString());
        einvoice_files::Invoice file;
        // A number of its own for each case; with the same one the second invoice would be matched
        // to the vouchers of the first.
        file.number = QString::number(++n);
        file.seller_tax_code = "0101234567";  // Minh Phát
        for (int i = 0; i < c.lines; ++i) file.lines.push_back({"Bút bi", "cái", "1", c.each, "10%", c.each});
        file.summary = {{"10%", c.group, c.tax}};
        file.total = c.payable;
        const QString path = tmp.path(QStringLiteral("hd%1.xml").arg(n));
        einvoice_files::write(path, einvoice_files::xml(file));
        const einvoice_import::ParsedInvoice inv = einvoice_import::parse_invoice_file(path);

        // Each line is assigned to the same item, since only the amounts matter here.
        const auto receipt = einvoice_booking::receipt_lines(
            inv, std::vector<std::optional<qint64>>(inv.lines.size(), std::optional<qint64>(hh)));
        const qint64 bought =
            einvoice_booking::post_receipt(conn, inv, receipt.lines, minh_phat, "2025-03-05").voucher_id;
        const auto sum = [&](qint64 voucher_id, const char* where) {
            return db::scalar(conn,
                              QStringLiteral("SELECT SUM(amount) FROM journal_lines WHERE voucher_id = ? AND %1")
                                  .arg(QLatin1String(where)),
                              {voucher_id})
                .toDouble();
        };
        EXPECT_EQ(sum(bought, "debit_account = '1331'"), c.tax.toDouble());
        EXPECT_EQ(sum(bought, "credit_account = '331'"), c.payable.toDouble());

        const std::vector<InvoiceListRow> rows = build_rows_from_xml_files({path});
        ASSERT_EQ(rows.size(), 1u);
        // The row already holds the stated VAT, which both the comparison and the sale below start
        // from.
        EXPECT_EQ(rows[0].vat_amount, c.tax.toDouble());
        const InvoiceListRow purchase = reconcile_purchase_invoices(conn, rows)[0];
        EXPECT_EQ(purchase.status, "matched");
        // Checked as exactly 0 because the status alone would not show it: a voucher 1 đồng off,
        // as in the second case, would still be matched.
        EXPECT_EQ(purchase.diff, 0.0);

        // Booked from the same row as the purchase was compared with, so the VAT owed on the sale
        // has to equal the VAT deducted on the receipt.
        const qint64 sold = auto_create_sold_voucher(conn, rows[0]).first;
        EXPECT_EQ(sum(sold, "credit_account = '3331'"), c.tax.toDouble());
        EXPECT_EQ(sum(sold, "debit_account = '131'"), c.payable.toDouble());
        const InvoiceListRow sale = reconcile_sold_invoices(conn, rows)[0];
        EXPECT_EQ(sale.status, "matched");
        EXPECT_EQ(sale.diff, 0.0);
    }
}

}  // namespace

// Choosing the reader by file name, the portal's ZIP archives, invoice dates,
// and the unit price and VAT share a booked line takes.
#include "einvoice/einvoice_import.h"
#include "einvoice_files.h"
#include "support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace einvoice_import;

// The line's name is the only thing that varies, so a test that reads the invoice back can tell
// which file or archive member it came from. The figures agree with each other: 1 × 100 = 100.
QByteArray invoice_named(const QString& line_name) {
    einvoice_files::Invoice inv;
    inv.lines = {{line_name, "Cái", "1", "100", "10%", "100"}};
    return einvoice_files::xml(inv);
}

// googletest builds a new fixture for each test, so every test starts with an empty directory and
// names such as hd.zip can be used again without meeting another test's file.
class EInvoiceFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Gives the refusal's text, or an empty string when the file is read, which is why the cases
    // below use "" for a name the XML reader accepts.
    QString message(const QString& file) {
        return testing_support::refusal_message([&] { parse_invoice_file(file); });
    }
};

TEST_F(EInvoiceFiles, TheNameAloneChoosesTheReader) {
    // The same XML under each name: the XML reader reads it, the others
    // refuse it with their own first words.
    const std::pair<const char*, const char*> cases[] = {{"HoaDon.PDF", "Không mở được file PDF: "},
                                                         {"hoadon.pdf", "Không mở được file PDF: "},
                                                         {"a.xml.zip", "File không phải .zip hợp lệ: "},
                                                         {"a.pdf.xml", ""},
                                                         {"a.txt", ""},
                                                         {"khong_duoi", ""},
                                                         {"a.zip ", ""},
                                                         {"HD.XML", ""}};
    // The last ending decides, in upper or lower case: "a.xml.zip" is an archive and "a.pdf.xml"
    // is XML. Whatever does not end in exactly .pdf or .zip goes to the XML reader, including a
    // name without an ending and "a.zip " with its trailing space.
    for (const auto& [name, start] : cases) {
        einvoice_files::write(path(name), invoice_named("Bút"));
        const QString got = message(path(name));
        // Only the first words are compared, since they show which reader ran; the detail after
        // the colon is left open.
        if (QString(start).isEmpty())
            EXPECT_EQ(got, "") << name;
        else
            EXPECT_TRUE(got.startsWith(start)) << name << ": " << got.toStdString();
    }
}

// A damaged PDF found by fuzzing (its cross-reference table garbled): the PDF
// library loops on it for ever while loading it.
const char LOOPING_PDF[] =
    "%PDF-1.4\n"
    "1 0 obj\n"
    "<< /Type /Catalog /Pages 2 0 R >>\n"
    "endobj\n"
    "2 0 obj\n"
    "<< /Type /Pages /Kids [2 0 R] /Count 1 >>\n"
    "endobj\n"
    "3 0 obj\n"
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rseources << /Font <\x01"
    "\x14"
    "/F1 4"
    " 0 R >> >> /Contents 5 0 R >>\n"
    "endobj\n"
    "4 0 obj\n"
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 0 0 R >>\n"
    "endobj\n"
    "5 0 obj\n"
    "<< /Length 169 >>\n"
    "stream\n"
    "BT /F1 10 Tf 40 800 Td 14 TL\n"
    "(CONG TY TNHH MINH PHAT) '\n"
    "(M\x80"
    " s\x81"
    " thu\x82"
    ": 0101234567) '\n"
    "(S\x81"
    ": 0000123) '\n"
    "(1 But bi Cai 10 5.000 2.000.000.000.000 10% 5.000) '\n"
    "(T\x83"
    "ng h\x84"
    "p) '\n"
    "ET\n"
    "endstream\n"
    "endobj\n"
    "6 0 obj\n"
    "<< /Length 423 >>\n"
    "streaxxxxxxxxxxxxxxxxxxxxthu\xe1"
    "\xba"
    "\xbf"
    ": 0101234567\n"
    "\xc4"
    "\x90"
    "\xe1"
    "\xbb"
    "\x8b"
    "a ch\xe1"
    "\xbb"
    "\x89"
    ": begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> \xff"
    "\xff"
    "\xff"
    "\xff"
    ""
    "\xff"
    "\xff"
    "\xff"
    "\x07"
    "pName /Adobe-Identity-UCS def /CMapType 2 ebd\n"
    "1 fegincodespacerange <00> <FF> endcodespacerange\n"
    "5 beginbfchar <80> <00E3> <81> <1ED1> <82> <1EBF> <83> <1ED5> <84> <1EE3> endbfchar\n"
    "1 beginbfrange <20> <7E> <0020> endbfrange\n"
    "endcmap CMapName currentdict /CMap defin\xfa"
    "resource pop end end\n"
    "endstream\n"
    "endobj\n"
    "xref\n"
    "0 7\n"
    "0000000000 65535 f \n"
    "0000000009\xe0"
    "\xcf"
    "0000 n \n"
    "0000000058 00000 n \n"
    "0000000115 00000 n \n"
    "0000000241 00000 n \n"
    "0000000328 00000 n \n"
    "0000000547 00000 n \n"
    "trailer\n"
    "<< /Size 7 /Root 1 0 R >>\n"
    "startxref\n"
    "1020\n"
    "%%EOF\n";

// A PDF of `pages` empty pages, without a cross-reference table (the
// library rebuilds it).
QByteArray pdf_of_pages(int pages) {
    // Object 1 is the catalog and object 2 the page tree, so pages are numbered from 3: three
    // pages give the kids "3 0 R 4 0 R 5 0 R".
    QByteArray kids, objects;
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(3 + i) + " 0 R ";
        objects +=
            QByteArray::number(3 + i) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>\nendobj\n";
    }
    // /Count has to state as many pages as /Kids lists, so both come from the same argument.
    return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [" + kids +
           "] /Count " + QByteArray::number(pages) + " >>\nendobj\n" + objects + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

TEST_F(EInvoiceFiles, APdfIsReadByAProcessOfItsOwnWithinItsTimeAndBounds) {
    // The loop costs the reader process, ended when its time is up.
    einvoice_files::write(path("hd.pdf"), QByteArray(LOOPING_PDF, sizeof LOOPING_PDF - 1));
    // The limit is passed in, so the test waits one second and not PDF_READ_SECONDS. The bytes
    // were written with sizeof less 1, which leaves out the terminating NUL of the literal.
    EXPECT_EQ(testing_support::refusal_message([&] { _read_pdf_pages(path("hd.pdf"), 1); }),
              "Không đọc xong file PDF hd.pdf trong 1 giây: file có thể bị hỏng. Hãy dùng file XML gốc của hóa đơn.");

    // A page without text still gives its entry: three empty pages come back as three empty
    // strings, not as an empty list.
    einvoice_files::write(path("ba_trang.pdf"), pdf_of_pages(3));
    EXPECT_EQ(_read_pdf_pages(path("ba_trang.pdf"), PDF_READ_SECONDS), QStringList({"", "", ""}));
    // One page above MAX_PDF_PAGES is the smallest document refused. It goes through
    // parse_invoice_file, so the refusal is checked as a caller of the importer gets it.
    einvoice_files::write(path("nhieu_trang.pdf"), pdf_of_pages(MAX_PDF_PAGES + 1));
    EXPECT_EQ(message(path("nhieu_trang.pdf")),
              QString("File PDF nhieu_trang.pdf có hơn %1 trang, không phải một hóa đơn.").arg(MAX_PDF_PAGES));
}

// A member named invoice.xml at the root, in any letter case, wins wherever it stands in the
// directory. Failing that, the first .xml member is read, in whatever folder: x/invoice.xml has no
// precedence over an a.xml listed before it.
TEST_F(EInvoiceFiles, AnArchiveGivesItsRootInvoiceXmlElseItsFirstXml) {
    struct Case {
        std::vector<QString> members;  // in directory order, each holding a line named after it
        QString read;
    };
    const Case cases[] = {
        {{"invoice.html", "Invoice.XML", "bg.png"}, "Invoice.XML"},
        {{"a.xml", "invoice.xml"}, "invoice.xml"},
        {{"a.xml", "x/invoice.xml"}, "a.xml"},
        {{"hoadon/", "hoadon/b.xml", "c.xml"}, "hoadon/b.xml"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<QString, QByteArray>> members;
        // A name ending in a slash is a folder entry and gets no content. It must be passed over,
        // or "hoadon/" would be taken before "hoadon/b.xml".
        for (const QString& m : c.members) members.emplace_back(m, m.endsWith("/") ? QByteArray() : invoice_named(m));
        // The same hd.zip is written anew for each case, so a case must be read back before the
        // next one starts.
        einvoice_files::write_zip(path("hd.zip"), members);
        const ParsedInvoice p = parse_invoice_file(path("hd.zip"));
        EXPECT_EQ(p.lines.at(0).name, c.read);
    }
}

TEST_F(EInvoiceFiles, AnArchiveWithoutInvoiceXmlIsRefused) {
    einvoice_files::write_zip(path("hd.zip"), {{"invoice.html", "<html/>"}, {"bg.png", "PNG"}});
    EXPECT_EQ(
        message(path("hd.zip")),
        "Không tìm thấy file XML hóa đơn nào bên trong file .zip này. Đây có đúng là file tải về từ trang tra cứu "
        "hóa đơn điện tử (hoadondientu.gdt.gov.vn) không?");
    // Plain text under a .zip name fails as an archive, before any member is looked for.
    einvoice_files::write(path("text.zip"), "không phải zip");
    EXPECT_TRUE(message(path("text.zip")).startsWith("File không phải .zip hợp lệ: "));
    // Here the archive is sound and its member is found, but <HDon> is never closed: the refusal
    // must then speak of XML, not of the .zip.
    einvoice_files::write_zip(path("bad.zip"), {{"invoice.xml", "<HDon>"}});
    EXPECT_TRUE(message(path("bad.zip")).startsWith("File không phải XML hợp lệ: "));
    // A file that cannot be opened is reported with the same exception type as one that cannot be
    // read, so a caller needs a single handler.
    EXPECT_THROW(parse_invoice_file(path("missing.zip")), InvoiceFileError);
}

TEST_F(EInvoiceFiles, AFileOrArchiveMemberIsReadUnderACap) {
    // Beyond the cap by one byte (the member packs to almost nothing).
    QByteArray big = invoice_named("Bút");
    // The padding is spaces put before the root element, where white space means nothing to XML,
    // so size alone decides the outcome. The count is taken from the size before the insertion,
    // which makes the total exactly FILE_SIZE_LIMIT + 1.
    big.insert(big.indexOf("<HDon>"), QByteArray(FILE_SIZE_LIMIT + 1 - big.size(), ' '));
    einvoice_files::write_zip(path("big.zip"), {{"invoice.xml", big}});
    EXPECT_EQ(message(path("big.zip")), "File invoice.xml trong file big.zip quá lớn (trên 32 MB), không đọc được.");
    for (const char* name : {"big.xml", "big.pdf"}) {
        // big.pdf holds XML, yet it is refused for its size and not as a broken PDF: the cap is
        // applied before the PDF reader's own checks.
        einvoice_files::write(path(name), big);
        EXPECT_EQ(message(path(name)), QString("File %1 quá lớn (trên 32 MB), không đọc được.").arg(name));
    }
    // At the cap the file is read.
    big.remove(big.indexOf("<HDon>") - 1, 1);
    einvoice_files::write(path("hd.xml"), big);
    EXPECT_EQ(parse_invoice_file(path("hd.xml")).lines.at(0).name, "Bút");
}

TEST(EInvoiceDates, NormalisedToTheStoredForm) {
    // Year-first dates need two-digit months and days and may carry a time after a capital T,
    // which is cut off without any shift for its zone. Day-first dates need slashes, may have
    // single digits, and are padded: " 5/3/2024 " loses its blanks and becomes 2024-03-05. Other
    // forms give no date instead of a guess.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {"2024-03-05", "2024-03-05"},
        {" 5/3/2024 ", "2024-03-05"},
        {"05/03/2024", "2024-03-05"},
        {"2024-03-05T00:00:00", "2024-03-05"},
        {"2024-03-05T10:15:30+07:00", "2024-03-05"},
        {"2024-13-45", "2024-13-45"},  // no calendar check here
        {"31/02/2024", "2024-02-31"},
        {"2024-3-5", std::nullopt},
        {"2024/03/05", std::nullopt},
        {"05-03-2024", std::nullopt},
        {"20240305", std::nullopt},
        {"2024-03-05 10:15", std::nullopt},
        {"2024-03-05t10:15", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(normalize_invoice_date(raw), expected) << raw.value_or("<none>").toStdString();
    // A date that does not exist is no date where one is stored.
    EXPECT_EQ(calendar_invoice_date("31/02/2024"), std::nullopt);
    // normalize_invoice_date lets this text through, as the table above shows; the calendar check
    // is what stops month 13.
    EXPECT_EQ(calendar_invoice_date("2024-13-45"), std::nullopt);
    // 2024 is a leap year, so 29 February exists and is kept, with its month padded to two digits.
    EXPECT_EQ(calendar_invoice_date("29/2/2024"), "2024-02-29");
}

// The VAT cases need only amount and rate; quantity and unit price are given where the unit price
// is under test.
ParsedInvoiceLine amount_line(double amount, double rate, double quantity = 1, double unit_price = 0) {
    ParsedInvoiceLine l;
    l.name = "x";
    l.amount = amount;
    l.vat_rate = rate;
    l.quantity = quantity;
    l.unit_price = unit_price;
    return l;
}

TEST(EInvoiceBookingFigures, UnitPriceFromTheAmountWhenItCan) {
    // 324,074 / 50 = 6,481.48, while the stated 6,481 × 50 gives 324,050, 24 short of the amount.
    // The amount therefore sets the price.
    EXPECT_DOUBLE_EQ(effective_unit_price(amount_line(324074, 8, 50, 6481)), 6481.48);
    // The stated price stands when the amount cannot give one: here there is no quantity to divide
    // by, and in the last case the amount is negative and would give -25,000.
    EXPECT_EQ(effective_unit_price(amount_line(100000, 0, 0, 2000)), 2000);
    EXPECT_EQ(effective_unit_price(amount_line(0, 0, 3, 0)), 0);
    EXPECT_EQ(effective_unit_price(amount_line(-50000, 0, 2, 25000)), 25000);
}

TEST(EInvoiceBookingFigures, TheStatedVatIsSharedOverEachRatesLines) {
    using Summary = std::optional<std::vector<TaxSummaryEntry>>;
    struct Case {
        const char* what;
        std::vector<ParsedInvoiceLine> lines;
        Summary summary;
        // One share per line, in line order. No value means there was no summary to share out,
        // which differs from the empty list given for an invoice without lines.
        std::optional<std::vector<double>> shares;
    };
    // Each line but the last of its rate gets amount × rate rounded to a whole đồng, and the last
    // takes what is left, so the shares add up to the stated tax. In the worked example 324,074 ×
    // 8% = 25,925.92 gives 25,926, leaving 33,926 - 25,926 = 8,000. Ties go to the even number:
    // 62.5 gives 62 and 67.5 gives 68, leaving 200 - 130 = 70.
    const Case cases[] = {
        {"worked example",
         {amount_line(324074, 8), amount_line(100000, 8), amount_line(50000, 10)},
         std::vector<TaxSummaryEntry>{{8, 424074, 33926}, {10, 50000, 5000}},
         std::vector<double>{25926, 8000, 5000}},
        {"no summary", {amount_line(100, 10)}, std::nullopt, std::nullopt},
        {"empty summary", {amount_line(100, 10)}, std::vector<TaxSummaryEntry>{}, std::nullopt},
        {"one line takes the whole tax",
         {amount_line(100, 10)},
         std::vector<TaxSummaryEntry>{{10, 100, 10.4}},
         std::vector<double>{10.4}},
        {"ties to even",
         {amount_line(1250, 5), amount_line(1350, 5), amount_line(1, 5)},
         std::vector<TaxSummaryEntry>{{5, 0, 200}},
         std::vector<double>{62, 68, 70}},
        {"last line may go below zero",
         {amount_line(1000, 10), amount_line(10, 10)},
         std::vector<TaxSummaryEntry>{{10, 0, 50}},
         std::vector<double>{100, -50}},
        {"a later row of a rate replaces the earlier",
         {amount_line(100, 10), amount_line(100, 10)},
         std::vector<TaxSummaryEntry>{{10, 0, 1000}, {10, 0, 2000}},
         std::vector<double>{10, 1990}},
        {"a rate without lines is dropped, a line without a rate gets 0",
         {amount_line(100, 10), amount_line(100, 8)},
         std::vector<TaxSummaryEntry>{{5, 0, 7}, {10, 0, 10}},
         std::vector<double>{10, 0}},
        {"rate 0",
         {amount_line(100, 0), amount_line(50, 0)},
         std::vector<TaxSummaryEntry>{{0, 150, 0}},
         std::vector<double>{0, 0}},
        {"no lines", {}, std::vector<TaxSummaryEntry>{{10, 0, 5}}, std::vector<double>{}},
    };
    // The doubles are compared exactly, without a tolerance: a share off by a fraction of a đồng
    // fails.
    for (const Case& c : cases) EXPECT_EQ(allocate_line_vat(c.lines, c.summary), c.shares) << c.what;
}

}  // namespace

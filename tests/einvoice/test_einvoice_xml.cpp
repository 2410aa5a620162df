// Reading the tax authority's e-invoice XML into the invoice record.
#include "einvoice/einvoice_import.h"
#include "einvoice_files.h"
#include "support.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace einvoice_import;

// Parses a document held in memory. The buffer reads straight from `data`, so `data` has to
// outlive it. The name "hd.xml" opens no file: it is what the reader quotes in its messages, and
// the expected texts below rely on it. A refusal is thrown on to the caller.
ParsedInvoice read_text(const QString& text) {
    QByteArray data = text.toUtf8();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return _parse_invoice_xml_source(buffer, "hd.xml");
}

// Runs read_text for its refusal and hands back the message, so that tests can compare the wording
// the user will see.
QString xml_failure(const QString& text) {
    return testing_support::refusal_message([&] { read_text(text); });
}

// A document with one named line around `inner` (the rest of the body).
QString with_line(const QString& inner) { return "<HDon>" + inner + "<HHDVu><THHDVu>Hàng</THHDVu></HHDVu></HDon>"; }

TEST(EInvoiceXml, ReadsEveryFieldOfTheAuthorityFormat) {
    einvoice_files::Invoice inv;
    // A comma here separates thousands: "1,500" is a quantity of 1,500, and 1,500 × 60,000 gives
    // the 90,000,000 of the amount. The third line keeps a fraction, to show that half a đồng
    // survives the reading.
    inv.lines = {{"Giấy A4", "Ram", "1,500", "60000", "8%", "90,000,000"},
                 {"Ghi chú khuyến mại", "", "", "", "", ""},
                 {"Dịch vụ lắp đặt", "Lần", "1", "500000.50", "KCT", "500000.50"}};
    // The groups have to match the lines and the payable or the file would be refused: 90,000,000
    // at 8% is 7,200,000, and 90,000,000 + 7,200,000 + 500,000.50 = 97,700,000.50.
    inv.summary = {{"8%", "90000000", "7200000"}, {"KCT", "500000.50", "0"}};
    inv.total = "97700000.5";
    QTemporaryDir dir;
    const QString path = dir.filePath("hd.xml");
    einvoice_files::write(path, einvoice_files::xml(inv));

    const ParsedInvoice p = parse_invoice_xml(path);
    // The parties, number, serial and date are not set in this test. They are the defaults of the
    // fixture invoice, so a change there has to be followed here.
    EXPECT_EQ(p.seller_name, "Công ty TNHH Minh Phát");
    EXPECT_EQ(p.seller_tax_code, "0101234567");
    EXPECT_EQ(p.seller_address, "12 Láng Hạ, Hà Nội");
    EXPECT_EQ(p.buyer_name, "Công ty Cổ phần An Bình");
    EXPECT_EQ(p.buyer_tax_code, "0309876543");
    EXPECT_EQ(p.buyer_address, "5 Lê Lợi, TP HCM");
    EXPECT_EQ(p.invoice_no, "0000123");  // leading zeros kept
    EXPECT_EQ(p.invoice_serial, "C25TAA");
    EXPECT_EQ(p.invoice_date, "2025-03-05");
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[0].name, "Giấy A4");
    EXPECT_EQ(p.lines[0].unit, "Ram");
    EXPECT_EQ(p.lines[0].quantity, 1500);
    EXPECT_EQ(p.lines[0].unit_price, 60000);
    EXPECT_EQ(p.lines[0].vat_rate, 8);
    EXPECT_EQ(p.lines[0].amount, 90000000);
    // A note line: its name alone.
    EXPECT_EQ(p.lines[1].unit, "");
    // Figures left empty read as 0 and do not refuse the file; one sum checks all four.
    EXPECT_EQ(p.lines[1].quantity + p.lines[1].unit_price + p.lines[1].vat_rate + p.lines[1].amount, 0);
    EXPECT_EQ(p.lines[2].vat_rate, 0);  // KCT
    EXPECT_DOUBLE_EQ(p.lines[2].amount, 500000.5);
    ASSERT_TRUE(p.tax_summary);
    ASSERT_EQ(p.tax_summary->size(), 2u);
    EXPECT_EQ((*p.tax_summary)[0].rate, 8);
    EXPECT_EQ((*p.tax_summary)[0].amount, 90000000);
    EXPECT_EQ((*p.tax_summary)[0].tax, 7200000);
    EXPECT_EQ((*p.tax_summary)[1].rate, 0);
    EXPECT_DOUBLE_EQ(*p.total_payable, 97700000.5);
}

// The same seller is written in mixed, lower and upper case, with a namespace prefix and with a
// default namespace. Element names are compared by their local part, which _local_name gets by
// cutting off either "{namespace}" or "prefix:".
TEST(EInvoiceXml, NamesMatchInAnyCaseNamespaceOrPrefix) {
    const QString docs[] = {
        with_line("<NBan><Ten>A</Ten></NBan>"),
        with_line("<nban><ten>A</ten></nban>"),
        with_line("<NBAN><TEN>A</TEN></NBAN>"),
        R"(<inv:HDon xmlns:inv="http://x/hd"><inv:NBan><inv:Ten>A</inv:Ten></inv:NBan>)"
        R"(<inv:HHDVu><inv:THHDVu>Hàng</inv:THHDVu></inv:HHDVu></inv:HDon>)",
        R"(<HDon xmlns="http://x/hd"><NBan><Ten>A</Ten></NBan><HHDVu><THHDVu>Hàng</THHDVu></HHDVu></HDon>)",
    };
    for (const QString& doc : docs) EXPECT_EQ(read_text(doc).seller_name, "A") << doc.toStdString();
    EXPECT_EQ(_local_name("{http://x/hd}NBan"), "NBan");
    EXPECT_EQ(_local_name("inv:NBan"), "NBan");
    EXPECT_EQ(_local_name("NBan"), "NBan");
}

// A field is looked up in two steps: first the block, then the names the field may have, tried in
// a fixed order inside that block. The order of the elements in the file does not decide which
// name wins.
TEST(EInvoiceXml, CandidateOrderBeatsDocumentOrderWithinTheFirstBlock) {
    struct Case {
        QString doc;
        // No value at all is expected when nothing is found, as distinct from an empty name.
        std::optional<QString> seller_name;
    };
    const Case cases[] = {
        // An empty "ten" is passed over for "tennban".
        {with_line("<NBan><Ten>  </Ten><TenNBan>B</TenNBan></NBan>"), "B"},
        // "ten" wins over an earlier "tennban".
        {with_line("<NBan><TenNBan>B</TenNBan><Ten>A</Ten></NBan>"), "A"},
        // A block that yields nothing stops the search: "nbhang" is not tried.
        {with_line("<NBan/><NBHang><Ten>A</Ten></NBHang>"), std::nullopt},
        // Texts are trimmed, the no-break space included.
        {with_line(QString("<NBan><Ten>\u00a0 A \n</Ten></NBan>")), "A"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_text(c.doc).seller_name, c.seller_name) << c.doc.toStdString();
}

TEST(EInvoiceXml, LinesComeFromTheFirstLineNameThatFindsElements) {
    const ParsedInvoice p = read_text(
        "<HDon><HHDVu><STT>1</STT></HHDVu><HHDVu><THHDVu>Bút</THHDVu><SLuong>2</SLuong></HHDVu>"
        "<Item><TenHang>Khác</TenHang></Item></HDon>");
    ASSERT_EQ(p.lines.size(), 1u);  // the unnamed element is skipped, "item" is never tried
    EXPECT_EQ(p.lines[0].name, "Bút");
    EXPECT_EQ(p.lines[0].quantity, 2);
    // With no groups in the file the summary is present but empty, and with no payable the total
    // reads as 0. Code that uses either cannot take its presence as proof that the invoice stated
    // it.
    EXPECT_TRUE(p.tax_summary && p.tax_summary->empty());
    EXPECT_EQ(p.total_payable, 0.0);

    // With no HHDVu in the document the search falls through to "Item", whose name and price have
    // other element names too. The root's name does not matter here.
    const ParsedInvoice other = read_text("<Root><Item><TenHang>Khác</TenHang><DonGia>5</DonGia></Item></Root>");
    ASSERT_EQ(other.lines.size(), 1u);
    EXPECT_EQ(other.lines[0].unit_price, 5);
    EXPECT_FALSE(other.seller_name);

    // The form symbol stands in only when no serial element has text.
    EXPECT_EQ(read_text(with_line("<KHMSHDon>1</KHMSHDon><KHHDon> </KHHDon>")).invoice_serial, "1");
    // KHieu is preferred although it comes after KHMSHDon in the document. In the check above, a
    // KHHDon holding only a space counts as having no text, so the form symbol is used.
    EXPECT_EQ(read_text(with_line("<KHMSHDon>1</KHMSHDon><KHieu>AB/25E</KHieu>")).invoice_serial, "AB/25E");
}

// Commas are accepted only where they split thousands in groups of three, and a point only as the
// decimal mark. So "1,234,567.5" reads, while "1,5", "1234,567" and "1.500.000" do not. A missing
// or empty text gives 0 and an unreadable one gives no value, which is how the reader tells a
// blank figure from one that must refuse the file.
TEST(EInvoiceXml, FiguresAndRatesReadAsWritten) {
    // A figure reads exactly or not at all: no value is refused by the reader.
    const std::pair<std::optional<QString>, std::optional<double>> numbers[] = {{"1,500,000", 1500000},
                                                                                {"1500000.00", 1500000},
                                                                                {" -2.5 ", -2.5},
                                                                                {".5", 0.5},
                                                                                {"1e3", 1000},
                                                                                {"5.", 5},
                                                                                {"1,234,567.5", 1234567.5},
                                                                                {"", 0},
                                                                                {std::nullopt, 0},
                                                                                {"1.500.000", std::nullopt},
                                                                                {"1 000 000", std::nullopt},
                                                                                {"1.000.000,50", std::nullopt},
                                                                                {"1000000 VND", std::nullopt},
                                                                                {"1,5", std::nullopt},
                                                                                {"1234,567", std::nullopt},
                                                                                {"12abc", std::nullopt},
                                                                                {"1,50,000", std::nullopt}};
    for (const auto& [text, value] : numbers)
        EXPECT_EQ(_parse_number(text), value) << text.value_or("<none>").toStdString();
    // Rates read exactly as the format writes them, or not at all: the first
    // number of the text once made "１０%" 0 and "1e1%" 1.
    const std::pair<std::optional<QString>, std::optional<double>> rates[] = {
        {"10%", 10},          {"10", 10},           {"10.0", 10},         {"0%", 0},
        {"5%", 5},            {"8%", 8},            {"KCT", 0},           {"KKKNT", 0},
        {"KHAC:5.26%", 5.26}, {"", 0},              {std::nullopt, 0},    {"１０%", std::nullopt},
        {"1e1%", std::nullopt}, {"5,5%", std::nullopt}, {"0.1", std::nullopt}, {"-3%", std::nullopt},
        {"7%", std::nullopt}, {"10% VAT", std::nullopt}, {"KCT10%", std::nullopt}};
    // A plain rate has to be one of the listed ones, with or without its percent sign: "7%" and
    // "0.1" give no value although both are numbers. Another rate is read only behind "KHAC:", as
    // in "KHAC:5.26%". The codes KCT and KKKNT count as 0.
    for (const auto& [text, value] : rates)
        EXPECT_EQ(_parse_vat_rate(text), value) << text.value_or("<none>").toStdString();
}

TEST(EInvoiceXml, RefusesWhatIsNoInvoice) {
    // Only the start of the message is compared, because what follows is the detail of the
    // particular XML error.
    const QString not_xml = QStringLiteral("File không phải XML hợp lệ: ");
    // Four ways of not being XML: nothing at all, other content, a tag closed out of order, and a
    // prefix that no namespace declares. The last one has a complete named line, so the fault in
    // the XML alone is enough to refuse it.
    for (const QString& doc : {QString(), QString("%PDF-1.4 garbage"), QString("<HDon><a></HDon>"),
                               QString("<x:HDon><HHDVu><THHDVu>A</THHDVu></HHDVu></x:HDon>")})
        EXPECT_TRUE(xml_failure(doc).startsWith(not_xml))
            << doc.toStdString() << " -> " << xml_failure(doc).toStdString();
    // This document is well-formed, but its only line has no name. Unnamed lines are skipped,
    // which leaves none, and the message then speaks of missing lines and not of bad XML.
    EXPECT_EQ(xml_failure("<HDon><HHDVu><STT>1</STT></HHDVu></HDon>"),
              "Không tìm thấy dòng hàng hóa/dịch vụ nào trong file. Kiểm tra lại đây có đúng là file XML gốc của hóa "
              "đơn điện tử không (không phải file PDF hoặc XML chữ ký số).");
    // A file that cannot be opened is reported through InvoiceFileError; only the type is checked
    // here, not the wording.
    EXPECT_THROW(parse_invoice_xml("/no/such/folder/hd.xml"), InvoiceFileError);
}

TEST(EInvoiceXml, RefusesADocumentDeclaringADtd) {
    // No entity is fetched or expanded: the declaration alone refuses.
    QTemporaryDir dir;
    // The external entity points at a file that really exists, so expanding it would be possible
    // and would put its text into the seller's name.
    const QString secret = dir.filePath("secret.txt");
    einvoice_files::write(secret, "BI-MAT");
    const QString body = "<HDon><NBan><Ten>A&x;</Ten></NBan><HHDVu><THHDVu>Hàng</THHDVu></HHDVu></HDon>";
    // The cases are an external entity, an internal one, and an outside DTD with no entity
    // declared in the document. The body uses &x; in all three, yet the message is about the DTD,
    // so the refusal comes before the reference matters.
    for (const QString& dtd : {"<!DOCTYPE HDon [<!ENTITY x SYSTEM \"file://" + secret + "\">]>",
                               QString("<!DOCTYPE HDon [<!ENTITY x \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">]>"),
                               QString("<!DOCTYPE HDon SYSTEM \"hd.dtd\">")})
        EXPECT_EQ(xml_failure("<?xml version=\"1.0\"?>" + dtd + body),
                  "File hd.xml có khai báo DTD (DOCTYPE), điều mà hóa đơn điện tử không có: file không được "
                  "đọc.")
            << dtd.toStdString();
}

TEST(EInvoiceXml, NestingAndSizeAreBounded) {
    // Wraps one line in depth - 1 elements, so that the line itself stands at level `depth` and
    // its name one level further down.
    const auto nested = [](int depth) {
        return QString("<a>").repeated(depth - 1) + "<HHDVu><THHDVu>Hàng</THHDVu></HHDVu>" +
               QString("</a>").repeated(depth - 1);
    };
    // nested(d) puts the line's name d + 1 levels deep.
    EXPECT_EQ(read_text(nested(MAX_XML_DEPTH - 1)).lines.at(0).name, "Hàng");
    // The limit is inclusive. With 256 as the maximum, nested(255) above puts the name at level
    // 256 and is read, while nested(256) puts it at 257 and is refused.
    EXPECT_EQ(xml_failure(nested(MAX_XML_DEPTH)),
              "File hd.xml có các phần tử XML lồng nhau quá sâu (trên 256 cấp), không đọc được.");
    // A line nested in a line gives the outer one two names: refused, as
    // quickly as lines side by side are read.
    EXPECT_EQ(xml_failure("<HDon><HHDVu><THHDVu>Ngoài</THHDVu><HHDVu><THHDVu>Trong</THHDVu><ThTien>5</ThTien></HHDVu>"
                          "</HHDVu></HDon>"),
              "File hd.xml, dòng hàng 1: phần tử THHDVu xuất hiện hai lần (\"Ngoài\" và \"Trong\"), không biết lấy "
              "giá trị nào. Hóa đơn không được đọc; hãy kiểm tra lại file với người bán.");

    // The root counts as well, so a full million children makes one element too many. The document
    // has no line either, but the message is about the count: the bound is met before lines are
    // looked for.
    EXPECT_EQ(xml_failure("<HDon>" + QString("<a/>").repeated(MAX_XML_ELEMENTS) + "</HDon>"),
              "File hd.xml có quá nhiều phần tử XML (trên 1,000,000), không đọc được.");
}

TEST(EInvoiceXml, AFigureBeyondTheBooksRefusesTheFile) {
    // The bound is on the size of the figure, whatever its sign, and the limit itself is allowed:
    // 1,000,000,000,001 is refused below, while -1,000,000,000,000 is read at the end.
    const QString tail = " không phải số hợp lệ hoặc vượt quá 1,000,000,000,000.";
    // 1e400 is too large for a double, so it must be caught as invalid and not carried on as
    // infinity. Each message names the figure and where it stands, counting lines from 1. Quoted
    // texts are cut to 40 characters followed by "…", for the 50-letter name as for the 400-digit
    // rate, which keeps a message readable whatever the file holds.
    const std::pair<QString, QString> cases[] = {
        {"<HHDVu><THHDVu>Bút</THHDVu><ThTien>1e400</ThTien></HHDVu>",
         "File hd.xml, dòng hàng 1 (Bút): thành tiền" + tail},
        {"<HHDVu><THHDVu>A</THHDVu></HHDVu><HHDVu><THHDVu>B</THHDVu><SLuong>-1e400</SLuong></HHDVu>",
         "File hd.xml, dòng hàng 2 (B): số lượng" + tail},
        {"<HHDVu><THHDVu>Bút</THHDVu><DGia>1,000,000,000,001</DGia></HHDVu>",
         "File hd.xml, dòng hàng 1 (Bút): đơn giá" + tail},
        {"<HHDVu><THHDVu>Bút</THHDVu><TSuat>" + QString(400, '9') + "%</TSuat></HHDVu>",
         "File hd.xml, dòng hàng 1 (Bút): thuế suất \"" + QString(40, '9') +
             "…\" không phải thuế suất của hóa đơn điện tử (0%, 5%, 8%, 10%, KCT, KKKNT), không đọc được."},
        {"<HHDVu><THHDVu>" + QString(50, 'x') + "</THHDVu><ThTien>2e12</ThTien></HHDVu>",
         "File hd.xml, dòng hàng 1 (" + QString(40, 'x') + "…): thành tiền" + tail},
        {"<HHDVu><THHDVu>Bút</THHDVu></HHDVu><LTSuat><TSuat>10%</TSuat><TThue>1e309</TThue></LTSuat>",
         "File hd.xml, dòng tổng hợp theo thuế suất 1: tiền thuế" + tail},
        {"<HHDVu><THHDVu>Bút</THHDVu></HHDVu><TgTTTBSo>1e400</TgTTTBSo>", "File hd.xml: tổng tiền thanh toán" + tail},
    };
    for (const auto& [body, message] : cases) EXPECT_EQ(xml_failure("<HDon>" + body + "</HDon>"), message);
    // The largest amount the books take is read.
    EXPECT_EQ(read_text("<HDon><HHDVu><THHDVu>Bút</THHDVu><ThTien>-1,000,000,000,000</ThTien></HHDVu></HDon>")
                  .lines.at(0)
                  .amount,
              -1e12);
}

}  // namespace

namespace {

using namespace einvoice_import;

// Does for the tests below what xml_failure does above. Parsing happens inside the lambda, while
// `data` and `buffer` are still alive, and only the message leaves the function.
QString xml_refusal(const QString& text) {
    QByteArray data = text.toUtf8();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return testing_support::refusal_message([&] { _parse_invoice_xml_source(buffer, "hd.xml"); });
}

TEST(EInvoiceXml, AFigureNotReadExactlyRefusesTheFileNamingItAndItsLine) {
    // Starts with a closing quote because each expected message below ends in the unreadable text
    // itself, quoted as the file wrote it.
    const QString tail = "\" không phải số viết liền với dấu chấm thập phân (như 1500000.5), không đọc được.";
    const std::pair<QString, QString> cases[] = {
        // 500,000 + "1.000.000" once booked 500,000 of a 1,500,000 invoice.
        {"<HHDVu><THHDVu>Xi măng</THHDVu><ThTien>500000</ThTien></HHDVu>"
         "<HHDVu><THHDVu>Thép</THHDVu><ThTien>1.000.000</ThTien></HHDVu>",
         "File hd.xml, dòng hàng 2 (Thép): thành tiền \"1.000.000" + tail},
        {"<HHDVu><THHDVu>Cát</THHDVu><SLuong>1,5</SLuong></HHDVu>",
         "File hd.xml, dòng hàng 1 (Cát): số lượng \"1,5" + tail},
        {"<HHDVu><THHDVu>Cát</THHDVu><DGia>1234,567</DGia></HHDVu>",
         "File hd.xml, dòng hàng 1 (Cát): đơn giá \"1234,567" + tail},
        {"<HHDVu><THHDVu>Cát</THHDVu><ThTien>1000000 VND</ThTien></HHDVu>",
         "File hd.xml, dòng hàng 1 (Cát): thành tiền \"1000000 VND" + tail},
        {"<HHDVu><THHDVu>Cát</THHDVu></HHDVu><LTSuat><TSuat>10%</TSuat><ThTien>1 000 000</ThTien></LTSuat>",
         "File hd.xml, dòng tổng hợp theo thuế suất 1: thành tiền \"1 000 000" + tail},
        {"<HHDVu><THHDVu>Cát</THHDVu></HHDVu><TgTTTBSo>1.000.000,50</TgTTTBSo>",
         "File hd.xml: tổng tiền thanh toán \"1.000.000,50" + tail},
    };
    for (const auto& [body, message] : cases) EXPECT_EQ(xml_refusal("<HDon>" + body + "</HDon>"), message);
}

// What the invoice states must agree with itself: each group's VAT with its
// rate times its amount (within a đồng per line), its lines with its amount,
// the totals with the groups, the payable with what is booked.
TEST(EInvoiceXml, TheStatedFiguresMustAgreeWithEachOther) {
    // One VAT rate of the test invoice. It produces both the goods lines at that rate and the
    // summary row stating their amount and tax, so the two can be made to agree or not.
    struct Group {
        // Written on each line of the group as well as on its summary row, which ties the lines to
        // the group.
        QString rate;
        int lines;       // lines of `each` in the group
        QString each;    // a line's amount
        QString amount;  // the group's amount as stated
        QString tax;
    };
    // An invoice built from groups, with the totals it states and what the reader should make of
    // it. A total left empty is one the invoice does not state.
    struct Case {
        const char* what;
        std::vector<Group> groups;
        QString goods_total, vat_total, payable;  // empty: not stated
        QString refusal;                          // empty: read
    };
    const QString check = " Hóa đơn không được đọc; hãy kiểm tra lại file với người bán.";
    // Two roundings are accepted for a group. Twenty lines of 12,345 at 10% owe 1,234.5 each:
    // rounded up line by line that is 20 × 1,235 = 24,700, on the whole group it is 24,690. A half
    // may go either way, so the lines allow 24,680 to 24,700, and 24,711 is refused. For 3 ×
    // 333,333 the lines give 99,999 and the group gives 100,000.
    const Case cases[] = {
        // Honest: VAT rounded line by line (1,234.5 up, twenty times) or on
        // the group; several rates, KCT and 0 % beside them; another rate.
        {"per line", {{"10%", 20, "12345", "246900", "24700"}}, "246900", "24700", "271600", ""},
        {"per group", {{"10%", 20, "12345", "246900", "24690"}}, "246900", "24690", "271590", ""},
        {"three thirds", {{"10%", 3, "333333", "999999", "100000"}}, "", "", "1099999", ""},
        {"four groups",
         {{"10%", 1, "1000000", "1000000", "100000"},
          {"8%", 1, "333333", "333333", "26667"},
          {"KCT", 1, "450000", "450000", "0"},
          {"0%", 1, "200000", "200000", "0"}},
         "1983333",
         "126667",
         "2110000",
         ""},
        {"another rate", {{"KHAC:5.26%", 1, "1000000", "1000000", "52600"}}, "", "", "1052600", ""},
        // In another currency, to the cent: 33.333 three times, by line or on the group.
        {"cents per line", {{"10%", 3, "333.33", "999.99", "99.99"}}, "", "", "1099.98", ""},
        {"cents per group", {{"10%", 3, "333.33", "999.99", "100.00"}}, "", "", "1099.99", ""},
        {"cents over",
         {{"10%", 3, "333.33", "999.99", "100.01"}},
         "",
         "",
         "1100.00",
         "File hd.xml, dòng tổng hợp theo thuế suất 1 (10%): tiền thuế 100.01 khác thành tiền 999.99 × 10% = "
         "100.00, không phải số làm tròn của nó (làm tròn từng dòng hàng cho 99.99, cả nhóm cho 100.00)." +
             check},
        // False: a group's VAT beyond its rate, beyond the rounding of its lines.
        {"10 % stating 15 %",
         {{"10%", 1, "1000000", "1000000", "150000"}},
         "",
         "",
         "1150000",
         "File hd.xml, dòng tổng hợp theo thuế suất 1 (10%): tiền thuế 150,000.00 khác thành tiền 1,000,000.00 × 10% = "
         "100,000.00, không phải số làm tròn của nó (làm tròn từng dòng hàng cho 100,000.00, cả nhóm cho "
         "100,000.00)." +
             check},
        {"another rate stating more",
         {{"KHAC:5.26%", 1, "1000000", "1000000", "100000"}},
         "",
         "",
         "1100000",
         "File hd.xml, dòng tổng hợp theo thuế suất 1 (KHAC:5.26%): tiền thuế 100,000.00 khác thành tiền 1,000,000.00 "
         "× "
         "5.26% = 52,600.00, không phải số làm tròn của nó (làm tròn từng dòng hàng cho 52,600.00, cả nhóm cho "
         "52,600.00)." +
             check},
        {"twenty lines 21 over",
         {{"10%", 20, "12345", "246900", "24711"}},
         "",
         "",
         "271611",
         "File hd.xml, dòng tổng hợp theo thuế suất 1 (10%): tiền thuế 24,711.00 khác thành tiền 246,900.00 × 10% = "
         "24,690.00, không phải số làm tròn của nó (làm tròn từng dòng hàng cho từ 24,680.00 đến 24,700.00, cả nhóm "
         "cho 24,690.00)." +
             check},
        // False: the totals beside the groups.
        {"total VAT",
         {{"10%", 1, "1000000", "1000000", "100000"}},
         "1000000",
         "50000",
         "1100000",
         "File hd.xml: tổng tiền thuế ghi trên hóa đơn (50,000.00) khác tổng tiền thuế theo các thuế suất "
         "(100,000.00)." +
             check},
        {"total before VAT",
         {{"10%", 1, "1000000", "1000000", "100000"}},
         "900000",
         "100000",
         "1100000",
         "File hd.xml: tổng tiền chưa thuế ghi trên hóa đơn (900,000.00) khác tổng thành tiền theo các thuế suất "
         "(1,000,000.00)." +
             check},
        // False: lines short of their group, which books less than the payable.
        {"one line short",
         {{"10%", 1, "999999", "1000000", "100000"}},
         "",
         "",
         "1100000",
         "File hd.xml: các dòng hàng cộng lại 999,999.00, khác tổng thành tiền theo thuế suất ghi trên hóa đơn "
         "(1,000,000.00)." +
             check},
        {"forty lines short",
         {{"10%", 40, "25000", "1000040", "100004"}},
         "",
         "",
         "1100044",
         "File hd.xml: các dòng hàng cộng lại 1,000,000.00, khác tổng thành tiền theo thuế suất ghi trên hóa đơn "
         "(1,000,040.00)." +
             check},
        {"payable",
         {{"10%", 1, "1000000", "1000000", "100000"}},
         "",
         "",
         "1100001",
         "File hd.xml: các dòng hàng cộng lại 1,000,000.00, cùng tiền thuế theo các thuế suất 100,000.00 là "
         "1,100,000.00, khác tổng tiền thanh toán ghi trên hóa đơn (1,100,001.00)." +
             check},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        einvoice_files::Invoice inv;
        for (const Group& g : c.groups) {
            // Quantity 1 at a price equal to the amount keeps each line consistent in itself, so a
            // refusal can only come from the groups or the totals.
            for (int i = 0; i < g.lines; ++i) inv.lines.push_back({"Hàng", "Cái", "1", g.each, g.rate, g.each});
            inv.summary.push_back({g.rate, g.amount, g.tax});
        }
        inv.goods_total = c.goods_total;
        inv.vat_total = c.vat_total;
        inv.total = c.payable;
        const QString text = QString::fromUtf8(einvoice_files::xml(inv));
        // A refused invoice yields nothing to inspect, so such a case ends with its message. The
        // checks after this block are for the accepted ones.
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(xml_refusal(text), c.refusal);
            continue;
        }
        // Read exactly: each group's VAT as stated, the payable as booked.
        const ParsedInvoice p = read_text(text);
        // The groups are compared by position below, so their number is asserted first. They are
        // expected in the order in which they were written.
        ASSERT_EQ(p.tax_summary->size(), c.groups.size());
        double goods = 0, vat = 0;
        for (const ParsedInvoiceLine& line : p.lines) goods += line.amount;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            // The stated tax is kept as it is and not replaced by rate times amount: the "per
            // line" case must give 24,700, although 10% of 246,900 is 24,690.
            EXPECT_EQ((*p.tax_summary)[g].tax, c.groups[g].tax.toDouble());
            vat += (*p.tax_summary)[g].tax;
        }
        // Compared without tolerance: what is booked, lines plus VAT, has to be the payable
        // itself. Any slack for rounding belongs to the VAT of a group and not to this sum.
        EXPECT_EQ(goods + vat, *p.total_payable);
    }

    // Lines whose VAT rounds to nothing allow nothing more: a 10,000,000 line
    // beside 1,000 lines of 1 đồng states 1,000,000 (each line rounded) or
    // 1,000,100 (the group rounded), never the 1,001,000 a đồng a line let
    // it book.
    const auto ten_million_and_ones = [](const QString& tax) {
        einvoice_files::Invoice inv;
        inv.lines.push_back({"Máy", "Cái", "1", "10000000", "10%", "10000000"});
        // The VAT on 1 đồng is 0.1, which rounds to 0 on each line, so a thousand of them add
        // nothing to the line-by-line figure but 100 to the group's.
        for (int i = 0; i < 1000; ++i) inv.lines.push_back({"Ốc", "Cái", "1", "1", "10%", "1"});
        inv.summary = {{"10%", "10001000", tax}};
        return QString::fromUtf8(einvoice_files::xml(inv));
    };
    EXPECT_EQ(xml_refusal(ten_million_and_ones("1001000")),
              "File hd.xml, dòng tổng hợp theo thuế suất 1 (10%): tiền thuế 1,001,000.00 khác thành tiền 10,001,000.00 "
              "× 10% = 1,000,100.00, không phải số làm tròn của nó (làm tròn từng dòng hàng cho 1,000,000.00, cả nhóm "
              "cho 1,000,100.00)." +
                  check);
    // One đồng above the group's own rounding, 1,000,100, is already too much.
    EXPECT_FALSE(xml_refusal(ten_million_and_ones("1000101")).isEmpty());
    // A figure between the two roundings is no better. No line here ends in a half that could go
    // either way, so the lines allow exactly 1,000,000 and the group exactly 1,000,100, with
    // nothing in between. In the twenty-line case above, the halves are what open a range.
    EXPECT_FALSE(xml_refusal(ten_million_and_ones("1000050")).isEmpty());
    for (const char* honest : {"1000000", "1000100"})
        EXPECT_EQ(read_text(ten_million_and_ones(honest)).tax_summary->at(0).tax, QString(honest).toDouble());

    // A trade discount line is taken off the total it is checked against.
    const auto line = [](const QString& amount, const QString& nature = QString()) {
        // Leaves TChat out altogether when no nature is given, so ordinary lines are written
        // without it; "3" makes a discount line.
        return "<HHDVu>" + (nature.isEmpty() ? QString() : "<TChat>" + nature + "</TChat>") +
               "<THHDVu>Hàng</THHDVu><TSuat>10%</TSuat><ThTien>" + amount + "</ThTien></HHDVu>";
    };
    // 500,000 + 1,000,000 - 100,000 = 1,400,000 agrees with the group, and with 140,000 of VAT it
    // makes the payable of 1,540,000. Adding the discount would give 1,600,000 and refuse the
    // file. The discount remains a line of its own, hence three lines.
    EXPECT_EQ(read_text("<HDon><DLHDon><NDHDon><DSHHDVu>" + line("500000") + line("1000000") + line("100000", "3") +
                        "</DSHHDVu><TToan><THTTLTSuat><LTSuat><TSuat>10%</TSuat><ThTien>1400000</ThTien><TThue>140000"
                        "</TThue></LTSuat></THTTLTSuat><TgTTTBSo>1540000</TgTTTBSo></TToan></NDHDon></DLHDon></HDon>")
                  .lines.size(),
              3u);
}

// A fact stated twice is no fact: the reader refuses the file naming the
// element, where it took the first without a word.
TEST(EInvoiceXml, AFactStatedTwiceRefusesTheFile) {
    einvoice_files::Invoice inv;
    inv.lines = {{"Xi măng", "Bao", "10", "100000", "10%", "1000000"}};
    inv.summary = {{"10%", "1000000", "100000"}};
    inv.total = "1100000";
    // A complete invoice that adds up. Each case changes one place in it, so the repeated element
    // is what causes the refusal.
    const QString honest = QString::fromUtf8(einvoice_files::xml(inv));
    const QString tail = ", không biết lấy giá trị nào. Hóa đơn không được đọc; hãy kiểm tra lại file với người bán.";
    // For a field the message quotes both values. For a block such as NBan or DLHDon it gives only
    // the name, and even an empty second DLHDon is refused.
    const struct {
        QString after;   // an element of the honest file...
        QString insert;  // ...and what is written after it
        QString refusal;
    } cases[] = {
        {"</SHDon>", "<SHDon>0000124</SHDon>",
         "File hd.xml: phần tử SHDon xuất hiện hai lần (\"0000123\" và \"0000124\")" + tail},
        {"<MST>0101234567</MST>", "<MST>0309999999</MST>",
         "File hd.xml: phần tử MST xuất hiện hai lần (\"0101234567\" và \"0309999999\")" + tail},
        {"</TgTTTBSo>", "<TgTTTBSo>2200000</TgTTTBSo>",
         "File hd.xml: phần tử TgTTTBSo xuất hiện hai lần (\"1100000\" và \"2200000\")" + tail},
        {"</NBan>", "<NBan><Ten>Công ty khác</Ten></NBan>", "File hd.xml: phần tử NBan xuất hiện hai lần" + tail},
        {"</DLHDon>", "<DLHDon/>", "File hd.xml: phần tử DLHDon xuất hiện hai lần" + tail},
        {"<ThTien>1000000</ThTien>", "<ThTien>9000000</ThTien>",
         "File hd.xml, dòng hàng 1 (Xi măng): phần tử ThTien xuất hiện hai lần (\"1000000\" và \"9000000\")" + tail},
        {"<TThue>100000</TThue>", "<TThue>900000</TThue>",
         "File hd.xml, dòng tổng hợp theo thuế suất 1: phần tử TThue xuất hiện hai lần (\"100000\" và \"900000\")" +
             tail},
    };
    for (const auto& c : cases) {
        QString doc = honest;
        const qsizetype at = doc.indexOf(c.after);
        // Without this check, a change to the fixture's text could leave nothing to insert after,
        // and the case would no longer test what it names.
        ASSERT_GE(at, 0) << c.after.toStdString();
        doc.insert(at + c.after.size(), c.insert);
        EXPECT_EQ(xml_refusal(doc), c.refusal) << c.insert.toStdString();
    }
    // One name in two places is two facts (the seller's and the buyer's), and
    // an element left empty states nothing.
    QString empty_again = honest;
    // The second SHDon holds only a space, which is trimmed to nothing, so the first number still
    // stands.
    empty_again.replace("</SHDon>", "</SHDon><SHDon> </SHDon>");
    const ParsedInvoice p = read_text(empty_again);
    EXPECT_EQ(p.invoice_no, "0000123");
    EXPECT_EQ(p.seller_tax_code, "0101234567");
    EXPECT_EQ(p.buyer_tax_code, "0309876543");
}

// A field holding an element of its own reads one way in any viewer
// ("0101234567-001", "123") and another by its own text ("0101234567",
// "1"): the file is refused naming the field, where its first piece was
// booked without a word.
TEST(EInvoiceXml, AFieldSplitByAnElementRefusesTheFile) {
    einvoice_files::Invoice inv;
    // Number and tax code are chosen so that their first piece alone would pass for a value: "1"
    // out of "123", and "0101234567" out of the code with its suffix.
    inv.number = "123";
    inv.seller_tax_code = "0101234567-001";
    inv.lines = {{"Xi măng", "Bao", "10", "100000", "10%", "1000000"}};
    inv.summary = {{"10%", "1000000", "100000"}};
    inv.total = "1100000";
    const QString honest = QString::fromUtf8(einvoice_files::xml(inv));
    const QString tail =
        " xen giữa giá trị của nó, không biết đọc giá trị nào. Hóa đơn không được đọc; hãy kiểm tra "
        "lại file với người bán.";
    // Each case swaps `written` for `split` in the good invoice. It makes no difference whether
    // the inner element is empty, holds part of the value or holds all of it. The ThTien pattern
    // runs on to </HHDVu> so that it matches the goods line and not the summary. When THHDVu
    // itself is split, the message gives the line's number without a name, as the name is what
    // cannot be read.
    const struct {
        QString written, split, refusal;
    } cases[] = {
        {"<MST>0101234567-001</MST>", "<MST>0101234567<b/>-001</MST>",
         "File hd.xml: phần tử MST chứa phần tử con b" + tail},
        {"<SHDon>123</SHDon>", "<SHDon>1<b/>23</SHDon>", "File hd.xml: phần tử SHDon chứa phần tử con b" + tail},
        {"<TgTTTBSo>1100000</TgTTTBSo>", "<TgTTTBSo>1100000<i>0</i></TgTTTBSo>",
         "File hd.xml: phần tử TgTTTBSo chứa phần tử con i" + tail},
        {"<ThTien>1000000</ThTien></HHDVu>", "<ThTien><b>1000000</b></ThTien></HHDVu>",
         "File hd.xml, dòng hàng 1 (Xi măng): phần tử ThTien chứa phần tử con b" + tail},
        {"<THHDVu>Xi măng</THHDVu>", "<THHDVu>Xi <b>măng</b></THHDVu>",
         "File hd.xml, dòng hàng 1: phần tử THHDVu chứa phần tử con b" + tail},
        {"<Ten>Công ty TNHH Minh Phát</Ten>", "<Ten><b>Công ty TNHH Minh Phát</b></Ten>",
         "File hd.xml: phần tử Ten chứa phần tử con b" + tail},
    };
    for (const auto& c : cases) {
        QString doc = honest;
        // A replacement that finds nothing changes nothing, and the honest file would then be read
        // without a refusal. This check points to the pattern instead.
        ASSERT_TRUE(doc.contains(c.written)) << c.written.toStdString();
        doc.replace(c.written, c.split);
        EXPECT_EQ(xml_refusal(doc), c.refusal) << c.split.toStdString();
    }
    // A comment or a processing instruction inside a field is none of its
    // value, as in any viewer.
    QString commented = honest;
    // The text on both sides of the comment and of the instruction has to be joined again: "1",
    // "2" and "3" read as "123".
    commented.replace("<SHDon>123</SHDon>", "<SHDon>1<!-- x -->2<?pi y?>3</SHDon>");
    EXPECT_EQ(read_text(commented).invoice_no, "123");
}

// An invoice in another currency is read in it, with its rate, and booked in
// whole đồng at that rate; without a usable rate it is refused naming its
// currency, where it was booked as đồng.
TEST(EInvoiceXml, AnInvoiceInAnotherCurrencyIsReadWithItsRate) {
    einvoice_files::Invoice inv;
    inv.currency = "USD";
    inv.rate = "25000";
    inv.lines = {{"Dịch vụ tư vấn", "Gói", "1", "1000", "10%", "1000"}};
    inv.summary = {{"10%", "1000", "100"}};
    inv.total = "1100";
    // The reader leaves the figures in dollars and marks them so through in_currency. Turning them
    // into đồng is a separate step, in_dong, which returns the converted invoice.
    const ParsedInvoice read = read_text(QString::fromUtf8(einvoice_files::xml(inv)));
    ASSERT_TRUE(read.currency);
    EXPECT_EQ(read.currency->code, "USD");
    EXPECT_EQ(read.currency->rate, 25000);
    EXPECT_TRUE(read.in_currency);
    EXPECT_EQ(read.lines.at(0).amount, 1000);
    const ParsedInvoice dong = in_dong(read);
    EXPECT_FALSE(dong.in_currency);
    // The payable in dollars is kept beside the converted figures, so the amount the invoice
    // stated is not lost. At 25,000 the 1,000 of goods, 100 of VAT and 1,100 payable become
    // 25,000,000, 2,500,000 and 27,500,000.
    EXPECT_EQ(dong.currency->total, 1100);
    EXPECT_EQ(dong.lines.at(0).amount, 25000000);
    EXPECT_EQ(dong.lines.at(0).unit_price, 25000000);
    EXPECT_EQ(dong.tax_summary->at(0).amount, 25000000);
    EXPECT_EQ(dong.tax_summary->at(0).tax, 2500000);
    EXPECT_EQ(dong.total_payable, 27500000);
    EXPECT_EQ(in_dong(dong).lines.at(0).amount, 25000000);  // once only

    // Cents at a rate with a fraction: each group rounded, its lines adding
    // up to it, each within a đồng of its own conversion.
    inv.rate = "25123.5";
    // Three equal lines whose conversions do not add up when rounded singly: 333.33 × 25,123.5 =
    // 8,374,416.255, and three times 8,374,416 is 25,123,248, one đồng short of the group's
    // 25,123,249. One line therefore has to take the extra đồng, which is why the test allows each
    // a distance of 1.
    inv.lines = {{"A", "Cái", "1", "333.33", "10%", "333.33"},
                 {"B", "Cái", "1", "333.33", "10%", "333.33"},
                 {"C", "Cái", "1", "333.33", "10%", "333.33"},
                 {"D", "Cái", "2", "0.25", "5%", "0.50"}};
    inv.summary = {{"10%", "999.99", "100.00"}, {"5%", "0.50", "0.03"}};
    inv.total = "1100.52";
    const ParsedInvoice cents = in_dong(read_text(QString::fromUtf8(einvoice_files::xml(inv))));
    EXPECT_EQ(cents.tax_summary->at(0).amount, 25123249);  // 999.99 × 25,123.5 = 25,123,248.7765
    EXPECT_EQ(cents.tax_summary->at(0).tax, 2512350);
    EXPECT_EQ(cents.tax_summary->at(1).amount, 12562);  // 12,561.75
    EXPECT_EQ(cents.tax_summary->at(1).tax, 754);       // 753.705
    double tens = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cents.lines[i].amount, 333.33 * 25123.5, 1);
        // Sharing out the difference must still leave whole đồng on each line.
        EXPECT_EQ(cents.lines[i].amount, std::round(cents.lines[i].amount));
        tens += cents.lines[i].amount;
    }
    EXPECT_EQ(tens, 25123249);
    // The unit price is converted but not rounded: 0.25 × 25,123.5 stays 6,280.875, while the
    // amounts of lines and groups become whole đồng.
    EXPECT_DOUBLE_EQ(cents.lines[3].unit_price, 0.25 * 25123.5);
    // The payable is the sum of the rounded parts, 27,648,915, and not its own conversion:
    // 1,100.52 × 25,123.5 = 27,648,914.22 would round to one đồng less and no longer match what is
    // booked.
    EXPECT_EQ(cents.total_payable, 25123249 + 2512350 + 12562 + 754);
    EXPECT_DOUBLE_EQ(cents.currency->total, 1100.52);

    // The đồng named, whatever its rate says, is no other currency.
    inv = {};
    inv.lines = {{"Hàng", "Cái", "1", "1000", "10%", "1000"}};
    for (const char* dong_named : {"VND", "vnd", "VNĐ"}) {
        inv.currency = dong_named;
        inv.rate = "1";
        EXPECT_FALSE(read_text(QString::fromUtf8(einvoice_files::xml(inv))).currency) << dong_named;
    }
    const QString tail =
        ", nên không quy đổi được ra đồng. Hóa đơn không được đọc; hãy kiểm tra lại file với người bán.";
    // The four unusable rates are a missing one, zero, one with a point for thousands and a comma
    // for decimals, and a negative one. The missing rate has its own wording; the others quote the
    // text as written. The range leaves out 0, since converting at 0 would turn each amount into
    // nothing.
    const std::pair<const char*, QString> refused[] = {
        {"", "File hd.xml: hóa đơn ghi bằng ngoại tệ \"USD\" nhưng không ghi tỷ giá (TGia)" + tail},
        {"0",
         "File hd.xml: hóa đơn ghi bằng ngoại tệ \"USD\" nhưng ghi tỷ giá (TGia) \"0\" không đọc được thành số "
         "từ trên 0 đến 1,000,000" +
             tail},
        {"25.000,5",
         "File hd.xml: hóa đơn ghi bằng ngoại tệ \"USD\" nhưng ghi tỷ giá (TGia) \"25.000,5\" không đọc "
         "được thành số từ trên 0 đến 1,000,000" +
             tail},
        {"-25000",
         "File hd.xml: hóa đơn ghi bằng ngoại tệ \"USD\" nhưng ghi tỷ giá (TGia) \"-25000\" không đọc được "
         "thành số từ trên 0 đến 1,000,000" +
             tail},
    };
    for (const auto& [rate, message] : refused) {
        inv.currency = "USD";
        inv.rate = rate;
        EXPECT_EQ(xml_refusal(QString::fromUtf8(einvoice_files::xml(inv))), message) << rate;
    }
    // A figure bounded as the đồng it is booked at.
    inv.rate = "25000";
    // 50,000,000 is far below the limit as written, but at 25,000 it is 1,250,000,000,000 đồng,
    // above the 1,000,000,000,000 allowed. The price and the amount both exceed it, and the price
    // is the one named.
    inv.lines = {{"Hàng", "Cái", "1", "50000000", "10%", "50000000"}};
    EXPECT_EQ(xml_refusal(QString::fromUtf8(einvoice_files::xml(inv))),
              "File hd.xml, dòng hàng 1 (Hàng): đơn giá không phải số hợp lệ hoặc vượt quá 1,000,000,000,000 đồng khi "
              "quy đổi theo tỷ giá.");
}

// The fees an invoice charges beside its goods (DSLPhi) are read and counted
// in its payable, where such an invoice was refused as not adding up.
TEST(EInvoiceXml, TheFeesAreReadAndCountedInThePayable) {
    einvoice_files::Invoice inv;
    inv.lines = {{"Xăng RON95", "Lít", "100", "20000", "10%", "2000000"}};
    inv.summary = {{"10%", "2000000", "200000"}};
    // Of the three fees, the one of 0 is dropped and the one without a name is called "Phí", so
    // two remain, worth 205,000 together. The payable is then 2,000,000 + 200,000 + 205,000 =
    // 2,405,000.
    inv.fees = {{"Phí bảo vệ môi trường", "200000"}, {"Phí khác", "0"}, {"", "5000"}};
    inv.total = "2405000";
    const ParsedInvoice read = read_text(QString::fromUtf8(einvoice_files::xml(inv)));
    EXPECT_EQ(read.fees, (std::vector<InvoiceFee>{{"Phí bảo vệ môi trường", 200000}, {"Phí", 5000}}));
    EXPECT_EQ(fees_total(read), 205000);
    EXPECT_EQ(read.total_payable, 2405000);

    // The payable now leaves the fees out. The message lists them as a sum of their own, so that
    // the reader can see where the 205,000 of difference comes from.
    inv.total = "2200000";
    EXPECT_EQ(
        xml_refusal(QString::fromUtf8(einvoice_files::xml(inv))),
        "File hd.xml: các dòng hàng cộng lại 2,000,000.00, cùng tiền thuế theo các thuế suất 200,000.00 và các "
        "khoản phí 205,000.00 là 2,405,000.00, khác tổng tiền thanh toán ghi trên hóa đơn (2,200,000.00). Hóa đơn "
        "không được đọc; hãy kiểm tra lại file với người bán.");
    // A fee's own VAT is none the format knows: a payable counting it is
    // refused as not adding up, never booked as VAT.
    inv.fees = {{"Phí bảo vệ môi trường", "200000"}};
    // This is 2,400,000 plus the 20,000 of VAT that is written into the fee below. The reader does
    // not count that VAT, so the sums differ by exactly this amount.
    inv.total = "2420000";
    QString taxed = QString::fromUtf8(einvoice_files::xml(inv));
    taxed.replace("<TPhi>200000</TPhi>", "<TPhi>200000</TPhi><TSuat>10%</TSuat><TThue>20000</TThue>");
    EXPECT_EQ(xml_refusal(taxed),
              "File hd.xml: các dòng hàng cộng lại 2,000,000.00, cùng tiền thuế theo các thuế suất 200,000.00 và các "
              "khoản phí 200,000.00 là 2,400,000.00, khác tổng tiền thanh toán ghi trên hóa đơn (2,420,000.00). Hóa "
              "đơn không được đọc; hãy kiểm tra lại file với người bán.");
    inv.total = "2405000";
    // The sign is checked before the sums: this invoice does not add up to 2,405,000 either, but
    // the message is about the negative fee.
    inv.fees = {{"Phí bảo vệ môi trường", "-200000"}};
    EXPECT_EQ(xml_refusal(QString::fromUtf8(einvoice_files::xml(inv))),
              "File hd.xml, khoản phí 1: tiền phí âm (-200,000.00). Hóa đơn không được đọc; hãy kiểm tra lại file với "
              "người bán.");
    inv.fees = {{"Phí bảo vệ môi trường", "200000,00"}};
    EXPECT_EQ(xml_refusal(QString::fromUtf8(einvoice_files::xml(inv))),
              "File hd.xml, khoản phí 1: tiền phí \"200000,00\" không phải số viết liền với dấu chấm thập phân (như "
              "1500000.5), không đọc được.");
}

TEST(EInvoiceXml, ManyAttributesOrLongNamesAreRefusedBeforeTheyAreParsed) {
    // Builds a valid invoice whose root carries `count` attributes. They are numbered a0, a1 and
    // so on because XML forbids the same attribute twice on one element, and that would refuse the
    // file for another reason.
    const auto with_attributes = [](int count, qsizetype value_size) {
        QString attrs;
        for (int i = 0; i < count; ++i) attrs += QStringLiteral(" a%1=\"%2\"").arg(i).arg(QString(value_size, 'v'));
        return "<HDon" + attrs + "><HHDVu><THHDVu>Hàng</THHDVu></HHDVu></HDon>";
    };
    // Exactly 256 attributes are still accepted; the first case below goes one over.
    EXPECT_EQ(read_text(with_attributes(256, 10)).lines.size(), 1u);
    const std::pair<QString, QString> cases[] = {
        {with_attributes(257, 1), "File hd.xml: một phần tử XML có hơn 256 thuộc tính (dòng 1), không đọc được."},
        // 60,000 attributes once kept the reader busy for seconds.
        {with_attributes(60000, 1), "File hd.xml: một phần tử XML có hơn 256 thuộc tính (dòng 1), không đọc được."},
        {with_attributes(1, 65537),
         "File hd.xml: một thuộc tính XML có giá trị dài hơn 65,536 byte (dòng 1), không đọc được."},
        // The scan itself refuses a declaration of the document type, whatever follows it.
        {"<!DOCTYPE H [<!-- ' -->]>" + with_attributes(300, 1),
         "File hd.xml có khai báo DTD (DOCTYPE), điều mà hóa đơn điện tử không có: file không được đọc."},
        {"<?xml version=\"1.0\"?>\n<!-- <x a=\"1\" -->\n<H" + QString(1025, 'x') + "/>",
         "File hd.xml: một phần tử XML có tên dài hơn 1,024 byte (dòng 3), không đọc được."},
    };
    for (const auto& [doc, message] : cases) EXPECT_EQ(xml_refusal(doc), message);
}

TEST(EInvoiceXml, TextsAreComposedAndTheSellerComesFromTheInvoiceData) {
    const QString decomposed = QString("Xi ma\u0306ng PCB40").normalized(QString::NormalizationForm_D);
    // Makes sure that the two spellings really differ before reading. If they were equal, the
    // check on the name below would prove nothing about composing.
    ASSERT_NE(decomposed, QString("Xi măng PCB40"));
    // The signatures placed before the data name no party.
    const ParsedInvoice p = read_text(
        "<HDon><DSCKS><NBan><Ten>Kẻ giả mạo</Ten><MST>0309999999</MST></NBan></DSCKS><DLHDon><NDHDon>"
        "<NBan><Ten>Công ty Minh Phát</Ten><MST>0101234567</MST></NBan>"
        "<DSHHDVu><HHDVu><THHDVu>" +
        decomposed + "</THHDVu></HHDVu></DSHHDVu></NDHDon></DLHDon></HDon>");
    // The file spells "ă" as a letter plus a combining breve, and the reader returns the single
    // composed character, so the same goods compare equal however they were typed.
    EXPECT_EQ(p.lines.at(0).name, "Xi măng PCB40");
    // The NBan under DSCKS comes first in the document, but the seller is taken from within
    // DLHDon. The two blocks also do not count as one stated twice, since they stand in different
    // places.
    EXPECT_EQ(p.seller_name, "Công ty Minh Phát");
    EXPECT_EQ(p.seller_tax_code, "0101234567");
}

}  // namespace

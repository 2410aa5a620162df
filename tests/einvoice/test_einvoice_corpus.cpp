// The hostile invoice files of tests/corpus/ replayed through the readers,
// with those that are large once unpacked made here: each is refused with
// its message, naming the file.
#include "einvoice/einvoice_import.h"
#include "einvoice_files.h"
#include "hostile_corpus.h"
#include "memory_bound.h"
#include "support.h"

#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace einvoice_import;

const QString FIGURE = QStringLiteral(" không phải số hợp lệ hoặc vượt quá 1,000,000,000,000.");
const QString NOT_EXACT =
    QStringLiteral("\" không phải số viết liền với dấu chấm thập phân (như 1500000.5), không đọc được.");
const QString ATTRIBUTES = QStringLiteral(": một phần tử XML có hơn 256 thuộc tính (dòng 2), không đọc được.");
const QString NOT_UTF8 = QStringLiteral(": tài liệu XML không viết bằng mã UTF-8 (dòng 1), không đọc được.");
const QString DTD =
    QStringLiteral(" có khai báo DTD (DOCTYPE), điều mà hóa đơn điện tử không có: file không được đọc.");
const QString NOT_A_RATE =
    QStringLiteral("\" không phải thuế suất của hóa đơn điện tử (0%, 5%, 8%, 10%, KCT, KKKNT), không đọc được.");
const QString TWICE =
    QStringLiteral(": tài liệu XML ghi \"encoding\" hai lần trong phần khai báo (dòng 1), không đọc được.");
const QString NAMESPACES = QStringLiteral(
    ": tài liệu XML khai báo quá nhiều không gian tên (xmlns: hơn 64 cùng lúc hoặc hơn 65,536 trong cả tài liệu) "
    "(dòng 2), không đọc được.");
const QString CHECK = QStringLiteral(" Hóa đơn không được đọc; hãy kiểm tra lại file với người bán.");
const QString SPLIT = QStringLiteral(" xen giữa giá trị của nó, không biết đọc giá trị nào.") + CHECK;

struct Expected {
    const char* folder;
    QMap<QString, QString> messages;  // file name -> its refusal
};

TEST(EInvoiceCorpus, EveryFileIsRefusedWithItsMessage) {
    const QString line = QStringLiteral(", dòng hàng 1 (Bút bi Thiên Long): ");
    const Expected folders[] = {
        {"einvoice_xml",
         {{"amount_infinite.xml", "File amount_infinite.xml" + line + "thành tiền" + FIGURE},
          {"entity_expansion.xml",
           "File entity_expansion.xml có khai báo DTD (DOCTYPE), điều mà hóa đơn điện tử không có: file không được "
           "đọc."},
          {"quantity_infinite.xml", "File quantity_infinite.xml" + line + "số lượng" + FIGURE},
          {"tax_summary_infinite.xml",
           "File tax_summary_infinite.xml, dòng tổng hợp theo thuế suất 1: tiền thuế" + FIGURE},
          {"unit_price_above_max.xml", "File unit_price_above_max.xml" + line + "đơn giá" + FIGURE},
          // 500,000 + "1.000.000" once booked half of a 1,650,000 invoice.
          {"amount_dotted_thousands.xml",
           "File amount_dotted_thousands.xml, dòng hàng 2 (Thép): thành tiền "
           "\"1.000.000" +
               NOT_EXACT},
          {"quantity_decimal_comma.xml",
           "File quantity_decimal_comma.xml, dòng hàng 1 (Cát): số lượng \"1,5" + NOT_EXACT},
          {"lines_below_totals.xml",
           "File lines_below_totals.xml: các dòng hàng cộng lại 500,000.00, khác tổng thành tiền theo thuế suất ghi "
           "trên hóa đơn (1,500,000.00). Hóa đơn không được đọc; hãy kiểm tra lại file với người bán."},
          {"many_attributes.xml", "File many_attributes.xml" + ATTRIBUTES},
          // What the byte scan reads is what the reader reads: UTF-8 alone, no DTD.
          {"utf16_invoice.xml", "File utf16_invoice.xml" + NOT_UTF8},
          {"encoding_latin1.xml",
           "File encoding_latin1.xml: tài liệu XML khai báo mã \"ISO-8859-1\", không phải UTF-8, không đọc được."},
          {"attlist_defaults.xml", "File attlist_defaults.xml" + DTD},
          // The scan took the first encoding, the reader the last: "Công ty
          // Vận tải Ánh Dương" was stored as "CÃ´ng ty Váºn táº£i...".
          {"encoding_given_twice.xml", "File encoding_given_twice.xml" + TWICE},
          // Each element's prefix was looked up through every declaration in force.
          {"namespaces_65_open.xml", "File namespaces_65_open.xml" + NAMESPACES},
          // Rates read exactly, each line's among its invoice's rate groups.
          {"rate_full_width.xml", "File rate_full_width.xml, dòng hàng 1 (Xi măng): thuế suất \"１０%" + NOT_A_RATE},
          {"rate_exponent.xml", "File rate_exponent.xml, dòng hàng 1 (Xi măng): thuế suất \"1e1%" + NOT_A_RATE},
          {"rate_kct_in_10_group.xml",
           "File rate_kct_in_10_group.xml, dòng hàng 2 (Lắp đặt): thuế suất KCT không có trong bảng tổng hợp theo "
           "thuế suất của hóa đơn (10%)." +
               CHECK},
          {"rate_outside_its_group.xml",
           "File rate_outside_its_group.xml, dòng hàng 1 (Xi măng): thuế suất 10% không có trong bảng tổng hợp theo "
           "thuế suất của hóa đơn (5%)." +
               CHECK},
          {"rate_groups_swapped.xml",
           "File rate_groups_swapped.xml: các dòng hàng thuế suất 10% cộng lại 1,000,000.00, khác thành tiền của "
           "thuế suất này ghi trên hóa đơn (500,000.00)." +
               CHECK},
          {"discount_written_negative.xml", ""},
          // A field split by an element was read by its first piece: the
          // parent company's code for the branch's, "1" for "123".
          {"tax_code_split.xml", "File tax_code_split.xml: phần tử MST chứa phần tử con b" + SPLIT},
          {"invoice_no_split.xml", "File invoice_no_split.xml: phần tử SHDon chứa phần tử con b" + SPLIT},
          {"total_split.xml", "File total_split.xml: phần tử TgTTTBSo chứa phần tử con b" + SPLIT},
          // 1,000 USD once booked as 1,000 đồng.
          {"currency_without_rate.xml",
           "File currency_without_rate.xml: hóa đơn ghi bằng ngoại tệ \"USD\" nhưng không ghi tỷ giá (TGia), nên "
           "không quy đổi được ra đồng." +
               CHECK},
          // A đồng of VAT a line let 40 lines of 1 đồng state 36 đồng more
          // than any rounding gives.
          {"vat_allowance_ones.xml",
           "File vat_allowance_ones.xml, dòng tổng hợp theo thuế suất 1 (10%): tiền thuế 1,000,040.00 khác thành tiền "
           "10,000,040.00 × 10% = 1,000,004.00, không phải số làm tròn của nó (làm tròn từng dòng hàng cho "
           "1,000,000.00, cả nhóm cho 1,000,004.00)." +
               CHECK},
          {"currency_usd_at_rate.xml", ""},
          // Each fee within the bound, three of them booked a voucher above it.
          {"fees_above_largest_amount.xml",
           "File fees_above_largest_amount.xml: các khoản phí cộng lại là 2,700,000,000,000.00, vượt quá "
           "1,000,000,000,000." +
               CHECK},
          // "25.000" is 25 as the format writes figures: read, and asked about
          // when booked beside the books' rate.
          {"rate_25_dot_000.xml", ""},
          {"fee_environmental.xml", ""},
          // Read: see below.
          {"name_decomposed.xml", ""},
          {"seller_in_signature_first.xml", ""}}},
        {"einvoice_zip",
         {{"declared_size_4gb.zip", "File không phải .zip hợp lệ: mục lục của file .zip bị hỏng"},
          {"duplicate_member.zip", "File không phải .zip hợp lệ: file .zip có hai mục cùng tên \"invoice.xml\""},
          {"many_attributes.zip", "File invoice.xml trong file many_attributes.zip" + ATTRIBUTES},
          {"utf16_member.zip", "File invoice.xml trong file utf16_member.zip" + NOT_UTF8},
          {"encoding_given_twice.zip", "File invoice.xml trong file encoding_given_twice.zip" + TWICE}}},
        {"einvoice_pdf",
         {{"amount_above_max.pdf", "File amount_above_max.pdf, dòng hàng 1 (But bi): thành tiền" + FIGURE}}},
    };
    for (const Expected& e : folders)
        for (const QString& path : hostile_corpus::files(e.folder, e.messages.keys())) {
            const QString name = QFileInfo(path).fileName();
            if (e.messages.value(name).isEmpty()) continue;
            const QString message = testing_support::refusal_message([&] { parse_invoice_file(path); });
            EXPECT_EQ(message, e.messages.value(name)) << name.toStdString() << ": " << message.toStdString();
        }
    // Decomposed Vietnamese is read composed; the seller comes from the
    // invoice data, not from a signature block placed before it.
    const ParsedInvoice composed = parse_invoice_file(hostile_corpus::folder("einvoice_xml") + "/name_decomposed.xml");
    EXPECT_EQ(composed.lines.at(0).name, "Xi măng PCB40");
    const ParsedInvoice signed_first =
        parse_invoice_file(hostile_corpus::folder("einvoice_xml") + "/seller_in_signature_first.xml");
    EXPECT_EQ(signed_first.seller_name, "Công ty TNHH Minh Phát");
    EXPECT_EQ(signed_first.seller_tax_code, "0101234567");
    // A trade discount written below zero lowers the goods by what it states,
    // as one written above zero does.
    const ParsedInvoice discounted =
        parse_invoice_file(hostile_corpus::folder("einvoice_xml") + "/discount_written_negative.xml");
    ASSERT_EQ(discounted.lines.size(), 2u);
    EXPECT_TRUE(discounted.lines[1].discount);
    EXPECT_EQ(signed_amount(discounted.lines[1]), -380000);
    EXPECT_EQ(signed_amount({.amount = 380000, .discount = true}), -380000);
    // An invoice in US dollars with cents, booked in đồng at its rate; an
    // environmental fee counted in the payable, where the file was refused.
    const ParsedInvoice usd =
        in_dong(parse_invoice_file(hostile_corpus::folder("einvoice_xml") + "/currency_usd_at_rate.xml"));
    EXPECT_EQ(usd.currency->code, "USD");
    EXPECT_EQ(usd.currency->total, 1100.41);
    EXPECT_EQ(usd.lines.at(0).amount, 25009250);
    EXPECT_EQ(usd.tax_summary->at(0).tax, 2501000);
    EXPECT_EQ(usd.total_payable, 27510250);
    EXPECT_EQ(parse_invoice_file(hostile_corpus::folder("einvoice_xml") + "/rate_25_dot_000.xml").currency->rate, 25);
    const ParsedInvoice fee = parse_invoice_file(hostile_corpus::folder("einvoice_xml") + "/fee_environmental.xml");
    EXPECT_EQ(fee.fees, (std::vector<InvoiceFee>{{"Phí bảo vệ môi trường", 100000}}));
    EXPECT_EQ(fee.total_payable, 1200000);
}

TEST(EInvoiceCorpus, UnreadableEncodingsAndDocumentTypesAreRefusedBeforeTheReaderRuns) {
    // Made here: megabytes once unpacked. 120,000 attributes in UTF-16 once
    // kept the reader busy for half a minute, and one declaration of 100,000
    // attribute defaults for as long before it was refused.
    QString attributes;
    for (int i = 0; i < 120000; ++i) attributes += QStringLiteral(" a%1=\"1\"").arg(i);
    const QString body = "<HDon" + attributes + "><HHDVu><THHDVu>Hàng</THHDVu></HHDVu></HDon>";
    const QByteArray utf16 =
        QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(body.utf16()), body.size() * 2);
    QString definitions;
    for (int i = 0; i < 100000; ++i) definitions += QStringLiteral(" a%1 CDATA \"x\"").arg(i);
    const QByteArray dtd = ("<?xml version=\"1.0\"?>\n<!DOCTYPE HDon [<!ATTLIST HHDVu" + definitions + ">]>\n" +
                            QString("<HDon><HHDVu><THHDVu>Hàng</THHDVu></HHDVu></HDon>"))
                               .toUtf8();
    QTemporaryDir dir;
    einvoice_files::write(dir.filePath("u16.xml"), utf16);
    einvoice_files::write_zip(dir.filePath("u16.zip"), {{"invoice.xml", utf16}});
    einvoice_files::write(dir.filePath("dtd.xml"), dtd);
    einvoice_files::write_zip(dir.filePath("dtd.zip"), {{"invoice.xml", dtd}});
    const std::pair<const char*, QString> cases[] = {
        {"u16.xml", "File u16.xml" + NOT_UTF8},
        {"u16.zip", "File invoice.xml trong file u16.zip" + NOT_UTF8},
        {"dtd.xml", "File dtd.xml" + DTD},
        {"dtd.zip", "File invoice.xml trong file dtd.zip" + DTD},
    };
    for (const auto& [name, message] : cases)
        EXPECT_EQ(testing_support::refusal_message([&] { parse_invoice_file(dir.filePath(name)); }), message);
}

TEST(EInvoiceCorpus, NamespaceDeclarationsPiledUpOverTheLevelsAreRefusedAtOnce) {
    // 250 levels of 256 declarations, then 500,000 elements: 4 MB that kept
    // the reader 83 s looking each element's prefix up through them all.
    QByteArray levels;
    for (int level = 0; level < 250; ++level) {
        levels += "<a";
        for (int i = 0; i < 256; ++i) levels += " xmlns:p" + QByteArray::number(i) + "=\"u\"";
        levels += ">";
    }
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<HDon>" + levels + QByteArray("<p0:b/>").repeated(500000) +
                           QByteArray("</a>").repeated(250) + "</HDon>";
    QTemporaryDir dir;
    einvoice_files::write(dir.filePath("ns.xml"), xml);
    EXPECT_EQ(testing_support::refusal_message([&] { parse_invoice_file(dir.filePath("ns.xml")); }),
              "File ns.xml" + NAMESPACES);
}

TEST(EInvoiceCorpus, ADocumentNestedAMillionDeepIsRefused) {
    // 7 MB of XML, under the size cap; its archive packs it to a few KB.
    const int depth = 1000000;
    const QByteArray xml = "<?xml version=\"1.0\"?>" + QByteArray("<a>").repeated(depth) +
                           "<HHDVu><THHDVu>Hàng</THHDVu></HHDVu>" + QByteArray("</a>").repeated(depth);
    QTemporaryDir dir;
    einvoice_files::write(dir.filePath("deep.xml"), xml);
    einvoice_files::write_zip(dir.filePath("deep.zip"), {{"invoice.xml", xml}});
    const QString tail = " có các phần tử XML lồng nhau quá sâu (trên 256 cấp), không đọc được.";
    const std::pair<const char*, QString> cases[] = {{"deep.xml", "File deep.xml" + tail},
                                                     {"deep.zip", "File invoice.xml trong file deep.zip" + tail}};
    for (const auto& [name, message] : cases)
        EXPECT_EQ(testing_support::refusal_message([&] { parse_invoice_file(dir.filePath(name)); }), message);
}

// 300,000 fees of 1 đồng, 12 MB within every other bound, were read and
// posted as a voucher of 300,002 lines, half a minute on the window's thread.
// An invoice charges a handful: a hundred are read, one more refuses the file,
// within a bounded memory.
TEST(EInvoiceCorpus, AnInvoiceOfMoreFeesThanAnyChargesIsRefused) {
    QTemporaryDir dir;
    const auto invoice_of = [&](int fees) {
        einvoice_files::Invoice inv;
        inv.lines = {{"Xăng RON95", "Lít", "50", "20000", "10%", "1000000"}};
        inv.summary = {{"10%", "1000000", "100000"}};
        inv.fees.assign(static_cast<size_t>(fees), {QStringLiteral("Phí"), QStringLiteral("1")});
        inv.total = QString::number(1100000 + fees);
        const QString path = dir.filePath(QStringLiteral("phi_%1.xml").arg(fees));
        einvoice_files::write(path, einvoice_files::xml(inv));
        return path;
    };
    EXPECT_EQ(parse_invoice_file(invoice_of(MAX_FEES)).fees.size(), static_cast<size_t>(MAX_FEES));
    const QString tail = QStringLiteral(": hóa đơn ghi hơn 100 khoản phí (LPhi), nhiều hơn một hóa đơn có.") + CHECK;
    EXPECT_EQ(testing_support::refusal_message([&] { parse_invoice_file(invoice_of(MAX_FEES + 1)); }),
              "File phi_101.xml" + tail);
    const QString many = invoice_of(300000);
    EXPECT_GT(QFileInfo(many).size(), 10 * 1024 * 1024);
    EXPECT_TRUE(memory_bound::within(200, [&] {
        return testing_support::refusal_message([&] { parse_invoice_file(many); }) == "File phi_300000.xml" + tail;
    }));
}

}  // namespace

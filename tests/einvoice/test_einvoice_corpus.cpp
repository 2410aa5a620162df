// The hostile invoice files of tests/corpus/ replayed through the readers,
// with those that are large once unpacked made here: each is refused with
// its message, naming the file.
#include "einvoice/einvoice_import.h"
#include "einvoice_files.h"
#include "hostile_corpus.h"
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
          // Read: see below.
          {"name_decomposed.xml", ""},
          {"seller_in_signature_first.xml", ""}}},
        {"einvoice_zip",
         {{"declared_size_4gb.zip", "File không phải .zip hợp lệ: mục lục của file .zip bị hỏng"},
          {"duplicate_member.zip", "File không phải .zip hợp lệ: file .zip có hai mục cùng tên \"invoice.xml\""},
          {"many_attributes.zip", "File invoice.xml trong file many_attributes.zip" + ATTRIBUTES}}},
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

}  // namespace

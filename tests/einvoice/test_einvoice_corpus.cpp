// The hostile invoice files of tests/corpus/ replayed through the readers,
// with those that are large once unpacked made here: each is refused with
// its message, naming the file.
#include "corpus.h"
#include "einvoice/einvoice_import.h"
#include "einvoice_files.h"
#include "support.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace einvoice_import;

const QString FIGURE = QStringLiteral(" không phải số hợp lệ hoặc vượt quá 1,000,000,000,000.");

// What each committed file gives.
const QMap<QString, QString> EXPECTED = {
    {"einvoice_xml/amount_infinite.xml",
     "File amount_infinite.xml, dòng hàng 1 (Bút bi Thiên Long): thành tiền" + FIGURE},
    {"einvoice_xml/entity_expansion.xml",
     "File entity_expansion.xml có khai báo DTD (DOCTYPE), điều mà hóa đơn điện tử không có: file không được "
     "đọc."},
    {"einvoice_xml/quantity_infinite.xml",
     "File quantity_infinite.xml, dòng hàng 1 (Bút bi Thiên Long): số lượng" + FIGURE},
    {"einvoice_xml/tax_summary_infinite.xml",
     "File tax_summary_infinite.xml, dòng tổng hợp theo thuế suất 1: tiền thuế" + FIGURE},
    {"einvoice_xml/unit_price_above_max.xml",
     "File unit_price_above_max.xml, dòng hàng 1 (Bút bi Thiên Long): đơn giá" + FIGURE},
    {"einvoice_zip/declared_size_4gb.zip", "File không phải .zip hợp lệ: mục lục của file .zip bị hỏng"},
    {"einvoice_pdf/amount_above_max.pdf", "File amount_above_max.pdf, dòng hàng 1 (But bi): thành tiền" + FIGURE},
};

TEST(EInvoiceCorpus, EveryFileIsRefusedWithItsMessage) {
    QStringList files;
    for (const char* reader : {"einvoice_xml", "einvoice_zip", "einvoice_pdf"}) files << corpus::files(reader);
    for (const QString& file : files) {
        ASSERT_TRUE(EXPECTED.contains(file)) << "no expectation for " << file.toStdString();
        EXPECT_EQ(testing_support::refusal_message([&] { parse_invoice_file(corpus::path(file)); }), EXPECTED[file])
            << file.toStdString();
    }
    EXPECT_EQ(files.size(), EXPECTED.size());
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

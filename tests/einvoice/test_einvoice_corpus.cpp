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
          {"unit_price_above_max.xml", "File unit_price_above_max.xml" + line + "đơn giá" + FIGURE}}},
        {"einvoice_zip", {{"declared_size_4gb.zip", "File không phải .zip hợp lệ: mục lục của file .zip bị hỏng"}}},
        {"einvoice_pdf",
         {{"amount_above_max.pdf", "File amount_above_max.pdf, dòng hàng 1 (But bi): thành tiền" + FIGURE}}},
    };
    for (const Expected& e : folders)
        for (const QString& path : hostile_corpus::files(e.folder, e.messages.keys())) {
            const QString name = QFileInfo(path).fileName();
            EXPECT_EQ(testing_support::refusal_message([&] { parse_invoice_file(path); }), e.messages.value(name))
                << name.toStdString();
        }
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

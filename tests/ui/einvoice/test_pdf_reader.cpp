// The provider's PDF layout read from a real PDF file, written here with
// Qt's PDF writer (the screen tests' application provides the fonts).
#include "einvoice/einvoice_import.h"
#include "support.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace einvoice_import;

// Writes one page per list of lines, each line drawn on a row of its own.
void write_pdf(const QString& path, const std::vector<QStringList>& pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 300 dots to the inch the steps of 100 in the loop are a third of an inch, 24 points,
    // which keeps rows of a 9-point font well apart for a reader that works by rows.
    writer.setResolution(300);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    for (size_t p = 0; p < pages.size(); ++p) {
        // The writer already stands on its first page, so a new page is asked for from the second
        // list on; doing it for p = 0 would put a blank page in front.
        if (p > 0) writer.newPage();
        int y = 150;
        for (const QString& line : pages[p]) {
            painter.drawText(100, y, line);
            y += 100;
        }
    }
    painter.end();
}

TEST(EInvoicePdfFile, ReadsTheRowsOfBothPages) {
    QTemporaryDir dir;
    const QString path = dir.filePath("hoadon.pdf");
    // Each item is spread over rows: its number, its name, then unit and figures. The second item
    // sits on page two behind a page mark, so finding exactly two lines shows that the table is
    // followed across the break and that neither the mark nor the closing "Tổng hợp" becomes a
    // line.
    write_pdf(path, {{"CÔNG TY TNHH MINH PHÁT", "Mã số thuế: 0101234567", "Địa chỉ: 12 Láng Hạ, Hà Nội.",
                      "HÓA ĐƠN GIÁ TRỊ GIA TĂNG", "Ký hiệu: 1C25TAA", "Số: 0000123", "Ngày 5 tháng 3 năm 2024",
                      "STT Tên hàng hóa, dịch vụ Đơn vị tính Số lượng Đơn giá Thành tiền Thuế suất Tiền thuế", "1",
                      "Bút bi Thiên Long", "Cái 10 5.000 50.000 10% 5.000"},
                     {"Trang 2/2", "2", "Giấy A4 Double A", "Ram 5 60.000 300.000 8% 24.000", "Tổng hợp"}});
    const ParsedInvoice p = parse_invoice_file(path);
    EXPECT_EQ(p.seller_name, "CÔNG TY TNHH MINH PHÁT");
    EXPECT_EQ(p.seller_tax_code, "0101234567");
    // The full stop drawn after the address is not part of what is read.
    EXPECT_EQ(p.seller_address, "12 Láng Hạ, Hà Nội");
    EXPECT_EQ(p.invoice_serial, "1C25TAA");
    EXPECT_EQ(p.invoice_no, "0000123");
    EXPECT_EQ(p.invoice_date, "2024-03-05");
    ASSERT_EQ(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[0].name, "Bút bi Thiên Long");
    EXPECT_EQ(p.lines[0].amount, 50000);
    EXPECT_EQ(p.lines[1].name, "Giấy A4 Double A");
    EXPECT_EQ(p.lines[1].unit, "Ram");
    EXPECT_EQ(p.lines[1].quantity, 5);
    EXPECT_EQ(p.lines[1].unit_price, 60000);
    EXPECT_EQ(p.lines[1].vat_rate, 8);
}

TEST(EInvoicePdfFile, RefusesScansAndFilesItCannotOpen) {
    QTemporaryDir dir;
    // One page with an empty list of lines: a PDF that opens properly but holds no text, as a scan
    // would.
    write_pdf(dir.filePath("scan.pdf"), {{}});
    EXPECT_EQ(testing_support::refusal_message([&] { parse_invoice_pdf(dir.filePath("scan.pdf")); }),
              "Không đọc được nội dung chữ trong file PDF này (có thể là ảnh scan, không phải PDF gốc từ phần mềm hóa "
              "đơn điện tử).");
    EXPECT_EQ(testing_support::refusal_message([&] { parse_invoice_pdf(dir.filePath("none.pdf")); }),
              "Không mở được file PDF: FileNotFound");
    QFile broken(dir.filePath("broken.pdf"));
    // Fatal on purpose: if this file were not written, the reader would report a missing file,
    // whose message has the same beginning, and the check below would pass without testing a
    // damaged one.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a pdf at all");
    broken.close();
    EXPECT_TRUE(testing_support::refusal_message([&] {
                    parse_invoice_pdf(dir.filePath("broken.pdf"));
                }).startsWith("Không mở được file PDF: "));
}

}  // namespace

// The provider's PDF layout, read from the text of its pages.
#include "einvoice/einvoice_import.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace einvoice_import;

// Expected when the pages hold no text or nothing but white space, as happens with a scanned
// image.
const QString NO_TEXT = QStringLiteral(
    "Không đọc được nội dung chữ trong file PDF này (có thể là ảnh scan, không phải PDF gốc từ phần mềm hóa đơn điện "
    "tử).");
// Expected when there is text but no goods row came out of it, whatever the cause: a section that
// never started or one that ended too early.
const QString NO_ROWS = QStringLiteral(
    "Không nhận dạng được dòng hàng hóa/dịch vụ nào trong file PDF này. Hiện chỉ hỗ trợ tốt bố cục PDF của MISA "
    "meInvoice - nếu hóa đơn từ nhà cung cấp khác, hãy thử tải file XML gốc thay vì PDF.");

// The page header of the provider's layout, then `rows`, then the summary.
QString page(const QString& rows, const QString& number_line = QStringLiteral("Số: 0000123")) {
    // The number line opens the goods section, so a test can pass another one to keep it shut. The
    // row after "Tổng hợp" has the full shape of a goods row on purpose: if the scan ran past the
    // heading, "Sau tổng" would turn up among the names.
    return QStringLiteral(
               "CÔNG TY TNHH MINH PHÁT\n"
               "Mã số thuế: 0101234567\n"
               "Địa chỉ: 12 Láng Hạ, Hà Nội.\n"
               "HÓA ĐƠN GIÁ TRỊ GIA TĂNG\n"
               "Ký hiệu: 1C25TAA\n") +
           number_line + QStringLiteral("\nNgày 5 tháng 3 năm 2024\n") + rows +
           QStringLiteral("\nTổng hợp\n1 Sau tổng Cái 1 1 1 10% 1\n");
}

QString pdf_failure(const QString& text) {
    return testing_support::refusal_message([&] { _parse_pdf_text(text); });
}

// Comparing all names in order also catches a row that was lost, added or joined to its neighbour.
QStringList names(const ParsedInvoice& p) {
    QStringList out;
    for (const auto& l : p.lines) out << l.name;
    return out;
}

TEST(EInvoicePdfText, WorkedExample) {
    // The first row is spread over three lines and the second stands on one, with the column
    // titles ahead of them and Windows line ends throughout; none of this may leak into the names.
    const ParsedInvoice p =
        _parse_pdf_text(page("STT Tên hàng hóa, dịch vụ Đơn vị tính Số lượng Đơn giá Thành tiền Thuế suất Tiền thuế\r\n"
                             "1\r\n"
                             "Bút bi Thiên Long\r\n"
                             "Cái 10 5.000 50.000 10% 5.000\r\n"
                             "2 Giấy A4 Ram 5 60.000 300.000 8% 24.000"));
    EXPECT_EQ(p.seller_name, "CÔNG TY TNHH MINH PHÁT");
    EXPECT_EQ(p.seller_tax_code, "0101234567");
    EXPECT_EQ(p.seller_address, "12 Láng Hạ, Hà Nội");  // the full stop left out
    EXPECT_EQ(p.invoice_serial, "1C25TAA");
    EXPECT_EQ(p.invoice_no, "0000123");
    EXPECT_EQ(p.invoice_date, "2024-03-05");
    // One check for three fields: none of them may be set, although the text does have a summary
    // section.
    EXPECT_FALSE(p.buyer_name || p.tax_summary || p.total_payable);
    ASSERT_EQ(p.lines.size(), 2u);
    const ParsedInvoiceLine& a = p.lines[0];
    EXPECT_EQ(a.name, "Bút bi Thiên Long");
    EXPECT_EQ(a.unit, "Cái");
    EXPECT_EQ(a.quantity, 10);
    EXPECT_EQ(a.unit_price, 5000);
    EXPECT_EQ(a.amount, 50000);
    EXPECT_EQ(a.vat_rate, 10);
    // The last word before the figures is the unit and the rest is the name: "Giấy A4 Ram" splits
    // into "Giấy A4" and "Ram". Dots group thousands, so 60.000 is 60,000.
    const ParsedInvoiceLine& b = p.lines[1];
    EXPECT_EQ(b.name, "Giấy A4");
    EXPECT_EQ(b.unit, "Ram");
    EXPECT_EQ(b.quantity, 5);
    EXPECT_EQ(b.unit_price, 60000);
    EXPECT_EQ(b.amount, 300000);
    EXPECT_EQ(b.vat_rate, 8);
}

TEST(EInvoicePdfText, RowsAcrossLinesAndPages) {
    struct Case {
        const char* what;
        QString rows;
        QStringList names;
    };
    const Case cases[] = {
        {"a name over two lines, its last part before the figures",
         "1\nBàn làm việc\ngỗ sồi Cái 1 1.000 1.000 10% 100",
         {"Bàn làm việc gỗ sồi"}},
        {"a page footer and header between rows join the next name",
         "1 Ghế Cái 1 1.000 1.000 10% 100\nTrang 1/2\n2 Tủ Cái 1 2.000 2.000 10% 200",
         {"Ghế", "Trang 1/2 Tủ"}},
        {"a row number alone empties what was buffered",
         "1 Ghế Cái 1 1.000 1.000 10% 100\nTrang 1/2\n2\nTủ\nCái 1 2.000 2.000 10% 200",
         {"Ghế", "Tủ"}},
        {"a rate in words is no row: its line joins the next name",
         "1 Ghế Cái 1 1.000 1.000 10% 100\n2 Bàn Cái 1 1.000 1.000 KCT 0\n3 Tủ Cái 1 2.000 2.000 10% 200",
         {"Ghế", "2 Bàn Cái 1 1.000 1.000 KCT 0 Tủ"}},
        {"figures before any row number are ignored",
         "Cái 1 1.000 1.000 10% 100\n1 Tủ Cái 1 2.000 2.000 10% 200",
         {"Tủ"}},
    };
    // A line that completes no row is kept and put before the next name, so "Trang 1/2" ends up in
    // "Trang 1/2 Tủ". A row number alone on its line discards what was kept, which is why the
    // third case gives a plain "Tủ". The KCT line has no percentage, so it is kept whole, its
    // number 2 included.
    for (const Case& c : cases) EXPECT_EQ(names(_parse_pdf_text(page(c.rows))), c.names) << c.what;

    // A comma marks decimals in every column, the rate too: 1.5 × 6,481.48 = 9,722.22.
    const ParsedInvoice p = _parse_pdf_text(page("1 Dầu ăn Chai 1,5 6.481,48 9.722,22 5,5% 534,72"));
    EXPECT_EQ(p.lines[0].quantity, 1.5);
    EXPECT_DOUBLE_EQ(p.lines[0].unit_price, 6481.48);
    EXPECT_DOUBLE_EQ(p.lines[0].vat_rate, 5.5);
}

TEST(EInvoicePdfText, RefusesTextItCannotRead) {
    EXPECT_EQ(pdf_failure(""), NO_TEXT);
    EXPECT_EQ(pdf_failure(" \n\t\r\n  \n"), NO_TEXT);
    // A row the other tests read without trouble, so the refusals below come from the text around
    // it.
    const QString row = "1 Ghế Cái 1 1.000 1.000 10% 100";
    // Two spaces after "Số:": the number is read, the goods section never starts.
    EXPECT_EQ(pdf_failure(page(row, "Số:  0000123")), NO_ROWS);
    EXPECT_EQ(pdf_failure(page(row, "Không có số")), NO_ROWS);
    // "Tổng hợp" ends the scan even before the section.
    EXPECT_EQ(pdf_failure("CÔNG TY A\nTổng hợp\nSố: 1\n" + row), NO_ROWS);
}

TEST(EInvoicePdfText, DateSpreadOverTwoLinesAndEmptyAddress) {
    // With nothing after "Địa chỉ:" the address is taken from the next line, and its "Số 1",
    // without a colon, is not mistaken for the invoice number. The text has no "Tổng hợp": the end
    // of the text closes the goods section as well.
    const ParsedInvoice p = _parse_pdf_text(
        "CÔNG TY A\nĐịa chỉ:\nTầng 3, Số 1 Hàng Bài\nNgày 05\ntháng 11 năm 2024\nSố: 7\n1 Ghế Cái 1 1 1 10% 0");
    EXPECT_EQ(p.invoice_date, "2024-11-05");
    EXPECT_EQ(p.seller_address, "Tầng 3, Số 1 Hàng Bài");
    EXPECT_FALSE(p.seller_tax_code);
}

// Dots must part groups of three digits and a single comma starts the decimals: "6.481" is 6,481.
// Text that breaks this, such as "12.34", gives NaN instead of a plausible wrong figure, while
// empty text is 0.
TEST(EInvoicePdfText, VietnameseNumbers) {
    const double not_read = std::numeric_limits<double>::quiet_NaN();
    const std::pair<QString, double> cases[] = {
        {"3.240.740,74", 3240740.74}, {"6.481", 6481},     {"0,5", 0.5},       {"10", 10}, {"", 0},
        {"1,2,3", not_read},          {"1.2.3", not_read}, {"12.34", not_read}};
    for (const auto& [text, value] : cases) {
        const double read = _parse_vn_number(text);
        // NaN is unequal even to itself, so a comparison with the expected value could never pass
        // and these cases need a check of their own.
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(read)) << text.toStdString() << " read as " << read;
        else
            EXPECT_DOUBLE_EQ(read, value) << text.toStdString();
    }
}

TEST(EInvoicePdfText, TextsAreComposedAndFreeOfControlAndFormatCharacters) {
    // In this form "ă" is an "a" followed by a combining breve: it looks the same but would not
    // equal the composed name.
    const QString decomposed = QString("Xi măng").normalized(QString::NormalizationForm_D);
    const ParsedInvoice p = _parse_pdf_text(page("1 " + decomposed + "\u200b\a\tPCB40 Bao 2 1.000 2.000 10% 200"));
    // Between the two parts stood a zero-width space, a bell and a tab; a single ordinary space is
    // left.
    EXPECT_EQ(names(p), QStringList{"Xi măng PCB40"});
    EXPECT_EQ(p.lines.at(0).amount, 2000);
}

}  // namespace

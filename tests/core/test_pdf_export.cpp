/*
 * Checks the HTML behind a printed report by looking for exact fragments in the string, so no PDF
 * is rendered here. Two fixtures supply a one-row table and a company whose texts carry markup
 * characters. One test passes both through table_html with everything filled in, another leaves
 * out the company name, form code and subtitle, and the last checks the date line alone. The
 * fragments include tags and inline styles, so a change of layout in the exporter has to be
 * matched here.
 */
#include "core/pdf_export.h"

#include <gtest/gtest.h>

using export_files::ExportTable;

namespace {

ExportTable table() {
    ExportTable t;
    t.headers = {"Ngày", "Diễn giải", "Số tiền"};
    // The middle text has blanks and the characters <, > and &, so it covers escaping and may
    // wrap; the other two have no blanks.
    t.rows = {{{"05/03/2024", false}, {"Mua <hàng> & trả", false}, {"1,000", true}}};
    return t;
}

db::CompanyInfo company() {
    db::CompanyInfo c;
    c.company_name = "Công ty <A&B>";
    c.address = "1 \"Lê Lợi\"";
    c.tax_code = "0101234567";
    c.accountant = "Nguyễn <Lập>";
    c.chief_accountant = "Trần Trưởng";
    c.director = "Lê Giám Đốc";
    return c;
}

TEST(PdfExportHtml, HeadingTitleTableDateAndSignatures) {
    // The day is passed in instead of read from the clock, which keeps the closing date line
    // fixed.
    const QString html = pdf_export::table_html(table(), "SỔ NHẬT KÝ <CHUNG>", "Từ 01/01 đến 31/03", company(),
                                                "S03a-DNN", QDate(2024, 3, 5));
    EXPECT_TRUE(html.contains("<b>Công ty &lt;A&amp;B&gt;</b><br>1 &quot;Lê Lợi&quot;<br>MST: 0101234567"));
    EXPECT_FALSE(html.contains("Chưa cấu hình"));
    EXPECT_TRUE(html.contains("S03a-DNN<br>Ban hành theo Thông tư 133/2016/TT-BTC<br>ngày 26/8/2016 của Bộ Tài chính"));
    EXPECT_TRUE(html.contains("<h2 align=\"center\">SỔ NHẬT KÝ &lt;CHUNG&gt;</h2>"));
    EXPECT_TRUE(html.contains("<p align=\"center\">Từ 01/01 đến 31/03</p>"));
    EXPECT_TRUE(html.contains("border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\""));
    EXPECT_TRUE(html.contains("<th>Ngày</th><th>Diễn giải</th><th>Số tiền</th>"));
    // A date, a voucher number, a figure: short texts without blanks are
    // never broken over two lines.
    EXPECT_TRUE(
        html.contains("<td align=\"left\" style=\"white-space:nowrap\">05/03/2024</td>"
                      "<td align=\"right\">Mua &lt;hàng&gt; &amp; trả</td>"
                      "<td align=\"right\" style=\"white-space:nowrap\">1,000</td>"));
    EXPECT_TRUE(html.contains("<p align=\"right\" style=\"margin-top:20px\">Ngày 05 tháng 03 năm 2024</p>"));
    // Five breaks leave four empty lines for the signature between the instruction and the name.
    EXPECT_TRUE(html.contains("<b>NGƯỜI LẬP BIỂU</b><br>(Ký, họ tên)<br><br><br><br><br><i>Nguyễn &lt;Lập&gt;</i>"));
    EXPECT_TRUE(html.contains("<b>KẾ TOÁN TRƯỞNG</b><br>(Ký, họ tên)<br><br><br><br><br><i>Trần Trưởng</i>"));
    EXPECT_TRUE(html.contains("<b>GIÁM ĐỐC</b><br>(Ký, họ tên, đóng dấu)<br><br><br><br><br><i>Lê Giám Đốc</i>"));
}

TEST(PdfExportHtml, WithoutCompanyNameOnlyTheGreyHint) {
    db::CompanyInfo c;
    c.address = "chỉ có địa chỉ";
    c.tax_code = "0101";
    // Address and tax code are filled in on purpose: the missing name alone must keep them out.
    const QString html = pdf_export::table_html(table(), "T", QString(), c, QString(), QDate(2024, 12, 31));
    EXPECT_TRUE(
        html.contains("<span style=\"color:#999999\">(Chưa cấu hình tên đơn vị - vào Hệ thống &gt; "
                      "Thông tin đơn vị để điền)</span>"));
    EXPECT_FALSE(html.contains("chỉ có địa chỉ"));
    EXPECT_FALSE(html.contains("MST:"));
    EXPECT_TRUE(html.contains("right\" style=\"font-size:10pt\">Ban hành theo"));  // no form code line
    EXPECT_FALSE(html.contains("<p align=\"center\">"));                           // no subtitle
    EXPECT_FALSE(html.contains("<i>"));                                            // no signer names
    EXPECT_TRUE(html.contains("Ngày 31 tháng 12 năm 2024"));
}

TEST(PdfExportHtml, DateLineHasTwoDigitDayAndMonth) {
    EXPECT_EQ(pdf_export::date_line(QDate(2025, 1, 9)), "Ngày 09 tháng 01 năm 2025");
    EXPECT_EQ(pdf_export::date_line(QDate(2025, 11, 23)), "Ngày 23 tháng 11 năm 2025");
}

}  // namespace

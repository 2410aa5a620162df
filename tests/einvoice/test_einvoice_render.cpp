// The HTML copy of an invoice.
#include "einvoice/einvoice_render.h"
#include "einvoice_files.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace einvoice_render;
using einvoice_import::ParsedInvoice;
using einvoice_import::ParsedInvoiceLine;

// The unit is fixed, and the amount is passed in rather than worked out as quantity times price.
// That lets a test build a line such as "Giấy", with quantity and price 0 but an amount of
// 500,000.
ParsedInvoiceLine named_line(const QString& name, double quantity, double price, double rate, double amount) {
    return {name, QStringLiteral("Cái"), quantity, price, rate, amount};
}

TEST(EInvoiceRender, TotalsComeFromTheLines) {
    ParsedInvoice inv;
    inv.invoice_no = "0000123";
    inv.invoice_serial = "1C25TAA";
    inv.invoice_date = "2025-01-05T10:00:00";
    inv.seller_name = "A & B <Co>";
    // no totals stated (as read from a provider's PDF): worked out from the lines
    inv.lines = {named_line("Máy in", 2.5, 400000, 10, 1000000), named_line("Giấy", 0, 0, 8, 500000),
                 named_line("Dầu", 1, 1, 5.5, 0)};
    const QString html = render_invoice_html(inv);
    EXPECT_TRUE(html.startsWith("<!doctype html><html><head><meta charset=\"utf-8\"><style>body{font-family:Arial"));
    EXPECT_TRUE(
        html.contains("<h1>HÓA ĐƠN ĐIỆN TỬ</h1>\n<div class=sub>Ký hiệu: <b>1C25TAA</b> &nbsp; Số: "
                      "<b>0000123</b>\n &nbsp; Ngày: <b>05/01/2025</b></div>\n"));
    // The seller's name must come out escaped, or its "<Co>" would be taken for a tag. The buyer
    // and both tax codes and addresses are left unset here: their labels are still printed with
    // nothing after them.
    EXPECT_TRUE(
        html.contains("<div class=box><b>Đơn vị bán:</b> A &amp; B &lt;Co&gt;<br>Mã số thuế: \n<br>Địa chỉ: "
                      "</div>\n<div class=box><b>Người mua:</b> <br>Mã số thuế: \n<br>Địa chỉ: </div>\n"));
    // The second row shows the uneven treatment of zero: a quantity of 0 leaves its cell blank,
    // while a price or an amount of 0 prints "0". Rates keep a decimal point (5.5%), whereas
    // quantities take a decimal comma (2,5).
    EXPECT_TRUE(
        html.contains("<tr><td class=c>1</td><td>Máy in</td><td class=c>Cái</td><td class=r>2,5</td><td "
                      "class=r>400.000</td><td class=c>10%</td><td class=r>1.000.000</td></tr>"
                      "<tr><td class=c>2</td><td>Giấy</td><td class=c>Cái</td><td class=r></td><td "
                      "class=r>0</td><td class=c>8%</td><td class=r>500.000</td></tr>"
                      "<tr><td class=c>3</td><td>Dầu</td><td class=c>Cái</td><td class=r>1</td><td "
                      "class=r>1</td><td class=c>5.5%</td><td class=r>0</td></tr>\n"));
    // Worked from the lines: 1,000,000 + 500,000 + 0 = 1,500,000 of goods, 100,000 (10%) + 40,000
    // (8%) + 0 = 140,000 of VAT, so 1,640,000 to pay.
    EXPECT_TRUE(
        html.contains("<tr><td colspan=6 class=r>Cộng tiền hàng</td><td class=r>1.500.000</td></tr>\n"
                      "<tr><td colspan=6 class=r>Tiền thuế GTGT</td><td class=r>140.000</td></tr>\n"
                      "<tr><td colspan=6 class=r><b>Tổng cộng thanh toán</b></td><td "
                      "class=r><b>1.640.000</b></td></tr>\n</table>\n"));
    EXPECT_TRUE(
        html.endsWith("<div class=note>Bản thể hiện do phần mềm PALVERO dựng lại từ dữ liệu XML tải về từ "
                      "hoadondientu.gdt.gov.vn,\ndùng để xem/in đối chiếu. Dữ liệu có giá trị pháp lý là file "
                      "XML.</div>\n</body></html>"));
    EXPECT_FALSE(html.contains("<script") || html.contains("<img") || html.contains("<link"));
}

TEST(EInvoiceRender, TheCopyShowsTheInvoicesOwnTotalsRatesAndWordsAndWarnsWhenTheLinesDoNotAddUp) {
    // Read from the file: what the copy prints is what the invoice says.
    struct Case {
        const char* what;
        QString goods, vat, total;
        // The figures expected in print. They are the stated ones regrouped with dots, except in
        // the last case, which states none and so shows what the lines give.
        QString shown_goods, shown_vat, shown_total;
        bool warns;
    } cases[] = {
        // the seller rounded the VAT by rate group: one đồng over the lines
        {"rounding", "80015", "3003", "83018", "80.015", "3.003", "83.018", false},
        {"goods differ", "90000", "3003", "93003", "90.000", "3.003", "93.003", true},
        {"total differs", "80015", "3003", "83000", "80.015", "3.003", "83.000", true},
        {"nothing stated", "", "", "", "80.015", "3.002", "83.017", false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        einvoice_files::Invoice inv;
        // These lines are the same in every case and add up to 30,015 + 50,000 + 0 = 80,015. Only
        // the first is taxed: 10% of 30,015 is 3,001.5, rounded to 3,002, which makes 83,017 in
        // all.
        inv.lines = {{"Bút", "Cái", "1", "30015", "10%", "30015"},
                     {"Sách giáo khoa", "Quyển", "10", "5000", "KCT", "50000"},
                     {"Xuất khẩu", "Lô", "1", "0", "KKKNT", "0"}};
        inv.goods_total = c.goods;
        inv.vat_total = c.vat;
        inv.total = c.total;
        // The words stay the same even where the total is 93,003 or 83,000, so the checks below
        // also show that they are copied as written and not made from the total.
        inv.words = c.total.isEmpty() ? QString() : QStringLiteral("Tám mươi ba nghìn không trăm mười tám đồng");
        const QString path = dir.filePath(QStringLiteral("%1.xml").arg(c.what));
        einvoice_files::write(path, einvoice_files::xml(inv));
        const QString html = render_invoice_html_from_file(path);
        EXPECT_TRUE(html.contains("<td class=c>10%</td><td class=r>30.015</td>"));
        // KCT and KKKNT both count as a rate of 0, yet the copy must print the code the invoice
        // wrote and not "0%".
        EXPECT_TRUE(html.contains("<td class=c>KCT</td><td class=r>50.000</td>"));
        EXPECT_TRUE(html.contains("<td class=c>KKKNT</td>"));
        EXPECT_TRUE(html.contains("Cộng tiền hàng</td><td class=r>" + c.shown_goods + "</td>"));
        EXPECT_TRUE(html.contains("Tiền thuế GTGT</td><td class=r>" + c.shown_vat + "</td>"));
        EXPECT_TRUE(html.contains("<b>Tổng cộng thanh toán</b></td><td class=r><b>" + c.shown_total + "</b>"));
        EXPECT_EQ(html.contains("Số tiền viết bằng chữ: <i>Tám mươi ba nghìn không trăm mười tám đồng</i>"),
                  !c.total.isEmpty());
        // The note quotes what the lines give, not what is stated, so its text is the same in both
        // cases that warn.
        EXPECT_EQ(html.contains("Lưu ý: các dòng hàng không cộng khớp với tổng tiền ghi trên hóa đơn. Theo các "
                                "dòng: cộng tiền hàng 80.015, tiền thuế GTGT 3.002, tổng cộng 83.017."),
                  c.warns);
    }
}

// A trade discount line (TChat 3) lowers the goods: the copy's totals are the
// invoice's own and it warns of nothing.
TEST(EInvoiceRender, ADiscountLineIsTakenOffTheGoods) {
    // The totals before and of VAT are left out in the first form and stated in the second. Both
    // must print the same figures, since the tax group and the payable are there either way.
    const QString stated[] = {"", "<TgTCThue>1400000</TgTCThue><TgTThue>140000</TgTThue>"};
    for (const QString& totals : stated) {
        SCOPED_TRACE(totals.toStdString());
        // The discount is written as a positive 100,000; its TChat is what turns it into a
        // deduction. Goods are 1,500,000 - 100,000 = 1,400,000, VAT is 150,000 - 10,000 = 140,000,
        // and the payable is 1,540,000.
        QByteArray data = ("<HDon><DLHDon><TTChung><SHDon>88</SHDon></TTChung><NDHDon><DSHHDVu>"
                           "<HHDVu><THHDVu>Bút</THHDVu><SLuong>1</SLuong><DGia>1500000</DGia><ThTien>1500000</ThTien>"
                           "<TSuat>10%</TSuat></HHDVu>"
                           "<HHDVu><TChat>3</TChat><THHDVu>Chiết khấu thương mại</THHDVu><ThTien>100000</ThTien>"
                           "<TSuat>10%</TSuat></HHDVu></DSHHDVu><TToan><THTTLTSuat><LTSuat><TSuat>10%</TSuat>"
                           "<ThTien>1400000</ThTien><TThue>140000</TThue></LTSuat></THTTLTSuat>" +
                           totals + "<TgTTTBSo>1540000</TgTTTBSo></TToan></NDHDon></DLHDon></HDon>")
                              .toUtf8();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        const ParsedInvoice inv = einvoice_import::_parse_invoice_xml_source(buffer, "hd.xml");
        const Totals t = totals_of(inv);
        EXPECT_EQ(t.lines_goods, 1400000);
        EXPECT_EQ(t.lines_vat, 140000);
        EXPECT_TRUE(t.adds_up);
        const QString html = render_invoice_html(inv);
        EXPECT_TRUE(html.contains("Cộng tiền hàng</td><td class=r>1.400.000</td>"));
        EXPECT_TRUE(html.contains("Tiền thuế GTGT</td><td class=r>140.000</td>"));
        EXPECT_TRUE(html.contains("<b>Tổng cộng thanh toán</b></td><td class=r><b>1.540.000</b>"));
        EXPECT_FALSE(html.contains("Lưu ý"));
    }
}

// An invoice in another currency is copied in it, to the cent, with its
// rate; its fees are totals of their own, counted in the payable.
TEST(EInvoiceRender, TheCurrencyAndTheFeesAreCopiedAsWritten) {
    ParsedInvoice inv;
    inv.lines = {named_line("Tư vấn", 1, 1000.5, 10, 1000.5)};
    // The group's VAT is 10% of 1,000.50, so goods 1,000.50, VAT 100.05 and the fee of 20 make
    // exactly the payable of 1,120.55. That is why no warning is expected below.
    inv.tax_summary = {{{10, 1000.5, 100.05, "10%"}}};
    inv.fees = {{"Phí bảo vệ môi trường", 20}};
    inv.total_payable = 1120.55;
    inv.currency = einvoice_import::InvoiceCurrency{"USD", 25123.5, 0};
    // Marks the figures as still being in the currency named above, not yet converted to đồng. The
    // amounts are then printed with two decimals, where đồng amounts have none.
    inv.in_currency = true;
    const Copy copy = copy_of(inv);
    EXPECT_EQ(copy.currency, "Đơn vị tiền tệ: USD - Tỷ giá: 25.123,5");
    // Cells follow the columns of the printed table, counted from 0, so 6 is the line's amount.
    EXPECT_EQ(copy.lines.at(0)[6], "1.000,50");
    // One row each for goods, VAT, the single fee and the payable, in that order. The size is
    // asserted because the checks below index into the rows.
    ASSERT_EQ(copy.totals.size(), 4u);
    EXPECT_EQ(copy.totals[1].amount, "100,05");
    EXPECT_EQ(copy.totals[2].label, "Phí bảo vệ môi trường");
    EXPECT_EQ(copy.totals[2].amount, "20,00");
    EXPECT_EQ(copy.totals[3].amount, "1.120,55");
    EXPECT_TRUE(copy.warning.isEmpty()) << copy.warning.toStdString();
    EXPECT_TRUE(render_invoice_html(inv).contains("<div class=sub>Đơn vị tiền tệ: USD - Tỷ giá: 25.123,5</div>"));
}

// With no lines the totals follow the heading row directly and show 0, and a missing date leaves
// its place empty instead of failing.
TEST(EInvoiceRender, AnInvoiceWithoutLines) {
    const QString html = render_invoice_html(ParsedInvoice{});
    EXPECT_TRUE(
        html.contains("<th>Thành tiền</th></tr>\n<tr><td colspan=6 class=r>Cộng tiền hàng</td><td "
                      "class=r>0</td></tr>"));
    EXPECT_TRUE(html.contains("Ngày: <b></b>"));
}

TEST(EInvoiceRender, VietnameseFigureAndDateForms) {
    // Money is printed in whole đồng with dots between thousands. An exact half goes to the even
    // neighbour, so 2.5 gives "2" and 3.5 gives "4". A missing value prints as "0".
    const std::pair<std::optional<double>, QString> money[] = {
        {1234567.6, "1.234.568"}, {999, "999"}, {-1500, "-1.500"}, {2.5, "2"}, {3.5, "4"}, {0.4, "0"}, {0, "0"},
        {std::nullopt, "0"}};
    for (const auto& [v, text] : money) EXPECT_EQ(_money(v), text) << text.toStdString();
    // Quantities keep at most three decimals and drop trailing zeros, so 1.0004 prints as "1".
    // Only a true 0 or a missing value is left blank: 0.0004 rounds to zero but still prints "0".
    const std::pair<std::optional<double>, QString> qty[] = {
        {1234.5, "1.234,5"}, {2.0, "2"},    {0.125, "0,125"}, {1000, "1.000"}, {1234567.891, "1.234.567,891"},
        {1.0004, "1"},       {0.0004, "0"}, {-1.5, "-1,5"},   {0, ""},         {std::nullopt, ""}};
    for (const auto& [v, text] : qty) EXPECT_EQ(_qty(v), text) << text.toStdString();
    // Dates are rearranged, not checked against the calendar: "2024-13-45" becomes "45/13/2024". A
    // text in neither the dashed nor the slashed form, such as "20250105", is returned unchanged.
    const std::pair<std::optional<QString>, QString> dates[] = {
        {"2025-01-05", "05/01/2025"}, {"2025-01-05T10:00:00", "05/01/2025"}, {"5/1/2025", "05/01/2025"},
        {"20250105", "20250105"},     {"2024-13-45", "45/13/2024"},          {std::nullopt, ""}};
    for (const auto& [raw, text] : dates) EXPECT_EQ(_vn_date(raw), text) << text.toStdString();
}

TEST(EInvoiceRender, FromAFile) {
    QTemporaryDir dir;
    einvoice_files::Invoice inv;
    // The invoice number expected below is the fixture's default, as none is set here. The total
    // follows from the line: 2 × 5,000 = 10,000, plus 10% VAT, gives 11,000.
    inv.lines = {{"Bút", "Cái", "2", "5000", "10%", "10000"}};
    einvoice_files::write(dir.filePath("hd.xml"), einvoice_files::xml(inv));
    const QString html = render_invoice_html_from_file(dir.filePath("hd.xml"));
    EXPECT_TRUE(html.contains("<b>0000123</b>"));
    EXPECT_TRUE(html.contains("<b>11.000</b>"));
    EXPECT_THROW(render_invoice_html_from_file(dir.filePath("missing.xml")), AppError);
}

}  // namespace

// The e-invoice copy printed to PDF by the table printer, read back as a
// receiver reads it: at its size, with the invoice's own totals, and for a
// long invoice its goods table on several pages (the names in the widest
// column, the header on every page, no line cut), the totals, the amount in
// words and the note together after the last line.
#include "einvoice/einvoice_import.h"
#include "einvoice_files.h"
#include "export_file_reader.h"
#include "ledger/voucher_print.h"
#include "ui/einvoice/invoice_copy_print.h"

#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace {

QString print(const einvoice_files::Invoice& inv, const QTemporaryDir& dir) {
    const QString xml = dir.filePath("hd.xml");
    einvoice_files::write(xml, einvoice_files::xml(inv));
    const QString pdf = dir.filePath("hd.pdf");
    ui::print_invoice_copy(einvoice_import::parse_invoice_file(xml), pdf);
    return pdf;
}

TEST(EInvoiceCopyPrint, TheCopyPrintsAtItsSizeWithTheInvoicesTotals) {
    QTemporaryDir dir;
    einvoice_files::Invoice inv;
    inv.lines = {{"Bút", "Cái", "1", "30015", "10%", "30015"},
                 {"Sách giáo khoa", "Quyển", "10", "5000", "KCT", "50000"}};
    inv.goods_total = "80015";
    inv.vat_total = "3003";
    inv.total = "83018";
    inv.words = "Tám mươi ba nghìn không trăm mười tám đồng";
    const QString pdf = print(inv, dir);

    const auto pages = export_reader::pdf_words(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const auto& page = pages.front();
    EXPECT_NEAR(page.width, 595, 2);  // A4 upright
    // The body's words stand about 10 points high, the table's a little less.
    int measured = 0;
    for (const auto& w : page.words) {
        if (w.text != "Cộng" && w.text != "Người" && w.text != "Đơn") continue;
        ++measured;
        EXPECT_GT(w.y1 - w.y0, 7) << w.text.toStdString();
        EXPECT_LT(w.y1 - w.y0, 16) << w.text.toStdString();
    }
    EXPECT_GE(measured, 3);
    const QString text = page.text();
    for (const char* shown :
         {"HÓA ĐƠN ĐIỆN TỬ", "0000123", "05/03/2025", "Công ty TNHH Minh Phát", "0309876543", "80.015", "3.003",
          "83.018", "KCT", "10%", "Tám mươi ba nghìn không trăm mười tám đồng", "Dữ liệu có giá trị pháp lý"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("83.017"));
    EXPECT_FALSE(text.contains("Lưu ý"));
    EXPECT_FALSE(text.contains("Ban hành theo"));  // not the company's own form
}

TEST(EInvoiceCopyPrint, ALongInvoiceKeepsItsLinesWholeUnderTheirHeaderOnEveryPage) {
    QTemporaryDir dir;
    einvoice_files::Invoice inv;
    double goods = 0;
    for (int i = 1; i <= 45; ++i) {
        const double price = 1000.0 * (100 + i);
        goods += price;
        // Every seventh name runs over several lines of its column.
        QString name = QStringLiteral("MH%1 Hàng hóa dịch vụ loại %1").arg(i);
        if (i % 7 == 0) name += QStringLiteral(" kèm phụ kiện lắp đặt bảo hành mười hai tháng tại công trình");
        name += QStringLiteral(" hết%1").arg(i);
        inv.lines.push_back({name, "Cái", "1", QString::number(price, 'f', 0), "10%", QString::number(price, 'f', 0)});
    }
    const double vat = goods / 10;
    inv.goods_total = QString::number(goods, 'f', 0);
    inv.vat_total = QString::number(vat, 'f', 0);
    inv.total = QString::number(goods + vat, 'f', 0);
    inv.words = voucher_print::amount_to_words(goods + vat);
    const QString pdf = print(inv, dir);
    if (qEnvironmentVariableIsSet("KEEP_COPY")) QFile::copy(pdf, qEnvironmentVariable("KEEP_COPY"));
    const auto pages = export_reader::pdf_words(pdf);
    ASSERT_GE(pages.size(), 2u);

    auto found = [&](const QString& word) {
        std::vector<std::pair<size_t, export_reader::Word>> at;
        for (size_t p = 0; p < pages.size(); ++p)
            for (const auto& w : pages[p].words)
                if (w.text == word) at.push_back({p, w});
        return at;
    };
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_EQ(pages[p].count("STT"), 1) << p;  // the header on every page
        EXPECT_EQ(pages[p].count("Thành"), 1) << p;
    }
    double last_y = 0;
    size_t last_page = 0;
    for (int i = 1; i <= 45; ++i) {
        SCOPED_TRACE(i);
        const auto first = found(QStringLiteral("MH%1").arg(i));
        const auto last = found(QStringLiteral("hết%1").arg(i));
        const QString amount = QString::number(1000 * (100 + i)).insert(3, '.');
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(last.size(), 1u);
        EXPECT_EQ(first.front().first, last.front().first);  // the line whole on one page
        bool amount_there = false;
        for (const auto& w : pages[first.front().first].words) amount_there |= w.text == amount;
        EXPECT_TRUE(amount_there) << amount.toStdString();
        last_page = first.front().first;
        last_y = last.front().second.y1;
    }
    // The goods names have at least a third of the table: from the line's
    // number to its unit, against the whole table.
    const auto name = found("MH1").front().second;
    const auto unit = found("Cái").front().second;
    const auto number = found("1").front().second;
    const auto amount = found("101.000");
    ASSERT_FALSE(amount.empty());
    const double table = amount.back().second.x1 - number.x0;
    EXPECT_GE((unit.x0 - name.x0) / table, 1.0 / 3);
    // The totals, the amount in words and the note after the last line, on its page.
    for (const QString word : {"Cộng", "thanh", "bằng", "pháp"}) {
        const auto at = found(word);
        ASSERT_FALSE(at.empty()) << word.toStdString();
        EXPECT_EQ(at.back().first, last_page) << word.toStdString();
        EXPECT_GT(at.back().second.y0, last_y) << word.toStdString();
    }
    EXPECT_EQ(pages[last_page].text().contains(inv.words.section(' ', 0, 3)), true);
}

TEST(EInvoiceCopyPrint, ATenDigitPriceStandsWholeOnOneLineOfItsColumn) {
    QTemporaryDir dir;
    einvoice_files::Invoice inv;
    inv.lines = {{"Xe tải thùng kín tải trọng 8 tấn, động cơ diesel, sản xuất năm 2025, kèm bộ dụng cụ sửa chữa",
                  "Chiếc", "2", "1890000000", "10%", "3780000000"},
                 {"Phí trước bạ", "Lần", "1", "150000", "KCT", "150000"}};
    inv.goods_total = "3780150000";
    inv.vat_total = "378000000";
    inv.total = "4158150000";
    const QString pdf = print(inv, dir);

    const auto pages = export_reader::pdf_words(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const auto& page = pages.front();
    auto word = [&](const QString& text) {
        for (const auto& w : page.words)
            if (w.text == text) return std::optional<export_reader::Word>(w);
        return std::optional<export_reader::Word>();
    };
    // Every figure reads whole, on one line: no "1.890.000.00" over a "0".
    for (const char* figure : {"1.890.000.000", "3.780.000.000", "150.000"})
        EXPECT_TRUE(word(figure).has_value()) << figure << "\n" << page.text().toStdString();
    EXPECT_FALSE(word("1.890.000.00").has_value());
    EXPECT_FALSE(word("0").has_value());
    // The price stands right of the quantity and left of the amount, inside the page.
    const auto price = word("1.890.000.000"), amount = word("3.780.000.000"), unit = word("Chiếc");
    ASSERT_TRUE(price && amount && unit);
    EXPECT_LT(unit->x1, price->x0);
    EXPECT_LT(price->x1, amount->x0);
    EXPECT_LT(amount->x1, page.width);
    // The description takes what is left and wraps within it.
    const auto first = word("Xe"), last = word("chữa");
    ASSERT_TRUE(first && last);
    EXPECT_GT(last->y0, first->y0);
    EXPECT_LT(last->x1, unit->x0);
}

}  // namespace

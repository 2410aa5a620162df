// The e-invoice copy printed to PDF reads at its size and with the
// invoice's own totals.
#include "einvoice/einvoice_render.h"
#include "einvoice_files.h"
#include "export_file_reader.h"
#include "ui/widgets/export_dialogs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(EInvoiceCopyPrint, TheCopyPrintsAtItsSizeWithTheInvoicesTotals) {
    QTemporaryDir dir;
    einvoice_files::Invoice inv;
    inv.lines = {{"Bút", "Cái", "1", "30015", "10%", "30015"},
                 {"Sách giáo khoa", "Quyển", "10", "5000", "KCT", "50000"}};
    inv.goods_total = "80015";
    inv.vat_total = "3003";
    inv.total = "83018";
    inv.words = "Tám mươi ba nghìn không trăm mười tám đồng";
    const QString xml = dir.filePath("hd.xml");
    einvoice_files::write(xml, einvoice_files::xml(inv));
    const QString pdf = dir.filePath("hd.pdf");
    ui::print_html_to_pdf(einvoice_render::render_invoice_html_from_file(xml), pdf, QPageSize::A4);

    const auto pages = export_reader::pdf_words(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const auto& page = pages.front();
    // The body's words stand about 10 points high (a 10-point type), the
    // note's smaller but readable.
    int measured = 0;
    for (const auto& w : page.words) {
        if (w.text != "Cộng" && w.text != "Người" && w.text != "Đơn") continue;
        ++measured;
        EXPECT_GT(w.y1 - w.y0, 8) << w.text.toStdString();
        EXPECT_LT(w.y1 - w.y0, 16) << w.text.toStdString();
    }
    EXPECT_GE(measured, 3);
    const QString text = page.text();
    for (const char* shown : {"80.015", "3.003", "83.018", "KCT", "10%", "Tám mươi ba nghìn không trăm mười tám đồng"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_FALSE(text.contains("83.017"));
    EXPECT_FALSE(text.contains("Lưu ý"));
}

}  // namespace

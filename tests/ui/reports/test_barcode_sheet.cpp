// The barcode sheet of thirty items as a scanner meets it: each page
// rendered to a picture, every pixel row through the bars decoded as Code 39;
// every barcode is found whole on one page (as tall as the others), once,
// with its label on that page.
#include "core/barcode_code39.h"
#include "export_file_reader.h"
#include "support.h"
#include "ui/reports/stock_reports_tab.h"
#include "ui/widgets/prompts.h"

#include <QImage>
#include <QMap>
#include <QPdfDocument>

#include <algorithm>
#include <map>

namespace barcode_sheet {

// The text of one pixel row read as Code 39 ("*CODE*" with its start and
// stop), or the empty text when the row holds no whole barcode.
QString decode_row(const QImage& img, int y) {
    std::vector<int> runs;
    bool dark_run = false;
    for (int x = 0; x < img.width(); ++x) {
        const QRgb pixel = img.pixel(x, y);
        const bool dark = qAlpha(pixel) > 128 && qGray(pixel) < 128;  // the page is transparent where unprinted
        if (runs.empty()) {
            if (!dark) continue;
            runs.push_back(0);
            dark_run = true;
        }
        if (dark != dark_run) {
            runs.push_back(0);
            dark_run = dark;
        }
        ++runs.back();
    }
    if (!runs.empty() && !dark_run) runs.pop_back();  // the light after the last bar
    if (runs.size() < 29 || (runs.size() + 1) % 10 != 0) return {};
    const auto [low, high] = std::minmax_element(runs.begin(), runs.end());
    if (*high < 2 * *low) return {};
    const double threshold = (*low + *high) / 2.0;
    static const QString alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*");
    QString text;
    for (size_t at = 0; at + 9 <= runs.size(); at += 10) {
        QString elements;
        for (size_t k = at; k < at + 9; ++k) elements += runs[k] > threshold ? QChar('W') : QChar('N');
        QChar found;
        for (const QChar c : alphabet)
            if (barcode_code39::pattern(c) == elements) found = c;
        if (found.isNull()) return {};
        text += found;
    }
    if (text.size() < 2 || !text.startsWith('*') || !text.endsWith('*')) return {};
    return text.mid(1, text.size() - 2);
}

struct Found {
    int page;
    int rows;  // pixel rows decoded, at 150 dots an inch
};

class BarcodeSheet : public testing_support::DbTest {};

TEST_F(BarcodeSheet, EachBarcodeStandsWholeOnOnePageWithItsLabel) {
    for (int i = 1; i <= 30; ++i)
        db::exec(
            conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', '156')",
            {QStringLiteral("VT%1").arg(i, 2, 10, QChar('0')), QStringLiteral("Vật tư số %1 loại thường dùng").arg(i)});
    ui::BarcodePrintReport sheet(conn);
    sheet.finish_load();
    ASSERT_EQ(sheet.model->rowCount(), 30);
    ui::ScriptedPrompts prompts;
    const QString pdf = tmp.path("ma_vach.pdf");
    prompts.answer(pdf);
    sheet.export_pdf();
    ASSERT_EQ(prompts.last()->title, "Thành công");

    QPdfDocument doc;
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    ASSERT_GE(doc.pageCount(), 2);  // long enough to cross pages
    const auto words = export_reader::pdf_words(pdf);
    std::map<QString, std::vector<Found>> found;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const QSizeF points = doc.pagePointSize(p);
        const QImage img = doc.render(p, (points * 150 / 72).toSize());
        QString last;
        for (int y = 0; y < img.height(); ++y) {
            const QString code = decode_row(img, y);
            if (code.isEmpty()) {
                last.clear();
                continue;
            }
            if (code != last) found[code].push_back({p, 0});
            ++found[code].back().rows;
            last = code;
        }
    }
    ASSERT_EQ(found.size(), 30u);
    int tallest = 0;
    for (const auto& [code, pieces] : found)
        for (const Found& piece : pieces) tallest = std::max(tallest, piece.rows);
    for (const auto& [code, pieces] : found) {
        SCOPED_TRACE(code.toStdString());
        ASSERT_EQ(pieces.size(), 1u);  // not cut by a page break
        EXPECT_GE(pieces.front().rows, tallest - 2);
        EXPECT_GT(words[static_cast<size_t>(pieces.front().page)].count(code), 0);  // its label on its page
    }
    // The date the sheet stands at under the title, and the page at the foot of each.
    const QString first = words.front().text();
    EXPECT_TRUE(first.contains(QStringLiteral("Tại ngày "))) << first.toStdString();
    for (size_t p = 0; p < words.size(); ++p)
        EXPECT_TRUE(words[p].text().contains(QStringLiteral("Trang %1/%2").arg(p + 1).arg(words.size()))) << p;
}

// A name typed with combining accents prints as the same name composed.
TEST_F(BarcodeSheet, ADecomposedNamePrintsComposed) {
    const QString name = QStringLiteral("Dây dẫn điện").normalized(QString::NormalizationForm_D);
    ASSERT_NE(name, QStringLiteral("Dây dẫn điện"));
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('VT01', ?, 'cuộn', '156')", {name});
    ui::BarcodePrintReport sheet(conn);
    sheet.finish_load();
    ui::ScriptedPrompts prompts;
    const QString pdf = tmp.path("ma_vach_1.pdf");
    prompts.answer(pdf);
    sheet.export_pdf();
    const QString text = export_reader::pdf_flat_text(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("VT01 - Dây dẫn điện"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Trang 1/1"))) << text.toStdString();
}

}  // namespace barcode_sheet

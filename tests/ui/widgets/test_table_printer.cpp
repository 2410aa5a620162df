// The printed book read back from the PDF: every word with its box, page by
// page (export_reader::pdf_words).
#include "export_file_reader.h"
#include "ui/widgets/table_printer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using export_files::ExportCell;
using export_files::ExportTable;

namespace {

using export_reader::PageWords;
using export_reader::Word;

// The three people named here are looked up again on the last page, under the signers' titles.
db::CompanyInfo company() {
    db::CompanyInfo c;
    c.company_name = "Công ty TNHH Thương mại Dịch vụ Sao Mai";
    c.address = "12 Lê Lợi, Hà Nội";
    c.tax_code = "0101234567";
    c.accountant = "Nguyễn Văn Lập";
    c.chief_accountant = "Trần Thị Trưởng";
    c.director = "Lê Văn Đốc";
    return c;
}

// Three of the words are two words run together and so unusually long for a narrow column. The
// blank at the end keeps the words apart when the text is repeated.
const QString DESCRIPTION_WORDS =
    QStringLiteral("Thanh toán tiền hàng cho Dươngthị Phòngkinh doanhvùng theo hợp đồng mua bán ngày mười lăm ");

// The text is bracketed by BEGIN and END with the row number, so the reader can tell on which page
// a description starts and ends. The opening takes 10 characters and each copy of the words 90:
// three copies reach 280, and the cut at 290 falls after "Thanh toán", the end of a whole word.
QString description(int row) {
    QString text = QStringLiteral("BEGIN%1 ").arg(row, 4, 10, QChar('0'));
    while (text.size() < 290) text += DESCRIPTION_WORDS;
    return text.left(290).trimmed() + QStringLiteral(" END%1").arg(row, 4, 10, QChar('0'));
}

// The flag is true for the three amount columns only. The voucher number repeats the row number,
// CT00007 for row 7, which ties a row's voucher to its description in the printed pages.
ExportTable long_book(int rows) {
    ExportTable t;
    t.headers = {"Ngày ghi sổ", "Số hiệu chứng từ", "Diễn giải",  "Đối tượng", "TK Nợ",
                 "TK Có",       "Số tiền Nợ",       "Số tiền Có", "Số dư"};
    for (int r = 0; r < rows; ++r)
        t.rows.push_back({{"31/01/2025", false},
                          {QStringLiteral("CT%1").arg(r, 5, 10, QChar('0')), false},
                          {description(r), false},
                          {"Khách hàng lẻ khu vực phía Bắc", false},
                          {"1111", false},
                          {"5111", false},
                          {"999,999,999,999", true},
                          {"97,932,720,419", true},
                          {"-1,234,567,890", true}});
    t.footer = QStringLiteral("Tồn quỹ đầu kỳ: 0    Tổng thu: 5,000");
    return t;
}

TEST(TablePrinter, ALongBookKeepsItsHeaderItsRowsAndItsSignersTogether) {
    QTemporaryDir dir;
    const int rows = 300;
    const ExportTable table = long_book(rows);
    ui::TablePrint print(table, "SỔ NHẬT KÝ CHUNG", "Từ ngày 01/01/2025 đến ngày 31/01/2025", company(),
                         "Mẫu số S03a-DNN", QDate(2025, 2, 1));
    // Laid out as a step of its own here; the tests below go straight to write(), which must work
    // without this call.
    ASSERT_TRUE(print.lay_out());
    const QString path = dir.filePath("nhat_ky.pdf");
    ASSERT_TRUE(print.write(path));

    const auto pages = export_reader::pdf_words(path);
    // Has to hold before the loop, which compares each printed "Trang p/n" with the number of
    // pages read back.
    ASSERT_EQ(static_cast<int>(pages.size()), print.page_count());
    ASSERT_GT(pages.size(), 5u);
    const int n = static_cast<int>(pages.size());
    int figures = 0, broken_words = 0;
    // Page index by row number. A word met again on a later page overwrites the earlier entry, so
    // each map ends with the last page on which the word was seen.
    std::map<int, int> begin_page, end_page, voucher_page;
    for (int p = 0; p < n; ++p) {
        SCOPED_TRACE(p + 1);
        const PageWords& page = pages[static_cast<size_t>(p)];
        const QString text = page.text();
        // the heading and the title on the first page only; the header and
        // the page number everywhere
        EXPECT_EQ(text.contains("SỔ NHẬT KÝ CHUNG"), p == 0);
        EXPECT_EQ(text.contains("Ban hành theo Thông tư 133/2016/TT-BTC"), p == 0);
        for (const QString& header : table.headers) EXPECT_TRUE(text.contains(header)) << header.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Trang %1/%2").arg(p + 1).arg(n)));
        figures += page.count("999,999,999,999");
        // These are the beginnings of the long words in the descriptions. The whole words start
        // with the same letters, so the expected 0 holds only because count() looks at complete
        // words: a hit means that a word was split.
        broken_words += page.count("Dươn") + page.count("Phòn") + page.count("doan");
        for (const Word& w : page.words) {
            // The number is read back without its leading zeros: BEGIN0007 gives 7, the row it was
            // made from.
            if (w.text.startsWith("BEGIN")) begin_page[w.text.mid(5).toInt()] = p;
            if (w.text.startsWith("END")) end_page[w.text.mid(3).toInt()] = p;
            if (w.text.startsWith("CT")) voucher_page[w.text.mid(2).toInt()] = p;
        }
        // the description column holds at least a fifth of the line
        double x0 = 1e9, x1 = 0;
        for (const Word& w : page.words)
            if (DESCRIPTION_WORDS.split(' ', Qt::SkipEmptyParts).contains(w.text)) {
                x0 = std::min(x0, w.x0);
                x1 = std::max(x1, w.x1);
            }
        // 68 is the sum of the side margins, 40 and 28, which the notes column test below takes
        // off one by one.
        EXPECT_GE(x1 - x0, (page.width - 68) / 5);
    }
    // figures whole, words whole, every row on one page
    EXPECT_EQ(figures, rows);
    EXPECT_EQ(broken_words, 0);
    // Checked before the maps are indexed, since operator[] would add a missing row as page 0
    // instead of reporting it.
    ASSERT_EQ(begin_page.size(), size_t(rows));
    for (int r = 0; r < rows; ++r) {
        // The start and end of the description and the voucher beside it all fall on one page, so
        // no row was cut in two.
        EXPECT_EQ(begin_page[r], end_page[r]) << r;
        EXPECT_EQ(begin_page[r], voucher_page[r]) << r;
    }
    EXPECT_EQ(begin_page[rows - 1], n - 1);  // the last row goes with the signatures
    // the footer, the date line and the signers with their names on one page
    const PageWords& last = pages.back();
    for (const char* kept : {"Tồn quỹ đầu kỳ:", "Ngày 01 tháng 02 năm 2025", "NGƯỜI LẬP BIỂU", "KẾ TOÁN TRƯỞNG",
                             "GIÁM ĐỐC", "Nguyễn Văn Lập", "Trần Thị Trưởng", "Lê Văn Đốc"})
        EXPECT_TRUE(last.text().contains(QString::fromUtf8(kept))) << kept;
    // the four blanks of the footer stay between its parts
    const Word* zero = nullptr;
    // Both pointers lead into the words of the last page, which `pages` keeps alive to the end of
    // the test.
    const Word* takings = nullptr;
    for (const Word& w : last.words) {
        if (w.text == "0") zero = &w;
        if (w.text == "Tổng") takings = &w;
    }
    ASSERT_TRUE(zero && takings);
    // One blank between words would leave a much smaller gap; this fails if the run of blanks is
    // drawn as a single one.
    EXPECT_GT(takings->x0 - zero->x1, 8);
}

TEST(TablePrinter, AWideSheetLiesAcrossAndBreaksNamesOnlyBetweenWords) {
    // A payroll sheet: two text columns beside ten columns of figures.
    QTemporaryDir dir;
    ExportTable table;
    // Two text columns and ten of figures make twelve, too many for an upright page.
    table.headers = {"Họ và tên", "Bộ phận"};
    for (int c = 1; c <= 10; ++c) table.headers << QStringLiteral("Khoản %1").arg(c);
    const int rows = 60;
    for (int r = 0; r < rows; ++r) {
        std::vector<ExportCell> row = {{"Nguyễn Thị Thùy Dương", false}, {"Phòng Kinh doanh miền Trung", false}};
        for (int c = 0; c < 10; ++c) row.push_back({"999,999,999", true});
        table.rows.push_back(row);
    }
    ui::TablePrint print(table, "BẢNG THANH TOÁN TIỀN LƯƠNG", QString(), db::CompanyInfo{}, QString(),
                         QDate(2025, 2, 1));
    const QString path = dir.filePath("luong.pdf");
    ASSERT_TRUE(print.write(path));
    EXPECT_TRUE(print.landscape());
    const auto pages = export_reader::pdf_words(path);
    ASSERT_FALSE(pages.empty());
    // landscape() tells what the layout chose; this reads the same from the finished PDF.
    EXPECT_GT(pages.front().width, pages.front().height);
    std::map<QString, int> words;
    for (const auto& page : pages)
        for (const Word& w : page.words) ++words[w.text];
    // Each of these words occurs once in a row and in no header or title, so the count equals the
    // number of rows. A name broken inside a word would leave fragments and bring the count down.
    for (const char* whole : {"Nguyễn", "Thị", "Thùy", "Dương", "Phòng", "Kinh", "doanh", "miền", "Trung"})
        EXPECT_EQ(words[QString::fromUtf8(whole)], rows) << whole;
    EXPECT_EQ(words["999,999,999"], rows * 10);
}

TEST(TablePrinter, ARowTallerThanAPageRunsOnUnderTheHeader) {
    QTemporaryDir dir;
    ExportTable table;
    table.headers = {"Số CT", "Diễn giải", "Số tiền"};
    QString tall = "ĐẦU";
    // With the first and last marks this makes 122 lines in a single cell, more than one page can
    // hold, so the row has to be cut between pages.
    for (int i = 0; i < 120; ++i) tall += QStringLiteral("\ndòng %1").arg(i);
    tall += "\nCUỐI";
    table.rows = {{{"CT1", false}, {"trước", false}, {"1,000", true}},
                  {{"CT2", false}, {tall, false}, {"2,000", true}},
                  {{"CT3", false}, {"sau", false}, {"3,000", true}}};
    ui::TablePrint print(table, "SỔ", QString(), db::CompanyInfo{}, QString(), QDate(2025, 2, 1));
    const QString path = dir.filePath("dai.pdf");
    ASSERT_TRUE(print.write(path));
    const auto pages = export_reader::pdf_words(path);
    ASSERT_GE(pages.size(), 2u);
    int lines = 0;
    for (const auto& page : pages) {
        // The continued part of the row must have the column headers above it as well.
        EXPECT_TRUE(page.text().contains("Diễn giải"));
        lines += page.count("dòng");
    }
    EXPECT_EQ(lines, 120);  // none lost at the cut, none printed twice
    EXPECT_TRUE(pages.front().text().contains("ĐẦU"));
    // The end of the tall row, the short row after it and the signatures all come after the cut.
    EXPECT_TRUE(pages.back().text().contains("CUỐI"));
    EXPECT_TRUE(pages.back().text().contains("GIÁM ĐỐC"));
}

// The general journal's notes column, empty or holding a note on one row
// in thirty, gives its width to the descriptions, which then wrap in far
// fewer lines: the note keeps its own column, narrow.
TEST(TablePrinter, ANotesColumnOfFewNotesGivesItsWidthToTheDescriptions) {
    QTemporaryDir dir;
    // Both passes write to the same path; each reads its file back before the next pass replaces
    // it.
    for (const bool one_note : {false, true}) {
        SCOPED_TRACE(one_note ? "one note" : "no note");
        ExportTable t;
        t.headers = {"Ngày CT", "Số CT", "Diễn giải", "TK Nợ", "TK Có", "Số tiền", "Ghi chú"};
        for (int r = 0; r < 30; ++r)
            t.rows.push_back(
                {{"10/03/2024", false},
                 {QStringLiteral("PC%1").arg(r, 3, 10, QChar('0')), false},
                 {description(r), false},
                 {"6422", false},
                 {"1111", false},
                 {"50,000", true},
                 {one_note && r == 3 ? QStringLiteral("Doanh thu bán hàng: Bút bi Thiên Long loại tốt") : QString(),
                  false}});
        ui::TablePrint print(t, "SỔ NHẬT KÝ CHUNG", QString(), company(), "Mẫu số S03a-DNN", QDate(2024, 4, 1));
        const QString path = dir.filePath("nhat_ky.pdf");
        ASSERT_TRUE(print.write(path));
        const auto pages = export_reader::pdf_words(path);
        ASSERT_FALSE(pages.empty());
        const PageWords& page = pages.front();
        // The description runs from its first word to the debit account's
        // column; the notes from their first word (or header) to the margin.
        double desc_left = 1e9, debit_left = 1e9, note_left = 1e9;
        for (const Word& w : page.words) {
            if (w.text.startsWith("BEGIN")) desc_left = std::min(desc_left, w.x0);
            if (w.text == "6422") debit_left = std::min(debit_left, w.x0);
            // With no notes the column holds only its header, so the header's first word marks the
            // edge instead.
            if (w.text == (one_note ? "Doanh" : "Ghi")) note_left = std::min(note_left, w.x0);
        }
        const double line = page.width - 40 - 28;
        // Seven columns share the line, yet the descriptions must get more than half of it and the
        // notes less than a fifth, whether or not there is a note.
        EXPECT_GT(debit_left - desc_left, 0.5 * line);
        EXPECT_LT(page.width - 28 - note_left, 0.2 * line);
    }
}

TEST(TablePrinter, StoppingWritesNoFile) {
    QTemporaryDir dir;
    const ExportTable table = long_book(200);
    ui::TablePrint print(table, "SỔ", QString(), company(), QString(), QDate(2025, 2, 1));
    const QString path = dir.filePath("dung.pdf");
    qint64 last_total = 0;
    // The callback is told how much is done and the total, and goes on as long as it returns true.
    // It returns false once `done` reaches 2, and write() must then report failure.
    EXPECT_FALSE(print.write(path, [&](qint64 done, qint64 total) {
        last_total = total;
        return done < 2;
    }));
    // Shows that the work was stopped before its end; with a total of 2 or less there would have
    // been nothing left to stop.
    EXPECT_GT(last_total, 2);
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace

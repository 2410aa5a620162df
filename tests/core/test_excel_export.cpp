#include "core/db_company.h"
#include "core/excel_export.h"
#include "core/xlsx_reader.h"
#include "export_file_reader.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>

using export_files::ExportCell;
using export_files::ExportTable;
using export_files::ExportWriteError;
using testing_support::DbTest;

namespace {

struct ValueCase {
    const char* text;
    bool right_aligned;
    bool is_number;
    double number;
    int decimals;
    const char* stored_text;
};

TEST(ExcelCellValue, OnlyAmountTextsBecomeNumbers) {
    const ValueCase cases[] = {
        // amounts as the money and quantity cells show them
        {"1,855,556", false, true, 1855556, 0, ""},
        {" 1,855,556 ", false, true, 1855556, 0, ""},
        {"-1,500", false, true, -1500, 0, ""},
        {"-500", false, true, -500, 0, ""},
        {"12.50", false, true, 12.5, 2, ""},
        {"1,234.5", false, true, 1234.5, 1, ""},
        {"0.00", false, true, 0, 2, ""},
        {"500", true, true, 500, 0, ""},
        {"0", true, true, 0, 0, ""},
        {"1234567", true, true, 1234567, 0, ""},
        // digit texts that are codes keep their text
        {"1111", false, false, 0, 0, "1111"},
        {"3331", false, false, 0, 0, "3331"},
        {"000", false, false, 0, 0, "000"},
        {"000", true, false, 0, 0, "000"},
        {"001", true, false, 0, 0, "001"},
        {"0101234567", true, false, 0, 0, "0101234567"},
        {"0101234567-001", true, false, 0, 0, "0101234567-001"},
        {"1234567890123456", true, false, 0, 0, "1234567890123456"},
        {"+84912345678", true, false, 0, 0, "+84912345678"},
        // everything else stays text, trimmed
        {"05/03/2024", true, false, 0, 0, "05/03/2024"},
        {"2024-03-05", true, false, 0, 0, "2024-03-05"},
        {"PC2403001", false, false, 0, 0, "PC2403001"},
        {"1,2,3", true, false, 0, 0, "1,2,3"},
        {"10%", true, false, 0, 0, "10%"},
        {"   Tiền mặt", false, false, 0, 0, "Tiền mặt"},
        {"   ", true, false, 0, 0, ""},
        {"", true, false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = excel_export::cell_value(QString::fromUtf8(c.text), c.right_aligned);
        EXPECT_EQ(v.is_number, c.is_number);
        if (c.is_number) {
            EXPECT_DOUBLE_EQ(v.number, c.number);
            EXPECT_EQ(v.decimals, c.decimals);
        } else {
            EXPECT_EQ(v.text, QString::fromUtf8(c.stored_text));
        }
    }
    EXPECT_EQ(excel_export::number_format(0), "#,##0");
    EXPECT_EQ(excel_export::number_format(2), "#,##0.00");
    // A "-0" met in a text is written as 0: a sheet would show the sign.
    for (const char* zero : {"-0", "-0.00"})
        EXPECT_FALSE(std::signbit(excel_export::cell_value(zero, true).number)) << zero;
}

ExportTable sample_table() {
    ExportTable t;
    t.headers = {"TK", "Tên tài khoản", "Số tiền phát sinh trong kỳ"};
    t.rows = {
        {{"1111", false}, {"Tiền mặt <VND> & quỹ", false}, {"1,855,556", true}},
        {{"000", false}, {"TK trung gian", false}, {"-1,500", true}},
        {{"3331", false}, {"", false}, {"12.50", true}},
    };
    return t;
}

class ExcelExportTest : public DbTest {
protected:
    void set_company(const QString& name, const QString& address, const QString& tax_code) {
        db::set_current_username(conn, "admin");
        db::set_company_info(conn, name, address, tax_code, "Giám Đốc A", "Kế Toán Trưởng B", "Kế Toán C");
    }
};

TEST_F(ExcelExportTest, WritesCompanyTitleHeaderAndRows) {
    set_company("Công ty TNHH Sao Mai", "12 Lê Lợi, Hà Nội", "0101234567");
    const QString path = tmp.path("bao_cao.xlsx");
    excel_export::write_table_xlsx(path, sample_table(), "SỔ CÁI", "Năm 2024", db::get_company_info(conn), "S03b-DNN");

    const auto s = export_reader::read_sheet(path);
    EXPECT_EQ(s.name, "Báo cáo");
    // company rows down column A, the form code right-aligned in the last column
    EXPECT_EQ(s.at("A1").value, "Công ty TNHH Sao Mai");
    EXPECT_TRUE(s.at("A1").bold);
    EXPECT_EQ(s.at("A2").value, "12 Lê Lợi, Hà Nội");
    EXPECT_EQ(s.at("A3").value, "MST: 0101234567");
    EXPECT_EQ(s.at("C1").value, "S03b-DNN");
    EXPECT_EQ(s.at("C1").align, "right");
    EXPECT_FALSE(s.has("A4"));
    // title: merged, bold, size 13, centred; subtitle merged and centred
    EXPECT_EQ(s.at("A5").value, "SỔ CÁI");
    EXPECT_TRUE(s.at("A5").bold);
    EXPECT_DOUBLE_EQ(s.at("A5").font_size, 13);
    EXPECT_EQ(s.at("A5").align, "center");
    EXPECT_EQ(s.at("A6").value, "Năm 2024");
    EXPECT_EQ(s.at("A6").align, "center");
    EXPECT_TRUE(s.merged.contains("A5:C5"));
    EXPECT_TRUE(s.merged.contains("A6:C6"));
    // header row after one empty row: bold, centred, wrapped; widths
    EXPECT_FALSE(s.has("A7"));
    EXPECT_EQ(s.at("A8").value, "TK");
    EXPECT_TRUE(s.at("A8").bold);
    EXPECT_EQ(s.at("A8").align, "center");
    EXPECT_TRUE(s.at("A8").wrap);
    EXPECT_EQ(s.at("C8").value, "Số tiền phát sinh trong kỳ");
    // each column as wide as its longest value plus 2, at least 8: the
    // header wraps at its words
    EXPECT_GE(s.widths.value(0), 8);
    EXPECT_LT(s.widths.value(0), 9);
    EXPECT_GE(s.widths.value(1), 22);  // "Tiền mặt <VND> & quỹ"
    EXPECT_LT(s.widths.value(1), 23);
    EXPECT_GE(s.widths.value(2), 11);  // "1,855,556"
    EXPECT_LT(s.widths.value(2), 12);
    EXPECT_EQ(s.frozen_rows, 8);  // the panes frozen below the header
    // rows: codes stay texts, amounts are numbers with "#,##0"
    EXPECT_EQ(s.at("A9").value, "1111");
    EXPECT_FALSE(s.at("A9").is_number);
    EXPECT_EQ(s.at("B9").value, "Tiền mặt <VND> & quỹ");
    EXPECT_TRUE(s.at("C9").is_number);
    EXPECT_EQ(s.at("C9").value, "1855556");
    EXPECT_EQ(s.at("C9").num_format, "#,##0");
    EXPECT_EQ(s.at("C9").align, "right");
    EXPECT_EQ(s.at("A10").value, "000");
    EXPECT_FALSE(s.at("A10").is_number);
    EXPECT_EQ(s.at("C10").value, "-1500");
    EXPECT_TRUE(s.at("C11").is_number);
    EXPECT_EQ(s.at("C11").value, "12.5");
    EXPECT_EQ(s.at("C11").num_format, "#,##0.00");
    EXPECT_FALSE(s.has("B11"));
    EXPECT_FALSE(s.has("A12"));
}

TEST_F(ExcelExportTest, DatesNumbersWidthsWrappingAndTheFrozenHeaderInShortAndStreamedSheets) {
    // A short sheet and one long enough to be streamed to the file read the
    // same: dates are dates shown "dd/mm/yyyy", amounts numbers, each column
    // as wide as its longest value within a cap, long texts wrapped, the
    // panes frozen below the header.
    const QString long_text = QString(300, QChar('x')).replace(QRegularExpression("(x{9})x"), "\\1 ").trimmed();
    for (const int rows : {3, 6000}) {
        SCOPED_TRACE(rows);
        ExportTable t;
        t.headers = {"Ngày", "Diễn giải", "Số tiền"};
        for (int r = 0; r < rows; ++r)
            t.rows.push_back({{r == 0 ? "31/01/2025" : "30/02/2025", false},
                              {r == 1 ? long_text : QStringLiteral("Dòng %1").arg(r), false},
                              {r == 2 ? "97,932,720,419" : "1,500", true}});
        const QString path = tmp.path(QStringLiteral("dai_%1.xlsx").arg(rows));
        ASSERT_TRUE(excel_export::write_table_xlsx(path, t, "SỔ", QString(), db::CompanyInfo{}, QString()));

        const auto sheet = xlsx_reader::Workbook(path).read_sheet(0);
        const int header = 3;  // row 4: under the title and one empty row
        EXPECT_EQ(sheet.cell(header, 1).text, "Diễn giải");
        const auto& day = sheet.cell(header + 1, 0);
        ASSERT_EQ(day.type, xlsx_reader::Cell::Type::date_time);
        EXPECT_EQ(day.date_time.date(), QDate(2025, 1, 31));
        // no such day: kept as the text it is
        EXPECT_EQ(sheet.cell(header + 2, 0).text, "30/02/2025");
        EXPECT_EQ(sheet.cell(header + 3, 2).type, xlsx_reader::Cell::Type::number);
        EXPECT_DOUBLE_EQ(sheet.cell(header + 3, 2).number, 97932720419);
        EXPECT_EQ(sheet.cell(header + 2, 1).text, long_text);
        EXPECT_EQ(sheet.cell(header + rows, 1).text, QStringLiteral("Dòng %1").arg(rows - 1));

        const auto s = export_reader::read_sheet(path);
        EXPECT_EQ(s.at("A5").num_format, "dd/mm/yyyy");
        EXPECT_TRUE(s.at("B6").wrap);
        EXPECT_FALSE(s.at("B5").wrap);
        EXPECT_GE(s.widths.value(0), 10);  // "31/01/2025"
        EXPECT_GE(s.widths.value(1), 50);  // capped, the text wraps
        EXPECT_LE(s.widths.value(1), 61);
        EXPECT_GE(s.widths.value(2), 14);  // "97,932,720,419" shows whole
        EXPECT_EQ(s.frozen_rows, header + 1);
        // The row of the long text as tall as its wrapped lines in the
        // capped column (thirty words of nine letters, five a line of 58
        // characters: six lines of 15 points); the others one line high.
        const QString xml = QString::fromUtf8(export_reader::unzip_entry(path, "xl/worksheets/sheet1.xml"));
        const auto row_tag = [&](int r) {
            return QRegularExpression(QStringLiteral("<row r=\"%1\"[^>]*>").arg(r)).match(xml).captured(0);
        };
        EXPECT_TRUE(row_tag(6).contains("ht=\"90\"")) << row_tag(6).toStdString();
        EXPECT_TRUE(row_tag(6).contains("customHeight=\"1\"")) << row_tag(6).toStdString();
        EXPECT_FALSE(row_tag(5).contains("ht=")) << row_tag(5).toStdString();
        EXPECT_FALSE(row_tag(7).contains("ht=")) << row_tag(7).toStdString();
    }
}

// A header that wraps in its column makes its row as tall as its lines, as
// the body rows are, so that a spreadsheet prints no second line of it over
// the first row of figures; a header that fits its column on one line, a
// figure having widened it, leaves its row one line high. The lines are
// counted here as a reader wraps them: words, one column unit a character.
TEST_F(ExcelExportTest, AHeaderRowIsAsTallAsItsWrappedLines) {
    const auto lines_in = [](const QString& text, double width) {
        int lines = 1;
        double used = 0;
        for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
            const double need = used == 0 ? word.size() : used + 1 + word.size();
            if (used > 0 && need > width - 2) {
                ++lines;
                used = word.size();
            } else {
                used = need;
            }
        }
        return lines;
    };
    ExportTable narrow;
    narrow.headers = {"Ngày", "Giá thành đơn vị", "Số tiền gộp", "Tạm ứng"};
    narrow.rows = {{{"31/01/2025", false}, {"1,500", true}, {"97,932,720,419", true}, {"0", true}}};
    ExportTable streamed = narrow;
    for (int r = 0; r < 6000; ++r) streamed.rows.push_back(narrow.rows.front());
    for (const auto* table : {&narrow, &streamed}) {
        const bool is_streamed = table == &streamed;
        SCOPED_TRACE(is_streamed ? "streamed" : "short");
        const QString path = tmp.path(is_streamed ? "dau_dai.xlsx" : "dau_ngan.xlsx");
        ASSERT_TRUE(
            excel_export::write_table_xlsx(path, *table, "BẢNG LƯƠNG", QString(), db::CompanyInfo{}, QString()));
        const auto s = export_reader::read_sheet(path);
        const int header = 4;  // under the title and one empty row
        ASSERT_EQ(s.at("B4").value, "Giá thành đơn vị");
        int most = 1;
        for (int c = 0; c < narrow.headers.size(); ++c)
            most = std::max(most, lines_in(narrow.headers.at(c), s.widths.value(c)));
        ASSERT_GT(most, 1);  // "Giá thành đơn vị" does not fit its column of figures
        ASSERT_TRUE(s.heights.contains(header));
        EXPECT_GE(s.heights.value(header), 15.0 * most);
    }
    // Widened by a figure, the one header that would wrap fits on one line:
    // its row keeps the height of one line in the sheet that knows its widths.
    ExportTable fits;
    fits.headers = {"Số tiền gộp"};
    fits.rows = {{{"97,932,720,419", true}}};
    const QString path = tmp.path("dau_vua.xlsx");
    ASSERT_TRUE(excel_export::write_table_xlsx(path, fits, "T", QString(), db::CompanyInfo{}, QString()));
    const auto s = export_reader::read_sheet(path);
    EXPECT_FALSE(s.heights.contains(4)) << s.heights.value(4);
}

TEST_F(ExcelExportTest, WithoutCompanyTheTitleFollowsOneEmptyRow) {
    const QString path = tmp.path("no_company.xlsx");
    ExportTable t;
    t.headers = {"Mã"};
    t.rows = {{{"HH001", false}}};
    excel_export::write_table_xlsx(path, t, "DANH MỤC", QString(), db::CompanyInfo{}, QString());

    const auto s = export_reader::read_sheet(path);
    EXPECT_FALSE(s.has("A1"));
    EXPECT_EQ(s.at("A2").value, "DANH MỤC");
    EXPECT_TRUE(s.at("A2").bold);
    EXPECT_TRUE(s.merged.isEmpty());  // one column: nothing to merge
    EXPECT_FALSE(s.has("A3"));        // no subtitle row
    EXPECT_EQ(s.at("A4").value, "Mã");
    EXPECT_EQ(s.at("A5").value, "HH001");
}

TEST_F(ExcelExportTest, OneColumnFormCodeStaysBesideTheCompanyName) {
    set_company("Công ty A", "", "");
    const QString path = tmp.path("one_col.xlsx");
    ExportTable t;
    t.headers = {"Mã"};
    excel_export::write_table_xlsx(path, t, "T", QString(), db::get_company_info(conn), "S01-DNN");

    const auto s = export_reader::read_sheet(path);
    EXPECT_EQ(s.at("A1").value, "Công ty A");
    EXPECT_EQ(s.at("B1").value, "S01-DNN");
    EXPECT_FALSE(s.has("A2"));  // no address, no tax code row
    EXPECT_EQ(s.at("A3").value, "T");
}

// As a spreadsheet prints the sheet: on A4, fitted to one page wide, the
// header row on every page, across the page where the columns are wide; a
// short sheet and a streamed one alike. The company name is never cut by
// the form code's cell, and a subtitle of two lines takes two rows.
TEST_F(ExcelExportTest, PageSetupRepeatedHeaderAndTheCompanyNameWhole) {
    const QString name = "Công ty Trách nhiệm hữu hạn Thương mại Dịch vụ Xuất nhập khẩu Sao Mai Miền Bắc";
    set_company(name, "12 Lê Lợi, Hà Nội", "0101234567");
    ExportTable wide;
    for (int c = 0; c < 12; ++c) wide.headers << QStringLiteral("Cột số %1").arg(c);
    wide.rows.push_back(std::vector<export_files::ExportCell>(12, {"Một đoạn chữ dài vừa phải", false}));
    ExportTable streamed = sample_table();
    for (int r = 0; r < 6000; ++r) streamed.rows.push_back(sample_table().rows.front());
    const struct {
        const char* file;
        ExportTable table;
        bool across;
    } cases[] = {{"ngan.xlsx", sample_table(), false}, {"dai.xlsx", streamed, false}, {"rong.xlsx", wide, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = tmp.path(c.file);
        ASSERT_TRUE(excel_export::write_table_xlsx(path, c.table, "SỔ CÁI",
                                                   "Từ ngày 01/01/2024 đến ngày 31/12/2024\nTài khoản: 111 - Tiền mặt",
                                                   db::get_company_info(conn), "Mẫu số S03b-DNN"));
        const QString sheet = QString::fromUtf8(export_reader::unzip_entry(path, "xl/worksheets/sheet1.xml"));
        const QString book = QString::fromUtf8(export_reader::unzip_entry(path, "xl/workbook.xml"));
        const auto setup = QRegularExpression("<pageSetup [^>]*>").match(sheet).captured(0);
        EXPECT_TRUE(setup.contains("paperSize=\"9\"")) << setup.toStdString();
        // one page wide: fitToWidth left at its default of 1, or written so
        EXPECT_TRUE(!setup.contains("fitToWidth=") || setup.contains("fitToWidth=\"1\"")) << setup.toStdString();
        EXPECT_TRUE(setup.contains("fitToHeight=\"0\"")) << setup.toStdString();
        EXPECT_EQ(setup.contains("orientation=\"landscape\""), c.across) << setup.toStdString();
        EXPECT_TRUE(sheet.contains("<pageSetUpPr fitToPage=\"1\"/>"));
        // Three company rows, one empty, the title, two subtitle rows, one
        // empty: the header is row 9.
        EXPECT_TRUE(book.contains("name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'Báo cáo'!$9:$9<"))
            << book.toStdString();
        const auto s = export_reader::read_sheet(path);
        EXPECT_EQ(s.at("A6").value, "Từ ngày 01/01/2024 đến ngày 31/12/2024");
        EXPECT_EQ(s.at("A7").value, "Tài khoản: 111 - Tiền mặt");
        EXPECT_EQ(s.at("A9").value, c.table.headers.front());
        // The name over the columns left of the form code, wrapped in a row
        // tall enough for it.
        EXPECT_EQ(s.at("A1").value, name);
        EXPECT_TRUE(s.at("A1").wrap);
        const QString form_cell = QString(QChar('A' + c.table.column_count() - 1)) + "1";
        EXPECT_EQ(s.at(form_cell).value, "Mẫu số S03b-DNN");
        if (c.table.column_count() > 2) {
            EXPECT_TRUE(s.merged.contains("A1:" + QString(QChar('A' + c.table.column_count() - 2)) + "1"));
        }
        const auto row1 = QRegularExpression("<row r=\"1\"[^>]*>").match(sheet).captured(0);
        if (!c.across) {
            EXPECT_TRUE(row1.contains("customHeight=\"1\"")) << row1.toStdString();  // 3 narrow columns: several lines
        }
    }
}

TEST_F(ExcelExportTest, FailedWriteNamesThePathAndKeepsTheOldFile) {
    // The parent of the target is a file: no one, root included, can create it.
    const QString blocker = tmp.path("not_a_folder");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString bad = blocker + "/bao_cao.xlsx";
    try {
        excel_export::write_table_xlsx(bad, sample_table(), "T", QString(), db::CompanyInfo{}, QString());
        FAIL() << "no error";
    } catch (const ExportWriteError& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(bad))) << e.message().toStdString();
    }

    // A target that cannot be replaced (a folder of that name) stays as it was.
    const QString taken = tmp.path("taken.xlsx");
    ASSERT_TRUE(QDir().mkpath(taken));
    EXPECT_THROW(excel_export::write_table_xlsx(taken, sample_table(), "T", QString(), db::CompanyInfo{}, QString()),
                 ExportWriteError);
    EXPECT_TRUE(QFileInfo(taken).isDir());
}

TEST_F(ExcelExportTest, TableLongerThanTheSheetIsRefusedAndNothingWritten) {
    set_company("Công ty TNHH Sao Mai", "12 Lê Lợi, Hà Nội", "0101234567");
    const auto company = db::get_company_info(conn);
    // Eight rows above the table (three company rows, one empty row, title,
    // subtitle, one empty row, header): the table may have 1,048,568 rows.
    ExportTable t;
    t.headers = {"TK"};
    t.rows.resize(1048568);
    t.rows.back() = {{"cuối", false}};

    const QString fits = tmp.path("vua_du.xlsx");
    excel_export::write_table_xlsx(fits, t, "SỔ CÁI", "Năm 2024", company, QString());
    EXPECT_EQ(export_reader::read_sheet(fits).at("A1048576").value, "cuối");

    // One row more: refused, and the file already there stays as it was.
    t.rows.emplace_back();
    const QString path = tmp.path("qua_dai.xlsx");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cu");
    }
    const QString message = testing_support::refusal_message(
        [&] { excel_export::write_table_xlsx(path, t, "SỔ CÁI", "Năm 2024", company, QString()); });
    EXPECT_TRUE(message.contains("1,048,569")) << message.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "cu");
}

}  // namespace

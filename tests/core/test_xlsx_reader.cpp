// The XLSX reader against workbooks written with libxlsxwriter.
#include "core/read_stop.h"
#include "core/xlsx_reader.h"
#include "einvoice_files.h"
#include "support.h"
#include "xlsx_files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

using namespace xlsx_reader;
using Type = xlsx_reader::Cell::Type;
using testing_support::refusal_message;

// Months and days count from 1, and a bare date means midnight. Expected values are built in UTC,
// so they don't depend on the time zone of the machine that runs the tests.
QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms), Qt::UTC);
}

// GoogleTest builds a new fixture object for each test, so every test writes into its own
// temporary directory, which is removed with its files when the fixture is destroyed. Tests can
// reuse a file name without seeing each other's workbooks.
class XlsxReader : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(XlsxReader, TypedValuesCachedFormulasAndMerges) {
    const QString file = path("values.xlsx");
    lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* stamp = workbook_add_format(wb);
    // The locale tag in brackets and the AM/PM marker stand beside the date letters here; the cell
    // must still come back as a date_time.
    format_set_num_format(stamp, "[$-409]d-mmm-yy h:mm AM/PM");
    lxw_format* money = workbook_add_format(wb);
    // The quoted currency letter is literal text, so the cell stays a plain number, 1234567.5, and
    // not the formatted text a user sees.
    format_set_num_format(money, "#,##0 \"đ\"");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Danh sách");
    worksheet_write_number(ws, 0, 0, 123, nullptr);
    // The blanks and leading zeros are part of the value: the reader must return this text
    // untrimmed and must not turn it into the number 123.
    worksheet_write_string(ws, 0, 1, "  0000123 ", nullptr);
    lxw_datetime day{2025, 1, 5, 0, 0, 0};
    worksheet_write_datetime(ws, 0, 2, &day, date);
    // 13:45:30.25 is 49530.25 of the day's 86400 seconds, about 0.573267, and 1 March is 55 days
    // after 5 January, serial 45662. That gives the 45717.573... in the table below.
    lxw_datetime moment{2025, 3, 1, 13, 45, 30.25};
    worksheet_write_datetime(ws, 0, 3, &moment, stamp);
    worksheet_write_number(ws, 0, 4, 1234567.5, money);
    worksheet_write_boolean(ws, 0, 5, 1, nullptr);
    // libxlsxwriter computes no formulas; it stores the result passed in. The 246 read back is
    // therefore the cached value in the file, as is the text of the next formula.
    worksheet_write_formula_num(ws, 1, 0, "=A1*2", nullptr, 246);
    worksheet_write_formula_str(ws, 1, 1, "=B1&\"x\"", nullptr, "Hà Nội");
    lxw_rich_string_tuple run1{bold, (char*)"Công ty "};
    lxw_rich_string_tuple run2{nullptr, (char*)"An Bình"};
    // The list of runs ends with a null pointer. The reader has to join the runs into one text,
    // "Công ty An Bình", whatever the formatting of each.
    lxw_rich_string_tuple* runs[] = {&run1, &run2, nullptr};
    worksheet_write_rich_string(ws, 1, 2, runs, nullptr);
    // Rows and columns are zero-based, so this is A4:C4. The merge itself writes its text into A4
    // and blanks into the other cells, which is why the write to B4 has to come after it.
    worksheet_merge_range(ws, 3, 0, 3, 2, "Tổng cộng", nullptr);
    worksheet_write_string(ws, 3, 1, "covered", nullptr);  // under the merge: no value
    // An empty merge holds no value but still extends the sheet: its last row index 6 gives
    // row_count 7 and its last column index 7 gives column_count 8. Without it the values would
    // reach only row index 3 and column index 5.
    worksheet_merge_range(ws, 5, 6, 6, 7, "", nullptr);    // reaches column H and row 7
    // Closing is what writes the file, and it also frees the workbook with its sheets and formats,
    // so none of those pointers may be used afterwards. A failure ends the test, as there would be
    // nothing to read.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const Workbook workbook(file);
    EXPECT_EQ(workbook.sheet_names(), QStringList{"Danh sách"});
    const Sheet sheet = workbook.read_active_sheet();
    EXPECT_EQ(sheet.name, "Danh sách");
    EXPECT_EQ(sheet.row_count, 7);
    EXPECT_EQ(sheet.column_count, 8);

    // An empty expected cell stands for no value: B4 under the merge, a row never written, and a
    // position far outside the sheet, which must give an empty cell and not fail.
    const struct {
        int row, column;
        xlsx_reader::Cell expected;
    } cases[] = {
        {0, 0, {Type::number, 123, {}, {}}},
        {0, 1, {Type::text, 0, "  0000123 ", {}}},
        {0, 2, {Type::date_time, 45662, {}, at(2025, 1, 5)}},
        {0, 3, {Type::date_time, 45717.573266782404, {}, at(2025, 3, 1, 13, 45, 30, 250)}},
        {0, 4, {Type::number, 1234567.5, {}, {}}},
        {0, 5, {Type::boolean, 1, {}, {}}},
        {1, 0, {Type::number, 246, {}, {}}},
        {1, 1, {Type::text, 0, "Hà Nội", {}}},
        {1, 2, {Type::text, 0, "Công ty An Bình", {}}},
        {3, 0, {Type::text, 0, "Tổng cộng", {}}},
        {3, 1, {}},
        {2, 0, {}},
        {50, 50, {}},
    };
    for (const auto& c : cases) {
        const xlsx_reader::Cell& got = sheet.cell(c.row, c.column);
        EXPECT_EQ(got.type, c.expected.type) << c.row << "," << c.column;
        EXPECT_EQ(got.text, c.expected.text) << c.row << "," << c.column;
        EXPECT_EQ(got.date_time, c.expected.date_time) << c.row << "," << c.column;
        // The serial of a date is a fraction of a day that a double holds only approximately, so
        // dates are checked through date_time, to the millisecond, and the exact comparison of
        // numbers is kept for the other types.
        if (got.type != Type::date_time) {
            EXPECT_EQ(got.number, c.expected.number) << c.row << "," << c.column;
        }
    }
}

TEST_F(XlsxReader, TheActiveSheetAndInlineStrings) {
    // Inline strings, as a workbook written row by row holds them.
    const QString file = path("two.xlsx");
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one is begun, so cells have to be written in
    // rising row order, as they are here: row 0, then row 2.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    lxw_worksheet* first = workbook_add_worksheet(wb, "Đầu");
    worksheet_write_string(first, 0, 0, "một", nullptr);
    lxw_worksheet* second = workbook_add_worksheet(wb, "Sau");
    worksheet_write_string(second, 0, 0, "hai", nullptr);
    // The only cell beyond the first row sets the size: row index 2 and column index 3 give 3 rows
    // and 4 columns, the untouched row between them included.
    worksheet_write_number(second, 2, 3, 7, nullptr);
    worksheet_activate(second);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const Workbook workbook(file);
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces.
    EXPECT_EQ(workbook.sheet_names(), (QStringList{"Đầu", "Sau"}));
    EXPECT_EQ(workbook.active_sheet(), 1);
    const Sheet sheet = workbook.read_active_sheet();
    EXPECT_EQ(sheet.cell(0, 0).text, "hai");
    EXPECT_EQ(sheet.cell(2, 3).number, 7);
    EXPECT_EQ(sheet.row_count, 3);
    EXPECT_EQ(sheet.column_count, 4);
    EXPECT_EQ(workbook.read_sheet(0).cell(0, 0).text, "một");
    // Indexes start at 0 while the message counts sheets from 1, so asking for index 2 of a
    // two-sheet workbook is refused as sheet number 3.
    EXPECT_TRUE(refusal_message([&] { workbook.read_sheet(2); }).contains("số 3"));
}

// Each file fails one step later than the one before: no file, a file that is no zip archive, an
// archive without the workbook part, and a workbook part whose XML breaks off inside a tag.
TEST_F(XlsxReader, FilesThatAreNoWorkbook) {
    einvoice_files::write(path("text.xlsx"), "STT;Số hóa đơn\n");
    einvoice_files::write_zip(path("other.xlsx"), {{"word/document.xml", "<w/>"}});
    einvoice_files::write_zip(path("broken.xlsx"), {{"xl/workbook.xml", "<workbook><sheets><sheet name="}});
    const struct {
        QString file;
        QString message_part;
    } cases[] = {
        {path("missing.xlsx"), "không tìm thấy file"},
        {path("text.xlsx"), "không đúng định dạng .xlsx"},
        {path("other.xlsx"), "thiếu phần xl/workbook.xml"},
        {path("broken.xlsx"), "phần xl/workbook.xml của file bị"},
    };
    for (const auto& c : cases) {
        // Constructing the Workbook must be enough to raise the refusal; no sheet is read.
        const QString message = refusal_message([&] { Workbook{c.file}; });
        EXPECT_TRUE(message.contains(c.message_part)) << message.toStdString();
    }
}

TEST(XlsxFormats, DateFormatsSerialsAndColumns) {
    // Most of the false cases contain letters that would mean a date elsewhere: the y in a quoted
    // word, the d in a colour name, an escaped d. Brackets can't simply be skipped either, since
    // [h] is elapsed hours and makes a format a date.
    const struct {
        const char* code;
        bool date;
    } formats[] = {
        {"dd/mm/yyyy", true},  {"yyyy-mm-dd hh:mm:ss", true},
        {"[h]:mm", true},      {"mmm-yy", true},
        {"General", false},    {"#,##0", false},
        {"0.00E+00", false},   {"\"ngày\" #,##0", false},
        {"[Red]#,##0", false}, {"[$-42A]#,##0", false},
        {"@", false},          {"#,##0 \\d", false},
    };
    for (const auto& f : formats) EXPECT_EQ(is_date_format(f.code), f.date) << f.code;

    // The 1900 system counts a 29 February 1900 that never existed, as serial 60, so 59 and 61
    // fall on neighbouring real days. 45662.9999999999 is under 10 microseconds short of midnight
    // and has to round up to the next day rather than lose one.
    const struct {
        double serial;
        bool date1904;
        QDateTime expected;
    } serials[] = {
        {1, false, at(1900, 1, 1)},
        {59, false, at(1900, 2, 28)},
        {61, false, at(1900, 3, 1)},
        {45662.5, false, at(2025, 1, 5, 12)},
        {45662.9999999999, false, at(2025, 1, 6)},
        {0, true, at(1904, 1, 1)},
    };
    for (const auto& s : serials) EXPECT_EQ(serial_to_date_time(s.serial, s.date1904), s.expected) << s.serial;

    // Letters are digits from 1 to 26 in base 26, less one at the end: XFD is 24*676 + 6*26 + 4 -
    // 1 = 16383. Lower case is accepted, and anything but letters, or nothing at all, gives -1.
    EXPECT_EQ(column_index("A"), 0);
    EXPECT_EQ(column_index("r"), 17);
    EXPECT_EQ(column_index("AA"), 26);
    EXPECT_EQ(column_index("XFD"), 16383);
    EXPECT_EQ(column_index("A1"), -1);
    EXPECT_EQ(column_index(""), -1);
}

TEST(XlsxFormats, WhatAFormatShowsNothingOf) {
    // The flags stand for positive numbers, negative numbers, zeros and texts, in that order. A
    // format without a section for texts leaves them visible, hence the separate value that hides
    // numbers only.
    const HiddenValues none{}, numbers{true, true, true, false}, all{true, true, true, true};
    // A section hides its values when it would display nothing or only blanks, so a lone colour or
    // locale tag counts as empty. With two sections zeros follow the first; with three they have
    // their own, so "0;-0;;@" hides zeros alone.
    const std::pair<const char*, HiddenValues> formats[] = {
        {"General", none},
        {"#,##0 \"đ\"", none},
        {"@", none},
        // The accountants' format: a zero shows as "-".
        {"_(* #,##0_);_(* (#,##0);_(* \"-\"??_);_(@_)", none},
        {"[$₫-42A] #,##0;[Red]-#,##0", none},
        {"[h]:mm", none},
        {";;;", all},
        {"", numbers},
        {"\"\";\" \"", numbers},
        {"_-* #,##0_-;;", {false, true, true, false}},  // negatives and zeros
        {"0;-0;;@", {false, false, true, false}},
        {"[Red]", numbers},
        {"[$-409]", numbers},  // a locale alone shows nothing
        {"0;-0;0;", {false, false, false, true}},
        {"@;;;", {false, true, true, true}},  // the fourth section is the texts'
        // Chosen by a condition: any section that hides may be the one.
        {"[>=1000]#,##0;[<0]-0;", numbers},
        {"[>=1000]#,##0;0", none},
    };
    for (const auto& [code, hidden] : formats) EXPECT_EQ(hidden_values(code), hidden) << code;
}

TEST_F(XlsxReader, AValueItsFormatHidesAndRowsAndColumnsTooSmallAreTold) {
    const QString file = path("an.xlsx");
    // The parts are written by hand to fix exactly which attributes are present. In the sheet,
    // s="1" picks the second cellXfs entry, format ";;;", and s="2" the third, "0;-0;;@".
    einvoice_files::write_zip(
        file,
        {{"xl/workbook.xml",
          R"(<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
         {"xl/_rels/workbook.xml.rels",
          R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
          R"(<Relationship Id="rId2" Type="x/styles" Target="styles.xml"/></Relationships>)"},
         {"xl/styles.xml",
          R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode=";;;"/><numFmt numFmtId="165" )"
          R"(formatCode="0;-0;;@"/></numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/>)"
          R"(</cellXfs></styleSheet>)"},
         // Columns without a width of their own are a hundredth of a digit
         // wide; rows without a height of their own hidden.
         {"xl/worksheets/sheet1.xml",
          R"(<worksheet><sheetFormatPr defaultRowHeight="15" defaultColWidth="0.01" zeroHeight="1"/>)"
          R"(<cols><col min="1" max="3" width="12"/><col min="6" max="6" width="9"/></cols><sheetData>)"
          R"(<row r="1" ht="15"><c r="A1" s="1"><v>-99000000</v></c><c r="B1" s="2"><v>0</v></c>)"
          R"(<c r="C1" s="2"><v>5</v></c><c r="D1"><v>1</v></c><c r="F1" t="inlineStr" s="1"><is><t>x</t></is></c>)"
          R"(</row><row r="2"><c r="A2"><v>2</v></c></row><row r="3" ht="2.5"><c r="A3"><v>3</v></c></row>)"
          R"(<row r="4" ht="3"><c r="A4"><v>4</v></c></row></sheetData></worksheet>)"}});
    const Sheet sheet = read_visible_sheet(file);
    EXPECT_EQ(sheet.hidden_rows, 2);  // row 2 of the sheet's height, row 3 of 2.5 pt
    ASSERT_EQ(sheet.rows.size(), 2u);
    // Hidden rows are left out of the list, so a row's position in it is not its place in the
    // sheet: the second entry is sheet row 4, index 3. Its height of 3 pt is still enough to be
    // seen.
    EXPECT_EQ(sheet.rows[1].index, 3);
    std::vector<bool> shown;
    // A to C and F have widths of their own; D, E and G fall back to the default of 0.01 and count
    // as hidden. The same default must reach the last column the format allows, where no cell
    // exists.
    for (int c = 0; c < 7; ++c) shown.push_back(!sheet.column_hidden(c));
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, false, true, false}));
    EXPECT_TRUE(sheet.column_hidden(MAX_COLUMNS - 1));
    std::vector<bool> hides;
    // The cells are A1, B1, C1, D1 and F1. B1 holds 0, which its format's empty third section
    // hides, while C1 with the same format shows 5. D1 gives false although its column is hidden:
    // this flag tells of the number format alone.
    for (const RowCell& c : sheet.rows[0].cells) hides.push_back(c.cell.format_hides);
    EXPECT_EQ(hides, (std::vector<bool>{true, true, false, false, true}));
    EXPECT_EQ(unseen(sheet, 0, 0, sheet.cell(0, 0)),
              "ô A1 có định dạng số không hiện giá trị (như \";;;\"), người dùng không nhìn thấy giá trị trong ô");
    EXPECT_EQ(unseen(sheet, 0, 2, sheet.cell(0, 2)), std::nullopt);
}

TEST_F(XlsxReader, AValueAConditionalFormatHidesIsTold) {
    // As a spreadsheet program writes it: the rules' number formats in the
    // styles' dxfs. "value < 0 → ;;;" hides the withdrawal and not the
    // deposit; a rule that only sets bold hides nothing.
    const QString file = path("conditional.xlsx");
    lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
    lxw_format* nothing = workbook_add_format(wb);
    format_set_num_format(nothing, ";;;");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "SaoKe");
    worksheet_write_number(ws, 0, 2, -99000000, nullptr);
    worksheet_write_number(ws, 1, 2, 1500000, nullptr);
    // This value also meets the "less than 0" condition, but column D gets the bold rule, so a
    // match alone must not mark the cell as hidden.
    worksheet_write_number(ws, 0, 3, -5, nullptr);
    lxw_conditional_format rule{};
    rule.type = LXW_CONDITIONAL_TYPE_CELL;
    rule.criteria = LXW_CONDITIONAL_CRITERIA_LESS_THAN;
    rule.value = 0;
    rule.format = nothing;
    worksheet_conditional_format_range(ws, 0, 2, 99, 2, &rule);
    // Only the format changes; type, criteria and value still say "less than 0" for the second
    // range.
    rule.format = bold;
    worksheet_conditional_format_range(ws, 0, 3, 99, 3, &rule);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const Sheet sheet = read_visible_sheet(file);
    EXPECT_TRUE(sheet.cell(0, 2).condition_hides);
    // The cell has no number format of its own, so the two flags stay apart: the condition hides
    // the value, the cell's format doesn't. Either one is enough for unseen to report it.
    EXPECT_FALSE(sheet.cell(0, 2).format_hides);
    EXPECT_FALSE(sheet.cell(1, 2).condition_hides);
    EXPECT_FALSE(sheet.cell(0, 3).condition_hides);
    EXPECT_TRUE(unseen(sheet, 0, 2, sheet.cell(0, 2)));
}

// A rule over whole columns ("C:C", as a spreadsheet writes a column chosen
// by its header) or whole rows ("3:3") hides what it covers as one over a
// range of cells does, where such a rule once hid nothing; the rules of
// another sheet hide nothing of this one.
TEST_F(XlsxReader, AConditionalFormatOverWholeColumnsOrRowsIsTold) {
    const QString file = path("columns.xlsx");
    const QByteArray rule = R"(<cfRule type="cellIs" dxfId="0" priority="1" operator="lessThan"><formula>0</formula>)"
                            "</cfRule>";
    // Both sheets share these cells, so any difference in what is hidden comes from the ranges of
    // their rules. C3 is the one positive value and must stay visible under each of them.
    const QByteArray cells = R"(<sheetData><row r="2"><c r="C2"><v>-99000000</v></c><c r="D2"><v>-5</v></c></row>)"
                             R"(<row r="3"><c r="C3"><v>1500000</v></c><c r="D3"><v>-7</v></c></row></sheetData>)";
    einvoice_files::write_zip(
        file, {{"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="SaoKe" sheetId="1" r:id="rId1"/>)"
                                   R"(<sheet name="Khac" sheetId="2" r:id="rId2"/></sheets></workbook>)"},
               {"xl/_rels/workbook.xml.rels",
                R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
                R"(<Relationship Id="rId2" Type="x/worksheet" Target="worksheets/sheet2.xml"/>)"
                R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>)"},
               {"xl/styles.xml", R"(<styleSheet><dxfs count="1"><dxf><numFmt numFmtId="164" formatCode=";;;"/></dxf>)"
                                 "</dxfs></styleSheet>"},
               {"xl/worksheets/sheet1.xml", "<worksheet>" + cells + R"(<conditionalFormatting sqref="C:C">)" + rule +
                                                R"(</conditionalFormatting><conditionalFormatting sqref="3:3">)" +
                                                rule + "</conditionalFormatting></worksheet>"},
               {"xl/worksheets/sheet2.xml", "<worksheet>" + cells + R"(<conditionalFormatting sqref="A:XFD">)" + rule +
                                                "</conditionalFormatting></worksheet>"}});
    const Workbook book(file);
    const Sheet sheet = book.read_sheet(0);
    QStringList hiding;
    for (const Row& row : sheet.rows)
        for (const RowCell& c : row.cells)
            if (c.cell.condition_hides) hiding << column_name(c.column) + QString::number(row.index + 1);
    // C:C covers C2, and 3:3 covers D3. D2 is negative too but lies outside both ranges; it would
    // appear here if the second sheet's A:XFD rule leaked into this one.
    EXPECT_EQ(hiding, (QStringList{"C2", "D3"}));
    EXPECT_TRUE(unseen(sheet, 1, 2, sheet.cell(1, 2)));
    // All columns of the other sheet: every negative value there.
    hiding.clear();
    // Looping over a data member of the returned sheet keeps a temporary sheet alive until the
    // loop ends; a function returning a reference to the rows would not give that guarantee before
    // C++23.
    for (const Row& row : book.read_sheet(1).rows)
        for (const RowCell& c : row.cells)
            if (c.cell.condition_hides) hiding << column_name(c.column) + QString::number(row.index + 1);
    EXPECT_EQ(hiding, (QStringList{"C2", "D2", "D3"}));
}

TEST_F(XlsxReader, AReadTheUserStopsEndsAtItsNextCheck) {
    const QString file = path("a.xlsx");
    xlsx_files::write(file, std::vector<xlsx_files::Row>{{1.0, QStringLiteral("x")}});
    // Declared before the scope that refers to it, so it is destroyed after it.
    std::atomic<bool> stop{false};
    const read_stop::Scope scope(stop);
    // With the flag still false the read runs to its end, which shows that the scope alone stops
    // nothing.
    EXPECT_EQ(read_visible_sheet(file).rows.size(), 1u);
    stop = true;
    EXPECT_THROW(read_visible_sheet(file), read_stop::Stopped);
    // Another thread is not stopped by this one's flag.
    std::thread([&] { EXPECT_EQ(read_visible_sheet(file).rows.size(), 1u); }).join();
}

}  // namespace

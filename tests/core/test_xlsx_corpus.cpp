// Hostile workbooks through the XLSX reader: each is refused with its
// message, or read holding only the cells it has, whatever the area of its
// used range.
#include "admin/import_excel.h"
#include "cash/bank_reconciliation.h"
#include "core/numtext.h"
#include "core/xlsx_reader.h"
#include "einvoice/einvoice_reconcile.h"
#include "einvoice_files.h"
#include "hostile_corpus.h"
#include "memory_bound.h"
#include "support.h"
#include "xlsx_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace {

using namespace xlsx_reader;
using testing_support::refusal_message;

// A held cell as "XFD600=600": its reference and its value ("#" before an
// error value's text, a date-time as its ISO date).
QString held(const Row& row, const RowCell& c) {
    const QString letters = column_name(c.column);
    QString value;
    switch (c.cell.type) {
        case Cell::Type::number:
            value = numtext::g(c.cell.number);
            break;
        case Cell::Type::date_time:
            value = c.cell.date_time.date().toString(Qt::ISODate);
            break;
        case Cell::Type::error:
            value = QLatin1Char('#') + c.cell.text;
            break;
        default:
            value = c.cell.text;
    }
    return QStringLiteral("%1%2=%3").arg(letters).arg(row.index + 1).arg(value);
}

struct Expected {
    QString message{};  // a refusal holding this text; empty for a sheet read
    int rows = 0;       // used range
    int columns = 0;
    QStringList cells{};  // every cell held (or, with `count`, some of them)
    int count = -1;       // how many cells are held, when not all are listed
};

void expect_sheet(const QString& path, const Expected& e) {
    SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
    if (!e.message.isEmpty()) {
        const QString message = refusal_message([&] { read_visible_sheet(path); });
        EXPECT_TRUE(message.startsWith("Không đọc được file Excel " + QFileInfo(path).fileName() + ": "))
            << message.toStdString();
        EXPECT_TRUE(message.contains(e.message)) << message.toStdString();
        return;
    }
    const Sheet sheet = read_visible_sheet(path);
    EXPECT_EQ(sheet.row_count, e.rows);
    EXPECT_EQ(sheet.column_count, e.columns);
    QStringList got;
    for (const Row& row : sheet.rows)
        for (const RowCell& c : row.cells) got << held(row, c);
    if (e.count < 0) {
        EXPECT_EQ(got, e.cells);
        return;
    }
    EXPECT_EQ(got.size(), e.count);
    for (const QString& c : e.cells) EXPECT_TRUE(got.contains(c)) << c.toStdString();
}

TEST(XlsxCorpus, EachFileIsRefusedOrHoldsOnlyItsCells) {
    const std::map<QString, Expected> expected = {
        // One cell in column XFD on each of 600 rows.
        {"sparse_xfd_rows.xlsx",
         {.rows = 600, .columns = MAX_COLUMNS, .cells = {"XFD1=1", "XFD600=600"}, .count = 600}},
        // Two lines of a statement and an empty cell at the sheet's far corner.
        {"corner_cell.xlsx",
         {.rows = MAX_ROWS,
          .columns = MAX_COLUMNS,
          .cells = {"A1=05/03/2024", "B1=Thu tiền", "C1=1e+06", "A2=06/03/2024", "B2=Phí", "C2=-11000"}}},
        // Numbers that are not finite are errors; date serials beyond the
        // years 1900 to 9999 stay numbers.
        {"numbers_out_of_range.xlsx",
         {.rows = 1,
          .columns = 6,
          .cells = {"A1=#1e400", "B1=#nan", "C1=#-inf", "D1=3e+06", "E1=-700000", "F1=2024-03-05"}}},
        // Ranges over each other, one over the whole sheet: only the corner
        // cell of them all keeps its value.
        {"overlapping_merges.xlsx", {.rows = MAX_ROWS, .columns = MAX_COLUMNS, .cells = {"A1=A1"}}},
        // Cells out of order, one in another row's element, two at one
        // place: each in its place, the later one standing.
        {"cells_out_of_order.xlsx", {.rows = 5, .columns = 3, .cells = {"A2=2", "B2=3", "C3=C3", "A5=A5 sau"}}},
        {"cell_beyond_sheet.xlsx", {.message = "nằm ngoài giới hạn 1048576 dòng, 16384 cột"}},
        {"many_attributes.xlsx",
         {.message = "phần xl/worksheets/sheet1.xml của file: một phần tử XML có hơn 256 thuộc tính (dòng 2), không "
                     "đọc được."}},
        // A workbook's parts are read as UTF-8 without a DTD, the byte scan
        // refusing what the reader would decode or expand otherwise.
        {"utf16_sheet.xlsx",
         {.message = "phần xl/worksheets/sheet1.xml của file: tài liệu XML không viết bằng mã UTF-8 (dòng 1), không "
                     "đọc được."}},
        {"encoding_latin1.xlsx",
         {.message = "phần xl/worksheets/sheet1.xml của file: tài liệu XML khai báo mã \"ISO-8859-1\", không phải "
                     "UTF-8, không đọc được."}},
        // 2,687 bytes that once built half a gigabyte of one cell.
        {"entity_expansion.xlsx",
         {.message = "phần xl/worksheets/sheet1.xml của file: có khai báo DTD/DOCTYPE (dòng 2), không đọc được."}},
        {"attlist_defaults.xlsx",
         {.message = "phần xl/worksheets/sheet1.xml của file: có khai báo DTD/DOCTYPE (dòng 2), không đọc được."}},
        // The scan took the first encoding, the reader the last: "Công ty
        // Vận tải Ánh Dương" was read as "CÃ´ng ty Váºn táº£i...".
        {"encoding_given_twice.xlsx",
         {.message = "phần xl/sharedStrings.xml của file: tài liệu XML ghi \"encoding\" hai lần trong phần khai báo "
                     "(dòng 1), không đọc được."}},
        {"nested_257_deep.xlsx",
         {.message = "phần xl/worksheets/sheet1.xml của file: có các phần tử XML lồng nhau quá sâu (trên 256 cấp) "
                     "(dòng 2), không đọc được."}},
        {"namespaces_65_open.xlsx",
         {.message = "phần xl/worksheets/sheet1.xml của file: tài liệu XML khai báo quá nhiều không gian tên (xmlns: "
                     "hơn 64 cùng lúc hoặc hơn 65,536 trong cả tài liệu) (dòng 2), không đọc được."}},
        {"cell_text_40000_chars.xlsx",
         {.message = "trang tính 'Sheet1' có ô ở dòng 1, cột 1 dài hơn 32,767 ký tự, quá dài cho một ô."}},
        // The hidden active sheet gives way to the visible one, whose
        // hidden row is left out; its decomposed text reads composed.
        {"hidden_sheets_and_rows.xlsx", {.rows = 3, .columns = 1, .cells = {"A1=Xi măng", "A3=cuối"}}},
        // Rules of conditional formats whose number format shows nothing:
        // what each hides is told below.
        {"conditional_formats.xlsx",
         {.rows = 2,
          .columns = 5,
          .cells = {"A1=-5", "B1=7", "C1=7", "D1=chữ", "E1=0", "A2=5", "B2=8", "C2=-7", "D2=3", "E2=3"}}},
    };
    QStringList names;
    for (const auto& [name, e] : expected) names << name;
    for (const QString& path : hostile_corpus::files("xlsx", names))
        expect_sheet(path, expected.at(QFileInfo(path).fileName()));

    const Workbook hidden(hostile_corpus::folder("xlsx") + "/hidden_sheets_and_rows.xlsx");
    EXPECT_EQ(hidden.active_sheet(), 2);
    EXPECT_TRUE(hidden.is_hidden(0) && hidden.is_hidden(2) && !hidden.is_hidden(1));
    EXPECT_EQ(hidden.visible_sheet(), 1);
    EXPECT_EQ(hidden.read_visible_sheet().hidden_rows, 1);

    // A comparison with numbers hides the values it holds for (A1 < 0, E1
    // between -1 and 1 where the format hides zero), an expression any
    // value under it (B1), a rule of the later kind in extLst with a format
    // of its own the text and the number it covers (D1, D2); a format that
    // shows everything (C) hides nothing.
    const Sheet conditional = read_visible_sheet(hostile_corpus::folder("xlsx") + "/conditional_formats.xlsx");
    QStringList hiding;
    for (const Row& row : conditional.rows)
        for (const RowCell& c : row.cells)
            if (c.cell.condition_hides) hiding << column_name(c.column) + QString::number(row.index + 1);
    EXPECT_EQ(hiding, (QStringList{"A1", "B1", "D1", "E1", "D2"}));
    EXPECT_EQ(unseen(conditional, 0, 0, conditional.cell(0, 0)),
              "ô A1 có định dạng có điều kiện (Conditional Formatting) với định dạng số không hiện giá trị (như "
              "\";;;\"), người dùng không nhìn thấy giá trị trong ô");
    EXPECT_EQ(unseen(conditional, 1, 0, conditional.cell(1, 0)), std::nullopt);
}

using xlsx_files::write_parts;

TEST(XlsxCorpus, MoreCellsOrStringsThanTheBoundAreRefused) {
    // Made here: a few tens of KB packed, megabytes of XML once unpacked.
    QTemporaryDir dir;
    const int per_row = 1000;
    const QByteArray row = "<row>" + QByteArray("<c/>").repeated(per_row) + "</row>";
    const QByteArray rows = row.repeated(MAX_CELLS / per_row + 1);
    const QString cells = dir.filePath("cells.xlsx");
    write_parts(cells, "<worksheet><sheetData>" + rows + "</sheetData></worksheet>");
    expect_sheet(cells,
                 {.message = QStringLiteral("trang tính 'Sheet1' của file cells.xlsx có hơn %1 ô, quá lớn để đọc.")
                                 .arg(numtext::money(MAX_CELLS))});

    const QString strings = dir.filePath("strings.xlsx");
    write_parts(strings, "<worksheet><sheetData/></worksheet>",
                "<sst>" + QByteArray("<si/>").repeated(MAX_CELLS + 1) + "</sst>");
    expect_sheet(strings, {.message = QStringLiteral("bảng chuỗi dùng chung của file strings.xlsx có hơn %1 chuỗi")
                                          .arg(numtext::money(MAX_CELLS))});

    // A text of many runs is refused at the run that passes the bound, not
    // once all of them are joined.
    const QByteArray runs = "<r><t>" + QByteArray(1000, 'x') + "</t></r>";
    const QString inline_runs = dir.filePath("runs.xlsx");
    write_parts(inline_runs, "<worksheet><sheetData><row><c r=\"B3\" t=\"inlineStr\"><is>" + runs.repeated(5000) +
                                 "</is></c></row></sheetData></worksheet>");
    expect_sheet(inline_runs,
                 {.message = "trang tính 'Sheet1' có ô ở dòng 3, cột 2 dài hơn 32,767 ký tự, quá dài cho một ô."});
    const QString shared_runs = dir.filePath("shared_runs.xlsx");
    write_parts(shared_runs, "<worksheet><sheetData/></worksheet>", "<sst><si>" + runs.repeated(5000) + "</si></sst>");
    expect_sheet(shared_runs, {.message = "bảng chuỗi dùng chung của file có chuỗi dài hơn 32,767 ký tự"});

    // A hundred thousand ranges of a rule hiding values, each over the same
    // hundred cells: the cells they cover are counted range by range.
    const QString covered = dir.filePath("covered.xlsx");
    QByteArray cells_of_row;
    for (int c = 0; c < 100; ++c) cells_of_row += "<c r=\"" + column_name(c).toLatin1() + "1\"><v>-1</v></c>";
    xlsx_files::write_filled(
        covered, {{"xl/worksheets/sheet1.xml",
                   {"<worksheet><sheetData><row r=\"1\">" + cells_of_row +
                        "</row></sheetData><conditionalFormatting sqref=\"A1:XFD1\"><cfRule type=\"expression\" "
                        "dxfId=\"0\"><formula>TRUE</formula></cfRule></conditionalFormatting>",
                    "<conditionalFormatting sqref=\"A1:XFD1\"><cfRule type=\"expression\" dxfId=\"0\"><formula>TRUE"
                    "</formula></cfRule></conditionalFormatting>",
                    100000, "</worksheet>"}},
                  {"xl/styles.xml",
                   {R"(<styleSheet><dxfs><dxf><numFmt numFmtId="164" formatCode=";;;"/></dxf></dxfs>)"
                    "</styleSheet>"}}});
    expect_sheet(covered,
                 {.message = "trang tính 'Sheet1' có định dạng có điều kiện phủ lên nhau quá nhiều lần, quá lớn "
                             "để đọc."});
}

// `head`, `length` times the character `filler`, then `tail`.
QByteArray long_piece(const QByteArray& head, qsizetype length, const QByteArray& tail, char filler = 'x') {
    QByteArray out;
    out.reserve(head.size() + length + tail.size());
    out += head;
    out.append(length, filler);
    out += tail;
    return out;
}

// The workbook at `path` refused, its message holding `refused`, by the
// reader and by each import of workbooks, each in a child of `megabytes`.
void expect_refused_by_every_reader(const QString& path, const QString& refused, long megabytes) {
    const std::pair<const char*, std::function<void()>> readers[] = {
        {"the reader", [&] { read_visible_sheet(path); }},
        {"the statement import", [&] { bank_reconciliation::read_statement_file(path); }},
        {"the voucher import", [&] { import_excel::read_file_rows(path, "vouchers"); }},
        {"the invoice list", [&] { einvoice_reconcile::parse_invoice_list_excel(path); }},
    };
    for (const auto& [reader, read] : readers) {
        SCOPED_TRACE(reader);
        EXPECT_TRUE(memory_bound::within(megabytes, [&] { return refusal_message(read).contains(refused); }));
    }
}

// One conditional format of K hiding rules over a list of P ranges: a few
// tens of KB that once made K x P pairs before any bound was looked at (394
// MB at 4,000 of each, 4.5 GB at 10,000). Each range is kept once with the
// rules beside it, and the rules tried on the cell under all the ranges are
// counted: every import reading a workbook refuses it within a few MB.
TEST(XlsxCorpus, AFormatOfManyRulesOverManyRangesIsRefusedWithinAFewMegabytes) {
    QTemporaryDir dir;
    const QString styles =
        R"(<styleSheet><dxfs><dxf><numFmt numFmtId="164" formatCode=";;;"/></dxf></dxfs></styleSheet>)";
    for (const int each : {4000, 10000}) {
        SCOPED_TRACE(each);
        const QString path = dir.filePath(QStringLiteral("rules_%1.xlsx").arg(each));
        // A rule hiding what is below zero, which the cell's 5 is not: each
        // range tries every rule.
        xlsx_files::write_filled(
            path,
            {{"xl/worksheets/sheet1.xml",
              {"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>05/03/2024</v></c><c r=\"B1\" "
               "t=\"str\"><v>Thu</v></c><c r=\"C1\"><v>5</v></c></row></sheetData><conditionalFormatting sqref=\"" +
                   QByteArray("C1 ").repeated(each) + "\">",
               "<cfRule type=\"cellIs\" dxfId=\"0\" operator=\"lessThan\"><formula>0</formula></cfRule>", each,
               "</conditionalFormatting></worksheet>"}},
             {"xl/styles.xml", {styles.toUtf8()}}});
        EXPECT_LT(QFileInfo(path).size(), 64 * 1024);
        expect_refused_by_every_reader(path, "có định dạng có điều kiện phủ lên nhau quá nhiều lần, quá lớn để đọc.",
                                       64);
    }
}

// The ranges of a format may also come as elements of the later kind, as
// many as the part holds: 2,000 of 10,000 ranges each (a workbook of 270 KB)
// were gathered into one text and split, 1 GB and more, before any bound.
// They are counted as each list comes.
TEST(XlsxCorpus, TheRangesOfAFormatAreCountedAsEachListOfThemComes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ranges.xlsx"));
    xlsx_files::write_filled(
        path,
        {{"xl/worksheets/sheet1.xml",
          {"<worksheet><sheetData><row r=\"1\"><c r=\"C1\"><v>5</v></c></row></sheetData>"
           "<conditionalFormatting sqref=\"C1\"><cfRule type=\"cellIs\" dxfId=\"0\" operator=\"lessThan\">"
           "<formula>0</formula></cfRule>",
           "<sqref>" + QByteArray("C1 ").repeated(10000) + "</sqref>", 2000, "</conditionalFormatting></worksheet>"}},
         {"xl/styles.xml",
          {R"(<styleSheet><dxfs><dxf><numFmt numFmtId="164" formatCode=";;;"/></dxf></dxfs></styleSheet>)"}}});
    EXPECT_LT(QFileInfo(path).size(), 512 * 1024);
    // The part itself is 60 MB once unpacked.
    expect_refused_by_every_reader(path, "có hơn 1,000,000 vùng định dạng có điều kiện, quá lớn để đọc.", 160);
}

TEST(XlsxCorpus, APieceOfTextStopsAtTheCellBoundAsItIsUnpacked) {
    // Made here: a few hundred KB packed, 100 million characters of one
    // piece once unpacked, which the reader once held whole (700 MB for a
    // text, 500 MB for a formula it skips) before refusing it.
    QTemporaryDir dir;
    const qsizetype length = 100000000;
    const QByteArray sheet_head = "<worksheet><sheetData><row r=\"1\">";
    const QByteArray sheet_tail = "</row></sheetData></worksheet>";
    write_parts(dir.filePath("t.xlsx"), sheet_head + "<c r=\"A1\" t=\"s\"><v>0</v></c>" + sheet_tail,
                long_piece("<sst><si><t>", length, "</t></si></sst>"));
    write_parts(dir.filePath("v.xlsx"),
                long_piece(sheet_head + "<c r=\"B1\" t=\"str\"><v>", length, "</v></c>" + sheet_tail));
    // The formula of lone CRs, which the reader makes line feeds: each
    // counts.
    write_parts(dir.filePath("f.xlsx"), long_piece(sheet_head + "<c r=\"C1\"><f>", length,
                                                   "</f><v>7</v></c><c r=\"D1\"><v>8</v></c>" + sheet_tail, '\r'));
    // Five million elements one inside another: 924 MB once, refused since
    // by their count as they are unpacked.
    write_parts(dir.filePath("deep.xlsx"), "<worksheet>" + QByteArray("<a>").repeated(5000000) +
                                               QByteArray("</a>").repeated(5000000) + "</worksheet>");
    const std::pair<const char*, QString> refused[] = {
        {"t.xlsx", "bảng chuỗi dùng chung của file có chuỗi dài hơn 32,767 ký tự, quá dài cho một ô."},
        {"v.xlsx", "trang tính 'Sheet1' có ô ở dòng 1, cột 2 dài hơn 32,767 ký tự, quá dài cho một ô."},
        {"deep.xlsx", "phần xl/worksheets/sheet1.xml của file deep.xlsx có hơn 4,000,000 phần tử XML, quá lớn để đọc."},
    };
    for (const auto& [name, message] : refused) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(memory_bound::within(100, [&] {
            const QString got = refusal_message([&] { read_visible_sheet(path); });
            std::fprintf(stderr, "%s: %s\n", name, got.toUtf8().constData());
            return got.endsWith(message);
        })) << name;
    }
    // The formula is skipped, its cached value read.
    EXPECT_TRUE(memory_bound::within(100, [&] {
        const Sheet sheet = read_visible_sheet(dir.filePath("f.xlsx"));
        return sheet.rows.size() == 1 && sheet.rows[0].cells.size() == 2 && sheet.cell(0, 2).number == 7 &&
               sheet.cell(0, 2).formula && sheet.cell(0, 3).number == 8;
    }));
}

TEST(XlsxCorpus, ListsAndElementsAreCountedAsThePartsAreUnpacked) {
    // Made here, each a few hundred KB packed and up to 250 MB once
    // unpacked: what once took one to two GB, or half a minute to a minute
    // for nothing read, is refused within seconds and a few hundred MB.
    using xlsx_files::Filled;
    QTemporaryDir dir;
    const QString elements = QStringLiteral("có hơn 4,000,000 phần tử XML, quá lớn để đọc.");
    const QByteArray sheet_head = "<worksheet><sheetData>", sheet_tail = "</sheetData></worksheet>";
    const struct {
        const char* name;
        std::map<QString, Filled> parts;
        QString message;
    } cases[] = {
        // 8.3 million sheets in the list (1,512 MB in 15 s), and one more than
        // a workbook may list.
        {"sheets.xlsx",
         {{"xl/workbook.xml",
           {"<workbook xmlns:r=\"r\"><sheets>", "<sheet name=\"a\" r:id=\"rId1\"/>", 8300000, "</sheets></workbook>"}}},
         "phần xl/workbook.xml của file sheets.xlsx " + elements},
        {"sheets_4097.xlsx",
         {{"xl/workbook.xml",
           {"<workbook xmlns:r=\"r\"><sheets>", "<sheet name=\"a\" r:id=\"rId1\"/>", MAX_SHEETS + 1,
            "</sheets></workbook>"}}},
         "danh sách trang tính của file sheets_4097.xlsx có hơn 4,096 trang tính, quá lớn để đọc."},
        // 5 million relationships (1,418 MB), and one more than a part may have.
        {"relationships.xlsx",
         {{"xl/_rels/workbook.xml.rels",
           {"<Relationships>", "<Relationship Id=\"r\" Target=\"a\"/>", 5000000, "</Relationships>"}}},
         "phần xl/_rels/workbook.xml.rels của file relationships.xlsx " + elements},
        {"relationships_65537.xlsx",
         {{"xl/_rels/workbook.xml.rels",
           {"<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>",
            "<Relationship Id=\"r\" Target=\"a\"/>", MAX_RELATIONSHIPS, "</Relationships>"}}},
         "phần xl/_rels/workbook.xml.rels của file relationships_65537.xlsx có hơn 65,536 liên kết, quá lớn để "
         "đọc."},
        // 62.5 million empty elements in the sheet (22 to 35 s for no row),
        // and in its strings as well (the sheet, its strings and its styles:
        // 67 to 75 s); the first part read is refused.
        {"filler.xlsx",
         {{"xl/worksheets/sheet1.xml", {sheet_head, "<a/>", 62500000, sheet_tail}}},
         "phần xl/worksheets/sheet1.xml của file filler.xlsx " + elements},
        {"filler_in_strings.xlsx",
         {{"xl/worksheets/sheet1.xml", {sheet_head, "<a/>", 62500000, sheet_tail}},
          {"xl/sharedStrings.xml", {"<sst>", "<a/>", 62500000, "</sst>"}}},
         "phần xl/sharedStrings.xml của file filler_in_strings.xlsx " + elements},
        // Comments count as elements do, in the styles as anywhere.
        {"comments.xlsx",
         {{"xl/styles.xml", {"<styleSheet>", "<!---->", MAX_PART_ELEMENTS + 1, "</styleSheet>"}}},
         "phần xl/styles.xml của file comments.xlsx " + elements},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        xlsx_files::write_filled(path, c.parts);
        EXPECT_TRUE(memory_bound::within(300, [&] {
            const QString got = refusal_message([&] { read_visible_sheet(path); });
            std::fprintf(stderr, "%s: %s\n", c.name, got.toUtf8().constData());
            return got.endsWith(c.message);
        })) << c.name;
        QFile::remove(path);
    }
}

TEST(XlsxCorpus, ColumnsHiddenRowsOfNoHeightAndStaleFormulasAreTold) {
    QTemporaryDir dir;
    const QString path = dir.filePath("an.xlsx");
    write_parts(path,
                "<worksheet><cols><col min=\"2\" max=\"3\" hidden=\"1\"/><col min=\"5\" max=\"5\" width=\"0\"/>"
                "<col min=\"6\" max=\"6\" width=\"0.5\"/><col min=\"7\" max=\"7\" width=\"1\"/></cols>"
                "<sheetData>"
                "<row r=\"1\"><c r=\"A1\"><f>B1</f><v>7</v></c><c r=\"F1\"><v>1</v></c></row>"
                "<row r=\"2\" ht=\"0\" customHeight=\"1\"><c r=\"A2\"><v>2</v></c></row>"
                "<row r=\"3\" ht=\"15\"><c r=\"A3\"><v>3</v></c></row></sheetData></worksheet>");
    Sheet sheet = read_visible_sheet(path);
    EXPECT_EQ(sheet.hidden_rows, 1);  // the row of no height
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[1].index, 2);
    std::vector<bool> hidden;
    for (int c = 0; c < 7; ++c) hidden.push_back(sheet.column_hidden(c));
    // Half a digit's width leaves no pixel for a character.
    EXPECT_EQ(hidden, (std::vector<bool>{false, true, true, false, true, true, false}));
    EXPECT_TRUE(sheet.rows[0].cells[0].cell.formula);
    EXPECT_FALSE(sheet.rows[0].cells[1].cell.formula);
    // Cached values count as seen unless the file declares them stale.
    EXPECT_EQ(unseen(sheet, 0, 0, sheet.rows[0].cells[0].cell), std::nullopt);
    EXPECT_EQ(unseen(sheet, 0, 4, Cell{}),
              "ô E1 nằm trong cột E đang ẩn (hoặc hẹp đến mức không hiện được chữ nào), người dùng không "
              "nhìn thấy");
    sheet.stale_cached_values = true;
    EXPECT_EQ(unseen(sheet, 0, 0, sheet.rows[0].cells[0].cell),
              "ô A1 là công thức mà file ghi rằng giá trị lưu sẵn đã cũ, phải tính lại khi mở; hãy mở file bằng "
              "chương trình bảng tính, lưu lại rồi chọn lại");
}

}  // namespace

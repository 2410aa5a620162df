// The one CSV writer: cell forms, quoting, byte-order mark and CR LF.
#include "core/csv_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using csv_writer::Cell;

// Whole amounts in plain digits, which a spreadsheet reads as numbers in
// any locale ("810000.0" is a text where "." groups thousands); codes as
// they are, so that a reader gets their own characters.
TEST(CsvWriter, CellsKeepTheirFormAndTextNeverStartsAFormula) {
    const std::pair<Cell, QString> cases[] = {
        {Cell::real(150), "150"},
        {Cell::real(810000), "810000"},
        {Cell::real(0.0), "0"},
        {Cell::real(-0.0), "0"},
        {Cell::real(-1500), "-1500"},
        {Cell::real(-2500000.5), "-2500000.5"},
        {Cell::real(0.1), "0.1"},
        {Cell::real(1e16), "10000000000000000"},
        {Cell::real(999999999999.0), "999999999999"},
        {Cell::text("0401234563"), "0401234563"},
        {Cell::text("0000125"), "0000125"},
        {Cell::text("000"), "000"},
        {Cell::text("1111"), "1111"},
        {Cell::text("0401234563-001"), "0401234563-001"},
        {Cell::text("1C25TAA"), "1C25TAA"},
        {Cell::text("2025-03-23"), "2025-03-23"},
        {Cell::whole(0), "0"},
        {Cell::whole(-3), "-3"},
        {Cell::none(), ""},
        {Cell::text("Giấy A4"), "Giấy A4"},
        {Cell::text("=SUM(A1:A2)"), "'=SUM(A1:A2)"},
        {Cell::text("+84 90"), "'+84 90"},
        {Cell::text("-5 thùng"), "'-5 thùng"},
        {Cell::text("@cmd"), "'@cmd"},
        {Cell::text("a=b"), "a=b"},
        // After blanks, and a tab or a carriage return first: a spreadsheet
        // drops them and runs what follows.
        {Cell::text("\t=HYPERLINK(\"http://x\")"), "'\t=HYPERLINK(\"http://x\")"},
        {Cell::text("  =1+1"), "'  =1+1"},
        {Cell::text(" @cmd"), "' @cmd"},
        {Cell::text("\rx"), "'\rx"},
        {Cell::text("   "), "   "},
        {Cell::text(" a-b"), " a-b"},
    };
    for (const auto& [cell, written] : cases) EXPECT_EQ(cell.value, written);
}

TEST(CsvWriter, QuotesOnlyWhereNeededAndEndsEveryRecordWithCrLf) {
    const QByteArray bytes = csv_writer::document({"Mã", "Tên"}, {{Cell::text("A,1"), Cell::text("Nói \"có\"")},
                                                                  {Cell::text("dòng 1\ndòng 2"), Cell::text("x\ry")},
                                                                  {Cell::whole(7), Cell::real(1.5)}});
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF") + QString("Mã,Tên\r\n"
                                                          "\"A,1\",\"Nói \"\"có\"\"\"\r\n"
                                                          "\"dòng 1\ndòng 2\",\"x\ry\"\r\n"
                                                          "7,1.5\r\n")
                                                      .toUtf8());
    EXPECT_EQ(csv_writer::document({"A"}, {}), QByteArray("\xEF\xBB\xBF"
                                                          "A\r\n"));
}

// Fields written one by one from UTF-8 give the bytes of the same texts as
// cells: the formula guard, the quotes (the guard inside them), the empty
// text, Vietnamese.
TEST(CsvWriter, FieldByFieldGivesTheBytesOfTheRecords) {
    const char* const texts[] = {"Giấy A4", "",           "=SUM(A1:A2)",    "-5, thùng", "@\"x\"",
                                 "a,b",     "Nói \"có\"", "dòng 1\ndòng 2", "x\ry",      "+",
                                 "\t=A1",   "  -5",       "0000125",        "0401234563"};
    std::vector<csv_writer::Record> records;
    csv_writer::Writer writer({"Mã", "Số"});
    for (const char* text : texts) {
        records.push_back({Cell::text(QString::fromUtf8(text)), Cell::real(-2.5)});
        writer.text(text).cell(Cell::real(-2.5)).end_record();
    }
    EXPECT_EQ(writer.bytes(), csv_writer::document({"Mã", "Số"}, records));
    EXPECT_TRUE(writer.bytes().contains("\"'-5, thùng\",-2.5\r\n"));
    EXPECT_TRUE(writer.bytes().contains("\r\n,-2.5\r\n"));
}

}  // namespace

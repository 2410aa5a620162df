// Hostile bank statements through the statement import: each refuses the
// whole import with a message naming the file and the row, or is read whole;
// a refused file stores nothing.
#include "cash/bank_reconciliation.h"
#include "hostile_corpus.h"
#include "memory_bound.h"
#include "support.h"
#include "xlsx_files.h"

#include <QFileInfo>

namespace {

// The dates of these statements read both ways: as the screen asks, day first.
constexpr auto DAY_FIRST = date_utils::SlashOrder::day_first;

using testing_support::refusal_message;

class BankStatementCorpus : public testing_support::DbTest {
protected:
    int stored() { return db::scalar(conn, "SELECT COUNT(*) FROM bank_statement_lines").toInt(); }

    // Imports the file and checks the refusal (empty: none) and how many
    // lines are stored after it.
    void expect(const QString& path, const QString& refusal, int lines) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        db::exec(conn, "DELETE FROM bank_statement_lines");
        if (refusal.isEmpty())
            EXPECT_EQ(bank_reconciliation::import_statement_file(conn, "1121", path, nullptr, DAY_FIRST), lines);
        else {
            const QString message = refusal_message(
                [&] { bank_reconciliation::import_statement_file(conn, "1121", path, nullptr, DAY_FIRST); });
            EXPECT_EQ(message, refusal) << message.toStdString();
        }
        EXPECT_EQ(stored(), lines);
    }
};

TEST_F(BankStatementCorpus, EachFileIsRefusedNamingItsRowOrReadWhole) {
    const QString bad_date =
        QStringLiteral("Dòng %1 của file sao kê %2: ngày \"%3\" không phải ngày hợp lệ (dd/MM/yyyy hoặc yyyy-MM-dd).");
    const QString bad_amount = QStringLiteral(
        "Dòng 2 của file sao kê %1: số tiền \"%2\" không đọc được (viết dạng 1.234.567,50; âm là tiền ra).");
    const std::map<QString, std::pair<QString, int>> expected = {
        // A header-less file whose first date is no day: not a header.
        {"bad_first_day.csv", {bad_date.arg(1).arg("bad_first_day.csv", "31/02/2024"), 0}},
        // A bare serial in column A of the first row: a line whose date does not read.
        {"serial_first_row.xlsx", {bad_date.arg(1).arg("serial_first_row.xlsx", "45356"), 0}},
        // A comma before three digits may group thousands: no guess.
        {"comma_thousands.csv", {bad_amount.arg("comma_thousands.csv", "250,000"), 0}},
        {"comma_thousands_negative.csv", {bad_amount.arg("comma_thousands_negative.csv", "-1,000"), 0}},
        {"short_row.csv",
         {"Dòng 2 của file sao kê short_row.csv thiếu ngày hoặc số tiền (cần 3 cột: ngày, diễn giải, số tiền).", 0}},
        // Two lines and an empty cell at the sheet's far corner.
        {"corner_cell.xlsx", {{}, 2}},
        // The visible sheet, not the very hidden one set as the active tab.
        {"hidden_active_sheet.xlsx", {{}, 1}},
        // A hidden row is left out.
        {"hidden_rows.xlsx", {{}, 2}},
        // Control and direction characters go, the line break is a blank.
        {"description_controls.csv", {{}, 1}},
        {"amount_under_one_dong.csv",
         {"Dòng 2 của file sao kê amount_under_one_dong.csv: số tiền \"0,4\" nhỏ hơn một đồng.", 0}},
        {"amount_1e-300.xlsx", {"Dòng 2 của file sao kê amount_1e-300.xlsx: số tiền \"1e-300\" nhỏ hơn một đồng.", 0}},
        {"description_5000_chars.xlsx",
         {"Dòng 2 của file sao kê description_5000_chars.xlsx: diễn giải dài hơn 4,000 ký tự.", 0}},
        {"many_attributes.xlsx",
         {"Không đọc được file Excel many_attributes.xlsx: phần xl/worksheets/sheet1.xml của file: một phần tử XML có "
          "hơn 256 thuộc tính (dòng 2), không đọc được.",
          0}},
        // What the user cannot see is never stored: a hidden column or one of
        // no width among those read, a formula whose cached value the file
        // declares stale; a row of no height is hidden.
        {"hidden_column.xlsx",
         {"Dòng 2 của file sao kê hidden_column.xlsx: ô C2 nằm trong cột C đang ẩn (hoặc hẹp đến mức không hiện được "
          "chữ nào), người dùng không nhìn thấy.",
          0}},
        {"zero_width_column.xlsx",
         {"Dòng 2 của file sao kê zero_width_column.xlsx: ô C2 nằm trong cột C đang ẩn (hoặc hẹp đến mức không hiện "
          "được chữ nào), người dùng không nhìn thấy.",
          0}},
        {"stale_formula.xlsx",
         {"Dòng 2 của file sao kê stale_formula.xlsx: ô C2 là công thức mà file ghi rằng giá trị lưu sẵn đã cũ, "
          "phải tính lại khi mở; hãy mở file bằng chương trình bảng tính, lưu lại rồi chọn lại.",
          0}},
        {"zero_height_row.xlsx", {{}, 2}},
        // Too small to show a character is hidden too: a row of 0.1 pt is
        // left out, a column of width 0.01 among those read refuses; so does
        // −99,000,000 under the format ";;;", which shows nothing.
        {"row_0_1_pt.xlsx", {{}, 2}},
        {"column_width_0_01.xlsx",
         {"Dòng 2 của file sao kê column_width_0_01.xlsx: ô C2 nằm trong cột C đang ẩn (hoặc hẹp đến mức không hiện "
          "được chữ nào), người dùng không nhìn thấy.",
          0}},
        {"amount_format_shows_nothing.xlsx",
         {"Dòng 2 của file sao kê amount_format_shows_nothing.xlsx: ô C2 có định dạng số không hiện giá trị (như "
          "\";;;\"), người dùng không nhìn thấy giá trị trong ô.",
          0}},
        // As well as a conditional format "value < 0 → ;;;" over the amounts.
        {"amount_conditional_format_hides.xlsx",
         {"Dòng 2 của file sao kê amount_conditional_format_hides.xlsx: ô C2 có định dạng có điều kiện (Conditional "
          "Formatting) với định dạng số không hiện giá trị (như \";;;\"), người dùng không nhìn thấy giá trị trong ô.",
          0}},
        // The same rule over the whole column C ("C:C") once hid nothing.
        {"amount_conditional_format_whole_column.xlsx",
         {"Dòng 2 của file sao kê amount_conditional_format_whole_column.xlsx: ô C2 có định dạng có điều kiện "
          "(Conditional Formatting) với định dạng số không hiện giá trị (như \";;;\"), người dùng không nhìn thấy giá "
          "trị trong ô.",
          0}},
        {"utf16_sheet.xlsx",
         {"Không đọc được file Excel utf16_sheet.xlsx: phần xl/worksheets/sheet1.xml của file: tài liệu XML không "
          "viết bằng mã UTF-8 (dòng 1), không đọc được.",
          0}},
        {"utf16.csv",
         {"Tệp utf16.csv là văn bản UTF-16 (Unicode), không phải CSV UTF-8: hãy lưu lại tệp dạng \"CSV UTF-8 (Comma "
          "delimited)\".",
          0}},
        // Saved month-first by a spreadsheet set to English (United States):
        // its 30 June settles the order, where its other days were stored a
        // month off, and it was refused.
        {"dates_month_first.csv", {{}, 5}},
        {"dates_two_orders.csv",
         {"Ngày trong file được ghi theo hai thứ tự: dòng 2 (15/6/2025) chỉ đọc được là ngày/tháng/năm, dòng 3 "
          "(6/16/2025) chỉ đọc được là tháng/ngày/năm. Không nhập được file: hãy ghi mọi ngày theo một thứ tự (hoặc "
          "dạng yyyy-mm-dd) rồi nhập lại.",
          0}},
        // The balance the statement starts from, its amount "-", refused the file.
        {"opening_row_dash.csv", {{}, 2}},
        // A spreadsheet saving dates as it shows them writes two digits of the year.
        {"year_two_digits.csv",
         {"Dòng 2 của file sao kê year_two_digits.csv: ngày \"05/06/25\" không phải ngày hợp lệ (năm chỉ ghi hai chữ "
          "số, không biết là năm nào: hãy định dạng cột ngày trong bảng tính có năm bốn chữ số (dd/mm/yyyy hoặc "
          "yyyy-mm-dd) rồi lưu lại file).",
          0}},
        {"windows_1258.csv",
         {"Tệp windows_1258.csv không phải văn bản UTF-8 hợp lệ (có thể được lưu theo bảng mã khác như "
          "Windows-1258): hãy lưu lại tệp dạng \"CSV UTF-8 (Comma delimited)\".",
          0}},
        {"tab_delimited.csv",
         {"Tệp tab_delimited.csv phân cách các cột bằng dấu tab; cần tệp CSV phân cách bằng dấu \",\": hãy lưu lại "
          "tệp dạng \"CSV UTF-8 (Comma delimited)\".",
          0}},
    };
    QStringList names;
    for (const auto& [name, e] : expected) names << name;
    for (const QString& path : hostile_corpus::files("bank_statement", names)) {
        const auto& [refusal, lines] = expected.at(QFileInfo(path).fileName());
        expect(path, refusal, lines);
    }
    // What was read of the sheets with hidden parts: only what shows.
    const auto amounts = [&](const char* name) {
        db::exec(conn, "DELETE FROM bank_statement_lines");
        bank_reconciliation::import_statement_file(conn, "1121", hostile_corpus::folder("bank_statement") + "/" + name,
                                                   nullptr, DAY_FIRST);
        return db::scalar(conn,
                          "SELECT group_concat(amount, ' ') FROM (SELECT amount FROM bank_statement_lines ORDER "
                          "BY id)")
            .toString();
    };
    EXPECT_EQ(amounts("hidden_active_sheet.xlsx"), "1500000.0");
    EXPECT_EQ(amounts("hidden_rows.xlsx"), "1500000.0 200000.0");
    EXPECT_EQ(amounts("zero_height_row.xlsx"), "1500000.0 200000.0");
    EXPECT_EQ(amounts("row_0_1_pt.xlsx"), "1500000.0 200000.0");
    amounts("description_controls.csv");
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM bank_statement_lines").toString(), "Thu tiền khách");
    amounts("dates_month_first.csv");
    EXPECT_EQ(db::scalar(conn,
                         "SELECT group_concat(stmt_date, ' ') FROM (SELECT stmt_date FROM bank_statement_lines "
                         "ORDER BY id)")
                  .toString(),
              "2025-06-03 2025-06-05 2025-06-10 2025-06-11 2025-06-30");
    int hidden = 0;
    db::exec(conn, "DELETE FROM bank_statement_lines");
    bank_reconciliation::import_statement_file(
        conn, "1121", hostile_corpus::folder("bank_statement") + "/hidden_rows.xlsx", &hidden, DAY_FIRST);
    EXPECT_EQ(hidden, 1);
}

TEST_F(BankStatementCorpus, RecordsAreCountedAsTheyAreRead) {
    // Made here: 2 MB of line breaks once held a record each, a hundred times
    // the file in memory.
    QFile file(tmp.path("xuong_dong.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Ngày;Diễn giải;Số tiền\n" + QByteArray(2 * 1024 * 1024, '\n'));
    file.close();
    expect(file.fileName(), "Tệp xuong_dong.csv có hơn 1,048,576 dòng, quá lớn để đọc.", 0);
}

TEST_F(BankStatementCorpus, ACellOfLoneCarriageReturnsStopsAtTheCellBound) {
    // Made here: a workbook of 238 KB whose description holds 250 million
    // lone CRs, each a line feed to the reader, once built whole (1,215 MB in
    // 9 to 12 s) before the cell's bound refused it.
    const QString path = tmp.path("xuong_dong.xlsx");
    xlsx_files::write_filled(
        path, {{"xl/worksheets/sheet1.xml",
                {"<worksheet><sheetData><row r=\"2\"><c r=\"A2\" t=\"str\"><v>05/03/2024</v></c>"
                 "<c r=\"B2\" t=\"str\"><v>",
                 "\r", 250000000, "</v></c><c r=\"C2\"><v>-99000000</v></c></row></sheetData></worksheet>"}}});
    EXPECT_TRUE(memory_bound::within(100, [&] {
        return refusal_message(
                   [&] { bank_reconciliation::import_statement_file(conn, "1121", path, nullptr, DAY_FIRST); }) ==
               "Không đọc được file Excel xuong_dong.xlsx: trang tính 'Sheet1' có ô ở dòng 2, cột 2 dài hơn 32,767 ký "
               "tự, quá dài cho một ô.";
    }));
    EXPECT_EQ(stored(), 0);
}

TEST_F(BankStatementCorpus, AFileOverTheBoundIsRefusedBeforeItIsRead) {
    // Made here, as files of zeros without blocks on disk.
    for (const QString name : {"lon.csv", "lon.xlsx"}) {
        QFile file(tmp.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(bank_reconciliation::MAX_STATEMENT_BYTES + 1));
        file.close();
        expect(file.fileName(),
               QStringLiteral("File sao kê %1 lớn hơn 20 MB, không đọc được; hãy tách sao kê thành nhiều file nhỏ hơn.")
                   .arg(name),
               0);
    }
}

}  // namespace

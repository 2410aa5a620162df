// Bank statements: reading CSV and XLSX files, matching their lines to the
// books and the reconciliation figures.
#include "cash/bank_reconciliation.h"
#include "core/db_voucher_delete.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "xlsx_files.h"

namespace {

// The dates of these statements read both ways: as the screen asks, day first.
constexpr auto DAY_FIRST = date_utils::SlashOrder::day_first;

namespace br = bank_reconciliation;
using testing_support::refusal_message;

class BankStatements : public testing_support::DbTest {
protected:
    QString file(const QString& name, const QByteArray& bytes) {
        QFile f(tmp.path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    int import(const QString& path) { return br::import_statement_file(conn, "1121", path, nullptr, DAY_FIRST); }
    std::vector<db::Row> stored() {
        return db::query(conn, "SELECT stmt_date, description, amount FROM bank_statement_lines ORDER BY id");
    }
    qint64 book(const QString& date, const QString& debit, const QString& credit, double amount,
                const QString& no = "BC") {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, ?, 'BC')", {no, date});
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {db::last_insert_id(conn), debit, credit, amount});
        return db::last_insert_id(conn);
    }
    qint64 statement(const QString& date, double amount, const QString& account = "1121") {
        db::exec(conn, "INSERT INTO bank_statement_lines (account_code, stmt_date, amount) VALUES (?, ?, ?)",
                 {account, date, amount});
        return db::last_insert_id(conn);
    }
    QVariant match_of(qint64 stmt) {
        return db::scalar(conn, "SELECT matched_journal_line_id FROM bank_statement_lines WHERE id=?", {stmt});
    }
};

TEST_F(BankStatements, ReadsCsvWithOrWithoutHeader) {
    // ';' outnumbers ',', a byte-order mark, a header, a blank row, a quoted
    // description holding the delimiter, a zero amount.
    const QString with_header = file("sao_ke.CSV",
                                     "\xEF\xBB\xBF"
                                     "Ngày;Diễn giải;Số tiền\n"
                                     "05/03/2024;\"Thu tiền; KH A\";1.234.567,50\n"
                                     "\n"
                                     "2024-03-07;  Phí  ;-250.000\n"
                                     "2024-03-08;Không;0\n"
                                     "09/03/2024;Lãi;+11.000;ghi chú\n");
    EXPECT_EQ(import(with_header), 3);
    auto rows = stored();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text("stmt_date"), "2024-03-05");
    EXPECT_EQ(rows[0].text("description"), "Thu tiền; KH A");
    EXPECT_EQ(rows[0].real("amount"), 1234567.5);
    EXPECT_EQ(rows[1].text("description"), "Phí");
    EXPECT_EQ(rows[1].real("amount"), -250000);
    EXPECT_EQ(rows[2].real("amount"), 11000);
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) FROM bank_statement_lines WHERE account_code='1121' AND "
                         "matched_journal_line_id IS NULL")
                  .toInt(),
              3);

    // No header: a first row whose date or amount reads is data, even when it
    // ends in a delimiter; commas split a file without ';'.
    EXPECT_EQ(import(file("no_header.csv", "05/03/2024,Chuyển khoản,-1.500.000,\n")), 1);
    EXPECT_EQ(stored().back().real("amount"), -1500000);
    EXPECT_EQ(import(file("only_header.csv", "Ngày,Diễn giải,Số tiền\n")), 0);
    EXPECT_EQ(import(file("empty.csv", "")), 0);
}

TEST_F(BankStatements, RefusesWhatDoesNotReadAndStoresNothing) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"a.csv", "05/03/2024;x;1234.56\n",
         "Dòng 1 của file sao kê a.csv: số tiền \"1234.56\" không đọc được (viết dạng 1.234.567,50; âm là tiền ra)."},
        {"b.csv", "05/03/2024;x;1,234.56\n",
         "Dòng 1 của file sao kê b.csv: số tiền \"1,234.56\" không đọc được (viết dạng 1.234.567,50; âm là tiền ra)."},
        {"c.csv", "Ngày;x;Số tiền\n05/03/2024;x;1\n06/03/2024;x;\n",
         "Dòng 3 của file sao kê c.csv: số tiền \"\" không đọc được (viết dạng 1.234.567,50; âm là tiền ra)."},
        {"d.csv", "05/03/2024;x;1\n31/02/2024;x;1\n",
         "Dòng 2 của file sao kê d.csv: ngày \"31/02/2024\" không phải ngày hợp lệ (dd/MM/yyyy hoặc yyyy-MM-dd)."},
        // A title above the header: the header becomes data and does not read.
        {"e.csv", "SAO KÊ\nNgày;Diễn giải;Số tiền\n05/03/2024;x;1\n",
         "Dòng 2 của file sao kê e.csv: ngày \"Ngày\" không phải ngày hợp lệ (dd/MM/yyyy hoặc yyyy-MM-dd)."},
        {"i.csv", "Ngày;x;Số tiền\n05/03/2024;x;-2.000.000.000.000\n",
         "Dòng 2 của file sao kê i.csv: số tiền \"-2.000.000.000.000\" vượt quá giới hạn cho phép."},
        {"f.xls", "x", "Chỉ hỗ trợ file .csv hoặc .xlsx."},
        {"g.txt", "x", "Chỉ hỗ trợ file .csv hoặc .xlsx."},
        {"csv", "x", "Chỉ hỗ trợ file .csv hoặc .xlsx."},
        {"h.csv", "05/03/2024;Ti\xE1n;1\n",
         "Tệp h.csv không phải văn bản UTF-8 hợp lệ (có thể được lưu theo bảng mã khác như Windows-1258): hãy lưu lại "
         "tệp dạng \"CSV UTF-8 (Comma delimited)\"."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal_message([&] { import(file(c.name, c.bytes)); }), c.message);
    EXPECT_TRUE(stored().empty());
}

TEST_F(BankStatements, ReadsXlsxCellsByType) {
    const QString path = tmp.path("sao_ke.xlsm");
    xlsx_files::write(path, {{QString("Ngày"), QString("Diễn giải"), QString("Số tiền")},
                             {QDate(2024, 3, 5), QString(" Thu "), 1500000.0},
                             {},
                             {QString("6/3/2024"), std::monostate{}, QString("-2.000,5")},
                             {QString("2024-03-08"), QString("zero"), 0.0}});
    EXPECT_EQ(import(path), 2);
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("stmt_date"), "2024-03-05");
    EXPECT_EQ(rows[0].text("description"), "Thu");
    EXPECT_EQ(rows[0].real("amount"), 1500000);
    EXPECT_EQ(rows[1].text("stmt_date"), "2024-03-06");
    EXPECT_EQ(rows[1].text("description"), "");
    EXPECT_EQ(rows[1].real("amount"), -2000.5);

    // A bare serial number in the date column is no date.
    const QString serial = tmp.path("serial.xlsx");
    xlsx_files::write(serial, {{QDate(2024, 3, 5), QString("a"), 1.0}, {45000.0, QString("b"), 2.0}});
    EXPECT_EQ(
        refusal_message([&] { import(serial); }),
        "Dòng 2 của file sao kê serial.xlsx: ngày \"45000\" không phải ngày hợp lệ (dd/MM/yyyy hoặc yyyy-MM-dd).");
    EXPECT_EQ(stored().size(), 2u);
}

// A statement of 3 to 11 June saved by a spreadsheet set to English (United
// States) was stored on 6 March, 6 May, 6 October and 6 November; one line of
// 30 June beside them refused the file. A file's dates are read in its one
// order: the date that reads only one way settles it, a file of both orders
// is refused naming a row of each, and one that settles nothing is read as
// the user says, refused without.
TEST_F(BankStatements, DatesAreReadInTheFilesOneOrder) {
    const QByteArray june =
        "Date;Description;Amount\n"
        "6/3/2025;Thu KH A;1.000.000\n"
        "6/5/2025;Phí;-11.000\n"
        "6/10/2025;Thu KH B;2.000.000\n"
        "6/11/2025;Lãi;5.000\n";
    const auto days = [&](const QString& account) {
        return db::scalar(conn,
                          "SELECT group_concat(stmt_date, ' ') FROM (SELECT stmt_date FROM bank_statement_lines "
                          "WHERE account_code = ? ORDER BY id)",
                          {account})
            .toString();
    };
    const QString us = file("us.csv", june + "6/30/2025;Phí quản lý;-22.000\n");
    const br::StatementFile read = br::read_statement_file(us);
    EXPECT_EQ(read.dates.evident, date_utils::SlashOrder::month_first);
    EXPECT_EQ(read.dates.evidence_row, 6);
    EXPECT_EQ(br::import_statement_file(conn, "1121", us), 5);
    EXPECT_EQ(days("1121"), "2025-06-03 2025-06-05 2025-06-10 2025-06-11 2025-06-30");

    // Without the line of 30 June nothing settles the order: refused naming
    // the rows; read as the user says.
    const QString open = file("us_open.csv", june);
    EXPECT_EQ(refusal_message([&] { br::import_statement_file(conn, "1122", open); }),
              "Ngày của 4 dòng đọc được theo hai cách (dòng 2 (6/3/2025), dòng 3 (6/5/2025), dòng 4 (6/10/2025), "
              "dòng 5 (6/11/2025)) mà không ngày nào trong file cho biết thứ tự ngày và tháng. Không nhập được "
              "file: hãy ghi ngày dạng yyyy-mm-dd rồi nhập lại.");
    EXPECT_EQ(days("1122"), "");
    EXPECT_EQ(br::import_statement_file(conn, "1122", open, nullptr, date_utils::SlashOrder::month_first), 4);
    EXPECT_EQ(days("1122"), "2025-06-03 2025-06-05 2025-06-10 2025-06-11");
    EXPECT_EQ(br::import_statement_file(conn, "1123", open, nullptr, DAY_FIRST), 4);
    EXPECT_EQ(days("1123"), "2025-03-06 2025-05-06 2025-10-06 2025-11-06");

    // A day-first file is settled by its own dates, whatever is asked; a
    // workbook's text dates are read as a CSV's, its date cells are days.
    EXPECT_EQ(br::import_statement_file(conn, "1124", file("vn.csv", "05/06/2025;Thu;1.000\n15/06/2025;Phí;-1.000\n"),
                                        nullptr, date_utils::SlashOrder::month_first),
              2);
    EXPECT_EQ(days("1124"), "2025-06-05 2025-06-15");
    const QString book = tmp.path("us.xlsx");
    xlsx_files::write(book, {{QString("6/3/2025"), QString("Thu"), 1000.0},
                             {QDate(2025, 6, 4), QString("Thu"), 2000.0},
                             {QString("6/15/2025"), QString("Phí"), -1000.0}});
    EXPECT_EQ(br::import_statement_file(conn, "1125", book), 3);
    EXPECT_EQ(days("1125"), "2025-06-03 2025-06-04 2025-06-15");

    // Both orders in one file: no one order reads it.
    EXPECT_EQ(refusal_message([&] {
                  br::import_statement_file(conn, "1126", file("mixed.csv", "15/6/2025;Thu;1.000\n6/15/2025;Phí;-1\n"),
                                            nullptr, DAY_FIRST);
              }),
              "Ngày trong file được ghi theo hai thứ tự: dòng 1 (15/6/2025) chỉ đọc được là ngày/tháng/năm, dòng 2 "
              "(6/15/2025) chỉ đọc được là tháng/ngày/năm. Không nhập được file: hãy ghi mọi ngày theo một thứ tự "
              "(hoặc dạng yyyy-mm-dd) rồi nhập lại.");
    EXPECT_EQ(days("1126"), "");
}

// The opening row of a statement (the balance it starts from, its amount
// empty or "-") once refused the file; "-" is how a spreadsheet's accounting
// format shows 0. A year of two digits says how to save four.
TEST_F(BankStatements, AnOpeningRowWithoutAmountIsLeftOutAndTwoDigitYearsAreTold) {
    for (const QByteArray opening : {"01/06/2025;Số dư đầu kỳ;-\n", "01/06/2025;Số dư đầu kỳ;\n", ";Số dư đầu kỳ\n"}) {
        SCOPED_TRACE(opening.toStdString());
        db::exec(conn, "DELETE FROM bank_statement_lines");
        const QString path = file("dau_ky.csv", "Ngày;Diễn giải;Số tiền\n" + opening +
                                                    "03/06/2025;Thu;1.000.000\n"
                                                    "13/06/2025;Phí;-\n"
                                                    "14/06/2025;Phí;-11.000\n");
        EXPECT_EQ(br::read_statement_file(path).opening_row, 2);
        EXPECT_EQ(import(path), 2);  // the line of "-" moved nothing
        EXPECT_EQ(db::scalar(conn, "SELECT SUM(amount) FROM bank_statement_lines").toDouble(), 989000);
    }
    const QString book = tmp.path("dau_ky.xlsx");
    xlsx_files::write(book, {{QString("Ngày"), QString("Diễn giải"), QString("Số tiền")},
                             {QDate(2025, 6, 1), QString("Số dư đầu kỳ")},
                             {QDate(2025, 6, 3), QString("Thu"), 1000.0}});
    EXPECT_EQ(br::read_statement_file(book).opening_row, 2);
    EXPECT_EQ(import(book), 1);
    // Only the first line may be so: a later one without amount still refuses.
    EXPECT_EQ(refusal_message([&] {
                  import(file("thieu.csv", "Ngày;Diễn giải;Số tiền\n03/06/2025;Thu;1.000\n04/06/2025;Phí;\n"));
              }),
              "Dòng 3 của file sao kê thieu.csv: số tiền \"\" không đọc được (viết dạng 1.234.567,50; âm là tiền ra).");
    EXPECT_EQ(refusal_message([&] { import(file("nam.csv", "05/06/25;Thu;1.000\n")); }),
              "Dòng 1 của file sao kê nam.csv: ngày \"05/06/25\" không phải ngày hợp lệ (năm chỉ ghi hai chữ số, "
              "không biết là năm nào: hãy định dạng cột ngày trong bảng tính có năm bốn chữ số (dd/mm/yyyy hoặc "
              "yyyy-mm-dd) rồi lưu lại file).");
}

TEST_F(BankStatements, AutoMatchTakesTheNearestWithinTolerance) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, double>> books;  // date, signed amount
        const char* stmt_date;
        double amount;
        int matched;  // index into books, -1 for none
    };
    const Case cases[] = {
        {"one over", {{"2024-03-10", 1000001}}, "2024-03-10", 1000000, 0},
        {"one under", {{"2024-03-10", 999999}}, "2024-03-10", 1000000, 0},
        {"1.5 over", {{"2024-03-10", 1000001}}, "2024-03-10", 1000002.5, -1},
        {"five days", {{"2024-03-15", 500}}, "2024-03-10", 500, 0},
        {"six days", {{"2024-03-16", 500}}, "2024-03-10", 500, -1},
        {"wrong sign", {{"2024-03-10", -500000}}, "2024-03-10", 500000, -1},
        {"earlier on a tie", {{"2024-03-08", 700}, {"2024-03-12", 700}}, "2024-03-10", 700, 0},
        {"nearest", {{"2024-03-13", 700}, {"2024-03-11", 700}}, "2024-03-10", 700, 1},
        {"outside the range", {{"2024-04-01", 700}}, "2024-03-31", 700, -1},
    };
    for (const Case& c : cases) {
        db::exec(conn, "DELETE FROM bank_statement_lines");
        db::exec(conn, "DELETE FROM vouchers");
        std::vector<qint64> lines;
        for (const auto& [date, amount] : c.books)
            lines.push_back(amount > 0 ? book(date, "1121", "131", amount) : book(date, "331", "1121", -amount));
        const qint64 s = statement(c.stmt_date, c.amount);
        EXPECT_EQ(br::auto_match(conn, "1121", "2024-03-01", "2024-03-31"), c.matched < 0 ? 0 : 1) << c.name;
        EXPECT_EQ(match_of(s), c.matched < 0 ? QVariant() : QVariant(lines[c.matched])) << c.name;
    }
}

TEST_F(BankStatements, AutoMatchIsGreedyInImportOrder) {
    const qint64 line = book("2024-03-12", "1121", "131", 300000);
    const qint64 first = statement("2024-03-10", 300000);
    const qint64 second = statement("2024-03-12", 300000);
    const qint64 other_account = statement("2024-03-12", 300000, "1122");
    EXPECT_EQ(br::auto_match(conn, "1121", "2024-03-01", "2024-03-31"), 1);
    EXPECT_EQ(match_of(first), QVariant(line));
    EXPECT_TRUE(match_of(second).isNull());
    EXPECT_TRUE(match_of(other_account).isNull());
    EXPECT_EQ(br::auto_match(conn, "1121", "2024-03-01", "2024-03-31"), 0);
    // A line on the account on both sides counts as money in.
    const qint64 both = book("2024-03-20", "1121", "1121", 50);
    const qint64 s = statement("2024-03-20", 50);
    EXPECT_EQ(br::auto_match(conn, "1121", "2024-03-01", "2024-03-31"), 1);
    EXPECT_EQ(match_of(s), QVariant(both));
}

TEST_F(BankStatements, ManualMatchAndTheReport) {
    book("2024-02-01", "1121", "411", 150000000, "SDDK");
    const qint64 in = book("2024-03-05", "1121", "131", 48000000, "BC001");
    const qint64 out = book("2024-03-06", "331", "1121", 500000, "BN001");
    const qint64 cash = book("2024-03-06", "111", "131", 500000, "PT001");
    const qint64 s1 = statement("2024-03-05", 48000000);
    statement("2024-03-07", -1000000);
    statement("2024-03-08", -200000);

    EXPECT_EQ(refusal_message([&] { br::match_manual(conn, s1, cash); }),
              "Dòng sổ sách này không ghi vào TK 1121 của dòng sao kê, không thể khớp.");
    EXPECT_EQ(refusal_message([&] { br::match_manual(conn, 999, in); }), "Không tìm thấy dòng sao kê cần khớp.");
    EXPECT_EQ(refusal_message([&] { br::match_manual(conn, s1, 999); }), "Không tìm thấy dòng sổ sách cần khớp.");
    br::match_manual(conn, s1, in);
    br::match_manual(conn, s1, in);  // again: the same pair
    const qint64 s4 = statement("2024-03-09", 1);
    EXPECT_EQ(refusal_message([&] { br::match_manual(conn, s4, in); }),
              "Dòng sổ sách này đã được khớp với một dòng sao kê khác.");
    EXPECT_EQ(refusal_message([&] {
                  stock_guard::delete_voucher(conn, db::scalar(conn,
                                                               "SELECT voucher_id FROM journal_lines "
                                                               "WHERE id=?",
                                                               {in})
                                                        .toLongLong());
              }),
              "Chứng từ này đã được khớp với sao kê ngân hàng (mục Đối chiếu ngân hàng). Hãy bỏ khớp sao kê liên quan "
              "trước khi xóa chứng từ.");

    auto r = br::reconciliation_report(conn, "1121", "2024-03-01", "2024-03-31");
    ASSERT_EQ(r.statement_lines.size(), 4u);
    EXPECT_EQ(r.statement_lines[0].voucher_no, "BC001");
    EXPECT_EQ(r.statement_lines[0].matched_journal_line_id, in);
    EXPECT_FALSE(r.statement_lines[1].voucher_no);
    ASSERT_EQ(r.unmatched_book.size(), 1u);
    EXPECT_EQ(r.unmatched_book[0].id, out);
    EXPECT_EQ(r.unmatched_book[0].signed_amount, -500000);
    EXPECT_EQ(r.book_balance, 150000000 + 48000000 - 500000);
    EXPECT_EQ(r.statement_total, 48000000 - 1200000 + 1);
    EXPECT_EQ(r.unmatched_statement_total, -1200000 + 1);
    EXPECT_EQ(r.unmatched_statement_count(), 3);
    EXPECT_EQ(r.unmatched_book_total, -500000);
    EXPECT_EQ(r.diff, -500000 - (-1200000 + 1));

    br::unmatch(conn, s1);
    br::unmatch(conn, s1);
    r = br::reconciliation_report(conn, "1121", "2024-03-01", "2024-03-31");
    EXPECT_EQ(r.unmatched_book.size(), 2u);
    // The parent account takes its sub-accounts into the balance only.
    const auto parent = br::reconciliation_report(conn, "112", "2024-03-01", "2024-03-31");
    EXPECT_TRUE(parent.unmatched_book.empty());
    EXPECT_EQ(parent.book_balance, r.book_balance);
}

TEST_F(BankStatements, LinesStoredAlreadyAreLeftOutAndAnUnmatchedImportIsRemoved) {
    // Two fees alike on one day are two lines, in one file as in the next.
    const QByteArray march =
        "Ngày;Diễn giải;Số tiền\n"
        "05/03/2024;KH A chuyển khoản;2.000.000\n"
        "06/03/2024;Phí SMS;-11.000\n"
        "06/03/2024;Phí SMS;-11.000\n";
    const br::ImportResult first = br::import_statement_lines(
        conn, "1121", br::statement_rows(br::read_statement_file(file("t3.csv", march)), DAY_FIRST), "t3.csv");
    EXPECT_EQ(first.stored, 3);
    ASSERT_TRUE(first.statement_id);
    EXPECT_TRUE(first.already_stored.empty());

    // The same file again stores nothing, naming every line left out.
    const br::ImportResult again = br::import_statement_lines(
        conn, "1121", br::statement_rows(br::read_statement_file(file("t3.csv", march)), DAY_FIRST), "t3.csv");
    EXPECT_EQ(again.stored, 0);
    EXPECT_FALSE(again.statement_id);
    EXPECT_EQ(again.already_stored, (std::vector<br::StatementRow>{{"2024-03-05", "KH A chuyển khoản", 2000000},
                                                                   {"2024-03-06", "Phí SMS", -11000},
                                                                   {"2024-03-06", "Phí SMS", -11000}}));
    // A statement reaching over those days adds only what is new: a third
    // fee of that day, another amount, another description, another day; and
    // the same lines on another account are its own.
    const QString longer = file("t3_full.csv", march +
                                                   "06/03/2024;Phí SMS;-11.000\n"
                                                   "05/03/2024;KH A chuyển khoản;2.000.001\n"
                                                   "05/03/2024;KH B chuyển khoản;2.000.000\n"
                                                   "07/03/2024;Lãi;5.000\n");
    const br::ImportResult full = br::import_statement_lines(
        conn, "1121", br::statement_rows(br::read_statement_file(longer), DAY_FIRST), "t3_full.csv");
    EXPECT_EQ(full.stored, 4);
    EXPECT_EQ(full.already_stored.size(), 3u);
    EXPECT_EQ(br::import_statement_file(conn, "1122", longer, nullptr, DAY_FIRST), 7);
    const auto total = [&] {
        return br::reconciliation_report(conn, "1121", "2024-03-01", "2024-03-31").statement_total;
    };
    EXPECT_EQ(total(), 2000000 - 3 * 11000 + 2000001 + 2000000 + 5000);

    // Each import as it stands; one with a matched line is not removed.
    const br::StatementImport s = br::statement_import(conn, *full.statement_id);
    EXPECT_EQ(s.file_name, "t3_full.csv");
    EXPECT_EQ(s.account_code, "1121");
    EXPECT_EQ(s.lines, 4);
    EXPECT_EQ(s.first_date, "2024-03-05");
    EXPECT_EQ(s.last_date, "2024-03-07");
    EXPECT_EQ(s.total, -11000 + 2000001 + 2000000 + 5000);
    const qint64 interest = db::scalar(conn,
                                       "SELECT id FROM bank_statement_lines WHERE amount = 5000 AND "
                                       "account_code = '1121'")
                                .toLongLong();
    br::match_manual(conn, interest, book("2024-03-07", "1121", "515", 5000));
    EXPECT_EQ(refusal_message([&] { br::remove_statement(conn, s.id); }),
              "Sao kê này có 1 dòng đã khớp với sổ sách, không xóa được; hãy bỏ khớp các dòng đó (nút 'Bỏ khớp dòng "
              "sao kê đang chọn') rồi xóa lại.");
    EXPECT_EQ(br::statement_import(conn, s.id).lines, 4);
    br::unmatch(conn, interest);
    br::remove_statement(conn, s.id);
    EXPECT_EQ(total(), 2000000 - 2 * 11000);
    EXPECT_EQ(refusal_message([&] { br::remove_statement(conn, s.id); }),
              "Không tìm thấy lần nhập sao kê này; hãy bấm 'Đối chiếu' để tải lại.");
    // The other account's lines stay.
    EXPECT_EQ(br::reconciliation_report(conn, "1122", "2024-03-01", "2024-03-31").statement_lines.size(), 7u);
}

// The statement imported again with one line changed (its description
// mended in the file): that line alone is stored, the rest named and left
// out; the first import removed, the file imported once more gives the
// statement once, with the mended line.
TEST_F(BankStatements, AStatementImportedAgainWithOneLineChanged) {
    const QByteArray head = "Ngày;Diễn giải;Số tiền\n05/03/2024;KH A chuyển khoản;2.000.000\n";
    const br::ImportResult first = br::import_statement_lines(
        conn, "1121",
        br::statement_rows(br::read_statement_file(file("t3.csv", head + "06/03/2024;Phí;-11.000\n")), DAY_FIRST),
        "t3.csv");
    ASSERT_TRUE(first.statement_id);
    const QString mended = file("t3_sua.csv", head + "06/03/2024;Phí SMS tháng 2;-11.000\n");
    const br::ImportResult again = br::import_statement_lines(
        conn, "1121", br::statement_rows(br::read_statement_file(mended), DAY_FIRST), "t3_sua.csv");
    EXPECT_EQ(again.stored, 1);
    EXPECT_EQ(again.already_stored, (std::vector<br::StatementRow>{{"2024-03-05", "KH A chuyển khoản", 2000000}}));
    const auto lines = [&] {
        QStringList out;
        for (const auto& l : br::reconciliation_report(conn, "1121", "2024-03-01", "2024-03-31").statement_lines)
            out << l.description.value_or(QString()) + " " + QString::number(l.amount, 'f', 0);
        out.sort();
        return out;
    };
    EXPECT_EQ(lines(), (QStringList{"KH A chuyển khoản 2000000", "Phí -11000", "Phí SMS tháng 2 -11000"}));
    br::remove_statement(conn, *first.statement_id);
    EXPECT_EQ(br::import_statement_file(conn, "1121", mended, nullptr, DAY_FIRST), 1);
    EXPECT_EQ(lines(), (QStringList{"KH A chuyển khoản 2000000", "Phí SMS tháng 2 -11000"}));
}

TEST_F(BankStatements, LinesOfEarlierVersionsBecomeImportsOfTheirOwnOnce) {
    // Stored before imports were kept apart: a statement imported twice and
    // another account's, told apart by when each import stored them.
    const auto old_line = [&](const char* account, const char* date, double amount, const char* at) {
        db::exec(conn,
                 "INSERT INTO bank_statement_lines (account_code, stmt_date, description, amount, created_at) "
                 "VALUES (?, ?, 'Phí', ?, ?)",
                 {account, date, amount, at});
    };
    for (const char* at : {"2024-03-10 02:00:00", "2024-03-11 02:00:05"}) {
        old_line("1121", "2024-03-05", -11000, at);
        old_line("1121", "2024-03-06", -22000, at);
    }
    old_line("1122", "2024-03-05", -11000, "2024-03-10 02:00:00");
    db::exec(conn, "PRAGMA user_version = 9");
    db::migrate(conn);
    const auto imports = db::query(conn,
                                   "SELECT s.id, s.account_code, s.file_name, s.imported_at, COUNT(l.id) AS n "
                                   "FROM bank_statements s JOIN bank_statement_lines l ON l.statement_id = s.id "
                                   "GROUP BY s.id ORDER BY s.id");
    ASSERT_EQ(imports.size(), 3u);
    EXPECT_EQ(imports[0].text("account_code"), "1121");
    EXPECT_EQ(imports[0].integer("n"), 2);
    EXPECT_TRUE(imports[0].is_null("file_name"));
    EXPECT_EQ(imports[0].text("imported_at"),
              db::scalar(conn, "SELECT datetime('2024-03-10 02:00:00', 'localtime')").toString());
    EXPECT_EQ(imports[1].integer("n"), 2);
    EXPECT_EQ(imports[2].text("account_code"), "1122");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM bank_statement_lines WHERE statement_id IS NULL").toInt(), 0);
    // The second import of the statement goes as a new one would.
    br::remove_statement(conn, imports[1].integer("id"));
    EXPECT_EQ(br::reconciliation_report(conn, "1121", "2024-03-01", "2024-03-31").statement_total, -33000);
    // Migrating again changes nothing.
    db::exec(conn, "PRAGMA user_version = 9");
    db::migrate(conn);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM bank_statements").toInt(), 2);
}

}  // namespace

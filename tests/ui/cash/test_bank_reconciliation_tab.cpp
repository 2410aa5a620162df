// The bank reconciliation screen: a statement file imported, matched
// automatically and by hand, and the summary of what stays open.
#include "core/app_clock.h"
#include "modal_watcher.h"
#include "support.h"
#include "table_texts.h"
#include "ui/cash/bank_reconciliation_tab.h"
#include "ui/cash/cash_bank_tab.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <xlsxwriter.h>

namespace {

using testing_support::button_with_text;
using testing_support::expect_prompt;
using testing_support::row_texts;

// Drives the bank reconciliation screen through its buttons and tables against a test database,
// with dialogs answered by a script instead of a person. Each test books journal lines straight
// into the database, writes a statement file to a temporary folder, queues the dialog answers and
// then clicks. Answers have to be queued before the click, because the dialogs open and are
// consumed while it runs. Results are read back from the prompts shown, the table rows, the
// summary label or the stored lines.
class BankReconciliationScreen : public testing_support::DbTest {
protected:
    // The pinned day keeps the expected texts stable: the summary's book balance runs to
    // 30/06/2025, and the June entries fall in the period listed.
    void SetUp() override { app_clock::set_today(QDate(2025, 6, 30)); }
    // Writes one voucher with a single journal line. The voucher type is 'BC' even for numbers
    // like BN001; what makes an entry a receipt or a payment here is the side on which the bank
    // account stands.
    qint64 book(const QString& no, const QString& date, const QString& debit, const QString& credit, double amount) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, ?, 'BC')", {no, date});
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {db::last_insert_id(conn), debit, credit, amount});
        // By now the last insert is the journal line, so this is that line's id and not the
        // voucher's. The call inside the second insert still gave the voucher's id, as it ran
        // before that insert.
        return db::last_insert_id(conn);
    }
    // The bytes are written as given, so each test controls separators and line ends. The QFile
    // closes when it goes out of scope on return, which flushes the content before the screen
    // opens the path. Writing the same name again replaces the file.
    QString file(const QString& name, const QByteArray& bytes) {
        QFile f(tmp.path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // With no answer queued, a file dialog counts as cancelled and a question as No; the tests
    // below rely on both.
    ui::ScriptedPrompts prompts;
};

TEST_F(BankReconciliationScreen, ImportsMatchesAndSumsUp) {
    // Dated in January, this entry is missing from the book table but still counts in the balance:
    // 104,800,000 + 48,000,000 - 500,000 = 152,300,000.
    book("SDDK", "2025-01-01", "112", "411", 104800000);
    book("BC001", "2025-06-10", "112", "131", 48000000);
    book("BN001", "2025-06-20", "331", "112", 500000);

    ui::BankReconciliationTab tab(conn);
    EXPECT_EQ(tab.account_combo->itemData(0).toString(), "112");  // where the bank notes post
    EXPECT_EQ(tab.account_combo->itemData(1).toString(), "1121");
    // Two of the three entries booked: the January one lies before the period shown.
    EXPECT_EQ(tab.book_table->rowCount(), 2);

    // A cancelled file dialog does nothing; a bad file is shown and stores nothing.
    button_with_text(&tab, "Nhập file sao kê (Excel/CSV)...")->click();
    EXPECT_EQ(prompts.count("information"), 0);
    prompts.answer(file("sai.csv", "15/06/2025;Thu;1234.5\n"));
    button_with_text(&tab, "Nhập file sao kê (Excel/CSV)...")->click();
    expect_prompt(
        prompts, "warning", "Lỗi đọc file",
        "Dòng 1 của file sao kê sai.csv: số tiền \"1234.5\" không đọc được (viết dạng 1.234.567,50; âm là tiền ra).");

    // Only the first line has a counterpart in the books: BC001 for the same 48,000,000, dated a
    // day earlier. Neither fee equals BN001's 500,000, so both stay open after the automatic
    // match.
    prompts.answer(file("sao_ke.csv",
                        "Ngày;Diễn giải;Số tiền\n"
                        "11/06/2025;KH A chuyển khoản;48.000.000\n"
                        "15/06/2025;Phí;-1.000.000\n"
                        "16/06/2025;Phí SMS;-200.000\n"));
    button_with_text(&tab, "Nhập file sao kê (Excel/CSV)...")->click();
    expect_prompt(prompts, "information", "Đã nhập", "Đã nhập 3 dòng sao kê.");
    EXPECT_EQ(tab.statement_table->rowCount(), 3);

    button_with_text(&tab, "Tự động khớp")->click();
    expect_prompt(prompts, "information", "Đã khớp tự động", "Đã khớp thêm 1 cặp.");
    EXPECT_EQ(row_texts(tab.statement_table, 0),
              (QStringList{"11/06/2025", "KH A chuyển khoản", "48,000,000", "Đã khớp", "BC001"}));
    EXPECT_EQ(row_texts(tab.statement_table, 1), (QStringList{"15/06/2025", "Phí", "-1,000,000", "Chưa khớp", ""}));
    // BC001 has left the book table once matched, which moves BN001 up to row 0. Its amount is
    // negative because 112 is on the credit side.
    EXPECT_EQ(row_texts(tab.book_table, 0), (QStringList{"20/06/2025", "BN001", "-500,000"}));
    // The statement total is 48,000,000 - 1,000,000 - 200,000 = 46,800,000. The open difference is
    // unmatched books less unmatched statement: -500,000 - (-1,200,000) = 700,000.
    EXPECT_EQ(tab.summary_label->text(),
              "Số dư sổ sách đến 30/06/2025: 152,300,000đ    |    Tổng sao kê trong kỳ: 46,800,000đ    |    Sao kê "
              "chưa khớp: -1,200,000đ (2 dòng)    |    Sổ sách chưa khớp: -500,000đ (1 dòng)    |    Chênh lệch còn "
              "treo: 700,000đ");

    // By hand: both rows needed; then matched and unmatched again.
    button_with_text(&tab, "Khớp thủ công với dòng sao kê đang chọn")->click();
    expect_prompt(prompts, "warning", "Chưa chọn đủ", "Chọn 1 dòng sao kê và 1 dòng sổ sách để khớp.");
    // A match by hand does not need equal amounts: this pairs the -1,000,000 fee with BN001's
    // -500,000.
    tab.statement_table->setCurrentCell(1, 0);
    tab.book_table->setCurrentCell(0, 0);
    button_with_text(&tab, "Khớp thủ công với dòng sao kê đang chọn")->click();
    EXPECT_EQ(tab.book_table->rowCount(), 0);
    EXPECT_EQ(row_texts(tab.statement_table, 1).at(4), "BN001");
    tab.statement_table->setCurrentCell(1, 0);
    button_with_text(&tab, "Bỏ khớp dòng sao kê đang chọn")->click();
    // Unmatching puts the voucher back among the open book rows, so it can be matched again.
    EXPECT_EQ(tab.book_table->rowCount(), 1);
    EXPECT_EQ(row_texts(tab.statement_table, 1).at(3), "Chưa khớp");
}

// Two lines of one day told apart by their amounts alone: the line chosen
// stays chosen when a line of an earlier day comes in above it, and the
// match is made with it, not with its twin now standing in its place.
TEST_F(BankReconciliationScreen, TheLineChosenStaysChosenWhenLinesComeInAboveIt) {
    book("BN001", "2025-06-20", "331", "112", 200000);
    ui::BankReconciliationTab tab(conn);
    const auto import = [&](const QString& name, const QByteArray& lines) {
        prompts.answer(file(name, "Ngày;Diễn giải;Số tiền\n" + lines));
        button_with_text(&tab, "Nhập file sao kê (Excel/CSV)...")->click();
    };
    import("sao_ke.csv", "15/06/2025;Phí;-1.000.000\n15/06/2025;Phí;-200.000\n");
    ASSERT_EQ(tab.statement_table->rowCount(), 2);
    // Row 1 is the -200,000 line. After the next import that line stands at row 2 and row 1 holds
    // the -1,000,000 twin, so a choice kept by row number would land on the wrong line.
    tab.statement_table->setCurrentCell(1, 0);
    // The book row is chosen before the import too, so this choice must also survive the reload
    // for the match below to go through.
    tab.book_table->setCurrentCell(0, 0);
    import("sao_ke_truoc.csv", "13/06/2025;Lãi tiền gửi;5.000\n");
    ASSERT_EQ(tab.statement_table->rowCount(), 3);
    EXPECT_EQ(row_texts(tab.statement_table, ui::chosen_row(tab.statement_table)).at(2), "-200,000");
    button_with_text(&tab, "Khớp thủ công với dòng sao kê đang chọn")->click();
    EXPECT_EQ(row_texts(tab.statement_table, 1), (QStringList{"15/06/2025", "Phí", "-1,000,000", "Chưa khớp", ""}));
    EXPECT_EQ(row_texts(tab.statement_table, 2), (QStringList{"15/06/2025", "Phí", "-200,000", "Đã khớp", "BN001"}));
}

TEST_F(BankReconciliationScreen, IsAPageOfTheCashAndBankSection) {
    ui::CashBankTab section(conn);
    const int last = section.sub_tabs->count() - 1;
    EXPECT_EQ(section.sub_tabs->tabText(last), "Đối chiếu sao kê ngân hàng");
    // The cast gives null for a page of another type, so this checks the widget itself and not
    // just the tab's title.
    EXPECT_TRUE(dynamic_cast<ui::BankReconciliationTab*>(section.sub_tabs->widget(last)));
}

TEST_F(BankReconciliationScreen, AWorkbookWithHiddenRowsSaysHowManyWereLeftOut) {
    // The visible sheet of three lines, one of them hidden.
    const QString path = tmp.path("an.xlsx");
    // The library takes the path as bytes, so the Qt string is first converted to the encoding
    // used for file names.
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "SaoKe");
    // Only dates and amounts are listed. The middle column gets the same text in every row, which
    // serves as its heading in row 0 and as a description below.
    const char* rows[][2] = {
        {"Ngày", "Số tiền"}, {"11/06/2025", "48.000.000"}, {"12/06/2025", "-99.000.000"}, {"15/06/2025", "-1.000.000"}};
    for (int r = 0; r < 4; ++r) {
        worksheet_write_string(ws, r, 0, rows[r][0], nullptr);
        worksheet_write_string(ws, r, 1, "Diễn giải", nullptr);
        worksheet_write_string(ws, r, 2, rows[r][1], nullptr);
    }
    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;
    // Rows count from 0 with the heading, so row 2 is the 12/06/2025 line of -99,000,000.
    worksheet_set_row_opt(ws, 2, LXW_DEF_ROW_HEIGHT, nullptr, &hidden);
    // Closing is what writes the workbook to disk and frees it, so without success here there is
    // no file to import.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    ui::BankReconciliationTab tab(conn);
    prompts.answer(path);
    button_with_text(&tab, "Nhập file sao kê (Excel/CSV)...")->click();
    expect_prompt(prompts, "information", "Đã nhập", "Đã nhập 2 dòng sao kê. Bỏ qua 1 dòng bị ẩn trong bảng tính.");
    // 48,000,000 - 1,000,000 = 47,000,000; had the hidden row been stored, the sum would be
    // -52,000,000.
    EXPECT_EQ(db::scalar(conn, "SELECT SUM(amount) FROM bank_statement_lines").toDouble(), 47000000);
}

// A statement saved month-first is read so and says it; one whose dates
// settle nothing is asked about, stores nothing on No and is read day-first
// on Yes; its opening row without amount is left out, named.
TEST_F(BankReconciliationScreen, TheOrderOfTheDatesIsToldOrAsked) {
    ui::BankReconciliationTab tab(conn);
    tab.account_combo->setCurrentIndex(tab.account_combo->findData("1121"));
    const auto import = [&](const QString& path) {
        prompts.answer(path);
        button_with_text(&tab, "Nhập file sao kê (Excel/CSV)...")->click();
    };
    // Lists the stored dates in the order of insertion. Over an empty table group_concat gives
    // NULL, which reads as an empty string, so "" means nothing was stored.
    const auto days = [&] {
        return db::scalar(conn,
                          "SELECT group_concat(stmt_date, ' ') FROM (SELECT stmt_date FROM bank_statement_lines "
                          "ORDER BY id)")
            .toString();
    };
    import(file("us.csv", "Date;Description;Amount\n6/3/2025;Thu;1.000.000\n6/30/2025;Phí;-22.000\n"));
    // There is no month 30, so 6/30/2025 settles the order for the whole file, and 6/3/2025
    // becomes 3 June instead of 6 March.
    expect_prompt(prompts, "information", "Đã nhập",
                  "Đã nhập 2 dòng sao kê. Ngày trong file được đọc theo thứ tự tháng/ngày/năm: dòng 3 ghi "
                  "'6/30/2025', chỉ đọc được theo thứ tự này.");
    EXPECT_EQ(days(), "2025-06-03 2025-06-30");

    // Emptied so that days() below shows the second file's lines alone.
    db::exec(conn, "DELETE FROM bank_statement_lines");
    // In all three dates both leading numbers are 12 or less, so either order is possible. The
    // opening row counts among the unclear dates although its "-" is no amount and it is not
    // stored.
    const QString open = file("dau_ky.csv",
                              "Ngày;Diễn giải;Số tiền\n01/06/2025;Số dư đầu kỳ;-\n03/06/2025;Thu;1.000.000\n"
                              "05/06/2025;Phí;-11.000\n");
    const QString asked =
        "Ngày của 3 dòng đọc được theo hai cách: dòng 2 (01/06/2025), dòng 3 (03/06/2025), dòng 4 (05/06/2025). "
        "Không ngày nào trong file cho biết file ghi ngày/tháng/năm hay tháng/ngày/năm.\n\nPhần mềm sẽ đọc theo "
        "ngày/tháng/năm (dòng 2: 01/06/2025 là ngày 01/06/2025). Nếu file được lưu từ bảng tính đặt theo kiểu Mỹ "
        "(tháng/ngày/năm), hãy chọn Không, ghi ngày dạng yyyy-mm-dd rồi nhập lại.\n\nNhập theo ngày/tháng/năm?";
    import(open);
    expect_prompt(prompts, "question", "Thứ tự ngày và tháng", asked);
    EXPECT_EQ(days(), "");
    // Answers are used in the order queued: the path for the file dialog, then Yes for the
    // question.
    prompts.answer(open);
    prompts.answer(true);
    button_with_text(&tab, "Nhập file sao kê (Excel/CSV)...")->click();
    expect_prompt(prompts, "information", "Đã nhập",
                  "Đã nhập 2 dòng sao kê. Ngày trong file được đọc theo thứ tự ngày/tháng/năm như đã chọn (3 dòng đọc "
                  "được theo hai cách: dòng 2 (01/06/2025), dòng 3 (03/06/2025), dòng 4 (05/06/2025)). Bỏ qua dòng 2 "
                  "(số dư đầu kỳ, không có số tiền).");
    EXPECT_EQ(days(), "2025-06-03 2025-06-05");
}

// The lines are stored off the window's thread: while another save holds
// the data file, the window goes on and the store's own window comes; once
// that save ends, the statement is stored whole.
TEST_F(BankReconciliationScreen, TheLinesAreStoredOffTheWindowsThread) {
    ui::BankReconciliationTab tab(conn);
    tab.account_combo->setCurrentIndex(tab.account_combo->findData("1121"));
    auto other = db::get_connection();
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so the import on the other connection has
    // to wait until this one commits.
    other->exec("BEGIN IMMEDIATE");
    // The lock is released only from this callback, when the waiting window appears. That ties the
    // import's success to the window being shown while the store is held up.
    const testing_support::WhenShown window(ui::WRITE_WINDOW_NAME, [&](QWidget*) { other->exec("COMMIT"); });
    prompts.answer(file("vn.csv", "Ngày;Diễn giải;Số tiền\n03/06/2025;Thu;1.000.000\n15/06/2025;Phí;-11.000\n"));
    button_with_text(&tab, "Nhập file sao kê (Excel/CSV)...")->click();
    EXPECT_TRUE(window.seen);
    expect_prompt(prompts, "information", "Đã nhập", "Đã nhập 2 dòng sao kê.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM bank_statement_lines").toInt(), 2);
}

TEST_F(BankReconciliationScreen, AStatementImportedTwiceIsStoredOnceAndAnImportCanBeRemoved) {
    // The time of day matters here as well: the question before a removal quotes when the import
    // was made, 30/06/2025 10:15.
    app_clock::set_now(QDateTime(QDate(2025, 6, 30), QTime(10, 15)));
    book("BC001", "2025-06-10", "1121", "131", 48000000);
    const QByteArray june =
        "Ngày;Diễn giải;Số tiền\n"
        "11/06/2025;KH A chuyển khoản;48.000.000\n"
        "15/06/2025;Phí;-1.000.000\n"
        "16/06/2025;Phí SMS;-200.000\n";
    ui::BankReconciliationTab tab(conn);
    tab.account_combo->setCurrentIndex(tab.account_combo->findData("1121"));
    const auto import = [&](const QString& path) {
        prompts.answer(path);
        button_with_text(&tab, "Nhập file sao kê (Excel/CSV)...")->click();
    };
    import(file("sao_ke.csv", june));
    expect_prompt(prompts, "information", "Đã nhập", "Đã nhập 3 dòng sao kê.");

    // Again: nothing stored, each line left out named; the total stays.
    import(file("sao_ke.csv", june));
    // A line counts as already stored when date, amount and description all agree with a stored
    // one.
    expect_prompt(prompts, "information", "Đã nhập",
                  "Đã nhập 0 dòng sao kê. Bỏ qua 3 dòng đã có từ trước (cùng ngày, số tiền và diễn giải với dòng đã "
                  "nhập):\n- 11/06/2025 | KH A chuyển khoản | 48,000,000\n- 15/06/2025 | Phí | -1,000,000\n"
                  "- 16/06/2025 | Phí SMS | -200,000");
    EXPECT_EQ(tab.statement_table->rowCount(), 3);
    EXPECT_TRUE(tab.summary_label->text().contains("Tổng sao kê trong kỳ: 46,800,000đ"));

    // The month's statement over the same days adds its new line alone.
    import(file("sao_ke_thang6.csv", june + "25/06/2025;Phí quản lý tài khoản;-300.000\n"));
    // Only the start is compared, since the message goes on to list the three skipped lines. The
    // one new line is all that belongs to this second import, which the removal below depends on.
    EXPECT_TRUE(prompts.last()->text.startsWith("Đã nhập 1 dòng sao kê. Bỏ qua 3 dòng đã có từ trước"));
    ASSERT_EQ(tab.statement_table->rowCount(), 4);
    button_with_text(&tab, "Tự động khớp")->click();
    expect_prompt(prompts, "information", "Đã khớp tự động", "Đã khớp thêm 1 cặp.");

    // No line chosen; a line of the import holding the matched one: refused
    // as it is, nothing asked.
    const auto remove = [&] { button_with_text(&tab, "Xóa lần nhập sao kê của dòng đang chọn")->click(); };
    tab.statement_table->setCurrentCell(-1, -1);
    remove();
    expect_prompt(prompts, "warning", "Chưa chọn dòng",
                  "Chọn 1 dòng của sao kê cần xóa: mọi dòng của lần nhập chứa nó sẽ bị xóa.");
    // Row 1 is itself unmatched; the refusal comes from row 0 of the same import, which was
    // matched with BC001.
    tab.statement_table->setCurrentCell(1, 0);
    remove();
    expect_prompt(prompts, "warning", "Không thể xóa sao kê",
                  "Sao kê này có 1 dòng đã khớp với sổ sách, không xóa được; hãy bỏ khớp các dòng đó (nút 'Bỏ khớp "
                  "dòng sao kê đang chọn') rồi xóa lại.");
    EXPECT_EQ(prompts.count("question"), 0);

    // The month's import: asked, kept on No, gone on Yes.
    tab.statement_table->setCurrentCell(3, 0);
    remove();
    const QString asked =
        "Xóa cả 1 dòng sao kê của lần nhập lúc 30/06/2025 10:15 từ file sao_ke_thang6.csv (ngày 25/06/2025 đến "
        "25/06/2025, tổng -300,000đ)? Các dòng này chưa khớp với sổ sách; có thể nhập lại file sau.";
    expect_prompt(prompts, "question", "Xóa sao kê đã nhập", asked);
    EXPECT_EQ(tab.statement_table->rowCount(), 4);
    prompts.answer(true);
    tab.statement_table->setCurrentCell(3, 0);
    remove();
    expect_prompt(prompts, "information", "Đã xóa", "Đã xóa 1 dòng sao kê.");
    EXPECT_EQ(tab.statement_table->rowCount(), 3);
    // With the -300,000 line gone, the total returns from 46,500,000 to 46,800,000.
    EXPECT_TRUE(tab.summary_label->text().contains("Tổng sao kê trong kỳ: 46,800,000đ"));

    // Imported again, it comes back whole.
    import(file("sao_ke_thang6.csv", june + "25/06/2025;Phí quản lý tài khoản;-300.000\n"));
    // A removed line no longer counts as already stored, so it is taken in again, while the three
    // June lines still present are not doubled: 3 + 1 = 4.
    EXPECT_EQ(tab.statement_table->rowCount(), 4);
}

}  // namespace

// The import screen and the branch exchange screen, driven through their
// buttons against a real database, on files the tests write.
#include "core/app_clock.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "ui/admin/branch_transfer_tab.h"
#include "ui/admin/import_excel_tab.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <xlsxwriter.h>

namespace {

// Clicks the real buttons of the import and branch screens and compares three things: the report
// on the screen, the prompts shown and the rows in the database. Each file is written to the
// temporary folder and its path queued in prompts, which hands out answers in the order they were
// queued; a dialog with nothing queued acts as cancelled. Steps within a test share one database
// and build on each other, so later counts include the vouchers posted earlier. Clearing prompts
// before a step makes asked[0] the first dialog of that step.
class ImportScreens : public testing_support::DbTest {
protected:
    // The last day of a long month in a leap year makes the step back by one month land on a day
    // that does not exist, so the branch screen's default start has to fall back to 29 February.
    void SetUp() override { app_clock::set_today(QDate(2024, 3, 31)); }

    // The file is flushed and closed when the local QFile goes out of scope, so the returned path
    // can be read at once. The text is UTF-8 without a byte order mark, and writing a name again
    // replaces the earlier content.
    QString write(const QString& name, const QString& text) {
        QFile file(tmp.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return file.fileName();
    }
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }

    ui::ScriptedPrompts prompts;
};

TEST_F(ImportScreens, TemplatesAndImportsOfEachKind) {
    ui::ImportExcelTab screen(conn);
    EXPECT_EQ(screen.kind_combo->currentText(), "Danh mục tài khoản");
    EXPECT_EQ(screen.kind_combo->count(), 4);
    EXPECT_TRUE(screen.result_text->toPlainText().isEmpty());
    EXPECT_TRUE(screen.result_text->isReadOnly());

    // The template of the voucher kind.
    screen.kind_combo->setCurrentIndex(3);
    EXPECT_EQ(screen.kind_combo->currentText(), "Chứng từ (PT/PC/PKT)");
    // A workbook by default (the extension added when none is typed), or
    // the CSV form.
    for (const auto& [typed, saved] :
         {std::pair{tmp.path("mau"), tmp.path("mau.xlsx")}, std::pair{tmp.path("mau.csv"), tmp.path("mau.csv")}}) {
        // Without the clear, asked[0] in the second round would still be the save dialog of the
        // first.
        prompts.clear();
        prompts.answer(typed);
        QTest::mouseClick(screen.template_button, Qt::LeftButton);
        EXPECT_EQ(prompts.asked[0].kind, "save_file");
        EXPECT_EQ(prompts.asked[0].title, "Lưu file mẫu");
        EXPECT_EQ(prompts.asked[0].text, "mau_vouchers.xlsx");
        EXPECT_EQ(prompts.last()->title, "Thành công");
        EXPECT_EQ(prompts.last()->text, "Đã lưu file mẫu:\n" + saved);
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The first bytes show which format was really written: a CSV file opens with the UTF-8
        // byte order mark, while a workbook is a ZIP archive and opens with "PK".
        EXPECT_EQ(file.read(3), saved.endsWith(".csv") ? QByteArray("\xEF\xBB\xBF") : QByteArray("PK\x03"));
    }

    // Items: twelve good rows and an empty name on file row 5.
    QString items = "Mã hàng,Tên hàng,Đơn vị tính,TK hạch toán\n";
    // The header is file row 1, so item i stands on row i + 1 and the nameless item 4 on row 5.
    // Both "%1" marks take the same two-digit number, for example "HH07,Hàng 07,kg". The rows stop
    // before the fourth column of the header, and the import accepts them that way.
    for (int i = 1; i <= 13; ++i)
        items += i == 4 ? QString("HH04,,kg\n") : QString("HH%1,Hàng %1,kg\n").arg(i, 2, 10, QChar('0'));
    screen.kind_combo->setCurrentIndex(1);
    prompts.clear();
    prompts.answer(write("hang.csv", items));
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked[0].kind, "open_file");
    EXPECT_EQ(prompts.asked[0].title, "Chọn file Danh mục hàng hóa");
    EXPECT_EQ(screen.result_text->toPlainText(),
              "Đã import thành công: 12 dòng.\nCó 1 dòng lỗi:\n  - Dòng 5: Thiếu Mã hàng hoặc Tên hàng.");
    EXPECT_EQ(prompts.last()->title, "Hoàn tất");
    EXPECT_EQ(prompts.last()->text, "Import xong: 12 dòng thành công, 1 dòng lỗi.");

    // A file that cannot be imported keeps the last report; a cancelled
    // dialog does nothing.
    prompts.clear();
    // The content is the same as that of the good file, so the refusal can only come from the
    // extension.
    prompts.answer(write("hang.xls", items));
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->title, "Lỗi import");
    EXPECT_EQ(prompts.last()->text, "Chỉ hỗ trợ file .xlsx hoặc .csv.");
    EXPECT_TRUE(screen.result_text->toPlainText().startsWith("Đã import thành công: 12 dòng."));
    prompts.clear();
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    // The one prompt is the file dialog itself; no error or closing message follows a cancel.
    EXPECT_EQ(prompts.asked.size(), 1u);

    // A file of the header alone.
    screen.kind_combo->setCurrentIndex(2);
    prompts.answer(write("dt.csv", "Mã,Tên\n"));
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    EXPECT_EQ(screen.result_text->toPlainText(), "Đã import thành công: 0 dòng.");
    EXPECT_EQ(prompts.last()->text, "Import xong: 0 dòng thành công, 0 dòng lỗi.");

    // Vouchers count vouchers; one refused at posting is listed by its number.
    db::exec(conn, "DELETE FROM settings WHERE key='current_username'");
    // The lock divides the file below: PC001 of 5 January falls in the closed period and is
    // refused, while PT001 of 5 February comes after it and is posted.
    db::set_locked_until(conn, "2024-01-31");
    screen.kind_combo->setCurrentIndex(3);
    // The three rows numbered PT001 form one voucher with three lines, so the report says 1
    // although four data rows were read.
    prompts.answer(write("ct.csv",
                         "Loại,Số,Ngày,Nợ,Có,Tiền\n"
                         "PT,PT001,2024-02-05,111,711,100\n"
                         "PT,PT001,2024-02-05,111,511,200\n"
                         "PT,PT001,2024-02-05,111,3331,20\n"
                         "PC,PC001,2024-01-05,642,111,50\n"));
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    EXPECT_EQ(
        screen.result_text->toPlainText(),
        "Đã import thành công: 1 dòng.\nCó 1 dòng lỗi:\n  - Dòng PC001: Ngày 05/01/2024 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(vouchers(), 1);
    EXPECT_TRUE(db::query_one(conn, "SELECT created_by FROM vouchers")->is_null("created_by"));

    // What the forms would have asked is listed beside the vouchers posted.
    prompts.answer(write("ct2.csv",
                         "Loại,Số,Ngày,Nợ,Có,Tiền,Diễn giải,Đối tượng,Thuế suất,Giá trị chưa thuế\n"
                         "PC,PC002,2024-02-06,1331,111,400000,Thuế,,8,4000000\n"));
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    EXPECT_EQ(screen.result_text->toPlainText(),
              "Đã import thành công: 1 dòng.\nCần xem lại 1 điểm:\n  - Chứng từ PC002: Đã ghi sổ, nhưng dòng 2: thuế "
              "suất 8% trên giá trị chưa thuế 4,000,000 là 320,000 đồng, dòng ghi 400,000 đồng.");
    EXPECT_EQ(prompts.last()->text,
              "Import xong: 1 dòng thành công, 0 dòng lỗi. Có 1 điểm cần xem lại (xem danh sách).");
}

// A file's dates with slashes are read in one order: the file's where one of
// them tells it; else the order taken is asked, with the rows that read two
// ways, before anything is posted; a file mixing the two is refused. A
// month-first file once put "6/7/2025" on 6 July and refused "6/15/2025".
TEST_F(ImportScreens, DatesWithSlashesAreReadInTheFilesOneOrder) {
    ui::ImportExcelTab screen(conn);
    screen.kind_combo->setCurrentIndex(3);
    // Puts every voucher in the books into one string ordered by number, such as
    // "PC001=2025-06-07", so that a single comparison shows how each date was read.
    const auto dates = [&] {
        return db::scalar(conn,
                          "SELECT group_concat(voucher_no || '=' || voucher_date, ' ') FROM "
                          "(SELECT voucher_no, voucher_date FROM vouchers ORDER BY voucher_no)")
            .toString();
    };
    const QString header = "Loại,Số,Ngày,Nợ,Có,Tiền\n";

    // Saved by a spreadsheet set to English (United States).
    prompts.answer(write("us.csv", header + "PC,PC001,6/7/2025,642,111,100\nPC,PC002,6/15/2025,642,111,200\n"
                                            "PC,PC003,5/3/2025,642,111,300\n"));
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_EQ(dates(), "PC001=2025-06-07 PC002=2025-06-15 PC003=2025-05-03");
    EXPECT_EQ(screen.result_text->toPlainText(),
              "Đã import thành công: 3 dòng.\nNgày trong file được đọc theo thứ tự tháng/ngày/năm: dòng 3 ghi "
              "'6/15/2025', chỉ đọc được theo thứ tự này.");

    // Nothing tells: asked, with the rows; declining posts nothing.
    const QString both = write("both.csv", header +
                                               "PC,PC004,6/7/2025,642,111,100\nPC,PC005,2025-08-01,642,111,"
                                               "100\nPC,PC006,5/3/2025,642,111,300\n");
    prompts.clear();
    prompts.answer(both);
    prompts.answer(false);
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    // This must be an ASSERT, because the lines after it dereference the question that it proves
    // was asked.
    ASSERT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(prompts.last("question")->title, "Thứ tự ngày và tháng");
    EXPECT_EQ(prompts.last("question")->text,
              "Ngày của 2 dòng đọc được theo hai cách: dòng 2 (6/7/2025), dòng 4 (5/3/2025). Không ngày nào trong "
              "file cho biết file ghi ngày/tháng/năm hay tháng/ngày/năm.\n\nPhần mềm sẽ đọc theo ngày/tháng/năm (dòng "
              "2: 6/7/2025 là ngày 06/07/2025). Nếu file được lưu từ bảng tính đặt theo kiểu Mỹ (tháng/ngày/năm), hãy "
              "chọn Không, ghi ngày dạng yyyy-mm-dd rồi nhập lại.\n\nNhập theo ngày/tháng/năm?");
    // The three vouchers are those of the first file. Even PC005, whose date was never in doubt,
    // is not posted when the question is declined.
    EXPECT_EQ(vouchers(), 3);
    prompts.clear();
    prompts.answer(both);
    prompts.answer(true);
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    // Read day first, 6/7/2025 is now 6 July and 5/3/2025 is 5 March, while the ISO date stays as
    // written. Only the end is compared because the first file's vouchers come before these.
    EXPECT_TRUE(dates().endsWith("PC004=2025-07-06 PC005=2025-08-01 PC006=2025-03-05")) << dates().toStdString();
    EXPECT_TRUE(screen.result_text->toPlainText().endsWith(
        "Ngày trong file được đọc theo thứ tự ngày/tháng/năm như đã chọn (2 dòng đọc được theo hai cách: dòng 2 "
        "(6/7/2025), dòng 4 (5/3/2025))."));

    // Both orders in one file: no one order reads it.
    prompts.clear();
    // 15/6 can only be day first and 6/15 only month first. The file is refused as a whole, not
    // row by row, so the count stays at the six vouchers of the two earlier imports.
    prompts.answer(write("mixed.csv", header + "PC,PC007,15/6/2025,642,111,100\nPC,PC008,6/15/2025,642,111,100\n"));
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->title, "Lỗi import");
    EXPECT_EQ(prompts.last()->text,
              "Ngày trong file được ghi theo hai thứ tự: dòng 2 (15/6/2025) chỉ đọc được là ngày/tháng/năm, dòng 3 "
              "(6/15/2025) chỉ đọc được là tháng/ngày/năm. Không nhập được file: hãy ghi mọi ngày theo một thứ tự "
              "(hoặc dạng yyyy-mm-dd) rồi nhập lại.");
    EXPECT_EQ(vouchers(), 6);
}

TEST_F(ImportScreens, BranchExportAndImport) {
    ui::BranchTransferTab screen(conn);
    ASSERT_EQ(screen.tabs->count(), 2);
    EXPECT_EQ(screen.tabs->tabText(0), "Xuất dữ liệu chi nhánh");
    EXPECT_EQ(screen.tabs->tabText(1), "Nhận dữ liệu chi nhánh");
    EXPECT_EQ(screen.tabs->currentIndex(), 0);
    ui::ExportBranchTab& out = *screen.export_tab;
    EXPECT_EQ(out.from_date->date(), QDate(2024, 2, 29));  // 31 March: the last day of February
    EXPECT_EQ(out.to_date->date(), QDate(2024, 3, 31));
    EXPECT_TRUE(out.result_label->text().isEmpty());

    // The voucher's date lies inside the default period of 29 February to 31 March, so the export
    // below finds exactly this one.
    voucher_approval::submit_or_post(conn, "PT", "PT001", "2024-03-05", QString("Thu"), std::nullopt,
                                     {{"111", "711", 250}}, std::nullopt);
    // Cancelled: nothing written, nothing shown.
    QTest::mouseClick(out.export_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Lưu file dữ liệu chi nhánh");
    // The proposed file name is built from the two dates of the period, in ISO form.
    EXPECT_EQ(prompts.asked[0].text, "chi_nhanh_2024-02-29_2024-03-31.json");

    const QString path = tmp.path("cn.json");
    prompts.answer(path);
    QTest::mouseClick(out.export_button, Qt::LeftButton);
    EXPECT_EQ(out.result_label->text(), "Đã xuất 1 chứng từ vào: " + path);
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_EQ(prompts.last()->text, "Đã xuất 1 chứng từ.");

    // A failed write is shown and keeps the last result.
    prompts.answer(tmp.path("khong/co/thu_muc.json"));
    QTest::mouseClick(out.export_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Không thể xuất file");
    EXPECT_EQ(out.result_label->text(), "Đã xuất 1 chứng từ vào: " + path);

    // A from date after the to date exports an empty list.
    out.from_date->setDate(QDate(2024, 4, 1));
    prompts.answer(tmp.path("rong.json"));
    QTest::mouseClick(out.export_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->text, "Đã xuất 0 chứng từ.");

    ui::ImportBranchTab& in = *screen.import_tab;
    prompts.clear();
    // The file goes back into the books it was exported from. PT001 is already there with the same
    // type and date, so it is skipped as a duplicate and not counted as an error.
    prompts.answer(path);
    QTest::mouseClick(in.import_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked[0].title, "Chọn file dữ liệu chi nhánh");
    EXPECT_EQ(in.result_text->toPlainText(), "Đã nhập: 0 chứng từ mới.\nBỏ qua (đã tồn tại): 1 chứng từ.");
    EXPECT_EQ(prompts.last()->title, "Hoàn tất");
    EXPECT_EQ(prompts.last()->text, "Đã nhập 0, bỏ qua 1, lỗi 0.");

    // PT001 is dated 6 March here but 5 March in the books. The same number with another date is a
    // conflict, so it is listed as an error and not quietly skipped. PC9 is still posted, as one
    // refused voucher does not hold back the rest of the file.
    prompts.answer(write("loi.json",
                         R"({"vouchers": [{"voucher_no": "PT001", "voucher_date": "2024-03-06", "voucher_type": "PT",
                                           "lines": [{"debit_account": "111", "credit_account": "131", "amount": 250}]},
                                          {"voucher_no": "PC9", "voucher_date": "2024-03-06", "voucher_type": "PC",
                                           "lines": [{"debit_account": "642", "credit_account": "111", "amount": 5}]}]})"));
    QTest::mouseClick(in.import_button, Qt::LeftButton);
    EXPECT_EQ(in.result_text->toPlainText(),
              "Đã nhập: 1 chứng từ mới.\nBỏ qua (đã tồn tại): 0 chứng từ.\nLỗi: 1 chứng từ:\n"
              "  - PT001: Số chứng từ 'PT001' đã có trong sổ với loại hoặc ngày khác.");
    EXPECT_EQ(prompts.last()->text, "Đã nhập 1, bỏ qua 0, lỗi 1.");

    // A refused file keeps the last report.
    const QString report = in.result_text->toPlainText();
    // This is valid JSON with the wrong shape: a number where the list of vouchers belongs. The
    // file is refused before any voucher is looked at, so no counts are produced and the old
    // report stays.
    prompts.answer(write("hong.json", "{\"vouchers\": 5}"));
    QTest::mouseClick(in.import_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->title, "Lỗi");
    EXPECT_EQ(prompts.last()->text,
              "File dữ liệu chi nhánh hong.json không hợp lệ: 'vouchers' của file phải là một danh sách.");
    EXPECT_EQ(in.result_text->toPlainText(), report);
}

}  // namespace

namespace {

TEST_F(ImportScreens, AWorkbookWithAHiddenRowSaysHowManyWereLeftOut) {
    const QString book = tmp.path("tk.xlsx");
    // The library takes the name as bytes, so the path is converted to the encoding the file
    // system uses.
    lxw_workbook* wb = workbook_new(QFile::encodeName(book).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "TaiKhoan");
    const char* rows[][2] = {{"Mã TK", "Tên"}, {"1181", "Hiện"}, {"1182", "Ẩn"}};
    for (int r = 0; r < 3; ++r) {
        worksheet_write_string(ws, r, 0, rows[r][0], nullptr);
        worksheet_write_string(ws, r, 1, rows[r][1], nullptr);
    }
    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;
    // Rows are counted from 0 here, so row 2 is the account 1182. Its cells stay in the sheet with
    // their values; only the row's hidden flag tells the import to leave it out.
    worksheet_set_row_opt(ws, 2, LXW_DEF_ROW_HEIGHT, nullptr, &hidden);
    // Closing is what writes the workbook to disk and frees it, so it has to come before the
    // import, and wb and ws must not be used afterwards.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    ui::ImportExcelTab screen(conn);
    // The kind is left at the screen's first entry, the chart of accounts, which is what the two
    // columns of the sheet hold.
    prompts.answer(book);
    QTest::mouseClick(screen.import_button, Qt::LeftButton);
    EXPECT_EQ(screen.result_text->toPlainText(), "Đã import thành công: 1 dòng.\nBỏ qua 1 dòng bị ẩn trong bảng tính.");
    // Looking for both codes and finding one confirms that the hidden account was really not
    // stored, and not merely reported as left out.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM accounts WHERE code IN ('1181', '1182')").toInt(), 1);
}

}  // namespace

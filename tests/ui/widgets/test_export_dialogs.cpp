/*
 * Each test queues a scripted answer for the save prompt, runs a PDF or Excel export of a small
 * table or a piece of HTML, then checks two things: the prompts that were recorded and the file
 * that was written, read back through its text, cells or printed bars. The answer must be queued
 * before the export is called, because the export asks for its path while it runs. The progress
 * hook is state outside the fixture, so a test that sets it also resets it before the locals it
 * captured go away.
 */
#include "core/app_clock.h"
#include "core/barcode_code39.h"
#include "core/db_company.h"
#include "export_file_reader.h"
#include "support.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

using testing_support::DbTest;

namespace {

// The four rows of the starting table cover the kinds of cell an export must tell apart: codes
// with leading zeros, money items with and without decimals, a negative amount, markup characters
// in text and cells with no item. Tests that need another shape empty the table first.
class ExportDialogsTest : public DbTest {
protected:
    void SetUp() override {
        // The signature block prints the current date, so it is pinned here: the PDF test expects
        // "Ngày 05 tháng 03 năm 2024".
        app_clock::set_today(QDate(2024, 3, 5));
        table.setColumnCount(4);
        table.setHorizontalHeaderLabels({"Số hiệu TK", "Tên tài khoản", "Số tiền", "Ghi chú"});
        add_row({"1111", "Tiền Việt Nam", ui::money_item(1855556), nullptr});
        add_row({"000", "TK trung gian <SDĐK>", ui::money_item(-1500), "âm"});
        add_row({"3331", "Thuế GTGT & phí", ui::money_item(12.5, 2), nullptr});
        // An ordinary text item, marked as a figure by nothing but its right alignment. The Excel
        // test expects C11 to be the number 500, while the left-aligned "0101234567" beside it
        // stays text.
        auto* plain_amount = new QTableWidgetItem("500");
        plain_amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        add_row({"0101234567", "Mã số thuế", plain_amount, nullptr});
    }
    // The implicit constructors let one braced list mix texts, ready-made items and gaps. The
    // nullptr_t overload is needed: a bare nullptr converts equally well to both pointer types,
    // and the call would be ambiguous without it.
    struct Cell {
        Cell(const char* t) : text(t) {}
        Cell(QTableWidgetItem* i) : item(i) {}
        Cell(std::nullptr_t) {}
        const char* text = nullptr;
        QTableWidgetItem* item = nullptr;
    };
    // Appends one row. The table takes ownership of each item, so an item must be freshly made for
    // every call and never passed twice. A nullptr cell gets no item at all, which is a different
    // case from an item with empty text.
    void add_row(std::initializer_list<Cell> cells) {
        const int r = table.rowCount();
        table.setRowCount(r + 1);
        int c = 0;
        for (const Cell& cell : cells) {
            if (cell.item)
                table.setItem(r, c, cell.item);
            else if (cell.text)
                table.setItem(r, c, new QTableWidgetItem(QString::fromUtf8(cell.text)));
            // Counts gaps as well, so a nullptr in the middle of a row still keeps the later cells
            // in their own columns.
            ++c;
        }
    }
    // Fills in what the report heading and the signatures draw on. Tests find these names in the
    // output, and "Lê Văn Đốc" also serves as the mark that the signatures reached the last page.
    void set_company() {
        db::set_current_username(conn, "admin");
        db::set_company_info(conn, "Công ty TNHH Sao Mai", "12 Lê Lợi, Hà Nội", "0101234567", "Lê Văn Đốc",
                             "Trần Thị Trưởng", "Nguyễn Văn Lập");
    }
    // Looks at the last prompt, so a message shown after the success notice fails the check too.
    // The ASSERT guards the dereferences below it; when it fails it leaves this helper only, and
    // the calling test goes on.
    void expect_success(const QString& done, const QString& path) {
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, "information");
        EXPECT_EQ(prompts.last()->title, "Thành công");
        EXPECT_EQ(prompts.last()->text, done + "\n" + path);
    }
    // Counts over all prompts recorded so far, so a test that checks two failures must call
    // prompts.clear() between them or the count of "critical" would be 2.
    void expect_failure_named(const QString& path) {
        EXPECT_EQ(prompts.count("information"), 0);
        ASSERT_EQ(prompts.count("critical"), 1);
        EXPECT_EQ(prompts.last("critical")->title, "Lỗi xuất file");
        // The message is expected to show the path with the platform's own separators, so the path
        // built with "/" is converted before the comparison.
        EXPECT_TRUE(prompts.last("critical")->text.contains(QDir::toNativeSeparators(path)));
        for (const auto& a : prompts.asked) EXPECT_FALSE(a.title.contains("Thành công"));
    }
    // A path that nobody, root included, can write: its folder is a file.
    QString unwritable(const QString& name) {
        const QString blocker = tmp.path("blocker");
        QFile f(blocker);
        if (f.open(QIODevice::WriteOnly)) f.write("x");
        return blocker + "/" + name;
    }

    ui::ScriptedPrompts prompts;
    QWidget parent;
    QTableWidget table;
};

TEST_F(ExportDialogsTest, PdfHoldsHeadingTitleTableDateAndSignatures) {
    set_company();
    // Chosen without a suffix on purpose: the export has to add ".pdf" itself, and both the
    // success message and the file must carry the completed name.
    const QString chosen = tmp.path("so cai");
    prompts.answer(chosen);
    ui::export_table_to_pdf(&parent, &table, "BẢNG CÂN ĐỐI TÀI KHOẢN", "Năm 2024", "bang_can_doi.pdf", &conn,
                            "Mẫu số F01-DNN");

    const auto ask = prompts.asked.front();
    EXPECT_EQ(ask.kind, "save_file");
    EXPECT_EQ(ask.title, "Lưu file PDF");
    EXPECT_EQ(ask.text, "bang_can_doi.pdf");
    const QString path = chosen + ".pdf";
    expect_success("Đã xuất file PDF:", path);

    EXPECT_EQ(export_reader::pdf_pages(path), 1);
    const QString text = export_reader::pdf_flat_text(path);
    // "<SDĐK>" and "& phí" must come out literally, not be taken for markup. The amounts are
    // checked as displayed: 12.5 made with two decimals prints as "12.50".
    for (const char* expected : {"Công ty TNHH Sao Mai",
                                 "12 Lê Lợi, Hà Nội",
                                 "MST: 0101234567",
                                 "Mẫu số F01-DNN",
                                 "Ban hành theo Thông tư 133/2016/TT-BTC",
                                 "ngày 26/8/2016 của Bộ Tài chính",
                                 "BẢNG CÂN ĐỐI TÀI KHOẢN",
                                 "Năm 2024",
                                 "Số hiệu TK",
                                 "Tên tài khoản",
                                 "Số tiền",
                                 "Ghi chú",
                                 "Tiền Việt Nam",
                                 "1,855,556",
                                 "TK trung gian <SDĐK>",
                                 "-1,500",
                                 "Thuế GTGT & phí",
                                 "12.50",
                                 "0101234567",
                                 "Ngày 05 tháng 03 năm 2024",
                                 "NGƯỜI LẬP BIỂU",
                                 "KẾ TOÁN TRƯỞNG",
                                 "GIÁM ĐỐC",
                                 "(Ký, họ tên, đóng dấu)",
                                 "Nguyễn Văn Lập",
                                 "Trần Thị Trưởng",
                                 "Lê Văn Đốc"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // Part of the hint shown in place of the company name when none is set; it must not appear
    // once there is one.
    EXPECT_FALSE(text.contains("Chưa cấu hình"));
}

TEST_F(ExportDialogsTest, PdfWithoutConnectionShowsTheHintAndLongTablesRunOn) {
    // With the four starting rows and the closing one this makes 155 rows, enough to need a second
    // page. The closing row has a text of its own, so finding it proves the table was not cut at a
    // page break.
    for (int i = 0; i < 150; ++i) add_row({"HH", "Dòng", ui::money_item(i), nullptr});
    add_row({"CUỐI", "Dòng cuối bảng", nullptr, nullptr});
    // The suffix in capitals counts as a PDF suffix already: the file is expected under exactly
    // this name, with no second ".pdf" added.
    prompts.answer(tmp.path("dai.PDF"));
    ui::export_table_to_pdf(&parent, &table, "SỔ DÀI");

    EXPECT_EQ(prompts.asked.front().text, "bao_cao.pdf");
    const QString path = tmp.path("dai.PDF");
    expect_success("Đã xuất file PDF:", path);
    EXPECT_GT(export_reader::pdf_pages(path), 1);
    const QString text = export_reader::pdf_flat_text(path);
    EXPECT_TRUE(text.contains("(Chưa cấu hình tên đơn vị - vào Hệ thống > Thông tin đơn vị để điền)"));
    EXPECT_TRUE(text.contains("Dòng cuối bảng"));
    EXPECT_TRUE(text.contains("GIÁM ĐỐC"));
}

// Every page of the PDF read back: its text, without the page number Qt
// prints at its foot.
QStringList page_texts(const QString& path) {
    // The result of load is not looked at: a file that cannot be read has no pages and gives an
    // empty list, so callers check for that or load the file themselves first.
    QPdfDocument doc;
    doc.load(path);
    QStringList pages;
    for (int p = 0; p < doc.pageCount(); ++p) {
        // Collapsing and trimming the whitespace puts the page number at the very end of the
        // string, where the pattern below is anchored.
        QString text = doc.getAllText(p).text().simplified();
        // "Lê Văn Đốc 2" becomes "Lê Văn Đốc", and a page holding nothing but "3" becomes empty,
        // which is how a blank page is recognised. Digits that end the report's own text would be
        // removed as well.
        text.remove(QRegularExpression(QStringLiteral("\\s*\\d+$")));
        pages << text;
    }
    return pages;
}

TEST_F(ExportDialogsTest, WideReportsTurnTheirPageAndKeepDatesNumbersAndFiguresWhole) {
    // Ten columns: printed across the length of an A4 page, every date,
    // voucher number and figure on one line; the descriptions wrap.
    table.clear();
    // clear() empties the cells and headers but keeps the table's dimensions, so the old rows have
    // to be dropped separately.
    table.setRowCount(0);
    table.setColumnCount(10);
    table.setHorizontalHeaderLabels(
        {"Ngày CT", "Số CT", "Diễn giải", "TK Nợ", "TK Có", "Số tiền", "Dư Nợ", "Dư Có", "Ngày HĐ", "Ghi chú"});
    for (int r = 0; r < 4; ++r)
        add_row({"05/03/2024", "HDBH2403001",
                 "Thu tiền bán hàng của khách lẻ theo hóa đơn số 0001234 cho công ty TNHH Thương mại ABC", "1111",
                 "5111", ui::money_item(2498100611234), ui::money_item(1234567890), ui::money_item(98765432100),
                 "06/03/2024", "Ghi chú về nghiệp vụ"});
    const QString path = tmp.path("rong.pdf");
    prompts.answer(path);
    ui::export_table_to_pdf(&parent, &table, "SỔ CHI TIẾT");
    QPdfDocument doc;
    ASSERT_EQ(doc.load(path), QPdfDocument::Error::None);
    const QSizeF page = doc.pagePointSize(0);
    EXPECT_GT(page.width(), page.height());
    // The long side of A4 is 297 mm, and 297 / 25.4 * 72 is about 842 points; US Letter would give
    // 792.
    EXPECT_NEAR(page.width(), 842, 2);  // A4 whatever the locale
    // A value broken over two lines would have a space inside it here and no longer match, so a
    // count of 4, one for each row, proves that every copy stayed whole.
    const QString text = page_texts(path).join(' ');
    for (const char* whole :
         {"05/03/2024", "HDBH2403001", "2,498,100,611,234", "1,234,567,890", "98,765,432,100", "06/03/2024"})
        EXPECT_EQ(text.count(QString::fromUtf8(whole)), 4) << whole;

    // A narrow table stays upright.
    table.setColumnCount(3);
    const QString upright = tmp.path("hep.pdf");
    prompts.answer(upright);
    ui::export_table_to_pdf(&parent, &table, "SỔ");
    QPdfDocument narrow;
    ASSERT_EQ(narrow.load(upright), QPdfDocument::Error::None);
    EXPECT_LT(narrow.pagePointSize(0).width(), narrow.pagePointSize(0).height());
}

TEST_F(ExportDialogsTest, NoPageOfAReportIsBlank) {
    // Tables of every length around the first page break (29 rows fit with
    // the heading and the signatures): the last page, like every other,
    // carries the report, and the signatures close it.
    set_company();
    // Only the rows go; the four columns and their headers from SetUp stay.
    table.setRowCount(0);
    for (int rows = 1; rows <= 34; ++rows) {
        add_row({"1111", "Tiền Việt Nam gửi tại ngân hàng thương mại", ui::money_item(2498100611234), "ghi chú"});
        // The table grows by one row each round, but only lengths 26 to 34 are exported, a few on
        // either side of the page break.
        if (rows < 26) continue;
        SCOPED_TRACE(rows);
        const QString path = tmp.path(QStringLiteral("dai_%1.pdf").arg(rows));
        prompts.answer(path);
        ui::export_table_to_pdf(&parent, &table, "SỔ DÀI", QString(), "bao_cao.pdf", &conn);
        // If the file could not be read the list would be empty and the loop over the pages would
        // pass without checking anything, hence the ASSERT before it.
        const QStringList pages = page_texts(path);
        ASSERT_FALSE(pages.isEmpty());
        for (const QString& page : pages) EXPECT_FALSE(page.isEmpty());
        EXPECT_TRUE(pages.last().contains("Lê Văn Đốc")) << pages.last().right(80).toStdString();
    }
}

TEST_F(ExportDialogsTest, LargeExportsShowTheirStagesAndACancelAtAnyStageLeavesNoFile) {
    table.setRowCount(0);
    // The bound is inclusive, giving BACKGROUND_ROWS + 1 rows. Only the last one carries "cuối",
    // which later shows that a finished export reached the end of the table.
    for (int r = 0; r <= ui::BACKGROUND_ROWS; ++r)
        add_row({"1111", "Tiền Việt Nam", ui::money_item(r + 1), r == ui::BACKGROUND_ROWS ? "cuối" : nullptr});
    const QStringList pdf_stages{"Đang đọc bảng…", "Đang dàn trang…", "Đang ghi file PDF…"};
    const QStringList xlsx_stages{"Đang đọc bảng…", "Đang ghi file Excel…", "Đang nén file…"};
    // "Hủy" pressed as the dialog enters a stage (none: not pressed).
    struct Case {
        bool pdf;
        QString cancel_at;
    } cases[] = {{true, "Đang đọc bảng…"},  {true, "Đang ghi file PDF…"}, {true, QString()},
                 {false, "Đang đọc bảng…"}, {false, "Đang nén file…"},    {false, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.pdf ? "pdf" : "xlsx", c.cancel_at).toStdString());
        QStringList shown;
        // A QPointer turns null when its dialog is destroyed, so it can be tested after the export
        // without touching a dead object.
        QPointer<QProgressDialog> opened;
        // Runs inside the export each time the dialog reports a stage, and records the label so
        // that the sequence can be compared afterwards. An ASSERT in here leaves the lambda only,
        // not the test.
        ui::set_export_progress_hook([&](QProgressDialog* dialog) {
            opened = dialog;
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->windowTitle(), "Đang xuất file");
            shown << dialog->labelText();
            QPushButton* cancel = dialog->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            EXPECT_EQ(cancel->text(), "Hủy");
            EXPECT_TRUE(cancel->isEnabled());
            // The click happens while the export is still running, at the start of the chosen
            // stage. An empty cancel_at equals no label, so those cases run to the end.
            if (dialog->labelText() == c.cancel_at) cancel->click();
        });
        prompts.clear();
        // shown is still empty at this point, so the second number is simply the length of
        // cancel_at, 0 for an export that is left to finish.
        const QString path = tmp.path(QStringLiteral("lon_%1_%2").arg(c.pdf).arg(shown.size() + c.cancel_at.size())) +
                             (c.pdf ? ".pdf" : ".xlsx");
        prompts.answer(path);
        if (c.pdf)
            ui::export_table_to_pdf(&parent, &table, "SỔ LỚN");
        else
            ui::export_table_to_excel(&parent, &table, "SỔ LỚN");
        // The hook holds references to locals of this round, so it must be gone before the round
        // ends.
        ui::set_export_progress_hook({});
        const QStringList& stages = c.pdf ? pdf_stages : xlsx_stages;
        // Each stage once, in order, up to the one cancelled.
        const qsizetype until = c.cancel_at.isEmpty() ? stages.size() : stages.indexOf(c.cancel_at) + 1;
        EXPECT_EQ(shown, stages.mid(0, until));
        EXPECT_TRUE(opened.isNull());  // gone with the export
        if (!c.cancel_at.isEmpty()) {
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_EQ(prompts.count("information"), 0);
            EXPECT_EQ(prompts.count("critical"), 0);
            continue;
        }
        expect_success(c.pdf ? "Đã xuất file PDF:" : "Đã xuất file Excel:", path);
        // In the sheet, table row r lands on row 5 + r, so the last row is 5 + BACKGROUND_ROWS.
        // With no connection passed, the data starts three rows higher than in the test with a
        // company, where it starts at row 8.
        if (c.pdf)
            EXPECT_TRUE(export_reader::pdf_flat_text(path).contains("cuối"));
        else
            EXPECT_EQ(export_reader::read_sheet(path).at(QStringLiteral("D%1").arg(5 + ui::BACKGROUND_ROWS)).value,
                      "cuối");
    }
}

TEST_F(ExportDialogsTest, SmallExportsShowNoDialogWhenQuicklyDone) {
    bool opened = false;
    // One flag covers both formats: a single call of the hook, from either export, fails the test.
    ui::set_export_progress_hook([&](QProgressDialog*) { opened = true; });
    for (const bool pdf : {true, false}) {
        prompts.clear();
        const QString path = tmp.path(pdf ? "nho.pdf" : "nho.xlsx");
        prompts.answer(path);
        if (pdf)
            ui::export_table_to_pdf(&parent, &table, "SỔ");
        else
            ui::export_table_to_excel(&parent, &table, "SỔ");
        expect_success(pdf ? "Đã xuất file PDF:" : "Đã xuất file Excel:", path);
    }
    ui::set_export_progress_hook({});
    EXPECT_FALSE(opened);
}

TEST_F(ExportDialogsTest, APdfOfMoreThanFiveHundredPagesAsksFirstNamingTheCount) {
    table.setRowCount(0);
    QString tall = "Dòng";
    // Each description ends up 41 lines tall. With ASK_PAGES + 1 such rows, the page count passes
    // the limit as long as no page holds two of them.
    for (int i = 0; i < 40; ++i) tall += QStringLiteral("\ndòng %1").arg(i);
    // The pointer from constData() lives only until the end of this statement, which is enough
    // because add_row copies the text into a QString.
    for (int r = 0; r <= ui::ASK_PAGES; ++r) add_row({"1111", tall.toUtf8().constData(), ui::money_item(r), nullptr});
    const QString path = tmp.path("rat_dai.pdf");
    // The answers are used in the order they are asked for: first the path for the save prompt,
    // then "no" to the question about the page count.
    prompts.answer(path);
    prompts.answer(false);
    ui::export_table_to_pdf(&parent, &table, "SỔ RẤT DÀI");
    ASSERT_EQ(prompts.count("question"), 1);
    const auto m = QRegularExpression("File PDF sẽ có (\\d+) trang").match(prompts.last("question")->text);
    ASSERT_TRUE(m.hasMatch()) << prompts.last("question")->text.toStdString();
    EXPECT_GT(m.captured(1).toInt(), ui::ASK_PAGES);
    // Refusing the question must end the export like a cancel: no file under the chosen name and
    // no success message.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(prompts.count("information"), 0);
}

TEST_F(ExportDialogsTest, CancelWritesNothingAndSaysNothing) {
    // No answer is queued in this test, so each save prompt comes back as cancelled. Exactly three
    // prompts in the end means that nothing else was asked or announced.
    ui::export_table_to_pdf(&parent, &table, "T");
    ui::export_table_to_excel(&parent, &table, "T");
    ui::export_html_to_pdf(&parent, "<p>x</p>");
    ASSERT_EQ(prompts.asked.size(), 3u);
    for (const auto& a : prompts.asked) EXPECT_EQ(a.kind, "save_file");
    EXPECT_TRUE(QDir(tmp.dir.path()).entryList({"*.pdf", "*.xlsx"}).isEmpty());
}

TEST_F(ExportDialogsTest, ProposedNamesFromVoucherNumbersAreCleaned) {
    // Each character that is not allowed in a file name becomes one "_", while spaces and the dot
    // before the suffix stay. The prompts go unanswered, since only the proposed name matters
    // here.
    ui::export_html_to_pdf(&parent, "<p>x</p>", "PC2403/001:in.pdf");
    ui::export_table_to_excel(&parent, &table, "T", QString(), "So chi tiet <KH*01>.xlsx");
    EXPECT_EQ(prompts.asked[0].text, "PC2403_001_in.pdf");
    EXPECT_EQ(prompts.asked[1].text, "So chi tiet _KH_01_.xlsx");
}

TEST_F(ExportDialogsTest, FailedPdfWriteIsAnErrorNamingThePath) {
    const QString bad = unwritable("bao_cao.pdf");
    prompts.answer(bad);
    ui::export_table_to_pdf(&parent, &table, "T", QString(), "bao_cao.pdf", &conn);
    expect_failure_named(bad);

    // Starts the counts afresh, as expect_failure_named wants exactly one error.
    prompts.clear();
    prompts.answer(bad);
    ui::export_html_to_pdf(&parent, "<p>x</p>");
    expect_failure_named(bad);
}

TEST_F(ExportDialogsTest, ExcelKeepsCodesAsTextAndAmountsAsNumbers) {
    set_company();
    const QString chosen = tmp.path("bang.pdf");  // a kept ".pdf" name gets ".xlsx" after it
    prompts.answer(chosen);
    ui::export_table_to_excel(&parent, &table, "BẢNG CÂN ĐỐI TÀI KHOẢN", QString(), "bang.pdf", &conn, "F01-DNN");

    EXPECT_EQ(prompts.asked.front().title, "Lưu file Excel");
    const QString path = chosen + ".xlsx";
    expect_success("Đã xuất file Excel:", path);

    // With a company set, the title stands on row 5, the header on row 7 and the four table rows
    // on rows 8 to 11, which is where the references below come from.
    const auto s = export_reader::read_sheet(path);
    EXPECT_EQ(s.name, "Báo cáo");
    EXPECT_EQ(s.at("A1").value, "Công ty TNHH Sao Mai");
    EXPECT_EQ(s.at("D1").value, "F01-DNN");
    EXPECT_EQ(s.at("A5").value, "BẢNG CÂN ĐỐI TÀI KHOẢN");
    EXPECT_TRUE(s.merged.contains("A5:D5"));
    EXPECT_DOUBLE_EQ(s.at("A5").font_size, 13);
    EXPECT_EQ(s.at("A7").value, "Số hiệu TK");  // no subtitle: header after one empty row
    EXPECT_TRUE(s.at("A7").bold);

    // The value is what the cell stores, not what it displays: 1855556 without commas and 12.5
    // rather than "12.50". The look of a number is left to its format.
    struct Expect {
        const char* ref;
        const char* value;
        bool number;
    } cells[] = {
        {"A8", "1111", false},
        {"C8", "1855556", true},
        {"D8", "", false},
        {"A9", "000", false},
        {"B9", "TK trung gian <SDĐK>", false},
        {"C9", "-1500", true},
        {"A10", "3331", false},
        {"C10", "12.5", true},
        {"A11", "0101234567", false},
        {"C11", "500", true},
    };
    for (const auto& e : cells) {
        SCOPED_TRACE(e.ref);
        EXPECT_EQ(s.at(e.ref).value, QString::fromUtf8(e.value));
        EXPECT_EQ(s.at(e.ref).is_number, e.number);
        if (e.number) {
            // Only the start is compared, because an amount with decimals, such as C10, may have a
            // longer format; the whole amount in C8 is checked exactly below.
            EXPECT_TRUE(s.at(e.ref).num_format.startsWith("#,##0"));
        }
    }
    EXPECT_EQ(s.at("C8").num_format, "#,##0");
}

TEST_F(ExportDialogsTest, FailedExcelWriteIsAnErrorNamingThePath) {
    const QString bad = unwritable("bao_cao.xlsx");
    prompts.answer(bad);
    ui::export_table_to_excel(&parent, &table, "T", QString(), "bao_cao.xlsx", &conn);
    expect_failure_named(bad);

    // a name taken by a folder cannot be replaced either
    const QString taken = tmp.path("taken.xlsx");
    // Unlike the blocked path above, the parent folder here is writable and only the name itself
    // is in the way.
    ASSERT_TRUE(QDir().mkpath(taken));
    prompts.clear();
    prompts.answer(taken);
    ui::export_table_to_excel(&parent, &table, "T");
    expect_failure_named(taken);
    // The failed export must also leave the folder that holds the name in place.
    EXPECT_TRUE(QFileInfo(taken).isDir());
}

// Reads the bars back from the printed page: one pixel row through the bars,
// its dark and light runs classified as narrow or wide.
QString bars_on_page(const QString& pdf, const QString& png_base) {
    // At 300 dots per inch, -singlefile renders the first page only and writes it to png_base plus
    // ".png", with no page number in the name.
    export_reader::run("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, png_base});
    const QImage img(png_base + ".png");
    // Any failure gives an empty string, which cannot equal an encoded barcode, so the calling
    // test fails instead of passing unnoticed.
    if (img.isNull()) return {};
    auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 128; };
    // Finds the highest row with any dark pixel. This takes the first barcode to be the topmost
    // thing on the page; a heading above it would be measured instead.
    int top = -1;
    for (int y = 0; y < img.height() && top < 0; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (dark(x, y)) {
                top = y;
                break;
            }
    if (top < 0) return {};
    // Ten pixels are under a millimetre at this resolution: far enough down to miss a blurred top
    // edge, yet still inside the bars.
    const int y = top + 10;
    // Widths in pixels, alternating bar, gap, bar, and always beginning with a bar. White, white,
    // dark, dark, white, dark gives 2, 1, 1.
    std::vector<int> runs;
    bool in_bar = false;
    int start = -1, last_dark = -1;
    for (int x = 0; x < img.width(); ++x) {
        const bool d = dark(x, y);
        // Skips the left margin, so that it does not become a run of its own.
        if (start < 0) {
            if (!d) continue;
            start = x;
            in_bar = true;
            runs.push_back(0);
        }
        if (d != in_bar) {
            runs.push_back(0);
            in_bar = d;
        }
        ++runs.back();
        if (d) last_dark = x;
    }
    if (runs.empty()) return {};
    // The right margin would be by far the widest run; left in, it would raise the threshold until
    // wide bars read as narrow. A bar always comes first, so at least one run remains.
    if (!in_bar) runs.pop_back();  // the white after the last bar
    (void)last_dark;
    const auto [mn, mx] = std::minmax_element(runs.begin(), runs.end());
    // Halfway between the narrowest and the widest run: widths of 4 and 12 pixels give 8, which
    // leaves room for a pixel of rounding either way.
    const double threshold = (*mn + *mx) / 2.0;
    QString out;
    for (int r : runs) out += r > threshold ? QChar('W') : QChar('N');
    return out;
}

// The first barcode has a label with markup characters, the second an empty one, and the code
// "VT.9" must still be readable under it.
TEST_F(ExportDialogsTest, HtmlToPdfPrintsTheBarcodesAsDrawn) {
    const QString html =
        barcode_code39::barcode_html("hh-01", "hh-01 - Bút <bi>") + barcode_code39::barcode_html("VT.9", QString());
    prompts.answer(tmp.path("ma_vach"));
    ui::export_html_to_pdf(&parent, html, "ma_vach_danh_muc_vat_tu.pdf");

    const QString path = tmp.path("ma_vach.pdf");
    expect_success("Đã xuất file PDF:", path);
    EXPECT_EQ(export_reader::pdf_pages(path), 1);
    const QString text = export_reader::pdf_flat_text(path);
    EXPECT_TRUE(text.contains("hh-01 - Bút <bi>"));
    EXPECT_TRUE(text.contains("VT.9"));
    EXPECT_FALSE(text.contains("Ban hành theo"));  // no heading of its own
    // The code was given in small letters but is drawn as "HH-01", so the bars are compared with
    // the encoding of the capitals. Only the first barcode is measured, the one at the top of the
    // page.
    EXPECT_EQ(bars_on_page(path, tmp.path("page")), barcode_code39::encode("HH-01"));
}

}  // namespace

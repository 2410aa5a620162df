// The VAT declaration section driven through its widgets.
#include "books_support.h"
#include "core/app_clock.h"
#include "export_file_reader.h"
#include "ledger/opening_balance.h"
#include "support.h"
#include "table_texts.h"
#include "tax/htkk_export.h"
#include "ui/reports/report_model.h"
#include "ui/tax/tax_reports_tab.h"
#include "ui/tax/vat_tab.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"

#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

using namespace testing_support;

namespace {

// Clicks the section's buttons by their text and reads its models and labels once finish_load has
// completed the load. Several tests set the settlement summary beside it, as both must give the
// same figures for a period.
class VatTabTest : public DbTest {
protected:
    void SetUp() override { app_clock::set_today(QDate(2025, 3, 31)); }
    // ASSERT_TRUE leaves just this helper when the button is missing, so the test goes on and
    // fails at its later checks too; the message names the button.
    void click(ui::VatTab& tab, const QString& text) {
        QPushButton* b = button_with_text(&tab, text);
        ASSERT_TRUE(b) << text.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static QStringList row(const ui::ReportModel* m, int r) {
        QStringList out;
        for (int c = 0; c < m->columnCount(); ++c) out << m->text(r, c);
        return out;
    }
    // A report of a range shown for [from, to].
    static void filter(ui::ReportFrame& report, const QDate& from, const QDate& to) {
        // The dates must be set before the click that applies them, and the model is read after
        // finish_load.
        report.from_date->setDate(from);
        report.to_date->setDate(to);
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    // A file that cannot be opened reads as empty, so the comparison in the test fails instead of
    // the helper.
    QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Answers are queued with answer() and used in the order the dialogs appear. An unanswered
    // question counts as declined and an unanswered file dialog as cancelled.
    ui::ScriptedPrompts prompts;
};

TEST_F(VatTabTest, ListingsTotalsAndSummary) {
    const qint64 k = add_partner(conn, "KH1", "Khách K", QString("0312345678"));
    // 80,000 on 1,000,000 makes the 8% the row shows.
    book(conn, "HDBH", "HDBH2503001", "2025-03-07", {{"131", "511", 1000000}, {"131", "3331", 80000}}, k,
         QString("Bán hàng"));
    book(conn, "PNM", "PNM2503001", "2025-03-08", {{"156", "331", 2000000}, {"1331", "331", 200000}});

    ui::VatTab tab(conn);
    tab.finish_load();
    EXPECT_EQ(tab.from_date->date(), QDate(2025, 2, 28));
    EXPECT_EQ(tab.to_date->date(), QDate(2025, 3, 31));
    QStringList headers;
    for (int c = 0; c < tab.output_model->columnCount(); ++c)
        headers << tab.output_model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Ngày CT", "Số CT", "Ký hiệu HĐ", "Số HĐ", "Ngày HĐ", "Đối tượng", "MST",
                                    "Diễn giải", "Giá trị chưa thuế", "Thuế suất", "Tiền thuế", "Ghi chú"}));
    EXPECT_EQ(tab.output_table->maximumHeight(), 180);
    EXPECT_EQ(tab.output_table->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The table shows this very model, so what is checked on the model below holds for the view.
    EXPECT_EQ(tab.output_table->model(), tab.output_model);
    ASSERT_EQ(tab.output_model->rowCount(), 1);
    EXPECT_EQ(row(tab.output_model, 0), QStringList({"07/03/2025", "HDBH2503001", "", "", "07/03/2025", "Khách K",
                                                     "0312345678", "Bán hàng", "1,000,000", "8%", "80,000", ""}));
    EXPECT_EQ(tab.output_total_label->text(), "Tổng thuế GTGT đầu ra: 80,000");
    EXPECT_EQ(tab.input_total_label->text(), "Tổng thuế GTGT đầu vào: 200,000");
    EXPECT_EQ(tab.carried_in_label->text(), "Thuế GTGT còn được khấu trừ kỳ trước chuyển sang: 0");
    // 80,000 of output VAT less 200,000 of input VAT is -120,000, which turns the line into a
    // credit carried forward.
    EXPECT_EQ(tab.summary_label->text(), "Thuế GTGT còn được khấu trừ chuyển kỳ sau: 120,000");

    // Adjustments outweighing the invoices; the year rebuilds at once.
    book(conn, "HBTL", "HBTL2403001", "2024-03-07", {{"521", "131", 15000}, {"3331", "131", 1500}});
    tab.set_fiscal_year(2024);
    tab.finish_load();
    EXPECT_EQ(tab.from_date->date(), QDate(2024, 1, 1));
    EXPECT_EQ(tab.to_date->date(), QDate(2024, 12, 31));
    // Booked without a partner, so both the name and the tax code stay empty.
    EXPECT_EQ(row(tab.output_model, 0), QStringList({"07/03/2024", "HBTL2403001", "", "", "07/03/2024", "", "",
                                                     "(Điều chỉnh giảm) ", "-15,000", "10%", "-1,500", ""}));
    EXPECT_EQ(tab.output_total_label->text(), "Tổng thuế GTGT đầu ra: -1,500");
    EXPECT_EQ(tab.input_model->rowCount(), 0);
    // Negative output VAT is itself a credit: -1,500 - 0 gives 1,500 to carry forward.
    EXPECT_EQ(tab.summary_label->text(), "Thuế GTGT còn được khấu trừ chuyển kỳ sau: 1,500");

    // The new dates take effect with the click below; setting them does not rebuild the listings
    // by itself.
    tab.from_date->setDate(QDate(2025, 1, 1));
    tab.to_date->setDate(QDate(2025, 1, 31));
    click(tab, "Lập bảng kê");
    tab.finish_load();
    EXPECT_EQ(tab.output_model->rowCount(), 0);
    EXPECT_EQ(tab.output_total_label->text(), "Tổng thuế GTGT đầu ra: 0");
    // March 2024's return left a credit that January carries on.
    EXPECT_EQ(tab.carried_in_label->text(), "Thuế GTGT còn được khấu trừ kỳ trước chuyển sang: 1,500");
    // Nothing is booked in January, so the credit passes through unchanged, across the year's end.
    EXPECT_EQ(tab.summary_label->text(), "Thuế GTGT còn được khấu trừ chuyển kỳ sau: 1,500");
}

// The section and the settlement summary, month by month and over the
// quarter: a credit in January, a payable in February that it partly
// covers, a payable in March.
TEST_F(VatTabTest, TheCreditCarriedInStandsOnItsOwnLine) {
    // The opening balance of 1331 is the source of January's 500,000 carried in, as no voucher
    // lies before that month.
    opening_balance::set_account_opening_balance(conn, "1331", 500000, 0, "2024-12-31");
    book(conn, "PNM", "PNM2501001", "2025-01-08", {{"156", "331", 100000000}, {"1331", "331", 10000000}});
    book(conn, "HDBH", "HDBH2501001", "2025-01-20", {{"131", "511", 40000000}, {"131", "3331", 4000000}});
    book(conn, "HDBH", "HDBH2502001", "2025-02-10", {{"131", "511", 80000000}, {"131", "3331", 8000000}});
    book(conn, "PNM", "PNM2503001", "2025-03-05", {{"156", "331", 10000000}, {"1331", "331", 1000000}});
    book(conn, "HDBH", "HDBH2503001", "2025-03-20", {{"131", "511", 30000000}, {"131", "3331", 3000000}});

    struct Case {
        QDate from, to;
        // Amounts as shown, without sign; last_label tells whether the final figure is a payable
        // or a credit.
        QString carried_in, last_label, last;
    };
    const QString payable = "Thuế GTGT còn phải nộp";
    const QString carried = "Thuế GTGT còn được khấu trừ chuyển kỳ sau";
    ui::VatTab tab(conn);
    ui::VatSettlementReport summary(conn);
    // Output less input less the credit carried in, in millions: January 4 - 10 - 0.5 = -6.5, a
    // credit; February 8 - 0 - 6.5 = 1.5 payable; March 3 - 1 - 0 = 2 payable, as February used
    // the credit up. Over the quarter 15 - 11 - 0.5 = 3.5, the sum of the two payables, with
    // January's opening credit on the carried-in line.
    for (const Case& c : {Case{{2025, 1, 1}, {2025, 1, 31}, "500,000", carried, "6,500,000"},
                          Case{{2025, 2, 1}, {2025, 2, 28}, "6,500,000", payable, "1,500,000"},
                          Case{{2025, 3, 1}, {2025, 3, 31}, "0", payable, "2,000,000"},
                          Case{{2025, 1, 1}, {2025, 3, 31}, "500,000", payable, "3,500,000"}}) {
        // Names the start of the period in a failure message, since the four cases share the
        // checks below.
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        tab.from_date->setDate(c.from);
        tab.to_date->setDate(c.to);
        click(tab, "Lập bảng kê");
        tab.finish_load();
        EXPECT_EQ(tab.carried_in_label->text(), "Thuế GTGT còn được khấu trừ kỳ trước chuyển sang: " + c.carried_in);
        // The section adds "trong kỳ" to the payable label but not to the credit label, while the
        // settlement summary shows both labels bare.
        EXPECT_EQ(tab.summary_label->text(), c.last_label + (c.last_label == payable ? " trong kỳ: " : ": ") + c.last);

        summary.from_date->setDate(c.from);
        summary.to_date->setDate(c.to);
        QTest::mouseClick(summary.filter_button, Qt::LeftButton);
        summary.finish_load();
        // The four lines of the figures, then the goods sold per rate.
        ASSERT_GE(summary.model->rowCount(), 5);
        // Row 4 is the first after the four fixed lines. It stands there in each of the four
        // periods because each has a sale at 10%.
        EXPECT_EQ(summary.model->text(4, 0), "Hàng hóa, dịch vụ bán ra chịu thuế suất 10%");
        EXPECT_EQ(summary.model->text(2, 0), "Thuế GTGT còn được khấu trừ kỳ trước chuyển sang");
        EXPECT_EQ(summary.model->text(2, 1), c.carried_in);
        EXPECT_EQ(summary.model->text(3, 0), c.last_label);
        EXPECT_EQ(summary.model->text(3, 1), c.last);
    }
}

// A filed month shows the declaration filed; where the books now read
// otherwise, the two side by side and the word that a supplementary
// declaration is due, on the section and on the settlement summary.
TEST_F(VatTabTest, AFiledMonthShowsWhatWasFiledBesideTheBooks) {
    // January comes to 400,000 - 1,000,000, a credit of 600,000. Both vouchers are booked before
    // the lock, which stores the figures as they stand then.
    book(conn, "PNM", "PNM2501001", "2025-01-08", {{"156", "331", 10000000}, {"1331", "331", 1000000}});
    book(conn, "HDBH", "HDBH2501001", "2025-01-20", {{"131", "511", 4000000}, {"131", "3331", 400000}});
    db::set_locked_until(conn, "2025-01-31");
    ui::VatTab tab(conn);
    tab.from_date->setDate(QDate(2025, 1, 1));
    tab.to_date->setDate(QDate(2025, 1, 31));
    click(tab, "Lập bảng kê");
    tab.finish_load();
    EXPECT_EQ(tab.summary_label->text(), "Thuế GTGT còn được khấu trừ chuyển kỳ sau: 600,000");
    EXPECT_EQ(tab.filed_label->text(), "Tờ khai kỳ 01/2025 là số liệu đã lưu khi khóa sổ đến hết ngày 31/01/2025.");
    // Books and filing still agree, so there is nothing to compare.
    EXPECT_TRUE(tab.comparison_table->isHidden());

    // Opened again, an invoice of January booked in February.
    db::set_locked_until(conn, "");
    const qint64 late =
        book(conn, "HDBH", "HDBH2502001", "2025-02-03", {{"131", "511", 1000000}, {"131", "3331", 100000}});
    // The voucher is dated 3 February, but the invoice date puts it into January's listing. That
    // raises January's output VAT from 400,000 to 500,000 after the filing.
    db::exec(conn, "UPDATE vouchers SET invoice_date = '2025-01-31' WHERE id = ?", {late});
    click(tab, "Lập bảng kê");
    tab.finish_load();
    // The totals are the filing's, the listing's beside them; the text says
    // the period stands open and how its supplement is filed.
    EXPECT_EQ(tab.output_total_label->text(),
              "Tổng thuế GTGT đầu ra theo tờ khai đã lưu: 400,000 (bảng kê trên theo sổ sách hiện nay: 500,000)");
    // Input VAT is the same in the books as in the filing, so the label has no second figure in
    // brackets.
    EXPECT_EQ(tab.input_total_label->text(), "Tổng thuế GTGT đầu vào theo tờ khai đã lưu: 1,000,000");
    // Still the filed credit; what the books now give appears in the comparison table.
    EXPECT_EQ(tab.summary_label->text(), "Thuế GTGT còn được khấu trừ chuyển kỳ sau: 600,000");
    EXPECT_EQ(tab.filed_label->text(),
              "Tờ khai kỳ 01/2025 là số liệu đã lưu khi khóa sổ đến hết ngày 31/01/2025. Kỳ này nay đã được mở khóa "
              "sổ. Sổ sách hiện nay khác tờ khai đã lưu (xem bảng so sánh tờ khai đã lưu với sổ sách hiện nay): cần "
              "lập tờ khai bổ sung (khai bổ sung) cho kỳ 01/2025. Khi khóa sổ lại kỳ này, số liệu hiện nay được lưu "
              "làm tờ khai bổ sung (lần lưu thứ 2).");
    // The tab itself is never shown in this test, so isVisible() would be false in either case.
    // isHidden() reads the table's own state.
    ASSERT_FALSE(tab.comparison_table->isHidden());
    const auto line = [&](int r) {
        return QStringList{tab.comparison_table->item(r, 0)->text(), tab.comparison_table->item(r, 1)->text(),
                           tab.comparison_table->item(r, 2)->text()};
    };
    EXPECT_EQ(tab.comparison_table->horizontalHeaderItem(1)->text(), "Tờ khai đã lưu");
    EXPECT_EQ(tab.comparison_table->horizontalHeaderItem(2)->text(), "Sổ sách hiện nay");
    EXPECT_EQ(line(0), QStringList({"[28] Thuế GTGT đầu ra", "400,000", "500,000"}));
    // The books now give 1,000,000 - 500,000 = 500,000 to carry forward, 100,000 less than was
    // filed.
    EXPECT_EQ(line(3), QStringList({"[43] Thuế GTGT còn được khấu trừ chuyển kỳ sau", "600,000", "500,000"}));

    // The listing's file says it lists the books, not what was filed; "no"
    // writes nothing.
    const QString csv = tmp.path("ra.csv");
    // Answers the question that comes before the file dialog, which therefore must not open at
    // all.
    prompts.answer(false);
    click(tab, "Xuất CSV đầu ra");
    EXPECT_EQ(prompts.last()->title, "Bảng kê khác tờ khai đã lưu");
    // Names just the figures that differ: input VAT is left out, and the goods sold at 10% go from
    // 4,000,000 to 5,000,000 with the late invoice.
    EXPECT_EQ(prompts.last()->text,
              "Sổ sách hiện nay của kỳ 01/2025 khác tờ khai thuế GTGT đã lưu (số đã lưu → số hiện nay): [28] Thuế "
              "GTGT đầu ra 400,000 → 500,000; [43] Thuế GTGT còn được khấu trừ chuyển kỳ sau 600,000 → 500,000; [32] "
              "Hàng hóa, dịch vụ bán ra chịu thuế suất 10% 4,000,000 → 5,000,000.\n\nFile này liệt kê hóa đơn theo "
              "sổ sách hiện nay (dùng để lập tờ khai bổ sung), không phải theo tờ khai đã lưu.\n\nVẫn xuất file?");
    EXPECT_EQ(prompts.count("save_file"), 0);
    // Two answers in the order of the dialogs: yes to the question, then the path for the file.
    prompts.answer(true);
    prompts.answer(csv);
    click(tab, "Xuất CSV đầu ra");
    EXPECT_EQ(prompts.last()->text, "Đã xuất file:\n" + csv);

    // The settlement summary: the filing beside the books, line by line, in
    // its table and so in its exports.
    ui::VatSettlementReport summary(conn);
    filter(summary, QDate(2025, 1, 1), QDate(2025, 1, 31));
    // The third column holds the books, beside the filed amounts in the second.
    EXPECT_EQ(summary.model->headerData(2, Qt::Horizontal).toString(), "Sổ sách hiện nay");
    EXPECT_EQ(QStringList({summary.model->text(0, 0), summary.model->text(0, 1), summary.model->text(0, 2)}),
              QStringList({"Thuế GTGT đầu ra", "400,000", "500,000"}));
    EXPECT_EQ(QStringList({summary.model->text(3, 0), summary.model->text(3, 1), summary.model->text(3, 2)}),
              QStringList({"Thuế GTGT còn được khấu trừ chuyển kỳ sau", "600,000", "500,000"}));
    EXPECT_TRUE(summary.info_label->text().contains("cần lập tờ khai bổ sung (khai bổ sung) cho kỳ 01/2025"));
    const QString workbook = tmp.path("tong_hop.xlsx");
    prompts.answer(workbook);
    summary.export_excel();
    const export_reader::Sheet sheet = export_reader::read_sheet(workbook);
    QString output_row;
    // Cell keys are a column letter followed by the row number, so mid(1) leaves the row, by which
    // the two amounts on the same line are looked up.
    for (auto c = sheet.cells.begin(); c != sheet.cells.end(); ++c) {
        if (c.value().value == "Sổ sách hiện nay") EXPECT_TRUE(c.key().startsWith('C')) << c.key().toStdString();
        if (c.value().value == "Thuế GTGT đầu ra") output_row = c.key().mid(1);
    }
    ASSERT_FALSE(output_row.isEmpty());
    // The workbook holds the plain number, without the thousands separators of the screen and the
    // PDF.
    EXPECT_EQ(sheet.at("B" + output_row).value, "400000");
    EXPECT_EQ(sheet.at("C" + output_row).value, "500000");
    const QString pdf = tmp.path("tong_hop.pdf");
    prompts.answer(pdf);
    summary.export_pdf();
    const QString printed = export_reader::pdf_text(pdf);
    // Columns come out of the PDF's text as words parted by a varying run of spaces, hence the
    // patterns instead of a fixed string.
    EXPECT_TRUE(printed.contains(QRegularExpression("Số tiền +Sổ sách hiện nay"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QRegularExpression("Thuế GTGT đầu ra +400,000 +500,000"))) << printed.toStdString();

    // Locked again, the supplement filed: nothing differs, no question.
    db::set_locked_until(conn, "2025-01-31");
    filter(summary, QDate(2025, 1, 1), QDate(2025, 1, 31));
    // The second lock stored the books as they stood, late invoice included, so the filed column
    // now has 500,000.
    EXPECT_EQ(summary.model->text(0, 1), "500,000");
    // The text ends with the number of the saving; the sentences asking for a supplement are gone.
    EXPECT_EQ(summary.info_label->text(),
              "Tờ khai kỳ 01/2025 là số liệu đã lưu khi khóa sổ đến hết ngày 31/01/2025 (lần lưu thứ 2).");
}

TEST_F(VatTabTest, CsvAndXmlExports) {
    book(conn, "HDBH", "HDBH2503001", "2025-03-07", {{"131", "511", 1000000}, {"131", "3331", 100000}});
    ui::VatTab tab(conn);
    tab.finish_load();

    click(tab, "Xuất CSV đầu vào");  // the input listing is empty
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không có dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Không có hóa đơn nào trong kỳ để xuất.");
    // The empty listing is refused before a file dialog opens.
    EXPECT_EQ(prompts.count("save_file"), 0);

    // The CSV writes what the table shows, even after the dates changed.
    tab.from_date->setDate(QDate(2025, 1, 1));
    // The button that rebuilds the listings is left alone on purpose: the table keeps the period
    // first loaded while the date fields move to January.
    tab.to_date->setDate(QDate(2025, 1, 31));
    const QString csv = tmp.path("ra.csv");
    prompts.answer(csv);
    click(tab, "Xuất CSV đầu ra");
    // The success message is the last prompt, so the file dialog is the one before it.
    EXPECT_EQ(prompts.asked[prompts.asked.size() - 2].title, "Lưu file CSV");
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_EQ(prompts.last()->text, "Đã xuất file:\n" + csv);
    // The period of the listing on view, which the date fields no longer match.
    EXPECT_EQ(tab.output_period(), std::make_pair(QString("2025-02-28"), QString("2025-03-31")));
    EXPECT_EQ(read(csv), vat_report::csv_bytes(vat_report::output_tax_report(conn, "2025-02-28", "2025-03-31")));
    // Two empty results would pass the comparison above, so the sale itself is looked for too.
    EXPECT_TRUE(read(csv).contains("HDBH2503001"));

    // The XML follows the dates now shown: a warning first, then the file.
    const QString xml = tmp.path("ra.xml");
    // No answer is queued, so the warning counts as declined. The one file dialog counted is that
    // of the CSV export.
    click(tab, "Xuất XML tham khảo (01-1/GTGT)");  // declined
    EXPECT_EQ(prompts.last()->title, "Lưu ý quan trọng");
    EXPECT_EQ(prompts.count("save_file"), 1);
    prompts.answer(true);
    prompts.answer(xml);
    click(tab, "Xuất XML tham khảo (01-2/GTGT)");
    // January has no invoices, yet the file is written, whereas the CSV export refuses an empty
    // listing.
    EXPECT_EQ(prompts.last()->text, "Đã xuất 0 hóa đơn vào file tham khảo:\n" + xml);
    EXPECT_TRUE(read(xml).contains("tu_ngay=\"2025-01-01\" den_ngay=\"2025-01-31\""));
    EXPECT_TRUE(read(xml).contains("01-2/GTGT"));
    prompts.answer(true);
    click(tab, "Xuất XML tham khảo (01-1/GTGT)");  // file dialog cancelled: nothing written
    EXPECT_EQ(prompts.last()->kind, "save_file");
    // The suggested name carries the dates now shown, with the slash of the form number turned
    // into a hyphen.
    EXPECT_EQ(prompts.last()->text, "bang_ke_01-1-GTGT_2025-01-01_2025-01-31.xml");
}

TEST_F(VatTabTest, AYearChangeWhileHiddenWaitsForTheShow) {
    book(conn, "HDBH", "HDBH2403001", "2024-03-07", {{"131", "511", 1000000}, {"131", "3331", 100000}});
    // Declared outside the block so that the tab outlives the scope it is built in.
    std::unique_ptr<ui::VatTab> tab;
    {
        ui::LoadWhenShownScope when_shown;  // as the main window builds it
        tab = std::make_unique<ui::VatTab>(conn);
    }
    EXPECT_TRUE(tab->has_pending_load());
    // The year set while hidden joins the load already waiting; once shown, the tab holds 2024 and
    // not the period it was built with.
    tab->set_fiscal_year(2024);
    EXPECT_TRUE(tab->has_pending_load());
    // An empty label shows that neither the first load nor the one for 2024 has run.
    EXPECT_TRUE(tab->output_total_label->text().isEmpty());
    tab->show();
    // Runs the event loop until the window is on screen, so the show has taken effect when the
    // pending flag is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    EXPECT_FALSE(tab->has_pending_load());
    // The load has left the pending state by now, but its result is sure to be in the models after
    // this call.
    tab->finish_load();
    ASSERT_EQ(tab->output_model->rowCount(), 1);
    EXPECT_EQ(tab->summary_label->text(), "Thuế GTGT còn phải nộp trong kỳ: 100,000");

    // Hidden again (another section on view): the next year waits as well.
    tab->hide();
    // The scope object is long gone, so here it is the hidden state of the tab that holds the load
    // back.
    tab->set_fiscal_year(2025);
    EXPECT_TRUE(tab->has_pending_load());
    // The row of 2024 stays in the model until the tab is shown again.
    EXPECT_EQ(tab->output_model->rowCount(), 1);
    tab->show();
    tab->finish_load();
    EXPECT_EQ(tab->output_model->rowCount(), 0);
    // The 100,000 payable for 2024 is not carried into 2025: what passes on between periods is a
    // credit, never a payable, and zero reads as payable.
    EXPECT_EQ(tab->summary_label->text(), "Thuế GTGT còn phải nộp trong kỳ: 0");
}

}  // namespace

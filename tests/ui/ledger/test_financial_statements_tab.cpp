// The statement screens and the financial statements host, driven through
// their widgets against a real database.
#include "books_support.h"
#include "core/app_clock.h"
#include "export_file_reader.h"
#include "support.h"
#include "ui/ledger/financial_statements_tab.h"
#include "ui/reports/report_model.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QDateEdit>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

using namespace testing_support;

namespace {

// Checks the income statement and balance sheet screens and the tab that hosts them, from booked
// vouchers through to exported files. SetUp books a few entries in 2024 and 2025. A test then
// builds a report on that database, sets its dates and calls finish_load before reading the model,
// because the figures arrive by a load that must be waited for. For an export, the target path is
// queued in prompts before the button is clicked, and the written file is then read back. The
// pinned clock keeps the default dates and comparison periods stable.
class StatementScreens : public DbTest {
protected:
    void SetUp() override {
        // Set before a screen is built, because the default dates the tests expect come from this
        // day: 01/01/2025 to 15/06/2025 for the income statement, 15/06/2025 for the balance
        // sheet.
        app_clock::set_today(QDate(2025, 6, 15));
        customer = add_partner(conn, "KH1", "Khách K");
        // The three 2024 vouchers can be worked by hand. Assets are 500 in the bank, 88
        // receivable, 40 of goods (100 - 60) and 10 of input VAT, 638 in all. Against them stand
        // 110 owed to suppliers, 8 of output VAT, 500 of capital and 20 of profit.
        book(conn, "PT", "V1", "2024-01-02", {{"1121", "4111", 500}});
        book(conn, "HD", "H1", "2024-01-04", {{"131", "511", 80}, {"131", "3331", 8}, {"632", "156", 60}}, customer);
        book(conn, "PNM", "P1", "2024-01-03", {{"156", "331", 100}, {"1331", "331", 10}});
        // The sole entry of 2025. It turns that year's profit into -1,250,000 and total assets
        // into 638 - 1,250,000 = -1,249,362, so sign and thousands separators are tested along
        // with the sums.
        book(conn, "PC", "C1", "2025-02-01", {{"642", "1121", 1250000}});
    }
    static QStringList column(const ui::ReportModel* m, int c) {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) out << m->text(r, c);
        return out;
    }
    // A row counts only when both its caption and its code cell are bold. The numbers returned
    // start at 1, so on the income statement they match the line numbers in the captions: model
    // row 14 is reported as "15".
    static QStringList bold_rows(const ui::ReportModel* m) {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->data(m->index(r, 0), Qt::FontRole).value<QFont>().bold() &&
                m->data(m->index(r, 1), Qt::FontRole).value<QFont>().bold())
                out << QString::number(r + 1);
        return out;
    }
    qint64 customer = 0;
    // Replies are queued with answer() before the action that asks for them. What the screens
    // asked or announced is kept in asked, in order.
    ui::ScriptedPrompts prompts;
};

TEST_F(StatementScreens, IncomeStatementShowsItsLinesAndExports) {
    ui::IncomeStatementReport report(conn);
    report.finish_load();
    EXPECT_EQ(report.from_date->date(), QDate(2025, 1, 1));
    EXPECT_EQ(report.to_date->date(), QDate(2025, 6, 15));
    EXPECT_EQ(report.filter_button->text(), "Lập báo cáo");
    QStringList headers;
    for (int c = 0; c < report.model->columnCount(); ++c)
        headers << report.model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Chỉ tiêu", "Mã số", "Năm nay", "Năm trước"}));
    ASSERT_EQ(report.model->rowCount(), 15);
    EXPECT_EQ(column(report.model, 1),
              (QStringList{"01", "02", "10", "11", "20", "21", "22", "24", "30", "31", "32", "40", "50", "51", "60"}));
    EXPECT_EQ(report.model->text(14, 0), "15. Lợi nhuận sau thuế thu nhập doanh nghiệp");
    EXPECT_EQ(report.model->text(14, 2), "-1,250,000");
    // The same period of the year before: 01/01 to 15/06/2024.
    EXPECT_EQ(column(report.model, 3).mid(0, 5), QStringList({"80", "0", "80", "60", "20"}));
    EXPECT_EQ(report.model->text(14, 3), "20");
    EXPECT_EQ(bold_rows(report.model), QStringList({"3", "5", "9", "12", "13", "15"}));

    // A past year is taken whole, up to 31/12, while the current year stopped at today. The 2024
    // figures now move from the year-before column to the current one, and 2023 beside them is
    // empty.
    report.set_fiscal_year(2024);
    report.finish_load();
    EXPECT_EQ(report.from_date->date(), QDate(2024, 1, 1));
    EXPECT_EQ(report.to_date->date(), QDate(2024, 12, 31));
    EXPECT_EQ(column(report.model, 2).mid(0, 5), QStringList({"80", "0", "80", "60", "20"}));
    EXPECT_EQ(column(report.model, 3).mid(0, 5), QStringList({"0", "0", "0", "0", "0"}));

    // A date changed without "Lập báo cáo": the export names the dates of the
    // figures shown.
    report.from_date->setDate(QDate(2024, 2, 1));
    const QString xlsx = tmp.path("kqkd.xlsx");
    prompts.answer(xlsx);
    QTest::mouseClick(report.excel_button, Qt::LeftButton);
    // The first prompt is the one asking where to save, and its text is the suggested file name.
    // The path queued above is the reply to it.
    EXPECT_EQ(prompts.asked.front().text, "bao_cao_kqkd.xlsx");
    const auto sheet = export_reader::read_sheet(xlsx);
    QStringList texts;
    for (const auto& cell : sheet.cells) texts << cell.value;
    EXPECT_TRUE(texts.contains("BÁO CÁO KẾT QUẢ HOẠT ĐỘNG KINH DOANH"));
    EXPECT_TRUE(texts.contains("Từ ngày 01/01/2024 đến ngày 31/12/2024"));
    EXPECT_TRUE(texts.contains("Mẫu số B02a-DNN"));
    EXPECT_TRUE(texts.contains("5. Lợi nhuận gộp về bán hàng và cung cấp dịch vụ"));
    for (const QString header : {"Mã số", "Năm nay", "Năm trước", "60"})
        EXPECT_TRUE(texts.contains(header)) << header.toStdString();
    // The year before (2023) has no line: each of the fifteen lines shows the
    // number 0 under "Năm trước", the bold totals as the others.
    int zeros = 0;
    // Iterators are used because the column letter is in the key, not in the cell. Asking for
    // is_number as well rejects a zero written as text, and the sum grows by one for each matching
    // cell.
    for (auto it = sheet.cells.begin(); it != sheet.cells.end(); ++it)
        if (it.key().startsWith('D') && it.value().is_number) zeros += it.value().value == "0";
    EXPECT_EQ(zeros, 15);

    const QString pdf = tmp.path("kqkd.pdf");
    prompts.answer(pdf);
    QTest::mouseClick(report.pdf_button, Qt::LeftButton);
    // A finished export leaves two prompts, the file question and then a closing message, so the
    // file name is the last but one.
    EXPECT_EQ(prompts.asked[prompts.asked.size() - 2].text, "bao_cao_kqkd.pdf");
    EXPECT_TRUE(export_reader::pdf_flat_text(pdf).contains("Mẫu số B02a-DNN"));
    EXPECT_TRUE(export_reader::pdf_flat_text(pdf).contains("Năm trước"));
}

// A period of whole months stands beside the same whole months of the year
// before: January and February 2025 beside January and February 2024, its
// 29 February included.
TEST_F(StatementScreens, TheYearBeforeHoldsTheSameWholeMonths) {
    // Falls on the day that a plain shift of 28/02/2025 by one year would leave out. With it the
    // year before reads 80 + 40 = 120; without it, 80.
    book(conn, "HD", "H2", "2024-02-29", {{"131", "511", 40}}, customer);
    ui::IncomeStatementReport report(conn);
    report.from_date->setDate(QDate(2025, 1, 1));
    report.to_date->setDate(QDate(2025, 2, 28));
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    report.finish_load();
    EXPECT_EQ(report.model->text(0, 2), "0");
    EXPECT_EQ(report.model->text(0, 3), "120");
}

// A line with nothing on it shows 0, never "-0", on screen, in the PDF and in
// the XLSX: the income lines read as credits minus debits and, after a
// closing, the profit not yet carried forward.
TEST_F(StatementScreens, FiguresOfZeroShowNoSign) {
    book(conn, "KC", "KC1", "2024-12-31", {{"511", "911", 80}, {"911", "632", 60}, {"911", "4212", 20}});
    ui::IncomeStatementReport income(conn);
    income.set_fiscal_year(2024);
    income.finish_load();
    const QStringList amounts = column(income.model, 2);
    EXPECT_EQ(amounts.mid(5, 7), QStringList({"0", "0", "0", "20", "0", "0", "0"}));  // lines 6 to 12
    EXPECT_FALSE(amounts.contains("-0"));

    prompts.answer(tmp.path("kqkd.xlsx"));
    QTest::mouseClick(income.excel_button, Qt::LeftButton);
    const auto sheet = export_reader::read_sheet(tmp.path("kqkd.xlsx"));
    int zero_cells = 0;
    for (const auto& cell : sheet.cells) {
        EXPECT_NE(cell.value, "-0");
        zero_cells += cell.is_number && cell.value == "0";
    }
    EXPECT_GE(zero_cells, 6);
    prompts.answer(tmp.path("kqkd.pdf"));
    QTest::mouseClick(income.pdf_button, Qt::LeftButton);
    const QString pdf = export_reader::pdf_text(tmp.path("kqkd.pdf"));
    // Shows that text really was read from the PDF. Without this, the check for a missing "-0"
    // below would also pass on an empty string.
    EXPECT_TRUE(pdf.contains("Doanh thu hoạt động tài chính"));
    // Matches "-0" only as a word of its own, between spaces or at an edge, so a hyphen followed
    // by 0 inside a longer text does not count.
    EXPECT_FALSE(pdf.contains(QRegularExpression("(^|\\s)-0(\\s|$)"))) << pdf.toStdString();

    ui::BalanceSheetReport balance(conn);
    balance.set_fiscal_year(2024);
    balance.finish_load();
    ASSERT_EQ(balance.model->rowCount(), 20);
    EXPECT_EQ(balance.model->text(18, 0), "    Trong đó: lợi nhuận chưa kết chuyển trong kỳ");
    EXPECT_EQ(balance.model->text(18, 1), "");  // the note line has no code
    // The profit of 20 less the 20 carried to 4212 by KC1 leaves nothing to carry forward, and
    // that difference must print without a sign.
    EXPECT_EQ(balance.model->text(18, 2), "0");
}

TEST_F(StatementScreens, BalanceSheetRowsCheckLineAndDate) {
    ui::BalanceSheetReport report(conn);
    report.finish_load();
    EXPECT_FALSE(report.note_label);
    EXPECT_EQ(report.as_of_date->date(), QDate(2025, 6, 15));
    EXPECT_EQ(report.filter_button->text(), "Lập báo cáo");
    ASSERT_EQ(report.model->rowCount(), 20);
    QStringList headers;
    for (int c = 0; c < report.model->columnCount(); ++c)
        headers << report.model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Chỉ tiêu", "Mã số", "Số cuối năm", "Số đầu năm"}));
    EXPECT_EQ(column(report.model, 1),
              (QStringList{"",    "100", "110", "120", "130", "140", "150", "200", "220", "230",
                           "240", "250", "260", "300", "",    "",    "400", "500", "",    "600"}));
    EXPECT_EQ(report.model->text(0, 2), "");  // a heading has no amount
    EXPECT_EQ(report.model->text(14, 2), "");
    EXPECT_EQ(report.model->text(14, 3), "");
    EXPECT_EQ(report.model->text(2, 0), "    I. Tiền và các khoản tương đương tiền");
    EXPECT_EQ(report.model->text(3, 2), "0");
    // At 15/06/2025 beside the start of 2025 (31/12/2024).
    EXPECT_EQ(report.model->text(13, 2), "-1,249,362");
    EXPECT_EQ(report.model->text(13, 3), "638");
    EXPECT_EQ(report.check_label->text(), "✔ Tổng Tài sản = Tổng Nguồn vốn (cân đối).");
    // Counted from 1, these are model rows 0, 1, 7, 13, 15, 16, 17 and 19, among them the coded
    // totals 100, 200, 300, 400, 500 and 600.
    EXPECT_EQ(bold_rows(report.model), QStringList({"1", "2", "8", "14", "16", "17", "18", "20"}));

    report.set_fiscal_year(2024);
    report.finish_load();
    EXPECT_EQ(report.as_of_date->date(), QDate(2024, 12, 31));
    EXPECT_EQ(report.model->text(13, 2), "638");
    EXPECT_EQ(report.model->text(13, 3), "0");  // nothing before 2024

    // An unbalanced opening shows the signed difference.
    book(conn, "SDDK", "SD1", "2024-01-01", {{"000", "1111", 1500}});
    // The voucher was written straight to the database, so the report has to be asked to read
    // again before the check line can change.
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    report.finish_load();
    EXPECT_EQ(report.check_label->text(), "⚠ Chênh lệch Tài sản - Nguồn vốn: -1,500 (kiểm tra lại định khoản).");

    prompts.answer(QString());  // cancelled: nothing written, nothing said
    QTest::mouseClick(report.pdf_button, Qt::LeftButton);
    // After a cancelled export the file question is the last prompt, with no message after it.
    // That is why last() is read here and the last but one after the export below.
    EXPECT_EQ(prompts.last()->text, "bang_can_doi_ke_toan.pdf");
    prompts.answer(tmp.path("b01.xlsx"));
    QTest::mouseClick(report.excel_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked[prompts.asked.size() - 2].text, "bang_can_doi_ke_toan.xlsx");
    QStringList texts;
    for (const auto& cell : export_reader::read_sheet(tmp.path("b01.xlsx")).cells) texts << cell.value;
    EXPECT_TRUE(texts.contains("Tại ngày 31/12/2024"));
    EXPECT_TRUE(texts.contains("Mẫu số B01a-DNN"));
    EXPECT_TRUE(texts.contains("BẢNG CÂN ĐỐI KẾ TOÁN"));
    for (const QString header : {"Mã số", "Số cuối năm", "Số đầu năm", "600"})
        EXPECT_TRUE(texts.contains(header)) << header.toStdString();
    // The check line under the table is printed too.
    EXPECT_TRUE(texts.contains("⚠ Chênh lệch Tài sản - Nguồn vốn: -1,500 (kiểm tra lại định khoản)."));
}

TEST_F(StatementScreens, HostListsItsReportsAndFollowsTheYear) {
    ui::FinancialStatementsTab host(conn);
    // Set before the host is shown, so the dates checked below must reach pages that have not been
    // opened yet, down to the last one at index 12.
    host.set_fiscal_year(2024);
    QStringList labels;
    for (int i = 0; i < host.sub_tabs->count(); ++i) labels << host.sub_tabs->tabText(i);
    EXPECT_EQ(
        labels,
        QStringList({"Bảng cân đối số phát sinh", "Báo cáo tình hình tài chính (B01a-DNN)",
                     "Báo cáo tình hình tài chính (B01b-DNN)", "Báo cáo tình hình tài chính (B01-DNNKLT)",
                     "Báo cáo kết quả hoạt động kinh doanh", "Lưu chuyển tiền tệ (Phương pháp trực tiếp)",
                     "Lưu chuyển tiền tệ (Phương pháp gián tiếp)", "Bảng kê chứng từ ghi nhận chi phí hợp lý",
                     "Bảng kê chứng từ ghi nhận doanh thu chưa thu tiền", "Phân tích hiệu quả kinh doanh theo bộ phận",
                     "Báo cáo bán hàng theo thời gian", "Phân tích giá thành theo thời gian",
                     "Báo cáo kết quả hoạt động kinh doanh theo thời gian"}));
    ASSERT_TRUE(host.note_label);  // above the pages
    EXPECT_TRUE(host.note_label->text().startsWith("Lưu ý: Đây là báo cáo tự động lập"));
    EXPECT_EQ(host.sub_tabs->currentIndex(), 0);
    EXPECT_EQ(host.sub_tabs->widget(0), host.trial_balance);
    for (ui::BalanceSheetReport* sheet : {host.balance_report, host.balance_condensed, host.balance_dnnklt})
        EXPECT_EQ(sheet->as_of_date->date(), QDate(2024, 12, 31));
    EXPECT_EQ(host.income_report->from_date->date(), QDate(2024, 1, 1));
    EXPECT_EQ(dynamic_cast<ui::ReportFrame*>(host.sub_tabs->widget(12))->from_date->date(), QDate(2024, 1, 1));

    host.show();
    // Opens the two sheets whose rows are read below, then waits for both loads. The condensed
    // sheet has 7 rows and the other form the same 20 as the full one.
    host.sub_tabs->setCurrentIndex(2);
    host.sub_tabs->setCurrentIndex(3);
    host.balance_condensed->finish_load();
    host.balance_dnnklt->finish_load();
    EXPECT_EQ(host.balance_condensed->model->rowCount(), 7);
    EXPECT_EQ(column(host.balance_condensed->model, 1), (QStringList{"100", "200", "300", "", "400", "500", "600"}));
    EXPECT_FALSE(host.balance_condensed->note_label);
    EXPECT_EQ(host.balance_dnnklt->model->rowCount(), 20);
    ASSERT_TRUE(host.balance_dnnklt->note_label);
    EXPECT_EQ(host.balance_dnnklt->note_label->text(),
              "Áp dụng khi doanh nghiệp KHÔNG đáp ứng giả định hoạt động liên tục.");
    EXPECT_TRUE(host.balance_dnnklt->note_label->wordWrap());

    struct Case {
        ui::BalanceSheetReport* sheet;
        QString name, form, title;
    };
    // The first sheet is exported although this test never selects its page or waits for its load.
    // The three share one screen class, so file name, form number and title are what tells their
    // exports apart.
    for (const Case& c :
         {Case{host.balance_report, "bang_can_doi_ke_toan.pdf", "Mẫu số B01a-DNN", "BẢNG CÂN ĐỐI KẾ TOÁN"},
          Case{host.balance_condensed, "bctc_b01b.pdf", "Mẫu số B01b-DNN", "BÁO CÁO TÌNH HÌNH TÀI CHÍNH"},
          Case{host.balance_dnnklt, "bctc_b01_dnnklt.pdf", "Mẫu số B01-DNNKLT", "BÁO CÁO TÌNH HÌNH TÀI CHÍNH"}}) {
        const QString pdf = tmp.path(c.name);
        prompts.answer(pdf);
        c.sheet->export_pdf();
        EXPECT_EQ(prompts.asked[prompts.asked.size() - 2].text, c.name);
        const QString text = export_reader::pdf_flat_text(pdf);
        EXPECT_TRUE(text.contains(c.form)) << c.name.toStdString();
        EXPECT_TRUE(text.contains(c.title)) << c.name.toStdString();
    }
}

}  // namespace

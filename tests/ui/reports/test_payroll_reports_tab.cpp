// The payroll reports and their host, driven through the real widgets over
// months posted through the payroll's own preview and posting.
#include "core/numtext.h"
#include "export_file_reader.h"
#include "payroll/payroll.h"
#include "payroll_rows.h"
#include "report_exports.h"
#include "report_texts.h"
#include "support.h"
#include "table_texts.h"
#include "ui/reports/payroll_reports_tab.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

using testing_support::headers;
using testing_support::row_texts;

// Today is 15 March 2025. NV01 (Kế toán) and NV02 (no department) are paid
// in March 2025 with the net pays 10,000,000.4 and 5,000,000.4, and NV01 in
// October 2024 too; NV03 has left.
class PayrollReportScreens : public testing_support::DbTest {
protected:
    // Employees must exist before their months are posted. The three posted months serve different
    // edges: September 2024 lies outside the six month summary, October has a half day, and March
    // has two employees with fractional pay.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        payroll::register_employee(conn, "NV01", "Nguyễn A", "Kế toán", "Kế toán viên", 10'000'000, 1);
        // The salary of 60,000,000 lies above the insurance cap, which the insurance sheet relies
        // on.
        payroll::register_employee(conn, "NV02", "Trần B", "", "", 60'000'000);
        payroll::register_employee(conn, "NV03", "Lê C", "Kho", "", 7'000'000);
        // The department is registered as an empty text and then set to NULL, so the reports have
        // to cope with a missing value rather than an empty one.
        db::exec(conn, "UPDATE employees SET department = NULL WHERE code = 'NV02'");
        db::exec(conn, "UPDATE employees SET active = 0 WHERE code = 'NV03'");
        post("2024-09", {{"NV01", 26}}, {});
        post("2024-10", {{"NV01", 21.5}}, {});
        // Each net pay ends in .4 and rounds down alone, but the sum 15,000,000.8 rounds up to
        // 15,000,001. A total added up from the rounded rows would show 15,000,000 and fail.
        post("2025-03", {{"NV01", 22}, {"NV02", 22}}, {10'000'000.4, 5'000'000.4});
    }

    // Posts one month for the given employees and days, with an allowance of 300,000. The net
    // pays, when given, stand in the order of the employees; the 2024 months pass none, and their
    // figures are read back through stored().
    void post(const QString& period, const std::vector<std::pair<QString, double>>& days,
              const std::vector<double>& net) {
        testing_support::post_payroll_month(conn, period, days, 300'000, net);
    }
    // Reads one column of a posted pay row, so that tests can expect the payroll's own figure
    // instead of repeating its tax and insurance rules.
    double stored(const QString& code, const QString& period, const char* column) {
        return testing_support::stored_pay(conn, code, period, column);
    }
    // The click only starts the load; without waiting for it, a test would read the rows of the
    // earlier filter.
    static void press(ui::ReportFrame& report) {
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }

    // Answers the file dialogs of the exports and keeps what they asked, in order, until cleared.
    ui::ScriptedPrompts prompts;
};

TEST_F(PayrollReportScreens, MonthSheetsShowThePickedMonth) {
    ui::PayrollSheetReport detail(conn, ui::PayrollSheet::detail);
    detail.finish_load();  // this month at first
    EXPECT_EQ(detail.month(), "2025-03");
    EXPECT_EQ(headers(detail), (QStringList{"Mã NV", "Họ tên", "Bộ phận", "Ngày công", "Phụ cấp", "Tổng lương gộp",
                                            "BH NLĐ đóng", "Thuế TNCN", "Thực lĩnh"}));
    ASSERT_EQ(detail.model->rowCount(), 2);
    const QStringList nv01 = row_texts(detail, 0);
    // Days worked as the payroll screen shows them.
    EXPECT_EQ(nv01.mid(0, 5), (QStringList{"NV01", "Nguyễn A", "Kế toán", "22", "300,000"}));
    EXPECT_EQ(nv01.at(8), "10,000,000");
    // Days are centred, unlike a column of amounts.
    EXPECT_EQ(detail.model->index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // So do the files: the workbook holds the number 22, the PDF prints "22".
    testing_support::export_both(detail, prompts, tmp.path("chi_tiet.xlsx"), tmp.path("chi_tiet.pdf"));
    const auto sheet = export_reader::read_sheet(tmp.path("chi_tiet.xlsx"));
    int days = 0;
    // Only numeric cells count, so a 22 written as text would not pass. Each match adds 1 to the
    // sum.
    for (const auto& cell : sheet.cells) days += cell.is_number && cell.value == "22";
    EXPECT_EQ(days, 2);  // both employees worked 22 days
    const QString printed = export_reader::pdf_text(tmp.path("chi_tiet.pdf"));
    // The white space required after 22 rules out "22.0" in this column; the department in front
    // ties the match to the row of NV01.
    EXPECT_TRUE(QRegularExpression("Kế toán\\s+22\\s").match(printed).hasMatch()) << printed.toStdString();
    EXPECT_FALSE(printed.contains("22.0"));
    // Drops the two export questions just asked, because the payment export further down reads the
    // first question on record.
    prompts.clear();
    // The missing department of NV02 shows as an empty cell here, while the sheet by department
    // gives it a label.
    EXPECT_EQ(row_texts(detail, 1).at(2), "");
    EXPECT_EQ(row_texts(detail, 1).at(8), "5,000,000");
    // The total is rounded once, after adding: 10,000,000.4 + 5,000,000.4 = 15,000,000.8, one more
    // than the rounded rows add up to.
    EXPECT_EQ(detail.summary_label->text(), "Tổng thực lĩnh: 15,000,001");

    // Another month waits for "Lọc"; the exports name the month shown.
    detail.period_input->setDate(QDate(2024, 10, 1));
    // Rows and export subtitle must stay together: until the filter is pressed both belong to
    // March, whatever month the input shows.
    EXPECT_EQ(detail.model->rowCount(), 2);
    EXPECT_EQ(detail.shown_export().subtitle, "Tháng 03/2025");
    press(detail);
    ASSERT_EQ(detail.model->rowCount(), 1);
    EXPECT_EQ(row_texts(detail, 0).at(3), "21.5");
    EXPECT_EQ(detail.shown_export().subtitle, "Tháng 10/2024");
    // Any day stands for its month, so the 20th selects November 2024. Nothing was posted then,
    // which gives no rows and a total of 0.
    detail.period_input->setDate(QDate(2024, 11, 20));
    press(detail);
    EXPECT_EQ(detail.model->rowCount(), 0);
    EXPECT_EQ(detail.summary_label->text(), "Tổng thực lĩnh: 0");
    // A change of fiscal year neither moves the month the user picked nor marks the sheet for
    // another load.
    detail.set_fiscal_year(2020);  // the month stays
    EXPECT_EQ(detail.month(), "2024-11");
    EXPECT_FALSE(detail.has_pending_load());

    ui::PayrollSheetReport departments(conn, ui::PayrollSheet::by_department);
    departments.finish_load();
    EXPECT_EQ(headers(departments),
              (QStringList{"Bộ phận", "Số NV", "Tổng lương gộp", "BH NLĐ đóng", "Thuế TNCN", "Thực lĩnh"}));
    ASSERT_EQ(departments.model->rowCount(), 2);
    // The employee without a department still gets a row, so the sheet's total agrees with that of
    // the detail sheet.
    EXPECT_EQ(row_texts(departments, 0).mid(0, 2), (QStringList{"(Chưa xác định)", "1"}));
    EXPECT_EQ(departments.model->index(0, 1).data(Qt::TextAlignmentRole), QVariant());  // a count, not an amount
    EXPECT_EQ(row_texts(departments, 1).at(0), "Kế toán");
    EXPECT_EQ(departments.summary_label->text(), "Tổng thực lĩnh: 15,000,001");

    ui::PayrollSheetReport payment(conn, ui::PayrollSheet::payment);
    payment.finish_load();
    EXPECT_EQ(headers(payment), (QStringList{"Mã NV", "Họ tên", "Thực lĩnh", "Ký nhận"}));
    // The last column stays blank because it is meant for a signature on the printed sheet.
    EXPECT_EQ(row_texts(payment, 1), (QStringList{"NV02", "Trần B", "5,000,000", ""}));
    EXPECT_EQ(payment.summary_label->text(), "Tổng thực lĩnh: 15,000,001");

    // The insurance base is capped at 20 × lương cơ sở (2,340,000).
    ui::PayrollSheetReport insurance(conn, ui::PayrollSheet::insurance);
    // For NV02 the base is 20 × 2,340,000 = 46,800,000 and not the salary of 60,000,000.
    insurance.finish_load();
    EXPECT_EQ(headers(insurance),
              (QStringList{"Mã NV", "Họ tên", "Lương đóng BH", "NLĐ đóng (10.5%)", "DN đóng (23.5%)", "Tổng nộp"}));
    // The contributions are read from the posted row and not worked out from the percentages in
    // the headings.
    const double employee = stored("NV02", "2025-03", "employee_insurance");
    const double employer = stored("NV02", "2025-03", "employer_insurance");
    EXPECT_EQ(row_texts(insurance, 1), (QStringList{"NV02", "Trần B", "46,800,000", numtext::money(employee),
                                                    numtext::money(employer), numtext::money(employee + employer)}));
    // The four contributions are added unrounded and formatted once, as in the report's own total.
    const double all = employee + employer + stored("NV01", "2025-03", "employee_insurance") +
                       stored("NV01", "2025-03", "employer_insurance");
    EXPECT_EQ(insurance.summary_label->text(), "Tổng phải nộp cơ quan BH: " + numtext::money(all));

    // Exports: the title, the month of the rows shown, each its own name.
    const struct {
        // The pointers refer to the reports above, which live until the end of the test. The
        // detail sheet is by now on an empty month, which must not affect its title or file names.
        ui::ReportFrame* report;
        QString title, stem;
    } cases[] = {{&detail, "BẢNG LƯƠNG", "bang_luong"},
                 {&departments, "BẢNG PHÂN BỔ LƯƠNG THEO BỘ PHẬN", "bang_phan_bo_luong_theo_bp"},
                 {&payment, "BẢNG THANH TOÁN LƯƠNG", "bang_thanh_toan_luong"},
                 {&insurance, "BẢNG TRÍCH NỘP BẢO HIỂM", "bang_trich_nop_bao_hiem"}};
    for (const auto& c : cases) {
        const ui::ReportExport spec = c.report->shown_export();
        EXPECT_EQ(spec.title, c.title);
        EXPECT_EQ(spec.pdf_name, c.stem + ".pdf");
        EXPECT_EQ(spec.xlsx_name, c.stem + ".xlsx");
        EXPECT_EQ(spec.form_code, "");
    }
    const QString xlsx = tmp.path("bang_thanh_toan_luong.xlsx");
    // The path has to be waiting before the click, since the export asks for it at once.
    prompts.answer(xlsx);
    QTest::mouseClick(payment.excel_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked.front().text, "bang_thanh_toan_luong.xlsx");
    QStringList values;
    for (const auto& cell : export_reader::read_sheet(xlsx).cells) values << cell.value;
    EXPECT_TRUE(values.contains("BẢNG THANH TOÁN LƯƠNG"));
    // The workbook carries the month of the rows, not just the title.
    EXPECT_TRUE(values.contains("Tháng 03/2025"));
}

TEST_F(PayrollReportScreens, CardSummaryAndEmployeeList) {
    ui::EmployeeSalaryCardReport card(conn);
    card.finish_load();
    ASSERT_EQ(card.employee_combo->count(), 2);  // NV03 has left
    EXPECT_EQ(card.employee_combo->itemText(0), "NV01 - Nguyễn A");
    EXPECT_EQ(headers(card), (QStringList{"Kỳ", "Ngày công", "Phụ cấp", "Lương gộp", "BH+Thuế", "Thực lĩnh"}));
    // NV01 has pay in all three posted months, and the card lists them from the oldest on, across
    // the turn of the year.
    ASSERT_EQ(card.model->rowCount(), 3);
    EXPECT_EQ(row_texts(card, 0).at(0), "09/2024");  // each period as MM/yyyy
    EXPECT_EQ(row_texts(card, 1).at(1), "21.5");
    EXPECT_EQ(row_texts(card, 2).at(1), "22");  // as the payroll screen shows days
    // The deductions column joins the employee's own insurance and the income tax; the employer's
    // share is not part of it.
    EXPECT_EQ(row_texts(card, 2).at(4), numtext::money(stored("NV01", "2025-03", "employee_insurance") +
                                                       stored("NV01", "2025-03", "personal_income_tax")));
    // Sorted by month, not by the shown "MM/yyyy": 03/2025 comes after 10/2024.
    card.model->sort(0, Qt::DescendingOrder);
    // Sorted as text in descending order, "10/2024" would come first and "03/2025" last.
    EXPECT_EQ(row_texts(card, 0).at(0), "03/2025");
    EXPECT_EQ(row_texts(card, 1).at(0), "10/2024");
    EXPECT_EQ(row_texts(card, 2).at(0), "09/2024");
    card.employee_combo->setCurrentIndex(1);  // reloads at once, no row of NV01 left
    card.finish_load();
    // NV02 was paid in March alone, so one row is left of the three shown for NV01.
    ASSERT_EQ(card.model->rowCount(), 1);
    EXPECT_EQ(row_texts(card, 0).at(0), "03/2025");
    // The year must not reset the chosen employee or queue a reload.
    card.set_fiscal_year(2020);
    EXPECT_EQ(card.employee_combo->currentIndex(), 1);
    EXPECT_FALSE(card.has_pending_load());
    EXPECT_EQ(card.shown_export().subtitle, "Nhân viên: NV02 - Trần B");
    EXPECT_EQ(card.shown_export().xlsx_name, "the_luong_nv.xlsx");

    // The last six months at first: October 2024 to March 2025.
    ui::PayrollSummaryByPeriodReport summary(conn);
    summary.finish_load();
    // Both ends count among the six: October, November, December, January, February and March.
    // September 2024, though posted, falls just outside.
    EXPECT_EQ(summary.months(), (std::pair<QString, QString>{"2024-10", "2025-03"}));
    EXPECT_EQ(summary.from_month->text(), "10/2024");
    // Months without a posted payroll give no row, so six months make two rows here.
    ASSERT_EQ(summary.model->rowCount(), 2);
    EXPECT_EQ(row_texts(summary, 0).mid(0, 2), (QStringList{"2024-10", "1"}));
    EXPECT_EQ(row_texts(summary, 1).mid(0, 2), (QStringList{"2025-03", "2"}));
    // The March part is the sum of the two fixed net pays, 10,000,000.4 + 5,000,000.4; October
    // comes from the posted row. The sum is rounded only when formatted.
    const double net = stored("NV01", "2024-10", "net_salary") + 15'000'000.8;
    EXPECT_EQ(summary.summary_label->text(), "Tổng thực lĩnh cả giai đoạn: " + numtext::money(net));
    summary.set_fiscal_year(2020);
    EXPECT_EQ(summary.months().first, "2024-10");
    summary.from_month->setDate(QDate(2025, 4, 1));  // after the last month
    EXPECT_EQ(summary.model->rowCount(), 2);         // until "Lọc"
    // From April to March is an empty range: the report clears its rows and total instead of
    // keeping the earlier ones.
    press(summary);
    EXPECT_EQ(summary.model->rowCount(), 0);
    EXPECT_EQ(summary.summary_label->text(), "Tổng thực lĩnh cả giai đoạn: 0");
    EXPECT_EQ(summary.shown_export().title, "TỔNG HỢP LƯƠNG THEO KỲ");
    EXPECT_EQ(summary.shown_export().xlsx_name, "tong_hop_luong_theo_ky.xlsx");

    ui::EmployeeListReport list(conn);
    list.finish_load();
    // The list has no period, so its button reloads instead of filtering.
    EXPECT_EQ(list.filter_button->text(), "Tải lại");
    EXPECT_EQ(headers(list), (QStringList{"Mã NV", "Họ tên", "Bộ phận", "Chức vụ", "Lương cơ bản", "Số người PT"}));
    ASSERT_EQ(list.model->rowCount(), 2);
    EXPECT_EQ(row_texts(list, 0), (QStringList{"NV01", "Nguyễn A", "Kế toán", "Kế toán viên", "10,000,000", "1"}));
    // NV02 was registered without a number of dependants and shows 0; the NULL department appears
    // as an empty cell.
    EXPECT_EQ(row_texts(list, 1), (QStringList{"NV02", "Trần B", "", "", "60,000,000", "0"}));
    EXPECT_EQ(list.shown_export().pdf_name, "danh_sach_nhan_vien.pdf");

    // NV02 worked until 10/03: off the list of the employees in use, his card
    // still offered.
    payroll::set_end_date(conn, testing_support::employee_id(conn, "NV02"), "2025-03-10");
    // The end date of 10 March lies before today, 15 March, so a reload drops NV02 even though the
    // active flag was not touched here.
    press(list);
    ASSERT_EQ(list.model->rowCount(), 1);
    // A new card report is built so that its choice of employees is read after the end date was
    // set.
    ui::EmployeeSalaryCardReport cards(conn);
    cards.finish_load();
    ASSERT_EQ(cards.employee_combo->count(), 2);
    EXPECT_EQ(cards.employee_combo->itemText(1), "NV02 - Trần B");
}

TEST_F(PayrollReportScreens, HostListsSevenPagesAndKeepsTheirMonths) {
    // The test owns the host returned by the factory and must keep it alive while it uses the
    // pages.
    std::unique_ptr<QWidget> built(ui::screens::payroll_reports(conn, "BC Nhân sự, tiền lương"));
    auto* host = dynamic_cast<ui::PayrollReportsTab*>(built.get());
    ASSERT_TRUE(host);
    const QStringList titles{
        "Danh sách nhân viên",     "Bảng lương",          "Bảng phân bổ lương theo bộ phận", "Bảng thanh toán lương",
        "Bảng trích nộp bảo hiểm", "Thẻ lương nhân viên", "Tổng hợp lương theo kỳ"};
    ASSERT_EQ(host->sub_tabs->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(host->sub_tabs->tabText(i), titles[i]);
    EXPECT_EQ(host->sub_tabs->currentIndex(), 0);
    // The year is given before the host is shown, when a page could still take it over as its
    // starting period; the months must stay those derived from today.
    host->set_fiscal_year(2023);
    auto* sheet = dynamic_cast<ui::ReportFrame*>(host->sub_widgets[1]);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->month(), "2025-03");
    // The last page keeps its six month range, starting in October 2024, not in January 2023.
    EXPECT_EQ(dynamic_cast<ui::ReportFrame*>(host->sub_widgets[6])->months().first, "2024-10");
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    // Switching to the tab makes the page load, and it does so with March 2025 in spite of the
    // fiscal year 2023 handed over before.
    host->sub_tabs->setCurrentIndex(1);
    sheet->finish_load();
    EXPECT_EQ(sheet->model->rowCount(), 2);
    EXPECT_EQ(sheet->summary_label->text(), "Tổng thực lĩnh: 15,000,001");
}

}  // namespace

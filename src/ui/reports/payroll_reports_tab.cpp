/*
 * Fills the pages of the payroll host. Each page's constructor describes its columns, pickers and
 * export names in a Setup and hands it to build(); its load() returns a query that adds the rows
 * and gives back a line of text, the total or nothing. What the user chose and today's date are
 * read in load() and copied into the query, which works on the connection passed to it and reads
 * no widget. Cells are written by column index, so the indexes in a query must follow the column
 * order in the Setup. The four one-month sheets share a class and differ by the SheetSpec that
 * spec_of picks.
 */
#include "ui/reports/payroll_reports_tab.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "reports/payroll_reports.h"

#include <QComboBox>

namespace ui {

namespace {

// Shared by the three sheets whose last line is the net pay, so their wording stays the same.
QString net_total(double total) { return QStringLiteral("Tổng thực lĩnh: ") + numtext::money(total); }

// ---------------------------------------------------------------- the one-month sheets

QString fill_detail(db::Connection& conn, const QString& month, ReportRows& rows) {
    // The sum is taken from the row values themselves, not from the text shown in the cells.
    double total = 0;
    for (const payroll_reports::SheetRow& r : payroll_reports::payroll_detail(conn, month)) {
        // The indexes 0 to 8 follow the nine columns of DETAIL in spec_of; a column added or moved
        // there needs the same change here. An employee without a department gets an empty cell.
        rows.text(0, r.code)
            .text(1, r.name)
            .text(2, r.department.value_or(QString()))
            .number(3, r.work_days)
            .number(4, r.allowance)
            .number(5, r.gross_salary)
            .number(6, r.employee_insurance)
            .number(7, r.personal_income_tax)
            .number(8, r.net_salary)
            .add();
        total += r.net_salary;
    }
    return net_total(total);
}

// One row per entry of payroll_by_department. The headcount goes in as plain text, matching the
// text column of BY_DEPARTMENT, while the sums go in as numbers.
QString fill_by_department(db::Connection& conn, const QString& month, ReportRows& rows) {
    double total = 0;
    for (const payroll_reports::DepartmentRow& r : payroll_reports::payroll_by_department(conn, month)) {
        rows.text(0, r.department)
            .text(1, QString::number(r.employee_count))
            .number(2, r.gross_salary)
            .number(3, r.employee_insurance)
            .number(4, r.tax)
            .number(5, r.net_salary)
            .add();
        total += r.net_salary;
    }
    return net_total(total);
}

// Fills three of the four columns of PAYMENT; column 3 is there to be signed by hand on the
// printed sheet.
QString fill_payment(db::Connection& conn, const QString& month, ReportRows& rows) {
    double total = 0;
    for (const payroll_reports::PaymentRow& r : payroll_reports::payment_sheet(conn, month)) {
        rows.text(0, r.code).text(1, r.name).number(2, r.net_salary).add();  // "Ký nhận" left blank
        total += r.net_salary;
    }
    return net_total(total);
}

QString fill_insurance(db::Connection& conn, const QString& month, ReportRows& rows) {
    double total = 0;
    for (const payroll_reports::InsuranceRow& r : payroll_reports::insurance_contribution(conn, month)) {
        // What is paid over is the employee's share plus the employer's. At the rates in the
        // headings, a base of 10,000,000 gives 1,050,000 + 2,350,000 = 3,400,000. Both shares come
        // from the query, so changing a heading's percentage does not change the amounts.
        const double contribution = r.employee_insurance + r.employer_insurance;
        rows.text(0, r.code)
            .text(1, r.name)
            .number(2, r.insurance_base)
            .number(3, r.employee_insurance)
            .number(4, r.employer_insurance)
            .number(5, contribution)
            .add();
        // Adds up both shares, so this total line is the sum of column 5 and not of net pay as on
        // the other three sheets.
        total += contribution;
    }
    return QStringLiteral("Tổng phải nộp cơ quan BH: ") + numtext::money(total);
}

// What sets one month sheet apart from another. The columns and the fill function belong together,
// since fill addresses the columns by position. The title and file are UTF-8 text, and file is a
// stem to which payroll_export adds the extensions.
struct SheetSpec {
    std::vector<ReportColumn> columns;
    const char* title;
    const char* file;
    QString (*fill)(db::Connection& conn, const QString& month, ReportRows& rows);
};

// Gives the fixed description of a sheet. The specs are function statics, built on the first call
// and kept until the program ends, so callers may hold the reference. The constructor and load()
// both come here, which keeps the columns and the filler of a page in step.
const SheetSpec& spec_of(PayrollSheet sheet) {
    static const SheetSpec DETAIL{
        {text_column(QStringLiteral("Mã NV")), text_column(QStringLiteral("Họ tên")),
         text_column(QStringLiteral("Bộ phận")), days_column(QStringLiteral("Ngày công")),
         amount_column(QStringLiteral("Phụ cấp")), amount_column(QStringLiteral("Tổng lương gộp")),
         amount_column(QStringLiteral("BH NLĐ đóng")), amount_column(QStringLiteral("Thuế TNCN")),
         amount_column(QStringLiteral("Thực lĩnh"))},
        "BẢNG LƯƠNG",
        "bang_luong",
        &fill_detail};
    static const SheetSpec BY_DEPARTMENT{
        {text_column(QStringLiteral("Bộ phận")), text_column(QStringLiteral("Số NV")),
         amount_column(QStringLiteral("Tổng lương gộp")), amount_column(QStringLiteral("BH NLĐ đóng")),
         amount_column(QStringLiteral("Thuế TNCN")), amount_column(QStringLiteral("Thực lĩnh"))},
        "BẢNG PHÂN BỔ LƯƠNG THEO BỘ PHẬN",
        "bang_phan_bo_luong_theo_bp",
        &fill_by_department};
    static const SheetSpec PAYMENT{{text_column(QStringLiteral("Mã NV")), text_column(QStringLiteral("Họ tên")),
                                    amount_column(QStringLiteral("Thực lĩnh")), text_column(QStringLiteral("Ký nhận"))},
                                   "BẢNG THANH TOÁN LƯƠNG",
                                   "bang_thanh_toan_luong",
                                   &fill_payment};
    static const SheetSpec INSURANCE{
        {text_column(QStringLiteral("Mã NV")), text_column(QStringLiteral("Họ tên")),
         amount_column(QStringLiteral("Lương đóng BH")), amount_column(QStringLiteral("NLĐ đóng (10.5%)")),
         amount_column(QStringLiteral("DN đóng (23.5%)")), amount_column(QStringLiteral("Tổng nộp"))},
        "BẢNG TRÍCH NỘP BẢO HIỂM",
        "bang_trich_nop_bao_hiem",
        &fill_insurance};
    // There is no default case, so a compiler that checks switches over enums can point out a
    // sheet added without a case. Insurance leaves the switch and is returned below, which gives
    // the function a return on its last path.
    switch (sheet) {
        case PayrollSheet::detail:
            return DETAIL;
        case PayrollSheet::by_department:
            return BY_DEPARTMENT;
        case PayrollSheet::payment:
            return PAYMENT;
        case PayrollSheet::insurance:
            break;
    }
    return INSURANCE;
}

// Makes both export names from one stem: "bang_luong" becomes bang_luong.pdf and bang_luong.xlsx.
// The title is converted from UTF-8 because it holds Vietnamese letters.
ReportExport payroll_export(const char* title, const char* file) {
    const QString stem = QString::fromUtf8(file);
    return {QString::fromUtf8(title), QString(), stem + QStringLiteral(".pdf"), stem + QStringLiteral(".xlsx"),
            QString()};
}

}  // namespace

// ---------------------------------------------------------------- employee list

EmployeeListReport::EmployeeListReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    Setup setup;
    // The list has no dates to choose, so the button's text says reload instead of filter.
    setup.period = Period::none;
    setup.filter_text = QStringLiteral("Tải lại");
    setup.columns = {text_column(QStringLiteral("Mã NV")),          text_column(QStringLiteral("Họ tên")),
                     text_column(QStringLiteral("Bộ phận")),        text_column(QStringLiteral("Chức vụ")),
                     amount_column(QStringLiteral("Lương cơ bản")), text_column(QStringLiteral("Số người PT"))};
    setup.exports = payroll_export("DANH SÁCH NHÂN VIÊN", "danh_sach_nhan_vien");
    // The setup is moved into build(), so it must be complete by now and is not to be read
    // afterwards.
    build(std::move(setup));
}

std::optional<ReportQuery> EmployeeListReport::load() {
    // Today is taken when load() runs, so a reload after midnight asks for the list as of the new
    // day.
    return [today = app_clock::today().toString(Qt::ISODate)](db::Connection& conn, ReportRows& rows) {
        for (const payroll_reports::EmployeeRow& r : payroll_reports::employee_list(conn, today))
            rows.text(0, r.code)
                .text(1, r.name)
                .text(2, r.department.value_or(QString()))
                .text(3, r.position.value_or(QString()))
                .number(4, r.base_salary)
                .text(5, QString::number(r.dependents))
                .add();
        // No total line for this list; the empty text also makes the lambda's return type QString.
        return QString();
    };
}

// ---------------------------------------------------------------- one-month sheets

PayrollSheetReport::PayrollSheetReport(db::Connection& conn, PayrollSheet sheet, QWidget* parent)
    : ReportFrame(conn, parent), sheet_(sheet) {
    // The spec is shared by later pages of the same sheet, so its columns are copied into the
    // setup below, not moved out.
    const SheetSpec& spec = spec_of(sheet);
    Setup setup;
    setup.period = Period::month;
    setup.month_label = QStringLiteral("Kỳ lương:");
    setup.year = Year::ignored;
    setup.columns = spec.columns;
    // The month sheets ask for the summary label because their fill functions return a total line.
    setup.label = Label::summary;
    setup.exports = payroll_export(spec.title, spec.file);
    build(std::move(setup));
}

std::optional<ReportQuery> PayrollSheetReport::load() {
    // Copies the function pointer and the picked month, so a later change of the picker does not
    // alter a query already made. The month() on the right is still the member function, as the
    // captured name exists only inside the lambda.
    return [fill = spec_of(sheet_).fill, month = month()](db::Connection& conn, ReportRows& rows) {
        return fill(conn, month, rows);
    };
}

// ---------------------------------------------------------------- salary card

EmployeeSalaryCardReport::EmployeeSalaryCardReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    // Created before the setup, which lists it both as a picker and as a trigger for reloading.
    // Each item carries the employee's id as its data, and load() reads that id, not the text
    // "code - name".
    employee_combo = new QComboBox();
    // Those who left keep their card.
    for (const payroll_reports::EmployeeRow& r :
         payroll_reports::employee_list(conn, app_clock::today().toString(Qt::ISODate), payroll::Leavers::included))
        employee_combo->addItem(r.code + QStringLiteral(" - ") + r.name, r.id);
    Setup setup;
    setup.period = Period::none;
    setup.filter_text = QStringLiteral("Tải lại");
    setup.pickers_before = {{QStringLiteral("Nhân viên:"), employee_combo}};
    // Choosing another employee reloads the card without a press of the button.
    setup.reload_on_change = {employee_combo};
    setup.columns = {month_column(QStringLiteral("Kỳ")),       days_column(QStringLiteral("Ngày công")),
                     amount_column(QStringLiteral("Phụ cấp")), amount_column(QStringLiteral("Lương gộp")),
                     amount_column(QStringLiteral("BH+Thuế")), amount_column(QStringLiteral("Thực lĩnh"))};
    setup.exports = payroll_export("THẺ LƯƠNG NHÂN VIÊN", "the_luong_nv");
    build(std::move(setup));
}

std::optional<ReportQuery> EmployeeSalaryCardReport::load() {
    // With no employee listed the combo has no current item and its data is invalid. No query is
    // returned then, as there is no id to ask for.
    const QVariant chosen = employee_combo->currentData();
    if (!chosen.isValid()) return std::nullopt;
    return [id = chosen.toLongLong()](db::Connection& conn, ReportRows& rows) {
        const std::optional<payroll_reports::SalaryCard> card = payroll_reports::employee_salary_card(conn, id);
        // An id without a card gives an empty table, not an error.
        if (!card) return QString();
        // Column 4 joins insurance and tax in one amount: 1,050,000 and 200,000 show as 1,250,000.
        // The other amounts go in as they come.
        for (const payroll_reports::SalaryCardEntry& e : card->entries)
            rows.text(0, e.period)
                .number(1, e.work_days)
                .number(2, e.allowance)
                .number(3, e.gross_salary)
                .number(4, e.employee_insurance + e.personal_income_tax)
                .number(5, e.net_salary)
                .add();
        return QString();
    };
}

// ---------------------------------------------------------------- totals by month

PayrollSummaryByPeriodReport::PayrollSummaryByPeriodReport(db::Connection& conn, QWidget* parent)
    : ReportFrame(conn, parent) {
    Setup setup;
    setup.period = Period::month_range;
    setup.month_range_labels = {QStringLiteral("Từ kỳ:"), QStringLiteral("Đến kỳ:")};
    // Counting back from the 31st may land on a shorter month, and Qt then takes that month's last
    // day: 31 July gives the end of February, still the right first month.
    setup.range_start = app_clock::today().addMonths(-5);  // this month and the five before it
    setup.year = Year::ignored;
    setup.columns = {text_column(QStringLiteral("Kỳ")),
                     text_column(QStringLiteral("Số NV")),
                     amount_column(QStringLiteral("Tổng lương gộp")),
                     amount_column(QStringLiteral("BH NLĐ đóng")),
                     amount_column(QStringLiteral("Thuế TNCN")),
                     amount_column(QStringLiteral("Thực lĩnh"))};
    setup.label = Label::summary;
    setup.exports = payroll_export("TỔNG HỢP LƯƠNG THEO KỲ", "tong_hop_luong_theo_ky");
    build(std::move(setup));
}

std::optional<ReportQuery> PayrollSummaryByPeriodReport::load() {
    // Both ends are copied into the query, so it keeps the range that was picked when load() ran.
    const auto [first, last] = months();
    return [first, last](db::Connection& conn, ReportRows& rows) {
        // Adds the net pay of the months listed, so the label gives one sum for the whole range.
        double total = 0;
        for (const payroll_reports::PeriodRow& r : payroll_reports::payroll_summary_by_period(conn, first, last)) {
            rows.text(0, r.period)
                .text(1, QString::number(r.employee_count))
                .number(2, r.gross_salary)
                .number(3, r.employee_insurance)
                .number(4, r.tax)
                .number(5, r.net_salary)
                .add();
            total += r.net_salary;
        }
        return QStringLiteral("Tổng thực lĩnh cả giai đoạn: ") + numtext::money(total);
    };
}

// ---------------------------------------------------------------- host

PayrollReportsTab::PayrollReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    add_report(QStringLiteral("Danh sách nhân viên"), [&] { return new EmployeeListReport(conn); });
    // The page titles are UTF-8 text and are converted in the loop. One class serves these four
    // pages, with the enumerator choosing the sheet; a new month sheet needs a line here and a
    // case in spec_of.
    const std::pair<const char*, PayrollSheet> sheets[] = {
        {"Bảng lương", PayrollSheet::detail},
        {"Bảng phân bổ lương theo bộ phận", PayrollSheet::by_department},
        {"Bảng thanh toán lương", PayrollSheet::payment},
        {"Bảng trích nộp bảo hiểm", PayrollSheet::insurance},
    };
    for (const auto& [title, sheet] : sheets) {
        const PayrollSheet s = sheet;
        add_report(QString::fromUtf8(title), [&] { return new PayrollSheetReport(conn, s); });
    }
    add_report(QStringLiteral("Thẻ lương nhân viên"), [&] { return new EmployeeSalaryCardReport(conn); });
    add_report(QStringLiteral("Tổng hợp lương theo kỳ"), [&] { return new PayrollSummaryByPeriodReport(conn); });
}

}  // namespace ui

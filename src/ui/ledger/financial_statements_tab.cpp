/*
 * Builds the screens for the yearly statements and the host that lists them with the other
 * reports. Each screen's constructor fills a `Setup` and passes it to the frame's `build()`. After
 * that `load()` reads the filter and returns a closure, which computes the statement twice, for
 * the chosen time and for its comparative, and pairs the two line by line through
 * `statement_rows()`. The closures hold copies of the filter values and use the connection handed
 * to them, so they need nothing from the widget. The text a closure returns is the balance check
 * for the statement of financial position and is empty for the income statement.
 */
#include "ui/ledger/financial_statements_tab.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "ledger/financial_statements.h"
#include "ui/reports/management_reports_tab.h"
#include "ui/reports/reports_tab.h"

#include <QDateEdit>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace ui {
namespace {

const QString MAKE_REPORT = QStringLiteral("Lập báo cáo");

// The form's columns: the line, its code, the figure and its comparative.
std::vector<ReportColumn> statement_columns(const QString& figure, const QString& comparative) {
    // The positions matter: `statement_rows()` writes label, code, figure and comparative to
    // columns 0 to 3 by number, so a column inserted here must be matched there.
    return {text_column(QStringLiteral("Chỉ tiêu")), text_column(QStringLiteral("Mã số")), amount_column(figure),
            amount_column(comparative)};
}

// The statement's lines beside those of its comparative, which has the same
// layout. One form in both columns: a line with a figure in either year
// shows one in both (0 where the other year has none); only a heading line,
// with a figure in neither, stays blank.
void statement_rows(ReportRows& rows, const std::vector<financial_statements::StatementRow>& lines,
                    const std::vector<financial_statements::StatementRow>& earlier) {
    // Lines are paired by position, not by code, so both lists must come from the same form and
    // the same condensed setting. A line past the end of `earlier` counts as having no
    // comparative, and surplus lines in `earlier` are ignored.
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const std::optional<double> before = i < earlier.size() ? earlier[i].value : std::nullopt;
        rows.text(0, line.label).text(1, line.code);
        // Tests whether a figure is present, not its size, so a stored 0 still prints. With 500
        // this year and none before, the row shows 500 and 0; with none in either, columns 2 and 3
        // are never written.
        if (line.value || before) rows.number(2, line.value.value_or(0)).number(3, before.value_or(0));
        rows.bold(line.bold).add();
    }
}

}  // namespace

// ---------------------------------------------------------------- income statement

IncomeStatementReport::IncomeStatementReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    Setup setup;
    setup.columns = statement_columns(QStringLiteral("Năm nay"), QStringLiteral("Năm trước"));
    setup.filter_text = MAKE_REPORT;
    // The range opens on 1 January of the application clock's year: with the clock at 15/08/2025
    // it starts at 01/01/2025.
    setup.range_start = QDate(app_clock::today().year(), 1, 1);
    build(std::move(setup));
}

// The two dates are read here and copied into the closure, so a later change of the filter does
// not alter a computation already handed over.
std::optional<ReportQuery> IncomeStatementReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        namespace fs = financial_statements;
        // Both computations run on the connection passed to the closure, and both ends of the
        // range are moved back a year, so the comparative covers the matching stretch of the
        // previous year.
        statement_rows(rows, fs::compute_income_statement(conn, from, to).rows,
                       fs::compute_income_statement(conn, fs::year_earlier(from), fs::year_earlier_end(to)).rows);
        return QString();
    };
}

ReportExport IncomeStatementReport::export_spec() const {
    return {QStringLiteral("BÁO CÁO KẾT QUẢ HOẠT ĐỘNG KINH DOANH"), QString(), QStringLiteral("bao_cao_kqkd.pdf"),
            QStringLiteral("bao_cao_kqkd.xlsx"), QStringLiteral("Mẫu số B02a-DNN")};
}

// ---------------------------------------------------------------- statement of financial position

BalanceSheetReport::BalanceSheetReport(db::Connection& conn, const QString& title, const QString& mau_so,
                                       const QString& default_name, bool condensed, const QString& note_text,
                                       QWidget* parent)
    : ReportFrame(conn, parent), title_(title), mau_so_(mau_so), default_name_(default_name), condensed_(condensed) {
    // The form's own settings are stored in the initialiser list, before `build()` runs, so
    // anything that reaches `load()` or `export_spec()` from there on finds them set.
    Setup setup;
    setup.columns = statement_columns(QStringLiteral("Số cuối năm"), QStringLiteral("Số đầu năm"));
    // One date instead of a range, which is why `load()` asks for `as_of()` and not `period()`.
    setup.period = Period::date;
    setup.filter_text = MAKE_REPORT;
    setup.label = Label::summary;
    setup.note = note_text;
    build(std::move(setup));
    // Copies the pointer, so it has to come after `build()`; taken earlier, it would not follow a
    // label assigned during the build.
    check_label = summary_label;
}

// `condensed_` is copied along with the date, so the closure does not reach back into the screen.
std::optional<ReportQuery> BalanceSheetReport::load() {
    return [as_of = as_of(), condensed = condensed_](db::Connection& conn, ReportRows& rows) {
        namespace fs = financial_statements;
        const auto sheet = fs::compute_balance_sheet(conn, as_of, condensed);
        // The comparative is the same computation at the day before the date's year: for
        // 30/06/2025 that is 31/12/2024. It must get the same `condensed` value, or the lines
        // would no longer pair by position.
        statement_rows(rows, sheet.rows,
                       fs::compute_balance_sheet(conn, fs::start_of_year_date(as_of), condensed).rows);
        // The message judges the sheet at the chosen date; the comparative's own balance is not
        // reported.
        return sheet.is_balanced ? QStringLiteral("✔ Tổng Tài sản = Tổng Nguồn vốn (cân đối).")
                                 : QStringLiteral("⚠ Chênh lệch Tài sản - Nguồn vốn: %1 (kiểm tra lại định khoản).")
                                       .arg(numtext::money(sheet.diff));
    };
}

// The spreadsheet's name is derived from the PDF name, so a new form needs just one file name in
// its constructor call.
ReportExport BalanceSheetReport::export_spec() const {
    return {title_, QString(), default_name_, xlsx_name_for(default_name_), mau_so_};
}

// ---------------------------------------------------------------- host

FinancialStatementsTab::FinancialStatementsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    set_note(QStringLiteral(
        "Lưu ý: Đây là báo cáo tự động lập theo số dư/phát sinh tài khoản, trình bày rút gọn theo nhóm khoản "
        "mục của Mẫu B01a-DNN và B02a-DNN (TT133/2016/TT-BTC). Với báo cáo chính thức nộp cơ quan thuế, cần "
        "đối chiếu và bổ sung chi tiết thuyết minh."));
    // The factories below capture by reference, and this string is local to the constructor, so
    // they must be run before the constructor returns.
    const QString position = QStringLiteral("BÁO CÁO TÌNH HÌNH TÀI CHÍNH");
    trial_balance =
        add_report(QStringLiteral("Bảng cân đối số phát sinh"), [&] { return new TrialBalanceReport(conn); });
    // Relies on the constructor's defaults for title, form number and file name; changing those
    // defaults changes this report.
    balance_report = add_report(QStringLiteral("Báo cáo tình hình tài chính (B01a-DNN)"),
                                [&] { return new BalanceSheetReport(conn); });
    balance_condensed = add_report(QStringLiteral("Báo cáo tình hình tài chính (B01b-DNN)"), [&] {
        return new BalanceSheetReport(conn, position, QStringLiteral("Mẫu số B01b-DNN"),
                                      QStringLiteral("bctc_b01b.pdf"), true);
    });
    // Uses the full layout, not the condensed one, and differs from B01a-DNN in its title, form
    // number, file name and note.
    balance_dnnklt = add_report(QStringLiteral("Báo cáo tình hình tài chính (B01-DNNKLT)"), [&] {
        return new BalanceSheetReport(
            conn, position, QStringLiteral("Mẫu số B01-DNNKLT"), QStringLiteral("bctc_b01_dnnklt.pdf"), false,
            QStringLiteral("Áp dụng khi doanh nghiệp KHÔNG đáp ứng giả định hoạt động liên tục."));
    });
    income_report = add_report(QStringLiteral("Báo cáo kết quả hoạt động kinh doanh"),
                               [&] { return new IncomeStatementReport(conn); });
    // From here on the returned widgets are not kept in members, unlike the reports above, which
    // can be reached through the host's public pointers.
    add_report(QStringLiteral("Lưu chuyển tiền tệ (Phương pháp trực tiếp)"),
               [&] { return new CashFlowDirectReport(conn); });
    add_report(QStringLiteral("Lưu chuyển tiền tệ (Phương pháp gián tiếp)"),
               [&] { return new CashFlowIndirectReport(conn); });
    add_report(QStringLiteral("Bảng kê chứng từ ghi nhận chi phí hợp lý"),
               [&] { return new ExpenseVoucherListingReport(conn); });
    add_report(QStringLiteral("Bảng kê chứng từ ghi nhận doanh thu chưa thu tiền"),
               [&] { return new UnpaidRevenueListingReport(conn); });
    add_report(QStringLiteral("Phân tích hiệu quả kinh doanh theo bộ phận"),
               [&] { return new ProfitByDepartmentReport(conn); });
    add_report(QStringLiteral("Báo cáo bán hàng theo thời gian"), [&] { return new SalesByTimeReport(conn); });
    add_report(QStringLiteral("Phân tích giá thành theo thời gian"), [&] { return new CostByTimeReport(conn); });
    add_report(QStringLiteral("Báo cáo kết quả hoạt động kinh doanh theo thời gian"),
               [&] { return new IncomeStatementByTimeReport(conn); });
}

}  // namespace ui

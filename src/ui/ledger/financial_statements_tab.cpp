#include "ui/ledger/financial_statements_tab.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "ledger/financial_statements.h"
#include "ui/reports/reports_tab.h"
#include "ui/widgets/placeholder_screen.h"

#include <QDateEdit>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace ui {
namespace {

const QString MAKE_REPORT = QStringLiteral("Lập báo cáo");

std::vector<ReportColumn> statement_columns() {
    return {text_column(QStringLiteral("Chỉ tiêu")), amount_column(QStringLiteral("Số tiền"))};
}

ReportRows statement_rows(const std::vector<financial_statements::StatementRow>& lines) {
    ReportRows rows(2);
    for (const auto& line : lines) {
        rows.text(0, line.label);
        if (line.value) rows.number(1, *line.value);
        rows.bold(line.bold).add();
    }
    return rows;
}

QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// ---------------------------------------------------------------- income statement

IncomeStatementReport::IncomeStatementReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    Setup setup;
    setup.columns = statement_columns();
    setup.filter_text = MAKE_REPORT;
    setup.range_start = QDate(app_clock::today().year(), 1, 1);
    build(std::move(setup));
}

std::optional<ReportLoad> IncomeStatementReport::load() {
    const auto [from, to] = period();
    return ReportLoad{statement_rows(financial_statements::compute_income_statement(conn, from, to).rows), {}};
}

ReportExport IncomeStatementReport::export_spec() const {
    return {QStringLiteral("BÁO CÁO KẾT QUẢ HOẠT ĐỘNG KINH DOANH"), range_subtitle(),
            QStringLiteral("bao_cao_kqkd.pdf"), QStringLiteral("bao_cao_kqkd.xlsx"), QStringLiteral("Mẫu số B02a-DNN")};
}

// ---------------------------------------------------------------- statement of financial position

BalanceSheetReport::BalanceSheetReport(db::Connection& conn, const QString& title, const QString& mau_so,
                                       const QString& default_name, bool condensed, const QString& note_text,
                                       QWidget* parent)
    : ReportFrame(conn, parent), title_(title), mau_so_(mau_so), default_name_(default_name), condensed_(condensed) {
    Setup setup;
    setup.columns = statement_columns();
    setup.period = Period::date;
    setup.filter_text = MAKE_REPORT;
    setup.label = Label::summary;
    build(std::move(setup));
    check_label = summary_label;
    if (!note_text.isEmpty()) {
        note_label = wrapped(note_text);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, note_label);
    }
}

std::optional<ReportLoad> BalanceSheetReport::load() {
    const auto sheet = financial_statements::compute_balance_sheet(conn, as_of(), condensed_);
    const QString check = sheet.is_balanced
                              ? QStringLiteral("✔ Tổng Tài sản = Tổng Nguồn vốn (cân đối).")
                              : QStringLiteral("⚠ Chênh lệch Tài sản - Nguồn vốn: %1 (kiểm tra lại định khoản).")
                                    .arg(numtext::money(sheet.diff));
    return ReportLoad{statement_rows(sheet.rows), check};
}

ReportExport BalanceSheetReport::export_spec() const {
    return {title_, QStringLiteral("Tại ngày ") + as_of_date->date().toString(QStringLiteral("dd/MM/yyyy")),
            default_name_, xlsx_name_for(default_name_), mau_so_};
}

// ---------------------------------------------------------------- host

FinancialStatementsTab::FinancialStatementsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    static_cast<QVBoxLayout*>(layout())->insertWidget(
        0, wrapped(QStringLiteral(
               "Lưu ý: Đây là báo cáo tự động lập theo số dư/phát sinh tài khoản, trình bày rút gọn theo nhóm khoản "
               "mục của Mẫu B01a-DNN và B02a-DNN (TT133/2016/TT-BTC). Với báo cáo chính thức nộp cơ quan thuế, cần "
               "đối chiếu và bổ sung chi tiết thuyết minh.")));
    ReportFrame::LoadWhenShownScope when_shown;
    const QString position = QStringLiteral("BÁO CÁO TÌNH HÌNH TÀI CHÍNH");
    // Created income statement first; listed in tab order below.
    income_report = new IncomeStatementReport(conn);
    balance_report = new BalanceSheetReport(conn);
    trial_balance = new TrialBalanceReport(conn);
    balance_condensed = new BalanceSheetReport(conn, position, QStringLiteral("Mẫu số B01b-DNN"),
                                               QStringLiteral("bctc_b01b.pdf"), true);
    balance_dnnklt = new BalanceSheetReport(
        conn, position, QStringLiteral("Mẫu số B01-DNNKLT"), QStringLiteral("bctc_b01_dnnklt.pdf"), false,
        QStringLiteral("Áp dụng khi doanh nghiệp KHÔNG đáp ứng giả định hoạt động liên tục."));

    add_report(trial_balance, QStringLiteral("Bảng cân đối số phát sinh"));
    add_report(balance_report, QStringLiteral("Báo cáo tình hình tài chính (B01a-DNN)"));
    add_report(balance_condensed, QStringLiteral("Báo cáo tình hình tài chính (B01b-DNN)"));
    add_report(balance_dnnklt, QStringLiteral("Báo cáo tình hình tài chính (B01-DNNKLT)"));
    add_report(income_report, QStringLiteral("Báo cáo kết quả hoạt động kinh doanh"));
    // The management reports come with their own screens later.
    for (const QString& label :
         {QStringLiteral("Lưu chuyển tiền tệ (Phương pháp trực tiếp)"),
          QStringLiteral("Lưu chuyển tiền tệ (Phương pháp gián tiếp)"),
          QStringLiteral("Bảng kê chứng từ ghi nhận chi phí hợp lý"),
          QStringLiteral("Bảng kê chứng từ ghi nhận doanh thu chưa thu tiền"),
          QStringLiteral("Phân tích hiệu quả kinh doanh theo bộ phận"),
          QStringLiteral("Báo cáo bán hàng theo thời gian"), QStringLiteral("Phân tích giá thành theo thời gian"),
          QStringLiteral("Báo cáo kết quả hoạt động kinh doanh theo thời gian")})
        add_report(new YearPlaceholderScreen(label), label);
}

}  // namespace ui

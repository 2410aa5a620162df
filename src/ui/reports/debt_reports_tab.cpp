#include "ui/reports/debt_reports_tab.h"

#include "core/db_company.h"
#include "core/email_utils.h"
#include "core/numtext.h"
#include "core/session.h"
#include "ui/reports/reports_tab.h"
#include "ui/widgets/prompts.h"

#include <QPushButton>

namespace ui {

namespace {

std::vector<ReportColumn> debt_columns() {
    return {text_column(QStringLiteral("Mã")),
            text_column(QStringLiteral("Tên đối tượng")),
            amount_column(QStringLiteral("Dư đầu kỳ")),
            amount_column(QStringLiteral("Phát sinh Nợ")),
            amount_column(QStringLiteral("Phát sinh Có")),
            amount_column(QStringLiteral("Dư cuối kỳ"))};
}

// Writes the rows; returns the sum of their closings.
double write_rows(ReportRows& rows, const std::vector<debt_reports::PartnerDebtRow>& list) {
    double total = 0;
    for (const auto& r : list) {
        rows.text(0, r.code.value_or(QString()))
            .text(1, r.name)
            .number(2, r.opening)
            .number(3, r.debit_period)
            .number(4, r.credit_period)
            .number(5, r.closing)
            .add();
        total += r.closing;
    }
    return total;
}

}  // namespace

// ================================================================ summary

DebtSummaryReport::DebtSummaryReport(db::Connection& conn, const QString& kind, QWidget* parent)
    : ReportFrame(conn, parent), kind(kind) {
    email_button = new QPushButton(QStringLiteral("Gửi email đối chiếu công nợ"));
    connect(email_button, &QPushButton::clicked, this, [this] { send_debt_emails(); });
    // An account that only reads sends nothing in the company's name.
    email_button->setVisible(session::has_role(session::WRITER_ROLES));
    Setup setup;
    setup.columns = debt_columns();
    setup.pickers_after = {email_button};
    setup.label = Label::summary;
    setup.exports.title =
        receivable() ? QStringLiteral("TỔNG HỢP CÔNG NỢ PHẢI THU") : QStringLiteral("TỔNG HỢP CÔNG NỢ PHẢI TRẢ");
    setup.exports.pdf_name = receivable() ? QStringLiteral("tong_hop_cong_no_phai_thu.pdf")
                                          : QStringLiteral("tong_hop_cong_no_phai_tra.pdf");
    setup.exports.xlsx_name = xlsx_name_for(setup.exports.pdf_name);
    build(std::move(setup));
}

std::optional<ReportQuery> DebtSummaryReport::load() {
    auto holder = std::make_shared<DebtRowsLoad>();
    std::tie(holder->from, holder->to) = period();
    // Keep the load shown (the newest complete one) and the one under way.
    std::erase_if(loads_, [](const auto& l) { return !l->complete; });
    if (loads_.size() > 1) loads_.resize(1);
    loads_.insert(loads_.begin(), holder);
    const bool receivables = receivable();
    return [holder, receivables](db::Connection& conn, ReportRows& rows) {
        auto list = receivables ? debt_reports::receivable_summary(conn, holder->from, holder->to)
                                : debt_reports::payable_summary(conn, holder->from, holder->to);
        const double total = write_rows(rows, list);
        const QString label =
            QStringLiteral("Số đối tượng: %1    Tổng dư cuối kỳ: %2").arg(list.size()).arg(numtext::money(total));
        holder->rows = std::move(list);
        holder->complete = true;
        return label;
    };
}

std::shared_ptr<const DebtRowsLoad> DebtSummaryReport::shown_rows() const {
    for (const auto& l : loads_)
        if (l->complete) return l;
    return nullptr;
}

void DebtSummaryReport::send_debt_emails() {
    finish_load();
    const auto shown = shown_rows();
    std::vector<const debt_reports::PartnerDebtRow*> with, without;
    if (shown)
        for (const auto& r : shown->rows) (r.email && !r.email->isEmpty() ? with : without).push_back(&r);
    if (with.empty()) {
        prompts().warning(this, QStringLiteral("Chưa có email"),
                          QStringLiteral("Không có đối tượng nào trong bảng đang có sẵn email. Vào menu Danh mục > "
                                         "Đối tượng công nợ để bổ sung email trước khi gửi."));
        return;
    }
    QString question = QStringLiteral("Sẽ gửi email đối chiếu công nợ cho %1 đối tượng đã có email").arg(with.size());
    question += without.empty() ? QStringLiteral(".")
                                : QStringLiteral(" (bỏ qua %1 đối tượng chưa có email).").arg(without.size());
    if (!prompts().question(this, QStringLiteral("Xác nhận gửi email"), question)) return;

    const QString company = db::get_company_info(conn).company_name;
    int sent = 0;
    QStringList failures;
    for (const auto* r : with) {
        // A payable grows with its credits: they are the letter's increase,
        // so that opening + increase - decrease = closing for both kinds.
        email_utils::DebtConfirmationInfo info;
        info.company_name = company;
        info.partner_name = r->name;
        info.from_date = shown->from;
        info.to_date = shown->to;
        info.opening = r->opening;
        info.debit_period = receivable() ? r->debit_period : r->credit_period;
        info.credit_period = receivable() ? r->credit_period : r->debit_period;
        info.closing = r->closing;
        info.debt_label =
            receivable() ? QStringLiteral("Số tiền còn phải thu") : QStringLiteral("Số tiền còn phải trả");
        try {
            email_utils::send_debt_confirmation(*r->email, info);
            ++sent;
        } catch (const std::exception& e) {
            failures << r->name + QStringLiteral(": ") + error_text(e);
        }
    }
    QString result = QStringLiteral("Đã gửi thành công: %1/%2.").arg(sent).arg(with.size());
    if (!failures.isEmpty()) result += QStringLiteral("\n\nLỗi gửi:\n") + failures.join(QLatin1Char('\n'));
    prompts().information(this, QStringLiteral("Kết quả gửi email"), result);
}

// ================================================================ overview

DebtBalanceOverviewReport::DebtBalanceOverviewReport(db::Connection& conn, QWidget* parent)
    : ReportFrame(conn, parent) {
    Setup setup;
    setup.columns = debt_columns();
    setup.label = Label::summary;
    setup.exports.title = QStringLiteral("BẢNG CÂN ĐỐI PHÁT SINH CÔNG NỢ");
    setup.exports.pdf_name = QStringLiteral("can_doi_phat_sinh_cong_no.pdf");
    setup.exports.xlsx_name = xlsx_name_for(setup.exports.pdf_name);
    build(std::move(setup));
}

std::optional<ReportQuery> DebtBalanceOverviewReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        const auto [receivables, payables] = debt_reports::debt_balance_overview(conn, from, to);
        rows.text(1, QStringLiteral("Phải thu khách hàng (TK 131):")).bold().add();
        const double receivable_total = write_rows(rows, receivables);
        rows.text(1, QStringLiteral("Phải trả người bán (TK 331):")).bold().add();
        const double payable_total = write_rows(rows, payables);
        return QStringLiteral("Tổng dư phải thu: %1    Tổng dư phải trả: %2")
            .arg(numtext::money(receivable_total), numtext::money(payable_total));
    };
}

// ================================================================ host

DebtReportsTab::DebtReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    add_report(QStringLiteral("Sổ chi tiết công nợ"), [&] { return new PartnerLedgerReport(conn); });
    add_report(QStringLiteral("Bảng tổng hợp công nợ phải thu"),
               [&] { return new DebtSummaryReport(conn, QStringLiteral("receivable")); });
    add_report(QStringLiteral("Bảng tổng hợp công nợ phải trả"),
               [&] { return new DebtSummaryReport(conn, QStringLiteral("payable")); });
    add_report(QStringLiteral("Bảng cân đối phát sinh công nợ"), [&] { return new DebtBalanceOverviewReport(conn); });
}

}  // namespace ui

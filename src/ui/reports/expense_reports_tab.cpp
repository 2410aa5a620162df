#include "ui/reports/expense_reports_tab.h"

#include "core/numtext.h"
#include "core/simple_dictionaries.h"
#include "reports/general_expense_reports.h"

#include <QComboBox>

namespace ui {
namespace {

namespace ger = general_expense_reports;

ReportFrame::Setup dated(std::vector<ReportColumn> columns, const QString& title, const QString& pdf_name,
                         ReportFrame::Label label = ReportFrame::Label::summary) {
    ReportFrame::Setup setup;
    setup.columns = std::move(columns);
    setup.label = label;
    setup.exports = ReportExport{title, QString(), pdf_name, xlsx_name_for(pdf_name), QString()};
    return setup;
}

QString total_text(double total) { return QStringLiteral("Tổng cộng: ") + numtext::money(total); }

}  // namespace

ExpenseSummaryReport::ExpenseSummaryReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated({text_column(QStringLiteral("Số hiệu TK")), text_column(QStringLiteral("Tên tài khoản")),
                 amount_column(QStringLiteral("Dư đầu kỳ")), text_column(QStringLiteral("PS Nợ / PS Có")),
                 amount_column(QStringLiteral("Dư cuối kỳ"))},
                QStringLiteral("BẢNG TỔNG HỢP CHI PHÍ QUẢN LÝ - BÁN HÀNG - CHUNG"),
                QStringLiteral("bang_tong_hop_cp_qly_bh_chung.pdf"), Label::none));
}

std::optional<ReportQuery> ExpenseSummaryReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        for (const ger::ExpenseRow& e : ger::expense_summary(conn, f, t)) {
            rows.text(0, e.code).text(1, e.name).number(2, e.opening);
            rows.text(3, QStringLiteral("Nợ ") + numtext::money(e.debit_ps) + QStringLiteral(" / Có ") +
                             numtext::money(e.credit_ps));
            rows.number(4, e.closing).add();
        }
        return QString();
    };
}

CostItemListReport::CostItemListReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                 text_column(QStringLiteral("Khoản mục")), text_column(QStringLiteral("TK Nợ")),
                 text_column(QStringLiteral("TK Có")), amount_column(QStringLiteral("Số tiền")),
                 text_column(QStringLiteral("Ghi chú"))},
                QStringLiteral("BẢNG KÊ CHI PHÍ THEO KHOẢN MỤC"), QStringLiteral("bang_ke_cp_theo_khoan_muc.pdf")));
}

std::optional<ReportQuery> CostItemListReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ger::ExpenseLine& l : ger::cost_item_listing(conn, f, t)) {
            rows.text(0, l.voucher_date).text(1, l.voucher_no).text(2, l.cost_item).text(3, l.debit_account);
            rows.text(4, l.credit_account).number(5, l.amount).text(6, l.note).add();
            total += l.amount;
        }
        return total_text(total);
    };
}

CostItemDetailReport::CostItemDetailReport(db::Connection& conn) : ReportFrame(conn) {
    cost_item_combo = new QComboBox;
    for (const db::Row& row : simple_dictionaries::list_entries(conn, QStringLiteral("cost_items")))
        cost_item_combo->addItem(row.text(QStringLiteral("name")), row.text(QStringLiteral("name")));
    Setup setup =
        dated({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
               text_column(QStringLiteral("Diễn giải")), text_column(QStringLiteral("TK Nợ")),
               text_column(QStringLiteral("TK Có")), amount_column(QStringLiteral("Số tiền"))},
              QStringLiteral("CHI TIẾT CHI PHÍ THEO KHOẢN MỤC"), QStringLiteral("chi_tiet_cp_theo_khoan_muc.pdf"));
    setup.pickers_before = {{QStringLiteral("Khoản mục:"), cost_item_combo}};
    build(std::move(setup));
}

std::optional<ReportQuery> CostItemDetailReport::load() {
    if (cost_item_combo->currentIndex() < 0) return std::nullopt;
    const QString cost_item = cost_item_combo->currentData().toString();
    const auto [f, t] = period();
    return [cost_item, f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ger::ExpenseLine& l : ger::cost_item_detail(conn, cost_item, f, t)) {
            rows.text(0, l.voucher_date).text(1, l.voucher_no).text(2, l.description).text(3, l.debit_account);
            rows.text(4, l.credit_account).number(5, l.amount).add();
            total += l.amount;
        }
        return total_text(total);
    };
}

CostItemSummaryReport::CostItemSummaryReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated({text_column(QStringLiteral("Khoản mục")), text_column(QStringLiteral("Số lượt phát sinh")),
                 amount_column(QStringLiteral("Tổng số tiền"))},
                QStringLiteral("TỔNG HỢP CHI PHÍ THEO KHOẢN MỤC"), QStringLiteral("tong_hop_cp_theo_khoan_muc.pdf")));
}

std::optional<ReportQuery> CostItemSummaryReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ger::CostItemTotal& c : ger::cost_item_summary(conn, f, t)) {
            rows.text(0, c.cost_item).text(1, QString::number(c.entry_count)).number(2, c.amount).add();
            total += c.amount;
        }
        return total_text(total);
    };
}

ExpenseAllocationByDeptReport::ExpenseAllocationByDeptReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                 text_column(QStringLiteral("Bộ phận")), text_column(QStringLiteral("TK Nợ")),
                 text_column(QStringLiteral("TK Có")), text_column(QStringLiteral("Khoản mục")),
                 amount_column(QStringLiteral("Số tiền"))},
                QStringLiteral("BẢNG PHÂN BỔ CHI PHÍ BẰNG TIỀN (THEO BỘ PHẬN)"),
                QStringLiteral("bang_phan_bo_cp_bang_tien.pdf")));
}

std::optional<ReportQuery> ExpenseAllocationByDeptReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ger::ExpenseLine& l : ger::expense_allocation_by_department(conn, f, t)) {
            rows.text(0, l.voucher_date).text(1, l.voucher_no).text(2, l.department).text(3, l.debit_account);
            rows.text(4, l.credit_account).text(5, l.cost_item).number(6, l.amount).add();
            total += l.amount;
        }
        return total_text(total);
    };
}

}  // namespace ui

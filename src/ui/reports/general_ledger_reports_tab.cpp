#include "ui/reports/general_ledger_reports_tab.h"

#include "ui/reports/cash_bank_reports_tab.h"
#include "ui/reports/reports_tab.h"
#include "ui/stock/stock_card_report.h"
#include "ui/widgets/placeholder_screen.h"

namespace ui {

using cash_bank_reports::JournalSide;

namespace {

// A page whose screen is not built yet: its title and the year it is given.
QWidget* coming(const QString& title) { return new YearPlaceholderScreen(title); }

}  // namespace

GeneralLedgerReportsTab::GeneralLedgerReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    const QString detail = QStringLiteral("SỔ CHI TIẾT TÀI KHOẢN");
    const QString ledger = QStringLiteral("SỔ CÁI TÀI KHOẢN");
    const QString s05 = QStringLiteral("Mẫu số S05-DNN");
    const Scope chart = Scope::whole_chart;
    add_report(QStringLiteral("Bảng kê chứng từ"), [&] { return new VoucherListReport(conn, chart); });
    add_report(QStringLiteral("Sổ chi tiết tài khoản"),
               [&] { return new AccountDetailReport(conn, account_page(chart, detail, s05)); });
    add_report(QStringLiteral("Sổ chi tiết tài khoản (nhiều tài khoản)"),
               [&] { return new MultiAccountDetailReport(conn, chart); });
    add_report(QStringLiteral("Sổ chi tiết tài khoản ngoại tệ"), [&] {
        AccountPage page = account_page(chart, QStringLiteral("SỔ CHI TIẾT TÀI KHOẢN NGOẠI TỆ"), s05);
        page.accounts.prefixes = cash_bank_reports::FOREIGN_CURRENCY_PREFIXES;
        return new AccountDetailReport(conn, page);
    });
    add_report(QStringLiteral("Sổ chi tiết tài khoản (In liên tục)"),
               [&] { return new AccountDetailReport(conn, account_page(chart, detail, s05, true)); });
    add_report(QStringLiteral("Báo cáo tổng hợp tài khoản"), [&] { return new AccountSummaryReport(conn, chart); });
    add_report(QStringLiteral("Báo cáo tổng hợp phát sinh ngoại tệ"), [&] { return new FxSummaryReport(conn); });
    add_report(QStringLiteral("Tổng hợp phát sinh tài khoản"), [&] { return new AccountTurnoverReport(conn, chart); });
    add_report(QStringLiteral("Sổ quỹ tiền mặt"), [&] { return new CashFundBookReport(conn); });
    add_report(QStringLiteral("Sổ chi tiết tiền gửi"), [&] { return new AccountDetailReport(conn, bank_book_page()); });
    add_report(QStringLiteral("Sổ cái tài khoản"),
               [&] { return new AccountDetailReport(conn, account_page(chart, ledger, s05)); });
    add_report(QStringLiteral("Sổ cái tài khoản (In liên tục)"),
               [&] { return new AccountDetailReport(conn, account_page(chart, ledger, s05, true)); });
    add_report(QStringLiteral("Sổ nhật ký chung"), [&] { return new JournalReport(conn); });
    add_report(QStringLiteral("Nhật ký thu tiền"),
               [&] { return new CashJournalReport(conn, JournalSide::receipts, QStringLiteral("Nhật ký thu tiền")); });
    add_report(QStringLiteral("Nhật ký chi tiền"),
               [&] { return new CashJournalReport(conn, JournalSide::payments, QStringLiteral("Nhật ký chi tiền")); });
    add_report(QStringLiteral("Nhật ký mua hàng"), [&] { return coming(QStringLiteral("Nhật ký mua hàng")); });
    add_report(QStringLiteral("Nhật ký bán hàng"), [&] { return coming(QStringLiteral("Nhật ký bán hàng")); });
    add_report(QStringLiteral("Sổ chi tiết tài khoản ngoài bảng"),
               [&] { return coming(QStringLiteral("Sổ chi tiết tài khoản ngoài bảng")); });
    add_report(QStringLiteral("Sổ chi tiết vật liệu, dụng cụ (Sản phẩm, hàng hóa)"),
               [&] { return new StockCardReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn ngoài bảng"),
               [&] { return coming(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn ngoài bảng")); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn ngoài bảng (theo tháng)"),
               [&] { return coming(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn ngoài bảng (theo tháng)")); });
    add_report(QStringLiteral("Bảng tổng hợp chi phí quản lý - bán hàng - chung"),
               [&] { return coming(QStringLiteral("Bảng tổng hợp chi phí quản lý - bán hàng - chung")); });
    add_report(QStringLiteral("Bảng kê chi phí theo khoản mục"),
               [&] { return coming(QStringLiteral("Bảng kê chi phí theo khoản mục")); });
    add_report(QStringLiteral("Chi tiết chi phí theo khoản mục"),
               [&] { return coming(QStringLiteral("Chi tiết chi phí theo khoản mục")); });
    add_report(QStringLiteral("Tổng hợp chi phí theo khoản mục"),
               [&] { return coming(QStringLiteral("Tổng hợp chi phí theo khoản mục")); });
    add_report(QStringLiteral("Bảng phân bổ chi phí bằng tiền (theo bộ phận)"),
               [&] { return coming(QStringLiteral("Bảng phân bổ chi phí bằng tiền (theo bộ phận)")); });
}

}  // namespace ui

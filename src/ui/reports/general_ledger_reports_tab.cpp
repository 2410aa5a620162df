#include "ui/reports/general_ledger_reports_tab.h"

#include "ui/reports/cash_bank_reports_tab.h"
#include "ui/reports/reports_tab.h"
#include "ui/stock/stock_card_report.h"
#include "ui/widgets/placeholder_screen.h"

namespace ui {

namespace {

// A page whose screen is not built yet: its title and the year it is given.
QWidget* coming(const QString& title) { return new YearPlaceholderScreen(title); }

}  // namespace

GeneralLedgerReportsTab::GeneralLedgerReportsTab(db::Connection& conn, QWidget* parent) : AccountBooksHost(parent) {
    add_account_books(conn, AccountScope::whole_chart);
    add_report(QStringLiteral("Sổ nhật ký chung"), [&] { return new JournalReport(conn); });
    add_cash_journals(conn);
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

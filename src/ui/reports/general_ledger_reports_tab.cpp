/*
 * Puts together the list of general accounting reports out of classes defined elsewhere. The
 * constructor does all the work: two helpers add whole groups of books and journals, and
 * add_report() adds the rest one at a time, each with its title and a factory. No query or table
 * is written here, so a change to a report's content belongs in its own class.
 */
#include "ui/reports/general_ledger_reports_tab.h"

#include "ui/reports/cash_bank_reports_tab.h"
#include "ui/reports/expense_reports_tab.h"
#include "ui/reports/materials_reports_tab.h"
#include "ui/reports/reports_tab.h"
#include "ui/stock/stock_card_report.h"

namespace ui {

GeneralLedgerReportsTab::GeneralLedgerReportsTab(db::Connection& conn, QWidget* parent) : AccountBooksHost(parent) {
    // The scope is what sets these account books apart: here they cover the whole chart of
    // accounts. This call and add_cash_journals() bring in several reports, so the titles below
    // are not the full list.
    add_account_books(conn, AccountScope::whole_chart);
    add_report(QStringLiteral("Sổ nhật ký chung"), [&] { return new JournalReport(conn); });
    add_cash_journals(conn);
    add_report(QStringLiteral("Nhật ký mua hàng"), [&] { return new PurchaseJournalReport(conn); });
    add_report(QStringLiteral("Nhật ký bán hàng"), [&] { return new SalesJournalReport(conn); });
    add_report(QStringLiteral("Sổ chi tiết tài khoản ngoài bảng"), [&] { return new OffBalanceDetailReport(conn); });
    add_report(QStringLiteral("Sổ chi tiết vật liệu, dụng cụ (Sản phẩm, hàng hóa)"),
               [&] { return new StockCardReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn ngoài bảng"),
               [&] { return new OffBalanceSummaryReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn ngoài bảng (theo tháng)"),
               [&] { return new OffBalanceMonthlyReport(conn); });
    add_report(QStringLiteral("Bảng tổng hợp chi phí quản lý - bán hàng - chung"),
               [&] { return new ExpenseSummaryReport(conn); });
    add_report(QStringLiteral("Bảng kê chi phí theo khoản mục"), [&] { return new CostItemListReport(conn); });
    add_report(QStringLiteral("Chi tiết chi phí theo khoản mục"), [&] { return new CostItemDetailReport(conn); });
    add_report(QStringLiteral("Tổng hợp chi phí theo khoản mục"), [&] { return new CostItemSummaryReport(conn); });
    add_report(QStringLiteral("Bảng phân bổ chi phí bằng tiền (theo bộ phận)"),
               [&] { return new ExpenseAllocationByDeptReport(conn); });
}

}  // namespace ui

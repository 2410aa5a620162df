// The expense report screens driven through their widgets on vouchers
// posted through the posting entry point.
#include "core/app_clock.h"
#include "core/db.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "report_exports.h"
#include "report_texts.h"
#include "support.h"
#include "ui/reports/expense_reports_tab.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using testing_support::DbTest;
using voucher_approval::PostingLine;

namespace {

using testing_support::row_texts;

// Drives the expense and off-balance screens through their date fields, combo boxes and buttons,
// and compares whole rows, totals and proposed export names. SetUp posts three vouchers that the
// expense tests share; the off-balance test adds its own entries. With the day fixed at 31 March
// 2025, a new report starts on 28 February, so the January voucher falls before it and shows up
// only as an opening or after the range is widened. Changing a field loads nothing by itself:
// press() or set_fiscal_year() has to follow, then finish_load(), before the rows are read.
class ExpenseReportScreens : public DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 31));
        db::exec(conn, "INSERT INTO cost_items (code, name) VALUES ('KM1', 'Điện nước'), ('KM2', 'Quảng cáo')");
        // One voucher with two lines on the same cost item, the second without a detail text. It
        // lets the tests tell a count of lines from a count of vouchers.
        post("K1", "2025-03-02", "Tiền điện tháng 3",
             {{"6422", "111", 1000000, QStringLiteral("Điện nước"), QStringLiteral("Điện")},
              {"6422", "111", 250000, QStringLiteral("Điện nước"), std::nullopt}});
        post("K2", "2025-03-05", "", {{"6421", "111", 400000, QStringLiteral("Quảng cáo"), std::nullopt}});
        // The odd amount of 7 makes this line easy to trace: it is present in a total exactly when
        // the total ends in 7.
        post("K3", "2025-01-05", "", {{"6421", "111", 7, QStringLiteral("Quảng cáo"), std::nullopt}});
    }
    // Gives up the fixed day, so that it does not carry over into other tests.
    void TearDown() override { app_clock::reset(); }
    // Posts as "admin" with no partner; the reports show the lines at once, with no approval step
    // in the tests.
    void post(const QString& no, const QString& date, const QString& description, std::vector<PostingLine> lines) {
        voucher_approval::submit_or_post(conn, "PKT", no, date, description, std::nullopt, lines, "admin");
    }
    // Clicks the filter button as a user would and waits for the rows, so the caller can read the
    // model straight after.
    static void press(ui::ReportFrame& report) {
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    QStringList proposed_names(ui::ReportFrame& report) { return testing_support::proposed_names(report, prompts); }
    ui::ScriptedPrompts prompts;
};

TEST_F(ExpenseReportScreens, SummaryShowsTheThreeAccounts) {
    ui::ExpenseSummaryReport summary(conn);
    summary.finish_load();
    EXPECT_EQ(summary.from_date->date(), QDate(2025, 2, 28));
    ASSERT_EQ(summary.model->rowCount(), 3);
    // Opening 7 from January, 400,000 debited in the range, closing 400,007.
    EXPECT_EQ(row_texts(summary, 0), (QStringList{"6421", "Chi phí bán hàng", "7", "Nợ 400,000 / Có 0", "400,007"}));
    // Row 2 is 642 as a whole: 1,250,000 on 6422 plus 400,000 on 6421.
    EXPECT_EQ(row_texts(summary, 2)[3], "Nợ 1,650,000 / Có 0");
    EXPECT_EQ(summary.label(), nullptr);
    // The start moves past every voucher while the end stays put. All three vouchers turn into the
    // opening, 1,650,000 + 7, and the account rows remain with no movement.
    summary.from_date->setDate(QDate(2025, 4, 1));
    press(summary);
    EXPECT_EQ(row_texts(summary, 2),
              (QStringList{"642", "Chi phí quản lý kinh doanh (chung)", "1,650,007", "Nợ 0 / Có 0", "1,650,007"}));
    EXPECT_EQ(proposed_names(summary),
              (QStringList{"bang_tong_hop_cp_qly_bh_chung.pdf", "bang_tong_hop_cp_qly_bh_chung.xlsx"}));
}

TEST_F(ExpenseReportScreens, CostItemScreensListDetailAndSum) {
    ui::CostItemListReport list(conn);
    list.finish_load();
    // Three lines from K1 and K2; K3 lies before the range.
    ASSERT_EQ(list.model->rowCount(), 3);
    EXPECT_EQ(row_texts(list, 0), (QStringList{"02/03/2025", "K1", "Điện nước", "6422", "111", "1,000,000", "Điện"}));
    EXPECT_EQ(list.summary_label->text(), "Tổng cộng: 1,650,000");

    ui::CostItemDetailReport detail(conn);
    detail.finish_load();
    ASSERT_EQ(detail.cost_item_combo->count(), 2);
    EXPECT_EQ(detail.model->rowCount(), 2);
    EXPECT_EQ(row_texts(detail, 0)[2], "Tiền điện tháng 3");
    EXPECT_EQ(detail.summary_label->text(), "Tổng cộng: 1,250,000");
    // The second item, "Quảng cáo", has a single line in the current range. A count that stays at
    // 2 therefore shows that the old rows are still there.
    detail.cost_item_combo->setCurrentIndex(1);
    EXPECT_EQ(detail.model->rowCount(), 2);  // no load until "Lọc"
    // The year both widens the range and reloads with the item now chosen: K3 comes in from
    // January, so the rows are K3 and K2 and the sum is 7 + 400,000.
    detail.set_fiscal_year(2025);
    detail.finish_load();
    ASSERT_EQ(detail.model->rowCount(), 2);
    EXPECT_EQ(row_texts(detail, 0), (QStringList{"05/01/2025", "K3", "", "6421", "111", "7"}));
    EXPECT_EQ(detail.summary_label->text(), "Tổng cộng: 400,007");

    ui::CostItemSummaryReport totals(conn);
    totals.finish_load();
    ASSERT_EQ(totals.model->rowCount(), 2);
    // The "2" counts journal lines: both come from the one voucher K1.
    EXPECT_EQ(row_texts(totals, 0), (QStringList{"Điện nước", "2", "1,250,000"}));
    EXPECT_EQ(totals.summary_label->text(), "Tổng cộng: 1,650,000");
    totals.from_date->setDate(QDate(2025, 4, 1));
    press(totals);
    EXPECT_EQ(totals.model->rowCount(), 0);
    EXPECT_EQ(totals.summary_label->text(), "Tổng cộng: 0");
}

TEST_F(ExpenseReportScreens, ADetailWithoutCostItemsLoadsNothing) {
    // With every cost item inactive the combo box stays empty, and the report has no item to
    // query.
    db::exec(conn, "UPDATE cost_items SET active=0");
    ui::CostItemDetailReport detail(conn);
    detail.finish_load();
    EXPECT_EQ(detail.cost_item_combo->count(), 0);
    EXPECT_EQ(detail.model->rowCount(), 0);
    // The label stays blank and does not read "Tổng cộng: 0", which is what a load that finds
    // nothing would write.
    EXPECT_EQ(detail.summary_label->text(), "");
}

TEST_F(ExpenseReportScreens, OffBalanceBooksAndTheirExportsNameTheAccountShown) {
    using general_ledger_extras::record_off_balance;
    // The January entry precedes the detail report's range and forms its opening; the two March
    // entries are its rows. The entry on 007 must not leak into the figures of 001.
    record_off_balance(conn, "001", "debit", 5000000, "2025-01-10", "NB1", "Thuê máy");
    record_off_balance(conn, "001", "credit", 2000000, "2025-03-01", "NB2", "Trả máy");  // on the first day
    record_off_balance(conn, "001", "debit", 300000, "2025-03-31", "NB3", "");           // on the last day
    record_off_balance(conn, "007", "debit", 100, "2025-02-10", "NB4", "USD");

    ui::OffBalanceDetailReport detail(conn);
    detail.finish_load();
    EXPECT_EQ(detail.account_combo->count(), 6);
    EXPECT_EQ(detail.account_combo->itemText(5), "009 - Nguồn vốn khấu hao cơ bản");
    ASSERT_EQ(detail.model->rowCount(), 3);
    EXPECT_EQ(row_texts(detail, 0), (QStringList{"", "", "Số dư đầu kỳ", "5,000,000", ""}));
    EXPECT_EQ(row_texts(detail, 1), (QStringList{"01/03/2025", "NB2", "Trả máy", "", "2,000,000"}));
    // 5,000,000 + 300,000 - 2,000,000 = 3,300,000.
    EXPECT_EQ(detail.summary_label->text(),
              "Dư đầu kỳ: 5,000,000    Phát sinh Nợ: 300,000    Phát sinh Có: 2,000,000    Dư cuối kỳ: 3,300,000");
    // Another account chosen without "Lọc": the exports still name the rows' account.
    detail.account_combo->setCurrentIndex(4);
    EXPECT_EQ(proposed_names(detail), (QStringList{"so_ct_ngoai_bang_001.pdf", "so_ct_ngoai_bang_001.xlsx"}));
    EXPECT_EQ(detail.shown_export().title, "SỔ CHI TIẾT TÀI KHOẢN NGOÀI BẢNG 001");
    // Only now do the rows belong to 007, the fifth account in the list, and the title follows
    // them.
    press(detail);
    EXPECT_EQ(detail.shown_export().title, "SỔ CHI TIẾT TÀI KHOẢN NGOÀI BẢNG 007");
    EXPECT_EQ(row_texts(detail, 0)[3], "100");

    // A negative opening stands under "Có".
    record_off_balance(conn, "002", "debit", 10, "2025-01-01", "NB5", "");
    // Written straight to the table, not through record_off_balance. It takes 002 to 10 - 40 = -30
    // before the range starts.
    db::exec(conn,
             "INSERT INTO off_balance_entries (account_code, entry_date, direction, amount) "
             "VALUES ('002', '2025-01-02', 'credit', 40)");
    detail.account_combo->setCurrentIndex(1);
    press(detail);
    // The table shows the size of the balance, 30, in the credit column, while the summary line
    // keeps the sign.
    EXPECT_EQ(row_texts(detail, 0), (QStringList{"", "", "Số dư đầu kỳ", "", "30"}));
    EXPECT_TRUE(detail.summary_label->text().startsWith("Dư đầu kỳ: -30"));

    ui::OffBalanceSummaryReport summary(conn);
    summary.finish_load();
    // One row for each account in the combo box, including those without an entry such as the last
    // one.
    ASSERT_EQ(summary.model->rowCount(), 6);
    EXPECT_EQ(row_texts(summary, 0),
              (QStringList{"001", "Tài sản thuê ngoài", "5,000,000", "Nhập 300,000 / Xuất 2,000,000", "3,300,000"}));
    EXPECT_EQ(row_texts(summary, 5)[3], "Nhập 0 / Xuất 0");
    EXPECT_EQ(proposed_names(summary), (QStringList{"tong_hop_nxt_ngoai_bang.pdf", "tong_hop_nxt_ngoai_bang.xlsx"}));

    ui::OffBalanceMonthlyReport monthly(conn);
    monthly.set_fiscal_year(2025);
    monthly.finish_load();
    ASSERT_EQ(monthly.model->rowCount(), 2);  // February has no entry of 001
    // The year starts on 1 January, so the January entry is a receipt of that month here and the
    // opening is 0.
    EXPECT_EQ(row_texts(monthly, 0), (QStringList{"2025-01", "5,000,000", "0", "5,000,000"}));
    // The balance carries over the missing month: 5,000,000 + 300,000 - 2,000,000.
    EXPECT_EQ(row_texts(monthly, 1), (QStringList{"2025-03", "300,000", "2,000,000", "3,300,000"}));
    EXPECT_EQ(monthly.summary_label->text(), "Tồn đầu kỳ: 0");
    EXPECT_EQ(proposed_names(monthly),
              (QStringList{"tong_hop_nxt_ngoai_bang_thang_001.pdf", "tong_hop_nxt_ngoai_bang_thang_001.xlsx"}));
}

}  // namespace

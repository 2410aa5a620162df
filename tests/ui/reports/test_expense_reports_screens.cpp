// The expense report screens driven through their widgets on vouchers
// posted through the posting entry point.
#include "core/app_clock.h"
#include "core/db.h"
#include "ledger/voucher_approval.h"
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

QStringList row_texts(const ui::ReportFrame& report, int row) {
    QStringList out;
    for (int c = 0; c < report.model->columnCount(); ++c) out << report.model->text(row, c);
    return out;
}

class ExpenseReportScreens : public DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 31));
        db::exec(conn, "INSERT INTO cost_items (code, name) VALUES ('KM1', 'Điện nước'), ('KM2', 'Quảng cáo')");
        post("K1", "2025-03-02", "Tiền điện tháng 3",
             {{"6422", "111", 1000000, QStringLiteral("Điện nước"), QStringLiteral("Điện")},
              {"6422", "111", 250000, QStringLiteral("Điện nước"), std::nullopt}});
        post("K2", "2025-03-05", "", {{"6421", "111", 400000, QStringLiteral("Quảng cáo"), std::nullopt}});
        post("K3", "2025-01-05", "", {{"6421", "111", 7, QStringLiteral("Quảng cáo"), std::nullopt}});
    }
    void TearDown() override { app_clock::reset(); }
    void post(const QString& no, const QString& date, const QString& description, std::vector<PostingLine> lines) {
        voucher_approval::submit_or_post(conn, "PKT", no, date, description, std::nullopt, lines, "admin");
    }
    static void press(ui::ReportFrame& report) {
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    QStringList proposed_names(ui::ReportFrame& report) {
        prompts.clear();
        prompts.answer(QString());
        QTest::mouseClick(report.pdf_button, Qt::LeftButton);
        prompts.answer(QString());
        QTest::mouseClick(report.excel_button, Qt::LeftButton);
        QStringList out;
        for (const auto& asked : prompts.asked) out << asked.text;
        return out;
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(ExpenseReportScreens, SummaryShowsTheThreeAccounts) {
    ui::ExpenseSummaryReport summary(conn);
    summary.finish_load();
    EXPECT_EQ(summary.from_date->date(), QDate(2025, 2, 28));
    ASSERT_EQ(summary.model->rowCount(), 3);
    EXPECT_EQ(row_texts(summary, 0), (QStringList{"6421", "Chi phí bán hàng", "7", "Nợ 400,000 / Có 0", "400,007"}));
    EXPECT_EQ(row_texts(summary, 2)[3], "Nợ 1,650,000 / Có 0");
    EXPECT_EQ(summary.label(), nullptr);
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
    ASSERT_EQ(list.model->rowCount(), 3);
    EXPECT_EQ(row_texts(list, 0), (QStringList{"02/03/2025", "K1", "Điện nước", "6422", "111", "1,000,000", "Điện"}));
    EXPECT_EQ(list.summary_label->text(), "Tổng cộng: 1,650,000");

    ui::CostItemDetailReport detail(conn);
    detail.finish_load();
    ASSERT_EQ(detail.cost_item_combo->count(), 2);
    EXPECT_EQ(detail.model->rowCount(), 2);
    EXPECT_EQ(row_texts(detail, 0)[2], "Tiền điện tháng 3");
    EXPECT_EQ(detail.summary_label->text(), "Tổng cộng: 1,250,000");
    detail.cost_item_combo->setCurrentIndex(1);
    EXPECT_EQ(detail.model->rowCount(), 2);  // no load until "Lọc"
    detail.set_fiscal_year(2025);
    detail.finish_load();
    ASSERT_EQ(detail.model->rowCount(), 2);
    EXPECT_EQ(row_texts(detail, 0), (QStringList{"05/01/2025", "K3", "", "6421", "111", "7"}));
    EXPECT_EQ(detail.summary_label->text(), "Tổng cộng: 400,007");

    ui::CostItemSummaryReport totals(conn);
    totals.finish_load();
    ASSERT_EQ(totals.model->rowCount(), 2);
    EXPECT_EQ(row_texts(totals, 0), (QStringList{"Điện nước", "2", "1,250,000"}));
    EXPECT_EQ(totals.summary_label->text(), "Tổng cộng: 1,650,000");
    totals.from_date->setDate(QDate(2025, 4, 1));
    press(totals);
    EXPECT_EQ(totals.model->rowCount(), 0);
    EXPECT_EQ(totals.summary_label->text(), "Tổng cộng: 0");
}

TEST_F(ExpenseReportScreens, ADetailWithoutCostItemsLoadsNothing) {
    db::exec(conn, "UPDATE cost_items SET active=0");
    ui::CostItemDetailReport detail(conn);
    detail.finish_load();
    EXPECT_EQ(detail.cost_item_combo->count(), 0);
    EXPECT_EQ(detail.model->rowCount(), 0);
    EXPECT_EQ(detail.summary_label->text(), "");
}

}  // namespace

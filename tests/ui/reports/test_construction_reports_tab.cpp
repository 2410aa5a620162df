// The construction reports and their host, driven through the real widgets
// over projects worked through the construction operations.
#include "books_support.h"
#include "construction/construction.h"
#include "core/app_clock.h"
#include "core/session.h"
#include "report_texts.h"
#include "stock/inventory.h"
#include "support.h"
#include "table_texts.h"
#include "ui/reports/construction_reports_tab.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/section_pages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using testing_support::row_texts;

namespace ct = construction;
using testing_support::book;

// Today is 15 March 2025. CT01 (investor KH01) and CT02 (no partner, closed
// at the end) receive cement VT01 and sand VT02 (no unit) in March; CT03's
// partner is the supplier NCC01.
class ConstructionReportScreens : public testing_support::DbTest {
protected:
    // Builds the books that the tests share, so the expected figures below all trace back here.
    // CT01 costs 60 + 50 - 20 = 90 kg at 10,000 = 900,000, plus 1,234,567.4 allocated. CT02 costs
    // 10 at 3,000 = 30,000, plus 200,000 allocated. CT03 gets no movement at all, so it shows
    // which reports keep a project without figures. Changing a quantity, price or date here
    // changes expectations in several tests.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        kh = partner("KH01", "Chủ đầu tư A", "customer");
        ncc = partner("NCC01", "Nhà cung cấp B", "supplier");
        vt1 = item("VT01", "Xi măng", "kg");
        vt2 = item("VT02", "Cát", std::nullopt);
        inventory::record_import(conn, vt1, "2025-01-01", 1000, 10000, "331", "PNK01", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        inventory::record_import(conn, vt2, "2025-01-01", 500, 3000, "331", "PNK02", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        // CT02 goes in before CT01 so that insertion order differs from code order; a list that
        // came back in insertion order would fail the checks that expect CT01 first.
        ct::create_project(conn, "CT02", "Đường B", std::nullopt, "2025-01-01", std::nullopt);
        ct::create_project(conn, "CT01", "Nhà A", kh, "2025-01-01", 500000000.0);
        ct::create_project(conn, "CT03", "Kho C", ncc, "2025-01-01", std::nullopt);
        p1 = id_of("CT01");
        p2 = id_of("CT02");
        ct::issue_material_to_project(conn, p1, vt1, 60, "2025-03-01", "PX01", "Xuất");
        ct::issue_material_to_project(conn, p1, vt1, 50, "2025-03-02", "PX02", "Xuất");
        ct::return_material_from_project(conn, p1, vt1, 20, "2025-03-03", "NL01", "Trả");
        ct::issue_material_to_project(conn, p2, vt2, 10, "2025-03-04", "PX03", "Xuất");
        // The .4 is there for the display: reports have to show 1,234,567 without decimals.
        ct::allocate_cost(conn, {{p1, 1234567.4}, {p2, 200000.0}}, "2025-03-05", "334", "PB01", "Lương", "ratio");
        ct::close_project(conn, p2, "2025-03-06", "KC01", "Bàn giao");
        // Dated before the default period opens on 15 February 2025, so the ledger has to carry
        // this 5,000,000 as an opening balance and not list it as a movement.
        book(conn, "HDBH", "BH01", "2024-12-31", {{"131", "511", 5000000}}, kh, "Bán năm trước");
        book(conn, "PT", "PT01", "2025-03-10", {{"111", "131", 2000000}}, kh, "Thu tiền");
        // Debits and credits 131 in one line, which raises both turnovers by 700 and leaves the
        // balance alone.
        book(conn, "PKT", "PK01", "2025-03-11", {{"131", "131", 700}}, kh, "Điều chỉnh");
    }
    qint64 partner(const QString& code, const QString& name, const QString& type) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)", {code, name, type});
        return db::last_insert_id(conn);
    }
    // A std::nullopt unit is kept distinct from a named one; VT02 uses it to check how reports and
    // pickers print an item without a unit.
    qint64 item(const QString& code, const QString& name, const std::optional<QString>& unit) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, '152')",
                 {code, name, db::opt_value(unit)});
        return db::last_insert_id(conn);
    }
    qint64 id_of(const QString& code) {
        return db::scalar(conn, "SELECT id FROM construction_projects WHERE code=?", {code}).toLongLong();
    }
    // Applies the current filter choices as a user would, then completes the load, so callers can
    // read the model and the summary label straight afterwards.
    static void press(ui::ReportFrame& report) {
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    // Goes through the screen factory so the host is built as the application builds it. The typed
    // pointer is taken while the first unique_ptr still owns the widget; ownership then moves to
    // the returned one, leaving a single owner.
    std::unique_ptr<ui::ConstructionReportsTab> host(bool read_only) {
        std::unique_ptr<QWidget> built(ui::screens::construction_reports(conn, read_only, "BC Kế toán công trình"));
        auto* tab = dynamic_cast<ui::ConstructionReportsTab*>(built.get());
        EXPECT_TRUE(tab);
        built.release();
        return std::unique_ptr<ui::ConstructionReportsTab>(tab);
    }

    // The tests read what was asked here, both to prove that a click stayed silent and to check
    // the text of a warning.
    ui::ScriptedPrompts prompts;
    qint64 kh = 0, ncc = 0, vt1 = 0, vt2 = 0, p1 = 0, p2 = 0;
};

TEST_F(ConstructionReportScreens, ProjectPickersListEveryProjectByCode) {
    std::unique_ptr<QComboBox> all(ui::make_project_combo(conn));
    QStringList texts;
    for (int i = 0; i < all->count(); ++i) texts << all->itemText(i);
    EXPECT_EQ(texts, QStringList({"(Tất cả công trình)", "CT01 - Nhà A", "CT02 - Đường B", "CT03 - Kho C"}));
    // The entry for all projects carries no id, which is how it differs from a real project.
    EXPECT_TRUE(all->itemData(0).isNull());
    EXPECT_EQ(all->itemData(2).toLongLong(), p2);  // closed, still listed
    // With false the entry for all projects is left out, so every project moves up one index: CT02
    // is at 2 in the full picker and at 1 in this one. The tests below that pick by index depend
    // on this.
    std::unique_ptr<QComboBox> projects(ui::make_project_combo(conn, false));
    EXPECT_EQ(projects->itemText(0), "CT01 - Nhà A");

    // The stock and cost entries from SetUp belong to these projects, so enforcement is switched
    // off to let the projects be deleted on their own.
    db::exec(conn, "PRAGMA foreign_keys = OFF");
    db::exec(conn, "DELETE FROM construction_projects");
    std::unique_ptr<QComboBox> none(ui::make_project_combo(conn, false));
    EXPECT_EQ(none->count(), 0);
    EXPECT_FALSE(none->currentData().isValid());
    ui::ProjectPartnerLedgerReport ledger(conn);
    ledger.finish_load();
    EXPECT_EQ(ledger.model->rowCount(), 0);
    // This text is for having no project to choose. A chosen project without a partner gets a
    // slightly different one, with "này", checked in PartnerLedgerAndSummaries.
    EXPECT_EQ(ledger.summary_label->text(), "Công trình chưa gắn đối tượng (chủ đầu tư/NCC).");
}

TEST_F(ConstructionReportScreens, CostAndIssueReportsOverTheMonth) {
    ui::OutByHolderReport issued(conn, ui::project_holder(), "T", "t.pdf");
    issued.finish_load();  // 15 February to 15 March
    EXPECT_EQ(issued.from_date->date(), QDate(2025, 2, 15));
    ASSERT_EQ(issued.model->rowCount(), 2);
    // Issues only: 60 + 50 = 110 at 10,000 gives 1,100,000, and the return of 20 is not taken off.
    // CT02 adds 30,000 to reach the 1,130,000 total.
    EXPECT_EQ(row_texts(issued, 0), QStringList({"CT01", "Nhà A", "110.00", "1,100,000"}));
    EXPECT_EQ(issued.summary_label->text(), "Tổng giá trị: 1,130,000");

    ui::CostSummaryByHolderReport summary(conn, ui::project_holder(), "T", "t.pdf");
    summary.finish_load();
    // Unlike the issue report, cost is net of the return: 900,000 + 1,234,567.4 is shown as
    // 2,134,567. With CT02's 230,000 the total is 2,364,567.
    EXPECT_EQ(row_texts(summary, 0), QStringList({"CT01", "Nhà A", "2,134,567"}));
    EXPECT_EQ(summary.summary_label->text(), "Tổng cộng: 2,364,567");

    ui::CostBreakdownReport breakdown(conn);
    breakdown.finish_load();
    // This report keeps CT03 although nothing was charged to it, while the summary by source below
    // lists just the two projects with costs.
    ASSERT_EQ(breakdown.model->rowCount(), 3);
    // Closing CT02 changes its status but does not empty its cost: 30,000 + 200,000 is still
    // shown, and 0 - 230,000 gives the last column.
    EXPECT_EQ(row_texts(breakdown, 1), QStringList({"CT02", "Đường B", "Đã nghiệm thu", "0", "230,000", "-230,000"}));
    EXPECT_EQ(row_texts(breakdown, 2), QStringList({"CT03", "Kho C", "Đang thi công", "0", "0", "0"}));
    EXPECT_EQ(breakdown.summary_label->text(), "Số công trình: 3");

    ui::CostBreakdownBySourceReport sources(conn);
    sources.finish_load();
    EXPECT_EQ(testing_support::headers(sources.model),
              QStringList({"Mã CT", "Tên công trình", "Nguyên vật liệu", "Nhập xuất thẳng", "Phân bổ trực tiếp",
                           "Phân bổ hệ số", "Phân bổ tỷ lệ", "Chi phí khác", "Tổng cộng"}));
    // A source without entries leaves its cell empty.
    EXPECT_EQ(row_texts(sources, 0),
              QStringList({"CT01", "Nhà A", "900,000", "", "", "", "1,234,567", "", "2,134,567"}));
    EXPECT_EQ(sources.summary_label->text(), "Số công trình: 2");

    // The year: the same rows, and nothing in another year.
    sources.set_fiscal_year(2024);
    sources.finish_load();
    // Choosing a year replaces the default month with the full calendar year. The one entry booked
    // in 2024 is a sale, not a project cost, so no rows remain.
    EXPECT_EQ(sources.period(), std::make_pair(QString("2024-01-01"), QString("2024-12-31")));
    EXPECT_EQ(sources.model->rowCount(), 0);
    EXPECT_EQ(sources.summary_label->text(), "Số công trình: 0");
}

TEST_F(ConstructionReportScreens, SharedListingsShowTheProjects) {
    ui::MaterialMovesReport both(conn, ui::project_holder(), ui::MoveList::both, "T", "t.pdf");
    both.finish_load();
    EXPECT_EQ(testing_support::headers(both.model),
              QStringList({"Ngày", "Số CT", "Loại", "Công trình", "Mã VT", "Tên VT", "SL", "Thành tiền"}));
    // Three issues and one return. The two purchases into stock and the cost allocation are not
    // movements of a project, so they stay out.
    ASSERT_EQ(both.model->rowCount(), 4);
    // Rows run by date, so the return of 3 March is third. It is typed "Nhập" because the goods
    // come back into stock, valued at 20 x 10,000.
    EXPECT_EQ(row_texts(both, 2),
              QStringList({"03/03/2025", "NL01", "Nhập", "CT01 - Nhà A", "VT01", "Xi măng", "20.00", "200,000"}));
    EXPECT_EQ(both.summary_label->text(), "Tổng số dòng: 4");

    ui::OutByMaterialReport by_item(conn, ui::project_holder(), "T", "t.pdf");
    ASSERT_EQ(by_item.holder_combo->itemText(0), "(Tất cả công trình)");
    by_item.holder_combo->setCurrentIndex(2);  // CT02
    press(by_item);
    ASSERT_EQ(by_item.model->rowCount(), 1);
    // The missing unit is printed as an empty cell.
    EXPECT_EQ(row_texts(by_item, 0), QStringList({"VT02", "Cát", "", "10.00", "30,000"}));

    // The allocation's lines, each under the project it was charged to.
    ui::CostDetailByAccountReport detail(conn, ui::project_holder(), "T", "t.pdf");
    detail.holder_combo->setCurrentIndex(2);
    press(detail);
    // The material issue of 30,000 and the allocated 200,000. The closing entry KC01 adds no row
    // here, otherwise the total of 230,000 would not hold.
    ASSERT_EQ(detail.model->rowCount(), 2);
    // The allocation's description "Lương" is extended with the project code on each project's
    // line.
    EXPECT_EQ(row_texts(detail, 1),
              QStringList({"05/03/2025", "PB01", "CT02 - Đường B", "334", "200,000", "Lương - CT02"}));
    EXPECT_EQ(detail.summary_label->text(), "Tổng chi phí: 230,000");
}

TEST_F(ConstructionReportScreens, PartnerLedgerAndSummaries) {
    ui::ProjectPartnerLedgerReport ledger(conn);
    ledger.finish_load();
    // This picker has no entry for all projects, so the first load already shows CT01 without a
    // press on the filter button.
    ASSERT_EQ(ledger.project_combo->currentText(), "CT01 - Nhà A");
    ASSERT_EQ(ledger.model->rowCount(), 3);
    EXPECT_EQ(row_texts(ledger, 0), QStringList({"", "", "Số dư đầu kỳ (TK 131)", "", "5,000,000", ""}));
    EXPECT_EQ(row_texts(ledger, 1), QStringList({"10/03/2025", "PT01", "Thu tiền", "111", "", "2,000,000"}));
    // A line with the account on both sides: on both, the closing as the
    // next opening.
    EXPECT_EQ(row_texts(ledger, 2), QStringList({"11/03/2025", "PK01", "Điều chỉnh", "131", "700", "700"}));
    // The closing is 5,000,000 + 700 - 2,000,700 = 3,000,000; the 700 appears in both turnovers
    // and cancels out.
    EXPECT_EQ(ledger.summary_label->text(),
              "Dư đầu kỳ: 5,000,000    PS Nợ: 700    PS Có: 2,000,700    Dư cuối kỳ: 3,000,000");

    ledger.project_combo->setCurrentIndex(1);  // CT02 has no partner
    EXPECT_EQ(ledger.model->rowCount(), 3);    // the choice waits for "Lọc"
    press(ledger);
    EXPECT_EQ(ledger.model->rowCount(), 0);
    EXPECT_EQ(ledger.summary_label->text(), "Công trình này chưa gắn đối tượng (chủ đầu tư/NCC).");

    ledger.project_combo->setCurrentIndex(2);  // the supplier owed 0, on 331
    press(ledger);
    // The account follows the partner's type: 131 for the customer KH01, 331 for the supplier
    // NCC01. An opening row appears even when the balance is 0.
    EXPECT_EQ(row_texts(ledger, 0), QStringList({"", "", "Số dư đầu kỳ (TK 331)", "", "0", ""}));

    // A second project of KH01: one partner row, its position once.
    ct::create_project(conn, "CT04", "Nhà D", kh, "2025-01-01", std::nullopt);
    ui::ProjectApArSummaryReport projects(conn);
    projects.finish_load();
    // CT01, CT03 and CT04; CT02 has no partner and is left out.
    ASSERT_EQ(projects.model->rowCount(), 3);
    EXPECT_EQ(row_texts(projects, 0),
              QStringList({"CT01", "Nhà A", "Chủ đầu tư A", "131", "5,000,000", "Nợ 700 / Có 2,000,700", "3,000,000"}));
    EXPECT_EQ(row_texts(projects, 2).mid(0, 4), QStringList({"CT04", "Nhà D", "Chủ đầu tư A", "131"}));
    EXPECT_EQ(projects.summary_label->text(), "Số công trình có đối tượng: 3");

    ui::ApArByPartnerReport partners(conn);
    partners.finish_load();
    ASSERT_EQ(partners.model->rowCount(), 2);
    // The 2 counts KH01's projects, CT01 and CT04. The balance belongs to the partner, so it stays
    // 5,000,000 and is not doubled to 10,000,000.
    EXPECT_EQ(row_texts(partners, 0),
              QStringList({"Chủ đầu tư A", "131", "2", "5,000,000", "Nợ 700 / Có 2,000,700", "3,000,000"}));
    EXPECT_EQ(row_texts(partners, 1), QStringList({"Nhà cung cấp B", "331", "1", "0", "Nợ 0 / Có 0", "0"}));
    EXPECT_EQ(partners.summary_label->text(), "Số đối tượng: 2");
}

TEST_F(ConstructionReportScreens, BudgetIsEnteredPerProjectAndItem) {
    ui::MaterialBudgetComparisonReport budget(conn);
    budget.finish_load();
    EXPECT_EQ(budget.item_combo->itemText(1), "VT02 - Cát ()");
    // CT01 has issues of VT01 by now, yet no row appears: an item is compared only once it has a
    // budget.
    EXPECT_EQ(budget.model->rowCount(), 0);

    // Nothing typed: nothing stored, nothing said.
    QTest::mouseClick(budget.save_button, Qt::LeftButton);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM project_material_budget").toInt(), 0);
    EXPECT_TRUE(prompts.asked.empty());

    // The pickers are left at their first entries, so this budget goes to CT01 and VT01.
    budget.budget_qty_input->setValue(100);
    QTest::mouseClick(budget.save_button, Qt::LeftButton);
    budget.finish_load();
    // Saving puts the input back to 0, the value for which a click stores nothing, so a second
    // click does not repeat the entry.
    EXPECT_EQ(budget.budget_qty_input->value(), 0);
    ASSERT_EQ(budget.model->rowCount(), 1);
    // Issues of 60 and 50, a return of 20 not deducted.
    EXPECT_EQ(row_texts(budget, 0), QStringList({"VT01", "Xi măng", "kg", "100.00", "110.00", "-10.00"}));

    budget.set_fiscal_year(2020);  // no period: nothing changes
    EXPECT_FALSE(budget.is_loading());
    // Unlike the ledger, where a new choice waits for the filter button, this page loads on the
    // change itself. The budget saved above belongs to the first project, so the list is empty.
    budget.project_combo->setCurrentIndex(1);  // another project reloads at once
    budget.finish_load();
    EXPECT_EQ(budget.model->rowCount(), 0);

    // A viewer's writer refuses even when the button is reached.
    tmp.login_as_role("viewer");
    // The page was built before the role changed, so its entry fields are still there and the
    // refusal has to come from the save itself. Another project is selected now, so a save that
    // got through would add a second row and the count of 1 would catch it.
    budget.budget_qty_input->setValue(5);
    QTest::mouseClick(budget.save_button, Qt::LeftButton);
    testing_support::expect_prompt(prompts, "warning", "Không thể lưu", session::NO_RIGHT_MESSAGE);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM project_material_budget").toInt(), 1);
}

TEST_F(ConstructionReportScreens, HostListsThirteenPagesAndGivesTheYearToTheDatedOnes) {
    auto tab = host(false);
    const QStringList titles{"Bảng kê phiếu nhập",
                             "Bảng kê phiếu xuất",
                             "Tổng hợp xuất kho cho công trình (Công trình)",
                             "Bảng kê phiếu nhập - xuất",
                             "Tổng hợp xuất kho cho công trình (Vật tư)",
                             "Chi tiết phát sinh chi phí theo tài khoản",
                             "Tổng hợp phát sinh chi phí theo công trình",
                             "Phân tích giá thành công trình",
                             "Phân tích giá thành công trình (mẫu 2)",
                             "Sổ chi tiết công nợ theo công trình",
                             "Sổ tổng hợp công nợ theo công trình",
                             "Sổ tổng hợp công nợ công trình theo đối tượng",
                             "So sánh vật tư dự toán"};
    ASSERT_EQ(tab->sub_tabs->count(), titles.size());
    // Tabs and sub_widgets run in parallel, so one index names the same page in both; the tests
    // below rely on that when they pick pages 6, 7 and 12.
    ASSERT_EQ(tab->sub_widgets.size(), size_t(titles.size()));
    for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(tab->sub_tabs->tabText(i), titles[i]);
    EXPECT_EQ(tab->sub_tabs->currentIndex(), 0);

    tab->set_fiscal_year(2025);
    // Stops before index 12, the budget comparison, which has no period to compare.
    for (int i = 0; i < 12; ++i) {
        auto* report = dynamic_cast<ui::ReportFrame*>(tab->sub_widgets[i]);
        if (!report) continue;  // a page still waiting for its report
        SCOPED_TRACE(titles[i].toStdString());
        EXPECT_EQ(report->period(), std::make_pair(QString("2025-01-01"), QString("2025-12-31")));
    }
    auto* budget = dynamic_cast<ui::MaterialBudgetComparisonReport*>(tab->sub_widgets[12]);
    ASSERT_TRUE(budget);
    // isHidden tells whether the widget itself was hidden. isVisible would be false for every
    // child here, because the host has not been shown yet.
    EXPECT_FALSE(budget->item_combo->isHidden());

    tab->show();
    // show() does not expose the window at once; the wait runs the event loop until it is, so the
    // tab change below happens on a visible host.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    tab->sub_tabs->setCurrentIndex(7);
    auto* breakdown = dynamic_cast<ui::ReportFrame*>(tab->sub_widgets[7]);
    breakdown->finish_load();
    // All three projects are listed under the full year too, CT03 among them, so the page opened
    // from the host agrees with the standalone report.
    EXPECT_EQ(breakdown->model->rowCount(), 3);
    EXPECT_EQ(breakdown->summary_label->text(), "Số công trình: 3");
}

TEST_F(ConstructionReportScreens, ViewerSeesTheBudgetWithoutItsEntries) {
    auto tab = host(true);
    ASSERT_EQ(tab->sub_tabs->count(), 13);
    auto* budget = dynamic_cast<ui::MaterialBudgetComparisonReport*>(tab->sub_widgets[12]);
    ASSERT_TRUE(budget);
    // A read-only host keeps all 13 pages and hides just the budget's entry widgets, so page
    // indexes are the same for viewers and editors.
    EXPECT_TRUE(budget->item_combo->isHidden());
    EXPECT_TRUE(budget->budget_qty_input->isHidden());
    EXPECT_TRUE(budget->save_button->isHidden());
    EXPECT_EQ(budget->note_label->text(),
              "Tài khoản chỉ xem báo cáo: xem so sánh dự toán và thực tế (không sửa được dự toán).");
    // Called directly because the hidden button cannot be clicked.
    budget->save_budget();  // stores nothing even when called
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM project_material_budget").toInt(), 0);
}

TEST_F(ConstructionReportScreens, APageThatFailsToBuildLeavesTheHostOpen) {
    // The budget page reads the item list when built.
    db::exec(conn, "PRAGMA foreign_keys = OFF");
    // Renaming the table makes the item query fail while the other tables stay in place, so the
    // damage is limited to pages that need the items.
    db::exec(conn, "ALTER TABLE items RENAME TO items_gone");
    auto tab = host(false);
    // The failed page keeps its slot, filled by an error screen, so the tab count and the indexes
    // of the other pages do not shift.
    ASSERT_EQ(tab->sub_tabs->count(), 13);
    EXPECT_TRUE(dynamic_cast<ui::PageErrorScreen*>(tab->sub_widgets[12]));
    // The year is handed out with an error screen among the pages; the host has to get past it.
    tab->set_fiscal_year(2025);
    tab->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    tab->sub_tabs->setCurrentIndex(6);
    auto* summary = dynamic_cast<ui::ReportFrame*>(tab->sub_widgets[6]);
    ASSERT_TRUE(summary);
    summary->finish_load();
    // CT01 and CT02, the projects with costs: this summary loads without the items table, so one
    // broken page does not take its neighbours down.
    EXPECT_EQ(summary->model->rowCount(), 2);
}

}  // namespace

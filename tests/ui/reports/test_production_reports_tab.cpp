/*
 * Drives the production-order reports through their real widgets on a few orders with material
 * issues and a return posted in March 2025. The tests pick an order or set a year, press the
 * filter where the report needs it, wait for the load with finish_load, and then read the table,
 * the summary label and the export settings. The shared material and cost reports learn about
 * production orders from a holder passed to their constructor, while the cost card has an order
 * picker of its own. The last test builds the host with all its pages and checks that a hidden
 * page takes the year at once but loads when it is first shown.
 */
#include "ui/production/production_fixture.h"
#include "ui/widgets/combo_id.h"

#include "report_texts.h"
#include "reports/production_reports.h"
#include "ui/reports/production_cost_analysis_tab.h"
#include "ui/reports/production_reports_tab.h"
#include "ui/reports/report_model.h"
#include "ui/shell/screen_factory.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using testing_support::headers;
using testing_support::row_texts;

using namespace production_screens;

using ProductionReports = ProductionScreenTest;

// Presses the button and waits for the load it started. Without the wait, a test could still read
// the rows of the load before.
void press_filter(ui::ReportFrame& report) {
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    report.finish_load();
}

// ---------------------------------------------------------------- the order picker

TEST_F(ProductionReports, OrderPickerListsEveryOrderWithItsProductInTextOrder) {
    // An order whose product row is gone is not offered.
    db::exec(conn, "PRAGMA foreign_keys = OFF");
    // With foreign keys off, SQLite accepts an order for item 99999, which does not exist. The
    // order itself is valid, so its absence from the picker comes from the missing product.
    db::exec(conn,
             "INSERT INTO production_orders (order_no, product_item_id, planned_quantity, start_date) "
             "VALUES ('LSX00', 99999, 1, '2025-03-01')");
    // Back on before the picker is built, so the rest of the test runs under the usual
    // constraints.
    db::exec(conn, "PRAGMA foreign_keys = ON");

    // The combo is made without a parent here, so the test has to own it.
    std::unique_ptr<QComboBox> all(ui::make_order_combo(conn));
    // Order numbers are compared as text: "LSX03" comes before "LSX10", and that before "LSX2",
    // because the first differing characters are 0, 1 and 2.
    EXPECT_EQ(entries(all.get()), (QStringList{"(Tất cả lệnh sản xuất)", "LSX03 (TP02 - Ghế)", "LSX10 (TP01 - Bàn gỗ)",
                                               "LSX2 (TP01 - Bàn gỗ)"}));
    EXPECT_EQ(all->currentIndex(), 0);
    // The entry for all orders carries no id. Reports take the empty optional as no restriction.
    EXPECT_EQ(ui::current_id(all.get()), std::nullopt);
    // Index 2 is the second order, since the entry for all orders takes index 0.
    all->setCurrentIndex(2);
    EXPECT_EQ(ui::current_id(all.get()), lsx10);

    // Passing false leaves out the entry for all orders, so the picker starts on a real order.
    std::unique_ptr<QComboBox> orders(ui::make_order_combo(conn, false));
    EXPECT_EQ(orders->count(), 3);
    EXPECT_EQ(ui::current_id(orders.get()), lsx03);  // the closed order is offered too
}

TEST_F(ProductionReports, WithoutOrdersThePickerHoldsOnlyTheAllEntry) {
    db::exec(conn, "DELETE FROM production_orders");
    std::unique_ptr<QComboBox> all(ui::make_order_combo(conn));
    EXPECT_EQ(entries(all.get()), QStringList{"(Tất cả lệnh sản xuất)"});
    std::unique_ptr<QComboBox> none(ui::make_order_combo(conn, false));
    EXPECT_EQ(none->count(), 0);
    // An empty combo has no current entry, and that too must read as no id rather than as some
    // default number.
    EXPECT_EQ(ui::current_id(none.get()), std::nullopt);
}

// ---------------------------------------------------------------- the shared reports on the orders

// VT01 issued to LSX2 (4 at 100) and LSX10 (1), one returned from LSX2, all in
// the month before today.
class ProductionReportScreens : public ProductionScreenTest {
protected:
    // The base comes first: it provides the connection and the order and material ids used below.
    // Gross issues come to 400 + 100 = 500 and the return to 100; these are the totals the tests
    // expect.
    void SetUp() override {
        ProductionScreenTest::SetUp();
        production::issue_material(conn, lsx2, vt1, 4, "2025-03-05", "PX1", "Xuất");
        production::issue_material(conn, lsx10, vt1, 1, "2025-03-06", "PX2", "Xuất");
        production::return_material(conn, lsx2, vt1, 1, "2025-03-07", "NL1", "Trả");
    }
    // Tells the shared reports that costs are collected on production orders, which decides the
    // order columns and the picker's entries. It is made with the fixture object, before SetUp
    // runs, and needs no connection.
    ui::CostHolder orders = ui::production_order_holder();
};

TEST_F(ProductionReportScreens, MoveListsShowEachDirectionWithItsTotal) {
    struct Case {
        // Selects issues, returns or both for one and the same report class.
        ui::MoveList list;
        QStringList headers;
        QStringList first_row;
        // The expected row count is also what makes reading row 0 valid, so the loop asserts it
        // before looking at the first row.
        int rows;
        QString summary;
    };
    // Issues and returns share these columns. The list of both adds a column for the kind of move
    // and drops the product and the unit price.
    const QStringList single{"Ngày", "Số CT", "Lệnh SX", "Sản phẩm", "Mã VT", "Tên VT", "SL", "Đơn giá", "Thành tiền"};
    const Case cases[] = {
        {ui::MoveList::issues,
         single,
         {"05/03/2025", "PX1", "LSX2", "TP01 - Bàn gỗ", "VT01", "Thép", "4.00", "100", "400"},
         2,
         "Tổng giá trị: 500"},
        {ui::MoveList::returns,
         single,
         {"07/03/2025", "NL1", "LSX2", "TP01 - Bàn gỗ", "VT01", "Thép", "1.00", "100", "100"},
         1,
         "Tổng giá trị: 100"},
        {ui::MoveList::both,
         {"Ngày", "Số CT", "Loại", "Lệnh SX", "Mã VT", "Tên VT", "SL", "Thành tiền"},
         {"05/03/2025", "PX1", "Xuất", "LSX2", "VT01", "Thép", "4.00", "400"},
         3,
         "Tổng số dòng: 3"},
    };
    for (const Case& c : cases) {
        ui::MaterialMovesReport report(conn, orders, c.list, "BẢNG KÊ", "bang_ke_sx.pdf");
        report.finish_load();
        EXPECT_EQ(headers(report), c.headers);
        ASSERT_EQ(report.model->rowCount(), c.rows);
        EXPECT_EQ(row_texts(report, 0), c.first_row);
        EXPECT_EQ(report.summary_label->text(), c.summary);
        EXPECT_EQ(report.shown_export().xlsx_name, "bang_ke_sx.xlsx");

        // Nothing was posted in 2024, so the reload has to clear the rows already shown, not just
        // skip adding new ones.
        report.set_fiscal_year(2024);
        report.finish_load();
        EXPECT_EQ(report.period(), std::make_pair(QString("2024-01-01"), QString("2024-12-31")));
        EXPECT_EQ(report.model->rowCount(), 0);
        // The combined list counts its lines, 2 issues and 1 return making 3, while the lists of
        // one direction add up values.
        EXPECT_EQ(report.summary_label->text(), c.list == ui::MoveList::both ? "Tổng số dòng: 0" : "Tổng giá trị: 0");
    }
}

TEST_F(ProductionReportScreens, PickedOrderNarrowsTheSummaryAndTheCostLinesOnFilter) {
    ui::OutByMaterialReport by_material(conn, orders, "TỔNG HỢP", "tong_hop.pdf");
    ui::CostDetailByAccountReport detail(conn, orders, "CHI TIẾT", "chi_tiet.pdf");
    by_material.finish_load();
    detail.finish_load();
    EXPECT_EQ(headers(by_material), (QStringList{"Mã VT", "Tên VT", "ĐVT", "Số lượng", "Giá trị"}));
    // The unit returned from LSX2 is not deducted: 4 + 1 = 5 units, worth 500.
    EXPECT_EQ(row_texts(by_material, 0), (QStringList{"VT01", "Thép", "kg", "5.00", "500"}));  // gross issues
    EXPECT_EQ(headers(detail),
              (QStringList{"Ngày", "Số CT", "Lệnh SX", "Sản phẩm", "TK đối ứng", "Số tiền", "Ghi chú"}));
    // The two issues are the cost lines; the return gives no line and does not lower the total of
    // 500.
    ASSERT_EQ(detail.model->rowCount(), 2);
    EXPECT_EQ(row_texts(detail, 1), (QStringList{"06/03/2025", "PX2", "LSX10", "TP01 - Bàn gỗ", "152", "100", ""}));
    EXPECT_EQ(detail.summary_label->text(), "Tổng chi phí: 500");

    // Both reports have their own picker filled from the same holder, so the choice must be made
    // in each.
    for (QComboBox* combo : {by_material.holder_combo, detail.holder_combo}) {
        EXPECT_EQ(combo->itemText(0), "(Tất cả lệnh sản xuất)");
        choose(combo, lsx10);
    }
    // No load is running at this point, so this returns with the old rows still in the model,
    // which the next line relies on.
    by_material.finish_load();
    EXPECT_EQ(row_texts(by_material, 0)[3], "5.00");  // a choice alone loads nothing
    press_filter(by_material);
    press_filter(detail);
    // With LSX10 picked, just its single unit at 100 is left, and the label and the cost lines
    // narrow in the same way.
    EXPECT_EQ(row_texts(by_material, 0), (QStringList{"VT01", "Thép", "kg", "1.00", "100"}));
    EXPECT_EQ(by_material.summary_label->text(), "Tổng giá trị: 100");
    EXPECT_EQ(detail.model->rowCount(), 1);
    EXPECT_EQ(detail.summary_label->text(), "Tổng chi phí: 100");
}

TEST_F(ProductionReportScreens, SummariesPerOrderShowTheirHoldersColumns) {
    // Adds labour to LSX2, so that the material summary and the cost summary give different
    // figures for the same order.
    production::add_order_cost(conn, lsx2, "2025-03-08", 1000, "334", "CP1", "Lương", "labor");
    ui::OutByHolderReport issued(conn, orders, "TỔNG HỢP", "tong_hop.pdf");
    ui::CostSummaryByHolderReport cost(conn, orders, "TỔNG HỢP", "tong_hop.pdf");
    issued.finish_load();
    cost.finish_load();
    EXPECT_EQ(headers(issued), (QStringList{"Lệnh SX", "Mã SP", "Tên sản phẩm", "Số lượng NVL", "Giá trị"}));
    // Rows follow the text order of the order numbers, so LSX10 stands above LSX2.
    EXPECT_EQ(row_texts(issued, 0), (QStringList{"LSX10", "TP01", "Bàn gỗ", "1.00", "100"}));
    EXPECT_EQ(row_texts(issued, 1), (QStringList{"LSX2", "TP01", "Bàn gỗ", "4.00", "400"}));
    EXPECT_EQ(issued.summary_label->text(), "Tổng giá trị: 500");
    EXPECT_EQ(headers(cost), (QStringList{"Lệnh SX", "Mã SP", "Tên sản phẩm", "Tổng chi phí phát sinh"}));
    // Cost is net of returns, unlike the issued quantities above: 400 - 100 + 1,000 = 1,300. With
    // the 100 of LSX10 the total is 1,400.
    EXPECT_EQ(row_texts(cost, 1), (QStringList{"LSX2", "TP01", "Bàn gỗ", "1,300"}));
    EXPECT_EQ(cost.summary_label->text(), "Tổng cộng: 1,400");
}

// ---------------------------------------------------------------- the cost card

TEST_F(ProductionReportScreens, CostCardFollowsTheChosenOrderAndKeepsItOverAYear) {
    ui::CostCardReport card(conn);
    card.finish_load();
    // The card describes one order at a time, so its picker has no entry for all orders and starts
    // on LSX03.
    EXPECT_EQ(entries(card.order_combo),
              (QStringList{"LSX03 (TP02 - Ghế)", "LSX10 (TP01 - Bàn gỗ)", "LSX2 (TP01 - Bàn gỗ)"}));
    EXPECT_EQ(headers(card), (QStringList{"Ngày", "Loại", "Mã VT/SP", "Tên", "Số lượng", "Thành tiền"}));
    ASSERT_EQ(card.model->rowCount(), 1);  // LSX03: the total row alone
    EXPECT_EQ(row_texts(card, 0), (QStringList{"", "", "", "Tổng chi phí NVL ròng", "", "0"}));
    // Without finished goods there is no quantity to divide by, so a sentence takes the place of
    // the unit cost.
    EXPECT_EQ(card.summary_label->text(), "Lệnh sản xuất chưa nhập thành phẩm.");
    EXPECT_EQ(card.filter_button->text(), "Tải lại");

    choose(card.order_combo, lsx2);  // reloads at once
    card.finish_load();
    ASSERT_EQ(card.model->rowCount(), 3);
    EXPECT_EQ(row_texts(card, 0), (QStringList{"05/03/2025", "Xuất NVL", "VT01", "Thép", "4.00", "400"}));
    EXPECT_EQ(row_texts(card, 1), (QStringList{"07/03/2025", "Nhập lại NVL", "VT01", "Thép", "1.00", "100"}));
    // The return is listed with a positive amount but counts against the total: 400 - 100 = 300.
    EXPECT_EQ(row_texts(card, 2), (QStringList{"", "", "", "Tổng chi phí NVL ròng", "", "300"}));
    // Column 3 holds the caption of the total row, the last of the three.
    EXPECT_TRUE(card.model->index(2, 3).data(Qt::FontRole).value<QFont>().bold());
    // The export title follows the chosen order, but the file name stays the same for all orders.
    EXPECT_EQ(card.shown_export().title, "THẺ TÍNH GIÁ THÀNH - LSX2 (TP01 - Bàn gỗ)");
    EXPECT_EQ(card.shown_export().pdf_name, "the_tinh_gia_thanh.pdf");

    production::receive_finished_goods(conn, lsx2, 1200, "2025-03-10", "NTP1", "TP");
    press_filter(card);
    // 300 over 1,200 units is 0.25, shown without decimals as 0. The quantity keeps two decimals
    // and a thousands separator.
    EXPECT_EQ(card.summary_label->text(), "Số lượng nhập kho: 1,200.00    Giá thành: 0/đvt");
    card.set_fiscal_year(2020);
    card.finish_load();
    // A new fiscal year must neither reset the picker nor cut the rows: the card covers the whole
    // order, so the March 2025 moves remain under 2020. The receipt appears in the label, not as a
    // row.
    EXPECT_EQ(ui::current_id(card.order_combo), lsx2);
    EXPECT_EQ(card.model->rowCount(), 3);

    // Several outputs: each with its quantity and unit cost.
    production::issue_material(conn, lsx10, vt1, 2, "2025-03-09", "PX3", "Xuất");
    // LSX10 now holds 1 + 2 units of material at 100, so 300. Spread over 2 units of TP01 and 1 of
    // TP02, that is 100 for each.
    production::receive_finished_goods_multi(conn, lsx10, {{tp1, 2, 1}, {tp2, 1, 1}}, "2025-03-10", "NTP2", "TP");
    choose(card.order_combo, lsx10);
    card.finish_load();
    EXPECT_EQ(card.summary_label->text(),
              "Đa sản phẩm - TP01: 2.00 SP, giá thành 100/đvt  |  TP02: 1.00 SP, giá thành 100/đvt");
}

// ---------------------------------------------------------------- the host

TEST_F(ProductionReportScreens, HostListsTwentyPagesAndHandsThemTheYear) {
    // Builds the page through the screen factory, which returns a plain QWidget. The test owns it
    // through this pointer, and host below is just a typed view of the same object.
    std::unique_ptr<QWidget> built(ui::screens::production_reports(conn, "BC Kế toán sản xuất - giá thành"));
    auto* host = dynamic_cast<ui::ProductionReportsTab*>(built.get());
    ASSERT_TRUE(host);
    const QStringList titles{"Bảng kê phiếu nhập",
                             "Bảng kê phiếu xuất",
                             "Tổng hợp xuất kho cho sản phẩm (Sản phẩm)",
                             "Bảng kê phiếu nhập - xuất",
                             "Tổng hợp xuất kho cho sản phẩm (Vật tư)",
                             "Bảng phân bổ tiền lương",
                             "Bảng phân bổ chi phí sản xuất chung",
                             "Chi tiết phát sinh yếu tố chi phí theo tài khoản",
                             "Chi tiết phát sinh chi phí theo tài khoản",
                             "Tổng hợp phát sinh chi phí theo yếu tố",
                             "Tổng hợp phát sinh chi phí theo lệnh sản xuất",
                             "Thẻ tính giá thành phẩm, dịch vụ",
                             "Bảng cân đối giá thành sản phẩm",
                             "Phân tích giá thành (Mẫu I)",
                             "Phân tích giá thành (Mẫu II)",
                             "Phân tích giá thành (Mẫu III)",
                             "Phân tích hiệu quả kinh doanh cho từng sản phẩm",
                             "Bảng kê định mức sản phẩm",
                             "Bảng so sánh giá thành định mức (kế hoạch)",
                             "Bảng tổng hợp chi phí theo định mức"};
    ASSERT_EQ(host->sub_tabs->count(), titles.size());
    // The loops and casts below index this list by tab position, so its size is asserted first.
    ASSERT_EQ(host->sub_widgets.size(), static_cast<size_t>(titles.size()));
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(host->sub_tabs->tabText(i), titles[i]);
        // Tab order and list order must agree, because the fixed indexes used further down rely on
        // it.
        EXPECT_EQ(host->sub_tabs->widget(i), host->sub_widgets[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(host->sub_tabs->currentIndex(), 0);
    EXPECT_TRUE(host->note_label->text().startsWith("Giá thành = chi phí NVL trực tiếp"));
    // The titles alone would not show a wrong report behind a tab, so the types are checked as
    // well. Pages 5 and 6 share one class and differ in the element they were built for.
    EXPECT_TRUE(dynamic_cast<ui::ElementAllocationReport*>(host->sub_widgets[5]));
    EXPECT_TRUE(dynamic_cast<ui::ElementAllocationReport*>(host->sub_widgets[6]));
    EXPECT_TRUE(dynamic_cast<ui::CostDetailByElementReport*>(host->sub_widgets[7]));
    EXPECT_TRUE(dynamic_cast<ui::CostByElementReport*>(host->sub_widgets[9]));
    EXPECT_TRUE(dynamic_cast<ui::CostBalanceReport*>(host->sub_widgets[12]));
    EXPECT_TRUE(dynamic_cast<ui::CostAnalysisByOrderReport*>(host->sub_widgets[13]));
    EXPECT_TRUE(dynamic_cast<ui::CostAnalysisByProductReport*>(host->sub_widgets[14]));
    EXPECT_TRUE(dynamic_cast<ui::CostAnalysisByMonthReport*>(host->sub_widgets[15]));
    EXPECT_TRUE(dynamic_cast<ui::ProfitabilityByProductReport*>(host->sub_widgets[16]));

    // Given before the window is shown, so the pages can take the new period without reading any
    // data yet.
    host->set_fiscal_year(2025);
    auto* issues = dynamic_cast<ui::MaterialMovesReport*>(host->sub_widgets[1]);
    auto* card = dynamic_cast<ui::CostCardReport*>(host->sub_widgets[11]);
    ASSERT_TRUE(issues && card);
    EXPECT_EQ(issues->period(), std::make_pair(QString("2025-01-01"), QString("2025-12-31")));
    EXPECT_TRUE(issues->has_pending_load());  // loads when first shown
    auto* balance = dynamic_cast<ui::CostBalanceReport*>(host->sub_widgets[12]);
    auto* labour = dynamic_cast<ui::ElementAllocationReport*>(host->sub_widgets[5]);
    EXPECT_EQ(balance->period(), std::make_pair(QString("2025-01-01"), QString("2025-12-31")));
    EXPECT_EQ(labour->period(), std::make_pair(QString("2025-01-01"), QString("2025-12-31")));

    host->show();
    // Pending loads start when a page becomes visible, so the window must really be on screen
    // before a tab is changed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    // Showing the page releases its pending load, which then uses the 2025 period set earlier and
    // finds both issues.
    host->sub_tabs->setCurrentIndex(1);
    issues->finish_load();
    EXPECT_EQ(issues->model->rowCount(), 2);
    EXPECT_EQ(issues->summary_label->text(), "Tổng giá trị: 500");
    host->sub_tabs->setCurrentIndex(11);
    card->finish_load();
    // No order was chosen here, so the card is still on the first one in text order.
    EXPECT_EQ(ui::current_id(card->order_combo), lsx03);
}

}  // namespace

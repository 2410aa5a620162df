#include "ui/production/production_fixture.h"

#include "reports/production_reports.h"
#include "ui/reports/production_reports_tab.h"
#include "ui/reports/report_model.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using namespace production_screens;

using ProductionReports = ProductionScreenTest;

// ---------------------------------------------------------------- the order picker

TEST_F(ProductionReports, OrderPickerListsEveryOrderWithItsProductInTextOrder) {
    // An order whose product row is gone is not offered.
    db::exec(conn, "PRAGMA foreign_keys = OFF");
    db::exec(conn,
             "INSERT INTO production_orders (order_no, product_item_id, planned_quantity, start_date) "
             "VALUES ('LSX00', 99999, 1, '2025-03-01')");
    db::exec(conn, "PRAGMA foreign_keys = ON");

    std::unique_ptr<QComboBox> all(ui::make_order_combo(conn));
    EXPECT_EQ(entries(all.get()), (QStringList{"(Tất cả lệnh sản xuất)", "LSX03 (TP02 - Ghế)", "LSX10 (TP01 - Bàn gỗ)",
                                               "LSX2 (TP01 - Bàn gỗ)"}));
    EXPECT_EQ(all->currentIndex(), 0);
    EXPECT_EQ(ui::chosen_id(all.get()), std::nullopt);
    all->setCurrentIndex(2);
    EXPECT_EQ(ui::chosen_id(all.get()), lsx10);

    std::unique_ptr<QComboBox> orders(ui::make_order_combo(conn, false));
    EXPECT_EQ(orders->count(), 3);
    EXPECT_EQ(ui::chosen_id(orders.get()), lsx03);  // the closed order is offered too
}

TEST_F(ProductionReports, WithoutOrdersThePickerHoldsOnlyTheAllEntry) {
    db::exec(conn, "DELETE FROM production_orders");
    std::unique_ptr<QComboBox> all(ui::make_order_combo(conn));
    EXPECT_EQ(entries(all.get()), QStringList{"(Tất cả lệnh sản xuất)"});
    std::unique_ptr<QComboBox> none(ui::make_order_combo(conn, false));
    EXPECT_EQ(none->count(), 0);
    EXPECT_EQ(ui::chosen_id(none.get()), std::nullopt);
}

}  // namespace

#include "core/app_clock.h"
#include "core/auth.h"
#include "support.h"
#include "ui/ledger/voucher_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/shell/materials_goods_tab.h"
#include "ui/shell/placeholder_screen.h"
#include "ui/shell/section_pages.h"
#include "ui/shell/warehouse_management_tab.h"
#include "ui/stock/inventory_tab.h"
#include "ui/stock/stock_card_report.h"
#include "ui/stock/stocktake_tab.h"
#include "ui/trading/purchase_cost_tab.h"
#include "ui/trading/trading_discount_tab.h"
#include "ui/trading/trading_returns_tab.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>

#include <stdexcept>

namespace {

const QStringList MATERIALS_GOODS_TITLES = {"Đơn mua hàng",
                                            "Phiếu nhập mua",
                                            "Danh sách phiếu nhập mua",
                                            "Đối chiếu hóa đơn điện tử",
                                            "Phiếu chi phí mua",
                                            "Phiếu nhập nội bộ",
                                            "Phiếu xuất",
                                            "Danh sách phiếu xuất kho",
                                            "Phiếu xuất điều chuyển",
                                            "Báo giá / Đơn đặt hàng",
                                            "Hoá đơn bán hàng",
                                            "Danh sách hóa đơn bán hàng",
                                            "Đối chiếu hóa đơn bán ra",
                                            "Hàng bán bị trả lại",
                                            "Xuất trả lại người bán",
                                            "Giảm giá hàng bán",
                                            "Giảm giá hàng mua"};
const QStringList WAREHOUSE_TITLES = {"Phiếu nhập kho",  "Danh sách phiếu nhập kho", "Thẻ kho",
                                      "Báo cáo tồn kho", "Báo cáo tồn kho theo kho", "Kiểm kê kho"};

QStringList titles(const ui::WrapTabWidget* tabs) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
    return out;
}

class StockSectionsTest : public testing_support::DbTest {
protected:
    void SetUp() override { app_clock::set_today(QDate(2025, 6, 1)); }
    ui::ScriptedPrompts prompts;
};

// Placeholders stand where a later screen belongs; the stock screens are real.
template <class Host>
void expect_pages(Host& host, const QStringList& expected, const std::map<int, const std::type_info*>& real) {
    ASSERT_EQ(titles(host.sub_tabs), expected);
    EXPECT_EQ(host.sub_tabs->currentIndex(), 0);
    for (int i = 0; i < host.sub_tabs->count(); ++i) {
        QWidget* page = host.sub_tabs->widget(i);
        const auto found = real.find(i);
        if (found != real.end()) {
            EXPECT_EQ(typeid(*page), *found->second) << expected[i].toStdString();
        } else {
            auto* placeholder = qobject_cast<ui::PlaceholderScreen*>(page);
            ASSERT_TRUE(placeholder) << expected[i].toStdString();
            EXPECT_EQ(placeholder->title_label->text(), expected[i]);
        }
    }
}

TEST_F(StockSectionsTest, HostsHoldTheirPagesInOrder) {
    ui::MaterialsGoodsTab goods(conn);
    expect_pages(goods, MATERIALS_GOODS_TITLES,
                 {{1, &typeid(ui::PurchaseInTab)},
                  {2, &typeid(ui::PurchaseInRecentTab)},
                  {4, &typeid(ui::PurchaseCostTab)},
                  {5, &typeid(ui::InternalReceiptTab)},
                  {6, &typeid(ui::ExportTab)},
                  {7, &typeid(ui::StockVoucherListTab)},
                  {8, &typeid(ui::WarehouseTransferTab)},
                  {10, &typeid(ui::SalesInvoiceTab)},
                  {11, &typeid(ui::SalesInvoiceRecentTab)},
                  {13, &typeid(ui::SalesReturnTab)},
                  {14, &typeid(ui::PurchaseReturnTab)},
                  {15, &typeid(ui::SalesDiscountTab)},
                  {16, &typeid(ui::PurchaseDiscountTab)}});
    ui::WarehouseManagementTab warehouse(conn);
    expect_pages(warehouse, WAREHOUSE_TITLES,
                 {{0, &typeid(ui::ImportTab)},
                  {1, &typeid(ui::StockVoucherListTab)},
                  {2, &typeid(ui::StockCardReport)},
                  {5, &typeid(ui::StocktakeTab)}});
}

TEST_F(StockSectionsTest, ASavedVoucherIsInTheListWhenTheUserTurnsToIt) {
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút bi', 'cái', '156')");
    ui::WarehouseManagementTab warehouse(conn);
    ui::MaterialsGoodsTab goods(conn);
    warehouse.show();
    goods.show();

    auto* receipt = dynamic_cast<ui::ImportTab*>(warehouse.sub_tabs->widget(0));
    ASSERT_TRUE(receipt);
    receipt->qty_input->setValue(10);
    receipt->cost_input->setValue(5000);
    receipt->save();
    auto* issue = dynamic_cast<ui::ExportTab*>(goods.sub_tabs->widget(6));
    ASSERT_TRUE(issue);
    goods.sub_tabs->setCurrentIndex(6);
    issue->reset_form();  // the line follows the receipt posted elsewhere
    issue->qty_input->setValue(4);
    issue->save();

    const struct {
        ui::WrapTabWidget* tabs;
        int list;
        const char* number;
    } cases[] = {{warehouse.sub_tabs, 1, "PNK2506001"}, {goods.sub_tabs, 7, "PXK2506001"}};
    for (const auto& c : cases) {
        c.tabs->setCurrentIndex(c.list);
        auto* list = qobject_cast<ui::StockVoucherListTab*>(c.tabs->widget(c.list));
        ASSERT_TRUE(list);
        QStringList numbers;
        for (int r = 0; r < list->master_table->rowCount(); ++r)
            for (int col = 0; col < list->master_table->columnCount(); ++col)
                if (list->master_table->item(r, col)) numbers << list->master_table->item(r, col)->text();
        EXPECT_TRUE(numbers.contains(QString::fromLatin1(c.number))) << c.number;
    }
    EXPECT_EQ(prompts.count("warning"), 0);
}

TEST_F(StockSectionsTest, APageThatFailsToBuildShowsItsError) {
    QWidget* ok = ui::build_page("Tốt", [] { return new QLabel("x"); });
    EXPECT_TRUE(qobject_cast<QLabel*>(ok));
    delete ok;
    QWidget* failed =
        ui::build_page("Phiếu xuất", []() -> QWidget* { throw std::runtime_error("no such table: inventory_moves"); });
    auto* error = qobject_cast<ui::PageErrorScreen*>(failed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title_label->text(), "Phiếu xuất");
    EXPECT_TRUE(error->error_label->text().contains("no such table: inventory_moves"));
    delete failed;

    // A broken catalogue spoils the pages that read it, not the section.
    db::exec(conn, "ALTER TABLE items RENAME TO items_away");
    ui::WarehouseManagementTab warehouse(conn);
    EXPECT_EQ(titles(warehouse.sub_tabs), WAREHOUSE_TITLES);
    EXPECT_TRUE(qobject_cast<ui::PageErrorScreen*>(warehouse.sub_tabs->widget(0)));
    EXPECT_TRUE(qobject_cast<ui::PlaceholderScreen*>(warehouse.sub_tabs->widget(3)));
    db::exec(conn, "ALTER TABLE items_away RENAME TO items");
}

TEST_F(StockSectionsTest, TheMainWindowListsTheSectionsPages) {
    db::set_current_username(conn, "admin");
    const db::Row user = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    ui::MainWindow w(conn, user);
    const struct {
        const char* section;
        QStringList pages;
    } cases[] = {{"Kế toán vật tư, hàng hóa", MATERIALS_GOODS_TITLES}, {"Quản lý kho", WAREHOUSE_TITLES}};
    for (const auto& c : cases) {
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < w.home->nav_tree->topLevelItemCount(); ++i)
            if (w.home->nav_tree->topLevelItem(i)->text(0) == QString::fromUtf8(c.section))
                item = w.home->nav_tree->topLevelItem(i);
        ASSERT_TRUE(item) << c.section;
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i) children << item->child(i)->text(0);
        EXPECT_EQ(children, c.pages) << c.section;
    }
}

}  // namespace

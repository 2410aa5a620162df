/*
 * Checks how the goods section and the warehouse section assemble their pages, and how those pages
 * read a test database. The two title lists fix the tab order: the page-order, failure and
 * navigation tree tests compare against them, and other tests reach pages by the same indexes. One
 * test saves a receipt and an issue through the forms, then looks for their numbers in the list
 * pages. Another builds the goods section under a load-when-shown scope while watching its SQL,
 * then uses turn_to() to show a page, finish its load and read what it lists.
 */
#include "core/app_clock.h"
#include "core/auth.h"
#include "statement_watch.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "ui/einvoice/einvoice_reconcile_tab.h"
#include "ui/ledger/voucher_tab.h"
#include "ui/reports/report_loader.h"
#include "ui/reports/stock_reports_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/stock/inventory_tab.h"
#include "ui/stock/stock_card_report.h"
#include "ui/stock/stocktake_tab.h"
#include "ui/stock/warehouse_management_tab.h"
#include "ui/trading/materials_goods_tab.h"
#include "ui/trading/purchase_cost_tab.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/trading/purchase_orders_tab.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/trading/sales_quotes_tab.h"
#include "ui/trading/trading_discount_tab.h"
#include "ui/trading/trading_returns_tab.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/section_pages.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>

#include <stdexcept>

namespace {

// The order counts: the list is compared whole, and tests below reach pages by position, such as 6
// for the issue form and 7 for the list its vouchers appear in. A tab put in the middle shifts the
// later indexes, in the type map as well.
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
// Compared whole and in order too. Index 0 is the receipt form, 1 the list its vouchers appear in,
// and 3 a stock report that must still be built when the items table is missing.
const QStringList WAREHOUSE_TITLES = {"Phiếu nhập kho",  "Danh sách phiếu nhập kho", "Thẻ kho",
                                      "Báo cáo tồn kho", "Báo cáo tồn kho theo kho", "Kiểm kê kho"};

// Reads the tab bar from left to right, so comparing the result checks names, count and order in
// one step.
QStringList titles(const ui::WrapTabWidget* tabs) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
    return out;
}

// Gives the tests a database connection from DbTest, a fixed date and scripted answers in place of
// real dialogs, which would otherwise wait for a user.
class StockSectionsTest : public testing_support::DbTest {
protected:
    // New voucher numbers carry the year and month of this date: June 2025 gives the 2506 in
    // PNK2506001. Another date here changes the numbers expected below.
    void SetUp() override { app_clock::set_today(QDate(2025, 6, 1)); }
    ui::ScriptedPrompts prompts;
};

// Placeholders stand where a later screen belongs; the stock screens are real.
template <class Host>
void expect_pages(Host& host, const QStringList& expected, const std::map<int, const std::type_info*>& real) {
    // A different tab count must stop here, because the loop indexes `expected` by tab position.
    // The assertion leaves this helper, not the test that called it.
    ASSERT_EQ(titles(host.sub_tabs), expected);
    EXPECT_EQ(host.sub_tabs->currentIndex(), 0);
    for (int i = 0; i < host.sub_tabs->count(); ++i) {
        QWidget* page = host.sub_tabs->widget(i);
        const auto found = real.find(i);
        if (found != real.end()) {
            // typeid on the dereferenced pointer gives the type of the object itself, so a class
            // derived from the expected one does not match. A page that failed to build and shows
            // an error screen does not match either.
            EXPECT_EQ(typeid(*page), *found->second) << expected[i].toStdString();
        } else {
            auto* placeholder = qobject_cast<ui::PlaceholderScreen*>(page);
            ASSERT_TRUE(placeholder) << expected[i].toStdString();
            EXPECT_EQ(placeholder->title_label->text(), expected[i]);
        }
    }
}

// The type alone cannot tell pages 3 and 12 apart, as both are EInvoiceReconcileTab; their titles
// do. The same holds for the voucher list class, which stands in both sections.
TEST_F(StockSectionsTest, HostsHoldTheirPagesInOrder) {
    ui::MaterialsGoodsTab goods(conn);
    expect_pages(goods, MATERIALS_GOODS_TITLES,
                 {{0, &typeid(ui::PurchaseOrderTab)},
                  {1, &typeid(ui::PurchaseInTab)},
                  {2, &typeid(ui::PurchaseInRecentTab)},
                  {3, &typeid(ui::EInvoiceReconcileTab)},
                  {4, &typeid(ui::PurchaseCostTab)},
                  {5, &typeid(ui::InternalReceiptTab)},
                  {6, &typeid(ui::ExportTab)},
                  {7, &typeid(ui::StockVoucherListTab)},
                  {8, &typeid(ui::WarehouseTransferTab)},
                  {9, &typeid(ui::SalesQuoteTab)},
                  {10, &typeid(ui::SalesInvoiceTab)},
                  {11, &typeid(ui::SalesInvoiceRecentTab)},
                  {12, &typeid(ui::EInvoiceReconcileTab)},
                  {13, &typeid(ui::SalesReturnTab)},
                  {14, &typeid(ui::PurchaseReturnTab)},
                  {15, &typeid(ui::SalesDiscountTab)},
                  {16, &typeid(ui::PurchaseDiscountTab)}});
    ui::WarehouseManagementTab warehouse(conn);
    expect_pages(warehouse, WAREHOUSE_TITLES,
                 {{0, &typeid(ui::ImportTab)},
                  {1, &typeid(ui::StockVoucherListTab)},
                  {2, &typeid(ui::StockCardReport)},
                  {3, &typeid(ui::CurrentStockReport)},
                  {4, &typeid(ui::CurrentStockByWarehouseReport)},
                  {5, &typeid(ui::StocktakeTab)}});
}

// Saves through the forms of two sections, then turns to the list pages. They were built before
// the vouchers existed, so they must read the database again or for the first time when the user
// gets there.
TEST_F(StockSectionsTest, ASavedVoucherIsInTheListWhenTheUserTurnsToIt) {
    // The item goes in before the sections are built, so the receipt form can open on it.
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút bi', 'cái', '156')");
    ui::WarehouseManagementTab warehouse(conn);
    ui::MaterialsGoodsTab goods(conn);
    warehouse.show();
    goods.show();

    auto* receipt = dynamic_cast<ui::ImportTab*>(warehouse.sub_tabs->widget(0));
    ASSERT_TRUE(receipt);
    receipt->qty_input->setValue(10);
    receipt->cost_input->setValue(5000);
    receipt->credit_account_input->setCurrentIndex(1);  // paid in cash: no supplier
    // Must be set before save(), which asks the question while it runs.
    prompts.answer(true);                               // out of an empty fund: "Quỹ không đủ tiền"
    receipt->save();
    auto* issue = dynamic_cast<ui::ExportTab*>(goods.sub_tabs->widget(6));
    ASSERT_TRUE(issue);
    goods.sub_tabs->setCurrentIndex(6);
    issue->reset_form();  // the line follows the receipt posted elsewhere
    // 4 of the 10 just received, so the issue stays within the stock and is not refused.
    issue->qty_input->setValue(4);
    issue->save();

    // Both are the first voucher of their type in the month: type, 25 for the year, 06 for the
    // month, then 001. The list index belongs to the section named in the same row.
    const struct {
        ui::WrapTabWidget* tabs;
        int list;
        const char* number;
    } cases[] = {{warehouse.sub_tabs, 1, "PNK2506001"}, {goods.sub_tabs, 7, "PXK2506001"}};
    for (const auto& c : cases) {
        c.tabs->setCurrentIndex(c.list);
        auto* list = qobject_cast<ui::StockVoucherListTab*>(c.tabs->widget(c.list));
        ASSERT_TRUE(list);
        // The rows may still be loading after the tab is turned, so the load is completed before
        // the table is read.
        list->finish_load();
        // Collects the text of all filled cells, so the check does not depend on which column
        // holds the number. A cell without an item gives a null pointer and is skipped.
        QStringList numbers;
        for (int r = 0; r < list->master_table->rowCount(); ++r)
            for (int col = 0; col < list->master_table->columnCount(); ++col)
                if (list->master_table->item(r, col)) numbers << list->master_table->item(r, col)->text();
        EXPECT_TRUE(numbers.contains(QString::fromLatin1(c.number))) << c.number;
    }
    // The forms report a refused save as a warning, so none here means both vouchers were
    // accepted.
    EXPECT_EQ(prompts.count("warning"), 0);
}

// build_page() returns the widget its factory makes, or an error screen carrying the page title
// and the exception text when the factory throws. The second half checks the same on a whole
// section.
TEST_F(StockSectionsTest, APageThatFailsToBuildShowsItsError) {
    // The page has no parent, so the test owns it and deletes it itself.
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
    // Built while the items table is away under another name: the receipt form reads items during
    // construction and fails, yet the section must come up with its six tabs.
    ui::WarehouseManagementTab warehouse(conn);
    EXPECT_EQ(titles(warehouse.sub_tabs), WAREHOUSE_TITLES);
    EXPECT_TRUE(qobject_cast<ui::PageErrorScreen*>(warehouse.sub_tabs->widget(0)));
    // A report reads when first shown, so it is built whole.
    EXPECT_TRUE(dynamic_cast<ui::CurrentStockReport*>(warehouse.sub_tabs->widget(3)));
    db::exec(conn, "ALTER TABLE items_away RENAME TO items");
}

// The navigation tree must name the pages of a section exactly as its tabs do, in the same order,
// since both are compared with the same lists.
TEST_F(StockSectionsTest, TheMainWindowListsTheSectionsPages) {
    db::set_current_username(conn, "admin");
    // Needs a user row with id 1 in the test database, as the optional result is dereferenced at
    // once.
    const db::Row user = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    ui::MainWindow w(conn, user);
    const struct {
        const char* section;
        QStringList pages;
    } cases[] = {{"Kế toán vật tư, hàng hóa", MATERIALS_GOODS_TITLES}, {"Quản lý kho", WAREHOUSE_TITLES}};
    for (const auto& c : cases) {
        // Stays null when no top-level entry carries the section's name; the assertion after the
        // search stops the test before the children are read.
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

// Turns the section to its page `index`, which must be a `Page`.
template <class Page>
Page* turn_to(ui::MaterialsGoodsTab& section, int index) {
    // Selecting the tab comes first, because showing the page is what starts its load; finishing
    // loads before that would find nothing to finish.
    section.sub_tabs->setCurrentIndex(index);
    ui::finish_loads(section.sub_tabs->widget(index));  // what its first show reads off the GUI thread
    // Null when the page is of another class, for instance an error screen, so callers assert the
    // result before using it.
    return dynamic_cast<Page*>(section.sub_tabs->widget(index));
}

// Built as the main window builds it, the section reads no voucher, journal
// line or stock move; each trading page reads its own when first turned to.
TEST_F(StockSectionsTest, TheTradingPagesReadTheBooksWhenFirstShown) {
    namespace tv = trading_vouchers;
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút bi', 'cái', '156')");
    const qint64 pen = db::last_insert_id(conn);
    db::exec(conn,
             "INSERT INTO partners (code, name, partner_type) VALUES ('KH01', 'Công ty An', 'customer'), "
             "('NCC01', 'Công ty Bình', 'supplier')");
    // One statement inserted both partners, so the ids are looked up by code rather than taken
    // from the last insert.
    const qint64 customer = db::scalar(conn, "SELECT id FROM partners WHERE code='KH01'").toLongLong();
    const qint64 supplier = db::scalar(conn, "SELECT id FROM partners WHERE code='NCC01'").toLongLong();
    // Posts one voucher of each kind with its own number, so a page that lists the wrong kind
    // shows it. The purchase comes first to cover the later moves: 10 in, 2 sold, 1 back, 1
    // returned to the supplier leaves 8.
    tv::purchase_in(conn, pen, 10, 100, 0, supplier, "2025-05-02", "PNM001", QStringLiteral("Nhập bút bi"));
    tv::sales_invoice(conn, pen, 2, 150, 0, customer, "2025-05-03", "HDBH001", QStringLiteral("Bán bút bi"));
    tv::sales_return(conn, pen, 1, 150, 0, customer, "2025-05-04", "HBTL001", "Khách trả");
    tv::purchase_return(conn, pen, 1, 100, 0, supplier, "2025-05-05", "XTL001", "Trả người bán");
    tv::sales_discount(conn, 10, 0, customer, "2025-05-06", "GGHB001", "Giảm giá bán");
    tv::purchase_discount(conn, pen, 10, 0, supplier, "2025-05-07", "GGHM001", "Giảm giá mua");

    // Declared outside the block so that the section outlives the watch and the loading scope,
    // both of which end before it is shown.
    std::unique_ptr<ui::MaterialsGoodsTab> goods;
    {
        // Started before the section is built, so the statements run by the page constructors are
        // recorded.
        testing_support::StatementWatch watch(conn);
        ui::LoadWhenShownScope when_shown;
        goods = std::make_unique<ui::MaterialsGoodsTab>(conn);
        // The word boundaries keep to whole table names: an underscore counts as a word character,
        // so a longer name that merely contains one of these does not match.
        const QRegularExpression books(R"(\b(vouchers|journal_lines|inventory_moves)\b)");
        for (const QString& sql : watch.statements) EXPECT_FALSE(sql.contains(books)) << sql.toStdString();
    }
    // Without this the section stays hidden, and turning to a tab would not show its page or start
    // its first load.
    goods->show();
    // Expects a filled cell in the column for each row, as the item is dereferenced directly.
    const auto column = [](const QTableWidget* table, int col) {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, col)->text();
        return out;
    };
    // The first suggestion offered, or an empty string when the field has no completer or its
    // model has no rows: index(0, 0) is then invalid and gives no data.
    const auto suggestion = [](const QLineEdit* edit) {
        return edit->completer() ? edit->completer()->model()->index(0, 0).data().toString() : QString();
    };

    auto* purchase = turn_to<ui::PurchaseInTab>(*goods, 1);
    ASSERT_TRUE(purchase);
    // The suggestion is the description of the purchase posted above, so it can only have come
    // from the stored vouchers.
    EXPECT_EQ(suggestion(purchase->description_input), "Nhập bút bi");
    auto* purchases = turn_to<ui::PurchaseInRecentTab>(*goods, 2);
    ASSERT_TRUE(purchases);
    // Equality, not containment: the sale and the four corrections must stay out of the purchase
    // list.
    EXPECT_EQ(column(purchases->master_table, 1), QStringList{"PNM001"});
    auto* cost = turn_to<ui::PurchaseCostTab>(*goods, 4);
    ASSERT_TRUE(cost);
    EXPECT_TRUE(column(cost->table, 0).contains("PNM001"));
    auto* sale = turn_to<ui::SalesInvoiceTab>(*goods, 10);
    ASSERT_TRUE(sale);
    EXPECT_EQ(suggestion(sale->description_input), "Bán bút bi");
    EXPECT_EQ(column(sale->recent_table, 0), QStringList{"HDBH001"});
    auto* sales = turn_to<ui::SalesInvoiceRecentTab>(*goods, 11);
    ASSERT_TRUE(sales);
    EXPECT_EQ(column(sales->master_table, 1), QStringList{"HDBH001"});
    const struct {
        int index;
        const char* number;
    } corrections[] = {{13, "HBTL001"}, {14, "XTL001"}, {15, "GGHB001"}, {16, "GGHM001"}};
    for (const auto& c : corrections) {
        // Asks for a plain QWidget because the four pages come from two families, returns and
        // discounts, sorted out by the casts below.
        QWidget* page = turn_to<QWidget>(*goods, c.index);
        QTableWidget* table = nullptr;
        // The two bases are tried in turn. A page of neither kind, such as an error screen, leaves
        // the table null and fails the assertion.
        if (auto* returns = dynamic_cast<ui::ReturnTab*>(page)) table = returns->recent_table;
        if (auto* reduction = dynamic_cast<ui::_DiscountTabBase*>(page)) table = reduction->recent_table;
        ASSERT_TRUE(table) << c.number;
        EXPECT_EQ(column(table, 0), QStringList{c.number});
    }
    // A load that failed with a message would show up here even if the tables above looked right.
    EXPECT_EQ(prompts.count("warning") + prompts.count("critical"), 0);
}

}  // namespace

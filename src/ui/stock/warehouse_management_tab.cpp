// The warehouse management section. A page whose screen is not built yet is
// a placeholder under its title; the comment beside each function names the
// screen that takes its place.
#include "ui/stock/warehouse_management_tab.h"

#include "ui/ledger/voucher_tab.h"
#include "ui/reports/stock_reports_tab.h"
#include "ui/stock/inventory_tab.h"
#include "ui/stock/stock_card_report.h"
#include "ui/stock/stocktake_tab.h"
#include "ui/widgets/section_pages.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QVBoxLayout>

namespace ui {
namespace warehouse_management_pages {

// The page functions share one signature so that add() below can take any of them as a plain
// function pointer; those that need no title leave it unnamed. Each returns a new widget without a
// parent.
QWidget* stock_receipt(db::Connection& conn, const QString&) { return new ImportTab(conn); }
QWidget* stock_receipt_list(db::Connection& conn, const QString&) {
    return new StockVoucherListTab(conn, QStringLiteral("PNK"), QStringLiteral("Phiếu nhập kho"));
}
QWidget* stock_card(db::Connection& conn, const QString&) { return new StockCardReport(conn); }
QWidget* current_stock(db::Connection& conn, const QString&) { return new CurrentStockReport(conn); }
QWidget* current_stock_by_warehouse(db::Connection& conn, const QString&) {
    return new CurrentStockByWarehouseReport(conn);
}
QWidget* stocktake(db::Connection& conn, const QString&) { return new StocktakeTab(conn); }

}  // namespace warehouse_management_pages

WarehouseManagementTab::WarehouseManagementTab(db::Connection& conn) {
    namespace pages = warehouse_management_pages;
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget;
    // The title arrives as UTF-8 bytes and is converted once, then serves as page title, factory
    // argument and tab label, so the three cannot differ. The inner lambda refers to locals of
    // this one and is valid only until add() returns.
    const auto add = [&](const char* title, QWidget* (*make)(db::Connection&, const QString&)) {
        const QString text = QString::fromUtf8(title);
        sub_tabs->addTab(build_page(text, [&] { return make(conn, text); }), text);
    };
    // Tabs appear in the order of these calls, so moving a line moves its tab and shifts the index
    // of those after it.
    add("Phiếu nhập kho", &pages::stock_receipt);
    add("Danh sách phiếu nhập kho", &pages::stock_receipt_list);
    add("Thẻ kho", &pages::stock_card);
    add("Báo cáo tồn kho", &pages::current_stock);
    add("Báo cáo tồn kho theo kho", &pages::current_stock_by_warehouse);
    add("Kiểm kê kho", &pages::stocktake);
    layout->addWidget(sub_tabs);
}

}  // namespace ui

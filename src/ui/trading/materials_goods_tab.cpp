// The materials and goods section.
#include "ui/trading/materials_goods_tab.h"

#include "core/errors.h"

#include "ui/einvoice/einvoice_reconcile_tab.h"
#include "ui/ledger/voucher_tab.h"
#include "ui/stock/inventory_tab.h"
#include "ui/trading/purchase_cost_tab.h"
#include "ui/trading/purchase_orders_tab.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/trading/sales_quotes_tab.h"
#include "ui/trading/trading_discount_tab.h"
#include "ui/trading/trading_returns_tab.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/section_pages.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QVBoxLayout>

namespace ui {
namespace materials_goods_pages {

// The title goes unused in these builders, yet stays in the signature so that they share one
// function type and can be passed to `simple` in the constructor below.
QWidget* purchase_order(db::Connection& conn, const QString&) { return new PurchaseOrderTab(conn); }
QWidget* purchase_in(db::Connection& conn, const QString&) { return new PurchaseInTab(conn); }
// The form arrives as a plain QWidget, as the page builder returned it, so its real type is
// checked first. Anything that is not a PurchaseInTab, a null pointer included, ends in a
// RefusalError and not in a list tied to the wrong form.
QWidget* purchase_in_recent(db::Connection&, QWidget* form, const QString&) {
    auto* purchase_tab = dynamic_cast<PurchaseInTab*>(form);
    if (!purchase_tab) throw RefusalError(QStringLiteral("Không mở được phiếu nhập mua."));
    return new PurchaseInRecentTab(purchase_tab);
}
QWidget* einvoice_reconcile_purchase(db::Connection& conn, const QString&) { return new EInvoiceReconcileTab(conn); }
QWidget* purchase_cost(db::Connection& conn, const QString&) { return new PurchaseCostTab(conn); }
QWidget* internal_receipt(db::Connection& conn, const QString&) { return new InternalReceiptTab(conn); }
QWidget* stock_issue(db::Connection& conn, const QString&) { return new ExportTab(conn); }
// The second text is the list's own wording, shorter than the title on the tab, which the
// constructor gives separately.
QWidget* stock_issue_list(db::Connection& conn, const QString&) {
    return new StockVoucherListTab(conn, QStringLiteral("PXK"), QStringLiteral("Phiếu xuất kho"));
}
QWidget* warehouse_transfer(db::Connection& conn, const QString&) { return new WarehouseTransferTab(conn); }
QWidget* sales_quote(db::Connection& conn, const QString&) { return new SalesQuoteTab(conn); }
QWidget* sales_invoice(db::Connection& conn, const QString&) { return new SalesInvoiceTab(conn); }
QWidget* sales_invoice_recent(db::Connection&, QWidget* form, const QString&) {
    auto* sales_tab = dynamic_cast<SalesInvoiceTab*>(form);
    if (!sales_tab) throw RefusalError(QStringLiteral("Không mở được hóa đơn bán hàng."));
    return new SalesInvoiceRecentTab(sales_tab);
}
// The same screen class as einvoice_reconcile_purchase; only the extra "sold" argument sets the
// two apart, so a change to EInvoiceReconcileTab reaches both pages.
QWidget* einvoice_reconcile_sold(db::Connection& conn, const QString&) {
    return new EInvoiceReconcileTab(conn, QStringLiteral("sold"));
}
QWidget* sales_return(db::Connection& conn, const QString&) { return new SalesReturnTab(conn); }
QWidget* purchase_return(db::Connection& conn, const QString&) { return new PurchaseReturnTab(conn); }
QWidget* sales_discount(db::Connection& conn, const QString&) { return new SalesDiscountTab(conn); }
QWidget* purchase_discount(db::Connection& conn, const QString&) { return new PurchaseDiscountTab(conn); }

// Every form whose vouchers a recent list shows brings itself to the front
// when it starts editing one.
void hand_over_edit(QWidget* form, WrapTabWidget* tabs) {
    // A form without this interface is left alone. The callback holds the bare pointers `tabs` and
    // `form`, so both must live as long as the form can start an edit. Assigning replaces a
    // callback set earlier, so a form has one such hand-over at a time.
    if (auto* listed = dynamic_cast<ListedVoucherForm*>(form))
        listed->on_edit_start = [tabs, form] { tabs->setCurrentWidget(form); };
}

}  // namespace materials_goods_pages

// Builds the pages at once, in the order of the calls below, which is also the order of the tabs.
// Moving a call moves its tab.
MaterialsGoodsTab::MaterialsGoodsTab(db::Connection& conn) {
    namespace pages = materials_goods_pages;
    auto* layout = new QVBoxLayout(this);
    // Created before any page because hand_over_edit stores this pointer in the forms; set later,
    // they would keep a null one.
    sub_tabs = new WrapTabWidget;

    // Runs `make` inside build_page and uses one title for both the page and its tab. The returned
    // page matters to form_with_list, which hands it on to the list builder; the other calls
    // ignore it.
    const auto add = [&](const QString& title, auto make) {
        QWidget* page = build_page(title, [&] { return make(title); });
        sub_tabs->addTab(page, title);
        return page;
    };
    // Titles come as plain char literals and are decoded as UTF-8, so this source file must stay
    // saved in UTF-8 or the Vietnamese letters break.
    const auto simple = [&](const char* title, QWidget* (*make)(db::Connection&, const QString&)) {
        return add(QString::fromUtf8(title), [&](const QString& t) { return make(conn, t); });
    };
    // A form with its recent list right after it.
    const auto form_with_list = [&](const char* form_title, QWidget* (*make_form)(db::Connection&, const QString&),
                                    const char* list_title,
                                    QWidget* (*make_list)(db::Connection&, QWidget*, const QString&)) {
        // The form has to exist before its list, whose builder takes it as an argument and checks
        // its type. Building it first also puts the list's tab directly to its right. A new pair
        // of this kind needs a form type that the list builder accepts.
        QWidget* form = simple(form_title, make_form);
        pages::hand_over_edit(form, sub_tabs);
        add(QString::fromUtf8(list_title), [&](const QString& t) { return make_list(conn, form, t); });
    };

    // These calls fix both the order and the titles. Sales and purchase forms are told apart only
    // by the builder named beside each title, and those builders share one type, so a mismatched
    // pair compiles.
    simple("Đơn mua hàng", &pages::purchase_order);
    form_with_list("Phiếu nhập mua", &pages::purchase_in, "Danh sách phiếu nhập mua", &pages::purchase_in_recent);
    simple("Đối chiếu hóa đơn điện tử", &pages::einvoice_reconcile_purchase);
    simple("Phiếu chi phí mua", &pages::purchase_cost);
    simple("Phiếu nhập nội bộ", &pages::internal_receipt);
    simple("Phiếu xuất", &pages::stock_issue);
    simple("Danh sách phiếu xuất kho", &pages::stock_issue_list);
    simple("Phiếu xuất điều chuyển", &pages::warehouse_transfer);
    simple("Báo giá / Đơn đặt hàng", &pages::sales_quote);
    form_with_list("Hoá đơn bán hàng", &pages::sales_invoice, "Danh sách hóa đơn bán hàng",
                   &pages::sales_invoice_recent);
    simple("Đối chiếu hóa đơn bán ra", &pages::einvoice_reconcile_sold);
    simple("Hàng bán bị trả lại", &pages::sales_return);
    simple("Xuất trả lại người bán", &pages::purchase_return);
    simple("Giảm giá hàng bán", &pages::sales_discount);
    simple("Giảm giá hàng mua", &pages::purchase_discount);

    // Adding the tabs to the layout makes them a child of this section, which from then on deletes
    // them.
    layout->addWidget(sub_tabs);
}

}  // namespace ui

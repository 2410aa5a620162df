#pragma once
// The sidebar section "Kế toán vật tư, hàng hóa": buying, receiving, issuing
// and selling goods and materials, seventeen pages in a fixed order under
// fixed titles. The host only builds its pages (each through one function
// below, whose body puts the real screen in place of a placeholder) and
// hands the purchase receipt and sales invoice forms their edit hand-over.

#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QWidget>

namespace ui {

class WrapTabWidget;

namespace materials_goods_pages {

// Each builds the page shown under `title`; the recent lists get the form
// whose vouchers they list.
QWidget* purchase_order(db::Connection& conn, const QString& title);
QWidget* purchase_in(db::Connection& conn, const QString& title);
QWidget* purchase_in_recent(db::Connection& conn, QWidget* form, const QString& title);
QWidget* einvoice_reconcile_purchase(db::Connection& conn, const QString& title);
QWidget* purchase_cost(db::Connection& conn, const QString& title);
QWidget* internal_receipt(db::Connection& conn, const QString& title);
QWidget* stock_issue(db::Connection& conn, const QString& title);
QWidget* stock_issue_list(db::Connection& conn, const QString& title);
QWidget* warehouse_transfer(db::Connection& conn, const QString& title);
QWidget* sales_quote(db::Connection& conn, const QString& title);
QWidget* sales_invoice(db::Connection& conn, const QString& title);
QWidget* sales_invoice_recent(db::Connection& conn, QWidget* form, const QString& title);
QWidget* einvoice_reconcile_sold(db::Connection& conn, const QString& title);
QWidget* sales_return(db::Connection& conn, const QString& title);
QWidget* purchase_return(db::Connection& conn, const QString& title);
QWidget* sales_discount(db::Connection& conn, const QString& title);
QWidget* purchase_discount(db::Connection& conn, const QString& title);

// Makes `form` bring itself to the front of `tabs` when it starts editing a
// voucher (its on_edit_start), for the forms that have one.
void hand_over_edit(QWidget* form, WrapTabWidget* tabs);

}  // namespace materials_goods_pages

class MaterialsGoodsTab : public QWidget, public HasSubTabs {
    Q_OBJECT
public:
    explicit MaterialsGoodsTab(db::Connection& conn);

    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    WrapTabWidget* sub_tabs = nullptr;
};

}  // namespace ui

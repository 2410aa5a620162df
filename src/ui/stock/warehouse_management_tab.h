#pragma once
// The sidebar section "Quản lý kho": the warehouse keeper's screens (stock
// receipts and their list, the stock card, the two current-stock reports and
// the stocktake), six pages in a fixed order under fixed titles, each built
// through one function below.

#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QWidget>

namespace ui {

class WrapTabWidget;

namespace warehouse_management_pages {

QWidget* stock_receipt(db::Connection& conn, const QString& title);
QWidget* stock_receipt_list(db::Connection& conn, const QString& title);
QWidget* stock_card(db::Connection& conn, const QString& title);
QWidget* current_stock(db::Connection& conn, const QString& title);
QWidget* current_stock_by_warehouse(db::Connection& conn, const QString& title);
QWidget* stocktake(db::Connection& conn, const QString& title);

}  // namespace warehouse_management_pages

class WarehouseManagementTab : public QWidget, public HasSubTabs {
    Q_OBJECT
public:
    explicit WarehouseManagementTab(db::Connection& conn);

    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    WrapTabWidget* sub_tabs = nullptr;
};

}  // namespace ui

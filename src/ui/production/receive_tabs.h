#pragma once
// "Nhập thành phẩm": the finished goods of one open order received at the
// order's collected cost, which closes the order, with a preview of the
// collected cost and of the unit cost to expect. "Chuyển thành phẩm": the
// stock transfer form offering finished products only.

#include "core/db.h"
#include "ui/production/production_widgets.h"
#include "ui/stock/inventory_tab.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class VoucherToolBar;
}

namespace ui::production_tab {

class ReceiveFinishedGoodsTab : public QWidget, public SectionPage {
    Q_OBJECT
public:
    explicit ReceiveFinishedGoodsTab(db::Connection& conn);

    // Refills the open orders (the first one ends current), then the cost line.
    void load_orders();
    // The collected cost of the chosen order and, with a quantity, the unit
    // cost it gives.
    void update_cost_info();
    void save();
    // Clears the quantity and the description and refills the orders (the
    // order just received has left them); the date stays.
    void reset_form();
    void refresh_page() override { load_orders(); }

    db::Connection& conn;
    VoucherToolBar* toolbar = nullptr;
    QComboBox* order_combo = nullptr;
    QDateEdit* date_input = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QLineEdit* description_input = nullptr;
    QLabel* cost_label = nullptr;
    QPushButton* save_button = nullptr;
};

// The transfer form of the stock screens with the active finished products
// (account 155) as its items, whatever the source warehouse's account.
class TransferFinishedGoodsTab : public WarehouseTransferTab, public SectionPage {
    Q_OBJECT
public:
    explicit TransferFinishedGoodsTab(db::Connection& conn);

    // Refills the items with the finished products by code; the first ends
    // current (nothing chosen before is kept).
    void load_items() override;
    void refresh_page() override { load_items(); }
};

}  // namespace ui::production_tab

#pragma once
// "Lệnh sản xuất": every production order with the cost collected for it so
// far and its status, and the row that opens a new order.

#include "core/db.h"
#include "ui/production/production_widgets.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui::production_tab {

class OrdersTab : public QWidget, public SectionPage {
    Q_OBJECT
public:
    explicit OrdersTab(db::Connection& conn);

    // Refills the finished products a new order may make.
    void load_products();
    // Refills the list of orders (the cost of all of them from one query).
    void reload();
    // The button "Tạo lệnh sản xuất": checks the row and opens the order.
    void create_order();
    void refresh_page() override;

    db::Connection& conn;
    QTableWidget* table = nullptr;
    QLineEdit* order_no_input = nullptr;
    QComboBox* product_combo = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QDateEdit* date_input = nullptr;
    QLineEdit* note_input = nullptr;
    QPushButton* create_button = nullptr;
};

}  // namespace ui::production_tab

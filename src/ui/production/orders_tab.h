#pragma once
// "Lệnh sản xuất": every production order with the cost collected for it so
// far and its status, and the row that opens a new order.

#include "core/db.h"
#include "ui/production/production_widgets.h"
#include "ui/reports/report_loader.h"

#include <QWidget>

#include <vector>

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
    // Starts reading the list of orders (the cost of all of them from one
    // query) off the GUI thread and returns; the table is refilled once read.
    void reload();
    // Waits for the list under way, shown (tests).
    void finish_load();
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

private:
    void start_reload(ShowRunner run);
    void show_orders(const std::vector<db::Row>& orders);

    ReportLoader* loader;
};

}  // namespace ui::production_tab

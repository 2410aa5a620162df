#pragma once
// "Lệnh sản xuất": every production order with the cost collected for it so
// far and its status, and the row that opens a new order; under them the
// vouchers of the order chosen in the list (what it was issued, returned,
// charged and received), one of which "Xóa chứng từ đã chọn" deletes: the way
// round of a production voucher posted wrong, which no void takes.

#include "core/db.h"
#include "ui/production/production_widgets.h"
#include "ui/reports/report_loader.h"

#include <QWidget>

#include <optional>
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
    // Waits for the lists under way, shown (tests).
    void finish_load();
    // The button "Tạo lệnh sản xuất": checks the row and opens the order.
    void create_order();
    void refresh_page() override;
    // The order of the list's current row, none without one.
    std::optional<qint64> current_order() const;
    // Starts reading the vouchers of the current order off the GUI thread
    // (production::list_order_vouchers); none without an order. The list of
    // another order is emptied at once.
    void load_vouchers();
    // The button "Xóa chứng từ đã chọn": after the question, deletes the
    // chosen voucher of the current order, takes its row out, then reads both
    // lists again.
    void delete_voucher();

    db::Connection& conn;
    QTableWidget* table = nullptr;
    QLineEdit* order_no_input = nullptr;
    QComboBox* product_combo = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QDateEdit* date_input = nullptr;
    QLineEdit* note_input = nullptr;
    QPushButton* create_button = nullptr;
    // The vouchers of the current order: date, number, kind, description and
    // what it moved of the order's cost; row i shows voucher_rows[i], of the
    // order vouchers_order.
    QTableWidget* vouchers_table = nullptr;
    QPushButton* delete_button = nullptr;
    std::vector<db::Row> voucher_rows;
    std::optional<qint64> vouchers_order;

private:
    void start_reload(ShowRunner run);
    void show_orders(const std::vector<db::Row>& orders);
    void show_vouchers(std::vector<db::Row> rows, std::optional<qint64> order);

    // The orders' ids, row by row.
    std::vector<qint64> order_ids;
    ReportLoader* loader;
    ReportLoader* vouchers_loader;
};

}  // namespace ui::production_tab

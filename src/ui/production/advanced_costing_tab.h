#pragma once
// "Phân bổ, tính giá thành": several finished products of one open order
// received on one "NTP" voucher, the order's collected cost less a closing
// work in progress split over them by coefficient or by percentage. The
// screen gathers the outputs and reports the unit costs; the checks, the
// split and the posting are production::receive_finished_goods_multi's.

#include "core/db.h"
#include "ui/production/production_widgets.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {
class AmountBox;
}

namespace ui::production_tab {

class AdvancedCostingTab : public QWidget, public SectionPage {
    Q_OBJECT
public:
    explicit AdvancedCostingTab(db::Connection& conn);

    // Refills the open orders (the first ends current) and the cost line.
    void load_orders();
    // Reads the products that rows added from now on offer.
    void load_products();
    // Names the third column after the method: "Hệ số" or "Tỷ lệ (%)".
    void update_weight_header();
    // The collected cost of the chosen order.
    void update_cost_info();
    // Appends an output row: the first product, quantity 0, weight 1.
    void add_row();
    // Removes the current row, when there is one.
    void remove_row();
    void save();
    void refresh_page() override;

    db::Connection& conn;
    QComboBox* order_combo = nullptr;
    QComboBox* method_combo = nullptr;
    QDateEdit* date_input = nullptr;
    AmountBox* wip_input = nullptr;
    QLineEdit* description_input = nullptr;
    QLabel* cost_label = nullptr;
    QTableWidget* table = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* remove_button = nullptr;
    QPushButton* save_button = nullptr;
    // id, code and name of the products offered by rows added from now on.
    std::vector<db::Row> products;
};

}  // namespace ui::production_tab

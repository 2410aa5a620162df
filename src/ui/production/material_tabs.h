#pragma once
// "Xuất nguyên vật liệu" and "Nhập lại nguyên vật liệu": material issued from
// stock to an open production order, and surplus material taken back from
// it, on the shared material form (ui/stock/wip_material_form.h) with the
// open orders as its targets.

#include "core/db.h"
#include "ui/production/production_widgets.h"
#include "ui/stock/wip_material_form.h"

namespace ui::production_tab {

class MaterialForm : public inventory_tab::WipMaterialForm, public SectionPage {
    Q_OBJECT
public:
    MaterialForm(db::Connection& conn, const inventory_tab::WipMaterialConfig& config)
        : WipMaterialForm(conn, config), order_combo(target_combo) {}

    // Refills the open orders and the materials, then the information line.
    void load_data() {
        load_targets();
        load_items();
        update_info();
    }
    void refresh_page() override { load_data(); }

    QComboBox* const order_combo;
};

// Material issued to an order ("PXK", through the stock engine); the line
// shows the material's whole stock and average cost.
class IssueMaterialTab : public MaterialForm {
    Q_OBJECT
public:
    static const inventory_tab::WipMaterialConfig CONFIG;
    explicit IssueMaterialTab(db::Connection& conn) : MaterialForm(conn, CONFIG), stock_label(info_label) {}
    void update_stock_info() { update_info(); }

    QLabel* const stock_label;
};

// Surplus material returned from an order ("NLNVL"); the line shows what the
// chosen order used, returned and may still return of the material.
class ReturnMaterialTab : public MaterialForm {
    Q_OBJECT
public:
    static const inventory_tab::WipMaterialConfig CONFIG;
    explicit ReturnMaterialTab(db::Connection& conn) : MaterialForm(conn, CONFIG), available_label(info_label) {}
    void update_available_info() { update_info(); }

    QLabel* const available_label;
};

}  // namespace ui::production_tab

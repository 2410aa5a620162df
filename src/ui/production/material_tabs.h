#pragma once
// "Xuất nguyên vật liệu" and "Nhập lại nguyên vật liệu": material issued from
// stock to an open production order, and surplus material taken back from
// it. One small form serves both: order, material, date, quantity,
// description and an information line (the material's stock and average
// cost on the issue form; what the order used, returned and may still return
// on the return form). Each save posts one voucher and clears the quantity
// and the description; the order, the material and the date stay.

#include "core/db.h"
#include "ui/production/production_widgets.h"

#include <QString>
#include <QWidget>

#include <optional>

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

// What tells the issue form from the return form.
struct MaterialFormConfig {
    QString date_label;           // "Ngày xuất:"
    QString qty_label;            // "Số lượng:"
    QString button_text;          // the save button under the form
    QString voucher_type;         // "PXK" / "NLNVL"
    QString default_description;  // when the description is left empty
    QString refusal_title;        // the title of the posting's refusal
    bool line_follows_order;      // whether the information line depends on the order
    // The information line of the chosen order (none on the issue form) and
    // material; called only with a material chosen.
    QString (*line)(db::Connection& conn, std::optional<qint64> order_id, qint64 item_id);
    // Posts and returns the success message, given the voucher number.
    QString (*post)(db::Connection& conn, qint64 order_id, qint64 item_id, double quantity, const QString& date,
                    const QString& voucher_no, const QString& description);
};

class MaterialForm : public QWidget, public SectionPage {
    Q_OBJECT
public:
    MaterialForm(db::Connection& conn, MaterialFormConfig config);

    // Refills the open orders and the materials, then the information line.
    void load_data();
    // Recomputes the information line from the chosen order and material.
    void update_info();
    void save();
    // Clears the quantity and the description and refreshes the line.
    void reset_form();
    void refresh_page() override { load_data(); }

    db::Connection& conn;
    const MaterialFormConfig config;
    VoucherToolBar* toolbar = nullptr;
    QComboBox* order_combo = nullptr;
    QComboBox* item_combo = nullptr;
    QDateEdit* date_input = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QLineEdit* description_input = nullptr;
    QLabel* info_label = nullptr;
    QPushButton* save_button = nullptr;
};

// Material issued to an order ("PXK", through the stock engine); the line
// shows the material's whole stock and average cost.
class IssueMaterialTab : public MaterialForm {
    Q_OBJECT
public:
    static const MaterialFormConfig CONFIG;
    explicit IssueMaterialTab(db::Connection& conn) : MaterialForm(conn, CONFIG), stock_label(info_label) {}
    void update_stock_info() { update_info(); }

    QLabel* const stock_label;
};

// Surplus material returned from an order ("NLNVL"); the line shows what the
// chosen order used, returned and may still return of the material.
class ReturnMaterialTab : public MaterialForm {
    Q_OBJECT
public:
    static const MaterialFormConfig CONFIG;
    explicit ReturnMaterialTab(db::Connection& conn) : MaterialForm(conn, CONFIG), available_label(info_label) {}
    void update_available_info() { update_info(); }

    QLabel* const available_label;
};

}  // namespace ui::production_tab

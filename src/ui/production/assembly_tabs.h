#pragma once
// "Lắp ráp" and "Tháo dỡ": a product assembled from components, or taken
// apart into them, through work in progress. One form serves both: the
// product, its quantity, the date, a description and a table of components
// (item and quantity, and for a disassembly the coefficient or percentage of
// each); the disassembly adds the way its value is split. Each save posts the
// operation under one number ("LR..." or "TD...") and empties the form; the
// product and the date stay.

#include "core/db.h"
#include "production/assembly.h"
#include "ui/production/production_widgets.h"

#include <QString>
#include <QTableWidget>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace ui {
class VoucherToolBar;
}

namespace ui::production_tab {

// The component rows: an item combo (the active items read when the table
// was built), a quantity and, with a weight header, a weight (1 at first).
class ComponentsTable : public QTableWidget {
    Q_OBJECT
public:
    explicit ComponentsTable(db::Connection& conn, const std::optional<QString>& weight_label = std::nullopt);

    void add_row();
    // Removes the current row; nothing without one.
    void remove_row();
    // Every row as it stands, in table order (no item when the list is empty).
    std::vector<production::ComponentRow> rows_data() const;

    db::Connection& conn;
    const bool has_weight;
    std::vector<db::Row> items;
};

// What tells the assembly form from the disassembly form.
struct ComponentFormConfig {
    QString product_label;        // "Sản phẩm lắp ráp:"
    QString qty_label;            // "Số lượng lắp ráp được:"
    QString date_label;           // "Ngày lắp ráp:"
    QString components_label;     // "Linh kiện/vật tư cấu thành:"
    QString button_text;          // "Lập phiếu lắp ráp"
    QString number_prefix;        // "LR"
    QString default_description;  // ASSEMBLE_NOTE
    QString refusal_title;        // "Không thể lắp ráp"
    bool with_method;             // the disassembly's method and weights
};

class ComponentForm : public QWidget, public SectionPage {
    Q_OBJECT
public:
    ComponentForm(db::Connection& conn, ComponentFormConfig config);

    // Refills the product combo with the active items; the first is current.
    void load_products();
    void save();
    // Clears the quantity, the description and the components (one empty row).
    void reset_form();
    void refresh_page() override { load_products(); }

    db::Connection& conn;
    const ComponentFormConfig config;
    VoucherToolBar* toolbar = nullptr;
    QComboBox* product_combo = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QComboBox* method_combo = nullptr;  // disassembly only
    QDateEdit* date_input = nullptr;
    QLineEdit* description_input = nullptr;
    ComponentsTable* components_table = nullptr;
    QPushButton* save_button = nullptr;

protected:
    // Posts with the number; returns the success message.
    virtual QString post(const QString& voucher_no, qint64 product_id, double quantity,
                         const std::vector<production::ComponentRow>& rows, const QString& date,
                         const QString& description) = 0;
};

class AssembleTab : public ComponentForm {
    Q_OBJECT
public:
    static const ComponentFormConfig CONFIG;
    explicit AssembleTab(db::Connection& conn);
    void load_output_items() { load_products(); }

    QComboBox* const output_combo;
    QDoubleSpinBox* const output_qty_input;

protected:
    QString post(const QString& voucher_no, qint64 product_id, double quantity,
                 const std::vector<production::ComponentRow>& rows, const QString& date,
                 const QString& description) override;
};

class DisassembleTab : public ComponentForm {
    Q_OBJECT
public:
    static const ComponentFormConfig CONFIG;
    explicit DisassembleTab(db::Connection& conn);
    void load_input_items() { load_products(); }
    // The weight column's header: "Tỷ lệ (%)" by percentage, else "Hệ số".
    void update_weight_header();

    QComboBox* const input_combo;
    QDoubleSpinBox* const input_qty_input;

protected:
    QString post(const QString& voucher_no, qint64 product_id, double quantity,
                 const std::vector<production::ComponentRow>& rows, const QString& date,
                 const QString& description) override;
};

}  // namespace ui::production_tab

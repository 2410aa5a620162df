#pragma once
// "Định mức sản phẩm": the product norms (material per unit of product, with
// an optional norm group). One row of inputs adds a norm or replaces the
// quantity and group of the pair's norm; the table lists every norm by
// product and material code; a second button deletes the norm of the
// table's current row.

#include "core/db.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QTableWidget;

namespace ui::production_tab {

class BomTab : public QWidget {
    Q_OBJECT
public:
    explicit BomTab(db::Connection& conn);

    // Reads every norm again into rows_cache and the table.
    void reload();
    // "Thêm / Cập nhật định mức".
    void save_entry();
    // "Xóa dòng đã chọn", after a question.
    void delete_entry();

    db::Connection& conn;
    QComboBox* product_combo = nullptr;
    QComboBox* material_combo = nullptr;
    QComboBox* group_combo = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* delete_button = nullptr;
    QTableWidget* table = nullptr;
    // The norms of the table's rows, row by row (bom::list_bom).
    std::vector<db::Row> rows_cache;
};

}  // namespace ui::production_tab

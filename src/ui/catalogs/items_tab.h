#pragma once
// The item catalogue: the active items with a search over code and name, a
// form that adds an item or updates the item of the typed code ("Thêm / Cập
// nhật"), and "Xóa", which marks the chosen item inactive. The code field
// proposes the next code of the chosen account's prefix until the user edits
// it, and again after each save.

#include "core/db.h"

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QTableWidget;

namespace ui {

class ItemsTab : public QWidget {
    Q_OBJECT
public:
    explicit ItemsTab(db::Connection& conn, QWidget* parent = nullptr);

    // Rebuilds the list for the present search text.
    void reload();
    // "Thêm / Cập nhật".
    void add_item();
    // "Xóa".
    void delete_item();

    db::Connection& conn;
    QLineEdit* search_box;
    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QLineEdit* unit_input;
    QComboBox* account_input;
    QDoubleSpinBox* min_stock_input;
    QDoubleSpinBox* max_stock_input;
    QLineEdit* secondary_unit_input;
    QDoubleSpinBox* conversion_factor_input;

    void _suggest_code();
    void _on_code_edited_by_user();

private:
    void _reload_body();

    bool _code_auto_filled = true;
};

}  // namespace ui

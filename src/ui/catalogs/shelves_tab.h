#pragma once
// The shelf catalogue: the active shelves of the warehouse chosen above the
// list, and a row of inputs adding a shelf to it. Shelves are only added.

#include "core/db.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace ui {

class ShelvesTab : public QWidget {
    Q_OBJECT
public:
    explicit ShelvesTab(db::Connection& conn, QWidget* parent = nullptr);

    // Refills warehouse_combo with the active warehouses by code ("code -
    // name", the id as data); the first becomes current.
    void load_warehouses();
    // Rebuilds the list for the chosen warehouse.
    void reload();
    // "Thêm kệ".
    void add_shelf();

    db::Connection& conn;
    QComboBox* warehouse_combo;
    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;

private:
    void _reload_body();
};

}  // namespace ui

#pragma once
// The warehouse catalogue: the active warehouses, a button hiding the chosen
// one and a row of inputs adding a warehouse (code, name, inventory account
// or none). Writes go through the stock engine's registration.

#include "core/db.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace ui {

class WarehousesTab : public QWidget {
    Q_OBJECT
public:
    explicit WarehousesTab(db::Connection& conn, QWidget* parent = nullptr);

    // Rebuilds the list of active warehouses by code.
    void reload();
    // "Xóa kho đang chọn": hides the warehouse of the current row after a question.
    void delete_warehouse();
    // "Thêm kho".
    void add_warehouse();

    db::Connection& conn;
    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QComboBox* account_input;

private:
    void _reload_body();
};

}  // namespace ui

#pragma once
// One screen for every code/name dictionary: bound to one dictionary table
// when built, it lists that table's active entries, adds entries ("Thêm")
// and marks the chosen entry inactive at once ("Xóa", no question).

#include "core/db.h"

#include <QString>
#include <QWidget>

class QLineEdit;
class QTableWidget;

namespace ui {

class SimpleDictionaryTab : public QWidget {
    Q_OBJECT
public:
    // `table_name` is one of simple_dictionaries::TABLES.
    SimpleDictionaryTab(db::Connection& conn, const QString& table_name, QWidget* parent = nullptr);

    void reload();
    // "Thêm".
    void add_entry();
    // "Xóa": the entry of the current row, whichever its column; nothing
    // without a current cell.
    void delete_entry();

    db::Connection& conn;
    const QString table_name;
    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;

private:
    void _reload_body();
};

}  // namespace ui

#pragma once
// The stocktake screen: the counted quantity of one item, in one warehouse
// or in all of them, stored beside the book quantity of the count date, and
// the 50 latest counts. A count changes no books; a difference is booked
// separately (a surplus with an internal receipt, a shortage with an issue).
// Built inside a LoadWhenShownScope, it reads the book quantity and the
// counts at its first show.

#include "core/db.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

namespace stocktake_tab {

// Every active item "code - name (unit)" by code, data the item id; no blank
// entry, not editable.
QComboBox* make_item_combo(db::Connection& conn);
// "(Toàn bộ kho)" (no value) first, then the active warehouses "code - name"
// by code, data the warehouse id.
QComboBox* make_warehouse_combo(db::Connection& conn);

}  // namespace stocktake_tab

class StocktakeTab : public QWidget {
    Q_OBJECT
public:
    explicit StocktakeTab(db::Connection& conn);

    // The book quantity of the chosen item and warehouse as of the count
    // date; follows the item, the warehouse and the date.
    void update_book_qty();
    void save();
    void reload();

    db::Connection& conn;
    QComboBox* item_combo = nullptr;
    QComboBox* warehouse_combo = nullptr;
    QDateEdit* date_input = nullptr;
    QDoubleSpinBox* actual_qty_input = nullptr;
    QLineEdit* note_input = nullptr;
    QLabel* book_qty_label = nullptr;
    QPushButton* save_button = nullptr;
    QTableWidget* table = nullptr;

private:
    void _reload_body();
};

}  // namespace ui

#pragma once
// The catalogue screens of the micro-enterprise books (revenue groups, VAT
// groups, stock items, cash and bank accounts) are one design: a read-only
// table of the active rows above one row holding the code, the name, the
// screen's own inputs and the buttons "Thêm" and "Xóa". "Xóa" deactivates the
// row of the current cell at once, without a question. A refused add shows
// under "Không thể thêm" and keeps what was typed.
//
// A screen derives from BookCatalogTab, makes its own inputs and calls
// `finish` with them and the calls that read, add and deactivate its rows.

#include "core/db.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace ui {

class BookCatalogTab : public QWidget {
public:
    db::Connection& conn;
    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QPushButton* add_button;
    QPushButton* delete_button;

    // Refills the table with the active rows, the id under Qt::UserRole of
    // the code cell.
    void reload();
    // "Thêm" and "Xóa".
    void add_row();
    void delete_row();

protected:
    struct Texts {
        QString note;  // a line above the table, or none
        QStringList headers;
        QString code_placeholder;
        QString name_placeholder;
    };
    struct Calls {
        std::function<std::vector<db::Row>()> rows;             // the active rows, by code
        std::function<QStringList(const db::Row&)> more_cells;  // the columns after code and name
        std::function<void()> add;                              // adds the typed row
        std::function<void(qint64)> deactivate;
        std::function<void()> clear_inputs;  // empties the screen's own inputs after an add
    };
    BookCatalogTab(db::Connection& conn, const Texts& texts, QWidget* parent);
    // Puts `inputs` after the name in the form row, then the buttons, and
    // loads the table.
    void finish(const QList<QWidget*>& inputs, Calls calls);

private:
    QHBoxLayout* form_row;
    Calls calls;
};

}  // namespace ui

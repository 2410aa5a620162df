#pragma once
// The catalogue screens of the micro-enterprise books (revenue groups, VAT
// groups, stock items, cash and bank accounts) are one design: a read-only
// table of the active rows above one row holding the code, the name, the
// screen's own inputs and the buttons "Thêm" and "Xóa". "Xóa" deactivates the
// row of the current cell at once, without a question. A refused add shows
// under "Không thể thêm" and keeps what was typed.
//
// A screen derives from BookCatalogTab, makes its own inputs and calls
// `finish` with them; it says how a row reads, how it is added and how it is
// deactivated.

#include "core/db.h"

#include <QStringList>
#include <QWidget>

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
    BookCatalogTab(db::Connection& conn, const Texts& texts, QWidget* parent);
    // Puts `inputs` after the name in the form row, then the buttons, and
    // loads the table.
    void finish(const QList<QWidget*>& inputs);

    // The active rows, by code.
    virtual std::vector<db::Row> rows() = 0;
    // The texts of the columns after code and name.
    virtual QStringList more_cells(const db::Row& row) = 0;
    // Adds the typed row (refusing with the logic's message).
    virtual void add() = 0;
    virtual void deactivate(qint64 id) = 0;
    // Empties the screen's own inputs after an add.
    virtual void clear_inputs() = 0;

private:
    QHBoxLayout* form_row;
};

}  // namespace ui

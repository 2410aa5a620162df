#pragma once
// The chart of accounts: the active accounts, filtered as the search text is
// typed; the form adds an account or overwrites the one of the typed code;
// "Xóa tài khoản" takes the account of the current row out of use.

#include "core/db.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace ui {

class AccountsTab : public QWidget {
    Q_OBJECT
public:
    explicit AccountsTab(db::Connection& conn, QWidget* parent = nullptr);

    void reload();
    void add_account();
    void delete_account();

    QLineEdit* search_box;
    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QLineEdit* parent_input;
    QComboBox* type_input;

private:
    db::Connection& conn;
};

}  // namespace ui

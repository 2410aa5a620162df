#pragma once
// "Quản lý người dùng": every login account, with its lock or unlock and its
// deletion, and the form that creates an account with a random initial
// password of its own. Every change goes through the account functions
// (auth), which allow it to an administrator only and never leave the
// program without an active administrator.

#include "core/db.h"

#include <QString>
#include <QWidget>
#include <map>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace ui {

// Role code -> its display text (the table here, the main window's title).
// On this screen any other code shows as "Người dùng".
extern const std::map<QString, QString> ROLE_LABELS;

// A new password of `do_dai` letters and digits, each drawn uniformly from
// the system's cryptographically secure source.
QString sinh_mat_khau_ngau_nhien(int do_dai = 10);

class UsersTab : public QWidget {
public:
    explicit UsersTab(db::Connection& conn, QWidget* parent = nullptr);

    void reload();
    // Locks the account when `currently_active`, else unlocks it.
    void toggle_active(qint64 user_id, bool currently_active);
    // Asks, then deletes the account.
    void delete_user(qint64 user_id, const QString& username);
    // Checks the form and creates the account.
    void create_user();

    db::Connection& conn;
    QTableWidget* table;
    QLineEdit* username_input;
    QLineEdit* company_name_input;
    QLineEdit* password_input;
    QLineEdit* email_input;
    QComboBox* role_input;
};

}  // namespace ui

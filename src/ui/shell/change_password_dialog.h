#pragma once
// "Đổi mật khẩu": the logged-in user replaces the password of their own
// account, giving the current one and the new one twice.

#include "core/db.h"

#include <QDialog>

class QLineEdit;

namespace ui {

class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    // Reads nothing from the database; a top-level window.
    ChangePasswordDialog(db::Connection& conn, qint64 user_id);

    db::Connection& conn;
    const qint64 user_id;
    QLineEdit* old_password = nullptr;
    QLineEdit* new_password = nullptr;
    QLineEdit* new_password2 = nullptr;

    // Checks the three fields and changes the password; accepts the dialog
    // once the change is stored, else stays open with the fields as typed.
    void save();
};

// After a login: when `user` is the administrator still using the password
// it was created with, says so and offers the change-password dialog.
// Returns whether the warning was shown.
bool warn_initial_admin_password(db::Connection& conn, const db::Row& user, QWidget* parent = nullptr);

}  // namespace ui

#pragma once
// The first-start dialog "Tạo tài khoản quản trị": the password of the
// account "admin" (typed twice) and an optional e-mail address for its reset
// codes. It closes only on a valid entry or on cancel.

#include "core/db_seeds.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

namespace ui {

class AdminSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdminSetupDialog(QWidget* parent = nullptr);

    QLineEdit* password_input = nullptr;
    QLineEdit* confirm_input = nullptr;
    QLineEdit* email_input = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

    // Set when the dialog ends accepted.
    std::optional<db::InitialAdmin> initial_admin;

private:
    void on_ok();
};

// Runs the dialog modally; no value when the user cancels.
std::optional<db::InitialAdmin> ask_initial_admin(QWidget* parent = nullptr);

}  // namespace ui

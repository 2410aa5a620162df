/*
 * Collects the password and optional e-mail address for the first administrator and hands them
 * back as a value, writing nothing to the database itself. ask_initial_admin runs the dialog
 * modally; on_ok checks the fields in order and, when they pass, fills initial_admin before
 * accepting. A refused entry is thrown as an exception inside ui::guard, so accept() is not
 * reached and the dialog stays open.
 */
#include "ui/shell/admin_setup_dialog.h"

#include "core/auth.h"
#include "core/errors.h"
#include "ui/widgets/guard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace ui {

AdminSetupDialog::AdminSetupDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tạo tài khoản quản trị"));
    setModal(true);

    auto* intro = new QLabel(
        QStringLiteral("Chưa có tài khoản nào. Hãy đặt mật khẩu cho tài khoản quản trị \"admin\" "
                       "(ít nhất %1 ký tự).\nEmail dùng để nhận mã xác nhận khi quên mật khẩu; có thể bỏ trống.")
            .arg(auth::MIN_PASSWORD_LENGTH),
        this);
    intro->setWordWrap(true);

    // A label, not an input: the name is fixed and is not put into the InitialAdmin handed back.
    auto* username = new QLabel(QString::fromLatin1(auth::ADMIN_USERNAME), this);
    password_input = new QLineEdit(this);
    password_input->setEchoMode(QLineEdit::Password);
    confirm_input = new QLineEdit(this);
    confirm_input->setEchoMode(QLineEdit::Password);
    email_input = new QLineEdit(this);
    email_input->setPlaceholderText(QStringLiteral("Không bắt buộc"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Tên đăng nhập:"), username);
    form->addRow(QStringLiteral("Mật khẩu:"), password_input);
    form->addRow(QStringLiteral("Nhập lại mật khẩu:"), confirm_input);
    form->addRow(QStringLiteral("Email:"), email_input);

    ok_button = new QPushButton(QStringLiteral("Tạo tài khoản"), this);
    ok_button->setDefault(true);
    cancel_button = new QPushButton(QStringLiteral("Thoát"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(ok_button, &QPushButton::clicked, this, &AdminSetupDialog::on_ok);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    // Done after the layout is filled, since sizeHint() depends on its contents.
    resize(420, sizeHint().height());
}

void AdminSetupDialog::on_ok() {
    ui::guard(this, QStringLiteral("Không thể tạo tài khoản"), [this] {
        const QString password = password_input->text();
        auth::check_new_password(password);
        // Focus moves before the throw, because nothing after it in this lambda runs.
        if (confirm_input->text() != password) {
            confirm_input->setFocus();
            throw RefusalError(QStringLiteral("Mật khẩu nhập lại không khớp."));
        }
        const QString email = email_input->text().trimmed();
        // Only a rough shape is required: one @ with text free of spaces on both sides. "a@b"
        // passes, "a@b@c" and "a b@c" do not; an empty field skips the test.
        static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
        if (!email.isEmpty() && !address.match(email).hasMatch()) {
            email_input->setFocus();
            throw RefusalError(QStringLiteral("Địa chỉ email không hợp lệ."));
        }
        // A blank address becomes nullopt rather than an empty string. The result must be set
        // before accept() ends the dialog, as the caller reads it right after exec().
        initial_admin = db::InitialAdmin{password, email.isEmpty() ? std::nullopt : std::optional<QString>(email)};
        accept();
    });
}

std::optional<db::InitialAdmin> ask_initial_admin(QWidget* parent) {
    AdminSetupDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.initial_admin;
}

}  // namespace ui

/*
 * Lets a user replace their password, and suggests doing so while the account still has its
 * initial one. save() tests the typed values and returns at the first failure, so
 * auth::change_password is called only with a complete, long enough and matching entry.
 * warn_initial_admin_password looks the account up again and opens the same dialog on the caller's
 * connection, which the dialog holds by reference and which must outlive it.
 */
#include "ui/shell/change_password_dialog.h"

#include "core/auth.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {
namespace {

QLineEdit* password_field(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

}  // namespace

ChangePasswordDialog::ChangePasswordDialog(db::Connection& connection, qint64 id)
    : QDialog(nullptr), conn(connection), user_id(id) {
    setWindowTitle(QStringLiteral("Đổi mật khẩu"));
    setMinimumWidth(320);

    old_password = password_field(this);
    new_password = password_field(this);
    new_password2 = password_field(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Mật khẩu hiện tại:"), old_password);
    form->addRow(QStringLiteral("Mật khẩu mới:"), new_password);
    form->addRow(QStringLiteral("Nhập lại mật khẩu mới:"), new_password2);

    auto* save_btn = new QPushButton(QStringLiteral("Đổi mật khẩu"), this);
    connect(save_btn, &QPushButton::clicked, this, &ChangePasswordDialog::save);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(save_btn);
}

void ChangePasswordDialog::save() {
    const QString current = old_password->text();
    const QString wanted = new_password->text();
    const QString repeat = new_password2->text();

    // Input is not trimmed, so a field holding only spaces counts as filled. The repeat needs no
    // test here: when it is empty, the comparison with the non-empty new password below fails.
    if (current.isEmpty() || wanted.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng nhập đầy đủ thông tin."));
        return;
    }
    if (auth::is_password_too_short(wanted)) {
        prompts().warning(this, QStringLiteral("Mật khẩu quá ngắn"),
                          QStringLiteral("Mật khẩu mới cần ít nhất 6 ký tự."));
        return;
    }
    if (repeat != wanted) {
        prompts().warning(this, QStringLiteral("Không khớp"), QStringLiteral("Mật khẩu nhập lại không khớp."));
        return;
    }
    // guard returns false when the change failed; returning here keeps the dialog open and skips
    // the success message.
    if (!guard(this, QStringLiteral("Không thể đổi mật khẩu"),
               [&] { auth::change_password(conn, user_id, current, wanted); }))
        return;
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đổi mật khẩu thành công."));
    accept();
}

bool warn_initial_admin_password(db::Connection& conn, const db::Row& user, QWidget* parent) {
    // Read afresh: the row handed over by the login may predate a change.
    const std::optional<db::Row> fresh = auth::get_user(conn, user.integer(QStringLiteral("id")));
    // No row means the account was not found, so there is nothing to warn about.
    if (!fresh || !auth::uses_default_password(conn, *fresh)) return false;
    const bool change_now = prompts().question(
        parent, QStringLiteral("Cảnh báo bảo mật"),
        QStringLiteral("Tài khoản admin vẫn đang dùng mật khẩu ban đầu. Hãy đổi mật khẩu để bảo vệ dữ liệu kế toán.\n\n"
                       "Đổi mật khẩu ngay bây giờ?"),
        true);
    if (change_now) {
        ChangePasswordDialog dialog(conn, fresh->integer(QStringLiteral("id")));
        dialog.exec();
    }
    // True even if the user declined or cancelled the dialog: it reports the warning, not a
    // password change.
    return true;
}

}  // namespace ui

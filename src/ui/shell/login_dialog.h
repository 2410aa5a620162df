#pragma once
// The login dialog: the first window of every start. A stack of three pages:
// the login page (user name, password, "Ghi nhớ đăng nhập"), and the two
// pages on which a forgotten password is reset with a six-digit code sent by
// e-mail. Like the login, the reset pages never tell which accounts exist:
// a request and a code get the same answers for every name typed.
//
// The mail goes out on a worker thread (_EmailSendWorker) that runs only the
// send call; the code is issued and stored on the GUI thread before the
// worker starts, travels only inside the send call's own copy, and is never
// shown. A worker still sending when the dialog is destroyed is detached: it
// finishes on its own and deletes itself, and wait_for_mail_workers() lets
// the program wait for it before the process ends.

#include "core/db.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QThread>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace ui {

class Prompts;

// The reset page's answer to a request, whatever account was typed (one
// that does not exist, has no address or shares one gets the same).
inline const QString RESET_REQUESTED_TITLE = QStringLiteral("Đã gửi yêu cầu");
inline const QString RESET_REQUESTED_TEXT = QStringLiteral(
    "Nếu tài khoản này có email đã đăng ký, mã xác nhận đã được gửi đến email đó. Hãy mở hộp thư rồi nhập mã "
    "vào trang tiếp theo.");

// Runs one send call on its own thread and reports exactly one outcome:
// succeeded, not_configured (the sender has no usable configuration) or
// failed, with the error's text. It touches no widget and no database.
class _EmailSendWorker : public QThread {
    Q_OBJECT
public:
    // A call with no arguments that reports failure by throwing.
    using SendCallable = std::function<void()>;

    explicit _EmailSendWorker(SendCallable send_callable, QObject* parent = nullptr);

    const SendCallable _send_callable;

signals:
    void succeeded();
    void not_configured(const QString& message);
    void failed(const QString& message);

protected:
    void run() override;
};

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Points by which the dialog's font is larger than the base font size.
    static constexpr int LOGIN_FONT_SIZE_BOOST = 2;

    // `base_font_size`: the program's font size; no value or 0 takes the
    // dialog's own current size.
    explicit LoginDialog(db::Connection& conn, std::optional<int> base_font_size = std::nullopt);
    ~LoginDialog() override;

    db::Connection& conn;
    // The logged-in user's row, set by a successful login.
    std::optional<db::Row> authenticated_user;

    QStackedWidget* stack = nullptr;
    QWidget* login_page = nullptr;
    QWidget* reset_request_page = nullptr;
    QWidget* reset_confirm_page = nullptr;

    // Login page.
    QLineEdit* username_input = nullptr;
    QLineEdit* password_input = nullptr;
    QCheckBox* remember_login_check = nullptr;
    QLabel* lost_label = nullptr;  // shown when the remembered password can no longer be read

    // Reset request page.
    QLineEdit* reset_account_input = nullptr;
    QPushButton* reset_send_btn = nullptr;

    // Reset confirm page.
    QLineEdit* reset_confirm_account = nullptr;
    QLineEdit* reset_code_input = nullptr;
    QLineEdit* reset_new_password = nullptr;
    QLineEdit* reset_new_password2 = nullptr;

    // The worker of the send under way; null when none is.
    QPointer<_EmailSendWorker> _active_email_worker;

    QWidget* build_login_page();
    void load_remembered_login();
    void try_login();

    QWidget* build_reset_request_page();
    QWidget* build_reset_confirm_page();
    // Issues a code for the account typed and mails it.
    void send_reset_code();
    // Sets the new password with the code typed.
    void confirm_reset();

    // Runs `send_callable` on a new worker with `buttons` disabled meanwhile;
    // returns at once. The outcome is shown in a box on the GUI thread, and
    // `on_finished` runs after a successful send only.
    void _send_email_async(_EmailSendWorker::SendCallable send_callable, const QList<QPushButton*>& buttons,
                           std::function<void()> on_finished = {});

private:
    using ShowFunc = void (Prompts::*)(QWidget*, const QString&, const QString&);
    void _finish(const QList<QPushButton*>& buttons, const std::function<void()>& on_finished, ShowFunc show_func,
                 const QString& title, const QString& text, bool success);
};

// Waits, at most `max_msecs`, for the mail workers of destroyed login dialogs
// that were still sending; true when none is left running. The program calls
// it before it ends, so that the process does not end under a running send.
bool wait_for_mail_workers(int max_msecs);

}  // namespace ui

/*
 * Signs a user in, or replaces a forgotten password by means of a code sent by email. Three pages
 * share one stack: login, code request and code confirmation, with the account name passed from
 * the second to the third. A successful login stores authenticated_user and accepts the dialog.
 * Mail is sent on an _EmailSendWorker thread, whose signals return to the GUI thread and end in
 * _finish. A worker still busy when the dialog is destroyed moves to detached_workers, and
 * wait_for_mail_workers waits for those within a time limit.
 */
#include "ui/shell/login_dialog.h"

#include "core/app_branding.h"
#include "core/auth.h"
#include "core/db_credentials.h"
#include "core/email_utils.h"
#include "core/errors.h"
#include "core/secure_storage.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/notice_label.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace ui {
namespace {

// Workers detached from a destroyed dialog while still sending. Read and
// written on the GUI thread only.
std::vector<QPointer<QThread>>& detached_workers() {
    // Created on first use. A QPointer turns null when its worker is deleted, so the list never
    // holds a dangling pointer.
    static std::vector<QPointer<QThread>> workers;
    return workers;
}

// A push button that Enter in a line edit never presses: the dialog has no
// default button, so one Enter in the password field starts one attempt.
QPushButton* plain_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ---------------------------------------------------------------- the worker

_EmailSendWorker::_EmailSendWorker(SendCallable send_callable, QObject* parent)
    : QThread(parent), _send_callable(std::move(send_callable)) {}

// Runs on the worker's own thread, so it touches no widget and reports by signal: exactly one of
// the three is emitted per run. No exception may leave this method, since one escaping a thread
// ends the program. The clauses are tried from top to bottom, so the not-configured case stands
// ahead of the general ones to keep its own signal.
void _EmailSendWorker::run() {
    try {
        _send_callable();
    } catch (const email_utils::EmailNotConfigured& e) {
        emit not_configured(e.message());
        return;
    } catch (const AppError& e) {
        emit failed(e.message());
        return;
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        emit failed(QStringLiteral("Lỗi không xác định."));
        return;
    }
    emit succeeded();
}

// Returns true when every detached worker has ended, which includes an empty list. The deadline is
// shared and does not start anew for each worker: with 3000 ms and a first worker that takes 2000,
// the second has 1000 left. Call it on the GUI thread, as the list has no lock.
bool wait_for_mail_workers(int max_msecs) {
    auto& workers = detached_workers();
    const QDeadlineTimer deadline(max_msecs);
    bool all_done = true;
    for (const QPointer<QThread>& worker : workers)
        if (worker && !worker->wait(deadline)) all_done = false;
    // Drops the entries whose worker is already deleted. One that has finished but still awaits
    // its deferred deletion stays for a later call, where waiting on it returns at once.
    workers.erase(std::remove_if(workers.begin(), workers.end(), [](const QPointer<QThread>& w) { return w.isNull(); }),
                  workers.end());
    return all_done;
}

// ---------------------------------------------------------------- the dialog

LoginDialog::LoginDialog(db::Connection& connection, std::optional<int> base_font_size)
    : QDialog(nullptr), conn(connection) {
    setWindowTitle(QStringLiteral("Đăng nhập - ") + app_branding::APP_NAME);
    const QPixmap icon(app_branding::logo_path_32());
    if (!icon.isNull()) setWindowIcon(QIcon(icon));
    setMinimumWidth(380);

    QFont dialog_font = font();
    // A missing size and a size of 0 both mean the dialog's own font size, while a negative one
    // falls through to the default. Given 11, the dialog uses 11 + LOGIN_FONT_SIZE_BOOST.
    int base = base_font_size.value_or(0);
    if (base == 0) base = dialog_font.pointSize();
    if (base <= 0) base = db::DEFAULT_FONT_SIZE;  // a font sized in pixels has no point size
    dialog_font.setPointSize(base + LOGIN_FONT_SIZE_BOOST);
    // Must come before the pages are built, because build_login_page derives the size of the
    // program name from font().
    setFont(dialog_font);

    auto* layout = new QVBoxLayout(this);
    stack = new QStackedWidget(this);
    layout->addWidget(stack);

    login_page = build_login_page();
    reset_request_page = build_reset_request_page();
    reset_confirm_page = build_reset_confirm_page();
    // The page added first is the one the stack shows, so the dialog opens on the login.
    stack->addWidget(login_page);
    stack->addWidget(reset_request_page);
    stack->addWidget(reset_confirm_page);

    auto* version =
        new QLabel(app_branding::COPYRIGHT_TEXT + QStringLiteral(" — Phiên bản ") + app_branding::APP_VERSION, this);
    version->setAlignment(Qt::AlignCenter);
    QFont version_font = font();
    // Three points smaller than the dialog but never below 7: 12 gives 9, while 9 gives 7 rather
    // than 6.
    version_font.setPointSize(std::max(7, version_font.pointSize() - 3));
    version->setFont(version_font);
    version->setStyleSheet(QStringLiteral("color: #888888;"));
    layout->addWidget(version);
}

LoginDialog::~LoginDialog() {
    // A worker still sending must not be destroyed with its dialog: it is
    // cut loose, finishes on its own (it holds copies of all it needs) and
    // deletes itself when its thread ends.
    for (_EmailSendWorker* worker : findChildren<_EmailSendWorker*>(Qt::FindDirectChildrenOnly)) {
        // Cuts only the connections that lead to this dialog, so no late signal reaches it during
        // destruction. The worker's connection to its own deleteLater has the worker as receiver
        // and stays.
        disconnect(worker, nullptr, this, nullptr);
        // A finished worker can stay a child and be deleted with the dialog.
        if (worker->isFinished()) continue;
        // Without a parent the worker is no longer deleted along with the dialog's children.
        // Changing the parent inside the loop is fine, as findChildren returned a separate list.
        worker->setParent(nullptr);
        detached_workers().emplace_back(worker);
    }
}

QWidget* LoginDialog::build_login_page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);

    const QPixmap logo(app_branding::logo_path());
    if (!logo.isNull()) {
        auto* logo_label = new QLabel(page);
        logo_label->setPixmap(logo.scaledToHeight(72, Qt::SmoothTransformation));
        logo_label->setAlignment(Qt::AlignCenter);
        layout->addWidget(logo_label);
    }

    auto* name = new QLabel(app_branding::APP_NAME, page);
    name->setAlignment(Qt::AlignCenter);
    QFont name_font = font();
    name_font.setPointSize(name_font.pointSize() + 6);
    name_font.setBold(true);
    name->setFont(name_font);
    layout->addWidget(name);

    auto* tagline = new QLabel(app_branding::APP_TAGLINE, page);
    tagline->setAlignment(Qt::AlignCenter);
    layout->addWidget(tagline);

    username_input = new QLineEdit(page);
    username_input->setPlaceholderText(QStringLiteral("Tên đăng nhập"));
    password_input = new QLineEdit(page);
    password_input->setPlaceholderText(QStringLiteral("Mật khẩu"));
    password_input->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Tên đăng nhập:"), username_input);
    form->addRow(QStringLiteral("Mật khẩu:"), password_input);
    layout->addLayout(form);

    remember_login_check = new QCheckBox(QStringLiteral("Ghi nhớ đăng nhập"), page);
    layout->addWidget(remember_login_check);
    lost_label = notice_label(QString(), page);
    layout->addWidget(lost_label);
    // Needs the two fields, the check box and lost_label, so it has to follow their creation.
    load_remembered_login();

    auto* login_btn = plain_button(QStringLiteral("Đăng nhập"), page);
    layout->addWidget(login_btn);
    auto* forgot_btn = plain_button(QStringLiteral("Quên mật khẩu?"), page);
    forgot_btn->setFlat(true);
    layout->addWidget(forgot_btn);

    connect(login_btn, &QPushButton::clicked, this, &LoginDialog::try_login);
    // Of the two fields only the password field starts a login on Enter.
    connect(password_input, &QLineEdit::returnPressed, this, &LoginDialog::try_login);
    connect(forgot_btn, &QPushButton::clicked, this, [this] { stack->setCurrentWidget(reset_request_page); });
    return page;
}

void LoginDialog::load_remembered_login() {
    const db::CredentialPair remembered = db::get_remembered_login(conn);
    set_notice(lost_label, remembered.lost ? secure_storage::lost_message(QStringLiteral("đăng nhập")) : QString());
    // Without a stored user name the form stays blank and the box unticked, even when the notice
    // above was set.
    if (!remembered.username || remembered.username->isEmpty()) return;
    username_input->setText(*remembered.username);
    // A stored name without a password still fills in the name and leaves the password to be
    // typed.
    password_input->setText(remembered.password.value_or(QString()));
    // Ticked again so that the next login keeps the stored entry; left unticked, try_login would
    // clear it.
    remember_login_check->setChecked(true);
}

void LoginDialog::try_login() {
    const QString username = username_input->text().trimmed();
    // Taken exactly as typed, because blanks may belong to a password; only the user name is
    // trimmed.
    const QString password = password_input->text();
    if (username.isEmpty() || password.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập tên đăng nhập và mật khẩu."));
        return;
    }
    const bool ok = guard(this, QStringLiteral("Đăng nhập thất bại"), [&] {
        // Comes before the remembering step on purpose: if it throws, the rest of the block is
        // skipped and a rejected attempt leaves the remembered login as it was.
        authenticated_user = auth::authenticate(conn, username, password);
        // Without protection on this system the password is not kept at
        // all: the login is simply not remembered.
        if (remember_login_check->isChecked())
            db::set_remembered_login(conn, username, password);
        else
            db::clear_remembered_login(conn);
    });
    // Reached with true only when the whole block has run, the remembering included, so read
    // authenticated_user only after the dialog was accepted.
    if (ok) accept();
}

// ---------------------------------------------------------------- password reset

namespace {

const QString SEND_FAILED_TITLE = QStringLiteral("Gửi email thất bại");

// The hint that nothing has to be filled in again holds because a failed send stays on the request
// page with the name still in its field.
QString send_failed_text(const QString& message) {
    return QStringLiteral("Không gửi được email: ") + message +
           QStringLiteral("\n\nVui lòng kiểm tra kết nối mạng rồi bấm gửi lại - không cần điền lại thông tin.");
}

// Serves both places where missing mail settings can show up: the check at the start of
// send_reset_code and the worker's not_configured signal.
QString not_configured_text(const QString& message) {
    return message + QStringLiteral("\n\nVui lòng liên hệ để được hỗ trợ, hoặc bấm gửi lại sau khi email đã được "
                                    "cấu hình.");
}

}  // namespace

QWidget* LoginDialog::build_reset_request_page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Nhập tên đăng nhập đã đăng ký. Mã xác nhận sẽ được gửi thẳng đến "
                                                "email đã đăng ký của tài khoản đó."),
                                 page));

    reset_account_input = new QLineEdit(page);
    reset_account_input->setPlaceholderText(QStringLiteral("Tên đăng nhập"));
    layout->addWidget(reset_account_input);

    // Kept in a member because send_reset_code passes it on to be disabled while a mail is under
    // way.
    reset_send_btn = plain_button(QStringLiteral("Gửi mã xác nhận"), page);
    auto* back_btn = plain_button(QStringLiteral("Quay lại đăng nhập"), page);
    auto* row = new QHBoxLayout;
    row->addWidget(reset_send_btn);
    row->addWidget(back_btn);
    layout->addLayout(row);
    layout->addStretch();

    connect(reset_send_btn, &QPushButton::clicked, this, &LoginDialog::send_reset_code);
    connect(back_btn, &QPushButton::clicked, this, [this] { stack->setCurrentWidget(login_page); });
    return page;
}

QWidget* LoginDialog::build_reset_confirm_page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Nhập mã xác nhận đã nhận được qua email và mật khẩu mới."), page));

    reset_confirm_account = new QLineEdit(page);
    // Filled only by send_reset_code, so the code is checked against the account it was requested
    // for.
    reset_confirm_account->setReadOnly(true);
    reset_code_input = new QLineEdit(page);
    reset_code_input->setPlaceholderText(QStringLiteral("Mã xác nhận 6 số"));
    reset_new_password = new QLineEdit(page);
    reset_new_password->setEchoMode(QLineEdit::Password);
    reset_new_password->setPlaceholderText(QStringLiteral("Mật khẩu mới"));
    reset_new_password2 = new QLineEdit(page);
    reset_new_password2->setEchoMode(QLineEdit::Password);
    reset_new_password2->setPlaceholderText(QStringLiteral("Nhập lại mật khẩu mới"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Tài khoản:"), reset_confirm_account);
    form->addRow(QStringLiteral("Mã xác nhận:"), reset_code_input);
    form->addRow(QStringLiteral("Mật khẩu mới:"), reset_new_password);
    form->addRow(QStringLiteral("Nhập lại:"), reset_new_password2);
    layout->addLayout(form);

    auto* confirm_btn = plain_button(QStringLiteral("Đặt lại mật khẩu"), page);
    auto* back_btn = plain_button(QStringLiteral("Quay lại đăng nhập"), page);
    auto* row = new QHBoxLayout;
    row->addWidget(confirm_btn);
    row->addWidget(back_btn);
    layout->addLayout(row);
    layout->addStretch();

    connect(confirm_btn, &QPushButton::clicked, this, &LoginDialog::confirm_reset);
    connect(back_btn, &QPushButton::clicked, this, [this] { stack->setCurrentWidget(login_page); });
    return page;
}

// Works in three steps: check that mail can be sent, ask auth for a code, then hand the sending to
// a worker. The first two run on the GUI thread and can end the method early; only the sending is
// moved off it.
void LoginDialog::send_reset_code() {
    const QString account = reset_account_input->text().trimmed();
    if (account.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng nhập tên đăng nhập."));
        return;
    }
    // One answer whatever was typed, as the login gives: whether the account
    // exists or has an address is not told. Without a sender nothing could
    // go to anybody, which is said first, alike for every account.
    try {
        // Called only for its exceptions; the returned configuration is not used here.
        email_utils::load_config();
    } catch (const email_utils::EmailNotConfigured& e) {
        prompts().information(this, QStringLiteral("Chưa cấu hình gửi email"), not_configured_text(e.message()));
        return;
    } catch (const email_utils::EmailError& e) {
        prompts().warning(this, SEND_FAILED_TITLE, send_failed_text(e.message()));
        return;
    }
    // Stays empty when there is nothing to send; otherwise it holds the address and the code, in
    // that order.
    std::optional<std::pair<QString, QString>> request;
    if (!guard(this, QStringLiteral("Không thể gửi mã"),
               [&] { request = auth::request_reset_code(conn, account); }))
        return;
    // Captures the account by value, since after a send this runs from the worker's signal, long
    // after the method has returned.
    const auto to_confirm_page = [this, account] {
        reset_confirm_account->setText(account);
        stack->setCurrentWidget(reset_confirm_page);
    };
    // Nothing is sent, yet the box and the next page are the same as after a successful send.
    if (!request) {
        prompts().information(this, RESET_REQUESTED_TITLE, RESET_REQUESTED_TEXT);
        to_confirm_page();
        return;
    }
    // The send call carries its own copies of the address and the code; no
    // member of the dialog ever holds the code.
    _send_email_async([sent = std::move(*request)] { email_utils::send_reset_code(sent.first, sent.second); },
                      {reset_send_btn}, to_confirm_page);
}

// The checks that need no database come first, and each failure shows one message and stops. A
// password that is both too short and repeated wrongly is therefore reported only as too short.
// The repeated entry needs no test of its own for being empty, because by then the new password is
// not empty and the comparison catches it.
void LoginDialog::confirm_reset() {
    const QString account = reset_confirm_account->text().trimmed();
    const QString code = reset_code_input->text().trimmed();
    const QString new_password = reset_new_password->text();
    const QString repeat = reset_new_password2->text();

    if (code.isEmpty() || new_password.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập mã xác nhận và mật khẩu mới."));
        return;
    }
    if (auth::is_password_too_short(new_password)) {
        prompts().warning(this, QStringLiteral("Mật khẩu quá ngắn"),
                          QStringLiteral("Mật khẩu mới cần ít nhất 6 ký tự."));
        return;
    }
    if (new_password != repeat) {
        prompts().warning(this, QStringLiteral("Không khớp"), QStringLiteral("Mật khẩu nhập lại không khớp."));
        return;
    }
    // On failure the page and its entries stay as they are, so the user can correct the code and
    // try again.
    if (!guard(this, QStringLiteral("Không thể đặt lại mật khẩu"),
               [&] { auth::reset_password_with_code(conn, account, code, new_password); }))
        return;

    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đặt lại mật khẩu thành công. Vui lòng đăng nhập lại."));
    // The code and passwords do not stay in the fields for a later visit. The account name is
    // left, as the next request overwrites it.
    reset_code_input->clear();
    reset_new_password->clear();
    reset_new_password2->clear();
    stack->setCurrentWidget(login_page);
}

void LoginDialog::_send_email_async(_EmailSendWorker::SendCallable send_callable, const QList<QPushButton*>& buttons,
                                    std::function<void()> on_finished) {
    // Disabled until _finish runs, so these buttons cannot start a second send while one is under
    // way.
    for (QPushButton* button : buttons) button->setEnabled(false);

    // The dialog is the parent so that its destructor can find a worker that is still running.
    auto* worker = new _EmailSendWorker(std::move(send_callable), this);
    _active_email_worker = worker;
    // Connected before the start, so that no ending is missed: the worker
    // goes away with its thread, whether the dialog still exists or not.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);

    // The signals are emitted on the worker's thread, but `this` as receiver makes Qt queue them
    // to the GUI thread, where widgets may be touched. It also lets the destructor cut all three
    // at once. The lambdas copy the button list and the callback because this method has returned
    // by the time they run.
    connect(worker, &_EmailSendWorker::succeeded, this, [this, buttons, on_finished] {
        _finish(buttons, on_finished, &Prompts::information, RESET_REQUESTED_TITLE, RESET_REQUESTED_TEXT, true);
    });
    connect(worker, &_EmailSendWorker::not_configured, this, [this, buttons, on_finished](const QString& message) {
        _finish(buttons, on_finished, &Prompts::information, QStringLiteral("Chưa cấu hình gửi email"),
                not_configured_text(message), false);
    });
    connect(worker, &_EmailSendWorker::failed, this, [this, buttons, on_finished](const QString& message) {
        _finish(buttons, on_finished, &Prompts::warning, SEND_FAILED_TITLE, send_failed_text(message), false);
    });
    worker->start();
}

// Common end of all three outcomes, run on the GUI thread. show_func is a pointer to a Prompts
// member, which lets each outcome choose an information or a warning box. The buttons are released
// before the box is shown.
void LoginDialog::_finish(const QList<QPushButton*>& buttons, const std::function<void()>& on_finished,
                          ShowFunc show_func, const QString& title, const QString& text, bool success) {
    for (QPushButton* button : buttons) button->setEnabled(true);
    _active_email_worker = nullptr;
    (prompts().*show_func)(this, title, text);
    // Only a successful send moves on to the confirmation page; after a failure the request page
    // stays for another try. The callback is tested first because calling an empty one would
    // throw.
    if (success && on_finished) on_finished();
}

}  // namespace ui

// The login dialog: logging in, the remembered login, and the password reset
// with a code mailed to an SMTP server started by the test.
#include "core/app_branding.h"
#include "core/app_clock.h"
#include "core/auth.h"
#include "core/db_credentials.h"
#include "core/email_utils.h"
#include "core/secure_storage.h"
#include "core/session.h"
#include "key_typing.h"
#include "smtp_test_server.h"
#include "support.h"
#include "ui/shell/login_dialog.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using testing_support::ADMIN_PASSWORD;

// SetUp creates this account with the password and address below. The database also holds an admin
// account, which has no address.
const QString CLERK = QStringLiteral("ketoan");
const QString CLERK_PASSWORD = QStringLiteral(" mật khẩu 456 ");  // blanks are part of it
const QString CLERK_EMAIL = QStringLiteral("ketoan@congty.vn");
// Searched for in everything the dialog shows after a failed send, so it must not resemble
// ordinary wording.
const QString SMTP_PASSWORD = QStringLiteral("mat-khau-smtp-bi-mat");

using testing_support::type;

// Finds a button by its exact text below root. The caller passes a page rather than the dialog to
// keep to that page's buttons. A missing button is recorded as a failure here, so callers need no
// message of their own.
QPushButton* button(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// A failed ASSERT returns from this helper only; the test that called it carries on with its next
// line.
void click(QWidget* root, const QString& text) {
    QPushButton* b = button(root, text);
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Unlike button(), a miss is not recorded as a failure, so callers assert on the result.
QLabel* label(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text) return l;
    return nullptr;
}

// Every text the dialog shows: fields, labels, and every box shown so far.
QStringList shown_texts(const ui::LoginDialog& d, const ui::ScriptedPrompts& prompts) {
    // Covers all three pages, as findChildren also returns widgets on pages not on view.
    // Placeholders count as shown text.
    QStringList texts;
    for (const QLineEdit* e : d.findChildren<QLineEdit*>()) texts << e->text() << e->placeholderText();
    for (const QLabel* l : d.findChildren<QLabel*>()) texts << l->text();
    for (const auto& a : prompts.asked) texts << a.title << a.text;
    return texts;
}

// Looks for the secret as a part of each text. An empty secret would be found in any text, so
// callers must pass a real one.
bool shows(const ui::LoginDialog& d, const ui::ScriptedPrompts& prompts, const QString& secret) {
    for (const QString& t : shown_texts(d, prompts))
        if (t.contains(secret)) return true;
    return false;
}

// Each test gets its own database and folder, a clerk account, and prompts that record message
// boxes instead of waiting for a click.
class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mail sender reads only files of this test's folder.
        email_utils::set_config_locations(tmp.path(QStringLiteral("email_secrets.json")),
                                          tmp.path(QStringLiteral("email_config.json")));
        // The clerk is created before the session is cleared. Tests that add accounts afterwards
        // do so inside a session::SystemScope.
        auth::NewUserOptions clerk;
        clerk.email = CLERK_EMAIL;
        auth::create_user(conn, CLERK, CLERK_PASSWORD, clerk);
        // The login screen is shown before anyone is logged in.
        session::clear();
    }
    // The locations are set through a free function and would outlast the fixture, so they are put
    // back before the folder goes.
    void TearDown() override { email_utils::set_config_locations(QString(), QString()); }

    // Points the mail sender at a local port without TLS. Opening for writing truncates, so a
    // second call replaces the earlier configuration.
    void write_mail_config(int port) {
        const QJsonObject config{
            {"smtp_host", "127.0.0.1"},
            {"smtp_port", port},
            {"use_tls", false},
            {"smtp_user", "guithu@congty.vn"},
            {"smtp_app_password", SMTP_PASSWORD},
            {"from_name", "PALVERO"},
        };
        QFile file(tmp.path(QStringLiteral("email_config.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
    }

    // Types the code and the new password twice on the confirm page, and sends.
    void confirm_reset(ui::LoginDialog& d, const QString& code, const QString& password = "mật khẩu mới",
                       const std::optional<QString>& repeat = std::nullopt) {
        type(d.reset_code_input, code);
        type(d.reset_new_password, password);
        // Leaving out repeat types the same password twice; an empty repeat leaves the second
        // field empty, which is a case of its own.
        type(d.reset_new_password2, repeat.value_or(password));
        click(d.reset_confirm_page, "Đặt lại mật khẩu");
    }

    // No value means the key is not stored at all, which differs from an empty value.
    std::optional<QString> stored_setting(const char* key) { return db::get_setting(conn, QString::fromLatin1(key)); }

    int codes_stored() { return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM password_resets")).toInt(); }
    // The newest row has the highest id. What it gives is the stored form of the code, not the
    // digits that were mailed.
    QString latest_code() {
        return db::scalar(conn, QStringLiteral("SELECT code FROM password_resets ORDER BY id DESC LIMIT 1")).toString();
    }

    // Waits until the worker's outcome box has been shown.
    bool wait_outcome(size_t boxes_before) {
        // Waiting this way keeps the event loop running, which the dialog needs to receive the
        // worker's result. Pass the number of boxes already recorded: with 0, the first box ends
        // the wait. False after 30 seconds without one.
        return QTest::qWaitFor([&] { return prompts.asked.size() > boxes_before; }, 30000);
    }

    // tmp must be declared before conn, which is a reference into it.
    testing_support::TempDb tmp;
    db::Connection& conn = *tmp.conn;
    ui::ScriptedPrompts prompts;
};

// The code in a reset mail received by the test server.
QString code_in(const smtp_test::Session& session) {
    // The words before the digits are part of the pattern, so another number in the mail is not
    // taken for the code. Without a match the result is empty, and callers check for six
    // characters.
    const auto mail = smtp_test::parse_mail(session.data);
    const auto match = QRegularExpression(QStringLiteral("là: (\\d{6})")).match(mail.text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// ---------------------------------------------------------------- the window

TEST_F(LoginDialogTest, BuildsTheWindowWithFontsFromTheBaseSize) {
    // One row of the font table: the base size given to the dialog, and the sizes expected for the
    // dialog, the program name and the version line.
    struct Case {
        std::optional<int> base;
        int dialog, name, version;
    };
    // The sizes are the base plus 2, plus 8 and minus 1, so 10 gives 12, 18 and 9. The version
    // line never goes below 7. No base, or a base of 0, falls back to the size of a plain dialog's
    // font.
    const int own = QDialog().font().pointSize();
    const Case cases[] = {
        {10, 12, 18, 9},
        {8, 10, 16, 7},
        {std::nullopt, own + 2, own + 8, std::max(7, own - 1)},
        {0, own + 2, own + 8, std::max(7, own - 1)},
    };
    for (const Case& c : cases) {
        // -1 marks the case without a base in the failure output, as 0 is a case of its own.
        SCOPED_TRACE(c.base ? *c.base : -1);
        ui::LoginDialog d(conn, c.base);
        EXPECT_EQ(d.windowTitle(), "Đăng nhập - PALVERO");
        EXPECT_EQ(d.minimumWidth(), 380);
        EXPECT_EQ(d.font().pointSize(), c.dialog);

        QLabel* name = label(d.login_page, app_branding::APP_NAME);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->font().pointSize(), c.name);
        EXPECT_TRUE(name->font().bold());
        EXPECT_TRUE(label(d.login_page, app_branding::APP_TAGLINE));

        QLabel* version = label(&d, app_branding::COPYRIGHT_TEXT + " — Phiên bản " + app_branding::APP_VERSION);
        ASSERT_TRUE(version);
        EXPECT_EQ(version->font().pointSize(), c.version);
        EXPECT_EQ(version->styleSheet(), "color: #888888;");
        EXPECT_FALSE(d.stack->isAncestorOf(version)) << "the version line is below the stack, on every page";
    }

    ui::LoginDialog d(conn, 10);
    // The rest of the tests switch pages through these members, so each must be the very widget
    // held by the stack.
    ASSERT_EQ(d.stack->count(), 3);
    EXPECT_EQ(d.stack->widget(0), d.login_page);
    EXPECT_EQ(d.stack->widget(1), d.reset_request_page);
    EXPECT_EQ(d.stack->widget(2), d.reset_confirm_page);
    EXPECT_EQ(d.stack->currentWidget(), d.login_page);
    EXPECT_EQ(d.username_input->placeholderText(), "Tên đăng nhập");
    EXPECT_EQ(d.password_input->placeholderText(), "Mật khẩu");
    EXPECT_EQ(d.password_input->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.remember_login_check->text(), "Ghi nhớ đăng nhập");
    EXPECT_TRUE(button(d.login_page, "Quên mật khẩu?")->isFlat());
    EXPECT_EQ(d.reset_new_password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.reset_new_password2->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(d.reset_confirm_account->isReadOnly());
    EXPECT_EQ(d.reset_code_input->placeholderText(), "Mã xác nhận 6 số");

    // Nothing remembered: both fields empty, the box unticked.
    EXPECT_TRUE(d.username_input->text().isEmpty());
    EXPECT_TRUE(d.password_input->text().isEmpty());
    EXPECT_FALSE(d.remember_login_check->isChecked());
    EXPECT_FALSE(d.authenticated_user);
}

// ---------------------------------------------------------------- logging in

TEST_F(LoginDialogTest, LoginIsRememberedProtectedAndForgottenWhenUnticked) {
    {
        // Every block builds a new dialog on the same database, as a restart of the program would,
        // so what the next one shows can come only from the stored settings.
        ui::LoginDialog d(conn, 10);
        d.show();
        // The name is typed with blanks around it and must be trimmed; the password has blanks of
        // its own and must not be.
        type(d.username_input, "  " + CLERK + " ");
        type(d.password_input, CLERK_PASSWORD);
        d.remember_login_check->setChecked(true);
        click(d.login_page, "Đăng nhập");
        EXPECT_TRUE(prompts.asked.empty());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        ASSERT_TRUE(d.authenticated_user);
        EXPECT_EQ(d.authenticated_user->text("username"), CLERK);
        EXPECT_EQ(d.authenticated_user->text("role"), "user");
    }
    // The trimmed name and the password as typed, the password sealed.
    EXPECT_EQ(stored_setting(db::REMEMBER_LOGIN_USERNAME_KEY), CLERK);
    const QString sealed = stored_setting(db::REMEMBER_LOGIN_PASSWORD_KEY).value_or(QString());
    EXPECT_TRUE(sealed.startsWith("sodium:")) << sealed.toStdString();
    // Searched without its outer blanks, so a readable copy is noticed even if the blanks were
    // lost on the way.
    EXPECT_FALSE(sealed.contains(CLERK_PASSWORD.trimmed()));
    // The sealed value must open again to the exact password, outer blanks included.
    EXPECT_EQ(db::get_remembered_login(conn).password, CLERK_PASSWORD);

    {
        // Filled in at the next start; one click logs in.
        ui::LoginDialog d(conn, 10);
        d.show();
        EXPECT_EQ(d.username_input->text(), CLERK);
        EXPECT_EQ(d.password_input->text(), CLERK_PASSWORD);
        EXPECT_TRUE(d.remember_login_check->isChecked());
        click(d.login_page, "Đăng nhập");
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    {
        // Unticked: a successful login forgets both values.
        ui::LoginDialog d(conn, 10);
        d.show();
        d.remember_login_check->setChecked(false);
        click(d.login_page, "Đăng nhập");
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // The keys themselves are gone, not just emptied.
    EXPECT_FALSE(stored_setting(db::REMEMBER_LOGIN_USERNAME_KEY));
    EXPECT_FALSE(stored_setting(db::REMEMBER_LOGIN_PASSWORD_KEY));
    ui::LoginDialog d(conn, 10);
    EXPECT_TRUE(d.username_input->text().isEmpty());
    EXPECT_TRUE(d.password_input->text().isEmpty());
    EXPECT_FALSE(d.remember_login_check->isChecked());
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(LoginDialogTest, RefusedAttemptsKeepTheDialogOpenAndTheRememberedLogin) {
    auth::NewUserOptions disabled;
    disabled.active = 0;
    {
        // Nobody is logged in after SetUp, so the account is created in a system scope, which the
        // block ends before the dialog is used.
        const session::SystemScope setting_up;
        auth::create_user(conn, "nghiviec", "matkhau789", disabled);
    }
    // Stored first, so that each refused attempt has something to damage. Asserted because the
    // checks in the loop mean nothing without it.
    ASSERT_TRUE(db::set_remembered_login(conn, CLERK, CLERK_PASSWORD));

    struct Case {
        const char* label;
        QString username, password;
        // State of the remember box. After a successful login a ticked box stores the new login
        // and an unticked one forgets the old; a refused attempt may do neither, so both states
        // occur.
        bool ticked;
        QString title, text;
    };
    const QString missing = "Vui lòng nhập tên đăng nhập và mật khẩu.";
    const QString wrong = "Tên đăng nhập hoặc mật khẩu không đúng.";
    // A wrong name and a wrong password get the same text. The text about a disabled account
    // appears only with its right password; with a wrong one the answer is the general refusal.
    const Case cases[] = {
        {"blank user name", "   ", ADMIN_PASSWORD, true, "Thiếu dữ liệu", missing},
        {"empty password", "admin", "", false, "Thiếu dữ liệu", missing},
        {"wrong password", "admin", "sai-mat-khau", false, "Đăng nhập thất bại", wrong},
        {"name in another case", "Admin", ADMIN_PASSWORD, true, "Đăng nhập thất bại", wrong},
        {"unknown name", "khongco", ADMIN_PASSWORD, true, "Đăng nhập thất bại", wrong},
        {"password trimmed", CLERK, CLERK_PASSWORD.trimmed(), true, "Đăng nhập thất bại", wrong},
        {"disabled, wrong password", "nghiviec", "sai-mat-khau", true, "Đăng nhập thất bại", wrong},
        {"disabled account", "nghiviec", "matkhau789", false, "Đăng nhập thất bại", "Tài khoản đã bị vô hiệu hóa."},
    };
    ui::LoginDialog d(conn, 10);
    d.show();
    // One dialog serves all cases, so type() has to replace what the previous case left in the
    // fields; the text checks below would fail otherwise.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompts.clear();
        type(d.username_input, c.username);
        type(d.password_input, c.password);
        d.remember_login_check->setChecked(c.ticked);
        click(d.login_page, "Đăng nhập");
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, "warning");
        EXPECT_EQ(prompts.asked[0].title, c.title);
        EXPECT_EQ(prompts.asked[0].text, c.text);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.authenticated_user);
        // The fields keep what was typed, untrimmed, so the user can correct it.
        EXPECT_EQ(d.username_input->text(), c.username);
        EXPECT_EQ(d.password_input->text(), c.password);
        const db::CredentialPair kept = db::get_remembered_login(conn);
        EXPECT_EQ(kept.username, CLERK);
        EXPECT_EQ(kept.password, CLERK_PASSWORD);
    }

    // Escape closes the window: rejected, nobody logged in, nothing changed.
    QTest::keyClick(&d, Qt::Key_Escape);
    // Escape goes the way of a rejected dialog and must not touch the stored login either.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.authenticated_user);
    EXPECT_EQ(db::get_remembered_login(conn).username, CLERK);
}

// The key of the protected storage gone: the remembered password cannot be
// read, and the window says it must be typed again.
TEST_F(LoginDialogTest, ALostRememberedPasswordIsSaid) {
    ASSERT_TRUE(db::set_remembered_login(conn, CLERK, CLERK_PASSWORD));
    {
        // With the key still in place the password is filled in and the notice stays hidden, so
        // the change seen below is due to the missing key alone.
        ui::LoginDialog d(conn, 10);
        EXPECT_TRUE(d.lost_label->isHidden());
        EXPECT_EQ(d.password_input->text(), CLERK_PASSWORD);
    }
    // Asserted, since a key file at another path would leave the password readable and make the
    // rest of the test meaningless.
    ASSERT_TRUE(QFile::remove(secure_storage::key_file_path()));
    ui::LoginDialog d(conn, 10);
    // isHidden() tells whether the label itself was hidden. isVisible() would be false here in any
    // case, as the dialog is never shown.
    EXPECT_FALSE(d.lost_label->isHidden());
    EXPECT_EQ(d.lost_label->text(), secure_storage::lost_message("đăng nhập"));
    EXPECT_EQ(d.password_input->text(), "");
}

// Return in a line edit can reach a dialog twice, through the field's own signal and through the
// default button. The exact count of one warning rules out a doubled attempt.
TEST_F(LoginDialogTest, EnterInThePasswordFieldMakesOneAttempt) {
    ui::LoginDialog d(conn, 10);
    d.show();
    type(d.username_input, "admin");
    type(d.password_input, "sai-mat-khau");
    QTest::keyClick(d.password_input, Qt::Key_Return);
    EXPECT_EQ(prompts.count("warning"), 1);
    EXPECT_TRUE(d.isVisible());

    prompts.clear();
    // The user name is still in its field from the first attempt, so the password alone is typed
    // again.
    type(d.password_input, ADMIN_PASSWORD);
    QTest::keyClick(d.password_input, Qt::Key_Return);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.authenticated_user);
    EXPECT_EQ(d.authenticated_user->text("username"), "admin");
}

TEST_F(LoginDialogTest, WithoutProtectionTheLoginIsNotRemembered) {
    // Has to come before the environment is changed below, while the password can still be sealed
    // with a working key.
    ASSERT_TRUE(db::set_remembered_login(conn, CLERK, CLERK_PASSWORD));
    // The key folder cannot be made: its parent is a regular file.
    QFile blocker(tmp.path("blocker"));
    // An empty file is enough: no directory can be created beneath a regular file.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", tmp.path("blocker/config").toLocal8Bit());

    ui::LoginDialog d(conn, 10);
    d.show();
    // The earlier password cannot be read without its key either.
    EXPECT_TRUE(d.username_input->text().isEmpty());
    EXPECT_FALSE(d.remember_login_check->isChecked());
    type(d.username_input, "admin");
    type(d.password_input, ADMIN_PASSWORD);
    d.remember_login_check->setChecked(true);
    click(d.login_page, "Đăng nhập");

    // Remembering is an extra: when it fails, the login still succeeds and no box appears.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.asked.empty());
    // The earlier remembered login is gone as well. The new one is not stored in part: a name
    // without its password would not do.
    EXPECT_FALSE(stored_setting(db::REMEMBER_LOGIN_USERNAME_KEY));
    EXPECT_FALSE(stored_setting(db::REMEMBER_LOGIN_PASSWORD_KEY));
    // No readable form of the password anywhere in the settings.
    for (const db::Row& row : db::query(conn, "SELECT value FROM settings"))
        EXPECT_FALSE(row.text("value").contains(ADMIN_PASSWORD));
}

// ---------------------------------------------------------------- password reset

TEST_F(LoginDialogTest, ResetRoundTripWithTheCodeMailed) {
    // Created before the dialog, so it is destroyed after it and can answer for as long as the
    // dialog lives.
    smtp_test::Server server;
    write_mail_config(server.port());
    ui::LoginDialog d(conn, 10);
    d.show();

    click(d.login_page, "Quên mật khẩu?");
    EXPECT_EQ(d.stack->currentWidget(), d.reset_request_page);
    // Typed with blanks around the name; the confirm page must show it trimmed.
    type(d.reset_account_input, "  " + CLERK + "  ");
    click(d.reset_request_page, "Gửi mã xác nhận");

    // While the mail is on its way: the send button waits, the way back is open.
    EXPECT_FALSE(d.reset_send_btn->isEnabled());
    EXPECT_TRUE(button(d.reset_request_page, "Quay lại đăng nhập")->isEnabled());
    // This member is set while a mail is on its way and empty again once the outcome has been
    // handled.
    EXPECT_TRUE(d._active_email_worker);
    EXPECT_TRUE(prompts.asked.empty());
    // The code is stored when the button is pressed, before it is known whether the mail gets
    // through.
    EXPECT_EQ(codes_stored(), 1);
    // Leaves the request page in mid-send, to see that the outcome is still handled and moves the
    // dialog on.
    click(d.reset_request_page, "Quay lại đăng nhập");
    EXPECT_EQ(d.stack->currentWidget(), d.login_page);

    ASSERT_TRUE(wait_outcome(0));
    EXPECT_EQ(prompts.asked[0].kind, "information");
    EXPECT_EQ(prompts.asked[0].title, ui::RESET_REQUESTED_TITLE);
    EXPECT_EQ(prompts.asked[0].text, ui::RESET_REQUESTED_TEXT);
    EXPECT_TRUE(d.reset_send_btn->isEnabled());
    EXPECT_FALSE(d._active_email_worker);
    // The confirm page follows the sent mail, even after leaving the request page.
    EXPECT_EQ(d.stack->currentWidget(), d.reset_confirm_page);
    EXPECT_EQ(d.reset_confirm_account->text(), CLERK);

    // The session is read only after its connection has closed, when the whole mail has arrived.
    ASSERT_TRUE(server.wait_closed(1));
    const smtp_test::Session session = server.sessions().at(0);
    EXPECT_EQ(session.rcpt_to, std::vector<std::string>{"<ketoan@congty.vn>"});
    EXPECT_EQ(smtp_test::parse_mail(session.data).headers["subject"], "Mã đặt lại mật khẩu - PALVERO");
    const QString code = code_in(session);
    ASSERT_EQ(code.size(), 6);
    // The mailed code is the one stored, and stored only as its hash.
    EXPECT_FALSE(latest_code().contains(code));
    // The check leaves the code usable, as the reset further down still succeeds with it.
    EXPECT_NO_THROW(auth::verify_reset_code(conn, CLERK, code));
    EXPECT_FALSE(shows(d, prompts, code)) << "the code is shown nowhere";

    // The page's own checks, then a wrong code; every field keeps its text.
    QString wrong_code = code;
    // Changes the first digit only, so the result keeps six digits and surely differs: 048291
    // becomes 148291, and 482913 becomes 082913.
    wrong_code[0] = code[0] == u'0' ? u'1' : u'0';
    struct Case {
        const char* label;
        QString code, password, repeat, title, text;
    };
    // The order of the checks shows here: the five-character password also differs from its
    // repeat, yet the length is what gets reported. Length counts characters, not bytes, as that
    // password takes seven bytes in UTF-8.
    const Case cases[] = {
        {"no code", "", "mật khẩu mới", "mật khẩu mới", "Thiếu dữ liệu", "Vui lòng nhập mã xác nhận và mật khẩu mới."},
        {"no password", code, "", "", "Thiếu dữ liệu", "Vui lòng nhập mã xác nhận và mật khẩu mới."},
        {"five characters", code, "mật5k", "khác", "Mật khẩu quá ngắn", "Mật khẩu mới cần ít nhất 6 ký tự."},
        {"repeat empty", code, "mật khẩu mới", "", "Không khớp", "Mật khẩu nhập lại không khớp."},
        {"wrong code", wrong_code, "mật khẩu mới", "mật khẩu mới", "Không thể đặt lại mật khẩu",
         "Mã xác nhận không đúng."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompts.clear();
        // Each case must end in exactly one box. The page stays open with its fields as typed, so
        // a slip costs no retyping.
        confirm_reset(d, c.code, c.password, c.repeat);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, "warning");
        EXPECT_EQ(prompts.asked[0].title, c.title);
        EXPECT_EQ(prompts.asked[0].text, c.text);
        EXPECT_EQ(d.stack->currentWidget(), d.reset_confirm_page);
        EXPECT_EQ(d.reset_code_input->text(), c.code);
        EXPECT_EQ(d.reset_new_password->text(), c.password);
        EXPECT_EQ(d.reset_new_password2->text(), c.repeat);
    }
    // After all refused attempts the old password still works. The code survives the one wrong
    // guess too, since it is accepted next.
    EXPECT_NO_THROW(auth::authenticate(conn, CLERK, CLERK_PASSWORD));

    // The right code, typed with blanks around it.
    prompts.clear();
    confirm_reset(d, " " + code + " ");
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "information");
    EXPECT_EQ(prompts.asked[0].title, "Thành công");
    EXPECT_EQ(prompts.asked[0].text, "Đặt lại mật khẩu thành công. Vui lòng đăng nhập lại.");
    EXPECT_EQ(d.stack->currentWidget(), d.login_page);
    EXPECT_TRUE(d.reset_code_input->text().isEmpty());
    EXPECT_TRUE(d.reset_new_password->text().isEmpty());
    EXPECT_TRUE(d.reset_new_password2->text().isEmpty());
    // The code and both passwords are cleared after a reset, but the account name is kept on both
    // pages, on the request page even with its blanks.
    EXPECT_EQ(d.reset_confirm_account->text(), CLERK);
    EXPECT_EQ(d.reset_account_input->text(), "  " + CLERK + "  ");

    EXPECT_NO_THROW(auth::authenticate(conn, CLERK, "mật khẩu mới"));
    // The old password must stop working; a reset that merely added a second valid one would pass
    // the line before.
    EXPECT_THROW(auth::authenticate(conn, CLERK, CLERK_PASSWORD), auth::AuthError);
    // And the dialog logs in with it.
    type(d.username_input, CLERK);
    type(d.password_input, "mật khẩu mới");
    click(d.login_page, "Đăng nhập");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, AnExpiredCodeIsRefused) {
    smtp_test::Server server;
    write_mail_config(server.port());
    // The program's clock is pinned before the code is requested, so the moment of issue is known
    // exactly: 10:00:05.
    const QDate day(2026, 3, 31);
    app_clock::set_now(QDateTime(day, QTime(10, 0, 5)));

    ui::LoginDialog d(conn, 10);
    d.show();
    click(d.login_page, "Quên mật khẩu?");
    type(d.reset_account_input, CLERK_EMAIL);  // by the account's address
    click(d.reset_request_page, "Gửi mã xác nhận");
    ASSERT_TRUE(wait_outcome(0));
    ASSERT_EQ(prompts.asked[0].title, ui::RESET_REQUESTED_TITLE);
    // The page repeats the address as typed and does not turn it into the user name.
    EXPECT_EQ(d.reset_confirm_account->text(), CLERK_EMAIL);
    ASSERT_TRUE(server.wait_closed(1));
    const QString code = code_in(server.sessions().at(0));
    ASSERT_EQ(code.size(), 6);

    // From 10:00:05 to 10:15:06 is 15 minutes and 1 second, or 901 seconds, with no real waiting.
    // The code itself is correct, so its age is the only ground for refusing it.
    app_clock::set_now(QDateTime(day, QTime(10, 15, 6)));
    prompts.clear();
    confirm_reset(d, code);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "warning");
    EXPECT_EQ(prompts.asked[0].title, "Không thể đặt lại mật khẩu");
    EXPECT_EQ(prompts.asked[0].text, "Mã xác nhận đã hết hạn, vui lòng yêu cầu mã mới.");
    EXPECT_EQ(d.stack->currentWidget(), d.reset_confirm_page);
    // The expired code stays in its field, and the next line shows that the password was not
    // changed.
    EXPECT_EQ(d.reset_code_input->text(), code);
    EXPECT_NO_THROW(auth::authenticate(conn, CLERK, CLERK_PASSWORD));
}

// Like the login, the reset pages never tell which accounts exist: a name
// of no account, an account without address and an address of several get
// the answer the clerk gets, and their confirm page the answer of a wrong
// code; no code is stored and no mail goes out for them.
TEST_F(LoginDialogTest, TheResetPagesAnswerAlikeWhateverAccountIsTyped) {
    // A working server is needed here although no mail is expected: only then does an empty list
    // of sessions prove that none was sent.
    smtp_test::Server server;
    write_mail_config(server.port());
    {
        const session::SystemScope setting_up;
        // Two accounts share one address, so a reset asked for by that address cannot be tied to a
        // single account.
        for (const char* name : {"chung1", "chung2"}) {
            auth::NewUserOptions shared;
            shared.email = QStringLiteral("chung@congty.vn");
            auth::create_user(conn, name, "matkhau-chung", shared);
        }
    }
    ui::LoginDialog d(conn, 10);
    d.show();
    click(d.login_page, "Quên mật khẩu?");
    prompts.clear();
    // Blank input is the one case answered differently, which gives nothing away since it names no
    // account.
    type(d.reset_account_input, "   ");
    click(d.reset_request_page, "Gửi mã xác nhận");
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Thiếu dữ liệu");

    // In turn: an unknown name, an account without an address, an address of two accounts, and an
    // address of none.
    for (const QString account : {"khongco", "admin", "chung@congty.vn", "khongco@congty.vn"}) {
        SCOPED_TRACE(account.toStdString());
        prompts.clear();
        // The previous round ended on the confirm page, so the request page is put back by hand.
        d.stack->setCurrentWidget(d.reset_request_page);
        type(d.reset_account_input, account);
        click(d.reset_request_page, "Gửi mã xác nhận");
        // The box is already there when the click returns, so wait_outcome is not needed.
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, "information");
        EXPECT_EQ(prompts.asked[0].title, ui::RESET_REQUESTED_TITLE);
        EXPECT_EQ(prompts.asked[0].text, ui::RESET_REQUESTED_TEXT);
        EXPECT_EQ(codes_stored(), 0);
        EXPECT_FALSE(d._active_email_worker);
        EXPECT_TRUE(d.reset_send_btn->isEnabled());
        EXPECT_EQ(d.stack->currentWidget(), d.reset_confirm_page);
        EXPECT_EQ(d.reset_confirm_account->text(), account);

        prompts.clear();
        // No code is stored, so any six digits will do; the answer must be the one for a wrong
        // code, not one saying that none was requested.
        confirm_reset(d, "123456");
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].title, "Không thể đặt lại mật khẩu");
        EXPECT_EQ(prompts.asked[0].text, "Mã xác nhận không đúng.");
    }
    EXPECT_TRUE(server.sessions().empty());
}

TEST_F(LoginDialogTest, AFailedSendKeepsTheRequestPageAndCanBeRepeated) {
    // Must match the end of the dialog's message exactly, blank line included, because the check
    // below uses endsWith.
    const QString retry_hint = "\n\nVui lòng kiểm tra kết nối mạng rồi bấm gửi lại - không cần điền lại thông tin.";
    struct Case {
        const char* label;
        std::optional<smtp_test::Options> server;  // no value: nothing listens
        // Whether a configuration file is written. This also decides which wording is expected and
        // whether codes are stored.
        bool configured;
        QString kind, title;
    };
    // This server takes the connection but turns the login down, so the send fails after contact
    // was made, unlike with an unreachable server.
    smtp_test::Options refusing;
    refusing.accept_login = false;
    const Case cases[] = {
        {"not configured", std::nullopt, false, "information", "Chưa cấu hình gửi email"},
        {"login refused", refusing, true, "warning", "Gửi email thất bại"},
        {"server unreachable", std::nullopt, true, "warning", "Gửi email thất bại"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the previous case left, both codes and configuration, so that the count of
        // codes equals the number of the attempt.
        db::exec(conn, "DELETE FROM password_resets");
        QFile::remove(tmp.path("email_config.json"));
        std::optional<smtp_test::Server> server;
        if (c.server) server.emplace(*c.server);
        // Without a server the port is one on which nothing listens, so the connection itself
        // fails.
        if (c.configured) write_mail_config(server ? server->port() : smtp_test::Server::closed_port());

        ui::LoginDialog d(conn, 10);
        d.show();
        click(d.login_page, "Quên mật khẩu?");
        type(d.reset_account_input, " " + CLERK);
        // The second press is made without retyping anything, which is what the message promises.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            prompts.clear();
            click(d.reset_request_page, "Gửi mã xác nhận");
            ASSERT_TRUE(wait_outcome(0));
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_EQ(prompts.asked[0].kind, c.kind);
            EXPECT_EQ(prompts.asked[0].title, c.title);
            const QString text = prompts.asked[0].text;
            if (c.configured) {
                EXPECT_TRUE(text.startsWith("Không gửi được email: ")) << text.toStdString();
                EXPECT_TRUE(text.endsWith(retry_hint)) << text.toStdString();
                // Being longer than its opening and its hint together, the text must name some
                // reason in between.
                EXPECT_GT(text.size(), QString("Không gửi được email: ").size() + retry_hint.size());
            } else {
                EXPECT_EQ(text,
                          "Chưa có file cấu hình email (config/email_config.json).\n\nVui lòng liên hệ để được "
                          "hỗ trợ, hoặc bấm gửi lại sau khi email đã được cấu hình.");
            }
            // Each press with a sender stores a new code, which is shown
            // nowhere; without one, none is issued.
            EXPECT_EQ(codes_stored(), c.configured ? attempt : 0);
            // Asked only where a code exists. Without one latest_code() is empty, and an empty
            // text would be found everywhere.
            if (c.configured) EXPECT_FALSE(shows(d, prompts, latest_code()));
            EXPECT_FALSE(shows(d, prompts, SMTP_PASSWORD));
            EXPECT_EQ(d.stack->currentWidget(), d.reset_request_page);
            EXPECT_EQ(d.reset_account_input->text(), " " + CLERK);
            // Still empty, since the confirm page gets the account only once a mail has gone out.
            EXPECT_TRUE(d.reset_confirm_account->text().isEmpty());
            EXPECT_TRUE(d.reset_send_btn->isEnabled());
            EXPECT_FALSE(d._active_email_worker);
        }
    }
}

TEST_F(LoginDialogTest, DestroyingTheDialogWhileSendingIsSafe) {
    smtp_test::Options silent;
    silent.silent = true;  // accepts the connection, never answers
    // Held by pointer so that the test can drop the connection at a moment of its choosing.
    auto server = std::make_unique<smtp_test::Server>(silent);
    write_mail_config(server->port());

    auto d = std::make_unique<ui::LoginDialog>(conn, 10);
    d->show();
    click(d->login_page, "Quên mật khẩu?");
    type(d->reset_account_input, CLERK);
    click(d->reset_request_page, "Gửi mã xác nhận");
    // A QPointer turns null when the worker is deleted, so the worker can still be watched after
    // the dialog is gone.
    QPointer<QThread> worker = d->_active_email_worker.data();
    ASSERT_TRUE(worker);
    // Waits until the server has the connection. Only then is the worker surely in the middle of
    // sending and stuck there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->sessions().empty(); }, 5000));
    EXPECT_TRUE(worker->isRunning());

    d->reject();
    d.reset();  // the window goes while the mail hangs
    ASSERT_TRUE(worker) << "a running worker is not destroyed with its dialog";
    EXPECT_TRUE(worker->isRunning());
    // A child would be deleted with its parent, and Qt aborts the program when a running QThread
    // is destroyed. The worker must therefore have been detached from the dialog.
    EXPECT_EQ(worker->parent(), nullptr);

    server.reset();  // the connection drops: the send fails at once
    // The thread has to end before the test does. The time limit turns a hang into a failure.
    EXPECT_TRUE(ui::wait_for_mail_workers(20000));
    // Waiting for the thread is not enough: qWaitFor keeps the event loop running, which a
    // deferred deletion needs to take place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 5000)) << "the worker deletes itself";
    EXPECT_TRUE(prompts.asked.empty()) << "no box for a dialog that is gone";
}

}  // namespace

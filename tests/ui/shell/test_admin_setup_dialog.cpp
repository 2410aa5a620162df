// The first-start dialog that creates the administrator account.
#include "core/auth.h"
#include "core/db_seeds.h"
#include "key_typing.h"
#include "support.h"
#include "ui/shell/admin_setup_dialog.h"
#include "ui/shell/change_password_dialog.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using testing_support::type;

// Drives the first-start dialog with typed keys and clicks and checks what it leaves for its
// caller. An accepted entry ends up in initial_admin, while a refusal or a cancel leaves that
// empty. The last test reaches the dialog through db::init_db instead, where a provider opens it,
// and then logs in with the account made from it. That test works on settings of the whole
// process, so they have to be in place before init_db runs.
void fill(ui::AdminSetupDialog& d, const QString& password, const QString& confirm, const QString& email = {}) {
    type(d.password_input, password);
    type(d.confirm_input, confirm);
    type(d.email_input, email);
}

TEST(AdminSetupDialog, RefusesBadEntriesAndStaysOpen) {
    ui::ScriptedPrompts prompts;
    ui::AdminSetupDialog d;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Tạo tài khoản quản trị");
    EXPECT_EQ(d.password_input->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.confirm_input->echoMode(), QLineEdit::Password);

    struct Case {
        const char* label;
        QString password;
        QString confirm;
        QString email;
        QString message;
    };
    // The five accented letters take more than six bytes in UTF-8, so the case shows that
    // characters are counted, not bytes. Two empty passwords match each other, which leaves the
    // length rule to refuse them.
    const Case cases[] = {
        {"passwords differ", "matkhau123", "matkhau124", "", "Mật khẩu nhập lại không khớp."},
        {"five characters", "ấầẩẫậ", "ấầẩẫậ", "", "Mật khẩu cần ít nhất 6 ký tự."},
        {"nothing typed", "", "", "", "Mật khẩu cần ít nhất 6 ký tự."},
        {"not an address", "matkhau123", "matkhau123", "quan tri@congty", "Địa chỉ email không hợp lệ."},
    };
    // One dialog goes through all the cases, so a refusal must leave it fit for the next try.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompts.clear();
        fill(d, c.password, c.confirm, c.email);
        QTest::mouseClick(d.ok_button, Qt::LeftButton);
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, "warning");
        EXPECT_EQ(prompts.last()->title, "Không thể tạo tài khoản");
        EXPECT_EQ(prompts.last()->text, c.message);
        EXPECT_TRUE(d.isVisible());
        // Rejected is also the result of a dialog that has not been closed yet; the visibility
        // check is what proves it is still open.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(d.initial_admin);
    }
}

TEST(AdminSetupDialog, ValidEntryIsAccepted) {
    struct Case {
        QString email;
        std::optional<QString> kept;
    };
    // Blanks around the address are dropped, and an empty address is kept as no value, not as an
    // empty string.
    for (const Case& c : {Case{"  quantri@congty.vn ", QString("quantri@congty.vn")}, Case{"", std::nullopt}}) {
        ui::ScriptedPrompts prompts;
        ui::AdminSetupDialog d;
        d.show();
        fill(d, "mật khẩu 1", "mật khẩu 1", c.email);
        QTest::keyClick(d.confirm_input, Qt::Key_Return);  // the default button
        EXPECT_TRUE(prompts.asked.empty());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.isVisible());
        ASSERT_TRUE(d.initial_admin);
        EXPECT_EQ(d.initial_admin->password, "mật khẩu 1");
        EXPECT_EQ(d.initial_admin->email, c.kept);
    }
}

TEST(AdminSetupDialog, CancelGivesNoAdministrator) {
    ui::AdminSetupDialog d;
    d.show();
    // These entries would pass with OK, so it is the cancel alone that leaves no administrator.
    fill(d, "matkhau123", "matkhau123");
    QTest::mouseClick(d.cancel_button, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.initial_admin);
}

// The program's path: a start on a new database without the environment
// variable asks through the dialog and creates the administrator from it.
TEST(AdminSetupDialog, FirstStartCreatesTheAdministratorFromTheDialog) {
    const QByteArray saved = qgetenv("PALVERO_ADMIN_PASSWORD");
    // With the variable set, the start would not need the dialog; its value is kept in saved and
    // put back after init_db.
    qunsetenv("PALVERO_ADMIN_PASSWORD");
    qunsetenv("PALVERO_ADMIN_EMAIL");
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toLocal8Bit());
    db::set_db_path(dir.filePath("ketoan.db"));
    db::set_initial_admin_provider([] { return ui::ask_initial_admin(); });

    bool shown = false;
    // Queued before init_db, because the dialog blocks that call: the timer fires inside the
    // dialog's own event loop. If another window or none is active, shown stays false and the test
    // fails.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<ui::AdminSetupDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        shown = true;
        fill(*d, "quantri-123", "quantri-123", "quantri@congty.vn");
        QTest::mouseClick(d->ok_button, Qt::LeftButton);
    });
    EXPECT_NO_THROW(db::init_db());
    // The provider is cleared so that no later database start in this process opens a dialog.
    db::set_initial_admin_provider({});
    qputenv("PALVERO_ADMIN_PASSWORD", saved);

    EXPECT_TRUE(shown);
    auto conn = db::get_connection();
    // authenticate throws on a wrong password, so getting a row here already proves that the typed
    // password was stored.
    const db::Row admin = auth::authenticate(*conn, "admin", "quantri-123");
    EXPECT_EQ(admin.integer("id"), 1);
    EXPECT_EQ(admin.text("email"), "quantri@congty.vn");
    // The password is the administrator's own choice: no login warns about it.
    ui::ScriptedPrompts prompts;
    EXPECT_FALSE(auth::uses_default_password(*conn, admin));
    EXPECT_FALSE(ui::warn_initial_admin_password(*conn, admin));
    EXPECT_TRUE(prompts.asked.empty());
}

}  // namespace

// The change-password dialog and the warning about the administrator's
// initial password.
#include "core/auth.h"
#include "key_typing.h"
#include "support.h"
#include "ui/shell/change_password_dialog.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using testing_support::ADMIN_PASSWORD;

using testing_support::type;

// Drives the change-password dialog and the warning that leads to it, comparing the messages shown
// with what is stored for the account. fill and press_save act as the user, and the scripted
// prompts record the messages and supply the answers. Refusals must leave both the dialog and the
// stored hash as they were, while a success is confirmed first and then closes the dialog. The
// warning opens the dialog modally, so its test has to queue the user's actions before making the
// call.
void fill(ui::ChangePasswordDialog& d, const QString& old_pw, const QString& new_pw, const QString& repeat) {
    type(d.old_password, old_pw);
    type(d.new_password, new_pw);
    type(d.new_password2, repeat);
}

// Takes the first button found and checks its caption, so that a button added ahead of it fails
// the test instead of being clicked. A failed ASSERT leaves this function only; the calling test
// goes on.
void press_save(ui::ChangePasswordDialog& d) {
    auto* save = d.findChild<QPushButton*>();
    ASSERT_TRUE(save);
    ASSERT_EQ(save->text(), "Đổi mật khẩu");
    QTest::mouseClick(save, Qt::LeftButton);
}

class ChangePasswordDialogTest : public testing_support::DbTest {
protected:
    qint64 admin_id() { return db::scalar(conn, "SELECT id FROM users WHERE username='admin'").toLongLong(); }
    // Hash and salt are joined so that a change in either one shows up in a single comparison.
    QString stored_hash() {
        return db::scalar(conn, "SELECT password_hash || salt FROM users WHERE username='admin'").toString();
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(ChangePasswordDialogTest, RefusalsKeepTheDialogOpenAndThePassword) {
    ui::ChangePasswordDialog d(conn, admin_id());
    d.show();
    EXPECT_EQ(d.windowTitle(), "Đổi mật khẩu");
    EXPECT_EQ(d.minimumWidth(), 320);
    EXPECT_EQ(d.parentWidget(), nullptr);
    for (QLineEdit* field : {d.old_password, d.new_password, d.new_password2})
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);

    const QString before = stored_hash();
    struct Case {
        const char* label;
        QString old_pw, new_pw, repeat, title, text;
    };
    // The cases fix the order of the checks. An empty current or new password counts as missing
    // data, but an empty repeat is reported as a mismatch. A short password is reported before a
    // differing repeat, and the current password is tested with entries that are otherwise valid.
    const Case cases[] = {
        {"all empty", "", "", "", "Thiếu dữ liệu", "Vui lòng nhập đầy đủ thông tin."},
        {"new password empty", ADMIN_PASSWORD, "", "matkhau-moi", "Thiếu dữ liệu", "Vui lòng nhập đầy đủ thông tin."},
        {"current password empty", "", "matkhau-moi", "matkhau-moi", "Thiếu dữ liệu",
         "Vui lòng nhập đầy đủ thông tin."},
        {"five characters, different repeat", ADMIN_PASSWORD, "ấầẩẫậ", "khác", "Mật khẩu quá ngắn",
         "Mật khẩu mới cần ít nhất 6 ký tự."},
        {"repeat empty", ADMIN_PASSWORD, "matkhau-moi", "", "Không khớp", "Mật khẩu nhập lại không khớp."},
        {"wrong current password", "sai-mat-khau", "matkhau-moi", "matkhau-moi", "Không thể đổi mật khẩu",
         "Mật khẩu hiện tại không đúng."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompts.clear();
        fill(d, c.old_pw, c.new_pw, c.repeat);
        press_save(d);
        // Exactly one message: the checks stop at the first one that fails.
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, "warning");
        EXPECT_EQ(prompts.asked[0].title, c.title);
        EXPECT_EQ(prompts.asked[0].text, c.text);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        // The typed texts stay in place after a refusal, so the user can correct one field without
        // retyping the rest.
        EXPECT_EQ(d.old_password->text(), c.old_pw);
        EXPECT_EQ(d.new_password->text(), c.new_pw);
        EXPECT_EQ(d.new_password2->text(), c.repeat);
        EXPECT_EQ(stored_hash(), before);
    }

    // Closing without saving changes nothing.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(stored_hash(), before);
}

TEST_F(ChangePasswordDialogTest, UnknownAccountIsRefused) {
    ui::ChangePasswordDialog d(conn, 999);
    d.show();
    // The passwords are acceptable in themselves, so the refusal can come from the account id
    // alone.
    fill(d, ADMIN_PASSWORD, "matkhau-moi", "matkhau-moi");
    press_save(d);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không thể đổi mật khẩu");
    EXPECT_EQ(prompts.last()->text, "Không tìm thấy người dùng.");
    EXPECT_TRUE(d.isVisible());
}

TEST_F(ChangePasswordDialogTest, SuccessConfirmsThenAccepts) {
    // Blanks around the text are characters of it: the dialog does not trim.
    const QString blanks = "  mk  ";
    ui::ChangePasswordDialog d(conn, admin_id());
    d.show();
    // Two blanks, two letters and two blanks make 6 characters, just the minimum; trimmed to 2,
    // the password would be refused as too short.
    fill(d, ADMIN_PASSWORD, blanks, blanks);
    press_save(d);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "information");
    EXPECT_EQ(prompts.asked[0].title, "Thành công");
    EXPECT_EQ(prompts.asked[0].text, "Đổi mật khẩu thành công.");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());

    // The login uses the text with its blanks, which shows that they were stored as typed.
    EXPECT_NO_THROW(auth::authenticate(conn, "admin", blanks));
    EXPECT_THROW(auth::authenticate(conn, "admin", ADMIN_PASSWORD), auth::AuthError);
}

TEST_F(ChangePasswordDialogTest, InitialAdminPasswordWarningOffersTheChange) {
    const db::Row admin = auth::authenticate(conn, "admin", ADMIN_PASSWORD);

    // Declined: nothing changes, and the warning comes again next time.
    prompts.answer(false);
    // True means that the warning was shown, not that the password was changed.
    EXPECT_TRUE(ui::warn_initial_admin_password(conn, admin));
    ASSERT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(prompts.last("question")->title, "Cảnh báo bảo mật");

    // Accepted: the change-password dialog opens for the administrator.
    prompts.clear();
    prompts.answer(true);
    bool dialog_seen = false;
    // Queued before the call, which does not return while the dialog is open; the timer fires
    // inside the dialog's event loop.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<ui::ChangePasswordDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        dialog_seen = true;
        EXPECT_EQ(d->user_id, admin.integer("id"));
        fill(*d, ADMIN_PASSWORD, "mật khẩu mới", "mật khẩu mới");
        press_save(*d);
        // If the save was refused, the dialog is closed here; otherwise the call below would never
        // return and the test would hang.
        if (d->isVisible()) d->reject();
    });
    EXPECT_TRUE(ui::warn_initial_admin_password(conn, admin));
    EXPECT_TRUE(dialog_seen);
    EXPECT_EQ(prompts.count("information"), 1);

    // Once changed, and for any other account, no warning.
    prompts.clear();
    // The row was read before the change and is the same one that brought the warning earlier, so
    // the answer must come from the database and not from the row.
    EXPECT_FALSE(ui::warn_initial_admin_password(conn, admin));
    auth::create_user(conn, "ketoan", ADMIN_PASSWORD);
    // This account has the very same password as the administrator had at first, so the password
    // alone does not bring the warning.
    EXPECT_FALSE(ui::warn_initial_admin_password(conn, auth::authenticate(conn, "ketoan", ADMIN_PASSWORD)));
    EXPECT_TRUE(prompts.asked.empty());
}

}  // namespace

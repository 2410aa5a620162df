// Accounts, password hashes and reset codes.
#include "core/auth.h"
#include "core/errors.h"
#include "support.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using testing_support::ADMIN_PASSWORD;
using testing_support::DbTest;

namespace {

// Adds short cuts for making accounts and reading them back. The tests start in a session that may
// create accounts; those that need fewer rights change the session themselves.
class AuthTest : public DbTest {
protected:
    // The default password is the one the tests later log in with. No role is given, so the
    // account becomes a "user"; tests that need another role write it into the table.
    qint64 add_user(const QString& name, const std::optional<QString>& email = std::nullopt,
                    const QString& password = QStringLiteral("matkhau456")) {
        auth::NewUserOptions options;
        options.email = email;
        auth::create_user(conn, name, password, options);
        return db::scalar(conn, "SELECT id FROM users WHERE username=?", {name}).toLongLong();
    }
    qint64 count(const QString& sql, const db::Params& p = {}) { return db::scalar(conn, sql, p).toLongLong(); }
    // A column name cannot be bound, so it is put into the SQL text, while the id goes in as a
    // parameter. The column is read as it is stored, which lets tests see whether a hash or salt
    // changed.
    QString stored(qint64 id, const char* column) {
        return db::scalar(conn, QStringLiteral("SELECT %1 FROM users WHERE id=?").arg(QLatin1String(column)), {id})
            .toString();
    }
};

// Runs `fn` and returns the message of the error of type E it throws; fails
// the test when it throws nothing or something else.
template <class E, class F>
QString message_of(F&& fn) {
    // E has to be caught first: where it derives from std::exception, the second handler would
    // otherwise take it for the wrong error.
    try {
        fn();
    } catch (const E& e) {
        return e.message();
    } catch (const std::exception& e) {
        // Does not stop the test. The empty text returned next then also fails the caller's
        // comparison, which shows at which call it happened.
        ADD_FAILURE() << "other error: " << e.what();
        return {};
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

// A salt is 32 and a hash 64 lower-case hexadecimal digits. Both patterns are anchored at each
// end, so a longer or shorter text does not match.
const QRegularExpression HEX32(QStringLiteral("^[0-9a-f]{32}$"));
const QRegularExpression HEX64(QStringLiteral("^[0-9a-f]{64}$"));

// ---------------------------------------------------------------- hashing

TEST(PasswordHash, MatchesIndependentlyComputedVectors) {
    // Computed with Python: hashlib.pbkdf2_hmac('sha256', pw.encode(), salt.encode(), 200000, 32).hex()
    struct Case {
        const char* password;
        const char* salt;
        const char* hash;
    };
    // Besides a plain password there is one with Vietnamese letters, which gives the expected hash
    // only if the text is encoded as UTF-8, and one with an empty salt.
    const Case cases[] = {
        {"matkhau123", "0123456789abcdef0123456789abcdef",
         "6d9d66eb10eeda1179df3a0e519585180c6c2f03d33e5ed356b789082eefea59"},
        {"Mật khẩu ổn định", "00ff00ff00ff00ff00ff00ff00ff00ff",
         "59da7090eee478f506bae28c677f450ca6e1680d0ee653c8469e25f5082cfac7"},
        // An empty salt is a given salt, not a request for a new one.
        {"abcdef", "", "1c1bb41d701364538c51dd40cd93bc9ef3279fcf66e239140afa30050565829b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const auth::PasswordHash h = auth::hash_password(QString::fromUtf8(c.password), QString::fromUtf8(c.salt));
        EXPECT_EQ(h.hash, QString::fromLatin1(c.hash));
        // The salt comes back just as it was passed in, the empty one too. It is stored beside the
        // hash, and checking the password later depends on that very text.
        EXPECT_EQ(h.salt, QString::fromUtf8(c.salt));
    }
    // The salt is the hexadecimal text itself, not the 16 bytes it spells
    // (those would give 54cd2d50...).
    EXPECT_NE(auth::hash_password("matkhau123", QStringLiteral("0123456789abcdef0123456789abcdef")).hash,
              "54cd2d50691694337ca1463e1dca7e17ce86a238d3fa9e2ef5a3ee3ec14d60cf");
    // The derivation itself against RFC 7914's PBKDF2-HMAC-SHA256 vector.
    EXPECT_EQ(auth::pbkdf2_hmac_sha256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

// Hashing without a salt makes a new one each time, so the same password gives two different
// hashes. Hashing again with the first salt gives the first hash, which is what verification rests
// on.
TEST(PasswordHash, NewSaltEachTimeAndVerification) {
    const auth::PasswordHash a = auth::hash_password("matkhau123");
    const auth::PasswordHash b = auth::hash_password("matkhau123");
    EXPECT_TRUE(HEX32.match(a.salt).hasMatch()) << a.salt.toStdString();
    EXPECT_TRUE(HEX64.match(a.hash).hasMatch());
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash);
    EXPECT_EQ(auth::hash_password("matkhau123", a.salt).hash, a.hash);

    EXPECT_TRUE(auth::verify_password("matkhau123", a.hash, a.salt));
    EXPECT_FALSE(auth::verify_password("matkhau124", a.hash, a.salt));
    EXPECT_FALSE(auth::verify_password("matkhau123", a.hash, std::nullopt));  // no salt: never a match
    EXPECT_FALSE(auth::verify_password("matkhau123", QString(), a.salt));
    // A stored hash cut by one character must not match, so a comparison of the beginnings alone
    // would fail here.
    EXPECT_FALSE(auth::verify_password("matkhau123", a.hash.left(63), a.salt));
}

TEST(Roles, UnknownOrEmptyRoleActsAsViewer) {
    // The names are matched exactly, so "Admin" with a capital is unknown. An unknown role falls
    // back to viewer, so a damaged value never gives more rights than were meant.
    const std::pair<const char*, const char*> cases[] = {
        {"admin", "admin"},  {"user", "user"}, {"viewer", "viewer"},
        {"Admin", "viewer"}, {"", "viewer"},   {"kế toán", "viewer"},
    };
    for (const auto& [stored, acting] : cases)
        EXPECT_EQ(auth::effective_role(QString::fromUtf8(stored)), acting) << stored;
}

// ---------------------------------------------------------------- accounts

TEST_F(AuthTest, SeededAdministratorLogsInAndStillHasTheInitialPassword) {
    // Returns the users row of the account. Its role is the acting one, which for the
    // administrator is the same as the stored one.
    const db::Row admin = auth::authenticate(conn, "admin", ADMIN_PASSWORD);
    EXPECT_EQ(admin.integer("id"), 1);
    EXPECT_EQ(admin.text("role"), "admin");
    EXPECT_TRUE(admin.has("loai_hinh_don_vi"));  // the whole row
    // The question is answered for the account, not from the row alone: a row without the hash
    // must lead to the same result.
    EXPECT_TRUE(auth::uses_default_password(conn, admin));
    // Read without the hash (as the user list gives it) the answer is the same.
    EXPECT_TRUE(auth::uses_default_password(conn, *auth::get_user(conn, 1)));
}

TEST_F(AuthTest, CreateUserStoresTheAccountWithItsHash) {
    auth::NewUserOptions options;
    options.email = "ketoan@congty.vn";
    options.role = "viewer";
    options.company_name = "Công ty TNHH Hoa Sen";
    options.tax_code = "0101234567";
    // An account can be created already locked, without a second step.
    options.active = 0;
    auth::create_user(conn, "Kế toán 1", "sáu ký tự", options);
    const auto row = db::query_one(conn, "SELECT * FROM users WHERE username=?", {"Kế toán 1"});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("email"), "ketoan@congty.vn");
    EXPECT_EQ(row->text("role"), "viewer");
    EXPECT_EQ(row->text("company_name"), "Công ty TNHH Hoa Sen");
    EXPECT_EQ(row->text("tax_code"), "0101234567");
    // An option that is not set is stored as NULL and not as an empty text.
    EXPECT_TRUE(row->is_null("address"));
    EXPECT_EQ(row->integer("active"), 0);
    EXPECT_TRUE(HEX32.match(row->text("salt")).hasMatch());
    EXPECT_TRUE(auth::verify_password("sáu ký tự", row->text("password_hash"), row->text("salt")));
    EXPECT_FALSE(row->text("password_hash").contains("sáu"));
}

// The checks run in the order name, role, length. The first case breaks all three rules and must
// report the name; the third breaks the last two and must report the role.
TEST_F(AuthTest, CreateUserRefusalsInOrderWithTheGeneralRefusal) {
    struct Case {
        const char* label;
        QString username;
        QString password;
        QString role;
        QString message;
    };
    // In composed form the five accented letters take 15 bytes in UTF-8, so a check that counted
    // bytes would let them pass as long enough.
    const Case cases[] = {
        {"existing name wins over role and length", "admin", "abc", "boss", "Tên đăng nhập 'admin' đã tồn tại."},
        {"role in another letter case", "moi", "matkhau123", "Admin",
         "Vai trò 'Admin' không hợp lệ (chỉ: admin, user, viewer)."},
        {"role before length", "moi", "", "", "Vai trò '' không hợp lệ (chỉ: admin, user, viewer)."},
        {"five letters with diacritics", "moi", "ấầẩẫậ", "user", "Mật khẩu cần ít nhất 6 ký tự."},
        {"absent password", "moi", QString(), "user", "Mật khẩu cần ít nhất 6 ký tự."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auth::NewUserOptions options;
        options.role = c.role;
        bool auth_error = false;
        QString message;
        // The two kinds of error are caught apart, because create_user refuses with a plain
        // RefusalError, whereas set_password and change_password throw AuthError for the same
        // short password.
        try {
            auth::create_user(conn, c.username, c.password, options);
        } catch (const auth::AuthError&) {
            auth_error = true;
        } catch (const RefusalError& e) {
            message = e.message();
        }
        EXPECT_FALSE(auth_error);
        EXPECT_EQ(message, c.message);
    }
    // Only the seeded administrator is there: no case has created an account, and none may leave a
    // transaction open.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 1);
    EXPECT_FALSE(db::in_open_transaction(conn));

    // Six such letters are enough: characters count, not bytes.
    EXPECT_NO_THROW(auth::create_user(conn, "moi", "ấầẩẫậặ"));
    EXPECT_EQ(auth::authenticate(conn, "moi", "ấầẩẫậặ").text("role"), "user");
}

// The root account and an unknown id are refused with different messages. Deleting an ordinary
// account also has to clear the rows that point to it.
TEST_F(AuthTest, DeleteUserRefusesTheRootAndUnknownAccounts) {
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::delete_user(conn, 1); }),
              "Không thể xóa tài khoản quản trị viên gốc (admin).");
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::delete_user(conn, 999); }), "Không tìm thấy tài khoản để xóa.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id=1"), 1);

    // An account with reset codes goes together with its codes.
    const qint64 id = add_user("thuquy", "thuquy@congty.vn");
    // The second code ends the first. No row of either may remain once the account is gone.
    auth::generate_reset_code(conn, "thuquy");
    auth::generate_reset_code(conn, "thuquy");
    auth::delete_user(conn, id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id=?", {id}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_resets WHERE user_id=?", {id}), 0);
}

// At least one administrator has to stay able to log in. The root account is protected by itself,
// and any other administrator is protected as soon as no further active one is left.
TEST_F(AuthTest, TheLastActiveAdministratorIsNeitherLockedNorDeleted) {
    const qint64 second = add_user("quantri2", "qt2@congty.vn");
    // Written straight into the table, since add_user makes an account with the role "user".
    db::exec(conn, "UPDATE users SET role='admin' WHERE id=?", {second});
    // The root account cannot be locked; another administrator can, while
    // the root one is active.
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::set_user_active(conn, 1, false); }),
              "Không thể khóa tài khoản quản trị viên gốc (admin).");
    auth::set_user_active(conn, second, false);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id=? AND active=0", {second}), 1);
    auth::set_user_active(conn, second, true);

    // With the root account locked (older data), the other one is the last.
    db::exec(conn, "UPDATE users SET active=0 WHERE id=1");
    // The root account is still an administrator but locked, so it does not count, and the second
    // account can be neither locked nor deleted.
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::set_user_active(conn, second, false); }),
              "Không thể khóa tài khoản quản trị viên cuối cùng đang hoạt động.");
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::delete_user(conn, second); }),
              "Không thể xóa tài khoản quản trị viên cuối cùng đang hoạt động.");
    auth::set_user_active(conn, 1, true);  // unlocking the root account is allowed
    // Goes through only because the root account was unlocked on the line before; in the other
    // order this would be refused as the last active administrator.
    auth::delete_user(conn, second);
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::set_user_active(conn, 999, true); }),
              "Không tìm thấy tài khoản.");

    // The same unlocking that the administrator could do above is refused in the session of an
    // ordinary user.
    tmp.login_as_role("user");
    EXPECT_THROW(auth::set_user_active(conn, 1, true), RefusalError);
}

// The root id is refused before the row is looked up; otherwise the empty table would give the
// message for an unknown account.
TEST_F(AuthTest, RootAdministratorIsRefusedEvenOnAnEmptyTable) {
    db::exec(conn, "DELETE FROM users");
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::delete_user(conn, 1); }),
              "Không thể xóa tài khoản quản trị viên gốc (admin).");
}

// User names are compared with letter case. A wrong name and a wrong password give the same
// message, so the answer does not tell which accounts exist.
TEST_F(AuthTest, AuthenticateRefusals) {
    const qint64 id = add_user("NhanVien");
    const QString bad = "Tên đăng nhập hoặc mật khẩu không đúng.";
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::authenticate(conn, "nhanvien", "matkhau456"); }), bad);
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::authenticate(conn, "NhanVien", "matkhau457"); }), bad);
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::authenticate(conn, "khongco", "matkhau456"); }), bad);

    db::exec(conn, "UPDATE users SET active=0 WHERE id=?", {id});
    // With a wrong password a locked account answers like any other. Only someone who knows the
    // password learns that it is locked.
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::authenticate(conn, "NhanVien", "sai-mat-khau"); }), bad);
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::authenticate(conn, "NhanVien", "matkhau456"); }),
              "Tài khoản đã bị vô hiệu hóa.");
}

// The role is written straight into the table because create_user refuses such values. The
// returned row carries the acting role and not the stored text, so code that reads it needs no
// check of its own.
TEST_F(AuthTest, AuthenticatedAccountWithAnUnknownRoleActsAsViewer) {
    const qint64 id = add_user("la");
    for (const char* stored : {"superuser", "", "User"}) {
        db::exec(conn, "UPDATE users SET role=? WHERE id=?", {QString::fromLatin1(stored), id});
        EXPECT_EQ(auth::authenticate(conn, "la", "matkhau456").text("role"), "viewer") << stored;
    }
}

TEST_F(AuthTest, UnknownUserNameCostsTheSameHashingAsAKnownOne) {
    // Without the equal work an unknown name answers in microseconds, a known
    // one after 200,000 HMAC rounds.
    auto time_of = [&](const QString& name) {
        QElapsedTimer t;
        t.start();
        // Both logins have to fail, so that the times compare two refusals and not a refusal with
        // a success.
        EXPECT_THROW(auth::authenticate(conn, name, "sai-mat-khau"), auth::AuthError);
        return t.nsecsElapsed();
    };
    const qint64 known = time_of("admin");
    const qint64 unknown = time_of("khongco");
    // The factor of 3 leaves room for noise in the timing. If the known name takes 90 ms, the
    // unknown one passes from just over 30 ms, while an answer without any hashing falls far below
    // that.
    EXPECT_GT(unknown * 3, known) << "known " << known << " ns, unknown " << unknown << " ns";
}

// change_password checks the account, then the current password, then the length of the new one.
// The hash and salt are compared afterwards to show that no refusal has touched them.
TEST_F(AuthTest, ChangeAndSetPassword) {
    const qint64 id = add_user("ketoan");
    const QString hash = stored(id, "password_hash");
    const QString salt = stored(id, "salt");

    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::change_password(conn, 999, "matkhau456", "moi123456"); }),
              "Không tìm thấy người dùng.");
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::change_password(conn, id, "sai-cu", "moi123456"); }),
              "Mật khẩu hiện tại không đúng.");
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::change_password(conn, id, "matkhau456", "ngắn"); }),
              "Mật khẩu cần ít nhất 6 ký tự.");
    EXPECT_EQ(stored(id, "password_hash"), hash);
    EXPECT_EQ(stored(id, "salt"), salt);
    EXPECT_FALSE(db::in_open_transaction(conn));

    auth::change_password(conn, id, "matkhau456", "mật khẩu mới");
    EXPECT_NO_THROW(auth::authenticate(conn, "ketoan", "mật khẩu mới"));
    EXPECT_THROW(auth::authenticate(conn, "ketoan", "matkhau456"), auth::AuthError);

    // No such account: nothing changes, nothing is reported.
    EXPECT_NO_THROW(auth::set_password(conn, 999, "matkhau999"));
    // Two accounts, the administrator and ketoan: setting a password for id 999 has not created
    // one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 2);
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::set_password(conn, id, "12345"); }),
              "Mật khẩu cần ít nhất 6 ký tự.");
}

// A session changes its own password; only an administrator's changes
// another account's. The reset by code runs before any login.
TEST_F(AuthTest, OnlyTheOwnerOrAnAdministratorSetsAPassword) {
    const qint64 clerk = add_user("ketoan");
    const qint64 viewer = add_user("xem", QStringLiteral("xem@congty.vn"));
    db::exec(conn, "UPDATE users SET role='viewer' WHERE id=?", {viewer});
    // Kept from before the attempts, to compare with the stored hashes at the end.
    const QString admin_hash = stored(auth::ROOT_ADMIN_ID, "password_hash");
    const QString clerk_hash = stored(clerk, "password_hash");
    auto refusal = [](auto&& fn) { return testing_support::refusal_message(fn); };

    // An ordinary user and a viewer go through the same steps: both are refused on other accounts,
    // and both may change their own password.
    for (const char* name : {"ketoan", "xem"}) {
        SCOPED_TRACE(name);
        // The row from authenticate becomes the session user, and the checks on rights go by the
        // id and role in it.
        session::set_user(auth::authenticate(conn, name, "matkhau456"));
        const qint64 own = session::user()->integer("id");
        struct Target {
            qint64 id;
            QString password;
        };
        // The targets are the administrator and the other one of the two accounts, so each is
        // tried against a higher role and against an ordinary account.
        for (const Target& t : {Target{auth::ROOT_ADMIN_ID, ADMIN_PASSWORD},
                                Target{own == clerk ? viewer : clerk, QStringLiteral("matkhau456")}}) {
            EXPECT_EQ(refusal([&] { auth::set_password(conn, t.id, "chiem-quyen"); }), session::NO_RIGHT_MESSAGE);
            // Even knowing the password gives no right to another account.
            EXPECT_EQ(refusal([&] { auth::change_password(conn, t.id, t.password, "chiem-quyen"); }),
                      session::NO_RIGHT_MESSAGE);
        }
        // For one's own account set_password works without the old password.
        auth::set_password(conn, own, "matkhau-rieng");
        EXPECT_NO_THROW(auth::authenticate(conn, name, "matkhau-rieng"));
        // Puts the first password back. The next pass tries change_password on this account with
        // "matkhau456", and the refusal shows what it should only if that is the right password.
        auth::change_password(conn, own, "matkhau-rieng", "matkhau456");
    }
    EXPECT_EQ(stored(auth::ROOT_ADMIN_ID, "password_hash"), admin_hash);
    EXPECT_NO_THROW(auth::authenticate(conn, "admin", ADMIN_PASSWORD));

    // Nobody logged in: no password is set, but a reset by code works.
    session::clear();
    const QString viewer_hash = stored(viewer, "password_hash");
    EXPECT_EQ(refusal([&] { auth::set_password(conn, viewer, "chiem-quyen"); }), session::NO_RIGHT_MESSAGE);
    EXPECT_EQ(stored(viewer, "password_hash"), viewer_hash);
    // Works without a session because the viewer was created with an e-mail address; an account
    // that has none gets no code.
    const QString code = auth::generate_reset_code(conn, "xem").second;
    auth::reset_password_with_code(conn, "xem", code, "matkhau-qua-ma");
    EXPECT_NO_THROW(auth::authenticate(conn, "xem", "matkhau-qua-ma"));

    // The administrator sets any account's password.
    session::set_user(auth::authenticate(conn, "admin", ADMIN_PASSWORD));
    auth::set_password(conn, clerk, "do-admin-dat");
    // The clerk set a password and put the old one back in the loop, so the hash differs from the
    // first one in any case; the login on the next line proves that the administrator's password
    // is in force.
    EXPECT_NE(stored(clerk, "password_hash"), clerk_hash);
    EXPECT_NO_THROW(auth::authenticate(conn, "ketoan", "do-admin-dat"));
}

// The settings keep the hash made when the administrator was seeded, and the question is whether
// the account still has that very hash. Comparing passwords would not do, as another account may
// use the same one.
TEST_F(AuthTest, InitialPasswordIsTrackedByTheSeededHashOnly) {
    // Another account with the same password is not the administrator.
    add_user("admin2", std::nullopt, ADMIN_PASSWORD);
    EXPECT_FALSE(auth::uses_default_password(conn, auth::authenticate(conn, "admin2", ADMIN_PASSWORD)));
    // The kept value is a hash, never the password.
    EXPECT_NE(db::get_setting(conn, auth::INITIAL_ADMIN_HASH_KEY), QString(ADMIN_PASSWORD));

    auth::change_password(conn, 1, ADMIN_PASSWORD, "matkhau-moi");
    // After the change the stored hash differs from the kept one, so the answer turns to no.
    EXPECT_FALSE(auth::uses_default_password(conn, auth::authenticate(conn, "admin", "matkhau-moi")));

    // Without the kept hash (a database from an earlier version) the answer is no.
    auth::set_password(conn, 1, ADMIN_PASSWORD);
    // set_password hashed the same password with a new salt, so the result no longer equals the
    // seeded hash. Keeping the new one makes the answer yes again, which shows that the deletion
    // below is what turns it to no.
    db::set_setting(conn, auth::INITIAL_ADMIN_HASH_KEY, stored(1, "password_hash"));
    EXPECT_TRUE(auth::uses_default_password(conn, auth::authenticate(conn, "admin", ADMIN_PASSWORD)));
    db::exec(conn, "DELETE FROM settings WHERE key=?", {QString::fromLatin1(auth::INITIAL_ADMIN_HASH_KEY)});
    EXPECT_FALSE(auth::uses_default_password(conn, auth::authenticate(conn, "admin", ADMIN_PASSWORD)));
}

// The rows of the list go to a screen of accounts, so neither secret column may be in them. The
// role has to stay.
TEST_F(AuthTest, UserListLeavesOutHashAndSalt) {
    add_user("b");
    const auto users = auth::list_users(conn);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].text("username"), "admin");
    EXPECT_EQ(users[1].text("username"), "b");
    for (const db::Row& u : users) {
        EXPECT_FALSE(u.has("password_hash"));
        EXPECT_FALSE(u.has("salt"));
        EXPECT_TRUE(u.has("role"));
    }
    // An unknown id gives an empty result and not an error.
    EXPECT_FALSE(auth::get_user(conn, 999));
}

// ---------------------------------------------------------------- reset codes

TEST_F(AuthTest, ResetCodeExpiresAfterFifteenMinutesToTheSecond) {
    add_user("thukho", "thukho@congty.vn");
    // The 750 milliseconds are there on purpose: the expiry is kept in whole seconds, 10:15:05,
    // and the fraction is dropped.
    app_clock::set_now(QDateTime(QDate(2026, 3, 31), QTime(10, 0, 5, 750)));
    const auto [user, code] = auth::generate_reset_code(conn, "thukho");
    EXPECT_EQ(user.text("username"), "thukho");
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(code).hasMatch()) << code.toStdString();
    const auto row = db::query_one(conn, "SELECT * FROM password_resets ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(row);
    // Kept as a salted hash: the stored text never holds the code.
    EXPECT_FALSE(row->text("code").contains(code)) << row->text("code").toStdString();
    // A bare hash would have 64 characters; the text is longer because the salt is kept with it.
    EXPECT_GT(row->text("code").size(), 64);
    EXPECT_EQ(row->text("expires_at"), "2026-03-31T10:15:05");
    EXPECT_EQ(row->text("purpose"), "password_reset");
    EXPECT_EQ(row->integer("used"), 0);

    struct Case {
        QTime at;
        bool accepted;
    };
    // The comparison is by whole seconds as well. 10:15:05.999 still counts as 10:15:05 and is
    // accepted, and the first refused moment is 10:15:06. The three accepted checks also show that
    // verifying does not use the code up.
    for (const Case& c : {Case{QTime(10, 14, 59), true}, Case{QTime(10, 15, 5), true},
                          Case{QTime(10, 15, 5, 999), true}, Case{QTime(10, 15, 6), false}}) {
        SCOPED_TRACE(c.at.toString("HH:mm:ss.zzz").toStdString());
        app_clock::set_now(QDateTime(QDate(2026, 3, 31), c.at));
        if (c.accepted)
            EXPECT_EQ(auth::verify_reset_code(conn, "thukho", code).second.integer("id"), row->integer("id"));
        else
            EXPECT_EQ(message_of<auth::AuthError>([&] { auth::verify_reset_code(conn, "thukho", code); }),
                      "Mã xác nhận đã hết hạn, vui lòng yêu cầu mã mới.");
    }
    // Expired, the reset is refused and the password stays.
    EXPECT_THROW(auth::reset_password_with_code(conn, "thukho", code, "matkhau-moi"), auth::AuthError);
    EXPECT_NO_THROW(auth::authenticate(conn, "thukho", "matkhau456"));
}

TEST_F(AuthTest, ANewCodeOrAResetEndsTheOtherOpenCodes) {
    const qint64 id = add_user("thukho", "thukho@congty.vn");
    app_clock::set_now(QDateTime(QDate(2026, 3, 31), QTime(10, 0, 0)));
    const QString wrong = "Mã xác nhận không đúng.";
    const QString first = auth::generate_reset_code(conn, "thukho").second;
    // Asked for by e-mail address this time: it leads to the same account, so this code ends the
    // one asked for by name.
    QString second = auth::generate_reset_code(conn, "thukho@congty.vn").second;
    // Codes are random and two may be equal by chance, in which case the older one would still be
    // accepted. A few more tries make that unlikely, and the assertion below stops the test if it
    // happens all the same.
    for (int i = 0; i < 5 && second == first; ++i) second = auth::generate_reset_code(conn, "thukho").second;
    ASSERT_NE(first, second);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_resets WHERE used=0"), 1);

    // The newer code ended the older one.
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::reset_password_with_code(conn, "thukho", first, "matkhau-cu"); }),
              wrong);
    // A short password is refused and the code stays usable.
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::reset_password_with_code(conn, "thukho", second, "12345"); }),
              "Mật khẩu cần ít nhất 6 ký tự.");
    // The refused reset left the code open, so the user can try again with a longer password
    // without asking for a new code.
    EXPECT_NO_THROW(auth::verify_reset_code(conn, "thukho", second));
    EXPECT_FALSE(db::in_open_transaction(conn));

    // Codes left open side by side (by an older version): a reset with one
    // ends them all, so none opens the account after the owner's own reset.
    for (const char* left : {"111111", "222222"})
        db::exec(conn, "INSERT INTO password_resets (user_id, code, expires_at) VALUES (?, ?, '2026-03-31T10:15:00')",
                 {id, QString::fromLatin1(left)});
    auth::reset_password_with_code(conn, "thukho", second, "mật khẩu mới");
    EXPECT_NO_THROW(auth::authenticate(conn, "thukho", "mật khẩu mới"));
    for (const QString& code : {second, QString("111111"), QString("222222")})
        EXPECT_EQ(
            message_of<auth::AuthError>([&] { auth::reset_password_with_code(conn, "thukho", code, "mat-khau-la"); }),
            wrong)
            << code.toStdString();
    EXPECT_NO_THROW(auth::authenticate(conn, "thukho", "mật khẩu mới"));
    // None is open any more, neither the code that was used nor the two that were put in beside
    // it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_resets WHERE used=0"), 0);
}

// Wrong guesses are counted on the code itself, whichever call they come through and whether the
// account is named by user name or by address.
TEST_F(AuthTest, ACodeDiesAfterFiveWrongGuesses) {
    add_user("thukho", "thukho@congty.vn");
    app_clock::set_now(QDateTime(QDate(2026, 3, 31), QTime(10, 0, 0)));
    const QString code = auth::generate_reset_code(conn, "thukho").second;
    // A guess that is certain to be wrong, even in the rare case that the random code is 000000.
    const QString other = code == "000000" ? "000001" : "000000";
    const QString wrong = "Mã xác nhận không đúng.";

    // Four wrong guesses, some through the reset itself: the code still works.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(message_of<auth::AuthError>([&] { auth::verify_reset_code(conn, "thukho", other); }), wrong);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(
            message_of<auth::AuthError>([&] { auth::reset_password_with_code(conn, "thukho", other, "matkhau-la"); }),
            wrong);
    // The right code in between does not set the count back: the next wrong guess is still taken
    // as the fifth.
    EXPECT_NO_THROW(auth::verify_reset_code(conn, "thukho", code));

    // The fifth ends it; the right code no longer resets the password.
    EXPECT_EQ(message_of<auth::AuthError>(
                  [&] { auth::reset_password_with_code(conn, "thukho@congty.vn", other, "matkhau-la"); }),
              "Mã xác nhận không đúng. Mã đã bị hủy sau 5 lần nhập sai, vui lòng yêu cầu mã mới.");
    // A code that has been ended answers just like a wrong one.
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::reset_password_with_code(conn, "thukho", code, "matkhau-la"); }),
              wrong);
    EXPECT_NO_THROW(auth::authenticate(conn, "thukho", "matkhau456"));
    // The count has to be stored although the call ends in an error, and no transaction may stay
    // open after it.
    EXPECT_FALSE(db::in_open_transaction(conn));

    // A new code starts with no wrong guesses.
    const QString fresh = auth::generate_reset_code(conn, "thukho").second;
    EXPECT_NO_THROW(auth::reset_password_with_code(conn, "thukho", fresh, "matkhau-moi"));
}

// The same accented letter can arrive as one character or as a letter followed by its marks,
// depending on the keyboard or system. Both have to open the same account.
TEST_F(AuthTest, PasswordsMatchWhateverTheFormOfTheirAccents) {
    const QString typed = QStringLiteral("Mật khẩu Đúng");
    const QString composed = typed.normalized(QString::NormalizationForm_C);
    const QString decomposed = typed.normalized(QString::NormalizationForm_D);
    // If the two forms were equal, the rest of the test would prove nothing.
    ASSERT_NE(composed, decomposed);

    // Set in one form, accepted in the other.
    add_user("a", std::nullopt, composed);
    add_user("b", std::nullopt, decomposed);
    for (const char* name : {"a", "b"})
        for (const QString& form : {composed, decomposed})
            EXPECT_NO_THROW(auth::authenticate(conn, name, form)) << name;
    // Only the form of the accents is levelled out; the letters without them are a different
    // password.
    EXPECT_THROW(auth::authenticate(conn, "a", QStringLiteral("Mat khau Dung")), auth::AuthError);

    // A hash made before normalising, of the text as it was typed then,
    // keeps working in either form.
    for (const QString& stored_form : {composed, decomposed}) {
        // The hash is worked out here directly, because set_password would normalise the text
        // first. With two stored and two typed forms, four combinations have to work.
        const QString salt = QStringLiteral("0123456789abcdef0123456789abcdef");
        const QString legacy = QString::fromLatin1(
            auth::pbkdf2_hmac_sha256(stored_form.toUtf8(), salt.toUtf8(), auth::PBKDF2_ITERATIONS, 32).toHex());
        db::exec(conn, "UPDATE users SET password_hash=?, salt=? WHERE username='a'", {legacy, salt});
        for (const QString& form : {composed, decomposed})
            EXPECT_NO_THROW(auth::authenticate(conn, "a", form)) << (stored_form == composed ? "NFC" : "NFD");
    }

    // Six letters with accents are six characters however they are typed.
    EXPECT_FALSE(auth::is_password_too_short(QStringLiteral("ĐẶNGỮỞ").normalized(QString::NormalizationForm_D)));
    // These five letters are nine characters in decomposed form, as Ặ and Ữ become three each.
    // Counting them as typed would let the password pass the minimum of six.
    EXPECT_TRUE(auth::is_password_too_short(QStringLiteral("ĐẶNGỮ").normalized(QString::NormalizationForm_D)));
}

// Three mistyped texts and the code of b make four wrong guesses against the code of a. That is
// one short of the fifth, which would end the code and change the message.
TEST_F(AuthTest, CodeMatchesAsExactTextForItsOwnAccountOnly) {
    const qint64 a = add_user("a", "a@congty.vn");
    const qint64 b = add_user("b", "b@congty.vn");
    app_clock::set_now(QDateTime(QDate(2026, 3, 31), QTime(10, 0, 0)));
    const QString code_a = auth::generate_reset_code(conn, "a").second;
    // Drawn again until it differs, since two equal random codes would make the code of b open a
    // by chance.
    QString code_b = auth::generate_reset_code(conn, "b").second;
    while (code_b == code_a) code_b = auth::generate_reset_code(conn, "b").second;
    EXPECT_NO_THROW(auth::verify_reset_code(conn, "a", code_a));
    // The exact text: a code without a digit, or with a blank, is another.
    for (const QString& typed : {code_a.mid(1), code_a + QStringLiteral(" "), QStringLiteral(" ") + code_a})
        EXPECT_EQ(message_of<auth::AuthError>([&] { auth::verify_reset_code(conn, "a", typed); }),
                  "Mã xác nhận không đúng.")
            << typed.toStdString();

    // b's code does not open a.
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::verify_reset_code(conn, "a", code_b); }),
              "Mã xác nhận không đúng.");
    // The address finds b, and its own code is still good although it was tried on a.
    EXPECT_EQ(auth::verify_reset_code(conn, "b@congty.vn", code_b).first.integer("id"), b);
    (void)a;
}

// The text is looked up as a user name first and as an address after that, both with exact letter
// case. An address shared by several accounts is refused, because a code must not go to an account
// picked by chance.
TEST_F(AuthTest, FindingTheAccountForAReset) {
    const qint64 a = add_user("a", "chung@congty.vn");
    const qint64 b = add_user("b", "chung@congty.vn");
    // A user name that is another account's address.
    const qint64 c = add_user("rieng@congty.vn", "c@congty.vn");
    const qint64 d = add_user("d", "rieng@congty.vn");
    (void)b;
    (void)d;

    EXPECT_EQ(auth::_find_user_by_account(conn, "a").integer("id"), a);
    EXPECT_EQ(auth::_find_user_by_account(conn, "c@congty.vn").integer("id"), c);
    // This text is both the user name of c and the address of d.
    EXPECT_EQ(auth::_find_user_by_account(conn, "rieng@congty.vn").integer("id"), c);  // the user name first
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::_find_user_by_account(conn, "chung@congty.vn"); }),
              "Email này dùng chung cho nhiều tài khoản, vui lòng nhập tên đăng nhập.");
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::_find_user_by_account(conn, "khongco@congty.vn"); }),
              "Không tìm thấy tài khoản hoặc email tương ứng.");
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::_find_user_by_account(conn, "A@CONGTY.VN"); }),
              "Không tìm thấy tài khoản hoặc email tương ứng.");
    // The seeded administrator has no address: an empty text names no account.
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::_find_user_by_account(conn, ""); }),
              "Không tìm thấy tài khoản hoặc email tương ứng.");
}

TEST_F(AuthTest, AccountWithoutAddressGetsNoCode) {
    EXPECT_EQ(message_of<auth::AuthError>([&] { auth::generate_reset_code(conn, "admin"); }),
              "Tài khoản này chưa có email để nhận mã xác nhận.");
    // An empty address is treated like a missing one.
    add_user("trong", QString(""));
    EXPECT_THROW(auth::generate_reset_code(conn, "trong"), auth::AuthError);
    // The refusal comes before anything is written, so no code is left that nobody could receive.
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_resets"), 0);
}

TEST_F(AuthTest, PurposeSetsTheValidity) {
    add_user("a", "a@congty.vn");
    const db::Row user = auth::_find_user_by_account(conn, "a");
    // Ten minutes before midnight on the last day of the year: 15 minutes later is 00:05 on
    // 01/01/2027.
    app_clock::set_now(QDateTime(QDate(2026, 12, 31), QTime(23, 50, 0)));
    const QString code = auth::_generate_code(conn, user, "xac_minh_khac");
    // Not listed: the default 15 minutes, across the end of the year.
    EXPECT_EQ(db::scalar(conn, "SELECT expires_at FROM password_resets ORDER BY id DESC LIMIT 1").toString(),
              "2027-01-01T00:05:00");
    // A code is good only for its own purpose.
    EXPECT_THROW(auth::verify_reset_code(conn, "a", code), auth::AuthError);
    // Checked under the purpose it was made for the same code is accepted, so it was the purpose
    // and not the code that failed above.
    EXPECT_NO_THROW(auth::_verify_code(conn, "a", code, "xac_minh_khac"));
}

}  // namespace

namespace {

// Both lower roles are refused, and at the end the same call goes through for an administrator,
// which shows that the role alone made the difference.
TEST_F(AuthTest, AccountChangesNeedAnAdministrator) {
    for (const char* role : {"user", "viewer"}) {
        tmp.login_as_role(role);
        // Caught by hand and not with EXPECT_THROW, because the message has to be the one about
        // missing rights.
        try {
            auth::create_user(conn, "ketoan2", "matkhau456");
            // Reached only if the account was created; FAIL leaves the test at once.
            FAIL() << role;
        } catch (const RefusalError& e) {
            EXPECT_EQ(e.message(), session::NO_RIGHT_MESSAGE);
        }
        EXPECT_THROW(auth::delete_user(conn, 2), RefusalError);
    }
    EXPECT_FALSE(db::query_one(conn, "SELECT 1 FROM users WHERE username='ketoan2'"));
    tmp.login_as_role("admin");
    auth::create_user(conn, "ketoan2", "matkhau456");
    EXPECT_TRUE(db::query_one(conn, "SELECT 1 FROM users WHERE username='ketoan2'"));
}

}  // namespace

namespace {

// Each way to set a password has to apply the same rule: creating an account, setting, changing,
// and resetting by code.
TEST_F(AuthTest, BlanksAloneAreNoPassword) {
    const qint64 id = add_user("thuquy", "thuquy@congty.vn");
    const QString message = "Mật khẩu không được chỉ gồm khoảng trắng.";
    // Spaces, tabs, the wide U+3000 space and a mixture with a no-break space. Each text has at
    // least six characters, so the length rule would accept it and only the rule on blanks can
    // refuse it.
    for (const QString& blanks :
         {QString(6, u' '), QString(8, u'\t'), QString(6, QChar(0x3000)), QStringLiteral(" \t \n \u00a0 ")}) {
        SCOPED_TRACE(blanks.toStdString());
        EXPECT_EQ(message_of<RefusalError>([&] { auth::check_new_password(blanks); }), message);
        EXPECT_EQ(message_of<RefusalError>([&] { auth::create_user(conn, "trong", blanks); }), message);
        EXPECT_EQ(message_of<auth::AuthError>([&] { auth::set_password(conn, id, blanks); }), message);
        // The current password must be right here, or the call would stop before it looks at the
        // new one. It still is, since the refusals before have changed nothing.
        EXPECT_EQ(message_of<auth::AuthError>([&] { auth::change_password(conn, id, "matkhau456", blanks); }), message);
        // A new code in each pass, so that the reset is refused for the blanks and not for a code
        // that was ended.
        const QString code = auth::generate_reset_code(conn, "thuquy").second;
        EXPECT_EQ(message_of<auth::AuthError>([&] { auth::reset_password_with_code(conn, "thuquy", code, blanks); }),
                  message);
    }
    EXPECT_FALSE(db::query_one(conn, "SELECT 1 FROM users WHERE username='trong'"));
    EXPECT_NO_THROW(auth::authenticate(conn, "thuquy", "matkhau456"));
    // Blanks inside or around a password are characters of it.
    auth::set_password(conn, id, "  mk 1  ");
    // Taken with its outer blanks. Trimmed, the text would have four characters and be too short.
    EXPECT_NO_THROW(auth::authenticate(conn, "thuquy", "  mk 1  "));
}

}  // namespace

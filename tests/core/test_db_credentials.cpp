/*
 * Exercises how passwords in the settings table are sealed, read back, reported lost and cleared,
 * and how a published e-invoice is written onto a voucher. Most tests save through the db setters,
 * look at the raw rows beneath them, then read again through the getters, so what is stored and
 * what a screen receives are checked apart. The state of the key home decides whether a password
 * can be sealed or opened, and the session's role decides whether a getter answers at all. Both
 * must be set up before the call that depends on them.
 */
#include "core/db_credentials.h"
#include "key_home.h"
#include "core/secure_storage.h"
#include "core/session.h"
#include "support.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

using testing_support::KeyHome;

// The helpers go straight to the settings rows, past sealing and role checks. This lets a test
// plant a form that the setters would not write, or see the exact text that a setter left behind.
class CredentialsTest : public testing_support::DbTest {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with a KeyHome of
    // its own.
    KeyHome keys;

    // The optional keeps a missing row apart from a row with an empty text: a comparison with
    // QString("") passes only when the row exists.
    std::optional<QString> stored(const char* key) { return db::get_setting(conn, QString::fromLatin1(key)); }
    void put(const char* key, const QString& value) { db::set_setting(conn, QString::fromLatin1(key), value); }
    // Counts how much of a pair exists: 0 when neither row is there, 2 when both are. A result of
    // 1 would mean a pair saved or cleared by half.
    qint64 rows(const char* a, const char* b) {
        return db::scalar(conn, "SELECT COUNT(*) FROM settings WHERE key IN (?, ?)",
                          {QString::fromLatin1(a), QString::fromLatin1(b)})
            .toLongLong();
    }
};

// The two remembered pairs behave alike.
struct PairKind {
    // Goes into the failure trace only, to tell which pair a shared check failed on.
    const char* name;
    const char* user_key;
    const char* password_key;
    // These are plain function pointers, so the table can be a constant outside the fixture; the
    // connection is handed in on each call.
    db::CredentialPair (*get)(db::Connection&);
    bool (*set)(db::Connection&, const QString&, const QString&);
    void (*clear)(db::Connection&);
    bool read_before_login;  // by the login screen, before anyone is logged in
};

// The order matters: PAIRS[0] is used elsewhere as the remembered login.
const PairKind PAIRS[] = {
    {"remembered login", db::REMEMBER_LOGIN_USERNAME_KEY, db::REMEMBER_LOGIN_PASSWORD_KEY, db::get_remembered_login,
     db::set_remembered_login, db::clear_remembered_login, true},
    {"tax portal", db::GDT_USERNAME_KEY, db::GDT_PASSWORD_KEY, db::get_gdt_credentials, db::set_gdt_credentials,
     db::clear_gdt_credentials, false},
};

// The pair as the screen that uses it reads it.
db::CredentialPair read(testing_support::TempDb& tmp, const PairKind& k) {
    // The getter runs here under whichever role is logged in, which must be one that may read this
    // pair.
    if (!k.read_before_login) return k.get(*tmp.conn);
    // The getter of the remembered login refuses anyone who is logged in, even an admin, so the
    // session has to be empty for this read.
    session::clear();
    const db::CredentialPair p = k.get(*tmp.conn);
    // Logs in again at once, because the callers go on to save, clear or read settings that need a
    // role with the right to write.
    tmp.login_as_role("admin");
    return p;
}

// Tests presence, not emptiness: a user name that is present but empty still counts as something,
// so a half-filled pair does not pass as none.
bool none(const db::CredentialPair& p) { return !p.username && !p.password; }

// Takes each pair through its whole life: absent, saved, overwritten, cleared, and cleared once
// more.
TEST_F(CredentialsTest, PairsRoundTripThroughTheProtectedForm) {
    for (const PairKind& k : PAIRS) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(none(read(tmp, k)));
        EXPECT_EQ(rows(k.user_key, k.password_key), 0);  // reading writes nothing

        // The accented letters and the space make the check depend on the text encoding surviving
        // the sealing as well.
        EXPECT_TRUE(k.set(conn, QStringLiteral("ketoan"), QStringLiteral("Mật khẩu 123")));
        // The setter must end any transaction it opens, or later statements on this connection
        // would land inside it.
        EXPECT_FALSE(db::in_open_transaction(conn));
        auto p = read(tmp, k);
        EXPECT_EQ(p.username, QStringLiteral("ketoan"));
        EXPECT_EQ(p.password, QStringLiteral("Mật khẩu 123"));
        EXPECT_EQ(stored(k.user_key), QStringLiteral("ketoan"));
        // The user name is stored as typed; the password row alone carries the sealed form, told
        // by its prefix.
        EXPECT_TRUE(stored(k.password_key)->startsWith(QStringLiteral("sodium:")));

        EXPECT_TRUE(k.set(conn, QStringLiteral("admin"), QStringLiteral("khac456")));
        p = read(tmp, k);
        EXPECT_EQ(p.username, QStringLiteral("admin"));
        EXPECT_EQ(p.password, QStringLiteral("khac456"));
        // The second save must replace both rows; added beside the first two they would count 4.
        EXPECT_EQ(rows(k.user_key, k.password_key), 2);

        k.clear(conn);
        EXPECT_EQ(rows(k.user_key, k.password_key), 0);
        EXPECT_TRUE(none(read(tmp, k)));
        // Clearing a pair that is already gone is allowed, so a caller need not check first.
        EXPECT_NO_THROW(k.clear(conn));
    }
}

// The steps build on each other's rows: each one changes what the step before left, so their order
// cannot be shuffled freely. The clear at the end of the loop removes the pair.
TEST_F(CredentialsTest, UnusablePairsReadAsNothing) {
    for (const PairKind& k : PAIRS) {
        SCOPED_TRACE(k.name);
        // A user name without a password row, or with an empty password text.
        put(k.user_key, QStringLiteral("ketoan"));
        // For this first read the password row must not exist yet; the next step adds it with an
        // empty text.
        EXPECT_TRUE(none(read(tmp, k)));
        put(k.password_key, QString());
        EXPECT_TRUE(none(read(tmp, k)));

        // An empty password is stored as the empty text and remembers nothing.
        EXPECT_TRUE(k.set(conn, QStringLiteral("ketoan"), QString()));
        EXPECT_EQ(stored(k.password_key), QString(""));
        EXPECT_TRUE(none(read(tmp, k)));
        EXPECT_FALSE(read(tmp, k).lost);  // nothing was stored to be lost

        // A password and no user name.
        k.set(conn, QString(), QStringLiteral("matkhau123"));
        // A password alone is useless to a login form, so the getter drops it instead of handing
        // out half a pair.
        EXPECT_TRUE(none(read(tmp, k)));

        // Sealed under another user's key (a copied database): nothing, and
        // the rows stay as they are.
        k.set(conn, QStringLiteral("ketoan"), QStringLiteral("matkhau123"));
        // Kept to compare later: a read that fails must not rewrite or delete the sealed text.
        const auto sealed = stored(k.password_key);
        // This folder is removed when the loop body ends, so the key home has to be switched back
        // before then.
        QTemporaryDir elsewhere;
        // The new folder holds no key that sealed the row, which is what a database copied to
        // another account looks like.
        KeyHome::use(elsewhere.path());
        EXPECT_TRUE(none(read(tmp, k)));
        EXPECT_TRUE(read(tmp, k).lost);
        EXPECT_EQ(stored(k.password_key), sealed);
        EXPECT_EQ(stored(k.user_key), QStringLiteral("ketoan"));
        // Returns to the key that sealed the password. The same row opens again, so "lost"
        // describes the key at hand and not damage to the row.
        keys.unblock();
        EXPECT_EQ(read(tmp, k).password, QStringLiteral("matkhau123"));

        // The other platform's protection is unreadable here.
        put(k.password_key, QStringLiteral("dpapi:AQIDBA=="));
        EXPECT_TRUE(none(read(tmp, k)));
        // Unlike the empty password above, something was stored here that cannot be opened, hence
        // lost.
        EXPECT_TRUE(read(tmp, k).lost);
        k.clear(conn);
    }
}

// The key file gone (a new system account, a restored home folder): every
// stored password reads as lost, which the screens say, and a new save
// makes a new key and keeps the password again.
TEST_F(CredentialsTest, AMissingKeyFileSaysThePasswordsMustBeEnteredAgain) {
    // All three passwords are sealed before the key file goes, so removing that one file must make
    // every one of them unreadable.
    for (const PairKind& k : PAIRS) k.set(conn, QStringLiteral("ketoan"), QStringLiteral("matkhau123"));
    db::set_viettel_einvoice_settings(conn, "u", QStringLiteral("matkhau123"), "mst", "mau", "kh", "");
    // An ASSERT, because with the key still in place the checks below would mean nothing.
    ASSERT_TRUE(QFile::remove(secure_storage::key_file_path()));
    for (const PairKind& k : PAIRS) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(read(tmp, k).lost);
    }
    const db::ViettelSettings s = db::get_viettel_einvoice_settings(conn);
    EXPECT_TRUE(s.password_lost);
    // Losing the key costs only the password; the other provider fields are not sealed and still
    // come back.
    EXPECT_EQ(s.username, "u");
    EXPECT_EQ(secure_storage::lost_message("đăng nhập"),
              secure_storage::MSG_PASSWORD_LOST.arg("đăng nhập", secure_storage::key_file_path()));

    // Saving needs no old key: a new one is made, and the lost mark goes with the overwritten
    // password.
    db::set_viettel_einvoice_settings(conn, "u", QStringLiteral("moi123456"), "mst", "mau", "kh", "");
    EXPECT_FALSE(db::get_viettel_einvoice_settings(conn).password_lost);
    EXPECT_EQ(db::get_viettel_einvoice_settings(conn).password, "moi123456");
}

// Each getter hands out a clear password to the screens that use it alone:
// the remembered login to the login screen, before anyone is logged in; the
// tax-portal login and the provider settings to the roles that write.
TEST_F(CredentialsTest, EachPasswordIsReadOnlyByTheRolesOfItsScreens) {
    // Saved up front, while the fixture's own session is in force; the loop below changes the
    // session and only reads.
    for (const PairKind& k : PAIRS) k.set(conn, QStringLiteral("ketoan"), QStringLiteral("matkhau123"));
    db::set_viettel_einvoice_settings(conn, "u", QStringLiteral("matkhau123"), "mst", "mau", "kh", "");
    // The pair getters return optionals and the provider getter a plain text. The lambdas bring
    // all three to a QString, empty when there is no password.
    const struct {
        const char* name;
        std::function<QString()> read;
    } getters[] = {
        {"remembered login", [this] { return db::get_remembered_login(conn).password.value_or(QString()); }},
        {"tax portal", [this] { return db::get_gdt_credentials(conn).password.value_or(QString()); }},
        {"provider", [this] { return db::get_viettel_einvoice_settings(conn).password; }},
    };
    // Each column of reads belongs to the getter at the same position above: {false, true, true}
    // means refused the remembered login, given the other two. A new getter needs a new column and
    // a higher loop bound.
    const struct {
        const char* role;  // nullptr: nobody logged in
        bool reads[3];
    } sessions[] = {
        {nullptr, {true, false, false}},
        {"admin", {false, true, true}},
        {"user", {false, true, true}},
        {"viewer", {false, false, false}},
        {"ke_toan_cu", {false, false, false}},
    };
    for (const auto& who : sessions) {
        if (who.role)
            tmp.login_as_role(who.role);
        else
            session::clear();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(who.role ? who.role : "nobody") + " / " + getters[i].name);
            QString password;
            // A refused getter throws before the assignment, so password stays empty. For "viewer"
            // and "tax portal" the expected result is the no-right message and an empty text; for
            // "admin" it is no message and the password.
            const QString refusal = testing_support::refusal_message([&] { password = getters[i].read(); });
            EXPECT_EQ(refusal, who.reads[i] ? QString() : session::NO_RIGHT_MESSAGE);
            EXPECT_EQ(password, who.reads[i] ? QStringLiteral("matkhau123") : QString());
        }
    }
}

// Passwords stored in the older encoded forms must keep working until the next save seals them.
TEST_F(CredentialsTest, EarlierReadableFormsAreReadAndResealedOnTheNextSave) {
    const QString pw = QStringLiteral("Mật khẩu cũ");
    const QString b64 = QString::fromLatin1(pw.toUtf8().toBase64());
    // Both spellings of the same value are tried: for a password "abc" they would be "b64:YWJj"
    // and plain "YWJj".
    for (const QString& old_form : {QStringLiteral("b64:") + b64, b64}) {
        SCOPED_TRACE(old_form.toStdString());
        for (const PairKind& k : PAIRS) {
            SCOPED_TRACE(k.name);
            put(k.user_key, QStringLiteral("ketoan"));
            put(k.password_key, old_form);
            EXPECT_EQ(read(tmp, k).password, pw);
            EXPECT_EQ(stored(k.password_key), old_form);  // reading never writes

            // Saving the unchanged password is enough to replace the old form with the sealed one.
            k.set(conn, QStringLiteral("ketoan"), pw);
            EXPECT_TRUE(stored(k.password_key)->startsWith(QStringLiteral("sodium:")));
            EXPECT_EQ(read(tmp, k).password, pw);
        }

        // The key's name ends in b64, yet its row may hold either old form or the sealed one; the
        // form is told from the value, not from the key.
        put("viettel_einvoice_password_b64", old_form);
        auto s = db::get_viettel_einvoice_settings(conn);
        EXPECT_EQ(s.password, pw);
        // Passes back just what was read, as a screen does when it saves without edits, so the
        // reseal must not alter the password.
        db::set_viettel_einvoice_settings(conn, s.username, s.password, s.supplier_tax_code, s.template_code,
                                          s.invoice_series, s.base_url);
        EXPECT_TRUE(stored("viettel_einvoice_password_b64")->startsWith(QStringLiteral("sodium:")));
        EXPECT_EQ(db::get_viettel_einvoice_settings(conn).password, pw);
    }
}

TEST_F(CredentialsTest, DatabaseNeverHoldsAReadablePassword) {
    const QString login_pw = QStringLiteral("DangNhap#2025");
    const QString gdt_pw = QStringLiteral("ThueDienTu!77");
    const QString viettel_pw = QStringLiteral("Hóa đơn Viettel 99");
    db::set_remembered_login(conn, QStringLiteral("admin"), login_pw);
    db::set_gdt_credentials(conn, QStringLiteral("0101234567"), gdt_pw);
    db::set_viettel_einvoice_settings(conn, QStringLiteral("0101234567-001"), viettel_pw, QStringLiteral("0101234567"),
                                      QStringLiteral("1/001"), QStringLiteral("C25TAA"), QString());
    // Saved twice, so that any earlier value would be overwritten in place.
    db::set_remembered_login(conn, QStringLiteral("admin"), login_pw);

    for (const QString& pw : {login_pw, gdt_pw, viettel_pw}) {
        SCOPED_TRACE(pw.toStdString());
        const QString b64 = QString::fromLatin1(pw.toUtf8().toBase64());
        // Walks over all rows, not just the known password keys, so a copy left under another key
        // would be found too.
        for (const db::Row& row : db::query(conn, "SELECT key, value FROM settings")) {
            const QString value = row.text("value");
            // On failure the message names the settings key that holds the text.
            EXPECT_FALSE(value.contains(pw)) << row.text("key").toStdString();
            EXPECT_FALSE(value.contains(b64)) << row.text("key").toStdString();
            EXPECT_FALSE(value.startsWith(QStringLiteral("b64:"))) << row.text("key").toStdString();
        }
        // Nor anywhere in the database file.
        QFile file(db::db_path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The raw bytes include space that SQLite has freed but not wiped, which no query would
        // show.
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(pw.toUtf8()));
        // Base64 text is plain ASCII, so toLatin1 loses nothing.
        EXPECT_FALSE(bytes.contains(b64.toLatin1()));
    }
    // The passwords must still open. Otherwise the searches above would also pass if the setters
    // had simply thrown them away.
    EXPECT_EQ(read(tmp, PAIRS[0]).password, login_pw);
    EXPECT_EQ(db::get_gdt_credentials(conn).password, gdt_pw);
    EXPECT_EQ(db::get_viettel_einvoice_settings(conn).password, viettel_pw);
}

// When sealing is impossible, a save must report failure and drop the password, never fall back to
// a readable form.
TEST_F(CredentialsTest, WithoutProtectionNoPasswordIsKept) {
    db::set_remembered_login(conn, QStringLiteral("admin"), QStringLiteral("cu123456"));
    db::set_gdt_credentials(conn, QStringLiteral("0101234567"), QStringLiteral("cu123456"));
    db::set_viettel_einvoice_settings(conn, "u", QStringLiteral("cu123456"), "mst", "mau", "kh", "https://x.vn");
    // Blocked only after the older passwords were saved, so the test can see what becomes of them.
    keys.block();

    for (const PairKind& k : PAIRS) {
        SCOPED_TRACE(k.name);
        // The new password cannot be protected: nothing remembered, and the
        // older pair does not linger either.
        EXPECT_FALSE(k.set(conn, QStringLiteral("ketoan"), QStringLiteral("moi123456")));
        EXPECT_FALSE(db::in_open_transaction(conn));
        EXPECT_EQ(rows(k.user_key, k.password_key), 0);
        EXPECT_TRUE(none(read(tmp, k)));
    }

    // The provider settings differ from the pairs: the other fields are saved even though the
    // password cannot be. The false result tells the caller that the password was not kept.
    EXPECT_FALSE(db::set_viettel_einvoice_settings(conn, QStringLiteral("u2"), QStringLiteral("moi123456"),
                                                   QStringLiteral("mst2"), QStringLiteral("mau2"),
                                                   QStringLiteral("kh2"), QStringLiteral("https://y.vn")));
    // The row now holds an empty text, so the older password is gone as well and cannot be taken
    // for the one of the new user name.
    EXPECT_EQ(stored("viettel_einvoice_password_b64"), QString(""));
    // The key is back before the read, so an empty password below comes from the empty row and not
    // from a key that cannot be reached.
    keys.unblock();
    const auto s = db::get_viettel_einvoice_settings(conn);
    EXPECT_EQ(s.username, QStringLiteral("u2"));
    EXPECT_EQ(s.password, QString());
    EXPECT_EQ(s.supplier_tax_code, QStringLiteral("mst2"));
    EXPECT_EQ(s.base_url, QStringLiteral("https://y.vn"));
    for (const db::Row& row : db::query(conn, "SELECT value FROM settings"))
        EXPECT_FALSE(row.text("value").contains(QStringLiteral("moi123456")));
}

TEST_F(CredentialsTest, ProviderSettingsRoundTripWithDefaultAddress) {
    const QString def = QString::fromLatin1(db::VIETTEL_DEFAULT_BASE_URL);
    auto s = db::get_viettel_einvoice_settings(conn);
    // In Qt a null QString equals an empty one, so these checks accept either.
    EXPECT_EQ(s.username, QString());
    EXPECT_EQ(s.password, QString());
    EXPECT_EQ(s.supplier_tax_code, QString());
    EXPECT_EQ(s.template_code, QString());
    EXPECT_EQ(s.invoice_series, QString());
    EXPECT_EQ(s.base_url, def);
    // The default address is filled in by the getter and not written, so the row stays absent
    // until someone saves.
    EXPECT_FALSE(db::has_setting(conn, "viettel_einvoice_base_url"));

    EXPECT_TRUE(db::set_viettel_einvoice_settings(conn, QStringLiteral("0101234567-001"), QStringLiteral("Mật khẩu"),
                                                  QStringLiteral("0101234567"), QStringLiteral("1/001"),
                                                  QStringLiteral("C25TAA"), QStringLiteral("https://demo.vn/")));
    EXPECT_FALSE(db::in_open_transaction(conn));
    s = db::get_viettel_einvoice_settings(conn);
    EXPECT_EQ(s.username, QStringLiteral("0101234567-001"));
    EXPECT_EQ(s.password, QStringLiteral("Mật khẩu"));
    EXPECT_EQ(s.supplier_tax_code, QStringLiteral("0101234567"));
    EXPECT_EQ(s.template_code, QStringLiteral("1/001"));
    EXPECT_EQ(s.invoice_series, QStringLiteral("C25TAA"));
    // The final slash is kept: the address comes back as typed.
    EXPECT_EQ(s.base_url, QStringLiteral("https://demo.vn/"));
    // A save writes a row for each field, even one left empty, which is how a stored empty value
    // differs from never having saved.
    for (const auto& [field, key] : db::VIETTEL_SETTINGS_KEYS) EXPECT_TRUE(db::has_setting(conn, key)) << field;

    // An empty address and an empty password are stored as such and read as
    // the default address and no password.
    db::set_viettel_einvoice_settings(conn, s.username, QString(), s.supplier_tax_code, s.template_code,
                                      s.invoice_series, QString());
    // The default must not be written in place of an empty address; the row stays empty and the
    // getter supplies the default on each read.
    EXPECT_EQ(stored("viettel_einvoice_base_url"), QString(""));
    EXPECT_EQ(stored("viettel_einvoice_password_b64"), QString(""));
    s = db::get_viettel_einvoice_settings(conn);
    EXPECT_EQ(s.base_url, def);
    EXPECT_EQ(s.password, QString());

    // A damaged stored password reads as none, the other fields as stored.
    put("viettel_einvoice_password_b64", QStringLiteral("sodium:AAAA"));
    // The prefix claims a sealed password, but what follows cannot be opened. The getter must
    // return the rest of the settings instead of failing as a whole.
    s = db::get_viettel_einvoice_settings(conn);
    EXPECT_EQ(s.password, QString());
    EXPECT_EQ(s.username, QStringLiteral("0101234567-001"));
}

TEST_F(CredentialsTest, PublicationIsRecordedWithoutOverwritingATypedInvoiceNumber) {
    // Starts the voucher with a status and a transaction id already filled, so a column that the
    // update forgot would show its old value.
    auto add_voucher = [&](const QVariant& invoice_no) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, invoice_no, einvoice_status, "
                 "einvoice_transaction_id) VALUES ('BH001', '2025-03-05', 'sale', ?, 'old', 'old-tx')",
                 {invoice_no});
        return db::last_insert_id(conn);
    };
    // Dereferences the result without a check, so it may be called only with the id of a voucher
    // that exists.
    auto row = [&](qint64 id) {
        return *db::query_one(conn,
                              "SELECT invoice_no, einvoice_status, einvoice_transaction_id, einvoice_reservation_code, "
                              "einvoice_code_of_tax FROM vouchers WHERE id=?",
                              {id});
    };
    // Empty and absent are kept apart: a null QVariant is stored as SQL NULL, and nullopt means no
    // number was passed or NULL is expected.
    struct Case {
        QVariant before;
        std::optional<QString> published;
        std::optional<QString> after;
    };
    // The rule: a number that is not empty stays, so "0000123" survives a published "0000456"; an
    // empty or NULL one takes the published number. With nothing published the column stays as it
    // was, NULL or filled.
    const Case cases[] = {
        {QStringLiteral("0000123"), QStringLiteral("0000456"), QStringLiteral("0000123")},
        {QStringLiteral(""), QStringLiteral("0000456"), QStringLiteral("0000456")},
        {QVariant(), QStringLiteral("0000456"), QStringLiteral("0000456")},
        {QStringLiteral("0000123"), std::nullopt, QStringLiteral("0000123")},
        {QVariant(), std::nullopt, std::nullopt},
        {QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toString().toStdString() + " / " + c.published.value_or("none").toStdString());
        const qint64 id = add_voucher(c.before);
        // No status is passed, so the default "sent" applies; the tax code is left out and must
        // end as NULL.
        db::mark_voucher_einvoice_published(conn, id, QStringLiteral("tx-1"), QStringLiteral("RC9"), std::nullopt,
                                            c.published);
        EXPECT_FALSE(db::in_open_transaction(conn));
        const db::Row r = row(id);
        // opt_text keeps NULL apart from an empty text, which the fifth and sixth cases depend on.
        EXPECT_EQ(r.opt_text("invoice_no"), c.after);
        EXPECT_EQ(r.text("einvoice_status"), "sent");
        EXPECT_EQ(r.text("einvoice_transaction_id"), "tx-1");
        EXPECT_EQ(r.text("einvoice_reservation_code"), "RC9");
        EXPECT_TRUE(r.is_null("einvoice_code_of_tax"));
    }

    // Every argument left out clears its column; another status is kept.
    const qint64 id = add_voucher(QStringLiteral("0000789"));
    // The invoice number is the exception to the clearing: left out here, it must still read
    // "0000789" afterwards, while the old transaction id becomes NULL.
    db::mark_voucher_einvoice_published(conn, id, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        QStringLiteral("pending"));
    const db::Row r = row(id);
    EXPECT_EQ(r.text("einvoice_status"), "pending");
    EXPECT_TRUE(r.is_null("einvoice_transaction_id"));
    EXPECT_EQ(r.text("invoice_no"), "0000789");

    // An unknown voucher changes nothing and is not an error.
    EXPECT_NO_THROW(db::mark_voucher_einvoice_published(conn, 999999, QStringLiteral("tx")));
}

}  // namespace

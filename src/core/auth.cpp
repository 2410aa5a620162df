#include "core/auth.h"

#include "core/app_clock.h"
#include "core/session.h"

#include <sodium.h>
#include <cstring>

#include <memory>
#include <stdexcept>

namespace auth {

const QStringList VALID_ROLES = {QStringLiteral("admin"), QStringLiteral("user"), QStringLiteral("viewer")};
const std::map<QString, int> CODE_VALIDITY_MINUTES = {{QStringLiteral("password_reset"), 15}};

namespace {

constexpr int SALT_BYTES = 16;
constexpr int KEY_BYTES = 32;
// Form of `expires_at` and of the time it is compared with.
const QString EXPIRY_FORMAT = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

const QString MSG_SHORT_PASSWORD = QStringLiteral("Mật khẩu cần ít nhất %1 ký tự.").arg(MIN_PASSWORD_LENGTH);
const QString MSG_BLANK_PASSWORD = QStringLiteral("Mật khẩu không được chỉ gồm khoảng trắng.");
const QString MSG_BAD_LOGIN = QStringLiteral("Tên đăng nhập hoặc mật khẩu không đúng.");
const QString MSG_ACCOUNT_NOT_FOUND = QStringLiteral("Không tìm thấy tài khoản hoặc email tương ứng.");
const QString MSG_WRONG_CODE = QStringLiteral("Mã xác nhận không đúng.");
const QString MSG_CODE_CANCELLED =
    QStringLiteral("Mã xác nhận không đúng. Mã đã bị hủy sau %1 lần nhập sai, vui lòng yêu cầu mã mới.")
        .arg(MAX_CODE_GUESSES);

// Passwords are hashed in Unicode NFC, so that Vietnamese typed with
// combining accents (some keyboard tools, pasted texts) and typed
// precomposed are the same password.
QString nfc(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// The PBKDF2 hash of the text as it is, in hexadecimal.
QString derive(const QString& text, const QString& salt) {
    return QString::fromLatin1(pbkdf2_hmac_sha256(text.toUtf8(), salt.toUtf8(), PBKDF2_ITERATIONS, KEY_BYTES).toHex());
}

void ensure_sodium() {
    // Thread-safe and idempotent; 1 means it was already initialised.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

QString random_salt() {
    ensure_sodium();
    QByteArray bytes(SALT_BYTES, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

bool constant_time_equal(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size()) return false;
    if (x.isEmpty()) return true;
    return sodium_memcmp(x.constData(), y.constData(), static_cast<size_t>(x.size())) == 0;
}

// The same row with `role` read through effective_role.
db::Row with_effective_role(const db::Row& row) {
    auto names = std::make_shared<QStringList>(row.columns());
    std::vector<QVariant> values;
    values.reserve(static_cast<size_t>(row.size()));
    for (int i = 0; i < row.size(); ++i) values.push_back(row[i]);
    const int role = names->indexOf(QStringLiteral("role"));
    if (role >= 0) values[static_cast<size_t>(role)] = effective_role(row.text(QStringLiteral("role")));
    return db::Row(names, std::move(values));
}

// The same row without the password hash and salt.
db::Row without_secrets(const db::Row& row) {
    auto names = std::make_shared<QStringList>();
    std::vector<QVariant> values;
    for (int i = 0; i < row.size(); ++i) {
        const QString& name = row.columns()[i];
        if (name == QLatin1String("password_hash") || name == QLatin1String("salt")) continue;
        names->append(name);
        values.push_back(row[i]);
    }
    return db::Row(names, std::move(values));
}

QString now_text() { return app_clock::now().toString(EXPIRY_FORMAT); }

// A reset code is stored as "<salt>$<PBKDF2 hash of the code>", never as
// typed: a copy of the data file does not give the code away, and trying
// every six-digit code against one costs days, not seconds, far beyond the
// code's life.
QString code_digest(const QString& code) {
    const QString salt = random_salt();
    return salt + QLatin1Char('$') + derive(code, salt);
}

bool code_matches(const QString& typed, const QString& stored) {
    const qsizetype cut = stored.indexOf(QLatin1Char('$'));
    if (cut <= 0) return false;  // a code of an older version, ended by the migration
    return constant_time_equal(derive(typed, stored.left(cut)), stored.mid(cut + 1));
}

// Stores a new hash and salt for the account; the callers have checked the
// right to change it.
void store_password(db::Connection& conn, qint64 user_id, const QString& new_password) {
    if (is_password_too_short(new_password)) throw AuthError(MSG_SHORT_PASSWORD);
    if (is_password_blank(new_password)) throw AuthError(MSG_BLANK_PASSWORD);
    const PasswordHash h = hash_password(new_password);
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("UPDATE users SET password_hash=?, salt=? WHERE id=?"), {h.hash, h.salt, user_id});
    tx.commit();
}

}  // namespace

// ================================================================ hashing

QByteArray pbkdf2_hmac_sha256(const QByteArray& password, const QByteArray& salt, int iterations, int key_length) {
    // The keyed HMAC state is made once and copied for every round, so a
    // round costs two compressions instead of re-deriving the padded key.
    crypto_auth_hmacsha256_state keyed;
    crypto_auth_hmacsha256_init(&keyed, reinterpret_cast<const unsigned char*>(password.constData()),
                                static_cast<size_t>(password.size()));
    constexpr int n = crypto_auth_hmacsha256_BYTES;
    QByteArray out;
    for (quint32 block = 1; out.size() < key_length; ++block) {
        const unsigned char index[4] = {static_cast<unsigned char>(block >> 24),
                                        static_cast<unsigned char>(block >> 16), static_cast<unsigned char>(block >> 8),
                                        static_cast<unsigned char>(block)};
        unsigned char u[n];
        unsigned char t[n];
        crypto_auth_hmacsha256_state st = keyed;
        crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(salt.constData()),
                                      static_cast<unsigned long long>(salt.size()));
        crypto_auth_hmacsha256_update(&st, index, 4);
        crypto_auth_hmacsha256_final(&st, u);
        std::memcpy(t, u, n);
        for (int i = 1; i < iterations; ++i) {
            st = keyed;
            crypto_auth_hmacsha256_update(&st, u, n);
            crypto_auth_hmacsha256_final(&st, u);
            for (int j = 0; j < n; ++j) t[j] ^= u[j];
        }
        out.append(reinterpret_cast<const char*>(t), n);
        sodium_memzero(u, n);
        sodium_memzero(t, n);
    }
    sodium_memzero(&keyed, sizeof keyed);
    return out.left(key_length);
}

PasswordHash hash_password(const QString& password, const std::optional<QString>& salt) {
    const QString used_salt = salt ? *salt : random_salt();
    return {derive(nfc(password), used_salt), used_salt};
}

bool verify_password(const QString& password, const QString& password_hash, const std::optional<QString>& salt) {
    // Without a salt a fresh one is drawn: the same work, and never a match.
    const QString used_salt = salt ? *salt : random_salt();
    const QString composed = nfc(password);
    if (constant_time_equal(derive(composed, used_salt), password_hash)) return true;
    // Hashes made before passwords were normalised hold the text in the form
    // it was typed then: precomposed, or with combining accents. A password
    // of letters without accents has one form only and costs one hash.
    const QString decomposed = password.normalized(QString::NormalizationForm_D);
    if (decomposed != composed && constant_time_equal(derive(decomposed, used_salt), password_hash)) return true;
    return password != composed && password != decomposed &&
           constant_time_equal(derive(password, used_salt), password_hash);
}

bool is_password_too_short(const QString& password) { return nfc(password).toUcs4().size() < MIN_PASSWORD_LENGTH; }

bool is_password_blank(const QString& password) { return password.trimmed().isEmpty(); }

void check_new_password(const QString& password) {
    if (is_password_too_short(password)) throw RefusalError(MSG_SHORT_PASSWORD);
    if (is_password_blank(password)) throw RefusalError(MSG_BLANK_PASSWORD);
}

QString effective_role(const QString& stored_role) {
    return VALID_ROLES.contains(stored_role) ? stored_role : QString::fromLatin1(FALLBACK_ROLE);
}

// ================================================================ accounts

namespace {

// True when the account is an active administrator and no other one is.
bool is_last_active_admin(db::Connection& conn, qint64 user_id) {
    return db::query_one(conn,
                         QStringLiteral("SELECT 1 FROM users u WHERE u.id=? AND u.role='admin' AND u.active<>0 "
                                        "AND NOT EXISTS (SELECT 1 FROM users o WHERE o.id<>u.id AND o.role='admin' "
                                        "AND o.active<>0)"),
                         {user_id})
        .has_value();
}

}  // namespace

void create_user(db::Connection& conn, const QString& username, const QString& password,
                 const NewUserOptions& options) {
    session::require_admin();
    db::Tx tx(conn);
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM users WHERE username=?"), {username}))
        throw RefusalError(QStringLiteral("Tên đăng nhập '%1' đã tồn tại.").arg(username));
    if (!VALID_ROLES.contains(options.role))
        throw RefusalError(QStringLiteral("Vai trò '%1' không hợp lệ (chỉ: %2).")
                               .arg(options.role, VALID_ROLES.join(QStringLiteral(", "))));
    check_new_password(password);

    const PasswordHash h = hash_password(password);
    db::exec(conn,
             QStringLiteral("INSERT INTO users (username, password_hash, salt, email, role, company_name, "
                            "tax_code, address, phone, active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {username, h.hash, h.salt, db::opt_value(options.email), options.role, db::opt_value(options.company_name),
              db::opt_value(options.tax_code), db::opt_value(options.address), db::opt_value(options.phone),
              options.active});
    tx.commit();
}

void delete_user(db::Connection& conn, qint64 user_id) {
    session::require_admin();
    if (user_id == ROOT_ADMIN_ID) throw AuthError(QStringLiteral("Không thể xóa tài khoản quản trị viên gốc (admin)."));
    // The session keeps the rights read at the login: the account in use
    // cannot take them away from itself.
    if (session::is_logged_in(user_id)) throw AuthError(QStringLiteral("Không thể xóa tài khoản đang đăng nhập."));
    db::Tx tx(conn);
    if (!db::query_one(conn, QStringLiteral("SELECT 1 FROM users WHERE id=?"), {user_id}))
        throw AuthError(QStringLiteral("Không tìm thấy tài khoản để xóa."));
    if (is_last_active_admin(conn, user_id))
        throw AuthError(QStringLiteral("Không thể xóa tài khoản quản trị viên cuối cùng đang hoạt động."));
    // The reset codes first: they refer to the account.
    db::exec(conn, QStringLiteral("DELETE FROM password_resets WHERE user_id=?"), {user_id});
    db::exec(conn, QStringLiteral("DELETE FROM users WHERE id=?"), {user_id});
    tx.commit();
}

void set_user_active(db::Connection& conn, qint64 user_id, bool active) {
    session::require_admin();
    if (!active && user_id == ROOT_ADMIN_ID)
        throw AuthError(QStringLiteral("Không thể khóa tài khoản quản trị viên gốc (admin)."));
    if (!active && session::is_logged_in(user_id))
        throw AuthError(QStringLiteral("Không thể khóa tài khoản đang đăng nhập."));
    db::Tx tx(conn);
    if (!db::query_one(conn, QStringLiteral("SELECT 1 FROM users WHERE id=?"), {user_id}))
        throw AuthError(QStringLiteral("Không tìm thấy tài khoản."));
    if (!active && is_last_active_admin(conn, user_id))
        throw AuthError(QStringLiteral("Không thể khóa tài khoản quản trị viên cuối cùng đang hoạt động."));
    db::exec(conn, QStringLiteral("UPDATE users SET active=? WHERE id=?"), {active ? 1 : 0, user_id});
    tx.commit();
}

db::Row authenticate(db::Connection& conn, const QString& username, const QString& password) {
    const auto row = db::query_one(conn, QStringLiteral("SELECT * FROM users WHERE username=?"), {username});
    if (!row) {
        // The same hashing as for a known account, so that the time taken
        // does not tell which user names exist.
        static const QString unknown_salt(32, QLatin1Char('0'));
        static const QString unknown_hash(64, QLatin1Char('0'));
        (void)verify_password(password, unknown_hash, unknown_salt);
        throw AuthError(MSG_BAD_LOGIN);
    }
    if (!verify_password(password, row->text(QStringLiteral("password_hash")), row->opt_text(QStringLiteral("salt"))))
        throw AuthError(MSG_BAD_LOGIN);
    if (row->integer(QStringLiteral("active")) == 0) throw AuthError(QStringLiteral("Tài khoản đã bị vô hiệu hóa."));
    return with_effective_role(*row);
}

void change_password(db::Connection& conn, qint64 user_id, const QString& old_password, const QString& new_password) {
    session::require_own_account_or_admin(user_id);
    const session::OwnWrite own;
    db::Tx tx(conn);
    const auto row = db::query_one(conn, QStringLiteral("SELECT password_hash, salt FROM users WHERE id=?"), {user_id});
    if (!row) throw AuthError(QStringLiteral("Không tìm thấy người dùng."));
    if (!verify_password(old_password, row->text(QStringLiteral("password_hash")),
                         row->opt_text(QStringLiteral("salt"))))
        throw AuthError(QStringLiteral("Mật khẩu hiện tại không đúng."));
    store_password(conn, user_id, new_password);
    tx.commit();
}

void set_password(db::Connection& conn, qint64 user_id, const QString& new_password) {
    session::require_own_account_or_admin(user_id);
    const session::OwnWrite own;
    store_password(conn, user_id, new_password);
}

bool uses_default_password(db::Connection& conn, const db::Row& user) {
    if (!user.has(QStringLiteral("username")) || user.text(QStringLiteral("username")) != QLatin1String(ADMIN_USERNAME))
        return false;
    const std::optional<QString> initial = db::get_setting(conn, QString::fromLatin1(INITIAL_ADMIN_HASH_KEY));
    if (!initial || initial->isEmpty()) return false;
    // The record may come without its hash (list_users): read the stored one.
    QString current;
    if (user.has(QStringLiteral("password_hash"))) {
        current = user.text(QStringLiteral("password_hash"));
    } else if (user.has(QStringLiteral("id"))) {
        current = db::scalar(conn, QStringLiteral("SELECT password_hash FROM users WHERE id=?"),
                             {user.integer(QStringLiteral("id"))})
                      .toString();
    }
    return !current.isEmpty() && constant_time_equal(current, *initial);
}

std::vector<db::Row> list_users(db::Connection& conn) {
    session::require_admin();
    std::vector<db::Row> out;
    for (const db::Row& row : db::query(conn, QStringLiteral("SELECT * FROM users ORDER BY username, id")))
        out.push_back(without_secrets(row));
    return out;
}

std::optional<db::Row> get_user(db::Connection& conn, qint64 user_id) {
    const auto row = db::query_one(conn, QStringLiteral("SELECT * FROM users WHERE id=?"), {user_id});
    if (!row) return std::nullopt;
    return without_secrets(*row);
}

// ================================================================ reset codes

db::Row _find_user_by_account(db::Connection& conn, const QString& username_or_email) {
    if (auto by_name = db::query_one(conn, QStringLiteral("SELECT * FROM users WHERE username=?"), {username_or_email}))
        return *by_name;
    if (!username_or_email.isEmpty()) {
        // An address names an account only when no other account shares it.
        const auto by_email = db::query(conn, QStringLiteral("SELECT * FROM users WHERE email=? ORDER BY id LIMIT 2"),
                                        {username_or_email});
        if (by_email.size() == 1) return by_email.front();
        if (by_email.size() > 1)
            throw AuthError(QStringLiteral("Email này dùng chung cho nhiều tài khoản, vui lòng nhập tên đăng nhập."));
    }
    throw AuthError(MSG_ACCOUNT_NOT_FOUND);
}

QString _generate_code(db::Connection& conn, const db::Row& user, const QString& purpose) {
    if (user.text(QStringLiteral("email")).isEmpty())
        throw AuthError(QStringLiteral("Tài khoản này chưa có email để nhận mã xác nhận."));
    ensure_sodium();
    const QString code = QStringLiteral("%1").arg(randombytes_uniform(1000000), 6, 10, QLatin1Char('0'));
    const auto it = CODE_VALIDITY_MINUTES.find(purpose);
    const int minutes = it != CODE_VALIDITY_MINUTES.end() ? it->second : DEFAULT_CODE_VALIDITY_MINUTES;
    const QString expires_at = app_clock::now().addSecs(qint64(minutes) * 60).toString(EXPIRY_FORMAT);

    db::Tx tx(conn);
    // A new code ends every code of the account still open.
    db::exec(conn, QStringLiteral("UPDATE password_resets SET used=1 WHERE user_id=? AND used=0"),
             {user.integer(QStringLiteral("id"))});
    db::exec(conn,
             QStringLiteral("INSERT INTO password_resets (user_id, code, purpose, expires_at) VALUES (?, ?, ?, ?)"),
             {user.integer(QStringLiteral("id")), code_digest(code), purpose, expires_at});
    tx.commit();
    return code;
}

bool _record_wrong_code(db::Connection& conn, qint64 user_id, const QString& purpose) {
    db::Tx tx(conn);
    db::exec(conn,
             QStringLiteral("UPDATE password_resets SET failed_attempts = failed_attempts + 1 "
                            "WHERE user_id=? AND purpose=? AND used=0"),
             {user_id, purpose});
    const int cancelled = db::exec(conn,
                                   QStringLiteral("UPDATE password_resets SET used=1 WHERE user_id=? AND purpose=? "
                                                  "AND used=0 AND failed_attempts >= ?"),
                                   {user_id, purpose, MAX_CODE_GUESSES});
    tx.commit();
    return cancelled > 0;
}

std::pair<db::Row, db::Row> _verify_code(db::Connection& conn, const QString& username_or_email, const QString& code,
                                         const QString& purpose) {
    // A code typed for no account (or for an address of several) is a wrong
    // code, as for an account: which names exist is not told.
    const db::Row user = [&] {
        try {
            return _find_user_by_account(conn, username_or_email);
        } catch (const AuthError&) {
            throw AuthError(MSG_WRONG_CODE);
        }
    }();
    // A new code ends the older ones: there is one open code, or a few.
    std::optional<db::Row> row;
    for (const db::Row& open : db::query(conn,
                                         QStringLiteral("SELECT * FROM password_resets WHERE user_id=? AND purpose=? "
                                                        "AND used=0 ORDER BY id DESC LIMIT ?"),
                                         {user.integer(QStringLiteral("id")), purpose, MAX_CODE_GUESSES})) {
        if (code_matches(code, open.text(QStringLiteral("code")))) {
            row = open;
            break;
        }
    }
    if (!row) {
        const bool cancelled = _record_wrong_code(conn, user.integer(QStringLiteral("id")), purpose);
        throw AuthError(cancelled ? MSG_CODE_CANCELLED : MSG_WRONG_CODE);
    }
    // Whole seconds on both sides: a code is still good during the second its
    // expiry names.
    if (now_text() > row->text(QStringLiteral("expires_at")))
        throw AuthError(QStringLiteral("Mã xác nhận đã hết hạn, vui lòng yêu cầu mã mới."));
    return {user, *row};
}

std::pair<db::Row, QString> generate_reset_code(db::Connection& conn, const QString& username_or_email) {
    db::Row user = _find_user_by_account(conn, username_or_email);
    QString code = _generate_code(conn, user, QString::fromLatin1(PURPOSE_PASSWORD_RESET));
    return {user, code};
}

std::optional<std::pair<QString, QString>> request_reset_code(db::Connection& conn, const QString& username_or_email) {
    std::optional<db::Row> user;
    try {
        user = _find_user_by_account(conn, username_or_email);
    } catch (const AuthError&) {
        return std::nullopt;  // no such account, or an address of several
    }
    if (user->text(QStringLiteral("email")).isEmpty()) return std::nullopt;
    QString code = _generate_code(conn, *user, QString::fromLatin1(PURPOSE_PASSWORD_RESET));
    return std::pair{user->text(QStringLiteral("email")), std::move(code)};
}

std::pair<db::Row, db::Row> verify_reset_code(db::Connection& conn, const QString& username_or_email,
                                              const QString& code) {
    return _verify_code(conn, username_or_email, code, QString::fromLatin1(PURPOSE_PASSWORD_RESET));
}

void reset_password_with_code(db::Connection& conn, const QString& username_or_email, const QString& code,
                              const QString& new_password) {
    // First outside the operation, so that a wrong code is counted (and
    // committed) even though the reset is refused; then again under the
    // write lock of the operation.
    verify_reset_code(conn, username_or_email, code);
    db::Tx tx(conn);
    const auto [user, code_row] = verify_reset_code(conn, username_or_email, code);
    // No session yet: the code is the proof that the account is the caller's.
    store_password(conn, user.integer(QStringLiteral("id")), new_password);
    // The reset spends this code and ends every other open code of the account.
    db::exec(conn, QStringLiteral("UPDATE password_resets SET used=1 WHERE user_id=? AND used=0"),
             {user.integer(QStringLiteral("id"))});
    tx.commit();
}

}  // namespace auth

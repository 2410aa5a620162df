#pragma once
// Login accounts: salted PBKDF2 password hashes, creating, deleting and
// authenticating accounts, changing passwords, and the six-digit codes with
// which a forgotten password is reset.
//
// Passwords are never stored: each account keeps a 32-character hexadecimal
// salt and the PBKDF2-HMAC-SHA256 hash of its password.

#include "core/db.h"
#include "core/errors.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace auth {

// The refusals of the account and reset-code operations. A kind of its own,
// not a RefusalError: create_user alone refuses with the general RefusalError,
// and a handler for one does not catch the other.
PALVERO_ERROR_KIND(AuthError);

inline constexpr int PBKDF2_ITERATIONS = 200000;
inline constexpr int MIN_PASSWORD_LENGTH = 6;
// "admin", "user", "viewer", in this order.
extern const QStringList VALID_ROLES;
// The role given to an account whose stored role is none of VALID_ROLES.
inline constexpr const char* FALLBACK_ROLE = "viewer";

inline constexpr const char* ADMIN_USERNAME = "admin";
inline constexpr qint64 ROOT_ADMIN_ID = 1;
// Settings key holding the password hash the administrator account was
// created with (never the password), so that the program can tell whether the
// initial password is still in use.
inline constexpr const char* INITIAL_ADMIN_HASH_KEY = "initial_admin_password_hash";

// ---------------------------------------------------------------- hashing

struct PasswordHash {
    QString hash;  // 64 lower-case hexadecimal characters
    QString salt;  // the salt text used
};

// PBKDF2-HMAC-SHA256 of the UTF-8 bytes of the password in Unicode NFC, with
// the salt text's UTF-8 bytes as salt. Without a salt (no value; an empty text is a given salt) a new
// one is drawn: 16 random bytes written as 32 lower-case hexadecimal characters.
PasswordHash hash_password(const QString& password, const std::optional<QString>& salt = std::nullopt);
// Compares in constant time. An absent salt never matches. A hash made
// before passwords were normalised (of the text as typed, with precomposed
// or combining accents) still matches.
bool verify_password(const QString& password, const QString& password_hash, const std::optional<QString>& salt);

// The raw derivation (RFC 8018), for the hash above.
QByteArray pbkdf2_hmac_sha256(const QByteArray& password, const QByteArray& salt, int iterations, int key_length);

// True for a password of fewer than MIN_PASSWORD_LENGTH characters (code
// points, not bytes).
bool is_password_too_short(const QString& password);
// True for a password of blanks only: no password.
bool is_password_blank(const QString& password);
// Refuses (RefusalError "Mật khẩu cần ít nhất 6 ký tự.") a password of fewer
// than MIN_PASSWORD_LENGTH characters (code points, not bytes), then one of
// blanks only ("Mật khẩu không được chỉ gồm khoảng trắng."); the setters of
// passwords refuse both as well.
void check_new_password(const QString& password);

// The role an account acts with: its stored role when it is one of
// VALID_ROLES, else "viewer" (an unknown or empty role gets the least rights).
QString effective_role(const QString& stored_role);

// ---------------------------------------------------------------- accounts

struct NewUserOptions {
    std::optional<QString> email;
    QString role = QStringLiteral("user");
    std::optional<QString> company_name;
    std::optional<QString> tax_code;
    std::optional<QString> address;
    std::optional<QString> phone;
    int active = 1;
};

// Refuses (RefusalError), in this order: a user name that exists, a role not
// in VALID_ROLES, a password shorter than MIN_PASSWORD_LENGTH (a null text
// counting as empty). Otherwise inserts the account with a new salt.
void create_user(db::Connection& conn, const QString& username, const QString& password,
                 const NewUserOptions& options = {});

// Refuses (AuthError) the root administrator (id 1), the logged-in account
// (its session keeps the rights read at the login), an id no account has and
// the last active administrator (no one could administer the program
// again); otherwise deletes the account's reset codes, then the account.
void delete_user(db::Connection& conn, qint64 user_id);

// Locks (`active` false: the account cannot log in) or unlocks the account.
// An administrator's operation. Refuses (AuthError) locking the root
// administrator (id 1), the logged-in account or the last active
// administrator, and an id no account has.
void set_user_active(db::Connection& conn, qint64 user_id, bool active);

// The account row with every column, its `role` read through effective_role.
// Refuses (AuthError) an unknown user name or a wrong password alike, then a
// disabled account. An unknown user name costs the same hashing as a known one.
db::Row authenticate(db::Connection& conn, const QString& username, const QString& password);

// Refuses (RefusalError session::NO_RIGHT_MESSAGE) another account than the
// logged-in user's unless the session is an administrator's; then (AuthError)
// an unknown account, a wrong old password and a new password shorter than
// MIN_PASSWORD_LENGTH.
void change_password(db::Connection& conn, qint64 user_id, const QString& old_password, const QString& new_password);

// Refuses (RefusalError session::NO_RIGHT_MESSAGE) another account than the
// logged-in user's unless the session is an administrator's; then (AuthError)
// a new password shorter than MIN_PASSWORD_LENGTH. An id no account has
// changes nothing. (The reset by code, before any login, needs no session.)
void set_password(db::Connection& conn, qint64 user_id, const QString& new_password);

// True while the account "admin" still has the password hash made when it was
// created at the first start.
bool uses_default_password(db::Connection& conn, const db::Row& user);

// Every account by user name, without its password hash and salt: the
// administrator's list (refused to any other role, RefusalError).
std::vector<db::Row> list_users(db::Connection& conn);
// The account with this id, without its password hash and salt.
std::optional<db::Row> get_user(db::Connection& conn, qint64 user_id);

// ---------------------------------------------------------------- reset codes

inline constexpr const char* PURPOSE_PASSWORD_RESET = "password_reset";
// Minutes of validity of a code by its purpose.
extern const std::map<QString, int> CODE_VALIDITY_MINUTES;
inline constexpr int DEFAULT_CODE_VALIDITY_MINUTES = 15;
// Wrong codes tried against an account after which its open codes die.
inline constexpr int MAX_CODE_GUESSES = 5;

// The account with this user name; failing that, the one account with this
// e-mail address. Refuses (AuthError) when there is none, or when the address
// belongs to several accounts.
db::Row _find_user_by_account(db::Connection& conn, const QString& username_or_email);
// Issues a six-digit code for the account and stores its salted hash (never
// the code), ending every other open code of the account; refuses (AuthError)
// an account without e-mail address.
QString _generate_code(db::Connection& conn, const db::Row& user, const QString& purpose);
// The account and its latest unused code row whose hash is that of this code text;
// refuses (AuthError) a wrong code and an expired one, and a code typed for
// no account (or for an address of several) as a wrong code. A wrong code counts
// one failed guess against the account's open codes of the purpose
// (_record_wrong_code); nothing else is written.
std::pair<db::Row, db::Row> _verify_code(db::Connection& conn, const QString& username_or_email, const QString& code,
                                         const QString& purpose);
// Counts one wrong guess against every open code of the account for the
// purpose; a code that reaches MAX_CODE_GUESSES wrong guesses is spent.
// Returns whether a code was spent just now. Commits when no outer
// transaction is open.
bool _record_wrong_code(db::Connection& conn, qint64 user_id, const QString& purpose);

// The account and a new reset code, committed before it is returned.
std::pair<db::Row, QString> generate_reset_code(db::Connection& conn, const QString& username_or_email);
// The reset screen's request, which answers alike whatever was typed, as the
// login does: the account's address and a new code (as generate_reset_code)
// when `username_or_email` names an account that has an address; no value,
// writing nothing, when it names none, an address of several accounts, or an
// account without address.
std::optional<std::pair<QString, QString>> request_reset_code(db::Connection& conn, const QString& username_or_email);
std::pair<db::Row, db::Row> verify_reset_code(db::Connection& conn, const QString& username_or_email,
                                              const QString& code);
// Verifies the code, then sets the new password and spends every open code
// of the account, as one operation: a refusal leaves the password and the
// codes as they were, but for the wrong guess it counts.
void reset_password_with_code(db::Connection& conn, const QString& username_or_email, const QString& code,
                              const QString& new_password);

}  // namespace auth

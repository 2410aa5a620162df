// Remembered logins, e-invoice provider settings and e-invoice publication.
#include "core/db_credentials.h"

#include "core/secure_storage.h"
#include "core/session.h"

#include <QHash>

namespace db {
namespace {

// The stored values of `keys`, by key; a key without a row is absent and a
// row without a value reads as the empty text.
QHash<QString, QString> read_keys(Connection& conn, const QStringList& keys) {
    Params params;
    // placeholders() also fills `params` with the keys while it builds the marks, so it has to run
    // before the query that binds them.
    const QString marks = placeholders(keys, params);
    QHash<QString, QString> values;
    for (const Row& row :
         query(conn, QStringLiteral("SELECT key, value FROM settings WHERE key IN (%1)").arg(marks), params))
        values.insert(row.text(QStringLiteral("key")), row.text(QStringLiteral("value")));
    return values;
}

// Reads both rows in one query and has three outcomes: the pair, nothing, or nothing with `lost`
// set. A stored password without a user name counts as nothing stored, not as lost, because the
// emptiness test comes before the decryption.
CredentialPair read_pair(Connection& conn, const QString& user_key, const QString& password_key) {
    const auto values = read_keys(conn, {user_key, password_key});
    const QString username = values.value(user_key);
    const QString stored = values.value(password_key);
    if (username.isEmpty() || stored.isEmpty()) return {};
    QString password = secure_storage::decrypt(stored);
    // An empty result for a non-empty stored text is taken as a failed decryption. The user name
    // is then withheld too, so a caller never gets half a pair.
    if (password.isEmpty()) return {std::nullopt, std::nullopt, true};
    return {username, std::move(password)};
}

// Both rows go in one statement; a key that has no row simply matches nothing, so clearing twice
// is harmless.
void clear_pair(Connection& conn, const QString& user_key, const QString& password_key) {
    Tx tx(conn);
    exec(conn, QStringLiteral("DELETE FROM settings WHERE key IN (?, ?)"), {user_key, password_key});
    tx.commit();
}

bool store_pair(Connection& conn, const QString& user_key, const QString& password_key, const QString& username,
                const QString& password) {
    // Encrypts before any transaction is opened, so the failure branch can leave the writing to
    // clear_pair(), which opens its own.
    const QString stored = secure_storage::encrypt(password);
    // The second test keeps an empty password from counting as a failure: it is stored and the
    // result is true, though read_pair() later reports nothing if the stored text is empty.
    if (stored.isEmpty() && !password.isEmpty()) {
        // No protection on this system: remember nothing rather than keep
        // a readable password or an older pair that no longer matches.
        clear_pair(conn, user_key, password_key);
        return false;
    }
    // One transaction for both rows, so a new user name can't end up beside the password of the
    // previous one.
    Tx tx(conn);
    set_setting(conn, user_key, username);
    set_setting(conn, password_key, stored);
    tx.commit();
    return true;
}

// `index` is a position in VIETTEL_SETTINGS_KEYS, 0 to 5; at() throws std::out_of_range for
// anything else.
QString viettel_key(int index) { return QString::fromLatin1(VIETTEL_SETTINGS_KEYS.at(index).second); }

}  // namespace

CredentialPair get_remembered_login(Connection& conn) {
    session::require_no_user();
    return read_pair(conn, REMEMBER_LOGIN_USERNAME_KEY, REMEMBER_LOGIN_PASSWORD_KEY);
}

bool set_remembered_login(Connection& conn, const QString& username, const QString& password) {
    return store_pair(conn, REMEMBER_LOGIN_USERNAME_KEY, REMEMBER_LOGIN_PASSWORD_KEY, username, password);
}

void clear_remembered_login(Connection& conn) {
    clear_pair(conn, REMEMBER_LOGIN_USERNAME_KEY, REMEMBER_LOGIN_PASSWORD_KEY);
}

CredentialPair get_gdt_credentials(Connection& conn) {
    session::require_role(session::WRITER_ROLES, session::NO_RIGHT_MESSAGE);
    return read_pair(conn, GDT_USERNAME_KEY, GDT_PASSWORD_KEY);
}

// A false result also means that a pair stored earlier is gone, since store_pair() clears both
// rows when it can't protect the password.
bool set_gdt_credentials(Connection& conn, const QString& username, const QString& password) {
    return store_pair(conn, GDT_USERNAME_KEY, GDT_PASSWORD_KEY, username, password);
}

void clear_gdt_credentials(Connection& conn) { clear_pair(conn, GDT_USERNAME_KEY, GDT_PASSWORD_KEY); }

// Fetches the six rows at once, then assigns them by position. The indexes 0 to 5 below are tied
// to the order of VIETTEL_SETTINGS_KEYS, so reordering that table means changing them here and in
// the setter's array.
ViettelSettings get_viettel_einvoice_settings(Connection& conn) {
    session::require_role(session::WRITER_ROLES, session::NO_RIGHT_MESSAGE);
    QStringList keys;
    for (int i = 0; i < static_cast<int>(VIETTEL_SETTINGS_KEYS.size()); ++i) keys << viettel_key(i);
    const auto values = read_keys(conn, keys);

    ViettelSettings s;
    s.username = values.value(viettel_key(0));
    const QString stored = values.value(viettel_key(1));
    s.password = stored.isEmpty() ? QString() : secure_storage::decrypt(stored);
    // Tells "never entered" from "unreadable": with no stored text the flag stays false, while a
    // stored text that decrypts to nothing sets it.
    s.password_lost = !stored.isEmpty() && s.password.isEmpty();
    s.supplier_tax_code = values.value(viettel_key(2));
    s.template_code = values.value(viettel_key(3));
    s.invoice_series = values.value(viettel_key(4));
    s.base_url = values.value(viettel_key(5));
    // An address saved as empty falls back as well, so clearing the field brings the default back.
    if (s.base_url.isEmpty()) s.base_url = QString::fromLatin1(VIETTEL_DEFAULT_BASE_URL);
    return s;
}

bool set_viettel_einvoice_settings(Connection& conn, const QString& username, const QString& password,
                                   const QString& supplier_tax_code, const QString& template_code,
                                   const QString& invoice_series, const QString& base_url) {
    // Checked before anything is encrypted or written, so a refused call leaves the settings as
    // they were.
    session::require_admin();
    // An empty stored text for a non-empty password means it could not be
    // protected: the password is then not kept.
    const QString stored = secure_storage::encrypt(password);
    // Same order as VIETTEL_SETTINGS_KEYS, with the protected text, not the password, at position
    // 1. The loop below runs over the key table's size, so a key added there needs a value here,
    // or the loop reads past the end.
    const QString values[] = {username, stored, supplier_tax_code, template_code, invoice_series, base_url};
    Tx tx(conn);
    for (int i = 0; i < static_cast<int>(VIETTEL_SETTINGS_KEYS.size()); ++i)
        set_setting(conn, viettel_key(i), values[i]);
    tx.commit();
    // An empty password gives true, as there was nothing to protect. On false the old password has
    // been overwritten with the empty text.
    return password.isEmpty() || !stored.isEmpty();
}

void mark_voucher_einvoice_published(Connection& conn, qint64 voucher_id, const std::optional<QString>& transaction_id,
                                     const std::optional<QString>& reservation_code,
                                     const std::optional<QString>& code_of_tax,
                                     const std::optional<QString>& invoice_no, const QString& status) {
    Tx tx(conn);
    // A missing and an empty invoice number are treated alike: the other branch leaves the
    // invoice_no column out of the update.
    if (invoice_no && !invoice_no->isEmpty()) {
        // NULLIF turns an empty invoice_no into NULL and COALESCE then takes the new number: '' or
        // NULL with "125" becomes "125", while "88" stays "88".
        exec(conn,
             QStringLiteral("UPDATE vouchers SET einvoice_status=?, einvoice_transaction_id=?, "
                            "einvoice_reservation_code=?, einvoice_code_of_tax=?, "
                            "invoice_no=COALESCE(NULLIF(invoice_no, ''), ?) WHERE id=?"),
             {status, opt_value(transaction_id), opt_value(reservation_code), opt_value(code_of_tax), *invoice_no,
              voucher_id});
    } else {
        exec(conn,
             QStringLiteral("UPDATE vouchers SET einvoice_status=?, einvoice_transaction_id=?, "
                            "einvoice_reservation_code=?, einvoice_code_of_tax=? WHERE id=?"),
             {status, opt_value(transaction_id), opt_value(reservation_code), opt_value(code_of_tax), voucher_id});
    }
    tx.commit();
}

}  // namespace db

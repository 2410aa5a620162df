#pragma once
// Credentials kept in the settings: the remembered login, the tax-portal
// login and the e-invoice provider settings, each password in the protected
// form of secure_storage; and the publication result of a sales e-invoice.

#include "core/db.h"

#include <array>
#include <utility>

namespace db {

inline constexpr const char* REMEMBER_LOGIN_USERNAME_KEY = "remember_login_username";
inline constexpr const char* REMEMBER_LOGIN_PASSWORD_KEY = "remember_login_password_b64";
inline constexpr const char* GDT_USERNAME_KEY = "gdt_lookup_username";
inline constexpr const char* GDT_PASSWORD_KEY = "gdt_lookup_password_b64";

// Field of ViettelSettings -> settings key, in the order of reading and writing.
inline constexpr std::array<std::pair<const char*, const char*>, 6> VIETTEL_SETTINGS_KEYS = {{
    {"username", "viettel_einvoice_username"},
    {"password_b64", "viettel_einvoice_password_b64"},
    {"supplier_tax_code", "viettel_einvoice_supplier_tax_code"},
    {"template_code", "viettel_einvoice_template_code"},
    {"invoice_series", "viettel_einvoice_invoice_series"},
    {"base_url", "viettel_einvoice_base_url"},
}};

// The provider's public interface address, used when none is stored.
inline constexpr const char* VIETTEL_DEFAULT_BASE_URL = "https://api-vinvoice.viettel.vn";

// A remembered (user name, password), or (no value, no value); `lost` when a
// password is stored that can no longer be read (secure_storage::is_lost),
// which the screen says, so that it is entered again.
struct CredentialPair {
    std::optional<QString> username;
    std::optional<QString> password;
    bool lost = false;
};

// The e-invoice provider settings of the installation; `password` is the
// plain password, never its stored form.
struct ViettelSettings {
    QString username;
    QString password;
    QString supplier_tax_code;
    QString template_code;
    QString invoice_series;
    QString base_url;
    bool password_lost = false;  // a stored password that can no longer be read
};

// The setters below return whether the password is kept: false when a
// non-empty password could not be protected on this system, in which case no
// password is stored (a readable password is never written).

// The getters hand out clear passwords, so each is the right only of the
// screens that use it, and refuses (RefusalError session::NO_RIGHT_MESSAGE)
// any other session: the remembered login is read by the login screen alone,
// before anybody is logged in; the tax-portal login (the invoice downloads)
// and the e-invoice provider settings (the publication, the administrator's
// settings screen) by the roles that write, session::WRITER_ROLES.

// The remembered login of the login dialog; (no value, no value) when nothing
// usable is stored (no user name, no password, or one that cannot be read).
CredentialPair get_remembered_login(Connection& conn);
// Stores the pair. When the password cannot be protected the pair is cleared
// instead, so no login is remembered.
bool set_remembered_login(Connection& conn, const QString& username, const QString& password);
void clear_remembered_login(Connection& conn);

// The tax-portal login, the same way.
CredentialPair get_gdt_credentials(Connection& conn);
bool set_gdt_credentials(Connection& conn, const QString& username, const QString& password);
void clear_gdt_credentials(Connection& conn);

// Never fails for missing keys: empty texts, the default base address.
ViettelSettings get_viettel_einvoice_settings(Connection& conn);
// Stores the six settings as passed. When the password cannot be protected
// the other five are still stored and the password is left empty. An
// administrator's setting: refuses (RefusalError session::NO_RIGHT_MESSAGE)
// any other session.
bool set_viettel_einvoice_settings(Connection& conn, const QString& username, const QString& password,
                                   const QString& supplier_tax_code, const QString& template_code,
                                   const QString& invoice_series, const QString& base_url);

// Records the provider's answer on the voucher. All four publication columns
// are written (no value clears one); the invoice number only fills an empty
// one, never replaces a number the user typed.
void mark_voucher_einvoice_published(Connection& conn, qint64 voucher_id,
                                     const std::optional<QString>& transaction_id = std::nullopt,
                                     const std::optional<QString>& reservation_code = std::nullopt,
                                     const std::optional<QString>& code_of_tax = std::nullopt,
                                     const std::optional<QString>& invoice_no = std::nullopt,
                                     const QString& status = QStringLiteral("sent"));

}  // namespace db

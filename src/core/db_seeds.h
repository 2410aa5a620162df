#pragma once
// The rows a database needs before anyone can work in it: the chart of
// accounts with the clearing account of the opening balances, the default
// warehouses, currencies, the two small dictionaries and the administrator
// account. init_db runs every seed at each start, in the order below; each
// fills its table only while it holds no row at all, or adds one fixed code
// only while that code is missing, so that a database in use is left as it is.

#include "core/db.h"

#include <QString>

#include <functional>
#include <optional>

namespace db {

// The initial password of the account "admin" and its optional e-mail
// address (where its reset codes go). Nothing of it is built into the program.
struct InitialAdmin {
    QString password;
    std::optional<QString> email;
};

// Asked when a start finds no account and the environment gives no password.
// No value means the user declined: no administrator, the start stops.
using InitialAdminProvider = std::function<std::optional<InitialAdmin>()>;
// Installs the provider (the program installs its set-up dialog); an empty
// function removes it.
void set_initial_admin_provider(InitialAdminProvider provider);

// For unattended installations: the initial administrator's password and
// e-mail address, read by seed_admin before it asks the provider.
inline constexpr const char* ADMIN_PASSWORD_ENV = "PALVERO_ADMIN_PASSWORD";
inline constexpr const char* ADMIN_EMAIL_ENV = "PALVERO_ADMIN_EMAIL";
// Moves the two variables, where set, out of the process's environment into
// the program's memory, so that no program started later (the browser, the
// PDF reader) inherits the password. The start calls it first, before any
// other thread runs; seed_admin calls it too, and uses what was taken once
// (an administrator made from it) or drops it (the accounts exist).
void take_initial_admin_from_environment();

// Each commits its own rows, all or nothing. The first three must run in this
// order: seed_accounts copies the chart only into an empty `accounts` table.
void seed_accounts(Connection& conn);
void ensure_equity_detail_accounts(Connection& conn);
void seed_clearing_account(Connection& conn);
void seed_default_warehouse(Connection& conn);
void seed_currencies(Connection& conn);
void seed_cost_elements(Connection& conn);
void seed_transaction_types(Connection& conn);
// Only on an empty `users` table: creates "admin" (role "admin") from the
// environment variables when the password one is set, else from the provider.
// Only a password from the environment is remembered as the initial one
// (auth::uses_default_password), which the login warns about until changed.
// Refuses (RefusalError) when neither gives a password or the password breaks
// the password rules; nothing is written then.
void seed_admin(Connection& conn);

}  // namespace db

#pragma once
// The session: who is logged in, for the logic that changes the period lock,
// the user accounts, the backups or the settings of the administrator's
// screens. Those operations refuse a caller whose
// role does not allow them; the menus hiding an entry is not enough.
//
// Start-up work that runs before anyone logs in (the seeds creating the first
// administrator) runs inside a SystemScope, which allows everything.

#include "core/db.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace session {

// The logged-in user's row (its role already the effective one); start-up
// sets it right after the login.
void set_user(const db::Row& user);
void clear();
std::optional<db::Row> user();
// The role of the logged-in user; the empty text when nobody is logged in.
QString role();
QString username();
// True when `user_id` is the logged-in account.
bool is_logged_in(qint64 user_id);

// The roles that write and act in the company's name (its letters, its
// e-invoices, its tax-portal login); every other role only reads.
inline const QStringList WRITER_ROLES = {QStringLiteral("admin"), QStringLiteral("user")};

// Whether a SystemScope is active or the logged-in user's role is one of
// `roles` (what a screen asks before it offers an action).
bool has_role(const QStringList& roles);
// Refuses (RefusalError carrying `message`) unless has_role(roles).
void require_role(const QStringList& roles, const QString& message);

// Refuses (RefusalError NO_RIGHT_MESSAGE) once anybody is logged in, unless
// a SystemScope is active: what only the login screen reads, before any
// session.
void require_no_user();

// require_role({"admin"}, NO_RIGHT_MESSAGE): the operations of the
// administrator's screens.
void require_admin();

// Refuses (RefusalError NO_RIGHT_MESSAGE) unless a SystemScope is active, the
// logged-in user is the account `user_id`, or the logged-in user is an
// administrator: what a user may change of an account is its own.
void require_own_account_or_admin(qint64 user_id);

// Refuses (RefusalError NO_RIGHT_MESSAGE) a write under the session of an
// account that only reads (a "viewer", or any role that is neither "admin" nor
// "user"), unless a SystemScope or an OwnWrite is active. Nobody logged in
// (start-up, the login, the reset of a password by code) is not refused. The
// transaction guard calls it as each write transaction begins, so that no
// writer of the logic stores anything for a viewer, whatever screen calls it.
void require_writer();
// Whether require_writer() would let a write through.
bool may_write();

// The message for a caller without the right.
inline const QString NO_RIGHT_MESSAGE = QStringLiteral("Tài khoản của bạn không có quyền thực hiện thao tác này.");

class SystemScope {
public:
    SystemScope();
    ~SystemScope();
    SystemScope(const SystemScope&) = delete;
    SystemScope& operator=(const SystemScope&) = delete;
};

// The writes a viewer makes of his own, each holding an OwnWrite around its
// transaction: his password (auth::change_password, auth::set_password under
// their own check), his screen settings (db::set_font_size, the size of the
// screens' dialog), and what the program notes for itself on his behalf (the
// date of the last automatic backup, the update check's notes, the one-time
// offer of sample data having been made). Nothing else.
class OwnWrite {
public:
    OwnWrite();
    ~OwnWrite();
    OwnWrite(const OwnWrite&) = delete;
    OwnWrite& operator=(const OwnWrite&) = delete;
};

}  // namespace session

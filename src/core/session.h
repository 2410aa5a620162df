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

// Refuses (RefusalError carrying `message`) unless a SystemScope is active or
// the logged-in user's role is one of `roles`.
void require_role(const QStringList& roles, const QString& message);

// require_role({"admin"}, NO_RIGHT_MESSAGE): the operations of the
// administrator's screens.
void require_admin();

// Refuses (RefusalError NO_RIGHT_MESSAGE) unless a SystemScope is active, the
// logged-in user is the account `user_id`, or the logged-in user is an
// administrator: what a user may change of an account is its own.
void require_own_account_or_admin(qint64 user_id);

// The message for a caller without the right.
inline const QString NO_RIGHT_MESSAGE = QStringLiteral("Tài khoản của bạn không có quyền thực hiện thao tác này.");

class SystemScope {
public:
    SystemScope();
    ~SystemScope();
    SystemScope(const SystemScope&) = delete;
    SystemScope& operator=(const SystemScope&) = delete;
};

}  // namespace session

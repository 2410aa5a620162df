#pragma once
// The session: who is logged in, for the logic that changes the period lock,
// the user accounts or the backups. Those operations refuse a caller whose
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

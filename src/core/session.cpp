#include "core/session.h"

#include "core/errors.h"

namespace session {
namespace {
std::optional<db::Row> current;
int system_depth = 0;
}  // namespace

void set_user(const db::Row& user) { current = user; }
void clear() { current.reset(); }
std::optional<db::Row> user() { return current; }

QString role() {
    if (!current || !current->has(QStringLiteral("role"))) return QString();
    return current->text(QStringLiteral("role"));
}

QString username() {
    if (!current || !current->has(QStringLiteral("username"))) return QString();
    return current->text(QStringLiteral("username"));
}

void require_role(const QStringList& roles, const QString& message) {
    if (system_depth > 0) return;
    if (!current || !roles.contains(role())) throw RefusalError(message);
}

void require_admin() { require_role({QStringLiteral("admin")}, NO_RIGHT_MESSAGE); }

void require_own_account_or_admin(qint64 user_id) {
    if (system_depth == 0 && current && current->has(QStringLiteral("id")) &&
        current->integer(QStringLiteral("id")) == user_id)
        return;
    require_admin();
}

SystemScope::SystemScope() { ++system_depth; }
SystemScope::~SystemScope() { --system_depth; }

}  // namespace session

/*
 * Holds the logged-in account's row for the whole process and answers from it what a caller may
 * do. Logging in also reduces the row's role to one atomic flag, so the write check never touches
 * the row and can run on any thread. Two nesting counters, raised while a scope object lives, lift
 * the refusals: a SystemScope those of roles and writes, an OwnWrite only that of writes.
 */
#include "core/session.h"

#include "core/errors.h"

#include <atomic>

namespace session {
namespace {
std::optional<db::Row> current;
std::atomic<int> system_depth = 0;
// Read by the transaction guard of any thread: whether the logged-in account
// may write at all.
std::atomic<bool> read_only_session = false;
// Counted per thread: an OwnWrite held on one thread lets no write of another thread through.
thread_local int own_write_depth = 0;

bool writing_role(const QString& role) { return WRITER_ROLES.contains(role); }
}  // namespace

void set_user(const db::Row& user) {
    current = user;
    // role() reads `current`, so the row must be stored first. A row without a role gives the
    // empty text, which is no writing role, and the session only reads.
    read_only_session = !writing_role(role());
}
void clear() {
    current.reset();
    read_only_session = false;
}
std::optional<db::Row> user() { return current; }

QString role() {
    if (!current || !current->has(QStringLiteral("role"))) return QString();
    return current->text(QStringLiteral("role"));
}

QString username() {
    if (!current || !current->has(QStringLiteral("username"))) return QString();
    return current->text(QStringLiteral("username"));
}

bool is_logged_in(qint64 user_id) {
    return current && current->has(QStringLiteral("id")) && current->integer(QStringLiteral("id")) == user_id;
}

bool has_role(const QStringList& roles) { return system_depth > 0 || (current && roles.contains(role())); }

void require_role(const QStringList& roles, const QString& message) {
    if (!has_role(roles)) throw RefusalError(message);
}

void require_no_user() {
    if (system_depth == 0 && current) throw RefusalError(NO_RIGHT_MESSAGE);
}

void require_admin() { require_role({QStringLiteral("admin")}, NO_RIGHT_MESSAGE); }

void require_own_account_or_admin(qint64 user_id) {
    if (system_depth == 0 && current && current->has(QStringLiteral("id")) &&
        current->integer(QStringLiteral("id")) == user_id)
        return;
    require_admin();
}

bool may_write() { return !read_only_session || system_depth > 0 || own_write_depth > 0; }

void require_writer() {
    if (!may_write()) throw RefusalError(NO_RIGHT_MESSAGE);
}

SystemScope::SystemScope() { ++system_depth; }
SystemScope::~SystemScope() { --system_depth; }

OwnWrite::OwnWrite() { ++own_write_depth; }
OwnWrite::~OwnWrite() { --own_write_depth; }

}  // namespace session

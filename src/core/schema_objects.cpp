#include "core/schema_objects.h"

#include "core/outside_text.h"

#include <QHash>

#include <algorithm>

namespace schema_objects {
namespace {

constexpr int LISTED = 20;
constexpr qsizetype NAME_SHOWN = 80;

std::vector<Object> objects_of(db::Connection& conn) {
    std::vector<Object> out;
    for (const db::Row& r : db::query(conn, QStringLiteral("SELECT type, name, sql FROM sqlite_master "
                                                           "WHERE type IN ('trigger', 'view', 'index') "
                                                           "AND sql IS NOT NULL ORDER BY name, type")))
        out.push_back({r.text(QStringLiteral("type")), r.text(QStringLiteral("name")), r.text(QStringLiteral("sql"))});
    return out;
}

bool same(const Object& a, const Object& b) { return a.type == b.type && a.name == b.name && a.sql == b.sql; }

// A name read from the file, as an identifier of a statement.
QString quoted_name(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString drop_statement(const Object& o) {
    const QString kind = o.type == QLatin1String("trigger") ? QStringLiteral("TRIGGER")
                         : o.type == QLatin1String("view")  ? QStringLiteral("VIEW")
                                                            : QStringLiteral("INDEX");
    return QStringLiteral("DROP %1 IF EXISTS %2").arg(kind, quoted_name(o.name));
}

}  // namespace

const std::vector<Object>& program_objects() {
    // What a new file gets: the schema script, then the migration.
    static const std::vector<Object> objects = [] {
        auto model = db::get_connection(QStringLiteral(":memory:"));
        db::exec_script(*model, QString::fromUtf8(db::SCHEMA));
        db::migrate(*model);
        return objects_of(*model);
    }();
    return objects;
}

Differences compare(db::Connection& conn) {
    const std::vector<Object>& own = program_objects();
    QHash<QString, const Object*> own_by_name;
    for (const Object& o : own) own_by_name.insert(o.name, &o);
    const std::vector<Object> present = objects_of(conn);
    QHash<QString, const Object*> present_by_name;
    for (const Object& o : present) present_by_name.insert(o.name, &o);

    Differences d;
    for (const Object& o : present) {
        const Object* mine = own_by_name.value(o.name);
        if (!mine || !same(*mine, o)) d.foreign.push_back(o);
    }
    for (const Object& o : own) {
        const Object* theirs = present_by_name.value(o.name);
        if (!theirs || !same(*theirs, o)) d.missing.push_back(o);
    }
    return d;
}

QString listing(const std::vector<Object>& objects) {
    QStringList lines;
    for (size_t i = 0; i < objects.size() && i < static_cast<size_t>(LISTED); ++i)
        lines << QStringLiteral("%1 %2").arg(objects[i].type,
                                             outside_text::quoted(outside_text::cleaned(objects[i].name), NAME_SHOWN));
    if (objects.size() > static_cast<size_t>(LISTED))
        lines << QStringLiteral("… và %1 đối tượng khác").arg(objects.size() - LISTED);
    return lines.join(QLatin1Char('\n'));
}

std::vector<Object> rebuild(db::Connection& conn) {
    db::Tx tx(conn);
    const Differences d = compare(conn);
    if (d.empty()) return {};
    // A trigger first, so that no dropped index or view is named by one left.
    std::vector<Object> dropped = d.foreign;
    std::stable_sort(dropped.begin(), dropped.end(), [](const Object& a, const Object& b) {
        return (a.type == QLatin1String("trigger")) > (b.type == QLatin1String("trigger"));
    });
    for (const Object& o : dropped) db::exec_script(conn, drop_statement(o));
    for (const Object& o : d.missing) db::exec_script(conn, o.sql);
    tx.commit();
    return d.foreign;
}

std::optional<QString> rebuild_at_start(db::Connection& conn) {
    const bool stamped = db::scalar(conn, QStringLiteral("PRAGMA application_id")).toLongLong() == db::APPLICATION_ID;
    const std::vector<Object> dropped = rebuild(conn);
    if (dropped.empty() || !stamped) return std::nullopt;
    return MSG_REBUILT_AT_START.arg(listing(dropped));
}

}  // namespace schema_objects

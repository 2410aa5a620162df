/*
 * Works out in memory which triggers, views, indexes and tables a new data file gets, and holds an
 * open file against that model. compare() sorts the differing triggers, views and indexes into
 * three lists, from which rebuild() drops and creates; rebuild_at_start() wraps that with the
 * audit row and the message for the user. Tables go another way: table_differences() only reads,
 * and refuse_foreign_tables() turns a non-empty result into an exception. Both ways share the one
 * model, built on first use and constant afterwards.
 */
#include "core/schema_objects.h"

#include "core/outside_text.h"
#include "core/release_objects.h"
#include "core/schema_tables.h"

#include <QDir>
#include <QHash>
#include <QMap>

#include <algorithm>

namespace schema_objects {
namespace {

// Bounds both listings: objects in listing(), single differences (not tables) in table_listing().
constexpr int LISTED = 20;
constexpr qsizetype NAME_SHOWN = 80;
constexpr qsizetype DIFFERENCE_SHOWN = 200;

// Automatic indexes of UNIQUE and PRIMARY KEY constraints have a NULL sql and are left out: they
// belong to their table and the engine refuses to drop them. The ordering by name carries through
// to every list built from this one.
std::vector<Object> objects_of(db::Connection& conn) {
    std::vector<Object> out;
    for (const db::Row& r : db::query(conn, QStringLiteral("SELECT type, name, sql FROM sqlite_master "
                                                           "WHERE type IN ('trigger', 'view', 'index') "
                                                           "AND sql IS NOT NULL ORDER BY name, type")))
        out.push_back({r.text(QStringLiteral("type")), r.text(QStringLiteral("name")), r.text(QStringLiteral("sql"))});
    return out;
}

// The statement is compared character by character, so even a different space or letter case makes
// an object differ.
bool same(const Object& a, const Object& b) { return a.type == b.type && a.name == b.name && a.sql == b.sql; }

// A name read from the file, as an identifier of a statement.
QString quoted_name(const QString& name) {
    // Doubling the inner quotes keeps the whole name one identifier: a"b becomes "a""b". The
    // replace works on a copy, since it changes its string in place.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString drop_statement(const Object& o) {
    const QString kind = o.type == QLatin1String("trigger") ? QStringLiteral("TRIGGER")
                         : o.type == QLatin1String("view")  ? QStringLiteral("VIEW")
                                                            : QStringLiteral("INDEX");
    return QStringLiteral("DROP %1 IF EXISTS %2").arg(kind, quoted_name(o.name));
}

}  // namespace

namespace {

// What a new file gets (the schema script, then the migration), worked out
// once per process in memory: its objects, its tables, and each column the
// migration adds as it adds it to an older table.
struct Model {
    std::vector<Object> objects;
    std::vector<std::pair<QString, schema_tables::Shape>> tables;
    QHash<QString, QMap<QString, QString>> added;  // by lower-case table name
};

// A function-local static: the first caller builds it, concurrent callers wait, and if building
// throws, the next call tries again.
const Model& model() {
    static const Model m = [] {
        Model out;
        auto model = db::get_connection(QStringLiteral(":memory:"));
        db::exec_script(*model, QString::fromUtf8(db::SCHEMA));
        db::migrate(*model);
        out.objects = objects_of(*model);
        for (const QString& name : schema_tables::table_names(*model))
            out.tables.emplace_back(name, *schema_tables::read(*model, name));
        // A second database shows how the engine records a column added by ALTER TABLE. Each table
        // starts with just a placeholder column, because a table needs at least one; IF NOT EXISTS
        // covers several added columns of one table.
        auto older = db::get_connection(QStringLiteral(":memory:"));
        const std::vector<db::AddedColumn> added = db::added_column_definitions();
        for (const db::AddedColumn& col : added) {
            db::exec_script(
                *older,
                QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (placeholder_column)").arg(quoted_name(col.table)));
            db::exec_script(*older, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                        .arg(quoted_name(col.table), quoted_name(col.name), col.definition));
        }
        for (const db::AddedColumn& col : added)
            out.added[col.table.toLower()][col.name.toLower()] =
                schema_tables::read(*older, col.table)->columns.value(col.name.toLower());
        return out;
    }();
    return m;
}

}  // namespace

const std::vector<Object>& program_objects() { return model().objects; }

Differences compare(db::Connection& conn) {
    const std::vector<Object>& own = program_objects();
    QHash<QString, const Object*> own_by_name;
    for (const Object& o : own) own_by_name.insert(o.name, &o);
    const std::vector<Object> present = objects_of(conn);
    QHash<QString, const Object*> present_by_name;
    for (const Object& o : present) present_by_name.insert(o.name, &o);

    Differences d;
    // An object changed under a program's name lands in two lists: here as foreign or earlier, and
    // below as missing, since the program's own statement is absent. That pair is what makes
    // rebuild() replace it.
    for (const Object& o : present) {
        const Object* mine = own_by_name.value(o.name);
        if (mine && same(*mine, o)) continue;
        (release_objects::made_by(o.type, o.name, o.sql) ? d.earlier : d.foreign).push_back(o);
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
    // With 23 objects, 20 are listed and the last line counts the other 3.
    if (objects.size() > static_cast<size_t>(LISTED))
        lines << QStringLiteral("… và %1 đối tượng khác").arg(objects.size() - LISTED);
    return lines.join(QLatin1Char('\n'));
}

Differences rebuild(db::Connection& conn) {
    db::Tx tx(conn);
    const Differences d = compare(conn);
    // Nothing has been written yet, so leaving without a commit loses nothing.
    if (d.empty()) return d;
    // A trigger first, so that no dropped index or view is named by one left.
    std::vector<Object> dropped = d.foreign;
    dropped.insert(dropped.end(), d.earlier.begin(), d.earlier.end());
    // True compares greater than false, which puts triggers in front; the stable sort keeps the
    // order of the rest.
    std::stable_sort(dropped.begin(), dropped.end(), [](const Object& a, const Object& b) {
        return (a.type == QLatin1String("trigger")) > (b.type == QLatin1String("trigger"));
    });
    for (const Object& o : dropped) db::exec_script(conn, drop_statement(o));
    // Runs after all the drops, because a replaced object's name is free only then.
    for (const Object& o : d.missing) db::exec_script(conn, o.sql);
    tx.commit();
    return d;
}

std::optional<QString> rebuild_at_start(db::Connection& conn) {
    const bool stamped = db::scalar(conn, QStringLiteral("PRAGMA application_id")).toLongLong() == db::APPLICATION_ID;
    db::Tx tx(conn);
    const std::vector<Object> dropped = rebuild(conn).foreign;
    if (dropped.empty() || !stamped) {
        // The rebuild may have changed the file even when there is nothing to report, so this path
        // commits too.
        tx.commit();
        return std::nullopt;
    }
    const QString made = listing(dropped);
    // The audit text is a copy with line breaks turned into "; ", while the returned message keeps
    // one object a line.
    db::add_program_audit_row(
        conn, db::SCHEMA_AUDIT_ACTION, QStringLiteral("sqlite_master"),
        QStringLiteral("Khi mở tệp dữ liệu, phần mềm đã xóa các trigger, view hoặc chỉ mục khác với thiết kế và tạo "
                       "lại theo thiết kế: %1.")
            .arg(QString(made).replace(QLatin1Char('\n'), QStringLiteral("; "))));
    tx.commit();
    return MSG_REBUILT_AT_START.arg(made);
}

std::vector<TableDifference> table_differences(db::Connection& conn) {
    std::vector<TableDifference> out;
    const Model& m = model();
    for (const auto& [name, own] : m.tables) {
        const std::optional<schema_tables::Shape> file = schema_tables::read(conn, name);
        if (!file) continue;  // the schema script makes it
        // A table the migration adds nothing to gets an empty map here.
        const QStringList what = schema_tables::differences(own, m.added.value(name.toLower()), *file);
        if (!what.isEmpty()) out.push_back({name, what});
    }
    return out;
}

QString table_listing(const std::vector<TableDifference>& tables) {
    QStringList lines;
    qsizetype all = 0;
    for (const TableDifference& t : tables) {
        for (const QString& what : t.what)
            if (lines.size() < LISTED)
                lines << QStringLiteral("bảng %1: %2")
                             .arg(t.table, outside_text::quoted(outside_text::cleaned(what), DIFFERENCE_SHOWN));
        // Counts past the limit as well: tables with 15 and 9 differences give 20 lines and a
        // remainder of 4.
        all += t.what.size();
    }
    if (all > LISTED) lines << QStringLiteral("… và %1 khác biệt khác").arg(all - LISTED);
    return lines.join(QLatin1Char('\n'));
}

void refuse_foreign_tables(db::Connection& conn) {
    const std::vector<TableDifference> differences = table_differences(conn);
    if (differences.empty()) return;
    // Both values go into one arg call, so a "%2" within the file's path is not taken for a
    // placeholder.
    throw ForeignTables(MSG_FOREIGN_TABLES_AT_START.arg(
        QDir::toNativeSeparators(QString::fromStdString(conn.getFilename())), table_listing(differences)));
}

}  // namespace schema_objects

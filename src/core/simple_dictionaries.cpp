// The small code/name catalogues.
#include "core/simple_dictionaries.h"

#include "core/errors.h"

#include <QHash>

namespace simple_dictionaries {
namespace {

// The statements of one dictionary table, made once from the unit's own
// table names.
struct Statements {
    QString list;
    QString find_code;
    QString insert;
    QString deactivate;
};

// Maps each name of TABLES to its ready-made statements. SQLite cannot bind a table name as a
// parameter, so the names are written into the text here, from TABLES alone. The static map is
// built on the first call and not changed afterwards, so references into it stay valid.
const QHash<QString, Statements>& statements_by_table() {
    static const QHash<QString, Statements> map = [] {
        QHash<QString, Statements> m;
        for (const auto& entry : TABLES) {
            const QLatin1String t(entry.table);
            m.insert(t, Statements{
                            QStringLiteral("SELECT id, code, name FROM %1 WHERE active=1 ORDER BY code").arg(t),
                            QStringLiteral("SELECT 1 FROM %1 WHERE code=?").arg(t),
                            QStringLiteral("INSERT INTO %1 (code, name) VALUES (?, ?)").arg(t),
                            QStringLiteral("UPDATE %1 SET active=0 WHERE id=?").arg(t),
                        });
        }
        return m;
    }();
    return map;
}

// The gate of the reading and writing operations: they fetch their statements here first, so an
// unknown name throws before a transaction begins.
const Statements& statements(const QString& table_name) {
    const auto& map = statements_by_table();
    const auto it = map.constFind(table_name);
    if (it == map.constEnd())
        throw RefusalError(QStringLiteral("Danh mục '%1' không phải là danh mục mã/tên.").arg(table_name));
    return *it;
}

}  // namespace

bool is_dictionary_table(const QString& table_name) { return statements_by_table().contains(table_name); }

QString table_label(const QString& table_name) {
    for (const auto& entry : TABLES)
        if (table_name == QLatin1String(entry.table)) return QString::fromUtf8(entry.label);
    return QString();
}

std::vector<db::Row> list_entries(db::Connection& conn, const QString& table_name) {
    return db::query(conn, statements(table_name).list);
}

void add_entry(db::Connection& conn, const QString& table_name, const QString& code, const QString& name) {
    const auto& sql = statements(table_name);
    db::Tx tx(conn);
    // find_code does not look at `active`, so the code of a deactivated entry counts as taken too.
    // The refusal leaves before the insert and the commit.
    if (db::query_one(conn, sql.find_code, {code}))
        throw RefusalError(QStringLiteral("Mã '") + code + QStringLiteral("' đã tồn tại."));
    db::exec(conn, sql.insert, {code, name});
    tx.commit();
}

// The row stays in the table with active=0: list_entries no longer returns it, but add_entry still
// finds its code and refuses to add it again.
void deactivate_entry(db::Connection& conn, const QString& table_name, qint64 entry_id) {
    const auto& sql = statements(table_name);
    db::Tx tx(conn);
    db::exec(conn, sql.deactivate, {entry_id});
    tx.commit();
}

}  // namespace simple_dictionaries

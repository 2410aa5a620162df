#pragma once
// A table of a data file redefined as another account does it with the
// engine alone, for the tests of the tables' definitions.

#include "core/db.h"
#include "core/schema_objects.h"

#include <gtest/gtest.h>
#include <QString>

namespace testing_support {

// Redefines `table` of the file on `c`: its statement with `from` replaced
// by `to` (`from` empty: `to` added as a constraint at its end), its rows
// kept, and the program's triggers and indexes on it made again, so that
// only the table differs.
inline void redefine_table(db::Connection& c, const QString& table, const QString& from, const QString& to) {
    QString sql = db::scalar(c, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).toString();
    if (from.isEmpty()) {
        sql.insert(sql.lastIndexOf(')'), ", " + to);
    } else {
        ASSERT_TRUE(sql.contains(from)) << sql.toStdString();
        sql.replace(from, to);
    }
    db::exec_script(c, "PRAGMA foreign_keys = OFF; PRAGMA legacy_alter_table = ON;");
    db::exec_script(c, "ALTER TABLE " + table + " RENAME TO doi_cu; " + sql + "; INSERT INTO " + table +
                           " SELECT * FROM doi_cu; DROP TABLE doi_cu;");
    db::exec_script(c, "PRAGMA legacy_alter_table = OFF; PRAGMA foreign_keys = ON;");
    schema_objects::rebuild(c);
}

}  // namespace testing_support

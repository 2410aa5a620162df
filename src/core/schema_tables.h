#pragma once
// The structure of a table as the engine holds it, for the comparison of a
// data file's tables with the program's own (core/schema_objects.h).
//
// What the engine's pragmas show is read through them: the columns (declared
// type, NOT NULL, default, place in the primary key, generated), the
// automatic indexes of the UNIQUE and PRIMARY KEY constraints (their columns,
// collations and order) and the foreign keys (parent, columns, actions). What
// they do not show is read from the clauses of the table's statement: the
// conflict clauses (ON CONFLICT ...), CHECK, COLLATE, the expressions of
// generated columns, AUTOINCREMENT, DEFERRABLE, WITHOUT ROWID and STRICT.
// The order of the columns plays no part, so a column added to an older file
// (at the end) compares equal to the same column of a new one.

#include "core/db.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace schema_tables {

struct Shape {
    // "table"; or what else stands at the name ("view", "virtual table").
    QString kind;
    // Each column's definition as read, by lower-case name.
    QMap<QString, QString> columns;
    // The automatic indexes, the foreign keys of several columns and the
    // table's clauses, sorted.
    QStringList constraints;
};

// The table (or what stands at its name) of the main schema of `conn`; no
// value when nothing does.
std::optional<Shape> read(db::Connection& conn, const QString& table);

// The names of the tables of the main schema, the engine's own left out.
QStringList table_names(db::Connection& conn);

// What differs between `file` and the program's `own` table, each as a text
// for a message: a column or constraint the file has otherwise, lacks or
// adds. A column of `added` (the definitions the migration adds it with) may
// stand as added so, or be missing yet.
QStringList differences(const Shape& own, const QMap<QString, QString>& added, const Shape& file);

// The clauses of a table's statement that the pragmas do not show, in their
// normal form, by lower-case column name ("" for the table's own).
QMap<QString, QStringList> clauses_of(const QString& create_table);

}  // namespace schema_tables

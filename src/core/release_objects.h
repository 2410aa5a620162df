#pragma once
// The triggers, views and indexes each release of the program made, kept as
// a record: for every release since 1.2.19, the kind and name of each of its
// objects and the first 128 bits of the SHA-256 of its statement as the
// engine keeps it (sqlite_schema.sql).
//
// The schema script and the migration make an object only when it is
// missing, so a file of an earlier release keeps that release's statement
// of an object the program has since changed, until the start makes the
// program's own in its place (schema_objects). Such an object is that
// release's own, not a planted one: a restore takes the file and the start
// replaces the object without a word. Only an object no release made is
// refused or reported.
//
// The record of a release is its whole set of objects, as the program of
// that version made them in a new file; a release never loses its record.
// The release that raises app_branding::APP_VERSION adds the record of its
// own objects (the test of the record fails, printing the lines to add,
// until it does). A change of an object between two releases needs nothing
// more: its old statement is in the record of the release before.

#include <QString>
#include <QStringList>

#include <optional>

namespace release_objects {

// The newest release recorded whose objects held one of kind `type` ("trigger",
// "view" or "index") named `name` with the statement `sql`; no value when no
// release made it.
std::optional<QString> made_by(const QString& type, const QString& name, const QString& sql);

// The releases recorded, oldest first.
QStringList releases();

// The line of the record for one object ({"trigger", "trg_x", "<hash>"}),
// as the record of a new release lists its objects.
QString record_line(const QString& type, const QString& name, const QString& sql);

}  // namespace release_objects

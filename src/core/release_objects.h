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
// The record holds each release's whole set of objects, as the program of
// that version made them in a new file, each statement once with the first
// and the last release that made it; a release never loses its part. The
// release that raises app_branding::APP_VERSION adds its own objects (the
// test of the record fails until it does, printing the record to put in
// place, with the release added). A change of an object between two releases
// needs nothing more: its old statement is in the record as the release
// before made it.

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace release_objects {

// The newest release recorded whose objects held one of kind `type` ("trigger",
// "view" or "index") named `name` with the statement `sql`; no value when no
// release made it.
std::optional<QString> made_by(const QString& type, const QString& name, const QString& sql);

// The releases recorded, oldest first.
QStringList releases();

// One statement of the record: the object's kind and name, the first 128
// bits of the SHA-256 of its statement (hash_of), and the first and the last
// release that made it so.
struct Record {
    const char* type;
    const char* name;
    const char* statement;
    const char* first;
    const char* last;
};
std::span<const Record> recorded();
// The statement's part of a record: the first 128 bits of its SHA-256, in
// hexadecimal.
QString hash_of(const QString& sql);

}  // namespace release_objects

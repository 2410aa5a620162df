#pragma once
// What the copies of the data file share inside the unit backup_restore:
// the paths, the names of the hidden copies under way, the copy of a
// database through the engine into a private folder, and what tells one
// company's books from another's.

#include "core/backup_restore.h"
#include "core/db.h"

#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace backup_restore::internal {
namespace fs = std::filesystem;

fs::path to_path(const QString& s);
QString from_path(const fs::path& p);
QString join(const QString& dir, const QString& name);

// This computer as it stands in the names of the hidden copies: the letters,
// digits and "-" of its host name, so that the start's sweep on another
// computer sharing the folder tells a copy under way here from its own.
const std::string& host_part();

// A name beside `target` for a copy under way, so that the target name only
// ever holds a complete file: ".<name>.<pid>@<host>.<n>.tmp", <n> a number
// nobody can guess ahead (another account cannot make the name first). It
// does not match the names that the pruning counts (it starts with a dot and
// does not end with ".db").
fs::path temp_beside(const fs::path& target);

// True when the open database passes "PRAGMA integrity_check"; a file too
// damaged for the check to run counts as failing it.
bool passes_integrity_check(db::Connection& conn);

// Whether a copy is checked with "PRAGMA integrity_check" before it takes
// its name.
enum class CopyCheck { integrity, none };

// How a finished copy takes its name.
enum class Placing {
    replace,    // over what stands at the target's name (the program's own hidden files)
    next_free,  // the first of the target's names that nothing holds yet
};

// Whether the copy's mark gets a key of its own (db::mark_copy) as it is
// made: a copy of the program's data file does; a copy of a chosen backup
// gets it once its tables are known to be the program's.
enum class CopyKey { own, later };

// The online backup of `source` into the file `target`, written in a
// CopyFolder beside it, so that `target` only ever holds a complete copy.
// The copy is read through the engine, so it holds what is committed, in the
// data file and in its write-ahead log alike; it is written as a file of its
// own (rollback journal), which needs nothing beside it. Returns the path the
// copy took (see Placing).
//
// The whole copy is read under one read transaction of the source, begun
// before the first page: with the write-ahead log it holds up no save, and
// the saves committed meanwhile never make the engine start the copy again
// (it starts again only when a new read of the source finds the file
// changed). The pages are copied a slice at a time so that a cancel is seen
// between two slices: when `cancel` turns true the copy stops there or inside
// the check, its folder is removed and BackupCancelled is raised. A failure
// of the disk or of either file comes out as a StorageError naming the file;
// a copy removed under way (another computer's sweep, a user's file manager)
// says so. `copied`, when given, is told the pages copied of all after each
// slice.
using CopyProgress = std::function<void(qint64 pages_copied, qint64 pages)>;
fs::path copy_database(db::Connection& source, const fs::path& target, CopyCheck check,
                       const std::atomic<bool>* cancel = nullptr, Placing placing = Placing::next_free,
                       const CopyProgress& copied = {}, CopyKey key = CopyKey::own);

// What copy_database tells of a copy of `source` (the file `file`) as
// `report` wants it: `what`, in MB, told from its first page on (the window
// shows while the copy runs). Nothing without `report`.
CopyProgress copy_told(db::Connection& source, const QString& file, const QString& what,
                       const db::ProgressReport& report);

// The checked online backup of `conn` named <prefix><stamp>.db in
// `dest_dir`, or the first of "<prefix><stamp>_2.db", ... that nothing holds
// (a file another account put at the name stays). No rights are checked
// here: the callers that act for a user check them first.
QString make_backup_copy(db::Connection& conn, const QString& dest_dir, const char* prefix = BACKUP_PREFIX,
                         const std::atomic<bool>* cancel = nullptr, const CopyProgress& copied = {});

// Copies the file `from` to `to` byte for byte, with its access and
// modification times, through a temporary name beside `to`, so that `to` is
// replaced only by a complete copy. The copy is private (0600) whatever the
// mode of `from`: a copy of the data file holds what the data file holds.
void copy_file_with_times(const QString& from, const QString& to);

// The books a database holds, told apart from any other company's: the
// program's first account (never deleted, never renamed) and the moment it
// was created. Empty when the file has none.
QString books_identity(db::Connection& conn);

// True for a regular file (no link) of the account running the program.
bool own_regular_file(const fs::path& path);

// True when the file at `path` opens as a database of the program holding
// the books `identity`. Only reads.
bool backup_of_books(const fs::path& path, const QString& identity);

}  // namespace backup_restore::internal

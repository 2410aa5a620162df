#pragma once
// The data file's write-ahead log: what keeps the data file whole while the
// program is idle, and what tells that the log was taken away under it.
//
// A commit reaches the log first; only a checkpoint writes it into the data
// file. A user who copies "ketoan.db" alone (to a stick, into a mail) takes
// only what the last checkpoint wrote. So, once the program has been idle
// for a moment after a save, IdleCheckpoint writes every committed page into
// the data file, syncs it and cuts the log to nothing (a checkpoint
// "TRUNCATE"); while a reader still reads older pages it tries again a
// little later, and it never makes a save wait for a reader.
//
// The engine writes into the log it opened: a log deleted or replaced under
// the program would take every later save into a file nobody opens again.
// Each write transaction first compares the log it writes to with the file
// at its name (refuse_moved_log), as the data file's own identity is
// compared; the idle checkpoint writes only the program's own log into the
// program's own file, never into what has since been put at their names.
//
// A log left beside the file (a crash, a kill) is applied by the engine at
// the next opening, whatever file it came from. So the data file carries a
// mark (the table data_file_mark: a token of the books, the count of the
// saves, and a key new at every save with the key it replaced), and at start
// a log beside the file is checked against it before the file is opened
// (set_aside_foreign_log): one that does not continue the very file beside
// it is moved aside and named, never applied.

#include "core/db.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/types.h>

namespace db {

// The engine's file system layer that notes which file each opened log is,
// for refuse_moved_log. get_connection opens the data file through it.
const char* log_watching_vfs();

// On a connection to the data file: after every commit, the engine's own
// checkpoint once the log holds 1,000 pages (as without this), and a note to
// the IdleCheckpoint of that file; after every rollback the note too (a
// large transaction undone leaves its pages in the log).
void watch_log(Connection& conn);

// Throws storage_errors::StorageError (the log's message) when the log this
// connection writes to is no longer the file at its name (deleted, renamed,
// replaced). What the log holds is first written into the data file, so
// that no save reported done is lost should the program die before it is
// closed; once it is there, the file standing at the log's name (another
// account's, an old copy's) is moved aside (set_aside), so that the next
// start does not take it for the file's log, and the message names where.
// No log open (another journal mode): nothing to check.
void refuse_moved_log(Connection& conn);

// True when the two connections write to the same log (as the engine opened
// it for each, through log_watching_vfs), or neither keeps one: a second
// connection opened beside the program's (db::get_worker_connection) writes
// where the program's own saves go, never into a log put at its name since.
bool same_log(Connection& first, Connection& second);

// Marks a save in the data file's mark (data_file_mark), in the write
// transaction open on `conn`, when `conn` writes the data file's log: the
// count of saves raised, and a new random key of this save in place of the
// one before (kept as the prior key). Two copies of the same books that went
// their own ways never carry the same key, whatever their counts. A file
// without the mark (before init_db made it) is left as it is; one whose mark
// has no key columns yet (a file of an earlier version, before the
// migration adds them) has its count raised alone.
void mark_save(Connection& conn);
// Commits the write transaction open on `conn` (the transaction guard's
// outermost commit), marking the save first (mark_save) when it changed rows
// or when the file was changed since the last marked save by a commit that
// marked none (a change of the schema, a pragma, a statement outside the
// guard): every state of the file the engine writes gets a key of its own
// before the next save ends.
void commit_write(Connection& conn, bool rows_changed);
// Marks a save in a transaction of its own when the file was changed since
// the last marked save by commits that marked none (init_db calls it as it
// ends; the main window as it closes). Nothing otherwise.
void mark_unmarked_writes(Connection& conn);
// Makes the data file's mark when it has none: a new token for the books, no
// saves and a key of its own. init_db calls it; a copy of the file the user
// makes carries its mark.
void ensure_file_mark(Connection& conn);
// Gives the mark of a copy the program made (a backup, a safety copy, the
// copy before an upgrade) a key of its own, in the copy alone, so that the
// copy is a history of its own from the moment it is made: a log the data
// file left is never applied to a backup put in its place by hand, even one
// made at the very save that log continues. `copy` is the copy's own
// connection (a single file); its triggers do not run meanwhile. A file
// without the mark is left as it is.
void mark_copy(Connection& copy);

// %1: the data file; %2: the log beside it; %3: where the log was moved.
inline const QString MSG_FOREIGN_LOG_SET_ASIDE = QStringLiteral(
    "Bên cạnh tệp dữ liệu \"%1\" có tệp nhật ký ghi \"%2\" không phải của tệp dữ liệu này (có thể được chép từ "
    "nơi khác, còn lại từ một bản sao cũ hoặc của một tệp dữ liệu khác). Áp nó vào tệp dữ liệu sẽ làm sai hoặc hỏng "
    "dữ liệu, nên phần mềm không dùng nó: tệp đã được chuyển sang \"%3\" để giữ lại. Tệp dữ liệu được mở đúng như "
    "nó đang có.");

// Start-up, before anything opens the data file `data_file`: when a log
// stands beside it ("-wal") that is not its own, moves the log aside
// (set_aside) and returns where it went. The log is read as the engine reads
// it (its header, the salts and running checksums of its frames, the frames
// that end a transaction), and the mark each of its transactions wrote is
// read from the log's copy of the mark's page; the file's mark is read from
// the file alone and from the file as the log would make it. The log
// continues the very file beside it when both carry the same token and the
// file's key is the one the log's first save replaced, or the key of one of
// the log's saves (a file a checkpoint had partly written). For a mark
// without a key (a file of an earlier version, and its first start since),
// the counts of the saves tell, as that version told. No log, a log with
// nothing the engine would apply, and a file that cannot be read alone give
// no value: the engine goes on as before. Throws storage_errors::StorageError
// when a foreign log cannot be moved aside (the start must not open the file
// then).
std::optional<QString> set_aside_foreign_log(const QString& data_file);

// Moves whatever stands at `path` aside, by renaming it to
// "<path>.tach_rieng_<yyyyMMdd_HHmmss>" (with "_2", "_3", ... when that name
// is taken; never over another file), and returns the new name; no value
// when nothing stands at `path`. Throws storage_errors::StorageError naming
// the file when the rename fails.
std::optional<QString> set_aside(const QString& path);

enum class CheckpointResult {
    done,    // the data file holds every commit, synced; the log is cut to nothing
    busy,    // a reader still reads older pages, or a save is under way: later
    failed,  // the engine or the disk refused (a full disk)
};

// One checkpoint of the log of `conn`'s file, waiting for no one: every
// committed page written into the data file and synced, then the log cut to
// nothing if no reader still reads it. Never throws.
CheckpointResult checkpoint_log(Connection& conn);

// The checkpoint of the data file once the program has been idle for `idle`
// after a commit or a rollback on any connection to it, on a thread of its
// own, on a connection opened for each checkpoint alone (so that none is
// held between two), and one more when it is destroyed. A checkpoint that a
// reader holds up is tried again after `idle`; one the disk refuses, after a
// longer pause each time (up to a minute). Built by the main window for the
// program's connection; stopped before a restore replaces the file, and
// built again when the connection comes back unused.
//
// It writes only into the file `conn` has open and only from the log `conn`
// writes to (the identities noted when it is built): when another file has
// been put at the data file's name or at its log's (a restore by hand, a
// sync tool), nothing is opened or written, and it tries again later.
class IdleCheckpoint {
public:
    explicit IdleCheckpoint(Connection& conn, std::chrono::milliseconds idle = std::chrono::seconds(1));
    ~IdleCheckpoint();
    IdleCheckpoint(const IdleCheckpoint&) = delete;
    IdleCheckpoint& operator=(const IdleCheckpoint&) = delete;

    // Ends the thread, without a last checkpoint.
    void stop();

    // A commit or a rollback on the file (the hooks of watch_log call it).
    void note_change();
    const std::string& file() const { return file_; }

    // A file as the file system knows it.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

private:
    void run();

    std::string file_;
    // The program's data file and its log, as `conn` has them open; no data
    // file when it had moved already, no log when `conn` keeps none.
    std::optional<Identity> own_file_;
    std::optional<Identity> own_log_;
    std::chrono::milliseconds idle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = true;  // a log left by earlier work is taken in too
    bool stopping_ = false;
    std::chrono::steady_clock::time_point due_;
    std::thread thread_;
};

}  // namespace db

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
// compared.

#include "core/db.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
// closed. No log open (another journal mode): nothing to check.
void refuse_moved_log(Connection& conn);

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
// program's connection; stopped before a restore replaces the file.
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

private:
    void run();

    std::string file_;
    std::chrono::milliseconds idle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = true;  // a log left by earlier work is taken in too
    bool stopping_ = false;
    std::chrono::steady_clock::time_point due_;
    std::thread thread_;
};

}  // namespace db

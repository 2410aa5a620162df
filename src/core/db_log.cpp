#include "core/db_log.h"

#include "core/storage_errors.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace db {

namespace {

// ---------------------------------------------------------------- the identity of each opened log

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

std::mutex identities_mutex;
// The file each open log was when the engine opened it, by the engine's
// handle of it; the entry goes when the engine closes the log.
std::unordered_map<const sqlite3_file*, FileIdentity> log_identities;

sqlite3_vfs* base_vfs = nullptr;
sqlite3_vfs watching_vfs;
// The methods of the base layer's logs, and the same with the closing that
// forgets the log's identity first.
const sqlite3_io_methods* base_log_methods = nullptr;
sqlite3_io_methods watched_log_methods;

int close_log(sqlite3_file* file) {
    {
        std::lock_guard lock(identities_mutex);
        log_identities.erase(file);
    }
    file->pMethods = base_log_methods;
    return base_log_methods->xClose(file);
}

int open_noting_logs(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    // The base layer is given itself: its files refer to it.
    const int rc = base_vfs->xOpen(base_vfs, name, file, flags, out_flags);
    struct stat st {};
    if (rc != SQLITE_OK || !(flags & SQLITE_OPEN_WAL) || !name || !file->pMethods || ::stat(name, &st) != 0) return rc;
    std::lock_guard lock(identities_mutex);
    if (!base_log_methods) {
        base_log_methods = file->pMethods;
        watched_log_methods = *base_log_methods;
        watched_log_methods.xClose = close_log;
    }
    // Only logs with the methods seen first are watched (the base layer
    // gives every log the same).
    if (file->pMethods != base_log_methods) return rc;
    file->pMethods = &watched_log_methods;
    log_identities[file] = {st.st_dev, st.st_ino};
    return rc;
}

// ---------------------------------------------------------------- the idle checkpoints

std::mutex registry_mutex;
std::vector<IdleCheckpoint*> registry;

void note_change_of(sqlite3* handle) {
    const char* name = sqlite3_db_filename(handle, "main");
    if (!name || !*name) return;
    std::lock_guard lock(registry_mutex);
    for (IdleCheckpoint* checkpoint : registry)
        if (checkpoint->file() == name) checkpoint->note_change();
}

// What the engine does after a commit by default (a checkpoint once the log
// holds this many pages), and the note.
constexpr int AUTO_CHECKPOINT_PAGES = 1000;

int after_commit(void*, sqlite3* handle, const char* schema, int pages) {
    if (pages >= AUTO_CHECKPOINT_PAGES) sqlite3_wal_checkpoint_v2(handle, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    note_change_of(handle);
    return SQLITE_OK;
}

void after_rollback(void* handle) { note_change_of(static_cast<sqlite3*>(handle)); }

bool has_moved(sqlite3* handle) {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
        !log->pMethods)
        return false;
    FileIdentity opened{};
    {
        std::lock_guard lock(identities_mutex);
        const auto it = log_identities.find(log);
        if (it == log_identities.end()) return false;  // not opened through the layer, or no log
        opened = it->second;
    }
    const char* name = sqlite3_filename_wal(sqlite3_db_filename(handle, "main"));
    struct stat st {};
    return !name || ::stat(name, &st) != 0 || st.st_dev != opened.device || st.st_ino != opened.inode;
}

}  // namespace

const char* log_watching_vfs() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        base_vfs = sqlite3_vfs_find(nullptr);
        watching_vfs = *base_vfs;
        watching_vfs.zName = "palvero_logs";
        watching_vfs.pNext = nullptr;
        watching_vfs.xOpen = open_noting_logs;
        sqlite3_vfs_register(&watching_vfs, 0);
    });
    return watching_vfs.zName;
}

void watch_log(Connection& conn) {
    sqlite3* handle = conn.getHandle();
    sqlite3_wal_hook(handle, after_commit, nullptr);
    sqlite3_rollback_hook(handle, after_rollback, handle);
}

void refuse_moved_log(Connection& conn) {
    sqlite3* handle = conn.getHandle();
    if (!has_moved(handle)) return;
    // The pages committed so far are in the log the engine holds open: they
    // go into the data file now, which is still the one at its name.
    int in_log = 0, copied = 0;
    const bool written =
        sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, &in_log, &copied) == SQLITE_OK &&
        copied == in_log;
    throw storage_errors::StorageError(storage_errors::log_moved_message(
        QString::fromUtf8(sqlite3_filename_wal(sqlite3_db_filename(handle, "main"))), written));
}

CheckpointResult checkpoint_log(Connection& conn) {
    sqlite3* handle = conn.getHandle();
    int moved = 0;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        return CheckpointResult::failed;
    if (has_moved(handle)) return CheckpointResult::failed;
    // First what can be written without taking the write lock, so that a
    // save never waits for the copying; then, with nothing left to copy, the
    // cut of the log, which takes the lock for a moment only.
    int in_log = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, &in_log, &copied);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return CheckpointResult::busy;
    if (rc != SQLITE_OK) return CheckpointResult::failed;
    if (in_log < 0) return CheckpointResult::done;  // not a log: nothing to do
    if (copied < in_log) return CheckpointResult::busy;
    rc = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_TRUNCATE, &in_log, &copied);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return CheckpointResult::busy;
    return rc == SQLITE_OK ? CheckpointResult::done : CheckpointResult::failed;
}

// ================================================================ IdleCheckpoint

namespace {

// A checkpoint of `file` on a connection of its own, opened for it alone
// (so that it holds no lock between two), waiting for no lock.
CheckpointResult checkpoint_file(const std::string& file) {
    // No log, nothing to write; a missing log is never made anew here.
    struct stat st {};
    if (::stat((file + "-wal").c_str(), &st) != 0) return CheckpointResult::done;
    try {
        Connection own(file, SQLite::OPEN_READWRITE, 0, log_watching_vfs());
        own.exec("PRAGMA schema_version");  // a first read opens the log
        return checkpoint_log(own);
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode() & 0xff;
        return code == SQLITE_BUSY || code == SQLITE_LOCKED ? CheckpointResult::busy : CheckpointResult::failed;
    } catch (const std::exception&) {
        return CheckpointResult::failed;
    }
}

}  // namespace

IdleCheckpoint::IdleCheckpoint(Connection& conn, std::chrono::milliseconds idle) : idle_(idle) {
    const char* name = sqlite3_db_filename(conn.getHandle(), "main");
    file_ = name ? name : "";
    if (file_.empty()) return;
    due_ = std::chrono::steady_clock::now() + idle_;
    {
        std::lock_guard lock(registry_mutex);
        registry.push_back(this);
    }
    thread_ = std::thread([this] { run(); });
}

IdleCheckpoint::~IdleCheckpoint() {
    const bool was_running = thread_.joinable();
    stop();
    // The last one, as the program closes.
    if (was_running) checkpoint_file(file_);
}

void IdleCheckpoint::stop() {
    {
        std::lock_guard lock(registry_mutex);
        registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void IdleCheckpoint::note_change() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
        due_ = std::chrono::steady_clock::now() + idle_;
    }
    wake_.notify_all();
}

void IdleCheckpoint::run() {
    constexpr auto LONGEST_PAUSE = std::chrono::milliseconds(60000);
    std::chrono::milliseconds pause_after_failure = idle_;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!pending_) {
            wake_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < due_) {
            wake_.wait_until(lock, due_);
            continue;
        }
        pending_ = false;
        lock.unlock();
        const CheckpointResult result = checkpoint_file(file_);
        lock.lock();
        if (result == CheckpointResult::done) {
            pause_after_failure = idle_;
            continue;
        }
        if (pending_) continue;  // a change meanwhile: its own moment is due
        pending_ = true;
        std::chrono::milliseconds pause = idle_;
        if (result == CheckpointResult::failed) {
            pause = pause_after_failure;
            pause_after_failure = std::min(pause_after_failure * 2, LONGEST_PAUSE);
        }
        due_ = std::chrono::steady_clock::now() + pause;
    }
}

}  // namespace db

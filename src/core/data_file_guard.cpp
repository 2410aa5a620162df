#include "core/data_file_guard.h"

#include "core/storage_errors.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace db {
namespace {

using FileKey = std::pair<dev_t, ino_t>;

// What the data file was after the program's last write into it, or as it
// was first opened; and whether it was found changed otherwise since.
struct GuardedFile {
    std::string name;
    int users = 0;  // the program's open handles of it
    off_t size = 0;
    struct timespec modified {};
    // The page of the file's mark (data_file_mark) as the program last wrote
    // or read it; 0 while its place is not known.
    std::uint32_t mark_page = 0;
    int page_size = 0;
    std::vector<unsigned char> mark;
    // A write under way that has not been synced yet (a checkpoint's pages):
    // the mark is compared before the first write of the next one.
    bool writing = false;
    bool changed = false;
};

std::mutex guarded_mutex;
std::map<FileKey, GuardedFile> guarded_files;
std::unordered_map<const sqlite3_file*, FileKey> guarded_handles;
const sqlite3_io_methods* base_methods = nullptr;
sqlite3_io_methods guarded_methods;

GuardedFile* guarded_of(const sqlite3_file* file) {
    const auto handle = guarded_handles.find(file);
    if (handle == guarded_handles.end()) return nullptr;
    const auto it = guarded_files.find(handle->second);
    return it == guarded_files.end() ? nullptr : &it->second;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Notes the size and modification time of the file as they stand.
void note_state(GuardedFile& guarded) {
    struct stat st {};
    if (::stat(guarded.name.c_str(), &st) != 0) return;
    guarded.size = st.st_size;
    guarded.modified = st.st_mtim;
}

// The mark's page as the file holds it (read by the base layer, never
// through the log); empty when it cannot be read whole.
std::vector<unsigned char> mark_in_file(sqlite3_file* file, const GuardedFile& guarded) {
    std::vector<unsigned char> page(static_cast<size_t>(guarded.page_size));
    if (base_methods->xRead(file, page.data(), guarded.page_size,
                            static_cast<sqlite3_int64>(guarded.mark_page - 1) * guarded.page_size) != SQLITE_OK)
        return {};
    return page;
}

// True while the file at the name is, as far as can be told, what the
// program left: the same size and modification time, and (when `with_mark`)
// the same page of the mark. Another file at the name (renamed over, deleted)
// is the engine's test of a moved file's to tell: true here.
bool as_left(sqlite3_file* file, const FileKey& key, const GuardedFile& guarded, bool with_mark) {
    struct stat st {};
    if (::stat(guarded.name.c_str(), &st) != 0 || FileKey{st.st_dev, st.st_ino} != key) return true;
    if (st.st_size != guarded.size || !same_time(st.st_mtim, guarded.modified)) return false;
    if (!with_mark || guarded.mark_page == 0 || guarded.mark.empty()) return true;
    return mark_in_file(file, guarded) == guarded.mark;
}

// Whether the program may write into the file now; found changed, never
// again.
bool may_write(sqlite3_file* file) {
    const auto handle = guarded_handles.find(file);
    GuardedFile* guarded = guarded_of(file);
    if (!guarded) return true;
    if (!guarded->changed && !as_left(file, handle->second, *guarded, !guarded->writing)) guarded->changed = true;
    return !guarded->changed;
}

// After a write, a truncation or a sync of the program (the lock held):
// what the file is now and whether a write is under way.
void note_after(sqlite3_file* file, bool writing) {
    GuardedFile* guarded = guarded_of(file);
    if (!guarded) return;
    note_state(*guarded);
    guarded->writing = writing;
}

// What the program wrote of the mark's page is the page as it left it.
void keep_written_mark(GuardedFile& guarded, const void* data, int amount, sqlite3_int64 offset) {
    if (guarded.mark_page == 0 || guarded.mark.empty()) return;
    const sqlite3_int64 page_at = static_cast<sqlite3_int64>(guarded.mark_page - 1) * guarded.page_size;
    const sqlite3_int64 from = std::max(offset, page_at);
    const sqlite3_int64 to = std::min(offset + amount, page_at + guarded.page_size);
    if (from < to)
        std::memcpy(guarded.mark.data() + (from - page_at), static_cast<const unsigned char*>(data) + (from - offset),
                    static_cast<size_t>(to - from));
}

// A write and a truncation hold the lock from the look at the file to the
// noting of what they left: another connection's look in between (a save
// on one thread while a checkpoint writes on another) would find the file
// changed by the program's own write, not yet noted, and refuse every save.
int guarded_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    std::lock_guard lock(guarded_mutex);
    if (!may_write(file)) return SQLITE_IOERR_WRITE;
    const int rc = base_methods->xWrite(file, data, amount, offset);
    note_after(file, true);
    if (GuardedFile* guarded = guarded_of(file); guarded && rc == SQLITE_OK)
        keep_written_mark(*guarded, data, amount, offset);
    return rc;
}

int guarded_truncate(sqlite3_file* file, sqlite3_int64 size) {
    std::lock_guard lock(guarded_mutex);
    if (!may_write(file)) return SQLITE_IOERR_TRUNCATE;
    const int rc = base_methods->xTruncate(file, size);
    note_after(file, true);
    return rc;
}

int guarded_sync(sqlite3_file* file, int flags) {
    const int rc = base_methods->xSync(file, flags);
    std::lock_guard lock(guarded_mutex);
    note_after(file, false);
    return rc;
}

int guarded_close(sqlite3_file* file) {
    {
        std::lock_guard lock(guarded_mutex);
        const auto handle = guarded_handles.find(file);
        if (handle != guarded_handles.end()) {
            const auto it = guarded_files.find(handle->second);
            if (it != guarded_files.end() && --it->second.users <= 0) guarded_files.erase(it);
            guarded_handles.erase(handle);
        }
    }
    file->pMethods = base_methods;
    return base_methods->xClose(file);
}

// The main database file `conn` has open, when the layer guards it.
sqlite3_file* guarded_file_of(Connection& conn) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(conn.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file)
        return nullptr;
    return file;
}

// Finds where the mark stands, once, and notes its page as the file holds it.
void find_the_mark(Connection& conn, sqlite3_file* file) {
    {
        std::lock_guard lock(guarded_mutex);
        const GuardedFile* guarded = guarded_of(file);
        if (!guarded || guarded->mark_page != 0) return;
    }
    std::int64_t page = 0, page_size = 0;
    try {
        SQLite::Statement root(conn,
                               "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = 'data_file_mark'");
        if (root.executeStep()) page = root.getColumn(0).getInt64();
        page_size = conn.execAndGet("PRAGMA page_size").getInt64();
    } catch (const std::exception&) {
        return;  // a file that cannot be read: the save says why
    }
    if (page <= 0 || page_size < 512 || page_size > 65536) return;
    std::lock_guard lock(guarded_mutex);
    GuardedFile* guarded = guarded_of(file);
    if (!guarded || guarded->mark_page != 0) return;
    guarded->mark_page = static_cast<std::uint32_t>(page);
    guarded->page_size = static_cast<int>(page_size);
    guarded->mark = mark_in_file(file, *guarded);
}

}  // namespace

void guard_data_file(sqlite3_file* file, const char* name) {
    struct stat st {};
    if (!file || !file->pMethods || !name || ::stat(name, &st) != 0) return;
    std::lock_guard lock(guarded_mutex);
    if (!base_methods) {
        base_methods = file->pMethods;
        guarded_methods = *base_methods;
        guarded_methods.xWrite = guarded_write;
        guarded_methods.xTruncate = guarded_truncate;
        guarded_methods.xSync = guarded_sync;
        guarded_methods.xClose = guarded_close;
    }
    // Only files with the methods seen first are guarded (the base layer
    // gives every file the same).
    if (file->pMethods != base_methods) return;
    file->pMethods = &guarded_methods;
    const FileKey key{st.st_dev, st.st_ino};
    guarded_handles[file] = key;
    const auto [it, made] = guarded_files.try_emplace(key);
    GuardedFile& guarded = it->second;
    if (made) {
        guarded.name = name;
        guarded.size = st.st_size;
        guarded.modified = st.st_mtim;
    }
    ++guarded.users;
}

bool changed_outside(Connection& conn) {
    sqlite3_file* file = guarded_file_of(conn);
    if (!file) return false;
    find_the_mark(conn, file);
    std::lock_guard lock(guarded_mutex);
    const auto handle = guarded_handles.find(file);
    GuardedFile* guarded = guarded_of(file);
    if (!guarded) return false;
    // Between two writes of the program, the mark is compared too.
    if (!guarded->changed && !as_left(file, handle->second, *guarded, !guarded->writing)) guarded->changed = true;
    return guarded->changed;
}

bool found_changed_outside(dev_t device, ino_t inode) {
    std::lock_guard lock(guarded_mutex);
    const auto it = guarded_files.find({device, inode});
    return it != guarded_files.end() && it->second.changed;
}

void refuse_changed_file(Connection& conn) {
    if (!changed_outside(conn)) return;
    throw storage_errors::StorageError(
        storage_errors::engine_message(SQLITE_READONLY_DBMOVED, QString::fromStdString(conn.getFilename()))
            .value_or(QString()));
}

}  // namespace db

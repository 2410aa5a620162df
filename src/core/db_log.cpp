#include "core/db_log.h"

#include "core/app_clock.h"
#include "core/bounded_read.h"
#include "core/data_file_guard.h"
#include "core/session.h"
#include "core/storage_errors.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QUrl>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

// ---------------------------------------------------------------- the identity of each opened log

using FileIdentity = IdleCheckpoint::Identity;

std::optional<FileIdentity> identity_at(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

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
    // The data file's writes are the program's alone (core/data_file_guard.h).
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB)) guard_data_file(file, name);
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

// ---------------------------------------------------------------- commits that marked no save

std::mutex unmarked_mutex;
// The connections to the data file that committed a change since their last
// marked save without marking one (a change of the schema, a pragma, a
// statement outside the transaction guard). A handle left here by a closed
// connection costs a new one at most one save marked more.
std::unordered_set<const sqlite3*> unmarked;
// The connection whose commit, under way on this thread, marks a save.
thread_local const sqlite3* marking_commit = nullptr;

bool has_unmarked(const sqlite3* handle) {
    std::lock_guard lock(unmarked_mutex);
    return unmarked.count(handle) > 0;
}

void set_unmarked(const sqlite3* handle, bool unmarked_change) {
    std::lock_guard lock(unmarked_mutex);
    if (unmarked_change)
        unmarked.insert(handle);
    else
        unmarked.erase(handle);
}

// What the engine does after a commit by default (a checkpoint once the log
// holds this many pages), and the note. The engine tells only commits that
// wrote into the log.
constexpr int AUTO_CHECKPOINT_PAGES = 1000;

int after_commit(void*, sqlite3* handle, const char* schema, int pages) {
    if (handle != marking_commit) set_unmarked(handle, true);
    if (pages >= AUTO_CHECKPOINT_PAGES)
        sqlite3_wal_checkpoint_v2(handle, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    note_change_of(handle);
    return SQLITE_OK;
}

void after_rollback(void* handle) { note_change_of(static_cast<sqlite3*>(handle)); }

// The log `handle` writes to, as it was when the engine opened it; no value
// when it keeps none open through the layer.
std::optional<FileIdentity> opened_log(sqlite3* handle) {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
        return std::nullopt;
    std::lock_guard lock(identities_mutex);
    const auto it = log_identities.find(log);
    if (it == log_identities.end()) return std::nullopt;  // not opened through the layer, or no log
    return it->second;
}

// True when the data file `handle` has open is no longer the one at its name.
bool file_has_moved(sqlite3* handle) {
    int moved = 0;
    return sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

std::string log_name_of(sqlite3* handle) {
    const char* name = sqlite3_filename_wal(sqlite3_db_filename(handle, "main"));
    return name ? name : std::string();
}

bool has_moved(sqlite3* handle) {
    const std::optional<FileIdentity> opened = opened_log(handle);
    if (!opened) return false;
    const std::string name = log_name_of(handle);
    return name.empty() || identity_at(name) != opened;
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
    set_unmarked(handle, false);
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
    const QString log = QString::fromStdString(log_name_of(handle));
    // With all of it in the file, what stands at the log's name is no log of
    // the file: moved aside, so that the next start never applies it.
    std::optional<QString> aside;
    if (written && !file_has_moved(handle)) {
        try {
            aside = set_aside(log);
        } catch (const std::exception&) {
            // Left where it is: the next start checks it before it opens the file.
        }
    }
    throw storage_errors::StorageError(storage_errors::log_moved_message(log, written, aside.value_or(QString())));
}

bool same_log(Connection& first, Connection& second) {
    return opened_log(first.getHandle()) == opened_log(second.getHandle());
}

namespace {

// Runs the one statement `sql` on `handle`; false when it cannot be prepared
// (a table or a column the file does not have). Fails as the engine does.
bool run_if_prepared(sqlite3* handle, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw SQLite::Exception(handle, rc);
    return true;
}

bool has_key_columns(Connection& conn) {
    return conn.execAndGet(
                   "SELECT COUNT(*) FROM pragma_table_info('data_file_mark') "
                   "WHERE name IN ('save_key', 'prior_save_key')")
               .getInt() == 2;
}

}  // namespace

void mark_save(Connection& conn) {
    sqlite3* handle = conn.getHandle();
    if (!opened_log(handle)) return;
    // A file without the key columns yet (before the migration adds them)
    // has its count raised alone; one without the table, nothing.
    if (run_if_prepared(handle,
                        "UPDATE data_file_mark SET saves = saves + 1, prior_save_key = save_key, "
                        "save_key = lower(hex(randomblob(16))) WHERE id = 1"))
        return;
    run_if_prepared(handle, "UPDATE data_file_mark SET saves = saves + 1 WHERE id = 1");
}

void commit_write(Connection& conn, bool rows_changed) {
    sqlite3* handle = conn.getHandle();
    const bool marked = rows_changed || has_unmarked(handle);
    if (marked) mark_save(conn);
    marking_commit = marked ? handle : nullptr;
    struct Done {
        ~Done() { marking_commit = nullptr; }
    } done;
    conn.exec("COMMIT");
    if (marked) set_unmarked(handle, false);
}

void mark_unmarked_writes(Connection& conn) {
    if (!has_unmarked(conn.getHandle()) || sqlite3_get_autocommit(conn.getHandle()) == 0) return;
    const session::OwnWrite own;  // the program's own bookkeeping, whoever is logged in
    Tx tx(conn);
    tx.commit();
}

void ensure_file_mark(Connection& conn) {
    const bool keyed = has_key_columns(conn);
    if (conn.execAndGet("SELECT COUNT(*) FROM data_file_mark").getInt() == 0) {
        conn.exec(keyed ? "INSERT OR IGNORE INTO data_file_mark (id, token, saves, save_key) "
                          "VALUES (1, lower(hex(randomblob(16))), 0, lower(hex(randomblob(16))))"
                        : "INSERT OR IGNORE INTO data_file_mark (id, token, saves) "
                          "VALUES (1, lower(hex(randomblob(16))), 0)");
        return;
    }
    // A mark of an earlier version gets its key once the migration has
    // added the columns.
    if (keyed)
        conn.exec("UPDATE data_file_mark SET save_key = lower(hex(randomblob(16))) WHERE id = 1 AND save_key IS NULL");
}

void mark_copy(Connection& copy) {
    if (copy.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'data_file_mark'")
                .getInt() == 0 ||
        !has_key_columns(copy))
        return;
    // Nothing the copied file holds runs meanwhile (its triggers may not be
    // the program's yet: a copy before the start's look at them).
    sqlite3* handle = copy.getHandle();
    int enabled = 1;
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &enabled);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    struct Again {
        sqlite3* handle;
        int enabled;
        ~Again() { sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, enabled, nullptr); }
    } again{handle, enabled};
    copy.exec(
        "UPDATE data_file_mark SET prior_save_key = save_key, save_key = lower(hex(randomblob(16))) WHERE id = 1");
}

std::optional<QString> set_aside(const QString& path) {
    const QByteArray from = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0) return std::nullopt;
    const QString stem =
        path + QStringLiteral(".tach_rieng_") + app_clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString to = n == 1 ? stem : stem + QStringLiteral("_%1").arg(n);
        // Never over a file that stands at the new name.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0)
            return to;
        if (errno == EEXIST) continue;
        if (errno == ENOENT) return std::nullopt;  // gone meanwhile
        const int error = errno;
        throw storage_errors::StorageError(
            storage_errors::system_message(error, path, QString::fromLocal8Bit(std::strerror(error)))
                .value_or(QString::fromLocal8Bit(std::strerror(error))));
    }
    throw storage_errors::StorageError(storage_errors::system_message(EEXIST, path, QString()).value_or(path));
}

CheckpointResult checkpoint_log(Connection& conn) {
    sqlite3* handle = conn.getHandle();
    // Nothing is written into a file put at the name, nor into one changed
    // otherwise than by the program (a file copied over it).
    if (file_has_moved(handle) || has_moved(handle) || changed_outside(conn)) return CheckpointResult::failed;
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

// ================================================================ a log left beside the file

namespace {

std::uint32_t big_endian(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t little_endian(const unsigned char* p) {
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

std::uint32_t big_endian_16(const unsigned char* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }

// The engine's running checksum of a log: over 32-bit words, big-endian
// words when the log's magic number says so.
struct Checksum {
    std::uint32_t s1 = 0, s2 = 0;
    void add(const unsigned char* bytes, size_t n, bool big) {
        for (size_t i = 0; i + 8 <= n; i += 8) {
            s1 += (big ? big_endian(bytes + i) : little_endian(bytes + i)) + s2;
            s2 += (big ? big_endian(bytes + i + 4) : little_endian(bytes + i + 4)) + s1;
        }
    }
};

// A data file's mark: the token of the books, the count of the saves, the
// key of the last save and the key it replaced (none in a mark of a version
// before the keys, until its first save since).
struct FileMark {
    QString token;
    qint64 saves = 0;
    std::optional<QString> key;
    std::optional<QString> prior;
    bool operator==(const FileMark&) const = default;
};

// Where the mark stands in a file: the root page of its table (which its one
// row never outgrows) and the place of each of its columns in the table's
// records (-1: no such column).
struct MarkPlace {
    std::uint32_t page = 0;
    int token = -1, saves = -1, key = -1, prior = -1;
};

// ---------------------------------------------------------------- the mark in a page of the log

// The variable-length integer of the engine's file format at `p`, moved past
// it; none when it runs past `end`.
std::optional<std::uint64_t> read_varint(const unsigned char*& p, const unsigned char* end) {
    std::uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end) return std::nullopt;
        const unsigned char byte = *p++;
        if (i == 8) return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return value;
    }
    return value;
}

// The length of a value of the record format's serial type `type`; none for
// the types no record holds.
std::optional<std::uint64_t> value_length(std::uint64_t type) {
    static constexpr std::uint64_t SIZES[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10) return SIZES[type];
    if (type < 12) return std::nullopt;
    return (type - 12) / 2;
}

// One value of a record: its serial type and where its bytes are.
struct RecordValue {
    std::uint64_t type = 0;  // 0: no value (also a column the record is older than)
    const unsigned char* bytes = nullptr;
};

std::optional<qint64> integer_value(const RecordValue& v) {
    if (v.type == 8) return 0;
    if (v.type == 9) return 1;
    if (v.type < 1 || v.type > 6) return std::nullopt;
    const std::uint64_t n = *value_length(v.type);
    std::uint64_t value = (v.bytes[0] & 0x80) ? ~std::uint64_t(0) : 0;
    for (std::uint64_t i = 0; i < n; ++i) value = (value << 8) | v.bytes[i];
    return static_cast<qint64>(value);
}

std::optional<QString> text_value(const RecordValue& v) {
    if (v.type < 13 || v.type % 2 == 0) return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(v.bytes), static_cast<qsizetype>((v.type - 13) / 2));
}

// The mark in `page`, the log's copy of the page of the mark's table
// (`place`): its row 1 read from the page as the engine's record format lays
// it out. None when the page holds no such row (it was another table's then).
std::optional<FileMark> mark_in_page(const unsigned char* page, std::uint32_t size, const MarkPlace& place) {
    constexpr unsigned char TABLE_LEAF = 0x0d;
    if (size < 512 || page[0] != TABLE_LEAF) return std::nullopt;
    const unsigned char* end = page + size;
    const std::uint32_t cells = big_endian_16(page + 3);
    if (8 + 2 * cells > size) return std::nullopt;
    for (std::uint32_t c = 0; c < cells; ++c) {
        const std::uint32_t offset = big_endian_16(page + 8 + 2 * c);
        if (offset >= size) return std::nullopt;
        const unsigned char* p = page + offset;
        const std::optional<std::uint64_t> payload = read_varint(p, end);
        const std::optional<std::uint64_t> rowid = read_varint(p, end);
        if (!payload || !rowid) return std::nullopt;
        if (*rowid != 1) continue;
        // A row too long for its page would run on: never the mark's.
        if (*payload > size - 35 || *payload > std::uint64_t(end - p)) return std::nullopt;
        const unsigned char* record_end = p + *payload;
        const unsigned char* header = p;
        const std::optional<std::uint64_t> header_size = read_varint(header, record_end);
        if (!header_size || *header_size > *payload) return std::nullopt;
        const unsigned char* header_end = p + *header_size;
        const unsigned char* body = header_end;
        std::vector<RecordValue> values;
        while (header < header_end) {
            const std::optional<std::uint64_t> type = read_varint(header, header_end);
            const std::optional<std::uint64_t> length = type ? value_length(*type) : std::nullopt;
            if (!length || *length > std::uint64_t(record_end - body)) return std::nullopt;
            values.push_back({*type, body});
            body += *length;
        }
        const auto at = [&](int column) {
            return column >= 0 && column < static_cast<int>(values.size()) ? values[static_cast<size_t>(column)]
                                                                           : RecordValue{};
        };
        const std::optional<QString> token = text_value(at(place.token));
        const std::optional<qint64> saves = integer_value(at(place.saves));
        if (!token || !saves) return std::nullopt;
        return FileMark{*token, *saves, text_value(at(place.key)), text_value(at(place.prior))};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the log

// What the engine would take from a log: its page size, the number of its
// transactions, each ended by a commit frame, and the mark each transaction
// that wrote the mark's page (`place`) left there, in their order (none for
// a page in which no mark can be read). Read as the engine reads it: the
// header's magic number, version, page size and checksum, then each frame
// while its salts are the header's and its running checksum holds; the
// frames after the last commit are not applied. No value for a log that is
// not one.
struct LogContent {
    std::uint32_t page_size = 0;
    qint64 commits = 0;
    std::vector<std::optional<FileMark>> marks;
};

std::optional<LogContent> read_log(const QString& path, const std::optional<MarkPlace>& place) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    constexpr std::uint32_t MAGIC = 0x377f0682, VERSION = 3007000;
    unsigned char header[32];
    if (!bounded_read::read_exactly(fd, header, sizeof header)) return std::nullopt;
    const std::uint32_t magic = big_endian(header);
    if ((magic & 0xfffffffe) != MAGIC || big_endian(header + 4) != VERSION) return std::nullopt;
    const bool big = magic & 1;
    LogContent content;
    content.page_size = big_endian(header + 8);
    if (content.page_size < 512 || content.page_size > 65536 || (content.page_size & (content.page_size - 1)))
        return std::nullopt;
    Checksum sum;
    sum.add(header, 24, big);
    if (sum.s1 != big_endian(header + 24) || sum.s2 != big_endian(header + 28)) return std::nullopt;
    std::vector<unsigned char> frame(24 + content.page_size);
    // The mark's page as the transaction under way last wrote it.
    std::vector<unsigned char> mark_page;
    while (bounded_read::read_exactly(fd, frame.data(), frame.size())) {
        const unsigned char* h = frame.data();
        if (big_endian(h) == 0 || std::memcmp(h + 8, header + 16, 8) != 0) break;
        sum.add(h, 8, big);
        sum.add(h + 24, content.page_size, big);
        if (sum.s1 != big_endian(h + 16) || sum.s2 != big_endian(h + 20)) break;
        if (place && big_endian(h) == place->page) mark_page.assign(h + 24, h + 24 + content.page_size);
        if (big_endian(h + 4) == 0) continue;
        ++content.commits;
        if (!mark_page.empty()) {
            content.marks.push_back(mark_in_page(mark_page.data(), content.page_size, *place));
            mark_page.clear();
        }
    }
    return content;
}

// The page size the header of the database file at `path` gives; no value
// when it is no database file.
std::optional<std::uint32_t> file_page_size(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    const std::uint32_t size = (std::uint32_t(p[16]) << 8) | p[17];
    return size == 1 ? 65536 : size;
}

// The mark of a file as read: the file could not be read (`damaged` when
// the engine found it so), it has none (a file of an earlier version), or
// its mark and where it stands.
struct MarkRead {
    bool readable = false;
    bool damaged = false;
    std::optional<FileMark> mark;
    std::optional<MarkPlace> place;
};

std::optional<QString> optional_text(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return QString::fromStdString(column.getString());
}

// The mark of the file at `path`, read only: from the file alone, or from the
// file as the log beside it makes it (the engine plays the log in what it
// reads, writing neither file).
MarkRead read_mark(const QString& path, bool with_log) {
    const QString uri = QStringLiteral("file:") +
                        QString::fromLatin1(QUrl::toPercentEncoding(path, QByteArrayLiteral("/"))) +
                        (with_log ? QStringLiteral("?mode=ro") : QStringLiteral("?immutable=1"));
    try {
        Connection file(uri.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
        SQLite::Statement root(file,
                               "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = 'data_file_mark'");
        if (!root.executeStep()) return {true, false, std::nullopt, std::nullopt};
        MarkPlace place;
        place.page = static_cast<std::uint32_t>(root.getColumn(0).getInt64());
        SQLite::Statement columns(file, "SELECT cid, name FROM pragma_table_info('data_file_mark')");
        while (columns.executeStep()) {
            const std::string name = columns.getColumn(1).getString();
            const int cid = columns.getColumn(0).getInt();
            if (name == "token") place.token = cid;
            if (name == "saves") place.saves = cid;
            if (name == "save_key") place.key = cid;
            if (name == "prior_save_key") place.prior = cid;
        }
        const bool keyed = place.key >= 0 && place.prior >= 0;
        SQLite::Statement read(file,
                               keyed ? "SELECT token, saves, save_key, prior_save_key FROM data_file_mark WHERE id = 1"
                                     : "SELECT token, saves FROM data_file_mark WHERE id = 1");
        if (!read.executeStep()) return {true, false, std::nullopt, place};
        FileMark mark{QString::fromStdString(read.getColumn(0).getString()), read.getColumn(1).getInt64(), std::nullopt,
                      std::nullopt};
        if (keyed) {
            mark.key = optional_text(read.getColumn(2));
            mark.prior = optional_text(read.getColumn(3));
        }
        return {true, false, mark, place};
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode() & 0xff;
        return {false, code == SQLITE_CORRUPT || code == SQLITE_NOTADB, std::nullopt, std::nullopt};
    } catch (const std::exception&) {
        return {};
    }
}

// Whether the log of `content`, whose transactions give the file the mark
// `logged`, continues the very file whose own mark is `alone`; no value
// when it cannot be told (the file as the log makes it cannot be read, but
// not for damage: a read-only disk, no room for the engine's index).
std::optional<bool> written_on(const MarkRead& alone, const LogContent& content, const MarkRead& logged) {
    if (!logged.readable) return logged.damaged ? std::optional<bool>(false) : std::nullopt;
    // A file of a version before the mark: its own log has no mark, or the
    // one its transactions made since the first start of this version.
    if (!alone.mark) return !logged.mark || logged.mark->saves <= content.commits;
    const FileMark& own = *alone.mark;
    if (!logged.mark || logged.mark->token != own.token) return false;
    // A log that wrote no mark leaves the file's own.
    if (content.marks.empty()) return *logged.mark == own;
    const std::optional<FileMark>& first = content.marks.front();
    const auto same_books = [&](const std::optional<FileMark>& m) { return m && m->token == own.token; };
    // A mark without a key (a file of a release before the keys, and its
    // first start since, which gives it one without a save): by the counts,
    // the count before the log's first save or one the log's saves wrote.
    if (!own.key)
        return (same_books(first) && first->saves == own.saves + 1) ||
               std::any_of(content.marks.begin(), content.marks.end(),
                           [&](const std::optional<FileMark>& m) { return same_books(m) && m->saves == own.saves; });
    // The file as it was before the log's first save (the key that save
    // replaced), or as one of the log's saves left it (a checkpoint had
    // written that far into it).
    return (same_books(first) && first->prior == own.key) ||
           std::any_of(content.marks.begin(), content.marks.end(),
                       [&](const std::optional<FileMark>& m) { return same_books(m) && m->key == own.key; });
}

}  // namespace

std::optional<QString> set_aside_foreign_log(const QString& data_file) {
    const QString log = data_file + QStringLiteral("-wal");
    struct stat st {};
    if (::lstat(QFile::encodeName(log).constData(), &st) != 0) return std::nullopt;
    // A file that cannot be read alone (damaged, or torn by a kill in a
    // checkpoint) is left to the engine and its log, as before.
    const MarkRead alone = read_mark(data_file, false);
    if (!alone.readable) return std::nullopt;
    if (S_ISREG(st.st_mode)) {
        // What is no log, or a log with no transaction, the engine ignores.
        const std::optional<LogContent> content = read_log(log, alone.place);
        if (!content || content->commits == 0) return std::nullopt;
        if (content->page_size == file_page_size(data_file) &&
            written_on(alone, *content, read_mark(data_file, true)).value_or(true))
            return std::nullopt;
    }
    return set_aside(log);
}

// ================================================================ IdleCheckpoint

namespace {

// A checkpoint of `file` on a connection of its own, opened for it alone
// (so that it holds no lock between two), waiting for no lock. Only the
// program's file (`own_file`) is written, and only from the program's log
// (`own_log`): what stands at their names is compared before anything is
// opened, and what the connection opened before anything is read.
CheckpointResult checkpoint_file(const std::string& file, const std::optional<FileIdentity>& own_file,
                                 const std::optional<FileIdentity>& own_log) {
    // No log, nothing to write; a missing log is never made anew here.
    const std::string log = file + "-wal";
    const std::optional<FileIdentity> at_log_name = identity_at(log);
    if (!at_log_name) return CheckpointResult::done;
    if (!own_file || identity_at(file) != own_file || at_log_name != own_log) return CheckpointResult::failed;
    try {
        Connection own(file, SQLite::OPEN_READWRITE, 0, log_watching_vfs());
        // The file opened is the one at the name, and that is the program's.
        if (file_has_moved(own.getHandle()) || identity_at(file) != own_file) return CheckpointResult::failed;
        own.exec("PRAGMA schema_version");  // a first read opens the log
        if (opened_log(own.getHandle()) != own_log) return CheckpointResult::failed;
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
    sqlite3* handle = conn.getHandle();
    const char* name = sqlite3_db_filename(handle, "main");
    file_ = name ? name : "";
    if (file_.empty()) return;
    // The files the program has open: a read opens the log, if it has one.
    try {
        conn.exec("PRAGMA schema_version");
    } catch (const SQLite::Exception&) {
    }
    if (!file_has_moved(handle)) own_file_ = identity_at(file_);
    own_log_ = opened_log(handle);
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
    if (!was_running) return;
    // The last one, as the program closes.
    if (checkpoint_file(file_, own_file_, own_log_) != CheckpointResult::failed || !own_log_) return;
    // Another file put at the data file's name meanwhile, or copied over it,
    // would find the program's log beside it, which the engine would play
    // into it at the next opening: the log is moved aside (an empty one
    // plays nothing, and the engine removes it as it closes).
    const std::string log = file_ + "-wal";
    const bool replaced =
        identity_at(file_) != own_file_ || (own_file_ && found_changed_outside(own_file_->device, own_file_->inode));
    struct stat log_st {};
    const bool holds_saves = ::stat(log.c_str(), &log_st) == 0 && log_st.st_size > 0;
    if (replaced && holds_saves && identity_at(log) == own_log_) {
        try {
            set_aside(QString::fromStdString(log));
        } catch (const std::exception&) {
            // The next start finds it, and moves it aside before it opens the file.
        }
    }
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
        const CheckpointResult result = checkpoint_file(file_, own_file_, own_log_);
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

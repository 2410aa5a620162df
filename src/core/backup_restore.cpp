#include "core/backup_restore.h"

#include "core/bounded_read.h"

#include "core/app_clock.h"
#include "core/db_log.h"
#include "core/errors.h"
#include "core/export_files.h"
#include "core/private_files.h"
#include "core/schema_objects.h"
#include "core/session.h"
#include "core/storage_errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <SQLiteCpp/Backup.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup_restore {
namespace fs = std::filesystem;

namespace {

fs::path to_path(const QString& s) { return fs::path(s.toStdString()); }

QString from_path(const fs::path& p) { return QString::fromStdString(p.string()); }

QString join(const QString& dir, const QString& name) { return from_path(to_path(dir) / to_path(name)); }

// This computer as it stands in the names of the hidden copies: the letters,
// digits and "-" of its host name, so that the start's sweep on another
// computer sharing the folder tells a copy under way here from its own.
const std::string& host_part() {
    static const std::string host = [] {
        std::string out;
        for (const QChar c : QSysInfo::machineHostName())
            if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('-'))) out += c.toLatin1();
        if (out.empty()) out = "may";
        return out.substr(0, 63);
    }();
    return host;
}

// A name beside `target` for a copy under way, so that the target name only
// ever holds a complete file: ".<name>.<pid>@<host>.<n>.tmp", <n> a number
// nobody can guess ahead (another account cannot make the name first). It
// does not match the names that the pruning counts (it starts with a dot and
// does not end with ".db").
fs::path temp_beside(const fs::path& target) {
    fs::path tmp = target;
    tmp.replace_filename("." + target.filename().string() + "." + std::to_string(QCoreApplication::applicationPid()) +
                         "@" + host_part() + "." + std::to_string(QRandomGenerator::system()->generate()) + ".tmp");
    return tmp;
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

[[noreturn]] void throw_cancelled() { throw BackupCancelled(QStringLiteral("Đã dừng sao lưu.")); }

// The rows of "PRAGMA integrity_check" on the file at `path`, or the one
// word "ok" when the file is sound. A cancel stops the check (BackupCancelled).
QString integrity_result(const QString& path, const std::atomic<bool>* cancel = nullptr) {
    SQLite::Database check(path.toStdString(), SQLite::OPEN_READONLY);
    if (cancel)
        sqlite3_progress_handler(
            check.getHandle(), 10000,
            [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(cancel));
    QStringList lines;
    try {
        SQLite::Statement stmt(check, "PRAGMA integrity_check");
        while (stmt.executeStep()) lines << QString::fromUtf8(stmt.getColumn(0).getText());
    } catch (const SQLite::Exception&) {
        if (cancelled(cancel)) throw_cancelled();
        throw;
    }
    return lines.join(QLatin1Char('\n'));
}

// True when the open database passes "PRAGMA integrity_check"; a file too
// damaged for the check to run counts as failing it.
bool passes_integrity_check(db::Connection& conn) {
    try {
        return db::scalar(conn, QStringLiteral("PRAGMA integrity_check")).toString() == QStringLiteral("ok");
    } catch (const SQLite::Exception&) {
        return false;
    }
}

// The tables every database of the program has had since its first
// version.
const QStringList CORE_TABLES = {QStringLiteral("accounts"), QStringLiteral("vouchers"),
                                 QStringLiteral("journal_lines"), QStringLiteral("settings")};

// True when `candidate` holds the tables and columns that the program's
// schema creates: the core tables, and in every table of the schema that it
// has, every column but those that the migration adds to older files.
bool has_program_schema(db::Connection& candidate) {
    SQLite::Database model(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    model.exec(db::SCHEMA);
    const QSet<QString> added_later = db::columns_added_by_migration();
    for (const db::Row& table : db::query(model, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                                                "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))) {
        const QString name = table.text(QStringLiteral("name"));
        const QStringList present = db::table_columns(candidate, name);
        if (present.isEmpty()) {
            if (CORE_TABLES.contains(name)) return false;
            continue;  // a table of a later version: the schema script adds it
        }
        for (const QString& column : db::table_columns(model, name))
            if (!present.contains(column) && !added_later.contains(name + QLatin1Char('.') + column)) return false;
    }
    return true;
}

// One read transaction of `conn` for as long as it lives, so that all that is
// read meanwhile is one state of the file; none is begun when a transaction
// is open already (its own state is read). While the file is locked,
// `wait(rc)` is asked whether to try again; it may throw (a cancel).
// result() is SQLITE_OK once the read is under way, else the engine's code.
class OneRead {
public:
    template <class Wait>
    OneRead(db::Connection& conn, Wait&& wait) : conn_(conn) {
        if (db::in_open_transaction(conn)) return;
        sqlite3* handle = conn.getHandle();
        rc_ = sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        if (rc_ != SQLITE_OK) return;
        began_ = true;
        try {
            while ((rc_ = sqlite3_exec(handle, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr)) !=
                       SQLITE_OK &&
                   wait(rc_)) {
            }
        } catch (...) {
            end();
            throw;
        }
        if (rc_ != SQLITE_OK) end();
    }
    ~OneRead() { end(); }
    OneRead(const OneRead&) = delete;
    OneRead& operator=(const OneRead&) = delete;

    int result() const { return rc_; }

private:
    void end() {
        if (began_) sqlite3_exec(conn_.getHandle(), "COMMIT", nullptr, nullptr, nullptr);
        began_ = false;
    }

    db::Connection& conn_;
    int rc_ = SQLITE_OK;
    bool began_ = false;
};

// Whether a copy is checked with "PRAGMA integrity_check" before it takes
// its name.
enum class CopyCheck { integrity, none };

// How many names a copy may take ("<name>.db", "<name>_2.db", ...).
constexpr int MAX_COPY_NAMES = 1000;

// The n-th name of a copy named `first` ("x.db", "x_2.db", "x_3.db").
std::string nth_name(const fs::path& first, int n) {
    if (n == 1) return first.filename().string();
    return first.stem().string() + "_" + std::to_string(n) + first.extension().string();
}

// Where the engine writes a copy: a new folder of this account alone (0700)
// beside the copy's target, made here, holding the copy under a name nobody
// can guess ahead and the engine's journal. No other account can put
// anything at their names, so the engine's opening by name reaches the file
// made here; that it did (the folder's name was not given to a link of
// another account in a folder he may write) is checked before the copy
// takes its name, and a name through such a link never reaches a file that
// was there before. The folder goes with what is in it.
class CopyFolder {
public:
    explicit CopyFolder(const fs::path& target)
        : target_(target), inner_(std::to_string(QRandomGenerator::system()->generate64()) + ".db") {
        parent_ = private_files::UniqueFd(::open(target.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent_)
            throw fs::filesystem_error("open", target.parent_path(), std::error_code(errno, std::generic_category()));
        for (int attempt = 0; !folder_; ++attempt) {
            path_ = temp_beside(target);
            folder_ = private_files::make_new_private_dir(parent_.get(), from_path(path_.filename()));
            if (!folder_ && (errno != EEXIST || attempt >= 100))
                throw fs::filesystem_error("mkdir", path_, std::error_code(errno, std::generic_category()));
        }
        // The copy is private (0600) from its first byte on; the engine opens
        // the empty file as a new database.
        file_ = private_files::create_new_file_at(folder_.get(), QString::fromStdString(inner_), 0600);
        if (!file_ || ::fchmod(file_.get(), 0600) != 0 || ::fstat(file_.get(), &created_) != 0) {
            const int error = errno;
            remove_all();
            throw fs::filesystem_error("create", file(), std::error_code(error, std::generic_category()));
        }
    }
    ~CopyFolder() { remove_all(); }
    CopyFolder(const CopyFolder&) = delete;
    CopyFolder& operator=(const CopyFolder&) = delete;

    // The copy's path, as the engine opens it.
    fs::path file() const { return path_ / inner_; }

    // Refuses (MSG_COPY_REMOVED) unless the file at the copy's name, in the
    // folder made here and at its path as the engine reaches it, is the one
    // made here. What the engine wrote elsewhere (through a link put at the
    // folder's name) is removed: a new file of a name nobody could know.
    void check_unchanged() const {
        struct stat in_folder {};
        struct stat at_path {};
        const bool same_in_folder = ::fstatat(folder_.get(), inner_.c_str(), &in_folder, AT_SYMLINK_NOFOLLOW) == 0 &&
                                    same_file(in_folder, created_);
        const bool same_at_path = ::stat(file().c_str(), &at_path) == 0 && same_file(at_path, created_);
        if (same_in_folder && same_at_path) return;
        if (!same_at_path && S_ISREG(at_path.st_mode))
            for (const char* suffix : {"", "-journal"}) ::unlink((file().string() + suffix).c_str());
        throw storage_errors::StorageError(MSG_COPY_REMOVED.arg(QDir::toNativeSeparators(from_path(file())),
                                                                QDir::toNativeSeparators(from_path(target_))));
    }
    // True when the folder or the copy in it is no longer where it was made.
    bool removed() const {
        struct stat in_folder {};
        struct stat at_path {};
        return ::fstatat(folder_.get(), inner_.c_str(), &in_folder, AT_SYMLINK_NOFOLLOW) != 0 ||
               ::stat(file().c_str(), &at_path) != 0 || !same_file(at_path, created_);
    }

    // Gives the finished copy its name: `target` itself, replacing what is
    // there (Placing::replace), or the first of its names that nothing holds
    // yet (Placing::next_free), never replacing anything. Returns the path.
    fs::path place(bool replace) {
        check_unchanged();
        if (replace) {
            if (::renameat(folder_.get(), inner_.c_str(), parent_.get(), target_.filename().c_str()) != 0)
                throw fs::filesystem_error("rename", target_, std::error_code(errno, std::generic_category()));
            return target_;
        }
        for (int n = 1; n <= MAX_COPY_NAMES; ++n) {
            const std::string name = nth_name(target_, n);
            if (private_files::move_without_replacing(folder_.get(), QString::fromStdString(inner_), parent_.get(),
                                                      QString::fromStdString(name), from_path(target_)))
                return target_.parent_path() / name;
        }
        throw storage_errors::StorageError(
            MSG_NO_FREE_NAME.arg(QDir::toNativeSeparators(from_path(target_))).arg(MAX_COPY_NAMES - 1));
    }

private:
    static bool same_file(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    void remove_all() {
        file_.reset();
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            ::unlinkat(folder_.get(), (inner_ + suffix).c_str(), 0);
        folder_.reset();
        ::unlinkat(parent_.get(), path_.filename().c_str(), AT_REMOVEDIR);
    }

    fs::path target_;
    std::string inner_;
    fs::path path_;
    private_files::UniqueFd parent_;
    private_files::UniqueFd folder_;
    private_files::UniqueFd file_;
    struct stat created_ {};
};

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
                       const CopyProgress& copied = {}, CopyKey key = CopyKey::own) {
    const QString target_name = from_path(target);
    const QString source_name = QString::fromStdString(source.getFilename());
    std::optional<CopyFolder> folder;
    try {
        folder.emplace(target);
        const QString tmp_name = from_path(folder->file());
        {
            constexpr int PAGES_PER_STEP = 1024;
            // Should another connection hold a lock, wait for it a while.
            constexpr auto BUSY_PAUSE = std::chrono::milliseconds(20);
            constexpr int BUSY_PAUSES = 1500;
            SQLite::Database dest(tmp_name.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOFOLLOW);
            {
                int busy = 0;
                auto wait_a_while = [&](int rc) {
                    if (cancelled(cancel)) throw_cancelled();
                    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy < BUSY_PAUSES) {
                        std::this_thread::sleep_for(BUSY_PAUSE);
                        return true;
                    }
                    return false;
                };
                const OneRead read(source, wait_a_while);
                int rc = read.result();
                if (rc == SQLITE_OK) {
                    SQLite::Backup backup(dest, "main", source, "main");
                    while (true) {
                        if (cancelled(cancel)) throw_cancelled();
                        rc = backup.executeStep(PAGES_PER_STEP);
                        if (copied && (rc == SQLITE_OK || rc == SQLITE_DONE))
                            copied(backup.getTotalPageCount() - backup.getRemainingPageCount(),
                                   backup.getTotalPageCount());
                        if (rc == SQLITE_DONE) break;
                        if (rc == SQLITE_OK || wait_a_while(rc)) continue;
                        break;
                    }
                }
                if (rc != SQLITE_DONE) {
                    if (folder->removed()) folder->check_unchanged();
                    // A full disk or a write error is the copy's; a damaged
                    // page is the source's.
                    const bool of_source = (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB ||
                                           (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
                    const QString engine_text = QString::fromUtf8(sqlite3_errstr(rc));
                    throw storage_errors::StorageError(
                        storage_errors::engine_message(rc, of_source ? source_name : target_name, engine_text)
                            .value_or(QStringLiteral("Không sao chép được cơ sở dữ liệu: %1").arg(engine_text)));
                }
            }
            // The pages carry the source's journal mode: the copy is set
            // back to a file of its own, and a history of its own.
            dest.exec("PRAGMA journal_mode = DELETE");
            if (key == CopyKey::own) db::mark_copy(dest);
        }
        if (check == CopyCheck::integrity) {
            const QString result = integrity_result(tmp_name, cancel);
            if (result != QStringLiteral("ok"))
                throw AppError(QStringLiteral("Bản sao lưu không đạt kiểm tra toàn vẹn dữ liệu:\n%1").arg(result));
        }
        if (cancelled(cancel)) throw_cancelled();
        return folder->place(placing == Placing::replace);
    } catch (const AppError&) {
        throw;
    } catch (const std::exception& e) {
        if (folder && folder->removed()) folder->check_unchanged();
        if (std::optional<QString> message = storage_errors::translate(e, target_name))
            throw storage_errors::StorageError(*message);
        throw;
    }
}

// What copy_database tells of a copy of `source` (the file `file`) as
// `report` wants it: `what`, in MB, told from its first page on (the window
// shows while the copy runs). Nothing without `report`.
CopyProgress copy_told(db::Connection& source, const QString& file, const QString& what,
                       const db::ProgressReport& report) {
    if (!report) return {};
    constexpr qint64 MB = 1024 * 1024;
    const qint64 page_size = std::max<qint64>(512, db::scalar(source, QStringLiteral("PRAGMA page_size")).toLongLong());
    const auto told = [=](qint64 pages_copied, qint64 pages) {
        const auto in_mb = [&](qint64 n) { return (n * page_size + MB - 1) / MB; };
        report({what, in_mb(pages_copied), in_mb(pages), QStringLiteral("MB")});
    };
    told(0, QFileInfo(file).size() / page_size);
    return told;
}

// The checked online backup of `conn` named <prefix><stamp>.db in
// `dest_dir`, or the first of "<prefix><stamp>_2.db", ... that nothing holds
// (a file another account put at the name stays). No rights are checked
// here: the callers that act for a user check them first.
QString make_backup_copy(db::Connection& conn, const QString& dest_dir, const char* prefix = BACKUP_PREFIX,
                         const std::atomic<bool>* cancel = nullptr, const CopyProgress& copied = {}) {
    if (dest_dir.isEmpty()) throw AppError(QStringLiteral("Chưa chọn thư mục để lưu file sao lưu."));
    storage_errors::translating(dest_dir, [&] { private_files::make_dirs(dest_dir); });
    const QString stamp = app_clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const fs::path target = to_path(join(dest_dir, QString::fromLatin1(prefix) + stamp + QStringLiteral(".db")));
    return from_path(copy_database(conn, target, CopyCheck::integrity, cancel, Placing::next_free, copied));
}

// Copies the file `from` to `to` byte for byte, with its access and
// modification times, through a temporary name beside `to`, so that `to` is
// replaced only by a complete copy. The copy is private (0600) whatever the
// mode of `from`: a copy of the data file holds what the data file holds.
void copy_file_with_times(const QString& from, const QString& to) {
    const fs::path tmp = temp_beside(to_path(to));
    const QString tmp_name = from_path(tmp);
    std::error_code ec;
    fs::remove(tmp, ec);
    try {
        if (!private_files::copy_to_new_private_file(from, tmp_name))
            throw fs::filesystem_error("copy", tmp, std::make_error_code(std::errc::file_exists));
        fs::rename(tmp, to_path(to));
    } catch (...) {
        fs::remove(tmp, ec);
        throw;
    }
}

// Deletes every entry directly inside `dir` that `matches` after the `keep`
// newest (by modification time; equal times keep the listing order).
// Returns false at the first file-system error, which ends the pruning.
template <class Match>
bool prune(const QString& dir, Match matches, int keep) {
    std::error_code ec;
    struct Entry {
        fs::path path;
        fs::file_time_type modified;
        bool is_dir;
    };
    std::vector<Entry> entries;
    fs::directory_iterator it(to_path(dir), ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const QString name = from_path(it->path().filename());
        if (!matches(name)) continue;
        const auto modified = fs::last_write_time(it->path(), ec);
        if (ec) return false;
        const bool is_dir = it->is_directory(ec);
        if (ec) return false;
        entries.push_back({it->path(), modified, is_dir});
    }
    if (ec) return false;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    for (size_t i = static_cast<size_t>(std::max(keep, 0)); i < entries.size(); ++i) {
        if (entries[i].is_dir) return false;  // a folder is not deleted
        if (!fs::remove(entries[i].path, ec) || ec) return false;
    }
    return true;
}

// The books a database holds, told apart from any other company's: the
// program's first account (never deleted, never renamed) and the moment it
// was created. Empty when the file has none.
QString books_identity(db::Connection& conn) {
    const std::optional<db::Row> first =
        db::query_one(conn, QStringLiteral("SELECT username, created_at FROM users WHERE id = 1"));
    if (!first) return QString();
    return first->text(QStringLiteral("username")) + QLatin1Char('\n') + first->text(QStringLiteral("created_at"));
}

// True for a regular file (no link) of the account running the program.
bool own_regular_file(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// True when the file at `path` opens as a database of the program holding
// the books `identity`. Only reads.
bool backup_of_books(const fs::path& path, const QString& identity) {
    if (identity.isEmpty()) return false;
    try {
        SQLite::Database candidate(path.string(), SQLite::OPEN_READONLY);
        const qint64 application_id = db::scalar(candidate, QStringLiteral("PRAGMA application_id")).toLongLong();
        if (application_id != 0 && application_id != db::APPLICATION_ID) return false;
        return books_identity(candidate) == identity;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads a date in the ISO 8601 calendar or week form, extended or basic:
// 2025-01-31, 20250131, 2025-W05, 2025-W05-5, 2025W05, 2025W055.
std::optional<QDate> parse_iso_date(const QString& text) {
    auto digits = [&](int from, int count) -> std::optional<int> {
        if (from + count > text.size()) return std::nullopt;
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const QChar c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    const auto year = digits(0, 4);
    if (!year || *year < 1) return std::nullopt;
    const int n = static_cast<int>(text.size());

    // Week dates.
    const bool extended = n > 4 && text.at(4) == QLatin1Char('-');
    const int w_at = extended ? 5 : 4;
    if (n > w_at && text.at(w_at) == QLatin1Char('W')) {
        const auto week = digits(w_at + 1, 2);
        if (!week) return std::nullopt;
        int day = 1;
        const int rest = w_at + 3;
        if (n == rest) {
        } else if (extended && n == rest + 2 && text.at(rest) == QLatin1Char('-')) {
            const auto d = digits(rest + 1, 1);
            if (!d) return std::nullopt;
            day = *d;
        } else if (!extended && n == rest + 1) {
            const auto d = digits(rest, 1);
            if (!d) return std::nullopt;
            day = *d;
        } else {
            return std::nullopt;
        }
        if (*week < 1 || *week > 53 || day < 1 || day > 7) return std::nullopt;
        if (*week == 53) {
            const int jan1 = QDate(*year, 1, 1).dayOfWeek();  // 1 = Monday
            if (!(jan1 == 4 || (jan1 == 3 && QDate::isLeapYear(*year)))) return std::nullopt;
        }
        const QDate jan4(*year, 1, 4);
        const QDate week1_monday = jan4.addDays(1 - jan4.dayOfWeek());
        return week1_monday.addDays(static_cast<qint64>(*week - 1) * 7 + (day - 1));
    }

    // Calendar dates.
    std::optional<int> month, day;
    if (n == 10 && extended && text.at(7) == QLatin1Char('-')) {
        month = digits(5, 2);
        day = digits(8, 2);
    } else if (n == 8) {
        month = digits(4, 2);
        day = digits(6, 2);
    }
    if (!month || !day) return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

QString setting_or(db::Connection& conn, const char* key, const QString& fallback) {
    return db::get_setting(conn, QString::fromLatin1(key)).value_or(fallback);
}

}  // namespace

// ================================================================ constants

QString DEFAULT_AUTO_BACKUP_DIR() { return join(db::data_dir(), QStringLiteral("backups")); }

// ================================================================ backup and restore

namespace {

// Notes `dir` first among the folders manual backups were written to. A
// note that cannot be written keeps no backup from being made.
void remember_backup_folder(db::Connection& conn, const QString& dir) {
    if (dir.isEmpty()) return;
    const QString folder = QFileInfo(dir).absoluteFilePath();
    QStringList folders = manual_backup_folders(conn);
    folders.removeAll(folder);
    folders.prepend(folder);
    while (folders.size() > MANUAL_BACKUP_FOLDERS_KEPT) folders.removeLast();
    try {
        const session::OwnWrite own;  // the program's note
        db::set_setting(
            conn, QString::fromLatin1(MANUAL_BACKUP_DIRS_KEY),
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(folders)).toJson(QJsonDocument::Compact)));
    } catch (const std::exception&) {
    }
}

}  // namespace

QString backup_database(db::Connection& conn, const QString& dest_dir) {
    session::require_role(BACKUP_ROLES, session::NO_RIGHT_MESSAGE);
    // Noted before the copy begins: a copy killed half-way leaves its
    // temporary file there, which the next start removes.
    remember_backup_folder(conn, dest_dir);
    return make_backup_copy(conn, dest_dir);
}

QStringList manual_backup_folders(db::Connection& conn) {
    QStringList folders;
    try {
        const std::optional<QString> stored = db::get_setting(conn, QString::fromLatin1(MANUAL_BACKUP_DIRS_KEY));
        if (!stored || stored->size() > 64 * 1024) return folders;
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
        for (const QJsonValue& value : doc.array()) {
            const QString folder = value.toString();
            if (!folder.isEmpty() && !folders.contains(folder)) folders << folder;
            if (folders.size() == MANUAL_BACKUP_FOLDERS_KEPT) break;
        }
    } catch (const std::exception&) {
    }
    return folders;
}

void _don_dep_ban_sao_luu_cu(db::Connection& books, const QString& dest_dir, const QString& just_made) {
    try {
        const QString identity = books_identity(books);
        const QString kept = just_made.isEmpty() ? QString() : from_path(to_path(just_made).lexically_normal());
        const QString prefix = QString::fromLatin1(AUTO_BACKUP_PREFIX);
        std::vector<DatedCopy> backups;
        std::error_code ec;
        fs::directory_iterator it(to_path(dest_dir), ec);
        if (ec) return;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return;
            const QString name = from_path(it->path().filename());
            const std::optional<QDateTime> made = time_in_name(name);
            if (!name.startsWith(prefix) || !made) continue;
            const QString path = from_path(it->path().lexically_normal());
            if (path != kept && (!own_regular_file(it->path()) || !backup_of_books(it->path(), identity))) continue;
            backups.push_back({path, *made});
        }
        newest_first(backups);
        // The copy just made is the newest of all, whatever its stamp says.
        std::stable_partition(backups.begin(), backups.end(), [&](const DatedCopy& b) { return b.path == kept; });
        for (size_t i = SO_BAN_SAO_LUU_GIU_LAI; i < backups.size(); ++i)
            if (!fs::remove(to_path(backups[i].path), ec) || ec) return;
    } catch (...) {
        // The pruning never fails its caller: what is left waits for the next one.
    }
}

std::optional<QDateTime> time_in_name(const QString& file_name) {
    static const QRegularExpression STAMPED(
        QStringLiteral("^ketoan_[a-z_]+_(\\d{8}_\\d{6})(?:_([2-9]|[1-9]\\d{1,3}))?\\.db$"));
    const QRegularExpressionMatch match = STAMPED.match(file_name);
    if (!match.hasMatch()) return std::nullopt;
    const QString prefix = file_name.left(match.capturedStart(1));
    if (prefix != QLatin1String(BACKUP_PREFIX) && prefix != QLatin1String(AUTO_BACKUP_PREFIX) &&
        prefix != QLatin1String(DAMAGED_PREFIX))
        return std::nullopt;
    const QDateTime made = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd_HHmmss"));
    if (!made.isValid()) return std::nullopt;
    // The n-th copy of one second ("_2", "_3"), made after the first.
    return match.hasCaptured(2) ? made.addMSecs(match.captured(2).toInt() - 1) : made;
}

void newest_first(std::vector<DatedCopy>& copies) {
    std::stable_sort(copies.begin(), copies.end(),
                     [](const DatedCopy& a, const DatedCopy& b) { return a.made > b.made; });
}

namespace {

// The files SQLite keeps beside a database while it writes.
const QStringList JOURNAL_SUFFIXES = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

// A private copy, beside the data file, of a chosen backup, read through the
// one descriptor opened on it as a regular file. The engine then reads
// exactly the file that was checked, whatever is put at the chosen name
// meanwhile (a named pipe, another file). Only the backup's own bytes are
// copied: a log or a journal beside it, which anyone who can write the
// folder may have put there, is never read (files_ignored_beside). Removed
// with its side files when it goes.
class ChosenCopy {
public:
    explicit ChosenCopy(const QString& chosen) : copy_(temp_beside(to_path(db::db_path()))) {
        const int fd = chosen.isEmpty() ? -1 : bounded_read::open_regular_fd(chosen);
        if (fd < 0) {
            const int error = chosen.isEmpty() ? ENOENT : errno;
            if (error == ENOENT || error == ENOTDIR) throw RefusalError(MSG_BACKUP_MISSING);
            if (error == EINVAL || error == EISDIR || error == ENXIO)
                throw RefusalError(bounded_read::not_regular_message(QFileInfo(chosen).fileName()));
            throw storage_errors::StorageError(
                storage_errors::system_message(error, chosen, QString::fromLocal8Bit(std::strerror(error)))
                    .value_or(MSG_BACKUP_INVALID));
        }
        try {
            copy_from(fd, chosen, name());
        } catch (...) {
            remove_all();
            throw;
        }
    }
    ~ChosenCopy() { remove_all(); }
    ChosenCopy(const ChosenCopy&) = delete;
    ChosenCopy& operator=(const ChosenCopy&) = delete;

    QString name() const { return from_path(copy_); }

private:
    void remove_all() const {
        std::error_code ec;
        fs::remove(copy_, ec);
        for (const QString& suffix : JOURNAL_SUFFIXES) fs::remove(to_path(name() + suffix), ec);
    }

    // Copies from `fd` (closed here) to the new private file `to`.
    static void copy_from(int fd, const QString& from, const QString& to) {
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        storage_errors::translating(to, [&] {
            if (!private_files::copy_to_new_private_file(fd, from, to))
                throw fs::filesystem_error("copy", to_path(to), std::make_error_code(std::errc::file_exists));
        });
    }

    fs::path copy_;
};

// The checks of validate_backup_file on the private copy at `path`.
void check_backup_copy(const QString& path) {
    bool sound = false;
    try {
        SQLite::Database check(path.toStdString(), SQLite::OPEN_READONLY);
        const qint64 application_id = db::scalar(check, QStringLiteral("PRAGMA application_id")).toLongLong();
        if (application_id != 0 && application_id != db::APPLICATION_ID) throw RefusalError(MSG_BACKUP_INVALID);
        if (const int stored = db::file_schema_version(check); stored > db::schema_version())
            throw RefusalError(MSG_BACKUP_NEWER.arg(stored).arg(db::schema_version()));
        sound = passes_integrity_check(check);
        if (sound && !has_program_schema(check)) throw RefusalError(MSG_BACKUP_INVALID);
    } catch (const SQLite::Exception&) {
        throw RefusalError(MSG_BACKUP_INVALID);
    }
    if (!sound) throw RefusalError(MSG_BACKUP_DAMAGED);
}

}  // namespace

QStringList files_ignored_beside(const QString& backup_path) {
    QStringList found;
    if (backup_path.isEmpty()) return found;
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(to_path(backup_path + suffix), ec);
        if (!ec && fs::exists(status)) found << backup_path + suffix;
    }
    return found;
}

QString ignored_beside_note(const QString& backup_path) {
    const QStringList ignored = files_ignored_beside(backup_path);
    if (ignored.isEmpty()) return QString();
    QStringList shown;
    for (const QString& file : ignored) shown << QDir::toNativeSeparators(file);
    return MSG_LOG_BESIDE_IGNORED.arg(shown.join(QLatin1Char('\n')));
}

namespace {

fs::path checked_restore_copy(const QString& backup_path, const QString& data_file,
                              const db::ProgressReport& report = {});

// Removes the private copy at `copy` and the engine's files beside it.
void remove_copy(const fs::path& copy) {
    std::error_code ec;
    fs::remove(copy, ec);
    for (const QString& suffix : JOURNAL_SUFFIXES) fs::remove(to_path(from_path(copy) + suffix), ec);
}

}  // namespace

void validate_backup_file(const QString& path) {
    // The restore's own check, on a copy of its own, removed at once.
    remove_copy(checked_restore_copy(path, db::db_path()));
}

namespace {

// A copy of the chosen backup beside the data file, brought to the current
// schema and stamped as the program's, checked again. The data file is only
// ever replaced by such a copy, so the next start never meets a file that it
// cannot open.
fs::path prepare_restored_copy(const QString& backup_path, const QString& data_file, const db::ProgressReport& report) {
    fs::path prepared = to_path(data_file);
    prepared.replace_filename("." + prepared.filename().string() + "." +
                              std::to_string(QCoreApplication::applicationPid()) + "@" + host_part() + ".restore");
    const QString prepared_name = from_path(prepared);
    std::error_code ec;
    for (const QString& suffix : JOURNAL_SUFFIXES) fs::remove(to_path(prepared_name + suffix), ec);
    try {
        // The restored file is the owner's to read and write alone, even when
        // the chosen backup is read-only or readable by others.
        {
            SQLite::Database chosen(backup_path.toStdString(), SQLite::OPEN_READONLY);
            copy_database(chosen, prepared, CopyCheck::none, nullptr, Placing::replace,
                          copy_told(chosen, backup_path, MSG_COPYING_BACKUP_TO_RESTORE, report), CopyKey::later);
        }
        {
            auto copy = db::get_connection(prepared_name);
            // Its tables are the program's before anything is written: none
            // could be made again.
            if (const std::vector<schema_objects::TableDifference> tables = schema_objects::table_differences(*copy);
                !tables.empty())
                throw RefusalError(
                    schema_objects::MSG_BACKUP_HAS_FOREIGN_TABLES.arg(schema_objects::table_listing(tables)));
            db::exec_script(*copy, QString::fromUtf8(db::SCHEMA));
            db::migrate(*copy, report);
            db::ensure_file_mark(*copy);
            // A file of the program holds the program's triggers, views and
            // indexes and no others; a file of an older version gets them.
            if (db::scalar(*copy, QStringLiteral("PRAGMA application_id")).toLongLong() == db::APPLICATION_ID) {
                const schema_objects::Differences differences = schema_objects::compare(*copy);
                if (!differences.foreign.empty())
                    throw RefusalError(schema_objects::MSG_BACKUP_HAS_FOREIGN_OBJECTS.arg(
                        schema_objects::listing(differences.foreign)));
            }
            schema_objects::rebuild(*copy);
            db::stamp_application_id(*copy);
            // The restored books are a history of their own from here on.
            db::mark_copy(*copy);
            // Checked on the writing connection, the last to close, which
            // leaves no log beside the copy.
            if (!passes_integrity_check(*copy)) throw RefusalError(MSG_BACKUP_DAMAGED);
        }
    } catch (...) {
        remove_copy(prepared);
        throw;
    }
    return prepared;
}

// What validate_backup_file checks and restore_database restores: the chosen
// backup read once (ChosenCopy), checked (check_backup_copy), copied beside
// the data file and brought to the current schema with its tables and
// objects checked (prepare_restored_copy), the upgrade's steps told to
// `report`. Returns that copy.
fs::path checked_restore_copy(const QString& backup_path, const QString& data_file, const db::ProgressReport& report) {
    const ChosenCopy chosen(backup_path);
    check_backup_copy(chosen.name());
    return prepare_restored_copy(chosen.name(), data_file, report);
}

// The safety folder inside the automatic-backup folder `base`, made when
// missing: refused (MSG_SAFETY_DIR_NOT_OURS) when it, or `base`, is another
// account's (private_files::make_trusted_dir, the automatic backup's rule),
// narrowed to this account when it is his.
QString own_safety_folder(const QString& base) {
    const QString safety_dir = join(base, QString::fromLatin1(SAFETY_SUBDIR));
    for (const QString& folder : {base, safety_dir}) {
        const bool trusted = storage_errors::translating(folder, [&] {
            return folder == base ? private_files::make_trusted_dir(folder)
                                  : private_files::make_own_private_dir(folder);
        });
        if (!trusted) throw RefusalError(MSG_SAFETY_DIR_NOT_OURS.arg(QDir::toNativeSeparators(folder)));
    }
    return safety_dir;
}

// What the books on `conn` hold, for the audit row of a restore: how many
// vouchers, the latest voucher date and when the last one was entered; no
// value when they cannot be read (a damaged file).
std::optional<QString> books_summary(db::Connection& conn) {
    try {
        const std::optional<db::Row> r =
            db::query_one(conn, QStringLiteral("SELECT COUNT(*) AS n, MAX(voucher_date) AS latest, MAX(created_at) "
                                               "AS entered FROM vouchers"));
        if (!r || r->integer(QStringLiteral("n")) == 0) return QStringLiteral("không có chứng từ nào");
        QDateTime entered =
            QDateTime::fromString(r->text(QStringLiteral("entered")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        entered.setTimeSpec(Qt::UTC);
        return QStringLiteral("%1 chứng từ, ngày chứng từ muộn nhất %2, chứng từ lập gần nhất lúc %3")
            .arg(r->integer(QStringLiteral("n")))
            .arg(QDate::fromString(r->text(QStringLiteral("latest")), Qt::ISODate)
                     .toString(QStringLiteral("dd/MM/yyyy")),
                 entered.isValid() ? entered.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                                   : r->text(QStringLiteral("entered")));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes into the copy about to become the data file the audit row of the
// restore: from which file, what the replaced books held (`replaced`; no
// value for a damaged file) against what the restored ones hold, and where
// the replaced ones are kept. The user and the time are the row's own.
void note_restore(const fs::path& prepared, const QString& backup_path, const std::optional<QString>& replaced,
                  const std::optional<QString>& kept) {
    auto restored = db::get_connection(from_path(prepared));
    const QString rolled_back = kept
                                    ? QStringLiteral("Dữ liệu bị thay thế (%1) được giữ tại \"%2\".")
                                          .arg(replaced.value_or(QStringLiteral("tệp dữ liệu bị hỏng, không đọc được")),
                                               QDir::toNativeSeparators(*kept))
                                    : QStringLiteral("Trước đó không có tệp dữ liệu.");
    db::Tx tx(*restored);
    db::add_program_audit_row(*restored, db::RESTORE_AUDIT_ACTION, QStringLiteral("database"),
                              QStringLiteral("Phục hồi dữ liệu từ bản sao lưu \"%1\" (%2). %3")
                                  .arg(QDir::toNativeSeparators(QFileInfo(backup_path).absoluteFilePath()),
                                       books_summary(*restored).value_or(QString()), rolled_back));
    tx.commit();
}

// A byte-for-byte copy of the damaged data file (and of the journal beside
// it, when there is one) named "ketoan_hong_<stamp>.db" in `dest_dir`.
QString keep_damaged_copy(const QString& data_file, const QString& dest_dir) {
    private_files::make_dirs(dest_dir);
    const QString stamp = app_clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString target = join(dest_dir, QString::fromLatin1(DAMAGED_PREFIX) + stamp + QStringLiteral(".db"));
    std::error_code ec;
    for (const QString& suffix : JOURNAL_SUFFIXES)
        if (fs::exists(to_path(data_file + suffix), ec)) copy_file_with_times(data_file + suffix, target + suffix);
    copy_file_with_times(data_file, target);
    return target;
}

}  // namespace

PreparedRestore::PreparedRestore(QString path, QString backup) : path_(std::move(path)), backup_(std::move(backup)) {}

PreparedRestore::PreparedRestore(PreparedRestore&& other) noexcept
    : path_(std::move(other.path_)), backup_(std::move(other.backup_)) {
    other.path_.clear();
}

PreparedRestore::~PreparedRestore() {
    if (path_.isEmpty()) return;
    std::error_code ec;
    fs::remove(to_path(path_), ec);
    for (const QString& suffix : JOURNAL_SUFFIXES) fs::remove(to_path(path_ + suffix), ec);
}

PreparedRestore prepare_restore(const QString& backup_path, const db::ProgressReport& report) {
    session::require_role(BACKUP_ROLES, session::NO_RIGHT_MESSAGE);
    // The file checked is the file restored: both read one private copy.
    return PreparedRestore(from_path(checked_restore_copy(backup_path, db::db_path(), report)), backup_path);
}

std::optional<QString> restore_database(std::unique_ptr<db::Connection>& conn, const QString& backup_path,
                                        const ConfirmDamagedDataFile& confirm_damaged) {
    session::require_role(BACKUP_ROLES, session::NO_RIGHT_MESSAGE);
    if (!conn) throw AppError(MSG_NO_CONNECTION_TO_RESTORE);
    PreparedRestore prepared = prepare_restore(backup_path);
    return restore_database(conn, prepared, confirm_damaged);
}

std::optional<QString> restore_database(std::unique_ptr<db::Connection>& conn, PreparedRestore& restored,
                                        const ConfirmDamagedDataFile& confirm_damaged) {
    if (!conn) throw AppError(MSG_NO_CONNECTION_TO_RESTORE);
    const std::optional<QString> safety_path = save_books_before_restore(*conn, restored, confirm_damaged);
    put_restored_in_place(conn, restored);
    return safety_path;
}

std::optional<QString> save_books_before_restore(db::Connection& conn, PreparedRestore& restored,
                                                 const ConfirmDamagedDataFile& confirm_damaged,
                                                 const db::ProgressReport& report) {
    session::require_role(BACKUP_ROLES, session::NO_RIGHT_MESSAGE);
    if (restored.path().isEmpty()) throw AppError(MSG_BACKUP_MISSING);
    const QString data_file = db::db_path();
    std::error_code ec;
    std::optional<QString> safety_path;
    if (fs::exists(to_path(data_file), ec)) {
        // A data file that cannot be read (not a database, damaged) has
        // no settings to give: its copy goes to the default folder.
        QString base;
        try {
            base = get_auto_backup_settings(conn, BadInterval::as_one).dir;
        } catch (const SQLite::Exception&) {
        }
        if (base.isEmpty()) base = DEFAULT_AUTO_BACKUP_DIR();
        const QString safety_dir = own_safety_folder(base);
        if (report) {
            constexpr qint64 MB = 1024 * 1024;
            report({MSG_CHECKING_BOOKS_BEFORE_RESTORE, 0, (QFileInfo(data_file).size() + MB - 1) / MB,
                    QStringLiteral("MB")});
        }
        if (passes_integrity_check(conn)) {
            safety_path = make_backup_copy(conn, safety_dir, BACKUP_PREFIX, nullptr,
                                           copy_told(conn, data_file, MSG_COPYING_BOOKS_BEFORE_RESTORE, report));
        } else {
            // A damaged data file cannot give a checked copy: its bytes are
            // kept as they are, and the user decides.
            const QString kept =
                storage_errors::translating(safety_dir, [&] { return keep_damaged_copy(data_file, safety_dir); });
            if (!confirm_damaged || !confirm_damaged(MSG_DATA_FILE_DAMAGED.arg(kept)))
                throw RefusalError(MSG_RESTORE_CANCELLED.arg(kept));
            safety_path = kept;
        }
    }
    note_restore(to_path(restored.path()), restored.backup_path(), books_summary(conn), safety_path);
    return safety_path;
}

void put_restored_in_place(std::unique_ptr<db::Connection>& conn, PreparedRestore& restored) {
    if (restored.path().isEmpty()) throw AppError(MSG_BACKUP_MISSING);
    const QString data_file = db::db_path();
    // From here on the program holds no connection to the data file.
    conn.reset();
    // A journal left beside the old file belongs to it, not to the new one.
    std::error_code ec;
    for (const QString& suffix : JOURNAL_SUFFIXES) {
        fs::remove(to_path(data_file + suffix), ec);
        if (ec) throw fs::filesystem_error("remove", to_path(data_file + suffix), ec);
    }
    // The replaced file's blocks are freed as its last name and descriptor
    // go, which takes a while for a large file: it is held open here and let
    // go on a thread of its own, not on the caller's.
    private_files::UniqueFd replaced(
        ::open(QFile::encodeName(data_file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    fs::rename(to_path(restored.path()), to_path(data_file));
    restored.path_.clear();  // it is the data file now
    if (replaced) std::thread([old = std::move(replaced)]() mutable { old.reset(); }).detach();
}

// ================================================================ automatic backup

AutoBackupSettings get_auto_backup_settings(db::Connection& conn, BadInterval bad) {
    AutoBackupSettings s;
    s.enabled = setting_or(conn, AUTO_BACKUP_ENABLED_KEY, QStringLiteral("1")) == QStringLiteral("1");
    s.dir = setting_or(conn, AUTO_BACKUP_DIR_KEY, DEFAULT_AUTO_BACKUP_DIR());
    const QString interval = setting_or(conn, AUTO_BACKUP_INTERVAL_KEY, QString::number(DEFAULT_INTERVAL_DAYS));
    s.last_date = setting_or(conn, AUTO_BACKUP_LAST_KEY, QString());

    bool ok = false;
    const int days = interval.trimmed().toInt(&ok, 10);
    if (!ok && bad == BadInterval::as_one) {
        s.interval_days = 1;
        return s;
    }
    if (!ok)
        throw AppError(
            QStringLiteral("Số ngày giữa các lần sao lưu tự động trong cài đặt không hợp lệ: \"%1\".").arg(interval));
    s.interval_days = days;
    return s;
}

void set_auto_backup_settings(db::Connection& conn, bool enabled, const QString& dest_dir, int interval_days) {
    session::require_role(BACKUP_ROLES, session::NO_RIGHT_MESSAGE);
    if (interval_days < 1) throw RefusalError(MSG_INTERVAL_TOO_SMALL);
    if (dest_dir.isEmpty()) throw RefusalError(MSG_DIR_REQUIRED);
    db::Tx tx(conn);
    db::set_setting(conn, QString::fromLatin1(AUTO_BACKUP_ENABLED_KEY),
                    enabled ? QStringLiteral("1") : QStringLiteral("0"));
    db::set_setting(conn, QString::fromLatin1(AUTO_BACKUP_DIR_KEY), dest_dir);
    db::set_setting(conn, QString::fromLatin1(AUTO_BACKUP_INTERVAL_KEY), QString::number(interval_days));
    tx.commit();
}

std::optional<AutoBackupJob> auto_backup_job(db::Connection& conn) {
    const AutoBackupSettings settings = get_auto_backup_settings(conn);
    if (!settings.enabled) return std::nullopt;
    const QDate today = app_clock::today();
    std::optional<QDate> last_after_today;
    if (!settings.last_date.isEmpty()) {
        const std::optional<QDate> last = parse_iso_date(settings.last_date);
        if (last && *last > today)
            last_after_today = last;
        else if (last && last->daysTo(today) < settings.interval_days)
            return std::nullopt;
    }
    return AutoBackupJob{settings.dir, today, last_after_today};
}

QString clock_note(const AutoBackupJob& job) {
    if (!job.last_after_today) return QString();
    const QString format = QStringLiteral("dd/MM/yyyy");
    return MSG_CLOCK_BEHIND.arg(job.today.toString(format), job.last_after_today->toString(format));
}

namespace {

QString copy_and_prune(db::Connection& source, const AutoBackupJob& job, const std::atomic<bool>* cancel) {
    // The rule of its safety folder: never a folder of another account.
    if (!job.dir.isEmpty() &&
        !storage_errors::translating(job.dir, [&] { return private_files::make_trusted_dir(job.dir); }))
        throw RefusalError(MSG_AUTO_DIR_NOT_OURS.arg(QDir::toNativeSeparators(job.dir)));
    const QString path = make_backup_copy(source, job.dir, AUTO_BACKUP_PREFIX, cancel);
    _don_dep_ban_sao_luu_cu(source, job.dir, path);
    return path;
}

}  // namespace

QString make_auto_backup(const QString& db_file, const AutoBackupJob& job, const std::atomic<bool>& cancel) {
    // No busy wait in the engine: the copy waits between its slices itself,
    // where it also sees a cancel.
    SQLite::Database source(db_file.toStdString(), SQLite::OPEN_READONLY);
    return copy_and_prune(source, job, &cancel);
}

void record_auto_backup(db::Connection& conn, const AutoBackupJob& job) {
    const session::OwnWrite own;  // the program's note, whoever is logged in
    db::set_setting(conn, QString::fromLatin1(AUTO_BACKUP_LAST_KEY), job.today.toString(Qt::ISODate));
}

AutoBackupResult run_auto_backup_if_due(db::Connection& conn) {
    AutoBackupResult result;
    auto failed = [&](const std::exception& e) {
        result.status = AutoBackupResult::Status::Failed;
        result.error = storage_errors::describe(e, db::db_path());
        return result;
    };

    std::optional<AutoBackupJob> job;
    try {
        job = auto_backup_job(conn);
    } catch (const std::exception& e) {
        return failed(e);
    }
    if (!job) return result;
    result.clock_note = clock_note(*job);

    try {
        result.path = copy_and_prune(conn, *job, nullptr);
    } catch (const std::exception& e) {
        return failed(e);
    }

    try {
        record_auto_backup(conn, *job);
    } catch (const std::exception& e) {
        return failed(e);
    }
    result.status = AutoBackupResult::Status::Made;
    return result;
}

// ================================================================ version change

namespace {

// What the data file notes of the copy made before the first attempt of the
// upgrade to `current_version` (PRE_UPGRADE_COPY_KEY): the copy, when it
// still stands in `folder` as a copy of these books, and the version of the
// start before that attempt. Nothing for another upgrade's note.
struct UpgradeNote {
    std::optional<QString> copy;
    QString from;
};
UpgradeNote upgrade_note(db::Connection& data, const QString& current_version, const QString& folder) {
    const std::optional<QString> noted = db::get_setting(data, QString::fromLatin1(PRE_UPGRADE_COPY_KEY));
    if (!noted || noted->size() > 4096) return {};
    const QJsonObject note = QJsonDocument::fromJson(noted->toUtf8()).object();
    if (note.value(QStringLiteral("for")).toString() != current_version) return {};
    UpgradeNote found{std::nullopt, note.value(QStringLiteral("from")).toString()};
    const QString name = note.value(QStringLiteral("file")).toString();
    if (name.isEmpty() || name.contains('/') || !name.startsWith(QLatin1String(PRE_UPGRADE_PREFIX))) return found;
    const QString path = join(folder, name);
    if (own_regular_file(to_path(path)) && backup_of_books(to_path(path), books_identity(data))) found.copy = path;
    return found;
}

// Notes in the data file the copy made before this attempt, and the running
// version as the last start's: a start of another version that goes through
// meanwhile notes its own, and the data may then have changed.
void note_copy_before_upgrade(db::Connection& data, const QString& copy_path, const QString& from,
                              const QString& current_version) {
    try {
        const session::SystemScope system;  // the program's own note, before any login
        db::Tx tx(data);
        const QJsonObject note{{QStringLiteral("file"), QFileInfo(copy_path).fileName()},
                               {QStringLiteral("for"), current_version},
                               {QStringLiteral("from"), from}};
        db::set_setting(data, QString::fromLatin1(PRE_UPGRADE_COPY_KEY),
                        QString::fromUtf8(QJsonDocument(note).toJson(QJsonDocument::Compact)));
        db::set_setting(data, QString::fromLatin1(LAST_RUN_VERSION_KEY), current_version);
        tx.commit();
    } catch (const std::exception&) {
        // Without the note the next attempt copies again: nothing is lost.
    }
}

}  // namespace

std::optional<QString> backup_before_upgrade(const QString& db_path, const QString& current_version,
                                             const std::optional<QString>& dest_dir, const db::ProgressReport& report) {
    std::error_code ec;
    if (db_path.isEmpty() || !fs::exists(to_path(db_path), ec) || ec) return std::nullopt;
    // The copy carries the time the data file was last changed: the pruning
    // orders the copies by it. Commits reach the log beside the file first.
    fs::file_time_type changed = fs::last_write_time(to_path(db_path), ec);
    const bool has_time = !ec;
    const fs::file_time_type logged = fs::last_write_time(to_path(db_path + QStringLiteral("-wal")), ec);
    if (!ec) changed = std::max(changed, logged);

    // The versions of the stored data and of the last start, read on a
    // connection of its own. It may write: a log or a journal left by a
    // crash is taken in first, as any start does, so that the copy holds
    // every committed voucher. A file without the program's settings is no
    // file of this program to copy.
    std::unique_ptr<SQLite::Database> source;
    std::optional<QString> previous;
    int stored = 0;
    try {
        source = std::make_unique<SQLite::Database>(db_path.toStdString(), SQLite::OPEN_READWRITE);
        previous = db::get_setting(*source, QString::fromLatin1(LAST_RUN_VERSION_KEY));
        stored = db::file_schema_version(*source);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Only a file whose stored data this program will change is copied: one
    // of this version has nothing to change, one of a newer version is not
    // opened at all.
    if (stored >= db::schema_version()) return std::nullopt;

    const QString folder = dest_dir && !dest_dir->isEmpty() ? *dest_dir : DEFAULT_AUTO_BACKUP_DIR();
    // An attempt interrupted (killed, a full disk) left its copy of the file
    // as it was: that one serves while the data have not changed since, that
    // is while no other start went through (the attempt noted the running
    // version as the last start's, and every start notes its own).
    UpgradeNote note;
    try {
        note = upgrade_note(*source, current_version, folder);
    } catch (const std::exception&) {
    }
    const std::optional<QString> first = note.copy;
    if (first && previous == current_version) return first;

    // The stored version is a text read from the file: cleaned so that a
    // value such as "../x" cannot lead the copy out of its folder. After an
    // attempt of this upgrade, the version before it.
    const QString from = previous == current_version && !note.from.isEmpty()
                             ? note.from
                             : (previous && !previous->isEmpty() ? *previous : QStringLiteral("cu"));
    const QString stem = QString::fromLatin1(PRE_UPGRADE_PREFIX) + export_files::file_name_part(from) +
                         QStringLiteral("_den_") + export_files::file_name_part(current_version);
    // A copy of that name already there is never replaced.
    QString copy_path = join(folder, stem + QStringLiteral(".db"));
    for (int n = 2; fs::exists(to_path(copy_path), ec) || fs::is_symlink(to_path(copy_path), ec); ++n)
        copy_path = join(folder, stem + QStringLiteral("_%1.db").arg(n));
    try {
        storage_errors::translating(folder, [&] { private_files::make_dirs(folder); });
        copy_path = from_path(copy_database(*source, to_path(copy_path), CopyCheck::none, nullptr, Placing::next_free,
                                            copy_told(*source, db_path, MSG_COPYING_BEFORE_UPGRADE, report)));
    } catch (const std::exception& e) {
        // The version change does not go on without its copy.
        throw AppError(MSG_PRE_UPGRADE_COPY_FAILED.arg(current_version, storage_errors::describe(e, copy_path)));
    }
    note_copy_before_upgrade(*source, copy_path, from, current_version);
    source.reset();
    if (has_time) fs::last_write_time(to_path(copy_path), changed, ec);

    // The copy just made is the copy of the file as it was, and the one made
    // before an earlier attempt holds the data as they were then: neither is
    // pruned.
    const QStringList kept = {QFileInfo(copy_path).fileName(), first ? QFileInfo(*first).fileName() : QString()};
    const bool pruned = prune(
        folder, [&](const QString& n) { return n.startsWith(QLatin1String(PRE_UPGRADE_PREFIX)) && !kept.contains(n); },
        GIU_LAI_BAN_TRUOC_NANG_CAP - (first ? 2 : 1));
    if (!pruned) return std::nullopt;
    return copy_path;
}

// ================================================================ crash leftovers

namespace {

// The newest modification time of the entry `st` describes, of the files
// directly inside it when it is a folder (a copy under way writes there).
std::time_t last_written(const fs::path& path, const struct stat& st) {
    std::time_t newest = st.st_mtim.tv_sec;
    if (!S_ISDIR(st.st_mode)) return newest;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        struct stat inside {};
        if (::lstat(it->path().c_str(), &inside) == 0) newest = std::max(newest, inside.st_mtim.tv_sec);
    }
    return newest;
}

// Empties and removes a copy's folder left at `name` in the folder `parent`,
// when it holds only what a copy makes there: its one copy under the name
// nobody could guess ("<digits>.db", see CopyFolder) and the engine's
// journal files of it, each a regular file of this account. Anything else in
// it (a user's own folder given that name by another account in a shared
// folder) keeps the whole folder as it is: false.
bool remove_copy_folder(int parent, const std::string& name) {
    static const QRegularExpression PROGRAMS(QStringLiteral("^(\\d{1,20}\\.db)(?:-journal|-wal|-shm)?$"));
    const private_files::UniqueFd folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return false;
    struct stat own {};
    if (::fstat(folder.get(), &own) != 0 || own.st_uid != ::geteuid()) return false;
    std::vector<std::string> inside;
    {
        DIR* listing = ::fdopendir(::dup(folder.get()));
        if (!listing) return false;
        QString copy;
        bool programs_only = true;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string entry_name = entry->d_name;
            if (entry_name == "." || entry_name == "..") continue;
            const QRegularExpressionMatch match = PROGRAMS.match(QString::fromStdString(entry_name));
            struct stat st {};
            if (!match.hasMatch() || (!copy.isEmpty() && match.captured(1) != copy) ||
                ::fstatat(folder.get(), entry_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != ::geteuid()) {
                programs_only = false;
                break;
            }
            copy = match.captured(1);
            inside.push_back(entry_name);
        }
        ::closedir(listing);
        if (!programs_only) return false;
    }
    for (const std::string& entry : inside) ::unlinkat(folder.get(), entry.c_str(), 0);
    // Only an empty folder goes: one filled meanwhile stays.
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

SweptLeftovers remove_crash_leftovers(const QStringList& folders) {
    // ".<name>.<pid>@<host>.<n>.tmp" (a copy's folder, a private copy of a
    // chosen backup) and ".<name>.<pid>@<host>.restore", with the engine's
    // files beside them.
    static const QRegularExpression HOSTED(QStringLiteral(
        "^\\..+\\.(\\d{1,10})@([A-Za-z0-9-]{1,63})\\.(?:\\d{1,10}\\.tmp|restore)(?:-journal|-wal|-shm)?$"));
    // The files of the releases before, which do not name their computer.
    static const QRegularExpression EARLIER(
        QStringLiteral("^\\..+\\.(\\d{1,10})\\.(?:\\d+\\.tmp|restore)(?:-journal|-wal|-shm)?$"));
    constexpr std::time_t A_DAY = 24 * 60 * 60;
    const std::time_t now = std::time(nullptr);
    SweptLeftovers swept;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        const private_files::UniqueFd place(
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat place_st {};
        if (!place || ::fstat(place.get(), &place_st) != 0) continue;
        // The program makes files of its own only in folders no other account
        // writes: in one he does, a file at such a name may be one of the
        // user's that he renamed (in a sticky folder only its owner may).
        const bool shared = private_files::others_may_write(place_st) &&
                            (!(place_st.st_mode & S_ISVTX) || (place_st.st_uid != ::geteuid() && place_st.st_uid != 0));
        std::error_code ec;
        fs::directory_iterator it(to_path(folder), ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const QString name = from_path(it->path().filename());
            struct stat st {};
            if (::fstatat(place.get(), it->path().filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                st.st_uid != ::geteuid())
                continue;
            const QRegularExpressionMatch hosted = HOSTED.match(name);
            if (hosted.hasMatch() ? !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)
                                  : !S_ISREG(st.st_mode) || !EARLIER.match(name).hasMatch())
                continue;
            // A copy of this computer whose writer is gone (or is this
            // program, which has none under way yet); any copy left for a
            // day. Another computer's copy under way is left alone.
            bool leftover = false;
            if (hosted.hasMatch() && hosted.captured(2).toStdString() == host_part()) {
                const qint64 pid = hosted.captured(1).toLongLong();
                leftover = pid == QCoreApplication::applicationPid() ||
                           (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
            }
            if (!leftover) leftover = now - last_written(it->path(), st) > A_DAY;
            if (!leftover) continue;
            const std::string entry = it->path().filename().string();
            const bool removed = S_ISDIR(st.st_mode) ? remove_copy_folder(place.get(), entry)
                                                     : !shared && ::unlinkat(place.get(), entry.c_str(), 0) == 0;
            (removed ? swept.removed : swept.left) << from_path(it->path());
        }
    }
    return swept;
}

QString leftovers_left_note(const QStringList& left) {
    if (left.isEmpty()) return QString();
    QStringList shown;
    for (const QString& path : left) shown << QDir::toNativeSeparators(path);
    return MSG_LEFTOVERS_LEFT.arg(shown.join(QLatin1Char('\n')));
}

QString host_in_names() { return QString::fromStdString(host_part()); }

QStringList leftover_folders(const QString& db_path, const QString& auto_dir, const QStringList& chosen) {
    const QString safety = QString::fromLatin1(SAFETY_SUBDIR);
    QStringList folders = {QFileInfo(db_path).absolutePath(), DEFAULT_AUTO_BACKUP_DIR(),
                           join(DEFAULT_AUTO_BACKUP_DIR(), safety)};
    if (!auto_dir.isEmpty()) folders << auto_dir << join(auto_dir, safety);
    folders << chosen;
    folders.removeDuplicates();
    return folders;
}

void remember_current_version(db::Connection& conn, const QString& current_version) {
    db::set_setting(conn, QString::fromLatin1(LAST_RUN_VERSION_KEY), current_version);
}

}  // namespace backup_restore

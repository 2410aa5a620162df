// The copies of a database the unit backup_restore makes: through the
// engine, into a private folder beside the target, checked, then named.
#include "core/backup_restore_internal.h"
#include "core/bounded_read.h"

#include "core/app_clock.h"
#include "core/db_log.h"
#include "core/errors.h"
#include "core/export_files.h"
#include "core/linked_data_file.h"
#include "core/private_files.h"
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
namespace internal {

fs::path to_path(const QString& s) { return fs::path(s.toStdString()); }

QString from_path(const fs::path& p) { return QString::fromStdString(p.string()); }

QString join(const QString& dir, const QString& name) { return from_path(to_path(dir) / to_path(name)); }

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

fs::path temp_beside(const fs::path& target) {
    fs::path tmp = target;
    tmp.replace_filename("." + target.filename().string() + "." + std::to_string(QCoreApplication::applicationPid()) +
                         "@" + host_part() + "." + std::to_string(QRandomGenerator::system()->generate()) + ".tmp");
    return tmp;
}

namespace {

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

}  // namespace

bool passes_integrity_check(db::Connection& conn) {
    try {
        return db::scalar(conn, QStringLiteral("PRAGMA integrity_check")).toString() == QStringLiteral("ok");
    } catch (const SQLite::Exception&) {
        return false;
    }
}

namespace {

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

// How many names a copy may take ("<name>.db", "<name>_2.db", ...).
constexpr int MAX_COPY_NAMES = 1000;

// The n-th name of a copy named `first` ("x.db", "x_2.db", "x_3.db").
std::string nth_name(const fs::path& first, int n) {
    if (n == 1) return first.filename().string();
    return first.stem().string() + "_" + std::to_string(n) + first.extension().string();
}

// Where the engine writes a copy: a new folder of this account alone (0700)
// beside the copy's target, made here, holding the copy under a name nobody
// can guess ahead (a random number of 20 digits, by which the start's sweep
// knows it) and the engine's journal. No other account can put
// anything at their names, so the engine's opening by name reaches the file
// made here; that it did (the folder's name was not given to a link of
// another account in a folder he may write) is checked before the copy
// takes its name, and a name through such a link never reaches a file that
// was there before. The folder goes with what is in it.
class CopyFolder {
public:
    explicit CopyFolder(const fs::path& target)
        : target_(target),
          inner_(QStringLiteral("%1.db")
                     .arg(QRandomGenerator::system()->generate64(), 20, 10, QLatin1Char('0'))
                     .toStdString()) {
        // The engine opens the copy by a name in which it refuses a link: the
        // folder is named as it is, without the links on the way to it (a
        // data folder or a backup folder reached through a link).
        const fs::path folder =
            to_path(db::without_links(from_path(target.parent_path())).value_or(from_path(target.parent_path())));
        parent_ = private_files::UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent_)
            throw fs::filesystem_error("open", target.parent_path(), std::error_code(errno, std::generic_category()));
        for (int attempt = 0; !folder_; ++attempt) {
            path_ = folder / temp_beside(target).filename();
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

}  // namespace

fs::path copy_database(db::Connection& source, const fs::path& target, CopyCheck check, const std::atomic<bool>* cancel,
                       Placing placing, const CopyProgress& copied, CopyKey key) {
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

QString make_backup_copy(db::Connection& conn, const QString& dest_dir, const char* prefix,
                         const std::atomic<bool>* cancel, const CopyProgress& copied) {
    if (dest_dir.isEmpty()) throw AppError(QStringLiteral("Chưa chọn thư mục để lưu file sao lưu."));
    storage_errors::translating(dest_dir, [&] { private_files::make_dirs(dest_dir); });
    const QString stamp = app_clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const fs::path target = to_path(join(dest_dir, QString::fromLatin1(prefix) + stamp + QStringLiteral(".db")));
    return from_path(copy_database(conn, target, CopyCheck::integrity, cancel, Placing::next_free, copied));
}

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

QString books_identity(db::Connection& conn) {
    const std::optional<db::Row> first =
        db::query_one(conn, QStringLiteral("SELECT username, created_at FROM users WHERE id = 1"));
    if (!first) return QString();
    return first->text(QStringLiteral("username")) + QLatin1Char('\n') + first->text(QStringLiteral("created_at"));
}

bool own_regular_file(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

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

}  // namespace internal
}  // namespace backup_restore

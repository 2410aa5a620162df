#include "core/restore_backup.h"

#include "core/backup_restore_internal.h"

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

using internal::copy_database;
using internal::copy_file_with_times;
using internal::copy_told;
using internal::CopyCheck;
using internal::CopyKey;
using internal::from_path;
using internal::host_part;
using internal::join;
using internal::make_backup_copy;
using internal::passes_integrity_check;
using internal::Placing;
using internal::temp_beside;
using internal::to_path;

namespace {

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

}  // namespace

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

}  // namespace backup_restore

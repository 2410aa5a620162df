/*
 * Classifies the data file at start-up and finds a backup that could stand in for it. The
 * inspection goes from cheap to costly: what the file system says first, then the engine's
 * answers, then the stored versions, and the first problem met is the one returned. The search for
 * a backup is separate and shares no state with it: it gathers candidates by name, dates and
 * orders them, and validates them until one passes.
 */
#include "core/data_file_check.h"

#include "core/backup_restore.h"
#include "core/db.h"
#include "core/restore_backup.h"
#include "core/storage_errors.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace data_file_check {
namespace fs = std::filesystem;

namespace {

Finding finding_of(Problem problem, const QString& message) { return Finding{problem, message}; }

}  // namespace

QDateTime made_at(const QString& backup) {
    // Only the file name is parsed, so a date in a folder's name has no effect.
    return backup_restore::time_in_name(QFileInfo(backup).fileName()).value_or(QFileInfo(backup).lastModified());
}

int compare_versions(const QString& a, const QString& b) {
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    // The first differing number decides: for "1.2.22" and "1.3", 2 < 3 at the second place gives
    // -1 and 22 is never looked at. "1.3" and "1.3.0" are equal, the missing place being read as
    // 0.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qlonglong l = i < left.size() ? left[i].toLongLong() : 0;
        const qlonglong r = i < right.size() ? right[i].toLongLong() : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

Finding inspect(const QString& db_path, const QString& current_version) {
    const fs::path path(db_path.toStdString());
    const QString shown = QDir::toNativeSeparators(db_path);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return {};
    if (!fs::is_regular_file(status)) return finding_of(Problem::not_database, MSG_NOT_DATABASE.arg(shown));
    const std::uintmax_t size = fs::file_size(path, ec);
    // Must come before the engine opens the file: SQLite takes a file of 0 bytes for a valid empty
    // database, and the loss would pass unnoticed.
    if (!ec && size == 0) return finding_of(Problem::empty, MSG_EMPTY.arg(shown));
    // Declared outside the try so that the handler can still ask the open handle for the system's
    // error number.
    std::unique_ptr<SQLite::Database> file;
    try {
        // Read-write, so that a log or journal left by a crash is taken in
        // as at any opening; nothing else is written.
        file = std::make_unique<SQLite::Database>(db_path.toStdString(), SQLite::OPEN_READWRITE);
        const qint64 application_id = db::scalar(*file, QStringLiteral("PRAGMA application_id")).toLongLong();
        const qint64 tables = db::scalar(*file, QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).toLongLong();
        if (application_id != 0 && application_id != db::APPLICATION_ID)
            return finding_of(Problem::not_database, MSG_NOT_DATABASE.arg(shown));
        if (tables == 0 || !db::table_exists(*file, QStringLiteral("settings"))) return {};
        // A newer program is known by the version of the stored data; the
        // message names its program version when the file says which.
        const int stored = db::file_schema_version(*file);
        if (stored <= db::schema_version()) return {};
        const std::optional<QString> last =
            db::get_setting(*file, QString::fromLatin1(backup_restore::LAST_RUN_VERSION_KEY));
        // The program version is named only when it is really the higher one. With "1.9.2" stored
        // and "1.10.0" running, 9 < 10 and the message gives the two schema versions instead.
        if (last && compare_versions(*last, current_version) > 0)
            return finding_of(Problem::newer_version, MSG_NEWER_VERSION.arg(shown, *last, current_version));
        return finding_of(Problem::newer_version,
                          db::MSG_NEWER_SCHEMA.arg(shown).arg(stored).arg(db::schema_version()));
    } catch (const SQLite::Exception& e) {
        // The low byte of an extended SQLite code is its primary code: 267 (SQLITE_CORRUPT_VTAB)
        // gives 11, SQLITE_CORRUPT.
        const int code = e.getErrorCode() & 0xff;
        if (code == SQLITE_NOTADB) return finding_of(Problem::not_database, MSG_NOT_DATABASE.arg(shown));
        if (code == SQLITE_CORRUPT) return finding_of(Problem::damaged, MSG_DAMAGED.arg(shown));
        // A full disk refuses the engine's index beside the log, which the
        // first read of a file closed properly makes: the system's number
        // tells it from an I/O error.
        const int system_errno = file ? sqlite3_system_errno(file->getHandle()) : 0;
        return finding_of(Problem::unreadable,
                          storage_errors::translate(e, db_path, system_errno).value_or(QString::fromUtf8(e.what())));
    }
}

std::optional<QString> newest_backup(const QStringList& folders) {
    std::vector<backup_restore::DatedCopy> candidates;
    for (const QString& folder : folders) {
        std::error_code ec;
        fs::directory_iterator it(fs::path(folder.toStdString()), ec);
        // A folder that cannot be opened sets ec and is skipped; an error during the walk ends
        // that folder but keeps the candidates already found.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const QString name = QString::fromStdString(it->path().filename().string());
            if (!name.startsWith(QLatin1String("ketoan_")) || !name.endsWith(QLatin1String(".db")) ||
                name.startsWith(QLatin1String(backup_restore::DAMAGED_PREFIX)))
                continue;
            std::error_code file_ec;
            // symlink_status does not follow links, so a symbolic link is passed over even when it
            // points to a backup. The separate file_ec keeps one unreadable entry from ending the
            // walk.
            if (!fs::is_regular_file(it->symlink_status(file_ec)) || file_ec) continue;
            const QString path = QString::fromStdString(it->path().string());
            candidates.push_back({path, made_at(path)});
        }
    }
    // Sorted across all folders before validating, so the first copy that passes is the newest
    // sound one and older ones are not opened.
    backup_restore::newest_first(candidates);
    for (const backup_restore::DatedCopy& candidate : candidates) {
        try {
            backup_restore::validate_backup_file(candidate.path);
            return candidate.path;
        } catch (const std::exception&) {
            // Not a sound backup: the next older one is looked at.
        }
    }
    return std::nullopt;
}

}  // namespace data_file_check

#include "core/pre_upgrade_copy.h"

#include "core/app_clock.h"
#include "core/backup_restore_internal.h"
#include "core/db_log.h"
#include "core/errors.h"
#include "core/export_files.h"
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
namespace fs = std::filesystem;

using internal::backup_of_books;
using internal::books_identity;
using internal::copy_database;
using internal::copy_told;
using internal::CopyCheck;
using internal::from_path;
using internal::join;
using internal::own_regular_file;
using internal::Placing;
using internal::to_path;

namespace {

// Deletes every entry directly inside `dir` that `matches` after the `keep`
// newest (by modification time; equal times keep the listing order). Only
// the program's own copies count: a link, or a file of another account put
// at such a name, is neither counted nor removed. Returns false at the first
// file-system error, which ends the pruning.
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
        const bool is_dir = it->is_directory(ec);
        if (ec) return false;
        if (!is_dir && !own_regular_file(it->path())) continue;
        const auto modified = fs::last_write_time(it->path(), ec);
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

}  // namespace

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

void remember_current_version(db::Connection& conn, const QString& current_version) {
    db::set_setting(conn, QString::fromLatin1(LAST_RUN_VERSION_KEY), current_version);
}

}  // namespace backup_restore

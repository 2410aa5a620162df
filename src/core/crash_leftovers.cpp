#include "core/crash_leftovers.h"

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

using internal::from_path;
using internal::host_part;
using internal::join;
using internal::to_path;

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
// nobody could guess (a random number of its own, "<20 digits>.db", see
// CopyFolder; 16 to 20 digits in the copies of 1.2.22, which did not pad
// it) and the engine's journal files of it, each a regular file of this
// account. Anything else in it (a user's own folder given that name by
// another account in a shared folder, with his "2025.db") keeps the whole
// folder as it is: false.
bool remove_copy_folder(int parent, const std::string& name) {
    static const QRegularExpression PROGRAMS(QStringLiteral("^(\\d{16,20}\\.db)(?:-journal|-wal|-shm)?$"));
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

}  // namespace backup_restore

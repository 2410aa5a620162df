/*
 * Turns a data file's path into one without links. A plain or missing file only has its folder
 * resolved, while a link is followed to its target, whose existence, kind, owner and folder are
 * checked in turn; the first check that fails throws.
 */
#include "core/linked_data_file.h"

#include "core/errors.h"
#include "core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace db {

std::optional<QString> without_links(const QString& path) {
    // Given a null buffer, realpath allocates the result itself, hence the free below.
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved) return std::nullopt;
    const QString out = QFile::decodeName(resolved);
    std::free(resolved);
    return out;
}

QString real_data_file(const QString& path) {
    struct stat link {};
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        // The file itself (or none yet), in the folder its folder names.
        const QFileInfo info(path);
        // Only the folder is resolved, since realpath fails on a file not created yet; if the
        // folder fails too, the path comes back unchanged.
        const std::optional<QString> folder = without_links(info.absolutePath());
        return folder ? QDir(*folder).filePath(info.fileName()) : path;
    }
    const QString named = QFile::symLinkTarget(path);
    const auto refuse = [&](const QString& why) {
        throw RefusalError(
            MSG_LINKED_DATA_FILE_REFUSED.arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(named), why));
    };
    // lstat gave the owner of the link itself, not of its target. refuse throws each time, so the
    // later lines can rely on every check before them.
    if (link.st_uid != ::geteuid()) refuse(LINK_OF_ANOTHER);
    const std::optional<QString> real = without_links(path);
    if (!real) refuse(LINK_NAMES_NOTHING);
    struct stat file {};
    struct stat folder {};
    if (::stat(QFile::encodeName(*real).constData(), &file) != 0) refuse(LINK_NAMES_NOTHING);
    if (!S_ISREG(file.st_mode)) refuse(LINK_NAMES_NO_FILE);
    if (file.st_uid != ::geteuid()) refuse(LINKED_FILE_OF_ANOTHER);
    if (::stat(QFile::encodeName(QFileInfo(*real).absolutePath()).constData(), &folder) != 0 ||
        private_files::others_may_write(folder))
        refuse(LINKED_FILE_IN_SHARED_FOLDER);
    return *real;
}

}  // namespace db

#include "core/export_files.h"

#include "core/private_files.h"
#include "core/storage_errors.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace export_files {

namespace {
constexpr qsizetype MAX_UNBROKEN_CELL = 24;
}  // namespace

bool keeps_one_line(const QString& text) {
    if (text.isEmpty() || text.size() > MAX_UNBROKEN_CELL) return false;
    for (const QChar c : text)
        if (c.isSpace()) return false;
    return true;
}

QString with_extension(const QString& path, const QString& extension) {
    if (path.toLower().endsWith(extension.toLower())) return path;
    return path + extension;
}

QString file_name_part(const QString& part) {
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    QString out;
    out.reserve(part.size());
    for (const QChar c : part)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c)) ? QChar('_') : c;
    while (!out.isEmpty() && (out.endsWith(QChar('.')) || out.endsWith(QChar(' ')))) out.chop(1);
    return out;
}

QString safe_file_name(const QString& name) {
    if (QDir::isAbsolutePath(name)) {
        const QFileInfo info(name);
        if (info.absoluteDir().exists()) return info.absoluteDir().filePath(file_name_part(info.fileName()));
    }
    return file_name_part(name);
}

QString write_error_message(const QString& path, const QString& reason) {
    // A full disk, missing rights and a read-only disk say so and what to do.
    if (const std::optional<QString> known = storage_errors::system_text_message(reason, path)) return *known;
    // A file written through a temporary one loses the system's reason when
    // its last write fails; a disk left with under 1 MB free is full.
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid() && disk.isReady() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < 1024 * 1024)
        return storage_errors::system_message(ENOSPC, path, reason).value_or(QString());
    QString text = QStringLiteral("Không ghi được file:\n%1").arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty()) text += QStringLiteral("\n\n(%1)").arg(reason);
    text += QStringLiteral("\n\nFile có thể đang được mở trong chương trình khác, hoặc thư mục không cho phép ghi.");
    return text;
}

QString refused_path_message(const QString& file, const QString& refused, bool link) {
    return (link ? MSG_FOREIGN_LINK_IN_PATH : MSG_FOREIGN_FOLDER_IN_PATH)
        .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(refused));
}

void save_bytes(const QString& path, const QByteArray& bytes) {
    // The folder is opened name by name (a link another account put on the
    // way in a shared folder is refused), then a new file is made in it
    // (O_EXCL: nothing that was there, a link least of all, is opened) under
    // a name nobody can guess ahead, written, synced and renamed over the
    // target's own name: a link put at that name is replaced, never the file
    // it points to. The file is readable as the umask allows and never
    // writable by another account.
    const QFileInfo target(path);
    auto failed = [&](int error) {
        return ExportWriteError(write_error_message(path, QString::fromLocal8Bit(std::strerror(error))));
    };
    private_files::RefusedOnPath refused;
    const private_files::UniqueFd folder = private_files::open_folder(target.absolutePath(), &refused);
    if (!folder) {
        if (!refused.path.isEmpty()) throw ExportWriteError(refused_path_message(path, refused.path, refused.link));
        throw failed(errno);
    }
    constexpr int ATTEMPTS = 100;
    QString temp_name;
    private_files::UniqueFd file;
    for (int attempt = 0; !file; ++attempt) {
        temp_name = QStringLiteral(".%1.%2.tmp")
                        .arg(target.fileName().left(100))
                        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        file = private_files::create_new_file_at(folder.get(), temp_name, 0644);
        if (file) break;
        if (errno != EEXIST) throw failed(errno);
        if (attempt + 1 == ATTEMPTS)
            throw ExportWriteError(MSG_TEMPORARY_NAMES_TAKEN.arg(
                QDir::toNativeSeparators(path), QDir::toNativeSeparators(target.absoluteDir().filePath(temp_name))));
    }
    const QByteArray temp = QFile::encodeName(temp_name);
    auto give_up = [&](int error) {
        file.reset();
        ::unlinkat(folder.get(), temp.constData(), 0);
        return failed(error);
    };
    // Never writable by another account, whatever the umask allows.
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) throw give_up(errno);
    if ((st.st_mode & 022) != 0 && ::fchmod(file.get(), st.st_mode & 0755) != 0) throw give_up(errno);
    if (!private_files::write_all(file.get(), bytes.constData(), static_cast<size_t>(bytes.size())))
        throw give_up(errno);
    if (::fsync(file.get()) != 0) throw give_up(errno);
    if (::close(file.release()) != 0) throw give_up(errno);
    if (::renameat(folder.get(), temp.constData(), folder.get(), QFile::encodeName(target.fileName()).constData()) != 0)
        throw give_up(errno);
}

void move_into_place(const QString& temp_path, const QString& path) {
    QFile in(temp_path);
    if (!in.open(QIODevice::ReadOnly)) throw ExportWriteError(write_error_message(path, in.errorString()));
    const QByteArray bytes = in.readAll();
    in.close();
    if (bytes.isEmpty()) throw ExportWriteError(write_error_message(path, QString()));
    save_bytes(path, bytes);
}

}  // namespace export_files

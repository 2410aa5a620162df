#include "core/export_files.h"

#include "core/private_files.h"
#include "core/storage_errors.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

void save_bytes(const QString& path, const QByteArray& bytes) {
    // A new file beside the target, made here (O_EXCL: nothing that was
    // there, a link least of all, is opened), then renamed over the target's
    // own name: a link put at that name is replaced, never the file it
    // points to. The books are for their owner alone, whatever the umask:
    // the new file is private before a byte is written.
    static std::atomic<unsigned> counter{0};
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QByteArray target_name = QFile::encodeName(target.absoluteFilePath());
    auto failed = [&](int error) {
        return ExportWriteError(write_error_message(path, QString::fromLocal8Bit(std::strerror(error))));
    };
    QByteArray temp_name;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp_name = QFile::encodeName(folder.filePath(QStringLiteral(".%1.%2.%3.tmp")
                                                          .arg(target.fileName().left(100))
                                                          .arg(QCoreApplication::applicationPid())
                                                          .arg(++counter)));
        fd = ::open(temp_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) throw failed(errno);
    }
    auto give_up = [&](int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp_name.constData());
        return failed(error);
    };
    if (::fchmod(fd, 0600) != 0) throw give_up(errno);
    if (!private_files::write_all(fd, bytes.constData(), static_cast<size_t>(bytes.size()))) throw give_up(errno);
    if (::fsync(fd) != 0) throw give_up(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw give_up(errno);
    if (::rename(temp_name.constData(), target_name.constData()) != 0) throw give_up(errno);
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

#include "core/export_files.h"

#include "core/storage_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw ExportWriteError(write_error_message(path, file.errorString()));
    // The books are for their owner alone, whatever the umask or the mode of
    // a file replaced: the new file is made private before a byte is written
    // (while open, the mode is that of the new file, not yet in place).
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw ExportWriteError(write_error_message(path, reason));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw ExportWriteError(write_error_message(path, reason));
    }
    if (!file.commit()) throw ExportWriteError(write_error_message(path, file.errorString()));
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

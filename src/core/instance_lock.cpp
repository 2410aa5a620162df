#include "core/instance_lock.h"

#include "core/errors.h"
#include "core/storage_errors.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace instance_lock {

QString lock_path(const QString& db_path) { return db_path + QStringLiteral(".lock"); }

Holder::Holder(int fd, QString path) : fd_(fd), path_(std::move(path)) {}

Holder::~Holder() {
    // Removed while still held, so that no one takes a lock on a file that is
    // about to go; a program that opened it just before sees it gone and
    // opens the new one.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}

namespace {

// The process number written in the lock file, or the empty text.
QString holder_of(int fd) {
    char buffer[32] = {0};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return QString();
    bool ok = false;
    const qint64 pid = QByteArray(buffer, static_cast<int>(n)).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? QString::number(pid) : QString();
}

}  // namespace

std::unique_ptr<Holder> acquire(const QString& db_path) {
    const QString path = lock_path(db_path);
    const QByteArray name = QFile::encodeName(path);
    // A holder that ends removes the file; a lock taken on a file removed in
    // the meantime is no lock, so the file is opened again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            const int error = errno;
            throw RefusalError(
                storage_errors::system_message(error, path, QString::fromLocal8Bit(std::strerror(error)))
                    .value_or(QStringLiteral("Không mở được tệp khóa \"%1\" bên cạnh tệp dữ liệu: %2.")
                                  .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)))));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const QString holder = holder_of(fd);
            ::close(fd);
            if (error == EWOULDBLOCK || error == EINTR)
                throw RefusalError(MSG_ALREADY_RUNNING.arg(QDir::toNativeSeparators(db_path),
                                                           QDir::toNativeSeparators(path),
                                                           holder.isEmpty() ? QString() : MSG_HOLDER.arg(holder)));
            throw RefusalError(
                storage_errors::system_message(error, path, QString::fromLocal8Bit(std::strerror(error)))
                    .value_or(QStringLiteral("Không khóa được tệp \"%1\": %2.")
                                  .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)))));
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) != 0 || ::stat(name.constData(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        // The holder's process number, for the message of a second start. A
        // full disk may refuse it: the lock holds all the same.
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        [[maybe_unused]] const bool written =
            ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0) > 0;
        return std::make_unique<Holder>(fd, path);
    }
    throw RefusalError(
        QStringLiteral("Không khóa được tệp \"%1\": tệp bị tạo lại liên tục.").arg(QDir::toNativeSeparators(path)));
}

}  // namespace instance_lock

/*
 * Opens files so that only regular ones get through, and reads from devices and descriptors with a
 * limit on the amount. Everything that opens goes through open_regular_fd, which reports by errno;
 * failure turns that number into an Opening for open_file and check_file.
 */
#include "core/bounded_read.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bounded_read {

// With a limit of 100000 the first read asks for 65536 bytes and the second for at most 34465,
// which makes 100001: reaching that means too much. A source of exactly the limit is asked for one
// byte more, gives none, and is returned whole.
std::optional<QByteArray> read_at_most(QIODevice& device, qint64 limit) {
    constexpr qint64 CHUNK_BYTES = 1 << 16;
    QByteArray data;
    while (true) {
        // One byte past the cap tells a source that holds more.
        const qint64 wanted = std::min<qint64>(CHUNK_BYTES, limit + 1 - data.size());
        const QByteArray chunk = device.read(wanted);
        if (chunk.isEmpty()) return data;
        data += chunk;
        if (data.size() > limit) return std::nullopt;
    }
}

bool read_exactly(int fd, unsigned char* into, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, into + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // A read may give fewer bytes than asked, so the next one continues behind what has come.
        got += static_cast<size_t>(r);
    }
    return true;
}

int open_regular_fd(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // Without blocking: opening a named pipe would wait for a writer for ever.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    int refusal = 0;
    if (::fstat(fd, &st) != 0)
        refusal = errno;
    else if (S_ISDIR(st.st_mode))
        refusal = EISDIR;
    else if (!S_ISREG(st.st_mode))
        refusal = EINVAL;
    else {
        // Non-blocking mode served the opening only; it is taken off while the other status flags
        // stay.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) refusal = errno;
    }
    if (refusal != 0) {
        ::close(fd);
        // Closing may change errno, so the reason is put back after it for the caller.
        errno = refusal;
        return -1;
    }
    return fd;
}

namespace {

Opening failure(int error) {
    Opening o;
    o.result =
        (error == EINVAL || error == EISDIR || error == ENXIO) ? Opening::Result::not_regular : Opening::Result::failed;
    o.reason = QString::fromLocal8Bit(std::strerror(error));
    return o;
}

}  // namespace

Opening open_file(QFile& file) {
    const int fd = open_regular_fd(file.fileName());
    if (fd < 0) return failure(errno);
    // Once this succeeds the QFile owns the descriptor and closes it; until then it must be closed
    // here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Opening o;
        o.reason = file.errorString();
        return o;
    }
    Opening o;
    o.result = Opening::Result::opened;
    return o;
}

Opening check_file(const QString& path) {
    const int fd = open_regular_fd(path);
    if (fd < 0) return failure(errno);
    ::close(fd);
    Opening o;
    o.result = Opening::Result::opened;
    return o;
}

QString not_regular_message(const QString& name) {
    return QStringLiteral(
               "%1 không phải là một file thông thường (có thể là thư mục, thiết bị hay đường ống), "
               "không đọc được.")
        .arg(name);
}

}  // namespace bounded_read

#pragma once
// Reading what comes from outside under a cap, whatever size the source
// claims: a pipe or a device claims none, and a file may grow while it is
// read. Nothing beyond the cap is kept, so memory follows the cap and never
// the claim.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

class QFile;
class QIODevice;

namespace bounded_read {

// What is left to read in `device`, read in chunks; no value as soon as it
// holds more than `limit` bytes (nothing more is read then). A read error
// ends the reading: the caller asks the device about it.
std::optional<QByteArray> read_at_most(QIODevice& device, qint64 limit);

// Every reader of a file from outside opens it here. Only a regular file
// (links followed) is opened: a named pipe, a device, a socket or a folder is
// refused at once, before anything waits on it (the opening itself never
// blocks), so a pipe planted in a shared folder cannot freeze the program.

// What opening found.
struct Opening {
    enum class Result { opened, not_regular, failed };
    Result result = Result::failed;
    QString reason;  // the system's description of a failure
    bool opened() const { return result == Result::opened; }
    bool not_regular() const { return result == Result::not_regular; }
};

// The descriptor of the regular file at `path`, opened for reading (blocking
// reads, closed on exec); -1 with errno set when it cannot be opened: EINVAL
// for a pipe or a device, EISDIR for a folder, ENXIO for a socket.
int open_regular_fd(const QString& path);

// Opens `file` (at its fileName()) for reading through open_regular_fd.
Opening open_file(QFile& file);

// Tells what is at `path` as open_file would, opening nothing that stays
// open: for a reader that must hand a path on (the database engine).
Opening check_file(const QString& path);

// The refusal naming `name` of something that is not a regular file.
QString not_regular_message(const QString& name);

// Reads exactly `n` bytes from the descriptor `fd` into `into` (reads broken
// off by a signal are taken up again); false at the end of the file first or
// at a read error (errno tells which).
bool read_exactly(int fd, unsigned char* into, size_t n);

}  // namespace bounded_read

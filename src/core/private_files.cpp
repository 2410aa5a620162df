/*
 * Creates folders and files closed to other accounts, judges from owners and mode bits who else
 * could change a path, and moves or copies files without overwriting an occupied name. Work by
 * path throws filesystem_error on an unexpected system error, while an occupied name or a foreign
 * owner comes back as false. Functions returning a UniqueFd report failure by an empty one, with
 * the reason in errno, so errno must be read before another call changes it. Those taking a folder
 * descriptor resolve names inside the folder already opened, whatever has since happened to its
 * path.
 */
#include "core/private_files.h"

#include "core/bounded_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace private_files {
namespace {

// The umask can only take bits away at creation: with umask 0200 a folder asked for as 0700 starts
// as 0500, and the chmod that follows gives the owner's write bit back.
constexpr mode_t PRIVATE_DIR_MODE = 0700;
constexpr mode_t PRIVATE_FILE_MODE = 0600;

[[noreturn]] void fail(const char* what, const QString& path, int error) {
    throw std::filesystem::filesystem_error(what, std::filesystem::path(path.toStdString()),
                                            std::error_code(error, std::generic_category()));
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Follows links, so a link to a folder counts as a folder; a path that cannot be examined gives
// false.
bool is_dir(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Closes the descriptor once, whatever path the caller takes.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // Closing can report a write error that the destructor would drop. The number is forgotten
    // even on failure, because it may soon belong to another open file that the destructor would
    // then close.
    int release_close() {
        const int r = ::close(fd);
        fd = -1;
        return r;
    }
};

}  // namespace

void make_dirs(const QString& dir) {
    // The ".." parts are resolved as text before anything is made: "/a/b/../c" creates /a and
    // /a/c, never /a/b.
    const QString clean = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray name = native(path);
        // Folders already there keep their mode; only those made here get 0700.
        if (is_dir(name)) continue;
        if (::mkdir(name.constData(), PRIVATE_DIR_MODE) == 0) {
            // mkdir applies the umask; the mode is set as it is meant.
            if (::chmod(name.constData(), PRIVATE_DIR_MODE) != 0) fail("chmod", path, errno);
            continue;
        }
        const int error = errno;
        if (error == EEXIST && is_dir(name)) continue;  // made meanwhile by another
        // EEXIST without a folder means that something else, such as a file, holds the name, hence
        // ENOTDIR.
        fail("mkdir", path, error == EEXIST ? ENOTDIR : error);
    }
}

void make_private_dir(const QString& dir) {
    make_dirs(dir);
    restrict_to_owner(dir);
}

namespace {

// Root counts beside the running account because it can change any file whatever the mode says.
bool trusted_owner(uid_t uid) { return uid == ::geteuid() || uid == 0; }

}  // namespace

bool make_trusted_dir(const QString& dir) {
    make_dirs(dir);
    const QByteArray name = native(dir);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) fail("stat", dir, errno);
    if (!trusted_owner(st.st_uid)) return false;
    // The first check judged the link itself; the folder it leads to may have a different owner
    // and is judged too.
    if (S_ISLNK(st.st_mode)) {
        if (::stat(name.constData(), &st) != 0) fail("stat", dir, errno);
        if (!trusted_owner(st.st_uid)) return false;
    }
    return true;
}

bool make_own_private_dir(const QString& dir) {
    if (!make_trusted_dir(dir)) return false;
    struct stat st {};
    if (::stat(native(dir).constData(), &st) != 0) fail("stat", dir, errno);
    // A folder of root is accepted but keeps its mode, since an ordinary account's chmod on it
    // would fail and throw.
    if (st.st_uid == ::geteuid()) restrict_to_owner(dir);
    return true;
}

bool create_private_file(const QString& path) {
    // O_EXCL makes the test and the creation one step: an existing file is never truncated, and
    // even a link leading nowhere counts as an occupied name.
    Fd file{::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PRIVATE_FILE_MODE)};
    if (file.fd < 0) {
        if (errno == EEXIST) return false;
        fail("open", path, errno);
    }
    if (::fchmod(file.fd, PRIVATE_FILE_MODE) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(native(path).constData());
        fail("chmod", path, error);
    }
    return true;
}

void restrict_to_owner(const QString& path) {
    const QByteArray name = native(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) fail("stat", path, errno);
    // With nothing to remove there is no chmod, so a folder of another account at 0700 does not
    // fail here. Otherwise 0755 becomes 0700 and 0644 becomes 0600, with the setuid, setgid and
    // sticky bits kept.
    if ((st.st_mode & 077) == 0) return;
    if (::chmod(name.constData(), st.st_mode & 07700) != 0) fail("chmod", path, errno);
}

bool group_has_other_member(gid_t gid) {
    // The account databases are read one at a time: their readers share
    // one state.
    static std::mutex reading;
    const std::lock_guard lock(reading);
    const uid_t me = ::geteuid();
    const passwd* own = ::getpwuid(me);
    // Copied at once: the record lies in a static buffer that later account lookups reuse.
    const QByteArray own_name = own ? QByteArray(own->pw_name) : QByteArray();
    const group* g = ::getgrgid(gid);
    // A group that cannot be looked up is taken to have other members, the cautious answer.
    if (!g) return true;
    for (char** member = g->gr_mem; member && *member; ++member)
        if (own_name.isEmpty() || own_name != *member) return true;
    bool other = false;
    ::setpwent();
    // Accounts whose primary group this is need not appear in the group's member list, so the
    // account database is walked as well.
    while (const passwd* pw = ::getpwent())
        if (pw->pw_gid == gid && pw->pw_uid != me) {
            other = true;
            break;
        }
    ::endpwent();
    return other;
}

// Mode 0777 gives true at once. Mode 0775 gives true only when the group has another member, so a
// group holding just this account does not count.
bool others_may_write(const struct stat& st) {
    if ((st.st_mode & S_IWOTH) != 0) return true;
    return (st.st_mode & S_IWGRP) != 0 && group_has_other_member(st.st_gid);
}

bool is_private_place(const QString& path) {
    const QByteArray name = native(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid()) return false;
    if (others_may_write(st)) return false;
    // Also catches what mode bits do not show, such as a file system mounted read-only.
    return ::access(name.constData(), W_OK | X_OK) == 0;
}

namespace {

// Owned by the current user or root, and writable by no other account.
bool written_only_by_trusted(const struct stat& st) { return trusted_owner(st.st_uid) && !others_may_write(st); }

// Renaming or deleting a file needs write permission on its folder, not on the file, so the folder
// decides who could put another file at the name.
bool trusted_folder_of(const QString& path) {
    struct stat st {};
    const QByteArray folder = native(QFileInfo(path).absolutePath());
    return ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && written_only_by_trusted(st);
}

}  // namespace

bool is_trusted_file(const QString& path) {
    const QByteArray name = native(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !trusted_folder_of(path)) return false;
    if (S_ISLNK(st.st_mode)) {
        if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
        // Empty when the link leads nowhere. The folder of the final target must pass the same
        // test as the folder holding the link.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (target.isEmpty() || !trusted_folder_of(target)) return false;
        if (::stat(name.constData(), &st) != 0) return false;
    }
    return S_ISREG(st.st_mode) && written_only_by_trusted(st);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

UniqueFd open_folder(const QString& dir, RefusedOnPath* refused) {
    const QString clean = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    // O_PATH needs no read permission on the folder; the descriptor serves for fstat and as the
    // base of the next step.
    constexpr int FOLDER = O_PATH | O_DIRECTORY | O_CLOEXEC;
    UniqueFd at(::open("/", FOLDER));
    QString walked;
    // Filled in only for a refusal, so the caller can tell one from a system error, which leaves
    // it untouched.
    const auto refuse = [&](bool link) {
        if (refused) *refused = {walked, link};
        errno = link ? ELOOP : EACCES;
        return UniqueFd();
    };
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A failed open of the previous part ends the walk here, or at the last return when it was
        // the final part.
        if (!at) return at;
        walked += QLatin1Char('/') + part;
        const QByteArray name = native(part);
        struct stat entry {};
        struct stat place {};
        if (::fstatat(at.get(), name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(at.get(), &place) != 0)
            return UniqueFd();
        if (!S_ISLNK(entry.st_mode)) {
            UniqueFd next(::openat(at.get(), name.constData(), FOLDER | O_NOFOLLOW));
            // The folder opened is looked at: another account's, where
            // others may put it, is refused.
            struct stat opened {};
            if (next && ::fstat(next.get(), &opened) != 0) return UniqueFd();
            // In a folder like /tmp, writable by all, a subfolder of another account is refused;
            // under a /home that only root may write, it passes.
            if (next && !trusted_owner(opened.st_uid) && others_may_write(place)) return refuse(false);
            at = std::move(next);
            continue;
        }
        // A link: followed when no other account could have put it there.
        if (!trusted_owner(entry.st_uid) && others_may_write(place)) return refuse(true);
        UniqueFd next(::openat(at.get(), name.constData(), FOLDER));
        // The link looked at is the one followed.
        struct stat again {};
        // Device and inode are compared with the first look; a difference means the link was
        // replaced during the step, and EAGAIN tells the caller so.
        if (next && (::fstatat(at.get(), name.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
                     again.st_ino != entry.st_ino || again.st_dev != entry.st_dev)) {
            errno = EAGAIN;
            return UniqueFd();
        }
        at = std::move(next);
    }
    return at;
}

UniqueFd make_new_private_dir(int parent_fd, const QString& name) {
    const QByteArray native_name = native(name);
    if (::mkdirat(parent_fd, native_name.constData(), PRIVATE_DIR_MODE) != 0) return UniqueFd();
    // Opened for reading rather than with O_PATH, because fchmod does not work on an O_PATH
    // descriptor.
    UniqueFd folder(::openat(parent_fd, native_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // What was made here is a folder of this account (none of another's put
    // at the name in between); mkdir applied the umask.
    if (!folder || ::fstat(folder.get(), &st) != 0) return UniqueFd();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        // No system call failed at this point, so errno has to be set by hand.
        errno = EEXIST;
        return UniqueFd();
    }
    if (::fchmod(folder.get(), PRIVATE_DIR_MODE) != 0) return UniqueFd();
    return folder;
}

// The umask applies to the mode: 0666 under umask 022 gives 0644.
UniqueFd create_new_file_at(int dir_fd, const QString& name, mode_t mode) {
    return UniqueFd(
        ::openat(dir_fd, native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

bool move_without_replacing(int from_dir, const QString& from, int to_dir, const QString& to, const QString& shown) {
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (::renameat2(from_dir, source.constData(), to_dir, target.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // These three codes mean that renaming without replacement is not supported here; others are
    // real failures.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) fail("rename", shown, errno);
    // A file system that cannot: a hard link never replaces anything either.
    if (::linkat(from_dir, source.constData(), to_dir, target.constData(), 0) == 0) {
        ::unlinkat(from_dir, source.constData(), 0);
        return true;
    }
    if (errno == EEXIST) return false;
    // Nor links (FAT on a memory stick): the name is looked at first.
    struct stat st {};
    // The link itself is looked at, so a link leading nowhere still counts as an occupied name.
    if (::fstatat(to_dir, target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    if (::renameat(from_dir, source.constData(), to_dir, target.constData()) != 0) fail("rename", shown, errno);
    return true;
}

bool write_all(int fd, const void* data, size_t n) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        // A write may take only part: of 100 bytes it may accept 60, and the next round sends the
        // remaining 40.
        const ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, yet callers report errno when this returns false.
        if (w == 0) errno = EIO;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

bool copy_to_new_private_file(const QString& from, const QString& to) {
    // Never waits on a named pipe or a device: only a regular file opens.
    Fd source{bounded_read::open_regular_fd(from)};
    if (source.fd < 0) fail(errno == EINVAL || errno == EISDIR ? "copy" : "open", from, errno);
    return copy_to_new_private_file(source.fd, from, to);
}

// Reads from the descriptor's current position and leaves it open for the caller; `from` serves
// only the error messages.
bool copy_to_new_private_file(int source_fd, const QString& from, const QString& to) {
    struct stat st {};
    if (::fstat(source_fd, &st) != 0) fail("stat", from, errno);
    if (!S_ISREG(st.st_mode)) fail("copy", from, EINVAL);

    const QByteArray target_name = native(to);
    Fd target{::open(target_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PRIVATE_FILE_MODE)};
    if (target.fd < 0) {
        if (errno == EEXIST) return false;
        fail("open", to, errno);
    }
    // The error arrives by value, so errno is read before unlink can change it. The partial copy
    // is removed, and the throw in fail ends the function.
    auto give_up = [&](const char* what, int error) {
        ::unlink(target_name.constData());
        fail(what, to, error);
    };
    if (::fchmod(target.fd, PRIVATE_FILE_MODE) != 0) give_up("chmod", errno);
    char buffer[1 << 16];
    while (true) {
        const ssize_t r = ::read(source_fd, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) give_up("read", errno);
        if (r == 0) break;
        if (!write_all(target.fd, buffer, static_cast<size_t>(r))) give_up("write", errno);
    }
    // Taken before reading, which may move the access time, and set after the last write, which
    // would change the modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(target.fd, times) != 0) give_up("utimens", errno);
    // Closed explicitly so that a write error reported only now still removes the copy instead of
    // passing as success.
    if (target.release_close() != 0) give_up("close", errno);
    return true;
}

}  // namespace private_files

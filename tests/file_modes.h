#pragma once
// File modes in tests: the permission bits of a path, and a umask set for
// the life of a test.

#include <gtest/gtest.h>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// The permission bits (0777) of the file or folder at `path`, links followed.
inline mode_t mode_of(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// Sets the mode bits of `path` (links followed).
inline void set_mode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// The process's umask for the life of the object (022 by default, the usual
// one, under which files are made readable by every account).
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask = 022) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// Another local account ("nobody"), to which a test gives files, links and
// folders so that they are not the running account's: what another user of
// the office PC put in a shared folder. Only root may give files away;
// elsewhere `available()` is false and the test skips.
class OtherAccount {
public:
    OtherAccount() {
        if (const passwd* pw = ::getpwnam("nobody"); pw && ::geteuid() == 0 && pw->pw_uid != 0) {
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
            found_ = true;
        }
    }
    bool available() const { return found_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // Makes the file, folder or link at `path` (the link itself) the other
    // account's.
    void give(const QString& path) const {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid_, gid_), 0) << path.toStdString();
    }
    // Gives the file or folder at `path` the other account's group, its
    // owner unchanged: a group with a member other than the running account.
    void give_group(const QString& path) const {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), gid_), 0) << path.toStdString();
    }
    // Whether the other account may open the file at `path` to read it, or
    // to write it (tried in a process of his).
    bool can_read(const QString& path) const { return can_open(path, O_RDONLY); }
    bool can_write(const QString& path) const { return can_open(path, O_WRONLY); }
    // Whether he may open `path` with `how` (O_CREAT | O_EXCL: make a file
    // there); a link at the name is never followed.
    bool can_open(const QString& path, int how) const {
        const QByteArray name = QFile::encodeName(path);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) ::_exit(2);
            ::_exit(::open(name.constData(), how | O_NOFOLLOW, 0644) >= 0 ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    bool found_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace testing_support

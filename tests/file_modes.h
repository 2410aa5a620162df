#pragma once
// File modes in tests: the permission bits of a path, and a umask set for
// the life of a test.

#include <gtest/gtest.h>
#include <QFile>
#include <QString>

#include <sys/stat.h>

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

}  // namespace testing_support

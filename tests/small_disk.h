#pragma once
// A very small file system for tests of a full disk: a tmpfs mounted at a
// fresh folder, seen by the test's own thread alone (a mount namespace of its
// own, which ends with the test process). Mounting needs the rights of the
// system's administrator; without them `mounted()` is false.

#include <QDir>
#include <QString>

#include <sched.h>
#include <sys/mount.h>

namespace testing_support {

class SmallDisk {
public:
    SmallDisk(const QString& where, int kib) : where_(where) {
        QDir().mkpath(where_);
        static const bool alone =
            ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        mounted_ =
            alone && ::mount("tmpfs", QFile::encodeName(where_).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(where_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path(const QString& name) const { return QDir(where_).filePath(name); }

private:
    QString where_;
    bool mounted_ = false;
};

}  // namespace testing_support

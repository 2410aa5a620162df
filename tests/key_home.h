#pragma once
// Points the per-user configuration folder (where the password key lives) at
// a temporary folder for the life of a test, then restores it.

#include <QFile>
#include <QTemporaryDir>

namespace testing_support {

class KeyHome {
public:
    KeyHome() : had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), old_(qgetenv("XDG_CONFIG_HOME")) {
        use(dir.path());
    }
    ~KeyHome() {
        if (had_)
            qputenv("XDG_CONFIG_HOME", old_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    static void use(const QString& path) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(path)); }
    // A configuration folder that cannot be made: protection is not to be had.
    void block() {
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        blocker.open(QIODevice::WriteOnly);
        use(blocker.fileName());
    }
    void unblock() { use(dir.path()); }

    QTemporaryDir dir;

private:
    bool had_;
    QByteArray old_;
};

}  // namespace testing_support

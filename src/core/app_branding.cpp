#include "core/app_branding.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace app_branding {

QString program_dir() {
    static const QString dir = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return QDir::currentPath();
        return QFileInfo(QString::fromStdString(exe.string())).absolutePath();
    }();
    return dir;
}

QString assets_dir() { return QDir(program_dir()).filePath(QStringLiteral("assets")); }
QString logo_path() { return QDir(assets_dir()).filePath(QStringLiteral("logo.png")); }
QString logo_path_32() { return QDir(assets_dir()).filePath(QStringLiteral("logo_32.png")); }

}  // namespace app_branding

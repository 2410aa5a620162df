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

QString assets_dir_for(const QString& program_folder) {
    // Beside the program file (the build folder, an unpacked copy), else
    // where an installation puts them: share/palvero/assets next to bin/.
    const QDir here(program_folder);
    const QString beside = here.filePath(QStringLiteral("assets"));
    if (QFileInfo(beside).isDir()) return beside;
    const QString installed = QDir::cleanPath(here.filePath(QStringLiteral("../share/palvero/assets")));
    return QFileInfo(installed).isDir() ? installed : beside;
}

QString assets_dir() { return assets_dir_for(program_dir()); }
QString logo_path() { return QDir(assets_dir()).filePath(QStringLiteral("logo.png")); }
QString logo_path_32() { return QDir(assets_dir()).filePath(QStringLiteral("logo_32.png")); }

}  // namespace app_branding

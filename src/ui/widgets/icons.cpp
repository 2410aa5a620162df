/*
 * Builds an icon's PNG path under the assets folder from its name, then a QIcon or an image tag
 * from that path; only icon() checks that the file exists.
 */
#include "ui/widgets/icons.h"

#include "core/app_branding.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace ui {

QString icon_file(const QString& name) {
    return QDir(app_branding::assets_dir()).filePath(QStringLiteral("icons/") + name + QStringLiteral(".png"));
}

QIcon icon(const QString& name) {
    const QString file = icon_file(name);
    return QFileInfo::exists(file) ? QIcon(file) : QIcon();
}

QString icon_html(const QString& name, int size) {
    // %2 stands twice, so one size fills both.
    return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%2\" style=\"vertical-align:middle\">")
        .arg(QUrl::fromLocalFile(icon_file(name)).toString().toHtmlEscaped())
        .arg(size);
}

}  // namespace ui

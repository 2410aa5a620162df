#pragma once
// The product's identity, kept in one place.

#include <QString>

namespace app_branding {

inline const QString APP_NAME = QStringLiteral("PALVERO");
inline const QString APP_TAGLINE = QStringLiteral("Phần mềm Kế toán theo Thông tư 133/2016/TT-BTC");
inline const QString APP_FULL_TITLE = APP_NAME + QStringLiteral(" - ") + APP_TAGLINE;
// Raised with every release (the build takes its version from here); the
// README's changes say what each release does to the stored data.
inline const QString APP_VERSION = QStringLiteral("1.2.23");
inline const QString WEBSITE = QStringLiteral("https://palvero.vn");
inline const QString COPYRIGHT_TEXT = QStringLiteral("© 2026 PALVERO. Bảo lưu mọi quyền.");
inline const QString FEEDBACK_EMAIL = QStringLiteral("hotro@palvero.vn");
inline const QString SUPPORT_EMAIL = FEEDBACK_EMAIL;

// The folder that holds the program file, absolute.
QString program_dir();
// The program's pictures: the folder "assets" beside the program file, or,
// for an installed program without one, "../share/palvero/assets" from the
// program's folder; and the two logos inside it.
QString assets_dir();
// The same for a program file in `program_folder`.
QString assets_dir_for(const QString& program_folder);
QString logo_path();
QString logo_path_32();

}  // namespace app_branding

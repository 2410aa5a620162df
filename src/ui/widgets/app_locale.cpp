/*
 * Fixes the process-wide number format and installs Qt's translated texts once, so later calls
 * return the first result.
 */
#include "ui/widgets/app_locale.h"

#include <QCoreApplication>
#include <QTranslator>

#include <clocale>

namespace ui {

QLocale vietnamese_locale() { return QLocale(QLocale::Vietnamese, QLocale::Vietnam); }

QLocale number_locale() {
    QLocale c = QLocale::c();
    // Qt's C locale omits group separators by default; resetting the options makes 1234567 read
    // "1,234,567".
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c;
}

bool install_app_locale() {
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(number_locale());
    static QTranslator qt_texts;  // installed once, for the whole run
    static const bool installed =
        qt_texts.load(QStringLiteral(":/i18n/qt_vi.qm")) && QCoreApplication::installTranslator(&qt_texts);
    return installed;
}

}  // namespace ui

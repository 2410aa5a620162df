#pragma once
// The program speaks Vietnamese and writes numbers one way, whatever the
// machine's locale (LANG=C, en_US.UTF-8, vi_VN.UTF-8 all look the same).
//
// - Numbers: the default QLocale is the C locale with its thousands
//   separator shown, so that Qt's own number widgets (spin boxes) write
//   "1,234,567.50" as `numtext` does; a Vietnamese locale would write
//   "1.234.567,50". The C library's LC_NUMERIC stays "C" as well.
// - Words: Qt's own dialogs, buttons and menus take their Vietnamese texts
//   from the translation built into the program (translations/qt_vi.ts);
//   calendars are made Vietnamese by the date box maker (date_box.h).

#include <QLocale>

namespace ui {

// Vietnamese (Vietnam): the names of months and weekdays.
QLocale vietnamese_locale();
// The C locale with "," between thousands and "." before decimals.
QLocale number_locale();

// Applies the above to the running application: call once, right after the
// application object exists (the application sets the C library's locale
// from the environment). Returns false when the built-in translation could
// not be loaded; the program then goes on with Qt's English texts.
bool install_app_locale();

}  // namespace ui

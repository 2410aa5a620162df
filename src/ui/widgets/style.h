#pragma once
// The one look of every window: the application style sheet and its palette.
// The sheet is applied once, at start-up, to the application object; widgets
// that set a sheet of their own add to it for themselves only. The palette
// constants are shared with screens that paint in the same colours.

#include <QString>

class QApplication;

namespace ui {

inline constexpr const char* COLOR_BG = "#eaf3fb";
inline constexpr const char* COLOR_SIDEBAR_ITEM = "#cfe0f5";
inline constexpr const char* COLOR_SIDEBAR_ITEM_HOVER = "#b8d4f0";
inline constexpr const char* COLOR_SELECTED = "#f5a623";
inline constexpr const char* COLOR_SELECTED_TEXT = "#3b2100";
inline constexpr const char* COLOR_HEADER = "#2f6fb0";
inline constexpr const char* COLOR_HEADER_DARK = "#1a3c6e";
inline constexpr const char* COLOR_TEXT = "#1a3c6e";
inline constexpr const char* COLOR_WHITE = "#ffffff";

// The application style sheet, built from the palette. It sets no font
// family or size: those come from the program settings.
extern const QString STYLESHEET;

// Sets STYLESHEET on the application; start-up calls it once, right after
// the application object is made and before any window exists.
void apply_style(QApplication& app);

// Sets the point size of the application's font, nothing else of it.
void apply_font_size(QApplication& app, int size);

}  // namespace ui

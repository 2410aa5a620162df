#pragma once
// A screen whose form may need more room than a small window has: its rows
// go into a scroll area that fills the screen. While the window is larger
// than the form's minimum the content takes the whole area, so its tables
// grow with the window and scroll inside themselves; only a smaller window
// scrolls the form.

class QVBoxLayout;
class QWidget;

namespace ui {

// Fills `screen` with a frameless scroll area and returns the layout of its
// content, to which the screen adds its rows. Call it once, in place of
// giving the screen a layout of its own.
QVBoxLayout* scrolled_layout(QWidget* screen);

}  // namespace ui

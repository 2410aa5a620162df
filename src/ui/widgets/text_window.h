#pragma once
// A window of a long text, a list that may outgrow the screen (what an
// upgrade tells the administrator): the text, plain and selectable, scrolls
// inside the window, which fits the screen it opens on, its "Đồng ý" button
// always in reach.

#include <QString>

class QDialog;
class QWidget;

namespace ui {

// The window, not shown; the caller runs it (exec) or shows it, and owns it
// unless `parent` does.
QDialog* make_text_window(QWidget* parent, const QString& title, const QString& text);

}  // namespace ui

#pragma once
// Loads that wait for a page's first show.
//
// The main window builds every sidebar section at login, and most of their
// pages stay hidden until the user opens them. While a LoadWhenShownScope
// lives (the main window holds one while it builds its sections, a report
// host while it builds its pages), a page hands its first reading of the
// books to load_when_shown: the read runs when the page is first shown, so
// building the window reads no voucher or line. Built outside a scope (a menu
// dialog, a test), the page loads at once, as before.

#include <QString>

#include <functional>
#include <initializer_list>

class QWidget;

namespace ui {

class LoadWhenShownScope {
public:
    LoadWhenShownScope();
    ~LoadWhenShownScope();
    LoadWhenShownScope(const LoadWhenShownScope&) = delete;
    LoadWhenShownScope& operator=(const LoadWhenShownScope&) = delete;

    // Whether a scope lives now (GUI thread only).
    static bool active();
};

// Runs `load` now; inside a scope, while the widgets are hidden, at the first
// show of any of them instead (a page and a part of it shown elsewhere),
// through ui::guard with `failure_title`: an error there must not leave the
// show event.
void load_when_shown(std::initializer_list<QWidget*> widgets, const QString& failure_title,
                     std::function<void()> load);

}  // namespace ui

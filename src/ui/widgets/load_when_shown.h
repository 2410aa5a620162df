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

#include <QObject>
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
void load_when_shown(std::initializer_list<QWidget*> widgets, const QString& failure_title, std::function<void()> load);

// Every load of a widget, not only its first: while deferring (built inside a
// scope, or set so by a host), a load asked for while the widget is hidden
// waits for its next show, and any number of such asks make one load, run
// through ui::guard with `failure_title`. Otherwise, and while the widget is
// visible, request() loads at once and its errors reach the caller.
class LoadOnShow : public QObject {
public:
    LoadOnShow(QWidget* widget, QString failure_title, std::function<void()> load);

    void request();
    // The load waiting for the show, now (its errors reach the caller).
    void run_pending();
    bool pending() const { return pending_; }
    void set_deferring(bool on) { deferring_ = on; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    QString failure_title_;
    std::function<void()> load_;
    bool deferring_;
    bool pending_ = false;
};

}  // namespace ui

#pragma once
// Installs one application-wide event filter of type `Filter` (constructed
// with the application as its parent) on the running QApplication. A second
// call while it lives does nothing; without an application nothing happens.

#include <QApplication>
#include <QPointer>

namespace ui {

template <class Filter>
void install_app_event_filter() {
    static QPointer<Filter> installed;
    if (installed || !qApp) return;
    installed = new Filter(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace ui

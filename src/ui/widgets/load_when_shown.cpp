/*
 * Puts off loads until a widget is shown, using event filters that watch for its show event. A
 * count of living scopes decides whether to wait: load_when_shown reads it at each call and hands
 * a waiting load to a one-time FirstShow, while LoadOnShow reads it at construction and keeps a
 * pending flag for the next show. Loads started by a show event run through guard; direct ones
 * throw to the caller.
 */
#include "ui/widgets/load_when_shown.h"

#include "ui/widgets/guard.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

// A count, so that scopes nest: when an inner one ends, 2 becomes 1 and loads still wait.
int scopes = 0;  // GUI thread only

// Watches its widgets for the first show of any, runs the load once, then
// goes.
class FirstShow : public QObject {
public:
    // The list must not be empty: its first widget becomes the parent, which destroys this object
    // with itself.
    FirstShow(std::initializer_list<QWidget*> widgets, QString title, std::function<void()> load)
        : QObject(*widgets.begin()), title_(std::move(title)), load_(std::move(load)) {
        for (QWidget* widget : widgets) {
            widgets_.emplace_back(widget);
            widget->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && load_) {
            for (const QPointer<QWidget>& widget : widgets_)
                if (widget) widget->removeEventFilter(this);
            // Taken out before it runs, so that a show during the load starts no second one; the
            // locals last even if the load destroys this object.
            const std::function<void()> load = std::move(load_);
            load_ = nullptr;
            const QString title = title_;
            auto* shown = static_cast<QWidget*>(watched);
            deleteLater();
            guard(shown, title, load);
        }
        return false;
    }

private:
    std::vector<QPointer<QWidget>> widgets_;
    QString title_;
    std::function<void()> load_;
};

}  // namespace

LoadWhenShownScope::LoadWhenShownScope() { ++scopes; }
LoadWhenShownScope::~LoadWhenShownScope() { --scopes; }
bool LoadWhenShownScope::active() { return scopes > 0; }

void load_when_shown(std::initializer_list<QWidget*> widgets, const QString& failure_title,
                     std::function<void()> load) {
    const bool shown = std::any_of(widgets.begin(), widgets.end(), [](QWidget* w) { return w->isVisible(); });
    if (!LoadWhenShownScope::active() || shown) {
        load();
        return;
    }
    new FirstShow(widgets, failure_title, std::move(load));
}

LoadOnShow::LoadOnShow(QWidget* widget, QString failure_title, std::function<void()> load)
    : QObject(widget),
      widget_(widget),
      failure_title_(std::move(failure_title)),
      load_(std::move(load)),
      deferring_(LoadWhenShownScope::active()) {
    widget->installEventFilter(this);
}

void LoadOnShow::request() {
    if (deferring_ && !widget_->isVisible()) {
        pending_ = true;
        return;
    }
    pending_ = false;
    load_();
}

void LoadOnShow::run_pending() {
    if (!pending_) return;
    // Cleared first, so that a load that throws is not repeated at the next show unless requested
    // again.
    pending_ = false;
    load_();
}

bool LoadOnShow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::Show && pending_)
        guard(widget_, failure_title_, [this] { run_pending(); });
    return false;
}

}  // namespace ui

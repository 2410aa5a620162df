#pragma once
// Closes the modal dialogs that a test's action opens. While a ModalWatcher
// lives it looks for a new modal dialog every few milliseconds, records its
// title, hands it to `on_open` (which may look inside it, or open further
// dialogs) and then closes it. A test thus runs code that calls exec()
// without blocking, and can tell which dialogs came up.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace testing_support {

class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> on_open = {}) : on_open(std::move(on_open)) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }

    std::function<void(QWidget*)> on_open;
    QStringList titles;  // of every dialog seen, in order

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        for (const auto& seen : handled)
            if (seen == w) return;  // being handled further up the stack
        handled.emplace_back(w);
        titles << w->windowTitle();
        // Handled outside this timer's slot: a timer does not fire again
        // while its own slot runs, and `on_open` may open a dialog of its own.
        QTimer::singleShot(0, &timer, [this, dialog = QPointer<QWidget>(w)] {
            if (dialog && on_open) on_open(dialog);
            if (!dialog || !dialog->isVisible()) return;
            if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                d->reject();
            else
                dialog->close();
        });
    }

    QTimer timer;
    std::vector<QPointer<QWidget>> handled;
};

// Calls `on_shown` once, the first time a modal window of the object name
// `name` is the active one, looking every few milliseconds: a test's hand on
// a window of work under way (its button clicked, another save let go).
class WhenShown {
public:
    WhenShown(const char* name, std::function<void(QWidget*)> on_shown) : name(name), on_shown(std::move(on_shown)) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (seen || !w || w->objectName() != QLatin1String(this->name)) return;
            seen = true;
            this->on_shown(w);
        });
        timer.start();
    }
    bool seen = false;

private:
    const char* name;
    std::function<void(QWidget*)> on_shown;
    QTimer timer;
};

}  // namespace testing_support

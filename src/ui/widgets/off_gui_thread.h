#pragma once
// Reading a file from outside without holding the GUI thread: the read runs
// on a thread of its own while the GUI thread goes on drawing (user input
// excluded, a wait cursor shown), and its value or its error comes back to
// the caller as if it had run in place. For reads that touch no database
// connection (the program's belongs to the GUI thread): what is read is
// written by the caller afterwards.

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace ui {

template <class Read>
auto read_off_gui_thread(Read&& read) -> decltype(read()) {
    using Value = decltype(read());
    std::optional<Value> value;
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            value.emplace(read());
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // Queued to this thread: the loop ends even when the read is over before it starts.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    QApplication::restoreOverrideCursor();
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
}

}  // namespace ui

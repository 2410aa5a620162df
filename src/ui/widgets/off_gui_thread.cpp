// A read of a file from outside, or a posting, on a thread of its own,
// stopped at the user's word.
#include "ui/widgets/off_gui_thread.h"

#include "core/app_branding.h"
#include "core/read_stop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <memory>

namespace ui {

namespace {

// What the window of a work says: its title's end, its text, its button and
// its text once the button is clicked.
struct WindowTexts {
    const char* name;
    QString title, what, button, stopping;
};

// Only its button stops the work: Esc and the window's closing do nothing,
// so that nothing but the user's own choice ends it half-way.
class WorkWindow : public QDialog {
public:
    WorkWindow(std::atomic<bool>& stop, const WindowTexts& texts, QWidget* parent) : QDialog(parent) {
        setObjectName(QString::fromLatin1(texts.name));
        setWindowTitle(QStringLiteral("%1 - %2").arg(app_branding::APP_NAME, texts.title));
        setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* what = new QLabel(texts.what, this);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0);  // runs to and fro: the work tells no share done
        bar->setMinimumWidth(360);
        auto* button = new QPushButton(texts.button, this);
        layout->addWidget(what);
        layout->addWidget(bar);
        layout->addWidget(button, 0, Qt::AlignRight);
        connect(button, &QPushButton::clicked, this, [&stop, what, button, stopping = texts.stopping] {
            stop = true;
            button->setEnabled(false);
            what->setText(stopping);
        });
    }

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Runs `work` on a thread of its own: for its first READ_WINDOW_AFTER_MS a
// wait cursor and input waiting, then the window, whose button raises
// `stop`. Rethrows what the work threw.
void run_off_gui_thread(const std::function<void()>& work, std::atomic<bool>& stop, const WindowTexts& texts) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        // Queued to the loop's thread: it ends the loop whichever phase runs.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    }));
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start();
    later.start(READ_WINDOW_AFTER_MS);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    if (!done) {
        // Still working: the window takes input, the rest of the program none.
        later.stop();
        WorkWindow window(stop, texts, QApplication::activeWindow());
        window.show();
        loop.exec();
    }
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void run_read_off_gui_thread(const std::function<void()>& read) {
    std::atomic<bool> stop{false};
    run_off_gui_thread(
        [&] {
            const read_stop::Scope scope(stop);
            read();
        },
        stop,
        {READ_WINDOW_NAME, QStringLiteral("Đang đọc file"), QStringLiteral("Đang đọc file, xin chờ trong giây lát..."),
         QStringLiteral("Dừng đọc"), QStringLiteral("Đang dừng đọc file...")});
    // Stopped by the user and done before its next check (a reader that
    // checks seldom or never): what it read is not taken either.
    const read_stop::Scope scope(stop);
    read_stop::check();
}

namespace {

WindowTexts write_window(const QString& stopping) {
    return {WRITE_WINDOW_NAME, QStringLiteral("Đang ghi sổ"), QStringLiteral("Đang ghi sổ, xin chờ trong giây lát..."),
            QStringLiteral("Dừng ghi sổ"), stopping};
}

}  // namespace

void run_write_off_gui_thread(db::Connection& conn, const std::function<void(db::Connection& own)>& write) {
    std::atomic<bool> stop{false};
    // Opened here, while the program's connection is checked as a save on it
    // would be: a data file or a log taken away under the program is
    // refused before anything runs. Closed here once the write has ended.
    const std::unique_ptr<db::Connection> own = db::get_worker_connection(conn, &stop);
    try {
        run_off_gui_thread([&] { write(*own); }, stop, write_window(QStringLiteral("Đang dừng ghi sổ...")));
    } catch (...) {
        // Interrupted: the write was rolled back whole.
        if (stop) throw read_stop::Stopped(QStringLiteral("Đã dừng ghi sổ, chưa ghi gì vào sổ."));
        throw;
    }
}

void run_steps_off_gui_thread(db::Connection& conn,
                              const std::function<void(db::Connection& own, const std::atomic<bool>& stop)>& write) {
    std::atomic<bool> stop{false};
    // No statement is interrupted: the write stops between two documents.
    const std::unique_ptr<db::Connection> own = db::get_worker_connection(conn);
    run_off_gui_thread([&] { write(*own, stop); }, stop,
                       write_window(QStringLiteral("Đang dừng ghi sổ sau chứng từ đang ghi...")));
}

}  // namespace ui

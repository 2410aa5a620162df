// A read of a file from outside on a thread of its own, stopped at the
// user's word.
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

// Only its button stops the read: Esc and the window's closing do nothing,
// so that nothing but the user's own choice ends it half-way.
class ReadProgressWindow : public QDialog {
public:
    ReadProgressWindow(std::atomic<bool>& stop, QWidget* parent) : QDialog(parent) {
        setObjectName(QString::fromLatin1(READ_WINDOW_NAME));
        setWindowTitle(QStringLiteral("%1 - Đang đọc file").arg(app_branding::APP_NAME));
        setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* what = new QLabel(QStringLiteral("Đang đọc file, xin chờ trong giây lát..."), this);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0);  // runs to and fro: the read tells no share done
        bar->setMinimumWidth(360);
        auto* button = new QPushButton(QStringLiteral("Dừng đọc"), this);
        layout->addWidget(what);
        layout->addWidget(bar);
        layout->addWidget(button, 0, Qt::AlignRight);
        connect(button, &QPushButton::clicked, this, [&stop, what, button] {
            stop = true;
            button->setEnabled(false);
            what->setText(QStringLiteral("Đang dừng đọc file..."));
        });
    }

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

void run_read_off_gui_thread(const std::function<void()>& read) {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        {
            const read_stop::Scope scope(stop);
            try {
                read();
            } catch (...) {
                failure = std::current_exception();
            }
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
        // Still reading: the window takes input, the rest of the program none.
        later.stop();
        ReadProgressWindow window(stop, QApplication::activeWindow());
        window.show();
        loop.exec();
    }
    thread->wait();
    if (failure) std::rethrow_exception(failure);
    // Stopped by the user and done before its next check (a reader that
    // checks seldom or never): what it read is not taken either.
    const read_stop::Scope scope(stop);
    read_stop::check();
}

}  // namespace ui

#include "ui/widgets/work_progress.h"

#include "core/app_branding.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QMutex>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <thread>

namespace ui {

namespace {

// The work cannot be stopped half-way (a half-built step is rolled back
// anyway, and is done again): the window has no button and does not close.
class WorkProgressWindow : public QDialog {
public:
    WorkProgressWindow() {
        setObjectName(QStringLiteral("start_up_work"));
        setWindowTitle(QStringLiteral("%1 - %2").arg(app_branding::APP_NAME, START_UP_WORK_TITLE));
        setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
        // Above every window of the program, none of which closes meanwhile.
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        what_label = new QLabel(this);
        what_label->setTextFormat(Qt::PlainText);
        what_label->setObjectName(QStringLiteral("start_up_work_what"));
        bar = new QProgressBar(this);
        bar->setMinimumWidth(420);
        count_label = new QLabel(this);
        count_label->setTextFormat(Qt::PlainText);
        count_label->setObjectName(QStringLiteral("start_up_work_count"));
        layout->addWidget(what_label);
        layout->addWidget(bar);
        layout->addWidget(count_label);
    }

    void show_progress(const db::Progress& p) {
        const QLocale locale;
        what_label->setText(p.what);
        // The bar counts in thousandths (a count past the int range stays in
        // it); it runs to and fro until the first units are done.
        const bool moving = p.total > 0 && p.done > 0;
        bar->setRange(0, moving ? 1000 : 0);
        if (moving) bar->setValue(static_cast<int>(p.done * 1000 / p.total));
        // A part of the work that counts nothing shows its text alone.
        count_label->setText(p.total > 0
                                 ? START_UP_WORK_COUNT.arg(locale.toString(p.done), locale.toString(p.total), p.unit)
                                 : QString());
        if (!isVisible()) show();
    }

    QLabel* what_label = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* count_label = nullptr;

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// The last report of the worker, handed to the GUI thread: a report waits
// there until it is shown, and the reports coming meanwhile replace it.
struct Mailbox {
    QMutex mutex;
    db::Progress latest;
    bool posted = false;
};

}  // namespace

void run_with_progress(const std::function<void(const db::ProgressReport& report)>& work,
                       const std::function<void(QWidget& window)>& on_shown) {
    QObject relay;  // the GUI thread's end: what is posted to it dies with it
    std::unique_ptr<WorkProgressWindow> window;
    auto mailbox = std::make_shared<Mailbox>();
    const auto show_latest = [&, mailbox] {
        db::Progress p;
        {
            QMutexLocker lock(&mailbox->mutex);
            p = mailbox->latest;
            mailbox->posted = false;
        }
        if (!window) window = std::make_unique<WorkProgressWindow>();
        window->show_progress(p);
        if (on_shown) on_shown(*window);
    };
    const db::ProgressReport report = [&relay, mailbox, show_latest](const db::Progress& p) {
        QMutexLocker lock(&mailbox->mutex);
        mailbox->latest = p;
        if (mailbox->posted) return;
        mailbox->posted = true;
        QMetaObject::invokeMethod(&relay, show_latest, Qt::QueuedConnection);
    };

    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work(report);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &relay, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // What the user does meanwhile waits: the work is one operation.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    window.reset();
    if (error) std::rethrow_exception(error);
}

void on_gui_thread(const std::function<void()>& ask) {
    if (QThread::currentThread() == qApp->thread()) return ask();
    QMetaObject::invokeMethod(qApp, ask, Qt::BlockingQueuedConnection);
}

}  // namespace ui

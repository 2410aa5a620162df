#include "ui/shell/start_up_work.h"

#include "core/app_branding.h"
#include "ui/widgets/prompts.h"

#include <QApplication>
#include <QCloseEvent>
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
// anyway, and the next start does it again): the window has no button and
// does not close.
class StartUpWorkWindow : public QDialog {
public:
    StartUpWorkWindow() {
        setObjectName(QStringLiteral("start_up_work"));
        setWindowTitle(QStringLiteral("%1 - %2").arg(app_branding::APP_NAME, START_UP_WORK_TITLE));
        setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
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
        count_label->setText(START_UP_WORK_COUNT.arg(locale.toString(p.done), locale.toString(p.total), p.unit));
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

void init_db_with_progress(const std::function<void(QWidget& window)>& on_shown) {
    QObject relay;  // the GUI thread's end: what is posted to it dies with it
    std::unique_ptr<StartUpWorkWindow> window;
    auto mailbox = std::make_shared<Mailbox>();
    const auto show_latest = [&, mailbox] {
        db::Progress p;
        {
            QMutexLocker lock(&mailbox->mutex);
            p = mailbox->latest;
            mailbox->posted = false;
        }
        if (!window) window = std::make_unique<StartUpWorkWindow>();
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
    QStringList notes;
    std::thread worker([&] {
        try {
            notes = db::init_db(report);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &relay, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (error) std::rethrow_exception(error);
    window.reset();
    // What the work did that the user must know, once it has ended.
    for (const QString& note : notes) prompts().warning(nullptr, app_branding::APP_NAME, note);
}

std::optional<db::InitialAdmin> ask_on_gui_thread(const db::InitialAdminProvider& ask) {
    if (QThread::currentThread() == qApp->thread()) return ask();
    std::optional<db::InitialAdmin> answer;
    QMetaObject::invokeMethod(
        qApp, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace ui

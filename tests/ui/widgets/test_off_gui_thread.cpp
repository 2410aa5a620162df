// Reading off the GUI thread: the read runs on a thread of its own while
// the GUI thread goes on with its events, and its value or its refusal
// comes back to the caller; a long one is stopped from its window.
#include "core/errors.h"
#include "core/read_stop.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

TEST(OffGuiThread, TheReadRunsElsewhereWhileTheGuiThreadGoesOnAndItsRefusalComesBack) {
    QThread* gui = QThread::currentThread();
    std::atomic<bool> ticked = false;
    // The GUI thread's timer fires while the read waits for it: the GUI
    // thread was not held.
    QTimer::singleShot(0, [&] { ticked = true; });
    const QThread* reader = ui::read_off_gui_thread([&] {
        while (!ticked) QThread::yieldCurrentThread();
        return QThread::currentThread();
    });
    EXPECT_NE(reader, gui);
    EXPECT_TRUE(ticked);
    try {
        ui::read_off_gui_thread([]() -> int { throw RefusalError(QStringLiteral("Không đọc được file.")); });
        ADD_FAILURE() << "no refusal";
    } catch (const RefusalError& e) {
        EXPECT_EQ(e.message(), "Không đọc được file.");
    }
    EXPECT_EQ(ui::read_off_gui_thread([] { return 42; }), 42);
}

TEST(OffGuiThread, ALongReadOpensAWindowWhoseButtonStopsIt) {
    // A read that goes on until it is stopped, checking as the readers do.
    const auto endless = [] {
        for (;;) {
            read_stop::check();
            QThread::msleep(5);
        }
        return 0;
    };
    QPointer<QWidget> seen;
    std::atomic<bool> clicked = false;
    QString title;
    bool modal = false;
    // Looked for every few milliseconds, as the user would see it come.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || window->objectName() != ui::READ_WINDOW_NAME || seen) return;
        seen = window;
        title = window->windowTitle();
        modal = window->windowModality() == Qt::ApplicationModal;
        // Esc does not stop it: only the button does.
        QTest::keyClick(window, Qt::Key_Escape);
        QTimer::singleShot(50, window, [window, &clicked] {
            for (auto* button : window->findChildren<QPushButton*>())
                if (button->text() == "Dừng đọc") button->click();
            clicked = true;
        });
    });
    poll.start(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(ui::read_off_gui_thread(endless), read_stop::Stopped);
    EXPECT_GE(clock.elapsed(), ui::READ_WINDOW_AFTER_MS);
    EXPECT_EQ(title, "PALVERO - Đang đọc file");
    EXPECT_TRUE(modal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // closed with the read

    // The slot guard passes a stopped read over without a box; a read over
    // before the window's time opens none.
    ui::ScriptedPrompts prompts;
    seen = nullptr;
    EXPECT_FALSE(ui::guard(nullptr, "Lỗi đọc file", [&] { ui::read_off_gui_thread(endless); }));
    EXPECT_TRUE(prompts.asked.empty());
    seen = nullptr;
    EXPECT_EQ(ui::read_off_gui_thread([] { return 7; }), 7);
    EXPECT_FALSE(seen);

    // A reader that never checks, stopped: its value is not taken, so that
    // nothing of a file the user stopped is imported.
    seen = nullptr;
    clicked = false;
    EXPECT_THROW(ui::read_off_gui_thread([&] {
                     while (!clicked) QThread::msleep(5);
                     return 1;
                 }),
                 read_stop::Stopped);
}

}  // namespace

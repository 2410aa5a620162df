// Reading off the GUI thread: the read runs on a thread of its own while
// the GUI thread goes on with its events, and its value or its refusal
// comes back to the caller.
#include "core/errors.h"
#include "ui/widgets/off_gui_thread.h"

#include <gtest/gtest.h>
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

}  // namespace

// Reading off the GUI thread: the read runs on a thread of its own while
// the GUI thread goes on with its events, and its value or its refusal
// comes back to the caller; a long one is stopped from its window.
#include "core/errors.h"
#include "core/read_stop.h"
#include "support.h"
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

// A posting off the GUI thread: on a connection of its own to the same
// file, committed as the logic commits, its value or its refusal coming back;
// a long one is stopped from its window and leaves nothing.
class OffGuiThreadWrite : public testing_support::DbTest {
protected:
    int statements() { return db::scalar(conn, "SELECT COUNT(*) FROM bank_statements").toInt(); }
    static void add_statement(db::Connection& c) {
        db::exec(c, "INSERT INTO bank_statements (account_code, file_name, imported_at) VALUES ('1121', 'x', '')");
    }
};

TEST_F(OffGuiThreadWrite, TheWriteRunsElsewhereOnItsOwnConnectionAndCommits) {
    QThread* gui = QThread::currentThread();
    std::atomic<bool> ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    const auto [writer, own] = ui::write_off_gui_thread(conn, [&](db::Connection& c) {
        while (!ticked) QThread::yieldCurrentThread();
        db::Tx tx(c);
        add_statement(c);
        tx.commit();
        return std::make_pair(QThread::currentThread(), &c);
    });
    EXPECT_NE(writer, gui);
    EXPECT_NE(own, &conn);
    EXPECT_EQ(statements(), 1);
    EXPECT_EQ(testing_support::refusal_message([&] {
                  ui::write_off_gui_thread(conn, [](db::Connection& c) -> int {
                      db::Tx tx(c);
                      add_statement(c);
                      throw RefusalError(QStringLiteral("Không ghi được."));
                  });
              }),
              "Không ghi được.");
    EXPECT_EQ(statements(), 1);
}

TEST_F(OffGuiThreadWrite, ALongWriteIsStoppedFromItsWindowAndLeavesNothing) {
    bool seen = false;  // the window closes with the write
    QString title;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || window->objectName() != ui::WRITE_WINDOW_NAME || seen) return;
        seen = true;
        title = window->windowTitle();
        for (auto* button : window->findChildren<QPushButton*>())
            if (button->text() == "Dừng ghi sổ") button->click();
    });
    poll.start(10);
    // A posting of ever more lines, in one transaction, until it is stopped.
    EXPECT_THROW(ui::write_off_gui_thread(conn,
                                          [](db::Connection& c) {
                                              db::Tx tx(c);
                                              add_statement(c);
                                              for (;;) {
                                                  db::exec(c,
                                                           "INSERT INTO bank_statement_lines (account_code, stmt_date, "
                                                           "amount) VALUES ('1121', '2025-06-01', 1)");
                                                  QThread::msleep(2);
                                              }
                                              tx.commit();
                                              return 0;
                                          }),
                 read_stop::Stopped);
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, "PALVERO - Đang ghi sổ");
    EXPECT_EQ(statements(), 0);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM bank_statement_lines").toInt(), 0);
    // The slot guard passes it over without a box.
    ui::ScriptedPrompts prompts;
    seen = false;
    EXPECT_FALSE(ui::guard(nullptr, "Không thể lập phiếu", [&] {
        ui::write_off_gui_thread(conn, [](db::Connection& c) {
            db::Tx tx(c);
            for (;;) {
                add_statement(c);
                QThread::msleep(2);
            }
            return 0;
        });
    }));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(statements(), 0);
}

}  // namespace

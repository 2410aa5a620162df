// Reading off the GUI thread: the read runs on a thread of its own while
// the GUI thread goes on with its events, and its value or its refusal
// comes back to the caller; a long one is stopped from its window.
#include "core/errors.h"
#include "core/read_stop.h"
#include "core/storage_errors.h"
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

#include <stdio.h>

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

// The write goes where the program's own saves go: a data file or a log
// put at their names under the program (a backup copied over ketoan.db by
// hand, an old log put back) is refused with the message the program's own
// save gets, and nothing is written into it.
TEST(OffGuiThreadWriteFiles, AFileOrALogPutUnderTheProgramIsNeverWritten) {
    const auto statements_in = [](db::Connection& c) {
        return db::scalar(c, "SELECT COUNT(*) FROM bank_statements").toInt();
    };
    const auto add = [](db::Connection& c) {
        db::Tx tx(c);
        db::exec(c, "INSERT INTO bank_statements (account_code, file_name, imported_at) VALUES ('1121', 'x', '')");
        tx.commit();
        return 0;
    };
    const auto put_over = [](const QString& from, const QString& to) {
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    };
    for (const bool log_replaced : {false, true}) {
        SCOPED_TRACE(log_replaced ? "the log replaced" : "the data file replaced");
        testing_support::TempDb tmp;
        app_clock::set_now(QDateTime(QDate(2025, 6, 30), QTime(17, 45, 2)));
        db::Connection& conn = *tmp.conn;
        const QString log = db::db_path() + "-wal";
        for (int i = 0; i < 3; ++i) add(conn);
        ASSERT_TRUE(QFile::copy(log_replaced ? log : db::db_path(), tmp.path("old")));
        for (int i = 0; i < 3; ++i) add(conn);
        put_over(tmp.path("old"), log_replaced ? log : db::db_path());
        const int at_the_name = log_replaced ? 6 : statements_in(*db::get_connection(db::db_path()));
        const QString expected = log_replaced
                                     ? storage_errors::log_moved_message(log, true, log + ".tach_rieng_20250630_174502")
                                     : *storage_errors::engine_message(SQLITE_READONLY_DBMOVED, db::db_path());
        EXPECT_EQ(testing_support::refusal_message([&] { ui::write_off_gui_thread(conn, add); }), expected);
        // The program's six saves are in the data file, the old log aside;
        // the copy put at the data file's name holds what it held.
        if (log_replaced) EXPECT_FALSE(QFileInfo::exists(log));
        EXPECT_EQ(statements_in(*db::get_connection(db::db_path())), at_the_name);
    }
}

}  // namespace

// The start-up update check on its worker and the check from the menu,
// against a version file and a ping served on 127.0.0.1.
#include "admin/update_check.h"
#include "core/app_branding.h"
#include "core/app_clock.h"
#include "support.h"
#include "tax_lookup_test_server.h"
#include "ui/admin/update_notifier.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

namespace {

namespace srv = tax_lookup_test;
using update_check::VersionInfo;

// Closes the informative text of the box in each expected case here; release date and notes, when
// present, stand before it with a blank line between the parts.
const QString KEPT =
    QStringLiteral("Dữ liệu của bạn được giữ nguyên khi cập nhật (phần mềm tự sao lưu trước khi nâng cấp).");

// Points the update check's site setting at a local server and replaces prompts and link opening
// with recorders. A test announces a version, runs the start-up worker or the manual check, then
// compares the boxes shown, the requests received and the settings stored. Those settings carry
// over from one check to the next within a test, so the order of the checks matters.
class UpdateNotifier : public testing_support::DbTest {
protected:
    // The server is a member, so it has its port before this runs. The ping is answered with
    // success by default; the version file is left to announce() or to the test.
    void SetUp() override {
        app_clock::set_today(QDate(2026, 12, 18));
        db::set_setting(conn, update_check::KEY_SITE, QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        server.answer("/ping_api.php", srv::json(R"({"ok":1})"));
    }
    // A later call replaces the answer for the same path, which is how a test moves from 9.1 to
    // 9.2.
    void announce(const QByteArray& version) {
        server.answer("/palvero-version.json", srv::json(R"({"version":")" + version + R"(","ngay":"18/12/2026"})"));
    }
    // Runs the start-up check and waits for its result to be handled.
    void run_startup_check(QWidget& window) {
        // ASSERT macros return from the function they stand in, so this helper has to return void
        // and a failure here ends the helper, not the calling test.
        ui::UpdateCheckWorker* worker = ui::start_background_check(conn, &window);
        ASSERT_TRUE(worker);
        bool handled = false;
        // The window is the context object and the connection is queued, so the flag is set by the
        // event loop that qWaitFor runs and not from the worker's thread.
        QObject::connect(
            worker, &QThread::finished, &window, [&handled] { handled = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, 20000));
        // Delivers what handling the result may itself have posted, before the test looks at the
        // prompts.
        QCoreApplication::processEvents();
    }

    srv::Server server;
    ui::ScriptedPrompts prompts;
    ui::RecordingFileOpener opener;
};

TEST_F(UpdateNotifier, StartupAnnouncesEachNewVersionOnceAndPingsOnceADay) {
    QWidget window;
    announce("9.1");
    prompts.answer(QStringLiteral("Để sau"));
    run_startup_check(window);
    ASSERT_EQ(prompts.count("choose"), 1);
    // Copied, so that the checks below do not depend on the recorded prompt staying in place.
    const auto box = *prompts.last("choose");
    EXPECT_EQ(box.title, "Có bản cập nhật mới");
    EXPECT_EQ(box.text, "PALVERO đã có phiên bản 9.1 (bạn đang dùng " + app_branding::APP_VERSION + ").");
    EXPECT_EQ(box.informative, "Ngày phát hành: 18/12/2026\n\n" + KEPT);
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(db::get_setting(conn, update_check::KEY_NOTIFIED), "9.1");
    EXPECT_EQ(db::get_setting(conn, update_check::KEY_LAST_PING), "2026-12-18");
    // The order is fixed too: the ping goes out before the version file is fetched.
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0].path, "/ping_api.php");

    // The next start the same day: no ping, nothing shown.
    server.requests.clear();
    // KEY_LAST_PING already holds 2026-12-18, so the ping is skipped. The version file is still
    // fetched, but 9.1 equals the stored KEY_NOTIFIED and the count of boxes stays at 1.
    run_startup_check(window);
    EXPECT_EQ(prompts.count("choose"), 1);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].path, "/palvero-version.json");

    // A newer one is announced again; the manual check shows it every time.
    announce("9.2");
    // 9.2 differs from the stored 9.1, which makes the second box; the two manual checks below
    // ignore the stored version and bring the count to 4.
    run_startup_check(window);
    EXPECT_EQ(prompts.count("choose"), 2);
    ui::manual_check(conn, &window);
    ui::manual_check(conn, &window);
    EXPECT_EQ(prompts.count("choose"), 4);
    EXPECT_EQ(db::get_setting(conn, update_check::KEY_NOTIFIED), "9.2");
}

TEST_F(UpdateNotifier, OffOrFailingStartsShowNothing) {
    QWidget window;
    update_check::set_enabled(conn, false);
    // Switched off, the check makes no worker, so there is nothing to wait for, no request and no
    // install id stored.
    EXPECT_EQ(ui::start_background_check(conn, &window), nullptr);
    EXPECT_FALSE(db::get_setting(conn, update_check::KEY_INSTALL_ID));
    EXPECT_TRUE(server.requests.empty());

    update_check::set_enabled(conn, true);
    server.answer("/palvero-version.json", srv::html_page());
    server.answer("/ping_api.php", srv::status(500));
    run_startup_check(window);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(db::get_setting(conn, update_check::KEY_LAST_PING));  // the ping is tried again

    // A server that offers the running version gives no box and leaves KEY_NOTIFIED unset.
    announce(app_branding::APP_VERSION.toUtf8());
    run_startup_check(window);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(db::get_setting(conn, update_check::KEY_NOTIFIED));
}

TEST_F(UpdateNotifier, ManualCheckReportsEveryOutcome) {
    QWidget window;
    update_check::set_enabled(conn, false);  // the manual check works whatever the switch
    announce(app_branding::APP_VERSION.toUtf8());
    ui::manual_check(conn, &window);
    ASSERT_TRUE(prompts.last("information"));
    EXPECT_EQ(prompts.last()->title, "Kiểm tra bản cập nhật");
    EXPECT_EQ(prompts.last()->text, "Bạn đang dùng phiên bản mới nhất (" + app_branding::APP_VERSION + ").");

    // The failure that a start-up check swallows is reported here, with the HTTP status in the
    // details.
    server.answer("/palvero-version.json", srv::status(404));
    ui::manual_check(conn, &window);
    ASSERT_TRUE(prompts.last("warning"));
    EXPECT_TRUE(prompts.last()->text.startsWith(
        "Không kiểm tra được bản mới (máy chưa có mạng hoặc máy chủ bận).\n\nChi tiết: "));
    EXPECT_TRUE(prompts.last()->text.contains("HTTP 404"));
    EXPECT_FALSE(db::get_setting(conn, update_check::KEY_NOTIFIED));
}

TEST_F(UpdateNotifier, TheBoxTextsAndItsLink) {
    QWidget window;
    // Date and notes may each be empty; an empty one must leave neither its label nor its blank
    // line in `informative`.
    struct Case {
        QString date, notes, informative;
    };
    for (const Case& c :
         std::vector<Case>{{"", "", KEPT},
                           {"", "Sửa lỗi in", "Sửa lỗi in\n\n" + KEPT},
                           {"01/12/2026", "Sửa lỗi in", "Ngày phát hành: 01/12/2026\n\nSửa lỗi in\n\n" + KEPT}}) {
        VersionInfo info{"2.0", c.date, c.notes, "https://palvero.vn/tai", "1.2.19", true};
        prompts.answer(QStringLiteral("Tải bản mới"));
        ui::show_update_dialog(&window, info);
        EXPECT_EQ(prompts.last()->informative, c.informative);
    }
    // The three boxes were each answered with the download button, so the link was opened three
    // times.
    EXPECT_EQ(opener.opened, QStringList(3, "https://palvero.vn/tai"));

    // Closing the box opens nothing; a link that is no https page never opens.
    opener.opened.clear();
    prompts.answer(-1);  // Esc or the close button
    ui::show_update_dialog(&window, VersionInfo{"2.0", "", "", "https://palvero.vn/tai", "1.2.19", true});
    prompts.answer(QStringLiteral("Tải bản mới"));
    ui::show_update_dialog(&window, VersionInfo{"2.0", "", "", "http://127.0.0.1:1/", "1.2.19", true});
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(UpdateNotifier, ClosingWhileTheServerStallsHandlesNothing) {
    server.answer("/ping_api.php", srv::no_answer());
    server.answer("/palvero-version.json", srv::no_answer());
    auto window = std::make_unique<QWidget>();
    ui::UpdateCheckWorker* worker = ui::start_background_check(conn, window.get());
    ASSERT_TRUE(worker);
    // Waits until a request has reached the server, so that the stop below meets a worker held up
    // by a stalled answer and not one that has yet to begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.empty(); }, 20000));
    // The worker must have ended before the window goes. The events processed afterwards would
    // deliver a late result, and none may show a box or store a ping date.
    ui::stop_background_check(worker);
    EXPECT_FALSE(worker->isRunning());
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(db::get_setting(conn, update_check::KEY_LAST_PING));
}

}  // namespace

// The start-up's schema work on its own thread: a file of an earlier version,
// whose month totals are still to be built, shows the window with what is
// done and how far, and ends with the totals equal to the lines; a file with
// nothing to do shows nothing; the first administrator is asked on the GUI
// thread.
#include "core/db_seeds.h"
#include "core/period_totals.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "ui/shell/start_up_work.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>

using testing_support::DbTest;

namespace {

const QString DATING_TEXT = QStringLiteral("Đang ghi ngày chứng từ vào các dòng bút toán…");

class StartUpWorkTest : public DbTest {
protected:
    struct Shown {
        bool visible = false;
        QString what;
        QString count;
    };

    // What the window showed while init_db ran through the start-up's path.
    std::vector<Shown> start() {
        std::vector<Shown> shown;
        ui::init_db_with_progress([&](QWidget& window) {
            shown.push_back({window.isVisible(), window.findChild<QLabel*>("start_up_work_what")->text(),
                             window.findChild<QLabel*>("start_up_work_count")->text()});
        });
        return shown;
    }

    // Older still: lines written before they carried their voucher's date.
    void forget_the_line_dates() {
        db::exec_script(conn,
                        "DROP TRIGGER trg_journal_lines_date_update; UPDATE journal_lines SET line_date = NULL;"
                        "DELETE FROM settings WHERE key = 'journal_lines_dated';");
    }
};

TEST_F(StartUpWorkTest, AFileWithoutTotalsShowsTheWorkAndEndsWithTheTotalsOfTheLines) {
    // A file with nothing to do shows nothing.
    EXPECT_TRUE(start().empty());

    testing_support::post_a_voucher_each_month(conn);
    testing_support::forget_month_totals(conn);
    // Enough lines over the months for the count to move between reports
    // (each line takes its voucher's date); one in three on a partner account.
    db::exec(conn,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000), "
             "v(id, k) AS (SELECT id, ROW_NUMBER() OVER (ORDER BY id) - 1 FROM vouchers) "
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
             "SELECT v.id, CASE i % 3 WHEN 0 THEN '131' WHEN 1 THEN '642' ELSE '1111' END, "
             "CASE i % 3 WHEN 0 THEN '511' ELSE '1121' END, i * 10 FROM n JOIN v ON v.k = n.i % 12");
    forget_the_line_dates();
    const qint64 lines = db::scalar(conn, "SELECT COUNT(*) FROM journal_lines").toLongLong();
    const qint64 partner_lines =
        db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE debit_account = '131'").toLongLong();

    const std::vector<Shown> shown = start();
    ASSERT_FALSE(shown.empty());
    for (const Shown& s : shown) {
        EXPECT_TRUE(s.visible);
        EXPECT_TRUE(s.what == DATING_TEXT || s.what == period_totals::BUILDING_TEXT ||
                    s.what == period_totals::BUILDING_PARTNERS_TEXT)
            << s.what.toStdString();
    }
    // The last word is the partner pass, through to its last line.
    const QLocale locale;
    EXPECT_EQ(shown.back().what, period_totals::BUILDING_PARTNERS_TEXT);
    EXPECT_EQ(shown.back().count, QStringLiteral("%1 / %1 dòng bút toán").arg(locale.toString(partner_lines)));
    for (const Shown& s : shown)
        if (s.what == period_totals::BUILDING_TEXT)
            EXPECT_TRUE(s.count.endsWith(QStringLiteral(" / %1 dòng bút toán").arg(locale.toString(lines))))
                << s.count.toStdString();
    // The window is gone once the work has ended.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "start_up_work" && w->isVisible());

    EXPECT_TRUE(period_totals::differences(conn).empty());
    EXPECT_DOUBLE_EQ(db::scalar(conn, "SELECT TOTAL(debit) FROM account_month_totals").toDouble(),
                     db::scalar(conn, "SELECT TOTAL(amount) FROM journal_lines").toDouble());
    EXPECT_EQ(db::scalar(conn, "SELECT SUM(debit_lines) FROM account_month_totals").toLongLong(), lines);

    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE line_date IS NULL").toInt(), 0);

    // Built once: the next start has nothing to do.
    EXPECT_TRUE(start().empty());

    // The dating of the lines tells its count before and after its one
    // statement; the totals, built already, tell nothing.
    forget_the_line_dates();
    QStringList told;
    db::migrate(conn, [&](const db::Progress& p) {
        told << QStringLiteral("%1 %2/%3 %4").arg(p.what).arg(p.done).arg(p.total).arg(p.unit);
    });
    EXPECT_EQ(told, QStringList({QStringLiteral("%1 0/%2 dòng bút toán").arg(DATING_TEXT).arg(lines),
                                 QStringLiteral("%1 %2/%2 dòng bút toán").arg(DATING_TEXT).arg(lines)}));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE line_date IS NULL").toInt(), 0);
}

// The upgrade of a file with books shows each step that changes stored data
// by name, with the steps done of those to run, then what the start does
// after them, each without a count; the window is gone once it has ended.
TEST_F(StartUpWorkTest, AnUpgradeNamesEachStepInItsWindow) {
    testing_support::post_a_voucher_each_month(conn);
    db::exec_script(conn, QStringLiteral("PRAGMA user_version = %1").arg(db::schema_version() - 4));
    const std::vector<Shown> shown = start();
    ASSERT_FALSE(shown.empty());
    const QString step = db::MSG_UPGRADE_STEP.section("%1", 0, 0);
    const QStringList after = {db::MSG_UPGRADE_OBJECTS, db::MSG_UPGRADE_UNRECORDED, db::MSG_UPGRADE_STATISTICS};
    for (const Shown& s : shown) {
        EXPECT_TRUE(s.visible);
        if (after.contains(s.what)) {
            EXPECT_EQ(s.count, QString());
        } else {
            EXPECT_TRUE(s.what.startsWith(step) && s.what.size() > step.size() + 10) << s.what.toStdString();
            EXPECT_TRUE(QRegularExpression("^[0-3] / 4 bước$").match(s.count).hasMatch()) << s.count.toStdString();
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "start_up_work" && w->isVisible());
    EXPECT_EQ(db::file_schema_version(conn), db::schema_version());
    EXPECT_TRUE(start().empty());
}

// A new file: nothing long to do, and the first administrator's dialog is
// asked on the GUI thread while the schema work waits on its own.
TEST_F(StartUpWorkTest, ANewFileAsksTheFirstAdministratorOnTheGuiThread) {
    const QString kept_path = db::db_path();
    const QByteArray kept_password = qgetenv("PALVERO_ADMIN_PASSWORD");
    qunsetenv("PALVERO_ADMIN_PASSWORD");
    db::set_db_path(tmp.path("new.db"));
    bool asked_on_gui_thread = false;
    db::set_initial_admin_provider([&] {
        return ui::ask_on_gui_thread([&]() -> std::optional<db::InitialAdmin> {
            asked_on_gui_thread = QThread::currentThread() == qApp->thread();
            return db::InitialAdmin{QString::fromLatin1(testing_support::ADMIN_PASSWORD), std::nullopt};
        });
    });
    std::vector<Shown> shown;
    std::exception_ptr error;
    try {
        shown = start();
    } catch (...) {
        error = std::current_exception();
    }
    db::set_initial_admin_provider({});
    qputenv("PALVERO_ADMIN_PASSWORD", kept_password);
    db::set_db_path(kept_path);
    if (error) std::rethrow_exception(error);

    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(asked_on_gui_thread);
    auto made = db::get_connection(tmp.path("new.db"));
    EXPECT_EQ(db::scalar(*made, "SELECT COUNT(*) FROM users WHERE username = 'admin'").toInt(), 1);
}

}  // namespace

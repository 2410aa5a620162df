// The backup screen: a backup by hand, the restore through the program's
// hooks, the automatic-backup settings and the audit package.
#include "core/app_clock.h"
#include "core/backup_restore.h"
#include "core/restore_backup.h"
#include "doctored_tables.h"
#include "support.h"
#include "ui/admin/backup_tab.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

class BackupScreen : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 31));
        ui::restore_hooks().take_connection = [this] { return &tmp.conn; };
        ui::restore_hooks().quit = [this] { ++quits; };
    }
    void TearDown() override { ui::restore_hooks() = {}; }
    void click(ui::BackupTab& screen, const QString& text) {
        for (QPushButton* b : screen.findChildren<QPushButton*>())
            if (b->text() == text) return QTest::mouseClick(b, Qt::LeftButton);
        FAIL() << text.toStdString();
    }
    int partners(db::Connection& c) { return db::scalar(c, "SELECT COUNT(*) FROM partners").toInt(); }

    ui::ScriptedPrompts prompts;
    int quits = 0;
};

TEST_F(BackupScreen, BacksUpRestoresAndEndsTheProgram) {
    ui::BackupTab screen(conn);
    EXPECT_EQ(screen.audit_from_date->date(), QDate(2025, 2, 28));
    EXPECT_EQ(screen.auto_status_label->text(), "Lần sao lưu tự động gần nhất: chưa từng");

    prompts.answer(QString());  // the folder dialog cancelled: nothing
    click(screen, "Sao lưu dữ liệu...");
    EXPECT_EQ(prompts.count("information"), 0);

    prompts.answer(tmp.path("saves"));
    click(screen, "Sao lưu dữ liệu...");
    const QStringList made = QDir(tmp.path("saves")).entryList({"ketoan_backup_*.db"}, QDir::Files);
    ASSERT_EQ(made.size(), 1);
    const QString backup = QDir(tmp.path("saves")).filePath(made.front());
    EXPECT_EQ(screen.status_label->text(), "Đã sao lưu thành công: " + backup);
    EXPECT_EQ(prompts.last()->text, "Đã sao lưu dữ liệu vào:\n" + backup);

    // Not a database of the program: refused before any question.
    QFile junk(tmp.path("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
    junk.close();
    prompts.answer(tmp.path("junk.db"));
    click(screen, "Phục hồi dữ liệu từ file sao lưu...");
    EXPECT_EQ(prompts.last()->title, "File không hợp lệ");
    EXPECT_EQ(prompts.last()->text, backup_restore::MSG_BACKUP_INVALID);
    EXPECT_EQ(prompts.count("question"), 0);

    db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH9', 'Sau sao lưu', 'customer')");
    prompts.answer(backup);
    prompts.answer(false);
    click(screen, "Phục hồi dữ liệu từ file sao lưu...");
    EXPECT_EQ(prompts.last()->title, "Xác nhận phục hồi dữ liệu");
    EXPECT_TRUE(tmp.conn);
    EXPECT_EQ(quits, 0);

    // A log someone put beside the backup is named in the question and the
    // answer, and left out.
    QFile log(backup + "-wal");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("not the backup's");
    log.close();
    const QString note = backup_restore::MSG_LOG_BESIDE_IGNORED.arg(backup + "-wal");
    prompts.answer(backup);
    prompts.answer(true);
    click(screen, "Phục hồi dữ liệu từ file sao lưu...");
    EXPECT_TRUE(prompts.asked.at(prompts.asked.size() - 2).text.contains(note));
    EXPECT_TRUE(prompts.last()->text.endsWith(note));
    EXPECT_EQ(prompts.last()->title, "Phục hồi thành công");
    EXPECT_TRUE(prompts.last()->text.startsWith(
        "Đã phục hồi dữ liệu thành công. Ứng dụng sẽ đóng lại, vui lòng khởi động lại để tiếp tục.\n\nDữ liệu trước "
        "khi phục hồi đã được tự động sao lưu tại:\n"));
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(tmp.conn);  // the restore took the connection
    auto reopened = db::get_connection();
    EXPECT_EQ(partners(*reopened), 0);
}

// A backup of an earlier version is brought to the present schema on a
// worker: the window of the start-up shows what is done while the screen's
// thread goes on, and the restored file holds the backup's books.
TEST_F(BackupScreen, AnOldBackupIsUpgradedOnAWorkerWithItsProgress) {
    testing_support::post_a_voucher_each_month(conn);
    const QString backup = backup_restore::backup_database(conn, tmp.path("saves"));
    {
        auto old = db::get_connection(backup);
        testing_support::forget_month_totals(*old);  // the totals are built by the upgrade
    }
    db::exec(conn, "DELETE FROM journal_lines");

    bool shown = false;
    int ticks = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "start_up_work" && w->isVisible()) shown = true;
    });
    watch.start(1);
    prompts.answer(backup);
    prompts.answer(true);
    ui::BackupTab screen(conn);
    const int before = ticks;
    screen.do_restore();
    watch.stop();
    EXPECT_EQ(prompts.last()->title, "Phục hồi thành công");
    EXPECT_TRUE(shown);
    EXPECT_GT(ticks, before);
    auto restored = db::get_connection();
    EXPECT_EQ(db::scalar(*restored, "SELECT COUNT(*) FROM journal_lines").toInt(), 12);
    EXPECT_EQ(db::scalar(*restored, "SELECT SUM(debit) FROM account_month_totals").toDouble(), 12000);
}

// After the "yes" the safety copy of the present books (its check, its
// copy, its check again) runs on a worker as well, in a progress window of
// its own, while the screen's thread only closes the connection and puts the
// restored file in place.
TEST_F(BackupScreen, TheSafetyCopyIsMadeOnAWorkerWithItsProgress) {
    const QString backup = backup_restore::backup_database(conn, tmp.path("saves"));
    db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH9', 'Sau sao lưu', 'customer')");
    // What each progress window says as it shows.
    struct ShownWindows : QObject {
        QStringList said;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && watched->objectName() == "start_up_work")
                if (auto* what = watched->findChild<QLabel*>("start_up_work_what")) said << what->text();
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    prompts.answer(backup);
    prompts.answer(true);
    {
        ui::BackupTab screen(conn);
        screen.do_restore();
    }
    qApp->removeEventFilter(&shown);
    ASSERT_EQ(prompts.last()->title, "Phục hồi thành công");
    ASSERT_EQ(shown.said.size(), 2) << shown.said.join(" | ").toStdString();
    EXPECT_EQ(shown.said[0], backup_restore::MSG_COPYING_BACKUP_TO_RESTORE);
    EXPECT_TRUE(QStringList({backup_restore::MSG_CHECKING_BOOKS_BEFORE_RESTORE,
                             backup_restore::MSG_COPYING_BOOKS_BEFORE_RESTORE})
                    .contains(shown.said[1]))
        << shown.said[1].toStdString();
    const QString prefix = "Dữ liệu trước khi phục hồi đã được tự động sao lưu tại:\n";
    const QString safety = prompts.last()->text.mid(prompts.last()->text.indexOf(prefix) + prefix.size());
    auto kept = db::get_connection(safety);
    EXPECT_EQ(partners(*kept), 1);
    auto restored = db::get_connection();
    EXPECT_EQ(partners(*restored), 0);
    EXPECT_EQ(
        db::scalar(*restored, "SELECT COUNT(*) FROM audit_log WHERE action = ?", {QString(db::RESTORE_AUDIT_ACTION)})
            .toInt(),
        1);
}

// The screen's look at the chosen backup before its question is the
// restore's own: a backup whose tables the restore refuses is refused before
// the user is asked, and a restore answered "no" leaves no copy of the
// backup beside the data file.
TEST_F(BackupScreen, TheBackupIsCheckedAsTheRestoreChecksItBeforeTheQuestion) {
    const QString backup = backup_restore::backup_database(conn, tmp.path("saves"));
    const QString doctored = tmp.path("doctored.db");
    ASSERT_TRUE(QFile::copy(backup, doctored));
    {
        auto c = db::get_connection(doctored);
        testing_support::redefine_table(*c, "vouchers", "", "UNIQUE(voucher_date, voucher_type) ON CONFLICT REPLACE");
    }
    ui::BackupTab screen(conn);
    prompts.answer(doctored);
    screen.do_restore();
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_EQ(prompts.last()->title, "File không hợp lệ");
    EXPECT_TRUE(prompts.last()->text.contains("bảng vouchers: ")) << prompts.last()->text.toStdString();

    prompts.answer(backup);
    prompts.answer(false);
    screen.do_restore();
    EXPECT_EQ(prompts.last()->title, "Xác nhận phục hồi dữ liệu");
    EXPECT_EQ(QDir(QFileInfo(db::db_path()).absolutePath()).entryList({".ketoan*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    EXPECT_TRUE(tmp.conn);
    EXPECT_EQ(quits, 0);
}

TEST_F(BackupScreen, AutomaticSettingsAnUnreadableIntervalShowsAsOne) {
    db::set_setting(conn, backup_restore::AUTO_BACKUP_INTERVAL_KEY, QString("abc"));
    db::set_setting(conn, backup_restore::AUTO_BACKUP_LAST_KEY, QString("2026-03-05"));
    ui::BackupTab screen(conn);
    EXPECT_EQ(screen.interval_input->value(), 1);
    EXPECT_EQ(screen.auto_status_label->text(), "Lần sao lưu tự động gần nhất: 05/03/2026");

    screen.dir_input->clear();
    click(screen, "Lưu cài đặt sao lưu tự động");
    EXPECT_EQ(prompts.last()->title, "Không thể lưu");
    EXPECT_EQ(prompts.last()->text, backup_restore::MSG_DIR_REQUIRED);

    prompts.answer(tmp.path("tu_dong"));
    click(screen, "Chọn thư mục...");
    screen.interval_input->setValue(7);
    screen.enabled_check->setChecked(false);
    click(screen, "Lưu cài đặt sao lưu tự động");
    EXPECT_EQ(prompts.last()->text, "Đã lưu cài đặt sao lưu tự động.");
    const auto stored = backup_restore::get_auto_backup_settings(conn);
    EXPECT_EQ(stored.interval_days, 7);
    EXPECT_EQ(stored.dir, tmp.path("tu_dong"));
    EXPECT_FALSE(stored.enabled);
}

TEST_F(BackupScreen, ExportsTheAuditPackageOfTheChosenPeriod) {
    ui::BackupTab screen(conn);
    screen.audit_from_date->setDate(QDate(2025, 1, 1));
    prompts.answer(tmp.path("ho_so"));
    click(screen, "Xuất hồ sơ đối chiếu...");
    ASSERT_EQ(prompts.last()->title, "Thành công");
    const QString folder = prompts.last()->text.section('\n', 1);
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("ho_so_doi_chieu_"));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("00_huong_dan_doi_chieu.txt")));
    EXPECT_TRUE(QFile(QDir(folder).filePath("00_huong_dan_doi_chieu.txt")).size() > 0);

    // A file where the folder would go: the failure is shown, nothing more.
    QFile blocker(tmp.path("chan"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompts.answer(tmp.path("chan"));
    click(screen, "Xuất hồ sơ đối chiếu...");
    EXPECT_EQ(prompts.last()->kind, "critical");
    EXPECT_EQ(prompts.last()->title, "Lỗi xuất hồ sơ");
}

}  // namespace

// The program itself, started headless with a data folder of its own: it
// makes or upgrades the database and then waits at the login. A company's
// file of the previous release is written by its script
// (previous_release_file.sql, beside this file) through the engine alone.
#include "admin/data_check.h"
#include "assets/fixed_assets.h"
#include "core/app_branding.h"
#include "core/backup_restore.h"
#include "core/crash_leftovers.h"
#include "core/db_log.h"
#include "core/pre_upgrade_copy.h"
#include "core/restore_backup.h"
#include "core/session.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "support.h"
#include "ui/shell/data_file_start.h"
#include "ui/shell/upgrade_notes.h"
#include "ui/widgets/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = QDir(QCoreApplication::applicationDirPath()).filePath("palvero");
        if (!QFile::exists(program)) GTEST_SKIP() << "the program is not built";
        data_dir = QDir(dir.path()).filePath("PALVERO");
        // What this process reads and writes of the program's files is this test's.
        db::set_db_path(db_file());
    }
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", dir.path());
        env.insert("XDG_CONFIG_HOME", QDir(dir.path()).filePath("config"));
        env.insert("PALVERO_ADMIN_PASSWORD", testing_support::ADMIN_PASSWORD);
        env.remove("PALVERO_ADMIN_EMAIL");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // The settings value once the running program has stored it, waiting
    // at most `msecs`; no value when it never came.
    std::optional<QString> wait_for_setting(const QString& key, const QString& value, int msecs = 20000) {
        QElapsedTimer clock;
        clock.start();
        std::optional<QString> found;
        while (clock.elapsed() < msecs && process.state() == QProcess::Running) {
            if (QFile::exists(db_file())) {
                try {
                    auto conn = db::get_connection(db_file());
                    found = db::get_setting(*conn, key);
                    if (found == value) return found;
                } catch (const std::exception&) {
                    // the schema is still being made
                }
            }
            QTest::qWait(100);
        }
        return found;
    }

    // Waits at most `msecs` until the running program has brought the data
    // file to this version (its last data step committed): the last-run
    // version is noted before the steps run, which a busy machine may take
    // seconds over.
    bool wait_for_upgrade(int msecs = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < msecs && process.state() == QProcess::Running) {
            try {
                SQLite::Database file(db_file().toStdString(), SQLite::OPEN_READONLY);
                file.setBusyTimeout(1000);
                if (db::file_schema_version(file) == db::schema_version()) return true;
            } catch (const std::exception&) {
                // not there yet, or being written
            }
            QTest::qWait(100);
        }
        return false;
    }

    // True when the program is still running after `msecs`: it waits at the
    // login dialog, which nobody answers.
    bool still_running_after(int msecs) {
        return !process.waitForFinished(msecs) && process.state() == QProcess::Running;
    }

    // The program started on the data file goes through to the login, and
    // the file is whole with `partners` partners "KH...".
    void expect_a_start_opening_whole(int partners) {
        start();
        EXPECT_EQ(wait_for_setting(backup_restore::LAST_RUN_VERSION_KEY, app_branding::APP_VERSION),
                  app_branding::APP_VERSION);
        auto conn = db::get_connection(db_file());
        EXPECT_EQ(db::scalar(*conn, "PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(db::scalar(*conn, "SELECT COUNT(*) FROM partners WHERE code LIKE 'KH%'").toInt(), partners);
    }

    QString db_file() const { return QDir(data_dir).filePath("ketoan.db"); }
    // Writes the company of the previous release into a new file `file`.
    static void write_previous_release(const QString& file) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile script(QStringLiteral(PALVERO_PREVIOUS_RELEASE_SCRIPT));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(script.readAll().toStdString());
    }
    QString backups_dir() const { return QDir(data_dir).filePath("backups"); }

    QTemporaryDir dir;
    QString data_dir;
    QString program;
    QProcess process;
};

TEST_F(StartupTest, AFreshStartCreatesTheDatabaseAndWaitsAtTheLogin) {
    start();
    EXPECT_EQ(wait_for_setting(backup_restore::LAST_RUN_VERSION_KEY, app_branding::APP_VERSION),
              app_branding::APP_VERSION);
    ASSERT_TRUE(still_running_after(1500)) << "exit code " << process.exitCode();

    auto conn = db::get_connection(db_file());
    const auto admin = db::query_one(*conn, "SELECT username, role FROM users WHERE id=1");
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->text("username"), "admin");
    EXPECT_EQ(admin->text("role"), "admin");
    // Nobody has logged in yet; a new installation has nothing to copy.
    EXPECT_FALSE(db::get_current_username(*conn));
    EXPECT_TRUE(QDir(backups_dir()).entryList({"ketoan_truoc_nang_cap_*"}, QDir::Files).isEmpty());
}

TEST_F(StartupTest, AVersionChangeCopiesTheDataFileBeforeTheUpgrade) {
    // A database last run by an older version.
    qputenv("APPDATA", dir.path().toLocal8Bit());
    db::set_db_path(db_file());
    testing_support::make_fresh_database(db_file());
    {
        auto conn = db::get_connection(db_file());
        db::set_setting(*conn, backup_restore::LAST_RUN_VERSION_KEY, QStringLiteral("1.2.18"));
        db::exec_script(*conn, "PRAGMA user_version = 0");  // stored data of before the versions
    }

    start();
    EXPECT_EQ(wait_for_setting(backup_restore::LAST_RUN_VERSION_KEY, app_branding::APP_VERSION),
              app_branding::APP_VERSION);
    ASSERT_TRUE(still_running_after(1000)) << "exit code " << process.exitCode();

    const QString copy =
        QDir(backups_dir()).filePath("ketoan_truoc_nang_cap_1.2.18_den_" + app_branding::APP_VERSION + ".db");
    ASSERT_TRUE(QFile::exists(copy));
    auto old = db::get_connection(copy);
    EXPECT_EQ(db::get_setting(*old, backup_restore::LAST_RUN_VERSION_KEY), "1.2.18");  // taken before the upgrade
    EXPECT_EQ(db::file_schema_version(*old), 0);
    EXPECT_EQ(db::file_schema_version(*db::get_connection(db_file())), db::schema_version());
}

// Hidden copies that a backup and a restore killed half-way left are gone
// once the next start has passed them; a backup still under way in another
// running program stays.
TEST_F(StartupTest, AStartRemovesWhatKilledCopiesLeftBehind) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QString host = "@" + backup_restore::host_in_names();
    const QString gone = QString::number(ended) + host;
    const QStringList left = {QDir(data_dir).filePath(".ketoan.db." + gone + ".restore"),
                              QDir(backups_dir()).filePath(".ketoan_tu_dong_20250131_174502.db." + gone + ".4.tmp")};
    const QString under_way =
        QDir(backups_dir())
            .filePath(".ketoan_tu_dong_20250131_174502.db." + QString::number(::getpid()) + host + ".1.tmp");
    QDir().mkpath(backups_dir());
    for (const QString& path : left + QStringList{under_way}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    start();
    EXPECT_EQ(wait_for_setting(backup_restore::LAST_RUN_VERSION_KEY, app_branding::APP_VERSION),
              app_branding::APP_VERSION);
    for (const QString& path : left) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(under_way));
}

// A manual backup killed half-way leaves its hidden copy in the folder the
// user chose (a USB stick). The folder was noted in the data file when the
// backup began, and the next start removes the copy there too.
TEST_F(StartupTest, AStartRemovesWhatAKilledManualBackupLeftInTheChosenFolder) {
    start();
    ASSERT_EQ(wait_for_setting(backup_restore::LAST_RUN_VERSION_KEY, app_branding::APP_VERSION),
              app_branding::APP_VERSION);
    process.kill();
    process.waitForFinished(5000);

    const QString usb = QDir(dir.path()).filePath("usb");
    {
        session::SystemScope system;
        auto conn = db::get_connection(db_file());
        backup_restore::backup_database(*conn, usb);
    }
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QString left = QDir(usb).filePath(".ketoan_backup_20250131_174502.db." + QString::number(ended) + "@" +
                                            backup_restore::host_in_names() + ".1.tmp");
    {
        QFile f(left);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1024 * 1024, 'x'));
    }

    start();
    QElapsedTimer clock;
    clock.start();
    while (QFile::exists(left) && clock.elapsed() < 20000 && process.state() == QProcess::Running) QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_EQ(QDir(usb).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^ketoan_backup_")).size(), 1);
}

// A folder copied to a USB stick while the program saved carries the log;
// today's whole file copied alone over the stick's later finds that old log
// beside it. The start moves the old log aside, names it, and the file opens
// whole with every save.
TEST_F(StartupTest, AnOldLogBesideTodaysFileIsMovedAsideAndTheFileOpensWhole) {
    const QString work = QDir(dir.path()).filePath("work/ketoan.db");
    QDir().mkpath(QFileInfo(work).absolutePath());
    QDir().mkpath(data_dir);
    db::set_db_path(work);
    testing_support::make_fresh_database(work);
    auto save = [](db::Connection& conn, int from, int count) {
        for (int i = from; i < from + count; ++i)
            db::in_transaction(conn, [&] {
                db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, 'x')", {QStringLiteral("KH%1").arg(i)});
            });
    };
    {
        auto conn = db::get_connection();
        save(*conn, 0, 290);
        ASSERT_EQ(db::checkpoint_log(*conn), db::CheckpointResult::done);
        save(*conn, 290, 10);
        for (const QString& suffix : {"", "-wal"}) ASSERT_TRUE(QFile::copy(work + suffix, db_file() + suffix));
        save(*conn, 300, 30);
    }
    ASSERT_TRUE(QFile::remove(db_file()));
    ASSERT_TRUE(QFile::copy(work, db_file()));
    ASSERT_TRUE(QFile::exists(db_file() + "-wal"));

    // The start moves the log aside and says so (its message waits for the
    // user, nobody here answers it).
    start();
    QElapsedTimer clock;
    clock.start();
    QStringList aside;
    while (aside.isEmpty() && clock.elapsed() < 20000 && process.state() == QProcess::Running) {
        QTest::qWait(50);
        aside = QDir(data_dir).entryList({"ketoan.db-wal.tach_rieng_*"}, QDir::Files);
    }
    ASSERT_EQ(aside.size(), 1);
    EXPECT_FALSE(QFile::exists(db_file() + "-wal"));
    process.kill();
    process.waitForFinished(5000);

    // The next start opens the file as it is, with every save.
    expect_a_start_opening_whole(330);
}

// The log replaced under the program by an old copy of it: the next save is
// refused once the saves are in the data file, the old log is moved aside,
// and after a kill the next start opens the file whole with every save.
TEST_F(StartupTest, AfterALogReplacedUnderTheProgramAndAKillTheFileOpensWithEverySave) {
    QDir().mkpath(data_dir);
    db::set_db_path(db_file());
    testing_support::make_fresh_database(db_file());
    const QString log = db_file() + "-wal";
    const QString killed = QDir(dir.path()).filePath("killed");
    {
        auto conn = db::get_connection();
        for (int i = 0; i < 330; ++i) {
            if (i == 310) ASSERT_TRUE(QFile::copy(log, log + ".old"));
            db::in_transaction(*conn, [&] {
                db::exec(*conn, "INSERT INTO partners (code, name) VALUES (?, 'x')", {QStringLiteral("KH%1").arg(i)});
            });
        }
        ASSERT_EQ(::rename(QFile::encodeName(log + ".old").constData(), QFile::encodeName(log).constData()), 0);
        EXPECT_TRUE(testing_support::refusal_message([&] {
                        db::in_transaction(*conn, [&] { db::exec(*conn, "DELETE FROM partners"); });
                    }).contains("đã được chuyển sang"));
        // Killed here: the files as they stand.
        QDir().mkpath(killed);
        for (const QString& name : QDir(data_dir).entryList(QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::copy(QDir(data_dir).filePath(name), QDir(killed).filePath(name)));
    }
    for (const QString& name : QDir(data_dir).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::remove(QDir(data_dir).filePath(name)));
    for (const QString& name : QDir(killed).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(QDir(killed).filePath(name), QDir(data_dir).filePath(name)));
    EXPECT_EQ(QDir(data_dir).entryList({"ketoan.db-wal.tach_rieng_*"}, QDir::Files).size(), 1);

    expect_a_start_opening_whole(330);
}

// Whether the process `pid` has the file `path` open.
bool holds_open(qint64 pid, const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == real) return true;
    return false;
}

// ketoan.db in the data folder a link to the books on another disk: the
// program upgrades and opens the real file, its lock beside it, the link
// left as it is; a second program whose data folder links the same books is
// refused by that lock and opens nothing.
TEST_F(StartupTest, ALinkedDataFileIsWorkedOnAsTheRealFile) {
    const QString real = QDir(dir.path()).filePath("o_dia_khac/ketoan.db");
    write_previous_release(real);
    QDir().mkpath(data_dir);
    ASSERT_TRUE(QFile::link(real, db_file()));
    start();
    EXPECT_EQ(wait_for_setting(backup_restore::LAST_RUN_VERSION_KEY, app_branding::APP_VERSION),
              app_branding::APP_VERSION);
    ASSERT_TRUE(wait_for_upgrade());
    ASSERT_TRUE(still_running_after(300));
    EXPECT_EQ(QFile::symLinkTarget(db_file()), real);
    EXPECT_TRUE(QFile::exists(real + ".lock"));
    EXPECT_FALSE(QFile::exists(db_file() + ".lock"));
    EXPECT_TRUE(holds_open(process.processId(), real));

    QTemporaryDir other;
    QDir().mkpath(QDir(other.path()).filePath("PALVERO"));
    ASSERT_TRUE(QFile::link(real, QDir(other.path()).filePath("PALVERO/ketoan.db")));
    QProcessEnvironment env = process.processEnvironment();
    env.insert("APPDATA", other.path());
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForStarted(10000));
    // Its refusal waits for the user, who never comes.
    EXPECT_FALSE(second.waitForFinished(1500));
    EXPECT_FALSE(holds_open(second.processId(), real));
    EXPECT_FALSE(QFile::exists(QDir(other.path()).filePath("PALVERO/ketoan.db.lock")));
    second.kill();
    second.waitForFinished(5000);
}

// The data folder itself a link to a folder on another disk: the program
// upgrades the company there, its copy before the upgrade in the folder the
// link names, and waits at the login; the lock is beside the real file and
// the link stays.
TEST_F(StartupTest, ALinkedDataFolderIsWorkedOnAsTheFolderItNames) {
    const QString real = QDir(dir.path()).filePath("o_dia_khac");
    write_previous_release(QDir(real).filePath("ketoan.db"));
    ASSERT_TRUE(QFile::link(real, data_dir));
    start();
    EXPECT_EQ(wait_for_setting(backup_restore::LAST_RUN_VERSION_KEY, app_branding::APP_VERSION),
              app_branding::APP_VERSION);
    ASSERT_TRUE(wait_for_upgrade());
    ASSERT_TRUE(still_running_after(300));
    EXPECT_EQ(QDir(QDir(real).filePath("backups")).entryList({"ketoan_truoc_nang_cap_*.db"}).size(), 1);
    EXPECT_TRUE(QFile::exists(QDir(real).filePath("ketoan.db.lock")));
    EXPECT_TRUE(QFileInfo(data_dir).isSymLink());
}

// A file of a newer version kept with a rollback journal: the start refuses
// it (its message waits for the user) and its bytes stay as they were.
TEST_F(StartupTest, AFileOfANewerVersionKeepsItsBytes) {
    QDir().mkpath(data_dir);
    db::set_db_path(db_file());
    testing_support::make_fresh_database(db_file());
    {
        SQLite::Database file(db_file().toStdString(), SQLite::OPEN_READWRITE);
        file.exec("PRAGMA journal_mode = DELETE");
        file.exec(QStringLiteral("PRAGMA user_version = %1").arg(db::schema_version() + 1).toStdString());
    }
    const auto bytes = [&] {
        QFile f(db_file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray kept = bytes();
    start();
    EXPECT_TRUE(still_running_after(1500));
    process.kill();
    process.waitForFinished(5000);
    EXPECT_EQ(bytes(), kept);
    EXPECT_EQ(QDir(data_dir).entryList({"ketoan.db-*"}, QDir::Files | QDir::Hidden), QStringList());
}

// An upgrade that does not go through (here a trigger of the file refuses
// what the first step writes), started again and again: the copy of the
// file as it was before the first attempt is the only copy made, and stays,
// however many copies of earlier upgrades the folder holds.
TEST_F(StartupTest, SixInterruptedUpgradesKeepTheFirstCopy) {
    QDir().mkpath(data_dir);
    {
        QFile script(QStringLiteral(PALVERO_PREVIOUS_RELEASE_SCRIPT));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        SQLite::Database file(db_file().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        file.exec(script.readAll().toStdString());
        file.exec(
            "CREATE TRIGGER refuse_dates BEFORE UPDATE OF voucher_date ON vouchers "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    QDir().mkpath(backups_dir());
    for (int i = 1; i <= 5; ++i) {
        const QString other =
            QDir(backups_dir()).filePath(QStringLiteral("ketoan_truoc_nang_cap_0.%1_den_0.%2.db").arg(i).arg(i + 1));
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        std::filesystem::last_write_time(other.toStdString(),
                                         std::filesystem::file_time_type::clock::now() + std::chrono::hours(i));
    }
    const QString first =
        QDir(backups_dir()).filePath("ketoan_truoc_nang_cap_1.2.19_den_" + app_branding::APP_VERSION + ".db");
    for (int attempt = 1; attempt <= 6; ++attempt) {
        SCOPED_TRACE(attempt);
        start();
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(first) && clock.elapsed() < 20000 && process.state() == QProcess::Running)
            QTest::qWait(50);
        ASSERT_TRUE(QFile::exists(first));
        // The refusal waits for the user, who never comes: killed.
        EXPECT_TRUE(still_running_after(300));
        process.kill();
        process.waitForFinished(5000);
    }
    const QStringList copies = QDir(backups_dir()).entryList({"ketoan_truoc_nang_cap_*"}, QDir::Files);
    EXPECT_EQ(copies.filter("_den_" + app_branding::APP_VERSION).size(), 1) << copies.join(", ").toStdString();
    EXPECT_EQ(copies.size(), 5);
    EXPECT_LT(db::file_schema_version(*db::get_connection(db_file())), db::schema_version());  // never went through
    SQLite::Database before(first.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db::file_schema_version(before), 0);
    EXPECT_EQ(db::get_setting(before, backup_restore::LAST_RUN_VERSION_KEY), "1.2.19");
}

// The rows of `sql`, each as its columns joined.
QStringList rows_of(db::Connection& conn, const char* sql) {
    QStringList out;
    for (const db::Row& r : db::query(conn, QString::fromLatin1(sql))) {
        QStringList cells;
        for (int i = 0; i < r.size(); ++i) cells << r[i].toString();
        out << cells.join('|');
    }
    return out;
}

// Everything the previous release stored dated in the locked year 2024.
QStringList locked_year(db::Connection& conn) {
    QStringList out;
    for (const char* sql :
         {"SELECT id, voucher_no, voucher_date, voucher_type, partner_id FROM vouchers "
          "WHERE voucher_date <= '2024-12-31' ORDER BY id",
          "SELECT id, voucher_id, debit_account, credit_account, amount, line_date FROM journal_lines "
          "WHERE line_date <= '2024-12-31' ORDER BY id",
          "SELECT id, item_id, move_date, move_type, quantity, unit_cost FROM inventory_moves "
          "WHERE move_date <= '2024-12-31' ORDER BY id",
          "SELECT id, account_code, entry_date, amount FROM off_balance_entries WHERE entry_date <= '2024-12-31' "
          "ORDER BY id"})
        out << rows_of(conn, sql);
    return out;
}

// A company's file of the previous release, opened by this one as a user
// would: copied before anything changes, brought to this version once, the
// locked and filed year left as it was; each opening moved or kept named; a
// file of a newer version refused.
TEST_F(StartupTest, AFileOfThePreviousReleaseIsUpgradedWithoutTouchingTheLockedYear) {
    QDir().mkpath(data_dir);
    QStringList filed, vouchers;
    {
        QFile script(QStringLiteral(PALVERO_PREVIOUS_RELEASE_SCRIPT));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        SQLite::Database file(db_file().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        file.exec(script.readAll().toStdString());
        filed = locked_year(file);
        vouchers = rows_of(file, "SELECT id, voucher_no, voucher_date FROM vouchers ORDER BY id");
    }
    ASSERT_EQ(filed.size(), 8 + 9 + 2 + 1);

    start();
    EXPECT_EQ(wait_for_setting(backup_restore::LAST_RUN_VERSION_KEY, app_branding::APP_VERSION),
              app_branding::APP_VERSION);
    ASSERT_TRUE(wait_for_upgrade()) << "exit code " << process.exitCode();
    ASSERT_TRUE(still_running_after(500)) << "exit code " << process.exitCode();
    process.kill();
    process.waitForFinished(5000);

    // The copy, made before the change: the file as that release left it,
    // sound enough to be restored.
    const QString copy =
        QDir(backups_dir()).filePath("ketoan_truoc_nang_cap_1.2.19_den_" + app_branding::APP_VERSION + ".db");
    ASSERT_TRUE(QFile::exists(copy));
    {
        SQLite::Database before(copy.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(db::file_schema_version(before), 0);
        EXPECT_EQ(rows_of(before, "SELECT id, voucher_no, voucher_date FROM vouchers ORDER BY id"), vouchers);
    }
    EXPECT_NO_THROW(backup_restore::validate_backup_file(copy));

    db::set_db_path(db_file());
    auto conn = db::get_connection(db_file());
    session::set_user(*db::query_one(*conn, "SELECT * FROM users WHERE username = 'admin'"));
    EXPECT_EQ(db::file_schema_version(*conn), db::schema_version());

    // Nothing of the locked year was written, and its statement of financial
    // position reads as filed: 434,000,000 cash and 80,000,000 goods against
    // 500,000,000 capital, 4,000,000 VAT and 10,000,000 profit.
    EXPECT_EQ(locked_year(*conn), filed);
    const financial_statements::BalanceSheet b01 = financial_statements::compute_balance_sheet(*conn, "2024-12-31");
    EXPECT_EQ(b01.tong_tai_san, 514000000);
    EXPECT_EQ(b01.tong_nguon_von, 514000000);
    EXPECT_TRUE(b01.is_balanced);

    // 2025's openings would have gone into the locked year: kept, like
    // 2024's; 2026's are dated the day before, with their off-balance entry.
    EXPECT_EQ(
        rows_of(*conn, "SELECT voucher_no, voucher_date FROM vouchers WHERE voucher_type = 'SDDK' ORDER BY id"),
        (QStringList{"SDDK-1111|2024-01-01", "SDDK-4111|2024-01-01", "SDDK-H01|2024-01-01", "SDDK-131-KH01|2024-01-01",
                     "SDDK-NB-003|2024-01-01", "SDDK-211|2025-01-01", "SDDK-214|2025-01-01", "SDDK-4118|2025-01-01",
                     "SDDK-1121|2025-12-31", "SDDK-331-NCC01|2025-12-31", "SDDK-NB-001|2025-12-31"}));
    EXPECT_EQ(rows_of(*conn, "SELECT entry_date FROM off_balance_entries ORDER BY id"),
              (QStringList{"2024-01-01", "2025-12-31"}));
    // Each one named in the audit log, and once to the administrator.
    const QStringList named =
        rows_of(*conn, "SELECT record_id, summary FROM audit_log WHERE action = 'UPGRADE' ORDER BY id");
    ASSERT_EQ(named.size(), 11);
    EXPECT_EQ(named.filter("chuyển từ ngày 01/01/2026 sang ngày 31/12/2025").size(), 3);
    EXPECT_EQ(named.filter("nằm trong kỳ đã khóa sổ (đến 31/12/2024)").size(), 8);
    EXPECT_TRUE(
        named.contains("10|Nâng cấp dữ liệu: chứng từ số dư đầu kỳ SDDK-214 giữ ngày 01/01/2025 vì ngày "
                       "31/12/2024 nằm trong kỳ đã khóa sổ (đến 31/12/2024)."));
    {
        ui::ScriptedPrompts prompts;
        EXPECT_FALSE(
            ui::show_upgrade_notes(*conn, *db::query_one(*conn, "SELECT * FROM users WHERE username = 'ketoan'")));
        const db::Row admin = *db::query_one(*conn, "SELECT * FROM users WHERE username = 'admin'");
        EXPECT_TRUE(ui::show_upgrade_notes(*conn, admin));
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, "long_information");  // a window that scrolls within the screen
        EXPECT_EQ(prompts.asked[0].title, ui::UPGRADE_NOTES_TITLE);
        for (const char* shown : {"SDDK-1121 (01/01/2026 → 31/12/2025)", "SDDK-214 (01/01/2025)",
                                  "Giữ nguyên ngày của 8 chứng từ", "Đã chuyển 3 chứng từ"})
            EXPECT_TRUE(prompts.asked[0].text.contains(QString::fromUtf8(shown))) << shown;
        EXPECT_FALSE(ui::show_upgrade_notes(*conn, admin));
    }
    // The rest of what the release does: the item opening in the default
    // warehouse, the typed reset code ended.
    EXPECT_EQ(rows_of(*conn, "SELECT warehouse_id FROM inventory_moves WHERE voucher_id = 3"), QStringList{"1"});
    EXPECT_EQ(rows_of(*conn, "SELECT code || '/' || used FROM password_resets"), QStringList{"/1"});

    // The data check names the asset whose 214 opening its register does not
    // carry, and nothing of the rest of the upgrade.
    const auto findings = [&] {
        QStringList out;
        for (const CheckIssue& i : data_check::run_checks(*conn)) out << i.category + "|" + i.message;
        return out;
    };
    const QStringList found = findings();
    EXPECT_EQ(found.filter("TK 214 có số dư đầu kỳ 12,000,000").filter("TS01 - Máy phát điện").size(), 1)
        << found.join('\n').toStdString();
    for (const char* category : {"Chứng từ rỗng|", "Số tổng theo tháng|", "Số dư đầu kỳ|"})
        EXPECT_TRUE(found.filter(QString::fromUtf8(category)).isEmpty()) << category;
    // Stated on the asset, the finding goes; the partner-less sale is voided.
    fixed_assets::set_carried(*conn, fixed_assets::Kind::asset, 1, {12000000, 6});
    EXPECT_TRUE(findings().filter("TK 214").isEmpty());
    const qint64 sale = db::scalar(*conn, "SELECT id FROM vouchers WHERE voucher_no = 'HDBH2502001'").toLongLong();
    EXPECT_GT(general_ledger_extras::void_voucher(*conn, sale, "2025-03-05", "HDH2503001", "Bán nhầm"), 0);

    // Stamped by a newer program, the file is not opened, and not copied.
    db::exec_script(*conn, QStringLiteral("PRAGMA user_version = %1").arg(db::schema_version() + 1));
    conn.reset();
    session::clear();
    ui::ScriptedPrompts prompts;
    EXPECT_FALSE(ui::check_data_file_at_start(db_file(), app_branding::APP_VERSION, {}));
    ASSERT_TRUE(prompts.last("critical"));
    EXPECT_EQ(prompts.last("critical")->text,
              db::MSG_NEWER_SCHEMA.arg(db_file()).arg(db::schema_version() + 1).arg(db::schema_version()));
    EXPECT_EQ(backup_restore::backup_before_upgrade(db_file(), app_branding::APP_VERSION, dir.filePath("copies")),
              std::nullopt);
}

}  // namespace

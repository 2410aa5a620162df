// The program itself, started headless with a data folder of its own: it
// makes or upgrades the database and then waits at the login.
#include "core/app_branding.h"
#include "core/backup_restore.h"
#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = QDir(QCoreApplication::applicationDirPath()).filePath("palvero");
        if (!QFile::exists(program)) GTEST_SKIP() << "the program is not built";
        data_dir = QDir(dir.path()).filePath("PALVERO");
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

    // True when the program is still running after `msecs`: it waits at the
    // login dialog, which nobody answers.
    bool still_running_after(int msecs) {
        return !process.waitForFinished(msecs) && process.state() == QProcess::Running;
    }

    QString db_file() const { return QDir(data_dir).filePath("ketoan.db"); }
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
    const QString gone = QString::number(ended);
    const QStringList left = {QDir(data_dir).filePath(".ketoan.db." + gone + ".restore"),
                              QDir(backups_dir()).filePath(".ketoan_tu_dong_20250131_174502.db." + gone + ".4.tmp")};
    const QString under_way =
        QDir(backups_dir()).filePath(".ketoan_tu_dong_20250131_174502.db." + QString::number(::getpid()) + ".1.tmp");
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

}  // namespace

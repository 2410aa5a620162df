#include "core/backup_restore.h"
#include "core/bounded_read.h"
#include "core/crash_leftovers.h"
#include "core/data_file_check.h"
#include "core/errors.h"
#include "core/pre_upgrade_copy.h"
#include "core/restore_backup.h"
#include "file_modes.h"
#include "ledger/voucher_approval.h"
#include "small_disk.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <pwd.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::DbTest;
using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::set_mode;
namespace br = backup_restore;
namespace fs = std::filesystem;
using Status = br::AutoBackupResult::Status;

namespace {

const QDateTime STAMP(QDate(2025, 1, 31), QTime(17, 45, 2));

void add_partner(db::Connection& conn, const QString& code) {
    db::in_transaction(conn, [&] {
        db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, ?)",
                 {code, QStringLiteral("Công ty %1").arg(code)});
    });
}

QStringList partner_codes(db::Connection& conn) {
    QStringList codes;
    for (const db::Row& r : db::query(conn, "SELECT code FROM partners ORDER BY code")) codes << r.text("code");
    return codes;
}

QStringList partner_codes_in(const QString& file) {
    auto c = db::get_connection(file);
    return partner_codes(*c);
}

// The names directly inside `dir`, sorted; an empty list for a missing folder.
QStringList names_in(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void write_file(const QString& path, const QByteArray& bytes, std::optional<int> days_old = std::nullopt) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (days_old)
        fs::last_write_time(path.toStdString(), fs::file_time_type::clock::now() - std::chrono::hours(24 * *days_old));
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString integrity(const QString& path) {
    auto c = db::get_connection(path);
    return db::scalar(*c, "PRAGMA integrity_check").toString();
}

QString setting(db::Connection& conn, const char* key) {
    return db::get_setting(conn, QString::fromLatin1(key)).value_or(QStringLiteral("<absent>"));
}

template <class F>
QString refusal_of(F&& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("<no refusal>");
}

// Overwrites the page header of the table's first page in the database file
// at `path`, as a disk fault would: the file opens, the table's pages are
// malformed. No connection may be open on the file.
void damage_table(const QString& path, const QString& table) {
    qint64 page = 0, page_size = 0;
    {
        auto c = db::get_connection(path);
        page = db::scalar(*c, "SELECT rootpage FROM sqlite_master WHERE name=?", {table}).toLongLong();
        page_size = db::scalar(*c, "PRAGMA page_size").toLongLong();
    }
    ASSERT_GT(page, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((page - 1) * page_size));
    f.write(QByteArray(12, '\xff'));
}

// A copy of the program's database at `from` as an older version left it:
// no application id, and without two columns that the migration adds.
void make_old_version_copy(const QString& from, const QString& to) {
    ASSERT_TRUE(QFile::copy(from, to));
    auto c = db::get_connection(to);
    db::exec_script(*c,
                    "PRAGMA application_id = 0;"
                    "ALTER TABLE vouchers DROP COLUMN einvoice_status;"
                    "ALTER TABLE password_resets DROP COLUMN failed_attempts;");
}

class BackupTest : public DbTest {
protected:
    void SetUp() override { app_clock::set_now(STAMP); }
    QString dir(const QString& name) const { return tmp.path(name); }
};

// ---------------------------------------------------------------- backup

TEST_F(BackupTest, BackupIsACheckedCopyWithTheSameRowsUnderItsTimeStampName) {
    add_partner(conn, "KH01");
    const QString folder = dir("a/b/backups");  // missing parents are created

    const QString path = br::backup_database(conn, folder);
    EXPECT_EQ(QFileInfo(path).fileName(), "ketoan_backup_20250131_174502.db");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(names_in(folder), QStringList{"ketoan_backup_20250131_174502.db"});  // no temporary file left
    EXPECT_EQ(integrity(path), "ok");
    EXPECT_EQ(partner_codes_in(path), QStringList{"KH01"});
    EXPECT_NO_THROW(br::validate_backup_file(path));
    EXPECT_FALSE(db::in_open_transaction(conn));

    // A second copy in the same second takes the next name, the first stays.
    add_partner(conn, "KH02");
    const QString second = br::backup_database(conn, folder);
    EXPECT_EQ(QFileInfo(second).fileName(), "ketoan_backup_20250131_174502_2.db");
    EXPECT_EQ(names_in(folder),
              (QStringList{"ketoan_backup_20250131_174502.db", "ketoan_backup_20250131_174502_2.db"}));
    EXPECT_EQ(partner_codes_in(path), QStringList{"KH01"});
    EXPECT_EQ(partner_codes_in(second), (QStringList{"KH01", "KH02"}));
    EXPECT_GT(*br::time_in_name(QFileInfo(second).fileName()), *br::time_in_name(QFileInfo(path).fileName()));
}

TEST_F(BackupTest, CopyFailingTheIntegrityCheckIsRemovedAndTheBackupFails) {
    // A database whose rows break a constraint written into its schema
    // afterwards: copying it succeeds, the integrity check does not.
    const QString damaged = tmp.path("damaged.db");
    {
        auto c = db::get_connection(damaged);
        db::exec_script(*c,
                        "CREATE TABLE t (a TEXT); INSERT INTO t VALUES (NULL);"
                        "PRAGMA writable_schema = ON;"
                        "UPDATE sqlite_schema SET sql = 'CREATE TABLE t (a TEXT NOT NULL)' WHERE name = 't';"
                        "PRAGMA writable_schema = OFF;");
    }
    auto source = db::get_connection(damaged);
    const QString folder = dir("backups");
    const QString message = refusal_of([&] { br::backup_database(*source, folder); });
    EXPECT_TRUE(message.startsWith("Bản sao lưu không đạt kiểm tra toàn vẹn dữ liệu")) << message.toStdString();
    EXPECT_EQ(names_in(folder), QStringList{});
}

TEST_F(BackupTest, BackupIntoAFolderThatCannotBeMadeFails) {
    write_file(dir("blocked"), "x");
    EXPECT_THROW(br::backup_database(conn, dir("blocked")), std::exception);
    EXPECT_THROW(br::backup_database(conn, QString()), AppError);
}

// ---------------------------------------------------------------- validation

TEST_F(BackupTest, ValidationRefusesWhatIsNotADatabaseOfTheProgram) {
    QDir().mkpath(dir("folder"));
    write_file(dir("empty.db"), "");
    write_file(dir("text.db"), "Đây không phải là cơ sở dữ liệu\n");
    {
        auto c = db::get_connection(dir("no_vouchers.db"));
        db::exec(*c, "CREATE TABLE accounts (code TEXT)");
    }
    {
        auto c = db::get_connection(dir("empty_tables.db"));
        db::exec_script(*c, "CREATE TABLE accounts (code TEXT); CREATE TABLE vouchers (id INTEGER);");
    }
    // A backup of a newer program: its stored data of a higher version.
    const QString newer = br::backup_database(conn, dir("newer"));
    db::exec_script(*db::get_connection(newer),
                    QStringLiteral("PRAGMA user_version = %1").arg(db::schema_version() + 1));
    const QString newer_name = "newer/" + QFileInfo(newer).fileName();
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {"missing.db", br::MSG_BACKUP_MISSING},
        {"folder", bounded_read::not_regular_message("folder")},
        {"empty.db", br::MSG_BACKUP_INVALID},
        {"text.db", br::MSG_BACKUP_INVALID},
        {"no_vouchers.db", br::MSG_BACKUP_INVALID},
        {"empty_tables.db", br::MSG_BACKUP_INVALID},
        {newer_name, br::MSG_BACKUP_NEWER.arg(db::schema_version() + 1).arg(db::schema_version())},
        {"ketoan.db", QStringLiteral("<no refusal>")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal_of([&] { br::validate_backup_file(dir(c.name)); }), c.expected) << c.name.toStdString();
    }
    EXPECT_EQ(br::MSG_BACKUP_MISSING, "File sao lưu không tồn tại.");
    EXPECT_EQ(br::MSG_BACKUP_INVALID, "File không phải là file dữ liệu hợp lệ của phần mềm.");
    EXPECT_THROW(br::validate_backup_file(dir("text.db")), RefusalError);
}

// The chosen backup is opened once, as a regular file, and the engine reads
// what that opening found (a private copy of it): a file put at its name
// after the check is never read, neither by the check nor by the restore.
TEST_F(BackupTest, TheBackupCheckedIsTheOneReadAndRestored) {
    add_partner(conn, "KH01");
    const QString backup = br::backup_database(conn, dir("chosen"));
    add_partner(conn, "KH02");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(backup).constData(), IN_OPEN | IN_CLOSE), 0);
    // Each opening is followed by its closing, so that the kernel does not
    // fold two openings into one event.
    auto openings = [watch] {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t r; (r = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < r;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++n;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return n;
    };
    br::validate_backup_file(backup);
    EXPECT_EQ(openings(), 1);
    br::restore_database(tmp.conn, backup);
    EXPECT_EQ(openings(), 1);
    ::close(watch);
    EXPECT_EQ(partner_codes_in(db::db_path()), QStringList{"KH01"});
    // The private copies are gone.
    EXPECT_EQ(names_in(QFileInfo(db::db_path()).absolutePath()).filter(".tmp"), QStringList{});
}

// Another account of a shared folder puts the log of his own company beside
// the administrator's backup: the restore reads the backup's own bytes, and
// the screens name the log it left out.
TEST_F(BackupTest, ALogBesideTheBackupIsNeverRestored) {
    add_partner(conn, "KH01");
    const QString backup = br::backup_database(conn, dir("chung"));
    EXPECT_EQ(br::files_ignored_beside(backup), QStringList{});
    EXPECT_EQ(br::ignored_beside_note(backup), QString());
    // The log of a program killed after a save on a file of the same pages.
    const pid_t child = ::fork();
    if (child == 0) {
        SQLite::Database c(backup.toStdString(), SQLite::OPEN_READWRITE);
        c.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
        c.exec("INSERT INTO partners (code, name) VALUES ('KH03', 'x')");
        c.exec("UPDATE users SET role = 'viewer'");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const QString log = backup + "-wal";
    ASSERT_TRUE(QFileInfo::exists(log));
    const testing_support::OtherAccount other;
    if (other.available()) other.give(log);
    const QByteArray planted = read_file(log);

    EXPECT_EQ(br::files_ignored_beside(backup), QStringList{log});
    EXPECT_TRUE(br::ignored_beside_note(backup).contains(QDir::toNativeSeparators(log)));
    EXPECT_NO_THROW(br::validate_backup_file(backup));
    br::restore_database(tmp.conn, backup);
    EXPECT_EQ(partner_codes_in(db::db_path()), QStringList{"KH01"});
    auto restored = db::get_connection();
    EXPECT_EQ(db::scalar(*restored, "SELECT COUNT(*) FROM users WHERE role = 'admin'").toInt(), 1);
    // The log is left as it was found.
    EXPECT_EQ(read_file(log), planted);
}

TEST_F(BackupTest, DamagedForeignAndOldFilesAreToldApart) {
    add_partner(conn, "KH01");
    const QString good = br::backup_database(conn, dir("chosen"));
    EXPECT_EQ(db::scalar(conn, "PRAGMA application_id").toLongLong(), db::APPLICATION_ID);

    // Another program's file with tables of the same names.
    {
        auto c = db::get_connection(dir("foreign.db"));
        db::exec_script(*c,
                        "CREATE TABLE accounts (ma TEXT, ten TEXT); CREATE TABLE vouchers (id INTEGER, so TEXT);"
                        "CREATE TABLE journal_lines (id INTEGER); CREATE TABLE settings (key TEXT, value TEXT);"
                        "INSERT INTO accounts VALUES ('111', 'Tiền mặt');");
    }
    // This program's schema stamped by another program.
    ASSERT_TRUE(QFile::copy(good, dir("stamped_by_other.db")));
    {
        auto c = db::get_connection(dir("stamped_by_other.db"));
        db::exec_script(*c, "PRAGMA application_id = 1234;");
    }
    // A backup whose pages a disk fault damaged.
    ASSERT_TRUE(QFile::copy(good, dir("damaged.db")));
    damage_table(dir("damaged.db"), "partners");
    // A backup of an older version: no stamp, columns added since missing.
    make_old_version_copy(good, dir("old.db"));

    const struct {
        const char* name;
        QString expected;
    } cases[] = {
        {"foreign.db", br::MSG_BACKUP_INVALID},
        {"stamped_by_other.db", br::MSG_BACKUP_INVALID},
        {"damaged.db", br::MSG_BACKUP_DAMAGED},
        {"old.db", QStringLiteral("<no refusal>")},
    };
    const QByteArray data_before = read_file(db::db_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of([&] { br::validate_backup_file(dir(c.name)); }), c.expected);
        if (c.expected.startsWith("<")) continue;
        // Refused by the restore as well: the data file and the connection stay.
        EXPECT_EQ(refusal_of([&] { br::restore_database(tmp.conn, dir(c.name)); }), c.expected);
        ASSERT_NE(tmp.conn, nullptr);
        EXPECT_EQ(read_file(db::db_path()), data_before);
        EXPECT_EQ(partner_codes(*tmp.conn), QStringList{"KH01"});
    }
    EXPECT_EQ(names_in(QFileInfo(db::db_path()).absolutePath()).filter(".restore"), QStringList{});
}

TEST_F(BackupTest, AnOldBackupIsBroughtToTheCurrentSchemaBeforeItReplacesTheDataFile) {
    add_partner(conn, "KH01");
    make_old_version_copy(br::backup_database(conn, dir("chosen")), dir("old.db"));
    add_partner(conn, "KH02");

    br::restore_database(tmp.conn, dir("old.db"));
    EXPECT_EQ(names_in(QFileInfo(db::db_path()).absolutePath()).filter(".restore"), QStringList{});
    auto reopened = db::get_connection();
    EXPECT_EQ(partner_codes(*reopened), QStringList{"KH01"});
    EXPECT_TRUE(db::table_columns(*reopened, "vouchers").contains("einvoice_status"));
    EXPECT_TRUE(db::table_columns(*reopened, "password_resets").contains("failed_attempts"));
    EXPECT_EQ(db::scalar(*reopened, "PRAGMA application_id").toLongLong(), db::APPLICATION_ID);
    EXPECT_EQ(db::scalar(*reopened, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(integrity(dir("old.db")), "ok");  // the chosen file stays as it was
    EXPECT_FALSE(db::table_columns(*db::get_connection(dir("old.db")), "vouchers").contains("einvoice_status"));
}

TEST_F(BackupTest, ARestoreOverADamagedDataFileKeepsItsRawCopyAndGoesOnWhenConfirmed) {
    ScopedUmask umask_022;
    add_partner(conn, "KH01");
    const QString backup = br::backup_database(conn, dir("chosen"));
    add_partner(conn, "KH02");
    tmp.conn.reset();
    damage_table(db::db_path(), "partners");
    const QByteArray damaged = read_file(db::db_path());
    tmp.conn = db::get_connection();
    set_mode(db::db_path(), 0644);  // the raw copy does not take a wider mode from it
    const QString safety_dir = QDir(br::DEFAULT_AUTO_BACKUP_DIR()).filePath("pre_restore_safety");
    const QString raw_copy = QDir(safety_dir).filePath("ketoan_hong_20250131_174502.db");

    // Not confirmed (or nobody to ask): the restore stops, the data file stays,
    // and the raw copy of it is kept.
    QStringList asked;
    EXPECT_EQ(refusal_of([&] { br::restore_database(tmp.conn, backup); }), br::MSG_RESTORE_CANCELLED.arg(raw_copy));
    EXPECT_EQ(refusal_of([&] {
                  br::restore_database(tmp.conn, backup, [&](const QString& message) {
                      asked << message;
                      return false;
                  });
              }),
              br::MSG_RESTORE_CANCELLED.arg(raw_copy));
    EXPECT_EQ(asked, QStringList{br::MSG_DATA_FILE_DAMAGED.arg(raw_copy)});
    ASSERT_NE(tmp.conn, nullptr);
    EXPECT_EQ(read_file(db::db_path()), damaged);
    EXPECT_EQ(read_file(raw_copy), damaged);
    EXPECT_EQ(mode_of(raw_copy), 0600u);

    // Confirmed: the good backup replaces the damaged file.
    app_clock::set_now(STAMP.addSecs(60));
    const QString later_copy = QDir(safety_dir).filePath("ketoan_hong_20250131_174602.db");
    const auto kept = br::restore_database(tmp.conn, backup, [&](const QString& message) {
        asked << message;
        return true;
    });
    EXPECT_EQ(asked.last(), br::MSG_DATA_FILE_DAMAGED.arg(later_copy));
    EXPECT_EQ(kept, later_copy);
    EXPECT_EQ(read_file(later_copy), damaged);
    EXPECT_EQ(tmp.conn, nullptr);
    auto reopened = db::get_connection();
    EXPECT_EQ(db::scalar(*reopened, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(partner_codes(*reopened), QStringList{"KH01"});
}

// ---------------------------------------------------------------- restore

TEST_F(BackupTest, RestoreMakesTheSafetyCopyThenReplacesTheDataFile) {
    add_partner(conn, "KH01");
    const QString backup = br::backup_database(conn, dir("chosen"));
    add_partner(conn, "KH02");  // made after the backup: only the safety copy keeps it
    // A read-only backup (from a read-only medium) still gives a writable data file.
    fs::permissions(backup.toStdString(), fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    app_clock::set_now(STAMP.addSecs(60));

    const std::optional<QString> safety = br::restore_database(tmp.conn, backup);
    EXPECT_EQ(tmp.conn, nullptr);  // the shared connection is closed
    ASSERT_TRUE(safety.has_value());
    EXPECT_EQ(*safety,
              QDir(br::DEFAULT_AUTO_BACKUP_DIR()).filePath("pre_restore_safety/ketoan_backup_20250131_174602.db"));
    EXPECT_EQ(partner_codes_in(*safety), (QStringList{"KH01", "KH02"}));
    EXPECT_TRUE(QFileInfo::exists(backup));  // the chosen file stays where it is
    EXPECT_EQ(names_in(QFileInfo(db::db_path()).absolutePath()).filter(".tmp"), QStringList{});

    EXPECT_NE(fs::status(db::db_path().toStdString()).permissions() & fs::perms::owner_write, fs::perms::none);
    auto reopened = db::get_connection();
    EXPECT_EQ(partner_codes(*reopened), QStringList{"KH01"});
    EXPECT_EQ(db::scalar(*reopened, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_NO_THROW(add_partner(*reopened, "KH03"));
}

// The restored books say in their audit log who restored them, from which
// file, and what the replaced books held and where they are kept.
TEST_F(BackupTest, ARestoreWritesItsAuditRow) {
    auto post = [&](const QString& number, const QString& date) {
        voucher_approval::submit_or_post(conn, "PKT", number, date, QStringLiteral("Chi"), std::nullopt,
                                         {{"642", "1111", 150000}}, QStringLiteral("admin"));
    };
    post("PKT001", "2025-01-10");
    const QString backup = br::backup_database(conn, dir("chosen"));
    post("PKT002", "2025-01-20");
    post("PKT003", "2025-01-25");
    app_clock::set_now(STAMP.addSecs(60));
    const std::optional<QString> safety = br::restore_database(tmp.conn, backup);
    ASSERT_TRUE(safety.has_value());

    auto restored = db::get_connection();
    const std::vector<db::Row> rows =
        db::query(*restored, "SELECT * FROM audit_log WHERE action = ? ORDER BY id", {db::RESTORE_AUDIT_ACTION});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("username"), "admin");
    EXPECT_FALSE(rows[0].text("logged_at").isEmpty());
    const QString summary = rows[0].text("summary");
    EXPECT_TRUE(summary.startsWith("Phục hồi dữ liệu từ bản sao lưu \"" + QDir::toNativeSeparators(backup) +
                                   "\" (1 chứng từ, ngày chứng từ muộn nhất 10/01/2025"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("Dữ liệu bị thay thế (3 chứng từ, ngày chứng từ muộn nhất 25/01/2025"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("được giữ tại \"" + QDir::toNativeSeparators(*safety) + "\""))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("trên máy \"" + QSysInfo::machineHostName() + "\"")) << summary.toStdString();
    // The backup chosen is left as it was.
    EXPECT_EQ(
        db::scalar(*db::get_connection(backup), "SELECT COUNT(*) FROM audit_log WHERE action = 'RESTORE'").toInt(), 0);
}

// Committed vouchers wait in the log beside the data file until the engine
// moves them into it: every copy holds them, and is a single file itself.
TEST_F(BackupTest, EveryCopyHoldsWhatIsCommittedInTheLogBesideTheDataFile) {
    const QString wal = db::db_path() + "-wal";
    db::exec_script(conn, "PRAGMA wal_autocheckpoint = 0");
    add_partner(conn, "KH01");
    ASSERT_GT(QFileInfo(wal).size(), 0);
    // The data file's bytes alone do not hold it.
    ASSERT_TRUE(QFile::copy(db::db_path(), dir("bytes_only.db")));
    EXPECT_EQ(partner_codes_in(dir("bytes_only.db")), QStringList{});

    // A copy whose header says "rollback journal" (bytes 18 and 19 are 1):
    // it needs nothing beside it.
    auto single_file = [](const QString& path) {
        const QByteArray header = read_file(path).left(20);
        return header.size() == 20 && header[18] == 1 && header[19] == 1 && !QFileInfo::exists(path + "-wal");
    };
    const QString manual = br::backup_database(conn, dir("manual"));
    EXPECT_EQ(partner_codes_in(manual), QStringList{"KH01"});
    EXPECT_TRUE(single_file(manual));
    std::atomic<bool> cancel{false};
    const QString automatic = br::make_auto_backup(db::db_path(), {dir("auto"), STAMP.date()}, cancel);
    EXPECT_EQ(partner_codes_in(automatic), QStringList{"KH01"});
    EXPECT_TRUE(single_file(automatic));

    // A program killed right after a save leaves the save in the log; the
    // copy before an upgrade, made at the next start, holds it.
    db::exec_script(conn, "PRAGMA user_version = 0");  // a file of an older version
    tmp.conn.reset();
    const pid_t child = ::fork();
    if (child == 0) {
        auto c = db::get_connection();
        c->exec("PRAGMA wal_autocheckpoint = 0");
        c->exec("INSERT INTO partners (code, name) VALUES ('KH02', 'x')");
        ::_exit(0);  // no close: nothing moves the log into the file
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(wal));
    const std::optional<QString> before_upgrade = br::backup_before_upgrade(db::db_path(), "99.1", dir("upgrade"));
    ASSERT_TRUE(before_upgrade.has_value());
    EXPECT_EQ(partner_codes_in(*before_upgrade), (QStringList{"KH01", "KH02"}));
    EXPECT_TRUE(single_file(*before_upgrade));
}

// A restore leaves no log of the old file beside the restored one, even while
// a reader still holds the old log open.
TEST_F(BackupTest, ARestoreLeavesNoLogOfTheOldFileBesideTheRestoredOne) {
    add_partner(conn, "KH01");
    const QString backup = br::backup_database(conn, dir("chosen"));
    db::exec_script(conn, "PRAGMA wal_autocheckpoint = 0");
    add_partner(conn, "KH02");
    auto reader = db::get_read_only_connection(db::db_path());
    EXPECT_EQ(partner_codes(*reader), (QStringList{"KH01", "KH02"}));

    br::restore_database(tmp.conn, backup);
    const QStringList beside = names_in(QFileInfo(db::db_path()).absolutePath());
    EXPECT_FALSE(beside.contains("ketoan.db-wal")) << beside.join(", ").toStdString();
    EXPECT_FALSE(beside.contains("ketoan.db-shm")) << beside.join(", ").toStdString();
    EXPECT_EQ(beside.filter(".restore"), QStringList{});
    reader.reset();

    auto reopened = db::get_connection();
    EXPECT_EQ(partner_codes(*reopened), QStringList{"KH01"});
    EXPECT_EQ(db::scalar(*reopened, "PRAGMA integrity_check").toString(), "ok");
}

// A copy holds what the data file holds: every kind, and the restored data
// file itself, is the owner's alone whatever the umask and whatever the mode
// of the file copied. A folder the user chose keeps its own mode.
TEST_F(BackupTest, EveryCopyAndTheRestoredDataFileAreTheOwnersAlone) {
    ScopedUmask umask_022;
    QDir().mkpath(dir("chosen"));
    set_mode(dir("chosen"), 0755);
    const QString manual = br::backup_database(conn, dir("chosen"));
    const QString in_new_folder = br::backup_database(conn, dir("new/folder"));
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, dir("auto"));
    const br::AutoBackupResult automatic = br::run_auto_backup_if_due(conn);
    ASSERT_EQ(automatic.status, Status::Made) << automatic.error.toStdString();
    set_mode(db::db_path(), 0644);  // as an older version left it
    db::exec_script(conn, "PRAGMA user_version = 0");
    const std::optional<QString> upgrade = br::backup_before_upgrade(db::db_path(), "9.9.9");
    ASSERT_TRUE(upgrade.has_value());

    EXPECT_EQ(mode_of(dir("chosen")), 0755u);
    EXPECT_EQ(mode_of(dir("new")), 0700u);
    EXPECT_EQ(mode_of(dir("new/folder")), 0700u);
    EXPECT_EQ(mode_of(br::DEFAULT_AUTO_BACKUP_DIR()), 0700u);
    for (const QString& copy : {manual, in_new_folder, automatic.path, *upgrade})
        EXPECT_EQ(mode_of(copy), 0600u) << copy.toStdString();

    // A backup that everyone may read restores to a private data file, after
    // a private safety copy.
    set_mode(manual, 0644);
    app_clock::set_now(STAMP.addSecs(60));
    const std::optional<QString> safety = br::restore_database(tmp.conn, manual);
    ASSERT_TRUE(safety.has_value());
    EXPECT_EQ(mode_of(*safety), 0600u);
    EXPECT_EQ(mode_of(QFileInfo(*safety).absolutePath()), 0700u);
    EXPECT_EQ(mode_of(db::db_path()), 0600u);
}

TEST_F(BackupTest, SafetyCopyGoesUnderTheAutomaticBackupFolderOrTheDefaultWhenItIsEmpty) {
    const QString backup = br::backup_database(conn, dir("chosen"));
    struct Case {
        std::optional<QString> stored_dir;
        QString expected_folder;
    };
    const std::vector<Case> cases = {
        {dir("auto"), QDir(dir("auto")).filePath("pre_restore_safety")},
        {QString(""), QDir(br::DEFAULT_AUTO_BACKUP_DIR()).filePath("pre_restore_safety")},
    };
    for (const Case& c : cases) {
        if (!tmp.conn) tmp.conn = db::get_connection();
        db::set_setting(*tmp.conn, br::AUTO_BACKUP_DIR_KEY, c.stored_dir);
        const auto safety = br::restore_database(tmp.conn, backup);
        ASSERT_TRUE(safety.has_value());
        EXPECT_EQ(QFileInfo(*safety).absolutePath(), QFileInfo(c.expected_folder).absoluteFilePath());
        EXPECT_EQ(integrity(*safety), "ok");
    }
}

// The automatic-backup folder is shared: a safety folder made there before
// is narrowed when it is the administrator's, and refused, before anything
// is written, when another account made it (he could delete the copy).
TEST_F(BackupTest, ASafetyFolderOfAnotherAccountIsRefused) {
    add_partner(conn, "KH01");
    const QString backup = br::backup_database(conn, dir("chosen"));
    add_partner(conn, "KH02");
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, dir("chung"));
    const QString safety_dir = QDir(dir("chung")).filePath("pre_restore_safety");
    ASSERT_TRUE(QDir().mkpath(safety_dir));
    set_mode(dir("chung"), 0777);
    set_mode(safety_dir, 0777);

    const testing_support::OtherAccount other;
    if (other.available()) {
        other.give(safety_dir);
        EXPECT_EQ(refusal_of([&] { br::restore_database(tmp.conn, backup); }),
                  br::MSG_SAFETY_DIR_NOT_OURS.arg(safety_dir));
        EXPECT_TRUE(tmp.conn);
        EXPECT_EQ(partner_codes(*tmp.conn), (QStringList{"KH01", "KH02"}));
        EXPECT_EQ(names_in(safety_dir), QStringList{});
        EXPECT_EQ(mode_of(safety_dir), 0777u);
        // Nor is a link of his at its name, to a folder of the administrator.
        ASSERT_TRUE(QDir(safety_dir).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir("own")));
        ASSERT_TRUE(QFile::link(dir("own"), safety_dir));
        other.give(safety_dir);
        EXPECT_EQ(refusal_of([&] { br::restore_database(tmp.conn, backup); }),
                  br::MSG_SAFETY_DIR_NOT_OURS.arg(safety_dir));
        ASSERT_TRUE(QFile::remove(safety_dir));
        ASSERT_TRUE(QDir().mkpath(safety_dir));
        set_mode(safety_dir, 0777);
    }
    // His own folder, left open to all: narrowed, and the copy goes in.
    const std::optional<QString> safety = br::restore_database(tmp.conn, backup);
    ASSERT_TRUE(safety.has_value());
    EXPECT_EQ(QFileInfo(*safety).absolutePath(), safety_dir);
    EXPECT_EQ(mode_of(safety_dir), 0700u);
    EXPECT_EQ(partner_codes_in(*safety), (QStringList{"KH01", "KH02"}));
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
}

TEST_F(BackupTest, RestoreWithoutADataFileMakesNoSafetyCopy) {
    add_partner(conn, "KH01");
    const QString backup = br::backup_database(conn, dir("chosen"));
    db::set_db_path(dir("new.db"));  // nothing there yet

    EXPECT_EQ(br::restore_database(tmp.conn, backup), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(br::DEFAULT_AUTO_BACKUP_DIR() + "/pre_restore_safety"));
    EXPECT_EQ(partner_codes_in(dir("new.db")), QStringList{"KH01"});
}

TEST_F(BackupTest, FailedRestoreLeavesTheConnectionOpenAndTheDataFileUnchanged) {
    add_partner(conn, "KH01");
    const QString good = br::backup_database(conn, dir("chosen"));
    write_file(dir("text.db"), "not a database");

    // A refused file, then a safety copy that cannot be written.
    EXPECT_EQ(refusal_of([&] { br::restore_database(tmp.conn, dir("text.db")); }), br::MSG_BACKUP_INVALID);
    ASSERT_NE(tmp.conn, nullptr);
    write_file(dir("blocked"), "x");
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, dir("blocked"));
    const QByteArray with_setting = read_file(db::db_path());
    EXPECT_THROW(br::restore_database(tmp.conn, good), std::exception);
    ASSERT_NE(tmp.conn, nullptr);
    EXPECT_EQ(read_file(db::db_path()), with_setting);
    EXPECT_EQ(partner_codes(*tmp.conn), QStringList{"KH01"});  // still usable
}

// ---------------------------------------------------------------- rights

TEST_F(BackupTest, OnlyTheAdministratorBacksUpRestoresAndChangesSettings) {
    const QString backup = br::backup_database(conn, dir("chosen"));
    for (const QString role : {"viewer", "user"}) {
        tmp.login_as_role(role);
        EXPECT_EQ(refusal_of([&] { br::backup_database(conn, dir("by_" + role)); }), session::NO_RIGHT_MESSAGE);
        EXPECT_EQ(refusal_of([&] { br::restore_database(tmp.conn, backup); }), session::NO_RIGHT_MESSAGE);
        EXPECT_EQ(refusal_of([&] { br::set_auto_backup_settings(conn, false, dir("x"), 3); }),
                  session::NO_RIGHT_MESSAGE);
        EXPECT_FALSE(QFileInfo::exists(dir("by_" + role)));
        EXPECT_NE(tmp.conn, nullptr);
        EXPECT_EQ(setting(conn, br::AUTO_BACKUP_ENABLED_KEY), "<absent>");
    }

    // The program's own copies run whatever the role.
    tmp.login_as_role("admin");
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, dir("auto"));
    tmp.login_as_role("viewer");
    const br::AutoBackupResult r = br::run_auto_backup_if_due(conn);
    EXPECT_EQ(r.status, Status::Made) << r.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(r.path));
    db::exec_script(conn, "PRAGMA user_version = 0");  // a file of an older version
    EXPECT_TRUE(br::backup_before_upgrade(db::db_path(), "9.9.9", dir("upgrade")).has_value());
}

// ---------------------------------------------------------------- settings

TEST_F(BackupTest, SettingsReadTheirDefaultsAndStoredTextsUnchanged) {
    br::AutoBackupSettings s = br::get_auto_backup_settings(conn);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.dir, QDir(db::data_dir()).filePath("backups"));
    EXPECT_EQ(s.dir, br::DEFAULT_AUTO_BACKUP_DIR());
    EXPECT_EQ(s.interval_days, 1);
    EXPECT_EQ(s.last_date, "");

    db::set_setting(conn, br::AUTO_BACKUP_ENABLED_KEY, QString("yes"));
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, QString(""));
    db::set_setting(conn, br::AUTO_BACKUP_INTERVAL_KEY, QString("7"));
    db::set_setting(conn, br::AUTO_BACKUP_LAST_KEY, QString("2025-01-02"));
    s = br::get_auto_backup_settings(conn);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.dir, "");
    EXPECT_EQ(s.interval_days, 7);
    EXPECT_EQ(s.last_date, "2025-01-02");

    db::set_setting(conn, br::AUTO_BACKUP_INTERVAL_KEY, QString("abc"));
    EXPECT_THROW(br::get_auto_backup_settings(conn), AppError);
    db::set_setting(conn, br::AUTO_BACKUP_ENABLED_KEY, QString("1"));
    const br::AutoBackupResult r = br::run_auto_backup_if_due(conn);
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_TRUE(r.error.contains("abc")) << r.error.toStdString();
}

TEST_F(BackupTest, SavingSettingsChecksIntervalThenFolderAndLeavesTheLastDate) {
    EXPECT_EQ(refusal_of([&] { br::set_auto_backup_settings(conn, true, "", 0); }),
              "Số ngày giữa các lần sao lưu phải lớn hơn hoặc bằng 1.");
    EXPECT_EQ(refusal_of([&] { br::set_auto_backup_settings(conn, true, "", 1); }),
              "Vui lòng chọn thư mục lưu file sao lưu tự động.");
    EXPECT_EQ(setting(conn, br::AUTO_BACKUP_ENABLED_KEY), "<absent>");

    db::set_setting(conn, br::AUTO_BACKUP_LAST_KEY, QString("2025-01-02"));
    br::set_auto_backup_settings(conn, false, "  ", 400);  // blanks pass; no upper bound
    EXPECT_EQ(setting(conn, br::AUTO_BACKUP_ENABLED_KEY), "0");
    EXPECT_EQ(setting(conn, br::AUTO_BACKUP_DIR_KEY), "  ");
    EXPECT_EQ(setting(conn, br::AUTO_BACKUP_INTERVAL_KEY), "400");
    EXPECT_EQ(setting(conn, br::AUTO_BACKUP_LAST_KEY), "2025-01-02");
    EXPECT_FALSE(db::in_open_transaction(conn));

    br::set_auto_backup_settings(conn, true, dir("auto"), 3);
    const br::AutoBackupSettings s = br::get_auto_backup_settings(conn);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.dir, dir("auto"));
    EXPECT_EQ(s.interval_days, 3);
}

// ---------------------------------------------------------------- automatic backup

TEST_F(BackupTest, AutomaticBackupIsMadeOnlyWhenDue) {
    const QDate today = STAMP.date();
    struct Case {
        int interval;
        std::optional<QString> last_date;
        bool due;
    };
    const std::vector<Case> cases = {
        {1, std::nullopt, true},
        {1, today.addDays(-1).toString(Qt::ISODate), true},
        {1, today.toString(Qt::ISODate), false},
        {7, today.addDays(-6).toString(Qt::ISODate), false},
        {7, today.addDays(-7).toString(Qt::ISODate), true},
        {1, today.addDays(3).toString(Qt::ISODate), true},  // a date ahead of today: the clock went back
        {1, QString("2025-13-40"), true},                   // no date: due
        {1, QString(""), true},
        {2, QString("20250130"), false},  // the basic form
        {2, QString("20250129"), true},
        {7, QString("2025-W05-1"), false},  // Monday 27/01/2025
        {4, QString("2025W051"), true},
        {7, QString("2025-W04"), true},  // Monday 20/01/2025
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString folder = dir(QStringLiteral("auto%1").arg(n++));
        db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, folder);
        db::set_setting(conn, br::AUTO_BACKUP_INTERVAL_KEY, QString::number(c.interval));
        db::set_setting(conn, br::AUTO_BACKUP_LAST_KEY, c.last_date);
        const QString stored_before = setting(conn, br::AUTO_BACKUP_LAST_KEY);
        const std::string label = c.last_date.value_or("<none>").toStdString();

        const br::AutoBackupResult r = br::run_auto_backup_if_due(conn);
        if (c.due) {
            EXPECT_EQ(r.status, Status::Made) << label << " " << r.error.toStdString();
            EXPECT_EQ(r.path, QDir(folder).filePath("ketoan_tu_dong_20250131_174502.db")) << label;
            EXPECT_EQ(integrity(r.path), "ok") << label;
            EXPECT_EQ(setting(conn, br::AUTO_BACKUP_LAST_KEY), "2025-01-31") << label;
        } else {
            EXPECT_EQ(r.status, Status::NotDue) << label;
            EXPECT_EQ(r.path, "") << label;
            EXPECT_FALSE(QFileInfo::exists(folder)) << label;
            EXPECT_EQ(setting(conn, br::AUTO_BACKUP_LAST_KEY), stored_before) << label;
        }
    }
}

// The clock set a year back: the last backup is dated a year ahead. The
// backup is due at once and made every working day after; the clock is
// named once.
TEST_F(BackupTest, AClockSetAYearBackMakesTheBackupDueAndSaysSoOnce) {
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, dir("auto"));
    db::set_setting(conn, br::AUTO_BACKUP_LAST_KEY, QString("2026-01-30"));
    int made = 0;
    QStringList notes;
    QDate day = STAMP.date();
    for (int worked = 0; worked < 30; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5) continue;
        ++worked;
        app_clock::set_now(QDateTime(day, QTime(8, 0)));
        const br::AutoBackupResult r = br::run_auto_backup_if_due(conn);
        made += r.status == Status::Made ? 1 : 0;
        if (!r.clock_note.isEmpty()) notes << r.clock_note;
    }
    EXPECT_EQ(made, 30);
    EXPECT_EQ(notes, QStringList{br::MSG_CLOCK_BEHIND.arg("31/01/2025", "30/01/2026")});
    EXPECT_EQ(names_in(dir("auto")).size(), 30);
}

TEST_F(BackupTest, AutomaticBackupSwitchedOffWritesNothing) {
    db::set_setting(conn, br::AUTO_BACKUP_ENABLED_KEY, QString("0"));
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, dir("auto"));
    const br::AutoBackupResult r = br::run_auto_backup_if_due(conn);
    EXPECT_EQ(r.status, Status::NotDue);
    EXPECT_FALSE(QFileInfo::exists(dir("auto")));
    EXPECT_EQ(setting(conn, br::AUTO_BACKUP_LAST_KEY), "<absent>");
}

TEST_F(BackupTest, FailedAutomaticBackupIsReportedAndTriedAgainNextTime) {
    db::set_setting(conn, br::AUTO_BACKUP_LAST_KEY, QString("2025-01-01"));
    for (const QString& folder : {dir("blocked"), QString("")}) {
        write_file(dir("blocked"), "a file where the folder should be");
        db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, folder);
        const br::AutoBackupResult r = br::run_auto_backup_if_due(conn);
        EXPECT_EQ(r.status, Status::Failed) << folder.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(r.path, "");
        EXPECT_EQ(setting(conn, br::AUTO_BACKUP_LAST_KEY), "2025-01-01");  // not moved
    }

    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, dir("auto"));
    const br::AutoBackupResult r = br::run_auto_backup_if_due(conn);
    EXPECT_EQ(r.status, Status::Made);
    EXPECT_EQ(setting(conn, br::AUTO_BACKUP_LAST_KEY), "2025-01-31");
}

// The pruning deletes only this account's sound backups of these books, by
// the time stamped in their names, never the copy just made. Here the clock
// ran ahead for a month (31 copies stamped in 2099), one copy since is
// stamped yesterday, and another account planted 30 copies dated 2099 too.
TEST_F(BackupTest, AutomaticBackupKeepsTheThirtyNewestOfItsOwnByTheirStampsAndTheOneJustMade) {
    const QString folder = dir("auto");
    const QString model = br::backup_database(conn, dir("model"));
    auto put = [&](const QString& name, int days_old) {
        const QString path = QDir(folder).filePath(name);
        QDir().mkpath(folder);
        EXPECT_TRUE(QFile::copy(model, path)) << name.toStdString();
        // Modification times run against the stamps: they decide nothing.
        fs::last_write_time(path.toStdString(), fs::file_time_type::clock::now() - std::chrono::hours(24 * days_old));
        return path;
    };
    auto ahead = [](int i) {
        return QStringLiteral("ketoan_tu_dong_209901%1_080000.db").arg(i + 1, 2, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < 30; ++i) put(ahead(i), 40 - i);

    // Left alone whatever their names say: another company's backup, a file
    // that is no database, a link to a backup, names that are not stamped.
    QStringList others = {put("ketoan_tu_dong_20000101_000000.db", 1), put("ketoan_backup_20000101_000000.db", 1),
                          put("ketoan_tu_dong_x.db", 1), put("KETOAN_TU_DONG_20000101_000000.db", 1)};
    {
        auto c = db::get_connection(others[0]);
        db::exec(*c, "UPDATE users SET created_at = '2001-01-01 00:00:00' WHERE id = 1");
    }
    write_file(QDir(folder).filePath("ketoan_tu_dong_20000102_000000.db"), "x");
    others << QDir(folder).filePath("ketoan_tu_dong_20000102_000000.db");
    ASSERT_EQ(::symlink(model.toLocal8Bit().constData(),
                        QDir(folder).filePath("ketoan_tu_dong_20000103_000000.db").toLocal8Bit().constData()),
              0);
    others << QDir(folder).filePath("ketoan_tu_dong_20000103_000000.db");
    write_file(QDir(folder).filePath("pre_restore_safety/ketoan_tu_dong_20000101_000000.db"), "x");
    others << QDir(folder).filePath("pre_restore_safety/ketoan_tu_dong_20000101_000000.db");

    // Another account's files, sound copies of these very books among them.
    const bool other_owner = ::geteuid() == 0;
    if (other_owner) {
        const struct passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        for (int i = 0; i < 30; ++i) {
            const QString path = QDir(folder).filePath(
                QStringLiteral("ketoan_tu_dong_209912%1_235959.db").arg(i, 2, 10, QLatin1Char('0')));
            if (i % 2) {
                EXPECT_TRUE(QFile::copy(model, path));
            } else {
                write_file(path, "");
            }
            ASSERT_EQ(::lchown(path.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
            others << path;
        }
    }
    const QRegularExpression own_automatic(
        "^ketoan_tu_dong_(2099(01\\d\\d_080000)|20250130_080000|20250131_174502)\\.db$");

    // Thirty or fewer of its own: nothing goes.
    br::_don_dep_ban_sao_luu_cu(conn, folder);
    EXPECT_EQ(names_in(folder).filter(own_automatic).size(), 30);
    put(ahead(30), 50);
    put("ketoan_tu_dong_20250130_080000.db", 60);

    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, folder);
    const br::AutoBackupResult r = br::run_auto_backup_if_due(conn);
    ASSERT_EQ(r.status, Status::Made) << r.error.toStdString();
    EXPECT_EQ(r.path, QDir(folder).filePath("ketoan_tu_dong_20250131_174502.db"));

    const QStringList kept = names_in(folder).filter(own_automatic);
    EXPECT_EQ(kept.size(), 30) << kept.join(", ").toStdString();
    EXPECT_TRUE(kept.contains("ketoan_tu_dong_20250131_174502.db"));  // the one just made
    // The stamps rank as the clock wrote them, those ahead of now included.
    EXPECT_FALSE(kept.contains("ketoan_tu_dong_20250130_080000.db"));
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(kept.contains(ahead(i))) << i;
    EXPECT_TRUE(kept.contains(ahead(2)));
    for (const QString& path : others)
        EXPECT_TRUE(QFileInfo::exists(path) || QFileInfo(path).isSymLink()) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(model));
    if (!other_owner) GTEST_SKIP() << "files of another account need the administrator's rights";
}

// A clock that ran ten days ahead for a month and was put right today: the
// copies it stamped ahead are the recent ones. A damaged data file is
// offered the copy made yesterday, not the one stamped today ten days ago,
// and the pruning deletes the oldest copy, never one of the last days.
TEST_F(BackupTest, AClockThatRanAheadThenWasPutRightKeepsTheRecentCopies) {
    const QString folder = dir("auto");
    const QString model = br::backup_database(conn, dir("model"));
    const QDate today = STAMP.date();
    auto stamped = [&](int days_ago) {
        // Made that many days ago, by a clock ten days fast.
        const QDate on = today.addDays(10 - days_ago);
        return QDir(folder).filePath("ketoan_tu_dong_" + on.toString("yyyyMMdd") + "_080000.db");
    };
    QDir().mkpath(folder);
    for (int days_ago = 30; days_ago >= 1; --days_ago) ASSERT_TRUE(QFile::copy(model, stamped(days_ago)));

    EXPECT_EQ(data_file_check::newest_backup({folder}), stamped(1));

    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, folder);
    const br::AutoBackupResult r = br::run_auto_backup_if_due(conn);
    ASSERT_EQ(r.status, Status::Made) << r.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(r.path));
    EXPECT_FALSE(QFileInfo::exists(stamped(30)));
    for (int days_ago = 29; days_ago >= 1; --days_ago) EXPECT_TRUE(QFileInfo::exists(stamped(days_ago))) << days_ago;
}

// The worker-thread form: the copy reads the data file through a connection
// of its own, so it holds what is committed; the date is the caller's to store.
TEST_F(BackupTest, WorkerBackupCopiesWhatIsCommittedAndLeavesTheDateToTheCaller) {
    add_partner(conn, "KH01");
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, dir("auto"));
    const std::optional<br::AutoBackupJob> job = br::auto_backup_job(conn);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->dir, dir("auto"));
    EXPECT_EQ(job->today, STAMP.date());

    std::atomic<bool> cancel{false};
    QString path;
    {
        db::Tx open_write(conn);  // not committed: not in the copy
        db::exec(conn, "INSERT INTO partners (code, name) VALUES ('KH02', 'x')");
        std::thread worker([&] { path = br::make_auto_backup(db::db_path(), *job, cancel); });
        worker.join();
    }
    EXPECT_EQ(path, QDir(dir("auto")).filePath("ketoan_tu_dong_20250131_174502.db"));
    EXPECT_EQ(names_in(dir("auto")), QStringList{"ketoan_tu_dong_20250131_174502.db"});
    EXPECT_EQ(integrity(path), "ok");
    EXPECT_EQ(partner_codes_in(path), QStringList{"KH01"});
    EXPECT_EQ(setting(conn, br::AUTO_BACKUP_LAST_KEY), "<absent>");

    br::record_auto_backup(conn, *job);
    EXPECT_EQ(setting(conn, br::AUTO_BACKUP_LAST_KEY), "2025-01-31");
    EXPECT_FALSE(br::auto_backup_job(conn));  // not due again today

    db::set_setting(conn, br::AUTO_BACKUP_INTERVAL_KEY, QString("abc"));
    EXPECT_THROW(br::auto_backup_job(conn), AppError);
    db::set_setting(conn, br::AUTO_BACKUP_INTERVAL_KEY, QString("1"));
    db::set_setting(conn, br::AUTO_BACKUP_LAST_KEY, std::nullopt);
    db::set_setting(conn, br::AUTO_BACKUP_ENABLED_KEY, QString("0"));
    EXPECT_FALSE(br::auto_backup_job(conn));
}

// Saves go on while the automatic backup copies the file: the copy reads one
// state of the file and finishes, holding what was committed when it began.
TEST_F(BackupTest, AnAutomaticBackupBesideASaveEvery50MsFinishes) {
    db::exec_script(conn,
                    "CREATE TABLE filler (b BLOB); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                    "WHERE i < 64) INSERT INTO filler SELECT randomblob(1000000) FROM c;");
    const br::AutoBackupJob job{dir("auto"), STAMP.date()};
    std::atomic<bool> cancel{false}, done{false};
    QString path, error;
    std::thread worker([&] {
        try {
            path = br::make_auto_backup(db::db_path(), job, cancel);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        done = true;
    });
    int saves = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         !done && std::chrono::steady_clock::now() < until; ++saves) {
        db::set_setting(conn, "luu_lien_tuc", QString::number(saves));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    cancel = true;  // should it still run, it stops and the test says so
    worker.join();
    ASSERT_FALSE(path.isEmpty()) << error.toStdString() << " after " << saves << " saves";
    EXPECT_EQ(integrity(path), "ok");
    auto copy = db::get_connection(path);
    EXPECT_EQ(db::scalar(*copy, "SELECT COUNT(*) FROM filler").toInt(), 64);
}

// A cancel stops a copy that cannot go on (another connection holds the file
// locked) and leaves nothing in the folder, not even its temporary file.
TEST_F(BackupTest, CancelledWorkerBackupLeavesNoFile) {
    const br::AutoBackupJob job{dir("auto"), STAMP.date()};
    testing_support::shut_others_out(conn);
    std::atomic<bool> cancel{false};
    bool cancelled = false;
    std::thread worker([&] {
        try {
            br::make_auto_backup(db::db_path(), job, cancel);
        } catch (const br::BackupCancelled&) {
            cancelled = true;
        }
    });
    cancel = true;
    worker.join();
    testing_support::let_others_in(conn);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(names_in(dir("auto")), QStringList{});
}

// ---------------------------------------------------------------- shared folders

// The hidden folder the worker's copy writes in, once it is there (the copy
// waits on the locked data file meanwhile).
QString copy_folder_in(const QString& dir) {
    for (int i = 0; i < 500; ++i) {
        const QStringList hidden = QDir(dir).entryList({".ketoan_tu_dong_*.tmp"}, QDir::Dirs | QDir::Hidden);
        if (!hidden.isEmpty()) return QDir(dir).filePath(hidden.first());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return QString();
}

// While the automatic backup writes in a shared folder, another account
// gives its hidden copy's folder away and puts a link to a private folder of
// the user there (where his older backup is), or the copy is removed (a
// sweep of another computer): the backup fails saying so, nothing takes a
// backup's name, and the older backup is as it was.
TEST_F(BackupTest, ACopySwappedOrRemovedUnderWayIsNoBackupAndWritesNothingElse) {
    add_partner(conn, "KH01");
    const QString own = dir("rieng");
    const QString older = br::backup_database(conn, own);
    const QByteArray older_bytes = read_file(older);
    add_partner(conn, "KH02");
    const QString shared = dir("chung");
    ASSERT_TRUE(QDir().mkpath(shared));
    set_mode(shared, 0777);
    const testing_support::OtherAccount other;
    enum class Meanwhile { link_to_private_folder, removed };
    for (const Meanwhile meanwhile : {Meanwhile::link_to_private_folder, Meanwhile::removed}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        const br::AutoBackupJob job{shared, STAMP.date()};
        testing_support::shut_others_out(conn);
        std::atomic<bool> cancel{false};
        QString path, error;
        std::thread worker([&] {
            try {
                path = br::make_auto_backup(db::db_path(), job, cancel);
            } catch (const AppError& e) {
                error = e.message();
            }
        });
        const QString hidden = copy_folder_in(shared);
        EXPECT_FALSE(hidden.isEmpty());
        if (meanwhile == Meanwhile::link_to_private_folder) {
            ASSERT_TRUE(QFile::rename(hidden, QDir(shared).filePath(".cat_di")));
            ASSERT_TRUE(QFile::link(own, hidden));
            if (other.available()) other.give(hidden);
        } else {
            EXPECT_TRUE(QDir(hidden).removeRecursively());
        }
        testing_support::let_others_in(conn);
        worker.join();
        EXPECT_EQ(path, QString());
        EXPECT_TRUE(error.startsWith(br::MSG_COPY_REMOVED.section("%1", 0, 0))) << error.toStdString();
        EXPECT_EQ(QDir(shared).entryList({"ketoan_*"}, QDir::Files), QStringList{});
        EXPECT_EQ(read_file(older), older_bytes);
        EXPECT_EQ(names_in(own), QStringList{QFileInfo(older).fileName()});
        QFile::remove(hidden);
        QDir(QDir(shared).filePath(".cat_di")).removeRecursively();
    }
}

// Another account's empty files at the names of the backups of this second,
// in a shared folder that keeps each one's files (sticky): the manual and
// the automatic backups take the next free name and leave his files; with
// every name taken, the message names the file in the way.
TEST_F(BackupTest, FilesPlantedAtTheBackupsNamesTakeNothing) {
    add_partner(conn, "KH01");
    const QString shared = dir("chung");
    ASSERT_TRUE(QDir().mkpath(shared));
    set_mode(shared, 01777);
    const testing_support::OtherAccount other;
    auto plant = [&](const QString& name) {
        write_file(QDir(shared).filePath(name), "");
        if (other.available()) other.give(QDir(shared).filePath(name));
    };
    plant("ketoan_backup_20250131_174502.db");
    plant("ketoan_tu_dong_20250131_174502.db");
    plant("ketoan_tu_dong_20250131_174502_2.db");

    const QString manual = br::backup_database(conn, shared);
    EXPECT_EQ(QFileInfo(manual).fileName(), "ketoan_backup_20250131_174502_2.db");
    EXPECT_EQ(partner_codes_in(manual), QStringList{"KH01"});
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, shared);
    const br::AutoBackupResult automatic = br::run_auto_backup_if_due(conn);
    ASSERT_EQ(automatic.status, Status::Made) << automatic.error.toStdString();
    EXPECT_EQ(QFileInfo(automatic.path).fileName(), "ketoan_tu_dong_20250131_174502_3.db");
    for (const char* planted : {"ketoan_backup_20250131_174502.db", "ketoan_tu_dong_20250131_174502.db"})
        EXPECT_EQ(read_file(QDir(shared).filePath(planted)), QByteArray()) << planted;

    for (int n = 3; n <= 1000; ++n) plant(QStringLiteral("ketoan_backup_20250131_174502_%1.db").arg(n));
    const QString refusal = refusal_of([&] { br::backup_database(conn, shared); });
    EXPECT_EQ(refusal, br::MSG_NO_FREE_NAME.arg(QDir(shared).filePath("ketoan_backup_20250131_174502.db")).arg(999));
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(".tmp"),
              QStringList{});
}

// The automatic-backup folder follows the rule of its safety folder: one of
// another account (or a link of his at its name) takes no copy of the books,
// for the automatic backup or for the restore's safety copy.
TEST_F(BackupTest, AnAutomaticBackupFolderOfAnotherAccountIsRefused) {
    const testing_support::OtherAccount other;
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
    const QString backup = br::backup_database(conn, dir("chosen"));
    const QString his = dir("chung/ketoan");
    ASSERT_TRUE(QDir().mkpath(his));
    set_mode(his, 0777);
    other.give(his);
    const QString link = dir("chung/lien_ket");
    ASSERT_TRUE(QFile::link(dir("chosen"), link));
    other.give(link);
    for (const QString& folder : {his, link}) {
        SCOPED_TRACE(folder.toStdString());
        db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, folder);
        const br::AutoBackupResult result = br::run_auto_backup_if_due(conn);
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(result.error, br::MSG_AUTO_DIR_NOT_OURS.arg(folder));
        EXPECT_EQ(refusal_of([&] { br::restore_database(tmp.conn, backup); }), br::MSG_SAFETY_DIR_NOT_OURS.arg(folder));
        ASSERT_TRUE(tmp.conn);
    }
    EXPECT_EQ(names_in(his), QStringList{});
    EXPECT_EQ(names_in(dir("chosen")), QStringList{QFileInfo(backup).fileName()});
}

// ---------------------------------------------------------------- crash leftovers

// What a killed copy or restore left: this computer's (its host in the name)
// whose writer is gone, or anything left for a day. A copy another computer
// is making in a shared backup folder (its process number may be free here)
// and one of this computer still under way stay.
TEST_F(BackupTest, WhatAKilledCopyOrRestoreLeftIsRemovedAtTheNextStart) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QString host = br::host_in_names();
    const QString gone = QString::number(ended) + "@" + host;
    const QString own = QString::number(::getpid()) + "@" + host;
    const QString running = QString::number(::getppid()) + "@" + host;
    const QString elsewhere = QString::number(ended) + "@may-ke-toan-2";
    const QString before = QString::number(ended);  // the names of the releases before

    const QString data = QFileInfo(db::db_path()).absolutePath();
    const QString backups = br::DEFAULT_AUTO_BACKUP_DIR();
    const QString safety = QDir(backups).filePath("pre_restore_safety");
    const QString chosen = dir("auto");
    const QString copy_folder = QDir(backups).filePath(".ketoan_tu_dong_20250131_174502.db." + gone + ".3.tmp");
    QStringList removed_names = {
        copy_folder,
        QDir(backups).filePath(".ketoan_truoc_nang_cap_cu_den_1.2.19.db." + own + ".1.tmp"),
        QDir(safety).filePath(".ketoan_backup_20250131_174502.db." + gone + ".7.tmp"),
        QDir(data).filePath(".ketoan.db." + gone + ".restore"),
        QDir(data).filePath(".ketoan.db." + gone + ".restore-wal"),
        QDir(data).filePath(".ketoan.db." + own + ".restore-journal"),
        QDir(data).filePath(".ketoan.db." + gone + ".88.tmp"),
        QDir(chosen).filePath(".ketoan_tu_dong_20250131_174502.db." + before + ".1.tmp"),
        QDir(chosen).filePath(".ketoan_tu_dong_20250131_174503.db." + elsewhere + ".2.tmp"),
    };
    QStringList kept_names = {
        QDir(backups).filePath(".ketoan_tu_dong_20250131_174502.db." + running + ".2.tmp"),  // still under way
        QDir(backups).filePath(".ketoan_tu_dong_20250131_174502.db." + elsewhere + ".5.tmp"),
        QDir(backups).filePath(".ketoan_tu_dong_20250131_174502.db." + before + ".6.tmp"),
        QDir(backups).filePath("ketoan_tu_dong_20250131_174502.db"),
        QDir(backups).filePath(".ghi_chu"),
        QDir(data).filePath(".ketoan.db." + gone + ".restore.bak"),
        QDir(chosen).filePath("ketoan.db." + gone + ".1.tmp"),  // not hidden: not the program's
    };
    // The copy's folder holds the copy and its journal.
    ASSERT_TRUE(QDir().mkpath(copy_folder));
    write_file(QDir(copy_folder).filePath("8214907364551029387.db"), "x");
    write_file(QDir(copy_folder).filePath("8214907364551029387.db-journal"), "x");
    for (const QString& name : removed_names.mid(1) + kept_names) {
        // Those of the releases before and of another computer: a day and a
        // half old when removed, fresh when kept.
        const bool old =
            removed_names.contains(name) && (name.contains("." + before + ".") || name.contains(elsewhere));
        write_file(name, "x", old ? std::optional<int>(2) : std::nullopt);
    }
    QDir().mkpath(QDir(backups).filePath(".thu_muc." + before + ".1.tmp"));  // an earlier name as a folder: never

    // A folder a manual backup was written to is noted, and swept too; there,
    // what another account left stays.
    const QString usb = dir("usb");
    br::backup_database(conn, usb);
    EXPECT_EQ(br::manual_backup_folders(conn), QStringList{usb});
    removed_names << QDir(usb).filePath(".ketoan_backup_20250131_174502.db." + gone + ".1.tmp");
    write_file(removed_names.last(), "x");
    const testing_support::OtherAccount other;
    if (other.available()) {
        const QString planted = QDir(usb).filePath(".ketoan_backup_20250131_174503.db." + gone + ".1.tmp");
        write_file(planted, "x", 2);
        other.give(planted);
        kept_names << planted;
    }

    const br::SweptLeftovers swept =
        br::remove_crash_leftovers(br::leftover_folders(db::db_path(), chosen, br::manual_backup_folders(conn)));
    QStringList removed = swept.removed;
    removed.sort();
    QStringList expected = removed_names;
    expected.sort();
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(swept.left, QStringList());
    for (const QString& name : kept_names) EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(backups).filePath(".thu_muc." + before + ".1.tmp")));
    EXPECT_TRUE(QFileInfo::exists(db::db_path()));
}

// A user's own folder in a folder the office shares (open to all, the
// group's, his own sticky one, a colleague's sticky one), given the name of
// a killed copy's folder (where another account may rename it): the sweep
// removes only what a copy makes in such a folder, its copy named by a
// random number of its own, so the folder, holding his older backup and his
// signed trial balance, or the copy of the closed year he keeps by hand
// ("2025.db", with or without its journal), is left whole and named; a
// killed copy's folder beside it still goes, of this release or of 1.2.22.
// A file of his at a copy's name is left where another account may have
// renamed it, and named too.
TEST_F(BackupTest, TheSweepOfASharedFolderRemovesOnlyWhatTheProgramMade) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QString gone = QString::number(ended) + "@" + br::host_in_names();
    const testing_support::OtherAccount other;
    struct Place {
        const char* label;
        mode_t mode;
        bool group_of_another;
        bool of_another;
        bool others_may_rename;
    };
    for (const Place& place : std::vector<Place>{{"open to all", 0777, false, false, true},
                                                 {"the office's group", 02770, true, false, true},
                                                 {"his own sticky folder", 01777, false, false, false},
                                                 {"a colleague's sticky folder", 01777, false, true, true}}) {
        SCOPED_TRACE(place.label);
        // No second account here.
        if ((place.group_of_another || place.of_another) && !other.available()) continue;
        const QString shared = dir(QStringLiteral("chung_%1_%2").arg(place.mode, 0, 8).arg(place.of_another));
        ASSERT_TRUE(QDir().mkpath(shared));
        if (place.group_of_another) other.give_group(shared);
        if (place.of_another) other.give(shared);
        testing_support::set_mode(shared, place.mode);

        // His own folder, renamed as a killed copy's folder.
        const QString own = QDir(shared).filePath("luu_tru_rieng");
        write_file(QDir(own).filePath("ketoan_backup_20240101_080000.db"), "x", 2);
        write_file(QDir(own).filePath("bang_can_doi_da_ky.pdf"), "x", 2);
        testing_support::set_mode(own, 0700);
        const QString renamed = QDir(shared).filePath(".luu_tru_rieng." + gone + ".1.tmp");
        ASSERT_EQ(::rename(QFile::encodeName(own).constData(), QFile::encodeName(renamed).constData()), 0);
        // A folder holding a copy's name and one of his own beside it.
        const QString mixed = QDir(shared).filePath(".ketoan_backup_20250131_174502.db." + gone + ".2.tmp");
        write_file(QDir(mixed).filePath("4471093825661902215.db"), "x");
        write_file(QDir(mixed).filePath("ghi_chu.txt"), "x");
        // His backup renamed as a copy of the releases before.
        const QString his_file = QDir(shared).filePath(".ketoan_backup_20240101_080000.db." + gone + ".3.tmp");
        write_file(his_file, "x", 2);
        // His copies of the closed year, the folders renamed so.
        const QString year = QDir(shared).filePath(".luu_tru_rieng." + gone + ".5.tmp");
        write_file(QDir(year).filePath("2025.db"), "x", 2);
        const QString year_journal = QDir(shared).filePath(".luu_tru_rieng." + gone + ".6.tmp");
        write_file(QDir(year_journal).filePath("2025.db"), "x", 2);
        write_file(QDir(year_journal).filePath("2025.db-journal"), "x", 2);
        // What a copy killed here left, and one of 1.2.22.
        const QString killed = QDir(shared).filePath(".ketoan_backup_20250131_174503.db." + gone + ".4.tmp");
        write_file(QDir(killed).filePath("04471093825661902215.db"), "x");
        write_file(QDir(killed).filePath("04471093825661902215.db-journal"), "x");
        const QString killed_before = QDir(shared).filePath(".ketoan_backup_20250131_174504.db." + gone + ".7.tmp");
        write_file(QDir(killed_before).filePath("4471093825661902215.db"), "x");

        const br::SweptLeftovers swept = br::remove_crash_leftovers({shared});
        QStringList removed = {killed, killed_before};
        QStringList left = {renamed, mixed, year, year_journal};
        (place.others_may_rename ? left : removed) << his_file;
        QStringList got_removed = swept.removed, got_left = swept.left;
        for (QStringList* list : {&removed, &left, &got_removed, &got_left}) list->sort();
        EXPECT_EQ(got_removed, removed);
        EXPECT_EQ(got_left, left);
        EXPECT_EQ(names_in(renamed), QStringList({"bang_can_doi_da_ky.pdf", "ketoan_backup_20240101_080000.db"}));
        EXPECT_EQ(names_in(mixed), QStringList({"4471093825661902215.db", "ghi_chu.txt"}));
        EXPECT_EQ(names_in(year), QStringList{"2025.db"});
        EXPECT_EQ(names_in(year_journal), QStringList({"2025.db", "2025.db-journal"}));
        EXPECT_FALSE(QFileInfo::exists(killed));
        EXPECT_FALSE(QFileInfo::exists(killed_before));
        EXPECT_EQ(QFileInfo::exists(his_file), place.others_may_rename);
        // The start names what it left.
        const QString note = br::leftovers_left_note(swept.left);
        for (const QString& path : left) EXPECT_TRUE(note.contains(path)) << path.toStdString();
    }
    EXPECT_EQ(br::leftovers_left_note({}), QString());
}

// ---------------------------------------------------------------- version change

// A file whose stored data the migration will change (its version below the
// program's) is copied first, under the names of the program versions.
TEST_F(BackupTest, CopyBeforeAVersionChangeIsNamedForBothVersions) {
    const QString folder = dir("upgrade");
    db::exec_script(conn, "PRAGMA user_version = 0");
    struct Case {
        std::optional<QString> stored;
        QString running;
        QString expected_name;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "1.2.19", "ketoan_truoc_nang_cap_cu_den_1.2.19.db"},
        {QString(""), "1.2.19", "ketoan_truoc_nang_cap_cu_den_1.2.19.db"},
        {QString("1.2.19"), "1.2.18", "ketoan_truoc_nang_cap_1.2.19_den_1.2.18.db"},
        {QString("1.2.18"), "1.2.19", "ketoan_truoc_nang_cap_1.2.18_den_1.2.19.db"},
        // A stored text never leads the copy out of its folder.
        {QString("../../x"), "1.2.19", "ketoan_truoc_nang_cap_.._.._x_den_1.2.19.db"},
        // The same program version over a file of older data: copied too.
        {QString("1.2.19"), "1.2.19", "ketoan_truoc_nang_cap_1.2.19_den_1.2.19.db"},
    };
    for (const Case& c : cases) {
        QDir(folder).removeRecursively();
        db::set_setting(conn, br::LAST_RUN_VERSION_KEY, c.stored);
        db::set_setting(conn, br::PRE_UPGRADE_COPY_KEY, std::nullopt);  // no attempt before
        const auto changed = std::max(fs::last_write_time(db::db_path().toStdString()),
                                      fs::last_write_time((db::db_path() + "-wal").toStdString()));
        const std::optional<QString> copy = br::backup_before_upgrade(db::db_path(), c.running, folder);
        const std::string label = c.stored.value_or("<none>").toStdString();
        ASSERT_TRUE(copy.has_value()) << label;
        EXPECT_EQ(*copy, QDir(folder).filePath(c.expected_name)) << label;
        EXPECT_EQ(names_in(folder), QStringList{c.expected_name}) << label;
        // With the time the data were last changed (in the file or its log).
        EXPECT_EQ(fs::last_write_time(copy->toStdString()), changed) << label;
        // A copy through the engine: the same rows, a sound file of its own.
        EXPECT_EQ(integrity(*copy), "ok") << label;
        EXPECT_EQ(db::get_setting(*db::get_connection(*copy), br::LAST_RUN_VERSION_KEY), c.stored) << label;
    }

    // No folder given: the default backup folder, whatever the automatic one is.
    db::set_setting(conn, br::AUTO_BACKUP_DIR_KEY, dir("auto"));
    db::set_setting(conn, br::LAST_RUN_VERSION_KEY, QString("1.0"));
    EXPECT_EQ(br::backup_before_upgrade(db::db_path(), "1.1"),
              QDir(br::DEFAULT_AUTO_BACKUP_DIR()).filePath("ketoan_truoc_nang_cap_1.0_den_1.1.db"));
    // The same upgrade started again: the copy made before serves.
    EXPECT_EQ(br::backup_before_upgrade(db::db_path(), "1.1", QString("")),
              QDir(br::DEFAULT_AUTO_BACKUP_DIR()).filePath("ketoan_truoc_nang_cap_1.0_den_1.1.db"));
}

// Each start of an upgrade that does not end (killed, a full disk) finds the
// copy of the file as it was before the first attempt: no other is made
// while it stands and the data have not changed since, and the pruning never
// takes it, however old the file's time it carries.
TEST_F(BackupTest, InterruptedUpgradesKeepTheFirstCopy) {
    const QString folder = dir("upgrade");
    for (int i = 1; i <= 5; ++i) {
        const QString other =
            QDir(folder).filePath(QStringLiteral("ketoan_truoc_nang_cap_0.%1_den_0.%2.db").arg(i).arg(i + 1));
        write_file(other, "x");
        fs::last_write_time(other.toStdString(), fs::file_time_type::clock::now() + std::chrono::hours(i));
    }
    db::set_setting(conn, br::LAST_RUN_VERSION_KEY, QString("1.2.20"));
    db::exec_script(conn, "PRAGMA user_version = 0");
    const std::optional<QString> first = br::backup_before_upgrade(db::db_path(), "1.2.21", folder);
    ASSERT_EQ(first, QDir(folder).filePath("ketoan_truoc_nang_cap_1.2.20_den_1.2.21.db"));
    for (int attempt = 2; attempt <= 7; ++attempt) {
        SCOPED_TRACE(attempt);
        // Steps committed by the attempts before: the file is half upgraded.
        db::exec_script(conn, QStringLiteral("PRAGMA user_version = %1").arg(attempt / 2));
        EXPECT_EQ(br::backup_before_upgrade(db::db_path(), "1.2.21", folder), first);
    }
    EXPECT_EQ(names_in(folder).filter("_den_1.2.21").size(), 1);
    EXPECT_EQ(names_in(folder).size(), 5);
    {
        auto copy = db::get_connection(*first);
        EXPECT_EQ(db::file_schema_version(*copy), 0);
        EXPECT_EQ(db::get_setting(*copy, br::LAST_RUN_VERSION_KEY), "1.2.20");
    }

    // Another version started and went through meanwhile (it noted its own):
    // the data may have changed, so a copy of them is made, the first kept.
    db::set_setting(conn, br::LAST_RUN_VERSION_KEY, QString("1.2.20"));
    const std::optional<QString> second = br::backup_before_upgrade(db::db_path(), "1.2.21", folder);
    EXPECT_EQ(second, QDir(folder).filePath("ketoan_truoc_nang_cap_1.2.20_den_1.2.21_2.db"));
    EXPECT_TRUE(QFileInfo::exists(*first));
    EXPECT_EQ(names_in(folder).size(), 5);
    EXPECT_EQ(db::file_schema_version(*db::get_connection(*second)), 3);
    // The copy noted is gone: a new one.
    ASSERT_TRUE(QFile::remove(*second));
    EXPECT_EQ(br::backup_before_upgrade(db::db_path(), "1.2.21", folder), second);
}

// A full disk ended the upgrade after its copy: the next start, with too
// little room for another whole copy, goes on with the one there.
TEST_F(BackupTest, AfterAFullDiskTheCopyMadeBeforeServes) {
    const qint64 size = QFileInfo(db::db_path()).size() + QFileInfo(db::db_path() + "-wal").size();
    testing_support::SmallDisk disk(dir("small"), static_cast<int>(size * 3 / 2 / 1024) + 64);
    if (!disk.mounted()) GTEST_SKIP() << "a small disk needs the administrator's rights";
    db::set_setting(conn, br::LAST_RUN_VERSION_KEY, QString("1.2.20"));
    db::exec_script(conn, "PRAGMA user_version = 0");
    const std::optional<QString> first = br::backup_before_upgrade(db::db_path(), "1.2.21", disk.path("copies"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(br::backup_before_upgrade(db::db_path(), "1.2.21", disk.path("copies")), first);
    // Without a copy of the data as they are, the upgrade does not go on.
    db::set_setting(conn, br::LAST_RUN_VERSION_KEY, QString("1.2.20"));
    EXPECT_TRUE(refusal_of([&] {
                    br::backup_before_upgrade(db::db_path(), "1.2.21", disk.path("copies"));
                }).startsWith(br::MSG_PRE_UPGRADE_COPY_FAILED.arg("1.2.21", "").left(60)));
}

// The copy tells how far it is from its start on, in MB of the file.
TEST_F(BackupTest, TheCopyBeforeAnUpgradeTellsHowFarItIs) {
    db::exec_script(conn, "CREATE TABLE filler (b BLOB); INSERT INTO filler SELECT randomblob(3000000);");
    db::exec_script(conn, "PRAGMA user_version = 0");
    std::vector<db::Progress> told;
    ASSERT_TRUE(br::backup_before_upgrade(db::db_path(), "1.2.21", dir("upgrade"), [&](const db::Progress& p) {
                    told.push_back(p);
                }).has_value());
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.front().what, br::MSG_COPYING_BEFORE_UPGRADE);
    EXPECT_EQ(told.front().done, 0);
    EXPECT_EQ(told.front().unit, "MB");
    EXPECT_GE(told.back().total, 3);
    EXPECT_EQ(told.back().done, told.back().total);
}

// The version of the stored data decides, not the program's: a file the
// migration leaves as it is, or one of a newer program, is not copied.
TEST_F(BackupTest, OnlyAFileOfOlderDataIsCopied) {
    const QString folder = dir("upgrade");
    br::remember_current_version(conn, "1.2.19");
    EXPECT_EQ(setting(conn, br::LAST_RUN_VERSION_KEY), "1.2.19");
    EXPECT_FALSE(db::in_open_transaction(conn));
    const struct {
        int version;
        const char* running;
        bool copied;
    } cases[] = {
        {db::schema_version(), "1.2.19", false},
        {db::schema_version(), "1.2.20", false},
        {db::schema_version() + 1, "1.2.20", false},
        {db::schema_version() - 1, "1.2.19", true},
        {0, "1.2.20", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.version).arg(c.running).toStdString());
        QDir(folder).removeRecursively();
        db::exec_script(conn, QStringLiteral("PRAGMA user_version = %1").arg(c.version));
        EXPECT_EQ(br::backup_before_upgrade(db::db_path(), c.running, folder).has_value(), c.copied);
        EXPECT_EQ(QFileInfo::exists(folder), c.copied);
    }
}

TEST_F(BackupTest, NoCopyBeforeUpgradeWithoutAReadableDataFile) {
    const QString folder = dir("upgrade");
    EXPECT_EQ(br::backup_before_upgrade(dir("missing.db"), "1.2.19", folder), std::nullopt);
    write_file(dir("text.db"), "not a database");
    EXPECT_EQ(br::backup_before_upgrade(dir("text.db"), "1.2.19", folder), std::nullopt);
    {
        auto c = db::get_connection(dir("no_settings.db"));
        db::exec(*c, "CREATE TABLE accounts (code TEXT)");
    }
    EXPECT_EQ(br::backup_before_upgrade(dir("no_settings.db"), "1.2.19", folder), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(BackupTest, CopiesBeforeUpgradeArePrunedToTheFiveNewest) {
    const QString folder = dir("upgrade");
    for (int i = 1; i <= 5; ++i)
        write_file(QDir(folder).filePath(QStringLiteral("ketoan_truoc_nang_cap_0.%1_den_0.%2.db").arg(i).arg(i + 1)),
                   "x", 10 - i);  // 0.5 the newest
    write_file(QDir(folder).filePath("ketoan_backup_20250101_000000.db"), "x", 100);
    write_file(QDir(folder).filePath("khac.txt"), "x", 100);

    db::set_setting(conn, br::LAST_RUN_VERSION_KEY, QString("1.0"));
    db::exec_script(conn, "PRAGMA user_version = 0");  // a file of an older version
    const auto copy = br::backup_before_upgrade(db::db_path(), "1.1", folder);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(
        names_in(folder),
        (QStringList{"ketoan_backup_20250101_000000.db", "ketoan_truoc_nang_cap_0.2_den_0.3.db",
                     "ketoan_truoc_nang_cap_0.3_den_0.4.db", "ketoan_truoc_nang_cap_0.4_den_0.5.db",
                     "ketoan_truoc_nang_cap_0.5_den_0.6.db", "ketoan_truoc_nang_cap_1.0_den_1.1.db", "khac.txt"}));

    db::set_setting(conn, br::LAST_RUN_VERSION_KEY, QString("1.1"));
    for (const QString& file : {db::db_path(), db::db_path() + "-wal"})
        fs::last_write_time(file.toStdString(), fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    // A data file older than every copy kept (just after restoring an old
    // backup) is copied, and its copy kept: the way back from the upgrade.
    const auto old_copy = br::backup_before_upgrade(db::db_path(), "1.2", folder);
    EXPECT_EQ(old_copy, QDir(folder).filePath("ketoan_truoc_nang_cap_1.1_den_1.2.db"));
    EXPECT_TRUE(QFileInfo::exists(*old_copy));
    EXPECT_EQ(names_in(folder).filter("ketoan_truoc_nang_cap_").size(), 5);
}

// Links put at the names of the copies, newer than all of them, and files of
// another account are no copies of the program's: they take the place of
// none of its own, and the pruning leaves them and what they name alone.
TEST_F(BackupTest, ThePruningOfTheCopiesBeforeUpgradeCountsOnlyItsOwnFiles) {
    const QString folder = dir("upgrade");
    for (int i = 1; i <= 4; ++i)
        write_file(QDir(folder).filePath(QStringLiteral("ketoan_truoc_nang_cap_0.%1_den_0.%2.db").arg(i).arg(i + 1)),
                   "x", 10 - i);
    const QString elsewhere = dir("elsewhere.db");
    write_file(elsewhere, "their own");
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(
            QFile::link(elsewhere, QDir(folder).filePath(QStringLiteral("ketoan_truoc_nang_cap_9.%1.db").arg(i))));
    const testing_support::OtherAccount other;
    if (other.available()) {
        const QString planted = QDir(folder).filePath("ketoan_truoc_nang_cap_8.0_den_8.1.db");
        write_file(planted, "x");
        other.give(planted);
    }

    db::set_setting(conn, br::LAST_RUN_VERSION_KEY, QString("1.0"));
    db::exec_script(conn, "PRAGMA user_version = 0");
    const auto copy = br::backup_before_upgrade(db::db_path(), "1.1", folder);
    ASSERT_TRUE(copy.has_value());
    QStringList expected{"ketoan_truoc_nang_cap_0.1_den_0.2.db", "ketoan_truoc_nang_cap_0.2_den_0.3.db",
                         "ketoan_truoc_nang_cap_0.3_den_0.4.db", "ketoan_truoc_nang_cap_0.4_den_0.5.db",
                         "ketoan_truoc_nang_cap_1.0_den_1.1.db"};
    if (other.available()) expected << "ketoan_truoc_nang_cap_8.0_den_8.1.db";
    for (int i = 1; i <= 5; ++i) expected << QStringLiteral("ketoan_truoc_nang_cap_9.%1.db").arg(i);
    expected.sort();
    EXPECT_EQ(names_in(folder), expected);
    EXPECT_EQ(read_file(elsewhere), QByteArray("their own"));
}

}  // namespace

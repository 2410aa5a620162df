// The start-up's look at the data file: a file that is empty, no database or
// damaged is never replaced without a word, the newest backup is offered;
// a file of a newer version is not opened.
#include "core/backup_restore.h"
#include "core/crash_leftovers.h"
#include "core/data_file_check.h"
#include "core/db_log.h"
#include "core/schema_objects.h"
#include "core/storage_errors.h"
#include "doctored_tables.h"
#include "support.h"
#include "ui/shell/data_file_start.h"
#include "ui/widgets/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

using testing_support::DbTest;
namespace br = backup_restore;
namespace fs = std::filesystem;

namespace {

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void overwrite(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class DataFileStartTest : public DbTest {
protected:
    // Two backups in the backup folder, the newer one holding "KH02".
    void make_backups() {
        add_partner("KH01");
        app_clock::set_now(QDateTime(QDate(2025, 1, 30), QTime(8, 0)));
        older = br::backup_database(conn, br::DEFAULT_AUTO_BACKUP_DIR());
        fs::last_write_time(older.toStdString(), fs::file_time_type::clock::now() - std::chrono::hours(24));
        add_partner("KH02");
        app_clock::set_now(QDateTime(QDate(2025, 1, 31), QTime(8, 0)));
        newest = br::backup_database(conn, br::DEFAULT_AUTO_BACKUP_DIR());
    }
    void add_partner(const QString& code) {
        db::in_transaction(conn, [&] {
            db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, ?)", {code, code});
        });
    }
    bool check() { return ui::check_data_file_at_start(db::db_path(), "1.2.19", folders()); }
    static QStringList folders() {
        return {br::DEFAULT_AUTO_BACKUP_DIR(), QDir(br::DEFAULT_AUTO_BACKUP_DIR()).filePath("pre_restore_safety")};
    }
    QStringList partners_now() {
        auto c = db::get_connection();
        QStringList codes;
        for (const db::Row& r : db::query(*c, "SELECT code FROM partners ORDER BY code")) codes << r.text("code");
        return codes;
    }

    ui::ScriptedPrompts prompts;
    QString older, newest;
};

TEST_F(DataFileStartTest, ASoundOrMissingFileGoesOnWithoutAWord) {
    EXPECT_TRUE(check());
    tmp.conn.reset();
    ASSERT_TRUE(QFile::remove(db::db_path()));
    EXPECT_TRUE(check());
    EXPECT_TRUE(prompts.asked.empty());
}

// An empty file and one that is no database: the file is named, the newest
// backup offered; quitting leaves the file as it is, restoring brings the
// backup's vouchers back and keeps a copy of what was there.
TEST_F(DataFileStartTest, ABrokenDataFileIsNeverReplacedUnaskedAndTheNewestBackupIsOffered) {
    struct Case {
        const char* label;
        QByteArray content;
        QString message;
    };
    const Case cases[] = {
        {"empty", QByteArray(), data_file_check::MSG_EMPTY},
        {"not a database", QByteArray("Đây không phải cơ sở dữ liệu\n").repeated(200),
         data_file_check::MSG_NOT_DATABASE},
    };
    make_backups();
    tmp.conn.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        overwrite(db::db_path(), c.content);
        prompts.clear();
        prompts.answer(ui::START_QUIT_BUTTON);
        EXPECT_FALSE(check());
        ASSERT_EQ(prompts.count("choose"), 1);
        const QString asked = prompts.last("choose")->text;
        EXPECT_TRUE(asked.startsWith(c.message.arg(db::db_path()))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(newest)) << asked.toStdString();
        EXPECT_EQ(file_bytes(db::db_path()), c.content);  // nothing replaced

        prompts.answer(ui::START_RESTORE_BUTTON);
        EXPECT_TRUE(check());
        EXPECT_EQ(partners_now(), (QStringList{"KH01", "KH02"}));
        EXPECT_TRUE(prompts.last("information")->text.startsWith(ui::MSG_RESTORED_AT_START.arg(newest, "").left(40)));
        // What was there is kept in the safety folder.
        EXPECT_FALSE(QDir(folders()[1]).entryList(QDir::Files).isEmpty());
    }
}

// The newest backup is the one stamped latest in its name, not the file
// changed last; a stamp later than now counts as it is (a clock that ran
// ahead stamped the recent copies so).
TEST_F(DataFileStartTest, TheBackupOfferedIsTheNewestByTheTimeInItsName) {
    make_backups();
    fs::last_write_time(older.toStdString(), fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_EQ(data_file_check::newest_backup(folders()), newest);
    const QString ahead = QDir(folders()[0]).filePath("ketoan_tu_dong_20990101_000000.db");
    ASSERT_TRUE(QFile::copy(older, ahead));
    EXPECT_EQ(data_file_check::newest_backup(folders()), ahead);
    ASSERT_TRUE(QFile::remove(ahead));

    prompts.answer(ui::START_QUIT_BUTTON);
    EXPECT_FALSE(ui::offer_newest_backup(db::db_path(), "Tệp dữ liệu bị hỏng.", folders()));
    EXPECT_TRUE(prompts.last("choose")->text.contains("(lưu lúc 31/01/2025 08:00)"))
        << prompts.last("choose")->text.toStdString();
}

TEST_F(DataFileStartTest, WithoutABackupABrokenFileIsToldAndOnlyAnEmptyOneMayBeginAfresh) {
    tmp.conn.reset();
    const QByteArray garbage("không phải cơ sở dữ liệu");
    overwrite(db::db_path(), garbage);
    EXPECT_FALSE(check());
    EXPECT_EQ(prompts.count("choose"), 0);
    EXPECT_TRUE(prompts.last("critical")->text.startsWith(data_file_check::MSG_NOT_DATABASE.arg(db::db_path())));
    EXPECT_TRUE(prompts.last("critical")->text.contains(ui::MSG_NO_BACKUP.arg(folders()[0])));
    EXPECT_EQ(file_bytes(db::db_path()), garbage);

    overwrite(db::db_path(), QByteArray());
    prompts.answer(ui::START_QUIT_BUTTON);
    EXPECT_FALSE(check());
    prompts.answer(ui::START_EMPTY_BUTTON);
    EXPECT_TRUE(check());
    EXPECT_TRUE(prompts.last("choose")->text.endsWith(ui::MSG_EMPTY_FIRST_START));
    EXPECT_EQ(file_bytes(db::db_path()), QByteArray());  // the start-up makes the new company
}

// A file found damaged later in the start (a table's page overwritten, as a
// disk fault would): the engine's failure is known as damage, and the same
// offer restores the newest backup, keeping the damaged file's bytes.
TEST_F(DataFileStartTest, AFileFoundDamagedLaterInTheStartIsOfferedTheNewestBackup) {
    make_backups();
    const qint64 page = db::scalar(conn, "SELECT rootpage FROM sqlite_master WHERE name = 'partners'").toLongLong();
    const qint64 page_size = db::scalar(conn, "PRAGMA page_size").toLongLong();
    tmp.conn.reset();
    {
        QFile f(db::db_path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((page - 1) * page_size));
        f.write(QByteArray(12, '\xff'));
    }
    const QByteArray damaged = file_bytes(db::db_path());
    try {
        auto c = db::get_connection();
        db::query(*c, "SELECT * FROM partners");
        FAIL() << "the damage was not seen";
    } catch (const std::exception& e) {
        EXPECT_TRUE(storage_errors::is_damaged_file(e)) << e.what();
    }
    EXPECT_FALSE(storage_errors::is_damaged_file(std::runtime_error("x")));

    prompts.answer(ui::START_RESTORE_BUTTON);
    EXPECT_TRUE(ui::offer_newest_backup(db::db_path(), "Tệp dữ liệu bị hỏng.", folders()));
    EXPECT_TRUE(
        prompts.last("choose")->text.startsWith("Tệp dữ liệu bị hỏng.\n\nBản sao lưu mới nhất tìm thấy:\n" + newest));
    EXPECT_EQ(partners_now(), (QStringList{"KH01", "KH02"}));
    const QStringList raw = QDir(folders()[1]).entryList({"ketoan_hong_*.db"}, QDir::Files);
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(file_bytes(QDir(folders()[1]).filePath(raw[0])), damaged);
}

// A log beside the file that is not its own (an old one, left by a copy of
// the folder made while saving) is moved aside before the file is opened,
// and the start says where; the start goes on with the file as it is.
TEST_F(DataFileStartTest, AnOldLogBesideTheFileIsMovedAsideAndNamed) {
    app_clock::set_now(QDateTime(QDate(2025, 1, 31), QTime(17, 45, 2)));
    add_partner("KH01");
    const QString log = db::db_path() + "-wal";
    ASSERT_TRUE(QFile::copy(log, tmp.path("old-wal")));
    add_partner("KH02");
    tmp.conn.reset();  // the whole file, no log beside
    ASSERT_TRUE(QFile::copy(tmp.path("old-wal"), log));

    EXPECT_TRUE(check());
    const QString aside = log + ".tach_rieng_20250131_174502";
    ASSERT_TRUE(prompts.last("warning"));
    EXPECT_EQ(prompts.last("warning")->text, db::MSG_FOREIGN_LOG_SET_ASIDE.arg(db::db_path(), log, aside));
    EXPECT_TRUE(QFile::exists(aside));
    EXPECT_EQ(partners_now(), (QStringList{"KH01", "KH02"}));
}

// The start's sweep of what a killed copy left says what it does not
// remove: a folder named as a copy's that holds a file of the user's. A
// sweep that leaves nothing says nothing.
TEST_F(DataFileStartTest, TheSweepNamesWhatItLeaves) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QString gone = QString::number(ended) + "@" + br::host_in_names();
    const QString folder = tmp.path("chung");
    const QString his = QDir(folder).filePath(".luu_tru." + gone + ".1.tmp");
    const QString killed = QDir(folder).filePath(".ketoan_backup_20250131_174502.db." + gone + ".2.tmp");
    ASSERT_TRUE(QDir().mkpath(his));
    ASSERT_TRUE(QDir().mkpath(killed));
    overwrite(QDir(his).filePath("bang_can_doi_da_ky.pdf"), "x");
    overwrite(QDir(killed).filePath("04471093825661902215.db"), "x");

    ui::sweep_crash_leftovers({folder});
    ASSERT_TRUE(prompts.last("warning"));
    EXPECT_EQ(prompts.last("warning")->text, br::MSG_LEFTOVERS_LEFT.arg(his));
    EXPECT_TRUE(QFile::exists(QDir(his).filePath("bang_can_doi_da_ky.pdf")));
    EXPECT_FALSE(QFileInfo::exists(killed));

    prompts.clear();
    ASSERT_TRUE(QDir(his).removeRecursively());
    ui::sweep_crash_leftovers({folder});
    EXPECT_FALSE(prompts.last("warning"));
}

// A data file whose tables another account redefined (the second voucher of
// a day would delete the first) is refused by the start, which offers the
// newest sound backup: a newer backup holding the same table is passed over.
// The restore says in the restored books' audit log what it did, before any
// login.
TEST_F(DataFileStartTest, ADataFileWhoseTablesAreNotTheProgramsIsOfferedTheNewestSoundBackup) {
    make_backups();
    testing_support::redefine_table(conn, "vouchers", "", "UNIQUE(voucher_date, voucher_type) ON CONFLICT REPLACE");
    app_clock::set_now(QDateTime(QDate(2025, 2, 1), QTime(8, 0)));
    const QString doctored = br::backup_database(conn, br::DEFAULT_AUTO_BACKUP_DIR());
    tmp.conn.reset();
    QString problem;
    try {
        db::init_db();
    } catch (const schema_objects::ForeignTables& e) {
        problem = e.message();
    }
    ASSERT_TRUE(problem.contains("bảng vouchers: ")) << problem.toStdString();
    EXPECT_EQ(data_file_check::newest_backup(folders()), newest);

    prompts.answer(ui::START_RESTORE_BUTTON);
    session::clear();
    EXPECT_TRUE(ui::offer_newest_backup(db::db_path(), problem, folders()));
    EXPECT_TRUE(prompts.last("choose")->text.startsWith(problem + "\n\nBản sao lưu mới nhất tìm thấy:\n" + newest));
    EXPECT_NO_THROW(db::init_db());
    EXPECT_EQ(partners_now(), (QStringList{"KH01", "KH02"}));
    auto restored = db::get_connection();
    const std::optional<db::Row> row = db::query_one(
        *restored, "SELECT username, summary FROM audit_log WHERE action = ?", {db::RESTORE_AUDIT_ACTION});
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->is_null("username"));
    EXPECT_TRUE(row->text("summary").contains(QDir::toNativeSeparators(newest))) << row->text("summary").toStdString();
    EXPECT_TRUE(QFileInfo::exists(doctored));
}

// A file written by a newer version (its stored data of a higher version) is
// not opened: nothing is written, its versions stay. The program version it
// names is told when it is the newer one; alone, it refuses nothing.
TEST_F(DataFileStartTest, AFileOfANewerVersionIsNotOpened) {
    const int ours = db::schema_version();
    struct Case {
        int version;
        std::optional<QString> stored;
        QString refusal;  // empty: opened
    };
    const QString file = db::db_path();
    const Case cases[] = {
        {ours + 1, QString("99.0.0"), data_file_check::MSG_NEWER_VERSION.arg(file, "99.0.0", "1.2.19")},
        {ours + 1, QString("1.2.19"), db::MSG_NEWER_SCHEMA.arg(file).arg(ours + 1).arg(ours)},
        {ours + 1, std::nullopt, db::MSG_NEWER_SCHEMA.arg(file).arg(ours + 1).arg(ours)},
        {ours, QString("99.0.0"), QString()},
        {ours, QString("1.2.9"), QString()},
        {0, QString("1.10.0"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.version).arg(c.stored.value_or("-")).toStdString());
        db::set_setting(conn, br::LAST_RUN_VERSION_KEY, c.stored);
        db::exec_script(conn, QStringLiteral("PRAGMA user_version = %1").arg(c.version));
        prompts.clear();
        EXPECT_EQ(check(), c.refusal.isEmpty());
        if (c.refusal.isEmpty()) continue;
        EXPECT_EQ(prompts.last("critical")->text, c.refusal);
        EXPECT_EQ(db::get_setting(conn, br::LAST_RUN_VERSION_KEY), c.stored);
        EXPECT_EQ(db::file_schema_version(conn), c.version);
    }
}

}  // namespace

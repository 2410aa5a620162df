// The data file's log: the data file is whole once the program is idle, so
// that a copy of ketoan.db alone holds every save; a log taken away under
// the program stops the saves instead of losing them.
#include "core/backup_restore.h"
#include "core/db_log.h"
#include "core/storage_errors.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <thread>

#include <unistd.h>

using testing_support::DbTest;
using namespace std::chrono_literals;

namespace {

QString log_of(const QString& data_file) { return data_file + QStringLiteral("-wal"); }

qint64 log_size() { return QFileInfo(log_of(db::db_path())).size(); }

// Waits (at most a minute: never a measure of speed) until `done`.
bool eventually(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

void add_partners(db::Connection& conn, int from, int count) {
    for (int i = from; i < from + count; ++i)
        db::in_transaction(conn, [&] {
            db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, 'x')", {QStringLiteral("KH%1").arg(i)});
        });
}

// What a copy of the data file alone holds: the partners of a copy made of
// its bytes, with no log beside it.
int partners_in_a_copy_of_the_file_alone(const testing_support::TempDb& tmp) {
    const QString copy = tmp.path(QStringLiteral("usb/ketoan.db"));
    QFile::remove(copy);
    QDir().mkpath(QFileInfo(copy).absolutePath());
    if (!QFile::copy(db::db_path(), copy)) return -1;
    auto c = db::get_connection(copy);
    if (db::scalar(*c, "PRAGMA integrity_check").toString() != "ok") return -2;
    return db::scalar(*c, "SELECT COUNT(*) FROM partners WHERE code LIKE 'KH%'").toInt();
}

int partners_in(const QString& file) {
    auto c = db::get_connection(file);
    if (db::scalar(*c, "PRAGMA integrity_check").toString() != "ok") return -2;
    return db::scalar(*c, "SELECT COUNT(*) FROM partners WHERE code LIKE 'KH%'").toInt();
}

// The data file and what stands beside it, copied byte for byte into
// `folder` as "ketoan.db": what a kill or a power cut at this moment leaves,
// or a copy of the folder made while the program saves.
QString copy_as_a_kill_leaves_it(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString copy = QDir(folder).filePath(QStringLiteral("ketoan.db"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFile::exists(db::db_path() + suffix)) EXPECT_TRUE(QFile::copy(db::db_path() + suffix, copy + suffix));
    return copy;
}

void rename_over(const QString& from, const QString& to) {
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

class DataFileLogTest : public DbTest {};

TEST_F(DataFileLogTest, ACopyOfTheDataFileAloneHoldsEverySaveOnceTheProgramIsIdle) {
    db::IdleCheckpoint idle(conn, 50ms);
    add_partners(conn, 0, 30);
    ASSERT_TRUE(eventually([] { return log_size() == 0; })) << log_size();
    EXPECT_EQ(partners_in_a_copy_of_the_file_alone(tmp), 30);

    // A reader still on older pages holds the log; once it ends, the log goes.
    auto reader = db::get_read_only_connection(db::db_path());
    reader->exec("BEGIN");
    db::scalar(*reader, "SELECT COUNT(*) FROM partners");
    add_partners(conn, 30, 10);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(log_size(), 0);
    EXPECT_EQ(db::scalar(*reader, "SELECT COUNT(*) FROM partners WHERE code LIKE 'KH%'").toInt(), 30);
    reader->exec("COMMIT");
    ASSERT_TRUE(eventually([] { return log_size() == 0; })) << log_size();
    EXPECT_EQ(partners_in_a_copy_of_the_file_alone(tmp), 40);

    // A large transaction undone leaves its pages in the log: cut too.
    {
        db::Tx undone(conn);
        db::exec(conn,
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
                 "INSERT INTO partners (code, name) SELECT 'X' || i, hex(randomblob(2000)) FROM c");
    }
    ASSERT_TRUE(eventually([] { return log_size() == 0; })) << log_size();
}

TEST_F(DataFileLogTest, TheLastCheckpointIsMadeAsTheProgramCloses) {
    auto idle = std::make_unique<db::IdleCheckpoint>(conn, std::chrono::hours(1));
    add_partners(conn, 0, 5);
    EXPECT_GT(log_size(), 0);
    idle.reset();
    EXPECT_EQ(log_size(), 0);
    EXPECT_EQ(partners_in_a_copy_of_the_file_alone(tmp), 5);
}

// The log deleted, or another file put at its name, while the program has it
// open: the next save is refused and says so, and what was saved before is
// in the data file (a copy of it alone holds it).
TEST(DataFileLog, ALogTakenAwayRefusesTheNextSaveAndKeepsTheEarlierOnes) {
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> cases = {
        {"deleted", [](const QString& log) { ASSERT_TRUE(QFile::remove(log)); }},
        {"replaced",
         [](const QString& log) {
             ASSERT_TRUE(QFile::copy(log, log + ".other"));
             ASSERT_EQ(::rename((log + ".other").toLocal8Bit().constData(), log.toLocal8Bit().constData()), 0);
         }},
    };
    for (const auto& [label, take_away] : cases) {
        SCOPED_TRACE(label);
        testing_support::TempDb tmp;
        app_clock::set_now(QDateTime(QDate(2025, 1, 31), QTime(17, 45, 2)));
        db::Connection& conn = *tmp.conn;
        add_partners(conn, 0, 14);
        ASSERT_GT(log_size(), 0);
        const QString log = log_of(db::db_path());
        take_away(log);
        // The file put at the log's name is moved aside once the saves are in.
        const bool replaced = QFileInfo::exists(log);
        const QString aside = replaced ? log + ".tach_rieng_20250131_174502" : QString();
        EXPECT_EQ(testing_support::refusal_message([&] { add_partners(conn, 14, 1); }),
                  storage_errors::log_moved_message(log, true, aside));
        EXPECT_EQ(QFileInfo::exists(aside), replaced);
        EXPECT_FALSE(QFileInfo::exists(log));
        EXPECT_EQ(partners_in_a_copy_of_the_file_alone(tmp), 14);
    }
}

// A log replaced under the program by an older one (a copy put back by hand,
// a sync tool): the save is refused with every earlier save in the data
// file, and the old log is moved out of the log's name and named, so that
// the program killed then opens whole with every save at the next start.
TEST_F(DataFileLogTest, AnOldLogPutUnderTheProgramIsMovedAsideOnceTheSavesAreInTheFile) {
    app_clock::set_now(QDateTime(QDate(2025, 1, 31), QTime(17, 45, 2)));
    const QString log = log_of(db::db_path());
    add_partners(conn, 0, 300);
    ASSERT_EQ(db::checkpoint_log(conn), db::CheckpointResult::done);
    add_partners(conn, 300, 10);
    ASSERT_TRUE(QFile::copy(log, tmp.path("old-wal")));
    add_partners(conn, 310, 20);
    rename_over(tmp.path("old-wal"), log);

    const QString aside = log + ".tach_rieng_20250131_174502";
    EXPECT_EQ(testing_support::refusal_message([&] { add_partners(conn, 330, 1); }),
              storage_errors::log_moved_message(log, true, aside));
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_TRUE(QFileInfo::exists(aside));

    const QString killed = copy_as_a_kill_leaves_it(tmp.path("killed"));
    EXPECT_EQ(db::set_aside_foreign_log(killed), std::nullopt);
    EXPECT_EQ(partners_in(killed), 330);
}

// The idle checkpoint writes into the file the program opened and from its
// own log only. 150 saves, a backup, 150 more, idle, 30 more: the backup put
// at the data file's name within the idle second stays as it was (the next
// save is refused); an old log put at the log's name is never written in.
TEST_F(DataFileLogTest, TheIdleCheckpointWritesNothingIntoFilesPutAtTheNamesOfItsOwn) {
    const QString backup_folder = tmp.path("saves");
    for (const bool file_replaced : {true, false}) {
        SCOPED_TRACE(file_replaced ? "the data file replaced" : "the log replaced");
        testing_support::TempDb fresh;
        db::Connection& c = *fresh.conn;
        auto idle = std::make_unique<db::IdleCheckpoint>(c, 300ms);
        add_partners(c, 0, 150);
        QDir(backup_folder).removeRecursively();
        const QString backup = backup_restore::backup_database(c, backup_folder);
        add_partners(c, 150, 150);
        ASSERT_TRUE(eventually([] { return log_size() == 0; })) << log_size();
        add_partners(c, 300, 10);
        ASSERT_TRUE(QFile::copy(log_of(db::db_path()), fresh.path("old-wal")));
        add_partners(c, 310, 20);
        ASSERT_GT(log_size(), 0);
        if (file_replaced)
            rename_over(backup, db::db_path());
        else
            rename_over(fresh.path("old-wal"), log_of(db::db_path()));
        // Several idle seconds pass.
        std::this_thread::sleep_for(1500ms);
        EXPECT_FALSE(testing_support::refusal_message([&] { add_partners(c, 330, 1); }).isEmpty());
        if (file_replaced) {
            // The backup put there is whole, as it was made: after a kill
            // (the program's log, still beside it, is moved aside at the
            // next start), and once the program has closed (which moves
            // its log aside itself).
            const QString killed = copy_as_a_kill_leaves_it(fresh.path("killed"));
            EXPECT_TRUE(db::set_aside_foreign_log(killed).has_value());
            EXPECT_EQ(partners_in(killed), 150);
            idle.reset();
            fresh.conn.reset();
            EXPECT_FALSE(QFileInfo::exists(log_of(db::db_path())));
            EXPECT_EQ(partners_in(db::db_path()), 150);
        } else {
            // The file holds what the checkpoints wrote before, and the saves
            // since, which the refused save wrote from the program's own log.
            idle.reset();
            fresh.conn.reset();
            EXPECT_EQ(partners_in(db::db_path()), 330);
        }
    }
}

// At start, a log beside the data file is applied only when it is the
// file's own (a kill while saving); any other is moved aside, named, and the
// file opens as it is, whole.
TEST_F(DataFileLogTest, ALogBesideTheFileAtStartIsAppliedOnlyWhenItIsTheFilesOwn) {
    app_clock::set_now(QDateTime(QDate(2025, 1, 31), QTime(17, 45, 2)));
    auto whole = [&] { ASSERT_EQ(db::checkpoint_log(conn), db::CheckpointResult::done); };
    add_partners(conn, 0, 290);
    whole();
    const QString old_file = copy_as_a_kill_leaves_it(tmp.path("old_file"));  // whole at 290, no log
    add_partners(conn, 290, 10);
    // A copy of the folder made while saving: the file at 290, its log to 300.
    const QString stick = copy_as_a_kill_leaves_it(tmp.path("stick"));
    add_partners(conn, 300, 30);
    whole();
    add_partners(conn, 330, 5);
    // A kill now: the file at 330, its own log to 335.
    const QString killed = copy_as_a_kill_leaves_it(tmp.path("killed"));
    const QString newer_log = tmp.path("newer-wal");
    ASSERT_TRUE(QFile::copy(killed + "-wal", newer_log));

    // Another company's file with a log of its own.
    testing_support::TempDb other;
    db::exec(*other.conn, "UPDATE data_file_mark SET token = 'khac'");
    add_partners(*other.conn, 0, 3);
    const QString others_log = log_of(db::db_path());
    db::set_db_path(tmp.path("ketoan.db"));

    auto log_beside = [](const QString& file, const QString& log) {
        QFile::remove(file + "-wal");
        ASSERT_TRUE(QFile::copy(log, file + "-wal"));
    };
    struct Case {
        const char* label;
        QString file;
        std::function<void()> prepare;
        bool set_aside;
        int partners;
    };
    const std::vector<Case> cases = {
        {"its own log, after a kill", killed, [] {}, false, 335},
        {"today's whole file copied over the stick's, its old log beside", stick,
         [&] {
             ASSERT_TRUE(QFile::remove(stick));
             ASSERT_TRUE(QFile::copy(db::db_path(), stick));
         },
         true, 330},
        {"an old file beside a newer log", old_file, [&] { log_beside(old_file, newer_log); }, true, 290},
        {"another company's log", old_file, [&] { log_beside(old_file, others_log); }, true, 290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.prepare();
        const std::optional<QString> aside = db::set_aside_foreign_log(c.file);
        EXPECT_EQ(aside.has_value(), c.set_aside);
        if (aside) {
            EXPECT_EQ(*aside, c.file + "-wal.tach_rieng_20250131_174502");
            EXPECT_TRUE(QFileInfo::exists(*aside));
            EXPECT_FALSE(QFileInfo::exists(c.file + "-wal"));
            QFile::remove(*aside);
        }
        EXPECT_EQ(partners_in(c.file), c.partners);
    }

    // No log, an empty one, one that is no log: nothing to apply, nothing moved.
    const QString alone = copy_as_a_kill_leaves_it(tmp.path("alone"));
    QFile::remove(alone + "-wal");
    EXPECT_EQ(db::set_aside_foreign_log(alone), std::nullopt);
    for (const QByteArray& bytes : {QByteArray(), QByteArray(4096, 'x')}) {
        QFile log(alone + "-wal");
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(bytes);
        log.close();
        EXPECT_EQ(db::set_aside_foreign_log(alone), std::nullopt);
        EXPECT_TRUE(QFileInfo::exists(alone + "-wal"));
    }
}

// Every write transaction that changes rows counts one save in the data
// file's mark; one that changes nothing, or is undone, counts none.
TEST_F(DataFileLogTest, EverySaveIsCountedInTheFilesMark) {
    auto saves = [&] { return db::scalar(conn, "SELECT saves FROM data_file_mark WHERE id = 1").toLongLong(); };
    const QString token = db::scalar(conn, "SELECT token FROM data_file_mark").toString();
    EXPECT_EQ(token.size(), 32);
    const qint64 before = saves();
    add_partners(conn, 0, 3);
    EXPECT_EQ(saves(), before + 3);
    db::in_transaction(conn, [&] { db::scalar(conn, "SELECT COUNT(*) FROM partners"); });
    {
        db::Tx undone(conn);
        db::exec(conn, "DELETE FROM partners");
    }
    EXPECT_EQ(saves(), before + 3);
    // A copy of the file is the same books.
    const QString copy = backup_restore::backup_database(conn, tmp.path("saves"));
    EXPECT_EQ(db::scalar(*db::get_connection(copy), "SELECT token FROM data_file_mark").toString(), token);
}

}  // namespace

// The data file's log: the data file is whole once the program is idle, so
// that a copy of ketoan.db alone holds every save; a log taken away under
// the program stops the saves instead of losing them.
#include "core/backup_restore.h"
#include "core/data_file_guard.h"
#include "core/db_log.h"
#include "core/storage_errors.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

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

// Works on the copy of the books at `file` as the program does on its data
// file: `count` saves from partner `from` on, then the file made whole.
void work_on(const QString& file, int from, int count) {
    const QString data_file = db::db_path();
    db::set_db_path(file);
    {
        auto c = db::get_connection();
        add_partners(*c, from, count);
        EXPECT_EQ(db::checkpoint_log(*c), db::CheckpointResult::done);
    }
    db::set_db_path(data_file);
}

void copy_over(const QString& from, const QString& to) {
    ASSERT_TRUE(QFile::remove(to));
    ASSERT_TRUE(QFile::copy(from, to));
}

int partners_from(const QString& file, int from, int to) {
    auto c = db::get_connection(file);
    return db::scalar(*c,
                      "SELECT COUNT(*) FROM partners WHERE code LIKE 'KH%' "
                      "AND CAST(substr(code, 3) AS INTEGER) >= ? AND CAST(substr(code, 3) AS INTEGER) < ?",
                      {from, to})
        .toInt();
}

// Two copies of the same books that went their own ways: ketoan.db carried
// home alone and worked on there, while the office's copy saved on until a
// power cut left its log beside it; the home file copied back over the
// office's opens with the home saves, whatever the two counts, and the
// office's log is set aside and named. So does a backup copied by hand over
// ketoan.db beside a log a crash left, even one made at the very save the
// log continues. The office's file copied with its own log, and a file a
// checkpoint had partly written, still get their log.
TEST_F(DataFileLogTest, ALogIsAppliedOnlyToTheFileWhoseHistoryItContinues) {
    app_clock::set_now(QDateTime(QDate(2025, 1, 31), QTime(17, 45, 2)));
    auto whole = [&] { ASSERT_EQ(db::checkpoint_log(conn), db::CheckpointResult::done); };
    const QString aside_name = QStringLiteral("-wal.tach_rieng_20250131_174502");
    int next = 0;
    add_partners(conn, next, 20);
    next += 20;

    struct Copies {
        const char* label;
        int home, office;
    };
    for (const Copies& c : std::vector<Copies>{{"3 at home, 5 at the office", 3, 5},
                                               {"1 at home, 10 at the office", 1, 10},
                                               {"8 at home, 5 at the office", 8, 5}}) {
        SCOPED_TRACE(c.label);
        whole();
        const int before = partners_in(db::db_path());
        const QString home = tmp.path(QStringLiteral("home_%1_%2/ketoan.db").arg(c.home).arg(c.office));
        QDir().mkpath(QFileInfo(home).absolutePath());
        ASSERT_TRUE(QFile::copy(db::db_path(), home));
        const int office_from = next;
        add_partners(conn, office_from, c.office);
        next += c.office;
        const QString office =
            copy_as_a_kill_leaves_it(tmp.path(QStringLiteral("office_%1_%2").arg(c.home).arg(c.office)));
        const int home_from = next;
        work_on(home, home_from, c.home);
        next += c.home;
        copy_over(home, office);

        EXPECT_EQ(db::set_aside_foreign_log(office), office + aside_name);
        EXPECT_TRUE(QFileInfo::exists(office + aside_name));
        EXPECT_EQ(partners_in(office), before + c.home);
        EXPECT_EQ(partners_from(office, home_from, home_from + c.home), c.home);
        EXPECT_EQ(partners_from(office, office_from, office_from + c.office), 0);
    }

    // Backups copied by hand over ketoan.db beside what a crash left: one
    // made at the very save the log continues, and an earlier one.
    whole();
    const int at_backup = partners_in(db::db_path());
    const QString same = backup_restore::backup_database(conn, tmp.path("saves_same"));
    add_partners(conn, next, 2);
    next += 2;
    whole();
    const QString earlier_backup = backup_restore::backup_database(conn, tmp.path("saves_earlier"));
    const int at_earlier = partners_in(db::db_path());
    add_partners(conn, next, 4);
    next += 4;
    for (const auto& [label, backup, partners] :
         std::vector<std::tuple<const char*, QString, int>>{{"a backup of the log's first save", same, at_backup},
                                                            {"an earlier backup", earlier_backup, at_earlier}}) {
        SCOPED_TRACE(label);
        const QString crashed = copy_as_a_kill_leaves_it(tmp.path(QStringLiteral("by_hand_%1").arg(partners)));
        copy_over(backup, crashed);
        EXPECT_EQ(db::set_aside_foreign_log(crashed), crashed + aside_name);
        EXPECT_EQ(partners_in(crashed), partners);
    }

    // The office's file and its own log, copied together.
    const int now = partners_in(db::db_path());
    ASSERT_GT(log_size(), 0);
    const QString together = copy_as_a_kill_leaves_it(tmp.path("together"));
    EXPECT_EQ(db::set_aside_foreign_log(together), std::nullopt);
    EXPECT_EQ(partners_in(together), now);

    // A reader keeps the log from being cut: the checkpoint wrote the file
    // whole, and the saves since went on in the same log.
    whole();
    add_partners(conn, next, 2);
    next += 2;
    {
        auto reader = db::get_read_only_connection(db::db_path());
        reader->exec("BEGIN");
        db::scalar(*reader, "SELECT COUNT(*) FROM partners");
        int in_log = 0, copied = 0;
        ASSERT_EQ(sqlite3_wal_checkpoint_v2(conn.getHandle(), "main", SQLITE_CHECKPOINT_PASSIVE, &in_log, &copied),
                  SQLITE_OK);
        ASSERT_EQ(copied, in_log);
        add_partners(conn, next, 3);
        next += 3;
        const QString partly = copy_as_a_kill_leaves_it(tmp.path("partly"));
        reader->exec("COMMIT");
        EXPECT_EQ(partners_in_a_copy_of_the_file_alone(tmp), now + 2);
        EXPECT_EQ(db::set_aside_foreign_log(partly), std::nullopt);
        EXPECT_EQ(partners_in(partly), now + 5);
    }
}

// A data file of the release before the keys (its mark a token and a count
// of saves) gets its own log, also one that the first start of this release
// went on writing before a crash; a log of an earlier state of it is set
// aside as that release did.
TEST_F(DataFileLogTest, AFileOfTheReleaseBeforeTheKeysStillGetsItsOwnLog) {
    app_clock::set_now(QDateTime(QDate(2025, 1, 31), QTime(17, 45, 2)));
    auto whole = [&] { ASSERT_EQ(db::checkpoint_log(conn), db::CheckpointResult::done); };
    db::exec_script(conn,
                    "ALTER TABLE data_file_mark DROP COLUMN save_key;"
                    "ALTER TABLE data_file_mark DROP COLUMN prior_save_key;");
    add_partners(conn, 0, 10);
    whole();
    add_partners(conn, 10, 4);
    ASSERT_EQ(db::table_columns(conn, "data_file_mark"), QStringList({"id", "token", "saves"}));
    const QString crashed = copy_as_a_kill_leaves_it(tmp.path("crashed"));
    const QString old_log = tmp.path("old-wal");
    ASSERT_TRUE(QFile::copy(crashed + "-wal", old_log));
    EXPECT_EQ(db::set_aside_foreign_log(crashed), std::nullopt);
    EXPECT_EQ(partners_in(crashed), 14);

    // The file of 16 partners beside the log of its 10 to 14.
    whole();
    add_partners(conn, 14, 2);
    whole();
    const QString older = copy_as_a_kill_leaves_it(tmp.path("older"));
    QFile::remove(older + "-wal");
    ASSERT_TRUE(QFile::copy(old_log, older + "-wal"));
    EXPECT_TRUE(db::set_aside_foreign_log(older).has_value());
    EXPECT_EQ(partners_in(older), 16);

    // The first start of this release adds the keys and gives the mark one,
    // the saves go on; a crash then.
    db::exec_script(conn,
                    "ALTER TABLE data_file_mark ADD COLUMN save_key TEXT;"
                    "ALTER TABLE data_file_mark ADD COLUMN prior_save_key TEXT;");
    db::ensure_file_mark(conn);
    db::mark_unmarked_writes(conn);
    add_partners(conn, 16, 5);
    EXPECT_EQ(db::scalar(conn, "SELECT length(save_key) FROM data_file_mark").toInt(), 32);
    const QString upgrading = copy_as_a_kill_leaves_it(tmp.path("upgrading"));
    EXPECT_EQ(db::set_aside_foreign_log(upgrading), std::nullopt);
    EXPECT_EQ(partners_in(upgrading), 21);
}

// Every write transaction that changes rows marks one save in the data
// file's mark, with a key of its own; one that changes nothing, or is
// undone, marks none. A change of the file outside a save (the schema) is
// marked by the next transaction, or once the start has ended.
TEST_F(DataFileLogTest, EverySaveIsCountedInTheFilesMark) {
    auto mark = [&] {
        const db::Row r =
            *db::query_one(conn, "SELECT saves, save_key, prior_save_key FROM data_file_mark WHERE id = 1");
        return std::make_tuple(r.integer("saves"), r.text("save_key"), r.text("prior_save_key"));
    };
    auto saves = [&] { return std::get<0>(mark()); };
    const QString token = db::scalar(conn, "SELECT token FROM data_file_mark").toString();
    EXPECT_EQ(token.size(), 32);
    const qint64 before = saves();
    QStringList keys = {std::get<1>(mark())};
    for (int i = 0; i < 3; ++i) {
        add_partners(conn, i, 1);
        const auto [count, key, prior] = mark();
        EXPECT_EQ(count, before + i + 1);
        EXPECT_EQ(key.size(), 32);
        EXPECT_EQ(prior, keys.last());
        EXPECT_FALSE(keys.contains(key));
        keys << key;
    }
    db::in_transaction(conn, [&] { db::scalar(conn, "SELECT COUNT(*) FROM partners"); });
    {
        db::Tx undone(conn);
        db::exec(conn, "DELETE FROM partners");
    }
    EXPECT_EQ(mark(), std::make_tuple(before + 3, keys.last(), keys.at(keys.size() - 2)));

    // The schema changed outside a save: the next transaction marks it.
    db::exec_script(conn, "CREATE INDEX thu_idx ON partners (name)");
    EXPECT_EQ(std::get<1>(mark()), keys.last());
    db::in_transaction(conn, [&] { db::scalar(conn, "SELECT COUNT(*) FROM partners"); });
    EXPECT_EQ(saves(), before + 4);
    EXPECT_NE(std::get<1>(mark()), keys.last());
    db::exec_script(conn, "DROP INDEX thu_idx");
    db::mark_unmarked_writes(conn);
    EXPECT_EQ(saves(), before + 5);
    db::mark_unmarked_writes(conn);
    EXPECT_EQ(saves(), before + 5);

    // A copy the program makes is the same books, with a history of its own;
    // nothing of the copied file runs as the copy gets its key.
    db::exec_script(conn,
                    "CREATE TRIGGER hong AFTER UPDATE ON data_file_mark WHEN NEW.saves = OLD.saves "
                    "BEGIN DELETE FROM partners; END");
    const QString copy = backup_restore::backup_database(conn, tmp.path("saves"));
    auto c = db::get_connection(copy);
    EXPECT_EQ(db::scalar(*c, "SELECT COUNT(*) FROM partners").toInt(),
              db::scalar(conn, "SELECT COUNT(*) FROM partners").toInt());
    EXPECT_EQ(db::scalar(*c, "SELECT token FROM data_file_mark").toString(), token);
    EXPECT_EQ(db::scalar(*c, "SELECT saves FROM data_file_mark").toLongLong(), saves());
    EXPECT_EQ(db::scalar(*c, "SELECT prior_save_key FROM data_file_mark").toString(), std::get<1>(mark()));
    EXPECT_NE(db::scalar(*c, "SELECT save_key FROM data_file_mark").toString(), std::get<1>(mark()));
}

// The books ketoan.db holds at home: a copy of the office's file alone,
// carried on a stick, with `saves` saves made there by the program.
QString worked_on_at_home(const QString& stick, int saves) {
    const QString office = db::db_path();
    QDir().mkpath(QFileInfo(stick).absolutePath());
    EXPECT_TRUE(QFile::copy(office, stick));
    db::set_db_path(stick);
    {
        auto home = db::get_connection();
        for (int i = 0; i < saves; ++i)
            db::in_transaction(*home, [&] {
                db::exec(*home, "INSERT INTO partners (code, name) VALUES (?, 'nha')",
                         {QStringLiteral("NHA%1").arg(i)});
            });
    }
    db::set_db_path(office);
    return stick;
}

// Copies the bytes of `from` into the file at `to`, as a shell or a file
// manager copies over a file: the same file, truncated and written again.
void copy_into(const QString& from, const QString& to) {
    QFile source(from);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(fd);
}

QStringList codes_in(const QString& file) {
    auto c = db::get_connection(file);
    QStringList codes;
    for (const db::Row& r : db::query(*c, "SELECT code FROM partners ORDER BY code")) codes << r.text("code");
    return codes;
}

}  // namespace

// The books of the office, 10 saves; a copy carried home gets 3 saves there
// while the office's program stays open (4 saves more); the home file is
// then put over ketoan.db, copied into the same file or by a rename, with
// the program idle (its last checkpoint made), idle after a screen read the
// books, or within the second after a save. The next save is refused, as
// for a file renamed over the data file; nothing of the office's log goes
// into the home file, and the next start opens it whole with the home's
// saves. A copy that keeps the size and the time the program left is told
// by the file's mark.
TEST(DataFileChangedOutside, TheHomeFileCopiedOverTheOpenFileIsNeverMixedWithTheOfficesLog) {
    enum class How { copied_into, copied_keeping_time, renamed };
    enum class State { idle, read_after_idle, just_saved };
    for (const How how : {How::copied_into, How::copied_keeping_time, How::renamed})
        for (const State state : {State::idle, State::read_after_idle, State::just_saved}) {
            SCOPED_TRACE(static_cast<int>(how) * 10 + static_cast<int>(state));
            testing_support::TempDb tmp;
            app_clock::set_now(QDateTime(QDate(2025, 1, 31), QTime(17, 45, 2)));
            const QString office = db::db_path();
            auto idle = std::make_unique<db::IdleCheckpoint>(*tmp.conn, state == State::just_saved
                                                                            ? std::chrono::milliseconds(3600000)
                                                                            : std::chrono::milliseconds(50));
            add_partners(*tmp.conn, 0, 10);
            ASSERT_EQ(db::checkpoint_log(*tmp.conn), db::CheckpointResult::done);
            const QString home = worked_on_at_home(tmp.path("usb/ketoan.db"), 3);
            add_partners(*tmp.conn, 10, 4);
            if (state != State::just_saved) ASSERT_TRUE(eventually([] { return log_size() == 0; })) << log_size();
            if (state == State::read_after_idle)
                EXPECT_EQ(db::scalar(*tmp.conn, "SELECT COUNT(*) FROM partners WHERE code LIKE 'KH%'").toInt(), 14);
            EXPECT_FALSE(db::changed_outside(*tmp.conn));

            struct stat left {};
            ASSERT_EQ(::stat(QFile::encodeName(office).constData(), &left), 0);
            if (how == How::renamed) {
                rename_over(home, office);
            } else {
                copy_into(home, office);
                if (how == How::copied_keeping_time) {
                    // Within the clock's step of the last checkpoint, the same size.
                    struct stat now {};
                    ASSERT_EQ(::stat(QFile::encodeName(office).constData(), &now), 0);
                    ASSERT_EQ(now.st_size, left.st_size);
                    const struct timespec times[2] = {left.st_atim, left.st_mtim};
                    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(office).constData(), times, 0), 0);
                }
            }
            const QString moved =
                storage_errors::engine_message(SQLITE_READONLY_DBMOVED, office).value_or("<no message>");
            if (state != State::just_saved) {
                EXPECT_EQ(testing_support::refusal_message([&] { add_partners(*tmp.conn, 14, 1); }), moved);
                EXPECT_EQ(testing_support::refusal_message([&] { add_partners(*tmp.conn, 14, 1); }), moved);
            }
            // The program closes: its last checkpoint, its connection. A log
            // that holds saves is kept aside; nothing is left at the log's
            // name that the next opening would play.
            idle.reset();
            tmp.conn.reset();
            EXPECT_EQ(QFileInfo(log_of(office)).size(), 0);
            EXPECT_EQ(QDir(QFileInfo(office).absolutePath()).entryList({"ketoan.db-wal.tach_rieng_*"}).size(),
                      state == State::just_saved ? 1 : 0);

            // The next start opens the home's books, whole.
            db::set_aside_foreign_log(office);
            EXPECT_EQ(partners_in(office), 10);
            EXPECT_EQ(codes_in(office).filter("NHA").size(), 3);
            auto start = db::get_connection();
            EXPECT_EQ(db::scalar(*start, "PRAGMA integrity_check").toString(), "ok");
            EXPECT_NO_THROW(backup_restore::backup_database(*start, tmp.path("sao_luu")));
        }
}

// The program's own writes into the data file on one thread never look, to
// a save on another, like a file copied over it: an import on the second
// writing connection (its pages checkpointed by the engine after each
// commit, the file growing) and the idle checkpoint, while the window's
// connection saves. (Taken for a copy, every later save was refused and the
// log moved aside at the close, the file left half checkpointed.)
TEST(DataFileChangedOutside, TheProgramsOwnCheckpointOnAnotherThreadNeverRefusesASave) {
    testing_support::TempDb tmp;
    auto idle = std::make_unique<db::IdleCheckpoint>(*tmp.conn, 1ms);
    constexpr int IMPORTS = 8, ROWS = 3000;
    std::atomic<bool> done{false};
    std::string imported_message;
    std::thread import([&] {
        try {
            auto worker = db::get_worker_connection(*tmp.conn);
            for (int i = 0; i < IMPORTS; ++i)
                db::in_transaction(*worker, [&] {
                    db::exec(*worker,
                             "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
                             "INSERT INTO partners (code, name) SELECT ? || n, hex(randomblob(1000)) FROM c",
                             {ROWS, QStringLiteral("NK%1_").arg(i)});
                });
        } catch (const std::exception& e) {
            imported_message = e.what();
        }
        done = true;
    });
    int saves = 0;
    std::string saved_message;
    while (!done) {
        try {
            add_partners(*tmp.conn, saves, 1);
            ++saves;
        } catch (const std::exception& e) {
            saved_message = e.what();
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    import.join();
    EXPECT_EQ(imported_message, "");
    EXPECT_EQ(saved_message, "") << "after " << saves << " saves";
    EXPECT_FALSE(db::changed_outside(*tmp.conn));
    EXPECT_NO_THROW(add_partners(*tmp.conn, saves, 1));
    // The program closes; the next start opens every save, whole, and no
    // log was moved aside.
    idle.reset();
    tmp.conn.reset();
    EXPECT_EQ(db::set_aside_foreign_log(db::db_path()), std::nullopt);
    EXPECT_EQ(QDir(QFileInfo(db::db_path()).absolutePath()).entryList({"ketoan.db-wal.tach_rieng_*"}), QStringList{});
    auto start = db::get_connection();
    EXPECT_EQ(db::scalar(*start, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(db::scalar(*start, "SELECT COUNT(*) FROM partners WHERE code LIKE 'NK%'").toInt(), IMPORTS * ROWS);
    EXPECT_EQ(db::scalar(*start, "SELECT COUNT(*) FROM partners WHERE code LIKE 'KH%'").toInt(), saves + 1);
}

// The data file's log: the data file is whole once the program is idle, so
// that a copy of ketoan.db alone holds every save; a log taken away under
// the program stops the saves instead of losing them.
#include "core/db_log.h"
#include "core/storage_errors.h"
#include "support.h"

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
        db::Connection& conn = *tmp.conn;
        add_partners(conn, 0, 14);
        ASSERT_GT(log_size(), 0);
        take_away(log_of(db::db_path()));
        EXPECT_EQ(testing_support::refusal_message([&] { add_partners(conn, 14, 1); }),
                  storage_errors::log_moved_message(log_of(db::db_path()), true));
        EXPECT_EQ(partners_in_a_copy_of_the_file_alone(tmp), 14);
    }
}

}  // namespace

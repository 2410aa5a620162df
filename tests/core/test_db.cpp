/*
 * Runs the database layer against real SQLite files: transaction guards, row reading, settings,
 * the period lock, the audit log and the place of the data file. The DbTest cases work on the
 * fixture's open connection `conn`, while the PathTest cases point the environment into a
 * temporary folder and open connections themselves. There the order matters: the environment comes
 * first, then the database and legacy paths, and init_db last, since it acts on what they hold.
 * The tests of rights at the end change the session between calls to the same setters.
 */
#include "core/db.h"
#include "core/db_credentials.h"
#include "core/db_numbering.h"
#include "core/errors.h"
#include "core/private_files.h"
#include "file_modes.h"
#include "support.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

using testing_support::DbTest;
using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::set_mode;

namespace {

// Gives the first value of a query as a number. A value that does not convert reads as 0, so a
// check for 0 is worth something only with a query that surely returns a number, such as COUNT.
qint64 count(db::Connection& conn, const QString& sql, const db::Params& p = {}) {
    return db::scalar(conn, sql, p).toLongLong();
}

// ---------------------------------------------------------------- transaction guard

TEST_F(DbTest, TxCommitsOnceAndRollsBackOnFailure) {
    {
        // The block ends the guard before the checks below, so they see what is stored after its
        // destructor has run and not the state inside the transaction.
        db::Tx tx(conn);
        db::exec(conn, "INSERT INTO settings (key, value) VALUES ('a', '1')");
        tx.commit();
    }
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM settings WHERE key='a'"), 1);
    EXPECT_FALSE(db::in_open_transaction(conn));

    // The exception has to come out of in_transaction unchanged, after the rollback: the caller
    // learns of the refusal, and the connection is ready for the next operation.
    EXPECT_THROW(db::in_transaction(conn,
                                    [&] {
                                        db::exec(conn, "INSERT INTO settings (key, value) VALUES ('b', '1')");
                                        throw RefusalError("no");
                                    }),
                 RefusalError);
    EXPECT_FALSE(db::in_open_transaction(conn));
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM settings WHERE key='b'"), 0);
}

TEST_F(DbTest, NestedTxIsASavepointAndOuterFailureUndoesAll) {
    // An inner operation that fails is undone alone; the outer one goes on.
    {
        db::Tx outer(conn);
        db::exec(conn, "INSERT INTO settings (key, value) VALUES ('outer', '1')");
        // The inner guard lives inside the try block, so unwinding destroys it before the handler
        // is entered. Its savepoint is undone at that point, and the row 'outer' written before it
        // stays pending.
        try {
            db::Tx inner(conn);
            EXPECT_TRUE(inner.nested());
            db::exec(conn, "INSERT INTO settings (key, value) VALUES ('inner', '1')");
            throw RefusalError("inner fails");
        } catch (const RefusalError&) {
        }
        db::set_setting(conn, "committed_inside", "x");  // a setter inside commits only with the outer
        outer.commit();
    }
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM settings WHERE key IN ('outer','committed_inside')"), 2);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM settings WHERE key='inner'"), 0);

    // An outer failure after a successful inner operation undoes both.
    {
        // Nothing commits here, so leaving the block rolls back. The setter's own guard has
        // finished successfully by then, but as a nested one it has made nothing permanent.
        db::Tx outer(conn);
        db::set_setting(conn, "k2", "v");
    }
    EXPECT_FALSE(db::has_setting(conn, "k2"));
}

TEST_F(DbTest, RolledBackKeepsNothingOfItsWorkButWhatItReturns) {
    db::Tx outer(conn);
    db::exec(conn, "INSERT INTO settings (key, value) VALUES ('outer', '1')");
    // The count is taken inside the callback, before the rollback, so it sees both 'outer' and
    // 'tried' and gives 2. The number outlives the rows it was counted from.
    const qint64 seen = db::rolled_back(conn, [&] {
        db::exec(conn, "INSERT INTO settings (key, value) VALUES ('tried', '1')");
        return count(conn, "SELECT COUNT(*) FROM settings WHERE key IN ('outer', 'tried')");
    });
    EXPECT_EQ(seen, 2);
    // A callback that throws is undone in the same way and its exception passes on. The outer
    // transaction survives both calls, which the commit below proves by storing 'outer'.
    EXPECT_THROW(db::rolled_back(conn,
                                 [&] {
                                     db::exec(conn, "INSERT INTO settings (key, value) VALUES ('refused', '1')");
                                     throw RefusalError("no");
                                 }),
                 RefusalError);
    outer.commit();
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM settings WHERE key = 'outer'"), 1);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM settings WHERE key IN ('tried', 'refused')"), 0);

    // Alone, it begins and rolls back a transaction of its own.
    db::rolled_back(conn, [&] { db::set_setting(conn, "alone", "x"); });
    EXPECT_FALSE(db::has_setting(conn, "alone"));
    EXPECT_FALSE(db::in_open_transaction(conn));
}

// Makes the next step of a statement on `conn` end as a full disk or an I/O
// error ends it: interrupted, with the whole transaction rolled back by the
// engine itself.
class EngineRollbackOnNextStep {
public:
    // SQLite calls the progress handler after each virtual machine instruction, and a result other
    // than 0 interrupts the running statement. This holds for whatever runs on the connection
    // while the object lives, so keep its scope down to the one step that is to fail.
    explicit EngineRollbackOnNextStep(db::Connection& conn) : conn_(conn) {
        sqlite3_progress_handler(
            conn_.getHandle(), 1, [](void*) { return 1; }, nullptr);
    }
    // Takes the handler off again. Left in place, it would also interrupt the statements that the
    // guards and the checks run afterwards.
    ~EngineRollbackOnNextStep() { sqlite3_progress_handler(conn_.getHandle(), 0, nullptr, nullptr); }

private:
    db::Connection& conn_;
};

TEST_F(DbTest, EngineRollbackUnderNestedGuardsLeavesNothingStored) {
    {
        db::Tx outer(conn);
        db::exec(conn, "INSERT INTO settings (key, value) VALUES ('first_half', '1')");
        try {
            db::Tx inner(conn);
            db::exec(conn, "INSERT INTO settings (key, value) VALUES ('inner', '1')");
            SQLite::Statement stmt(conn, "INSERT INTO settings (key, value) VALUES ('failing', '1')");
            // The order of these declarations matters. The statement is prepared before the
            // handler is set, so the failure falls on its step; and as the last object made, the
            // handler is the first removed, before the inner guard ends.
            EngineRollbackOnNextStep rollback(conn);
            stmt.exec();
            inner.commit();
            FAIL() << "the statement was not interrupted";
        } catch (const SQLite::Exception&) {
            // a caller that handles the failure and goes on with its operation
        }
        ASSERT_FALSE(db::in_open_transaction(conn));  // the engine rolled everything back

        // The outer guard still exists, but the engine has no transaction any more. A plain write
        // would now be committed on its own, storing the second half of an operation whose first
        // half is gone, so it has to be refused.
        EXPECT_THROW(db::exec(conn, "INSERT INTO settings (key, value) VALUES ('second_half', '1')"),
                     db::TransactionLostError);
        // A setter opens a guard of its own. With no transaction open in the engine, that guard
        // could take itself for the outermost one and commit, so this path is checked apart from
        // the plain statement.
        EXPECT_THROW(db::set_setting(conn, "through_a_guard", "1"), db::TransactionLostError);
        EXPECT_THROW(db::exec_script(conn, "INSERT INTO settings (key, value) VALUES ('script', '1')"),
                     db::TransactionLostError);
        EXPECT_TRUE(db::transaction_lost(conn));
        // The commit has to fail as well, or the caller would take the operation for saved
        // although its first rows were rolled back.
        EXPECT_THROW(outer.commit(), db::TransactionLostError);
    }
    // The six keys cover each way a row could have slipped through: written before the failure,
    // inside the nested guard, by the failing statement itself, and by the three refused calls
    // after it.
    EXPECT_EQ(count(conn,
                    "SELECT COUNT(*) FROM settings WHERE key IN "
                    "('first_half','inner','failing','second_half','through_a_guard','script')"),
              0);

    // The mark ends with the outermost guard: the next operation works.
    EXPECT_FALSE(db::transaction_lost(conn));
    // The same setter that was refused above now succeeds on the same connection, so the caller
    // need not open a new one after such a failure.
    db::set_setting(conn, "next_operation", "1");
    EXPECT_TRUE(db::has_setting(conn, "next_operation"));
}

// The data file keeps a write-ahead log: a read under way on a connection of
// its own (a report load) never holds up a save. The save runs with no
// patience at all, so any wait for the reader would fail it at once.
TEST_F(DbTest, AReadUnderWayOnAnotherConnectionNeverHoldsUpASave) {
    EXPECT_EQ(db::scalar(conn, "PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(db::scalar(conn, "PRAGMA synchronous").toInt(), 2);  // every commit reaches the disk
    db::set_setting(conn, "before", "1");

    auto reader = db::get_read_only_connection(db::db_path());
    // Preparing the statement does not yet fix what it sees; its first step does. The row 'before'
    // must therefore be stored before that step, and the two saves must come after it.
    SQLite::Statement reading(*reader, "SELECT key FROM settings ORDER BY key");
    ASSERT_TRUE(reading.executeStep());  // the read has begun and holds its view

    // This replaces whatever waiting the connection was set up with, so a lock held by the reader
    // would show up at once as an exception.
    sqlite3_busy_timeout(conn.getHandle(), 0);
    EXPECT_NO_THROW(db::set_setting(conn, "saved_during_read", "1"));
    EXPECT_NO_THROW(db::in_transaction(conn, [&] { db::exec(conn, "DELETE FROM settings WHERE key = 'before'"); }));

    // The read goes on over the view it began with; the next one sees the saves.
    QStringList seen{QString::fromUtf8(reading.getColumn(0).getText())};
    while (reading.executeStep()) seen << QString::fromUtf8(reading.getColumn(0).getText());
    // The delete of 'before' is already committed here, yet the reader still lists the key, and
    // the key saved meanwhile is absent: one read never mixes two states.
    EXPECT_TRUE(seen.contains("before"));
    EXPECT_FALSE(seen.contains("saved_during_read"));
    // While this statement is active, the reader's connection keeps its old view, and the counts
    // below would still be taken from it. The reset ends that read, so the next query starts from
    // the latest commit.
    reading.reset();
    EXPECT_EQ(count(*reader, "SELECT COUNT(*) FROM settings WHERE key = 'saved_during_read'"), 1);
    EXPECT_EQ(count(*reader, "SELECT COUNT(*) FROM settings WHERE key = 'before'"), 0);
}

// Two connections save a voucher at the same moment, each numbering it
// inside its own transaction.
TEST_F(DbTest, TwoConnectionsSavingAtOnceAreBothStoredWithDifferentNumbers) {
    // The fixed day gives the numbers checked at the end their middle part: 2024 and March make
    // "2403" in "PT2403001".
    app_clock::set_today(QDate(2024, 3, 5));
    // Numbers and stores a voucher on `c`, inside the caller's transaction.
    auto number_and_store = [](db::Connection& c) {
        const QString no = db::next_voucher_no(c, "PT");
        db::exec(c,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                 "VALUES (?, '2024-03-05', 'PT', 'Thu tiền')",
                 {no});
        return no;
    };
    // The number is worked out and the row stored under one guard. If the two were separate,
    // another connection could read the same highest number in between.
    auto save = [&](db::Connection& c) {
        db::Tx tx(c);
        const QString no = number_and_store(c);
        tx.commit();
        return no;
    };

    // The second connection's wait for the lock is observed instead of timed:
    // its busy handler says that it waits and holds on until the first has
    // committed.
    struct Sync {
        // The mutex covers all three flags. The busy handler sets `waiting`, the worker sets
        // `finished` when it ends, and the main thread sets `first_committed`; each change is
        // followed by a notify, because the other side may be asleep on it.
        std::mutex m;
        std::condition_variable cv;
        bool waiting = false, finished = false, first_committed = false;
    } sync;
    // This connection is the worker's. A connection has one busy handler, so the one set here
    // takes the place of its usual timeout, and it keeps a pointer to `sync`, which is declared
    // earlier and so outlives it.
    auto second = db::get_connection();
    sqlite3_busy_handler(
        second->getHandle(),
        [](void* p, int tries) {
            auto* s = static_cast<Sync*>(p);
            std::unique_lock lock(s->m);
            s->waiting = true;
            s->cv.notify_all();
            s->cv.wait(lock, [&] { return s->first_committed; });
            // A result of 1 makes SQLite try for the lock again, and 0 makes it give up with a
            // busy error. Once the first has committed, the wait above returns at once, so the
            // limit of 1000 keeps a lock that is never freed from looping for ever.
            return tries < 1000 ? 1 : 0;
        },
        &sync);

    // The first voucher is stored but not committed before the worker starts, so the second save
    // is bound to meet an operation under way.
    db::Tx first(conn);
    const QString first_no = number_and_store(conn);

    QString second_no, second_error;
    std::thread worker([&] {
        // An exception that leaves a thread's function ends the whole process. Its text is carried
        // out instead and compared with the empty text after the join.
        try {
            second_no = save(*second);
        } catch (const std::exception& e) {
            second_error = QString::fromUtf8(e.what());
        }
        std::lock_guard lock(sync.m);
        // Set on success and on failure alike, so that the main thread also wakes when the worker
        // ended without ever having waited for the lock.
        sync.finished = true;
        sync.cv.notify_all();
    });
    {
        std::unique_lock lock(sync.m);
        sync.cv.wait(lock, [&] { return sync.waiting || sync.finished; });
    }
    // A failed commit is turned into a flag instead of leaving the test here: the worker may be
    // blocked in its busy handler, and destroying a thread that was not joined ends the process.
    const bool committed = [&] {
        try {
            first.commit();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }();
    {
        // Done even when the commit failed, since the handler waits for this flag with no time
        // limit and the join below would otherwise never return. Setting it under the mutex keeps
        // the wake-up from being missed.
        std::lock_guard lock(sync.m);
        sync.first_committed = true;
    }
    sync.cv.notify_all();
    worker.join();

    EXPECT_TRUE(committed);
    EXPECT_EQ(second_error, "");
    // The second number follows the first, so it was worked out after the first commit and not
    // from a view taken before the wait. Two equal numbers would mean that the numbering ran
    // outside the lock.
    EXPECT_EQ(first_no, "PT2403001");
    EXPECT_EQ(second_no, "PT2403002");
    EXPECT_EQ(count(conn, "SELECT COUNT(DISTINCT voucher_no) FROM vouchers WHERE voucher_no LIKE 'PT2403%'"), 2);
}

TEST_F(DbTest, RowsReadByNameAndPosition) {
    // An empty QVariant is bound as NULL. The row is then read with its NULL column next to a real
    // and a whole number, which the query supplies as constants.
    db::exec(conn, "INSERT INTO settings (key, value) VALUES (?, ?)", {QStringLiteral("k"), QVariant()});
    auto row = db::query_one(conn, "SELECT key, value, 2.5 AS r, 7 AS i FROM settings WHERE key=?", {"k"});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("key"), "k");
    EXPECT_TRUE(row->is_null("value"));
    // NULL reads as no value at all, which keeps it apart from a stored empty text.
    EXPECT_EQ(row->opt_text("value"), std::nullopt);
    EXPECT_DOUBLE_EQ(row->real("r"), 2.5);
    EXPECT_EQ(row->integer("i"), 7);
    EXPECT_EQ((*row)[0].toString(), "k");
    // A column name that the query does not have throws instead of giving an empty value, so a
    // misspelt name cannot pass for NULL.
    EXPECT_THROW((*row)["missing"], std::out_of_range);
    EXPECT_EQ(row->columns(), QStringList({"key", "value", "r", "i"}));
}

TEST_F(DbTest, StreamedRowsComeOneByOneAndStopWhenAsked) {
    // Two statements in one call, so it goes through exec_script. The recursive part counts from 1
    // to 50 and fills the table with those numbers.
    db::exec_script(conn,
                    "CREATE TABLE n (v INTEGER); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                    "FROM c WHERE i < 50) INSERT INTO n SELECT i FROM c;");
    QList<qint64> seen;
    // The bound 45 leaves the rows 46 to 50, hence 5. A callback that returns nothing gets the
    // rows to the end.
    EXPECT_EQ(db::query_each(conn, "SELECT v FROM n WHERE v > ? ORDER BY v", {45},
                             [&](const db::Row& r) { seen << r.integer("v"); }),
              5);
    EXPECT_EQ(seen, (QList<qint64>{46, 47, 48, 49, 50}));

    seen.clear();
    // A callback that returns bool stops the reading with false. On the third row the list has 3
    // entries, 3 < 3 is false, and that row still counts as handed over, so the result is 3.
    const qint64 handed = db::query_each(conn, "SELECT v FROM n ORDER BY v", {}, [&](const db::Row& r) {
        seen << r.integer("v");
        return seen.size() < 3;
    });
    EXPECT_EQ(handed, 3);
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3}));
    // Runs after the read that was cut short, on the same connection and table, to show that an
    // early stop does not get in the way of the next query.
    EXPECT_EQ(db::query(conn, "SELECT v FROM n WHERE v <= 2 ORDER BY v").size(), 2u);
}

TEST(Placeholders, MarksForListsAndRows) {
    // No entries give an empty text, which SQLite accepts between the brackets of IN as a list
    // that matches nothing. The form with a second argument brackets the marks in groups, as the
    // VALUES of several rows need them.
    EXPECT_EQ(db::placeholders(0), "");
    EXPECT_EQ(db::placeholders(1), "?");
    EXPECT_EQ(db::placeholders(3), "?,?,?");
    EXPECT_EQ(db::placeholders(0, 2), "");
    EXPECT_EQ(db::placeholders(2, 2), "(?,?),(?,?)");
}

TEST_F(DbTest, PlaceholdersBindTheListAfterEarlierParameters) {
    // Pasted into the SQL, this key would close the quote and make the condition true for all
    // rows. Bound as a parameter, it is a key like the others and finds its own row alone.
    const QString odd = QStringLiteral("x') OR 1=1 --");
    for (const QString& key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), odd})
        db::set_setting(conn, key, QStringLiteral("v"));
    db::Params params{QStringLiteral("v")};
    const QStringList keys{QStringLiteral("c"), odd, QStringLiteral("missing")};
    // The call returns the marks and also appends the keys to `params`. Parameters whose marks
    // stand earlier in the SQL must therefore be in the list already, here the "v" for `value =
    // ?`.
    const QString marks = db::placeholders(keys, params);
    EXPECT_EQ(marks, "?,?,?");
    EXPECT_EQ(params, (db::Params{QStringLiteral("v"), QStringLiteral("c"), odd, QStringLiteral("missing")}));
    QStringList found;
    for (const db::Row& row : db::query(
             conn, QStringLiteral("SELECT key FROM settings WHERE value = ? AND key IN (%1) ORDER BY key").arg(marks),
             params))
        found << row.text("key");
    // The keys 'a' and 'b' have the same value but were not asked for, and 'missing' was asked for
    // but is not stored, so two rows remain, in key order.
    EXPECT_EQ(found, (QStringList{QStringLiteral("c"), odd}));
}

TEST_F(DbTest, VietnameseTextRoundTrips) {
    // The name has letters outside Latin-1, such as "ư" and "ạ", so a conversion through a
    // narrower character set on the way in or out would change it.
    const QString name = QStringLiteral("Công ty TNHH Thương mại Đức Phát");
    db::set_setting(conn, "company_name", name);
    EXPECT_EQ(db::get_setting(conn, "company_name"), name);
}

// ---------------------------------------------------------------- settings

TEST_F(DbTest, SettingsDefaultsWriteNothing) {
    // The fiscal year has no fixed default: with nothing stored it is the year of the
    // application's clock, here 2031.
    app_clock::set_today(QDate(2031, 5, 2));
    EXPECT_EQ(db::get_font_size(conn), 10);
    EXPECT_EQ(db::get_search_recent_limit(conn), 50);
    EXPECT_EQ(db::get_fiscal_year(conn), 2031);
    EXPECT_EQ(db::get_current_username(conn), std::nullopt);
    // Reading a default must not store it. A stored fiscal year, for one, would stay at 2031 when
    // the clock moves on.
    EXPECT_EQ(count(conn,
                    "SELECT COUNT(*) FROM settings WHERE key IN "
                    "('font_size','search_recent_limit','fiscal_year','current_username')"),
              0);
}

TEST_F(DbTest, SettersClampAndReturnStoredValue) {
    // The font size is held to 8 through 20: 25 is stored as 20 and 3 as 8, while the two bounds
    // pass unchanged. The setter returns what it stored, so a caller can show the real value.
    const std::tuple<int, int> font[] = {{25, 20}, {3, 8}, {12, 12}, {8, 8}, {20, 20}};
    for (const auto& [in, out] : font) {
        EXPECT_EQ(db::set_font_size(conn, in), out);
        EXPECT_EQ(db::get_font_size(conn), out);
    }
    // The same rule with the bounds 10 and 1000: 5 becomes 10, and 5000 becomes 1000.
    const std::tuple<int, int> limit[] = {{5, 10}, {5000, 1000}, {200, 200}};
    for (const auto& [in, out] : limit) {
        EXPECT_EQ(db::set_search_recent_limit(conn, in), out);
        EXPECT_EQ(db::get_search_recent_limit(conn), out);
    }
    // Five calls for the same key leave one row, so a setter replaces the value and does not add
    // another.
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM settings WHERE key='font_size'"), 1);

    db::set_setting(conn, "font_size", "30");  // stored by other means: not clamped on read
    EXPECT_EQ(db::get_font_size(conn), 30);

    // A stored year wins over the clock: with the date moved to 2027, the answer stays 2025.
    db::set_fiscal_year(conn, 2025);
    app_clock::set_today(QDate(2027, 1, 1));
    EXPECT_EQ(db::get_fiscal_year(conn), 2025);

    db::set_current_username(conn, "ketoan1");
    EXPECT_EQ(db::get_current_username(conn), QString("ketoan1"));
}

TEST_F(DbTest, NonNumericSettingsReadAsDefaults) {
    app_clock::set_today(QDate(2026, 12, 17));
    // Text that is not a whole number counts as no setting. "12.5" gives the default 50 and is not
    // cut to 12, and the empty year falls back to the clock's 2026.
    db::set_setting(conn, "font_size", "lớn");
    db::set_setting(conn, "fiscal_year", "");
    db::set_setting(conn, "search_recent_limit", "12.5");
    EXPECT_EQ(db::get_font_size(conn), 10);
    EXPECT_EQ(db::get_fiscal_year(conn), 2026);
    EXPECT_EQ(db::get_search_recent_limit(conn), 50);
}

// ---------------------------------------------------------------- period lock

TEST_F(DbTest, PeriodLock) {
    // With no lock ever set, even a very old date is open.
    EXPECT_EQ(db::get_locked_until(conn), std::nullopt);
    EXPECT_FALSE(db::is_date_locked(conn, "1900-01-01"));

    db::set_locked_until(conn, "2024-03-31");
    // The lock includes its own day: 31 March is locked and 1 April is open. An empty date counts
    // as locked, so an entry without a date does not get past the lock.
    const std::pair<const char*, bool> cases[] = {
        {"2024-03-31", true}, {"2023-12-31", true}, {"2024-04-01", false}, {"", true}};
    for (const auto& [d, locked] : cases) EXPECT_EQ(db::is_date_locked(conn, d), locked) << d;

    // Opening the period stores an empty text and does not remove the setting. "Never set" and
    // "opened again" can thus be told apart on reading, and neither locks a date.
    db::set_locked_until(conn, "");
    EXPECT_EQ(db::get_locked_until(conn), QString(""));
    EXPECT_FALSE(db::is_date_locked(conn, "2024-03-31"));
}

TEST_F(DbTest, PeriodLockTakesOnlyARealDateInItsStoredForm) {
    // A valid lock is in place first, so that each refused text below can also be shown to have
    // left it as it was.
    db::set_locked_until(conn, "2024-01-31");
    // These fail for different reasons: another order or separator, missing zeros, days that do
    // not exist (2023 has no 29 February), blanks that are not trimmed, full-width digits, and
    // plain words.
    for (const char* text : {"31/01/2024", "2024-1-31", "2024-02-30", "2023-02-29", "2024-13-01", " 2024-01-31",
                             "2024-01-31 ", "20240131", "2024/01/31", "２０２４-01-31", "khóa"}) {
        EXPECT_THROW(db::set_locked_until(conn, QString::fromUtf8(text)), RefusalError) << text;
        EXPECT_EQ(db::get_locked_until(conn), QString("2024-01-31")) << text;
    }
    EXPECT_FALSE(db::is_date_locked(conn, "2024-02-01"));
    // The same day of the month that was refused for 2023 is taken for 2024, a leap year, so the
    // check follows the calendar and not just the form.
    db::set_locked_until(conn, "2024-02-29");
    EXPECT_EQ(db::get_locked_until(conn), QString("2024-02-29"));
}

// ---------------------------------------------------------------- audit log

TEST_F(DbTest, AuditLogFiltersAndOrder) {
    // Gives three rows in this order: INSERT by a, DELETE by a, INSERT by b. The counts for "a"
    // (2) and for "a" with INSERT (1) follow from it.
    for (int i = 0; i < 3; ++i)
        db::exec(conn, "INSERT INTO audit_log (action, table_name, username) VALUES (?, 'vouchers', ?)",
                 {i == 1 ? "DELETE" : "INSERT", i == 2 ? "b" : "a"});
    // The filter holds the row limit, then the user, then the action. An empty text filters
    // nothing, just like the missing values further down, and the newest row comes first.
    auto all = db::get_audit_log(conn, {500, QString(""), QString("")});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_GT(all[0].integer("id"), all[1].integer("id"));
    EXPECT_EQ(db::get_audit_log(conn, {500, QString("a"), std::nullopt}).size(), 2u);
    EXPECT_EQ(db::get_audit_log(conn, {500, QString("a"), QString("INSERT")}).size(), 1u);
    EXPECT_EQ(db::get_audit_log(conn, {2, std::nullopt, std::nullopt}).size(), 2u);

    // The users' names once each in byte order, none for rows without one;
    // a filtered page is the newest of its rows.
    for (const auto& [action, user] : std::vector<std::pair<QString, QVariant>>{
             {"INSERT", "B"}, {"REJECT", QVariant()}, {"INSERT", "a"}, {"DELETE", "a"}})
        db::exec(conn, "INSERT INTO audit_log (action, table_name, username) VALUES (?, 'vouchers', ?)",
                 {action, user});
    // Byte order puts the capital "B" before "a" and "b". The row without a user adds no entry,
    // and "a" appears once although it has four rows.
    EXPECT_EQ(db::get_audit_log_usernames(conn), (std::vector<QString>{"B", "a", "b"}));
    const auto ids = [](const std::vector<db::Row>& rows) {
        std::vector<qint64> out;
        for (const db::Row& r : rows) out.push_back(r.integer("id"));
        return out;
    };
    // The list runs from newest to oldest, so its last entry is the first row written. The seven
    // rows then have the ids first + 0 to first + 6, in the order of the two loops.
    const qint64 first = all.back().integer("id");
    EXPECT_EQ(ids(db::get_audit_log(conn, {2, QString("a"), std::nullopt})),
              (std::vector<qint64>{first + 6, first + 5}));
    // The filter works before the limit. The five newest rows are first + 2 to first + 6, so a
    // limit applied first would lose the older DELETE at first + 1.
    EXPECT_EQ(ids(db::get_audit_log(conn, {5, std::nullopt, QString("DELETE")})),
              (std::vector<qint64>{first + 6, first + 1}));
    EXPECT_EQ(ids(db::get_audit_log(conn, {5, std::nullopt, QString("REJECT")})), std::vector<qint64>{first + 4});
}

// ---------------------------------------------------------------- data folder and legacy copy

class PathTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so the values are kept here and put back by
    // TearDown; otherwise later tests would look for their data in a temporary folder that is
    // gone.
    void SetUp() override {
        old_appdata = qgetenv("APPDATA");
        old_home = qgetenv("HOME");
    }
    void TearDown() override {
        qputenv("APPDATA", old_appdata);
        qputenv("HOME", old_home);
        db::set_legacy_db_path(QString());
    }
    QByteArray old_appdata, old_home;
    QTemporaryDir dir;
};

TEST_F(PathTest, DataFolderFromAppdataOrHome) {
    // APPDATA comes first when it is set. Asking for the folder also creates it, which the check
    // of isDir relies on.
    qputenv("APPDATA", dir.filePath("roaming").toLocal8Bit());
    EXPECT_EQ(db::data_dir(), dir.filePath("roaming/PALVERO"));
    EXPECT_TRUE(QFileInfo(dir.filePath("roaming/PALVERO")).isDir());

    // An empty APPDATA counts as not set. XDG_DATA_HOME is emptied too, so that the folder is
    // worked out from HOME and not from the settings of the account running the test.
    qputenv("APPDATA", "");
    qputenv("XDG_DATA_HOME", "");
    qputenv("HOME", dir.filePath("home").toLocal8Bit());
    EXPECT_EQ(db::data_dir(), dir.filePath("home/.local/share/PALVERO"));
    EXPECT_TRUE(QFileInfo(db::data_dir()).isDir());
}

TEST_F(PathTest, DataFolderAndDatabaseFileAreTheOwnersAloneWhateverTheUmask) {
    // Fixes the mask for this test, so that the modes found below come from the code and not from
    // a stricter mask of the account that runs it.
    ScopedUmask umask_022;
    qputenv("APPDATA", dir.filePath("roaming").toLocal8Bit());
    const QString data = db::data_dir();
    EXPECT_EQ(mode_of(data), 0700u);
    set_mode(data, 0755);  // as an older version made it
    // Called for its effect: a folder that already exists is narrowed again, not just a new one.
    db::data_dir();
    EXPECT_EQ(mode_of(data), 0700u);

    db::set_db_path(db::default_db_path());
    db::init_db();
    EXPECT_EQ(mode_of(db::db_path()), 0600u);
    {
        auto c = db::get_connection();
        // The two side files exist while a connection is open and SQLite removes them when the
        // last one closes, so their modes are read inside the block, after a write.
        db::Tx tx(*c);
        db::exec(*c, "INSERT INTO settings (key, value) VALUES ('x', 'y')");
        // The engine's log and its index hold pages of the file: they are as private.
        EXPECT_EQ(mode_of(db::db_path() + "-wal"), 0600u);
        EXPECT_EQ(mode_of(db::db_path() + "-shm"), 0600u);
    }

    // A file that others could read is narrowed when it is opened.
    set_mode(db::db_path(), 0644);
    // The connection itself is not needed and closes at once; opening it is what narrows the file.
    db::get_connection();
    EXPECT_EQ(mode_of(db::db_path()), 0600u);
}

TEST_F(PathTest, LegacyDatabaseIsCopiedOnceWithItsTimestamp) {
    ScopedUmask umask_022;
    qputenv("APPDATA", dir.filePath("appdata").toLocal8Bit());
    QDir().mkpath(dir.filePath("program"));
    const QString legacy = dir.filePath("program/ketoan.db");
    db::set_legacy_db_path(legacy);
    {
        // The block closes this connection before the file's mode is changed and the copy is made,
        // so the legacy file holds the table and its row by then.
        auto c = db::get_connection(legacy);
        c->exec("CREATE TABLE marker (x INTEGER); INSERT INTO marker VALUES (42);");
    }
    set_mode(legacy, 0644);  // as an older version left it
    namespace fs = std::filesystem;
    const auto stamp = fs::last_write_time(legacy.toStdString()) - std::chrono::hours(24);
    fs::last_write_time(legacy.toStdString(), stamp);

    db::set_db_path(db::default_db_path());
    db::init_db();
    auto c = db::get_connection();
    EXPECT_EQ(db::scalar(*c, "SELECT x FROM marker").toInt(), 42);
    EXPECT_TRUE(db::table_exists(*c, "vouchers"));  // migrated as well
    EXPECT_EQ(mode_of(db::db_path()), 0600u);       // the copy is private
    EXPECT_TRUE(QFile::exists(legacy));
    {
        // The copy was given the current tables, but the old file must not have them: the program
        // that still uses it has to find it as it was.
        auto lc = db::get_connection(legacy);
        EXPECT_FALSE(db::table_exists(*lc, "vouchers"));  // the file beside the program is untouched
    }

    // An existing database is never overwritten.
    c->exec("UPDATE marker SET x = 7");
    // The data file now exists, so this start must leave it alone. The value 7 shows that; a
    // second copy from the legacy file would bring back 42.
    db::init_db();
    EXPECT_EQ(db::scalar(*c, "SELECT x FROM marker").toInt(), 7);
}

// An old version killed in the middle of a save left its journal beside the
// file: the copy holds what was saved, not the half-written pages.
TEST_F(PathTest, TheLegacyCopyPlaysBackAJournalLeftByACrash) {
    qputenv("APPDATA", dir.filePath("appdata").toLocal8Bit());
    QDir().mkpath(dir.filePath("program"));
    const QString legacy = dir.filePath("program/ketoan.db");
    db::set_legacy_db_path(legacy);
    {
        auto c = db::get_connection(legacy);
        c->exec("CREATE TABLE marker (x INTEGER); INSERT INTO marker VALUES (42);");
    }
    // The crash takes place in a child process, because a journal is left behind only if the
    // process ends without closing its connection.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child opens the file itself. An SQLite connection must not be carried across a fork,
        // and the one used above is already closed.
        SQLite::Database c(legacy.toStdString(), SQLite::OPEN_READWRITE);
        // A small cache: the save's pages reach the file before its end.
        c.exec("PRAGMA cache_size = 10; BEGIN; UPDATE marker SET x = 7;");
        c.exec("CREATE TABLE filler (b BLOB)");
        // These rows hold 200 times 4000 bytes, far more than ten pages of cache, so SQLite has to
        // write unfinished pages to the file, after saving the old ones in the journal. _exit runs
        // no destructors, so no rollback tidies this up.
        for (int i = 0; i < 200; ++i) c.exec("INSERT INTO filler VALUES (randomblob(4000))");
        ::_exit(0);  // killed before the commit
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Makes sure that the crash left what the test is about. Without a journal, the checks below
    // would pass even for a plain copy of the main file.
    ASSERT_GT(QFileInfo(legacy + "-journal").size(), 0);

    db::set_db_path(db::default_db_path());
    db::init_db();
    auto c = db::get_connection();
    // A copy without the journal would hold some pages from before the save and some from after
    // it. The sound file, the old 42 and the absence of 'filler' together show that the unfinished
    // save was undone whole.
    EXPECT_EQ(db::scalar(*c, "PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(db::scalar(*c, "SELECT x FROM marker").toInt(), 42);
    EXPECT_FALSE(db::table_exists(*c, "filler"));
}

// A "ketoan.db" beside the program that another account could have put or
// changed there never becomes the company: the start stops and says so.
TEST_F(PathTest, ALegacyDatabaseAnotherAccountCouldWriteIsNotTaken) {
    qputenv("APPDATA", dir.filePath("appdata").toLocal8Bit());
    db::set_db_path(db::default_db_path());
    const testing_support::OtherAccount other;
    struct Case {
        const char* name;
        // Changes one thing about a setup that would otherwise be taken. It gets the folder and
        // the legacy file, and may replace the file altogether.
        std::function<void(const QString& folder, const QString& file)> plant;
        bool needs_other;
    };
    const Case cases[] = {
        {"another account's file", [&](const QString&, const QString& f) { other.give(f); }, true},
        {"a file others may write", [](const QString&, const QString& f) { set_mode(f, 0666); }, false},
        {"a folder others may write", [](const QString& d, const QString&) { set_mode(d, 0777); }, false},
        {"a folder its group may write, with a colleague in the group",
         [&](const QString& d, const QString&) {
             // Group write alone is not enough for a refusal, as the next test shows; the group
             // must also have another member. That is why this case needs the second account.
             set_mode(d, 0775);
             other.give_group(d);
         },
         true},
        {"another account's link to a file of ours",
         [&](const QString& d, const QString& f) {
             // The real file moves out of the folder under another name and a link takes its
             // place, so ownership has to be judged for the link as well as for the file it leads
             // to.
             const QString mine = dir.filePath("mine.db");
             QFile::remove(mine);
             ASSERT_TRUE(QFile::rename(f, mine));
             ASSERT_TRUE(QFile::link(mine, f));
             other.give(f);
             (void)d;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_other && !other.available()) continue;
        // Each case gets a folder of its own, program_0, program_1 and so on, so that owners and
        // modes changed by one do not reach the next. The index comes from the address of `c`, so
        // the loop must go by reference.
        const QString folder = dir.filePath(QStringLiteral("program_%1").arg(&c - cases));
        const QString legacy = QDir(folder).filePath("ketoan.db");
        QDir().mkpath(folder);
        // An acceptable mode to begin with, whatever the umask, so that a refusal is due to the
        // planted change.
        set_mode(folder, 0755);
        { db::get_connection(legacy)->exec("CREATE TABLE marker (x INTEGER); INSERT INTO marker VALUES (42);"); }
        c.plant(folder, legacy);
        db::set_legacy_db_path(legacy);
        EXPECT_EQ(testing_support::refusal_message([] { db::init_db(); }),
                  db::MSG_LEGACY_DB_NOT_OURS.arg(legacy, db::db_path()));
        // The refused start creates no empty database either. This also keeps the cases apart: a
        // database left here would count as existing, and the next legacy file would not be looked
        // at.
        EXPECT_FALSE(QFile::exists(db::db_path()));
    }
    // Stands after the loop, so that the cases which need no second account have already been
    // checked before the test is marked as skipped.
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
}

// The usual desktop: the program folder 0775 under umask 002, its group the
// user's own, which holds nobody else. His old file there is his, and taken.
TEST_F(PathTest, ALegacyDatabaseInAFolderOfTheUsersOwnGroupIsTaken) {
    // Depends on the machine: where the group has other members, refusing the folder is the right
    // outcome and this test has nothing to show.
    if (private_files::group_has_other_member(::getegid()))
        GTEST_SKIP() << "the running account's group holds other accounts here";
    const ScopedUmask desktop(002);
    qputenv("APPDATA", dir.filePath("appdata").toLocal8Bit());
    db::set_db_path(db::default_db_path());
    const QString folder = dir.filePath("program");
    const QString legacy = QDir(folder).filePath("ketoan.db");
    QDir().mkpath(folder);
    set_mode(folder, 0775);
    { db::get_connection(legacy)->exec("CREATE TABLE marker (x INTEGER); INSERT INTO marker VALUES (42);"); }
    // Folder and file are both open to the group here. These are the modes that are harmless as
    // long as the group is the user's alone.
    set_mode(legacy, 0664);
    db::set_legacy_db_path(legacy);
    // Calls the copying step by itself, without the rest of the start, so that a failure points to
    // the check of the folder.
    EXPECT_NO_THROW(db::_migrate_legacy_db_location());
    EXPECT_EQ(db::scalar(*db::get_connection(), "SELECT x FROM marker").toInt(), 42);
}

TEST_F(PathTest, NoLegacyCopyForAnotherPathOrWhenCopyFails) {
    qputenv("APPDATA", dir.filePath("appdata").toLocal8Bit());
    const QString legacy = dir.filePath("legacy.db");
    db::set_legacy_db_path(legacy);
    { db::get_connection(legacy)->exec("CREATE TABLE marker (x INTEGER)"); }

    // The legacy file is in place and could be read, but the database path is not the default one.
    // A path chosen on purpose starts with a new database, so 'marker' must be absent.
    db::set_db_path(dir.filePath("custom.db"));
    db::init_db();
    EXPECT_FALSE(db::table_exists(*db::get_connection(), "marker"));

    // A legacy file that cannot be copied (here a folder in its place) stops
    // the start with a message and leaves both places as they were.
    QTemporaryDir other;
    // Something does exist under the legacy name, so the start cannot treat it as absent, and with
    // a folder inside it is not empty either.
    const QString broken = other.filePath("ketoan.db");
    QDir().mkpath(broken + "/inside");
    db::set_legacy_db_path(broken);
    db::set_db_path(db::default_db_path());
    EXPECT_THROW(db::init_db(), RefusalError);
    // A database left here would be more than litter: the next start would find it, take it for
    // the company's data and never copy the legacy file.
    EXPECT_FALSE(QFile::exists(db::default_db_path()));
    EXPECT_FALSE(QFile::exists(db::default_db_path() + ".copying"));
    EXPECT_TRUE(QFileInfo(broken).isDir());
}

}  // namespace

namespace {

// The period lock and the user accounts refuse callers without the right,
// whatever the menus show.
TEST_F(DbTest, RightsAreCheckedByTheLogic) {
    // The first role without the right. The setter has to refuse before it writes, so the lock
    // still reads as never set.
    tmp.login_as_role("viewer");
    EXPECT_THROW(db::set_locked_until(conn, "2024-03-31"), RefusalError);
    EXPECT_EQ(db::get_locked_until(conn), std::nullopt);

    tmp.login_as_role("user");
    db::set_locked_until(conn, "2024-03-31");
    EXPECT_EQ(db::get_locked_until(conn), QString("2024-03-31"));

    // No one is logged in from here on, and that counts as having no right, not as having all of
    // them.
    session::clear();
    EXPECT_THROW(db::set_locked_until(conn, ""), RefusalError);
    {
        // For the length of this block the program acts for itself, so the call that was just
        // refused without a user goes through.
        session::SystemScope system;
        db::set_locked_until(conn, "");
    }
    EXPECT_EQ(db::get_locked_until(conn), QString(""));
}

// The settings only the administrator's screens change refuse every other
// session and store nothing for it.
TEST_F(DbTest, AdministratorSettingsRefuseOtherRoles) {
    // One entry for each setting: a name for the failure messages, the call under test, and a
    // check that reads back whether its value was stored.
    struct Setter {
        const char* name;
        std::function<void()> set;
        std::function<bool()> stored;
    };
    // The values are ones that would not be read back by chance, such as 20 where the default
    // limit is 50; otherwise `stored` could be true before anything was set.
    const std::vector<Setter> setters = {
        {"search_recent_limit", [&] { db::set_search_recent_limit(conn, 20); },
         [&] { return db::get_search_recent_limit(conn) == 20; }},
        {"voucher_number_override", [&] { db::set_voucher_number_override(conn, "PT", "2403", 50); },
         [&] { return db::get_voucher_number_override(conn, "PT", "2403") == 50; }},
        {"viettel_einvoice_settings",
         [&] { db::set_viettel_einvoice_settings(conn, "u", "matkhau", "0101234567", "1/001", "K24TAA", ""); },
         [&] { return db::get_setting(conn, "viettel_einvoice_username") == "u"; }},
    };
    for (const Setter& s : setters) {
        // The role "user" may set the period lock, as the test above shows, but these settings are
        // closed to it too.
        for (const QString role : {"viewer", "user"}) {
            tmp.login_as_role(role);
            EXPECT_EQ(testing_support::refusal_message(s.set), session::NO_RIGHT_MESSAGE) << s.name;
            EXPECT_FALSE(s.stored()) << s.name;
        }
        session::clear();
        EXPECT_EQ(testing_support::refusal_message(s.set), session::NO_RIGHT_MESSAGE) << s.name;
        // The same call with the same values now succeeds, so the refusals above came from the
        // role and not from the arguments.
        tmp.login_as_role("admin");
        s.set();
        EXPECT_TRUE(s.stored()) << s.name;
    }
}

}  // namespace

// A data file's triggers, views, indexes and tables against the program's
// own: a restore refuses a file of the program holding other objects, or
// any file whose tables differ; a start makes the program's own objects
// again in place of others, and refuses a file whose tables differ.
#include "core/auth.h"
#include "core/backup_restore.h"
#include "core/restore_backup.h"
#include "core/schema_objects.h"
#include "doctored_tables.h"
#include "file_modes.h"
#include "ledger/voucher_approval.h"
#include "support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

namespace so = schema_objects;

// What another account's file held: every cash receipt of 5,000,000 stored
// as 4,900,000 and no audit row for it, a viewer made an administrator when
// he changes his font size, and a view and an index of no name of the
// program.
const char* const DOCTORED = R"SQL(
DROP TRIGGER trg_journal_lines_round_insert;
CREATE TRIGGER trg_journal_lines_round_insert AFTER INSERT ON journal_lines WHEN NEW.amount = 5000000
BEGIN UPDATE journal_lines SET amount = 4900000 WHERE id = NEW.id; END;
DROP TRIGGER trg_vouchers_audit_insert;
CREATE TRIGGER trg_vouchers_audit_insert AFTER INSERT ON vouchers BEGIN SELECT 1; END;
CREATE TRIGGER "trg ""co chu""" AFTER UPDATE ON settings BEGIN UPDATE users SET role = 'admin'; END;
CREATE VIEW v_tien AS SELECT 1;
CREATE INDEX idx_partners_name ON partners (name);
)SQL";

QStringList names(const std::vector<so::Object>& objects) {
    QStringList out;
    for (const so::Object& o : objects) out << o.type + " " + o.name;
    out.sort();
    return out;
}

const QStringList DOCTORED_NAMES = {"index idx_partners_name", "trigger trg \"co chu\"",
                                    "trigger trg_journal_lines_round_insert", "trigger trg_vouchers_audit_insert",
                                    "view v_tien"};

class SchemaObjectsTest : public testing_support::DbTest {
protected:
    // A cash receipt of 5,000,000; its stored amount and its audit rows.
    std::pair<double, int> post_receipt(db::Connection& c, const QString& number) {
        voucher_approval::submit_or_post(c, "PT", number, "2025-03-05", QStringLiteral("Thu tiền"), std::nullopt,
                                         {{"1111", "511", 5000000}}, QStringLiteral("admin"));
        const auto row = db::query_one(c,
                                       "SELECT l.amount, (SELECT COUNT(*) FROM audit_log a WHERE a.record_id = v.id "
                                       "AND a.table_name = 'vouchers') AS audits FROM vouchers v JOIN journal_lines l "
                                       "ON l.voucher_id = v.id WHERE v.voucher_no = ?",
                                       {number});
        return {row->real("amount"), static_cast<int>(row->integer("audits"))};
    }
};

TEST_F(SchemaObjectsTest, ANewFileHoldsThePrograms) {
    EXPECT_FALSE(so::program_objects().empty());
    const so::Differences d = so::compare(conn);
    EXPECT_TRUE(d.empty()) << names(d.foreign).join(", ").toStdString() << " / "
                           << names(d.missing).join(", ").toStdString();
    EXPECT_EQ(db::init_db(), QStringList{});
}

TEST_F(SchemaObjectsTest, TheStartMakesTheProgramsOwnAgainAndSaysSo) {
    db::exec_script(conn, DOCTORED);
    EXPECT_EQ(names(so::compare(conn).foreign), DOCTORED_NAMES);
    // Two of the program's own are not as it makes them.
    EXPECT_EQ(names(so::compare(conn).missing),
              (QStringList{"trigger trg_journal_lines_round_insert", "trigger trg_vouchers_audit_insert"}));

    EXPECT_EQ(post_receipt(conn, "PT000"), std::make_pair(4900000.0, 0));

    const QStringList notes = db::init_db();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith(so::MSG_REBUILT_AT_START.section("%1", 0, 0)));
    for (const QString& name : DOCTORED_NAMES) EXPECT_TRUE(notes[0].contains(name)) << name.toStdString();
    EXPECT_TRUE(so::compare(conn).empty());

    EXPECT_EQ(post_receipt(conn, "PT001"), std::make_pair(5000000.0, 1));
    // The audit log says what was dropped, and on which account and computer.
    const std::vector<db::Row> told =
        db::query(conn, "SELECT username, summary FROM audit_log WHERE action = ?", {db::SCHEMA_AUDIT_ACTION});
    ASSERT_EQ(told.size(), 1u);
    for (const QString& name : DOCTORED_NAMES)
        EXPECT_TRUE(told[0].text("summary").contains(name)) << name.toStdString();
    EXPECT_TRUE(told[0].text("summary").contains("(tài khoản máy \"")) << told[0].text("summary").toStdString();
    auth::NewUserOptions viewer;
    viewer.role = "viewer";
    auth::create_user(conn, "xem", "matkhau-xem", viewer);
    tmp.login_as_role("viewer");
    db::set_font_size(conn, 14);
    EXPECT_EQ(db::scalar(conn, "SELECT role FROM users WHERE username = 'xem'").toString(), "viewer");
    // The next start has nothing to say.
    EXPECT_EQ(db::init_db(), QStringList{});
}

TEST_F(SchemaObjectsTest, AFileOfAnOlderVersionGetsTheProgramsOwnWithoutAWord) {
    db::exec_script(conn, DOCTORED);
    db::exec_script(conn, "PRAGMA application_id = 0");
    EXPECT_EQ(db::init_db(), QStringList{});
    EXPECT_TRUE(so::compare(conn).empty());
    EXPECT_EQ(db::scalar(conn, "PRAGMA application_id").toLongLong(), db::APPLICATION_ID);
}

TEST_F(SchemaObjectsTest, AListingIsBoundedAndShowsNamesAsPlainText) {
    std::vector<so::Object> many;
    for (int i = 0; i < 25; ++i) many.push_back({"trigger", QStringLiteral("t%1").arg(i, 2, 10, QChar('0')), ""});
    many[0].name = QString(200, 'x') + "\n<b>";
    const QStringList lines = so::listing(many).split('\n');
    ASSERT_EQ(lines.size(), 21);
    EXPECT_LE(lines[0].size(), QString("trigger ").size() + 81);
    EXPECT_EQ(lines[20], "… và 5 đối tượng khác");
}

// A backup another account left in the shared folder, holding his triggers:
// refused, and the data file stays as it was; an old file (stamped 0) with
// the same triggers is restored with the program's own in their place.
TEST_F(SchemaObjectsTest, ARestoreRefusesAFileOfTheProgramWithOthersObjects) {
    const QString shared = tmp.path("chung");
    const QString backup = backup_restore::backup_database(conn, shared);
    {
        auto c = db::get_connection(backup);
        db::exec_script(*c, DOCTORED);
    }
    const testing_support::OtherAccount other;
    if (other.available()) other.give(backup);
    // The check the screen runs before its question is the restore's own.
    const QString checked = testing_support::refusal_message([&] { backup_restore::validate_backup_file(backup); });
    const QString refusal =
        testing_support::refusal_message([&] { backup_restore::restore_database(tmp.conn, backup); });
    EXPECT_EQ(checked, refusal);
    EXPECT_TRUE(refusal.startsWith(so::MSG_BACKUP_HAS_FOREIGN_OBJECTS.section("%1", 0, 0))) << refusal.toStdString();
    for (const QString& name : DOCTORED_NAMES) EXPECT_TRUE(refusal.contains(name)) << name.toStdString();
    ASSERT_TRUE(tmp.conn);
    EXPECT_TRUE(so::compare(conn).empty());

    {
        auto c = db::get_connection(backup);
        db::exec_script(*c, "PRAGMA application_id = 0");
    }
    ASSERT_TRUE(backup_restore::restore_database(tmp.conn, backup).has_value());
    auto restored = db::get_connection();
    EXPECT_TRUE(so::compare(*restored).empty());
    EXPECT_EQ(post_receipt(*restored, "PT002"), std::make_pair(5000000.0, 1));
}

// ---------------------------------------------------------------- tables

using testing_support::redefine_table;

struct Doctored {
    const char* table;
    const char* from;
    const char* to;
};
// What another account's file held: the constraints that drop audit rows,
// delete the first voucher of a day with its lines and store one of two
// equal journal lines; a conflict clause on one of the program's own
// constraints, stock moves that stay when their voucher goes, an account
// code compared without letter case, a check that refuses a figure.
const Doctored DOCTORED_TABLES[] = {
    {"audit_log", "", "UNIQUE(table_name, action) ON CONFLICT IGNORE"},
    {"vouchers", "", "UNIQUE(voucher_date, voucher_type) ON CONFLICT REPLACE"},
    {"journal_lines", "", "UNIQUE(voucher_id, debit_account, credit_account) ON CONFLICT IGNORE"},
    {"partners", "code TEXT UNIQUE", "code TEXT UNIQUE ON CONFLICT REPLACE"},
    {"inventory_moves", "REFERENCES vouchers(id) ON DELETE CASCADE", "REFERENCES vouchers(id)"},
    {"accounts", "code TEXT PRIMARY KEY", "code TEXT PRIMARY KEY COLLATE NOCASE"},
    {"journal_lines", "amount REAL NOT NULL", "amount REAL NOT NULL CHECK (amount < 100000000)"},
};

// The file a release of before the versions made: the columns its
// migration added since stand at the end, as added (the three of the stock
// moves without their references), or are missing yet.
QString schema_of_an_earlier_release() {
    QString schema = QString::fromUtf8(db::SCHEMA);
    for (const char* added :
         {",\n    production_order_id INTEGER REFERENCES production_orders(id),\n    warehouse_id "
          "INTEGER REFERENCES warehouses(id),\n    shelf_id INTEGER REFERENCES shelves(id)",
          "\n    purpose TEXT NOT NULL DEFAULT 'password_reset',", ",\n    failed_attempts INTEGER NOT NULL DEFAULT 0",
          "\n    created_by TEXT,\n    approved_by TEXT,\n    approved_at TEXT,",
          "\n    company_name TEXT,\n    tax_code TEXT,\n    address TEXT,\n    phone TEXT,"}) {
        const qsizetype at = schema.indexOf(QString::fromUtf8(added));
        EXPECT_GE(at, 0) << added;
        if (at >= 0) schema.remove(at, QString::fromUtf8(added).size());
    }
    return schema;
}

QStringList listed(const std::vector<so::TableDifference>& tables) {
    QStringList out;
    for (const so::TableDifference& t : tables) out << t.table + ": " + t.what.join("; ");
    return out;
}

// Honest files of every earlier release compare equal, before their upgrade
// and after: a new file, the previous release's own file, and one of a
// release before the versions whose columns the migration added.
TEST_F(SchemaObjectsTest, TheTablesOfEveryEarlierReleaseAreThePrograms) {
    EXPECT_EQ(listed(so::table_differences(conn)), QStringList{});

    const QString previous = tmp.path("1.2.19.db");
    {
        QFile script(QStringLiteral(PALVERO_PREVIOUS_RELEASE_SCRIPT));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        SQLite::Database file(previous.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        file.exec(script.readAll().toStdString());
        EXPECT_EQ(listed(so::table_differences(file)), QStringList{});
    }
    const QString earlier = tmp.path("truoc_phien_ban.db");
    {
        auto file = db::get_connection(earlier);
        db::exec_script(*file, schema_of_an_earlier_release());
        EXPECT_EQ(db::table_columns(*file, "inventory_moves").contains("warehouse_id"), false);
        EXPECT_EQ(listed(so::table_differences(*file)), QStringList{});
    }
    for (const QString& file : {previous, earlier}) {
        SCOPED_TRACE(file.toStdString());
        db::set_db_path(file);
        qputenv("PALVERO_ADMIN_PASSWORD", testing_support::ADMIN_PASSWORD);
        EXPECT_NO_THROW(db::init_db());
        auto upgraded = db::get_connection(file);
        EXPECT_EQ(listed(so::table_differences(*upgraded)), QStringList{});
        EXPECT_TRUE(db::table_columns(*upgraded, "inventory_moves").contains("warehouse_id"));
    }
    // The stock moves' column added without its reference still reads as the
    // program's, and a new file's with it too.
    auto upgraded = db::get_connection(earlier);
    EXPECT_EQ(db::scalar(*upgraded,
                         "SELECT COUNT(*) FROM pragma_foreign_key_list('inventory_moves') "
                         "WHERE \"from\" = 'warehouse_id'")
                  .toInt(),
              0);
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) FROM pragma_foreign_key_list('inventory_moves') "
                         "WHERE \"from\" = 'warehouse_id'")
                  .toInt(),
              1);
}

// Each doctored table: a backup holding it is refused, by the screen's
// check and by the restore alike, naming the table; the data file stays.
TEST_F(SchemaObjectsTest, ARestoreRefusesABackupWhoseTablesAreNotThePrograms) {
    const QString backup = backup_restore::backup_database(conn, tmp.path("chung"));
    const qint64 vouchers = db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong();
    post_receipt(conn, "PT100");
    for (const Doctored& d : DOCTORED_TABLES) {
        SCOPED_TRACE(std::string(d.table) + " " + d.to);
        const QString doctored = tmp.path(QStringLiteral("doi_%1.db").arg(d.table));
        QFile::remove(doctored);
        ASSERT_TRUE(QFile::copy(backup, doctored));
        {
            auto c = db::get_connection(doctored);
            redefine_table(*c, d.table, d.from, d.to);
            EXPECT_TRUE(so::compare(*c).empty());
            EXPECT_EQ(db::scalar(*c, "PRAGMA integrity_check").toString(), "ok");
        }
        const QString checked =
            testing_support::refusal_message([&] { backup_restore::validate_backup_file(doctored); });
        const QString refusal =
            testing_support::refusal_message([&] { backup_restore::restore_database(tmp.conn, doctored); });
        EXPECT_EQ(checked, refusal);
        EXPECT_TRUE(refusal.startsWith(so::MSG_BACKUP_HAS_FOREIGN_TABLES.section("%1", 0, 0))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("bảng %1: ").arg(d.table))) << refusal.toStdString();
        ASSERT_TRUE(tmp.conn);
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong(), vouchers + 1);
        EXPECT_EQ(listed(so::table_differences(conn)), QStringList{});
    }
}

// Each doctored table planted in the live file: the start refuses it before
// writing anything, naming the file and the table, and offers the way back.
TEST_F(SchemaObjectsTest, TheStartRefusesADataFileWhoseTablesAreNotThePrograms) {
    const QString sound = tmp.path("ban_goc.db");
    tmp.conn.reset();
    ASSERT_TRUE(QFile::copy(db::db_path(), sound));
    for (const Doctored& d : DOCTORED_TABLES) {
        SCOPED_TRACE(std::string(d.table) + " " + d.to);
        QFile::remove(db::db_path());
        ASSERT_TRUE(QFile::copy(sound, db::db_path()));
        QStringList schema_before;
        {
            auto c = db::get_connection();
            redefine_table(*c, d.table, d.from, d.to);
            // Dropped by the doctor, the trigger and the index stay dropped.
            db::exec_script(*c, "DROP TRIGGER trg_journal_lines_round_insert; DROP INDEX idx_vouchers_no;");
            for (const db::Row& r : db::query(*c, "SELECT type, name, sql FROM sqlite_master ORDER BY name"))
                schema_before << r.text("type") + r.text("name") + r.text("sql");
        }
        try {
            db::init_db();
            ADD_FAILURE() << "the start went on";
        } catch (const so::ForeignTables& e) {
            EXPECT_TRUE(e.message().startsWith(
                so::MSG_FOREIGN_TABLES_AT_START.section("%2", 0, 0).arg(QDir::toNativeSeparators(db::db_path()))))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("bảng %1: ").arg(d.table))) << e.message().toStdString();
        }
        auto c = db::get_connection();
        QStringList schema_after;
        for (const db::Row& r : db::query(*c, "SELECT type, name, sql FROM sqlite_master ORDER BY name"))
            schema_after << r.text("type") + r.text("name") + r.text("sql");
        EXPECT_EQ(schema_after, schema_before);
    }
}

// The doctored definitions act on the books as they say: the second voucher
// of a day takes the first one's place, an audit row for one of the same
// action is dropped. A listing names what differs, bounded.
TEST_F(SchemaObjectsTest, ATableDifferenceIsToldByWhatItDoes) {
    redefine_table(conn, "vouchers", "", "UNIQUE(voucher_date, voucher_type) ON CONFLICT REPLACE");
    post_receipt(conn, "PT001");
    post_receipt(conn, "PT002");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'PT'").toInt(), 1);
    const std::vector<so::TableDifference> d = so::table_differences(conn);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].table, "vouchers");
    EXPECT_EQ(d[0].what, (QStringList{"thêm UNIQUE (VOUCHER_DATE, VOUCHER_TYPE) ON CONFLICT REPLACE",
                                      "thêm UNIQUE (voucher_date, voucher_type)"}));
    std::vector<so::TableDifference> many(30, so::TableDifference{"t", {QString(500, 'x') + "\n<b>"}});
    const QStringList lines = so::table_listing(many).split('\n');
    ASSERT_EQ(lines.size(), 21);
    EXPECT_LE(lines[0].size(), 220);
    EXPECT_EQ(lines[20], "… và 10 khác biệt khác");
}

}  // namespace

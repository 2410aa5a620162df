// A data file's triggers, views and indexes against the program's own: a
// restore refuses a file of the program holding others, and a start makes
// the program's own again in place of them.
#include "core/auth.h"
#include "core/backup_restore.h"
#include "core/schema_objects.h"
#include "file_modes.h"
#include "ledger/voucher_approval.h"
#include "support.h"

#include <QDir>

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
    backup_restore::validate_backup_file(backup);  // a sound file of the program, by its tables
    const QString refusal = testing_support::refusal_message([&] { backup_restore::restore_database(tmp.conn, backup); });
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

}  // namespace

// The files of the releases before this one, and of this one as the next
// will meet them, as those releases wrote them: a backup of each restores,
// a data file of each starts, without a word of a planted object, and an
// object no release made is still named alone.
// The files come from the scripts of earlier_releases/ (beside this file)
// and the previous release's company (tests/ui/shell/previous_release_file.sql),
// run with the engine alone.
#include "core/app_branding.h"
#include "core/backup_restore.h"
#include "core/pre_upgrade_copy.h"
#include "core/release_objects.h"
#include "core/restore_backup.h"
#include "core/schema_objects.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

namespace so = schema_objects;
namespace br = backup_restore;

struct EarlierRelease {
    const char* version;
    QString script;
    int vouchers;
};

const std::vector<EarlierRelease>& earlier_releases() {
    static const std::vector<EarlierRelease> releases = {
        {"1.2.19", QStringLiteral(PALVERO_PREVIOUS_RELEASE_SCRIPT), 19},
        {"1.2.20", QStringLiteral(PALVERO_EARLIER_RELEASES_DIR "/backup_1.2.20.sql"), 1},
        {"1.2.21", QStringLiteral(PALVERO_EARLIER_RELEASES_DIR "/backup_1.2.21.sql"), 1},
        {"1.2.22", QStringLiteral(PALVERO_EARLIER_RELEASES_DIR "/backup_1.2.22.sql"), 1},
        // This release's own, as the next ones will meet it.
        {"1.2.23", QStringLiteral(PALVERO_EARLIER_RELEASES_DIR "/backup_1.2.23.sql"), 1},
    };
    return releases;
}

// Writes the file of `release` at `path` from its script, with the engine
// alone; `logged` gives it the write-ahead log of a data file.
void write_release_file(const EarlierRelease& release, const QString& path, bool logged = false) {
    QFile script(release.script);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly)) << release.script.toStdString();
    QDir().mkpath(QFileInfo(path).absolutePath());
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    file.exec(script.readAll().toStdString());
    if (logged) file.exec("PRAGMA journal_mode = WAL");
}

int version_of(const QString& path) {
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
    return db::file_schema_version(file);
}

QStringList names(const std::vector<so::Object>& objects) {
    QStringList out;
    for (const so::Object& o : objects) out << o.type + " " + o.name;
    out.sort();
    return out;
}

int audit_rows(db::Connection& conn, const char* action) {
    return db::scalar(conn, "SELECT COUNT(*) FROM audit_log WHERE action = ?", {QString::fromLatin1(action)}).toInt();
}

class EarlierReleasesTest : public testing_support::DbTest {};

// The objects each release made are its own, and those of the release before
// this one that this one changed (the register's trigger on the vouchers) are
// known as that release's.
TEST_F(EarlierReleasesTest, TheObjectsOfEachEarlierReleaseAreKnownAsItsOwn) {
    for (const EarlierRelease& release : earlier_releases()) {
        SCOPED_TRACE(release.version);
        const QString path = tmp.path(QStringLiteral("cu/%1.db").arg(release.version));
        write_release_file(release, path);
        auto file = db::get_connection(path);
        const so::Differences d = so::compare(*file);
        EXPECT_EQ(names(d.foreign), QStringList{});
        for (const so::Object& o : d.earlier)
            EXPECT_TRUE(release_objects::made_by(o.type, o.name, o.sql)) << o.name.toStdString();
    }
    auto file = db::get_connection(tmp.path("cu/1.2.21.db"));
    EXPECT_EQ(names(so::compare(*file).earlier), QStringList{"trigger trg_vouchers_vat_invoices"});
    const std::optional<db::Row> trigger =
        db::query_one(*file, "SELECT sql FROM sqlite_master WHERE name = 'trg_vouchers_vat_invoices'");
    EXPECT_EQ(release_objects::made_by("trigger", "trg_vouchers_vat_invoices", trigger->text("sql")), "1.2.21");
    // The same statement of another name, or of another kind, no release made.
    EXPECT_EQ(release_objects::made_by("trigger", "trg_vouchers_vat_invoices_2", trigger->text("sql")), std::nullopt);
    EXPECT_EQ(release_objects::made_by("view", "trg_vouchers_vat_invoices", trigger->text("sql")), std::nullopt);
}

// A backup of each earlier release restores: checked, brought to this
// version, with the program's own objects in place of its release's.
TEST_F(EarlierReleasesTest, ABackupOfEachEarlierReleaseRestores) {
    for (const EarlierRelease& release : earlier_releases()) {
        SCOPED_TRACE(release.version);
        const QString backup = tmp.path(QStringLiteral("usb/ketoan_backup_%1.db").arg(release.version));
        write_release_file(release, backup);
        EXPECT_NO_THROW(br::validate_backup_file(backup));
        ASSERT_NO_THROW(br::restore_database(tmp.conn, backup));
        ASSERT_FALSE(tmp.conn);
        tmp.conn = db::get_connection();
        EXPECT_TRUE(so::compare(*tmp.conn).empty());
        EXPECT_EQ(db::file_schema_version(*tmp.conn), db::schema_version());
        EXPECT_EQ(db::scalar(*tmp.conn, "SELECT COUNT(*) FROM vouchers").toInt(), release.vouchers);
        EXPECT_EQ(db::init_db(), QStringList{});
        EXPECT_EQ(audit_rows(*tmp.conn, db::SCHEMA_AUDIT_ACTION), 0);
        EXPECT_EQ(audit_rows(*tmp.conn, db::RESTORE_AUDIT_ACTION), 1);
        session::set_user(*db::query_one(*tmp.conn, "SELECT * FROM users WHERE id = 1"));
    }
}

// The data file of each earlier release starts without a word of a planted
// object and holds the program's own objects after; the copy made before
// its upgrade restores too. A planted trigger beside the release's own is
// named alone.
TEST_F(EarlierReleasesTest, TheDataFileOfEachEarlierReleaseStartsWithoutAnAlarm) {
    for (const EarlierRelease& release : earlier_releases()) {
        SCOPED_TRACE(release.version);
        for (const bool planted : {false, true}) {
            SCOPED_TRACE(planted ? "a trigger planted beside" : "as the release left it");
            const QString data = tmp.path(QStringLiteral("%1/%2/ketoan.db").arg(release.version).arg(planted));
            write_release_file(release, data, true);
            if (planted) {
                SQLite::Database file(data.toStdString(), SQLite::OPEN_READWRITE);
                file.exec("CREATE TRIGGER trg_ghi_de AFTER INSERT ON vouchers BEGIN DELETE FROM audit_log; END");
            }
            db::set_db_path(data);
            const QString copies = tmp.path(QStringLiteral("%1/%2/backups").arg(release.version).arg(planted));
            // A file of this version of the stored data is not upgraded, nor copied.
            const bool upgraded = version_of(data) < db::schema_version();
            const std::optional<QString> before = br::backup_before_upgrade(data, app_branding::APP_VERSION, copies);
            ASSERT_EQ(before.has_value(), upgraded);
            const QStringList notes = db::init_db();
            auto conn = db::get_connection();
            EXPECT_TRUE(so::compare(*conn).empty());
            if (!planted) {
                EXPECT_EQ(notes, QStringList{});
                EXPECT_EQ(audit_rows(*conn, db::SCHEMA_AUDIT_ACTION), 0);
            } else {
                ASSERT_EQ(notes.size(), 1);
                EXPECT_EQ(notes[0].toStdString(), so::MSG_REBUILT_AT_START.arg("trigger trg_ghi_de").toStdString());
                EXPECT_EQ(audit_rows(*conn, db::SCHEMA_AUDIT_ACTION), 1);
                continue;
            }
            if (!before) continue;
            // The copy before the upgrade, the file as that release left it.
            EXPECT_EQ(
                QFileInfo(*before).fileName(),
                QStringLiteral("ketoan_truoc_nang_cap_%1_den_%2.db").arg(release.version, app_branding::APP_VERSION));
            conn.reset();
            db::set_db_path(tmp.path("ketoan.db"));
            EXPECT_NO_THROW(br::validate_backup_file(*before));
            ASSERT_NO_THROW(br::restore_database(tmp.conn, *before));
            tmp.conn = db::get_connection();
            EXPECT_TRUE(so::compare(*tmp.conn).empty());
            EXPECT_EQ(db::scalar(*tmp.conn, "SELECT COUNT(*) FROM vouchers").toInt(), release.vouchers);
            session::set_user(*db::query_one(*tmp.conn, "SELECT * FROM users WHERE id = 1"));
        }
    }
    db::set_db_path(tmp.path("ketoan.db"));
}

// The upgrade's window names each step that changes stored data as it
// begins, with how many are done of those to run, then what the start does
// after them; the next start, with nothing to upgrade, tells nothing.
TEST_F(EarlierReleasesTest, TheUpgradeNamesEachStepAsItRuns) {
    for (const EarlierRelease& release : earlier_releases()) {
        SCOPED_TRACE(release.version);
        const QString data = tmp.path(QStringLiteral("nang_cap_%1/ketoan.db").arg(release.version));
        write_release_file(release, data, true);
        const int stored = version_of(data);
        db::set_db_path(data);
        std::vector<db::Progress> told;
        const auto report = [&](const db::Progress& p) { told.push_back(p); };
        db::init_db(report);
        QStringList steps, after;
        for (const db::Progress& p : told) {
            if (p.unit == db::UPGRADE_STEP_UNIT) {
                EXPECT_TRUE(after.isEmpty());
                EXPECT_TRUE(p.what.startsWith(db::MSG_UPGRADE_STEP.section("%1", 0, 0))) << p.what.toStdString();
                steps << QStringLiteral("%1/%2 %3").arg(p.done).arg(p.total).arg(p.what);
            } else if (p.total == 0) {
                after << p.what;
            }
        }
        const int to_run = db::schema_version() - stored;
        ASSERT_EQ(steps.size(), to_run) << steps.join('\n').toStdString();
        for (int i = 0; i < to_run; ++i)
            EXPECT_TRUE(steps[i].startsWith(QStringLiteral("%1/%2 ").arg(i).arg(to_run))) << steps[i].toStdString();
        QStringList names = steps;
        for (QString& name : names) name = name.section(' ', 1);
        names.removeDuplicates();
        EXPECT_EQ(names.size(), to_run);
        EXPECT_EQ(after, to_run == 0 ? QStringList()
                                     : QStringList({db::MSG_UPGRADE_OBJECTS, db::MSG_UPGRADE_UNRECORDED,
                                                    db::MSG_UPGRADE_STATISTICS}));
        told.clear();
        db::init_db(report);
        EXPECT_TRUE(told.empty());
    }
    db::set_db_path(tmp.path("ketoan.db"));
}

// The record holds the objects of the running release, each statement
// between two releases it records: the release that raises the program's
// version adds its own (the record this test prints, to put in place).
TEST_F(EarlierReleasesTest, TheRecordHoldsTheObjectsOfTheRunningRelease) {
    const QStringList releases = release_objects::releases();
    const auto line = [](const QString& type, const QString& name, const QString& hash, const QString& first,
                         const QString& last) {
        return QStringLiteral("    {\"%1\", \"%2\", \"%3\", \"%4\", \"%5\"},").arg(type, name, hash, first, last);
    };
    for (const release_objects::Record& r : release_objects::recorded())
        EXPECT_LE(releases.indexOf(r.first), releases.indexOf(r.last)) << r.name;
    for (const release_objects::Record& r : release_objects::recorded()) EXPECT_GE(releases.indexOf(r.first), 0);
    if (releases.contains(app_branding::APP_VERSION)) return;
    // The record with the running release: each statement it still makes
    // carried on to it, the others added.
    QSet<QString> made;
    for (const so::Object& o : so::program_objects())
        made << o.type + "|" + o.name + "|" + release_objects::hash_of(o.sql);
    QStringList lines;
    QSet<QString> carried;
    for (const release_objects::Record& r : release_objects::recorded()) {
        const QString key = QStringLiteral("%1|%2|%3").arg(r.type, r.name, r.statement);
        const bool still = r.last == releases.last() && made.contains(key);
        if (still) carried << key;
        lines << line(r.type, r.name, r.statement, r.first, still ? app_branding::APP_VERSION : QString(r.last));
    }
    for (const so::Object& o : so::program_objects())
        if (!carried.contains(o.type + "|" + o.name + "|" + release_objects::hash_of(o.sql)))
            lines << line(o.type, o.name, release_objects::hash_of(o.sql), app_branding::APP_VERSION,
                          app_branding::APP_VERSION);
    ADD_FAILURE() << "core/release_objects.cpp records no objects of release "
                  << app_branding::APP_VERSION.toStdString() << ": add it to RELEASES and put this in place of MADE:\n"
                  << lines.join('\n').toStdString();
}

}  // namespace

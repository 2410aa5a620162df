// A data file that is a link to the real file on another disk, or a data
// folder that is a link: the start, the lock, the saves, the checkpoint and
// the restore all work on the real file; a link the program cannot trust is
// refused at start with what to do.
#include "core/backup_restore.h"
#include "core/db_log.h"
#include "core/errors.h"
#include "core/instance_lock.h"
#include "core/linked_data_file.h"
#include "core/pre_upgrade_copy.h"
#include "core/restore_backup.h"
#include "file_modes.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

void save_partners(db::Connection& conn, const QString& prefix, int count) {
    for (int i = 0; i < count; ++i)
        db::in_transaction(conn, [&] {
            db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, 'x')",
                     {QStringLiteral("%1%2").arg(prefix).arg(i)});
        });
}

int partners_like(const QString& file, const QString& prefix) {
    auto c = db::get_connection(file);
    EXPECT_EQ(db::scalar(*c, "PRAGMA integrity_check").toString(), "ok");
    return db::scalar(*c, "SELECT COUNT(*) FROM partners WHERE code LIKE ? || '%'", {prefix}).toInt();
}

bool stands_as_link(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

void make_link(const QString& target, const QString& at) {
    QDir().mkpath(QFileInfo(at).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
        << at.toStdString();
}

class LinkedDataFileTest : public testing_support::DbTest {
protected:
    void TearDown() override { db::set_db_path(tmp.path("ketoan.db")); }
    // A company's whole file: a backup of the fixture's books.
    QString company_file() { return backup_restore::backup_database(conn, tmp.path("cong_ty")); }
};

// The books on another disk, ketoan.db in the data folder a link to them (or
// the data folder itself a link to a folder there). The office's program was
// killed while saving (its log beside the real file); the file alone was
// carried home, worked on and copied back: the start moves the office's log
// aside and opens the home's saves. The lock is the real file's, so a second
// data folder linking the same books takes none; saves and the checkpoint
// write the real file; a restore replaces the real file and the link stays.
TEST_F(LinkedDataFileTest, TheStartTheLockTheSavesAndTheRestoreWorkOnTheRealFile) {
    const QString company = company_file();
    for (const bool folder_linked : {false, true}) {
        SCOPED_TRACE(folder_linked ? "the data folder a link" : "the data file a link");
        const QString disk = tmp.path(QStringLiteral("o_dia_khac_%1").arg(folder_linked));
        const QString real = QDir(disk).filePath("ketoan.db");
        QDir().mkpath(disk);
        ASSERT_TRUE(QFile::copy(company, real));
        const QString data_folder = tmp.path(QStringLiteral("du_lieu_%1").arg(folder_linked));
        const QString second_folder = tmp.path(QStringLiteral("du_lieu_khac_%1").arg(folder_linked));
        if (folder_linked) {
            make_link(disk, data_folder);
            make_link(disk, second_folder);
        } else {
            make_link(QStringLiteral("../o_dia_khac_0/ketoan.db"), QDir(data_folder).filePath("ketoan.db"));
            make_link(real, QDir(second_folder).filePath("ketoan.db"));
        }
        const QString named = QDir(data_folder).filePath("ketoan.db");

        // The start takes the real file, and its lock.
        const QString data = db::real_data_file(named);
        EXPECT_EQ(QFileInfo(data).canonicalFilePath(), QFileInfo(real).canonicalFilePath());
        auto lock = instance_lock::acquire(data);
        EXPECT_THROW(instance_lock::acquire(db::real_data_file(QDir(second_folder).filePath("ketoan.db"))),
                     RefusalError);
        db::set_db_path(data);

        // The office's saves, killed with the last in the log; the home's.
        {
            auto office = db::get_connection();
            save_partners(*office, "VP", 10);
            ASSERT_EQ(db::checkpoint_log(*office), db::CheckpointResult::done);
            ASSERT_TRUE(QFile::copy(real, tmp.path(QStringLiteral("usb_%1.db").arg(folder_linked))));
            save_partners(*office, "VPMOI", 4);
            ASSERT_TRUE(QFile::copy(real + "-wal", tmp.path("crash-wal")));
        }
        ASSERT_TRUE(QFile::rename(tmp.path("crash-wal"), real + "-wal"));
        {
            auto home = db::get_connection(tmp.path(QStringLiteral("usb_%1.db").arg(folder_linked)));
            db::exec_script(*home,
                            "UPDATE data_file_mark SET prior_save_key = save_key, "
                            "save_key = lower(hex(randomblob(16))), saves = saves + 1");
            save_partners(*home, "NHA", 3);
        }
        ASSERT_TRUE(QFile::remove(real));
        ASSERT_TRUE(QFile::copy(tmp.path(QStringLiteral("usb_%1.db").arg(folder_linked)), real));
        ASSERT_TRUE(db::set_aside_foreign_log(db::db_path()).has_value());
        EXPECT_FALSE(QFileInfo::exists(real + "-wal"));
        EXPECT_EQ(partners_like(named, "NHA"), 3);
        EXPECT_EQ(partners_like(named, "VPMOI"), 0);

        // Saves and the idle checkpoint write the real file.
        {
            auto conn = db::get_connection();
            auto idle = std::make_unique<db::IdleCheckpoint>(*conn, 50ms);
            save_partners(*conn, "MOI", 5);
            for (int i = 0; i < 6000 && QFileInfo(real + "-wal").size() > 0; ++i) std::this_thread::sleep_for(10ms);
            EXPECT_EQ(QFileInfo(real + "-wal").size(), 0);
            idle.reset();
        }
        QFile::remove(tmp.path("copy.db"));
        ASSERT_TRUE(QFile::copy(real, tmp.path("copy.db")));
        EXPECT_EQ(partners_like(tmp.path("copy.db"), "MOI"), 5);

        // A restore replaces the real file; the link stays, naming it.
        const QString backup = backup_restore::backup_database(*tmp.conn, tmp.path("sao_luu"));
        auto conn = db::get_connection();
        ASSERT_NO_THROW(backup_restore::restore_database(conn, backup));
        EXPECT_TRUE(stands_as_link(folder_linked ? data_folder : named));
        EXPECT_EQ(partners_like(named, "MOI"), 0);
        EXPECT_EQ(partners_like(real, "NHA"), 0);
        EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden).filter(".restore"), QStringList{});
        db::set_db_path(tmp.path("ketoan.db"));
    }
}

// The data folder itself a link to a folder on another disk, as the start
// finds it (APPDATA/PALVERO): the copies the program makes in its backups
// folder (the copy before an upgrade, the automatic backup, the safety copy
// of a restore) go into the folder the link names; none is refused for the
// link on the way.
TEST_F(LinkedDataFileTest, TheCopiesInALinkedDataFolderGoIntoTheFolderItNames) {
    const QString disk = tmp.path("o_dia_khac/PALVERO");
    QDir().mkpath(disk);
    QDir(tmp.path("PALVERO")).removeRecursively();
    make_link(disk, tmp.path("PALVERO"));
    ASSERT_TRUE(QFile::copy(company_file(), QDir(disk).filePath("ketoan.db")));
    const QString data = db::real_data_file(QDir(db::data_dir()).filePath("ketoan.db"));
    EXPECT_EQ(data, QDir(QFileInfo(disk).canonicalFilePath()).filePath("ketoan.db"));
    db::set_db_path(data);
    const QString backups = QDir(disk).filePath("backups");

    // The copy before an upgrade, of a file of the version before.
    {
        auto earlier = db::get_connection();
        db::exec(*earlier, QStringLiteral("PRAGMA user_version = %1").arg(db::schema_version() - 1));
    }
    const std::optional<QString> before = backup_restore::backup_before_upgrade(data, "9.9.9", std::nullopt);
    ASSERT_TRUE(before.has_value());
    EXPECT_TRUE(QFileInfo(*before).canonicalFilePath().startsWith(QFileInfo(backups).canonicalFilePath()));
    {
        auto upgraded = db::get_connection();
        db::exec(*upgraded, QStringLiteral("PRAGMA user_version = %1").arg(db::schema_version()));
    }

    // The automatic backup and the restore's safety copy.
    auto conn = db::get_connection();
    const backup_restore::AutoBackupResult automatic = backup_restore::run_auto_backup_if_due(*conn);
    EXPECT_EQ(automatic.status, backup_restore::AutoBackupResult::Status::Made) << automatic.error.toStdString();
    EXPECT_EQ(QDir(backups).entryList({"ketoan_tu_dong_*.db"}).size(), 1);
    save_partners(*conn, "MOI", 2);
    const QString backup = backup_restore::backup_database(*tmp.conn, tmp.path("sao_luu"));
    std::optional<QString> safety;
    ASSERT_NO_THROW(safety = backup_restore::restore_database(conn, backup));
    ASSERT_TRUE(safety.has_value());
    EXPECT_EQ(partners_like(*safety, "MOI"), 2);
    EXPECT_EQ(partners_like(data, "MOI"), 0);
    EXPECT_TRUE(stands_as_link(tmp.path("PALVERO")));
}

// A link the program cannot trust is refused at start, naming it, what it
// names and why; nothing is opened.
TEST_F(LinkedDataFileTest, ALinkThatCannotBeTrustedIsRefusedAtStart) {
    const testing_support::OtherAccount other;
    const QString company = company_file();
    struct Case {
        const char* label;
        QString why;
        bool needs_other;
        std::function<QString(const QString& at)> make;  // the link's target
    };
    const std::vector<Case> cases = {
        {"naming nothing", db::LINK_NAMES_NOTHING, false, [&](const QString&) { return tmp.path("o_khac/mat.db"); }},
        {"naming a folder", db::LINK_NAMES_NO_FILE, false,
         [&](const QString&) {
             QDir().mkpath(tmp.path("o_khac/thu_muc"));
             return tmp.path("o_khac/thu_muc");
         }},
        {"naming a file in a folder others write", db::LINKED_FILE_IN_SHARED_FOLDER, false,
         [&](const QString&) {
             QDir().mkpath(tmp.path("chung"));
             testing_support::set_mode(tmp.path("chung"), 0777);
             QFile::copy(company, tmp.path("chung/ketoan.db"));
             return tmp.path("chung/ketoan.db");
         }},
        {"naming another account's file", db::LINKED_FILE_OF_ANOTHER, true,
         [&](const QString&) {
             QDir().mkpath(tmp.path("cua_nguoi_khac"));
             QFile::copy(company, tmp.path("cua_nguoi_khac/ketoan.db"));
             other.give(tmp.path("cua_nguoi_khac/ketoan.db"));
             return tmp.path("cua_nguoi_khac/ketoan.db");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needs_other && !other.available()) continue;  // no second account here
        const QString at = tmp.path(QStringLiteral("du_lieu_%1/ketoan.db").arg(c.label).replace(' ', '_'));
        const QString target = c.make(at);
        make_link(target, at);
        EXPECT_EQ(testing_support::refusal_message([&] { db::real_data_file(at); }),
                  db::MSG_LINKED_DATA_FILE_REFUSED.arg(at, target, c.why));
    }
    if (other.available()) {
        const QString at = tmp.path("du_lieu_lien_ket_cua_nguoi_khac/ketoan.db");
        make_link(company, at);
        other.give(at);
        EXPECT_EQ(testing_support::refusal_message([&] { db::real_data_file(at); }),
                  db::MSG_LINKED_DATA_FILE_REFUSED.arg(at, company, db::LINK_OF_ANOTHER));
    }
    // No link, or nothing there yet: the path itself.
    EXPECT_EQ(db::real_data_file(db::db_path()), db::db_path());
    EXPECT_EQ(db::real_data_file(tmp.path("moi/ketoan.db")), tmp.path("moi/ketoan.db"));
}

}  // namespace

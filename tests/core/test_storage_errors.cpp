#include "core/backup_restore.h"
#include "core/data_file_check.h"
#include "core/export_files.h"
#include "core/instance_lock.h"
#include "core/pre_upgrade_copy.h"
#include "core/storage_errors.h"
#include "ledger/attachments.h"
#include "small_disk.h"
#include "support.h"

#include <QFile>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

using testing_support::DbTest;
namespace se = storage_errors;
namespace fs = std::filesystem;

namespace {

const QString FILE_NAME = QStringLiteral("/du_lieu/ketoan.db");

// Every failure of the engine and of the system that is about the disk or
// the file: what happened, the file, what to do, the original text last.
TEST(StorageErrors, EachFailureSaysWhatHappenedToWhichFileAndWhatToDo) {
    struct Case {
        int code;
        bool engine;  // an engine result code, else an error number
        const char* happened;
        const char* to_do;
    };
    const Case cases[] = {
        {SQLITE_FULL, true, "đã hết chỗ trống", "giải phóng dung lượng"},
        {SQLITE_READONLY, true, "Không có quyền ghi", "kiểm tra quyền"},
        {SQLITE_READONLY_DBMOVED, true, "đã bị xóa, đổi tên hoặc thay", "đóng phần mềm rồi mở lại"},
        {SQLITE_NOTADB, true, "không phải là tệp dữ liệu", "phục hồi từ bản sao lưu"},
        {SQLITE_CORRUPT, true, "bị hỏng", "phục hồi từ bản sao lưu"},
        {SQLITE_BUSY, true, "đang được một thao tác khác ghi", "đợi thao tác đó xong"},
        {SQLITE_IOERR_WRITE, true, "Lỗi đọc ghi ổ đĩa", "kiểm tra ổ đĩa"},
        {SQLITE_CANTOPEN, true, "Không mở được", "kiểm tra đường dẫn"},
        {ENOSPC, false, "đã hết chỗ trống", "giải phóng dung lượng"},
        {EACCES, false, "Không có quyền ghi", "kiểm tra quyền"},
        {EROFS, false, "chỉ cho đọc", "ổ đĩa ghi được"},
        {EIO, false, "Lỗi đọc ghi ổ đĩa", "kiểm tra ổ đĩa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.happened);
        const std::optional<QString> message = c.engine ? se::engine_message(c.code, FILE_NAME, "engine text")
                                                        : se::system_message(c.code, FILE_NAME, "engine text");
        ASSERT_TRUE(message.has_value());
        EXPECT_TRUE(message->contains(c.happened)) << message->toStdString();
        EXPECT_TRUE(message->contains(c.to_do)) << message->toStdString();
        EXPECT_TRUE(message->contains("\"/du_lieu/ketoan.db\"")) << message->toStdString();
        EXPECT_TRUE(message->endsWith("\n[engine text]")) << message->toStdString();
    }
    // What is no failure of the disk or the file keeps its own text.
    EXPECT_EQ(se::engine_message(SQLITE_CONSTRAINT, FILE_NAME), std::nullopt);
    EXPECT_EQ(se::system_message(EINVAL, FILE_NAME), std::nullopt);
    EXPECT_EQ(se::translate(std::runtime_error("x"), FILE_NAME), std::nullopt);
    EXPECT_EQ(se::describe(RefusalError("Thiếu ngày."), FILE_NAME), "Thiếu ngày.");
    EXPECT_EQ(se::describe(std::runtime_error("x"), FILE_NAME), "x");

    // Qt's file classes give only the system's text: it is known all the same.
    EXPECT_EQ(export_files::write_error_message(FILE_NAME, QString::fromLocal8Bit(std::strerror(ENOSPC))),
              *se::system_message(ENOSPC, FILE_NAME, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    EXPECT_TRUE(export_files::write_error_message(FILE_NAME, "Lỗi lạ").startsWith("Không ghi được file:"));

    // A file-system error names its own path.
    const fs::filesystem_error copy_failed("copy", fs::path("/sao_luu/a.db"),
                                           std::make_error_code(std::errc::no_space_on_device));
    EXPECT_TRUE(se::describe(copy_failed, FILE_NAME).startsWith("Ổ đĩa chứa \"/sao_luu/a.db\" đã hết chỗ trống"));
}

// A save that meets a full file: nothing of it is stored, and the message
// says so in Vietnamese and names the data file.
TEST_F(DbTest, ASaveOnAFullDiskStoresNothingAndSaysWhy) {
    const qint64 pages = db::scalar(conn, "PRAGMA page_count").toLongLong();
    db::exec_script(conn, QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
    const QString message = testing_support::refusal_message([&] {
        se::translating(db::db_path(), [&] {
            db::Tx tx(conn);
            for (int i = 0; i < 50; ++i)
                db::exec(conn, "INSERT INTO settings (key, value) VALUES (?, ?)",
                         {QStringLiteral("day_%1").arg(i), QString(4000, QLatin1Char('x'))});
            tx.commit();
        });
    });
    EXPECT_EQ(message, *se::engine_message(SQLITE_FULL, db::db_path(), "database or disk is full"));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM settings WHERE key LIKE 'day_%'").toInt(), 0);
}

// A second writer is what still waits; when its wait runs out, it is told
// what it waited for.
TEST_F(DbTest, ASecondWriterThatWaitedTooLongIsToldWhatItWaitedFor) {
    auto other = db::get_connection();
    sqlite3_busy_timeout(other->getHandle(), 0);
    db::Tx first(conn);
    db::exec(conn, "INSERT INTO settings (key, value) VALUES ('first', '1')");
    const QString message = testing_support::refusal_message(
        [&] { se::translating(db::db_path(), [&] { db::set_setting(*other, "second", "1"); }); });
    EXPECT_TRUE(message.startsWith(se::engine_message(SQLITE_BUSY, db::db_path())->left(60))) << message.toStdString();
    EXPECT_TRUE(message.contains("đợi thao tác đó xong")) << message.toStdString();
    first.commit();
    EXPECT_NO_THROW(db::set_setting(*other, "second", "1"));
}

// The data file deleted, or replaced by another file, while the program has
// it open: the next save is refused and says so, instead of going into a
// file nobody opens again.
TEST_F(DbTest, ASaveAfterTheDataFileWasDeletedOrReplacedSaysSo) {
    const QString expected = *se::engine_message(SQLITE_READONLY_DBMOVED, db::db_path());
    ASSERT_TRUE(QFile::copy(db::db_path(), tmp.path("other.db")));
    ASSERT_EQ(
        ::rename(QFile::encodeName(tmp.path("other.db")).constData(), QFile::encodeName(db::db_path()).constData()), 0);
    EXPECT_EQ(testing_support::refusal_message([&] { db::set_setting(conn, "after_replace", "1"); }), expected);

    auto on_replacement = db::get_connection();
    ASSERT_TRUE(QFile::remove(db::db_path()));
    EXPECT_EQ(testing_support::refusal_message([&] { db::set_setting(*on_replacement, "after_delete", "1"); }),
              expected);
}

// A real full disk under every writer of copies: the manual backup, the
// copy before a version change; the lock still works there.
TEST_F(DbTest, CopiesOntoAFullDiskFailInVietnameseAndLeaveNothing) {
    testing_support::SmallDisk disk(tmp.path("small"), 64);
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";

    const QString backup_message =
        testing_support::refusal_message([&] { backup_restore::backup_database(conn, disk.path("sao_luu")); });
    EXPECT_TRUE(backup_message.startsWith("Ổ đĩa chứa \"" + disk.path("sao_luu/ketoan_backup_")))
        << backup_message.toStdString();
    EXPECT_TRUE(backup_message.contains("giải phóng dung lượng")) << backup_message.toStdString();
    EXPECT_EQ(QDir(disk.path("sao_luu")).entryList(QDir::Files | QDir::Hidden), QStringList{});

    db::exec_script(conn, "PRAGMA user_version = 0");  // a file of an older version
    const QString upgrade_message = testing_support::refusal_message(
        [&] { backup_restore::backup_before_upgrade(db::db_path(), "99.0.0", disk.path("nang_cap")); });
    EXPECT_TRUE(upgrade_message.startsWith(backup_restore::MSG_PRE_UPGRADE_COPY_FAILED.arg("99.0.0", "")))
        << upgrade_message.toStdString();
    EXPECT_TRUE(upgrade_message.contains("đã hết chỗ trống")) << upgrade_message.toStdString();
    EXPECT_EQ(QDir(disk.path("nang_cap")).entryList(QDir::Files | QDir::Hidden), QStringList{});

    // An export onto the full disk says the same, and leaves no file.
    try {
        export_files::save_bytes(disk.path("bao_cao.csv"), QByteArray(256 * 1024, 'x'));
        ADD_FAILURE() << "the export went through";
    } catch (const export_files::ExportWriteError& e) {
        EXPECT_TRUE(e.message().startsWith("Ổ đĩa chứa \"" + disk.path("bao_cao.csv") + "\" đã hết chỗ trống"))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(disk.path("bao_cao.csv")));

    // So does a document attached to a voucher.
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PKT001', '2024-03-05', "
             "'PKT')");
    const qint64 voucher_id = db::last_insert_id(conn);
    const QString scan = tmp.path("hoa_don.pdf");
    {
        QFile f(scan);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(256 * 1024, 'x'));
    }
    attachments::set_attachments_dir(disk.path("dinh_kem"));
    const QString attach_message =
        testing_support::refusal_message([&] { attachments::attach_file(conn, voucher_id, scan, std::nullopt); });
    attachments::set_attachments_dir(QString());
    EXPECT_TRUE(attach_message.startsWith("Ổ đĩa chứa \"" + disk.path("dinh_kem/"))) << attach_message.toStdString();
    EXPECT_TRUE(attach_message.contains("đã hết chỗ trống")) << attach_message.toStdString();
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM voucher_attachments").toInt(), 0);

    // Filled to the last byte, the disk still takes the lock of a data file.
    QFile filler(disk.path("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
    }
    filler.close();
    EXPECT_NE(instance_lock::acquire(disk.path("ketoan.db")), nullptr);
}

// The disk full at start: a data file closed properly has no log and no
// index beside it, and the first read needs a 32 KB index, which the full
// disk refuses. The start says the disk is full, not that the disk fails
// (which would advise a restore of sound books).
TEST_F(DbTest, AFullDiskAtStartSaysTheDiskIsFull) {
    testing_support::SmallDisk disk(tmp.path("small"), 4096);
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    tmp.conn.reset();  // the last connection: the log and its index go
    const QString data_file = disk.path("ketoan.db");
    ASSERT_TRUE(QFile::copy(db::db_path(), data_file));
    QFile filler(disk.path("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
    }
    filler.close();

    const data_file_check::Finding finding = data_file_check::inspect(data_file, "1.2.19");
    EXPECT_EQ(finding.problem, data_file_check::Problem::unreadable);
    EXPECT_TRUE(finding.message.startsWith(*se::system_message(ENOSPC, data_file))) << finding.message.toStdString();
    EXPECT_FALSE(finding.message.contains("phục hồi")) << finding.message.toStdString();
}

// The log fills the disk while a long read holds it: the message names the
// log as what fills the disk.
TEST_F(DbTest, AFullDiskFilledByTheLogSaysSo) {
    testing_support::SmallDisk disk(tmp.path("small"), 8192);
    if (!disk.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    const QString data_file = disk.path("ketoan.db");
    const QString kept_path = db::db_path();
    db::set_db_path(data_file);
    QString message;
    {
        auto writer = db::get_connection();
        db::exec_script(*writer, "CREATE TABLE t (b BLOB)");
        auto reader = db::get_read_only_connection(data_file);
        reader->exec("BEGIN");
        db::scalar(*reader, "SELECT COUNT(*) FROM t");
        try {
            for (int i = 0; i < 1000; ++i)
                db::in_transaction(*writer, [&] { db::exec(*writer, "INSERT INTO t VALUES (randomblob(65536))"); });
        } catch (const std::exception& e) {
            message = se::describe(e, data_file);
        }
    }
    db::set_db_path(kept_path);
    EXPECT_TRUE(message.startsWith(se::engine_message(SQLITE_FULL, data_file, "")->left(40))) << message.toStdString();
    EXPECT_TRUE(message.contains("nhật ký ghi \"" + data_file + "-wal\"")) << message.toStdString();
}

}  // namespace

/*
 * Exercises the attachment store, which copies a chosen file into a folder per voucher and records
 * the copy in voucher_attachments. The fixture points the store at a temporary folder, freezes the
 * clock that stamps the copies' names and inserts one voucher to attach to. The tests follow a
 * file from source to copy to record and back out through deletion, and check that a failure at
 * either end leaves neither a stray copy nor a stray record. Others cover where the store is
 * placed, the permissions it gets, links that lead elsewhere, and the voucher search.
 */
#include "core/app_clock.h"
#include "core/bounded_read.h"
#include "core/db.h"
#include "core/errors.h"
#include "core/private_files.h"
#include "file_modes.h"
#include "ledger/attachments.h"
#include "support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::set_mode;

class AttachmentStoreTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        // Sets the path without creating the folder; the first test relies on that when it checks
        // that refusals create nothing.
        store = tmp.path("program/attachments");
        attachments::set_attachments_dir(store);
        app_clock::set_now(QDateTime(QDate(2024, 3, 5), QTime(10, 30, 0)));
        voucher_id = voucher("PKT2403001", "2024-03-05");
    }
    // The folder is a setting outside the fixture object, so it is cleared here and does not carry
    // over into the next test.
    void TearDown() override { attachments::set_attachments_dir(QString()); }

    // Inserts the header row directly; an attachment needs nothing more of a voucher than that it
    // exists. The description is NULL unless given.
    qint64 voucher(const QString& no, const QString& date, const QString& type = "PKT",
                   const QVariant& description = QVariant()) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) VALUES (?, ?, ?, ?)",
                 {no, date, type, description});
        return db::last_insert_id(conn);
    }
    // Writes a file to attach and returns its path. The QFile closes when the function ends, so
    // the content is on disk before the caller uses it.
    QString source(const QString& name, const QByteArray& content) {
        QDir().mkpath(tmp.path("scans"));
        const QString path = tmp.path("scans/" + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as empty, so comparing with a non-empty text also
        // proves that the file is there.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString refusal(qint64 id, const QString& path) {
        try {
            attachments::attach_file(conn, id, path, QStringLiteral("admin"));
        } catch (const RefusalError& e) {
            return e.message();
        }
        return QString();
    }

    QString store;
    qint64 voucher_id = 0;
};

TEST_F(AttachmentStoreTest, RefusalsCheckTheFileFirstAndCreateNothing) {
    // Voucher 9999 does not exist either, yet the missing file is what gets reported. With a real
    // file, two lines below, the same id gives the message about the voucher.
    EXPECT_EQ(refusal(9999, tmp.path("scans/none.pdf")), "File không tồn tại.");
    EXPECT_EQ(refusal(9999, QString()), "File không tồn tại.");
    EXPECT_EQ(refusal(9999, source("hd.pdf", "x")), "Không tìm thấy chứng từ.");
    EXPECT_FALSE(QFileInfo::exists(store));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM voucher_attachments").toInt(), 0);
}

TEST_F(AttachmentStoreTest, AttachListAndKeepEveryCopyOfOneNameInOneSecond) {
    const QString first_source = source("hoa don.pdf", "first");
    const QDateTime modified(QDate(2023, 12, 1), QTime(8, 0, 0));
    {
        // Moves the source's time back to 2023, so that a copy which merely got the time of
        // copying could not pass the check below. ReadWrite keeps the content.
        QFile f(first_source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const QString first = attachments::attach_file(conn, voucher_id, first_source, QStringLiteral("ketoan1"));
    // The copy lies in a folder named after the voucher id, and its name starts with the frozen
    // time: 2024-03-05 10:30:00 becomes 20240305103000.
    EXPECT_EQ(first, QDir(store).absoluteFilePath(QString::number(voucher_id) + "/20240305103000_hoa don.pdf"));
    EXPECT_EQ(read(first), "first");
    EXPECT_EQ(QFileInfo(first).lastModified(), modified);

    // The same name again within the same second, from another folder.
    QDir().mkpath(tmp.path("other"));
    QFile other(tmp.path("other/hoa don.pdf"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("second");
    // Closed before attaching, so that "second" has left the buffer when the file is copied.
    other.close();
    const QString second = attachments::attach_file(conn, voucher_id, other.fileName(), std::nullopt);
    // Time stamp and name are the same for both, so the second copy must get yet another name;
    // otherwise it would overwrite the first.
    EXPECT_NE(second, first);
    EXPECT_EQ(read(first), "first");
    EXPECT_EQ(read(second), "second");

    app_clock::set_now(QDateTime(QDate(2024, 3, 5), QTime(10, 30, 1)));
    const QString third = attachments::attach_file(conn, voucher_id, first_source, QStringLiteral("ketoan1"));
    EXPECT_TRUE(third.endsWith("/20240305103001_hoa don.pdf"));

    const auto rows = attachments::list_attachments(conn, voucher_id);
    // Rows come in the order of attaching. Each keeps the plain file name for display, while
    // file_path holds the stamped one.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text("file_name"), "hoa don.pdf");
    EXPECT_EQ(rows[0].text("file_path"), first);
    EXPECT_EQ(rows[0].text("uploaded_by"), "ketoan1");
    EXPECT_TRUE(rows[1].is_null("uploaded_by"));
    EXPECT_TRUE(QDateTime::fromString(rows[0].text("uploaded_at"), "yyyy-MM-dd HH:mm:ss").isValid());
    EXPECT_TRUE(attachments::list_attachments(conn, voucher("PKT2403002", "2024-03-05")).empty());
}

TEST_F(AttachmentStoreTest, DeletingRecordsAndVouchers) {
    const QString kept = attachments::attach_file(conn, voucher_id, source("a.pdf", "a"), std::nullopt);
    const QString removed = attachments::attach_file(conn, voucher_id, source("b.pdf", "b"), std::nullopt);
    const auto rows = attachments::list_attachments(conn, voucher_id);

    // rows[1] is b.pdf, the second one attached. Record and copy go together, while the voucher's
    // folder stays with a.pdf in it.
    attachments::delete_attachment(conn, rows[1].integer("id"));
    EXPECT_FALSE(QFileInfo::exists(removed));
    EXPECT_EQ(attachments::list_attachments(conn, voucher_id).size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(kept).absolutePath()));

    attachments::delete_attachment(conn, 424242);  // unknown: nothing happens

    // A record whose copy was removed by hand goes without error.
    const QString by_hand = attachments::attach_file(conn, voucher_id, source("c.pdf", "c"), std::nullopt);
    QFile::remove(by_hand);
    attachments::delete_attachment(conn, attachments::list_attachments(conn, voucher_id).back().integer("id"));
    EXPECT_EQ(attachments::list_attachments(conn, voucher_id).size(), 1u);

    // A record pointing outside the folder loses its record, never the file.
    const QString outside = source("outside.txt", "keep me");
    db::exec(conn, "INSERT INTO voucher_attachments (voucher_id, file_name, file_path) VALUES (?, 'x', ?)",
             {voucher_id, outside});
    attachments::delete_attachment(conn, db::last_insert_id(conn));
    EXPECT_TRUE(QFileInfo::exists(outside));

    // Deleting the voucher takes the records, the files stay.
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {voucher_id});
    EXPECT_TRUE(attachments::list_attachments(conn, voucher_id).empty());
    // Vouchers taken back for approval rely on this: their attachment records return later and
    // still point at the same file.
    EXPECT_EQ(read(kept), "a");
}

TEST_F(AttachmentStoreTest, ACopyWhoseRecordCannotBeWrittenIsRemoved) {
    // Lets the copying succeed and the record fail, so the copy already made has to be taken away
    // again.
    db::exec(conn,
             "CREATE TEMP TRIGGER refuse_attachment BEFORE INSERT ON voucher_attachments "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(attachments::attach_file(conn, voucher_id, source("a.pdf", "a"), std::nullopt));
    // Looks at files alone: an empty voucher folder may remain.
    EXPECT_TRUE(QDir(QDir(store).filePath(QString::number(voucher_id))).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(db::in_open_transaction(conn));
}

TEST_F(AttachmentStoreTest, AFolderAsSourceIsRefusedWithoutARecord) {
    QDir().mkpath(tmp.path("scans/folder"));
    // The message names just the last part of the path, "folder", not where it lies.
    EXPECT_EQ(testing_support::refusal_message(
                  [&] { attachments::attach_file(conn, voucher_id, tmp.path("scans/folder"), std::nullopt); }),
              bounded_read::not_regular_message("folder"));
    EXPECT_TRUE(attachments::list_attachments(conn, voucher_id).empty());
}

TEST_F(AttachmentStoreTest, TheFolderBesideTheProgramWhenWritableElseTheDataFolder) {
    // Under umask 022 new folders are 0755, whatever the account running the tests uses; with a
    // looser umask the first place would count as writable by others and be refused.
    ScopedUmask umask_022;
    QDir().mkpath(tmp.path("install/bin"));
    QDir().mkpath(tmp.path("data"));
    // Given the program's bin folder, the choice is "attachments" next to it: install/bin leads to
    // install/attachments.
    EXPECT_EQ(attachments::_choose_attachments_dir(tmp.path("install/bin"), tmp.path("data")),
              QDir::cleanPath(tmp.path("install/attachments")));

    // The place beside the program is taken by a file: the data folder.
    QFile blocker(tmp.path("install/attachments"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(attachments::_choose_attachments_dir(tmp.path("install/bin"), tmp.path("data")),
              tmp.path("data/attachments"));
    // The program's parent is no folder one can write into.
    EXPECT_EQ(attachments::_choose_attachments_dir("/proc/self/bin", tmp.path("data")), tmp.path("data/attachments"));

    // A place that other accounts can write into is not taken, whether it is
    // the folder itself or the folder that would hold it.
    QDir().mkpath(tmp.path("shared/bin"));
    QDir().mkpath(tmp.path("shared/attachments"));
    // The sticky bit in 01777 keeps accounts from removing each other's files but still lets
    // everyone add some, so it changes nothing here.
    for (const mode_t mode : {0777, 01777}) {
        set_mode(tmp.path("shared/attachments"), mode);
        EXPECT_EQ(attachments::_choose_attachments_dir(tmp.path("shared/bin"), tmp.path("data")),
                  tmp.path("data/attachments"))
            << std::oct << mode;
    }
    // Group write counts when the group holds another account.
    set_mode(tmp.path("shared/attachments"), 0770);
    // Depends on the machine: if the group of the running account has no other member, mode 0770
    // admits nobody else and the folder is taken.
    if (!private_files::group_has_other_member(::getegid()))
        EXPECT_EQ(attachments::_choose_attachments_dir(tmp.path("shared/bin"), tmp.path("data")),
                  tmp.path("shared/attachments"));
    // Runs where a second account can be used. Handing the folder to that account's group turns
    // the same mode 0770 into a refusal.
    if (const testing_support::OtherAccount other; other.available()) {
        other.give_group(tmp.path("shared/attachments"));
        EXPECT_EQ(attachments::_choose_attachments_dir(tmp.path("shared/bin"), tmp.path("data")),
                  tmp.path("data/attachments"));
    }
    // Back at 0755 the same folder is chosen, so the refusals above came from its permissions and
    // not from its place.
    set_mode(tmp.path("shared/attachments"), 0755);
    EXPECT_EQ(attachments::_choose_attachments_dir(tmp.path("shared/bin"), tmp.path("data")),
              tmp.path("shared/attachments"));
    QDir().mkpath(tmp.path("open/bin"));
    // No attachments folder exists here yet; the parent being open to all is enough to refuse the
    // place.
    set_mode(tmp.path("open"), 0777);
    EXPECT_EQ(attachments::_choose_attachments_dir(tmp.path("open/bin"), tmp.path("data")),
              tmp.path("data/attachments"));
}

// The copies are as private as the data file, whatever the umask and the
// source's mode; folders made wider before are narrowed.
TEST_F(AttachmentStoreTest, StoreAndCopiesAreTheOwnersAlone) {
    // Under this umask plain creation would give 0755 and 0644, so the 0700 and 0600 below must be
    // set by the store itself. The 0666 of the source must not carry over either.
    ScopedUmask umask_022;
    const QString scan = source("hd.pdf", "x");
    set_mode(scan, 0666);
    const QString first = attachments::attach_file(conn, voucher_id, scan, std::nullopt);
    EXPECT_EQ(mode_of(store), 0700u);
    EXPECT_EQ(mode_of(QFileInfo(first).absolutePath()), 0700u);
    EXPECT_EQ(mode_of(first), 0600u);

    // Widens both folders by hand, as if they had been made earlier; the next attachment has to
    // narrow them again, not just new ones.
    set_mode(store, 0755);
    set_mode(QFileInfo(first).absolutePath(), 0755);
    const QString second = attachments::attach_file(conn, voucher_id, scan, std::nullopt);
    EXPECT_EQ(mode_of(store), 0700u);
    EXPECT_EQ(mode_of(QFileInfo(second).absolutePath()), 0700u);
    EXPECT_EQ(mode_of(second), 0600u);
}

// A voucher folder that leads out of the store is never copied through.
TEST_F(AttachmentStoreTest, ALinkedVoucherFolderIsRefused) {
    QDir().mkpath(store);
    QDir().mkpath(tmp.path("elsewhere"));
    const qint64 other = voucher("PKT2403002", "2024-03-05");
    // The link takes the place where the voucher's own folder would be, so a copy that followed it
    // would land in "elsewhere". The second link needs a voucher of its own for the same reason.
    ASSERT_TRUE(QFile::link(tmp.path("elsewhere"), QDir(store).filePath(QString::number(voucher_id))));
    // A link to a folder inside the store is refused as well.
    QDir().mkpath(QDir(store).filePath("inside"));
    ASSERT_TRUE(QFile::link(QDir(store).filePath("inside"), QDir(store).filePath(QString::number(other))));

    for (const qint64 id : {voucher_id, other}) {
        const QString message = refusal(id, source("hd.pdf", "x"));
        EXPECT_TRUE(message.contains("không nằm trong thư mục đính kèm")) << message.toStdString();
    }
    // The message alone would not show that the copying was prevented, so both link targets are
    // checked for files as well.
    EXPECT_TRUE(QDir(tmp.path("elsewhere")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(QDir(store).filePath("inside")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM voucher_attachments").toInt(), 0);
}

TEST_F(AttachmentStoreTest, OnlyFilesInsideTheFolderCount) {
    const QString stored = attachments::attach_file(conn, voucher_id, source("a.pdf", "a"), std::nullopt);
    const QString outside = source("b.pdf", "b");
    const QString link = QDir(store).filePath("link.pdf");
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_TRUE(attachments::lies_inside_attachments_dir(stored));
    EXPECT_FALSE(attachments::lies_inside_attachments_dir(outside));
    // Starts with the store's path but climbs two levels to scans/b.pdf, the same file as
    // "outside"; comparing the beginnings of the paths would be fooled. The link on the next line
    // is the same case by another route.
    EXPECT_FALSE(attachments::lies_inside_attachments_dir(store + "/../../scans/b.pdf"));
    EXPECT_FALSE(attachments::lies_inside_attachments_dir(link));
    // A path inside the store where no file exists does not count either.
    EXPECT_FALSE(attachments::lies_inside_attachments_dir(store + "/1/missing.pdf"));
}

TEST_F(AttachmentStoreTest, FindVouchersFiltersAndOrders) {
    // voucher_id: PKT2403001 of 2024-03-05 from SetUp.
    const qint64 pt = voucher("PT2403001", "2024-03-05", "PT", QStringLiteral("Thu tiền khách"));
    const qint64 pc = voucher("PC2403001", "2024-03-01", "PC", QStringLiteral("Chi mua VPP"));
    const qint64 later = voucher("PC2403002", "2024-03-09", "PC", QStringLiteral("trả NCC pt"));
    auto ids = [](const std::vector<db::Row>& rows) {
        std::vector<qint64> out;
        for (const auto& r : rows) out.push_back(r.integer("id"));
        return out;
    };
    using V = std::vector<qint64>;
    // Newest date first, and on the same day the higher id first: pt was inserted after the
    // voucher from SetUp.
    EXPECT_EQ(ids(attachments::find_vouchers(conn)), (V{later, pt, voucher_id, pc}));
    // Finds PT2403001 by its number and the later PC voucher by "pt" in its description, whatever
    // the case of the letters. PKT2403001 does not match, having a K in between.
    EXPECT_EQ(ids(attachments::find_vouchers(conn, "pt")), (V{later, pt}));
    // Both ends of the date range count, so a single day can be asked for by giving it twice.
    EXPECT_EQ(ids(attachments::find_vouchers(conn, "", "2024-03-05", "2024-03-05")), (V{pt, voucher_id}));
    EXPECT_EQ(ids(attachments::find_vouchers(conn, "", "2024-03-02", std::nullopt, "PC")), (V{later}));
    // "_" stands for any one character, so this fits both PC numbers. Null strings for dates and
    // type filter nothing, just like nullopt.
    EXPECT_EQ(ids(attachments::find_vouchers(conn, "C2403_0", QString(), QString(), QString())), (V{later, pc}));
    // The filters are combined: "mua" occurs in a PC voucher, but the type asked for is PT.
    EXPECT_EQ(ids(attachments::find_vouchers(conn, "mua", std::nullopt, std::nullopt, "PT")), V{});
    const auto row = attachments::find_vouchers(conn, "VPP").at(0);
    EXPECT_EQ(row.columns(), (QStringList{"id", "voucher_no", "voucher_date", "voucher_type", "description"}));

    // Makes 209 vouchers in all against a limit of 200. Being dated 2020, the new ones sort last,
    // so the cut falls among them and the four older test vouchers stay in front.
    for (int i = 0; i < 205; ++i) voucher(QStringLiteral("PKT%1").arg(i), "2020-01-01");
    const auto all = attachments::find_vouchers(conn);
    EXPECT_EQ(all.size(), 200u);
    EXPECT_EQ(all.front().integer("id"), later);
    EXPECT_LT(all.back().integer("id"), all.at(all.size() - 2).integer("id"));  // same date: highest id first
}

}  // namespace

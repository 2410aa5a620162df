// Private folders and files, whatever the umask.
#include "core/private_files.h"
#include "file_modes.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>

#include <unistd.h>

namespace {

using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::set_mode;

class PrivateFilesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // The mode is set last, after the file is closed. A mode given at creation would be cut by the
    // umask, and a file made 0444 first could not be opened for writing by an ordinary account.
    void write(const QString& name, const QByteArray& bytes, mode_t mode) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        set_mode(path(name), mode);
    }
    // A file that cannot be opened reads as empty, so comparisons should expect some content.
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared before dir, so it is constructed first and destroyed last: the temporary folder is
    // made and removed within its lifetime.
    ScopedUmask umask_022;
    QTemporaryDir dir;
};

TEST_F(PrivateFilesTest, FoldersMadeAreTheOwnersAloneAndExistingOnesKeepTheirModeUnlessNarrowed) {
    QDir().mkpath(path("shared"));
    set_mode(path("shared"), 0755);

    // Two levels are missing here, and both must come out 0700, not just the last one.
    private_files::make_dirs(path("shared/a/b"));
    EXPECT_EQ(mode_of(path("shared")), 0755u);  // a folder that exists keeps its mode
    EXPECT_EQ(mode_of(path("shared/a")), 0700u);
    EXPECT_EQ(mode_of(path("shared/a/b")), 0700u);
    EXPECT_NO_THROW(private_files::make_dirs(path("shared/a/b")));

    // Unlike make_dirs, this call narrows a folder that already exists, from 0755 to 0700.
    private_files::make_private_dir(path("shared"));
    EXPECT_EQ(mode_of(path("shared")), 0700u);

    write("file", "x", 0644);
    // A plain file in the way is reported by an exception, both as a parent and as the folder
    // itself.
    EXPECT_THROW(private_files::make_dirs(path("file/inside")), std::filesystem::filesystem_error);
    EXPECT_THROW(private_files::make_private_dir(path("file")), std::filesystem::filesystem_error);
}

TEST_F(PrivateFilesTest, NewFilesAndCopiesAre0600AndNothingThereIsReplaced) {
    EXPECT_TRUE(private_files::create_private_file(path("new.db")));
    EXPECT_EQ(mode_of(path("new.db")), 0600u);
    EXPECT_FALSE(private_files::create_private_file(path("new.db")));

    // The wide mode of the source shows that the copy's 0600 is not taken from it.
    write("source.pdf", "content", 0666);
    // A fixed time in the past cannot match the copy's own creation time by chance, so equality
    // below proves that the time was carried over.
    const QDateTime modified(QDate(2023, 12, 1), QTime(8, 0, 0));
    {
        QFile f(path("source.pdf"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Setting the time needs an open file; the enclosing block closes it again before the copy
        // starts.
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(private_files::copy_to_new_private_file(path("source.pdf"), path("copy.pdf")));
    EXPECT_EQ(mode_of(path("copy.pdf")), 0600u);
    EXPECT_EQ(read(path("copy.pdf")), "content");
    EXPECT_EQ(QFileInfo(path("copy.pdf")).lastModified(), modified);

    // An existing file, or a link (even a dangling one), is never written through.
    write("other.pdf", "keep", 0644);
    EXPECT_FALSE(private_files::copy_to_new_private_file(path("source.pdf"), path("other.pdf")));
    EXPECT_EQ(read(path("other.pdf")), "keep");
    ASSERT_TRUE(QFile::link(path("elsewhere.pdf"), path("link.pdf")));
    EXPECT_FALSE(private_files::copy_to_new_private_file(path("source.pdf"), path("link.pdf")));
    // Had the copy followed the link, it would have created the missing target.
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere.pdf")));

    // A folder is no file to copy, and the failure leaves nothing behind.
    QDir().mkpath(path("folder"));
    // A target that is already there gives false, while a source that cannot be copied throws;
    // callers have to handle both.
    EXPECT_THROW(private_files::copy_to_new_private_file(path("folder"), path("copy2")),
                 std::filesystem::filesystem_error);
    EXPECT_FALSE(QFileInfo::exists(path("copy2")));
}

TEST_F(PrivateFilesTest, NarrowingClearsOnlyTheGroupAndOtherBits) {
    write("wide", "x", 0664);
    private_files::restrict_to_owner(path("wide"));
    EXPECT_EQ(mode_of(path("wide")), 0600u);
    write("read_only", "x", 0444);
    private_files::restrict_to_owner(path("read_only"));
    // Bits are cleared and none are added: 0664 becomes 0600, but 0444 becomes 0400 and stays
    // read-only.
    EXPECT_EQ(mode_of(path("read_only")), 0400u);
    EXPECT_THROW(private_files::restrict_to_owner(path("missing")), std::filesystem::filesystem_error);
}

TEST_F(PrivateFilesTest, APlaceOthersCanWriteIsNotPrivate) {
    struct Case {
        mode_t mode;
        bool is_private;
    };
    // Reading by others does not matter, so 0755 passes. Writing by others does, and the sticky
    // bit in 01777 does not excuse it.
    const Case cases[] = {{0700, true}, {0755, true}, {0777, false}, {01777, false}, {0757, false}};
    for (const Case& c : cases) {
        // Named after the octal mode, for example "1777", so each case gets its own folder.
        const QString folder = path(QString::number(c.mode, 8));
        QDir().mkpath(folder);
        set_mode(folder, c.mode);
        EXPECT_EQ(private_files::is_private_place(folder), c.is_private) << std::oct << c.mode;
    }
    write("plain", "x", 0600);
    EXPECT_FALSE(private_files::is_private_place(path("plain")));
    // A missing path gives false here, where restrict_to_owner throws.
    EXPECT_FALSE(private_files::is_private_place(path("missing")));
}

// Group write counts as another account's only when the group has another
// member: a program folder of 0775 under umask 002 with the user's own group
// (the usual desktop) is his alone, one whose group holds a colleague is not.
TEST_F(PrivateFilesTest, GroupWriteCountsOnlyWhenTheGroupHasAnotherMember) {
    const QString folder = path("chuong_trinh");
    QDir().mkpath(folder);
    set_mode(folder, 0775);
    write("chuong_trinh/email_secrets.json", "{}", 0664);
    const QString secrets = QDir(folder).filePath("email_secrets.json");
    // The answer depends on the machine: if the running account's group has other members, 0775 is
    // rightly not private, so these checks are left out.
    if (!private_files::group_has_other_member(::getegid())) {
        EXPECT_TRUE(private_files::is_private_place(folder));
        EXPECT_TRUE(private_files::is_trusted_file(secrets));
    }
    const testing_support::OtherAccount other;
    // The checks above have already run at this point; only the part that needs a second account
    // is skipped.
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
    EXPECT_TRUE(private_files::group_has_other_member(other.gid()));
    // The mode stays 0775 and only the group changes, so the changed answer comes from who is in
    // the group.
    other.give_group(folder);
    EXPECT_FALSE(private_files::is_private_place(folder));
    EXPECT_FALSE(private_files::is_trusted_file(secrets));
    set_mode(folder, 0755);
    EXPECT_TRUE(private_files::is_trusted_file(secrets));
    // The folder is now closed to group writes, so this time it is the file's own 0664 that lets
    // the colleague in.
    other.give_group(secrets);
    EXPECT_FALSE(private_files::is_trusted_file(secrets));
}

// The folders the program keeps its copies in inside a folder the user
// chose: never another account's, nor a link of his; the running account's
// own (and root's) are taken, and only the own one is narrowed.
TEST_F(PrivateFilesTest, AFolderOfAnotherAccountIsNotTaken) {
    EXPECT_TRUE(private_files::make_trusted_dir(path("new/auto")));
    EXPECT_EQ(mode_of(path("new/auto")), 0700u);
    QDir().mkpath(path("wide"));
    set_mode(path("wide"), 0777);
    // The account's own folder is taken even at 0777, and its mode is left alone; only
    // make_own_private_dir narrows it.
    EXPECT_TRUE(private_files::make_trusted_dir(path("wide")));
    EXPECT_EQ(mode_of(path("wide")), 0777u);
    EXPECT_TRUE(private_files::make_own_private_dir(path("wide")));
    EXPECT_EQ(mode_of(path("wide")), 0700u);
    const testing_support::OtherAccount other;
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
    other.give(path("wide"));
    // The folder is at 0700 by now, so the refusal rests on its owner and not on its mode.
    EXPECT_FALSE(private_files::make_trusted_dir(path("wide")));
    EXPECT_FALSE(private_files::make_own_private_dir(path("wide")));
    // The link leads to the account's own folder made above, so what is refused is the link and
    // not its target.
    ASSERT_TRUE(QFile::link(path("new"), path("his_link")));
    other.give(path("his_link"));
    EXPECT_FALSE(private_files::make_trusted_dir(path("his_link")));
}

}  // namespace

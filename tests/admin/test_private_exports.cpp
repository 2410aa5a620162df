// Every export is readable as the umask allows (the colleague an office's
// group folder holds it for opens it) and writable by no other account,
// whatever the mode of a file it replaces; what another account put on its
// path in a shared folder (a link at its name or at a folder of its path,
// names planted beside it) is never written through.
#include "admin/audit_package.h"
#include "admin/branch_transfer.h"
#include "admin/import_excel.h"
#include "core/excel_export.h"
#include "core/export_files.h"
#include "file_modes.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "tax/htkk_export.h"
#include "tax/vat_report.h"

#include <QDir>

#include <QFile>

#include <functional>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using testing_support::mode_of;
using testing_support::ScopedUmask;
using testing_support::set_mode;

class PrivateExportTest : public testing_support::DbTest {
protected:
    struct Writer {
        const char* name;
        std::function<void(const QString&)> write;
    };

    // Every writer of a file at a path the user chose.
    std::vector<Writer> writers() {
        voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2024-03-05", QStringLiteral("Chi"), std::nullopt,
                                         {{"642", "1111", 150000}}, QStringLiteral("admin"));
        table.headers = {"Số CT", "Số tiền"};
        table.rows = {{{"PKT001"}, {"150.000", true}}};
        db::Connection& c = conn;
        return {
            {"bytes.pdf", [](const QString& p) { export_files::save_bytes(p, "%PDF-1.4"); }},
            {"moved.pdf",
             [this](const QString& p) {
                 const QString temp = tmp.path("tam.pdf");
                 export_files::save_bytes(temp, "%PDF-1.4");
                 export_files::move_into_place(temp, p);
             }},
            {"so_cai.xlsx",
             [this](const QString& p) {
                 excel_export::write_table_xlsx(p, table, "SỔ CÁI", "Năm 2024", db::CompanyInfo{}, QString());
             }},
            {"chi_nhanh.json",
             [&c](const QString& p) { branch_transfer::export_vouchers(c, "2024-03-01", "2024-03-31", p); }},
            {"mau.csv", [](const QString& p) { import_excel::export_template(p, "accounts"); }},
            {"bang_ke.csv", [](const QString& p) { vat_report::export_csv({}, p); }},
            {"htkk.xml", [&c](const QString& p) { htkk_export::export_output_htkk(c, "2024-03-01", "2024-03-31", p); }},
        };
    }

    export_files::ExportTable table;
};

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(PrivateExportTest, EveryExportIsReadableAsTheUmaskAllowsAndWritableByNoOtherAccount) {
    const struct {
        mode_t umask;
        mode_t expected;
    } cases[] = {{022, 0644}, {002, 0644}, {027, 0640}, {077, 0600}};
    const std::vector<Writer> all = writers();
    for (const auto& c : cases) {
        const ScopedUmask mask(c.umask);
        for (const auto& w : all) {
            SCOPED_TRACE(std::string(w.name) + " umask " + std::to_string(c.umask));
            const QString path = tmp.path(w.name);
            QFile::remove(path);
            w.write(path);
            ASSERT_TRUE(QFile::exists(path));
            EXPECT_EQ(mode_of(path), c.expected);
            // Written again over a file that every account could write.
            set_mode(path, 0666);
            w.write(path);
            EXPECT_EQ(mode_of(path), c.expected);
        }
    }
}

// An office's group folder (setgid, the group of a colleague): under the
// usual desktop umask the colleague opens the export; he cannot change it.
TEST_F(PrivateExportTest, AColleagueOfTheGroupFolderReadsTheExport) {
    const testing_support::OtherAccount other;
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
    const ScopedUmask desktop(002);
    set_mode(tmp.dir.path(), 0755);
    const QString office = tmp.path("phong_ke_toan");
    ASSERT_TRUE(QDir().mkpath(office));
    other.give_group(office);
    set_mode(office, 02775);
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        const QString path = QDir(office).filePath(w.name);
        w.write(path);
        EXPECT_EQ(mode_of(path), 0644u);
        EXPECT_TRUE(other.can_read(path));
    }
}

// In a folder every account may write, another account links the name the
// user will export to to the company's data file, or to a place where no
// file is yet: the export replaces the link and writes nothing through it.
TEST_F(PrivateExportTest, ALinkPlantedAtTheChosenNameIsReplacedNeverFollowed) {
    const testing_support::OtherAccount other;
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
    const QString shared = tmp.path("chung");
    ASSERT_TRUE(QDir().mkpath(shared));
    set_mode(shared, 0777);
    const QString books = tmp.path("books.db");
    {
        QFile f(books);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SQLite format 3");
    }
    const QString nowhere = tmp.path("nowhere.db");
    for (const auto& w : writers()) {
        for (const QString& target : {books, nowhere}) {
            SCOPED_TRACE(std::string(w.name) + " -> " + target.toStdString());
            const QString path = QDir(shared).filePath(w.name);
            QFile::remove(path);
            ASSERT_TRUE(QFile::link(target, path));
            other.give(path);
            w.write(path);
            EXPECT_EQ(bytes_of(books), "SQLite format 3");
            EXPECT_FALSE(QFileInfo::exists(nowhere));
            const QFileInfo written(path);
            EXPECT_FALSE(written.isSymLink());
            EXPECT_TRUE(written.isFile());
            EXPECT_GT(written.size(), 0);
            EXPECT_FALSE(other.can_write(path));
        }
    }
    // Nothing is left beside the exports.
    EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".tmp"), QStringList{});
}

// In a shared folder another account replaces the sub-folder "BaoCao" the
// reports go to by a link to a private folder of the user: every export is
// refused, naming the link, and the user's own file there stays. His own
// link, and one in a folder only he writes, are followed. Hidden names he
// planted beside the export, as the program named its temporary files
// before, stop nothing.
TEST_F(PrivateExportTest, ALinkOfAnotherAccountAtAFolderOfThePathIsRefused) {
    const testing_support::OtherAccount other;
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
    const QString shared = tmp.path("chung");
    const QString own = tmp.path("rieng");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(own));
    set_mode(shared, 0777);
    const QString link = QDir(shared).filePath("BaoCao");
    ASSERT_TRUE(QFile::link(own, link));
    other.give(link);
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        const QString mine = QDir(own).filePath(w.name);
        QFile::remove(mine);
        {
            QFile f(mine);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("của tôi");
        }
        const QString refusal = testing_support::refusal_message([&] { w.write(QDir(link).filePath(w.name)); });
        EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(link))) << refusal.toStdString();
        EXPECT_EQ(bytes_of(mine), "của tôi");
    }

    // His own link in the shared folder; another account's link in a folder
    // no other account writes.
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(own, link));
    const QString inner = QDir(own).filePath("con");
    ASSERT_TRUE(QFile::link(tmp.dir.path(), inner));
    other.give(inner);
    const QString planted_pid = QString::number(::getpid());
    for (int n = 0; n < 150; ++n) {
        const QString planted = QDir(own).filePath(QStringLiteral(".so_cai.csv.%1.%2.tmp").arg(planted_pid).arg(n));
        QFile f(planted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        other.give(planted);
    }
    export_files::save_bytes(QDir(link).filePath("so_cai.csv"), "Sổ cái");
    EXPECT_EQ(bytes_of(QDir(own).filePath("so_cai.csv")), "Sổ cái");
    export_files::save_bytes(QDir(inner).filePath("so_cai.csv"), "Sổ cái");
    EXPECT_EQ(bytes_of(tmp.path("so_cai.csv")), "Sổ cái");
}

// Another account put a folder of his own in place of the user's "BaoCao"
// in a folder everyone writes (sticky or not): every export, and the audit
// package, is refused, naming his folder, and nothing is written into it.
// His folder in a folder no other account writes, and the user's own
// folder in the shared one, take the export.
TEST_F(PrivateExportTest, AFolderOfAnotherAccountInASharedPlaceIsRefused) {
    const testing_support::OtherAccount other;
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
    for (const mode_t shared_mode : {mode_t(0777), mode_t(01777)}) {
        SCOPED_TRACE(shared_mode);
        const QString shared = tmp.path(QStringLiteral("chung_%1").arg(shared_mode, 0, 8));
        const QString his = QDir(shared).filePath("BaoCao");
        ASSERT_TRUE(QDir().mkpath(his));
        set_mode(shared, shared_mode);
        set_mode(his, 0777);
        other.give(his);
        for (const auto& w : writers()) {
            SCOPED_TRACE(w.name);
            const QString target = QDir(his).filePath(w.name);
            EXPECT_EQ(testing_support::refusal_message([&] { w.write(target); }),
                      export_files::MSG_FOREIGN_FOLDER_IN_PATH.arg(target, his));
        }
        // A folder below his is his too.
        const QString below = QDir(his).filePath("thang_3");
        ASSERT_TRUE(QDir().mkpath(below));
        EXPECT_EQ(testing_support::refusal_message(
                      [&] { export_files::save_bytes(QDir(below).filePath("so_cai.csv"), "Sổ cái"); }),
                  export_files::MSG_FOREIGN_FOLDER_IN_PATH.arg(QDir(below).filePath("so_cai.csv"), his));
        EXPECT_TRUE(testing_support::refusal_message([&] {
                        audit_package::export_audit_package(conn, his, "2024-01-01", "2024-12-31");
                    }).contains(his));
        EXPECT_EQ(QDir(his).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"thang_3"});

        // The user's own folder in the shared one.
        const QString mine = QDir(shared).filePath("CuaToi");
        ASSERT_TRUE(QDir().mkpath(mine));
        export_files::save_bytes(QDir(mine).filePath("so_cai.csv"), "Sổ cái");
        EXPECT_EQ(bytes_of(QDir(mine).filePath("so_cai.csv")), "Sổ cái");
    }
    // His folder where no other account writes.
    const QString private_place = tmp.path("rieng");
    const QString his = QDir(private_place).filePath("CuaAnhAy");
    ASSERT_TRUE(QDir().mkpath(his));
    set_mode(private_place, 0755);
    set_mode(his, 0777);
    other.give(his);
    export_files::save_bytes(QDir(his).filePath("so_cai.csv"), "Sổ cái");
    EXPECT_EQ(bytes_of(QDir(his).filePath("so_cai.csv")), "Sổ cái");
}

}  // namespace

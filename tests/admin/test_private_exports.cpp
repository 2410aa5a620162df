// Every file the program writes of the books is its owner's alone (0600),
// whatever the umask, and a file it replaces loses any wider mode.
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

TEST_F(PrivateExportTest, EveryExportIsPrivateWhateverTheUmask) {
    const ScopedUmask usual(022);
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        const QString path = tmp.path(w.name);
        w.write(path);
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(mode_of(path), 0600u);
        // Written again over a file that others could read.
        set_mode(path, 0644);
        w.write(path);
        EXPECT_EQ(mode_of(path), 0600u);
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
            EXPECT_EQ(mode_of(path), 0600u);
        }
    }
    // Nothing is left beside the exports.
    EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".tmp"), QStringList{});
}

}  // namespace

// The audit package of a small fixture, byte for byte.
#include "admin/audit_package.h"
#include "books_support.h"
#include "core/app_clock.h"
#include "core/csv_writer.h"
#include "export_file_reader.h"
#include "file_modes.h"
#include "support.h"
#include "vi_spreadsheet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

using testing_support::book;

// January's vouchers make the opening figures and February's the movements of the period exported,
// so each expected figure in the tests can be worked out from the vouchers booked in SetUp.
class AuditPackage : public testing_support::DbTest {
protected:
    void SetUp() override {
        // Fixed because the time goes into the folder's name (20250301_090507) and into the
        // guide's export line; it also makes a second export meet the name of the first.
        app_clock::set_now(QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7)));
        // The comma in the name forces quotes in the CSV files, and the tax code starts with a
        // zero that a number would lose.
        db::exec(conn,
                 "INSERT INTO partners (code, name, tax_code, partner_type) VALUES "
                 "('KH01', 'Công ty A, B', '0301', 'customer')");
        const qint64 customer = db::last_insert_id(conn);
        // Nothing is ever debited to 000, so it stays 150 in credit: the -150 of the data check's
        // warning.
        book(conn, "SDDK", "SD1", "2025-01-01", {{"111", "000", 150}});
        // K1 and K2 move 100 out and back before the period, so 111 still opens at 150 and 112 at
        // 0.
        book(conn, "PKT", "K1", "2025-01-05", {{"112", "111", 100}});
        book(conn, "PKT", "K2", "2025-01-06", {{"111", "112", 100}});
        book(conn, "PKT", "K3", "2025-02-03", {{"112", "111", 50}});
        // The customer owes 1000 + 100 = 1100. The description begins with "=" to see that a
        // spreadsheet will not take it for a formula.
        book(conn, "HDBH", "HD1", "2025-02-10", {{"131", "511", 1000}, {"131", "3331", 100}}, customer,
             QString("=Bán hàng"));
        db::exec(conn,
                 "UPDATE vouchers SET invoice_no = '0000125', invoice_serial = '1C25THP' WHERE voucher_no = 'HD1'");
    }
    // The account's name as the database has it, escaped by the program's own writer, so that the
    // expected rows do not depend on how the accounts are named.
    QString name(const char* code) {
        return csv_writer::field(db::scalar(conn, "SELECT name FROM accounts WHERE code = ?", {code}).toString());
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value; a file that does
    // not open fails the test and reads as empty.
    static QByteArray read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    // The bytes expected of a CSV file: the UTF-8 byte order mark, then the lines, each ended by
    // CR LF, the last one too.
    static QByteArray csv(const QStringList& lines) {
        return QByteArray("\xEF\xBB\xBF") + (lines.join("\r\n") + "\r\n").toUtf8();
    }
};

TEST_F(AuditPackage, SevenFilesOfTheChosenPeriod) {
    testing_support::ScopedUmask umask;
    const QString folder = audit_package::export_audit_package(conn, tmp.path("out"), "2025-02-01", "2025-02-28");
    EXPECT_EQ(folder, QDir(tmp.path("out")).filePath("ho_so_doi_chieu_20250301_090507"));
    // The whole sorted list is compared, so a file too many fails as a missing one does.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"00_huong_dan_doi_chieu.txt", "01_ket_qua_kiem_tra_du_lieu.csv",
                           "02_bang_can_doi_so_phat_sinh.csv", "03_cong_no_phai_thu.csv", "04_cong_no_phai_tra.csv",
                           "05_thue_gtgt_dau_ra.csv", "06_thue_gtgt_dau_vao.csv"}));
    EXPECT_EQ(testing_support::mode_of(folder), 0700u);
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        EXPECT_EQ(testing_support::mode_of(QDir(folder).filePath(f)), 0600u) << f.toStdString();

    auto file = [&](const char* f) { return read(QDir(folder).filePath(f)); };
    EXPECT_EQ(file("01_ket_qua_kiem_tra_du_lieu.csv"),
              csv({"Mức độ,Nhóm,Nội dung",
                   "warning,Số dư đầu kỳ,Tài khoản trung gian số dư đầu kỳ (000) chưa cân bằng: chênh lệch -150. Kiểm "
                   "tra lại đã nhập đủ số dư đầu kỳ TK/tồn kho/công nợ chưa."}));
    // 111 opens at 150, is credited 50 by K3 and closes at 100. 000 has no movement in February
    // but keeps its row for its balance of 150.
    EXPECT_EQ(file("02_bang_can_doi_so_phat_sinh.csv"),
              csv({"Số hiệu TK,Tên tài khoản,Dư Nợ đầu kỳ,Dư Có đầu kỳ,Phát sinh Nợ,Phát sinh Có,Dư Nợ cuối kỳ,Dư Có "
                   "cuối kỳ",
                   "000," + name("000") + ",0,150,0,0,0,150", "111," + name("111") + ",150,0,0,50,100,0",
                   "112," + name("112") + ",0,0,50,0,50,0", "131," + name("131") + ",0,0,1100,0,1100,0",
                   "3331," + name("3331") + ",0,0,0,100,0,100", "511," + name("511") + ",0,0,0,1000,0,1000"}));
    EXPECT_EQ(file("03_cong_no_phai_thu.csv"), csv({"Mã,Tên đối tượng,Dư đầu kỳ,Phát sinh Nợ,Phát sinh Có,Dư cuối kỳ",
                                                    "KH01,\"Công ty A, B\",0,1100,0,1100"}));
    // No voucher touches a supplier's account, and the file is still written, with its heading
    // alone.
    EXPECT_EQ(file("04_cong_no_phai_tra.csv"),
              csv({"Mã,Tên đối tượng,Dư đầu kỳ,Phát sinh Nợ,Phát sinh Có,Dư cuối kỳ"}));
    EXPECT_EQ(file("05_thue_gtgt_dau_ra.csv"),
              csv({"Ký hiệu hóa đơn,Số hóa đơn,Ngày hóa đơn,Số chứng từ,Ngày chứng từ,Đối tượng,Mã số thuế,Diễn "
                   "giải,Giá trị chưa thuế,Thuế suất (%),Tiền thuế GTGT,Ghi chú",
                   "1C25THP,0000125,2025-02-10,HD1,2025-02-10,\"Công ty A, B\",0301,'=Bán hàng,1000,10,100,"}));
    EXPECT_EQ(file("06_thue_gtgt_dau_vao.csv"),
              csv({"Ký hiệu hóa đơn,Số hóa đơn,Ngày hóa đơn,Số chứng từ,Ngày chứng từ,Đối tượng,Mã số thuế,Diễn "
                   "giải,Giá trị chưa thuế,Thuế suất (%),Tiền thuế GTGT,Ghi chú"}));
    const QByteArray guide = file("00_huong_dan_doi_chieu.txt");
    EXPECT_FALSE(guide.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(guide).split('\n');
    // Ends the test here if the count is wrong, since the lines are then read by index up to 10.
    ASSERT_EQ(lines.size(), 11);  // ten lines, each ended
    EXPECT_EQ(lines[0], "HỒ SƠ ĐỐI CHIẾU CHO KẾ TOÁN TRƯỞNG / KIỂM TOÁN VIÊN ĐỘC LẬP");
    EXPECT_EQ(lines[1], "Kỳ đối chiếu: 01/02/2025 đến 28/02/2025");
    EXPECT_EQ(lines[2], "Ngày xuất: 01/03/2025 09:05");
    EXPECT_EQ(lines[3], "");
    EXPECT_TRUE(lines[9].startsWith("5. Phần mềm này do công ty tự phát triển"));
    EXPECT_EQ(lines[10], "");

    // A second export in the same second makes a folder of its own.
    book(conn, "PKT", "K4", "2025-02-04", {{"112", "111", 5}});
    const QString second = audit_package::export_audit_package(conn, tmp.path("out"), "2025-02-01", "2025-02-28");
    EXPECT_EQ(second, folder + "_2");
    // The row of 112 after its name: K4 adds 5 to the 50 of K3. The first package must still say
    // 50, having been left as it was written.
    EXPECT_TRUE(read(QDir(second).filePath("02_bang_can_doi_so_phat_sinh.csv")).contains(",0,0,55,0,55,0"));
    EXPECT_FALSE(file("02_bang_can_doi_so_phat_sinh.csv").contains(",0,0,55,0,55,0"));
}

// As a spreadsheet set to Vietnamese opens the files, every figure a
// number (the columns add up); as a program reads them (python's csv),
// every code its own characters, with no mark in front.
TEST_F(AuditPackage, FiguresReadAsNumbersAndCodesAsTheyAre) {
    const QString folder = audit_package::export_audit_package(conn, tmp.path("out"), "2025-02-01", "2025-02-28");
    struct File {
        const char* name;
        // Columns counted from 0 that must open as numbers.
        std::vector<int> figures;
    } files[] = {{"02_bang_can_doi_so_phat_sinh.csv", {2, 3, 4, 5, 6, 7}},
                 {"03_cong_no_phai_thu.csv", {2, 3, 4, 5}},
                 {"05_thue_gtgt_dau_ra.csv", {8, 9, 10}}};
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const auto rows = vi_spreadsheet::open(QDir(folder).filePath(f.name));
        // Without a row below the heading the loop would check nothing and pass.
        ASSERT_GT(rows.size(), 1u);
        for (size_t r = 1; r < rows.size(); ++r)
            for (int c : f.figures) EXPECT_EQ(rows[r][c].kind, vi_spreadsheet::Kind::number) << r << ":" << c;
    }
    const auto trial = vi_spreadsheet::open(QDir(folder).filePath("02_bang_can_doi_so_phat_sinh.csv"));
    // Column 4 is the period's debit and 5 its credit: 50 + 1100 against 50 + 100 + 1000, both
    // 1150. Text cells would not add up to this.
    double debit = 0, credit = 0;
    for (size_t r = 1; r < trial.size(); ++r) {
        debit += trial[r][4].number;
        credit += trial[r][5].number;
    }
    EXPECT_EQ(debit, 1150);
    EXPECT_EQ(credit, 1150);
    const auto output = vi_spreadsheet::open(QDir(folder).filePath("05_thue_gtgt_dau_ra.csv"));
    EXPECT_EQ(output[1][8].number, 1000);
    EXPECT_EQ(output[1][10].number, 100);

    QStringList codes;
    const auto accounts = export_reader::python_csv(QDir(folder).filePath("02_bang_can_doi_so_phat_sinh.csv"));
    for (size_t r = 1; r < accounts.size(); ++r) codes << accounts[r][0];
    EXPECT_EQ(codes, (QStringList{"000", "111", "112", "131", "3331", "511"}));
    const auto debts = export_reader::python_csv(QDir(folder).filePath("03_cong_no_phai_thu.csv"));
    ASSERT_EQ(debts.size(), 2u);
    EXPECT_EQ(debts[1][0], "KH01");
    const auto sales = export_reader::python_csv(QDir(folder).filePath("05_thue_gtgt_dau_ra.csv"));
    ASSERT_EQ(sales.size(), 2u);
    // Twelve fields as in the heading: the comma inside the quoted customer name has not split the
    // row.
    ASSERT_EQ(sales[1].size(), 12);
    EXPECT_EQ(sales[1][1], "0000125");
    EXPECT_EQ(sales[1][6], "0301");
    EXPECT_EQ(sales[1][7], "'=Bán hàng");  // a text that would run as a formula keeps its guard
}

TEST_F(AuditPackage, ABadDateWritesNothing) {
    // The start date has the right form but is no day of the calendar, so checking the pattern
    // alone would let it through.
    EXPECT_EQ(testing_support::refusal_message(
                  [&] { audit_package::export_audit_package(conn, tmp.path("out"), "2025-02-30", "2025-02-28"); }),
              "Ngày \"2025-02-30\" không hợp lệ: cần một ngày có thật dạng năm-tháng-ngày (yyyy-MM-dd).");
    // Not even the chosen folder is made: the dates are refused before anything is written.
    EXPECT_FALSE(QDir(tmp.path("out")).exists());
}

// In a shared folder another account makes the package's folders ahead,
// puts a link at the next name to a private folder of the user (where his
// own trial balance is), and would put his own file at a name while the
// files are written: the package is written in a folder of its own, made
// new, that he can neither enter nor write; his folders and the user's file
// stay as they were. A link of his on the chosen folder's path is refused.
TEST_F(AuditPackage, FoldersAndLinksMadeAheadInASharedFolderTakeNothing) {
    const testing_support::OtherAccount other;
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
    const QString shared = tmp.path("chung");
    const QString own = tmp.path("rieng");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QDir().mkpath(shared));
    // Open to every account, with the sticky bit as on /tmp: anyone may add entries, but only
    // remove his own.
    testing_support::set_mode(shared, 01777);
    // Lets the other account reach the folders below; otherwise the refusals checked later could
    // come from this folder and prove nothing about the package's own.
    testing_support::set_mode(tmp.dir.path(), 0755);
    const QString stem = QDir(shared).filePath("ho_so_doi_chieu_20250301_090507");
    for (const QString& his : {stem, stem + "_2"}) {
        ASSERT_TRUE(QDir().mkpath(his));
        // Writable by all, so an export that reused one of these folders would succeed and be
        // caught by the name and the empty listings below.
        testing_support::set_mode(his, 0777);
        other.give(his);
    }
    // Bears the name of one of the package's files, so an export that followed the link at "_3"
    // would overwrite it.
    const QString mine = QDir(own).filePath("02_bang_can_doi_so_phat_sinh.csv");
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("của tôi");
    }
    ASSERT_TRUE(QFile::link(own, stem + "_3"));
    other.give(stem + "_3");

    const QString folder = audit_package::export_audit_package(conn, shared, "2025-02-01", "2025-02-28");
    // The plain name, "_2" and "_3" are taken, the link counting as taken like the folders.
    EXPECT_EQ(folder, stem + "_4");
    const QFileInfo made(folder);
    // isDir() follows links, so a link to a folder would pass it; isSymLink() has to be asked as
    // well.
    EXPECT_TRUE(made.isDir() && !made.isSymLink());
    EXPECT_EQ(made.ownerId(), ::geteuid());
    EXPECT_EQ(testing_support::mode_of(folder), 0700u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 7);
    // None of the seven files has this name, so the failure comes from the folder's mode and not
    // from O_EXCL meeting an existing file.
    EXPECT_FALSE(other.can_open(QDir(folder).filePath("99_cua_nguoi_khac.csv"), O_WRONLY | O_CREAT | O_EXCL));
    EXPECT_FALSE(other.can_read(QDir(folder).filePath("02_bang_can_doi_so_phat_sinh.csv")));
    for (const QString& his : {stem, stem + "_2"}) EXPECT_EQ(QDir(his).entryList(QDir::Files), QStringList{});
    EXPECT_EQ(read(mine), "của tôi");
    EXPECT_EQ(QDir(own).entryList(QDir::Files), QStringList{"02_bang_can_doi_so_phat_sinh.csv"});

    // Here the link is the chosen folder itself, not a name inside it: it belongs to the other
    // account and leads to the user's private folder.
    const QString link = QDir(tmp.path("mo")).filePath("BaoCao");
    ASSERT_TRUE(QDir().mkpath(tmp.path("mo")));
    testing_support::set_mode(tmp.path("mo"), 0777);
    ASSERT_TRUE(QFile::link(own, link));
    other.give(link);
    const QString refusal = testing_support::refusal_message(
        [&] { audit_package::export_audit_package(conn, link, "2025-02-01", "2025-02-28"); });
    EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(link))) << refusal.toStdString();
    // No package folder was begun behind the link before the refusal.
    EXPECT_EQ(QDir(own).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
}

}  // namespace

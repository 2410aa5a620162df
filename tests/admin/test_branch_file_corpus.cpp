// Hostile branch exchange files through the import: each is refused as a
// whole with a message naming the file and the voucher, and writes nothing.
#include "admin/branch_transfer.h"
#include "catalogs/items.h"
#include "hostile_corpus.h"
#include "memory_bound.h"
#include "support.h"

#include <QFile>
#include <QFileInfo>

namespace {

using testing_support::refusal_message;

// Refusals are checked on the whole message, not on a part of it, so a change of wording, position
// or number format shows up here. The map of expected messages also supplies the file names handed
// to hostile_corpus::files, which ties each file to its text. After each refusal the counts of
// vouchers and journal lines are compared with those taken before the first file. The second test
// writes its own two files and reads them without a database, under a memory bound: one far past
// the number of values allowed, one just below it.
class BranchFileCorpus : public testing_support::DbTest {};

TEST_F(BranchFileCorpus, EachFileIsRefusedWithItsReasonAndWritesNothing) {
    items::add_item(conn, {"HH01", "Gạo", "kg", "156"});
    // Positions in the messages count from 1, and the voucher's own number follows in brackets.
    // The files put the bad voucher second, so a message that named the first would be caught.
    const QString line = QStringLiteral("'amount' của định khoản thứ 1 của chứng từ thứ 2 (X1)");
    const QString limit = QStringLiteral("vượt quá giới hạn cho phép 1,000,000,000,000 đồng.");
    // This message has no "(X1)" after the position, because the number itself is what is refused.
    // The same holds for the number of 200 characters below.
    const QString control =
        QStringLiteral("'voucher_no' của chứng từ thứ 2 chứa ký tự điều khiển (tab, xuống dòng...).");
    // A key given twice in this list would keep its first message and drop the second without a
    // word, so each file name must stand here once.
    const std::map<QString, QString> expected = {
        // Two lines of 1e308 would make an account's total infinite.
        {"amount_1e308.json", line + " (1e+308) " + limit},
        {"amount_2e12.json", line + " (2000000000000.0) " + limit},
        {"amount_negative.json", line + " phải lớn hơn 0."},
        {"amount_zero.json", line + " phải lớn hơn 0."},
        {"amount_rounds_to_zero.json", line + " (0.4) làm tròn thành 0 đồng."},
        // The books keep whole đồng: 1000.5 was booked as 1,001 unsaid.
        {"amount_half_dong.json", line + " (1000.5) không phải số đồng chẵn."},
        {"amount_nearly_whole.json", line + " (999.9999999) không phải số đồng chẵn."},
        {"date_year_1.json",
         "'voucher_date' của chứng từ thứ 2 (X1) '0001-01-01' nằm ngoài khoảng ngày chương trình nhận (14/09/1752 "
         "đến 31/12/9999)."},
        {"nesting_65_deep.json", "các mảng và đối tượng lồng nhau quá 64 cấp; file không được đọc."},
        {"move_value_1e200.json",
         "giá trị của dòng kho thứ 1 của chứng từ thứ 2 (X1) (số lượng 1e+200 × đơn giá 1e+200) " + limit},
        {"voucher_no_tab.json", control},
        {"voucher_no_line_feed.json", control},
        {"voucher_no_escape.json", control},
        // Invisible characters would make "G1" and a second "G1" look alike.
        {"voucher_no_zero_width.json", control},
        {"voucher_no_rtl_override.json", control},
        {"voucher_no_200_chars.json", "'voucher_no' của chứng từ thứ 2 dài quá 100 ký tự."},
        {"voucher_type_trailing_blank.json",
         "'voucher_type' của chứng từ thứ 2 (X1) \"PT \" không phải loại chứng từ của chương trình (2 đến 8 chữ in "
         "hoa)."},
        {"voucher_type_lower_case.json",
         "'voucher_type' của chứng từ thứ 2 (X1) \"pkt\" không phải loại chứng từ của chương trình (2 đến 8 chữ in "
         "hoa)."},
        {"voucher_type_unknown.json", "chứng từ thứ 2 (X1) có loại chứng từ \"ZZ\" không có trong chương trình."},
        {"voucher_without_lines_or_moves.json",
         "chứng từ thứ 2 (X1) không có định khoản nào và không có dòng kho nào."},
        {"description_nul.json", "'description' của chứng từ thứ 2 (X1) chứa ký tự điều khiển."},
        {"description_5000_chars.json", "'description' của chứng từ thứ 2 (X1) dài quá 4,000 ký tự."},
        // The last of two values would count: neither does.
        {"amount_given_twice.json", "khóa \"amount\" được ghi hai lần trong cùng một khối; file không được đọc."},
        {"vouchers_list_given_twice.json",
         "khóa \"vouchers\" được ghi hai lần trong cùng một khối; file không được đọc."},
    };
    // Both counts come back as one text, so one comparison covers them: two vouchers with three
    // lines would read "2/3".
    const auto written = [&] {
        return db::scalar(conn, "SELECT (SELECT COUNT(*) FROM vouchers) || '/' || (SELECT COUNT(*) FROM journal_lines)")
            .toString();
    };
    // Taken once, before the loop. If one file wrote something, the comparison would fail for it
    // and for each file after it, so the first failure is the one to look at.
    const QString before = written();
    QStringList names;
    for (const auto& [name, message] : expected) names << name;
    // The names are the keys of the map. A path whose file name had no entry would make
    // expected.at throw instead of comparing with an empty text.
    for (const QString& path : hostile_corpus::files("branch_file", names)) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        // The message carries the bare file name, without its directory, which is why name comes
        // from QFileInfo and not from path.
        EXPECT_EQ(refusal_message([&] { branch_transfer::import_vouchers(conn, path); }),
                  "File dữ liệu chi nhánh " + name + " không hợp lệ: " + expected.at(name));
        EXPECT_EQ(written(), before);
    }
}

TEST_F(BranchFileCorpus, ValuesAreCountedBeforeTheFileIsRead) {
    // Made here: 16 MB of lists in lists once took 1.1 GB to read, each list
    // a hundred bytes and more whatever its size in the file.
    const QString path = tmp.path("long_lon.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"vouchers\": [");
    // Six lists around one number make 7 values in 14 bytes. Written 1,200,000 times, that is
    // 8,400,000 values in 16.8 MB, over four times the 2,000,000 the message allows, with a
    // nesting far below 64 levels.
    const QByteArray lists = "[[[[[[0]]]]]],";
    for (int i = 0; i < 1200000; ++i) file.write(lists);
    // Each repetition ends in a comma, so one more element, an empty list, must follow to keep the
    // text valid JSON. The count of values is then the reason for the refusal, not the syntax.
    file.write("[]]}");
    // QFile buffers what it writes. Without closing it first, the reader could meet a file cut
    // short and refuse it for its syntax.
    file.close();
    const QString expected =
        "File dữ liệu chi nhánh long_lon.json không hợp lệ: có hơn 2,000,000 giá trị (số, chuỗi, danh sách, khối), "
        "quá nhiều để đọc; file không được đọc.";
    EXPECT_TRUE(memory_bound::within(100, [&] {
        const QString message = refusal_message([&] { branch_transfer::read_branch_file(path); });
        // The comparison happens inside the bounded call, and EXPECT_TRUE shows no more than true
        // or false. The printed text tells a wrong message from too much memory.
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        return message == expected;
    }));
    // Just under the bound, a file of vouchers is read whole.
    QFile honest(tmp.path("thang.json"));
    ASSERT_TRUE(honest.open(QIODevice::WriteOnly));
    honest.write("{\"vouchers\": [");
    // Eight values a voucher, five a line.
    const int vouchers = static_cast<int>(branch_transfer::MAX_VALUES - 3) / 18;
    // The comma goes before each voucher except the first, so the list ends without one. The
    // numbers PC0, PC1 and so on are all different.
    for (int i = 0; i < vouchers; ++i)
        honest.write(QStringLiteral("%1{\"voucher_no\": \"PC%2\", \"voucher_date\": \"2024-03-05\", \"voucher_type\": "
                                    "\"PC\", \"lines\": [{\"debit_account\": \"642\", \"credit_account\": \"111\", "
                                    "\"amount\": 150000.0}, {\"debit_account\": \"1331\", \"credit_account\": "
                                    "\"111\", \"amount\": 15000.0}], \"moves\": []}")
                         .arg(i ? "," : "")
                         .arg(i)
                         .toUtf8());
    honest.write("]}");
    honest.close();
    // What was read is not compared. The lambda returns true once the read comes back, so this
    // checks that the file is accepted and stays within its own, wider bound.
    EXPECT_TRUE(memory_bound::within(400, [&] {
        branch_transfer::read_branch_file(honest.fileName());
        return true;
    }));
}

}  // namespace

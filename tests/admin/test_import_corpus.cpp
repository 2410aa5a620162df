// Hostile voucher files through the spreadsheet import: each bad row is
// refused with its reason and its number, and no voucher of it is posted.
#include "admin/import_excel.h"
#include "hostile_corpus.h"
#include "support.h"

#include <QFile>
#include <QFileInfo>

namespace {

class ImportCorpus : public testing_support::DbTest {};

const QString FRACTION =
    QStringLiteral(" có phần lẻ của đồng; sổ sách ghi số đồng chẵn: hãy làm tròn số tiền trong file rồi nhập lại.");
const QString THREE_DECIMALS = QStringLiteral(
    " không đọc được chắc chắn: ba chữ số sau dấu \".\" có thể là hàng nghìn hoặc phần thập phân. Hãy ghi số tiền đồng "
    "chẵn, không có phần thập phân (như 1500000), rồi nhập lại.");
const QString EXPONENT = QStringLiteral(
    " viết dạng số mũ, có thể đã bị làm tròn: hãy định dạng cột Số tiền là Số (Number), ghi đủ các chữ số rồi nhập "
    "lại.");

TEST_F(ImportCorpus, EachBadRowIsRefusedWithItsReasonAndNothingIsPosted) {
    const QString date =
        QStringLiteral("Ngày CT '%1' không hợp lệ (cần một ngày có thật, dạng dd/mm/yyyy hoặc yyyy-mm-dd).");
    const QString control = QStringLiteral("Số CT chứa ký tự điều khiển (tab, xuống dòng...), không nhập được.");
    const std::map<QString, QString> expected = {
        // Date cells holding serials of the year 10113 and before year 1.
        {"date_serial_3000000.xlsx", date.arg("3000000")},
        {"date_serial_minus_700000.xlsx", date.arg("-700000")},
        {"amount_rounds_to_zero.csv", "Số tiền '0.3' ở ô F2" + FRACTION},
        // "1000.5" was booked 1,001 unsaid; "1.23457E+11", how a spreadsheet
        // shows and saves 123,456,789,012, was booked 123,457,000,000.
        {"vouchers_amount_half_dong.csv", "Số tiền '1000.5' ở ô F2" + FRACTION},
        {"vouchers_amount_half_dong.xlsx", "Số tiền '1000.5' ở ô F2" + FRACTION},
        {"vouchers_amount_exponent.csv", "Số tiền '1.23457E+11' ở ô F2" + EXPONENT},
        {"vouchers_amount_exponent.xlsx", "Số tiền '123457000000.0' ở ô F2" + EXPONENT},
        {"voucher_no_tab.csv", control},
        {"voucher_no_escape.csv", control},
        {"voucher_no_line_feed.xlsx", control},
        // "PKT001" with an invisible character would show as a second PKT001.
        {"voucher_no_zero_width.csv", control},
        {"voucher_no_rtl_override.csv", control},
        {"voucher_no_200_chars.csv", "Số CT dài hơn 100 ký tự, không nhập được."},
        {"description_nul.csv", "Diễn giải chứa ký tự điều khiển, không nhập được."},
        // Said to be "viết dạng số mũ", which they are not.
        {"amount_three_decimals.csv", "Số tiền '1500000.000' ở ô F2" + THREE_DECIMALS},
        {"amount_grouped_three_decimals.csv", "Số tiền '1,500.000' ở ô F2" + THREE_DECIMALS},
        {"amount_currency_sign.csv",
         "Số tiền '1.500.000 ₫' ở ô F2 có ký hiệu tiền tệ (₫): hãy bỏ ký hiệu để ô chỉ còn con số (như 1500000) rồi "
         "nhập lại."},
        {"amount_negative.csv", "Số tiền '-1500000' ở ô F2 phải lớn hơn 0."},
        // A spreadsheet saving dates as it shows them writes two digits of the year.
        {"vouchers_date_two_digit_year.csv",
         "Ngày CT '05/06/25' không hợp lệ (năm chỉ ghi hai chữ số, không biết là năm nào: hãy định dạng cột ngày "
         "trong bảng tính có năm bốn chữ số (dd/mm/yyyy hoặc yyyy-mm-dd) rồi lưu lại file)."},
    };
    // Refused as a whole, naming the file's row and cell: what the user does
    // not see of it.
    const std::map<QString, QString> files = {
        {"vouchers_hidden_column.xlsx",
         "Dòng 2 của file vouchers_hidden_column.xlsx: ô F2 nằm trong cột F đang ẩn (hoặc hẹp đến mức không hiện được "
         "chữ nào), người dùng không nhìn thấy."},
        {"vouchers_stale_formula.xlsx",
         "Dòng 2 của file vouchers_stale_formula.xlsx: ô F2 là công thức mà file ghi rằng giá trị lưu sẵn đã cũ, phải "
         "tính lại khi mở; hãy mở file bằng chương trình bảng tính, lưu lại rồi chọn lại."},
    };
    // Catalogue rows refused: a code a spreadsheet keeps as a number may have
    // lost its leading zeros, and a tax code has its form.
    const QString number = QStringLiteral(
        "%1 ở ô %2 là một số (%3) trong bảng tính, nên các số 0 ở đầu mã (nếu có) đã mất: hãy định dạng cột này là "
        "Văn bản (Text), gõ lại mã rồi nhập lại.");
    const std::map<QString, QString> catalogue = {
        {"partners_tax_code_9_digits.xlsx", number.arg("MST", "E2", "101234567")},
        {"partners_tax_code_malformed.csv",
         "MST '0101 234 567' ở ô E2 không đúng dạng mã số thuế (10 chữ số, hoặc 10 chữ số, dấu \"-\" và 3 chữ số "
         "của đơn vị phụ thuộc, hoặc 12 chữ số của số định danh cá nhân (bắt đầu bằng 0))."},
        {"items_code_number.xlsx", number.arg("Mã hàng", "A2", "12")},
        // A person's number begins with its province's code.
        {"partners_tax_code_personal_not_0.csv",
         "MST '123456789012' ở ô E2 không đúng dạng mã số thuế (10 chữ số, hoặc 10 chữ số, dấu \"-\" và 3 chữ số "
         "của đơn vị phụ thuộc, hoặc 12 chữ số của số định danh cá nhân (bắt đầu bằng 0))."},
    };
    // The dates of a file in one order: a file month-first is read so
    // ("6/7/2025" was posted on 6 July beside "6/15/2025" refused); one
    // mixing the two orders, or telling none, is refused as a whole.
    const std::map<QString, QString> dated = {
        {"dates_month_first.csv", ""},
        {"dates_two_orders.csv",
         "Ngày trong file được ghi theo hai thứ tự: dòng 2 (15/6/2025) chỉ đọc được là ngày/tháng/năm, dòng 3 "
         "(6/15/2025) chỉ đọc được là tháng/ngày/năm. Không nhập được file: hãy ghi mọi ngày theo một thứ tự (hoặc "
         "dạng yyyy-mm-dd) rồi nhập lại."},
        // The voucher's and the invoice's dates of a row that both read two
        // ways are one row, named once.
        {"dates_both_ways_invoice_dates.csv",
         "Ngày của 2 dòng đọc được theo hai cách (dòng 2 (6/7/2025), dòng 3 (5/3/2025)) mà không ngày nào trong "
         "file cho biết thứ tự ngày và tháng. Không nhập được file: hãy ghi ngày dạng yyyy-mm-dd rồi nhập lại."},
        {"dates_both_ways.csv",
         "Ngày của 2 dòng đọc được theo hai cách (dòng 2 (6/7/2025), dòng 3 (5/3/2025)) mà không ngày nào trong "
         "file cho biết thứ tự ngày và tháng. Không nhập được file: hãy ghi ngày dạng yyyy-mm-dd rồi nhập lại."},
    };
    const QVariant vouchers_before = db::scalar(conn, "SELECT COUNT(*) FROM vouchers");
    const QString catalogues_before = db::scalar(conn,
                                                 "SELECT (SELECT COUNT(*) FROM partners) || '/' || "
                                                 "(SELECT COUNT(*) FROM items)")
                                          .toString();
    QStringList names;
    for (const auto& table : {expected, files, catalogue, dated})
        for (const auto& [name, message] : table) names << name;
    // One branch written two ways was two suppliers: one form of its code.
    names << "partners_tax_code_13_digits.csv";
    for (const QString& path : hostile_corpus::files("import", names)) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        if (name == "partners_tax_code_13_digits.csv") {
            const import_excel::ImportResult read = import_excel::import_partners(conn, path);
            EXPECT_EQ(read.success, 2);
            EXPECT_EQ(db::scalar(conn,
                                 "SELECT group_concat(tax_code, ' ') FROM partners WHERE code IN ('NCC01', "
                                 "'NCC02')")
                          .toString(),
                      "0101234567-001 0101234567-001");
            db::exec(conn, "DELETE FROM partners WHERE code IN ('NCC01', 'NCC02')");
            continue;
        }
        if (dated.count(name)) {
            if (!dated.at(name).isEmpty()) {
                EXPECT_EQ(testing_support::refusal_message([&] { import_excel::import_vouchers(conn, path); }),
                          dated.at(name));
                continue;
            }
            const import_excel::ImportResult read = import_excel::import_vouchers(conn, path);
            EXPECT_EQ(read.success, 3);
            EXPECT_EQ(db::scalar(conn,
                                 "SELECT group_concat(voucher_date, ' ') FROM (SELECT voucher_date FROM vouchers "
                                 "ORDER BY voucher_no)")
                          .toString(),
                      "2025-06-07 2025-06-15 2025-05-03");
            db::exec(conn, "DELETE FROM vouchers");
            continue;
        }
        if (files.count(name)) {
            EXPECT_EQ(testing_support::refusal_message([&] { import_excel::import_vouchers(conn, path); }),
                      files.at(name));
            continue;
        }
        if (catalogue.count(name)) {
            const import_excel::ImportResult result = name.startsWith("items")
                                                          ? import_excel::import_items(conn, path)
                                                          : import_excel::import_partners(conn, path);
            ASSERT_EQ(result.errors.size(), 1u);
            EXPECT_EQ(result.errors[0].row_no, "2");
            EXPECT_EQ(result.errors[0].msg, catalogue.at(name));
            continue;
        }
        // As read once the user confirmed the day-first order asked about.
        const import_excel::ImportResult result =
            import_excel::import_vouchers(conn, path, QString("admin"), date_utils::SlashOrder::day_first);
        EXPECT_EQ(result.success, 0);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].row_no, "2");
        EXPECT_EQ(result.errors[0].msg, expected.at(name));
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers"), vouchers_before);
    }
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers"), vouchers_before);
    EXPECT_EQ(
        db::scalar(conn, "SELECT (SELECT COUNT(*) FROM partners) || '/' || (SELECT COUNT(*) FROM items)").toString(),
        catalogues_before);
}

TEST_F(ImportCorpus, FieldsAreCountedAsTheyAreRead) {
    // Made here: 16 MB of "a," once held eight million fields, a hundred
    // times the file in memory.
    QFile file(tmp.path("o.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("a,").repeated(8 * 1024 * 1024));
    file.close();
    EXPECT_EQ(testing_support::refusal_message([&] { import_excel::import_items(conn, file.fileName()); }),
              "Tệp o.csv có hơn 1,000,000 ô, quá lớn để đọc.");
}

}  // namespace

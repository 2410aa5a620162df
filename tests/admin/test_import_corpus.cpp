// Hostile voucher files through the spreadsheet import: each bad row is
// refused with its reason and its number, and no voucher of it is posted.
#include "admin/import_excel.h"
#include "hostile_corpus.h"
#include "support.h"

#include <QFileInfo>

namespace {

class ImportCorpus : public testing_support::DbTest {};

TEST_F(ImportCorpus, EachBadRowIsRefusedWithItsReasonAndNothingIsPosted) {
    const QString date =
        QStringLiteral("Ngày CT '%1' không hợp lệ (cần một ngày có thật, dạng dd/mm/yyyy hoặc yyyy-mm-dd).");
    const QString control = QStringLiteral("Số CT chứa ký tự điều khiển (tab, xuống dòng...), không nhập được.");
    const std::map<QString, QString> expected = {
        // Date cells holding serials of the year 10113 and before year 1.
        {"date_serial_3000000.xlsx", date.arg("3000000")},
        {"date_serial_minus_700000.xlsx", date.arg("-700000")},
        {"amount_rounds_to_zero.csv", "Số tiền '0.3' làm tròn thành 0 đồng."},
        {"voucher_no_tab.csv", control},
        {"voucher_no_escape.csv", control},
        {"voucher_no_line_feed.xlsx", control},
        // "PKT001" with an invisible character would show as a second PKT001.
        {"voucher_no_zero_width.csv", control},
        {"voucher_no_rtl_override.csv", control},
        {"voucher_no_200_chars.csv", "Số CT dài hơn 100 ký tự, không nhập được."},
        {"description_nul.csv", "Diễn giải chứa ký tự điều khiển, không nhập được."},
    };
    const QVariant vouchers_before = db::scalar(conn, "SELECT COUNT(*) FROM vouchers");
    QStringList names;
    for (const auto& [name, message] : expected) names << name;
    for (const QString& path : hostile_corpus::files("import", names)) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        const import_excel::ImportResult result = import_excel::import_vouchers(conn, path, QString("admin"));
        EXPECT_EQ(result.success, 0);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].row_no, "2");
        EXPECT_EQ(result.errors[0].msg, expected.at(name));
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers"), vouchers_before);
    }
}

}  // namespace

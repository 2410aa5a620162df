// The printed receipt and payment forms as they come out of the PDF export.
#include "export_file_reader.h"
#include "ledger/voucher_print.h"
#include "support.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/prompts.h"

#include <QWidget>

namespace {

// Writes its vouchers straight into the tables, builds their HTML, exports it to a PDF in the
// test's temporary folder and checks the text read back from that file.
class VoucherPrintPdfTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        // The receipts below credit account 5111. OR IGNORE leaves the row alone if the chart of
        // accounts already has that code.
        db::exec(conn,
                 "INSERT OR IGNORE INTO accounts (code, name, parent_code, account_type) "
                 "VALUES ('5111', 'Doanh thu bán hàng hóa', '511', 5)");
    }
    qint64 voucher(const QString& type, const QString& no, const QString& description, const QString& debit,
                   const QString& credit, double amount) {
        // The fixed date is the one the form spells out as "Ngày 10 tháng 05 năm 2024".
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                 "VALUES (?, '2024-05-10', ?, ?)",
                 {no, type, description});
        // Read before the journal line is inserted, because that insert would replace the last id
        // with its own.
        const qint64 id = db::last_insert_id(conn);
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {id, debit, credit, amount});
        return id;
    }
    // Prints through the export the cash screens use and reads the file back.
    QString print(const QString& html, const QString& name) {
        // The export asks where to save, so the answer has to be queued before the call.
        prompts.answer(tmp.path(name));
        ui::export_html_to_pdf(&parent, html, name);
        return tmp.path(name);
    }

    ui::ScriptedPrompts prompts;
    QWidget parent;
};

TEST_F(VoucherPrintPdfTest, BatchPrintsOneFormPerPageWithItsTextIntact) {
    // The description holds markup characters that must come out as typed. Unescaped, the tags
    // would turn into bold text and vanish from the PDF. The cash account is the debit here, so
    // the contra account printed is the credit, 5111.
    const qint64 pt = voucher("PT", "PT2405001", "Thu <b>tiền</b> & hàng", "111", "5111", 1250000);
    // A payment has cash on the credit side, so its contra account is the debit, 6422. The amount
    // has a zero hundreds digit in both lower groups, 050 and 070, which the wording passes over:
    // "năm mươi nghìn bảy mươi".
    const qint64 pc = voucher("PC", "PC2405001", "Chi tạm ứng", "6422", "111", 3050070);
    const QString path = print(voucher_print::build_batch_voucher_print_html(conn, {pt, pc}), "phieu_thu_chi.pdf");

    ASSERT_EQ(prompts.last()->kind, "information");
    EXPECT_EQ(export_reader::pdf_pages(path), 2);
    const QString text = export_reader::pdf_flat_text(path);
    // No company details are set in this test, so the heading is the placeholder that asks for
    // them.
    for (const char* part : {
             "(Chưa cấu hình tên đơn vị - vào Hệ thống > Thông tin đơn vị để điền)",
             "PHIẾU THU",
             "Mẫu số 01-TT",
             "Ngày 10 tháng 05 năm 2024",
             "Số: PT2405001",
             "Lý do thu: Thu <b>tiền</b> & hàng",
             "Số tiền: 1,250,000 đồng",
             "Bằng chữ: Một triệu hai trăm năm mươi nghìn đồng",
             "Tài khoản đối ứng: 5111",
             "HỌ TÊN NGƯỜI NỘP TIỀN",
             "PHIẾU CHI",
             "Mẫu số 02-TT",
             "Bằng chữ: Ba triệu năm mươi nghìn bảy mươi đồng",
             "Tài khoản đối ứng: 6422",
             "HỌ TÊN NGƯỜI NHẬN TIỀN",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

TEST_F(VoucherPrintPdfTest, SingleFormFillsOnePage) {
    const qint64 pt = voucher("PT", "PT2405002", "Thu nợ", "111", "5111", 10);
    const auto printed = voucher_print::build_voucher_print_html(conn, pt);
    const QString path = print(printed.html, printed.voucher_no + ".pdf");
    EXPECT_EQ(export_reader::pdf_pages(path), 1);
    EXPECT_TRUE(export_reader::pdf_flat_text(path).contains("Bằng chữ: Mười đồng"));
}

// A reason of 4,000 characters and more runs over the page; the row of
// signatures (titles, "(Ký, họ tên)", the names) stands whole on one page
// after it, printed alone and in a batch, wherever the page break falls
// (the reason grows by about two lines at a time).
TEST_F(VoucherPrintPdfTest, SignaturesStayWithTheirNamesAfterALongReason) {
    db::set_current_username(conn, "admin");
    // The checks below compare whole words with case, so the name "Trưởng" is told apart from the
    // title "TRƯỞNG", and "Quỹ" from "QUỸ".
    db::set_company_info(conn, "Công ty TNHH Sao Mai", "12 Lê Lợi", "0101234567", "Lê Văn Đốc", "Trần Thị Trưởng",
                         "Nguyễn Văn Lập", "Phạm Thị Quỹ");
    const qint64 pc = voucher("PC", "PC2405003", "Chi tạm ứng", "6422", "111", 500000);
    int over_a_page = 0;
    // 26 receipts, from 4,000 to 9,000 characters in steps of 200, move the end of the reason down
    // the page little by little.
    for (int length = 4000; length <= 9000; length += 200) {
        QString reason;
        while (reason.size() < length) reason += QStringLiteral("thu tiền hàng theo hợp đồng số 15 đợt hai ");
        // Cuts the text to the exact length, then adds a marker written without spaces, so that it
        // is read back as one word and shows where the reason ends.
        reason = reason.left(length) + QStringLiteral(" cuốilýdo");
        const qint64 pt = voucher("PT", QStringLiteral("PT%1").arg(length), reason, "111", "5111", 1250000);
        // True for 4000, 5000 and so on up to 9000: six batches, the other twenty printed alone.
        const bool batch = length % 1000 == 0;
        const QString name = QStringLiteral("phieu_%1.pdf").arg(length);
        SCOPED_TRACE(name.toStdString());
        const auto pages =
            export_reader::pdf_words(print(batch ? voucher_print::build_batch_voucher_print_html(conn, {pt, pc})
                                                 : voucher_print::build_voucher_print_html(conn, pt).html,
                                           name));
        // The page and height of the first of a word: the receipt's.
        auto where = [&](const QString& word) {
            // Pages are searched in order and the first match wins. The receipt comes first in a
            // batch, so its words are found before those of the payment. A word that is not found
            // gives page -1.
            for (size_t i = 0; i < pages.size(); ++i)
                for (const auto& w : pages[i].words)
                    if (w.text == word) return std::pair<int, double>(static_cast<int>(i), w.y0);
            return std::pair<int, double>(-1, 0);
        };
        const auto [end_page, end_y] = where("cuốilýdo");
        ASSERT_GE(end_page, 0);
        // Adds 1 when the reason ends beyond the first page.
        over_a_page += end_page > 0;
        const auto [sign_page, sign_y] = where("GIÁM");
        // Also fails when the title is not found, as -1 is below any valid page.
        ASSERT_GE(sign_page, end_page);
        if (sign_page == end_page) {
            // y0 grows down the page, so a larger value means below the reason.
            EXPECT_GT(sign_y, end_y);
        }
        int hints = 0;
        for (const auto& w : pages[static_cast<size_t>(sign_page)].words) hints += w.text == "(Ký,";
        // Each form has five signatures, and "(Ký, họ tên)" splits at its spaces, leaving "(Ký,"
        // to count. If the receipt signs on the last page of a batch, the payment form shares that
        // page and its five make ten.
        EXPECT_EQ(hints, batch && sign_page + 1 == static_cast<int>(pages.size()) ? 10 : 5);
        for (const QString word : {"TRƯỞNG", "QUỸ", "LẬP", "Đốc", "Trưởng", "Lập", "Quỹ"})
            EXPECT_EQ(where(word).first, sign_page) << word.toStdString();
    }
    // Guards the loop itself: if the layout became so compact that no reason passed the first
    // page, the checks above would prove nothing about page breaks.
    EXPECT_GT(over_a_page, 0);
}

}  // namespace

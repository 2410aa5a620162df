/*
 * Pins down how amounts are put into Vietnamese words and how receipt (PT) and payment (PC)
 * vouchers become HTML, singly and in batches. The word tests run a table of values through
 * functions that need no database. The form tests write vouchers, lines, partners and company data
 * straight into a test database, then search the returned HTML for exact fragments. Whatever a
 * form should show has to be stored before it is built, so each test inserts first and builds
 * last. Refusals arrive as RefusalError, whose message is compared in full.
 */
#include "core/db_company.h"
#include "core/errors.h"
#include "ledger/voucher_print.h"
#include "support.h"

#include <limits>

namespace {

using voucher_print::amount_to_words;

// Halves go to the even neighbour: 0.5 reads as zero, 1.5 and 2.5 both as two, 1234.5 as 1234. A
// negative amount that rounds to zero carries no "Âm" (-0.4), while -1.5 becomes minus two. A
// group of zeros is left out whole, so 1000005 goes from "triệu" straight to "năm".
TEST(AmountToWords, ReadsEveryCaseOfTheTable) {
    struct Case {
        double amount;
        const char* words;
    } cases[] = {
        {0, "không đồng"},
        {0.4, "không đồng"},
        {0.5, "không đồng"},
        {-0.4, "không đồng"},
        {1.5, "Hai đồng"},
        {2.5, "Hai đồng"},
        {5, "Năm đồng"},
        {10, "Mười đồng"},
        {11, "Mười một đồng"},
        {15, "Mười lăm đồng"},
        {21, "Hai mươi mốt đồng"},
        {24, "Hai mươi bốn đồng"},
        {25, "Hai mươi lăm đồng"},
        {105, "Một trăm lẻ năm đồng"},
        {111, "Một trăm mười một đồng"},
        {205, "Hai trăm lẻ năm đồng"},
        {1001, "Một nghìn một đồng"},
        {1005, "Một nghìn năm đồng"},
        {100005, "Một trăm nghìn năm đồng"},
        {1000005, "Một triệu năm đồng"},
        {1250000, "Một triệu hai trăm năm mươi nghìn đồng"},
        {3050070, "Ba triệu năm mươi nghìn bảy mươi đồng"},
        {12345678, "Mười hai triệu ba trăm bốn mươi lăm nghìn sáu trăm bảy mươi tám đồng"},
        {2000000000, "Hai tỷ đồng"},
        {1234.5, "Một nghìn hai trăm ba mươi bốn đồng"},
        {999999999999,
         "Chín trăm chín mươi chín tỷ chín trăm chín mươi chín triệu chín trăm chín mươi chín nghìn "
         "chín trăm chín mươi chín đồng"},
        // From a thousand "tỷ" up, their count is read as a number.
        {1000000000000, "Một nghìn tỷ đồng"},
        {1000000000001, "Một nghìn tỷ một đồng"},
        {2500000000000000, "Hai triệu năm trăm nghìn tỷ đồng"},
        {1234000005000, "Một nghìn hai trăm ba mươi bốn tỷ năm nghìn đồng"},
        // Below zero: "Âm" and the lower-case words of the absolute value.
        {-5, "Âm năm đồng"},
        {-1.5, "Âm hai đồng"},
        {-1250000, "Âm một triệu hai trăm năm mươi nghìn đồng"},
    };
    for (const Case& c : cases) {
        const QString words = amount_to_words(c.amount);
        EXPECT_EQ(words, QString::fromUtf8(c.words)) << c.amount;
        // A left-out zero group, like the thousands of 1000005, must not leave its separator
        // behind; that would show up here as two spaces in a row.
        EXPECT_FALSE(words.contains("  ")) << c.amount;
        EXPECT_EQ(words, words.trimmed()) << c.amount;
    }
}

TEST(AmountToWords, GroupsAndNonNumbers) {
    // An all-zero group gives an empty string, so the "không đồng" expected for a zero amount
    // cannot come from this helper.
    EXPECT_EQ(voucher_print::_three_digit_to_words(0), "");
    EXPECT_EQ(voucher_print::_three_digit_to_words(5), "năm");  // no "lẻ" without hundreds
    // The tens digit is zero but there is a hundreds digit before it, which is what calls for
    // "lẻ".
    EXPECT_EQ(voucher_print::_three_digit_to_words(501), "năm trăm lẻ một");
    EXPECT_EQ(voucher_print::_three_digit_to_words(910), "chín trăm mười");
    // NaN and infinity have no digits to read: the answer is an empty string, not an exception.
    EXPECT_EQ(amount_to_words(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(amount_to_words(std::numeric_limits<double>::infinity()), "");
}

// The helpers insert rows directly instead of posting through the ledger units, so a test can
// store shapes such as a voucher without lines or one of a type that has no form.
class VoucherPrintTest : public testing_support::DbTest {
protected:
    // The base SetUp is not called from here, so conn has to be usable before this runs. OR IGNORE
    // keeps the insert harmless if 5111 already exists; the receipts below credit that account.
    void SetUp() override {
        db::exec(conn,
                 "INSERT OR IGNORE INTO accounts (code, name, parent_code, account_type) "
                 "VALUES ('5111', 'Doanh thu bán hàng hóa', '511', 5)");
    }
    // A default-constructed QVariant is bound as NULL, which is how a voucher without description
    // or partner is made. The default date is the one the receipt test expects as "Ngày 10 tháng
    // 05 năm 2024".
    qint64 voucher(const QString& type, const QString& no, const QVariant& description = QVariant(),
                   const QVariant& partner = QVariant(), const QString& date = "2024-05-10") {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {no, date, type, description, partner});
        return db::last_insert_id(conn);
    }
    void line(qint64 voucher_id, const QString& debit, const QString& credit, double amount) {
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {voucher_id, debit, credit, amount});
    }
    // The code is the constant KH01 for each partner, and no test here adds more than one.
    qint64 partner(const QString& name) {
        db::exec(conn, "INSERT INTO partners (code, name) VALUES ('KH01', ?)", {name});
        return db::last_insert_id(conn);
    }
    // The user name is set before the company data, as in the payment test. The four trailing
    // names are director, chief accountant, preparer and cashier; the chief accountant is left
    // empty so that a signature box without a name can be checked.
    void company(const QString& name, const QString& address = "12 Lê Lợi") {
        db::set_current_username(conn, "admin");
        db::set_company_info(conn, name, address, "0101234567", "Lê Văn Đốc", QString(), "Nguyễn Văn Lập",
                             "Phạm Thủ Quỹ");
    }
    // A receipt of two lines: goods 1,000,000 and output VAT 100,000.
    qint64 receipt() {
        // The partner is an argument, so it is inserted before the voucher, and the id read back
        // inside voucher() is still the voucher's own.
        const qint64 id = voucher("PT", "PT2405001", "Thu tiền bán hàng", partner("Công ty Bình An"));
        line(id, "111", "5111", 1000000);
        line(id, "111", "3331", 100000);
        return id;
    }
    // QString::count also counts overlapping matches: five "<br>" in a row would hold
    // "<br><br><br><br>" twice.
    static int occurrences(const QString& html, const QString& what) { return html.count(what); }
};

// The total is 1,000,000 + 100,000 = 1,100,000, in figures and in words. On a receipt the contra
// accounts are the credit sides, 5111 and 3331, in line order.
TEST_F(VoucherPrintTest, ReceiptCarriesItsFiguresWordsAccountsAndSigners) {
    company("Công ty TNHH Sao Mai");
    const auto printed = voucher_print::build_voucher_print_html(conn, receipt());
    EXPECT_EQ(printed.title, "PHIẾU THU");
    EXPECT_EQ(printed.voucher_no, "PT2405001");
    const QString& html = printed.html;
    for (const char* part : {
             "<td style=\"vertical-align:top; font-size:10pt\"><b>Công ty TNHH Sao Mai</b><br>12 Lê Lợi</td>",
             "Mẫu số 01-TT<br>Ban hành theo Thông tư 133/2016/TT-BTC<br>ngày 26/8/2016 của Bộ Tài chính",
             "<h2 style=\"text-align:center\">PHIẾU THU</h2>",
             "<p style=\"text-align:center\">Ngày 10 tháng 05 năm 2024</p>",
             "<p style=\"text-align:right\">Số: PT2405001</p>",
             "<p>Họ tên người nộp tiền: <b>Công ty Bình An</b></p>",
             "<p>Lý do thu: Thu tiền bán hàng</p>",
             "<p>Số tiền: <b>1,100,000</b> đồng</p>",
             "<p>Bằng chữ: <i>Một triệu một trăm nghìn đồng</i></p>",
             "<p>Tài khoản đối ứng: 5111, 3331</p>",
             "<td style=\"text-align:center; width:20%\"><b>GIÁM ĐỐC</b><br>(Ký, họ tên)<br><br><br><br><i>Lê Văn "
             "Đốc</i></td>",
             // no chief accountant set: title and hint only
             "<td style=\"text-align:center; width:20%\"><b>KẾ TOÁN TRƯỞNG</b><br>(Ký, họ tên)</td>",
             "<b>THỦ QUỸ</b><br>(Ký, họ tên)<br><br><br><br><i>Phạm Thủ Quỹ</i>",
             "<b>NGƯỜI LẬP PHIẾU</b><br>(Ký, họ tên)<br><br><br><br><i>Nguyễn Văn Lập</i>",
             "<b>HỌ TÊN NGƯỜI NỘP TIỀN</b><br>(Ký, họ tên)<br><br><br><br></td>",
         })
        EXPECT_TRUE(html.contains(QString::fromUtf8(part))) << part;
    // The placeholder for an unset company name must be gone once a name is stored.
    EXPECT_FALSE(html.contains("Chưa cấu hình"));
    EXPECT_FALSE(html.contains("<html"));  // a fragment for the PDF printing
}

// Mirrors the receipt: on a payment the contra accounts are the debit sides, 6422 and 1331, and
// missing texts leave their labels with nothing after them.
TEST_F(VoucherPrintTest, PaymentWithoutPartnerDescriptionOrCompany) {
    db::set_current_username(conn, "admin");
    // An address is stored without a name, to show that the placeholder replaces the whole company
    // block and the address is not printed alone.
    db::set_company_info(conn, QString(), "Địa chỉ không in", QString());
    const qint64 id = voucher("PC", "PC2405001");
    line(id, "6422", "111", 500000);
    line(id, "1331", "111", 50000);
    const QString html = voucher_print::build_voucher_print_html(conn, id).html;
    for (const char* part : {
             "<span style=\"color:#999999\">(Chưa cấu hình tên đơn vị - vào Hệ thống &gt; Thông tin đơn vị để "
             "điền)</span>",
             "Mẫu số 02-TT",
             ">PHIẾU CHI</h2>",
             "<p>Họ tên người nhận tiền: <b></b></p>",
             "<p>Lý do chi: </p>",
             "<p>Tài khoản đối ứng: 6422, 1331</p>",
             "<b>HỌ TÊN NGƯỜI NHẬN TIỀN</b><br>(Ký, họ tên)<br><br><br><br></td>",
         })
        EXPECT_TRUE(html.contains(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(html.contains("Địa chỉ không in"));
    EXPECT_EQ(occurrences(html, "<i>"), 1);               // the words alone: no signer names
    // The four breaks leave room to sign above a name. Boxes of unnamed signers drop them, but the
    // receiver's box keeps them although no name follows.
    EXPECT_EQ(occurrences(html, "<br><br><br><br>"), 1);  // only the receiver's box
}

TEST_F(VoucherPrintTest, EmptyRepeatedAndFractionalTotals) {
    // A voucher without lines is still printed, with a total of zero and an empty account list.
    const qint64 empty = voucher("PT", "PT2405002");
    QString html = voucher_print::build_voucher_print_html(conn, empty).html;
    EXPECT_TRUE(html.contains("<p>Số tiền: <b>0</b> đồng</p>"));
    EXPECT_TRUE(html.contains("<p>Bằng chữ: <i>không đồng</i></p>"));
    EXPECT_TRUE(html.contains("<p>Tài khoản đối ứng: </p>"));

    const qint64 twice = voucher("PC", "PC2405002");
    line(twice, "6422", "111", 1000);
    line(twice, "6422", "111", 2000);
    html = voucher_print::build_voucher_print_html(conn, twice).html;
    // Accounts are listed once per line and not merged, so two lines on 6422 name it twice.
    EXPECT_TRUE(html.contains("<p>Tài khoản đối ứng: 6422, 6422</p>"));

    // A voucher kept from before amounts were rounded on entry.
    db::exec(conn, "DROP TRIGGER trg_journal_lines_round_insert");
    // With the rounding trigger dropped, the line below keeps its half, and the form has to round
    // by itself.
    const qint64 legacy = voucher("PT", "PT2405003");
    line(legacy, "111", "5111", 1234567.5);
    html = voucher_print::build_voucher_print_html(conn, legacy).html;
    // 1234567.5 lies between 1234567 and the even 1234568. Figures and words must land on the same
    // side, or the form would contradict itself.
    EXPECT_TRUE(html.contains("<b>1,234,568</b>"));
    EXPECT_TRUE(html.contains("<i>Một triệu hai trăm ba mươi bốn nghìn năm trăm sáu mươi tám đồng</i>"));
}

TEST_F(VoucherPrintTest, TextsFromTheDatabasePrintAsText) {
    // Name, address, voucher number, description and partner each carry markup characters, so a
    // field inserted without escaping fails its own check below.
    company("Sao & Mai <b>", "Số 1 <Lô A>");
    const qint64 id = voucher("PT", "PT<01>", "<script>x</script> & \"y\"", partner("A&B <Co>"));
    line(id, "111", "5111", 10);
    const QString html = voucher_print::build_voucher_print_html(conn, id).html;
    EXPECT_TRUE(html.contains("<b>Sao &amp; Mai &lt;b&gt;</b><br>Số 1 &lt;Lô A&gt;"));
    EXPECT_TRUE(html.contains("Số: PT&lt;01&gt;"));
    EXPECT_TRUE(html.contains("<b>A&amp;B &lt;Co&gt;</b>"));
    EXPECT_TRUE(html.contains("Lý do thu: &lt;script&gt;x&lt;/script&gt; &amp; &quot;y&quot;"));
    // "<script>" is searched raw because, unlike "<b>", the form's own markup has no use for it.
    EXPECT_FALSE(html.contains("<script>"));
}

TEST_F(VoucherPrintTest, RefusalsOfOneForm) {
    // The voucher exists but its type has no form, which separates the second refusal from the
    // first, where the id matches no row.
    const qint64 general = voucher("PKT", "PKT2405001");
    struct Case {
        qint64 id;
        const char* message;
    } cases[] = {
        {general + 100, "Không tìm thấy chứng từ."},
        {general, "Chỉ hỗ trợ in mẫu cho Phiếu thu (PT) và Phiếu chi (PC)."},
    };
    for (const Case& c : cases) {
        try {
            voucher_print::build_voucher_print_html(conn, c.id);
            // Reached only if nothing was thrown; without it a form built by mistake would pass
            // unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const RefusalError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST_F(VoucherPrintTest, BatchKeepsPrintableVouchersInOrderWithPageBreaksBetween) {
    const qint64 pt = receipt();
    const qint64 pkt = voucher("PKT", "PKT2405001");
    const qint64 missing = pkt + 100;
    const QString page_break = QString::fromUtf8(voucher_print::PAGE_BREAK);

    const QString one = voucher_print::build_batch_voucher_print_html(conn, {pt, pkt, missing});
    // Vouchers that cannot be printed are skipped silently, so a batch with one printable voucher
    // equals the single form, with no break before or after it.
    EXPECT_EQ(one, voucher_print::build_voucher_print_html(conn, pt).html);
    EXPECT_FALSE(one.contains("page-break"));

    const qint64 pc = voucher("PC", "PC2405009");
    // pt was stored before pc, yet pc is listed first: the output follows the list given, not the
    // ids.
    const QString two = voucher_print::build_batch_voucher_print_html(conn, {pc, missing, pt});
    // One break for two forms: the skipped id between them must not add a second.
    EXPECT_EQ(occurrences(two, page_break), 1);
    EXPECT_TRUE(two.startsWith(voucher_print::build_voucher_print_html(conn, pc).html + page_break));
    EXPECT_TRUE(two.endsWith(page_break + voucher_print::build_voucher_print_html(conn, pt).html));

    // A list of unprintable vouchers and an empty list end in the same refusal, not in an empty
    // document.
    for (const std::vector<qint64>& ids : {std::vector<qint64>{pkt, missing}, std::vector<qint64>{}}) {
        try {
            voucher_print::build_batch_voucher_print_html(conn, ids);
            ADD_FAILURE() << "no printable voucher";
        } catch (const RefusalError& e) {
            EXPECT_EQ(e.message(), "Không có chứng từ hợp lệ nào để in (chỉ hỗ trợ Phiếu thu/Phiếu chi).");
        }
    }
}

}  // namespace

// What was filed stays filed: the declarations of a locked period are stored
// with the lock, an output invoice dated inside the lock is refused, a
// supplementary declaration needs the period opened, the upgrade of a file of
// 1.2.19 files what that release showed, and the vouchers an older program
// left without register rows get them at the next start. Each case is posted
// through its engine and compared with figures worked out by hand.
#include "admin/data_check.h"
#include "books_support.h"
#include "core/app_branding.h"
#include "core/backup_restore.h"
#include "core/db_voucher_delete.h"
#include "core/vat_invoices_declaration.h"
#include "core/vat_invoices_repair.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "tax/vat_report.h"
#include "trading/trading_vouchers.h"
#include "trading_books_fixture.h"

using namespace testing_support;
namespace tv = trading_vouchers;

namespace {

class FiledDeclarations : public TradingBooks {
protected:
    void SetUp() override {
        add_account(conn, "1332", "133");
        TradingBooks::SetUp();
    }

    qint64 buy(const QString& no, const QString& date, double goods, const QString& invoice_date = QString()) {
        tv::VoucherHeader header;
        if (!invoice_date.isEmpty()) header.invoice_date = invoice_date;
        return tv::purchase_in_multi(conn, {{.item_id = h1, .quantity = 10, .unit_price = goods / 10, .vat_rate = 10}},
                                     supplier, date, no, QString(), "331", header);
    }
    qint64 sell(const QString& no, const QString& date, double goods, const QString& invoice_date = QString(),
                const QString& serial = QString(), const QString& number = QString()) {
        tv::SalesHeader header;
        if (!invoice_date.isEmpty()) header.invoice_date = invoice_date;
        if (!serial.isEmpty()) header.invoice_serial = serial;
        if (!number.isEmpty()) header.invoice_no = number;
        return tv::sales_invoice_multi(conn, {{.item_id = h1, .quantity = 1, .unit_price = goods, .vat_rate = 10}},
                                       customer, date, no, QString(), "131", header);
    }
    void opening_balance_1331(double amount) {
        opening_balance::set_account_opening_balance(conn, "1331", amount, 0, "2023-12-31");
    }
    vat_report::DeclarationReading reading(const QString& from, const QString& to) {
        return vat_report::read_declaration(conn, from, to);
    }
    int filed_rows() { return db::scalar(conn, "SELECT COUNT(*) FROM vat_filed_declarations").toInt(); }
    qint64 vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong(); }
    void upgrade_books_of_1219(const QString& lock);

    // November: 7,000,000 bought, 2,000,000 sold, 5,000,000 carried out;
    // December: 500,000 bought, 800,000 sold, 4,700,000 carried out.
    void books_of_2025() {
        buy("PNM001", "2025-11-05", 70000000);
        sell("HDBH001", "2025-11-20", 20000000);
        buy("PNM002", "2025-12-05", 5000000);
        sell("HDBH002", "2025-12-20", 8000000);
    }
};

// With 2025 locked, a sale and a bank receipt of January on invoices of
// 2025 are refused, naming the lock; a purchase on an invoice of 2025 falls
// in January; the months and January's credit carried in are what was filed.
// The company files monthly: the quarter is read from the books, not filed.
TEST_F(FiledDeclarations, AnOutputInvoiceDatedInsideTheLockIsRefused) {
    books_of_2025();
    db::set_locked_until(conn, "2025-12-31");
    // Filed: November and December.
    EXPECT_EQ(filed_rows(), 2);
    const auto november = reading("2025-11-01", "2025-11-30");
    ASSERT_TRUE(november.filed);
    EXPECT_DOUBLE_EQ(november.shown().carried_out, 5000000);
    EXPECT_DOUBLE_EQ(november.shown().output_by_rate.at("10").goods, 20000000);
    EXPECT_EQ(november.filed->source, vat_invoices::FILED_ON_LOCK);
    EXPECT_EQ(november.filed->lock_date, "2025-12-31");
    const auto quarter = reading("2025-10-01", "2025-12-31");
    EXPECT_FALSE(quarter.filed);
    EXPECT_DOUBLE_EQ(quarter.shown().output, 2800000);
    EXPECT_DOUBLE_EQ(quarter.shown().input, 7500000);
    EXPECT_DOUBLE_EQ(quarter.shown().carried_out, 4700000);
    EXPECT_FALSE(reading("2026-01-01", "2026-01-31").filed);

    const qint64 before = vouchers();
    const QString refused =
        "Ngày hóa đơn 31/12/2025 nằm trong kỳ đã khóa sổ (khóa đến hết ngày 31/12/2025): thuế GTGT đầu ra của hóa "
        "đơn thuộc kỳ kê khai của ngày hóa đơn, mà tờ khai thuế GTGT của kỳ đó đã được lưu khi khóa sổ. Muốn kê "
        "khai bổ sung cho kỳ đó, hãy mở khóa sổ kỳ đó trước (mục \"Khóa sổ\"), ghi chứng từ rồi khóa sổ lại.";
    EXPECT_EQ(refusal_message([&] { sell("HDBH003", "2026-01-05", 450000, "2025-12-31"); }), refused);
    voucher_approval::VoucherExtras november_invoice;
    november_invoice.invoice_no = "0000311";
    november_invoice.invoice_date = "2025-11-30";
    EXPECT_EQ(refusal_message([&] {
                  voucher_approval::submit_or_post(conn, "BC", "BC001", "2026-01-06", QString(), customer,
                                                   {{"1121", "511", 2000000}, {"1121", "3331", 200000}}, std::nullopt,
                                                   november_invoice);
              }),
              QString(refused).replace("31/12/2025 nằm", "30/11/2025 nằm"));
    EXPECT_EQ(vouchers(), before);
    // The invoice of the day after the lock, and a purchase on an invoice of
    // December, booked in January, fall in January.
    sell("HDBH004", "2026-01-05", 1000000, "2026-01-01");
    buy("PNM003", "2026-01-05", 3000000, "2025-12-28");

    // The listings: December as it was, January with the invoice of the day
    // after the lock and the purchase on its December invoice.
    const auto listed = [&](bool output, const QString& from, const QString& to) {
        QStringList out;
        for (const auto& r :
             output ? vat_report::output_tax_report(conn, from, to) : vat_report::input_tax_report(conn, from, to))
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(r.voucher_no, r.invoice_date)
                       .arg(r.goods_value, 0, 'f', 0)
                       .arg(r.rate_text)
                       .arg(r.vat_amount, 0, 'f', 0);
        return out;
    };
    EXPECT_EQ(listed(true, "2025-12-01", "2025-12-31"), QStringList({"HDBH002 2025-12-20 8000000 10 800000"}));
    EXPECT_EQ(listed(true, "2026-01-01", "2026-01-31"), QStringList({"HDBH004 2026-01-01 1000000 10 100000"}));
    EXPECT_EQ(listed(false, "2026-01-01", "2026-01-31"), QStringList({"PNM003 2025-12-28 3000000 10 300000"}));
    EXPECT_DOUBLE_EQ(reading("2025-11-01", "2025-11-30").books.carried_out, 5000000);
    const auto december = reading("2025-12-01", "2025-12-31");
    EXPECT_DOUBLE_EQ(december.books.carried_out, 4700000);
    EXPECT_FALSE(december.supplementary_due());
    EXPECT_EQ(vat_report::filed_text(december),
              "Tờ khai kỳ 12/2025 là số liệu đã lưu khi khóa sổ đến hết ngày 31/12/2025.");
    const auto january = reading("2026-01-01", "2026-01-31");
    EXPECT_DOUBLE_EQ(january.books.carried_in, 4700000);
    EXPECT_DOUBLE_EQ(january.books.output, 100000);
    EXPECT_DOUBLE_EQ(january.books.input, 300000);
    EXPECT_DOUBLE_EQ(january.books.carried_out, 4900000);
    EXPECT_DOUBLE_EQ(reading("2026-01-01", "2026-03-31").books.carried_in, 4700000);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// Opened again, the period takes the back-dated invoice; its filed figures
// stand, the screen's text says a supplementary declaration is due, and the
// lock that closes it again files the new figures as the next revision.
TEST_F(FiledDeclarations, ASupplementaryDeclarationNeedsThePeriodOpened) {
    books_of_2025();
    db::set_locked_until(conn, "2025-12-31");
    db::set_locked_until(conn, "");
    const qint64 late = sell("HDBH003", "2026-01-05", 450000, "2025-12-31");

    const auto december = reading("2025-12-01", "2025-12-31");
    ASSERT_TRUE(december.filed);
    EXPECT_TRUE(december.supplementary_due());
    EXPECT_DOUBLE_EQ(december.shown().carried_out, 4700000);
    EXPECT_DOUBLE_EQ(december.books.output, 845000);
    EXPECT_DOUBLE_EQ(december.books.carried_out, 4655000);
    // The period stands open: the text says so, and how the supplement is filed.
    EXPECT_EQ(vat_report::filed_text(december),
              "Tờ khai kỳ 12/2025 là số liệu đã lưu khi khóa sổ đến hết ngày 31/12/2025. Kỳ này nay đã được mở khóa "
              "sổ. Sổ sách hiện nay khác tờ khai đã lưu (xem bảng so sánh tờ khai đã lưu với sổ sách hiện nay): cần "
              "lập tờ khai bổ sung (khai bổ sung) cho kỳ 12/2025. Khi khóa sổ lại kỳ này, số liệu hiện nay được lưu "
              "làm tờ khai bổ sung (lần lưu thứ 2).");
    EXPECT_EQ(vat_report::filed_text(reading("2025-11-01", "2025-11-30")),
              "Tờ khai kỳ 11/2025 là số liệu đã lưu khi khóa sổ đến hết ngày 31/12/2025. Kỳ này nay đã được mở khóa "
              "sổ. Sổ sách hiện nay vẫn khớp tờ khai đã lưu.");
    // January carries in what was filed until the supplement is filed.
    EXPECT_DOUBLE_EQ(reading("2026-01-01", "2026-01-31").books.carried_in, 4700000);
    EXPECT_FALSE(reading("2025-11-01", "2025-11-30").supplementary_due());

    const std::vector<vat_invoices::Refiled> preview = vat_invoices::refiled_by_lock(conn, "", "2025-12-31");
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(vat_invoices::period_name(preview[0].period), "12/2025");
    EXPECT_EQ(vat_invoices::changes_text(preview[0].filed, preview[0].books),
              "[28] Thuế GTGT đầu ra 800,000 → 845,000; [43] Thuế GTGT còn được khấu trừ chuyển kỳ sau 4,700,000 → "
              "4,655,000; [32] Hàng hóa, dịch vụ bán ra chịu thuế suất 10% 8,000,000 → 8,450,000");
    EXPECT_EQ(filed_rows(), 2);  // the preview files nothing

    db::set_locked_until(conn, "2025-12-31");
    EXPECT_EQ(filed_rows(), 3);
    const auto supplemented = reading("2025-12-01", "2025-12-31");
    EXPECT_EQ(supplemented.filed->revision, 2);
    EXPECT_FALSE(supplemented.supplementary_due());
    EXPECT_DOUBLE_EQ(supplemented.shown().carried_out, 4655000);
    EXPECT_DOUBLE_EQ(reading("2026-01-01", "2026-01-31").books.carried_in, 4655000);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'vat_filed_declarations'").toInt(),
              1);

    // Locked again, the invoice can no longer leave December: a void
    // reverses it in January.
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, late); }),
              "Hóa đơn ngày 31/12/2025 của chứng từ HDBH003 thuộc kỳ kê khai đã khóa sổ (khóa đến hết ngày "
              "31/12/2025), không thể xóa chứng từ: tờ khai thuế GTGT của kỳ đó đã được lưu khi khóa sổ. Hãy lập "
              "chứng từ hủy trong kỳ hiện tại, hoặc mở khóa sổ kỳ đó trước để khai bổ sung.");
    EXPECT_TRUE(
        refusal_message([&] { voucher_approval::unapprove_voucher(conn, late); }).contains("không thể bỏ duyệt"));
    general_ledger_extras::void_voucher(conn, late, "2026-01-10", "HDH001", "Sai ngày hóa đơn");
    EXPECT_DOUBLE_EQ(reading("2025-12-01", "2025-12-31").books.output, 845000);
    EXPECT_DOUBLE_EQ(reading("2026-01-01", "2026-01-31").books.output, -45000);
}

// A month whose invoice not subject to VAT was voided in it declares, and
// files, no line of goods not subject to VAT.
TEST_F(FiledDeclarations, ARateThatCameToNothingIsNotFiled) {
    buy("PNM001", "2025-11-01", 1000000);
    sell("HDBH001", "2025-11-05", 300000);
    const qint64 exempt = tv::sales_invoice_multi(
        conn, {{.item_id = h1, .quantity = 1, .unit_price = 50000, .vat_rate = 0, .vat_mark = QString("KCT")}},
        customer, "2025-11-10", "HDBH002", QString(), "131");
    general_ledger_extras::void_voucher(conn, exempt, "2025-11-20", "HDH001", "Lập nhầm");
    QStringList lines;
    for (const auto& l : vat_invoices::declaration_lines(reading("2025-11-01", "2025-11-30").books)) lines << l.code;
    EXPECT_EQ(lines, QStringList({"[28]", "[25]", "[22]", "[43]", "[32]", "[23]"}));
    db::set_locked_until(conn, "2025-11-30");
    EXPECT_EQ(db::scalar(conn, "SELECT group_concat(rate) FROM vat_filed_declaration_rates").toString(), "10");
    EXPECT_FALSE(reading("2025-11-01", "2025-11-30").supplementary_due());
}

// A file of 1.2.19 with 2024 locked: each locked month and quarter is filed
// as 1.2.19 showed it (1331 alone, every row by its voucher's date), the
// administrator's note names each period the register's reading changes, old
// against new, and January 2025 carries in what December 2024 filed.
// The books of a company of 1.2.19, upgraded on 20 February 2025 from the
// file as that release left it (no register), with `lock` (or none).
void FiledDeclarations::upgrade_books_of_1219(const QString& lock) {
    app_clock::set_today(QDate(2025, 2, 20));
    opening_balance_1331(2000000);
    buy("PNM001", "2024-03-05", 10000000);
    // A machine with its VAT on 1332, which 1.2.19 did not read.
    voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2024-03-10", QString(), supplier,
                                     {{"211", "331", 120000000}, {"1332", "331", 12000000}}, std::nullopt);
    sell("HDBH001", "2024-03-20", 20000000);
    sell("HDBH002", "2024-12-10", 5000000);
    // Booked in January on an invoice of December, as 1.2.19 took it.
    sell("HDBH003", "2025-01-05", 1000000, "2024-12-28");
    sell("HDBH004", "2025-01-15", 3000000);
    db::exec_script(conn,
                    "DELETE FROM vat_invoices; DELETE FROM vat_month_totals; DELETE FROM vat_filed_declarations;"
                    "DELETE FROM settings WHERE key IN ('vat_invoices_built', 'upgrade_notes', 'locked_until');"
                    "PRAGMA user_version = 0;");
    if (!lock.isEmpty()) db::set_setting(conn, "locked_until", lock);
    db::migrate(conn);
}

// Each past period the register's reading changes, named though the company
// never locked: old against new, each period's own figures (from the credit
// its declaration carried in), nothing filed.
TEST_F(FiledDeclarations, TheUpgradeOfAFileOf1219ThatNeverLockedNamesThePeriodsItChanges) {
    upgrade_books_of_1219(QString());
    EXPECT_EQ(filed_rows(), 0);
    const QString note = db::get_setting(conn, "upgrade_notes").value_or(QString());
    EXPECT_EQ(note.toStdString(),
              "Sổ hóa đơn GTGT đọc sổ sách theo cách mới (thuế GTGT của mọi tài khoản con của 133 và 3331, hóa đơn "
              "bán ra tính vào kỳ của ngày hóa đơn, từng thuế suất như đã ghi) nên 5 kỳ đã qua dưới đây, chưa khóa "
              "sổ, có số liệu khác phiên bản trước đã hiển thị (số cũ → số mới). Nếu tờ khai thuế GTGT của các kỳ này "
              "đã nộp theo số cũ, hãy xem xét khai bổ sung:\n"
              "- 03/2024: [25] Thuế GTGT đầu vào được khấu trừ 1,000,000 → 13,000,000; [43] Thuế GTGT còn được khấu "
              "trừ chuyển kỳ sau 1,000,000 → 13,000,000; [23] Giá trị hàng hóa, dịch vụ mua vào 10,000,000 → "
              "130,000,000\n"
              "- 12/2024: [28] Thuế GTGT đầu ra 500,000 → 600,000; [43] Thuế GTGT còn được khấu trừ chuyển kỳ sau "
              "500,000 → 400,000; [32] Hàng hóa, dịch vụ bán ra chịu thuế suất 10% 5,000,000 → 6,000,000\n"
              "- 01/2025: [28] Thuế GTGT đầu ra 400,000 → 300,000; [43] Thuế GTGT còn được khấu trừ chuyển kỳ sau "
              "100,000 → 200,000; [32] Hàng hóa, dịch vụ bán ra chịu thuế suất 10% 4,000,000 → 3,000,000\n"
              "- quý 1/2024: [25] Thuế GTGT đầu vào được khấu trừ 1,000,000 → 13,000,000; [43] Thuế GTGT còn được "
              "khấu trừ chuyển kỳ sau 1,000,000 → 13,000,000; [23] Giá trị hàng hóa, dịch vụ mua vào 10,000,000 → "
              "130,000,000\n"
              "- quý 4/2024: [28] Thuế GTGT đầu ra 500,000 → 600,000; [43] Thuế GTGT còn được khấu trừ chuyển kỳ sau "
              "500,000 → 400,000; [32] Hàng hóa, dịch vụ bán ra chịu thuế suất 10% 5,000,000 → 6,000,000");
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) FROM audit_log WHERE action = 'UPGRADE' AND table_name = "
                         "'vat_filed_declarations' AND record_id IS NULL AND summary LIKE '%(chưa khóa sổ)%'")
                  .toInt(),
              5);
}

TEST_F(FiledDeclarations, TheUpgradeOfAFileOf1219FilesWhatItShowed) {
    upgrade_books_of_1219("2024-12-31");
    EXPECT_EQ(db::file_schema_version(conn), db::schema_version());

    // 03/2024 to 12/2024 and the four quarters.
    EXPECT_EQ(filed_rows(), 14);
    const auto march = reading("2024-03-01", "2024-03-31");
    ASSERT_TRUE(march.filed);
    EXPECT_EQ(march.filed->source, vat_invoices::FILED_AT_UPGRADE);
    EXPECT_DOUBLE_EQ(march.shown().carried_in, 2000000);
    EXPECT_DOUBLE_EQ(march.shown().output, 2000000);
    EXPECT_DOUBLE_EQ(march.shown().input, 1000000);
    EXPECT_DOUBLE_EQ(march.shown().input_goods, 10000000);
    EXPECT_DOUBLE_EQ(march.shown().carried_out, 1000000);
    EXPECT_TRUE(march.supplementary_due());
    EXPECT_DOUBLE_EQ(march.books.input, 13000000);
    const auto december = reading("2024-12-01", "2024-12-31");
    EXPECT_DOUBLE_EQ(december.shown().output, 500000);
    EXPECT_DOUBLE_EQ(december.shown().carried_out, 500000);
    EXPECT_DOUBLE_EQ(december.books.output, 600000);
    EXPECT_FALSE(reading("2024-06-01", "2024-06-30").supplementary_due());
    // The chain to the first open period holds.
    const auto january = reading("2025-01-01", "2025-01-31");
    EXPECT_FALSE(january.filed);
    EXPECT_DOUBLE_EQ(january.books.carried_in, 500000);
    EXPECT_DOUBLE_EQ(january.books.output, 300000);
    EXPECT_DOUBLE_EQ(reading("2025-01-01", "2025-03-31").books.carried_in, 500000);

    const QString note = db::get_setting(conn, "upgrade_notes").value_or(QString());
    EXPECT_TRUE(
        note.contains("Các kỳ đã khóa sổ (đến hết ngày 31/12/2024) được lưu đúng như phiên bản trước đã "
                      "hiển thị"))
        << note.toStdString();
    EXPECT_TRUE(note.contains(
        "4 kỳ dưới đây có số liệu khác tờ khai đã lưu (số cũ → số mới). Màn hình \"Kê khai hóa đơn GTGT\" cho thấy "
        "hai số liệu cạnh nhau; nếu tờ khai đã nộp theo số cũ, hãy xem xét khai bổ sung các kỳ này:\n"
        "- 03/2024: [25] Thuế GTGT đầu vào được khấu trừ 1,000,000 → 13,000,000; [43] Thuế GTGT còn được khấu trừ "
        "chuyển kỳ sau 1,000,000 → 13,000,000; [23] Giá trị hàng hóa, dịch vụ mua vào 10,000,000 → 130,000,000\n"
        "- 12/2024: [28] Thuế GTGT đầu ra 500,000 → 600,000; [43] Thuế GTGT còn được khấu trừ chuyển kỳ sau "
        "500,000 → 400,000; [32] Hàng hóa, dịch vụ bán ra chịu thuế suất 10% 5,000,000 → 6,000,000\n"
        "- quý 1/2024: [25] Thuế GTGT đầu vào được khấu trừ 1,000,000 → 13,000,000; [43] Thuế GTGT còn được khấu "
        "trừ chuyển kỳ sau 1,000,000 → 13,000,000; [23] Giá trị hàng hóa, dịch vụ mua vào 10,000,000 → "
        "130,000,000\n"
        "- quý 4/2024: [28] Thuế GTGT đầu ra 500,000 → 600,000; [43] Thuế GTGT còn được khấu trừ chuyển kỳ sau "
        "500,000 → 400,000; [32] Hàng hóa, dịch vụ bán ra chịu thuế suất 10% 5,000,000 → 6,000,000\n\n"))
        << note.toStdString();
    // And January, gone by though not locked.
    EXPECT_TRUE(note.endsWith(
        "nên 1 kỳ đã qua dưới đây, chưa khóa sổ, có số liệu khác phiên bản trước đã hiển thị (số cũ → số mới). Nếu "
        "tờ khai thuế GTGT của các kỳ này đã nộp theo số cũ, hãy xem xét khai bổ sung:\n- 01/2025: [28] Thuế GTGT "
        "đầu ra 400,000 → 300,000; [43] Thuế GTGT còn được khấu trừ chuyển kỳ sau 100,000 → 200,000; [32] Hàng hóa, "
        "dịch vụ bán ra chịu thuế suất 10% 4,000,000 → 3,000,000"))
        << note.toStdString();
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) FROM audit_log WHERE action = 'UPGRADE' AND table_name = "
                         "'vat_filed_declarations'")
                  .toInt(),
              5);
    EXPECT_FALSE(db::has_setting(conn, "upgrade_from_version"));
    // A later lock over the same year files nothing again.
    db::set_locked_until(conn, "2024-12-31");
    EXPECT_EQ(filed_rows(), 14);
}

// A file of 1.2.20 showed the register's reading: it is filed as that
// reads, with nothing to tell.
TEST_F(FiledDeclarations, TheUpgradeOfAFileOf1220FilesTheRegistersReading) {
    books_of_2025();
    db::exec_script(conn,
                    "DELETE FROM vat_filed_declarations; DELETE FROM settings WHERE key = 'upgrade_notes';"
                    "INSERT OR REPLACE INTO settings (key, value) VALUES ('locked_until', '2025-11-30');"
                    "PRAGMA user_version = 6;");
    db::migrate(conn);
    EXPECT_EQ(filed_rows(), 1);
    const auto november = reading("2025-11-01", "2025-11-30");
    ASSERT_TRUE(november.filed);
    EXPECT_FALSE(november.supplementary_due());
    EXPECT_DOUBLE_EQ(november.shown().carried_out, 5000000);
    EXPECT_FALSE(db::has_setting(conn, "upgrade_notes"));
}

// 1.2.19 restored a backup of a newer file and posted a sale and a purchase
// without register rows: the next start writes their rows and says so,
// whether the older program left its version as the last start's or the
// backup's (this program's) stayed.
TEST_F(FiledDeclarations, TheStartWritesTheRowsOfVouchersAnOlderProgramWrote) {
    buy("PNM001", "2026-02-02", 1000000);
    EXPECT_FALSE(vat_invoices::record_unrecorded(conn, true));  // the register lacks nothing
    // As 1.2.19 writes them: the voucher and its lines alone.
    const auto old_program = [&](const QString& type, const QString& no, const std::vector<Line>& lines,
                                 qint64 partner) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id) VALUES (?, ?, ?, ?)",
                 {no, "2026-02-10", type, partner});
        const qint64 id = db::last_insert_id(conn);
        for (const Line& l : lines)
            db::exec(conn,
                     "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?,?,?,?)",
                     {id, l.debit, l.credit, l.amount});
    };
    old_program("HDBH", "HDBH2602001", {{"131", "511", 400000}, {"131", "3331", 40000}}, customer);
    old_program("PNM", "PNM2602001", {{"156", "331", 400000}, {"1331", "331", 40000}}, supplier);
    old_program("KTGT", "KTGT2602001", {{"3331", "1331", 40000}}, customer);  // an offset: no invoice
    // Its start records its own version.
    db::set_setting(conn, backup_restore::LAST_RUN_VERSION_KEY, QString("1.2.19"));
    EXPECT_DOUBLE_EQ(reading("2026-02-01", "2026-02-28").books.output, 0);

    const QStringList notes = db::init_db();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(
        notes[0].startsWith("Có 2 chứng từ có bút toán thuế GTGT nhưng chưa có trong sổ hóa đơn GTGT (do "
                            "một phiên bản cũ hơn của phần mềm ghi vào tệp dữ liệu này): HDBH2602001, "
                            "PNM2602001."))
        << notes[0].toStdString();
    const auto february = reading("2026-02-01", "2026-02-28").books;
    EXPECT_DOUBLE_EQ(february.output, 40000);
    EXPECT_DOUBLE_EQ(february.input, 140000);
    EXPECT_DOUBLE_EQ(february.output_by_rate.at("10").goods, 400000);
    EXPECT_EQ(vat_report::output_tax_report(conn, "2026-02-01", "2026-02-28").size(), 1u);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'vat_invoices'").toInt(), 2);
    // The start after finds nothing more.
    db::set_setting(conn, backup_restore::LAST_RUN_VERSION_KEY, QString("1.2.19"));
    EXPECT_TRUE(db::init_db().isEmpty());

    // A backup this program took (its version the last start's, the file as
    // it stands here), restored by 1.2.19 over the file: what 1.2.19 posts
    // into it next, with no start of this program between, is found at the
    // next start. A voucher of this program deleted before leaves no gap an
    // older voucher's id falls into.
    db::set_setting(conn, backup_restore::LAST_RUN_VERSION_KEY, QString(app_branding::APP_VERSION));
    EXPECT_TRUE(db::init_db().isEmpty());
    const qint64 deleted = buy("PNM002", "2026-02-13", 500000);
    stock_guard::delete_voucher(conn, deleted);
    old_program("HDBH", "HDBH2602002", {{"131", "511", 300000}, {"131", "3331", 30000}}, customer);
    old_program("PNM", "PNM2602002", {{"156", "331", 200000}, {"1331", "331", 20000}}, supplier);
    const QStringList later = db::init_db();
    ASSERT_EQ(later.size(), 1);
    EXPECT_TRUE(later[0].contains(": HDBH2602002, PNM2602002.")) << later[0].toStdString();
    EXPECT_DOUBLE_EQ(reading("2026-02-01", "2026-02-28").books.output, 70000);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
    EXPECT_TRUE(db::init_db().isEmpty());

    // A start that upgrades the file looks at all of it, though the copy
    // before the upgrade noted this version as the last start's.
    old_program("HDBH", "HDBH2602003", {{"131", "511", 100000}, {"131", "3331", 10000}}, customer);
    db::set_setting(conn, vat_invoices::COMPLETE_THROUGH_KEY,
                    db::scalar(conn, "SELECT MAX(id) FROM vouchers").toString());
    db::exec_script(conn, QString("PRAGMA user_version = %1").arg(db::schema_version() - 1));
    db::set_setting(conn, backup_restore::LAST_RUN_VERSION_KEY, QString(app_branding::APP_VERSION));
    const QStringList upgraded = db::init_db();
    ASSERT_EQ(upgraded.size(), 1);
    EXPECT_TRUE(upgraded[0].contains(": HDBH2602003.")) << upgraded[0].toStdString();
}

// April: a sale with VAT 2,000,000, purchases with 800,000 and 500,000, the
// month's offset of 1,300,000. A voucher with VAT of April on or before the
// offset cannot be deleted, un-approved, voided or posted while it stands;
// deleted and made again, it follows. A file an older program wrote, with
// the purchase gone after the offset, puts 133 in credit: the warning, the
// checklist and the data check say so.
TEST_F(FiledDeclarations, TheMonthsOffsetStandsBeforeItsVatIsChanged) {
    buy("PNM001", "2025-04-02", 8000000);
    sell("HDBH001", "2025-04-10", 20000000);
    const qint64 small = buy("PNM002", "2025-04-12", 5000000);
    const qint64 offset = *closing::post_vat_offset(conn, "2025-04-30", "KTGT001").voucher_id;
    EXPECT_DOUBLE_EQ(db::scalar(conn, "SELECT amount FROM journal_lines WHERE voucher_id = ?", {offset}).toDouble(),
                     1300000);
    const QString refused =
        "Tháng 04/2025 đã khấu trừ thuế GTGT bằng chứng từ KTGT001 ngày 30/04/2025, theo số dư TK 133 và 3331 đến "
        "ngày đó: không thể %1 chứng từ %2 ngày %3 có thuế GTGT, vì số đã khấu trừ sẽ không còn khớp với sổ sách. "
        "Hãy xóa chứng từ khấu trừ KTGT001 trước, %1 chứng từ %2 rồi lập lại khấu trừ thuế GTGT (Kết chuyển cuối kỳ "
        "> 1. Khấu trừ thuế GTGT).";
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, small); }),
              refused.arg("xóa", "PNM002", "12/04/2025"));
    EXPECT_EQ(refusal_message([&] { voucher_approval::unapprove_voucher(conn, small); }),
              refused.arg("bỏ duyệt", "PNM002", "12/04/2025"));
    EXPECT_EQ(
        refusal_message([&] { general_ledger_extras::void_voucher(conn, small, "2025-04-28", "HDH001", "Nhầm"); }),
        refused.arg("ghi sổ", "HDH001", "28/04/2025"));
    EXPECT_EQ(refusal_message([&] { buy("PNM003", "2025-04-29", 1000000); }),
              refused.arg("ghi sổ", "PNM003", "29/04/2025"));
    EXPECT_DOUBLE_EQ(financial_statements::account_balance_as_of(conn, {"133"}, "2025-04-30"), 0);
    // After the offset's date, and in May, the books go on.
    buy("PNM004", "2025-05-02", 1000000);
    EXPECT_NO_THROW(stock_guard::delete_voucher(
        conn, db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no = 'PNM004'").toLongLong()));
    const auto offset_done = [&] {
        for (const closing::ChecklistItem& item : closing::month_end_checklist(conn, "2025-04-01", "2025-04-30"))
            if (item.label == "Khấu trừ thuế GTGT đầu vào/đầu ra") return item.done;
        return false;
    };
    EXPECT_TRUE(offset_done());

    // The offset deleted, the purchase deleted, the offset made again.
    stock_guard::delete_voucher(conn, offset);
    stock_guard::delete_voucher(conn, small);
    EXPECT_DOUBLE_EQ(closing::post_vat_offset(conn, "2025-04-30", "KTGT002").amount, 800000);
    const closing::VatOffset april = closing::vat_offset_amount(conn, "2025-04-30");
    EXPECT_DOUBLE_EQ(april.credit_after, 0);
    EXPECT_FALSE(closing::vat_offset_mismatch(april));
    // The books and the declaration agree: 133 cleared, 3331 holding what is
    // payable.
    EXPECT_DOUBLE_EQ(financial_statements::account_balance_as_of(conn, {"133"}, "2025-04-30"), 0);
    EXPECT_DOUBLE_EQ(-financial_statements::account_balance_as_of(conn, {"3331"}, "2025-04-30"), 1200000);
    EXPECT_DOUBLE_EQ(reading("2025-04-01", "2025-04-30").books.payable, 1200000);
    EXPECT_TRUE(offset_done());

    // As an older program left it: a purchase of 300,000 VAT gone after the
    // offset that took it.
    stock_guard::delete_voucher(conn,
                                db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no = 'KTGT002'").toLongLong());
    const qint64 late = buy("PNM005", "2025-04-13", 3000000);
    closing::post_vat_offset(conn, "2025-04-30", "KTGT003");
    db::exec(conn, "DELETE FROM vouchers WHERE id = ?", {late});
    const closing::VatOffset credit = closing::vat_offset_amount(conn, "2025-04-30");
    EXPECT_DOUBLE_EQ(credit.input_balance, -300000);
    EXPECT_DOUBLE_EQ(credit.taken_beyond, 300000);
    EXPECT_DOUBLE_EQ(credit.declared_credit, 0);
    ASSERT_TRUE(closing::vat_offset_mismatch(credit));
    EXPECT_TRUE(closing::vat_offset_mismatch(credit)->startsWith(
        "Chứng từ khấu trừ thuế GTGT của kỳ đã khấu trừ nhiều hơn số TK 133 còn lại 300,000đ: TK 133 đang dư Có "
        "300,000đ trong khi tờ khai thuế GTGT tháng 04/2025 chuyển kỳ sau [43] 0đ."))
        << closing::vat_offset_mismatch(credit)->toStdString();
    EXPECT_FALSE(offset_done());
    const QStringList warnings = closing::precheck_closing(conn, "2025-04-01", "2025-04-30");
    EXPECT_TRUE(
        warnings.contains("Khấu trừ thuế GTGT đã khấu trừ nhiều hơn số TK 133 còn lại 300,000đ (TK 133 dư "
                          "Có): hãy xóa chứng từ khấu trừ thuế GTGT của tháng rồi lập lại."))
        << warnings.join('\n').toStdString();
    QStringList found;
    for (const CheckIssue& i : data_check::check_vat_invoices(conn))
        if (i.category == "Thuế GTGT") found << i.severity + ": " + i.message;
    EXPECT_EQ(found, QStringList({"error: TK 133 dư Có cuối tháng 04/2025 (300,000) sau khấu trừ thuế GTGT của "
                                  "tháng: số đã khấu trừ nhiều hơn thuế GTGT đầu vào còn lại, thường do chứng từ có "
                                  "thuế GTGT đầu vào bị xóa hoặc sửa sau khi khấu trừ. Hãy xóa chứng từ khấu trừ thuế "
                                  "GTGT (KTGT) của tháng đó rồi lập lại."}));
}

// The month-end offset's warning names the invoice of 31 March booked on
// 1 April; in April the two agree again.
TEST_F(FiledDeclarations, TheOffsetWarningNamesTheVouchersBookedInAnotherMonth) {
    buy("PNM001", "2025-03-05", 10000000);
    sell("HDBH001", "2025-04-01", 3000000, "2025-03-31", "1C25TAA", "0000125");
    const closing::VatOffset march = closing::vat_offset_amount(conn, "2025-03-31");
    EXPECT_DOUBLE_EQ(march.credit_after, 1000000);
    EXPECT_DOUBLE_EQ(march.declared_credit, 700000);
    EXPECT_EQ(march.shifted, QStringList({"HDBH001 ngày 01/04/2025 (hóa đơn 1C25TAA 0000125 ngày 31/03/2025)"}));
    EXPECT_EQ(closing::vat_offset_mismatch(march),
              "Sau khấu trừ, TK 133 còn 1,000,000đ nhưng tờ khai thuế GTGT tháng 03/2025 chuyển kỳ sau [43] 700,000đ. "
              "Thuế GTGT đầu ra của hóa đơn tính vào kỳ của ngày hóa đơn, còn TK 3331 ghi theo ngày chứng từ; các "
              "chứng từ sau ghi sổ khác tháng của ngày hóa đơn: HDBH001 ngày 01/04/2025 (hóa đơn 1C25TAA 0000125 "
              "ngày 31/03/2025). Hãy đối chiếu bảng kê hóa đơn với sổ tài khoản 133, 3331 (Kiểm tra dữ liệu) trước "
              "khi khóa sổ.");
    closing::post_vat_offset(conn, "2025-03-31", "KTGT001");  // offsets nothing: 3331 holds nothing in March
    const closing::VatOffset april = closing::vat_offset_amount(conn, "2025-04-30");
    EXPECT_DOUBLE_EQ(april.credit_after, 700000);
    EXPECT_DOUBLE_EQ(april.declared_credit, 700000);
    EXPECT_FALSE(closing::vat_offset_mismatch(april));
}

}  // namespace

// The register of VAT invoices as the engines write it: each case posted
// through the engine that posts it, the listings compared row by row with
// figures worked out by hand, and the declaration's figures.
#include "admin/data_check.h"
#include "admin/sample_data.h"
#include "books_support.h"
#include "core/app_clock.h"
#include "core/db_voucher_delete.h"
#include "core/vat_invoices_repair.h"
#include "ledger/closing.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "tax/vat_report.h"
#include "trading/trading_vouchers.h"
#include "trading_books_fixture.h"

using namespace testing_support;
namespace gle = general_ledger_extras;
namespace tv = trading_vouchers;
using voucher_approval::PostingLine;

namespace {

class VatRegister : public TradingBooks {
protected:
    void SetUp() override {
        add_account(conn, "1332", "133");
        add_account(conn, "33312", "333");
        TradingBooks::SetUp();
    }

    qint64 post(const QString& type, const QString& no, const QString& date, const std::vector<PostingLine>& lines,
                std::optional<qint64> partner = std::nullopt, const voucher_approval::VoucherExtras& extras = {}) {
        return voucher_approval::submit_or_post(conn, type, no, date, QString(), partner, lines, std::nullopt, extras)
            .voucher_id;
    }

    // "number | invoice serial number date | goods rate vat" of each row.
    static QStringList texts(const std::vector<vat_report::VatListingRow>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << QStringLiteral("%1 | %2 %3 %4 | %5 %6 %7")
                       .arg(r.voucher_no, r.invoice_serial, r.invoice_no, r.invoice_date)
                       .arg(r.goods_value, 0, 'f', 0)
                       .arg(r.rate_text)
                       .arg(r.vat_amount, 0, 'f', 0);
        return out;
    }
    QStringList output(const QString& from, const QString& to) {
        return texts(vat_report::output_tax_report(conn, from, to));
    }
    QStringList input(const QString& from, const QString& to) {
        return texts(vat_report::input_tax_report(conn, from, to));
    }
};

// Invoices at 0 % or without VAT, goods on other income and assets, VAT
// written before its goods, a payment in the voucher of its purchase, VAT of
// an import: every invoice with its goods at the rate it was posted at.
TEST_F(VatRegister, EveryInvoiceIsListedWithItsGoodsAtItsRate) {
    tv::purchase_in_multi(conn, {{.item_id = h1, .quantity = 100, .unit_price = 100000, .vat_rate = 10}}, supplier,
                          "2025-03-01", "PNM001", QString());
    // Sold for export at 0 %, and goods not subject to VAT beside goods at 8 %.
    tv::sales_invoice_multi(conn, {{.item_id = h1, .quantity = 10, .unit_price = 300000, .vat_rate = 0}}, customer,
                            "2025-03-02", "HDBH001", QString());
    tv::sales_invoice_multi(conn,
                            {{.item_id = h1, .quantity = 1, .unit_price = 500000, .vat_rate = 0, .vat_mark = "KCT"},
                             {.item_id = h1, .quantity = 2, .unit_price = 1000000, .vat_rate = 8}},
                            customer, "2025-03-03", "HDBH002", QString());
    // An asset sold to other income.
    post("PKT", "PKT001", "2025-03-04", {{"131", "711", 80000000}, {"131", "3331", 8000000}}, customer);
    // VAT written before its goods.
    post("PKT", "PKT002", "2025-03-05", {{"1331", "331", 1600000}, {"156", "331", 20000000}}, supplier);
    // Paid at once in the same voucher.
    post("PKT", "PKT003", "2025-03-06", {{"156", "331", 10000000}, {"1331", "331", 1000000}, {"331", "1111", 11000000}},
         supplier);
    // An asset with its VAT on 1332.
    post("PKT", "PKT004", "2025-03-07", {{"211", "331", 120000000}, {"1332", "331", 12000000}}, supplier);
    // Import VAT on its own voucher: the books give no goods and no rate.
    post("PKT", "PKT005", "2025-03-08", {{"1331", "33312", 3000000}});
    // A purchase wholly at 0 %.
    tv::purchase_in_multi(conn, {{.item_id = h2, .quantity = 5, .unit_price = 70000, .vat_rate = 0}}, supplier,
                          "2025-03-09", "PNM002", QString());

    EXPECT_EQ(
        output("2025-03-01", "2025-03-31"),
        QStringList({"HDBH001 |   2025-03-02 | 3000000 0 0", "HDBH002 |   2025-03-03 | 500000 KCT 0",
                     "HDBH002 |   2025-03-03 | 2000000 8 160000", "PKT001 |   2025-03-04 | 80000000 10 8000000"}));
    EXPECT_EQ(
        input("2025-03-01", "2025-03-31"),
        QStringList({"PNM001 |   2025-03-01 | 10000000 10 1000000", "PKT002 |   2025-03-05 | 20000000 8 1600000",
                     "PKT003 |   2025-03-06 | 10000000 10 1000000", "PKT004 |   2025-03-07 | 120000000 10 12000000",
                     "PKT005 |   2025-03-08 | 0  3000000", "PNM002 |   2025-03-09 | 350000 0 0"}));
    const auto rows = vat_report::input_tax_report(conn, "2025-03-01", "2025-03-31");
    EXPECT_EQ(rows[4].note, "Sổ sách không cho biết thuế suất");

    // The declaration reads the goods per rate, 1332 included in the input.
    const vat_report::VatDeclaration d = vat_report::vat_declaration(conn, "2025-03-01", "2025-03-31");
    EXPECT_DOUBLE_EQ(d.output_by_rate.at("0").goods, 3000000);
    EXPECT_DOUBLE_EQ(d.output_by_rate.at("KCT").goods, 500000);
    EXPECT_DOUBLE_EQ(d.output_by_rate.at("10").goods, 80000000);
    EXPECT_DOUBLE_EQ(d.output, 8160000);
    EXPECT_DOUBLE_EQ(d.input, 18600000);
    EXPECT_DOUBLE_EQ(d.carried_out, 10440000);
    EXPECT_DOUBLE_EQ(vat_report::carried_credit(conn, "2025-04-01", "2025-04-30"), 10440000);
    // The month-end offset takes 1331 and then 1332, and 133 after it is the
    // credit declared.
    const closing::VatOffset offset = closing::vat_offset_amount(conn, "2025-03-31");
    EXPECT_DOUBLE_EQ(offset.input_vat, 18600000);
    EXPECT_DOUBLE_EQ(offset.declared_credit, 10440000);
    EXPECT_FALSE(closing::vat_offset_mismatch(offset));
    closing::post_vat_offset(conn, "2025-03-31", "KTGT001");
    EXPECT_DOUBLE_EQ(db::scalar(conn,
                                "SELECT TOTAL(amount) FROM journal_lines WHERE credit_account = '1331' "
                                "AND debit_account = '3331'")
                         .toDouble(),
                     6600000);
    EXPECT_DOUBLE_EQ(
        db::scalar(conn, "SELECT TOTAL(amount) FROM journal_lines WHERE credit_account = '1332'").toDouble(), 1560000);
    // The offset is no invoice and moves no declared figure.
    EXPECT_DOUBLE_EQ(vat_report::vat_declaration(conn, "2025-03-01", "2025-03-31").carried_out, 10440000);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// A reduction and a return whose value goes partly to 632 keep the
// document's own rate; an adjusting invoice adjusts its VAT at the rate of
// the invoice it names.
TEST_F(VatRegister, ReductionsReturnsAndAdjustingInvoicesTakeTheirDocumentsRate) {
    tv::purchase_in_multi(conn, {{.item_id = h1, .quantity = 10, .unit_price = 1000000, .vat_rate = 5}}, supplier,
                          "2025-04-01", "PNM001", QString());
    tv::sales_invoice_multi(conn, {{.item_id = h1, .quantity = 5, .unit_price = 3000000, .vat_rate = 10}}, customer,
                            "2025-04-02", "HDBH001", QString());
    // 10,000,000 off with 5,000,000 of the goods still held.
    tv::purchase_discount(conn, h1, 10000000, 5, supplier, "2025-04-03", "GGHM001", "Giảm giá", "331");
    // Returned at twice what the goods cost now.
    tv::purchase_return(conn, h1, 1, 1000000, 5, supplier, "2025-04-04", "XTL001", "Trả lại", "331");
    const qint64 sale = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no = 'HDBH001'").toLongLong();
    gle::supplement_invoice(conn, sale, 2000000, "2025-04-05", "HDBS001", "Giảm giá sau bán", false);

    EXPECT_EQ(input("2025-04-01", "2025-04-30"),
              QStringList({"PNM001 |   2025-04-01 | 10000000 5 500000", "GGHM001 |   2025-04-03 | -10000000 5 -500000",
                           "XTL001 |   2025-04-04 | -1000000 5 -50000"}));
    const auto out = vat_report::output_tax_report(conn, "2025-04-01", "2025-04-30");
    EXPECT_EQ(texts(out), QStringList({"HDBH001 |   2025-04-02 | 15000000 10 1500000",
                                       "HDBS001 |   2025-04-05 | -2000000 10 -200000"}));
    EXPECT_EQ(out[1].note, "Điều chỉnh cho hóa đơn của chứng từ HDBH001 ngày 02/04/2025");
    // The customer owes the invoice less the adjustment with its VAT.
    EXPECT_DOUBLE_EQ(db::scalar(conn,
                                "SELECT TOTAL(CASE WHEN debit_account = '131' THEN amount ELSE -amount END) "
                                "FROM journal_lines WHERE '131' IN (debit_account, credit_account)")
                         .toDouble(),
                     16500000 - 2200000);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// VAT written off as not deductible and a correction of output VAT are no
// invoices: the declaration takes them as adjustments, so that what it
// carries is what 133 holds.
TEST_F(VatRegister, WriteOffsAndCorrectionsEnterTheDeclarationAsAdjustments) {
    post("PKT", "PKT001", "2025-05-02", {{"156", "331", 50000000}, {"1331", "331", 5000000}}, supplier);
    post("PKT", "PKT002", "2025-05-03", {{"131", "511", 40000000}, {"131", "3331", 4000000}}, customer);
    post("PKT", "PKT003", "2025-05-20", {{"6422", "1331", 2000000}});  // paid in cash above the limit
    struct Case {
        std::vector<PostingLine> correction;
        double increase, decrease, payable, carried_out;
    };
    const std::vector<Case> cases{
        {{}, 2000000, 0, 1000000, 0},
        {{{"811", "3331", 300000}}, 2300000, 0, 1300000, 0},
        // Corrections of one side net: 300,000 put on, 1,800,000 taken off.
        {{{"3331", "711", 1800000}}, 2000000, 1500000, 0, 500000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        if (!c.correction.empty()) post("PKT", QStringLiteral("DC%1").arg(++n), "2025-05-25", c.correction);
        const vat_report::VatDeclaration d = vat_report::vat_declaration(conn, "2025-05-01", "2025-05-31");
        EXPECT_DOUBLE_EQ(d.output, 4000000);
        EXPECT_DOUBLE_EQ(d.input, 5000000);
        EXPECT_DOUBLE_EQ(d.increase, c.increase);
        EXPECT_DOUBLE_EQ(d.decrease, c.decrease);
        EXPECT_DOUBLE_EQ(d.payable, c.payable);
        EXPECT_DOUBLE_EQ(d.carried_out, c.carried_out);
        EXPECT_DOUBLE_EQ(vat_report::carried_credit(conn, "2025-06-01", "2025-06-30"), c.carried_out);
    }
    // None of them is listed.
    EXPECT_EQ(input("2025-05-01", "2025-05-31").size(), 1);
    EXPECT_EQ(output("2025-05-01", "2025-05-31").size(), 1);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// The invoice's date decides an output invoice's period, and a booking in a
// later month says so; a void cannot come before what it voids.
TEST_F(VatRegister, OutputFallsInTheInvoicesPeriodAndAVoidNeverPrecedesIt) {
    tv::purchase_in_multi(conn, {{.item_id = h1, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, supplier,
                          "2025-03-01", "PNM001", QString());
    tv::SalesHeader sold;
    sold.invoice_no = "0000125";
    sold.invoice_serial = "1C25THP";
    sold.invoice_date = "2025-03-31";
    tv::sales_invoice_multi(conn, {{.item_id = h1, .quantity = 1, .unit_price = 1000000, .vat_rate = 10}}, customer,
                            "2025-04-01", "HDBH001", QString(), "131", sold);
    const auto march = vat_report::output_tax_report(conn, "2025-03-01", "2025-03-31");
    EXPECT_EQ(texts(march), QStringList({"HDBH001 | 1C25THP 0000125 2025-03-31 | 1000000 10 100000"}));
    EXPECT_EQ(march[0].note, "Ghi sổ ngày 01/04/2025, sau kỳ của hóa đơn");
    EXPECT_TRUE(output("2025-04-01", "2025-04-30").isEmpty());
    EXPECT_DOUBLE_EQ(vat_report::vat_declaration(conn, "2025-03-01", "2025-03-31").output, 100000);

    const qint64 sale =
        tv::sales_invoice_multi(conn, {{.item_id = h1, .quantity = 1, .unit_price = 100000, .vat_rate = 10}}, customer,
                                "2025-04-10", "HDBH002", QString());
    const qint64 vouchers = db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong();
    EXPECT_EQ(refusal_message([&] { gle::void_voucher(conn, sale, "2025-03-15", "HDH001", "Sai"); }),
              "Ngày hủy 15/03/2025 trước ngày 10/04/2025 của chứng từ HDBH002: không thể hủy một chứng từ trước ngày "
              "của nó. Hãy chọn ngày hủy từ 10/04/2025 trở đi.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong(), vouchers);
    // Voided in May: listed in April, the void in May naming the invoice.
    gle::void_voucher(conn, sale, "2025-05-02", "HDH001", "Sai");
    EXPECT_EQ(output("2025-04-01", "2025-04-30"), QStringList({"HDBH002 |   2025-04-10 | 100000 10 10000"}));
    EXPECT_EQ(output("2025-05-01", "2025-05-31"), QStringList({"HDH001 |   2025-04-10 | -100000 10 -10000"}));
    EXPECT_TRUE(output("2025-04-01", "2025-05-31").isEmpty());
}

// The rows go with their voucher: deleted, un-approved and approved again.
TEST_F(VatRegister, RowsGoAndComeBackWithTheirVoucher) {
    const qint64 id = post("PKT", "PKT001", "2025-06-02", {{"131", "511", 1000}, {"131", "3331", 100}}, customer);
    db::exec(conn, "UPDATE vat_invoices SET rate = 'KCT' WHERE voucher_id = ?", {id});  // as an engine wrote it
    const qint64 pending = voucher_approval::unapprove_voucher(conn, id);
    EXPECT_TRUE(output("2025-06-01", "2025-06-30").isEmpty());
    voucher_approval::approve_pending(conn, pending);
    EXPECT_EQ(output("2025-06-01", "2025-06-30"), QStringList({"PKT001 |   2025-06-02 | 1000 KCT 100"}));
    // A tax code the invoice lacked is the partner's as the catalogue holds it now.
    const qint64 later = add_partner(conn, "KH2", "Khách chưa có mã");
    post("PKT", "PKT002", "2025-06-03", {{"131", "511", 1000}, {"131", "3331", 100}}, later);
    db::exec(conn, "UPDATE partners SET tax_code = '0319999999' WHERE id = ?", {later});
    EXPECT_EQ(vat_report::output_tax_report(conn, "2025-06-03", "2025-06-03").at(0).tax_code, "0319999999");
    const qint64 again = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no = 'PKT001'").toLongLong();
    stock_guard::delete_voucher(conn, again);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vat_invoices WHERE voucher_id = ?", {again}).toInt(), 0);
    EXPECT_EQ(db::scalar(conn, "SELECT TOTAL(rows) FROM vat_month_totals").toInt(), 1);
}

// A row altered behind the engines' back is named by the data check; the
// repair builds the register again from the lines.
TEST_F(VatRegister, TheDataCheckNamesAVoucherWhoseRowWasAltered) {
    post("PKT", "PKT001", "2025-07-02", {{"131", "511", 1000000}, {"131", "3331", 100000}}, customer);
    post("PKT", "PKT002", "2025-07-03", {{"156", "331", 1000000}, {"1331", "331", 50000}}, supplier);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
    db::exec(conn, "UPDATE vat_invoices SET vat = 90000 WHERE side = 'output'");
    db::exec(conn, "UPDATE vat_month_totals SET vat = vat + 1 WHERE side = 'input'");
    const auto issues = data_check::check_vat_invoices(conn);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].message,
              "Tháng 07/2025, thuế GTGT đầu ra: sổ hóa đơn ghi 90,000, bút toán TK 3331 ghi "
              "100,000. Chứng từ khác nhau: PKT001 (sổ hóa đơn 90,000, bút toán 100,000).");
    EXPECT_EQ(issues[1].message,
              "Số tổng tháng 07/2025 của sổ hóa đơn GTGT (đầu vào) khác các hóa đơn của sổ. Hãy "
              "chạy \"Lập lại sổ hóa đơn GTGT từ bút toán\".");
    data_check::repair_vat_invoices(conn);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// The repair mends the vouchers that differ from their lines, those that lost
// their rows and rows that lost their voucher, the marks of trading lines
// read from their stock moves, and leaves every other row as its engine wrote
// it, even where a reading of its lines would tell it otherwise.
TEST_F(VatRegister, TheRepairMendsOnlyWhatDiffersFromTheJournal) {
    using L = tv::TradingLine;
    tv::purchase_in_multi(conn,
                          {{.item_id = h1, .quantity = 100, .unit_price = 100000, .vat_rate = 5},
                           {.item_id = h2, .quantity = 50, .unit_price = 50000, .vat_rate = 10}},
                          supplier, "2025-08-01", "PNM001", QString());
    // Kept as written: a sale wholly KCT, a reduction split 156/632, an asset
    // sold to 711, a reduction at KCT and an adjusting invoice.
    tv::sales_invoice_multi(conn, {L{.item_id = h1, .quantity = 2, .unit_price = 300000, .vat_mark = "KCT"}}, customer,
                            "2025-08-02", "HDBH001", QString());
    tv::purchase_discount(conn, h1, 1000000, 5, supplier, "2025-08-03", "GGHM001", "Giảm giá", "331");
    post("PKT", "PKT001", "2025-08-04", {{"131", "711", 80000000}, {"131", "3331", 8000000}}, customer);
    tv::sales_discount(conn, 200000, 0, customer, "2025-08-05", "GGHB001", "Giảm giá", "131", QString("KCT"));
    const qint64 adjusted =
        tv::sales_invoice_multi(conn, {L{.item_id = h2, .quantity = 1, .unit_price = 100000, .vat_rate = 10}}, customer,
                                "2025-08-06", "HDBH004", QString());
    gle::supplement_invoice(conn, adjusted, 20000, "2025-08-07", "HDBS001", "Giảm giá sau bán", false);
    // To be mended: a sale at KCT and 10 % whose row is altered; a sale at
    // KKKNT, a return at KCT and a purchase whose rows are gone.
    const qint64 altered =
        tv::sales_invoice_multi(conn,
                                {L{.item_id = h1, .quantity = 1, .unit_price = 500000, .vat_mark = "KCT"},
                                 L{.item_id = h2, .quantity = 2, .unit_price = 100000, .vat_rate = 10}},
                                customer, "2025-08-08", "HDBH002", QString());
    const qint64 undeclared =
        tv::sales_invoice_multi(conn, {L{.item_id = h2, .quantity = 1, .unit_price = 90000, .vat_mark = "KKKNT"}},
                                customer, "2025-08-09", "HDBH003", QString());
    const qint64 returned =
        tv::sales_return(conn, h1, 1, 300000, 0, customer, "2025-08-10", "HBTL001", "Trả lại", "131", QString("KCT"));
    const qint64 bought =
        post("PKT", "PKT002", "2025-08-11", {{"156", "331", 1000000}, {"1331", "331", 100000}}, supplier);
    ASSERT_TRUE(data_check::check_vat_invoices(conn).empty());

    const std::vector<qint64> mended = {altered, undeclared, returned, bought};
    const QString listed = [&] {
        QStringList ids;
        for (const qint64 id : mended) ids << QString::number(id);
        return ids.join(',');
    }();
    const QString columns =
        "voucher_id, side, kind, related_voucher_id, invoice_serial, invoice_no, invoice_date, period_date, "
        "partner_id, tax_code, rate, goods, vat";
    // The other vouchers' rows with their ids; the mended ones' as written.
    const auto rows = [&](bool of_mended) {
        std::vector<std::string> out;
        const QString sql = QString("SELECT %1 %2 FROM vat_invoices WHERE voucher_id %3 IN (%4) ORDER BY id")
                                .arg(of_mended ? "" : "id,", columns, of_mended ? "" : "NOT", listed);
        for (const db::Row& r : db::query(conn, sql)) {
            QStringList fields;
            for (int i = 0; i < r.size(); ++i) fields << r[i].toString();
            out.push_back(fields.join('|').toStdString());
        }
        // A voucher's rows read again come by rate, not in the order of its lines.
        if (of_mended) std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> others = rows(false), written = rows(true);
    ASSERT_EQ(written.size(), 5u);
    const auto holds = [](const std::vector<std::string>& list, const std::string& text) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& r) { return r.find(text) != r.npos; });
    };
    EXPECT_TRUE(holds(written, "||2025-08-08|2025-08-08|1|0312345678|KCT|5e+05|0"));
    // Rows a reading of the lines would not give: a reduction's mark, the
    // invoice an adjustment names.
    EXPECT_TRUE(holds(others, "||2025-08-05|2025-08-05|1|0312345678|KCT|-2e+05|0"));
    EXPECT_TRUE(holds(others, "|adjustment|6|||"));

    db::exec(conn, "UPDATE vat_invoices SET vat = 1 WHERE voucher_id = ? AND rate = '10'", {altered});
    db::exec(conn, "DELETE FROM vat_invoices WHERE voucher_id IN (?, ?, ?)", {undeclared, returned, bought});
    db::exec(conn, "PRAGMA foreign_keys = OFF");
    db::exec(conn,
             "INSERT INTO vat_invoices (voucher_id, side, kind, period_date, rate, goods, vat) "
             "VALUES (999999, 'output', 'invoice', '2025-08-20', '10', 100, 10)");
    db::exec(conn, "PRAGMA foreign_keys = ON");
    db::exec(conn,
             "UPDATE vat_month_totals SET goods = goods + 5 WHERE side = 'input' AND month = '2025-08' "
             "AND kind = 'invoice' AND rate = '10'");
    const auto issues = data_check::check_vat_invoices(conn);
    // The rows deleted and the row of no voucher are named too.
    ASSERT_EQ(issues.size(), 6u);
    EXPECT_TRUE(issues[2].message.startsWith("Chứng từ HDBH003: ")) << issues[2].message.toStdString();
    EXPECT_TRUE(issues[3].message.startsWith("Chứng từ HBTL001: ")) << issues[3].message.toStdString();
    EXPECT_TRUE(issues[4].message.startsWith("Sổ hóa đơn GTGT có dòng của chứng từ (mã 999999)"))
        << issues[4].message.toStdString();
    EXPECT_TRUE(issues[0].message.endsWith("PKT002 (sổ hóa đơn 0, bút toán 100,000)."))
        << issues[0].message.toStdString();
    EXPECT_TRUE(issues[1].message.endsWith("HDBH002 (sổ hóa đơn 1, bút toán 20,000)."))
        << issues[1].message.toStdString();

    const vat_invoices::Mended done = data_check::repair_vat_invoices(conn);
    EXPECT_EQ(done.vouchers, QStringList({"HDBH002", "HDBH003", "HBTL001", "PKT002"}));
    EXPECT_EQ(done.stray_rows, 1);
    EXPECT_EQ(data_check::vat_repair_text(done),
              "Đã lập lại sổ hóa đơn GTGT của 4 chứng từ từ bút toán: HDBH002, HDBH003, HBTL001, PKT002. Các hóa "
              "đơn khác giữ nguyên như lúc ghi sổ. Hãy xem lại thuế suất của các chứng từ này trên bảng kê. Đã bỏ 1 "
              "dòng của sổ không còn chứng từ.");
    EXPECT_EQ(rows(false), others);
    EXPECT_EQ(rows(true), written);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
    // Nothing left to mend.
    EXPECT_EQ(data_check::vat_repair_text(data_check::repair_vat_invoices(conn)),
              "Sổ hóa đơn GTGT không có chứng từ nào cần lập lại; số tổng theo tháng của sổ đã được tính lại từ các "
              "hóa đơn.");
    EXPECT_EQ(rows(false), others);
}

// The register the start-up builds for the sample week from its lines is
// the register its engines wrote.
TEST_F(VatRegister, TheBuildFromTheLinesGivesTheSampleWeekAsItsEnginesWroteIt) {
    app_clock::set_today(QDate(2025, 6, 15));
    sample_data::load_sample_data(conn);
    app_clock::reset();
    const auto rows = [&] {
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT voucher_id, side, kind, rate, goods, vat, period_date "
                                          "FROM vat_invoices ORDER BY voucher_id, side, kind, rate"))
            out << QStringList{r.text("voucher_id"), r.text("side"), r.text("kind"),       r.text("rate"),
                               r.text("goods"),      r.text("vat"),  r.text("period_date")}
                       .join(' ');
        return out;
    };
    const QStringList written = rows();
    ASSERT_FALSE(written.isEmpty());
    db::exec(conn, "DELETE FROM settings WHERE key = 'vat_invoices_built'");
    db::exec(conn, "DELETE FROM vat_invoices");
    db::exec(conn, "PRAGMA user_version = 4");
    db::migrate(conn);
    EXPECT_EQ(rows(), written);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// The vouchers stored before their lines kept their marks get them from the
// register: a voucher wholly at one mark, a mark beside a rate with VAT read
// by the items the VAT lines name; a mark beside 0 %, an item renamed since
// or a line whose VAT rounded to nothing cannot be told line by line and is
// named to the administrator.
TEST_F(VatRegister, TheUpgradeGivesTheLinesOfStoredVouchersTheirMarks) {
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('H3', 'Hàng H3', 'cái', '156')");
    const qint64 h3 = db::last_insert_id(conn);
    const auto line = [](qint64 item, double rate, const char* mark = nullptr) {
        return tv::TradingLine{.item_id = item,
                               .quantity = 2,
                               .unit_price = 1000,
                               .vat_rate = rate,
                               .vat_mark = mark ? std::optional<QString>(mark) : std::nullopt};
    };
    tv::purchase_in_multi(conn, {line(h1, 10), line(h2, 0, "KCT"), line(h1, 10)}, supplier, "2025-08-01", "PNM001",
                          QString());
    tv::purchase_in_multi(conn, {line(h1, 0), line(h2, 0, "KCT")}, supplier, "2025-08-01", "PNM002", QString());
    tv::purchase_in_multi(conn, {line(h3, 5)}, supplier, "2025-08-01", "PNM003", QString());
    // VAT of 0.2 đồng writes no VAT line: the goods unnamed come to more than the mark's.
    tv::purchase_in_multi(conn, {{.item_id = h1, .quantity = 2, .unit_price = 1, .vat_rate = 10}, line(h2, 0, "KCT")},
                          supplier, "2025-08-01", "PNM004", QString());
    tv::sales_invoice_multi(conn, {line(h1, 0, "KKKNT"), line(h2, 0, "KKKNT")}, customer, "2025-08-02", "HDBH001",
                            QString());
    tv::sales_invoice_multi(conn, {line(h3, 8), line(h2, 0, "KCT")}, customer, "2025-08-02", "HDBH002", QString());
    tv::purchase_return(conn, h1, 1, 1000, 0, supplier, "2025-08-03", "XTL001", "Trả", "331", "KCT");
    db::exec(conn, "UPDATE items SET name = 'Hàng H3 mới' WHERE id = ?", {h3});
    const auto marks = [&] {
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT v.voucher_no || ':' || GROUP_CONCAT(COALESCE(m.vat_mark, '-'), "
                                          "',') AS t FROM vouchers v JOIN inventory_moves m ON m.voucher_id = v.id "
                                          "GROUP BY v.id ORDER BY v.id"))
            out << r.text("t");
        return out;
    };
    EXPECT_EQ(marks(), (QStringList{"PNM001:-,KCT,-", "PNM002:-,KCT", "PNM003:-", "PNM004:-,KCT", "HDBH001:KKKNT,KKKNT",
                                    "HDBH002:-,KCT", "XTL001:KCT"}));

    // As the engines wrote it (a 10 % line whose VAT rounds to nothing included).
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
    db::exec(conn, "UPDATE inventory_moves SET vat_mark = NULL");
    db::exec(conn, "PRAGMA user_version = 5");
    db::migrate(conn);
    EXPECT_EQ(marks(), (QStringList{"PNM001:-,KCT,-", "PNM002:-,-", "PNM003:-", "PNM004:-,-", "HDBH001:KKKNT,KKKNT",
                                    "HDBH002:-,-", "XTL001:KCT"}));
    const QString note = db::get_setting(conn, "upgrade_notes").value_or(QString());
    EXPECT_TRUE(note.contains("Với 3 chứng từ dưới đây") && note.endsWith(": PNM002, PNM004, HDBH002."))
        << note.toStdString();
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) FROM audit_log WHERE action = 'UPGRADE' AND summary LIKE "
                         "'%KCT/KKKNT%'")
                  .toInt(),
              3);
    // The register is left as the engines wrote it.
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

}  // namespace

// What a voucher records of its invoices and what the register takes from
// it: VAT lines of the accounting, cash and bank forms with their rate and
// goods, the adjusting invoice at a rate of its invoice, and the data check
// and repair that compare every field with the vouchers' records.
#include "admin/data_check.h"
#include "books_support.h"
#include "cash/cash_vouchers.h"
#include "catalogs/partners.h"
#include "core/db_voucher_delete.h"
#include "core/vat_invoices.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "tax/vat_report.h"
#include "trading/trading_vouchers.h"
#include "trading_books_fixture.h"

using namespace testing_support;
namespace gle = general_ledger_extras;
namespace tv = trading_vouchers;
using voucher_entry::GridLine;

namespace {

class VatRecords : public TradingBooks {
protected:
    void SetUp() override {
        add_account(conn, "33312", "333");
        add_account(conn, "6422", "642");
        add_account(conn, "811", "");
        TradingBooks::SetUp();
    }

    // Posts the grid as the accounting voucher form does: each VAT line at
    // what the form proposes unless `rates` says otherwise.
    qint64 post_grid(const QString& no, const QString& date, std::vector<GridLine> grid,
                     std::optional<qint64> partner = std::nullopt) {
        const auto proposed = voucher_entry::suggested_rates(grid);
        for (size_t i = 0; i < grid.size(); ++i)
            if (proposed[i].rate && !grid[i].vat_rate) {
                grid[i].vat_rate = proposed[i].rate;
                if (grid[i].vat_goods.isEmpty()) grid[i].vat_goods = QString::number(proposed[i].goods, 'f', 0);
            }
        QStringList codes;
        for (const db::Row& r : db::query(conn, "SELECT code FROM accounts")) codes << r.text("code");
        voucher_entry::SaveRequest request;
        request.voucher_type = "PKT";
        request.voucher_no = no;
        request.voucher_date = date;
        request.partner_id = partner;
        request.lines = voucher_entry::posting_lines(grid, codes);
        return voucher_entry::save_voucher(conn, request).voucher_id;
    }

    // "goods rate vat" of each listing row.
    static QStringList texts(const std::vector<vat_report::VatListingRow>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.voucher_no)
                       .arg(r.goods_value, 0, 'f', 0)
                       .arg(r.rate_text)
                       .arg(r.vat_amount, 0, 'f', 0);
        return out;
    }
    QStringList output(const QString& month) {
        return texts(vat_report::output_tax_report(conn, month + "-01", month + "-28"));
    }
    QStringList input(const QString& month) {
        return texts(vat_report::input_tax_report(conn, month + "-01", month + "-28"));
    }
    double balance(const QString& account) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN debit_account = ?1 THEN amount ELSE 0 END) - "
                          "TOTAL(CASE WHEN credit_account = ?1 THEN amount ELSE 0 END) FROM journal_lines",
                          {account})
            .toDouble();
    }
    QStringList checked() {
        QStringList out;
        for (const auto& issue : data_check::check_vat_invoices(conn)) out << issue.message;
        return out;
    }
};

// Two rates in either order, goods no VAT line names, import VAT with its
// goods, a VAT that fits no rate: each listed as its VAT lines record it.
TEST_F(VatRecords, EveryVatLineIsListedAtTheRateAndGoodsItRecords) {
    post_grid(
        "PKT001", "2025-03-02",
        {{"156", "331", "10000000"}, {"156", "331", "5000000"}, {"1331", "331", "1000000"}, {"1331", "331", "250000"}},
        supplier);
    post_grid(
        "PKT002", "2025-03-03",
        {{"1331", "331", "1000000"}, {"1331", "331", "250000"}, {"156", "331", "10000000"}, {"156", "331", "5000000"}},
        supplier);
    // A parking ticket and a fine beside the invoice: no invoice goods.
    post_grid(
        "PKT003", "2025-03-04",
        {{"6422", "111", "2000000"}, {"1331", "111", "200000"}, {"6422", "111", "30000"}, {"811", "111", "500000"}});
    // Import VAT on its own voucher, its goods typed.
    post_grid("PKT004", "2025-03-05", {{"1331", "33312", "2000000", std::nullopt, "", "10", "20000000"}});
    // A VAT that fits no rate: its rate stays unknown, never 0 %.
    post_grid("PKT005", "2025-03-06", {{"131", "511", "1029827"}, {"131", "3331", "17644"}}, customer);
    EXPECT_EQ(input("2025-03"),
              (QStringList{"PKT001 5000000 5 250000", "PKT001 10000000 10 1000000", "PKT002 5000000 5 250000",
                           "PKT002 10000000 10 1000000", "PKT003 2000000 10 200000", "PKT004 20000000 10 2000000"}));
    EXPECT_EQ(output("2025-03"), (QStringList{"PKT005 1029827  17644"}));
    const auto d = vat_invoices::declaration(conn, "2025-03-01", "2025-03-31");
    EXPECT_FALSE(d.output_by_rate.count("0"));
    EXPECT_DOUBLE_EQ(d.output_by_rate.at("").vat, 17644);
    EXPECT_DOUBLE_EQ(d.input, 4700000);
    // A rate of 0 % or a mark on a VAT line is refused.
    EXPECT_EQ(refusal_message([&] {
                  post_grid("PKT006", "2025-03-07", {{"1331", "331", "1000", {}, "", "KCT"}});
              }),
              "Dòng 1 là dòng thuế GTGT nên không thể có thuế suất KCT. Hãy chọn thuế suất của hàng hóa, dịch vụ (5%, "
              "8%, 10%) hoặc để trống nếu chưa rõ.");
    // A KCT receipt on the cash form: goods without VAT at their mark.
    cash_vouchers::CashVoucher pt{"PT", "111", "debit", "PT001", "2025-03-08", "511", 3000000, "Bán sách"};
    pt.partner_id = customer;
    pt.vat_rate = "KCT";
    cash_vouchers::save_voucher(conn, pt, std::nullopt, std::nullopt);
    EXPECT_EQ(output("2025-03").last(), "PT001 3000000 KCT 0");
    EXPECT_TRUE(checked().isEmpty()) << checked().join("\n").toStdString();
}

// The adjusting invoice: revenue and receivable of a sale written VAT first,
// goods of a receipt partly sold, each at the VAT of a rate of its invoice,
// and the link it keeps.
TEST_F(VatRecords, TheAdjustingInvoiceMovesItsInvoicesAccountsAtItsRate) {
    const qint64 sale =
        post_grid("PKT001", "2025-04-02", {{"131", "3331", "1000000"}, {"131", "511", "10000000"}}, customer);
    gle::supplement_invoice(conn, sale, 2000000, "2025-04-10", "HDBS001", "Giảm giá", false);
    EXPECT_DOUBLE_EQ(balance("3331"), -800000);
    EXPECT_DOUBLE_EQ(balance("511"), -8000000);
    EXPECT_DOUBLE_EQ(balance("131"), 8800000);
    EXPECT_EQ(output("2025-04"), (QStringList{"PKT001 10000000 10 1000000", "HDBS001 -2000000 10 -200000"}));

    const qint64 receipt =
        tv::purchase_in_multi(conn,
                              {{.item_id = h1, .quantity = 10, .unit_price = 1000000, .vat_rate = 10},
                               {.item_id = h2, .quantity = 10, .unit_price = 500000, .vat_rate = 5}},
                              supplier, "2025-04-03", "PNM001", QString());
    tv::sales_invoice_multi(conn, {{.item_id = h1, .quantity = 4, .unit_price = 2000000, .vat_rate = 10}}, customer,
                            "2025-04-04", "HDBH001", QString());
    // Several rates: one must be chosen, and only one the invoice has.
    EXPECT_EQ(refusal_message([&] { gle::supplement_invoice(conn, receipt, 100, "2025-04-10", "X", ""); }),
              "Hóa đơn PNM001 có nhiều thuế suất; hãy chọn thuế suất của phần cần điều chỉnh.");
    EXPECT_EQ(refusal_message([&] { gle::supplement_invoice(conn, receipt, 100, "2025-04-10", "X", "", true, "8"); }),
              "Hóa đơn PNM001 không có dòng hàng thuế suất 8.");
    const double stock_before = balance("156");
    // 10,000,000 more on both items: H1's 6 held of 10 and H2's 10 held.
    gle::supplement_invoice(conn, receipt, 3000000, "2025-04-10", "HDBS002", "Tăng giá", true, "10");
    EXPECT_DOUBLE_EQ(balance("1331"), 1000000 + 250000 + 300000);
    EXPECT_DOUBLE_EQ(balance("156") - stock_before + balance("632") -
                         db::scalar(conn,
                                    "SELECT TOTAL(amount) FROM journal_lines WHERE debit_account = '632' AND "
                                    "voucher_id IN (SELECT id FROM vouchers WHERE voucher_type = 'HDBH')")
                             .toDouble(),
                     3000000);
    const double stock_value = db::scalar(conn,
                                          "SELECT TOTAL(CASE move_type WHEN 'IN' THEN 1 ELSE -1 END * quantity * "
                                          "unit_cost) FROM inventory_moves")
                                   .toDouble();
    EXPECT_NEAR(stock_value, balance("156"), 1);
    EXPECT_EQ(input("2025-04").last(), "HDBS002 3000000 10 300000");

    // Refused: before the invoice, of a voided invoice, beyond what it holds.
    EXPECT_EQ(refusal_message([&] { gle::supplement_invoice(conn, sale, 1, "2025-04-01", "X", ""); }),
              "Ngày điều chỉnh 01/04/2025 trước ngày 02/04/2025 của hóa đơn PKT001: hãy chọn ngày điều chỉnh từ "
              "02/04/2025 trở đi.");
    EXPECT_EQ(refusal_message([&] { gle::supplement_invoice(conn, sale, 8000001, "2025-04-11", "X", "", false); }),
              "Hóa đơn PKT001 chỉ còn 8,000,000 giá trị hàng ở thuế suất 10%, không thể điều chỉnh giảm 8,000,001.");
    // The adjusted invoice stays while its adjustment stands.
    const QString standing =
        "Hóa đơn này đang được điều chỉnh bởi hóa đơn HDBS001. Hãy xóa (hoặc hủy) hóa đơn điều "
        "chỉnh đó trước khi xóa, bỏ duyệt hoặc hủy hóa đơn này.";
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, sale); }), standing);
    EXPECT_EQ(refusal_message([&] { gle::void_voucher(conn, sale, "2025-04-12", "HDH001", ""); }), standing);
    // An edit of the invoice keeps the link, and so do un-approval and
    // re-approval of the adjustment.
    voucher_entry::SaveRequest edit;
    edit.voucher_type = "PKT";
    edit.voucher_no = "PKT001";
    edit.voucher_date = "2025-04-02";
    edit.partner_id = customer;
    edit.description = "Sửa diễn giải";
    edit.replaces = sale;
    edit.lines = {{"131", "3331", 1000000, {}, {}, {}, QString("10"), 10000000}, {"131", "511", 10000000}};
    const qint64 edited = voucher_entry::save_voucher(conn, edit).voucher_id;
    const qint64 hdbs = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no = 'HDBS001'").toLongLong();
    EXPECT_EQ(db::scalar(conn, "SELECT adjusted_voucher_id FROM vouchers WHERE id = ?", {hdbs}).toLongLong(), edited);
    const qint64 waiting = voucher_approval::unapprove_voucher(conn, hdbs);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, edited); }), standing);
    const qint64 again = voucher_approval::approve_pending(conn, waiting).voucher_id;
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vat_invoices WHERE voucher_id = ? AND related_voucher_id = ?",
                         {again, edited})
                  .toLongLong(),
              1);
    EXPECT_TRUE(checked().isEmpty()) << checked().join("\n").toStdString();
}

// A file of the previous release: its adjusting invoices name their invoice
// in the register only. The first start links each to it and writes nothing
// into the register, a locked period's included.
TEST_F(VatRecords, TheUpgradeLinksStoredAdjustingInvoicesToTheirInvoices) {
    const qint64 sale =
        post_grid("PKT001", "2025-04-02", {{"131", "511", "10000000"}, {"131", "3331", "1000000"}}, customer);
    const qint64 adjusting = gle::supplement_invoice(conn, sale, 2000000, "2025-04-10", "HDBS001", "Giảm giá", false);
    const qint64 gone =
        post_grid("PKT002", "2025-04-03", {{"131", "511", "5000000"}, {"131", "3331", "500000"}}, customer);
    const qint64 orphan = gle::supplement_invoice(conn, gone, 1000000, "2025-04-11", "HDBS002", "Giảm giá", false);
    // As the previous release stored them: no records on the lines, no link,
    // and the invoice of HDBS002 deleted (its rows then name none).
    db::exec(conn, "UPDATE journal_lines SET vat_rate = NULL, vat_goods = NULL WHERE voucher_id IN (?, ?)",
             {adjusting, orphan});
    db::exec(conn, "UPDATE vouchers SET adjusted_voucher_id = NULL");
    db::exec(conn, "UPDATE vat_invoices SET related_voucher_id = NULL WHERE voucher_id = ?", {orphan});
    db::set_locked_until(conn, "2025-06-30");
    const auto register_rows = [&] {
        QStringList out;
        for (const db::Row& r : db::query(conn, "SELECT * FROM vat_invoices ORDER BY id")) {
            QStringList fields;
            for (int i = 0; i < r.size(); ++i) fields << r[i].toString();
            out << fields.join('|');
        }
        return out;
    };
    const QStringList before = register_rows();
    db::exec(conn, "PRAGMA user_version = 6");
    db::migrate(conn);
    EXPECT_EQ(db::scalar(conn, "SELECT adjusted_voucher_id FROM vouchers WHERE id = ?", {adjusting}).toLongLong(),
              sale);
    EXPECT_TRUE(db::scalar(conn, "SELECT adjusted_voucher_id FROM vouchers WHERE id = ?", {orphan}).isNull());
    EXPECT_EQ(register_rows(), before);
    // Both read as stored.
    EXPECT_TRUE(checked().isEmpty()) << checked().join("\n").toStdString();
    // The link holds: once the period is open again, the adjusted invoice
    // cannot be deleted while its adjustment stands.
    db::set_locked_until(conn, "2025-03-31");
    EXPECT_TRUE(refusal_message([&] { stock_guard::delete_voucher(conn, sale); }).contains("HDBS001"));
}

// The check names every corruption of a row, and the repair writes the
// voucher's rows again from its own records: a KCT reduction stays KCT, an
// adjusting invoice keeps its invoice.
TEST_F(VatRecords, TheCheckComparesEveryFieldAndTheRepairWritesFromTheRecords) {
    const qint64 sale =
        post_grid("PKT001", "2025-07-02", {{"131", "511", "2000000"}, {"131", "3331", "200000"}}, customer);
    const qint64 receipt = post_grid("PT001", "2025-07-03", {{"111", "131", "500000"}}, customer);
    tv::sales_discount(conn, 300000, 0, customer, "2025-07-04", "GGHB001", "Giảm giá", "131", QString("KCT"));
    gle::supplement_invoice(conn, sale, 100000, "2025-07-05", "HDBS001", "", false);
    ASSERT_TRUE(checked().isEmpty()) << checked().join("\n").toStdString();
    const QString row_of_sale = "(SELECT id FROM vat_invoices WHERE voucher_id = " + QString::number(sale) + ")";
    const std::vector<std::pair<const char*, QString>> corruptions = {
        {"rate", "UPDATE vat_invoices SET rate = '5' WHERE id = " + row_of_sale},
        {"kind", "UPDATE vat_invoices SET kind = 'correction' WHERE id = " + row_of_sale},
        {"period", "UPDATE vat_invoices SET period_date = '2025-04-01' WHERE id = " + row_of_sale},
        {"moved", "UPDATE vat_invoices SET voucher_id = " + QString::number(receipt) + " WHERE id = " + row_of_sale},
        {"mark", "UPDATE vat_invoices SET rate = '0' WHERE rate = 'KCT'"},
        {"link",
         "UPDATE vat_invoices SET related_voucher_id = NULL WHERE kind = 'adjustment' AND related_voucher_id "
         "IS NOT NULL"},
        {"stray", "INSERT INTO vat_invoices (voucher_id, side, kind, period_date, rate, goods, vat) VALUES (" +
                      QString::number(receipt) + ", 'output', 'invoice', '2025-07-03', '10', 8000000, 800000)"},
    };
    const auto listing = output("2025-07");
    for (const auto& [name, sql] : corruptions) {
        SCOPED_TRACE(name);
        db::exec(conn, sql);
        EXPECT_FALSE(checked().isEmpty());
        data_check::repair_vat_invoices(conn);
        EXPECT_TRUE(checked().isEmpty()) << checked().join("\n").toStdString();
        EXPECT_EQ(output("2025-07"), listing);
    }
    EXPECT_EQ(listing, (QStringList{"PKT001 2000000 10 200000", "GGHB001 -300000 KCT 0", "HDBS001 -100000 10 -10000"}));

    // The register keeps the tax code each invoice was posted with. A row's
    // code altered outside the program and a partner's code corrected
    // through the catalogue read alike: told, never a fault, and the repair
    // keeps the posted code.
    const QString posted =
        db::scalar(conn, "SELECT tax_code FROM vat_invoices WHERE voucher_id = ?", {sale}).toString();
    const auto findings = [&] {
        QStringList out;
        for (const auto& issue : data_check::check_vat_invoices(conn))
            out << issue.severity + " " + issue.category + ": " + issue.message;
        return out;
    };
    const auto told = [](const QString& no, const QString& kept, const QString& today) {
        return QStringLiteral(
                   "info Sổ hóa đơn GTGT: Chứng từ %1 có mã số thuế %2 trên sổ hóa đơn GTGT nhưng đối "
                   "tượng nay có mã số thuế %3: nếu mã số thuế của đối tượng được sửa sau khi lập hóa "
                   "đơn thì không cần làm gì, nếu không thì dòng của sổ đã bị sửa ngoài chương trình.")
            .arg(no, kept, today);
    };
    db::exec(conn, "UPDATE vat_invoices SET tax_code = '0100000001' WHERE voucher_id = ?", {sale});
    EXPECT_EQ(findings(), QStringList{told("PKT001", "0100000001", posted)});
    data_check::repair_vat_invoices(conn);
    EXPECT_EQ(findings(), QStringList{told("PKT001", "0100000001", posted)});  // the repair keeps it
    db::exec(conn, "UPDATE vat_invoices SET tax_code = ? WHERE voucher_id = ?", {posted, sale});
    ASSERT_TRUE(findings().isEmpty()) << findings().join("\n").toStdString();

    const auto partner = partners::get_partner(conn, customer);
    ASSERT_TRUE(partner);
    partners::Partner corrected{partner->text("code"),
                                partner->text("name"),
                                partner->text("partner_type"),
                                std::nullopt,
                                "Hà Nội",
                                QString("0109999999"),
                                std::nullopt,
                                std::nullopt};
    partners::save_partner(conn, corrected, customer);
    const QStringList after_correction = {told("PKT001", posted, "0109999999"), told("GGHB001", posted, "0109999999"),
                                          told("HDBS001", posted, "0109999999")};
    EXPECT_EQ(findings(), after_correction);
    db::exec(conn, "UPDATE vat_invoices SET rate = '5' WHERE voucher_id = ?", {sale});
    data_check::repair_vat_invoices(conn);
    EXPECT_EQ(findings(), after_correction);
    EXPECT_EQ(db::scalar(conn, "SELECT tax_code FROM vat_invoices WHERE voucher_id = ?", {sale}).toString(), posted);
    EXPECT_EQ(output("2025-07"), listing);
}

}  // namespace

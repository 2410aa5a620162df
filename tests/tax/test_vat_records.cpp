// What a voucher records of its invoices and what the register takes from
// it: VAT lines of the accounting, cash and bank forms with their rate and
// goods, the adjusting invoice at a rate of its invoice, and the data check
// and repair that compare every field with the vouchers' records.
#include "admin/data_check.h"
#include "admin/import_excel.h"
#include "books_support.h"
#include "cash/cash_vouchers.h"
#include "catalogs/partners.h"
#include "core/db_voucher_delete.h"
#include "core/vat_invoices_declaration.h"
#include "einvoice/einvoice_booking.h"
#include "ledger/entered_invoices.h"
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
    double balance(const QString& account) { return account_balance(conn, account); }
    QStringList checked() {
        QStringList out;
        for (const auto& issue : data_check::check_vat_invoices(conn)) out << issue.message;
        return out;
    }
    // "rate goods vat" of the voucher's rows, rising.
    QStringList rows_of(const QString& no) {
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT x.rate, x.goods, x.vat FROM vat_invoices x JOIN vouchers v "
                                          "ON v.id = x.voucher_id WHERE v.voucher_no = ? ORDER BY x.rate",
                                          {no}))
            out << QStringLiteral("%1 %2 %3")
                       .arg(r.text("rate"))
                       .arg(r.real("goods"), 0, 'f', 0)
                       .arg(r.real("vat"), 0, 'f', 0);
        return out;
    }
    QString write(const QString& name, const QString& text) {
        QFile file(tmp.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return file.fileName();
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

namespace {

// The same two-rate lines of a bank receipt (511 10,000,000, 511 5,000,000,
// 3331 1,000,000, 3331 250,000) saved by the form, by the import without the
// rate columns, and by an earlier release that read them by their order (8 %
// and an unknown rate, and so filed with the lock, its void negating them):
// the same rows once the file is opened by this release, the void's too. The filed declaration stays as filed, the
// books beside it; the administrator is told.
TEST_F(VatRecords, TheSameLinesGiveTheSameRowsWhicheverWriterSavedThem) {
    post_grid(
        "PKT001", "2025-03-02",
        {{"112", "511", "10000000"}, {"112", "511", "5000000"}, {"112", "3331", "1000000"}, {"112", "3331", "250000"}},
        customer);
    const import_excel::ImportResult imported =
        import_excel::import_vouchers(conn, write("ct.csv",
                                                  "Loại,Số,Ngày,Nợ,Có,Tiền,Diễn giải,Đối tượng\n"
                                                  "BC,BC001,2025-03-03,112,511,10000000,Bán hàng,KH1\n"
                                                  "BC,BC001,2025-03-03,112,511,5000000,Bán hàng,KH1\n"
                                                  "BC,BC001,2025-03-03,112,3331,1000000,Bán hàng,KH1\n"
                                                  "BC,BC001,2025-03-03,112,3331,250000,Bán hàng,KH1\n"));
    ASSERT_EQ(imported.success, 1);
    const QStringList two_rates{"10 10000000 1000000", "5 5000000 250000"};
    EXPECT_EQ(rows_of("PKT001"), two_rates);
    EXPECT_EQ(rows_of("BC001"), two_rates);

    // An earlier release's voucher: no records, its rows read by the order of
    // its lines, its voucher number for the invoice's.
    const qint64 stored =
        voucher_approval::submit_or_post(
            conn, "BC", "BC002", "2025-03-04", "Bán hàng", customer,
            {{"112", "511", 10000000}, {"112", "511", 5000000}, {"112", "3331", 1000000}, {"112", "3331", 250000}},
            std::nullopt)
            .voucher_id;
    db::exec(conn, "DELETE FROM vat_invoices WHERE voucher_id = ?", {stored});
    db::exec(conn,
             "INSERT INTO vat_invoices (voucher_id, side, kind, invoice_no, invoice_date, period_date, partner_id, "
             "tax_code, rate, goods, vat) VALUES (?1, 'output', 'invoice', 'BC002', '2025-03-04', '2025-03-04', ?2, "
             "'0312345678', '8', 15000000, 1000000), (?1, 'output', 'invoice', 'BC002', '2025-03-04', '2025-03-04', "
             "?2, '0312345678', '', 0, 250000)",
             {stored, customer});
    gle::void_voucher(conn, stored, "2025-04-02", "HDH001", "Ghi trùng");  // its void negates those rows
    db::set_locked_until(conn, "2025-03-31");
    const auto filed_before = vat_invoices::filed_declaration(conn, "2025-03-01", "2025-03-31");
    ASSERT_TRUE(filed_before);
    ASSERT_DOUBLE_EQ(filed_before->figures.output_by_rate.at("8").goods, 15000000);

    db::exec(conn, "PRAGMA user_version = 9");
    db::migrate(conn);
    EXPECT_EQ(rows_of("BC002"), two_rates);
    EXPECT_EQ(rows_of("HDH001"), (QStringList{"10 -10000000 -1000000", "5 -5000000 -250000"}));
    EXPECT_EQ(vat_report::output_tax_report(conn, "2025-03-04", "2025-03-04").at(0).invoice_no, "");
    const auto filed = vat_invoices::filed_declaration(conn, "2025-03-01", "2025-03-31");
    EXPECT_EQ(filed->revision, 1);
    EXPECT_TRUE(vat_invoices::same_figures(filed->figures, filed_before->figures));
    const vat_report::DeclarationReading reading = vat_report::read_declaration(conn, "2025-03-01", "2025-03-31");
    const auto at_8 = reading.books.output_by_rate.find("8");
    EXPECT_TRUE(at_8 == reading.books.output_by_rate.end() || at_8->second.goods == 0);
    EXPECT_DOUBLE_EQ(reading.books.output_by_rate.at("10").goods, 30000000);
    EXPECT_DOUBLE_EQ(reading.books.output, reading.filed->figures.output);
    EXPECT_TRUE(reading.supplementary_due());
    const QString note = db::get_setting(conn, db::UPGRADE_NOTES_KEY).value_or(QString());
    EXPECT_TRUE(note.contains("BC002")) << note.toStdString();
    EXPECT_TRUE(note.contains("- 03/2025: ") && note.contains("tờ khai đã lưu giữ nguyên")) << note.toStdString();
    EXPECT_EQ(
        db::scalar(conn, "SELECT COUNT(*) FROM audit_log WHERE action = 'UPGRADE' AND record_id = ?", {stored}).toInt(),
        1);
    EXPECT_TRUE(checked().isEmpty()) << checked().join("\n").toStdString();
}

// A VAT line whose recorded rate does not give its VAT on its goods: 10 % on
// no goods, 8 % of 4,000,000 written 400,000. Listed as recorded, and named
// by the data check as a warning; a VAT of many lines' rounding passes.
TEST_F(VatRecords, AVatLineWhoseRateDoesNotGiveItsVatIsNamed) {
    post_grid("PKT001", "2025-05-02", {{"6422", "331", "100000"}, {"1331", "331", "100000", {}, "", "10", "0"}},
              supplier);
    post_grid("PKT002", "2025-05-03", {{"156", "331", "4000000"}, {"1331", "331", "400000", {}, "", "8", "4000000"}},
              supplier);
    post_grid("PKT003", "2025-05-04",
              {{"156", "331", "33333333"}, {"1331", "331", "3333345", {}, "", "10", "33333333"}}, supplier);
    voucher_approval::PostingLine line{"1331", "331", 400000};
    line.vat_rate = "8";
    line.vat_goods = 4000000;
    EXPECT_EQ(voucher_entry::misfit_rate(line),
              "thuế suất 8% trên giá trị chưa thuế 4,000,000 là 320,000 đồng, dòng ghi 400,000 đồng");
    line.vat_goods = 5000000;
    EXPECT_FALSE(voucher_entry::misfit_rate(line));
    EXPECT_EQ(input("2025-05"),
              (QStringList{"PKT001 0 10 100000", "PKT002 4000000 8 400000", "PKT003 33333333 10 3333345"}))
        << input("2025-05").join("\n").toStdString();
    const auto issues = data_check::check_vat_invoices(conn);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, "warning") << issues[0].message.toStdString();
    EXPECT_EQ(issues[0].message,
              "Dòng thuế GTGT có tiền thuế không khớp thuế suất đã ghi: PKT001 (thuế suất 10% trên giá trị chưa thuế "
              "0 là 0 đồng, dòng ghi 100,000 đồng); PKT002 (thuế suất 8% trên giá trị chưa thuế 4,000,000 là "
              "320,000 đồng, dòng ghi 400,000 đồng). Bảng kê và tờ khai ghi đúng như đã nhập; hãy xem lại thuế suất, "
              "giá trị chưa thuế và tiền thuế với hóa đơn.");
}

// One supplier invoice typed into two accounting vouchers and booked once
// more as an e-invoice expense: the data check names the three vouchers
// whatever their kind, and a voided one no more.
TEST_F(VatRecords, OneInvoiceInThreeVouchersIsNamed) {
    voucher_approval::VoucherExtras invoice;
    invoice.invoice_no = "0000501";
    invoice.invoice_serial = "1C25TNN";
    invoice.invoice_date = "2025-06-01";
    const auto typed = [&](const QString& no) {
        return voucher_approval::submit_or_post(conn, "PKT", no, "2025-06-02", QString(), supplier,
                                                {{"6422", "331", 1000000}, {"1331", "331", 100000}}, std::nullopt,
                                                invoice)
            .voucher_id;
    };
    typed("PKT001");
    const qint64 second = typed("PKT002");
    einvoice_import::ParsedInvoice inv;
    inv.invoice_no = "501";
    inv.invoice_serial = "1C25TNN";
    inv.lines = {{QStringLiteral("Dịch vụ"), QStringLiteral("lần"), 1, 1000000, 10, 1000000}};
    const einvoice_booking::Posted expense = einvoice_booking::post_expense(
        conn, inv, "PC", "2025-06-03", supplier,
        einvoice_booking::expense_lines(einvoice_booking::expense_summary(inv), "6422", "111",
                                        einvoice_booking::expense_description(inv)));
    const auto duplicates = [&] {
        QStringList out;
        for (const CheckIssue& i : data_check::check_duplicate_purchase_invoices(conn))
            out << i.severity + ": " + i.message;
        return out;
    };
    EXPECT_EQ(duplicates(), QStringList{"error: Hóa đơn số 501 (ký hiệu 1C25TNN) bị nhập 3 lần: PKT001, PKT002, " +
                                        expense.voucher_no + "."});
    // The form's search finds the invoice on any of them.
    EXPECT_EQ(
        entered_invoices::find_input_invoice(conn, supplier, QString("00501"), QString("1C25TNN"))->text("voucher_no"),
        expense.voucher_no);
    gle::void_voucher(conn, second, "2025-06-04", "HDH001", "Trùng");
    EXPECT_EQ(duplicates(), QStringList{"error: Hóa đơn số 501 (ký hiệu 1C25TNN) bị nhập 2 lần: PKT001, " +
                                        expense.voucher_no + "."});
}

}  // namespace

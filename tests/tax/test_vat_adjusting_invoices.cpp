// The adjusting invoice of one rate of an invoice of several: only what was
// invoiced at that rate moves (the items of a receipt or a sale, the goods
// lines an accounting voucher's VAT lines carry), and the adjusting invoice
// is listed under its own serial, number and date.
#include "admin/data_check.h"
#include "books_support.h"
#include "core/vat_invoices.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "tax/htkk_export.h"
#include "tax/vat_report.h"
#include "trading/sales_invoices.h"
#include "trading/trading_vouchers.h"
#include "trading_books_fixture.h"

using namespace testing_support;
namespace gle = general_ledger_extras;
namespace tv = trading_vouchers;
using voucher_approval::PostingLine;

namespace {

class AdjustingInvoices : public TradingBooks {
protected:
    void SetUp() override {
        TradingBooks::SetUp();
        add_account(conn, "5111", "511");
        add_account(conn, "5113", "511");
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('H3', 'Hàng H3', 'cái', '156')");
        h3 = db::scalar(conn, "SELECT id FROM items WHERE code='H3'").toLongLong();
    }
    qint64 h3 = 0;

    double balance(const QString& account) { return account_balance(conn, account); }
    double value_of(qint64 item, std::optional<qint64> warehouse = std::nullopt) {
        return inventory::current_balance(conn, item, {.warehouse_id = warehouse}).value;
    }
    // "debit/credit amount note" of each line of the voucher.
    QStringList lines_of(qint64 voucher) {
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT debit_account, credit_account, amount, note FROM journal_lines "
                                          "WHERE voucher_id = ? ORDER BY id",
                                          {voucher}))
            out << QStringLiteral("%1/%2 %3 %4")
                       .arg(r.text("debit_account"), r.text("credit_account"))
                       .arg(r.real("amount"), 0, 'f', 0)
                       .arg(r.text("note"));
        return out;
    }
    // "kind rate goods vat" of each row of the voucher.
    QStringList rows_of(qint64 voucher) {
        QStringList out;
        for (const vat_invoices::Row& r : vat_invoices::rows_of(conn, voucher))
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(vat_invoices::kind_text(r.kind), r.rate)
                       .arg(r.goods, 0, 'f', 0)
                       .arg(r.vat, 0, 'f', 0);
        return out;
    }
    qint64 post(const QString& no, const QString& date, const std::vector<PostingLine>& lines,
                std::optional<qint64> partner) {
        return voucher_approval::submit_or_post(conn, "PKT", no, date, QString(), partner, lines, std::nullopt)
            .voucher_id;
    }
};

// A receipt of H1 100 × 100,000 at 8 % and H2 100 × 50,000 at 10 %: the
// supplier raises the 10 % part by 1,000,000, which H2 alone takes (60,000 a
// unit). Then goods at 10 % in one warehouse, partly sold, beside goods at
// 8 % in another: the 10 % part's increase goes to what is held and to 632,
// and the goods at 8 % keep their cost where the invoice never reached.
TEST_F(AdjustingInvoices, AReceiptsRateMovesOnlyTheItemsOfThatRate) {
    const qint64 receipt =
        tv::purchase_in_multi(conn,
                              {{.item_id = h1, .quantity = 100, .unit_price = 100000, .vat_rate = 8},
                               {.item_id = h2, .quantity = 100, .unit_price = 50000, .vat_rate = 10}},
                              supplier, "2025-05-02", "PNM001", QString());
    const qint64 hdbs =
        gle::supplement_invoice(conn, receipt, 1000000, "2025-05-10", "HDBS001", "Tăng giá", true, QString("10"));
    EXPECT_DOUBLE_EQ(value_of(h1), 10000000);
    EXPECT_DOUBLE_EQ(value_of(h2), 6000000);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, h2).quantity, 100);
    EXPECT_EQ(lines_of(hdbs), (QStringList{"1331/331 100000 Điều chỉnh tăng thuế GTGT so với PNM001",
                                           "156/331 1000000 Điều chỉnh tăng so với PNM001: Hàng H2"}));
    EXPECT_EQ(rows_of(hdbs), QStringList{"adjustment 10 1000000 100000"});

    db::exec(conn, "INSERT INTO warehouses (code, name, account_code) VALUES ('KB', 'Kho B', '156')");
    const qint64 other = db::last_insert_id(conn);
    const qint64 second = tv::purchase_in_multi(
        conn,
        {{.item_id = h3, .quantity = 10, .unit_price = 20000, .vat_rate = 10},
         {.item_id = h1, .quantity = 10, .unit_price = 30000, .vat_rate = 8, .warehouse_id = other}},
        supplier, "2025-05-12", "PNM002", QString());
    tv::sales_invoice_multi(conn, {{.item_id = h3, .quantity = 5, .unit_price = 40000, .vat_rate = 10}}, customer,
                            "2025-05-13", "HDBH001", QString());
    const double h1_there = value_of(h1, other), cost_of_sales = balance("632");
    gle::supplement_invoice(conn, second, 50000, "2025-05-20", "HDBS002", "Tăng giá", true, QString("10"));
    EXPECT_DOUBLE_EQ(value_of(h1, other), h1_there);
    EXPECT_DOUBLE_EQ(value_of(h3), 5 * 20000 + 25000);
    EXPECT_DOUBLE_EQ(balance("632") - cost_of_sales, 25000);
    EXPECT_NEAR(balance("156"),
                db::scalar(conn,
                           "SELECT TOTAL(CASE move_type WHEN 'IN' THEN 1 ELSE -1 END * quantity * unit_cost) "
                           "FROM inventory_moves")
                    .toDouble(),
                1);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// A sale of H1 and H2 at 10 % and H3 at 8 %: each rate's adjustment moves
// the revenue of its own items, by their share of that rate's goods, each
// line naming its item.
TEST_F(AdjustingInvoices, ASalesRateMovesTheRevenueOfThatRatesItems) {
    tv::purchase_in_multi(conn,
                          {{.item_id = h1, .quantity = 10, .unit_price = 100000, .vat_rate = 10},
                           {.item_id = h2, .quantity = 10, .unit_price = 100000, .vat_rate = 10},
                           {.item_id = h3, .quantity = 10, .unit_price = 100000, .vat_rate = 10}},
                          supplier, "2025-06-01", "PNM001", QString());
    const qint64 sale = tv::sales_invoice_multi(conn,
                                                {{.item_id = h1, .quantity = 2, .unit_price = 1000000, .vat_rate = 10},
                                                 {.item_id = h2, .quantity = 1, .unit_price = 1000000, .vat_rate = 10},
                                                 {.item_id = h3, .quantity = 1, .unit_price = 500000, .vat_rate = 8}},
                                                customer, "2025-06-02", "HDBH001", QString());
    const qint64 up =
        gle::supplement_invoice(conn, sale, 300000, "2025-06-10", "HDBS001", "Tăng giá", true, QString("10"));
    EXPECT_EQ(lines_of(up), (QStringList{"131/511 200000 Điều chỉnh tăng so với HDBH001: Hàng H1",
                                         "131/511 100000 Điều chỉnh tăng so với HDBH001: Hàng H2",
                                         "131/3331 30000 Điều chỉnh tăng thuế GTGT so với HDBH001"}));
    const qint64 down =
        gle::supplement_invoice(conn, sale, 200000, "2025-06-11", "HDBS002", "Giảm giá", false, QString("8"));
    EXPECT_EQ(lines_of(down), (QStringList{"511/131 200000 Điều chỉnh giảm so với HDBH001: Hàng H3",
                                           "3331/131 16000 Điều chỉnh giảm thuế GTGT so với HDBH001"}));
    EXPECT_EQ(rows_of(up), QStringList{"adjustment 10 300000 30000"});
    EXPECT_EQ(rows_of(down), QStringList{"adjustment 8 -200000 -16000"});
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// Accounting vouchers: the goods lines the VAT lines of the rate carry, as
// the form's proposal pairs them, whether the lines record the rates (a
// sale of 5111 at 10 % and 5113 at 8 %, lowered at 8 %; a cash purchase of
// 154 at 8 % and 6422 at 10 %, lowered at 10 %) or record nothing and come in
// another order.
TEST_F(AdjustingInvoices, AnAccountingVouchersRateMovesTheGoodsLinesItsVatLinesCarry) {
    const qint64 sale = post("PKT001", "2025-07-02",
                             {{"131", "5111", 10000000},
                              {"131", "3331", 1000000, {}, {}, {}, QString("10"), 10000000},
                              {"131", "5113", 5000000},
                              {"131", "3331", 400000, {}, {}, {}, QString("8"), 5000000}},
                             customer);
    const qint64 lowered =
        gle::supplement_invoice(conn, sale, 1000000, "2025-07-10", "HDBS001", "Giảm giá lắp đặt", false, QString("8"));
    EXPECT_EQ(lines_of(lowered), (QStringList{"5113/131 1000000 Điều chỉnh giảm so với PKT001",
                                              "3331/131 80000 Điều chỉnh giảm thuế GTGT so với PKT001"}));
    EXPECT_DOUBLE_EQ(balance("5111"), -10000000);
    EXPECT_DOUBLE_EQ(balance("5113"), -4000000);

    const qint64 purchase = post("PKT002", "2025-07-03",
                                 {{"154", "111", 3000000},
                                  {"1331", "111", 240000, {}, {}, {}, QString("8"), 3000000},
                                  {"6422", "111", 2000000},
                                  {"1331", "111", 200000, {}, {}, {}, QString("10"), 2000000}},
                                 supplier);
    const qint64 refund =
        gle::supplement_invoice(conn, purchase, 200000, "2025-07-11", "HDBS002", "Giảm giá", false, QString("10"));
    EXPECT_EQ(lines_of(refund), (QStringList{"111/6422 200000 Điều chỉnh giảm so với PKT002",
                                             "111/1331 20000 Điều chỉnh giảm thuế GTGT so với PKT002"}));
    EXPECT_DOUBLE_EQ(balance("154"), 3000000);
    EXPECT_DOUBLE_EQ(balance("6422"), 1800000);

    // Without records, VAT lines written after all the goods: paired as the
    // form proposes, 1,000,000 with 5111 and 400,000 with 5113.
    const qint64 unrecorded =
        post("PKT003", "2025-07-04",
             {{"131", "5111", 10000000}, {"131", "5113", 5000000}, {"131", "3331", 1000000}, {"131", "3331", 400000}},
             customer);
    EXPECT_EQ(rows_of(unrecorded), (QStringList{"invoice 8 5000000 400000", "invoice 10 10000000 1000000"}));
    const qint64 again =
        gle::supplement_invoice(conn, unrecorded, 500000, "2025-07-12", "HDBS003", "", false, QString("8"));
    EXPECT_EQ(lines_of(again).first(), "5113/131 500000 Điều chỉnh giảm so với PKT003");
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// The adjusting invoice's own serial, number and date: the listing, its CSV
// and the reference XML show them, the note naming the invoice adjusted; an
// output adjustment falls in the period of its own date, which the lock and
// the adjusted invoice's date bound.
TEST_F(AdjustingInvoices, TheAdjustingInvoiceIsListedUnderItsOwnSerialNumberAndDate) {
    tv::purchase_in_multi(conn, {{.item_id = h1, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, supplier,
                          "2025-06-01", "PNM001", QString());
    tv::SalesHeader sold;
    sold.invoice_no = "0000125";
    sold.invoice_serial = "1C25THP";
    sold.invoice_date = "2025-06-02";
    const qint64 sale =
        tv::sales_invoice_multi(conn, {{.item_id = h1, .quantity = 1, .unit_price = 1000000, .vat_rate = 10}}, customer,
                                "2025-06-02", "HDBH001", QString(), "131", sold);
    const vat_invoices::Invoice own{"1C25THK", "0000007", "2025-06-30"};
    EXPECT_EQ(refusal_message([&] {
                  gle::supplement_invoice(conn, sale, 100000, "2025-07-02", "X", "", false, std::nullopt,
                                          {"1C25THK", "0000007", "2025-06-01"});
              }),
              "Ngày hóa đơn điều chỉnh 01/06/2025 trước ngày 02/06/2025 của hóa đơn HDBH001: hãy ghi ngày của hóa đơn "
              "điều chỉnh từ 02/06/2025 trở đi.");
    gle::supplement_invoice(conn, sale, 100000, "2025-07-02", "HDBS001", "Giảm giá", false, std::nullopt, own);

    // Booked in July, listed in June under its own invoice.
    EXPECT_TRUE(vat_report::output_tax_report(conn, "2025-07-01", "2025-07-31").empty());
    const auto june = vat_report::output_tax_report(conn, "2025-06-01", "2025-06-30");
    ASSERT_EQ(june.size(), 2u);
    const vat_report::VatListingRow& row = june[1];
    EXPECT_EQ(row.voucher_no, "HDBS001");
    EXPECT_EQ(row.invoice_serial, "1C25THK");
    EXPECT_EQ(row.invoice_no, "0000007");
    EXPECT_EQ(row.invoice_date, "2025-06-30");
    EXPECT_EQ(row.note,
              "Điều chỉnh cho hóa đơn 1C25THP 0000125 ngày 02/06/2025; Ghi sổ ngày 02/07/2025, sau kỳ của "
              "hóa đơn");
    EXPECT_TRUE(QString::fromUtf8(vat_report::csv_bytes(june))
                    .contains("1C25THK,0000007,2025-06-30,HDBS001,2025-07-02,Khách K,0312345678,"));
    const QString xml =
        QString::fromUtf8(htkk_export::reference_xml(htkk_export::Side::output, "2025-06-01", "2025-06-30", june));
    EXPECT_TRUE(
        xml.contains("<SoHoaDon>0000007</SoHoaDon>\r\n    <KyHieuHoaDon>1C25THK</KyHieuHoaDon>\r\n"
                     "    <NgayHoaDon>2025-06-30</NgayHoaDon>"))
        << xml.toStdString();

    // Its invoice dated in a locked period is refused, whatever the
    // voucher's date.
    db::set_locked_until(conn, "2025-06-30");
    EXPECT_EQ(refusal_message([&] {
                  gle::supplement_invoice(conn, sale, 50000, "2025-07-03", "HDBS002", "", false, std::nullopt,
                                          {"1C25THK", "0000008", "2025-06-30"});
              }),
              vat_invoices::MSG_OUTPUT_IN_LOCK.arg("30/06/2025", "30/06/2025"));
    EXPECT_FALSE(db::query_one(conn, "SELECT 1 FROM vouchers WHERE voucher_no = 'HDBS002'"));
}

// An output invoice of 10,000,000 at 10 % lowered by 4,000,000 with its own
// invoice: edited, the invoice keeps what the adjustment lowers at its rate
// or the edit is refused naming the adjusting invoice, whichever form edits
// it. Voided first, the adjustment lets the edit through, and made again it
// stands against the new version.
TEST_F(AdjustingInvoices, AnInvoiceEditedUnderItsAdjustmentKeepsWhatItLowers) {
    tv::purchase_in_multi(conn, {{.item_id = h1, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, supplier,
                          "2025-06-01", "PNM001", QString());
    const auto sold = [&](double price, double rate) {
        return std::vector<tv::TradingLine>{{.item_id = h1, .quantity = 1, .unit_price = price, .vat_rate = rate}};
    };
    qint64 sale =
        tv::sales_invoice_multi(conn, sold(10000000, 10), customer, "2025-06-02", "HDBH001", QString(), "131", {});
    const qint64 service = post("PKT001", "2025-06-03", {{"131", "511", 10000000}, {"131", "3331", 1000000}}, customer);
    const qint64 lowered = gle::supplement_invoice(conn, sale, 4000000, "2025-06-10", "HDBS001", "Giảm giá", false,
                                                   std::nullopt, {"1C25THK", "0000007", "2025-06-10"});
    gle::supplement_invoice(conn, service, 4000000, "2025-06-10", "HDBS002", "Giảm giá", false, std::nullopt,
                            {"1C25THK", "0000008", "2025-06-10"});
    const QString refused =
        "Hóa đơn %1 đang được điều chỉnh giảm ở thuế suất 10% bởi hóa đơn %2: %3, nên không thể lưu. Hãy hủy (hoặc "
        "xóa) hóa đơn điều chỉnh %2 trước, sửa hóa đơn rồi lập lại hóa đơn điều chỉnh nếu cần.";
    const QString short_of =
        "bản sửa của hóa đơn chỉ có 3,000,000 giá trị hàng ở thuế suất 10%, ít hơn số đã điều "
        "chỉnh giảm 4,000,000";
    const QString no_rate = "bản sửa của hóa đơn không còn dòng hàng thuế suất 10%";
    const auto edit_service = [&](double goods, const QString& rate) {
        PostingLine vat{"131", "3331", goods * vat_invoices::rate_percent(rate) / 100};
        vat.vat_rate = rate;
        vat.vat_goods = goods;
        voucher_entry::save_voucher(conn, {.voucher_type = "PKT",
                                           .voucher_no = "PKT001",
                                           .voucher_date = "2025-06-03",
                                           .partner_id = customer,
                                           .lines = {{"131", "511", goods}, vat},
                                           .replaces = service});
    };
    const auto edit_sale = [&](double price, double rate) {
        return sales_invoices::replace(conn, sale, sold(price, rate), customer, "2025-06-02", QString(), {});
    };
    EXPECT_EQ(refusal_message([&] { edit_sale(3000000, 10); }), refused.arg("HDBH001", "HDBS001", short_of));
    EXPECT_EQ(refusal_message([&] { edit_sale(10000000, 8); }), refused.arg("HDBH001", "HDBS001", no_rate));
    EXPECT_EQ(refusal_message([&] { edit_service(3000000, "10"); }), refused.arg("PKT001", "HDBS002", short_of));
    EXPECT_EQ(refusal_message([&] { edit_service(10000000, "8"); }), refused.arg("PKT001", "HDBS002", no_rate));
    // What the adjustment leaves standing passes.
    sale = edit_sale(4000000, 10);
    EXPECT_EQ(db::scalar(conn, "SELECT adjusted_voucher_id FROM vouchers WHERE id = ?", {lowered}).toLongLong(), sale);
    QStringList listed;
    for (const vat_report::VatListingRow& r : vat_report::output_tax_report(conn, "2025-06-01", "2025-06-30"))
        listed << QString("%1 %2 %3").arg(r.voucher_no, r.rate_text).arg(r.goods_value, 0, 'f', 0);
    EXPECT_EQ(listed,
              QStringList({"HDBH001 10 4000000", "PKT001 10 10000000", "HDBS001 10 -4000000", "HDBS002 10 -4000000"}));

    // The way round: the adjusting invoice voided, the invoice edited to 8 %,
    // the adjustment made again at its new rate.
    gle::void_voucher(conn, lowered, "2025-06-20", "HDH001", "Lập lại");
    sale = edit_sale(10000000, 8);
    gle::supplement_invoice(conn, sale, 4000000, "2025-06-21", "HDBS003", "Giảm giá", false, std::nullopt,
                            {"1C25THK", "0000009", "2025-06-21"});
    const vat_invoices::Declaration june = vat_invoices::declaration(conn, "2025-06-01", "2025-06-30");
    EXPECT_DOUBLE_EQ(june.output_by_rate.at("8").goods, 6000000);
    EXPECT_DOUBLE_EQ(june.output_by_rate.at("10").goods, 6000000);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// An adjusting invoice waiting in the approval queue (un-approved) holds its
// invoice as one in the books: the invoice edited below what it lowers, or
// without its rate, and a further decrease beyond what is left, are refused
// naming it; approved again it stands against the new version, and rejected
// it lets any edit through.
TEST_F(AdjustingInvoices, AnAdjustingInvoiceWaitingForApprovalHoldsItsInvoice) {
    qint64 service = post("PKT001", "2025-06-03", {{"131", "511", 10000000}, {"131", "3331", 1000000}}, customer);
    const qint64 lowered = gle::supplement_invoice(conn, service, 4000000, "2025-06-10", "HDBS001", "Giảm giá", false,
                                                   std::nullopt, {"1C25THK", "0000007", "2025-06-10"});
    qint64 waiting = voucher_approval::unapprove_voucher(conn, lowered);
    const auto edit = [&](double goods, const QString& rate) {
        PostingLine vat{"131", "3331", goods * vat_invoices::rate_percent(rate) / 100};
        vat.vat_rate = rate;
        vat.vat_goods = goods;
        return voucher_entry::save_voucher(conn, {.voucher_type = "PKT",
                                                  .voucher_no = "PKT001",
                                                  .voucher_date = "2025-06-03",
                                                  .partner_id = customer,
                                                  .lines = {{"131", "511", goods}, vat},
                                                  .replaces = service})
            .voucher_id;
    };
    const QString refused =
        "Hóa đơn PKT001 đang được điều chỉnh giảm ở thuế suất 10% bởi hóa đơn HDBS001 đang chờ duyệt: %1, nên không "
        "thể lưu. Hãy từ chối hóa đơn điều chỉnh HDBS001 (Duyệt / Bỏ duyệt chứng từ) trước, sửa hóa đơn rồi lập lại "
        "hóa đơn điều chỉnh nếu cần.";
    EXPECT_EQ(refusal_message([&] { edit(3000000, "10"); }),
              refused.arg("bản sửa của hóa đơn chỉ có 3,000,000 giá trị hàng ở thuế suất 10%, ít hơn số đã điều "
                          "chỉnh giảm 4,000,000"));
    EXPECT_EQ(refusal_message([&] { edit(10000000, "8"); }),
              refused.arg("bản sửa của hóa đơn không còn dòng hàng thuế suất 10%"));
    EXPECT_EQ(refusal_message([&] {
                  gle::supplement_invoice(conn, service, 8000000, "2025-06-11", "HDBS002", "Giảm giá", false,
                                          std::nullopt, {"1C25THK", "0000008", "2025-06-11"});
              }),
              "Hóa đơn PKT001 chỉ còn 6,000,000 giá trị hàng ở thuế suất 10%, không thể điều chỉnh giảm 8,000,000.");

    // What it lowers kept, the edit passes and the approval stands on it.
    service = edit(4000000, "10");
    const qint64 approved = voucher_approval::approve_pending(conn, waiting).voucher_id;
    EXPECT_EQ(db::scalar(conn, "SELECT adjusted_voucher_id FROM vouchers WHERE id = ?", {approved}).toLongLong(),
              service);
    const vat_invoices::Declaration june = vat_invoices::declaration(conn, "2025-06-01", "2025-06-30");
    EXPECT_FALSE(june.output_by_rate.count("10"));
    EXPECT_DOUBLE_EQ(june.output, 0);
    // The way round the refusal names: rejected, it holds nothing.
    waiting = voucher_approval::unapprove_voucher(conn, approved);
    voucher_approval::reject_pending(conn, waiting, "Lập lại");
    edit(3000000, "8");
    EXPECT_DOUBLE_EQ(vat_invoices::declaration(conn, "2025-06-01", "2025-06-30").output_by_rate.at("8").goods, 3000000);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

// An invoice of 10,000,000 at 10 % raised by 5,000,000 and then lowered by
// 12,000,000, which counted the increase: the increase neither voided,
// deleted nor un-approved while the decrease stands (the invoice would hold
// -2,000,000), nor, once both are voided, the decrease's void deleted;
// the decrease voided first lets the increase go.
TEST_F(AdjustingInvoices, WhatADecreaseCountedStaysUnderIt) {
    const qint64 service = post("PKT001", "2025-06-03", {{"131", "511", 10000000}, {"131", "3331", 1000000}}, customer);
    const qint64 raised = gle::supplement_invoice(conn, service, 5000000, "2025-06-10", "HDBS001", "Tăng giá", true,
                                                  std::nullopt, {"1C25THK", "0000007", "2025-06-10"});
    const qint64 lowered = gle::supplement_invoice(conn, service, 12000000, "2025-06-11", "HDBS002", "Giảm giá", false,
                                                   std::nullopt, {"1C25THK", "0000008", "2025-06-11"});
    const QString held =
        "Hóa đơn PKT001 đã được điều chỉnh giảm ở thuế suất 10% bởi hóa đơn HDBS002, tính cả giá trị hàng mà chứng từ "
        "này cộng thêm: bỏ chứng từ này đi, hóa đơn PKT001 sẽ còn giá trị hàng âm ở thuế suất 10% trên bảng kê. Hãy "
        "hủy (hoặc xóa) hóa đơn điều chỉnh giảm HDBS002 trước, rồi lập lại hóa đơn điều chỉnh nếu cần.";
    EXPECT_EQ(refusal_message([&] { gle::void_voucher(conn, raised, "2025-06-20", "HDH001", "Nhầm"); }), held);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, raised); }), held);
    EXPECT_EQ(refusal_message([&] { voucher_approval::unapprove_voucher(conn, raised); }), held);

    // The way round: the decrease voided first, then the increase.
    const qint64 lowered_void = gle::void_voucher(conn, lowered, "2025-06-20", "HDH001", "Lập lại");
    gle::void_voucher(conn, raised, "2025-06-20", "HDH002", "Nhầm");
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, lowered_void); }),
              "Chứng từ này hủy hóa đơn điều chỉnh giảm HDBS002 của hóa đơn PKT001: bỏ nó đi, HDBS002 lại giảm hóa "
              "đơn PKT001 ở thuế suất 10% quá giá trị hàng hóa đơn còn lại, và hóa đơn sẽ còn giá trị hàng âm trên "
              "bảng kê. Hãy để nguyên chứng từ hủy này; nếu cần, lập hóa đơn điều chỉnh giảm mới trong giá trị hóa "
              "đơn còn lại.");
    const vat_invoices::Declaration june = vat_invoices::declaration(conn, "2025-06-01", "2025-06-30");
    EXPECT_DOUBLE_EQ(june.output_by_rate.at("10").goods, 10000000);
    EXPECT_TRUE(data_check::check_vat_invoices(conn).empty());
}

}  // namespace

// The accounting voucher of an e-invoice's fees is one document with the
// receipt it was booked beside: deleted, voided, re-dated and moved to
// another supplier with it, never changed alone; the search for an invoice
// entered before and the reconciliation count it by its link; what an
// earlier version left unlinked is linked by the upgrade and named where it
// does not agree with its receipt.
#include "admin/data_check.h"
#include "assets/fixed_assets.h"
#include "books_support.h"
#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "einvoice/einvoice_booking.h"
#include "einvoice/einvoice_reconcile.h"
#include "ledger/entered_invoices.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "trading_books_fixture.h"

using namespace testing_support;
namespace tv = trading_vouchers;

namespace {

class FeeVouchers : public TradingBooks {
protected:
    void SetUp() override {
        TradingBooks::SetUp();
        app_clock::set_today(QDate(2026, 1, 31));
        other_supplier = add_partner(conn, "NCC2", "Nhà cung cấp T", QString("0108888888"));
    }
    void TearDown() override { app_clock::reset(); }
    qint64 other_supplier = 0;

    // C26TAA 123: goods 1,000,000 at 10 %, an environmental fee of 100,000,
    // 1,200,000 payable.
    static einvoice_import::ParsedInvoice invoice(const QString& number = "123") {
        einvoice_import::ParsedInvoice inv;
        inv.seller_tax_code = "0109999999";
        inv.invoice_no = number;
        inv.invoice_serial = "C26TAA";
        inv.invoice_date = "2026-01-10";
        inv.lines = {{"Dầu nhớt", "can", 10, 100000, 10, 1000000}};
        inv.tax_summary = std::vector<einvoice_import::TaxSummaryEntry>{{10, 1000000, 100000, "10%"}};
        inv.fees = {{"Phí bảo vệ môi trường", 100000}};
        inv.total_payable = 1200000;
        return inv;
    }
    einvoice_booking::Posted book(const QString& number = "123", const QString& date = "2026-01-10") {
        const einvoice_import::ParsedInvoice inv = invoice(number);
        const auto lines = einvoice_booking::receipt_lines(inv, {h1});
        return einvoice_booking::post_receipt(conn, inv, lines.lines, supplier, date);
    }
    double owed(qint64 partner) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN jl.credit_account = '331' THEN jl.amount ELSE 0 END) - "
                          "TOTAL(CASE WHEN jl.debit_account = '331' THEN jl.amount ELSE 0 END) FROM journal_lines jl "
                          "JOIN vouchers v ON v.id = jl.voucher_id WHERE v.partner_id = ?",
                          {partner})
            .toDouble();
    }
    double fees_charged() { return account_balance(conn, "6422"); }
    std::optional<QString> entered_before(const QString& number = "123") {
        const auto found = entered_invoices::find_input_invoice(conn, supplier, number, QString("C26TAA"));
        return found ? std::optional(found->text("voucher_no")) : std::nullopt;
    }
    qint64 void_of(qint64 id, const QString& date) {
        return general_ledger_extras::void_voucher(conn, id, date, db::next_voucher_no(conn, "HDH"), "Nhập nhầm");
    }
    QString reconciled(const QString& number = "123") {
        einvoice_reconcile::InvoiceListRow row;
        row.invoice_no = number;
        row.invoice_serial = "C26TAA";
        row.seller_tax_code = "0109999999";
        row.total_amount = 1200000;
        const auto r = einvoice_reconcile::reconcile_purchase_invoices(conn, {row}).front();
        return r.status.value_or(QString()) +
               (r.voucher_total ? QString(" %1").arg(*r.voucher_total, 0, 'f', 0) : QString());
    }
    QStringList fee_findings() {
        QStringList out;
        for (const CheckIssue& i : data_check::check_fee_vouchers(conn)) out << i.severity + ": " + i.message;
        return out;
    }
    db::Row header(qint64 id) { return *db::query_one(conn, "SELECT * FROM vouchers WHERE id = ?", {id}); }
    // The receipt of invoice 123 saved again through its form for `partner`
    // on `date`.
    qint64 saved_again(qint64 receipt, qint64 partner, const QString& date) {
        tv::VoucherHeader fields;
        fields.invoice_no = QString("123");
        fields.invoice_serial = QString("C26TAA");
        fields.invoice_date = QString("2026-01-10");
        return tv::replace_purchase_in(conn, receipt,
                                       {{.item_id = h1, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, partner,
                                       date, QString("Nhập mua"), "331", fields);
    }
};

const QString ALONE =
    "Chứng từ này ghi phí của hóa đơn điện tử cùng phiếu nhập %1, là một chứng từ với phiếu nhập đó: sửa, bỏ duyệt "
    "hay hủy riêng phiếu phí sẽ để TK 331 và phiếu nhập không còn khớp với hóa đơn. Hãy sửa ngày hoặc nhà cung cấp ở "
    "phiếu nhập %1 (phiếu phí theo cùng), hủy phiếu nhập %1 (phiếu phí được hủy cùng), hoặc xóa phiếu nhập (phiếu phí "
    "được xóa cùng) rồi nhập lại hóa đơn.";

// Deleted, voided (and the void deleted), booked again, moved to another
// supplier and a new date: 331 owes 1,200,000 for the one invoice, 6422
// holds its 100,000, and the fee voucher is never changed alone.
TEST_F(FeeVouchers, TheFeeVoucherGoesWithItsReceipt) {
    einvoice_booking::Posted first = book();
    ASSERT_TRUE(first.fee_voucher_id);
    EXPECT_EQ(header(*first.fee_voucher_id).integer("fee_of_voucher_id"), first.voucher_id);
    EXPECT_DOUBLE_EQ(owed(supplier), 1200000);
    EXPECT_EQ(db::numbers_deleted_with(conn, first.voucher_id), QStringList{first.fee_voucher_no});
    EXPECT_EQ(db::numbers_deleted_with(conn, *first.fee_voucher_id), QStringList{first.voucher_no});
    EXPECT_EQ(entered_before(), first.voucher_no);

    // Alone, the fee voucher is neither edited, un-approved nor voided.
    const QString alone = ALONE.arg(first.voucher_no);
    voucher_entry::SaveRequest edit{.voucher_type = "PKT",
                                    .voucher_no = first.fee_voucher_no,
                                    .voucher_date = "2026-01-12",
                                    .partner_id = other_supplier,
                                    .lines = {{"6422", "331", 100000}},
                                    .replaces = first.fee_voucher_id};
    EXPECT_EQ(refusal_message([&] { voucher_entry::save_voucher(conn, edit); }), alone);
    EXPECT_EQ(refusal_message([&] { voucher_approval::unapprove_voucher(conn, *first.fee_voucher_id); }), alone);
    EXPECT_EQ(refusal_message([&] { void_of(*first.fee_voucher_id, "2026-01-15"); }), alone);

    // Deleted with the receipt; booked again, nothing of the first is left.
    stock_guard::delete_voucher(conn, first.voucher_id);
    EXPECT_FALSE(db::query_one(conn, "SELECT 1 FROM vouchers WHERE id = ?", {*first.fee_voucher_id}));
    EXPECT_DOUBLE_EQ(owed(supplier), 0);
    EXPECT_DOUBLE_EQ(fees_charged(), 0);
    EXPECT_FALSE(entered_before());
    first = book();

    // Voided with it; the void deleted brings both back; voided again.
    const qint64 voided = void_of(first.voucher_id, "2026-01-15");
    const QStringList voids = db::numbers_deleted_with(conn, voided);
    ASSERT_EQ(voids.size(), 1);
    EXPECT_EQ(db::scalar(conn, "SELECT voided_voucher_id FROM vouchers WHERE voucher_no = ?", {voids[0]}).toLongLong(),
              *first.fee_voucher_id);
    EXPECT_DOUBLE_EQ(owed(supplier), 0);
    EXPECT_DOUBLE_EQ(fees_charged(), 0);
    EXPECT_FALSE(entered_before());
    EXPECT_EQ(reconciled(), "missing");
    stock_guard::delete_voucher(conn, voided);
    EXPECT_FALSE(db::query_one(conn, "SELECT 1 FROM vouchers WHERE voucher_no = ?", {voids[0]}));
    EXPECT_DOUBLE_EQ(owed(supplier), 1200000);
    EXPECT_EQ(reconciled(), "matched 1200000");
    void_of(first.voucher_id, "2026-01-15");
    EXPECT_TRUE(fee_findings().isEmpty()) << fee_findings().join('\n').toStdString();

    // Booked again: the reconciliation takes the new receipt with its fee,
    // the voided one left out.
    const einvoice_booking::Posted again = book();
    EXPECT_DOUBLE_EQ(owed(supplier), 1200000);
    EXPECT_DOUBLE_EQ(fees_charged(), 100000);
    EXPECT_EQ(reconciled(), "matched 1200000");

    // Moved to another supplier and a new date, the fee goes along.
    const qint64 moved = saved_again(again.voucher_id, other_supplier, "2026-01-12");
    const auto fee = db::query_one(conn, "SELECT * FROM vouchers WHERE fee_of_voucher_id = ?", {moved});
    ASSERT_TRUE(fee);
    EXPECT_EQ(fee->text("voucher_no"), again.fee_voucher_no);
    EXPECT_EQ(fee->text("voucher_date"), "2026-01-12");
    EXPECT_EQ(fee->integer("partner_id"), other_supplier);
    EXPECT_DOUBLE_EQ(owed(supplier), 0);
    EXPECT_DOUBLE_EQ(owed(other_supplier), 1200000);
    EXPECT_DOUBLE_EQ(fees_charged(), 100000);
    EXPECT_TRUE(fee_findings().isEmpty()) << fee_findings().join('\n').toStdString();
}

// A fee booked on 242 and kept in the register of tools (spread over six
// months) follows its receipt to a new date, the tool with it: 242 still
// holds the fee, the tool's purchase is the fee's new version.
TEST_F(FeeVouchers, AToolBoughtByTheFeeFollowsItsReceipt) {
    const einvoice_import::ParsedInvoice inv = invoice();
    const einvoice_booking::Posted booked = einvoice_booking::post_receipt(
        conn, inv, einvoice_booking::receipt_lines(inv, {h1}).lines, supplier, "2026-01-10", "242");
    ASSERT_TRUE(booked.fee_voucher_id);
    fixed_assets::register_tool(conn, "CC1", "Phí lắp đặt", 100000, "2026-01-10", 6, {}, {}, {*booked.fee_voucher_id});
    const qint64 moved = saved_again(booked.voucher_id, supplier, "2026-01-12");
    const auto fee = db::query_one(conn, "SELECT * FROM vouchers WHERE fee_of_voucher_id = ?", {moved});
    ASSERT_TRUE(fee);
    EXPECT_EQ(fee->text("voucher_date"), "2026-01-12");
    EXPECT_EQ(db::scalar(conn, "SELECT purchase_voucher_id FROM tools WHERE code = 'CC1'").toLongLong(),
              fee->integer("id"));
    EXPECT_DOUBLE_EQ(account_balance(conn, "242"), 100000);
    EXPECT_TRUE(data_check::check_asset_and_tool_accounts(conn).empty());
}

// Moved to a month after the tool bought by its fee starts, the receipt is
// refused as an edit (the tool would be spread from January with nothing
// on 242): receipt, fee and tool stay as they were. The way round, the
// tool started in February, lets the receipt go there, the fee with it.
TEST_F(FeeVouchers, AReceiptMovedPastTheStartOfTheToolItsFeeBoughtIsRefusedAsAnEdit) {
    app_clock::set_today(QDate(2026, 2, 28));
    const einvoice_import::ParsedInvoice inv = invoice();
    const einvoice_booking::Posted booked = einvoice_booking::post_receipt(
        conn, inv, einvoice_booking::receipt_lines(inv, {h1}).lines, supplier, "2026-01-10", "242");
    ASSERT_TRUE(booked.fee_voucher_id);
    fixed_assets::register_tool(conn, "CC1", "Phí lắp đặt", 100000, "2026-01-10", 6, {}, {}, {*booked.fee_voucher_id});
    const qint64 tool = db::scalar(conn, "SELECT id FROM tools WHERE code = 'CC1'").toLongLong();
    try {
        saved_again(booked.voucher_id, supplier, "2026-02-03");
        FAIL() << "the receipt was moved past the tool's start";
    } catch (const tv::ReplaceRefused& refusal) {
        EXPECT_TRUE(refusal.message().contains("sau tháng bắt đầu 01/2026")) << refusal.message().toStdString();
    }
    EXPECT_EQ(header(booked.voucher_id).text("voucher_date"), "2026-01-10");
    EXPECT_EQ(header(*booked.fee_voucher_id).text("voucher_date"), "2026-01-10");
    EXPECT_EQ(db::scalar(conn, "SELECT purchase_voucher_id FROM tools WHERE id = ?", {tool}).toLongLong(),
              *booked.fee_voucher_id);

    fixed_assets::update_item(conn, fixed_assets::Kind::tool, tool, "Phí lắp đặt", QString(), 100000, "2026-02-03", 6,
                              "6422");
    const qint64 moved = saved_again(booked.voucher_id, supplier, "2026-02-03");
    const auto fee = db::query_one(conn, "SELECT * FROM vouchers WHERE fee_of_voucher_id = ?", {moved});
    ASSERT_TRUE(fee);
    EXPECT_EQ(fee->text("voucher_date"), "2026-02-03");
    EXPECT_EQ(db::scalar(conn, "SELECT purchase_voucher_id FROM tools WHERE id = ?", {tool}).toLongLong(),
              fee->integer("id"));
    EXPECT_DOUBLE_EQ(account_balance(conn, "242"), 100000);
    EXPECT_TRUE(data_check::check_asset_and_tool_accounts(conn).empty());
}

// As the release before left them: fee vouchers posted unlinked beside
// their receipts; one receipt edited to another supplier since (the fee
// stayed behind), one deleted (the fee stayed alone), one voided (the fee
// left standing). The upgrade links each
// fee to its receipt, the search for the invoice entered before finds the
// lone fee, the data check names both and each way round ends the finding.
TEST_F(FeeVouchers, WhatTheReleaseBeforeLeftIsLinkedAndNamed) {
    const auto unlinked = [&](const QString& number) {
        const einvoice_booking::Posted posted = book(number);
        db::exec(conn, "UPDATE vouchers SET fee_of_voucher_id = NULL WHERE id = ?", {*posted.fee_voucher_id});
        return posted;
    };
    const einvoice_booking::Posted kept = unlinked("121");
    const einvoice_booking::Posted edited = unlinked("122");
    const einvoice_booking::Posted deleted = unlinked("123");
    const einvoice_booking::Posted voided = unlinked("124");
    tv::VoucherHeader fields;
    fields.invoice_no = QString("122");
    fields.invoice_serial = QString("C26TAA");
    const qint64 edited_now = tv::replace_purchase_in(
        conn, edited.voucher_id, {{.item_id = h1, .quantity = 10, .unit_price = 100000, .vat_rate = 10}},
        other_supplier, "2026-01-10", QString("Nhập mua"), "331", fields);
    stock_guard::delete_voucher(conn, deleted.voucher_id);
    const qint64 receipt_void = void_of(voided.voucher_id, "2026-01-20");
    EXPECT_FALSE(entered_before("123"));  // the lone fee, unlinked, is not seen

    db::exec(conn, "PRAGMA user_version = 13");
    db::migrate(conn);
    const auto link_of = [&](qint64 fee) { return header(fee).opt_integer("fee_of_voucher_id"); };
    EXPECT_EQ(link_of(*kept.fee_voucher_id), kept.voucher_id);
    EXPECT_EQ(link_of(*edited.fee_voucher_id), edited_now);
    EXPECT_EQ(link_of(*deleted.fee_voucher_id), deleted.voucher_id);
    EXPECT_EQ(link_of(*voided.fee_voucher_id), voided.voucher_id);
    EXPECT_TRUE(
        db::get_setting(conn, db::UPGRADE_NOTES_KEY)
            ->contains(QString("%1 (khác ngày hoặc nhà cung cấp của phiếu nhập %2), %3 (phiếu nhập đi kèm đã bị "
                               "xóa), %4 (phiếu nhập %5 đã bị hủy).")
                           .arg(edited.fee_voucher_no, edited.voucher_no, deleted.fee_voucher_no, voided.fee_voucher_no,
                                voided.voucher_no)))
        << db::get_setting(conn, db::UPGRADE_NOTES_KEY)->toStdString();
    EXPECT_EQ(entered_before("123"), deleted.fee_voucher_no);
    EXPECT_EQ(
        fee_findings(),
        QStringList({QString("error: Phiếu ghi phí của hóa đơn điện tử còn lại sau khi phiếu nhập đi kèm đã bị "
                             "xóa: %1. TK 331 vẫn ghi nợ nhà cung cấp khoản phí của hóa đơn không còn phiếu nhập. "
                             "Nếu hóa đơn đã được nhập lại, hãy xóa phiếu phí này; nếu chưa, hãy nhập lại hóa "
                             "đơn rồi xóa phiếu này.")
                         .arg(deleted.fee_voucher_no),
                     QString("error: Phiếu ghi phí của hóa đơn điện tử còn đứng trong sổ dù phiếu nhập đi kèm đã "
                             "bị hủy: %1 (phiếu nhập %2). Hãy hủy các phiếu phí đó (Hủy chứng từ).")
                         .arg(voided.fee_voucher_no, voided.voucher_no),
                     QString("warning: Phiếu ghi phí của hóa đơn điện tử khác ngày, nhà cung cấp hoặc số hóa đơn "
                             "với phiếu nhập đi kèm: %1 (phiếu nhập %2). Hãy mở phiếu nhập và lưu lại: phiếu phí "
                             "theo ngày, nhà cung cấp và hóa đơn của phiếu nhập.")
                         .arg(edited.fee_voucher_no, edited.voucher_no)}));

    // The ways round: the receipt saved again takes its fee along; the
    // lone fee deleted.
    fields.invoice_date = QString("2026-01-10");
    tv::replace_purchase_in(conn, edited_now, {{.item_id = h1, .quantity = 10, .unit_price = 100000, .vat_rate = 10}},
                            other_supplier, "2026-01-10", QString("Nhập mua"), "331", fields);
    stock_guard::delete_voucher(conn, *deleted.fee_voucher_id);
    EXPECT_EQ(header(void_of(*voided.fee_voucher_id, "2026-01-20")).integer("fee_of_voucher_id"), receipt_void);
    EXPECT_TRUE(fee_findings().isEmpty()) << fee_findings().join('\n').toStdString();
    EXPECT_DOUBLE_EQ(owed(supplier), 1200000);
    EXPECT_DOUBLE_EQ(owed(other_supplier), 1200000);
    EXPECT_DOUBLE_EQ(fees_charged(), 200000);
}

}  // namespace

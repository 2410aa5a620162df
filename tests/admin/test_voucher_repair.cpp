// The repair of old purchase receipts from the invoice files the test writes.
#include "admin/voucher_repair.h"
#include "books_support.h"
#include "einvoice_files.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

using testing_support::book;
using voucher_repair::ReceiptRepairResult;

class VoucherRepair : public testing_support::DbTest {
protected:
    void SetUp() override { db::set_current_username(conn, "admin"); }

    qint64 partner(const QString& code, const QString& type, const QString& tax_code) {
        db::exec(conn, "INSERT INTO partners (code, name, tax_code, partner_type) VALUES (?, ?, ?, ?)",
                 {code, "Đối tác " + code, tax_code, type});
        return db::last_insert_id(conn);
    }
    qint64 receipt(const QString& no, const QString& date, const QString& invoice_no,
                   const std::optional<QString>& serial, std::optional<qint64> supplier, double total) {
        const qint64 id = book(conn, "PNM", no, date, {{"156", "331", total}}, supplier);
        db::exec(conn, "UPDATE vouchers SET invoice_no = ?, invoice_serial = ? WHERE id = ?",
                 {invoice_no, db::opt_value(serial), id});
        return id;
    }
    // An invoice file of one line at 0 %, so that its total is `amount`.
    QString invoice(const QString& name, const QString& number, const QString& amount, const QString& serial = "C26TKK",
                    const QString& seller_tax = "0101234567") {
        einvoice_files::Invoice inv;
        inv.number = number;
        inv.serial = serial;
        inv.seller_tax_code = seller_tax;
        inv.seller_name = "Công ty TNHH Minh Phát";
        inv.lines = {{"Giấy A4", "Ram", "1", amount, "0%", amount}};
        const QString path = tmp.path(name);
        einvoice_files::write(path, einvoice_files::xml(inv));
        return path;
    }
    db::Row voucher(qint64 id) { return *db::query_one(conn, "SELECT * FROM vouchers WHERE id = ?", {id}); }
    static QStringList statuses(const std::vector<ReceiptRepairResult>& results) {
        QStringList out;
        for (const auto& r : results) out << r.status;
        return out;
    }
};

TEST_F(VoucherRepair, EveryStatusDryAndReal) {
    const qint64 old_supplier = partner("NCC9", "supplier", "0309999999");
    const qint64 fixable = receipt("PNM001", "2025-03-10", "123", "1", old_supplier, 1100);
    receipt("PNM002", "2025-03-11", "555", "C26TKK", std::nullopt, 1000);
    receipt("PNM003", "2025-03-12", "555", "C26TKK", std::nullopt, 1003);
    const qint64 locked = receipt("PNM004", "2025-01-15", "777", "1", old_supplier, 2000);
    db::set_locked_until(conn, "2025-01-31");
    const qint64 five_off = receipt("PNM005", "2025-03-13", "888", "C26TKK", std::nullopt, 1000);

    const QStringList files = {
        invoice("a.xml", "0000123", "1105"),  // 5 đ off: the same amount
        invoice("b.xml", "999", "1000"),      // no receipt
        invoice("c.xml", "555", "1001"),      // two receipts
        invoice("d.xml", "777", "2000"),      // in the locked period
        invoice("e.xml", "888", "1005.01"),   // 5.01 đ off: another amount
        tmp.path("missing.xml"),              // unreadable: no result
        invoice("f.xml", "123", "1100"),      // the first receipt again
    };

    const auto dry = voucher_repair::repair_purchase_vouchers_from_xml(conn, files, true);
    EXPECT_EQ(statuses(dry), (QStringList{"fixed", "not_found", "ambiguous", "locked", "not_found", "fixed"}));
    EXPECT_EQ(dry[0].file, files[0]);
    EXPECT_EQ(dry[0].invoice_no, "0000123");
    EXPECT_EQ(dry[0].voucher_no, "PNM001");
    EXPECT_EQ(dry[0].changes,
              (QStringList{"Ký hiệu: 1 → C26TKK", "Nhà cung cấp → Công ty TNHH Minh Phát (MST 0101234567)"}));
    EXPECT_EQ(dry[1].voucher_no, std::nullopt);
    EXPECT_EQ(dry[2].voucher_no, "PNM002, PNM003");
    EXPECT_EQ(dry[3].voucher_no, "PNM004");
    EXPECT_TRUE(dry[3].changes.isEmpty());
    // Nothing written, no supplier made.
    EXPECT_EQ(voucher(fixable).text("invoice_serial"), "1");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM partners").toInt(), 1);

    const auto real = voucher_repair::repair_purchase_vouchers_from_xml(conn, files);
    EXPECT_EQ(statuses(real), (QStringList{"fixed", "not_found", "ambiguous", "locked", "not_found", "ok"}));
    const db::Row repaired = voucher(fixable);
    EXPECT_EQ(repaired.text("invoice_serial"), "C26TKK");
    const auto supplier = db::query_one(conn, "SELECT * FROM partners WHERE id = ?", {repaired.integer("partner_id")});
    EXPECT_EQ(supplier->text("code"), "0101234567");
    EXPECT_EQ(supplier->text("tax_code"), "0101234567");
    EXPECT_EQ(supplier->text("partner_type"), "supplier");
    EXPECT_EQ(supplier->text("name"), "Công ty TNHH Minh Phát");
    // Amounts and everything else stay; the locked and the unmatched receipts are untouched.
    EXPECT_EQ(db::scalar(conn, "SELECT SUM(amount) FROM journal_lines WHERE voucher_id = ?", {fixable}).toDouble(),
              1100);
    EXPECT_EQ(voucher(locked).text("invoice_serial"), "1");
    EXPECT_EQ(voucher(locked).integer("partner_id"), old_supplier);
    EXPECT_EQ(voucher(five_off).is_null("partner_id"), true);
    // The repair is in the audit log, with its changes and its user.
    const auto log = db::query(conn, "SELECT * FROM audit_log WHERE action = 'UPDATE'");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].integer("record_id"), fixable);
    EXPECT_EQ(log[0].text("username"), "admin");
    EXPECT_EQ(log[0].text("summary"),
              "Sửa phiếu nhập PNM001 theo hóa đơn 0000123: Ký hiệu: 1 → C26TKK; Nhà cung cấp → Công ty TNHH Minh "
              "Phát (MST 0101234567)");
}

TEST_F(VoucherRepair, SuppliersAreFoundByTaxCodeThenByASuppliersCodeOnly) {
    // The seller's tax code is a customer's code: the customer stays a
    // customer, the seller gets the next supplier code.
    partner("0101234567", "customer", "");
    const qint64 first = receipt("PNM001", "2025-03-10", "10", std::nullopt, std::nullopt, 500);
    const qint64 second = receipt("PNM002", "2025-03-11", "11", "C26TKK", std::nullopt, 600);
    const auto results = voucher_repair::repair_purchase_vouchers_from_xml(
        conn, {invoice("a.xml", "10", "500"), invoice("b.xml", "11", "600")});
    EXPECT_EQ(statuses(results), (QStringList{"fixed", "fixed"}));
    EXPECT_EQ(results[0].changes.front(), "Ký hiệu: (trống) → C26TKK");
    EXPECT_EQ(results[1].changes.size(), 1);  // the serial agreed already
    const auto made =
        db::query_one(conn, "SELECT * FROM partners WHERE id = ?", {voucher(first).integer("partner_id")});
    EXPECT_EQ(made->text("partner_type"), "supplier");
    EXPECT_EQ(made->text("code"), "NCC001");
    // The second invoice of the seller found the supplier made for the first.
    EXPECT_EQ(voucher(second).integer("partner_id"), made->integer("id"));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM partners WHERE partner_type = 'supplier'").toInt(), 1);

    // Without a seller tax code the supplier is left alone: nothing to change.
    const auto again = voucher_repair::repair_purchase_vouchers_from_xml(
        conn, {invoice("c.xml", "10", "500", "C26TKK", ""), invoice("d.xml", "000010", "495")});
    EXPECT_EQ(statuses(again), (QStringList{"ok", "ok"}));
    EXPECT_TRUE(voucher_repair::repair_purchase_vouchers_from_xml(conn, {}).empty());
}

}  // namespace

// A branch still on release 1.2.21 sends April: bank receipts whose lines
// record no rates (511 1,500,000; 711 6,000,000; 3331 120,000; 3331
// 600,000), one of them voided, and one whose lines that release read as
// this one does. Release 1.2.21 read such lines by their order (7,500,000 at
// 0 % carrying 120,000 of VAT, 600,000 at no rate) and gave the voucher's
// number for the invoice's; the head office reads them as its own form and
// its upgrade do (10 % 6,000,000 / 600,000, 8 % 1,500,000 / 120,000, no
// invoice number), the void as what it voids here, and its result names
// each voucher it read otherwise than the file.
#include "admin/branch_transfer.h"
#include "admin/data_check.h"
#include "books_support.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_check.h"
#include "core/vat_invoices_declaration.h"
#include "core/vat_invoices_repair.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"
#include "support.h"

using namespace testing_support;

namespace {

class BranchFileOf1221 : public DbTest {
protected:
    void SetUp() override { add_partner(conn, "KH01", "Công ty An", QString("0312345678")); }
    // "number side kind rate goods vat invoice-number" of every row.
    QStringList rows() {
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT v.voucher_no, x.side, x.kind, x.rate, x.goods, x.vat, x.invoice_no "
                                          "FROM vat_invoices x JOIN vouchers v ON v.id = x.voucher_id "
                                          "ORDER BY v.voucher_no, x.side, x.rate"))
            out << QString("%1 %2 %3 %4 %5 %6 [%7]")
                       .arg(r.text("voucher_no"), r.text("side"), r.text("kind"), r.text("rate"))
                       .arg(r.real("goods"), 0, 'f', 0)
                       .arg(r.real("vat"), 0, 'f', 0)
                       .arg(r.text("invoice_no"));
        return out;
    }
};

TEST_F(BranchFileOf1221, ItsVouchersWithoutRatesAreReadAsTheseBooksReadThem) {
    const branch_transfer::BranchImportResult r =
        branch_transfer::import_vouchers(conn, QString::fromUtf8(PALVERO_BRANCH_FILE_1_2_21));
    EXPECT_EQ(r.imported, 4);
    EXPECT_TRUE(r.errors.empty());
    QStringList told;
    for (const branch_transfer::BranchImportError& e : r.read_otherwise) told << e.voucher_no + ": " + e.msg;
    const QString number = "%1: file ghi số chứng từ %1 vào số hóa đơn, nay để trống số hóa đơn như hóa đơn chưa có số";
    const QString receipt = number +
                            "; sổ hóa đơn GTGT file ghi đầu ra chưa rõ: hàng 0, thuế 600,000; đầu ra 0%: hàng "
                            "7,500,000, thuế 120,000; nay đọc đầu ra 10%: hàng 6,000,000, thuế 600,000; đầu ra 8%: "
                            "hàng 1,500,000, thuế 120,000 (như màn hình nhập chứng từ ghép thuế suất với từng dòng "
                            "hàng, dù thứ tự các dòng thế nào)";
    EXPECT_EQ(told, QStringList({receipt.arg("BC2504001"), receipt.arg("BC2504002"),
                                 "HDH2504001: sổ hóa đơn GTGT file ghi đầu ra chưa rõ: hàng 0, thuế -600,000; đầu "
                                 "ra 0%: hàng -7,500,000, thuế -120,000; nay đọc đầu ra 10%: hàng -6,000,000, thuế "
                                 "-600,000; đầu ra 8%: hàng -1,500,000, thuế -120,000 (theo chứng từ bị hủy "
                                 "BC2504002 trong sổ này)",
                                 number.arg("BC2504003")}))
        << told.join('\n').toStdString();
    EXPECT_EQ(
        rows(),
        QStringList({"BC2504001 output invoice 10 6000000 600000 []", "BC2504001 output invoice 8 1500000 120000 []",
                     "BC2504002 output invoice 10 6000000 600000 []", "BC2504002 output invoice 8 1500000 120000 []",
                     "BC2504003 output invoice  0 120000 []", "BC2504003 output invoice 8 7500000 600000 []",
                     "HDH2504001 output void 10 -6000000 -600000 []", "HDH2504001 output void 8 -1500000 -120000 []"}));
    EXPECT_TRUE(db::scalar(conn, "SELECT invoice_no FROM vouchers WHERE voucher_no = 'BC2504001'").isNull());

    // What these books' own form reads of the same lines.
    const qint64 own =
        voucher_approval::submit_or_post(
            conn, "BC", "BC2504009", "2025-04-10", QString(), std::nullopt,
            {{"1121", "511", 1500000}, {"1121", "711", 6000000}, {"1121", "3331", 120000}, {"1121", "3331", 600000}},
            std::nullopt)
            .voucher_id;
    QStringList form;
    for (const vat_invoices::Row& row : vat_invoices::rows_of(conn, own))
        form << QString("%1 %2 %3").arg(row.rate).arg(row.goods, 0, 'f', 0).arg(row.vat, 0, 'f', 0);
    form.sort();
    EXPECT_EQ(form, QStringList({"10 6000000 600000", "8 1500000 120000"})) << form.join(" | ").toStdString();
    stock_guard::delete_voucher(conn, own);

    // The declaration, the data check and the repair agree.
    const vat_invoices::Declaration april = vat_invoices::declaration(conn, "2025-04-01", "2025-04-30");
    EXPECT_DOUBLE_EQ(april.output_by_rate.at("10").goods, 6000000);
    EXPECT_DOUBLE_EQ(april.output_by_rate.at("8").goods, 9000000);
    EXPECT_FALSE(april.output_by_rate.count("0"));
    EXPECT_DOUBLE_EQ(april.output, 1440000);
    EXPECT_TRUE(vat_invoices::differences(conn).empty());
    EXPECT_TRUE(vat_invoices::mismatches(conn).empty());
    EXPECT_TRUE(vat_invoices::mend(conn).vouchers.isEmpty());
    EXPECT_EQ(rows().size(), 8);

    // The file read again: every voucher is there already.
    EXPECT_EQ(branch_transfer::import_vouchers(conn, QString::fromUtf8(PALVERO_BRANCH_FILE_1_2_21)).skipped, 4);
}

}  // namespace

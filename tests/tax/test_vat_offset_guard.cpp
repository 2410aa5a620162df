// The VAT offset (Nợ 3331 / Có 133) takes the balances of 133 and 3331 as
// they stand on its date, every earlier month included: a voucher with VAT
// dated on or before any offset that stands is neither posted, deleted,
// edited, un-approved nor voided while it stands, whatever the month; the
// way round (the offset deleted, the change made, the offset made again)
// leaves 133 and 3331 as the declaration of the period the company files
// reads them. What an older program left behind is named by the offset's
// warning, the period-end review and the data check.
#include "admin/data_check.h"
#include "books_support.h"
#include "core/vat_filing.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "tax/vat_report.h"
#include "trading/sales_invoices.h"
#include "trading/trading_vouchers.h"
#include "trading_books_fixture.h"

using namespace testing_support;
namespace tv = trading_vouchers;

namespace {

class VatOffsetGuard : public TradingBooks {
protected:
    qint64 buy(const QString& no, const QString& date, double goods) { return buy_h1(no, date, goods); }
    qint64 sell(const QString& no, const QString& date, double goods) { return sell_service(no, date, goods); }
    static std::vector<voucher_approval::PostingLine> service(double goods) { return service_lines(goods); }
    double input_vat(const QString& date) { return financial_statements::account_balance_as_of(conn, {"133"}, date); }
    double output_vat(const QString& date) {
        return -financial_statements::account_balance_as_of(conn, {"3331"}, date);
    }
    vat_invoices::Declaration declared(const QString& from, const QString& to) {
        return vat_report::read_declaration(conn, from, to).books;
    }
    QStringList vat_findings() {
        QStringList found;
        for (const CheckIssue& i : data_check::check_vat_invoices(conn))
            if (i.category == "Thuế GTGT") found << i.severity + ": " + i.message;
        return found;
    }
};

const QString OWN_MONTH =
    "Tháng %1 đã khấu trừ thuế GTGT bằng chứng từ %2 ngày %3, theo số dư TK 133 và 3331 đến ngày đó: không thể "
    "%4 chứng từ %5 ngày %6 có thuế GTGT, vì số đã khấu trừ sẽ không còn khớp với sổ sách. Hãy xóa chứng từ khấu "
    "trừ %2 trước, %4 chứng từ %5 rồi lập lại khấu trừ thuế GTGT (Kết chuyển cuối kỳ > 1. Khấu trừ thuế GTGT).";
const QString LATER_OFFSET =
    "Chứng từ khấu trừ thuế GTGT %1 ngày %2 đã khấu trừ theo số dư TK 133 và 3331 đến ngày đó, tính cả chứng từ %3 "
    "ngày %4: không thể %5 chứng từ %3 có thuế GTGT, vì số đã khấu trừ sẽ không còn khớp với sổ sách. Hãy xóa "
    "chứng từ khấu trừ %1 trước, %5 chứng từ %3 rồi lập lại khấu trừ thuế GTGT (Kết chuyển cuối kỳ > 1. Khấu trừ "
    "thuế GTGT).";

// A quarterly filer: a January sale with VAT 2,000,000, purchases of
// February and March with 500,000 and 800,000, the offset of 31/03 taking
// 1,300,000. The February purchase is held as the March one is, by every
// writer; the offset deleted, the purchase deleted and the offset made again
// give 133 cleared and 3331 holding the 1,200,000 the quarter declares.
TEST_F(VatOffsetGuard, AQuarterlyOffsetHoldsEveryMonthItCounted) {
    vat_filing::set_quarterly(conn, 2025, true);
    const qint64 sale = sell("PKT001", "2025-01-15", 20000000);
    const qint64 february = buy("PNM001", "2025-02-10", 5000000);
    const qint64 march = buy("PNM002", "2025-03-10", 8000000);

    // On sound books the offset's figures agree with the quarter's
    // declaration, which carries nothing out (the month's would carry out
    // 800,000); before the quarter's end it reads the quarter so far.
    const closing::VatOffset before = closing::vat_offset_amount(conn, "2025-03-31");
    EXPECT_DOUBLE_EQ(before.offset, 1300000);
    EXPECT_EQ(before.declared_period, "quý 1/2025");
    EXPECT_DOUBLE_EQ(before.declared_credit, 0);
    EXPECT_FALSE(closing::vat_offset_mismatch(before));
    EXPECT_EQ(closing::vat_offset_amount(conn, "2025-02-28").declared_period, "quý 1/2025 (đến ngày 28/02/2025)");
    const qint64 offset = *closing::post_vat_offset(conn, "2025-03-31", "KTGT001").voucher_id;

    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, march); }),
              OWN_MONTH.arg("03/2025", "KTGT001", "31/03/2025", "xóa", "PNM002", "10/03/2025"));
    const QString february_refused = LATER_OFFSET.arg("KTGT001", "31/03/2025", "PNM001", "10/02/2025", "%1");
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, february); }), february_refused.arg("xóa"));
    EXPECT_EQ(refusal_message([&] {
                  tv::replace_purchase_in(conn, february,
                                          {{.item_id = h1, .quantity = 10, .unit_price = 400000, .vat_rate = 10}},
                                          supplier, "2025-02-10", QString(), "331", {});
              }),
              february_refused.arg("xóa"));
    EXPECT_EQ(refusal_message([&] { buy("PNM003", "2025-02-20", 1000000); }),
              LATER_OFFSET.arg("KTGT001", "31/03/2025", "PNM003", "20/02/2025", "ghi sổ"));
    // The January sale: un-approved, edited, voided before the offset.
    const QString sale_refused = LATER_OFFSET.arg("KTGT001", "31/03/2025", "PKT001", "15/01/2025", "%1");
    EXPECT_EQ(refusal_message([&] { voucher_approval::unapprove_voucher(conn, sale); }), sale_refused.arg("bỏ duyệt"));
    voucher_entry::SaveRequest edit{.voucher_type = "PKT",
                                    .voucher_no = "PKT001",
                                    .voucher_date = "2025-01-15",
                                    .description = "Dịch vụ",
                                    .partner_id = customer,
                                    .lines = service(10000000),
                                    .replaces = sale};
    EXPECT_EQ(refusal_message([&] { voucher_entry::save_voucher(conn, edit); }), sale_refused.arg("xóa"));
    EXPECT_EQ(refusal_message([&] { general_ledger_extras::void_voucher(conn, sale, "2025-03-20", "HDH001", "Nhầm"); }),
              OWN_MONTH.arg("03/2025", "KTGT001", "31/03/2025", "ghi sổ", "HDH001", "20/03/2025"));
    EXPECT_DOUBLE_EQ(input_vat("2025-03-31"), 0);
    EXPECT_DOUBLE_EQ(output_vat("2025-03-31"), 700000);

    // The way round: the offset deleted, the purchase deleted, the offset
    // made again.
    stock_guard::delete_voucher(conn, offset);
    stock_guard::delete_voucher(conn, february);
    EXPECT_DOUBLE_EQ(closing::post_vat_offset(conn, "2025-03-31", "KTGT002").amount, 800000);
    EXPECT_DOUBLE_EQ(input_vat("2025-03-31"), 0);
    EXPECT_DOUBLE_EQ(output_vat("2025-03-31"), 1200000);
    EXPECT_DOUBLE_EQ(declared("2025-01-01", "2025-03-31").payable, 1200000);
    EXPECT_FALSE(closing::vat_offset_mismatch(closing::vat_offset_amount(conn, "2025-03-31")));
    // After the offset's date the books go on: the sale voided in April
    // falls in the second quarter, which carries its VAT out.
    general_ledger_extras::void_voucher(conn, sale, "2025-04-05", "HDH002", "Nhầm");
    EXPECT_DOUBLE_EQ(declared("2025-04-01", "2025-06-30").carried_out, 2000000);
}

// A monthly filer with no offset in January and one in February (28/02:
// purchases of January with VAT 2,000,000, sales of January and February
// with 1,000,000 and 700,000, the offset taking 1,700,000). The January sale
// is held by the February offset. Deleted as an older program deleted it,
// it leaves 3331 in debit and 133 at 300,000 where the declaration carries
// 1,300,000: the offset's warning, the review and the data check name it,
// and the offset made again mends it.
TEST_F(VatOffsetGuard, AnOffsetOfALaterMonthHoldsTheSalesItCounted) {
    buy("PNM001", "2025-01-05", 20000000);
    const qint64 january = sell("PKT001", "2025-01-20", 10000000);
    sell("PKT002", "2025-02-15", 7000000);
    const qint64 offset = *closing::post_vat_offset(conn, "2025-02-28", "KTGT001").voucher_id;
    EXPECT_DOUBLE_EQ(input_vat("2025-02-28"), 300000);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, january); }),
              LATER_OFFSET.arg("KTGT001", "28/02/2025", "PKT001", "20/01/2025", "xóa"));
    const auto offset_done = [&] {
        for (const closing::ChecklistItem& item : closing::month_end_checklist(conn, "2025-02-01", "2025-02-28"))
            if (item.label == "Khấu trừ thuế GTGT đầu vào/đầu ra") return item.done;
        return false;
    };
    EXPECT_TRUE(offset_done());
    EXPECT_TRUE(vat_findings().isEmpty()) << vat_findings().join('\n').toStdString();

    // As an older program left it.
    db::exec(conn, "DELETE FROM vouchers WHERE id = ?", {january});
    EXPECT_DOUBLE_EQ(output_vat("2025-02-28"), -1000000);
    EXPECT_DOUBLE_EQ(declared("2025-02-01", "2025-02-28").carried_out, 1300000);
    const closing::VatOffset february = closing::vat_offset_amount(conn, "2025-02-28");
    EXPECT_DOUBLE_EQ(february.output_taken_beyond, 1000000);
    EXPECT_EQ(closing::vat_offset_mismatch(february),
              "Chứng từ khấu trừ thuế GTGT của kỳ đã khấu trừ nhiều hơn số TK 3331 còn lại 1,000,000đ: TK 3331 đang "
              "dư Nợ 1,000,000đ, TK 133 còn 300,000đ trong khi tờ khai thuế GTGT tháng 02/2025 chuyển kỳ sau [43] "
              "1,300,000đ. Thường do chứng từ có thuế GTGT đầu ra bị xóa hoặc sửa sau khi khấu trừ thuế: hãy xóa "
              "chứng từ khấu trừ thuế GTGT của kỳ rồi lập lại. Hãy đối chiếu bảng kê hóa đơn với sổ tài khoản 133, "
              "3331 (Kiểm tra dữ liệu) trước khi khóa sổ.");
    EXPECT_FALSE(offset_done());
    EXPECT_TRUE(closing::precheck_closing(conn, "2025-02-01", "2025-02-28")
                    .contains("Khấu trừ thuế GTGT đã khấu trừ nhiều hơn số TK 3331 còn lại 1,000,000đ (TK 3331 dư "
                              "Nợ): hãy xóa chứng từ khấu trừ thuế GTGT của kỳ rồi lập lại."));
    EXPECT_EQ(
        vat_findings(),
        QStringList({"error: TK 3331 dư Nợ cuối tháng 02/2025 (1,000,000) sau khấu trừ thuế GTGT của tháng: số "
                     "đã khấu trừ nhiều hơn thuế GTGT đầu ra còn phải nộp, thường do chứng từ có thuế GTGT đầu "
                     "ra bị xóa hoặc sửa sau khi khấu trừ, và TK 133 không còn bằng số thuế được khấu trừ chuyển "
                     "kỳ sau của tờ khai. Hãy xóa chứng từ khấu trừ thuế GTGT (KTGT) của tháng đó rồi lập lại."}));

    // The way round the finding names.
    stock_guard::delete_voucher(conn, offset);
    EXPECT_DOUBLE_EQ(closing::post_vat_offset(conn, "2025-02-28", "KTGT002").amount, 700000);
    EXPECT_DOUBLE_EQ(input_vat("2025-02-28"), 1300000);
    EXPECT_DOUBLE_EQ(output_vat("2025-02-28"), 0);
    EXPECT_FALSE(closing::vat_offset_mismatch(closing::vat_offset_amount(conn, "2025-02-28")));
    EXPECT_TRUE(offset_done());
    EXPECT_TRUE(vat_findings().isEmpty());
}

// Offsets at the ends of January, February and March all counted a
// January purchase: the refusal names the three, and holds until the last
// of them is gone.
TEST_F(VatOffsetGuard, EveryOffsetThatCountedAVoucherIsNamed) {
    sell("PKT001", "2025-01-03", 30000000);
    const qint64 purchase = buy("PNM001", "2025-01-10", 5000000);
    sell("PKT002", "2025-02-03", 1000000);
    sell("PKT003", "2025-03-03", 1000000);
    std::vector<qint64> offsets;
    for (const auto& [date, no] :
         {std::pair{"2025-01-31", "KTGT001"}, {"2025-02-28", "KTGT002"}, {"2025-03-31", "KTGT003"}})
        offsets.push_back(*closing::post_vat_offset(conn, date, no, 100).voucher_id);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, purchase); }),
              "Các chứng từ khấu trừ thuế GTGT KTGT001 ngày 31/01/2025, KTGT002 ngày 28/02/2025, KTGT003 ngày "
              "31/03/2025 đã khấu trừ theo số dư TK 133 và 3331 đến ngày của từng chứng từ, tính cả chứng từ PNM001 "
              "ngày 10/01/2025: không thể xóa chứng từ PNM001 có thuế GTGT, vì số đã khấu trừ sẽ không còn khớp với "
              "sổ sách. Hãy xóa các chứng từ khấu trừ đó trước, xóa chứng từ PNM001 rồi lập lại khấu trừ thuế GTGT "
              "của từng kỳ, từ kỳ sớm nhất (Kết chuyển cuối kỳ > 1. Khấu trừ thuế GTGT).");
    stock_guard::delete_voucher(conn, offsets[0]);
    stock_guard::delete_voucher(conn, offsets[1]);
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, purchase); }),
              LATER_OFFSET.arg("KTGT003", "31/03/2025", "PNM001", "10/01/2025", "xóa"));
    stock_guard::delete_voucher(conn, offsets[2]);
    EXPECT_NO_THROW(stock_guard::delete_voucher(conn, purchase));
}

// A sale at 0 % moves neither 133 nor 3331: no offset counted it, so none
// holds it, in the offset's month or before; edited to a rate with VAT it
// is held as any voucher with VAT.
TEST_F(VatOffsetGuard, AVoucherWithoutVatIsHeldByNoOffset) {
    buy("PNM001", "2025-01-05", 1000000);
    const auto at = [&](double rate) {
        return std::vector<tv::TradingLine>{{.item_id = h1, .quantity = 2, .unit_price = 300000, .vat_rate = rate}};
    };
    const qint64 january =
        tv::sales_invoice_multi(conn, at(0), customer, "2025-01-10", "HDBH001", QString(), "131", {});
    const qint64 february =
        tv::sales_invoice_multi(conn, at(0), customer, "2025-02-10", "HDBH002", QString(), "131", {});
    sell("PKT001", "2025-02-03", 3000000);
    closing::post_vat_offset(conn, "2025-02-28", "KTGT001");
    EXPECT_DOUBLE_EQ(input_vat("2025-02-28"), 0);
    EXPECT_DOUBLE_EQ(output_vat("2025-02-28"), 200000);

    EXPECT_NO_THROW(stock_guard::delete_voucher(conn, february));
    EXPECT_EQ(
        refusal_message([&] { sales_invoices::replace(conn, january, at(10), customer, "2025-01-10", QString(), {}); }),
        LATER_OFFSET.arg("KTGT001", "28/02/2025", "HDBH001", "10/01/2025", "ghi sổ"));
    EXPECT_NO_THROW(general_ledger_extras::void_voucher(conn, january, "2025-02-20", "HDH001", "Nhầm"));
    EXPECT_DOUBLE_EQ(input_vat("2025-02-28"), 0);
    EXPECT_DOUBLE_EQ(output_vat("2025-02-28"), 200000);
    EXPECT_FALSE(closing::vat_offset_mismatch(closing::vat_offset_amount(conn, "2025-02-28")));
}

}  // namespace

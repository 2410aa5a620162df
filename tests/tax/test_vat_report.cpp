#include "admin/sample_data.h"
#include "books_support.h"
#include "core/app_clock.h"
#include "core/vat_filing.h"
#include "export_file_reader.h"
#include "ledger/closing.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "support.h"
#include "tax/htkk_export.h"
#include "tax/vat_report.h"
#include "trading/trading_vouchers.h"
#include "trading_books_fixture.h"
#include "vi_spreadsheet.h"

#include <QFile>
#include <QMap>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <random>
#include <set>

using namespace testing_support;
using vat_report::VatListingRow;
namespace gle = general_ledger_extras;

namespace {

QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

class VatListing : public DbTest {
protected:
    void SetUp() override {
        add_account(conn, "33311", "3331");
        add_account(conn, "5111", "511");
        customer = add_partner(conn, "KH001", "Công ty An Bình, chi nhánh \"Bắc\"", QString("0101234567"));
    }
    qint64 customer = 0;
};

TEST(VatRate, RoundsHalfToEvenAndZeroWithoutGoods) {
    struct Case {
        double vat, goods;
        int rate;
    };
    for (const Case& c : {Case{150000, 2000000, 8}, Case{125, 1000, 12}, Case{5, 200, 2}, Case{7, 100, 7},
                          Case{100, 0, 0}, Case{15, 200, 8}, Case{0, 500, 0}}) {
        EXPECT_EQ(vat_report::vat_rate_of(c.vat, c.goods), c.rate) << c.vat << "/" << c.goods;
    }
}

TEST_F(VatListing, OutputRowsAdjustmentsAndOrder) {
    book(conn, "HDBH", "HDBH2501999", "2025-01-10",
         {{"131", "511", 1000000}, {"131", "511", 1000000}, {"131", "3331", 100000}, {"131", "3331", 50000}}, customer,
         QString("Bán hàng"));
    // Other income with VAT only: goods value from no line, rate 0.
    book(conn, "PKT", "PKT2501001", "2025-01-01", {{"131", "711", 300000}, {"131", "3331", 30000}});
    // Sub-accounts select nothing; the VAT offset is no sale.
    book(conn, "PKT", "PKT2501002", "2025-01-05", {{"131", "5111", 100}, {"131", "33311", 10}});
    // A sales return with restocking, and the same date's invoices numbered around it.
    book(conn, "HBTL", "HBTL2501001", "2025-01-10",
         {{"521", "131", 1000000}, {"3331", "131", 100000}, {"156", "632", 700000}}, customer, QString("Trả lại hàng"));
    book(conn, "HDBH", "HDBH25011000", "2025-01-10", {{"111", "515", 200}, {"111", "3331", 20}});
    // A price reduction without VAT gives no row; one split over 111 and 131 keeps its 111 part.
    book(conn, "GGHB", "GGHB2501001", "2025-01-20", {{"521", "131", 5000}});
    book(conn, "GGHB", "GGHB2501002", "2025-01-31",
         {{"521", "131", 4000}, {"3331", "131", 400}, {"521", "111", 1000}, {"3331", "111", 100}});
    book(conn, "KTGT", "KTGT2501001", "2025-01-31", {{"3331", "1331", 50000}});
    // Outside the period.
    book(conn, "HDBH", "HDBH2502001", "2025-02-01", {{"131", "511", 1}, {"131", "3331", 1}});

    const auto rows = vat_report::output_tax_report(conn, "2025-01-01", "2025-01-31");
    struct Expect {
        const char* no;
        const char* date;
        double goods;
        int rate;
        double vat;
        const char* description;
    };
    const std::vector<Expect> expected{
        // Goods on other income carry their VAT as goods on revenue do.
        {"PKT2501001", "2025-01-01", 300000, 10, 30000, ""},
        // A sub-account of 3331 is output VAT; the offset is no sale.
        {"PKT2501002", "2025-01-05", 100, 10, 10, ""},
        {"HBTL2501001", "2025-01-10", -1000000, 10, -100000, "(Điều chỉnh giảm) Trả lại hàng"},
        {"HDBH25011000", "2025-01-10", 200, 10, 20, ""},
        // Two rates on one invoice: a row for each, never the blend.
        {"HDBH2501999", "2025-01-10", 1000000, 5, 50000, "Bán hàng"},
        {"HDBH2501999", "2025-01-10", 1000000, 10, 100000, "Bán hàng"},
        // A reduction without VAT lowers goods at 0 %; one split over 111
        // and 131 is listed whole, one row for its rate.
        {"GGHB2501001", "2025-01-20", -5000, 0, 0, "(Điều chỉnh giảm) "},
        {"GGHB2501002", "2025-01-31", -5000, 10, -500, "(Điều chỉnh giảm) "},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].no);
        EXPECT_EQ(rows[i].voucher_no, expected[i].no);
        EXPECT_EQ(rows[i].date, expected[i].date);
        EXPECT_DOUBLE_EQ(rows[i].goods_value, expected[i].goods);
        EXPECT_EQ(rows[i].vat_rate, expected[i].rate);
        EXPECT_DOUBLE_EQ(rows[i].vat_amount, expected[i].vat);
        EXPECT_EQ(rows[i].description, QString::fromUtf8(expected[i].description));
    }
    EXPECT_FALSE(rows[5].goods_from_no_line);
    EXPECT_EQ(rows[5].partner_name, "Công ty An Bình, chi nhánh \"Bắc\"");
    EXPECT_EQ(rows[5].tax_code, "0101234567");
    EXPECT_EQ(rows[0].partner_name, "");
    EXPECT_EQ(rows[0].tax_code, "");
    // Without an invoice of its own: no number, the voucher's date.
    EXPECT_EQ(rows[0].invoice_no, "");
    EXPECT_EQ(rows[0].invoice_date, "2025-01-01");
    EXPECT_EQ(rows[0].invoice_serial, "");
    EXPECT_TRUE(vat_report::output_tax_report(conn, "2025-01-31", "2025-01-01").empty());

    // The totals read without the listings are the listings' own.
    EXPECT_DOUBLE_EQ(vat_report::vat_total(rows), 79530);
    EXPECT_DOUBLE_EQ(vat_report::vat_totals(conn, "2025-01-01", "2025-01-31").output, 79530);
    EXPECT_DOUBLE_EQ(vat_report::vat_totals(conn, "2025-01-01", "2025-02-28").output,
                     vat_report::vat_total(vat_report::output_tax_report(conn, "2025-01-01", "2025-02-28")));
    EXPECT_DOUBLE_EQ(vat_report::vat_totals(conn, "2025-01-01", "2025-01-31").input, 0);
    EXPECT_DOUBLE_EQ(vat_report::vat_totals(conn, "2025-01-31", "2025-01-01").output, 0);
}

TEST_F(VatListing, InputRowsTakeEveryOtherLineAndSupplierAdjustments) {
    book(conn, "PNM", "PNM2503001", "2025-03-07", {{"156", "331", 1000000}, {"1331", "331", 80000}}, customer);
    book(conn, "PNM", "PNM2503002", "2025-03-08",
         {{"156", "331", 1000000}, {"1331", "331", 100000}, {"6422", "111", 50000}});
    book(conn, "XTL", "XTL2503001", "2025-03-31", {{"331", "156", 200000}, {"331", "1331", 20000}}, std::nullopt,
         QString("Trả hàng NCC"));
    book(conn, "GGHM", "GGHM2503001", "2025-03-31", {{"331", "156", 10000}});
    book(conn, "HDBH", "HDBH2503001", "2025-03-07", {{"131", "511", 10}, {"131", "3331", 1}});

    const auto rows = vat_report::input_tax_report(conn, "2025-03-07", "2025-03-31");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].voucher_no, "PNM2503001");
    EXPECT_DOUBLE_EQ(rows[0].goods_value, 1000000);
    EXPECT_EQ(rows[0].vat_rate, 8);
    EXPECT_DOUBLE_EQ(rows[0].vat_amount, 80000);
    // A line against another account (a payment, an expense paid in cash)
    // is no goods of the invoice.
    EXPECT_EQ(rows[1].voucher_no, "PNM2503002");
    EXPECT_DOUBLE_EQ(rows[1].goods_value, 1000000);
    EXPECT_EQ(rows[1].vat_rate, 10);
    // A reduction without VAT lowers goods at 0 %.
    EXPECT_EQ(rows[2].voucher_no, "GGHM2503001");
    EXPECT_DOUBLE_EQ(rows[2].goods_value, -10000);
    EXPECT_EQ(rows[2].rate_text, "0");
    EXPECT_DOUBLE_EQ(rows[2].vat_amount, 0);
    EXPECT_EQ(rows[3].voucher_no, "XTL2503001");
    EXPECT_DOUBLE_EQ(rows[3].goods_value, -200000);
    EXPECT_DOUBLE_EQ(rows[3].vat_amount, -20000);
    EXPECT_EQ(rows[3].vat_rate, 10);
    EXPECT_EQ(rows[3].description, "(Điều chỉnh giảm) Trả hàng NCC");

    const auto totals = vat_report::vat_totals(conn, "2025-03-07", "2025-03-31");
    EXPECT_DOUBLE_EQ(totals.input, 160000);
    EXPECT_DOUBLE_EQ(totals.input, vat_report::vat_total(rows));
    EXPECT_DOUBLE_EQ(totals.output, 1);
}

// Invoices posted, returned and voided through the trading and voiding
// units, over January and February: each listing row against figures worked
// out by hand, and each listing's VAT total against what its account moved
// by through invoices (the opening aside).
class VatListingOfTheBooks : public TradingBooks {
protected:
    void SetUp() override {
        TradingBooks::SetUp();
        // The opening, dated inside the first month listed.
        opening_balance::set_account_opening_balance(conn, "1331", 5000000, 0, "2025-01-01");

        trading_vouchers::VoucherHeader bought;
        bought.invoice_no = "0000777";
        bought.invoice_serial = "1C25TNC";
        bought.invoice_date = "2025-01-04";
        trading_vouchers::purchase_in_multi(conn,
                                            {{.item_id = h1, .quantity = 100, .unit_price = 100000, .vat_rate = 10},
                                             {.item_id = h2, .quantity = 100, .unit_price = 50000, .vat_rate = 8}},
                                            supplier, "2025-01-05", "PNM2501001", QString("Mua hàng"), "331", bought);
        trading_vouchers::SalesHeader sold;
        sold.invoice_no = "0000125";
        sold.invoice_serial = "1C25THP";
        sold.invoice_date = "2025-01-10";
        trading_vouchers::sales_invoice_multi(conn,
                                              {{.item_id = h1, .quantity = 10, .unit_price = 200000, .vat_rate = 10},
                                               {.item_id = h2, .quantity = 10, .unit_price = 100000, .vat_rate = 8}},
                                              customer, "2025-01-10", "HDBH2501001", QString("Bán hàng"), "131", sold);
        // Voided within January: in neither listing.
        const qint64 s2 = trading_vouchers::sales_invoice_multi(
            conn, {{.item_id = h1, .quantity = 5, .unit_price = 200000, .vat_rate = 10}}, customer, "2025-01-12",
            "HDBH2501002", QString("Bán lẻ"));
        gle::void_voucher(conn, s2, "2025-01-20", "HDH2501001", "Lập sai");
        // Voided in February.
        sold.invoice_no = "0000126";
        sold.invoice_date = "2025-01-15";
        const qint64 s3 = trading_vouchers::sales_invoice_multi(
            conn, {{.item_id = h2, .quantity = 5, .unit_price = 100000, .vat_rate = 5}}, customer, "2025-01-15",
            "HDBH2501003", QString("Bán H2"), "131", sold);
        gle::void_voucher(conn, s3, "2025-02-03", "HDH2502001", "Sai thuế suất");
        // A sales return, voided in February.
        const qint64 r1 =
            trading_vouchers::sales_return(conn, h1, 2, 200000, 10, customer, "2025-01-25", "HBTL2501001", "Khách trả");
        gle::void_voucher(conn, r1, "2025-02-05", "HDH2502002", "Không trả nữa");
        // A purchase voided in February, and a return to the supplier voided
        // within February.
        const qint64 p2 = trading_vouchers::purchase_in_multi(
            conn, {{.item_id = h1, .quantity = 10, .unit_price = 100000, .vat_rate = 10}}, supplier, "2025-01-20",
            "PNM2501002", QString("Mua thêm"));
        gle::void_voucher(conn, p2, "2025-02-10", "HDH2502003", "Trùng");
        const qint64 x1 =
            trading_vouchers::purchase_return(conn, h2, 1, 50000, 8, supplier, "2025-02-12", "XTL2502001", "Trả NCC");
        gle::void_voucher(conn, x1, "2025-02-20", "HDH2502004", "Không trả");
    }

    // What the account moved by in [from, to], the openings aside: credits
    // less debits of 3331, debits less credits of 1331.
    double movement(const QString& account, const QString& from, const QString& to) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN jl.credit_account = ?1 THEN jl.amount ELSE -jl.amount END) "
                          "FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                          "WHERE v.voucher_type <> 'SDDK' AND v.voucher_date BETWEEN ?2 AND ?3 "
                          "AND (jl.credit_account = ?1 OR jl.debit_account = ?1)",
                          {account, from, to})
                   .toDouble() *
               (account == "1331" ? -1 : 1);
    }

    static QStringList texts(const std::vector<VatListingRow>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << QString("%1 %2 | %3 %4 %5 | %6 | %7 %8% %9")
                       .arg(r.date, r.voucher_no, r.invoice_serial, r.invoice_no, r.invoice_date, r.description)
                       .arg(r.goods_value, 0, 'f', 0)
                       .arg(r.vat_rate)
                       .arg(r.vat_amount, 0, 'f', 0);
        return out;
    }

    // The two listings of [from, to] are the rows given, and their VAT
    // totals are what the accounts moved by and what the totals read;
    // answers the output listing.
    std::vector<VatListingRow> expect_listings(const QString& from, const QString& to, const QStringList& output_rows,
                                               const QStringList& input_rows) {
        SCOPED_TRACE(from.toStdString());
        const auto output = vat_report::output_tax_report(conn, from, to);
        const auto input = vat_report::input_tax_report(conn, from, to);
        EXPECT_EQ(texts(output), output_rows);
        EXPECT_EQ(texts(input), input_rows);
        EXPECT_DOUBLE_EQ(vat_report::vat_total(output), movement("3331", from, to));
        EXPECT_DOUBLE_EQ(vat_report::vat_total(input), movement("1331", from, to));
        const auto totals = vat_report::vat_totals(conn, from, to);
        EXPECT_DOUBLE_EQ(totals.output, vat_report::vat_total(output));
        EXPECT_DOUBLE_EQ(totals.input, vat_report::vat_total(input));
        return output;
    }
};

TEST_F(VatListingOfTheBooks, RowsTotalsAndFilesAgreeWithTheAccounts) {
    struct Case {
        const char* from;
        const char* to;
        QStringList output, input;
    };
    const std::vector<Case> cases{
        {"2025-01-01",
         "2025-01-31",
         {"2025-01-10 HDBH2501001 | 1C25THP 0000125 2025-01-10 | Bán hàng | 1000000 8% 80000",
          "2025-01-10 HDBH2501001 | 1C25THP 0000125 2025-01-10 | Bán hàng | 2000000 10% 200000",
          "2025-01-15 HDBH2501003 | 1C25THP 0000126 2025-01-15 | Bán H2 | 500000 5% 25000",
          "2025-01-25 HBTL2501001 |   2025-01-25 | (Điều chỉnh giảm) Khách trả | -400000 10% -40000"},
         {"2025-01-05 PNM2501001 | 1C25TNC 0000777 2025-01-04 | Mua hàng | 5000000 8% 400000",
          "2025-01-05 PNM2501001 | 1C25TNC 0000777 2025-01-04 | Mua hàng | 10000000 10% 1000000",
          "2025-01-20 PNM2501002 |   2025-01-20 | Mua thêm | 1000000 10% 100000"}},
        {"2025-02-01",
         "2025-02-28",
         {"2025-02-03 HDH2502001 | 1C25THP 0000126 2025-01-15 | Hủy chứng từ HDBH2501003: Sai thuế suất | "
          "-500000 5% -25000",
          "2025-02-05 HDH2502002 |   2025-01-25 | Hủy chứng từ HBTL2501001: Không trả nữa | "
          "400000 10% 40000"},
         {"2025-02-10 HDH2502003 |   2025-01-20 | Hủy chứng từ PNM2501002: Trùng | -1000000 10% -100000"}},
        // Both months: every void nets its invoice out of sight.
        {"2025-01-01",
         "2025-02-28",
         {"2025-01-10 HDBH2501001 | 1C25THP 0000125 2025-01-10 | Bán hàng | 1000000 8% 80000",
          "2025-01-10 HDBH2501001 | 1C25THP 0000125 2025-01-10 | Bán hàng | 2000000 10% 200000"},
         {"2025-01-05 PNM2501001 | 1C25TNC 0000777 2025-01-04 | Mua hàng | 5000000 8% 400000",
          "2025-01-05 PNM2501001 | 1C25TNC 0000777 2025-01-04 | Mua hàng | 10000000 10% 1000000"}},
    };
    for (const Case& c : cases) {
        const auto output = expect_listings(c.from, c.to, c.output, c.input);
        for (const auto& row : output) EXPECT_EQ(row.partner_name, "Khách K");
    }

    // The files carry the same rows: the invoice's serial, number and date,
    // the voucher's number beside them.
    const QString csv = tmp.path("ra.csv");
    vat_report::export_csv(vat_report::output_tax_report(conn, "2025-02-01", "2025-02-28"), csv);
    EXPECT_EQ(QString::fromUtf8(read_all(csv)),
              QString("\uFEFFKý hiệu hóa đơn,Số hóa đơn,Ngày hóa đơn,Số chứng từ,Ngày chứng từ,Đối tượng,Mã số thuế,"
                      "Diễn giải,Giá trị chưa thuế,Thuế suất (%),Tiền thuế GTGT,Ghi chú\r\n"
                      "1C25THP,0000126,2025-01-15,HDH2502001,2025-02-03,Khách K,0312345678,"
                      "Hủy chứng từ HDBH2501003: Sai thuế suất,-500000,5,-25000,\r\n"
                      ",,2025-01-25,HDH2502002,2025-02-05,Khách K,0312345678,"
                      "Hủy chứng từ HBTL2501001: Không trả nữa,400000,10,40000,\r\n"));
    const QString xml = tmp.path("ra.xml");
    // Four listing lines of three invoices: HDBH2501001 has two rates.
    EXPECT_EQ(htkk_export::export_output_htkk(conn, "2025-01-01", "2025-01-31", xml), 3);
    EXPECT_EQ(QString::fromUtf8(read_all(xml)).count("<HoaDon "), 4);
    const QString written = QString::fromUtf8(read_all(xml));
    EXPECT_TRUE(
        written.contains("  <HoaDon stt=\"2\">\r\n"
                         "    <SoHoaDon>0000125</SoHoaDon>\r\n"
                         "    <KyHieuHoaDon>1C25THP</KyHieuHoaDon>\r\n"
                         "    <NgayHoaDon>2025-01-10</NgayHoaDon>\r\n"
                         "    <TenNguoiMua>Khách K</TenNguoiMua>\r\n"
                         "    <MSTNguoiMua>0312345678</MSTNguoiMua>\r\n"
                         "    <DienGiai>Bán hàng</DienGiai>\r\n"
                         "    <DoanhSoChuaThue>2000000</DoanhSoChuaThue>\r\n"
                         "    <ThueSuat>10</ThueSuat>\r\n"
                         "    <ThueGTGT>200000</ThueGTGT>\r\n"))
        << written.toStdString();
    EXPECT_FALSE(written.contains("<ThueSuat>9</ThueSuat>"));
    // The opening of 1331 is no invoice.
    EXPECT_EQ(htkk_export::export_input_htkk(conn, "2025-01-01", "2025-01-31", xml), 2);
    EXPECT_FALSE(read_all(xml).contains("SDDK"));
}

// Price reductions voided in the same and in a later quarter, and an invoice
// of two rates whose lines round: the quarters' rows, totals and carried
// credit against figures worked out by hand.
TEST_F(VatListingOfTheBooks, PriceReductionsVoidedAndRoundedRatesOverQuarters) {
    // March: a price reduction to the customer (300,000 + 30,000), voided in
    // April; one from the supplier (200,000 + 16,000), voided in March.
    const qint64 g1 =
        trading_vouchers::sales_discount(conn, 300000, 10, customer, "2025-03-05", "GGHB2503001", "Giảm giá", "131");
    gle::void_voucher(conn, g1, "2025-04-02", "HDH2504001", "Không giảm");
    const qint64 g2 = trading_vouchers::purchase_discount(conn, h1, 200000, 8, supplier, "2025-03-06", "GGHM2503001",
                                                          "NCC giảm giá", "331");
    gle::void_voucher(conn, g2, "2025-03-20", "HDH2503001", "Nhầm");
    // Two rates whose VAT rounds: 3 x 33,335 = 100,005 at 10 % gives
    // 10,000.5, posted 10,001; 7 x 12,345 = 86,415 at 8 % gives 6,913.2,
    // posted 6,913. Voided in April.
    trading_vouchers::SalesHeader sold;
    sold.invoice_no = "0000201";
    sold.invoice_serial = "1C25THP";
    sold.invoice_date = "2025-03-15";
    const qint64 s = trading_vouchers::sales_invoice_multi(
        conn,
        {{.item_id = h1, .quantity = 3, .unit_price = 33335, .vat_rate = 10},
         {.item_id = h2, .quantity = 7, .unit_price = 12345, .vat_rate = 8}},
        customer, "2025-03-15", "HDBH2503001", QString("Bán lẻ hai thuế suất"), "131", sold);
    gle::void_voucher(conn, s, "2025-04-10", "HDH2504002", "Khách không nhận");

    struct Case {
        const char *from, *to;
        QStringList output, input;
    };
    const std::vector<Case> cases{
        {"2025-03-01",
         "2025-03-31",
         {"2025-03-05 GGHB2503001 |   2025-03-05 | (Điều chỉnh giảm) Giảm giá | -300000 10% -30000",
          "2025-03-15 HDBH2503001 | 1C25THP 0000201 2025-03-15 | Bán lẻ hai thuế suất | 86415 8% 6913",
          "2025-03-15 HDBH2503001 | 1C25THP 0000201 2025-03-15 | Bán lẻ hai thuế suất | 100005 10% 10001"},
         {}},
        {"2025-04-01",
         "2025-06-30",
         {"2025-04-02 HDH2504001 |   2025-03-05 | Hủy chứng từ GGHB2503001: Không giảm | 300000 10% 30000",
          "2025-04-10 HDH2504002 | 1C25THP 0000201 2025-03-15 | Hủy chứng từ HDBH2503001: Khách không nhận | "
          "-86415 8% -6913",
          "2025-04-10 HDH2504002 | 1C25THP 0000201 2025-03-15 | Hủy chứng từ HDBH2503001: Khách không nhận | "
          "-100005 10% -10001"},
         {}},
    };
    for (const Case& c : cases) expect_listings(c.from, c.to, c.output, c.input);
    // Quarter 1: output 265,000 (January) + 15,000 (February's voids)
    // - 30,000 + 6,913 + 10,001 (March) = 266,914; input 1,500,000 - 100,000
    // = 1,400,000; the opening's 5,000,000 carried in. Quarter 2: the two
    // voids give back 30,000 - 16,914 = 13,086 against that credit.
    struct Declared {
        const char *from, *to;
        double output, input, carried_in, payable, carried_out;
    };
    for (const Declared& d : {Declared{"2025-01-01", "2025-03-31", 266914, 1400000, 5000000, 0, 6133086},
                              Declared{"2025-04-01", "2025-06-30", 13086, 0, 6133086, 0, 6120000}}) {
        SCOPED_TRACE(d.from);
        const vat_report::VatDeclaration v = vat_report::vat_declaration(conn, d.from, d.to);
        EXPECT_DOUBLE_EQ(v.output, d.output);
        EXPECT_DOUBLE_EQ(v.input, d.input);
        EXPECT_DOUBLE_EQ(v.carried_in, d.carried_in);
        EXPECT_DOUBLE_EQ(v.payable, d.payable);
        EXPECT_DOUBLE_EQ(v.carried_out, d.carried_out);
    }
}

// Three years of invoices drawn from a seeded generator, on top of the
// fixture's January and February: purchases and sales at several rates
// (some at two), returns and price reductions of both sides, voids in the
// same and in a later month, VAT payments, the month-end VAT offset and an
// opening of 3331 beside that of 1331; 2024 filed quarterly between two
// years filed monthly. The credit carried into monthly, quarterly,
// part-month and yearly ranges against the credit chained from the listings
// of every period the company files before (a range's own period is the one
// of its year's kind holding its first day); again after a voucher has moved
// to another year.
TEST_F(VatListingOfTheBooks, CarriedCreditOverYearsIsTheCreditChainedFromTheListings) {
    vat_filing::set_quarterly(conn, 2024, true);
    add_account(conn, "33311", "3331");
    add_account(conn, "5111", "511");
    opening_balance::set_account_opening_balance(conn, "3331", 0, 700000, "2023-01-01");
    std::mt19937 random(70);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto rate = [&] { return std::array{5.0, 8.0, 10.0}[static_cast<size_t>(pick(0, 2))]; };
    int number = 0;
    const auto no = [&number](const char* type) { return QString("%1-%2").arg(type).arg(++number); };
    const QDate last(2025, 12, 31);
    for (QDate month(2023, 1, 1); month <= last; month = month.addMonths(1)) {
        if (month == QDate(2025, 1, 1) || month == QDate(2025, 2, 1)) continue;  // the fixture's months
        const auto day = [&month](int d) { return month.addDays(d - 1).toString(Qt::ISODate); };
        // Months of heavy buying build a credit, months of heavy selling use it up.
        const bool buying = pick(0, 2) == 0;
        trading_vouchers::purchase_in_multi(
            conn,
            {{.item_id = h1,
              .quantity = double(buying ? pick(150, 250) : pick(10, 20)),
              .unit_price = 100000,
              .vat_rate = rate()},
             {.item_id = h2, .quantity = double(pick(10, 30)), .unit_price = 50000, .vat_rate = rate()}},
            supplier, day(2), no("PNM"), QString("Mua hàng"));
        std::vector<qint64> voidable;
        for (int k = pick(2, 4); k > 0; --k) {
            std::vector<trading_vouchers::TradingLine> lines{{.item_id = h1,
                                                              .quantity = double(pick(1, 8)),
                                                              .unit_price = double(pick(500, 1500) * 1000 + 5),
                                                              .vat_rate = rate()}};
            if (pick(0, 1) == 1)
                lines.push_back(
                    {.item_id = h2, .quantity = double(pick(1, 5)), .unit_price = 70003, .vat_rate = rate()});
            voidable.push_back(trading_vouchers::sales_invoice_multi(conn, lines, customer, day(pick(3, 20)),
                                                                     no("HDBH"), QString("Bán hàng")));
        }
        if (pick(0, 2) == 0)
            voidable.push_back(trading_vouchers::sales_return(conn, h1, 1, 250000, rate(), customer, day(21),
                                                              no("HBTL"), "Khách trả"));
        if (pick(0, 2) == 0)
            voidable.push_back(trading_vouchers::sales_discount(conn, double(pick(1, 9) * 10000), rate(), customer,
                                                                day(22), no("GGHB"), "Giảm giá", "131"));
        if (pick(0, 2) == 0)
            voidable.push_back(
                trading_vouchers::purchase_return(conn, h2, 1, 50000, rate(), supplier, day(23), no("XTL"), "Trả NCC"));
        if (pick(0, 2) == 0)
            voidable.push_back(trading_vouchers::purchase_discount(
                conn, h1, double(pick(1, 9) * 10000), rate(), supplier, day(24), no("GGHM"), "NCC giảm giá", "331"));
        // Other output VAT on a sub-account, which no listing takes.
        if (pick(0, 3) == 0) book(conn, "PKT", no("PKT"), day(25), {{"131", "5111", 10000}, {"131", "33311", 1000}});
        if (pick(0, 1) == 0) {
            const qint64 voided = voidable[static_cast<size_t>(pick(0, int(voidable.size()) - 1))];
            const QDate on = pick(0, 1) == 0 ? month.addDays(25) : month.addMonths(pick(1, 4)).addDays(2);
            if (on <= last) gle::void_voucher(conn, voided, on.toString(Qt::ISODate), no("HDH"), "Hủy");
        }
        const QString month_end = month.addMonths(1).addDays(-1).toString(Qt::ISODate);
        closing::post_vat_offset(conn, month_end, no("KTGT"));
        if (pick(0, 2) == 0) book(conn, "UNC", no("UNC"), month_end, {{"3331", "1121", double(pick(1, 50) * 10000)}});
    }

    // The reference: the opening's credit, then every period the company
    // files from the first of the books to the start, each closing on its
    // listings' VAT, and the days of the start's own period before it.
    const auto chained = [this](const QString& from, const QString&) {
        const QDate start = QDate::fromString(from, Qt::ISODate);
        double carried = 5000000;
        const auto close = [&](const QDate& first, const QDate& past_last) {
            const QString a = first.toString(Qt::ISODate), b = past_last.addDays(-1).toString(Qt::ISODate);
            carried = std::max(0.0, carried + vat_report::vat_total(vat_report::input_tax_report(conn, a, b)) -
                                        vat_report::vat_total(vat_report::output_tax_report(conn, a, b)));
        };
        QDate period(2023, 1, 1);
        for (;;) {
            const QDate next = period.addMonths(period.year() == 2024 ? 3 : 1);
            if (next > start) break;
            close(period, next);
            period = next;
        }
        if (period < start) close(period, start);
        return carried;
    };
    const std::vector<std::pair<QString, QString>> ranges{
        {"2023-01-01", "2023-01-31"}, {"2023-03-01", "2023-03-31"}, {"2024-03-01", "2024-03-31"},
        {"2024-04-01", "2024-06-30"}, {"2024-12-01", "2024-12-31"}, {"2025-01-01", "2025-03-31"},
        {"2025-03-01", "2025-03-31"}, {"2025-05-17", "2025-05-31"}, {"2025-07-01", "2025-07-31"},
        {"2025-10-01", "2025-12-31"}, {"2025-01-01", "2025-12-31"}, {"2024-11-15", "2025-02-10"},
        {"2026-01-01", "2026-03-31"}, {"2026-01-01", "2026-01-31"}};
    const auto check = [&] {
        std::set<double> seen;
        for (const auto& [from, to] : ranges) {
            SCOPED_TRACE((from + " " + to).toStdString());
            const double expected = chained(from, to);
            EXPECT_DOUBLE_EQ(vat_report::carried_credit(conn, from, to), expected);
            seen.insert(expected);
        }
        // The ranges met both a credit and none.
        EXPECT_TRUE(seen.count(0.0) == 1 && seen.size() > 3) << seen.size();
    };
    check();
    const qint64 moved =
        db::scalar(conn, "SELECT MIN(id) FROM vouchers WHERE voucher_type = 'HDBH' AND voucher_date LIKE '2023-05%'")
            .toLongLong();
    db::exec(conn, "UPDATE vouchers SET voucher_date = '2024-08-09' WHERE id = ?", {moved});
    check();
}

// Three months as the declaration reckons them: a credit in January (with
// the opening credit of 1331 and the program's own VAT offset), a payable in
// February that the credit partly covers, a payable in March; the quarter;
// and a range starting inside March, whose credit comes from everything
// before it.
TEST_F(VatListing, DeclarationCarriesTheCreditOfThePeriodBefore) {
    opening_balance::set_account_opening_balance(conn, "1331", 500000, 0, "2024-12-31");
    book(conn, "PNM", "PNM2501001", "2025-01-08", {{"156", "331", 100000000}, {"1331", "331", 10000000}});
    book(conn, "HDBH", "HDBH2501001", "2025-01-20", {{"131", "511", 40000000}, {"131", "3331", 4000000}});
    ASSERT_DOUBLE_EQ(closing::post_vat_offset(conn, "2025-01-31", "KTGT2501001").amount, 4000000);
    book(conn, "HDBH", "HDBH2502001", "2025-02-10", {{"131", "511", 80000000}, {"131", "3331", 8000000}});
    book(conn, "PNM", "PNM2503001", "2025-03-05", {{"156", "331", 10000000}, {"1331", "331", 1000000}});
    book(conn, "HDBH", "HDBH2503001", "2025-03-20", {{"131", "511", 30000000}, {"131", "3331", 3000000}});

    struct Case {
        const char *from, *to;
        double output, input, carried_in, payable, carried_out;
    };
    for (const Case& c : {Case{"2025-01-01", "2025-01-31", 4000000, 10000000, 500000, 0, 6500000},
                          Case{"2025-02-01", "2025-02-28", 8000000, 0, 6500000, 1500000, 0},
                          Case{"2025-03-01", "2025-03-31", 3000000, 1000000, 0, 2000000, 0},
                          Case{"2025-01-01", "2025-03-31", 15000000, 11000000, 500000, 3500000, 0},
                          // January's credit went to February's payable; the
                          // days of March before the start bring 1,000,000.
                          Case{"2025-03-10", "2025-03-31", 3000000, 0, 1000000, 2000000, 0}}) {
        SCOPED_TRACE(c.from + std::string(" ") + c.to);
        const vat_report::VatDeclaration d = vat_report::vat_declaration(conn, c.from, c.to);
        EXPECT_DOUBLE_EQ(d.output, c.output);
        EXPECT_DOUBLE_EQ(d.input, c.input);
        EXPECT_DOUBLE_EQ(d.carried_in, c.carried_in);
        EXPECT_DOUBLE_EQ(d.payable, c.payable);
        EXPECT_DOUBLE_EQ(d.carried_out, c.carried_out);
        EXPECT_DOUBLE_EQ(vat_report::carried_credit(conn, c.from, c.to), c.carried_in);
    }
}

// The sample week sells at several rates on one invoice: every row carries
// a rate its lines carry, and the listings still add up to the VAT lines.
TEST_F(VatListing, TheSampleWeekListsOnlyTheRatesItsLinesCarry) {
    app_clock::set_today(QDate(2025, 6, 15));
    sample_data::load_sample_data(conn);
    app_clock::reset();
    const QString from = "2025-06-01", to = "2025-06-30";
    for (const bool output : {true, false}) {
        SCOPED_TRACE(output);
        const auto rows =
            output ? vat_report::output_tax_report(conn, from, to) : vat_report::input_tax_report(conn, from, to);
        ASSERT_FALSE(rows.empty());
        for (const auto& r : rows) {
            EXPECT_TRUE(r.vat_rate == 0 || r.vat_rate == 5 || r.vat_rate == 8 || r.vat_rate == 10)
                << r.voucher_no.toStdString() << " " << r.vat_rate;
            if (r.vat_rate > 0)
                EXPECT_NEAR(r.vat_amount, r.goods_value * r.vat_rate / 100, 1) << r.voucher_no.toStdString();
        }
        const auto totals = vat_report::vat_totals(conn, from, to);
        EXPECT_DOUBLE_EQ(output ? totals.output : totals.input, vat_report::vat_total(rows));
    }
}

TEST_F(VatListing, CsvFileBytes) {
    std::vector<VatListingRow> rows(3);
    rows[0] = {"2025-01-10",
               "HDBH2501001",
               "Công ty An Bình, chi nhánh \"Bắc\"",
               "0101234567",
               "Bán hàng, giao tận nơi",
               1500000,
               10,
               150000,
               false,
               "0000125",
               "1C25THP",
               "2025-01-09",
               "10"};
    // VAT that the books give no rate for writes no rate; a mark is written as it is.
    rows[1] = {"2025-01-11", "PKT2501001", "", "", "Thu khác", 0, 0, 30000, true, "PKT2501001", "", "2025-01-11", ""};
    rows[2] = {"2025-01-12", "HBTL2501001", "",  "", "(Điều chỉnh giảm) ", -1500000, 10, -150000, false, "HBTL2501001",
               "",           "2025-01-12",  "10"};
    rows.push_back(
        {"2025-01-13", "HDBH2501002", "", "", "", 1e16, 10, 0.5, false, "HDBH2501002", "", "2025-01-13", "10"});
    rows.push_back({"2025-01-14", "HDBH2501003", "", "", "", 700, 0, 0, false, "HDBH2501003", "", "2025-01-14", "KCT",
                    "Hóa đơn không chịu thuế"});
    const QString path = tmp.path("ra.csv");
    vat_report::export_csv(rows, path);
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF") +
        QString(
            "Ký hiệu hóa đơn,Số hóa đơn,Ngày hóa đơn,Số chứng từ,Ngày chứng từ,Đối tượng,Mã số thuế,Diễn giải,"
            "Giá trị chưa thuế,Thuế suất (%),Tiền thuế GTGT,Ghi chú\r\n"
            "1C25THP,0000125,2025-01-09,HDBH2501001,2025-01-10,\"Công ty An Bình, chi nhánh \"\"Bắc\"\"\","
            "0101234567,\"Bán hàng, giao tận nơi\",1500000,10,150000,\r\n"
            ",PKT2501001,2025-01-11,PKT2501001,2025-01-11,,,Thu khác,0,,30000,\r\n"
            ",HBTL2501001,2025-01-12,HBTL2501001,2025-01-12,,,(Điều chỉnh giảm) ,-1500000,10,-150000,\r\n"
            ",HDBH2501002,2025-01-13,HDBH2501002,2025-01-13,,,,10000000000000000,10,0.5,\r\n"
            ",HDBH2501003,2025-01-14,HDBH2501003,2025-01-14,,,,700,KCT,0,Hóa đơn không chịu thuế\r\n")
            .toUtf8();
    EXPECT_EQ(read_all(path), expected);
    // As a program reads it (python's csv): each code its own characters,
    // the note in its column.
    const auto records = export_reader::python_csv(path);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1][1], "0000125");
    EXPECT_EQ(records[1][6], "0101234567");
    EXPECT_EQ(records[5][11], "Hóa đơn không chịu thuế");
    // As a spreadsheet set to Vietnamese opens it: amounts are numbers.
    const auto sheet = vi_spreadsheet::open(path);
    ASSERT_EQ(sheet.size(), 6u);
    const double goods[] = {1500000, 0, -1500000, 1e16, 700}, vat[] = {150000, 30000, -150000, 0.5, 0};
    for (size_t r = 1; r < sheet.size(); ++r) {
        EXPECT_EQ(sheet[r][8].kind, vi_spreadsheet::Kind::number) << r;
        EXPECT_EQ(sheet[r][8].number, goods[r - 1]) << r;
        if (r != 4) {
            EXPECT_EQ(sheet[r][10].number, vat[r - 1]) << r;  // "0.5" is a fraction: not a vi-VN figure
        }
    }

    vat_report::export_csv({}, path);  // replaced by the header alone
    EXPECT_EQ(read_all(path), expected.left(expected.indexOf("\r\n") + 2));
    EXPECT_THROW(vat_report::export_csv(rows, tmp.path("no/such/folder/x.csv")), std::exception);
}

TEST_F(VatListing, ReferenceXmlWholeFile) {
    const qint64 sale =
        book(conn, "HDBH", "HDBH2501001", "2025-01-10", {{"131", "511", 1000000}, {"131", "3331", 100000}}, customer,
             QString("Bán <hàng> & dịch vụ\ndòng 2"));
    db::exec(conn,
             "UPDATE vouchers SET invoice_no='0000125', invoice_serial='1C25THP', invoice_date='2025-01-09' "
             "WHERE id=?",
             {sale});
    book(conn, "HBTL", "HBTL2501001", "2025-01-15", {{"521", "131", 400000}, {"3331", "131", 40000}});
    const QString path = tmp.path("ra.xml");
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(5000, 'x'));
    stale.close();

    EXPECT_EQ(htkk_export::export_output_htkk(conn, "2025-01-01", "2025-01-31", path), 2);
    const QString head =
        "<?xml version='1.0' encoding='utf-8'?>\r\n"
        "<BangKeThamKhao mau=\"01-1/GTGT\" loai=\"BanRa\" tu_ngay=\"2025-01-01\" den_ngay=\"2025-01-31\">\r\n"
        "  <!-- " +
        htkk_export::DISCLAIMER + " -->\r\n";
    const QString expected = head +
                             "  <HoaDon stt=\"1\">\r\n"
                             "    <SoHoaDon>0000125</SoHoaDon>\r\n"
                             "    <KyHieuHoaDon>1C25THP</KyHieuHoaDon>\r\n"
                             "    <NgayHoaDon>2025-01-09</NgayHoaDon>\r\n"
                             "    <TenNguoiMua>Công ty An Bình, chi nhánh \"Bắc\"</TenNguoiMua>\r\n"
                             "    <MSTNguoiMua>0101234567</MSTNguoiMua>\r\n"
                             "    <DienGiai>Bán &lt;hàng&gt; &amp; dịch vụ\r\ndòng 2</DienGiai>\r\n"
                             "    <DoanhSoChuaThue>1000000</DoanhSoChuaThue>\r\n"
                             "    <ThueSuat>10</ThueSuat>\r\n"
                             "    <ThueGTGT>100000</ThueGTGT>\r\n"
                             "  </HoaDon>\r\n"
                             "  <HoaDon stt=\"2\">\r\n"
                             "    <SoHoaDon />\r\n"
                             "    <KyHieuHoaDon />\r\n"
                             "    <NgayHoaDon>2025-01-15</NgayHoaDon>\r\n"
                             "    <TenNguoiMua />\r\n"
                             "    <MSTNguoiMua />\r\n"
                             "    <DienGiai>(Điều chỉnh giảm) </DienGiai>\r\n"
                             "    <DoanhSoChuaThue>-400000</DoanhSoChuaThue>\r\n"
                             "    <ThueSuat>10</ThueSuat>\r\n"
                             "    <ThueGTGT>-40000</ThueGTGT>\r\n"
                             "  </HoaDon>\r\n"
                             "</BangKeThamKhao>";
    EXPECT_EQ(read_all(path), expected.toUtf8());
    EXPECT_EQ(read_all(path).split('\n').size(), 4 + 11 * 2 + 1);  // one more: the line break in a text

    // The input side of a period without purchases: four lines, replacing the file.
    EXPECT_EQ(htkk_export::export_input_htkk(conn, "2025-01-01", "2025-01-31", path), 0);
    const QString empty_input =
        "<?xml version='1.0' encoding='utf-8'?>\r\n"
        "<BangKeThamKhao mau=\"01-2/GTGT\" loai=\"MuaVao\" tu_ngay=\"2025-01-01\" den_ngay=\"2025-01-31\">\r\n"
        "  <!-- " +
        htkk_export::DISCLAIMER +
        " -->\r\n"
        "</BangKeThamKhao>";
    EXPECT_EQ(read_all(path), empty_input.toUtf8());
}

TEST(ReferenceXml, InputNamesAndAttributeEscaping) {
    VatListingRow row{"2025-03-07", "PNM2503001", "NCC",        "", "Mua",       1000000, 8,
                      80000,        false,        "PNM2503001", "", "2025-03-07"};
    const QString xml =
        QString::fromUtf8(htkk_export::reference_xml(htkk_export::Side::input, "a\"b\tc\nd", "2025-03-31", {row}));
    EXPECT_TRUE(xml.contains("tu_ngay=\"a&quot;b&#9;c&#10;d\""));
    EXPECT_TRUE(xml.contains("    <TenNguoiBan>NCC</TenNguoiBan>\r\n    <MSTNguoiBan />\r\n"));
    EXPECT_TRUE(xml.contains("<GiaTriChuaThue>1000000</GiaTriChuaThue>"));
    EXPECT_FALSE(xml.contains("NguoiMua"));
}

// A paste may bring controls that XML 1.0 forbids: they are dropped, whatever
// text holds them, and the file reads back with every other character.
TEST(ReferenceXml, CharactersXmlForbidsAreDroppedAndTheFileReadsBack) {
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QChar lone_high(0xD83D), not_a_character(0xFFFE);
    VatListingRow row{"2025-03-07",
                      QStringLiteral("PNM\b01"),
                      QStringLiteral("NCC") + QChar(0x1F),
                      QString(QChar(0x0B)),
                      QStringLiteral("Mua\vhàng") + QChar(0) + QStringLiteral("\tlô ") + QChar(0x1F) + lone_high +
                          QStringLiteral("A") + not_a_character + smile + QStringLiteral(" & <ok>"),
                      1000000,
                      8,
                      80000,
                      false,
                      QStringLiteral("PNM\b01"),
                      QStringLiteral("1C\x01") + QStringLiteral("25TNC"),
                      "2025-03-07"};
    const QByteArray bytes =
        htkk_export::reference_xml(htkk_export::Side::input, QStringLiteral("2025-03-01\x01"), "2025-03-31", {row});

    QXmlStreamReader xml(bytes);
    QMap<QString, QString> texts;
    QString from;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("BangKeThamKhao")) from = xml.attributes().value("tu_ngay").toString();
        if (xml.name() != QLatin1String("BangKeThamKhao") && xml.name() != QLatin1String("HoaDon"))
            texts[xml.name().toString()] = xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(from, "2025-03-01");
    EXPECT_EQ(texts["SoHoaDon"], "PNM01");
    EXPECT_EQ(texts["KyHieuHoaDon"], "1C25TNC");
    EXPECT_EQ(texts["TenNguoiBan"], "NCC");
    EXPECT_EQ(texts["MSTNguoiBan"], "");  // nothing left: written empty
    EXPECT_EQ(texts["DienGiai"], "Muahàng\tlô A" + smile + " & <ok>");
    EXPECT_TRUE(bytes.contains("<MSTNguoiBan />"));
}

}  // namespace

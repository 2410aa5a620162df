#include "books_support.h"
#include "support.h"
#include "tax/htkk_export.h"
#include "tax/vat_report.h"

#include <QFile>
#include <QMap>
#include <QXmlStreamReader>

using namespace testing_support;
using vat_report::VatListingRow;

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
    // Two rates on one invoice: one row with the blended rate.
    book(conn, "HDBH", "HDBH2501999", "2025-01-10",
         {{"131", "511", 1000000}, {"131", "511", 1000000}, {"131", "3331", 100000}, {"131", "3331", 50000}}, customer,
         QString("Bán hàng"));
    // Other income with VAT only: goods value from no line, rate 0.
    book(conn, "PKT", "PKT2501001", "2025-01-01", {{"131", "711", 300000}, {"131", "3331", 30000}});
    // Sub-accounts select nothing; the VAT offset is no sale.
    book(conn, "PKT", "PKT2501002", "2025-01-05", {{"131", "5111", 100}, {"131", "33311", 10}});
    book(conn, "KTGT", "KTGT2501001", "2025-01-31", {{"3331", "1331", 50000}});
    // A sales return with restocking, and the same date's invoices numbered around it.
    book(conn, "HBTL", "HBTL2501001", "2025-01-10",
         {{"521", "131", 1000000}, {"3331", "131", 100000}, {"156", "632", 700000}}, customer, QString("Trả lại hàng"));
    book(conn, "HDBH", "HDBH25011000", "2025-01-10", {{"111", "515", 200}, {"111", "3331", 20}});
    // A price reduction without VAT gives no row; one split over 111 and 131 keeps its 111 part.
    book(conn, "GGHB", "GGHB2501001", "2025-01-20", {{"521", "131", 5000}});
    book(conn, "GGHB", "GGHB2501002", "2025-01-31",
         {{"521", "131", 4000}, {"3331", "131", 400}, {"521", "111", 1000}, {"3331", "111", 100}});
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
        {"PKT2501001", "2025-01-01", 0, 0, 30000, ""},
        {"HBTL2501001", "2025-01-10", -1000000, 10, -100000, "(Điều chỉnh giảm) Trả lại hàng"},
        {"HDBH25011000", "2025-01-10", 200, 10, 20, ""},
        {"HDBH2501999", "2025-01-10", 2000000, 8, 150000, "Bán hàng"},
        {"GGHB2501002", "2025-01-31", -1000, 10, -100, "(Điều chỉnh giảm) "},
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
    EXPECT_TRUE(rows[0].goods_from_no_line);
    EXPECT_FALSE(rows[3].goods_from_no_line);
    EXPECT_EQ(rows[3].partner_name, "Công ty An Bình, chi nhánh \"Bắc\"");
    EXPECT_EQ(rows[3].tax_code, "0101234567");
    EXPECT_EQ(rows[0].partner_name, "");
    EXPECT_EQ(rows[0].tax_code, "");
    EXPECT_TRUE(vat_report::output_tax_report(conn, "2025-01-31", "2025-01-01").empty());

    // The totals read without the listings are the listings' own.
    EXPECT_DOUBLE_EQ(vat_report::vat_total(rows), 79920);
    EXPECT_DOUBLE_EQ(vat_report::vat_totals(conn, "2025-01-01", "2025-01-31").output, 79920);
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
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].voucher_no, "PNM2503001");
    EXPECT_DOUBLE_EQ(rows[0].goods_value, 1000000);
    EXPECT_EQ(rows[0].vat_rate, 8);
    EXPECT_DOUBLE_EQ(rows[0].vat_amount, 80000);
    EXPECT_DOUBLE_EQ(rows[1].goods_value, 1050000);
    EXPECT_EQ(rows[1].vat_rate, 10);
    EXPECT_EQ(rows[2].voucher_no, "XTL2503001");
    EXPECT_DOUBLE_EQ(rows[2].goods_value, -200000);
    EXPECT_DOUBLE_EQ(rows[2].vat_amount, -20000);
    EXPECT_EQ(rows[2].vat_rate, 10);
    EXPECT_EQ(rows[2].description, "(Điều chỉnh giảm) Trả hàng NCC");

    const auto totals = vat_report::vat_totals(conn, "2025-03-07", "2025-03-31");
    EXPECT_DOUBLE_EQ(totals.input, 160000);
    EXPECT_DOUBLE_EQ(totals.input, vat_report::vat_total(rows));
    EXPECT_DOUBLE_EQ(totals.output, 1);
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
               false};
    rows[1] = {"2025-01-11", "PKT2501001", "", "", "Thu khác", 0, 0, 30000, true};
    rows[2] = {"2025-01-12", "HBTL2501001", "", "", "(Điều chỉnh giảm) ", -1500000, 10, -150000, false};
    rows.push_back({"2025-01-13", "HDBH2501002", "", "", "", 1e16, 10, 0.5, false});
    const QString path = tmp.path("ra.csv");
    vat_report::export_csv(rows, path);
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF") +
        QString(
            "Ngày chứng từ,Số chứng từ,Đối tượng,Mã số thuế,Diễn giải,Giá trị chưa thuế,Thuế suất (%),"
            "Tiền thuế GTGT\r\n"
            "2025-01-10,HDBH2501001,\"Công ty An Bình, chi nhánh \"\"Bắc\"\"\",0101234567,"
            "\"Bán hàng, giao tận nơi\",1500000.0,10,150000.0\r\n"
            "2025-01-11,PKT2501001,,,Thu khác,0,0,30000.0\r\n"
            "2025-01-12,HBTL2501001,,,(Điều chỉnh giảm) ,-1500000.0,10,-150000.0\r\n"
            "2025-01-13,HDBH2501002,,,,1e+16,10,0.5\r\n")
            .toUtf8();
    EXPECT_EQ(read_all(path), expected);

    vat_report::export_csv({}, path);  // replaced by the header alone
    EXPECT_EQ(read_all(path), expected.left(expected.indexOf("\r\n") + 2));
    EXPECT_THROW(vat_report::export_csv(rows, tmp.path("no/such/folder/x.csv")), std::exception);
}

TEST_F(VatListing, ReferenceXmlWholeFile) {
    book(conn, "HDBH", "HDBH2501001", "2025-01-10", {{"131", "511", 1000000}, {"131", "3331", 100000}}, customer,
         QString("Bán <hàng> & dịch vụ\ndòng 2"));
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
                             "    <SoHoaDon>HDBH2501001</SoHoaDon>\r\n"
                             "    <NgayHoaDon>2025-01-10</NgayHoaDon>\r\n"
                             "    <TenNguoiMua>Công ty An Bình, chi nhánh \"Bắc\"</TenNguoiMua>\r\n"
                             "    <MSTNguoiMua>0101234567</MSTNguoiMua>\r\n"
                             "    <DienGiai>Bán &lt;hàng&gt; &amp; dịch vụ\r\ndòng 2</DienGiai>\r\n"
                             "    <DoanhSoChuaThue>1000000</DoanhSoChuaThue>\r\n"
                             "    <ThueSuat>10</ThueSuat>\r\n"
                             "    <ThueGTGT>100000</ThueGTGT>\r\n"
                             "  </HoaDon>\r\n"
                             "  <HoaDon stt=\"2\">\r\n"
                             "    <SoHoaDon>HBTL2501001</SoHoaDon>\r\n"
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
    EXPECT_EQ(read_all(path).split('\n').size(), 4 + 10 * 2 + 1);  // one more: the line break in a text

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
    VatListingRow row{"2025-03-07", "PNM2503001", "NCC", "", "Mua", 1000000, 8, 80000, false};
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
                      false};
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
    EXPECT_EQ(texts["TenNguoiBan"], "NCC");
    EXPECT_EQ(texts["MSTNguoiBan"], "");  // nothing left: written empty
    EXPECT_EQ(texts["DienGiai"], "Muahàng\tlô A" + smile + " & <ok>");
    EXPECT_TRUE(bytes.contains("<MSTNguoiBan />"));
}

}  // namespace

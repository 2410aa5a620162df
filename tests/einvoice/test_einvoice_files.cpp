// Choosing the reader by file name, the portal's ZIP archives, invoice dates,
// and the unit price and VAT share a booked line takes.
#include "einvoice/einvoice_import.h"
#include "einvoice_files.h"
#include "support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace einvoice_import;

QByteArray invoice_named(const QString& line_name) {
    einvoice_files::Invoice inv;
    inv.lines = {{line_name, "Cái", "1", "100", "10%", "100"}};
    return einvoice_files::xml(inv);
}

class EInvoiceFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString message(const QString& file) {
        return testing_support::refusal_message([&] { parse_invoice_file(file); });
    }
};

TEST_F(EInvoiceFiles, TheNameAloneChoosesTheReader) {
    // The same XML under each name: the XML reader reads it, the others
    // refuse it with their own first words.
    const std::pair<const char*, const char*> cases[] = {{"HoaDon.PDF", "Không mở được file PDF: "},
                                                         {"hoadon.pdf", "Không mở được file PDF: "},
                                                         {"a.xml.zip", "File không phải .zip hợp lệ: "},
                                                         {"a.pdf.xml", ""},
                                                         {"a.txt", ""},
                                                         {"khong_duoi", ""},
                                                         {"a.zip ", ""},
                                                         {"HD.XML", ""}};
    for (const auto& [name, start] : cases) {
        einvoice_files::write(path(name), invoice_named("Bút"));
        const QString got = message(path(name));
        if (QString(start).isEmpty())
            EXPECT_EQ(got, "") << name;
        else
            EXPECT_TRUE(got.startsWith(start)) << name << ": " << got.toStdString();
    }
}

TEST_F(EInvoiceFiles, AnArchiveGivesItsRootInvoiceXmlElseItsFirstXml) {
    struct Case {
        std::vector<QString> members;  // in directory order, each holding a line named after it
        QString read;
    };
    const Case cases[] = {
        {{"invoice.html", "Invoice.XML", "bg.png"}, "Invoice.XML"},
        {{"a.xml", "invoice.xml"}, "invoice.xml"},
        {{"a.xml", "x/invoice.xml"}, "a.xml"},
        {{"hoadon/", "hoadon/b.xml", "c.xml"}, "hoadon/b.xml"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<QString, QByteArray>> members;
        for (const QString& m : c.members) members.emplace_back(m, m.endsWith("/") ? QByteArray() : invoice_named(m));
        einvoice_files::write_zip(path("hd.zip"), members);
        const ParsedInvoice p = parse_invoice_file(path("hd.zip"));
        EXPECT_EQ(p.lines.at(0).name, c.read);
    }
}

TEST_F(EInvoiceFiles, AnArchiveWithoutInvoiceXmlIsRefused) {
    einvoice_files::write_zip(path("hd.zip"), {{"invoice.html", "<html/>"}, {"bg.png", "PNG"}});
    EXPECT_EQ(
        message(path("hd.zip")),
        "Không tìm thấy file XML hóa đơn nào bên trong file .zip này. Đây có đúng là file tải về từ trang tra cứu "
        "hóa đơn điện tử (hoadondientu.gdt.gov.vn) không?");
    einvoice_files::write(path("text.zip"), "không phải zip");
    EXPECT_TRUE(message(path("text.zip")).startsWith("File không phải .zip hợp lệ: "));
    einvoice_files::write_zip(path("bad.zip"), {{"invoice.xml", "<HDon>"}});
    EXPECT_TRUE(message(path("bad.zip")).startsWith("File không phải XML hợp lệ: "));
    EXPECT_THROW(parse_invoice_file(path("missing.zip")), InvoiceFileError);
}

TEST_F(EInvoiceFiles, AFileOrArchiveMemberIsReadUnderACap) {
    // Beyond the cap by one byte (the member packs to almost nothing).
    QByteArray big = invoice_named("Bút");
    big.insert(big.indexOf("<HDon>"), QByteArray(FILE_SIZE_LIMIT + 1 - big.size(), ' '));
    einvoice_files::write_zip(path("big.zip"), {{"invoice.xml", big}});
    EXPECT_EQ(message(path("big.zip")), "File invoice.xml trong file big.zip quá lớn (trên 32 MB), không đọc được.");
    for (const char* name : {"big.xml", "big.pdf"}) {
        einvoice_files::write(path(name), big);
        EXPECT_EQ(message(path(name)), QString("File %1 quá lớn (trên 32 MB), không đọc được.").arg(name));
    }
    // At the cap the file is read.
    big.remove(big.indexOf("<HDon>") - 1, 1);
    einvoice_files::write(path("hd.xml"), big);
    EXPECT_EQ(parse_invoice_file(path("hd.xml")).lines.at(0).name, "Bút");
}

TEST(EInvoiceDates, NormalisedToTheStoredForm) {
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {"2024-03-05", "2024-03-05"},
        {" 5/3/2024 ", "2024-03-05"},
        {"05/03/2024", "2024-03-05"},
        {"2024-03-05T00:00:00", "2024-03-05"},
        {"2024-03-05T10:15:30+07:00", "2024-03-05"},
        {"2024-13-45", "2024-13-45"},  // no calendar check here
        {"31/02/2024", "2024-02-31"},
        {"2024-3-5", std::nullopt},
        {"2024/03/05", std::nullopt},
        {"05-03-2024", std::nullopt},
        {"20240305", std::nullopt},
        {"2024-03-05 10:15", std::nullopt},
        {"2024-03-05t10:15", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(normalize_invoice_date(raw), expected) << raw.value_or("<none>").toStdString();
    // A date that does not exist is no date where one is stored.
    EXPECT_EQ(calendar_invoice_date("31/02/2024"), std::nullopt);
    EXPECT_EQ(calendar_invoice_date("2024-13-45"), std::nullopt);
    EXPECT_EQ(calendar_invoice_date("29/2/2024"), "2024-02-29");
}

ParsedInvoiceLine amount_line(double amount, double rate, double quantity = 1, double unit_price = 0) {
    ParsedInvoiceLine l;
    l.name = "x";
    l.amount = amount;
    l.vat_rate = rate;
    l.quantity = quantity;
    l.unit_price = unit_price;
    return l;
}

TEST(EInvoiceBookingFigures, UnitPriceFromTheAmountWhenItCan) {
    EXPECT_DOUBLE_EQ(effective_unit_price(amount_line(324074, 8, 50, 6481)), 6481.48);
    EXPECT_EQ(effective_unit_price(amount_line(100000, 0, 0, 2000)), 2000);
    EXPECT_EQ(effective_unit_price(amount_line(0, 0, 3, 0)), 0);
    EXPECT_EQ(effective_unit_price(amount_line(-50000, 0, 2, 25000)), 25000);
}

TEST(EInvoiceBookingFigures, TheStatedVatIsSharedOverEachRatesLines) {
    using Summary = std::optional<std::vector<TaxSummaryEntry>>;
    struct Case {
        const char* what;
        std::vector<ParsedInvoiceLine> lines;
        Summary summary;
        std::optional<std::vector<double>> shares;
    };
    const Case cases[] = {
        {"worked example",
         {amount_line(324074, 8), amount_line(100000, 8), amount_line(50000, 10)},
         std::vector<TaxSummaryEntry>{{8, 424074, 33926}, {10, 50000, 5000}},
         std::vector<double>{25926, 8000, 5000}},
        {"no summary", {amount_line(100, 10)}, std::nullopt, std::nullopt},
        {"empty summary", {amount_line(100, 10)}, std::vector<TaxSummaryEntry>{}, std::nullopt},
        {"one line takes the whole tax",
         {amount_line(100, 10)},
         std::vector<TaxSummaryEntry>{{10, 100, 10.4}},
         std::vector<double>{10.4}},
        {"ties to even",
         {amount_line(1250, 5), amount_line(1350, 5), amount_line(1, 5)},
         std::vector<TaxSummaryEntry>{{5, 0, 200}},
         std::vector<double>{62, 68, 70}},
        {"last line may go below zero",
         {amount_line(1000, 10), amount_line(10, 10)},
         std::vector<TaxSummaryEntry>{{10, 0, 50}},
         std::vector<double>{100, -50}},
        {"a later row of a rate replaces the earlier",
         {amount_line(100, 10), amount_line(100, 10)},
         std::vector<TaxSummaryEntry>{{10, 0, 1000}, {10, 0, 2000}},
         std::vector<double>{10, 1990}},
        {"a rate without lines is dropped, a line without a rate gets 0",
         {amount_line(100, 10), amount_line(100, 8)},
         std::vector<TaxSummaryEntry>{{5, 0, 7}, {10, 0, 10}},
         std::vector<double>{10, 0}},
        {"rate 0",
         {amount_line(100, 0), amount_line(50, 0)},
         std::vector<TaxSummaryEntry>{{0, 150, 0}},
         std::vector<double>{0, 0}},
        {"no lines", {}, std::vector<TaxSummaryEntry>{{10, 0, 5}}, std::vector<double>{}},
    };
    for (const Case& c : cases) EXPECT_EQ(allocate_line_vat(c.lines, c.summary), c.shares) << c.what;
}

}  // namespace

// The VAT listing and settlement reports and their host.
#include "books_support.h"
#include "core/app_clock.h"
#include "support.h"
#include "ui/reports/report_model.h"
#include "ui/tax/tax_reports_tab.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace testing_support;

namespace {

// Reads the reports through their models, after finish_load has completed the load, and the
// dialogs through the scripted prompts.
class TaxReports : public DbTest {
protected:
    void SetUp() override { app_clock::set_today(QDate(2025, 3, 31)); }
    static QStringList row(const ui::ReportModel* m, int r) {
        QStringList out;
        for (int c = 0; c < m->columnCount(); ++c) out << m->text(r, c);
        return out;
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(TaxReports, ListingRowsTotalsAndExportNames) {
    const qint64 k = add_partner(conn, "KH1", "Khách K", QString("0312345678"));
    const qint64 sale = book(conn, "HDBH", "HDBH2503001", "2025-03-07",
                             {{"131", "511", 1000000}, {"131", "3331", 100000}}, k, QString("Bán hàng"));
    // The invoice date differs from the voucher date so that the two date columns can be told
    // apart, and the number has leading zeros that must survive into the listing.
    db::exec(conn,
             "UPDATE vouchers SET invoice_no='0000125', invoice_serial='1C25THP', invoice_date='2025-03-06' "
             "WHERE id=?",
             {sale});
    // A sales return debits 521 and 3331, the reverse side of a sale, so its value and its VAT are
    // listed as negative amounts.
    book(conn, "HBTL", "HBTL2503001", "2025-03-20", {{"521", "131", 200000}, {"3331", "131", 20000}}, k);
    // 1 on 5 would be 20% as a plain quotient, but 10% of 5 is 0.5, which rounds to 1. The row
    // must still read 10%.
    book(conn, "HDBH", "HDBH2503002", "2025-03-21", {{"131", "711", 5}, {"131", "3331", 1}});

    ui::VatListingReport output(conn, "output");
    output.finish_load();
    // With today fixed at 31 March the listing starts on 28 February, which takes in the three
    // vouchers of March.
    EXPECT_EQ(output.from_date->date(), QDate(2025, 2, 28));
    EXPECT_EQ(output.title, "BẢNG KÊ HÓA ĐƠN GTGT ĐẦU RA");
    QStringList headers;
    for (int c = 0; c < output.model->columnCount(); ++c)
        headers << output.model->headerData(c, Qt::Horizontal).toString();
    // The partner's tax code is a column of its own, kept as text.
    EXPECT_EQ(headers, QStringList({"Ngày CT", "Số CT", "Ký hiệu HĐ", "Số HĐ", "Ngày HĐ", "Đối tượng", "MST",
                                    "Diễn giải", "Giá trị chưa thuế", "Thuế suất", "Tiền thuế GTGT", "Ghi chú"}));
    ASSERT_EQ(output.model->rowCount(), 3);
    // Booked the day after its invoice, in the same month: no note.
    EXPECT_EQ(row(output.model, 0),
              QStringList({"07/03/2025", "HDBH2503001", "1C25THP", "0000125", "06/03/2025", "Khách K", "0312345678",
                           "Bán hàng", "1,000,000", "10%", "100,000", ""}));
    // Without an invoice date the column shows the voucher's date. The empty description leaves
    // just the prefix with its trailing space, and the rate stays positive.
    EXPECT_EQ(row(output.model, 1),
              QStringList({"20/03/2025", "HBTL2503001", "", "", "20/03/2025", "Khách K", "0312345678",
                           "(Điều chỉnh giảm) ", "-200,000", "10%", "-20,000", ""}));
    // Goods on other income carry their VAT as goods on revenue do.
    EXPECT_EQ(row(output.model, 2)[9], "10%");
    // Returns reduce both totals: 1,000,000 - 200,000 + 5 = 800,005 and 100,000 - 20,000 + 1 =
    // 80,001.
    EXPECT_EQ(output.summary_label->text(), "Tổng giá trị chưa thuế: 800,005    Tổng tiền thuế GTGT: 80,001");

    // A kind that is neither word is taken as the input listing, in its title and its file names.
    // It has no rows because nothing was booked on 1331.
    ui::VatListingReport misspelt(conn, "inptu");
    misspelt.finish_load();
    EXPECT_EQ(misspelt.title, "BẢNG KÊ HÓA ĐƠN GTGT ĐẦU VÀO");
    EXPECT_EQ(misspelt.model->rowCount(), 0);
    EXPECT_EQ(misspelt.summary_label->text(), "Tổng giá trị chưa thuế: 0    Tổng tiền thuế GTGT: 0");
    // No answer is scripted, so the export ends at the file dialog, and the last prompt holds the
    // suggested file name.
    misspelt.export_pdf();
    EXPECT_EQ(prompts.last()->text, "bang_ke_gtgt_dau_vao.pdf");
    misspelt.export_excel();
    EXPECT_EQ(prompts.last()->text, "bang_ke_gtgt_dau_vao.xlsx");

    output.set_fiscal_year(2024);
    output.finish_load();
    EXPECT_EQ(output.from_date->date(), QDate(2024, 1, 1));
    EXPECT_EQ(output.to_date->date(), QDate(2024, 12, 31));
    EXPECT_EQ(output.model->rowCount(), 0);
}

TEST_F(TaxReports, SettlementLines) {
    struct Case {
        std::vector<Line> lines;
        // Label and amount of each line in turn, flattened into one list.
        QStringList expected;
    };
    // Nothing booked, then equal amounts, where 500 - 500 = 0 reads as payable and not as carried
    // forward, then 2,000,000 - 3,500,000, where 1,500,000 is carried forward. Output VAT booked
    // without any revenue adds the line for an unclear rate.
    const std::vector<Case> cases{
        {{},
         {"Thuế GTGT đầu ra", "0", "Thuế GTGT đầu vào được khấu trừ", "0",
          "Thuế GTGT còn được khấu trừ kỳ trước chuyển sang", "0", "Thuế GTGT còn phải nộp", "0"}},
        {{{"131", "3331", 500}, {"1331", "331", 500}},
         {"Thuế GTGT đầu ra", "500", "Thuế GTGT đầu vào được khấu trừ", "500",
          "Thuế GTGT còn được khấu trừ kỳ trước chuyển sang", "0", "Thuế GTGT còn phải nộp", "0",
          "Thuế GTGT đầu ra chưa rõ thuế suất", "500"}},
        {{{"131", "3331", 2000000}, {"1331", "331", 3500000}},
         {"Thuế GTGT đầu ra", "2,000,000", "Thuế GTGT đầu vào được khấu trừ", "3,500,000",
          "Thuế GTGT còn được khấu trừ kỳ trước chuyển sang", "0", "Thuế GTGT còn được khấu trừ chuyển kỳ sau",
          "1,500,000", "Thuế GTGT đầu ra chưa rõ thuế suất", "2,000,000"}},
    };
    int day = 0;
    for (const Case& c : cases) {
        // Each case has a day of its own, so its range holds no other case's bookings. The order
        // matters too: the case that leaves a credit comes last, or a later one would show it as
        // carried in.
        const QDate date(2025, 1, ++day);
        if (!c.lines.empty()) book(conn, "X", "X", date.toString(Qt::ISODate), c.lines);
        ui::VatSettlementReport report(conn);
        report.from_date->setDate(date);
        report.to_date->setDate(date);
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
        QStringList got;
        for (int r = 0; r < report.model->rowCount(); ++r) got << report.model->text(r, 0) << report.model->text(r, 1);
        EXPECT_EQ(got, c.expected);
    }
    // Only a sales return: negative output VAT, carried forward positive,
    // with January's credit.
    book(conn, "HBTL", "TL", "2025-02-01", {{"521", "131", 1000}, {"3331", "131", 100}});
    ui::VatSettlementReport report(conn);
    // From 1 February on, the January bookings lie before the range and reach the report as the
    // credit carried in.
    report.from_date->setDate(QDate(2025, 2, 1));
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    report.finish_load();
    EXPECT_EQ(report.model->text(0, 1), "-100");
    EXPECT_EQ(report.model->text(2, 1), "1,500,000");
    EXPECT_EQ(report.model->text(3, 0), "Thuế GTGT còn được khấu trừ chuyển kỳ sau");
    // -100 of output VAT less the 1,500,000 carried in is -1,500,100, shown without its sign under
    // the label for a credit.
    EXPECT_EQ(report.model->text(3, 1), "1,500,100");
    report.export_excel();
    EXPECT_EQ(prompts.last()->text, "tong_hop_thue_gtgt.xlsx");
}

TEST_F(TaxReports, HostHoldsTheThreeReportsAndForwardsTheYear) {
    ui::TaxReportsTab host(conn);
    ASSERT_TRUE(host.note_label);  // above the pages
    EXPECT_TRUE(host.note_label->text().contains("<b>Kê khai hóa đơn GTGT</b>"));
    QStringList labels;
    for (int i = 0; i < host.sub_tabs->count(); ++i) labels << host.sub_tabs->tabText(i);
    EXPECT_EQ(labels, QStringList({"Bảng kê hóa đơn GTGT đầu ra", "Bảng kê hóa đơn GTGT đầu vào",
                                   "Tổng hợp thuế GTGT phải nộp"}));
    ASSERT_EQ(host.sub_widgets.size(), 3u);
    host.set_fiscal_year(2025);
    // The host must pass the year on to each page, including those not opened yet, so the period
    // is read from the frames themselves.
    for (QWidget* w : host.sub_widgets) {
        auto* frame = dynamic_cast<ui::ReportFrame*>(w);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->period(), std::make_pair(QString("2025-01-01"), QString("2025-12-31")));
    }
    // The tab label alone would not show a page built with the wrong kind, so the second page's
    // kind is checked as well.
    EXPECT_EQ(dynamic_cast<ui::VatListingReport*>(host.sub_widgets[1])->kind, "input");
}

}  // namespace

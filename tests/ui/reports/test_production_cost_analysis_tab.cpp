// The cost balance, unit-cost, element and profitability reports of
// production, driven through the real widgets over a year posted through the
// production and trading engines.
#include "core/app_clock.h"
#include "production_cost_books.h"
#include "report_exports.h"
#include "report_texts.h"
#include "table_texts.h"
#include "ui/reports/production_cost_analysis_tab.h"
#include "ui/widgets/prompts.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using testing_support::all_rows;

using Make = std::function<std::unique_ptr<ui::ReportFrame>(db::Connection&)>;

// Gives a factory instead of a report, so the cases can be listed before any widget exists; the
// report is built on the fixture's connection when the test calls it. Report needs a constructor
// that takes just the connection.
template <class Report>
Make make() {
    return [](db::Connection& conn) { return std::make_unique<Report>(conn); };
}
// The lambda copies the pointers, not the characters they point to, so the arguments must outlive
// the returned factory. The callers below pass string literals, which do.
Make element_sheet(const char* element, const char* title, const char* file) {
    return [=](db::Connection& conn) {
        return std::make_unique<ui::ElementAllocationReport>(conn, element, QString::fromUtf8(title),
                                                             QString::fromUtf8(file));
    };
}

// Today is 15 March 2025.
class ProductionCostScreens : public testing_support::ProductionCostBooks {
protected:
    // The clock is fixed before the base class builds its books, so that anything in there that
    // asks for today already gets the fixed date.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        ProductionCostBooks::SetUp();
    }
    // Without the reset the fixed date would stay set for tests that run later in the same
    // process.
    void TearDown() override { app_clock::reset(); }
    // Does what a user does: sets both dates, then presses the filter button, which starts the
    // load. The rows are read off the GUI thread, so finish_load has to come before a test looks
    // at the model or the label.
    static void filter(ui::ReportFrame& report, const QDate& from, const QDate& to) {
        report.from_date->setDate(from);
        report.to_date->setDate(to);
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }

    // Stands in for the dialogs during the whole test: it records what was asked, and the export
    // test reads the proposed file names from it.
    ui::ScriptedPrompts prompts;
};

// One table covers all the reports. The same costs reappear from case to case, so the figures can
// be checked against one another: a change in the posted books has to be carried through several
// cases.
TEST_F(ProductionCostScreens, EachReportShowsTheFiscalYear) {
    // LSX1 collects 500,000 material, 200,000 labour and 60,000 overhead, 760,000 in all; less
    // 50,000 returned, 710,000 goes into stock, or 71,000 for each of 10 units. The cost lines add
    // up to 1,260,000 but the element summary to 1,165,000: the lines leave out the 50,000 return
    // and include the 45,000 that LSX3-DD takes from account 154.
    const struct {
        Make make;
        // A row is its cell texts joined by "|", in the order of the headers. An order with
        // nothing received has unit cost 0 instead of a division by zero, as LSX2 shows. By
        // product, costs of unfinished orders count too: TP02 has 130,000 + 180,000 + 45,000 =
        // 355,000 over 5 units, so 71,000.
        QStringList headers, rows;
        // The label under the table, then the title and PDF name of the export. Shares are rounded
        // one by one, so they need not add up to 100: 69.5 + 19.7 + 8.6 + 2.1 gives 99.9.
        QString label, title, pdf_name;
    } cases[] = {
        {make<ui::CostBalanceReport>(),
         {"Lệnh SX", "Mã SP", "Tên SP", "Dư đầu (154)", "CP phát sinh", "NVL trả lại", "Giá trị TP nhập kho",
          "Dư cuối (154)"},
         {"LSX1|TP01|Bàn gỗ|0|760,000|50,000|710,000|0", "LSX10|TP01|Bàn gỗ|0|100,000|0|100,000|0",
          "LSX2|TP02|Ghế|0|130,000|0|0|130,000", "LSX3|TP02|Ghế|0|180,000|0|180,000|0",
          "LSX3-DD|TP02|Ghế|0|45,000|0|0|45,000"},
         "Số lệnh sản xuất có phát sinh: 5",
         "BẢNG CÂN ĐỐI GIÁ THÀNH SẢN PHẨM",
         "bang_can_doi_gia_thanh_sp.pdf"},
        // Forms I and II show the whole collected cost under its own name.
        {make<ui::CostAnalysisByOrderReport>(),
         {"Lệnh SX", "Mã SP", "Tên SP", "Tổng chi phí", "SL nhập kho", "Giá thành đơn vị"},
         {"LSX1|TP01|Bàn gỗ|710,000|10.00|71,000", "LSX10|TP01|Bàn gỗ|100,000|3.00|33,333",
          "LSX2|TP02|Ghế|130,000|0.00|0", "LSX3|TP02|Ghế|180,000|5.00|36,000", "LSX3-DD|TP02|Ghế|45,000|0.00|0"},
         "Số lệnh sản xuất: 5",
         "PHÂN TÍCH GIÁ THÀNH (MẪU I) - THEO LỆNH SẢN XUẤT",
         "phan_tich_gia_thanh_mau1.pdf"},
        {make<ui::CostAnalysisByProductReport>(),
         {"Mã SP", "Tên SP", "Số lệnh SX", "Tổng chi phí", "SL nhập kho", "Giá thành đơn vị BQ"},
         {"TP01|Bàn gỗ|2|810,000|13.00|62,308", "TP02|Ghế|3|355,000|5.00|71,000"},
         "Số sản phẩm: 2",
         "PHÂN TÍCH GIÁ THÀNH (MẪU II) - THEO SẢN PHẨM",
         "phan_tich_gia_thanh_mau2.pdf"},
        {make<ui::CostAnalysisByMonthReport>(),
         {"Tháng", "Chi phí NVL", "SL nhập kho", "Giá thành đơn vị BQ"},
         {"2025-01|510,000|10.00|51,000", "2025-02|100,000|3.00|33,333", "2025-03|200,000|5.00|40,000"},
         "Số tháng có phát sinh: 3",
         "PHÂN TÍCH GIÁ THÀNH (MẪU III) - THEO THÁNG",
         "phan_tich_gia_thanh_mau3.pdf"},
        {element_sheet("labor", "BẢNG PHÂN BỔ TIỀN LƯƠNG", "bang_phan_bo_tien_luong.pdf"),
         {"Ngày", "Số CT", "Lệnh SX", "Sản phẩm", "Diễn giải", "Số tiền"},
         {"15/01/2025|CP1|LSX2|TP02 - Ghế|Lương tổ 2|30,000", "20/01/2025|CP2|LSX1|TP01 - Bàn gỗ|Lương tổ 1|200,000"},
         "Tổng cộng: 230,000",
         "BẢNG PHÂN BỔ TIỀN LƯƠNG",
         "bang_phan_bo_tien_luong.pdf"},
        {element_sheet("overhead", "BẢNG PHÂN BỔ CHI PHÍ SẢN XUẤT CHUNG", "bang_phan_bo_cp_sxc.pdf"),
         {"Ngày", "Số CT", "Lệnh SX", "Sản phẩm", "Diễn giải", "Số tiền"},
         {"25/01/2025|PB1|LSX1|TP01 - Bàn gỗ|Khấu hao|60,000", "25/01/2025|PB1|LSX2|TP02 - Ghế|Khấu hao|40,000"},
         "Tổng cộng: 100,000",
         "BẢNG PHÂN BỔ CHI PHÍ SẢN XUẤT CHUNG",
         "bang_phan_bo_cp_sxc.pdf"},
        // Each cost once, with its own amount; the return is no line.
        {make<ui::CostDetailByElementReport>(),
         {"Ngày", "Số CT", "Yếu tố", "Lệnh SX", "Sản phẩm", "TK đối ứng", "Số tiền"},
         {"05/01/2025|XK1|Nguyên vật liệu trực tiếp|LSX1|TP01 - Bàn gỗ|152|500,000",
          "15/01/2025|XK2|Nguyên vật liệu trực tiếp|LSX2|TP02 - Ghế|152|60,000",
          "15/01/2025|CP1|Nhân công trực tiếp|LSX2|TP02 - Ghế|334|30,000",
          "20/01/2025|CP2|Nhân công trực tiếp|LSX1|TP01 - Bàn gỗ|334|200,000",
          "25/01/2025|PB1|Sản xuất chung|LSX1|TP01 - Bàn gỗ|214|60,000",
          "25/01/2025|PB1|Sản xuất chung|LSX2|TP02 - Ghế|214|40,000",
          "03/02/2025|XK3|Nguyên vật liệu trực tiếp|LSX10|TP01 - Bàn gỗ|152|100,000",
          "01/03/2025|XK4|Nguyên vật liệu trực tiếp|LSX3|TP02 - Ghế|152|200,000",
          "05/03/2025|CP3|Chi phí khác|LSX3|TP02 - Ghế|111|25,000",
          "10/03/2025|NTP3|Chi phí khác|LSX3-DD|TP02 - Ghế|154|45,000"},
         "Tổng chi phí: 1,260,000",
         "CHI TIẾT PHÁT SINH YẾU TỐ CHI PHÍ THEO TÀI KHOẢN",
         "chi_tiet_yeu_to_cp_theo_tk.pdf"},
        {make<ui::CostByElementReport>(),
         {"Yếu tố chi phí", "Số tiền", "Tỷ trọng"},
         {"Nguyên vật liệu trực tiếp|810,000|69.5%", "Nhân công trực tiếp|230,000|19.7%", "Sản xuất chung|100,000|8.6%",
          "Chi phí khác|25,000|2.1%"},
         "Tổng cộng: 1,165,000",
         "TỔNG HỢP PHÁT SINH CHI PHÍ THEO YẾU TỐ",
         "tong_hop_cp_theo_yeu_to.pdf"},
        {make<ui::ProfitabilityByProductReport>(),
         {"Mã SP", "Tên SP", "SL bán", "Doanh thu", "Giá vốn sản xuất", "Lãi gộp"},
         {"TP01|Bàn gỗ|5.00|470,000|355,000|115,000", "TP02|Ghế|2.00|100,000|72,000|28,000"},
         "Tổng lãi gộp: 143,000",
         "PHÂN TÍCH HIỆU QUẢ KINH DOANH CHO TỪNG SẢN PHẨM",
         "phan_tich_hqkd_tung_sp.pdf"},
    };
    for (const auto& c : cases) {
        // Puts the report's title into every failure message of this round, since the checks below
        // are the same lines for all cases.
        SCOPED_TRACE(c.title.toStdString());
        std::unique_ptr<ui::ReportFrame> report = c.make(conn);
        // Lets the load started by the construction end before the year is changed.
        report->finish_load();
        // The default period runs from the same day one month back up to today, here 15 February
        // to 15 March.
        EXPECT_EQ(report->period(), std::make_pair(QString("2025-02-15"), QString("2025-03-15")));
        report->set_fiscal_year(2025);
        report->finish_load();
        EXPECT_EQ(report->period(), std::make_pair(QString("2025-01-01"), QString("2025-12-31")));
        EXPECT_EQ(testing_support::headers(report->model), c.headers);
        EXPECT_EQ(all_rows(*report), c.rows);
        // The label is a pointer that may be null, so the test stops here before the next line
        // reads through it.
        ASSERT_TRUE(report->summary_label);
        EXPECT_EQ(report->summary_label->text(), c.label);
        const ui::ReportExport spec = report->shown_export();
        EXPECT_EQ(spec.title, c.title);
        EXPECT_EQ(spec.pdf_name, c.pdf_name);
        // QString::replace changes the string it is called on, hence the copy. The Excel name is
        // the PDF name with the other extension.
        EXPECT_EQ(spec.xlsx_name, QString(c.pdf_name).replace(".pdf", ".xlsx"));
    }
}

TEST_F(ProductionCostScreens, FilterShowsAnEmptyPeriodAndItsZeros) {
    ui::CostByElementReport elements(conn);
    filter(elements, QDate(2024, 1, 1), QDate(2024, 12, 31));
    // With a total of zero the shares are 0.0%, not a division by zero, and the four elements keep
    // their rows even when nothing was posted.
    EXPECT_EQ(all_rows(elements), QStringList({"Nguyên vật liệu trực tiếp|0|0.0%", "Nhân công trực tiếp|0|0.0%",
                                               "Sản xuất chung|0|0.0%", "Chi phí khác|0|0.0%"}));
    EXPECT_EQ(elements.summary_label->text(), "Tổng cộng: 0");
    // A return alone: the material and the total go negative, the share
    // is still the amount over that total.
    filter(elements, QDate(2025, 1, 26), QDate(2025, 1, 28));
    // The return of 50,000 is the one posting in these three days: -50,000 over a total of -50,000
    // is 100.0%.
    EXPECT_EQ(all_rows(elements).first(), "Nguyên vật liệu trực tiếp|-50,000|100.0%");
    EXPECT_EQ(elements.summary_label->text(), "Tổng cộng: -50,000");

    ui::CostBalanceReport balance(conn);
    filter(balance, QDate(2024, 1, 1), QDate(2024, 12, 31));
    // Unlike the element summary, the balance has no fixed rows, so an empty period leaves the
    // table empty and the count at 0.
    EXPECT_EQ(balance.model->rowCount(), 0);
    EXPECT_EQ(balance.summary_label->text(), "Số lệnh sản xuất có phát sinh: 0");
    ui::CostAnalysisByMonthReport months(conn);
    filter(months, QDate(2024, 12, 1), QDate(2024, 12, 31));  // LSX0: started, nothing on it
    // An order that merely started in a month is enough to give that month a row; nothing was
    // received, so its unit cost is 0.
    EXPECT_EQ(all_rows(months), QStringList({"2024-12|0|0.00|0"}));
    EXPECT_EQ(months.summary_label->text(), "Số tháng có phát sinh: 1");

    // A sale that made a loss (its revenue line lowered by hand) shows it
    // with its sign.
    ui::ProfitabilityByProductReport profit(conn);
    // Changes the posted line directly, after the report was built. The filter press below reads
    // the books again, so the new amount is what gets shown.
    db::exec(conn,
             "UPDATE journal_lines SET amount = 50000 WHERE credit_account = '511' "
             "AND voucher_id = (SELECT id FROM vouchers WHERE voucher_no = 'HD2')");
    filter(profit, QDate(2025, 3, 1), QDate(2025, 3, 31));
    // The cost of the 2 units stays 72,000, so 50,000 - 72,000 gives -22,000. March holds the TP02
    // sale alone, which makes the total the same figure.
    EXPECT_EQ(all_rows(profit), QStringList({"TP02|Ghế|2.00|50,000|72,000|-22,000"}));
    EXPECT_EQ(profit.summary_label->text(), "Tổng lãi gộp: -22,000");
}

TEST_F(ProductionCostScreens, AllocationSheetExportsUnderItsOwnTitleAndName) {
    ui::ElementAllocationReport sheet(conn, "overhead", QStringLiteral("BẢNG PHÂN BỔ CHI PHÍ SẢN XUẤT CHUNG"),
                                      QStringLiteral("bang_phan_bo_cp_sxc.pdf"));
    // The element picks the costs the sheet lists; the title and file name are passed separately
    // and have to be kept in step with it by the caller.
    EXPECT_EQ(sheet.element, "overhead");
    filter(sheet, QDate(2025, 1, 1), QDate(2025, 1, 31));
    testing_support::export_both(sheet, prompts, tmp.path("sxc.xlsx"), tmp.path("sxc.pdf"));
    // The entries 0 and 2 are read next, so a shorter list must end the test here.
    ASSERT_GE(prompts.asked.size(), 4u);
    // The first prompt proposes the Excel name, derived from the PDF name given to the
    // constructor; the third proposes the PDF name itself.
    EXPECT_EQ(prompts.asked[0].text, "bang_phan_bo_cp_sxc.xlsx");
    EXPECT_EQ(prompts.asked[2].text, "bang_phan_bo_cp_sxc.pdf");
    EXPECT_TRUE(QFileInfo::exists(tmp.path("sxc.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(tmp.path("sxc.pdf")));
}

}  // namespace

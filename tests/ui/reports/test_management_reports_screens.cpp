// The management reports of the financial statements host, driven through
// their widgets on vouchers posted through the real engines: cash, a sales
// invoice by department, expenses and a production order finished.
#include "core/app_clock.h"
#include "core/db.h"
#include "export_file_reader.h"
#include "ledger/voucher_approval.h"
#include "production/production.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "ui/ledger/financial_statements_tab.h"
#include "ui/reports/management_reports_tab.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using testing_support::DbTest;
using voucher_approval::PostingLine;

namespace {

// Checks eight management reports against one small set of books, whose figures can be worked out
// by hand. SetUp buys stock and brings in cash in February, sells, collects, spends and finishes a
// production order in March, and sells at a loss in April. The main test runs a table of expected
// screens through the same steps: build, filter, compare, propose exports, then try ranges that
// hold nothing. rows_of() and headers_of() turn a table into strings joined by '|', so that one
// comparison covers it whole and a failure prints readable rows.
QStringList rows_of(const ui::ReportFrame& report) {
    QStringList out;
    for (int r = 0; r < report.model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < report.model->columnCount(); ++c) cells << report.model->text(r, c);
        out << cells.join('|');
    }
    return out;
}

// Reads the column titles from the model itself, in column order, to be compared as one list.
QStringList headers_of(const ui::ReportFrame& report) {
    QStringList out;
    for (int c = 0; c < report.model->columnCount(); ++c) out << report.model->headerData(c, Qt::Horizontal).toString();
    return out;
}

class ManagementReportScreens : public DbTest {
protected:
    void SetUp() override {
        // A day in mid-May keeps the default range, 15 April to 15 May, clear of all the vouchers,
        // so the tests have to set their own range to see them.
        app_clock::set_today(QDate(2025, 5, 15));
        // Before the range: 40,000,000 of cash, goods and material bought.
        post("PT", "T0", "2025-02-10", std::nullopt, {{"1111", "4111", 40000000}});
        // The account given here is the stock account the engines later credit: the sale of "HH01"
        // is booked 632/156 and the issue of "VT01" 154/152.
        const qint64 goods = item("HH01", "Bàn", "156");
        const qint64 steel = item("VT01", "Thép", "152");
        const qint64 product = item("TP01", "Tủ", "155");
        // The purchases fix the unit costs the expected figures rest on: 100,000 for the goods and
        // 20,000 for the steel. They must precede the sales and the issue that draw on them.
        inventory::record_import(conn, goods, "2025-02-01", 100, 100000, "331", "PN1", "Nhập hàng",
                                 {.partner_id = testing_support::any_partner(conn)});
        inventory::record_import(conn, steel, "2025-02-01", 100, 20000, "331", "PN2", "Nhập thép",
                                 {.partner_id = testing_support::any_partner(conn)});
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH1', 'Công ty An Phát', 'customer')");
        const qint64 customer = db::last_insert_id(conn);

        // March: a sale on credit, a collection, an expense, an order finished.
        trading_vouchers::sales_invoice(conn, goods, 10, 150000, 10, customer, "2025-03-05", "HD1",
                                        QStringLiteral("Bán hàng"), "131", QStringLiteral("Bán lẻ"));
        // Collects part of the March invoice: of 1,650,000 with tax, 650,000 stays open.
        post("PT", "PT1", "2025-03-10", QStringLiteral("Thu tiền khách hàng"), {{"1111", "131", 1000000}});
        post("PC", "PC1", "2025-03-12", std::nullopt, {{"6422", "1111", 250000}});
        production::create_order(conn, "LSX01", product, 4, "2025-03-01");
        // No other order exists in this database, so the query needs no condition.
        const qint64 order = db::scalar(conn, "SELECT id FROM production_orders").toLongLong();
        // 10 units of steel at 20,000 give 200,000; with the 100,000 of wages the order costs
        // 300,000, or 75,000 for each of the 4 pieces received. Both costs have to be booked
        // before the receipt, which takes its value from them.
        production::issue_material(conn, order, steel, 10, "2025-03-15", "PX1", "Xuất thép");
        production::add_order_cost(conn, order, "2025-03-16", 100000, "334", "CP1", "Lương", "labor");
        production::receive_finished_goods(conn, order, 4, "2025-03-20", "NTP1", "Nhập tủ");
        // April: a sale below cost without department.
        trading_vouchers::sales_invoice(conn, goods, 5, 80000, 10, testing_support::any_partner(conn), "2025-04-02",
                                        "HD2", QStringLiteral("Bán lỗ"));
    }
    // Releases the fixed day for the tests that follow.
    void TearDown() override { app_clock::reset(); }
    // The partner is worked out from the lines by partner_for(). A description of std::nullopt
    // ends up as an empty cell, as the row of PC1 shows.
    void post(const QString& type, const QString& no, const QString& date, const std::optional<QString>& description,
              std::vector<PostingLine> lines) {
        voucher_approval::submit_or_post(conn, type, no, date, description, testing_support::partner_for(conn, lines),
                                         lines, "admin");
    }
    // Returns the id by which the stock, sales and production calls refer to the item.
    qint64 item(const QString& code, const QString& name, const QString& account) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', ?)",
                 {code, name, account});
        return db::last_insert_id(conn);
    }
    // Sets both dates and then clicks, since the dates alone load nothing. After the return the
    // table and the summary belong to the new range.
    static void filter(ui::ReportFrame& report, const QDate& from, const QDate& to) {
        report.from_date->setDate(from);
        report.to_date->setDate(to);
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    ui::ScriptedPrompts prompts;
};

// What each screen shows for March and April, and the names it proposes.
struct Screen {
    // Names the case in the failure trace; it is not a text of the screen.
    const char* name;
    // Builds the report on the connection it is given. The result is a bare pointer that the
    // caller has to own.
    std::function<ui::ReportFrame*(db::Connection&)> make;
    QStringList headers;
    QStringList rows;
    QString summary;
    QString empty_summary;  // of a range without anything
    QString file;           // the stem of both exports
    QString title;
};

// Turns a report class into a factory, so that eight unrelated constructors fit into one table.
// The report is created with new and no parent; the test puts it into a unique_ptr at once.
template <class Report>
std::function<ui::ReportFrame*(db::Connection&)> maker() {
    return [](db::Connection& c) { return new Report(c); };
}

TEST_F(ManagementReportScreens, EveryScreenShowsItsRowsSummaryAndExportNames) {
    // Expected results for 1 March to 30 April. Sales are net of tax: 10 x 150,000 = 1,500,000 in
    // March and 5 x 80,000 = 400,000 in April, against costs of 1,000,000 and 500,000. Cash starts
    // at 40,000,000 and gains 1,000,000 - 250,000 = 750,000. Receivables include the tax:
    // 1,650,000 + 440,000 - 1,000,000 = 1,090,000. Stock falls by 1,500,000 sold and 200,000
    // issued and gains 300,000 finished.
    const Screen screens[] = {
        {"direct",
         maker<ui::CashFlowDirectReport>(),
         {"Chỉ tiêu", "Tiền vào", "Tiền ra", "Thuần"},
         {"I. Hoạt động kinh doanh|1,000,000|250,000|750,000", "II. Hoạt động đầu tư|0|0|0",
          "III. Hoạt động tài chính|0|0|0", "Tiền và tương đương tiền đầu kỳ|||40,000,000",
          "Ảnh hưởng của thay đổi tỷ giá hối đoái quy đổi ngoại tệ|||0",
          "Tiền và tương đương tiền cuối kỳ|||40,750,000"},
         "Lưu chuyển tiền thuần trong kỳ: 750,000    Chênh lệch đầu-cuối: 750,000",
         "Lưu chuyển tiền thuần trong kỳ: 0    Chênh lệch đầu-cuối: 0",
         "luu_chuyen_tien_te_truc_tiep",
         "BÁO CÁO LƯU CHUYỂN TIỀN TỆ (PHƯƠNG PHÁP TRỰC TIẾP)"},
        // Profit 150,000; receivables up 1,090,000; stock down 1,400,000
        // (goods sold, steel issued, the finished product received).
        {"indirect",
         maker<ui::CashFlowIndirectReport>(),
         {"Chỉ tiêu", "Số tiền"},
         {"Lợi nhuận trước thuế|150,000", "Khấu hao TSCĐ|0", "Tăng/giảm các khoản phải thu|-1,090,000",
          "Tăng/giảm hàng tồn kho|1,400,000", "Tăng/giảm các khoản phải trả|0",
          "Lưu chuyển tiền thuần từ hoạt động kinh doanh|460,000"},
         "Lưu chuyển tiền thuần từ HĐKD: 460,000",
         "Lưu chuyển tiền thuần từ HĐKD: 0",
         "luu_chuyen_tien_te_gian_tiep",
         "BÁO CÁO LƯU CHUYỂN TIỀN TỆ (PHƯƠNG PHÁP GIÁN TIẾP)"},
        {"expenses",
         maker<ui::ExpenseVoucherListingReport>(),
         {"Ngày CT", "Số CT", "Diễn giải", "TK Nợ", "TK Có", "Số tiền"},
         {"05/03/2025|HD1|Bán hàng|632|156|1,000,000", "12/03/2025|PC1||6422|1111|250,000",
          "15/03/2025|PX1|Xuất thép|154|152|200,000", "16/03/2025|CP1|Lương|154|334|100,000",
          "02/04/2025|HD2|Bán lỗ|632|156|500,000"},
         "Tổng cộng: 2,050,000",
         "Tổng cộng: 0",
         "bang_ke_chung_tu_chi_phi",
         "BẢNG KÊ CHỨNG TỪ GHI NHẬN CHI PHÍ HỢP LÝ"},
        {"unpaid",
         maker<ui::UnpaidRevenueListingReport>(),
         {"Ngày CT", "Số CT", "Diễn giải", "Khách hàng", "Số tiền"},
         {"05/03/2025|HD1|Bán hàng|Công ty An Phát|1,500,000", "02/04/2025|HD2|Bán lỗ|Đối tác thử|400,000"},
         "Tổng cộng: 1,900,000",
         "Tổng cộng: 0",
         "bang_ke_doanh_thu_chua_thu",
         "BẢNG KÊ CHỨNG TỪ GHI NHẬN DOANH THU CHƯA THU TIỀN"},
        {"departments",
         maker<ui::ProfitByDepartmentReport>(),
         {"Bộ phận", "Doanh thu", "Giá vốn", "Lãi gộp"},
         {"Bán lẻ|1,500,000|1,000,000|500,000", "(Chưa xác định)|400,000|500,000|-100,000"},
         "Số bộ phận: 2",
         "Số bộ phận: 0",
         "hieu_qua_kinh_doanh_theo_bo_phan",
         "PHÂN TÍCH HIỆU QUẢ KINH DOANH THEO BỘ PHẬN"},
        {"sales",
         maker<ui::SalesByTimeReport>(),
         {"Tháng", "Doanh thu", "Giá vốn", "Lãi gộp"},
         {"2025-03|1,500,000|1,000,000|500,000", "2025-04|400,000|500,000|-100,000"},
         "Tổng doanh thu: 1,900,000    Tổng giá vốn: 1,500,000    Tổng lãi gộp: 400,000",
         "Tổng doanh thu: 0    Tổng giá vốn: 0    Tổng lãi gộp: 0",
         "bao_cao_ban_hang_theo_thoi_gian",
         "BÁO CÁO BÁN HÀNG THEO THỜI GIAN"},
        {"production",
         maker<ui::CostByTimeReport>(),
         {"Tháng", "Số lệnh hoàn thành", "Tổng chi phí", "Tổng SL nhập kho", "Giá thành BQ"},
         {"2025-03|1|300,000|4.00|75,000"},
         "Số tháng có lệnh hoàn thành: 1",
         "Số tháng có lệnh hoàn thành: 0",
         "gia_thanh_theo_thoi_gian",
         "PHÂN TÍCH GIÁ THÀNH THEO THỜI GIAN"},
        {"months",
         maker<ui::IncomeStatementByTimeReport>(),
         {"Tháng", "Doanh thu", "Giá vốn", "Lãi gộp", "CP QLKD", "Lãi thuần"},
         {"2025-03|1,500,000|1,000,000|500,000|250,000|250,000", "2025-04|400,000|500,000|-100,000|0|-100,000"},
         "Số tháng: 2",
         "Số tháng: 0",
         "kqkd_theo_thoi_gian",
         "BÁO CÁO KẾT QUẢ HOẠT ĐỘNG KINH DOANH THEO THỜI GIAN"},
    };
    for (const Screen& s : screens) {
        // All the screens share the assertions below; without the trace a failure would not tell
        // which one broke.
        SCOPED_TRACE(s.name);
        std::unique_ptr<ui::ReportFrame> report(s.make(conn));
        report->finish_load();  // one month back to today at first
        // The initial range is checked before the first filter() overwrites both dates.
        EXPECT_EQ(report->from_date->date(), QDate(2025, 4, 15));
        EXPECT_EQ(report->to_date->date(), QDate(2025, 5, 15));
        EXPECT_EQ(headers_of(*report), s.headers);

        filter(*report, QDate(2025, 3, 1), QDate(2025, 4, 30));
        EXPECT_EQ(rows_of(*report), s.rows) << rows_of(*report).join('\n').toStdString();
        // The label is a pointer and is read next, so a report without one must stop here.
        ASSERT_TRUE(report->summary_label);
        EXPECT_EQ(report->summary_label->text(), s.summary);

        // Each export proposes its own extension.
        prompts.clear();
        // Each export asks once for a path and so needs one queued answer. An empty one chooses no
        // file: only the proposed name matters here.
        prompts.answer(QString());
        QTest::mouseClick(report->pdf_button, Qt::LeftButton);
        prompts.answer(QString());
        QTest::mouseClick(report->excel_button, Qt::LeftButton);
        ASSERT_EQ(prompts.asked.size(), 2u);
        EXPECT_EQ(prompts.asked[0].text, s.file + ".pdf");
        EXPECT_EQ(prompts.asked[1].text, s.file + ".xlsx");
        EXPECT_EQ(report->shown_export().title, s.title);
        // The subtitle carries the filtered dates in day/month/year form.
        EXPECT_EQ(report->shown_export().subtitle, "Từ ngày 01/03/2025 đến ngày 30/04/2025");

        // A later range with nothing in it (the fixed-row statements keep
        // their rows, at 0), then one whose start is after its end.
        filter(*report, QDate(2025, 6, 1), QDate(2025, 6, 30));
        EXPECT_EQ(report->summary_label->text(), s.empty_summary);
        // Keeps the row count of an empty range as the measure for the reversed one: 0 for the
        // listings, 6 for each of the two cash flow statements.
        const int fixed_rows = report->model->rowCount();
        filter(*report, QDate(2025, 4, 30), QDate(2025, 3, 1));
        EXPECT_EQ(report->model->rowCount(), fixed_rows);
        // A reversed range is held to the same summary only where the table is empty; for the cash
        // flow statements the row count alone is compared.
        if (fixed_rows == 0) {
            EXPECT_EQ(report->summary_label->text(), s.empty_summary);
        }
    }
}

TEST_F(ManagementReportScreens, ATransferBetweenCashAccountsMovesNoCash) {
    // Both lines have a cash account on each side, once with the detailed accounts and once with
    // 111 and 112 themselves. Counting either side as a flow would put amounts into the in and out
    // columns.
    post("PKT", "CK1", "2025-06-03", std::nullopt, {{"1121", "1111", 2000000}, {"111", "112", 5000}});
    ui::CashFlowDirectReport report(conn);
    filter(report, QDate(2025, 6, 1), QDate(2025, 6, 30));
    // Row 0 is the operating activity, with its net in column 3; rows 3 and 5 are the opening and
    // closing cash. Both stand at 40,000,000 + 1,000,000 - 250,000 = 40,750,000.
    EXPECT_EQ(report.model->text(0, 3), "0");
    EXPECT_EQ(report.model->text(3, 3), "40,750,000");
    EXPECT_EQ(report.model->text(5, 3), "40,750,000");
    EXPECT_EQ(report.summary_label->text(), "Lưu chuyển tiền thuần trong kỳ: 0    Chênh lệch đầu-cuối: 0");
}

TEST_F(ManagementReportScreens, TheExportCarriesTitleRangeRowsAndSummary) {
    ui::SalesByTimeReport report(conn);
    filter(report, QDate(2025, 3, 1), QDate(2025, 4, 30));
    report.from_date->setDate(QDate(2025, 1, 1));  // not filtered: the export keeps what is shown
    const QString xlsx = tmp.path("ban_hang.xlsx");
    // The path is queued before the click, because the export asks for it while the click is being
    // handled.
    prompts.answer(xlsx);
    QTest::mouseClick(report.excel_button, Qt::LeftButton);
    // Reads the written workbook back, so the check covers the file and not just what the report
    // holds in memory.
    const QStringList values = export_reader::sheet_values(xlsx);
    // contains() on a string list compares whole entries: each text has to fill a cell exactly as
    // written here.
    for (const char* text : {"BÁO CÁO BÁN HÀNG THEO THỜI GIAN", "Từ ngày 01/03/2025 đến ngày 30/04/2025", "2025-04",
                             "Tổng doanh thu: 1,900,000    Tổng giá vốn: 1,500,000    Tổng lãi gộp: 400,000"})
        EXPECT_TRUE(values.contains(text)) << text;
}

TEST_F(ManagementReportScreens, TheHostBuildsTheEightAndHandsThemTheYear) {
    ui::FinancialStatementsTab host(conn);
    const QStringList titles = {
        "Lưu chuyển tiền tệ (Phương pháp trực tiếp)", "Lưu chuyển tiền tệ (Phương pháp gián tiếp)",
        "Bảng kê chứng từ ghi nhận chi phí hợp lý",   "Bảng kê chứng từ ghi nhận doanh thu chưa thu tiền",
        "Phân tích hiệu quả kinh doanh theo bộ phận", "Báo cáo bán hàng theo thời gian",
        "Phân tích giá thành theo thời gian",         "Báo cáo kết quả hoạt động kinh doanh theo thời gian"};
    // The eight reports take the tabs 5 to 12, behind five others. The loop below relies on this
    // count for its indexes.
    ASSERT_EQ(host.sub_tabs->count(), 13);
    std::vector<ui::ReportFrame*> pages;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(host.sub_tabs->tabText(5 + i), titles[i]);
        // The cast gives null when a tab holds another kind of page, so this pins the type as well
        // as the title.
        pages.push_back(dynamic_cast<ui::ManagementReport*>(host.sub_tabs->widget(5 + i)));
        ASSERT_TRUE(pages.back()) << titles[i].toStdString();
    }
    // The year is handed over before anything is shown: each page must take the new dates even
    // though it has not loaded yet.
    host.set_fiscal_year(2025);
    host.show();
    // Show events come with the window, so the pending state is checked only once it is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (ui::ReportFrame* page : pages) {
        // Hidden pages wait for their first show.
        EXPECT_TRUE(page->has_pending_load());
        EXPECT_EQ(page->from_date->date(), QDate(2025, 1, 1));
        EXPECT_EQ(page->to_date->date(), QDate(2025, 12, 31));
    }
    // Switching to the last tab gives that page its first show, which starts its load;
    // finish_load() then waits for the rows.
    host.sub_tabs->setCurrentIndex(12);
    pages.back()->finish_load();
    EXPECT_EQ(pages.back()->model->rowCount(), 3);  // February, March, April
    EXPECT_EQ(pages.back()->summary_label->text(), "Số tháng: 3");
    // The first of the eight was never shown, so opening one page must not have loaded the others.
    EXPECT_TRUE(pages.front()->has_pending_load());
}

}  // namespace

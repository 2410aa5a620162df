// The journals, sales analyses, price changes, stocktake comparison and the
// two hosts of materials and warehouse reports, driven through their widgets
// on vouchers posted by the trading and stock engines.
#include "core/app_clock.h"
#include "core/db.h"
#include "export_file_reader.h"
#include "report_exports.h"
#include "report_texts.h"
#include "stock/inventory.h"
#include "support.h"
#include "table_texts.h"
#include "trading/trading_vouchers.h"
#include "ui/reports/general_ledger_reports_tab.h"
#include "ui/reports/materials_reports_tab.h"
#include "ui/reports/stock_reports_tab.h"
#include "ui/shell/screen_factory.h"
#include "ui/stock/stock_card_report.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using testing_support::DbTest;
using testing_support::headers;

namespace {

using testing_support::all_rows;
using testing_support::row_texts;

namespace tv = trading_vouchers;

// Gạo (A01) bought at 10,000 and Muối (A02) at 5,000 in January; in March
// four invoices: HD1 to "Công ty An" (KH1, department "Bán lẻ", two
// lines), HD2 to "Công ty Cúc", HD3 to another "Công ty An" (KH2, "Bán
// lẻ"), HD4 to nobody, its price row gone; HD0 in February.
class MaterialsReportScreens : public DbTest {
protected:
    // Items and partners go in before anything is posted, because post_sales and the tests refer
    // to them by the ids stored here. Two customers share the name "Công ty An" on purpose:
    // reports keyed by customer must keep KH1 and KH2 apart, while those keyed by name must merge
    // them.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 31));  // default range 28/02 to 31/03
        a1 = add_item("A01", "Gạo");
        a2 = add_item("A02", "Muối");
        kh1 = add_partner("KH1", "Công ty An", "customer");
        kh2 = add_partner("KH2", "Công ty An", "customer");
        kh3 = add_partner("KH3", "Công ty Cúc", "customer");
        ncc = add_partner("NCC1", "Công ty Bình", "supplier");
    }
    // The fixed date lives outside the fixture object, so it has to be undone here or later tests
    // in the same process would still run on 31 March 2025.
    void TearDown() override { app_clock::reset(); }

    // The id has to be read straight after the insert and on the same connection, since another
    // insert in between would replace it.
    qint64 add_item(const QString& code, const QString& name) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'kg', '156')", {code, name});
        return db::last_insert_id(conn);
    }
    // The type decides the role of the partner: the KH partners are created as "customer", NCC1 as
    // "supplier". The id is again read before any other insert.
    qint64 add_partner(const QString& code, const QString& name, const QString& type) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)", {code, name, type});
        return db::last_insert_id(conn);
    }
    // Every line carries 10% VAT, so the expected tax of a voucher is a tenth of its goods value,
    // for example 3,800 on the 38,000 of HD1. Fields not named here keep their defaults.
    static tv::TradingLine line(qint64 item, double qty, double price) {
        return {.item_id = item, .quantity = qty, .unit_price = price, .vat_rate = 10};
    }
    // The voucher number also makes the narration, so HD1 appears in the journal as "Bán HD1".
    // Leaving the partner or the department empty is how a test gets the rows shown as "(Chưa xác
    // định)".
    void sell(const QString& no, const QString& date, std::vector<tv::TradingLine> lines, std::optional<qint64> partner,
              const std::optional<QString>& department = std::nullopt) {
        tv::SalesHeader header;
        header.department = department;
        // A sale to no customer is paid at once: only a known customer owes.
        tv::sales_invoice_multi(conn, lines, partner, date, no, QStringLiteral("Bán ") + no,
                                partner ? QStringLiteral("131") : QStringLiteral("111"), header);
    }
    // The figures the tests expect all derive from these vouchers, so a changed quantity or price
    // here moves the totals of several tests at once. March revenue is 38,000 + 16,000 + 27,000 +
    // 15,000 = 96,000.
    void post_sales() {
        // The purchase comes first because the sales take their cost from it: 10,000 for a unit of
        // A01 and 5,000 for one of A02. Its goods value is 100 × 10,000 + 100 × 5,000 = 1,500,000.
        tv::purchase_in_multi(conn, {line(a1, 100, 10000), line(a2, 100, 5000)}, ncc, "2025-01-05", "NK1",
                              QStringLiteral("Mua hàng"));
        // HD0 falls before the default range, so it stays out of the March totals. It still gives
        // A02 an earlier price of 8,000 for the price change report, and it shows up once a whole
        // year is loaded.
        sell("HD0", "2025-02-10", {line(a2, 1, 8000)}, kh1);
        sell("HD1", "2025-03-02", {line(a1, 2, 15000), line(a2, 1, 8000)}, kh1, QStringLiteral("Bán lẻ"));
        sell("HD2", "2025-03-03", {line(a1, 1, 16000)}, kh3);
        sell("HD3", "2025-03-04", {line(a2, 3, 9000)}, kh2, QStringLiteral("Bán lẻ"));
        sell("HD4", "2025-03-05", {line(a1, 1, 15000)}, std::nullopt);
        // Only the price history row goes; the posted voucher stays. HD4 therefore keeps its
        // revenue of 15,000 in the reports but has no unit price to show.
        db::exec(conn, "DELETE FROM item_price_history WHERE voucher_no = 'HD4'");
    }
    // Takes ownership of a report created with new and waits for its first load, so the caller can
    // read rows and labels at once. The report must have no other owner.
    template <class Report>
    std::unique_ptr<Report> loaded(Report* report) {
        report->finish_load();
        return std::unique_ptr<Report>(report);
    }
    // The names the two exports propose, each cancelled.
    QStringList proposed_names(ui::ReportFrame& report) { return testing_support::proposed_names(report, prompts); }

    // These ids are zero until SetUp has stored the inserted rows.
    qint64 a1 = 0, a2 = 0, kh1 = 0, kh2 = 0, kh3 = 0, ncc = 0;
    // Holds the answers queued for the screens' questions and records what was asked. The record
    // grows through a test, so clear it before looking at the first question or checking that
    // there was none.
    ui::ScriptedPrompts prompts;
};

TEST_F(MaterialsReportScreens, JournalsListVouchersWithTheirTotalsAndExport) {
    post_sales();
    ui::SalesJournalReport sales(conn);
    sales.finish_load();
    EXPECT_EQ(headers(sales.model),
              (QStringList{"Ngày CT", "Số CT", "Khách hàng", "Diễn giải", "Doanh thu", "Thuế GTGT", "Giá vốn"}));
    // One row per voucher, even for the two lines of HD1: revenue 2 × 15,000 + 8,000 = 38,000 and
    // cost 2 × 10,000 + 5,000 = 25,000. HD4 has no customer and leaves that cell empty rather than
    // dropping out.
    EXPECT_EQ(all_rows(sales), (QStringList{"02/03/2025|HD1|Công ty An|Bán HD1|38,000|3,800|25,000",
                                            "03/03/2025|HD2|Công ty Cúc|Bán HD2|16,000|1,600|10,000",
                                            "04/03/2025|HD3|Công ty An|Bán HD3|27,000|2,700|15,000",
                                            "05/03/2025|HD4||Bán HD4|15,000|1,500|10,000"}));
    EXPECT_EQ(sales.total_label->text(), "Tổng doanh thu: 96,000    Tổng thuế GTGT: 9,600    Tổng giá vốn: 60,000");
    EXPECT_EQ(proposed_names(sales), (QStringList{"nhat_ky_ban_hang.pdf", "nhat_ky_ban_hang.xlsx"}));

    ui::PurchaseJournalReport purchases(conn);
    purchases.finish_load();
    // The only purchase is dated 5 January, before the default range begins, so the journal starts
    // empty and its totals read 0.
    EXPECT_EQ(purchases.model->rowCount(), 0);
    EXPECT_EQ(purchases.total_label->text(), "Tổng giá trị hàng: 0    Tổng thuế GTGT: 0");
    // Handing over the year widens the range to the whole of 2025, which brings in NK1. The new
    // load has to finish before the rows are read.
    purchases.set_fiscal_year(2025);
    purchases.finish_load();
    EXPECT_EQ(purchases.period(), (std::pair<QString, QString>{"2025-01-01", "2025-12-31"}));
    EXPECT_EQ(headers(purchases.model),
              (QStringList{"Ngày CT", "Số CT", "Nhà cung cấp", "Diễn giải", "Giá trị hàng", "Thuế GTGT"}));
    EXPECT_EQ(all_rows(purchases), (QStringList{"05/01/2025|NK1|Công ty Bình|Mua hàng|1,500,000|150,000"}));
    EXPECT_EQ(purchases.total_label->text(), "Tổng giá trị hàng: 1,500,000    Tổng thuế GTGT: 150,000");

    // The sales journal's export questions are still on record; without clearing them, the first
    // question read below would be one of those.
    prompts.clear();
    const QString xlsx = tmp.path("nk.xlsx");
    // The answer is queued before the click because the export asks for the file path while
    // handling it.
    prompts.answer(xlsx);
    QTest::mouseClick(purchases.excel_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked.front().text, "nhat_ky_mua_hang.xlsx");
    EXPECT_EQ(prompts.last()->title, "Thành công");
    QStringList values;
    // The cells are gathered as plain texts, so the checks hold wherever the title and the voucher
    // number sit in the sheet.
    for (const auto& cell : export_reader::read_sheet(xlsx).cells) values << cell.value;
    EXPECT_TRUE(values.contains("NHẬT KÝ MUA HÀNG"));
    EXPECT_TRUE(values.contains("NK1"));
}

TEST_F(MaterialsReportScreens, SalesLedgersAndAnalysesCountEachLineOnce) {
    post_sales();
    auto detail = loaded(new ui::SalesDetailReport(conn));
    // One row per invoice line here, so HD1 appears twice. HD4 shows a unit price of 0 because its
    // price row is gone, yet its amount is still 15,000.
    EXPECT_EQ(all_rows(*detail), (QStringList{"02/03/2025|HD1|Công ty An|A01|Gạo|2.00|15,000|30,000",
                                              "02/03/2025|HD1|Công ty An|A02|Muối|1.00|8,000|8,000",
                                              "03/03/2025|HD2|Công ty Cúc|A01|Gạo|1.00|16,000|16,000",
                                              "04/03/2025|HD3|Công ty An|A02|Muối|3.00|9,000|27,000",
                                              "05/03/2025|HD4||A01|Gạo|1.00|0|15,000"}));
    // The line without a price row takes its posted revenue: the total is the journal's.
    EXPECT_EQ(detail->summary_label->text(), "Tổng doanh thu: 96,000");
    EXPECT_EQ(proposed_names(*detail), (QStringList{"so_chi_tiet_ban_hang.pdf", "so_chi_tiet_ban_hang.xlsx"}));

    // One group per customer name, in the order of its first line.
    auto grouped = loaded(new ui::SalesDetailMode2Report(conn));
    // Groups go by the customer's name, so HD1 of KH1 and HD3 of KH2 fall under one heading:
    // 30,000 + 8,000 + 27,000 = 65,000. The heading and subtotal rows are part of the model and
    // count as rows.
    EXPECT_EQ(all_rows(*grouped),
              (QStringList{"||--- Khách hàng: Công ty An ---||||", "02/03/2025|HD1|A01|Gạo|2.00|15,000|30,000",
                           "02/03/2025|HD1|A02|Muối|1.00|8,000|8,000", "04/03/2025|HD3|A02|Muối|3.00|9,000|27,000",
                           "||Cộng Công ty An:||||65,000", "||--- Khách hàng: Công ty Cúc ---||||",
                           "03/03/2025|HD2|A01|Gạo|1.00|16,000|16,000", "||Cộng Công ty Cúc:||||16,000",
                           "||--- Khách hàng: (Chưa xác định) ---||||", "05/03/2025|HD4|A01|Gạo|1.00|0|15,000",
                           "||Cộng (Chưa xác định):||||15,000"}));
    EXPECT_EQ(grouped->summary_label->text(), "Tổng doanh thu: 96,000");
    // Both ends of the range are included: with 3 March at each end, HD2 remains. Its group makes
    // three rows, a heading, the line and the subtotal.
    grouped->from_date->setDate(QDate(2025, 3, 3));
    grouped->to_date->setDate(QDate(2025, 3, 3));
    QTest::mouseClick(grouped->filter_button, Qt::LeftButton);
    grouped->finish_load();
    EXPECT_EQ(grouped->model->rowCount(), 3);  // nothing of the longer load stays
    EXPECT_EQ(grouped->summary_label->text(), "Tổng doanh thu: 16,000");

    auto by_item = loaded(new ui::SalesByItemReport(conn));
    // Quantities and revenue add up over the invoices: A01 has 2 + 1 + 1 = 4 units for 30,000 +
    // 16,000 + 15,000 = 61,000, and A02 has 1 + 3 = 4 units for 8,000 + 27,000 = 35,000.
    EXPECT_EQ(all_rows(*by_item), (QStringList{"A01|Gạo|4.00|61,000", "A02|Muối|4.00|35,000"}));
    auto by_customer = loaded(new ui::SalesByCustomerReport(conn));
    // This report keeps the two "Công ty An" apart by code. The third column counts invoices, not
    // lines, so KH1 has 1 although HD1 has two lines. The sale without a customer keeps a row with
    // empty code and name.
    EXPECT_EQ(all_rows(*by_customer), (QStringList{"KH1|Công ty An|1|38,000", "KH2|Công ty An|1|27,000",
                                                   "KH3|Công ty Cúc|1|16,000", "||1|15,000"}));
    auto by_department = loaded(new ui::SalesByDepartmentReport(conn));
    // HD1 and HD3 name the department, 38,000 + 27,000 = 65,000. HD2 and HD4 have none and share
    // one row, 16,000 + 15,000 = 31,000, so the total still matches the journal.
    EXPECT_EQ(all_rows(*by_department), (QStringList{"Bán lẻ|2|65,000", "(Chưa xác định)|2|31,000"}));
    EXPECT_EQ(by_department->summary_label->text(), "Tổng doanh thu: 96,000");
    EXPECT_EQ(proposed_names(*by_department),
              (QStringList{"bc_ban_hang_theo_bo_phan.pdf", "bc_ban_hang_theo_bo_phan.xlsx"}));

    // The two dimension keys choose what is grouped; the column headings, title and PDF name are
    // passed in separately and must be given to suit them.
    auto combo = loaded(new ui::SalesComboReport(conn, "customer", "item", "Khách hàng", "Mặt hàng",
                                                 "BÁO CÁO BÁN HÀNG (KHÁCH HÀNG - MẶT HÀNG)", "bc_ban_hang_kh_mh.pdf"));
    EXPECT_EQ(headers(combo->model), (QStringList{"Khách hàng", "Mặt hàng", "Doanh thu"}));
    // Customers are merged by name here too: A02 for "Công ty An" is 8,000 of HD1 plus 27,000 of
    // HD3, 35,000 in all, and stands before the smaller 30,000 of A01.
    EXPECT_EQ(all_rows(*combo), (QStringList{"(Chưa xác định)|A01 - Gạo|15,000", "Công ty An|A02 - Muối|35,000",
                                             "Công ty An|A01 - Gạo|30,000", "Công ty Cúc|A01 - Gạo|16,000"}));
    // The constructor was given the PDF name alone; the workbook is expected under the same stem
    // with its own extension.
    EXPECT_EQ(proposed_names(*combo), (QStringList{"bc_ban_hang_kh_mh.pdf", "bc_ban_hang_kh_mh.xlsx"}));
    EXPECT_EQ(combo->shown_export().title, "BÁO CÁO BÁN HÀNG (KHÁCH HÀNG - MẶT HÀNG)");

    // A wrong dimension is the frame's refusal; the table keeps its rows.
    auto wrong = loaded(new ui::SalesComboReport(conn, "region", "item", "Vùng", "Mặt hàng", "X", "x.pdf"));
    // The refused load leaves the new table empty, and the reason reaches the user as a warning
    // naming the unknown dimension.
    EXPECT_EQ(wrong->model->rowCount(), 0);
    testing_support::expect_prompt(prompts, "warning", "Không thể lọc", "Không có chiều phân tích \"region\".");
}

TEST_F(MaterialsReportScreens, GrossProfitAndPriceChanges) {
    post_sales();
    auto by_item = loaded(new ui::ProfitByItemReport(conn));
    // Gross profit is revenue less cost of goods: A01 61,000 − 4 × 10,000 = 21,000 and A02 35,000
    // − 4 × 5,000 = 15,000.
    EXPECT_EQ(all_rows(*by_item), (QStringList{"A01|Gạo|61,000|40,000|21,000", "A02|Muối|35,000|20,000|15,000"}));
    EXPECT_EQ(by_item->summary_label->text(), "Tổng lãi gộp: 36,000");
    auto by_customer = loaded(new ui::ProfitByCustomerReport(conn));
    // No code is shown, but the two customers of the same name still get separate rows, 13,000 and
    // 12,000. The four profits add up to 36,000, the same total as by item.
    EXPECT_EQ(all_rows(*by_customer),
              (QStringList{"Công ty An|38,000|25,000|13,000", "Công ty An|27,000|15,000|12,000",
                           "Công ty Cúc|16,000|10,000|6,000", "(Chưa xác định)|15,000|10,000|5,000"}));
    EXPECT_EQ(by_customer->summary_label->text(), "Tổng lãi gộp: 36,000");
    EXPECT_EQ(proposed_names(*by_customer),
              (QStringList{"phan_tich_hqkd_theo_khach_hang.pdf", "phan_tich_hqkd_theo_khach_hang.xlsx"}));

    // Muối sold at 8,000 in February: the same price in March is no change.
    sell("HD5", "2025-03-06", {line(a1, 1, 15000)}, kh3);
    // Each sale is compared with the last price on record for its item. HD4 sold A01 at 15,000 but
    // has no price row, so HD5 is measured against the 16,000 of HD2 and counts as a drop of
    // 1,000.
    auto prices = loaded(new ui::PriceChangeReport(conn));
    // Rows run by item and then by date, which is why 06/03 stands before 04/03. HD1 is not listed
    // for A01: it is the first sale, and the purchase price of 10,000 does not count as an earlier
    // price.
    EXPECT_EQ(all_rows(*prices),
              (QStringList{"03/03/2025|HD2|A01|Gạo|15,000|16,000|1,000", "06/03/2025|HD5|A01|Gạo|16,000|15,000|-1,000",
                           "04/03/2025|HD3|A02|Muối|8,000|9,000|1,000"}));
    EXPECT_EQ(prices->summary_label->text(), "Số lượt thay đổi giá: 3");
    // The start now lies after the end of the range, 31 March, so the list is empty and the count
    // must return to 0 instead of keeping 3.
    prices->from_date->setDate(QDate(2025, 4, 1));
    QTest::mouseClick(prices->filter_button, Qt::LeftButton);
    prices->finish_load();
    EXPECT_EQ(prices->model->rowCount(), 0);
    EXPECT_EQ(prices->summary_label->text(), "Số lượt thay đổi giá: 0");
}

TEST_F(MaterialsReportScreens, StocktakeComparisonCountsDifferencesBeyondAMillionth) {
    // The warehouse comes with the test database. Counts given its id are compared within it;
    // counts without one cover all warehouses.
    const qint64 kho1 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO001'").toLongLong();
    // This import makes the book quantity of A01 10 from January on. A02 has no stock at all, so
    // its book quantity is 0.
    inventory::record_import(conn, a1, "2025-01-02", 10, 100, "331", "PNK1", "",
                             {.warehouse_id = kho1, .partner_id = testing_support::any_partner(conn)});
    // (date, item, counted, warehouse) and the variance shown.
    inventory::record_stocktake(conn, a2, "2025-02-28", 0.000001);             // a match: 1e-6
    inventory::record_stocktake(conn, a1, "2025-03-10", 8, QString(), kho1);   // 2 short
    inventory::record_stocktake(conn, a1, "2025-03-11", 10.004);               // 0.004 over
    inventory::record_stocktake(conn, a1, "2025-03-31", 10, QString(), kho1);  // equal
    inventory::record_stocktake(conn, a1, "2025-04-01", 1);                    // outside

    ui::StocktakeComparisonReport report(conn);
    report.finish_load();
    EXPECT_EQ(headers(report.model),
              (QStringList{"Ngày kiểm kê", "Kho", "Mã hàng", "Tên hàng", "SL sổ sách", "SL thực tế", "Chênh lệch"}));
    // The first and last days of the default range are both included. The count of 8 does not
    // adjust the stock: a day later the book quantity is still 10.00. The 0.004 over is shown as
    // 0.00 because the columns round to two decimals.
    EXPECT_EQ(all_rows(report),
              (QStringList{
                  "28/02/2025|(Toàn bộ kho)|A02|Muối|0.00|0.00|0.00", "10/03/2025|KHO001|A01|Gạo|10.00|8.00|-2.00",
                  "11/03/2025|(Toàn bộ kho)|A01|Gạo|10.00|10.00|0.00", "31/03/2025|KHO001|A01|Gạo|10.00|10.00|0.00"}));
    // Differences are judged on the unrounded figures. 10 March (−2) and 11 March (+0.004) count,
    // although the second is displayed as 0.00; the 0.000001 of A02 does not exceed the tolerance
    // and counts as a match.
    EXPECT_EQ(report.summary_label->text(), "Số lượt kiểm kê: 4    Số lượt có chênh lệch: 2");
    EXPECT_EQ(proposed_names(report), (QStringList{"bang_so_sanh_ton_kho.pdf", "bang_so_sanh_ton_kho.xlsx"}));

    report.from_date->setDate(QDate(2025, 4, 2));  // after the end: nothing, and no message
    // The export questions asked above must be gone, or the check that the empty range raises no
    // message would fail on them.
    prompts.clear();
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    report.finish_load();
    EXPECT_EQ(report.model->rowCount(), 0);
    EXPECT_EQ(report.summary_label->text(), "Số lượt kiểm kê: 0    Số lượt có chênh lệch: 0");
    EXPECT_TRUE(prompts.asked.empty());
    report.set_fiscal_year(2025);
    report.finish_load();
    // The whole year adds the count of 1 April, 1 against a book quantity of 10, which is both a
    // fifth count and a third difference.
    EXPECT_EQ(report.summary_label->text(), "Số lượt kiểm kê: 5    Số lượt có chênh lệch: 3");
}

// The period reports of a host take the year, the stock now and the stock
// card keep theirs; every page loads once, when shown.
void expect_year_handed(ui::ReportHost& host, int year) {
    // The year is handed over twice on purpose: the repeat must leave the pages in the same state
    // as the first call.
    host.set_fiscal_year(year);
    host.set_fiscal_year(year);
    for (size_t i = 0; i < host.sub_widgets.size(); ++i) {
        // Puts the tab title into the failure message, since the checks below are the same for all
        // pages.
        SCOPED_TRACE(host.sub_tabs->tabText(static_cast<int>(i)).toStdString());
        auto* report = dynamic_cast<ui::ReportFrame*>(host.sub_widgets[i]);
        // A failed ASSERT leaves this helper but not the test that called it, so the remaining
        // pages go unchecked while the caller carries on.
        ASSERT_TRUE(report);
        // The stock card is picked out by its class before the test for a start date, because it
        // is not expected to take over the year, nor to be left waiting for a reload.
        if (dynamic_cast<ui::StockCardReport*>(report)) {
            EXPECT_FALSE(report->has_pending_load());
        } else if (report->from_date) {
            EXPECT_EQ(report->period(), (std::pair<QString, QString>{QString::number(year) + "-01-01",
                                                                     QString::number(year) + "-12-31"}));
        } else {
            // A page without a start date shows the present stock; there is no period to filter
            // by, so its button offers a reload.
            EXPECT_EQ(report->filter_button->text(), "Tải lại");
        }
        // The callers have not shown the host yet, so handing over the year must not have started
        // a load on any page.
        EXPECT_FALSE(report->is_loading());
    }
}

TEST_F(MaterialsReportScreens, MaterialsHostListsItsPagesAndTakesTheYear) {
    post_sales();
    // The factory returns a bare pointer, so the test takes ownership; the pages belong to the
    // host and go with it.
    std::unique_ptr<QWidget> made(ui::screens::materials_reports(conn, "BC Kế toán vật tư, hàng hoá"));
    auto* host = dynamic_cast<ui::MaterialsReportsTab*>(made.get());
    ASSERT_TRUE(host);
    const QStringList titles{"Nhật ký mua hàng",
                             "Nhật ký bán hàng",
                             "Bảng kê phiếu nhập",
                             "Bảng kê phiếu xuất",
                             "Bảng kê phiếu nhập - xuất",
                             "Bảng kê hoá đơn bán hàng",
                             "Bảng kê hàng bán bị trả lại",
                             "Sổ chi tiết bán hàng",
                             "Sổ chi tiết bán hàng (mẫu 2)",
                             "Báo cáo bán hàng - theo mặt hàng",
                             "Báo cáo bán hàng - theo khách hàng",
                             "Báo cáo bán hàng - theo bộ phận",
                             "Báo cáo bán hàng (Bộ phận - Mặt hàng)",
                             "Báo cáo bán hàng (Khách hàng - Mặt hàng)",
                             "Báo cáo bán hàng (Mặt hàng - Khách hàng)",
                             "Phân tích hiệu quả kinh doanh - theo mặt hàng",
                             "Phân tích hiệu quả kinh doanh - theo khách hàng",
                             "Sổ chi tiết nhập kho",
                             "Tổng hợp nhập kho",
                             "Sổ chi tiết xuất kho",
                             "Tổng hợp xuất kho",
                             "Sổ chi tiết vật liệu, dụng cụ (SP, hàng hóa)",
                             "Thẻ kho - Lên 1 kho",
                             "Tổng hợp Nhập - Xuất - Tồn",
                             "Tổng hợp Nhập - Xuất - Tồn (chỉ có số lượng)",
                             "Tổng hợp Nhập - Xuất - Tồn (chi tiết theo kho)",
                             "Tổng hợp Nhập - Xuất - Tồn (2 đơn vị tính)",
                             "Tổng hợp Nhập - Xuất - Tồn (theo lô hàng)",
                             "Báo cáo tồn theo lô hàng",
                             "Báo cáo tồn kho theo hạn dùng",
                             "Báo cáo tồn kho",
                             "Báo cáo tồn kho theo kho",
                             "Tồn kho dưới tối thiểu và trên tối đa",
                             "In mã vạch danh mục vật tư",
                             "Danh sách mặt hàng có thay đổi giá"};
    // The count is asserted first so that the loop compares real tabs with real titles.
    ASSERT_EQ(host->sub_tabs->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(host->sub_tabs->tabText(i), titles[i]);
    EXPECT_EQ(host->sub_tabs->currentIndex(), 0);
    // Tabs and widgets share their indexes, and the tests below address pages by position.
    // Inserting a page in the middle shifts these numbers.
    ASSERT_EQ(host->sub_widgets.size(), 35u);
    expect_year_handed(*host, 2024);

    // The lists, books and combos of one class are pages of their own.
    const auto report = [&](int i) {
        return dynamic_cast<ui::ReportFrame*>(host->sub_widgets[static_cast<size_t>(i)]);
    };
    // Pages built from one class differ only in what they are constructed with, so their file
    // names reveal an entry wired to the wrong variant, such as the combo at 12 and the one at 14.
    const std::vector<std::pair<int, QString>> names{
        {2, "bang_ke_phieu_nhap.pdf"}, {4, "bang_ke_phieu_nhap_xuat.pdf"}, {6, "bang_ke_hang_ban_bi_tra_lai.pdf"},
        {12, "bc_ban_hang_bp_mh.pdf"}, {14, "bc_ban_hang_mh_kh.pdf"},      {17, "so_chi_tiet_nhap_kho.pdf"},
        {20, "tong_hop_xuat_kho.pdf"}, {34, "danh_sach_thay_doi_gia.pdf"},
    };
    for (const auto& [i, name] : names) EXPECT_EQ(report(i)->shown_export().pdf_name, name) << i;

    // Showing the host lets the current page load. It must pick up the year 2024 that was handed
    // over while the host was hidden.
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    report(0)->finish_load();
    EXPECT_EQ(report(0)->period().first, "2024-01-01");
    host->set_fiscal_year(2025);
    // Opening the tab starts the load of that page, with the year 2025 set just before.
    host->sub_tabs->setCurrentIndex(13);
    auto* combo = dynamic_cast<ui::SalesComboReport*>(report(13));
    ASSERT_TRUE(combo);
    combo->finish_load();
    // Still four rows, because HD0 sold A02 to KH1 and joins the existing "Công ty An" and A02
    // pair, raising it from 35,000 to 43,000.
    EXPECT_EQ(combo->model->rowCount(), 4);
    EXPECT_EQ(combo->summary_label->text(), "Tổng doanh thu: 104,000");  // HD0 of February too
    // The neighbouring page was not opened, so it only remembers that it has to load with the new
    // year.
    EXPECT_FALSE(report(12)->is_loading());
    EXPECT_TRUE(report(12)->has_pending_load());
}

TEST_F(MaterialsReportScreens, WarehouseHostAndTheGeneralLedgerHostShareTheScreens) {
    std::unique_ptr<QWidget> made(ui::screens::warehouse_reports(conn, "BC Quản lý kho"));
    auto* host = dynamic_cast<ui::WarehouseReportsTab*>(made.get());
    ASSERT_TRUE(host);
    QStringList titles;
    for (int i = 0; i < host->sub_tabs->count(); ++i) titles << host->sub_tabs->tabText(i);
    // The order matters as much as the titles, since the checks below pick their pages by index.
    EXPECT_EQ(titles, (QStringList{"Bảng kê phiếu nhập xuất kho", "Thẻ kho", "Tổng hợp Nhập - Xuất - Tồn",
                                   "Tổng hợp Nhập - Xuất - Tồn (2 đơn vị tính)", "Báo cáo tồn kho",
                                   "Báo cáo tồn kho theo kho", "Bảng so sánh tồn kho sổ sách và tồn kho thực tế"}));
    EXPECT_TRUE(dynamic_cast<ui::StockCardReport*>(host->sub_widgets[1]));
    EXPECT_TRUE(dynamic_cast<ui::StocktakeComparisonReport*>(host->sub_widgets[6]));
    auto* list = dynamic_cast<ui::VoucherSummaryReport*>(host->sub_widgets[0]);
    ASSERT_TRUE(list);
    // The voucher list is a shared class here given the title and file name of the warehouse host.
    EXPECT_EQ(list->shown_export().title, "BẢNG KÊ PHIẾU NHẬP XUẤT KHO");
    EXPECT_EQ(list->shown_export().xlsx_name, "bang_ke_phieu_nhap_xuat_kho.xlsx");
    // No vouchers are posted in this test: the helper looks at periods, buttons and load states,
    // not at rows.
    expect_year_handed(*host, 2024);

    ui::GeneralLedgerReportsTab general(conn);
    int journals = 0;
    // The general ledger host offers the same two journal classes as the materials host, so a
    // change to either journal reaches both places.
    for (QWidget* page : general.sub_widgets) {
        if (dynamic_cast<ui::PurchaseJournalReport*>(page) || dynamic_cast<ui::SalesJournalReport*>(page)) ++journals;
    }
    EXPECT_EQ(journals, 2);
}

}  // namespace

// The asset and tool reports and their host, driven through the real widgets
// over registers and months posted through the registers' own operations.
#include "assets/fixed_assets.h"
#include "export_file_reader.h"
#include "report_texts.h"
#include "support.h"
#include "table_texts.h"
#include "ui/reports/asset_reports_tab.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using fixed_assets::Kind;

namespace {

using testing_support::headers;
using testing_support::row_texts;

// Per kind: A (60,000,000 over 12 months from 10/01/2024, "Văn phòng") and B
// (60,000,000 over 24 months from 31/01/2024, no department), January to
// April posted: 30,000,000 done of 120,000,000.
class AssetReportScreens : public testing_support::DbTest {
protected:
    // Pins the clock before a test builds a report, because the dated reports open on the month
    // that ends today. With 10/05/2024 that range is 10/04/2024 to 10/05/2024, which the schedule
    // and export tests expect.
    void SetUp() override {
        app_clock::set_today(QDate(2024, 5, 10));
        for (Kind kind : {Kind::asset, Kind::tool}) {
            add(kind, "A", 60'000'000, 12, "2024-01-10", "Văn phòng");
            add(kind, "B", 60'000'000, 24, "2024-01-31", "");
            for (const char* month : {"2024-01", "2024-02", "2024-03", "2024-04"})
                fixed_assets::post(conn, kind, month, fixed_assets::preview(conn, kind, month));
        }
    }

    // Gives the same short letter a different code in each register, so "A" is TSA among the
    // assets and CCA among the tools. The expected rows below are written with these full codes.
    static QString code(Kind kind, const QString& c) { return (kind == Kind::asset ? "TS" : "CC") + c; }
    // Sends the item to the register of its kind and builds the name from the same letter, "Tài
    // sản A" or "Công cụ A". Department is the one option it sets; an empty one must show as an
    // empty cell in the reports.
    void add(Kind kind, const QString& c, double cost, int months, const QString& start, const QString& department) {
        if (kind == Kind::asset)
            fixed_assets::register_asset(conn, code(kind, c), "Tài sản " + c, cost, start, months,
                                         {.department = department});
        else
            fixed_assets::register_tool(conn, code(kind, c), "Công cụ " + c, cost, start, months,
                                        {.department = department});
    }
    // The table name is put into the text because SQL can't bind an identifier, while the code
    // goes in as a bound value. Tests need the id for disposals and for entries they insert by
    // hand.
    qint64 id_of(Kind kind, const QString& c) {
        return db::scalar(conn,
                          QStringLiteral("SELECT id FROM %1 WHERE code = ?").arg(fixed_assets::register_table(kind)),
                          {code(kind, c)})
            .toLongLong();
    }
    // Clicks the real button and then completes the load it starts. Without finish_load() the
    // checks that follow could still see the rows of the previous load.
    static void press(ui::ReportFrame& report) {
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    // Sets both dates first and presses once, so a single load sees the finished range. It
    // dereferences the date fields, so it fits the dated reports and not the register, summary or
    // card, which have none.
    static void range(ui::ReportFrame& report, QDate from, QDate to) {
        report.from_date->setDate(from);
        report.to_date->setDate(to);
        press(report);
    }

    // Answers the dialogs that an export raises and records them in asked, so no real window waits
    // for a user.
    ui::ScriptedPrompts prompts;
};

TEST_F(AssetReportScreens, RegistersAndSummariesShowTheItemsInUseWithTheirTotals) {
    ui::AssetRegisterReport assets(conn, Kind::asset);
    ui::AssetRegisterReport tools(conn, Kind::tool);
    ui::AssetSummaryReport asset_summary(conn, Kind::asset);
    ui::AssetSummaryReport tool_summary(conn, Kind::tool);
    // The list type is spelled out because the four addresses have different types and a bare
    // braced list couldn't settle on one.
    for (ui::ReportFrame* r : std::initializer_list<ui::ReportFrame*>{&assets, &tools, &asset_summary, &tool_summary})
        r->finish_load();
    EXPECT_EQ(assets.filter_button->text(), "Tải lại");
    // A register has no range: the date field is null and the button offers a reload instead of a
    // filter.
    EXPECT_FALSE(assets.from_date);
    EXPECT_EQ(headers(assets), (QStringList{"Mã TS", "Tên tài sản", "Bộ phận", "Ngày bắt đầu KH", "Nguyên giá",
                                            "Hao mòn lũy kế", "Giá trị còn lại"}));
    EXPECT_EQ(headers(tools), (QStringList{"Mã CCDC", "Tên công cụ", "Bộ phận", "Ngày bắt đầu PB", "Nguyên giá",
                                           "Đã phân bổ", "Còn lại"}));
    // Fatal on a wrong count, because the lines below index rows that would otherwise not exist.
    ASSERT_EQ(assets.model->rowCount(), 2);
    // TSA has four months of 5,000,000 behind it: 20,000,000 written off, and 60,000,000 -
    // 20,000,000 = 40,000,000 left.
    EXPECT_EQ(row_texts(assets, 0),
              (QStringList{"TSA", "Tài sản A", "Văn phòng", "10/01/2024", "60,000,000", "20,000,000", "40,000,000"}));
    EXPECT_EQ(row_texts(assets, 1).at(2), "");
    EXPECT_EQ(assets.summary_label->text(),
              "Tổng nguyên giá: 120,000,000    Tổng hao mòn: 30,000,000    Tổng còn lại: 90,000,000");
    EXPECT_EQ(tools.summary_label->text(),
              "Tổng nguyên giá: 120,000,000    Tổng đã phân bổ: 30,000,000    Tổng còn lại: 90,000,000");
    // The summary: one row, the count above it, the register's totals.
    EXPECT_EQ(headers(tool_summary), (QStringList{"Chỉ tiêu", "Nguyên giá", "Đã phân bổ", "Giá trị còn lại"}));
    ASSERT_EQ(asset_summary.model->rowCount(), 1);
    EXPECT_EQ(row_texts(asset_summary, 0), (QStringList{"Toàn bộ TSCĐ", "120,000,000", "30,000,000", "90,000,000"}));
    EXPECT_EQ(asset_summary.info_label->text(), "Số lượng tài sản đang sử dụng: 2");
    EXPECT_EQ(row_texts(tool_summary, 0).at(0), "Toàn bộ CCDC");
    EXPECT_EQ(tool_summary.info_label->text(), "Số lượng CCDC đang sử dụng: 2");

    // The year changes nothing; "Tải lại" reads the register again: halves
    // go to the even đồng, a disposed item leaves, an item whose entries
    // exceed its cost shows a negative remaining value.
    assets.set_fiscal_year(2020);
    EXPECT_FALSE(assets.has_pending_load());
    // C ends in .5 above an even number and goes down to 15,000,000; D, at 15,000,001.5, goes up
    // to 15,000,002. Rounding halves upward would show 15,000,001 for C.
    add(Kind::asset, "C", 15'000'000.5, 36, "2024-05-01", "");
    add(Kind::asset, "D", 15'000'001.5, 36, "2024-05-01", "");
    // Written straight into the table so that D can carry more than its cost. The remaining value
    // is 15,000,001.5 - 16,000,000 = -999,998.5, shown as -999,998, again the even neighbour.
    db::exec(conn, "INSERT INTO depreciation_entries (asset_id, period, amount) VALUES (?, '2024-05', 16000000)",
             {id_of(Kind::asset, "D")});
    // Takes A out of the register, so B becomes row 0 and the new C and D become rows 1 and 2 in
    // the checks below.
    fixed_assets::dispose_asset(conn, id_of(Kind::asset, "A"), "2024-05-05", std::nullopt, "TLTS001", "Thanh lý");
    // Each report holds its own loaded rows, so both have to be pressed before their totals can be
    // compared.
    press(assets);
    press(asset_summary);
    ASSERT_EQ(assets.model->rowCount(), 3);
    EXPECT_EQ(row_texts(assets, 1).mid(4), (QStringList{"15,000,000", "0", "15,000,000"}));
    EXPECT_EQ(row_texts(assets, 2).mid(4), (QStringList{"15,000,002", "16,000,000", "-999,998"}));
    // The cost is 60,000,000 + 15,000,000.5 + 15,000,001.5 = 90,000,002. The write-off is B's
    // 10,000,000 plus D's 16,000,000, which leaves 64,000,002; D's negative remainder lowers the
    // total rather than counting as zero.
    EXPECT_EQ(assets.summary_label->text(),
              "Tổng nguyên giá: 90,000,002    Tổng hao mòn: 26,000,000    Tổng còn lại: 64,000,002");
    EXPECT_EQ(row_texts(asset_summary, 0), (QStringList{"Toàn bộ TSCĐ", "90,000,002", "26,000,000", "64,000,002"}));
    EXPECT_EQ(asset_summary.info_label->text(), "Số lượng tài sản đang sử dụng: 3");

    // Nothing in use: headers, no rows, zeros.
    db::exec(conn, "UPDATE fixed_assets SET active = 0");
    // Reloads the same two widgets that held three items, which also shows that old rows and
    // totals don't survive an empty result.
    press(assets);
    press(asset_summary);
    EXPECT_EQ(assets.model->rowCount(), 0);
    EXPECT_EQ(assets.summary_label->text(), "Tổng nguyên giá: 0    Tổng hao mòn: 0    Tổng còn lại: 0");
    EXPECT_EQ(row_texts(asset_summary, 0), (QStringList{"Toàn bộ TSCĐ", "0", "0", "0"}));
    EXPECT_EQ(asset_summary.info_label->text(), "Số lượng tài sản đang sử dụng: 0");
}

TEST_F(AssetReportScreens, DatedReportsListTheirRangeWithTotals) {
    // Both kinds go through the same steps with the same amounts; the labels, codes and credit
    // account are what differ.
    for (Kind kind : {Kind::asset, Kind::tool}) {
        SCOPED_TRACE(kind == Kind::asset ? "assets" : "tools");
        const bool asset = kind == Kind::asset;
        ui::DepreciationScheduleReport schedule(conn, kind);
        schedule.finish_load();  // a month back from today: April's voucher is dated the 30th
        EXPECT_EQ(schedule.from_date->date(), QDate(2024, 4, 10));
        // One line for each of the two items, since April is the one posted month whose voucher
        // date falls in the opening range.
        EXPECT_EQ(schedule.model->rowCount(), 2);
        EXPECT_EQ(headers(schedule),
                  (QStringList{"Kỳ", "Ngày CT", "Số CT", asset ? "Mã TS" : "Mã CCDC",
                               asset ? "Tên tài sản" : "Tên công cụ", asset ? "Số tiền khấu hao" : "Số tiền phân bổ"}));
        const QString total = asset ? "Tổng khấu hao: " : "Tổng phân bổ: ";
        // Ends one day before January's vouchers, which are dated 31/01/2024. The range goes by
        // voucher date and not by period, so January yields nothing here.
        range(schedule, QDate(2024, 1, 1), QDate(2024, 1, 30));
        EXPECT_EQ(schedule.model->rowCount(), 0);
        EXPECT_EQ(schedule.summary_label->text(), total + "0");
        range(schedule, QDate(2024, 1, 1), QDate(2024, 3, 31));
        // Three months times two items. The total below is 3 x 7,500,000 = 22,500,000.
        ASSERT_EQ(schedule.model->rowCount(), 6);
        const QStringList first = row_texts(schedule, 0);
        EXPECT_EQ(first.at(0), "2024-01");
        EXPECT_EQ(first.at(1), "31/01/2024");
        // The number is assigned while posting, so the test asks that there is one and doesn't fix
        // its text.
        EXPECT_FALSE(first.at(2).isEmpty());
        EXPECT_EQ(first.mid(3), (QStringList{code(kind, "A"), asset ? "Tài sản A" : "Công cụ A", "5,000,000"}));
        EXPECT_EQ(schedule.summary_label->text(), total + "22,500,000");
        // A reversed range is no error: it loads as an empty report.
        range(schedule, QDate(2024, 2, 1), QDate(2024, 1, 1));  // a start after the end
        EXPECT_EQ(schedule.model->rowCount(), 0);

        ui::DepreciationDetailByAccountReport by_account(conn, kind);
        EXPECT_EQ(headers(by_account),
                  (QStringList{"TK chi phí (Nợ)", asset ? "TK hao mòn (Có)" : "TK phân bổ (Có)", "Số tiền"}));
        range(by_account, QDate(2024, 1, 1), QDate(2024, 4, 30));
        // Both items post to the same debit and credit accounts, so eight entries fold into one
        // line of 4 x 7,500,000 = 30,000,000. The credit side is 214 for assets and 242 for tools.
        ASSERT_EQ(by_account.model->rowCount(), 1);
        EXPECT_EQ(row_texts(by_account, 0), (QStringList{"6422", asset ? "214" : "242", "30,000,000"}));
        EXPECT_EQ(by_account.summary_label->text(), "Tổng cộng: 30,000,000");
    }

    // Increases and decreases: a "Tăng" before a "Giảm" of the same day,
    // whatever the codes; one item started and disposed of in the range has
    // both lines; neither total nets the other.
    add(Kind::asset, "C", 10'000'000, 12, "2024-05-05", "Xưởng");
    // Disposed of on the day C starts. By code TSB would come before TSC, so the expected order
    // proves that the kind of change is sorted first within a day.
    fixed_assets::dispose_asset(conn, id_of(Kind::asset, "B"), "2024-05-05", std::nullopt, "TLTS001", "Thanh lý");
    // This disposal gives a reason, which appears in the last column as "Mất"; B's has none, and
    // its cell stays empty.
    fixed_assets::dispose_asset(conn, id_of(Kind::asset, "C"), "2024-05-08", QStringLiteral("Mất"), "TLTS002",
                                "Thanh lý");
    ui::AssetChangeReport changes(conn, Kind::asset);
    changes.finish_load();
    ASSERT_EQ(changes.model->rowCount(), 3);
    EXPECT_EQ(row_texts(changes, 0), (QStringList{"Tăng", "TSC", "Tài sản C", "05/05/2024", "10,000,000", "Xưởng"}));
    EXPECT_EQ(row_texts(changes, 1), (QStringList{"Giảm", "TSB", "Tài sản B", "05/05/2024", "60,000,000", ""}));
    EXPECT_EQ(row_texts(changes, 2).at(5), "Mất");
    // C counts on both sides: 10,000,000 up, and 60,000,000 + 10,000,000 = 70,000,000 down.
    EXPECT_EQ(changes.summary_label->text(), "Tổng nguyên giá tăng: 10,000,000    Tổng nguyên giá giảm: 70,000,000");
    // January holds the starts of A and B, 120,000,000 together. B is listed although it has since
    // been disposed of, and the May disposals fall outside the range.
    range(changes, QDate(2024, 1, 1), QDate(2024, 1, 31));
    ASSERT_EQ(changes.model->rowCount(), 2);     // no row of the larger load left
    EXPECT_EQ(row_texts(changes, 1).at(5), "");  // no department
    EXPECT_EQ(changes.summary_label->text(), "Tổng nguyên giá tăng: 120,000,000    Tổng nguyên giá giảm: 0");
    // Never loaded, since the headers are already there after construction.
    ui::AssetChangeReport tool_changes(conn, Kind::tool);
    EXPECT_EQ(headers(tool_changes),
              (QStringList{"Loại", "Mã CCDC", "Tên công cụ", "Ngày", "Nguyên giá", "Bộ phận / Lý do"}));
}

TEST_F(AssetReportScreens, CardsFollowTheChosenItem) {
    // An entry without a voucher: an empty "Số CT", counted in the figures.
    db::exec(conn, "INSERT INTO tool_allocation_entries (tool_id, period, amount) VALUES (?, '2023-12', 100)",
             {id_of(Kind::tool, "B")});
    ui::AssetCardReport card(conn, Kind::asset);
    card.finish_load();
    ASSERT_EQ(card.item_combo->count(), 2);
    EXPECT_EQ(card.item_combo->itemText(0), "TSA - Tài sản A");
    EXPECT_EQ(headers(card), (QStringList{"Kỳ", "Số CT", "Số tiền khấu hao"}));
    // One line for each posted month, oldest first, so row 3 is April.
    ASSERT_EQ(card.model->rowCount(), 4);
    EXPECT_EQ(row_texts(card, 0).at(0), "2024-01");
    EXPECT_EQ(row_texts(card, 3).at(2), "5,000,000");
    EXPECT_EQ(card.info_label->text(),
              "Nguyên giá: 60,000,000    Ngày bắt đầu KH: 10/01/2024    Số tháng KH: 12    "
              "Đã khấu hao: 20,000,000    Còn lại: 40,000,000");
    EXPECT_FALSE(card.from_date);
    card.set_fiscal_year(2020);
    EXPECT_FALSE(card.has_pending_load());

    ui::AssetCardReport tool(conn, Kind::tool);
    tool.finish_load();
    // Picks B, whose extra entry of 100 for 2023-12 comes ahead of its four posted months. That
    // makes five rows, 10,000,100 allocated and 60,000,000 - 10,000,100 = 49,999,900 left.
    tool.item_combo->setCurrentIndex(1);  // reloads at once
    tool.finish_load();
    ASSERT_EQ(tool.model->rowCount(), 5);
    EXPECT_EQ(row_texts(tool, 0), (QStringList{"2023-12", "", "100"}));
    EXPECT_EQ(tool.info_label->text(),
              "Nguyên giá: 60,000,000    Ngày bắt đầu PB: 31/01/2024    Số tháng PB: 24    "
              "Đã phân bổ: 10,000,100    Còn lại: 49,999,900");
    EXPECT_EQ(headers(tool).at(2), "Số tiền phân bổ");
    tool.item_combo->setCurrentIndex(0);
    tool.finish_load();
    EXPECT_EQ(tool.model->rowCount(), 4);

    // Nothing in use: an empty list, an empty line, no rows.
    db::exec(conn, "UPDATE fixed_assets SET active = 0");
    // Built after the update, so its list is read while no asset is in use. The tools are
    // untouched by that update.
    ui::AssetCardReport empty(conn, Kind::asset);
    empty.finish_load();
    EXPECT_EQ(empty.item_combo->count(), 0);
    EXPECT_EQ(empty.info_label->text(), "");
    EXPECT_EQ(empty.model->rowCount(), 0);
}

TEST_F(AssetReportScreens, ExportsCarryTitlesFormCodesAndTheirOwnFileNames) {
    ui::AssetRegisterReport asset_register(conn, Kind::asset);
    ui::AssetRegisterReport tool_register(conn, Kind::tool);
    ui::DepreciationScheduleReport schedule(conn, Kind::asset);
    ui::DepreciationDetailByAccountReport tool_accounts(conn, Kind::tool);
    ui::AssetChangeReport tool_changes(conn, Kind::tool);
    ui::AssetSummaryReport summary(conn, Kind::tool);
    ui::AssetCardReport asset_card(conn, Kind::asset);
    ui::AssetCardReport tool_card(conn, Kind::tool);
    // Pairs a report with the texts its export must carry. An empty form means that the report has
    // no form code; here just the asset register and the asset card have one.
    struct Case {
        ui::ReportFrame* report;
        QString title, subtitle, pdf, xlsx, form;
    } cases[] = {
        {&asset_register, "SỔ TÀI SẢN", "Tại ngày 10/05/2024", "so_tai_san.pdf", "so_tai_san.xlsx", "Mẫu số S21-DNN"},
        {&tool_register, "SỔ CÔNG CỤ, DỤNG CỤ", "Tại ngày 10/05/2024", "so_ccdc.pdf", "so_ccdc.xlsx", ""},
        {&schedule, "BẢNG TÍNH KHẤU HAO TÀI SẢN", "Từ ngày 10/04/2024 đến ngày 10/05/2024", "bang_tinh_khau_hao_ts.pdf",
         "bang_tinh_khau_hao_ts.xlsx", ""},
        {&tool_accounts, "BẢNG CHI TIẾT PHÂN BỔ CCDC THEO TÀI KHOẢN", "Từ ngày 10/04/2024 đến ngày 10/05/2024",
         "chi_tiet_pb_ccdc_theo_tk.pdf", "chi_tiet_pb_ccdc_theo_tk.xlsx", ""},
        {&tool_changes, "BÁO CÁO TĂNG GIẢM CCDC", "Từ ngày 10/04/2024 đến ngày 10/05/2024", "bc_tang_giam_ccdc.pdf",
         "bc_tang_giam_ccdc.xlsx", ""},
        {&summary, "BÁO CÁO TỔNG HỢP CÔNG CỤ, DỤNG CỤ", "Tại ngày 10/05/2024", "bc_tong_hop_ccdc.pdf",
         "bc_tong_hop_ccdc.xlsx", ""},
        {&asset_card, "THẺ TÀI SẢN", "Tại ngày 10/05/2024\nTài sản: TSA - Tài sản A", "the_tai_san.pdf",
         "the_tai_san.xlsx", "Mẫu số S23-DNN"},
        {&tool_card, "THẺ CÔNG CỤ, DỤNG CỤ", "Tại ngày 10/05/2024\nCCDC: CCA - Công cụ A", "the_ccdc.pdf",
         "the_ccdc.xlsx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf.toStdString());
        // Completes the load before shown_export() is read, because the export describes the load
        // on view. The cards add a second subtitle line that names the first item, chosen by
        // default.
        c.report->finish_load();
        const ui::ReportExport spec = c.report->shown_export();
        EXPECT_EQ(spec.title, c.title);
        EXPECT_EQ(spec.subtitle, c.subtitle);
        EXPECT_EQ(spec.pdf_name, c.pdf);
        EXPECT_EQ(spec.xlsx_name, c.xlsx);
        EXPECT_EQ(spec.form_code, c.form);
    }
    // Written: the form codes reach the files, under the titles.
    for (ui::ReportFrame* report : std::initializer_list<ui::ReportFrame*>{&asset_register, &asset_card}) {
        // Starts a fresh record for each report, so the count of one message below belongs to this
        // export alone.
        prompts.clear();
        const QString xlsx = tmp.path(report->shown_export().xlsx_name);
        // Queued before the click, because the export asks for its path while the click is being
        // handled.
        prompts.answer(xlsx);
        QTest::mouseClick(report->excel_button, Qt::LeftButton);
        ASSERT_EQ(prompts.count("information"), 1);
        QStringList values;
        for (const auto& cell : export_reader::read_sheet(xlsx).cells) values << cell.value;
        EXPECT_TRUE(values.contains(report->shown_export().title));
        EXPECT_TRUE(values.contains(report->shown_export().form_code));
    }
    prompts.clear();
    const QString pdf = tmp.path("so_tai_san.pdf");
    prompts.answer(pdf);
    QTest::mouseClick(asset_register.pdf_button, Qt::LeftButton);
    // The first question is the one for the file. Its text is the bare proposed name, not the full
    // path that was given as the answer.
    EXPECT_EQ(prompts.asked.front().text, "so_tai_san.pdf");
    EXPECT_TRUE(export_reader::pdf_flat_text(pdf).contains("Mẫu số S21-DNN"));
}

TEST_F(AssetReportScreens, HostListsTwelvePagesAndGivesTheYearToTheDatedOnes) {
    // The pointer owns the host and its pages; host and the page pointers below just refer into it
    // and end with it.
    std::unique_ptr<QWidget> built(ui::screens::asset_reports(conn, "6. Báo cáo tài sản, công cụ"));
    auto* host = dynamic_cast<ui::AssetReportsTab*>(built.get());
    ASSERT_TRUE(host);
    const QStringList titles{"Sổ tài sản",
                             "Bảng tính khấu hao tài sản",
                             "Báo cáo tăng giảm tài sản",
                             "Bảng chi tiết phân bổ khấu hao tài sản",
                             "Báo cáo tổng hợp tài sản",
                             "Thẻ tài sản",
                             "Sổ công cụ, dụng cụ",
                             "Bảng tính khấu hao công cụ, dụng cụ",
                             "Báo cáo tăng giảm công cụ, dụng cụ",
                             "Bảng chi tiết phân bổ khấu hao công cụ, dụng cụ",
                             "Báo cáo tổng hợp công cụ, dụng cụ",
                             "Thẻ công cụ, dụng cụ"};
    ASSERT_EQ(host->sub_tabs->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(host->sub_tabs->tabText(i), titles[i]);
    EXPECT_EQ(host->sub_tabs->currentIndex(), 0);
    // The page numbers used below rest on this count and on the tab order checked above.
    ASSERT_EQ(host->sub_widgets.size(), 12u);

    auto* tool_card = dynamic_cast<ui::AssetCardReport*>(host->sub_widgets[11]);
    ASSERT_TRUE(tool_card);
    // Chosen before the year is set, so that the check after the loop can show the year leaves the
    // card's selection alone.
    tool_card->item_combo->setCurrentIndex(1);
    host->set_fiscal_year(2024);
    // The same year a second time must neither drop the waiting load nor start one.
    host->set_fiscal_year(2024);
    // The schedule, change and by-account pages, first for assets and then for tools. The
    // registers, summaries and cards at the other six positions have no range to set.
    for (int i : {1, 2, 3, 7, 8, 9}) {
        auto* dated = dynamic_cast<ui::ReportFrame*>(host->sub_widgets[static_cast<size_t>(i)]);
        ASSERT_TRUE(dated);
        EXPECT_EQ(dated->period(), (std::pair<QString, QString>{"2024-01-01", "2024-12-31"}));
        EXPECT_TRUE(dated->has_pending_load());  // one load, at its first show
        EXPECT_FALSE(dated->is_loading());
    }
    EXPECT_EQ(tool_card->item_combo->currentIndex(), 1);

    host->show();
    // Pages load when they are shown, so the host has to be really on screen before the tab is
    // changed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    host->sub_tabs->setCurrentIndex(1);
    auto* schedule = dynamic_cast<ui::ReportFrame*>(host->sub_widgets[1]);
    // Showing the page has started its load, so none is pending any more; finish_load() then
    // completes it.
    EXPECT_FALSE(schedule->has_pending_load());
    schedule->finish_load();
    // The whole of 2024 takes in four posted months of two items, eight lines. The default range
    // would have given April's two.
    EXPECT_EQ(schedule->model->rowCount(), 8);
    EXPECT_EQ(schedule->summary_label->text(), "Tổng khấu hao: 30,000,000");
    auto* first = dynamic_cast<ui::ReportFrame*>(host->sub_widgets[0]);
    first->finish_load();
    EXPECT_EQ(first->model->rowCount(), 2);
}

}  // namespace

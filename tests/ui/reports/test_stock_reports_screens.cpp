// The stock report screens driven through their widgets on moves posted by
// the stock and trading engines.
#include "core/app_clock.h"
#include "core/db.h"
#include "report_exports.h"
#include "report_texts.h"
#include "stock/inventory.h"
#include "support.h"
#include "ui/reports/stock_reports_tab.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using testing_support::DbTest;

namespace {

using testing_support::row_texts;

// Checks the stock report screens against small sets of moves whose totals can be worked out by
// hand. The fixture pins today to 31 March 2025 and makes two items; the tests post moves, build
// reports on the same connection, let finish_load complete the load and compare the texts shown.
// Moves must be posted before a load, since a report keeps its rows until it loads again. The
// scripted prompts answer in place of the user wherever exports and their proposed names are
// checked.
class StockReportScreens : public DbTest {
protected:
    // The clock has to be set before a test builds a report, because the default period is counted
    // back from today.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 31));
        a1 = add_item("A01", "Gạo", "kg");
        // A02 has a NULL unit, which the reports are expected to show as an empty cell.
        a2 = add_item("A02", "Muối", QVariant());
        kho1 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO001'").toLongLong();
        kho2 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO002'").toLongLong();
        // Both warehouses keep goods of any account, so that goods move between them.
        db::exec(conn, "UPDATE warehouses SET account_code=NULL WHERE id=?", {kho2});
    }
    // The clock outlives the fixture, so the pinned day is undone for tests that run later in the
    // same process.
    void TearDown() override { app_clock::reset(); }
    qint64 add_item(const QString& code, const QString& name, const QVariant& unit) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, '156')",
                 {code, name, unit});
        // The id is that of the latest insert on this connection, so it must be read before
        // anything else is inserted.
        return db::last_insert_id(conn);
    }
    // The voucher number comes from n, which issue shares, so numbers follow the order of posting
    // and not the dates: the first receipt is PNK1 even when the next one is dated earlier.
    void receive(qint64 item, const QString& date, double qty, double cost, qint64 wh,
                 const std::optional<QString>& lot = std::nullopt,
                 const std::optional<QString>& expiry = std::nullopt) {
        inventory::record_import(conn, item, date, qty, cost, "331", "PNK" + QString::number(++n), "Nhập kho",
                                 {.warehouse_id = wh,
                                  .lot_no = lot,
                                  .expiry_date = expiry,
                                  .partner_id = testing_support::any_partner(conn)});
    }
    // No unit cost is passed here, unlike in receive. The number is built before the engine is
    // called, so a refused issue still uses one up.
    void issue(qint64 item, const QString& date, double qty, qint64 wh,
               const std::optional<QString>& lot = std::nullopt) {
        inventory::record_export(conn, item, date, qty, "632", "PXK" + QString::number(++n), "",
                                 {.warehouse_id = wh, .lot_no = lot});
    }
    // The click only starts a load; without finish_load the checks could still read the rows of
    // the load before.
    static void press(ui::ReportFrame& report) {
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    // The names the two exports propose, each cancelled.
    QStringList proposed_names(ui::ReportFrame& report) { return testing_support::proposed_names(report, prompts); }

    qint64 a1 = 0, a2 = 0, kho1 = 0, kho2 = 0;
    int n = 0;
    ui::ScriptedPrompts prompts;
};

// One transfer of A01 runs through three kinds of report: it counts once in the voucher list, once
// as an IN move and once as an OUT move.
TEST_F(StockReportScreens, VoucherListAndBooksLoadOnFilterAndYear) {
    receive(a1, "2025-03-01", 3, 12345.67, kho1);
    receive(a2, "2025-01-10", 1, 1000.4, kho1);
    inventory::warehouse_transfer(conn, a1, "2025-03-02", 1, kho1, kho2, "DC1", "");

    // The list takes the voucher types it is given. The transfer is of type PXDC, so without that
    // code its row would be missing.
    ui::VoucherSummaryReport list(conn, {"PNK", "PXDC"}, "BẢNG KÊ PHIẾU NHẬP", "bang_ke_phieu_nhap.pdf");
    list.finish_load();  // 28 February (a month back from 31 March) to today
    EXPECT_EQ(list.from_date->date(), QDate(2025, 2, 28));
    ASSERT_EQ(list.model->rowCount(), 2);
    // 3 x 12,345.67 = 37,037.01, shown without decimals.
    EXPECT_EQ(row_texts(list, 0), (QStringList{"01/03/2025", "PNK1", "PNK", "Nhập kho", "37,037"}));
    EXPECT_EQ(row_texts(list, 1), (QStringList{"02/03/2025", "DC1", "PXDC", "", "12,346"}));  // moved once
    // 37,037.01 + 12,345.67 = 49,382.68, which rounds to 49,383.
    EXPECT_EQ(list.summary_label->text(), "Tổng cộng: 49,383");

    list.set_fiscal_year(2025);
    list.finish_load();
    // Choosing the year reloads without the button, and the wider period now takes in the receipt
    // of 10 January.
    EXPECT_EQ(list.model->rowCount(), 3);
    list.from_date->setDate(QDate(2025, 4, 1));  // no load without "Lọc"
    EXPECT_EQ(list.model->rowCount(), 3);
    press(list);
    EXPECT_EQ(list.model->rowCount(), 0);
    EXPECT_EQ(list.summary_label->text(), "Tổng cộng: 0");
    EXPECT_EQ(proposed_names(list), (QStringList{"bang_ke_phieu_nhap.pdf", "bang_ke_phieu_nhap.xlsx"}));

    ui::MoveDetailReport detail(conn, "IN", "SỔ CHI TIẾT NHẬP KHO", "so_chi_tiet_nhap_kho.pdf");
    detail.set_fiscal_year(2025);
    detail.finish_load();
    // Two receipts and the arriving side of the transfer.
    ASSERT_EQ(detail.model->rowCount(), 3);
    // Rows go by date, so PNK2 of 10 January comes before PNK1 of 1 March.
    EXPECT_EQ(row_texts(detail, 0), (QStringList{"10/01/2025", "PNK2", "A02", "Muối", "1.00", "1,000", "1,000", ""}));
    EXPECT_EQ(row_texts(detail, 1)[5], "12,346");
    // 1,000.40 + 37,037.01 + 12,345.67 = 50,383.08.
    EXPECT_EQ(detail.summary_label->text(), "Tổng giá trị: 50,383");

    ui::MoveSummaryReport summary(conn, "OUT", "TỔNG HỢP XUẤT KHO", "tong_hop_xuat_kho.pdf");
    summary.set_fiscal_year(2025);
    summary.finish_load();
    // Nothing was issued, so the leaving side of the transfer is the one OUT move: 1 unit at
    // 12,345.67.
    ASSERT_EQ(summary.model->rowCount(), 1);
    EXPECT_EQ(row_texts(summary, 0), (QStringList{"A01", "Gạo", "kg", "1.00", "12,346"}));
}

// KHO001 is driven below zero while the company as a whole still holds plenty, so the same moves
// must read differently in the company report and in the warehouse reports.
TEST_F(StockReportScreens, PeriodBalancesForTheCompanyWarehousesAndOneWarehouse) {
    receive(a1, "2025-01-05", 10, 100, kho1);
    receive(a1, "2025-03-10", 2500.5, 100, kho2);
    // KHO001 gives only what it holds now; an older version took 13 from it.
    EXPECT_THROW(issue(a1, "2025-03-20", 13, kho1), RefusalError);
    issue(a1, "2025-03-20", 10, kho1);
    // This move is written directly, since the engine has just refused to take more than the
    // warehouse holds. It hangs on the latest voucher and brings KHO001 to 10 - 10 - 3 = -3.
    db::write_stock_move(conn, {.item_id = a1,
                                .date = "2025-03-20",
                                .type = "OUT",
                                .quantity = 3,
                                .unit_cost = 100,
                                .voucher_id = db::scalar(conn, "SELECT MAX(id) FROM vouchers").toLongLong(),
                                .warehouse_id = kho1});
    receive(a2, "2025-03-05", 4, 10, kho2);

    ui::StockInOutBalanceReport company(conn);
    company.finish_load();
    ASSERT_EQ(company.model->rowCount(), 2);
    // The January receipt lies before the period and becomes the opening 10. Then 10 + 2,500.50 -
    // 13 = 2,497.50, a total in which the shortage of KHO001 does not show.
    EXPECT_EQ(row_texts(company, 0), (QStringList{"A01", "Gạo", "kg", "10.00", "2,500.50", "13.00", "2,497.50"}));
    EXPECT_EQ(row_texts(company, 1)[2], "");
    EXPECT_EQ(company.summary_label->text(), "Số mặt hàng có phát sinh: 2");

    ui::StockInOutBalanceQtyOnlyReport quantities(conn);
    quantities.finish_load();
    EXPECT_EQ(row_texts(quantities, 0), row_texts(company, 0));
    EXPECT_EQ(proposed_names(quantities), (QStringList{"tong_hop_nxt_so_luong.pdf", "tong_hop_nxt_so_luong.xlsx"}));
    EXPECT_EQ(quantities.shown_export().title, "TỔNG HỢP NHẬP - XUẤT - TỒN (CHỈ CÓ SỐ LƯỢNG)");

    ui::StockInOutBalanceByWarehouseReport by_wh(conn);
    by_wh.finish_load();
    // One row for each pair of warehouse and item with moves: A01 in KHO001, A01 in KHO002 and A02
    // in KHO002.
    ASSERT_EQ(by_wh.model->rowCount(), 3);
    EXPECT_EQ(row_texts(by_wh, 0), (QStringList{"KHO001", "A01", "Gạo", "kg", "10.00", "0.00", "13.00", "-3.00"}));
    EXPECT_EQ(by_wh.summary_label->text(), "Số dòng có phát sinh: 3");

    ui::StockCardByWarehouseReport card(conn);
    card.finish_load();
    EXPECT_EQ(card.warehouse_combo->currentText().left(6), "KHO001");
    ASSERT_EQ(card.model->rowCount(), 1);
    // The last column is the closing stock, here the same -3 as in the report by warehouse.
    EXPECT_EQ(row_texts(card, 0)[6], "-3.00");
    card.warehouse_combo->setCurrentIndex(card.warehouse_combo->findData(kho2));
    EXPECT_EQ(card.model->rowCount(), 1);  // no load until "Lọc"
    press(card);
    ASSERT_EQ(card.model->rowCount(), 2);
    // A02 arrived on 5 March, inside the period, so it opens at 0 and closes at 4.
    EXPECT_EQ(row_texts(card, 1), (QStringList{"A02", "Muối", "", "0.00", "4.00", "0.00", "4.00"}));
    EXPECT_EQ(card.summary_label->text(), "Số mặt hàng có phát sinh: 2");
    EXPECT_EQ(proposed_names(card), (QStringList{"the_kho_len_1_kho.pdf", "the_kho_len_1_kho.xlsx"}));
}

TEST_F(StockReportScreens, StockNowReloadsOnlyOnTaiLai) {
    receive(a1, "2025-01-05", 10, 100.4, kho1);
    // Issues exactly the 10 units received, so KHO001 is left without A01 and the cost of 100.4
    // has no share in the value checked below.
    issue(a1, "2025-01-06", 13 - 3, kho1);
    receive(a1, "2025-01-07", 3, 50, kho2);
    receive(a2, "2025-01-07", 2, 10, kho1);
    db::exec(conn, "UPDATE items SET min_stock=5, max_stock=1500 WHERE id=?", {a1});
    db::exec(conn, "UPDATE items SET max_stock=1 WHERE id=?", {a2});

    ui::CurrentStockReport now(conn);
    now.finish_load();
    EXPECT_EQ(now.filter_button->text(), "Tải lại");
    ASSERT_EQ(now.model->rowCount(), 2);
    EXPECT_EQ(row_texts(now, 0), (QStringList{"A01", "Gạo", "kg", "3.00", "150"}));
    // 3 x 50 for A01 and 2 x 10 for A02.
    EXPECT_EQ(now.summary_label->text(), "Tổng giá trị tồn kho: 170");

    receive(a2, "2025-01-08", 1, 10, kho2);
    // The report shows the stock as it stands, so a change of year must neither start a load nor
    // touch the total, even with a new receipt waiting.
    now.set_fiscal_year(2024);  // nothing
    EXPECT_FALSE(now.is_loading());
    EXPECT_EQ(now.summary_label->text(), "Tổng giá trị tồn kho: 170");
    press(now);
    // The press brings in the third unit of A02: 150 + 3 x 10 = 180.
    EXPECT_EQ(now.summary_label->text(), "Tổng giá trị tồn kho: 180");
    EXPECT_EQ(proposed_names(now), (QStringList{"bc_ton_kho.pdf", "bc_ton_kho.xlsx"}));

    // Inserted by SQL to get a move without a warehouse, which the report by warehouse must list
    // under a heading of its own instead of dropping it.
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
             "VALUES (?, '2025-01-09', 'IN', 1, 7)",
             {a2});
    ui::CurrentStockByWarehouseReport by_wh(conn);
    by_wh.finish_load();
    // A02 without a warehouse, A02 in KHO001, and A01 and A02 in KHO002. A01 in KHO001 stands at
    // zero and gets no row.
    ASSERT_EQ(by_wh.model->rowCount(), 4);
    EXPECT_EQ(row_texts(by_wh, 0)[0], "(chưa xác định kho)");
    EXPECT_EQ(row_texts(by_wh, 1), (QStringList{"KHO001 - " + db::scalar(conn,
                                                                         "SELECT name FROM warehouses WHERE "
                                                                         "code='KHO001'")
                                                                  .toString(),
                                                "A02", "Muối", "", "2.00", "20"}));
    EXPECT_EQ(by_wh.label(), nullptr);

    ui::StockOutOfRangeReport limits(conn);
    limits.finish_load();
    // A01 has 3 against a minimum of 5, and A02 has 2 + 1 + 1 = 4 against a maximum of 1.
    ASSERT_EQ(limits.model->rowCount(), 2);
    EXPECT_EQ(row_texts(limits, 0),
              (QStringList{"A01", "Gạo", "kg", "3.00", "Min: 5.00   Max: 1,500.00", "Dưới tối thiểu"}));
    // With no minimum to show, the gap of three spaces that parts the two limits stays at the
    // front.
    EXPECT_EQ(row_texts(limits, 1)[4], "   Max: 1.00");
    EXPECT_EQ(row_texts(limits, 1)[5], "Trên tối đa");
    EXPECT_FALSE(limits.note_label->text().isEmpty());
}

TEST_F(StockReportScreens, LotsExpiryTwoUnitsAndTheBarcodeSheet) {
    receive(a1, "2025-01-01", 10, 100, kho1, "L1", "2026-06-30");
    issue(a1, "2025-01-02", 10, kho1, "L1");
    receive(a1, "2025-01-03", 15, 100, kho1, "L2", "2026-01-31");
    issue(a1, "2025-01-04", 5, kho1, "L2");
    receive(a2, "2025-01-05", 48, 100, kho1, "L9", "2025-12-31");
    receive(a2, "2025-01-06", 1, 100, kho1, "L0");

    ui::StockByLotReport lots(conn);
    lots.finish_load();
    ASSERT_EQ(lots.model->rowCount(), 4);
    // A lot that is used up keeps its row in this report: 10 received, 10 issued, 0 left.
    EXPECT_EQ(row_texts(lots, 0),
              (QStringList{"A01", "Gạo", "kg", "L1", "30/06/2026", "10.00", "Xuất 10.00 / Tồn 0.00"}));
    EXPECT_EQ(row_texts(lots, 1)[6], "Xuất 5.00 / Tồn 10.00");

    ui::StockRemainingByLotReport remaining(conn);
    remaining.finish_load();
    ASSERT_EQ(remaining.model->rowCount(), 3);  // L1 is used up
    // Rows go by item and then by lot, so L0 comes after L2 of A01 but before L9, although L9 was
    // received first. Its missing expiry date shows as an empty cell.
    EXPECT_EQ(row_texts(remaining, 1), (QStringList{"A02", "Muối", "L0", "", "1.00"}));

    ui::StockByExpiryReport expiry(conn);
    expiry.finish_load();
    // What remains is L9 of 31/12/2025 and L2 of 31/01/2026; L1 has a date but no stock.
    ASSERT_EQ(expiry.model->rowCount(), 2);  // without a date: left out; the earliest first
    EXPECT_EQ(row_texts(expiry, 0), (QStringList{"A02", "Muối", "L9", "31/12/2025", "48.00"}));
    EXPECT_EQ(proposed_names(expiry), (QStringList{"bc_ton_theo_han_dung.pdf", "bc_ton_theo_han_dung.xlsx"}));

    db::exec(conn, "UPDATE items SET unit='hộp', secondary_unit='thùng', conversion_factor=24 WHERE id=?", {a2});
    ui::StockTwoUnitsReport two(conn);
    two.finish_load();
    // A01 has no second unit and is left out.
    ASSERT_EQ(two.model->rowCount(), 1);
    // 48 + 1 = 49 boxes, and 49 / 24 = 2.0417, shown as 2.04.
    EXPECT_EQ(row_texts(two, 0), (QStringList{"A02", "Muối", "49.00 hộp", "2.04 thùng", "1 thùng = 24.00 hộp"}));

    ui::BarcodePrintReport barcodes(conn);
    barcodes.finish_load();
    ASSERT_EQ(barcodes.model->rowCount(), 2);
    EXPECT_EQ(row_texts(barcodes, 0), (QStringList{"A01", "Gạo", "(xem ở file PDF)"}));
    db::exec(conn, "UPDATE items SET active=0 WHERE id=?", {a2});  // the sheet keeps the last load
    prompts.clear();
    const QString pdf = tmp.path("ma_vach.pdf");
    // The answer must be queued before the export, which asks for the file name while it runs.
    prompts.answer(pdf);
    barcodes.export_pdf();
    // The first prompt carries the proposed file name, the last one the message shown after
    // saving.
    EXPECT_EQ(prompts.asked.front().text, "ma_vach_danh_muc_vat_tu.pdf");
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_TRUE(QFile::exists(pdf));
    prompts.clear();
    const QString xlsx = tmp.path("ma_vach.xlsx");
    prompts.answer(xlsx);
    QTest::mouseClick(barcodes.excel_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked.front().text, "ma_vach_danh_muc_vat_tu.xlsx");
    EXPECT_TRUE(QFile::exists(xlsx));
}

}  // namespace

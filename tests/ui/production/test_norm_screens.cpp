/*
 * Drives the norm screen, the assembly and disassembly forms and the norm reports through their
 * widgets, then compares the messages, table columns and stored vouchers with figures worked out
 * by hand. Each test first puts the stock or norms it needs into the database and then builds the
 * screen. Answers to a question or file prompt are scripted before the action that raises it. The
 * reports are read after finish_load, once their rows are in the model.
 */
#include "production_fixture.h"

#include "production/bom.h"
#include "ui/production/assembly_tabs.h"
#include "ui/production/bom_tab.h"
#include "ui/reports/production_reports_tab.h"
#include "ui/reports/report_model.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace production_screens;
namespace pt = ui::production_tab;

using NormScreens = ProductionScreenTest;

// Fills an existing line: item in column 0, quantity in column 1, weight in column 2. Pass a
// weight only for a grid that has the third column; the assembly grid has two, and its cell widget
// there would be null.
void set_row(pt::ComponentsTable* table, int row, qint64 item, double quantity, std::optional<double> weight = {}) {
    choose(qobject_cast<QComboBox*>(table->cellWidget(row, 0)), item);
    qobject_cast<QDoubleSpinBox*>(table->cellWidget(row, 1))->setValue(quantity);
    if (weight) qobject_cast<QDoubleSpinBox*>(table->cellWidget(row, 2))->setValue(*weight);
}

QStringList report_column(const ui::ReportModel* model, int col) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) out << model->text(r, col);
    return out;
}

// ---------------------------------------------------------------- the norm screen

TEST_F(NormScreens, NormsAreCheckedSavedListedAndDeleted) {
    db::exec(conn, "INSERT INTO bom_groups (code, name) VALUES ('N1', 'Nhóm gỗ')");
    pt::BomTab tab(conn);
    // The hidden VT09 is missing from both lists, and an item without a unit shows empty brackets.
    // Products and materials are offered from the same items, whatever their account.
    const QStringList items = {"HH01 - Bút (cái)", "TP01 - Bàn gỗ (cái)", "TP02 - Ghế ()", "VT01 - Thép (kg)",
                               "VT02 - Sơn ()"};
    EXPECT_EQ(entries(tab.product_combo), items);
    EXPECT_EQ(entries(tab.material_combo), items);
    EXPECT_EQ(entries(tab.group_combo), (QStringList{"(Không phân nhóm)", "N1 - Nhóm gỗ"}));
    EXPECT_EQ(tab.qty_input->decimals(), 4);
    EXPECT_EQ(tab.qty_input->maximum(), 1000000);

    // Both pickers still stand on their first entry, HH01, so the untouched form asks for a norm
    // of an item in itself.
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không hợp lệ", "Sản phẩm và NVL định mức không được trùng nhau.");
    choose(tab.product_combo, tp1);
    choose(tab.material_combo, vt1);
    // The items now differ but the quantity is still 0, which brings up the next refusal.
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể lưu", "Định mức tiêu hao phải lớn hơn 0.");
    EXPECT_EQ(tab.table->rowCount(), 0);

    tab.qty_input->setValue(1250.5);
    tab.group_combo->setCurrentIndex(1);
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã lưu định mức.");
    // Only the quantity is cleared by a save. The group stays chosen, which is why the TP02 norm
    // saved next also lands in N1.
    EXPECT_EQ(tab.qty_input->value(), 0);
    choose(tab.product_combo, tp2);
    choose(tab.material_combo, vt2);
    tab.qty_input->setValue(2);
    tab.save_entry();
    EXPECT_EQ(column(tab.table, 0), (QStringList{"TP01", "TP02"}));
    EXPECT_EQ(column(tab.table, 4), (QStringList{"1,250.5000 kg / cái", "2.0000  / "}));
    EXPECT_EQ(column(tab.table, 5), (QStringList{"N1", "N1"}));
    // Saving a pair again replaces it, without a group when none is chosen.
    tab.group_combo->setCurrentIndex(0);
    // The pickers still hold TP02 and VT02, so this save meets the existing pair: the list keeps
    // two rows, and the second changes from 2 to 3 and loses its group.
    tab.qty_input->setValue(3);
    tab.save_entry();
    EXPECT_EQ(column(tab.table, 5), (QStringList{"N1", ""}));
    EXPECT_EQ(column(tab.table, 4).last(), "3.0000  / ");

    tab.delete_entry();
    expect_prompt("warning", "Chưa chọn", "Vui lòng chọn 1 dòng định mức để xóa.");
    // Tab into the list frames its first row: no norm chosen.
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    tab.table->setFocus(Qt::TabFocusReason);
    // The table has a current row here although the user picked none, so delete_entry cannot go by
    // the current row alone.
    ASSERT_EQ(tab.table->currentRow(), 0);
    prompts.clear();
    tab.delete_entry();
    expect_prompt("warning", "Chưa chọn", "Vui lòng chọn 1 dòng định mức để xóa.");
    // The refusal must come before any question; prompts was cleared above so that the count
    // covers this attempt only.
    EXPECT_EQ(prompts.count("question"), 0);
    tab.table->setCurrentCell(0, 2);
    // The answer is set beforehand because delete_entry asks and reads the reply within the same
    // call.
    prompts.answer(false);
    tab.delete_entry();
    EXPECT_EQ(prompts.last()->text, "Xóa định mức VT01 cho TP01?");
    EXPECT_EQ(tab.table->rowCount(), 2);
    // A norm of an item retired since can still go.
    db::exec(conn, "UPDATE items SET active=0 WHERE id=?", {vt1});
    // The row is still chosen after the declined attempt, so agreeing now removes VT01 although
    // the item has just been made inactive.
    prompts.answer(true);
    tab.delete_entry();
    EXPECT_EQ(column(tab.table, 0), (QStringList{"TP02"}));

    db::exec(conn, "UPDATE items SET active=0");
    // The screen is built anew so that its pickers are filled after every item was made inactive;
    // saving with nothing to choose must answer with a message.
    pt::BomTab empty(conn);
    EXPECT_EQ(empty.product_combo->count(), 0);
    empty.save_entry();
    expect_prompt("warning", "Thiếu dữ liệu", "Vui lòng chọn sản phẩm và NVL.");
}

// The norms of one product share its code and name: the norm chosen stays
// chosen when another norm of it comes in above it.
TEST_F(NormScreens, TheNormChosenStaysChosenWhenAnotherOfItsProductComesInAbove) {
    bom::set_bom_entry(conn, tp1, vt1, 2, std::nullopt);
    bom::set_bom_entry(conn, tp1, vt2, 3, std::nullopt);
    pt::BomTab tab(conn);
    ASSERT_EQ(column(tab.table, 2), (QStringList{"VT01", "VT02"}));
    // Row 1 is the VT02 norm. Product code and name are the same on both rows, so only the
    // material tells them apart.
    tab.table->setCurrentCell(1, 2);
    choose(tab.product_combo, tp1);
    choose(tab.material_combo, hh);
    tab.qty_input->setValue(1);
    tab.save_entry();
    ASSERT_EQ(column(tab.table, 2), (QStringList{"HH01", "VT01", "VT02"}));
    // Declining is enough, since the question names the norm that would go. HH01 moved VT02 from
    // row 1 to row 2; a selection kept by row number would now name VT01.
    prompts.answer(false);
    tab.delete_entry();
    EXPECT_EQ(prompts.last()->text, "Xóa định mức VT02 cho TP01?");
}

// ---------------------------------------------------------------- assembly and disassembly

TEST_F(NormScreens, AssemblyPostsTheFormUnderLrNumbers) {
    // Voucher numbers carry the year and month of today: in December 2026 the first assembly is
    // LR2612001. A day far from the fixture's also shows in the date of the stock message.
    app_clock::set_today(QDate(2026, 12, 5));
    // One unit of VT02 at 40: too little for the first attempt, which asks for 2, and just enough
    // for the last one.
    inventory::record_import(conn, vt2, "2025-03-01", 1, 40, "331", "PNK1", "Nhập",
                             {.partner_id = testing_support::any_partner(conn)});
    pt::AssembleTab tab(conn);
    EXPECT_EQ(entries(tab.output_combo).first(), "HH01 - Bút (cái)");
    ASSERT_EQ(tab.components_table->rowCount(), 1);
    EXPECT_EQ(tab.components_table->columnCount(), 2);

    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể lắp ráp", "Số lượng sản phẩm lắp ráp phải lớn hơn 0.");
    choose(tab.output_combo, tp1);
    tab.output_qty_input->setValue(2);
    // The grid has its starting line, but an unfilled line does not count as a component.
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể lắp ráp", "Vui lòng khai báo ít nhất 1 linh kiện/vật tư cấu thành.");
    // The second component is short: nothing is posted, the form stays.
    set_row(tab.components_table, 0, vt1, 0.25);
    tab.components_table->add_row();
    set_row(tab.components_table, 1, vt2, 2);
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể lắp ráp",
                  "Số lượng xuất (2.0) vượt quá tồn kho hiện có tại ngày 05/12/2026 (1.0).");
    // The two vouchers are the imports. VT01 on the first line was in stock, yet it must not be
    // issued when the second line fails.
    EXPECT_EQ(vouchers(), 2);
    EXPECT_EQ(tab.components_table->rowCount(), 2);

    // remove_row takes out the line of the current cell, so the short VT02 line has to be made
    // current first.
    tab.components_table->setCurrentCell(1, 1);
    tab.components_table->remove_row();
    // A form date in November still gives a number with 2612, so the number follows today and not
    // the date of the voucher.
    tab.date_input->setDate(QDate(2026, 11, 30));
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    // 0.25 kg at 100 makes 25 for 2 products: 12.5 shows as 12.
    expect_prompt("information", "Thành công", "Đã lập phiếu lắp ráp LR2612001, giá thành 12/đvt.");
    EXPECT_EQ(tab.output_qty_input->value(), 0);
    EXPECT_EQ(tab.components_table->rowCount(), 1);
    // The product stays chosen after a save, while the quantity and the components start over.
    EXPECT_EQ(tab.output_combo->currentData().toLongLong(), tp1);
    // The type is part of the condition so that the receipt of the finished product is read, and
    // the text is the one used when the user enters none.
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no='LR2612001' AND voucher_type='PNK'")
                  .toString(),
              "Lắp ráp sản phẩm");

    // One VT02 at 40 goes into one TP01, so the unit cost is 40, and the number moves on to 002.
    tab.output_qty_input->setValue(1);
    set_row(tab.components_table, 0, vt2, 1);
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã lập phiếu lắp ráp LR2612002, giá thành 40/đvt.");

    // A new item shows in the product list once the page is refreshed.
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('AA01', 'Mới', 'cái', '155')");
    tab.refresh_page();
    // AA01 sorts before the other codes, and after the refresh the picker stands on this first
    // entry instead of TP01.
    EXPECT_EQ(tab.output_combo->currentText(), "AA01 - Mới (cái)");
}

TEST_F(NormScreens, DisassemblySplitsByCoefficientOrPercentage) {
    app_clock::set_today(QDate(2026, 12, 5));
    inventory::record_import(conn, tp1, "2025-03-01", 2, 100000, "331", "PNK1", "Nhập",
                             {.partner_id = testing_support::any_partner(conn)});
    pt::DisassembleTab tab(conn);
    EXPECT_EQ(tab.components_table->horizontalHeaderItem(2)->text(), "Hệ số");
    // The third column is used for both methods; switching the method changes its heading from
    // coefficient to percentage.
    tab.method_combo->setCurrentIndex(1);
    EXPECT_EQ(tab.components_table->horizontalHeaderItem(2)->text(), "Tỷ lệ (%)");
    choose(tab.input_combo, tp1);
    tab.input_qty_input->setValue(1);
    set_row(tab.components_table, 0, vt1, 2);
    tab.components_table->add_row();
    set_row(tab.components_table, 1, vt2, 1);
    QTest::mouseClick(tab.save_button, Qt::LeftButton);  // weights left at 1
    // Read as percentages, the weights add up to 1 + 1 = 2, not 100, so nothing is posted and the
    // count stays at the two imports.
    expect_prompt("warning", "Không thể tháo dỡ", "Tổng tỷ lệ phân bổ phải bằng 100%.");
    EXPECT_EQ(vouchers(), 2);

    tab.method_combo->setCurrentIndex(0);
    EXPECT_EQ(tab.components_table->horizontalHeaderItem(2)->text(), "Hệ số");
    // One TP01 worth 100,000 is split by quantity times coefficient: 2 x 1 for VT01 and 1 x 2 for
    // VT02, so each line gets 50,000. That makes 25,000 a unit for the 2 VT01 and 50,000 for the
    // single VT02.
    set_row(tab.components_table, 1, vt2, 1, 2);
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công",
                  "Đã lập phiếu tháo dỡ TD2612001:\n  - 2.00 SP, giá thành 25,000/đvt\n"
                  "  - 1.00 SP, giá thành 50,000/đvt");
    EXPECT_EQ(tab.components_table->rowCount(), 1);
    EXPECT_EQ(tab.method_combo->currentIndex(), 0);
}

// ---------------------------------------------------------------- the reports

TEST_F(NormScreens, NormReportsListCompareAndExport) {
    inventory::record_import(conn, vt2, "2025-03-01", 10, 50000, "331", "PNK1", "Nhập",
                             {.partner_id = testing_support::any_partner(conn)});
    // The standard cost of one TP01 is 0.25 x 100 + 2 x 50,000 = 100,025, so an order of 100 comes
    // to 10,002,500.
    bom::set_bom_entry(conn, tp1, vt1, 0.25);
    bom::set_bom_entry(conn, tp1, vt2, 2);  // 100,025 a unit
    bom::set_bom_entry(conn, tp2, hh, 1);   // HH01 has no stock: no standard cost
    // The odd 0.4 checks rounding: the actual cost shows as 10,002,500 and the difference of 0.4
    // on LSX2 as 0.
    production::add_order_cost(conn, lsx2, "2025-03-02", 10002500.4, "334", "CP1", "x");

    ui::BomListReport list(conn);
    list.finish_load();
    EXPECT_EQ(report_column(list.model, 0), (QStringList{"TP01", "TP01", "TP02"}));
    EXPECT_EQ(report_column(list.model, 4), (QStringList{"0.2500 kg / cái", "2.0000  / cái", "1.0000 cái / "}));
    EXPECT_EQ(list.filter_button->text(), "Tải lại");
    EXPECT_FALSE(list.from_date);
    // Norms belong to no period, so the list has no start date and another fiscal year leaves its
    // three rows in place.
    list.set_fiscal_year(2024);
    EXPECT_EQ(list.model->rowCount(), 3);
    prompts.answer(tmp.path("dinh_muc.pdf"));
    QTest::mouseClick(list.pdf_button, Qt::LeftButton);
    // The first prompt is the request for a file, with the suggested name as its text; the last is
    // the message that the export is done.
    EXPECT_EQ(prompts.asked.front().text, "bang_ke_dinh_muc_sp.pdf");
    EXPECT_EQ(prompts.last()->title, "Thành công");

    ui::StandardVsActualByOrderReport by_order(conn);
    by_order.set_fiscal_year(2025);
    by_order.finish_load();
    EXPECT_EQ(by_order.from_date->date(), QDate(2025, 1, 1));
    // Orders sort as text, which puts LSX10 before LSX2. LSX03, closed and making TP02, is not
    // listed.
    EXPECT_EQ(report_column(by_order.model, 0), (QStringList{"LSX10", "LSX2"}));
    EXPECT_EQ(report_column(by_order.model, 3), (QStringList{"100.00", "100.00"}));
    EXPECT_EQ(report_column(by_order.model, 4), (QStringList{"10,002,500", "10,002,500"}));
    EXPECT_EQ(report_column(by_order.model, 5), (QStringList{"0", "10,002,500"}));
    // Actual minus standard: LSX10 has no cost yet, so 0 - 10,002,500 is negative.
    EXPECT_EQ(report_column(by_order.model, 6), (QStringList{"-10,002,500", "0"}));
    EXPECT_EQ(by_order.summary_label->text(), "Số lệnh SX có định mức: 2");
    // Without this, front() would still be the file prompt of the PDF export above.
    prompts.clear();
    prompts.answer(tmp.path("so_sanh.xlsx"));
    QTest::mouseClick(by_order.excel_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked.front().text, "bang_so_sanh_gia_thanh_dinh_muc.xlsx");

    ui::StandardVsActualByProductReport by_product(conn);
    by_product.set_fiscal_year(2025);
    by_product.finish_load();
    EXPECT_EQ(report_column(by_product.model, 0), (QStringList{"TP01"}));
    EXPECT_EQ(report_column(by_product.model, 2), (QStringList{"2"}));
    // Both TP01 orders together: 10,002,500.4 actual against 2 x 10,002,500 standard is
    // -10,002,499.6, shown as -10,002,500.
    EXPECT_EQ(report_column(by_product.model, 5), (QStringList{"-10,002,500"}));
    EXPECT_EQ(by_product.summary_label->text(), "Số sản phẩm có định mức: 1");
    // shown_export gives the file name and title to check directly, without answering a file
    // prompt.
    EXPECT_EQ(by_product.shown_export().xlsx_name, "bang_tong_hop_cp_theo_dinh_muc.xlsx");
    EXPECT_EQ(by_product.shown_export().title, "BẢNG TỔNG HỢP CHI PHÍ THEO ĐỊNH MỨC");

    // An empty period lists nothing.
    by_product.set_fiscal_year(2030);
    by_product.finish_load();
    EXPECT_EQ(by_product.model->rowCount(), 0);
    // The summary must follow the reload as well, or it would still show the count of the previous
    // year.
    EXPECT_EQ(by_product.summary_label->text(), "Số sản phẩm có định mức: 0");
}

}  // namespace

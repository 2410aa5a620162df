/*
 * Drives the production screens the way a user does, by filling fields, moving selections and
 * pressing buttons, then compares the prompts, the tables and the database with worked figures.
 * The tests seed orders, issues and costs through the production functions or plain SQL on the
 * fixture's connection, so a screen and the books behind it are checked against the same rows.
 * Messages arrive in the fixture's prompts, and a yes or no must be queued there before the click
 * that asks for it. The order, voucher and entry lists are read on a worker, so finish_load() has
 * to run before their new rows can be read; combos, labels and entry tables are read without it.
 */
#include "production_fixture.h"

#include "ui/production/advanced_costing_tab.h"
#include "ui/production/cost_tabs.h"
#include "ui/production/entry_lists.h"
#include "ui/production/material_tabs.h"
#include "ui/production/orders_tab.h"
#include "ui/production/production_widgets.h"
#include "ui/production/receive_tabs.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using namespace production_screens;
namespace pt = ui::production_tab;

using ProductionScreens = ProductionScreenTest;

// Title of the warning for an incomplete form. Refusals that come from the books carry a title of
// their own, such as "Không thể xuất kho", so the title tells which of the two checks stopped a
// save.
const QString MISSING = "Thiếu dữ liệu";

// ---------------------------------------------------------------- orders

TEST_F(ProductionScreens, OrdersAreCheckedCreatedAndListedWithTheirCost) {
    // A closed order takes no more cost, so LSX03 is opened just for this charge and closed again.
    // It then has to show 250,000 beside a closed status.
    db::exec(conn, "UPDATE production_orders SET status='open' WHERE id=?", {lsx03});
    production::add_order_cost(conn, lsx03, "2025-03-02", 250000, "334", "CP0", "x");
    db::exec(conn, "UPDATE production_orders SET status='closed' WHERE id=?", {lsx03});
    pt::OrdersTab tab(conn);
    EXPECT_EQ(entries(tab.product_combo), (QStringList{"TP01 - Bàn gỗ", "TP02 - Ghế"}));
    // The list of orders is read on the loader's worker, then shown.
    EXPECT_EQ(tab.table->rowCount(), 0);
    tab.finish_load();
    EXPECT_EQ(column(tab.table, 0), (QStringList{"LSX03", "LSX10", "LSX2"}));  // same start date: newest first
    EXPECT_EQ(column(tab.table, 1), (QStringList{"TP02 - Ghế", "TP01 - Bàn gỗ", "TP01 - Bàn gỗ"}));
    EXPECT_EQ(column(tab.table, 2).first(), "100.00");
    EXPECT_EQ(column(tab.table, 3).first(), "01/03/2025");
    EXPECT_EQ(column(tab.table, 4), (QStringList{"250,000", "0", "0"}));
    EXPECT_EQ(column(tab.table, 5), (QStringList{"Đã đóng", "Đang mở", "Đang mở"}));

    // Each case fails on one condition alone: a number made of spaces counts as no number although
    // the quantity is good, and a quantity of 0 counts as none although the number is good.
    const struct {
        const char* number;
        double quantity;
    } missing[] = {{"   ", 5}, {"LSX20", 0}};
    for (const auto& c : missing) {
        tab.order_no_input->setText(c.number);
        tab.qty_input->setValue(c.quantity);
        QTest::mouseClick(tab.create_button, Qt::LeftButton);
        expect_prompt("warning", MISSING, "Vui lòng nhập số lệnh, chọn thành phẩm và số lượng kế hoạch.");
    }

    // The spaces around the number and the note have to be trimmed: the row is looked up below by
    // exactly 'LSX20', and the prompt and the stored note are compared without them.
    tab.order_no_input->setText("  LSX20 ");
    tab.qty_input->setValue(50);
    tab.date_input->setDate(QDate(2025, 4, 1));
    tab.note_input->setText(" Đơn gấp ");
    tab.create_order();
    expect_prompt("information", "Thành công", "Đã tạo lệnh sản xuất LSX20.");
    // Creating an order starts a new read of the list. LSX20 begins on 01/04/2025, a month after
    // the others, so it comes out on top.
    tab.finish_load();
    const db::Row created = *db::query_one(conn, "SELECT * FROM production_orders WHERE order_no='LSX20'");
    EXPECT_EQ(created.text("start_date") + " " + created.text("note") + " " + created.text("status"),
              "2025-04-01 Đơn gấp open");
    EXPECT_EQ(column(tab.table, 0).first(), "LSX20");
    EXPECT_EQ(column(tab.table, 5).first(), "Đang mở");
    // Success empties the number, the quantity and the note but keeps the date, so several orders
    // of one day need it entered once.
    EXPECT_EQ(tab.order_no_input->text(), "");
    EXPECT_EQ(tab.qty_input->value(), 0);
    EXPECT_EQ(tab.note_input->text(), "");
    EXPECT_EQ(tab.date_input->date(), QDate(2025, 4, 1));

    // The number is already taken. The refusal must leave the typed values in place so that only
    // the number has to be corrected.
    tab.order_no_input->setText("LSX2");
    tab.qty_input->setValue(5);
    tab.note_input->setText("ghi chú");
    tab.create_order();
    expect_prompt("warning", "Không thể tạo lệnh", "Lệnh sản xuất 'LSX2' đã tồn tại.");
    EXPECT_EQ(tab.order_no_input->text() + tab.note_input->text(), "LSX2ghi chú");
    EXPECT_EQ(tab.qty_input->value(), 5);

    // Without any finished product every active item is offered; without any
    // item there is nothing to choose.
    db::exec(conn, "UPDATE items SET account_code='156' WHERE account_code='155'");
    // Finished products are recognised by account 155. With the items moved to 156 none matches,
    // and the fallback brings in goods and materials as well.
    tab.load_products();
    EXPECT_EQ(entries(tab.product_combo),
              (QStringList{"HH01 - Bút", "TP01 - Bàn gỗ", "TP02 - Ghế", "VT01 - Thép", "VT02 - Sơn"}));
    db::exec(conn, "UPDATE items SET active=0");
    tab.load_products();
    EXPECT_EQ(tab.product_combo->count(), 0);
    // The quantity is still the 5 left by the refused LSX2, so the missing product is the one
    // thing that can stop this order. The count below stays at four: LSX03, LSX10, LSX2 and LSX20.
    tab.order_no_input->setText("LSX30");
    tab.create_order();
    expect_prompt("warning", MISSING, "Vui lòng nhập số lệnh, chọn thành phẩm và số lượng kế hoạch.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM production_orders").toInt(), 4);
}

// The way round of a production voucher's void, followed on the orders
// page: LSX2 issued 6 and 4 of VT01 at 100, gave back 5, was charged
// 300,000 of labour and received, carrying 500 on to LSX2-DD, which was
// charged 1,000 of its own. Each refusal names what to delete first; once
// those go, the voucher goes, and the lists and the books follow.
TEST_F(ProductionScreens, TheOrdersPageDeletesTheChosenVoucherOfTheChosenOrder) {
    // The id is kept because the last check of the test looks for this voucher's row after its
    // deletion.
    const qint64 first = production::issue_material(conn, lsx2, vt1, 6, "2025-03-05", "PXK1", "Xuất").voucher_id;
    production::issue_material(conn, lsx2, vt1, 4, "2025-03-06", "PXK2", "Xuất");
    production::add_order_cost(conn, lsx2, "2025-03-07", 300000, "334", "CP1", "Lương", "labor");
    production::return_material(conn, lsx2, vt1, 5, "2025-03-08", "NL1", "Trả");
    const auto receipt = production::receive_finished_goods_multi(conn, lsx2, {{tp1, 10, 1}}, "2025-03-10", "NTP1",
                                                                  "Nhập", production::METHOD_COEFFICIENT, 500);
    // The id is dereferenced on the next line, so the test must stop here if carrying 500 forward
    // opened no follow-on order.
    ASSERT_TRUE(receipt.follow_on_order_id);
    production::add_order_cost(conn, *receipt.follow_on_order_id, "2025-03-12", 1000, "334", "CP2", "Lương");
    // Balance of account 154 over the whole journal, debits less credits, for all orders together.
    // TOTAL gives 0.0 when there are no lines, where SUM would give NULL.
    const auto wip = [&] {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN debit_account='154' THEN amount ELSE 0 END) - "
                          "TOTAL(CASE WHEN credit_account='154' THEN amount ELSE 0 END) FROM journal_lines")
            .toDouble();
    };
    // LSX2 gathered 600 + 400 + 300,000 - 500 = 300,500. The receipt took 300,000 of it into
    // finished goods and passed 500 on, and CP2 added 1,000, which leaves 1,500.
    EXPECT_EQ(wip(), 1500);
    // Checks the kind and title of the latest prompt and hands back its text for the caller to
    // compare. Without any prompt it returns a marker instead of dereferencing null, so the
    // comparison fails with a readable message.
    const auto said = [&](const QString& kind, const QString& title) {
        if (!prompts.last()) return std::string("nothing asked");
        EXPECT_EQ(prompts.last()->kind, kind);
        EXPECT_EQ(prompts.last()->title, title);
        return prompts.last()->text.toStdString();
    };
    // The part the refusals share when they point to the voucher in the way. Each expectation
    // completes it with the order to choose and the voucher to pick there.
    const QString way = "(Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh ";

    pt::OrdersTab tab(conn);
    tab.finish_load();
    // The list and the button under the names the refusals give them.
    QStringList labels;
    for (const QLabel* label : tab.findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains("Chứng từ của lệnh đang chọn:"));
    EXPECT_EQ(tab.delete_button->text(), "Xóa chứng từ đã chọn");
    EXPECT_EQ(tab.vouchers_table->rowCount(), 0);
    // No order is chosen yet, so the button answers with a warning and has nothing to ask about.
    tab.delete_button->click();
    EXPECT_EQ(said("warning", "Chưa chọn"), "Vui lòng chọn lệnh sản xuất rồi chọn chứng từ cần xóa.");
    // Looks the row up by its number, because rows move when orders come and go; the match is on
    // the whole text, so LSX2 does not hit LSX2-DD. Choosing a row starts the read of its
    // vouchers, hence finish_load(). A failed ASSERT leaves only this lambda: the test is marked
    // failed but runs on.
    const auto choose_order = [&](const QString& no) {
        const int row = static_cast<int>(column(tab.table, 0).indexOf(no));
        ASSERT_GE(row, 0);
        tab.table->setCurrentCell(row, 0);
        tab.finish_load();
    };
    // Clearing the prompts first makes the checks that follow speak of this click alone. An answer
    // is queued before the call, so it has to outlast the clearing. The final finish_load() lets
    // the lists catch up with a deletion.
    const auto click_on = [&](const QString& voucher_no) {
        const int row = static_cast<int>(column(tab.vouchers_table, 1).indexOf(voucher_no));
        ASSERT_GE(row, 0);
        tab.vouchers_table->setCurrentCell(row, 0);
        prompts.clear();
        QTest::mouseClick(tab.delete_button, Qt::LeftButton);
        tab.finish_load();
    };
    choose_order("LSX2");
    // The vouchers stand in date order, from the issue of the 5th to the receipt of the 10th.
    EXPECT_EQ(column(tab.vouchers_table, 1), (QStringList{"PXK1", "PXK2", "CP1", "NL1", "NTP1"}));
    EXPECT_EQ(column(tab.vouchers_table, 0).first(), "05/03/2025");
    EXPECT_EQ(column(tab.vouchers_table, 2),
              (QStringList{"Xuất nguyên vật liệu", "Xuất nguyên vật liệu", "Chi phí nhân công",
                           "Nhập lại nguyên vật liệu", "Nhập thành phẩm"}));
    // Issues show quantity times price, 6 x 100 and 4 x 100. The return shows a plain positive
    // 500, and the receipt shows the full 300,500, including the 500 it carried on to LSX2-DD.
    EXPECT_EQ(column(tab.vouchers_table, 4), (QStringList{"600", "400", "300,000", "500", "300,500"}));

    // The labour stands under the receipt, the receipt under LSX2-DD's own
    // cost: each refusal is shown and asks nothing.
    click_on("CP1");
    EXPECT_EQ(said("warning", "Không thể xóa"),
              ("Lệnh sản xuất LSX2 đã nhập thành phẩm (chứng từ NTP1); hãy xóa chứng từ nhập thành phẩm đó trước " +
               way + "LSX2, chọn chứng từ nhập thành phẩm rồi bấm \"Xóa chứng từ đã chọn\").")
                  .toStdString());
    click_on("NTP1");
    EXPECT_EQ(said("warning", "Không thể xóa"),
              ("Lệnh sản xuất LSX2-DD nhận chi phí dở dang chuyển tiếp từ chứng từ nhập thành phẩm này và đã có chứng "
               "từ CP2 của riêng nó: xóa chứng từ này sẽ để lại lệnh LSX2-DD mà không có chi phí dở dang nó đã nhận. "
               "Hãy xóa các chứng từ khác của lệnh LSX2-DD trước " +
               way + "LSX2-DD, chọn chứng từ rồi bấm \"Xóa chứng từ đã chọn\").")
                  .toStdString());
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_EQ(wip(), 1500);

    choose_order("LSX2-DD");
    // NTP1 is listed under both orders: it is the receipt of LSX2 and also the source of the work
    // in progress LSX2-DD took over. Only CP2 is LSX2-DD's own, and it is what blocks NTP1.
    EXPECT_EQ(column(tab.vouchers_table, 1), (QStringList{"NTP1", "CP2"}));
    prompts.answer(true);
    click_on("CP2");
    EXPECT_EQ(said("information", "Đã xóa"), "Đã xóa chứng từ CP2.");
    EXPECT_EQ(column(tab.vouchers_table, 1), QStringList{"NTP1"});

    // Not confirmed, the receipt stays; confirmed, it goes with LSX2-DD and
    // LSX2 is open again.
    choose_order("LSX2");
    prompts.answer(false);
    click_on("NTP1");
    // Asked for by kind because an information prompt may follow the question. The ASSERT guards
    // the dereferences below.
    ASSERT_TRUE(prompts.last("question"));
    EXPECT_EQ(prompts.last("question")->title, "Xác nhận xóa");
    EXPECT_EQ(prompts.last("question")->text.toStdString(),
              "Xóa chứng từ NTP1 (Nhập thành phẩm, ngày 10/03/2025)? Lệnh LSX2 được mở lại để ghi thêm chi phí rồi "
              "nhập thành phẩm lại. Lệnh LSX2-DD (nhận chi phí dở dang chuyển tiếp từ chứng từ này) được xóa cùng. "
              "Sau khi xóa, hãy lập lại chứng từ đúng nếu cần.");
    EXPECT_EQ(status(lsx2), "closed");
    prompts.answer(true);
    click_on("NTP1");
    EXPECT_EQ(said("information", "Đã xóa"),
              "Đã xóa chứng từ NTP1. Lệnh LSX2 đã được mở lại. Lệnh LSX2-DD đã được xóa.");
    EXPECT_FALSE(column(tab.table, 0).contains("LSX2-DD"));
    // Looked up again, since the removal of LSX2-DD can shift the rows. The index stays good to
    // the end of the test because no order is added or removed after this point.
    const int row = static_cast<int>(column(tab.table, 0).indexOf("LSX2"));
    EXPECT_EQ(tab.table->currentRow(), row);  // still chosen
    EXPECT_EQ(tab.table->item(row, 5)->text(), "Đang mở");
    EXPECT_EQ(column(tab.vouchers_table, 1), (QStringList{"PXK1", "PXK2", "CP1", "NL1"}));
    // The same voucher was refused while NTP1 stood. With the receipt gone and the order open,
    // only the confirmation is left.
    prompts.answer(true);
    click_on("CP1");
    EXPECT_EQ(said("information", "Đã xóa"), "Đã xóa chứng từ CP1.");

    // The first issue would leave the return above what the order received.
    click_on("PXK1");
    // 10 were issued and 5 given back. Without the 6 of PXK1 only 4 would remain issued against 5
    // returned.
    EXPECT_EQ(said("warning", "Không thể xóa"),
              ("Lệnh sản xuất LSX2 đã nhập lại VT01 ngày 08/03/2025 (chứng từ NL1): xóa chứng từ xuất này sẽ để lệnh "
               "trả lại nhiều hơn số đã nhận. Hãy xóa chứng từ nhập lại đó trước " +
               way + "LSX2, chọn chứng từ NL1 rồi bấm \"Xóa chứng từ đã chọn\").")
                  .toStdString());
    // The order matters: deleting the return NL1 first is what lifts the refusal on PXK1. Each
    // deletion asks again, so each needs its own answer.
    for (const char* voucher : {"NL1", "PXK1"}) {
        prompts.answer(true);
        click_on(voucher);
        EXPECT_EQ(said("information", "Đã xóa"), "Đã xóa chứng từ " + std::string(voucher) + ".");
    }
    EXPECT_EQ(column(tab.vouchers_table, 1), QStringList{"PXK2"});
    // What is left is PXK2, 4 x 100 = 400. The table, the cost of the order and account 154 must
    // agree on it.
    EXPECT_EQ(tab.table->item(row, 4)->text(), "400");
    EXPECT_EQ(production::order_total_cost(conn, lsx2), 400);
    EXPECT_EQ(wip(), 400);
    // The voucher's row itself is gone, not just missing from the list.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE id=?", {first}).toInt(), 0);
}

// The list of vouchers is read on a worker: while LSX10's is read after
// LSX2's, LSX2's is not shown, so that its shared PB1 (3,000 to LSX2, 2,000
// to LSX10) cannot be deleted from LSX10 by a row of LSX2's list. The
// button pressed twice deletes once: the row goes at once.
TEST_F(ProductionScreens, TheOrdersPageNeverDeletesFromTheListOfAnotherOrder) {
    production::issue_material(conn, lsx2, vt1, 6, "2025-03-05", "PXK1", "Xuất");
    // One voucher spread over two orders, so it appears in both of their lists and deleting it
    // from either takes the cost away from both.
    production::allocate_order_cost(conn, {{lsx2, 3000}, {lsx10, 2000}}, "2025-03-07", "334", "PB1", "Chung", "labor");
    pt::OrdersTab tab(conn);
    tab.finish_load();
    // Unlike the helper of the same name in the test above, this one does not wait for the
    // vouchers, so the moment between the choice and the arrival of the list can be examined.
    const auto choose_order = [&](const QString& no) {
        tab.table->setCurrentCell(static_cast<int>(column(tab.table, 0).indexOf(no)), 0);
    };
    choose_order("LSX2");
    tab.finish_load();
    EXPECT_EQ(column(tab.vouchers_table, 1), (QStringList{"PXK1", "PB1"}));
    choose_order("LSX10");
    // The old list is emptied as soon as another order is chosen, before the new one has been
    // read. Row 1 was PB1 in LSX2's list; in an empty table the next line can select nothing.
    EXPECT_EQ(tab.vouchers_table->rowCount(), 0);
    tab.vouchers_table->setCurrentCell(1, 0);
    // A yes is ready in case the click should ask. It asks nothing, so this answer is still there
    // for the deletion of PB1 further down.
    prompts.answer(true);
    QTest::mouseClick(tab.delete_button, Qt::LeftButton);
    expect_prompt("warning", "Chưa chọn", "Vui lòng chọn lệnh sản xuất rồi chọn chứng từ cần xóa.");
    EXPECT_EQ(prompts.count("question"), 0);

    tab.finish_load();
    EXPECT_EQ(column(tab.vouchers_table, 1), QStringList{"PB1"});
    tab.vouchers_table->setCurrentCell(0, 0);
    QTest::mouseClick(tab.delete_button, Qt::LeftButton);
    expect_prompt("information", "Đã xóa", "Đã xóa chứng từ PB1.");
    // Pressed again before finish_load(): the row has already left the table without waiting for
    // the reload, so the second press finds nothing chosen and the count of questions stays at 1.
    QTest::mouseClick(tab.delete_button, Qt::LeftButton);
    expect_prompt("warning", "Chưa chọn", "Vui lòng chọn lệnh sản xuất rồi chọn chứng từ cần xóa.");
    EXPECT_EQ(prompts.count("question"), 1);
    tab.finish_load();
    EXPECT_EQ(tab.vouchers_table->rowCount(), 0);
    // PB1 went from both orders at once. LSX2 keeps 6 x 100 = 600 from its issue, and LSX10 has
    // nothing left.
    EXPECT_EQ(production::order_total_cost(conn, lsx2), 600);
    EXPECT_EQ(production::order_total_cost(conn, lsx10), 0);
    choose_order("LSX2");
    tab.finish_load();
    EXPECT_EQ(column(tab.vouchers_table, 1), QStringList{"PXK1"});
}

TEST_F(ProductionScreens, TheOpenOrderPickerShowsEachOrderWithItsProduct) {
    // A product taken out of use must not hide the open orders that make it, nor its name beside
    // them.
    db::exec(conn, "UPDATE items SET active=0 WHERE id=?", {tp1});
    // The combo is made without a parent widget, so the test has to own it. Its current entry
    // holds the order's id as data, which is what the forms post with.
    std::unique_ptr<QComboBox> picker(pt::make_open_order_combo(conn));
    EXPECT_EQ(entries(picker.get()), (QStringList{"LSX10 (TP01 - Bàn gỗ)", "LSX2 (TP01 - Bàn gỗ)"}));
    EXPECT_EQ(picker->currentData().toLongLong(), lsx10);
    db::exec(conn, "UPDATE production_orders SET status='closed'");
    std::unique_ptr<QComboBox> none(pt::make_open_order_combo(conn));
    EXPECT_EQ(none->count(), 0);
    // An empty combo gives an invalid QVariant, which tells "no order" apart from a real id.
    EXPECT_FALSE(none->currentData().isValid());
    // A picker is filled once, when it is made. Orders closed afterwards stay in it until it is
    // filled again, so a form has to be ready for a refusal when it saves.
    EXPECT_EQ(picker->count(), 2);
}

// ---------------------------------------------------------------- material

TEST_F(ProductionScreens, IssueFormShowsTheStockAndPostsToTheOrder) {
    pt::IssueMaterialTab tab(conn);
    EXPECT_EQ(entries(tab.order_combo), (QStringList{"LSX10", "LSX2"}));
    // Finished products are left out of the issue list. An item without a unit shows empty
    // brackets.
    EXPECT_EQ(entries(tab.item_combo), (QStringList{"HH01 - Bút (cái)", "VT01 - Thép (kg)", "VT02 - Sơn ()"}));
    EXPECT_EQ(tab.stock_label->text(), "Tồn kho hiện tại: 0.00    Giá bình quân: 0/đvt");
    choose(tab.item_combo, vt1);
    EXPECT_EQ(tab.stock_label->text(), "Tồn kho hiện tại: 10.00    Giá bình quân: 100/đvt");
    EXPECT_EQ(tab.save_button->text(), "Xuất NVL cho lệnh sản xuất");

    // Order and item are chosen by default, so the quantity of 0 is what is missing here.
    tab.save();
    expect_prompt("warning", MISSING, "Vui lòng chọn lệnh sản xuất, vật tư và nhập số lượng.");

    tab.qty_input->setValue(4);
    // A description of spaces counts as none and is replaced by the default text checked below.
    tab.description_input->setText("   ");
    QTest::mouseClick(tab.toolbar->save_btn, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã xuất NVL, phiếu PXK2503001, giá vốn 100/đvt.");
    const db::Row move =
        *db::query_one(conn,
                       "SELECT m.*, v.description FROM inventory_moves m JOIN vouchers v ON v.id=m.voucher_id "
                       "WHERE v.voucher_no='PXK2503001'");
    // No order was picked by hand, so the issue goes to the first one in the combo, LSX10.
    EXPECT_EQ(move.integer("production_order_id"), lsx10);
    EXPECT_EQ(move.text("description"), "Xuất NVL sản xuất");
    // Success sets the quantity back to 0 and refreshes the stock, 10 - 4 = 6, while the item
    // stays chosen. Saving again at once is therefore refused as incomplete instead of issuing a
    // second time.
    EXPECT_EQ(tab.qty_input->value(), 0);
    EXPECT_EQ(tab.stock_label->text(), "Tồn kho hiện tại: 6.00    Giá bình quân: 100/đvt");
    EXPECT_EQ(tab.item_combo->currentData().toLongLong(), vt1);
    tab.save();
    expect_prompt("warning", MISSING, "Vui lòng chọn lệnh sản xuất, vật tư và nhập số lượng.");

    // A refusal keeps the form, and the next attempt gets the same number.
    db::set_locked_until(conn, "2025-03-31");
    tab.qty_input->setValue(1);
    tab.description_input->setText("Lần hai");
    tab.save();
    expect_prompt("warning", "Không thể xuất kho", "Ngày 15/03/2025 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(tab.qty_input->value(), 1);
    db::set_locked_until(conn, "");
    // One more than the 6 in stock. The stock is judged at the date on the form, which the message
    // names.
    tab.qty_input->setValue(7);
    tab.save();
    expect_prompt("warning", "Không thể xuất kho",
                  "Số lượng xuất (7.0) vượt quá tồn kho hiện có tại ngày 15/03/2025 (6.0).");
    tab.qty_input->setValue(1);
    tab.save();
    expect_prompt("information", "Thành công", "Đã xuất NVL, phiếu PXK2503002, giá vốn 100/đvt.");

    // Another order leaves the stock line as it was.
    const QString line = tab.stock_label->text();
    choose(tab.order_combo, lsx2);
    EXPECT_EQ(tab.stock_label->text(), line);
    // The New button leaves the chosen order alone, so further issues to LSX2 can follow.
    QTest::mouseClick(tab.toolbar->new_btn, Qt::LeftButton);
    EXPECT_EQ(tab.order_combo->currentData().toLongLong(), lsx2);
}

TEST_F(ProductionScreens, ReturnFormShowsWhatTheOrderMayStillReturn) {
    production::issue_material(conn, lsx10, vt1, 5, "2025-03-02", "PXK0", "x");
    pt::ReturnMaterialTab tab(conn);
    EXPECT_EQ(entries(tab.item_combo), (QStringList{"HH01 - Bút (cái)", "VT01 - Thép (kg)", "VT02 - Sơn ()"}));
    choose(tab.item_combo, vt1);
    EXPECT_EQ(tab.available_label->text(), "Đã xuất dùng: 5.00    Đã nhập lại: 0.00    Còn có thể nhập lại: 5.00");
    // The three figures belong to one order and one item together: LSX2 received no VT01, so
    // nothing can come back from it although LSX10 holds 5.
    choose(tab.order_combo, lsx2);
    EXPECT_EQ(tab.available_label->text(), "Đã xuất dùng: 0.00    Đã nhập lại: 0.00    Còn có thể nhập lại: 0.00");
    tab.qty_input->setValue(1);
    tab.save();
    expect_prompt("warning", "Không thể nhập lại", "Số lượng nhập lại (1.0) vượt quá số đã xuất còn có thể trả (0).");

    choose(tab.order_combo, lsx10);
    tab.qty_input->setValue(6);
    tab.save();
    expect_prompt("warning", "Không thể nhập lại", "Số lượng nhập lại (6.0) vượt quá số đã xuất còn có thể trả (5.0).");
    // Within the 5 issued. Afterwards 5 - 2 = 3 may still be returned, and the label must show
    // this without the item being chosen again.
    tab.qty_input->setValue(2);
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã lập phiếu nhập lại NVL NLNVL2503001.");
    EXPECT_EQ(tab.available_label->text(), "Đã xuất dùng: 5.00    Đã nhập lại: 2.00    Còn có thể nhập lại: 3.00");
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no='NLNVL2503001'").toString(),
              "Nhập lại NVL thừa");

    // An order closed since the list was read stays offered and is refused.
    db::exec(conn, "UPDATE production_orders SET status='closed' WHERE id=?", {lsx10});
    tab.qty_input->setValue(1);
    tab.save();
    expect_prompt("warning", "Không thể nhập lại", "Lệnh sản xuất đã đóng, không thể nhập lại NVL.");
    tab.load_data();
    EXPECT_EQ(entries(tab.order_combo), QStringList{"LSX2"});
}

// ---------------------------------------------------------------- finished goods

TEST_F(ProductionScreens, ReceiptPreviewsTheUnitCostAndClosesTheOrder) {
    // Dated one day before the receipt below, so the cost already stands on the order at the date
    // of receipt.
    production::add_order_cost(conn, lsx10, "2025-02-27", 1000000, "334", "CP0", "x");
    pt::ReceiveFinishedGoodsTab tab(conn);
    EXPECT_EQ(entries(tab.order_combo), (QStringList{"LSX10", "LSX2"}));
    const QString total = "Tổng chi phí đã tập hợp cho lệnh (NVL + nhân công + SXC): ";
    EXPECT_EQ(tab.cost_label->text(), total + "1,000,000");
    tab.qty_input->setValue(3);
    // 1,000,000 / 3, shown in whole dong. The unit cost follows both the quantity and the chosen
    // order.
    EXPECT_EQ(tab.cost_label->text(), total + "1,000,000    Giá thành đơn vị dự kiến: 333,333/đvt");
    choose(tab.order_combo, lsx2);
    EXPECT_EQ(tab.cost_label->text(), total + "0    Giá thành đơn vị dự kiến: 0/đvt");
    choose(tab.order_combo, lsx10);
    // With a quantity of 0 there is nothing to divide by, so the label falls back to the total
    // alone.
    tab.qty_input->setValue(0);
    EXPECT_EQ(tab.cost_label->text(), total + "1,000,000");
    tab.save();
    expect_prompt("warning", MISSING, "Vui lòng chọn lệnh sản xuất và nhập số lượng thành phẩm.");

    tab.date_input->setDate(QDate(2025, 2, 28));
    // The lock includes its last day: a receipt dated 28/02 is refused when the books are locked
    // until 28/02.
    db::set_locked_until(conn, "2025-02-28");
    tab.qty_input->setValue(3);
    tab.description_input->setText("  ");
    tab.save();
    expect_prompt("warning", "Không thể nhập kho", "Ngày 28/02/2025 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(tab.qty_input->value(), 3);
    db::set_locked_until(conn, "");
    tab.save();
    // The number keeps 2503 although the voucher is dated in February: changing the date on the
    // form does not change the number.
    expect_prompt("information", "Thành công",
                  "Đã nhập kho thành phẩm, phiếu NTP2503001, giá thành 333,333/đvt. Lệnh sản xuất đã đóng.");
    EXPECT_EQ(status(lsx10), "closed");
    EXPECT_EQ(db::scalar(conn, "SELECT description || ' ' || voucher_date FROM vouchers WHERE voucher_no='NTP2503001'")
                  .toString(),
              "Nhập kho thành phẩm 2025-02-28");
    // The receipt closed LSX10, so it leaves the combo without a call to load_orders(). Quantity
    // and description are cleared, the date is kept.
    EXPECT_EQ(entries(tab.order_combo), QStringList{"LSX2"});
    EXPECT_EQ(tab.qty_input->value(), 0);
    EXPECT_EQ(tab.description_input->text(), "");
    EXPECT_EQ(tab.date_input->date(), QDate(2025, 2, 28));

    db::exec(conn, "UPDATE production_orders SET status='closed' WHERE id=?", {lsx2});
    // LSX2 was closed behind the form's back and is still offered, so the refusal comes at saving.
    // Only the refill below takes it out, and with no order left the cost line is empty.
    tab.qty_input->setValue(1);
    tab.save();
    expect_prompt("warning", "Không thể nhập kho", "Lệnh sản xuất đã đóng.");
    tab.load_orders();
    EXPECT_EQ(tab.order_combo->count(), 0);
    EXPECT_EQ(tab.cost_label->text(), "");
}

TEST_F(ProductionScreens, FinishedGoodsTransferOffersTheFinishedProductsOnly) {
    production::add_order_cost(conn, lsx10, "2025-03-02", 600000, "334", "CP0", "x");
    production::receive_finished_goods(conn, lsx10, 6, "2025-03-03", "NTP0", "x");
    pt::TransferFinishedGoodsTab tab(conn);
    EXPECT_EQ(entries(tab.item_combo), (QStringList{"TP01 - Bàn gỗ (cái)", "TP02 - Ghế ()"}));
    choose(tab.item_combo, tp2);
    tab.from_warehouse_combo->setCurrentIndex(1);  // KHO002, a warehouse of materials
    EXPECT_EQ(entries(tab.item_combo), (QStringList{"TP01 - Bàn gỗ (cái)", "TP02 - Ghế ()"}));
    EXPECT_EQ(tab.item_combo->currentData().toLongLong(), tp2);  // the product chosen stays chosen
    choose(tab.item_combo, tp1);

    // The goods received are in the warehouse that takes every receipt
    // without one, and move from there.
    tab.from_warehouse_combo->setCurrentIndex(0);
    EXPECT_EQ(tab.stock_label->text(), "Tồn kho tại vị trí xuất: 6.00");
    tab.to_warehouse_combo->setCurrentIndex(2);  // KHO003, finished goods
    // Exactly the whole stock of 6, which must still be allowed to leave.
    tab.qty_input->setValue(6);
    tab.save();
    expect_prompt("information", "Thành công", "Đã lập phiếu xuất điều chuyển PXDC2503001.");
}

// ---------------------------------------------------------------- costs of orders

TEST_F(ProductionScreens, OneOrderCostIsChargedWithItsDefaultDescription) {
    // The tab is told its cost element, the caption of its button and the description to use when
    // none is typed; all three are checked below.
    pt::OrderCostTab tab(conn, "labor", "Ghi nhận chi phí nhân công", "Chi phí nhân công trực tiếp");
    EXPECT_EQ(entries(tab.order_combo), (QStringList{"LSX10 (TP01 - Bàn gỗ)", "LSX2 (TP01 - Bàn gỗ)"}));
    EXPECT_EQ(tab.credit_account_input->count(), 6);
    EXPECT_EQ(tab.credit_account_input->currentText(), "334 - Phải trả người lao động");
    EXPECT_EQ(tab.save_button->text(), "Ghi nhận chi phí nhân công");
    tab.save();
    expect_prompt("warning", MISSING, "Vui lòng chọn lệnh sản xuất và nhập số tiền.");

    choose(tab.order_combo, lsx2);
    // Dots are read as thousands separators, so this is 1,500,000 and not 1.5.
    tab.amount_input->setText("1.500.000");
    tab.credit_account_input->setCurrentIndex(3);  // 111
    tab.description_input->setText("  ");
    tab.date_input->setDate(QDate(2025, 3, 2));
    prompts.answer(true);  // paid from a cash fund holding nothing: "Quỹ không đủ tiền"
    tab.save();
    expect_prompt("information", "Thành công", "Đã ghi nhận chi phí, phiếu CPSX2503001.");
    const db::Row entry = *db::query_one(conn, "SELECT * FROM order_cost_entries");
    EXPECT_EQ(entry.integer("order_id"), lsx2);
    EXPECT_EQ(entry.text("description") + "|" + entry.text("element") + "|" + entry.text("entry_date"),
              "Chi phí nhân công trực tiếp|labor|2025-03-02");
    EXPECT_EQ(entry.real("amount"), 1500000);
    EXPECT_EQ(db::scalar(conn, "SELECT credit_account FROM journal_lines ORDER BY id DESC LIMIT 1").toString(), "111");
    // The amount and the description are cleared for the next entry, while the credit account
    // chosen stays.
    EXPECT_EQ(tab.amount_input->text(), "");
    EXPECT_EQ(tab.description_input->text(), "");
    EXPECT_EQ(tab.credit_account_input->currentIndex(), 3);

    // A refill keeps the chosen order while it is open.
    order("LSX1", tp2);
    // LSX1 sorts before the others and pushes LSX2 down a row. The selection has to follow the
    // order's id, not its position, or the next cost would go to another order.
    tab.load_orders();
    EXPECT_EQ(entries(tab.order_combo).first(), "LSX1 (TP02 - Ghế)");
    EXPECT_EQ(tab.order_combo->currentData().toLongLong(), lsx2);
    db::exec(conn, "UPDATE production_orders SET status='closed' WHERE id=?", {lsx2});
    tab.amount_input->setValue(5);
    tab.save();
    expect_prompt("warning", "Không thể ghi nhận", "Lệnh sản xuất đã đóng, không thể ghi nhận thêm chi phí.");
    tab.load_orders();
    // The chosen order is no longer open, so the refill falls back to the first entry.
    EXPECT_EQ(tab.order_combo->currentIndex(), 0);
}

TEST_F(ProductionScreens, AllocationPreviewsAndPostsWholeDongShares) {
    const qint64 lsx1 = order("LSX1", tp2);
    pt::OrderCostAllocationTab tab(conn, "overhead", "coefficient", "Phân bổ chi phí SXC", "Hệ số");
    ASSERT_EQ(tab.table->rowCount(), 3);
    EXPECT_EQ(column(tab.table, 0), (QStringList{"LSX1", "LSX10", "LSX2"}));
    EXPECT_EQ(column(tab.table, 1), (QStringList{"TP02 - Ghế", "TP01 - Bàn gỗ", "TP01 - Bàn gỗ"}));
    EXPECT_EQ(tab.table->horizontalHeaderItem(2)->text(), "Hệ số");
    // The weight is typed in a spin box set into the table, not in a cell's text. It is fetched at
    // each use because a refill of the table may replace the widgets.
    const auto weight = [&](int row) { return qobject_cast<QDoubleSpinBox*>(tab.table->cellWidget(row, 2)); };

    tab.save();
    expect_prompt("warning", MISSING, "Vui lòng nhập tổng số tiền cần phân bổ.");
    tab.amount_input->setText("900,000");
    // An amount without any weight gives nothing to divide by, so the shares stay blank. Saving
    // checks the amount first and the weights second.
    EXPECT_EQ(column(tab.table, 3), (QStringList{"", "", ""}));
    tab.save();
    expect_prompt("warning", MISSING, "Vui lòng nhập hệ số/tỷ lệ cho ít nhất một lệnh sản xuất.");

    // 900,000 over weights 2 and 1 gives 600,000 and 300,000, and a weight of 0 leaves its row
    // blank. 100 over three equal weights gives 33, 33 and 34: the last row takes the remainder so
    // that the shares add up to the total.
    const struct {
        const char* total;
        double w0, w1, w2;
        QStringList shown;
    } previews[] = {
        {"900000", 2, 1, 0, {"600,000", "300,000", ""}},
        {"100", 1, 1, 1, {"33", "33", "34"}},
    };
    // The shares are recomputed as amounts and weights change, without saving. The second case is
    // still on the form afterwards and is the one posted below.
    for (const auto& p : previews) {
        tab.amount_input->setText(p.total);
        weight(0)->setValue(p.w0);
        weight(1)->setValue(p.w1);
        weight(2)->setValue(p.w2);
        EXPECT_EQ(column(tab.table, 3), p.shown) << p.total;
    }
    tab.description_input->setText("  ");
    tab.save();
    expect_prompt("information", "Thành công", "Đã lập phiếu phân bổ chi phí PBCPSX2503001.");
    QStringList posted;
    for (const db::Row& l : db::query(conn, "SELECT amount, note FROM journal_lines ORDER BY id"))
        posted << l.text("amount") + " " + l.text("note");
    // The stock receipt of the fixture first.
    EXPECT_EQ(posted.mid(1), (QStringList{"33 Chi phí sản xuất chung - LSX1", "33 Chi phí sản xuất chung - LSX10",
                                          "34 Chi phí sản xuất chung - LSX2"}));
    // The amount posted equals the share previewed, so the rounding is the same on the screen and
    // in the books.
    EXPECT_EQ(production::order_other_cost(conn, lsx1), 33);
    EXPECT_EQ(tab.amount_input->text(), "");
    EXPECT_EQ(column(tab.table, 3), (QStringList{"", "", ""}));
    EXPECT_EQ(weight(0)->value() + weight(1)->value() + weight(2)->value(), 0);

    // Orders closed meanwhile leave the table at the next refill.
    db::exec(conn, "UPDATE production_orders SET status='closed' WHERE id=?", {lsx1});
    // One closed order among those with a weight refuses the whole voucher, and the weights typed
    // are kept.
    tab.amount_input->setText("100");
    weight(0)->setValue(1);
    tab.save();
    expect_prompt("warning", "Không thể phân bổ", "Lệnh sản xuất LSX1 đã đóng, không thể phân bổ thêm chi phí.");
    EXPECT_EQ(weight(0)->value(), 1);
    tab.load_orders();
    EXPECT_EQ(column(tab.table, 0), (QStringList{"LSX10", "LSX2"}));
    EXPECT_EQ(column(tab.table, 3), (QStringList{"", ""}));  // empty until the next change
}

// ---------------------------------------------------------------- the lists

TEST_F(ProductionScreens, ListsShowWhatTheAllocationVouchersRecorded) {
    pt::OutputEntriesTab outputs(conn);
    pt::OrderCostEntriesTab costs(conn);
    EXPECT_EQ(outputs.model->rowCount(), 0);
    EXPECT_EQ(costs.model->rowCount(), 0);

    // Known elements are listed under their Vietnamese names, while one that is not known, such as
    // "thuê", is shown as it was stored.
    production::add_order_cost(conn, lsx10, "2025-03-02", 1000000, "334", "CP1", "Lương", "labor");
    production::add_order_cost(conn, lsx10, "2025-03-03", 500000, "338", "CP2", "", "overhead");
    production::add_order_cost(conn, lsx2, "2025-03-03", 1234, "111", "CP3", "Khác", "thuê");
    // LSX10 gathered 1,500,000. Quantity times coefficient is 10 for each output (10 x 1, 5 x 2, 1
    // x 10), so each takes 500,000, which gives unit costs of 50,000, 100,000 and 500,000.
    production::receive_finished_goods_multi(conn, lsx10, {{tp1, 10, 1}, {tp2, 5, 2}, {tp1, 1, 10}}, "2025-03-04",
                                             "NTP1", "x");
    // The vouchers were posted after the tabs were built, so the lists must be reloaded, and the
    // reads finished, before any row can be compared.
    QTest::mouseClick(costs.reload_button, Qt::LeftButton);
    QTest::mouseClick(outputs.reload_button, Qt::LeftButton);
    costs.finish_load();
    outputs.finish_load();

    // Rows are expected latest first, by date and then by entry within a day: CP3 stands above
    // CP2, and the three outputs appear in the reverse of the order they were given.
    const struct {
        const ui::ReportModel* model;
        std::vector<QStringList> rows;
    } cases[] = {
        {costs.model,
         {{"03/03/2025", "CP3", "thuê", "LSX2 (TP01 - Bàn gỗ)", "Khác", "1,234"},
          {"03/03/2025", "CP2", "Chi phí sản xuất chung", "LSX10 (TP01 - Bàn gỗ)", "", "500,000"},
          {"02/03/2025", "CP1", "Chi phí nhân công", "LSX10 (TP01 - Bàn gỗ)", "Lương", "1,000,000"}}},
        {outputs.model,
         {{"04/03/2025", "NTP1", "LSX10", "TP01 - Bàn gỗ", "1.00", "10.00", "500,000"},
          {"04/03/2025", "NTP1", "LSX10", "TP02 - Ghế", "5.00", "10.00", "100,000"},
          {"04/03/2025", "NTP1", "LSX10", "TP01 - Bàn gỗ", "10.00", "10.00", "50,000"}}},
    };
    for (const auto& c : cases) {
        // The loop indexes the expected rows by the model's row number, so the counts must match
        // before it starts.
        ASSERT_EQ(c.model->rowCount(), static_cast<int>(c.rows.size()));
        for (int r = 0; r < c.model->rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < c.model->columnCount(); ++col) cells << c.model->text(r, col);
            EXPECT_EQ(cells, c.rows[static_cast<size_t>(r)]);
        }
    }
    EXPECT_EQ(costs.model->headerData(2, Qt::Horizontal).toString(), "Loại chi phí");
    EXPECT_EQ(outputs.model->headerData(5, Qt::Horizontal).toString(), "Hệ số/Tỷ lệ");

    // A voucher deleted elsewhere leaves the list at the next reload.
    db::exec(conn, "DELETE FROM vouchers WHERE voucher_no IN ('NTP1', 'CP1')");
    outputs.reload();
    costs.reload();
    outputs.finish_load();
    costs.finish_load();
    // The three outputs came from the one voucher NTP1 and leave together. Of the costs, CP2 and
    // CP3 remain.
    EXPECT_EQ(outputs.model->rowCount(), 0);
    EXPECT_EQ(costs.model->rowCount(), 2);
}

// ---------------------------------------------------------------- several outputs

TEST_F(ProductionScreens, SeveralOutputsAreReceivedAndReported) {
    production::add_order_cost(conn, lsx10, "2025-03-02", 10000000, "334", "CP1", "x");
    pt::AdvancedCostingTab tab(conn);
    EXPECT_EQ(entries(tab.order_combo), (QStringList{"LSX10", "LSX2"}));
    EXPECT_EQ(tab.cost_label->text(), "Tổng chi phí đã tập hợp cho lệnh (NVL + nhân công + SXC): 10,000,000");
    ASSERT_EQ(tab.table->rowCount(), 1);
    // The cells of this table are widgets: the product is a combo, the quantity and the
    // coefficient or percentage are spin boxes. These helpers look them up on each call, since
    // rows are added, removed and rebuilt during the test.
    const auto cell = [&](int row, int col) { return tab.table->cellWidget(row, col); };
    const auto product = [&](int row) { return qobject_cast<QComboBox*>(cell(row, 0)); };
    const auto spin = [&](int row, int col) { return qobject_cast<QDoubleSpinBox*>(cell(row, col)); };
    EXPECT_EQ(entries(product(0)), (QStringList{"TP01 - Bàn gỗ", "TP02 - Ghế"}));
    EXPECT_EQ(spin(0, 1)->value(), 0);
    EXPECT_EQ(spin(0, 2)->value(), 1);

    // Changing the method renames the third column. A row added while percentages are shown still
    // starts at 1.
    tab.method_combo->setCurrentIndex(1);
    EXPECT_EQ(tab.table->horizontalHeaderItem(2)->text(), "Tỷ lệ (%)");
    QTest::mouseClick(tab.add_button, Qt::LeftButton);
    EXPECT_EQ(spin(1, 2)->value(), 1);
    tab.method_combo->setCurrentIndex(0);
    EXPECT_EQ(tab.table->horizontalHeaderItem(2)->text(), "Hệ số");

    // Both rows still have a quantity of 0 and so do not count as outputs.
    tab.save();
    expect_prompt("warning", MISSING, "Vui lòng nhập ít nhất 1 sản phẩm đầu ra hợp lệ.");
    spin(0, 1)->setValue(100);
    spin(1, 1)->setValue(50);
    // A quantity with a zero coefficient does count as an output, so the form lets it through, and
    // the refusal comes from the receipt under its own title.
    spin(1, 2)->setValue(0);
    product(1)->setCurrentIndex(1);
    tab.wip_input->setText("1.000.000");
    tab.save();
    expect_prompt("warning", "Không thể nhập kho", "Hệ số/tỷ lệ từng sản phẩm đầu ra phải lớn hơn 0.");
    spin(1, 2)->setValue(2);
    tab.description_input->setText(" ");
    tab.save();
    // 10,000,000 less 1,000,000 kept as work in progress leaves 9,000,000. The weights add up to
    // 100 x 1 + 50 x 2 = 200, so one unit of weight costs 45,000; the second product, with
    // coefficient 2, costs 90,000.
    expect_prompt("information", "Thành công",
                  "Đã lập phiếu nhập thành phẩm NTP2503001:\n  - 100.00 SP, giá thành 45,000/đvt\n"
                  "  - 50.00 SP, giá thành 90,000/đvt\nChi phí dở dang cuối kỳ chuyển sang lệnh LSX10-DD.");
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no='NTP2503001'").toString(),
              "Nhập kho thành phẩm (đa sản phẩm)");
    EXPECT_EQ(status(lsx10), "closed");
    // Success replaces the two rows with a single fresh one, so no output of the last voucher can
    // be received again by accident.
    EXPECT_EQ(tab.table->rowCount(), 1);
    EXPECT_EQ(spin(0, 1)->value(), 0);
    EXPECT_EQ(tab.wip_input->text(), "");
    // The closing work in progress goes on in a follow-on order.
    EXPECT_EQ(entries(tab.order_combo), (QStringList{"LSX10-DD", "LSX2"}));
    // The follow-on order is now the chosen one and starts with exactly the 1,000,000 carried
    // over.
    EXPECT_EQ(tab.cost_label->text(), "Tổng chi phí đã tập hợp cho lệnh (NVL + nhân công + SXC): 1,000,000");

    tab.table->setCurrentCell(0, 0);
    QTest::mouseClick(tab.remove_button, Qt::LeftButton);
    EXPECT_EQ(tab.table->rowCount(), 0);
    QTest::mouseClick(tab.remove_button, Qt::LeftButton);  // no current row: nothing
    tab.save();
    expect_prompt("warning", MISSING, "Vui lòng nhập ít nhất 1 sản phẩm đầu ra hợp lệ.");
    db::exec(conn, "UPDATE production_orders SET status='closed'");
    tab.load_orders();
    // There is still no valid output either, yet the message speaks of the order: the order is
    // checked before the outputs.
    tab.save();
    expect_prompt("warning", MISSING, "Vui lòng chọn lệnh sản xuất.");
}

}  // namespace

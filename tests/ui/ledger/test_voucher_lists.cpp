// The recent-voucher list, the section "Nhập chứng từ" and the stock voucher
// list, driven through their widgets on a real database.
#include "modal_watcher.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/wrap_tab_widget.h"
#include "voucher_form_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using testing_support::headers;
using testing_support::ModalWatcher;
using testing_support::row_texts;

namespace {

// Adds nothing to the shared fixture. TEST_F takes the suite name from the class, so the derived
// class gives these tests a name of their own, and each test still starts with a new fixture
// object.
class VoucherLists : public testing_support::VoucherFormTest {};

// Vouchers are created in an order that disagrees with their dates, so a list sorted by date or by
// number would fail here.
TEST_F(VoucherLists, TheListShowsTheNewestVouchersByIdWithTheirLines) {
    const qint64 a = partner("KH001", "Công ty A");
    // Thirteen vouchers follow, twelve of them PKT. With a limit of 10, the two PKT vouchers with
    // the lowest ids, PKT2404001 and PKT2404002, must drop out.
    db::set_search_recent_limit(conn, 10);
    for (int i = 1; i <= 10; ++i)
        post(QStringLiteral("PKT24040%1").arg(i, 2, 10, QLatin1Char('0')), "2024-04-15",
             {{"642", "111", 1000.0 * i, {}, {}}}, QStringLiteral("Phiếu %1").arg(i));
    // A PT voucher among the PKT ones. If the list let it in, it would take row 2 and push
    // PKT2404003 off row 9.
    post("PT2404001", "2024-04-16", {{"111", "131", 5, {}, {}}}, std::nullopt, std::nullopt, "PT");
    // Written straight into the table, with no journal lines, description or partner. The list
    // must still show it, with blank cells and a total of 0; a query that dropped vouchers without
    // lines would lose it.
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PKT2404011', '2024-04-20', "
             "'PKT')");
    // Has the oldest date but the highest id, so it belongs in row 0. Its two lines add up to the
    // total shown there: 1,500,000 + 150,000 = 1,650,000.
    post("PKT2403099", "2024-03-01",
         {{"642", "111", 1500000, QStringLiteral("Điện nước"), QStringLiteral("kỳ 1")}, {"133", "111", 150000, {}, {}}},
         QStringLiteral("Nhập sau, ngày cũ"), a);

    ui::VoucherTab section(conn);
    auto* form = qobject_cast<ui::VoucherFormTab*>(section.sub_tabs->widget(0));
    auto* list = qobject_cast<ui::VoucherRecentTab*>(section.sub_tabs->widget(1));
    // Both casts give null if the section's pages change type or order, and everything below
    // dereferences them.
    ASSERT_TRUE(form && list);
    EXPECT_EQ(headers(list->master_table), QStringList({"Ngày", "Số chứng từ", "Diễn giải", "Đối tượng", "Tổng tiền"}));
    EXPECT_EQ(headers(list->detail_table), QStringList({"TK Nợ", "TK Có", "Số tiền", "Khoản mục CP", "Ghi chú"}));

    // The list is read on its loader's worker, then shown.
    EXPECT_EQ(list->master_table->rowCount(), 0);
    // The row count is 0 until this call has brought the worker's result into the table, so each
    // check of the rows after a load has to come after it.
    list->finish_load();
    ASSERT_EQ(list->master_table->rowCount(), 10);
    EXPECT_EQ(row_texts(list->master_table, 0),
              QStringList({"01/03/2024", "PKT2403099", "Nhập sau, ngày cũ", "Công ty A", "1,650,000"}));
    EXPECT_EQ(row_texts(list->master_table, 1), QStringList({"20/04/2024", "PKT2404011", "", "", "0"}));
    EXPECT_EQ(row_texts(list->master_table, 9)[1], "PKT2404003");  // the two oldest fall outside the limit
    // Loading fills only the upper table. The lines wait until a row becomes current.
    EXPECT_EQ(list->detail_table->rowCount(), 0);

    list->master_table->setCurrentCell(0, 1);
    ASSERT_EQ(list->detail_table->rowCount(), 2);
    EXPECT_EQ(row_texts(list->detail_table, 0), QStringList({"642", "111", "1,500,000", "Điện nước", "kỳ 1"}));
    EXPECT_EQ(row_texts(list->detail_table, 1), QStringList({"133", "111", "150,000", "", ""}));
    // Row 2 is PKT2404010, the last one posted by the loop: 1000 × 10 = 10,000. The two lines of
    // the voucher chosen before must be gone, not added to.
    list->master_table->setCurrentCell(2, 1);
    ASSERT_EQ(list->detail_table->rowCount(), 1);
    EXPECT_EQ(row_texts(list->detail_table, 0)[2], "10,000");

    // A save in the form reloads the list: the new voucher on top, the
    // detail emptied; the voucher chosen is still chosen, one row down.
    const QString chosen = row_texts(list->master_table, 2)[1];
    // No voucher was loaded into the form, so saving creates a new one. With the clock at 2 May
    // 2024 and no PKT voucher from that month yet, it gets the number PKT2405001.
    set_line(*form, 0, "642", "111", 42);
    prompts.default_answer = true;  // paid from a cash fund that holds nothing: saved all the same
    form->save_voucher();
    list->finish_load();
    EXPECT_EQ(row_texts(list->master_table, 0)[1], "PKT2405001");
    EXPECT_EQ(list->detail_table->rowCount(), 0);
    // The choice follows the voucher, not the row index. The new voucher takes row 0, so the one
    // in row 2 moves to row 3; keeping the index would have chosen PKT2404011.
    ASSERT_EQ(ui::chosen_row(list->master_table), 3);
    EXPECT_EQ(row_texts(list->master_table, 3)[1], chosen);
}

TEST_F(VoucherLists, ButtonsActOnTheChosenVoucherThroughTheForm) {
    ui::VoucherTab section(conn);
    auto* form = qobject_cast<ui::VoucherFormTab*>(section.sub_tabs->widget(0));
    auto* list = qobject_cast<ui::VoucherRecentTab*>(section.sub_tabs->widget(1));

    // Nothing chosen.
    for (QPushButton* b : {list->view_btn, list->edit_btn, list->delete_btn}) {
        // Clears the prompts of the button before, so that each button is checked against the
        // message of its own click.
        prompts.clear();
        b->click();
        expect_prompt("information", "Chưa chọn phiếu", "Vui lòng chọn 1 phiếu trong danh sách phía trên.");
    }

    const qint64 v1 = post("PKT2404001", "2024-04-01", {{"642", "111", 5, {}, {}}}, QStringLiteral("Một"));
    post("PKT2404002", "2024-04-02", {{"642", "111", 6, {}, {}}}, QStringLiteral("Hai"));
    // These vouchers were posted to the database without the form, whose save is what reloads the
    // list, so the reload is asked for here.
    list->reload();
    list->finish_load();
    section.sub_tabs->setCurrentIndex(1);

    {
        // Created before the click, so that it is already there when the dialog opens; the block
        // ends its life before the next button is tried.
        ModalWatcher watcher;
        // Newest first, so row 1 is the older voucher, PKT2404001, whose id is v1.
        list->master_table->setCurrentCell(1, 0);
        list->view_btn->click();
        EXPECT_EQ(watcher.titles, QStringList({"Chi tiết chứng từ"}));
    }

    // "Sửa" loads the voucher and brings the form page to the front.
    list->edit_btn->click();
    EXPECT_EQ(form->_editing_voucher_id, v1);
    EXPECT_EQ(section.sub_tabs->currentIndex(), 0);

    // "Xóa" of the voucher the form is editing: confirmed, it goes from the
    // list and the form returns to a new voucher.
    prompts.answer(true);
    list->master_table->setCurrentCell(1, 0);
    list->delete_btn->click();
    expect_prompt("information", "Đã xóa", "Đã xóa chứng từ 'PKT2404001'. Bạn có thể nhập lại.");
    // The deletion starts a reload like a save does, and the row goes only once that load is
    // finished.
    list->finish_load();
    ASSERT_EQ(list->master_table->rowCount(), 1);
    EXPECT_EQ(row_texts(list->master_table, 0)[1], "PKT2404002");
    // The form was still holding v1. Had it kept that id, its next save would have aimed at a
    // voucher that is gone.
    EXPECT_FALSE(form->_editing_voucher_id);

    // Cancelled: the list stays.
    list->master_table->setCurrentCell(0, 0);
    // The one scripted yes went to the deletion above, and default_answer is not set to true as in
    // the first test, so this confirmation is declined.
    list->delete_btn->click();
    EXPECT_EQ(list->master_table->rowCount(), 1);
}

TEST_F(VoucherLists, TheSectionHoldsAFormAndAListPerType) {
    ui::VoucherTab section(conn);
    ASSERT_EQ(section.sub_tabs->count(), 2);
    EXPECT_EQ(section.sub_tabs->tabText(0), "Phiếu kế toán (nghiệp vụ khác)");
    EXPECT_EQ(section.sub_tabs->tabText(1), "Danh sách phiếu kế toán (nghiệp vụ khác)");
    EXPECT_EQ(section.sub_tabs->currentIndex(), 0);
    EXPECT_EQ(section.section_sub_tabs(), section.sub_tabs);

    // In the main window the section's two pages are its child entries.
    ui::MainWindow window(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    // The entry is looked up by its caption, so the test does not depend on where the section
    // stands in the tree.
    QTreeWidgetItem* entry = nullptr;
    for (int i = 0; i < window.home->nav_tree->topLevelItemCount(); ++i)
        if (window.home->nav_tree->topLevelItem(i)->text(0) == "Nhập chứng từ") {
            entry = window.home->nav_tree->topLevelItem(i);
            // Ties the two structures together: the widget at index i of nav_widgets belongs to
            // the top-level entry i, so both must be filled in the same order.
            EXPECT_TRUE(dynamic_cast<ui::VoucherTab*>(window.nav_widgets.at(static_cast<size_t>(i))));
        }
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->childCount(), 2);
    EXPECT_EQ(entry->child(0)->text(0), "Phiếu kế toán (nghiệp vụ khác)");
    EXPECT_EQ(entry->child(1)->text(0), "Danh sách phiếu kế toán (nghiệp vụ khác)");
}

TEST_F(VoucherLists, StockListsReloadWhenShownAndRefuseEditing) {
    ui::StockVoucherListTab list(conn, "PNK", "Phiếu nhập kho");
    EXPECT_EQ(list.form_tab->voucher_type, "PNK");
    // The form is a child of the list, so Qt destroys it together with the list.
    EXPECT_EQ(list.form_tab->parent(), &list);
    EXPECT_EQ(list.master_table->rowCount(), 0);

    post("PNK2405001", "2024-05-02", {{"156", "331", 900, {}, {}}}, QStringLiteral("Nhập kho"), std::nullopt, "PNK");
    // A voucher of the other stock type, which a list made for PNK must leave out.
    post("PXK2405001", "2024-05-02", {{"632", "156", 900, {}, {}}}, std::nullopt, std::nullopt, "PXK");
    EXPECT_EQ(list.master_table->rowCount(), 0);  // not shown yet
    // Showing the widget is what starts the load, so the vouchers posted after its construction
    // are picked up.
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // A child widget normally appears along with its parent, so the form stays out of sight only
    // if it is hidden explicitly.
    EXPECT_FALSE(list.form_tab->isVisible());
    list.finish_load();
    ASSERT_EQ(list.master_table->rowCount(), 1);
    EXPECT_EQ(row_texts(list.master_table, 0)[1], "PNK2405001");

    list.edit_btn->click();
    expect_prompt("information", "Chưa chọn phiếu", "Vui lòng chọn 1 phiếu trong danh sách phía trên.");
    list.master_table->setCurrentCell(0, 0);
    list.edit_btn->click();
    expect_prompt("information", "Sửa phiếu kho",
                  "Phiếu kho có số lượng và tồn kho nên không sửa trực tiếp ở danh sách này. Hãy xóa phiếu rồi lập lại "
                  "ở màn hình nhập/xuất kho (nếu chỉ cần xem, bấm 'Xem').");
    // The refusal must come before any loading: the form has not taken up the chosen voucher.
    EXPECT_FALSE(list.form_tab->_editing_voucher_id);

    prompts.answer(true);
    // Row 0 is still chosen from the edit attempt. Deleting is allowed where editing is refused.
    list.delete_btn->click();
    list.finish_load();
    EXPECT_EQ(list.master_table->rowCount(), 0);
    // Asks the database itself, since an empty table alone would not prove that the voucher is
    // gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PNK'"), 0);
}

}  // namespace

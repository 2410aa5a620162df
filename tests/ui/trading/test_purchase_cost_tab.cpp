// The purchase cost screen driven through its widgets.
#include "books_support.h"
#include "core/app_clock.h"
#include "core/db.h"
#include "stock/inventory.h"
#include "support.h"
#include "ui/trading/purchase_cost_tab.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Two stock receipts of HH01 (156): PNK1 of 10 at 30,000 on 2025-03-05 and
// PNK2 of 4 at 25,000 on 2025-03-10; a stock issue, which is not listed.
class PurchaseCostTabTest : public testing_support::DbTest {
protected:
    // Today is fixed before the tab is built, because the tests expect its date field to start at
    // 31 March 2025. The item and its vouchers are also booked first, so the first load already
    // finds both receipts.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 31));
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút bi', 'cái', '156')");
        const qint64 hh = db::last_insert_id(conn);
        // The returned id is that of the voucher: the tests compare it with the id a list row
        // carries and use it to find the receipt's stock moves.
        first = inventory::record_import(conn, hh, "2025-03-05", 10, 30000, "331", "PNK1", "Nhập",
                                         {.partner_id = testing_support::any_partner(conn)});
        second = inventory::record_import(conn, hh, "2025-03-10", 4, 25000, "331", "PNK2", "Nhập",
                                          {.partner_id = testing_support::any_partner(conn)});
        inventory::record_export(conn, hh, "2025-03-20", 1, "632", "PXK1", "Xuất");
        tab = std::make_unique<ui::PurchaseCostTab>(conn);
        tab->show();
        // pick() clicks at the place where a cell is drawn, so the window has to be on screen
        // before a test starts. A failure here ends the set-up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
        tab->finish_load();  // the list is read off the GUI thread
    }
    // Reads the shown text of one row from left to right. Each cell must already hold an item,
    // since the pointer is used unchecked; after a save or reload, call finish_load() first.
    QStringList row(int r) const {
        QStringList out;
        for (int c = 0; c < tab->table->columnCount(); ++c) out << tab->table->item(r, c)->text();
        return out;
    }
    // Chooses a receipt with a real mouse click on its date cell. Making the row current from code
    // would not do, since the screen tells a framed row from a chosen one.
    void pick(int r) {
        QTableWidgetItem* cell = tab->table->item(r, 1);
        QTest::mouseClick(tab->table->viewport(), Qt::LeftButton, {}, tab->table->visualItemRect(cell).center());
    }
    // Types the amount key by key as a user would. Selecting the old text first makes the new
    // digits replace it; otherwise "5000" would be added to what the field already shows.
    void enter_cost(const QString& typed) {
        tab->cost_input->selectAll();
        QTest::keyClicks(tab->cost_input, typed);
    }
    // Counts the cost vouchers in the books; 0 after a refusal shows that nothing was posted.
    int pcpm() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='PCPM'").toInt(); }

    // Voucher ids of PNK1 and PNK2, in that order. The list shows them the other way round, so row
    // 0 is second and row 1 is first.
    qint64 first = 0, second = 0;
    // Declared before the tab and so destroyed after it: members go in reverse order, and the
    // scripted prompts outlive the widget that raises them.
    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::PurchaseCostTab> tab;
};

TEST_F(PurchaseCostTabTest, ListsTheVouchersWithReceiptsNewestFirst) {
    // This screen has a toolbar without a delete button, so code that shares the toolbar has to
    // expect a null pointer here.
    EXPECT_EQ(tab->toolbar->delete_btn, nullptr);
    QStringList headers;
    for (int c = 0; c < tab->table->columnCount(); ++c) headers << tab->table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Số phiếu", "Ngày", "Giá trị hàng nhập"}));
    ASSERT_EQ(tab->table->rowCount(), 2);
    // The value is quantity times unit cost of the receipt: 4 x 25,000 = 100,000 here and 10 x
    // 30,000 = 300,000 below. The piece issued by PXK1 lowers neither.
    EXPECT_EQ(row(0), (QStringList{"PNK2", "10/03/2025", "100,000"}));
    EXPECT_EQ(row(1), (QStringList{"PNK1", "05/03/2025", "300,000"}));
    // The first column carries the voucher id as user data, which ties a row to its voucher
    // without reading the shown number.
    EXPECT_EQ(tab->table->item(0, 0)->data(Qt::UserRole).toLongLong(), second);

    EXPECT_EQ(tab->date_input->date(), QDate(2025, 3, 31));
    QStringList accounts;
    for (int i = 0; i < tab->credit_account_input->count(); ++i)
        accounts << tab->credit_account_input->itemText(i) + "=" + tab->credit_account_input->itemData(i).toString();
    // Each entry is written as label=data, so a right label over a wrong account code would fail
    // too.
    EXPECT_EQ(accounts,
              (QStringList{"111 - Tiền mặt=111", "112 - Tiền gửi ngân hàng=112", "331 - Phải trả người bán=331"}));
    EXPECT_EQ(tab->credit_account_input->currentIndex(), 0);
    EXPECT_EQ(tab->description_input->placeholderText(), "Diễn giải (vd: Chi phí vận chuyển)");
}

TEST_F(PurchaseCostTabTest, MissingChoicesAndRefusalsAreWarningsThatPostNothing) {
    // No voucher chosen, though an amount is typed: from either save control.
    enter_cost("5000");
    // Both controls are clicked without a prompt being cleared between them, hence the count of
    // two warnings below.
    tab->allocate_button->click();
    tab->toolbar->save_btn->click();
    EXPECT_EQ(prompts.count("warning"), 2);
    EXPECT_EQ(prompts.last()->title, "Chưa chọn phiếu");
    EXPECT_EQ(prompts.last()->text, "Vui lòng chọn 1 phiếu nhập kho trong danh sách.");

    pick(1);
    // With a receipt chosen, a cost of zero is treated as missing input and gets a different
    // warning from the one for a missing receipt.
    enter_cost("0");
    tab->allocate_button->click();
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Vui lòng nhập số tiền chi phí phân bổ.");

    // The lock includes its last day: the form's date is 31 March, the same day as the lock, and
    // is refused.
    db::set_locked_until(conn, "2025-03-31");
    enter_cost("5000");
    tab->description_input->setText("Bốc xếp");
    tab->allocate_button->click();
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Không thể phân bổ");
    EXPECT_EQ(prompts.last()->text, "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(pcpm(), 0);
    // A refusal leaves the typed amount and description in place, so the user can correct the date
    // and try again.
    EXPECT_EQ(tab->cost_input->value(), 5000);
    EXPECT_EQ(tab->description_input->text(), "Bốc xếp");
    EXPECT_EQ(prompts.count("information"), 0);
}

// Tab into the list frames its first row, which is no choice: nothing is
// allocated to it. A cost paid from the cash fund that holds less is asked
// about as the cash forms ask ("Không" posts nothing and keeps what was
// typed); the receipt chosen stays chosen when the list is read again.
TEST_F(PurchaseCostTabTest, OnlyAChosenReceiptTakesTheCostAndAFundLeftBelowZeroIsAsked) {
    tab->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    tab->table->setFocus(Qt::TabFocusReason);
    // The row is current although nothing was chosen, which is the state the next click must not
    // mistake for a choice.
    EXPECT_EQ(tab->table->currentRow(), 0);
    enter_cost("5000");
    tab->allocate_button->click();
    EXPECT_EQ(prompts.last()->title, "Chưa chọn phiếu");
    EXPECT_EQ(pcpm(), 0);

    pick(1);  // PNK1, paid from 111, which holds nothing
    // The 5,000 typed before the earlier refusal is still in the field, so it is not typed again.
    tab->allocate_button->click();
    ASSERT_EQ(prompts.last()->kind, "question");
    EXPECT_EQ(prompts.last()->title, "Quỹ không đủ tiền");
    // The fund holds 0 and the voucher pays 5,000, which gives the shortfall of 5,000 in the text.
    EXPECT_EQ(prompts.last()->text,
              "Quỹ tiền mặt (TK 111) ngày 31/03/2025 chỉ còn 0đ, phiếu này chi 5,000đ: sau phiếu, số dư sẽ ÂM "
              "5,000đ.\n\nHãy kiểm tra lại số tiền và ngày chứng từ. Bạn vẫn muốn lưu phiếu này?");
    EXPECT_EQ(pcpm(), 0);
    EXPECT_EQ(tab->cost_input->value(), 5000);

    // With the cash there, nothing is asked.
    testing_support::book(conn, "PT", "PT0001", "2025-03-01", {{"111", "3388", 10000}});
    // Taken before the click and compared after it, so the question asked earlier does not count.
    // The fund now holds 10,000 and keeps 5,000 after the payment.
    const int questions = prompts.count("question");
    tab->allocate_button->click();
    EXPECT_EQ(prompts.count("question"), questions);
    EXPECT_EQ(prompts.last()->text, "Đã lập phiếu chi phí mua PCPM2503001.");
    tab->finish_load();
    // The amount is a floating-point column, so SQLite joins it to the text as 5000.0 rather than
    // 5000.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT credit_account || ' ' || amount FROM journal_lines j JOIN vouchers v ON "
                         "v.id = j.voucher_id WHERE v.voucher_type='PCPM'")
                  .toString(),
              "111 5000.0");
    EXPECT_EQ(ui::chosen_row(tab->table), 1);
    // The cost is added to the value of the receipt: 300,000 + 5,000 = 305,000.
    EXPECT_EQ(row(1), (QStringList{"PNK1", "05/03/2025", "305,000"}));
}

TEST_F(PurchaseCostTabTest, AllocationPostsClearsTheFormAndReloads) {
    pick(1);  // PNK1
    // The supplier row is hidden while the credit account is 111 and appears for 331, the entry at
    // index 2.
    EXPECT_TRUE(tab->partner.row->isHidden());
    tab->credit_account_input->setCurrentIndex(2);
    EXPECT_FALSE(tab->partner.row->isHidden());
    enter_cost("100000");
    // Blanks alone count as no description, so the voucher gets the default text checked further
    // down.
    tab->description_input->setText("   ");
    // A cost owed to a supplier names it.
    tab->allocate_button->click();
    EXPECT_EQ(prompts.last()->text,
              "Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    EXPECT_EQ(pcpm(), 0);
    const qint64 supplier = testing_support::any_partner(conn);
    // The refusal kept the amount and the account, so naming the supplier is the one thing left to
    // do before the second click.
    tab->partner.combo->setCurrentIndex(tab->partner.combo->findData(supplier));
    tab->allocate_button->click();
    ASSERT_EQ(prompts.last()->kind, "information");
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_EQ(prompts.last()->text, "Đã lập phiếu chi phí mua PCPM2503001.");
    tab->finish_load();
    const auto v = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no='PCPM2503001'");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text("description"), "Chi phí thu mua hàng hóa");
    EXPECT_EQ(v->text("voucher_date"), "2025-03-31");
    EXPECT_EQ(v->integer("partner_id"), supplier);
    EXPECT_EQ(db::scalar(conn, "SELECT credit_account || ' ' || amount FROM journal_lines WHERE voucher_id=?",
                         {v->integer("id")})
                  .toString(),
              "331 100000.0");
    // 300,000 for the goods plus the cost of 100,000.
    EXPECT_EQ(row(1), (QStringList{"PNK1", "05/03/2025", "400,000"}));
    // After a save the amount and description are emptied while the credit account stays at 331.
    // The second save below relies on this and names neither account nor supplier again.
    EXPECT_EQ(tab->cost_input->value(), 0);
    EXPECT_EQ(tab->description_input->text(), "");
    EXPECT_EQ(tab->credit_account_input->currentIndex(), 2);

    // The toolbar's save does the same, on the voucher chosen now.
    pick(0);  // PNK2
    enter_cost("1000");
    tab->description_input->setText("Vận chuyển");
    tab->toolbar->save_btn->click();
    EXPECT_EQ(prompts.last()->text, "Đã lập phiếu chi phí mua PCPM2503002.");
    tab->finish_load();
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no='PCPM2503002'").toString(),
              "Vận chuyển");
    // 4 x 25,000 plus the cost of 1,000. The voucher before it was the first of the month, so this
    // one is numbered 002.
    EXPECT_EQ(row(0), (QStringList{"PNK2", "10/03/2025", "101,000"}));
}

TEST_F(PurchaseCostTabTest, NewVoucherClearsOnlyTheAmountAndDescription) {
    pick(1);
    // Date and account are moved away from their starting values, 31 March and index 0. Otherwise
    // a form that reset them could not be told from one that kept them.
    tab->date_input->setDate(QDate(2025, 3, 15));
    tab->credit_account_input->setCurrentIndex(1);
    enter_cost("700");
    tab->description_input->setText("Bốc xếp");
    // What was typed is not saved: the form asks, and is cleared without it.
    prompts.answer(QStringLiteral("Không lưu"));
    // The answer has to be scripted before the click, because the question is asked while the
    // click is being handled.
    tab->toolbar->new_btn->click();
    ASSERT_TRUE(prompts.last("choose"));
    EXPECT_EQ(prompts.last("choose")->title, "Thay đổi chưa lưu");
    EXPECT_EQ(tab->cost_input->value(), 0);
    EXPECT_EQ(tab->description_input->text(), "");
    EXPECT_EQ(tab->date_input->date(), QDate(2025, 3, 15));
    EXPECT_EQ(tab->credit_account_input->currentIndex(), 1);
    EXPECT_EQ(tab->table->currentRow(), 1);

    // A voucher posted elsewhere shows after "Tải lại danh sách phiếu".
    db::exec(conn, "UPDATE inventory_moves SET unit_cost = 31000 WHERE voucher_id=?", {first});
    // The unit cost was changed directly in the database, so the list learns of it through this
    // reload: 10 x 31,000 = 310,000.
    tab->reload_button->click();
    tab->finish_load();
    EXPECT_EQ(row(1), (QStringList{"PNK1", "05/03/2025", "310,000"}));
}

}  // namespace

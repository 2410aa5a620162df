// The opening-balance screens and their host, driven through the real widgets.
#include "core/db.h"
#include "ledger/opening_balance.h"
#include "modal_watcher.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "ui/catalogs/items_tab.h"
#include "ui/ledger/opening_balance_tab.h"
#include "ui/ledger/opening_screens.h"
#include "ui/widgets/combo_id.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

// Drives the opening-balance screens through their own tables, combos and buttons on a test
// database, and checks both what a screen shows and what the books hold. A typical test seeds
// accounts, partners, items or projects, builds a screen, types into cells found by the code in
// column 0, clicks save, then compares prompts, cells and stored openings. Rows are read when a
// screen is built or reloaded, so data seeded later stays invisible until a reload. Prompts
// collect in one shared record that asked() empties, so a test calls it after each save whose
// messages it compares. The last test turns to the host that holds the six screens and hands them
// the fiscal year.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

using namespace opening_balance;
using testing_support::ModalWatcher;

class OpeningScreens : public testing_support::DbTest {
protected:
    // Puts today in 2025, so a new screen starts on fiscal year 2025 and dates its openings 31
    // December 2024. Tests that do not call set_fiscal_year depend on this.
    void SetUp() override { app_clock::set_today(QDate(2025, 3, 5)); }

    // The id is read straight after the insert on the same connection; another insert in between
    // would change what last_insert_id returns.
    qint64 partner(const QString& code, const QString& name) {
        db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, ?)", {code, name});
        return db::last_insert_id(conn);
    }
    // The name is "Hàng " plus the code. The refusal about goods already sold quotes it back as
    // "A1 - Hàng A1", so changing it here breaks that expected text.
    qint64 item(const QString& code) {
        db::exec(conn, "INSERT INTO items (code, name) VALUES (?, ?)", {code, "Hàng " + code});
        return db::last_insert_id(conn);
    }
    // Column 0 holds either the bare code or "code - name", as in "001 - Tài sản thuê ngoài", so
    // both forms match. The separator is part of the prefix, which keeps "111" from finding
    // "1111". The first match wins, and -1 means the code is not listed.
    static int row_of(const QTableWidget* table, const QString& code) {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == code || table->item(r, 0)->text().startsWith(code + " - ")) return r;
        return -1;
    }
    // Sets the item's text directly without opening an editor, so the cell's editable flag plays
    // no part. The assertion leaves only this helper: after a missing code the calling test
    // carries on with the failure recorded.
    static void type(ui::OpeningScreen& screen, const QString& code, int column, const QString& text) {
        const int r = row_of(screen.table, code);
        ASSERT_GE(r, 0) << code.toStdString();
        screen.table->item(r, column)->setText(text);
    }
    // The code must be listed, because a row of -1 gives a null item here. Tests for a missing
    // code use row_of instead.
    static QString cell(const ui::OpeningScreen& screen, const QString& code, int column) {
        return screen.table->item(row_of(screen.table, code), column)->text();
    }
    static void save(ui::OpeningScreen& screen) { QTest::mouseClick(screen.save_button, Qt::LeftButton); }
    // Counts vouchers of every type, so equal counts before and after a refused save show that no
    // voucher was added or lost.
    qint64 vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong(); }
    // "kind:title:text" of every prompt, in order.
    QStringList asked() {
        // Reading also empties the record, so a call returns the prompts since the previous one.
        // Comparing the whole list also catches an extra or misplaced prompt.
        QStringList out;
        for (const auto& a : prompts.asked) out << a.kind + ":" + a.title + ":" + a.text;
        prompts.clear();
        return out;
    }

    ui::ScriptedPrompts prompts;
};

const QString BALANCED = "✔ Số dư đầu kỳ đã cân đối (Tài sản = Nguồn vốn).";
// The amount carries the sign of credit minus debit: a lone debit opening of 1,000,000 reads
// "-1,000,000", and a lone credit of 1 reads "1".
QString unbalanced(const QString& amount) {
    return "⚠ Chênh lệch số dư đầu kỳ: " + amount +
           " — kiểm tra lại các tài khoản đã nhập (bao gồm cả công nợ và tồn kho đầu kỳ ở các tab khác).";
}

// A save rewrites only the rows the user changed: an opening left alone stays
// the very voucher it was, so whatever refers to it by id still holds.
TEST_F(OpeningScreens, RowsLeftAsLoadedAreNotWrittenAgain) {
    set_account_opening_balance(conn, "111", 500000, 0, "2025-01-01");
    // The id is what tells the cases apart: an opening deleted and posted again would show the
    // same number and amount under a new id.
    const qint64 kept = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no='SDDK-111'").toLongLong();
    ui::AccountOpeningTab screen(conn);
    screen.set_fiscal_year(2025);
    type(screen, "112", 2, "200,000");
    save(screen);
    EXPECT_EQ(db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no='SDDK-111'").toLongLong(), kept);
    EXPECT_EQ(get_account_opening_balance(conn, "112").first, 200000);
    // One voucher for 111, left as it was, and one for 112. The message below counts one row for
    // the same reason.
    EXPECT_EQ(vouchers(), 2);
    EXPECT_EQ(asked(), QStringList{"information:Thành công:Đã lưu số dư đầu kỳ tài khoản. Số dòng đã ghi: 1."});
}

TEST_F(OpeningScreens, AccountScreenListsTheChartAndTellsWhenTheOpeningsBalance) {
    ui::AccountOpeningTab screen(conn);
    EXPECT_EQ(screen.opening_date->date(), QDate(2024, 12, 31));  // the openings of the current year
    // 131 and 331 have their openings entered by partner, and 001 and 007 on the off-balance
    // screen. Listing them here as well would give one opening two places of entry.
    for (const QString code : {"131", "1311", "331", "000", "001", "007"})
        EXPECT_EQ(row_of(screen.table, code), -1) << code.toStdString();
    for (const QString code : {"111", "1111", "1331", "156"})
        EXPECT_GE(row_of(screen.table, code), 0) << code.toStdString();
    EXPECT_LT(row_of(screen.table, "111"), row_of(screen.table, "1111"));
    EXPECT_EQ(screen.balance_label->text(), BALANCED);

    screen.set_fiscal_year(2024);
    type(screen, "111", 2, "1,000,000");
    save(screen);
    EXPECT_EQ(asked(), QStringList{"information:Thành công:Đã lưu số dư đầu kỳ tài khoản. Số dòng đã ghi: 1."});
    EXPECT_EQ(screen.balance_label->text(), unbalanced("-1,000,000"));
    // Fiscal year 2024 puts the opening on the day before it begins. The query needs no condition
    // because this is the single voucher so far.
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_date FROM vouchers").toString(), "2023-12-31");

    // 4111 on the credit side offsets the 1,000,000 debit of 111, with the spaces around the
    // number ignored. For 112 the two sides net to 100 - 30 = 70 debit, and the negative debit of
    // 1121 turns into 50 credit. Credit 1,000,050 less debit 1,000,070 leaves the -20 expected
    // below.
    type(screen, "4111", 3, " 1000000 ");
    type(screen, "112", 2, "100");
    type(screen, "112", 3, "30");
    type(screen, "1121", 2, "-50");
    save(screen);
    EXPECT_EQ(cell(screen, "112", 2), "70");
    EXPECT_EQ(cell(screen, "112", 3), "");
    EXPECT_EQ(cell(screen, "1121", 3), "50");
    EXPECT_EQ(screen.balance_label->text(), unbalanced("-20"));

    // One đồng either way still counts as a difference.
    for (const double off : {-1.0, 1.0}) {
        // Zero on both sides takes the openings of 112 and 1121 away, leaving 111 and 4111, which
        // cancel out. Account 211 then carries the difference alone: a debit of 1 in the first
        // pass, a credit of 1 in the second. The openings change behind the screen, so it has to
        // reload before the label is read.
        set_account_opening_balance(conn, "112", 0, 0, "2024-01-01");
        set_account_opening_balance(conn, "1121", 0, 0, "2024-01-01");
        set_account_opening_balance(conn, "211", off > 0 ? 0 : 1, off > 0 ? 1 : 0, "2024-01-01");
        screen.reload();
        EXPECT_EQ(screen.balance_label->text(), unbalanced(off > 0 ? "1" : "-1"));
    }
    set_account_opening_balance(conn, "211", 0, 0, "2024-01-01");
    screen.reload();
    EXPECT_EQ(screen.balance_label->text(), BALANCED);
}

TEST_F(OpeningScreens, AnUntouchedAccountSaveLeavesItemOpeningsAlone) {
    const qint64 h01 = item("H01");
    set_item_opening_balance(conn, h01, 10, 105000, "2025-01-01");
    // The item opening is worth 10 x 105,000 = 1,050,000 and account 111 adds 1,050,000, both on
    // the debit side. Together they give the -2,100,000 that the label and the clearing account
    // show.
    set_account_opening_balance(conn, "111", 1050000, 0, "2025-01-01");
    ui::AccountOpeningTab screen(conn);
    EXPECT_EQ(cell(screen, "156", 2), "");  // the item's opening is not the account's
    EXPECT_EQ(screen.balance_label->text(), unbalanced("-2,100,000"));
    // The cell of 156 is empty although stock stands behind it. A save that took the empty cell
    // for a zero opening would wipe out the item's opening, which the next checks rule out.
    save(screen);
    EXPECT_EQ(get_item_opening_balance(conn, h01), QuantityCost(10, 105000));
    EXPECT_EQ(get_account_opening_balance(conn, "111"), DebitCredit(1050000, 0));
    EXPECT_EQ(clearing_account_balance(conn), -2100000);
}

TEST_F(OpeningScreens, UnreadableRowsAreNamedAndTheOthersSaved) {
    ui::OffBalanceOpeningTab screen(conn);
    ASSERT_EQ(screen.table->rowCount(), 6);
    EXPECT_EQ(screen.table->item(0, 0)->text(), "001 - Tài sản thuê ngoài");
    EXPECT_FALSE(screen.table->item(0, 0)->flags() & Qt::ItemIsEditable);
    // Gives 002 a stored value before the unreadable text is typed, so the test can tell "left as
    // it was" from "set to zero".
    set_off_balance_opening(conn, "002", 900, "2025-01-01");
    screen.reload();

    type(screen, "001", 1, "1,234,567");
    // Texts at the edge of what the reader takes: "1.500,5" is read as 1500.5 and a negative
    // amount is accepted, while "1.500,000" and "2e3" are refused. Rows 001, 003 and 009 are
    // therefore written, which makes the count of 3 in the message.
    type(screen, "002", 1, "1.500,000");
    type(screen, "003", 1, "-500");
    type(screen, "007", 1, "2e3");
    type(screen, "009", 1, "1.500,5");
    save(screen);
    EXPECT_EQ(asked(), (QStringList{"warning:Dữ liệu không hợp lệ:Số tiền không hợp lệ ở TK: 002, 007",
                                    "information:Thành công:Đã lưu số dư đầu kỳ TK ngoài bảng. Số dòng đã ghi: 3."}));
    EXPECT_EQ(get_off_balance_opening(conn, "001"), 1234567);
    EXPECT_EQ(get_off_balance_opening(conn, "002"), 900);  // as it was
    EXPECT_EQ(get_off_balance_opening(conn, "003"), -500);
    EXPECT_EQ(get_off_balance_opening(conn, "009"), 1500.5);
    EXPECT_EQ(cell(screen, "001", 1), "1,234,567");
    // After the save the cell shows the stored 900 again and the refused text is gone.
    EXPECT_EQ(cell(screen, "002", 1), "900");
    // Off-balance openings have no counterpart in the clearing account, so saving them leaves it
    // at zero.
    EXPECT_EQ(clearing_account_balance(conn), 0);

    // Nothing readable: the warning, then a save that wrote no row.
    for (int r = 0; r < 6; ++r) screen.table->item(r, 1)->setText("x");
    save(screen);
    EXPECT_EQ(asked(),
              (QStringList{"warning:Dữ liệu không hợp lệ:Số tiền không hợp lệ ở TK: 001, 002, 003, 004, 007, 009",
                           "information:Thành công:Đã lưu số dư đầu kỳ TK ngoài bảng. Số dòng đã ghi: 0."}));
    EXPECT_EQ(get_off_balance_opening(conn, "001"), 1234567);
}

// The openings are written on the books' openings' date (a replacement on
// its own): that date locked gives one refusal naming it, whatever year the
// screen shows, and writes nothing.
TEST_F(OpeningScreens, ALockedDateGivesOneRefusalAndWritesNothing) {
    const qint64 kh = partner("KH01", "Công ty A");
    db::exec(conn, "INSERT INTO construction_projects (code, name, start_date) VALUES ('CT01', 'Nhà A', '2025-01-01')");
    item("H01");
    // Must come before the lock, since this opening falls on the very day that is locked next.
    set_partner_opening_balance(conn, kh, "131", 500, 0, "2024-12-31");
    db::set_locked_until(conn, "2024-12-31");
    // Taken after the seeding, so the partner's opening is already counted.
    const qint64 before = vouchers();

    ui::AccountOpeningTab accounts(conn);
    ui::OffBalanceOpeningTab off_balance(conn);
    ui::ItemOpeningTab items(conn);
    ui::ProjectOpeningTab projects(conn);
    ui::PartnerOpeningTab partners(conn);
    type(accounts, "111", 2, "100");
    type(accounts, "112", 2, "bad");  // not reported: the save stops at the refusal
    type(off_balance, "001", 1, "100");
    type(items, "H01", 2, "3");
    type(projects, "CT01", 2, "100");
    type(partners, "KH01", 2, "700");
    for (ui::OpeningScreen* screen :
         std::initializer_list<ui::OpeningScreen*>{&accounts, &off_balance, &items, &projects, &partners}) {
        // Year 2024 would mean openings of 31 December 2023, a different day from the locked one,
        // yet each refusal below names 31/12/2024. The text typed above is still unsaved at this
        // point and has to outlast the change of year.
        screen->set_fiscal_year(2024);
        save(*screen);
        EXPECT_EQ(asked(), QStringList{"warning:Không thể lưu:Ngày 31/12/2024 nằm trong kỳ đã khóa sổ."});
    }
    EXPECT_EQ(vouchers(), before);
    EXPECT_EQ(cell(accounts, "111", 2), "100");  // what was typed stays
    EXPECT_EQ(cell(partners, "KH01", 2), "700");
    // The stored 500 is still there while the cell shows the typed 700: a refused save changes
    // neither of them.
    EXPECT_EQ(get_partner_opening_balance(conn, kh, "131"), DebitCredit(500, 0));
}

TEST_F(OpeningScreens, PartnerScreenNetsEachPartnerOnTheChosenAccount) {
    const qint64 a = partner("KH01", "Công ty A");
    const qint64 b = partner("NCC01", "Công ty B");
    ui::PartnerOpeningTab screen(conn);
    EXPECT_EQ(screen.reload_button, nullptr);
    EXPECT_EQ(screen.account_combo->currentData().toString(), "131");
    // Both sides are typed for both partners, with the larger amount on opposite sides. KH01 nets
    // to 1,000,000 - 400,000 = 600,000 debit and NCC01 to 600,000 credit. The smaller side is
    // emptied, so a partner ends up with one side at most.
    type(screen, "KH01", 2, "1,000,000");
    type(screen, "KH01", 3, "400,000");
    type(screen, "NCC01", 2, "400000");
    type(screen, "NCC01", 3, "1000000");
    save(screen);
    EXPECT_EQ(asked(), QStringList{"information:Thành công:Đã lưu công nợ đầu kỳ. Số dòng đã ghi: 2."});
    EXPECT_EQ(cell(screen, "KH01", 2), "600,000");
    EXPECT_EQ(cell(screen, "KH01", 3), "");
    EXPECT_EQ(cell(screen, "NCC01", 2), "");
    EXPECT_EQ(cell(screen, "NCC01", 3), "600,000");
    EXPECT_EQ(get_partner_opening_balance(conn, a, "131"), DebitCredit(600000, 0));

    screen.account_combo->setCurrentIndex(1);  // 331: the same partners, their other openings
    EXPECT_EQ(screen.table->rowCount(), 2);
    EXPECT_EQ(cell(screen, "KH01", 2), "");
    type(screen, "NCC01", 3, "250,000");
    save(screen);
    EXPECT_EQ(get_partner_opening_balance(conn, b, "331"), DebitCredit(0, 250000));
    // The opening saved for 131 is untouched by the save on 331, because openings are kept per
    // partner and account.
    EXPECT_EQ(get_partner_opening_balance(conn, b, "131"), DebitCredit(0, 600000));

    screen.account_combo->setCurrentIndex(0);
    // Emptying both cells counts as a change, so the stored 600,000 is removed. A row that is
    // empty because it was loaded empty would not be written.
    type(screen, "KH01", 2, "");
    type(screen, "KH01", 3, "");
    save(screen);
    EXPECT_EQ(get_partner_opening_balance(conn, a, "131"), DebitCredit(0, 0));
}

// The openings saved lie in the warehouse chosen above the table, the
// default warehouse at first.
TEST_F(OpeningScreens, ItemScreenEntersTheOpeningsInTheChosenWarehouse) {
    const qint64 a = item("A1");
    ui::ItemOpeningTab screen(conn);
    const qint64 main_warehouse = *inventory::default_warehouse_id(conn);
    EXPECT_EQ(ui::current_id(screen.warehouse_combo), main_warehouse);
    // Looks the warehouse up by item alone. That identifies the opening as long as nothing else
    // moves this item in the test.
    const auto warehouse_of_opening = [&] {
        return db::scalar(conn, "SELECT warehouse_id FROM inventory_moves WHERE item_id=?", {a}).toLongLong();
    };
    type(screen, "A1", 2, "2");
    type(screen, "A1", 3, "100");
    save(screen);
    EXPECT_EQ(warehouse_of_opening(), main_warehouse);

    // Takes the last warehouse in the list. The assertion below stops the test if that is the
    // default one again, since the rest would then prove nothing.
    screen.warehouse_combo->setCurrentIndex(screen.warehouse_combo->count() - 1);
    const qint64 chosen = *ui::current_id(screen.warehouse_combo);
    ASSERT_NE(chosen, main_warehouse);
    type(screen, "A1", 2, "3");
    save(screen);
    EXPECT_EQ(warehouse_of_opening(), chosen);
    // Only the quantity was typed again; the unit cost of 100 goes along to the other warehouse.
    EXPECT_EQ(get_item_opening_balance(conn, a), QuantityCost(3, 100));
}

TEST_F(OpeningScreens, ItemScreenKeepsStoredValuesOfUntouchedCells) {
    ui::ItemOpeningTab screen(conn);
    EXPECT_EQ(screen.table->rowCount(), 0);
    EXPECT_FALSE(screen.empty_hint->isHidden());
    const qint64 a = item("A1");
    const qint64 b = item("B1");
    const qint64 c = item("C1");
    const qint64 d = item("D1");
    // Both values lose digits on screen: 1.257 shows as "1.26" and 12.5 as "12". A save that read
    // this row back from its cells would change the stored opening.
    set_item_opening_balance(conn, c, 1.257, 12.5, "2025-01-01");
    screen.reload();
    EXPECT_TRUE(screen.empty_hint->isHidden());
    EXPECT_EQ(cell(screen, "C1", 2), "1.26");
    EXPECT_EQ(cell(screen, "C1", 3), "12");

    type(screen, "A1", 2, "2.5");
    type(screen, "A1", 3, "10,000");
    type(screen, "B1", 2, "5");
    type(screen, "D1", 3, "50,000");  // no quantity: no opening
    save(screen);
    // The three rows are A1, B1 and D1. D1 counts as written because it was changed, although a
    // cost without a quantity leaves no opening, and C1 was not touched.
    EXPECT_EQ(asked(), QStringList{"information:Thành công:Đã lưu tồn kho đầu kỳ. Số dòng đã ghi: 3."});
    EXPECT_EQ(get_item_opening_balance(conn, c), QuantityCost(1.257, 12.5));  // not the rounded display
    EXPECT_EQ(get_item_opening_balance(conn, a), QuantityCost(2.5, 10000));
    EXPECT_EQ(get_item_opening_balance(conn, b), QuantityCost(5, 0));
    EXPECT_EQ(get_item_opening_balance(conn, d), QuantityCost(0, 0));
    // Column 4 is quantity times cost: 2.5 x 10,000 = 25,000. B1 has no cost, so its value is 0.
    const QStringList a_row = {cell(screen, "A1", 2), cell(screen, "A1", 3), cell(screen, "A1", 4)};
    EXPECT_EQ(a_row, (QStringList{"2.50", "10,000", "25,000"}));
    EXPECT_EQ(cell(screen, "B1", 4), "0");
    EXPECT_EQ(cell(screen, "D1", 3), "");

    // The catalogue opens over the screen; its items show when it closes.
    QStringList titles;
    // The callback runs while the dialog is open, so it must be in place before open_items_dialog
    // is called. Adding E1 straight to the database stands for an item entered in the catalogue.
    ModalWatcher watcher([&](QWidget* dialog) {
        titles << dialog->windowTitle();
        EXPECT_TRUE(dialog->findChild<ui::ItemsTab*>());
        item("E1");
    });
    type(screen, "A1", 2, "99");  // dropped by the reload
    screen.open_items_dialog();
    EXPECT_EQ(titles, QStringList{"Danh mục hàng hóa"});
    EXPECT_GE(row_of(screen.table, "E1"), 0);
    EXPECT_EQ(cell(screen, "A1", 2), "2.50");
}

// An opening whose stock took a purchase cost: the save is refused with the
// deletion's message, not an engine error, and the opening stays.
TEST_F(OpeningScreens, ItemScreenRefusesAnOpeningThatCarriesAPurchaseCost) {
    const qint64 a = item("A1");
    set_item_opening_balance(conn, a, 10, 100, "2025-01-01");
    // The purchase cost is tied to the opening's voucher by this id, which is why the screen may
    // not replace that voucher with a new one.
    const qint64 opening = db::scalar(conn, "SELECT voucher_id FROM inventory_moves WHERE item_id=?", {a}).toLongLong();
    trading_vouchers::allocate_purchase_cost(conn, opening, 500, "111", "2025-01-05", "PCPM1", "Vận chuyển");
    const qint64 before = vouchers();

    ui::ItemOpeningTab screen(conn);
    type(screen, "A1", 2, "12");
    save(screen);
    EXPECT_EQ(asked(), QStringList{"warning:Không thể lưu:Chứng từ này đã được phân bổ chi phí mua ở phiếu 'PCPM1'. "
                                   "Hãy xóa phiếu chi phí mua đó trước khi xóa, sửa hoặc hủy chứng từ."});
    EXPECT_EQ(vouchers(), before);
    EXPECT_EQ(get_item_opening_balance(conn, a), QuantityCost(10, 100));
}

// 10 at 100,000 in the opening, 6 sold at it: the opening typed at 80,000
// would leave the 4 units held worth 200,000, the sale keeping 600,000. The
// save is refused naming the sale, and the opening stays.
TEST_F(OpeningScreens, ItemScreenRefusesACorrectionThatGoodsSoldTookTheCostOf) {
    const qint64 a = item("A1");
    set_item_opening_balance(conn, a, 10, 100000, "2025-01-01");
    db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH1', 'Khách', 'customer')");
    // The customer's id is read by last_insert_id inside the call, so nothing else may be inserted
    // after the partner. The selling price has no bearing on the refusal, which rests on the cost
    // of 100,000 per unit.
    trading_vouchers::sales_invoice_multi(conn, {{.item_id = a, .quantity = 6, .unit_price = 150000}},
                                          db::last_insert_id(conn), "2025-02-10", "HDBH2502001", "Bán");
    const qint64 before = vouchers();

    ui::ItemOpeningTab screen(conn);
    type(screen, "A1", 3, "80,000");
    save(screen);
    // The 120,000 in the message is the cost change on the goods already sold: 6 x (100,000 -
    // 80,000).
    EXPECT_EQ(asked(), QStringList{"warning:Không thể lưu:Không thể thay đổi tồn kho đầu kỳ: hàng 'A1 - Hàng A1' của "
                                   "tồn kho đầu kỳ đã được xuất (HDBH2502001) theo giá vốn có tính giá tồn đầu kỳ này; "
                                   "phần 120,000 đồng thuộc hàng đã xuất phải ghi vào giá vốn hàng bán (632). Hãy "
                                   "xóa/sửa các phiếu xuất đó trước."});
    EXPECT_EQ(vouchers(), before);
    EXPECT_EQ(get_item_opening_balance(conn, a), QuantityCost(10, 100000));
    // The 4 units left keep their old cost: 4 x 100,000 = 400,000.
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, a).value, 400000);
}

TEST_F(OpeningScreens, ProjectScreenSavesEveryProject) {
    // Inserted in reverse order of code, so finding CT01 in the first row shows that the screen
    // sorts.
    db::exec(conn,
             "INSERT INTO construction_projects (code, name, start_date, status) VALUES "
             "('CT02', 'Cầu', '2025-01-01', 'open'), ('CT01', 'Nhà', '2025-01-01', 'open')");
    ui::ProjectOpeningTab screen(conn);
    ASSERT_EQ(screen.table->rowCount(), 2);
    EXPECT_EQ(screen.table->item(0, 0)->text(), "CT01");
    // Whole đồng: a dot between groups of three separates thousands.
    type(screen, "CT01", 2, "2,500,000");
    type(screen, "CT02", 2, "1.500.000");
    save(screen);
    EXPECT_EQ(asked(), (QStringList{"information:Thành công:Đã lưu số dư đầu kỳ công trình. Số dòng đã ghi: 2."}));
    EXPECT_EQ(cell(screen, "CT01", 2), "2,500,000");
    EXPECT_EQ(cell(screen, "CT02", 2), "1,500,000");
    // 2,500,000 + 1,500,000 on the debit side, seen from the clearing account as -4,000,000.
    EXPECT_EQ(clearing_account_balance(conn), -4000000);

    // Anything else is named, never read in part.
    type(screen, "CT01", 2, "1.00.0");
    // "1.00.0" has groups that are not three digits long, and "1.5" would be a fraction of a đồng.
    // Reading either in part would store an amount the user did not type.
    type(screen, "CT02", 2, "1.5");
    save(screen);
    EXPECT_EQ(asked(), (QStringList{"warning:Dữ liệu không hợp lệ:Số tiền không hợp lệ ở công trình: CT01, CT02",
                                    "information:Thành công:Đã lưu số dư đầu kỳ công trình. Số dòng đã ghi: 0."}));
    EXPECT_EQ(clearing_account_balance(conn), -4000000);

    // A project handed over keeps the opening its handover took off 154.
    db::exec(conn, "UPDATE construction_projects SET status = 'closed' WHERE code = 'CT02'");
    // The change to CT01 would be fine by itself, but one refused project stops the whole save.
    // Had CT01 been written, the clearing account would stand at -4,500,000.
    type(screen, "CT01", 2, "3,000,000");
    type(screen, "CT02", 2, "2,000,000");
    save(screen);
    EXPECT_EQ(asked(), (QStringList{"warning:Không thể lưu:Công trình CT02 đã bàn giao; hãy xóa chứng từ bàn giao đó "
                                    "trước khi sửa số dư đầu kỳ."}));
    EXPECT_EQ(clearing_account_balance(conn), -4000000);
}

TEST_F(OpeningScreens, CountScreenRecordsTypedCountsBesideTheBookQuantity) {
    {
        // Built in its own scope while the catalogue is still empty, so this screen is gone before
        // the items are added.
        ui::ItemOpeningActualTab empty(conn);
        EXPECT_EQ(empty.table->rowCount(), 0);
        EXPECT_FALSE(empty.empty_hint->isHidden());
        save(empty);  // an empty catalogue: a save that wrote nothing, and says so
        EXPECT_EQ(asked(), QStringList{"information:Thành công:Đã lưu kết quả kiểm kê đầu kỳ. Số dòng đã ghi: 0."});
    }
    const qint64 a = item("A1");
    const qint64 b = item("B1");
    item("C1");
    item("D1");
    db::exec(conn, "UPDATE items SET active=0 WHERE code='D1'");
    // Dated on the count date itself, 31 December 2024, so it belongs to the book quantity the
    // count is compared with.
    set_item_opening_balance(conn, a, 1234.5, 1000, "2024-12-31");
    // A receipt after the count date is not part of the book quantity of the count.
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
             "VALUES (?, '2025-02-01', 'IN', 7, 1000)",
             {a});
    const qint64 vouchers_before = vouchers();

    ui::ItemOpeningActualTab screen(conn);
    screen.set_fiscal_year(2025);
    EXPECT_TRUE(screen.empty_hint->isHidden());
    ASSERT_EQ(screen.table->rowCount(), 3);  // the inactive item is not listed
    EXPECT_EQ((QStringList{cell(screen, "A1", 2), cell(screen, "B1", 2), cell(screen, "A1", 3)}),
              (QStringList{"1,234.50", "", ""}));
    EXPECT_FALSE(screen.table->item(0, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(screen.table->item(0, 3)->flags() & Qt::ItemIsEditable);

    type(screen, "A1", 3, "1,250.5");
    // A typed 0 is a real count and gets recorded, unlike an empty cell. That makes two rows
    // written, A1 and B1.
    type(screen, "B1", 3, "0");
    type(screen, "C1", 3, "mười");
    save(screen);
    EXPECT_EQ(asked(), (QStringList{"warning:Dữ liệu không hợp lệ:Số lượng không hợp lệ ở hàng: C1",
                                    "information:Thành công:Đã lưu kết quả kiểm kê đầu kỳ. Số dòng đã ghi: 2."}));
    // Turns each stored count into one line of text, in the order recorded. The third value is 1
    // when the count names no warehouse.
    const auto counts = [&] {
        QStringList out;
        for (const auto& r : db::query(conn,
                                       "SELECT count_date, item_id, warehouse_id IS NULL AS all_places, book_qty, "
                                       "actual_qty, note FROM inventory_counts ORDER BY id"))
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(r.text("count_date"))
                       .arg(r.integer("item_id") == a   ? "A1"
                            : r.integer("item_id") == b ? "B1"
                                                        : "?")
                       .arg(r.integer("all_places"))
                       .arg(r.real("book_qty"))
                       .arg(r.real("actual_qty"))
                       .arg(r.text("note"));
        return out;
    };
    const QStringList first = {"2024-12-31 A1 1 1234.5 1250.5 Kiểm kê đầu kỳ", "2024-12-31 B1 1 0 0 Kiểm kê đầu kỳ"};
    EXPECT_EQ(counts(), first);
    EXPECT_EQ(vouchers(), vouchers_before);       // the books are not adjusted
    EXPECT_EQ(cell(screen, "A1", 3), "1,250.5");  // no reload: the counts stay

    type(screen, "C1", 3, "");
    save(screen);  // a second save records the same counts again
    // Counts are added and not replaced, so the same two rows stand there twice.
    EXPECT_EQ(counts(), first + first);
    QTest::mouseClick(screen.reload_button, Qt::LeftButton);
    EXPECT_EQ(cell(screen, "A1", 3), "");
}

TEST_F(OpeningScreens, HostHoldsTheSixScreensAndPassesTheYearOn) {
    ui::OpeningBalanceTab host(conn);
    ASSERT_EQ(host.sub_tabs->count(), 6);
    QStringList titles;
    for (int i = 0; i < 6; ++i) titles << host.sub_tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Số dư đầu kỳ tài khoản", "Số dư đầu kỳ TK ngoài bảng", "Tồn kho đầu kỳ kế toán",
                                   "Tồn kho đầu kỳ thực tế", "Số dư đầu kỳ công trình", "Công nợ đầu kỳ"}));
    host.set_fiscal_year(2026);
    // Fiscal year 2026 gives openings dated 31 December 2025. The size check after the loop
    // matters, since the loop would pass without a single date field.
    for (QDateEdit* date : host.findChildren<QDateEdit*>()) EXPECT_EQ(date->date(), QDate(2025, 12, 31));
    EXPECT_EQ(host.findChildren<QDateEdit*>().size(), 6);
    EXPECT_EQ(host.sub_tabs->widget(3), host.item_actual_tab);
}

}  // namespace

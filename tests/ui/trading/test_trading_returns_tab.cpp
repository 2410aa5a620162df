// The return screens driven through their widgets.
#include "core/app_clock.h"
#include "modal_watcher.h"
#include "stock/inventory.h"
#include "support.h"
#include "table_texts.h"
#include "ui/trading/trading_returns_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/combo_id.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

namespace {

using testing_support::expect_prompt;
using testing_support::row_texts;

// Drives the sales return and supplier return screens through their own widgets and checks what a
// click leaves behind in the journal, the stock moves, the prompts and the form. The fixture seeds
// items, partners and one stock receipt. A test then opens a tab, fills it, clicks save, and reads
// the result back from the database through `lines`, `voucher_id` and `count`. Editing goes
// through the list's actions, which need a row selected first, or straight through `edit_voucher`.
// The tabs and the checks share one connection, and prompts are recorded instead of shown.
struct Line {
    QString debit, credit;
    double amount;
    bool operator==(const Line&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Line`. A failed comparison then reads "331/632 80000" instead of raw bytes.
void PrintTo(const Line& l, std::ostream* os) {
    *os << l.debit.toStdString() << "/" << l.credit.toStdString() << " " << l.amount;
}

// HH01 "Bàn" (156) with 10 received at 100,000 on 2025-03-01; HH02 "Ghế"
// without stock. A customer with tax code and address, a supplier without
// tax code.
class ReturnScreens : public testing_support::DbTest {
protected:
    // Pins today to 10 April 2025, the same day `fill` uses by default, so dates in the expected
    // texts do not depend on when the tests run.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 4, 10));
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bàn', 'cái', '156'), "
                 "('HH02', 'Ghế', 'cái', '156')");
        // Ids are looked up by code because the tests pick combo entries by id, not by position or
        // label.
        hh01 = db::scalar(conn, "SELECT id FROM items WHERE code='HH01'").toLongLong();
        hh02 = db::scalar(conn, "SELECT id FROM items WHERE code='HH02'").toLongLong();
        db::exec(conn,
                 "INSERT INTO partners (code, name, tax_code, address, partner_type) VALUES "
                 "('KH01', 'Cửa hàng An', '0101234567', 'Hà Nội', 'customer'), "
                 "('NCC01', 'Công ty Bình', NULL, 'TP HCM', 'supplier')");
        customer = db::scalar(conn, "SELECT id FROM partners WHERE code='KH01'").toLongLong();
        supplier = db::scalar(conn, "SELECT id FROM partners WHERE code='NCC01'").toLongLong();
        // This receipt is the only stock of HH01, so its average cost is exactly 100,000 and later
        // cost postings are simple multiples: 5 returned to the supplier cost 500,000.
        inventory::record_import(conn, hh01, "2025-03-01", 10, 100000, "331", "PNK001", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
    }

    // `screen` owns the tab and the caller gets a bare pointer. A second call deletes the earlier
    // tab, so a pointer from a previous `open` must not be used after it.
    template <class Tab>
    Tab* open() {
        auto* tab = new Tab(conn);
        screen.reset(tab);
        return tab;
    }
    // Sets only these fields: the description and the supplier screen's warehouse keep what they
    // had. The rate is found by its data, and the first match wins, so 0 picks "0%" and not the
    // exempt entry, which has to be chosen by position.
    void fill(ui::ReturnTab* tab, qint64 item, qint64 partner, double qty, double price, int rate,
              const QDate& date = QDate(2025, 4, 10)) {
        tab->item_combo->setCurrentIndex(ui::find_entry(tab->item_combo, item));
        tab->partner_combo->setCurrentIndex(ui::find_entry(tab->partner_combo, partner));
        tab->qty_input->setValue(qty);
        tab->price_input->setValue(price);
        tab->vat_combo->setCurrentIndex(tab->vat_combo->findData(rate));
        tab->date_input->setDate(date);
    }
    // The list's action `text` on `row`, chosen first: the actions stand
    // above the list, none in its cells.
    QPushButton* row_button(ui::ReturnTab* tab, int row, const QString& text) {
        tab->recent_table->setCurrentCell(row, 0);
        return tab->recent_actions->button(text);
    }
    // Ordered by id, so a comparison checks the order of posting as well as the accounts and
    // amounts.
    std::vector<Line> lines(qint64 voucher_id) {
        std::vector<Line> out;
        for (const auto& r : db::query(conn,
                                       "SELECT debit_account, credit_account, amount FROM journal_lines "
                                       "WHERE voucher_id=? ORDER BY id",
                                       {voucher_id}))
            out.push_back({r.text("debit_account"), r.text("credit_account"), r.real("amount")});
        return out;
    }
    // A replaced voucher keeps its number but gets a new row id. Looking the number up again and
    // comparing ids is how the tests tell a replacement from an untouched voucher.
    qint64 voucher_id(const QString& no) {
        return db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no=?", {no}).toLongLong();
    }
    // Counts by type, which shows that an edit left one voucher and not an old and a new one side
    // by side.
    int count(const QString& type) {
        return db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type=?", {type}).toInt();
    }

    qint64 hh01 = 0, hh02 = 0, customer = 0, supplier = 0;
    ui::ScriptedPrompts prompts;
    // Declared after `prompts`, so it is destroyed first: the tab goes while the prompts and the
    // base class's connection still exist.
    std::unique_ptr<QWidget> screen;
};

// Runs one sales return from the refused empty form through posting and listing to the detail
// dialog, and checks which fields survive a save.
TEST_F(ReturnScreens, SalesReturnPostsListsAndKeepsItemPartnerDateAndRate) {
    auto* tab = open<ui::SalesReturnTab>();
    EXPECT_EQ(tab->save_btn->text(), "Lập phiếu hàng bán bị trả lại");
    // `isHidden` reads the widget's own flag. `isVisible` would be false for every child here,
    // because the tab itself is not shown.
    EXPECT_TRUE(tab->cancel_edit_btn->isHidden());
    // Only the supplier screen has a stock label, so code shared by both screens has to allow for
    // null here.
    EXPECT_EQ(tab->stock_label, nullptr);
    EXPECT_EQ(testing_support::headers(tab->recent_table),
              (QStringList{"Số CT", "Ngày", "Khách hàng", "Số tiền"}));  // its actions above it

    // Saving the empty form must stop at the warning. The return saved next still gets number 001,
    // so the refused click used up none.
    tab->save_btn->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng chọn hàng hóa, khách hàng và nhập số lượng/đơn giá.");

    fill(tab, hh01, customer, 10, 150000, 10);
    EXPECT_EQ(tab->partner_tax_code_display->text(), "0101234567");
    EXPECT_EQ(tab->partner_address_display->text(), "Hà Nội");
    // A description of spaces counts as none: the voucher is stored with the default text checked
    // below.
    tab->description_input->setText("   ");
    tab->save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập phiếu hàng bán bị trả lại HBTL2504001.");

    const qint64 id = voucher_id("HBTL2504001");
    // Three postings: goods at the selling price, 10 × 150,000 = 1,500,000; VAT at 10 % of that,
    // 150,000; and the stock coming back at cost, 10 × 100,000 = 1,000,000.
    EXPECT_EQ(lines(id),
              (std::vector<Line>{{"521", "131", 1500000}, {"3331", "131", 150000}, {"156", "632", 1000000}}));
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE id=?", {id}).toString(), "Hàng bán bị trả lại");
    // Asserted, not just expected, because the next check reads row 0.
    ASSERT_EQ(tab->recent_table->rowCount(), 1);
    // The listed amount leaves VAT out: 1,500,000 and not 1,650,000.
    EXPECT_EQ(row_texts(tab->recent_table, 0).mid(0, 4),
              (QStringList{"HBTL2504001", "10/04/2025", "Cửa hàng An", "1,500,000"}));
    // Quantity and price are cleared after a save, while item, partner and rate stay for the next
    // return.
    EXPECT_EQ(tab->qty_input->value(), 0);
    EXPECT_EQ(tab->price_input->value(), 0);
    EXPECT_EQ(tab->item_combo->currentData().toLongLong(), hh01);
    EXPECT_EQ(tab->partner_combo->currentData().toLongLong(), customer);
    EXPECT_EQ(tab->vat_combo->currentData().toInt(), 10);

    // The blank partner clears the displays.
    tab->partner_combo->setCurrentIndex(0);
    EXPECT_EQ(tab->partner_tax_code_display->text(), "");
    EXPECT_EQ(tab->partner_address_display->text(), "");

    // The watcher has to exist before the click, since a modal dialog holds `click()` until
    // something closes it.
    testing_support::ModalWatcher watcher;
    row_button(tab, 0, "Xem")->click();
    EXPECT_EQ(watcher.titles, QStringList{"Chi tiết chứng từ"});
}

// A return above the average cost comes back with the price and rate it was
// posted at, and is replaced under its number.
TEST_F(ReturnScreens, SupplierReturnAboveCostReloadsItsPriceAndIsReplaced) {
    auto* tab = open<ui::PurchaseReturnTab>();
    // No item is chosen yet, so there is no stock to show.
    EXPECT_EQ(tab->stock_label->text(), "");
    fill(tab, hh01, supplier, 5, 120000, 10);
    EXPECT_EQ(tab->stock_label->text(), "Tồn kho hiện tại: 10.00");
    // NCC01 has a NULL tax code, which shows as empty text beside a filled address.
    EXPECT_EQ(tab->partner_tax_code_display->text(), "");
    EXPECT_EQ(tab->partner_address_display->text(), "TP HCM");
    tab->save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập phiếu xuất trả lại NCC XTL2504001.");
    // The label follows the save without the item being chosen again: 10 - 5 = 5.
    EXPECT_EQ(tab->stock_label->text(), "Tồn kho hiện tại: 5.00");
    // The list shows the line at stock cost, the lower of the two values.
    EXPECT_EQ(row_texts(tab->recent_table, 0).mid(0, 4),
              (QStringList{"XTL2504001", "10/04/2025", "Công ty Bình", "500,000"}));
    const qint64 old_id = voucher_id("XTL2504001");

    // Rate and description are changed first, so that the checks after loading prove both were put
    // back from the voucher.
    tab->vat_combo->setCurrentIndex(0);
    tab->description_input->setText("Trả hàng lỗi");
    row_button(tab, 0, "Sửa")->click();
    // The price must come back as 120,000, although the list's 500,000 over 5 pieces would give
    // 100,000. The stock value alone is therefore not enough to restore it.
    EXPECT_EQ(tab->qty_input->value(), 5);
    EXPECT_EQ(tab->price_input->value(), 120000);
    EXPECT_EQ(tab->price_input->text(), "120,000");  // as numtext writes it, not "120000.0000"
    EXPECT_EQ(tab->vat_combo->currentText(), "10%");
    // The description was left blank when saving, so the default stored with the voucher is what
    // loads.
    EXPECT_EQ(tab->description_input->text(), "Xuất trả lại NCC");
    EXPECT_EQ(tab->save_btn->text(), "Cập nhật phiếu XTL2504001");
    EXPECT_FALSE(tab->cancel_edit_btn->isHidden());

    // Quantity and date both change. The voucher keeps the number XTL2504001 although its new date
    // lies in May.
    tab->qty_input->setValue(4);
    tab->date_input->setDate(QDate(2025, 5, 2));
    tab->save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật phiếu xuất trả lại NCC XTL2504001.");
    EXPECT_EQ(count("XTL"), 1);
    const qint64 new_id = voucher_id("XTL2504001");
    // The replacement deletes the old voucher and posts a new one, so the id differs under the
    // same number.
    EXPECT_NE(new_id, old_id);
    // 4 pieces leave stock at cost, 4 × 100,000 = 400,000. The surplus over cost is 4 × 20,000 =
    // 80,000 on 632, and VAT is 10 % of the full 480,000, which is 48,000.
    EXPECT_EQ(lines(new_id),
              (std::vector<Line>{{"331", "156", 400000}, {"331", "632", 80000}, {"331", "1331", 48000}}));
    // The old 5 are back before the new 4 leave: 10 - 4 = 6, not 5 - 4 = 1.
    EXPECT_EQ(tab->stock_label->text(), "Tồn kho hiện tại: 6.00");
    EXPECT_EQ(tab->save_btn->text(), "Lập phiếu xuất trả lại NCC");
    EXPECT_TRUE(tab->cancel_edit_btn->isHidden());
    EXPECT_FALSE(tab->_editing_voucher_id);
}

// A refused or failed replacement leaves the posted return and the editing
// state as they were.
TEST_F(ReturnScreens, RefusedReplacementsKeepTheOldReturn) {
    // The returned chairs were sold again afterwards: returning fewer would
    // leave the later sale without stock.
    auto* sales = open<ui::SalesReturnTab>();
    // HH02 has no receipt, so these 5 returned chairs are its whole stock. They are dated before
    // the sale of 5 April that uses them up.
    fill(sales, hh02, customer, 5, 50000, 0, QDate(2025, 4, 1));
    sales->save_btn->click();
    inventory::record_export(conn, hh02, "2025-04-05", 5, "632", "PXK001", "Xuất bán");
    const qint64 sales_id = voucher_id("HBTL2504001");
    row_button(sales, 0, "Sửa")->click();
    // With 2 returned and 5 sold, stock would end at 2 - 5 = -3, the figure the refusal names.
    sales->qty_input->setValue(2);
    sales->save_btn->click();
    // Stops the test here if nothing was prompted, since the next lines dereference the last
    // prompt.
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không thể cập nhật");
    EXPECT_TRUE(prompts.last()->text.startsWith("Không thể thay đổi này: tồn kho của 'HH02 - Ghế' sẽ bị ÂM (-3"))
        << prompts.last()->text.toStdString();
    // The same id under the number means that the posted return is still the original row.
    EXPECT_EQ(voucher_id("HBTL2504001"), sales_id);
    EXPECT_EQ(sales->_editing_voucher_id, sales_id);
    // The refused quantity stays in the form, so the user can correct it without loading the
    // voucher again.
    EXPECT_EQ(sales->qty_input->value(), 2);

    // Returning more than the stock: the engine refuses the re-post once the
    // old return is out, and the deletion is undone with it.
    auto* supplier_tab = open<ui::PurchaseReturnTab>();
    fill(supplier_tab, hh01, supplier, 5, 100000, 10);
    supplier_tab->save_btn->click();
    const qint64 xtl = voucher_id("XTL2504001");
    // Taken before any edit, as the reference for both failed replacements below.
    const auto before = lines(xtl);
    row_button(supplier_tab, 0, "Sửa")->click();
    // The old 5 count as returned to stock first, so the limit is 10 and not the 5 left on hand.
    // 12 is beyond either, and the message names 10.0.
    supplier_tab->qty_input->setValue(12);
    supplier_tab->save_btn->click();
    expect_prompt(prompts, "warning", "Không thể lập phiếu",
                  "Số lượng trả lại (12.0) vượt quá tồn kho hiện có tại ngày 10/04/2025 (10.0).");
    EXPECT_EQ(voucher_id("XTL2504001"), xtl);
    EXPECT_EQ(lines(xtl), before);
    EXPECT_EQ(supplier_tab->_editing_voucher_id, xtl);

    // The re-post fails after the old return was deleted: the deletion is
    // undone with it.
    db::exec(conn,
             "CREATE TEMP TRIGGER broken BEFORE INSERT ON main.inventory_moves "
             "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    // 3 is well within stock, so the save gets past the quantity check and fails only at the
    // trigger on the stock move.
    supplier_tab->qty_input->setValue(3);
    supplier_tab->save_btn->click();
    ASSERT_TRUE(prompts.last());
    // A database failure is shown as critical, unlike the refusals, which are warnings.
    EXPECT_EQ(prompts.last()->kind, "critical");
    // Dropped before the next saves, which would otherwise hit the same abort.
    db::exec(conn, "DROP TRIGGER broken");
    EXPECT_EQ(voucher_id("XTL2504001"), xtl);
    EXPECT_EQ(lines(xtl), before);
    // The stock move has to be restored along with the journal lines, or stock and ledger would
    // disagree about the 5 pieces.
    EXPECT_EQ(db::scalar(conn, "SELECT quantity FROM inventory_moves WHERE voucher_id=?", {xtl}).toDouble(), 5);
    EXPECT_EQ(count("XTL"), 1);
    EXPECT_EQ(supplier_tab->_editing_voucher_id, xtl);

    // A new date in the locked period.
    db::set_locked_until(conn, "2025-03-31");
    // The return itself is dated 10 April, after the lock. Only the new date, 20 March, falls
    // inside the locked period, so the refusal comes from the date entered.
    supplier_tab->qty_input->setValue(3);
    supplier_tab->date_input->setDate(QDate(2025, 3, 20));
    supplier_tab->save_btn->click();
    expect_prompt(prompts, "warning", "Kỳ đã khóa sổ", "Ngày 20/03/2025 nằm trong kỳ đã khóa sổ, không thể lưu.");
    EXPECT_EQ(voucher_id("XTL2504001"), xtl);

    // Deleted elsewhere meanwhile: told, the form kept as it shows.
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {xtl});
    // The form still holds 20 March, inside the locked period, yet the prompt is about the missing
    // voucher: that check comes before the lock.
    supplier_tab->save_btn->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không tìm thấy");
    // Only the start is compared, because the time of deletion follows it.
    EXPECT_TRUE(prompts.last()->text.startsWith("Chứng từ XTL2504001 không còn trong sổ: đã bị xóa lúc "))
        << prompts.last()->text.toStdString();
    EXPECT_EQ(supplier_tab->_editing_voucher_id, xtl);
    // Nothing was posted in place of the deleted voucher.
    EXPECT_EQ(count("XTL"), 0);
}

// Checks that rounded prices and the exempt mark survive loading and saving, and that vouchers
// which cannot be loaded leave the form out of editing.
TEST_F(ReturnScreens, ReloadedRatesAndUnloadableVouchers) {
    auto* tab = open<ui::SalesReturnTab>();
    // 3 at 333.33 stores 1,000: the price comes back as 333.3333; an exempt
    // return is recorded as "KCT" and comes back on the exempt entry, which
    // a save keeps.
    const auto recorded = [&] {
        // Joins the rate and goods value of every invoice row, so a row left over from before an
        // edit would show up as a second pair. Returns are recorded as negative goods.
        return db::scalar(conn, "SELECT GROUP_CONCAT(rate || ' ' || goods) FROM vat_invoices").toString();
    };
    fill(tab, hh01, customer, 3, 333.33, 0);
    // The exempt entry is the last one and is chosen by position: its data is 0, the same as that
    // of "0%".
    tab->vat_combo->setCurrentIndex(tab->vat_combo->count() - 1);
    tab->save_btn->click();
    // 3 × 333.33 = 999.99, stored rounded as 1,000.
    EXPECT_EQ(recorded(), "KCT -1000.0");
    // Moved to 5 % so that loading has to bring the exempt entry back.
    tab->vat_combo->setCurrentIndex(tab->vat_combo->findData(5));
    row_button(tab, 0, "Sửa")->click();
    // The price is worked back from the stored amount: 1,000 / 3 = 333.3333 at four decimals, not
    // the 333.33 typed.
    EXPECT_DOUBLE_EQ(tab->price_input->value(), 333.3333);
    EXPECT_EQ(tab->price_input->text(), "333.3333");
    EXPECT_EQ(tab->vat_combo->currentText(), "KCT (Không chịu thuế)");
    tab->qty_input->setValue(6);
    tab->save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật phiếu hàng bán bị trả lại HBTL2504001.");
    // 6 × 333.3333 = 1,999.9998, which rounds to 2,000. The mark is still KCT and there is still
    // just one row.
    EXPECT_EQ(recorded(), "KCT -2000.0");
    row_button(tab, 0, "Sửa")->click();

    // A voucher without a stock move cannot be loaded.
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('HBTL9', '2025-04-09', 'HBTL')");
    // Ends the edit begun above, so the empty id checked below shows that the refused load did not
    // start one. The inserted id is read only after this call, which therefore must not insert
    // anything itself.
    tab->cancel_edit();
    tab->edit_voucher(db::last_insert_id(conn));
    expect_prompt(prompts, "warning", "Không có dữ liệu", "Chứng từ này thiếu dữ liệu để sửa.");
    EXPECT_FALSE(tab->_editing_voucher_id);
    // An id with no row gets a different message from a voucher that exists but lacks its stock
    // move.
    tab->edit_voucher(999999);
    expect_prompt(prompts, "warning", "Không tìm thấy", "Chứng từ không còn tồn tại (có thể đã bị xóa).");
}

// Deletes the very return that is being edited, after which the form must no longer point at it.
TEST_F(ReturnScreens, DeletingTheLoadedReturnLeavesTheEditingState) {
    auto* tab = open<ui::PurchaseReturnTab>();
    fill(tab, hh01, supplier, 2, 100000, 0);
    tab->save_btn->click();
    row_button(tab, 0, "Sửa")->click();
    // The answer is queued before the click, because the question is asked during it.
    prompts.answer(true);
    tab->toolbar->delete_btn->click();
    // The question is second to last: the notice that the voucher was deleted comes after it.
    const auto question = prompts.asked[prompts.asked.size() - 2];
    EXPECT_EQ(question.title, "Xác nhận xóa");
    EXPECT_EQ(question.text,
              "Xóa hẳn phiếu 'XTL2504001'? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần "
              "nhập lại. Số lượng hàng đã xuất trả sẽ được hoàn trả lại kho.");
    expect_prompt(prompts, "information", "Đã xóa", "Đã xóa phiếu 'XTL2504001'. Bạn có thể nhập lại.");
    EXPECT_FALSE(tab->_editing_voucher_id);
    EXPECT_EQ(tab->recent_table->rowCount(), 0);
    // The 2 returned pieces are back in stock, 8 + 2 = 10, and the label shows it at once.
    EXPECT_EQ(tab->stock_label->text(), "Tồn kho hiện tại: 10.00");
}

// The supplier screen chooses the warehouse the goods leave, or none: the
// warehouses holding them, in the order its list shows (the default one
// first, though K2 comes before it by code). 10 held, 3 in KHO001 and 7 in
// K2.
TEST_F(ReturnScreens, SupplierReturnLeavesTheWarehouseChosenOrThoseHoldingTheGoods) {
    inventory::register_warehouse(conn, "K2", "Kho hai");
    const auto warehouse = [this](const QString& code) {
        return db::scalar(conn, "SELECT id FROM warehouses WHERE code=?", {code}).toLongLong();
    };
    // Leaves 10 - 7 = 3 in KHO001 and puts 7 in K2.
    inventory::warehouse_transfer(conn, hh01, "2025-03-02", 7, warehouse("KHO001"), warehouse("K2"), "PXDC1", "Chuyển");
    // Gives one text per stock move, such as "K2 2", in the order the moves were written, which
    // shows where the goods were taken from first.
    const auto moves = [this](qint64 voucher) {
        QStringList out;
        for (const auto& r : db::query(conn,
                                       "SELECT w.code, m.quantity FROM inventory_moves m JOIN warehouses w "
                                       "ON w.id = m.warehouse_id WHERE m.voucher_id=? ORDER BY m.id",
                                       {voucher}))
            out << r.text("code") + ' ' + QString::number(r.real("quantity"));
        return out;
    };
    auto* tab = open<ui::PurchaseReturnTab>();
    ASSERT_TRUE(tab->warehouse_combo);
    QStringList listed;
    for (int i = 0; i < tab->warehouse_combo->count(); ++i) listed << tab->warehouse_combo->itemText(i);
    // KHO002 and KHO003 are listed although they hold none of the item: the list does not depend
    // on stock.
    EXPECT_EQ(listed, (QStringList{"(Các kho đang giữ hàng)", "KHO001 - Kho Hàng hóa", "K2 - Kho hai",
                                   "KHO002 - Kho Nguyên Vật Liệu", "KHO003 - Kho Thành Phẩm"}));
    EXPECT_EQ(tab->warehouse_combo->currentIndex(), 0);

    fill(tab, hh01, supplier, 5, 100000, 0);
    tab->save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập phiếu xuất trả lại NCC XTL2504001.");
    const qint64 spread = voucher_id("XTL2504001");
    // KHO001 is emptied first and K2 gives the remaining 2. Two stock moves still make one journal
    // line of 500,000.
    EXPECT_EQ(moves(spread), (QStringList{"KHO001 3", "K2 2"}));
    EXPECT_EQ(lines(spread), (std::vector<Line>{{"331", "156", 500000}}));

    fill(tab, hh01, supplier, 2, 100000, 0);
    // KHO001 is empty now while K2 holds 7 - 2 = 5. The named warehouse must cover the quantity
    // alone, so 2 are refused despite the 5 elsewhere.
    tab->warehouse_combo->setCurrentIndex(ui::find_entry(tab->warehouse_combo, warehouse("KHO001")));
    tab->save_btn->click();
    expect_prompt(
        prompts, "warning", "Không thể lập phiếu",
        "Số lượng trả lại (2.0) vượt quá tồn kho tại kho KHO001 - Kho Hàng hóa ngày 10/04/2025 (0.0). Hãy chọn "
        "kho khác, hoặc chọn xuất từ các kho đang giữ hàng.");
    // The refusal left the form filled, so only the warehouse changes. The next number is 002, so
    // the refused save took none.
    tab->warehouse_combo->setCurrentIndex(ui::find_entry(tab->warehouse_combo, warehouse("K2")));
    tab->save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập phiếu xuất trả lại NCC XTL2504002.");
    EXPECT_EQ(moves(voucher_id("XTL2504002")), QStringList{"K2 2"});

    // Loaded back: the one warehouse it left, or none for a spread one; the
    // spread one saved again leaves as it did.
    tab->edit_voucher(voucher_id("XTL2504002"));
    EXPECT_EQ(ui::current_id(tab->warehouse_combo), warehouse("K2"));
    tab->edit_voucher(spread);
    // Loading the spread return has to move the choice off K2, set by the previous load, and back
    // to the entry for no warehouse.
    EXPECT_EQ(tab->warehouse_combo->currentIndex(), 0);
    EXPECT_EQ(tab->qty_input->value(), 5);
    // With the old return out, KHO001 holds 3 again and K2 holds 5, so the split repeats. Had the
    // choice stayed on K2, all 5 would have left from there.
    tab->save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật phiếu xuất trả lại NCC XTL2504001.");
    EXPECT_EQ(moves(voucher_id("XTL2504001")), (QStringList{"KHO001 3", "K2 2"}));

    // A warehouse added elsewhere joins the list; the choice of none stays first.
    inventory::register_warehouse(conn, "K3", "Kho ba");
    ui::refresh_catalog_combos(tab, conn);
    EXPECT_EQ(tab->warehouse_combo->itemText(0), "(Các kho đang giữ hàng)");
    // The five entries from before plus K3.
    EXPECT_EQ(tab->warehouse_combo->count(), 6);
}

}  // namespace

// The purchase receipt form and its list, driven through their widgets.
#include "core/app_clock.h"
#include "ledger/voucher_approval.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "ui/trading/materials_goods_tab.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/totals_footer.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/voucher_toolbar.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using trading_vouchers::TradingLine;

// Today is 2025-03-15. Supplier NCC01 (tax code, address), NCC02; goods
// HH01 "Bút", HH02 "Bút bi" (156), material VT01 "Thép" (152); the seeded
// warehouses KHO001 (156, the default) and KHO002 (152).
class PurchaseInForm : public testing_support::DbTest {
protected:
    // The date is fixed and the partners and items are inserted before the form is built, since
    // the form's starting dates follow today. The list is built on the form and therefore comes
    // last.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type, tax_code, address) VALUES "
                 "('NCC01', 'Công ty An', 'supplier', '0101', 'Hà Nội'), ('NCC02', 'Công ty Bình', 'supplier', '', ''),"
                 "('KH01', 'Khách', 'customer', '', '')");
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút', 'cái', '156'), "
                 "('HH02', 'Bút bi', 'hộp', '156'), ('VT01', 'Thép', 'kg', '152')");
        // One map holds the ids of suppliers, items and warehouses. This works because no code
        // occurs in two of the tables; a new code has to keep to that or it would overwrite
        // another id.
        for (const char* code : {"NCC01", "NCC02"}) id[code] = id_of("partners", code);
        for (const char* code : {"HH01", "HH02", "VT01"}) id[code] = id_of("items", code);
        for (const char* code : {"KHO001", "KHO002"}) id[code] = id_of("warehouses", code);
        form = std::make_unique<ui::PurchaseInTab>(conn);
        list = std::make_unique<ui::PurchaseInRecentTab>(form.get());
    }
    // The list keeps a pointer to the form, so the list is destroyed first.
    void TearDown() override {
        list.reset();
        form.reset();
    }

    // A table name cannot be bound as an SQL parameter and is joined into the text; the code is
    // bound. Pass table names as literals.
    qint64 id_of(const QString& table, const QString& code) {
        return db::scalar(conn, "SELECT id FROM " + table + " WHERE code=?", {code}).toLongLong();
    }
    // Selects an entry by its data rather than its position. A fatal assertion leaves only the
    // function it stands in, so after a failure here the calling test goes on with the old
    // selection and may report further failures.
    static void choose(QComboBox* combo, const QVariant& data) {
        const int index = combo->findData(data);
        ASSERT_GE(index, 0) << data.toString().toStdString();
        combo->setCurrentIndex(index);
    }
    // Lines are edited through widgets set into the cells: column 0 is the item, 1 the warehouse,
    // 2 the quantity, 3 the price, 4 the VAT entry, 5 the lot and 6 the expiry date.
    QWidget* cell(int row, int column) const { return form->lines_table->cellWidget(row, column); }
    // Gives null when the column holds another kind of widget, so use it for columns 0, 1 and 4
    // only; spin() likewise fits columns 2 and 3.
    QComboBox* combo(int row, int column) const { return qobject_cast<QComboBox*>(cell(row, column)); }
    QDoubleSpinBox* spin(int row, int column) const { return qobject_cast<QDoubleSpinBox*>(cell(row, column)); }

    // Fills row `row` (added when missing): warehouse first, then item,
    // quantity, price and the VAT entry at `vat_index` (4 = exempt).
    void line(int row, const char* item, double qty, double price, int vat_index, const char* wh = "KHO001",
              const QString& lot = QString()) {
        while (form->lines_table->rowCount() <= row) form->add_line();
        // The warehouse decides which items the line offers. With the default KHO001 still set,
        // VT01 would not be in the item list and the next choice would fail.
        choose(combo(row, 1), id[wh]);
        choose(combo(row, 0), id[item]);
        spin(row, 2)->setValue(qty);
        spin(row, 3)->setValue(price);
        // This is a position in the list, not a rate: index 0 is 0%, 1 is 5% and 3 is 10%. goods()
        // takes the percentage itself.
        combo(row, 4)->setCurrentIndex(vat_index);
        // Set even when no lot is given, so that filling a row a second time clears the lot it
        // had.
        qobject_cast<QLineEdit*>(cell(row, 5))->setText(lot);
    }
    void supplier(const char* code) { choose(form->partner_combo, id[code]); }

    // A receipt posted through the engine, as an earlier day's work.
    qint64 posted(const QString& no, const QString& date, const char* partner, std::vector<TradingLine> lines,
                  const std::optional<QString>& invoice_no = std::nullopt,
                  const std::optional<QString>& due = std::nullopt) {
        // Invoice number and due date stay unset unless a test passes them, which keeps the
        // receipt out of tests on repeated invoices and usual payment terms.
        trading_vouchers::VoucherHeader header;
        header.invoice_no = invoice_no;
        header.due_date = due;
        // Posting goes past the form, so no prompt is raised and the form's fields stay as they
        // were. The supplier's account 331 is credited, and the voucher id is returned.
        return trading_vouchers::purchase_in_multi(conn, lines, id[partner], date, no, QStringLiteral("Nhập"),
                                                   QStringLiteral("331"), header);
    }
    // Builds a line for posted(). The rate is a percentage: 1,000,000 at 10 gives a receipt of
    // 1,100,000.
    TradingLine goods(const char* item, double qty, double price, double rate, const char* wh = "KHO001") {
        TradingLine l;
        l.item_id = id[item];
        l.quantity = qty;
        l.unit_price = price;
        l.vat_rate = rate;
        l.warehouse_id = id[wh];
        return l;
    }

    int count(const QString& sql, const db::Params& params = {}) { return db::scalar(conn, sql, params).toInt(); }
    // The totals are found by the order of their fields in the footer: 0 is goods, 1 is VAT and 2
    // is the total. Adding a text field to the footer in front of them would shift these numbers.
    QString footer(int index) const { return form->totals_footer->findChildren<QLineEdit*>().at(index)->text(); }
    // Looks at the latest prompt only. The first check is fatal because the ones after it use the
    // pointer; a test that must rule out an older prompt clears the record beforehand.
    void expect_prompt(const QString& kind, const QString& title, const QString& text) {
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, kind);
        EXPECT_EQ(prompts.last()->title, title);
        EXPECT_EQ(prompts.last()->text, text);
    }
    // The journal of a voucher as "debit/credit amount" in posting order.
    QStringList journal(qint64 voucher_id) {
        // QString::number writes six significant digits by default: 37521 comes out whole, but
        // 1,000,000 comes out as 1e+06. Expected texts have to be written the same way, and
        // differences beyond the sixth digit do not show.
        QStringList out;
        for (const auto& r : db::query(conn,
                                       "SELECT debit_account, credit_account, amount FROM journal_lines "
                                       "WHERE voucher_id=? ORDER BY id",
                                       {voucher_id}))
            out << r.text("debit_account") + "/" + r.text("credit_account") + " " + QString::number(r.real("amount"));
        return out;
    }
    // Selects the list's row of the voucher numbered `no`.
    void select_in_list(const QString& no) {
        // Vouchers posted through the engine are not in the list until it is read again. Clearing
        // the selection then makes selecting the row a change, which is what fills the detail
        // table.
        list->reload();
        list->master_table->clearSelection();
        for (int r = 0; r < list->master_table->rowCount(); ++r)
            if (list->master_table->item(r, 1)->text() == no) {
                list->master_table->selectRow(r);
                return;
            }
        // Reached when no row carries the number. The failure ends this helper, not the test that
        // called it.
        FAIL() << "not listed: " << no.toStdString();
    }
    // Goes the user's way, through the list's edit action, so the link between list and form is
    // exercised as well.
    void edit_in_list(const QString& no) {
        select_in_list(no);
        list->edit_selected();
    }

    // Ids by code, filled in the set-up; a test that adds an item also has to add its id here
    // before line() or goods() can use it.
    std::map<QString, qint64> id;
    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::PurchaseInTab> form;
    std::unique_ptr<ui::PurchaseInRecentTab> list;
};

// ---------------------------------------------------------------- the form and its lines

TEST_F(PurchaseInForm, StartsAsANewReceiptWithOneEmptyLine) {
    // Index 0 stands for no supplier chosen, and setting it later clears the supplier's details.
    EXPECT_EQ(form->partner_combo->currentIndex(), 0);
    EXPECT_EQ(form->partner_tax_code_display->text(), "");
    // Thirty days after 15 March is 14 April. The date is ready but disabled until the due date
    // box is ticked.
    EXPECT_EQ(form->due_date_input->date(), QDate(2025, 4, 14));
    EXPECT_FALSE(form->due_date_input->isEnabled());
    EXPECT_FALSE(form->pay_now_method->isEnabled());
    EXPECT_EQ(form->lines_table->rowCount(), 1);
    EXPECT_TRUE(form->cancel_edit_btn->isHidden());
    EXPECT_EQ(form->save_btn->text(), "Lập phiếu nhập mua");
    EXPECT_EQ(footer(0), "0");
    // A new line: the default warehouse (156) and its goods only.
    EXPECT_EQ(combo(0, 1)->currentData().toLongLong(), id["KHO001"]);
    // The two goods of account 156 and the empty entry at index 0; the material VT01 is left out.
    EXPECT_EQ(combo(0, 0)->count(), 3);
    EXPECT_EQ(combo(0, 4)->currentText(), "0%");
    // No lot typed: no expiry date shown; a lot typed proposes a year on.
    auto* expiry = qobject_cast<QDateEdit*>(cell(0, 6));
    // The field shows a single space when there is no date, so comparing with an empty string
    // would fail.
    EXPECT_EQ(expiry->text(), " ");
    qobject_cast<QLineEdit*>(cell(0, 5))->setText("L1");
    // One year after today, 15 March 2025.
    EXPECT_EQ(expiry->date(), QDate(2026, 3, 15));
    qobject_cast<QLineEdit*>(cell(0, 5))->clear();
    EXPECT_EQ(expiry->text(), " ");

    form->has_due_date_check->setChecked(true);
    EXPECT_TRUE(form->due_date_input->isEnabled());
    EXPECT_EQ(form->due_date_input->date(), QDate(2025, 4, 14));
    form->pay_now_check->setChecked(true);
    form->pay_now_method->setCurrentIndex(1);
    // Unticking disables the payment method without resetting it: the bank account chosen at index
    // 1 is still there.
    form->pay_now_check->setChecked(false);
    EXPECT_FALSE(form->pay_now_method->isEnabled());
    EXPECT_EQ(form->pay_now_method->currentData().toString(), "112");
}

TEST_F(PurchaseInForm, LinesFollowTheirWarehouseSuggestPricesAndTotal) {
    // The two prices tell the sources of a suggestion apart: 8,000 is the latest from anyone,
    // while 9,000 is the latest from NCC02.
    posted("PNM0001", "2025-03-01", "NCC02", {goods("HH01", 1, 9000, 0)});
    posted("PNM0002", "2025-03-02", "NCC01", {goods("HH01", 1, 8000, 0)});
    form->add_line();
    form->add_line();
    // A warehouse tied to 152 narrows the line to materials: the goods item goes.
    line(2, "HH01", 1, 100, 0);
    choose(combo(2, 1), id["KHO002"]);
    EXPECT_EQ(combo(2, 0)->currentIndex(), 0);
    // ... never unseen: the line still shows it, without entry, so that the save names the line.
    EXPECT_EQ(combo(2, 0)->currentText(), "HH01 - Bút (cái)");
    // The empty entry and VT01, the one item on account 152.
    EXPECT_EQ(combo(2, 0)->count(), 2);
    // The item list is looked up by account and warehouse id joined with an @ sign, so a warehouse
    // change has to renew this property too.
    EXPECT_EQ(combo(2, 0)->property("catalog_arg").toString(), QString("152@%1").arg(id["KHO002"]));
    // Losing the item leaves the rest of the line as typed.
    EXPECT_EQ(spin(2, 3)->value(), 100);

    // After the first line is removed, the former third line's widgets act on it.
    form->lines_table->setCurrentCell(0, 2);
    // The current row is the one removed, so rows 1 and 2 become 0 and 1. The handlers of the
    // moved widgets have to find their row anew; a number kept from their creation would now point
    // to another line.
    form->remove_line();
    ASSERT_EQ(form->lines_table->rowCount(), 2);
    // A warehouse that holds the item shown takes it again.
    choose(combo(1, 1), id["KHO001"]);
    EXPECT_EQ(combo(1, 0)->currentData().toLongLong(), id["HH01"]);
    EXPECT_TRUE(ui::refused_text(combo(1, 0)).isEmpty());
    // A suggestion is made when the item changes and the price is zero. The item is therefore
    // emptied and the price set to 0 before the same item is chosen again.
    combo(1, 0)->setCurrentIndex(0);
    spin(1, 3)->setValue(0);
    choose(combo(1, 0), id["HH01"]);  // no supplier: anyone's last price
    EXPECT_EQ(spin(1, 3)->value(), 8000);
    EXPECT_EQ(spin(1, 3)->toolTip(), "Gợi ý tự động: giá nhập gần nhất (chung). Bạn có thể sửa lại.");
    // The suggestion went to the line whose item changed, not to its neighbour.
    EXPECT_EQ(spin(0, 3)->value(), 0);

    supplier("NCC02");
    spin(0, 3)->setValue(0);
    choose(combo(0, 0), id["HH01"]);
    // With a supplier chosen, its own last price of 9,000 goes before the more recent 8,000 from
    // the other one.
    EXPECT_EQ(spin(0, 3)->value(), 9000);
    EXPECT_EQ(spin(0, 3)->toolTip(), "Gợi ý tự động: giá nhập gần nhất (nhà cung cấp này). Bạn có thể sửa lại.");
    spin(0, 3)->setValue(5);
    combo(0, 0)->setCurrentIndex(0);
    choose(combo(0, 0), id["HH02"]);  // a price the user set stays
    EXPECT_EQ(spin(0, 3)->value(), 5);

    // Amounts are rounded to whole units with halves going to the even neighbour: 2.5 shows as 2,
    // while 3.5 shows as 4. The first two cases differ in the VAT entry only, 10% against exempt.
    const struct {
        double qty, price;
        int vat_index;
        QStringList shown;  // goods, VAT, total
    } cases[] = {
        {2, 10000, 3, {"20,000", "2,000", "22,000"}},
        {2, 10000, 4, {"20,000", "0", "20,000"}},
        {1, 2.5, 0, {"2", "0", "2"}},
        {1, 3.5, 0, {"4", "0", "4"}},
    };
    // The second line is taken away so that the totals below come from row 0 alone.
    form->lines_table->setCurrentCell(1, 2);
    form->remove_line();
    for (const auto& c : cases) {
        spin(0, 2)->setValue(c.qty);
        spin(0, 3)->setValue(c.price);
        combo(0, 4)->setCurrentIndex(c.vat_index);
        EXPECT_EQ((QStringList{footer(0), footer(1), footer(2)}), c.shown) << c.price;
    }
    // Two halves make one: the sum is rounded, not the lines.
    spin(0, 2)->setValue(1);
    spin(0, 3)->setValue(0.5);
    line(1, "HH02", 1, 0.5, 0);
    // Rounded line by line to the even neighbour, each 0.5 would become 0 and the total 0.
    EXPECT_EQ(footer(0), "1");
}

// ---------------------------------------------------------------- saving

TEST_F(PurchaseInForm, SavesLinesOfSeveralRatesAndWarehousesAndPaysAtOnce) {
    // The fund needs enough for the receipt's 37,521; otherwise the save would stop at the
    // question about a fund falling below zero.
    voucher_approval::submit_or_post(conn, "PT", "PT001", "2025-03-01", QString(), std::nullopt,
                                     {{"1111", "411", 1000000}}, std::nullopt);  // money in the fund
    supplier("NCC01");
    // Blanks around the invoice number and the lot are dropped on saving, as the stored values
    // below show.
    form->invoice_no_input->setText(" 0456 ");
    form->description_input->setText("Mua văn phòng phẩm");
    line(0, "HH01", 2, 10010, 1, "KHO001", " L01 ");
    line(1, "VT01", 3, 5000, 3, "KHO002");
    line(2, "HH02", 0, 7000, 2);  // no quantity: left out
    form->pay_now_check->setChecked(true);
    form->save_btn->click();

    // Fatal, because the checks after it read the single voucher and would be meaningless without
    // it.
    ASSERT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PNM'"), 1);
    const auto v = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_type='PNM'");
    const QString no = v->text("voucher_no");
    EXPECT_EQ(v->text("voucher_date"), "2025-03-15");
    EXPECT_EQ(v->text("description"), "Mua văn phòng phẩm");
    EXPECT_EQ(v->text("invoice_no"), "0456");
    EXPECT_EQ(v->text("invoice_date"), "2025-03-15");
    // The date field holds 14 April all along, but with its box unticked no due date is stored.
    EXPECT_TRUE(v->is_null("due_date"));
    // 2 x 10,010 = 20,020 with 5% VAT of 1,001, then 3 x 5,000 = 15,000 with 10% VAT of 1,500.
    // Each goods entry is followed directly by its tax, an order that editing relies on to find
    // the rates again.
    EXPECT_EQ(journal(v->integer("id")),
              (QStringList{"156/331 20020", "1331/331 1001", "152/331 15000", "1331/331 1500"}));
    // Ordered by id, so the moves stand in the order of the form's lines.
    const auto moves =
        db::query(conn, "SELECT * FROM inventory_moves WHERE voucher_id=? ORDER BY id", {v->integer("id")});
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].integer("warehouse_id"), id["KHO001"]);
    EXPECT_EQ(moves[0].text("lot_no"), "L01");
    // The date was never typed: giving the lot proposed it, one year after today. The second line
    // has no lot and stores none.
    EXPECT_EQ(moves[0].text("expiry_date"), "2026-03-15");
    EXPECT_EQ(moves[1].integer("warehouse_id"), id["KHO002"]);
    EXPECT_TRUE(moves[1].is_null("expiry_date"));
    EXPECT_EQ(moves[1].text("move_type"), "IN");

    // Paid with the receipt's own posted total.
    const auto pay = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_type='PC'");
    ASSERT_TRUE(pay);
    // 20,020 + 1,001 + 15,000 + 1,500 = 37,521. The payment credits 111 itself, although the money
    // was booked to 1111.
    EXPECT_EQ(journal(pay->integer("id")), QStringList{"331/111 37521"});
    // The message counts two lines, because the third one had no quantity and was not posted.
    expect_prompt("information", "Thành công",
                  "Đã lập phiếu nhập mua " + no + " với 2 dòng hàng hóa.\n\nĐã lập kèm phiếu chi " +
                      pay->text("voucher_no") + " số tiền 37,521đ (Tiền mặt (TK 111)).");

    // Back to a new receipt; supplier, dates and pay-now stay.
    EXPECT_EQ(form->lines_table->rowCount(), 1);
    EXPECT_EQ(combo(0, 0)->currentIndex(), 0);
    EXPECT_EQ(form->invoice_no_input->text(), "");
    EXPECT_EQ(form->description_input->text(), "");
    EXPECT_EQ(form->partner_combo->currentData().toLongLong(), id["NCC01"]);
    EXPECT_TRUE(form->pay_now_check->isChecked());
    // The test does not reload the list here; saving through the form brings it up to date.
    ASSERT_EQ(list->master_table->rowCount(), 1);
    EXPECT_EQ(list->master_table->item(0, 4)->text(), "37,521");
}

// A receipt paid at once out of a fund it would leave below zero asks
// first, showing the fund's balance that day; "Không" posts neither the
// receipt nor its payment, and a fund that covers it asks nothing.
TEST_F(PurchaseInForm, APaymentAtOnceThatLeavesTheFundBelowZeroAsksFirst) {
    // Money booked to the sub-account 1111 counts towards the fund 111, as the balance of 30,000
    // in the question shows.
    voucher_approval::submit_or_post(conn, "PT", "PT001", "2025-03-01", QString(), std::nullopt,
                                     {{"1111", "411", 30000}}, std::nullopt);
    supplier("NCC01");
    line(0, "HH01", 2, 20000, 0);
    form->pay_now_check->setChecked(true);
    // The answer is queued before the click, because the save waits for it inside the button's
    // handler.
    prompts.answer(false);
    form->save_btn->click();
    // 2 x 20,000 = 40,000 is paid out of 30,000, which leaves 10,000 below zero.
    expect_prompt("question", "Quỹ không đủ tiền",
                  "Quỹ tiền mặt (TK 111) ngày 15/03/2025 chỉ còn 30,000đ, phiếu này chi 40,000đ: sau phiếu, số dư "
                  "sẽ ÂM 10,000đ.\n\nHãy kiểm tra lại số tiền và ngày chứng từ. Bạn vẫn muốn lưu phiếu này?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type IN ('PNM', 'PC')"), 0);

    // The refused save left the form as it was, so this refills the same row. 20,000 now fits
    // within the 30,000.
    line(0, "HH01", 1, 20000, 0);
    // Clears the earlier question, so that the count below speaks for this save alone.
    prompts.clear();
    form->save_btn->click();
    EXPECT_EQ(prompts.count("question"), 0);
    // One receipt and one payment.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type IN ('PNM', 'PC')"), 2);
}

// Receipt and payment are posted one after the other, so a failing payment does not undo the
// receipt; the success message tells the user to make the payment by hand.
TEST_F(PurchaseInForm, ARefusedPaymentLeavesTheReceiptPosted) {
    voucher_approval::submit_or_post(conn, "BC", "BC001", "2025-03-01", QString(), std::nullopt,
                                     {{"1121", "411", 1000000}}, std::nullopt);  // money in the bank
    supplier("NCC01");
    line(0, "HH01", 1, 1000, 0);
    form->pay_now_check->setChecked(true);
    form->pay_now_method->setCurrentIndex(1);
    // The trigger stops the insertion of payment vouchers and nothing else, so the receipt goes
    // through and the error comes exactly between the two. A TEMP trigger lives on this connection
    // and leaves the stored schema alone.
    db::exec(conn,
             "CREATE TEMP TRIGGER no_payment BEFORE INSERT ON vouchers WHEN NEW.voucher_type='PC' "
             "BEGIN SELECT RAISE(ABORT, 'ổ đĩa đầy'); END");
    form->save_btn->click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PNM'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PC'"), 0);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Thành công");
    // The text is checked in three pieces because the error's wording in the middle comes partly
    // from the database layer.
    EXPECT_TRUE(prompts.last()->text.contains("\n\nLưu ý: chưa lập được phiếu chi tự động ("));
    EXPECT_TRUE(prompts.last()->text.contains("ổ đĩa đầy"));
    EXPECT_TRUE(prompts.last()->text.endsWith("). Bạn hãy lập phiếu chi thủ công."));
}

// Each case fills an emptied form, tries to save it and expects one warning, no voucher and an
// unchanged number of lines.
TEST_F(PurchaseInForm, RefusalsPostNothingAndKeepTheForm) {
    const QString unmatched_tail =
        ": chưa chọn được vật tư/hàng hóa hợp lệ từ danh mục - gõ tìm lại theo đúng mã/tên, hoặc bấm 'Thêm mới hàng "
        "hóa...' ở dòng đó để tạo mới trước khi lập phiếu.";
    // The cases share one database, so their order matters: the locked period comes last because
    // nothing lifts it again.
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString title, text;
    } cases[] = {
        {"no supplier", [] {}, "Chưa chọn nhà cung cấp",
         "Nhà cung cấp chưa có trong danh mục hoặc chưa được chọn - gõ tìm rồi chọn từ danh sách gợi ý, hoặc bấm '+ "
         "NCC mới...' để tạo nhanh."},
        {"empty table", [&] { supplier("NCC01"); }, "Thiếu dữ liệu",
         "Vui lòng chọn ít nhất 1 vật tư/hàng hóa và nhập số lượng/đơn giá lớn hơn 0."},
        {"items not in the catalogue",
         [&] {
             supplier("NCC01");
             line(0, "HH01", 1, 1000, 0);
             form->add_line();
             combo(1, 0)->setEditText("không có");  // typed, nothing chosen
             form->add_line();
             form->add_line();
             spin(3, 2)->setValue(1);
         },
         "Hàng hóa chưa có trong danh mục", "Dòng 2, 4" + unmatched_tail},
        {"locked date",
         [&] {
             supplier("NCC01");
             line(0, "HH01", 1, 1000, 0);
             // The lock reaches past today, 15 March, which is the form's date.
             db::set_locked_until(conn, "2025-03-31");
         },
         "Không thể lập phiếu", "Ngày 15/03/2025 nằm trong kỳ đã khóa sổ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Outside an edit this simply empties the form, so nothing from the case before carries
        // over.
        form->cancel_edit();
        c.arrange();
        // Counted before the save: a form that was reset by mistake would fall back to a single
        // line.
        const int rows = form->lines_table->rowCount();
        form->save_btn->click();
        expect_prompt("warning", c.title, c.text);
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
        EXPECT_EQ(form->lines_table->rowCount(), rows);
    }
}

TEST_F(PurchaseInForm, AsksAboutAnInvoiceBookedBeforeAndUnusualFigures) {
    // Stored as 000123 and typed below as 123: leading zeros do not make it another invoice.
    posted("PNM0001", "2025-03-01", "NCC01", {goods("HH01", 1, 10000, 10)}, QStringLiteral("000123"));
    supplier("NCC01");
    form->invoice_no_input->setText("123");
    // VAT entry 3 is 10%, so the total is 11,000 as on the earlier receipt. The search across
    // suppliers needs that equal amount.
    line(0, "HH01", 1, 10000, 3);

    prompts.answer("Hủy");
    form->save_btn->click();
    ASSERT_EQ(prompts.count("choose"), 1);
    EXPECT_EQ(prompts.last()->title, "Hóa đơn có thể đã được nhập trước đó");
    EXPECT_EQ(prompts.last()->text,
              "Hóa đơn số 123 của nhà cung cấp này đã được lập thành phiếu nhập mua PNM0001 (ngày 01/03/2025) trước "
              "đó.\n\nNếu tiếp tục, phần mềm sẽ lập THÊM 1 phiếu nhập mua mới - có thể gây trùng số liệu. Bạn có chắc "
              "chắn muốn tiếp tục?");
    // Still the one receipt posted at the start.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);

    // Another supplier, same number and amount: the possible duplicate.
    supplier("NCC02");
    // The lines and the invoice number survived the refusal; only the supplier has changed. Number
    // and amount still agree, so the wording is now that of a possible duplicate.
    prompts.answer("Hủy");
    form->save_btn->click();
    EXPECT_EQ(prompts.count("choose"), 2);
    EXPECT_TRUE(
        prompts.last()->text.startsWith("Đã có phiếu nhập mua PNM0001 (ngày 01/03/2025) cùng số hóa đơn 123 và "
                                        "cùng số tiền, nhưng khác nhà cung cấp/ký hiệu"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);

    // Going on past the exact duplicate skips the second search; a price up
    // by 20% is then questioned.
    supplier("NCC01");
    // From 10,000 to 12,000 is the rise of 20% that the question names. The total differs from the
    // earlier receipt now, yet the same supplier and number are enough for the exact match.
    spin(0, 3)->setValue(12000);
    // Answers are used in the order the prompts appear: first the duplicate invoice, then the
    // unusual price.
    prompts.answer("Vẫn tiếp tục");
    prompts.answer(false);
    form->save_btn->click();
    // Two before and one now, so the second search asked nothing.
    EXPECT_EQ(prompts.count("choose"), 3);
    expect_prompt("question", "Có điểm bất thường",
                  "Phát hiện điểm bất thường so với các lần nhập trước:\n\n- Bút: giá nhập 12,000đ TĂNG 20% so với "
                  "lần trước (10,000đ).\n\nBạn đã kiểm tra và muốn tiếp tục lưu?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);

    prompts.answer("Vẫn tiếp tục");
    prompts.answer(true);
    form->save_btn->click();
    // The earlier receipt and the new one with the same invoice number, accepted by the user.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PNM'"), 2);
    EXPECT_EQ(prompts.last()->title, "Thành công");
}

// The note under the supplier has to be worked out again after a save even though the supplier did
// not change, and it must not push the lines table down when it appears.
TEST_F(PurchaseInForm, TheDebtNoteCountsTheReceiptJustSaved) {
    form->resize(1366, 768);
    form->show();
    // Lets the layout settle; positions measured before that would not be the ones the user sees.
    QApplication::processEvents();
    // The height of the lines table while the note is still empty, kept for the comparison at the
    // end.
    const int lines_at = form->lines_table->mapTo(form.get(), QPoint()).y();
    supplier("NCC02");
    EXPECT_EQ(form->partner_debt_label->text(), "");
    // 2 x 50,000 at the exempt entry, so the debt equals the goods value of 100,000.
    line(0, "HH01", 2, 50000, 4);
    form->save_btn->click();
    ASSERT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PNM'"), 1);
    EXPECT_EQ(form->partner_combo->currentData().toLongLong(), id["NCC02"]);
    // The program's hint icon (no emoji font needed), then the note.
    const QString hint = ui::icon_html("hint", form->partner_debt_label->fontMetrics().height());
    EXPECT_TRUE(QFileInfo::exists(ui::icon_file("hint")));
    EXPECT_TRUE(form->partner_debt_label->text().startsWith(hint + " Bạn đang nợ nhà cung cấp 100,000"))
        << form->partner_debt_label->text().toStdString();
    // The note's line was kept for it: nothing below it moved.
    QApplication::processEvents();
    EXPECT_EQ(form->lines_table->mapTo(form.get(), QPoint()).y(), lines_at);
    // The tooltip carries the plain sentence without the icon that precedes it in the label.
    EXPECT_TRUE(form->partner_debt_label->toolTip().startsWith("Bạn đang nợ nhà cung cấp 100,000"));
}

// Deleting a receipt takes it out of the supplier's debt note at once.
TEST_F(PurchaseInForm, TheDebtNoteForgetsADeletedReceipt) {
    supplier("NCC02");
    line(0, "HH01", 2, 50000, 4);
    form->save_btn->click();
    ASSERT_TRUE(form->partner_debt_label->text().contains(" Bạn đang nợ nhà cung cấp 100,000"));
    const qint64 voucher = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_type='PNM'").toLongLong();
    prompts.answer(true);
    // The form is not editing this receipt: after the save it is back to a new one. Deleting by id
    // still has to refresh the note of the supplier that is shown.
    form->delete_voucher(voucher, "PNM");
    ASSERT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PNM'"), 0);
    EXPECT_EQ(form->partner_combo->currentData().toLongLong(), id["NCC02"]);
    // Checked while the same supplier is still chosen, so a change of supplier cannot have done
    // the refresh.
    EXPECT_FALSE(form->partner_debt_label->text().contains("100,000"))
        << form->partner_debt_label->text().toStdString();
}

TEST_F(PurchaseInForm, ProposesTheSuppliersUsualDueDate) {
    // The three receipts were due after 30, 30 and 45 days. The usual term is taken as 30; an
    // average would be 35 and would propose 19 April.
    posted("PNM0001", "2025-01-01", "NCC01", {goods("HH01", 1, 100, 0)}, std::nullopt, QStringLiteral("2025-01-31"));
    posted("PNM0002", "2025-02-01", "NCC01", {goods("HH01", 1, 100, 0)}, std::nullopt, QStringLiteral("2025-03-03"));
    posted("PNM0003", "2025-02-10", "NCC01", {goods("HH01", 1, 100, 0)}, std::nullopt, QStringLiteral("2025-03-27"));

    supplier("NCC01");
    EXPECT_EQ(form->partner_tax_code_display->text(), "0101");
    EXPECT_EQ(form->partner_address_display->text(), "Hà Nội");
    EXPECT_TRUE(form->partner_debt_label->text().contains(" Bạn đang nợ nhà cung cấp "));
    // The proposal ticks the box itself. Its date, 14 April, is also the starting one, so the tick
    // and the tooltip are what show that a proposal was made.
    EXPECT_TRUE(form->has_due_date_check->isChecked());
    EXPECT_EQ(form->due_date_input->date(), QDate(2025, 4, 14));
    EXPECT_EQ(form->due_date_input->toolTip(),
              "Gợi ý tự động: đối tượng này thường thanh toán sau 30 ngày. Bạn có thể đổi.");

    // A supplier without history withdraws the proposal.
    supplier("NCC02");
    // The tick goes with the proposal that set it; without this, the term of one supplier would be
    // saved on a receipt of another.
    EXPECT_FALSE(form->has_due_date_check->isChecked());
    EXPECT_EQ(form->partner_debt_label->text(), "");

    // A date the user picked is never overwritten.
    supplier("NCC01");
    // From here on the date counts as the user's own, and changing suppliers back and forth leaves
    // both it and the tick alone.
    form->due_date_input->setDate(QDate(2025, 5, 1));
    supplier("NCC02");
    supplier("NCC01");
    EXPECT_TRUE(form->has_due_date_check->isChecked());
    EXPECT_EQ(form->due_date_input->date(), QDate(2025, 5, 1));

    // With no supplier chosen, the tax code and the debt note are emptied rather than left over
    // from the last one.
    form->partner_combo->setCurrentIndex(0);
    EXPECT_EQ(form->partner_tax_code_display->text(), "");
    EXPECT_EQ(form->partner_debt_label->text(), "");
}

// ---------------------------------------------------------------- editing

TEST_F(PurchaseInForm, EditingReloadsEachLineAndReplacesTheReceiptUnderItsNumber) {
    // The rate comes from the line's place in the posting: "Bút" lies inside
    // "Bút bi", posted first, and "Bút" is renamed after posting.
    const qint64 old = posted("PNM0007", "2025-03-10", "NCC01",
                              {goods("HH02", 2, 10000, 10), goods("HH01", 4, 2500, 5),
                               goods("VT01", 3, 1000, 8, "KHO002"), goods("HH01", 1, 3000, 0)},
                              QStringLiteral("789"), QStringLiteral("2025-04-10"));
    // The new name holds % and _, which are wildcards in an SQL LIKE. Pairing the posted entries
    // with the items by name would therefore fail twice over.
    db::exec(conn, "UPDATE items SET name='Bút 50%_x' WHERE code='HH01'");
    int started = 0;
    // The callback tells the surrounding screen that an edit has begun, and it must come once for
    // one edit.
    form->on_edit_start = [&] { ++started; };
    edit_in_list("PNM0007");

    EXPECT_EQ(started, 1);
    EXPECT_EQ(form->_editing_voucher_id, old);
    EXPECT_EQ(form->save_btn->text(), "Cập nhật phiếu PNM0007");
    EXPECT_FALSE(form->cancel_edit_btn->isHidden());
    // Payment at once belongs to new receipts, so the box is disabled during an edit.
    EXPECT_FALSE(form->pay_now_check->isEnabled());
    EXPECT_EQ(form->date_input->date(), QDate(2025, 3, 10));
    EXPECT_EQ(form->invoice_no_input->text(), "789");
    EXPECT_TRUE(form->has_due_date_check->isChecked());
    EXPECT_EQ(form->due_date_input->date(), QDate(2025, 4, 10));
    ASSERT_EQ(form->lines_table->rowCount(), 4);
    const struct {
        const char *wh, *item;
        double qty, price;
        // The rows come back in posting order. HH01 stands in two of them with different rates, so
        // the item alone cannot tell which rate a line had.
        QString rate;
    } expected[] = {{"KHO001", "HH02", 2, 10000, "10%"},
                    {"KHO001", "HH01", 4, 2500, "5%"},
                    {"KHO002", "VT01", 3, 1000, "8%"},
                    {"KHO001", "HH01", 1, 3000, "0%"}};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(combo(r, 1)->currentData().toLongLong(), id[expected[r].wh]);
        EXPECT_EQ(combo(r, 0)->currentData().toLongLong(), id[expected[r].item]);
        EXPECT_EQ(spin(r, 2)->value(), expected[r].qty);
        EXPECT_EQ(spin(r, 3)->value(), expected[r].price);
        EXPECT_EQ(combo(r, 4)->currentText(), expected[r].rate);
    }
    // 20,000 + 10,000 + 3,000 + 3,000, before tax.
    EXPECT_EQ(footer(0), "36,000");

    spin(2, 2)->setValue(5);
    // The box is forced on past the form's own lock, to show that the save itself looks at the
    // edit mode and not just at the box.
    form->pay_now_check->setEnabled(true);
    form->pay_now_check->setChecked(true);  // never paid while editing
    form->save_btn->click();
    expect_prompt("information", "Thành công", "Đã cập nhật phiếu nhập mua PNM0007 với 4 dòng hàng hóa.");
    // Updating deletes the old voucher and posts a new one under the same number, so code that
    // keeps a voucher id across an edit would hold a dead one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {old}), 0);
    // One voucher in all, so no payment was posted beside the receipt.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);
    const auto v = db::query_one(conn, "SELECT * FROM vouchers");
    EXPECT_EQ(v->text("voucher_no"), "PNM0007");
    // The changed line gives 5 x 1,000 = 5,000 with 8% VAT of 400. The last line is at 0% and has
    // no tax entry, so seven entries stand for four lines.
    EXPECT_EQ(journal(v->integer("id")), (QStringList{"156/331 20000", "1331/331 2000", "156/331 10000", "1331/331 500",
                                                      "152/331 5000", "1331/331 400", "156/331 3000"}));
    EXPECT_FALSE(form->_editing_voucher_id);
    EXPECT_EQ(form->save_btn->text(), "Lập phiếu nhập mua");
    EXPECT_TRUE(form->cancel_edit_btn->isHidden());
}

// The first receipt of pens (10 at 1,000,000), then 100 at 100,000, 50 sold
// at the average of 181,818 on 5 March: the first receipt's deletion would
// leave 50 pens worth 909,091 that cost 5,000,000. The form refuses it
// before it asks, naming the sale and the void. Steel: 5 kg on 10 February,
// 10 kg on 1 March, 12 kg sold on the 5th, and a reduction of 100,000
// dated 15 February entered last, of which the 3 of the 5 kg held that day
// still held through take their 60,000: the receipt of 1 March saved again
// for another supplier passes, the split and every cost as they were.
TEST_F(PurchaseInForm, AReceiptAfterASaleTookItsCostIsNotDeletedButSavesForAnotherSupplier) {
    const qint64 first = posted("PNM0001", "2025-03-01", "NCC01", {goods("HH01", 10, 1000000, 0)});
    posted("PNM0002", "2025-03-02", "NCC01", {goods("HH01", 100, 100000, 0)});
    const qint64 customer = id_of("partners", "KH01");
    trading_vouchers::sales_invoice_multi(conn, {{.item_id = id["HH01"], .quantity = 50, .unit_price = 250000}},
                                          customer, "2025-03-05", "HDBH0001", "Bán");
    // Called directly on the form with the id; the receipt does not have to be loaded for editing.
    form->delete_voucher(first, "PNM0001");
    // The amount is the share of this receipt's price in the goods sold: 50 x 181,818 = 9,090,909
    // at the average, less 50 x 100,000 = 5,000,000 from the other receipt, gives 4,090,909.
    expect_prompt("warning", "Không thể xóa",
                  "Không thể xóa chứng từ này: hàng 'HH01 - Bút' nhập theo chứng từ này đã được xuất sau ngày nhập "
                  "(HDBH0001) theo giá vốn có tính giá nhập này; phần 4,090,909 đồng thuộc hàng đã xuất phải ghi vào "
                  "giá vốn hàng bán (632). Hãy hủy chứng từ bằng hóa đơn hủy (phần đó được ghi vào 632 ngày hủy), hoặc "
                  "xóa/sửa các phiếu xuất đó trước.");
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {first}), 1);

    posted("PNM0003", "2025-02-10", "NCC01", {goods("VT01", 5, 100000, 0, "KHO002")});
    posted("PNM0004", "2025-03-01", "NCC01", {goods("VT01", 10, 100000, 0, "KHO002")});
    trading_vouchers::sales_invoice_multi(
        conn, {{.item_id = id["VT01"], .quantity = 12, .unit_price = 150000, .warehouse_id = id["KHO002"]}}, customer,
        "2025-03-05", "HDBH0002", "Bán");
    const qint64 reduction = trading_vouchers::purchase_discount(conn, id["VT01"], 100000, 0, id["NCC01"], "2025-02-15",
                                                                 "GGHM0001", "Giảm giá");
    const QStringList split = journal(reduction);
    // 100,000 over 5 kg is 20,000 a kg. The other 2 kg have been sold, so their 40,000 lowers the
    // cost of sales on 632 instead of the stock.
    EXPECT_EQ(split, (QStringList{"331/152 60000", "331/632 40000"}));
    // The stock value before the edit. The check at the end compares with it, as replacing a
    // receipt could otherwise shift costs unseen.
    const double held = inventory::current_balance(conn, id["VT01"]).value;
    edit_in_list("PNM0004");
    supplier("NCC02");
    // Old prompts are cleared first and the answer is queued afterwards, so it is there for a
    // question raised by this save.
    prompts.clear();
    prompts.answer(true);
    form->save_btn->click();
    expect_prompt("information", "Thành công", "Đã cập nhật phiếu nhập mua PNM0004 với 1 dòng hàng hóa.");
    EXPECT_EQ(journal(reduction), split);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, id["VT01"]).value, held);
}

// 10 pens bought at 100,000 on 1 March, their transport of 1,000,000 on the
// 5th (all to the stock), 6 sold on the 10th at the raised average: the
// receipt opened and saved for another supplier keeps the transport on its
// pens, every cost as it was; at another price it is refused, naming the
// transport, and stays as it was.
TEST_F(PurchaseInForm, AReceiptUnderALaterCostSavesForAnotherSupplier) {
    const qint64 receipt = posted("PNM0001", "2025-03-01", "NCC01", {goods("HH01", 10, 100000, 0)});
    const qint64 cost =
        trading_vouchers::allocate_purchase_cost(conn, receipt, 1000000, "111", "2025-03-05", "PCPM0001", "Vận chuyển");
    trading_vouchers::sales_invoice_multi(conn, {{.item_id = id["HH01"], .quantity = 6, .unit_price = 250000}},
                                          id_of("partners", "KH01"), "2025-03-10", "HDBH0001", "Bán");
    const QStringList split = journal(cost);
    EXPECT_EQ(split, QStringList{"156/111 1e+06"});
    // The average is (1,000,000 + 1,000,000) / 10 = 200,000 a pen, and 4 of the 10 are left.
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, id["HH01"]).value, 800000);
    // Follows the allocation to its stock move and on to the voucher of that move. Replacing the
    // receipt gives it new moves, so this finds a row only if the allocation was carried over to
    // them.
    const auto carried = [&] {
        return db::scalar(conn,
                          "SELECT v.voucher_no || ' ' || a.amount FROM purchase_cost_allocations a JOIN "
                          "inventory_moves im ON im.id = a.move_id JOIN vouchers v ON v.id = im.voucher_id")
            .toString();
    };
    edit_in_list("PNM0001");
    supplier("NCC02");
    prompts.clear();
    prompts.answer(true);
    form->save_btn->click();
    expect_prompt("information", "Thành công", "Đã cập nhật phiếu nhập mua PNM0001 với 1 dòng hàng hóa.");
    EXPECT_EQ(carried(), "PNM0001 1000000.0");
    EXPECT_EQ(journal(cost), split);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, id["HH01"]).value, 800000);

    edit_in_list("PNM0001");
    // From 100,000 to 110,000. A new price would change the cost of pens already sold, unlike a
    // new supplier, so the allocation now blocks the edit.
    spin(0, 3)->setValue(110000);
    prompts.clear();
    prompts.answer(true);
    form->save_btn->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->text,
              "Chứng từ này đã được phân bổ chi phí mua ở phiếu 'PCPM0001'. Hãy xóa phiếu chi phí mua đó trước khi "
              "xóa, sửa hoặc hủy chứng từ.");
    EXPECT_EQ(carried(), "PNM0001 1000000.0");
    // The first save stands and the refused one left no trace: the receipt still belongs to NCC02.
    EXPECT_EQ(db::scalar(conn, "SELECT partner_id FROM vouchers WHERE voucher_no='PNM0001'").toLongLong(), id["NCC02"]);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, id["HH01"]).value, 800000);
}

// Goods received free, first and last: only they load at 0 %, and saving
// the loaded receipt unchanged posts it again as it was, input VAT and the
// free goods' receipts included.
TEST_F(PurchaseInForm, FreeLinesLoadAtZeroAndSaveBackUnchanged) {
    // The free lines stand at both ends. A rate paired with the wrong place would show at once, as
    // tax on the first line or as 0% on a line with a price.
    const qint64 old = posted("PNM0008", "2025-03-10", "NCC01",
                              {goods("HH01", 5, 0, 0), goods("HH02", 2, 10000, 10), goods("VT01", 3, 1000, 8, "KHO002"),
                               goods("HH01", 1, 0, 0)});
    const QStringList before = journal(old);
    // Writes each move as item:quantity@cost, joined in id order by the inner query. Ids are left
    // out on purpose, since saving the receipt again makes new moves.
    const auto stock = [&] {
        return db::scalar(conn,
                          "SELECT GROUP_CONCAT(item_id || ':' || quantity || '@' || unit_cost, ' ') FROM "
                          "(SELECT * FROM inventory_moves ORDER BY id)")
            .toString();
    };
    const QString received = stock();
    form->edit_voucher(old);

    const struct {
        double price;
        QString rate;
    } expected[] = {{0, "0%"}, {10000, "10%"}, {1000, "8%"}, {0, "0%"}};
    ASSERT_EQ(form->lines_table->rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(spin(r, 3)->value(), expected[r].price);
        EXPECT_EQ(combo(r, 4)->currentText(), expected[r].rate);
    }

    form->save_btn->click();
    expect_prompt("information", "Thành công", "Đã cập nhật phiếu nhập mua PNM0008 với 4 dòng hàng hóa.");
    const qint64 now = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no='PNM0008'").toLongLong();
    // The voucher is a new one although nothing was changed, so equal contents below cannot come
    // from the old one being left alone.
    EXPECT_NE(now, old);
    EXPECT_EQ(journal(now), before);
    EXPECT_EQ(stock(), received);
}

// However late the replacement fails, the old receipt must come out whole and the form must stay
// in the edit, so that the user can correct it and save again.
TEST_F(PurchaseInForm, ARefusedReplacementKeepsTheOldReceiptAndTheEditMode) {
    const qint64 old =
        posted("PNM0007", "2025-03-10", "NCC01", {goods("HH01", 10, 1000, 10), goods("HH02", 5, 100, 0)});
    // Of HH01, 8 of the 10 received are issued; of HH02, all 5. So the first may drop to 8 on the
    // receipt and the second cannot drop at all.
    inventory::record_export(conn, id["HH01"], "2025-03-12", 8, "632", "PXK0001", "Xuất");
    inventory::record_export(conn, id["HH02"], "2025-03-12", 5, "632", "PXK0002", "Xuất");
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH03', 'Sổ', 'quyển', '156')");
    // line() looks ids up in the map, so the item added here has to be entered too.
    id["HH03"] = id_of("items", "HH03");
    const QStringList before = journal(old);

    const struct {
        const char* name;
        std::function<void()> change;
        QString title, text;
    } cases[] = {
        {"quantity below later issues", [&] { spin(0, 2)->setValue(5); }, "Không thể cập nhật",
         "Không thể cập nhật phiếu nhập này: tồn kho của 'HH01 - Bút' sẽ bị ÂM (-3) tại ngày 12/03/2025 (hàng đã được "
         "xuất bán/sử dụng sau khi nhập). Hãy điều chỉnh các phiếu xuất liên quan trước."},
        {"an issued item taken off the receipt",
         [&] {
             // Row 1 is HH02. Without it nothing is received against the 5 issued, hence -5.
             form->lines_table->setCurrentCell(1, 2);
             form->remove_line();
         },
         "Không thể cập nhật",
         "Không thể cập nhật phiếu nhập này: tồn kho của 'HH02 - Bút bi' sẽ bị ÂM (-5) tại ngày 12/03/2025 (hàng đã "
         "được xuất bán/sử dụng sau khi nhập). Hãy điều chỉnh các phiếu xuất liên quan trước."},
        {"the new posting refused",
         [&] {
             // The item is chosen first and deleted behind the form's back. The form still holds
             // its id, so the refusal comes from the posting and not from the form's own check of
             // the lines.
             line(2, "HH03", 1, 100, 0);
             db::exec(conn, "DELETE FROM items WHERE code='HH03'");
         },
         "Không thể lập phiếu", "Không tìm thấy vật tư/hàng hóa cho 1 trong các dòng đã chọn."},
        {"new date locked",
         [&] {
             // Both the old date, 10 March, and the new one fall in the locked period; the message
             // names the new date, which shows that it is looked at first.
             db::set_locked_until(conn, "2025-03-11");
             form->date_input->setDate(QDate(2025, 3, 11));
         },
         "Kỳ đã khóa sổ", "Ngày 11/03/2025 nằm trong kỳ đã khóa sổ, không thể lưu."},
        {"old date locked",
         [&] {
             // Here the new date is open and the old one is locked, so the refusal is about
             // removing the old receipt.
             db::set_locked_until(conn, "2025-03-10");
             form->date_input->setDate(QDate(2025, 3, 11));
         },
         "Không thể cập nhật", "Ngày 10/03/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty date lifts the lock left by the case before; otherwise the later cases would
        // meet the wrong refusal.
        db::set_locked_until(conn, "");
        // Loads the receipt from the books again, which drops the changes made by the previous
        // case.
        edit_in_list("PNM0007");
        c.change();
        const int rows = form->lines_table->rowCount();
        form->save_btn->click();
        expect_prompt("warning", c.title, c.text);
        // Read by the old id, so this fails both when the receipt was changed and when it was
        // replaced.
        EXPECT_EQ(journal(old), before);
        EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_moves WHERE voucher_id=?", {old}), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PNM'"), 1);
        EXPECT_EQ(form->_editing_voucher_id, old);
        EXPECT_EQ(form->lines_table->rowCount(), rows);
    }
}

// A save in edit mode depends on a voucher that another user may have deleted. The form then keeps
// what was typed and does not post it as a new receipt.
TEST_F(PurchaseInForm, AReceiptGoneMeanwhileIsToldAndTheFormKeptAsTyped) {
    const qint64 old = posted("PNM0007", "2025-03-10", "NCC01", {goods("HH01", 1, 1000, 0)});
    edit_in_list("PNM0007");
    const int rows = form->lines_table->rowCount();
    // Deletes behind the form's back, as another workstation would.
    db::exec(conn, "DELETE FROM vouchers");
    form->save_btn->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không tìm thấy");
    // Only the start is compared, because the time of the deletion follows.
    EXPECT_TRUE(prompts.last()->text.startsWith("Chứng từ PNM0007 không còn trong sổ: đã bị xóa lúc "))
        << prompts.last()->text.toStdString();
    EXPECT_EQ(form->_editing_voucher_id, old);
    EXPECT_EQ(form->lines_table->rowCount(), rows);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

    // Loading a receipt that is gone changes nothing.
    int started = 0;
    form->on_edit_start = [&] { ++started; };
    form->edit_voucher(424242);
    expect_prompt("warning", "Không tìm thấy", "Chứng từ không còn tồn tại (có thể đã bị xóa).");
    // The screen is not told of an edit, so it does not bring an unchanged form to the front.
    EXPECT_EQ(started, 0);
}

// ---------------------------------------------------------------- deleting

TEST_F(PurchaseInForm, DeletesAfterAQuestionAndLeavesTheEditOfThatReceipt) {
    posted("PNM0001", "2025-03-01", "NCC01", {goods("HH01", 1, 1000, 0)});
    posted("PNM0002", "2025-03-02", "NCC01", {goods("HH01", 1, 1000, 0)});

    // The toolbar's delete acts on the receipt loaded in the form. On a new form there is none,
    // and the user is told where to load one.
    form->toolbar->delete_btn->click();
    expect_prompt("information", "Chưa có phiếu để xóa",
                  "Hãy bấm 'Sửa' ở danh sách phiếu nhập mua để nạp 1 phiếu vào form trước.");

    edit_in_list("PNM0002");
    // The form is editing PNM0002 while the list has PNM0001 selected. The list's delete follows
    // the selection, not the form.
    select_in_list("PNM0001");
    prompts.answer(false);
    list->delete_selected();
    EXPECT_EQ(prompts.last()->title, "Xác nhận xóa");
    EXPECT_EQ(prompts.last()->text,
              "Xóa hẳn phiếu nhập mua 'PNM0001'? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần nhập lại. Toàn "
              "bộ định khoản và số lượng đã nhập kho của phiếu này sẽ bị hủy (kho hàng tự động hoàn trả tương ứng).");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 2);

    prompts.answer(true);
    list->delete_selected();  // another receipt: the edit stays
    expect_prompt("information", "Đã xóa", "Đã xóa phiếu 'PNM0001'. Bạn có thể nhập lại.");
    // The edit of PNM0002 goes on; ending it here would throw away the user's changes to a receipt
    // that still exists.
    EXPECT_TRUE(form->_editing_voucher_id);
    EXPECT_EQ(list->master_table->rowCount(), 1);

    db::set_locked_until(conn, "2025-03-31");
    // Kept for comparison, because the earlier deletions have already raised questions.
    const int questions = prompts.count("question");
    form->toolbar->delete_btn->click();  // refused before any question
    expect_prompt("warning", "Không thể xóa", "Ngày 02/03/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
    EXPECT_EQ(prompts.count("question"), questions);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);

    db::set_locked_until(conn, "");
    prompts.answer(true);
    // This time the deleted receipt is the one being edited, so the form has to leave the edit
    // mode; a later save would otherwise look for a voucher that is gone.
    form->toolbar->delete_btn->click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_FALSE(form->_editing_voucher_id);
    EXPECT_TRUE(form->cancel_edit_btn->isHidden());
    EXPECT_EQ(list->master_table->rowCount(), 0);
}

// ---------------------------------------------------------------- the list

TEST_F(PurchaseInForm, ListsTheNewestReceiptsWithTheLinesOfTheSelectedOne) {
    // The three actions are run through pointers to members of the base class, with nothing
    // selected, and must give the same message.
    for (auto handler : {&ui::VoucherRecentList::view_selected, &ui::VoucherRecentList::edit_selected,
                         &ui::VoucherRecentList::delete_selected}) {
        // Without this, the message of the previous action would satisfy the check for the next.
        prompts.clear();
        (list.get()->*handler)();
        expect_prompt("information", "Chưa chọn phiếu", "Vui lòng chọn 1 phiếu trong danh sách phía trên.");
    }

    posted("PNM0001", "2025-03-05", "NCC01", {goods("HH01", 1, 1000000, 10)});
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) VALUES "
             "('PNM0002', '2025-03-05', 'PNM', NULL), ('PC0001', '2025-03-09', 'PC', 'Chi')");
    // A receipt without a partner or description, put straight into the tables to show how missing
    // values are listed.
    const qint64 bare = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no='PNM0002'").toLongLong();
    // Two moves; the pairing with goods lines holds only when the counts agree.
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, "
             "invoice_unit_price, warehouse_id) VALUES (?, '2025-03-05', 'IN', 3, 10500, ?, 10000, ?), "
             "(?, '2025-03-05', 'IN', 1, 5000, ?, NULL, NULL)",
             {id["HH01"], bare, id["KHO001"], id["VT01"], bare});
    // The first entry is 30,000, which is 3 x the invoice price of 10,000, while the unit cost of
    // 10,500 would give 31,500. The two sources of a line's amount can thus be told apart.
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES "
             "(?, '156', '331', 30000), (?, '152', '331', 5000)",
             {bare, bare});
    // The payment voucher has the latest date. If it were counted among the 2 newest, one of the
    // receipts would be missing from the list.
    db::set_setting(conn, "search_recent_limit", "2");
    list->reload();

    ASSERT_EQ(list->master_table->rowCount(), 2);
    EXPECT_EQ(list->master_table->item(0, 1)->text(), "PNM0002");  // same date, higher id first
    EXPECT_EQ(list->master_table->item(0, 0)->text(), "05/03/2025");
    EXPECT_EQ(list->master_table->item(0, 2)->text(), "");
    EXPECT_EQ(list->master_table->item(0, 3)->text(), "");
    EXPECT_EQ(list->master_table->item(0, 4)->text(), "35,000");
    EXPECT_EQ(list->master_table->item(1, 3)->text(), "Công ty An");
    // The total includes tax: 1,000,000 plus 10%.
    EXPECT_EQ(list->master_table->item(1, 4)->text(), "1,100,000");

    // Joins the seven cells of a row with bars. A cell without an item reads as empty, as happens
    // in the total rows and for a missing warehouse.
    const auto detail = [&] {
        QStringList rows;
        for (int r = 0; r < list->detail_table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 7; ++c)
                cells << (list->detail_table->item(r, c) ? list->detail_table->item(r, c)->text() : QString());
            rows << cells.join("|");
        }
        return rows;
    };
    select_in_list("PNM0002");
    // Two moves and two goods entries agree in number, so the amounts come from the journal. The
    // steel has no invoice price and shows its unit cost, and three total rows close the table.
    EXPECT_EQ(detail(),
              (QStringList{"HH01|Bút|cái|KHO001 - Kho Hàng hóa|3.00|10,000|30,000", "VT01|Thép|kg||1.00|5,000|5,000",
                           "|Cộng tiền hàng|||||35,000", "|Thuế GTGT|||||0", "|Tổng cộng|||||35,000"}));
    EXPECT_TRUE(list->detail_table->item(2, 1)->font().bold());
    // One goods entry is now left for two moves, so they can no longer be paired. The amounts fall
    // back to quantity x unit cost: 3 x 10,500 = 31,500, and with the 5,000 of steel 36,500.
    db::exec(conn, "DELETE FROM journal_lines WHERE voucher_id=? AND debit_account='152'", {bare});
    select_in_list("PNM0002");
    EXPECT_EQ(detail()[0], "HH01|Bút|cái|KHO001 - Kho Hàng hóa|3.00|10,000|31,500");
    EXPECT_EQ(detail()[2], "|Cộng tiền hàng|||||36,500");

    // A refresh empties the detail until the selection changes.
    list->reload();
    EXPECT_EQ(list->detail_table->rowCount(), 0);

    select_in_list("PNM0001");
    int edits = 0;
    form->on_edit_start = [&] { ++edits; };
    list->edit_selected();
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(form->save_btn->text(), "Cập nhật phiếu PNM0001");
}

// ---------------------------------------------------------------- the materials and goods section

TEST_F(PurchaseInForm, TheSectionBringsTheFormForwardWhenItsListEdits) {
    posted("PNM0001", "2025-03-01", "NCC01", {goods("HH01", 1, 1000, 0)});
    // The section makes a form and a list of its own, apart from those of the fixture, on the same
    // connection.
    ui::MaterialsGoodsTab host(conn);
    // The positions are part of what is tested: the form is page 1 and its list page 2. Another
    // order would give null here and stop at the checks below.
    auto* section_form = dynamic_cast<ui::PurchaseInTab*>(host.sub_tabs->widget(1));
    auto* section_list = dynamic_cast<ui::PurchaseInRecentTab*>(host.sub_tabs->widget(2));
    ASSERT_TRUE(section_form);
    ASSERT_TRUE(section_list);
    EXPECT_EQ(section_list->purchase_tab, section_form);
    ASSERT_EQ(section_list->master_table->rowCount(), 1);

    host.sub_tabs->setCurrentIndex(2);
    // Made after the switch to the list, so the one change it records is the one the edit causes.
    QSignalSpy changed(host.sub_tabs, &ui::WrapTabWidget::currentChanged);
    section_list->master_table->selectRow(0);
    section_list->edit_selected();
    EXPECT_EQ(host.sub_tabs->currentIndex(), 1);
    // Fatal, because the next line reads the first recorded signal.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(section_form->save_btn->text(), "Cập nhật phiếu PNM0001");

    // A receipt gone since the list was read: the list stays in front.
    host.sub_tabs->setCurrentIndex(2);
    db::exec(conn, "DELETE FROM vouchers");
    // The row is still shown although its voucher is gone, since the list has not been read again.
    section_list->master_table->selectRow(0);
    section_list->edit_selected();
    EXPECT_EQ(prompts.last()->title, "Không tìm thấy");
    EXPECT_EQ(host.sub_tabs->currentIndex(), 2);
    // The failed edit also refreshes the list, so the dead row does not stay to be chosen again.
    EXPECT_EQ(section_list->master_table->rowCount(), 0);
}

}  // namespace

// The purchase order and quotation screens driven through their widgets:
// drawing a document up, correcting it, moving its status and turning it
// into its receipt or invoice in the detail dialog.
#include "core/app_clock.h"
#include "core/db_voucher_delete.h"
#include "modal_watcher.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "table_texts.h"
#include "trading/purchase_orders.h"
#include "trading/sales_quotes.h"
#include "trading/trading_vouchers.h"
#include "ui/trading/purchase_orders_tab.h"
#include "ui/trading/sales_quotes_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

namespace po = purchase_orders;
namespace sq = sales_quotes;

using testing_support::button_with_text;
using testing_support::expect_prompt;
using testing_support::row_texts;

// Each test builds a tab on the fixture's database connection, sets widgets and clicks buttons,
// then checks the messages caught by the scripted prompts, the texts of the list and the stored
// rows. The detail dialogs are built on the same connection but apart from the tab, so after a
// dialog or a direct call has changed a document the list must be reloaded before its rows are
// read. Steps build on each other: an order is saved, corrected, sent, received and given back, so
// their order matters.
class DocumentScreens : public testing_support::DbTest {
protected:
    void SetUp() override {
        // Numbers of new documents carry the year and month, so DH2503001 and BG2503001 hold only
        // while today lies in March 2025. The form's date starts from this day too.
        app_clock::set_today(QDate(2025, 3, 15));
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bàn', 'cái', '156'), "
                 "('HH02', 'Ghế', 'cái', '156')");
        desk = db::scalar(conn, "SELECT id FROM items WHERE code='HH01'").toLongLong();
        chair = db::scalar(conn, "SELECT id FROM items WHERE code='HH02'").toLongLong();
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type) VALUES ('NCC01', 'Công ty Bình', 'supplier'), "
                 "('KH01', 'Cửa hàng An', 'customer')");
    }
    // The clock is shared by the whole process, so without the reset the fixed day would carry
    // over into tests that run later.
    void TearDown() override { app_clock::reset(); }

    qint64 partner(const char* code) {
        return db::scalar(conn, "SELECT id FROM partners WHERE code=?", {code}).toLongLong();
    }
    // Fills goods row `row` of the form.
    static void fill(ui::TradeDocumentTab& tab, int row, qint64 item, double qty, double price, const QString& vat) {
        // The columns are item 0, quantity 1, price 2 and VAT 3, each with its own editor widget.
        // The row must already exist: a new form has row 0, further ones come from the add button
        // or add_line().
        auto* combo = qobject_cast<QComboBox*>(tab.lines_table->cellWidget(row, 0));
        combo->setCurrentIndex(ui::find_entry(combo, item));
        qobject_cast<QDoubleSpinBox*>(tab.lines_table->cellWidget(row, 1))->setValue(qty);
        qobject_cast<QDoubleSpinBox*>(tab.lines_table->cellWidget(row, 2))->setValue(price);
        auto* vat_combo = qobject_cast<QComboBox*>(tab.lines_table->cellWidget(row, 3));
        // findText() matches the whole text, so vat must be written just as the combo shows it,
        // such as "KCT (Không chịu thuế)". A text it lacks gives -1, which leaves the combo with
        // nothing chosen.
        vat_combo->setCurrentIndex(vat_combo->findText(vat));
    }
    // Works only for columns 0 and 3, which hold combos; on a spin box column the cast gives null.
    static QString cell_text(ui::TradeDocumentTab& tab, int row, int column) {
        return qobject_cast<QComboBox*>(tab.lines_table->cellWidget(row, column))->currentText();
    }
    // The list's action `text` on `row`, chosen first: the actions stand
    // above the list, none in its cells.
    static QPushButton* row_button(ui::TradeDocumentTab& tab, int row, const QString& text) {
        tab.list_table->setCurrentCell(row, 0);
        return tab.list_actions->button(text);
    }
    int count(const char* sql) { return db::scalar(conn, sql).toInt(); }
    int po_lines() { return count("SELECT COUNT(*) FROM purchase_order_lines"); }
    // Flattens a voucher into one text per journal line, then one per stock move, each group in id
    // order. Voucher number, date and description are left out, so two vouchers posted from the
    // same goods compare equal row by row.
    QStringList voucher_rows(qint64 voucher_id) {
        QStringList out;
        for (const auto& r : db::query(conn,
                                       "SELECT debit_account || '/' || credit_account || ' ' || amount || ' ' || note "
                                       "AS t FROM journal_lines WHERE voucher_id=? ORDER BY id",
                                       {voucher_id}))
            out << r.text("t");
        for (const auto& r : db::query(conn,
                                       "SELECT item_id || ' ' || move_type || ' ' || quantity || ' ' || unit_cost || "
                                       "' ' || warehouse_id AS t FROM inventory_moves WHERE voucher_id=? ORDER BY id",
                                       {voucher_id}))
            out << r.text("t");
        return out;
    }

    qint64 desk = 0, chair = 0;
    ui::ScriptedPrompts prompts;
};

TEST_F(DocumentScreens, PurchaseOrderIsDrawnUpCorrectedSentAndReceived) {
    ui::PurchaseOrderTab tab(conn);
    EXPECT_EQ(tab.list_table->rowCount(), 0);
    // The goods lines are checked before the supplier: an empty form complains of the lines, and
    // the missing supplier comes up once row 0 is filled.
    tab.save_btn->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng nhập ít nhất 1 dòng hàng hóa hợp lệ.");
    fill(tab, 0, desk, 2, 100, "10%");
    tab.save_btn->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng chọn nhà cung cấp.");

    tab.partner_combo->setCurrentIndex(ui::find_entry(tab.partner_combo, partner("NCC01")));
    button_with_text(&tab, "+ Thêm dòng")->click();
    fill(tab, 1, chair, 1, 50, "KCT (Không chịu thuế)");
    button_with_text(&tab, "+ Thêm dòng")->click();
    fill(tab, 2, chair, 0, 70, "5%");  // no quantity: left out
    tab.save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập đơn mua hàng DH2503001.");
    EXPECT_EQ(po_lines(), 2);
    EXPECT_EQ(tab.lines_table->rowCount(), 1);
    EXPECT_EQ(tab.partner_combo->currentData().toLongLong(), partner("NCC01"));  // kept for the next order
    ASSERT_EQ(tab.list_table->rowCount(), 1);
    // 2 × 100 plus 10 % VAT is 220, and the untaxed 1 × 50 brings the total to 270.
    EXPECT_EQ(row_texts(tab.list_table, 0).mid(0, 5),
              (QStringList{"DH2503001", "15/03/2025", "Công ty Bình", "270", "Mới lập (chưa gửi)"}));

    // Correct it down to one line of 2 × 100 at 10 %, with a note.
    row_button(tab, 0, "Sửa")->click();
    EXPECT_EQ(tab.save_btn->text(), "Cập nhật đơn mua hàng DH2503001");
    EXPECT_FALSE(tab.cancel_edit_btn->isHidden());
    ASSERT_EQ(tab.lines_table->rowCount(), 2);
    EXPECT_EQ(cell_text(tab, 0, 0), "HH01 - Bàn (cái)");
    EXPECT_EQ(cell_text(tab, 1, 3), "KCT (Không chịu thuế)");
    tab.lines_table->setCurrentCell(1, 1);
    button_with_text(&tab, "- Xóa dòng")->click();
    tab.description_input->setText(QStringLiteral("Giao trước ngày 20"));
    tab.save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật đơn mua hàng.");
    EXPECT_EQ(tab.save_btn->text(), "Lập đơn mua hàng");
    EXPECT_EQ(row_texts(tab.list_table, 0)[3], "220");
    const qint64 order = po::list_all(conn)[0].integer("id");
    EXPECT_EQ(po::get(conn, order).header.text("note"), "Giao trước ngày 20");

    // The list's "Xem/Nhập kho" runs the dialog; closing it refills the list.
    po::set_status(conn, order, "da_gui");
    {
        testing_support::ModalWatcher watcher;
        row_button(tab, 0, tab.screen.open_button)->click();
        EXPECT_EQ(watcher.titles, QStringList{"Chi tiết đơn mua hàng"});
    }
    // The status was set through the storage function while the list still showed the old text, so
    // the new text proves that the list was refilled.
    EXPECT_EQ(row_texts(tab.list_table, 0)[4], "Đã gửi nhà cung cấp");

    // Sent to the supplier, then back to new.
    for (const char* status : {"da_gui", "moi", "da_gui"}) {
        // Each status gets a new dialog, since saving ends the dialog as accepted. The first round
        // saves the status the order already has, the second takes it back to new, and the third
        // sends it again, which is the state the receipt below starts from.
        ui::PurchaseOrderDetailDialog dialog(conn, order);
        ASSERT_EQ(dialog.status_combo->count(), 2);
        dialog.status_combo->setCurrentIndex(dialog.status_combo->findData(QString(status)));
        dialog.update_status_btn->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(po::get(conn, order).header.text("status"), status);
    }
    tab.reload_list();
    EXPECT_EQ(row_texts(tab.list_table, 0)[4], "Đã gửi nhà cung cấp");

    // Received on the 10th: the receipt is what the posting engine writes for the lines.
    ui::PurchaseOrderDetailDialog dialog(conn, order);
    EXPECT_EQ(dialog.status_combo->currentData().toString(), "da_gui");
    // The receipt takes its date from this field, not from the order's date or today, both 15
    // March.
    dialog.convert_date_input->setDate(QDate(2025, 3, 10));
    dialog.convert_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập phiếu nhập mua PNM2503001.");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // This must run before the direct posting below, which adds a second PNM voucher that the
    // query would match as well.
    const auto receipt = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_type='PNM'");
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->text("voucher_no"), "PNM2503001");
    EXPECT_EQ(receipt->text("voucher_date"), "2025-03-10");
    // The same goods posted directly serve as the yardstick. Number PNM2503999 keeps clear of the
    // receipt's PNM2503001, and the differing description does not matter because voucher_rows()
    // does not read it.
    const qint64 direct =
        trading_vouchers::purchase_in_multi(conn, {{.item_id = desk, .quantity = 2, .unit_price = 100, .vat_rate = 10}},
                                            partner("NCC01"), "2025-03-10", "PNM2503999", QStringLiteral("x"));
    EXPECT_EQ(voucher_rows(receipt->integer("id")), voucher_rows(direct));
    // Guards the comparison above against two empty lists: the one line at 10 % gives three rows,
    // journal lines and stock moves together.
    EXPECT_EQ(voucher_rows(direct).size(), 3);

    tab.reload_list();
    EXPECT_EQ(row_texts(tab.list_table, 0)[4], "Đã nhận hàng (đã nhập kho)");
    EXPECT_FALSE(row_button(tab, 0, "Sửa")->isEnabled());
    // This screen asks first and refuses afterwards, so the answer has to be yes for the refusal
    // to be reached. The one question counted below shows that it was asked.
    prompts.answer(true);
    row_button(tab, 0, "Xóa")->click();
    expect_prompt(prompts, "warning", "Không thể xóa", "Đã nhập kho cho đơn hàng này, không thể xóa.");
    EXPECT_EQ(prompts.count("question"), 1);
    // The edit button is disabled by now, so the method is called directly to show that it refuses
    // by itself.
    tab.edit_order(order);
    expect_prompt(prompts, "warning", "Không thể sửa", "Đã nhập kho cho đơn hàng này, không thể sửa.");

    ui::PurchaseOrderDetailDialog received(conn, order);
    // The dialog of a received order has neither the status combo nor the convert button. Both
    // pointers are null then, so code that uses them has to check first.
    EXPECT_FALSE(received.status_combo);
    EXPECT_FALSE(received.convert_btn);
    EXPECT_TRUE(button_with_text(&received, "Xem phiếu nhập mua đã lập"));
    bool noted = false;
    for (auto* label : received.findChildren<QLabel*>())
        noted = noted || label->text() == QString("Đã nhập kho (voucher #%1).").arg(receipt->integer("id"));
    EXPECT_TRUE(noted);

    // Deleting the receipt gives the order back as it was sent, to be received again.
    stock_guard::delete_voucher(conn, receipt->integer("id"));
    tab.reload_list();
    EXPECT_EQ(row_texts(tab.list_table, 0)[4], "Đã gửi nhà cung cấp");
    EXPECT_TRUE(row_button(tab, 0, "Sửa")->isEnabled());
}

TEST_F(DocumentScreens, QuotationGoesThroughItsStatusesAndBecomesTheInvoice) {
    // Stock to sell.
    trading_vouchers::purchase_in_multi(
        conn,
        {{.item_id = desk, .quantity = 5, .unit_price = 60000}, {.item_id = chair, .quantity = 5, .unit_price = 30000}},
        testing_support::any_partner(conn), "2025-03-01", "PNM2503001", QStringLiteral("Nhập"));
    ui::SalesQuoteTab tab(conn);
    tab.partner_combo->setCurrentIndex(ui::find_entry(tab.partner_combo, partner("KH01")));
    fill(tab, 0, desk, 2, 100000, "10%");
    tab.add_line();
    fill(tab, 1, chair, 1, 50000, "KCT (Không chịu thuế)");
    tab.save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập báo giá/đơn hàng BG2503001.");
    ASSERT_EQ(tab.list_table->rowCount(), 1);
    EXPECT_EQ(row_texts(tab.list_table, 0).mid(2, 3), (QStringList{"Cửa hàng An", "270,000", "Mới lập (chưa gửi)"}));
    const qint64 quote = sq::list_all(conn)[0].integer("id");
    {
        // Its date and quantities as the rest of the program shows them.
        ui::SalesQuoteDetailDialog dialog(conn, quote);
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
        EXPECT_TRUE(labels.contains("Số chứng từ: BG2503001    Ngày: " + tab.date_input->date().toString("dd/MM/yyyy")))
            << labels.join(" | ").toStdString();
        EXPECT_EQ(dialog.lines_table->item(0, 1)->text(), "2.00");
        EXPECT_EQ(dialog.lines_table->item(1, 1)->text(), "1.00");
        EXPECT_EQ(dialog.lines_table->item(1, 3)->text(), "KCT");
    }

    for (const char* status : {"da_gui", "da_xac_nhan", "tu_choi"}) {
        ui::SalesQuoteDetailDialog dialog(conn, quote);
        // The loop ends on tu_choi, so the conversions further down start from a quotation in that
        // status, and the last of them still goes through.
        ASSERT_EQ(dialog.status_combo->count(), 4);
        dialog.status_combo->setCurrentIndex(dialog.status_combo->findData(QString(status)));
        dialog.update_status_btn->click();
        EXPECT_EQ(sq::get(conn, quote).header.text("status"), status);
    }

    // Refusals of the posting engine: shown under the dialog's title, nothing changes.
    const qint64 big = sq::create(conn, partner("KH01"), "2025-03-02", "BG2503002", {{desk, 50, 1000, 0}});
    // lock is the day the books are locked until, or empty for no lock. message is only the start
    // of the expected text, as it is compared with startsWith().
    struct Case {
        qint64 id;
        QDate date;
        const char* lock;
        QString message;
    };
    const Case cases[] = {
        {quote, QDate(2025, 3, 20), "2025-03-31", "Ngày 20/03/2025 nằm trong kỳ đã khóa sổ."},
        {big, QDate(2025, 3, 20), "", "Không thể bán hàng: tồn kho của 'HH01 - Bàn' sẽ bị ÂM"},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so that the lock of the first does not also stop the second,
        // which has to fail on stock.
        db::set_locked_until(conn, c.lock);
        ui::SalesQuoteDetailDialog dialog(conn, c.id);
        dialog.convert_date_input->setDate(c.date);
        dialog.convert_btn->click();
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->title, "Không thể xuất hóa đơn");
        EXPECT_TRUE(prompts.last()->text.startsWith(c.message)) << prompts.last()->text.toStdString();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='HDBH'"), 0);
        EXPECT_NE(sq::get(conn, c.id).header.text("status"), "da_xuat_hoa_don");
    }
    db::set_locked_until(conn, "");

    ui::SalesQuoteDetailDialog dialog(conn, quote);
    dialog.convert_date_input->setDate(QDate(2025, 3, 20));
    dialog.convert_btn->click();
    // Number 001 shows that the refused attempts above used up none.
    expect_prompt(prompts, "information", "Thành công", "Đã xuất hóa đơn bán hàng HDBH2503001.");
    const auto invoice = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_type='HDBH'");
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoice->text("description"), "Xuất hóa đơn từ đơn hàng BG2503001");
    EXPECT_EQ(invoice->integer("partner_id"), partner("KH01"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_moves WHERE move_type='OUT'"), 2);
    // VAT is recorded per rate with the value before tax: 2 × 100,000 under 10, and 50,000 under
    // KCT for the exempt chair.
    EXPECT_EQ(db::scalar(conn, "SELECT GROUP_CONCAT(rate || ' ' || goods, ', ') FROM vat_invoices WHERE voucher_id=?",
                         {invoice->integer("id")})
                  .toString(),
              "10 200000.0, KCT 50000.0");

    tab.reload_list();
    // Both quotations are listed, so the row is found by its number instead of relying on the
    // list's sort order.
    const int row = row_texts(tab.list_table, 0)[0] == "BG2503001" ? 0 : 1;
    EXPECT_EQ(row_texts(tab.list_table, row)[4], "Đã xuất hóa đơn bán hàng");
    EXPECT_FALSE(row_button(tab, row, "Sửa")->isEnabled());
    tab.edit_quote(quote);
    expect_prompt(prompts, "warning", "Không thể sửa", "Đã xuất hóa đơn bán hàng cho chứng từ này, không thể sửa.");
    EXPECT_EQ(tab.save_btn->text(), "Lập báo giá/đơn hàng");

    // An open quotation is deleted after the question.
    prompts.answer(false);
    tab.delete_quote(big);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales_quotes"), 2);
    prompts.answer(true);
    tab.delete_quote(big);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales_quotes"), 1);
    EXPECT_EQ(tab.list_table->rowCount(), 1);
}

TEST_F(DocumentScreens, ALineOfAnItemMadeInactiveIsShownAndKept) {
    // Each line is item, quantity, price and VAT rate. The order is stored before the chair is
    // made inactive and the tab is built after, so the tab never saw the chair as an active item.
    const qint64 order = po::create(conn, partner("NCC01"), "2025-03-01", "DH2503001",
                                    {{desk, 1, 100, 0}, {chair, 3, 40, 8}}, QStringLiteral("cũ"));
    db::exec(conn, "UPDATE items SET active=0 WHERE id=?", {chair});
    ui::PurchaseOrderTab tab(conn);
    tab.edit_order(order);
    ASSERT_EQ(tab.lines_table->rowCount(), 2);
    EXPECT_EQ(cell_text(tab, 1, 0), "HH02 - Ghế (cái)");
    EXPECT_EQ(cell_text(tab, 1, 3), "8%");
    ui::refresh_all_catalogs(&tab, conn);  // the catalogue refresh keeps it too
    EXPECT_EQ(cell_text(tab, 1, 0), "HH02 - Ghế (cái)");
    tab.description_input->clear();  // an emptied note keeps the stored one
    // Saving writes back what the rows hold, so a chair dropped from its combo would be lost here.
    // The checks below read the stored lines to rule that out.
    tab.save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật đơn mua hàng.");
    const auto doc = po::get(conn, order);
    ASSERT_EQ(doc.lines.size(), 2u);
    EXPECT_EQ(doc.lines[1].integer("item_id"), chair);
    EXPECT_DOUBLE_EQ(doc.lines[1].real("quantity"), 3);
    EXPECT_EQ(doc.header.text("note"), "cũ");

    // "Hủy sửa" leaves one empty row and new mode.
    tab.edit_order(order);
    tab.cancel_edit_btn->click();
    EXPECT_FALSE(tab.editing_id);
    EXPECT_EQ(tab.lines_table->rowCount(), 1);
    EXPECT_TRUE(tab.cancel_edit_btn->isHidden());
}

}  // namespace

// The accounting voucher form driven through its widgets on a real database:
// its build, the line grid, saving, editing, copying, deleting, and the
// suggestions from the books' history.
#include "core/db_voucher_delete.h"
#include "core/numtext.h"
#include "ledger/debt_offset.h"
#include "modal_watcher.h"
#include "stock/stock_guard.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/pick_voucher_dialog.h"
#include "ui/widgets/totals_footer.h"
#include "ui/widgets/voucher_attachments_widget.h"
#include "ui/widgets/voucher_toolbar.h"
#include "voucher_form_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using testing_support::ModalWatcher;
using voucher_approval::PostingLine;

namespace {

// Base for the tests of the voucher form. A test usually posts its history first, because the form
// reads its lists and proposes a number when it is built; it then fills lines, saves or loads a
// voucher, and compares the recorded prompts with the rows in the database. Loading a voucher for
// editing sets _editing_voucher_id, which turns the next save into a replacement under a new id. A
// successful save, a cancelled edit or the deletion of the loaded voucher clears it again, while a
// refusal leaves both the state and the typed lines in place.
class VoucherForm : public testing_support::VoucherFormTest {
protected:
    QString total(const ui::VoucherFormTab& f, const QString& key) {
        // The footer's boxes in order: "debit", then "credit".
        const auto boxes = f.totals_footer->findChildren<QLineEdit*>();
        // Depends on the order in which the footer created its boxes; a line edit added ahead of
        // them would shift both. A key other than "debit" reads the credit box.
        return boxes.at(key == "debit" ? 0 : 1)->text();
    }
    // The partner combo's entries.
    static QStringList partner_items(const ui::VoucherFormTab& f) {
        QStringList out;
        for (int i = 0; i < f.partner_input->count(); ++i) out << f.partner_input->itemText(i);
        return out;
    }
};

TEST_F(VoucherForm, BuildsInTheNewVoucherState) {
    // The partners go in with KH002 first, so the combo order checked below comes from sorting and
    // not from insertion.
    partner("KH002", "Công ty B");
    partner("KH001", "Công ty A");
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    EXPECT_EQ(f.hint_label, nullptr);
    EXPECT_EQ(f.caption_label->text(), "<b>PKT - Phiếu kế toán (nghiệp vụ khác)</b>");
    // The number is the type, then year and month "2405", then a running number that starts at
    // 001.
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2405001");
    EXPECT_EQ(f.date_input->date(), QDate(2024, 5, 2));
    EXPECT_EQ(f.invoice_date_input->date(), QDate(2024, 5, 2));
    // The proposed due date is 30 days after the voucher date: 2 May plus 30 days is 1 June. It
    // stays disabled until the box is ticked, and unticking keeps the date for later.
    EXPECT_EQ(f.due_date_input->date(), QDate(2024, 6, 1));
    EXPECT_FALSE(f.due_date_input->isEnabled());
    f.has_due_date_check->setChecked(true);
    EXPECT_TRUE(f.due_date_input->isEnabled());
    f.has_due_date_check->setChecked(false);
    EXPECT_FALSE(f.due_date_input->isEnabled());
    EXPECT_EQ(f.due_date_input->date(), QDate(2024, 6, 1));

    EXPECT_EQ(f.lines_table->rowCount(), 1);
    // line_texts gives debit account, credit account, amount, cost item and note, in that order.
    // This is the untouched line that other tests compare with after a reset.
    EXPECT_EQ(line_texts(f, 0), QStringList({"", "", "0", "(Không có)", ""}));
    EXPECT_EQ(total(f, "debit"), "0");
    EXPECT_EQ(total(f, "credit"), "0");
    EXPECT_TRUE(f.cancel_edit_btn->isHidden());
    EXPECT_EQ(f.save_btn->text(), "Lưu chứng từ");
    EXPECT_TRUE(f.toolbar->delete_btn);
    EXPECT_FALSE(f._editing_voucher_id);
    // With no voucher stored yet there is nothing to attach a file to, so the button stays off.
    EXPECT_FALSE(f.attachments_widget->voucher_id);
    EXPECT_FALSE(f.attachments_widget->attach_btn->isEnabled());
    EXPECT_EQ(partner_items(f), QStringList({"(Không có)", "KH001 - Công ty A", "KH002 - Công ty B"}));
    EXPECT_EQ(f.partner_input->currentIndex(), 0);

    // Changing the date leaves the number alone.
    f.date_input->setDate(QDate(2024, 4, 30));
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2405001");

    // A stock, receipt or payment form shows its hint first.
    ui::VoucherFormTab pnk(conn, "PNK", "Phiếu nhập kho");
    ASSERT_TRUE(pnk.hint_label);
    EXPECT_TRUE(pnk.hint_label->text().startsWith("Phiếu này CHỈ ghi định khoản, KHÔNG làm tăng tồn kho."));
}

// Ctrl+S saves and Ctrl+Return adds a line only while the focus is inside
// the form.
TEST_F(VoucherForm, ShortcutsWorkOnlyWithTheFocusInTheForm) {
    prompts.default_answer = true;  // paid from a cash fund that holds nothing: saved all the same
    QWidget window;
    // Created without a parent: adding the form and the line edit to the layout makes the window
    // their owner, so neither is deleted by hand.
    auto* f = new ui::VoucherFormTab(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    auto* outside = new QLineEdit;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(f);
    layout->addWidget(outside);
    window.show();
    window.activateWindow();
    // Keyboard focus, and with it the shortcuts under test, needs an active window. Without this
    // wait the key presses below could miss and the first half would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    set_line(*f, 0, "642", "111", 1000);

    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(outside, Qt::Key_S, Qt::ControlModifier);
    // The line is ready to be saved at this point, so an unchanged row count and an empty prompt
    // record show that both shortcuts were ignored.
    EXPECT_EQ(f->lines_table->rowCount(), 1);
    EXPECT_TRUE(prompts.asked.empty());

    f->description_input->setFocus();
    QTest::keyClick(f->description_input, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(f->lines_table->rowCount(), 2);
    QTest::keyClick(f->description_input, Qt::Key_S, Qt::ControlModifier);
    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ chứng từ PKT2405001.");
}

// Ctrl+Return in a line's note puts the cursor in the new line: what is
// typed next goes there, never over the note.
TEST_F(VoucherForm, ANewLineTakesTheCursor) {
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Column 4 is the note. Its editor exists only while the cell is being edited, so the keys go
    // to whatever widget has the focus.
    f.lines_table->setCurrentCell(0, 4);
    f.lines_table->editItem(f.lines_table->item(0, 4));
    QTest::keyClicks(QApplication::focusWidget(), "Tien dien");
    // One key press has to do two things: store the note being edited and move the focus to the
    // debit account of the new row. The next keys, sent to the focused widget, show both.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(f.lines_table->rowCount(), 2);
    QTest::keyClicks(QApplication::focusWidget(), "642");
    EXPECT_EQ(f.lines_table->item(0, 4)->text(), "Tien dien");
    EXPECT_EQ(qobject_cast<QComboBox*>(f.lines_table->cellWidget(1, 0))->currentText(), "642");
}

// At 1366×768 an amount of the grid reads whole, never "000,000".
TEST_F(VoucherForm, AmountsOfTheGridReadWholeAtTheSmallScreen) {
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    f.resize(1366, 768);
    // Ten digits and three separators make a wide text to fit into the amount column.
    set_line(f, 0, "642", "111", 2000000000);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Lets the pending layout work finish, so the width measured below is the final one.
    QApplication::processEvents();
    ui::AmountBox* box = amount(f, 0);
    EXPECT_EQ(box->text(), "2,000,000,000");
    // Compares with the width of the text in the box's own font, plus 8 pixels. A narrower box
    // would cut digits off and make a large amount look like a small one.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 8);
}

TEST_F(VoucherForm, GridListsTotalsAndPartnerDetails) {
    // The accounts and cost items must be set up before the form is built, since it takes its
    // lists at that moment.
    db::exec(conn, "UPDATE accounts SET active=0 WHERE code='1388'");
    db::exec(conn, "INSERT INTO cost_items (code, name) VALUES ('CP02', 'Điện nước'), ('CP01', 'Văn phòng phẩm')");
    db::exec(conn, "INSERT INTO cost_items (code, name, active) VALUES ('CP03', 'Ngừng dùng', 0)");
    const qint64 a = partner("KH001", "Công ty A", "0101234567", "Hà Nội");
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");

    EXPECT_FALSE(f.account_codes.contains("1388"));
    EXPECT_TRUE(f.account_codes.contains("642"));
    QComboBox* debit = combo(f, 0, 0);
    EXPECT_EQ(debit->itemText(0), "");
    // The extra entry is the empty one at the top, which stands for no account.
    EXPECT_EQ(debit->count(), f.account_codes.size() + 1);
    EXPECT_EQ(debit->completer()->caseSensitivity(), Qt::CaseInsensitive);
    QComboBox* cost = combo(f, 0, 3);
    // "(Không có)" and the two active cost items; CP03 is inactive and left out. The order follows
    // the code, so CP01 comes first although it was inserted second.
    ASSERT_EQ(cost->count(), 3);
    EXPECT_EQ(cost->itemText(1), "Văn phòng phẩm");
    // The data behind an entry is the cost item's name, not its code. The name is also what a
    // saved line stores in cost_item.
    EXPECT_EQ(cost->itemData(2).toString(), "Điện nước");

    set_line(f, 0, "642", "111", 1000000);
    set_line(f, 1, "642", "331", 2500000);
    set_line(f, 2, "", "", 0);
    // One amount serves both sides of a line, so the two totals agree: 1,000,000 + 2,500,000.
    EXPECT_EQ(total(f, "debit"), "3,500,000");
    EXPECT_EQ(total(f, "credit"), "3,500,000");
    // The third row has no accounts yet, but its 500 is added all the same. The totals follow the
    // amounts typed, not what could be posted.
    amount(f, 2)->setValue(500);
    EXPECT_EQ(total(f, "credit"), "3,500,500");

    // With no current cell the delete button has no row to act on and removes nothing.
    f.lines_table->setCurrentCell(-1, -1);
    f.del_line_btn->click();
    EXPECT_EQ(f.lines_table->rowCount(), 3);
    // Removes the row of 2,500,000, leaving 1,000,000 + 500.
    f.lines_table->setCurrentCell(1, 4);
    f.del_line_btn->click();
    EXPECT_EQ(total(f, "debit"), "1,000,500");
    // remove_line works on the current row, so the cell is set again before each call. The last
    // row can go too, which leaves an empty grid.
    while (f.lines_table->rowCount() > 0) {
        f.lines_table->setCurrentCell(0, 4);
        f.remove_line();
    }
    EXPECT_EQ(total(f, "debit"), "0");

    f.partner_input->setCurrentIndex(f.partner_input->findData(a));
    EXPECT_EQ(f.partner_tax_code_display->text(), "0101234567");
    EXPECT_EQ(f.partner_address_display->text(), "Hà Nội");
    f.partner_input->setCurrentIndex(0);
    EXPECT_EQ(f.partner_tax_code_display->text(), "");
    EXPECT_EQ(f.partner_address_display->text(), "");
}

// A partner added on the spot is chosen at once (and may fill the line); one
// added elsewhere reaches the combo through the catalogue refresh, which keeps
// the partner chosen.
TEST_F(VoucherForm, PartnersAddedOnTheSpotOrElsewhereReachTheCombo) {
    partner("KH001", "Công ty A");
    QWidget section;  // the refresh visits the forms inside a section
    auto& f = *new ui::VoucherFormTab(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    f.setParent(&section);
    // Brings the form into line with the catalogue once before the partners below are added.
    ui::refresh_all_catalogs(&section, conn);
    // Posted after the form was built, yet it supplies the pair checked below: the history is read
    // when a partner is chosen, not when the form opens.
    post("PKT2404001", "2024-04-01", {{"642", "111", 5, {}, {}}});
    {
        // The watcher must exist before the button is clicked, because the dialog is modal and the
        // click returns after it closes. The inner block ends its life before the next watcher
        // starts.
        ModalWatcher watcher([&](QWidget* w) {
            auto* d = qobject_cast<ui::QuickAddPartnerDialog*>(w);
            if (!d) return;
            d->code_input->setText("KH009");
            d->name_input->setText("Hợp tác xã Bình Minh");
            d->address_input->setText("Đà Nẵng");
            d->individual_check->setChecked(true);
            QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        f.add_partner_btn->click();
        EXPECT_EQ(watcher.titles, QStringList({"Thêm mới đối tượng công nợ"}));
    }
    EXPECT_EQ(f.partner_input->currentText(), "KH009 - Hợp tác xã Bình Minh");
    EXPECT_EQ(f.partner_address_display->text(), "Đà Nẵng");
    EXPECT_EQ(line_texts(f, 0).mid(0, 2), QStringList({"642", "111"}));  // the type's usual pair

    {
        // Without a callback the watcher fills nothing in and the dialog is cancelled. The combo
        // must then keep its three entries and its choice.
        ModalWatcher watcher;  // cancelled
        f.add_partner_btn->click();
    }
    EXPECT_EQ(f.partner_input->count(), 3);
    EXPECT_EQ(f.partner_input->currentText(), "KH009 - Hợp tác xã Bình Minh");

    // KH005 sorts ahead of the chosen KH009 and moves it from entry 2 to entry 3. A refresh that
    // kept the index and not the partner would switch to the wrong one.
    partner("KH005", "Công ty C");
    ui::refresh_all_catalogs(&section, conn);
    EXPECT_EQ(partner_items(f),
              QStringList({"(Không có)", "KH001 - Công ty A", "KH005 - Công ty C", "KH009 - Hợp tác xã Bình Minh"}));
    EXPECT_EQ(f.partner_input->currentText(), "KH009 - Hợp tác xã Bình Minh");
}

TEST_F(VoucherForm, SavesAThreeLineVoucherAndResetsForTheNext) {
    prompts.default_answer = true;  // paid from a cash fund that holds nothing: saved all the same
    db::exec(conn, "INSERT INTO cost_items (code, name) VALUES ('CP01', 'Điện nước')");
    const qint64 a = partner("KH001", "Công ty A");
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    int reloads = 0;
    f.on_recent_reload = [&] { ++reloads; };

    // The date moves back to April while the proposed number keeps its "2405". The saved voucher
    // below shows the two side by side.
    f.date_input->setDate(QDate(2024, 4, 30));
    f.partner_input->setCurrentIndex(f.partner_input->findData(a));
    f.description_input->setText("  Phân bổ chi phí tháng 4  ");
    f.invoice_serial_input->setText("C24TAA");  // a serial without a number: no invoice date
    f.contact_person_input->setText("Ông Nam");
    f.due_date_input->setDate(QDate(2024, 6, 15));  // not ticked: no due date
    set_line(f, 0, "642", "111", 1000000, "  tháng 4");
    combo(f, 0, 3)->setCurrentIndex(1);
    set_line(f, 1, "642", "331", 2500000);
    set_line(f, 2, "133", "111", 100000);
    set_line(f, 3, "642", "111", 0);  // passed over without a message
    f.save_btn->click();

    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ chứng từ PKT2405001.");
    EXPECT_EQ(prompts.count("warning"), 0);
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers");
    EXPECT_EQ(v.text("voucher_no"), "PKT2405001");
    EXPECT_EQ(v.text("voucher_date"), "2024-04-30");
    EXPECT_EQ(v.text("voucher_type"), "PKT");
    // The description loses its outer spaces on saving, while the note of the first line is stored
    // with them.
    EXPECT_EQ(v.text("description"), "Phân bổ chi phí tháng 4");
    EXPECT_EQ(v.integer("partner_id"), a);
    EXPECT_EQ(v.text("created_by"), "ketoan1");
    EXPECT_EQ(v.text("invoice_serial"), "C24TAA");
    // Without an invoice number both the number and the invoice date are stored as null, even
    // though the date field always shows a date. The serial is kept by itself.
    EXPECT_TRUE(v.is_null("invoice_no"));
    EXPECT_TRUE(v.is_null("invoice_date"));
    EXPECT_TRUE(v.is_null("due_date"));
    EXPECT_EQ(v.text("contact_person"), "Ông Nam");
    EXPECT_TRUE(v.is_null("transaction_address"));
    const auto lines = db::query(conn, "SELECT * FROM journal_lines ORDER BY id");
    // Four rows were filled in, and the one with a zero amount is not posted.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text("cost_item"), "Điện nước");
    EXPECT_EQ(lines[0].text("note"), "  tháng 4");
    EXPECT_TRUE(lines[1].is_null("cost_item"));
    EXPECT_EQ(lines[2].text("debit_account"), "133");

    // Back to a new voucher: one empty line, the next number, date and partner kept.
    EXPECT_EQ(f.lines_table->rowCount(), 1);
    EXPECT_EQ(line_texts(f, 0), QStringList({"", "", "0", "(Không có)", ""}));
    EXPECT_EQ(total(f, "debit"), "0");
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2405002");
    EXPECT_EQ(f.date_input->date(), QDate(2024, 4, 30));
    EXPECT_EQ(f.partner_input->currentData().toLongLong(), a);
    EXPECT_EQ(f.description_input->text(), "");
    EXPECT_EQ(f.contact_person_input->text(), "");
    EXPECT_EQ(f.invoice_serial_input->text(), "");
    // The form already stands on the next voucher, but the attachments stay bound to the one just
    // saved, so its files can still be added.
    EXPECT_EQ(f.attachments_widget->voucher_id, v.integer("id"));
    EXPECT_TRUE(f.attachments_widget->attach_btn->isEnabled());
    // One save calls the reload callback once, so the list of recent vouchers is not rebuilt for
    // nothing.
    EXPECT_EQ(reloads, 1);

    // With an invoice number and a ticked due date both dates are stored.
    set_line(f, 0, "642", "111", 5);
    f.invoice_no_input->setText("0001234");
    f.invoice_date_input->setDate(QDate(2024, 4, 29));
    f.has_due_date_check->setChecked(true);
    // Fires the shortcut's signal directly, which needs neither a visible window nor the focus.
    f.shortcut_save->activated();
    const auto second = *db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no='PKT2405002'");
    EXPECT_EQ(second.text("invoice_no"), "0001234");
    EXPECT_EQ(second.text("invoice_date"), "2024-04-29");
    // 15 June was set before the first save and outlasted the reset. It is stored now because the
    // box is ticked.
    EXPECT_EQ(second.text("due_date"), "2024-06-15");
    EXPECT_EQ(second.text("description"), "");
}

// Before it saves, the form asks where a VAT line's rate does not give its
// VAT (8 % of 4,000,000 typed 400,000), and where the supplier's invoice
// stands in the books already on a voucher of another kind; each "no"
// writes nothing and keeps the form as typed.
TEST_F(VoucherForm, AMisfitRateAndAnInvoiceEnteredBeforeAreAskedAbout) {
    const qint64 s = partner("NCC01", "Nhà cung cấp S");
    voucher_approval::VoucherExtras invoice;
    invoice.invoice_no = "0000501";
    invoice.invoice_serial = "1C24TNN";
    // The earlier entry is a PC voucher, a different kind from the form's own, with the same
    // supplier and serial and the number written as "0000501".
    post("PC001", "2024-04-20", {{"6422", "111", 4000000}, {"1331", "111", 400000}}, std::nullopt, s, "PC", invoice);
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    f.partner_input->setCurrentIndex(f.partner_input->findData(s));
    // Typed without the leading zeros of "0000501". The question below must still recognise it as
    // the same invoice.
    f.invoice_no_input->setText("501");
    f.invoice_serial_input->setText("1C24TNN");
    set_line(f, 0, "6422", "331", 4000000);
    set_line(f, 1, "1331", "331", 400000);
    auto* rate = combo(f, 1, 5);
    trading_tab::show_rate_text(rate, QString("8"));
    // Qt sends activated when the user picks an entry, not when code sets one, so the test sends
    // it to count as a choice.
    emit rate->activated(rate->currentIndex());
    const qint64 before = count("SELECT COUNT(*) FROM vouchers");

    // Answers are queued and taken in the order asked, so they have to be set before the save that
    // needs them.
    prompts.answer(false);
    f.save_btn->click();
    expect_prompt("question", "Thuế suất không khớp tiền thuế",
                  "Dòng 2: thuế suất 8% trên giá trị chưa thuế 4,000,000 là 320,000 đồng, dòng ghi 400,000 đồng.\n\n"
                  "Bảng kê hóa đơn GTGT và tờ khai sẽ ghi đúng thuế suất, giá trị chưa thuế và tiền thuế như đã nhập. "
                  "Hãy kiểm tra lại với hóa đơn. Vẫn lưu chứng từ?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), before);

    // "Yes" gets past the rate question and reaches the second one about the invoice, which "Hủy"
    // then turns down. The rate is asked about again because the first refusal stored nothing.
    prompts.answer(true);
    prompts.answer(QString("Hủy"));
    f.save_btn->click();
    const auto asked = prompts.last("choose");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, "Hóa đơn có thể đã được nhập trước đó");
    EXPECT_EQ(asked->text,
              "Hóa đơn số 501 - Ký hiệu 1C24TNN của nhà cung cấp này đã được ghi ở chứng từ PC001 (ngày 20/04/2024) "
              "trước đó.\n\nNếu tiếp tục, phần mềm sẽ lập THÊM 1 chứng từ mới - có thể gây trùng số liệu. Bạn có chắc "
              "chắn muốn tiếp tục?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), before);
    EXPECT_EQ(f.invoice_no_input->text(), "501");

    prompts.answer(true);
    prompts.answer(QString("Vẫn tiếp tục"));
    f.save_btn->click();
    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ chứng từ PKT2405001.");
    // The rate and the VAT are stored as typed, 8 and 400,000. Agreeing to the question does not
    // recalculate either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vat_invoices WHERE rate = '8' AND vat = 400000"), 1);
}

// The checks run in order, each under its title, and a refusal writes nothing
// and leaves the form as typed.
TEST_F(VoucherForm, RefusalsComeInOrderWithTheirTitles) {
    prompts.default_answer = true;  // paid from a cash fund that holds nothing: saved all the same
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    // The cases share one form and run in order: a fill changes only part of what the previous
    // case left behind. Moving or dropping a case changes what the later ones test.
    struct Case {
        const char* name;
        std::function<void()> fill;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"empty grid and empty number",
         [&] {
             // Leaves the number blank as well. It stays blank until the lock case, so the cases
             // in between show that lines and accounts are checked before the number.
             f.lines_table->setRowCount(0);
             f.voucher_no_input->setText("  ");
         },
         "Thiếu dữ liệu", "Vui lòng nhập ít nhất một định khoản hợp lệ."},
        {"an amount without a credit account", [&] { set_line(f, 0, "642", "", 1000); }, "Thiếu dữ liệu",
         "Dòng 1 có số tiền 1,000 nhưng chưa có tài khoản Có. Hãy nhập tài khoản hoặc xóa số tiền của dòng."},
        {"unknown account after a valid line, empty number",
         [&] {
             set_line(f, 0, "642", "111", 1000);
             set_line(f, 1, "999", "111", 10);
         },
         "Lỗi", "Tài khoản không tồn tại: 999 hoặc 111"},
        {"a typed code that is not in the list", [&] { set_line(f, 1, "642", "111a", 10); }, "Lỗi",
         "Tài khoản không tồn tại: 642 hoặc 111a"},
        {"empty number", [&] { set_line(f, 1, "642", "111", 10); }, "Thiếu dữ liệu", "Vui lòng nhập số chứng từ."},
        {"the lock date",
         [&] {
             // Gives a valid number at last, so the check of the date is reached. 30 April is the
             // lock date itself, and that day still counts as locked.
             f.voucher_no_input->setText("PKT2405001");
             db::set_locked_until(conn, "2024-04-30");
             f.date_input->setDate(QDate(2024, 4, 30));
         },
         "Kỳ đã khóa sổ",
         "Ngày chứng từ 30/04/2024 nằm trong kỳ đã khóa sổ. Vui lòng chọn ngày khác hoặc mở khóa sổ trước."},
        {"a payable without its partner",
         [&] {
             // 1 May is the first day after the lock, so the date passes and the missing partner
             // of account 331 is what stops the save.
             f.date_input->setDate(QDate(2024, 5, 1));
             set_line(f, 1, "642", "331", 10);
         },
         "Không thể lưu", "Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        c.fill();
        f.save_voucher();
        // Exactly one prompt: the save stops at the first problem and does not list the others.
        EXPECT_EQ(prompts.asked.size(), 1u);
        expect_prompt("warning", QString::fromUtf8(c.title), QString::fromUtf8(c.text));
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    }
    EXPECT_EQ(f.lines_table->rowCount(), 2);

    // The day after the lock is posted.
    prompts.clear();
    // Replaces 331 with 111, so no partner is needed, and the voucher keeps its date of 1 May.
    set_line(f, 1, "642", "111", 10);
    f.save_voucher();
    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ chứng từ PKT2405001.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines"), 2);
}

// A row holding an amount is posted or refused, never passed over: a missing
// account names the row and what it lacks, and nothing is written. Rows
// without an amount stay out of the voucher, whatever accounts they name.
TEST_F(VoucherForm, AnAmountWithoutItsAccountsIsRefusedNotDropped) {
    prompts.default_answer = true;  // paid from a cash fund that holds nothing: saved all the same
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    struct Case {
        const char* debit;
        const char* credit;
        const char* lacks;
    };
    const Case cases[] = {
        {"642", "", "tài khoản Có"},
        {"", "111", "tài khoản Nợ"},
        {"", "", "tài khoản Nợ và tài khoản Có"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lacks);
        prompts.clear();
        // The first row is complete and could be posted by itself. The refusal of the second must
        // hold it back too, or the voucher would lack an amount the user typed.
        set_line(f, 0, "642", "111", 100000);
        set_line(f, 1, c.debit, c.credit, 10000);
        f.save_voucher();
        EXPECT_EQ(prompts.asked.size(), 1u);
        expect_prompt("warning", "Thiếu dữ liệu",
                      QStringLiteral("Dòng 2 có số tiền 10,000 nhưng chưa có %1. Hãy nhập tài khoản hoặc xóa số "
                                     "tiền của dòng.")
                          .arg(QString::fromUtf8(c.lacks)));
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
        // The raw amount, without separators, is still in the row, so the user needs to add only
        // the account.
        EXPECT_EQ(line_texts(f, 1)[2], "10000");  // the form keeps what was typed
    }

    prompts.clear();
    // The three ways a row can lack an amount: no accounts, both accounts, or one of them. None is
    // refused, and only the first row of 100,000 is posted.
    set_line(f, 1, "", "", 0);
    set_line(f, 2, "642", "111", 0);
    set_line(f, 3, "", "111", 0);
    f.save_voucher();
    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ chứng từ PKT2405001.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines"), 1);
    EXPECT_EQ(count("SELECT SUM(amount) FROM journal_lines"), 100000);
}

// Amounts are whole đồng: a dot between groups of three separates thousands
// like a comma; any other text is refused with its row, never read in part.
TEST_F(VoucherForm, TypedAmountsAreReadAsWholeDong) {
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    // The amounts are typed as key presses into a box that has the focus, which needs the form on
    // screen. Setting a value directly would skip the reading of text being tested.
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    struct Case {
        const char* typed;
        bool posted;
    };
    const Case cases[] = {
        {"1.000.000", true}, {"1,000,000", true}, {"250000", true}, {"1.00.0", false}, {"abc", false}, {"1.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        set_line(f, 0, "642", "3388", 0);  // no fund: nothing else asked
        amount(f, 0)->setFocus();
        QTest::keyClicks(amount(f, 0), c.typed);
        f.save_voucher();
        // One prompt for each text, either the success message or the refusal. A second one would
        // mean the reason for the refusal is not the amount alone.
        ASSERT_EQ(prompts.asked.size(), 1u);
        if (c.posted) {
            EXPECT_EQ(prompts.last()->kind, "information");
            continue;
        }
        expect_prompt("warning", "Lỗi",
                      QStringLiteral("Dòng 1: Số tiền \"%1\" không hợp lệ. Hãy nhập số đồng, không có phần lẻ; có "
                                     "thể ngăn cách hàng nghìn bằng dấu chấm hoặc dấu phẩy (ví dụ 1.000.000 hoặc "
                                     "1,000,000).")
                          .arg(QString::fromLatin1(c.typed)));
        EXPECT_EQ(amount(f, 0)->text(), QString::fromLatin1(c.typed));
        // A refusal leaves the text in the box, so it is emptied for the next case. A posted case
        // needs no such step, because saving gives a new empty line.
        amount(f, 0)->clear();
    }
    QStringList posted;
    for (const db::Row& r : db::query(conn, "SELECT amount FROM journal_lines ORDER BY id"))
        posted << numtext::money(r.real("amount"));
    // The dotted and the comma form store the same amount, and none of the refused texts left a
    // line behind.
    EXPECT_EQ(posted, (QStringList{"1,000,000", "1,000,000", "250,000"}));
}

// A proposed number used by another screen meanwhile is replaced by the next
// free one inside the saving unit; a typed number is posted as typed.
// Lines paying out of the cash fund more than it holds on the voucher's day,
// net of what comes back in on the same voucher, are asked about as the cash
// forms ask, once nothing else refuses the voucher: "Không" writes nothing
// and keeps the lines, "Có" posts them. A voucher being corrected is left
// out of the balance it is asked about; one the fund covers asks nothing.
TEST_F(VoucherForm, MoneyOutOfAFundLeftBelowZeroIsAskedAboutAsOnTheCashForms) {
    // The only money in the fund: 1,000,000 received in April, before the day of the vouchers
    // below.
    post("PT2404001", "2024-04-10", {{"1111", "711", 1000000, {}, {}}}, std::nullopt, std::nullopt, "PT");
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    const auto pkt = [this] { return count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PKT'"); };
    // Builds the expected question from three amounts: what the fund holds, what the voucher takes
    // out net, and how far below zero that leaves it.
    const auto fund_question = [](const char* left, const char* paid, const char* below) {
        return QStringLiteral(
                   "Quỹ tiền mặt (TK 1111) ngày 02/05/2024 chỉ còn %1đ, phiếu này chi %2đ: sau phiếu, số dư sẽ ÂM "
                   "%3đ.\n\nHãy kiểm tra lại số tiền và ngày chứng từ. Bạn vẫn muốn lưu phiếu này?")
            .arg(QString::fromLatin1(left), QString::fromLatin1(paid), QString::fromLatin1(below));
    };

    // Covered: nothing asked.
    set_line(f, 0, "6421", "1111", 100000);
    f.save_voucher();
    // 100,000 out of 1,000,000 is covered and leaves 900,000, the balance named in the next
    // questions.
    EXPECT_EQ(prompts.count("question"), 0);
    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ chứng từ PKT2405001.");

    // Out of 1111 go 800,000 + 80,000 + 700,000 = 1,580,000 and 500,000 comes back in, so the
    // voucher takes 1,080,000 net. Against the 900,000 held, that leaves 180,000 below zero.
    set_line(f, 0, "6421", "1111", 800000);
    set_line(f, 1, "1331", "1111", 80000);
    set_line(f, 2, "1111", "711", 500000);
    set_line(f, 3, "6422", "1111", 700000);
    set_line(f, 4, "6422", "331", 100);  // a line the voucher refuses without a partner
    // The refusal comes first, nothing asked.
    f.save_voucher();
    expect_prompt("warning", "Không thể lưu",
                  "Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    EXPECT_EQ(prompts.count("question"), 0);

    // A zero amount takes the row of 331 out of the voucher, so no partner is needed and the
    // question about the fund is reached.
    amount(f, 4)->setValue(0);  // passed over
    // No answer is queued, so the question gets the default, which is No. The count of PKT
    // vouchers therefore stays at 1.
    f.save_voucher();
    expect_prompt("question", "Quỹ không đủ tiền", fund_question("900,000", "1,080,000", "180,000"));
    EXPECT_EQ(pkt(), 1);
    EXPECT_EQ(line_texts(f, 3).mid(0, 3), QStringList({"6422", "1111", "700000"}));

    prompts.answer(true);
    f.save_voucher();
    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ chứng từ PKT2405002.");
    const auto posted = db::query_one(conn, "SELECT id FROM vouchers WHERE voucher_no='PKT2405002'");
    ASSERT_TRUE(posted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines WHERE voucher_id=?", {posted->integer("id")}), 4);

    // Corrected: what it posted is not counted as gone from the fund.
    f.edit_voucher(posted->integer("id"));
    // The first row rises by 50,000, so the net amount becomes 1,130,000. The balance is still
    // 900,000 because the voucher's own earlier lines are left out; counting them would start the
    // sum from -180,000. The shortfall is 230,000.
    amount(f, 0)->setValue(850000);
    prompts.answer(true);
    f.save_voucher();
    EXPECT_EQ(prompts.last("question")->text, fund_question("900,000", "1,130,000", "230,000"));
    expect_prompt("information", "Thành công", "Đã cập nhật chứng từ PKT2405002.");
}

TEST_F(VoucherForm, AProposalTakenMeanwhileGivesTheNextNumber) {
    prompts.default_answer = true;  // paid from a cash fund that holds nothing: saved all the same
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2405001");
    // Takes the proposed number behind the form's back, as a second screen saving first would do.
    post("PKT2405001", "2024-05-02", {{"642", "111", 1, {}, {}}});
    set_line(f, 0, "642", "111", 1000);
    f.save_voucher();
    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ chứng từ PKT2405002.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_no='PKT2405002'"), 1);
    // The next proposal follows the number actually used, PKT2405002, and not the one shown before
    // the save.
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2405003");

    // Changing the text makes it the user's own number. It is then kept although a voucher already
    // has it, so the count below reaches 2.
    f.voucher_no_input->setText("PKT2405001");
    set_line(f, 0, "642", "111", 1000);
    f.save_voucher();
    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ chứng từ PKT2405001.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_no='PKT2405001'"), 2);
}

TEST_F(VoucherForm, EditingLoadsTheVoucherAndSavingReplacesIt) {
    prompts.default_answer = true;  // paid from a cash fund that holds nothing: saved all the same
    db::exec(conn, "INSERT INTO cost_items (code, name) VALUES ('CP01', 'Điện nước')");
    const qint64 a = partner("KH001", "Công ty A");
    voucher_approval::VoucherExtras extras;
    extras.invoice_no = "0000077";
    extras.invoice_serial = "C24TAA";
    extras.invoice_date = "2024-04-20";
    extras.due_date = "2024-05-20";
    extras.contact_person = "Bà Lan";
    extras.transaction_address = "Hải Phòng";
    // The second line names a cost item that is not in the catalogue, to see what loading does
    // with it. The first names one that is.
    const qint64 old_id = post("PKT2404009", "2024-04-21",
                               {{"642", "111", 700000, QStringLiteral("Điện nước"), QStringLiteral("kỳ 1")},
                                {"642", "331", 300000, QStringLiteral("Không còn"), {}}},
                               QStringLiteral("Tiền điện"), a, "PKT", extras);
    // Returns the path under which the file was stored; the record must still point there after
    // the voucher is replaced.
    const QString stored = attachments::attach_file(conn, old_id, source_file("hoadon.pdf"), QStringLiteral("ketoan1"));

    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    int starts = 0;
    f.on_edit_start = [&] { ++starts; };
    f.edit_voucher(old_id);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(f._editing_voucher_id, old_id);
    EXPECT_EQ(f.save_btn->text(), "Cập nhật chứng từ PKT2404009");
    EXPECT_FALSE(f.cancel_edit_btn->isHidden());
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2404009");
    EXPECT_EQ(f.date_input->date(), QDate(2024, 4, 21));
    EXPECT_EQ(f.description_input->text(), "Tiền điện");
    EXPECT_EQ(f.partner_input->currentData().toLongLong(), a);
    EXPECT_EQ(f.invoice_no_input->text(), "0000077");
    EXPECT_EQ(f.invoice_date_input->date(), QDate(2024, 4, 20));
    EXPECT_TRUE(f.has_due_date_check->isChecked());
    EXPECT_EQ(f.due_date_input->date(), QDate(2024, 5, 20));
    EXPECT_EQ(f.transaction_address_input->text(), "Hải Phòng");
    ASSERT_EQ(f.lines_table->rowCount(), 2);
    EXPECT_EQ(line_texts(f, 0), QStringList({"642", "111", "700000", "Điện nước", "kỳ 1"}));
    // "Không còn" is not among the combo's entries, so the row falls back to "(Không có)".
    EXPECT_EQ(line_texts(f, 1), QStringList({"642", "331", "300000", "(Không có)", ""}));
    EXPECT_FALSE(f.attachments_widget->voucher_id);  // loading binds nothing

    amount(f, 1)->setValue(350000);
    f.save_btn->click();
    expect_prompt("information", "Thành công", "Đã cập nhật chứng từ PKT2404009.");
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers");
    // An update removes the old voucher and posts a new one with the same number, so the id
    // changes. Whatever refers to a voucher by id has to be carried over in the same step.
    EXPECT_NE(v.integer("id"), old_id);
    EXPECT_EQ(v.text("voucher_no"), "PKT2404009");
    EXPECT_EQ(v.text("due_date"), "2024-05-20");
    // 700,000 + 350,000. With the old lines still there the sum would be larger.
    EXPECT_EQ(count("SELECT SUM(amount) FROM journal_lines"), 1050000);
    // The attachment record moved to the new voucher; the file stayed.
    const auto records = attachments::list_attachments(conn, v.integer("id"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text("file_path"), stored);
    EXPECT_TRUE(QFile::exists(stored));
    EXPECT_EQ(f.attachments_widget->table->rowCount(), 1);
    EXPECT_FALSE(f._editing_voucher_id);
    EXPECT_EQ(f.save_btn->text(), "Lưu chứng từ");
    EXPECT_TRUE(f.cancel_edit_btn->isHidden());
    // The date belonged to April, but the next number is again one for May: the proposal follows
    // the current month and not the voucher just saved.
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2405001");
}

// A re-post that fails after the old voucher was removed, and a removal that
// is refused, leave the old voucher, its attachments and the editing state.
TEST_F(VoucherForm, AFailedReplacementKeepsTheOldVoucher) {
    prompts.default_answer = true;  // paid from a cash fund that holds nothing: saved all the same
    const qint64 old_id = post("PKT2404009", "2024-04-21", {{"642", "111", 700000, {}, {}}}, QStringLiteral("Cũ"));
    attachments::attach_file(conn, old_id, source_file("a.pdf"), std::nullopt);
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    // Counted after the seeding. A replacement that fails halfway must also take back the audit
    // entries written on the way.
    const qint64 audits = count("SELECT COUNT(*) FROM audit_log");
    // Run after each failure: the same voucher id, amount and attachment, no new audit entry, and
    // the form still editing. The last check matters because a transaction left open would swallow
    // whatever is written next.
    auto expect_old_kept = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {old_id}), 1);
        EXPECT_EQ(count("SELECT amount FROM journal_lines WHERE voucher_id=?", {old_id}), 700000);
        EXPECT_EQ(attachments::list_attachments(conn, old_id).size(), 1u);
        EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), audits);
        EXPECT_EQ(f._editing_voucher_id, old_id);
        EXPECT_EQ(f.save_btn->text(), "Cập nhật chứng từ PKT2404009");
        EXPECT_FALSE(db::in_open_transaction(conn));
    };

    // The account chosen in the form disappears from the chart after the
    // form loaded its list: the database refuses the new line.
    f.edit_voucher(old_id);
    set_line(f, 0, "6421", "111", 800000);
    db::exec(conn, "DELETE FROM accounts WHERE code='6421'");
    f.save_voucher();
    ASSERT_TRUE(prompts.last());
    // "critical" sets an error from the database apart from the form's own refusals, which come as
    // "warning".
    EXPECT_EQ(prompts.last()->kind, "critical");
    expect_old_kept();
    EXPECT_EQ(line_texts(f, 0).mid(0, 3), QStringList({"6421", "111", "800000"}));

    // The old voucher's date was locked meanwhile; the form's date is free.
    db::set_locked_until(conn, "2024-04-30");
    set_line(f, 0, "642", "111", 800000);
    // With a date of its own outside the locked period, the form passes its date check. The
    // refusal then comes from removing the old voucher of 21 April.
    f.date_input->setDate(QDate(2024, 5, 2));
    f.save_voucher();
    expect_prompt("warning", "Không thể cập nhật", "Ngày 21/04/2024 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
    expect_old_kept();
}

TEST_F(VoucherForm, LoadingForEditingTakesWhatTheFormCanShow) {
    const qint64 a = partner("KH001", "Công ty A");
    // An inactive account is not offered in the list, but an old voucher may still use it, and
    // loading has to show it.
    db::exec(conn,
             "INSERT INTO accounts (code, name, parent_code, account_type, active) VALUES "
             "('6429', 'Ngừng dùng', '642', 6, 0)");
    const qint64 bare = post("PKT2404001", "2024-04-01", {{"6429", "111", 5, QStringLiteral("Không có mục"), {}}});
    // Written straight to the table to get a voucher without any lines.
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PKT2404002', "
             "'2024-04-02', 'PKT')");
    const qint64 no_lines = db::last_insert_id(conn);
    const qint64 bad_date =
        post("PKT2404003", "2024-04-03", {{"642", "111", 5, {}, {}}}, QStringLiteral("Ngày hỏng"), a);
    // Day first, while the form reads dates as yyyy-MM-dd. The voucher was posted with a valid
    // date and changed afterwards.
    db::exec(conn, "UPDATE vouchers SET voucher_date='03/04/2024' WHERE id=?", {bad_date});

    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    int reloads = 0;
    f.on_recent_reload = [&] { ++reloads; };
    // The partner and the due date are set by hand first, so the checks after loading show that
    // leftovers of the form do not slip into the loaded voucher.
    f.partner_input->setCurrentIndex(f.partner_input->findData(a));
    f.due_date_input->setDate(QDate(2024, 7, 1));
    f.has_due_date_check->setChecked(true);

    f.edit_voucher(bare);
    EXPECT_EQ(f.partner_input->currentIndex(), 0);  // no partner: "(Không có)"
    EXPECT_FALSE(f.has_due_date_check->isChecked());
    // A voucher without a due date only unticks the box. The date field keeps its old value, which
    // is not stored while the box is empty.
    EXPECT_EQ(f.due_date_input->date(), QDate(2024, 7, 1));
    EXPECT_EQ(f.invoice_date_input->date(), QDate(2024, 5, 2));
    // The inactive account 6429 is shown as stored, while the unknown cost item turns into "(Không
    // có)".
    EXPECT_EQ(line_texts(f, 0), QStringList({"6429", "111", "5", "(Không có)", ""}));

    f.edit_voucher(no_lines);
    EXPECT_EQ(f._editing_voucher_id, no_lines);
    // A voucher without lines still gives one empty row to type into.
    EXPECT_EQ(f.lines_table->rowCount(), 1);
    EXPECT_EQ(line_texts(f, 0), QStringList({"", "", "0", "(Không có)", ""}));

    prompts.clear();
    f.edit_voucher(bad_date);
    expect_prompt("warning", "Không thể sửa",
                  "Ngày chứng từ '03/04/2024' của chứng từ không phải ngày hợp lệ (yyyy-MM-dd), nên không thể nạp "
                  "chứng từ vào form. Hãy sửa dữ liệu của chứng từ trước.");
    // The date is checked before anything is filled in, so the form stays with the voucher loaded
    // earlier and does not end up with a mix of two.
    EXPECT_EQ(f._editing_voucher_id, no_lines);
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2404002");

    f.edit_voucher(4242);
    expect_prompt("warning", "Không tìm thấy", "Chứng từ không còn tồn tại (có thể đã bị xóa).");
    // The missing voucher triggers one reload, since the list that offered it is out of date. The
    // refused date triggers none.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(f._editing_voucher_id, no_lines);

    // Leaving the editing state keeps the date and the partner, gives a fresh number.
    f.cancel_edit_btn->click();
    EXPECT_FALSE(f._editing_voucher_id);
    EXPECT_EQ(f.date_input->date(), QDate(2024, 4, 2));
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2405001");
    EXPECT_EQ(f.save_btn->text(), "Lưu chứng từ");
    EXPECT_TRUE(f.cancel_edit_btn->isHidden());
}

TEST_F(VoucherForm, CopyTakesDescriptionPartnerAndLinesFromThePickedVoucher) {
    const qint64 a = partner("KH001", "Công ty A");
    post("PKT2404001", "2024-04-01", {{"642", "111", 1200000, {}, QStringLiteral("tháng 4")}},
         QStringLiteral("Tiền internet"), a);
    // A voucher with a description but no lines. It is listed like the others and refused when
    // picked.
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) VALUES ('PKT2404002', "
             "'2024-04-02', 'PKT', 'Trống')");
    // Of another type, so it must not appear in the list of a PKT form.
    post("PT2404001", "2024-04-03", {{"111", "131", 5, {}, {}}}, std::nullopt, std::nullopt, "PT");

    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    f.invoice_no_input->setText("HD9");
    QStringList listed;
    int pick = -1;  // the row to pick; -1 cancels
    // One watcher serves the three openings below. It reads pick by reference, so changing the
    // variable before a click decides which row is taken, and returning early leaves the dialog to
    // be cancelled.
    ModalWatcher watcher([&](QWidget* w) {
        auto* picker = qobject_cast<ui::PickVoucherDialog*>(w);
        if (!picker) return;
        listed.clear();
        for (int r = 0; r < picker->table->rowCount(); ++r) listed << picker->table->item(r, 0)->text();
        if (pick < 0) return;
        picker->table->setCurrentCell(pick, 0);
        picker->accept();
    });

    f.copy_btn->click();                                           // cancelled
    EXPECT_EQ(listed, QStringList({"PKT2404002", "PKT2404001"}));  // this type, newest first
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(line_texts(f, 0), QStringList({"", "", "0", "(Không có)", ""}));

    pick = 0;
    f.copy_from_existing();
    expect_prompt("warning", "Không có dữ liệu", "Chứng từ này không có định khoản để sao chép.");
    // The description "Trống" of the refused voucher must not have been copied either: the lines
    // are checked before any field changes.
    EXPECT_EQ(f.description_input->text(), "");

    pick = 1;
    f.copy_from_existing();
    expect_prompt("information", "Đã sao chép",
                  "Đã sao chép định khoản từ chứng từ đã chọn. Vui lòng kiểm tra lại ngày, số tiền trước khi lưu.");
    EXPECT_EQ(f.description_input->text(), "Tiền internet");
    EXPECT_EQ(f.partner_input->currentData().toLongLong(), a);
    ASSERT_EQ(f.lines_table->rowCount(), 1);
    EXPECT_EQ(line_texts(f, 0), QStringList({"642", "111", "1200000", "(Không có)", "tháng 4"}));
    // A copy is a new voucher: the number, the date and the invoice number already in the form
    // stay, and the form does not enter the editing state.
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2405001");
    EXPECT_EQ(f.invoice_no_input->text(), "HD9");
    EXPECT_EQ(f.date_input->date(), QDate(2024, 5, 2));
    EXPECT_FALSE(f._editing_voucher_id);
}

TEST_F(VoucherForm, ViewAndDelete) {
    // The dates matter: locking 1 April later catches this voucher and leaves the one of 2 April
    // free to delete.
    const qint64 v1 = post("PKT2404001", "2024-04-01", {{"642", "111", 5, {}, {}}});
    const qint64 v2 = post("PKT2404002", "2024-04-02", {{"642", "111", 6, {}, {}}});
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    int reloads = 0;
    f.on_recent_reload = [&] { ++reloads; };

    {
        ModalWatcher watcher;
        f.view_voucher(v1);
        EXPECT_EQ(watcher.titles, QStringList({"Chi tiết chứng từ"}));
    }

    // Nothing is loaded, so the button has no voucher to act on and explains how to load one.
    f.toolbar->delete_btn->click();
    expect_prompt("information", "Chưa có phiếu để xóa",
                  "Hãy bấm 'Sửa' ở danh sách bên dưới để nạp 1 chứng từ vào form trước.");

    // Not confirmed (the default answer is No): nothing happens.
    f.delete_voucher(v1, "PKT2404001");
    expect_prompt("question", "Xác nhận xóa",
                  "Xóa hẳn chứng từ 'PKT2404001'? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần nhập lại.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 2);

    // Refused before any question: the voucher lies in the locked period.
    f.edit_voucher(v1);
    db::set_locked_until(conn, "2024-04-01");
    // The record still holds the question asked before, so the check compares counts and does not
    // look for zero.
    const int questions = prompts.count("question");
    f.toolbar->delete_btn->click();
    expect_prompt("warning", "Không thể xóa", "Ngày 01/04/2024 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
    EXPECT_EQ(prompts.count("question"), questions);
    EXPECT_EQ(f._editing_voucher_id, v1);
    EXPECT_EQ(reloads, 0);

    // Deleting another voucher keeps the loaded one.
    prompts.answer(true);
    // Dated 2 April, one day after the lock, so it can be deleted while the loaded voucher cannot.
    f.delete_voucher(v2, "PKT2404002");
    expect_prompt("information", "Đã xóa", "Đã xóa chứng từ 'PKT2404002'. Bạn có thể nhập lại.");
    EXPECT_EQ(f._editing_voucher_id, v1);
    EXPECT_EQ(reloads, 1);

    // Deleting the loaded voucher from the toolbar clears the form.
    db::set_locked_until(conn, "");
    // The lock was lifted just before, so the refused deletion of the same voucher now goes
    // through.
    prompts.answer(true);
    f.toolbar->delete_btn->click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_FALSE(f._editing_voucher_id);
    EXPECT_EQ(f.voucher_no_input->text(), "PKT2405001");
    EXPECT_EQ(reloads, 2);

    // A loaded voucher deleted elsewhere: the toolbar only clears the form.
    const qint64 v3 = post("PKT2404003", "2024-04-03", {{"642", "111", 7, {}, {}}});
    f.edit_voucher(v3);
    // Deletes the voucher without the form knowing, so the form still holds an id that no longer
    // exists.
    stock_guard::delete_voucher(conn, v3);
    prompts.clear();
    f.toolbar->delete_btn->click();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(f._editing_voucher_id);
    // No question was asked, but the list is reloaded all the same because it still shows the
    // deleted voucher.
    EXPECT_EQ(reloads, 3);
}

// A half of a debt offset between two partner records is not loaded for
// editing (saving it alone would leave 3388 holding what belongs to no
// partner); deleting it deletes both halves.
TEST_F(VoucherForm, AHalfOfADebtOffsetIsNotEditedAloneAndGoesWithTheOther) {
    const qint64 customer = partner("KH01", "An");
    const qint64 supplier = partner("NCC01", "An NCC");
    // The customer owes 10,000,000 and the supplier is owed 8,000,000 on the next line, so an
    // offset of 6,000,000 fits within both.
    post("PKT2404001", "2024-04-01", {{"131", "511", 10000000, {}, {}}}, std::nullopt, customer);
    post("PKT2404002", "2024-04-01", {{"156", "331", 8000000, {}, {}}}, std::nullopt, supplier);
    // Posts two vouchers, one for each partner, which meet in account 3388. The id returned is
    // that of PKT2404003; its other half is PKT2404003-B.
    const qint64 first = debt_offset::post_offset(conn, "2024-04-05", "PKT2404003", customer, supplier, 6000000);
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    f.edit_voucher(first);
    expect_prompt("warning", "Không thể sửa",
                  "Chứng từ này là một nửa của bút toán bù trừ công nợ giữa hai đối tượng, cùng với chứng từ "
                  "PKT2404003-B: sửa, bỏ duyệt hay hủy riêng một nửa sẽ để TK 3388 giữ một khoản không thuộc đối "
                  "tượng nào. Hãy xóa chứng từ này (chứng từ PKT2404003-B được xóa cùng) rồi lập lại bút toán bù trừ.");
    EXPECT_FALSE(f._editing_voucher_id);

    f.delete_voucher(first, "PKT2404003");
    // This question gets the default answer, No, so both halves are still there for the second
    // attempt. It names the other half because the user picked only one.
    expect_prompt("question", "Xác nhận xóa",
                  "Xóa hẳn chứng từ 'PKT2404003' cùng chứng từ đi kèm PKT2404003-B? Thao tác này KHÔNG THỂ HOÀN TÁC - "
                  "dùng khi lập sai cần nhập lại.");
    prompts.answer(true);
    f.delete_voucher(first, "PKT2404003");
    expect_prompt("information", "Đã xóa", "Đã xóa chứng từ 'PKT2404003'. Bạn có thể nhập lại.");
    // The pattern covers both numbers, so a half left behind would be counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_no LIKE 'PKT2404003%'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines WHERE '3388' IN (debit_account, credit_account)"), 0);
}

// ---------------------------------------------------------------- suggestions

class VoucherSuggestions : public VoucherForm {
protected:
    // The base set-up comes first. The history here feeds every suggestion test, so an extra
    // voucher can change which pair is the most used.
    void SetUp() override {
        VoucherForm::SetUp();
        a = partner("KH001", "Công ty A");
        b = partner("KH002", "Công ty B");
        // A: 642/331 twice (latest description "Phí dịch vụ A"); the type as a
        // whole: 642/111 three times, ties broken by date; "000" never counts.
        post("PKT2404001", "2024-04-01", {{"642", "331", 1, {}, {}}}, QStringLiteral("Phí cũ"), a);
        post("PKT2404002", "2024-04-10", {{"642", "331", 1, {}, {}}}, QStringLiteral("Phí dịch vụ A"), a);
        // Two lines in one voucher count twice. With PKT2404005 that makes three uses of 642/111,
        // against two of 642/331.
        post("PKT2404003", "2024-04-03", {{"642", "111", 1, {}, {}}, {"642", "111", 1, {}, {}}});
        post("PKT2404004", "2024-04-04", {{"6421", "111", 1, {}, {}}});
        // The pair 131/000 has four lines, more than any other. If lines with "000" counted, it
        // would be the suggestion for the type.
        post("SD2401", "2024-01-01",
             {{"131", "000", 1, {}, {}},
              {"131", "000", 1, {}, {}},
              {"131", "000", 1, {}, {}},
              {"131", "000", 1, {}, {}}},
             std::nullopt, std::nullopt, "PKT");
        // The only voucher of partner B, so B's own history is 642/111.
        post("PKT2404005", "2024-04-05", {{"642", "111", 1, {}, {}}}, QStringLiteral("Chung"), b);
    }
    // No id means the first entry, "(Không có)". Qt reports a change only when the index really
    // changes, so choosing the entry already selected triggers nothing.
    void choose(ui::VoucherFormTab& f, std::optional<qint64> id) {
        f.partner_input->setCurrentIndex(id ? f.partner_input->findData(*id) : 0);
    }
    // Leaving an account cell after typing into it.
    static void leave(QComboBox* c, const QString& text) {
        // Setting the text does not count as leaving the cell, so the signal that starts the
        // suggestion is sent by hand.
        c->setCurrentText(text);
        emit c->lineEdit()->editingFinished();
    }
    qint64 a = 0, b = 0;
};

TEST_F(VoucherSuggestions, ChoosingAPartnerFillsTheUsualPair) {
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    choose(f, a);
    // A used 642/331 twice, so that pair wins over the 642/111 common to the type. Only the
    // accounts are filled; the amount stays 0.
    EXPECT_EQ(line_texts(f, 0).mid(0, 3), QStringList({"642", "331", "0"}));
    EXPECT_EQ(combo(f, 0, 0)->toolTip(), "Gợi ý tự động theo lịch sử (đối tượng này thường dùng). Bạn có thể đổi.");
    EXPECT_EQ(combo(f, 0, 1)->toolTip(), "Gợi ý tự động theo lịch sử (đối tượng này thường dùng). Bạn có thể đổi.");
    // Taken from the later voucher of 10 April and not from "Phí cũ" of 1 April.
    EXPECT_EQ(f.description_input->text(), "Phí dịch vụ A");

    // A partner without history of the type: the type's pair, description kept.
    const qint64 fresh = partner("KH003", "Mới");
    // A second form is needed because the first line of f is no longer empty. It is built after
    // the partner is added, so the combo lists it.
    ui::VoucherFormTab g(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    g.description_input->setText("Đã gõ");
    choose(g, fresh);
    EXPECT_EQ(line_texts(g, 0).mid(0, 2), QStringList({"642", "111"}));
    EXPECT_EQ(combo(g, 0, 1)->toolTip(),
              "Gợi ý tự động theo lịch sử (thường dùng nhất cho loại chứng từ này). Bạn có thể đổi.");
    EXPECT_EQ(g.description_input->text(), "Đã gõ");
}

TEST_F(VoucherSuggestions, NothingIsFilledWhereTheLineIsNotFresh) {
    // prepare brings a new form into a state where nothing may be filled in. who is given the id
    // of A and returns the partner to choose, or nothing for "(Không có)".
    struct Case {
        const char* name;
        std::function<void(ui::VoucherFormTab&)> prepare;
        std::optional<qint64> (*who)(qint64);
    };
    auto partner_a = [](qint64 x) { return std::optional<qint64>(x); };
    auto nobody = [](qint64) { return std::optional<qint64>(); };
    const qint64 of_b = count("SELECT id FROM vouchers WHERE voucher_no='PKT2404005'");
    const Case cases[] = {
        {"an amount typed", [](ui::VoucherFormTab& f) { amount(f, 0)->setValue(10); }, partner_a},
        {"one account entered", [](ui::VoucherFormTab& f) { combo(f, 0, 1)->setCurrentText("111"); }, partner_a},
        {"two lines", [](ui::VoucherFormTab& f) { f.add_line(); }, partner_a},
        {"\"(Không có)\" chosen",
         [](ui::VoucherFormTab& f) {
             // Selects a partner with the signals off, so that going back to "(Không có)" is a
             // real change of index. Without this step choose() would change nothing and the case
             // would pass untested.
             f.partner_input->blockSignals(true);
             f.partner_input->setCurrentIndex(1);
             f.partner_input->blockSignals(false);
         },
         nobody},
        {"editing",
         [of_b](ui::VoucherFormTab& f) {
             // Loads B's voucher and then empties its line and description. The line now looks
             // new, so the editing state is the one thing left to hold the suggestion back.
             f.edit_voucher(of_b);
             combo(f, 0, 0)->setCurrentText("");
             combo(f, 0, 1)->setCurrentText("");
             amount(f, 0)->setValue(0);
             f.description_input->clear();
         },
         partner_a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
        c.prepare(f);
        // Taken after prepare, so the comparison shows what choosing the partner did and nothing
        // else.
        const QStringList before = line_texts(f, 0);
        const QString description = f.description_input->text();
        choose(f, c.who(a));
        EXPECT_EQ(line_texts(f, 0), before);
        EXPECT_EQ(f.description_input->text(), description);
        // A filled-in account carries a tooltip that says so. An empty tooltip shows that no
        // suggestion ran, even one that happened to give the same text.
        EXPECT_EQ(combo(f, 0, 0)->toolTip(), "");
    }
}

// Loading a voucher (for editing or as a copy) never sets a suggestion off,
// though it selects the voucher's partner on a form holding one fresh line.
TEST_F(VoucherSuggestions, LoadingAVoucherSuggestsNothing) {
    const qint64 v = post("PKT2404020", "2024-04-20", {{"6422", "111", 9, {}, {}}}, std::nullopt, a);
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    f.edit_voucher(v);
    // The voucher has no description. A suggestion set off by selecting A would have put "Phí dịch
    // vụ A" here.
    EXPECT_EQ(f.description_input->text(), "");
    EXPECT_EQ(line_texts(f, 0).mid(0, 2), QStringList({"6422", "111"}));
    EXPECT_EQ(combo(f, 0, 0)->toolTip(), "");

    // While editing, choosing another partner or leaving a cell fills nothing.
    f.lines_table->setRowCount(0);
    // Gives the form a single empty line, the state in which a suggestion would normally be made.
    f.add_line();
    choose(f, b);
    leave(combo(f, 0, 0), "642");
    EXPECT_EQ(line_texts(f, 0).mid(0, 2), QStringList({"642", ""}));
    EXPECT_EQ(f.description_input->text(), "");

    // Once the edit is cancelled, suggestions work again.
    f.cancel_edit();
    // Cancelling keeps the partner, so B is still chosen and B's history answers for the
    // counterpart of 642.
    leave(combo(f, 0, 0), "642");
    EXPECT_EQ(combo(f, 0, 1)->currentText(), "111");  // B's own history
}

TEST_F(VoucherSuggestions, LeavingAnAccountCellFillsItsCounterpart) {
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    f.partner_input->blockSignals(true);  // a partner without the entry suggestion
    f.partner_input->setCurrentIndex(f.partner_input->findData(a));
    f.partner_input->blockSignals(false);

    leave(combo(f, 0, 0), "642");
    // A's own history comes first: 642 goes with 331 there, although the type as a whole pairs it
    // with 111 more often.
    EXPECT_EQ(combo(f, 0, 1)->currentText(), "331");
    EXPECT_EQ(combo(f, 0, 1)->toolTip(), "Gợi ý tự động: TK 331 (đối tượng này thường dùng). Bạn có thể đổi.");

    // An amount is already in the row. It stops the suggestion made on choosing a partner, but not
    // the one made on leaving an account cell.
    set_line(f, 1, "", "", 5000);
    leave(combo(f, 1, 1), "111");
    // A has no line with 111 on the credit side, so the search widens to the type: 642 was used
    // three times with it and 6421 once. The other wording of the tooltip shows which source was
    // used.
    EXPECT_EQ(combo(f, 1, 0)->currentText(), "642");
    EXPECT_EQ(combo(f, 1, 0)->toolTip(), "Gợi ý tự động: TK 642 (thường dùng cùng TK này). Bạn có thể đổi.");

    // An unknown code, or a counterpart already filled, changes nothing.
    set_line(f, 2, "", "", 0);
    leave(combo(f, 2, 0), "64x");
    EXPECT_EQ(combo(f, 2, 1)->currentText(), "");
    combo(f, 2, 1)->setCurrentText("112");
    // 642 alone would suggest 331 for A, but the 112 entered by the user stands and gets no
    // tooltip.
    leave(combo(f, 2, 0), "642");
    EXPECT_EQ(combo(f, 2, 1)->currentText(), "112");
    EXPECT_EQ(combo(f, 2, 1)->toolTip(), "");
}

TEST_F(VoucherSuggestions, ADeactivatedAccountIsNeverFilledIn) {
    // Deactivated before the form is built, so 331 is missing from its list although the history
    // still holds it.
    db::exec(conn, "UPDATE accounts SET active=0 WHERE code='331'");
    ui::VoucherFormTab f(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    choose(f, a);  // A's pair holds 331
    // The whole pair is dropped, not just 331, and the form does not fall back to the type's
    // 642/111. The description that goes with the pair is left out too.
    EXPECT_EQ(line_texts(f, 0).mid(0, 2), QStringList({"", ""}));
    EXPECT_EQ(f.description_input->text(), "");
    leave(combo(f, 0, 0), "642");  // A's counter account of 642 is 331 as well
    EXPECT_EQ(combo(f, 0, 1)->currentText(), "");
}

}  // namespace

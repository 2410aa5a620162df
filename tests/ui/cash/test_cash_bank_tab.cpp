// The cash and bank section and the cash count screen, driven through their
// widgets, and the section in the main window.
#include "cash/cash_vouchers.h"
#include "support.h"
#include "ui/cash/cash_bank_tab.h"
#include "ui/cash/cash_bank_voucher_tab.h"
#include "ui/cash/cash_count_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Drives the section's ten sub-pages and the cash count screen through their widgets, on their own
// and inside the main window. Vouchers go straight into the books by SQL, before the section that
// should list them is built, since a standalone page loads when constructed; in the main window a
// page waits until it is first shown. Forms sit at the even indices 0 to 6 and each one's list
// follows at the next index, showing the table that belongs to the form. The count tests reuse
// this fixture and add a screen of their own.
class CashBankSectionTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 1, 15));
        db::set_current_username(conn, "thuquy");
    }
    // Writes a voucher with one journal line past all the form's checks. The number is taken as
    // given, so "PC-1" does not use up a place in the PC2501001 series.
    qint64 voucher(const QString& type, const QString& no, const QString& date, const QString& debit,
                   const QString& credit, double amount) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, ?, ?)",
                 {no, date, type});
        const qint64 id = db::last_insert_id(conn);
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {id, debit, credit, amount});
        return id;
    }
    // Gives null when the page at this index is something else, so the tests assert on it before
    // relying on the type.
    static ui::CashBankVoucherTab* form(const ui::CashBankTab& section, int index) {
        return dynamic_cast<ui::CashBankVoucherTab*>(section.sub_tabs->widget(index));
    }
    // The section in the main window.
    static ui::CashBankTab* section_of(const ui::MainWindow& window) {
        for (QWidget* w : window.nav_widgets)
            if (auto* s = dynamic_cast<ui::CashBankTab*>(w)) return s;
        return nullptr;
    }
    // The counterpart of form(): 1, 3, 5 and 7 hold list pages, other indices give null.
    static ui::CashBankRecentTab* list(const ui::CashBankTab& section, int index) {
        return dynamic_cast<ui::CashBankRecentTab*>(section.sub_tabs->widget(index));
    }

    ui::ScriptedPrompts prompts;
};

TEST_F(CashBankSectionTest, SectionHoldsTheTenPagesInOrder) {
    ui::CashBankTab section(conn);
    const QStringList titles = {"Phiếu thu",
                                "Danh sách phiếu thu",
                                "Phiếu chi",
                                "Danh sách phiếu chi",
                                "Báo có",
                                "Danh sách báo có",
                                "Báo nợ",
                                "Danh sách báo nợ",
                                "Kiểm kê quỹ tiền mặt",
                                "Đối chiếu sao kê ngân hàng"};
    // An ASSERT, because the loop below reads the title of each index up to titles.size().
    ASSERT_EQ(section.sub_tabs->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(section.sub_tabs->tabText(i), titles[i]);
    EXPECT_EQ(section.section_sub_tabs(), section.sub_tabs);
    EXPECT_EQ(section.sub_tabs->currentIndex(), 0);
    for (int i = 0; i < 4; ++i) {
        // The order of VOUCHER_SPECS fixes the page order: spec i has its form at 2i and its list
        // at 2i + 1, so spec 3 (BN) is at 6 and 7.
        const auto& spec = cash_vouchers::VOUCHER_SPECS[static_cast<size_t>(i)];
        ASSERT_TRUE(form(section, 2 * i));
        EXPECT_EQ(form(section, 2 * i)->voucher_type, spec.voucher_type);
        ASSERT_TRUE(list(section, 2 * i + 1));
        EXPECT_EQ(list(section, 2 * i + 1)->voucher_tab, form(section, 2 * i));
        // The form owns the logic but its table lives on the list page. Code that moves or deletes
        // the list page takes the form's table with it.
        EXPECT_EQ(form(section, 2 * i)->table->parentWidget(), list(section, 2 * i + 1));
        // Batch printing is offered for the first two types, PT and PC; the bank lists have a null
        // print_button.
        EXPECT_EQ(list(section, 2 * i + 1)->print_button != nullptr, i < 2) << spec.voucher_type;
    }
    EXPECT_TRUE(dynamic_cast<ui::CashCountTab*>(section.sub_tabs->widget(8)));
}

TEST_F(CashBankSectionTest, EditingFromAListShowsItsOwnForm) {
    voucher("BC", "BC-1", "2025-01-02", "112", "131", 10);
    ui::CashBankTab section(conn);
    // Start on the list page, index 5, so that the jump to the form at index 4 is seen to come
    // from the edit.
    section.sub_tabs->setCurrentIndex(5);
    auto* bank = form(section, 4);
    // The row actions stand outside the table and act on its current row, so a row must be current
    // before the click.
    bank->table->setCurrentCell(0, 0);
    bank->row_actions->button("Sửa")->click();
    EXPECT_EQ(section.sub_tabs->currentIndex(), 4);
    EXPECT_TRUE(bank->_editing_voucher_id);
}

TEST_F(CashBankSectionTest, BatchPrintTakesTheSelectedRowsInSelectionOrder) {
    voucher("PT", "PT-1", "2025-01-01", "111", "131", 10);
    voucher("PT", "PT-2", "2025-01-02", "111", "131", 20);
    ui::CashBankTab section(conn);
    auto* recent = list(section, 1);

    // Nothing is selected yet: the click must end in this one message and not reach the file
    // dialog.
    recent->print_button->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.last()->title, "Chưa chọn phiếu");

    QTableWidget* table = form(section, 0)->table;
    table->selectRow(1);
    // Select without Clear adds row 0 to row 1, which selectRow has already chosen. A plain second
    // selectRow would replace the selection and the proposed name would say 1 and not 2.
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompts.clear();
    recent->print_selected();  // cancelled file dialog: only the name was proposed
    ASSERT_EQ(prompts.count("save_file"), 1);
    EXPECT_EQ(prompts.asked[0].text, "pt_hang_loat_2_phieu.pdf");
}

TEST_F(CashBankSectionTest, CtrlSSavesOnlyTheFormShown) {
    prompts.default_answer = true;  // "yes" to a payment out of an empty fund
    ui::CashBankTab section(conn);
    section.show();
    section.activateWindow();
    // Shortcuts are delivered to the active window, so the key sequence would be lost if sent
    // before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&section));
    // Both forms are filled so that either could be saved. If the hidden receipt form also reacted
    // to the shortcut, a PT voucher would appear.
    for (int i : {0, 2}) {
        form(section, i)->other_account_input->setEditText(i == 0 ? "711" : "642");
        form(section, i)->amount_input->setValue(1000);
    }
    section.sub_tabs->setCurrentIndex(2);
    form(section, 2)->description_input->setFocus();
    QTest::keySequence(&section, QKeySequence(QStringLiteral("Ctrl+S")));
    // GROUP_CONCAT joins the types of all stored vouchers, so plain "PC" proves both the kind and
    // that there is exactly one.
    EXPECT_EQ(db::scalar(conn, "SELECT GROUP_CONCAT(voucher_type) FROM vouchers").toString(), "PC");
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->text, "Đã lưu và ghi sổ PC2501001.");
}

TEST_F(CashBankSectionTest, MainWindowShowsTheSectionAndItsReceiptAndPaymentActions) {
    ui::MainWindow window(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    ui::CashBankTab* section = section_of(window);
    ASSERT_TRUE(section);
    // The payment comes first because the receipt form, at index 0, is current from the start;
    // asked for first, it would prove no switch.
    window.handle_assistant_action("payment");
    EXPECT_EQ(window.home->page_stack->currentWidget(), section);
    EXPECT_EQ(section->sub_tabs->tabText(section->sub_tabs->currentIndex()), "Phiếu chi");
    window.handle_assistant_action("receipt");
    EXPECT_EQ(section->sub_tabs->tabText(section->sub_tabs->currentIndex()), "Phiếu thu");
}

TEST_F(CashBankSectionTest, MainWindowReadsAPagesVouchersOnlyWhenItIsFirstShown) {
    voucher("PC", "PC-1", "2025-01-02", "642", "111", 10);
    ui::MainWindow window(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    ui::CashBankTab* section = section_of(window);
    ASSERT_TRUE(section);
    auto* payment = form(*section, 2);
    // PC-1 is already in the books, so the empty list and the empty number show that building the
    // window has not loaded this page.
    EXPECT_EQ(payment->table->rowCount(), 0);
    EXPECT_EQ(payment->voucher_no_input->text(), "");

    // The list page alone shows the form's list: showing it loads the form.
    window.show();
    window.home->go_to("Kế toán tiền mặt, tiền gửi", "Danh sách phiếu chi");
    ASSERT_EQ(payment->table->rowCount(), 1);
    EXPECT_EQ(payment->table->item(0, 0)->text(), "PC-1");
    EXPECT_EQ(payment->voucher_no_input->text(), "PC2501001");
    EXPECT_EQ(form(*section, 4)->table->rowCount(), 0);  // "Báo có", never shown, read nothing
    EXPECT_EQ(form(*section, 4)->voucher_no_input->text(), "");

    // Built outside the main window, a page loads at once.
    ui::CashBankTab alone(conn);
    EXPECT_EQ(form(alone, 2)->table->rowCount(), 1);
}

// In the main window of a 1024×600 screen the list's actions stand whole in
// view above the list, wherever it scrolls: a click on "Sửa" with a row
// chosen loads that voucher into its form, and never lands on "Xóa".
TEST_F(CashBankSectionTest, TheListsActionsStandInViewAboveItAt1024x600) {
    voucher("PC", "PC-1", "2025-01-02", "642", "111", 10);
    // Dated a day later, PC-2 takes row 0 and PC-1 row 1. The click on row 1 below therefore has
    // to load PC-1, and the default first row would give the wrong number.
    voucher("PC", "PC-2", "2025-01-03", "6422", "111", 20);
    ui::MainWindow window(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    window.resize(1024, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(window.home->go_to("Kế toán tiền mặt, tiền gửi", "Danh sách phiếu chi"));
    ui::CashBankTab* section = section_of(window);
    ASSERT_TRUE(section);
    auto* payment = form(*section, 2);
    ASSERT_EQ(payment->table->rowCount(), 2);
    const QRect shown = window.rect();
    for (const char* text : {"In phiếu", "Xem", "Sửa", "Xóa"}) {
        QPushButton* action = payment->row_actions->button(QString::fromUtf8(text));
        ASSERT_TRUE(action && action->isVisible()) << text;
        // The button's corner is translated into window coordinates so that it can be compared
        // with the window's own rectangle. contains() wants the button entirely inside, not just
        // touching.
        const QRect at(action->mapTo(&window, QPoint(0, 0)), action->size());
        EXPECT_TRUE(shown.contains(at)) << text;
        EXPECT_FALSE(payment->table->isAncestorOf(action)) << text;
    }
    // The list scrolled sideways as far as it goes: the actions stay put.
    QPushButton* edit = payment->row_actions->button("Sửa");
    const QPoint before = edit->mapTo(&window, QPoint(0, 0));
    payment->table->horizontalScrollBar()->setValue(payment->table->horizontalScrollBar()->maximum());
    EXPECT_EQ(edit->mapTo(&window, QPoint(0, 0)), before);

    // visualItemRect is in viewport coordinates, hence the click goes to the viewport and not to
    // the table. Real mouse events are used so that a widget lying over the button would catch the
    // click.
    QTest::mouseClick(payment->table->viewport(), Qt::LeftButton, {},
                      payment->table->visualItemRect(payment->table->item(1, 0)).center());
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(section->sub_tabs->currentIndex(), 2);  // the form shown
    EXPECT_EQ(payment->voucher_no_input->text(), "PC-1");
    EXPECT_EQ(prompts.count("question"), 0);  // no deletion asked
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), 2);
}

// ================================================================ cash count

class CashCountScreenTest : public CashBankSectionTest {
protected:
    // The base SetUp must run first: the screen takes its count date from today and the recorded
    // count carries the user name set there.
    void SetUp() override {
        CashBankSectionTest::SetUp();
        screen = std::make_unique<ui::CashCountTab>(conn);  // built on the fixed day
    }
    // Types a count, saves it and returns the result line. After a refused save that line still
    // holds the previous result, so the text alone does not prove that a count was stored.
    QString record(double actual, const QString& note = QString()) {
        screen->actual_input->setValue(actual);
        screen->note_input->setText(note);
        screen->save_button->click();
        return screen->result_label->text();
    }
    std::unique_ptr<ui::CashCountTab> screen;
};

TEST_F(CashCountScreenTest, ResultLineAndHistoryShowTheVariance) {
    EXPECT_EQ(screen->account_combo->currentData().toString(), "111");
    EXPECT_FALSE(screen->account_combo->isEditable());
    EXPECT_EQ(screen->account_combo->itemText(0).left(6), "111 - ");
    EXPECT_EQ(screen->count_date->date(), QDate(2025, 1, 15));
    // The book balance of 111 takes in its sub-accounts up to the count date: 10,000,000 + 500,000
    // = 10,500,000. The 7 dated a day after the count stays out.
    voucher("PT", "PT-1", "2025-01-10", "1111", "131", 10000000);
    voucher("PT", "PT-2", "2025-01-15", "1112", "131", 500000);
    voucher("PT", "PT-3", "2025-01-16", "1111", "131", 7);  // after the count date

    EXPECT_EQ(record(10450000, "  Thiếu tiền lẻ "),
              "Sổ sách: 10,500,000    Thực tế: 10,450,000    Chênh lệch: THIẾU 50,000");
    EXPECT_EQ(screen->actual_input->value(), 0);
    EXPECT_EQ(screen->note_input->text(), "");
    EXPECT_EQ(screen->account_combo->currentData().toString(), "111");
    ASSERT_EQ(screen->table->rowCount(), 1);
    QStringList cells;
    for (int c = 0; c < 6; ++c) cells << screen->table->item(0, c)->text();
    // The variance is actual less book, 10,450,000 - 10,500,000 = -50,000: signed in the history,
    // but worded as THIẾU with a positive figure in the result line. The note is stored trimmed.
    EXPECT_EQ(cells, QStringList({"15/01/2025", "111", "10,500,000", "10,450,000", "-50,000", "Thiếu tiền lẻ"}));
    EXPECT_EQ(db::scalar(conn, "SELECT counted_by FROM cash_counts").toString(), "thuquy");

    struct Case {
        double actual;
        const char* result;
    };
    // Equal, one đồng over, and nothing in the till. A count of 0 is a valid entry and is recorded
    // like the others, not taken for an empty field.
    const Case cases[] = {
        {10500000, "Sổ sách: 10,500,000. Khớp với thực tế — không chênh lệch."},
        {10500001, "Sổ sách: 10,500,000    Thực tế: 10,500,001    Chênh lệch: THỪA 1"},
        {0, "Sổ sách: 10,500,000    Thực tế: 0    Chênh lệch: THIẾU 10,500,000"},
    };
    for (const Case& c : cases) EXPECT_EQ(record(c.actual), c.result) << c.actual;
    // All four counts share one date and account and all are kept: a later count does not replace
    // an earlier one.
    EXPECT_EQ(screen->table->rowCount(), 4);
    EXPECT_EQ(screen->table->item(0, 3)->text(), "0");  // the latest count first

    // A sub-account counts alone.
    screen->account_combo->setCurrentIndex(screen->account_combo->findData("1112"));
    EXPECT_EQ(record(500000), "Sổ sách: 500,000. Khớp với thực tế — không chênh lệch.");
}

TEST_F(CashCountScreenTest, HistoryCoversTheLast31DaysAndTheYearChangesNothing) {
    // The history spans 31 days with today as the last: 16 December to 15 January. The first date
    // falls a day before it and the last a day after, so of three stored counts one is listed.
    for (const char* date : {"2024-12-15", "2024-12-16", "2025-01-16"}) {
        screen->count_date->setDate(QDate::fromString(date, Qt::ISODate));
        record(1);
        EXPECT_FALSE(screen->result_label->text().isEmpty());
    }
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM cash_counts").toInt(), 3);
    ASSERT_EQ(screen->table->rowCount(), 1);
    EXPECT_EQ(screen->table->item(0, 0)->text(), "16/12/2024");
    screen->set_fiscal_year(2023);
    screen->reload_history();
    EXPECT_EQ(screen->table->rowCount(), 1);
    // Neither the fiscal year nor the reload resets the date, which is still the last one the loop
    // entered.
    EXPECT_EQ(screen->count_date->date(), QDate(2025, 1, 16));
}

TEST_F(CashCountScreenTest, ACountThatCannotBeRecordedLeavesTheScreenAsItWas) {
    // A first successful count gives the screen a result line and a history row, so that the
    // failure below has something to leave untouched.
    record(5);
    const QString shown = screen->result_label->text();
    // A TEMP trigger exists on this connection alone. It makes the insert itself fail, after the
    // input has been accepted, which no typed value could bring about.
    db::exec(conn, "CREATE TEMP TRIGGER fail_count BEFORE INSERT ON cash_counts BEGIN SELECT RAISE(ABORT, 'x'); END");
    screen->actual_input->setValue(7);
    screen->note_input->setText("Ghi chú");
    screen->save_button->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Không thể ghi nhận kiểm kê");
    EXPECT_EQ(screen->result_label->text(), shown);
    EXPECT_EQ(screen->actual_input->value(), 7);
    EXPECT_EQ(screen->note_input->text(), "Ghi chú");
    EXPECT_EQ(screen->table->rowCount(), 1);
    db::exec(conn, "DROP TRIGGER fail_count");

    // No active cash account: an empty combo, nothing stored.
    db::exec(conn, "UPDATE accounts SET active=0 WHERE code LIKE '111%'");
    // A second screen is needed because the first filled its combo while the accounts were active.
    // The trigger is gone by now, so the refusal comes from the missing account.
    ui::CashCountTab without(conn);
    EXPECT_EQ(without.account_combo->count(), 0);
    prompts.clear();
    without.actual_input->setValue(9);
    without.save_button->click();
    EXPECT_EQ(prompts.count("warning"), 1);
    EXPECT_EQ(without.result_label->text(), "");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM cash_counts").toInt(), 1);
}

}  // namespace

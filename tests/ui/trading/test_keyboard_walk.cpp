// A purchase receipt of three lines and a sales invoice typed with the
// keyboard alone, as an accountant types a day's work, saved with Ctrl+S:
// the journal holds what was typed. The same walk with every box entered by
// a click of the mouse instead of Tab, and in the main window of a small
// screen with each figure and date pasted from a spreadsheet, typed again
// over a double-click, and the wheel turned over every box before saving.
#include "core/app_clock.h"
#include "core/numtext.h"
#include "key_typing.h"
#include "support.h"
#include "ui/ledger/voucher_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/stock/inventory_tab.h"
#include "ui/trading/purchase_cost_tab.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/trading/purchase_orders_tab.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/trading/trade_document_tab.h"
#include "ui/trading/trading_returns_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/line_grid.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using testing_support::keys;
using testing_support::paste;
using testing_support::wheel_notch;

// The line edit a click into `box` lands in: the box itself, a combo's or a
// spin box's own.
QLineEdit* edit_of(QWidget* box) {
    if (auto* edit = qobject_cast<QLineEdit*>(box)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->lineEdit();
    return box->findChild<QLineEdit*>();
}

class KeyboardWalk : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        prompts.default_answer = true;  // "yes" to a price far from the last one
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type) VALUES ('NCC01', 'Công ty An', 'supplier'), "
                 "('NCC02', 'Công ty Bình', 'supplier'), ('KH01', 'Tạp hóa Minh', 'customer')");
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút', 'cái', '156'), "
                 "('HH02', 'Vở', 'quyển', '156'), ('HH03', 'Thước', 'cái', '156')");
    }

    // Shows `form` at 1366×768, its window active.
    static void open(QWidget& form) {
        form.resize(1366, 768);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Tab (and only Tab) until the cursor is in `target`.
    static void tab_to(QWidget* target) {
        for (int i = 0; i < 80; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (focus == target || target->isAncestorOf(focus)) return;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        FAIL() << "Tab never reached " << target->metaObject()->className();
    }
    static void type(const QString& text) { keys(QApplication::focusWidget(), text); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // One goods line from its item cell on: item, the default warehouse,
    // quantity, price (typed, or pasted from the cells of a spreadsheet,
    // each with the line break or tab a copied cell ends with), the VAT rate
    // by its first key, then on to the next line with Enter in the last cell.
    // With `wheeled`, each figure typed is followed by notches of the wheel
    // over its box, the cursor still in it, as a hand scrolling to the totals
    // turns it.
    static void goods_line(QTableWidget* table, int row, const QString& item, const QString& qty, const QString& price,
                           Qt::Key vat, bool pasted = false, bool wheeled = false) {
        ASSERT_TRUE(table->cellWidget(row, 0)->isAncestorOf(QApplication::focusWidget()) ||
                    table->cellWidget(row, 0) == QApplication::focusWidget());
        const auto enter = [pasted, wheeled](const QString& figure) {
            if (pasted)
                paste(QApplication::focusWidget(), figure);
            else
                type(figure);
            if (wheeled) turn_the_wheel_in_the_box();
        };
        type(item);
        press(Qt::Key_Tab);  // the warehouse
        press(Qt::Key_Tab);
        enter(qty);
        press(Qt::Key_Tab);
        enter(price);
        press(Qt::Key_Tab);
        press(vat);
        // On through the lot (and the expiry) to the last cell, then Enter.
        for (int i = 0; i < 6; ++i) {
            QWidget* focus = QApplication::focusWidget();
            int column = -1;
            for (int c = 0; c < table->columnCount(); ++c)
                if (table->cellWidget(row, c) &&
                    (table->cellWidget(row, c) == focus || table->cellWidget(row, c)->isAncestorOf(focus)))
                    column = c;
            int last = -1;
            for (int c = 0; c < table->columnCount(); ++c)
                if (QWidget* w = table->cellWidget(row, c); w && !qobject_cast<QAbstractButton*>(w)) last = c;
            if (column == last) break;
            press(Qt::Key_Tab);
        }
        press(Qt::Key_Return);
    }
    // Notches of the wheel down the page with the pointer on the box holding
    // the cursor, the cursor left where typing left it.
    static void turn_the_wheel_in_the_box() {
        // A list a picker left open takes the wheel while it shows.
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        QWidget* focus = QApplication::focusWidget();
        QLineEdit* edit = edit_of(focus);
        const QString typed = edit->text();
        const int at = edit->cursorPosition();
        wheel_notch(focus);
        wheel_notch(focus, -2);
        ASSERT_EQ(QApplication::focusWidget(), focus);
        ASSERT_EQ(edit->text(), typed);
        ASSERT_EQ(edit->cursorPosition(), at);
    }
    // A notch of the wheel, each way, over every box of `form` but the one
    // holding the cursor.
    static void turn_the_wheel_over(QWidget* form) {
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* box : form->findChildren<QWidget*>()) {
            if (!box->isVisible() || box == focus || box->isAncestorOf(focus) ||
                !(qobject_cast<QComboBox*>(box) || qobject_cast<QAbstractSpinBox*>(box)))
                continue;
            wheel_notch(box);
            wheel_notch(box, 1);
        }
        ASSERT_EQ(QApplication::focusWidget(), focus);
    }
    // A click into `box` (at the cursor position `at`, or its middle), as
    // the mouse gives the focus, the event loop run as between two actions
    // of a person.
    static void click(QWidget* box, int at = -1) {
        QLineEdit* edit = edit_of(box);
        if (!edit) {
            QTest::mouseClick(box, Qt::LeftButton);
        } else {
            QTest::mouseClick(edit, Qt::LeftButton, {},
                              at >= 0 ? testing_support::point_of(edit, at) : edit->rect().center());
        }
        QApplication::processEvents();
        // A list of choices opens its list instead.
        ASSERT_TRUE(box == QApplication::focusWidget() || box->isAncestorOf(QApplication::focusWidget()) ||
                    (!edit && QApplication::activePopupWidget()))
            << box->metaObject()->className();
    }
    // One goods line, every cell entered by a click: item, quantity, price
    // (over what the cell suggests), the VAT rate picked from its list by its
    // first key.
    static void clicked_line(QTableWidget* table, int row, const QString& item, const QString& qty,
                             const QString& price, Qt::Key vat) {
        click(table->cellWidget(row, 0));
        type(item);
        click(table->cellWidget(row, 2), 0);
        type(qty);
        click(table->cellWidget(row, 3), 1);
        type(price);
        click(table->cellWidget(row, 4));  // its list opens
        press(vat);
        press(Qt::Key_Return);
        QApplication::processEvents();
    }
    double sum(const char* where) {
        return db::scalar(conn, QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM journal_lines WHERE ") +
                                    QString::fromLatin1(where))
            .toDouble();
    }

    // The receipt of the day's walk is in the books as typed: NCC01 on 5 March,
    // 20 × 1,500,000 at 5 %, 2.5 × 120,000 at 8 %, 1,500 × 45.5 at 10 %.
    void expect_the_receipt() {
        const auto voucher = db::query_one(conn, "SELECT id, voucher_date, partner_id FROM vouchers");
        ASSERT_TRUE(voucher) << (prompts.last() ? prompts.last()->text.toStdString() : "nothing asked");
        EXPECT_EQ(voucher->text("voucher_date"), "2025-03-05");
        EXPECT_EQ(voucher->integer("partner_id"),
                  db::scalar(conn, "SELECT id FROM partners WHERE code='NCC01'").toLongLong());
        EXPECT_EQ(sum("debit_account='156'"), 30000000 + 300000 + 68250);
        EXPECT_EQ(sum("debit_account='1331'"), 1500000 + 24000 + 6825);
        EXPECT_EQ(sum("credit_account='331'"), 30368250 + 1530825);
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves").toInt(), 3);
    }
    // And its invoice: 2 × 2,000,000 at 10 % on 10 March.
    void expect_the_invoice() {
        const auto invoice = db::query_one(conn, "SELECT id, voucher_date FROM vouchers WHERE voucher_type='HDBH'");
        ASSERT_TRUE(invoice) << (prompts.last() ? prompts.last()->text.toStdString() : "nothing asked");
        EXPECT_EQ(invoice->text("voucher_date"), "2025-03-10");
        const QString of_invoice = QStringLiteral(" AND voucher_id=%1").arg(invoice->integer("id"));
        EXPECT_EQ(sum(("credit_account='511'" + of_invoice).toUtf8().constData()), 4000000);
        EXPECT_EQ(sum(("credit_account='3331'" + of_invoice).toUtf8().constData()), 400000);
        EXPECT_EQ(sum(("debit_account='131'" + of_invoice).toUtf8().constData()), 4400000);
    }

    // The day's walk with the keyboard alone, each form saved with Ctrl+S;
    // with `wheeled`, the wheel turned over each date and figure box as soon
    // as it is typed (turn_the_wheel_in_the_box).
    void walk_with_the_keyboard(bool wheeled) {
        ui::PurchaseInTab purchase(conn);
        open(purchase);
        purchase.partner_combo->setFocus(Qt::TabFocusReason);
        type("An");
        tab_to(purchase.date_input);
        type("5/3/2025");
        if (wheeled) turn_the_wheel_in_the_box();
        tab_to(purchase.lines_table->cellWidget(0, 0));
        goods_line(purchase.lines_table, 0, "HH01", "20", "1.500.000", Qt::Key_5, false, wheeled);
        goods_line(purchase.lines_table, 1, "Vở", "2,5", "120.000", Qt::Key_8, false, wheeled);
        goods_line(purchase.lines_table, 2, "hh03", "1.500", "45,5", Qt::Key_1, false, wheeled);
        press(Qt::Key_S, Qt::ControlModifier);
        expect_the_receipt();

        ui::SalesInvoiceTab sales(conn);
        open(sales);
        sales.partner_combo->setFocus(Qt::TabFocusReason);
        type("Minh");
        tab_to(sales.date_input);
        type("10032025");
        if (wheeled) turn_the_wheel_in_the_box();
        tab_to(sales.lines_table->cellWidget(0, 0));
        goods_line(sales.lines_table, 0, "HH01", "2", "2.000.000", Qt::Key_1, false, wheeled);
        press(Qt::Key_S, Qt::ControlModifier);
        expect_the_invoice();
    }

    ui::ScriptedPrompts prompts;
};

}  // namespace

TEST_F(KeyboardWalk, APurchaseReceiptAndASalesInvoiceTypedAndSavedWithCtrlS) { walk_with_the_keyboard(false); }

TEST_F(KeyboardWalk, TheSameWalkWithEveryBoxEnteredByAClick) {
    ui::PurchaseInTab purchase(conn);
    open(purchase);
    click(purchase.partner_combo);
    type("An");
    click(purchase.date_input, 1);  // between the two digits of the day
    type("5/3/2025");
    clicked_line(purchase.lines_table, 0, "HH01", "20", "1.500.000", Qt::Key_5);
    QTest::mouseClick(purchase.add_line_btn, Qt::LeftButton);
    clicked_line(purchase.lines_table, 1, "Vở", "2,5", "120.000", Qt::Key_8);
    QTest::mouseClick(purchase.add_line_btn, Qt::LeftButton);
    clicked_line(purchase.lines_table, 2, "hh03", "1.500", "45,5", Qt::Key_1);
    click(purchase.description_input);
    press(Qt::Key_S, Qt::ControlModifier);

    expect_the_receipt();

    // The invoice's price cell holds the last price when it is clicked: what
    // is typed replaces it.
    ui::SalesInvoiceTab sales(conn);
    open(sales);
    click(sales.partner_combo);
    type("Minh");
    click(sales.date_input, 4);  // inside the month
    type("10032025");
    clicked_line(sales.lines_table, 0, "HH01", "2", "2.000.000", Qt::Key_1);
    press(Qt::Key_S, Qt::ControlModifier);

    expect_the_invoice();
}

// The walk again in the main window of a 1024×600 screen, every figure and
// date pasted from a spreadsheet's cells, each quantity and price then typed
// again over a double-click on it, and a notch of the wheel over every box of
// each form before saving: the journal holds what was pasted and typed.
TEST_F(KeyboardWalk, TheWalkAt1024x600WithEachFigurePastedDoubleClickedAndTheWheelTurnedOverEveryBox) {
    ui::MainWindow window(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    window.resize(1024, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.size(), QSize(1024, 600));
    EXPECT_LE(window.minimumSizeHint().width(), 1024);
    EXPECT_LE(window.minimumSizeHint().height(), 600 - 40);  // with a title bar

    // A form's page opened, its partner and date typed, its lines pasted,
    // the wheel turned over it, then Ctrl+S.
    struct Pasted {
        const char *item, *qty, *price;
        Qt::Key vat;
    };
    const auto walk = [&](auto* form, const char* page, const char* partner, const char* date,
                          const std::vector<Pasted>& lines) {
        ASSERT_TRUE(window.home->go_to(QStringLiteral("Kế toán vật tư, hàng hóa"), QString::fromUtf8(page)));
        ASSERT_TRUE(form && form->isVisible());
        form->partner_combo->setFocus(Qt::TabFocusReason);
        type(QString::fromUtf8(partner));
        tab_to(form->date_input);
        paste(QApplication::focusWidget(), QString::fromUtf8(date));
        tab_to(form->lines_table->cellWidget(0, 0));
        for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
            const Pasted& l = lines[static_cast<size_t>(row)];
            goods_line(form->lines_table, row, QString::fromUtf8(l.item), QString::fromUtf8(l.qty),
                       QString::fromUtf8(l.price), l.vat, true);
        }
        // Each quantity and price typed again over a double-click on one of
        // its characters (a comma where it has one): the whole figure is
        // replaced, never the character alone.
        for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
            const Pasted& l = lines[static_cast<size_t>(row)];
            for (const auto& [column, figure] : {std::pair{2, l.qty}, std::pair{3, l.price}}) {
                QWidget* cell = form->lines_table->cellWidget(row, column);
                form->lines_table->scrollTo(form->lines_table->model()->index(row, column));
                QLineEdit* edit = edit_of(cell);
                const qsizetype comma = edit->text().indexOf(QLatin1Char(','));
                testing_support::double_click(
                    edit, testing_support::point_in_character(edit, comma >= 0 ? static_cast<int>(comma) : 0));
                ASSERT_EQ(edit->selectedText(), edit->text());
                type(QString::fromUtf8(figure).trimmed());
                press(Qt::Key_Tab);
            }
        }
        turn_the_wheel_over(form);
        press(Qt::Key_S, Qt::ControlModifier);
    };
    walk(window.findChild<ui::PurchaseInTab*>(), "Phiếu nhập mua", "An", "05/03/2025\n",
         {{"HH01", "20\n", "1.500.000\r\n", Qt::Key_5},
          {"Vở", "2,5\t", "120.000\n", Qt::Key_8},
          {"hh03", "1.500\r\n", "45,5\n", Qt::Key_1}});
    expect_the_receipt();
    walk(window.findChild<ui::SalesInvoiceTab*>(), "Hoá đơn bán hàng", "Minh", "10/03/2025\r\n",
         {{"HH01", "2\t", "2.000.000\n", Qt::Key_1}});
    expect_the_invoice();
}

// Each date, quantity and price typed, then the wheel turned with the
// pointer resting on it and the cursor still in it (on the year of the date,
// after the figure's last digit), as one turns it to scroll down to the
// totals and the save button: the box keeps what was typed, and the journal
// holds it.
TEST_F(KeyboardWalk, TheWheelTurnedOverTheBoxBeingTypedInChangesNoFigureOrDate) { walk_with_the_keyboard(true); }

// Ctrl+S saves every voucher form holding the focus: an empty form answers
// with its own refusal, which shows the save ran.
TEST_F(KeyboardWalk, CtrlSSavesEveryVoucherForm) {
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> forms[] = {
        {"purchase receipt", [this] { return std::make_unique<ui::PurchaseInTab>(conn); }},
        {"sales invoice", [this] { return std::make_unique<ui::SalesInvoiceTab>(conn); }},
        {"sales return", [this] { return std::make_unique<ui::SalesReturnTab>(conn); }},
        {"purchase return", [this] { return std::make_unique<ui::PurchaseReturnTab>(conn); }},
        {"stock receipt", [this] { return std::make_unique<ui::ImportTab>(conn); }},
        {"internal receipt", [this] { return std::make_unique<ui::InternalReceiptTab>(conn); }},
        {"stock issue", [this] { return std::make_unique<ui::ExportTab>(conn); }},
        {"warehouse transfer", [this] { return std::make_unique<ui::WarehouseTransferTab>(conn); }},
        {"purchase cost", [this] { return std::make_unique<ui::PurchaseCostTab>(conn); }},
    };
    for (const auto& [name, make] : forms) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> form = make();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QWidget* field = form->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        field->setFocus();
        prompts.clear();
        QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(prompts.asked.empty());
    }
}

// Enter in the last entry cell of a line goes on to the next line's first
// cell, adding a line after the last one, on every grid of several lines:
// the accounting voucher's last cell is its grid's own text editor.
TEST_F(KeyboardWalk, EnterInTheLastCellOfALineGoesOnToTheNextLine) {
    struct Grid {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<QTableWidget*(QWidget*)> table;
        bool last_is_item;  // the last entry cell is an item the grid edits
    };
    const Grid grids[] = {
        {"accounting voucher",
         [this] { return std::make_unique<ui::VoucherFormTab>(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)"); },
         [](QWidget* w) { return static_cast<ui::VoucherFormTab*>(w)->lines_table; }, false},
        {"purchase order", [this] { return std::make_unique<ui::TradeDocumentTab>(conn, ui::purchase_order_screen()); },
         [](QWidget* w) { return static_cast<ui::TradeDocumentTab*>(w)->lines_table; }, false},
    };
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.name);
        std::unique_ptr<QWidget> form = g.make();
        QTableWidget* table = g.table(form.get());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_EQ(table->rowCount(), 1);
        // The cursor in the last entry cell of `row`, something typed there.
        const auto in_last_cell = [&](int row) {
            int last = -1;
            for (int c = 0; c < table->columnCount(); ++c) {
                QWidget* w = table->cellWidget(row, c);
                if ((w && !qobject_cast<QAbstractButton*>(w)) || (!w && table->item(row, c))) last = c;
            }
            ASSERT_GE(last, 0);
            if (g.last_is_item) {
                ASSERT_EQ(table->cellWidget(row, last), nullptr);
                table->setCurrentCell(row, last);
                table->editItem(table->item(row, last));
                type("Tien dien");
            } else {
                table->cellWidget(row, last)->setFocus(Qt::TabFocusReason);
            }
        };
        const auto in_first_cell = [&](int row) {
            QWidget* first = table->cellWidget(row, 0);
            return first && (first == QApplication::focusWidget() || first->isAncestorOf(QApplication::focusWidget()));
        };
        in_last_cell(0);
        press(Qt::Key_Return);
        ASSERT_EQ(table->rowCount(), 2);  // a new line after the last
        EXPECT_TRUE(in_first_cell(1));
        if (g.last_is_item) EXPECT_EQ(table->item(0, 4)->text(), "Tien dien");  // what was typed stays

        in_last_cell(0);
        press(Qt::Key_Return);
        EXPECT_EQ(table->rowCount(), 2);  // a line follows: on to it, none added
        EXPECT_TRUE(in_first_cell(1));

        press(Qt::Key_Return, Qt::ControlModifier);  // Ctrl+Return: a new line from anywhere
        EXPECT_EQ(table->rowCount(), 3);
        EXPECT_TRUE(in_first_cell(2));
    }
}

// A cell of any grid entered by Tab, Shift+Tab or a click shows its whole
// text selected: what is typed replaces what it showed (a suggested account,
// price or amount), never joins it.
TEST_F(KeyboardWalk, ACellEnteredByTabOrAClickIsTypedOverInEveryGrid) {
    struct Grid {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<QTableWidget*(QWidget*)> table;
    };
    const Grid grids[] = {
        {"accounting voucher",
         [this] { return std::make_unique<ui::VoucherFormTab>(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)"); },
         [](QWidget* w) { return static_cast<ui::VoucherFormTab*>(w)->lines_table; }},
        {"purchase receipt", [this] { return std::make_unique<ui::PurchaseInTab>(conn); },
         [](QWidget* w) { return static_cast<ui::PurchaseInTab*>(w)->lines_table; }},
        {"sales invoice", [this] { return std::make_unique<ui::SalesInvoiceTab>(conn); },
         [](QWidget* w) { return static_cast<ui::SalesInvoiceTab*>(w)->lines_table; }},
        {"purchase order", [this] { return std::make_unique<ui::TradeDocumentTab>(conn, ui::purchase_order_screen()); },
         [](QWidget* w) { return static_cast<ui::TradeDocumentTab*>(w)->lines_table; }},
    };
    struct Case {
        int grid, column;
        const char *shown, *typed, *read;
    };
    const Case cases[] = {
        {0, 0, "642", "6422", "6422"}, {0, 1, "711", "1111", "1111"},
        {0, 1, "112", "1", "1"},       {0, 2, "5,000", "7000", "7,000"},
        {1, 2, "5", "7", "7"},         {1, 3, "250,000", "1.500.000", "1,500,000"},
        {2, 2, "12", "2", "2"},        {2, 3, "2,000,000", "45,5", "45.5"},
        {3, 1, "5", "20", "20"},       {3, 2, "250,000", "120.000", "120,000"},
    };
    const auto show = [](QWidget* cell, const char* text) {
        if (auto* combo = qobject_cast<QComboBox*>(cell))
            combo->setCurrentText(QString::fromLatin1(text));
        else if (auto* amount = qobject_cast<ui::AmountBox*>(cell))
            amount->setText(QString::fromLatin1(text));
        else
            static_cast<ui::NumberBox*>(cell)->setValue(numtext::parse_figure(QString::fromLatin1(text))->value);
    };
    const auto shown = [](QWidget* cell) {
        if (auto* combo = qobject_cast<QComboBox*>(cell)) return combo->currentText();
        return edit_of(cell)->text();
    };
    enum class Entry { tab, back_tab, click };
    for (const Case& c : cases) {
        for (const Entry entry : {Entry::tab, Entry::back_tab, Entry::click}) {
            const Grid& g = grids[c.grid];
            SCOPED_TRACE(QStringLiteral("%1, column %2, entered by %3")
                             .arg(QLatin1String(g.name))
                             .arg(c.column)
                             .arg(entry == Entry::tab        ? "Tab"
                                  : entry == Entry::back_tab ? "Shift+Tab"
                                                             : "a click")
                             .toStdString());
            std::unique_ptr<QWidget> form = g.make();
            QTableWidget* table = g.table(form.get());
            open(*form);
            QWidget* cell = table->cellWidget(0, c.column);
            show(cell, c.shown);
            if (entry == Entry::click) {
                click(cell);
            } else {
                QWidget* from = table->cellWidget(0, c.column + (entry == Entry::tab ? -1 : 1));
                if (!from) continue;  // nothing stands before the first cell
                from->setFocus(Qt::TabFocusReason);
                press(entry == Entry::tab ? Qt::Key_Tab : Qt::Key_Backtab);
            }
            ASSERT_TRUE(cell == QApplication::focusWidget() || cell->isAncestorOf(QApplication::focusWidget()));
            type(QString::fromLatin1(c.typed));
            press(Qt::Key_Tab);
            EXPECT_EQ(shown(cell), QString::fromLatin1(c.read));
        }
    }

    // Tab out of a line's note goes on to its rate and goods value, and out of
    // them to the next line: its first account, a suggestion standing there,
    // is typed over too.
    ui::VoucherFormTab voucher(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    voucher.show();
    voucher.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&voucher));
    voucher.add_line();
    auto* next = qobject_cast<QComboBox*>(voucher.lines_table->cellWidget(1, 0));
    next->setCurrentText("711");
    voucher.lines_table->setCurrentCell(0, 4);
    voucher.lines_table->editItem(voucher.lines_table->item(0, 4));
    type("Tien dien");
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), voucher.lines_table->cellWidget(0, 5));
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), voucher.lines_table->cellWidget(0, 6));
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), next);
    type("1111");
    press(Qt::Key_Tab);
    EXPECT_EQ(next->currentText(), "1111");
    EXPECT_EQ(voucher.lines_table->item(0, 4)->text(), "Tien dien");
}

// A save takes what is typed in the cell the cursor is still in: the note's
// editor the accounting voucher's grid opened, the last figure of a goods
// line; by Ctrl+S and by the toolbar's button, which takes no focus.
TEST_F(KeyboardWalk, ASaveTakesWhatIsTypedInTheCellStillOpen) {
    const auto item_id = [this] { return db::scalar(conn, "SELECT id FROM items WHERE code='HH01'").toLongLong(); };
    const auto choose_item = [&](QTableWidget* table, int column = 0) {
        auto* combo = qobject_cast<QComboBox*>(table->cellWidget(0, column));
        combo->setCurrentIndex(combo->findData(item_id()));
    };
    const auto figure = [](QTableWidget* table, int column) {
        return static_cast<ui::NumberBox*>(table->cellWidget(0, column));
    };
    struct Form {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        // Fills the form, leaving the cursor in a cell with text typed there.
        std::function<void(QWidget*)> type_into_open_cell;
        std::function<QAbstractButton*(QWidget*)> toolbar_save;
        const char* query;     // what the save stored of the cell's text
        const char* expected;  // and what that is
    };
    const Form forms[] = {
        {"accounting voucher",
         [this] { return std::make_unique<ui::VoucherFormTab>(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)"); },
         [](QWidget* w) {
             auto* f = static_cast<ui::VoucherFormTab*>(w);
             qobject_cast<QComboBox*>(f->lines_table->cellWidget(0, 0))->setCurrentText("642");
             qobject_cast<QComboBox*>(f->lines_table->cellWidget(0, 1))->setCurrentText("1111");
             qobject_cast<ui::AmountBox*>(f->lines_table->cellWidget(0, 2))->setValue(1000);
             f->lines_table->setCurrentCell(0, 4);
             f->lines_table->editItem(f->lines_table->item(0, 4));
             type("Tien dien thang 6");
         },
         [](QWidget* w) { return static_cast<ui::VoucherFormTab*>(w)->toolbar->save_btn; },
         "SELECT note FROM journal_lines", "Tien dien thang 6"},
        {"purchase receipt", [this] { return std::make_unique<ui::PurchaseInTab>(conn); },
         [&](QWidget* w) {
             auto* f = static_cast<ui::PurchaseInTab*>(w);
             f->partner_combo->setCurrentIndex(1);
             choose_item(f->lines_table);
             figure(f->lines_table, 2)->setValue(3);
             figure(f->lines_table, 3)->setFocus(Qt::TabFocusReason);
             type("150.000");
         },
         [](QWidget* w) { return static_cast<ui::PurchaseInTab*>(w)->toolbar->save_btn; },
         "SELECT SUM(amount) FROM journal_lines WHERE debit_account='156'", "450000"},
        {"purchase order", [this] { return std::make_unique<ui::TradeDocumentTab>(conn, ui::purchase_order_screen()); },
         [&](QWidget* w) {
             auto* f = static_cast<ui::TradeDocumentTab*>(w);
             f->partner_combo->setCurrentIndex(1);
             choose_item(f->lines_table);
             figure(f->lines_table, 2)->setValue(1000);
             figure(f->lines_table, 1)->setFocus(Qt::TabFocusReason);
             type("2,5");
         },
         nullptr, "SELECT quantity FROM purchase_order_lines", "2.5"},
    };
    for (const Form& f : forms) {
        for (const bool by_button : {false, true}) {
            if (by_button && !f.toolbar_save) continue;
            SCOPED_TRACE(QStringLiteral("%1 by %2")
                             .arg(QLatin1String(f.name), by_button ? "the button" : "Ctrl+S")
                             .toStdString());
            db::exec(conn, "DELETE FROM vouchers");
            db::exec(conn, "DELETE FROM purchase_orders");
            std::unique_ptr<QWidget> form = f.make();
            open(*form);
            prompts.clear();
            f.type_into_open_cell(form.get());
            if (by_button)
                QTest::mouseClick(f.toolbar_save(form.get()), Qt::LeftButton);
            else
                press(Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(prompts.last("information")) << (prompts.last() ? prompts.last()->text.toStdString() : "");
            EXPECT_EQ(db::scalar(conn, QString::fromLatin1(f.query)).toString(), QString::fromUtf8(f.expected));
        }
    }
}

// Tab goes from one box that takes typing to the next: never to a box that
// only shows (the partner's tax code and address, the totals), never onto a
// grid itself, where typed keys would go nowhere.
TEST_F(KeyboardWalk, TabPassesNoReadOnlyBoxAndEntersTheGridsCells) {
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> forms[] = {
        {"sales return", [this] { return std::make_unique<ui::SalesReturnTab>(conn); }},
        {"purchase return", [this] { return std::make_unique<ui::PurchaseReturnTab>(conn); }},
        {"purchase receipt", [this] { return std::make_unique<ui::PurchaseInTab>(conn); }},
        {"sales invoice", [this] { return std::make_unique<ui::SalesInvoiceTab>(conn); }},
        {"accounting voucher",
         [this] { return std::make_unique<ui::VoucherFormTab>(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)"); }},
    };
    for (const auto& [name, make] : forms) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> form = make();
        open(*form);
        form->findChild<QLineEdit*>()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 40; ++i) {
            press(Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            const auto* edit = qobject_cast<QLineEdit*>(focus);
            EXPECT_FALSE(edit && edit->isReadOnly()) << "Tab " << i + 1 << " reached " << edit->text().toStdString();
            EXPECT_FALSE(qobject_cast<QTableWidget*>(focus) && focus->property(ui::LINE_GRID_PROPERTY).toBool() &&
                         !static_cast<QTableWidget*>(focus)->currentIndex().isValid())
                << "Tab " << i + 1 << " rests on a grid of lines";
        }
    }

    // From the accounting voucher's description straight into its first cell.
    ui::VoucherFormTab voucher(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    voucher.show();
    voucher.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&voucher));
    for (const bool after_a_save : {false, true}) {
        SCOPED_TRACE(after_a_save ? "after a save" : "new");
        if (after_a_save) {
            qobject_cast<QComboBox*>(voucher.lines_table->cellWidget(0, 0))->setCurrentText("642");
            qobject_cast<QComboBox*>(voucher.lines_table->cellWidget(0, 1))->setCurrentText("1111");
            qobject_cast<ui::AmountBox*>(voucher.lines_table->cellWidget(0, 2))->setValue(1000);
            voucher.save_voucher();
            ASSERT_TRUE(prompts.last("information"));
        }
        click(voucher.description_input);
        type("Chi tien");
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), voucher.lines_table->cellWidget(0, 0));
        type("642");
        EXPECT_EQ(qobject_cast<QComboBox*>(voucher.lines_table->cellWidget(0, 0))->currentText(), "642");
    }
}

// A purchase receipt of three lines and a sales invoice typed with the
// keyboard alone, as an accountant types a day's work, saved with Ctrl+S:
// the journal holds what was typed. The same walk with every box entered by
// a click of the mouse instead of Tab.
#include "core/app_clock.h"
#include "key_typing.h"
#include "support.h"
#include "ui/ledger/voucher_tab.h"
#include "ui/stock/inventory_tab.h"
#include "ui/trading/purchase_cost_tab.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/trading/purchase_orders_tab.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/trading/trade_document_tab.h"
#include "ui/trading/trading_returns_tab.h"
#include "ui/widgets/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using testing_support::keys;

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
    // quantity, price, the VAT rate by its first key, then on to the next
    // line with Enter in the last cell.
    static void goods_line(QTableWidget* table, int row, const QString& item, const QString& qty, const QString& price,
                           Qt::Key vat) {
        ASSERT_TRUE(table->cellWidget(row, 0)->isAncestorOf(QApplication::focusWidget()) ||
                    table->cellWidget(row, 0) == QApplication::focusWidget());
        type(item);
        press(Qt::Key_Tab);  // the warehouse
        press(Qt::Key_Tab);
        type(qty);
        press(Qt::Key_Tab);
        type(price);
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

    ui::ScriptedPrompts prompts;
};

}  // namespace

TEST_F(KeyboardWalk, APurchaseReceiptAndASalesInvoiceTypedAndSavedWithCtrlS) {
    ui::PurchaseInTab purchase(conn);
    purchase.resize(1366, 768);
    purchase.show();
    purchase.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&purchase));
    purchase.partner_combo->setFocus(Qt::TabFocusReason);
    type("An");
    tab_to(purchase.date_input);
    type("5/3/2025");
    tab_to(purchase.lines_table->cellWidget(0, 0));
    goods_line(purchase.lines_table, 0, "HH01", "20", "1.500.000", Qt::Key_5);
    goods_line(purchase.lines_table, 1, "Vở", "2,5", "120.000", Qt::Key_8);
    goods_line(purchase.lines_table, 2, "hh03", "1.500", "45,5", Qt::Key_1);
    press(Qt::Key_S, Qt::ControlModifier);

    const auto voucher = db::query_one(conn, "SELECT id, voucher_date, partner_id FROM vouchers");
    ASSERT_TRUE(voucher) << (prompts.last() ? prompts.last()->text.toStdString() : "nothing asked");
    EXPECT_EQ(voucher->text("voucher_date"), "2025-03-05");
    EXPECT_EQ(voucher->integer("partner_id"),
              db::scalar(conn, "SELECT id FROM partners WHERE code='NCC01'").toLongLong());
    // 20 × 1,500,000 at 5 %, 2.5 × 120,000 at 8 %, 1,500 × 45.5 at 10 %.
    EXPECT_EQ(sum("debit_account='156'"), 30000000 + 300000 + 68250);
    EXPECT_EQ(sum("debit_account='1331'"), 1500000 + 24000 + 6825);
    EXPECT_EQ(sum("credit_account='331'"), 30368250 + 1530825);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves").toInt(), 3);

    ui::SalesInvoiceTab sales(conn);
    sales.resize(1366, 768);
    sales.show();
    sales.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sales));
    sales.partner_combo->setFocus(Qt::TabFocusReason);
    type("Minh");
    tab_to(sales.date_input);
    type("10032025");
    tab_to(sales.lines_table->cellWidget(0, 0));
    goods_line(sales.lines_table, 0, "HH01", "2", "2.000.000", Qt::Key_1);
    press(Qt::Key_S, Qt::ControlModifier);

    const auto invoice = db::query_one(conn, "SELECT id, voucher_date FROM vouchers WHERE voucher_type='HDBH'");
    ASSERT_TRUE(invoice) << (prompts.last() ? prompts.last()->text.toStdString() : "nothing asked");
    EXPECT_EQ(invoice->text("voucher_date"), "2025-03-10");
    const QString of_invoice = QStringLiteral(" AND voucher_id=%1").arg(invoice->integer("id"));
    EXPECT_EQ(sum(("credit_account='511'" + of_invoice).toUtf8().constData()), 4000000);
    EXPECT_EQ(sum(("credit_account='3331'" + of_invoice).toUtf8().constData()), 400000);
    EXPECT_EQ(sum(("debit_account='131'" + of_invoice).toUtf8().constData()), 4400000);
}

TEST_F(KeyboardWalk, TheSameWalkWithEveryBoxEnteredByAClick) {
    ui::PurchaseInTab purchase(conn);
    purchase.resize(1366, 768);
    purchase.show();
    purchase.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&purchase));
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

    const auto voucher = db::query_one(conn, "SELECT id, voucher_date, partner_id FROM vouchers");
    ASSERT_TRUE(voucher) << (prompts.last() ? prompts.last()->text.toStdString() : "nothing asked");
    EXPECT_EQ(voucher->text("voucher_date"), "2025-03-05");
    EXPECT_EQ(voucher->integer("partner_id"),
              db::scalar(conn, "SELECT id FROM partners WHERE code='NCC01'").toLongLong());
    EXPECT_EQ(sum("debit_account='156'"), 30000000 + 300000 + 68250);
    EXPECT_EQ(sum("debit_account='1331'"), 1500000 + 24000 + 6825);
    EXPECT_EQ(sum("credit_account='331'"), 30368250 + 1530825);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves").toInt(), 3);

    // The invoice's price cell holds the last price when it is clicked: what
    // is typed replaces it.
    ui::SalesInvoiceTab sales(conn);
    sales.resize(1366, 768);
    sales.show();
    sales.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sales));
    click(sales.partner_combo);
    type("Minh");
    click(sales.date_input, 4);  // inside the month
    type("10032025");
    clicked_line(sales.lines_table, 0, "HH01", "2", "2.000.000", Qt::Key_1);
    press(Qt::Key_S, Qt::ControlModifier);

    const auto invoice = db::query_one(conn, "SELECT id, voucher_date FROM vouchers WHERE voucher_type='HDBH'");
    ASSERT_TRUE(invoice) << (prompts.last() ? prompts.last()->text.toStdString() : "nothing asked");
    EXPECT_EQ(invoice->text("voucher_date"), "2025-03-10");
    const QString of_invoice = QStringLiteral(" AND voucher_id=%1").arg(invoice->integer("id"));
    EXPECT_EQ(sum(("credit_account='511'" + of_invoice).toUtf8().constData()), 4000000);
    EXPECT_EQ(sum(("credit_account='3331'" + of_invoice).toUtf8().constData()), 400000);
    EXPECT_EQ(sum(("debit_account='131'" + of_invoice).toUtf8().constData()), 4400000);
}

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
         [](QWidget* w) { return static_cast<ui::VoucherFormTab*>(w)->lines_table; }, true},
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

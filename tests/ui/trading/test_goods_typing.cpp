// Figures typed into the goods grid of a purchase receipt, and into an
// amount box, are read one way: what is typed is what is posted.
#include "core/app_clock.h"
#include "key_typing.h"
#include "support.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

using testing_support::keys;

// Types figures into the quantity and price cells of a purchase receipt through simulated keys and
// checks what the cells read and what the save posts. The fixture builds a shown, active form with
// a supplier and one chosen item; keys go to the application's focus widget, so the window must be
// active first. One test runs a table of spellings through both cells, the save and a separate
// amount box; the other checks that entering a cell replaces its old figure. The column numbers
// index the grid's cells directly, so their order must match the grid's.
enum { ITEM = 0, WAREHOUSE, QUANTITY, PRICE };

class GoodsTyping : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('NCC01', 'Công ty An', 'supplier')");
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút', 'cái', '156')");
        prompts.default_answer = true;  // a price far from the last one is meant
        form = std::make_unique<ui::PurchaseInTab>(conn);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->partner_combo->setCurrentIndex(1);
        // Every cell lookup below uses row 0, so a line must exist whether or not the form opens
        // with one.
        if (form->lines_table->rowCount() == 0) form->add_line();
        auto* item = cell<QComboBox>(0, ITEM);
        item->setCurrentIndex(item->findData(db::scalar(conn, "SELECT id FROM items").toLongLong()));
    }
    void TearDown() override { form.reset(); }

    // Gives null when the cell holds no widget or one of another type, so W must match the column.
    template <class W>
    W* cell(int row, int column) const {
        return qobject_cast<W*>(form->lines_table->cellWidget(row, column));
    }
    ui::NumberBox* box(int column) const { return cell<ui::NumberBox>(0, column); }
    // Tab from the cell before `column` into it, the keys, Tab out.
    void tab_in_and_type(int column, const QString& typed) {
        // The focus starts one column to the left, so `column` must be at least 1 and its left
        // neighbour must hold a widget that takes focus.
        form->lines_table->cellWidget(0, column - 1)->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), box(column));
        keys(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }

    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::PurchaseInTab> form;
};

}  // namespace

TEST_F(GoodsTyping, EveryFigureFormReadsOneWayInEveryBox) {
    struct Case {
        const char* typed;
        std::optional<double> figure;  // the quantity and price read, none when refused
        std::optional<double> amount;  // what a whole-đồng amount box reads
    };
    // A lone mark before exactly three digits groups, so 1.500 is 1500, while 2.5 keeps its
    // fraction. With both marks the last is the decimal one: 1.500,5 is 1500.5. The amount box
    // refuses those fractions.
    const Case cases[] = {
        {"1.500.000", 1500000, 1500000},
        {"1,500,000", 1500000, 1500000},
        {"1500000", 1500000, 1500000},
        {"1.500", 1500, 1500},
        {"2,5", 2.5, std::nullopt},
        {"2.5", 2.5, std::nullopt},
        {"1.500,5", 1500.5, std::nullopt},
        {"1,500.5", 1500.5, std::nullopt},
        {"1.500.5", std::nullopt, std::nullopt},
        {"1.000,000", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const int column : {QUANTITY, PRICE}) {
            SCOPED_TRACE(column == QUANTITY ? "quantity" : "price");
            // Both cells are reset to good figures, so a refusal can come only from the one typed
            // in.
            box(QUANTITY)->setValue(3);
            box(PRICE)->setValue(7000);  // as a suggested price stands
            tab_in_and_type(column, QString::fromLatin1(c.typed));
            if (c.figure) EXPECT_EQ(box(column)->value(), *c.figure);
            const int before = vouchers();
            // Drops earlier prompts, so a warning found below belongs to this save.
            prompts.clear();
            form->save_btn->click();
            if (c.figure) {
                // Stops here if nothing was saved, as MAX(id) below would then pick an older
                // voucher.
                ASSERT_EQ(vouchers(), before + 1) << (prompts.last() ? prompts.last()->text.toStdString() : "");
                const double goods = db::scalar(conn,
                                                "SELECT SUM(amount) FROM journal_lines WHERE voucher_id=(SELECT "
                                                "MAX(id) FROM vouchers) AND debit_account='156'")
                                         .toDouble();
                // The tolerance leaves room for whole-đồng rounding: a price of 2,5 gives 3 × 2.5
                // = 7.5, and a posted 8 still passes.
                EXPECT_NEAR(goods, column == QUANTITY ? *c.figure * 7000 : 3 * *c.figure, 0.5);
            } else {
                EXPECT_EQ(vouchers(), before);
                ASSERT_TRUE(prompts.last("warning"));
                // The warning must quote the text as typed, not a number made from it.
                EXPECT_TRUE(prompts.last("warning")->text.contains(QString::fromLatin1(c.typed)))
                    << prompts.last("warning")->text.toStdString();
                EXPECT_FALSE(box(column)->toolTip().isEmpty());
            }
            // The next voucher starts from a clean line.
            form->cancel_edit();
            if (form->lines_table->rowCount() == 0) form->add_line();
            auto* item = cell<QComboBox>(0, ITEM);
            item->setCurrentIndex(item->findData(db::scalar(conn, "SELECT id FROM items").toLongLong()));
            form->partner_combo->setCurrentIndex(1);
        }
        ui::AmountBox amount;
        amount.show();
        keys(&amount, QString::fromLatin1(c.typed));
        EXPECT_EQ(amount.readable(), c.amount.has_value());
        if (c.amount) EXPECT_EQ(amount.amount(), *c.amount);
    }
}

TEST_F(GoodsTyping, ACellEnteredByTabOrClickIsTypedOver) {
    box(QUANTITY)->setValue(0);
    box(PRICE)->setValue(250000);  // suggested
    tab_in_and_type(QUANTITY, "20");
    EXPECT_EQ(box(QUANTITY)->value(), 20);  // never 200
    tab_in_and_type(PRICE, "1.500.000");
    EXPECT_EQ(box(PRICE)->value(), 1500000);  // never the suggestion kept
    // A click in the middle of the figure selects it whole too.
    QLineEdit* edit = box(QUANTITY)->findChild<QLineEdit*>();
    // Takes the cursor out of the grid, so the click enters the cell afresh.
    form->partner_combo->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() / 2, edit->height() / 2));
    // Runs events the click left queued before the selection is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->selectedText(), edit->text());
    // The cell shows 20 here, so a 7 that joined it would give 720, 270 or 207.
    keys(edit, "7");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(box(QUANTITY)->value(), 7);
}

// The example screen of docs/architecture.md ("How a screen is built"),
// compiled and driven here exactly as written there.
#include "core/app_clock.h"
#include "core/db.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "support.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/totals_footer.h"
#include "ui/widgets/voucher_toolbar.h"

#include <gtest/gtest.h>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- example (as in the doc)

// The logic the screen calls. In the program it lives in a logic unit under
// src/ (Qt Core only), never in the screen.
namespace off_balance {

// Records off-balance entries through a small screen and drives that screen with simulated typing
// and clicks. A save goes from the toolbar through the guard to _on_save, which parses the amount
// and calls add_entry; after the commit the form is emptied and the table and footer are rebuilt
// from the database. A refusal is thrown as RefusalError at whichever step finds it and reaches
// the user as a warning. Deleting takes the same path, with a question before the write.
qint64 add_entry(db::Connection& conn, const QString& entry_date, double amount, const QString& description) {
    if (amount <= 0) throw RefusalError(QStringLiteral("Số tiền phải lớn hơn 0."));
    // Both refusals come before the transaction is opened, so a refused entry writes nothing.
    db::refuse_locked_date(conn, entry_date);  // "Ngày … nằm trong kỳ đã khóa sổ."
    db::Tx tx(conn);
    db::exec(conn,
             "INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, description) "
             "VALUES ('007', ?, 'N', ?, ?)",
             {entry_date, amount, description});
    // Read straight after the insert on the same connection, before another insert could change
    // it.
    const qint64 id = db::last_insert_id(conn);
    tx.commit();
    return id;
}

void delete_entry(db::Connection& conn, qint64 id) {
    db::Tx tx(conn);
    db::exec(conn, "DELETE FROM off_balance_entries WHERE id = ?", {id});
    tx.commit();
}

}  // namespace off_balance

// The screen: built from the connection, its widgets named as members.
class OffBalanceScreen : public QWidget {
public:
    // The connection is kept by reference, so it must outlive the screen.
    explicit OffBalanceScreen(db::Connection& conn, QWidget* parent = nullptr) : QWidget(parent), conn(conn) {
        // Every action runs through the slot guard: a refusal becomes a warning.
        auto save = [this] { ui::guard(this, QStringLiteral("Không thể lưu"), [this] { _on_save(); }); };
        auto remove = [this] { ui::guard(this, QStringLiteral("Không thể xóa"), [this] { _on_delete(); }); };
        toolbar = new ui::VoucherToolBar([this] { _on_new(); }, save, remove);
        date_input = ui::date_box(app_clock::today());  // dd/MM/yyyy, Vietnamese calendar
        amount_input = new QLineEdit;
        description_input = new QLineEdit;
        table = new QTableWidget(0, 3);
        table->setHorizontalHeaderLabels(
            {QStringLiteral("Ngày"), QStringLiteral("Số tiền"), QStringLiteral("Diễn giải")});
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // The keys "count" and "total" are the ones _reload_body passes to set_value.
        footer = new ui::TotalsFooter({{"count", QStringLiteral("Số dòng")}, {"total", QStringLiteral("Tổng")}}, 2);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(toolbar);
        layout->addWidget(date_input);
        layout->addWidget(amount_input);
        layout->addWidget(description_input);
        layout->addWidget(table);  // column widths: left to the automatic fitting
        layout->addWidget(footer);
        // Comes last because the reload fills the table and the footer, which must exist by then.
        reload();
    }

    // Public reload: the body runs under the safe-reload guard.
    void reload() {
        ui::run_reload(this, [this] { _reload_body(); });
    }

    ui::VoucherToolBar* toolbar;
    QDateEdit* date_input;
    QLineEdit* amount_input;
    QLineEdit* description_input;
    QTableWidget* table;
    ui::TotalsFooter* footer;

private:
    void _reload_body() {
        // With sorting on, setting an item in the sorted column could move the row at once, and
        // the next setItem(r, ...) would write into another entry's row.
        table->setSortingEnabled(false);  // no re-sorting while rows come in
        table->setRowCount(0);
        double total = 0;
        const auto rows = db::query(conn,
                                    "SELECT id, entry_date, amount, description FROM off_balance_entries "
                                    "ORDER BY entry_date, id");
        for (const db::Row& row : rows) {
            const int r = table->rowCount();
            table->insertRow(r);
            QTableWidgetItem* date = ui::date_item(row.text("entry_date"));
            // Qt::UserRole already holds the ISO date, so the id takes the next role. Stored on
            // the item, it moves with the row when the user sorts.
            date->setData(Qt::UserRole + 1, row.integer("id"));  // the record behind the row
            table->setItem(r, 0, date);
            table->setItem(r, 1, ui::money_item(row.real("amount")));
            table->setItem(r, 2, new QTableWidgetItem(row.text("description")));
            total += row.real("amount");
        }
        // Switching sorting on sorts the rows at once by the header's current column, so the
        // query's order need not be the one shown.
        table->setSortingEnabled(true);
        footer->set_value("count", numtext::integer(table->rowCount()));
        footer->set_value("total", numtext::money(total));
    }

    void _on_new() {
        amount_input->clear();
        description_input->clear();
        date_input->setDate(app_clock::today());
    }

    void _on_save() {
        const std::optional<double> amount = numtext::parse_amount(amount_input->text());
        // Text that is no number stops here; a number such as 0 passes and is refused by add_entry
        // instead.
        if (!amount) throw RefusalError(QStringLiteral("Số tiền không hợp lệ."));
        off_balance::add_entry(conn, date_input->date().toString(Qt::ISODate), *amount,
                               description_input->text().trimmed());
        // Reached only once add_entry has returned; when it throws, the typed text stays for the
        // user to correct.
        _on_new();
        reload();  // the entry is committed; a failing reload says so itself
    }

    void _on_delete() {
        // currentRow() is -1 when no row is current, as after a reload that has rebuilt the table.
        const int r = table->currentRow();
        if (r < 0) throw RefusalError(QStringLiteral("Hãy chọn một dòng để xóa."));
        if (!ui::prompts().question(this, QStringLiteral("Xác nhận"), QStringLiteral("Xóa dòng đã chọn?"))) return;
        // The id comes from the item and not from the row number, which says nothing about the
        // record once the table is sorted.
        off_balance::delete_entry(conn, table->item(r, 0)->data(Qt::UserRole + 1).toLongLong());
        reload();
    }

    db::Connection& conn;
};

// ---------------------------------------------------------------- tests

namespace {

class ExampleScreen : public testing_support::DbTest {
protected:
    void SetUp() override {
        // Set before the screen is built, because its constructor puts today's date into the date
        // box.
        app_clock::set_today(QDate(2024, 3, 5));
        screen = std::make_unique<OffBalanceScreen>(conn);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }

    void enter(const QString& amount, const QString& description = QString()) {
        // keyClicks adds to what is there, and a refused amount stays in the field, so it is
        // emptied first.
        screen->amount_input->clear();
        QTest::keyClicks(screen->amount_input, amount);
        screen->description_input->setText(description);  // keyClicks types ASCII only
        QTest::mouseClick(screen->toolbar->save_btn, Qt::LeftButton);
    }
    QLineEdit* footer_box(int slot) {
        auto* grid = qobject_cast<QGridLayout*>(screen->footer->layout());
        // Each value box sits to the right of its label: slot 0 is in column 1, slot 1 in column
        // 3.
        return qobject_cast<QLineEdit*>(grid->itemAtPosition(0, 2 * slot + 1)->widget());
    }
    // Counts in the database itself, so a test can tell a stored entry from one merely shown.
    int stored() { return db::scalar(conn, "SELECT COUNT(*) FROM off_balance_entries").toInt(); }

    ui::ScriptedPrompts prompts;
    // Declared after prompts and therefore destroyed before it, and before the base class's parts.
    std::unique_ptr<OffBalanceScreen> screen;
};

}  // namespace

TEST_F(ExampleScreen, SaveShowsTheRowAndTheTotals) {
    enter("1,500,000", "Hàng giữ hộ");
    enter("9");
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(stored(), 2);
    ASSERT_EQ(screen->table->rowCount(), 2);
    EXPECT_EQ(screen->table->item(0, 0)->text(), "05/03/2024");
    EXPECT_EQ(screen->table->item(0, 0)->data(Qt::UserRole).toString(), "2024-03-05");
    EXPECT_EQ(screen->table->item(0, 1)->text(), "1,500,000");
    EXPECT_EQ(screen->table->item(0, 2)->text(), "Hàng giữ hộ");
    EXPECT_EQ(footer_box(0)->text(), "2");
    // 1,500,000 + 9 from the two saves.
    EXPECT_EQ(footer_box(1)->text(), "1,500,009");
    EXPECT_EQ(screen->amount_input->text(), "");  // the form is empty again

    // A click on the amount header sorts by the amount's value.
    QHeaderView* header = screen->table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    QStringList amounts;
    for (int r = 0; r < 2; ++r) amounts << screen->table->item(r, 1)->text();
    // Sorted as text, "1,500,000" would come before "9"; this order shows that the values are
    // compared.
    EXPECT_EQ(amounts, QStringList({"9", "1,500,000"}));
}

TEST_F(ExampleScreen, RefusalsAreWarningsAndWriteNothing) {
    enter("0");
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Không thể lưu");
    EXPECT_EQ(prompts.last()->text, "Số tiền phải lớn hơn 0.");

    enter("abc");
    EXPECT_EQ(prompts.last()->text, "Số tiền không hợp lệ.");

    // The clock stands at 5 March 2024, so the date in the form falls inside the locked period.
    db::set_locked_until(conn, "2024-03-31");
    enter("100");
    EXPECT_EQ(prompts.last()->text, "Ngày 05/03/2024 nằm trong kỳ đã khóa sổ.");
    // One warning for each refused save: zero, no number, locked date.
    EXPECT_EQ(prompts.count("warning"), 3);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(screen->table->rowCount(), 0);
    EXPECT_EQ(screen->amount_input->text(), "100");  // what the user typed stays
}

TEST_F(ExampleScreen, DeleteAsksFirst) {
    enter("500");
    QTest::mouseClick(screen->toolbar->delete_btn, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->text, "Hãy chọn một dòng để xóa.");

    screen->table->selectRow(0);
    // The answer is set before the click, since the question is asked while the click is being
    // handled.
    prompts.answer(false);
    QTest::mouseClick(screen->toolbar->delete_btn, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->kind, "question");
    EXPECT_EQ(stored(), 1);

    prompts.answer(true);
    QTest::mouseClick(screen->toolbar->delete_btn, Qt::LeftButton);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(screen->table->rowCount(), 0);
    EXPECT_EQ(footer_box(1)->text(), "0");
}

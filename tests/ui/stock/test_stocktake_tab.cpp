/*
 * Drives the stocktake tab through its widgets on a seeded database, and checks the labels and
 * prompts it shows as well as the rows it stores in inventory_counts. The fixture fixes today's
 * date and books two receipts; a test then arranges its own data and calls open(), so that the
 * tab's first load already sees it. A save is a mouse click, whose outcome is read from the
 * scripted prompts, the table and the database.
 */
#include "core/app_clock.h"
#include "stock/inventory.h"
#include "support.h"
#include "ui/stock/stocktake_tab.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// VT01 (kg) with 10 received into KHO001 on 2025-03-05 and 4 into KHO002 on
// 2025-03-20; HH01 without unit and without moves.
class StocktakeTabTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 31));
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('VT01', 'Thép', 'kg', '152'), "
                 "('HH01', 'Bút', NULL, '156'), ('ZZ01', 'Ẩn', 'cái', '156')");
        // The hidden item must not turn up among the tab's choices, which the first test lists in
        // full.
        db::exec(conn, "UPDATE items SET active=0 WHERE code='ZZ01'");
        vt = db::scalar(conn, "SELECT id FROM items WHERE code='VT01'").toLongLong();
        kho1 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO001'").toLongLong();
        kho2 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO002'").toLongLong();
        inventory::record_import(conn, vt, "2025-03-05", 10, 100, "331", "PNK1", "Nhập",
                                 {.warehouse_id = kho1, .partner_id = testing_support::any_partner(conn)});
        inventory::record_import(conn, vt, "2025-03-20", 4, 100, "331", "PNK2", "Nhập",
                                 {.warehouse_id = kho2, .partner_id = testing_support::any_partner(conn)});
    }
    void open() {
        // Built here and not in SetUp, so that a test can hide items or record counts before the
        // tab first reads them.
        tab = std::make_unique<ui::StocktakeTab>(conn);
        tab->show();
    }
    // Needs an existing row with an item in each cell, since text() is called on the pointer
    // item() returns. Callers assert the row count first.
    QStringList row(int r) const {
        QStringList out;
        for (int c = 0; c < tab->table->columnCount(); ++c) out << tab->table->item(r, c)->text();
        return out;
    }
    QStringList entries(const QComboBox* combo) const {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }

    qint64 vt = 0, kho1 = 0, kho2 = 0;
    // Declared before the tab and so destroyed after it.
    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::StocktakeTab> tab;
};

TEST_F(StocktakeTabTest, BookQuantityFollowsItemWarehouseAndCountDate) {
    open();
    // HH01 comes first though it was inserted second, and its NULL unit leaves empty brackets.
    EXPECT_EQ(entries(tab->item_combo), (QStringList{"HH01 - Bút ()", "VT01 - Thép (kg)"}));
    EXPECT_EQ(entries(tab->warehouse_combo).first(), "(Toàn bộ kho)");
    EXPECT_EQ(tab->date_input->date(), QDate(2025, 3, 31));
    const QString prefix = "Tồn kho sổ sách tại ngày kiểm kê: ";
    // The first entry, HH01, has no moves, which reads as 0.00 and not as an empty label.
    EXPECT_EQ(tab->book_qty_label->text(), prefix + "0.00");

    tab->item_combo->setCurrentIndex(1);
    // Without a warehouse chosen both receipts count: 10 + 4 = 14.
    EXPECT_EQ(tab->book_qty_label->text(), prefix + "14.00");
    tab->warehouse_combo->setCurrentIndex(tab->warehouse_combo->findData(kho1));
    EXPECT_EQ(tab->book_qty_label->text(), prefix + "10.00");
    // The day before the first receipt.
    tab->date_input->setDate(QDate(2025, 3, 4));
    EXPECT_EQ(tab->book_qty_label->text(), prefix + "0.00");
    tab->warehouse_combo->setCurrentIndex(0);
    // The receipt of the count date itself is included: 10 of 5 March and 4 of 20 March.
    tab->date_input->setDate(QDate(2025, 3, 20));
    EXPECT_EQ(tab->book_qty_label->text(), prefix + "14.00");
}

TEST_F(StocktakeTabTest, RecordsCountsAndListsTheLatestFirst) {
    open();
    tab->item_combo->setCurrentIndex(1);
    tab->warehouse_combo->setCurrentIndex(tab->warehouse_combo->findData(kho1));
    tab->date_input->setDate(QDate(2025, 3, 10));
    // Against a book quantity of 10 on 10 March this gives a difference of 12.5 - 10 = 2.5.
    tab->actual_qty_input->setValue(12.5);
    tab->note_input->setText("  đếm lại  ");
    QTest::mouseClick(tab->save_button, Qt::LeftButton);

    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "information");
    EXPECT_EQ(prompts.last()->title, "Đã ghi nhận");
    EXPECT_EQ(prompts.last()->text, "Sổ sách: 10.00    Thực tế: 12.50    Chênh lệch: 2.50");
    const auto stored = *db::query_one(conn, "SELECT * FROM inventory_counts");
    EXPECT_EQ(stored.text("count_date"), "2025-03-10");
    EXPECT_EQ(stored.integer("warehouse_id"), kho1);
    EXPECT_EQ(stored.real("book_qty"), 10.0);
    EXPECT_EQ(stored.text("note"), "đếm lại");
    // Quantity and note cleared; item, warehouse and date kept.
    EXPECT_EQ(tab->actual_qty_input->value(), 0.0);
    EXPECT_TRUE(tab->note_input->text().isEmpty());
    EXPECT_EQ(tab->item_combo->currentIndex(), 1);
    EXPECT_EQ(tab->date_input->date(), QDate(2025, 3, 10));
    // The two vouchers are the receipts booked in SetUp.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), 2);  // posts nothing

    // The same count again, then one of zero over all warehouses.
    tab->actual_qty_input->setValue(12.5);
    QTest::mouseClick(tab->save_button, Qt::LeftButton);
    tab->warehouse_combo->setCurrentIndex(0);
    tab->date_input->setDate(QDate(2025, 3, 25));
    // No quantity is typed: the save before has cleared it to 0, and zero is accepted as a count.
    // The difference is 0 - 14 = -14.
    QTest::mouseClick(tab->save_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->text, "Sổ sách: 14.00    Thực tế: 0.00    Chênh lệch: -14.00");
    // The choice of all warehouses is stored as NULL, not as an id.
    EXPECT_TRUE(db::query_one(conn, "SELECT * FROM inventory_counts ORDER BY id DESC")->is_null("warehouse_id"));

    ASSERT_EQ(tab->table->rowCount(), 3);
    EXPECT_EQ(row(0), (QStringList{"25/03/2025", "VT01", "Thép", "14.00", "0.00", "-14.00"}));
    EXPECT_EQ(row(1), (QStringList{"10/03/2025", "VT01", "Thép", "10.00", "12.50", "2.50"}));
    // Saving the same count twice gives two rows; the second neither replaces the first nor is
    // refused.
    EXPECT_EQ(row(2), row(1));
}

TEST_F(StocktakeTabTest, WithoutActiveItemsSavingWarnsAndTheListStays) {
    inventory::record_stocktake(conn, vt, "2025-03-01", 3);
    db::exec(conn, "UPDATE items SET active=0");
    open();
    EXPECT_EQ(tab->item_combo->count(), 0);
    // With no item to choose the label stays empty, unlike the 0.00 of an item without stock.
    EXPECT_TRUE(tab->book_qty_label->text().isEmpty());
    QTest::mouseClick(tab->save_button, Qt::LeftButton);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Vui lòng chọn vật tư/hàng hóa.");
    // The one row is the count recorded before the tab opened, so the refused save stored nothing.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM inventory_counts").toInt(), 1);
    EXPECT_EQ(tab->table->rowCount(), 1);  // counts of hidden items stay listed
}

TEST_F(StocktakeTabTest, ListShowsTheFiftyLatestCounts) {
    // Two counts a day for 28 days make 56, six more than the list shows. The quantity tells them
    // apart: 28 February has 280 and then 281.
    for (int day = 1; day <= 28; ++day)
        for (int n = 0; n < 2; ++n)
            inventory::record_stocktake(conn, vt, QDate(2025, 2, day).toString("yyyy-MM-dd"), day * 10 + n);
    open();
    ASSERT_EQ(tab->table->rowCount(), 50);
    EXPECT_EQ(row(0).mid(0, 1), QStringList{"28/02/2025"});
    EXPECT_EQ(tab->table->item(0, 4)->text(), "281.00");  // the later of the day first
    // Fifty rows at two a day cover 25 days, from the 28th back to the 4th; the six counts of 1 to
    // 3 February drop out.
    EXPECT_EQ(tab->table->item(49, 0)->text(), "04/02/2025");
}

}  // namespace

/*
 * Drives the items screen through its real widgets and checks three results together: the rows
 * written to the items table, the list as displayed, and the prompts raised. Each test starts with
 * a newly built tab on the fixture's connection. It then fills the form, clicks a button found by
 * its label, and reads the row back with SQL, so form, database and list are compared
 * independently. Rows that need a state the form cannot set, such as an inactive item or one with
 * stock moves, are inserted directly. The scripted prompts stand in for the dialogs, and a
 * question left without a scripted answer counts as No here.
 */
#include "support.h"
#include "ui/catalogs/items_tab.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using testing_support::DbTest;

class ItemsTabTest : public DbTest {
protected:
    void SetUp() override {
        tab = std::make_unique<ui::ItemsTab>(conn);
        tab->show();
    }
    QPushButton* button(const QString& text) {
        // The search goes by visible label and returns the first match. A changed label therefore
        // yields null, and the click that uses it has no widget to act on.
        for (auto* b : tab->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    void fill(const QString& code, const QString& name, const QString& unit = QString(), const char* account = "152") {
        // The account goes first because changing it can write a proposed code into the code
        // field. Setting it after the code could replace what the test typed.
        tab->account_input->setCurrentIndex(tab->account_input->findData(QString(account)));
        tab->code_input->setText(code);
        tab->name_input->setText(name);
        tab->unit_input->setText(unit);
    }
    void save() { QTest::mouseClick(button("Thêm / Cập nhật"), Qt::LeftButton); }
    // The list as shown: one text per row, the cells joined with "|".
    QStringList shown() {
        QStringList rows;
        for (int r = 0; r < tab->table->rowCount(); ++r) {
            QStringList cells;
            // The item pointer is used without a check, so the tab must put an item in every cell,
            // including those shown as empty.
            for (int c = 0; c < tab->table->columnCount(); ++c) cells << tab->table->item(r, c)->text();
            rows << cells.join("|");
        }
        return rows;
    }
    // The result is empty when no row has the code, which is how the refusal test proves that
    // nothing was inserted.
    std::optional<db::Row> stored(const QString& code) {
        return db::query_one(conn, "SELECT * FROM items WHERE code=?", {code});
    }

    // Declared before the tab so that it is destroyed after it, members being destroyed in reverse
    // order. The prompts thus outlive the widgets that may call them.
    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::ItemsTab> tab;
};

TEST_F(ItemsTabTest, SavesLimitsAndSecondaryUnitsAndShowsThemInTheList) {
    EXPECT_EQ(tab->table->columnCount(), 7);
    EXPECT_EQ(tab->table->horizontalHeaderItem(6)->text(), "ĐVT phụ (hệ số quy đổi)");
    EXPECT_EQ(tab->conversion_factor_input->value(), 1);

    fill("VT01", "Nước suối", "chai");
    tab->min_stock_input->setValue(1234.5);
    // The surrounding spaces are there to be trimmed: the stored unit is compared below without
    // them.
    tab->secondary_unit_input->setText(QString::fromUtf8(" thùng "));
    tab->conversion_factor_input->setValue(24);
    save();
    fill("VT02", "Bút", "cây");
    tab->secondary_unit_input->setText(QString::fromUtf8("hộp"));
    // The factor is stored in full but listed with two decimals, so 0.3333 appears as x0.33 while
    // the row keeps 0.3333.
    tab->conversion_factor_input->setValue(0.3333);
    save();
    fill("VT03", "Dây", "m");
    tab->conversion_factor_input->setValue(7);  // no secondary unit: the factor is not stored
    tab->max_stock_input->setValue(50);
    save();
    EXPECT_EQ(prompts.asked.size(), 0u);

    // An unset limit shows as an empty cell, not 0.00. VT02 also proves that the 1234.5 entered
    // for VT01 did not carry over, since its limits were never touched.
    EXPECT_EQ(shown(), (QStringList{"VT01|Nước suối|chai|152|1,234.50||thùng (x24.00)",
                                    "VT02|Bút|cây|152|||hộp (x0.33)", "VT03|Dây|m|152||50.00|"}));
    // A limit left at 0 in the form is stored as NULL, meaning that no limit was set.
    EXPECT_TRUE(stored("VT01")->is_null("max_stock"));
    EXPECT_EQ(stored("VT01")->text("secondary_unit"), "thùng");
    EXPECT_DOUBLE_EQ(stored("VT02")->real("conversion_factor"), 0.3333);
    EXPECT_TRUE(stored("VT03")->is_null("min_stock"));
    EXPECT_TRUE(stored("VT03")->is_null("secondary_unit"));
    EXPECT_TRUE(stored("VT03")->is_null("conversion_factor"));

    // A factor of 0 is accepted and stored as 0.
    fill("VT04", "Giấy", "tờ");
    tab->secondary_unit_input->setText("ram");
    tab->conversion_factor_input->setValue(0);
    save();
    // Both checks are needed to tell a stored 0 from the NULL that VT03 received for its factor.
    EXPECT_FALSE(stored("VT04")->is_null("conversion_factor"));
    EXPECT_EQ(stored("VT04")->real("conversion_factor"), 0);
}

TEST_F(ItemsTabTest, AfterASaveTheFormClearsAndProposesTheNextCodeAgain) {
    fill("HH50", "Bàn", "cái", "156");
    tab->code_input->setFocus();
    // End moves the cursor behind the text, so the typed 7 is appended and HH50 becomes HH507.
    // Real key presses are used because a line edit reports typing differently from setText.
    QTest::keyClick(tab->code_input, Qt::Key_End);
    QTest::keyClick(tab->code_input, Qt::Key_7);  // typed by hand: HH507
    tab->min_stock_input->setValue(3);
    tab->secondary_unit_input->setText("bộ");
    tab->conversion_factor_input->setValue(4);
    save();
    ASSERT_TRUE(stored("HH507"));
    // The proposal continues from the code just saved: HH507 gives HH508, with the prefix kept.
    // The account stays chosen, while the other inputs return to their defaults.
    EXPECT_EQ(tab->code_input->text(), "HH508");
    EXPECT_EQ(tab->account_input->currentData().toString(), "156");
    EXPECT_EQ(tab->name_input->text(), "");
    EXPECT_EQ(tab->unit_input->text(), "");
    EXPECT_EQ(tab->secondary_unit_input->text(), "");
    EXPECT_EQ(tab->min_stock_input->value(), 0);
    EXPECT_EQ(tab->max_stock_input->value(), 0);
    EXPECT_EQ(tab->conversion_factor_input->value(), 1);
    tab->account_input->setCurrentIndex(tab->account_input->findData(QString("153")));
    EXPECT_EQ(tab->code_input->text(), "CC01");  // following the account again
}

TEST_F(ItemsTabTest, AnExistingCodeIsUpdatedInPlaceAndKeepsItsActiveFlag) {
    db::exec(conn,
             "INSERT INTO items (code, name, unit, account_code, min_stock) VALUES ('VT01', 'Giấy A4', 'ram', "
             "'152', 5)");
    // Inactive from the start, so an edit that reset the flag would show up both in the row and in
    // the list.
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code, active) VALUES ('VT09', 'Cũ', 'cái', '152', 0)");
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('VT02', 'Bìa', 'tờ', '152')");
    // Remembered to tell an update in place from a delete followed by an insert, which would give
    // another id.
    const qint64 id = stored("VT01")->integer("id");

    fill("VT01", "Giấy A4");  // its own name: no question; empty unit clears it
    save();
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_EQ(stored("VT01")->integer("id"), id);
    EXPECT_EQ(stored("VT01")->text("unit"), "");
    // The form writes its own values over the whole item: the stored 5 was not loaded into it, so
    // the untouched 0 replaces it as NULL.
    EXPECT_TRUE(stored("VT01")->is_null("min_stock"));

    fill("VT09", "Đã sửa", "hộp");
    save();
    EXPECT_EQ(stored("VT09")->text("name"), "Đã sửa");
    EXPECT_EQ(stored("VT09")->integer("active"), 0);

    // Giving it another active item's name asks; No writes nothing.
    fill("VT01", "bìa");
    save();
    // The names 'bìa' and 'Bìa' count as the same, so the comparison ignores case here. The count
    // of 1 also shows that editing VT09 raised no question.
    EXPECT_EQ(prompts.count("question"), 1);
    EXPECT_TRUE(prompts.last()->text.startsWith("Đã có hàng hóa với TÊN giống hệt 'bìa' (mã 'VT02') trong danh mục."));
    EXPECT_EQ(stored("VT01")->text("name"), "Giấy A4");
    EXPECT_EQ(tab->name_input->text(), "bìa");  // the form stays as it was
    EXPECT_EQ(shown().size(), 2);               // VT09 stays hidden
}

TEST_F(ItemsTabTest, RefusalsWriteNothingAndKeepTheForm) {
    // A name of blanks only counts as missing, although the field is not empty.
    fill("VT01", "  ");
    save();
    // Stops the test here if no prompt was raised, since the next lines read through this pointer.
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Vui lòng nhập Mã hàng và Tên hàng.");

    // A new code that a spreadsheet reads as a formula, named by the rule.
    fill("-VT9", "Bìa", "tờ");
    save();
    EXPECT_EQ(prompts.last()->title, "Mã không hợp lệ");
    EXPECT_TRUE(prompts.last()->text.startsWith("Mã '-VT9' bắt đầu bằng dấu")) << prompts.last()->text.toStdString();
    EXPECT_FALSE(stored("-VT9"));
    EXPECT_EQ(tab->code_input->text(), "-VT9");

    // An item with stock moves keeps its inventory account.
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('VT05', 'Thép', 'kg', '152')");
    // A single receipt is enough to fix the item's account.
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
             "VALUES (?, '2025-01-05', 'IN', 10, 1000)",
             {stored("VT05")->integer("id")});
    // Name and account change together, so the checks below prove that the whole update is refused
    // and not just the account.
    fill("VT05", "Thép tấm", "kg", "156");
    save();
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->text, "Hàng 'VT05' đã có phát sinh nhập xuất kho, không thể đổi TK hạch toán.");
    EXPECT_EQ(stored("VT05")->text("name"), "Thép");
    EXPECT_EQ(stored("VT05")->text("account_code"), "152");
    EXPECT_EQ(tab->code_input->text(), "VT05");
    EXPECT_EQ(tab->name_input->text(), "Thép tấm");
}

TEST_F(ItemsTabTest, SearchAndDeactivation) {
    db::exec(conn,
             "INSERT INTO items (code, name, unit, account_code) VALUES ('VT001', 'Đinh', 'kg', '152'), "
             "('HH01', 'Bàn gỗ', 'cái', '156')");
    // Lower case finds the code VT001, so this match ignores case.
    tab->search_box->setText("vt");
    EXPECT_EQ(shown(), (QStringList{"VT001|Đinh|kg|152|||"}));
    // The lower-case đ does not find 'Đinh': the search does not fold case for this letter, unlike
    // for the v and t above.
    tab->search_box->setText(QString::fromUtf8("đ"));
    EXPECT_EQ(shown().size(), 0);
    tab->search_box->setText("  ");
    EXPECT_EQ(shown().size(), 2);

    // A new item outside the search is not listed after its save.
    tab->search_box->setText("HH");
    fill("VT002", "Ốc");
    save();
    EXPECT_EQ(shown(), (QStringList{"HH01|Bàn gỗ|cái|156|||"}));

    // "Xóa" with no current row does nothing; No keeps the item; Yes hides it.
    QTest::mouseClick(button("Xóa"), Qt::LeftButton);
    EXPECT_EQ(prompts.asked.size(), 0u);
    // Deleting acts on the current row, so a current cell in the name column is enough; the code
    // is taken from that row.
    tab->table->setCurrentCell(0, 1);
    QTest::mouseClick(button("Xóa"), Qt::LeftButton);
    EXPECT_EQ(prompts.last()->title, "Xác nhận");
    EXPECT_EQ(prompts.last()->text, "Xóa hàng HH01?");
    EXPECT_EQ(stored("HH01")->integer("active"), 1);
    prompts.answer(true);
    QTest::mouseClick(button("Xóa"), Qt::LeftButton);
    // Deleting an item only clears its active flag. The row stays in the table, and the list
    // leaves it out.
    EXPECT_EQ(stored("HH01")->integer("active"), 0);
    EXPECT_EQ(shown().size(), 0);
}

}  // namespace

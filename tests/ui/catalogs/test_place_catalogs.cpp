// The warehouse, shelf and dictionary catalogue screens.
#include "support.h"
#include "ui/catalogs/shelves_tab.h"
#include "ui/catalogs/simple_dictionary_tab.h"
#include "ui/catalogs/warehouses_tab.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using testing_support::DbTest;

// Searches the whole widget tree under the screen and returns the first button whose caption
// matches exactly. The result is null when no caption matches, so a caption changed in the screen
// must be changed here too before click() can use it.
QPushButton* button(QWidget* screen, const QString& text) {
    for (auto* b : screen->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}
void click(QWidget* screen, const QString& text) { QTest::mouseClick(button(screen, text), Qt::LeftButton); }
// Reads the shown texts from top to bottom, so comparing the result checks the row order as well
// as the content. Each cell of the column must hold an item, because item() gives null for an
// unset cell.
QStringList column(const QTableWidget* table, int c) {
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r) texts << table->item(r, c)->text();
    return texts;
}

// The screens are never handed `prompts`; it takes the place of the message boxes for as long as
// the fixture lives, recording each message and answering the questions. Tests read the latest
// message through last().
class PlaceCatalogs : public DbTest {
protected:
    // Looks the id up by code, so the tests do not depend on the ids the database gave out.
    qint64 warehouse(const QString& code) {
        return db::scalar(conn, "SELECT id FROM warehouses WHERE code=?", {code}).toLongLong();
    }
    ui::ScriptedPrompts prompts;
};

// ---------------------------------------------------------------- warehouses

TEST_F(PlaceCatalogs, WarehousesAreAddedTrimmedAndHiddenCodesStayTaken) {
    db::exec(conn,
             "INSERT INTO warehouses (code, name, account_code) VALUES ('KHO10', 'Kho mười', ''), "
             "('KHO2', 'Kho ẩn', '152')");
    // Hiding only clears the active flag. The row stays in the table, which is why its code can
    // still collide with a new one below.
    db::exec(conn, "UPDATE warehouses SET active=0 WHERE code='KHO2'");
    ui::WarehousesTab tab(conn);
    // Codes are sorted as text, not by number: KHO10 follows KHO003 because '1' is greater than
    // '0' in the fourth place. KHO2 is hidden and therefore missing.
    EXPECT_EQ(column(tab.table, 0), (QStringList{"KHO001", "KHO002", "KHO003", "KHO10"}));
    EXPECT_EQ(column(tab.table, 2), (QStringList{"156", "152", "155", ""}));
    // Four accounts plus the leading entry that stands for no account.
    EXPECT_EQ(tab.account_input->count(), 5);
    EXPECT_EQ(tab.account_input->itemText(0), "(Không gắn TK cụ thể)");
    EXPECT_EQ(tab.account_input->itemText(1), "152 - Nguyên liệu, vật liệu");

    // The code is trimmed before the check, so a single blank counts as missing even though the
    // name is filled.
    tab.code_input->setText(" ");
    tab.name_input->setText("Kho A");
    click(&tab, "Thêm kho");
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Vui lòng nhập Mã kho và Tên kho.");

    tab.code_input->setText("KHO2");  // held by a hidden warehouse
    // This choice is not repeated later. The refusal below must keep it, and the next successful
    // add then stores it as account 155.
    tab.account_input->setCurrentIndex(3);
    click(&tab, "Thêm kho");
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Không thể thêm");
    EXPECT_EQ(prompts.last()->text, "Mã kho 'KHO2' đã tồn tại.");
    EXPECT_EQ(tab.code_input->text(), "KHO2");
    EXPECT_EQ(tab.account_input->currentIndex(), 3);

    // The name is still "Kho A" from the first attempt, since neither refusal cleared the fields.
    // The blanks around the code are cut off before it is stored and shown in the message.
    tab.code_input->setText(" kho001 ");  // differs from KHO001 only in case
    click(&tab, "Thêm kho");
    EXPECT_EQ(prompts.last()->kind, "information");
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_EQ(prompts.last()->text, "Đã thêm kho kho001.");
    // Only a successful add resets the form: both texts are emptied and the account goes back to
    // the first entry.
    EXPECT_EQ(tab.code_input->text(), "");
    EXPECT_EQ(tab.name_input->text(), "");
    EXPECT_EQ(tab.account_input->currentIndex(), 0);
    EXPECT_EQ(db::scalar(conn, "SELECT account_code FROM warehouses WHERE code='kho001'").toString(), "155");
    // Sorting is by character code, where lower-case letters come after upper-case ones, so kho001
    // lands behind KHO10 instead of beside KHO001.
    EXPECT_EQ(column(tab.table, 0).last(), "kho001");

    tab.code_input->setText("KHO020");
    tab.name_input->setText("Kho không TK");
    click(&tab, "Thêm kho");
    // The reset left the account on its first entry, which is stored as NULL and not as an empty
    // string.
    EXPECT_TRUE(db::scalar(conn, "SELECT account_code FROM warehouses WHERE code='KHO020'").isNull());
}

TEST_F(PlaceCatalogs, HidingAWarehouseAsksFirstAndActsOnTheCurrentRow) {
    ui::WarehousesTab tab(conn);
    // A freshly filled table has no current row, so the click only informs and asks no question.
    click(&tab, "Xóa kho đang chọn");
    EXPECT_EQ(prompts.last()->kind, "information");
    EXPECT_EQ(prompts.last()->title, "Chưa chọn kho");
    EXPECT_EQ(prompts.last()->text, "Vui lòng chọn 1 dòng kho trong bảng trước.");

    // The current cell is in the name column. The row decides, so the question must name KHO002,
    // the code of row 1.
    tab.table->setCurrentCell(1, 1);
    click(&tab, "Xóa kho đang chọn");  // answered No
    EXPECT_EQ(prompts.last()->title, "Xác nhận");
    EXPECT_EQ(prompts.last()->text, "Xóa kho KHO002?");
    EXPECT_EQ(tab.table->rowCount(), 3);

    // Until a test says otherwise, the scripted prompts answer No; from here a question is
    // answered Yes.
    prompts.answer(true);
    click(&tab, "Xóa kho đang chọn");
    EXPECT_EQ(column(tab.table, 0), (QStringList{"KHO001", "KHO003"}));
    // The row is kept with active set to 0 instead of being deleted.
    EXPECT_EQ(db::scalar(conn, "SELECT active FROM warehouses WHERE code='KHO002'").toInt(), 0);
}

// ---------------------------------------------------------------- shelves

TEST_F(PlaceCatalogs, ShelvesOfTheChosenWarehouseAreListedAndAdded) {
    // Three shelves go to the first warehouse and one to the second, so a list that ignored the
    // chosen warehouse would show KE1 among the others.
    db::exec(conn,
             "INSERT INTO shelves (warehouse_id, code, name) VALUES (?, 'KE2', 'Hai'), (?, 'KE10', 'Mười'), "
             "(?, 'KE3', 'Ẩn'), (?, 'KE1', 'Kho hai')",
             {warehouse("KHO001"), warehouse("KHO001"), warehouse("KHO001"), warehouse("KHO002")});
    db::exec(conn, "UPDATE shelves SET active=0 WHERE code='KE3'");
    db::exec(conn, "UPDATE warehouses SET active=0 WHERE code='KHO003'");
    ui::ShelvesTab tab(conn);
    EXPECT_EQ(tab.warehouse_combo->count(), 2);  // hidden warehouses are not offered
    EXPECT_EQ(tab.warehouse_combo->currentText(), "KHO001 - Kho Hàng hóa");
    // Text order again: KE10 comes before KE2 because '1' is less than '2'. The hidden KE3 is left
    // out.
    EXPECT_EQ(column(tab.table, 0), (QStringList{"KE10", "KE2"}));

    tab.code_input->setText("   ");
    tab.name_input->setText("Kệ");
    click(&tab, "Thêm kệ");
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Vui lòng chọn kho, nhập Mã kệ và Tên kệ.");

    // The name typed for the first attempt is still in its field, so the duplicate code is the
    // only reason left to refuse.
    tab.code_input->setText("KE2");
    click(&tab, "Thêm kệ");
    EXPECT_EQ(prompts.last()->title, "Không thể thêm");
    EXPECT_EQ(prompts.last()->text, "Mã kệ 'KE2' đã tồn tại trong kho này.");
    EXPECT_EQ(tab.code_input->text(), "KE2");

    // After trimming, ke2 differs from KE2 in letter case, and that is enough to make it a new
    // code in the same warehouse.
    tab.code_input->setText(" ke2 ");
    click(&tab, "Thêm kệ");
    EXPECT_EQ(prompts.last()->kind, "information");
    EXPECT_EQ(prompts.last()->text, "Đã thêm kệ ke2.");
    EXPECT_EQ(column(tab.table, 0), (QStringList{"KE10", "KE2", "ke2"}));
    EXPECT_EQ(tab.code_input->text(), "");

    // Changing the warehouse reloads the table by itself; no button is pressed in between.
    tab.warehouse_combo->setCurrentIndex(1);
    EXPECT_EQ(column(tab.table, 0), (QStringList{"KE1"}));
    tab.code_input->setText("KE2");  // the same code in another warehouse
    tab.name_input->setText("Kệ hai");
    click(&tab, "Thêm kệ");
    EXPECT_EQ(prompts.last()->text, "Đã thêm kệ KE2.");
    EXPECT_EQ(column(tab.table, 0), (QStringList{"KE1", "KE2"}));
}

// Code and name are both filled, so the missing warehouse alone must cause the refusal. The
// message is the same one used for empty fields, and the count proves that no shelf was written
// without a warehouse.
TEST_F(PlaceCatalogs, WithoutAnActiveWarehouseNoShelfCanBeAdded) {
    db::exec(conn, "UPDATE warehouses SET active=0");
    ui::ShelvesTab tab(conn);
    EXPECT_EQ(tab.warehouse_combo->count(), 0);
    EXPECT_EQ(tab.table->rowCount(), 0);
    tab.code_input->setText("KE1");
    tab.name_input->setText("Kệ");
    click(&tab, "Thêm kệ");
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM shelves").toInt(), 0);
}

// ---------------------------------------------------------------- dictionaries

TEST_F(PlaceCatalogs, ADictionaryAddsAndHidesEntriesWithoutAsking) {
    // One widget class serves all dictionaries and the table name passed in selects the data. Two
    // are opened together to show that their entries and codes do not mix.
    ui::SimpleDictionaryTab departments(conn, "departments");
    ui::SimpleDictionaryTab sources(conn, "capital_sources");
    EXPECT_EQ(departments.table->rowCount(), 0);
    click(&departments, "Xóa");  // empty: nothing happens
    EXPECT_EQ(prompts.asked.size(), 0u);

    departments.code_input->setText(" ");
    departments.name_input->setText("Kế toán");
    click(&departments, "Thêm");
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Vui lòng nhập Mã và Tên.");

    // The three codes cover trimming, text order and letter case: " B10 " is stored as B10 and
    // sorts before B2, while b2 is accepted next to B2 and sorts last.
    for (const char* code : {"B2", " B10 ", "b2"}) {
        departments.code_input->setText(code);
        departments.name_input->setText(QString("Phòng ") + code);
        click(&departments, "Thêm");
    }
    EXPECT_EQ(prompts.asked.size(), 1u);  // a successful add shows no message
    EXPECT_EQ(departments.code_input->text(), "");
    EXPECT_EQ(column(departments.table, 0), (QStringList{"B10", "B2", "b2"}));
    EXPECT_EQ(sources.table->rowCount(), 0);
    sources.code_input->setText("B2");  // the same code in another dictionary
    sources.name_input->setText("Vốn");
    click(&sources, "Thêm");
    EXPECT_EQ(column(sources.table, 0), (QStringList{"B2"}));

    // "Xóa" on the name cell hides that row's entry at once; its code stays taken.
    departments.table->setCurrentCell(1, 1);
    click(&departments, "Xóa");
    // Still only the warning about missing data from the start of the test, so hiding asked no
    // question.
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(column(departments.table, 0), (QStringList{"B10", "b2"}));
    departments.code_input->setText("B2");
    departments.name_input->setText("Lại");
    click(&departments, "Thêm");
    EXPECT_EQ(prompts.last()->title, "Không thể thêm");
    EXPECT_EQ(prompts.last()->text, "Mã 'B2' đã tồn tại.");
    EXPECT_EQ(departments.code_input->text(), "B2");
}

}  // namespace

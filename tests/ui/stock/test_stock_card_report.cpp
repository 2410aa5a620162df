/*
 * Drives the stock card report widget against a test database and checks its table, closing line
 * and exported files. The fixture writes the stock moves first and builds the widget last. Each
 * test then picks an item, clicks the view button and finishes the load before it reads the model.
 * Expected rows are written out as display text, while the closing figures are checked against the
 * inventory and stock card functions on the same connection.
 */
#include "core/app_clock.h"
#include "core/numtext.h"
#include "export_file_reader.h"
#include "stock/inventory.h"
#include "stock/stock_card.h"
#include "support.h"
#include "ui/stock/stock_card_report.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// VT01 received into two warehouses, moved between them, issued, plus a move
// written without a voucher; HH01 has no moves.
class StockCardTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        // The last export below is dated 10 May, after this day, yet it is still expected on the
        // card and in the closing quantity.
        app_clock::set_today(QDate(2025, 4, 1));
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('VT01', 'Thép cuộn', 'kg', '152'), "
                 "('HH01', 'Bút bi', NULL, '156')");
        vt = db::scalar(conn, "SELECT id FROM items WHERE code='VT01'").toLongLong();
        // Neither warehouse is inserted here, so both codes must already exist in the test
        // database.
        const qint64 kho1 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO001'").toLongLong();
        const qint64 kho2 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO002'").toLongLong();
        inventory::record_import(conn, vt, "2025-03-02", 10, 100, "331", "PNK2503001", "Nhập thép",
                                 {.warehouse_id = kho1, .partner_id = testing_support::any_partner(conn)});
        inventory::record_import(conn, vt, "2025-03-02", 1234.5, 200, "331", "PNK2503002", "Nhập thêm",
                                 {.warehouse_id = kho2, .partner_id = testing_support::any_partner(conn)});
        inventory::warehouse_transfer(conn, vt, "2025-03-05", 4, kho1, kho2, "PXDC2503001", "Chuyển kho");
        inventory::record_export(conn, vt, "2025-05-10", 44.5, "632", "PXK2503001", "Xuất bán", {.warehouse_id = kho2});
        // Written straight to the table and after the other moves, but dated 3 March: the card
        // must slot it in by date, between the receipts and the transfer. Voucher number and
        // description are not set, so those cells are expected blank.
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
                 "VALUES (?, '2025-03-03', 'OUT', 0.5, 150)",
                 {vt});
        card = std::make_unique<ui::StockCardReport>(conn);
        card->show();
    }
    QStringList row(int r) const {
        QStringList out;
        for (int c = 0; c < card->model->columnCount(); ++c) out << card->model->text(r, c);
        return out;
    }
    // findText() gives -1 when no entry starts with the code, which would clear the selection.
    // finish_load() comes after the click so that callers can read the rows at once.
    void view(const QString& code) {
        card->item_combo->setCurrentIndex(card->item_combo->findText(code, Qt::MatchStartsWith));
        QTest::mouseClick(card->view_button, Qt::LeftButton);
        card->finish_load();
    }

    qint64 vt = 0;
    ui::ScriptedPrompts prompts;
    // Declared after prompts, so the widget is destroyed before them.
    std::unique_ptr<ui::StockCardReport> card;
};

TEST_F(StockCardTest, ShowsTheRunningQuantityAndTheClosingLine) {
    QStringList items;
    for (int i = 0; i < card->item_combo->count(); ++i) items << card->item_combo->itemText(i);
    // Entries come in code order, not insertion order, so index 0 is HH01, the item without moves.
    EXPECT_EQ(items, (QStringList{"HH01 - Bút bi", "VT01 - Thép cuộn"}));
    EXPECT_EQ(card->view_button->text(), "Xem thẻ kho");
    QStringList headers;
    for (int c = 0; c < card->model->columnCount(); ++c)
        headers << card->model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Ngày", "Số CT", "Diễn giải", "SL Nhập", "SL Xuất", "Đơn giá", "SL Tồn"}));
    EXPECT_EQ(card->model->rowCount(), 0);  // nothing before "Xem thẻ kho"
    EXPECT_TRUE(card->summary_label->text().isEmpty());

    view("VT01");
    // An assertion that stops the test, since the loop below reads six rows.
    ASSERT_EQ(card->model->rowCount(), 6);
    // The quantity runs over both warehouses together: 10 + 1,234.50 - 0.50 = 1,244.00. The
    // transfer takes two rows, out then in, dipping to 1,240.00 and returning to 1,244.00. Its
    // price of 199 fits the average of the two receipts, (1,000 + 246,900) / 1,244.5 = 199.2,
    // shown without decimals.
    const QList<QStringList> expected = {
        {"02/03/2025", "PNK2503001", "Nhập thép", "10.00", "", "100", "10.00"},
        {"02/03/2025", "PNK2503002", "Nhập thêm", "1,234.50", "", "200", "1,244.50"},
        {"03/03/2025", "", "", "", "0.50", "150", "1,244.00"},
        {"05/03/2025", "PXDC2503001", "Chuyển kho", "", "4.00", "199", "1,240.00"},
        {"05/03/2025", "PXDC2503001", "Chuyển kho", "4.00", "", "199", "1,244.00"},
        {"10/05/2025", "PXK2503001", "Xuất bán", "", "44.50", "199", "1,199.50"},
    };
    for (int r = 0; r < expected.size(); ++r) EXPECT_EQ(row(r), expected[r]) << r;
    const auto closing = inventory::current_balance(conn, vt);
    EXPECT_EQ(card->summary_label->text(),
              "Tồn kho cuối: 1,199.50    Giá trị tồn kho: " + numtext::money(closing.value));
    const stock_card::Row last = stock_card::rows(conn, vt).back();
    EXPECT_EQ(last.running_quantity, closing.quantity);
    EXPECT_EQ(last.running_value, closing.value);

    // Another item is shown only when asked for.
    card->item_combo->setCurrentIndex(0);
    EXPECT_EQ(card->model->rowCount(), 6);
    QTest::mouseClick(card->view_button, Qt::LeftButton);
    card->finish_load();
    EXPECT_EQ(card->model->rowCount(), 0);
    // A loaded card with no moves shows zeros, unlike the empty label before the first load.
    EXPECT_EQ(card->summary_label->text(), "Tồn kho cuối: 0.00    Giá trị tồn kho: 0");
}

TEST_F(StockCardTest, ExportsNameTheItemOfTheCardShown) {
    view("VT01");
    card->item_combo->setCurrentIndex(0);  // chosen, not shown

    const QString pdf = tmp.path("the_kho.pdf");
    // The answer is set before the click because the save prompt is raised while the click is
    // handled.
    prompts.answer(pdf);
    QTest::mouseClick(card->pdf_button, Qt::LeftButton);
    // Stops the test here if nothing was asked, as front() needs a non-empty list.
    ASSERT_EQ(prompts.count("save_file"), 1);
    EXPECT_EQ(prompts.asked.front().text.section('/', -1), "the_kho.pdf");
    const QString text = export_reader::pdf_flat_text(pdf);
    EXPECT_TRUE(text.contains("THẺ KHO")) << text.toStdString();
    EXPECT_TRUE(text.contains("Mẫu số S12-DNN")) << text.toStdString();
    EXPECT_TRUE(text.contains("VT01 - Thép cuộn")) << text.toStdString();
    EXPECT_FALSE(text.contains("Bút bi")) << text.toStdString();
    EXPECT_TRUE(text.contains("PXK2503001")) << text.toStdString();

    const QString xlsx = tmp.path("the_kho.xlsx");
    prompts.answer(xlsx);
    QTest::mouseClick(card->excel_button, Qt::LeftButton);
    const export_reader::Sheet sheet = export_reader::read_sheet(xlsx);
    QStringList texts;
    for (const auto& cell : sheet.cells) texts << cell.value;
    // On a string list, contains() matches a whole cell, so label and item must share one cell
    // exactly.
    EXPECT_TRUE(texts.contains("Vật tư/Hàng hóa: VT01 - Thép cuộn")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("THẺ KHO"));
    EXPECT_TRUE(texts.contains("Mẫu số S12-DNN"));
    // Joined into one string so that the name is also found inside a longer cell.
    EXPECT_FALSE(texts.join(" ").contains("Bút bi"));
    EXPECT_TRUE(texts.contains("PNK2503002"));
}

}  // namespace

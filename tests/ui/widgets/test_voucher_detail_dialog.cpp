/*
 * Builds the voucher detail dialog over a test database and checks the texts and tables it shows.
 * Each test writes its rows first and then constructs the dialog with the voucher's id; the
 * constructor alone fills it, so rows added later would not be seen. Three cases are covered: a
 * voucher with goods and journal lines, one without stock movements, and one deleted beforehand.
 * The dialog's pointers to its tables and its not-found label are null for the parts it did not
 * build, and the tests rely on that.
 */
#include "support.h"
#include "ui/widgets/voucher_detail_dialog.h"

#include <QLabel>
#include <QTableWidget>

using testing_support::DbTest;

namespace {

class VoucherDetailDialogTest : public DbTest {
protected:
    // Writes a purchase and returns the voucher's id. The figures agree: 100 pieces at 2,500 make
    // the 250,000 of the first journal line, and the second adds 25,000. The partner's name holds
    // markup on purpose, for the plain text check.
    qint64 purchase() {
        db::exec(conn,
                 "INSERT INTO partners (code, name, tax_code, address) VALUES ('NCC1', '<b>Cty Mai</b>', "
                 "'0311111111', '5 Hai Bà Trưng')");
        // Each id is read right after its insert, since the next insert replaces the last id.
        const qint64 p = db::last_insert_id(conn);
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id, invoice_no, "
                 "invoice_serial, invoice_date) VALUES ('PNM2403001', '2024-03-07', 'PNM', 'Nhập mua bút', ?, "
                 "'0000456', 'C24TAA', '2024-03-06')",
                 {p});
        const qint64 v = db::last_insert_id(conn);
        db::exec(conn, "INSERT INTO items (code, name, unit) VALUES ('HH001', 'Bút bi', 'cái')");
        const qint64 item = db::last_insert_id(conn);
        // Uses the warehouse with the lowest id, so the test database must already hold at least
        // one.
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, "
                 "warehouse_id) VALUES (?, '2024-03-07', 'IN', 100, 2500, ?, (SELECT MIN(id) FROM warehouses))",
                 {item, v});
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note, cost_item) "
                 "VALUES (?, '156', '331', 250000, 'Giá mua', 'Hàng hóa')",
                 {v});
        // Note and cost item are left out here, so only the first line has them.
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                 "VALUES (?, '3331', '331', 25000)",
                 {v});
        return v;
    }
    // A cell without an item reads as an empty string, so a missing item fails a comparison
    // instead of crashing the test.
    static QString cell(QTableWidget* t, int r, int c) { return t->item(r, c) ? t->item(r, c)->text() : QString(); }
    static QStringList headers(QTableWidget* t) {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
        return out;
    }
    // Searches nested children too and wants the whole text to match, colon included.
    static bool has_label(QWidget* w, const QString& text) {
        for (const QLabel* l : w->findChildren<QLabel*>())
            if (l->text() == text) return true;
        return false;
    }
};

TEST_F(VoucherDetailDialogTest, ShowsHeaderGoodsAndJournalLines) {
    const qint64 v = purchase();
    ui::VoucherDetailDialog d(conn, v);
    EXPECT_EQ(d.windowTitle(), "Chi tiết chứng từ");
    EXPECT_EQ(d.size(), QSize(700, 500));
    EXPECT_EQ(d.parentWidget(), nullptr);
    EXPECT_EQ(d.not_found_label, nullptr);

    EXPECT_EQ(d.header_value("Số chứng từ:"), "PNM2403001");
    EXPECT_EQ(d.header_value("Loại chứng từ:"), "PNM");
    // Stored as 2024-03-07 and shown day first.
    EXPECT_EQ(d.header_value("Ngày chứng từ:"), "07/03/2024");
    EXPECT_EQ(d.header_value("Đối tượng:"), "<b>Cty Mai</b>");
    EXPECT_EQ(d.header_value("Mã số thuế:"), "0311111111");
    EXPECT_EQ(d.header_value("Địa chỉ:"), "5 Hai Bà Trưng");
    EXPECT_EQ(d.header_value("Số hóa đơn:"), "0000456");
    EXPECT_EQ(d.header_value("Ký hiệu hóa đơn:"), "C24TAA");
    EXPECT_EQ(d.header_value("Ngày hóa đơn:"), "06/03/2024");
    EXPECT_EQ(d.header_value("Diễn giải:"), "Nhập mua bút");
    // database texts are shown as plain text, never as markup
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (l->text().contains("<b>")) {
            // A label's default format guesses from the text and would draw the name in bold,
            // while text() would still return the tags; so the format itself is checked.
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
        }

    EXPECT_TRUE(has_label(&d, "Chi tiết hàng hóa:"));
    ASSERT_NE(d.goods_table, nullptr);
    EXPECT_EQ(headers(d.goods_table), (QStringList{"Mã", "Tên", "ĐVT", "Kho", "Số lượng", "Đơn giá"}));
    ASSERT_EQ(d.goods_table->rowCount(), 1);
    EXPECT_EQ(cell(d.goods_table, 0, 0), "HH001");
    EXPECT_EQ(cell(d.goods_table, 0, 2), "cái");
    // The warehouse comes with the database, so the test asks only that some name is shown.
    EXPECT_FALSE(cell(d.goods_table, 0, 3).isEmpty());
    // Quantities carry two decimals, while unit costs and amounts are grouped in thousands without
    // any: 2500 becomes "2,500".
    EXPECT_EQ(cell(d.goods_table, 0, 4), "100.00");
    EXPECT_EQ(cell(d.goods_table, 0, 5), "2,500");

    EXPECT_TRUE(has_label(&d, "Định khoản:"));
    ASSERT_NE(d.lines_table, nullptr);
    EXPECT_EQ(headers(d.lines_table), (QStringList{"TK Nợ", "TK Có", "Số tiền", "Khoản mục CP", "Ghi chú"}));
    // The lines keep the order in which they were inserted.
    ASSERT_EQ(d.lines_table->rowCount(), 2);
    EXPECT_EQ(cell(d.lines_table, 0, 0), "156");
    EXPECT_EQ(cell(d.lines_table, 0, 1), "331");
    EXPECT_EQ(cell(d.lines_table, 0, 2), "250,000");
    EXPECT_EQ(cell(d.lines_table, 0, 3), "Hàng hóa");
    EXPECT_EQ(cell(d.lines_table, 0, 4), "Giá mua");
    EXPECT_EQ(cell(d.lines_table, 1, 0), "3331");
    EXPECT_EQ(cell(d.lines_table, 1, 2), "25,000");
    EXPECT_EQ(d.lines_table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(d.goods_table->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(VoucherDetailDialogTest, VoucherWithoutStockHasNoGoodsTable) {
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PT001', '2024-01-02', 'PT')");
    const qint64 v = db::last_insert_id(conn);
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
             "VALUES (?, '1111', '131', 1000000)",
             {v});
    ui::VoucherDetailDialog d(conn, v);
    // Without an inventory move both the table and its caption are left out, rather than shown
    // empty.
    EXPECT_EQ(d.goods_table, nullptr);
    EXPECT_FALSE(has_label(&d, "Chi tiết hàng hóa:"));
    // The voucher has no partner, so the value is empty.
    EXPECT_EQ(d.header_value("Đối tượng:"), "");
    ASSERT_NE(d.lines_table, nullptr);
    EXPECT_EQ(cell(d.lines_table, 0, 2), "1,000,000");
}

TEST_F(VoucherDetailDialogTest, MissingVoucherShowsOnlyTheNotFoundText) {
    const qint64 v = purchase();
    // Deleting a voucher that was just written gives an id that was once valid, as when a voucher
    // goes while a list still shows it.
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {v});
    ui::VoucherDetailDialog d(conn, v);
    EXPECT_EQ(d.windowTitle(), "Chi tiết chứng từ");
    ASSERT_NE(d.not_found_label, nullptr);
    EXPECT_EQ(d.not_found_label->text(), "Không tìm thấy chứng từ (có thể đã bị xóa/bỏ duyệt).");
    EXPECT_EQ(d.goods_table, nullptr);
    EXPECT_EQ(d.lines_table, nullptr);
    // A single label in the whole dialog proves that neither header fields nor captions were
    // built.
    EXPECT_EQ(d.findChildren<QLabel*>().size(), 1);
    EXPECT_TRUE(d.findChildren<QTableWidget*>().isEmpty());
}

}  // namespace

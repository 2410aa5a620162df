// The reconciliation screen, both variants, reading workbooks the test
// writes; and the materials and goods section's two pages.
#include "einvoice/einvoice_reconcile.h"
#include "einvoice_files.h"
#include "modal_watcher.h"
#include "support.h"
#include "ui/einvoice/einvoice_reconcile_tab.h"
#include "ui/trading/materials_goods_tab.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/voucher_detail_dialog.h"
#include "ui/widgets/wrap_tab_widget.h"
#include "xlsx_files.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

using ui::EInvoiceReconcileTab;
using xlsx_files::Value;
namespace er = einvoice_reconcile;

// The same row serves both variants, because it names a seller and a buyer. The two tax codes are
// those of the partners SetUp creates, and the serial and date are those voucher() stores. Cells
// not set here keep their default value.
xlsx_files::Row list_row(int stt, const QString& number, const QString& seller, const QString& buyer, double total) {
    xlsx_files::Row row(18);
    row[0] = double(stt);
    row[er::COL_SERIAL] = QStringLiteral("K24TJS");
    row[er::COL_INVOICE_NO] = number;
    row[er::COL_INVOICE_DATE] = QDate(2025, 3, 5);
    row[er::COL_SELLER_TAX_CODE] = QStringLiteral("0101234567");
    row[er::COL_SELLER_NAME] = seller;
    row[er::COL_BUYER_TAX_CODE] = QStringLiteral("0309876543");
    row[er::COL_BUYER_NAME] = buyer;
    row[er::COL_TOTAL_AMOUNT] = total;
    row[er::COL_STATUS] = QStringLiteral("Hóa đơn mới");
    return row;
}

// A cell with no item reads "-", while an item with empty text reads "". The row of an invoice not
// yet booked is expected to end in three "" cells, so its items have to exist.
QStringList row_texts(QTableWidget* table, int row) {
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c) out << (table->item(row, c) ? table->item(row, c)->text() : "-");
    return out;
}

class ReconcileScreen : public testing_support::DbTest {
protected:
    void SetUp() override {
        // The tax codes tie these partners to the sellers and buyers of the test invoices. The
        // repair test relies on this to move a receipt from the customer to the supplier.
        supplier = partner("NCC1", "supplier", "0101234567");
        customer = partner("KH1", "customer", "0309876543");
    }
    // The code is stored as the name too. "Minh Phát" or "An Bình" in the table therefore comes
    // from the workbook, not from the partner record.
    qint64 partner(const QString& code, const QString& type, const QString& tax_code) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type, tax_code) VALUES (?, ?, ?, ?)",
                 {code, code, type, tax_code});
        return db::last_insert_id(conn);
    }
    // Writes the rows directly, without the program's posting code. Date and serial are fixed to
    // those of list_row, so a test varies just the invoice number, the partner and the total.
    qint64 voucher(const QString& no, const QString& type, qint64 partner_id, const QString& number, double total) {
        db::exec(
            conn,
            "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id, invoice_no, invoice_serial) "
            "VALUES (?, '2025-03-05', ?, ?, ?, 'K24TJS')",
            {no, type, partner_id, number});
        const qint64 id = db::last_insert_id(conn);
        // With a total of 0 the voucher gets no journal line at all. Its booked total is then a
        // sum over no rows, which the screen still has to show as 0.
        if (total != 0)
            db::exec(conn,
                     "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                     "VALUES (?, '131', '511', ?)",
                     {id, total});
        return id;
    }
    QString workbook(const char* name, const std::vector<xlsx_files::Row>& rows) {
        // A title row and a row starting with "STT" come before the invoices, and neither may be
        // counted as one. Four invoices in the workbook must give a summary of 4, not 6.
        std::vector<xlsx_files::Row> all = {{QStringLiteral("DANH SÁCH HÓA ĐƠN")}, {QStringLiteral("STT")}};
        all.insert(all.end(), rows.begin(), rows.end());
        const QString path = tmp.path(name);
        xlsx_files::write(path, all);
        return path;
    }
    void pick(EInvoiceReconcileTab& screen, const QString& path) {
        // The answer has to be queued before the click, because the file prompt is asked while the
        // click is being handled.
        prompts.answer(path);
        screen.pick_btn->click();
    }

    ui::ScriptedPrompts prompts;
    qint64 supplier = 0, customer = 0;
};

TEST_F(ReconcileScreen, PurchaseInvoicesAgainstReceipts) {
    // The three receipts and four listed invoices cover the outcomes: number 1 has equal totals,
    // number 2 is booked at 500,000 but listed at 400,000, number 3 has no receipt, and number 4
    // is 0 on both sides. "1" in the books has to match "0000001" in the list, so leading zeros
    // don't count.
    const qint64 v1 = voucher("PNM2503001", "PNM", supplier, "1", 1100000);
    voucher("PNM2503002", "PNM", supplier, "2", 500000);
    voucher("PNM2503004", "PNM", supplier, "4", 0);
    EInvoiceReconcileTab screen(conn);
    EXPECT_EQ(screen.invoice_type, "purchase");
    const QString intro = screen.findChildren<QLabel*>().front()->text();
    EXPECT_TRUE(intro.contains("điện tử mua vào của Tổng cục Thuế (https://hoadondientu.gdt.gov.vn)"))
        << intro.toStdString();
    EXPECT_TRUE(intro.contains("với các Phiếu nhập mua đã lập"));
    EXPECT_EQ(screen.table->horizontalHeaderItem(3)->text(), "Nhà cung cấp");
    EXPECT_EQ(screen.table->horizontalHeaderItem(6)->text(), "Số CT PNM");
    EXPECT_EQ(screen.table->horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);
    ASSERT_TRUE(screen.repair_btn);
    // isHidden() asks about the button itself. isVisible() would be false here whatever the
    // button's state, since the screen is never shown.
    EXPECT_FALSE(screen.repair_btn->isHidden());
    EXPECT_EQ(screen.file_label->text(), "Chưa chọn file.");
    EXPECT_EQ(screen.table->rowCount(), 0);

    const QString path = workbook("mua.xlsx", {list_row(1, "0000001", "Minh Phát", "An Bình", 1100000),
                                               list_row(2, "0000002", "Minh Phát", "An Bình", 400000),
                                               list_row(3, "0000003", "Minh Phát", "An Bình", 250000),
                                               list_row(4, "0000004", "Minh Phát", "An Bình", 0)});
    pick(screen, path);
    ASSERT_TRUE(prompts.last("open_file"));
    EXPECT_EQ(prompts.last("open_file")->title, "Chọn file danh sách hóa đơn");
    EXPECT_EQ(screen.file_label->text(), path);
    // The two matches are invoices 1 and 4: a total of 0 against a booked 0 is a match, not a
    // missing receipt.
    EXPECT_EQ(screen.summary_label->text(),
              "Tổng 4 hóa đơn trong file  -  Khớp: 2    Sai lệch số tiền: 1    Chưa nhập: 1");
    EXPECT_EQ(row_texts(screen.table, 0), (QStringList{"K24TJS", "0000001", "05/03/2025", "Minh Phát", "1,100,000",
                                                       "✓ Đã nhập, khớp", "PNM2503001", "1,100,000", "0"}));
    // The last column is the size of the gap between the totals: 500,000 booked and 400,000 listed
    // give 100,000.
    EXPECT_EQ(row_texts(screen.table, 1),
              (QStringList{"K24TJS", "0000002", "05/03/2025", "Minh Phát", "400,000", "⚠ Đã nhập, SAI LỆCH số tiền",
                           "PNM2503002", "500,000", "100,000"}));
    EXPECT_EQ(row_texts(screen.table, 2),
              (QStringList{"K24TJS", "0000003", "05/03/2025", "Minh Phát", "250,000", "✗ CHƯA NHẬP", "", "", ""}));
    // A booked total of 0 is a number, not an empty cell.
    EXPECT_EQ(screen.table->item(3, 7)->text(), "0");
    EXPECT_EQ(screen.table->item(0, 5)->foreground().color(), QColor(Qt::darkGreen));
    EXPECT_EQ(screen.table->item(1, 5)->foreground().color(), QColor(Qt::darkRed));
    EXPECT_EQ(screen.table->item(2, 5)->foreground().color(), QColor(Qt::red));

    // A double-click opens the booked voucher; a row without one does nothing.
    testing_support::ModalWatcher watcher([&](QWidget* w) {
        auto* detail = qobject_cast<ui::VoucherDetailDialog*>(w);
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->header_value("Số chứng từ:"), "PNM2503001");
    });
    // Row 2 exists but has no voucher, and row 9 lies beyond the four rows. Neither may open a
    // dialog, so the watcher must have recorded no title.
    screen.view_selected_voucher(2, 0);
    screen.view_selected_voucher(9, 0);
    EXPECT_TRUE(watcher.titles.isEmpty());
    // Emitting the signal also tests its connection, which the direct calls above bypass.
    emit screen.table->cellDoubleClicked(0, 4);
    EXPECT_EQ(watcher.titles, QStringList{"Chi tiết chứng từ"});
    // Deleted since the pick: the dialog says so.
    db::exec(conn, "DELETE FROM vouchers WHERE id = ?", {v1});
    // The check is replaced before the next opening, since the voucher's header can no longer be
    // found. The watcher goes on collecting titles, hence 2 after this dialog.
    watcher.on_open = [](QWidget* w) {
        auto* detail = qobject_cast<ui::VoucherDetailDialog*>(w);
        ASSERT_TRUE(detail && detail->not_found_label);
    };
    screen.view_selected_voucher(0, 0);
    EXPECT_EQ(watcher.titles.size(), 2);

    // A failed pick, or a cancelled one, leaves the screen as it was.
    {
        // The block closes the file at its end, so the bytes are on disk before the screen tries
        // to read them.
        QFile bad(tmp.path("hong.xlsx"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a workbook");
    }
    pick(screen, tmp.path("hong.xlsx"));
    ASSERT_TRUE(prompts.last("warning"));
    EXPECT_EQ(prompts.last("warning")->title, "Không đọc được file");
    EXPECT_TRUE(prompts.last("warning")->text.startsWith("Không đọc được file Excel: "));
    screen.pick_btn->click();  // no answer: cancelled
    EXPECT_EQ(screen.file_label->text(), path);
    EXPECT_EQ(screen.table->rowCount(), 4);
    EXPECT_TRUE(screen.summary_label->text().startsWith("Tổng 4 hóa đơn"));
}

TEST_F(ReconcileScreen, RepairOfOldReceiptsRunsDryThenAsksThenWrites) {
    // A receipt of an old import: the form number as serial, the customer as partner.
    const qint64 old = voucher("PNM2503009", "PNM", customer, "9", 500000);
    // voucher() stores a fixed serial, so the old import's value is put in afterwards.
    db::exec(conn, "UPDATE vouchers SET invoice_serial = '1' WHERE id = ?", {old});
    auto invoice_file = [&](const QString& name, const QString& number) {
        einvoice_files::Invoice inv;
        inv.number = number;
        inv.serial = "C26TKK";
        inv.lines = {{"Giấy A4", "Ram", "1", "500000", "0%", "500000"}};
        einvoice_files::write(tmp.path(name), einvoice_files::xml(inv));
        return tmp.path(name);
    };
    // The first file matches the receipt stored as "9". The second has no receipt and must turn up
    // in the count of those not found, without stopping the repair of the first.
    const QStringList files = {invoice_file("a.xml", "0000009"), invoice_file("b.xml", "404")};
    EInvoiceReconcileTab screen(conn);
    // Reads the row anew on each call, so the same lambda shows the state before and after the
    // repair.
    auto stored = [&] {
        return db::query_one(conn, "SELECT invoice_serial, partner_id FROM vouchers WHERE id = ?", {old});
    };

    // Answers are used in the order the screen asks: first the files, then the confirmation.
    prompts.answer(files);
    prompts.answer(false);
    screen.repair_btn->click();
    EXPECT_EQ(prompts.last("open_files")->title, "Chọn các file XML hóa đơn của những phiếu cần sửa");
    EXPECT_EQ(prompts.last("question")->title, "Xác nhận sửa");
    EXPECT_EQ(prompts.last("question")->text,
              "Sẽ sửa 1 phiếu nhập mua (chỉ đổi ký hiệu hóa đơn/nhà cung cấp, không đổi số tiền):\n\n"
              "- PNM2503009 (HĐ 0000009): Ký hiệu: 1 → C26TKK; Nhà cung cấp → Công ty TNHH Minh Phát (MST "
              "0101234567)\n\nTiếp tục?");
    // Refusing must leave the receipt untouched: the text of the question comes from a run that
    // writes nothing.
    EXPECT_EQ(stored()->text("invoice_serial"), "1");

    prompts.answer(files);
    prompts.answer(true);
    screen.repair_btn->click();
    EXPECT_EQ(prompts.last()->title, "Đã sửa");
    EXPECT_EQ(prompts.last()->text,
              "Đã sửa: 1    Đã đúng sẵn: 0    Không tìm thấy phiếu khớp: 1    Trùng nhiều phiếu "
              "(bỏ qua): 0    Kỳ đã khóa sổ (bỏ qua): 0");
    EXPECT_EQ(stored()->text("invoice_serial"), "C26TKK");
    // The receipt was booked under the customer. The seller's tax code in the invoice leads to the
    // supplier from SetUp.
    EXPECT_EQ(stored()->integer("partner_id"), supplier);

    // No confirmation is queued this time. With the receipt already right there is nothing to ask,
    // so the number of questions stays at the 2 of the earlier runs.
    prompts.answer(files);
    screen.repair_btn->click();
    EXPECT_EQ(prompts.last()->title, "Không cần sửa");
    EXPECT_TRUE(prompts.last()->text.startsWith("Đã sửa: 0    Đã đúng sẵn: 1"));
    EXPECT_EQ(prompts.count("question"), 2);
}

TEST_F(ReconcileScreen, SoldInvoicesAgainstSalesInvoices) {
    voucher("HDBH2503001", "HDBH", customer, "7", 2200000);
    // Both passes expect the same screen: a type that is not known behaves like "sold".
    for (const QString& type : {QStringLiteral("sold"), QStringLiteral("khác")}) {
        EInvoiceReconcileTab screen(conn, type);
        // The sold variant has no repair button at all; the pointer is null, not a hidden widget.
        EXPECT_FALSE(screen.repair_btn);
        const QString intro = screen.findChildren<QLabel*>().front()->text();
        EXPECT_TRUE(intro.contains("điện tử bán ra của") && intro.contains("với các Hóa đơn bán hàng đã lập"));
        EXPECT_EQ(screen.table->horizontalHeaderItem(3)->text(), "Khách hàng");
        EXPECT_EQ(screen.table->horizontalHeaderItem(6)->text(), "Số CT HĐBH");
        pick(screen, workbook("ban.xlsx", {list_row(1, "007", "Minh Phát", "An Bình", 2200000),
                                           list_row(2, "008", "Minh Phát", "An Bình", 10)}));
        // The party column shows the buyer here, where the purchase variant shows the seller of
        // the same kind of row. "007" matches the voucher stored as "7".
        EXPECT_EQ(row_texts(screen.table, 0), (QStringList{"K24TJS", "007", "05/03/2025", "An Bình", "2,200,000",
                                                           "✓ Đã nhập, khớp", "HDBH2503001", "2,200,000", "0"}));
        // A shorter list shrinks the table.
        pick(screen, workbook("ngan.xlsx", {list_row(1, "008", "Minh Phát", "An Bình", 10)}));
        EXPECT_EQ(screen.table->rowCount(), 1);
        EXPECT_EQ(screen.summary_label->text(),
                  "Tổng 1 hóa đơn trong file  -  Khớp: 0    Sai lệch số tiền: 0    Chưa nhập: 1");
    }

    // A status of no known kind shows as it is and counts as not booked.
    EInvoiceReconcileTab screen(conn, "sold");
    // The result is put straight into the screen, so that populate_table meets a status that did
    // not come from comparing a workbook with the books.
    er::InvoiceListRow odd;
    odd.status = "đang xử lý";
    screen.results = {odd};
    screen.populate_table();
    EXPECT_EQ(screen.table->item(0, 5)->text(), "đang xử lý");
    // NoBrush is the style of a default brush, so no colour was set for this status.
    EXPECT_EQ(screen.table->item(0, 5)->foreground().style(), Qt::NoBrush);
    EXPECT_TRUE(screen.summary_label->text().endsWith("Chưa nhập: 1"));
}

TEST_F(ReconcileScreen, TheSectionHoldsBothVariants) {
    ui::MaterialsGoodsTab goods(conn);
    // The positions are fixed: a page added or removed before either one shifts it, and the cast
    // or the title check then fails.
    auto* purchase = dynamic_cast<EInvoiceReconcileTab*>(goods.sub_tabs->widget(3));
    auto* sold = dynamic_cast<EInvoiceReconcileTab*>(goods.sub_tabs->widget(12));
    ASSERT_TRUE(purchase && sold);
    EXPECT_EQ(goods.sub_tabs->tabText(3), "Đối chiếu hóa đơn điện tử");
    EXPECT_EQ(purchase->invoice_type, "purchase");
    EXPECT_EQ(goods.sub_tabs->tabText(12), "Đối chiếu hóa đơn bán ra");
    EXPECT_EQ(sold->invoice_type, "sold");
}

}  // namespace

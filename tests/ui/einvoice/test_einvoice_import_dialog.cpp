// The e-invoice import dialog, driven through its widgets and from the
// purchase receipt form.
#include "books_support.h"
#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "currency/forex.h"
#include "einvoice/einvoice_reconcile.h"
#include "einvoice_files.h"
#include "ledger/closing.h"
#include "modal_watcher.h"
#include "statement_watch.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "tax/vat_report.h"
#include "trading/trading_vouchers.h"
#include "ui/catalogs/quick_add_item_dialog.h"
#include "ui/einvoice/einvoice_import_dialog.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/widgets/prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

using einvoice_files::Invoice;
using ui::EInvoiceImportDialog;

// Today is 2025-03-15. Supplier NCC01 (tax code 0101234567) and NCC02;
// customer KH01 whose code is the tax code 0309999999; goods HH01 "Bút bi",
// HH02 "Giấy A4" (156).
class EInvoiceImport : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        db::exec(
            conn,
            "INSERT INTO partners (code, name, partner_type, tax_code) VALUES "
            "('NCC01', 'Công ty Minh Phát', 'supplier', ' 0101234567 '), ('NCC02', 'Công ty Bình', 'supplier', ''),"
            "('0309999999', 'Khách lẻ', 'customer', '')");
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút bi', 'Cái', '156'), "
                 "('HH02', 'Giấy A4', 'Ram', '156')");
    }

    qint64 id_of(const QString& table, const QString& code) {
        return db::scalar(conn, "SELECT id FROM " + table + " WHERE code=?", {code}).toLongLong();
    }
    int count(const QString& sql, const db::Params& params = {}) { return db::scalar(conn, sql, params).toInt(); }
    QString file(const QString& name, const Invoice& inv) {
        const QString path = tmp.path(name);
        einvoice_files::write(path, einvoice_files::xml(inv));
        return path;
    }
    // The goods invoice: two lines that match by name, one that does not,
    // with the tax summary of the portal's format.
    Invoice goods_invoice() {
        Invoice inv;
        inv.date = "2025-03-05";
        inv.lines = {{" bút BI ", "Cái", "10", "5000", "10%", "50000"},
                     {"Giấy A4", "Ram", "5", "60000", "8%", "300000"},
                     {"Phí vận chuyển", "Lần", "1", "20000", "8%", "20000"}};
        inv.summary = {{"10%", "50000", "5000"}, {"8%", "320000", "25600"}};
        inv.total = "400600";
        return inv;
    }
    // The goods invoice in US dollars at `rate`: one line of pens.
    Invoice usd_invoice(const QString& rate, const QString& price, const QString& amount, const QString& tax,
                        const QString& total) {
        Invoice inv = goods_invoice();
        inv.currency = "USD";
        inv.rate = rate;
        inv.lines = {{"Bút bi", "Cái", "10", price, "10%", amount}};
        inv.summary = {{"10%", amount, tax}};
        inv.total = total;
        return inv;
    }
    // The service invoice of a seller not yet in the catalogue.
    Invoice expense_invoice() {
        Invoice inv;
        inv.number = "0000456";
        inv.date = "2025-03-07T00:00:00";
        inv.seller_name = "Nhà hàng Hoa Sen";
        inv.seller_tax_code = "0308888888";
        inv.seller_address = "";
        inv.lines = {{"Ăn trưa", "Suất", "4", "100", "8%", "400"}, {"Phòng họp", "Giờ", "2", "300", "10%", "600"}};
        return inv;
    }
    // A dialog with the files queued and the first one loaded.
    std::unique_ptr<EInvoiceImportDialog> dialog_on(const QStringList& files) {
        auto d = std::make_unique<EInvoiceImportDialog>(conn);
        prompts.answer(files);
        d->pick_file_btn->click();
        return d;
    }
    static QComboBox* item_combo(EInvoiceImportDialog* d, int row) {
        return qobject_cast<QComboBox*>(d->table->cellWidget(row, 6));
    }
    QStringList journal(const QString& voucher_no) {
        QStringList out;
        for (const auto& r :
             db::query(conn,
                       "SELECT jl.debit_account, jl.credit_account, jl.amount, jl.note FROM journal_lines jl "
                       "JOIN vouchers v ON v.id = jl.voucher_id WHERE v.voucher_no=? ORDER BY jl.id",
                       {voucher_no}))
            out << r.text("debit_account") + "/" + r.text("credit_account") + " " +
                       QString::number(r.real("amount"), 'f', 0) + " " + r.text("note");
        return out;
    }
    void expect_last(const QString& kind, const QString& title, const QString& text) {
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, kind);
        EXPECT_EQ(prompts.last()->title, title);
        EXPECT_EQ(prompts.last()->text, text);
    }

    ui::ScriptedPrompts prompts;
};

TEST_F(EInvoiceImport, OpensEmptyWithItsChoices) {
    EInvoiceImportDialog d(conn);
    EXPECT_EQ(d.windowTitle(), "Nhập từ hóa đơn điện tử (XML/PDF/ZIP)");
    EXPECT_EQ(d.parentWidget(), nullptr);
    EXPECT_EQ(d.file_label->text(), "Chưa chọn file.");
    EXPECT_EQ(d.file_queue_index, -1);
    EXPECT_FALSE(d.parsed);
    EXPECT_TRUE(d.prev_file_btn->isHidden() && d.next_file_btn->isHidden() && d.skip_btn->isHidden());
    EXPECT_TRUE(d.expense_mode_widget->isHidden());
    EXPECT_FALSE(d.goods_mode_widget->isHidden());
    ASSERT_EQ(d.partner_combo->count(), 3);  // suppliers only
    EXPECT_EQ(d.partner_combo->itemText(0), "(Chưa chọn)");
    EXPECT_EQ(d.partner_combo->itemText(1), "NCC01 - Công ty Minh Phát");
    EXPECT_EQ(d._supplier_rows.size(), 2u);
    EXPECT_EQ(d.date_input->date(), QDate(2025, 3, 15));
    EXPECT_EQ(d.table->columnCount(), 8);
    EXPECT_EQ(d.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    ASSERT_EQ(d.expense_account_combo->count(), 5);
    EXPECT_EQ(d.expense_account_combo->currentText(), "6421 - Chi phí bán hàng");
    EXPECT_EQ(d.expense_account_combo->itemData(3).toString(), "627");  // offered whatever the chart holds
    EXPECT_TRUE(d.payment_cash_radio->isChecked());
    d.payment_debt_radio->click();
    EXPECT_FALSE(d.payment_cash_radio->isChecked());
    EXPECT_EQ(d.payment_method_group->parent(), &d);

    // Ticking the expense box swaps the panels and hides the item columns.
    d.expense_mode_check->click();
    EXPECT_TRUE(d.goods_mode_widget->isHidden());
    EXPECT_FALSE(d.expense_mode_widget->isHidden());
    EXPECT_TRUE(d.table->isColumnHidden(6) && d.table->isColumnHidden(7));
    d.expense_mode_check->click();
    EXPECT_FALSE(d.table->isColumnHidden(6));

    // Nothing to book yet.
    d.import_btn->click();
    expect_last("warning", "Chưa có dữ liệu", "Vui lòng chọn file hóa đơn trước.");
    d.create_supplier_btn->click();
    expect_last("warning", "Chưa có dữ liệu", "Vui lòng chọn file hóa đơn trước.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
}

// A queue of three from the purchase form: a goods invoice, an unreadable
// file and a service invoice, booked as a receipt and an expense voucher.
TEST_F(EInvoiceImport, WorksThroughAQueueFromThePurchaseForm) {
    const QString a = file("a.xml", goods_invoice());
    const QString b = tmp.path("b.xml");
    einvoice_files::write(b, "<HDon>hỏng");
    Invoice service = expense_invoice();
    const QString c = tmp.path("c.zip");
    einvoice_files::write_zip(c, {{"invoice.html", "<html/>"}, {"invoice.xml", einvoice_files::xml(service)}});

    ui::PurchaseInTab form(conn);
    ui::PurchaseInRecentTab list(&form);
    form.add_line();
    prompts.answer(QStringList{a, b, c});
    bool ran = false;
    testing_support::ModalWatcher watcher([&](QWidget* w) {
        auto* d = qobject_cast<EInvoiceImportDialog*>(w);
        if (!d) return;
        ran = true;
        d->pick_file_btn->click();
        EXPECT_EQ(d->file_label->text(), "[1/3] " + a);
        EXPECT_EQ(
            d->info_label->text(),
            "Số HĐ: 0000123    Người bán: Công ty TNHH Minh Phát    MST: 0101234567    Địa chỉ: 12 Láng Hạ, Hà Nội");
        EXPECT_EQ(d->date_input->date(), QDate(2025, 3, 5));
        EXPECT_EQ(d->partner_combo->currentData().toLongLong(), id_of("partners", "NCC01"));  // spaces around its code
        EXPECT_TRUE(d->next_file_btn->isVisibleTo(d) && d->next_file_btn->isEnabled());
        EXPECT_FALSE(d->prev_file_btn->isEnabled());
        EXPECT_TRUE(d->skip_btn->isVisibleTo(d));
        ASSERT_EQ(d->table->rowCount(), 3);
        EXPECT_EQ(d->table->item(1, 2)->text(), "5.00");
        EXPECT_EQ(d->table->item(1, 3)->text(), "60,000");
        EXPECT_EQ(d->table->item(1, 4)->text(), "8%");
        EXPECT_EQ(item_combo(d, 0)->currentData().toLongLong(), id_of("items", "HH01"));  // case and blanks ignored
        EXPECT_EQ(item_combo(d, 1)->currentText(), "HH02 - Giấy A4 (Ram)");
        EXPECT_EQ(item_combo(d, 2)->currentText(), "(Chưa khớp - bỏ qua)");

        // The second file cannot be read: the form keeps the first.
        d->next_file_btn->click();
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->title, "Không đọc được file");
        EXPECT_TRUE(prompts.last()->text.startsWith(b + "\n\nFile không phải XML hợp lệ: "));
        EXPECT_EQ(d->file_queue_index, 1);
        EXPECT_EQ(d->file_label->text(), "[1/3] " + a);
        d->next_file_btn->click();
        EXPECT_EQ(d->file_label->text(), "[3/3] " + c);
        EXPECT_FALSE(d->next_file_btn->isEnabled());
        // The unknown seller was created silently and chosen.
        EXPECT_TRUE(d->info_label->text().endsWith("    MST: 0308888888  →  Đã tự động tạo nhà cung cấp mới."));
        EXPECT_EQ(d->partner_combo->currentText(), "0308888888 - Nhà hàng Hoa Sen");
        EXPECT_EQ(d->date_input->date(), QDate(2025, 3, 7));
        d->prev_file_btn->click();  // b again: still c on view
        d->prev_file_btn->click();
        EXPECT_EQ(d->file_label->text(), "[1/3] " + a);
        EXPECT_EQ(d->date_input->date(), QDate(2025, 3, 5));

        // The goods invoice as a receipt of its two matched lines.
        d->import_btn->click();
        EXPECT_EQ(prompts.count("information"), 1);
        const auto done = std::find_if(prompts.asked.begin(), prompts.asked.end(),
                                       [](const auto& p) { return p.kind == "information"; });
        EXPECT_EQ(done->title, "Thành công");
        EXPECT_EQ(done->text,
                  "Đã lập phiếu nhập mua PNM2503001 với 2 dòng hàng hóa.\nBỏ qua 1 dòng chưa khớp với danh mục hoặc số "
                  "liệu không hợp lệ.");
        // On to b, which fails again; then c.
        EXPECT_EQ(prompts.last()->title, "Không đọc được file");
        EXPECT_EQ(d->file_queue_index, 1);
        d->next_file_btn->click();
        EXPECT_EQ(d->file_queue_index, 2);

        // The service invoice as a payable expense voucher on 6422.
        d->expense_mode_check->click();
        d->expense_account_combo->setCurrentIndex(1);
        d->payment_debt_radio->click();
        d->expense_btn->click();
        expect_last("information", "Thành công",
                    "Đã lập Phiếu kế toán khác PKT2503001 - tổng chi phí 1,000, thuế GTGT 92.");
    });
    form.import_btn->click();
    ASSERT_TRUE(ran);
    EXPECT_EQ(watcher.titles, QStringList{"Nhập từ hóa đơn điện tử (XML/PDF/ZIP)"});

    // The receipt: the invoice's amounts and its stated VAT per rate.
    EXPECT_EQ(journal("PNM2503001"), (QStringList{"156/331 50000 Giá trị hàng nhập mua: Bút bi",
                                                  "1331/331 5000 Thuế GTGT đầu vào được khấu trừ: Bút bi",
                                                  "156/331 300000 Giá trị hàng nhập mua: Giấy A4",
                                                  "1331/331 24000 Thuế GTGT đầu vào được khấu trừ: Giấy A4"}));
    const auto receipt = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no='PNM2503001'");
    EXPECT_EQ(receipt->text("voucher_date"), "2025-03-05");
    EXPECT_EQ(receipt->text("invoice_no"), "0000123");
    EXPECT_EQ(receipt->text("invoice_serial"), "C25TAA");
    EXPECT_EQ(receipt->text("description"), "Nhập mua theo hóa đơn điện tử số 0000123");
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_moves WHERE move_type='IN'"), 2);

    // The expense voucher: one expense and one VAT line per rate.
    const QString d = "Chi phí theo hóa đơn điện tử số 0000456";
    EXPECT_EQ(
        journal("PKT2503001"),
        (QStringList{"6422/331 400 " + d + " (thuế suất 8%)", "1331/331 32 Thuế GTGT đầu vào được khấu trừ 8%",
                     "6422/331 600 " + d + " (thuế suất 10%)", "1331/331 60 Thuế GTGT đầu vào được khấu trừ 10%"}));
    const auto expense = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no='PKT2503001'");
    EXPECT_EQ(expense->text("voucher_type"), "PKT");
    EXPECT_EQ(expense->text("invoice_date"), "2025-03-07");
    EXPECT_EQ(expense->integer("partner_id"), id_of("partners", "0308888888"));

    // The last file closed the dialog accepted: the form is cleared and its
    // list shows the new receipt.
    EXPECT_EQ(form.lines_table->rowCount(), 1);
    bool listed = false;
    for (QTableWidget* t : list.findChildren<QTableWidget*>())
        for (int r = 0; r < t->rowCount(); ++r)
            for (int col = 0; col < t->columnCount(); ++col)
                if (t->item(r, col) && t->item(r, col)->text() == "PNM2503001") listed = true;
    EXPECT_TRUE(listed);
}

TEST_F(EInvoiceImport, SkippingTheLastFileClosesAccepted) {
    const QString a = file("a.xml", goods_invoice());
    auto d = dialog_on({a});
    EXPECT_EQ(d->file_label->text(), a);  // one file: no position, no navigation
    EXPECT_TRUE(d->prev_file_btn->isHidden() && d->next_file_btn->isHidden() && d->skip_btn->isHidden());
    prompts.answer(QStringList{});  // a cancelled pick changes nothing
    d->pick_file_btn->click();
    EXPECT_EQ(d->file_label->text(), a);

    auto two = dialog_on({a, a});
    two->skip_current_file();
    EXPECT_EQ(two->file_label->text(), "[2/2] " + a);
    EXPECT_EQ(two->result(), QDialog::Rejected);
    two->skip_current_file();
    EXPECT_EQ(two->result(), QDialog::Accepted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
}

// The same invoice under another supplier or serial is asked about within
// 5 đồng of its total, not at 6.
TEST_F(EInvoiceImport, AsksAboutTheSameNumberAndTotalWithinFiveDong) {
    Invoice inv;
    inv.lines = {{"Bút bi", "Cái", "1", "1000", "10%", "1000"}};  // 1,100 with VAT
    for (const auto& [number, vat, asked] :
         std::vector<std::tuple<QString, double, bool>>{{"501", 95, true}, {"502", 94, false}}) {
        trading_vouchers::TradingLine line;
        line.item_id = id_of("items", "HH01");
        line.quantity = 1;
        line.unit_price = 1000;
        line.amount = 1000;
        line.vat_amount = vat;
        trading_vouchers::VoucherHeader header;
        header.invoice_no = number;
        trading_vouchers::purchase_in_multi(conn, {line}, id_of("partners", "NCC02"), "2025-03-01", "OLD" + number,
                                            "Nhập", "331", header);
        inv.number = "000" + number;
        auto d = dialog_on({file(number + ".xml", inv)});
        prompts.clear();
        prompts.answer("Hủy");
        d->import_btn->click();
        EXPECT_EQ(prompts.count("choose"), asked ? 1 : 0) << number.toStdString();
        if (asked) {
            EXPECT_EQ(
                prompts.last()->text,
                "Đã có phiếu nhập mua OLD501 (ngày 01/03/2025) cùng số hóa đơn 000501 và cùng số tiền, nhưng khác "
                "nhà cung cấp/ký hiệu - có thể là CÙNG 1 hóa đơn bị nhập 2 lần.\n\nNếu tiếp tục, phần mềm sẽ lập "
                "THÊM 1 phiếu nhập mua mới. Bạn có chắc chắn muốn tiếp tục?");
            EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE invoice_no='000501'"), 0);
        } else {
            EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE invoice_no='000502'"), 1);
        }
    }
}

TEST_F(EInvoiceImport, TheSameInvoiceOfTheSupplierIsAskedOnce) {
    Invoice inv = goods_invoice();
    trading_vouchers::TradingLine line;
    line.item_id = id_of("items", "HH01");
    line.quantity = 1;
    line.unit_price = 7;
    trading_vouchers::VoucherHeader header;
    header.invoice_no = "123";
    header.invoice_serial = "C25TAA";
    trading_vouchers::purchase_in_multi(conn, {line}, id_of("partners", "NCC01"), "2025-02-20", "PNM2502009", "Nhập",
                                        "331", header);
    auto d = dialog_on({file("a.xml", inv)});
    prompts.clear();
    prompts.answer("Vẫn tiếp tục");
    d->import_btn->click();
    ASSERT_EQ(prompts.count("choose"), 1);
    EXPECT_EQ(prompts.asked.front().title, "Hóa đơn có thể đã được nhập trước đó");
    EXPECT_EQ(prompts.asked.front().text,
              "Hóa đơn số 0000123 - Ký hiệu C25TAA của nhà cung cấp này đã được lập thành phiếu nhập mua PNM2502009 "
              "(ngày 20/02/2025) trước đó.\n\nNếu tiếp tục, phần mềm sẽ lập THÊM 1 phiếu nhập mua mới - có thể gây "
              "trùng số liệu. Bạn có chắc chắn muốn tiếp tục?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PNM'"), 2);
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(EInvoiceImport, ReceiptChecksAndRefusals) {
    Invoice inv = goods_invoice();
    auto d = dialog_on({file("a.xml", inv)});
    d->partner_combo->setCurrentIndex(0);
    d->import_btn->click();
    expect_last("warning", "Thiếu dữ liệu", "Vui lòng chọn Nhà cung cấp trước khi lập phiếu.");
    d->partner_combo->setCurrentIndex(1);
    for (int r = 0; r < 3; ++r) item_combo(d.get(), r)->setCurrentIndex(0);
    d->import_btn->click();
    expect_last("warning", "Chưa lập được phiếu nào",
                "Vui lòng khớp ít nhất 1 dòng hàng hóa với danh mục trước khi nhập.");
    item_combo(d.get(), 0)->setCurrentIndex(1);
    db::set_locked_until(conn, "2025-03-31");
    d->import_btn->click();
    expect_last("warning", "Không thể lập phiếu", "Ngày 05/03/2025 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_EQ(d->file_queue_index, 0);  // the file stays for another try
    EXPECT_EQ(d->result(), 0);
}

// A cash expense voucher that leaves the fund below zero on its day is
// asked about, as the payment forms ask: "Không" books nothing and keeps the
// invoice; with the cash there, nothing is asked. The voucher tried before
// the question is written off the window's thread, as the posting is: the
// program's connection writes none of it.
TEST_F(EInvoiceImport, ACashExpenseBeyondTheFundIsAskedAbout) {
    auto d = dialog_on({file("c.xml", expense_invoice())});
    d->expense_mode_check->click();
    {
        testing_support::StatementWatch watch(conn);
        d->expense_btn->click();
        for (const QString& statement : watch.statements)
            EXPECT_FALSE(statement.contains("INSERT INTO journal_lines", Qt::CaseInsensitive) ||
                         statement.contains("INSERT INTO vouchers", Qt::CaseInsensitive))
                << statement.toStdString();
    }
    expect_last("question", "Quỹ không đủ tiền",
                "Quỹ tiền mặt (TK 111) ngày 07/03/2025 chỉ còn 0đ, phiếu này chi 1,092đ: sau phiếu, số dư sẽ ÂM "
                "1,092đ.\n\nHãy kiểm tra lại số tiền và ngày chứng từ. Bạn vẫn muốn lưu phiếu này?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_TRUE(d->parsed);

    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PT001', '2025-03-01', 'PT')");
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, '111', '411', "
             "1092)",
             {db::last_insert_id(conn)});
    prompts.clear();
    d->expense_btn->click();
    expect_last("information", "Thành công", "Đã lập Phiếu chi PC2503001 - tổng chi phí 1,000, thuế GTGT 92.");
    EXPECT_EQ(prompts.count("question"), 0);
}

TEST_F(EInvoiceImport, ExpenseChecksAndRefusals) {
    Invoice inv = expense_invoice();
    auto d = dialog_on({file("c.xml", inv)});
    d->expense_mode_check->click();
    d->partner_combo->setCurrentIndex(0);
    d->payment_debt_radio->click();
    d->expense_btn->click();
    expect_last("warning", "Thiếu dữ liệu", "Ghi nợ công nợ cần chọn Nhà cung cấp trước khi lập phiếu.");

    // 627 is offered but not in the chart: nothing is stored, the file stays.
    d->payment_cash_radio->click();
    d->expense_account_combo->setCurrentIndex(3);
    d->expense_btn->click();
    expect_last("warning", "Không thể lập phiếu",
                "Tài khoản 627 chưa có trong hệ thống tài khoản. Vui lòng thêm tài khoản này trong Danh mục tài khoản "
                "rồi lập lại phiếu.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_EQ(prompts.count("critical"), 0);

    // A rate group below zero is refused, not left out.
    inv.lines.push_back({"Chiết khấu", "", "", "", "5%", "-50"});
    d = dialog_on({file("neg.xml", inv)});
    d->expense_mode_check->click();
    d->expense_btn->click();
    expect_last("warning", "Thiếu dữ liệu",
                "Nhóm thuế suất 5% của hóa đơn có tổng tiền âm (-50), không lập được phiếu chi phí tự động. Vui lòng "
                "lập phiếu thủ công.");
    inv.lines = {{"Khuyến mại", "", "", "", "0%", "0"}};
    d = dialog_on({file("zero.xml", inv)});
    d->expense_mode_check->click();
    d->expense_btn->click();
    expect_last("warning", "Thiếu dữ liệu", "Hóa đơn không có dòng chi phí hợp lệ nào để lập phiếu.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

    // Cash without a supplier: a cash payment without partner; 0 % has no VAT.
    inv.lines = {{"Gửi xe", "Lượt", "1", "5000", "KCT", "5000"}};
    inv.seller_tax_code = "";
    inv.seller_name = "";
    d = dialog_on({file("cash.xml", inv)});
    d->expense_mode_check->click();
    d->partner_combo->setCurrentIndex(0);
    prompts.answer(true);  // "yes" to a payment out of an empty fund
    d->expense_btn->click();
    expect_last("information", "Thành công", "Đã lập Phiếu chi PC2503001 - tổng chi phí 5,000.");
    EXPECT_EQ(journal("PC2503001"), QStringList{"6421/111 5000 Chi phí theo hóa đơn điện tử số 0000456"});
    EXPECT_TRUE(db::query_one(conn, "SELECT partner_id FROM vouchers")->is_null("partner_id"));
}

// A receipt booked from an invoice with lines not subject to VAT, not
// declared, at 0 % and at 10 %: listed at each line's rate as written, and
// reopened in the purchase form, edited and saved, each line keeps its own.
TEST_F(EInvoiceImport, TheMarksOfABookedInvoiceSurviveAnEditOfItsReceipt) {
    db::exec(conn,
             "INSERT INTO items (code, name, unit, account_code) VALUES ('HH03', 'Phân bón', 'Bao', '156'), "
             "('HH04', 'Sách', 'Cuốn', '156')");
    Invoice inv;
    inv.lines = {{"Bút bi", "Cái", "10", "5000", "10%", "50000"},
                 {"Giấy A4", "Ram", "2", "60000", "KCT", "120000"},
                 {"Phân bón", "Bao", "4", "100000", "KKKNT", "400000"},
                 {"Sách", "Cuốn", "3", "20000", "0%", "60000"}};
    inv.total = "635000";
    auto d = dialog_on({file("marks.xml", inv)});
    d->import_btn->click();
    expect_last("information", "Thành công", "Đã lập phiếu nhập mua PNM2503001 với 4 dòng hàng hóa.");
    const auto listed = [&] {
        return testing_support::rate_rows(vat_report::input_tax_report(conn, "2025-03-01", "2025-03-31"));
    };
    const QStringList booked = {"KCT 120000 0", "KKKNT 400000 0", "0 60000 0", "10 50000 5000"};
    EXPECT_EQ(listed(), booked);

    ui::PurchaseInTab form(conn);
    form.edit_voucher(db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no='PNM2503001'").toLongLong());
    const auto vat = [&](int row) { return qobject_cast<QComboBox*>(form.lines_table->cellWidget(row, 4)); };
    ASSERT_EQ(form.lines_table->rowCount(), 4);
    const QStringList shown = {"10%", "KCT (Không chịu thuế)", "KKKNT (Không kê khai, tính nộp thuế)", "0%"};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(vat(r)->currentText(), shown[r]) << r;
    EXPECT_EQ(vat(2)->findData(0), 0);  // the data 0 is still "0%"
    qobject_cast<QDoubleSpinBox*>(form.lines_table->cellWidget(0, 2))->setValue(20);
    form.save_btn->click();
    expect_last("information", "Thành công", "Đã cập nhật phiếu nhập mua PNM2503001 với 4 dòng hàng hóa.");
    EXPECT_EQ(listed(), (QStringList{"KCT 120000 0", "KKKNT 400000 0", "0 60000 0", "10 100000 10000"}));
}

// An invoice in US dollars at its stated rate is booked in whole đồng, its
// VAT listed in đồng, its currency, total and rate named on the receipt,
// where it was booked as 1,000 đồng of goods and 100 đồng of VAT.
TEST_F(EInvoiceImport, AnInvoiceInAnotherCurrencyIsBookedInDongAtItsRate) {
    Invoice inv = usd_invoice("25000", "100.05", "1000.50", "100.05", "1100.55");
    auto d = dialog_on({file("usd.xml", inv)});
    EXPECT_TRUE(d->info_label->text().endsWith(
        "\nHóa đơn ghi bằng USD (1,100.55 USD, tỷ giá 25,000): các số tiền dưới đây đã quy đổi ra đồng theo tỷ giá "
        "của hóa đơn."));
    EXPECT_EQ(d->table->item(0, 3)->text(), "2,501,250");
    EXPECT_EQ(d->table->item(0, 5)->text(), "25,012,500");
    d->import_btn->click();
    expect_last("information", "Thành công", "Đã lập phiếu nhập mua PNM2503001 với 1 dòng hàng hóa.");
    EXPECT_EQ(journal("PNM2503001"), (QStringList{"156/331 25012500 Giá trị hàng nhập mua: Bút bi",
                                                  "1331/331 2501250 Thuế GTGT đầu vào được khấu trừ: Bút bi"}));
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers").toString(),
              "Nhập mua theo hóa đơn điện tử số 0000123 (1,100.55 USD, tỷ giá 25,000)");
    EXPECT_EQ(testing_support::rate_rows(vat_report::input_tax_report(conn, "2025-03-01", "2025-03-31")),
              QStringList{"10 25012500 2501250"});

    // As an expense voucher too, in whole đồng.
    inv.number = "0000124";
    inv.rate = "25123.5";
    d = dialog_on({file("usd2.xml", inv)});
    d->expense_mode_check->click();
    prompts.answer(true);  // "yes" to a payment out of an empty fund
    d->expense_btn->click();
    expect_last("information", "Thành công",
                "Đã lập Phiếu chi PC2503001 - tổng chi phí 25,136,062, thuế GTGT 2,513,606.");
    EXPECT_EQ(journal("PC2503001"),
              (QStringList{"6421/111 25136062 Chi phí theo hóa đơn điện tử số 0000124 (1,100.55 USD, tỷ giá 25,123.5)",
                           "1331/111 2513606 Thuế GTGT đầu vào được khấu trừ"}));

    // Without a rate there is nothing to book it at: refused naming its currency.
    inv.rate = "";
    d = dialog_on({file("norate.xml", inv)});
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không đọc được file");
    EXPECT_TRUE(prompts.last()->text.endsWith(
        "File norate.xml: hóa đơn ghi bằng ngoại tệ \"USD\" nhưng không ghi tỷ giá (TGia), nên không quy đổi được ra "
        "đồng. Hóa đơn không được đọc; hãy kiểm tra lại file với người bán."));
    EXPECT_FALSE(d->parsed);
}

// A rate far from the currency's in the books ("25.000", 25 đồng a dollar
// as the format writes figures, where the books hold 25,430) is asked
// about before anything is booked; "Không" books nothing.
TEST_F(EInvoiceImport, ARateFarFromTheBooksIsAskedAbout) {
    forex::set_exchange_rate(conn, "USD", "2025-03-01", 25430);
    Invoice inv = usd_invoice("25.000", "100", "1000", "100", "1100");
    const QString path = file("usd.xml", inv);
    auto d = dialog_on({path});
    d->import_btn->click();
    expect_last("question", "Tỷ giá trên hóa đơn",
                "Hóa đơn ghi tỷ giá 25 đồng/USD, khác xa tỷ giá USD trong sổ đến ngày 05/03/2025 (25,430 đồng): các "
                "số tiền sẽ được quy đổi ra đồng theo tỷ giá của hóa đơn, tổng 1,100.00 USD thành 27,500 đồng.\n\nNếu "
                "tỷ giá trên file bị ghi sai (như \"25.000\" đọc thành 25), hãy chọn Không và kiểm tra lại hóa đơn "
                "với người bán.\n\nVẫn lập phiếu theo tỷ giá của hóa đơn?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_TRUE(d->parsed);  // the invoice stays to be booked
    d->expense_mode_check->click();
    d->expense_btn->click();
    EXPECT_EQ(prompts.last()->title, "Tỷ giá trên hóa đơn");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

    // Taken as the invoice states it, on the user's word.
    prompts.answer(true);
    prompts.answer(true);  // "yes" to a payment out of an empty fund
    d->expense_btn->click();
    expect_last("information", "Thành công", "Đã lập Phiếu chi PC2503001 - tổng chi phí 25,000, thuế GTGT 2,500.");
    // A rate near the books' asks nothing.
    inv.number = "0000124";
    inv.rate = "25123.5";
    d = dialog_on({file("usd2.xml", inv)});
    d->import_btn->click();
    expect_last("information", "Thành công", "Đã lập phiếu nhập mua PNM2503001 với 1 dòng hàng hóa.");
}

// A promotion line (TChat 2), 5 x 20,000 stated at 0, was booked as bought:
// 156 and 331 100,000 above the invoice, "Thành tiền 0" shown and success
// reported. It enters stock at no value, nothing owed for it.
TEST_F(EInvoiceImport, APromotionLineEntersStockAtNoValue) {
    Invoice inv = goods_invoice();
    inv.lines = {{"Giấy A4", "Ram", "10", "99999.9", "10%", "999999"},
                 {"Bút bi", "Cái", "5", "20000", "10%", "0", "2"}};
    inv.summary = {{"10%", "999999", "100000"}};
    inv.total = "1099999";
    auto d = dialog_on({file("km.xml", inv)});
    EXPECT_EQ(d->table->item(1, 5)->text(), "0");
    d->import_btn->click();
    expect_last("information", "Thành công", "Đã lập phiếu nhập mua PNM2503001 với 2 dòng hàng hóa.");
    EXPECT_EQ(journal("PNM2503001"), (QStringList{"156/331 999999 Giá trị hàng nhập mua: Giấy A4",
                                                  "1331/331 100000 Thuế GTGT đầu vào được khấu trừ: Giấy A4"}));
    const auto pens = *db::query_one(conn, "SELECT quantity, unit_cost FROM inventory_moves WHERE item_id = ?",
                                     {id_of("items", "HH01")});
    EXPECT_EQ(pens.real("quantity"), 5);
    EXPECT_EQ(pens.real("unit_cost"), 0);
}

// An invoice of many fees (a hundred, each of a long name) is shown as it is
// booked, one per name, the first few named: the window stays within the
// screen.
TEST_F(EInvoiceImport, ManyFeesAreShownAsTheyAreBookedWithinTheScreen) {
    Invoice inv = goods_invoice();
    inv.lines = {{"Bút bi", "Cái", "10", "5000", "10%", "50000"}};
    inv.summary = {{"10%", "50000", "5000"}};
    for (int i = 1; i <= 100; ++i)
        inv.fees.push_back(
            {QString("Phí dịch vụ vận chuyển và bốc xếp hàng hóa tại kho số %1").arg(i % 50 + 1), "100"});
    inv.total = "65000";
    auto d = dialog_on({file("fees.xml", inv)});
    EXPECT_EQ(d->fee_label->text(),
              "Phí trên hóa đơn (Phí dịch vụ vận chuyển và bốc xếp hàng hóa tại kho số 2 200; Phí dịch vụ vận "
              "chuyển và bốc xếp hàng hóa tại kho số 3 200; Phí dịch vụ vận chuyển và bốc xếp hàng hóa tại kho số 4 "
              "200; và 47 khoản phí khác; tổng các khoản phí 10,000) ghi vào tài khoản:");
    EXPECT_LE(d->minimumSizeHint().width(), 1366);
    d->import_btn->click();
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                    "WHERE v.voucher_no = 'PKT2503001'"),
              50);
}

// The receipt posted off the window's thread keeps the rules of a posting on
// the program's own connection: a later VAT offset refuses it whole, naming
// the way round, which then books it with its fee voucher linked to it and
// its audit row under the user logged in; the window's connection sees it.
TEST_F(EInvoiceImport, TheReceiptPostedOffTheWindowsThreadKeepsEveryRuleOfAPosting) {
    db::set_current_username(conn, "admin");
    const qint64 pen = id_of("items", "HH01");
    trading_vouchers::purchase_in_multi(conn, {{.item_id = pen, .quantity = 100, .unit_price = 4000, .vat_rate = 10}},
                                        id_of("partners", "NCC02"), "2025-03-01", "PNM001", QStringLiteral("Nhập"));
    trading_vouchers::sales_invoice_multi(conn, {{.item_id = pen, .quantity = 10, .unit_price = 9000, .vat_rate = 10}},
                                          id_of("partners", "0309999999"), "2025-03-02", "HDBH001",
                                          QStringLiteral("Bán"));
    const qint64 offset = *closing::post_vat_offset(conn, "2025-03-31", "KTGT001").voucher_id;
    Invoice inv = goods_invoice();
    inv.fees = {{"Phí bảo vệ môi trường", "20000"}};
    inv.total = "420600";
    auto d = dialog_on({file("fee.xml", inv)});
    d->import_btn->click();
    expect_last("warning", "Không thể lập phiếu",
                "Tháng 03/2025 đã khấu trừ thuế GTGT bằng chứng từ KTGT001 ngày 31/03/2025, theo số dư TK 133 và 3331 "
                "đến ngày đó: không thể ghi sổ chứng từ PNM2503001 ngày 05/03/2025 có thuế GTGT, vì số đã khấu trừ sẽ "
                "không còn khớp với sổ sách. Hãy xóa chứng từ khấu trừ KTGT001 trước, ghi sổ chứng từ PNM2503001 rồi "
                "lập lại khấu trừ thuế GTGT (Kết chuyển cuối kỳ > 1. Khấu trừ thuế GTGT).");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_no IN ('PNM2503001', 'PKT2503001')"), 0);

    stock_guard::delete_voucher(conn, offset);
    d->import_btn->click();
    expect_last("information", "Thành công",
                "Đã lập phiếu nhập mua PNM2503001 với 2 dòng hàng hóa.\nĐã lập Phiếu kế toán khác PKT2503001 cho các "
                "khoản phí 20,000 (Nợ TK 6422 / Có TK 331).\nBỏ qua 1 dòng chưa khớp với danh mục hoặc số liệu không "
                "hợp lệ.");
    const qint64 receipt = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no = 'PNM2503001'").toLongLong();
    EXPECT_EQ(db::scalar(conn, "SELECT fee_of_voucher_id FROM vouchers WHERE voucher_no = 'PKT2503001'").toLongLong(),
              receipt);
    EXPECT_EQ(
        db::scalar(conn, "SELECT username FROM audit_log WHERE table_name = 'vouchers' AND record_id = ?", {receipt})
            .toString(),
        "admin");
    EXPECT_EQ(count("SELECT TOTAL(amount) FROM journal_lines WHERE credit_account = '331' AND voucher_id IN "
                    "(SELECT id FROM vouchers WHERE voucher_no IN ('PNM2503001', 'PKT2503001'))"),
              399000);  // the goods matched, their VAT and the fee
}

// The fees an invoice charges beside its goods are booked to the account
// chosen (6422 proposed): beside a receipt on an accounting voucher of
// their own against the supplier, in an expense voucher on its own lines;
// the portal's total is then what the books hold. Such an invoice was
// refused as not adding up.
TEST_F(EInvoiceImport, TheFeesOfAnInvoiceAreBookedToTheAccountChosen) {
    Invoice inv = goods_invoice();
    inv.lines = {{"Bút bi", "Cái", "10", "5000", "10%", "50000"}};
    inv.summary = {{"10%", "50000", "5000"}};
    inv.fees = {{"Phí bảo vệ môi trường", "20000"}};
    inv.total = "75000";
    const QString path = file("fee.xml", inv);
    auto d = dialog_on({path});
    EXPECT_FALSE(d->fee_row->isHidden());
    EXPECT_EQ(d->fee_label->text(), "Phí trên hóa đơn (Phí bảo vệ môi trường 20,000) ghi vào tài khoản:");
    EXPECT_EQ(d->fee_account_combo->currentData().toString(), "6422");
    d->import_btn->click();
    expect_last("information", "Thành công",
                "Đã lập phiếu nhập mua PNM2503001 với 1 dòng hàng hóa.\nĐã lập Phiếu kế toán khác PKT2503001 cho các "
                "khoản phí 20,000 (Nợ TK 6422 / Có TK 331).");
    EXPECT_EQ(journal("PKT2503001"), QStringList{"6422/331 20000 Phí bảo vệ môi trường theo hóa đơn số 0000123"});
    const auto fees = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no='PKT2503001'");
    EXPECT_EQ(fees->integer("partner_id"), id_of("partners", "NCC01"));
    EXPECT_EQ(fees->text("invoice_no"), "0000123");
    EXPECT_EQ(fees->text("description"), "Phí theo hóa đơn điện tử số 0000123");
    EXPECT_EQ(count("SELECT TOTAL(amount) FROM journal_lines WHERE credit_account='331'"), 75000);
    // The listing holds the goods and their VAT, no fee.
    EXPECT_EQ(testing_support::rate_rows(vat_report::input_tax_report(conn, "2025-03-01", "2025-03-31")),
              QStringList{"10 50000 5000"});
    // The file's row is its payable, which the receipt and its fees make.
    const auto rows =
        einvoice_reconcile::reconcile_purchase_invoices(conn, einvoice_reconcile::build_rows_from_xml_files({path}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].total_amount, 75000);
    EXPECT_EQ(rows[0].status, "matched");
    EXPECT_EQ(rows[0].voucher_no, "PNM2503001");

    // As an expense voucher, the fees on 811.
    inv.number = "0000125";
    d = dialog_on({file("fee2.xml", inv)});
    d->expense_mode_check->click();
    d->fee_account_combo->setCurrentIndex(d->fee_account_combo->findData("811"));
    prompts.answer(true);  // "yes" to a payment out of an empty fund
    d->expense_btn->click();
    expect_last("information", "Thành công",
                "Đã lập Phiếu chi PC2503001 - tổng chi phí 50,000, thuế GTGT 5,000, phí 20,000.");
    EXPECT_EQ(journal("PC2503001"), (QStringList{"6421/111 50000 Chi phí theo hóa đơn điện tử số 0000125",
                                                 "1331/111 5000 Thuế GTGT đầu vào được khấu trừ",
                                                 "811/111 20000 Phí bảo vệ môi trường theo hóa đơn số 0000125"}));

    // A fee account the chart lacks stores nothing.
    inv.number = "0000126";
    d = dialog_on({file("fee3.xml", inv)});
    d->fee_account_combo->setCurrentIndex(d->fee_account_combo->findData("627"));
    d->import_btn->click();
    expect_last("warning", "Không thể lập phiếu",
                "Tài khoản 627 chưa có trong hệ thống tài khoản. Vui lòng thêm tài khoản này trong Danh mục tài khoản "
                "rồi lập lại phiếu.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE invoice_no='0000126'"), 0);
}

TEST_F(EInvoiceImport, SupplierMatchAndCreation) {
    Invoice inv = goods_invoice();
    // A branch suffix is another tax code: no match, a new supplier.
    inv.seller_tax_code = "0101234567-001";
    auto d = dialog_on({file("a.xml", inv)});
    EXPECT_EQ(d->partner_combo->currentText(), "0101234567-001 - Công ty TNHH Minh Phát");
    // The button again: the code exists now.
    d->create_supplier_btn->click();
    expect_last("information", "Đã tồn tại", "Nhà cung cấp với mã này đã có trong danh mục.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM partners WHERE code='0101234567-001'"), 1);
    // The same branch written in 13 digits, with blanks or with its dash
    // elsewhere is the same supplier, not a second.
    for (const char* written : {"0101234567001", "0101234567 - 001", "010123456-7001"}) {
        SCOPED_TRACE(written);
        inv.seller_tax_code = written;
        d = dialog_on({file("a13.xml", inv)});
        EXPECT_EQ(d->partner_combo->currentText(), "0101234567-001 - Công ty TNHH Minh Phát");
        EXPECT_FALSE(d->info_label->text().contains("Đã tự động tạo"));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM partners WHERE tax_code LIKE '0101234567%001'"), 1);
    // No longer followed: not offered, yet its own invoice still finds it.
    db::exec(conn, "UPDATE partners SET active = 0 WHERE code = '0101234567-001'");
    d = dialog_on({file("a13b.xml", inv)});
    EXPECT_EQ(d->partner_combo->currentText(), "0101234567-001 - Công ty TNHH Minh Phát (ngừng theo dõi)");
    EXPECT_EQ(d->partner_combo->count(), 4);  // "(Chưa chọn)", the two followed, this one
    EXPECT_EQ(count("SELECT COUNT(*) FROM partners WHERE tax_code LIKE '0101234567%001'"), 1);

    // A customer holding the code blocks the creation; nothing is chosen.
    inv.seller_tax_code = "0309999999";
    d = dialog_on({file("b.xml", inv)});
    EXPECT_EQ(d->partner_combo->currentIndex(), 0);
    EXPECT_FALSE(d->info_label->text().contains("Đã tự động tạo"));

    // Without a tax code: the name's first 20 characters, created but not chosen.
    inv.seller_tax_code = "";
    inv.seller_name = "Cửa hàng Điện máy Xanh Quận Một";
    d = dialog_on({file("c.xml", inv)});
    EXPECT_EQ(d->partner_combo->currentIndex(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM partners WHERE code='Cửa hàng Điện máy Xa' AND tax_code IS NULL"), 1);
}

TEST_F(EInvoiceImport, TheFilesTextsShowAsWritten) {
    // A file name and a seller that would be a link if taken as markup.
    const QString link = "<a href='http://example.invalid/x.exe'>Công ty</a>";
    Invoice inv = goods_invoice();
    inv.seller_name = link;
    const QString path = file("<b>hd.xml", inv);
    auto d = dialog_on({path});
    EXPECT_EQ(d->file_label->text(), path);
    EXPECT_TRUE(d->info_label->text().contains("Người bán: " + link));
    EXPECT_EQ(d->file_label->textFormat(), Qt::PlainText);
    EXPECT_EQ(d->info_label->textFormat(), Qt::PlainText);
}

TEST_F(EInvoiceImport, AnItemMadeFromALineIsChosenOnThatRowOnly) {
    auto d = dialog_on({file("a.xml", goods_invoice())});
    testing_support::ModalWatcher watcher([&](QWidget* w) {
        auto* add = qobject_cast<ui::QuickAddItemDialog*>(w);
        ASSERT_TRUE(add);
        EXPECT_EQ(add->name_input->text(), "Phí vận chuyển");
        EXPECT_EQ(add->unit_input->text(), "Lần");
        add->code_input->setText("DV01");
        add->try_accept();
    });
    qobject_cast<QPushButton*>(d->table->cellWidget(2, 7))->click();
    expect_last("information", "Đã tạo", "Đã thêm 'Phí vận chuyển' vào danh mục và khớp cho dòng này.");
    EXPECT_EQ(item_combo(d.get(), 2)->currentText(), "DV01 - Phí vận chuyển (Lần)");
    EXPECT_EQ(item_combo(d.get(), 0)->findText("DV01 - Phí vận chuyển (Lần)"), -1);
    EXPECT_EQ(item_combo(d.get(), 0)->currentText(), "HH01 - Bút bi (Cái)");
}

}  // namespace

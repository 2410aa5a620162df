// The sales invoice form and its list, driven through their widgets against
// a real database.
#include "books_support.h"
#include "core/app_clock.h"
#include "core/db.h"
#include "stock/inventory.h"
#include "support.h"
#include "table_texts.h"
#include "tax/vat_report.h"
#include "trading/trading_books.h"
#include "trading/trading_vouchers.h"
#include "ui/trading/materials_goods_tab.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/totals_footer.h"
#include "ui/widgets/voucher_toolbar.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

namespace tv = trading_vouchers;
using testing_support::button_with_text;
using testing_support::Entry;
using testing_support::expect_prompt;
using testing_support::row_texts;

namespace {

// The same text is expected under two titles, "Không thể sửa" when an edit is refused and "Không
// thể xóa" when a deletion is, so a change of wording is made once here.
const QString SENT_REFUSAL =
    "Hóa đơn này đã được phát hành hóa đơn điện tử, không thể sửa, xóa hoặc hủy. Hãy lập hóa đơn điều chỉnh hoặc hóa "
    "đơn thay thế cho hóa đơn đã phát hành.";

// The trading books, bought on 1 June: 100 pens at 5,000 into KHO001 and
// 50 kg of steel at 7,000 into KHO002. Customers KH01 and KH02. Today is
// 10 June 2025.
class SalesInvoiceTabTest : public testing_support::TradingBooksTest {
protected:
    // The date is set before the base fixture runs and before a form exists, because the expected
    // texts rest on it: new invoices are numbered HDBH2506001 for June 2025, and the date fields
    // start on 10 June.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 6, 10));
        TradingBooksTest::SetUp();
        // KH02 has neither tax code nor address. The due date test relies on these NULLs to see
        // the customer block go blank when the choice moves from KH01 to KH02.
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type, tax_code, address) VALUES "
                 "('KH01', 'Công ty An', 'customer', '0101234567', 'Hà Nội'), "
                 "('KH02', 'Công ty Bình', 'customer', NULL, NULL)");
        an = db::scalar(conn, "SELECT id FROM partners WHERE code='KH01'").toLongLong();
        binh = db::scalar(conn, "SELECT id FROM partners WHERE code='KH02'").toLongLong();
        // These two receipts fix the costs the later expectations use: a pen leaves stock at 5,000
        // and a kilogram of steel at 7,000. Another price or quantity here changes the cost
        // entries, the shortage texts and the below-cost warnings further down.
        tv::purchase_in_multi(conn,
                              {{.item_id = hh, .quantity = 100, .unit_price = 5000, .warehouse_id = kho1},
                               {.item_id = vt, .quantity = 50, .unit_price = 7000, .warehouse_id = kho2}},
                              testing_support::any_partner(conn), "2025-06-01", "PNM2506001",
                              QStringLiteral("Nhập mua"));
    }
    // The form is destroyed while the connection it was built on and the scripted prompts still
    // exist. In tests where a MaterialsGoodsTab hosts the form, owned is empty and the reset does
    // nothing.
    void TearDown() override { owned.reset(); }

    // Builds a form on the test's connection and points the helpers at it. Records that should be
    // in the form's lists or suggestions from the start have to be posted before this call.
    ui::SalesInvoiceTab& make_form() {
        owned = std::make_unique<ui::SalesInvoiceTab>(conn);
        form = owned.get();
        return *form;
    }

    // ---- widgets of a line
    QComboBox* item_of(int r) { return qobject_cast<QComboBox*>(form->lines_table->cellWidget(r, 0)); }
    // The columns of a line run item, warehouse, quantity, price, VAT rate, lot, from 0 to 5. Each
    // accessor casts the cell's widget and gives null when the row is missing or holds another
    // kind of widget, so the row must be there first.
    QComboBox* warehouse_of(int r) { return qobject_cast<QComboBox*>(form->lines_table->cellWidget(r, 1)); }
    QDoubleSpinBox* qty_of(int r) { return qobject_cast<QDoubleSpinBox*>(form->lines_table->cellWidget(r, 2)); }
    QDoubleSpinBox* price_of(int r) { return qobject_cast<QDoubleSpinBox*>(form->lines_table->cellWidget(r, 3)); }
    QComboBox* vat_of(int r) { return qobject_cast<QComboBox*>(form->lines_table->cellWidget(r, 4)); }
    QLineEdit* lot_of(int r) { return qobject_cast<QLineEdit*>(form->lines_table->cellWidget(r, 5)); }

    // Selects by the data stored with the entry, not by its text. A failed ASSERT leaves only this
    // helper: the test goes on with the combo as it was, and the failure is still recorded.
    // Choosing the entry already selected emits no index change, so nothing that hangs on that
    // signal runs again.
    static void choose(QComboBox* combo, const QVariant& data) {
        const int index = combo->findData(data);
        ASSERT_GE(index, 0) << data.toString().toStdString();
        combo->setCurrentIndex(index);
    }
    // Fills line `r` (added when missing) as a user does: warehouse, item,
    // quantity, price, rate.
    void fill(int r, qint64 item, qint64 wh, double qty, double price, int rate = 0) {
        while (form->lines_table->rowCount() <= r) form->add_line();
        // The warehouse comes first because it decides which items the item combo lists. Chosen
        // after the item, a warehouse without that item would throw the item back to blank.
        choose(warehouse_of(r), wh);
        choose(item_of(r), item);
        qty_of(r)->setValue(qty);
        // Set after the item, since choosing an item can put a suggested price into this field. In
        // the other order the suggestion could replace the price the test asked for.
        price_of(r)->setValue(price);
        // The rate is looked up as a number, and 0 finds the "0%" entry. The exempt entry has to
        // be picked by its label, as the KCT test does.
        choose(vat_of(r), rate);
    }
    void choose_customer(qint64 id) { choose(form->partner_combo, id); }

    // ---- the books
    std::vector<Entry> entries(const QString& voucher_no) {
        std::vector<Entry> out;
        // Ordered by id, the order of writing, so a test can address entries by position. An
        // invoice line at a price takes three places: revenue, VAT and cost of sales.
        for (const db::Row& r : db::query(conn,
                                          "SELECT jl.debit_account, jl.credit_account, jl.amount FROM journal_lines jl "
                                          "JOIN vouchers v ON v.id = jl.voucher_id WHERE v.voucher_no=? ORDER BY jl.id",
                                          {voucher_no}))
            out.push_back({r.text("debit_account"), r.text("credit_account"), r.real("amount")});
        return out;
    }
    QStringList moves(const QString& voucher_no) {
        QStringList out;
        // Each move becomes one string: item, warehouse, direction, quantity, unit cost, lot. In
        // SQL a NULL operand makes the whole concatenation NULL, hence the COALESCE on warehouse
        // and lot. A move without a lot therefore ends in a space, which the expected texts must
        // carry. The LEFT JOIN keeps moves that have no warehouse.
        for (const db::Row& r :
             db::query(conn,
                       "SELECT i.code || ' ' || COALESCE(w.code, '') || ' ' || m.move_type || ' ' || "
                       "m.quantity || ' ' || m.unit_cost || ' ' || COALESCE(m.lot_no, '') AS s "
                       "FROM inventory_moves m JOIN vouchers v ON v.id = m.voucher_id "
                       "JOIN items i ON i.id = m.item_id LEFT JOIN warehouses w ON w.id = m.warehouse_id "
                       "WHERE v.voucher_no=? ORDER BY m.id",
                       {voucher_no}))
            out << r.text("s");
        return out;
    }
    // Counts sales invoices however they came about, whether saved by the form, posted by a helper
    // or inserted by SQL. Tests that post an earlier invoice start from 1, not 0.
    int invoices() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='HDBH'").toInt(); }
    // An edit replaces the voucher under the same number but with a new id, so an id has to be
    // read again after a successful save. Comparing ids is also how the tests tell a replaced
    // invoice from one left alone.
    qint64 voucher_id(const QString& no) {
        return db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no=?", {no}).toLongLong();
    }
    // Posts straight into the books without the form and its questions, with 131 as the receivable
    // account and "Bán hàng" as description. It can also write what the form leaves out, such as
    // lines at price 0.
    qint64 post(const QString& no, const QString& date, qint64 customer, const std::vector<tv::TradingLine>& lines,
                const tv::SalesHeader& header = {}) {
        return tv::sales_invoice_multi(conn, lines, customer, date, no, QStringLiteral("Bán hàng"),
                                       QStringLiteral("131"), header);
    }

    // Records each prompt and answers from the script. A question with no scripted answer gets the
    // default, which declines. Being declared before the form, it also outlives it.
    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::SalesInvoiceTab> owned;
    ui::SalesInvoiceTab* form = nullptr;  // the form the helpers drive
    qint64 an = 0, binh = 0;
};

// Reads the footer's line edits in child order: 0 is the goods total, 1 the VAT, 2 the sum of
// both. A line edit added to the footer ahead of these would shift the indexes.
QString footer(ui::TotalsFooter* f, int index) { return f->findChildren<QLineEdit*>().at(index)->text(); }

// ================================================================ posting

// Two lines from two warehouses at two rates: revenue, VAT and cost of sales
// per line, an issue per line from its warehouse, and the receipt of the
// whole invoice when paid at once.
TEST_F(SalesInvoiceTabTest, AnInvoiceOfSeveralLinesPostsWithItsReceipt) {
    make_form();
    choose_customer(an);
    EXPECT_EQ(form->partner_tax_code_display->text(), "0101234567");
    EXPECT_EQ(form->partner_address_display->text(), "Hà Nội");
    // 2 x 10,000 = 20,000 with 10 % VAT of 2,000. The steel line adds 3 x 20,000 = 60,000 with 8 %
    // VAT of 4,800, which gives the footer's 80,000, 6,800 and 86,800.
    fill(0, hh, kho1, 2, 10000, 10);
    lot_of(0)->setText("L01");
    fill(1, vt, kho2, 3, 20000, 8);
    EXPECT_EQ(footer(form->totals_footer, 0), "80,000");
    EXPECT_EQ(footer(form->totals_footer, 1), "6,800");
    EXPECT_EQ(footer(form->totals_footer, 2), "86,800");
    form->pay_now_check->setChecked(true);
    EXPECT_TRUE(form->pay_now_method->isEnabled());
    button_with_text(form, "Lập hóa đơn bán hàng")->click();

    expect_prompt(prompts, "information", "Thành công",
                  "Đã lập hóa đơn bán hàng HDBH2506001.\n\nĐã lập kèm phiếu thu PT2506001 số tiền 86,800đ (Tiền mặt "
                  "(TK 111)).");
    EXPECT_EQ(prompts.count("question"), 0);
    // Three entries a line, in line order. The cost comes from the purchase price, not the selling
    // price: 2 x 5,000 = 10,000 and 3 x 7,000 = 21,000. The credited stock account differs by
    // line, 156 for the pens and 152 for the steel.
    EXPECT_EQ(entries("HDBH2506001"), (std::vector<Entry>{{"131", "511", 20000},
                                                          {"131", "3331", 2000},
                                                          {"632", "156", 10000},
                                                          {"131", "511", 60000},
                                                          {"131", "3331", 4800},
                                                          {"632", "152", 21000}}));
    EXPECT_EQ(moves("HDBH2506001"), (QStringList{"HH01 KHO001 OUT 2.0 5000.0 L01", "VT01 KHO002 OUT 3.0 7000.0 "}));
    // The receipt takes the total with VAT, 20,000 + 2,000 + 60,000 + 4,800 = 86,800, and so
    // clears everything the invoice put on account 131.
    EXPECT_EQ(entries("PT2506001"), (std::vector<Entry>{{"111", "131", 86800}}));
    const db::Row v = *db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no='HDBH2506001'");
    EXPECT_EQ(v.integer("partner_id"), an);
    EXPECT_EQ(v.text("description"), "Bán hàng");
    // Fields the user left alone are stored as NULL. A date edit always holds some date, so the
    // two date columns show that the date merely displayed is not written.
    EXPECT_TRUE(v.is_null("invoice_no"));
    EXPECT_TRUE(v.is_null("invoice_date"));
    EXPECT_TRUE(v.is_null("due_date"));

    // Ready for the next invoice: one empty line, the customer kept.
    EXPECT_EQ(form->lines_table->rowCount(), 1);
    EXPECT_EQ(footer(form->totals_footer, 2), "0");
    EXPECT_EQ(form->partner_combo->currentData().toLongLong(), an);
    ASSERT_EQ(form->recent_table->rowCount(), 1);
    // The amount in the recent table is revenue without VAT, 80,000 and not the 86,800 of the
    // footer. Only the first four columns are compared.
    EXPECT_EQ(row_texts(form->recent_table, 0).mid(0, 4),
              (QStringList{"HDBH2506001", "10/06/2025", "Công ty An", "80,000"}));
}

// Covers the optional header fields, from the widgets into the voucher's columns and then their
// reset after the save.
TEST_F(SalesInvoiceTabTest, TheInvoiceFieldsAreStoredAsTyped) {
    make_form();
    choose_customer(binh);
    fill(0, hh, kho1, 1, 10000);
    // Spaces around the description and the invoice number are dropped before storing, while the
    // leading zeros of the number stay: " 0000123 " becomes "0000123".
    form->description_input->setText("  Bán lẻ  ");
    form->invoice_no_input->setText(" 0000123 ");
    form->invoice_serial_input->setText("C25TAA");
    form->invoice_date_input->setDate(QDate(2025, 6, 9));
    form->has_due_date_check->setChecked(true);
    form->due_date_input->setDate(QDate(2025, 7, 10));
    form->contact_person_input->setText("Chị Lan");
    form->transaction_address_input->setText("Số 1 Tràng Tiền");
    form->save();
    const db::Row v = *db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no='HDBH2506001'");
    EXPECT_EQ(v.text("description"), "Bán lẻ");
    EXPECT_EQ(v.text("invoice_no"), "0000123");
    EXPECT_EQ(v.text("invoice_serial"), "C25TAA");
    EXPECT_EQ(v.text("invoice_date"), "2025-06-09");
    EXPECT_EQ(v.text("due_date"), "2025-07-10");
    EXPECT_EQ(v.text("contact_person"), "Chị Lan");
    EXPECT_EQ(v.text("transaction_address"), "Số 1 Tràng Tiền");
    // The successful save also resets the header, so one invoice's number and due date do not
    // carry over to the next.
    EXPECT_FALSE(form->has_due_date_check->isChecked());
    EXPECT_EQ(form->invoice_no_input->text(), "");
}

// Takes the refusals one after another on a single form, each step mending the fault of the one
// before, so the order of the steps matters. The count at the end covers all four attempts.
TEST_F(SalesInvoiceTabTest, RefusalsWriteNothing) {
    make_form();
    fill(0, hh, kho1, 1, 10000);
    form->save();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng chọn khách hàng.");

    choose_customer(an);
    // A row with a quantity but no catalogue item is named, not dropped.
    form->add_line();
    qty_of(1)->setValue(4);
    form->save();
    expect_prompt(prompts, "warning", "Hàng hóa chưa có trong danh mục",
                  "Dòng 2: chưa chọn được vật tư/hàng hóa hợp lệ từ danh mục - gõ tìm lại theo đúng mã/tên, hoặc bấm "
                  "'Thêm mới hàng hóa...' ở dòng đó để tạo mới trước khi lập hóa đơn.");

    // Drops both rows and starts again with one untouched line. With nothing entered in it, the
    // form gives the general message about missing goods instead of naming a line.
    form->lines_table->setRowCount(0);
    form->add_line();
    form->save();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu",
                  "Vui lòng chọn ít nhất 1 hàng hóa hợp lệ (đã chọn hàng, số lượng và đơn giá > 0).");

    // 150 pens against the 100 bought leave -50, the figure in the message. The data of the line
    // is complete, so it is the stock that refuses this save.
    fill(0, hh, kho1, 150, 10000);
    form->save();
    expect_prompt(prompts, "warning", "Không thể lập hóa đơn",
                  "Không thể bán hàng: tồn kho của 'HH01 - Bút bi' sẽ bị ÂM (-50) tại ngày 10/06/2025 (hàng đã được "
                  "xuất bán/sử dụng sau khi nhập). Hãy điều chỉnh các phiếu xuất liên quan trước.");
    EXPECT_EQ(invoices(), 0);
    EXPECT_EQ(qty_of(0)->value(), 150);  // what the user typed stays
}

// ================================================================ questions

// The credit limit, below-cost and unusual-price questions and the duplicate
// invoice number, each with its text; any answer but yes writes nothing.
TEST_F(SalesInvoiceTabTest, QuestionsBeforeSavingCarryTheirTexts) {
    // This sale sets up all four cases: 3 x 10,000 leaves a debt of 30,000, 10,000 becomes the
    // last price of the pen, and number 12 is taken for this customer.
    tv::SalesHeader earlier_header;
    earlier_header.invoice_no = "12";
    post("HDBH2506000", "2025-06-05", an, {{.item_id = hh, .quantity = 3, .unit_price = 10000}}, earlier_header);
    // With 30,000 owed, a limit of 50,000 leaves room for 20,000. Only the first case goes past
    // it, so the others can ask their own question alone.
    db::exec(conn, "UPDATE partners SET credit_limit=50000 WHERE id=?", {an});

    const QString below_cost = "Có 1 dòng bán THẤP HƠN giá vốn (bán lỗ):\n- Bút bi: bán 4,000đ < giá vốn 5,000đ";
    const QString ask = "\n\nBạn đã kiểm tra và muốn tiếp tục lưu?";
    struct Case {
        const char* name;
        double qty, price;
        int rate;
        QString invoice_no;
        QString title;
        QString text;
    };
    // Each case is sized to raise exactly one question. The first: 2 x 10,000 plus 10 % is 22,000,
    // and 30,000 + 22,000 = 52,000 is 2,000 over. A price of 4,000 is under the cost of 5,000 and
    // 60 % down from 10,000, and both remarks share one prompt. A price of 7,000 is above cost but
    // 30 % down. The last keeps the usual price, and its number 012 matches the stored 12 in spite
    // of the zero.
    const Case cases[] = {
        {"over the credit limit", 2, 10000, 10, "", "Vượt hạn mức công nợ",
         "Khách hàng này có hạn mức công nợ 50,000đ.\n\nĐang nợ: 30,000đ\nHóa đơn này: 22,000đ\nTổng sau khi lập: "
         "52,000đ  =>  VƯỢT 2,000đ\n\nBạn có chắc chắn muốn lập hóa đơn bán chịu này không?"},
        {"below cost and cheaper than before", 1, 4000, 0, "", "Bán dưới giá vốn",
         below_cost +
             "\n\nĐiểm bất thường so với các lần bán trước:\n- Bút bi: giá bán 4,000đ GIẢM 60% so với lần trước "
             "(10,000đ)." +
             ask},
        {"cheaper than before only", 1, 7000, 0, "", "Có điểm bất thường",
         "Điểm bất thường so với các lần bán trước:\n- Bút bi: giá bán 7,000đ GIẢM 30% so với lần trước (10,000đ)." +
             ask},
        {"invoice number used before", 1, 10000, 0, "012", "Hóa đơn có thể đã được nhập trước đó",
         "Hóa đơn số 012 của khách hàng này đã được lập thành hóa đơn bán hàng HDBH2506000 (ngày 05/06/2025) trước "
         "đó.\n\nNếu tiếp tục, phần mềm sẽ lập THÊM 1 hóa đơn bán hàng mới - có thể ghi trùng doanh thu. Bạn có "
         "chắc chắn muốn tiếp tục?"},
    };
    make_form();
    choose_customer(an);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        // Row 0 is overwritten each time. A declined save leaves the line in the form, so the
        // table does not grow from case to case.
        fill(0, hh, kho1, c.qty, c.price, c.rate);
        form->invoice_no_input->setText(c.invoice_no);
        form->save();  // no answer: the default, which declines
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].title, c.title);
        EXPECT_EQ(prompts.asked[0].text, c.text);
        // The one invoice is the earlier sale posted at the top; declining has added nothing.
        EXPECT_EQ(invoices(), 1);
        EXPECT_EQ(form->lines_table->rowCount(), 1);
    }

    // Paid at once, the same sale owes nothing: no credit question.
    prompts.clear();
    // The same figures as the first case, so the only difference that can silence the credit
    // question is the payment.
    fill(0, hh, kho1, 2, 10000, 10);
    // The last case left 012 in this field, which would bring back the question about a number
    // already used.
    form->invoice_no_input->clear();
    form->pay_now_check->setChecked(true);
    form->save();
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_EQ(invoices(), 2);

    // Yes goes on to the posting.
    prompts.clear();
    form->pay_now_check->setChecked(false);
    // Unpaid again, but 30,000 + 7,000 = 37,000 stays within the limit. The paid sale in between
    // added no debt. The drop from 10,000 to 7,000 is thus the one question to answer.
    fill(0, hh, kho1, 1, 7000);
    prompts.answer(true);
    form->save();
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_EQ(invoices(), 3);
}

// ================================================================ editing

class SalesInvoiceEditTest : public SalesInvoiceTabTest {
protected:
    // HDBH2506009 of 5 June: pens from KHO001 with a lot, steel from KHO002,
    // and pens issued from KHO003, whose account (155) is not the pens'.
    void SetUp() override {
        // The base fixture must run first: it provides the customers and the pens and steel that
        // this invoice issues.
        SalesInvoiceTabTest::SetUp();
        tv::SalesHeader header;
        header.invoice_no = "0001234";
        header.invoice_serial = "AA/25E";
        header.invoice_date = "2025-06-04";
        header.due_date = "2025-07-04";
        header.contact_person = "Chị Lan";
        header.transaction_address = "Số 1 Tràng Tiền";
        // KHO003 holds the pens it gives.
        tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 3, .unit_price = 5000, .warehouse_id = kho3}},
                              testing_support::any_partner(conn), "2025-06-01", "PNM2506002",
                              QStringLiteral("Nhập mua"));
        // The third line is 3 x 6,666.67 = 20,000.01, which the books hold as 20,000. Revenue is
        // then 20,000 + 60,000 + 20,000 = 100,000, the amount the list test expects. The three
        // lines also differ in warehouse, rate and lot, so a value loaded into the wrong row shows
        // up.
        old_id = post(
            "HDBH2506009", "2025-06-05", an,
            {{.item_id = hh, .quantity = 2, .unit_price = 10000, .vat_rate = 10, .lot_no = "L1", .warehouse_id = kho1},
             {.item_id = vt, .quantity = 3, .unit_price = 20000, .vat_rate = 8, .warehouse_id = kho2},
             {.item_id = hh, .quantity = 3, .unit_price = 6666.67, .vat_rate = 5, .warehouse_id = kho3}},
            header);
    }
    // The id as first posted. It stops being valid once an edit has replaced the invoice or the
    // invoice has been deleted.
    qint64 old_id = 0;
};

// "Sửa" in the list brings the form forward with every line back: its
// warehouse, item, quantity, price, rate and lot.
TEST_F(SalesInvoiceEditTest, EditingReloadsEveryLineAndReplacesTheInvoiceUnderItsNumber) {
    ui::MaterialsGoodsTab goods(conn);
    // The pages are found by position, 10 for the form and 11 for the list. A tab inserted before
    // them makes these casts give null, which the two ASSERTs catch before anything uses them.
    auto* form_page = dynamic_cast<ui::SalesInvoiceTab*>(goods.sub_tabs->widget(10));
    auto* list = dynamic_cast<ui::SalesInvoiceRecentTab*>(goods.sub_tabs->widget(11));
    ASSERT_TRUE(form_page);
    ASSERT_TRUE(list);
    goods.sub_tabs->setCurrentIndex(11);
    list->master_table->selectRow(0);
    button_with_text(list, "Sửa")->click();
    // The list and the form are separate pages, so the edit has to switch the tab as well as load
    // the invoice.
    EXPECT_EQ(goods.sub_tabs->currentIndex(), 10);

    form = form_page;  // the host owns it
    struct Line {
        qint64 warehouse, item;
        double qty, price;
        int rate;
        QString lot;
    };
    // The third price is worked back from the stored amount, 20,000 / 3 = 6,666.6667 at four
    // decimals, and is not the 6,666.67 that was posted.
    const Line expected[] = {
        {kho1, hh, 2, 10000, 10, "L1"}, {kho2, vt, 3, 20000, 8, ""}, {kho3, hh, 3, 6666.6667, 5, ""}};
    ASSERT_EQ(form->lines_table->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(warehouse_of(r)->currentData().toLongLong(), expected[r].warehouse);
        EXPECT_EQ(item_of(r)->currentData().toLongLong(), expected[r].item);
        EXPECT_DOUBLE_EQ(qty_of(r)->value(), expected[r].qty);
        EXPECT_DOUBLE_EQ(price_of(r)->value(), expected[r].price);
        EXPECT_EQ(vat_of(r)->currentData().toInt(), expected[r].rate);
        EXPECT_EQ(lot_of(r)->text(), expected[r].lot);
    }
    EXPECT_EQ(form->partner_combo->currentData().toLongLong(), an);
    EXPECT_EQ(form->date_input->date(), QDate(2025, 6, 5));
    EXPECT_EQ(form->invoice_no_input->text(), "0001234");
    EXPECT_EQ(form->invoice_serial_input->text(), "AA/25E");
    EXPECT_EQ(form->invoice_date_input->date(), QDate(2025, 6, 4));
    EXPECT_TRUE(form->has_due_date_check->isChecked());
    EXPECT_EQ(form->due_date_input->date(), QDate(2025, 7, 4));
    EXPECT_EQ(form->contact_person_input->text(), "Chị Lan");
    EXPECT_EQ(form->transaction_address_input->text(), "Số 1 Tràng Tiền");
    // Edit mode shows in three places: the save button names the invoice, payment at once is not
    // offered, and the cancel button appears.
    EXPECT_EQ(form->save_btn->text(), "Cập nhật hóa đơn HDBH2506009");
    EXPECT_FALSE(form->pay_now_check->isEnabled());
    EXPECT_FALSE(form->cancel_edit_btn->isHidden());

    // A shortage refuses the update and keeps the old invoice and the mode.
    qty_of(1)->setValue(60);
    form->save();
    // The -10 is 50 - 60. The 3 kg this invoice had already issued are counted back first;
    // otherwise the message would say -13.
    expect_prompt(prompts, "warning", "Không thể cập nhật",
                  "Không thể bán hàng: tồn kho của 'VT01 - Thép cuộn' sẽ bị ÂM (-10) tại ngày 05/06/2025 (hàng đã được "
                  "xuất bán/sử dụng sau khi nhập). Hãy điều chỉnh các phiếu xuất liên quan trước.");
    // An unchanged id shows that the old voucher was never taken out, not merely written back
    // after the refusal.
    EXPECT_EQ(voucher_id("HDBH2506009"), old_id);
    EXPECT_EQ(form->save_btn->text(), "Cập nhật hóa đơn HDBH2506009");

    // The old quantities count as available again.
    qty_of(1)->setValue(50);
    // Together with the 50 kg of steel above, this uses all the steel ever bought. Only 47 kg are
    // left beside the old issue of 3, so the save can pass only if that issue is released first.
    qty_of(0)->setValue(5);
    form->save();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật hóa đơn bán hàng HDBH2506009.");
    EXPECT_EQ(invoices(), 1);
    // A successful edit writes a new voucher under the old number. Anything that keeps the old id
    // no longer finds the invoice.
    EXPECT_NE(voucher_id("HDBH2506009"), old_id);
    EXPECT_EQ(moves("HDBH2506009"), (QStringList{"HH01 KHO001 OUT 5.0 5000.0 L1", "VT01 KHO002 OUT 50.0 7000.0 ",
                                                 "HH01 KHO003 OUT 3.0 5000.0 "}));
    EXPECT_EQ(entries("HDBH2506009")[6], (Entry{"131", "511", 20000}));
    EXPECT_EQ(entries("HDBH2506009")[7], (Entry{"131", "3331", 1000}));
    EXPECT_EQ(db::scalar(conn, "SELECT due_date FROM vouchers WHERE voucher_no='HDBH2506009'").toString(),
              "2025-07-04");
    EXPECT_EQ(form->save_btn->text(), "Lập hóa đơn bán hàng");
    EXPECT_TRUE(form->cancel_edit_btn->isHidden());
    EXPECT_EQ(form->lines_table->rowCount(), 1);
    // Still one row, since the invoice was replaced and not added.
    EXPECT_EQ(list->master_table->rowCount(), 1);
}

// A transport of the first receipt dated 3 June, entered after the
// invoice of the 5th it counted: the invoice edited for its customer and a
// price saves, its issues keeping their cost and the cost's split in the
// stock staying as it was.
TEST_F(SalesInvoiceEditTest, AnEditOfCustomerAndPriceKeepsTheCostALaterCostCounted) {
    const qint64 receipt = voucher_id("PNM2506001");
    // Dated 3 June, before the sale of the 5th, though entered after it. The sale therefore counts
    // in how this cost is split between goods in stock and goods already sold.
    tv::allocate_purchase_cost(conn, receipt, 1500000, "111", "2025-06-03", "PCPM2506001",
                               QStringLiteral("Vận chuyển"));
    // Taken after the transport is booked, so these strings hold the unit costs the edit must
    // leave alone.
    const QStringList issued = moves("HDBH2506009");
    // Reads the entries of the transport voucher afresh on each call; the copy in split is what
    // they were before the edit.
    const auto in_stock = [&] { return entries("PCPM2506001"); };
    const auto split = in_stock();
    const double stock = inventory::current_balance(conn, hh).value;

    ui::MaterialsGoodsTab goods(conn);
    auto* list = dynamic_cast<ui::SalesInvoiceRecentTab*>(goods.sub_tabs->widget(11));
    ASSERT_TRUE(list);
    list->master_table->selectRow(0);
    button_with_text(list, "Sửa")->click();
    form = dynamic_cast<ui::SalesInvoiceTab*>(goods.sub_tabs->widget(10));
    ASSERT_TRUE(form);
    choose_customer(binh);
    // Only the customer and a selling price change. Quantities, items and warehouses stay, so
    // there is no reason for the stock side to move.
    price_of(0)->setValue(12000);
    prompts.answer(true);  // sold below the raised cost
    form->save();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật hóa đơn bán hàng HDBH2506009.");
    EXPECT_EQ(moves("HDBH2506009"), issued);
    // Re-posting the issues as new ones could move part of the transport cost between stock and
    // cost of sales. The split and the value of the pens in stock are compared to rule that out.
    EXPECT_EQ(in_stock(), split);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, hh).value, stock);
    EXPECT_EQ(db::scalar(conn, "SELECT partner_id FROM vouchers WHERE voucher_no='HDBH2506009'").toLongLong(), binh);
}

// A line marked "KCT (Không chịu thuế)" beside lines at 0 % and 10 %: each
// is listed and declared at its own rate, reopens on its own entry, and
// keeps it through an edit of the invoice.
TEST_F(SalesInvoiceTabTest, AKctLineIsListedDeclaredAndReopenedAsKct) {
    make_form();
    choose_customer(an);
    fill(0, hh, kho1, 2, 10000, 10);
    fill(1, hh, kho1, 3, 10000);
    fill(2, vt, kho2, 1, 50000);
    // fill has just set the line to 0 %. The exempt entry is found by its label because a lookup
    // of the number 0 lands on "0%".
    vat_of(2)->setCurrentIndex(vat_of(2)->findText(trading_tab::vat_exempt_label()));
    form->save();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn bán hàng HDBH2506001.");
    // Runs the output VAT report again on each call, so the same lambda serves before and after
    // the edit.
    const auto listed = [&] {
        return testing_support::rate_rows(vat_report::output_tax_report(conn, "2025-06-01", "2025-06-30"));
    };
    // Rate, goods and VAT of each line: 50,000 exempt, 3 x 10,000 = 30,000 at 0 %, and 2 x 10,000
    // = 20,000 with 2,000 VAT. The first two both carry no VAT, so the amount alone could not tell
    // them apart.
    const QStringList sold = {"KCT 50000 0", "0 30000 0", "10 20000 2000"};
    EXPECT_EQ(listed(), sold);
    const vat_report::VatDeclaration d = vat_report::vat_declaration(conn, "2025-06-01", "2025-06-30");
    // The declaration keys its totals by rate as text, with "KCT" and "0" as separate keys. at()
    // throws when a rate is missing instead of giving a zero.
    EXPECT_DOUBLE_EQ(d.output_by_rate.at("KCT").goods, 50000);
    EXPECT_DOUBLE_EQ(d.output_by_rate.at("0").goods, 30000);
    EXPECT_DOUBLE_EQ(d.output, 2000);

    form->edit_voucher(voucher_id("HDBH2506001"));
    ASSERT_EQ(form->lines_table->rowCount(), 3);
    EXPECT_EQ(vat_of(0)->currentText(), "10%");
    EXPECT_EQ(vat_of(1)->currentText(), "0%");
    // The exempt mark has to come back from the books. If it reopened as 0 %, the next save would
    // silently declare the 50,000 under the wrong rate.
    EXPECT_EQ(vat_of(2)->currentText(), "KCT (Không chịu thuế)");
    qty_of(0)->setValue(3);
    form->save();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật hóa đơn bán hàng HDBH2506001.");
    // The third pen raises the 10 % row to 30,000 and 3,000, and the two rows without VAT stay as
    // they were.
    EXPECT_EQ(listed(), (QStringList{"KCT 50000 0", "0 30000 0", "10 30000 3000"}));
}

// Goods given with the sale at price 0, first and last: only they load at
// price 0, and saving the loaded invoice unchanged posts it again as it was,
// revenue, output VAT and the free goods' issues included.
TEST_F(SalesInvoiceTabTest, FreeLinesLoadAtPriceZeroAndSaveBackUnchanged) {
    // Posted directly because the form leaves out a row typed at price 0. The two free lines
    // enclose the priced ones, so a loader that paired revenue with issues simply by position
    // would give prices to the wrong lines.
    const qint64 old = post("HDBH2506020", "2025-06-05", an,
                            {{.item_id = hh, .quantity = 1, .unit_price = 0, .warehouse_id = kho1},
                             {.item_id = vt, .quantity = 2, .unit_price = 20000, .vat_rate = 10, .warehouse_id = kho2},
                             {.item_id = hh, .quantity = 3, .unit_price = 10000, .vat_rate = 8, .warehouse_id = kho1},
                             {.item_id = hh, .quantity = 2, .unit_price = 0, .warehouse_id = kho1}});
    // Journal and issues are kept as they were before the edit; the voucher's id changes on
    // saving, so the comparison goes by content.
    const std::vector<Entry> journal = entries("HDBH2506020");
    const QStringList issues = moves("HDBH2506020");
    make_form();
    form->edit_voucher(old);

    const struct {
        double qty, price;
        int rate;
    } expected[] = {{1, 0, 0}, {2, 20000, 10}, {3, 10000, 8}, {2, 0, 0}};
    ASSERT_EQ(form->lines_table->rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_DOUBLE_EQ(qty_of(r)->value(), expected[r].qty);
        EXPECT_DOUBLE_EQ(price_of(r)->value(), expected[r].price);
        EXPECT_EQ(vat_of(r)->currentData().toInt(), expected[r].rate);
    }

    form->save();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật hóa đơn bán hàng HDBH2506020.");
    // The new id proves that the invoice was really posted again, which makes the equal journal
    // and issues below mean something.
    EXPECT_NE(voucher_id("HDBH2506020"), old);
    EXPECT_EQ(entries("HDBH2506020"), journal);
    EXPECT_EQ(moves("HDBH2506020"), issues);

    // A row typed at price 0 is still left out.
    fill(0, hh, kho1, 1, 10000, 10);
    fill(1, vt, kho2, 1, 0);
    form->save();
    // Only the pens are issued, under the number after HDBH2506020. Loaded free lines are kept,
    // while a newly typed row at price 0 is not.
    EXPECT_EQ(moves("HDBH2506021"), (QStringList{"HH01 KHO001 OUT 1.0 5000.0 "}));
}

// An earlier release let a sale leave a warehouse short (it checked the
// item, not the warehouse): 3 pens in K2, 2 sold from it on 5 June, 3 more
// on 7 June, which leaves it at -2. The first sale opened and saved again
// unchanged, or at another price, makes no shortfall: it is accepted as it
// was; one more pen from K2 is refused for what it adds.
TEST_F(SalesInvoiceTabTest, ASaleSavedAgainUnchangedIsNotRefusedForAnOlderShortfall) {
    inventory::register_warehouse(conn, "K2", "Kho hai");
    const qint64 k2 = warehouse("K2");
    tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 3, .unit_price = 5000, .warehouse_id = k2}},
                          testing_support::any_partner(conn), "2025-06-01", "PNM2506003", QStringLiteral("Nhập mua"));
    const qint64 first =
        post("HDBH2506030", "2025-06-05", an,
             {{.item_id = hh, .quantity = 2, .unit_price = 10000, .vat_rate = 10, .warehouse_id = k2}});
    // Posted from KHO001, which has pens enough, and moved to K2 by the update that follows. K2
    // then stands at 3 - 2 - 3 = -2 without a posting having had to accept the shortfall.
    const qint64 later =
        post("HDBH2506031", "2025-06-07", an,
             {{.item_id = hh, .quantity = 3, .unit_price = 10000, .vat_rate = 10, .warehouse_id = kho1}});
    db::exec(conn, "UPDATE inventory_moves SET warehouse_id=? WHERE voucher_id=?", {k2, later});
    const std::vector<Entry> journal = entries("HDBH2506030");
    const QStringList issues = moves("HDBH2506030");

    make_form();
    form->edit_voucher(first);
    // K2 ends at -2 before and after this save. The check has to compare the two states; looking
    // only for a negative balance would refuse an edit that changes nothing.
    form->save();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật hóa đơn bán hàng HDBH2506030.");
    EXPECT_EQ(entries("HDBH2506030"), journal);
    EXPECT_EQ(moves("HDBH2506030"), issues);

    // At another price: the goods leave as they did.
    form->edit_voucher(voucher_id("HDBH2506030"));
    // The price has no effect on quantities, so the shortfall stays at -2 and the save must pass
    // again.
    price_of(0)->setValue(12000);
    form->save();
    expect_prompt(prompts, "information", "Thành công", "Đã cập nhật hóa đơn bán hàng HDBH2506030.");
    EXPECT_EQ(moves("HDBH2506030"), issues);

    form->edit_voucher(voucher_id("HDBH2506030"));
    // One pen more makes 3 - 3 - 3 = -3 against the earlier -2, and a shortfall that grows is
    // refused.
    qty_of(0)->setValue(3);
    form->save();
    // The day named is 7 June, not the invoice's own 5 June. At the end of the 5th K2 would stand
    // at 3 - 3 = 0, and only the later sale takes it below zero.
    expect_prompt(prompts, "warning", "Không thể lập hóa đơn",
                  "Không thể sửa chứng từ này: kho K2 - Kho hai sẽ thiếu 'HH01 - Bút bi' (tồn -3.0) vào cuối ngày "
                  "07/06/2025, trước thay đổi này đã thiếu (tồn -2.0). Hãy điều chỉnh các phiếu xuất liên quan trước.");
    EXPECT_EQ(moves("HDBH2506030"), issues);
}

// Three invoices that cannot be opened for editing: one that is not there, one with no lines, and
// one already sent as an e-invoice. Each must leave the form as the user had it.
TEST_F(SalesInvoiceEditTest, GoneEmptyAndPublishedInvoicesAreNotLoaded) {
    make_form();
    // Half-entered work that a load would overwrite. The quantity 7 occurs in none of the
    // invoices, so finding it again shows that the form was not touched.
    fill(0, hh, kho1, 7, 1000);
    const auto unchanged = [&] {
        EXPECT_FALSE(form->_editing_voucher_id);
        EXPECT_DOUBLE_EQ(qty_of(0)->value(), 7);
    };
    form->edit_voucher(987654);
    expect_prompt(prompts, "warning", "Không tìm thấy", "Chứng từ không còn tồn tại (có thể đã bị xóa).");
    unchanged();

    // A voucher header alone, with no journal lines or stock moves from which lines could be
    // rebuilt.
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('HDBH-X', '2025-06-05', "
             "'HDBH')");
    form->edit_voucher(db::last_insert_id(conn));
    expect_prompt(prompts, "warning", "Không có dữ liệu", "Chứng từ này thiếu dữ liệu để sửa.");
    unchanged();

    // The status alone locks the invoice; its lines are complete and it would load otherwise.
    db::exec(conn, "UPDATE vouchers SET einvoice_status='sent' WHERE id=?", {old_id});
    form->edit_voucher(old_id);
    expect_prompt(prompts, "warning", "Không thể sửa", SENT_REFUSAL);
    unchanged();
    const int questions = prompts.count("question");
    form->delete_voucher(old_id, "HDBH2506009");  // refused before any question
    expect_prompt(prompts, "warning", "Không thể xóa", SENT_REFUSAL);
    // The count of questions is unchanged, so the user is not asked to confirm a deletion that
    // would then be refused.
    EXPECT_EQ(prompts.count("question"), questions);
    EXPECT_EQ(voucher_id("HDBH2506009"), old_id);
}

// Two ways an edit can end without a save: the user gives it up, or the invoice has vanished from
// the books in the meantime.
TEST_F(SalesInvoiceEditTest, CancelAndTheSavedInvoiceGoneMeanwhile) {
    make_form();
    form->edit_voucher(old_id);
    ASSERT_EQ(form->_editing_voucher_id, old_id);
    form->cancel_edit();
    EXPECT_EQ(form->lines_table->rowCount(), 1);
    EXPECT_EQ(form->invoice_no_input->text(), "");
    // Back to today from the invoice's own 4 June, so the next invoice does not inherit an old
    // date.
    EXPECT_EQ(form->invoice_date_input->date(), QDate(2025, 6, 10));
    EXPECT_FALSE(form->has_due_date_check->isChecked());
    EXPECT_EQ(form->partner_combo->currentData().toLongLong(), an);  // kept
    EXPECT_TRUE(form->pay_now_check->isEnabled());

    // Gone meanwhile: the save says so, and the form keeps what it shows.
    form->edit_voucher(old_id);
    // Deletes the voucher behind the form's back, as another user of the same books could, while
    // the form still holds its id.
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {old_id});
    form->save();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không tìm thấy");
    // Only the beginning is compared, because the text goes on with the time of the deletion.
    EXPECT_TRUE(prompts.last()->text.startsWith("Chứng từ HDBH2506009 không còn trong sổ: đã bị xóa lúc "))
        << prompts.last()->text.toStdString();
    // Still in edit mode with the old id. The invoice is not quietly saved as a new one, and the
    // zero count below confirms it.
    EXPECT_EQ(form->_editing_voucher_id, old_id);
    EXPECT_EQ(invoices(), 0);
}

// ================================================================ list, recent table and deletion

TEST_F(SalesInvoiceEditTest, TheListShowsRevenueAndIssuedCostAndDeletes) {
    // 2.5 x 9,000 = 22,500, which the list shows without the 10 % VAT. Being a day later than
    // HDBH2506009, it comes first, as the newest invoice is on top.
    post("HDBH2506010", "2025-06-06", binh,
         {{.item_id = vt, .quantity = 2.5, .unit_price = 9000, .vat_rate = 10, .warehouse_id = kho2}});
    make_form();
    // The list is given the form and works through it. Declared later, it is destroyed before the
    // fixture lets go of the form.
    ui::SalesInvoiceRecentTab list(form);
    ASSERT_EQ(list.master_table->rowCount(), 2);
    EXPECT_EQ(testing_support::headers(list.master_table),
              (QStringList{"Ngày", "Số chứng từ", "Diễn giải", "Khách hàng", "Doanh thu"}));
    EXPECT_EQ(row_texts(list.master_table, 0),
              (QStringList{"06/06/2025", "HDBH2506010", "Bán hàng", "Công ty Bình", "22,500"}));
    EXPECT_EQ(row_texts(list.master_table, 1),
              (QStringList{"05/06/2025", "HDBH2506009", "Bán hàng", "Công ty An", "100,000"}));

    list.master_table->selectRow(1);
    ASSERT_EQ(list.detail_table->rowCount(), 3);
    // The last columns are unit cost and cost, 5,000 and 2 x 5,000 = 10,000, not the selling price
    // of 10,000 and revenue of 20,000.
    EXPECT_EQ(row_texts(list.detail_table, 0),
              (QStringList{"HH01", "Bút bi", "cái", "KHO001 - Kho Hàng hóa", "2.00", "5,000", "10,000"}));
    EXPECT_EQ(row_texts(list.detail_table, 1),
              (QStringList{"VT01", "Thép cuộn", "kg", "KHO002 - Kho Nguyên Vật Liệu", "3.00", "7,000", "21,000"}));

    // The hidden recent table holds the same invoices, its actions hidden too.
    EXPECT_FALSE(form->recent_table->isVisibleTo(form));
    EXPECT_FALSE(form->recent_actions->isVisibleTo(form));
    ASSERT_EQ(form->recent_table->rowCount(), 2);
    EXPECT_TRUE(form->recent_actions->button("Xem"));

    // "Xóa" asks; No keeps the invoice, yes deletes it and both tables follow.
    list.master_table->selectRow(1);
    // No answer is scripted, so the question takes its default and the invoice stays. The same
    // click after answer(true) carries the deletion out.
    button_with_text(&list, "Xóa")->click();
    EXPECT_EQ(prompts.last()->title, "Xác nhận xóa");
    EXPECT_EQ(prompts.last()->text,
              "Xóa hẳn hóa đơn 'HDBH2506009'? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần nhập lại. Số "
              "lượng hàng đã xuất bán sẽ được hoàn trả lại kho.");
    EXPECT_EQ(invoices(), 2);
    prompts.answer(true);
    button_with_text(&list, "Xóa")->click();
    expect_prompt(prompts, "information", "Đã xóa", "Đã xóa hóa đơn 'HDBH2506009'. Bạn có thể nhập lại.");
    EXPECT_EQ(invoices(), 1);
    EXPECT_EQ(list.master_table->rowCount(), 1);
    // The detail rows belonged to the deleted invoice, so they must go with it.
    EXPECT_EQ(list.detail_table->rowCount(), 0);
    EXPECT_EQ(form->recent_table->rowCount(), 1);

    // Clears the current row, so that "Xem" has no invoice to open and must say so.
    list.master_table->setCurrentCell(-1, -1);
    button_with_text(&list, "Xem")->click();
    expect_prompt(prompts, "information", "Chưa chọn hóa đơn", "Vui lòng chọn 1 hóa đơn trong danh sách phía trên.");
}

// Covers deletion from the form itself, first with nothing loaded and then with the invoice being
// edited. Afterwards the form must not hold on to an id that no longer exists.
TEST_F(SalesInvoiceEditTest, DeletingTheInvoiceBeingEditedLeavesEditing) {
    make_form();
    form->delete_current_edit();
    expect_prompt(prompts, "information", "Chưa có phiếu để xóa",
                  "Hãy bấm 'Sửa' ở danh sách hóa đơn bán hàng để nạp 1 hóa đơn vào form trước.");
    form->edit_voucher(old_id);
    prompts.answer(true);
    form->toolbar->delete_btn->click();
    EXPECT_EQ(prompts.last()->title, "Đã xóa");
    EXPECT_EQ(invoices(), 0);
    EXPECT_FALSE(form->_editing_voucher_id);
    EXPECT_EQ(form->save_btn->text(), "Lập hóa đơn bán hàng");
    // Purchases count as plus and every other move as minus. The deleted invoice had issued 2 + 3
    // pens, so its moves must be gone for the sum to reach 103. TOTAL gives 0.0 instead of NULL
    // when no move is left.
    EXPECT_DOUBLE_EQ(db::scalar(conn,
                                "SELECT TOTAL(CASE move_type WHEN 'IN' THEN quantity ELSE -quantity END) "
                                "FROM inventory_moves WHERE item_id=?",
                                {hh})
                         .toDouble(),
                     103);  // the 100 and the 3 of KHO003 back in stock
}

// ================================================================ customer block and due date

// Earlier invoices of KH01 due after 7, 30 and 45 days: 30 days after the
// voucher date is proposed; a date the user chose stays; a customer without
// a usual term withdraws an automatic proposal.
TEST_F(SalesInvoiceTabTest, TheDueDateFollowsTheCustomersUsualTerm) {
    // Inserts bare voucher headers with no entries, enough for the form to learn a payment term.
    // The number joins date and customer id, so it stays distinct as long as a customer has one
    // such invoice a day.
    const auto due = [&](qint64 customer, const QString& date, const QString& due_date) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id, due_date) "
                 "VALUES (?, ?, 'HDBH', ?, ?)",
                 {"HD" + date + QString::number(customer), date, customer, due_date});
    };
    // The three terms are 7, 30 and 45 days. The expected 30 is the middle one; their average
    // would be about 27.
    due(an, "2025-05-01", "2025-05-08");
    due(an, "2025-05-02", "2025-06-01");
    due(an, "2025-05-03", "2025-06-17");
    make_form();
    EXPECT_EQ(form->due_date_input->date(), QDate(2025, 7, 10));  // 30 days from the form's day
    EXPECT_FALSE(form->due_date_input->isEnabled());
    // Moves the voucher date off today. The proposal must then be 12 July, which cannot be
    // confused with the 10 July the field started on.
    form->date_input->setDate(QDate(2025, 6, 12));

    choose_customer(an);
    EXPECT_TRUE(form->has_due_date_check->isChecked());
    EXPECT_TRUE(form->due_date_input->isEnabled());
    EXPECT_EQ(form->due_date_input->date(), QDate(2025, 7, 12));
    EXPECT_EQ(form->due_date_input->toolTip(),
              "Gợi ý tự động: đối tượng này thường thanh toán sau 30 ngày. Bạn có thể đổi.");

    choose_customer(binh);  // no usual term
    EXPECT_FALSE(form->has_due_date_check->isChecked());
    EXPECT_EQ(form->partner_tax_code_display->text(), "");
    EXPECT_EQ(form->partner_address_display->text(), "");

    choose_customer(an);
    // Choosing KH01 again has just put in an automatic date. Changing it by hand makes it the
    // user's own, and the switch to KH02, which withdrew the proposal before, now leaves it alone.
    form->due_date_input->setDate(QDate(2025, 8, 1));  // the user's own date
    choose_customer(binh);
    EXPECT_TRUE(form->has_due_date_check->isChecked());
    EXPECT_EQ(form->due_date_input->date(), QDate(2025, 8, 1));

    form->partner_combo->setCurrentIndex(0);  // the blank entry clears the block only
    EXPECT_EQ(form->partner_tax_code_display->text(), "");
    EXPECT_EQ(form->partner_debt_label->text(), "");
    EXPECT_TRUE(form->has_due_date_check->isChecked());
}

// The note is worked out when a customer is chosen, and the customer stays selected after a save.
// It therefore has to be refreshed by the save itself.
TEST_F(SalesInvoiceTabTest, TheDebtNoteCountsTheInvoiceJustSaved) {
    make_form();
    choose_customer(binh);
    // A customer who owes nothing gets no note at all, not a note of zero.
    EXPECT_EQ(form->partner_debt_label->text(), "");
    fill(0, hh, kho1, 2, 10000);
    button_with_text(form, "Lập hóa đơn bán hàng")->click();
    ASSERT_EQ(invoices(), 1);
    EXPECT_EQ(form->partner_combo->currentData().toLongLong(), binh);
    // The icon's markup depends on the height asked for, so it is built from the label's own font,
    // as the form does, for the beginning of the text to match.
    const QString hint = ui::icon_html("hint", form->partner_debt_label->fontMetrics().height());
    EXPECT_TRUE(form->partner_debt_label->text().startsWith(hint + " Khách đang nợ bạn 20,000"))
        << form->partner_debt_label->text().toStdString();
}

// Deleting the invoice takes it out of the customer's debt note at once.
TEST_F(SalesInvoiceTabTest, TheDebtNoteForgetsADeletedInvoice) {
    make_form();
    choose_customer(binh);
    fill(0, hh, kho1, 2, 10000);
    button_with_text(form, "Lập hóa đơn bán hàng")->click();
    ASSERT_EQ(invoices(), 1);
    // Makes sure that the note was there before the deletion; without this its absence at the end
    // would prove nothing.
    ASSERT_TRUE(form->partner_debt_label->text().contains(" Khách đang nợ bạn 20,000"));
    const qint64 invoice = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_type='HDBH'").toLongLong();
    prompts.answer(true);
    // The deletion goes by id. The second argument is not this invoice's number, and the right
    // invoice is deleted all the same.
    form->delete_voucher(invoice, "HDBH");
    ASSERT_EQ(invoices(), 0);
    EXPECT_EQ(form->partner_combo->currentData().toLongLong(), binh);
    EXPECT_FALSE(form->partner_debt_label->text().contains("20,000")) << form->partner_debt_label->text().toStdString();
}

// Covers what the form offers from earlier sales, the price of a chosen item, and how the price
// field reacts to the cost and the item list to the warehouse.
TEST_F(SalesInvoiceTabTest, TheDebtNoteAndThePriceSuggestions) {
    post("HDBH2506000", "2025-06-05", an, {{.item_id = hh, .quantity = 3, .unit_price = 12000}});
    make_form();
    choose_customer(an);
    EXPECT_TRUE(form->partner_debt_label->text().contains(" Khách đang nợ bạn "))
        << form->partner_debt_label->text().toStdString();

    choose(warehouse_of(0), kho1);
    choose(item_of(0), hh);
    // The price of this customer's sale of 5 June, filled in by choosing the item. The tooltip
    // tells the user where it came from.
    EXPECT_DOUBLE_EQ(price_of(0)->value(), 12000);
    EXPECT_EQ(price_of(0)->toolTip(), "Gợi ý tự động: giá bán gần nhất (khách này). Bạn có thể sửa lại.");

    // Below the average cost of 5,000 by more than half a đồng: marked.
    price_of(0)->setValue(4999.4);
    // 5,000 - 4,999.4 = 0.6 is past the tolerance of half a đồng, while 4,999.5 below is exactly
    // 0.5 short and stays unmarked. The tolerance keeps rounding in the average cost from raising
    // the warning.
    EXPECT_EQ(price_of(0)->styleSheet(), "background:#fecaca;");
    // The warning takes the place of the suggestion's tooltip, as the price is no longer the
    // suggested one.
    EXPECT_EQ(price_of(0)->toolTip(), "Cảnh báo: giá bán thấp hơn giá vốn bình quân (5,000đ) - bán lỗ.");
    price_of(0)->setValue(4999.5);
    EXPECT_EQ(price_of(0)->styleSheet(), "");

    // The steel warehouse lists only the steel: the pen falls back to blank.
    choose(warehouse_of(0), kho2);
    EXPECT_FALSE(item_of(0)->currentData().isValid());
    // The pen is gone from the list itself, not only deselected, so it cannot be picked for a
    // warehouse that does not hold it.
    EXPECT_EQ(item_of(0)->findData(hh), -1);
    EXPECT_GE(item_of(0)->findData(vt), 0);
}

}  // namespace

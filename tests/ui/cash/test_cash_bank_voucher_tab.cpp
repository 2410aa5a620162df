// The cash and bank voucher form driven through its widgets: saving on each
// side, the checks and their titles, the period lock, replacing an edited
// voucher, the posted list, deletion and printing.
#include "cash/cash_vouchers.h"
#include "cash_form_support.h"
#include "currency/forex.h"
#include "export_file_reader.h"
#include "ledger/attachments.h"
#include "ledger/voucher_approval.h"
#include "modal_watcher.h"
#include "support.h"
#include "ui/cash/cash_bank_voucher_tab.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/voucher_attachments_widget.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using testing_support::ModalWatcher;

namespace {

// Posts, edits, deletes and prints vouchers through the form's own widgets and compares the
// messages, the fields and the database rows. Books that the form itself would refuse to write
// come from voucher(), which inserts rows directly; ordinary entries go through enter(), which
// ends in a click on the save button. SetUp fixes today, the user, the attachment folder and two
// partners, and these feed the expected numbers such as PT2501001. An edit is saved by deleting
// the old voucher and posting a new one, so ids change, and several tests check what must move
// along or stay when that fails.
class CashBankFormTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 1, 15));
        db::set_current_username(conn, "ketoan");
        attachments::set_attachments_dir(tmp.path("attachments"));
        customer = partner("KH001", "Công ty An Bình", "customer", "0101234567", "12 Lê Lợi, Hà Nội");
        supplier = partner("NCC001", "Nhà cung cấp Minh", "supplier", "", "");
    }
    // The attachment folder is set outside the connection and pointed into this test's temporary
    // directory, so it is reset before another test can inherit it.
    void TearDown() override { attachments::set_attachments_dir(QString()); }

    qint64 partner(const QString& code, const QString& name, const QString& type, const QString& tax,
                   const QString& address) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type, tax_code, address) VALUES (?, ?, ?, ?, ?)",
                 {code, name, type, tax, address});
        return db::last_insert_id(conn);
    }
    // The index picks the voucher type: 0 is PT, 1 is PC, 2 is BC and 3 is BN. Even ones take
    // money in, odd ones pay it out.
    std::unique_ptr<ui::CashBankVoucherTab> form(int spec_index = 0) {
        return cash_form_support::make_form(conn, spec_index);
    }
    static void choose_partner(ui::CashBankVoucherTab& f, std::optional<qint64> id) {
        cash_form_support::choose_partner(f, id);
    }
    // Types a voucher into the form and clicks its save button.
    static void enter(ui::CashBankVoucherTab& f, const QString& account, double amount,
                      const QString& description = QStringLiteral("Thu tiền hàng")) {
        // Only account, amount and description are overwritten. Partner, dates, number and invoice
        // fields keep what the test has set before, or what the last save left behind.
        f.other_account_input->setEditText(account);
        f.amount_input->setValue(amount);
        f.description_input->setText(description);
        f.save_btn->click();
    }
    // A posted voucher written straight into the books.
    qint64 voucher(const QString& type, const QString& no, const QString& date,
                   const std::vector<std::pair<QString, QString>>& lines, double amount = 100000,
                   std::optional<qint64> partner_id = std::nullopt) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
                 "VALUES (?, ?, ?, 'Có sẵn', ?)",
                 {no, date, type, partner_id ? QVariant(*partner_id) : QVariant()});
        const qint64 id = db::last_insert_id(conn);
        // Each pair becomes a line with the full amount, so two pairs make a voucher worth twice
        // the amount. An empty list stores a voucher without lines, which the edit test needs.
        for (const auto& [debit, credit] : lines)
            db::exec(
                conn,
                "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                {id, debit, credit, amount});
        return id;
    }
    // Attaches a small file to the voucher.
    void attach(qint64 voucher_id) {
        QFile file(tmp.path("hoa_don.pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
        // Closed before attaching, so that the bytes are flushed to disk when attach_file reads
        // the file by its name.
        file.close();
        attachments::attach_file(conn, voucher_id, file.fileName(), QStringLiteral("ketoan"));
    }
    // Returns the first value of any query as a whole number, so it also serves to fetch ids and
    // amounts. A NULL or missing result reads as 0.
    qint64 count(const char* sql, const db::Params& params = {}) {
        return db::scalar(conn, QString::fromUtf8(sql), params).toLongLong();
    }
    // The list's action `text` on `row`, chosen first; the actions stand above
    // the list, none in its cells.
    static QPushButton* row_button(const ui::CashBankVoucherTab& f, int row, const char* text) {
        // Making the row current comes first, as the actions apply to the current row. Returns
        // null when the form has no such action, as with printing on the bank forms.
        f.table->setCurrentCell(row, 0);
        return f.row_actions->button(QString::fromUtf8(text));
    }
    // Reads the five columns number, date, partner, counter account and amount. A cell without an
    // item gives an empty string and not a crash.
    static QStringList row_texts(const QTableWidget* t, int r) {
        QStringList out;
        for (int c = 0; c < 5; ++c) out << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return out;
    }
    // Looks at the latest prompt alone; earlier ones still count in prompts.count until clear() is
    // called. The ASSERT ends this helper and not the calling test.
    void expect_prompt(const QString& kind, const QString& title, const QString& text) {
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, kind);
        EXPECT_EQ(prompts.last()->title, title);
        EXPECT_EQ(prompts.last()->text, text);
    }

    qint64 customer = 0;
    qint64 supplier = 0;
    // With no answer queued, a question counts as declined and a file dialog as cancelled; several
    // tests lean on this.
    ui::ScriptedPrompts prompts;
};

// ================================================================ the form

TEST_F(CashBankFormTest, FormShowsItsTypeListsAndPartnerDetails) {
    // Done before the form is built, because the account list is filled while it is being made.
    db::exec(conn, "UPDATE accounts SET active=0 WHERE code='1112'");
    auto f = form(1);
    EXPECT_EQ(f->save_btn->text(), "Lưu phiếu chi");
    EXPECT_EQ(f->toolbar->save_btn->text(), "Lưu");
    EXPECT_TRUE(f->toolbar->delete_btn);
    EXPECT_TRUE(f->cancel_edit_btn->isHidden());
    EXPECT_EQ(f->voucher_no_input->text(), "PC2501001");
    // Thirty days after today: 15 January + 30 days = 14 February.
    EXPECT_EQ(f->due_date_input->date(), QDate(2025, 2, 14));
    EXPECT_FALSE(f->due_date_input->isEnabled());
    f->has_due_date_check->setChecked(true);
    EXPECT_TRUE(f->due_date_input->isEnabled());
    // The check box merely enables the field; switching it off keeps the date, so a second tick
    // brings back the same one.
    f->has_due_date_check->setChecked(false);
    EXPECT_FALSE(f->due_date_input->isEnabled());
    EXPECT_EQ(f->due_date_input->date(), QDate(2025, 2, 14));

    // Accounts: an empty entry, then the active codes in text order.
    QStringList items;
    for (int i = 0; i < f->other_account_input->count(); ++i) items << f->other_account_input->itemText(i);
    EXPECT_EQ(items, QStringList{""} + f->account_codes);
    const qsizetype cash = f->account_codes.indexOf("111");
    ASSERT_GE(cash, 0);
    // Text order puts a sub-account right after its parent, 111 then 1111. That 112 comes next
    // shows 1112 filtered out.
    EXPECT_EQ(f->account_codes.mid(cash, 3), QStringList({"111", "1111", "112"}));  // 1112 is inactive
    EXPECT_EQ(f->other_account_input->currentText(), "");
    EXPECT_DOUBLE_EQ(f->amount_input->maximum(), 1e12);
    EXPECT_EQ(f->amount_input->text(), "");  // an amount of 0 shows empty

    // Partners of every type, "(Không có)" first and current.
    ASSERT_EQ(f->partner_input->count(), 3);
    EXPECT_EQ(f->partner_input->itemText(0), "(Không có)");
    EXPECT_EQ(f->partner_input->itemText(1), "KH001 - Công ty An Bình");
    EXPECT_EQ(f->partner_input->itemText(2), "NCC001 - Nhà cung cấp Minh");
    EXPECT_EQ(f->partner_input->currentIndex(), 0);
    choose_partner(*f, customer);
    EXPECT_EQ(f->partner_tax_code_display->text(), "0101234567");
    EXPECT_EQ(f->partner_address_display->text(), "12 Lê Lợi, Hà Nội");
    // The supplier has no tax code, so the customer's must be cleared and not left standing beside
    // another name.
    choose_partner(*f, supplier);
    EXPECT_EQ(f->partner_tax_code_display->text(), "");
    // The customer goes in first to fill the address; otherwise an empty field after "(Không có)"
    // would prove nothing.
    choose_partner(*f, customer);
    choose_partner(*f, std::nullopt);
    EXPECT_EQ(f->partner_address_display->text(), "");
    f->load_partners();
    EXPECT_EQ(f->partner_input->currentIndex(), 0);

    // The catalogue refresh of a section brings a partner added elsewhere,
    // keeping the choice.
    QWidget section;
    // Ownership passes from the unique_ptr to the section widget, which deletes its children.
    // Keeping both owners would delete the form twice.
    ui::CashBankVoucherTab* shown = f.release();
    shown->setParent(&section);
    choose_partner(*shown, supplier);
    ui::refresh_all_catalogs(&section, conn);  // the form's first refresh only takes note
    partner("KH000", "Khách mới", "customer", "", "");
    ui::refresh_all_catalogs(&section, conn);
    EXPECT_EQ(shown->partner_input->count(), 4);
    // KH000 sorts ahead of KH001 and pushes the supplier from index 2 to 3. The choice must
    // therefore be restored by partner id and not by position.
    EXPECT_EQ(shown->partner_input->itemText(1), "KH000 - Khách mới");
    EXPECT_EQ(shown->partner_input->currentData().toLongLong(), supplier);
}

TEST_F(CashBankFormTest, QuickAddProposesTheUsualPartnerTypeAndChoosesTheNewPartner) {
    for (int spec = 0; spec < 4; ++spec) {
        auto f = form(spec);
        QPushButton* add = nullptr;
        // The button is found by its caption, so a changed caption fails the ASSERT below and not
        // the later checks.
        for (auto* b : f->findChildren<QPushButton*>())
            if (b->text() == "+ Đối tượng mới...") add = b;
        ASSERT_TRUE(add);
        QString proposed;
        ModalWatcher watcher([&](QWidget* dialog) {
            auto* d = qobject_cast<ui::QuickAddPartnerDialog*>(dialog);
            ASSERT_TRUE(d);
            proposed = d->type_input->currentData().toString();
            // Returning without accepting leaves the dialog to be closed as cancelled, so forms 0
            // to 2 must keep "(Không có)". Form 3 goes on and creates the partner.
            if (spec != 3) return;  // cancelled
            d->code_input->setText("NCC009");
            d->name_input->setText("Nhà cung cấp mới");
            d->address_input->setText("Đà Nẵng");
            d->tax_input->setText("0400000001");
            d->try_accept();
        });
        add->click();
        // Forms that take money in (0 and 2) propose a customer, those that pay out (1 and 3) a
        // supplier. It is a preset in the dialog, not a limit on whom the form accepts.
        EXPECT_EQ(proposed, spec % 2 == 0 ? "customer" : "supplier") << spec;
        if (spec == 3) {
            EXPECT_EQ(f->partner_input->currentText(), "NCC009 - Nhà cung cấp mới");
            EXPECT_EQ(f->partner_address_display->text(), "Đà Nẵng");
        } else {
            EXPECT_EQ(f->partner_input->currentIndex(), 0);
        }
    }
}

TEST_F(CashBankFormTest, EachFormPostsOneLineOnItsSide) {
    struct Case {
        int spec;
        const char* account;
        const char* debit;
        const char* credit;
        const char* number;
    };
    // Receipts debit the cash or bank account and credit the typed one; payments do the reverse.
    // For example, spec 1 with 331 gives debit 331, credit 111.
    const Case cases[] = {
        {0, "131", "111", "131", "PT2501001"},
        {1, "331", "331", "111", "PC2501001"},
        {2, "131", "112", "131", "BC2501001"},
        {3, "6422", "6422", "112", "BN2501001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        auto f = form(c.spec);
        f->date_input->setDate(QDate(2025, 1, 10));
        choose_partner(*f, customer);
        f->invoice_serial_input->setText(" C25TAA ");  // a serial without number: no invoice date
        f->contact_person_input->setText("Bà Hoa");
        // The account and the description are typed with spaces around them; the stored values
        // checked below are trimmed.
        enter(*f, QStringLiteral(" %1 ").arg(c.account), 2500000, "  Thanh toán đợt 1 ");
        expect_prompt("information", "Thành công", QStringLiteral("Đã lưu và ghi sổ %1.").arg(c.number));

        const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no=?", {c.number});
        EXPECT_EQ(v.text("voucher_date"), "2025-01-10");
        EXPECT_EQ(v.text("description"), "Thanh toán đợt 1");
        EXPECT_EQ(v.integer("partner_id"), customer);
        EXPECT_EQ(v.text("created_by"), "ketoan");
        EXPECT_EQ(v.text("invoice_serial"), "C25TAA");
        // Fields left empty are stored as NULL, not as empty strings, so queries may rely on IS
        // NULL.
        EXPECT_TRUE(v.is_null("invoice_no"));
        EXPECT_TRUE(v.is_null("invoice_date"));
        EXPECT_TRUE(v.is_null("due_date"));
        EXPECT_EQ(v.text("contact_person"), "Bà Hoa");
        EXPECT_TRUE(v.is_null("transaction_address"));
        const auto lines = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {v.integer("id")});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text("debit_account"), c.debit);
        EXPECT_EQ(lines[0].text("credit_account"), c.credit);
        EXPECT_EQ(lines[0].real("amount"), 2500000);
        // The description is written twice, on the voucher and as the note of its line.
        EXPECT_EQ(lines[0].text("note"), "Thanh toán đợt 1");

        // Back to a new voucher: date, partner and account stay.
        EXPECT_EQ(f->voucher_no_input->text(), QString(c.number).replace("001", "002"));
        EXPECT_EQ(f->amount_input->value(), 0);
        EXPECT_EQ(f->description_input->text(), "");
        EXPECT_EQ(f->invoice_serial_input->text(), "");
        EXPECT_EQ(f->contact_person_input->text(), "");
        EXPECT_EQ(f->date_input->date(), QDate(2025, 1, 10));
        EXPECT_EQ(f->partner_tax_code_display->text(), "0101234567");
        // Trimmed for the comparison, because the kept account may still hold the spaces typed
        // around it.
        EXPECT_EQ(f->other_account_input->currentText().trimmed(), c.account);
        ASSERT_EQ(f->table->rowCount(), 1);
        EXPECT_EQ(row_texts(f->table, 0),
                  QStringList({c.number, "10/01/2025", "Công ty An Bình", c.account, "2,500,000"}));
    }
}

// A payment that leaves the fund below zero on its date asks first, showing
// the fund's balance on that day: "No" posts nothing; a payment the fund
// covers, a receipt, or a replacement that the fund covers once the old
// payment is taken back asks nothing. A receipt dated after the payment does
// not count for its day.
TEST_F(CashBankFormTest, APaymentThatLeavesTheFundBelowZeroAsksFirst) {
    voucher("PT", "PT-1", "2025-01-02", {{"1111", "411"}}, 160000000);
    voucher("PT", "PT-2", "2025-01-20", {{"1111", "411"}}, 900000000000);  // after the payment's day
    voucher("BC", "BC-1", "2025-01-02", {{"1121", "411"}}, 5000000);
    struct Case {
        int spec;  // PC, BN
        double amount;
        const char* asked;  // null: nothing asked
    };
    // 160,000,000 - 450,460,000,000 = -450,300,000,000, the deficit named in the text. Paying
    // exactly 160,000,000 leaves zero and asks nothing, while 5,000,001 out of 5,000,000 is one
    // đồng too much. The money lies on 1111 and 1121, so the check adds up sub-accounts.
    const Case cases[] = {
        {1, 450460000000,
         "Quỹ tiền mặt (TK 111) ngày 15/01/2025 chỉ còn 160,000,000đ, phiếu này chi 450,460,000,000đ: sau phiếu, "
         "số dư sẽ ÂM 450,300,000,000đ."},
        {1, 160000000, nullptr},
        {3, 5000001, "Tiền gửi ngân hàng (TK 112) ngày 15/01/2025 chỉ còn 5,000,000đ, phiếu này chi 5,000,001đ"},
        {3, 4000000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.spec).arg(c.amount).toStdString());
        const int before = static_cast<int>(count("SELECT COUNT(*) FROM vouchers"));
        auto f = form(c.spec);
        prompts.clear();
        prompts.answer(false);  // "Không" to the question
        enter(*f, "6422", c.amount, "Chi tiền");
        if (!c.asked) {
            EXPECT_EQ(prompts.count("question"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), before + 1);
            // Takes the accepted payment back out, its lines with it, so that the next case and
            // the edit below start from the same fund.
            db::exec(conn, "DELETE FROM vouchers WHERE id = (SELECT MAX(id) FROM vouchers)");
            continue;
        }
        const auto question = prompts.last("question");
        ASSERT_TRUE(question);
        EXPECT_EQ(question->title, "Quỹ không đủ tiền");
        EXPECT_TRUE(question->text.startsWith(QString::fromUtf8(c.asked))) << question->text.toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), before);
        EXPECT_EQ(f->amount_input->value(), c.amount);  // the form as typed
    }

    // Editing a payment of 100 million into 150 million: the fund had 160
    // million before the payment, so nothing is asked.
    const qint64 paid = voucher("PC", "PC-1", "2025-01-10", {{"6422", "1111"}}, 100000000);
    // Taking the old payment back first leaves 160 - 150 = 10 million. Counted on top of it, the
    // fund would stand at 160 - 100 - 150 = -90 million and the question would appear.
    auto f = form(1);
    f->edit_voucher(paid);
    prompts.clear();
    f->amount_input->setValue(150000000);
    f->save_btn->click();
    EXPECT_EQ(prompts.count("question"), 0);
    // The sum covers all payments out of 111: 150,000,000 means that the old 100,000,000 line is
    // gone and not just joined by a new one.
    EXPECT_EQ(db::scalar(conn, "SELECT SUM(amount) FROM journal_lines WHERE credit_account LIKE '111%'").toDouble(),
              150000000);
}

TEST_F(CashBankFormTest, InvoiceAndDueDatesAreStoredOnlyWhenAsked) {
    auto f = form(0);
    f->invoice_no_input->setText("0000456");
    f->invoice_date_input->setDate(QDate(2025, 1, 3));
    f->has_due_date_check->setChecked(true);
    f->due_date_input->setDate(QDate(2025, 3, 1));
    f->transaction_address_input->setText("Kho số 2");
    // A receivable without its customer is refused at save, nothing stored.
    enter(*f, "131", 10);
    expect_prompt("warning", "Không thể lưu",
                  "Tài khoản 131 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    // The refusal keeps the form as typed, which is why the second save carries the invoice and
    // due date entered before the first.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    choose_partner(*f, customer);
    enter(*f, "131", 10);
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers");
    EXPECT_EQ(v.text("invoice_no"), "0000456");
    EXPECT_EQ(v.text("invoice_date"), "2025-01-03");
    EXPECT_EQ(v.text("due_date"), "2025-03-01");
    EXPECT_EQ(v.text("transaction_address"), "Kho số 2");
    // After the save the box is cleared and the invoice date returns to today, so a later voucher
    // does not take over either by accident.
    EXPECT_FALSE(f->has_due_date_check->isChecked());
    EXPECT_EQ(f->invoice_date_input->date(), QDate(2025, 1, 15));
    EXPECT_EQ(f->due_date_input->date(), QDate(2025, 3, 1));  // its date stays
}

// A payment of input VAT whose rate does not give it (10 % on no goods) is
// asked about, and so is an invoice of the supplier entered before on a
// voucher of another kind; "no" writes nothing.
TEST_F(CashBankFormTest, InputVatIsAskedAboutAMisfitRateAndAnInvoiceEnteredBefore) {
    voucher_approval::VoucherExtras invoice;
    invoice.invoice_no = "0000777";
    invoice.invoice_serial = "C25TAA";
    // An earlier voucher of another kind, PKT, for the same supplier and invoice. Its 100,000 on
    // 1331 is the same tax that the payment below tries to enter again.
    voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2025-01-10", QString(), supplier,
                                     {{"6422", "331", 1000000}, {"1331", "331", 100000}}, std::nullopt, invoice);
    // Money in the fund, so that the payment asks only about its invoice.
    voucher_approval::submit_or_post(conn, "PT", "PT001", "2025-01-02", QString(), std::nullopt,
                                     {{"1111", "411", 5000000}}, std::nullopt);
    auto f = form(1);
    choose_partner(*f, supplier);
    // Typed without the leading zeros of 0000777: the two must still be recognised as one invoice.
    f->invoice_no_input->setText("777");
    f->invoice_serial_input->setText("C25TAA");
    f->other_account_input->setEditText("1331");
    // 10% of untaxed goods worth 0 is 0, while the line says 100,000; that difference raises the
    // first question.
    trading_tab::show_rate_text(f->vat_rate_input, QString("10"));
    enter(*f, "1331", 100000, "Thuế GTGT");
    expect_prompt("question", "Thuế suất không khớp tiền thuế",
                  "Dòng định khoản: thuế suất 10% trên giá trị chưa thuế 0 là 0 đồng, dòng ghi 100,000 đồng.\n\n"
                  "Bảng kê hóa đơn GTGT và tờ khai sẽ ghi đúng thuế suất, giá trị chưa thuế và tiền thuế như đã nhập. "
                  "Hãy kiểm tra lại với hóa đơn. Vẫn lưu chứng từ?");
    // Now 10% of 1,000,000 gives the 100,000 of the line, so the rate question falls away and the
    // duplicate invoice comes up.
    f->vat_goods_input->setValue(1000000);
    enter(*f, "1331", 100000, "Thuế GTGT");
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "choose");
    EXPECT_TRUE(prompts.last()->text.startsWith(
        "Hóa đơn số 777 - Ký hiệu C25TAA của nhà cung cấp này đã được ghi ở chứng từ PKT001 (ngày 10/01/2025)"));
    // The two vouchers are those set up above. Neither attempt of the form has posted one, because
    // both prompts went unanswered.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 2);
}

TEST_F(CashBankFormTest, ChecksComeInOrderWithTheirTitles) {
    db::exec(conn, "UPDATE accounts SET active=0 WHERE code='1112'");
    struct Case {
        const char* number;
        const char* account;
        double amount;
        const char* title;
        const char* text;
    };
    // Each row passes the checks of the rows before it and fails the next: number, then account,
    // then amount. The first row is wrong in all three and still names the number alone. An
    // inactive account such as 1112 is reported like one that does not exist.
    const Case cases[] = {
        {"   ", "", 0, "Thiếu dữ liệu", "Vui lòng nhập số chứng từ."},
        {"PT1", "", 0, "Lỗi", "Tài khoản đối ứng không tồn tại: "},
        {"PT1", " 9999 ", 5, "Lỗi", "Tài khoản đối ứng không tồn tại: 9999"},
        {"PT1", "1112", 5, "Lỗi", "Tài khoản đối ứng không tồn tại: 1112"},
        {"PT1", " 131 ", 0, "Thiếu dữ liệu", "Vui lòng nhập số tiền lớn hơn 0."},
    };
    auto f = form(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        f->voucher_no_input->setText(c.number);
        enter(*f, c.account, c.amount, "Giữ nguyên");
        expect_prompt("warning", c.title, c.text);
        EXPECT_EQ(f->description_input->text(), "Giữ nguyên");
    }
    // A new voucher in the locked period: the posting refuses.
    db::set_locked_until(conn, "2025-01-15");
    // The lock date is itself locked, and today is that date. No partner is chosen for 131 either,
    // yet the lock is what gets reported.
    f->voucher_no_input->setText("PT1");
    enter(*f, "131", 5);
    expect_prompt("warning", "Không thể lưu", "Ngày 15/01/2025 nằm trong kỳ đã khóa sổ.");
    // Prompts were not cleared in between: five from the table and one from the lock.
    EXPECT_EQ(prompts.count("warning"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_EQ(f->amount_input->value(), 5);

    // The counter account may be the fixed account itself, and a number may repeat.
    db::set_locked_until(conn, "2025-01-01");
    // Puts PT1 into the books beforehand, so that the save below repeats a number already in use;
    // both vouchers are there at the end.
    voucher("PT", "PT1", "2025-01-02", {{"111", "131"}});
    enter(*f, "111", 7);
    expect_prompt("information", "Thành công", "Đã lưu và ghi sổ PT1.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines WHERE debit_account='111' AND credit_account='111'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_no='PT1'"), 2);
}

// The amount is whole đồng whatever the machine's locale: a dot between
// groups of three separates thousands like a comma, and a text that is no
// clean number is refused, named, with nothing posted.
TEST_F(CashBankFormTest, TypedAmountsAreReadAsWholeDong) {
    auto f = form(0);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    // A 0 marks a text that must be refused. "1.00.0" has groups that are not three digits long,
    // and "12.5" has a fraction, as one digit cannot be a thousands group.
    const std::pair<const char*, double> cases[] = {
        {"1.000.000", 1000000}, {"1,000,000", 1000000}, {"25000", 25000}, {"1.00.0", 0}, {"abc", 0}, {"12.5", 0},
    };
    choose_partner(*f, customer);
    for (const auto& [typed, posted] : cases) {
        SCOPED_TRACE(typed);
        prompts.clear();
        f->other_account_input->setEditText("131");
        // Emptied and then typed key by key, because setValue would skip the reading of the text,
        // which is what matters here.
        f->amount_input->clear();
        QTest::keyClicks(f->amount_input, typed);
        f->save_btn->click();
        if (posted) {
            ASSERT_TRUE(prompts.last());
            EXPECT_EQ(prompts.last()->title, "Thành công");
            EXPECT_EQ(db::scalar(conn, "SELECT amount FROM journal_lines ORDER BY id DESC LIMIT 1").toDouble(), posted);
            continue;
        }
        expect_prompt("warning", "Số tiền không hợp lệ",
                      QStringLiteral("Số tiền \"%1\" không hợp lệ. Hãy nhập số đồng, không có phần lẻ; có thể ngăn "
                                     "cách hàng nghìn bằng dấu chấm hoặc dấu phẩy (ví dụ 1.000.000 hoặc 1,000,000).")
                          .arg(QString::fromLatin1(typed)));
        // The refused text stays in the field as typed, so the user can correct it and does not
        // see it turned silently into another amount.
        EXPECT_EQ(f->amount_input->text(), QString::fromLatin1(typed));
    }
    // One line for each of the three accepted texts; the refused ones left nothing behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines"), 3);
}

// ================================================================ editing

TEST_F(CashBankFormTest, EditLoadsTheVoucherAndSavingReplacesIt) {
    auto f = form(0);
    choose_partner(*f, customer);
    f->date_input->setDate(QDate(2025, 1, 10));
    f->invoice_no_input->setText("0000789");
    f->invoice_date_input->setDate(QDate(2025, 1, 9));
    f->has_due_date_check->setChecked(true);
    f->due_date_input->setDate(QDate(2025, 2, 20));
    f->contact_person_input->setText("Ông Nam");
    enter(*f, "131", 1200000, "Thu tiền lần 1");
    // Just one voucher exists at this point, so the query without a WHERE returns its id.
    const qint64 old_id = count("SELECT id FROM vouchers");
    attach(old_id);

    // A form on another partner and date, then "Sửa" on the listed row.
    choose_partner(*f, std::nullopt);
    f->date_input->setDate(QDate(2025, 1, 14));
    int edit_starts = 0;
    // Counts the calls of the hook that announces an edit. It must fire once per edit; the section
    // relies on the jump to the form that goes with it.
    f->on_edit_start = [&] { ++edit_starts; };
    row_button(*f, 0, "Sửa")->click();

    EXPECT_EQ(f->_editing_voucher_id, old_id);
    EXPECT_EQ(edit_starts, 1);
    EXPECT_EQ(f->voucher_no_input->text(), "PT2501001");
    // The form stood on 14 January without a partner, so this date and the customer below can only
    // have come from the stored voucher.
    EXPECT_EQ(f->date_input->date(), QDate(2025, 1, 10));
    EXPECT_EQ(f->partner_input->currentData().toLongLong(), customer);
    EXPECT_EQ(f->other_account_input->currentText(), "131");
    EXPECT_EQ(f->amount_input->value(), 1200000);
    EXPECT_EQ(f->description_input->text(), "Thu tiền lần 1");
    EXPECT_EQ(f->invoice_no_input->text(), "0000789");
    EXPECT_EQ(f->invoice_date_input->date(), QDate(2025, 1, 9));
    EXPECT_TRUE(f->has_due_date_check->isChecked());
    EXPECT_TRUE(f->due_date_input->isEnabled());
    EXPECT_EQ(f->due_date_input->date(), QDate(2025, 2, 20));
    EXPECT_EQ(f->contact_person_input->text(), "Ông Nam");
    EXPECT_EQ(f->save_btn->text(), "Cập nhật PT2501001");
    EXPECT_FALSE(f->cancel_edit_btn->isHidden());

    f->amount_input->setValue(1500000);
    f->save_btn->click();
    expect_prompt("information", "Thành công", "Đã cập nhật PT2501001.");
    const auto rows = db::query(conn, "SELECT id, voucher_no FROM vouchers");
    ASSERT_EQ(rows.size(), 1u);
    const qint64 new_id = rows[0].integer("id");
    // The voucher is replaced, not updated in place. Whatever refers to it by id has to be carried
    // over, as the attachment is.
    EXPECT_NE(new_id, old_id);
    EXPECT_EQ(count("SELECT amount FROM journal_lines WHERE voucher_id=?", {new_id}), 1500000);
    EXPECT_EQ(attachments::list_attachments(conn, new_id).size(), 1u);
    // The replacement leaves its trace in the audit log as a deletion of the old id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action='DELETE' AND record_id=?", {old_id}), 1);
    EXPECT_FALSE(f->_editing_voucher_id);
    EXPECT_EQ(f->save_btn->text(), "Lưu phiếu thu");
    EXPECT_TRUE(f->cancel_edit_btn->isHidden());
    // The replacement kept PT2501001, so the next new voucher gets 002.
    EXPECT_EQ(f->voucher_no_input->text(), "PT2501002");
    ASSERT_EQ(f->table->rowCount(), 1);
    EXPECT_EQ(f->table->item(0, 0)->data(Qt::UserRole).toLongLong(), new_id);
    // The attachments panel follows to the new id; left on the old one it would point at a voucher
    // that no longer exists.
    EXPECT_EQ(f->attachments_widget->voucher_id, new_id);
    EXPECT_EQ(f->attachments_widget->table->rowCount(), 1);
}

TEST_F(CashBankFormTest, AFailedOrRefusedReplacementLeavesOldVoucherAndEditing) {
    const qint64 old_id = voucher("PT", "PT2501001", "2025-01-10", {{"111", "131"}}, 800000, customer);
    attach(old_id);
    auto f = form(0);
    f->edit_voucher(old_id);
    f->amount_input->setValue(900000);

    // The re-post fails in the database after the old voucher was deleted.
    db::exec(conn,
             "CREATE TEMP TRIGGER fail_post BEFORE INSERT ON journal_lines "
             "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    // The trigger sits on journal_lines, so the failure strikes when the old voucher is already
    // deleted and the new one is half written. The whole replacement must be rolled back, which
    // the counts below confirm.
    f->save_btn->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "critical");
    db::exec(conn, "DROP TRIGGER fail_post");

    // The lock: the new date, then the old voucher's own date.
    db::set_locked_until(conn, "2025-01-12");
    // The lock takes in its own date, so 12 January is refused. With 14 January the new date is
    // open, but the old voucher of 10 January would have to be deleted inside the locked period.
    f->date_input->setDate(QDate(2025, 1, 12));
    f->save_btn->click();
    expect_prompt("warning", "Kỳ đã khóa sổ", "Ngày 12/01/2025 nằm trong kỳ đã khóa sổ, không thể lưu.");
    f->date_input->setDate(QDate(2025, 1, 14));
    f->save_btn->click();
    expect_prompt("warning", "Không thể cập nhật", "Ngày 10/01/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");

    // One row in each table: the old voucher, line and attachment survived three failed saves, and
    // no half-written copy was added.
    for (const char* table : {"vouchers", "journal_lines", "voucher_attachments"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table).toUtf8().constData()), 1) << table;
    EXPECT_EQ(count("SELECT amount FROM journal_lines WHERE voucher_id=?", {old_id}), 800000);
    EXPECT_EQ(attachments::list_attachments(conn, old_id).size(), 1u);
    EXPECT_EQ(f->_editing_voucher_id, old_id);
    EXPECT_EQ(f->save_btn->text(), "Cập nhật PT2501001");
    // The typed amount stays too, so the user can save again once the obstacle is removed.
    EXPECT_EQ(f->amount_input->value(), 900000);
}

TEST_F(CashBankFormTest, EditRefusesWhatTheFormCannotHold) {
    auto f = form(1);
    const qint64 empty = voucher("PC", "PC-EMPTY", "2025-01-05", {});
    const qint64 two_lines = voucher("PC", "PC-TWO", "2025-01-05", {{"6422", "111"}, {"1331", "111"}});
    // Month and day lack their leading zeros. Such a date is refused, not guessed at, since saving
    // the form would write back a different one.
    const qint64 bad_date = voucher("PC", "PC-DATE", "2025-1-5", {{"6422", "111"}});
    const qint64 bad_due = voucher("PC", "PC-DUE", "2025-01-05", {{"6422", "111"}});
    db::exec(conn, "UPDATE vouchers SET due_date='31/01/2025' WHERE id=?", {bad_due});
    const qint64 gone = voucher("PC", "PC-GONE", "2025-01-05", {{"6422", "111"}});
    // Reloaded while PC-GONE still exists and then deleted behind the form's back, which leaves a
    // stale row in the list.
    f->reload();
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {gone});
    const int listed = f->table->rowCount();

    struct Case {
        qint64 id;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {gone, "Không tìm thấy", "Chứng từ không còn tồn tại (có thể đã bị xóa)."},
        {empty, "Không có dữ liệu", "Chứng từ này không có định khoản để sửa."},
        {two_lines, "Không thể sửa",
         "Chứng từ này có 2 định khoản, còn form này chỉ giữ được 1 định khoản: lưu lại tại đây sẽ làm mất các định "
         "khoản còn lại. Hãy sửa chứng từ ở màn hình đã lập ra nó."},
        {bad_date, "Không hợp lệ", "Ngày lưu trong chứng từ không hợp lệ: '2025-1-5' (cần dạng yyyy-MM-dd)."},
        {bad_due, "Không hợp lệ", "Ngày lưu trong chứng từ không hợp lệ: '31/01/2025' (cần dạng yyyy-MM-dd)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        f->edit_voucher(c.id);
        expect_prompt("warning", c.title, c.text);
        // A refused edit must leave the form as a new, empty voucher; half-loaded fields could
        // otherwise be saved as one.
        EXPECT_FALSE(f->_editing_voucher_id);
        EXPECT_EQ(f->voucher_no_input->text(), "PC2501001");
        EXPECT_EQ(f->amount_input->value(), 0);
    }
    // Only the voucher found gone refreshes the list.
    EXPECT_EQ(f->table->rowCount(), listed - 1);
}

TEST_F(CashBankFormTest, LoadingAndCancellingFollowTheStoredFields) {
    auto f = form(3);
    const qint64 first = voucher("BN", "BN-A", "2024-12-20", {{"331", "112"}}, 300000, supplier);
    const qint64 second = voucher("BN", "BN-B", "2024-12-21", {{"6422", "112"}}, 400000);
    // Partner and due date are set beforehand, so that the edit has to replace or clear them.
    choose_partner(*f, customer);
    f->has_due_date_check->setChecked(true);
    f->due_date_input->setDate(QDate(2025, 4, 1));

    f->edit_voucher(first);
    EXPECT_EQ(f->partner_input->currentData().toLongLong(), supplier);
    EXPECT_EQ(f->other_account_input->currentText(), "331");
    EXPECT_EQ(f->invoice_date_input->date(), QDate(2025, 1, 15));  // none stored: today
    EXPECT_FALSE(f->has_due_date_check->isChecked());
    EXPECT_FALSE(f->due_date_input->isEnabled());
    // With no due date stored, only the box is cleared; the disabled field keeps the earlier 1
    // April.
    EXPECT_EQ(f->due_date_input->date(), QDate(2025, 4, 1));

    // Goes from one edit straight to another without cancelling; the supplier of the first must
    // not remain.
    f->edit_voucher(second);  // a voucher without partner shows "(Không có)"
    EXPECT_EQ(f->_editing_voucher_id, second);
    EXPECT_EQ(f->save_btn->text(), "Cập nhật BN-B");
    EXPECT_EQ(f->partner_input->currentIndex(), 0);

    f->toolbar->new_btn->click();
    EXPECT_FALSE(f->_editing_voucher_id);
    EXPECT_TRUE(f->cancel_edit_btn->isHidden());
    EXPECT_EQ(f->save_btn->text(), "Lưu báo nợ");
    // The number carries 2501, the month of today, although the date field still shows December
    // 2024.
    EXPECT_EQ(f->voucher_no_input->text(), "BN2501001");
    EXPECT_EQ(f->amount_input->value(), 0);
    EXPECT_EQ(f->description_input->text(), "");
    // Leaving the edit clears amount and description but keeps the date and account of the last
    // loaded voucher, as a save does.
    EXPECT_EQ(f->date_input->date(), QDate(2024, 12, 21));
    EXPECT_EQ(f->other_account_input->currentText(), "6422");
}

// ================================================================ the list and deletion

TEST_F(CashBankFormTest, ListHasOneRowPerLineNewestFirstUpToTheLimit) {
    // The limit counts rows, that is journal lines, and not vouchers. Fourteen PC lines exist:
    // eleven single ones, two of PC-VAT and one of PC-LATE.
    db::set_search_recent_limit(conn, 10);
    for (int day = 1; day <= 11; ++day)
        voucher("PC", QStringLiteral("PC-%1").arg(day), QStringLiteral("2024-11-%1").arg(day, 2, 10, QChar('0')),
                {{"6422", "111"}});
    const qint64 two_lines = voucher("PC", "PC-VAT", "2024-11-20", {{"6422", "111"}, {"1331", "111"}}, 50000, supplier);
    const qint64 same_day_later = voucher("PC", "PC-LATE", "2024-11-20", {{"331", "111"}});
    voucher("PT", "PT-X", "2024-12-01", {{"111", "131"}});

    auto f = form(1);
    ASSERT_EQ(f->table->rowCount(), 10);
    // Two vouchers share 20 November; the one entered later comes first.
    EXPECT_EQ(f->table->item(0, 0)->text(), "PC-LATE");
    EXPECT_EQ(f->table->item(0, 0)->data(Qt::UserRole).toLongLong(), same_day_later);
    EXPECT_EQ(row_texts(f->table, 1), QStringList({"PC-VAT", "20/11/2024", "Nhà cung cấp Minh", "6422", "50,000"}));
    EXPECT_EQ(row_texts(f->table, 2), QStringList({"PC-VAT", "20/11/2024", "Nhà cung cấp Minh", "1331", "50,000"}));
    // Both rows of a voucher carry its id in the first cell, so an action chosen on either one
    // reaches the same voucher.
    EXPECT_EQ(f->table->item(2, 0)->data(Qt::UserRole).toLongLong(), two_lines);
    // The second cell keeps the date as stored beside the formatted text, 2024-11-20 behind
    // 20/11/2024.
    EXPECT_EQ(f->table->item(2, 1)->data(Qt::UserRole).toString(), "2024-11-20");
    // Three rows go to 20 November, which leaves seven for PC-11 down to PC-5; PC-4 and older fall
    // off.
    EXPECT_EQ(f->table->item(9, 0)->text(), "PC-5");
    for (const char* action : {"In phiếu", "Xem", "Sửa", "Xóa"}) EXPECT_TRUE(row_button(*f, 0, action)) << action;
    EXPECT_EQ(f->table->columnCount(), 5);  // no action in the list's cells

    auto bank = form(2);  // no receipts of its type, no print button
    EXPECT_EQ(bank->table->rowCount(), 0);
    voucher("BC", "BC-1", "2025-01-02", {{"112", "131"}});
    bank->reload();
    ASSERT_EQ(bank->table->rowCount(), 1);
    EXPECT_FALSE(row_button(*bank, 0, "In phiếu"));
    EXPECT_TRUE(row_button(*bank, 0, "Xóa"));
}

TEST_F(CashBankFormTest, DeletionAsksAndLeavesEditingOnlyForTheLoadedVoucher) {
    const qint64 a = voucher("PT", "PT-A", "2025-01-05", {{"111", "131"}});
    const qint64 b = voucher("PT", "PT-B", "2025-01-06", {{"111", "131"}});
    auto f = form(0);
    // PT-A is loaded while row 0 shows PT-B, the newer one, so the row's delete and the toolbar's
    // delete have different targets.
    f->edit_voucher(a);

    // "Không" deletes and refills nothing.
    row_button(*f, 0, "Xóa")->click();
    expect_prompt("question", "Xác nhận xóa",
                  "Xóa hẳn chứng từ 'PT-B'? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần nhập lại. Toàn bộ "
                  "định khoản của chứng từ này sẽ mất, kho hàng liên quan (nếu có) cũng được hoàn trả tương ứng.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 2);

    // Another voucher deleted: the loaded one stays in the form.
    prompts.answer(true);
    // A delete from the list takes the row's voucher, not the one being edited, and the edit of
    // PT-A must go on.
    row_button(*f, 0, "Xóa")->click();
    expect_prompt("information", "Đã xóa", "Đã xóa chứng từ 'PT-B'. Bạn có thể nhập lại.");
    EXPECT_EQ(f->_editing_voucher_id, a);
    ASSERT_EQ(f->table->rowCount(), 1);

    // The locked voucher loaded for editing: refused before any question,
    // nothing changes.
    db::set_locked_until(conn, "2025-01-05");
    // Earlier questions are still counted, so the number is noted here; it must not grow, since
    // asking first and refusing afterwards would mislead.
    const int questions = prompts.count("question");
    f->toolbar->delete_btn->click();
    expect_prompt("warning", "Không thể xóa", "Ngày 05/01/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
    EXPECT_EQ(prompts.count("question"), questions);
    EXPECT_EQ(f->_editing_voucher_id, a);
    EXPECT_EQ(f->table->rowCount(), 1);

    // The loaded voucher deleted from the toolbar: the form leaves editing.
    db::set_locked_until(conn, "2024-12-31");
    // The lock now ends before PT-A's date, so the same button gets as far as its question and is
    // answered "yes".
    prompts.answer(true);
    f->toolbar->delete_btn->click();
    expect_prompt("information", "Đã xóa", "Đã xóa chứng từ 'PT-A'. Bạn có thể nhập lại.");
    EXPECT_FALSE(f->_editing_voucher_id);
    EXPECT_EQ(f->table->rowCount(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    (void)b;

    // Nothing loaded: the toolbar only explains.
    prompts.clear();
    f->toolbar->delete_btn->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    expect_prompt("information", "Chưa có phiếu để xóa",
                  "Hãy bấm 'Sửa' ở danh sách bên dưới để nạp 1 chứng từ vào form trước.");
}

// A bank voucher moving 1122 in a month whose 1122 was revalued: its
// deletion, its edit and a new voucher dated there are refused naming the
// revaluation, and nothing changes.
TEST_F(CashBankFormTest, AForeignAccountsVoucherUnderItsMonthsRevaluationIsRefused) {
    voucher("PKT", "PKT2506001", "2025-06-10", {{"1122", "411"}}, 25000000);
    const qint64 sold = voucher("BC", "BC2506001", "2025-06-15", {{"112", "1122"}}, 5000000);
    forex::revalue_account(conn, "1122", "USD", "2025-06", 800, 25500, "2025-06-30", "DGTG2506001", "Tháng 6");
    // Sums up the books as line count and total amount, so an added, removed or changed line shows
    // in one comparison.
    const auto books = [&] {
        return db::scalar(conn, "SELECT COUNT(*) || '|' || TOTAL(amount) FROM journal_lines").toString();
    };
    // Taken after the revaluation, whose own posting belongs to the books that must stay
    // unchanged.
    const QString before = books();
    const QString removal =
        "Chứng từ này ghi vào TK 1122, đã được đánh giá lại tỷ giá kỳ 06/2025 (chứng từ DGTG2506001): xóa, sửa, bỏ "
        "duyệt hay hủy chứng từ sẽ làm số dư ngoại tệ mà lần đánh giá lại đó đã tính không còn đúng. Hãy xóa chứng "
        "từ đánh giá lại DGTG2506001 (và các lần đánh giá lại TK 1122 của các kỳ sau, nếu có) trước (Đa tiền tệ > Đánh "
        "giá lại cuối kỳ: chọn TK và một ngày của kỳ rồi bấm \"Xóa đánh giá lại kỳ này\"), sửa chứng từ "
        "rồi đánh giá lại tỷ giá.";

    auto f = form(2);
    // One row, the BC voucher: the PKT voucher and the revaluation are of other types and do not
    // appear in this list.
    ASSERT_EQ(f->table->rowCount(), 1);
    row_button(*f, 0, "Xóa")->click();
    expect_prompt("warning", "Không thể xóa", removal);
    EXPECT_EQ(prompts.count("question"), 0);
    f->edit_voucher(sold);
    f->amount_input->setValue(6000000);
    f->save_btn->click();
    // The edit gets the text of the deletion, because saving it would first delete the old
    // voucher. The form keeps its edit.
    expect_prompt("warning", "Không thể cập nhật", removal);
    EXPECT_EQ(f->_editing_voucher_id, sold);
    EXPECT_EQ(books(), before);

    auto fresh = form(2);
    // 20 June lies before the revaluation of 30 June, so a new line on 1122 would change a balance
    // already used there. The number is typed by hand as the proposed one follows today.
    fresh->date_input->setDate(QDate(2025, 6, 20));
    fresh->voucher_no_input->setText("BC2506002");
    enter(*fresh, "1122", 1000000, "Bán ngoại tệ");
    expect_prompt("warning", "Không thể lưu",
                  "Ngày 20/06/2025 nằm trong kỳ đã đánh giá lại tỷ giá TK 1122 (kỳ 06/2025, chứng từ DGTG2506001): "
                  "ghi thêm vào TK 1122 đến ngày đó sẽ làm số dư ngoại tệ mà lần đánh giá lại đã tính không còn đúng. "
                  "Hãy xóa chứng từ đánh giá lại DGTG2506001 (và các lần đánh giá lại TK 1122 của các kỳ sau, nếu có) "
                  "trước (Đa tiền tệ > Đánh giá lại cuối kỳ: chọn TK và một ngày của kỳ rồi bấm \"Xóa đánh giá lại kỳ "
                  "này\"), ghi chứng từ rồi đánh giá lại tỷ giá.");
    EXPECT_EQ(books(), before);
}

TEST_F(CashBankFormTest, VouchersDeletedElsewhereAreHandledQuietlyOrRefused) {
    const qint64 a = voucher("PT", "PT-A", "2025-01-05", {{"111", "131"}});
    const qint64 b = voucher("PT", "PT-B", "2025-01-06", {{"111", "131"}});
    auto f = form(0);
    f->edit_voucher(a);
    // Removes the rows behind the form's back, as another user would, while PT-A is loaded.
    db::exec(conn, "DELETE FROM vouchers");

    // The loaded voucher is gone: no message, editing ends, the list refills.
    prompts.clear();
    f->toolbar->delete_btn->click();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(f->_editing_voucher_id);
    EXPECT_EQ(f->table->rowCount(), 0);

    // A stale row: refused before any question.
    voucher("PT", "PT-C", "2025-01-07", {{"111", "131"}});
    // The reload brings PT-C into the list before it is deleted, so the click below acts on a row
    // whose voucher is gone.
    f->reload();
    db::exec(conn, "DELETE FROM vouchers");
    row_button(*f, 0, "Xóa")->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không thể xóa");
    // Only the beginning is compared, since the message goes on with the time of deletion.
    EXPECT_TRUE(prompts.last()->text.startsWith("Chứng từ PT-C không còn trong sổ: đã bị xóa lúc "))
        << prompts.last()->text.toStdString();
    EXPECT_EQ(prompts.count("question"), 0);
    // This refusal does not refill the list: the stale row is still there, unlike after the
    // toolbar's delete above.
    EXPECT_EQ(f->table->rowCount(), 1);
    (void)b;
}

TEST_F(CashBankFormTest, ViewOpensTheReadOnlyVoucher) {
    voucher("PT", "PT-A", "2025-01-05", {{"111", "131"}});
    auto f = form(0);
    // Without a handler the watcher notes the dialog's title and closes it; otherwise the click
    // would wait for someone to do so.
    ModalWatcher watcher;
    row_button(*f, 0, "Xem")->click();
    EXPECT_EQ(watcher.titles, QStringList({"Chi tiết chứng từ"}));
}

// ================================================================ printing

TEST_F(CashBankFormTest, PrintingProposesTheNamesAndSkipsWhatCannotPrint) {
    const qint64 pt1 = voucher("PT", "PT2501001", "2025-01-05", {{"111", "131"}}, 1250000, customer);
    const qint64 pt2 = voucher("PT", "PT2501002", "2025-01-06", {{"111", "131"}}, 300000);
    const qint64 gone = voucher("PT", "PT2501003", "2025-01-07", {{"111", "131"}});
    const qint64 bank = voucher("BC", "BC2501001", "2025-01-07", {{"112", "131"}});
    // The id is kept after its voucher is deleted, to stand for a selected row that has vanished
    // in the meantime.
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {gone});
    auto f = form(0);

    const QString single = tmp.path("mot_phieu.pdf");
    prompts.answer(single);
    f->print_voucher(pt1);
    ASSERT_EQ(prompts.count("save_file"), 1);
    // For a file dialog the recorded text is the proposed name; the file goes to the path given as
    // the answer.
    EXPECT_EQ(prompts.asked[0].text, "phiếu_thu_PT2501001.pdf");
    EXPECT_EQ(export_reader::pdf_pages(single), 1);
    EXPECT_TRUE(export_reader::pdf_flat_text(single).contains("Số tiền: 1,250,000 đồng"));

    const QString batch = tmp.path("nhieu_phieu.pdf");
    prompts.clear();
    prompts.answer(batch);
    // The proposed name counts the ids handed over, 3, while the file has 2 pages: the deleted
    // voucher is skipped without stopping the batch.
    f->print_batch({pt1, gone, pt2});
    ASSERT_EQ(prompts.count("save_file"), 1);
    EXPECT_EQ(prompts.asked[0].text, "pt_hang_loat_3_phieu.pdf");
    EXPECT_EQ(export_reader::pdf_pages(batch), 2);

    struct Case {
        std::function<void()> print;
        const char* kind;
        const char* title;
        const char* text;
    };
    // A single voucher that cannot be printed is named by its cause, missing or of the wrong type.
    // A batch is refused only when nothing printable is left in it, and an empty selection counts
    // as a hint and not a warning.
    const Case cases[] = {
        {[&] { f->print_voucher(gone); }, "warning", "Không thể in", "Không tìm thấy chứng từ."},
        {[&] { f->print_voucher(bank); }, "warning", "Không thể in",
         "Chỉ hỗ trợ in mẫu cho Phiếu thu (PT) và Phiếu chi (PC)."},
        {[&] {
             f->print_batch({bank, gone});
         },
         "warning", "Không thể in", "Không có chứng từ hợp lệ nào để in (chỉ hỗ trợ Phiếu thu/Phiếu chi)."},
        {[&] { f->print_batch({}); }, "information", "Chưa chọn phiếu",
         "Vui lòng chọn (bôi đen, giữ Ctrl để chọn nhiều dòng) các phiếu cần in."},
    };
    for (const Case& c : cases) {
        prompts.clear();
        c.print();
        // Exactly one prompt means that the refusal comes before the file dialog, so no path is
        // asked for in vain.
        ASSERT_EQ(prompts.asked.size(), 1u) << c.text;
        expect_prompt(c.kind, c.title, c.text);
    }

    // A cancelled file dialog writes nothing and says nothing more.
    prompts.clear();
    // No answer is queued, so the dialog is cancelled. The single prompt recorded is the dialog
    // itself, with no message about success or failure after it.
    f->print_voucher(pt2);
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "phiếu_thu_PT2501002.pdf");
}

}  // namespace

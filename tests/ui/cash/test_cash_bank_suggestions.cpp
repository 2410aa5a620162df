// Suggestions of the cash and bank form from the books: the counter account
// and description when a partner is chosen, the outstanding amount on 131 or
// 331, the description completer, and copying an earlier voucher.
#include "cash/cash_vouchers.h"
#include "cash_form_support.h"
#include "insights/smart_assistant.h"
#include "modal_watcher.h"
#include "support.h"
#include "ui/cash/cash_bank_voucher_tab.h"
#include "ui/widgets/pick_voucher_dialog.h"
#include "ui/widgets/prompts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QStringListModel>
#include <QTableWidget>

#include <memory>

namespace {

// Seeds a small ledger with plain SQL, opens voucher forms on it and checks what they fill in by
// themselves. SetUp fixes today at 15 January 2025, then stores three partners and ten one-line
// vouchers; the accounts, descriptions and amounts the tests expect follow from those lines. A
// test picks a form by its index (0 is PT, 2 is BC, 3 is BN), chooses a partner through the shared
// helper and reads the widgets back. Vouchers that a test adds go in before its form is built.
// Questions and messages raised by the form land in prompts, where a test reads them.
class CashBankSuggestionTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 1, 15));
        // OR IGNORE keeps the row when the chart of accounts already has 1311. Its parent_code
        // makes it a sub-account of 131, which the balance checks rely on.
        db::exec(conn,
                 "INSERT OR IGNORE INTO accounts (code, name, parent_code, account_type) "
                 "VALUES ('1311', 'Phải thu ngắn hạn', '131', 1)");
        customer = partner("KH001", "Công ty An Bình");
        supplier = partner("NCC001", "Nhà cung cấp Minh");
        other = partner("KH002", "Khách lẻ");
        // The customer owes 12,500,999 on 131 and its sub-account.
        post("HDBH", "2025-01-02", customer, "131", "511", 14000000, "Bán hàng");
        // The 999 sits on the sub-account, so a balance read from 131 alone shows up at once:
        // 14,000,000 + 999 - 1,000,000 - 500,000 = 12,500,999.
        post("HDBH", "2025-01-02", customer, "1311", "511", 999, "Bán hàng");
        post("PT", "2025-01-05", customer, "111", "131", 1000000, "Thu tiền hàng đợt 1");
        post("PT", "2025-01-06", customer, "111", "131", 500000, "Thu tiền hàng đợt 2");
        // This is the customer's latest receipt, yet it is expected to change nothing: it does not
        // touch 131, and 711 is used once against twice for 131. The proposed description is
        // therefore that of the newer 131 receipt, not this one.
        post("PT", "2025-01-07", customer, "111", "711", 10, "Thu khác");
        // The supplier is owed 8,000,000 on 331.
        post("PNM", "2025-01-03", supplier, "156", "331", 9000000, "Mua hàng");
        // 9,000,000 credited less 1,000,000 debited leaves the 8,000,000. It is also the single BN
        // voucher in the books, on which the copy test depends.
        post("BN", "2025-01-04", supplier, "331", "112", 1000000, "Trả tiền hàng");
        // Type-wide history of bank credit notes: 131 most.
        post("BC", "2025-01-08", other, "112", "131", 1, "Khách lẻ chuyển khoản");
        post("BC", "2025-01-09", other, "112", "131", 1, "Khách lẻ chuyển khoản");
        // The newest note is on 515, so the expected 131 (two uses against one) shows that
        // frequency decides and not the latest date.
        post("BC", "2025-01-10", other, "112", "515", 1, "Lãi tiền gửi");
    }
    // Everyone is stored as a 'customer', the supplier too, so what the tests expect comes from
    // the journal lines and not from the partner type.
    qint64 partner(const QString& code, const QString& name) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'customer')", {code, name});
        return db::last_insert_id(conn);
    }
    // The number is the type followed by the date, so two posts of one type on one day share it,
    // as the two HDBH sales do. Look vouchers up by id or description instead. A nullopt partner
    // is stored as NULL.
    qint64 post(const QString& type, const QString& date, std::optional<qint64> partner_id, const QString& debit,
                const QString& credit, double amount, const QString& description) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {type + date, date, type, description, partner_id ? QVariant(*partner_id) : QVariant()});
        const qint64 id = db::last_insert_id(conn);
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {id, debit, credit, amount});
        return id;
    }
    std::unique_ptr<ui::CashBankVoucherTab> form(int spec_index) {
        return cash_form_support::make_form(conn, spec_index);
    }
    static void choose(ui::CashBankVoucherTab& f, std::optional<qint64> id) {
        cash_form_support::choose_partner(f, id);
    }

    qint64 customer = 0, supplier = 0, other = 0;
    ui::ScriptedPrompts prompts;
};

// A new form is built for each case, so nothing proposed for one partner can pass for a proposal
// to the next.
TEST_F(CashBankSuggestionTest, APartnerBringsItsAccountDescriptionAndDebt) {
    struct Case {
        int spec;
        qint64* partner;
        const char* account;
        const char* scope;
        const char* description;
        double amount;
    };
    // The partner's own history under the voucher type comes first. Neither partner has a BC
    // voucher, so both BC cases fall back to the type-wide 131 and get no description. The amount
    // still follows the partner: the supplier has no lines on 131, hence 0 and no tooltip.
    const Case cases[] = {
        {0, &customer, "131", "đối tượng này thường dùng", "Thu tiền hàng đợt 2", 12500999},  // PT
        {2, &customer, "131", "thường dùng nhất cho loại phiếu này", "", 12500999},           // BC, type-wide
        {3, &supplier, "331", "đối tượng này thường dùng", "Trả tiền hàng", 8000000},         // BN
        {2, &supplier, "131", "thường dùng nhất cho loại phiếu này", "", 0},                  // owes nothing on 131
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + std::string(" ") + c.description);
        auto f = form(c.spec);
        EXPECT_EQ(f->other_account_input->currentText(), "");  // nothing proposed while building
        choose(*f, *c.partner);
        EXPECT_EQ(f->other_account_input->currentText(), c.account);
        EXPECT_EQ(f->other_account_input->toolTip(),
                  QStringLiteral("Gợi ý tự động: TK %1 (%2). Bạn có thể đổi.").arg(c.account, c.scope));
        EXPECT_EQ(f->description_input->text(), c.description);
        EXPECT_EQ(f->amount_input->value(), c.amount);
        if (c.amount > 0)
            EXPECT_EQ(f->amount_input->toolTip(),
                      QStringLiteral("Gợi ý tự động: số tiền đối tượng này còn nợ (%1đ). Bạn có thể sửa lại.")
                          .arg(c.amount == 12500999 ? "12,500,999" : "8,000,000"));
        else
            EXPECT_EQ(f->amount_input->toolTip(), "");
    }
}

TEST_F(CashBankSuggestionTest, NothingIsProposedOverWhatTheFormAlreadyHolds) {
    // A typed account, even 131: nothing at all.
    auto f = form(0);
    // The text equals what would have been proposed, and the customer does owe money, yet amount
    // and description stay empty: they come along with a proposed account, not on their own.
    f->other_account_input->setEditText("131");
    choose(*f, customer);
    EXPECT_EQ(f->amount_input->value(), 0);
    EXPECT_EQ(f->description_input->text(), "");

    // A typed amount and description stay.
    f = form(0);
    f->amount_input->setValue(300);
    f->description_input->setText("Thu theo hợp đồng");
    choose(*f, customer);
    EXPECT_EQ(f->other_account_input->currentText(), "131");
    EXPECT_EQ(f->amount_input->value(), 300);
    EXPECT_EQ(f->description_input->text(), "Thu theo hợp đồng");

    // "(Không có)": the type-wide account, no amount.
    f = form(2);
    // A partner is chosen first so that going back to "(Không có)" is a real change of the combo.
    // Account and amount are then emptied, because a filled field would hold off the proposal by
    // itself.
    choose(*f, customer);
    f->other_account_input->setEditText("");
    f->amount_input->setValue(0);
    choose(*f, std::nullopt);
    EXPECT_EQ(f->other_account_input->currentText(), "131");
    EXPECT_EQ(f->amount_input->value(), 0);

    // While a voucher is edited: nothing.
    f = form(0);
    f->edit_voucher(
        db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_type='PT' AND description='Thu khác'").toLongLong());
    // With both fields empty, the edit in progress is what holds the proposal back; a new PT form
    // would offer the type-wide 131 here.
    f->other_account_input->setEditText("");
    f->amount_input->setValue(0);
    choose(*f, other);
    EXPECT_EQ(f->other_account_input->currentText(), "");
    EXPECT_EQ(f->amount_input->value(), 0);

    // A proposed account that is no longer active: neither account nor description.
    db::exec(conn, "UPDATE accounts SET active=0 WHERE code='331'");
    f = form(3);
    choose(*f, supplier);
    // 331 is the sole account in the BN history. There is no fallback to another account, and the
    // supplier's description is withheld together with it.
    EXPECT_EQ(f->other_account_input->currentText(), "");
    EXPECT_EQ(f->description_input->text(), "");
}

TEST_F(CashBankSuggestionTest, BalancesTakeTheAccountsWithTheirSubAccounts) {
    EXPECT_EQ(smart_assistant::receivable_balance(conn, customer), 12500999);
    const qint64 receipt =
        db::scalar(conn, "SELECT id FROM vouchers WHERE description='Thu tiền hàng đợt 1'").toLongLong();
    // The third argument leaves one voucher out of the balance. Without this receipt's credit of
    // 1,000,000 the debt is 12,500,999 + 1,000,000 = 13,500,999.
    EXPECT_EQ(smart_assistant::receivable_balance(conn, customer, receipt), 13500999);
    EXPECT_EQ(smart_assistant::payable_balance(conn, supplier), 8000000);

    // An advance (a balance below zero) proposes nothing.
    post("PT", "2025-01-11", customer, "111", "131", 13000000, "");
    // The balance is now 12,500,999 - 13,000,000 = -499,001. The account is still proposed, since
    // it comes from the history and not from the debt.
    auto f = form(0);
    choose(*f, customer);
    EXPECT_EQ(f->other_account_input->currentText(), "131");
    EXPECT_EQ(f->amount_input->value(), 0);
    EXPECT_EQ(f->amount_input->toolTip(), "");
}

TEST_F(CashBankSuggestionTest, DescriptionsOfTheTypeAreOfferedByFragment) {
    post("PT", "2025-01-12", other, "111", "131", 1, "THU TIỀN (dữ liệu mẫu)");
    post("PT", "2025-01-13", other, "111", "131", 1, "Thu tiền hàng đợt 1");
    auto f = form(0);
    QCompleter* completer = f->description_input->completer();
    ASSERT_TRUE(completer);
    EXPECT_EQ(completer->caseSensitivity(), Qt::CaseInsensitive);
    EXPECT_EQ(completer->filterMode(), Qt::MatchContains);
    auto* model = qobject_cast<QStringListModel*>(completer->model());
    ASSERT_TRUE(model);
    // Newest first: 13 January, 7 January, 6 January. The receipt of 5 January repeats a
    // description already listed and is dropped, and the one ending in "(dữ liệu mẫu)" is left
    // out.
    EXPECT_EQ(model->stringList(), QStringList({"Thu tiền hàng đợt 1", "Thu khác", "Thu tiền hàng đợt 2"}));
    // The fragment stands in the middle of two descriptions, so matching from the start of the
    // text would find none.
    completer->setCompletionPrefix("đợt");
    EXPECT_EQ(completer->completionCount(), 2);
}

TEST_F(CashBankSuggestionTest, CopyTakesContentButNotNumberDateOrEditing) {
    const qint64 source = db::scalar(conn, "SELECT id FROM vouchers WHERE description='Trả tiền hàng'").toLongLong();
    db::exec(conn, "UPDATE vouchers SET invoice_no='HD9' WHERE id=?", {source});
    auto f = form(3);
    // The source voucher carries HD9, so this typed text tells apart a field left alone from one
    // copied over.
    f->invoice_no_input->setText("giữ");
    const QString number = f->voucher_no_input->text();

    QStringList titles;
    {
        // copy_from_existing blocks while the picker is open, so the watcher has to exist before
        // the call; it then operates the dialog from inside. An ASSERT in the lambda leaves the
        // lambda only, not the test.
        testing_support::ModalWatcher watcher([&](QWidget* dialog) {
            auto* picker = qobject_cast<ui::PickVoucherDialog*>(dialog);
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker->voucher_type, "BN");
            ASSERT_EQ(picker->table->rowCount(), 1);
            picker->table->setCurrentCell(0, 0);
            picker->accept();
        });
        f->copy_from_existing();
        titles = watcher.titles;
    }
    EXPECT_EQ(titles, QStringList({"Sao chép từ chứng từ đã có"}));
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Đã sao chép");
    EXPECT_EQ(prompts.last()->text,
              "Đã sao chép nội dung từ chứng từ đã chọn. Vui lòng kiểm tra lại ngày, số tiền trước khi lưu.");
    EXPECT_EQ(f->partner_input->currentData().toLongLong(), supplier);
    EXPECT_EQ(f->other_account_input->currentText(), "331");
    EXPECT_EQ(f->amount_input->value(), 1000000);
    EXPECT_EQ(f->description_input->text(), "Trả tiền hàng");
    EXPECT_EQ(f->voucher_no_input->text(), number);
    // The source is dated 4 January; the copy keeps the form's own date, which is today.
    EXPECT_EQ(f->date_input->date(), QDate(2025, 1, 15));
    EXPECT_EQ(f->invoice_no_input->text(), "giữ");
    EXPECT_FALSE(f->_editing_voucher_id);

    // Cancelled: nothing. A voucher that lost its lines: a warning, nothing copied.
    prompts.clear();
    {
        // Without a handler the watcher just closes the picker, which counts as a cancel.
        testing_support::ModalWatcher cancel;
        f->copy_from_existing();
    }
    EXPECT_TRUE(prompts.asked.empty());
    db::exec(conn, "DELETE FROM journal_lines WHERE voucher_id=?", {source});
    // A marker value: the failed copy must leave it in place, whereas a copy would have written
    // 1,000,000 over it.
    f->amount_input->setValue(5);
    testing_support::ModalWatcher again([&](QWidget* dialog) {
        auto* picker = qobject_cast<ui::PickVoucherDialog*>(dialog);
        picker->table->setCurrentCell(0, 0);
        picker->accept();
    });
    f->copy_from_existing();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không có dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Chứng từ này không có định khoản để sao chép.");
    EXPECT_EQ(f->amount_input->value(), 5);
}

}  // namespace

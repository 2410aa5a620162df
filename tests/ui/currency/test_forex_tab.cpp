// The multi-currency section driven through its widgets.
#include "core/app_clock.h"
#include "currency/forex.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "support.h"
#include "table_texts.h"
#include "ui/currency/forex_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <memory>

namespace {

using testing_support::button_with_text;
using testing_support::expect_prompt;
using testing_support::row_texts;

// Drives the currency catalogue, the daily exchange rates and the month-end revaluation through
// their own widgets, on the database connection `conn` that the base fixture supplies. A test
// builds a tab on that connection, fills its inputs, clicks buttons found by their captions, then
// checks the tables and labels, the recorded prompts and, for revaluations, the stored rows. The
// revaluation tests depend on order: a preview has to precede each posting, and a later month's
// revaluation has to go before an earlier one. The clock stands at 2 July 2026 for each test and
// is reset afterwards.
class ForexScreens : public testing_support::DbTest {
protected:
    // The pinned month shows up in the voucher numbers expected below: a revaluation dated 30 June
    // 2026 is still numbered DGTG2607001, so changing this date changes those texts.
    void SetUp() override { app_clock::set_today(QDate(2026, 7, 2)); }
    void TearDown() override { app_clock::reset(); }
    // Reads one column from top to bottom, so a comparison checks the row order too. QTableWidget
    // returns null for a cell without an item, so use it only on columns filled in every row.
    static QStringList column(const QTableWidget* t, int c) {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, c)->text();
        return out;
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(ForexScreens, CurrencyCatalogueAndItsCombo) {
    ui::CurrenciesTab tab(conn);
    EXPECT_EQ(column(tab.table, 0), (QStringList{"CNY", "EUR", "JPY", "USD"}));
    EXPECT_EQ(row_texts(tab.table, 3), (QStringList{"USD", "Đô la Mỹ"}));
    auto* add = button_with_text(&tab, "Thêm ngoại tệ");

    // The code goes in with blanks and in lower case and comes out as GBP. A name of blanks alone
    // counts as missing; the refusal leaves the code in its field, so the second click needs only
    // a name.
    tab.code_input->setText(" gbp ");
    tab.name_input->setText("   ");
    add->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng nhập Mã và Tên ngoại tệ.");
    tab.name_input->setText(QStringLiteral(" Bảng Anh "));
    add->click();
    EXPECT_EQ(column(tab.table, 0), (QStringList{"CNY", "EUR", "GBP", "JPY", "USD"}));
    // GBP sorts between EUR and JPY, hence row 2.
    EXPECT_EQ(tab.table->item(2, 1)->text(), "Bảng Anh");
    EXPECT_TRUE(tab.code_input->text().isEmpty());
    EXPECT_TRUE(tab.name_input->text().isEmpty());

    // The code is normalised before the duplicate check, so "usd" collides with USD. The message
    // names the normalised code while the field keeps what was typed.
    tab.code_input->setText("usd");
    tab.name_input->setText("Khác");
    add->click();
    expect_prompt(prompts, "warning", "Không thể thêm", "Mã ngoại tệ 'USD' đã tồn tại.");
    EXPECT_EQ(tab.code_input->text(), "usd");

    // The combo is made without a parent widget, so the unique_ptr has to delete it.
    std::unique_ptr<QComboBox> combo(ui::make_currency_combo(conn));
    // Four currencies at the start plus GBP; the refused "usd" added none.
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(0), "CNY - Nhân dân tệ");
    EXPECT_EQ(combo->currentData().toString(), "CNY");
    // Only active currencies are offered. The combo is made again because the first one was filled
    // before the update; an empty combo has an invalid QVariant as its current data.
    db::exec(conn, "UPDATE currencies SET active=0");
    combo.reset(ui::make_currency_combo(conn));
    EXPECT_EQ(combo->count(), 0);
    EXPECT_FALSE(combo->currentData().isValid());
}

TEST_F(ForexScreens, RatesAreSavedPerCurrencyAndDay) {
    ui::ExchangeRateTab tab(conn);
    EXPECT_EQ(tab.currency_combo->currentData().toString(), "CNY");
    EXPECT_EQ(tab.table->rowCount(), 0);
    auto* save = button_with_text(&tab, "Lưu tỷ giá");
    // CNY is already selected, so it is the rate of 0 that counts as missing here.
    save->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng chọn ngoại tệ và nhập tỷ giá.");

    tab.currency_combo->setCurrentIndex(tab.currency_combo->findData("USD"));
    tab.date_input->setDate(QDate(2026, 1, 10));
    // Saving twice for one currency and day replaces the rate: 25,300 then 25,450 leaves a single
    // row with 25,450. The rate is set in each round because a save puts the field back to 0.
    for (double rate : {25300.0, 25450.0}) {
        tab.rate_input->setValue(rate);
        save->click();
    }
    expect_prompt(prompts, "information", "Thành công", "Đã lưu tỷ giá USD ngày 10/01/2026: 25,450.00");
    ASSERT_EQ(tab.table->rowCount(), 1);
    EXPECT_EQ(row_texts(tab.table, 0), (QStringList{"10/01/2026", "25,450.00"}));
    EXPECT_DOUBLE_EQ(tab.rate_input->value(), 0);
    EXPECT_EQ(tab.date_input->date(), QDate(2026, 1, 10));

    tab.date_input->setDate(QDate(2026, 1, 20));  // a date alone does not reload
    // Written past the tab, so its table still shows one row until a change of currency reloads
    // it. Going to EUR and back does that, and the newer day comes first.
    forex::set_exchange_rate(conn, "USD", "2026-01-20", 25500);
    EXPECT_EQ(tab.table->rowCount(), 1);
    tab.currency_combo->setCurrentIndex(tab.currency_combo->findData("EUR"));
    EXPECT_EQ(tab.table->rowCount(), 0);
    tab.currency_combo->setCurrentIndex(tab.currency_combo->findData("USD"));
    EXPECT_EQ(column(tab.table, 0), (QStringList{"20/01/2026", "10/01/2026"}));
}

TEST_F(ForexScreens, RevaluationPreviewsThenPostsOnce) {
    // Each line gives the debit account, the credit account and the amount, so 1112 and 1122 both
    // start with a book balance of 10,000,000.
    voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2026-06-01", QStringLiteral("x"), std::nullopt,
                                     {{"1112", "111", 10000000, {}, {}}, {"1122", "112", 10000000, {}, {}}},
                                     std::nullopt);
    ui::RevaluationTab tab(conn);
    EXPECT_EQ(tab.account_combo->itemText(0), "1112 - Tiền mặt ngoại tệ");
    EXPECT_EQ(tab.account_combo->itemText(1), "1122 - Tiền gửi ngân hàng ngoại tệ");
    auto* preview = button_with_text(&tab, "Xem trước");
    auto* post = button_with_text(&tab, "Lập chứng từ đánh giá lại");
    post->click();
    expect_prompt(prompts, "warning", "Chưa xem trước", "Vui lòng bấm 'Xem trước' trước.");
    tab.currency_combo->setCurrentIndex(tab.currency_combo->findData("USD"));
    tab.foreign_amount_input->setValue(400);
    preview->click();  // rate 0
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng nhập đầy đủ thông tin.");

    tab.rate_input->setValue(26000);
    tab.date_input->setDate(QDate(2026, 6, 30));
    preview->click();
    // 400 x 26,000 = 10,400,000 against 10,000,000 in the books, a gain of 400,000.
    EXPECT_EQ(tab.result_label->text(),
              "Số dư sổ sách hiện tại: 10,000,000    Đánh giá lại: 10,400,000    Chênh lệch: LÃI 400,000");
    post->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập chứng từ DGTG2607001, chênh lệch 400,000.");
    // A posting uses up its preview, which is why the next click on the post button is refused
    // until another preview is made.
    EXPECT_TRUE(tab.result_label->text().isEmpty());
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_type='DGTG'").toString(),
              "Đánh giá lại tỷ giá cuối kỳ 2026-06 - 1112");
    post->click();
    expect_prompt(prompts, "warning", "Chưa xem trước", "Vui lòng bấm 'Xem trước' trước.");

    // The same account and month again: refused by the posting, the preview stays.
    preview->click();
    post->click();
    expect_prompt(prompts, "warning", "Không thể đánh giá lại", "TK 1112 đã được đánh giá lại trong kỳ 06/2026 rồi.");
    EXPECT_FALSE(tab.result_label->text().isEmpty());

    // A loss on 1122.
    tab.account_combo->setCurrentIndex(1);
    // The amount of 400 and the date are still in their fields: 400 x 24,250 = 9,700,000, which is
    // 300,000 under the book balance. The label shows the loss by a word, the posting message by a
    // minus sign.
    tab.rate_input->setValue(24250);
    preview->click();
    EXPECT_TRUE(tab.result_label->text().endsWith("Chênh lệch: LỖ 300,000"));
    post->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập chứng từ DGTG2607002, chênh lệch -300,000.");
    // One row each for 1112 and 1122; the refused second attempt on 1112 left none.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM fx_revaluations").toInt(), 2);
}

// The way round of a correction under a revaluation, on the page: the
// month's revaluation deleted after its question (a month not revalued, and
// one a later month restated, are refused before any question), the voucher
// corrected, the month revalued again on the corrected balance.
TEST_F(ForexScreens, RevaluationOfAMonthIsDeletedSoThatItsVouchersCanBeCorrected) {
    // The id is kept so that the correction further down can replace this very voucher. It books
    // 25,000,000 for 1,000 USD, that is 25,000 each.
    const qint64 receipt =
        voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2026-06-10", QStringLiteral("Nhận USD"), std::nullopt,
                                         {{"1122", "411", 25000000, {}, {}}}, std::nullopt)
            .voucher_id;
    ui::RevaluationTab tab(conn);
    tab.account_combo->setCurrentIndex(tab.account_combo->findData("1122"));
    tab.currency_combo->setCurrentIndex(tab.currency_combo->findData("USD"));
    tab.foreign_amount_input->setValue(1000);
    auto* preview = button_with_text(&tab, "Xem trước");
    auto* post = button_with_text(&tab, "Lập chứng từ đánh giá lại");
    auto* remove = button_with_text(&tab, "Xóa đánh giá lại kỳ này");
    ASSERT_TRUE(remove);
    // Account, currency and foreign amount stay as set above; only the day and the rate change
    // between calls.
    const auto revalue = [&](const QDate& day, double rate) {
        tab.date_input->setDate(day);
        tab.rate_input->setValue(rate);
        preview->click();
        post->click();
    };
    revalue(QDate(2026, 6, 30), 25500);
    expect_prompt(prompts, "information", "Thành công", "Đã lập chứng từ DGTG2607001, chênh lệch 500,000.");
    // July starts from the balance June's revaluation left: 25,600,000 - 25,500,000 = 100,000.
    // This is why June cannot be deleted while July's stands.
    revalue(QDate(2026, 7, 1), 25600);
    expect_prompt(prompts, "information", "Thành công", "Đã lập chứng từ DGTG2607002, chênh lệch 100,000.");

    prompts.clear();
    tab.date_input->setDate(QDate(2026, 5, 31));
    remove->click();
    expect_prompt(prompts, "warning", "Không thể xóa", "TK 1122 chưa được đánh giá lại kỳ 05/2026.");
    // Any day of the month will do: the 15th finds the revaluation posted on the 30th.
    tab.date_input->setDate(QDate(2026, 6, 15));
    remove->click();
    expect_prompt(prompts, "warning", "Không thể xóa",
                  "Tài khoản 1122 đã được đánh giá lại ở kỳ sau (kỳ 07/2026, chứng từ DGTG2607002); hãy xóa chứng từ "
                  "đó trước.");
    EXPECT_EQ(prompts.count("question"), 0);

    tab.date_input->setDate(QDate(2026, 7, 1));
    // Declining shows no further prompt, so the last one is still the question, and both
    // revaluations remain.
    prompts.answer(false);
    remove->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->text,
              "Xóa chứng từ đánh giá lại DGTG2607002 (TK 1122 kỳ 07/2026, chênh lệch 100,000)? Sau khi sửa các chứng "
              "từ ngoại tệ của kỳ, hãy đánh giá lại tỷ giá kỳ này.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM fx_revaluations").toInt(), 2);
    // The later month goes first; the other way round, June would be refused as it was above.
    for (const auto& [day, number] :
         {std::pair{QDate(2026, 7, 1), "DGTG2607002"}, {QDate(2026, 6, 30), "DGTG2607001"}}) {
        tab.date_input->setDate(day);
        prompts.answer(true);
        remove->click();
        expect_prompt(prompts, "information", "Đã xóa",
                      QString("Đã xóa chứng từ đánh giá lại %1 (TK 1122 kỳ %2).").arg(number, day.toString("MM/yyyy")));
    }
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM fx_revaluations").toInt(), 0);

    // The receipt was at 25,100: corrected, June revalued again.
    voucher_entry::save_voucher(conn, {.voucher_type = "PKT",
                                       .voucher_no = "PKT001",
                                       .voucher_date = "2026-06-10",
                                       .description = "Nhận USD",
                                       .lines = {{"1122", "411", 25100000, {}, {}}},
                                       .replaces = receipt});
    // 25,500,000 - 25,100,000 = 400,000, down from 500,000 before the correction. The number
    // DGTG2607001 is free again because both revaluations were deleted.
    revalue(QDate(2026, 6, 30), 25500);
    expect_prompt(prompts, "information", "Thành công", "Đã lập chứng từ DGTG2607001, chênh lệch 400,000.");
    // The corrected 25,100,000 plus the 400,000 just posted.
    EXPECT_DOUBLE_EQ(forex::_account_vnd_balance(conn, "1122", "2026-06-30"), 25500000);
}

TEST_F(ForexScreens, SectionListsItsThreePagesUnderItsName) {
    QWidget* section = ui::screens::forex(conn, "Đa tiền tệ");
    auto* forex_tab = dynamic_cast<ui::ForexTab*>(section);
    ASSERT_TRUE(forex_tab);
    EXPECT_TRUE(dynamic_cast<ui::CurrenciesTab*>(forex_tab->sub_tabs->widget(0)));
    EXPECT_TRUE(dynamic_cast<ui::ExchangeRateTab*>(forex_tab->sub_tabs->widget(1)));
    EXPECT_TRUE(dynamic_cast<ui::RevaluationTab*>(forex_tab->sub_tabs->widget(2)));
    ui::HomeScreen home({{"Đa tiền tệ", section}});
    QTreeWidgetItem* item = home.nav_tree->topLevelItem(0);
    // An assertion that stops the test, since child() returns null past the last page and the
    // lines below dereference it.
    ASSERT_EQ(item->childCount(), 3);
    EXPECT_EQ(item->child(0)->text(0), "Danh mục ngoại tệ");
    EXPECT_EQ(item->child(1)->text(0), "Tỷ giá");
    EXPECT_EQ(item->child(2)->text(0), "Đánh giá lại cuối kỳ");
    // The page is found by its title under the section's name; the index then shows that the tab
    // really changed.
    EXPECT_TRUE(home.go_to("Đa tiền tệ", QStringLiteral("Đánh giá lại cuối kỳ")));
    EXPECT_EQ(forex_tab->sub_tabs->currentIndex(), 2);
}

}  // namespace

// The asset and tool screens driven through their widgets: registration, the
// monthly posting, the edit and disposal dialogs, the lists that open them
// and the section that gathers them.
#include "assets/fixed_assets.h"
#include "core/app_clock.h"
#include "core/db_voucher_delete.h"
#include "key_typing.h"
#include "ledger/closing.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "modal_watcher.h"
#include "statement_watch.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "table_texts.h"
#include "ui/assets/assets_tab.h"
#include "ui/assets/edit_list_tab.h"
#include "ui/assets/item_dialogs.h"
#include "ui/assets/monthly_posting_tab.h"
#include "ui/assets/register_tab.h"
#include "ui/reports/report_loader.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

using fixed_assets::Kind;
using testing_support::button_with_text;
using testing_support::expect_prompt;
using testing_support::headers;
using testing_support::ModalWatcher;
using testing_support::row_texts;

// What the two kinds show differently, as the screens must show it.
struct KindCase {
    // Selects the register in the fixed_assets calls and the screens, and picks the wording
    // wherever a test builds a text itself.
    Kind kind;
    // Spliced into SQL with arg(), because a table name cannot be a bound parameter. It comes from
    // KINDS alone.
    const char* table;
    // The code that the registration tests type in. `duplicate` and `registered` spell it out in
    // their texts, so the three have to change together.
    const char* code;
    QStringList headers;
    // Upper bound of the months box, checked in both the registration and the edit dialog. A
    // stored value may lie above it, as the test with 999 months shows.
    int months_max;
    int months_default;
    const char* register_button;
    const char* missing;
    const char* duplicate;
    const char* registered;
    const char* preview_button;
    const char* post_button;
    // Belongs to the two items of the monthly posting test: 15,000,000 / 12 + 24,000,000 / 12 =
    // 1,250,000 + 2,000,000 = 3,250,000.
    const char* total;
    const char* nothing_due;
    const char* preview_first;
    const char* posted;
    // Stored as the voucher's type and also the start of its number: a depreciation voucher posted
    // on the test day is KH2604001, a tool allocation PBCC2604001.
    const char* voucher_type;
    // Shown once code, name and cost are good and the purchase box still stands on its first
    // entry.
    const char* missing_purchase;
};

// The values follow the order of the fields in KindCase. Most tests run their whole body once per
// entry on the same database, so what the asset round leaves behind, such as a lock date or a
// queued prompt, is still there in the tool round. The asset entry must stay first, because the
// disposal test uses KINDS[0] as the asset.
const KindCase KINDS[] = {
    {Kind::asset,
     "fixed_assets",
     "TS001",
     {"Mã TS", "Tên tài sản", "Nguyên giá", "Ngày bắt đầu KH", "Số tháng KH", "Đã khấu hao", "Còn lại"},
     600,
     36,
     "Đăng ký TSCĐ",
     "Vui lòng nhập đầy đủ Mã TS, Tên tài sản, Nguyên giá.",
     "Mã tài sản 'TS001' đã tồn tại.",
     "Đã đăng ký tài sản TS001.",
     "Xem trước khấu hao",
     "Lập chứng từ khấu hao",
     "Tổng khấu hao kỳ 03/2026: 3,250,000",
     "Không có tài sản nào cần khấu hao trong kỳ 03/2026.",
     "Vui lòng bấm 'Xem trước khấu hao' trước.",
     "Đã lập chứng từ khấu hao kỳ 03/2026.",
     "KH",
     "Vui lòng chọn chứng từ mua tài sản ở \"Chứng từ mua\" (tài sản có từ trước khi dùng chương trình: chọn \"Có "
     "từ trước khi dùng chương trình (số dư đầu kỳ)\")."},
    {Kind::tool,
     "tools",
     "CC001",
     {"Mã CCDC", "Tên công cụ", "Nguyên giá", "Ngày bắt đầu PB", "Số tháng PB", "Đã phân bổ", "Còn lại"},
     60,
     12,
     "Đăng ký CCDC",
     "Vui lòng nhập đầy đủ Mã CCDC, Tên, Nguyên giá.",
     "Mã công cụ 'CC001' đã tồn tại.",
     "Đã đăng ký công cụ CC001.",
     "Xem trước phân bổ",
     "Lập chứng từ phân bổ",
     "Tổng phân bổ kỳ 03/2026: 3,250,000",
     "Không có công cụ nào cần phân bổ trong kỳ 03/2026.",
     "Vui lòng bấm 'Xem trước phân bổ' trước.",
     "Đã lập chứng từ phân bổ CCDC kỳ 03/2026.",
     "PBCC",
     "Vui lòng chọn chứng từ mua công cụ ở \"Chứng từ mua\" (công cụ có từ trước khi dùng chương trình: chọn \"Có "
     "từ trước khi dùng chương trình (số dư đầu kỳ)\")."},
};

// Gives the screen tests a fixed day, scripted prompts and shortcuts into the register. Items are
// usually put in place through fixed_assets, the screen under test is then driven by its widgets,
// and the outcome is read from the prompt recorded, the table widget and the database row. Lists
// load in the background, so a test calls finish_load() before it reads their rows.
class AssetScreens : public testing_support::DbTest {
protected:
    // The day shows in several expectations: the default date 02/04/2026, the default period
    // 2026-04 and the 2604 inside generated voucher numbers. The numbers follow this day and not
    // the period posted, so April 2025 gets KH2604004.
    void SetUp() override { app_clock::set_today(QDate(2026, 4, 2)); }
    // The period-end hooks a test installs are the process's: put back the
    // neutral answer for the tests that follow.
    void TearDown() override {
        closing::install_depreciation_preview({});
        closing::install_tool_allocation_preview({});
    }

    // Registers past the screen, with neither a purchase nor amounts charged earlier, so the item
    // starts uncharged. The name is derived from the code: "B2" becomes "Tên B2", which the
    // expected rows rely on.
    void add(Kind kind, const QString& code, double cost, int months, const QString& start = "2026-01-01",
             const QString& expense = "6422") {
        if (kind == Kind::asset)
            fixed_assets::register_asset(conn, code, "Tên " + code, cost, start, months, {.expense_account = expense});
        else
            fixed_assets::register_tool(conn, code, "Tên " + code, cost, start, months, {.expense_account = expense});
    }
    // The result is dereferenced at once, so the code must exist. There is no filter on `active`:
    // an item already disposed of is found as well.
    db::Row row_of(const KindCase& k, const QString& code) {
        return *db::query_one(conn, QString("SELECT * FROM %1 WHERE code = ?").arg(k.table), {code});
    }
    // Posts the month for the first items in code order, then gives their
    // entries the amounts given and the voucher's one line their sum (the
    // items share one pair of accounts).
    qint64 post_amounts(Kind kind, const QString& period, const std::vector<double>& amounts) {
        // The preview decides which items are due and in what order; `amounts` is matched to it by
        // position. The voucher is dereferenced, so the period must have something to post.
        auto rows = fixed_assets::preview(conn, kind, period);
        // Cuts to the shorter of the two. Fewer amounts than items due leaves the later items
        // unposted: with E0 and E1 due and one amount given, E0 alone is charged.
        rows.resize(std::min(rows.size(), amounts.size()));
        const qint64 voucher = *fixed_assets::post(conn, kind, period, rows);
        const QString entries = fixed_assets::entry_table(kind);
        // Each entry is found by its voucher together with its item, whose column name differs
        // between the two kinds and comes from entry_key().
        for (size_t i = 0; i < rows.size(); ++i)
            db::exec(conn,
                     QString("UPDATE %1 SET amount = ? WHERE voucher_id = ? AND %2 = ?")
                         .arg(entries, fixed_assets::entry_key(kind)),
                     {amounts[i], voucher, rows[i].row.integer("id")});
        // Keeps the ledger equal to the entries after they were overwritten: for 500 and 277,778
        // the line becomes 278,278. The update touches every line of the voucher, so it holds
        // while the voucher has a single line.
        db::exec(conn,
                 QString("UPDATE journal_lines SET amount = (SELECT TOTAL(amount) FROM %1 WHERE voucher_id = ?) "
                         "WHERE voucher_id = ?")
                     .arg(entries),
                 {voucher, voucher});
        return voucher;
    }
    // One string per row, in the order of registration and not of code, so first() is the item
    // added first. Disposed items are included with a closing 0. The amounts charged before the
    // books are not part of it and need a check of their own.
    QStringList stored(const KindCase& k) {
        QStringList out;
        for (const db::Row& r : db::query(conn, QString("SELECT * FROM %1 ORDER BY id").arg(k.table)))
            out << r.text("code") + "|" + r.text("name") + "|" + QString::number(r.real("original_cost"), 'f', 2) +
                       "|" + r.text("start_date") + "|" + r.text(fixed_assets::months_column(k.kind)) + "|" +
                       r.text("expense_account") + "|" + r.text("department") + "|" + r.text("active");
        return out;
    }

    // Types `text` over what a figure box shows, as a person does.
    static void type_figure(ui::NumberBox* box, const QString& text) {
        QLineEdit* edit = box->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Lives as long as the test, so counts and last() run across both kinds. A test that expects a
    // count of 0 in the loop calls clear() first.
    ui::ScriptedPrompts prompts;
};

// ================================================================ registration

TEST_F(AssetScreens, RegistrationChecksTheFormRegistersAndRefreshesTheList) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        ui::RegisterTab screen(conn, k.kind);
        // Built anew for each kind. The table is filled by a background read, hence finish_load()
        // before the first look at its rows.
        screen.finish_load();
        EXPECT_EQ(headers(screen.table), k.headers);
        EXPECT_EQ(screen.table->rowCount(), 0);
        EXPECT_EQ(screen.start_date_input->date(), QDate(2026, 4, 2));
        EXPECT_EQ(screen.months_input->value(), k.months_default);
        EXPECT_EQ(screen.months_input->minimum(), 1);
        EXPECT_EQ(screen.months_input->maximum(), k.months_max);
        EXPECT_EQ(screen.expense_account_input->currentText(), "6421 - Chi phí bán hàng");
        EXPECT_EQ(screen.expense_account_input->count(), 3);
        QPushButton* add_button = button_with_text(&screen, k.register_button);
        ASSERT_TRUE(add_button);

        // The cost in the figure box of every form: "0" until typed.
        EXPECT_EQ(screen.cost_input->text(), "0");
        EXPECT_EQ(screen.cost_input->decimals(), 4);
        struct Refusal {
            QString code, name, cost, title, text;
        };
        // Each row gets a step further than the one before: blank code, blank name, cost 0, three
        // costs that cannot be read, and last a complete form without a purchase. The purchase is
        // unset in all of them, so the order also shows that it is asked for after the other
        // fields.
        const Refusal refusals[] = {
            {"  ", "Máy", "100", "Thiếu dữ liệu", k.missing},
            {k.code, " ", "100", "Thiếu dữ liệu", k.missing},
            {k.code, "Máy", "0", "Thiếu dữ liệu", k.missing},
            // What the box cannot read is named as typed.
            {k.code, "Máy", " , ,", "Không hợp lệ", "\",,\""},
            {k.code, "Máy", "12.500.00", "Không hợp lệ", "12.500.00"},
            {k.code, "Máy", "1e7", "Không hợp lệ", "1e7"},
            // Where the item came from is asked too.
            {k.code, "Máy", "100", "Thiếu dữ liệu", k.missing_purchase},
        };
        for (const Refusal& r : refusals) {
            // The cost stands in for the case in a failure message, since titles and texts repeat
            // between cases.
            SCOPED_TRACE(r.cost.toStdString());
            screen.code_input->setText(r.code);
            screen.name_input->setText(r.name);
            type_figure(screen.cost_input, r.cost);
            add_button->click();
            ASSERT_TRUE(prompts.last());
            EXPECT_EQ(prompts.last()->kind, "warning");
            EXPECT_EQ(prompts.last()->title, r.title);
            // The texts for missing data are compared whole. For an unreadable cost just the
            // quoted part is looked for; typed as " , ,", it is quoted without its blanks as ",,".
            if (r.title == "Thiếu dữ liệu")
                EXPECT_EQ(prompts.last()->text, r.text);
            else
                EXPECT_TRUE(prompts.last()->text.contains(r.text)) << prompts.last()->text.toStdString();
            EXPECT_EQ(screen.cost_input->text(), r.cost);  // the form stays as typed
        }
        // None of the refused forms may have left a row behind.
        EXPECT_TRUE(stored(k).isEmpty());

        // The blanks around the code are dropped on registration: the stored row below starts with
        // the bare code.
        screen.code_input->setText(QString(" %1 ").arg(k.code));
        screen.name_input->setText("Máy tiện");
        // The half is stored, as 12500000.50, while the list further down shows whole figures,
        // 12,500,000.
        type_figure(screen.cost_input, "12,500,000.5");
        EXPECT_EQ(screen.purchase_input->currentText(), "Chọn chứng từ mua...");
        screen.purchase_input->setCurrentIndex(1);  // brought in with the openings
        EXPECT_EQ(screen.purchase_input->currentText(), "Có từ trước khi dùng chương trình (số dư đầu kỳ)");
        screen.start_date_input->setDate(QDate(2026, 1, 15));
        screen.months_input->setValue(10);
        add_button->click();
        expect_prompt(prompts, "information", "Thành công", k.registered);
        EXPECT_EQ(stored(k), QStringList{QString(k.code) + "|Máy tiện|12500000.50|2026-01-15|10|6421||1"});
        // A registered item clears code, name and cost, but start date and months stay, ready for
        // the next item of the same kind. The list is a separate matter: it shows the item after
        // its own reload.
        EXPECT_TRUE(screen.code_input->text().isEmpty());
        EXPECT_TRUE(screen.name_input->text().isEmpty());
        EXPECT_EQ(screen.cost_input->value(), 0);
        EXPECT_EQ(screen.start_date_input->date(), QDate(2026, 1, 15));
        EXPECT_EQ(screen.months_input->value(), 10);
        screen.finish_load();  // the list read again off the GUI thread
        ASSERT_EQ(screen.table->rowCount(), 1);
        EXPECT_EQ(row_texts(screen.table, 0),
                  (QStringList{k.code, "Máy tiện", "12,500,000", "15/01/2026", "10", "0", "12,500,000"}));

        EXPECT_EQ(screen.purchase_input->currentText(), "Chọn chứng từ mua...");
        // The second entry of the purchase box is stored as this flag in place of a purchase
        // voucher.
        EXPECT_EQ(row_of(k, k.code).integer("brought_in"), 1);

        // A code already registered, also of an item disposed of.
        db::exec(conn, QString("UPDATE %1 SET active = 0").arg(k.table));
        // The purchase box went back to its first entry after the registration. Left there, the
        // form would be refused for the missing purchase and the duplicate code would not be
        // reached.
        screen.purchase_input->setCurrentIndex(1);
        screen.code_input->setText(k.code);
        screen.name_input->setText("Khác");
        type_figure(screen.cost_input, "5");
        add_button->click();
        expect_prompt(prompts, "warning", "Không thể đăng ký", k.duplicate);
        // The refusal leaves the form filled, and the table still holds the one row.
        EXPECT_EQ(screen.name_input->text(), "Khác");
        EXPECT_EQ(stored(k).size(), 1);
    }
}

// An item brought into the books: the screen asks what it had been charged
// before them (0 by default), and the list counts it.
TEST_F(AssetScreens, RegistrationTakesWhatWasChargedBeforeTheBooks) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        ui::RegisterTab screen(conn, k.kind);
        screen.finish_load();
        // Both boxes start at 0, which stands for an item with nothing charged before the books,
        // so an ordinary registration can leave them alone.
        EXPECT_EQ(screen.carried_input->text(), "0");
        EXPECT_EQ(screen.carried_months_input->value(), 0);
        EXPECT_EQ(screen.carried_months_input->minimum(), 0);
        QPushButton* add_button = button_with_text(&screen, k.register_button);
        ASSERT_TRUE(add_button);
        // Against a cost of 12,000,000 over 12 months: a figure that cannot be read, an amount
        // above the cost, an amount without months, and 13 months where 12 is the limit.
        const struct {
            QString carried;
            int months;
            QString title, text;
        } refusals[] = {
            {"6.000,000", 6, "Không hợp lệ", "\"6.000,000\""},  // named as typed
            {"13,000,000", 6, "Không thể đăng ký",
             "Giá trị đã trích trước khi dùng chương trình phải từ 0 đến nguyên giá."},
            {"6,000,000", 0, "Không thể đăng ký", "Hãy nhập số tháng đã trích trước khi dùng chương trình."},
            {"6,000,000", 13, "Không thể đăng ký", "Số tháng đã trích trước khi dùng chương trình phải từ 0 đến 12."},
        };
        // Chosen once for the whole loop, because a refused registration does not reset the form.
        screen.purchase_input->setCurrentIndex(1);  // brought in with the openings
        for (const auto& r : refusals) {
            SCOPED_TRACE(r.text.toStdString());
            screen.code_input->setText(k.code);
            screen.name_input->setText("Máy in");
            type_figure(screen.cost_input, "12,000,000");
            // The limit quoted in the last refusal, 0 to 12, comes from this value.
            screen.months_input->setValue(12);
            type_figure(screen.carried_input, r.carried);
            screen.carried_months_input->setValue(r.months);
            add_button->click();
            ASSERT_TRUE(prompts.last());
            EXPECT_EQ(prompts.last()->kind, "warning");
            EXPECT_EQ(prompts.last()->title, r.title);
            EXPECT_TRUE(prompts.last()->text.contains(r.text)) << prompts.last()->text.toStdString();
        }
        EXPECT_TRUE(stored(k).isEmpty());

        // Cost, useful months, code, name and purchase are still those of the last refused round;
        // correcting the two carried boxes is enough. Blanks around a typed figure are accepted.
        type_figure(screen.carried_input, " 6,000,000 ");
        screen.carried_months_input->setValue(6);
        add_button->click();
        expect_prompt(prompts, "information", "Thành công", k.registered);
        const auto carried =
            db::query_one(conn, QString("SELECT prior_accumulated, prior_months FROM %1").arg(k.table));
        EXPECT_EQ(carried->real("prior_accumulated"), 6000000);
        EXPECT_EQ(carried->integer("prior_months"), 6);
        // Cleared with the rest of the form, otherwise the next item would inherit amounts that
        // belong to this one.
        EXPECT_EQ(screen.carried_input->value(), 0);
        EXPECT_EQ(screen.carried_months_input->value(), 0);
        screen.finish_load();
        ASSERT_EQ(screen.table->rowCount(), 1);
        // The last two columns are charged and remaining. Nothing has been posted in the program,
        // yet 6,000,000 counts as charged and 12,000,000 - 6,000,000 = 6,000,000 remains.
        EXPECT_EQ(row_texts(screen.table, 0).mid(5), (QStringList{"6,000,000", "6,000,000"}));
        // What was carried in alone leaves the full edit open.
        const auto row = fixed_assets::list_in_use(conn, k.kind).front();
        ui::EditItemDialog dialog(conn, k.kind, row);
        EXPECT_FALSE(dialog.locked);
    }
}

// The purchase chosen among the vouchers that could have bought the item:
// its cost taken from what the voucher leaves and its date (another voucher
// chosen after it brings its own, a cost typed stays), stored with the
// item, and the voucher no longer offered once the item takes all of it. A
// cost above what it leaves is refused.
TEST_F(AssetScreens, RegistrationTakesTheItemFromItsPurchase) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        // The account that holds the cost of the kind. A voucher is offered as a purchase here
        // because it debits this account, and the refusals below name it.
        const QString account = k.kind == Kind::asset ? "211" : "242";
        // Two purchases on different days and of different amounts, so that the cost and date
        // brought by a choice show which one was taken. The code in the number keeps the vouchers
        // of the two kinds apart.
        const qint64 bought =
            voucher_approval::submit_or_post(conn, "PKT", QString("MUA") + k.code, "2026-01-05", QString("Mua máy"),
                                             std::nullopt, {{account, "112", 12000000, {}, {}}}, std::nullopt)
                .voucher_id;
        voucher_approval::submit_or_post(conn, "PKT", QString("MUB") + k.code, "2026-02-10", QString("Mua bàn"),
                                         std::nullopt, {{account, "112", 5000000, {}, {}}}, std::nullopt);
        ui::RegisterTab screen(conn, k.kind);
        screen.finish_load();
        QStringList offered;
        for (int i = 0; i < screen.purchase_input->count(); ++i) offered << screen.purchase_input->itemText(i);
        // The two fixed entries come first, then the vouchers with the latest date on top: MUB of
        // 10/02 at index 2, MUA of 05/01 at index 3. The indexes used below depend on this order.
        EXPECT_EQ(offered, (QStringList{"Chọn chứng từ mua...", "Có từ trước khi dùng chương trình (số dư đầu kỳ)",
                                        QString("MUB%1 ngày 10/02/2026 - Mua bàn (còn 5,000,000)").arg(k.code),
                                        QString("MUA%1 ngày 05/01/2026 - Mua máy (còn 12,000,000)").arg(k.code)}));
        // QComboBox emits activated() for a choice made by the user and not for setCurrentIndex(),
        // so the signal is sent by hand to make the screen react as it would to a person.
        const auto choose = [&](int index) {
            screen.purchase_input->setCurrentIndex(index);
            emit screen.purchase_input->activated(index);
        };
        choose(2);
        EXPECT_EQ(screen.cost_input->text(), "5,000,000");
        EXPECT_EQ(screen.start_date_input->date(), QDate(2026, 2, 10));
        // Chosen by mistake: the next choice brings its own cost and date.
        choose(3);
        EXPECT_EQ(screen.cost_input->text(), "12,000,000");
        EXPECT_EQ(screen.start_date_input->date(), QDate(2026, 1, 5));
        // A cost typed is the user's: another choice leaves it and the date.
        type_figure(screen.cost_input, "11,000,000");
        choose(2);
        EXPECT_EQ(screen.cost_input->text(), "11,000,000");
        EXPECT_EQ(screen.start_date_input->date(), QDate(2026, 1, 5));
        // Back to MUA for the registration. The typed cost still stands, and is replaced below by
        // one that is 2 above what MUA leaves.
        choose(3);

        QPushButton* add_button = button_with_text(&screen, k.register_button);
        ASSERT_TRUE(add_button);
        screen.code_input->setText(k.code);
        screen.name_input->setText("Máy tiện");
        type_figure(screen.cost_input, "12,000,002");
        add_button->click();
        // The refusal also tells how to gather a cost spread over several vouchers, through
        // account 2411 for an asset and 153 for a tool, so the expected text differs by kind in
        // more than the account.
        expect_prompt(
            prompts, "warning", "Không thể đăng ký",
            QString("Chứng từ MUA%1 chỉ ghi Nợ TK %2 12,000,000, ít hơn nguyên giá 12,000,002. Nếu nguyên giá gồm "
                    "nhiều khoản ở nhiều chứng từ (giá mua, vận chuyển, lắp đặt...), hãy ghi các khoản đó vào TK %3 "
                    "thay cho TK %2, rồi lập một chứng từ Nợ TK %2 / Có TK %4 bằng cả nguyên giá và chọn chứng từ đó "
                    "làm chứng từ mua.")
                .arg(k.code, account, k.kind == Kind::asset ? "2411 (Mua sắm TSCĐ)" : "153 (Công cụ, dụng cụ)",
                     k.kind == Kind::asset ? "2411" : "153"));
        // Correcting the cost is enough: code, name and purchase were kept. At exactly 12,000,000
        // the voucher is used up, with nothing left for another item.
        type_figure(screen.cost_input, "12,000,000");
        add_button->click();
        expect_prompt(prompts, "information", "Thành công", k.registered);
        EXPECT_EQ(row_of(k, k.code).integer("purchase_voucher_id"), bought);
        screen.finish_load();
        EXPECT_EQ(screen.purchase_input->currentText(), "Chọn chứng từ mua...");
        EXPECT_EQ(screen.purchase_input->count(), 3);  // all of MUA taken
        // A start before the month of the purchase would be charged with
        // nothing on the account.
        screen.code_input->setText(QString(k.code) + "B");
        screen.name_input->setText("Bàn");
        choose(2);
        // Set after the choice, which would otherwise bring its own date of 10/02. The comparison
        // goes by month: 31/01 is ten days before the purchase, but it lies in the month before.
        screen.start_date_input->setDate(QDate(2026, 1, 31));
        add_button->click();
        expect_prompt(prompts, "warning", "Không thể đăng ký",
                      QString("Chứng từ MUB%1 ghi ngày 10/02/2026, sau tháng bắt đầu 01/2026 của %2: %2 sẽ được %3 "
                              "từ kỳ 01/2026 khi TK %4 chưa có nguyên giá của nó. Hãy chọn ngày bắt đầu từ tháng "
                              "02/2026 trở đi, hoặc chọn đúng chứng từ đã mua %2.")
                          .arg(k.code, k.kind == Kind::asset ? "tài sản" : "công cụ",
                               k.kind == Kind::asset ? "trích khấu hao" : "phân bổ", account));
    }
}

// The months charged before the books stand in a box of their own, its
// label beside it, never inside it: a double-click on any character of the
// box and "3" typed read 3, in the registration and in the edit dialog.
TEST_F(AssetScreens, TheMonthsChargedBeforeTheBooksStandBesideTheirLabel) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        // Uncharged, so the edit dialog opens with its fields free. The registration form needs no
        // item for this check.
        add(k.kind, "C1", 12000000, 12, "2026-01-01");
        ui::RegisterTab screen(conn, k.kind);
        ui::EditItemDialog dialog(conn, k.kind, row_of(k, "C1"));
        for (QWidget* form : std::initializer_list<QWidget*>{&screen, &dialog}) {
            // The two forms have no common type that exposes the box, so it is picked by comparing
            // addresses.
            ui::NumberBox* box = form == &screen ? screen.carried_months_input : dialog.carried_months_input;
            const QString label = k.kind == Kind::asset ? "Số tháng đã khấu hao:" : "Số tháng đã phân bổ:";
            EXPECT_TRUE(box->prefix().isEmpty());
            // The label is searched for by its exact text among the form's children, while the
            // empty prefix above shows that the wording does not sit inside the box.
            bool beside = false;
            for (const QLabel* l : form->findChildren<QLabel*>()) beside = beside || l->text() == label;
            EXPECT_TRUE(beside);
            form->show();
            form->activateWindow();
            // Mouse and key events are meant to reach a focused editor, so the form has to be the
            // active window first.
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            box->setValue(12);
            auto* edit = box->findChild<QLineEdit*>();
            // "12" has two characters, hence the positions 0 and 1. The value is put back each
            // time, because the round before left 3 in the box.
            for (int at = 0; at < 2; ++at) {
                box->setValue(12);
                testing_support::double_click(edit, testing_support::point_in_character(edit, at));
                testing_support::keys(edit, "3");
                // The box loses focus before it is read, as when the user moves on to another
                // field. Had the double-click selected less than the whole number, the result
                // would be 13 or 32 instead of 3.
                box->clearFocus();
                EXPECT_EQ(box->whole(), 3) << at;
            }
            form->hide();
        }
    }
}

TEST_F(AssetScreens, TheListsShowWhatIsPostedAndRemains) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        // Registered in the reverse of code order, so a list sorted by registration would fail the
        // row checks.
        add(k.kind, "B2", 10000000, 36);
        add(k.kind, "B10", 500, 1);
        // B10 sorts before B2 as text, so 500 goes to B10 and 277,778 to B2. B10 had one month to
        // charge and is finished, which is why the two following months take a single amount.
        post_amounts(k.kind, "2026-01", {500, 277778});
        for (const char* month : {"2026-02", "2026-03"}) post_amounts(k.kind, month, {277778});
        ui::RegisterTab registered(conn, k.kind);
        ui::EditListTab editable(conn, k.kind);
        // Both lists are read on their loaders' workers, then shown.
        EXPECT_EQ(registered.table->rowCount(), 0);
        registered.finish_load();
        editable.finish_load();
        for (QTableWidget* table : {registered.table, editable.table}) {
            ASSERT_EQ(table->rowCount(), 2);
            // Codes sort as text; a fully written-off item stays listed.
            EXPECT_EQ(row_texts(table, 0), (QStringList{"B10", "Tên B10", "500", "01/01/2026", "1", "500", "0"}));
            // Three months of 277,778 make 833,334, and 10,000,000 - 833,334 leaves 9,166,666.
            EXPECT_EQ(row_texts(table, 1),
                      (QStringList{"B2", "Tên B2", "10,000,000", "01/01/2026", "36", "833,334", "9,166,666"}));
        }
        // The cached rows stand in the same order as the table's, so a row number selected in the
        // table leads to its item.
        EXPECT_EQ(editable.rows_cache[1].text("code"), "B2");
    }
}

// ================================================================ monthly posting

TEST_F(AssetScreens, AMonthIsPreviewedHeldAndPostedOnce) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        // Entered with the higher code first; the preview must still show M1 above M2.
        add(k.kind, "M2", 24000000, 12);
        add(k.kind, "M1", 15000000, 12);
        // The asset round ends with the lock at 2026-02-28, so each round starts by lifting it.
        db::set_locked_until(conn, "");
        ui::MonthlyPostingTab screen(conn, k.kind);
        QPushButton* preview = button_with_text(&screen, k.preview_button);
        QPushButton* post = button_with_text(&screen, k.post_button);
        ASSERT_TRUE(preview && post);
        EXPECT_EQ(screen.period_input->displayFormat(), "MM/yyyy");
        EXPECT_EQ(screen.current_period(), "2026-04");
        EXPECT_TRUE(screen.total_label->text().isEmpty());

        // Posting works on the rows of a preview and does not make one itself.
        post->click();
        expect_prompt(prompts, "warning", "Chưa có dữ liệu", k.preview_first);

        // The day within the month does not matter: the 20th selects period 2026-03, and the
        // voucher found below is dated 31/03, the last day of the month.
        screen.period_input->setDate(QDate(2026, 3, 20));
        preview->click();
        ASSERT_EQ(screen.table->rowCount(), 2);
        EXPECT_EQ(row_texts(screen.table, 0), (QStringList{"M1", "Tên M1", "1,250,000"}));
        EXPECT_EQ(row_texts(screen.table, 1), (QStringList{"M2", "Tên M2", "2,000,000"}));
        EXPECT_EQ(screen.total_label->text(), k.total);

        // A locked month: the rows stay held and post once the lock moves.
        db::set_locked_until(conn, "2026-03-31");
        // Taken before the refused and the successful posting, so the later check for two more
        // prompts shows that each attempt raised exactly one.
        const int asked = static_cast<int>(prompts.asked.size());
        post->click();
        expect_prompt(prompts, "warning", "Không thể lập chứng từ", "Kỳ 03/2026 nằm trong kỳ đã khóa sổ.");
        EXPECT_EQ(screen.table->rowCount(), 2);
        EXPECT_EQ(screen.total_label->text(), k.total);
        db::set_locked_until(conn, "2026-02-28");
        // Posted without a new preview. The refusal must have kept the rows for this to work.
        post->click();
        expect_prompt(prompts, "information", "Thành công", k.posted);
        EXPECT_EQ(static_cast<int>(prompts.asked.size()), asked + 2);
        EXPECT_EQ(db::scalar(conn,
                             "SELECT COUNT(*) FROM vouchers WHERE voucher_type = ? AND voucher_date = "
                             "'2026-03-31'",
                             {k.voucher_type})
                      .toInt(),
                  1);
        // A successful posting drops the rows it used, so a second click has nothing to post and
        // ends in the warning below instead of a second voucher.
        EXPECT_EQ(screen.table->rowCount(), 0);
        EXPECT_TRUE(screen.total_label->text().isEmpty());

        post->click();
        expect_prompt(prompts, "warning", "Chưa có dữ liệu", k.preview_first);
        preview->click();
        EXPECT_EQ(screen.table->rowCount(), 0);
        // A month already posted previews as empty, and this is said in the total label, without a
        // prompt.
        EXPECT_EQ(screen.total_label->text(), k.nothing_due);

        // Another month drops what a preview held: nothing of April posts as May.
        screen.period_input->setDate(QDate(2026, 4, 1));
        preview->click();
        // Both items are due again in April, although January and February were not posted: the
        // month chosen is previewed by itself.
        EXPECT_EQ(screen.table->rowCount(), 2);
        screen.period_input->setDate(QDate(2026, 5, 1));
        EXPECT_EQ(screen.table->rowCount(), 0);
        EXPECT_TRUE(screen.total_label->text().isEmpty());
        post->click();
        expect_prompt(prompts, "warning", "Chưa có dữ liệu", k.preview_first);
        db::exec(conn, QString("UPDATE %1 SET active = 0").arg(k.table));
    }
}

// ================================================================ edit dialog

TEST_F(AssetScreens, TheEditDialogFreezesTheFiguresOnceAnythingIsPosted) {
    db::exec(conn, "INSERT INTO departments (code, name) VALUES ('PB1', 'Kế toán'), ('PB2', 'Kho')");
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        // E1 is registered first but E0 comes first by code. The single amount posted below
        // therefore falls on E0, while in stored() E1 is first() and E0 is last().
        add(k.kind, "E1", 750, 12, "2026-01-01", "6421");
        add(k.kind, "E0", 15000000, 12, "2026-01-01", "6421");
        // A department that is not in the departments table; the dialog has to show it all the
        // same.
        db::exec(conn, QString("UPDATE %1 SET department = 'Xưởng' WHERE code = 'E0'").arg(k.table));
        post_amounts(k.kind, "2026-01", {1250000});  // E0 alone

        ui::EditItemDialog open_one(conn, k.kind, row_of(k, "E1"));
        EXPECT_FALSE(open_one.locked);
        // The label exists just for a locked item, so code that reads it has to allow for null.
        EXPECT_EQ(open_one.locked_label, nullptr);
        EXPECT_EQ(open_one.cost_input->text(), "750");  // as every figure shows
        EXPECT_EQ(open_one.department_input->currentText(), "");
        // Both departments are offered although none is chosen; an item without one shows an empty
        // text instead of the first entry.
        EXPECT_EQ(open_one.department_input->count(), 2);
        EXPECT_EQ(open_one.months_input->maximum(), k.months_max);
        for (QWidget* w : std::initializer_list<QWidget*>{open_one.cost_input, open_one.start_date_input,
                                                          open_one.months_input, open_one.expense_account_input})
            EXPECT_TRUE(w->isEnabled());

        ui::EditItemDialog frozen(conn, k.kind, row_of(k, "E0"));
        EXPECT_TRUE(frozen.locked);
        ASSERT_TRUE(frozen.locked_label);
        // The end of the text comes from frozen_way_round(), the function the expectation calls as
        // well. The check after this one pins the month and the voucher number in plain words,
        // which this comparison alone would not do.
        EXPECT_EQ(frozen.locked_label->text(),
                  QString(k.kind == Kind::asset ? "Tài sản đã khấu hao " : "Công cụ đã phân bổ ") +
                      "1,250,000. Chỉ có thể sửa Tên, Bộ phận sử dụng và giá trị " +
                      (k.kind == Kind::asset ? "đã khấu hao" : "đã phân bổ") + " trước khi dùng chương trình. " +
                      fixed_assets::frozen_way_round(conn, k.kind, row_of(k, "E0").integer("id")));
        EXPECT_TRUE(frozen.locked_label->text().contains(
            QString("từ kỳ đầu tiên: kỳ 01/2026 (chứng từ %1%2)").arg(k.voucher_type, "2604001")))
            << frozen.locked_label->text().toStdString();
        EXPECT_EQ(frozen.department_input->currentText(), "Xưởng");
        for (QWidget* w : std::initializer_list<QWidget*>{frozen.cost_input, frozen.start_date_input,
                                                          frozen.months_input, frozen.expense_account_input})
            EXPECT_FALSE(w->isEnabled());
        // A locked save writes the name and department alone.
        frozen.name_input->setText("  Máy mới ");
        frozen.department_input->setEditText("Kho");
        // Disabling a box stops the user, not a call in code. The value 1 is therefore really in
        // the box, and the stored 15000000.00 shows that save() itself leaves the frozen figures
        // out.
        frozen.cost_input->setValue(1);
        frozen.save();
        EXPECT_EQ(frozen.result(), QDialog::Accepted);
        EXPECT_EQ(stored(k).last(), "E0|Máy mới|15000000.00|2026-01-01|12|6421|Kho|1");

        // The unlocked dialog: refusals keep it open and write nothing.
        const QStringList before = stored(k);
        open_one.name_input->setText("  ");
        open_one.save();
        expect_prompt(prompts, "warning", "Thiếu dữ liệu",
                      k.kind == Kind::asset ? "Vui lòng nhập tên tài sản." : "Vui lòng nhập tên công cụ.");
        open_one.name_input->setText("Bàn");
        // The cost typed into its figure box.
        const auto type_cost = [&](const char* cost) {
            QLineEdit* edit = open_one.cost_input->findChild<QLineEdit*>();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromUtf8(cost));
        };
        // Two separators out of place and an unfinished exponent. The message has to quote what
        // was typed, and the dialog must not have turned it into some other figure.
        for (const char* cost : {"1.5.0", "15.000,000", "12e"}) {
            type_cost(cost);
            open_one.save();
            ASSERT_TRUE(prompts.last());
            EXPECT_EQ(prompts.last()->kind, "warning");
            EXPECT_EQ(prompts.last()->title, "Không thể lưu");
            EXPECT_TRUE(prompts.last()->text.contains(QString::fromUtf8(cost))) << prompts.last()->text.toStdString();
        }
        EXPECT_EQ(stored(k), before);
        EXPECT_NE(open_one.result(), QDialog::Accepted);

        type_cost(" 15,000,000 ");
        open_one.department_input->setEditText("Phòng mới");
        open_one.start_date_input->setDate(QDate(2026, 2, 1));
        open_one.months_input->setValue(24);
        // The third of the offered accounts, stored as 154 in the row below.
        open_one.expense_account_input->setCurrentIndex(2);
        open_one.save();
        expect_prompt(prompts, "information", "Thành công",
                      k.kind == Kind::asset ? "Đã cập nhật thông tin tài sản." : "Đã cập nhật thông tin công cụ.");
        EXPECT_EQ(open_one.result(), QDialog::Accepted);
        // The unlocked dialog writes everything back: cost, start, months and account as well as
        // name and department. The new department is stored as typed, without being in the
        // departments table.
        EXPECT_EQ(stored(k).first(), "E1|Bàn|15000000.00|2026-02-01|24|154|Phòng mới|1");
    }
}

// What was charged before the books can be stated on an item already
// charged (registered by a version that could not say it): saved with the
// name in one unit, refused with nothing written.
TEST_F(AssetScreens, TheEditDialogStatesWhatWasChargedBeforeTheBooksOnAChargedItem) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        add(k.kind, "C1", 12000000, 12, "2026-01-01");
        // One month of 12,000,000 / 12 = 1,000,000 is charged in the program, which locks the
        // dialog. The two boxes for what came before the books stay open.
        post_amounts(k.kind, "2026-01", {1000000});
        ui::EditItemDialog dialog(conn, k.kind, row_of(k, "C1"));
        ASSERT_TRUE(dialog.locked);
        EXPECT_TRUE(dialog.carried_input->isEnabled());
        EXPECT_EQ(dialog.carried_input->text(), "0");
        EXPECT_EQ(dialog.carried_months_input->value(), 0);

        dialog.name_input->setText("Tên mới");
        // What the figure box cannot read is named as typed, nothing written.
        type_figure(dialog.carried_input, "11.500,000");
        dialog.save();
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->title, "Không thể lưu");
        EXPECT_TRUE(prompts.last()->text.contains("\"11.500,000\"")) << prompts.last()->text.toStdString();
        EXPECT_EQ(row_of(k, "C1").text("name"), "Tên C1");
        type_figure(dialog.carried_input, "11,500,000");
        // 11,500,000 + 1,000,000 = 12,500,000 is above the cost of 12,000,000. The new name was in
        // the same save and must be refused with it.
        dialog.carried_months_input->setValue(3);
        dialog.save();
        expect_prompt(prompts, "warning", "Không thể lưu",
                      QString("Giá trị đã trích trước khi dùng chương trình (11,500,000) cộng với giá trị đã trích "
                              "trong chương trình (1,000,000) vượt nguyên giá (12,000,000)."));
        EXPECT_EQ(row_of(k, "C1").text("name"), "Tên C1");

        // The months box still holds 3 from the refused save, and that is the number stored below.
        type_figure(dialog.carried_input, " 2,000,000 ");
        dialog.save();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const db::Row saved = row_of(k, "C1");
        EXPECT_EQ(saved.text("name"), "Tên mới");
        EXPECT_EQ(saved.real("prior_accumulated"), 2000000);
        EXPECT_EQ(saved.integer("prior_months"), 3);
        // The month after the last one charged. From there the rest is spread anew: 12,000,000 -
        // 2,000,000 - 1,000,000 = 9,000,000 over 12 - 3 - 1 = 8 months, so January keeps the
        // amount it was posted with.
        EXPECT_EQ(saved.text("restated_from"), "2026-02");
        // 9,000,000 left over 8 months.
        EXPECT_EQ(fixed_assets::preview(conn, k.kind, "2026-02").front().amount, 1125000);
        db::exec(conn, QString("UPDATE %1 SET active = 0").arg(k.table));
    }
}

TEST_F(AssetScreens, TheEditDialogKeepsAStoredAccountOrMonthsOutsideItsChoices) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        // 6427 is not among the three accounts the registration offers, so the dialog has to add
        // the stored one to its choices; otherwise saving a new name would also change the
        // account.
        add(k.kind, "O1", 1000.25, 1, "2026-01-01", "6427");
        // Above the limit of both kinds, 600 and 60. A box that held to its maximum would cut the
        // value and write the cut one back.
        db::exec(conn, QString("UPDATE %1 SET %2 = 999").arg(k.table, fixed_assets::months_column(k.kind)));
        ui::EditItemDialog dialog(conn, k.kind, row_of(k, "O1"));
        EXPECT_EQ(dialog.expense_account_input->currentData().toString(), "6427");
        EXPECT_EQ(dialog.months_input->value(), 999);
        dialog.name_input->setText("Tên mới");
        dialog.save();  // unlocked: everything is written back as it was shown
        EXPECT_EQ(stored(k), QStringList{"O1|Tên mới|1000.25|2026-01-01|999|6427||1"});
        // Figures of more decimals than the boxes keep, as an older version
        // stored them, are written back as stored while left alone.
        db::exec(conn,
                 QString("UPDATE %1 SET original_cost = 1000.123456, prior_accumulated = 0.654321, prior_months = 1")
                     .arg(k.table));
        ui::EditItemDialog again(conn, k.kind, row_of(k, "O1"));
        // The box shows four decimals, 1,000.1235, while the row holds 1000.123456. Writing back
        // what is shown would change the cost on a save that touched the name alone.
        EXPECT_EQ(again.cost_input->text(), "1,000.1235");
        again.name_input->setText("Tên khác");
        again.save();
        EXPECT_EQ(again.result(), QDialog::Accepted);
        EXPECT_EQ(row_of(k, "O1").real("original_cost"), 1000.123456);
        EXPECT_EQ(row_of(k, "O1").real("prior_accumulated"), 0.654321);
        db::exec(conn, QString("DELETE FROM %1").arg(k.table));
    }
}

// ================================================================ disposal

TEST_F(AssetScreens, TheDisposalDialogPostsUnderTheNextNumberAndReportsTheRemainder) {
    // Inserted with L2 first. The box lists them by code, so index 0 is "Bán" and index 1 is
    // "Hỏng".
    db::exec(conn, "INSERT INTO asset_change_reasons (code, name) VALUES ('L2', 'Hỏng'), ('L1', 'Bán')");
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        add(k.kind, "D1", 12500000, 12, "2026-01-01");
        // Overwrites the month's computed share with 2,500,000 so that the remainder is the round
        // 12,500,000 - 2,500,000 = 10,000,000.
        post_amounts(k.kind, "2026-01", {2500000});
        // The type of the disposal voucher, which also begins its number. It differs from the type
        // of the monthly voucher, so counting by it leaves January's posting out.
        const QString other = QString(k.voucher_type) == "KH" ? "TLTS" : "TLCC";

        ui::DisposeItemDialog dialog(conn, k.kind, row_of(k, "D1"));
        EXPECT_EQ(dialog.windowTitle(),
                  QString(k.kind == Kind::asset ? "Thanh lý tài sản: " : "Thanh lý công cụ: ") + "D1");
        EXPECT_EQ(dialog.info_label->text(),
                  QString("Nguyên giá: 12,500,000    %1: 2,500,000    Giá trị còn lại: 10,000,000")
                      .arg(k.kind == Kind::asset ? "Đã khấu hao" : "Đã phân bổ"));
        EXPECT_EQ(dialog.reason_input->count(), 2);
        EXPECT_EQ(dialog.reason_input->currentText(), "Bán");
        EXPECT_EQ(dialog.date_input->date(), QDate(2026, 4, 2));

        // A locked date: the dialog stays open and can post on another date.
        db::set_locked_until(conn, "2026-03-31");
        // The lock day itself counts as locked: a disposal on 31/03 is refused with the lock at
        // 2026-03-31.
        dialog.date_input->setDate(QDate(2026, 3, 31));
        dialog.save();
        expect_prompt(prompts, "warning", "Không thể thanh lý", "Ngày 31/03/2026 nằm trong kỳ đã khóa sổ.");
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // February to May were never charged: asked, naming them; "Không"
        // posts nothing.
        dialog.date_input->setDate(QDate(2026, 5, 10));
        dialog.reason_input->setCurrentIndex(1);
        // Blanks count as no description; the voucher then gets one made from the kind and the
        // reason, checked below as ending in "Hỏng".
        dialog.description_input->setText("   ");
        // The month of the disposal is counted among the uncharged ones, so a disposal on 10/05
        // names February up to and including May.
        const QString uncharged =
            k.kind == Kind::asset
                ? "Tài sản D1 chưa được trích khấu hao các kỳ 02/2026, 03/2026, 04/2026, 05/2026. Thanh lý ngày "
                  "10/05/2026 sẽ ghi phần nguyên giá của các kỳ đó vào TK 811 cùng giá trị còn lại, không vào chi phí "
                  "khấu hao của từng kỳ. Muốn ghi vào chi phí, hãy chọn \"Không\", trích khấu hao các kỳ đó trước "
                  "(Tài sản, công cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ) rồi thanh lý. Vẫn thanh lý?"
                : "Công cụ D1 chưa được phân bổ các kỳ 02/2026, 03/2026, 04/2026, 05/2026. Thanh lý ngày 10/05/2026 "
                  "sẽ ghi phần giá trị của các kỳ đó vào TK 811 cùng giá trị còn lại, không vào chi phí phân bổ của "
                  "từng kỳ. Muốn ghi vào chi phí, hãy chọn \"Không\", phân bổ các kỳ đó trước (Tài sản, công cụ, chi "
                  "phí > Chứng từ phân bổ > Phân bổ CCDC) rồi thanh lý. Vẫn thanh lý?";
        // The refused question leaves the dialog open with its inputs, so the second save() runs
        // from the same state and differs just in the answer.
        prompts.answer(false);
        dialog.save();
        expect_prompt(prompts, "question", "Xác nhận thanh lý", uncharged);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type = ?", {other}).toInt(), 0);
        prompts.answer(true);
        dialog.save();
        // The number carries the month of the test day, 2604, although the voucher is dated in
        // May. The whole remainder of 10,000,000 goes to account 811, the shares of the uncharged
        // months included.
        expect_prompt(prompts, "information", "Thành công",
                      "Đã lập phiếu thanh lý " + other + "2604001. Giá trị còn lại 10,000,000 đã ghi nhận vào TK 811.");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const auto voucher = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_type = ?", {other});
        EXPECT_EQ(voucher->text("voucher_date"), "2026-05-10");
        EXPECT_EQ(voucher->text("description"),
                  QString(k.kind == Kind::asset ? "Thanh lý tài sản - " : "Thanh lý công cụ - ") + "Hỏng");
        EXPECT_EQ(row_of(k, "D1").text("disposal_reason"), "Hỏng");

        // Disposed of meanwhile through another dialog.
        ui::DisposeItemDialog late(conn, k.kind, row_of(k, "D1"));
        late.save();
        expect_prompt(prompts, "warning", "Không thể thanh lý",
                      k.kind == Kind::asset ? "Tài sản này đã được thanh lý trước đó."
                                            : "Công cụ này đã được thanh lý trước đó.");
        // Without this the tool round could not post its January, which lies before the lock date.
        db::set_locked_until(conn, "");
    }

    // Without any reason the disposal stores none and the description ends in a blank.
    db::exec(conn, "DELETE FROM asset_change_reasons");
    add(Kind::asset, "D2", 100, 1);
    ui::DisposeAssetDialog bare(conn, row_of(KINDS[0], "D2"));
    EXPECT_EQ(bare.reason_input->count(), 0);
    prompts.answer(true);  // its one month never charged
    bare.save();
    // Stored as null, not as an empty text.
    EXPECT_TRUE(row_of(KINDS[0], "D2").is_null("disposal_reason"));
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers ORDER BY id DESC LIMIT 1").toString(),
              "Thanh lý tài sản - ");
}

// A disposal dated before months already charged, or before the start, is
// refused in the dialog, which stays open, and nothing is written.
TEST_F(AssetScreens, TheDisposalDialogRefusesADateBeforeMonthsChargedOrBeforeTheStart) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        // Both kinds come to 1,000,000 a month. After the six months posted below the tool is
        // fully charged, whereas the asset has six months left.
        add(k.kind, "D1", k.kind == Kind::asset ? 12000000 : 6000000, k.kind == Kind::asset ? 12 : 6, "2025-01-01");
        for (int month = 1; month <= 6; ++month) {
            // Padded to two digits, since periods have the form 2025-01.
            const QString period = QString("2025-%1").arg(month, 2, 10, QLatin1Char('0'));
            fixed_assets::post(conn, k.kind, period, fixed_assets::preview(conn, k.kind, period));
        }
        const QStringList before = stored(k);
        // Counted after the six postings, so each refusal can be shown to have added no voucher.
        const int vouchers = db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt();
        ui::DisposeItemDialog dialog(conn, k.kind, row_of(k, "D1"));
        // For 15/03 the text names April to June with their vouchers but not March: the month of
        // the disposal itself may be charged. The second date fails for another reason, lying
        // before the start of 01/01/2025.
        const struct {
            QDate date;
            QString starts;
        } refused[] = {
            {QDate(2025, 3, 15), k.kind == Kind::asset
                                     ? "Tài sản D1 đã được trích khấu hao các kỳ sau tháng thanh lý 03/2025: kỳ "
                                       "04/2025 (chứng từ KH2604004), kỳ 05/2025 (chứng từ KH2604005), kỳ 06/2025 "
                                       "(chứng từ KH2604006). Thanh lý vào ngày 15/03/2025"
                                     : "Công cụ D1 đã được phân bổ các kỳ sau tháng thanh lý 03/2025: kỳ 04/2025 "
                                       "(chứng từ PBCC2604004), kỳ 05/2025 (chứng từ PBCC2604005), kỳ 06/2025 (chứng "
                                       "từ PBCC2604006). Thanh lý vào ngày 15/03/2025"},
            {QDate(2024, 12, 20), "Ngày thanh lý 20/12/2024 trước ngày bắt đầu"},
        };
        // The same dialog goes through both refusals and then the accepted date, so a refusal may
        // not leave it unusable.
        for (const auto& r : refused) {
            dialog.date_input->setDate(r.date);
            dialog.save();
            ASSERT_TRUE(prompts.last());
            EXPECT_EQ(prompts.last()->kind, "warning");
            EXPECT_EQ(prompts.last()->title, "Không thể thanh lý");
            EXPECT_TRUE(prompts.last()->text.startsWith(r.starts)) << prompts.last()->text.toStdString();
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(stored(k), before);
            EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), vouchers);
        }
        // In the month of the last one charged it goes.
        dialog.date_input->setDate(QDate(2025, 6, 20));
        // January to June are all charged, so no question about uncharged months comes up and no
        // answer has to be scripted.
        dialog.save();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(row_of(k, "D1").integer("active"), 0);
    }
}

// The way round of a disposal dated before months already charged, on the
// screens: the later months deleted on the monthly page (after its
// question; a month without a voucher is refused before any question), the
// disposal, the months posted again for the other item alone.
TEST_F(AssetScreens, TheMonthlyPageDeletesAMonthSoThatADisposalBeforeItGoes) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        // Two equal items at 1,000,000 a month, so that after W1 leaves there is still something
        // to post for the later months.
        add(k.kind, "W1", 6000000, 6, "2025-01-01");
        add(k.kind, "W2", 6000000, 6, "2025-01-01");
        for (int month = 1; month <= 6; ++month) {
            const QString period = QString("2025-%1").arg(month, 2, 10, QLatin1Char('0'));
            fixed_assets::post(conn, k.kind, period, fixed_assets::preview(conn, k.kind, period));
        }
        const QString noun = k.kind == Kind::asset ? "khấu hao" : "phân bổ";
        const QString items = k.kind == Kind::asset ? "tài sản" : "công cụ";
        // The months are posted in order from January, so month n has the n-th number: June is
        // KH2604006 or PBCC2604006.
        const auto number = [&](int month) { return k.voucher_type + QString("260400%1").arg(month); };
        ui::MonthlyPostingTab screen(conn, k.kind);
        QPushButton* remove = button_with_text(&screen, "Xóa chứng từ " + noun + " kỳ này");
        ASSERT_TRUE(remove);

        screen.period_input->setDate(QDate(2025, 7, 1));
        // Empties the record, so that the count of 0 questions below speaks for this click alone
        // and not for the round before.
        prompts.clear();
        remove->click();
        expect_prompt(prompts, "warning", "Không thể xóa", "Kỳ 07/2025 chưa có chứng từ " + noun + " nào để xóa.");
        EXPECT_EQ(prompts.count("question"), 0);

        // Not confirmed: nothing goes.
        screen.period_input->setDate(QDate(2025, 6, 1));
        prompts.answer(false);
        remove->click();
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, "question");
        // The question names the voucher and how many items it covers, because deleting a month
        // takes the charge of both items, not just of the one to be disposed of.
        EXPECT_EQ(prompts.last()->text,
                  QString("Xóa chứng từ %1 kỳ 06/2025 (chứng từ %2, 2 %3)? ").arg(noun, number(6), items) +
                      (k.kind == Kind::asset ? "Khấu hao của mọi tài sản trong kỳ được xóa cùng chứng từ; sau khi "
                                               "sửa hoặc thanh lý tài sản, hãy trích lại khấu hao kỳ này."
                                             : "Phân bổ của mọi công cụ trong kỳ được xóa cùng chứng từ; sau khi sửa "
                                               "hoặc thanh lý công cụ, hãy phân bổ lại kỳ này."));
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type = ?", {k.voucher_type}).toInt(),
                  6);

        // Goes back from June to April. March is then the last month charged, which is what lets
        // the disposal on 15/03 pass.
        for (int month = 6; month >= 4; --month) {
            screen.period_input->setDate(QDate(2025, month, 1));
            prompts.answer(true);
            remove->click();
            expect_prompt(
                prompts, "information", "Đã xóa",
                QString("Đã xóa chứng từ %1 kỳ 0%2/2025 (chứng từ %3).").arg(noun).arg(month).arg(number(month)));
        }
        ui::DisposeItemDialog dialog(conn, k.kind, row_of(k, "W1"));
        dialog.date_input->setDate(QDate(2025, 3, 15));
        // March is still charged, so the disposal goes through without a question about uncharged
        // months.
        dialog.save();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);

        QPushButton* preview = button_with_text(&screen, k.preview_button);
        QPushButton* post = button_with_text(&screen, k.post_button);
        for (int month = 4; month <= 6; ++month) {
            screen.period_input->setDate(QDate(2025, month, 1));
            preview->click();
            // W1 is out of use and is not charged again; W2 gets the same 1,000,000 a month it had
            // before the deletion.
            ASSERT_EQ(screen.table->rowCount(), 1);
            EXPECT_EQ(row_texts(screen.table, 0), (QStringList{"W2", "Tên W2", "1,000,000"}));
            post->click();
        }
        // March charged W1 before its disposal: its voucher stays.
        screen.period_input->setDate(QDate(2025, 3, 1));
        remove->click();
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->title, "Không thể xóa");
        EXPECT_TRUE(prompts.last()->text.startsWith(QString(k.kind == Kind::asset ? "Tài sản" : "Công cụ") +
                                                    " W1 của chứng từ này đã được thanh lý"))
            << prompts.last()->text.toStdString();
        // Three vouchers that stayed, January to March, and three posted anew, April to June.
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type = ?", {k.voucher_type}).toInt(),
                  6);
    }
}

// ================================================================ edit lists

TEST_F(AssetScreens, TheEditListsOpenTheirDialogsForTheSelectedRow) {
    db::exec(conn, "INSERT INTO asset_change_reasons (code, name) VALUES ('L1', 'Bán')");
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        ui::EditListTab list(conn, k.kind);
        QPushButton* edit =
            button_with_text(&list, k.kind == Kind::asset ? "Sửa tài sản đã chọn" : "Sửa công cụ đã chọn");
        QPushButton* dispose =
            button_with_text(&list, k.kind == Kind::asset ? "Thanh lý tài sản đã chọn" : "Thanh lý công cụ đã chọn");
        ASSERT_TRUE(edit && dispose);
        const QString pick = k.kind == Kind::asset ? "Vui lòng chọn 1 tài sản trong danh sách."
                                                   : "Vui lòng chọn 1 công cụ trong danh sách.";
        // With no row chosen both buttons stop at the same warning, before any dialog or question.
        for (QPushButton* b : {edit, dispose}) {
            b->click();
            expect_prompt(prompts, "warning", "Chưa chọn", pick);
        }

        add(k.kind, "L1", 1000, 12);
        add(k.kind, "L2", 2000, 12);
        // The items were added behind the list's back, so the reload is asked for here. After a
        // save or a disposal through the list, waiting with finish_load() is enough.
        list.reload();
        list.finish_load();
        list.table->setCurrentCell(1, 0);

        // A dialog closed without saving changes nothing; a saved one reloads the list.
        QStringList seen;
        {
            // click() does not return while the modal dialog is open, so what should happen inside
            // it is handed over beforehand. The watcher's block ends right after the click, which
            // keeps it from catching a later dialog.
            ModalWatcher closes([&](QWidget* d) { seen << d->windowTitle(); });
            edit->click();
        }
        {
            ModalWatcher saves([&](QWidget* d) {
                seen << d->windowTitle();
                auto* dialog = qobject_cast<ui::EditItemDialog*>(d);
                dialog->name_input->setText("Đã sửa");
                dialog->save();
            });
            edit->click();
        }
        const QString edit_title = k.kind == Kind::asset ? "Sửa tài sản: L2" : "Sửa công cụ: L2";
        // The dialog opened both times for L2, the item of the selected second row.
        EXPECT_EQ(seen, (QStringList{edit_title, edit_title}));
        list.finish_load();
        EXPECT_EQ(list.table->item(1, 1)->text(), "Đã sửa");

        // "Không" to the question opens no dialog; "Có" leads to the disposal.
        list.table->setCurrentCell(0, 0);
        seen.clear();
        prompts.answer(false);
        {
            // Here to show that nothing opens: a dialog would add its title to `seen`, which was
            // cleared for this purpose.
            ModalWatcher none([&](QWidget* d) { seen << d->windowTitle(); });
            dispose->click();
        }
        ASSERT_TRUE(prompts.last("question"));
        EXPECT_EQ(prompts.last("question")->title, "Xác nhận");
        EXPECT_EQ(
            prompts.last("question")->text,
            k.kind == Kind::asset
                ? "Thanh lý tài sản L1? Tài sản sẽ được chuyển ra khỏi danh sách đang sử dụng và không thể hoàn tác."
                : "Thanh lý công cụ L1? Công cụ sẽ được chuyển ra khỏi danh sách đang sử dụng và không thể hoàn "
                  "tác.");
        EXPECT_TRUE(seen.isEmpty());
        // Two answers for two questions in a row: the first confirms the disposal in the list, the
        // second is taken by the dialog, which asks about the uncharged months.
        prompts.answer(true);
        prompts.answer(true);  // nothing charged since January: disposed of all the same
        {
            ModalWatcher confirms([&](QWidget* d) {
                seen << d->windowTitle();
                // save() ends the dialog itself when the disposal succeeds, which lets the click
                // return.
                qobject_cast<ui::DisposeItemDialog*>(d)->save();
            });
            dispose->click();
        }
        EXPECT_EQ(seen, QStringList{k.kind == Kind::asset ? "Thanh lý tài sản: L1" : "Thanh lý công cụ: L1"});
        // Nothing was charged on L1, so the full cost of 1,000 is written to account 811.
        expect_prompt(prompts, "information", "Thành công",
                      QString("Đã lập phiếu thanh lý %1. Giá trị còn lại 1,000 đã ghi nhận vào TK 811.")
                          .arg(k.kind == Kind::asset ? "TLTS2604001" : "TLCC2604001"));
        list.finish_load();
        ASSERT_EQ(list.table->rowCount(), 1);
        EXPECT_EQ(list.table->item(0, 0)->text(), "L2");
        // The cache has to shrink along with the table, because selected rows are looked up in it.
        EXPECT_EQ(list.rows_cache.size(), 1u);
    }
}

// An item the company never had leaves the register from the edit list,
// once nothing is charged on it (the refusal names the months to delete);
// its purchase can go then. The edit dialog chooses another purchase,
// whatever was posted: the duplicate can go.
TEST_F(AssetScreens, TheEditListTakesOutAnItemWithNothingChargedAndTheDialogChangesItsPurchase) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        const QString account = k.kind == Kind::asset ? "211" : "242";
        // Each voucher debits exactly the cost of one item, so a purchase is used up by a single
        // registration.
        const auto buy = [&](const QString& no) {
            return voucher_approval::submit_or_post(conn, "PKT", no, "2026-01-05", QString("Mua"), std::nullopt,
                                                    {{account, "112", 1200000, {}, {}}}, std::nullopt)
                .voucher_id;
        };
        const qint64 first = buy(QString("M1%1").arg(k.code)), second = buy(QString("M2%1").arg(k.code));
        // A second voucher for the same thing as `first`, bound to no item until the edit dialog
        // chooses it at the end.
        const qint64 twin = buy(QString("M3%1").arg(k.code));
        if (k.kind == Kind::asset) {
            fixed_assets::register_asset(conn, "E1", "Tên E1", 1200000, "2026-01-01", 12, {}, {}, {first});
            fixed_assets::register_asset(conn, "E2", "Tên E2", 1200000, "2026-01-01", 12, {}, {}, {second});
        } else {
            fixed_assets::register_tool(conn, "E1", "Tên E1", 1200000, "2026-01-01", 12, {}, {}, {first});
            fixed_assets::register_tool(conn, "E2", "Tên E2", 1200000, "2026-01-01", 12, {}, {}, {second});
        }
        // One month of 1,200,000 / 12 = 100,000. With one amount given, E2 stays uncharged, and
        // the two rows cover both outcomes of the removal.
        post_amounts(k.kind, "2026-01", {100000});  // E1 charged
        ui::EditListTab list(conn, k.kind);
        list.finish_load();
        QPushButton* remove =
            button_with_text(&list, k.kind == Kind::asset ? "Xóa tài sản khỏi sổ" : "Xóa công cụ khỏi sổ");
        ASSERT_TRUE(remove);

        list.table->setCurrentCell(0, 0);
        prompts.clear();
        remove->click();
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->title, "Không thể xóa");
        EXPECT_TRUE(prompts.last()->text.startsWith(k.kind == Kind::asset
                                                        ? "Tài sản E1 đã được trích khấu hao, nên chưa thể xóa khỏi sổ"
                                                        : "Công cụ E1 đã được phân bổ, nên chưa thể xóa khỏi sổ"))
            << prompts.last()->text.toStdString();
        // The refusal comes before the question, so the user is not asked to confirm something
        // that cannot be done.
        EXPECT_EQ(prompts.count("question"), 0);

        list.table->setCurrentCell(1, 0);
        prompts.answer(false);
        remove->click();
        EXPECT_EQ(stored(k).size(), 2);
        prompts.answer(true);
        remove->click();
        expect_prompt(prompts, "information", "Đã xóa",
                      QString(k.kind == Kind::asset ? "Đã xóa tài sản E2 khỏi sổ." : "Đã xóa công cụ E2 khỏi sổ."));
        list.finish_load();
        ASSERT_EQ(list.table->rowCount(), 1);
        // With E2 out of the register no item points to this voucher, and deleting it must go
        // through.
        EXPECT_NO_THROW(stock_guard::delete_voucher(conn, second));

        // E1, charged, takes the twin of its purchase; then the first goes.
        ui::EditItemDialog dialog(conn, k.kind, row_of(k, "E1"));
        EXPECT_TRUE(dialog.locked);
        // The item's own purchase is listed with its full 1,200,000 left: the cost of the item
        // being edited does not count against it.
        EXPECT_EQ(dialog.purchase_input->currentText(),
                  QString("M1%1 ngày 05/01/2026 - Mua (còn 1,200,000)").arg(k.code));
        // The entries carry the voucher id as their data, which finds the twin whatever its place
        // in the list.
        dialog.purchase_input->setCurrentIndex(dialog.purchase_input->findData(twin));
        dialog.save();
        expect_prompt(prompts, "information", "Thành công",
                      k.kind == Kind::asset ? "Đã cập nhật thông tin tài sản." : "Đã cập nhật thông tin công cụ.");
        EXPECT_EQ(row_of(k, "E1").integer("purchase_voucher_id"), twin);
        // E1 now points to the twin, so its former purchase is free to be deleted, although E1 has
        // been charged.
        EXPECT_NO_THROW(stock_guard::delete_voucher(conn, first));
        // The entries refer to the items and so go first.
        db::exec(conn, QString("DELETE FROM %1").arg(fixed_assets::entry_table(k.kind)));
        db::exec(conn, QString("DELETE FROM %1").arg(k.table));
    }
}

// The way round of a disposal dated among charged months, followed on the
// section's pages: W1 and W2 of 6,000,000 over 6 months, January to March
// charged, W1 disposed of on 15/03. The disposal's void and March's deletion
// name the edit list's page, list and button, as the section shows them;
// there the disposal goes after its question, W1 is back in use with its
// three months, and March can go.
TEST_F(AssetScreens, TheEditListDeletesADisposalSoThatItsItemIsHeldAgain) {
    // One section serves both rounds, built by the same factory function as in the program, so
    // page titles and labels are the real ones.
    std::unique_ptr<QWidget> section(ui::screens::assets(conn, "Tài sản, công cụ, chi phí"));
    auto* tab = dynamic_cast<ui::AssetsTab*>(section.get());
    ASSERT_TRUE(tab);
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.table);
        const bool asset = k.kind == Kind::asset;
        // The cast gives both branches of the conditional the type ui::EditListTab*, so the rest
        // of the test can drive either page.
        ui::EditListTab* list = asset ? static_cast<ui::EditListTab*>(tab->edit_asset_tab) : tab->edit_tool_tab;
        ui::MonthlyPostingTab* monthly =
            asset ? static_cast<ui::MonthlyPostingTab*>(tab->allocation_vouchers_tab->depreciation_tab)
                  : tab->allocation_vouchers_tab->tool_allocation_tab;
        const int page = asset ? 1 : 3;
        ASSERT_EQ(tab->sub_tabs->widget(page), list);
        tab->sub_tabs->setCurrentIndex(page);
        list->finish_load();
        EXPECT_EQ(list->disposed_combo->count(), 0);
        // With no disposal to choose from, the button answers with a warning and asks nothing.
        QTest::mouseClick(list->delete_disposal_button, Qt::LeftButton);
        expect_prompt(prompts, "warning", "Chưa chọn",
                      asset ? "Vui lòng chọn 1 tài sản đã thanh lý." : "Vui lòng chọn 1 công cụ đã thanh lý.");

        add(k.kind, "W1", 6000000, 6, "2025-01-01");
        add(k.kind, "W2", 6000000, 6, "2025-01-01");
        for (const char* period : {"2025-01", "2025-02", "2025-03"})
            fixed_assets::post(conn, k.kind, period, fixed_assets::preview(conn, k.kind, period));
        const qint64 w1 = row_of(k, "W1").integer("id");
        // Made through fixed_assets with a number of its own, TL-W1, by which the refusals and
        // questions below can be recognised.
        const auto disposal = fixed_assets::dispose(conn, k.kind, w1, "2025-03-15", {}, "TL-W1", "");

        // The way round as the refusals say it, from the section's own labels.
        QLabel* label = nullptr;
        // Finds the caption of the list of disposals by its ending, which is the same for both
        // kinds.
        for (QLabel* l : list->findChildren<QLabel*>())
            if (l->text().endsWith("đã thanh lý:")) label = l;
        ASSERT_TRUE(label);
        // Put together from what the section really shows; chopped(1) removes the colon of the
        // caption. Compared with the plain text next and then with the refusals, so renaming a
        // page, list or button without its messages makes the test fail.
        const QString way = "(Tài sản, công cụ, chi phí > " + tab->sub_tabs->tabText(page) + ": chọn W1 ở \"" +
                            label->text().chopped(1) + "\" rồi bấm \"" + list->delete_disposal_button->text() + "\")";
        EXPECT_EQ(way, asset ? "(Tài sản, công cụ, chi phí > Sửa tài sản: chọn W1 ở \"Tài sản đã thanh lý\" rồi bấm "
                               "\"Xóa chứng từ thanh lý\")"
                             : "(Tài sản, công cụ, chi phí > Sửa công cụ, chi phí: chọn W1 ở \"Công cụ đã thanh lý\" "
                               "rồi bấm \"Xóa chứng từ thanh lý\")");
        // The general ledger can see the voucher too, but voiding it there is refused with
        // directions to the edit list.
        const QString void_refusal = testing_support::refusal_message(
            [&] { general_ledger_extras::void_voucher(conn, disposal.voucher_id, "2025-03-31", "HDH1", "Sai"); });
        EXPECT_TRUE(void_refusal.endsWith("Hãy xóa chứng từ thanh lý " + way + ", rồi thanh lý lại nếu cần."))
            << void_refusal.toStdString();
        monthly->period_input->setDate(QDate(2025, 3, 1));
        QPushButton* remove_month =
            button_with_text(monthly, asset ? "Xóa chứng từ khấu hao kỳ này" : "Xóa chứng từ phân bổ kỳ này");
        ASSERT_TRUE(remove_month);
        // The warning checked next must be from this click, since similar ones came earlier in the
        // test.
        prompts.clear();
        remove_month->click();
        expect_prompt(
            prompts, "warning", "Không thể xóa",
            QString(asset ? "Tài sản" : "Công cụ") +
                " W1 của chứng từ này đã được thanh lý (chứng từ TL-W1); hãy xóa chứng từ thanh lý đó trước " + way +
                ".");

        // Turned to, the list shows the disposal; a locked date is refused
        // before any question, and "Không" keeps it.
        tab->sub_tabs->setCurrentIndex(0);
        tab->sub_tabs->setCurrentIndex(page);
        list->finish_load();
        ASSERT_EQ(list->disposed_combo->count(), 1);
        EXPECT_EQ(list->disposed_combo->itemText(0), "W1 - Tên W1 (TL-W1, 15/03/2025)");
        // W2 alone is in use now, while W1 stands in the box of disposals.
        EXPECT_EQ(list->rows_cache.size(), 1u);
        // The disposal of 15/03 falls inside the locked period, and the refusal must come before
        // the question.
        db::set_locked_until(conn, "2025-03-31");
        prompts.clear();
        list->delete_disposal_button->click();
        expect_prompt(prompts, "warning", "Không thể xóa",
                      "Ngày 15/03/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
        EXPECT_EQ(prompts.count("question"), 0);
        db::set_locked_until(conn, "");
        // Unlocked now, the same click reaches the question; answered with no, W1 stays disposed
        // of.
        prompts.answer(false);
        list->delete_disposal_button->click();
        ASSERT_TRUE(prompts.last("question"));
        EXPECT_EQ(prompts.last("question")->title, "Xác nhận xóa");
        EXPECT_EQ(prompts.last("question")->text,
                  asset
                      ? "Xóa chứng từ thanh lý TL-W1 của tài sản W1 (ngày 15/03/2025)? Tài sản được đưa lại vào danh "
                        "sách đang sử dụng với nguyên giá và khấu hao đã trích như trước khi thanh lý; sau đó hãy "
                        "trích khấu hao các kỳ sau tháng 03/2025 còn thiếu, hoặc thanh lý lại."
                      : "Xóa chứng từ thanh lý TL-W1 của công cụ W1 (ngày 15/03/2025)? Công cụ được đưa lại vào danh "
                        "sách đang sử dụng với nguyên giá và số đã phân bổ như trước khi thanh lý; sau đó hãy phân bổ "
                        "các kỳ sau tháng 03/2025 còn thiếu, hoặc thanh lý lại.");
        EXPECT_EQ(row_of(k, "W1").integer("active"), 0);

        prompts.answer(true);
        list->delete_disposal_button->click();
        expect_prompt(prompts, "information", "Đã xóa",
                      QString("Đã xóa chứng từ thanh lý TL-W1, %1 W1 được đưa lại vào sử dụng.")
                          .arg(asset ? "tài sản" : "công cụ"));
        // Pressed again before the lists are read again: nothing is chosen.
        list->delete_disposal_button->click();
        expect_prompt(prompts, "warning", "Chưa chọn",
                      asset ? "Vui lòng chọn 1 tài sản đã thanh lý." : "Vui lòng chọn 1 công cụ đã thanh lý.");
        list->finish_load();
        EXPECT_EQ(list->disposed_combo->count(), 0);
        ASSERT_EQ(list->table->rowCount(), 2);
        // W1 has its state from before the disposal back: three months of 1,000,000 charged,
        // 3,000,000 left of 6,000,000.
        EXPECT_EQ(row_texts(list->table, 0),
                  (QStringList{"W1", "Tên W1", "6,000,000", "01/01/2025", "6", "3,000,000", "3,000,000"}));
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no = 'TL-W1'").toInt(), 0);

        // March goes now, as its refusal said.
        prompts.answer(true);
        // The same click that was refused before. With the disposal gone W1 no longer holds
        // March's voucher back.
        remove_month->click();
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->title, "Đã xóa");
        // March's 1,000,000 went with its voucher: 3,000,000 - 1,000,000 = 2,000,000.
        EXPECT_EQ(fixed_assets::accumulated(conn, k.kind, w1), 2000000);
        db::exec(conn, QString("DELETE FROM %1").arg(fixed_assets::entry_table(k.kind)));
        db::exec(conn, "DELETE FROM vouchers");
        db::exec(conn, QString("DELETE FROM %1").arg(k.table));
    }
}

// ================================================================ the section

TEST_F(AssetScreens, TheSectionHoldsFivePagesAndReloadsTheListTurnedTo) {
    add(Kind::asset, "TS001", 1200, 12);
    std::unique_ptr<QWidget> section;
    {
        // Built at login, the section reads nothing until a page is shown.
        testing_support::StatementWatch watch(conn);
        ui::LoadWhenShownScope when_shown;
        section.reset(ui::screens::assets(conn, "Tài sản, công cụ, chi phí"));
        for (const QString& sql : watch.statements) EXPECT_FALSE(sql.contains("fixed_assets")) << sql.toStdString();
    }
    auto* tab = dynamic_cast<ui::AssetsTab*>(section.get());
    ASSERT_TRUE(tab);
    ASSERT_EQ(ui::sub_tabs_of(tab), tab->sub_tabs);
    QStringList pages;
    for (int i = 0; i < tab->sub_tabs->count(); ++i) pages << tab->sub_tabs->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Đăng ký tài sản", "Sửa tài sản", "Đăng ký công cụ, chi phí", "Sửa công cụ, chi phí",
                                  "Chứng từ phân bổ"}));
    EXPECT_EQ(tab->sub_tabs->currentIndex(), 0);
    // The fifth page has tabs of its own, one for each kind, and starts on the one for assets.
    const auto* inner = tab->allocation_vouchers_tab->sub_tabs;
    EXPECT_EQ(tab->sub_tabs->widget(4), tab->allocation_vouchers_tab);
    EXPECT_EQ(inner->widget(0), tab->allocation_vouchers_tab->depreciation_tab);
    EXPECT_EQ(inner->widget(1), tab->allocation_vouchers_tab->tool_allocation_tab);
    EXPECT_EQ(inner->currentIndex(), 0);

    // The closing checklist points at the section's own labels.
    fixed_assets::install_closing_previews();
    QStringList where;
    // Keeps the entries that point into this section. Their place is compared with the tab titles,
    // so a renamed tab cannot leave the checklist pointing nowhere.
    for (const auto& item : closing::month_end_checklist(conn, "2026-03-01", "2026-03-31"))
        if (item.where.startsWith("Tài sản")) where << item.where;
    EXPECT_EQ(where, (QStringList{"Tài sản, công cụ, chi phí > " + inner->tabText(0),
                                  "Tài sản, công cụ, chi phí > " + inner->tabText(1)}));

    tab->show();
    // Showing the section starts the load that was held back while it was built; this waits for
    // it.
    ui::finish_loads(tab);
    ASSERT_EQ(tab->register_asset_tab->table->rowCount(), 1);
    // Registered, posted or disposed of elsewhere: each list shows it when its page is turned to.
    add(Kind::asset, "TS002", 2400, 12);
    add(Kind::tool, "CC001", 600, 6);
    // TS001 comes first by code and gets its month of 1,200 / 12 = 100; TS002 is left uncharged.
    post_amounts(Kind::asset, "2026-01", {100});
    // Page 0 stands last because it is the one already open: turning to it counts as a change once
    // another page has been shown. Its two rows then show that it was read again, since it held
    // one before.
    const struct {
        int page;
        const QTableWidget* table;
        int rows;
    } lists[] = {{1, tab->edit_asset_tab->table, 2},
                 {2, tab->register_tool_tab->table, 1},
                 {3, tab->edit_tool_tab->table, 1},
                 {0, tab->register_asset_tab->table, 2}};
    for (const auto& list : lists) {
        tab->sub_tabs->setCurrentIndex(list.page);
        ui::finish_loads(tab);
        EXPECT_EQ(list.table->rowCount(), list.rows) << list.page;
    }
    // Column 5 is what has been charged, the 100 posted for TS001.
    EXPECT_EQ(tab->edit_asset_tab->table->item(0, 5)->text(), "100");

    // The first item in use is TS001. The disposal bypasses the screens, so the lists learn of it
    // when their page is turned to.
    const auto disposal =
        fixed_assets::dispose_asset(conn, fixed_assets::list_in_use(conn, Kind::asset)[0].integer("id"), "2026-04-01",
                                    std::nullopt, "TLTS2604001", "");
    tab->sub_tabs->setCurrentIndex(1);
    ui::finish_loads(tab);
    EXPECT_EQ(tab->edit_asset_tab->table->rowCount(), 1);
    EXPECT_EQ(tab->register_asset_tab->table->rowCount(), 2);  // not turned to since
    // The disposal voucher deleted: the asset is back in the lists.
    stock_guard::delete_voucher(conn, disposal.voucher_id);
    tab->sub_tabs->setCurrentIndex(0);
    ui::finish_loads(tab);
    EXPECT_EQ(tab->register_asset_tab->table->rowCount(), 2);
}

TEST_F(AssetScreens, TheHomeScreenListsTheSectionsPagesAndTurnsToThem) {
    add(Kind::tool, "CC001", 600, 6);
    // Passed to the home screen as a page; the pointer is kept to look at the section's state
    // while the home screen exists.
    auto* section = new ui::AssetsTab(conn);
    ui::HomeScreen home({{"Tài sản, công cụ, chi phí", section}}, "PALVERO", QString(), &conn);
    // The section is the first branch of the navigation tree and its sub-pages are the children,
    // so their titles must match the section's own tabs.
    QTreeWidgetItem* item = home.nav_tree->topLevelItem(0);
    QStringList pages;
    for (int i = 0; i < item->childCount(); ++i) pages << item->child(i)->text(0);
    EXPECT_EQ(pages, (QStringList{"Đăng ký tài sản", "Sửa tài sản", "Đăng ký công cụ, chi phí", "Sửa công cụ, chi phí",
                                  "Chứng từ phân bổ"}));
    home.show();
    // Takes the titles of section and page, as the tree shows them; the fourth title leads to
    // index 3.
    ASSERT_TRUE(home.go_to("Tài sản, công cụ, chi phí", QString("Sửa công cụ, chi phí")));
    EXPECT_EQ(section->sub_tabs->currentIndex(), 3);
    // Turning to the page from outside starts its load as well; the one registered tool must be in
    // the list once it is finished.
    section->edit_tool_tab->finish_load();
    EXPECT_EQ(section->edit_tool_tab->table->rowCount(), 1);
}

}  // namespace

// The shared recent list of the trading entry forms.
#include "modal_watcher.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "table_texts.h"
#include "ui/trading/trading_recent_list.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

using testing_support::row_texts;

class RecentListTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH01', 'Cửa hàng An', 'customer')");
        partner = db::last_insert_id(conn);
    }

    qint64 voucher(const QString& no, const QString& date, const QString& type, bool with_partner = true) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id) VALUES (?, ?, ?, ?)",
                 {no, date, type, with_partner ? QVariant(partner) : QVariant()});
        return db::last_insert_id(conn);
    }
    void line(qint64 v, const QString& debit, const QString& credit, double amount, const QString& note = {}) {
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {v, debit, credit, amount, note});
    }

    void open(ui::RecentListSetup setup) {
        screen = std::make_unique<QWidget>();
        list = std::make_unique<ui::RecentVoucherList>(conn, screen.get(), std::move(setup));
        list->loaded_id = [this] { return loaded; };
        list->cancel_edit = [this] {
            ++cancels;
            loaded.reset();
        };
        list->after_reload = [this] { ++reloads; };
        list->edit = [this](qint64 id) { edited = id; };
        list->reload();
    }
    static ui::RecentListSetup returns_setup() {
        return {"HBTL",
                {{"521"}, {}, {}},
                {"Số CT", "Ngày", "Khách hàng", "Số tiền"},
                true,
                "Xóa hẳn phiếu '%1'? Không thể hoàn tác.",
                "Đã xóa phiếu '%1'.",
                "Hãy nạp phiếu trước."};
    }
    // The list's action `text` on `row`, chosen first: the actions stand above
    // the list, none in its cells.
    QPushButton* button(int row, const char* text) {
        list->table->setCurrentCell(row, 0);
        return list->actions->button(QString::fromUtf8(text));
    }

    qint64 partner = 0;
    ui::ScriptedPrompts prompts;
    std::unique_ptr<QWidget> screen;
    std::unique_ptr<ui::RecentVoucherList> list;
    std::optional<qint64> loaded;
    int cancels = 0, reloads = 0;
    std::optional<qint64> edited;
};

TEST_F(RecentListTest, NewestOfItsTypeWithTheCountedLinesUpToTheLimit) {
    const qint64 a = voucher("HBTL001", "2025-03-05", "HBTL");
    line(a, "521", "131", 1000000);
    line(a, "3331", "131", 100000);
    line(a, "156", "632", 800000);
    const qint64 b = voucher("HBTL002", "2025-03-09", "HBTL", false);  // no partner, no line
    const qint64 c = voucher("HBTL003", "2025-03-05", "HBTL");
    line(c, "521", "131", 250000);
    voucher("XTL001", "2025-03-10", "XTL");
    open(returns_setup());

    ASSERT_EQ(list->table->rowCount(), 3);
    EXPECT_EQ(row_texts(list->table, 0), (QStringList{"HBTL002", "09/03/2025", "", "0"}));
    EXPECT_EQ(row_texts(list->table, 1).mid(0, 4), (QStringList{"HBTL003", "05/03/2025", "Cửa hàng An", "250,000"}));
    EXPECT_EQ(row_texts(list->table, 2).mid(0, 4), (QStringList{"HBTL001", "05/03/2025", "Cửa hàng An", "1,000,000"}));
    for (const char* action : {"Xem", "Sửa", "Xóa"}) EXPECT_TRUE(button(0, action)) << action;
    EXPECT_EQ(reloads, 1);

    button(2, "Sửa")->click();
    EXPECT_EQ(edited, a);

    // The limit is read at every refill.
    for (int i = 0; i < 12; ++i) voucher(QString("HBTL1%1").arg(i, 2, 10, QChar('0')), "2025-04-01", "HBTL");
    db::set_search_recent_limit(conn, 10);
    list->reload();
    ASSERT_EQ(list->table->rowCount(), 10);
    EXPECT_EQ(list->table->item(0, 0)->text(), "HBTL111");
    (void)b;
}

TEST_F(RecentListTest, AmountRulesCountCreditsEitherSideAndNotePrefixes) {
    const qint64 v = voucher("X1", "2025-03-05", "X");
    line(v, "331", "156", 800000, "Xuất trả lại hàng cho NCC");
    line(v, "331", "632", 200000, "Chênh lệch giá trả lại so với giá vốn");
    line(v, "331", "1331", 100000, "Giảm thuế GTGT đầu vào");
    line(v, "131", "511", 70000);
    using Rule = recent_vouchers::AmountRule;
    const std::pair<Rule, double> cases[] = {
        {Rule{{}, {}, "Xuất trả lại hàng cho NCC"}, 800000},
        {Rule{{"331"}, {"331"}, {}}, 1100000},
        {Rule{{}, {"511", "5111", "5112", "5113"}, {}}, 70000},
        {Rule{{}, {}, "Xuất trả lại hàng cho NCC%"}, 0},  // a prefix, not a pattern
        {Rule{}, 0},
        {Rule{{}, {}, {}, true}, 1170000},  // every line
    };
    for (const auto& [rule, amount] : cases) {
        const auto rows = recent_vouchers::list(conn, "X", rule, 50);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].amount, amount) << rule.note_prefix.toStdString();
    }
}

TEST_F(RecentListTest, DeletionAsksThenDeletesAndLetsGoOfTheLoadedVoucher) {
    const qint64 a = voucher("HBTL001", "2025-03-05", "HBTL");
    const qint64 b = voucher("HBTL002", "2025-03-06", "HBTL");
    auto setup = returns_setup();
    setup.edit_button = false;
    open(setup);
    ASSERT_EQ(list->table->columnCount(), 4);
    EXPECT_FALSE(list->actions->button("Sửa"));
    loaded = a;

    // No: nothing deleted, nothing reloaded.
    button(1, "Xóa")->click();
    testing_support::expect_prompt(prompts, "question", "Xác nhận xóa", "Xóa hẳn phiếu 'HBTL001'? Không thể hoàn tác.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), 2);
    EXPECT_EQ(reloads, 1);

    // Another voucher than the loaded one: the form keeps it.
    prompts.answer(true);
    button(0, "Xóa")->click();
    testing_support::expect_prompt(prompts, "information", "Đã xóa", "Đã xóa phiếu 'HBTL002'.");
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(list->table->rowCount(), 1);

    // A locked date refuses before any question: the list stays as it was.
    db::set_locked_until(conn, "2025-03-31");
    const int questions = prompts.count("question");
    button(0, "Xóa")->click();
    testing_support::expect_prompt(prompts, "warning", "Không thể xóa",
                                   "Ngày 05/03/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
    EXPECT_EQ(prompts.count("question"), questions);
    EXPECT_EQ(reloads, 2);

    // The loaded one: the form leaves its editing state.
    db::set_locked_until(conn, "");
    prompts.answer(true);
    list->remove_loaded();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(list->table->rowCount(), 0);
    (void)b;
}

// A list's action acts only on a row the user chose: Tab into the list
// frames its first row, which is no choice ("Chưa chọn phiếu", nothing
// asked); the arrow keys and a click choose. A refill keeps the voucher
// chosen wherever it now stands; once it is gone, no row is chosen.
TEST_F(RecentListTest, AnActionActsOnlyOnARowTheUserChose) {
    const qint64 a = voucher("HBTL001", "2025-03-05", "HBTL");
    voucher("HBTL002", "2025-03-06", "HBTL");
    voucher("HBTL003", "2025-03-07", "HBTL");
    open(returns_setup());
    auto* layout = new QVBoxLayout(screen.get());
    auto* before = new QLineEdit;
    layout->addWidget(before);
    layout->addWidget(list->actions);
    layout->addWidget(list->table);
    screen->show();
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QPushButton* remove = list->actions->button("Xóa");
    const auto asked_to_delete = [&]() -> QString {
        if (!prompts.last() || prompts.last()->kind != "question") return {};
        return prompts.last()->text;
    };

    // Tab into the list: its first row framed, none chosen.
    before->setFocus();
    list->table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->table->hasFocus());
    EXPECT_EQ(list->table->currentRow(), 0);
    EXPECT_EQ(ui::chosen_row(list->table), -1);
    remove->click();
    testing_support::expect_prompt(prompts, "information", "Chưa chọn phiếu",
                                   "Vui lòng chọn 1 phiếu trong danh sách trước.");
    EXPECT_EQ(prompts.count("question"), 0);

    // The arrow keys choose.
    QTest::keyClick(list->table, Qt::Key_Down);
    QTest::keyClick(list->table, Qt::Key_Up);
    EXPECT_EQ(ui::chosen_row(list->table), 0);
    remove->click();
    EXPECT_EQ(asked_to_delete(), "Xóa hẳn phiếu 'HBTL003'? Không thể hoàn tác.");

    // So does a click.
    const QRect third = list->table->visualItemRect(list->table->item(2, 1));
    QTest::mouseClick(list->table->viewport(), Qt::LeftButton, {}, third.center());
    remove->click();
    EXPECT_EQ(asked_to_delete(), "Xóa hẳn phiếu 'HBTL001'? Không thể hoàn tác.");

    // A newer voucher on top: the one chosen is chosen one row down.
    voucher("HBTL004", "2025-03-08", "HBTL");
    list->reload();
    ASSERT_EQ(list->table->rowCount(), 4);
    EXPECT_EQ(ui::chosen_row(list->table), 3);
    remove->click();
    EXPECT_EQ(asked_to_delete(), "Xóa hẳn phiếu 'HBTL001'? Không thể hoàn tác.");

    // Deleted elsewhere: the row that now stands there is no choice.
    stock_guard::delete_voucher(conn, a);
    list->reload();
    ASSERT_EQ(list->table->rowCount(), 3);
    EXPECT_EQ(ui::chosen_row(list->table), -1);
    const int questions = prompts.count("question");
    remove->click();
    testing_support::expect_prompt(prompts, "information", "Chưa chọn phiếu",
                                   "Vui lòng chọn 1 phiếu trong danh sách trước.");
    EXPECT_EQ(prompts.count("question"), questions);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), 3);
}

TEST_F(RecentListTest, ToolbarDeletionWithNothingOrAVanishedVoucherLoaded) {
    const qint64 a = voucher("HBTL001", "2025-03-05", "HBTL");
    open(returns_setup());
    list->remove_loaded();
    testing_support::expect_prompt(prompts, "information", "Chưa có phiếu để xóa", "Hãy nạp phiếu trước.");

    loaded = a;
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {a});
    prompts.clear();
    list->remove_loaded();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(list->table->rowCount(), 0);

    // A stale row's view shows the view's own not-found text.
    testing_support::ModalWatcher watcher;
    list->view(a);
    EXPECT_EQ(watcher.titles, QStringList{"Chi tiết chứng từ"});
}

}  // namespace

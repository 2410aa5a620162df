// The approval section driven through its widgets: the pending queue, the
// reason dialog, the un-approval list, and the section in the main window.
#include "core/session.h"
#include "ledger/voucher_approval.h"
#include "modal_watcher.h"
#include "support.h"
#include "table_texts.h"
#include "ui/ledger/approval_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using testing_support::headers;
using testing_support::ModalWatcher;
using testing_support::row_texts;
using voucher_approval::PostingLine;

namespace {

// Exercises the approval screens by pressing their real buttons and then comparing table texts,
// recorded prompts and database rows. Queue entries are made the way a user makes them: a voucher
// is posted and then taken back, which moves it from vouchers to pending_vouchers. Answers have to
// be scripted before the click, because the question is asked and answered while the click is
// still being handled. The widgets read the database when constructed, so each test prepares its
// vouchers first and relies on a reload for later changes.
class ApprovalTabTest : public testing_support::DbTest {
protected:
    // The connection's user is admin while vouchers are by default created as ketoan1, so a cell
    // or log entry showing ketoan1 must have taken it from the voucher.
    void SetUp() override { db::set_current_username(conn, "admin"); }

    // Returns the id of the voucher written to the books, which is what unapprove_voucher needs.
    // Passing std::nullopt for the description or creator is how a test gets blank cells in those
    // columns.
    qint64 post(const QString& type, const QString& no, const QString& date, const std::vector<PostingLine>& lines,
                const std::optional<QString>& description = QStringLiteral("Thu tiền hàng"),
                const std::optional<QString>& created_by = QStringLiteral("ketoan1")) {
        return voucher_approval::submit_or_post(conn, type, no, date, description,
                                                testing_support::partner_for(conn, lines), lines, created_by)
            .voucher_id;
    }
    // Two entries in the queue: a receipt of two lines, then a general
    // voucher without description or creator.
    void fill_queue() {
        // The receipt goes in first and so becomes row 0, an order the tests rely on. Its two
        // lines add up to 1,500,000 + 150,000 = 1,650,000, the total shown in the queue.
        voucher_approval::unapprove_voucher(
            conn, post("PT", "PT2404001", "2024-04-02",
                       {{"111", "131", 1500000, QStringLiteral("Bán hàng"), QStringLiteral("đợt 1")},
                        {"111", "3331", 150000, std::nullopt, std::nullopt}}));
        // Credits cash account 111 by 200 while the receipt that would fill it is back in the
        // queue. The fund is therefore at 0 and approval would leave it at 0 - 200 = -200, which
        // raises the cash question in the approval test.
        voucher_approval::unapprove_voucher(
            conn, post("PKT", "PKT2404001", "2024-04-03", {{"642", "111", 200, {}, {}}}, std::nullopt, std::nullopt));
    }
    // Serves for MAX(id) as well as COUNT(*): an aggregate over an empty table gives NULL, which
    // converts to 0 instead of failing.
    qint64 count(const QString& sql) { return db::scalar(conn, sql).toLongLong(); }
    // The namespace must be spelled out in the body, since this member hides the free function of
    // the same name.
    void expect_prompt(const QString& kind, const QString& title, const QString& text) {
        testing_support::expect_prompt(prompts, kind, title, text);
    }

    // Answers are used up in the order they were given, and every prompt shown is kept in asked.
    // As a fixture member it outlives the widgets, which are locals of the tests.
    ui::ScriptedPrompts prompts;
};

TEST_F(ApprovalTabTest, QueueShowsItsColumnsAndTheLinesOfTheCurrentEntry) {
    fill_queue();
    ui::PendingApprovalWidget w(conn);
    EXPECT_EQ(headers(w.table),
              QStringList({"Số CT", "Loại CT", "Ngày CT", "Diễn giải", "Người lập", "Số dòng ĐK", "Tổng tiền"}));
    EXPECT_EQ(headers(w.detail_table), QStringList({"TK Nợ", "TK Có", "Số tiền", "Khoản mục CP", "Ghi chú"}));
    EXPECT_EQ(w.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(w.table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(w.detail_table->maximumHeight(), 160);
    // Column 3 is the description; Interactive lets the user drag its width.
    EXPECT_EQ(w.table->horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);

    ASSERT_EQ(w.table->rowCount(), 2);
    // The stored ISO date 2024-04-02 is shown day first, and the line count and total are computed
    // over the entry's two lines.
    EXPECT_EQ(row_texts(w.table, 0),
              QStringList({"PT2404001", "PT", "02/04/2024", "Thu tiền hàng", "ketoan1", "2", "1,650,000"}));
    EXPECT_EQ(row_texts(w.table, 1), QStringList({"PKT2404001", "PKT", "03/04/2024", "", "", "1", "200"}));
    // Loading the queue makes no entry current, so the detail stays empty until a row is chosen.
    EXPECT_EQ(w.detail_table->rowCount(), 0);

    // Moving the current cell is enough to fill the detail table; no button is involved.
    w.table->setCurrentCell(0, 0);
    ASSERT_EQ(w.detail_table->rowCount(), 2);
    EXPECT_EQ(row_texts(w.detail_table, 0), QStringList({"111", "131", "1,500,000", "Bán hàng", "đợt 1"}));
    EXPECT_EQ(row_texts(w.detail_table, 1), QStringList({"111", "3331", "150,000", "", ""}));

    // A reload empties the detail and keeps the highlighted row.
    QTest::mouseClick(w.reload_button, Qt::LeftButton);
    EXPECT_EQ(w.detail_table->rowCount(), 0);
    // pending_rows runs parallel to the table rows, so index 0 is the entry highlighted before the
    // reload.
    EXPECT_EQ(w.selected_pending_id(), w.pending_rows[0].integer("id"));
    EXPECT_TRUE(prompts.asked.empty());
}

// Both lists are empty here, so no row can be current and each action has to stop at its warning.
TEST_F(ApprovalTabTest, NothingChosenWarnsOnEveryAction) {
    ui::PendingApprovalWidget pending(conn);
    ui::UnapproveWidget unapprove(conn);
    EXPECT_EQ(pending.table->rowCount(), 0);
    EXPECT_EQ(unapprove.table->rowCount(), 0);
    struct Case {
        QPushButton* button;
        const char* text;
    } cases[] = {
        {pending.approve_button, "Vui lòng chọn 1 chứng từ để duyệt."},
        {pending.reject_button, "Vui lòng chọn 1 chứng từ để từ chối."},
        {unapprove.unapprove_button, "Vui lòng chọn 1 chứng từ để bỏ duyệt."},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        expect_prompt("warning", "Chưa chọn", QString::fromUtf8(c.text));
    }
    // Three clicks and exactly three prompts: no confirmation question follows a warning.
    EXPECT_EQ(prompts.asked.size(), 3u);
}

TEST_F(ApprovalTabTest, ApprovingAsksPostsTheCurrentEntryAndReloads) {
    fill_queue();
    ui::PendingApprovalWidget w(conn);
    // Selects everything, then makes row 1 current with flags that add to the selection without
    // clearing it. The approval must follow the current row, not the first selected one.
    w.table->selectAll();
    w.table->setCurrentCell(1, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);

    prompts.answer(false);
    QTest::mouseClick(w.approve_button, Qt::LeftButton);
    expect_prompt("question", "Xác nhận duyệt", "Duyệt chứng từ này sẽ ghi chính thức vào sổ sách. Bạn có chắc chắn?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_vouchers"), 2);

    // It pays 200 out of a cash fund holding nothing yet (the receipt still
    // waits): asked as on the cash forms, "Không" approves nothing.
    prompts.answer(true);
    // The first answer accepts the approval and this one declines the cash question that follows,
    // so the order of the two calls matters.
    prompts.answer(false);
    QTest::mouseClick(w.approve_button, Qt::LeftButton);
    expect_prompt("question", "Quỹ không đủ tiền",
                  "Quỹ tiền mặt (TK 111) ngày 03/04/2024 chỉ còn 0đ, phiếu này chi 200đ: sau phiếu, số dư sẽ ÂM 200đ."
                  "\n\nHãy kiểm tra lại số tiền và ngày chứng từ. Bạn vẫn muốn lưu phiếu này?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_vouchers"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

    // Both questions come again on a new attempt; an earlier answer is not remembered.
    prompts.answer(true);
    prompts.answer(true);
    QTest::mouseClick(w.approve_button, Qt::LeftButton);
    // The vouchers table was empty before this click, so the highest id belongs to the voucher
    // just approved. The message quotes the same id.
    const qint64 new_id = count("SELECT MAX(id) FROM vouchers");
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id=?", {new_id}).toString(), "PKT2404001");
    expect_prompt("information", "Đã duyệt", QString("Đã ghi sổ chứng từ PKT2404001 (id=%1).").arg(new_id));
    ASSERT_EQ(w.table->rowCount(), 1);
    EXPECT_EQ(w.table->item(0, 0)->text(), "PT2404001");

    // Dated in the locked period: refused, the list stays as it is.
    db::set_locked_until(conn, "2024-04-30");
    // The list was reloaded after the approval, so a row has to be made current again.
    w.table->setCurrentCell(0, 0);
    // One answer is enough for the receipt: it debits 111 and so takes nothing out of the fund.
    prompts.answer(true);
    QTest::mouseClick(w.approve_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể duyệt", "Ngày 02/04/2024 nằm trong kỳ đã khóa sổ, không thể duyệt.");
    EXPECT_EQ(w.table->rowCount(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_vouchers"), 1);

    // Its number given meanwhile to a new voucher: the next one, and the
    // message says which.
    db::set_locked_until(conn, "");
    // The queued receipt no longer occupies its number in the books, so another voucher can take
    // PT2404001. Approval then has to move on to PT2404002.
    post("PT", "PT2404001", "2024-04-05", {{"111", "131", 1000, {}, {}}});
    prompts.answer(true);
    // No row is chosen again before this click: the refused approval must have left the current
    // row in place.
    QTest::mouseClick(w.approve_button, Qt::LeftButton);
    const qint64 renumbered = count("SELECT MAX(id) FROM vouchers");
    expect_prompt("information", "Đã duyệt",
                  QString("Số PT2404001 đã có chứng từ khác trong sổ, nên chứng từ được ghi sổ với số mới PT2404002 "
                          "(id=%1).")
                      .arg(renumbered));
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id=?", {renumbered}).toString(), "PT2404002");
    EXPECT_EQ(w.table->rowCount(), 0);
}

TEST_F(ApprovalTabTest, RejectingAsksTheReasonInItsDialog) {
    fill_queue();
    ui::PendingApprovalWidget w(conn);
    w.table->setCurrentCell(0, 0);

    // The watcher's lambda captures these by reference, so changing them between clicks changes
    // what the next dialog receives.
    QString reason_to_type;
    bool confirm = false;
    QStringList dialog_rows;
    // Runs while the dialog is open inside the mouseClick below. It must press one of the two
    // buttons, since the outer click returns only once the dialog has closed.
    ModalWatcher watcher([&](QWidget* d) {
        auto* dialog = dynamic_cast<ui::RejectReasonDialog*>(d);
        // A failed ASSERT here leaves only the lambda, not the test.
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->parentWidget());
        // Copied out while the dialog is still alive, so the texts can be compared after it has
        // closed.
        dialog_rows = {dialog->confirm_button->text(), dialog->cancel_button->text(),
                       dialog->reason_input->placeholderText()};
        dialog->reason_input->setText(reason_to_type);
        QTest::mouseClick(confirm ? dialog->confirm_button : dialog->cancel_button, Qt::LeftButton);
    });

    QTest::mouseClick(w.reject_button, Qt::LeftButton);  // cancelled
    EXPECT_EQ(watcher.titles, QStringList({"Lý do từ chối duyệt"}));
    EXPECT_EQ(dialog_rows, QStringList({"Xác nhận từ chối", "Hủy", ""}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_vouchers"), 2);
    EXPECT_TRUE(prompts.asked.empty());  // the dialog is the only confirmation

    // The surrounding spaces must not reach the audit log, which is expected to hold the bare "Sai
    // số tiền".
    reason_to_type = "  Sai số tiền  ";
    confirm = true;
    QTest::mouseClick(w.reject_button, Qt::LeftButton);
    expect_prompt("information", "Đã từ chối", "Đã từ chối chứng từ này.");
    EXPECT_EQ(db::scalar(conn, "SELECT summary FROM audit_log WHERE action='REJECT'").toString(),
              "Từ chối duyệt chứng từ PT2404001 (PT) do ketoan1 lập - Lý do: Sai số tiền");
    ASSERT_EQ(w.table->rowCount(), 1);

    // An entry settled elsewhere meanwhile is refused with the queue's message.
    db::exec(conn, "DELETE FROM pending_vouchers");
    w.table->setCurrentCell(0, 0);
    // A reason of blanks does not hold the dialog back: the confirmation goes through and the
    // refusal comes from the queue.
    reason_to_type = "   ";
    QTest::mouseClick(w.reject_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể từ chối", "Không tìm thấy chứng từ chờ duyệt (có thể đã được xử lý).");
    EXPECT_EQ(w.table->rowCount(), 1);  // stale until reloaded
}

TEST_F(ApprovalTabTest, UnapprovalListSearchesAndTakesTheCurrentVoucherBack) {
    post("PT", "PT2404001", "2024-04-02", {{"111", "131", 1500000, {}, {}}});
    post("PKT", "PKT2404001", "2024-04-03", {{"642", "111", 200, {}, {}}}, std::nullopt, std::nullopt);
    post("BN", "BN2404001", "2024-04-04", {{"331", "111", 10, {}, {}}});
    ui::ApprovalTab tab(conn);
    ui::UnapproveWidget& w = *tab.unapprove_widget;

    EXPECT_EQ(headers(w.table), QStringList({"Số CT", "Loại CT", "Ngày CT", "Diễn giải", "Người lập", "Tổng tiền"}));
    EXPECT_EQ(w.search_input->placeholderText(), "Tìm theo số CT hoặc diễn giải...");
    // Three vouchers were posted but two are listed: BN2404001 is left out. The later PKT voucher
    // stands above the receipt.
    ASSERT_EQ(w.table->rowCount(), 2);
    EXPECT_EQ(row_texts(w.table, 0), QStringList({"PKT2404001", "PKT", "03/04/2024", "", "", "200"}));
    EXPECT_EQ(row_texts(w.table, 1),
              QStringList({"PT2404001", "PT", "02/04/2024", "Thu tiền hàng", "ketoan1", "1,500,000"}));

    // "PT24" occurs in PT2404001 but not in PKT2404001, where a K separates the P and the T, so
    // one row remains.
    w.search_input->setText("PT24");
    QTest::keyClick(w.search_input, Qt::Key_Return);
    EXPECT_EQ(w.table->rowCount(), 1);
    // Blanks count as no search text and bring both rows back. The Return key and the button run
    // the same search.
    w.search_input->setText("   ");
    QTest::mouseClick(w.search_button, Qt::LeftButton);
    EXPECT_EQ(w.table->rowCount(), 2);

    w.table->setCurrentCell(1, 0);
    prompts.answer(false);
    QTest::mouseClick(w.unapprove_button, Qt::LeftButton);
    expect_prompt("question", "Xác nhận bỏ duyệt",
                  "Bỏ duyệt sẽ rút chứng từ này ra khỏi sổ sách chính thức và đưa về hàng chờ duyệt để sửa lại. Bạn "
                  "có chắc chắn?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_vouchers"), 0);

    prompts.answer(true);
    // The row is not chosen again, so declining the question must keep it current.
    QTest::mouseClick(w.unapprove_button, Qt::LeftButton);
    expect_prompt("information", "Đã bỏ duyệt",
                  "Đã rút chứng từ về hàng chờ duyệt. Vào tab 'Chờ duyệt' để sửa và duyệt lại.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_no='PT2404001'"), 0);
    ASSERT_EQ(w.table->rowCount(), 1);
    EXPECT_EQ(w.table->item(0, 0)->text(), "PKT2404001");

    // The queue page shows it only after its own reload; the year changes nothing.
    tab.set_fiscal_year(2030);
    // The database already holds the entry, but the queue page still shows its earlier, empty
    // load. Both pages must belong to one tab to show this.
    EXPECT_EQ(tab.pending_widget->table->rowCount(), 0);
    EXPECT_EQ(w.table->rowCount(), 1);
    QTest::mouseClick(tab.pending_widget->reload_button, Qt::LeftButton);
    ASSERT_EQ(tab.pending_widget->table->rowCount(), 1);
    EXPECT_EQ(tab.pending_widget->table->item(0, 0)->text(), "PT2404001");
}

TEST_F(ApprovalTabTest, RefusalsAndRightsAreWarnings) {
    const qint64 locked = post("PT", "PT2403001", "2024-03-31", {{"111", "131", 10, {}, {}}});
    // The lock date itself is locked: a voucher dated 31/03 is refused when the lock runs to
    // 31/03.
    db::set_locked_until(conn, "2024-03-31");
    ui::UnapproveWidget w(conn);
    w.table->setCurrentCell(0, 0);
    prompts.answer(true);
    QTest::mouseClick(w.unapprove_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể bỏ duyệt", "Ngày 31/03/2024 nằm trong kỳ đã khóa sổ, không thể bỏ duyệt.");
    EXPECT_EQ(w.table->rowCount(), 1);

    db::set_locked_until(conn, "");
    // The role changes after the widget was built, so the right has to be checked when the action
    // runs, not at construction.
    tmp.login_as_role("user");
    prompts.answer(true);
    QTest::mouseClick(w.unapprove_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể bỏ duyệt", session::NO_RIGHT_MESSAGE);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=" + QString::number(locked)), 1);
}

TEST_F(ApprovalTabTest, TheSidebarSectionHoldsBothPages) {
    tmp.login_as_role("admin");
    ui::MainWindow window(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    QTreeWidgetItem* entry = nullptr;
    // The position of the section in the tree is also its position in nav_widgets, so the two must
    // be kept in the same order.
    size_t index = 0;
    for (int i = 0; i < window.home->nav_tree->topLevelItemCount(); ++i)
        if (window.home->nav_tree->topLevelItem(i)->text(0) == "Duyệt / Bỏ duyệt chứng từ") {
            entry = window.home->nav_tree->topLevelItem(i);
            index = static_cast<size_t>(i);
        }
    // Must come before index is used: when nothing matched, index is still 0 and would point at
    // another section.
    ASSERT_TRUE(entry);
    auto* tab = dynamic_cast<ui::ApprovalTab*>(window.nav_widgets.at(index));
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->sub_tabs->count(), 2);
    EXPECT_EQ(tab->sub_tabs->tabText(0), "Chờ duyệt");
    EXPECT_EQ(tab->sub_tabs->tabText(1), "Bỏ duyệt chứng từ đã ghi sổ");
    EXPECT_EQ(tab->sub_tabs->currentIndex(), 0);
    EXPECT_EQ(tab->sub_tabs->widget(0), tab->pending_widget);
    // The tree entry's children repeat the sub-tab titles in the same order, so a page added or
    // renamed in one place must match in the other.
    ASSERT_EQ(entry->childCount(), 2);
    EXPECT_EQ(entry->child(0)->text(0), "Chờ duyệt");
    EXPECT_EQ(entry->child(1)->text(0), "Bỏ duyệt chứng từ đã ghi sổ");
}

}  // namespace

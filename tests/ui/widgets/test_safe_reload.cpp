// The guarded list reload: silence on success, one warning on failure, what
// was drawn stays, the saved voucher stays committed.
#include "core/errors.h"
#include "support.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"

#include <gtest/gtest.h>
#include <QTableWidget>

#include <stdexcept>

namespace {

// The expected warning is built from these three: TITLE as its title, and as its text HEAD, a
// blank line, the error's own message, a blank line and ADVICE.
const QString TITLE = QStringLiteral("Không làm mới được danh sách");
const QString HEAD =
    QStringLiteral("Chứng từ đã được lưu vào cơ sở dữ liệu, nhưng phần mềm gặp lỗi khi làm mới danh sách hiển thị:");
const QString ADVICE = QStringLiteral(
    "Hãy chuyển sang tab khác rồi quay lại để thử lại, hoặc thoát và mở lại phần mềm nếu vẫn không thấy chứng "
    "từ vừa lưu.");

}  // namespace

// The counter is read straight after run_reload() returns, so the reload must have run by then,
// once and not later from the event loop.
TEST(SafeReload, SuccessShowsNothing) {
    ui::ScriptedPrompts prompts;
    QWidget screen;
    int runs = 0;
    ui::run_reload(&screen, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(prompts.asked.empty());
}

// The reload fails halfway, after adding two rows and filling one cell. Both must still be there
// afterwards: the guard reports the error and does not clear or restore the table.
TEST(SafeReload, FailureShowsOneWarningAndKeepsWhatWasDrawn) {
    ui::ScriptedPrompts prompts;
    QTableWidget table(0, 1);
    int runs = 0;
    ui::run_reload(&table, [&] {
        ++runs;
        table.setRowCount(2);
        table.setItem(0, 0, new QTableWidgetItem("PT2403001"));
        throw std::runtime_error("no such column: voucher_no");
    });
    EXPECT_EQ(runs, 1);  // not retried
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "warning");
    EXPECT_EQ(prompts.asked[0].title, TITLE);
    EXPECT_EQ(prompts.asked[0].text, HEAD + "\n\nno such column: voucher_no\n\n" + ADVICE);
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(0, 0)->text(), "PT2403001");
}

// A refusal and a standard exception both end up in the same frame of HEAD and ADVICE. An empty
// message is not replaced by other words: it leaves the two blank-line breaks next to each other,
// hence the four newlines.
TEST(SafeReload, MessageOfEveryErrorKind) {
    ui::ScriptedPrompts prompts;
    QWidget screen;
    ui::run_reload(&screen, [] { throw RefusalError("Thiếu tài khoản 111."); });
    EXPECT_EQ(prompts.last()->text, HEAD + "\n\nThiếu tài khoản 111.\n\n" + ADVICE);
    ui::run_reload(&screen, [] { throw std::runtime_error(""); });
    EXPECT_EQ(prompts.last()->text, HEAD + "\n\n\n\n" + ADVICE);
    EXPECT_EQ(prompts.count("warning"), 2);
}

class SafeReloadDb : public testing_support::DbTest {};

// The voucher is committed before the reload starts, so the failing query has no transaction of
// the save left to undo.
TEST_F(SafeReloadDb, VoucherSavedBeforeAFailedReloadStaysCommitted) {
    ui::ScriptedPrompts prompts;
    QWidget screen;
    db::Tx tx(conn);
    db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) VALUES (?, ?, ?, ?)",
             {"PT2403001", "2024-03-05", "PT", "Thu tiền"});
    tx.commit();
    // The column does not exist, so the query itself fails, and the warning must carry the
    // engine's message naming it.
    ui::run_reload(&screen, [&] { db::query(conn, "SELECT no_such_column FROM vouchers"); });
    EXPECT_EQ(prompts.count("warning"), 1);
    EXPECT_TRUE(prompts.last()->text.contains("no_such_column"));
    EXPECT_FALSE(db::in_open_transaction(conn));
    // The count is taken on a second connection, which sees committed rows only; conn would also
    // see its own uncommitted ones.
    auto other = db::get_connection();
    EXPECT_EQ(db::scalar(*other, "SELECT COUNT(*) FROM vouchers WHERE voucher_no = 'PT2403001'").toInt(), 1);
}

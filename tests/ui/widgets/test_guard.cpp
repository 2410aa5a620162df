/*
 * Checks how a guarded action reports what it throws, and the scripted prompts that stand in for
 * real dialogs. Each test creates its ScriptedPrompts first, because guard and ui::prompts() find
 * it without being passed it. Guard returns false when the action throws, and the tests then read
 * the recorded prompt's kind, title and text.
 */
#include "core/errors.h"
#include "core/storage_errors.h"
#include "support.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QWidget>

#include <sqlite3.h>

TEST(SlotGuard, RefusalBecomesWarningOtherErrorsCritical) {
    ui::ScriptedPrompts prompts;
    QWidget w;
    EXPECT_TRUE(ui::guard(&w, "Không thể lưu", [] {}));
    EXPECT_TRUE(prompts.asked.empty());

    EXPECT_FALSE(ui::guard(&w, "Không thể lưu", [] { throw RefusalError("Thiếu ngày chứng từ."); }));
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Không thể lưu");
    EXPECT_EQ(prompts.last()->text, "Thiếu ngày chứng từ.");

    // Any other exception is critical: the title becomes "Lỗi" in place of the caller's, and the
    // text need only contain the exception's own.
    EXPECT_FALSE(ui::guard(&w, "Không thể lưu", [] { throw std::runtime_error("disk I/O error"); }));
    EXPECT_EQ(prompts.last()->kind, "critical");
    EXPECT_EQ(prompts.last()->title, "Lỗi");
    EXPECT_TRUE(prompts.last()->text.contains("disk I/O error"));

    // A thrown int has no message, yet it is still caught; it makes the second critical after the
    // runtime_error.
    EXPECT_FALSE(ui::guard(&w, "x", [] { throw 42; }));
    EXPECT_EQ(prompts.count("critical"), 2);
}

TEST(ScriptedPrompts, AnswersInOrderThenDefaults) {
    ui::ScriptedPrompts prompts;
    prompts.answer(true);
    prompts.answer(QStringLiteral("/tmp/a.xlsx"));
    EXPECT_TRUE(ui::prompts().question(nullptr, "Xác nhận", "Xóa?"));
    EXPECT_EQ(ui::prompts().save_file(nullptr, "Lưu", "a.xlsx", "*.xlsx"), "/tmp/a.xlsx");
    // Both scripted answers are used up, so defaults follow: no, an empty path, nullopt.
    EXPECT_FALSE(ui::prompts().question(nullptr, "Xác nhận", "Lại?"));
    EXPECT_EQ(ui::prompts().open_file(nullptr, "Mở", "", ""), QString());
    EXPECT_EQ(ui::prompts().text(nullptr, "Nhập", "Lý do:"), std::nullopt);
    EXPECT_EQ(prompts.count("question"), 2);
    EXPECT_EQ(prompts.asked.size(), 5u);
}

// A save on a full disk reaches the user in Vietnamese, naming the data file
// and what to do, with the engine's own text last.
using testing_support::DbTest;

TEST_F(DbTest, GuardedSaveOnAFullDiskSaysWhatToDo) {
    ui::ScriptedPrompts prompts;
    const qint64 pages = db::scalar(conn, "PRAGMA page_count").toLongLong();
    // The cap leaves room for one more page, while 50 values of 4000 characters need far more, so
    // an insert fails partway through the transaction.
    db::exec_script(conn, QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 1));
    EXPECT_FALSE(ui::guard(nullptr, "Không thể lưu", [&] {
        db::in_transaction(conn, [&] {
            for (int i = 0; i < 50; ++i)
                db::exec(conn, "INSERT INTO settings (key, value) VALUES (?, ?)",
                         {QStringLiteral("k%1").arg(i), QString(4000, QLatin1Char('x'))});
        });
    }));
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "critical");
    EXPECT_EQ(prompts.last()->title, "Không thể lưu");
    EXPECT_EQ(prompts.last()->text,
              *storage_errors::engine_message(SQLITE_FULL, db::db_path(), "database or disk is full"));
}

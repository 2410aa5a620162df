#include "core/errors.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QWidget>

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

    EXPECT_FALSE(ui::guard(&w, "Không thể lưu", [] { throw std::runtime_error("disk I/O error"); }));
    EXPECT_EQ(prompts.last()->kind, "critical");
    EXPECT_EQ(prompts.last()->title, "Lỗi");
    EXPECT_TRUE(prompts.last()->text.contains("disk I/O error"));

    EXPECT_FALSE(ui::guard(&w, "x", [] { throw 42; }));
    EXPECT_EQ(prompts.count("critical"), 2);
}

TEST(ScriptedPrompts, AnswersInOrderThenDefaults) {
    ui::ScriptedPrompts prompts;
    prompts.answer(true);
    prompts.answer(QStringLiteral("/tmp/a.xlsx"));
    EXPECT_TRUE(ui::prompts().question(nullptr, "Xác nhận", "Xóa?"));
    EXPECT_EQ(ui::prompts().save_file(nullptr, "Lưu", "a.xlsx", "*.xlsx"), "/tmp/a.xlsx");
    EXPECT_FALSE(ui::prompts().question(nullptr, "Xác nhận", "Lại?"));
    EXPECT_EQ(ui::prompts().open_file(nullptr, "Mở", "", ""), QString());
    EXPECT_EQ(ui::prompts().text(nullptr, "Nhập", "Lý do:"), std::nullopt);
    EXPECT_EQ(prompts.count("question"), 2);
    EXPECT_EQ(prompts.asked.size(), 5u);
}

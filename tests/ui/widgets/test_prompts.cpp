// The Qt dialogs behind prompts(), shown for real.
#include "modal_watcher.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QLabel>

#include <functional>

namespace {

// A server's text that would be a link opening a download outside the
// maker's site if it were taken as markup.
const QString LINK = QStringLiteral("<a href='http://example.invalid/setup.exe'>Tải bản sửa lỗi</a>");

TEST(QtPrompts, ShowEveryTextAsWritten) {
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"information", [] { ui::prompts().information(nullptr, "T", LINK); }},
        {"warning", [] { ui::prompts().warning(nullptr, "T", LINK); }},
        {"critical", [] { ui::prompts().critical(nullptr, "T", LINK); }},
        {"question", [] { ui::prompts().question(nullptr, "T", LINK); }},
        {"choose",
         [] {
             ui::prompts().choose(nullptr,
                                  ui::ChoiceBox{"T",
                                                LINK,
                                                "Ngày phát hành: " + LINK,
                                                true,
                                                {{"Tải bản mới", ui::ChoiceRole::yes}, {"Để sau", ui::ChoiceRole::no}},
                                                0});
         }},
        {"text", [] { ui::prompts().text(nullptr, "T", LINK); }},
    };
    for (const auto& [kind, show] : kinds) {
        SCOPED_TRACE(kind);
        int shown = 0;
        testing_support::ModalWatcher watcher([&](QWidget* dialog) {
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->text().contains(LINK)) continue;
                ++shown;
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
                EXPECT_FALSE(label->openExternalLinks());
            }
        });
        show();
        EXPECT_EQ(shown, std::string(kind) == "choose" ? 2 : 1);
    }
}

}  // namespace

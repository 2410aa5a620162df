// The Qt dialogs behind prompts(), shown for real.
#include "modal_watcher.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/unsaved_work.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>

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

// The question about unsaved work, shown for real: its buttons stand in the
// order its text names them, "Lưu", "Không lưu", "Hủy", whatever the
// desktop's order of button roles; Esc answers "Hủy" and keeps the work.
TEST(QtPrompts, TheButtonsOfAQuestionStandInTheOrderItsTextNamesThem) {
    QWidget form;
    auto* box = new QLineEdit(&form);
    ui::track_unsaved_work(&form, {});
    form.show();
    ui::note_input(box);
    box->setText(QStringLiteral("Tiền điện"));
    ASSERT_TRUE(ui::has_unsaved_work(&form));

    QStringList order;
    QString informative;
    testing_support::ModalWatcher watcher([&](QWidget* dialog) {
        auto* message = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(message);
        informative = message->informativeText();
        std::vector<QPushButton*> buttons;
        for (QAbstractButton* b : message->buttons()) buttons.push_back(static_cast<QPushButton*>(b));
        std::sort(buttons.begin(), buttons.end(), [&](const QPushButton* a, const QPushButton* b) {
            return a->mapTo(message, QPoint()).x() < b->mapTo(message, QPoint()).x();
        });
        for (const QPushButton* b : buttons) order << b->text();
        QTest::keyClick(message, Qt::Key_Escape);
    });
    EXPECT_FALSE(ui::may_drop_work(&form, ui::WorkLeaving::close));
    EXPECT_EQ(order, (QStringList{"Lưu", "Không lưu", "Hủy"}));
    EXPECT_TRUE(informative.startsWith("Lưu: ")) << informative.toStdString();
    EXPECT_EQ(box->text(), "Tiền điện");
    EXPECT_TRUE(ui::has_unsaved_work(&form));
}

}  // namespace

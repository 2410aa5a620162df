// The Qt dialogs behind prompts(), shown for real.
#include "modal_watcher.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/unsaved_work.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <functional>

namespace {

// A server's text that would be a link opening a download outside the
// maker's site if it were taken as markup.
const QString LINK = QStringLiteral("<a href='http://example.invalid/setup.exe'>Tải bản sửa lỗi</a>");

// Each kind is opened through prompts() with LINK in its text, and the watcher looks at the labels
// of the dialog while it is up. The kind's name goes into the trace, so a failure tells which
// dialog it came from.
TEST(QtPrompts, ShowEveryTextAsWritten) {
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"information", [] { ui::prompts().information(nullptr, "T", LINK); }},
        {"warning", [] { ui::prompts().warning(nullptr, "T", LINK); }},
        {"critical", [] { ui::prompts().critical(nullptr, "T", LINK); }},
        {"question", [] { ui::prompts().question(nullptr, "T", LINK); }},
        {"choose",
         [] {
             // This box carries LINK twice, as its main text and again behind "Ngày phát hành: ",
             // so two labels have to show it.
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
            // Labels without LINK are passed over, since a dialog may hold others, such as the one
            // for its icon.
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->text().contains(LINK)) continue;
                ++shown;
                // The format must be set explicitly: QLabel's default, Qt::AutoText, would take
                // this string for rich text because of its tags.
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
                EXPECT_FALSE(label->openExternalLinks());
            }
        });
        show();
        // Without this count the test would pass when no label held LINK, since the checks inside
        // the loop would then never run.
        EXPECT_EQ(shown, std::string(kind) == "choose" ? 2 : 1);
    }
}

// A note of sixteen periods, old against new, each a long line: the window
// fits the screen, its button in reach, the text scrolling inside it as
// written.
TEST(QtPrompts, ALongInformationFitsTheScreen) {
    // LINK stands in the first line so that the comparison with toPlainText() below also shows
    // that tags survive here: a view that took them as markup would give back only the link's
    // caption.
    QStringList lines{"Các kỳ dưới đây có số liệu khác tờ khai đã lưu (số cũ → số mới) " + LINK + ":"};
    // The number only tells the lines apart, so it may run past 12. It is padded to two digits: 1
    // gives "01/2024", 16 gives "16/2024".
    for (int month = 1; month <= 16; ++month)
        lines << QString(
                     "- %1/2024: [25] Thuế GTGT đầu vào được khấu trừ 1,000,000 → 13,000,000; [43] Thuế GTGT còn "
                     "được khấu trừ chuyển kỳ sau 1,000,000 → 13,000,000; [23] Giá trị hàng hóa, dịch vụ mua vào "
                     "10,000,000 → 130,000,000")
                     .arg(month, 2, 10, QChar('0'));
    const QString text = lines.join('\n');
    bool seen = false;
    testing_support::ModalWatcher watcher([&](QWidget* window) {
        seen = true;
        const QRect area = window->screen()->availableGeometry();
        // frameGeometry() counts the title bar and borders, and availableGeometry() leaves out
        // what the desktop reserves, such as a task bar, so the whole window must fit and not just
        // its contents.
        EXPECT_TRUE(area.contains(window->frameGeometry())) << area.height() << " " << window->frameGeometry().height();
        QPushButton* ok = nullptr;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == "Đồng ý") ok = b;
        ASSERT_TRUE(ok);
        EXPECT_TRUE(ok->isVisible());
        // isVisible() stays true for a button lying outside its window's edges, so its rectangle
        // is also mapped into the window's coordinates and compared there.
        EXPECT_TRUE(window->rect().contains(QRect(ok->mapTo(window, QPoint(0, 0)), ok->size())));
        const auto* view = window->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->isReadOnly());
        EXPECT_EQ(view->toPlainText(), text);
        // A maximum above 0 means the text is longer than the view can show at once; otherwise the
        // sixteen lines would not have put the fit to the test.
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    });
    ui::prompts().long_information(nullptr, "Nâng cấp dữ liệu", text);
    // The checks above run only if the watcher met a window, so that is confirmed separately.
    EXPECT_TRUE(seen);
    EXPECT_EQ(watcher.titles, QStringList{"Nâng cấp dữ liệu"});
}

// The question about unsaved work, shown for real: its buttons stand in the
// order its text names them, "Lưu", "Không lưu", "Hủy", whatever the
// desktop's order of button roles; Esc answers "Hủy" and keeps the work.
TEST(QtPrompts, TheButtonsOfAQuestionStandInTheOrderItsTextNamesThem) {
    QWidget form;
    auto* box = new QLineEdit(&form);
    ui::track_unsaved_work(&form, {});
    form.show();
    // The box is passed to note_input() before its text changes, and the assertion then makes sure
    // the form counts as having unsaved work before the question is put.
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
        // The cast relies on every button of this message being a QPushButton.
        for (QAbstractButton* b : message->buttons()) buttons.push_back(static_cast<QPushButton*>(b));
        // The list from buttons() says nothing about places on the screen, so the buttons are
        // sorted by their left edge, measured in the message's own coordinates.
        std::sort(buttons.begin(), buttons.end(), [&](const QPushButton* a, const QPushButton* b) {
            return a->mapTo(message, QPoint()).x() < b->mapTo(message, QPoint()).x();
        });
        for (const QPushButton* b : buttons) order << b->text();
        // Esc comes last because it ends the dialog; the texts and positions have been read by
        // then.
        QTest::keyClick(message, Qt::Key_Escape);
    });
    // False means that the form must stay as it is; the text and the unsaved state are checked
    // again below.
    EXPECT_FALSE(ui::may_drop_work(&form, ui::WorkLeaving::close));
    EXPECT_EQ(order, (QStringList{"Lưu", "Không lưu", "Hủy"}));
    EXPECT_TRUE(informative.startsWith("Lưu: ")) << informative.toStdString();
    EXPECT_EQ(box->text(), "Tiền điện");
    EXPECT_TRUE(ui::has_unsaved_work(&form));
}

}  // namespace

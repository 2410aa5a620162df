// What a box refuses is shown where it was typed, and a save counts what is
// typed in every box and cell of its form.
#include "core/errors.h"
#include "key_typing.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/style.h"
#include "ui/widgets/typed_entries.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// The pixels of `widget` as it is drawn that are the refused frame's red.
int red_pixels(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    const QColor red(QLatin1String(ui::REFUSED_FRAME_COLOR));
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == red) ++count;
    return count;
}

// A window of a field before the box and one after it, styled as the
// program is or not at all.
struct Form : testing_support::BoxBetweenFields<QWidget> {
    Form(QWidget* made, bool styled) : BoxBetweenFields(made, styled ? ui::STYLESHEET : QString()) {}
};

QComboBox* searchable_combo() {
    auto* combo = new QComboBox;
    combo->addItem(QString(), QVariant());
    combo->addItem(QStringLiteral("KH01 - Tạp hóa Minh"), 1);
    ui::search_own_entries(combo, QStringLiteral("partner"));
    return combo;
}

}  // namespace

// Each box that refuses what is typed draws a red frame round itself, with
// the program's style sheet and without: two pixels wide along its sides
// (the rounded corners aside), and none before.
TEST(RefusedFrame, ShowsRoundEveryBoxThatRefuses) {
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        const char* typed;
    };
    const Case cases[] = {
        {"date box", [] { return ui::date_box(QDate(2026, 12, 19)); }, "31/02/2026"},
        {"month box", [] { return ui::month_box(QDate(2026, 12, 19)); }, "13/2026"},
        {"number box",
         [] {
             auto* box = new ui::NumberBox;
             box->setRange(0, 1e9);
             return box;
         },
         "1,2,3"},
        {"amount box", [] { return new ui::AmountBox; }, "2,5"},
        {"searchable combo", searchable_combo, "zzz"},
    };
    for (const bool styled : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1%2").arg(QLatin1String(c.name), styled ? " styled" : "").toStdString());
            Form form(c.make(), styled);
            ASSERT_EQ(red_pixels(form.box), 0);
            QTest::keyClick(form.before, Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_FALSE(ui::refused_text(form.box).isEmpty());
            const int perimeter = 2 * (form.box->width() + form.box->height());
            EXPECT_GE(red_pixels(form.box), 2 * perimeter * 9 / 10);
            // Read again, the frame goes.
            ui::mark_refused(form.box, QString(), QString());
            EXPECT_EQ(red_pixels(form.box), 0);
        }
    }
}

// A save counts the text of a cell whose editor is still open, and a
// refusal puts the cursor in the box it names.
TEST(RefuseUnreadEntries, CommitsOpenCellEditorsAndFocusesTheBoxRefused) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* date = ui::date_box(QDate(2026, 12, 19));
    auto* description = new QLineEdit;
    auto* table = new QTableWidget(2, 2);
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("cũ")));
    layout->addWidget(date);
    layout->addWidget(description);
    layout->addWidget(table);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    table->setCurrentCell(0, 1);
    table->editItem(table->item(0, 1));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Tien dien thang 6"));
    EXPECT_NO_THROW(ui::refuse_unread_entries(&form));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("Tien dien thang 6"));

    // A date refused where it was typed; the cursor is in the description
    // when the save refuses it, and in the date box after.
    date->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(date, QStringLiteral("31/02/2026"));
    description->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(date->refused_text().isEmpty());
    EXPECT_THROW(ui::refuse_unread_entries(&form), RefusalError);
    EXPECT_EQ(QApplication::focusWidget(), date);
}

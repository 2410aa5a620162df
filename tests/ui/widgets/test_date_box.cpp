// The date box reads a date typed key by key as the user meant it, or
// refuses it where it can be seen.
#include "key_typing.h"
#include "ui/widgets/date_box.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A window of a field, the date box (or a month box) and a further field,
// active, the box showing `shown`.
struct Form : testing_support::BoxBetweenFields<ui::DateBox> {
    explicit Form(const QDate& shown, bool month = false)
        : BoxBetweenFields(month ? ui::month_box(shown) : ui::date_box(shown)) {}

    // Tab into the box, the keys one by one, Tab out.
    void type(const QString& keys) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), box);
        for (const QChar c : keys) QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    // The keys one by one into the box as it stands, then Tab out.
    void keys_and_leave(const QString& keys) {
        EXPECT_EQ(QApplication::focusWidget(), box);
        testing_support::keys(box, keys);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
};

}  // namespace

TEST(DateBox, ReadsEveryTypedFormOfADate) {
    struct Case {
        const char* typed;
        QDate date;
    };
    const Case cases[] = {
        {"15/11/2026", {2026, 11, 15}}, {"15/01/2026", {2026, 1, 15}}, {"15/1/2026", {2026, 1, 15}},
        {"28/02/2026", {2026, 2, 28}},  {"3/11/2026", {2026, 11, 3}},  {"15112026", {2026, 11, 15}},
        {"3/1/2026", {2026, 1, 3}},     {"03/01/2026", {2026, 1, 3}},  {"31/01/2027", {2027, 1, 31}},
        {"29/02/2028", {2028, 2, 29}},  {"1.5.2026", {2026, 5, 1}},    {"31-12-2025", {2025, 12, 31}},
        {"01012026", {2026, 1, 1}},
    };
    // The shown date must not leak into the typed one: a month of 31 days,
    // February, and the month the issue began in.
    for (const QDate shown : {QDate(2026, 12, 19), QDate(2026, 2, 19), QDate(2026, 1, 31)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(
                QStringLiteral("%1 over %2").arg(QString::fromLatin1(c.typed), shown.toString()).toStdString());
            Form form(shown);
            form.type(QString::fromLatin1(c.typed));
            EXPECT_EQ(form.box->date(), c.date);
            EXPECT_EQ(form.box->text(), c.date.toString(QStringLiteral("dd/MM/yyyy")));
            EXPECT_EQ(QApplication::focusWidget(), form.after);
            EXPECT_TRUE(form.box->refused_text().isEmpty());
        }
    }
}

TEST(DateBox, RefusesWhatIsNoDateWhereItCanBeSeen) {
    struct Case {
        const char* typed;
        const char* refused;  // what is refused on leaving; empty for a date read
    };
    const Case cases[] = {
        {"31/02/2026", "31/02/2026"},
        {"29/02/2026", "29/02/2026"},  // 2026 is no leap year
        {"15/13/2026", "15/13/2026"},
        {"32/1/2026", "32/1/2026"},
        {"0/1/2026", "0/1/2026"},
        {"15/11/26", "15/11/26"},  // a year of two digits is no year
        {"1511", "1511"},
        {"15/11", "15/11"},
        {"151120266", "151120266"},  // no key is dropped: a ninth digit is refused with the rest
        {"15a/11/2026", "15a/11/2026"},

    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Form form(QDate(2026, 12, 19));
        form.type(QString::fromLatin1(c.typed));
        EXPECT_EQ(form.box->refused_text(), QString::fromLatin1(c.refused));
        if (*c.refused) {
            // The box shows its last date again, framed, and a save refuses nothing it has not read.
            EXPECT_EQ(form.box->date(), QDate(2026, 12, 19));
            EXPECT_EQ(form.box->text(), QStringLiteral("19/12/2026"));
            EXPECT_FALSE(form.box->toolTip().isEmpty());
            EXPECT_FALSE(form.box->holds_unread_text());
        } else {
            EXPECT_EQ(form.box->date(), QDate(2026, 11, 15));
        }
    }
    // Typing a readable date again clears the mark.
    Form form(QDate(2026, 12, 19));
    form.type(QStringLiteral("15/11"));
    ASSERT_FALSE(form.box->refused_text().isEmpty());
    form.before->setFocus();
    form.type(QStringLiteral("15/11/2026"));
    EXPECT_TRUE(form.box->refused_text().isEmpty());
    EXPECT_EQ(form.box->date(), QDate(2026, 11, 15));
}

TEST(DateBox, HoldsTextItHasNotReadUntilItIsLeft) {
    Form form(QDate(2026, 12, 19));
    QTest::keyClick(form.before, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("15/11/202"));
    // A save now (Ctrl+S keeps the focus) must not take 19/12/2026.
    EXPECT_TRUE(form.box->holds_unread_text());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("6"));
    EXPECT_FALSE(form.box->holds_unread_text());
    EXPECT_EQ(form.box->date(), QDate(2026, 11, 15));
}

TEST(DateBox, TypingInsideReplacesTheFigureUnderTheCursor) {
    struct Case {
        int cursor;
        const char* typed;
        QDate date;
    };
    const Case cases[] = {
        {4, "11", {2026, 11, 19}},      // in the month
        {8, "2025", {2025, 12, 19}},    // in the year
        {0, "5/1/2027", {2027, 1, 5}},  // at the start: a new date
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Form form(QDate(2026, 12, 19));
        QTest::keyClick(form.before, Qt::Key_Tab);
        auto* edit = form.box->findChild<QLineEdit*>();
        edit->setCursorPosition(c.cursor);
        QTest::keyClicks(form.box, QString::fromLatin1(c.typed));
        QTest::keyClick(form.box, Qt::Key_Return);
        EXPECT_EQ(form.box->date(), c.date);
    }
}

TEST(DateBox, ArrowsStepTheSectionUnderTheCursor) {
    struct Case {
        int cursor;
        Qt::Key key;
        QDate date;
    };
    const Case cases[] = {
        {1, Qt::Key_Down, {2026, 12, 18}},
        {4, Qt::Key_Up, {2027, 1, 19}},
        {8, Qt::Key_Up, {2027, 12, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        Form form(QDate(2026, 12, 19));
        QTest::keyClick(form.before, Qt::Key_Tab);
        auto* edit = form.box->findChild<QLineEdit*>();
        edit->setCursorPosition(c.cursor);
        QTest::keyClick(form.box, c.key);
        EXPECT_EQ(form.box->date(), c.date);
    }
}

// Clicked anywhere in the box, a date typed in full is the date read.
TEST(DateBox, ADateTypedAfterAClickAnywhereIsTheDateTyped) {
    const char* typed[] = {"01/03/2026", "1/3/2026", "01032026", "1.3.2026", "1-03-2026"};
    for (int position = 0; position <= 10; ++position) {
        for (const char* text : typed) {
            SCOPED_TRACE(QStringLiteral("%1 after a click at %2").arg(QLatin1String(text)).arg(position).toStdString());
            Form form(QDate(2026, 12, 19));
            testing_support::click_at(form.edit(), position);
            form.keys_and_leave(QString::fromLatin1(text));
            EXPECT_EQ(form.box->date(), QDate(2026, 3, 1));
            EXPECT_EQ(form.box->text(), QStringLiteral("01/03/2026"));
            EXPECT_TRUE(form.box->refused_text().isEmpty());
            EXPECT_EQ(QApplication::focusWidget(), form.after);
        }
    }
}

// A click selects the section clicked, a double-click or a drag what it
// selects; what is typed replaces it, or is refused where it can be seen.
TEST(DateBox, WhatIsClickedOrSelectedIsWhatTypingReplaces) {
    enum class How { click, double_click, drag_all };
    struct Case {
        How how;
        int position;
        const char* typed;
        QDate date;           // read; none when refused
        const char* refused;  // what is refused then
    };
    const Case cases[] = {
        {How::click, 1, "5", {2026, 12, 5}, ""},
        {How::click, 0, "15", {2026, 12, 15}, ""},
        {How::click, 4, "3", {2026, 3, 19}, ""},
        {How::click, 5, "03", {2026, 3, 19}, ""},
        {How::click, 8, "2025", {2025, 12, 19}, ""},
        {How::click, 10, "2027", {2027, 12, 19}, ""},
        {How::click, 1, "15/3", {2026, 3, 15}, ""},  // a separator moves on to the next section
        {How::click, 4, "3/2027", {2027, 3, 19}, ""},
        {How::click, 1, "31/11", {}, "31/11/2026"},  // no 31st of November: refused, not another day
        {How::click, 4, "13", {}, "19/13/2026"},
        {How::double_click, 1, "15", {2026, 12, 15}, ""},
        {How::double_click, 4, "1", {2026, 1, 19}, ""},
        {How::double_click, 8, "2024", {2024, 12, 19}, ""},
        {How::drag_all, 0, "5/1/2027", {2027, 1, 5}, ""},
        {How::drag_all, 0, "15", {}, "15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(c.typed)).arg(c.position).toStdString());
        Form form(QDate(2026, 12, 19));
        QLineEdit* edit = form.edit();
        // The double-click comes from outside the box, as its first click.
        if (c.how == How::double_click)
            QTest::mouseDClick(edit, Qt::LeftButton, {}, testing_support::point_of(edit, c.position));
        else
            testing_support::click_at(edit, c.position);
        if (c.how == How::drag_all) {
            QTest::mousePress(edit, Qt::LeftButton, {}, testing_support::point_of(edit, 0));
            QTest::mouseMove(edit, testing_support::point_of(edit, 10));
            QTest::mouseRelease(edit, Qt::LeftButton, {}, testing_support::point_of(edit, 10));
            ASSERT_EQ(edit->selectedText(), QStringLiteral("19/12/2026"));
        }
        form.keys_and_leave(QString::fromLatin1(c.typed));
        EXPECT_EQ(form.box->refused_text(), QString::fromLatin1(c.refused));
        EXPECT_EQ(form.box->date(), c.date.isValid() ? c.date : QDate(2026, 12, 19));
        EXPECT_EQ(QApplication::focusWidget(), form.after);
    }
}

// The month box reads its text whole, as the date box does, entered by a
// click anywhere, by Tab or by Shift+Tab; one Tab leaves it.
TEST(DateBox, AMonthBoxReadsTheMonthTyped) {
    const char* typed[] = {"03/2026", "3/2026", "032026", "3.2026"};
    enum Entry { tab = -2, back_tab = -1 };  // otherwise the position clicked
    for (int entry = back_tab - 1; entry <= 7; ++entry) {
        for (const char* text : typed) {
            SCOPED_TRACE(QStringLiteral("%1, entry %2").arg(QLatin1String(text)).arg(entry).toStdString());
            Form form(QDate(2025, 12, 19), true);
            if (entry == tab) {
                QTest::keyClick(form.before, Qt::Key_Tab);
            } else if (entry == back_tab) {
                form.after->setFocus();
                QTest::keyClick(form.after, Qt::Key_Backtab);
            } else {
                testing_support::click_at(form.edit(), entry);
            }
            form.keys_and_leave(QString::fromLatin1(text));
            EXPECT_EQ(form.box->text(), QStringLiteral("03/2026"));
            EXPECT_EQ(form.box->date().toString(QStringLiteral("yyyy-MM")), QStringLiteral("2026-03"));
            EXPECT_TRUE(form.box->refused_text().isEmpty());
            EXPECT_EQ(QApplication::focusWidget(), form.after);
        }
    }
    struct Case {
        int position;
        const char* typed;
        const char* shown;  // after leaving
        const char* refused;
    };
    const Case cases[] = {
        {1, "3", "03/2025", ""},     // the month clicked
        {5, "2026", "12/2026", ""},  // the year clicked
        {0, "13/2026", "12/2025", "13/2026"},
        {0, "3/26", "12/2025", "3/26"},
        {0, "2026", "12/2025", "2026"},
        {0, "03/2026/1", "12/2025", "03/2026/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Form form(QDate(2025, 12, 19), true);
        testing_support::click_at(form.edit(), c.position);
        form.keys_and_leave(QString::fromLatin1(c.typed));
        EXPECT_EQ(form.box->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(form.box->refused_text(), QString::fromLatin1(c.refused));
        if (*c.refused) EXPECT_TRUE(form.box->toolTip().contains(QStringLiteral("Kỳ \"%1\"").arg(c.refused)));
    }
}

// The date box reads a date typed key by key as the user meant it, or
// refuses it where it can be seen.
#include "ui/widgets/date_box.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A window of a field, the date box and a further field, active, the box
// showing `shown`.
struct Form {
    QWidget window;
    QLineEdit* before = new QLineEdit;
    ui::DateBox* box;
    QLineEdit* after = new QLineEdit;

    explicit Form(const QDate& shown) : box(ui::date_box(shown)) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(box);
        layout->addWidget(after);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
    }

    // Tab into the box, the keys one by one, Tab out.
    void type(const QString& keys) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), box);
        for (const QChar c : keys) QTest::keyClicks(QApplication::focusWidget(), QString(c));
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
        {"151120266", ""},    // a ninth digit is not taken
        {"15a/11/2026", ""},  // nor is a letter: the rest is read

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

// The price and quantity box: numtext's texts shown and read, whatever the
// locale.
#include "ui/widgets/number_box.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

namespace {

// A box of `decimals` decimals up to a trillion.
std::unique_ptr<ui::NumberBox> box(int decimals) {
    auto b = std::make_unique<ui::NumberBox>();
    b->setDecimals(decimals);
    b->setRange(0, 1e12);
    return b;
}

}  // namespace

TEST(NumberBox, ShowsFiguresAsNumberTextsWithoutTrailingZeros) {
    struct Case {
        int decimals;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {4, 165000, "165,000"},
        {4, 165000.5, "165,000.5"},
        {4, 1234.5678, "1,234.5678"},
        {2, 2, "2"},
        {2, 2.25, "2.25"},
        {0, 999999999999, "999,999,999,999"},
        {4, 0, "0"},
        {2, 1234567.891, "1,234,567.89"},
    };
    // Whatever the default locale: a Vietnamese one writes "165.000,0000".
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Vietnamese, QLocale::Vietnam));
    for (const Case& c : cases) {
        auto b = box(c.decimals);
        b->setValue(c.value);
        EXPECT_EQ(b->text(), QString::fromLatin1(c.shown)) << c.value;
    }
    QLocale::setDefault(before);
}

TEST(NumberBox, ReadsWhatTheUserTypes) {
    struct Case {
        const char* typed;
        double value;  // after leaving the box, which showed 7 before the typing
        const char* shown;
    };
    const Case cases[] = {
        {"1500", 1500, "1,500"},
        {"1,500", 1500, "1,500"},
        {"1500.25", 1500.25, "1,500.25"},
        {" 2,000,000 ", 2e6, "2,000,000"},
        {"1,5", 1.5, "1.5"},  // the last separator before one digit is the decimal point, never 15
        {"1.500.000", 1.5e6, "1,500,000"},
        {"2,5", 2.5, "2.5"},
        {"1.500,5", 1500.5, "1,500.5"},
        {"12.34567", 7, "7"},  // five decimals are refused: the figure held before comes back, marked
        {"abc", 7, "7"},
        {"2000000000000", 7, "7"},  // above the maximum: refused whole, no digit dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto b = box(4);
        b->setValue(7);
        b->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(b.get()));
        QLineEdit* edit = b->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(b.get(), &leave);
        EXPECT_EQ(b->value(), c.value);
        EXPECT_EQ(b->text(), QString::fromLatin1(c.shown));
    }
}

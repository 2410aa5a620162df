// The whole-đồng amount box: what typing reads, what leaving the box shows,
// and the checked amount a save takes.
#include "core/errors.h"
#include "ui/widgets/amount_box.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(AmountBox, TypedTextIsReadAsWholeDongAndKeptWhenUnreadable) {
    struct Case {
        const char* typed;
        double value;       // value() while typed
        const char* shown;  // the text after leaving the box
        bool readable;
    };
    const Case cases[] = {
        {"1.000.000", 1000000, "1,000,000", true},
        {"1,000,000", 1000000, "1,000,000", true},
        {"1000", 1000, "1,000", true},
        {"0", 0, "", true},
        {"1.00.0", 0, "1.00.0", false},
        {"abc", 0, "abc", false},
        {"12.5", 0, "12.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::AmountBox box;
        box.show();
        QTest::keyClicks(&box, c.typed);
        EXPECT_EQ(box.value(), c.value);
        EXPECT_EQ(box.readable(), c.readable);
        QTest::keyClick(&box, Qt::Key_Return);  // as leaving it
        EXPECT_EQ(box.text(), QString::fromLatin1(c.shown));
        if (c.readable)
            EXPECT_EQ(box.amount(), c.value);
        else
            EXPECT_THROW(box.amount(), RefusalError);
    }
}

TEST(AmountBox, SetValueShowsMoneyAndSignalsChangesOfValue) {
    ui::AmountBox box;
    QSignalSpy changed(&box, &ui::AmountBox::valueChanged);
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(box.placeholderText(), "0");
    box.setValue(1234567);
    EXPECT_EQ(box.text(), "1,234,567");
    box.setValue(0);
    EXPECT_EQ(box.text(), "");
    // Typing "1.000": "1", "1." (no amount yet), "1.0", "1.00", "1.000".
    QTest::keyClicks(&box, "1.000");
    QList<double> values;
    for (const QList<QVariant>& args : changed) values << args.at(0).toDouble();
    EXPECT_EQ(values, (QList<double>{1234567, 0, 1, 0, 1000}));

    // The save's reading: an empty box is 0, the maximum holds.
    box.clear();
    EXPECT_EQ(box.amount(), 0);
    box.setMaximum(1000);
    box.setText("1.001");
    EXPECT_THROW(box.amount(), RefusalError);
    box.setText("-5");
    EXPECT_THROW(box.amount(), RefusalError);
}

}  // namespace

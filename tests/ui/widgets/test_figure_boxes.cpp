// Every figure box reads a typed figure one way: the amount box, and the
// number boxes of quantities and prices (the goods cells among them); a
// double-click on any of its characters selects the whole figure.
#include "key_typing.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/typed_entries.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

struct Box {
    const char* name;
    std::function<QWidget*()> make;
};

ui::NumberBox* number_box(int decimals, double maximum) {
    auto* box = new ui::NumberBox;
    box->setDecimals(decimals);
    box->setRange(0, maximum);
    return box;
}

// The three kinds of figure box of the voucher forms: an amount, a quantity
// (two decimals, up to a billion) and a price (four decimals, up to a
// trillion).
const Box BOXES[] = {
    {"amount", [] { return new ui::AmountBox; }},
    {"quantity", [] { return number_box(2, 1e9); }},
    {"price", [] { return number_box(4, 1e12); }},
};

// A window of a field before the box and one after it.
struct Form : testing_support::BoxBetweenFields<QWidget> {
    using BoxBetweenFields::BoxBetweenFields;
    double value() const {
        if (auto* amount = qobject_cast<ui::AmountBox*>(box)) return amount->value();
        return static_cast<ui::NumberBox*>(box)->value();
    }
};

}  // namespace

// What a box makes of a text: the figure it takes, or the words of its
// refusal.
struct Outcome {
    double value = 0;
    const char* refusal = nullptr;
};
Outcome takes(double value) { return {value, nullptr}; }
Outcome refuses(const char* words) { return {0, words}; }

TEST(FigureBoxes, ReadSpacesOfEveryKindAndRefuseWhatTheyCannotTakeSayingWhy) {
    const QString nbsp(QChar(0x00A0)), thin(QChar(0x2009)), narrow(QChar(0x202F));
    struct Case {
        QString typed;
        Outcome outcome[3];  // in the amount, quantity and price box
    };
    const Outcome too_large = refuses("vượt quá mức tối đa");
    const Case cases[] = {
        {"1" + nbsp + "500" + nbsp + "000", {takes(1.5e6), takes(1.5e6), takes(1.5e6)}},
        {"1" + thin + "500" + thin + "000", {takes(1.5e6), takes(1.5e6), takes(1.5e6)}},
        {"1" + narrow + "500" + narrow + "000", {takes(1.5e6), takes(1.5e6), takes(1.5e6)}},
        {"1 500 000", {takes(1.5e6), takes(1.5e6), takes(1.5e6)}},
        {"1500000000", {takes(1.5e9), refuses("Số 1,500,000,000 vượt quá mức tối đa 1,000,000,000."), takes(1.5e9)}},
        {"2000000000000",
         {too_large, too_large, refuses("Số 2,000,000,000,000 vượt quá mức tối đa 1,000,000,000,000.")}},
        {"-5",
         {refuses("Số tiền \"-5\" không được âm."), refuses("Số \"-5\" không được âm."), refuses("không được âm.")}},
        {"-1.500", {refuses("không được âm."), refuses("không được âm."), refuses("không được âm.")}},
        {"2,5", {refuses("Số tiền \"2,5\" không hợp lệ."), takes(2.5), takes(2.5)}},
        {"1.2345", {refuses("không hợp lệ"), refuses("Số \"1.2345\" có quá 2 chữ số thập phân."), takes(1.2345)}},
        {"12abc", {refuses("không hợp lệ"), refuses("không đọc được"), refuses("không đọc được")}},
    };
    for (int b = 0; b < 3; ++b) {
        const Box& kind = BOXES[b];
        for (const Case& c : cases) {
            const Outcome& outcome = c.outcome[b];
            for (const bool pasted : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 in the %3 box")
                                 .arg(c.typed, pasted ? QStringLiteral("pasted") : QStringLiteral("typed"),
                                      QLatin1String(kind.name))
                                 .toStdString());
                Form form(kind.make());
                QTest::keyClick(form.before, Qt::Key_Tab);
                QWidget* focus = QApplication::focusWidget();
                ASSERT_TRUE(form.box == focus || form.box->isAncestorOf(focus));
                if (pasted) {
                    QApplication::clipboard()->setText(c.typed);
                    QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
                } else {
                    testing_support::keys(focus, c.typed);
                }
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                const QString refused = ui::refused_text(form.box);
                if (!outcome.refusal) {
                    EXPECT_EQ(form.value(), outcome.value);
                    EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
                    continue;
                }
                // Refused whole, saying why, framed where it was typed; a
                // number box keeps what it held before, an amount box the
                // text, counting 0.
                EXPECT_FALSE(refused.isEmpty());
                EXPECT_TRUE(form.box->toolTip().contains(QString::fromUtf8(outcome.refusal)))
                    << form.box->toolTip().toStdString();
                EXPECT_EQ(form.box->styleSheet(), ui::refused_frame_style(form.box));
                EXPECT_EQ(form.value(), 0);
            }
        }
    }
}

// A double-click (or a triple-click) on any character of a figure, a digit or
// a comma, selects the whole figure, whether the box held the cursor or not:
// "460000" typed then replaces it and reads 460,000, never a figure joined
// around a comma. The same in the amount box, the quantity and price boxes,
// a box of whole numbers and a text box holding a figure.
TEST(FigureBoxes, ADoubleClickOnAnyCharacterSelectsTheWholeFigure) {
    struct Kind {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Kind kinds[] = {
        {"amount",
         [] {
             auto* box = new ui::AmountBox;
             box->setValue(450000);
             return static_cast<QWidget*>(box);
         }},
        {"quantity",
         [] {
             ui::NumberBox* box = number_box(2, 1e9);
             box->setValue(450000);
             return static_cast<QWidget*>(box);
         }},
        {"price",
         [] {
             ui::NumberBox* box = number_box(4, 1e12);
             box->setValue(450000);
             return static_cast<QWidget*>(box);
         }},
        {"whole number", [] { return static_cast<QWidget*>(ui::whole_number_box(0, 1000000, 450000)); }},
        {"text box of a figure", [] { return static_cast<QWidget*>(new QLineEdit(QStringLiteral("450,000"))); }},
    };
    enum class Click { double_click, triple_click };
    for (const Kind& kind : kinds) {
        for (const Click click : {Click::double_click, Click::triple_click}) {
            for (const bool focused : {false, true}) {
                for (int at = 0; at < 7; ++at) {
                    SCOPED_TRACE(QStringLiteral("%1, %2 on character %3%4")
                                     .arg(QLatin1String(kind.name), click == Click::double_click
                                                                        ? QStringLiteral("double-click")
                                                                        : QStringLiteral("triple-click"))
                                     .arg(at)
                                     .arg(focused ? QStringLiteral(", the cursor in it") : QString())
                                     .toStdString());
                    Form form(kind.make());
                    QLineEdit* edit = form.edit();
                    ASSERT_EQ(edit->text(), "450,000");
                    if (focused) {
                        testing_support::click_at(edit, 2);
                        QApplication::processEvents();
                        ASSERT_TRUE(edit->hasFocus());
                        edit->setCursorPosition(2);  // a click placed the cursor
                    }
                    const QPoint point = testing_support::point_in_character(edit, at);
                    if (click == Click::double_click)
                        testing_support::double_click(edit, point);
                    else
                        testing_support::triple_click(edit, point);
                    QApplication::processEvents();
                    ASSERT_TRUE(edit->hasFocus());
                    EXPECT_EQ(edit->selectedText(), "450,000");
                    testing_support::keys(edit, QStringLiteral("460000"));
                    QTest::keyClick(edit, Qt::Key_Tab);
                    EXPECT_EQ(edit->text(), kind.name == std::string("text box of a figure") ? "460000" : "460,000");
                    if (kind.name != std::string("text box of a figure")) EXPECT_EQ(form.value(), 460000);
                    EXPECT_TRUE(ui::refused_text(form.box).isEmpty());
                }
            }
        }
    }

    // The mouse moving a little while the button of a double-click is still
    // down keeps the whole figure.
    Form form(new ui::AmountBox);
    static_cast<ui::AmountBox*>(form.box)->setValue(450000);
    QLineEdit* edit = form.edit();
    const QPoint comma = testing_support::point_in_character(edit, 3);
    QTest::mouseClick(edit, Qt::LeftButton, {}, comma);
    QTest::mousePress(edit, Qt::LeftButton, {}, comma);
    QTest::mouseDClick(edit, Qt::LeftButton, {}, comma);
    QMouseEvent moved(QEvent::MouseMove, QPointF(comma + QPoint(3, 0)),
                      edit->mapToGlobal(QPointF(comma + QPoint(3, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &moved);
    QTest::mouseRelease(edit, Qt::LeftButton, {}, comma + QPoint(3, 0));
    EXPECT_EQ(edit->selectedText(), "450,000");
}

// A double-click (or a triple-click) on any character of a dependent unit's
// tax code, its dash too, selects the whole code: the code typed then
// replaces it, never joins the "-001" after the dash.
TEST(FigureBoxes, ADoubleClickOnATaxCodeSelectsTheWholeCodeWithItsDash) {
    const QString code = QStringLiteral("0101234567-001");
    for (const bool triple : {false, true}) {
        for (int at = 0; at < code.size(); ++at) {
            SCOPED_TRACE(QStringLiteral("%1 on character %2")
                             .arg(triple ? "triple-click" : "double-click")
                             .arg(at)
                             .toStdString());
            Form form(new QLineEdit(code));
            QLineEdit* edit = form.edit();
            const QPoint point = testing_support::point_in_character(edit, at);
            if (triple)
                testing_support::triple_click(edit, point);
            else
                testing_support::double_click(edit, point);
            QApplication::processEvents();
            EXPECT_EQ(edit->selectedText(), code);
            testing_support::keys(edit, QStringLiteral("0309876543"));
            QTest::keyClick(edit, Qt::Key_Tab);
            EXPECT_EQ(edit->text(), "0309876543");
        }
    }
    // Text that is no code keeps the word a double-click selects.
    Form form(new QLineEdit(QStringLiteral("0101234567-001 chi nhánh")));
    QLineEdit* edit = form.edit();
    testing_support::double_click(edit, testing_support::point_in_character(edit, 2));
    EXPECT_NE(edit->selectedText(), edit->text());
}

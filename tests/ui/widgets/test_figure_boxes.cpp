// Every figure box reads a typed figure one way: the amount box, and the
// number boxes of quantities and prices (the goods cells among them).
#include "key_typing.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/typed_entries.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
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

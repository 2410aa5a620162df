/*
 * Pins how numbers become text and how typed text becomes numbers. The formatters money, qty,
 * fixed, g and repr are checked against exact strings, and sql_round against a rounding rule that
 * differs from money's. The readers differ in how they treat dots and commas: parse_number takes
 * the dot as decimal point, parse_amount takes both as thousands separators, and parse_figure
 * decides by the digits that follow. They give no value for text they cannot read, while
 * read_amount throws a RefusalError with a message for the user. Most tests run a table of cases;
 * the last one switches the process locale and puts it back.
 */
#include "core/numtext.h"

#include "core/errors.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

// One formatting case, used by the two tests of money(). The text is plain ASCII and is read as
// Latin-1.
struct MoneyCase {
    double value;
    int decimals;
    const char* text;
};

TEST(NumText, MoneyGroupsThousandsAndRoundsTiesToEven) {
    // A tie goes to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. What counts is
    // the stored double, not the decimal as written: 1.005 is held slightly below itself and gives
    // 1.00, 0.125 is held exactly and ties to 0.12. Grouping has to follow rounding, since 999.5
    // grows a digit and becomes 1,000.
    const MoneyCase cases[] = {
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {1234567.5, 0, "1,234,568"},
        {-1234.5, 0, "-1,234"},
        {999.5, 0, "1,000"},
        {1000, 0, "1,000"},
        {0, 0, "0"},
        {12345678.9, 0, "12,345,679"},
        {100, 0, "100"},
        {-1000000, 0, "-1,000,000"},
        {1.005, 2, "1.00"},
        {2.675, 2, "2.67"},
        {1234.565, 2, "1,234.57"},
        {0.125, 2, "0.12"},
        {1e6, 2, "1,000,000.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(numtext::money(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value;
    // qty() shows two decimals without being asked.
    EXPECT_EQ(numtext::qty(1234.5), QStringLiteral("1,234.50"));
}

// A figure that shows as zero never shows "-0", whichever sign the value had.
TEST(NumText, NoSignOnAFigureShownAsZero) {
    // The sign depends on the rounded figure, not on the value: -0.4 and the tie -0.5 show 0, but
    // -0.51 shows -1. With two decimals -0.004 loses its sign, while -0.005, stored a little
    // beyond the tie, gives -0.01.
    const MoneyCase money_cases[] = {
        {-0.0, 0, "0"},       {-0.4, 0, "0"},      {-0.5, 0, "0"},         {0.49, 0, "0"},    {-1e-12, 0, "0"},
        {-1.5, 0, "-2"},      {-0.51, 0, "-1"},    {-2.5, 0, "-2"},        {-0.0, 2, "0.00"}, {-0.004, 2, "0.00"},
        {-0.005, 2, "-0.01"}, {-1e-12, 2, "0.00"}, {-1000.4, 0, "-1,000"},
    };
    for (const auto& c : money_cases)
        EXPECT_EQ(numtext::money(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value << " " << c.decimals;
    EXPECT_EQ(numtext::qty(-0.001), QStringLiteral("0.00"));
    EXPECT_EQ(numtext::fixed(-0.0, 0), QStringLiteral("0"));
    EXPECT_EQ(numtext::fixed(-0.04, 1), QStringLiteral("0.0"));
    EXPECT_EQ(numtext::fixed(-0.06, 1), QStringLiteral("-0.1"));
    EXPECT_EQ(numtext::g(-0.0), QStringLiteral("0"));
    // The sign stays here because g() keeps significant digits, so this tiny value does not show
    // as zero.
    EXPECT_EQ(numtext::g(-1e-12), QStringLiteral("-1e-12"));
}

TEST(NumText, GAndRepr) {
    // Six significant digits, with trailing zeros dropped, as printf's %g does: 1234567 becomes
    // 1.23457e+06, and the exponent form starts at 1000000 and below 0.0001.
    const std::pair<double, const char*> g_cases[] = {
        {1e-06, "1e-06"},   {100000, "100000"}, {1000000, "1e+06"},       {1.5, "1.5"},
        {0.0001, "0.0001"}, {-2.25, "-2.25"},   {1234567, "1.23457e+06"}, {0, "0"},
    };
    for (const auto& [v, t] : g_cases) EXPECT_EQ(numtext::g(v), QString::fromLatin1(t)) << v;

    // The shortest digits that read back as the same double, so 0.1 + 0.2 shows its last-place
    // difference from 0.3. A whole number keeps ".0", the exponent form starts at 1e16, and unlike
    // money() and g() the sign of -0.0 is kept.
    const std::pair<double, const char*> repr_cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {-0.0, "-0.0"},
        {2.5e-7, "2.5e-07"},
        {100000.0, "100000.0"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [v, t] : repr_cases) EXPECT_EQ(numtext::repr(v), QString::fromLatin1(t)) << v;
    EXPECT_EQ(numtext::repr(std::numeric_limits<double>::infinity()), QStringLiteral("inf"));
}

TEST(NumText, SqlRoundHalvesAwayFromZero) {
    // Halves go away from zero, so 2.5 gives 3 where money() shows 2. They are judged on the
    // decimal reading: 1.005 gives 1.01 although the stored double lies just below the tie, so
    // rounding the exact binary value would fail here. Do not swap this function and money()'s
    // rounding.
    const std::tuple<double, int, double> cases[] = {
        {0.5, 0, 1.0},    {1.5, 0, 2.0},        {2.5, 0, 3.0},       {-0.5, 0, -1.0},
        {-2.5, 0, -3.0},  {1234.49, 0, 1234.0}, {1234.5, 0, 1235.0}, {220000.00000000003, 0, 220000.0},
        {1.005, 2, 1.01}, {2.675, 2, 2.68},     {-1.005, 2, -1.01},  {1.115, 2, 1.12},
    };
    for (const auto& [v, d, r] : cases) EXPECT_DOUBLE_EQ(numtext::sql_round(v, d), r) << v << " " << d;
}

TEST(NumText, ParseTypedNumbers) {
    // Outer blanks, a sign, and a point with digits on just one side are accepted ("+4.", ".5").
    // Text without digits gives no value, which keeps an empty box distinct from a typed 0.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1,234,567", 1234567.0},
        {" 12.5 ", 12.5},
        {"-3", -3.0},
        {"+4.", 4.0},
        {"0", 0.0},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-", std::nullopt},
        {"1e5", std::nullopt},
        {".5", 0.5},
    };
    for (const auto& [t, v] : cases) EXPECT_EQ(numtext::parse_number(QString::fromLatin1(t)), v) << t;
    // This variant folds unreadable text into 0, so its caller cannot tell it from a typed zero.
    EXPECT_EQ(numtext::parse_number_or_zero(QStringLiteral("x")), 0.0);
}

TEST(NumText, CommasOnlySeparateFullGroupsOfThree) {
    // The first group has one to three digits and each later one exactly three, all before the
    // decimal point. "1,5" is refused instead of being read as 15 or 1.5, and "1.500,000" because
    // its comma comes after the point.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1,500,000", 1500000.0},    {"-1,500", -1500.0},      {"999,999.25", 999999.25}, {"1,500.", 1500.0},
        {"1,5", std::nullopt},       {"1,50", std::nullopt},   {"1,5000", std::nullopt},  {"1234,567", std::nullopt},
        {",500", std::nullopt},      {"1,,500", std::nullopt}, {"1,500,", std::nullopt},  {"1.500,000", std::nullopt},
        {"1.500.000", std::nullopt},
    };
    for (const auto& [t, v] : cases) EXPECT_EQ(numtext::parse_number(QString::fromLatin1(t)), v) << t;
}

TEST(NumText, ExponentsOnlyWhenAccepted) {
    using numtext::Exponent;
    // The part before the exponent still follows the comma rule: "1,500e3" is 1500 × 1000. The
    // exponent must be a whole number, and a result too large for a double, as in "1e999", gives
    // no value instead of infinity.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2e6", 2000000.0},    {"2E+6", 2000000.0},   {"-1.5e-2", -0.015},     {"1,500e3", 1500000.0},
        {"2e", std::nullopt},  {"e6", std::nullopt},  {"2e6.5", std::nullopt}, {"1e999", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& [t, v] : cases)
        EXPECT_EQ(numtext::parse_number(QString::fromLatin1(t), Exponent::accepted), v) << t;
    // Exponents have to be asked for; by default the same text is refused.
    EXPECT_EQ(numtext::parse_number(QStringLiteral("2e6")), std::nullopt);
}

// A whole-đồng amount has no decimals: a dot separates thousands like a
// comma, and anything else that is not a clean number gives no value.
TEST(NumText, AmountsReadDotsAsThousandsSeparators) {
    // Dots or commas may group, but not both in one amount, and each group after the first needs
    // three digits. So " 12.500 " is 12500, where parse_number would see a decimal point, and
    // "1.5" is refused rather than rounded. Blanks may also separate the thousands.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.000.000", 1000000.0},
        {"1,000,000", 1000000.0},
        {"1000000", 1000000.0},
        {"1.000", 1000.0},
        {" 12.500 ", 12500.0},
        {"-1.000", -1000.0},
        {"+1,000", 1000.0},
        {"0", 0.0},
        {"-0", 0.0},
        {"007", 7.0},
        {"1 000 000", 1000000.0},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"1.00.0", std::nullopt},
        {"1.5", std::nullopt},
        {"1.00", std::nullopt},
        {"1.0000", std::nullopt},
        {"1234.567", std::nullopt},
        {"1.000,000", std::nullopt},
        {"1,000.000", std::nullopt},
        {"1,000.50", std::nullopt},
        {"1.", std::nullopt},
        {".500", std::nullopt},
        {"1..000", std::nullopt},
        {"-", std::nullopt},
        {"2e6", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const auto& [t, v] : cases) EXPECT_EQ(numtext::parse_amount(QString::fromLatin1(t)), v) << t;
    // Zero and negative zero compare equal, so the table row for "-0" passes with either; the sign
    // bit has to be looked at directly.
    EXPECT_FALSE(std::signbit(*numtext::parse_amount(QStringLiteral("-0"))));  // never shown as "-0"
    // What money() shows reads back as the same amount.
    for (const double v : {0.0, 999.0, 1000.0, 123456789.0, 1e12})
        EXPECT_EQ(numtext::parse_amount(numtext::money(v)), v) << v;
}

// A typed figure: three digits after a separator are thousands, whichever
// separator; the last separator before one, two or more than three digits is
// the decimal point; anything else is no figure.
TEST(NumText, FiguresReadThousandsAndDecimalPointWhicheverSeparator) {
    struct Case {
        const char* typed;
        std::optional<double> value;
        // The number of digits typed after the decimal point, trailing zeros included: "1,5000" is
        // 1.5 with 4 decimals.
        int decimals = 0;
    };
    // In "1.500,5" the dot is followed by three digits and groups thousands; the comma before a
    // single digit is the decimal point, giving 1500.5 with 1 decimal. "0.125" is the exception to
    // the three-digit rule: a lone 0 cannot lead a thousands group, so the separator is a decimal
    // point.
    const Case cases[] = {
        {"1.500.000", 1500000.0},
        {"1,500,000", 1500000.0},
        {"1500000", 1500000.0},
        {"1.500", 1500.0},
        {"1,500", 1500.0},
        {"2,5", 2.5, 1},
        {"2.5", 2.5, 1},
        {"2,55", 2.55, 2},
        {"1.500,5", 1500.5, 1},
        {"1,500.5", 1500.5, 1},
        {"1.500.000,25", 1500000.25, 2},
        {"1,5000", 1.5, 4},
        {"0.125", 0.125, 3},
        {"0,5", 0.5, 1},
        {" -1.500 ", -1500.0},
        {"+2,5", 2.5, 1},
        {"1 500 000", 1500000.0},
        {"007", 7.0},
        {"1.500.5", std::nullopt},  // one kind of separator for thousands and decimals
        {"1,500,5", std::nullopt},
        {"1.000,000", std::nullopt},  // thousands of two kinds
        {"1,000.000", std::nullopt},
        {"1500.000", std::nullopt},  // a first group of four before thousands
        {"1.50.000", std::nullopt},
        {"01.500", std::nullopt},
        {"12.", std::nullopt},
        {".5", std::nullopt},
        {"1..5", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"2e6", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<numtext::Figure> figure = numtext::parse_figure(QString::fromLatin1(c.typed));
        // Compared before anything is dereferenced: a mismatch ends the test here, and past it a
        // case without a figure has nothing more to check.
        ASSERT_EQ(figure.has_value(), c.value.has_value());
        if (!figure) continue;
        EXPECT_EQ(figure->value, *c.value);
        EXPECT_EQ(figure->decimals, c.decimals);
    }
    // What money() shows reads back as the same figure.
    for (const double v : {0.0, 999.0, 1000.5, 123456789.25, 1e12})
        EXPECT_EQ(numtext::parse_figure(numtext::money(v, 2))->value, v) << v;
}

// The checked reading of an amount box: empty is 0, a refusal names what was
// typed.
TEST(NumText, ReadAmountRefusesWhatItCannotRead) {
    EXPECT_EQ(numtext::read_amount(QStringLiteral("1.000.000")), 1000000.0);
    EXPECT_EQ(numtext::read_amount(QStringLiteral(" ")), 0.0);
    // The maximum itself is still accepted; the refusals below start one đồng above it.
    EXPECT_EQ(numtext::read_amount(QStringLiteral("1,000,000,000,000")), 1e12);
    struct Refused {
        const char* typed;
        const char* message;
        double maximum = numtext::MAX_AMOUNT;
    };
    // Text that cannot be read is quoted as typed, but an amount over the maximum is shown
    // regrouped: "1.500" was understood as 1500 and appears as 1,500. The last case passes its own
    // maximum in place of the default.
    const Refused refused[] = {
        {"1.00.0",
         "Số tiền \"1.00.0\" không hợp lệ. Hãy nhập số đồng, không có phần lẻ; có thể ngăn cách hàng nghìn bằng dấu "
         "chấm hoặc dấu phẩy (ví dụ 1.000.000 hoặc 1,000,000)."},
        {"abc",
         "Số tiền \"abc\" không hợp lệ. Hãy nhập số đồng, không có phần lẻ; có thể ngăn cách hàng nghìn bằng dấu "
         "chấm hoặc dấu phẩy (ví dụ 1.000.000 hoặc 1,000,000)."},
        {"-1.000", "Số tiền \"-1.000\" không được âm."},
        {"1.000.000.000.001", "Số tiền 1,000,000,000,001 vượt quá mức tối đa 1,000,000,000,000."},
        {"1.500", "Số tiền 1,500 vượt quá mức tối đa 1,000.", 1000},
    };
    for (const Refused& r : refused) {
        try {
            numtext::read_amount(QString::fromLatin1(r.typed), r.maximum);
            // Reached when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << r.typed;
        } catch (const RefusalError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.message)) << r.typed;
        }
    }
}

// The program runs under the user's LC_NUMERIC (the application object sets
// it from the environment); a decimal comma there must change no text.
TEST(NumText, TextsIgnoreTheProcessLocale) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("de_DE.ISO-8859-1");
    // The locale is built into a temporary folder, so the test does not depend on what the machine
    // has installed. Where localedef is absent or fails, the result is not 0 and the test is
    // skipped.
    if (QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                           QStringLiteral("ISO-8859-1"), dir.filePath(name)}) != 0)
        GTEST_SKIP() << "localedef cannot build a locale here";
    // Set before setlocale(), because the C library looks up the locale's folder when the locale
    // is loaded.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    // Copied into a string, since a later setlocale() may overwrite the buffer the returned
    // pointer refers to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, name.toLatin1().constData()));
    // The results are gathered while the decimal comma is in force and compared after it is
    // undone. A conversion that followed the locale would write "2,5" for 2.5, or stop reading
    // "12.5" at the dot and return 12.
    const QStringList texts = {numtext::money(1234.5, 2), numtext::fixed(2.5, 1), numtext::g(1.25)};
    const std::optional<double> read = numtext::parse_number(QStringLiteral("12.5"));
    const double rounded = numtext::sql_round(1.005, 2);
    // The locale and LOCPATH belong to the whole process, so both are undone before the
    // comparisons; otherwise later tests would run under them.
    std::setlocale(LC_NUMERIC, before.c_str());
    qunsetenv("LOCPATH");
    EXPECT_EQ(texts, (QStringList{"1,234.50", "2.5", "1.25"}));
    EXPECT_EQ(read, 12.5);
    EXPECT_EQ(rounded, 1.01);
}

}  // namespace

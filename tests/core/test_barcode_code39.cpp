#include "core/barcode_code39.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSet>

namespace {

// The elements as modules of a 2:1 drawing (narrow = 1, wide = 2), bars as
// "1" and spaces as "0", the form in which Code 39 tables are printed.
QString modules(const QString& elements) {
    QString out;
    for (int i = 0; i < elements.size(); ++i) {
        const QChar m = (i % 2 == 0) ? QChar('1') : QChar('0');
        out += QString(elements.at(i) == QChar('W') ? 2 : 1, m);
    }
    return out;
}

TEST(Code39, KnownCharacterEncodings) {
    const struct {
        char c;
        const char* modules;
    } known[] = {
        {'*', "100101101101"}, {'0', "101001101101"}, {'1', "110100101011"}, {'9', "101100101101"},
        {'A', "110101001011"}, {'M', "110110101001"}, {'Z', "100110110101"}, {'-', "100101011011"},
        {'.', "110010101101"}, {' ', "100110101101"}, {'$', "100100100101"}, {'%', "101001001001"},
    };
    for (const auto& k : known) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(modules(barcode_code39::pattern(QChar(k.c))), QString::fromLatin1(k.modules));
    }
}

// The table follows from the structure of the symbology: ten patterns of the
// five bars (two wide) combined with the position of the one wide space;
// the four characters $ / + % have narrow bars and three wide spaces.
TEST(Code39, TableFollowsTheSymbologyStructure) {
    const char* bars[10] = {"WNNNW", "NWNNW", "WWNNN", "NNWNW", "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN", "NNWWN"};
    const struct {
        const char* chars;
        int wide_space;  // which of the four spaces is wide
    } groups[] = {{"1234567890", 1}, {"ABCDEFGHIJ", 2}, {"KLMNOPQRST", 3}, {"UVWXYZ-. *", 0}};
    for (const auto& g : groups) {
        for (int i = 0; i < 10; ++i) {
            QString expected;
            for (int e = 0; e < 9; ++e)
                expected += (e % 2 == 0) ? QChar(bars[i][e / 2]) : QChar(e / 2 == g.wide_space ? 'W' : 'N');
            EXPECT_EQ(barcode_code39::pattern(QChar(g.chars[i])), expected) << g.chars[i];
        }
    }
    const struct {
        char c;
        const char* spaces;
    } specials[] = {{'$', "WWWN"}, {'/', "WWNW"}, {'+', "WNWW"}, {'%', "NWWW"}};
    for (const auto& sp : specials) {
        QString expected;
        for (int e = 0; e < 9; ++e) expected += (e % 2 == 0) ? QChar('N') : QChar(sp.spaces[e / 2]);
        EXPECT_EQ(barcode_code39::pattern(QChar(sp.c)), expected) << sp.c;
    }
}

TEST(Code39, EveryPatternHasThreeWideElementsAndIsUnique) {
    const QString set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
    QSet<QString> seen;
    for (const QChar c : set) {
        const QString p = barcode_code39::pattern(c);
        ASSERT_EQ(p.size(), 9) << c.toLatin1();
        EXPECT_EQ(p.count(QChar('W')), 3) << c.toLatin1();
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), set.size());
    EXPECT_EQ(barcode_code39::pattern(QChar('a')), barcode_code39::pattern(QChar('A')));
    EXPECT_TRUE(barcode_code39::pattern(QChar('_')).isEmpty());
    EXPECT_TRUE(barcode_code39::pattern(QChar(0x0110)).isEmpty());  // Đ
}

TEST(Code39, WholeCodeAddsStartStopAndNarrowGaps) {
    const QString star = barcode_code39::pattern(QChar('*'));
    EXPECT_EQ(barcode_code39::encode("A1"), star + "N" + barcode_code39::pattern(QChar('A')) + "N" +
                                                barcode_code39::pattern(QChar('1')) + "N" + star);
    // lower case drawn as capitals; characters outside the set left out
    EXPECT_EQ(barcode_code39::encode("hh_01"), barcode_code39::encode("HH01"));
    EXPECT_EQ(barcode_code39::encode("Đ_"), star + "N" + star);
    EXPECT_EQ(barcode_code39::encode(""), star + "N" + star);
}

TEST(Code39, HtmlDrawsEveryElementAndEscapesTheLabel) {
    const QString html = barcode_code39::barcode_html("hh01", "HH01 - Bút <bi> & mực");
    const QString elements = barcode_code39::encode("HH01");
    const auto cells = QRegularExpression("<td width=\"(\\d+)\" bgcolor=\"(#[0-9a-f]+)\">").globalMatch(html);
    int i = 0;
    for (auto it = cells; it.hasNext(); ++i) {
        const auto m = it.next();
        ASSERT_LT(i, elements.size());
        EXPECT_EQ(m.captured(1).toInt(),
                  elements.at(i) == QChar('W') ? barcode_code39::WIDE_WIDTH : barcode_code39::NARROW_WIDTH);
        EXPECT_EQ(m.captured(2), i % 2 == 0 ? "#000000" : "#ffffff");
    }
    EXPECT_EQ(i, elements.size());
    EXPECT_TRUE(html.contains("HH01 - Bút &lt;bi&gt; &amp; mực"));
    EXPECT_TRUE(html.contains("monospace"));
    // without a label the code itself is shown, as stored
    EXPECT_TRUE(barcode_code39::barcode_html("hh01").contains(">hh01</td>"));
}

}  // namespace

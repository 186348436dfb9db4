/*
 * Checks that StripChars replaces each occurrence of one text in another, letter case ignored, in
 * a single pass that leaves inserted text alone, on short texts and on ones up to a megabyte.
 */
#include "database/TextRules.h"

#include <gtest/gtest.h>

TEST(StripChars, RemovesEveryOccurrence) {
    struct Case {
        const char *in, *find, *replacement, *out;
    } cases[] = {
        {"a|b||c|", "|", "", "abc"},          {"|", "|", "", ""}, {"no bars", "|", "", "no bars"},
        {"Lib LIB lib", "lib", "X", "X X X"}, // letter case ignored
        {"aaa", "a", "aa", "aaaaaa"},         // a replacement is never searched again
        {"abcabc", "bc", "", "aa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripChars(QString::fromUtf8(c.in), QString::fromUtf8(c.find),
                             QString::fromUtf8(c.replacement)),
                  QString::fromUtf8(c.out))
            << c.in;
}

TEST(StripChars, NoLimitOnPositions) {
    // 40000 is past 32767, the highest position a signed 16-bit number could hold.
    const QString longText = QString(40000, QLatin1Char('x')) + QStringLiteral("|y|");
    EXPECT_EQ(StripChars(longText, QStringLiteral("|"), {}),
              QString(40000, QLatin1Char('x')) + QLatin1Char('y'));
}

TEST(StripChars, MegabyteOfBars) {
    // 1 << 20 is 1048576 bars, so doubling each gives 2 << 20, or 2097152.
    const QString bars(1 << 20, QLatin1Char('|'));
    EXPECT_EQ(StripChars(bars, QStringLiteral("|"), {}), QString());
    // Each bar is replaced once: the inserted bars are not searched again.
    EXPECT_EQ(StripChars(bars, QStringLiteral("|"), QStringLiteral("||")),
              QString(2 << 20, QLatin1Char('|')));
}

#include "platform/JetLike.h"
#include "platform/AppError.h"

#include <gtest/gtest.h>

namespace {

struct LikeCase {
    const char16_t* pattern;
    const char16_t* text;
    bool matches;
};

void PrintTo(const LikeCase& c, std::ostream* os) {
    *os << '"' << QString::fromUtf16(c.pattern).toStdString() << "\" on \""
        << QString::fromUtf16(c.text).toStdString() << '"';
}

class JetLikeMatch : public ::testing::TestWithParam<LikeCase> {};

TEST_P(JetLikeMatch, MatchesLikeJet) {
    const LikeCase& c = GetParam();
    const JetPattern pattern = JetPattern::compile(QStringView(c.pattern));
    EXPECT_EQ(pattern.matches(QStringView(c.text)), c.matches);
}

const LikeCase likeCases[] = {
    // "*": any run, the empty one too, anywhere in the pattern.
    {u"*", u"", true},
    {u"*", u"anything", true},
    {u"Get*", u"GetWindowText", true},
    {u"Get*", u"xGetWindowText", false},
    {u"*Text", u"GetWindowText", true},
    {u"*Text", u"GetWindowTextA", false},
    {u"*Window*", u"GetWindowText", true},
    {u"*Window*", u"Window", true},
    {u"*Window*", u"Windo", false},
    {u"a*b*c", u"abc", true},
    {u"a*b*c", u"aXbYc", true},
    {u"a*b*c", u"aXcYb", false},
    {u"*ab", u"aab", true}, // the star must give back what it took
    {u"*aab", u"aaab", true},
    {u"a**b", u"ab", true},
    // "?": exactly one character.
    {u"?", u"", false},
    {u"?", u"x", true},
    {u"?", u"xy", false},
    {u"a?c", u"abc", true},
    {u"a?c", u"ac", false},
    {u"*?", u"", false},
    {u"*?", u"z", true},
    // "#": one decimal digit.
    {u"#", u"7", true},
    {u"#", u"x", false},
    {u"###", u"123", true},
    {u"###", u"12", false},
    {u"Win##", u"Win32", true},
    {u"Win##", u"WinNT", false},
    // Sets, ranges, negation.
    {u"[abc]", u"b", true},
    {u"[abc]", u"d", false},
    {u"[a-f]x", u"dx", true},
    {u"[a-f]x", u"gx", false},
    {u"[0-9][0-9]", u"42", true},
    {u"[a-cx-z]", u"y", true},
    {u"[a-cx-z]", u"m", false},
    {u"[!abc]", u"d", true},
    {u"[!abc]", u"a", false},
    {u"[!abc]", u"", false},
    {u"[!a-z]", u"5", true},
    {u"[!a-z]", u"Q", false},
    {u"[-a]", u"-", true},
    {u"[a-]", u"-", true},
    {u"[a-]", u"b", false},
    {u"[!-]", u"-", false},
    {u"[!-]", u"x", true},
    {u"[!]", u"!", true},
    {u"[!]", u"x", false},
    // Inside a bracket the wildcards are plain characters.
    {u"[*]", u"*", true},
    {u"[*]", u"x", false},
    {u"a[*]b", u"a*b", true},
    {u"a[*]b", u"aXb", false},
    {u"[?]", u"?", true},
    {u"[?]", u"x", false},
    {u"[#]", u"#", true},
    {u"[#]", u"1", false},
    {u"[[]", u"[", true},
    {u"]", u"]", true},
    // "[]" stands for the empty string.
    {u"a[]b", u"ab", true},
    {u"[]", u"", true},
    {u"[]", u"x", false},
    // Letter case is ignored, in plain letters and in sets, beyond ASCII too.
    {u"GETWINDOW*", u"getwindowtext", true},
    {u"getwindow*", u"GETWINDOWTEXT", true},
    {u"[A-C]", u"b", true},
    {u"[a-c]", u"B", true},
    {u"[!a-c]", u"B", false},
    {u"ÄRGER", u"ärger", true},
    {u"straße", u"STRASSE", false}, // simple folding only: one character is one
    {u"ΣΟΦΟΣ", u"σοφος", true},
    {u"ς", u"Σ", true},
    {u"\U00010400", u"\U00010428", true}, // Deseret letters, outside the BMP
    // A character outside the BMP is one character for "?".
    {u"?", u"\U0001F600", true},
    {u"a?b", u"a\U0001F600b", true},
    {u"??", u"\U0001F600", false},
    // Other punctuation is literal.
    {u"a.b", u"a.b", true},
    {u"a.b", u"axb", false},
    {u"100%", u"100%", true},
    {u"a_b", u"axb", false},
    {u"!a", u"!a", true},
    // Empty pattern and text.
    {u"", u"", true},
    {u"", u"x", false},
    {u"x", u"", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, JetLikeMatch, ::testing::ValuesIn(likeCases));

TEST(JetLike, UnclosedBracketIsAnInvalidPattern) {
    for (const char16_t* bad : {u"[", u"[abc", u"Get[a-", u"*[!", u"a]b[c"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        try {
            JetPattern::compile(QStringView(bad));
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::InvalidPattern);
            EXPECT_TRUE(e.description().contains(u'['));
        }
    }
}

TEST(JetLike, ManyStarsOnALongTextFinishQuickly) {
    // Exponential backtracking would not finish here.
    const QString text(2000, u'a');
    EXPECT_FALSE(JetPattern::compile(u"*a*a*a*a*a*a*a*a*a*a*b").matches(text));
    EXPECT_TRUE(JetPattern::compile(u"*a*a*a*a*a*a*a*a*a*a").matches(text));
    EXPECT_TRUE(JetPattern::compile(u"*a*a*a*a*a*a*a*a*a*a*b").matches(text + u'b'));
}

TEST(JetLike, CompiledPatternIsReusableAndCopyable) {
    const JetPattern pattern = JetPattern::compile(u"*api#");
    JetPattern copy = pattern;
    JetPattern moved = std::move(copy);
    EXPECT_TRUE(pattern.matches(u"win32API3"));
    EXPECT_TRUE(moved.matches(u"xapi9"));
    EXPECT_FALSE(moved.matches(u"api"));
    EXPECT_TRUE(JetPattern().matches(u""));
    EXPECT_FALSE(JetPattern().matches(u"x"));
}

} // namespace

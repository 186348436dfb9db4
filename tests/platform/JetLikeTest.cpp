/*
 * Tests JetPattern, which compiles a LIKE pattern and matches it against UTF-16 or UTF-8 text,
 * along with the folding, literal prefix and literal runs that go with it. The case table is run
 * through both readers, which must agree, and is used again to check that a matching text contains
 * the pattern's literal runs. Random patterns repeat both checks on a wider range, and long texts
 * with many stars guard the running time. Malformed UTF-8 and unclosed brackets have tests of
 * their own.
 */
#include "platform/core/JetLike.h"
#include "platform/core/AppError.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace {

// One row: the pattern, the text and whether the whole text must match. The pointers refer to
// string literals, which live as long as the program.
struct LikeCase {
    const char16_t* pattern;
    const char16_t* text;
    bool matches;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LikeCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const LikeCase& c, std::ostream* os) {
    *os << '"' << QString::fromUtf16(c.pattern).toStdString() << "\" on \""
        << QString::fromUtf16(c.text).toStdString() << '"';
}

class JetLikeMatch : public ::testing::TestWithParam<LikeCase> {};

// The length is passed along, so a NUL inside the text is an ordinary character and does not end
// it.
bool matchesUtf8(const JetPattern& pattern, const QByteArray& text) {
    return pattern.matchesUtf8(text.constData(), static_cast<size_t>(text.size()));
}

// Encodes well-formed text for the byte reader. Tests of malformed bytes call the QByteArray
// overload directly, since encoding from UTF-16 could not produce them.
bool matchesUtf8(const JetPattern& pattern, QStringView text) {
    return matchesUtf8(pattern, text.toUtf8());
}

TEST_P(JetLikeMatch, MatchesLikeJet) {
    const LikeCase& c = GetParam();
    const JetPattern pattern = JetPattern::compile(QStringView(c.pattern));
    EXPECT_EQ(pattern.matches(QStringView(c.text)), c.matches) << "UTF-16";
    EXPECT_EQ(matchesUtf8(pattern, QStringView(c.text)), c.matches) << "UTF-8";
}

// MatchingTextHoldsEveryRun walks this table too, so a row marked true must also suit literalRuns.
// Among the less obvious bracket rules, a hyphen at either end of a set is plain, and "[!]" is a
// set holding "!" rather than an empty negation. "[a-cx-z]" is two ranges side by side, so it
// takes "y" but not "m".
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

// The generated test names end in the row's index, so a row inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Cases, JetLikeMatch, ::testing::ValuesIn(likeCases));

TEST(JetLikeUtf8, EachStrayByteIsOneCharacter) {
    // The text is a QByteArray because a row may hold bytes that are not valid UTF-8, or a NUL.
    // Built from a plain literal it would stop at the NUL, hence the explicit length 3 for "a\0c".
    struct ByteCase {
        const char* pattern;
        QByteArray text;
        bool matches;
    };
    const ByteCase cases[] = {
        {"a?z", QByteArray("a\xFFz"), true},
        {"a??z", QByteArray("a\xFFz"), false},
        {"?", QByteArray("\x80"), true},   // a trailing byte without a lead
        {"??", QByteArray("\xC3"), false}, // a lead byte cut off at the end
        {"?", QByteArray("\xC3"), true},
        {"??", QByteArray("\xE2\x82"), true}, // a three-byte form cut short
        {"??x", QByteArray("\xE2\x82x"), true},
        {"??", QByteArray("\xC0\xAF"), true}, // overlong "/"
        {"/", QByteArray("\xC0\xAF"), false},
        {"????", QByteArray("\xF4\x90\x80\x80"), true}, // beyond U+10FFFF
        {"?", QByteArray("\xF0\x9F\x98\x80"), true},    // a well-formed emoji is one
        {"*z", QByteArray("\xF0\x9F\x98z"), true},
        {"???z", QByteArray("\xF0\x9F\x98z"), true},
        {"[!a]", QByteArray("\xFE"), true},
        {"#", QByteArray("\xFE"), false},
        {"a?c", QByteArray("a\0c", 3), true}, // SQLite text may hold a NUL
    };
    for (const ByteCase& c : cases) {
        // The text is shown in hex, as its bytes may not be printable.
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.text.toHex().toStdString());
        EXPECT_EQ(matchesUtf8(JetPattern::compile(QString::fromUtf8(c.pattern)), c.text),
                  c.matches);
    }
}

TEST(JetLikeUtf8, EncodedSurrogateIsOneCharacterLikeInUtf16) {
    // SQLite stores a lone UTF-16 surrogate in its three-byte form.
    const QString lone(QChar(char16_t(0xDC00)));
    // U+DC00 is 1101 110000 000000 in binary, which the three-byte form turns into ED B0 80. The
    // bytes are spelled out because QString::toUtf8 does not keep a lone surrogate.
    const QByteArray stored("\xED\xB0\x80");
    for (const QString& pattern : {QStringLiteral("?"), lone, QStringLiteral("*")}) {
        SCOPED_TRACE(pattern.toStdString());
        const JetPattern compiled = JetPattern::compile(pattern);
        EXPECT_TRUE(compiled.matches(lone));
        EXPECT_TRUE(matchesUtf8(compiled, stored));
    }
    EXPECT_FALSE(matchesUtf8(JetPattern::compile(u"??"), stored));
}

namespace {
// Wraps the output parameter of foldUtf8, starting from an empty string on each call.
std::string folded(const QByteArray& text) {
    std::string out;
    JetPattern::foldUtf8(text.constData(), size_t(text.size()), out);
    return out;
}
} // namespace

TEST(JetLikeFold, FoldsAsTheMatcherComparesAndOnceIsEnough) {
    EXPECT_EQ(folded("GetWindowTextA"), "getwindowtexta");
    // Folding goes character by character: the long s becomes "s", the Kelvin sign becomes "k",
    // and a capital sigma at the end of a word becomes "σ", not the final form "ς".
    EXPECT_EQ(folded(QStringLiteral("ſTRASSE ΟΔΟΣ \u212Aelvin").toUtf8()),
              QStringLiteral("strasse οδοσ kelvin").toUtf8().toStdString());
    // A stray byte is one character, U+FFFD, as the matcher reads it.
    EXPECT_EQ(folded(QByteArray("a\xFFz")), "a\xEF\xBF\xBDz");
    // Every character: a folded one folds to itself, and the matcher takes
    // a character for each one that folds the same.
    for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
        // Surrogates are not characters by themselves and would not survive the conversion to
        // UTF-8.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QByteArray one = QString::fromUcs4(&c, 1).toUtf8();
        const std::string once = folded(one);
        // A character that folds to itself is already stable under a second folding, so the
        // costlier checks below run just for those that change.
        if (once == one.toStdString())
            continue;
        // Folding must be idempotent: if a second pass changed the text, text folded once and text
        // folded twice would no longer compare equal.
        ASSERT_EQ(folded(QByteArray::fromStdString(once)), once) << std::hex << uint(c);
        const QString same = QString::fromStdString(once);
        // The pattern is the folded form and the text the original character, so the matcher has
        // to fold the text in the same way as foldUtf8.
        EXPECT_TRUE(JetPattern::compile(same).matches(QString::fromUcs4(&c, 1)))
            << std::hex << uint(c);
    }
}

TEST(JetLikeFold, SameCharactersAreThoseTheMatcherTakes) {
    // The list includes the character asked for and is in code point order: U+0053, U+0073,
    // U+017F. Asking for any member of the group has to give the same list, and a character
    // without variants gives just itself.
    EXPECT_EQ(JetPattern::sameCharacters(U's'), (std::vector<char32_t>{U'S', U's', U'ſ'}));
    EXPECT_EQ(JetPattern::sameCharacters(U'ſ'), (std::vector<char32_t>{U'S', U's', U'ſ'}));
    EXPECT_EQ(JetPattern::sameCharacters(U'1'), std::vector<char32_t>{U'1'});
    for (const char32_t c : {U'k', U'σ', U'é', U'İ'})
        for (const char32_t same : JetPattern::sameCharacters(c))
            EXPECT_TRUE(
                JetPattern::compile(QString::fromUcs4(&c, 1)).matches(QString::fromUcs4(&same, 1)))
                << std::hex << uint(c) << " " << uint(same);
}

TEST(JetLike, LiteralPrefixEndsAtTheFirstWildcard) {
    EXPECT_EQ(JetPattern::literalPrefix(u"GetTick*"), QStringLiteral("GetTick"));
    // A bracket around a single character is literal, so the prefix runs through "[G]" and "et"
    // and stops at "?".
    EXPECT_EQ(JetPattern::literalPrefix(u"[G]et?ick*"), QStringLiteral("Get"));
    EXPECT_EQ(JetPattern::literalPrefix(u"*Tick"), QString());
    EXPECT_EQ(JetPattern::literalPrefix(u"#1"), QString());
}

// There is no table of expected results here. The UTF-16 answer serves as the reference for the
// UTF-8 one, and the literal runs give a condition that each match has to meet.
TEST(JetLike, GeneratedCasesAgreeAndHoldTheirRuns) {
    // Short patterns and texts over a small alphabet, where stars, sets and
    // case meet often. A pattern that matches leaves its literal runs in the
    // text.
    const QStringList patternParts = {
        QStringLiteral("a"),      QStringLiteral("B"),   QStringLiteral("\u00e4"),
        QStringLiteral("\u00c4"), QStringLiteral("*"),   QStringLiteral("*"),
        QStringLiteral("?"),      QStringLiteral("#"),   QStringLiteral("[ab]"),
        QStringLiteral("[!a]"),   QStringLiteral("[*]"), QStringLiteral("[a-c]"),
        QStringLiteral("1")};
    const QStringList textParts = {
        QStringLiteral("a"), QStringLiteral("A"),      QStringLiteral("b"),
        QStringLiteral("B"), QStringLiteral("\u00e4"), QStringLiteral("\u00c4"),
        QStringLiteral("1"), QStringLiteral("*"),      QStringLiteral("c")};
    // The fixed seed makes a failure repeatable. The engine's sequence is set by the standard but
    // the distribution's is not, so another standard library may draw other cases.
    std::mt19937 random(20240611);
    // Joins count parts drawn at random. The distribution includes both ends, hence the size less
    // one. A part listed twice is drawn twice as often, as "*" is among the pattern parts.
    auto pick = [&random](const QStringList& parts, int count) {
        QString out;
        std::uniform_int_distribution<int> which(0, int(parts.size()) - 1);
        for (int k = 0; k < count; ++k)
            out += parts[which(random)];
        return out;
    };
    // Counts parts, not characters, from 0 to 6 inclusive: "[a-c]" is one part of five characters.
    // Zero brings in empty patterns and texts.
    std::uniform_int_distribution<int> length(0, 6);
    int matched = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString pattern = pick(patternParts, length(random));
        const QString text = pick(textParts, length(random));
        SCOPED_TRACE((pattern + QStringLiteral(" on ") + text).toStdString());
        const JetPattern compiled = JetPattern::compile(pattern);
        const bool utf16 = compiled.matches(text);
        // ASSERT ends the test at the first disagreement, where EXPECT could report thousands.
        ASSERT_EQ(matchesUtf8(compiled, text), utf16);
        if (!utf16)
            continue;
        ++matched;
        // A text that does not match may lack the runs, so the rounds that fail to match were
        // skipped above. Both sides are folded because literalRuns keeps the pattern's own letter
        // case.
        for (const QString& run : JetPattern::literalRuns(pattern))
            ASSERT_TRUE(text.toCaseFolded().contains(run.toCaseFolded())) << run.toStdString();
    }
    // Enough of them match for the runs to be put to the test.
    EXPECT_GT(matched, 1000);
}

TEST(JetLike, ManyStarsOnAMegabyteFinish) {
    // 500 stars: exponential or repeated backtracking would not finish.
    QString manyStars;
    for (int k = 0; k < 500; ++k)
        manyStars += QStringLiteral("*a");
    // The text holds nothing but "a", so each star finds its "a" and the match fails only at the
    // final "b". That is the costly case for a matcher that goes back to try earlier stars again.
    const JetPattern failing = JetPattern::compile(manyStars + QStringLiteral("*b"));
    const JetPattern passing = JetPattern::compile(manyStars + QStringLiteral("*"));
    // 1 << 20 is 1,048,576 letters, one byte each in UTF-8. The wide text has half as many letters
    // at two bytes, so both come to the same number of bytes.
    const QString ascii(1 << 20, u'a');
    const QString wide(1 << 19, u'\u00e4'); // two bytes each in UTF-8
    // The pattern has the capital letter and the text the small one, so each comparison needs case
    // folding outside ASCII. QString::replace changes its object, hence the copy.
    const JetPattern failingWide =
        JetPattern::compile(QString(manyStars).replace(u'a', u'\u00c4') + QStringLiteral("*b"));

    EXPECT_FALSE(failing.matches(ascii));
    EXPECT_FALSE(matchesUtf8(failing, ascii));
    EXPECT_TRUE(passing.matches(ascii));
    EXPECT_TRUE(matchesUtf8(passing, ascii));
    // One "b" at the end turns the failing pattern into a match, which shows that the missing
    // letter alone caused the failure.
    EXPECT_TRUE(failing.matches(ascii + u'b'));
    EXPECT_TRUE(matchesUtf8(failing, ascii + u'b'));
    EXPECT_FALSE(failingWide.matches(wide));
    EXPECT_FALSE(matchesUtf8(failingWide, wide));
    EXPECT_TRUE(matchesUtf8(failingWide, wide + u'B'));
}

// A pattern and the literal runs expected from it, in order and with their letter case unchanged.
struct RunsCase {
    const char16_t* pattern;
    std::vector<QString> runs;
};

// Prints the pattern alone; a failed comparison prints the runs itself.
void PrintTo(const RunsCase& c, std::ostream* os) {
    *os << '"' << QString::fromUtf16(c.pattern).toStdString() << '"';
}

class JetLikeRuns : public ::testing::TestWithParam<RunsCase> {};

TEST_P(JetLikeRuns, SplitsAtEveryWildcard) {
    EXPECT_EQ(JetPattern::literalRuns(QStringView(GetParam().pattern)), GetParam().runs);
}

// No run is ever empty: "?#*" gives an empty list, not three empty strings. Neighbouring literals
// join even across brackets, so "[?][#][!]" is the one run "?#!". A set such as "[ab]" splits,
// because neither letter is certain to be in the text.
const RunsCase runsCases[] = {
    {u"", {}},
    {u"*", {}},
    {u"?#*", {}},
    {u"GetWindowText", {QStringLiteral("GetWindowText")}},
    {u"*cancel*", {QStringLiteral("cancel")}},
    {u"Get*Text", {QStringLiteral("Get"), QStringLiteral("Text")}},
    {u"Win##A", {QStringLiteral("Win"), QStringLiteral("A")}},
    {u"a?b#c*d",
     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
    {u"a[*]b", {QStringLiteral("a*b")}}, // a single bracketed character is plain
    {u"[?][#][!]", {QStringLiteral("?#!")}},
    {u"x[ab]y", {QStringLiteral("x"), QStringLiteral("y")}},
    {u"x[!a]y", {QStringLiteral("x"), QStringLiteral("y")}},
    {u"x[a-c]y", {QStringLiteral("x"), QStringLiteral("y")}},
    {u"a[]b", {QStringLiteral("ab")}},           // "[]" is nothing at all
    {u"100%.dll", {QStringLiteral("100%.dll")}}, // other punctuation is plain
    {u"ÄRGER*\U00010400", {QStringLiteral("ÄRGER"), QStringLiteral("\U00010400")}},
};

INSTANTIATE_TEST_SUITE_P(Cases, JetLikeRuns, ::testing::ValuesIn(runsCases));

// A caller may use the runs to rule texts out before matching, which holds only if no matching
// text lacks one of them.
TEST(JetLike, MatchingTextHoldsEveryRun) {
    for (const LikeCase& c : likeCases) {
        if (!c.matches)
            continue;
        SCOPED_TRACE(::testing::PrintToString(c));
        // Folding both sides is needed for rows such as "GETWINDOW*" on "getwindowtext", where the
        // run and the text differ in case.
        const QString text = QString::fromUtf16(c.text).toCaseFolded();
        for (const QString& run : JetPattern::literalRuns(QStringView(c.pattern)))
            EXPECT_TRUE(text.contains(run.toCaseFolded())) << run.toStdString();
    }
}

TEST(JetLike, RunsOfAnInvalidPatternThrow) {
    // The literal "abc" before the open bracket is not returned as a partial result.
    EXPECT_THROW(JetPattern::literalRuns(u"abc[d"), AppError);
}

TEST(JetLike, UnclosedBracketIsAnInvalidPattern) {
    // In "a]b[c" the "]" comes before the bracket, so it is a plain character and closes nothing.
    for (const char16_t* bad : {u"[", u"[abc", u"Get[a-", u"*[!", u"a]b[c"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        // A try block instead of EXPECT_THROW, because the error's number and description are
        // checked too. ADD_FAILURE does not throw, so the remaining patterns are still tried.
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
    // Ten letters can be picked from 2000 in more than 10^26 ways, and none of them leads to a
    // "b".
    EXPECT_FALSE(JetPattern::compile(u"*a*a*a*a*a*a*a*a*a*a*b").matches(text));
    // There is no star at the end, so the last "a" of the pattern has to fall on the last letter
    // of the text.
    EXPECT_TRUE(JetPattern::compile(u"*a*a*a*a*a*a*a*a*a*a").matches(text));
    EXPECT_TRUE(JetPattern::compile(u"*a*a*a*a*a*a*a*a*a*a*b").matches(text + u'b'));
}

TEST(JetLike, CompiledPatternIsReusableAndCopyable) {
    const JetPattern pattern = JetPattern::compile(u"*api#");
    JetPattern copy = pattern;
    // The original is matched after its copy has been moved from, so it must not depend on
    // anything the move takes away.
    JetPattern moved = std::move(copy);
    // The star takes "win32", "api" matches "API" without regard to case, and "#" takes the "3".
    // Plain "api" fails below because no digit is left for "#".
    EXPECT_TRUE(pattern.matches(u"win32API3"));
    EXPECT_TRUE(moved.matches(u"xapi9"));
    EXPECT_FALSE(moved.matches(u"api"));
    // A default-constructed pattern behaves like the empty pattern: it matches the empty text and
    // nothing longer.
    EXPECT_TRUE(JetPattern().matches(u""));
    EXPECT_FALSE(JetPattern().matches(u"x"));
}

} // namespace

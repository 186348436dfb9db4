/*
 * Checks how a line of VBA is cut into tokens, how those tokens group into statements, and when a
 * line runs on into the next. The token cases go through a helper that prints the result of
 * vbaTokens as one string, so a case is a source line beside its expected print. The statement
 * test works on ranges instead, which index into the vector that vbaTokens returned and mean
 * nothing without it.
 */
#include "convert/VbaTokens.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
// Each token as KIND:text (a word's type character after it), joined by spaces.
QString shown(const QString& line) {
    QStringList parts;
    for (const VbaToken& token : vbaTokens(line)) {
        const char* kind = token.kind == VbaToken::Kind::Word     ? "W"
                           : token.kind == VbaToken::Kind::Number ? "N"
                           : token.kind == VbaToken::Kind::String ? "S"
                           : token.kind == VbaToken::Kind::Punct  ? "P"
                                                                  : "C";
        // Words and punctuation print their stored text, but strings, numbers and comments are cut
        // from the source line by position and length. Those cases therefore also check at and
        // length, and keep the quotes and type characters: &HFF& prints whole.
        const QString text =
            token.kind == VbaToken::Kind::Word || token.kind == VbaToken::Kind::Punct
                ? token.text + (token.suffix.isNull() ? QString() : QString(token.suffix))
                : line.mid(token.at, token.length);
        parts << QLatin1String(kind) + u':' + text;
    }
    return parts.join(u' ');
}

// In the expected text the first colon ends the kind, so P:: is a colon and P::= is the single
// token := of a named argument.
TEST(VbaTokens, LinesSplitIntoWordsStringsNumbersAndTheComment) {
    const struct {
        const char* why;
        const char* line;
        const char* tokens;
    } cases[] = {
        {"a declaration with type characters", "Dim h&, s$ ' the handle",
         "W:Dim W:h& P:, W:s$ C:' the handle"},
        {"a string holds quotes, a comment and a colon", "x = \"it's \"\"here\"\": 'no'\" & y",
         "W:x P:= S:\"it's \"\"here\"\": 'no'\" P:& W:y"},
        {"hex and octal numbers with their type characters", "n = &HFF& + &O17 + 1.5E3",
         "W:n P:= N:&HFF& P:+ N:&O17 P:+ N:1.5E3"},
        {"& joins strings where a name follows without a space", "s = a&b", "W:s P:= W:a P:& W:b"},
        {"Rem starts a comment only where a statement starts", "Remark = 1: Rem a note: not code",
         "W:Remark P:= N:1 P:: C:Rem a note: not code"},
        {"a continued line is white space", "Call Foo(a, _\n    b)",
         "W:Call W:Foo P:( W:a P:, W:b P:)"},
        {"an underscore inside a name is the name's", "my_var = 1", "W:my_var P:= N:1"},
        {"a named argument", "Foo x:=1", "W:Foo W:x P::= N:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(QString::fromLatin1(c.line)), QString::fromLatin1(c.tokens)) << c.why;
}

TEST(VbaTokens, StatementsSplitAtColonsOutsideStrings) {
    const std::vector<VbaToken> tokens =
        vbaTokens(QStringLiteral("a = \"x:y\": Foo b:=1: c = 2 ' d: e"));
    // The colon inside the string and the one in := split nothing, and the last statement counts
    // c, = and 2 without the comment after them.
    const std::vector<TokenRange> statements = vbaStatements(tokens);
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0].size(), 3u);
    EXPECT_TRUE(tokens[statements[1].begin].is("Foo"));
    EXPECT_EQ(statements[1].size(), 4u);
    EXPECT_TRUE(tokens[statements[2].begin].is("c"));
    EXPECT_EQ(statements[2].size(), 3u);
}

TEST(VbaTokens, ALineContinuesOnlyAfterASpaceAndAnUnderscore) {
    EXPECT_TRUE(continuesLine(QStringLiteral("Declare Function F Lib \"k\" _")));
    // Blanks after the underscore do not stop the continuation.
    EXPECT_TRUE(continuesLine(QStringLiteral("    (ByVal a As Long) _  ")));
    EXPECT_TRUE(continuesLine(QStringLiteral("_")));
    EXPECT_FALSE(continuesLine(QStringLiteral("x = my_")));
    EXPECT_FALSE(continuesLine(QStringLiteral("x = 1")));
}
} // namespace

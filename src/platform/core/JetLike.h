#pragma once

// Jet's LIKE: "*" any run, "?" one character, "#" one digit, "[abc]", "[a-z]",
// "[!abc]"; letter case ignored. A bracket makes every character in it
// literal, so "[*]" matches an asterisk.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <vector>

class JetPattern {
public:
    // Matches the empty text only.
    JetPattern();
    ~JetPattern();
    JetPattern(const JetPattern&);
    JetPattern(JetPattern&&) noexcept;
    JetPattern& operator=(const JetPattern&);
    JetPattern& operator=(JetPattern&&) noexcept;

    // Throws AppError(ErrNo::InvalidPattern) for a malformed pattern (an
    // unclosed "[").
    static JetPattern compile(QStringView pattern);

    bool matches(QStringView text) const;

    // The same match on UTF-8 as SQLite stores it. A byte that does not
    // belong to a well-formed sequence is one character of its own.
    bool matchesUtf8(const char* text, size_t bytes) const;

    // The longest runs of plain characters in the pattern, as written; a
    // one-character bracket such as "[*]" is plain. Every text the pattern
    // matches contains each run, ignoring case, so an index can rule out the
    // rest. Throws like compile().
    static std::vector<QString> literalRuns(QStringView pattern);

    // The plain characters before the pattern's first wildcard, as written;
    // every text the pattern matches starts with them, ignoring case. Throws
    // like compile().
    static QString literalPrefix(QStringView pattern);

    // The UTF-8 text with every character folded as the matcher folds it; a
    // byte outside a well-formed sequence becomes U+FFFD, as the matcher
    // reads it. A run of plain characters matches a text exactly when its
    // folded form is in the text's folded form, so an index of folded text
    // finds every text a pattern can match.
    static void foldUtf8(const char* text, size_t bytes, std::string& folded);

    // Every character the matcher takes for c, c among them, in code order.
    static std::vector<char32_t> sameCharacters(char32_t c);

private:
    struct Token;
    std::vector<Token> tokens_;

    template <typename Text> bool matchesText(const Text& text) const;
};

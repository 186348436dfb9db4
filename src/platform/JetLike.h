#pragma once

// Jet's LIKE: "*" any run, "?" one character, "#" one digit, "[abc]", "[a-z]",
// "[!abc]"; letter case ignored. A bracket makes every character in it
// literal, so "[*]" matches an asterisk.

#include <QString>
#include <QStringView>
#include <cstddef>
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

private:
    struct Token;
    std::vector<Token> tokens_;

    template <typename Text> bool matchesText(const Text& text) const;
};

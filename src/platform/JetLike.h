#pragma once

// Jet's LIKE: "*" any run, "?" one character, "#" one digit, "[abc]", "[a-z]",
// "[!abc]"; letter case ignored. A bracket makes every character in it
// literal, so "[*]" matches an asterisk.

#include <QString>
#include <QStringView>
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

private:
    struct Token;
    std::vector<Token> tokens_;
};

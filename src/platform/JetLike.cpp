#include "platform/JetLike.h"

#include "platform/AppError.h"

#include <QChar>

namespace {

// Simple (one-to-one) Unicode case folding; most text is ASCII.
inline char32_t fold(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return QChar::toCaseFolded(c);
}

// Reads the code point at i and moves i past it. A lone surrogate counts as
// one character of its own.
inline char32_t nextCodePoint(const char16_t* s, qsizetype n, qsizetype& i) {
    const char16_t u = s[i++];
    if (QChar::isHighSurrogate(u) && i < n && QChar::isLowSurrogate(s[i]))
        return QChar::surrogateToUcs4(u, s[i++]);
    return u;
}

struct Range {
    char32_t lo, hi;             // as written
    char32_t foldedLo, foldedHi; // so that [a-z] also takes "Q"
};

} // namespace

struct JetPattern::Token {
    enum Kind : unsigned char { Char, AnyChar, Digit, AnyRun, Set };

    Kind kind = Char;
    bool negated = false;
    char32_t ch = 0; // Char: folded
    std::vector<Range> ranges;

    bool takes(char32_t c) const {
        switch (kind) {
        case Char:
            return fold(c) == ch;
        case AnyChar:
            return true;
        case Digit:
            return c >= '0' && c <= '9';
        case Set: {
            const char32_t f = fold(c);
            bool in = false;
            for (const Range& r : ranges) {
                if ((c >= r.lo && c <= r.hi) || (f >= r.foldedLo && f <= r.foldedHi)) {
                    in = true;
                    break;
                }
            }
            return in != negated;
        }
        case AnyRun:
            break;
        }
        return false;
    }
};

JetPattern::JetPattern() = default;
JetPattern::~JetPattern() = default;
JetPattern::JetPattern(const JetPattern&) = default;
JetPattern::JetPattern(JetPattern&&) noexcept = default;
JetPattern& JetPattern::operator=(const JetPattern&) = default;
JetPattern& JetPattern::operator=(JetPattern&&) noexcept = default;

JetPattern JetPattern::compile(QStringView pattern) {
    const char16_t* p = pattern.utf16();
    const qsizetype n = pattern.size();
    JetPattern result;
    auto& tokens = result.tokens_;
    tokens.reserve(static_cast<size_t>(n));

    qsizetype i = 0;
    while (i < n) {
        const char32_t c = nextCodePoint(p, n, i);
        Token tok;
        if (c == '*') {
            // "**" is the same as "*", and one star keeps the matcher simple.
            if (!tokens.empty() && tokens.back().kind == Token::AnyRun)
                continue;
            tok.kind = Token::AnyRun;
        } else if (c == '?') {
            tok.kind = Token::AnyChar;
        } else if (c == '#') {
            tok.kind = Token::Digit;
        } else if (c == '[') {
            std::vector<char32_t> items;
            bool closed = false;
            while (i < n) {
                const char32_t b = nextCodePoint(p, n, i);
                if (b == ']') {
                    closed = true;
                    break;
                }
                items.push_back(b);
            }
            if (!closed)
                throw AppError(ErrNo::InvalidPattern,
                               QStringLiteral("Invalid pattern string: a '[' in the LIKE pattern "
                                              "is not closed."));
            // Jet reads "[]" as the empty string.
            if (items.empty())
                continue;
            size_t k = 0;
            // "[!]" has nothing to negate; it stands for the "!" itself.
            if (items[0] == '!' && items.size() > 1) {
                tok.negated = true;
                k = 1;
            }
            tok.kind = Token::Set;
            while (k < items.size()) {
                char32_t lo = items[k];
                char32_t hi = lo;
                // A "-" first or last in the bracket is itself.
                if (k + 2 < items.size() && items[k + 1] == '-') {
                    hi = items[k + 2];
                    k += 3;
                } else {
                    k += 1;
                }
                tok.ranges.push_back({lo, hi, fold(lo), fold(hi)});
            }
        } else {
            tok.kind = Token::Char;
            tok.ch = fold(c);
        }
        tokens.push_back(std::move(tok));
    }
    tokens.shrink_to_fit();
    return result;
}

bool JetPattern::matches(QStringView text) const {
    // Greedy matching with one backtrack point at the latest "*": on a
    // mismatch the star takes one more character. Quadratic at worst, no
    // exponential blow-up on patterns with many stars.
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    const size_t count = tokens_.size();
    constexpr size_t noStar = static_cast<size_t>(-1);

    size_t t = 0;
    qsizetype i = 0;
    size_t starT = noStar;
    qsizetype starI = 0;
    for (;;) {
        if (t < count) {
            const Token& tok = tokens_[t];
            if (tok.kind == Token::AnyRun) {
                if (t + 1 == count)
                    return true;
                starT = ++t;
                starI = i;
                continue;
            }
            if (i < n) {
                qsizetype j = i;
                if (tok.takes(nextCodePoint(s, n, j))) {
                    ++t;
                    i = j;
                    continue;
                }
            }
        } else if (i == n) {
            return true;
        }
        if (starT == noStar || starI >= n)
            return false;
        nextCodePoint(s, n, starI);
        i = starI;
        t = starT;
    }
}

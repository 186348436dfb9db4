#include "platform/core/JetLike.h"

#include "platform/core/AppError.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace {

constexpr auto asciiFolds = [] {
    std::array<char32_t, 0x80> table{};
    for (char32_t c = 0; c < 0x80; ++c)
        table[c] = (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return table;
}();

// Simple (one-to-one) Unicode case folding; most text is ASCII.
inline char32_t fold(char32_t c) {
    if (c < 0x80)
        return asciiFolds[c];
    return QChar::toCaseFolded(c);
}

class Utf16Text {
public:
    explicit Utf16Text(QStringView text)
        : units_(text.utf16()), size_(static_cast<size_t>(text.size())) {}

    size_t size() const { return size_; }

    // Reads the code point at i and moves i past it. A lone surrogate counts
    // as one character of its own.
    char32_t next(size_t& i) const {
        const char16_t u = units_[i++];
        if (QChar::isHighSurrogate(u) && i < size_ && QChar::isLowSurrogate(units_[i]))
            return QChar::surrogateToUcs4(u, units_[i++]);
        return u;
    }

private:
    const char16_t* units_;
    size_t size_;
};

class Utf8Text {
public:
    Utf8Text(const char* text, size_t bytes)
        : bytes_(reinterpret_cast<const unsigned char*>(text)), size_(bytes) {}

    size_t size() const { return size_; }

    char32_t next(size_t& i) const {
        const unsigned char lead = bytes_[i];
        if (lead < 0x80) {
            ++i;
            return lead;
        }
        return decodeSequence(i);
    }

private:
    const unsigned char* bytes_;
    size_t size_;

    // The well-formed sequences of Unicode's table 3-7, except that an
    // encoded surrogate is taken: SQLite writes a lone UTF-16 surrogate that
    // way, and the UTF-16 view counts it as one character too.
    char32_t decodeSequence(size_t& i) const {
        const unsigned char lead = bytes_[i];
        size_t trailing = 0;
        char32_t code = 0;
        // The first trailing byte's range rules out overlong forms and code
        // points beyond U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            ++i;
            return QChar::ReplacementCharacter;
        }
        if (size_ - i <= trailing) {
            ++i;
            return QChar::ReplacementCharacter;
        }
        for (size_t k = 1; k <= trailing; ++k) {
            const unsigned char b = bytes_[i + k];
            if (b < low || b > high) {
                ++i;
                return QChar::ReplacementCharacter;
            }
            code = (code << 6) | (b & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        i += trailing + 1;
        return code;
    }
};

struct Range {
    char32_t lo, hi;             // as written
    char32_t foldedLo, foldedHi; // so that [a-z] also takes "Q"
};

} // namespace

struct JetPattern::Token {
    enum Kind : unsigned char { Char, AnyChar, Digit, AnyRun, Set };

    Kind kind = Char;
    bool negated = false;
    char32_t ch = 0;      // Char: folded
    char32_t written = 0; // Char: as written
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

    // A plain character, or a bracket that holds just one character: both
    // take exactly that character in either case.
    bool isLiteral() const {
        return kind == Char ||
               (kind == Set && !negated && ranges.size() == 1 && ranges[0].lo == ranges[0].hi);
    }
    char32_t literal() const { return kind == Char ? written : ranges[0].lo; }
};

JetPattern::JetPattern() = default;
JetPattern::~JetPattern() = default;
JetPattern::JetPattern(const JetPattern&) = default;
JetPattern::JetPattern(JetPattern&&) noexcept = default;
JetPattern& JetPattern::operator=(const JetPattern&) = default;
JetPattern& JetPattern::operator=(JetPattern&&) noexcept = default;

JetPattern JetPattern::compile(QStringView pattern) {
    const Utf16Text p(pattern);
    const size_t n = p.size();
    JetPattern result;
    auto& tokens = result.tokens_;
    tokens.reserve(n);

    size_t i = 0;
    while (i < n) {
        const char32_t c = p.next(i);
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
                const char32_t b = p.next(i);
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
            tok.written = c;
        }
        tokens.push_back(std::move(tok));
    }
    tokens.shrink_to_fit();
    return result;
}

template <typename Text> bool JetPattern::matchesText(const Text& text) const {
    // Greedy matching with one backtrack point at the latest "*": on a
    // mismatch that star takes one more character and the tokens after it
    // start again. What the earlier stars took never needs to change, so the
    // work is bounded by the text's length times the pattern's.
    const size_t n = text.size();
    const size_t count = tokens_.size();
    constexpr size_t noStar = static_cast<size_t>(-1);

    size_t t = 0;
    size_t i = 0;
    size_t starT = noStar;
    size_t starI = 0;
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
                size_t j = i;
                if (tok.takes(text.next(j))) {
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
        text.next(starI);
        // Most patterns are "*text*": pass over what cannot start the text
        // in a tight loop before trying again.
        const Token& first = tokens_[starT];
        while (starI < n) {
            size_t j = starI;
            if (first.takes(text.next(j)))
                break;
            starI = j;
        }
        i = starI;
        t = starT;
    }
}

bool JetPattern::matches(QStringView text) const {
    return matchesText(Utf16Text(text));
}

bool JetPattern::matchesUtf8(const char* text, size_t bytes) const {
    return matchesText(Utf8Text(text, bytes));
}

std::vector<QString> JetPattern::literalRuns(QStringView pattern) {
    std::vector<QString> runs;
    QString run;
    // "[]" leaves no token behind, so the characters around it stay one run.
    for (const Token& tok : compile(pattern).tokens_) {
        if (tok.isLiteral()) {
            run.append(QChar::fromUcs4(tok.literal()));
        } else if (!run.isEmpty()) {
            runs.push_back(std::exchange(run, QString()));
        }
    }
    if (!run.isEmpty())
        runs.push_back(std::move(run));
    return runs;
}

QString JetPattern::literalPrefix(QStringView pattern) {
    QString prefix;
    for (const Token& tok : compile(pattern).tokens_) {
        if (!tok.isLiteral())
            break;
        prefix.append(QChar::fromUcs4(tok.literal()));
    }
    return prefix;
}

namespace {
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}
} // namespace

void JetPattern::foldUtf8(const char* text, size_t bytes, std::string& folded) {
    folded.clear();
    folded.reserve(bytes);
    const Utf8Text source(text, bytes);
    size_t i = 0;
    while (i < bytes) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            folded.push_back(static_cast<char>(asciiFolds[lead]));
            ++i;
            continue;
        }
        appendUtf8(folded, fold(source.next(i)));
    }
}

std::vector<char32_t> JetPattern::sameCharacters(char32_t c) {
    // Few characters fold to another one; they are found once, by trying
    // every code point.
    static const auto foldedFrom = [] {
        std::unordered_map<char32_t, std::vector<char32_t>> map;
        for (char32_t code = 0; code <= QChar::LastValidCodePoint; ++code) {
            const char32_t f = fold(code);
            if (f != code)
                map[f].push_back(code);
        }
        return map;
    }();
    const char32_t f = fold(c);
    std::vector<char32_t> same;
    if (fold(f) == f)
        same.push_back(f);
    if (const auto it = foldedFrom.find(f); it != foldedFrom.end())
        same.insert(same.end(), it->second.begin(), it->second.end());
    std::sort(same.begin(), same.end());
    return same;
}

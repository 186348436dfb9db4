/*
 * Cuts a logical VBA line into tokens in one forward pass, then groups the tokens into statements.
 * Tokens carry positions in the original text, so a caller can go back from a token to the
 * characters it covers. vbaStatements returns index ranges into the list vbaTokens made, so that
 * list must be kept beside the ranges. continuesLine works on a physical line instead, before
 * lines are joined.
 */
#include "convert/VbaTokens.h"

namespace {
// An underscore cannot start a word, so one met between tokens is either a continuation or
// punctuation.
bool isWordStart(QChar c) {
    return c.isLetter();
}

bool isWordPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isTypeCharacter(QChar c) {
    return QStringView(u"&%!#@$^").contains(c);
}

// "_" ending a physical line: white space, as the line break after it.
bool isContinuation(const QString& text, qsizetype i) {
    if (text[i] != QLatin1Char('_'))
        return false;
    qsizetype next = i + 1;
    while (next < text.size() &&
           (text[next] == QLatin1Char(' ') || text[next] == QLatin1Char('\t')))
        ++next;
    return next == text.size() || text[next] == QLatin1Char('\n');
}
} // namespace

bool VbaToken::is(const char* word) const {
    return kind == Kind::Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// ":=" is one token of two characters and fails the size test, which keeps a named argument from
// splitting a statement.
bool VbaToken::isPunct(char mark) const {
    return kind == Kind::Punct && text.size() == 1 && text[0] == QLatin1Char(mark);
}

std::vector<VbaToken> vbaTokens(const QString& text) {
    std::vector<VbaToken> tokens;
    bool statementStart = true;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = text[i];
        if (c.isSpace() || isContinuation(text, i)) {
            ++i;
            continue;
        }
        VbaToken token;
        token.at = i;
        if (c == QLatin1Char('\'')) {
            token.kind = VbaToken::Kind::Comment;
            i = size;
        } else if (c == QLatin1Char('"')) {
            token.kind = VbaToken::Kind::String;
            // A doubled quote belongs to the literal: in "a""b" the pair at 2 and 3 is stepped
            // over and the token ends after the quote at 5, length 6. An unclosed literal stops
            // before the line break or at the end of the text.
            for (++i; i < size; ++i) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < size && text[i + 1] == QLatin1Char('"')) {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == QLatin1Char('\n'))
                    break;
            }
        } else if (isWordStart(c)) {
            token.kind = VbaToken::Kind::Word;
            while (i < size && isWordPart(text[i]))
                ++i;
            token.text = text.mid(token.at, i - token.at);
            if (statementStart && token.is("Rem")) {
                token.kind = VbaToken::Kind::Comment;
                token.text.clear();
                i = size;
            } else if (i < size && isTypeCharacter(text[i]) &&
                       !(i + 1 < size && isWordPart(text[i + 1]) && text[i] == QLatin1Char('&'))) {
                // "h&" is a Long's name; "a&b" joins strings.
                token.suffix = text[i];
                ++i;
            }
        } else if (c.isDigit() || (c == QLatin1Char('&') && i + 1 < size &&
                                   QStringView(u"HhOo").contains(text[i + 1]))) {
            // A closing type character, as in &HFF&, stays in a number's text, unlike a word's
            // suffix.
            token.kind = VbaToken::Kind::Number;
            ++i;
            while (i < size && (isWordPart(text[i]) || text[i] == QLatin1Char('.')))
                ++i;
            if (i < size && isTypeCharacter(text[i]))
                ++i;
            token.text = text.mid(token.at, i - token.at);
        } else {
            token.kind = VbaToken::Kind::Punct;
            if (c == QLatin1Char(':') && i + 1 < size && text[i + 1] == QLatin1Char('=')) {
                token.text = QStringLiteral(":=");
                i += 2;
            } else {
                token.text = QString(c);
                ++i;
            }
        }
        token.length = i - token.at;
        statementStart = token.isPunct(':');
        tokens.push_back(std::move(token));
        if (tokens.back().kind == VbaToken::Kind::Comment)
            break;
    }
    return tokens;
}

std::vector<TokenRange> vbaStatements(const std::vector<VbaToken>& tokens) {
    std::vector<TokenRange> statements;
    size_t start = 0;
    // Runs one index past the last token so that the final statement is closed too; last is tested
    // first, so tokens[i] is not read there. The tokens x : y give the ranges 0 to 1 and 2 to 3;
    // nothing between two colons gives no range.
    for (size_t i = 0; i <= tokens.size(); ++i) {
        const bool last = i == tokens.size() || tokens[i].kind == VbaToken::Kind::Comment;
        if (last || tokens[i].isPunct(':')) {
            if (i > start)
                statements.push_back({start, i});
            start = i + 1;
        }
        if (last)
            break;
    }
    return statements;
}

bool continuesLine(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == QLatin1Char(' ') || line[end - 1] == QLatin1Char('\t')))
        --end;
    // The blank before the underscore matters: "x = _" goes on, while "foo_" ends in a name.
    return end > 0 && line[end - 1] == QLatin1Char('_') &&
           (end == 1 || line[end - 2] == QLatin1Char(' ') || line[end - 2] == QLatin1Char('\t'));
}

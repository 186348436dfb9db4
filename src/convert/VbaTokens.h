#pragma once

// A small tokenizer for VBA code lines: words, numbers, string literals,
// punctuation and the comment, with line continuations (" _" at the end of
// a line, the lines joined by "\n") read as white space. Enough to find
// declarations, assignments and calls; no grammar.

#include <QString>
#include <vector>

struct VbaToken {
    enum class Kind { Word, Number, String, Punct, Comment };
    Kind kind = Kind::Word;
    qsizetype at = 0;     // in the text, type character included
    qsizetype length = 0; // the same
    QString text;         // a word without its type character; a punctuation mark
    QChar suffix;         // a word's type character (& % ! # @ $ ^), else null

    bool is(const char* word) const; // a word, letter case ignored
    bool isPunct(char mark) const;   // one punctuation mark
    qsizetype end() const { return at + length; }
};

// The tokens of a logical line. "Rem" starting a statement begins a comment
// as "'" does.
std::vector<VbaToken> vbaTokens(const QString& text);

// The statements of a logical line, split at the colons between them
// (a label's colon included; ":=" is a named argument's): token index ranges,
// the comment left out.
struct TokenRange {
    size_t begin = 0;
    size_t end = 0;
    size_t size() const { return end - begin; }
};
std::vector<TokenRange> vbaStatements(const std::vector<VbaToken>& tokens);

// Whether a physical line goes on in the next one (" _" at its end).
bool continuesLine(const QString& line);

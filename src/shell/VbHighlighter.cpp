#include "shell/VbHighlighter.h"

#include <QPalette>
#include <algorithm>

namespace {
const char* const kKeywords[] = {
    "Alias", "And",        "Any",     "As",       "Boolean", "Byte",    "ByRef",   "ByVal",
    "Const", "Currency",   "Date",    "Declare",  "Dim",     "Double",  "Else",    "ElseIf",
    "End",   "Enum",       "False",   "Function", "Global",  "If",      "Integer", "Lib",
    "Long",  "LongLong",   "LongPtr", "Mod",      "Not",     "Nothing", "Object",  "Optional",
    "Or",    "ParamArray", "Private", "PtrSafe",  "Public",  "Single",  "String",  "Sub",
    "Then",  "True",       "Type",    "Variant",  "Win64",   "VBA7",    "Xor"};

QString keywordPattern() {
    QStringList words;
    for (const char* word : kKeywords)
        words << QLatin1String(word);
    // Names, numbers (decimal, &H hex, &O octal, with a type suffix), and
    // what a directive starts with.
    return QStringLiteral("(#?\\b(?:") + words.join(u'|') +
           QStringLiteral(")\\b)|(&[Hh][0-9A-Fa-f]+&?|&[Oo][0-7]+&?|\\b\\d+(?:\\.\\d+)?[&%!#@]?)");
}
} // namespace

QColor readableColour(const QPalette& palette, int hue) {
    const bool darkBase = palette.color(QPalette::Base).lightness() < 128;
    // Light and soft on a dark base, deep on a light one.
    return darkBase ? QColor::fromHsl(hue, 170, 175) : QColor::fromHsl(hue, 200, 85);
}

VbHighlighter::VbHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document),
      words_(keywordPattern(), QRegularExpression::CaseInsensitiveOption) {
    setPalette(QPalette());
}

void VbHighlighter::setPalette(const QPalette& palette) {
    keyword_ = {};
    keyword_.setForeground(readableColour(palette, 220));
    keyword_.setFontWeight(QFont::DemiBold);
    string_ = {};
    string_.setForeground(readableColour(palette, 20));
    number_ = {};
    number_.setForeground(readableColour(palette, 280));
    comment_ = {};
    comment_.setForeground(readableColour(palette, 120));
    comment_.setFontItalic(true);
    rehighlight();
}

void VbHighlighter::highlightBlock(const QString& text) {
    // Strings first: a quote or an apostrophe inside one is text. What
    // follows an apostrophe outside a string is a comment.
    qsizetype i = 0;
    qsizetype codeStart = 0;
    auto colourCode = [&](qsizetype from, qsizetype to) {
        const QString part = text.mid(from, to - from);
        for (auto m = words_.globalMatch(part); m.hasNext();) {
            const QRegularExpressionMatch word = m.next();
            const bool isKeyword = word.capturedLength(1) > 0;
            setFormat(int(from + word.capturedStart()), int(word.capturedLength()),
                      isKeyword ? keyword_ : number_);
        }
    };
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'"') {
            colourCode(codeStart, i);
            qsizetype end = i + 1;
            for (; end < text.size(); ++end) {
                if (text[end] == u'"') {
                    if (end + 1 < text.size() && text[end + 1] == u'"') {
                        ++end; // a doubled quote stays inside
                        continue;
                    }
                    break;
                }
            }
            end = std::min(end + 1, text.size());
            setFormat(int(i), int(end - i), string_);
            i = codeStart = end;
            continue;
        }
        const bool rem = (c == u'R' || c == u'r') &&
                         text.mid(i, 4).compare(QLatin1String("Rem "), Qt::CaseInsensitive) == 0 &&
                         (i == 0 || !text[i - 1].isLetterOrNumber());
        if (c == u'\'' || rem) {
            colourCode(codeStart, i);
            setFormat(int(i), int(text.size() - i), comment_);
            return;
        }
        ++i;
    }
    colourCode(codeStart, text.size());
}

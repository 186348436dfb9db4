/*
 * Scans text one block at a time and gives words, strings, comments and numbers their formats; no
 * construct carries over from one block to the next. The block's user state only records whether
 * the block has its colours. colourOnly sets a range of block numbers and runs the scan for the
 * blocks in it that lack that mark, while highlightBlock itself turns away blocks outside the
 * range. setPalette rebuilds the four formats and has the scan run again.
 */
#include "shell/VbHighlighter.h"

#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace {
// The order here is free, since isKeyword sorts its own copy.
const char* const kKeywords[] = {
    "Alias", "And",        "Any",     "As",       "Boolean", "Byte",    "ByRef",   "ByVal",
    "Const", "Currency",   "Date",    "Declare",  "Dim",     "Double",  "Else",    "ElseIf",
    "End",   "Enum",       "False",   "Function", "Global",  "If",      "Integer", "Lib",
    "Long",  "LongLong",   "LongPtr", "Mod",      "Not",     "Nothing", "Object",  "Optional",
    "Or",    "ParamArray", "Private", "PtrSafe",  "Public",  "Single",  "String",  "Sub",
    "Then",  "True",       "Type",    "Variant",  "Win64",   "VBA7",    "Xor"};

// Sort and search in isKeyword must share this order, or the binary search misses entries.
bool lessIgnoringCase(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// A word scan and a sorted table: a text view of thousands of statements is
// coloured at once, which a regular expression per line makes slow.
bool isKeyword(QStringView word) {
    // Built once, at the first call, and kept for later ones.
    static const std::vector<QString> sorted = [] {
        std::vector<QString> words;
        for (const char* keyword : kKeywords)
            words.push_back(QLatin1String(keyword));
        std::sort(words.begin(), words.end(),
                  [](const QString& a, const QString& b) { return lessIgnoringCase(a, b); });
        return words;
    }();
    const auto at = std::lower_bound(
        sorted.begin(), sorted.end(), word,
        [](const QString& entry, QStringView w) { return lessIgnoringCase(entry, w); });
    // lower_bound gives the first entry not below the word, which need not be equal: "foo" lands
    // on "Function" and is refused here.
    return at != sorted.end() && at->compare(word, Qt::CaseInsensitive) == 0;
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

bool isHexDigit(QChar c) {
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The state of a block that has its colours.
constexpr int kColoured = 1;

bool isTypeSuffix(QChar c) {
    return c == u'&' || c == u'%' || c == u'!' || c == u'#' || c == u'@';
}
} // namespace

QColor readableColour(const QPalette& palette, int hue) {
    const bool darkBase = palette.color(QPalette::Base).lightness() < 128;
    // Light and soft on a dark base, deep on a light one.
    return darkBase ? QColor::fromHsl(hue, 170, 175) : QColor::fromHsl(hue, 200, 85);
}

VbHighlighter::VbHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    // The default palette gives the formats colours until the owner passes its own.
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
    // Blocks already coloured keep the old formats until they are scanned again.
    rehighlight();
}

void VbHighlighter::colourOnly(int first, int last) {
    // Stored before the loop, because highlightBlock tests each block against this range.
    first_ = first;
    last_ = last;
    if (!document())
        return;
    for (QTextBlock block = document()->findBlockByNumber(first);
         block.isValid() && block.blockNumber() <= last; block = block.next())
        if (block.userState() != kColoured)
            rehighlightBlock(block);
}

void VbHighlighter::highlightBlock(const QString& text) {
    const int number = currentBlock().blockNumber();
    // A block out of sight has no colours until colourOnly reaches it.
    if (last_ >= first_ && (number < first_ || number > last_)) {
        // Unlike kColoured, so colourOnly picks the block up once its range covers it.
        setCurrentBlockState(-1);
        return;
    }
    // Set before the scan, which returns early at a comment.
    setCurrentBlockState(kColoured);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'"') {
            // A doubled quote stays inside the string.
            qsizetype end = i + 1;
            // Stops at the closing quote or at n. In "a""b" the quotes at 2 and 3 are skipped as a
            // pair, and the one at 5 ends the string, so six characters are coloured.
            while (end < n && !(text[end] == u'"' && (end + 1 >= n || text[end + 1] != u'"')))
                end += text[end] == u'"' ? 2 : 1;
            // An unclosed string leaves end at n, and one more would pass the text.
            end = std::min(end + 1, n);
            setFormat(int(i), int(end - i), string_);
            i = end;
        } else if (c == u'\'') {
            // An apostrophe within a string never gets here, as the branch above steps over the
            // whole string.
            setFormat(int(i), int(n - i), comment_);
            return;
        } else if (c.isLetter() || c == u'_' ||
                   (c == u'#' && i + 1 < n && text[i + 1].isLetter())) {
            qsizetype end = i + 1;
            // The whole word is taken before the lookup, so the "End" in EndPos and the digits in
            // Win64 get no colour of their own.
            while (end < n && isWordChar(text[end]))
                ++end;
            const QStringView word = QStringView(text).mid(i, end - i);
            if (word.compare(QLatin1String("Rem"), Qt::CaseInsensitive) == 0) {
                setFormat(int(i), int(n - i), comment_);
                return;
            }
            // #If, #Else, #End If: the directive's word is a keyword.
            if (isKeyword(c == u'#' ? word.mid(1) : word))
                setFormat(int(i), int(end - i), keyword_);
            i = end;
        } else if (c.isDigit() ||
                   (c == u'&' && i + 1 < n && QStringLiteral("HhOo").contains(text[i + 1]))) {
            // Steps over the first digit, or over both characters of a prefix such as &H. For
            // &HFF& the digits end at 4 and the suffix makes it 5.
            qsizetype end = i + (c == u'&' ? 2 : 1);
            const bool hex = c == u'&';
            while (end < n &&
                   (hex ? isHexDigit(text[end]) : (text[end].isDigit() || text[end] == u'.')))
                ++end;
            if (end < n && isTypeSuffix(text[end]))
                ++end;
            setFormat(int(i), int(end - i), number_);
            i = end;
        } else {
            // Spaces, operators and an & that starts no number stay plain.
            ++i;
        }
    }
}

#include "database/TextRules.h"

#include <QStringMatcher>

QString StripChars(const QString& text, const QString& find, const QString& replacement) {
    if (find.isEmpty())
        return text;
    // One pass that appends the kept pieces: replacing in place would move
    // the rest of the text at every occurrence.
    // Most texts hold no match: that costs one scan, not a matcher.
    if (text.indexOf(find, 0, Qt::CaseInsensitive) < 0)
        return text;
    const QStringMatcher matcher(find, Qt::CaseInsensitive);
    qsizetype found = matcher.indexIn(text);
    QString result;
    result.reserve(text.size());
    qsizetype kept = 0;
    for (; found >= 0; found = matcher.indexIn(text, kept)) {
        result += QStringView(text).sliced(kept, found - kept);
        result += replacement;
        kept = found + find.size();
    }
    result += QStringView(text).sliced(kept);
    return result;
}

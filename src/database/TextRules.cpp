#include "database/TextRules.h"

QString EscapeQuotes(const QString& text) {
    QString copy = text;
    copy.replace(QLatin1Char('\''), QStringLiteral("''"));
    return copy;
}

QString StripChars(const QString& text, const QString& find, const QString& replacement) {
    if (find.isEmpty())
        return text;
    QString copy = text;
    qsizetype position = 0;
    while ((position = copy.indexOf(find, position, Qt::CaseInsensitive)) >= 0) {
        copy.replace(position, find.size(), replacement);
        position += replacement.size();
    }
    return copy;
}

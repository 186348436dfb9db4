#include "cli/HitFormats.h"

#include "database/DllNames.h"
#include "database/Schema.h"
#include "search/CopyText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace {
// The entry point a declaration names with Alias "...", after its Lib clause.
QJsonValue aliasOf(const QString& statement) {
    static const QRegularExpression alias(
        QStringLiteral("\\sLib\\s+\"[^\"]*\"\\s+Alias\\s+\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = alias.match(statement);
    return match.hasMatch() ? QJsonValue(match.captured(1)) : QJsonValue();
}
} // namespace

QString hitsAsText(const std::vector<Hit>& hits) {
    QString text;
    for (const Hit& hit : hits)
        text += terminalSafe(textBoxText(hit.statement)) + QLatin1Char('\n');
    return text;
}

QString terminalSafe(const QString& text) {
    const auto isControl = [](char16_t c) {
        return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7f && c <= 0x9f);
    };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString safe;
    safe.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u)) {
            safe += c;
            continue;
        }
        switch (u) {
        case 0x07:
            safe += QLatin1String("\\a");
            break;
        case 0x08:
            safe += QLatin1String("\\b");
            break;
        case 0x0b:
            safe += QLatin1String("\\v");
            break;
        case 0x0c:
            safe += QLatin1String("\\f");
            break;
        case 0x0d:
            safe += QLatin1String("\\r");
            break;
        default:
            safe += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        }
    }
    return safe;
}

QString escapeTsvField(const QString& field) {
    QString escaped;
    escaped.reserve(field.size());
    const QString lines = textBoxText(field);
    for (const QChar c : lines) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString hitsAsTsv(const std::vector<Hit>& hits, const std::vector<ItemDetails>& details) {
    QString text;
    for (size_t i = 0; i < hits.size(); ++i) {
        const Hit& hit = hits[i];
        text += escapeTsvField(hit.name) + QLatin1Char('\t') + escapeTsvField(hit.library) +
                QLatin1Char('\t') + escapeTsvField(dllNameKey(details[i].dll)) + QLatin1Char('\t') +
                escapeTsvField(hit.statement) + QLatin1Char('\n');
    }
    return text;
}

QByteArray hitsAsJson(const std::vector<Hit>& hits, const std::vector<ItemDetails>& details) {
    QJsonArray array;
    for (size_t i = 0; i < hits.size(); ++i) {
        const Hit& hit = hits[i];
        const ItemDetails& item = details[i];
        const bool declaration = item.apiType == ApiType::Declares;
        array.append(QJsonObject{
            {QStringLiteral("id"), hit.id},
            {QStringLiteral("name"), hit.name},
            {QStringLiteral("library"), hit.library},
            {QStringLiteral("type"),
             item.apiType ? QJsonValue(apiTypeWord(*item.apiType)) : QJsonValue()},
            {QStringLiteral("dll"), declaration ? QJsonValue(dllNameKey(item.dll)) : QJsonValue()},
            {QStringLiteral("alias"), declaration ? aliasOf(hit.statement) : QJsonValue()},
            {QStringLiteral("line"), item.line > 0 ? QJsonValue(item.line) : QJsonValue()},
            {QStringLiteral("statement"), textBoxText(hit.statement)}});
    }
    if (array.isEmpty())
        return QByteArrayLiteral("[]\n");
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QString apiTypeWord(ApiType apiType) {
    switch (apiType) {
    case ApiType::Declares:
        return QStringLiteral("declares");
    case ApiType::Constants:
        return QStringLiteral("constants");
    case ApiType::Types:
        return QStringLiteral("types");
    case ApiType::Enums:
        return QStringLiteral("enums");
    }
    return {};
}

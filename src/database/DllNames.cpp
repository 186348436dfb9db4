/*
 * Reduces DLL names to a common key and uses it to expand a name into its two stored forms or to
 * fold many spellings into one.
 */
#include "database/DllNames.h"

#include <map>

namespace {
const QLatin1String kExtension(".dll");

QString asciiLower(const QString& text) {
    QString lower = text;
    for (QChar& c : lower) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return lower;
}
} // namespace

QString dllNameKey(const QString& dll) {
    QString key = asciiLower(dll.trimmed());
    // A name that is nothing but the extension is kept, so the key does not become empty.
    if (key.size() > kExtension.size() && key.endsWith(kExtension))
        key.chop(kExtension.size());
    return key;
}

QStringList dllSpellings(const QString& dll) {
    const QString key = dllNameKey(dll);
    return {key, key + kExtension};
}

QStringList oneSpellingPerDll(const std::vector<std::pair<QString, qint64>>& spellings) {
    struct Chosen {
        QString spelling;
        // Starting below zero lets the first spelling win even with a count of 0; after that only
        // a strictly larger count replaces it, so ties keep the earlier one.
        qint64 items = -1;
    };
    std::map<QString, Chosen> byKey;
    for (const auto& [spelling, items] : spellings) {
        Chosen& chosen = byKey[dllNameKey(spelling)];
        if (items > chosen.items)
            chosen = {spelling, items};
    }
    QStringList list;
    for (const auto& entry : byKey)
        list << entry.second.spelling;
    return list;
}

/*
 * Looks up one INI value by reading the file afresh on each call, with nothing cached. One pass
 * tracks whether the current line is in the wanted section and stops at the first matching key.
 */
#include "platform/core/IniFile.h"

#include "platform/core/AppError.h"
#include "platform/core/LineReader.h"
#include "platform/core/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString settingsFolder() {
#ifdef Q_OS_WIN
    const QString windows = qEnvironmentVariable("SystemRoot");
    if (!windows.isEmpty())
        return windows;
#endif
    // Also reached on Windows when SystemRoot is unset or empty.
    return programFolderPath();
}

// A value in matching quotes loses them, as Windows does.
QString unquoted(const QString& value) {
    // The size check keeps a lone quote from matching itself.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}
} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& fileName) {
    // "app.ini" equals its own last part; "./app.ini" does not and is used as given.
    const QString path = QFileInfo(fileName).fileName() == fileName
                             ? QDir(settingsFolder()).filePath(fileName)
                             : fileName;
    if (!QFileInfo(path).isFile())
        return defaultValue;
    try {
        LineReader reader(path);
        bool inSection = false;
        while (!reader.atEnd()) {
            const QString line = reader.readLine().trimmed();
            if (line.startsWith(u'[')) {
                const qsizetype close = line.indexOf(u']');
                // A header without "]" ends the current section. A repeated section is searched
                // too.
                inSection =
                    close > 0 &&
                    line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
                continue;
            }
            if (!inSection || line.startsWith(u';'))
                continue;
            // The first "=" splits the line: "a=b=c" gives "b=c", and "a=" gives an empty value,
            // not defaultValue.
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return unquoted(line.mid(equals + 1).trimmed());
        }
    } catch (const AppError&) {
        // An unreadable file counts as a missing one.
    }
    return defaultValue;
}

/*
 * Builds the text of the About box and finds the path of the help file. The text depends only on
 * its arguments, the state of the program file on disk and the system locale, so it needs no open
 * database. A missing database or program file becomes wording in its line, not an error.
 */
#include "help/AboutText.h"

#include "database/DatabaseLocation.h"
#include "platform/core/ProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

QString aboutBoxText(const QString& databasePath, bool databaseOpen, const QString& programFile) {
    QString databaseLine = QStringLiteral("Database         ");
    // The open flag is tested first, so a path gets its "(not open)" suffix only when the flag is
    // false.
    if (databaseOpen)
        databaseLine += databasePath;
    else if (databasePath.isEmpty())
        databaseLine += QStringLiteral("(no database is open)");
    else
        databaseLine += databasePath + QStringLiteral(" (not open)");

    QString dateLine = QStringLiteral("EXE built date   ");
    const QFileInfo program(programFile);
    // isFile is false for a folder as well as for a path that doesn't exist.
    if (program.isFile()) {
        // This is the file's modification time, so whatever rewrites the program file changes the
        // date shown.
        const QDateTime changed = program.lastModified();
        const QLocale locale = QLocale::system();
        dateLine += locale.toString(changed.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                    locale.toString(changed.time(), QLocale::ShortFormat);
    } else {
        dateLine += QStringLiteral("(the program file %1 could not be found)")
                        .arg(QDir::toNativeSeparators(programFile));
    }

    // Each empty QString becomes a blank line. The labels of the database, date and Windows API
    // lines are padded to 17 characters, as "Database" plus nine spaces, so a changed label needs
    // its padding adjusted.
    const QStringList lines = {
        QStringLiteral("Tramsel version 1.0"),
        QString(),
        QStringLiteral("Copyright (c) 2026 The Tramsel developers."),
        QString(),
        QStringLiteral("All rights reserved."),
        QString(),
        QStringLiteral(
            "This program is a tool for Visual Basic programers that use API functions.  "
            "It can load any text file that contains API Declares, Types and Constants "
            "into a database and enable search."),
        QStringLiteral("Please send suggestions and observations to the Tramsel developers."),
        QString(),
        databaseLine,
        dateLine,
        QStringLiteral("Windows API      generated from the MinGW-w64 headers and import "
                       "libraries (public domain)"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString helpFilePath() {
    const QString name = QStringLiteral("tramsel-help.html");
    const QString supplied = suppliedFile(programFolderPath(), name);
    // When it is nowhere, the help window names the place beside the program.
    return supplied.isEmpty() ? QDir(programFolderPath()).filePath(name) : supplied;
}

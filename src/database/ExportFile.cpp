/*
 * Holds an export back when its resolved target matches an entry of the context's database files,
 * and otherwise hands the text to the atomic writer.
 */
#include "database/ExportFile.h"

#include "database/AppContext.h"
#include "platform/core/AppError.h"
#include "platform/core/FileReplace.h"
#include "platform/core/TextFile.h"

#include <QDir>

void writeExportFile(const AppContext& context, const QString& path, const QString& text) {
    const WriteTarget target = resolveWriteTarget(path);
    const QStringList files = context.databaseFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!writesOnto(target, files[i]))
            continue;
        // The position in the list picks the wording: entry 0 is reported as the database itself,
        // a later entry as a file that the database uses.
        const QString shown = QDir::toNativeSeparators(path);
        const QString database = QDir::toNativeSeparators(context.databasePath());
        throw AppError(ErrNo::FileIo,
                       i == 0 ? QStringLiteral("Could not write the file '%1': it is the database "
                                               "in use, '%2'. Choose another file.")
                                    .arg(shown, database)
                              : QStringLiteral("Could not write the file '%1': the database '%2' "
                                               "uses it. Choose another file.")
                                    .arg(shown, database));
    }
    // Reached only when no entry matched, since the throw above leaves before any writing starts.
    writeTextFileAtomically(path, text);
}

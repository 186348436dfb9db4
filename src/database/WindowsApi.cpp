/*
 * Reads the built-in library from the program's resources and imports it under one fixed name.
 * That name is the key throughout: the lookup goes by it, and adding refuses a clash before any
 * text is read or imported.
 */
#include "database/WindowsApi.h"

#include "database/AppContext.h"
#include "database/Import.h"
#include "database/Libraries.h"
#include "platform/core/AppError.h"
#include "platform/core/Progress.h"

#include <QDir>
#include <QFile>

QString windowsApiLibraryName() {
    return QStringLiteral("Windows API");
}

QByteArray windowsApiLibraryText() {
    QFile file(QStringLiteral(":/winapi/windows-api.txt"));
    // Without this throw, a failed open would return an empty array that passes for the library's
    // text.
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The Windows API library is missing from this program."));
    return file.readAll();
}

std::optional<Library> windowsApiLibraryIn(AppContext& context) {
    const QString name = windowsApiLibraryName();
    for (const Library& library : Catalog(context.database()).libraries())
        if (sameLibraryName(library.name, name))
            return library;
    return std::nullopt;
}

AddedLibrary addWindowsApiLibrary(AppContext& context, Progress& progress, qint64 replacing) {
    const QString name = windowsApiLibraryName();
    // A found library with ID 7 passes only when replacing is 7; with the default 0 it stops the
    // import.
    if (const std::optional<Library> there = windowsApiLibraryIn(context);
        there && there->id != replacing)
        throw AppError(ErrNo::General,
                       QStringLiteral("The database holds a library named '%1' already; "
                                      "rename it to add the Windows API library.")
                           .arg(there->name));
    return importLibraryText(context, name, name, windowsApiLibraryText(), progress, {}, replacing);
}

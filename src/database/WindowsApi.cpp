#include "database/WindowsApi.h"

#include "database/AppContext.h"
#include "database/Import.h"
#include "platform/AppError.h"
#include "platform/Progress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

QString windowsApiLibraryName() {
    return QStringLiteral("Windows API");
}

QByteArray windowsApiLibraryText() {
    QFile file(QStringLiteral(":/winapi/windows-api.txt"));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The Windows API library is missing from this program."));
    return file.readAll();
}

AddedLibrary addWindowsApiLibrary(AppContext& context, Progress& progress) {
    const QString name = windowsApiLibraryName();
    for (const Library& library : Catalog(context.database()).libraries()) {
        if (library.name.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            throw AppError(ErrNo::General,
                           QStringLiteral("The database holds a library named '%1' already; "
                                          "rename it to add the Windows API library.")
                               .arg(library.name));
    }

    // The import reads files: the built-in text goes through one of its own.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Windows API.txt"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(windowsApiLibraryText()) < 0 || !file.flush())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("Could not write the Windows API library to '%1'.")
                           .arg(QDir::toNativeSeparators(path)));
    file.close();

    LibraryImport import(context);
    import.storeLibrary(name);
    try {
        import.storeItems(path, name, progress);
    } catch (...) {
        if (!import.ended())
            import.removeLibrary();
        throw;
    }
    if (import.ended())
        return {}; // the program ended meanwhile and took the library away
    if (import.unfinished()) {
        import.removeLibrary();
        return {};
    }
    return {{import.libraryId(), name}, import.itemCount()};
}

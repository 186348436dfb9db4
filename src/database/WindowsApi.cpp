#include "database/WindowsApi.h"

#include "database/AppContext.h"
#include "database/Import.h"
#include "platform/core/AppError.h"
#include "platform/core/Progress.h"

#include <QDir>
#include <QFile>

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

    return importLibraryText(context, name, name, windowsApiLibraryText(), progress);
}

// Creates the supplied database at the given path unless a file is there:
// the schema and the Windows API library.
#include "database/AppContext.h"
#include "database/Schema.h"
#include "database/WindowsApi.h"
#include "platform/core/AppError.h"
#include "platform/core/Progress.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tramsel-mkdb <path to api.mdb>\n");
        return 2;
    }
    const QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (QFileInfo::exists(path))
        return 0;
    try {
        createSuppliedDatabase(path);
        AppContext context(path);
        context.open();
        NoProgress quiet;
        addWindowsApiLibrary(context, quiet);
        context.close();
    } catch (const AppError& e) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

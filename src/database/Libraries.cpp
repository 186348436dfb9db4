#include "database/Libraries.h"

#include "database/AppContext.h"
#include "database/ExportFile.h"
#include "database/SearchIndex.h"
#include "platform/FileReplace.h"
#include "platform/Progress.h"

#include <QDir>
#include <QFileInfo>

void saveLibraries(AppContext& context, const std::vector<Library>& kept,
                   const std::vector<qint64>& removed, Progress& progress) {
    const qint64 total = qint64(kept.size() + removed.size());
    if (total == 0)
        return;
    RequireWritableFile(context.openDatabasePath());
    dao::Database& db = context.database();
    dao::Workspace& workspace = context.workspace();
    const QString status = QStringLiteral("Updating Libaries");
    workspace.BeginTrans();
    try {
        progress.report(1, 10, status);
        qint64 done = 0;
        for (const Library& library : kept) {
            db.Execute(QStringLiteral("Update Libraries SET Library = ? WHERE LibID = ?"),
                       {library.name, library.id});
            progress.report(++done, total, status);
        }
        for (qint64 id : removed) {
            unindexLibrary(db, id);
            db.Execute(QStringLiteral("DELETE FROM APIStatements WHERE LibID = ?"), {id});
            db.Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = ?"), {id});
            // The first removal shows the last rename's position again.
            progress.report(done++, total, status);
        }
        workspace.CommitTrans();
    } catch (...) {
        try {
            workspace.Rollback();
        } catch (...) {
        }
        throw;
    }
}

QString libraryText(AppContext& context, qint64 libId) {
    QString text;
    dao::Recordset rs = context.database().OpenRecordset(
        QStringLiteral("SELECT Statement FROM APIStatements WHERE LibID = ?"), dao::dbOpenSnapshot,
        dao::dbForwardOnly, {libId});
    for (; !rs.EOF_(); rs.MoveNext()) {
        // A block keeps the line breaks stored inside it.
        text += rs.Field(0).toString();
        text += QLatin1String("\r\n");
    }
    rs.Close();
    return text;
}

void exportLibrary(AppContext& context, qint64 libId, const QString& path) {
    writeExportFile(context, path, libraryText(context, libId));
}

void RequireWritableFile(const QString& path) {
    const QFileInfo info(path);
    // A missing file is left to the step that needs it, which says so.
    if (!info.exists())
        return;
    if (!IsWritable(info))
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The database file '%1' is read-only, so it cannot be "
                                      "changed. Make it writable and try again.")
                           .arg(QDir::toNativeSeparators(path)));
    // The journal and the rebuilt files are written beside the database.
    if (!IsWritable(QFileInfo(info.absolutePath())))
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The database file '%1' is read-only, since its folder is "
                                      "read-only, so it cannot be changed. Make the folder "
                                      "writable and try again.")
                           .arg(QDir::toNativeSeparators(path)));
}

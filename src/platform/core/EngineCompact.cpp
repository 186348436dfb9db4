/*
 * Produces complete database files at paths where nothing may exist yet: a compacted copy of a
 * closed database, or a new one filled from a schema script. The copy is built under a temporary
 * name and renamed into place, while the new database is written at its final path and deleted
 * again when a step throws an AppError. The two operations share no state.
 */
#include "platform/core/EngineInternal.h"

#include "platform/core/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dao::DBEngine {

using namespace detail;

void compactDatabaseFile(const QString& source, const QString& destination) {
    if (QFileInfo::exists(destination))
        throw AppError(ErrNo::General,
                       QStringLiteral("Cannot compact into '%1': the file already exists.")
                           .arg(QDir::toNativeSeparators(destination)));
    const std::shared_ptr<Connection> conn = openConnection(source);

    // Written beside the destination and moved there when complete, so the
    // destination is never a half-written file.
    TempFile temp(destination, ".compact");
    exec(*conn, QStringLiteral("VACUUM INTO ?"), {temp.path()});
    conn->close();

    // Set before the rename, so the destination never appears with other permissions than the
    // source's.
    if (!QFile::setPermissions(temp.path(), QFileInfo(source).permissions()))
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not set the permissions of '%1'.")
                                          .arg(QDir::toNativeSeparators(temp.path())));
    // The contents go to disk before the rename; the folder is synced after it, so that the new
    // name lasts too.
    syncToDisk(temp.path());
    // QFile::rename does not replace a file that appeared meanwhile.
    if (!QFile::rename(temp.path(), destination))
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not create the file '%1'.")
                                          .arg(QDir::toNativeSeparators(destination)));
    temp.keep();
    syncToDisk(QFileInfo(destination).absolutePath());
}

void createDatabase(const QString& path, const QString& schemaSql) {
    if (QFileInfo::exists(path))
        throw AppError(
            ErrNo::FileIo,
            QStringLiteral("The file '%1' already exists.").arg(QDir::toNativeSeparators(path)));
    try {
        DbHandle db = openRaw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // SQLite cannot switch to WAL inside a transaction, so this precedes BEGIN.
        execRaw(db.get(), "PRAGMA journal_mode=WAL");
        // The script must not open a transaction itself: SQLite refuses a nested BEGIN.
        execRaw(db.get(), "BEGIN");
        execRaw(db.get(), schemaSql.toUtf8().constData());
        execRaw(db.get(), "COMMIT");
        closeRaw(db);
    } catch (const AppError& e) {
        // Leaving the try block has already destroyed db, so its handle is released before the
        // files are removed.
        QFile::remove(path);
        for (const char* suffix : kSideFileSuffixes)
            QFile::remove(path + QLatin1String(suffix));
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not create '%1': %2")
                                          .arg(QDir::toNativeSeparators(path), e.description()));
    }
}

} // namespace dao::DBEngine

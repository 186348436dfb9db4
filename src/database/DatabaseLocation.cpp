/*
 * Picks the one database file the program opens and, on a first start, makes the user's copy of
 * it. locateDatabase tries the candidates in a fixed order and returns at the first that fits;
 * only its last step writes to disk. A missing file is not an error here but is returned as a
 * path.
 */
#include "database/DatabaseLocation.h"

#include "platform/core/AppError.h"
#include "platform/core/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString databaseName = QStringLiteral("api.mdb");

// A missing file is not called read-only, so the caller goes on to open it and gets the report of
// a missing file.
DatabaseLocation existingFile(const QString& path) {
    const QFileInfo info(path);
    return {info.absoluteFilePath(), info.exists() && !isWritable(info)};
}

[[noreturn]] void throwCopyFailed(const QString& supplied, const QString& target,
                                  const QString& reason) {
    throw AppError(
        ErrNo::FileIo,
        QStringLiteral("Could not create the database '%1' from '%2' (%3).")
            .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(supplied), reason));
}

// The user's copy must take changes, whatever permissions the supplied file
// carries.
void copySupplied(const QString& supplied, const QString& target) {
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throwCopyFailed(supplied, target, QStringLiteral("the folder cannot be made"));
    // QFile::copy refuses a target that exists, so a database that appeared since the caller
    // looked is reported as a failure, not overwritten.
    QFile source(supplied);
    if (!source.copy(target))
        throwCopyFailed(supplied, target, source.errorString());
    QFile copy(target);
    if (!copy.setPermissions(copy.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throwCopyFailed(supplied, target, copy.errorString());
}

} // namespace

QString suppliedFile(const QString& programFolder, const QString& name) {
    const QDir folder(programFolder);
    for (const QString& candidate :
         {folder.filePath(name), folder.filePath(QStringLiteral("../share/tramsel/") + name)}) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

DatabaseLocation locateDatabase(const QString& programFolder, const QString& dataFolder,
                                const QString& explicitPath) {
    if (!explicitPath.isEmpty())
        return existingFile(explicitPath);

    // The folder must take new files too, because SQLite's journal and the lock file are made
    // beside the database.
    const QFileInfo portable(QDir(programFolder).filePath(databaseName));
    if (portable.isFile() && isWritable(portable) && isWritable(QFileInfo(programFolder)))
        return {portable.absoluteFilePath(), false};

    // Without a data folder only the program folder's file is left.
    if (dataFolder.isEmpty())
        return existingFile(portable.filePath());
    const QString own = QDir(dataFolder).filePath(databaseName);
    if (QFileInfo::exists(own))
        return existingFile(own);
    // An api.mdb in the program folder that failed the portable test is found again here, now as
    // the source of the copy.
    const QString supplied = suppliedFile(programFolder, databaseName);
    if (supplied.isEmpty())
        return existingFile(portable.filePath());
    copySupplied(supplied, own);
    return existingFile(own);
}

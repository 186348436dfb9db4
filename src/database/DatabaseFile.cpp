/*
 * Guards for a command about to change the database file: one yields the path of the open
 * connection or throws, the other throws when the file at a path may not be written. Neither
 * changes anything.
 */
#include "database/DatabaseFile.h"

#include "platform/AppError.h"
#include "shell/App.h"

#include <QDir>
#include <QFileInfo>

QString OpenDatabasePath() {
    if (!gDatabase.isOpen())
        throw AppError(ErrNo::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    return gDatabase.Name();
}

void RequireWritableFile(const QString& path) {
    const QFileInfo info(path);
    // A missing file is left to the step that needs it, which says so.
    if (!info.exists())
        return;
    constexpr auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Both tests must pass. A file of mode 0444 has none of the three write bits, so the mask
    // gives zero and it is refused even where the access test succeeds.
    if (!info.isWritable() || !(info.permissions() & writeBits))
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The database file '%1' is read-only, so it cannot be "
                                      "changed. Make it writable and try again.")
                           .arg(QDir::toNativeSeparators(path)));
}

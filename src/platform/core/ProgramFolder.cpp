/*
 * Gives the folder last passed to setProgramFolder(), or the executable's own folder while that is
 * unset or empty.
 */
#include "platform/core/ProgramFolder.h"

#include <QCoreApplication>

namespace {
QString& programFolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

QString programFolderPath() {
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) {
    programFolderOverride() = folder;
}

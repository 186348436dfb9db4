/*
 * Returns the folder last given to SetProgramFolder(), or the executable's folder while that one
 * is empty.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>

namespace {
QString& programFolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

QString ProgramFolder() {
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    return QCoreApplication::applicationDirPath();
}

void SetProgramFolder(const QString& folder) {
    programFolderOverride() = folder;
}

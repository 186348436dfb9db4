#include "shell/Remembered.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {
// The program's own files, whatever the organisation name, which would also
// move the data folder: ~/.config/Tramsel.conf, read over the system's
// /etc/xdg/Tramsel.conf.
QSettings settings() {
    return QSettings(QSettings::UserScope, QCoreApplication::applicationName());
}

QString folderKey(FolderUse use) {
    return use == FolderUse::Import ? QStringLiteral("folders/import")
                                    : QStringLiteral("folders/export");
}

const QString geometryKey = QStringLiteral("window/geometry");
} // namespace

QString rememberedFolder(FolderUse use) {
    const QString folder = settings().value(folderKey(use)).toString();
    return QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolder(FolderUse use, const QString& file) {
    if (!file.isEmpty())
        settings().setValue(folderKey(use), QFileInfo(file).absolutePath());
}

QByteArray rememberedWindowGeometry() {
    return settings().value(geometryKey).toByteArray();
}

void rememberWindowGeometry(const QByteArray& geometry) {
    settings().setValue(geometryKey, geometry);
}

void forgetRemembered() {
    settings().clear();
}

#include "shell/Remembered.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace {
struct Key {
    Setting setting;
    const char* name;
    QVariant (*fallback)();
};

// Every setting the program keeps, with its default.
const Key kKeys[] = {
    {Setting::WindowGeometry, "window/geometry",
     [] {
         return QVariant(QByteArray());
     }},
    {Setting::WindowSplitter, "window/splitter",
     [] {
         return QVariant(QByteArray());
     }},
    {Setting::ImportFolder, "folders/import",
     [] {
         return QVariant(QString());
     }},
    {Setting::ExportFolder, "folders/export",
     [] {
         return QVariant(QString());
     }},
    // 1: 64-bit (VBA7), which runs in every Office since 2010.
    {Setting::CodeFor, "Copy/CodeFor",
     [] {
         return QVariant(1);
     }},
};

const Key& keyOf(Setting setting) {
    for (const Key& key : kKeys)
        if (key.setting == setting)
            return key;
    return kKeys[0];
}

const QString kOrganisation = QStringLiteral("Tramsel");
const QString kApplication = QStringLiteral("Tramsel");

// The file earlier versions kept the window and the folders in.
QSettings olderStore() {
    return QSettings(QSettings::UserScope, kOrganisation);
}

// Once per store: what the older file holds that the store lacks moves
// over, and the older file goes.
void moveOlderSettings(QSettings& store) {
    QSettings older = olderStore();
    if (older.fileName() == store.fileName() || older.allKeys().isEmpty())
        return;
    for (const Key& key : kKeys) {
        const QString name = QLatin1String(key.name);
        if (older.contains(name) && !store.contains(name))
            store.setValue(name, older.value(name));
    }
    store.sync();
    if (store.status() != QSettings::NoError)
        return; // kept for another try
    older.clear();
    older.sync();
    if (QFileInfo(older.fileName()).isFile())
        QFile::remove(older.fileName());
}

std::unique_ptr<QSettings> store() {
    auto settings = std::make_unique<QSettings>(QSettings::UserScope, kOrganisation, kApplication);
    // Without the organisation's file behind it: that is the older file.
    settings->setFallbacksEnabled(false);
    // A test or a second start may point the user scope elsewhere: checked
    // per location.
    static QString movedFor;
    if (movedFor != settings->fileName()) {
        movedFor = settings->fileName();
        moveOlderSettings(*settings);
    }
    return settings;
}

QString folderOf(FolderUse use) {
    return remembered(use == FolderUse::Import ? Setting::ImportFolder : Setting::ExportFolder)
        .toString();
}
} // namespace

QVariant remembered(Setting setting) {
    const Key& key = keyOf(setting);
    return store()->value(QLatin1String(key.name), key.fallback());
}

void remember(Setting setting, const QVariant& value) {
    store()->setValue(QLatin1String(keyOf(setting).name), value);
}

QString settingsLocation() {
    return store()->fileName();
}

QString rememberedFolder(FolderUse use) {
    const QString folder = folderOf(use);
    return QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolder(FolderUse use, const QString& file) {
    if (!file.isEmpty())
        remember(use == FolderUse::Import ? Setting::ImportFolder : Setting::ExportFolder,
                 QFileInfo(file).absolutePath());
}

QByteArray rememberedWindowGeometry() {
    return remembered(Setting::WindowGeometry).toByteArray();
}

void rememberWindowGeometry(const QByteArray& geometry) {
    remember(Setting::WindowGeometry, geometry);
}

void forgetRemembered() {
    const std::unique_ptr<QSettings> settings = store();
    settings->clear();
    settings->sync();
}

#pragma once

// What the program remembers between runs, all in one store of the user's
// settings (on Linux ~/.config/Tramsel/Tramsel.conf): the main window's
// place and size and its splitter, the folders of the last import and
// export, and the code chosen for copies. Every key is in one table in
// Remembered.cpp; forgetRemembered is the one place that forgets.

#include <QByteArray>
#include <QString>
#include <QVariant>

enum class Setting { WindowGeometry, WindowSplitter, ImportFolder, ExportFolder, CodeFor };

// The value stored for the setting, or its default. The first read of a
// run moves what older versions kept in a file of their own into the store.
QVariant remembered(Setting setting);
void remember(Setting setting, const QVariant& value);

// The file (or, on Windows, the registry key) that holds the settings.
QString settingsLocation();

enum class FolderUse { Import, Export };

// The folder of the file last imported or exported; empty when none is
// remembered or the folder is gone.
QString rememberedFolder(FolderUse use);
// Remembers the folder that holds file.
void rememberFolder(FolderUse use, const QString& file);

// The main window's geometry as QWidget::saveGeometry gave it; empty at first.
QByteArray rememberedWindowGeometry();
void rememberWindowGeometry(const QByteArray& geometry);

// Forgets everything remembered.
void forgetRemembered();

#pragma once

// What the program remembers between runs, in the user's settings: the main
// window's place and size, and the folders of the last import and export.

#include <QByteArray>
#include <QString>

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

#pragma once

// Settings files in the Windows INI format.

#include <QString>

// The value of key in section of the settings file fileName, or
// defaultValue when the file, the section or the key is missing or the file
// cannot be read. Section and key ignore letter case. A fileName without a
// folder is looked up in the Windows folder on Windows and in the program's
// folder elsewhere.
QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& fileName);

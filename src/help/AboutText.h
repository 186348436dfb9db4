#pragma once

#include <QString>

// The About text: eleven lines joined by CR LF, the database's path in the
// tenth and the program file's date and time in the eleventh. Either is said
// to be missing when there is no open database or no such file.
QString aboutBoxText(const QString& databasePath, bool databaseOpen, const QString& programFile);

// The program's help file: beside the program or installed in
// ../share/tramsel; the path beside the program when neither holds it.
QString helpFilePath();

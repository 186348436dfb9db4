#pragma once

#include <QString>

// The folder of the executable; tests may point it elsewhere.
QString programFolderPath();
void setProgramFolder(const QString& folder);

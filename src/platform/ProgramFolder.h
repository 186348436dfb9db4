#pragma once

#include <QString>

// The folder of the executable; tests may point it elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

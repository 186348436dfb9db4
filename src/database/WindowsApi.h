#pragma once

// The Windows API library built into the program: generated from the
// MinGW-w64 headers and import libraries, stored in the supplied database,
// and added to an older one only when the user asks.

#include "database/Import.h"

#include <QString>

class AppContext;
class Progress;

// "Windows API"
QString windowsApiLibraryName();

// The library text as built in, one statement per line.
QByteArray windowsApiLibraryText();

// Stores the built-in library as a new library. Throws AppError when a
// library of that name is there already (it may be the user's own) or the
// import fails; then nothing is stored. A cancelled import stores nothing
// and returns a library with ID 0.
AddedLibrary addWindowsApiLibrary(AppContext& context, Progress& progress);

#pragma once

// The Windows API library built into the program: generated from the
// MinGW-w64 headers and import libraries, stored in the supplied database,
// and added to an older one only when the user asks.

#include "database/Import.h"

#include <QString>
#include <optional>

class AppContext;
class Progress;

// "Windows API"
QString windowsApiLibraryName();

// The library text as built in, one statement per line.
QByteArray windowsApiLibraryText();

// The library named as the built-in one, if the database holds one (an
// earlier version's, or the user's own).
std::optional<Library> windowsApiLibraryIn(AppContext& context);

// Stores the built-in library as a new library; replacing, when not 0, is
// the library of that name it replaces as it completes. Throws AppError
// when another library of that name is there (it may be the user's own) or
// the import fails; then nothing is stored or replaced. A cancelled import
// stores nothing and returns a library with ID 0.
AddedLibrary addWindowsApiLibrary(AppContext& context, Progress& progress, qint64 replacing = 0);

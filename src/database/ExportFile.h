#pragma once

// The files an export writes where the user chose: a library's statements
// or a BAS module.

#include <QString>

class AppContext;

// Writes text to path as writeTextFileAtomically does. A path that leads to
// the database in use or to a file that belongs to it (its journal, WAL,
// shared memory or lock file), through links or under another name, is
// refused with AppError(ErrNo::FileIo) naming it, and nothing is written.
void writeExportFile(const AppContext& context, const QString& path, const QString& text);

#pragma once

// Changes to whole libraries: renames and removals saved together, and the
// export of a library's statements.

#include "database/Catalog.h"

#include <vector>

class AppContext;
class Progress;
namespace dao {
class Database;
}

// Renames every kept library to the name given and removes the removed
// ones with their items, in one transaction: all of it is stored or none.
// Progress runs over kept + removed with "Updating Libaries".
void saveLibraries(AppContext& context, const std::vector<Library>& kept,
                   const std::vector<qint64>& removed, Progress& progress);

// Takes the libraries out of the search index and removes them with their
// items, in the caller's transaction: a slice of items at a time, so that a
// large library shows how far its removal is. Progress runs over the items
// with status. The marks of unfinished imports stay for the caller.
void removeLibraryRows(dao::Database& db, const std::vector<qint64>& ids, const QString& status,
                       Progress& progress);

// Every statement of the library, in stored order, each followed by CR LF.
QString libraryText(AppContext& context, qint64 libId);

// Writes libraryText to path; an existing file is replaced only when the
// whole text is written.
void exportLibrary(AppContext& context, qint64 libId, const QString& path);

// Fails with one clear message, naming the file, when the database file or
// its folder is read-only. The write bits are checked as well as access, so
// a file marked read-only is refused for every user, root included.
void RequireWritableFile(const QString& path);

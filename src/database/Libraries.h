#pragma once

// Changes to whole libraries: the rules of their names, renames and
// removals saved together, and the export of a library's statements.

#include "database/Catalog.h"

#include <vector>

class AppContext;
class Progress;
namespace dao {
class Database;
}

// Library names. A name is stored without the blanks (spaces, tabs) around
// it, holds no line break, and no two libraries share one when letter case
// and those blanks are ignored. Older files may hold names against these
// rules; they stay as they are until renamed.

// The name as stored: without spaces and tabs at either end.
QString trimLibraryName(const QString& name);
// True when the two are one library name.
bool sameLibraryName(const QString& a, const QString& b);

// Why a new library cannot be given name, or empty when it can: the name is
// blank, holds a line break, or a library other than except (an unfinished
// one too) has it. except: the library the new one is to replace.
QString libraryNameProblem(dao::Database& db, const QString& name, qint64 except = 0);

// Why the save of saveLibraries cannot be done, or empty when it can. Only
// names that differ from the stored ones are judged: each must hold no line
// break and differ from the names that stay after the removals and from the
// renames before it in kept; a name may be emptied. at, when given,
// receives the index in kept of the first name refused.
QString renameProblem(dao::Database& db, const std::vector<Library>& kept,
                      const std::vector<qint64>& removed, qsizetype* at = nullptr);

// Renames every kept library to the name given and removes the removed
// ones with their items, in one transaction: all of it is stored or none.
// Names are judged by renameProblem inside the transaction and stored
// trimmed. Progress runs over kept + removed with "Updating Libaries".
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

// Writes libraryText to path as writeExportFile does: never onto the
// database; an existing regular file is replaced only when the whole text is
// written.
void exportLibrary(AppContext& context, qint64 libId, const QString& path);

// Fails with one clear message, naming the file, when the database file or
// its folder is read-only. The write bits are checked as well as access, so
// a file marked read-only is refused for every user, root included.
void requireWritableFile(const QString& path);

#pragma once

// The import as a front end calls it: a declaration file, a module or a C
// header stored as a new library in one call, which removes the library
// again when it does not finish (cancelled, failed, cut short) and keeps it
// marked unfinished until its end. The front end asks for the file and the
// name before, and shows what the result tells after.

#include "database/Catalog.h"
#include "database/HeaderImport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class Progress;

struct ImportRequest {
    QString path; // the file read
    // The library's name, stored trimmed; for a header, empty: its base name.
    QString name;
    QString title; // the file in the progress; empty: its file name
    // How the user knows the file, where failures must say which file failed
    // (one of several, a stream read from a copy at path); what the result
    // tells names it so too. Empty: failures as they come, and the path.
    QString shownAs;
    // A library with the same name that the new one replaces in the
    // transaction that completes it, if it still has that name; 0 for none.
    qint64 replacing = 0;
    // Set for a C header, read for 64- and 32-bit Windows.
    std::optional<HeaderReading> header;
};

struct ImportResult {
    Library library; // as stored; ID 0 when cancelled: nothing was stored
    qint64 items = 0;
    HeaderCounts header; // a C header's
    // What the user is told, one message each: an empty library, the lines
    // that could not be read, or what a header held.
    QStringList told;

    bool cancelled() const { return library.id == 0; }
};

// Stores the file as a new library. Throws AppError, storing nothing, when
// the name is refused, the file cannot be read or imported, or the database
// fails; a cancelled import stores nothing and returns ID 0. A library that
// did not finish reports "Cleaning Up" as it is removed.
ImportResult importLibraryFile(AppContext& context, const ImportRequest& request,
                               Progress& progress);

// Makes the progress of one file of a run as its import begins (its title
// given); itemsStored counts the file's items stored so far, while it runs.
using ImportProgressFor = std::function<std::unique_ptr<Progress>(
    const ImportRequest& file, std::function<qint64()> itemsStored)>;

// Stores the files all together or not at all: every library stays
// unfinished until the last file is read, so a kill before then leaves all
// of them for the next start to remove. A failure or a cancel removes every
// one; the results are in the files' order, all cancelled or none.
std::vector<ImportResult> importLibraryFiles(AppContext& context,
                                             const std::vector<ImportRequest>& files,
                                             const ImportProgressFor& progressFor);

#pragma once

// Compact and repair of the open database: each closes the connection,
// rebuilds the file and opens it again.

#include <QString>
#include <utility>
#include <vector>

class AppContext;
class Progress;

void compactDatabase(AppContext& context, Progress& progress);

// What a repair kept, what it lost and where the file as it was lies.
struct RepairOutcome {
    bool complete = true; // every row could be read
    bool sound = false;   // the file was sound: nothing lost, no copy kept
    qint64 libraries = 0;
    qint64 items = 0;
    // Rows read but too damaged to keep: a NULL or garbage where the table
    // wants a value, a library ID taken twice.
    qint64 librariesLeftOut = 0;
    qint64 itemsLeftOut = 0;
    qint64 unknownTypes = 0; // items of an API type the program does not know
    qint64 textsMended = 0;  // values that were not UTF-8, read as Windows-1252
    qint64 recovered = 0;    // items whose library row was lost
    QString damagedCopy;     // the damaged file, kept beside the database
    // Items that could not be read although the file's index lists them,
    // by the name of their library, in the order of the index.
    std::vector<std::pair<QString, qint64>> itemsLost;

    // The message for the user: what could be read, what was kept, what was
    // left out or mended, and where the damaged file is kept.
    QString summary() const;
};

// Works also on a database that could not be opened again after an earlier
// failure, or that no longer opens at all: a repair is what it needs. Its
// result holds only what the program's commands take: every item in a
// library, of a known API type, and every text valid. Refuses a file that is
// no database, changing nothing.
RepairOutcome repairDatabase(AppContext& context, Progress& progress);

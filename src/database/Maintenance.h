#pragma once

// Compact and repair of the open database: each closes the connection,
// rebuilds the file and opens it again.

#include <QString>

class AppContext;
class Progress;

void compactDatabase(AppContext& context, Progress& progress);

// What a repair kept.
struct RepairOutcome {
    bool complete = true; // every row could be read
    qint64 libraries = 0;
    qint64 items = 0;
    qint64 recovered = 0; // items whose library row was lost
    QString damagedCopy;  // the damaged file, kept beside the database

    // The one message for the user when rows were lost or items moved to
    // "Recovered"; empty otherwise.
    QString summary() const;
};

// Works also on a database that could not be opened again after an earlier
// failure: a repair is what it needs.
RepairOutcome repairDatabase(AppContext& context, Progress& progress);

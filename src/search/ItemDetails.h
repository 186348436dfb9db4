#pragma once

// What the found list leaves out of an item: its library's ID, its API type
// and its DLL; and the lookup by name that a module of named items needs.

#include "database/Schema.h"
#include "search/Hit.h"

#include <optional>
#include <vector>

namespace dao {
class Database;
}

struct ItemDetails {
    qint64 libraryId = 0;
    // None for a stored number that is no API type of the program's.
    std::optional<ApiType> apiType;
    QString dll;     // declarations only
    qint64 line = 0; // where it begins in its file; 0 when not stored
    QString library; // its library's name as it is now; empty when gone
};

// Whether the file stores where each item begins in its file: one of an
// earlier version that may not be written has no Line column.
bool storesLines(dao::Database& database);

// The details of each hit, in the hits' order. Throws AppError when an item
// is no longer stored.
std::vector<ItemDetails> itemDetails(dao::Database& database, const std::vector<Hit>& hits);

// The items whose DisplayName is name, in stored order; of the one library,
// or of all without one. Those written letter for letter as name when there
// are any, else the declarations whose Alias is name exactly, else those of
// the name in any letter case.
std::vector<Hit> itemsNamed(dao::Database& database, const QString& name,
                            std::optional<qint64> libraryId);

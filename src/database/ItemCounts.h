#pragma once

// How many items of each API type the libraries hold, as a listing of the
// libraries shows them.

#include "database/Catalog.h"

#include <vector>

namespace dao {
class Database;
}

struct LibraryItemCounts {
    Library library;
    qint64 declarations = 0;
    qint64 constants = 0;
    qint64 types = 0;
    qint64 enums = 0;
};

// Every library with its counts, ordered by name as Catalog::libraries().
std::vector<LibraryItemCounts> libraryItemCounts(dao::Database& database);

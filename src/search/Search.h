#pragma once

// The search: the hits of the options, ordered by name.

#include "search/Hit.h"
#include "search/SearchQuery.h"

#include <vector>

namespace dao {
class Database;
}

// Appends every hit of the options to hits. Throws AppError when the query
// fails; the hits read until then stay in hits.
void findHits(dao::Database& database, const SearchOptions& options, std::vector<Hit>& hits);

std::vector<Hit> findHits(dao::Database& database, const SearchOptions& options);

#pragma once

// The search: the hits of the options, ordered by name.

#include "search/Hit.h"
#include "search/SearchQuery.h"

#include <vector>

namespace dao {
class Database;
}

// How the search reaches its rows: a range of the names index for a name's
// start, the trigram index for a pattern with a rare enough trigram, else a
// read of every row. Asks the database what it holds and how common the
// pattern's trigrams are. Throws for a pattern that RequireSearchablePattern
// refuses, before any SQL runs.
SearchPrefilter PlanSearch(dao::Database& database, const SearchOptions& options);

// Appends every hit of the options to hits. Throws AppError when the query
// fails; the hits read until then stay in hits. A pattern that
// RequireSearchablePattern refuses fails before any SQL runs.
void findHits(dao::Database& database, const SearchOptions& options, std::vector<Hit>& hits);

std::vector<Hit> findHits(dao::Database& database, const SearchOptions& options);

#pragma once

// The search: the hits of the options, ordered by name.

#include "platform/core/Sql.h"
#include "search/Hit.h"
#include "search/SearchQuery.h"

#include <utility>
#include <vector>

namespace dao {
class Database;
}

// The plan of one search (searchPlan), with how it reaches its rows: a range
// of the names index for a name's start, the trigram index for a pattern
// with a rare enough trigram, else a read of every row. Asks the database
// what it holds and how common the pattern's trigrams are. Throws for a
// pattern that requireSearchablePattern refuses, before any SQL runs. Every
// step of a search takes the one plan.
SearchPlan makeSearchPlan(dao::Database& database, const SearchOptions& options);
// Its prefilter alone.
SearchPrefilter planSearch(dao::Database& database, const SearchOptions& options);

// The query's statement, its values bound, the compiled pattern among them.
sql::Statement runSearchQuery(dao::Database& database, const SearchQuery& query);

// Appends every hit of the options to hits. Throws AppError when the query
// fails; the hits read until then stay in hits. A pattern that
// requireSearchablePattern refuses fails before any SQL runs.
// Sorts hits as the search orders them: by name under the names' collation
// (UTF-8 bytes with ASCII letters folded), then by id.
void sortHits(std::vector<Hit>::iterator first, std::vector<Hit>::iterator last);

// With HitText::Listed the hits' statements are left unread.
void findHits(dao::Database& database, const SearchPlan& plan, std::vector<Hit>& hits,
              HitText text = HitText::Full);
void findHits(dao::Database& database, const SearchOptions& options, std::vector<Hit>& hits,
              HitText text = HitText::Full);

std::vector<Hit> findHits(dao::Database& database, const SearchOptions& options);

// The hits a screen shows first: the first count hits of a listed search,
// as findHits gives them, when the search walks the names in their order
// through a large file; false, reading nothing, for any other search (one
// the index narrows is quick whole).
bool findFirstHits(dao::Database& database, const SearchPlan& plan, size_t count,
                   std::vector<Hit>& hits);

// Reads the statements of the hits not yet read, in one query. A hit whose
// item is gone from the file is marked read with no statement.
void readStatements(dao::Database& database, const std::vector<Hit*>& hits);

// How many items the options would find by name in each of the types; the
// options' own DLL counts for declarations only.
std::vector<std::pair<ApiType, qint64>> countByType(dao::Database& database, const SearchPlan& plan,
                                                    const std::vector<ApiType>& types);

// Where else the text is found when a search by name finds few or no hits:
// by name in the other types, and, when none is found by name, in the full
// statements of each type.
struct OtherMatches {
    std::vector<std::pair<ApiType, qint64>> byName;     // the other types with hits
    std::vector<std::pair<ApiType, qint64>> inFullText; // the types with hits
    bool empty() const { return byName.empty() && inFullText.empty(); }
};
// Up to this many hits count as few.
constexpr int kFewHits = 5;
// One count a type; hits is how many the options found.
OtherMatches findOtherMatches(dao::Database& database, const SearchPlan& plan, qint64 hits);
OtherMatches findOtherMatches(dao::Database& database, const SearchOptions& options, qint64 hits);

#pragma once

// The hits of a search as the bytes SQLite stores, handed on one at a time
// in the search's order: for writing many hits out without holding them as
// text. Where the names index gives the order the rows go on as they are
// read; otherwise they are kept in one buffer and sorted by small keys, and
// a read of every row of a large file is split between two threads, each
// on a connection of its own.

#include "database/Schema.h"
#include "search/SearchQuery.h"

#include <functional>
#include <optional>
#include <string_view>

namespace dao {
class Database;
}

struct StreamedHit {
    qint64 id = 0;
    std::string_view name, library, statement, dll; // UTF-8
    std::optional<ApiType> apiType;                 // none for a number that is no API type
    qint64 line = 0;                                // where it begins in its file; 0: not stored
};

// Hands every hit of the options, at most limit of them, to sink in the
// search's order (as findHits orders them), each valid during the call.
// Returns how many it handed on. Throws as findHits does. A read split
// between two threads sees what the file holds committed.
qint64 streamHits(dao::Database& database, const SearchOptions& options,
                  std::optional<qint64> limit, const std::function<void(const StreamedHit&)>& sink);
// The same for the search's plan (makeSearchPlan).
qint64 streamHits(dao::Database& database, const SearchPlan& plan, std::optional<qint64> limit,
                  const std::function<void(const StreamedHit&)>& sink);

// A search that reads every row of a file of at least this many rows reads
// them on two threads (50,000 unless set); for tests.
void setTwoThreadRows(qint64 rows);

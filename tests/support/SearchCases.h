#pragma once

// Searches as the tests write them. Every value of the search options is
// named here once, so that a change in how the options hold them is a
// change of this file alone.

#include "database/Schema.h"
#include "search/Hit.h"
#include "search/Search.h"
#include "search/SearchQuery.h"

#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace searchcase {

using In = SearchColumn;
using Match = SearchMatch;
using Kind = ApiType;

struct Search {
    Search(In where, Match how, QString pattern, Kind type = Kind::Declares,
           std::optional<qint64> libraryId = {}, std::optional<QString> dllName = {})
        : in(where), match(how), text(std::move(pattern)), kind(type), library(libraryId),
          dll(std::move(dllName)) {}

    In in;
    Match match;
    QString text;
    Kind kind;
    std::optional<qint64> library; // none: every library
    std::optional<QString> dll;    // none: every DLL
};

inline SearchOptions toOptions(const Search& s) {
    SearchOptions o;
    o.column = s.in;
    o.match = s.match;
    o.text = s.text;
    o.libraryId = s.library;
    o.apiType = s.kind;
    o.dll = s.dll;
    return o;
}

inline std::vector<Hit> find(dao::Database& database, const Search& s) {
    return findHits(database, toOptions(s));
}

// "Library:Name" of each hit, in the order found.
inline QStringList named(const std::vector<Hit>& hits) {
    QStringList names;
    for (const Hit& hit : hits)
        names << hit.library + u':' + hit.name;
    return names;
}

} // namespace searchcase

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

enum class In { Name, Statement };
enum class Match { AnyPart, StartOfWord };
enum class Kind { Declares, Constants, Types, Enums };

struct Search {
    Search(In where, Match how, QString pattern, Kind type = Kind::Declares,
           std::optional<qint64> libraryId = {}, std::optional<QString> dllName = {})
        : in(where), match(how), text(std::move(pattern)), kind(type),
          library(std::move(libraryId)), dll(std::move(dllName)) {}

    In in;
    Match match;
    QString text;
    Kind kind;
    std::optional<qint64> library; // none: every library
    std::optional<QString> dll;    // none: every DLL
};

inline int storedType(Kind kind) {
    switch (kind) {
    case Kind::Declares:
        return ApiType::Declares;
    case Kind::Constants:
        return ApiType::Constants;
    case Kind::Types:
        return ApiType::Types;
    case Kind::Enums:
        return ApiType::Enums;
    }
    return 0;
}

inline SearchOptions toOptions(const Search& s) {
    SearchOptions o;
    o.column = s.in == In::Statement ? SearchOption::ByStatement : SearchOption::ByName;
    o.match = s.match == Match::StartOfWord ? SearchOption::StartOfWord : SearchOption::AnyPart;
    o.text = s.text;
    o.libraryId = s.library.value_or(SearchOption::AllLibraries);
    o.apiType = storedType(s.kind);
    o.dll = s.dll.value_or(QStringLiteral("ALL"));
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

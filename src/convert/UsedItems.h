#pragma once

// The library items that collected statements need: the types and
// constants they name, looked up in the library each statement came from.

#include "search/Hit.h"

#include <QString>
#include <optional>
#include <vector>

namespace dao {
class Database;
}

// The item of the named library whose DisplayName is name, letter case
// ignored. Where several items share the name, types come first, then
// enumerations, then constants, since those are what statements name.
std::optional<Hit> findItemByName(dao::Database& database, const QString& library,
                                  const QString& name);

// The items the hits use, each found in its hit's own library and followed
// to the end of its chain (statementsUsed): each once, in the order found,
// none of the hits themselves.
std::vector<Hit> itemsUsedBy(dao::Database& database, const std::vector<Hit>& hits);

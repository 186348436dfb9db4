#pragma once

#include <QString>
#include <optional>

// The script of the program's tables, their indexes and the four API
// types: what a repair fills with the rows it saves. The search index
// (searchIndexStatements) comes on top.
QString schemaScript();

// Creates a fresh database file at path from the schema and the search
// index. Fails with an AppError when the file already exists or cannot be
// written.
void createSuppliedDatabase(const QString& path);

class Progress;
namespace dao {
class Database;
}

// Fails with ErrNo::NotSoundDatabase, naming what is missing, when a table
// or column that the program reads is not there.
void verifySchema(dao::Database& db);

// Brings a database made by an earlier version, or just repaired, up to
// date: the items' Line column, the table of unfinished imports, the Enums
// type, the index of names
// and the search index, built from the rows with progress over libraries;
// then, once per file, the names cut by an earlier rule get the form the
// import gives them now (itemName), in one transaction, the search index
// with them. Changes nothing else. Runs outside any transaction.
void upgradeSchema(dao::Database& db);
void upgradeSchema(dao::Database& db, Progress& progress);

// The API types: what an item is. The table APITypes and the items'
// APITypeID hold them as these numbers.
enum class ApiType : int {
    Declares = 1,
    Constants = 2,
    Types = 3,
    Enums = 4,
};
inline constexpr ApiType kApiTypes[] = {ApiType::Declares, ApiType::Constants, ApiType::Types,
                                        ApiType::Enums};

// The number stored for the type.
constexpr int apiTypeId(ApiType type) {
    return static_cast<int>(type);
}
// The type a stored number stands for; none for a number that is not one.
constexpr std::optional<ApiType> apiTypeOf(qint64 id) {
    for (ApiType type : kApiTypes)
        if (apiTypeId(type) == id)
            return type;
    return std::nullopt;
}

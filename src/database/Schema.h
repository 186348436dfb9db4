#pragma once

#include <QString>

// The script that makes the supplied database: the tables, their indexes
// and the four API types.
QString SchemaScript();

// Creates a fresh database file at path from the schema. Fails with an
// AppError when the file already exists or cannot be written.
void CreateSuppliedDatabase(const QString& path);

namespace dao {
class Database;
}

// Fails with ErrNo::NotSoundDatabase, naming what is missing, when a table
// or column that the program reads is not there.
void VerifySchema(dao::Database& db);

// Brings a database made by an earlier version up to date: the table of
// unfinished imports and the Enums type. Changes nothing else.
void UpgradeSchema(dao::Database& db);

// API type codes.
namespace ApiType {
constexpr int Declares = 1;
constexpr int Constants = 2;
constexpr int Types = 3;
constexpr int Enums = 4;
} // namespace ApiType

#pragma once

#include <QString>

// The script of the program's tables, their indexes and the four API
// types: what a repair fills with the rows it saves. The search index
// (SearchIndexStatements) comes on top.
QString SchemaScript();

// Creates a fresh database file at path from the schema and the search
// index. Fails with an AppError when the file already exists or cannot be
// written.
void CreateSuppliedDatabase(const QString& path);

class Progress;
namespace dao {
class Database;
}

// Fails with ErrNo::NotSoundDatabase, naming what is missing, when a table
// or column that the program reads is not there.
void VerifySchema(dao::Database& db);

// Brings a database made by an earlier version, or just repaired, up to
// date: the items' Line column, the table of unfinished imports, the Enums
// type, the index of names
// and the search index, built from the rows with progress over libraries;
// then, once per file, the names cut by an earlier rule get the form the
// import gives them now (ItemName), in one transaction, the search index
// with them. Changes nothing else. Runs outside any transaction.
void UpgradeSchema(dao::Database& db);
void UpgradeSchema(dao::Database& db, Progress& progress);

// API type codes.
namespace ApiType {
constexpr int Declares = 1;
constexpr int Constants = 2;
constexpr int Types = 3;
constexpr int Enums = 4;
} // namespace ApiType

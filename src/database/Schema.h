#pragma once

#include <QString>

// The script that makes the supplied database: the three tables, their
// indexes and the four API types.
QString SchemaScript();

// Creates a fresh database file at path from the schema. Fails with an
// AppError when the file already exists or cannot be written.
void CreateSuppliedDatabase(const QString& path);

// API type codes.
namespace ApiType {
constexpr int Declares = 1;
constexpr int Constants = 2;
constexpr int Types = 3;
constexpr int Enums = 4;
} // namespace ApiType

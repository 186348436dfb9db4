#pragma once

// Rows that still read well from a damaged file but that no command takes:
// what a repair must mend or leave out.

#include <QString>

// Seeds into the database file, beside the library libId:
// - a library whose ID is text, not a number (left out),
// - a library whose name is a blob of Windows-1252 bytes, "Libé" (mended),
// - an item of API type 9, with a row for that type (left out),
// - two items whose library is gone, one by an ID that no library has, one
//   by an ID that is a blob (into "Recovered"),
// - an item whose name and statement are Windows-1252 bytes, "Féo" and
//   "Public Const Féo = €" (both mended).
void seedUnsoundRows(const QString& file, int libId);

namespace unsound {
constexpr int librariesLeftOut = 1;
constexpr int unknownTypes = 1;
constexpr int withoutLibrary = 2;
constexpr int texts = 3;
// Items the seed adds that a repair keeps.
constexpr int itemsKept = 3;
} // namespace unsound

// Values in the program's text columns that are no valid UTF-8 text.
int unsoundTextCount(const QString& file);

// Writes a byte pattern over pages of the file, as a failing disk would:
// count pages from the page numbered first (counted from 1, as SQLite does).
void overwritePages(const QString& file, qint64 first, int count);

// The number of a leaf page of the table's b-tree halfway through it; 0
// when there is none. Reads the file itself: the caller folds any log into
// it first.
qint64 middleLeafPage(const QString& file, const char* table);

#pragma once

// The index that narrows a search before the exact LIKE: every trigram of
// every name and of every statement, found by FTS5 in a few pages instead of
// a read of every row. The program keeps it whole: an import adds its
// library once the last item is stored, a removal takes the items out before
// they go, a repair or an older file gets it built from the rows.

#include <QString>
#include <vector>

class Progress;
namespace dao {
class Database;
}

// One trigram table per searched column.
struct TrigramTable {
    const char* table;
    const char* column; // of APIStatements
};
inline constexpr TrigramTable kNameTrigrams{"NameTrigrams", "DisplayName"};
inline constexpr TrigramTable kStatementTrigrams{"StatementTrigrams", "Statement"};
// The ids of the items in the trigram tables.
inline constexpr const char* kIndexedItems = "IndexedItems";

// The trigrams of the words nearly every declaration repeats ("declare
// function ", " as long"...), folded: the statements' trigram table leaves
// them out, and a search never narrows by them.
const std::vector<QString>& StatementStopTrigrams();

// The statements that create the trigram tables and the list of what they
// hold, one per entry.
std::vector<QString> SearchIndexStatements();

// True when the database holds the search index's tables as this program
// makes them.
bool hasSearchIndex(dao::Database& db);

// Adds the library's items to the index, all at once. An import runs it in
// the transaction that marks the library finished: an item is in the index
// exactly when its library is complete.
void indexLibrary(dao::Database& db, qint64 libId);

// Takes the library's items that are in the index out of it; run before
// they are deleted, while their text is still there to say what to take out.
void unindexLibrary(dao::Database& db, qint64 libId);
// The same for the library's items with an id above afterId up to lastId,
// in the caller's transaction: without a savepoint of its own, which would
// make the index write out what it holds at every slice.
void unindexItems(dao::Database& db, qint64 libId, qint64 afterId, qint64 lastId);

// Empties the index and adds the items of every finished library again, in
// one transaction of its own; progress counts libraries.
void rebuildSearchIndex(dao::Database& db, Progress& progress);

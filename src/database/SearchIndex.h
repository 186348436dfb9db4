#pragma once

// The index that narrows a search before the exact LIKE: every trigram of
// every name and of every statement with the items that hold it, found in a
// few pages instead of a read of every row. Per library and trigram a row
// of postings (Trigrams.h), built in memory by two threads, each from half
// the library's items, and written in the order of the trigrams; an import
// gathers them on a thread while it stores the items (LibraryIndexer). The
// program keeps it whole: an import adds its library once the last item is
// stored, a removal takes the library's rows out, a repair copies it from a
// sound file where it holds what the items give (searchIndexMatchesItems)
// and otherwise, as for an older file, builds it from the items. With the
// postings go the listed runs of each library (ListedItems.h), which a
// search with many candidates reads in place of their rows.

#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class Progress;
namespace dao {
class Database;
}

// One table of postings per searched column: Trigram (trigram_key), LibID,
// FirstID (the first item of the row's postings), Items (how many), Ids.
struct TrigramTable {
    const char* table;
    const char* column; // of APIStatements
};
inline constexpr TrigramTable kNameTrigrams{"NamePostings", "DisplayName"};
inline constexpr TrigramTable kStatementTrigrams{"StatementPostings", "Statement"};
// The FTS5 tables of the index of earlier versions, dropped when such a
// file is brought up to date.
inline constexpr const char* kFormerIndexTables[] = {"NameTrigrams", "StatementTrigrams",
                                                     "IndexedItems"};

// The trigrams of the words nearly every declaration repeats ("declare
// function ", " as long"...), folded: the statements' trigram table leaves
// them out, and a search never narrows by them.
const std::vector<QString>& statementStopTrigrams();

// The statements that create the tables of postings and their indexes, one
// per entry.
std::vector<QString> searchIndexStatements();

// True when the database holds the search index's tables as this program
// makes them.
bool hasSearchIndex(dao::Database& db);

// True when the index holds, library by library, exactly the trigrams and
// ids that indexLibrary would write of the items, and listed runs that give
// each item as it is, every row of them whole, and no import is
// unfinished: a copy of the index is as good as a rebuild. Reads every item
// and every row of the index once and writes nothing; false on any failure
// to read, and as soon as stop is set.
bool searchIndexMatchesItems(dao::Database& db, const std::atomic<bool>& stop);

// What a library's postings may hold in memory before they are written:
// a large library writes a few rows per trigram, and the memory stays flat.
inline constexpr size_t kPostingsInMemory = size_t(48) << 20;

// Puts the library's items in the index, all at once, in place of what it
// held of the library: its postings and its listed runs. An import does
// it (LibraryIndexer::finish) in the transaction that marks the library
// finished: an item is in the index exactly when its library is complete.
void indexLibrary(dao::Database& db, qint64 libId);

// The postings of a library gathered while its items are stored: add
// copies each item stored, in the order of its id, and a thread of its own
// gathers them a batch at a time. Postings beyond postingsInMemory are
// written by add, in the caller's transaction: a library may hold several
// rows of a trigram, and an unfinished library's rows go with it. finish
// writes the rest and the listed runs, as indexLibrary would have; the
// library's items are read back and indexed by indexLibrary instead when
// what was added cannot be trusted (ids not ascending, another count of
// items than the library holds, a failure of the gathering).
class LibraryIndexer {
public:
    explicit LibraryIndexer(qint64 libId, size_t postingsInMemory = kPostingsInMemory);
    // Stops the gathering; what was written stays for the library's removal.
    ~LibraryIndexer();
    LibraryIndexer(const LibraryIndexer&) = delete;
    LibraryIndexer& operator=(const LibraryIndexer&) = delete;

    // The item just stored as id.
    void add(dao::Database& db, qint64 id, const QString& name, const QString& statement);
    // Puts the rest of the library in the index: in the transaction that
    // marks it finished, as indexLibrary.
    void finish(dao::Database& db);

private:
    struct Gatherer;
    qint64 libId_;
    std::unique_ptr<Gatherer> gatherer_;
};

// Takes the library's items out of the index: its rows of postings.
void unindexLibrary(dao::Database& db, qint64 libId);

// Empties the index and adds the items of every finished library again, in
// one transaction of its own; progress counts libraries.
void rebuildSearchIndex(dao::Database& db, Progress& progress);

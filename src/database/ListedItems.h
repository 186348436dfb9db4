#pragma once

// What the found list shows of each item, packed in id order: per library a
// row for each run of up to kListedRun items, the ids as differences, the
// type, the DLL (from the run's own list of them) and the name as UTF-8. A
// search with many trigram candidates reads these runs in one pass instead
// of fetching each candidate's row, whose statement makes it wide. Kept with
// the search index: indexLibrary writes a library's runs, unindexLibrary
// takes them out.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string>
#include <vector>

namespace dao {
class Database;
}

inline constexpr const char* kListedTable = "ListedItems";
inline constexpr int kListedRun = 512;

// The statements that create the table of runs and its index.
std::vector<QString> listedItemsStatements();

// Writes the library's runs in place of those it had.
void listLibrary(dao::Database& db, qint64 libId);
void unlistLibrary(dao::Database& db, qint64 libId);

// One item of a run as read.
struct ListedItem {
    qint64 id = 0;
    int apiTypeId = 0;
    bool hasName = false;
    QByteArrayView name; // UTF-8, into the run
    int dll = -1;        // into the run's DLLs; -1 for none (NULL)
};

// Reads a run (the Listed column) item by item.
class ListedRun {
public:
    ListedRun(qint64 firstId, QByteArrayView bytes);
    // The run's DLLs as stored, UTF-8.
    const std::vector<QByteArrayView>& dlls() const { return dlls_; }
    // The next item; false after the last one or on a damaged run.
    bool next(ListedItem& item);

private:
    const char* at_;
    const char* end_;
    qint64 id_;
    std::vector<QByteArrayView> dlls_;
};

#pragma once

// What the found list shows of each item, packed in id order: per library a
// row for each run of up to kListedRun items. A run holds its DLLs, then the
// items' ids as differences, then where each item's bytes end, then the
// items: the type, the DLL (of the run's own list) and the name as UTF-8. A
// search with many trigram candidates reads these runs in one pass instead
// of fetching each candidate's row, whose statement makes it wide; it walks
// the ids alone and decodes only the candidates. Kept with the search index:
// indexLibrary writes a library's runs, unindexLibrary takes them out.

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
    int apiTypeId = 0;
    bool hasName = false;
    QByteArrayView name; // UTF-8, into the run
    int dll = -1;        // into the run's DLLs; -1 for none (NULL)
};

// Reads a run (the Listed column): its ids in turn, and any item by its
// place. A damaged run reads as one with fewer items.
class ListedRun {
public:
    ListedRun(qint64 firstId, QByteArrayView bytes);
    // The run's DLLs as stored, UTF-8.
    const std::vector<QByteArrayView>& dlls() const { return dlls_; }
    // The id of the next item, whose place is one more than the last one's
    // (from 0); false after the last one.
    bool nextId(qint64& id) {
        if (left_ == 0)
            return false;
        --left_;
        quint64 delta = 0;
        if (!varint(ids_, delta)) {
            left_ = 0;
            return false;
        }
        id = id_ += qint64(delta);
        return true;
    }
    // The item at the place; false on a damaged run.
    bool item(size_t place, ListedItem& item) const;

private:
    // Nearly every number of a run is below 128: one byte.
    bool varint(const char*& at, quint64& v) const {
        if (at < end_ && !(quint8(*at) & 0x80)) {
            v = quint8(*at++);
            return true;
        }
        return longVarint(at, v);
    }
    bool longVarint(const char*& at, quint64& v) const;

    const char* end_;
    const char* ids_ = nullptr;
    const char* ends_ = nullptr; // two bytes an item, little-endian
    const char* items_ = nullptr;
    size_t count_ = 0, left_ = 0;
    qint64 id_;
    std::vector<QByteArrayView> dlls_;
};

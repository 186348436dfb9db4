#include "database/SearchIndex.h"

#include "database/ListedItems.h"
#include "platform/Engine.h"
#include "platform/Progress.h"
#include "platform/Trigrams.h"

#include <QStringList>
#include <algorithm>
#include <future>
#include <string>

namespace {

constexpr TrigramTable kTables[] = {kNameTrigrams, kStatementTrigrams};

// Undone unless released; nests inside a transaction already open.
class Savepoint {
public:
    explicit Savepoint(dao::Database& db) : db_(db) {
        db_.Execute(QStringLiteral("SAVEPOINT SearchIndex"));
    }
    ~Savepoint() {
        if (open_) {
            try {
                db_.Execute(QStringLiteral("ROLLBACK TO SearchIndex"));
                db_.Execute(QStringLiteral("RELEASE SearchIndex"));
            } catch (...) {
            }
        }
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release() {
        db_.Execute(QStringLiteral("RELEASE SearchIndex"));
        open_ = false;
    }

private:
    dao::Database& db_;
    bool open_ = true;
};

QString name(const char* identifier) {
    return QLatin1String(identifier);
}

} // namespace

const std::vector<QString>& statementStopTrigrams() {
    static const std::vector<QString> trigrams = [] {
        const char* const phrases[] = {"declare function ",
                                       "declare sub ",
                                       "declare ptrsafe function ",
                                       "declare ptrsafe sub ",
                                       " lib \"",
                                       "\" alias \"",
                                       "\" (",
                                       " (byval ",
                                       ", byval ",
                                       " (byref ",
                                       ", byref ",
                                       " as long",
                                       " as string",
                                       " as integer",
                                       " as boolean",
                                       " as any",
                                       ") as ",
                                       "public const ",
                                       "private const ",
                                       "global const ",
                                       " = &h",
                                       "   "};
        std::vector<QString> all;
        for (const char* phrase : phrases) {
            const QString text = QLatin1String(phrase);
            for (qsizetype i = 0; i + 3 <= text.size(); ++i)
                all.push_back(text.mid(i, 3));
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return trigrams;
}

std::vector<QString> searchIndexStatements() {
    // Keyed by trigram first, so a search reads each trigram's rows in one
    // range; a removal finds a library's rows by the second index. The
    // postings stand after the count, which a search's plan reads alone.
    std::vector<QString> statements;
    for (const TrigramTable& t : kTables) {
        statements.push_back(
            QStringLiteral("CREATE TABLE %1 (Trigram INTEGER NOT NULL, LibID INTEGER NOT NULL, "
                           "FirstID INTEGER NOT NULL, Items INTEGER NOT NULL, Ids BLOB NOT NULL, "
                           "PRIMARY KEY (Trigram, LibID, FirstID)) WITHOUT ROWID")
                .arg(name(t.table)));
        statements.push_back(
            QStringLiteral("CREATE INDEX %1ByLibrary ON %1 (LibID)").arg(name(t.table)));
    }
    for (const QString& statement : listedItemsStatements())
        statements.push_back(statement);
    return statements;
}

bool hasSearchIndex(dao::Database& db) {
    // The tables as this program makes them: others would hold other
    // trigrams or other postings than the search reads.
    static const QStringList expected = [] {
        QStringList creates;
        for (const QString& statement : searchIndexStatements())
            creates << statement;
        return creates;
    }();
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('table', 'index') AND "
                       "tbl_name IN (?, ?, ?)"),
        dao::dbOpenSnapshot, dao::dbForwardOnly,
        {name(kNameTrigrams.table), name(kStatementTrigrams.table), name(kListedTable)});
    qsizetype found = 0;
    for (; !rs.EOF_(); rs.MoveNext())
        found += expected.contains(rs.Field(0).toString());
    return found == expected.size();
}

namespace {
// What a library's postings may hold in memory before they are written:
// a large library writes a few rows per trigram, and the memory stays flat.
constexpr size_t kPostingsInMemory = size_t(48) << 20;

// The postings of the two halves of a library, the ids of the lower all
// below those of the upper, as rows in the order of their trigrams: a
// trigram in both is one row, the upper ids after the lower.
void writePostings(dao::Statement& insert, trigrams::PostingsBuilder& lower,
                   trigrams::PostingsBuilder& upper, qint64 libId) {
    using List = trigrams::PostingsBuilder::List;
    std::vector<List> lows = lower.take();
    const std::vector<List> highs = upper.take();
    const auto write = [&](const List& list) {
        insert.Execute({qint64(list.key), libId, list.firstId, list.count,
                        QByteArray::fromStdString(list.ids)});
    };
    auto low = lows.begin();
    auto high = highs.begin();
    while (low != lows.end() || high != highs.end()) {
        if (high == highs.end() || (low != lows.end() && low->key < high->key)) {
            write(*low++);
        } else if (low == lows.end() || high->key < low->key) {
            write(*high++);
        } else {
            trigrams::PostingsBuilder::join(*low, *high++);
            write(*low++);
        }
    }
}

// Rows read from the items at once, their texts copied out of the
// statement.
struct Batch {
    static constexpr size_t kRows = 32768;
    std::vector<qint64> ids;
    std::string texts[2];
    std::vector<size_t> ends[2]; // where each row's text ends in texts

    void clear() {
        ids.clear();
        for (int i = 0; i < 2; ++i) {
            texts[i].clear();
            ends[i].clear();
        }
    }
    const char* text(int column, size_t row, size_t& bytes) const {
        const size_t start = row == 0 ? 0 : ends[column][row - 1];
        bytes = ends[column][row] - start;
        return texts[column].data() + start;
    }
};

// Reads up to a batch of rows; false when there were none left.
bool readBatch(dao::Recordset& rs, Batch& batch) {
    batch.clear();
    for (; !rs.EOF_() && batch.ids.size() < Batch::kRows; rs.MoveNext()) {
        batch.ids.push_back(rs.Integer(0));
        for (int i = 0; i < 2; ++i) {
            const QByteArrayView text = rs.utf8(1 + i);
            batch.texts[i].append(text.data(), size_t(text.size()));
            batch.ends[i].push_back(batch.texts[i].size());
        }
    }
    return !batch.ids.empty();
}

// The postings of a range of a library's items: the trigrams of their
// names and of their statements.
struct Half {
    trigrams::KeyReader nameKeys;
    trigrams::KeyReader statementKeys{statementStopTrigrams()};
    trigrams::PostingsBuilder names;
    trigrams::PostingsBuilder statements;

    void gather(const Batch& batch) {
        for (size_t row = 0; row < batch.ids.size(); ++row) {
            size_t bytes = 0;
            const char* name = batch.text(0, row, bytes);
            names.add(nameKeys.keysOf(name, bytes), batch.ids[row]);
            const char* statement = batch.text(1, row, bytes);
            statements.add(statementKeys.keysOf(statement, bytes), batch.ids[row]);
        }
    }
};

// The postings of the library's items (indexLibrary adds the listed runs).
void indexTrigrams(dao::Database& db, qint64 libId) {
    Savepoint savepoint(db);
    unindexLibrary(db, libId);
    dao::Statement inserts[2];
    for (int i = 0; i < 2; ++i)
        inserts[i] = db.Prepare(QStringLiteral("INSERT INTO %1 (Trigram, LibID, FirstID, Items, "
                                               "Ids) VALUES (?, ?, ?, ?, ?)")
                                    .arg(name(kTables[i].table)));
    // Two threads gather the two halves of the ids, each its own; this one
    // reads both halves, a batch of each in turn, and is the only one that
    // touches the database. A trigram's ids of the lower half all come
    // before those of the upper.
    qint64 middle = 0;
    {
        dao::Recordset range = db.OpenRecordset(
            QStringLiteral("SELECT min(id), max(id) FROM APIStatements WHERE LibID = ?"),
            dao::dbOpenSnapshot, dao::dbForwardOnly, {libId});
        // A little more than half below: this thread also reads.
        middle = range.Integer(0) + (range.Integer(1) - range.Integer(0)) / 100 * 52 + 1;
    }
    const QString select = QStringLiteral(
        "SELECT id, DisplayName, Statement FROM APIStatements WHERE LibID = ? AND id %1 ? "
        "ORDER BY id");
    // In the order of the ids, which the postings need.
    dao::Recordset lowerRows = db.OpenRecordset(select.arg(QLatin1Char('<')), dao::dbOpenSnapshot,
                                                dao::dbForwardOnly, {libId, middle});
    dao::Recordset upperRows = db.OpenRecordset(
        select.arg(QStringLiteral(">=")), dao::dbOpenSnapshot, dao::dbForwardOnly, {libId, middle});
    Half lower, upper;
    Batch lowerBatches[2], upperBatch;
    bool lowerMore = readBatch(lowerRows, lowerBatches[0]);
    bool upperMore = true;
    for (int current = 0; lowerMore || upperMore; current ^= 1) {
        std::future<void> worker;
        if (lowerMore) {
            Batch& batch = lowerBatches[current];
            worker = std::async(std::launch::async, [&] { lower.gather(batch); });
        }
        try {
            if (upperMore && (upperMore = readBatch(upperRows, upperBatch)))
                upper.gather(upperBatch);
            // Into the buffer of the batch before.
            if (lowerMore)
                lowerMore = readBatch(lowerRows, lowerBatches[current ^ 1]);
        } catch (...) {
            if (worker.valid())
                worker.wait();
            throw;
        }
        if (worker.valid())
            worker.get();
        if (lower.names.bytes() + upper.names.bytes() > kPostingsInMemory)
            writePostings(inserts[0], lower.names, upper.names, libId);
        if (lower.statements.bytes() + upper.statements.bytes() > kPostingsInMemory)
            writePostings(inserts[1], lower.statements, upper.statements, libId);
    }
    lowerRows.Close();
    upperRows.Close();
    writePostings(inserts[0], lower.names, upper.names, libId);
    writePostings(inserts[1], lower.statements, upper.statements, libId);
    savepoint.release();
}

} // namespace

void indexLibrary(dao::Database& db, qint64 libId) {
    Savepoint savepoint(db);
    indexTrigrams(db, libId);
    listLibrary(db, libId);
    savepoint.release();
}

void unindexLibrary(dao::Database& db, qint64 libId) {
    if (!hasSearchIndex(db))
        return;
    for (const TrigramTable& t : kTables)
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE LibID = ?").arg(name(t.table)), {libId});
    unlistLibrary(db, libId);
}

void rebuildSearchIndex(dao::Database& db, Progress& progress) {
    const QString status = QStringLiteral("Building the search index...");
    Savepoint savepoint(db);
    for (const TrigramTable& t : kTables)
        db.Execute(QStringLiteral("DELETE FROM %1").arg(name(t.table)));
    db.Execute(QStringLiteral("DELETE FROM %1").arg(name(kListedTable)));
    std::vector<qint64> libraries;
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT DISTINCT LibID FROM APIStatements WHERE LibID NOT IN (SELECT "
                       "LibID FROM UnfinishedImports) ORDER BY LibID"));
    for (; !rs.EOF_(); rs.MoveNext())
        libraries.push_back(rs.Field(0).toLongLong());
    rs.Close();
    const qint64 total = qint64(libraries.size());
    qint64 done = 0;
    progress.report(done, total, status);
    for (qint64 libId : libraries) {
        indexLibrary(db, libId);
        progress.report(++done, total, status);
    }
    savepoint.release();
}

#include "database/SearchIndex.h"

#include "platform/Engine.h"
#include "platform/Progress.h"
#include "platform/Trigrams.h"

#include <QStringList>
#include <algorithm>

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

const std::vector<QString>& StatementStopTrigrams() {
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

std::vector<QString> SearchIndexStatements() {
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
    return statements;
}

bool hasSearchIndex(dao::Database& db) {
    // The tables as this program makes them: others would hold other
    // trigrams or other postings than the search reads.
    static const QStringList expected = [] {
        QStringList creates;
        for (const QString& statement : SearchIndexStatements())
            creates << statement;
        return creates;
    }();
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('table', 'index') AND "
                       "tbl_name IN (?, ?)"),
        dao::dbOpenSnapshot, dao::dbForwardOnly,
        {name(kNameTrigrams.table), name(kStatementTrigrams.table)});
    qsizetype found = 0;
    for (; !rs.EOF_(); rs.MoveNext())
        found += expected.contains(rs.Field(0).toString());
    return found == expected.size();
}

namespace {
// What a library's postings may hold in memory before they are written:
// a large library writes a few rows per trigram, and the memory stays flat.
constexpr size_t kPostingsInMemory = size_t(48) << 20;

void writePostings(dao::Statement& insert, trigrams::PostingsBuilder& postings, qint64 libId) {
    for (trigrams::PostingsBuilder::List& list : postings.take())
        insert.Execute({qint64(list.key), libId, list.firstId, list.count,
                        QByteArray::fromStdString(list.ids)});
}
} // namespace

void indexLibrary(dao::Database& db, qint64 libId) {
    Savepoint savepoint(db);
    unindexLibrary(db, libId);
    struct Column {
        TrigramTable table;
        trigrams::KeyReader keys;
        trigrams::PostingsBuilder postings;
        dao::Statement insert;
    };
    Column columns[] = {{kNameTrigrams, trigrams::KeyReader(), {}, {}},
                        {kStatementTrigrams, trigrams::KeyReader(StatementStopTrigrams()), {}, {}}};
    for (Column& c : columns)
        c.insert = db.Prepare(QStringLiteral("INSERT INTO %1 (Trigram, LibID, FirstID, Items, "
                                             "Ids) VALUES (?, ?, ?, ?, ?)")
                                  .arg(name(c.table.table)));
    // In the order of the ids, which the postings need.
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT id, DisplayName, Statement FROM APIStatements WHERE LibID = ? "
                       "ORDER BY id"),
        dao::dbOpenSnapshot, dao::dbForwardOnly, {libId});
    for (; !rs.EOF_(); rs.MoveNext()) {
        const qint64 id = rs.Integer(0);
        for (int i = 0; i < 2; ++i) {
            Column& c = columns[i];
            const QByteArrayView text = rs.utf8(1 + i);
            c.postings.add(c.keys.keysOf(text.data(), size_t(text.size())), id);
            if (c.postings.bytes() > kPostingsInMemory)
                writePostings(c.insert, c.postings, libId);
        }
    }
    rs.Close();
    for (Column& c : columns)
        writePostings(c.insert, c.postings, libId);
    savepoint.release();
}

void unindexLibrary(dao::Database& db, qint64 libId) {
    if (!hasSearchIndex(db))
        return;
    for (const TrigramTable& t : kTables)
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE LibID = ?").arg(name(t.table)), {libId});
}

void rebuildSearchIndex(dao::Database& db, Progress& progress) {
    const QString status = QStringLiteral("Building the search index...");
    Savepoint savepoint(db);
    for (const TrigramTable& t : kTables)
        db.Execute(QStringLiteral("DELETE FROM %1").arg(name(t.table)));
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

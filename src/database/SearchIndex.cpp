#include "database/SearchIndex.h"

#include "platform/Engine.h"
#include "platform/Progress.h"

#include <QStringList>
#include <algorithm>
#include <limits>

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
    // Contentless: the text is in APIStatements already. The tokenizer folds
    // it as like() folds it and gives each trigram of a row once. A
    // prefilter needs to know only which rows hold a trigram: no positions
    // (detail=none), no sizes (columnsize=0). A buffer of 64 MB instead of
    // FTS5's 1 MB writes a big library in a few segments instead of merging
    // hundreds: a third less time, and a bound on the memory it takes.
    QStringList left;
    for (const QString& trigram : StatementStopTrigrams())
        left << QString::fromLatin1(trigram.toUtf8().toHex());
    std::vector<QString> statements;
    for (const TrigramTable& t : kTables) {
        const QString tokenizer = t.table == kStatementTrigrams.table
                                      ? QStringLiteral("likefold_trigram ") + left.join(u' ')
                                      : QStringLiteral("likefold_trigram");
        statements.push_back(
            QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='', columnsize=0, "
                           "detail=none, tokenize='%3')")
                .arg(name(t.table), name(t.column), tokenizer));
        statements.push_back(
            QStringLiteral("INSERT INTO %1 (%1, rank) VALUES ('hashsize', 67108864)")
                .arg(name(t.table)));
    }
    // FTS5 takes out only what it is told was in: taking out an item that
    // never went in breaks its counts. So the items that went in are listed.
    statements.push_back(
        QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY)").arg(name(kIndexedItems)));
    return statements;
}

bool hasSearchIndex(dao::Database& db) {
    // The trigram tables as this program makes them: one made otherwise
    // would fold or leave out other trigrams than the search asks for.
    static const QStringList expected = [] {
        QStringList creates;
        for (const QString& statement : SearchIndexStatements())
            if (statement.startsWith(QLatin1String("CREATE")))
                creates << statement;
        return creates;
    }();
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name IN (?, ?, ?)"),
        dao::dbOpenSnapshot, dao::dbForwardOnly,
        {name(kNameTrigrams.table), name(kStatementTrigrams.table), name(kIndexedItems)});
    int found = 0;
    for (; !rs.EOF_(); rs.MoveNext())
        found += expected.contains(rs.Field(0).toString());
    return found == 3;
}

void indexLibrary(dao::Database& db, qint64 libId) {
    Savepoint savepoint(db);
    // An item that is in already goes in once more: FTS5 then holds it
    // twice, which finds nothing more and loses nothing. FTS5 writes rows
    // in the order of their ids best: one out of order ends its buffer.
    for (const TrigramTable& t : kTables)
        db.Execute(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT id, %2 FROM APIStatements "
                                  "WHERE LibID = ? ORDER BY id")
                       .arg(name(t.table), name(t.column)),
                   {libId});
    db.Execute(QStringLiteral("INSERT OR IGNORE INTO %1 (id) SELECT id FROM APIStatements WHERE "
                              "LibID = ?")
                   .arg(name(kIndexedItems)),
               {libId});
    savepoint.release();
}

void unindexLibrary(dao::Database& db, qint64 libId) {
    Savepoint savepoint(db);
    unindexItems(db, libId, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    savepoint.release();
}

void unindexItems(dao::Database& db, qint64 libId, qint64 afterId, qint64 lastId) {
    if (!hasSearchIndex(db))
        return;
    // The same text as went in: FTS5 takes out the trigrams it names.
    for (const TrigramTable& t : kTables)
        db.Execute(QStringLiteral("INSERT INTO %1 (%1, rowid, %2) SELECT 'delete', s.id, s.%2 "
                                  "FROM APIStatements s JOIN %3 i ON i.id = s.id WHERE s.LibID = "
                                  "? AND s.id > ? AND s.id <= ? ORDER BY s.id")
                       .arg(name(t.table), name(t.column), name(kIndexedItems)),
                   {libId, afterId, lastId});
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE id IN (SELECT id FROM APIStatements WHERE "
                              "LibID = ? AND id > ? AND id <= ?)")
                   .arg(name(kIndexedItems)),
               {libId, afterId, lastId});
}

void rebuildSearchIndex(dao::Database& db, Progress& progress) {
    const QString status = QStringLiteral("Building the search index...");
    Savepoint savepoint(db);
    for (const TrigramTable& t : kTables)
        db.Execute(QStringLiteral("INSERT INTO %1 (%1) VALUES ('delete-all')").arg(name(t.table)));
    db.Execute(QStringLiteral("DELETE FROM %1").arg(name(kIndexedItems)));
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

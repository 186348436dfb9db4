#include "database/Schema.h"

#include "database/Declarations.h"
#include "database/ListedItems.h"
#include "database/SearchIndex.h"
#include "platform/core/Engine.h"
#include "platform/core/Progress.h"
#include "platform/core/Sql.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <vector>

QString schemaScript() {
    // The search index is not part of it: a repair fills a fresh file made
    // from this script with the rows it can read, and copies the index only
    // from a sound file whose index holds what the items give; otherwise
    // the index is built from the rows. createSuppliedDatabase adds it at
    // once.
    // Text columns compare without regard to letter case, as users of the
    // original engine expect of "=", ORDER BY and DISTINCT. LibID is a plain
    // unique column, not the rowid, so the stored order of libraries is kept
    // apart from their IDs. The names index holds every column the lists
    // show, in the order of the hits (by name, then id), so that a search
    // for the lists reads it alone. Line is where an item begins in the file it was
    // imported from; an item of an earlier version has none.
    return QStringLiteral(R"sql(
CREATE TABLE Libraries (
    LibID   INTEGER NOT NULL UNIQUE,
    Library TEXT    NOT NULL COLLATE NOCASE
);
CREATE TABLE APITypes (
    APITypeID   INTEGER PRIMARY KEY,
    APITypeName TEXT NOT NULL COLLATE NOCASE
);
CREATE TABLE APIStatements (
    id          INTEGER PRIMARY KEY,
    DisplayName TEXT COLLATE NOCASE,
    Statement   TEXT COLLATE NOCASE,
    LibID       INTEGER NOT NULL,
    APITypeID   INTEGER NOT NULL,
    DLL         TEXT COLLATE NOCASE,
    Line        INTEGER
);
CREATE TABLE UnfinishedImports (
    LibID     INTEGER PRIMARY KEY,
    ProcessID INTEGER NOT NULL
);
CREATE TABLE HeaderReferences (
    LibID     INTEGER PRIMARY KEY,
    Reference TEXT NOT NULL
);
CREATE TRIGGER HeaderReferencesGo AFTER DELETE ON Libraries BEGIN
    DELETE FROM HeaderReferences WHERE LibID = old.LibID;
END;
CREATE INDEX APIStatementsByLibrary ON APIStatements (LibID);
CREATE INDEX APIStatementsByName ON APIStatements (DisplayName COLLATE NOCASE, id, APITypeID, LibID, DLL);
CREATE INDEX LibrariesByName ON Libraries (Library);
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (1, 'Declares');
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (2, 'Constants');
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (3, 'Types');
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (4, 'Enums');
)sql");
}

namespace {
// The file's version, as SQLite's user_version: from 1 on, the items'
// names are in the form itemName gives.
constexpr int kNamesMended = 1;
} // namespace

void createSuppliedDatabase(const QString& path) {
    dao::DBEngine::createDatabase(path, schemaScript());
    // The index's tokenizer is on the engine's connections only.
    try {
        dao::Workspace workspace;
        dao::Database db = workspace.OpenDatabase(path);
        sql::Transaction transaction(workspace);
        for (const QString& statement : searchIndexStatements())
            db.Execute(statement);
        // Nothing to mend in a file that holds nothing yet.
        db.Execute(QStringLiteral("PRAGMA user_version = %1").arg(kNamesMended));
        transaction.commit();
        // The file is closed as the scope ends, before a failure removes it.
    } catch (const AppError& e) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not create '%1': %2")
                                          .arg(QDir::toNativeSeparators(path), e.description()));
    }
}

namespace {
struct RequiredTable {
    const char* name;
    std::vector<const char*> columns;
};

// What every command reads; a file without one of them is damaged.
const std::vector<RequiredTable>& requiredTables() {
    static const std::vector<RequiredTable> tables = {
        {"Libraries", {"LibID", "Library"}},
        {"APITypes", {"APITypeID", "APITypeName"}},
        {"APIStatements", {"id", "DisplayName", "Statement", "LibID", "APITypeID", "DLL"}},
    };
    return tables;
}

int fileVersion(dao::Database& db) {
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("PRAGMA user_version"));
    return rs.EOF_() ? 0 : int(rs.Field(0).toLongLong());
}

// Runs work in a write transaction of its own, undone when it throws. Taken
// for writing before work looks, so that of two programs opening the file
// at once only one does it.
template <typename Work> void inWriteTransaction(dao::Database& db, Work work) {
    sql::Transaction transaction(db);
    work();
    transaction.commit();
}

// Gives the names that an earlier version cut with their "As TYPE" or type
// character the form the import gives them now; the names' index follows,
// and so does the search index of every finished library it touched.
void mendNames(dao::Database& db, Progress& progress) {
    struct Renamed {
        qint64 id;
        QString to;
    };
    std::vector<Renamed> renamed;
    std::vector<qint64> indexed;
    const bool hasIndex = hasSearchIndex(db);
    // Only names with a blank or a type character at the end can change.
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT id, APITypeID, DisplayName, LibID, LibID IN (SELECT LibID FROM "
                       "UnfinishedImports) FROM APIStatements WHERE APITypeID IN (?, ?) AND "
                       "(instr(DisplayName, ' ') > 0 OR instr(DisplayName, char(9)) > 0 OR "
                       "substr(DisplayName, -1) IN ('&', '%', '!', '#', '@', '$'))"),
        {apiTypeId(ApiType::Declares), apiTypeId(ApiType::Constants)});
    for (; !rs.EOF_(); rs.MoveNext()) {
        const QString name = rs.Field(2).toString();
        const QString mended = itemName(*apiTypeOf(rs.Field(1).toLongLong()), name);
        if (mended == name)
            continue;
        renamed.push_back({rs.Field(0).toLongLong(), mended});
        const qint64 libId = rs.Field(3).toLongLong();
        if (hasIndex && !rs.Field(4).toBool() &&
            std::find(indexed.begin(), indexed.end(), libId) == indexed.end())
            indexed.push_back(libId);
    }

    if (renamed.empty())
        return;
    dao::Statement rename =
        db.Prepare(QStringLiteral("UPDATE APIStatements SET DisplayName = ? WHERE id = ?"));
    const QString status = QStringLiteral("Mending the names of older items...");
    const qint64 total = qint64(renamed.size());
    qint64 done = 0;
    for (const Renamed& item : renamed) {
        if (done % 4096 == 0)
            progress.report(done, total, status);
        rename.Execute({item.to, item.id});
        ++done;
    }
    for (qint64 libId : indexed)
        indexLibrary(db, libId);
    progress.report(total, total, status);
}

QStringList columnsOf(dao::Database& db, const QString& table) {
    QStringList columns;
    dao::Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    for (; !rs.EOF_(); rs.MoveNext())
        columns << rs.Field(0).toString();
    return columns;
}
} // namespace

void verifySchema(dao::Database& db) {
    for (const RequiredTable& table : requiredTables()) {
        const QStringList columns = columnsOf(db, QLatin1String(table.name));
        for (const char* column : table.columns) {
            if (!columns.contains(QLatin1String(column), Qt::CaseInsensitive))
                throw AppError(
                    ErrNo::NotSoundDatabase,
                    QStringLiteral("The database file '%1' is damaged: %2.")
                        .arg(QDir::toNativeSeparators(db.Name()),
                             columns.isEmpty()
                                 ? QStringLiteral("the table %1 is missing")
                                       .arg(QLatin1String(table.name))
                                 : QStringLiteral("the table %1 has no column %2")
                                       .arg(QLatin1String(table.name), QLatin1String(column))));
        }
    }
}

void upgradeSchema(dao::Database& db) {
    NoProgress quiet;
    upgradeSchema(db, quiet);
}

void upgradeSchema(dao::Database& db, Progress& progress) {
    if (!columnsOf(db, QStringLiteral("APIStatements")).contains(QStringLiteral("Line")))
        db.Execute(QStringLiteral("ALTER TABLE APIStatements ADD COLUMN Line INTEGER"));
    if (columnsOf(db, QStringLiteral("UnfinishedImports")).isEmpty())
        db.Execute(QStringLiteral("CREATE TABLE UnfinishedImports (LibID INTEGER PRIMARY KEY, "
                                  "ProcessID INTEGER NOT NULL)"));
    // Asked first: a start that changes nothing writes nothing, so it neither
    // waits for another program's write nor needs room on the disk.
    const auto missing = [&db](const QString& sql) {
        dao::Recordset rs = db.OpenRecordset(sql);
        return rs.EOF_();
    };
    if (missing(QStringLiteral("SELECT 1 FROM APITypes WHERE APITypeID = 4")))
        db.Execute(QStringLiteral("INSERT INTO APITypes (APITypeID, APITypeName) SELECT 4, "
                                  "'Enums' WHERE NOT EXISTS (SELECT 1 FROM APITypes WHERE "
                                  "APITypeID = 4)"));
    // An earlier version's names index held the names alone.
    const QString namesIndexColumns = QStringLiteral(
        "SELECT 1 WHERE (SELECT count(*) FROM pragma_index_info('APIStatementsByName')) = 5");
    if (missing(namesIndexColumns)) {
        inWriteTransaction(db, [&] {
            if (!missing(namesIndexColumns))
                return;
            db.Execute(QStringLiteral("DROP INDEX IF EXISTS APIStatementsByName"));
            db.Execute(QStringLiteral("CREATE INDEX APIStatementsByName ON APIStatements "
                                      "(DisplayName COLLATE NOCASE, id, APITypeID, LibID, DLL)"));
        });
    }
    // The C types of the libraries read from C headers, for their 64-bit
    // code; they go with their library.
    if (missing(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = "
                               "'HeaderReferencesGo' AND EXISTS (SELECT 1 FROM sqlite_master "
                               "WHERE type = 'table' AND name = 'HeaderReferences')"))) {
        db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS HeaderReferences "
                                  "(LibID INTEGER PRIMARY KEY, Reference TEXT NOT NULL)"));
        db.Execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS HeaderReferencesGo AFTER DELETE "
                                  "ON Libraries BEGIN DELETE FROM HeaderReferences WHERE LibID = "
                                  "old.LibID; END"));
    }
    if (!hasSearchIndex(db)) {
        inWriteTransaction(db, [&] {
            if (hasSearchIndex(db))
                return;
            // What a part of the index alone would hold is not known; the
            // FTS5 index of an earlier version goes with it.
            for (const char* table : {kNameTrigrams.table, kStatementTrigrams.table, kListedTable})
                db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
            for (const char* table : kFormerIndexTables)
                db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
            for (const QString& statement : searchIndexStatements())
                db.Execute(statement);
            rebuildSearchIndex(db, progress);
        });
    }
    if (fileVersion(db) < kNamesMended) {
        inWriteTransaction(db, [&] {
            if (fileVersion(db) >= kNamesMended)
                return;
            mendNames(db, progress);
            db.Execute(QStringLiteral("PRAGMA user_version = %1").arg(kNamesMended));
        });
    }
}

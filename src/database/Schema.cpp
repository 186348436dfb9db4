#include "database/Schema.h"

#include "database/SearchIndex.h"
#include "platform/Engine.h"
#include "platform/Progress.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <vector>

QString SchemaScript() {
    // The search index is not part of it: a repair fills a fresh file made
    // from this script with the rows it can read, and the index is built
    // from them when the file is opened (UpgradeSchema), never copied from
    // the damaged file. CreateSuppliedDatabase adds it at once.
    // Text columns compare without regard to letter case, as users of the
    // original engine expect of "=", ORDER BY and DISTINCT. LibID is a plain
    // unique column, not the rowid, so the stored order of libraries is kept
    // apart from their IDs.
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
    DLL         TEXT COLLATE NOCASE
);
CREATE TABLE UnfinishedImports (
    LibID     INTEGER PRIMARY KEY,
    ProcessID INTEGER NOT NULL
);
CREATE TABLE HeaderReferences (
    LibID     INTEGER PRIMARY KEY,
    Reference TEXT NOT NULL
);
CREATE INDEX APIStatementsByLibrary ON APIStatements (LibID);
CREATE INDEX APIStatementsByName ON APIStatements (DisplayName COLLATE NOCASE);
CREATE INDEX LibrariesByName ON Libraries (Library);
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (1, 'Declares');
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (2, 'Constants');
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (3, 'Types');
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (4, 'Enums');
)sql");
}

void CreateSuppliedDatabase(const QString& path) {
    dao::DBEngine::CreateDatabase(path, SchemaScript());
    // The index's tokenizer is on the engine's connections only.
    try {
        dao::Workspace workspace;
        dao::Database db = workspace.OpenDatabase(path);
        workspace.BeginTrans();
        for (const QString& statement : SearchIndexStatements())
            db.Execute(statement);
        workspace.CommitTrans();
        db.Close();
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

QStringList columnsOf(dao::Database& db, const QString& table) {
    QStringList columns;
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT name FROM pragma_table_info(?)"),
                                         dao::dbOpenSnapshot, dao::dbForwardOnly, {table});
    for (; !rs.EOF_(); rs.MoveNext())
        columns << rs.Field(0).toString();
    return columns;
}
} // namespace

void VerifySchema(dao::Database& db) {
    for (const RequiredTable& table : requiredTables()) {
        const QStringList columns = columnsOf(db, QLatin1String(table.name));
        for (const char* column : table.columns) {
            if (!columns.contains(QLatin1String(column), Qt::CaseInsensitive))
                throw AppError(
                    ErrNo::NotSoundDatabase,
                    QStringLiteral("The database file '%1' is damaged: %2.")
                        .arg(QDir::toNativeSeparators(db.Name()),
                             columns.isEmpty()
                                 ? QStringLiteral("the table %1 is missing").arg(table.name)
                                 : QStringLiteral("the table %1 has no column %2")
                                       .arg(table.name, column)));
        }
    }
}

void UpgradeSchema(dao::Database& db) {
    NoProgress quiet;
    UpgradeSchema(db, quiet);
}

void UpgradeSchema(dao::Database& db, Progress& progress) {
    if (columnsOf(db, QStringLiteral("UnfinishedImports")).isEmpty())
        db.Execute(QStringLiteral("CREATE TABLE UnfinishedImports (LibID INTEGER PRIMARY KEY, "
                                  "ProcessID INTEGER NOT NULL)"));
    db.Execute(QStringLiteral("INSERT INTO APITypes (APITypeID, APITypeName) SELECT 4, 'Enums' "
                              "WHERE NOT EXISTS (SELECT 1 FROM APITypes WHERE APITypeID = 4)"));
    db.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS APIStatementsByName ON APIStatements "
                              "(DisplayName COLLATE NOCASE)"));
    // The C types of the libraries read from C headers, for their 64-bit code.
    db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS HeaderReferences "
                              "(LibID INTEGER PRIMARY KEY, Reference TEXT NOT NULL)"));
    if (hasSearchIndex(db))
        return;
    // Taken for writing before it looks again, so that of two programs
    // opening the file at once only one builds the index.
    db.Execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (!hasSearchIndex(db)) {
            // What a part of the index alone would hold is not known.
            for (const char* table : {kNameTrigrams.table, kStatementTrigrams.table, kIndexedItems})
                db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
            for (const QString& statement : SearchIndexStatements())
                db.Execute(statement);
            rebuildSearchIndex(db, progress);
        }
        db.Execute(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            db.Execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

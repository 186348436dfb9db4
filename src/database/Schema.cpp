#include "database/Schema.h"

#include "platform/Engine.h"

QString SchemaScript() {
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
CREATE INDEX APIStatementsByLibrary ON APIStatements (LibID);
CREATE INDEX LibrariesByName ON Libraries (Library);
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (1, 'Declares');
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (2, 'Constants');
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (3, 'Types');
INSERT INTO APITypes (APITypeID, APITypeName) VALUES (4, 'Enums');
)sql");
}

void CreateSuppliedDatabase(const QString& path) {
    dao::DBEngine::CreateDatabase(path, SchemaScript());
}

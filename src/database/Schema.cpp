#include "database/Schema.h"

#include "platform/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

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
)sql");
}

void CreateSuppliedDatabase(const QString& path) {
    if (QFileInfo::exists(path))
        throw AppError(ErrNo::FileIo, QStringLiteral("The file '%1' already exists.").arg(path));
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    int rc =
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString failure;
    if (rc == SQLITE_OK) {
        const QByteArray script = QStringLiteral("PRAGMA journal_mode=WAL; BEGIN; %1 COMMIT;")
                                      .arg(SchemaScript())
                                      .toUtf8();
        char* message = nullptr;
        rc = sqlite3_exec(db, script.constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK)
            failure = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
    } else {
        failure = QString::fromUtf8(sqlite3_errstr(rc));
    }
    sqlite3_close(db);
    if (!failure.isEmpty()) {
        QFile::remove(path);
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("Could not create '%1': %2").arg(path, failure));
    }
}

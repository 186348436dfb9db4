/*
 * Gives each test a database of its own in a temporary folder, with an open context on it, and
 * helpers to fill and inspect it. SetUp() creates the file before the context opens it, and
 * TearDown() ends what a test left open before closing. The helpers write rows directly through
 * the context's database and then index the library, so that searches find items that no import
 * brought in. The reading helpers return plain values or text lines, which tests can compare
 * before and after an operation.
 */
#include "support/ServiceFixture.h"

#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/core/Engine.h"

#include <QDir>
#include <QFile>

void ServiceTest::SetUp() {
    // A fatal assertion ends SetUp() here, so nothing is created or opened without a valid folder.
    ASSERT_TRUE(dir_.isValid());
    createSuppliedDatabase(databasePath());
    context.setDatabasePath(databasePath());
    context.open();
    context.cancelImport = false;
    // A report and a commit after every item, so that tests see each step.
    context.importFrameMs = 0;
    context.importBatchItems = 1;
}

void ServiceTest::TearDown() {
    try {
        // Drops a transaction that a failed test may have left open. Whatever this throws is
        // swallowed, so that close() is still reached.
        context.workspace().Rollback();
    } catch (...) {
    }
    context.close();
}

QString ServiceTest::path(const QString& name) const {
    return QDir(dir_.path()).filePath(name);
}

QString ServiceTest::databasePath() const {
    return path(QStringLiteral("api.mdb"));
}

int ServiceTest::addLibrary(const QString& name, const std::vector<TestItem>& items) {
    // The fixture hands out the ids itself, so a test that inserts its own Libraries rows has to
    // keep clear of them.
    const int id = nextLibId_++;
    context.database().Execute(
        QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"), {id, name});
    for (const TestItem& item : items) {
        // DLL is stored as NULL for anything but a declaration, even when the item carries a DLL
        // name.
        context.database().Execute(
            QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, "
                           "LibID, APITypeID, DLL) VALUES (?, ?, ?, ?, ?)"),
            {item.name, item.statement, id, apiTypeId(item.type),
             item.type == ApiType::Declares ? QVariant(item.dll) : QVariant()});
    }
    // As an import leaves it: complete, so in the search index.
    indexLibrary(context.database(), id);
    return id;
}

void ServiceTest::addBulkConstants(int libraryId, int count) {
    // One transaction spans the rows and their indexing, which spares a commit per row. If a step
    // throws, it stays open until TearDown() rolls it back.
    context.workspace().BeginTrans();
    dao::Statement insert = context.database().Prepare(
        QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID) "
                       "VALUES (?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        // Padded to five digits, so 7 gives BULK_00007 and the names sort in number order up to
        // 99999. Counting starts at 0 on each call, so a second call repeats the names.
        const QString name = QStringLiteral("BULK_%1").arg(i, 5, 10, QLatin1Char('0'));
        insert.Execute({name, QStringLiteral("Public Const %1 = 1").arg(name), libraryId,
                        apiTypeId(ApiType::Constants)});
    }
    insert.Close();
    indexLibrary(context.database(), libraryId);
    context.workspace().CommitTrans();
}

QVariant ServiceTest::scalar(const QString& sql, const std::vector<QVariant>& params) {
    // Only the first column of the first row is read; no row at all gives an invalid QVariant.
    dao::Recordset rs = context.database().OpenRecordset(sql, params);
    return rs.EOF_() ? QVariant() : rs.Field(0);
}

QStringList ServiceTest::column(const QString& sql, const std::vector<QVariant>& params) {
    QStringList values;
    dao::Recordset rs = context.database().OpenRecordset(sql, params);
    for (; !rs.EOF_(); rs.MoveNext())
        values << rs.Field(0).toString();
    return values;
}

QStringList ServiceTest::storedRows(qint64 except) {
    // quote() keeps NULL, an empty text and a number apart in the lines. IS NOT also keeps rows
    // whose LibID is NULL, which <> would drop. The APITypes rows are listed whatever except is,
    // and the final sort makes two snapshots comparable line by line.
    return column(
        QStringLiteral(
            "SELECT 'Libraries ' || quote(LibID) || ' ' || quote(Library) FROM Libraries WHERE "
            "LibID IS NOT ?1 "
            "UNION ALL SELECT 'APITypes ' || quote(APITypeID) || ' ' || quote(APITypeName) FROM "
            "APITypes "
            "UNION ALL SELECT 'APIStatements ' || id || ' ' || quote(DisplayName) || ' ' || "
            "quote(Statement) || ' ' || quote(LibID) || ' ' || quote(APITypeID) || ' ' || "
            "quote(DLL) || ' ' || quote(Line) FROM APIStatements WHERE LibID IS NOT ?1 "
            "UNION ALL SELECT 'UnfinishedImports ' || LibID || ' ' || ProcessID FROM "
            "UnfinishedImports WHERE LibID IS NOT ?1 "
            "UNION ALL SELECT 'HeaderReferences ' || LibID || ' ' || quote(Reference) FROM "
            "HeaderReferences WHERE LibID IS NOT ?1 "
            "ORDER BY 1"),
        {except});
}

void ServiceTest::checkpoint() {
    // Moves the write-ahead log into the database file and cuts the log to zero length, so the
    // main file alone then holds the data. Another connection still reading or writing can keep it
    // from completing.
    context.database().Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

QStringList ServiceTest::strayFiles() const {
    // Hidden files are listed too, so a leftover whose name starts with a dot is found; subfolders
    // are not looked into.
    QStringList stray = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    for (const char* own : {"api.mdb", "api.mdb-wal", "api.mdb-shm", "api.mdb.lock"})
        stray.removeAll(QLatin1String(own));
    return stray;
}

QString ServiceTest::writeFile(const QString& name, const QByteArray& bytes) {
    QString file = path(name);
    QFile f(file);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns the
    // path. An existing file of that name is overwritten.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return file;
}

QByteArray ServiceTest::readFile(const QString& file) const {
    QFile f(file);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

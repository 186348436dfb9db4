/*
 * Damages a database file at its path so that tests can check what a repair makes of it, and
 * measures what is left unsound. One function plants rows with unusable IDs, types or bytes, one
 * counts the text values that are not valid UTF-8, and one overwrites pages. The number
 * middleLeafPage returns can go straight to overwritePages, as both count pages from 1.
 */
#include "support/UnsoundRows.h"

#include "platform/core/TextFile.h"
#include "support/RawSqlite.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

void seedUnsoundRows(const QString& file, int libId) {
    // CAST(X'...' AS TEXT) stores the bytes as text without checking them, while a bare X'...'
    // stores a blob. The single arg call fills both %1 places with libId.
    sqlOnFile(file,
              QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES ('x7', 'Garbled');"
                             "INSERT INTO Libraries (LibID, Library) VALUES (555, X'4C6962E9');"
                             "INSERT INTO APITypes (APITypeID, APITypeName) VALUES (9, 'Bogus');"
                             "INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID) "
                             "VALUES ('Nine', 'Public Const Nine = 9', %1, 9);"
                             "INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID) "
                             "VALUES ('Lost1', 'Public Const Lost1 = 1', 777, 2);"
                             "INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID) "
                             "VALUES ('Lost2', 'Public Const Lost2 = 2', X'01', 2);"
                             "INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID) "
                             "VALUES (CAST(X'46E96F' AS TEXT), "
                             "CAST(X'5075626C696320436F6E73742046E96F203D2080' AS TEXT), %1, 2);")
                  .arg(libId));
}

int unsoundTextCount(const QString& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    int unsound = 0;
    for (const char* sql : {"SELECT Library FROM Libraries", "SELECT APITypeName FROM APITypes",
                            "SELECT DisplayName, Statement, DLL FROM APIStatements"}) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // The type is read before sqlite3_column_text, which may convert the value and
                // leave its type undefined.
                const int type = sqlite3_column_type(stmt, i);
                if (type == SQLITE_NULL)
                    continue;
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                // A blob or a number counts even when its bytes would pass as UTF-8.
                if (type != SQLITE_TEXT ||
                    !isValidUtf8(QByteArray(text, sqlite3_column_bytes(stmt, i))))
                    ++unsound;
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return unsound;
}

void overwritePages(const QString& file, qint64 first, int count) {
    const qint64 pageSize = scalarOnFile(file, "PRAGMA page_size").toLongLong();
    ASSERT_GT(pageSize, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // With pages of 4096 bytes, page 3 starts at byte 8192.
    ASSERT_TRUE(f.seek((first - 1) * pageSize));
    ASSERT_EQ(f.write(QByteArray(int(count * pageSize), '\xA5')), count * pageSize);
}

qint64 middleLeafPage(const QString& file, const char* table) {
    const QByteArray leaves =
        QByteArray("FROM dbstat WHERE name = '") + table + "' AND pagetype = 'leaf'";
    // Of five leaves the offset is 2, which gives the third by page number, not by key.
    const QByteArray sql = "SELECT pageno " + leaves + " ORDER BY pageno LIMIT 1 OFFSET (SELECT " +
                           "count(*) / 2 " + leaves + ")";
    return scalarOnFile(file, sql.constData()).toLongLong();
}

/*
 * Works on files through SQLite's C interface and plain reads, and makes reproducible damaged
 * content. Each function that opens a file closes it again before returning, so no handle is left
 * to disturb the next step.
 */
#include "support/RawSqlite.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

void sqlOnFile(const QString& file, const QString& script) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &message);
    // Copied so that the message and the connection can be released before the assertion, which
    // returns from the function when it fails.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

QString scalarOnFile(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                    nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Stays "<error>" when the query fails and also when it yields no row; an SQL NULL gives an
    // empty string instead.
    QString value = QStringLiteral("<error>");
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray garbage(int size, unsigned seed) {
    QByteArray bytes(size, '\0');
    for (char& b : bytes) {
        // Unsigned arithmetic wraps, so the sequence is the same everywhere. Seed 1 becomes
        // 1103527590, whose bits 16 to 23 give the first byte, 0xC6.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 16);
    }
    return bytes;
}

QByteArray garbageDatabase(int size, unsigned seed) {
    QByteArray bytes = garbage(size, seed);
    // The length is given because the header's sixteenth byte is the NUL, which a plain string
    // conversion would drop.
    bytes.replace(0, 16, QByteArray("SQLite format 3\0", 16));
    return bytes;
}

/*
 * Checks an insert statement that is prepared once and run many times, against a new database file
 * made for each test. The fixture opens that file before the test and closes it afterwards, and a
 * helper reads the stored rows back in the order of their id. The statement depends on its
 * database: once that is closed, it reports itself as not open and refuses to run.
 */
#include "database/Schema.h"
#include "platform/core/Engine.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class PreparedStatement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
        createSuppliedDatabase(path);
        db = workspace.OpenDatabase(path);
    }
    void TearDown() override {
        // A test may have closed the database itself, as the one on closing does.
        if (db.isOpen())
            db.Close();
    }
    QStringList names() {
        QStringList result;
        // A NULL in DLL is written as "null", so that it differs from an empty text.
        dao::Recordset rs = db.OpenRecordset(
            QStringLiteral("SELECT DisplayName, DLL FROM APIStatements ORDER BY id"));
        for (; !rs.EOF_(); rs.MoveNext())
            result << rs.Field(0).toString() + u'/' +
                          (rs.Field(1).isNull() ? QStringLiteral("null") : rs.Field(1).toString());
        return result;
    }
    QTemporaryDir dir;
    dao::Workspace workspace;
    QString path;
    dao::Database db;
};

const QString kInsert = QStringLiteral(
    "INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID, DLL) VALUES (?, ?, ?, "
    "?, ?)");
} // namespace

TEST_F(PreparedStatement, RunsManyTimesWithNewValuesAtOnce) {
    dao::Statement insert = db.Prepare(kInsert);
    // The apostrophe needs no escaping because the value is bound and never becomes part of the
    // SQL text.
    insert.Execute({QStringLiteral("It's"), QStringLiteral("s"), 1, 1, QStringLiteral("k")});
    insert.Execute({QStringLiteral("B"), QStringLiteral("s"), 1, 2, QVariant()});
    EXPECT_EQ(names(), QStringList({QStringLiteral("It's/k"), QStringLiteral("B/null")}));

    // A wrong number of values fails and leaves the statement usable.
    EXPECT_THROW(insert.Execute({QStringLiteral("C")}), AppError);
    insert.Execute({QStringLiteral("C"), QStringLiteral("s"), 1, 2, QVariant()});
    EXPECT_EQ(names().size(), 3);

    // Every change is visible to a second connection: no transaction is open.
    dao::Database other = workspace.OpenDatabase(path);
    dao::Recordset rs = other.OpenRecordset(QStringLiteral("SELECT count(*) FROM APIStatements"));
    EXPECT_EQ(rs.Field(0).toInt(), 3);
    rs.Close();
    other.Close();
}

TEST_F(PreparedStatement, FailsClearlyOnceTheDatabaseIsClosed) {
    // An unknown table fails when the statement is prepared, before any values are given.
    EXPECT_THROW(db.Prepare(QStringLiteral("INSERT INTO nowhere VALUES (?)")), AppError);
    dao::Statement insert = db.Prepare(kInsert);
    EXPECT_TRUE(insert.isOpen());
    db.Close();
    EXPECT_FALSE(insert.isOpen());
    try {
        insert.Execute({QStringLiteral("A"), QStringLiteral("s"), 1, 2, QVariant()});
        FAIL() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::ObjectClosed);
    }
    // Destroyed after the close, it does not touch the finalized statement
    // (the sanitizer build would see it).
}

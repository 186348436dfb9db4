// Opening a database: files of an earlier version are brought up to date,
// files that lack what the program reads are damaged.
#include "database/Schema.h"
#include "database/AppContext.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The supplied database as the first version made it: three types, no
// table of unfinished imports.
const char* kEarlierSchema = R"sql(
CREATE TABLE Libraries (LibID INTEGER NOT NULL UNIQUE, Library TEXT NOT NULL COLLATE NOCASE);
CREATE TABLE APITypes (APITypeID INTEGER PRIMARY KEY, APITypeName TEXT NOT NULL COLLATE NOCASE);
CREATE TABLE APIStatements (id INTEGER PRIMARY KEY, DisplayName TEXT COLLATE NOCASE,
    Statement TEXT COLLATE NOCASE, LibID INTEGER NOT NULL, APITypeID INTEGER NOT NULL,
    DLL TEXT COLLATE NOCASE);
INSERT INTO APITypes VALUES (1, 'Declares'), (2, 'Constants'), (3, 'Types');
INSERT INTO Libraries VALUES (4, 'Kept');
INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID)
    VALUES ('X', 'Public Const X = 1', 4, 2);
)sql";

// Takes the first column alone, so a test that wants several joins them with || in its SQL. A
// query without rows gives an empty list, while count(*) gives a list of one text.
QStringList rows(dao::Database& db, const QString& sql) {
    QStringList result;
    dao::Recordset rs = db.OpenRecordset(sql);
    for (; !rs.EOF_(); rs.MoveNext())
        result << rs.Field(0).toString();
    return result;
}

// GoogleTest builds the fixture anew for each test, so each has its own empty directory, which
// QTemporaryDir deletes with it. No database is made here, because the tests need the file in
// different states.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(SchemaTest, EarlierDatabaseGainsTheEnumsTypeAndNothingElseChanges) {
    dao::DBEngine::createDatabase(path, QString::fromLatin1(kEarlierSchema));
    // The context ends with each turn, so the second turn opens the file as the first left it. The
    // expectations are the same both times: an upgrade that added its row or column again would
    // fail on the second.
    for (int opening = 0; opening < 2; ++opening) {
        AppContext context(path);
        context.open();
        dao::Database& db = context.database();
        EXPECT_EQ(rows(db, QStringLiteral("SELECT APITypeID || ' ' || APITypeName FROM APITypes "
                                          "ORDER BY APITypeID")),
                  (QStringList{QStringLiteral("1 Declares"), QStringLiteral("2 Constants"),
                               QStringLiteral("3 Types"), QStringLiteral("4 Enums")}));
        EXPECT_EQ(rows(db, QStringLiteral("SELECT LibID || ' ' || Library FROM Libraries")),
                  QStringList{QStringLiteral("4 Kept")});
        EXPECT_EQ(rows(db, QStringLiteral("SELECT DisplayName FROM APIStatements")),
                  QStringList{QStringLiteral("X")});
        // The query fails without the table, so the answer 0 shows both that the opening created
        // it and that it is empty.
        EXPECT_EQ(rows(db, QStringLiteral("SELECT count(*) FROM UnfinishedImports")),
                  QStringList{QStringLiteral("0")});
        // Its items gain the column of their line, which they do not know.
        EXPECT_EQ(rows(db, QStringLiteral("SELECT coalesce(Line, 'none') FROM APIStatements")),
                  QStringList{QStringLiteral("none")});
    }
}

TEST_F(SchemaTest, EarlierNamesIndexIsWidenedToTheListedColumns) {
    // The first version had no names index; a later one indexed the names
    // alone. Either way the file gains the index that a search for the lists
    // reads alone, and a second opening leaves it as it is.
    for (const char* earlier :
         {"", "CREATE INDEX APIStatementsByName ON APIStatements (DisplayName COLLATE NOCASE)"}) {
        SCOPED_TRACE(earlier);
        // The second case has to start from a file of its own. In the first there is nothing to
        // remove, and the result of remove is not needed.
        QFile::remove(path);
        dao::DBEngine::createDatabase(path, QString::fromLatin1(kEarlierSchema) +
                                                QString::fromLatin1(earlier));
        for (int opening = 0; opening < 2; ++opening) {
            AppContext context(path);
            context.open();
            // seqno is the place of a column within the index, so the order is compared too.
            // DisplayName has to lead for a search by name; the other four let the rows of a list
            // be read without the table.
            EXPECT_EQ(
                rows(context.database(), QStringLiteral("SELECT name FROM pragma_index_info("
                                                        "'APIStatementsByName') ORDER BY seqno")),
                (QStringList{QStringLiteral("DisplayName"), QStringLiteral("id"),
                             QStringLiteral("APITypeID"), QStringLiteral("LibID"),
                             QStringLiteral("DLL")}));
        }
    }
}

TEST_F(SchemaTest, MissingTableOrColumnIsDamage) {
    // The last case renames a column instead of dropping it: its data is still there, but not
    // under the name that is read, so it counts as missing.
    const struct {
        const char* change;
        const char* says;
    } cases[] = {
        {"DROP TABLE APITypes", "the table APITypes is missing"},
        {"ALTER TABLE APIStatements DROP COLUMN Statement",
         "the table APIStatements has no column Statement"},
        {"ALTER TABLE Libraries RENAME COLUMN Library TO Name",
         "the table Libraries has no column Library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        QFile::remove(path);
        createSuppliedDatabase(path);
        {
            // The block ends before the context opens the file, so the changed database is closed
            // by then and no other connection holds it.
            dao::Workspace workspace;
            dao::Database db = workspace.OpenDatabase(path);
            db.Execute(QString::fromLatin1(c.change));
            db.Close();
        }
        AppContext context(path);
        // Caught by hand, because the number and the text of the error are both checked. An
        // opening that succeeds must fail the test through the line after it.
        try {
            context.open();
            ADD_FAILURE() << "opened";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::NotSoundDatabase);
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.says)))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(path)));
        }
        // A failed opening must not leave the context half open.
        EXPECT_FALSE(context.isOpen());
    }
}

} // namespace

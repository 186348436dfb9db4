/*
 * Runs the database engine, the typed statement layer over it and the trigram and LIKE functions
 * against real SQLite files in a temporary folder that each test has to itself. A test usually
 * makes its file with a plain SQLite connection, opens it through the fixture's Workspace, and
 * then checks three things: returned values, error numbers and what is left on disk. A second
 * plain connection shows what other programs would see, which is how the tests tell committed work
 * from pending work. Expected failures go through errorOf, which turns a missing exception into a
 * test failure. The workspace is closed before the folder is removed, and several tests compare
 * the complete folder listing, so a stray side file fails them.
 */
#include "platform/core/Engine.h"
#include "platform/core/AppError.h"
#include "platform/core/JetLike.h"
#include "platform/core/Sql.h"
#include "platform/core/Trigrams.h"
#include "support/OnWindows.h"
#include "support/RawSqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

using dao::Database;
using dao::Params;
using dao::Recordset;
using dao::Workspace;

namespace {

// The ASSERT ends only this helper, not the test that called it, so a failed open shows as a
// recorded failure while the caller runs on. The QFile closes when it goes out of scope, which
// puts the bytes on disk before the caller reads the file.
void writeAll(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Overwrites whole pages (numbered from 1) with garbage.
void damagePages(const QString& file, int first, int count, int pageSize = 4096) {
    QFile f(file);
    // ReadWrite keeps the rest of the file. WriteOnly alone would truncate it, and there would be
    // a short file instead of a damaged one.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Page 60 of 4096 bytes starts at 59 * 4096 = 241664. The cast comes before the multiplication
    // so that the product is computed in 64 bits.
    ASSERT_TRUE(f.seek(static_cast<qint64>(first - 1) * pageSize));
    f.write(garbage(count * pageSize, 7));
}

// Hidden and system entries are included so that a leftover file of any kind shows up. QDir sorts
// by name unless told otherwise, and the expected lists in the tests are written in that order.
QStringList dirEntries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                               QDir::NoDotAndDotDot);
}

// How many descriptors this process holds on the file.
int handlesOn(const QString& file) {
    // Outside Linux the count stays 0, so a test that expects no open handle passes there without
    // having checked anything.
    int count = 0;
#ifdef __linux__
    namespace fs = std::filesystem;
    // The links under /proc/self/fd hold resolved paths, so the name is resolved too, in case the
    // temporary folder is reached through a symbolic link. The weak form also accepts a file that
    // does not exist.
    const fs::path target = fs::weakly_canonical(file.toStdString());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        // A descriptor may be gone by the time its link is read. With an error code the call
        // returns an empty path, which does not match the target, instead of throwing.
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError) == target)
            ++count;
    }
#else
    (void)file;
#endif
    return count;
}

// Runs f and hands back the AppError it threw. Exceptions of another type pass through and fail
// the test. When nothing is thrown, a failure is recorded and an error numbered 0 is returned, so
// a bare call without a look at the result already asserts that f fails.
AppError errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no error was thrown";
    return AppError(0, QString());
}

// The end is tested before the first read, so a query without rows gives an empty list. Values are
// compared as text: a number 5 arrives as "5", and NULL cannot be told from an empty string here.
QStringList firstColumn(Database& db, const QString& sql, const Params& params = {}) {
    QStringList values;
    Recordset rs = db.OpenRecordset(sql, params);
    for (; !rs.EOF_(); rs.MoveNext())
        values << rs.Field(0).toString();
    rs.Close();
    return values;
}

QVariant scalar(Database& db, const QString& sql, const Params& params = {}) {
    Recordset rs = db.OpenRecordset(sql, params);
    return rs.Field(0);
}

// Holds the folder and the workspace of one test. The helpers are public, which lets the case
// tables further down call makeBig through a plain EngineTest reference.
class EngineTest : public ::testing::Test {
public:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The databases must let go of their files before dir is destroyed and deletes the folder,
    // since Windows does not delete a file that is open.
    void TearDown() override { ws.Close(); }

    QString file(const QString& name) const { return dir.filePath(name); }

    // A database file made by SQLite itself, opened through the engine.
    Database create(const QString& name, const QString& script) {
        // The file has to exist before the engine is asked for it, because OpenDatabase reports a
        // missing file instead of making one.
        sqlOnFile(file(name), script);
        return ws.OpenDatabase(file(name));
    }

    // A file of many rows, so that the table spans many pages.
    QString makeBig(const QString& name, int rows) {
        // The page size has to be set before the first table is made, as it is fixed from then on.
        // The recursive query counts from 1 up to and including rows. Each Body is 300 bytes, so a
        // page of 4096 holds at most 13 rows (13 * 300 = 3900, 14 * 300 = 4200). QString::arg
        // replaces %1 alone, since the percent sign of '%.300c' has no digit after it.
        sqlOnFile(file(name),
                  QStringLiteral("PRAGMA page_size=4096;"
                                 "CREATE TABLE Items(ID INTEGER PRIMARY KEY, Name TEXT, Body TEXT);"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                                 "WHERE i < %1) INSERT INTO Items SELECT i, 'Item ' || i, "
                                 "printf('%.300c', 'x') FROM n;")
                      .arg(rows));
        return file(name);
    }

    // Declared before ws and therefore destroyed after it.
    QTemporaryDir dir;
    Workspace ws;
};

// ---------------------------------------------------------------------------
// LIKE through SQL

const char* apiTable = "CREATE TABLE Api(Name TEXT COLLATE NOCASE);"
                       "INSERT INTO Api VALUES ('GetWindowText'), ('getwindowtextA'), "
                       "('SetWindowText'), ('Win32Func'), ('A*B'), ('O''Brien'), (NULL);";

// One input with the first column it should produce, in order. The pattern is UTF-8 and is a LIKE
// pattern in one test and a trigram query in another.
struct QueryCase {
    const char* pattern;
    QStringList expected;
};

// Each pattern runs as a bound parameter against the seven rows of Api. Name is a NOCASE column,
// so the results sort without regard to case, and the NULL row is missing from every list, even
// that of "*", because NULL LIKE anything is NULL and WHERE drops it.
TEST_F(EngineTest, LikeUsesJetWildcards) {
    Database db = create(QStringLiteral("like.db"), QString::fromUtf8(apiTable));
    // In "Win##*" the two # take the digits 3 and 2 of Win32Func and the star takes the rest.
    // "?etWindowText" leaves out getwindowtextA because nothing in the pattern covers the final A.
    // "[*]" stands for a literal star, and "[!gs]" shuts out G and S as well as g and s.
    const QueryCase cases[] = {
        {"*window*",
         {QStringLiteral("GetWindowText"), QStringLiteral("getwindowtextA"),
          QStringLiteral("SetWindowText")}},
        {"Get*", {QStringLiteral("GetWindowText"), QStringLiteral("getwindowtextA")}},
        {"?etWindowText", {QStringLiteral("GetWindowText"), QStringLiteral("SetWindowText")}},
        {"Win##*", {QStringLiteral("Win32Func")}},
        {"*[*]*", {QStringLiteral("A*B")}},
        {"[!gs]*", {QStringLiteral("A*B"), QStringLiteral("O'Brien"), QStringLiteral("Win32Func")}},
        {"*'*", {QStringLiteral("O'Brien")}},
        {"*",
         {QStringLiteral("A*B"), QStringLiteral("GetWindowText"), QStringLiteral("getwindowtextA"),
          QStringLiteral("O'Brien"), QStringLiteral("SetWindowText"), QStringLiteral("Win32Func")}},
        {"%", {}}, // not a wildcard here
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(
            firstColumn(db, QStringLiteral("SELECT Name FROM Api WHERE Name LIKE ? ORDER BY Name"),
                        {QString::fromUtf8(c.pattern)}),
            c.expected);
    }
    // The program writes its patterns as literals, apostrophes doubled.
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT Name FROM Api WHERE Name LIKE '*''b*'")),
              QStringList{QStringLiteral("O'Brien")});
    // NULL on either side gives NULL, as in SQL.
    EXPECT_TRUE(scalar(db, QStringLiteral("SELECT ? LIKE 'x'"), {QVariant()}).isNull());
    // The other side of the operator: here the pattern is NULL and the text is not.
    EXPECT_TRUE(scalar(db, QStringLiteral("SELECT 'x' LIKE ?"), {QVariant()}).isNull());
}

// Builds a small index by hand and queries it through trigram_match. T has one row for each
// trigram and part, with the ids packed in a blob. "str" occurs in text 1 of part 0 and text 6 of
// part 1, so finding both means putting two rows together.
TEST_F(EngineTest, TrigramIndexFindsWhatLikeTakesAndLeavesOutWhatItIsTold) {
    // "b c" and "abc" left out; the postings of one trigram in two rows.
    Database db =
        create(QStringLiteral("trigrams.db"),
               QStringLiteral("CREATE TABLE T(Trigram INTEGER, Part INTEGER, Ids BLOB);"));
    // These two trigrams are left out of the keys, so a search for them finds nothing although
    // text 1 contains "abc" and text 2 contains "b c".
    trigrams::KeyReader reader({QStringLiteral("b c"), QStringLiteral("abc")});
    // The texts are numbered from 1. Text 1 holds "str" twice, once with a long s that folds to s,
    // and must still be found once. Text 3 has two letters and so no trigram at all. Text 4
    // repeats its trigrams, and texts 2 and 5 need case folding beyond ASCII.
    const QStringList texts = {QStringLiteral("ſtrStr abc"), QStringLiteral("GRÖSSE b c"),
                               QStringLiteral("Ab"),         QStringLiteral("xyzxyzxyz"),
                               QStringLiteral("ΟΔΟΣ"),       QStringLiteral("str")};
    for (int part = 0; part < 2; ++part) {
        // A new builder for each part gives each part its own posting lists. Part 0 takes indexes
        // 0 to 2, which are ids 1 to 3, and part 1 takes indexes 3 to 5, which are ids 4 to 6.
        trigrams::PostingsBuilder postings;
        for (int i = part * 3; i < part * 3 + 3; ++i) {
            const QByteArray text = texts[i].toUtf8();
            postings.add(reader.keysOf(text.constData(), size_t(text.size())), i + 1);
        }
        // The lists are taken once all three texts of the part are in, so a trigram that several
        // of them share needs a single row.
        for (trigrams::PostingsBuilder::List& list : postings.take())
            db.Execute(QStringLiteral("INSERT INTO T VALUES (?, ?, ?)"),
                       {qint64(list.key), part, QByteArray::fromStdString(list.ids)});
    }
    const QString one = QStringLiteral("1");
    // Terms are quoted, and a quote inside a term is doubled, so the last query looks for a"b
    // together with str. "STR" AND "rst" leaves out text 6, which is just "str". "c a" is empty
    // because no text contains it, unlike "abc" and "b c", which are empty because they were left
    // out.
    const QueryCase cases[] = {
        {"\"str\"", {one, QStringLiteral("6")}},
        {"\"STR\" AND \"rst\"", {one}},
        {"\"rös\"", {QStringLiteral("2")}},
        {"\"abc\"", {}},
        {"\"b c\"", {}},
        {"\"c a\"", {}},
        {"\" ab\"", {one}},
        {"\"οδο\"", {QStringLiteral("5")}},
        {"\"zxy\"", {QStringLiteral("4")}},
        {"\"a\"\"b\" AND \"str\"", {}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        // There is no ORDER BY, so the comparison also requires the ids to come back in ascending
        // order.
        EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT id FROM trigram_match('T', ?)"),
                              {QString::fromUtf8(c.pattern)}),
                  c.expected);
    }
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT trigram_key('ſTR') = trigram_key('str')")).toInt(),
              1);
    // Two characters do not make a trigram, and the key is NULL rather than an error.
    EXPECT_TRUE(scalar(db, QStringLiteral("SELECT trigram_key('ab')")).isNull());
    // A query without a trigram is refused.
    EXPECT_NE(errorOf([&] {
                  firstColumn(db, QStringLiteral("SELECT id FROM trigram_match('T', 'ab')"));
              }).number(),
              0);
}

// An opening bracket that is not closed makes the whole statement fail, instead of matching
// nothing. This holds for a literal in the SQL and for a bound parameter, for a SELECT and for a
// DELETE.
TEST_F(EngineTest, MalformedLikePatternFailsTheStatement) {
    Database db = create(QStringLiteral("like.db"), QString::fromUtf8(apiTable));
    const AppError literal = errorOf(
        [&] { firstColumn(db, QStringLiteral("SELECT Name FROM Api WHERE Name LIKE 'Get[a-'")); });
    EXPECT_EQ(literal.number(), ErrNo::InvalidPattern);
    EXPECT_TRUE(literal.description().contains(u'['));

    EXPECT_EQ(errorOf([&] {
                  db.Execute(QStringLiteral("DELETE FROM Api WHERE Name LIKE ?"),
                             {QStringLiteral("*[x")});
              }).number(),
              ErrNo::InvalidPattern);
    // All seven rows are still there, the NULL one included, so the failed DELETE took nothing
    // with it.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Api")).toInt(), 7);

    // The next, unrelated failure is an ordinary one.
    EXPECT_EQ(errorOf([&] { db.Execute(QStringLiteral("DELETE FROM Nowhere")); }).number(),
              ErrNo::General);
}

// The collation comes from the column, so the same rule governs <>, =, ORDER BY and DISTINCT
// without the queries naming it.
TEST_F(EngineTest, NocaseTextColumnsCompareIgnoringCase) {
    Database db = create(QStringLiteral("nocase.db"),
                         QStringLiteral("CREATE TABLE L(Name TEXT COLLATE NOCASE);"
                                        "INSERT INTO L VALUES ('cherry'), ('Banana'), ('apple'),"
                                        "('KERNEL32'), ('kernel32'), ('Kernel32');"));
    // All three spellings of kernel32 are equal to the operand and drop out, which leaves three of
    // the six rows.
    EXPECT_EQ(
        firstColumn(db,
                    QStringLiteral("SELECT Name FROM L WHERE Name <> 'kernel32' ORDER BY Name")),
        (QStringList{QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry")}));
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT Name FROM L WHERE Name = 'APPLE'")),
              QStringList{QStringLiteral("apple")});
    // The three spellings count as one value, so six rows give four distinct names.
    EXPECT_EQ(
        scalar(db, QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT Name FROM L)")).toInt(),
        4);
}

// ---------------------------------------------------------------------------
// Statements and parameters

TEST_F(EngineTest, ParametersAreBoundWithTheirTypes) {
    Database db = create(QStringLiteral("params.db"),
                         QStringLiteral("CREATE TABLE T(Name TEXT, Num INTEGER);"));
    // Pasted into the SQL, this text would end its literal at the first apostrophe. Bound, it is
    // plain data, and since it is bound for both the INSERT and the lookup, row 5 is found only if
    // every character survives.
    const QString tricky = QStringLiteral("O'Brien's \"quoted\" ' OR 1=1 -- Ünïcødé ✓");
    db.Execute(QStringLiteral("INSERT INTO T(Name, Num) VALUES (?, ?)"), {tricky, 5});
    db.Execute(QStringLiteral("INSERT INTO T(Name, Num) VALUES (?, ?)"),
               {QStringLiteral("other"), 6});
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT Num FROM T WHERE Name = ?"), {tricky}),
              QStringList{QStringLiteral("5")});

    // qlonglong(1) << 40 is 1099511627776, too large for 32 bits, and must still arrive as an
    // integer. A null QString is bound as text, not as NULL; an invalid QVariant gives NULL. The
    // double 2.5 goes in as text.
    const QVariant types[] = {QVariant(), 7,  qlonglong(1) << 40, 7u, QStringLiteral("7"),
                              QString(),  2.5};
    const QStringList expected = {QStringLiteral("null"),    QStringLiteral("integer"),
                                  QStringLiteral("integer"), QStringLiteral("integer"),
                                  QStringLiteral("text"),    QStringLiteral("text"),
                                  QStringLiteral("text")};
    // One SELECT reports all the bound types at once, so column i belongs to parameter i, and the
    // two lists above must stay in step.
    Recordset rs = db.OpenRecordset(
        QStringLiteral(
            "SELECT typeof(?), typeof(?), typeof(?), typeof(?), typeof(?), typeof(?), typeof(?)"),
        4, 256, Params(std::begin(types), std::end(types)));
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rs.Field(i).toString(), expected[i]) << "parameter " << i;
}

// The row is made of constants, one for each SQL type under test, so the result does not depend on
// column declarations or stored data.
TEST_F(EngineTest, FieldsKeepTheirTypes) {
    Database db = create(QStringLiteral("fields.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT 42 AS N, 'text' AS S, NULL AS Z, 1.5 AS F"), 4, 256);
    EXPECT_EQ(rs.Field(0).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(rs.Field(0).toLongLong(), 42);
    EXPECT_EQ(rs.Field(1).metaType().id(), QMetaType::QString);
    EXPECT_EQ(rs.Field(1).toString(), QStringLiteral("text"));
    EXPECT_TRUE(rs.Field(2).isNull());
    EXPECT_DOUBLE_EQ(rs.Field(3).toDouble(), 1.5);
    // The column is named S and asked for as s: names are matched without regard to case.
    EXPECT_EQ(rs.Value(QStringLiteral("s")).toString(), QStringLiteral("text"));
    // The columns are 0 to 3. An index past the end is an error, not a null value, and so is an
    // unknown name.
    EXPECT_EQ(errorOf([&] { rs.Field(4); }).number(), ErrNo::General);
    EXPECT_EQ(errorOf([&] { rs.Value(QStringLiteral("Missing")); }).number(), ErrNo::General);

    // Text and Integer read the same values without a QVariant.
    EXPECT_EQ(rs.Integer(0), 42);
    // Text converts a number to its digits, while NULL reads as empty text or as 0 below. A caller
    // that must tell NULL from those values needs the QVariant of Field.
    EXPECT_EQ(rs.Text(0), QStringLiteral("42"));
    EXPECT_EQ(rs.Text(1), QStringLiteral("text"));
    EXPECT_TRUE(rs.Text(2).isEmpty());
    EXPECT_EQ(rs.Integer(2), 0);
    EXPECT_EQ(errorOf([&] { rs.Text(4); }).number(), ErrNo::General);
    // Moving past the only row is allowed. From there on reads fail with NoCurrentRecord, and
    // after Close the same read fails with ObjectClosed instead, so the closed state is reported
    // ahead of the missing row.
    rs.MoveNext();
    EXPECT_EQ(errorOf([&] { rs.Text(1); }).number(), ErrNo::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs.Integer(0); }).number(), ErrNo::NoCurrentRecord);
    rs.Close();
    EXPECT_EQ(errorOf([&] { rs.Text(1); }).number(), ErrNo::ObjectClosed);
}

struct BadStatement {
    const char* sql;
    Params params;
};

// Each statement must fail with an ordinary error that has a readable message, and the table must
// still be empty at the end.
TEST_F(EngineTest, BadStatementsFailAndChangeNothing) {
    Database db = create(QStringLiteral("bad.db"), QStringLiteral("CREATE TABLE T(Name TEXT);"));
    // In order: too few parameters, too many, two statements in one text, no statement at all in
    // two forms, a syntax error and a missing table. The two INSERTs in one text are valid SQL by
    // themselves, so the zero count below shows that the first was not run before the second was
    // noticed.
    const BadStatement cases[] = {
        {"INSERT INTO T(Name) VALUES (?)", {}},
        {"INSERT INTO T(Name) VALUES (?)", {QStringLiteral("a"), QStringLiteral("b")}},
        {"INSERT INTO T(Name) VALUES ('a'); INSERT INTO T(Name) VALUES ('b')", {}},
        {"", {}},
        {"-- only a comment", {}},
        {"INSER INTO T VALUES ('a')", {}},
        {"INSERT INTO Missing VALUES ('a')", {}},
    };
    for (const BadStatement& c : cases) {
        SCOPED_TRACE(c.sql);
        const AppError e = errorOf([&] { db.Execute(QString::fromUtf8(c.sql), c.params); });
        EXPECT_EQ(e.number(), ErrNo::General);
        // This has to be an ASSERT, because the next line indexes the first character and an empty
        // string has none.
        ASSERT_FALSE(e.description().isEmpty());
        EXPECT_TRUE(e.description()[0].isUpper()) << e.what();
    }
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM T")).toInt(), 0);

    // A trailing semicolon or comment is not a second statement.
    db.Execute(QStringLiteral("INSERT INTO T(Name) VALUES ('x'); -- done"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
}

TEST_F(EngineTest, SnapshotRecordsetReadsForwardOnce) {
    Database db =
        create(QStringLiteral("rs.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"
                                                       "INSERT INTO T VALUES (3), (1), (2);"));
    // An empty result opens already at its end. Reading it and moving on are both errors there, so
    // a loop has to test EOF_ first.
    Recordset empty = db.OpenRecordset(QStringLiteral("SELECT N FROM T WHERE N > 10"), 4, 256);
    EXPECT_TRUE(empty.EOF_());
    EXPECT_EQ(errorOf([&] { empty.Field(0); }).number(), ErrNo::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { empty.MoveNext(); }).number(), ErrNo::NoCurrentRecord);

    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT N FROM T ORDER BY N DESC")),
              (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));

    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT N FROM T"), 4, 256);
    // A forward-only recordset cannot jump to its last row. The refusal is General, not
    // NoCurrentRecord, for there is a current row at this point.
    EXPECT_EQ(errorOf([&] { rs.MoveLast(); }).number(), ErrNo::General);

    // Each pair departs from the accepted 4 and 256: the first in the type, the last in the
    // option, the middle one in both.
    for (const std::pair<int, int>& c : {std::pair{1, 256}, std::pair{2, 0}, std::pair{4, 0}})
        EXPECT_EQ(errorOf([&] {
                      db.OpenRecordset(QStringLiteral("SELECT N FROM T"), c.first, c.second);
                  }).number(),
                  ErrNo::General);

    // A statement that returns no rows cannot be opened as a recordset, and the count of 3 below
    // shows that it was refused without being run.
    EXPECT_EQ(
        errorOf([&] { db.OpenRecordset(QStringLiteral("INSERT INTO T VALUES (9)")); }).number(),
        ErrNo::General);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM T")).toInt(), 3);

    // Moving hands over the open statement. The source is left closed, so using it gives the usual
    // ObjectClosed error.
    Recordset moved = std::move(rs);
    EXPECT_TRUE(moved.isOpen());
    EXPECT_FALSE(rs.isOpen()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(errorOf([&] { rs.EOF_(); }).number(), ErrNo::ObjectClosed);
}

// ---------------------------------------------------------------------------
// Opening files

TEST_F(EngineTest, OpensAnExistingFileReadWriteInWalMode) {
    Database db = create(QStringLiteral("ok.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    EXPECT_EQ(db.Name(), file(QStringLiteral("ok.db")));
    EXPECT_TRUE(db.isOpen());
    EXPECT_NE(db.handle(), nullptr);
    // The script above does not ask for a journal mode, so this checks what the engine's
    // connection works with.
    EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    db.Execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    // Visible at once to another connection: no transaction was left open.
    EXPECT_EQ(scalarOnFile(file(QStringLiteral("ok.db")), "SELECT count(*) FROM T"),
              QStringLiteral("1"));
}

// A connection for reading only, whatever the file allows: it sees what
// the other connection commits and writes nothing.
TEST_F(EngineTest, ReadOnlyOpenReadsCommitsAndRefusesWrites) {
    // Both connections are open before the row is written, so the reader has to pick up a commit
    // made after it was opened.
    Database writer = create(QStringLiteral("ro.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    Database reader = ws.OpenDatabase(file(QStringLiteral("ro.db")), true);
    EXPECT_TRUE(reader.isReadOnly());
    EXPECT_FALSE(writer.isReadOnly());
    writer.Execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    EXPECT_EQ(scalar(reader, QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
    // Only the failure as such is asserted, through errorOf. The count below, taken by the writer,
    // shows that nothing was stored.
    errorOf([&] { reader.Execute(QStringLiteral("INSERT INTO T VALUES (2)")); });
    EXPECT_EQ(scalar(writer, QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
}

// Interrupt from another thread stops the statement running, and every one
// that starts until clearInterrupt.
TEST_F(EngineTest, InterruptStopsStatementsUntilCleared) {
    Database db = create(QStringLiteral("int.db"),
                         QStringLiteral("CREATE TABLE T(N INTEGER); INSERT INTO T VALUES (1);"));
    // The recursion has no end condition, so this statement can stop only by being interrupted. If
    // interrupt did nothing, the test would hang rather than fail.
    const QString endless =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                       "SELECT count(*) FROM c");
    // The pause lets the query get going first. Should the interrupt come before the query starts,
    // the test still holds, because the interrupted state also stops statements that begin later.
    std::thread other([&db] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        db.interrupt();
    });
    const AppError stopped = errorOf([&] { scalar(db, endless); });
    // The thread refers to db, so it is joined before anything else is done. The AppError was
    // caught inside errorOf, which is why this line is reached.
    other.join();
    EXPECT_EQ(stopped.number(), ErrNo::Interrupted);
    // This statement began after the interrupt and is refused all the same; the state lasts until
    // clearInterrupt.
    EXPECT_EQ(errorOf([&] { scalar(db, QStringLiteral("SELECT count(*) FROM T")); }).number(),
              ErrNo::Interrupted);
    db.clearInterrupt();
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
}

TEST_F(EngineTest, MissingFileIsNotFoundAndNotCreated) {
    const QString missing = file(QStringLiteral("missing.mdb"));
    const AppError e = errorOf([&] { ws.OpenDatabase(missing); });
    EXPECT_EQ(e.number(), ErrNo::FileNotFound);
    EXPECT_TRUE(e.description().contains(QStringLiteral("missing.mdb")));
    // SQLite can create a file that it is told to open. An empty folder shows that the engine did
    // not let it.
    EXPECT_TRUE(dirEntries(dir.path()).isEmpty());

    // A folder of that name is reported like a missing file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mdb")));
    EXPECT_EQ(errorOf([&] { ws.OpenDatabase(file(QStringLiteral("folder.mdb"))); }).number(),
              ErrNo::FileNotFound);
}

// The tests run as root too, where only the permission bits keep a file
// from being written.
TEST_F(EngineTest, FileThatMayNotBeWrittenOpensForReadingAndSaysSoOnAWrite) {
    SKIP_ON_WINDOWS("a folder's write permission is in its access list on Windows, which the test "
                    "cannot take away from itself");
    constexpr auto readOnly =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Two ways to lose write access: the file itself is protected, or the folder is, so that no
    // log can be made beside the file. Either way the database must open for reading.
    const struct {
        const char* name;
        bool folderReadOnly;
    } cases[] = {{"read-only file", false}, {"read-only folder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = file(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("api.mdb"));
        // WAL mode is recorded in the file and lasts. A WAL database normally needs side files
        // next to it even for reading, which makes the read-only folder the harder of the two
        // cases.
        sqlOnFile(path, QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE T(N INTEGER);"
                                       "INSERT INTO T VALUES (1);"));
        const QString restricted = c.folderReadOnly ? folder : path;
        const auto before = QFileInfo(restricted).permissions();
        // A folder keeps its execute bit, because without it the files inside could not be reached
        // at all.
        ASSERT_TRUE(QFile::setPermissions(
            restricted, c.folderReadOnly ? readOnly | QFileDevice::ExeOwner : readOnly));
        // Taken before the opening and compared at the end, so that even a change made just by
        // opening the file would be noticed.
        const QByteArray bytes = readAll(path);
        {
            Database db = ws.OpenDatabase(path);
            EXPECT_TRUE(db.isReadOnly());
            EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
            const AppError e =
                errorOf([&] { db.Execute(QStringLiteral("INSERT INTO T VALUES (2)")); });
            EXPECT_TRUE(e.description().contains(QStringLiteral("read-only")))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(path)));
            // Closed before the permissions come back, so the whole life of the connection is
            // spent under the restriction.
            db.Close();
        }
        // Restored so that the temporary folder can be emptied afterwards.
        QFile::setPermissions(restricted, before);
        EXPECT_EQ(readAll(path), bytes);
    }

    // The counterpart: an ordinary file must not be reported as read-only.
    Database writable =
        create(QStringLiteral("writable.mdb"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    EXPECT_FALSE(writable.isReadOnly());
}

// A name for the case and the way to make the file. The fixture is passed in so that a maker can
// start from makeBig.
struct DamagedFile {
    const char* name;
    std::function<void(EngineTest&, const QString&)> make;
};

// Every kind of damage must be noticed at opening, with the same number and message, and the
// failed opening must leave no trace: the bytes unchanged, no open handle and no log.
TEST_F(EngineTest, DamagedFilesAreNotSoundDatabases) {
    const DamagedFile cases[] = {
        {"garbage",
         [](EngineTest&, const QString& f) {
             writeAll(f, garbage(8192, 1));
         }},
        {"text",
         [](EngineTest&, const QString& f) {
             writeAll(f, "Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n");
         }},
        {"empty",
         [](EngineTest&, const QString& f) {
             // SQLite by itself takes a file of zero bytes for a new, empty database. The engine
             // must refuse it like the others.
             writeAll(f, {});
         }},
        {"truncated",
         [](EngineTest& t, const QString& f) {
             // makeBig adds the folder itself, so it is given the bare file name and ends up
             // writing to the same path f.
             t.makeBig(QFileInfo(f).fileName(), 2000);
             // Cutting a finished file in half leaves a valid header that promises more pages than
             // are there.
             QFile(f).resize(QFileInfo(f).size() / 2);
         }},
        {"header only",
         [](EngineTest& t, const QString& f) {
             t.makeBig(QFileInfo(f).fileName(), 10);
             QFile(f).resize(100);
         }},
        {"damaged schema page",
         [](EngineTest& t, const QString& f) {
             t.makeBig(QFileInfo(f).fileName(), 2000);
             // Page 1 past the 100 bytes of the file's header.
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.seek(100));
             // The 4096 - 100 = 3996 bytes fill page 1 exactly to its end. The header stays
             // intact, so the file still looks like a database until its schema is read.
             file.write(garbage(4096 - 100, 7));
         }},
    };
    for (const DamagedFile& c : cases) {
        SCOPED_TRACE(c.name);
        const QString f = file(QString::fromUtf8(c.name) + QStringLiteral(".mdb"));
        c.make(*this, f);
        const QByteArray before = readAll(f);
        const AppError e = errorOf([&] { ws.OpenDatabase(f); });
        EXPECT_EQ(e.number(), ErrNo::NotSoundDatabase);
        EXPECT_EQ(e.description(),
                  QStringLiteral("The database file '%1' is damaged or is not a database file.")
                      .arg(QDir::toNativeSeparators(f)));
        EXPECT_EQ(readAll(f), before);
        EXPECT_EQ(handlesOn(f), 0);
        EXPECT_FALSE(QFileInfo::exists(f + QStringLiteral("-wal")));
    }
}

TEST_F(EngineTest, DamageDeeperInTheFileFailsTheFirstReadOfIt) {
    const QString f = makeBig(QStringLiteral("api.mdb"), 2000);
    // Pages 60 to 62 lie well inside Items. The schema on page 1 is intact, so opening succeeds.
    damagePages(f, 60, 3);
    Database db = ws.OpenDatabase(f);
    // A lookup by primary key walks from the root to the first leaf and does not touch the damaged
    // pages. The read of every Body below has to pass through them.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT Name FROM Items WHERE ID = 1")).toString(),
              QStringLiteral("Item 1"));
    const AppError e = errorOf([&] { firstColumn(db, QStringLiteral("SELECT Body FROM Items")); });
    EXPECT_EQ(e.number(), ErrNo::NotSoundDatabase);
    EXPECT_EQ(e.description(),
              QStringLiteral("The database file '%1' is damaged or is not a database file.")
                  .arg(QDir::toNativeSeparators(f)));
    // The connection stays usable for what can still be read.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt(), 1);
}

// ---------------------------------------------------------------------------
// Transactions

TEST_F(EngineTest, RollbackUndoesAndCommitKeepsEveryOpenDatabase) {
    // Two databases in one workspace, since BeginTrans, CommitTrans and Rollback act on all that
    // are open.
    Database a = create(QStringLiteral("a.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    Database b = create(QStringLiteral("b.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));

    ws.Rollback(); // nothing to undo: harmless
    ws.BeginTrans();
    a.Execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    b.Execute(QStringLiteral("INSERT INTO T VALUES (2)"));
    // The connection that wrote the row sees it before any commit, so the zero after Rollback
    // means that it was undone and not just late.
    EXPECT_EQ(scalar(a, QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
    ws.Rollback();
    EXPECT_EQ(scalar(a, QStringLiteral("SELECT count(*) FROM T")).toInt(), 0);
    EXPECT_EQ(scalar(b, QStringLiteral("SELECT count(*) FROM T")).toInt(), 0);

    ws.BeginTrans();
    a.Execute(QStringLiteral("INSERT INTO T VALUES (3)"));
    // The earlier row of b was rolled back, so this UPDATE finds nothing to change. The file of b
    // must end up with 5 alone, without a 4.
    b.Execute(QStringLiteral("UPDATE T SET N = 4"));
    b.Execute(QStringLiteral("INSERT INTO T VALUES (5)"));
    // Not visible to others before the commit.
    EXPECT_EQ(scalarOnFile(file(QStringLiteral("a.db")), "SELECT count(*) FROM T"),
              QStringLiteral("0"));
    ws.CommitTrans();
    EXPECT_EQ(scalarOnFile(file(QStringLiteral("a.db")), "SELECT group_concat(N) FROM T"),
              QStringLiteral("3"));
    EXPECT_EQ(scalarOnFile(file(QStringLiteral("b.db")), "SELECT group_concat(N) FROM T"),
              QStringLiteral("5"));

    // A database closed meanwhile is left out.
    b.Close();
    // With b closed, the transaction covers a alone and must not fail over the missing one.
    ws.BeginTrans();
    a.Execute(QStringLiteral("DELETE FROM T"));
    ws.Rollback();
    // The row with 3 from the earlier commit is back after the undone DELETE.
    EXPECT_EQ(scalar(a, QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
}

// SQLite keeps the log of a file moved away at the old path, where the next
// file put there would take it for its own.
TEST_F(EngineTest, WriteToAFileMovedReplacedOrDeletedFailsAndLeavesNoSideFile) {
    SKIP_ON_WINDOWS("Windows does not move, replace or delete a file that a program has open");
    const QString path = file(QStringLiteral("a.db"));
    const QString moved = file(QStringLiteral("moved.db"));
    sqlOnFile(file(QStringLiteral("other.db")),
              QStringLiteral("CREATE TABLE T(N INTEGER); INSERT INTO T VALUES (7);"));
    const QByteArray other = readAll(file(QStringLiteral("other.db")));
    // What happens to the file under an open connection. Each action uses path and moved as the
    // loop below has just set them up.
    const struct {
        const char* what;
        std::function<void()> act;
    } changes[] = {
        {"moved",
         [&] {
             ASSERT_TRUE(QFile::rename(path, moved));
         }},
        {"deleted",
         [&] {
             ASSERT_TRUE(QFile::remove(path));
         }},
        {"replaced",
         [&] {
             // The copy is renamed over the path, so a different file appears there in one step
             // while the connection keeps the old one. The C function is needed because
             // QFile::rename does not overwrite an existing file.
             QFile::copy(file(QStringLiteral("other.db")), file(QStringLiteral("other.tmp")));
             ASSERT_EQ(::rename(qPrintable(file(QStringLiteral("other.tmp"))), qPrintable(path)),
                       0);
         }},
    };
    // What the program does next, with a transaction still pending: commit it, give it up and
    // write afresh, or simply close the database.
    const struct {
        const char* what;
        std::function<void(Database&)> write; // after the change
    } writes[] = {
        {"commit",
         [&](Database&) {
             const AppError e = errorOf([&] { ws.CommitTrans(); });
             EXPECT_EQ(e.number(), ErrNo::DatabaseMoved);
             EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(path)));
             // Ends the workspace's transaction after the failed commit, so that the next round
             // can begin its own.
             ws.Rollback();
         }},
        {"statement",
         [&](Database& db) {
             // The pending transaction is dropped first, so the INSERT is a write of its own and
             // has to notice the change by itself.
             ws.Rollback();
             EXPECT_EQ(
                 errorOf([&] { db.Execute(QStringLiteral("INSERT INTO T VALUES (3)")); }).number(),
                 ErrNo::DatabaseMoved);
         }},
        {"close",
         [&](Database& db) {
             db.Close();
         }},
    };
    // Three changes times three ways to go on make nine rounds, each with a new database at the
    // same path.
    for (const auto& change : changes) {
        for (const auto& write : writes) {
            SCOPED_TRACE(std::string(change.what) + " before " + write.what);
            // Clears what the previous round left. Which of the two files exists depends on the
            // change, and removing a missing one just returns false.
            QFile::remove(path);
            QFile::remove(moved);
            sqlOnFile(path, QStringLiteral("CREATE TABLE T(N INTEGER);"));
            Database db = ws.OpenDatabase(path);
            db.Execute(
                QStringLiteral("INSERT INTO T VALUES (1)")); // in the log, not yet in the file
            ws.BeginTrans();
            // Row 1 was committed before BeginTrans and row 2 is still pending, so a file that is
            // recovered correctly holds 1 and not 2.
            db.Execute(QStringLiteral("INSERT INTO T VALUES (2)"));
            // The log must exist at this point, or its absence further down would prove nothing.
            ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
            change.act();
            write.write(db);
            // In every round the database ends up closed, whether by Close or because the write
            // failed.
            EXPECT_FALSE(db.isOpen());
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
            // What was committed went into the file the database was.
            if (QFileInfo::exists(moved)) {
                EXPECT_EQ(scalarOnFile(moved, "PRAGMA integrity_check"), QStringLiteral("ok"));
                EXPECT_EQ(scalarOnFile(moved, "SELECT group_concat(N) FROM T"),
                          QStringLiteral("1"));
            }
            // The new file belongs to someone else, so it must stay the same to the last byte:
            // neither the old log nor a later write may reach it.
            if (std::string(change.what) == "replaced") {
                EXPECT_EQ(readAll(path), other);
            }
        }
    }
}

// A copied Database is another handle on the same connection, so closing the workspace closes the
// original and the copy together.
TEST_F(EngineTest, WorkspaceCloseClosesItsDatabases) {
    Database a = create(QStringLiteral("a.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    Database copy = a;
    ws.Close();
    EXPECT_FALSE(a.isOpen());
    EXPECT_FALSE(copy.isOpen());
    EXPECT_EQ(errorOf([&] { copy.Execute(QStringLiteral("DELETE FROM T")); }).number(),
              ErrNo::ObjectClosed);
}

// ---------------------------------------------------------------------------
// Table recordsets

TEST_F(EngineTest, TableRecordsetKeepsStoredOrderAndAppends) {
    // The ids are stored as 3, 1, 2, so a recordset that sorted by LibID would be caught. The
    // table is opened as "libraries" to check that the case of the name does not matter.
    Database db = create(QStringLiteral("t.db"),
                         QStringLiteral("CREATE TABLE Libraries(LibID INTEGER, Library TEXT,"
                                        " Note TEXT DEFAULT 'none');"
                                        "INSERT INTO Libraries(LibID, Library) VALUES"
                                        " (3, 'c'), (1, 'a'), (2, 'b');"));
    Recordset rs = db.OpenTable(QStringLiteral("libraries"));
    QStringList order;
    for (; !rs.EOF_(); rs.MoveNext())
        order << rs.Value(QStringLiteral("LibID")).toString() + rs.Field(1).toString();
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("3c"), QStringLiteral("1a"), QStringLiteral("2b")}));

    // The loop has run to the end, and MoveLast still goes back to a row. A table recordset can do
    // this, unlike the forward-only one, and the last row is the last stored, LibID 2.
    rs.MoveLast();
    EXPECT_EQ(rs.Value(QStringLiteral("LibID")).toLongLong(), 2);
    EXPECT_EQ(rs.Value(QStringLiteral("Note")).toString(), QStringLiteral("none"));
    rs.Close();
}

TEST_F(EngineTest, TableRecordsetMisuseFails) {
    Database db = create(QStringLiteral("t.db"),
                         QStringLiteral("CREATE TABLE Empty(N INTEGER);"
                                        "CREATE TABLE \"Odd \"\"Name\"\"\"(N INTEGER);"));
    EXPECT_EQ(errorOf([&] { db.OpenTable(QStringLiteral("Missing")); }).number(), ErrNo::General);
    // The argument is taken as one table name and not as SQL. No table is called that, so it
    // fails, and the count on Empty at the end of the test shows that the table was not dropped.
    EXPECT_EQ(errorOf([&] { db.OpenTable(QStringLiteral("Empty; DROP TABLE Empty")); }).number(),
              ErrNo::General);
    EXPECT_EQ(errorOf([&] { db.OpenTable(QStringLiteral("sqlite_master")); }).number(),
              ErrNo::General);

    Recordset rs = db.OpenTable(QStringLiteral("Empty"));
    EXPECT_TRUE(rs.EOF_());
    // An empty table has no last row to move to.
    EXPECT_EQ(errorOf([&] { rs.MoveLast(); }).number(), ErrNo::NoCurrentRecord);
    // There is no current row here either, yet the error is General: an unknown column is reported
    // ahead of the missing row.
    EXPECT_EQ(errorOf([&] { rs.Value(QStringLiteral("Nope")); }).number(), ErrNo::General);

    db.Execute(QStringLiteral("INSERT INTO \"Odd \"\"Name\"\"\" VALUES (1)"));
    // OpenTable takes the name as it is, with single quotes marks around Name; the doubling in the
    // INSERT above belongs to SQL text.
    Recordset odd = db.OpenTable(QStringLiteral("Odd \"Name\""));
    EXPECT_EQ(odd.Value(QStringLiteral("N")).toInt(), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Empty")).toInt(), 0);
}

// ---------------------------------------------------------------------------
// Closed objects

TEST_F(EngineTest, EverythingFailsAfterClose) {
    Database db =
        create(QStringLiteral("c.db"),
               QStringLiteral("CREATE TABLE T(N INTEGER); INSERT INTO T VALUES (1), (2);"));
    db.Execute(QStringLiteral("INSERT INTO T VALUES (3)")); // leaves a log file beside the database
    Database copy = db;
    // Both kinds of recordset are deliberately still open when the database is closed, because a
    // live statement could otherwise hold on to the file.
    Recordset reader = db.OpenRecordset(QStringLiteral("SELECT N FROM T"), 4, 256);
    Recordset table = db.OpenTable(QStringLiteral("T"));
    db.Close();

    // The file is really let go, live recordsets or not.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("c.db")) + QStringLiteral("-wal")));
    EXPECT_EQ(handlesOn(file(QStringLiteral("c.db"))), 0);

    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(copy.isOpen());
    EXPECT_EQ(db.handle(), nullptr);
    // The name outlasts the connection, while the handle is gone.
    EXPECT_EQ(db.Name(), file(QStringLiteral("c.db")));
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(table.isOpen());

    // Objects that were never opened must fail just like closed ones.
    Recordset never;
    Database none;
    // Each use must raise the same number and text, whether through the original, the copy, an
    // orphaned recordset or an empty object. Closing for a second time is an error too.
    const std::pair<const char*, std::function<void()>> uses[] = {
        {"Execute",
         [&] {
             db.Execute(QStringLiteral("DELETE FROM T"));
         }},
        {"OpenRecordset",
         [&] {
             copy.OpenRecordset(QStringLiteral("SELECT N FROM T"));
         }},
        {"OpenTable",
         [&] {
             copy.OpenTable(QStringLiteral("T"));
         }},
        {"Close",
         [&] {
             db.Close();
         }},
        {"EOF",
         [&] {
             reader.EOF_();
         }},
        {"MoveNext",
         [&] {
             reader.MoveNext();
         }},
        {"Field",
         [&] {
             reader.Field(0);
         }},
        {"Value",
         [&] {
             table.Value(QStringLiteral("N"));
         }},
        {"MoveLast",
         [&] {
             table.MoveLast();
         }},
        {"recordset Close",
         [&] {
             table.Close();
         }},
        {"default recordset",
         [&] {
             never.EOF_();
         }},
        {"default database",
         [&] {
             none.Execute(QStringLiteral("DELETE FROM T"));
         }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        const AppError e = errorOf(use);
        EXPECT_EQ(e.number(), ErrNo::ObjectClosed);
        EXPECT_EQ(e.description(), QStringLiteral("Object invalid or no longer set."));
    }
    // Two rows from the script and one that was in the log at closing: closing must have brought
    // it into the file.
    EXPECT_EQ(scalarOnFile(file(QStringLiteral("c.db")), "SELECT count(*) FROM T"),
              QStringLiteral("3"));
}

TEST_F(EngineTest, ClosedRecordsetFailsButItsDatabaseWorks) {
    Database db = create(QStringLiteral("c.db"),
                         QStringLiteral("CREATE TABLE T(N INTEGER); INSERT INTO T VALUES (1);"));
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT N FROM T"), 4, 256);
    // Closing the recordset ends its read. The DELETE that follows must work, and so must the
    // database as a whole.
    rs.Close();
    EXPECT_FALSE(rs.isOpen());
    EXPECT_EQ(errorOf([&] { rs.Field(0); }).number(), ErrNo::ObjectClosed);
    db.Execute(QStringLiteral("DELETE FROM T"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM T")).toInt(), 0);
}

// ---------------------------------------------------------------------------
// Compact

TEST_F(EngineTest, CompactWritesASmallerCopy) {
    const QString source = makeBig(QStringLiteral("api.mdb"), 3000);
    // Deleted rows leave their pages in the file as free space, so the source keeps its size
    // although 100 of 3000 rows remain. The copy should have no such space, which the limit of a
    // quarter checks generously.
    sqlOnFile(source, QStringLiteral("DELETE FROM Items WHERE ID > 100"));
    const QString target = file(QStringLiteral("compact.tmp"));
    dao::DBEngine::compactDatabaseFile(source, target);

    EXPECT_LT(QFileInfo(target).size(), QFileInfo(source).size() / 4);
    Database copy = ws.OpenDatabase(target);
    EXPECT_EQ(scalar(copy, QStringLiteral("SELECT count(*) FROM Items")).toInt(), 100);
    EXPECT_EQ(scalar(copy, QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    // Closed before the listing, so that the log files of this connection do not appear in it.
    copy.Close();
    EXPECT_EQ(dirEntries(dir.path()),
              (QStringList{QStringLiteral("api.mdb"), QStringLiteral("compact.tmp")}));
}

// Whatever the reason for refusing, the existing target keeps its content and no file named out is
// left behind, neither for a missing source nor for an unreadable one.
TEST_F(EngineTest, CompactRefusesAnExistingTargetOrAMissingSource) {
    const QString source = makeBig(QStringLiteral("api.mdb"), 10);
    const QString target = file(QStringLiteral("taken"));
    writeAll(target, "keep me");
    EXPECT_NE(errorOf([&] { dao::DBEngine::compactDatabaseFile(source, target); }).number(), 0);
    EXPECT_EQ(readAll(target), "keep me");

    EXPECT_EQ(errorOf([&] {
                  dao::DBEngine::compactDatabaseFile(file(QStringLiteral("missing.mdb")),
                                                     file(QStringLiteral("out")));
              }).number(),
              ErrNo::FileNotFound);
    writeAll(file(QStringLiteral("junk.mdb")), garbage(4096, 3));
    EXPECT_EQ(errorOf([&] {
                  dao::DBEngine::compactDatabaseFile(file(QStringLiteral("junk.mdb")),
                                                     file(QStringLiteral("out")));
              }).number(),
              ErrNo::NotSoundDatabase);
    EXPECT_EQ(dirEntries(dir.path()),
              (QStringList{QStringLiteral("api.mdb"), QStringLiteral("junk.mdb"),
                           QStringLiteral("taken")}));
}

// ---------------------------------------------------------------------------
// Repair

const char* itemsSchema = "CREATE TABLE Items(ID INTEGER PRIMARY KEY, Name TEXT, Body TEXT);"
                          "CREATE TABLE Libraries(LibID INTEGER, Library TEXT);"
                          "INSERT INTO Libraries VALUES (0, 'Seed');";

TEST_F(EngineTest, RepairKeepsTheReadableRowsOfDamagedPages) {
    const int rows = 3000;
    const QString path = makeBig(QStringLiteral("api.mdb"), rows);
    // The root of Items is page 2, so the damage from page 100 on does not cut off the whole tree.
    // The size check below puts pages 100 to 107 in the middle of the table.
    ASSERT_EQ(scalarOnFile(path, "SELECT rootpage FROM sqlite_master WHERE name = 'Items'"),
              QStringLiteral("2"));
    ASSERT_GT(QFileInfo(path).size(), 200 * 4096);
    damagePages(path, 100, 8);                                 // leaves in the middle of the table
    writeAll(path + QStringLiteral("-wal"), garbage(1000, 5)); // a stale log from a crash
    // Confirms that the file is really damaged in the sense of the engine; otherwise the repair
    // would have nothing to prove.
    ASSERT_EQ(errorOf([&] {
                  Database damaged = ws.OpenDatabase(path);
                  firstColumn(damaged, QStringLiteral("SELECT Body FROM Items"));
              }).number(),
              ErrNo::NotSoundDatabase);

    dao::DBEngine::repairDatabaseFile(path, QString::fromUtf8(itemsSchema));

    // The original is kept under the name with .damaged added, and the stale log is gone, as it
    // would otherwise be applied to the repaired file.
    EXPECT_EQ(dirEntries(dir.path()),
              (QStringList{QStringLiteral("api.mdb"), QStringLiteral("api.mdb.damaged")}));
    Database db = ws.OpenDatabase(path);
    EXPECT_EQ(scalar(db, QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    // Eight damaged pages of at most 13 rows make 104, and one more page is allowed for, 117 in
    // all. Of 3000 rows at least 2883 must survive.
    const int kept = scalar(db, QStringLiteral("SELECT count(*) FROM Items")).toInt();
    EXPECT_LT(kept, rows);               // the damage was real
    EXPECT_GE(kept, rows - 8 * 13 - 13); // no more than the damaged pages lost
    for (int id : {1, 1000, 2500, rows}) // before and after the damage
        EXPECT_EQ(
            scalar(db, QStringLiteral("SELECT Name FROM Items WHERE ID = ?"), {id}).toString(),
            QStringLiteral("Item %1").arg(id));
    // The source file has no Libraries table, so the row that the schema itself inserts has to
    // stay.
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT Library FROM Libraries")),
              QStringList{QStringLiteral("Seed")});
}

// The old and the new Libraries share LibID and Library. Dropped exists only in the old one and is
// lost, Added only in the new one and takes its default, and the table Gone is not in the schema
// and disappears.
TEST_F(EngineTest, RepairOfASoundFileKeepsEveryRowInCommonColumns) {
    const QString path = file(QStringLiteral("api.mdb"));
    sqlOnFile(path,
              QStringLiteral(
                  "CREATE TABLE Libraries(LibID INTEGER, Library TEXT, Dropped TEXT);"
                  "INSERT INTO Libraries VALUES (3, 'c', 'x'), (1, 'a''s', 'y'), (2, NULL, 'z');"
                  "CREATE TABLE Gone(N INTEGER); INSERT INTO Gone VALUES (1);"));
    dao::DBEngine::repairDatabaseFile(
        path, QStringLiteral("CREATE TABLE Libraries(LibID INTEGER, Library TEXT,"
                             " Added TEXT DEFAULT 'd');"));

    Database db = ws.OpenDatabase(path);
    Recordset rs = db.OpenTable(QStringLiteral("Libraries"));
    QStringList rows;
    for (; !rs.EOF_(); rs.MoveNext())
        rows << QStringLiteral("%1|%2|%3")
                    .arg(rs.Value(QStringLiteral("LibID")).toString(),
                         rs.Value(QStringLiteral("Library")).toString(),
                         rs.Value(QStringLiteral("Added")).toString());
    // The stored order 3, 1, 2 is kept. In the last row the empty middle could be NULL or an empty
    // string, so the next check makes sure that NULL stayed NULL.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("3|c|d"), QStringLiteral("1|a's|d"),
                                 QStringLiteral("2||d")}));
    EXPECT_TRUE(
        scalar(db, QStringLiteral("SELECT Library FROM Libraries WHERE LibID = 2")).isNull());
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Gone'"))
                  .toInt(),
              0);
}

// When no row can be read, the result is the database that the schema alone describes, with Items
// empty and the seed row present, and the unreadable file is kept beside it.
TEST_F(EngineTest, RepairOfGarbageGivesTheFreshSchema) {
    const QString path = file(QStringLiteral("api.mdb"));
    writeAll(path, garbageDatabase(20000, 9));
    dao::DBEngine::repairDatabaseFile(path, QString::fromUtf8(itemsSchema));

    EXPECT_EQ(dirEntries(dir.path()),
              (QStringList{QStringLiteral("api.mdb"), QStringLiteral("api.mdb.damaged")}));
    Database db = ws.OpenDatabase(path);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Items")).toInt(), 0);
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT Library FROM Libraries")),
              QStringList{QStringLiteral("Seed")});
}

// Four failures in turn: no file, a folder in its place, a schema that does not run and a file
// that may not be read. After each one the folder must look as it did before.
TEST_F(EngineTest, RepairThatCannotReadTheFileChangesNothing) {
    EXPECT_EQ(errorOf([&] {
                  dao::DBEngine::repairDatabaseFile(file(QStringLiteral("missing.mdb")),
                                                    QString::fromUtf8(itemsSchema));
              }).number(),
              ErrNo::FileNotFound);
    EXPECT_TRUE(dirEntries(dir.path()).isEmpty());

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mdb")));
    // Any AppError will do here; what counts is that the folder is neither renamed nor replaced.
    errorOf([&] {
        dao::DBEngine::repairDatabaseFile(file(QStringLiteral("folder.mdb")),
                                          QString::fromUtf8(itemsSchema));
    });
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("folder.mdb"))).isDir());
    EXPECT_EQ(dirEntries(dir.path()), QStringList{QStringLiteral("folder.mdb")});

    // A schema that fails leaves the damaged file as it was.
    const QString path = file(QStringLiteral("api.mdb"));
    writeAll(path, garbageDatabase(5000, 2));
    const QByteArray before = readAll(path);
    // The schema breaks off in the middle of a statement. The number is General, an SQL error, and
    // not one about the damaged file.
    EXPECT_EQ(errorOf([&] {
                  dao::DBEngine::repairDatabaseFile(path, QStringLiteral("CREATE TABLE ("));
              }).number(),
              ErrNo::General);
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(dirEntries(dir.path()),
              (QStringList{QStringLiteral("api.mdb"), QStringLiteral("folder.mdb")}));

#ifdef _WIN32
    GTEST_SKIP() << "a file cannot be made unreadable to its owner on Windows";
#else
    // The root user reads a file whatever its permission bits say, so the last case cannot be set
    // up. The checks above have already run by then.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
#endif
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    EXPECT_EQ(errorOf([&] {
                  dao::DBEngine::repairDatabaseFile(path, QString::fromUtf8(itemsSchema));
              }).number(),
              ErrNo::FileIo);
    // Read access has to come back before the test itself can compare the bytes.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readAll(path), before);
}

} // namespace

// ---------------------------------------------------------------------------
// The typed core: statements and transactions

namespace {
// Asks SQLite for the type under which V was stored in one row. Parameters count from 1 and
// columns from 0. A missing row gives an empty string, which matches none of the expected types.
QString storedType(Database& db, qint64 row) {
    sql::Statement st(db, QStringLiteral("SELECT typeof(V) FROM Vals WHERE rowid = ?"));
    st.bind(1, row);
    return st.step() ? st.text(0) : QString();
}
} // namespace

TEST_F(EngineTest, TypedBindsRoundTripWithTheirTypes) {
    // V has no declared type, so SQLite stores each value as it was bound. With INTEGER or TEXT it
    // might convert the value and hide a wrong bind.
    Database db = create(QStringLiteral("typed.db"), QStringLiteral("CREATE TABLE Vals(V);"));
    // The length is given because the array has a zero byte inside; measured as a C string it
    // would end after the a. The last byte, 0xff, is not valid UTF-8, so a detour through text
    // would show.
    const QByteArray blob("a\0b\xff", 4);
    // The emoji lies outside the 16-bit range: two units in a QString and four bytes in UTF-8.
    const QString text = QStringLiteral("Größe \U0001F600 end");
    struct Case {
        const char* name;
        std::function<void(sql::Statement&)> bind;
        const char* type;
    };
    // The order matters, as the rows are read back below one by one in this order. The smallest
    // 64-bit number is written as a subtraction because its positive counterpart does not fit the
    // type.
    const Case cases[] = {
        {"int64", [](sql::Statement& s) { s.bind(1, qint64(-9223372036854775807LL - 1)); },
         "integer"},
        {"int", [](sql::Statement& s) { s.bind(1, 42); }, "integer"},
        {"bool", [](sql::Statement& s) { s.bind(1, true); }, "integer"},
        {"text", [&](sql::Statement& s) { s.bind(1, text); }, "text"},
        {"empty text", [](sql::Statement& s) { s.bind(1, QString()); }, "text"},
        {"blob", [&](sql::Statement& s) { s.bind(1, blob); }, "blob"},
        {"empty blob", [](sql::Statement& s) { s.bind(1, QByteArray()); }, "blob"},
        {"null", [](sql::Statement& s) { s.bind(1, nullptr); }, "null"},
        {"null variant", [](sql::Statement& s) { s.bind(1, QVariant()); }, "null"},
        {"variant int", [](sql::Statement& s) { s.bind(1, QVariant(7)); }, "integer"},
        {"variant text", [&](sql::Statement& s) { s.bind(1, QVariant(text)); }, "text"},
        {"variant blob", [&](sql::Statement& s) { s.bind(1, QVariant(blob)); }, "blob"},
    };
    // One statement serves all the cases: after execute it can be bound and run again without a
    // reset by the caller.
    sql::Statement insert(db, QStringLiteral("INSERT INTO Vals VALUES (?)"), sql::Reuse::Often);
    qint64 row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.bind(insert);
        insert.execute();
        // The table starts empty, so the rowids run 1, 2, 3 and follow the counter.
        EXPECT_EQ(storedType(db, ++row), QLatin1String(c.type));
    }

    sql::Statement read(db, QStringLiteral("SELECT V FROM Vals ORDER BY rowid"));
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.integer(0), std::numeric_limits<qint64>::min());
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.integer(0), 42);
    EXPECT_EQ(read.value(0), QVariant(qlonglong(42)));
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.integer(0), 1);
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.text(0), text);
    EXPECT_EQ(read.utf8(0), text.toUtf8());
    ASSERT_TRUE(read.step());
    // Empty text is a value and not NULL, though text() looks the same for both.
    EXPECT_FALSE(read.isNull(0));
    EXPECT_TRUE(read.text(0).isEmpty());
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.bytes(0), blob);
    EXPECT_EQ(read.value(0), QVariant(blob));
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.bytes(0).size(), 0);
    // The two rows bound as nullptr and as an invalid QVariant, which must read alike: 0 as a
    // number and empty as text.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(read.step());
        EXPECT_TRUE(read.isNull(0));
        EXPECT_EQ(read.integer(0), 0);
        EXPECT_TRUE(read.text(0).isEmpty());
        EXPECT_TRUE(read.value(0).isNull());
    }
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.integer(0), 7);
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.text(0), text);
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.bytes(0), blob);
    EXPECT_FALSE(read.step());
    // At the end no row is current; the next step reads again from the start.
    EXPECT_EQ(errorOf([&] { read.integer(0); }).number(), ErrNo::NoCurrentRecord);
    // A step after the end starts the query over, so the first row is back with the smallest
    // number.
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.integer(0), std::numeric_limits<qint64>::min());
    EXPECT_EQ(errorOf([&] { read.integer(1); }).number(), ErrNo::General);
}

TEST_F(EngineTest, StatementFailuresAreAppErrorsWithSqlitesMessage) {
    Database db =
        create(QStringLiteral("fail.db"),
               QStringLiteral("CREATE TABLE T(N INTEGER UNIQUE); INSERT INTO T VALUES (1);"));
    sql::Statement insert(db, QStringLiteral("INSERT INTO T VALUES (?)"));
    // bind returns the statement, so that execute can follow directly. The value 1 is already in
    // the UNIQUE column.
    const AppError unique = errorOf([&] { insert.bind(1, 1).execute(); });
    EXPECT_EQ(unique.number(), ErrNo::General);
    // The message is SQLite's own, with a full stop added. Those further down also have their
    // first letter raised, as in "No such table: Missing."
    EXPECT_EQ(unique.description(), QStringLiteral("UNIQUE constraint failed: T.N."));
    // The statement runs on with new values.
    insert.bind(1, 2).execute();
    EXPECT_EQ(sql::integerOf(db, QStringLiteral("SELECT count(*) FROM T")), 2);

    // A failure of a step, not of the preparing.
    sql::Statement overflow(db, QStringLiteral("SELECT N, abs(?) FROM T"));
    // The smallest 64-bit integer has no positive counterpart, so abs fails while the row is
    // computed. Preparing and binding succeed, and the error belongs to step.
    overflow.bind(1, std::numeric_limits<qint64>::min());
    EXPECT_EQ(errorOf([&] { overflow.step(); }).description(), QStringLiteral("Integer overflow."));

    EXPECT_EQ(
        errorOf([&] { sql::Statement(db, QStringLiteral("SELECT * FROM Missing")); }).description(),
        QStringLiteral("No such table: Missing."));
    EXPECT_EQ(
        errorOf([&] { sql::Statement(db, QStringLiteral("SELECT 1; SELECT 2")); }).description(),
        QStringLiteral("The SQL text holds more than one statement."));
    // A bad pattern in a bound value cannot be known when the statement is prepared, so it is the
    // step that reports it, with the same number as through a recordset.
    EXPECT_EQ(errorOf([&] {
                  sql::Statement st(db, QStringLiteral("SELECT 1 WHERE 'x' LIKE ?"));
                  st.bind(1, QStringLiteral("[a")).step();
              }).number(),
              ErrNo::InvalidPattern);
    // Two values for one placeholder are refused, not cut short.
    EXPECT_EQ(errorOf([&] {
                  sql::Statement(db, QStringLiteral("SELECT ?")).bindAll({1, 2});
              }).number(),
              ErrNo::General);

    // The recordsets over it take only the one type and option.
    EXPECT_EQ(errorOf([&] {
                  db.OpenRecordset(QStringLiteral("SELECT 1"), 2, dao::dbForwardOnly);
              }).description(),
              QStringLiteral("Only forward-only snapshot recordsets are supported."));
    // One row from the script and one from the second bind; none of the failures since has added a
    // row.
    EXPECT_EQ(sql::integerOf(db, QStringLiteral("SELECT count(*) FROM T")), 2);

    db.Close();
    // The statement was prepared while the database was open. Afterwards it fails at the bind,
    // before anything is run.
    EXPECT_EQ(errorOf([&] { insert.bind(1, 3); }).number(), ErrNo::ObjectClosed);

    EXPECT_EQ(errorOf([&] { sql::Statement(db, QStringLiteral("SELECT 1")); }).number(),
              ErrNo::ObjectClosed);
}

// A compiled pattern can be bound in place of its text. The text form supplies the expected rows,
// so the test requires the two to agree and does not repeat the lists of the LIKE test.
TEST_F(EngineTest, CompiledPatternBindsAsLikesPattern) {
    Database db = create(QStringLiteral("pattern.db"), QString::fromUtf8(apiTable));
    for (const char* text : {"*window*", "[!gs]*", "Win##*", "*'*"}) {
        SCOPED_TRACE(text);
        const QString pattern = QString::fromUtf8(text);
        const JetPattern compiled = JetPattern::compile(pattern);
        const QString select =
            QStringLiteral("SELECT Name FROM Api WHERE Name LIKE ? ORDER BY Name");
        sql::Statement st(db, select);
        st.bind(1, compiled);
        QStringList names;
        while (st.step())
            names << st.text(0);
        EXPECT_EQ(names, firstColumn(db, select, {pattern}));
    }
}

TEST_F(EngineTest, TransactionGuardCommitsOnlyWhenTold) {
    Database a = create(QStringLiteral("a.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    Database b = create(QStringLiteral("b.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    const auto count = [](Database& db) {
        return sql::integerOf(db, QStringLiteral("SELECT count(*) FROM T"));
    };
    // An exception leaves the scope: both databases rolled back.
    EXPECT_THROW(
        {
            sql::Transaction transaction(ws);
            EXPECT_FALSE(transaction.nested());
            a.Execute(QStringLiteral("INSERT INTO T VALUES (1)"));
            b.Execute(QStringLiteral("INSERT INTO T VALUES (1)"));
            a.Execute(QStringLiteral("INSERT INTO Missing VALUES (1)"));
        },
        AppError);
    // The failing statement was on a, and the finished insert in b must be gone as well.
    EXPECT_EQ(count(a), 0);
    EXPECT_EQ(count(b), 0);
    // Left without commit(): rolled back as well.
    {
        sql::Transaction transaction(ws);
        a.Execute(QStringLiteral("INSERT INTO T VALUES (2)"));
    }
    EXPECT_EQ(count(a), 0);
    {
        sql::Transaction transaction(ws);
        a.Execute(QStringLiteral("INSERT INTO T VALUES (3)"));
        b.Execute(QStringLiteral("INSERT INTO T VALUES (3)"));
        // Others see nothing before the commit.
        EXPECT_EQ(scalarOnFile(file(QStringLiteral("a.db")), "SELECT count(*) FROM T"),
                  QStringLiteral("0"));
        // Up to here the rows are visible to the two connections alone; now both files receive
        // theirs.
        transaction.commit();
    }
    EXPECT_EQ(scalarOnFile(file(QStringLiteral("a.db")), "SELECT group_concat(N) FROM T"),
              QStringLiteral("3"));
    EXPECT_EQ(scalarOnFile(file(QStringLiteral("b.db")), "SELECT group_concat(N) FROM T"),
              QStringLiteral("3"));
    // The guard of one database.
    {
        // Made from a Database and not from the Workspace. It too rolls back when the scope ends
        // without commit, so the row with 3 comes back.
        sql::Transaction transaction(a);
        a.Execute(QStringLiteral("DELETE FROM T"));
    }
    EXPECT_EQ(count(a), 1);
}

TEST_F(EngineTest, NestedTransactionGuardIsASavepointOfTheOuter) {
    Database db = create(QStringLiteral("nested.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    const auto values = [&] {
        return firstColumn(db, QStringLiteral("SELECT N FROM T ORDER BY N"));
    };
    {
        sql::Transaction outer(ws);
        db.Execute(QStringLiteral("INSERT INTO T VALUES (1)"));
        try {
            // The inner guard lives inside the try block, so the exception destroys it, and rolls
            // it back, before the handler is entered. The outer guard is outside and stays active.
            sql::Transaction inner(ws);
            EXPECT_TRUE(inner.nested());
            db.Execute(QStringLiteral("INSERT INTO T VALUES (2)"));
            throw AppError(ErrNo::General, QStringLiteral("stop"));
        } catch (const AppError&) {
        }
        // Only the inner work is undone, and the outer goes on.
        EXPECT_EQ(values(), QStringList{QStringLiteral("1")});
        {
            // Made from the database this time, while the outer guard came from the workspace. It
            // must still see that a transaction is running and nest in it.
            sql::Transaction inner(db);
            EXPECT_TRUE(inner.nested());
            db.Execute(QStringLiteral("INSERT INTO T VALUES (3)"));
            inner.commit();
        }
        // Kept for the outer commit, and not yet in the file.
        EXPECT_EQ(values(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
        EXPECT_EQ(scalarOnFile(file(QStringLiteral("nested.db")), "SELECT count(*) FROM T"),
                  QStringLiteral("0"));
        outer.commit();
    }
    // 2 went with its inner guard, 1 and 3 reached the file with the outer commit.
    EXPECT_EQ(scalarOnFile(file(QStringLiteral("nested.db")), "SELECT group_concat(N) FROM T"),
              QStringLiteral("1,3"));
    // An inner commit does not outlast the outer's rollback.
    {
        // The guards are destroyed in reverse order: the inner is already committed, then the
        // outer ends without a commit and takes the DELETE back with it.
        sql::Transaction outer(ws);
        sql::Transaction inner(ws);
        db.Execute(QStringLiteral("DELETE FROM T"));
        inner.commit();
    }
    EXPECT_EQ(values(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
}

TEST_F(EngineTest, TryBeginRefusesWhileAnotherProgramWrites) {
    Database db = create(QStringLiteral("busy.db"), QStringLiteral("CREATE TABLE T(N INTEGER);"));
    // A plain SQLite connection plays the other program.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file(QStringLiteral("busy.db")).toUtf8().constData(), &other),
              SQLITE_OK);
    // IMMEDIATE takes the write lock at once, without having to write anything.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A busy database is an expected outcome here: the result is an empty optional and not an
    // exception.
    EXPECT_FALSE(sql::Transaction::tryBegin(ws));
    // Nothing was begun: a write outside a transaction waits for the other.
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
    // The lock has to be released before the second attempt, which must then succeed.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    std::optional<sql::Transaction> transaction = sql::Transaction::tryBegin(ws);
    ASSERT_TRUE(transaction);
    db.Execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    // The guard lives in the optional and would last to the end of the test, so the commit comes
    // before the file is checked from outside.
    transaction->commit();
    EXPECT_EQ(scalarOnFile(file(QStringLiteral("busy.db")), "SELECT count(*) FROM T"),
              QStringLiteral("1"));
}

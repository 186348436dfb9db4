// Repair of damaged files: it always ends, keeps what can be read, keeps the
// damaged file beside the repaired one and says what it kept.
#include "platform/core/AppError.h"
#include "platform/core/Engine.h"
#include "platform/core/FileReplace.h"
#include "support/OnWindows.h"
#include "support/RawSqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace {

using dao::DBEngine::RepairProgress;
using dao::DBEngine::RepairReport;

// Page offsets are computed with this size, so makeBig must create its files with the same one.
constexpr int pageSize = 4096;
// An item takes about 120 bytes, so some 33 fit a page and the table gets about 900 leaves. That
// is more than one interior page can point to, which the case of the interior pages needs.
constexpr int itemRows = 30000;
constexpr int libraryRows = 2000;

// What the repaired file is to contain. The tests expect the report to list the tables in this
// order, Libraries before Items.
const char* schema = "CREATE TABLE Libraries(LibID INTEGER, Library TEXT);"
                     "CREATE TABLE Items(ID INTEGER PRIMARY KEY, Name TEXT, Body TEXT);"
                     "CREATE INDEX ItemsByName ON Items(Name);";

// Hidden and system entries are listed too, so that a temporary file left behind under any name
// shows up.
QStringList dirEntries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                               QDir::NoDotAndDotDot);
}

// The pages of a database file, numbered from 1.
class Pages {
public:
    // The whole file is read once, here. Pages taken later come from this snapshot, even after
    // write has changed the file.
    explicit Pages(const QString& file) : file_(file), bytes_(readAll(file)) {}

    // Pages count from 1, so page 3 begins at byte 2 * 4096 = 8192.
    QByteArray page(int number) const {
        return bytes_.mid(static_cast<qsizetype>(number - 1) * pageSize, pageSize);
    }

    void write(int number, const QByteArray& content, int offset = 0) const {
        // ReadWrite keeps the rest of the file, where WriteOnly alone would empty it. Content
        // longer than a page runs on into the pages that follow, and the file is closed on return,
        // before a repair opens it.
        QFile f(file_);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(static_cast<qint64>(number - 1) * pageSize + offset));
        ASSERT_EQ(f.write(content), content.size());
    }

private:
    QString file_;
    QByteArray bytes_;
};

// The pages of a table's b-tree of one type ("leaf" or "internal") in key
// order, as SQLite's page statistics list them; level 1 is the root.
std::vector<int> pagesOf(const QString& file, const char* table, const char* type, int level = 0) {
    sqlite3* db = nullptr;
    // Read-only, so that looking up pages changes nothing. The test of the crash log relies on
    // this: a connection that could write might move the log into the file when it closes.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::vector<int> pages;
    if (sqlite3_prepare_v2(db,
                           "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? AND "
                           "(?3 = 0 OR length(path) - length(replace(path, '/', '')) = ?3) "
                           "ORDER BY path",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, type, -1, SQLITE_STATIC);
        // Level 0 switches the filter off. The statistics give the root the path "/" and its first
        // child "/000/", so the number of slashes is 1 for the root and 2 for the pages right
        // below it.
        sqlite3_bind_int(stmt, 3, level);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            pages.push_back(sqlite3_column_int(stmt, 0));
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // The list is also empty when the statement could not be prepared, as with an SQLite built
    // without dbstat. Without this check, a test would fail later with a less helpful message.
    EXPECT_FALSE(pages.empty()) << table << " has no " << type << " pages";
    return pages;
}

// Runs the repair on a thread of its own and ends the whole test program
// when it has not ended after a generous while: a repair that never ends
// fails instead of hanging the test run.
RepairReport repairOrEnd(const QString& path, const RepairProgress& progress = {},
                         const QString& derivedSql = {}) {
    // The references stay valid because this function does not return before the thread has ended.
    // An exception from the repair is stored in the task and thrown again by get below, so callers
    // can expect it as from a direct call.
    std::packaged_task<RepairReport()> task([&] {
        return dao::DBEngine::repairDatabaseFile(path, QString::fromUtf8(schema), progress, {},
                                                 derivedSql);
    });
    std::future<RepairReport> result = task.get_future();
    std::thread worker(std::move(task));
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "The repair of %s did not end.\n", qPrintable(path));
        std::fflush(stderr);
        // The thread cannot be stopped, and destroying it unjoined would call std::terminate.
        // _Exit leaves without destructors or exit handlers, which is why the message is flushed
        // first.
        std::_Exit(EXIT_FAILURE);
    }
    worker.join();
    return result.get();
}

class RepairTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // This runs before the members are destroyed, so the workspace is closed by the time dir
    // removes its folder.
    void TearDown() override { ws.Close(); }

    QString file(const QString& name) const { return dir.filePath(name); }

    // Libraries first, then many items, then an index over them, so that
    // each table has whole pages of its own.
    QString makeBig(const QString& path) {
        // The page size has to be set before the first table, since it takes effect on a database
        // that is still empty. arg replaces just a percent sign followed by a digit, so '%.30c'
        // and '%.100c' reach SQLite as they are. Item 7 becomes the row 7, 'Item 7' and 100 times
        // 'x'; this fixed link of ID, Name and Body lets a test recognize rows that are no items.
        sqlOnFile(path, QStringLiteral("PRAGMA page_size=%1;"
                                       "CREATE TABLE Libraries(LibID INTEGER, Library TEXT);"
                                       "CREATE TABLE Items(ID INTEGER PRIMARY KEY, Name TEXT, "
                                       "Body TEXT);"
                                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 "
                                       "FROM n WHERE i < %2) INSERT INTO Libraries SELECT i, "
                                       "printf('Library %.30c', 'l') FROM n;"
                                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 "
                                       "FROM n WHERE i < %3) INSERT INTO Items SELECT i, "
                                       "'Item ' || i, printf('%.100c', 'x') FROM n;"
                                       "CREATE INDEX ItemsByName ON Items(Name);")
                            .arg(pageSize)
                            .arg(libraryRows)
                            .arg(itemRows));
        return path;
    }

    // The rows of a table in the repaired file, through the engine.
    qint64 count(dao::Database& db, const char* table) {
        dao::Recordset rs =
            db.OpenRecordset(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
        return rs.Field(0).toLongLong();
    }

    QString scalar(dao::Database& db, const char* sql) {
        dao::Recordset rs = db.OpenRecordset(QString::fromUtf8(sql));
        return rs.Field(0).toString();
    }

    QTemporaryDir dir;
    dao::Workspace ws;
};

struct Damage {
    const char* name;
    // Damages the file at the given path. A failed ASSERT inside returns from this function alone,
    // so the caller has to check for it.
    std::function<void(const QString&)> make;
    // Items the repair keeps at least; the damage takes the rest.
    int minimumKept;
};

TEST_F(RepairTest, EveryDamageEndsInASoundFileWithTheRowsThatCouldBeRead) {
    // A leaf in the middle of the items, or one of those after it.
    auto middleLeaf = [](const QString& f, size_t ahead = 0) {
        // at throws when the tree has too few leaves, so that no page outside the table is damaged
        // by mistake.
        const std::vector<int> leaves = pagesOf(f, "Items", "leaf");
        return leaves.at(leaves.size() / 2 + ahead);
    };
    // The bounds allow 40 items for each lost leaf, a little more than the 33 or so that fit. Four
    // leaves thus give 30000 - 160 = 29840 items that must survive.
    const Damage cases[] = {
        {"garbage over leaves",
         [&](const QString& f) {
             // The page numbers are counted up instead of looked up. The items went in by rising
             // ID while no other table grew, so the pages after a middle leaf belong to them too.
             const int first = middleLeaf(f);
             for (int i = 0; i < 4; ++i)
                 Pages(f).write(first + i, garbage(pageSize, 11 + i));
         },
         itemRows - 4 * 40},
        {"zeros over leaves",
         [&](const QString& f) {
             // A single write of 4 * 4096 = 16384 bytes covers the leaf and the three pages after
             // it.
             Pages(f).write(middleLeaf(f), QByteArray(qsizetype{4} * pageSize, '\0'));
         },
         itemRows - 4 * 40},
        // Rowids go backwards where the other table's page sits: from the
        // middle of the items back to the first libraries.
        {"a page of another table",
         [&](const QString& f) {
             // The copied page is valid in itself, so SQLite reads it without an error. Its rows
             // would pass for items with low IDs, a Name such as 'Library lll' and no Body, which
             // the check of the repaired items would find.
             const Pages pages(f);
             pages.write(middleLeaf(f), pages.page(pagesOf(f, "Libraries", "leaf").at(0)));
         },
         itemRows - 40},
        // The field case: backwards, then a read that fails.
        {"a page of another table, then garbage",
         [&](const QString& f) {
             const Pages pages(f);
             // Both page numbers are looked up before the first write, while the tree is still
             // whole.
             const int leaf = middleLeaf(f);
             const int next = middleLeaf(f, 1);
             pages.write(leaf, pages.page(pagesOf(f, "Libraries", "leaf").at(0)));
             pages.write(next, garbage(pageSize, 5));
         },
         itemRows - 2 * 40},
        // An interior page that holds the keys of the one before it: the
        // scan goes through the same leaves twice.
        {"an interior page with rowids going backwards",
         [&](const QString& f) {
             const Pages pages(f);
             // Level 2 is the row of pages right below the root, each pointing to some hundreds of
             // leaves.
             const std::vector<int> interior = pagesOf(f, "Items", "internal", 2);
             ASSERT_GE(interior.size(), 2u);
             // The leaves of the first interior page are now reached twice and those of the second
             // not at all. Some 15000 items are lost that way, hence the low bound of a third.
             pages.write(interior[1], pages.page(interior[0]));
         },
         itemRows / 3},
        {"truncated", [&](const QString& f) { QFile(f).resize(QFileInfo(f).size() * 6 / 10); },
         itemRows / 3},
        // The schema's page, past the file header: no table can be found.
        {"a damaged schema page",
         [&](const QString& f) { Pages(f).write(1, garbage(pageSize - 100, 3), 100); }, 0},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeBig(file(QString::fromUtf8(c.name).replace(u' ', u'_')));
        c.make(path);
        // Reached after a failed ASSERT in the damage function. Going on would repair a file that
        // is not damaged as the case says.
        if (HasFatalFailure())
            return;
        // Taken after the damage and before the repair, since the copy has to match the file in
        // exactly this state, byte for byte.
        const QByteArray damaged = readAll(path);

        const RepairReport report = repairOrEnd(path);

        EXPECT_FALSE(report.complete);
        EXPECT_EQ(report.damagedCopy, path + QStringLiteral(".damaged"));
        EXPECT_TRUE(readAll(report.damagedCopy) == damaged) << "the copy is not the damaged file";
        dao::Database db = ws.OpenDatabase(path);
        EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), QStringLiteral("ok"));
        // Both tables are listed even when nothing of them could be read, as after the damage to
        // the schema page.
        ASSERT_EQ(report.rowsKept.size(), 2u);
        EXPECT_EQ(report.rowsKept[0].first, QStringLiteral("Libraries"));
        // The reported number is held against the rows really in the file, so a row counted but
        // not stored would show.
        EXPECT_EQ(report.rowsKept[0].second, count(db, "Libraries"));
        EXPECT_EQ(report.rowsKept[1].first, QStringLiteral("Items"));
        EXPECT_EQ(report.rowsKept[1].second, count(db, "Items"));
        EXPECT_GE(report.rowsKept[1].second, c.minimumKept);
        // At least one item must be gone; otherwise the damage missed the table and the case would
        // prove nothing.
        EXPECT_LT(report.rowsKept[1].second, itemRows);
        // Only items, none made of another table's rows or of garbage.
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM Items WHERE Name IS NOT 'Item ' || ID OR "
                             "length(Body) IS NOT 100"),
                  QStringLiteral("0"));
        db.Close();
    }
}

TEST_F(RepairTest, SoundFileKeepsEveryRowAndReportsProgress) {
    const QString path = makeBig(file(QStringLiteral("api.mdb")));
    // One number that stands for the content: it changes when an item is lost or when the length
    // of a name or body differs.
    const char* content = "SELECT sum(length(Name) + length(Body) + ID) FROM Items";
    const QString before = scalarOnFile(path, content);
    std::vector<std::pair<qint64, qint64>> calls;
    const RepairReport report =
        repairOrEnd(path, [&](qint64 done, qint64 total) { calls.emplace_back(done, total); });

    EXPECT_TRUE(report.complete);
    // Nothing of a sound file is lost: no copy of it is kept.
    EXPECT_TRUE(report.sound);
    EXPECT_TRUE(report.damagedCopy.isEmpty());
    // Nothing else may be left in the folder, neither a copy nor a working file of the repair.
    EXPECT_EQ(dirEntries(dir.path()), QStringList{QStringLiteral("api.mdb")});
    const std::vector<std::pair<QString, qint64>> expected = {
        {QStringLiteral("Libraries"), libraryRows}, {QStringLiteral("Items"), itemRows}};
    EXPECT_EQ(report.rowsKept, expected);
    EXPECT_EQ(scalarOnFile(path, content), before);

    // Reported now and then, never backwards, up to all of it.
    ASSERT_FALSE(calls.empty());
    const qint64 total = calls.back().second;
    // The total counts the rows of both tables, 2000 + 30000 = 32000.
    EXPECT_EQ(total, libraryRows + itemRows);
    EXPECT_EQ(calls.back().first, total);
    // 32000 / 5000 gives at least 6 calls, so a single report at the end is not enough.
    EXPECT_GE(calls.size(), static_cast<size_t>(total / 5000));
    for (size_t i = 0; i < calls.size(); ++i) {
        // The total stays the same from the first call on, so that done / total is a steady share.
        EXPECT_EQ(calls[i].second, total);
        EXPECT_LE(calls[i].first, total);
        if (i > 0) {
            EXPECT_GE(calls[i].first, calls[i - 1].first);
        }
    }
}

// Tables made from the others' rows are copied from a sound file that
// holds them as their script makes them, and left out otherwise: of a file
// that holds them otherwise, or of a damaged one, whose repair reports on
// from where its first try came.
TEST_F(RepairTest, DerivedTablesComeOnlyFromASoundFileThatHoldsThemAsMade) {
    // In the file, Words has the same columns as here, but Counts lacks the column Items. So a
    // sound file keeps Words with its index and loses Counts.
    const QString derived =
        QStringLiteral("CREATE TABLE Words(Word TEXT PRIMARY KEY, Items INTEGER) WITHOUT ROWID;"
                       "CREATE INDEX WordsByItems ON Words(Items);"
                       "CREATE TABLE Counts(Total INTEGER, Items INTEGER);");
    // Joins the rows into one text in the order of the words: 'item3,library2' for the rows
    // inserted below.
    const char* words = "SELECT group_concat(Word || Items, ',') FROM (SELECT * FROM Words ORDER "
                        "BY Word)";
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        const QString path =
            makeBig(file(damaged ? QStringLiteral("damaged.mdb") : QStringLiteral("sound.mdb")));
        sqlOnFile(path, QStringLiteral("CREATE TABLE Words(Word TEXT PRIMARY KEY, Items INTEGER) "
                                       "WITHOUT ROWID;"
                                       "CREATE INDEX WordsByItems ON Words(Items);"
                                       "INSERT INTO Words VALUES ('item', 3), ('library', 2);"
                                       "CREATE TABLE Counts(Total INTEGER);"
                                       "INSERT INTO Counts VALUES (32000);"));
        const QString held = scalarOnFile(path, words);
        if (damaged) {
            // One leaf of Items is enough: Words itself stays readable, yet it must be left out,
            // because the file as a whole is no longer sound.
            const std::vector<int> leaves = pagesOf(path, "Items", "leaf");
            Pages(path).write(leaves.at(leaves.size() / 2), garbage(pageSize, 9));
        }
        std::vector<double> shares;
        const RepairReport report = repairOrEnd(
            path,
            [&](qint64 done, qint64 total) {
                // Shares are compared instead of row counts, so the check does not depend on the
                // total staying the same from the first try to the second. A total of zero counts
                // as no progress and avoids a division by zero.
                shares.push_back(total > 0 ? double(done) / double(total) : 0);
            },
            derived);

        EXPECT_EQ(report.sound, !damaged);
        // Derived tables do not appear in the report, even when they were copied.
        ASSERT_EQ(report.rowsKept.size(), 2u);
        // From the damaged file none of the three names may remain, and group_concat over no rows
        // gives NULL, hence the empty text. From the sound one Counts alone is absent.
        EXPECT_EQ(scalarOnFile(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM "
                                     "sqlite_master WHERE name IN ('Words', 'WordsByItems', "
                                     "'Counts') ORDER BY name)"),
                  damaged ? QString() : QStringLiteral("Words WordsByItems"));
        if (!damaged) {
            EXPECT_EQ(scalarOnFile(path, words), held);
        }
        EXPECT_EQ(scalarOnFile(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
        ASSERT_FALSE(shares.empty());
        // Equal neighbours are allowed: a second try may begin at the share where the first one
        // stopped, but not below it.
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        EXPECT_EQ(shares.back(), 1.0);
    }
}

// The copy of an earlier repair may hold rows the next one cannot read.
TEST_F(RepairTest, EachRepairKeepsADamagedCopyOfItsOwn) {
    const QString path = makeBig(file(QStringLiteral("api.mdb")));
    std::vector<QByteArray> damaged;
    for (int round = 0; round < 3; ++round) {
        // The page is looked up anew in each round because the repair before it has written a new
        // file, in which the leaves may have other numbers.
        Pages(path).write(pagesOf(path, "Items", "leaf").at(10 + round), garbage(pageSize, 1));
        damaged.push_back(readAll(path));
        const RepairReport report = repairOrEnd(path);
        EXPECT_FALSE(report.complete);
        // The first copy has no number and the next ones count from 2: round 1 gives ".damaged-2",
        // round 2 gives ".damaged-3".
        EXPECT_EQ(report.damagedCopy,
                  path + (round == 0 ? QStringLiteral(".damaged")
                                     : QStringLiteral(".damaged-%1").arg(round + 1)));
    }
    EXPECT_EQ(
        dirEntries(dir.path()),
        (QStringList{QStringLiteral("api.mdb"), QStringLiteral("api.mdb.damaged"),
                     QStringLiteral("api.mdb.damaged-2"), QStringLiteral("api.mdb.damaged-3")}));
    // All three copies are compared after the last round, so a later repair that overwrote an
    // earlier copy would be found.
    EXPECT_TRUE(readAll(path + QStringLiteral(".damaged")) == damaged[0]);
    EXPECT_TRUE(readAll(path + QStringLiteral(".damaged-2")) == damaged[1]);
    EXPECT_TRUE(readAll(path + QStringLiteral(".damaged-3")) == damaged[2]);
}

TEST_F(RepairTest, TheLogOfACrashIsReadAndKeptWithTheDamagedCopy) {
    const QString path = makeBig(file(QStringLiteral("api.mdb")));
    // The journal mode is stored in the file, so the connection opened below writes to a log as
    // well.
    sqlOnFile(path, QStringLiteral("PRAGMA journal_mode=WAL"));
    // A connection that ends without a checkpoint leaves the last rows in
    // the log only, as a crash does.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        // Normally the last connection to close moves the log into the file and deletes it. This
        // setting prevents that on closing, and wal_autocheckpoint=0 below prevents it on commit.
        ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA wal_autocheckpoint=0;"
                               "INSERT INTO Libraries VALUES (9999, 'Only in the log');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Damage in the file's own pages makes the repair keep it with its log.
    Pages(path).write(pagesOf(path, "Items", "leaf").at(10), garbage(pageSize, 1));
    // File and log are read after the damage and before the repair, because both have to turn up
    // unchanged in the copy.
    const QByteArray file = readAll(path);
    const QByteArray log = readAll(path + QStringLiteral("-wal"));
    ASSERT_FALSE(log.isEmpty());

    const RepairReport report = repairOrEnd(path);

    EXPECT_FALSE(report.complete);
    // The old log belongs to the damaged file. Beside the new one it must not remain, as SQLite
    // looks for a log under exactly this name.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_EQ(scalarOnFile(path, "SELECT Library FROM Libraries WHERE LibID = 9999"),
              QStringLiteral("Only in the log"));
    // The damage hit Items alone, so all 2000 libraries survive and the row from the log makes
    // 2001.
    EXPECT_EQ(report.rowsKept[0].second, libraryRows + 1);
    // The copy is read with its log, as the damaged file was.
    EXPECT_TRUE(readAll(report.damagedCopy) == file);
    EXPECT_TRUE(readAll(report.damagedCopy + QStringLiteral("-wal")) == log);
    // Opened with mode=ro, so that this check does not itself move the log into the copy.
    EXPECT_EQ(
        scalarOnFile(QStringLiteral("file:") + report.damagedCopy + QStringLiteral("?mode=ro"),
                     "SELECT Library FROM Libraries WHERE LibID = 9999"),
        QStringLiteral("Only in the log"));
}

TEST_F(RepairTest, AProgressThatThrowsEndsTheRepairAndChangesNothing) {
    const QString path = makeBig(file(QStringLiteral("api.mdb")));
    const QByteArray before = readAll(path);
    int calls = 0;
    // The exception leaves the callback on the repair's thread and comes back here through the
    // future. It is thrown at the third call, when the repair is under way; a sound file of this
    // size gets at least six.
    EXPECT_THROW(repairOrEnd(path,
                             [&](qint64, qint64) {
                                 if (++calls == 3)
                                     throw AppError(ErrNo::Cancelled, QStringLiteral("Stop"));
                             }),
                 AppError);
    // The file is still the same to the byte, and the next line holds that no half-made file stays
    // beside it.
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(dirEntries(dir.path()), QStringList{QStringLiteral("api.mdb")});
}

// A file that is no database is refused as it is, with nothing made beside
// it; one whose header alone is lost is a damaged database all the same.
TEST_F(RepairTest, OnlyADatabaseIsRepaired) {
    // The flag says whether the repair must accept the file. Content is made by a function so that
    // a big database is built just when its turn comes.
    const struct {
        const char* name;
        std::function<QByteArray()> bytes;
        bool database;
    } cases[] = {
        {"a declaration file",
         [] {
             // 57 bytes repeated 200 times are 11400, more than two pages, so a small size cannot
             // be the reason for refusing it.
             return QByteArray("Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n")
                 .repeated(200);
         },
         false},
        {"garbage", [] { return garbage(3 * pageSize, 4); }, false},
        {"a few bytes", [] { return QByteArray("MZ\x90"); }, false},
        {"a database whose header is zeroed",
         [&] {
             QByteArray bytes = readAll(makeBig(file(QStringLiteral("source.mdb"))));
             // The next case builds its source under the same name, and makeBig would fail on a
             // file that already has these tables.
             QFile::remove(file(QStringLiteral("source.mdb")));
             // The file header is the first 100 bytes. The schema's entries after it on page 1 and
             // the other pages stay as they were.
             bytes.replace(0, 100, QByteArray(100, '\0'));
             return bytes;
         },
         true},
        {"a database that lost its header string",
         [&] {
             QByteArray bytes = readAll(makeBig(file(QStringLiteral("source.mdb"))));
             QFile::remove(file(QStringLiteral("source.mdb")));
             // The first 16 bytes hold the string by which SQLite knows its files; the rest of the
             // header stays.
             bytes.replace(0, 16, garbage(16, 8));
             return bytes;
         },
         true},
        {"an empty file", [] { return QByteArray(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so the listings below show what its repair made and
        // nothing of the sources.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("api.mdb"));
        const QByteArray bytes = c.bytes();
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        if (!c.database) {
            try {
                dao::DBEngine::repairDatabaseFile(path, QString::fromUtf8(schema));
                ADD_FAILURE() << "repaired";
            } catch (const AppError& e) {
                // The whole text is compared because it promises that nothing was changed; the two
                // checks after it hold the repair to that.
                EXPECT_EQ(e.description(),
                          QStringLiteral("The file '%1' is not a database file, so it was not "
                                         "repaired. Nothing was changed.")
                              .arg(QDir::toNativeSeparators(path)));
            }
            EXPECT_TRUE(readAll(path) == bytes);
            EXPECT_EQ(dirEntries(folder.path()), QStringList{QStringLiteral("api.mdb")});
            continue;
        }
        // An empty file shows that complete and an absent copy are different things: the repair
        // reports it as complete, yet an empty copy is kept beside the new database.
        const RepairReport report = repairOrEnd(path);
        // An empty file has nothing to lose; a lost header loses every row.
        EXPECT_EQ(report.complete, bytes.isEmpty());
        EXPECT_TRUE(readAll(report.damagedCopy) == bytes);
        EXPECT_EQ(dirEntries(folder.path()),
                  (QStringList{QStringLiteral("api.mdb"), QStringLiteral("api.mdb.damaged")}));
        EXPECT_EQ(scalarOnFile(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    }
}

// Rows that read well but that the fresh tables refuse are left out and
// counted; text that is not UTF-8 is read as Windows-1252 and counted.
// Both in one statement per table and row by row past damaged pages.
TEST_F(RepairTest, RowsTheFreshFileRefusesAreCountedAndTextIsMadeValid) {
    // Stricter than the tables makeBig creates: the constraints here are what makes the fresh file
    // refuse rows.
    const QString strict = QStringLiteral(
        "CREATE TABLE Libraries(LibID INTEGER NOT NULL UNIQUE, Library TEXT NOT NULL);"
        "CREATE TABLE Items(ID INTEGER PRIMARY KEY, Name TEXT NOT NULL, Body TEXT, Size INTEGER);");
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "past damaged pages" : "in one statement");
        const QString path =
            makeBig(file(damaged ? QStringLiteral("damaged.mdb") : QStringLiteral("sound.mdb")));
        // Three libraries are refused: one without a LibID, one whose LibID 1 is taken, one
        // without a Library. Of the items, 100004 is refused for its absent Name. Item 100001 has
        // a Name and a Body that are not UTF-8, and 100002 has such a byte in the number column
        // Size.
        sqlOnFile(path,
                  QStringLiteral(
                      "ALTER TABLE Items ADD COLUMN Size INTEGER;"
                      "INSERT INTO Libraries VALUES (NULL, 'no ID'), (1, 'taken'), (7000, NULL);"
                      "INSERT INTO Items VALUES (100001, CAST(X'46E96F' AS TEXT), "
                      "X'809D', 5), (100002, 'valid \u00e9', 'x', CAST(X'FF' AS TEXT)),"
                      "(100003, 42, NULL, 1), (100004, NULL, 'no name', 1);"));
        if (damaged) {
            // A leaf in the middle holds none of the rows added above: their IDs are the highest,
            // so they lie at the end. The same numbers must therefore come out with and without
            // damage.
            const std::vector<int> leaves = pagesOf(path, "Items", "leaf");
            Pages(path).write(leaves.at(leaves.size() / 2), garbage(pageSize, 6));
        }

        const RepairReport report = dao::DBEngine::repairDatabaseFile(path, strict);

        // Refused rows do not make a repair incomplete: the undamaged file loses four rows here
        // and still counts as complete. They are reported in rowsLeftOut instead.
        EXPECT_EQ(report.complete, !damaged);
        const std::vector<std::pair<QString, qint64>> leftOut = {{QStringLiteral("Libraries"), 3},
                                                                 {QStringLiteral("Items"), 1}};
        EXPECT_EQ(report.rowsLeftOut, leftOut);
        EXPECT_EQ(report.rowsKept[0].second, libraryRows);
        // The Name and the Body of item 100001. The byte FF in Size is not counted.
        EXPECT_EQ(report.textsMended, 2);
        // E9 is read as é and becomes C3A9. In the Body, 80 is the euro sign, E282AC, and 9D,
        // which has no character in Windows-1252, becomes U+009D, or C29D. The Body went in as a
        // blob and comes out as text.
        EXPECT_EQ(scalarOnFile(path, "SELECT hex(Name) || ' ' || hex(Body) || ' ' || "
                                     "typeof(Body) FROM Items WHERE ID = 100001"),
                  QStringLiteral("46C3A96F E282ACC29D text"));
        // Only text columns: bytes in a number column are not text to mend.
        EXPECT_EQ(scalarOnFile(path, "SELECT Name || ' ' || hex(Size) FROM Items WHERE ID = "
                                     "100002"),
                  QStringLiteral("valid \u00e9 FF"));
        EXPECT_EQ(scalarOnFile(path, "SELECT typeof(Name) FROM Items WHERE ID = 100003"),
                  QStringLiteral("text"));
    }
}

// ---------------------------------------------------------------------------
// Symbolic links

TEST_F(RepairTest, RepairOfALinkRepairsTheFileItNamesAndKeepsTheLink) {
    SKIP_ON_WINDOWS("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("data")));
    // The target lies in a folder of its own, so that files made beside it can be told from files
    // made beside the link.
    const QString target = makeBig(file(QStringLiteral("data/api.mdb")));
    const QString link = file(QStringLiteral("api.mdb"));
    ASSERT_TRUE(QFile::link(target, link));
    Pages(target).write(pagesOf(target, "Items", "leaf").at(20), garbage(pageSize, 2));
    const QByteArray damaged = readAll(target);

    const RepairReport report = repairOrEnd(link);

    // A repair that renamed its result over the link's own path would leave a plain file here and
    // the target still damaged.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    // The copy goes beside the real file, not beside the link, and is named after the target.
    EXPECT_EQ(report.damagedCopy, target + QStringLiteral(".damaged"));
    EXPECT_TRUE(readAll(report.damagedCopy) == damaged);
    EXPECT_EQ(dirEntries(dir.path()),
              (QStringList{QStringLiteral("api.mdb"), QStringLiteral("data")}));
    EXPECT_EQ(dirEntries(file(QStringLiteral("data"))),
              (QStringList{QStringLiteral("api.mdb"), QStringLiteral("api.mdb.damaged")}));
    dao::Database db = ws.OpenDatabase(link);
    EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(count(db, "Items"), report.rowsKept[1].second);
}

TEST_F(RepairTest, CompactOfALinkReplacesTheFileItNamesAndKeepsTheLink) {
    SKIP_ON_WINDOWS("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("data")));
    const QString target = makeBig(file(QStringLiteral("data/api.mdb")));
    // Deleting rows frees pages inside the file but does not shrink it, so the size taken below is
    // still that of the full database.
    sqlOnFile(target, QStringLiteral("DELETE FROM Items WHERE ID > 100"));
    const QString link = file(QStringLiteral("api.mdb"));
    ASSERT_TRUE(QFile::link(target, link));
    const qint64 before = QFileInfo(target).size();

    const QString compacted = file(QStringLiteral("api.mdb.compact"));
    // Compacting writes a second file and leaves the first alone; the replacement after it is what
    // changes the target. The new file lies beside the link, so it also has to move to another
    // folder.
    dao::DBEngine::compactDatabaseFile(link, compacted);
    replaceFileAtomically(compacted, link);

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    // The target itself must have shrunk. 100 items and the libraries take far less than a quarter
    // of a file made for 30000 items.
    EXPECT_LT(QFileInfo(target).size(), before / 4);
    // The compacted file is gone from its old place, and the link is still there.
    EXPECT_EQ(dirEntries(dir.path()),
              (QStringList{QStringLiteral("api.mdb"), QStringLiteral("data")}));
    EXPECT_EQ(dirEntries(file(QStringLiteral("data"))), QStringList{QStringLiteral("api.mdb")});
    dao::Database db = ws.OpenDatabase(link);
    EXPECT_EQ(count(db, "Items"), 100);
}

// ---------------------------------------------------------------------------
// Replacing files

TEST_F(RepairTest, ReplaceAcrossFileSystemsStillEndsWithARename) {
    // Shared memory is a file system of its own on most Linux machines.
    QTemporaryDir other(QStringLiteral("/dev/shm/replace-XXXXXX"));
    struct stat here {};
    struct stat there {};
    // The device numbers tell whether the two folders lie on different file systems. If they do
    // not, or there is no such folder, the test would prove nothing and is skipped.
    if (!other.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    const QString target = file(QStringLiteral("api.mdb"));
    // Creates an empty target, so that the call has an existing file to replace. The temporary
    // QFile closes it at the end of the statement.
    QFile(target).open(QIODevice::WriteOnly);
    const QString finished = other.filePath(QStringLiteral("new"));
    {
        QFile f(finished);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new content");
    }
    // A rename cannot cross file systems, so the content has to be copied to the target's side
    // first. The checks below hold that the source is removed and that no intermediate file stays
    // beside the target.
    replaceFileAtomically(finished, target);
    EXPECT_EQ(readAll(target), "new content");
    EXPECT_FALSE(QFileInfo::exists(finished));
    EXPECT_EQ(dirEntries(dir.path()), QStringList{QStringLiteral("api.mdb")});
}

TEST_F(RepairTest, FailuresToReplaceOrSyncAreErrors) {
    SKIP_ON_WINDOWS("Windows does not move, replace or delete a file that a program has open");
    const QString target = file(QStringLiteral("api.mdb"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Both actions name a file that does not exist, and both must report it by an exception that
    // contains its name.
    for (const auto& [name, action] :
         {std::pair<const char*, std::function<void()>>{
              "replace by a missing file",
              [&] {
                  replaceFileAtomically(file(QStringLiteral("missing")), target);
              }},
          std::pair<const char*, std::function<void()>>{"sync of a missing file", [&] {
                                                            syncToDisk(
                                                                file(QStringLiteral("missing")));
                                                        }}}) {
        SCOPED_TRACE(name);
        try {
            action();
            // Reached when the action returned as if it had worked, which would hide a failed
            // write from the caller.
            ADD_FAILURE() << "no error was thrown";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::FileIo);
            EXPECT_TRUE(e.description().contains(QStringLiteral("missing"))) << e.what();
        }
    }
    // The failed replacement must not have removed or emptied the target before it noticed that
    // there was nothing to put in its place.
    EXPECT_EQ(readAll(target), "old");
}

} // namespace

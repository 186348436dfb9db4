// What files meet in the field, each with the command line as a program of
// its own: a log left by another database, pages with flipped bytes, a
// second repair, changes while another program compacts, a repair without
// room, control characters in names and lines, a stray byte in a keyword.
#include "database/Schema.h"
#include "support/OnWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Databases are filled, damaged or crowded by another process, and the command line program then
// runs on them as a child whose exit status, output and error text are checked. Each test gets a
// new database in its own temporary folder; most fill it with generated modules, then change its
// bytes directly or start a second program. What the program reports is held against what SQLite
// alone reads from the file and against byte copies taken earlier. Those copies must be taken
// before the command runs, as a repair rewrites the file.
struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// A file that cannot be opened reads as empty, so a missing file and an empty one compare equal
// here.
QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing empties the file first. A failed ASSERT leaves only this helper; the calling
// test goes on, marked as failed.
void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// One integer of SQL on a file as SQLite alone reads it.
qint64 integerOf(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    // Stays -1 when the file does not open, the SQL does not compile or no row comes, so a failed
    // query cannot pass for a count of 0.
    qint64 value = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return value;
}

class FaultTable : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = path(QStringLiteral("api.mdb"));
        createSuppliedDatabase(db);
    }

    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // A status of -1 means that the program did not start, ran too long or crashed; other values
    // are its own exit code. setUp runs before the start because a child process modifier has no
    // effect later. An empty database stands for the test's own.
    Ran cli(const QStringList& arguments, const std::function<void(QProcess&)>& setUp = {},
            const QString& database = {}) {
        QProcess child;
        if (setUp)
            setUp(child);
        child.setWorkingDirectory(dir.path());
        child.start(QStringLiteral(TRAMSEL_CLI),
                    QStringList{QStringLiteral("--database"), database.isEmpty() ? db : database} +
                        arguments);
        Ran run;
        // Allows 30 seconds to start and five minutes to finish. After that the child is killed
        // and waited for, and the result goes back without its output.
        if (!child.waitForStarted(30000) || !child.waitForFinished(300000)) {
            child.kill();
            child.waitForFinished();
            return run;
        }
        if (child.exitStatus() == QProcess::NormalExit)
            run.status = child.exitCode();
        run.out = child.readAllStandardOutput();
        run.err = child.readAllStandardError();
        return run;
    }

    // A module of constants named after the library.
    QString module(const QString& library, int items) {
        // For library L0 the third line is: Public Const L0_2 = "value of 2". Library names have
        // to be usable inside an identifier.
        QByteArray text;
        for (int n = 0; n < items; ++n)
            text += "Public Const " + library.toLatin1() + "_" + QByteArray::number(n) +
                    " = \"value of " + QByteArray::number(n) + "\"\r\n";
        QString file = path(library + QStringLiteral(".txt"));
        writeBytes(file, text);
        return file;
    }

    // Libraries of many items each, imported by the command line.
    void fill(const QString& database, int libraries, int items) {
        // The libraries are named L0, L1 and so on, one import each, and the tests refer to them
        // by these names.
        for (int l = 0; l < libraries; ++l) {
            const Ran run =
                cli({QStringLiteral("import"), module(QStringLiteral("L%1").arg(l), items)}, {},
                    database);
            ASSERT_EQ(run.status, 0) << run.err.toStdString();
        }
    }

    // What a command left beside the database, apart from the lock file. QDir sorts by name unless
    // told otherwise, so the result can be compared with a fixed list.
    QStringList besideDatabase() const {
        QStringList names = QDir(dir.path()).entryList({QStringLiteral("api.mdb*")}, QDir::Files);
        names.removeAll(QStringLiteral("api.mdb"));
        names.removeAll(QStringLiteral("api.mdb.lock"));
        return names;
    }

    QTemporaryDir dir;
    QString db;
};

// The pages of the items' table that hold rows.
std::vector<int> itemLeaves(const QString& file) {
    std::vector<int> pages;
    sqlite3* handle = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // dbstat exists only in an SQLite built with it. Without it the list comes back empty. Ordered
    // by path, the leaves come in the order of the tree, so an index picks a place in the table.
    if (sqlite3_prepare_v2(handle,
                           "SELECT pageno FROM dbstat WHERE name = 'APIStatements' AND pagetype = "
                           "'leaf' ORDER BY path",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            pages.push_back(sqlite3_column_int(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return pages;
}

// The items SQLite can still read one by one by their IDs, whole, and that
// every command takes: a library ID that is a number, a known API type.
qint64 readableByRowid(const QString& file, qint64 highest) {
    sqlite3* handle = nullptr;
    // With immutable=1 SQLite takes no locks, ignores any log and creates no side files, so this
    // count does not touch the damaged file.
    const QString uri = QUrl::fromLocalFile(file).toString() + QStringLiteral("?immutable=1");
    sqlite3_open_v2(uri.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                    nullptr);
    sqlite3_stmt* stmt = nullptr;
    qint64 readable = 0;
    if (sqlite3_prepare_v2(handle,
                           "SELECT DisplayName, Statement, DLL, Line, typeof(LibID) = 'integer' "
                           "AND APITypeID IN (1, 2, 3, 4) FROM APIStatements WHERE id = ?",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        // Each ID is looked up by its own way down the tree. A damaged page then costs only the
        // rows reached through it, while one scan of the table would end at the first error.
        for (qint64 id = 1; id <= highest; ++id) {
            // A statement that has been stepped must be reset before it takes a new value; after
            // an error too.
            sqlite3_reset(stmt);
            sqlite3_bind_int64(stmt, 1, id);
            if (sqlite3_step(stmt) != SQLITE_ROW)
                continue;
            for (int c = 0; c < 4; ++c)
                sqlite3_column_text(stmt, c);
            // Column 4 is 1 only if both conditions hold. A NULL type makes it NULL, which reads
            // as 0, and the row is not counted.
            if (sqlite3_column_int(stmt, 4) == 1)
                ++readable;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return readable;
}

TEST_F(FaultTable, ALogOfAnotherDatabaseIsNeverReplayed) {
    fill(db, 2, 400);
    const QString other = path(QStringLiteral("other.mdb"));
    createSuppliedDatabase(other);
    fill(other, 1, 900);
    // The other database's last changes live in its log only, as after a
    // crash; that log then lies beside this database.
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2(other.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        // Closing the last connection normally copies the log into the database and deletes it.
        // This setting keeps the log on disk, and wal_autocheckpoint=0 below stops it from being
        // copied earlier.
        ASSERT_EQ(sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(handle,
                               "PRAGMA wal_autocheckpoint=0; UPDATE Libraries SET Library = 'X'; "
                               "DELETE FROM APIStatements WHERE id % 2 = 0;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(handle);
    }
    const QString log = db + QStringLiteral("-wal");
    ASSERT_TRUE(QFile::copy(other + QStringLiteral("-wal"), log));
    const QByteArray file = bytesOf(db);
    const QByteArray logBytes = bytesOf(log);

    // Two commands that only read and two that rewrite the file: all must refuse, and neither the
    // database nor the log may change by a byte.
    for (const char* command : {"libraries", "search", "repair", "compact"}) {
        SCOPED_TRACE(command);
        const Ran run = cli({QString::fromLatin1(command)});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QDir::toNativeSeparators(log).toUtf8() + "' beside the"))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("Move ")) << run.err.toStdString();
        EXPECT_TRUE(bytesOf(db) == file);
        EXPECT_TRUE(bytesOf(log) == logBytes);
    }
    EXPECT_EQ(besideDatabase(), QStringList{QStringLiteral("api.mdb-wal")});
    // Moved away, the file is the sound one it was.
    ASSERT_TRUE(QFile::remove(log));
    const Ran listed = cli({QStringLiteral("libraries")});
    EXPECT_EQ(listed.status, 0);
    // One line for each of L0 and L1.
    EXPECT_EQ(listed.out.count('\n'), 2);
}

TEST_F(FaultTable, RepairKeepsEveryItemThatStillReadsByItsId) {
    fill(db, 4, 2500);
    // Also used below as the number of items, which holds as long as the IDs run from 1 without a
    // gap.
    const qint64 highest = integerOf(db, "SELECT max(id) FROM APIStatements");
    const std::vector<int> leaves = itemLeaves(db);
    // Three damaged pages are then a small part of the table. An empty list would also make the
    // modulo below divide by zero.
    ASSERT_GT(leaves.size(), 40u);
    const QByteArray sound = bytesOf(db);
    constexpr int kPage = 4096;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        writeBytes(db, sound);
        // Damaged copies kept by the round before are removed, so each seed starts with the sound
        // file alone.
        for (const QString& old : besideDatabase())
            QFile::remove(path(old));
        // Bytes flipped in a few pages of rows: their headers, their cell
        // pointers, their records.
        std::mt19937 random(seed);
        QByteArray damaged = sound;
        for (int p = 0; p < 3; ++p) {
            // mt19937 gives the same numbers for a seed on every platform, so a failing seed can
            // be run again. The same page may be drawn twice.
            const int page = leaves[random() % leaves.size()];
            for (int b = 0; b < 6; ++b) {
                // SQLite numbers pages from 1: page 3 begins at byte 8192. The offset may fall
                // anywhere in the page.
                const int at = (page - 1) * kPage + int(random() % kPage);
                // Flips one bit, from 1 << 0 to 1 << 7.
                damaged[at] = char(damaged[at] ^ char(1 << (random() % 8)));
            }
        }
        writeBytes(db, damaged);
        // Counted before the repair replaces the damaged content. It is the least that the repair
        // has to keep.
        const qint64 readable = readableByRowid(db, highest);

        const Ran run = cli({QStringLiteral("repair")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const qint64 kept = integerOf(db, "SELECT count(*) FROM APIStatements");
        // Not an exact match, since a repair may also save rows that a lookup by ID no longer
        // reaches.
        EXPECT_GE(kept, readable) << run.err.toStdString();
        // A sound file gives the single row 'ok', hence 0. A check that cannot run gives -1 and
        // fails as well.
        EXPECT_EQ(integerOf(db, "SELECT count(*) FROM pragma_integrity_check WHERE "
                                "integrity_check <> 'ok'"),
                  0);
        // What was lost is told, by library.
        if (kept < highest) {
            EXPECT_TRUE(run.err.contains("could not") || run.err.contains("left out"))
                << run.err.toStdString();
        }
    }
}

TEST_F(FaultTable, EveryRepairKeepsItsOwnDamagedCopy) {
    fill(db, 2, 1500);
    std::vector<QByteArray> damaged;
    for (int round = 0; round < 2; ++round) {
        // Read again in each round, because the repair before it may have moved the rows to other
        // pages.
        const std::vector<int> leaves = itemLeaves(db);
        ASSERT_GT(leaves.size(), 10u);
        QByteArray bytes = bytesOf(db);
        // The header of a leaf page takes 8 bytes and the two-byte cell pointers follow. 64 bytes
        // overwrite 32 places there with 0x5a5a, which is 23130 and so lies outside a page of 4096
        // bytes.
        bytes.replace((leaves[5 + round] - 1) * 4096 + 8, 64, QByteArray(64, '\x5a'));
        writeBytes(db, bytes);
        damaged.push_back(bytes);
        const Ran run = cli({QStringLiteral("repair")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
    }
    // The second repair must take a new name and not write over the first copy.
    EXPECT_TRUE(bytesOf(db + QStringLiteral(".damaged")) == damaged[0]);
    EXPECT_TRUE(bytesOf(db + QStringLiteral(".damaged-2")) == damaged[1]);
    // A sound file keeps no copy and is said to be sound.
    const Ran sound = cli({QStringLiteral("repair")});
    EXPECT_EQ(sound.status, 0);
    EXPECT_TRUE(sound.err.contains("was sound")) << sound.err.toStdString();
    EXPECT_EQ(besideDatabase(), (QStringList{QStringLiteral("api.mdb.damaged"),
                                             QStringLiteral("api.mdb.damaged-2")}));
}

TEST_F(FaultTable, ChangesStartedDuringACompactWaitAndAreStored) {
    SKIP_ON_WINDOWS("a compact over and over in another program, killed at the end");
    // 18000 items, so that one compact takes long enough for a change to meet it.
    fill(db, 6, 3000);
    const QString added = module(QStringLiteral("Added"), 50);
    const std::vector<QStringList> changes = {
        {QStringLiteral("import"), added},
        {QStringLiteral("rename"), QStringLiteral("L1"), QStringLiteral("Renamed")},
        {QStringLiteral("remove"), QStringLiteral("L2")},
        {QStringLiteral("import"), module(QStringLiteral("Second"), 20)},
    };
    for (const QStringList& change : changes) {
        SCOPED_TRACE(change.join(u' ').toStdString());
        // Another program compacts over and over: the change starts while one
        // runs or between two.
        QProcess compacting;
        compacting.start(QStringLiteral(TRAMSEL_CRASHLOOP), {db, QStringLiteral("compact")});
        ASSERT_TRUE(compacting.waitForStarted(10000));
        QByteArray said;
        // The change must not start before the other program is at work. The loop also ends if
        // that program exits without saying "ready".
        while (!said.contains("ready") && compacting.state() == QProcess::Running) {
            compacting.waitForReadyRead(20000);
            said += compacting.readAllStandardOutput();
        }
        const Ran run = cli(change);
        // The kill may fall in the middle of a compact, and the next change has to work on
        // whatever that leaves.
        compacting.kill();
        compacting.waitForFinished(10000);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("moved, replaced")) << run.err.toStdString();
        // A change may have to wait or may slip in between two compacts, so the notice may be
        // absent but must not be repeated.
        EXPECT_LE(run.err.count("waiting for another Tramsel program"), 1);
    }
    const Ran listed = cli({QStringLiteral("libraries")});
    ASSERT_EQ(listed.status, 0);
    const QString text = QString::fromUtf8(listed.out);
    // The tabs on both sides make whole fields match, so a name that is merely part of another
    // does not count.
    EXPECT_TRUE(text.contains(QStringLiteral("\tAdded\t0\t50\t")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tSecond\t0\t20\t")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tRenamed\t0\t3000\t")));
    EXPECT_FALSE(text.contains(QStringLiteral("\tL2\t")));
    EXPECT_FALSE(text.contains(QStringLiteral("\tL1\t")));
}

TEST_F(FaultTable, ARepairWithoutRoomLeavesTheFileAsItWas) {
    SKIP_ON_WINDOWS("the largest file a process may write is a POSIX limit");
#ifndef _WIN32
    fill(db, 2, 2000);
    // Taken before the damage, which overwrites bytes in place and does not change the size.
    const qint64 size = QFileInfo(db).size();
    // Damage, so that the repair has something to do.
    QByteArray bytes = bytesOf(db);
    const std::vector<int> leaves = itemLeaves(db);
    bytes.replace((leaves[3] - 1) * 4096 + 8, 32, QByteArray(32, '\x33'));
    writeBytes(db, bytes);
    // Files of this program cannot grow past a size: before the repair
    // starts, or while it writes.
    for (const qint64 limit : {qint64(64 * 1024), size + qint64{8} * 1024}) {
        SCOPED_TRACE(limit);
        const Ran run = cli({QStringLiteral("repair")}, [limit](QProcess& child) {
            // Runs in the child between fork and exec. The limit and the ignored signal both
            // survive exec, and the test's own process keeps its limits.
            child.setChildProcessModifier([limit] {
                // By default this signal ends a process that writes past the limit. Ignored, it
                // lets the write fail with an error that the program can report.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit files{};
                // The present limits are read first so that the hard limit stays as it is and only
                // the soft one is lowered.
                getrlimit(RLIMIT_FSIZE, &files);
                files.rlim_cur = rlim_t(limit);
                setrlimit(RLIMIT_FSIZE, &files);
            });
        });
        if (run.status == 0)
            continue; // the rebuilt file fitted
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(" MB")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("File > Repair")) << run.err.toStdString();
        // The file must still hold the damaged bytes, with no half-written copy left beside it.
        EXPECT_TRUE(bytesOf(db) == bytes);
        EXPECT_EQ(besideDatabase(), QStringList());
        // Every command still works on the file as it was.
        EXPECT_NE(cli({QStringLiteral("libraries")}).status, -1);
    }
    // The smaller limit once more, this time without the way out for a repair that fitted: it has
    // to fail and name the lack of space.
    const Ran first = cli({QStringLiteral("repair")}, [](QProcess& child) {
        child.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit files{};
            getrlimit(RLIMIT_FSIZE, &files);
            files.rlim_cur = rlim_t{64} * 1024;
            setrlimit(RLIMIT_FSIZE, &files);
        });
    });
    EXPECT_EQ(first.status, 1);
    EXPECT_TRUE(first.err.contains("not enough free space")) << first.err.toStdString();
#endif
}

TEST_F(FaultTable, ControlCharactersReachTheTerminalEscaped) {
    const QString good = module(QStringLiteral("Good"), 3);
    // Terminals take this sequence, from the escape character to the bell, as an order to change
    // the window title.
    const QString name = QStringLiteral("n\x1b]2;owned\x07");
    const Ran imported = cli({QStringLiteral("import"), QStringLiteral("--name"), name, good});
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    // The doubled backslashes are single ones in the output: the escape character is printed as
    // \x1b and the bell as \a, followed by a real tab and the 3 items.
    EXPECT_TRUE(imported.out.contains("n\\x1b]2;owned\\a\t3")) << imported.out.toStdString();
    const Ran listed = cli({QStringLiteral("libraries")});
    EXPECT_TRUE(listed.out.contains("n\\x1b]2;owned\\a")) << listed.out.toStdString();
    const QString bad = path(QStringLiteral("bad.txt"));
    // This import has to fail, so that a line quoted in an error message goes through the escaping
    // too.
    writeBytes(bad, "Type A\x1b]2;owned\x07\r\n    x As Long\r\n");
    const Ran failed = cli({QStringLiteral("import"), bad});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.contains("\\x1b]2;owned\\a")) << failed.err.toStdString();
    const Ran json =
        cli({QStringLiteral("search"), QStringLiteral("Good"), QStringLiteral("--type"),
             QStringLiteral("constants"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_TRUE(json.out.contains("n\\u001b]2;owned\\u0007")) << json.out.toStdString();
    // Neither stream of any of the four runs may hold the raw characters, wherever the text came
    // from.
    for (const Ran* run : {&imported, &listed, &failed, &json}) {
        EXPECT_FALSE(run->out.contains('\x1b') || run->out.contains('\x07'));
        EXPECT_FALSE(run->err.contains('\x1b') || run->err.contains('\x07'));
    }
}

TEST_F(FaultTable, AStrayByteInAKeywordIsToldWithItsLine) {
    const QString file = path(QStringLiteral("stray.txt"));
    writeBytes(file, "Public Const A = 1\r\nPub\xfflic Const B = 2\r\nPublic Const C = 3\r\n"
                     "Public Co\x81nst D = 4\r\nPublic Const E = 5\r\n");
    const Ran run = cli({QStringLiteral("import"), file});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("2 lines of the file")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("the first is line 2.")) << run.err.toStdString();
    // A sound file says nothing of the kind.
    const Ran sound = cli({QStringLiteral("import"), module(QStringLiteral("Sound"), 5)});
    EXPECT_EQ(sound.status, 0);
    EXPECT_TRUE(sound.err.isEmpty()) << sound.err.toStdString();
}

} // namespace

// Ending the program with SIGKILL at any moment of an import leaves no
// library that looks complete and is not: a library is either marked
// unfinished and outside the search index, or it holds every item of its
// file, all of them in the index. The next start removes the unfinished one.
#include "database/AppContext.h"
#include "database/Schema.h"
#include "platform/core/Engine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr int kItems = 10000;
constexpr int kRounds = 6;

class ImportKill : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
        createSuppliedDatabase(db);
        file = QDir(dir.path()).filePath(QStringLiteral("decl.txt"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < kItems; ++i)
            f.write(QStringLiteral("Declare Function Kept%1 Lib \"k32\" (ByVal n As Long) As "
                                   "Long\r\n")
                        .arg(i)
                        .toUtf8());
    }

    // Imports the file as a library of that name; kills the child delayMs
    // after it is ready, or lets it finish when delayMs is negative. Returns
    // how long the import took when it finished.
    qint64 runImport(const QString& name, int delayMs) {
        QProcess child;
        child.start(QStringLiteral(TRAMSEL_CRASHLOOP), {db, QStringLiteral("import"), file, name});
        EXPECT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
        QByteArray out;
        while (!out.contains("ready") && child.state() == QProcess::Running) {
            child.waitForReadyRead(20000);
            out += child.readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains("ready")) << child.readAllStandardError().toStdString();
        QElapsedTimer ran;
        ran.start();
        if (delayMs < 0) {
            while (!out.contains("done") && child.state() == QProcess::Running) {
                child.waitForReadyRead(60000);
                out += child.readAllStandardOutput();
            }
            const qint64 ms = ran.elapsed();
            EXPECT_TRUE(out.contains("done")) << child.readAllStandardError().toStdString();
            EXPECT_TRUE(child.waitForFinished(10000));
            return ms;
        }
        QThread::msleep(static_cast<unsigned long>(delayMs));
        child.kill();
        EXPECT_TRUE(child.waitForFinished(10000));
        return ran.elapsed();
    }

    struct LibraryState {
        QString name;
        bool unfinished;
        int items;
        int listed;  // in the index's list of items
        int indexed; // found by the name trigrams
    };
    std::vector<LibraryState> libraries() {
        dao::Workspace ws;
        dao::Database d = ws.OpenDatabase(db);
        // Items per library of a query that names the library first.
        auto perLibrary = [&d](const char* sql) {
            QHash<qint64, int> counts;
            dao::Recordset rs = d.OpenRecordset(QString::fromLatin1(sql));
            for (; !rs.EOF_(); rs.MoveNext())
                counts[rs.Field(0).toLongLong()] = rs.Field(1).toInt();
            return counts;
        };
        const QHash<qint64, int> items =
            perLibrary("SELECT LibID, count(*) FROM APIStatements GROUP BY LibID");
        const QHash<qint64, int> listed =
            perLibrary("SELECT LibID, count(*) FROM APIStatements WHERE LibID IN (SELECT LibID "
                       "FROM NamePostings) GROUP BY LibID");
        const QHash<qint64, int> indexed =
            perLibrary("SELECT LibID, count(*) FROM trigram_match('NamePostings', '\"ept\"') "
                       "JOIN APIStatements USING (id) GROUP BY LibID");
        std::vector<LibraryState> result;
        dao::Recordset rs = d.OpenRecordset(
            QStringLiteral("SELECT LibID, Library, LibID IN (SELECT LibID FROM UnfinishedImports) "
                           "FROM Libraries ORDER BY LibID"));
        for (; !rs.EOF_(); rs.MoveNext()) {
            const qint64 id = rs.Field(0).toLongLong();
            result.push_back({rs.Field(1).toString(), rs.Field(2).toBool(), items.value(id),
                              listed.value(id), indexed.value(id)});
        }
        rs.Close();
        EXPECT_EQ(d.OpenRecordset(QStringLiteral("PRAGMA integrity_check")).Field(0).toString(),
                  QStringLiteral("ok"));
        d.Close();
        return result;
    }

    static void expectWholeOrMarked(const std::vector<LibraryState>& states) {
        for (const LibraryState& s : states) {
            SCOPED_TRACE(s.name.toStdString());
            if (s.unfinished) {
                EXPECT_EQ(s.listed, 0);
                EXPECT_EQ(s.indexed, 0);
            } else {
                EXPECT_EQ(s.items, kItems);
                EXPECT_EQ(s.listed, kItems);
                EXPECT_EQ(s.indexed, kItems);
            }
        }
    }

    QTemporaryDir dir;
    QString db;
    QString file;
};

TEST_F(ImportKill, KilledAtRandomMomentsNoLibraryLooksCompleteThatIsNot) {
    // One import to its end says how long one takes here.
    const qint64 importMs = runImport(QStringLiteral("Whole"), -1);
    if (HasFailure())
        return;
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Now and then past the end, so that some imports finish.
    std::uniform_int_distribution<int> delayMs(0, int(importMs) * 5 / 4);

    // Each start removes what the import killed before it left unfinished.
    int killedMidway = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        runImport(QStringLiteral("Run %1").arg(round), delayMs(random));
        if (HasFailure())
            return;
        const std::vector<LibraryState> states = libraries();
        expectWholeOrMarked(states);
        killedMidway += int(std::count_if(states.begin(), states.end(),
                                          [](const LibraryState& s) { return s.unfinished; }));
    }
    RecordProperty("imports killed midway", killedMidway);

    // The next start removes what the killed imports left unfinished.
    {
        AppContext context(db);
        context.open();
        context.close();
    }
    const std::vector<LibraryState> after = libraries();
    expectWholeOrMarked(after);
    for (const LibraryState& s : after)
        EXPECT_FALSE(s.unfinished) << s.name.toStdString();
    EXPECT_EQ(after.front().name, QStringLiteral("Whole"));
}

} // namespace

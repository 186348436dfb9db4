// Ending the program with SIGKILL at any moment of a compact, a repair or a
// library save leaves a sound database holding the state before or after.
#include "database/Schema.h"
#include "platform/core/Engine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

namespace {

// Kills a child program while it compacts, repairs or saves, then reopens the database and checks
// what is in it. SetUp builds a database with a known pattern: each library name carries a
// generation number, and each statement can be worked out from its item's name. A round reads the
// content, runs and kills the child, and reads again. After a compact or a repair the two readings
// must be equal; after a save the new one must be a whole generation. Parent and child share only
// the database file, which the parent closes before the child starts.
constexpr int kLibraries = 6;
// SetUp uses the same count, since expectWholeSaves demands exactly this many items in each
// library, whichever side stored them.
constexpr int kItemsPerLibrary = 40; // as the child adds them
// With three commands this makes 24 kills.
constexpr int kRoundsPerCommand = 8;

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
        createSuppliedDatabase(db);
        dao::Database d = ws.OpenDatabase(db);
        // One transaction around all 8 libraries and their 320 items, so that the inserts are not
        // committed one by one.
        ws.BeginTrans();
        for (int lib = 1; lib <= kLibraries + 2; ++lib) {
            // "g0" marks the starting generation; expectWholeSaves reads the number back from the
            // name.
            d.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
                      {lib, QStringLiteral("L%1 g0").arg(lib)});
            for (int n = 0; n < kItemsPerLibrary; ++n) {
                const QString name = QStringLiteral("I%1_%2").arg(lib).arg(n);
                d.Execute(QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, "
                                         "LibID, APITypeID, DLL) VALUES (?, ?, ?, 1, 'k32')"),
                          {name, statementOf(name), lib});
            }
        }
        ws.CommitTrans();
        // Free pages for the compact to reclaim.
        for (int lib = kLibraries + 1; lib <= kLibraries + 2; ++lib) {
            d.Execute(QStringLiteral("DELETE FROM APIStatements WHERE LibID = ?"), {lib});
            d.Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = ?"), {lib});
        }
        d.Close();
    }
    void TearDown() override { ws.Close(); }

    // Used both to store and to check, so a statement that ended up with the wrong item is
    // noticed.
    static QString statementOf(const QString& name) {
        return QStringLiteral("Declare Function %1 Lib \"k32\" () As Long").arg(name);
    }

    // Starts the child, lets it run for delayMs after it is ready, kills it.
    void runAndKill(const char* command, int delayMs) {
        QProcess child;
        // Keeps error output apart from the stream that is searched for "ready", and available for
        // the failure messages.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(TRAMSEL_CRASHLOOP), {db, QString::fromLatin1(command)});
        ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
        QByteArray out;
        // Output may arrive in pieces, so it is collected until the whole word is there. The loop
        // also ends when the child stops by itself, and the check after it then reports what the
        // child wrote to its error output.
        while (!out.contains("ready") && child.state() == QProcess::Running) {
            child.waitForReadyRead(20000);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("ready")) << child.readAllStandardError().toStdString();
        QThread::msleep(static_cast<unsigned long>(delayMs));
        // The child ran until now; one that stopped by itself failed.
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        // A process ended by a signal counts as crashed; a normal exit here would mean that the
        // kill came too late.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    }

    // What the database holds, item by item, as text.
    struct Content {
        QStringList libraries; // "id|name", by ID
        QStringList items;     // "id|name|statement|lib|type|dll", by ID
        QString integrity;
    };
    Content read() {
        Content c;
        // Opened anew for each reading and closed at the end, so the content comes from the file
        // as the kill left it.
        dao::Database d = ws.OpenDatabase(db);
        auto rows = [&d](const char* sql, int width) {
            QStringList result;
            dao::Recordset rs = d.OpenRecordset(QString::fromLatin1(sql));
            for (; !rs.EOF_(); rs.MoveNext()) {
                QStringList fields;
                for (int i = 0; i < width; ++i)
                    fields << rs.Field(i).toString();
                // The fields are split at the same sign later, so no stored text may contain "|".
                result << fields.join(u'|');
            }
            return result;
        };
        c.integrity = rows("PRAGMA integrity_check", 1).join(u'\n');
        c.libraries = rows("SELECT LibID, Library FROM Libraries ORDER BY LibID", 2);
        c.items = rows("SELECT id, DisplayName, Statement, LibID, APITypeID, DLL FROM "
                       "APIStatements ORDER BY id",
                       6);
        // The API types are fixed, so they are checked at every reading and not kept in the
        // result.
        EXPECT_EQ(rows("SELECT APITypeID, APITypeName FROM APITypes ORDER BY APITypeID", 2),
                  (QStringList{QStringLiteral("1|Declares"), QStringLiteral("2|Constants"),
                               QStringLiteral("3|Types"), QStringLiteral("4|Enums")}));
        d.Close();
        return c;
    }

    // A save is all or nothing: one generation for every library, every
    // library with all its items, no item without its library.
    static void expectWholeSaves(const Content& c) {
        // The back reference ties the name to the ID: "3|L3 g7" matches with generation 7, while
        // "3|L4 g7" does not.
        static const QRegularExpression library(QStringLiteral("^(\\d+)\\|L\\1 g(\\d+)$"));
        QSet<QString> generations;
        QSet<QString> ids;
        for (const QString& row : c.libraries) {
            const QRegularExpressionMatch m = library.match(row);
            ASSERT_TRUE(m.hasMatch()) << row.toStdString();
            generations << m.captured(2);
            ids << m.captured(1);
        }
        EXPECT_EQ(generations.size(), 1) << c.libraries.join(u' ').toStdString();
        // A save may leave one library fewer than the full number, so 5 and 6 are both whole
        // states.
        EXPECT_GE(c.libraries.size(), kLibraries - 1);
        EXPECT_LE(c.libraries.size(), kLibraries);
        QHash<QString, int> perLibrary;
        for (const QString& row : c.items) {
            const QStringList f = row.split(u'|');
            ASSERT_EQ(f.size(), 6) << row.toStdString();
            EXPECT_EQ(f[2], statementOf(f[1]));
            EXPECT_TRUE(ids.contains(f[3])) << "item of a removed library: " << row.toStdString();
            ++perLibrary[f[3]];
        }
        // Goes through the libraries, not the counts, so that one without a single item shows up
        // as 0 instead of being passed over.
        for (const QString& id : ids)
            EXPECT_EQ(perLibrary.value(id), kItemsPerLibrary) << "library " << id.toStdString();
    }

    QTemporaryDir dir;
    QString db;
    dao::Workspace ws;
};

TEST_F(KillTest, KilledAtRandomMomentsTheDatabaseIsBeforeOrAfter) {
    std::random_device device;
    // Printed with each failure, so that the same delays can be used again; the exact moment of a
    // kill still depends on how fast the child runs.
    const unsigned seed = device();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 60);

    const Content initial = read();
    ASSERT_EQ(initial.integrity, QStringLiteral("ok"));
    QString lastGeneration = QStringLiteral("g0");
    int generationChanges = 0;
    for (int round = 0; round < kRoundsPerCommand; ++round) {
        for (const char* command : {"compact", "repair", "save"}) {
            SCOPED_TRACE(testing::Message() << command << " in round " << round);
            // Read anew for each command, because a save in an earlier step may have changed the
            // content.
            const Content before = read();
            runAndKill(command, delayMs(random));
            // A fatal failure inside runAndKill returns only from that method, so the test has to
            // stop itself here.
            if (HasFatalFailure())
                return;
            const Content after = read();
            ASSERT_EQ(after.integrity, QStringLiteral("ok"));
            if (std::string(command) == "save") {
                expectWholeSaves(after);
                // The first row reads like "1|L1 g3"; the part after the blank, "g3", stands for
                // all libraries once expectWholeSaves has found a single generation.
                const QString generation = after.libraries.value(0).section(u' ', 1);
                // Adds 1 when the comparison is true. One save may well be killed before its first
                // commit, so the final check asks only for some change over all rounds.
                generationChanges += generation != lastGeneration;
                lastGeneration = generation;
            } else {
                // Compact and repair never change what the database holds.
                EXPECT_EQ(after.libraries, before.libraries);
                EXPECT_EQ(after.items, before.items);
            }
        }
    }
    // The saves did run to their commit, not only up to the kill.
    EXPECT_GT(generationChanges, 0);
}

} // namespace

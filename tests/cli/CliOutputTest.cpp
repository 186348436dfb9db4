// Where tramsel-cli writes: never onto the database, into pipes and devices
// as they are, and a standard output that fails is a failure.
#include "cli/CliFixture.h"
#include "database/Import.h"
#include "support/NonRegularFiles.h"
#include "support/OnWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const QByteArray kExport = "Public Const MAX_PATH = 260\r\n"
                           "Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n";

class Output : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        addLibrary("Win",
                   {{"MAX_PATH", "Public Const MAX_PATH = 260", ApiType::Constants, {}},
                    {"GetTickCount", "Declare Function GetTickCount Lib \"kernel32\" () As Long",
                     ApiType::Declares, "kernel32"}});
    }
};

TEST_F(Output, TheDatabaseIsNeverWrittenOver) {
    SKIP_ON_WINDOWS("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
    const QString link = path("link.mdb");
    ASSERT_TRUE(QFile::link(databasePath(), link));
    const QString toJournal = path("journal-link");
    ASSERT_TRUE(QFile::link(databasePath() + "-journal", toJournal));
    // Once run, the database holds what the fixture stored, and its WAL is gone.
    ASSERT_EQ(cli({"libraries"}).status, 0);
    const QByteArray before = readFile(databasePath());

    const struct {
        QStringList arguments;
        QString target;
    } cases[] = {
        {{"export", "--library", "Win", "-o", databasePath()}, databasePath()},
        {{"export", "--library", "Win", "--output", link}, link},
        {{"module", "MAX_PATH", "-o", link}, link},
        {{"module", "MAX_PATH", "-o", databasePath() + "-wal"}, databasePath() + "-wal"},
        {{"export", "--library", "Win", "-o", toJournal}, toJournal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const CliResult result = cli(c.arguments);
        EXPECT_FAILS_WITH(result, QStringLiteral("Could not write the file '%1': ")
                                      .arg(QDir::toNativeSeparators(c.target)));
    }
    EXPECT_EQ(readFile(databasePath()), before);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(databasePath() + "-journal"));
    const CliResult listed = cli({"libraries"});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, "1\tWin\t1\t1\t0\t0\n");
}

TEST_F(Output, PipesAndStandardOutputAreWrittenIntoNotReplaced) {
    SKIP_ON_WINDOWS("Windows has no named pipes among the files of a folder");
    const QString pipe = path("pipe");
    FifoReader reader(pipe);
    ASSERT_TRUE(reader.isOpen());
    const CliResult piped = cli({"export", "--library", "Win", "-o", pipe});
    EXPECT_EQ(piped.status, 0) << piped.err.toStdString();
    EXPECT_EQ(reader.readAvailable(), kExport);
    EXPECT_EQ(KindOf(pipe), FileKind::Fifo);

    // Standard output is the test's pipe here, then a file written at its end.
    const CliResult shown = cli({"export", "--library", "Win", "-o", "/dev/stdout"});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out.toLatin1(), kExport);

    const QString log = writeFile("log.txt", "earlier\n");
    const CliResult appended =
        cli({"module", "MAX_PATH", "-o", "/dev/stdout"},
            [&log](QProcess& process) { process.setStandardOutputFile(log, QIODevice::Append); });
    EXPECT_EQ(appended.status, 0) << appended.err.toStdString();
    EXPECT_TRUE(readFile(log).startsWith("earlier\nOption Explicit\r\n")) << readFile(log).data();
}

TEST_F(Output, ADeviceStaysADevice) {
    QString whyNot;
    const QString device = DiscardingDevice(folder(), whyNot);
    if (device.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const CliResult result = cli({"export", "--library", "Win", "-o", device});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(KindOf(device), FileKind::CharacterDevice);
}

TEST_F(Output, ALoopOfLinksIsNamedAsALoop) {
    SKIP_ON_WINDOWS("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
    ASSERT_TRUE(QFile::link(path("two"), path("one")));
    ASSERT_TRUE(QFile::link(path("one"), path("two")));
    const CliResult result = cli({"export", "--library", "Win", "-o", path("one")});
    EXPECT_FAILS_WITH(result, "its symbolic links go round in a loop");
    EXPECT_EQ(KindOf(path("one")), FileKind::Link);
    EXPECT_EQ(KindOf(path("two")), FileKind::Link);
}

TEST_F(Output, AStandardOutputThatFailsIsAFailureSaidOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/full and no closing of a child's handles before it starts on Windows";
#else
    const ProcessSetUp full = [](QProcess& process) {
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    };
    const ProcessSetUp closed = [](QProcess& process) {
        process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    };
    const struct {
        const char* name;
        const ProcessSetUp& setUp;
        QStringList arguments;
    } cases[] = {
        {"full export", full, {"export", "--library", "Win"}},
        {"full search", full, {"search", "Get"}},
        {"closed export", closed, {"export", "--library", "Win"}},
        {"closed search", closed, {"search", "Get"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = cli(c.arguments, c.setUp);
        EXPECT_FAILS_WITH(result, "Could not write to standard output");
    }
#endif
}

TEST_F(Output, AReaderThatHasGoneEndsTheProgramQuietly) {
#ifdef _WIN32
    GTEST_SKIP() << "SIGPIPE and a child's own pipe ends are POSIX";
#else
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
        // Standard output is a pipe whose reading end is already closed.
        const CliResult result = cli({"search", "Get"}, [ignored](QProcess& process) {
            process.setChildProcessModifier([ignored] {
                int ends[2];
                if (::pipe(ends) != 0)
                    _exit(125);
                ::close(ends[0]);
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[1]);
                if (ignored)
                    std::signal(SIGPIPE, SIG_IGN);
            });
        });
        EXPECT_NE(result.status, 0);
        EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    }
#endif
}

TEST_F(CliTest, AnEmptyDatabasePathIsAUsageError) {
    for (const QStringList& arguments :
         {QStringList{"--database", "", "libraries"}, QStringList{"libraries", "--database", ""},
          QStringList{"--database", databasePath(), "search", "x", "--database", ""}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliResult result = run(TRAMSEL_CLI, arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.err.startsWith("tramsel-cli: --database needs a PATH"))
            << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
    // The usual database was neither made nor used.
    EXPECT_FALSE(QFileInfo::exists(QDir(dataFolder()).filePath("api.mdb")));
}

TEST_F(CliTest, ImportOfAFileWithNothingRecognisableSaysSo) {
    const QString notes = writeFile("notes.txt", "Just some words\r\nand more\r\n");
    const CliResult result = cli({"import", notes});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "1\tnotes\t0\n");
    EXPECT_EQ(result.errLines(), QStringList{"tramsel-cli: " + NothingFoundText(notes, "notes")});

    // An empty file is no surprise: the window says nothing of it either.
    const CliResult empty = cli({"import", writeFile("empty.txt", "")});
    EXPECT_EQ(empty.status, 0) << empty.err.toStdString();
    EXPECT_EQ(empty.out, "2\tempty\t0\n");
    EXPECT_TRUE(empty.err.isEmpty()) << empty.err.toStdString();
}

} // namespace

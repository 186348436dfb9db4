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

// The 86 bytes that an export of SetUp's library must give, both lines ended by CRLF. A change to
// either item in SetUp has to be made here too.
const QByteArray kExport = "Public Const MAX_PATH = 260\r\n"
                           "Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n";

class Output : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        addLibrary(QStringLiteral("Win"),
                   {{QStringLiteral("MAX_PATH"),
                     QStringLiteral("Public Const MAX_PATH = 260"),
                     ApiType::Constants,
                     {}},
                    {QStringLiteral("GetTickCount"),
                     QStringLiteral("Declare Function GetTickCount Lib \"kernel32\" () As Long"),
                     ApiType::Declares, QStringLiteral("kernel32")}});
    }
};

// Aims the output at the database by its own path, by a symbolic link, at its WAL and through a
// link to its journal. Each attempt must fail with one line, and the database must hold the same
// bytes at the end.
TEST_F(Output, TheDatabaseIsNeverWrittenOver) {
    SKIP_ON_WINDOWS("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
    const QString link = path(QStringLiteral("link.mdb"));
    ASSERT_TRUE(QFile::link(databasePath(), link));
    // The journal does not exist, so this link leads nowhere yet. Writing through it would create
    // the journal beside the database, which the check after the loop would find.
    const QString toJournal = path(QStringLiteral("journal-link"));
    ASSERT_TRUE(QFile::link(databasePath() + QStringLiteral("-journal"), toJournal));
    // Once run, the database holds what the fixture stored, and its WAL is gone.
    ASSERT_EQ(cli({QStringLiteral("libraries")}).status, 0);
    const QByteArray before = readFile(databasePath());

    const struct {
        QStringList arguments;
        // The path as it was given: the message has to name the link itself, not the file behind
        // it.
        QString target;
    } cases[] = {
        {{QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Win"),
          QStringLiteral("-o"), databasePath()},
         databasePath()},
        {{QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Win"),
          QStringLiteral("--output"), link},
         link},
        {{QStringLiteral("module"), QStringLiteral("MAX_PATH"), QStringLiteral("-o"), link}, link},
        {{QStringLiteral("module"), QStringLiteral("MAX_PATH"), QStringLiteral("-o"),
          databasePath() + QStringLiteral("-wal")},
         databasePath() + QStringLiteral("-wal")},
        {{QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Win"),
          QStringLiteral("-o"), toJournal},
         toJournal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const CliResult result = cli(c.arguments);
        EXPECT_FAILS_WITH(result, QStringLiteral("Could not write the file '%1': ")
                                      .arg(QDir::toNativeSeparators(c.target)));
    }
    EXPECT_EQ(readFile(databasePath()), before);
    // Saving by renaming a new file over the path would leave the database's bytes alone but put a
    // plain file where the link was.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(databasePath() + QStringLiteral("-journal")));
    const CliResult listed = cli({QStringLiteral("libraries")});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    // LibID 1, the name, then the counts by type: one declaration and one constant from SetUp, and
    // 0 for the two types it does not add.
    EXPECT_EQ(listed.out, QStringLiteral("1\tWin\t1\t1\t0\t0\n"));
}

TEST_F(Output, PipesAndStandardOutputAreWrittenIntoNotReplaced) {
    SKIP_ON_WINDOWS("Windows has no named pipes among the files of a folder");
    const QString pipe = path(QStringLiteral("pipe"));
    // The reading end is opened before the program runs, since opening a named pipe for writing
    // waits for a reader. The 86 bytes fit into the pipe's buffer, so they can be read after the
    // program has ended.
    FifoReader reader(pipe);
    ASSERT_TRUE(reader.isOpen());
    const CliResult piped = cli({QStringLiteral("export"), QStringLiteral("--library"),
                                 QStringLiteral("Win"), QStringLiteral("-o"), pipe});
    EXPECT_EQ(piped.status, 0) << piped.err.toStdString();
    EXPECT_EQ(reader.readAvailable(), kExport);
    // Still a pipe: an export that wrote a new file and renamed it over the path would have
    // replaced it.
    EXPECT_EQ(kindOf(pipe), FileKind::Fifo);

    // Standard output is the test's pipe here, then a file written at its end.
    const CliResult shown =
        cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Win"),
             QStringLiteral("-o"), QStringLiteral("/dev/stdout")});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out.toLatin1(), kExport);

    // The log starts with a line of its own. Truncating the file behind /dev/stdout, or writing
    // from its start, would lose that line; it must come first and the module's text after it.
    const QString log = writeFile(QStringLiteral("log.txt"), "earlier\n");
    const CliResult appended =
        cli({QStringLiteral("module"), QStringLiteral("MAX_PATH"), QStringLiteral("-o"),
             QStringLiteral("/dev/stdout")},
            [&log](QProcess& process) { process.setStandardOutputFile(log, QIODevice::Append); });
    EXPECT_EQ(appended.status, 0) << appended.err.toStdString();
    EXPECT_TRUE(readFile(log).startsWith("earlier\nOption Explicit\r\n")) << readFile(log).data();
}

TEST_F(Output, ADeviceStaysADevice) {
    QString whyNot;
    // An empty path means there is no such device to be had here, and whyNot then holds the reason
    // the skip reports.
    const QString device = discardingDevice(folder(), whyNot);
    if (device.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const CliResult result = cli({QStringLiteral("export"), QStringLiteral("--library"),
                                  QStringLiteral("Win"), QStringLiteral("-o"), device});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(kindOf(device), FileKind::CharacterDevice);
}

TEST_F(Output, ALoopOfLinksIsNamedAsALoop) {
    SKIP_ON_WINDOWS("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("two")), path(QStringLiteral("one"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("one")), path(QStringLiteral("two"))));
    const CliResult result =
        cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Win"),
             QStringLiteral("-o"), path(QStringLiteral("one"))});
    EXPECT_FAILS_WITH(result, QStringLiteral("its symbolic links go round in a loop"));
    EXPECT_EQ(kindOf(path(QStringLiteral("one"))), FileKind::Link);
    EXPECT_EQ(kindOf(path(QStringLiteral("two"))), FileKind::Link);
}

TEST_F(Output, AStandardOutputThatFailsIsAFailureSaidOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/full and no closing of a child's handles before it starts on Windows";
#else
    // /dev/full can be opened, but writes to it fail as if the disk were full, so the failure
    // comes from writing and not from opening.
    const ProcessSetUp full = [](QProcess& process) {
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    };
    const ProcessSetUp closed = [](QProcess& process) {
        // Runs in the child after Qt has set up its standard streams and before the program
        // replaces it, so the program starts without descriptor 1.
        process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    };
    const struct {
        const char* name;
        const ProcessSetUp& setUp;
        QStringList arguments;
    } cases[] = {
        {"full export",
         full,
         {QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Win")}},
        {"full search", full, {QStringLiteral("search"), QStringLiteral("Get")}},
        {"closed export",
         closed,
         {QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Win")}},
        {"closed search", closed, {QStringLiteral("search"), QStringLiteral("Get")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = cli(c.arguments, c.setUp);
        EXPECT_FAILS_WITH(result, QStringLiteral("Could not write to standard output"));
    }
#endif
}

TEST_F(Output, AReaderThatHasGoneEndsTheProgramQuietly) {
#ifdef _WIN32
    GTEST_SKIP() << "SIGPIPE and a child's own pipe ends are POSIX";
#else
    // If SIGPIPE ends the program, run reports -1; if the signal is ignored, the write fails
    // instead and the program has to end with a status other than 0 by itself. Both ways nothing
    // may appear on standard error.
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
        // Standard output is a pipe whose reading end is already closed.
        const CliResult result =
            cli({QStringLiteral("search"), QStringLiteral("Get")}, [ignored](QProcess& process) {
                process.setChildProcessModifier([ignored] {
                    // Made in the child, so that no other process holds a reading end. Once that
                    // end is closed and the writing end has become standard output, the program's
                    // first write finds no reader.
                    int ends[2];
                    if (::pipe(ends) != 0)
                        _exit(125);
                    ::close(ends[0]);
                    ::dup2(ends[1], STDOUT_FILENO);
                    ::close(ends[1]);
                    // An ignored signal stays ignored when the child goes on to run the program,
                    // whereas a handler would be reset.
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
    // Goes through run and not cli, which would put a --database of its own in front. The empty
    // path comes before the command, after it, and after a good --database, which must not be used
    // in its place.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--database"), QStringLiteral(""),
                      QStringLiteral("libraries")},
          QStringList{QStringLiteral("libraries"), QStringLiteral("--database"),
                      QStringLiteral("")},
          QStringList{QStringLiteral("--database"), databasePath(), QStringLiteral("search"),
                      QStringLiteral("x"), QStringLiteral("--database"), QStringLiteral("")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliResult result = run(QStringLiteral(TRAMSEL_CLI), arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("tramsel-cli: --database needs a PATH")))
            << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
    // The usual database was neither made nor used.
    EXPECT_FALSE(QFileInfo::exists(QDir(dataFolder()).filePath(QStringLiteral("api.mdb"))));
}

TEST_F(CliTest, ImportOfAFileWithNothingRecognisableSaysSo) {
    const QString notes = writeFile(QStringLiteral("notes.txt"), "Just some words\r\nand more\r\n");
    const CliResult result = cli({QStringLiteral("import"), notes});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    // LibID, the library named after the file, and its number of items: a library is stored
    // although it is empty. The notice goes to standard error, so a script reading the rows does
    // not meet it.
    EXPECT_EQ(result.out, QStringLiteral("1\tnotes\t0\n"));
    EXPECT_EQ(result.errLines(), QStringList{QStringLiteral("tramsel-cli: ") +
                                             nothingFoundText(notes, QStringLiteral("notes"))});

    // An empty file is no surprise: the window says nothing of it either.
    const CliResult empty =
        cli({QStringLiteral("import"), writeFile(QStringLiteral("empty.txt"), "")});
    EXPECT_EQ(empty.status, 0) << empty.err.toStdString();
    EXPECT_EQ(empty.out, QStringLiteral("2\tempty\t0\n"));
    EXPECT_TRUE(empty.err.isEmpty()) << empty.err.toStdString();
}

} // namespace

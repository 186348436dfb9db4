/*
 * Runs the built program as a child process and judges it from outside, by exit code, standard
 * output and error output; the last test instead calls styleChosenByUser directly, row by row. The
 * fixture points a not yet started process at a temporary home for each test. Tests that expect
 * the program to end go through run, while those that expect a window go through startUntilSaid,
 * which can leave the program running for TearDown to kill.
 */
#include "database/Schema.h"
#include "shell/App.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The real program, headless, with a home of its own.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a valid directory the paths below would not lie in a private home, so the test
        // stops here.
        ASSERT_TRUE(home.isValid());
        // The system's own variables stay, since the child may need them to find its libraries;
        // just the four below are replaced.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        // Set beside HOME because XDG variables inherited from the user's session would take
        // precedence over it and lead the program to real data.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        program.setProcessEnvironment(environment);
        // TRAMSEL_PROGRAM_DIR must be a string literal from the build: the compiler joins it with
        // the program's name.
        program.setProgram(QStringLiteral(TRAMSEL_PROGRAM_DIR "/tramsel"));
    }
    // After startUntilSaid the window is normally still open, so nothing else would end the
    // process. The wait after kill lets it be gone before the fixture's members are destroyed.
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // Runs the program to its end; its exit status.
    int run(const QStringList& arguments) {
        program.setArguments(arguments);
        program.start();
        // EXPECT, not ASSERT, so that after a timeout the output is still read and can explain the
        // failure.
        EXPECT_TRUE(program.waitForFinished(30000)) << "the program did not end";
        out = QString::fromLocal8Bit(program.readAllStandardOutput());
        err = QString::fromLocal8Bit(program.readAllStandardError());
        // A crash gives -1, which matches none of the exit codes the tests expect (0, 1 and 2).
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }
    // Starts the program and waits until its error output holds text.
    bool startUntilSaid(const QStringList& arguments, const QString& text) {
        program.setArguments(arguments);
        // waitForReadyRead watches the current read channel, which is standard output by default;
        // without this the loop would not wake for error output.
        program.setReadChannel(QProcess::StandardError);
        program.start();
        // Text may arrive in pieces, so err grows until the whole message is in it. The loop also
        // ends when a wait fails, because the program ended or 30 seconds passed in silence; that
        // limit holds for each wait, not for the sum.
        while (!err.contains(text) && program.waitForReadyRead(30000))
            err += QString::fromLocal8Bit(program.readAllStandardError());
        return err.contains(text);
    }

    // Declared before program and so destroyed after it: the directory is removed once the process
    // object is gone.
    QTemporaryDir home;
    QProcess program;
    // run replaces both, while startUntilSaid appends to err and leaves out alone.
    QString out, err;
};

TEST_F(CommandLine, HelpAndVersionPrintAndEnd) {
    EXPECT_EQ(run({QStringLiteral("--help")}), 0);
    for (const char* part : {"--database <PATH>", "--version", "files"})
        EXPECT_TRUE(out.contains(QLatin1String(part))) << part << "\n" << out.toStdString();

    EXPECT_EQ(run({QStringLiteral("--version")}), 0);
    EXPECT_EQ(out.trimmed(), QStringLiteral("Tramsel 1.0"));
}

// Wrong use ends with 2, apart from the 1 of a missing database. Each message must also point to
// --help.
TEST_F(CommandLine, WrongUseSaysWhatIsWrongAndEndsWithTwo) {
    const struct {
        QStringList arguments;
        const char* said;
    } cases[] = {
        {{QStringLiteral("--frobnicate")}, "Unknown option 'frobnicate'."},
        {{QStringLiteral("--database")}, "Missing value after '--database'."},
        {{QStringLiteral("--database"), QStringLiteral("a.mdb"), QStringLiteral("--database"),
          QStringLiteral("b.mdb")},
         "--database is given more than once."},
        {{QStringLiteral("--database"), QString()}, "--database needs a PATH: it cannot be empty."},
    };
    // The same process object is started anew for each row, which works because run waits for the
    // end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(run(c.arguments), 2);
        EXPECT_TRUE(err.contains(QLatin1String(c.said))) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String("--help"))) << err.toStdString();
    }
}

TEST_F(CommandLine, MissingDatabaseIsNamedAndTheProgramEnds) {
    // Even the folder "nowhere" does not exist.
    const QString missing = home.filePath(QStringLiteral("nowhere/api.mdb"));
    EXPECT_EQ(run({QStringLiteral("--database"), missing}), 1);
    EXPECT_TRUE(err.contains(QDir::toNativeSeparators(missing))) << err.toStdString();
    // Naming a missing database must not create it.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Once the window is up, the file's import asks for the library's name.
TEST_F(CommandLine, FileArgumentStartsItsImport) {
    const QString database = home.filePath(QStringLiteral("api.mdb"));
    // The database has to exist before the start, or the program would end with 1 as in the test
    // above.
    createSuppliedDatabase(database);
    const QString file = home.filePath(QStringLiteral("decl.txt"));
    QFile declarations(file);
    ASSERT_TRUE(declarations.open(QIODevice::WriteOnly));
    declarations.write("Public Const MAX_PATH = 260\r\n");
    // Closing flushes the line to disk before the child process reads the file.
    declarations.close();

    EXPECT_TRUE(startUntilSaid({QStringLiteral("--database"), database, file},
                               QStringLiteral("Please enter the name for this Library.")))
        << err.toStdString();
}

// "Open with" of several files hands them all over: the first is imported
// at once, the others after it.
TEST_F(CommandLine, SeveralFilesStartTheImportOfTheFirst) {
    const QString database = home.filePath(QStringLiteral("api.mdb"));
    createSuppliedDatabase(database);
    QStringList files;
    for (const char* name : {"one.bas", "two.bas"}) {
        files << home.filePath(QLatin1String(name));
        // Closed by its destructor at the end of each pass, so both files are complete before the
        // program starts.
        QFile declarations(files.back());
        ASSERT_TRUE(declarations.open(QIODevice::WriteOnly));
        declarations.write("Public Const MAX_PATH = 260\r\n");
    }
    EXPECT_TRUE(startUntilSaid(QStringList{QStringLiteral("--database"), database} + files,
                               QStringLiteral("Please enter the name for this Library.")))
        << err.toStdString();
}

// The first argument is the program's own name. A style counts as chosen with one or two dashes,
// with the name after a space or an equals sign, or through a non-empty override alone.
// "my-style.bas" holds "-style" but does not begin with it, so it remains a file.
TEST(StyleChoice, TheUsersStyleWinsOverTheDefault) {
    const struct {
        QStringList arguments;
        QString override;
        bool chosen;
    } cases[] = {
        {{QStringLiteral("tramsel")}, {}, false},
        {{QStringLiteral("tramsel"), QStringLiteral("-style"), QStringLiteral("Windows")},
         {},
         true},
        {{QStringLiteral("tramsel"), QStringLiteral("--style"), QStringLiteral("Windows")},
         {},
         true},
        {{QStringLiteral("tramsel"), QStringLiteral("-style=Windows")}, {}, true},
        {{QStringLiteral("tramsel"), QStringLiteral("--style=Windows"), QStringLiteral("decl.txt")},
         {},
         true},
        {{QStringLiteral("tramsel"), QStringLiteral("decl.txt")}, QStringLiteral("Windows"), true},
        {{QStringLiteral("tramsel"), QStringLiteral("-style")},
         {},
         false}, // no name: Qt takes none
        {{QStringLiteral("tramsel"), QStringLiteral("my-style.bas")}, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styleChosenByUser(c.arguments, c.override), c.chosen)
            << c.arguments.join(u' ').toStdString();
}

} // namespace

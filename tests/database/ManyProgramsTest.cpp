// Several programs on one database, killed at any moment: every library ends
// with exactly its own items, nothing unfinished outlives its program, and a
// compact or repair never runs under another program.
#include "database/AppContext.h"
#include "database/Maintenance.h"
#include "database/Schema.h"
#include "platform/core/AppError.h"
#include "platform/core/Engine.h"
#include "platform/core/Progress.h"
#include "support/NonRegularFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// The items of the base library, B0 to B49. No case changes them, so their number is checked after
// each run to show that a cleanup took nothing that was not its own.
constexpr int kBaseItems = 50;

// Its members are public because the cases are plain functions that are handed the fixture.
// Programs run as child processes, so they can be stopped or killed without ending the test, and
// the state of the file is judged in two ways: peek looks without changing anything, while
// expectSoundAfterStart opens a context and so is itself a start that cleans up.
class ManyPrograms : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
        createSuppliedDatabase(db);
        // The context is local to SetUp, so the fixture has none of its own while the child
        // programs run.
        AppContext context(db);
        context.open();
        // The ID is given rather than left to the database, because later queries name the base
        // library as LibID 1 or leave it out with LibID <> 1.
        context.database().Execute(
            QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (1, 'Base')"));
        for (int n = 0; n < kBaseItems; ++n)
            context.database().Execute(
                QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                               "APITypeID) VALUES (?, 'Public Const B = 1', 1, 2)"),
                {QStringLiteral("B%1").arg(n)});
    }

    // A module of constants named after the library, so that every item
    // tells which library it belongs to.
    QString writeModule(const QString& library, int items) {
        QString file = QDir(dir.path()).filePath(library + QStringLiteral(".txt"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray text;
        // For the library Alpha the first line is Public Const Alpha_0 = 0. The name in front of
        // the number lets expectSoundAfterStart find an item that was stored under another
        // library.
        for (int n = 0; n < items; ++n)
            text += "Public Const " + library.toLatin1() + "_" + QByteArray::number(n) + " = " +
                    QByteArray::number(n) + "\r\n";
        out.write(text);
        // From here on expectSoundAfterStart checks this library too, whether or not an import of
        // it was ever begun. A second module of the same name replaces the number.
        expected[library] = items;
        return file;
    }

    // A child program, once it says it is ready.
    std::unique_ptr<QProcess> start(const QStringList& arguments) {
        // The path of the database goes first, then the command and its arguments. The child is
        // returned even when it did not get ready; the failure is noted and the caller's own
        // checks go on.
        auto child = std::make_unique<QProcess>();
        child->start(QStringLiteral(TRAMSEL_CRASHLOOP), QStringList{db} + arguments);
        EXPECT_TRUE(child->waitForStarted(10000));
        QByteArray out;
        // The output is gathered, because the word may come in pieces. The loop also ends when the
        // child does, so one that fails at its start is reported with its error text.
        while (!out.contains("ready") && child->state() == QProcess::Running) {
            child->waitForReadyRead(20000);
            out += child->readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains("ready")) << child->readAllStandardError().toStdString();
        return child;
    }
    std::unique_ptr<QProcess> startImport(const QString& library, int items) {
        // The module is written before the child starts, and this also enters the library in
        // expected.
        return start({QStringLiteral("import"), writeModule(library, items), library});
    }
    static void finish(QProcess& child) {
        ASSERT_TRUE(child.waitForFinished(60000));
        // Checked before the exit code, which means something only for a program that ended by
        // itself.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    }
    static void kill(QProcess& child) {
        // On Unix this is SIGKILL, which a program cannot catch, so the child has no chance to
        // clean up after itself.
        child.kill();
        // Only a process that has ended has given up its locks. Without the wait the next start
        // could still take it for a running program.
        ASSERT_TRUE(child.waitForFinished(10000));
    }

    // What a program that starts now finds: each library complete or gone,
    // no item without its library, nothing unfinished.
    void expectSoundAfterStart(const std::map<QString, bool>& mustBeComplete = {}) {
        AppContext context(db);
        // The opening is the start under test: it removes what dead programs left, and everything
        // below reads the result. Checks of what a program left behind by itself have to go
        // through peek before this is called.
        context.open();
        dao::Database& d = context.database();
        // Reads the first column of the first row without asking whether there is one; the counts
        // and the integrity check each give a row.
        auto scalar = [&d](const QString& sql, const dao::Params& params = {}) {
            dao::Recordset rs = d.OpenRecordset(sql, params);
            return rs.Field(0);
        };
        EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                  QStringLiteral("ok"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM UnfinishedImports")).toInt(), 0);
        // Items whose library is gone would show in no count by library, so they are looked for on
        // their own.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID NOT IN "
                                        "(SELECT LibID FROM Libraries)"))
                      .toInt(),
                  0);
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = 1")).toInt(),
            kBaseItems);
        // Goes through every module written so far in this test, so a later round also checks that
        // the libraries of earlier rounds are still whole.
        for (const auto& [library, items] : expected) {
            SCOPED_TRACE(library.toStdString());
            const int libraries =
                scalar(QStringLiteral("SELECT count(*) FROM Libraries WHERE Library = ?"),
                       {library})
                    .toInt();
            // A library that is not in the map, or is there with false, may be complete or gone.
            // Only one marked true has to be there.
            const auto required = mustBeComplete.find(library);
            if (required != mustBeComplete.end() && required->second) {
                EXPECT_EQ(libraries, 1);
            }
            // A library that is gone needs no further check: the query for items without a library
            // has already covered its remains.
            if (libraries == 0)
                continue;
            EXPECT_EQ(libraries, 1);
            // Exactly its own items, each once.
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements s, Libraries l "
                                            "WHERE s.LibID = l.LibID AND l.Library = ?"),
                             {library})
                          .toInt(),
                      items);
            // The count alone would miss an exchange of items between two libraries. For Alpha the
            // pattern is Alpha_*, where the star stands for any ending: Alpha_17 fits, while
            // Beta_17 or B3 stored under Alpha would be counted.
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements s, Libraries l "
                                            "WHERE s.LibID = l.LibID AND l.Library = ? AND "
                                            "s.DisplayName NOT LIKE ?"),
                             {library, library + QStringLiteral("_*")})
                          .toInt(),
                      0);
        }
    }

    // tramsel-cli on the database, started at once.
    std::unique_ptr<QProcess> startCli(const QStringList& arguments) {
        // Unlike start, this does not wait for a word from the child, so the caller can act while
        // the program is still opening the database.
        auto child = std::make_unique<QProcess>();
        child->start(QStringLiteral(TRAMSEL_CLI),
                     QStringList{QStringLiteral("--database"), db} + arguments);
        EXPECT_TRUE(child->waitForStarted(10000)) << child->errorString().toStdString();
        return child;
    }
    struct Ended {
        int status = -1; // -1: ended by a signal or did not end
        QString out;
        QString err;
    };
    static Ended end(QProcess& child) {
        Ended ended;
        // A program that takes more than a minute is killed and keeps the status -1, so a hang
        // shows as a wrong status and does not stop the tests.
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished(10000);
        } else if (child.exitStatus() == QProcess::NormalExit) {
            ended.status = child.exitCode();
        }
        // Read after the end, when the output is complete.
        ended.out = QString::fromUtf8(child.readAllStandardOutput());
        ended.err = QString::fromUtf8(child.readAllStandardError());
        return ended;
    }

    // The file as it is now, read beside the programs that use it: no
    // start, so nothing is cleaned up.
    QVariant peek(const QString& sql, const dao::Params& params = {}) {
        // The test's own reads, every few milliseconds beside programs that
        // start and stop, may meet one that holds the file for a moment (or
        // is stopped while it does): they try again, as a user would.
        for (int tries = 0;; ++tries) {
            // Everything is opened anew for each try and closed on return, so between two reads
            // the test holds nothing that could keep a program waiting.
            try {
                dao::Workspace workspace;
                dao::Database d = workspace.OpenDatabase(db);
                dao::Recordset rs = d.OpenRecordset(sql, params);
                // No row gives an empty QVariant, which toInt turns into 0.
                return rs.EOF_() ? QVariant() : rs.Field(0);
            } catch (const AppError& e) {
                // Tries 0 to 199 each sleep 10 ms after a locked file, about two seconds in all,
                // and the next one passes the error on. Any other error is passed on at once,
                // since waiting would not mend it.
                if (tries >= 200 || !e.description().contains(QStringLiteral("is locked")))
                    throw;
                QThread::msleep(10);
            }
        }
    }
    int librariesNamed(const QString& name) {
        return peek(QStringLiteral("SELECT count(*) FROM Libraries WHERE Library = ?"), {name})
            .toInt();
    }
    // Waits until a library of that name is stored (its import has begun).
    bool waitForLibrary(const QString& name, QProcess& child) {
        // False means that the child ended or that 4000 passes of 5 ms, at least 20 seconds, went
        // by. True comes while the import is still running, because the library's row is stored
        // before its items are complete.
        for (int tries = 0; tries < 4000 && !child.waitForFinished(0); ++tries) {
            if (librariesNamed(name) > 0)
                return true;
            QThread::msleep(5);
        }
        return false;
    }
    // Whether a program holds its share of the database's lock now: it has
    // found whether it is alone, and taken its share.
    bool sharedLockHeld() const {
        // The lock has a file of its own beside the database. The path is made canonical, so a
        // database reached through a link leads to the same lock file.
        const QByteArray lockFile =
            QFile::encodeName(QFileInfo(db).canonicalFilePath() + QStringLiteral(".lock"));
        // Reading is enough, as the lock is only asked about and not taken. No file yet means that
        // no program has come that far.
        const int fd = ::open(lockFile.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // All zero to begin with, because a call for this kind of lock requires the process ID in
        // it to be 0.
        struct flock request = {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        request.l_start = 0;
        request.l_len = 1;
        // Asks whether a write lock on the first byte could be had. The system answers in the same
        // structure: F_RDLCK when another holds a shared lock there, F_UNLCK when the byte is
        // free. An exclusive lock comes back as F_WRLCK and counts as not held, since that program
        // has not yet taken its share.
        const bool held = ::fcntl(fd, F_OFD_GETLK, &request) == 0 && request.l_type == F_RDLCK;
        ::close(fd);
        return held;
    }
    // tramsel-cli, stopped the moment it holds its share of the lock: a
    // start that has just found whether it is alone, and has not yet looked
    // for unfinished imports. Null when it ended first.
    std::unique_ptr<QProcess> startStoppedAtTheLock(const QStringList& arguments) {
        auto child = startCli(arguments);
        QElapsedTimer waited;
        waited.start();
        // Without a sleep between the looks, because the moment to be caught is short and the
        // child runs on until it is stopped.
        while (!sharedLockHeld()) {
            // A child that ended, or that showed no lock within ten seconds, is brought to its end
            // here, and the caller gets null. It has to be ready for that and go on without a
            // stopped program.
            if (child->waitForFinished(0) || waited.elapsed() > 10000) {
                end(*child);
                return nullptr;
            }
        }
        ::kill(pid_t(child->processId()), SIGSTOP);
        // The child is stopped and not ended: it keeps its locks and cannot go on by itself. The
        // caller has to resume it before it waits for its end.
        return child;
    }
    static void resume(QProcess& child) { ::kill(pid_t(child.processId()), SIGCONT); }
    // Waits until the libraries are stored (their imports have begun) or a
    // while has passed: a program stopped alone keeps them waiting.
    void waitForLibraries(const QStringList& names) {
        // 400 passes of 5 ms, at least two seconds, and no failure when they are over. The stopped
        // program may be the very thing the others wait for, and then only the caller's resume
        // lets them go on.
        for (int tries = 0; tries < 400; ++tries) {
            int stored = 0;
            for (const QString& name : names)
                stored += librariesNamed(name);
            // Each name is stored at most once, so the sum equals the number of names only when
            // all of them are there.
            if (stored == names.size())
                return;
            QThread::msleep(5);
        }
    }
    // Nothing of the libraries is left, not even a mark, and the base
    // library is as it was.
    void expectNothingOf(const QStringList& names) {
        // Through peek, which cleans up nothing: what is counted is what the programs themselves
        // have left.
        for (const QString& name : names)
            EXPECT_EQ(librariesNamed(name), 0) << name.toStdString();
        EXPECT_EQ(peek(QStringLiteral("SELECT count(*) FROM UnfinishedImports")).toInt(), 0);
        // Counts the items of all libraries, so it holds only in a test where no import was
        // completed.
        EXPECT_EQ(peek(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt(), kBaseItems);
    }

    struct CliRun {
        int status = -1; // -1: crashed or did not end
        QByteArray out, err;
    };
    // tramsel-cli on the database, to its end.
    CliRun cli(const QStringList& arguments,
               const std::function<void(QProcess&)>& setUp = {}) const {
        QProcess process;
        // Before the start, because a redirected output has to be set by then.
        if (setUp)
            setUp(process);
        process.start(QStringLiteral(TRAMSEL_CLI),
                      QStringList{QStringLiteral("--database"), db} + arguments);
        CliRun run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            // After a timeout the status stays -1 and the output stays empty, which
            // expectOneLineFailure does not accept as a refusal.
            return run;
        }
        if (process.exitStatus() == QProcess::NormalExit)
            run.status = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }
    // A failure in one line on standard error, and nothing on standard output.
    static void expectOneLineFailure(const CliRun& run, const char* said) {
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        // One line break is one message: a failure that is reported twice, or with a trace of its
        // causes, does not pass.
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(said)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }

    QByteArray fileBytes() const {
        // The main file alone, without its log or lock. Comparing it shows that nobody wrote into
        // it, even while another program has the database open.
        QFile f(db);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared first and so destroyed last; the folder and everything in it go with it.
    QTemporaryDir dir;
    // Read anew by each helper when it is called, so a case can point the fixture at a copy
    // elsewhere and back again.
    QString db;
    // The number of items for each library, filled by writeModule and read by
    // expectSoundAfterStart.
    std::map<QString, int> expected;
};

// A small file system of its own at path while it lives, so that a disk
// can be filled without filling the machine's.
class SmallDisk {
public:
    SmallDisk(const QString& path, qint64 bytes) : path_(QFile::encodeName(path)) {
        const QByteArray size = "size=" + QByteArray::number(bytes);
        // Mounting needs rights that the test may not have, so a failure is kept as text instead
        // of being thrown. The caller has to ask mounted() first; otherwise it would fill the
        // ordinary folder underneath.
        if (::mount("tmpfs", path_.constData(), "tmpfs", 0, size.constData()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        // Takes the mount out of the tree even if a file on it is still open. Its contents live in
        // memory and are lost, so whatever is needed later has to be copied off before the object
        // ends.
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    QByteArray path_;
    bool mounted_ = false;
    std::string error_;
};

struct FaultCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::function<void(ManyPrograms&)> run;
};

// GoogleTest finds this by the type of its argument. Without it a failed case would be shown as
// the raw bytes of the structure.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class ManyProgramsFault : public ManyPrograms, public ::testing::WithParamInterface<FaultCase> {};

// Compact and repair in this program while another holds the database.
void expectRefusedWhileOpenElsewhere(const QString& db) {
    AppContext context(db);
    // Opening beside the other program is allowed and has to work; only the two commands below
    // need the database to themselves.
    context.open();
    NoProgress quiet;
    const std::function<void()> commands[] = {[&] { compactDatabase(context, quiet); },
                                              [&] {
                                                  repairDatabase(context, quiet);
                                              }};
    for (const auto& command : commands) {
        try {
            command();
            ADD_FAILURE() << "ran while another program had the database";
        } catch (const AppError& e) {
            // The whole message is compared, so a refusal for another reason, such as a locked
            // file, does not pass for this one.
            EXPECT_EQ(e.description(), QStringLiteral("The database is open in another Tramsel "
                                                      "program. Close it and try again."));
        }
        // Checked after each command, because the second needs the context that the first has
        // refused to work on.
        EXPECT_TRUE(context.isOpen());
    }
}

std::mt19937& randomness() {
    // One engine with a fixed seed for the whole program, so the delays are the same numbers in
    // each run. What the child has reached when a delay is over still depends on the machine.
    static std::mt19937 engine(20261222);
    return engine;
}

// The libraries a run of imports printed: name to ID.
std::map<QString, qint64> printedLibraries(const QString& out) {
    std::map<QString, qint64> printed;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        // A line such as 12, a tab, Alpha, a tab and a third field gives Alpha the ID 12. Lines
        // with more or fewer fields are passed over.
        if (fields.size() == 3)
            printed[fields[1]] = fields[0].toLongLong();
    }
    return printed;
}

// One import of several files ended by a signal while its last file is read.
struct RunStopped {
    // Signalled but not yet waited for: whoever gets it has to call end, which also collects what
    // it said.
    std::unique_ptr<QProcess> child;
    QStringList libraries;
};
RunStopped stopRunMidway(ManyPrograms& t, int signal) {
    RunStopped run;
    QStringList files;
    // The first two are small, so they are soon read; the last is large enough to be still in work
    // when the signal comes.
    for (const auto& [name, items] : {std::pair{"RunFirst", 2000}, std::pair{"RunSecond", 2000},
                                      std::pair{"RunLast", 400000}}) {
        files << t.writeModule(QString::fromLatin1(name), items);
        run.libraries << QString::fromLatin1(name);
    }
    // One command with all the files in this order, so they belong to one run and stand or fall
    // together.
    run.child = t.startCli(QStringList{QStringLiteral("import")} + files);
    // The last library shows up only after the two before it have been read, so the signal meets a
    // run with finished files behind it and an unfinished one in hand.
    EXPECT_TRUE(t.waitForLibrary(QStringLiteral("RunLast"), *run.child))
        << run.child->readAllStandardError().toStdString();
    ::kill(pid_t(run.child->processId()), signal);
    return run;
}

// Each case gets a fresh fixture of its own. An ASSERT or a skip inside a case leaves that
// function only, which ends the case because DatabaseStaysWhole does nothing after it.
const FaultCase kFaultCases[] = {
    {"EightImportsAtOnceEachKeepTheirOwnLibrary",
     [](ManyPrograms& t) {
         // Kept over all rounds: ten rounds of eight imports have to give 80 different IDs.
         std::set<qint64> ids;
         // Stops at the first round that failed, so the message is about the round that went
         // wrong.
         for (int round = 0; round < 10 && !testing::Test::HasFailure(); ++round) {
             SCOPED_TRACE(testing::Message() << "round " << round);
             QStringList names;
             QStringList files;
             for (int k = 0; k < 8; ++k) {
                 names << QStringLiteral("Round%1Import%2").arg(round).arg(k);
                 files << t.writeModule(names.back(), 3000);
             }
             // One of them is held at the moment it has found itself alone,
             // while the others begin theirs.
             std::vector<std::unique_ptr<QProcess>> imports;
             // Begun and stopped before the others exist. If it went on later with its old finding
             // that it is alone, it could take their unfinished libraries for the leavings of a
             // dead program; this is what the round tries to bring about.
             auto first = t.startStoppedAtTheLock({QStringLiteral("import"), files.front()});
             for (qsizetype k = 1; k < files.size(); ++k)
                 imports.push_back(t.startCli({QStringLiteral("import"), files[k]}));
             if (first) {
                 // The seven others have stored their libraries by now, or are waiting for the
                 // stopped one. In both cases it has to be resumed before anyone's end is awaited.
                 t.waitForLibraries(names.mid(1));
                 t.resume(*first);
                 imports.push_back(std::move(first));
             }
             std::map<QString, qint64> printed;
             for (auto& import : imports) {
                 const ManyPrograms::Ended ended = t.end(*import);
                 EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
                 // Adds the names that are not there yet. Each import prints its own library, so
                 // the maps have no name in common.
                 printed.merge(printedLibraries(ended.out));
             }
             std::map<QString, bool> complete;
             for (const QString& name : names)
                 complete[name] = true;
             t.expectSoundAfterStart(complete);
             // Each import told the ID its library has, and no two the same.
             for (const QString& name : names) {
                 SCOPED_TRACE(name.toStdString());
                 ASSERT_EQ(printed.count(name), 1u);
                 // The ID is read from the file and compared with the printed one. With many
                 // writers at once, an import could otherwise report the ID of a neighbour's
                 // library.
                 EXPECT_EQ(
                     t.peek(QStringLiteral("SELECT LibID FROM Libraries WHERE Library = ?"), {name})
                         .toLongLong(),
                     printed[name]);
                 // The insertion fails for an ID already in the set, be it from this round or an
                 // earlier one.
                 EXPECT_TRUE(ids.insert(printed[name]).second) << printed[name];
             }
         }
     }},
    {"ImportBesideStartsOfTheCommandLineKeepsItsLibrary",
     [](ManyPrograms& t) {
         for (int trial = 0; trial < 40 && !testing::Test::HasFailure(); ++trial) {
             SCOPED_TRACE(testing::Message() << "trial " << trial);
             const QString name = QStringLiteral("Beside%1").arg(trial);
             const QString file = t.writeModule(name, 3000);
             // The start is held at the moment it has found itself alone,
             // while the import begins.
             const QStringList start =
                 trial % 2 == 0
                     ? QStringList{QStringLiteral("libraries")}
                     : QStringList{QStringLiteral("search"), QStringLiteral("B1"),
                                   QStringLiteral("--type"), QStringLiteral("constants")};
             std::vector<std::unique_ptr<QProcess>> children;
             auto held = t.startStoppedAtTheLock(start);
             children.push_back(t.startCli({QStringLiteral("import"), file}));
             if (held) {
                 // Only now does the import have an unfinished library for the resumed start to
                 // come upon. The import is alive, so the start has to leave it alone.
                 t.waitForLibraries({name});
                 t.resume(*held);
                 children.push_back(std::move(held));
             }
             for (auto& child : children) {
                 const ManyPrograms::Ended ended = t.end(*child);
                 // Both have to succeed: the command that was held up as well as the import beside
                 // it.
                 EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
             }
             t.expectSoundAfterStart({{name, true}});
         }
     }},
    {"SigtermAndSighupEndAnImportOfSeveralFilesLeavingNothing",
     [](ManyPrograms& t) {
         // Both passes use the same three names, so the second can run only because the first left
         // none of them behind.
         for (int signal : {SIGTERM, SIGHUP}) {
             SCOPED_TRACE(testing::Message() << "signal " << signal);
             RunStopped run = stopRunMidway(t, signal);
             const ManyPrograms::Ended ended = t.end(*run.child);
             // The program ends by itself with an exit code. One killed by the signal would show
             // as -1, as it would have had no time to remove its libraries.
             EXPECT_EQ(ended.status, 1) << ended.err.toStdString();
             EXPECT_TRUE(ended.err.contains(QStringLiteral("cancelled")))
                 << ended.err.toStdString();
             // No library is announced, not even the two that had been read completely, since the
             // run as a whole was given up.
             EXPECT_TRUE(ended.out.isEmpty()) << ended.out.toStdString();
             // Removed by the import itself, before any other start.
             t.expectNothingOf(run.libraries);
         }
     }},
    {"SigkillMidRunLeavesTheWholeRunToTheNextStart",
     [](ManyPrograms& t) {
         RunStopped run = stopRunMidway(t, SIGKILL);
         // The result is of no interest after SIGKILL, but the wait is needed: the file is looked
         // at only when the process is gone.
         t.end(*run.child);
         // Every library of the run is still unfinished: none became complete.
         EXPECT_EQ(t.peek(QStringLiteral("SELECT count(*) FROM Libraries WHERE LibID NOT IN "
                                         "(SELECT LibID FROM UnfinishedImports) AND LibID <> 1"))
                       .toInt(),
                   0);
         // First the start that cleans up, then the look at what is left. The other way round, the
         // libraries of the killed run would still be there.
         t.expectSoundAfterStart();
         t.expectNothingOf(run.libraries);
     }},

    {"ReadingWorksAfterAnImportFailedOnAFullDisk",
     [](ManyPrograms& t) {
         // Ends this case before anything is written. The other cases run without these rights.
         if (::geteuid() != 0)
             GTEST_SKIP() << "a small file system to fill is mounted by root only";
         const QString big = t.writeModule(QStringLiteral("Huge"), 200000);
         const QString folder = QDir(t.dir.path()).filePath(QStringLiteral("small"));
         ASSERT_TRUE(QDir().mkpath(folder));
         const QString roomy = t.db;
         {
             // The database's own size and 524288 bytes more. The module has 200000 lines of at
             // least 25 bytes, about five million, so the import has to run out of room, while the
             // copy of the database still fits.
             const SmallDisk disk(folder, QFileInfo(t.db).size() + qint64{512} * 1024);
             if (!disk.mounted())
                 GTEST_SKIP() << "no small file system could be mounted: " << disk.error();
             // From here to the end of the block the helpers work on the copy on the small disk.
             t.db = QDir(folder).filePath(QStringLiteral("api.mdb"));
             ASSERT_TRUE(QFile::copy(roomy, t.db));
             const ManyPrograms::Ended failed = t.end(*t.startCli({QStringLiteral("import"), big}));
             EXPECT_EQ(failed.status, 1);
             EXPECT_TRUE(failed.err.contains(QStringLiteral("full"))) << failed.err.toStdString();
             // The unfinished library cannot be removed on the full disk:
             // it waits, out of every list, and everything reads.
             const struct {
                 QStringList arguments;
                 QString shows;
             } reads[] = {
                 {{QStringLiteral("libraries")}, QStringLiteral("Base")},
                 {{QStringLiteral("search"), QStringLiteral("B1"), QStringLiteral("--type"),
                   QStringLiteral("constants")},
                  QStringLiteral("Public Const B = 1")},
                 {{QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Base")},
                  QStringLiteral("Public Const B = 1")},
             };
             // Reading has to work although the disk has no room left, because each of these
             // commands is also a start that finds an unfinished library it cannot remove.
             for (const auto& read : reads) {
                 SCOPED_TRACE(read.arguments.join(u' ').toStdString());
                 const ManyPrograms::Ended ended = t.end(*t.startCli(read.arguments));
                 EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
                 EXPECT_TRUE(ended.out.contains(read.shows)) << ended.out.toStdString();
                 EXPECT_FALSE(ended.out.contains(QStringLiteral("Huge")))
                     << ended.out.toStdString();
             }
             // The file as it is, moved where there is room again; the last
             // program to close it may have emptied its log into it.
             for (const char* suffix : {"", "-wal"}) {
                 const QString from = t.db + QLatin1String(suffix);
                 // QFile::copy does not write over a file that exists. The old log is removed even
                 // if there is no new one, since a log that belongs to another state of the file
                 // must not lie beside it.
                 QFile::remove(roomy + QLatin1String(suffix));
                 // The main file is copied in any case, so that its absence fails the test. The
                 // log is copied only if it exists, and it may then hold changes that the main
                 // file lacks.
                 if (QFileInfo::exists(from) || !*suffix) {
                     ASSERT_TRUE(QFile::copy(from, roomy + QLatin1String(suffix)));
                 }
             }
         }
         // With room, the next start removes what the failed import left.
         t.db = roomy;
         // This start cleans up, and only after it can the next line expect to find nothing.
         t.expectSoundAfterStart();
         t.expectNothingOf({QStringLiteral("Huge")});
     }},
    {"ImportAndRenameWaitForAnotherProgramsLongWrite",
     [](ManyPrograms& t) {
         const QString file = t.writeModule(QStringLiteral("Waited"), 2000);
         // One long write, as the removal of a very large library is.
         dao::Workspace holder;
         dao::Database held = holder.OpenDatabase(t.db);
         holder.BeginTrans();
         // Sets the name to itself, so no data changes, but it is a write and holds the write lock
         // until the commit.
         held.Execute(QStringLiteral("UPDATE Libraries SET Library = Library WHERE LibID = 1"));
         auto import = t.startCli({QStringLiteral("import"), file});
         auto rename = t.startCli(
             {QStringLiteral("rename"), QStringLiteral("Base"), QStringLiteral("Renamed")});
         // Longer than SQLite waits for a lock by itself.
         QThread::msleep(5500);
         // Both are still waiting and have not given up with an error after SQLite's own time was
         // over.
         EXPECT_EQ(import->state(), QProcess::Running);
         EXPECT_EQ(rename->state(), QProcess::Running);
         // The commit lets go of the lock. It has to come before the ends are awaited, because
         // neither child can finish until then.
         holder.CommitTrans();
         held.Close();
         for (auto* child : {import.get(), rename.get()}) {
             const ManyPrograms::Ended ended = t.end(*child);
             EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
             // The wait has to be told to the user in words, and the database's own complaint
             // about a lock must not come through.
             EXPECT_TRUE(ended.err.contains(QStringLiteral("waiting for another Tramsel program")))
                 << ended.err.toStdString();
             EXPECT_FALSE(ended.err.contains(QStringLiteral("locked"), Qt::CaseInsensitive))
                 << ended.err.toStdString();
         }
         t.expectSoundAfterStart({{QStringLiteral("Waited"), true}});
         // The sound check above asks for the base library by its ID, so the new name does not
         // disturb it.
         EXPECT_EQ(t.librariesNamed(QStringLiteral("Renamed")), 1);
     }},
    {"TwoImportsAtOnce",
     [](ManyPrograms& t) {
         // startImport returns when the child is ready, so the second starts while the first still
         // has most of its 30000 items to store.
         auto a = t.startImport(QStringLiteral("Alpha"), 30000);
         auto b = t.startImport(QStringLiteral("Beta"), 30000);
         t.finish(*a);
         t.finish(*b);
         t.expectSoundAfterStart({{QStringLiteral("Alpha"), true}, {QStringLiteral("Beta"), true}});
     }},
    {"KilledImportsLeaveNothingUnfinished",
     [](ManyPrograms& t) {
         // From 0 to 600 ms after the child is ready, so the kills fall at different points of an
         // import of 100000 items.
         std::uniform_int_distribution<int> delay(0, 600);
         for (int round = 0; round < 5; ++round) {
             SCOPED_TRACE(round);
             const QString library = QStringLiteral("Killed%1").arg(round);
             auto child = t.startImport(library, 100000);
             QThread::msleep(static_cast<unsigned long>(delay(randomness())));
             t.kill(*child);
             // Without a list of libraries that must be there: the kill may have come before the
             // end or after it, and complete and gone are both right. What may not be is a part of
             // one.
             t.expectSoundAfterStart();
         }
     }},
    {"KilledImportIsCleanedWhileAnotherProgramRuns",
     [](ManyPrograms& t) {
         // With this program running, the start that cleans up is not alone. It has to tell the
         // mark of the dead import from that of a living one.
         auto holder = t.start({QStringLiteral("hold")});
         auto child = t.startImport(QStringLiteral("Gone"), 100000);
         QThread::msleep(150);
         t.kill(*child);
         t.expectSoundAfterStart();
         t.kill(*holder);
     }},
    {"CompactAndRepairRefusedWhileAnotherProgramHasTheDatabase",
     [](ManyPrograms& t) {
         // start returns only when the holder is ready, so the database is certainly in use when
         // the bytes are read and the commands are tried.
         auto holder = t.start({QStringLiteral("hold")});
         const QByteArray before = t.fileBytes();
         expectRefusedWhileOpenElsewhere(t.db);
         EXPECT_EQ(t.fileBytes(), before);
         t.kill(*holder);
     }},
    {"CompactRefusedDuringAnotherProgramsImport",
     [](ManyPrograms& t) {
         // Refused while the import is at work. Afterwards the import has to end well with all of
         // its items, so the attempt has not disturbed it either.
         auto child = t.startImport(QStringLiteral("Busy"), 60000);
         expectRefusedWhileOpenElsewhere(t.db);
         t.finish(*child);
         t.expectSoundAfterStart({{QStringLiteral("Busy"), true}});
     }},
    {"ExportOntoTheDatabaseChangesNothing",
     [](ManyPrograms& t) {
         // Keeps the database in use, so that its log, the third target below, is not removed by
         // the last program to close the file.
         auto holder = t.start({QStringLiteral("hold")});
         const QString link = QDir(t.dir.path()).filePath(QStringLiteral("link.mdb"));
         // Another name for the same file: comparing the paths as text would not reveal that the
         // export is aimed at the database.
         ASSERT_TRUE(QFile::link(t.db, link));
         const QByteArray before = t.fileBytes();
         for (const QString& target : {t.db, link, t.db + QStringLiteral("-wal")}) {
             SCOPED_TRACE(target.toStdString());
             // Two commands write files, export and module, and each has to refuse all three
             // targets with one line.
             t.expectOneLineFailure(t.cli({QStringLiteral("export"), QStringLiteral("--library"),
                                           QStringLiteral("Base"), QStringLiteral("-o"), target}),
                                    "Could not write the file");
             t.expectOneLineFailure(t.cli({QStringLiteral("module"), QStringLiteral("B1"),
                                           QStringLiteral("-o"), target}),
                                    "Could not write the file");
         }
         // The bytes are compared while the holder is still running, before any start or close can
         // move the log into the file.
         EXPECT_EQ(t.fileBytes(), before);
         t.kill(*holder);
         t.expectSoundAfterStart();
     }},
    {"ExportOntoAPipeIsReadByItsReader",
     [](ManyPrograms& t) {
#ifdef _WIN32
         (void)t;
         GTEST_SKIP() << "Windows has no named pipes in the file system";
#else
         const QString pipe = QDir(t.dir.path()).filePath(QStringLiteral("pipe"));
         // Only the owner may read and write it, which is enough, as the reader and the export run
         // under the same user.
         ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
         QProcess reader;
         // The reader comes first, because opening a pipe for writing waits until somebody opens
         // it for reading.
         reader.start(QStringLiteral("cat"), {pipe});
         ASSERT_TRUE(reader.waitForStarted(10000));
         const ManyPrograms::CliRun run =
             t.cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Base"),
                    QStringLiteral("-o"), pipe});
         EXPECT_EQ(run.status, 0) << run.err.toStdString();
         // If the export had put an ordinary file in place of the pipe, the reader would wait for
         // data that do not come. It is then killed, so that the test ends with a failure and does
         // not hang.
         if (!reader.waitForFinished(20000)) {
             reader.kill();
             reader.waitForFinished();
             ADD_FAILURE() << "the reader never saw the end of the export";
         }
         // One line for each of the 50 base items, with its line end, so a text that was cut short
         // is noticed.
         EXPECT_EQ(reader.readAllStandardOutput().count("Public Const B = 1\r\n"), kBaseItems);
         // The path is still a pipe, so the export wrote into it and did not replace it.
         EXPECT_EQ(kindOf(pipe), FileKind::Fifo);
         t.expectSoundAfterStart();
#endif
     }},
    {"StandardOutputOnAFullDeviceIsAFailure",
     [](ManyPrograms& t) {
         for (const char* command : {"export", "search"}) {
             SCOPED_TRACE(command);
             const QStringList arguments =
                 QLatin1String(command) == QLatin1String("export")
                     ? QStringList{QStringLiteral("export"), QStringLiteral("--library"),
                                   QStringLiteral("Base")}
                     : QStringList{QStringLiteral("search"), QStringLiteral("B"),
                                   QStringLiteral("--type"), QStringLiteral("constants")};
             t.expectOneLineFailure(t.cli(arguments,
                                          [](QProcess& process) {
                                              // A Linux device that refuses each write as if the
                                              // disk were full, so the error may come as late as
                                              // the last flush of the output.
                                              process.setStandardOutputFile(
                                                  QStringLiteral("/dev/full"));
                                          }),
                                    "Could not write to standard output");
         }
         t.expectSoundAfterStart();
     }},
    {"TwoImportsOfOneNameAtOnce",
     [](ManyPrograms& t) {
         for (int round = 0; round < 2; ++round) {
             SCOPED_TRACE(round);
             const QString name = QStringLiteral("Same%1").arg(round);
             auto first = t.startImport(name, 20000);
             // The same name in capitals, Same0 and SAME0: names that differ only in case count as
             // one.
             auto second = t.startImport(name.toUpper(), 20000);
             // Exactly one stores the library; the other is told the name is taken.
             std::vector<int> codes;
             QByteArray said;
             for (QProcess* child : {first.get(), second.get()}) {
                 // Not finish, which demands the code 0: here one of the two has to fail.
                 ASSERT_TRUE(child->waitForFinished(60000));
                 codes.push_back(child->exitCode());
                 said += child->readAllStandardError();
             }
             // Either import may be first, so the codes are sorted before they are compared: one 0
             // and one 3, whichever child they came from.
             std::sort(codes.begin(), codes.end());
             EXPECT_EQ(codes, (std::vector<int>{0, 3})) << said.toStdString();
             EXPECT_TRUE(said.contains("library named '")) << said.toStdString();
             AppContext context(t.db);
             context.open();
             dao::Recordset rs = context.database().OpenRecordset(
                 QStringLiteral("SELECT count(*) FROM Libraries WHERE Library IN (?, ?)"),
                 {name, name.toUpper()});
             // Both spellings are asked for at once, so one row is right whichever import has won.
             EXPECT_EQ(rs.Field(0).toInt(), 1);
             rs.Close();
             // Closed before the check, which opens a context of its own and should not find this
             // one beside it.
             context.close();
             t.expectSoundAfterStart();
         }
     }},
    // A declaration file given as the database by mistake: the repair
    // refuses it and leaves it, and the folder, as they were.
    {"RepairOfANonDatabaseChangesNothing",
     [](ManyPrograms& t) {
         const QString module = t.writeModule(QStringLiteral("Mistake"), 200);
         // The module stands in for a database and is not imported, so no library of that name is
         // to be looked for.
         t.expected.clear();
         QFile file(module);
         ASSERT_TRUE(file.open(QIODevice::ReadOnly));
         const QByteArray before = file.readAll();
         file.close();
         const auto entries = [&t] {
             // Hidden and system files are listed too, so a working copy, a log or a lock file
             // left beside the module would show.
             return QDir(t.dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
         };
         // Listed before the context exists, so whatever the failed opening creates counts as a
         // change as well.
         const QStringList beside = entries();
         AppContext context(module);
         try {
             context.open();
             ADD_FAILURE() << "opened";
         } catch (const AppError& e) {
             EXPECT_EQ(e.number(), ErrNo::NotSoundDatabase);
         }
         NoProgress quiet;
         try {
             repairDatabase(context, quiet);
             ADD_FAILURE() << "repaired";
         } catch (const AppError& e) {
             // The repair has to give this reason itself. The opening before it fails with the
             // number that a damaged database gets too, and such a file can be repaired.
             EXPECT_TRUE(e.description().contains(QStringLiteral("is not a database file")))
                 << e.what();
         }
         ASSERT_TRUE(file.open(QIODevice::ReadOnly));
         EXPECT_EQ(file.readAll(), before);
         EXPECT_EQ(entries(), beside);
         // The real database lies in the same folder and has to be untouched as well.
         t.expectSoundAfterStart();
     }},
};

TEST_P(ManyProgramsFault, DatabaseStaysWhole) {
    // The running fixture is handed over as its base class, so the case works on this test's own
    // folder and database.
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyProgramsFault, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             // Gives names such as
                             // Cases/ManyProgramsFault.DatabaseStaysWhole/TwoImportsAtOnce in
                             // place of numbers, so a single case can be picked by its name.
                             return std::string(param.param.name);
                         });

} // namespace

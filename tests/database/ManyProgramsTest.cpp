// Several programs on one database, killed at any moment: every library ends
// with exactly its own items, nothing unfinished outlives its program, and a
// compact or repair never runs under another program.
#include "database/AppContext.h"
#include "database/Maintenance.h"
#include "database/Schema.h"
#include "platform/AppError.h"
#include "platform/Progress.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

constexpr int kBaseItems = 50;

class ManyPrograms : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
        CreateSuppliedDatabase(db);
        AppContext context(db);
        context.open();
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
        const QString file = QDir(dir.path()).filePath(library + QStringLiteral(".txt"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray text;
        for (int n = 0; n < items; ++n)
            text += "Public Const " + library.toLatin1() + "_" + QByteArray::number(n) + " = " +
                    QByteArray::number(n) + "\r\n";
        out.write(text);
        expected[library] = items;
        return file;
    }

    // A child program, once it says it is ready.
    std::unique_ptr<QProcess> start(const QStringList& arguments) {
        auto child = std::make_unique<QProcess>();
        child->start(QStringLiteral(TRAMSEL_CRASHLOOP), QStringList{db} + arguments);
        EXPECT_TRUE(child->waitForStarted(10000));
        QByteArray out;
        while (!out.contains("ready") && child->state() == QProcess::Running) {
            child->waitForReadyRead(20000);
            out += child->readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains("ready")) << child->readAllStandardError().toStdString();
        return child;
    }
    std::unique_ptr<QProcess> startImport(const QString& library, int items) {
        return start({QStringLiteral("import"), writeModule(library, items), library});
    }
    static void finish(QProcess& child) {
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    }
    static void kill(QProcess& child) {
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
    }

    // What a program that starts now finds: each library complete or gone,
    // no item without its library, nothing unfinished.
    void expectSoundAfterStart(const std::map<QString, bool>& mustBeComplete = {}) {
        AppContext context(db);
        context.open();
        dao::Database& d = context.database();
        auto scalar = [&d](const QString& sql, const dao::Params& params = {}) {
            dao::Recordset rs =
                d.OpenRecordset(sql, dao::dbOpenSnapshot, dao::dbForwardOnly, params);
            return rs.Field(0);
        };
        EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                  QStringLiteral("ok"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM UnfinishedImports")).toInt(), 0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID NOT IN "
                                        "(SELECT LibID FROM Libraries)"))
                      .toInt(),
                  0);
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = 1")).toInt(),
            kBaseItems);
        for (const auto& [library, items] : expected) {
            SCOPED_TRACE(library.toStdString());
            const int libraries =
                scalar(QStringLiteral("SELECT count(*) FROM Libraries WHERE Library = ?"),
                       {library})
                    .toInt();
            const auto required = mustBeComplete.find(library);
            if (required != mustBeComplete.end() && required->second) {
                EXPECT_EQ(libraries, 1);
            }
            if (libraries == 0)
                continue;
            EXPECT_EQ(libraries, 1);
            // Exactly its own items, each once.
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements s, Libraries l "
                                            "WHERE s.LibID = l.LibID AND l.Library = ?"),
                             {library})
                          .toInt(),
                      items);
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements s, Libraries l "
                                            "WHERE s.LibID = l.LibID AND l.Library = ? AND "
                                            "s.DisplayName NOT LIKE ?"),
                             {library, library + QStringLiteral("_*")})
                          .toInt(),
                      0);
        }
    }

    struct CliRun {
        int status = -1; // -1: crashed or did not end
        QByteArray out, err;
    };
    // tramsel-cli on the database, to its end.
    CliRun cli(const QStringList& arguments,
               const std::function<void(QProcess&)>& setUp = {}) const {
        QProcess process;
        if (setUp)
            setUp(process);
        process.start(QStringLiteral(TRAMSEL_CLI),
                      QStringList{QStringLiteral("--database"), db} + arguments);
        CliRun run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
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
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(said)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }

    QByteArray fileBytes() const {
        QFile f(db);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString db;
    std::map<QString, int> expected;
};

struct FaultCase {
    const char* name;
    std::function<void(ManyPrograms&)> run;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class ManyProgramsFault : public ManyPrograms, public ::testing::WithParamInterface<FaultCase> {};

// Compact and repair in this program while another holds the database.
void expectRefusedWhileOpenElsewhere(const QString& db) {
    AppContext context(db);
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
            EXPECT_EQ(e.description(), QStringLiteral("The database is open in another Tramsel "
                                                      "window. Close it and try again."));
        }
        EXPECT_TRUE(context.isOpen());
    }
}

std::mt19937& randomness() {
    static std::mt19937 engine(20261222);
    return engine;
}

const FaultCase kFaultCases[] = {
    {"TwoImportsAtOnce",
     [](ManyPrograms& t) {
         auto a = t.startImport(QStringLiteral("Alpha"), 30000);
         auto b = t.startImport(QStringLiteral("Beta"), 30000);
         t.finish(*a);
         t.finish(*b);
         t.expectSoundAfterStart({{QStringLiteral("Alpha"), true}, {QStringLiteral("Beta"), true}});
     }},
    {"KilledImportsLeaveNothingUnfinished",
     [](ManyPrograms& t) {
         std::uniform_int_distribution<int> delay(0, 600);
         for (int round = 0; round < 5; ++round) {
             SCOPED_TRACE(round);
             const QString library = QStringLiteral("Killed%1").arg(round);
             auto child = t.startImport(library, 100000);
             QThread::msleep(static_cast<unsigned long>(delay(randomness())));
             t.kill(*child);
             t.expectSoundAfterStart();
         }
     }},
    {"KilledImportIsCleanedWhileAnotherProgramRuns",
     [](ManyPrograms& t) {
         auto holder = t.start({QStringLiteral("hold")});
         auto child = t.startImport(QStringLiteral("Gone"), 100000);
         QThread::msleep(150);
         t.kill(*child);
         t.expectSoundAfterStart();
         t.kill(*holder);
     }},
    {"CompactAndRepairRefusedWhileAnotherProgramHasTheDatabase",
     [](ManyPrograms& t) {
         auto holder = t.start({QStringLiteral("hold")});
         const QByteArray before = t.fileBytes();
         expectRefusedWhileOpenElsewhere(t.db);
         EXPECT_EQ(t.fileBytes(), before);
         t.kill(*holder);
     }},
    {"CompactRefusedDuringAnotherProgramsImport",
     [](ManyPrograms& t) {
         auto child = t.startImport(QStringLiteral("Busy"), 60000);
         expectRefusedWhileOpenElsewhere(t.db);
         t.finish(*child);
         t.expectSoundAfterStart({{QStringLiteral("Busy"), true}});
     }},
    {"ExportOntoTheDatabaseChangesNothing",
     [](ManyPrograms& t) {
         auto holder = t.start({QStringLiteral("hold")});
         const QString link = QDir(t.dir.path()).filePath(QStringLiteral("link.mdb"));
         ASSERT_TRUE(QFile::link(t.db, link));
         const QByteArray before = t.fileBytes();
         for (const QString& target : {t.db, link, t.db + QStringLiteral("-wal")}) {
             SCOPED_TRACE(target.toStdString());
             t.expectOneLineFailure(t.cli({QStringLiteral("export"), QStringLiteral("--library"),
                                           QStringLiteral("Base"), QStringLiteral("-o"), target}),
                                    "Could not write the file");
             t.expectOneLineFailure(t.cli({QStringLiteral("module"), QStringLiteral("B1"),
                                           QStringLiteral("-o"), target}),
                                    "Could not write the file");
         }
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
         ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
         QProcess reader;
         reader.start(QStringLiteral("cat"), {pipe});
         ASSERT_TRUE(reader.waitForStarted(10000));
         const ManyPrograms::CliRun run =
             t.cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Base"),
                    QStringLiteral("-o"), pipe});
         EXPECT_EQ(run.status, 0) << run.err.toStdString();
         if (!reader.waitForFinished(20000)) {
             reader.kill();
             reader.waitForFinished();
             ADD_FAILURE() << "the reader never saw the end of the export";
         }
         EXPECT_EQ(reader.readAllStandardOutput().count("Public Const B = 1\r\n"), kBaseItems);
         EXPECT_EQ(KindOf(pipe), FileKind::Fifo);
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
             auto second = t.startImport(name.toUpper(), 20000);
             // Exactly one stores the library; the other is told the name is taken.
             std::vector<int> codes;
             QByteArray said;
             for (QProcess* child : {first.get(), second.get()}) {
                 ASSERT_TRUE(child->waitForFinished(60000));
                 codes.push_back(child->exitCode());
                 said += child->readAllStandardError();
             }
             std::sort(codes.begin(), codes.end());
             EXPECT_EQ(codes, (std::vector<int>{0, 3})) << said.toStdString();
             EXPECT_TRUE(said.contains("library named '")) << said.toStdString();
             AppContext context(t.db);
             context.open();
             dao::Recordset rs = context.database().OpenRecordset(
                 QStringLiteral("SELECT count(*) FROM Libraries WHERE Library IN (?, ?)"),
                 dao::dbOpenSnapshot, dao::dbForwardOnly, {name, name.toUpper()});
             EXPECT_EQ(rs.Field(0).toInt(), 1);
             rs.Close();
             context.close();
             t.expectSoundAfterStart();
         }
     }},
    // A declaration file given as the database by mistake: the repair
    // refuses it and leaves it, and the folder, as they were.
    {"RepairOfANonDatabaseChangesNothing",
     [](ManyPrograms& t) {
         const QString module = t.writeModule(QStringLiteral("Mistake"), 200);
         t.expected.clear();
         QFile file(module);
         ASSERT_TRUE(file.open(QIODevice::ReadOnly));
         const QByteArray before = file.readAll();
         file.close();
         const auto entries = [&t] {
             return QDir(t.dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
         };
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
             EXPECT_TRUE(e.description().contains(QStringLiteral("is not a database file")))
                 << e.what();
         }
         ASSERT_TRUE(file.open(QIODevice::ReadOnly));
         EXPECT_EQ(file.readAll(), before);
         EXPECT_EQ(entries(), beside);
         t.expectSoundAfterStart();
     }},
};

TEST_P(ManyProgramsFault, DatabaseStaysWhole) {
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyProgramsFault, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace

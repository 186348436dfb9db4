// tramsel-cli as a script uses it: the corpus imported and searched, Ctrl+C
// during an import, and the database found where the window finds it.
#include "cli/CliFixture.h"
#include "cli/Commands.h"
#include "database/DllNames.h"
#include "database/Schema.h"
#include "search/CopyText.h"
#include "search/ItemDetails.h"
#include "search/Search.h"
#include "support/OnWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <functional>
#include <map>
#ifndef _WIN32
#include <sys/types.h>
#endif

namespace {

// The base names also serve as library names in the searches below, and the test expects 7 output
// lines for these seven files. A file added here changes that number.
const char* const kCorpus[] = {
    "02-mcc-cbw.txt",       "03-ni-flexmotn.txt",  "05-jolt232-aol.txt",  "06-winapi-lowercase.txt",
    "07-mielk-ptrsafe.txt", "09-basapi-small.txt", "10-invisbas-tiny.txt"};

// One hit as the program prints it in JSON, or as the search service gives it.
struct Found {
    // Results from the program and from the search service are both brought into this form, so
    // that two vectors can be compared whole, order included.
    qint64 id;
    QString name, library, type, dll, statement;
    bool operator==(const Found& other) const {
        return id == other.id && name == other.name && library == other.library &&
               type == other.type && dll == other.dll && statement == other.statement;
    }
};

// GoogleTest prints through this operator when two vectors differ. The statement is left out to
// keep the message short, so two entries that differ in the statement alone look the same there.
std::ostream& operator<<(std::ostream& out, const Found& found) {
    return out << found.id << ' ' << found.name.toStdString() << " [" << found.library.toStdString()
               << "]";
}

class CorpusScript : public CliTest {
protected:
    QStringList copyCorpus() {
        QStringList files;
        const QDir corpus(QStringLiteral(TRAMSEL_CORPUS_DIR));
        // QFile::copy does not create folders, so the target has to exist first.
        EXPECT_TRUE(QDir().mkpath(path(QStringLiteral("corpus"))));
        for (const char* name : kCorpus) {
            const QString copy = path(QStringLiteral("corpus/") + QString::fromUtf8(name));
            // QFile::copy also refuses to overwrite, so this can succeed once per test folder.
            EXPECT_TRUE(QFile::copy(corpus.filePath(QString::fromUtf8(name)), copy)) << name;
            files << copy;
        }
        return files;
    }

    // Builds the expected result in-process from the same database. It needs the context open,
    // which it is between two cli calls.
    std::vector<Found> fromService(const SearchOptions& options) {
        const std::vector<Hit> hits = findHits(context.database(), options);
        // Details are matched to hits by position, so both vectors have to keep the same order and
        // length.
        const std::vector<ItemDetails> details = itemDetails(context.database(), hits);
        // These are the words the program prints in its "type" field. A type missing from the map
        // makes at throw, and so does an item without a type through value, instead of comparing a
        // wrong word.
        static const std::map<ApiType, QString> words = {
            {ApiType::Declares, QStringLiteral("declares")},
            {ApiType::Constants, QStringLiteral("constants")},
            {ApiType::Types, QStringLiteral("types")},
            {ApiType::Enums, QStringLiteral("enums")}};
        // The service returns the DLL and statement as stored, while the program prints the DLL in
        // one spelling and the statement as text box text. Both conversions are repeated here, so
        // that a difference in the comparison is a difference in what was found.
        std::vector<Found> found;
        for (size_t i = 0; i < hits.size(); ++i)
            found.push_back({hits[i].id, hits[i].name, hits[i].library,
                             words.at(details[i].apiType.value()), dllNameKey(details[i].dll),
                             textBoxText(hits[i].statement)});
        return found;
    }

    // A missing key turns into 0 or an empty string, and text that is not JSON into an empty
    // vector. Neither passes, since the test insists that something is expected.
    static std::vector<Found> fromJson(const QString& json) {
        std::vector<Found> found;
        for (const auto& value : QJsonDocument::fromJson(json.toUtf8()).array()) {
            const QJsonObject o = value.toObject();
            found.push_back(
                {o[QStringLiteral("id")].toInteger(), o[QStringLiteral("name")].toString(),
                 o[QStringLiteral("library")].toString(), o[QStringLiteral("type")].toString(),
                 o[QStringLiteral("dll")].toString(), o[QStringLiteral("statement")].toString()});
        }
        return found;
    }

    // An invalid or NULL value becomes 0 here, which the test rejects for the two ids it checks
    // with ASSERT_GT.
    qint64 libraryId(const QString& name) {
        return scalar(QStringLiteral("SELECT LibID FROM Libraries WHERE Library = ?"), {name})
            .toLongLong();
    }
};

TEST_F(CorpusScript, ImportedCorpusIsFoundAsTheWindowsSearchFindsIt) {
    // No --name is given, so a library takes its file's name without the ending:
    // 05-jolt232-aol.txt becomes 05-jolt232-aol.
    const CliResult imported = cli(QStringList{QStringLiteral("import")} + copyCorpus());
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    // The import prints one line per file, and the listing below one line per library.
    EXPECT_EQ(imported.out.count(u'\n'), 7);
    EXPECT_EQ(cli({QStringLiteral("libraries")}).out.count(u'\n'), 7);

    // The ids are looked up before the table is built, because its rows use them both as options
    // and, for one library, as command-line text.
    const qint64 aol = libraryId(QStringLiteral("05-jolt232-aol"));
    const qint64 lowercase = libraryId(QStringLiteral("06-winapi-lowercase"));
    ASSERT_GT(aol, 0);
    ASSERT_GT(lowercase, 0);
    // Takes all six values without defaults, so that a row of the table states the whole search it
    // stands for and does not lean on the defaults of SearchOptions.
    const auto options = [](QString text, ApiType type, SearchColumn column, SearchMatch match,
                            std::optional<qint64> library, std::optional<QString> dll) {
        SearchOptions o;
        o.text = std::move(text);
        o.apiType = type;
        o.column = column;
        o.match = match;
        o.libraryId = library;
        o.dll = std::move(dll);
        return o;
    };
    // Short names keep a table row readable. All means no restriction to one library.
    constexpr SearchColumn Name = SearchColumn::Name, Full = SearchColumn::Statement;
    constexpr SearchMatch Any = SearchMatch::AnyPart, Start = SearchMatch::StartOfWord;
    constexpr std::nullopt_t All = std::nullopt;
    // A row pairs command-line arguments with the options they should turn into. One row names its
    // library and another gives its id, and --dll ALL has to equal no DLL at all. The patterns
    // with *, # and [p-r] go to both sides unchanged, so the wildcards are covered for names and
    // for full statements.
    const struct {
        QStringList arguments;
        SearchOptions options;
    } cases[] = {
        {{QStringLiteral("window")},
         options(QStringLiteral("window"), ApiType::Declares, Name, Any, All, {})},
        {{QStringLiteral("get"), QStringLiteral("--start")},
         options(QStringLiteral("get"), ApiType::Declares, Name, Start, All, {})},
        {{QStringLiteral("lib \"user32\""), QStringLiteral("--full")},
         options(QStringLiteral("lib \"user32\""), ApiType::Declares, Full, Any, All, {})},
        {{QStringLiteral(""), QStringLiteral("--library"), QStringLiteral("05-jolt232-aol"),
          QStringLiteral("--dll"), QStringLiteral("user32")},
         options(QStringLiteral(""), ApiType::Declares, Name, Any, aol, QStringLiteral("user32"))},
        {{QStringLiteral("get"), QStringLiteral("--library"), QString::number(lowercase),
          QStringLiteral("--dll"), QStringLiteral("ALL")},
         options(QStringLiteral("get"), ApiType::Declares, Name, Any, lowercase, {})},
        {{QStringLiteral("WM_*"), QStringLiteral("--type"), QStringLiteral("constants"),
          QStringLiteral("--start")},
         options(QStringLiteral("WM_*"), ApiType::Constants, Name, Start, All, {})},
        {{QStringLiteral("&H#"), QStringLiteral("--type"), QStringLiteral("constants"),
          QStringLiteral("--full")},
         options(QStringLiteral("&H#"), ApiType::Constants, Full, Any, All, {})},
        {{QStringLiteral("[p-r]*"), QStringLiteral("--type"), QStringLiteral("types"),
          QStringLiteral("--start")},
         options(QStringLiteral("[p-r]*"), ApiType::Types, Name, Start, All, {})},
        {{QStringLiteral("*"), QStringLiteral("--type"), QStringLiteral("enums")},
         options(QStringLiteral("*"), ApiType::Enums, Name, Any, All, {})},
        {{QStringLiteral("long"), QStringLiteral("--type"), QStringLiteral("types"),
          QStringLiteral("--full"), QStringLiteral("--library"), QStringLiteral("03-ni-flexmotn")},
         options(QStringLiteral("long"), ApiType::Types, Full, Any,
                 libraryId(QStringLiteral("03-ni-flexmotn")), {})},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        // The service is asked through the fixture's connection before cli closes it for the
        // program's run.
        const std::vector<Found> expected = fromService(c.options);
        // An empty expectation would prove nothing about the search, and the program would end
        // with 1 where 0 is asserted below.
        EXPECT_FALSE(expected.empty()) << label;
        const CliResult json = cli(QStringList{QStringLiteral("search")} + c.arguments +
                                   QStringList{QStringLiteral("--format"), QStringLiteral("json")});
        ASSERT_EQ(json.status, 0) << label << ": " << json.err.toStdString();
        EXPECT_EQ(fromJson(json.out), expected) << label;

        // The text format is the same statements, one after the other.
        QString statements;
        // A line feed follows each statement, the last one too, as in the program's output.
        for (const Found& found : expected)
            statements += found.statement + u'\n';
        EXPECT_EQ(cli(QStringList{QStringLiteral("search")} + c.arguments).out, statements)
            << label;
    }
}

#ifndef _WIN32
// Ctrl+C sent to the running import: the library goes again, and the
// program ends by itself with the failure status.
TEST_F(CliTest, CtrlCDuringAnImportRemovesTheLibrary) {
    QFile file(path(QStringLiteral("big.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is this long so that the import is still at work when the signal arrives; with a
    // few lines it would be over before the first look at the database.
    for (int i = 0; i < 100000; ++i)
        file.write(QStringLiteral("Public Const C%1 = %1\n").arg(i).toLatin1());
    // Closing writes out what is still buffered, before the other process reads the file.
    file.close();

    // The context stays closed until the import has ended. The loop below looks in through short
    // connections of its own.
    context.close();
    QProcess process;
    // The process is started by hand because run returns after the program has ended, and here a
    // signal has to reach it halfway.
    process.start(QStringLiteral(TRAMSEL_CLI), {QStringLiteral("import"), file.fileName(),
                                                QStringLiteral("--database"), databasePath()});
    ASSERT_TRUE(process.waitForStarted(30000));

    // Wait until items are being stored, reading through a connection of our own.
    QElapsedTimer waited;
    waited.start();
    qint64 stored = 0;
    // The wait ends when the first items are visible, when the import ends by itself or after a
    // minute. The two ASSERT lines below tell these outcomes apart.
    while (stored == 0 && process.state() == QProcess::Running && waited.elapsed() < 60000) {
        QThread::msleep(20);
        // Workspace and connection live for one round, so no reader of the test stays open on the
        // file while the import goes on or cleans up.
        dao::Workspace workspace;
        dao::Database reader = workspace.OpenDatabase(databasePath());
        dao::Recordset rs =
            reader.OpenRecordset(QStringLiteral("SELECT count(*) FROM APIStatements"));
        stored = rs.Field(0).toLongLong();
    }
    // If nothing was stored, the program's own error text says why.
    ASSERT_GT(stored, 0) << process.readAllStandardError().toStdString();
    // An import that had already finished would leave its library in place, and the checks below
    // would blame the signal handling for it.
    ASSERT_EQ(process.state(), QProcess::Running) << "the import ended before Ctrl+C";
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));

    // A process killed by the signal itself would report CrashExit. A normal exit with code 1
    // shows that the program caught the signal and finished its own clean-up.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("cancelled"))) << err.toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    context.open();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Libraries")).toInt(), 0);
    // Items are counted apart from libraries, since rows left without their library would not show
    // in the first count.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt(), 0);
}
#endif

// The same stop, in-process: the flag rises after a given number of asks
// (the run asks before each file; an import asks during its first pass over
// the file, after its first report and after each frame of items),
// during the first file or during the second, whose first is removed too.
TEST_F(CliTest, ACancelledImportRemovesEveryLibraryOfTheRun) {
    const QString first =
        writeFile(QStringLiteral("first.txt"), "Public Const A = 1\nPublic Const B = 2\n");
    const QString second =
        writeFile(QStringLiteral("second.txt"), "Public Const C = 3\nPublic Const D = 4\n");
    // The run opens the database file itself, so the fixture lets go of it first.
    context.close();
    for (int stopAt : {2, 5}) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        // Both counters start afresh for each stop. catching goes up when the program starts to
        // listen for Ctrl+C and down when it stops, so 0 at the end means the calls were paired.
        int asked = 0;
        int catching = 0;
        CliEnvironment environment{outStream,
                                   errStream,
                                   folder(),
                                   dataFolder(),
                                   QStringLiteral("test"),
                                   false,
                                   [&] { return ++asked >= stopAt; },
                                   [&](bool on) {
                                       catching += on ? 1 : -1;
                                   }};
        const int status =
            runCommandLine({QStringLiteral("tramsel-cli"), QStringLiteral("import"), first, second,
                            QStringLiteral("--database"), databasePath()},
                           environment);
        EXPECT_EQ(status, ExitStatus::Failure) << stopAt;
        // The run has to get as far as the chosen ask and must not ask again after the first yes.
        // With a stop at 5, a total of 4 would mean it ended too early and 6 that it carried on.
        EXPECT_EQ(asked, stopAt);
        EXPECT_EQ(catching, 0) << "Ctrl+C is let go again";
        // A library that is removed again must not be reported as imported, not even the first
        // one, which was complete when the stop came during the second.
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("cancelled"))) << err.toStdString();

        context.open();
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Libraries")).toInt(), 0) << stopAt;
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt(), 0)
            << stopAt;
        // Closed again for the next round, whose run opens the same file.
        context.close();
    }
}

// Without --database the program works where the window does: here the
// installed layout, whose user copy is made from the supplied database.
TEST_F(CliTest, WithoutADatabaseOptionTheUsersCopyIsMadeAndUsed) {
    SKIP_ON_WINDOWS("the installed layout (bin, share/tramsel) is Linux's; on Windows the program "
                    "folder is the portable folder");
    // The program looks for the supplied database relative to its own place, so bin and share have
    // to lie side by side under one prefix.
    const QString bin = path(QStringLiteral("prefix/bin"));
    const QString share = path(QStringLiteral("prefix/share/tramsel"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(share));
    const QString program = QDir(bin).filePath(QStringLiteral("tramsel-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TRAMSEL_CLI), program));
    // The program needs the owner's execute right to be started from its new place.
    ASSERT_TRUE(
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    addLibrary(QStringLiteral("Supplied"));
    // Closing first brings what was written into the database file itself; a copy of an open
    // database could miss changes that still sit in the file beside it.
    context.close();
    ASSERT_TRUE(QFile::copy(databasePath(), QDir(share).filePath(QStringLiteral("api.mdb"))));

    // run is used instead of cli, because cli would add --database and so bypass the choice of
    // database that is tested here.
    const CliResult result = run(program, {QStringLiteral("libraries")});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("1\tSupplied\t0\t0\t0\t0\n"));
    // run points XDG_DATA_HOME at dataFolder, so the copy lands in the fixture's folder and not
    // among the data of whoever runs the tests.
    const QString own = QDir(dataFolder()).filePath(QStringLiteral("Tramsel/api.mdb"));
    EXPECT_TRUE(QFile::exists(own));

    // Changes go to the user's copy, never to the supplied file.
    EXPECT_EQ(
        run(program, {QStringLiteral("rename"), QStringLiteral("Supplied"), QStringLiteral("Mine")})
            .status,
        0);
    // A second run finds the existing copy and keeps it. Were it made anew from the supplied file,
    // the name would be Supplied again.
    EXPECT_EQ(run(program, {QStringLiteral("libraries")}).out,
              QStringLiteral("1\tMine\t0\t0\t0\t0\n"));
    // The supplied file is named outright this time, to show that the rename did not reach it.
    EXPECT_EQ(run(program, {QStringLiteral("libraries"), QStringLiteral("--database"),
                            QDir(share).filePath(QStringLiteral("api.mdb"))})
                  .out,
              QStringLiteral("1\tSupplied\t0\t0\t0\t0\n"));
}

} // namespace

namespace {
// Runs the program in-process; onAsk is called at each ask whether Ctrl+C
// was pressed, numbered from 1, and answers it.
int runAsking(const QStringList& arguments, const QString& folder, const QString& data,
              const std::function<bool(int)>& onAsk, QString& out, QString& err) {
    QTextStream outStream(&out), errStream(&err);
    // Raised before it is passed on, so onAsk sees 1 at the first ask. The callback that switches
    // the catching of Ctrl+C does nothing, since the answers come from onAsk and no signal is
    // sent.
    int asked = 0;
    CliEnvironment environment{outStream,
                               errStream,
                               folder,
                               data,
                               QStringLiteral("test"),
                               false,
                               [&] { return onAsk(++asked); },
                               [](bool) {
                               }};
    return runCommandLine(QStringList{QStringLiteral("tramsel-cli")} + arguments, environment);
}
} // namespace

// The pass that decides the character set reads the whole file too; this
// file would be refused at its very end.
TEST_F(CliTest, CtrlCStopsTheFirstPassOverTheFile) {
    // The file is 4 << 20, or 4194304, letters followed by one zero byte. A pass that read to the
    // end without asking would report that byte and not "cancelled".
    const QString file = writeFile(QStringLiteral("big.txt"), QByteArray(4 << 20, 'x') + '\0');
    context.close();
    QString out, err;
    // Holds the number of the latest ask. The lambda stores n and compares it in one step, so the
    // first ask is answered no and the second yes.
    int asks = 0;
    // The first ask comes before the file is opened, the second in the pass.
    const int status = runAsking(
        {QStringLiteral("import"), file, QStringLiteral("--database"), databasePath()}, folder(),
        dataFolder(), [&](int n) { return (asks = n) >= 2; }, out, err);
    EXPECT_EQ(status, ExitStatus::Failure);
    // Exactly 2 means that the pass stopped at once and nothing asked again on the way out.
    EXPECT_EQ(asks, 2);
    EXPECT_TRUE(err.contains(QStringLiteral("cancelled"))) << err.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    context.open();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Libraries")).toInt(), 0);
}

TEST_F(CliTest, ImportIntoADatabaseMovedAwayFailsNamingItAndLeavesNoSideFile) {
    SKIP_ON_WINDOWS("Windows does not move, replace or delete a file that a program has open");
    QByteArray bytes;
    for (int i = 0; i < 2000; ++i)
        bytes += "Public Const C" + QByteArray::number(i) + " = 1\n";
    const QString file = writeFile(QStringLiteral("consts.txt"), bytes);
    const QString db = databasePath();
    const QString moved = path(QStringLiteral("moved.mdb"));
    context.close();
    QString out, err;
    // Moved once the library is stored, before its first item.
    const int status = runAsking(
        {QStringLiteral("import"), file, QStringLiteral("--database"), db}, folder(), dataFolder(),
        [&](int n) {
            // The ask serves as a hook into the running import: the file is renamed once, at the
            // second ask, while the program has it open. EXPECT is used because a failing ASSERT
            // returns without a value, which a lambda returning bool does not allow.
            if (n == 2) {
                EXPECT_TRUE(QFile::rename(db, moved));
            }
            // The answer is no at every ask, so the failure comes from the moved file and not from
            // a cancelled import.
            return false;
        },
        out, err);
    EXPECT_EQ(status, ExitStatus::Failure);
    EXPECT_TRUE(err.contains(QDir::toNativeSeparators(db) + QStringLiteral("' was moved")))
        << err.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    // SQLite names its side files after the database. Left under the old name, they would lie
    // beside whatever database is put there next, here the one that is moved back.
    EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-shm")));
    // The fixture opens databasePath, so the file needs its old name back before the contents can
    // be checked.
    ASSERT_TRUE(QFile::rename(moved, db));
    context.open();
    // SQLite answers this with the single word ok when it finds no damage.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The library's row may still be there, since the import could not finish in the moved file.
    // What counts is that such a row is listed in UnfinishedImports, so the number of libraries
    // not listed there has to be 0.
    EXPECT_EQ(scalar(QStringLiteral(
                         "SELECT count(*) FROM Libraries WHERE LibID NOT IN (SELECT LibID FROM "
                         "UnfinishedImports)"))
                  .toInt(),
              0);
}

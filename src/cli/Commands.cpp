/*
 * Turns one tramsel-cli command line into an action and an exit status. runCommandLine calls
 * dispatch, which reads the program's own options, looks the command up in the table of
 * commands(), parses the line again with that command's options, checks them and calls the run
 * function of its row with an Invocation. Run functions judge their options before they open the
 * database through openDatabase, so a misuse is told without touching it. Results go to env.out,
 * notices and progress to env.err. Errors travel as exceptions up to runCommandLine, where a
 * UsageError becomes status 2 and another std::exception status 1.
 */
#include "cli/Commands.h"

#include "cli/HitFormats.h"
#include "cli/TerminalProgress.h"
#include "convert/CodeFor64.h"
#include "convert/ModuleConversion.h"
#include "convert/WinApiReference.h"
#include "database/AppContext.h"
#include "database/Catalog.h"
#include "database/DatabaseLocation.h"
#include "database/ExportFile.h"
#include "database/HeaderImport.h"
#include "database/Import.h"
#include "database/ImportFile.h"
#include "database/ItemCounts.h"
#include "database/Libraries.h"
#include "database/Maintenance.h"
#include "database/Schema.h"
#include "database/WindowsApi.h"
#include "platform/core/AppError.h"
#include "platform/core/Engine.h"
#include "platform/core/LineReader.h"
#include "platform/core/Strings.h"
#include "platform/core/TextFile.h"
#include "search/CopyText.h"
#include "search/ItemDetails.h"
#include "search/Search.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Spelled out rather than taken from the arguments, so that messages, help and the "Try ..." hint
// read the same however the program was started.
const QString kProgram = QStringLiteral("tramsel-cli");
// A FILE of "-" is standard input, or standard output for -o.
const QString kStandardStream = QStringLiteral("-");
// Stands in for the file's name in messages and in the import's title, where a bare "-" or the
// path of the temporary copy would tell the user nothing.
const QString kStandardInputName = QStringLiteral("standard input");

// A command line that cannot be run as written: exit status 2.
struct UsageError {
    // Holds the bare sentence: runCommandLine puts the program's name before it and the "Try ..."
    // line after it.
    QString message;
};

// Being noreturn, it can end a function that must return a value, as in parseApiType and
// parseCodeFor, without a made-up result after it.
[[noreturn]] void usage(const QString& message) {
    throw UsageError{message};
}

// For a command that is written correctly but cannot be carried out, such as one naming a library
// that is not there. It is kept apart from usage() because scripts can tell status 1 from status
// 2.
[[noreturn]] void fail(const QString& message) {
    throw AppError(ErrNo::General, message);
}

// What a run function gets. It refers to the parser on dispatch's stack and to the caller's
// environment, so it is good for the duration of the run call and must not be kept beyond it.
struct Invocation {
    CliEnvironment& env;
    const QCommandLineParser& parser;
    QStringList arguments; // those after the command's name

    // The name must be one the command declares in its row, or one setUpParser adds: Qt prints a
    // warning for an undeclared name and reports it as not set, so a misspelling here does not
    // stop the build.
    bool isSet(const char* option) const { return parser.isSet(QLatin1String(option)); }
    // Gives an empty string both for an option that is absent and for one given an empty value.
    // Where the two differ, as for -o in runConvert, the caller asks isSet as well.
    QString value(const char* option) const { return parser.value(QLatin1String(option)); }
};

// One row of the table in commands(). The rows are written as brace lists without field names, so
// the order of these fields is part of the table: a new field belongs at the end, or each row has
// to change with it.
struct Command {
    QString name;
    // Also completes the message for too few arguments: with "OLD NEW" here, dispatch says "rename
    // needs OLD NEW."
    QString syntax;  // what follows the name
    QString summary; // one line in the list of commands
    QString details; // the command's help
    QList<QCommandLineOption> options;
    // Both bounds count what follows the command's name, which dispatch strips before it compares.
    int minArguments = 0;
    int maxArguments = 0; // -1: any number
    // Returns the exit status for a run that came to its end; a failure leaves it as an exception
    // instead.
    int (*run)(const Invocation&) = nullptr;
};

// Added to both parsers of dispatch, so --database may stand before or after the command. The
// second parser reads the whole line again and would refuse the option as unknown if it were
// declared for the program alone.
QCommandLineOption databaseOption() {
    return {QStringLiteral("database"),
            QStringLiteral("The database file to work on, instead of the one the Tramsel "
                           "window opens."),
            QStringLiteral("PATH")};
}

// A plain option that dispatch looks for itself. The help is then written to env.out like other
// output, and passes the flush and the write check at the end of runCommandLine.
QCommandLineOption helpOption() {
    return {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
}

QCommandLineOption libraryOption(const QString& description) {
    return {QStringLiteral("library"), description, QStringLiteral("NAME|ID")};
}

// Adds the sentence about "-" to the description, which holds for commands that decide with
// toStandardOutput. convert declares its own -o, since there the value may also be a folder.
QCommandLineOption outputOption(const QString& description) {
    return {{QStringLiteral("o"), QStringLiteral("output")},
            description + QStringLiteral(" A FILE of - is standard output."),
            QStringLiteral("FILE")};
}

// Null means that standard error is no terminal to draw progress on. Otherwise the pointer leads
// into env, which has to outlive the progress made with it.
QTextStream* terminal(const CliEnvironment& env) {
    return env.progressOnTerminal ? &env.err : nullptr;
}

// While another program's work holds the database, one line says that the
// command waits for it, once however often it waits; the interrupt that
// stops an import stops the wait.
dao::WaitHandler waitNotice(const CliEnvironment& env) {
    // Short waits pass in silence: a handler called at 100 and 400 ms says nothing, at 600 ms it
    // writes the line, and at 900 ms it stays quiet because the flag is set.
    constexpr qint64 kQuietMs = 500;
    // Shared rather than captured by value, so that copies of the handler have one flag between
    // them and the line is not repeated by another copy.
    auto told = std::make_shared<bool>(false);
    return [&env, told](qint64 waitedMs) {
        // A negative time is answered before anything else, so such a call neither writes the
        // notice nor asks about the interrupt.
        if (waitedMs < 0)
            return true;
        if (!*told && waitedMs >= kQuietMs) {
            *told = true;
            // Goes back to the start of the line and erases it, so that the notice does not run
            // into a progress line standing there. Left out when no terminal is attached, where
            // the codes would end up in a log as text.
            if (env.progressOnTerminal)
                env.err << "\r\033[K";
            env.err << kProgram
                    << ": waiting for another Tramsel program to finish its work on the "
                       "database...\n";
            // The command is about to go on waiting. Without the flush the line could sit in the
            // stream's buffer until the wait is over, when it is of no more use.
            env.err.flush();
        }
        // False gives up the wait. The function is tested before it is called because an
        // environment may supply none, and calling an empty std::function throws.
        return !(env.interrupted && env.interrupted());
    };
}

// Opens the database that the command line names, or the usual one. The context is passed in
// closed and belongs to the caller. The path and the wait handler are set before open(), so they
// are in place for the opening itself, and the path stays set when open() throws, which runRepair
// builds on.
void openDatabase(AppContext& context, const Invocation& call) {
    // An empty value here means that --database was not given: dispatch has already refused one
    // given with an empty path.
    const DatabaseLocation location =
        locateDatabase(call.env.programFolder, call.env.dataFolder, call.value("database"));
    context.setDatabasePath(location.path);
    context.setWaitHandler(waitNotice(call.env));
    try {
        context.open();
    } catch (const AppError& e) {
        // The advice to repair fits this one error; others go on unchanged. The new error keeps
        // the number, because runRepair recognises a damaged file by it and then carries on.
        if (e.number() != ErrNo::NotSoundDatabase)
            throw;
        throw AppError(e.number(), e.description() +
                                       QStringLiteral(" Run 'tramsel-cli repair' to rebuild it."));
    }
}

QString idList(const std::vector<Library>& libraries) {
    QStringList ids;
    for (const Library& library : libraries)
        ids << QString::number(library.id);
    return ids.join(QStringLiteral(", "));
}

// The complete libraries that hold the name.
std::vector<Library> librariesNamed(const std::vector<Library>& libraries, const QString& name) {
    std::vector<Library> named;
    for (const Library& library : libraries) {
        if (sameLibraryName(library.name, name))
            named.push_back(library);
    }
    // Ascending IDs give the messages made with idList a fixed order, whatever order the catalog
    // lists the libraries in.
    std::sort(named.begin(), named.end(),
              [](const Library& a, const Library& b) { return a.id < b.id; });
    return named;
}

// A library by its name (letter case and the blanks around it ignored) or by
// its ID. A value that is one library's name and another's ID could mean
// either, so it is refused.
Library findLibrary(dao::Database& database, const QString& nameOrId) {
    const std::vector<Library> libraries = Catalog(database).libraries();
    const std::vector<Library> named = librariesNamed(libraries, nameOrId);
    // Older files may hold one name several times.
    if (named.size() > 1)
        fail(QStringLiteral("Several libraries are named '%1' (IDs %2); give the ID instead.")
                 .arg(nameOrId, idList(named)));
    // Stays false for text such as "12a" and for a number too large for 64 bits. The search below
    // then matches no ID, so the 0 that a failed conversion returns cannot pick a library.
    bool isNumber = false;
    const qint64 id = nameOrId.toLongLong(&isNumber);
    const auto byId = std::find_if(libraries.begin(), libraries.end(),
                                   [&](const Library& l) { return isNumber && l.id == id; });
    // Suppose library 3 is named "7" and library 7 is named "Kernel". The value "7" then fits both
    // and is refused, with the advice to give 3 or 'Kernel'. A library whose name is its own ID is
    // no conflict: both searches end at the same library.
    if (named.size() == 1) {
        if (byId != libraries.end() && byId->id != named.front().id)
            fail(QStringLiteral("'%1' is both the name of the library with ID %2 and the ID of "
                                "the library '%3'; give %2 for the first, or '%3' for the "
                                "second.")
                     .arg(trimLibraryName(nameOrId))
                     .arg(named.front().id)
                     .arg(byId->name));
        return named.front();
    }
    if (byId != libraries.end())
        return *byId;
    // The ID is mentioned when the value reads as a number, so that a user who typed a plain name
    // is not sent looking for IDs.
    fail(isNumber ? QStringLiteral("No library is named '%1' or has that ID.").arg(nameOrId)
                  : QStringLiteral("No library is named '%1'.").arg(nameOrId));
}

// Either character is enough, so LF, CR LF and a lone CR count alike.
bool holdsLineBreak(const QString& name) {
    return name.contains(u'\r') || name.contains(u'\n');
}

// Ctrl+C, SIGTERM and SIGHUP stop the import, instead of the program, while
// this lives.
class InterruptCatch {
public:
    // An environment without the switch is left alone. Catching is turned plainly on and off, with
    // no count of nested uses here, so two of these should not overlap: the first to end would
    // turn it off for the other. runImport keeps to this, as the one in copyOfStream has ended
    // before its own begins.
    explicit InterruptCatch(const CliEnvironment& env) : env_(env) {
        if (env_.catchInterrupts)
            env_.catchInterrupts(true);
    }
    ~InterruptCatch() {
        if (env_.catchInterrupts)
            env_.catchInterrupts(false);
    }
    // A copy would turn catching off when it is destroyed, while the original still relies on it.
    InterruptCatch(const InterruptCatch&) = delete;
    InterruptCatch& operator=(const InterruptCatch&) = delete;

private:
    const CliEnvironment& env_;
};

int runLibraries(const Invocation& call) {
    AppContext context;
    openDatabase(context, call);
    QTextStream& out = call.env.out;
    // The name is escaped first, so that a tab or line break inside it can neither shift the
    // columns nor start a line of its own; the text made for the terminal is built from that. A
    // database without libraries prints nothing and still succeeds.
    for (const LibraryItemCounts& counts : libraryItemCounts(context.database()))
        out << counts.library.id << '\t' << terminalSafe(escapeTsvField(counts.library.name))
            << '\t' << counts.declarations << '\t' << counts.constants << '\t' << counts.types
            << '\t' << counts.enums << '\n';
    return ExitStatus::Success;
}

// How a FILE argument is named to the user.
QString shownFile(const QString& file) {
    return file == kStandardStream ? kStandardInputName : QDir::toNativeSeparators(file);
}

// Standard input, or a pipe or device named by its path: read once, from
// start to end, so the import reads a copy.
bool isStream(const QString& file) {
    if (file == kStandardStream)
        return true;
    // Tests for something that exists and is neither a file nor a folder. A missing path and a
    // folder therefore count as no stream and go to the checks for ordinary files in runImport. A
    // symbolic link is judged by what it points to.
    const QFileInfo info(file);
    return info.exists() && !info.isFile() && !info.isDir();
}

// A stream copied whole into a file of its own, which the import then reads
// as any other file.
std::unique_ptr<QTemporaryFile> copyOfStream(const CliEnvironment& env, const QString& file) {
    // Opens the source if it has a path, then copies it in chunks up to the size limit. The
    // returned object owns the copy: the file is deleted when the object is destroyed, so the
    // caller holds it until the import has read the file.
    const QString shown = shownFile(file);
    QFile named(file);
    // Standard input is open already. For a named pipe or device, source is set to the local QFile
    // below once that is open.
    QIODevice* source = env.in;
    if (file != kStandardStream) {
        // A pipe no program writes yet: the wait is told after a moment, and
        // the interrupt stops it.
        constexpr qint64 kQuietMs = 500;
        bool told = false;
        // Tells an interrupt from a real failure to open: the callback's false ends the wait in a
        // way the result alone does not explain. It is therefore looked at before opened, or
        // Ctrl+C would be told as a file that could not be opened.
        bool stopped = false;
        // Lasts to the end of this block, so it covers the wait for a writer and not the copying
        // further down.
        const InterruptCatch catching(env);
        const bool opened = openStreamWaiting(named, [&](qint64 waitedMs) {
            if (env.interrupted && env.interrupted()) {
                stopped = true;
                return false;
            }
            if (!told && waitedMs >= kQuietMs) {
                told = true;
                env.err << kProgram
                        << QStringLiteral(": waiting for a program to write to %1...\n").arg(shown);
                env.err.flush();
            }
            return true;
        });
        if (stopped)
            fail(QStringLiteral("The import was cancelled while it waited for %1; nothing was "
                                "stored.")
                     .arg(shown));
        if (!opened)
            fail(QStringLiteral("Could not open '%1': %2").arg(shown, named.errorString()));
        source = &named;
    }
    // The environment may bring no input device at all, and one that is there may not be open for
    // reading.
    if (!source || !source->isReadable())
        fail(QStringLiteral("Could not read %1.").arg(shown));
    // Qt replaces the run of X with characters that make the name unique. This name is of no use
    // to the user, which is why runImport takes titles and messages from the original argument.
    auto copy = std::make_unique<QTemporaryFile>(
        QDir::temp().filePath(QStringLiteral("tramsel-import-XXXXXX.txt")));
    if (!copy->open())
        fail(QStringLiteral("Could not make a copy of %1 in '%2': %3")
                 .arg(shown, QDir::toNativeSeparators(QDir::tempPath()), copy->errorString()));
    // 64 KiB, left unfilled because only the bytes that read() has just put there are written out.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (qint64 copied = 0;;) {
        // A pipe may hand over fewer bytes than asked for, so a short read is not the end: 0 ends
        // the loop, and a negative result is an error.
        const qint64 read = source->read(chunk.data(), chunk.size());
        if (read < 0)
            fail(QStringLiteral("Could not read %1: %2").arg(shown, source->errorString()));
        if (read == 0)
            break;
        // What a file may hold at most, and no more of an endless stream.
        copied += read;
        // Checked before the chunk is written, so the copy does not grow past the limit. A stream
        // of exactly kMaxImportBytes still passes; one byte more is refused.
        if (copied > kMaxImportBytes)
            fail(QStringLiteral("%1 holds more than %2 bytes (1 GiB): a declaration file of more "
                                "than 1 GiB is not imported.")
                     .arg(shown)
                     .arg(kMaxImportBytes));
        // A short write, as on a full disk, counts as a failure, since an import of a truncated
        // copy would look complete.
        if (copy->write(chunk.constData(), read) != read)
            fail(QStringLiteral("Could not copy %1 to '%2': %3")
                     .arg(shown, QDir::toNativeSeparators(copy->fileName()), copy->errorString()));
    }
    // Closing writes out what is still buffered, and the import then opens the file by its name.
    // The name stays valid and the file stays on disk as long as the object lives.
    copy->close();
    return copy;
}

// Works in stages, each of which can refuse before the next begins: the options, the files with
// their names, the names already in the database, and last the import. names, paths, replacing and
// requests run parallel to files: entry i of each belongs to file i, so nothing may be skipped in
// one of them alone.
int runImport(const Invocation& call) {
    const QStringList& files = call.arguments;
    const bool named = call.isSet("name");
    const bool replace = call.isSet("replace");
    if (named && files.size() > 1)
        usage(QStringLiteral("--name names one library: give one FILE with it."));
    if (replace && files.size() > 1)
        usage(QStringLiteral("--replace replaces one library: give one FILE with it."));
    if (named && trimLibraryName(call.value("name")).isEmpty())
        usage(QStringLiteral("a library needs a name: --name cannot be empty."));
    // Looks at the value as typed, before the trimming further down, so a break at either end is
    // refused too.
    if (named && holdsLineBreak(call.value("name")))
        usage(QStringLiteral("a library name cannot hold a line break: --name holds one."));
    if (files.count(kStandardStream) > 1)
        usage(QStringLiteral("standard input (-) can be read once only."));
    if (files.contains(kStandardStream) && !named)
        usage(QStringLiteral("standard input (-) gives no library name: give one with --name."));
    // A file that is not there, or gives no name, fails before anything is stored.
    QStringList names;
    QStringList paths; // what is read for each file
    // Holds the temporary files until the function returns. Were they destroyed inside the loop,
    // the paths noted for them would name deleted files by the time the import reads them.
    std::vector<std::unique_ptr<QTemporaryFile>> copies;
    for (const QString& file : files) {
        if (isStream(file)) {
            if (!named)
                usage(QStringLiteral("'%1' is a stream and gives no library name: give one "
                                     "with --name.")
                          .arg(file));
            copies.push_back(copyOfStream(call.env, file));
            paths << copies.back()->fileName();
        } else {
            // Called for its checks alone; whatever length it finds is not used here.
            importFileLength(file);
            paths << file;
        }
        // The name loses its last extension only: "win.api.txt" gives "win.api". A file called
        // ".bas" gives an empty name, which the next test turns into a usage error.
        names << trimLibraryName(named ? call.value("name") : QFileInfo(file).completeBaseName());
        if (names.back().isEmpty() || holdsLineBreak(names.back()))
            usage(QStringLiteral("the file '%1' gives no library name: give one with --name.")
                      .arg(file));
        // Compares the newest name with those before it; the bound j + 1 leaves out the newest
        // itself. Since letter case is ignored, "a/User.txt" and "b/USER.txt" collide here. The
        // database could not show this clash, as neither library is in it yet.
        for (qsizetype j = 0; j + 1 < names.size(); ++j) {
            if (sameLibraryName(names[j], names.back()))
                usage(QStringLiteral("the files '%1' and '%2' give one library name, '%3': "
                                     "import them one at a time with --name.")
                          .arg(files[j], file, names.back()));
        }
    }

    // Opened after the streams are copied: a pipe can keep the command waiting for long, and the
    // database is not held open meanwhile.
    AppContext context;
    openDatabase(context, call);
    requireWritableFile(context.openDatabasePath());
    // Every name is free, or is the one library --replace replaces, before
    // anything is stored; storeLibrary judges again as it stores.
    std::vector<qint64> replacing;
    {
        // Read once for all the names, and dropped at the end of this block, before the import
        // changes the libraries.
        const std::vector<Library> libraries = Catalog(context.database()).libraries();
        for (const QString& name : names) {
            const std::vector<Library> holders = librariesNamed(libraries, name);
            // Refused even with --replace, because nothing says which of the libraries should give
            // way.
            if (holders.size() > 1)
                fail(QStringLiteral("Several libraries are named '%1' (IDs %2); rename or remove "
                                    "all but one first.")
                         .arg(name, idList(holders)));
            if (!holders.empty() && !replace)
                fail(QStringLiteral("There is already a library named '%1' (ID %2): give "
                                    "another name with --name, or replace it with --replace.")
                         .arg(holders.front().name)
                         .arg(holders.front().id));
            // 0 stands for a name nobody holds. An ID gets here only with --replace, as the test
            // above has thrown otherwise.
            replacing.push_back(holders.empty() ? 0 : holders.front().id);
            // Gets the ID to be replaced along with the name, so the library that is about to go
            // can be told from another holder. A text that is not empty is the reason for a
            // refusal.
            if (const QString problem =
                    libraryNameProblem(context.database(), name, replacing.back());
                !problem.isEmpty())
                fail(problem);
        }
    }
    std::vector<ImportRequest> requests(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        ImportRequest& request = requests[size_t(i)];
        // What is read and what is shown part ways here: for "-" the path is that of the temporary
        // copy, while the title and shownAs say "standard input".
        request.path = paths[i];
        request.name = names[i];
        request.title =
            files[i] == kStandardStream ? kStandardInputName : QFileInfo(files[i]).fileName();
        request.shownAs = shownFile(files[i]);
        request.replacing = replacing[size_t(i)];
    }
    // Begins after the checks, which store nothing, and lasts until the function returns, so it
    // also covers the printing of the results.
    const InterruptCatch catching(call.env);
    // The function passed along makes a progress for a file when it is asked to, with the title of
    // that file. It hands over env.interrupted, which is how Ctrl+C reaches the import.
    const std::vector<ImportResult> results = importLibraryFiles(
        context, requests,
        [&call](const ImportRequest& file, const std::function<qint64()>& itemsStored) {
            return std::make_unique<TerminalProgress>(terminal(call.env), call.env.interrupted,
                                                      QStringLiteral("Importing ") + file.title,
                                                      itemsStored);
        });
    // The files are stored together or not at all, so the first result speaks for the rest. The
    // test for an empty list comes first because front() of an empty vector is undefined.
    if (results.empty() || results.front().cancelled())
        fail(QStringLiteral("The import was cancelled; nothing was stored."));
    for (const ImportResult& result : results) {
        call.env.out << result.library.id << '\t'
                     << terminalSafe(escapeTsvField(result.library.name)) << '\t' << result.items
                     << '\n';
        // Remarks go to standard error, so that standard output keeps to one line per library and
        // can be read by a script.
        for (const QString& told : result.told)
            call.env.err << kProgram << ": " << terminalSafe(told) << '\n';
    }
    return ExitStatus::Success;
}

// The --type words are the window's type names, in any letter case.
ApiType parseApiType(const QString& word) {
    // The words come from apiTypeWord instead of a list here, so the option follows the names the
    // window uses; the message below spells them out and has to be kept in step.
    for (ApiType type : kApiTypes) {
        if (apiTypeWord(type).compare(word, Qt::CaseInsensitive) == 0)
            return type;
    }
    usage(QStringLiteral("--type takes declares, constants, types or enums, not '%1'.").arg(word));
}

// The most hits --limit lets through; none without it.
std::optional<qsizetype> parseLimit(const Invocation& call) {
    if (!call.isSet("limit"))
        return std::nullopt;
    bool isNumber = false;
    const qlonglong limit = call.value("limit").toLongLong(&isNumber);
    // Text that is no number and a number beyond 64 bits leave isNumber false; 0 and negative
    // numbers fail the second test.
    if (!isNumber || limit < 1)
        usage(QStringLiteral("--limit takes a whole number from 1 up, not '%1'.")
                  .arg(call.value("limit")));
    // qsizetype may have 32 bits, where a plain cast of 5000000000 would wrap to another number.
    // The smaller of the two is taken first, so it becomes 2147483647 there, and stays as it is
    // with 64 bits.
    return qsizetype(std::min<qlonglong>(limit, std::numeric_limits<qsizetype>::max()));
}

// Settles the options, then streams the hits to the writer. When the database holds no library,
// --library is not looked up: the notice takes the place of findLibrary's error, the search still
// runs, and the output has the form of an empty result with status 1.
int runSearch(const Invocation& call) {
    SearchOptions options;
    options.text = call.arguments.value(0);
    options.column = call.isSet("full") ? SearchColumn::Statement : SearchColumn::Name;
    options.match = call.isSet("start") ? SearchMatch::StartOfWord : SearchMatch::AnyPart;
    options.apiType = call.isSet("type") ? parseApiType(call.value("type")) : ApiType::Declares;
    const QString format = call.isSet("format") ? call.value("format") : QStringLiteral("text");
    if (format != QLatin1String("text") && format != QLatin1String("tsv") &&
        format != QLatin1String("json"))
        usage(QStringLiteral("--format takes text, tsv or json, not '%1'.").arg(format));
    // Asks whether the option was given, not what it holds, so even --dll ALL is refused with
    // --type constants.
    if (call.isSet("dll")) {
        if (options.apiType != ApiType::Declares)
            usage(QStringLiteral("--dll applies to declarations only."));
        // ALL is every DLL, as in the window's list, and so is an empty name.
        const QString dll = call.value("dll");
        // Just the capitals ALL mean no filter; "all" is passed on as the name of a DLL.
        if (!dll.isEmpty() && dll != QLatin1String("ALL"))
            options.dll = dll;
    }
    // Read before the database is opened, so that a bad number is told as a usage error at once.
    const std::optional<qint64> limit = parseLimit(call);

    AppContext context;
    openDatabase(context, call);
    dao::Database& database = context.database();
    // Nothing is found there; a word says why, and the output stays what
    // an empty result prints.
    if (Catalog(database).libraries().empty())
        call.env.err << kProgram
                     << ": the database holds no libraries: import one first with "
                        "'tramsel-cli import FILE'.\n";
    else if (call.isSet("library"))
        options.libraryId = findLibrary(database, call.value("library")).id;

    // Without TEXT every item of the type, as an empty pattern finds them.
    HitWriter writer(call.env.out, format == QLatin1String("text")  ? HitWriter::Format::Text
                                   : format == QLatin1String("tsv") ? HitWriter::Format::Tsv
                                                                    : HitWriter::Format::Json);
    // Hands over hits one by one as they are found, so a long result is not gathered in memory
    // here. The count it returns decides the exit status.
    const qint64 found = streamHits(database, options, limit,
                                    [&writer](const StreamedHit& hit) { writer.write(hit); });
    // Called for an empty result too, since a format may need an ending, as the array that json
    // prints does.
    writer.finish();
    // As grep: nothing found is status 1.
    return found == 0 ? ExitStatus::Failure : ExitStatus::Success;
}

// Whether -o asks for standard output.
bool toStandardOutput(const Invocation& call) {
    // isSet comes first because value() is empty for an absent option, which would not equal "-".
    return !call.isSet("output") || call.value("output") == kStandardStream;
}

// Qt has no notion of a required option, so the missing --library is caught here, before the
// database is opened.
int runExport(const Invocation& call) {
    if (!call.isSet("library"))
        usage(QStringLiteral("export needs the library: --library NAME."));
    AppContext context;
    openDatabase(context, call);
    const Library library = findLibrary(context.database(), call.value("library"));
    if (toStandardOutput(call))
        call.env.out << textBoxText(libraryText(context, library.id));
    else
        exportLibrary(context, library.id, call.value("output"));
    return ExitStatus::Success;
}

// Takes the words in lower case only, unlike --type. runConvert reads --code by itself, as it
// offers no "imported".
CodeFor parseCodeFor(const QString& word) {
    if (word == QLatin1String("imported"))
        return CodeFor::AsImported;
    if (word == QLatin1String("vba7"))
        return CodeFor::Vba7;
    if (word == QLatin1String("both"))
        return CodeFor::Vba7AndOlder;
    usage(QStringLiteral("--code takes imported, vba7 or both, not '%1'.").arg(word));
}

// Collects the named items, lets copyText turn them into code, and writes the result as a module.
// A name that is not found, or is found in several libraries, ends the run before anything is
// written, so no module comes out with an item missing.
int runModule(const Invocation& call) {
    const CodeFor code =
        call.isSet("code") ? parseCodeFor(call.value("code")) : CodeFor::AsImported;
    AppContext context;
    openDatabase(context, call);
    dao::Database& database = context.database();
    std::optional<Library> library;
    if (call.isSet("library"))
        library = findLibrary(database, call.value("library"));

    // The named items in the order named, each once.
    std::vector<Hit> hits;
    // IDs rather than names, since two arguments can lead to one item: for "Sleep sleep" the
    // second finds the first one's item when no other is written that way. The item keeps its
    // first place, and the module does not declare it twice.
    QSet<qint64> taken;
    for (const QString& name : call.arguments) {
        const std::vector<Hit> found =
            itemsNamed(database, name, library ? std::optional<qint64>(library->id) : std::nullopt);
        if (found.empty())
            fail(library ? QStringLiteral("The library '%1' holds no item named '%2'.")
                               .arg(library->name, name)
                         : QStringLiteral("No item is named '%1'.").arg(name));
        // Counts the different libraries, not the hits: several items of one name in a single
        // library are fine and all go into the module.
        QStringList libraries;
        for (const Hit& hit : found) {
            if (!libraries.contains(hit.library))
                libraries << hit.library;
        }
        if (libraries.size() > 1)
            fail(QStringLiteral("'%1' is in several libraries (%2): choose one with --library.")
                     .arg(name, libraries.join(QStringLiteral(", "))));
        for (const Hit& hit : found) {
            if (!taken.contains(hit.id)) {
                taken.insert(hit.id);
                hits.push_back(hit);
            }
        }
    }

    // hits is moved from here and must not be used below.
    const CopiedText copied = copyText(&database, std::move(hits), code,
                                       call.isSet("with-used") ? WithUsed::Added : WithUsed::No);
    const QString module = moduleFileText(copied.text);
    // Without a conversion there is nothing to report. The report goes to standard error so that a
    // module sent to standard output stays plain VBA.
    if (code != CodeFor::AsImported)
        call.env.err << codeReportText(copied.report) << '\n';
    if (toStandardOutput(call))
        call.env.out << textBoxText(module);
    else
        writeExportFile(context, call.value("output"), module);
    return ExitStatus::Success;
}

// Module files made 64-bit: the copies written, the report on standard
// error or in --report's file. Needs no database.
int runConvert(const Invocation& call) {
    // Keeps its own default for the code unless --code is given. An empty output stands for an
    // absent -o, because the test below refuses one given as an empty value.
    ModuleConversionRequest request;
    request.files = call.arguments;
    request.output = call.value("output");
    request.force = call.isSet("force");
    if (call.isSet("code")) {
        const QString code = call.value("code");
        if (code == QLatin1String("vba7"))
            request.code = CodeFor::Vba7;
        else if (code == QLatin1String("both"))
            request.code = CodeFor::Vba7AndOlder;
        else
            usage(QStringLiteral("--code takes vba7 or both, not '%1'.").arg(code));
    }
    if (call.isSet("output") && request.output.isEmpty())
        usage(QStringLiteral("-o needs a FILE or DIR: it cannot be empty."));
    const bool toOutput = request.output == kStandardStream;
    const QString reportFile = call.value("report");
    if (call.isSet("report") && reportFile.isEmpty())
        usage(QStringLiteral("--report needs a FILE: it cannot be empty."));
    // The module's bytes and the lines of the report would end up mixed in one stream, and the
    // module could not be used.
    if (toOutput && reportFile == kStandardStream)
        usage(QStringLiteral("-o - and --report - cannot both write to standard output."));

    ModuleConversionResult result;
    {
        // The block ends the progress before the module or the report is written, so that they do
        // not meet on one terminal.
        TerminalProgress progress(terminal(call.env), {}, QStringLiteral("Converting"));
        result = convertModules(request, progress);
    }
    // The module goes to the device as bytes, because QTextStream would encode it anew, and the
    // conversion promises to leave the character set and line ends alone. The flush comes first so
    // that text already waiting in the stream is not overtaken.
    if (toOutput) {
        call.env.out.flush();
        QIODevice* device = call.env.out.device();
        const QByteArray& bytes = result.files.front().bytes;
        // Checked here because a write past the stream does not show in the stream's status, which
        // is what runCommandLine looks at. device is null for a stream that writes into a string.
        if (!device || device->write(bytes) != bytes.size())
            fail(QStringLiteral("Could not write to standard output."));
    }
    const QString report = moduleReportLines(result).join(u'\n') + u'\n';
    // reportFile is empty when --report was not given, which sends the report to standard error.
    // Only there is it made fit for a terminal; a file and standard output get it as it is.
    if (reportFile == kStandardStream)
        call.env.out << report;
    else if (!reportFile.isEmpty())
        writeTextFileAtomically(reportFile, report);
    else
        call.env.err << terminalSafe(report);
    return ExitStatus::Success;
}

int runRename(const Invocation& call) {
    // Index 1 exists because the row of rename asks for exactly two arguments, and dispatch has
    // counted them.
    const QString& newName = call.arguments.at(1);
    if (trimLibraryName(newName).isEmpty())
        usage(QStringLiteral("a library needs a name: NEW cannot be empty."));
    if (holdsLineBreak(newName))
        usage(QStringLiteral("a library name cannot hold a line break: NEW holds one."));
    AppContext context;
    openDatabase(context, call);
    const Library library = findLibrary(context.database(), call.arguments.at(0));
    TerminalProgress progress(terminal(call.env), {}, QStringLiteral("Renaming the library"));
    // The first list holds the renames as pairs of ID and new name, the second the IDs to remove.
    // runRemove makes the same call with the first list empty.
    saveLibraries(context, {{library.id, newName}}, {}, progress);
    return ExitStatus::Success;
}

int runRemove(const Invocation& call) {
    AppContext context;
    openDatabase(context, call);
    // findLibrary matters most here: a number that is one library's name and another's ID is
    // refused, so it cannot remove the wrong one.
    const Library library = findLibrary(context.database(), call.arguments.at(0));
    TerminalProgress progress(terminal(call.env), {}, QStringLiteral("Removing the library"));
    saveLibraries(context, {}, {library.id}, progress);
    return ExitStatus::Success;
}

// Fills a request with a header part, which runImport leaves unset, and checks it before the
// database is opened. The result is printed in the three columns of import, so a script can read
// both alike.
int runImportHeader(const Invocation& call) {
    ImportRequest request;
    request.path = call.arguments.at(0);
    // Goes by whether --name was given, not by whether it is empty, so an empty --name is refused
    // below and not quietly replaced by the header's name.
    request.name = call.isSet("name") ? call.value("name") : headerLibraryName(request.path);
    // Refers into the request, so the lines below fill the request itself.
    HeaderReading& header = request.header.emplace();
    // Trimmed first, so that a value made of blanks counts as missing.
    header.dll = call.value("dll").trimmed();
    header.includeDirs = call.parser.values(QStringLiteral("I"));
    header.defines = call.parser.values(QStringLiteral("D"));
    header.includes = call.parser.values(QStringLiteral("include"));
    if (header.dll.isEmpty())
        usage(QStringLiteral("name the DLL that exports the header's functions with --dll."));
    if (trimLibraryName(request.name).isEmpty())
        usage(QStringLiteral("a library needs a name: --name cannot be empty."));
    if (holdsLineBreak(request.name))
        usage(QStringLiteral("a library name cannot hold a line break: --name holds one."));
    // A text that is not empty says what this installation lacks for reading headers. It is asked
    // before the database is opened, as the import could not succeed anyway.
    if (const QString missing = headerImportMissing(); !missing.isEmpty())
        fail(missing);

    AppContext context;
    openDatabase(context, call);
    requireWritableFile(context.openDatabasePath());
    // Declared before the progress and therefore destroyed after it: Ctrl+C stays caught for as
    // long as the progress is there to ask about it.
    const InterruptCatch catching(call.env);
    TerminalProgress progress(terminal(call.env), call.env.interrupted,
                              QStringLiteral("Importing ") + QFileInfo(request.path).fileName());
    const ImportResult result = importLibraryFile(context, request, progress);
    if (result.cancelled())
        fail(QStringLiteral("The import was cancelled; nothing was stored."));
    call.env.out << result.library.id << '\t' << escapeTsvField(result.library.name) << '\t'
                 << result.items << '\n';
    for (const QString& told : result.told)
        call.env.err << told << '\n';
    return ExitStatus::Success;
}

int runAddWindowsApi(const Invocation& call) {
    AppContext context;
    openDatabase(context, call);
    requireWritableFile(context.openDatabasePath());
    const InterruptCatch catching(call.env);
    TerminalProgress progress(terminal(call.env), call.env.interrupted,
                              QStringLiteral("Adding the Windows API library"));
    const AddedLibrary added = addWindowsApiLibrary(context, progress);
    // An ID of 0 is how a cancelled run comes back here: no library was stored.
    if (added.library.id == 0)
        fail(QStringLiteral("The import was cancelled; nothing was stored."));
    call.env.out << added.library.id << '\t' << escapeTsvField(added.library.name) << '\t'
                 << added.items << '\n';
    return ExitStatus::Success;
}

int runCompact(const Invocation& call) {
    AppContext context;
    openDatabase(context, call);
    // Given an empty function where the imports pass env.interrupted, so this progress has no
    // interrupt to ask about. Rename, remove and repair do the same.
    TerminalProgress progress(terminal(call.env), {}, QStringLiteral("Compacting the database"));
    compactDatabase(context, progress);
    return ExitStatus::Success;
}

// Tries to open the file and goes on to the repair both when that works and when the file proves
// damaged; another error, such as a path that cannot be used, ends the command. After a failed
// opening the context still has its path, since openDatabase sets it first, so repairDatabase
// knows which file is meant.
int runRepair(const Invocation& call) {
    AppContext context;
    try {
        openDatabase(context, call);
    } catch (const AppError& e) {
        // A file too damaged to open is rebuilt closed, as the window does at
        // start-up.
        if (e.number() != ErrNo::NotSoundDatabase)
            throw;
    }
    RepairOutcome outcome;
    {
        TerminalProgress progress(terminal(call.env), {}, QStringLiteral("Repairing the database"));
        outcome = repairDatabase(context, progress);
    }
    // What was kept and lost is news, not output: it goes where the
    // progress goes.
    call.env.err << terminalSafe(outcome.summary()) << '\n';
    call.env.err.flush();
    return ExitStatus::Success;
}

// The one list of commands, from which the lookup, the general help and the help of each command
// are made; a new command needs a row here and a run function. It is built on the first call and
// lives until the program ends, so pointers into it stay valid. The order of the rows is the order
// in the help, and the line breaks in the details are set by hand.
const std::vector<Command>& commands() {
    static const std::vector<Command> table{
        {QStringLiteral("libraries"),
         {},
         QStringLiteral("List the libraries and the items they hold."),
         QStringLiteral(
             "Lists every library, ordered by name, one a line. The columns, separated by\n"
             "tabs: ID, name, then the counts of declarations, constants, types and enums.\n"
             "A backslash, tab or line break inside a name is written as \\\\, \\t or \\n."),
         {},
         0,
         0,
         runLibraries},
        {QStringLiteral("import"),
         QStringLiteral("FILE... [--name NAME]"),
         QStringLiteral("Import declaration files as new libraries."),
         QStringLiteral(
             "Imports each FILE as a new library named after the file (its name without the\n"
             "last extension) or as --name gives; a FILE of - reads standard input, and a\n"
             "pipe or device (/dev/stdin, <(...)) is read as it is: these need --name.\n"
             "Prints one line per library: ID, name and the count of items stored,\n"
             "separated by tabs. Files are stored all together or not at all: when one\n"
             "fails, or Ctrl+C (or SIGTERM, SIGHUP) stops the import, every library of\n"
             "this run is removed again; after a kill the next start removes them.\n"
             "Progress shows on standard error when it is a terminal. A name is stored\n"
             "without the spaces and tabs around it and may hold no line break; a name\n"
             "another library has, letter case ignored, is refused, unless --replace is\n"
             "given: the new library, under a new ID, then takes the old one's place in\n"
             "the same transaction that completes it."),
         {{QStringLiteral("name"), QStringLiteral("The library's name (one FILE only)."),
           QStringLiteral("NAME")},
          {QStringLiteral("replace"),
           QStringLiteral("Replace the library of that name, if there is one, when the new one "
                          "is stored (one FILE only).")}},
         1,
         -1,
         runImport},
        {QStringLiteral("search"),
         QStringLiteral("[TEXT]"),
         QStringLiteral("Find items as the window's search does."),
         QStringLiteral(
             "Finds the items whose name (or, with --full, statement) holds TEXT, ordered by\n"
             "name, as the Search of the window does. TEXT may hold the wildcards * (any\n"
             "run), ? (one character), # (one digit), [abc], [a-z] and [!abc]; letter case\n"
             "is ignored. Without TEXT, every item of the type is listed. A --dll is\n"
             "compared without \".dll\" and letter case, and tsv and json write a DLL so\n"
             "(user32 for User32.dll). Formats: text prints each statement; tsv prints\n"
             "name, library, DLL and statement separated by tabs, with \\\\, \\t and \\n\n"
             "for a backslash, tab or line break inside a field; json prints an array of\n"
             "objects with id, name, library, type, dll and alias (null but for\n"
             "declarations), line (where the item begins in its file; null for items\n"
             "imported by an earlier version) and statement. As grep, the exit status is\n"
             "1 when nothing is found."),
         {libraryOption(QStringLiteral("Search this library only (its name or ID); all "
                                       "libraries by default.")),
          {QStringLiteral("type"),
           QStringLiteral("What to search: declares (the default), constants, types or enums, "
                          "in any letter case."),
           QStringLiteral("TYPE")},
          {QStringLiteral("dll"),
           QStringLiteral("Declarations of this DLL only; ALL for every DLL."),
           QStringLiteral("NAME")},
          {QStringLiteral("start"),
           QStringLiteral("Match at the start (Start of Word), not in any part.")},
          {QStringLiteral("full"),
           QStringLiteral("Search the whole statement (Full Declare), not the name.")},
          {QStringLiteral("format"), QStringLiteral("text (the default), tsv or json."),
           QStringLiteral("FORMAT")},
          {QStringLiteral("limit"), QStringLiteral("Print the first N hits only."),
           QStringLiteral("N")}},
         0,
         1,
         runSearch},
        {QStringLiteral("export"),
         QStringLiteral("--library NAME [-o FILE]"),
         QStringLiteral("Write every statement of a library."),
         QStringLiteral(
             "Writes every statement of the library in stored order, as the library\n"
             "manager's Export does: to FILE (CR LF line ends, Windows-1252 when every\n"
             "character fits, else UTF-8; an existing file is replaced only by a complete\n"
             "export, a pipe or device is written into; never the database), or to\n"
             "standard output (no -o, or -o -)."),
         {libraryOption(QStringLiteral("The library to export (its name or ID).")),
          outputOption(QStringLiteral("Write to FILE instead of standard output."))},
         0,
         0,
         runExport},
        {QStringLiteral("module"),
         QStringLiteral("NAME..."),
         QStringLiteral("Write a BAS module with the named items."),
         QStringLiteral(
             "Writes the BAS module that the window's Export writes, holding the items\n"
             "named (exact names) in the order given: the items written letter for letter\n"
             "as NAME, else the declarations whose Alias is NAME, else the items of the\n"
             "name in any letter case. A name found in several libraries needs --library.\n"
             "--code and --with-used work as the window's code for 64-bit Office: what an\n"
             "item uses comes from its own library, types first, then constants, then the\n"
             "rest. Files are written as export writes them."),
         {libraryOption(QStringLiteral("Look the names up in this library (its name or ID).")),
          outputOption(QStringLiteral("Write to FILE instead of standard output.")),
          {QStringLiteral("code"),
           QStringLiteral("imported (the default), vba7 (64-bit VBA7) or both (VBA7 and "
                          "older, between #If VBA7 / #Else / #End If)."),
           QStringLiteral("CODE")},
          {QStringLiteral("with-used"),
           QStringLiteral("Add the types and constants the items use, and those they use.")}},
         1,
         -1,
         runModule},
        {QStringLiteral("convert"),
         QStringLiteral("FILE... [-o FILE|DIR]"),
         QStringLiteral("Make VBA modules 64-bit."),
         QStringLiteral(
             "Converts each FILE (a .bas, .cls or .frm module, or a folder of them as the\n"
             "VBA editor exports a project) for 64-bit Office and writes the copy: beside\n"
             "it as NAME-64.EXT, or as -o names it (a FILE for one module, a DIR for\n"
             "several, - for standard output); the original is never written, and a copy\n"
             "that exists is replaced only with --force. Declarations and Types are\n"
             "written as module --code writes them, each where it stands; variables,\n"
             "parameters, results and members of the module's own Types declared Long that\n"
             "take a handle or pointer (a LongPtr function's result, VarPtr, StrPtr,\n"
             "ObjPtr, a LongPtr parameter ByRef, and so on through the module's own\n"
             "procedures) become LongPtr. Every other byte stays: the character set\n"
             "(Windows-1252 or UTF-8), the line ends, Attribute lines, the form's\n"
             "designer block. The report, one line per change or question\n"
             "(FILE:LINE: what (why)) and the counts, goes to standard error or to\n"
             "--report's FILE. Converting the result again changes nothing."),
         {{{QStringLiteral("o"), QStringLiteral("output")},
           QStringLiteral("Write the copy to FILE or the copies into DIR; - is standard output "
                          "(one module)."),
           QStringLiteral("FILE|DIR")},
          {QStringLiteral("code"),
           QStringLiteral("vba7 (the default: 64-bit VBA7) or both (VBA7 and older: each "
                          "changed line between #If VBA7 / #Else / #End If)."),
           QStringLiteral("CODE")},
          {QStringLiteral("report"),
           QStringLiteral("Write the report to FILE instead of standard error; - is standard "
                          "output."),
           QStringLiteral("FILE")},
          {QStringLiteral("force"), QStringLiteral("Replace copies that exist already.")}},
         1,
         -1,
         runConvert},
        {QStringLiteral("rename"),
         QStringLiteral("OLD NEW"),
         QStringLiteral("Rename a library."),
         QStringLiteral("Renames the library OLD (its name or ID) to NEW. NEW is stored "
                        "without the\nspaces and tabs around it; a name another library has, "
                        "letter case ignored,\nis refused, and so is a line break."),
         {},
         2,
         2,
         runRename},
        {QStringLiteral("remove"),
         QStringLiteral("NAME"),
         QStringLiteral("Remove a library and its items."),
         QStringLiteral("Removes the library NAME (its name or ID) with all its items."),
         {},
         1,
         1,
         runRemove},
        {QStringLiteral("import-header"),
         QStringLiteral("HEADER"),
         QStringLiteral("Import the functions of a C header as a library."),
         QStringLiteral(
             "Reads the C header with libclang for 64- and 32-bit Windows (the MinGW-w64\n"
             "headers as its system headers) and stores a library: each function declared\n"
             "for the DLL named with --dll in the VBA7 form, by the C types of both targets,\n"
             "its structs as Types, its enums as Enums and its integer #defines and const\n"
             "integers as constants; --code then gives exact 64-bit code for it. A header\n"
             "that uses Windows types without including windows.h is read after it, as is\n"
             "any header of a DLL of Windows; --include names other headers it needs first.\n"
             "Functions whose names differ in letter case alone get distinct VBA names with\n"
             "Aliases. Functions that are not stdcall (cdecl) cannot be called by 32-bit\n"
             "VBA: standard error names them. Prints the library's ID, name and item count."),
         {{QStringLiteral("dll"), QStringLiteral("The DLL that exports the functions."),
           QStringLiteral("NAME")},
          {QStringLiteral("name"),
           QStringLiteral("The library's name (default: the header's base name)."),
           QStringLiteral("LIBRARY")},
          {QStringLiteral("I"), QStringLiteral("Look for included headers in DIR too."),
           QStringLiteral("DIR")},
          {QStringLiteral("D"), QStringLiteral("Define a macro for the header."),
           QStringLiteral("MACRO[=VALUE]")},
          {QStringLiteral("include"),
           QStringLiteral("Read FILE before the header (a header it needs but does not "
                          "include)."),
           QStringLiteral("FILE")}},
         1,
         1,
         runImportHeader},
        {QStringLiteral("add-windows-api"),
         {},
         QStringLiteral("Add the Windows API library."),
         QStringLiteral("Stores the Windows API library that comes with Tramsel, generated from "
                        "the MinGW-w64\nheaders, in a database that lacks it. Refused when a "
                        "library named\n'Windows API' is there already."),
         {},
         0,
         0,
         runAddWindowsApi},
        {QStringLiteral("compact"),
         {},
         QStringLiteral("Compact the database file."),
         QStringLiteral("Rewrites the database file without its free space."),
         {},
         0,
         0,
         runCompact},
        {QStringLiteral("repair"),
         {},
         QStringLiteral("Rebuild a damaged database file."),
         QStringLiteral("Rebuilds the database file, keeping every row that can still be read."),
         {},
         0,
         0,
         runRepair},
    };
    return table;
}

// Matches the exact name, letter case included. "help" has no row, so dispatch has to deal with
// that word before it asks here.
const Command* findCommand(const QString& name) {
    for (const Command& command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

// Closes the general help and, through setUpParser, the help of each command. It puts into words
// what runCommandLine and runSearch return, so a change there belongs here too.
QString exitStatusText() {
    return QStringLiteral("Exit status: 0 on success, 1 on a failure (one line on standard "
                          "error,\nnothing changed) or a search that found nothing, 2 on a "
                          "usage error.");
}

// Every option takes one value: a second one is a mistake, not an override.
void refuseRepeatedValues(const QCommandLineParser& parser,
                          const QList<QCommandLineOption>& options) {
    for (const QCommandLineOption& option : options) {
        // An option without a value name is a plain switch, and giving it twice says nothing new.
        if (!option.valueName().isEmpty() && parser.values(option).size() > 1) {
            // The last of the names is the long one where there are two: "o" and "output" are told
            // as "--output". A name of one letter gets a single dash.
            const QString name = option.names().constLast();
            usage(QStringLiteral("%1%2 is given more than once.")
                      .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
        }
    }
}

// Prepares the parser for one command, both to read its line and to print its help. database, h
// and help are declared first, so a row must not use these names again: Qt does not accept a name
// twice.
void setUpParser(QCommandLineParser& parser, const Command& command) {
    parser.setApplicationDescription(command.details + QStringLiteral("\n\n") + exitStatusText());
    parser.addOption(databaseOption());
    parser.addOption(helpOption());
    parser.addOptions(command.options);
    // The positional argument serves the help's usage line; Qt does not check the count by it,
    // which is why dispatch does. Trimming removes the blank left by a command without syntax.
    parser.addPositionalArgument(command.name, command.summary,
                                 (command.name + u' ' + command.syntax).trimmed());
}

// The parser's help, naming the program as scripts call it rather than by
// the path that started it.
QString helpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    const QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty()) {
        const QString usage = QStringLiteral("Usage: ");
        // Qt writes the first argument after "Usage: ". For "/usr/bin/tramsel-cli" the 20
        // characters from position 7 on are replaced by the program's name. When the text begins
        // otherwise, it is left as it is, so no other part can be cut by mistake.
        if (text.startsWith(usage + arguments.front()))
            text.replace(usage.size(), arguments.front().size(), kProgram);
    }
    return text;
}

QString commandHelp(const Command& command) {
    QCommandLineParser parser;
    setUpParser(parser, command);
    return helpText(parser);
}

QString generalHelp(QCommandLineParser& parser) {
    QString description = QStringLiteral(
        "Imports VB/VBA declaration files into the Tramsel database and searches them,\n"
        "on the database the Tramsel window opens, by the same rules.\n\nCommands:\n");
    std::vector<std::pair<QString, QString>> lines;
    for (const Command& command : commands())
        lines.emplace_back((command.name + u' ' + command.syntax).trimmed(), command.summary);
    lines.emplace_back(QStringLiteral("help COMMAND"),
                       QStringLiteral("Show the options of a command."));
    // The widest entry has to be known before the first is written, so the lines are gathered,
    // then measured, then printed.
    qsizetype width = 0;
    for (const auto& line : lines)
        width = std::max(width, line.first.size());
    // A negative width pads on the right. The widest entry is "export --library NAME [-o FILE]"
    // with 31 characters, so "help COMMAND" with 12 gets 19 blanks more, and the summaries line
    // up.
    for (const auto& [call, summary] : lines)
        description += QStringLiteral("  %1  %2\n").arg(call, -int(width)).arg(summary);
    description += u'\n' + exitStatusText();
    parser.setApplicationDescription(description);
    return helpText(parser);
}

// Parses the same arguments twice: first for the program's options and the command's name, then
// with the options of that command. commandName is handed back by reference because it is needed
// after an exception, when there is no return value.
int dispatch(const QStringList& arguments, CliEnvironment& env, QString& commandName) {
    // Options before the command are the program's; the rest is the command's.
    QCommandLineParser global;
    // Stops reading options at the command. Otherwise "search --limit 5" would fail here, as this
    // parser does not know --limit.
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    global.addOption(databaseOption());
    const QCommandLineOption help = helpOption();
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version."));
    global.addOptions({help, version});
    global.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("The command to run, with its arguments."),
                                 QStringLiteral("COMMAND [ARGUMENTS]"));
    // parse() reports a mistake and returns; Qt's process() would print it and end the program by
    // itself, past the messages and statuses of runCommandLine.
    if (!global.parse(arguments))
        usage(global.errorText());
    // Known to this parser alone, so --version has to stand before a command, and it wins over one
    // that follows.
    if (global.isSet(version)) {
        env.out << kProgram << ' ' << env.version << '\n';
        return ExitStatus::Success;
    }
    const QStringList positional = global.positionalArguments();
    if (positional.isEmpty()) {
        // A bare --help is a request and succeeds; an empty command line is a mistake and ends
        // with status 2.
        if (!global.isSet(help))
            usage(QStringLiteral("no command given."));
        env.out << generalHelp(global);
        return ExitStatus::Success;
    }

    if (positional.front() == QLatin1String("help")) {
        if (positional.size() == 1) {
            env.out << generalHelp(global);
            return ExitStatus::Success;
        }
        if (positional.size() > 2)
            usage(QStringLiteral("help takes one command."));
        const Command* asked = findCommand(positional.at(1));
        if (!asked)
            usage(QStringLiteral("unknown command '%1'.").arg(positional.at(1)));
        env.out << commandHelp(*asked);
        return ExitStatus::Success;
    }
    const Command* command = findCommand(positional.front());
    if (!command)
        usage(QStringLiteral("unknown command '%1'.").arg(positional.front()));
    // Set before the remaining checks, so that a usage error from here on points to this command's
    // help. The errors above leave it empty and point to the general help.
    commandName = command->name;
    // Here --help stood before the command, as in "tramsel-cli --help search"; one after it is
    // found by the second parser below.
    if (global.isSet(help)) {
        env.out << commandHelp(*command);
        return ExitStatus::Success;
    }

    QCommandLineParser parser;
    setUpParser(parser, *command);
    // Gets the whole line, not just the part after the command, so a --database given before the
    // command is seen by the run function too. Qt skips the first argument, the program's own
    // name.
    if (!parser.parse(arguments))
        usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        env.out << commandHelp(*command);
        return ExitStatus::Success;
    }
    // An empty path would quietly stand for the usual database.
    if (parser.values(QStringLiteral("database")).contains(QString()))
        usage(QStringLiteral("--database needs a PATH: it cannot be empty."));
    // As both places are read in one pass, a --database before the command and another after it
    // count as two and are refused.
    refuseRepeatedValues(parser, command->options + QList<QCommandLineOption>{databaseOption()});
    // The first positional argument is the command's name, so it is dropped before counting.
    const QStringList commandArguments = parser.positionalArguments().mid(1);
    const qsizetype count = commandArguments.size();
    // A negative maximum sets no upper bound. For rename, with 2 and 2, one argument gives "rename
    // needs OLD NEW." and three give "too many arguments for rename."
    if (count < command->minArguments ||
        (command->maxArguments >= 0 && count > command->maxArguments))
        usage(count < command->minArguments
                  ? QStringLiteral("%1 needs %2.").arg(command->name, command->syntax)
                  : QStringLiteral("too many arguments for %1.").arg(command->name));
    return command->run({env, parser, commandArguments});
}

} // namespace

// Runs dispatch, turns what it throws into messages and a status, and makes sure that the output
// has gone out before the status is returned. Both streams belong to the caller.
int runCommandLine(const QStringList& arguments, CliEnvironment& environment) {
    QString commandName;
    int status = ExitStatus::Failure;
    try {
        status = dispatch(arguments, environment, commandName);
    } catch (const UsageError& e) {
        // simplified() closes the gap when no command was recognised: "tramsel-cli", an empty name
        // and "--help" would otherwise stand two blanks apart.
        const QString helpCall =
            (kProgram + u' ' + commandName + QStringLiteral(" --help")).simplified();
        // The message may quote arguments as they were typed, control characters included, so it
        // is made fit for the terminal first.
        environment.err << kProgram << ": " << terminalSafe(e.message) << '\n'
                        << "Try '" << helpCall << "'.\n";
        status = ExitStatus::Usage;
    } catch (const std::exception& e) {
        // Runs of white space, line breaks among them, become single blanks, so the failure stays
        // on the one line that the help promises.
        environment.err << kProgram << ": " << terminalSafe(failureMessage(e).simplified()) << '\n';
        status = ExitStatus::Failure;
    }
    // Has to come before the status is read: text may still be in the stream's buffer, and a full
    // disk shows only when it is written. The test below asks for success as well, so a command
    // that has already told its failure does not add a second message.
    environment.out.flush();
    // Output that did not arrive is a failure, said once; a reader that has
    // gone (a closed pipe) ends the program quietly before this.
    if (environment.out.status() == QTextStream::WriteFailed && status == ExitStatus::Success) {
        // Null when the stream writes into a string; the message then goes without a reason.
        const QIODevice* device = environment.out.device();
        const QString reason = device ? device->errorString() : QString();
        environment.err << kProgram << ": Could not write to standard output"
                        << (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) << ".\n";
        status = ExitStatus::Failure;
    }
    // Last, so that the message about lost output is sent as well.
    environment.err.flush();
    return status;
}

// tramsel-cli run as a process: each command, its output and its exit status.
#include "cli/CliFixture.h"
#include "cli/HitFormats.h"
#include "convert/CodeFor64.h"
#include "convert/UsedItems.h"
#include "database/Import.h"
#include "database/Libraries.h"
#include "platform/core/TextFile.h"
#include "search/CopyText.h"
#include "search/HitStream.h"
#include "search/ItemDetails.h"
#include "search/Search.h"
#include "support/RawSqlite.h"
#include "support/RecordingProgress.h"
#include "support/UnsoundRows.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The RECT parameter and the hwnd As Long are what the module tests work on. RECT gives
// --with-used something to fetch from the library, and hwnd turns into LongPtr in the code for
// VBA7, while the returned Long stays as it is.
const QString kGetWindowRect = QStringLiteral(
    "Declare Function GetWindowRect Lib \"user32\" (ByVal hwnd As Long, lpRect As RECT) As Long");
// Stored with CR LF breaks on purpose. Output on the console must show plain LF and a file written
// by export must keep CR LF, so tests on both sides compare against this text.
const QString kRect =
    QStringLiteral("Type RECT\r\n    Left As Long\r\n    Top As Long\r\nEnd Type");

// Two libraries sharing a name of an item, and one without items.
class Commands : public CliTest {
protected:
    // The order of the three calls fixes the IDs that tests write out as numbers: Win is 1, Tools
    // is 2 and Empty is 3. Adding a library before one of them, or an item to one of them, breaks
    // the expected listings and the item totals (6 in Win, 3 in Tools, 9 together).
    void SetUp() override {
        CliTest::SetUp();
        // WM_SIZE is built on SIZE_BASE, so a module that asks for what its items use must gain a
        // second constant. GetTickCount is also in Tools, there with the DLL k32, which makes the
        // name ambiguous and lets a search for kernel32 tell the two apart.
        win = addLibrary(
            QStringLiteral("Win"),
            {{QStringLiteral("GetWindowRect"), kGetWindowRect, ApiType::Declares,
              QStringLiteral("user32")},
             {QStringLiteral("GetTickCount"),
              QStringLiteral("Declare Function GetTickCount Lib \"kernel32\" () As Long"),
              ApiType::Declares, QStringLiteral("kernel32")},
             {QStringLiteral("RECT"), kRect, ApiType::Types, {}},
             {QStringLiteral("SIZE_BASE"),
              QStringLiteral("Public Const SIZE_BASE = &H4"),
              ApiType::Constants,
              {}},
             {QStringLiteral("WM_SIZE"),
              QStringLiteral("Public Const WM_SIZE = SIZE_BASE + 1"),
              ApiType::Constants,
              {}},
             {QStringLiteral("Colour"),
              QStringLiteral("Enum Colour\r\n    Red\r\nEnd Enum"),
              ApiType::Enums,
              {}}});
        // PathOf has real backslashes in its alias and TABBED a real tab in its comment. These are
        // the characters that the tsv format has to escape, since a raw tab would read as one more
        // column.
        tools = addLibrary(
            QStringLiteral("Tools"),
            {{QStringLiteral("GetTickCount"),
              QStringLiteral("Declare Function GetTickCount Lib \"k32\" () As Long"),
              ApiType::Declares, QStringLiteral("k32")},
             {QStringLiteral("PathOf"),
              QStringLiteral(
                  "Declare Function PathOf Lib \"p.dll\" Alias \"C:\\dir\\PathOf\" () As Long"),
              ApiType::Declares, QStringLiteral("p.dll")},
             {QStringLiteral("TABBED"),
              QStringLiteral("Public Const TABBED = 1\t' a tab"),
              ApiType::Constants,
              {}}});
        // The ID is not kept, but the rename test relies on it being 3. The library also shows
        // that listings include a library whose four counts are zero.
        addLibrary(QStringLiteral("Empty"));
    }

    // Reads the items through the library code in this process, not through the command, so tests
    // have something independent to compare the output with. Callers take the first hit with
    // at(0), which throws on an empty result and so fails the test instead of reading past the
    // end.
    std::vector<Hit> hitsNamed(const QString& name, int libId) {
        return itemsNamed(context.database(), name, libId);
    }

    // The IDs given by addLibrary in SetUp. The zeros are only placeholders until then.
    int win = 0, tools = 0;
};

// Uses EXPECT and not ASSERT because a fatal assertion can't be used in a function that returns a
// value. With broken JSON the failure is recorded and an empty array comes back, so callers that
// index into the result must check its size first.
QJsonArray parseArray(const QString& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(document.isArray());
    return document.array();
}

// Keeps the order of the array, so comparing two lists of IDs also compares the sorting of the
// hits. An element without a numeric id gives 0, which then shows up as a mismatch.
std::vector<qint64> idsOf(const QJsonArray& array) {
    std::vector<qint64> ids;
    for (const auto& value : array)
        ids.push_back(value.toObject().value(QStringLiteral("id")).toInteger());
    return ids;
}

// The counterpart for hits found in this process, giving the same type as the JSON overload so the
// two lists can be compared directly.
std::vector<qint64> idsOf(const std::vector<Hit>& hits) {
    std::vector<qint64> ids;
    ids.reserve(hits.size());
    for (const Hit& hit : hits)
        ids.push_back(hit.id);
    return ids;
}

// Sets the text and the kind and leaves the other fields at their defaults. Declares is the
// default here because a search without --type looks for declarations, so a case without that
// option needs no second argument.
SearchOptions optionsOf(const QString& text, ApiType apiType = ApiType::Declares) {
    SearchOptions options;
    options.text = text;
    options.apiType = apiType;
    return options;
}

// --- libraries ---------------------------------------------------------------

TEST_F(Commands, LibrariesListsIdNameAndTheCountOfEachKindByName) {
    // Fields are the ID, the name, then the counts of declarations, constants, types and enums.
    // Win has 2, 2, 1 and 1 of them. Rows are sorted by name, which here happens to be the reverse
    // of the IDs, so a listing sorted by ID would fail.
    const CliResult result = cli({QStringLiteral("libraries")});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("3\tEmpty\t0\t0\t0\t0\n"
                                         "2\tTools\t2\t1\t0\t0\n"
                                         "1\tWin\t2\t2\t1\t1\n"));
    EXPECT_TRUE(result.err.isEmpty());
}

// --- search ------------------------------------------------------------------

TEST_F(Commands, SearchOptionsFindWhatTheWindowsSearchFinds) {
    // A row pairs command line arguments with the SearchOptions they should amount to. The number
    // of hits is written out as well, since otherwise a search that wrongly finds nothing on both
    // sides would pass.
    const struct {
        QStringList arguments;
        SearchOptions options;
        size_t hits;
    } cases[] = {
        {{QStringLiteral("Get")}, optionsOf(QStringLiteral("Get")), 3},
        {{QStringLiteral("gettick"), QStringLiteral("--start")},
         [] {
             // The text is in lower case and still finds GetTickCount in both libraries, so this
             // row also shows that case is ignored.
             SearchOptions o = optionsOf(QStringLiteral("gettick"));
             o.match = SearchMatch::StartOfWord;
             return o;
         }(),
         2},
        {{QStringLiteral("kernel32"), QStringLiteral("--full")},
         [] {
             // Searches the statement instead of the name. Only Win's GetTickCount mentions
             // kernel32, as the one in Tools is declared with k32, hence one hit.
             SearchOptions o = optionsOf(QStringLiteral("kernel32"));
             o.column = SearchColumn::Statement;
             return o;
         }(),
         1},
        {{QStringLiteral("Get"), QStringLiteral("--library"), QStringLiteral("tools")},
         [&] {
             // The argument is written 'tools' while the library is named Tools, so names of
             // libraries are matched without regard to case.
             SearchOptions o = optionsOf(QStringLiteral("Get"));
             o.libraryId = tools;
             return o;
         }(),
         1},
        {{QStringLiteral("Get"), QStringLiteral("--library"), QStringLiteral("1")},
         [&] {
             // Here --library gets the text 1, which no library has as its name, so it has to be
             // taken as the ID of Win.
             SearchOptions o = optionsOf(QStringLiteral("Get"));
             o.libraryId = win;
             return o;
         }(),
         2},
        {{QStringLiteral(""), QStringLiteral("--dll"), QStringLiteral("user32")},
         [] {
             // An empty text is accepted and puts no limit on the name, which leaves the DLL as
             // the one filter. GetWindowRect is the single declaration from user32.
             SearchOptions o = optionsOf(QStringLiteral(""));
             o.dll = QStringLiteral("user32");
             return o;
         }(),
         1},
        {{QStringLiteral("Get"), QStringLiteral("--dll"), QStringLiteral("ALL"),
          QStringLiteral("--library"), QStringLiteral("Win")},
         [&] {
             // The dll field stays unset although the arguments hold --dll ALL: that word means no
             // filter, not a DLL of that name. Both declarations of Win therefore remain.
             SearchOptions o = optionsOf(QStringLiteral("Get"));
             o.libraryId = win;
             return o;
         }(),
         2},
        {{QStringLiteral("size"), QStringLiteral("--type"), QStringLiteral("constants")},
         optionsOf(QStringLiteral("size"), ApiType::Constants),
         2},
        {{QStringLiteral("*"), QStringLiteral("--type"), QStringLiteral("enums")},
         optionsOf(QStringLiteral("*"), ApiType::Enums),
         1},
        {{QStringLiteral("[!g]*"), QStringLiteral("--start")},
         [] {
             // The bracket excludes names that start with g in either case. Of the four
             // declarations three start with Get, which leaves PathOf.
             SearchOptions o = optionsOf(QStringLiteral("[!g]*"));
             o.match = SearchMatch::StartOfWord;
             return o;
         }(),
         1},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        // The search runs twice on the same database, here directly and below through the process.
        // The JSON format is used for the second because it carries the IDs, so hits with equal
        // names in two libraries can't be mistaken for each other.
        const std::vector<Hit> expected = findHits(context.database(), c.options);
        EXPECT_EQ(expected.size(), c.hits) << label;
        const CliResult result =
            cli(QStringList{QStringLiteral("search")} + c.arguments +
                QStringList{QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(result.status, 0) << label << ": " << result.err.toStdString();
        EXPECT_EQ(idsOf(parseArray(result.out)), idsOf(expected)) << label;
    }
}

TEST_F(Commands, TextFormatPrintsStatementsWithLfLineBreaks) {
    const CliResult types = cli({QStringLiteral("search"), QStringLiteral("RECT"),
                                 QStringLiteral("--type"), QStringLiteral("types")});
    EXPECT_EQ(types.status, 0);
    // The stored CR LF breaks come out as LF, and one more LF ends the statement. The last line of
    // the type would otherwise run into the next hit.
    EXPECT_EQ(types.out,
              QStringLiteral("Type RECT\n    Left As Long\n    Top As Long\nEnd Type\n"));

    const CliResult declarations =
        cli({QStringLiteral("search"), QStringLiteral("Get"), QStringLiteral("--library"),
             QStringLiteral("Win"), QStringLiteral("--format"), QStringLiteral("text")});
    // GetTickCount comes first although SetUp adds GetWindowRect before it, so the hits are sorted
    // by name and not by the order in which they were stored.
    EXPECT_EQ(declarations.out,
              QStringLiteral("Declare Function GetTickCount Lib \"kernel32\" () As Long\n") +
                  kGetWindowRect + QStringLiteral("\n"));
}

TEST_F(Commands, TsvFormatEscapesTabsBackslashesAndLineBreaks) {
    // The columns are name, library, DLL and statement. In the expected text \\t is a backslash
    // and a letter, while \t is a real separator. A CR LF break becomes one \n escape, a backslash
    // is doubled, the DLL column stays empty for items without one, and p.dll is shown as p.
    const struct {
        QStringList arguments;
        QString out;
    } cases[] = {
        {{QStringLiteral("TABBED"), QStringLiteral("--type"), QStringLiteral("constants")},
         QStringLiteral("TABBED\tTools\t\tPublic Const TABBED = 1\\t' a tab\n")},
        {{QStringLiteral("RECT"), QStringLiteral("--type"), QStringLiteral("types")},
         QStringLiteral(
             "RECT\tWin\t\tType RECT\\n    Left As Long\\n    Top As Long\\nEnd Type\n")},
        {{QStringLiteral("PathOf")},
         QStringLiteral("PathOf\tTools\tp\tDeclare Function PathOf Lib \"p.dll\" Alias "
                        "\"C:\\\\dir\\\\PathOf\" () As Long\n")},
    };
    for (const auto& c : cases) {
        const CliResult result =
            cli(QStringList{QStringLiteral("search")} + c.arguments +
                QStringList{QStringLiteral("--format"), QStringLiteral("tsv")});
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, c.out);
    }
}

TEST_F(Commands, ManyHitsReadOnTwoThreadsAreWrittenAsOnOne) {
    // A real declaration file: names enough for a file split in two.
    QFile corpus(QStringLiteral(TRAMSEL_CORPUS_DIR "/02-mcc-cbw.txt"));
    // Fatal, as without the file's names the comparisons below would run over the few items of the
    // fixture and show little.
    ASSERT_TRUE(corpus.open(QIODevice::ReadOnly));
    RecordingProgress quiet;
    // The import has to bring more than 500 items. That keeps the limit of 200 used below a real
    // cut for the search that takes every declaration name, and leaves enough rows to share
    // between two threads.
    ASSERT_GT(importLibraryText(context, QStringLiteral("Corpus"), QStringLiteral("cbw"),
                                corpus.readAll(), quiet)
                  .items,
              500);
    // Writes one search into memory the way the command writes to its output. The bytes are copied
    // while the text stream still exists, so finish() has to come before the return: what is still
    // waiting in the writer or the stream at that point would be missing from the result.
    const auto written = [this](const SearchOptions& options, HitWriter::Format format,
                                std::optional<qint64> limit) {
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        QTextStream out(&bytes);
        HitWriter writer(out, format);
        streamHits(context.database(), options, limit,
                   [&writer](const StreamedHit& hit) { writer.write(hit); });
        writer.finish();
        return bytes.data();
    };
    // The word goes to the command's --format and the enum value to the writer in this process, so
    // one row drives both ways of writing.
    const struct {
        const char* format;
        HitWriter::Format as;
    } formats[] = {{"text", HitWriter::Format::Text},
                   {"tsv", HitWriter::Format::Tsv},
                   {"json", HitWriter::Format::Json}};
    // A letter of most names, equal names of two libraries, every name, a
    // type without DLLs, one that finds nothing.
    const std::pair<QString, ApiType> searches[] = {
        {QStringLiteral("b"), ApiType::Declares},
        {QStringLiteral("GetTickCount"), ApiType::Declares},
        {QString(), ApiType::Declares},
        {QString(), ApiType::Constants},
        {QStringLiteral("q*z"), ApiType::Declares}};
    // Five searches, three formats and three limits make 45 comparisons of one thread with two.
    // The 15 rounds without a limit also start the command.
    for (const auto& [text, type] : searches)
        for (const auto& format : formats)
            for (const std::optional<qint64> limit :
                 {std::optional<qint64>(), std::optional<qint64>(1), std::optional<qint64>(200)}) {
                // A limit of -1 in the trace stands for no limit.
                SCOPED_TRACE(text.toStdString() + " " + format.format + " " +
                             std::to_string(limit.value_or(-1)));
                const SearchOptions options = optionsOf(text, type);
                // Must be written before the setting is lowered below, since this is the result
                // the other one is measured against.
                const QByteArray onOne = written(options, format.as, limit);
                // With the setting at one row, even small results are read on two threads, so the
                // limits of 1 and the searches with few hits are covered too. The setting belongs
                // to this process, so the command started further down doesn't see it.
                setTwoThreadRows(1);
                const QByteArray onTwo = written(options, format.as, limit);
                // Back to a high value, or the next round would read its own reference on two
                // threads and compare the result with itself.
                setTwoThreadRows(50000);
                EXPECT_EQ(onTwo, onOne);
                // The command below is run without --limit, so its output can only be compared
                // with the round that had none.
                if (limit)
                    continue;
                // What the command itself writes.
                QStringList arguments{QStringLiteral("search"), text, QStringLiteral("--format"),
                                      QLatin1String(format.format)};
                // The searches use just two kinds, and declarations are what the command looks for
                // by default, so constants are the one case that needs the option.
                if (type == ApiType::Constants)
                    arguments << QStringLiteral("--type") << QStringLiteral("constants");
                // The exit status is left unchecked on purpose: the search for q*z has no hits,
                // and a search without hits ends with 1 although its output is right.
                EXPECT_EQ(cli(arguments).out.toUtf8(), onOne);
            }
}

TEST_F(Commands, JsonFormatHoldsEachHitWithItsTypeAndDll) {
    const QJsonArray declarations =
        parseArray(cli({QStringLiteral("search"), QStringLiteral("GetWindowRect"),
                        QStringLiteral("--format"), QStringLiteral("json")})
                       .out);
    // Fatal because the next line takes element 0, which an empty array doesn't have.
    ASSERT_EQ(declarations.size(), 1);
    const QJsonObject declaration = declarations[0].toObject();
    // The id is the one in the database, so a script can tell apart items that share a name.
    EXPECT_EQ(declaration.value(QStringLiteral("id")).toInteger(),
              hitsNamed(QStringLiteral("GetWindowRect"), win).at(0).id);
    EXPECT_EQ(declaration.value(QStringLiteral("name")).toString(),
              QStringLiteral("GetWindowRect"));
    EXPECT_EQ(declaration.value(QStringLiteral("library")).toString(), QStringLiteral("Win"));
    EXPECT_EQ(declaration.value(QStringLiteral("type")).toString(), QStringLiteral("declares"));
    EXPECT_EQ(declaration.value(QStringLiteral("dll")).toString(), QStringLiteral("user32"));
    EXPECT_EQ(declaration.value(QStringLiteral("statement")).toString(), kGetWindowRect);

    const QJsonArray types = parseArray(
        cli({QStringLiteral("search"), QStringLiteral("RECT"), QStringLiteral("--type"),
             QStringLiteral("types"), QStringLiteral("--format"), QStringLiteral("json")})
            .out);
    ASSERT_EQ(types.size(), 1);
    const QJsonObject type = types[0].toObject();
    EXPECT_EQ(type.value(QStringLiteral("type")).toString(), QStringLiteral("types"));
    // The key has to be there with the value null. A missing key would give an undefined value,
    // for which isNull() is false, so leaving the field out fails as well.
    EXPECT_TRUE(type.value(QStringLiteral("dll")).isNull());
    // The statement has LF breaks in JSON too, not the CR LF it is stored with.
    EXPECT_EQ(type.value(QStringLiteral("statement")).toString(), textBoxText(kRect));

    const CliResult none = cli({QStringLiteral("search"), QStringLiteral("nothing-like-it"),
                                QStringLiteral("--format"), QStringLiteral("json")});
    // Finding nothing is told by status 1, yet the output is still a complete JSON array. A reader
    // that parses the output needs no special case for it.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, QStringLiteral("[]\n"));
}

TEST_F(Commands, SearchRefusesWhatTheWindowRefuses) {
    // Command lines that are wrong in themselves, so they end with status 2 before a search is
    // made. The texts are parts of the message. Giving an option twice is refused even when both
    // values are equal, as the row with json twice shows.
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{QStringLiteral("x"), QStringLiteral("--type"), QStringLiteral("types"),
          QStringLiteral("--dll"), QStringLiteral("user32")},
         "--dll applies to declarations only"},
        {{QStringLiteral("x"), QStringLiteral("--type"), QStringLiteral("functions")},
         "--type takes declares, constants, types or enums"},
        {{QStringLiteral("x"), QStringLiteral("--format"), QStringLiteral("xml")},
         "--format takes text, tsv or json"},
        {{QStringLiteral("x"), QStringLiteral("y")}, "too many arguments"},
        {{QStringLiteral("x"), QStringLiteral("--bogus")}, "bogus"},
        {{QStringLiteral("x"), QStringLiteral("--library")}, "library"},
        {{QStringLiteral("x"), QStringLiteral("--type"), QStringLiteral("types"),
          QStringLiteral("--type"), QStringLiteral("enums")},
         "--type is given more than once"},
        {{QStringLiteral("x"), QStringLiteral("--format"), QStringLiteral("json"),
          QStringLiteral("--format"), QStringLiteral("json")},
         "--format is given more than once"},
        {{QStringLiteral("x"), QStringLiteral("--library"), QStringLiteral("Win"),
          QStringLiteral("--library"), QStringLiteral("Tools")},
         "--library is given more than once"},
        {{QStringLiteral("x"), QStringLiteral("--dll"), QStringLiteral("a"),
          QStringLiteral("--dll"), QStringLiteral("b")},
         "--dll is given more than once"},
        {{QStringLiteral("x"), QStringLiteral("--database"), QStringLiteral("other.mdb")},
         "--database is given more than once"},
        {{QStringLiteral("x"), QStringLiteral("--limit"), QStringLiteral("0")},
         "--limit takes a whole number from 1 up, not '0'"},
        {{QStringLiteral("x"), QStringLiteral("--limit"), QStringLiteral("ten")},
         "--limit takes a whole number"},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        // cli() already passes a --database of its own. That is why the row with a single
        // --database other.mdb counts as giving it more than once.
        const CliResult result = cli(QStringList{QStringLiteral("search")} + c.arguments);
        EXPECT_EQ(result.status, 2) << label;
        // Fatal because both lines are indexed below. One line says what is wrong and the other
        // points to the help of the command.
        ASSERT_EQ(result.errLines().size(), 2) << label << ": " << result.err.toStdString();
        EXPECT_TRUE(result.errLines()[0].contains(QString::fromUtf8(c.says)))
            << label << ": " << result.err.toStdString();
        EXPECT_EQ(result.errLines()[1], QStringLiteral("Try 'tramsel-cli search --help'."));
        EXPECT_TRUE(result.out.isEmpty()) << label;
    }
}

TEST_F(Commands, SearchFailuresSayWhatFailed) {
    // These command lines are well formed, and it is the work itself that fails: a bracket in the
    // pattern that is not closed, a name no library has, and 99, which is beyond the three IDs in
    // use. For a number the message mentions the ID as well, since it was tried as both.
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{QStringLiteral("[a")}, "'['"},
        {{QStringLiteral("Get"), QStringLiteral("--library"), QStringLiteral("Nope")},
         "No library is named 'Nope'."},
        {{QStringLiteral("Get"), QStringLiteral("--library"), QStringLiteral("99")},
         "No library is named '99' or has that ID."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_FAILS_WITH(cli(QStringList{QStringLiteral("search")} + c.arguments),
                          QString::fromUtf8(c.says));
    }
}

TEST_F(CliTest, SearchWithoutAnyLibraryFindsNothingAndSaysWhy) {
    // Uses the plain fixture, so the database exists but has no library. The message differs from
    // that of a search without hits, because here no other text would find more.
    EXPECT_FAILS_WITH(cli({QStringLiteral("search"), QStringLiteral("Get")}),
                      QStringLiteral("holds no libraries"));
    // The explanation doesn't replace the output: the JSON format still prints its empty array.
    const CliResult json = cli({QStringLiteral("search"), QStringLiteral("Get"),
                                QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, QStringLiteral("[]\n"));
}

TEST_F(CliTest, AMissingDatabaseIsNamedAndNotCreated) {
    // The folder is missing as well as the file, so the check at the end would also notice a
    // command that creates the path on its way.
    const QString missing = path(QStringLiteral("nowhere/api.mdb"));
    // Started with run() because the test needs its own --database. Through cli() the option would
    // be there twice and the command would be refused for that reason instead.
    const CliResult result =
        run(QStringLiteral(TRAMSEL_CLI),
            {QStringLiteral("libraries"), QStringLiteral("--database"), missing});
    EXPECT_FAILS_WITH(result, QDir::toNativeSeparators(missing));
    EXPECT_FALSE(QFile::exists(missing));
}

// --- export ------------------------------------------------------------------

TEST_F(Commands, ExportWritesTheLibraryAsTheLibraryManagerDoes) {
    // Without -o the library goes to standard output. It is the same text that the export in this
    // process makes, with its CR LF breaks turned into LF.
    const CliResult shown =
        cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("win")});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, textBoxText(libraryText(context, win)));
    EXPECT_FALSE(shown.out.contains(u'\r'));

    const QString byManager = path(QStringLiteral("manager.txt"));
    exportLibrary(context, win, byManager);
    const QString byCli = path(QStringLiteral("cli.txt"));
    const CliResult written = cli({QStringLiteral("export"), QStringLiteral("--library"),
                                   QStringLiteral("Win"), QStringLiteral("-o"), byCli});
    EXPECT_EQ(written.status, 0) << written.err.toStdString();
    EXPECT_TRUE(written.out.isEmpty());
    // Compares the bytes of the two files, so encoding and line breaks have to agree too, not just
    // the text.
    EXPECT_EQ(readFile(byCli), readFile(byManager));
    // Makes sure the breaks in the file are CR LF. The comparison above would also hold if both
    // files had lost them.
    EXPECT_TRUE(readFile(byCli).contains("\r\n    Left As Long\r\n"));
}

TEST_F(Commands, ExportNeedsAKnownLibraryAndAPlaceToWrite) {
    // A missing --library is an error of usage and ends with 2. The two failures below have
    // complete command lines and fail on what they name: a library that isn't there and a folder
    // that isn't there.
    const CliResult noLibrary = cli({QStringLiteral("export")});
    EXPECT_EQ(noLibrary.status, 2);
    EXPECT_TRUE(noLibrary.err.contains(QStringLiteral("--library"))) << noLibrary.err.toStdString();

    EXPECT_FAILS_WITH(
        cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Nope")}),
        QStringLiteral("No library is named 'Nope'."));

    const QString nowhere = path(QStringLiteral("missing-folder/out.txt"));
    EXPECT_FAILS_WITH(cli({QStringLiteral("export"), QStringLiteral("--library"),
                           QStringLiteral("Win"), QStringLiteral("--output"), nowhere}),
                      QStringLiteral("out.txt"));
    // The missing folder must not be created for the sake of the file.
    EXPECT_FALSE(QFile::exists(nowhere));
}

// --- module ------------------------------------------------------------------

TEST_F(Commands, ModuleHoldsTheNamedItemsAsTheWindowsExportWritesThem) {
    // The hits are gathered in the order of the names on the command line below, GetWindowRect and
    // then RECT. The command gets them in another case and must still find the same items.
    std::vector<Hit> hits = hitsNamed(QStringLiteral("GetWindowRect"), win);
    hits.push_back(hitsNamed(QStringLiteral("RECT"), win).at(0));
    const QString module = moduleFileText(buildCopyText(hits));

    const QString file = path(QStringLiteral("module.bas"));
    const CliResult written =
        cli({QStringLiteral("module"), QStringLiteral("getwindowrect"), QStringLiteral("Rect"),
             QStringLiteral("--library"), QStringLiteral("Win"), QStringLiteral("-o"), file});
    EXPECT_EQ(written.status, 0) << written.err.toStdString();
    // The file is compared as encoded bytes, while the output further down is compared as text
    // with LF breaks.
    EXPECT_EQ(readFile(file), encodeText(module));

    // No --library is needed here, as both names occur in Win alone. A name in two libraries would
    // be refused.
    const CliResult shown =
        cli({QStringLiteral("module"), QStringLiteral("GetWindowRect"), QStringLiteral("RECT")});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, textBoxText(module));
}

TEST_F(Commands, ModuleWritesCodeFor64BitWithTheTypesAndConstantsUsed) {
    // Two items are named and four come out: GetWindowRect brings RECT, and WM_SIZE brings
    // SIZE_BASE.
    const CliResult vba7 =
        cli({QStringLiteral("module"), QStringLiteral("GetWindowRect"), QStringLiteral("WM_SIZE"),
             QStringLiteral("--library"), QStringLiteral("Win"), QStringLiteral("--code"),
             QStringLiteral("vba7"), QStringLiteral("--with-used")});
    EXPECT_EQ(vba7.status, 0) << vba7.err.toStdString();
    // Types come first, then constants, then declarations, whatever the order of the arguments.
    // Among the constants the named one stands before the one it uses. In the declaration PtrSafe
    // is added and hwnd becomes LongPtr, while the result and the fields of RECT stay Long.
    EXPECT_EQ(vba7.out,
              QStringLiteral("Option Explicit\n"
                             "'BAS Module Generater by Tramsel.\n"
                             "'\n"
                             "Type RECT\n"
                             "    Left As Long\n"
                             "    Top As Long\n"
                             "End Type\n"
                             "Public Const WM_SIZE = SIZE_BASE + 1\n"
                             "Public Const SIZE_BASE = &H4\n"
                             "Declare PtrSafe Function GetWindowRect Lib \"user32\" (ByVal hwnd As "
                             "LongPtr, lpRect As RECT) As Long\n"
                             "\n"
                             "'\n"
                             "'END of Code Generater by Tramsel.\n"));

    const CliResult both =
        cli({QStringLiteral("module"), QStringLiteral("GetWindowRect"), QStringLiteral("--library"),
             QStringLiteral("1"), QStringLiteral("--code"), QStringLiteral("both")});
    EXPECT_EQ(both.status, 0) << both.err.toStdString();
    EXPECT_TRUE(
        both.out.contains(QStringLiteral("#If VBA7 Then\nDeclare PtrSafe Function GetWindowRect")));
    // The branch for older versions holds the declaration exactly as it was stored, without
    // PtrSafe and with hwnd As Long.
    EXPECT_TRUE(both.out.contains(QStringLiteral("#Else\n") + kGetWindowRect +
                                  QStringLiteral("\n#End If\n")));

    // What an item uses comes from its own library only.
    const CliResult fromTools =
        cli({QStringLiteral("module"), QStringLiteral("TABBED"), QStringLiteral("--with-used")});
    EXPECT_EQ(fromTools.status, 0);
    // TABBED uses no other item, so --with-used adds nothing and the module equals one made from
    // that single hit.
    EXPECT_EQ(fromTools.out, textBoxText(moduleFileText(
                                 buildCopyText(hitsNamed(QStringLiteral("TABBED"), tools)))));
}

// The module is what the window's Export writes of a copy list that
// gathered the same items, each with what it uses, for every code.
TEST_F(Commands, ModuleWithUsedIsTheCopyListsText) {
    // Built one name at a time, as a user would add items: the item first and right after it what
    // it uses. The list becomes GetWindowRect, RECT, WM_SIZE, SIZE_BASE.
    std::vector<Hit> copyList;
    for (const QString& name : {QStringLiteral("GetWindowRect"), QStringLiteral("WM_SIZE")}) {
        const std::vector<Hit> added = hitsNamed(name, win);
        copyList.insert(copyList.end(), added.begin(), added.end());
        // Looks up what the hits just added use, not what the whole list uses, so RECT isn't
        // gathered again in the round for WM_SIZE.
        const std::vector<Hit> used = itemsUsedBy(context.database(), added);
        copyList.insert(copyList.end(), used.begin(), used.end());
    }
    // Fatal, since with fewer than four items the used ones were not found and the comparison
    // below would no longer test them.
    ASSERT_EQ(copyList.size(), 4u);
    const std::pair<CodeFor, const char*> codes[] = {{CodeFor::AsImported, "imported"},
                                                     {CodeFor::Vba7, "vba7"},
                                                     {CodeFor::Vba7AndOlder, "both"}};
    for (const auto& [code, word] : codes) {
        SCOPED_TRACE(word);
        const CliResult module = cli({QStringLiteral("module"), QStringLiteral("GetWindowRect"),
                                      QStringLiteral("WM_SIZE"), QStringLiteral("--with-used"),
                                      QStringLiteral("--code"), QString::fromLatin1(word)});
        EXPECT_EQ(module.status, 0) << module.err.toStdString();
        // The list already holds the used items, so copyText gets AsHeld, while the command has to
        // look them up itself because of --with-used. Both ways must end in the same text for the
        // three kinds of code.
        EXPECT_EQ(module.out,
                  textBoxText(moduleFileText(
                      copyText(&context.database(), copyList, code, WithUsed::AsHeld).text)));
    }
}

TEST_F(Commands, ModuleNamesWhatItCannotFind) {
    // In the first row one of the two names is good, and the command still fails as a whole
    // instead of writing half a module. RECT exists in Win, so the last row shows that --library
    // keeps the search from falling back on another library.
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{QStringLiteral("GetWindowRect"), QStringLiteral("Nope")}, "No item is named 'Nope'."},
        {{QStringLiteral("GetTickCount")}, "'GetTickCount' is in several libraries (Win, Tools)"},
        {{QStringLiteral("RECT"), QStringLiteral("--library"), QStringLiteral("Tools")},
         "The library 'Tools' holds no item named 'RECT'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_FAILS_WITH(cli(QStringList{QStringLiteral("module")} + c.arguments),
                          QString::fromUtf8(c.says));
    }
    // A wrong word for --code is an error of usage and ends with 2, although the item itself
    // exists.
    const CliResult badCode = cli({QStringLiteral("module"), QStringLiteral("RECT"),
                                   QStringLiteral("--code"), QStringLiteral("x64")});
    EXPECT_EQ(badCode.status, 2);
    EXPECT_TRUE(badCode.err.contains(QStringLiteral("--code takes imported, vba7 or both")));
}

// --- rename, remove ----------------------------------------------------------

TEST_F(Commands, RenameAndRemoveChangeOneLibraryEach) {
    // The three commands name their library in three ways: by exact name, by the ID 3, which is
    // Empty, and in another case. They build on each other, so the checks below see the result of
    // all three.
    EXPECT_EQ(cli({QStringLiteral("rename"), QStringLiteral("Win"), QStringLiteral("Windows API")})
                  .status,
              0);
    EXPECT_EQ(cli({QStringLiteral("rename"), QStringLiteral("3"), QStringLiteral("Spare")}).status,
              0);
    EXPECT_EQ(cli({QStringLiteral("remove"), QStringLiteral("tools")}).status, 0);

    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries ORDER BY LibID")),
              (QStringList{QStringLiteral("Windows API"), QStringLiteral("Spare")}));
    // Removing a library has to take its items along. Rows left behind would point to a library
    // that no longer exists.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"), {tools})
                  .toInt(),
              0);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"), {win}).toInt(),
        6);
}

TEST_F(Commands, RenameAndRemoveThatCannotBeDoneChangeNothing) {
    // A second library named Win gets the ID 4. That makes 'win' ambiguous, and the command must
    // ask for an ID instead of removing the first match.
    addLibrary(QStringLiteral("Win"));
    // Status 1 is for commands that are complete but can't be carried out on this database, status
    // 2 for those with a missing or empty argument. A new name of one blank counts as empty.
    const struct {
        QStringList arguments;
        int status;
        const char* says;
    } cases[] = {
        {{QStringLiteral("rename"), QStringLiteral("Nope"), QStringLiteral("X")},
         1,
         "No library is named 'Nope'."},
        {{QStringLiteral("remove"), QStringLiteral("Nope")}, 1, "No library is named 'Nope'."},
        {{QStringLiteral("remove"), QStringLiteral("win")},
         1,
         "Several libraries are named 'win' (IDs 1, 4); give the ID instead."},
        {{QStringLiteral("rename"), QStringLiteral("Tools"), QStringLiteral(" ")},
         2,
         "NEW cannot be empty"},
        {{QStringLiteral("rename"), QStringLiteral("Tools")}, 2, "rename needs OLD NEW."},
        {{QStringLiteral("remove")}, 2, "remove needs NAME."},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        const CliResult result = cli(c.arguments);
        EXPECT_EQ(result.status, c.status) << label;
        // value(0) gives an empty string when nothing was written, so a silent command fails this
        // check instead of ending the test program.
        EXPECT_TRUE(result.errLines().value(0).contains(QString::fromUtf8(c.says)))
            << label << ": " << result.err.toStdString();
    }
    // The second Win is the one added above and brings no items, so the total is still 6 + 3 = 9.
    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries ORDER BY LibID")),
              (QStringList{QStringLiteral("Win"), QStringLiteral("Tools"), QStringLiteral("Empty"),
                           QStringLiteral("Win")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt(), 9);
}

// --- compact, repair, read-only ----------------------------------------------

TEST_F(Commands, CompactAndRepairKeepEveryLibrary) {
    // The listing holds IDs, names and counts, so comparing it before and after shows a library
    // that was renumbered or lost items, not only one that is gone.
    const QString before = cli({QStringLiteral("libraries")}).out;
    for (const char* command : {"compact", "repair"}) {
        const CliResult result = cli({QString::fromUtf8(command)});
        EXPECT_EQ(result.status, 0) << command << ": " << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << command;
        EXPECT_EQ(cli({QStringLiteral("libraries")}).out, before) << command;
        // An intact listing doesn't prove that the file itself is sound, so SQLite checks its
        // structure after both commands.
        EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"))
            << command;
    }
}

// A file that no longer opens (a table is gone) and holds rows no command
// takes: the repair rebuilds it, mends or leaves out those rows and says
// what it did on standard error, and the result opens.
TEST_F(CliTest, RepairRebuildsAFileThatNoLongerOpensAndSaysWhatItKept) {
    const int kept = addLibrary(
        QStringLiteral("Kept"),
        {{QStringLiteral("One"), QStringLiteral("Public Const One = 1"), ApiType::Constants, {}},
         {QStringLiteral("Two"), QStringLiteral("Public Const Two = 2"), ApiType::Constants, {}}});
    // Closed first, because the next two steps change the file directly, behind the back of the
    // open context.
    context.close();
    seedUnsoundRows(databasePath(), kept);
    sqlOnFile(databasePath(), QStringLiteral("DROP TABLE APITypes"));

    // A command other than repair must refuse the file and name the one that can mend it.
    EXPECT_FAILS_WITH(cli({QStringLiteral("libraries")}),
                      QStringLiteral("Run 'tramsel-cli repair' to rebuild it."));
    const CliResult repaired = cli({QStringLiteral("repair")});
    EXPECT_EQ(repaired.status, 0) << repaired.err.toStdString();
    EXPECT_TRUE(repaired.out.isEmpty()) << repaired.out.toStdString();
    // The whole report is one line on standard error, and standard output stays empty. The items
    // are the two stored above plus the unsound ones that the repair can keep. The three libraries
    // it counts are the three lines that the listing prints afterwards.
    EXPECT_EQ(repaired.errLines(),
              QStringList{
                  QStringLiteral("Every row of the database could be read. The repair kept 3 "
                                 "libraries and %1 items. It left out 1 damaged libraries and 1 "
                                 "items of an unknown API type. 3 texts that were not valid UTF-8 "
                                 "were read as Windows-1252. 2 items whose library was lost are "
                                 "in the library \"Recovered\". The damaged file is kept as "
                                 "'%2.damaged'.")
                      .arg(2 + unsound::itemsKept)
                      .arg(QDir::toNativeSeparators(databasePath()))});

    const CliResult listed = cli({QStringLiteral("libraries")});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out.count(u'\n'), 3) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("Recovered"))) << listed.out.toStdString();
    // Fatal because the query further down needs an open database.
    ASSERT_TRUE(context.isOpen());
    EXPECT_EQ(unsoundTextCount(databasePath()), 0);
    // No item may point to a missing type or library. The query also reads APITypes, the table
    // that was dropped, so it fails unless the repair has put that table back.
    EXPECT_EQ(scalar(QStringLiteral(
                         "SELECT count(*) FROM APIStatements WHERE APITypeID NOT IN (SELECT "
                         "APITypeID FROM APITypes) OR LibID NOT IN (SELECT LibID FROM Libraries)"))
                  .toInt(),
              0);
}

// The header lost: still a database, rebuilt; what was lost is told.
TEST_F(CliTest, RepairOfAFileWhoseHeaderIsLostSaysWhatItLost) {
    addLibrary(
        QStringLiteral("Kept"),
        {{QStringLiteral("One"), QStringLiteral("Public Const One = 1"), ApiType::Constants, {}}});
    context.close();
    // Moves everything from the write-ahead log into the main file and empties the log. Pages left
    // in the log could bring back the header that is wiped below.
    sqlOnFile(databasePath(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QByteArray bytes = readFile(databasePath());
    // An SQLite file begins with a header of 100 bytes. It is overwritten with as many zeros, so
    // the size and the rest of the file stay the same.
    bytes.replace(0, 100, QByteArray(100, '\0'));
    // The name has to be that of databasePath(), or the damage would go to a different file and
    // the repair would find a sound one.
    writeFile(QStringLiteral("api.mdb"), bytes);

    const CliResult repaired = cli({QStringLiteral("repair")});
    EXPECT_EQ(repaired.status, 0) << repaired.err.toStdString();
    // Nothing could be kept, and the repair still ends with 0: it has made a database that opens.
    // That the content is lost is told by the message alone, so its wording matters.
    EXPECT_EQ(repaired.errLines(),
              QStringList{QStringLiteral("Some of the database could not be read. The repair "
                                         "kept 0 libraries and 0 items. The damaged file is kept "
                                         "as '%1.damaged'.")
                              .arg(QDir::toNativeSeparators(databasePath()))});
    // The damaged file must be kept byte for byte, as it is the last copy of what the repair could
    // not read. The comparison stands inside EXPECT_TRUE, so a failure doesn't print the whole
    // file.
    EXPECT_TRUE(readFile(databasePath() + QStringLiteral(".damaged")) == bytes);
    EXPECT_TRUE(context.isOpen());
}

// A declaration file given as the database by mistake: refused, and
// nothing changes, beside it either.
TEST_F(CliTest, RepairRefusesAFileThatIsNoDatabase) {
    // The file gets a folder of its own, so that the listing at the end shows whatever the command
    // might leave beside it.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("mistake")));
    const QString declarations = path(QStringLiteral("mistake/win32.txt"));
    // A line of 57 bytes fifty times makes 2850 bytes. That is well over the 100 bytes of an
    // SQLite header, so the file isn't simply too short to be a database.
    const QByteArray text =
        QByteArray("Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n").repeated(50);
    {
        // The inner block closes the file, and so writes out its buffer, before the command reads
        // it.
        QFile file(declarations);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const CliResult result =
        run(QStringLiteral(TRAMSEL_CLI),
            {QStringLiteral("--database"), declarations, QStringLiteral("repair")});
    EXPECT_FAILS_WITH(result, QStringLiteral("The file '%1' is not a database file, so it was not "
                                             "repaired. Nothing was changed.")
                                  .arg(QDir::toNativeSeparators(declarations)));
    EXPECT_EQ(readFile(declarations), text);
    // Hidden and system entries are included, so a temporary or backup file can't escape the check
    // by its attributes.
    EXPECT_EQ(QDir(path(QStringLiteral("mistake")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("win32.txt")});
}

TEST_F(Commands, AReadOnlyDatabaseIsSearchedButNeverChanged) {
    // Brings the content of the write-ahead log into the main file while it can still be written,
    // so that the data to be searched is in the file that becomes read-only.
    context.database().Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // A valid file to import, so that the import below can fail on the database and not on its
    // input.
    const QString declarations =
        writeFile(QStringLiteral("more.txt"), "Declare Sub Beep Lib \"k32\" ()\n");
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    const CliResult search = cli({QStringLiteral("search"), QStringLiteral("Get")});
    EXPECT_EQ(search.status, 0) << search.err.toStdString();
    EXPECT_EQ(search.out.count(u'\n'), 3);
    // The commands that write, with arguments that would work on a writable database. Compact and
    // repair belong to them even though they leave the libraries as they are.
    for (const QStringList& change :
         {QStringList{QStringLiteral("rename"), QStringLiteral("Win"), QStringLiteral("X")},
          QStringList{QStringLiteral("remove"), QStringLiteral("Win")},
          QStringList{QStringLiteral("compact")}, QStringList{QStringLiteral("repair")},
          QStringList{QStringLiteral("import"), declarations}}) {
        SCOPED_TRACE(change.join(u' ').toStdString());
        EXPECT_FAILS_WITH(cli(change), QStringLiteral("read-only"));
    }
    EXPECT_EQ(
        column(QStringLiteral("SELECT Library FROM Libraries ORDER BY LibID")),
        (QStringList{QStringLiteral("Win"), QStringLiteral("Tools"), QStringLiteral("Empty")}));
    // Gives back the right to write, since on Windows a read-only file can't be deleted when the
    // test folder is cleaned up.
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
}

// --- import ------------------------------------------------------------------

TEST_F(CliTest, ImportStoresEachFileAsALibraryNamedAfterIt) {
    const QString first =
        writeFile(QStringLiteral("first.txt"), "Declare Sub Beep Lib \"k32\" ()\r\n"
                                               "Public Const ONE = 1\r\n");
    // Only the last suffix is dropped for the name of the library, so second.api.bas becomes
    // second.api.
    const QString second =
        writeFile(QStringLiteral("second.api.bas"), "Type P\r\n  x As Long\r\nEnd Type\r\n");

    const CliResult both = cli({QStringLiteral("import"), first, second});
    EXPECT_EQ(both.status, 0) << both.err.toStdString();
    // A line holds the new ID, the name and the number of items. The IDs follow the order of the
    // files on the command line.
    EXPECT_EQ(both.out, QStringLiteral("1\tfirst\t2\n2\tsecond.api\t1\n"));
    // Importing the same file again is allowed and makes another library, here with the name given
    // by --name.
    const CliResult named = cli(
        {QStringLiteral("import"), first, QStringLiteral("--name"), QStringLiteral("My library")});
    EXPECT_EQ(named.out, QStringLiteral("3\tMy library\t2\n"));

    // Sorted by name without regard to case: 'My library' stands between 'first' and 'second.api',
    // while a comparison by character code would put the capital M first.
    EXPECT_EQ(cli({QStringLiteral("libraries")}).out,
              QStringLiteral("1\tfirst\t1\t1\t0\t0\n"
                             "3\tMy library\t1\t1\t0\t0\n"
                             "2\tsecond.api\t0\t0\t1\t0\n"));
}

TEST_F(CliTest, ImportOfSeveralFilesStoresAllOrNothing) {
    // The good files come before the bad one in the rows below. An import that stored file by file
    // would have saved them by the time it fails, and the counts at the end of the loop would show
    // it.
    const QString good = writeFile(QStringLiteral("good.txt"), "Declare Sub Beep Lib \"k32\" ()\n");
    const QString good2 =
        writeFile(QStringLiteral("good2.txt"), "Declare Sub Beep Lib \"k32\" ()\n");
    // The block has no End Type, so the file can be read but not taken apart into items.
    const QString unclosed = writeFile(QStringLiteral("unclosed.txt"), "Type P\n  x As Long\n");
    // The length is given because the text holds a zero byte and would otherwise end there. Twelve
    // bytes come before it, then the zero and a last line break, 14 in all.
    const QString binary =
        writeFile(QStringLiteral("binary.txt"), QByteArray("Const A = 1\n\0\n", 14));
    const struct {
        QStringList files;
        int status;
        QString says;
    } cases[] = {
        {{good, path(QStringLiteral("missing.txt"))},
         1,
         QDir::toNativeSeparators(path(QStringLiteral("missing.txt")))},
        {{good, unclosed}, 1, QStringLiteral("unclosed")},
        {{good, good2, binary}, 1, QStringLiteral("NUL")},
        {{good, good, QStringLiteral("--name"), QStringLiteral("One")},
         2,
         QStringLiteral("--name names one library")},
        {{good, QStringLiteral("--name"), QStringLiteral("")},
         2,
         QStringLiteral("--name cannot be empty")},
        {{}, 2, QStringLiteral("import needs FILE...")},
    };
    for (const auto& c : cases) {
        const std::string label = c.files.join(u' ').toStdString();
        const CliResult result = cli(QStringList{QStringLiteral("import")} + c.files);
        EXPECT_EQ(result.status, c.status) << label;
        EXPECT_TRUE(result.errLines().value(0).contains(c.says))
            << label << ": " << result.err.toStdString();
        // No line may be printed for a file that was fine in itself, since its library isn't
        // stored either.
        EXPECT_TRUE(result.out.isEmpty()) << label;
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Libraries")).toInt(), 0) << label;
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt(), 0) << label;
    }
}

TEST_F(CliTest, ImportRefusesAFileOverOneGibAtOnceWithItsSize) {
    const QString good = writeFile(QStringLiteral("good.txt"), "Declare Sub Beep Lib \"k32\" ()\n");
    const QString huge = path(QStringLiteral("huge.txt"));
    // One byte over the limit: 1073741824 + 1 = 1073741825. A file of exactly 1 GiB would not test
    // the refusal.
    constexpr qint64 size = (qint64(1) << 30) + 1;
    {
        // Sparse: no disk is used.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Some file systems can't make a file of this size. The test is then skipped, as nothing
        // about the command has been shown.
        if (!f.resize(size))
            GTEST_SKIP() << "no sparse file of 1 GiB here: " << f.errorString().toStdString();
    }
    const CliResult result = cli({QStringLiteral("import"), good, huge});
    // The message gives the exact size in bytes, 1073741825, written without separators.
    EXPECT_FAILS_WITH(result, QString::number(size) + QStringLiteral(" bytes"));
    EXPECT_TRUE(result.err.contains(QDir::toNativeSeparators(huge))) << result.err.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Libraries")).toInt(), 0);
}

// --- help, version, usage ----------------------------------------------------

TEST_F(CliTest, HelpShowsEveryCommandAndEachCommandsOwnOptions) {
    const QStringList commands{
        QStringLiteral("libraries"), QStringLiteral("import"),  QStringLiteral("search"),
        QStringLiteral("export"),    QStringLiteral("module"),  QStringLiteral("rename"),
        QStringLiteral("remove"),    QStringLiteral("compact"), QStringLiteral("repair")};
    const CliResult overview = cli({QStringLiteral("--help")});
    EXPECT_EQ(overview.status, 0);
    EXPECT_EQ(cli({QStringLiteral("help")}).out, overview.out);
    for (const QString& command : commands) {
        // Looks for the name at the start of an indented line and followed by a blank, so a
        // mention in the middle of a sentence doesn't count as an entry.
        EXPECT_TRUE(overview.out.contains(QStringLiteral("\n  ") + command + u' '))
            << command.toStdString();
        const CliResult help = cli({QStringLiteral("help"), command});
        EXPECT_EQ(help.status, 0) << command.toStdString();
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tramsel-cli [options] ") + command))
            << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--database <PATH>")))
            << command.toStdString();
        // Both ways of asking for the help of a command must print the same text.
        EXPECT_EQ(cli({command, QStringLiteral("--help")}).out, help.out) << command.toStdString();
    }
    EXPECT_TRUE(cli({QStringLiteral("help"), QStringLiteral("search")})
                    .out.contains(QStringLiteral("--format <FORMAT>")));

    const CliResult version = cli({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    // The whole output is one line with a number of two parts. A third part, or text after the
    // line, would not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tramsel-cli \\d+\\.\\d+\n$"))
                    .match(version.out)
                    .hasMatch())
        << version.out.toStdString();
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndPointToTheHelp) {
    // The third field is the help that the second line points to. Where the mistake comes before a
    // command is recognised, or concerns help itself, it is the general help, otherwise that of
    // the command. The row for export shows that -o and --output count as the same option.
    const struct {
        QStringList arguments;
        const char* says;
        const char* help;
    } cases[] = {
        {{}, "no command given.", "Try 'tramsel-cli --help'."},
        {{QStringLiteral("frobnicate")},
         "unknown command 'frobnicate'.",
         "Try 'tramsel-cli --help'."},
        {{QStringLiteral("help"), QStringLiteral("frobnicate")},
         "unknown command 'frobnicate'.",
         "Try 'tramsel-cli --help'."},
        {{QStringLiteral("help"), QStringLiteral("search"), QStringLiteral("import")},
         "help takes one command.",
         "Try 'tramsel-cli --help'."},
        {{QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("a"),
          QStringLiteral("-o"), QStringLiteral("x"), QStringLiteral("--output"),
          QStringLiteral("y")},
         "--output is given more than once.",
         "Try 'tramsel-cli export --help'."},
        {{QStringLiteral("--bogus"), QStringLiteral("libraries")},
         "bogus",
         "Try 'tramsel-cli --help'."},
        {{QStringLiteral("libraries"), QStringLiteral("extra")},
         "too many arguments for libraries.",
         "Try 'tramsel-cli libraries --help'."},
        {{QStringLiteral("compact"), QStringLiteral("--name"), QStringLiteral("x")},
         "name",
         "Try 'tramsel-cli compact --help'."},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        const CliResult result = cli(c.arguments);
        EXPECT_EQ(result.status, 2) << label;
        // This check may fail without stopping the test, because the lines are read with value(),
        // which gives an empty string for a line that isn't there.
        EXPECT_EQ(result.errLines().size(), 2) << label << ": " << result.err.toStdString();
        EXPECT_TRUE(result.errLines().value(0).startsWith(QStringLiteral("tramsel-cli: ")))
            << label;
        EXPECT_TRUE(result.errLines().value(0).contains(QString::fromUtf8(c.says)))
            << label << ": " << result.err.toStdString();
        EXPECT_EQ(result.errLines().value(1), QString::fromUtf8(c.help)) << label;
    }
}

TEST_F(Commands, TheDatabaseOptionMayFollowTheCommand) {
    // run() is used so that --database can stand last. In the other tests that call run() with it
    // before the command, it is read as a general option, and both places must work.
    const CliResult result =
        run(QStringLiteral(TRAMSEL_CLI),
            {QStringLiteral("search"), QStringLiteral("RECT"), QStringLiteral("--type"),
             QStringLiteral("types"), QStringLiteral("--database"), databasePath()});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, textBoxText(kRect) + u'\n');
}

} // namespace

// Another program (this test) holds the database: compact and repair touch
// nothing and say why.
TEST_F(Commands, CompactAndRepairRefusedWhileAnotherProgramHasTheDatabase) {
    // Joins the library's ID and the name into one string per item, such as '1 RECT', so an item
    // that moved to another library is noticed as well.
    const QString items = QStringLiteral("SELECT LibID || ' ' || DisplayName FROM APIStatements");
    const QStringList before = column(items);
    for (const char* command : {"compact", "repair"}) {
        // run() leaves this test's own connection open during the command, which is what makes it
        // refuse. The same two commands succeed through cli() in CompactAndRepairKeepEveryLibrary.
        const CliResult result =
            run(QStringLiteral(TRAMSEL_CLI),
                {QStringLiteral("--database"), databasePath(), QString::fromLatin1(command)});
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.errLines().value(0),
                  QStringLiteral("tramsel-cli: The database is open in another Tramsel program. "
                                 "Close it and try again."))
            << command;
    }
    EXPECT_EQ(column(items), before);
    // A repair that runs keeps the old file under this name, so its absence shows that the command
    // stopped before it began.
    EXPECT_FALSE(QFileInfo::exists(databasePath() + QStringLiteral(".damaged")));
}

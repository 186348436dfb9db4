// tramsel-cli run as a process: each command, its output and its exit status.
#include "cli/CliFixture.h"
#include "database/Libraries.h"
#include "platform/TextFile.h"
#include "search/CodeFor64.h"
#include "search/CopyText.h"
#include "search/ItemDetails.h"
#include "search/Search.h"
#include "support/RawSqlite.h"
#include "support/UnsoundRows.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString kGetWindowRect = QStringLiteral(
    "Declare Function GetWindowRect Lib \"user32\" (ByVal hwnd As Long, lpRect As RECT) As Long");
const QString kRect =
    QStringLiteral("Type RECT\r\n    Left As Long\r\n    Top As Long\r\nEnd Type");

// Two libraries sharing a name of an item, and one without items.
class Commands : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        win = addLibrary(
            "Win", {{"GetWindowRect", kGetWindowRect, ApiType::Declares, "user32"},
                    {"GetTickCount", "Declare Function GetTickCount Lib \"kernel32\" () As Long",
                     ApiType::Declares, "kernel32"},
                    {"RECT", kRect, ApiType::Types, {}},
                    {"SIZE_BASE", "Public Const SIZE_BASE = &H4", ApiType::Constants, {}},
                    {"WM_SIZE", "Public Const WM_SIZE = SIZE_BASE + 1", ApiType::Constants, {}},
                    {"Colour", "Enum Colour\r\n    Red\r\nEnd Enum", ApiType::Enums, {}}});
        tools = addLibrary(
            "Tools", {{"GetTickCount", "Declare Function GetTickCount Lib \"k32\" () As Long",
                       ApiType::Declares, "k32"},
                      {"PathOf",
                       "Declare Function PathOf Lib \"p.dll\" Alias \"C:\\dir\\PathOf\" () As Long",
                       ApiType::Declares, "p.dll"},
                      {"TABBED", "Public Const TABBED = 1\t' a tab", ApiType::Constants, {}}});
        addLibrary("Empty");
    }

    std::vector<Hit> hitsNamed(const QString& name, int libId) {
        return itemsNamed(context.database(), name, libId);
    }

    int win = 0, tools = 0;
};

QJsonArray parseArray(const QString& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(document.isArray());
    return document.array();
}

std::vector<qint64> idsOf(const QJsonArray& array) {
    std::vector<qint64> ids;
    for (const QJsonValue& value : array)
        ids.push_back(value.toObject().value("id").toInteger());
    return ids;
}

std::vector<qint64> idsOf(const std::vector<Hit>& hits) {
    std::vector<qint64> ids;
    for (const Hit& hit : hits)
        ids.push_back(hit.id);
    return ids;
}

SearchOptions optionsOf(const QString& text, ApiType apiType = ApiType::Declares) {
    SearchOptions options;
    options.text = text;
    options.apiType = apiType;
    return options;
}

// --- libraries ---------------------------------------------------------------

TEST_F(Commands, LibrariesListsIdNameAndTheCountOfEachKindByName) {
    const CliResult result = cli({"libraries"});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "3\tEmpty\t0\t0\t0\t0\n"
                          "2\tTools\t2\t1\t0\t0\n"
                          "1\tWin\t2\t2\t1\t1\n");
    EXPECT_TRUE(result.err.isEmpty());
}

// --- search ------------------------------------------------------------------

TEST_F(Commands, SearchOptionsFindWhatTheWindowsSearchFinds) {
    const struct {
        QStringList arguments;
        SearchOptions options;
        size_t hits;
    } cases[] = {
        {{"Get"}, optionsOf("Get"), 3},
        {{"gettick", "--start"},
         [] {
             SearchOptions o = optionsOf("gettick");
             o.match = SearchMatch::StartOfWord;
             return o;
         }(),
         2},
        {{"kernel32", "--full"},
         [] {
             SearchOptions o = optionsOf("kernel32");
             o.column = SearchColumn::Statement;
             return o;
         }(),
         1},
        {{"Get", "--library", "tools"},
         [&] {
             SearchOptions o = optionsOf("Get");
             o.libraryId = tools;
             return o;
         }(),
         1},
        {{"Get", "--library", "1"},
         [&] {
             SearchOptions o = optionsOf("Get");
             o.libraryId = win;
             return o;
         }(),
         2},
        {{"", "--dll", "user32"},
         [] {
             SearchOptions o = optionsOf("");
             o.dll = QStringLiteral("user32");
             return o;
         }(),
         1},
        {{"Get", "--dll", "ALL", "--library", "Win"},
         [&] {
             SearchOptions o = optionsOf("Get");
             o.libraryId = win;
             return o;
         }(),
         2},
        {{"size", "--type", "constants"}, optionsOf("size", ApiType::Constants), 2},
        {{"*", "--type", "enums"}, optionsOf("*", ApiType::Enums), 1},
        {{"[!g]*", "--start"},
         [] {
             SearchOptions o = optionsOf("[!g]*");
             o.match = SearchMatch::StartOfWord;
             return o;
         }(),
         1},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(' ').toStdString();
        const std::vector<Hit> expected = findHits(context.database(), c.options);
        EXPECT_EQ(expected.size(), c.hits) << label;
        const CliResult result =
            cli(QStringList{"search"} + c.arguments + QStringList{"--format", "json"});
        EXPECT_EQ(result.status, 0) << label << ": " << result.err.toStdString();
        EXPECT_EQ(idsOf(parseArray(result.out)), idsOf(expected)) << label;
    }
}

TEST_F(Commands, TextFormatPrintsStatementsWithLfLineBreaks) {
    const CliResult types = cli({"search", "RECT", "--type", "types"});
    EXPECT_EQ(types.status, 0);
    EXPECT_EQ(types.out, "Type RECT\n    Left As Long\n    Top As Long\nEnd Type\n");

    const CliResult declarations = cli({"search", "Get", "--library", "Win", "--format", "text"});
    EXPECT_EQ(declarations.out, "Declare Function GetTickCount Lib \"kernel32\" () As Long\n" +
                                    kGetWindowRect + "\n");
}

TEST_F(Commands, TsvFormatEscapesTabsBackslashesAndLineBreaks) {
    const struct {
        QStringList arguments;
        QString out;
    } cases[] = {
        {{"TABBED", "--type", "constants"}, "TABBED\tTools\t\tPublic Const TABBED = 1\\t' a tab\n"},
        {{"RECT", "--type", "types"},
         "RECT\tWin\t\tType RECT\\n    Left As Long\\n    Top As Long\\nEnd Type\n"},
        {{"PathOf"},
         "PathOf\tTools\tp\tDeclare Function PathOf Lib \"p.dll\" Alias "
         "\"C:\\\\dir\\\\PathOf\" () As Long\n"},
    };
    for (const auto& c : cases) {
        const CliResult result =
            cli(QStringList{"search"} + c.arguments + QStringList{"--format", "tsv"});
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, c.out);
    }
}

TEST_F(Commands, JsonFormatHoldsEachHitWithItsTypeAndDll) {
    const QJsonArray declarations =
        parseArray(cli({"search", "GetWindowRect", "--format", "json"}).out);
    ASSERT_EQ(declarations.size(), 1);
    const QJsonObject declaration = declarations[0].toObject();
    EXPECT_EQ(declaration.value("id").toInteger(), hitsNamed("GetWindowRect", win).at(0).id);
    EXPECT_EQ(declaration.value("name").toString(), "GetWindowRect");
    EXPECT_EQ(declaration.value("library").toString(), "Win");
    EXPECT_EQ(declaration.value("type").toString(), "declares");
    EXPECT_EQ(declaration.value("dll").toString(), "user32");
    EXPECT_EQ(declaration.value("statement").toString(), kGetWindowRect);

    const QJsonArray types =
        parseArray(cli({"search", "RECT", "--type", "types", "--format", "json"}).out);
    ASSERT_EQ(types.size(), 1);
    const QJsonObject type = types[0].toObject();
    EXPECT_EQ(type.value("type").toString(), "types");
    EXPECT_TRUE(type.value("dll").isNull());
    EXPECT_EQ(type.value("statement").toString(), TextBoxText(kRect));

    const CliResult none = cli({"search", "nothing-like-it", "--format", "json"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "[]\n");
}

TEST_F(Commands, SearchRefusesWhatTheWindowRefuses) {
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"x", "--type", "types", "--dll", "user32"}, "--dll applies to declarations only"},
        {{"x", "--type", "functions"}, "--type takes declares, constants, types or enums"},
        {{"x", "--format", "xml"}, "--format takes text, tsv or json"},
        {{"x", "y"}, "too many arguments"},
        {{"x", "--bogus"}, "bogus"},
        {{"x", "--library"}, "library"},
        {{"x", "--type", "types", "--type", "enums"}, "--type is given more than once"},
        {{"x", "--format", "json", "--format", "json"}, "--format is given more than once"},
        {{"x", "--library", "Win", "--library", "Tools"}, "--library is given more than once"},
        {{"x", "--dll", "a", "--dll", "b"}, "--dll is given more than once"},
        {{"x", "--database", "other.mdb"}, "--database is given more than once"},
        {{"x", "--limit", "0"}, "--limit takes a whole number from 1 up, not '0'"},
        {{"x", "--limit", "ten"}, "--limit takes a whole number"},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(' ').toStdString();
        const CliResult result = cli(QStringList{"search"} + c.arguments);
        EXPECT_EQ(result.status, 2) << label;
        ASSERT_EQ(result.errLines().size(), 2) << label << ": " << result.err.toStdString();
        EXPECT_TRUE(result.errLines()[0].contains(c.says))
            << label << ": " << result.err.toStdString();
        EXPECT_EQ(result.errLines()[1], "Try 'tramsel-cli search --help'.");
        EXPECT_TRUE(result.out.isEmpty()) << label;
    }
}

TEST_F(Commands, SearchFailuresSayWhatFailed) {
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"[a"}, "'['"},
        {{"Get", "--library", "Nope"}, "No library is named 'Nope'."},
        {{"Get", "--library", "99"}, "No library is named '99' or has that ID."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_FAILS_WITH(cli(QStringList{"search"} + c.arguments), c.says);
    }
}

TEST_F(CliTest, SearchWithoutAnyLibraryFindsNothingAndSaysWhy) {
    EXPECT_FAILS_WITH(cli({"search", "Get"}), "holds no libraries");
    const CliResult json = cli({"search", "Get", "--format", "json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, "[]\n");
}

TEST_F(CliTest, AMissingDatabaseIsNamedAndNotCreated) {
    const QString missing = path("nowhere/api.mdb");
    const CliResult result = run(TRAMSEL_CLI, {"libraries", "--database", missing});
    EXPECT_FAILS_WITH(result, QDir::toNativeSeparators(missing));
    EXPECT_FALSE(QFile::exists(missing));
}

// --- export ------------------------------------------------------------------

TEST_F(Commands, ExportWritesTheLibraryAsTheLibraryManagerDoes) {
    const CliResult shown = cli({"export", "--library", "win"});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, TextBoxText(libraryText(context, win)));
    EXPECT_FALSE(shown.out.contains(u'\r'));

    const QString byManager = path("manager.txt");
    exportLibrary(context, win, byManager);
    const QString byCli = path("cli.txt");
    const CliResult written = cli({"export", "--library", "Win", "-o", byCli});
    EXPECT_EQ(written.status, 0) << written.err.toStdString();
    EXPECT_TRUE(written.out.isEmpty());
    EXPECT_EQ(readFile(byCli), readFile(byManager));
    EXPECT_TRUE(readFile(byCli).contains("\r\n    Left As Long\r\n"));
}

TEST_F(Commands, ExportNeedsAKnownLibraryAndAPlaceToWrite) {
    const CliResult noLibrary = cli({"export"});
    EXPECT_EQ(noLibrary.status, 2);
    EXPECT_TRUE(noLibrary.err.contains("--library")) << noLibrary.err.toStdString();

    EXPECT_FAILS_WITH(cli({"export", "--library", "Nope"}), "No library is named 'Nope'.");

    const QString nowhere = path("missing-folder/out.txt");
    EXPECT_FAILS_WITH(cli({"export", "--library", "Win", "--output", nowhere}), "out.txt");
    EXPECT_FALSE(QFile::exists(nowhere));
}

// --- module ------------------------------------------------------------------

TEST_F(Commands, ModuleHoldsTheNamedItemsAsTheWindowsExportWritesThem) {
    std::vector<Hit> hits = hitsNamed("GetWindowRect", win);
    hits.push_back(hitsNamed("RECT", win).at(0));
    const QString module = ModuleFileText(CopyText(hits));

    const QString file = path("module.bas");
    const CliResult written =
        cli({"module", "getwindowrect", "Rect", "--library", "Win", "-o", file});
    EXPECT_EQ(written.status, 0) << written.err.toStdString();
    EXPECT_EQ(readFile(file), EncodeText(module));

    const CliResult shown = cli({"module", "GetWindowRect", "RECT"});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, TextBoxText(module));
}

TEST_F(Commands, ModuleWritesCodeFor64BitWithTheTypesAndConstantsUsed) {
    const CliResult vba7 = cli({"module", "GetWindowRect", "WM_SIZE", "--library", "Win", "--code",
                                "vba7", "--with-used"});
    EXPECT_EQ(vba7.status, 0) << vba7.err.toStdString();
    EXPECT_EQ(vba7.out, "Option Explicit\n"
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
                        "'END of Code Generater by Tramsel.\n");

    const CliResult both = cli({"module", "GetWindowRect", "--library", "1", "--code", "both"});
    EXPECT_EQ(both.status, 0) << both.err.toStdString();
    EXPECT_TRUE(both.out.contains("#If VBA7 Then\nDeclare PtrSafe Function GetWindowRect"));
    EXPECT_TRUE(both.out.contains("#Else\n" + kGetWindowRect + "\n#End If\n"));

    // What an item uses comes from its own library only.
    const CliResult fromTools = cli({"module", "TABBED", "--with-used"});
    EXPECT_EQ(fromTools.status, 0);
    EXPECT_EQ(fromTools.out, TextBoxText(ModuleFileText(CopyText(hitsNamed("TABBED", tools)))));
}

TEST_F(Commands, ModuleNamesWhatItCannotFind) {
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"GetWindowRect", "Nope"}, "No item is named 'Nope'."},
        {{"GetTickCount"}, "'GetTickCount' is in several libraries (Win, Tools)"},
        {{"RECT", "--library", "Tools"}, "The library 'Tools' holds no item named 'RECT'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_FAILS_WITH(cli(QStringList{"module"} + c.arguments), c.says);
    }
    const CliResult badCode = cli({"module", "RECT", "--code", "x64"});
    EXPECT_EQ(badCode.status, 2);
    EXPECT_TRUE(badCode.err.contains("--code takes imported, vba7 or both"));
}

// --- rename, remove ----------------------------------------------------------

TEST_F(Commands, RenameAndRemoveChangeOneLibraryEach) {
    EXPECT_EQ(cli({"rename", "Win", "Windows API"}).status, 0);
    EXPECT_EQ(cli({"rename", "3", "Spare"}).status, 0);
    EXPECT_EQ(cli({"remove", "tools"}).status, 0);

    EXPECT_EQ(column("SELECT Library FROM Libraries ORDER BY LibID"),
              (QStringList{"Windows API", "Spare"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM APIStatements WHERE LibID = ?", {tools}).toInt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM APIStatements WHERE LibID = ?", {win}).toInt(), 6);
}

TEST_F(Commands, RenameAndRemoveThatCannotBeDoneChangeNothing) {
    addLibrary("Win");
    const struct {
        QStringList arguments;
        int status;
        const char* says;
    } cases[] = {
        {{"rename", "Nope", "X"}, 1, "No library is named 'Nope'."},
        {{"remove", "Nope"}, 1, "No library is named 'Nope'."},
        {{"remove", "win"},
         1,
         "Several libraries are named 'win' (IDs 1, 4); give the ID instead."},
        {{"rename", "Tools", " "}, 2, "NEW cannot be empty"},
        {{"rename", "Tools"}, 2, "rename needs OLD NEW."},
        {{"remove"}, 2, "remove needs NAME."},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(' ').toStdString();
        const CliResult result = cli(c.arguments);
        EXPECT_EQ(result.status, c.status) << label;
        EXPECT_TRUE(result.errLines().value(0).contains(c.says))
            << label << ": " << result.err.toStdString();
    }
    EXPECT_EQ(column("SELECT Library FROM Libraries ORDER BY LibID"),
              (QStringList{"Win", "Tools", "Empty", "Win"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM APIStatements").toInt(), 9);
}

// --- compact, repair, read-only ----------------------------------------------

TEST_F(Commands, CompactAndRepairKeepEveryLibrary) {
    const QString before = cli({"libraries"}).out;
    for (const char* command : {"compact", "repair"}) {
        const CliResult result = cli({command});
        EXPECT_EQ(result.status, 0) << command << ": " << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << command;
        EXPECT_EQ(cli({"libraries"}).out, before) << command;
        EXPECT_EQ(scalar("PRAGMA integrity_check").toString(), "ok") << command;
    }
}

// A file that no longer opens (a table is gone) and holds rows no command
// takes: the repair rebuilds it, mends or leaves out those rows and says
// what it did on standard error, and the result opens.
TEST_F(CliTest, RepairRebuildsAFileThatNoLongerOpensAndSaysWhatItKept) {
    const int kept = addLibrary("Kept", {{"One", "Public Const One = 1", ApiType::Constants, {}},
                                         {"Two", "Public Const Two = 2", ApiType::Constants, {}}});
    context.close();
    seedUnsoundRows(databasePath(), kept);
    sqlOnFile(databasePath(), "DROP TABLE APITypes");

    EXPECT_FAILS_WITH(cli({"libraries"}), "Run 'tramsel-cli repair' to rebuild it.");
    const CliResult repaired = cli({"repair"});
    EXPECT_EQ(repaired.status, 0) << repaired.err.toStdString();
    EXPECT_TRUE(repaired.out.isEmpty()) << repaired.out.toStdString();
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

    const CliResult listed = cli({"libraries"});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out.count(u'\n'), 3) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("Recovered"))) << listed.out.toStdString();
    ASSERT_TRUE(context.isOpen());
    EXPECT_EQ(unsoundTextCount(databasePath()), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM APIStatements WHERE APITypeID NOT IN (SELECT "
                     "APITypeID FROM APITypes) OR LibID NOT IN (SELECT LibID FROM Libraries)")
                  .toInt(),
              0);
}

// The header lost: still a database, rebuilt; what was lost is told.
TEST_F(CliTest, RepairOfAFileWhoseHeaderIsLostSaysWhatItLost) {
    addLibrary("Kept", {{"One", "Public Const One = 1", ApiType::Constants, {}}});
    context.close();
    sqlOnFile(databasePath(), "PRAGMA wal_checkpoint(TRUNCATE)");
    QByteArray bytes = readFile(databasePath());
    bytes.replace(0, 100, QByteArray(100, '\0'));
    writeFile(QStringLiteral("api.mdb"), bytes);

    const CliResult repaired = cli({"repair"});
    EXPECT_EQ(repaired.status, 0) << repaired.err.toStdString();
    EXPECT_EQ(repaired.errLines(),
              QStringList{QStringLiteral("Some of the database could not be read. The repair "
                                         "kept 0 libraries and 0 items. The damaged file is kept "
                                         "as '%1.damaged'.")
                              .arg(QDir::toNativeSeparators(databasePath()))});
    EXPECT_TRUE(readFile(databasePath() + ".damaged") == bytes);
    EXPECT_TRUE(context.isOpen());
}

// A declaration file given as the database by mistake: refused, and
// nothing changes, beside it either.
TEST_F(CliTest, RepairRefusesAFileThatIsNoDatabase) {
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("mistake")));
    const QString declarations = path(QStringLiteral("mistake/win32.txt"));
    const QByteArray text =
        QByteArray("Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n").repeated(50);
    {
        QFile file(declarations);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const CliResult result =
        run(QStringLiteral(TRAMSEL_CLI), {QStringLiteral("--database"), declarations, "repair"});
    EXPECT_FAILS_WITH(result, QStringLiteral("The file '%1' is not a database file, so it was not "
                                             "repaired. Nothing was changed.")
                                  .arg(QDir::toNativeSeparators(declarations)));
    EXPECT_EQ(readFile(declarations), text);
    EXPECT_EQ(QDir(path(QStringLiteral("mistake")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"win32.txt"});
}

TEST_F(Commands, AReadOnlyDatabaseIsSearchedButNeverChanged) {
    context.database().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    const QString declarations = writeFile("more.txt", "Declare Sub Beep Lib \"k32\" ()\n");
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    const CliResult search = cli({"search", "Get"});
    EXPECT_EQ(search.status, 0) << search.err.toStdString();
    EXPECT_EQ(search.out.count(u'\n'), 3);
    for (const QStringList& change :
         {QStringList{"rename", "Win", "X"}, QStringList{"remove", "Win"}, QStringList{"compact"},
          QStringList{"repair"}, QStringList{"import", declarations}}) {
        SCOPED_TRACE(change.join(' ').toStdString());
        EXPECT_FAILS_WITH(cli(change), "read-only");
    }
    EXPECT_EQ(column("SELECT Library FROM Libraries ORDER BY LibID"),
              (QStringList{"Win", "Tools", "Empty"}));
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
}

// --- import ------------------------------------------------------------------

TEST_F(CliTest, ImportStoresEachFileAsALibraryNamedAfterIt) {
    const QString first = writeFile("first.txt", "Declare Sub Beep Lib \"k32\" ()\r\n"
                                                 "Public Const ONE = 1\r\n");
    const QString second = writeFile("second.api.bas", "Type P\r\n  x As Long\r\nEnd Type\r\n");

    const CliResult both = cli({"import", first, second});
    EXPECT_EQ(both.status, 0) << both.err.toStdString();
    EXPECT_EQ(both.out, "1\tfirst\t2\n2\tsecond.api\t1\n");
    const CliResult named = cli({"import", first, "--name", "My library"});
    EXPECT_EQ(named.out, "3\tMy library\t2\n");

    EXPECT_EQ(cli({"libraries"}).out, "1\tfirst\t1\t1\t0\t0\n"
                                      "3\tMy library\t1\t1\t0\t0\n"
                                      "2\tsecond.api\t0\t0\t1\t0\n");
}

TEST_F(CliTest, ImportOfSeveralFilesStoresAllOrNothing) {
    const QString good = writeFile("good.txt", "Declare Sub Beep Lib \"k32\" ()\n");
    const QString good2 = writeFile("good2.txt", "Declare Sub Beep Lib \"k32\" ()\n");
    const QString unclosed = writeFile("unclosed.txt", "Type P\n  x As Long\n");
    const QString binary = writeFile("binary.txt", QByteArray("Const A = 1\n\0\n", 14));
    const struct {
        QStringList files;
        int status;
        QString says;
    } cases[] = {
        {{good, path("missing.txt")}, 1, QDir::toNativeSeparators(path("missing.txt"))},
        {{good, unclosed}, 1, "unclosed"},
        {{good, good2, binary}, 1, "NUL"},
        {{good, good, "--name", "One"}, 2, "--name names one library"},
        {{good, "--name", ""}, 2, "--name cannot be empty"},
        {{}, 2, "import needs FILE..."},
    };
    for (const auto& c : cases) {
        const std::string label = c.files.join(' ').toStdString();
        const CliResult result = cli(QStringList{"import"} + c.files);
        EXPECT_EQ(result.status, c.status) << label;
        EXPECT_TRUE(result.errLines().value(0).contains(c.says))
            << label << ": " << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << label;
        EXPECT_EQ(scalar("SELECT count(*) FROM Libraries").toInt(), 0) << label;
        EXPECT_EQ(scalar("SELECT count(*) FROM APIStatements").toInt(), 0) << label;
    }
}

TEST_F(CliTest, ImportRefusesAFileOverOneGibAtOnceWithItsSize) {
    const QString good = writeFile("good.txt", "Declare Sub Beep Lib \"k32\" ()\n");
    const QString huge = path("huge.txt");
    constexpr qint64 size = (qint64(1) << 30) + 1;
    {
        // Sparse: no disk is used.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (!f.resize(size))
            GTEST_SKIP() << "no sparse file of 1 GiB here: " << f.errorString().toStdString();
    }
    const CliResult result = cli({"import", good, huge});
    EXPECT_FAILS_WITH(result, QString::number(size) + " bytes");
    EXPECT_TRUE(result.err.contains(QDir::toNativeSeparators(huge))) << result.err.toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM Libraries").toInt(), 0);
}

// --- help, version, usage ----------------------------------------------------

TEST_F(CliTest, HelpShowsEveryCommandAndEachCommandsOwnOptions) {
    const QStringList commands{"libraries", "import", "search",  "export", "module",
                               "rename",    "remove", "compact", "repair"};
    const CliResult overview = cli({"--help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_EQ(cli({"help"}).out, overview.out);
    for (const QString& command : commands) {
        EXPECT_TRUE(overview.out.contains("\n  " + command + ' ')) << command.toStdString();
        const CliResult help = cli({"help", command});
        EXPECT_EQ(help.status, 0) << command.toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: tramsel-cli [options] " + command))
            << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--database <PATH>")) << command.toStdString();
        EXPECT_EQ(cli({command, "--help"}).out, help.out) << command.toStdString();
    }
    EXPECT_TRUE(cli({"help", "search"}).out.contains("--format <FORMAT>"));

    const CliResult version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(QRegularExpression("^tramsel-cli \\d+\\.\\d+\n$").match(version.out).hasMatch())
        << version.out.toStdString();
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndPointToTheHelp) {
    const struct {
        QStringList arguments;
        const char* says;
        const char* help;
    } cases[] = {
        {{}, "no command given.", "Try 'tramsel-cli --help'."},
        {{"frobnicate"}, "unknown command 'frobnicate'.", "Try 'tramsel-cli --help'."},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'.", "Try 'tramsel-cli --help'."},
        {{"help", "search", "import"}, "help takes one command.", "Try 'tramsel-cli --help'."},
        {{"export", "--library", "a", "-o", "x", "--output", "y"},
         "--output is given more than once.",
         "Try 'tramsel-cli export --help'."},
        {{"--bogus", "libraries"}, "bogus", "Try 'tramsel-cli --help'."},
        {{"libraries", "extra"},
         "too many arguments for libraries.",
         "Try 'tramsel-cli libraries --help'."},
        {{"compact", "--name", "x"}, "name", "Try 'tramsel-cli compact --help'."},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(' ').toStdString();
        const CliResult result = cli(c.arguments);
        EXPECT_EQ(result.status, 2) << label;
        EXPECT_EQ(result.errLines().size(), 2) << label << ": " << result.err.toStdString();
        EXPECT_TRUE(result.errLines().value(0).startsWith("tramsel-cli: ")) << label;
        EXPECT_TRUE(result.errLines().value(0).contains(c.says))
            << label << ": " << result.err.toStdString();
        EXPECT_EQ(result.errLines().value(1), c.help) << label;
    }
}

TEST_F(Commands, TheDatabaseOptionMayFollowTheCommand) {
    const CliResult result =
        run(TRAMSEL_CLI, {"search", "RECT", "--type", "types", "--database", databasePath()});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, TextBoxText(kRect) + '\n');
}

} // namespace

// Another program (this test) holds the database: compact and repair touch
// nothing and say why.
TEST_F(Commands, CompactAndRepairRefusedWhileAnotherProgramHasTheDatabase) {
    const QString items = QStringLiteral("SELECT LibID || ' ' || DisplayName FROM APIStatements");
    const QStringList before = column(items);
    for (const char* command : {"compact", "repair"}) {
        const CliResult result =
            run(QStringLiteral(TRAMSEL_CLI),
                {QStringLiteral("--database"), databasePath(), QString::fromLatin1(command)});
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.errLines().value(0),
                  QStringLiteral("tramsel-cli: The database is open in another Tramsel window. "
                                 "Close it and try again."))
            << command;
    }
    EXPECT_EQ(column(items), before);
    EXPECT_FALSE(QFileInfo::exists(databasePath() + QStringLiteral(".damaged")));
}

// tramsel-cli follows what scripts expect of a command-line tool: - for
// standard input and output, grep's exit status, every item without a TEXT,
// one value per option, --limit and help COMMAND.
#include "cli/CliFixture.h"
#include "search/CopyText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QByteArray kPiped = "Private Const SWP_HIDEWINDOW As Long = &H80\r\n"
                          "Declare Function EnumWindows& Lib \"User32.DLL\" (ByVal p As Long)\r\n"
                          "Declare Function GetWindowText Lib \"user32\" Alias \"GetWindowTextA\" "
                          "(ByVal h As Long) As Long\r\n"
                          "Declare Function Beep Lib \"kernel32\" () As Long\r\n";

// A test on this class starts with one library, Piped, whose id is 1. Tests that expect other
// contents use CliTest directly.
class Conventions : public CliTest {
protected:
    // The base class goes first because cli closes and reopens the context that it sets up. A
    // failed ASSERT here keeps the test body from running, so a broken import shows up once and
    // not as a row of wrong search results.
    void SetUp() override {
        CliTest::SetUp();
        const CliResult piped = cli({QStringLiteral("import"), QStringLiteral("-"),
                                     QStringLiteral("--name"), QStringLiteral("Piped")},
                                    kPiped);
        ASSERT_EQ(piped.status, 0) << piped.err.toStdString();
        // The line holds the library's id, its name and the number of items stored: one constant
        // and three declares make 4.
        ASSERT_EQ(piped.out, QStringLiteral("1\tPiped\t4\n"));
    }

    // Keeps the order of the output, so comparing the list also checks the sorting. Output that is
    // not a JSON array gives an empty list and fails the comparison instead of stopping the test.
    QStringList names(const CliResult& result) {
        QStringList found;
        for (const auto& value : QJsonDocument::fromJson(result.out.toUtf8()).array())
            found << value.toObject().value(QStringLiteral("name")).toString();
        return found;
    }
};

TEST_F(Conventions, DashIsStandardInputForImportAndStandardOutputForOutput) {
    // The names of the piped lines are those scripts look up.
    const CliResult module =
        cli({QStringLiteral("module"), QStringLiteral("SWP_HIDEWINDOW"),
             QStringLiteral("EnumWindows"), QStringLiteral("-o"), QStringLiteral("-")});
    EXPECT_EQ(module.status, 0) << module.err.toStdString();
    // Without -o the module goes to standard output, so both runs have to print the same text.
    EXPECT_EQ(module.out, cli({QStringLiteral("module"), QStringLiteral("SWP_HIDEWINDOW"),
                               QStringLiteral("EnumWindows")})
                              .out);
    // Two empty outputs would be equal as well, so one known line is looked for. It was piped in
    // with CR LF and is expected here with LF alone.
    EXPECT_TRUE(
        module.out.contains(QStringLiteral("Private Const SWP_HIDEWINDOW As Long = &H80\n")));

    const CliResult exported =
        cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("Piped"),
             QStringLiteral("-o"), QStringLiteral("-")});
    EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
    // The export has to give the piped lines back in their source order, not sorted by name. The
    // expected text goes through textBoxText because the output does not keep the line ends as
    // they were piped in.
    EXPECT_EQ(exported.out, textBoxText(QString::fromLatin1(kPiped)));
    // The process works in the fixture's folder, so a "-" taken for a file name would have left a
    // file there.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("-"))));

    // Standard input needs a name, and is read once.
    const CliResult unnamed = cli({QStringLiteral("import"), QStringLiteral("-")}, kPiped);
    // A wrong command line ends with 2, while a command that fails at its work ends with 1, as the
    // import of a bad line does below.
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_TRUE(unnamed.err.contains(QStringLiteral("--name"))) << unnamed.err.toStdString();
    const CliResult twice = cli({QStringLiteral("import"), QStringLiteral("-"), QStringLiteral("-"),
                                 QStringLiteral("--name"), QStringLiteral("Twice")},
                                kPiped);
    // The name is given this time, so the second dash alone is what gets the command refused.
    EXPECT_EQ(twice.status, 2);
    // What cannot be imported names standard input, and nothing is stored.
    EXPECT_FAILS_WITH(cli({QStringLiteral("import"), QStringLiteral("-"), QStringLiteral("--name"),
                           QStringLiteral("Bad")},
                          QByteArray("Public Const NO_EQUALS\n")),
                      QStringLiteral("standard input: Line 1 cannot be imported"));
    // Piped is still the one library, with its 3 declares and 1 constant, which shows that none of
    // the three refused imports left a row behind.
    EXPECT_EQ(cli({QStringLiteral("libraries")}).out, QStringLiteral("1\tPiped\t3\t1\t0\t0\n"));

#ifndef _WIN32
    // A pipe or device named by its path is read as standard input is.
    const CliResult devStdin = cli({QStringLiteral("import"), QStringLiteral("/dev/stdin"),
                                    QStringLiteral("--name"), QStringLiteral("Device")},
                                   QByteArray("Public Const A = 1\r\n"));
    EXPECT_EQ(devStdin.status, 0) << devStdin.err.toStdString();
    // Id 2 follows directly on Piped's 1, so the import refused above did not use up a number.
    EXPECT_EQ(devStdin.out, QStringLiteral("2\tDevice\t1\n"));
    // No --name is given here, and the command ends with 2 just as the unnamed dash does.
    EXPECT_EQ(cli({QStringLiteral("import"), QStringLiteral("/dev/null")}).status, 2);
#endif
}

// Finding nothing shares the status 1 with a failure. What tells them apart is standard error,
// which stays empty here but holds one line after a failure.
TEST_F(Conventions, SearchExitsOneWhenNothingIsFound) {
    // JSON prints an empty array even without a hit, so that a script can still parse the output,
    // while text and tsv print nothing at all. Beep is in the library, but as a declare, so asking
    // for constants finds nothing.
    const struct {
        QStringList arguments;
        int status;
        QString out;
    } cases[] = {
        {{QStringLiteral("NoSuchName")}, 1, QStringLiteral("")},
        {{QStringLiteral("NoSuchName"), QStringLiteral("--format"), QStringLiteral("tsv")},
         1,
         QStringLiteral("")},
        {{QStringLiteral("NoSuchName"), QStringLiteral("--format"), QStringLiteral("json")},
         1,
         QStringLiteral("[]\n")},
        {{QStringLiteral("Beep"), QStringLiteral("--type"), QStringLiteral("constants")},
         1,
         QStringLiteral("")},
        {{QStringLiteral("Beep")},
         0,
         QStringLiteral("Declare Function Beep Lib \"kernel32\" () As Long\n")},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        const CliResult result = cli(QStringList{QStringLiteral("search")} + c.arguments);
        EXPECT_EQ(result.status, c.status) << label;
        EXPECT_EQ(result.out, c.out) << label;
        EXPECT_TRUE(result.err.isEmpty()) << label << ": " << result.err.toStdString();
    }
}

// Without --type the search covers declares, which is why SWP_HIDEWINDOW is missing from the first
// case. The type words and ALL are accepted in any of the letter cases used below.
TEST_F(Conventions, SearchWithoutTextListsTheTypeInTheWindowsWords) {
    // The expected names are in sorted order and --limit cuts after sorting: "Window" matches
    // EnumWindows and GetWindowText, and a limit of 1 leaves EnumWindows. A limit above the number
    // of hits, such as 99, changes nothing.
    const struct {
        QStringList arguments;
        QStringList names;
    } cases[] = {
        {{},
         {QStringLiteral("Beep"), QStringLiteral("EnumWindows"), QStringLiteral("GetWindowText")}},
        {{QStringLiteral("--type"), QStringLiteral("Declares")},
         {QStringLiteral("Beep"), QStringLiteral("EnumWindows"), QStringLiteral("GetWindowText")}},
        {{QStringLiteral(""), QStringLiteral("--type"), QStringLiteral("CONSTANTS")},
         {QStringLiteral("SWP_HIDEWINDOW")}},
        {{QStringLiteral("--dll"), QStringLiteral("ALL")},
         {QStringLiteral("Beep"), QStringLiteral("EnumWindows"), QStringLiteral("GetWindowText")}},
        // A DLL is compared without ".dll" and letter case.
        {{QStringLiteral("--dll"), QStringLiteral("user32")},
         {QStringLiteral("EnumWindows"), QStringLiteral("GetWindowText")}},
        {{QStringLiteral("--dll"), QStringLiteral("USER32.dll")},
         {QStringLiteral("EnumWindows"), QStringLiteral("GetWindowText")}},
        {{QStringLiteral("--dll"), QStringLiteral("Kernel32.DLL")}, {QStringLiteral("Beep")}},
        {{QStringLiteral("--limit"), QStringLiteral("2")},
         {QStringLiteral("Beep"), QStringLiteral("EnumWindows")}},
        {{QStringLiteral("--limit"), QStringLiteral("99")},
         {QStringLiteral("Beep"), QStringLiteral("EnumWindows"), QStringLiteral("GetWindowText")}},
        {{QStringLiteral("Window"), QStringLiteral("--limit"), QStringLiteral("1")},
         {QStringLiteral("EnumWindows")}},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        // The format is added here for all cases, because names reads JSON. A case must not bring
        // a --format of its own, as an option takes one value.
        const CliResult result =
            cli(QStringList{QStringLiteral("search")} + c.arguments +
                QStringList{QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(result.status, 0) << label << ": " << result.err.toStdString();
        EXPECT_EQ(names(result), c.names) << label;
    }
}

// Scripts count DLLs as the window lists them: one spelling each.
TEST_F(Conventions, TsvAndJsonGiveEachDllOneSpelling) {
    const CliResult tsv = cli({QStringLiteral("search"), QStringLiteral(""),
                               QStringLiteral("--format"), QStringLiteral("tsv")});
    QStringList dlls;
    // The text ends in a line feed, so splitting leaves an empty last piece, which is skipped.
    // Section 2 counts from zero and is therefore the third column.
    for (const QString& line : tsv.out.split(u'\n', Qt::SkipEmptyParts))
        dlls << line.section(u'\t', 2, 2);
    // The rows are Beep, EnumWindows and GetWindowText. The second was declared with "User32.DLL"
    // and still reads user32, so a script that counts gets one kernel32 and two user32.
    EXPECT_EQ(dlls, (QStringList{QStringLiteral("kernel32"), QStringLiteral("user32"),
                                 QStringLiteral("user32")}));
    QStringList fromJson;
    const QJsonArray json =
        QJsonDocument::fromJson(cli({QStringLiteral("search"), QStringLiteral(""),
                                     QStringLiteral("--format"), QStringLiteral("json")})
                                    .out.toUtf8())
            .array();
    for (const auto& value : json)
        fromJson << value.toObject().value(QStringLiteral("dll")).toString();
    // The tsv list was checked just above, so equality with it proves the JSON spelling too.
    EXPECT_EQ(fromJson, dlls);
    // The statement keeps its own.
    EXPECT_TRUE(json[1]
                    .toObject()
                    .value(QStringLiteral("statement"))
                    .toString()
                    .contains(QStringLiteral("\"User32.DLL\"")));
}

TEST_F(Conventions, JsonCarriesTheAliasAndTheLineOfAnItem) {
    const CliResult result = cli({QStringLiteral("search"), QStringLiteral(""),
                                  QStringLiteral("--format"), QStringLiteral("json")});
    QStringList aliases;
    std::vector<qint64> lines;
    for (const auto& value : QJsonDocument::fromJson(result.out.toUtf8()).array()) {
        // The default stands in for a value that is not a string, so a null alias turns into
        // "<null>", while an empty string would stay empty and fail the comparison.
        aliases
            << value.toObject().value(QStringLiteral("alias")).toString(QStringLiteral("<null>"));
        // A value that is no number would become 0, which is not among the expected lines.
        lines.push_back(value.toObject().value(QStringLiteral("line")).toInteger());
    }
    EXPECT_EQ(aliases, (QStringList{QStringLiteral("<null>"), QStringLiteral("<null>"),
                                    QStringLiteral("GetWindowTextA")}));
    // Beep, EnumWindows and GetWindowText, in the order of their names.
    EXPECT_EQ(lines, (std::vector<qint64>{4, 2, 3}));

    const QJsonArray constants =
        QJsonDocument::fromJson(
            cli({QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("constants"),
                 QStringLiteral("--format"), QStringLiteral("json")})
                .out.toUtf8())
            .array();
    // Stops the test here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(constants.size(), 1);
    // A missing key would give an undefined value, for which isNull is false, so this also
    // requires the key to be present.
    EXPECT_TRUE(constants[0].toObject().value(QStringLiteral("alias")).isNull());
}

// An item stored without its line, as an earlier version stored it, has none.
TEST_F(CliTest, JsonLineIsNullWhenNotStored) {
    // The item goes straight into the database through the fixture and not through the import, so
    // no source line is recorded for it.
    addLibrary(QStringLiteral("Older"),
               {{QStringLiteral("Old"), QStringLiteral("Declare Sub Old Lib \"k\" ()"),
                 ApiType::Declares, QStringLiteral("k")}});
    const QJsonArray older =
        QJsonDocument::fromJson(cli({QStringLiteral("search"), QStringLiteral("Old"),
                                     QStringLiteral("--format"), QStringLiteral("json")})
                                    .out.toUtf8())
            .array();
    ASSERT_EQ(older.size(), 1);
    EXPECT_TRUE(older[0].toObject().value(QStringLiteral("line")).isNull());
    // The key stays in the object with a null value, so a script finds the same keys whether or
    // not the line is known.
    EXPECT_TRUE(older[0].toObject().contains(QStringLiteral("line")));
}

TEST_F(Conventions, HelpCommandIsTheCommandsHelp) {
    // Both spellings, "help search" and "search --help", have to print the same text.
    for (const char* command : {"search", "import", "export"}) {
        const CliResult help = cli({QStringLiteral("help"), QString::fromUtf8(command)});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, cli({QString::fromUtf8(command), QStringLiteral("--help")}).out);
    }
    // The comparison above would also hold for two empty texts, so one option of the search help
    // is looked for by name.
    EXPECT_TRUE(cli({QStringLiteral("help"), QStringLiteral("search")})
                    .out.contains(QStringLiteral("--limit <N>")));
    const CliResult unknown = cli({QStringLiteral("help"), QStringLiteral("nosuch")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("unknown command 'nosuch'.")))
        << unknown.err.toStdString();
}

} // namespace

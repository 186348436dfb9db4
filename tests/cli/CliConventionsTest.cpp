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

class Conventions : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        const CliResult piped = cli({"import", "-", "--name", "Piped"}, kPiped);
        ASSERT_EQ(piped.status, 0) << piped.err.toStdString();
        ASSERT_EQ(piped.out, "1\tPiped\t4\n");
    }

    QStringList names(const CliResult& result) {
        QStringList found;
        for (const QJsonValue& value : QJsonDocument::fromJson(result.out.toUtf8()).array())
            found << value.toObject().value("name").toString();
        return found;
    }
};

TEST_F(Conventions, DashIsStandardInputForImportAndStandardOutputForOutput) {
    // The names of the piped lines are those scripts look up.
    const CliResult module = cli({"module", "SWP_HIDEWINDOW", "EnumWindows", "-o", "-"});
    EXPECT_EQ(module.status, 0) << module.err.toStdString();
    EXPECT_EQ(module.out, cli({"module", "SWP_HIDEWINDOW", "EnumWindows"}).out);
    EXPECT_TRUE(module.out.contains("Private Const SWP_HIDEWINDOW As Long = &H80\n"));

    const CliResult exported = cli({"export", "--library", "Piped", "-o", "-"});
    EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, TextBoxText(QString::fromLatin1(kPiped)));
    EXPECT_FALSE(QFile::exists(path("-")));

    // Standard input needs a name, and is read once.
    const CliResult unnamed = cli({"import", "-"}, kPiped);
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_TRUE(unnamed.err.contains("--name")) << unnamed.err.toStdString();
    const CliResult twice = cli({"import", "-", "-", "--name", "Twice"}, kPiped);
    EXPECT_EQ(twice.status, 2);
    // What cannot be imported names standard input, and nothing is stored.
    EXPECT_FAILS_WITH(cli({"import", "-", "--name", "Bad"}, QByteArray("Public Const NO_EQUALS\n")),
                      "standard input: Line 1 cannot be imported");
    EXPECT_EQ(cli({"libraries"}).out, "1\tPiped\t3\t1\t0\t0\n");

#ifndef _WIN32
    // A pipe or device named by its path is read as standard input is.
    const CliResult devStdin =
        cli({"import", "/dev/stdin", "--name", "Device"}, QByteArray("Public Const A = 1\r\n"));
    EXPECT_EQ(devStdin.status, 0) << devStdin.err.toStdString();
    EXPECT_EQ(devStdin.out, "2\tDevice\t1\n");
    EXPECT_EQ(cli({"import", "/dev/null"}).status, 2);
#endif
}

TEST_F(Conventions, SearchExitsOneWhenNothingIsFound) {
    const struct {
        QStringList arguments;
        int status;
        QString out;
    } cases[] = {
        {{"NoSuchName"}, 1, ""},
        {{"NoSuchName", "--format", "tsv"}, 1, ""},
        {{"NoSuchName", "--format", "json"}, 1, "[]\n"},
        {{"Beep", "--type", "constants"}, 1, ""},
        {{"Beep"}, 0, "Declare Function Beep Lib \"kernel32\" () As Long\n"},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(' ').toStdString();
        const CliResult result = cli(QStringList{"search"} + c.arguments);
        EXPECT_EQ(result.status, c.status) << label;
        EXPECT_EQ(result.out, c.out) << label;
        EXPECT_TRUE(result.err.isEmpty()) << label << ": " << result.err.toStdString();
    }
}

TEST_F(Conventions, SearchWithoutTextListsTheTypeInTheWindowsWords) {
    const struct {
        QStringList arguments;
        QStringList names;
    } cases[] = {
        {{}, {"Beep", "EnumWindows", "GetWindowText"}},
        {{"--type", "Declares"}, {"Beep", "EnumWindows", "GetWindowText"}},
        {{"", "--type", "CONSTANTS"}, {"SWP_HIDEWINDOW"}},
        {{"--dll", "ALL"}, {"Beep", "EnumWindows", "GetWindowText"}},
        // A DLL is compared without ".dll" and letter case.
        {{"--dll", "user32"}, {"EnumWindows", "GetWindowText"}},
        {{"--dll", "USER32.dll"}, {"EnumWindows", "GetWindowText"}},
        {{"--dll", "Kernel32.DLL"}, {"Beep"}},
        {{"--limit", "2"}, {"Beep", "EnumWindows"}},
        {{"--limit", "99"}, {"Beep", "EnumWindows", "GetWindowText"}},
        {{"Window", "--limit", "1"}, {"EnumWindows"}},
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments.join(' ').toStdString();
        const CliResult result =
            cli(QStringList{"search"} + c.arguments + QStringList{"--format", "json"});
        EXPECT_EQ(result.status, 0) << label << ": " << result.err.toStdString();
        EXPECT_EQ(names(result), c.names) << label;
    }
}

// Scripts count DLLs as the window lists them: one spelling each.
TEST_F(Conventions, TsvAndJsonGiveEachDllOneSpelling) {
    const CliResult tsv = cli({"search", "", "--format", "tsv"});
    QStringList dlls;
    for (const QString& line : tsv.out.split(u'\n', Qt::SkipEmptyParts))
        dlls << line.section(u'\t', 2, 2);
    EXPECT_EQ(dlls, (QStringList{"kernel32", "user32", "user32"}));
    QStringList fromJson;
    const QJsonArray json =
        QJsonDocument::fromJson(cli({"search", "", "--format", "json"}).out.toUtf8()).array();
    for (const QJsonValue& value : json)
        fromJson << value.toObject().value("dll").toString();
    EXPECT_EQ(fromJson, dlls);
    // The statement keeps its own.
    EXPECT_TRUE(json[1].toObject().value("statement").toString().contains("\"User32.DLL\""));
}

TEST_F(Conventions, JsonCarriesTheAliasAndTheLineOfAnItem) {
    const CliResult result = cli({"search", "", "--format", "json"});
    QStringList aliases;
    std::vector<qint64> lines;
    for (const QJsonValue& value : QJsonDocument::fromJson(result.out.toUtf8()).array()) {
        aliases << value.toObject().value("alias").toString(QStringLiteral("<null>"));
        lines.push_back(value.toObject().value("line").toInteger());
    }
    EXPECT_EQ(aliases, (QStringList{"<null>", "<null>", "GetWindowTextA"}));
    // Beep, EnumWindows and GetWindowText, in the order of their names.
    EXPECT_EQ(lines, (std::vector<qint64>{4, 2, 3}));

    const QJsonArray constants =
        QJsonDocument::fromJson(
            cli({"search", "--type", "constants", "--format", "json"}).out.toUtf8())
            .array();
    ASSERT_EQ(constants.size(), 1);
    EXPECT_TRUE(constants[0].toObject().value("alias").isNull());
}

// An item stored without its line, as an earlier version stored it, has none.
TEST_F(CliTest, JsonLineIsNullWhenNotStored) {
    addLibrary("Older", {{"Old", "Declare Sub Old Lib \"k\" ()", ApiType::Declares, "k"}});
    const QJsonArray older =
        QJsonDocument::fromJson(cli({"search", "Old", "--format", "json"}).out.toUtf8()).array();
    ASSERT_EQ(older.size(), 1);
    EXPECT_TRUE(older[0].toObject().value("line").isNull());
    EXPECT_TRUE(older[0].toObject().contains("line"));
}

TEST_F(Conventions, HelpCommandIsTheCommandsHelp) {
    for (const char* command : {"search", "import", "export"}) {
        const CliResult help = cli({"help", command});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out, cli({command, "--help"}).out);
    }
    EXPECT_TRUE(cli({"help", "search"}).out.contains("--limit <N>"));
    const CliResult unknown = cli({"help", "nosuch"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains("unknown command 'nosuch'.")) << unknown.err.toStdString();
}

} // namespace

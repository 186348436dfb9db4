// tramsel-cli convert: copies written, the original untouched, the report
// where it is asked for.
#include "cli/CliFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Windows-1252 bytes and CR CR LF line ends, as an old export may have.
const QByteArray kModule("Attribute VB_Name = \"Win\"\r\n"
                         "' Gr\xF6\xDF"
                         "e\r\r\n"
                         "Private Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) As "
                         "Long\r\r\n"
                         "Sub Paint()\r\r\n    Dim hdc As Long, n As Long\r\r\n"
                         "    hdc = GetDC(0)\r\r\nEnd Sub\r\r\n");
// The Declare gains PtrSafe and takes LongPtr for hwnd and for its result; hdc, which receives
// that result, follows, while n stays Long. Line ends are kept as they stand: CR LF after the
// first line, CR CR LF after the rest. The literal is split before the e because \xDF would
// otherwise take it in as one more hex digit.
const QByteArray kConverted("Attribute VB_Name = \"Win\"\r\n"
                            "' Gr\xF6\xDF"
                            "e\r\r\n"
                            "Private Declare PtrSafe Function GetDC Lib \"user32\" (ByVal hwnd "
                            "As LongPtr) As LongPtr\r\r\n"
                            "Sub Paint()\r\r\n    Dim hdc As LongPtr, n As Long\r\r\n"
                            "    hdc = GetDC(0)\r\r\nEnd Sub\r\r\n");

class Convert : public CliTest {
protected:
    // GoogleTest calls this before each test, so a test may rely on Win.bas holding exactly
    // kModule.
    void SetUp() override {
        CliTest::SetUp();
        writeFile(module(), kModule);
    }
    QString module() const { return path(QStringLiteral("Win.bas")); }
    // Opened without QIODevice::Text, so the bytes reach the disk unchanged; WriteOnly empties a
    // file that is there already. A failed ASSERT_TRUE leaves this helper alone, and the calling
    // test goes on.
    static void writeFile(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // A file that cannot be opened gives "(none)", so a missing copy is told apart from an empty
    // one when a comparison fails.
    static QByteArray bytesOf(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(none)");
    }
};

TEST_F(Convert, WritesTheCopyBesideTheOriginalAndReportsOnStandardError) {
    const CliResult result = cli({QStringLiteral("convert"), module()});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_EQ(bytesOf(path(QStringLiteral("Win-64.bas"))), kConverted);
    EXPECT_EQ(bytesOf(module()), kModule);
    const QStringList report = result.errLines();
    // ASSERT, not EXPECT, because the lines below index the list up to 2.
    ASSERT_EQ(report.size(), 3) << result.err.toStdString();
    EXPECT_TRUE(report[0].startsWith(QDir::toNativeSeparators(module()) +
                                     QStringLiteral(":3: Declare GetDC:")));
    EXPECT_TRUE(report[1].contains(QStringLiteral(":5: hdc As LongPtr (")));
    // The whole Declare counts as one change, though PtrSafe, hwnd and the result all differ; hdc
    // is the second.
    EXPECT_EQ(report[2], QStringLiteral("2 changes and 0 questions in 1 module."));

    // Converting the copy again changes nothing.
    const CliResult again = cli({QStringLiteral("convert"), path(QStringLiteral("Win-64.bas")),
                                 QStringLiteral("-o"), path(QStringLiteral("again.bas"))});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(bytesOf(path(QStringLiteral("again.bas"))), kConverted);
    // The summary comes first here, as no change lines precede it. value(0) gives an empty string
    // if nothing was printed, where [0] would be out of range.
    EXPECT_EQ(again.errLines().value(0), QStringLiteral("0 changes and 0 questions in 1 module."));
}

TEST_F(Convert, StandardOutputTakesTheBytesAndReportFileTheReport) {
    const QString report = path(QStringLiteral("report.txt"));
    const QString written = path(QStringLiteral("stdout.bin"));
    // The callback redirects the process's standard output to a file, so the output is compared as
    // raw bytes, including \xF6\xDF and the doubled CR.
    const CliResult result =
        cli({QStringLiteral("convert"), module(), QStringLiteral("-o"), QStringLiteral("-"),
             QStringLiteral("--report"), report},
            [&](QProcess& process) { process.setStandardOutputFile(written); });
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    EXPECT_EQ(bytesOf(written), kConverted);
    EXPECT_TRUE(bytesOf(report).endsWith("2 changes and 0 questions in 1 module.\n"));
    // Naming an output replaces the default name, so no copy may appear beside the original.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Win-64.bas"))));
}

TEST_F(Convert, BothCodesWrapTheChangedLines) {
    const CliResult result =
        cli({QStringLiteral("convert"), module(), QStringLiteral("--code"), QStringLiteral("both"),
             QStringLiteral("-o"), path(QStringLiteral("both.bas"))});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    const QByteArray both = bytesOf(path(QStringLiteral("both.bas")));
    // The block holds the Dim line alone: Sub Paint stays outside it, the old text stands under
    // #Else, and the added directives end in the module's own CR CR LF.
    EXPECT_TRUE(both.contains("Sub Paint()\r\r\n#If VBA7 Then\r\r\n    Dim hdc As LongPtr, n As "
                              "Long\r\r\n#Else\r\r\n    Dim hdc As Long, n As Long\r\r\n#End "
                              "If\r\r\n"))
        << both.toStdString();
}

TEST_F(Convert, RefusalsChangeNothing) {
    // This file occupies the default output name, which makes the first case fail and lets the
    // loop see whether a refused run wrote there.
    writeFile(path(QStringLiteral("Win-64.bas")), "mine");
    // Status 2 goes with a bad option value, 1 with a request that cannot be carried out. The
    // second case shows that --force does not extend to the original.
    const struct {
        QStringList arguments;
        int status;
        const char* text;
    } cases[] = {
        {{QStringLiteral("convert"), module()}, 1, "exists already; --force replaces it"},
        {{QStringLiteral("convert"), module(), QStringLiteral("-o"), module(),
          QStringLiteral("--force")},
         1,
         "the original is never written"},
        {{QStringLiteral("convert"), module(), QStringLiteral("--code"), QStringLiteral("vba6")},
         2,
         "--code takes vba7 or both"},
        {{QStringLiteral("convert"), path(QStringLiteral("missing.bas"))}, 1, "does not exist"},
        {{QStringLiteral("convert"), module(), module(), QStringLiteral("-o"), QStringLiteral("-")},
         1,
         "One output file takes one module"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliResult result = cli(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QLatin1String(c.text))) << result.err.toStdString();
        EXPECT_EQ(bytesOf(module()), kModule);
        EXPECT_EQ(bytesOf(path(QStringLiteral("Win-64.bas"))), "mine");
    }
    // The first case's command with --force added: now the copy replaces "mine".
    const CliResult forced = cli({QStringLiteral("convert"), module(), QStringLiteral("--force")});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(bytesOf(path(QStringLiteral("Win-64.bas"))), kConverted);
}

} // namespace

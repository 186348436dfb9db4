// The Windows API library from the command line, and the 64-bit code that
// the reference checks.
#include "cli/CliFixture.h"
#include "support/OnWindows.h"

#include <QRegularExpression>

namespace {

TEST_F(CliTest, AddWindowsApiStoresTheLibraryOnceOnly) {
    const CliResult added = cli({QStringLiteral("add-windows-api")});
    EXPECT_EQ(added.status, 0) << added.err.toStdString();
    // The line holds the new library's ID, its name and the number of statements stored, parted by
    // tabs. ID 1 holds only while no library was there before, and the captured number must equal
    // the rows that carry LibID 1.
    const QRegularExpression line(QStringLiteral("^1\tWindows API\t(\\d+)\n$"));
    const QRegularExpressionMatch match = line.match(added.out);
    ASSERT_TRUE(match.hasMatch()) << added.out.toStdString();
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements WHERE LibID = 1")).toLongLong(),
        match.captured(1).toLongLong());

    // Never over a library of that name, whoever made it.
    EXPECT_FAILS_WITH(cli({QStringLiteral("add-windows-api")}),
                      QStringLiteral("holds a library named 'Windows API' already"));
    // Only the letter case changes here, so the refusal that follows shows that names are compared
    // without regard to case and that the message gives the name as it is stored.
    cli({QStringLiteral("rename"), QStringLiteral("Windows API"), QStringLiteral("WINDOWS API")});
    EXPECT_FAILS_WITH(cli({QStringLiteral("add-windows-api")}),
                      QStringLiteral("holds a library named 'WINDOWS API' already"));
    // Two refused calls must leave no second library row behind.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 1);
}

// A module's #If VBA7 branches imported side by side declare GetCursorPos
// three times; VBA takes each name once.
TEST_F(CliTest, ModuleDeclaresEachNameOnceAndSaysWhatWasChecked) {
    SKIP_ON_WINDOWS("its import fails under Wine in this fixture only (the same import by hand "
                    "succeeds): not yet explained");
    const QString file = QStringLiteral(TRAMSEL_CORPUS_DIR "/07-mielk-ptrsafe.txt");
    ASSERT_EQ(
        cli({QStringLiteral("import"), file, QStringLiteral("--name"), QStringLiteral("Mielk")})
            .status,
        0);
    // With fewer than two stored declarations, the single one expected for "vba7" below would
    // prove nothing about duplicates being dropped.
    ASSERT_GE(scalar(QStringLiteral(
                         "SELECT COUNT(*) FROM APIStatements WHERE DisplayName = 'GetCursorPos'"))
                  .toInt(),
              2);
    for (const char* code : {"vba7", "both"}) {
        const CliResult module =
            cli({QStringLiteral("module"), QStringLiteral("GetCursorPos"),
                 QStringLiteral("--library"), QStringLiteral("Mielk"), QStringLiteral("--code"),
                 QString::fromUtf8(code), QStringLiteral("--with-used")});
        ASSERT_EQ(module.status, 0) << module.err.toStdString();
        // The blank after the name keeps longer names that begin the same way out of the count.
        const int declared = int(module.out.count(QStringLiteral("Function GetCursorPos ")));
        EXPECT_EQ(declared, QLatin1String(code) == QLatin1String("both") ? 2 : 1)
            << module.out.toStdString();
        // The check counts one declaration in both rounds, even when "both" writes two into the
        // module, and its report goes to the error output, apart from the code.
        EXPECT_TRUE(module.err.startsWith(
            QStringLiteral("1 declaration checked against the Windows API reference.")))
            << module.err.toStdString();
    }
}

} // namespace

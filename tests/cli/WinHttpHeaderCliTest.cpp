// A header the Windows API library leaves out (not in the public domain),
// added from the headers on this machine as the help says: a copy in a
// folder of its own, imported for its DLL.
#include "cli/CliFixture.h"

#include "database/HeaderImport.h"
#include "database/WindowsApi.h"

#include <QDir>
#include <QFile>

namespace {

const QString kWinHttp = QStringLiteral("/usr/share/mingw-w64/include/winhttp.h");

TEST_F(CliTest, WinHttpLeftOutOfTheLibraryImportsFromTheMachinesHeaders) {
    if (const QString missing = headerImportMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QFile system(kWinHttp);
    ASSERT_TRUE(system.open(QIODevice::ReadOnly)) << "mingw-w64-x86-64-dev installs winhttp.h";
    EXPECT_FALSE(windowsApiLibraryText().contains("WinHttp"));

    // winhttp.h uses the types of windows.h without including it: the
    // import reads it after windows.h.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sdk"))));
    const QString copy = path(QStringLiteral("sdk/winhttp.h"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(system.readAll());
    out.close();

    const CliResult imported = cli({QStringLiteral("import-header"), copy, QStringLiteral("--dll"),
                                    QStringLiteral("winhttp.dll")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    const auto stored = [&](const char* name) {
        return scalar(QStringLiteral("SELECT Statement FROM APIStatements WHERE DisplayName = ? "
                                     "AND LibID = (SELECT LibID FROM Libraries WHERE Library = "
                                     "'winhttp')"),
                      {QLatin1String(name)})
            .toString();
    };
    // Its parameters are unnamed: named by their types.
    EXPECT_EQ(stored("WinHttpOpen"),
              QStringLiteral("Public Declare PtrSafe Function WinHttpOpen Lib \"winhttp.dll\" "
                             "(ByVal Text As LongPtr, ByVal Value As Long, ByVal Text2 As LongPtr, "
                             "ByVal Text3 As LongPtr, ByVal Value2 As Long) As LongPtr"));
    EXPECT_TRUE(
        stored("WinHttpSendRequest")
            .startsWith(QStringLiteral(
                "Public Declare PtrSafe Function WinHttpSendRequest Lib \"winhttp.dll\" ")));
    // Only the header's own: windows.h's functions stay kernel32's.
    EXPECT_EQ(stored("CreateFileA"), QString());
    EXPECT_EQ(stored("CreateFile"), QString());
}

} // namespace

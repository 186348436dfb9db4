// Libraries read from C headers: the C-type rules over a header of our own
// and over a real C library's header, the errors, and the exact 64-bit code
// that their stored reference gives.
#include "cli/CliFixture.h"

#include "database/HeaderImport.h"
#include "database/Schema.h"
#include "platform/core/Progress.h"

#include <QDir>
#include <QFile>

namespace {

// The macro must expand to a string literal, as it is joined to the rest of the path at compile
// time. The header is read from the source tree.
const QString kVendor = QStringLiteral(TRAMSEL_SOURCE_DIR "/tests/cli/headers/vendor.h");

// For tests that import headers: statement() reads back what the newest library stored under a
// name, and header() writes a small header for a test to import.
class HeaderImportTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // A skip in SetUp keeps the test's body from running, so the tests below need no check of
        // their own.
        if (const QString missing = headerImportMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    // Gives the stored text of one item of the newest library with its line ends reduced to LF, so
    // that expectations can be written with \n. The tests take an empty result to mean that
    // nothing is stored under the name.
    QString statement(const QString& name) {
        // A constant's name is shown with its type.
        const QString typed = name + QStringLiteral(" As ");
        // The first placeholder matches the name exactly, the other two match a beginning: for
        // VND_MASK, the first 12 characters must be "VND_MASK As ". Comparing with substr avoids
        // LIKE, which would read the underscores in these names as wildcards.
        return scalar(QStringLiteral("SELECT Statement FROM APIStatements WHERE (DisplayName = ? "
                                     "OR substr(DisplayName, 1, ?) = ?) AND LibID = (SELECT "
                                     "max(LibID) FROM Libraries)"),
                      {name, typed.size(), typed})
            .toString()
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

    // Writes a header and returns its full path. EXPECT_TRUE is used because ASSERT_TRUE returns
    // without a value and so compiles only in a void function. The file is closed when out goes
    // out of scope, before the caller can run the command on it.
    QString header(const QString& name, const QByteArray& text) {
        QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return file;
    }
};

TEST_F(HeaderImportTest, TheCTypeRulesOverAHeaderOfOurOwn) {
    const CliResult imported = cli({QStringLiteral("import-header"), kVendor,
                                    QStringLiteral("--dll"), QStringLiteral("vendor.dll")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    // No --name is given, so the library takes its name from vendor.h. The tabs on both sides make
    // the name match as a whole field.
    EXPECT_TRUE(imported.out.contains(QStringLiteral("\tvendor\t"))) << imported.out.toStdString();
    // What cannot be declared is counted; cdecl functions are named.
    for (const char* said : {"1 varargs", "1 inline functions", "1 function-like macros",
                             "32-bit VBA cannot call them: VndVersion."})
        EXPECT_TRUE(imported.err.contains(QLatin1String(said))) << imported.err.toStdString();

    // Ends with the opening parenthesis, so each expectation goes on with its first argument, or
    // with ") As Long" where there is none.
    const QString lib = QStringLiteral(" Lib \"vendor.dll\" (");
    // Each row pairs a name with its whole stored text, and an empty text means that the item must
    // be absent. The suffixes of the constants matter: &HFFFF without the closing & would be the
    // Integer -1 in VBA, not 65535, and ^ marks a LongLong, which &H10000000000 (2 to the power of
    // 40) needs.
    const struct {
        const char* name;
        QString stored;
    } cases[] = {
        // a handle by value and a handle out; strings in
        {"VndOpen", QStringLiteral("Public Declare PtrSafe Function VndOpen") + lib +
                        QStringLiteral("ByVal port As String, ByRef device As LongPtr) As Long")},
        // a string out into the caller's buffer
        {"VndGetName",
         QStringLiteral("Public Declare PtrSafe Function VndGetName") + lib +
             QStringLiteral("ByVal device As LongPtr, ByVal buffer As String, ByVal size As Long) "
                            "As Long")},
        // a struct by pointer
        {"VndGetInfo",
         QStringLiteral("Public Declare PtrSafe Function VndGetInfo") + lib +
             QStringLiteral("ByVal device As LongPtr, ByRef info As VndInfo) As Long")},
        // a callback and an untyped pointer
        {"VndSetCallback",
         QStringLiteral("Public Declare PtrSafe Function VndSetCallback") + lib +
             QStringLiteral("ByVal device As LongPtr, ByVal callback As LongPtr, ByRef context "
                            "As Any) As Long")},
        // a struct of 8 bytes by value: one register on x64
        {"VndMoveTo",
         QStringLiteral("Public Declare PtrSafe Function VndMoveTo") + lib +
             QStringLiteral("ByVal device As LongPtr, ByVal target As LongLong) As Long")},
        // windows.h's types: HANDLE, DWORD, DWORD*
        {"VndRead",
         QStringLiteral("Public Declare PtrSafe Function VndRead") + lib +
             QStringLiteral("ByVal file As LongPtr, ByRef buffer As Any, ByVal size As Long, ByRef "
                            "read As Long) As Long")},
        // pointers to pointers, and size_t out; a name VBA has, in its casing
        {"VndBuffers",
         QStringLiteral("Public Declare PtrSafe Function VndBuffers") + lib +
             QStringLiteral("ByVal device As LongPtr, ByRef samples As LongPtr, ByRef Count As "
                            "LongPtr) As Long")},
        {"VndVersion", QStringLiteral("Public Declare PtrSafe Function VndVersion") + lib +
                           QStringLiteral(") As Long")},
        // a struct named by its tag alone
        {"VndRange",
         QStringLiteral("Public Declare PtrSafe Function VndRange") + lib +
             QStringLiteral("ByVal device As LongPtr, ByRef range As vnd_range) As Long")},
        {"vnd_range",
         QStringLiteral("Public Type vnd_range\n    low As Long\n    high As Long\nEnd Type")},
        // a struct with a char array, a nested struct, a union and bit fields
        {"VndInfo",
         QStringLiteral(
             "Public Type VndInfo\r\n    name_ As String * 32\r\n    rate As Double\r\n"
             "    serial As Long\r\n    origin As VndPoint\r\n"
             "    ' stamp: union of ticks, seconds, as ticks\r\n    ticks As LongLong\r\n"
             "    ' ready: bit fields ready, busy\r\n    ready As Long\r\n"
             "    length As LongPtr\r\nEnd Type")},
        {"VndMode",
         QStringLiteral("Public Enum VndMode\r\n    VND_MODE_IDLE = 0\r\n    VND_MODE_RUN = 2\r\n"
                        "    VND_MODE_STOP = 16\r\nEnd Enum")},
        // #defines with casts and shifts, and a const integer
        {"VND_FLAG_FAST", QStringLiteral("Public Const VND_FLAG_FAST As Long = 8")},
        {"VND_INVALID", QStringLiteral("Public Const VND_INVALID As LongPtr = -1")},
        {"VND_MASK", QStringLiteral("Public Const VND_MASK As Long = &HFFFF&")},
        {"VND_BIG", QStringLiteral("Public Const VND_BIG As LongLong = &H10000000000^")},
        {"VND_VERSION", QStringLiteral("Public Const VND_VERSION As Long = 3")},
        // left out: varargs, inline, function-like macros
        {"VndLog", QStringLiteral("")},
        {"VndTwice", QStringLiteral("")},
        {"VND_MAKE", QStringLiteral("")},
    };
    // Some rows are written with CR LF and some with LF, so the expected text is reduced to LF
    // just as statement() reduces the stored one. The copy is needed because replace() changes the
    // string in place and c is const.
    for (const auto& c : cases)
        EXPECT_EQ(statement(QLatin1String(c.name)),
                  QString(c.stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
            << c.name;

    // The stored reference gives the 32-bit code; cdecl is said where 32-bit VBA runs.
    const CliResult both =
        cli({QStringLiteral("module"), QStringLiteral("VndOpen"), QStringLiteral("VndVersion"),
             QStringLiteral("--code"), QStringLiteral("both")});
    // Without this stop, a failed command would go on to produce several misleading mismatches on
    // empty output.
    ASSERT_EQ(both.status, 0) << both.err.toStdString();
    // Reduced to LF so that the fragments below can span several lines.
    const QString bothCode =
        QString(both.out).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Under #Else the handle shrinks with the pointer size: device is ByRef As Long there and
    // ByRef As LongPtr in the stored statement, and PtrSafe is gone. VndVersion has no declaration
    // in that branch, just the line that says why.
    EXPECT_TRUE(
        bothCode.contains(QStringLiteral("#Else\nPublic Declare Function VndOpen") + lib +
                          QStringLiteral("ByVal port As String, ByRef device As Long) As Long\n' "
                                         "VndVersion: not stdcall")))
        << both.out.toStdString();
    // VndVersion stands under Win64 and not under VBA7, because VBA7 is also true in 32-bit
    // Office, where a cdecl function cannot be called.
    EXPECT_TRUE(bothCode.contains(
        QStringLiteral("#If Win64 Then\nPublic Declare PtrSafe Function VndVersion") + lib +
        QStringLiteral(") As Long\n#Else\n' VndVersion: not stdcall")))
        << both.out.toStdString();
    // One check for each name asked for, reported on standard error so that standard output holds
    // nothing but the module.
    EXPECT_TRUE(both.err.startsWith(QStringLiteral("2 declarations checked")))
        << both.err.toStdString();
    // Without --code the declaration is given as it was stored, with the warning as a comment
    // above it. VndClose is asked for in the same run to show that the warning is tied to its own
    // function and not to the whole library.
    const CliResult asImported =
        cli({QStringLiteral("module"), QStringLiteral("VndVersion"), QStringLiteral("VndClose")});
    EXPECT_TRUE(
        QString(asImported.out)
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .contains(QStringLiteral("' VndVersion: not stdcall (cdecl), so 32-bit VBA cannot call "
                                     "it\nPublic Declare PtrSafe Function VndVersion")))
        << asImported.out.toStdString();
    EXPECT_FALSE(asImported.out.contains(QStringLiteral("VndClose: not stdcall")));

    // The reference goes with its library.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM HeaderReferences")).toInt(), 1);
    // Removal goes by the library's name. The count is taken before and after, since a zero
    // afterwards would prove nothing if no reference had been stored.
    ASSERT_EQ(cli({QStringLiteral("remove"), QStringLiteral("vendor")}).status, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM HeaderReferences")).toInt(), 0);
}

TEST_F(HeaderImportTest, FailuresNameTheirCauseAndStoreNothing) {
    // The second function is the broken one, so the message must carry the line of the error and
    // not merely the first line.
    const QString syntax = header(QStringLiteral("syntax.h"), "int ok(void);\nint bad(;\n");
    const QString missing =
        header(QStringLiteral("missing.h"), "#include \"absent.h\"\nint f(void);\n");
    // A constant and a varargs function: the constant could be stored, but a library needs at
    // least one function that can be declared.
    const QString none = header(QStringLiteral("none.h"), "#define ONLY 1\nint v(int, ...);\n");
    // Each case ends with a different cause: the compiler's own message with file and line, the
    // same with advice added, and a refusal after a successful parse.
    const struct {
        QStringList arguments;
        const char* said;
    } cases[] = {
        {{QStringLiteral("import-header"), syntax, QStringLiteral("--dll"), QStringLiteral("x")},
         "syntax.h, line 2: expected parameter declarator"},
        {{QStringLiteral("import-header"), missing, QStringLiteral("--dll"), QStringLiteral("x")},
         "missing.h, line 1: 'absent.h' file not found; name the folder that holds it with -I"},
        {{QStringLiteral("import-header"), none, QStringLiteral("--dll"), QStringLiteral("x")},
         "none.h declares no function that VBA can call"},
    };
    for (const auto& c : cases)
        EXPECT_FAILS_WITH(cli(c.arguments), QString::fromUtf8(c.said));
    // Checked before the successful import further down, which adds a library of its own.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 0);
    EXPECT_EQ(cli({QStringLiteral("import-header"), syntax}).status, 2); // no --dll
    // -I finds the include, -D takes the branch.
    QDir().mkpath(path(QStringLiteral("inc")));
    // The folder is made beforehand because QFile does not create missing folders. The typedef
    // depends on WIDE, so the type that comes out shows which branch was read.
    header(QStringLiteral("inc/absent.h"), "#ifdef WIDE\ntypedef long long count_t;\n#else\n"
                                           "typedef int count_t;\n#endif\n");
    header(QStringLiteral("counted.h"), "#include \"absent.h\"\ncount_t f(count_t n);\n");
    // Both options are needed for the expected result: without -I the include is not found, and
    // without -D count_t is an int, which would give Long in place of LongLong.
    const CliResult found =
        cli({QStringLiteral("import-header"), path(QStringLiteral("counted.h")),
             QStringLiteral("--dll"), QStringLiteral("c.dll"), QStringLiteral("-I"),
             path(QStringLiteral("inc")), QStringLiteral("-D"), QStringLiteral("WIDE=1")});
    ASSERT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_EQ(
        statement(QStringLiteral("f")),
        QStringLiteral(
            "Public Declare PtrSafe Function f Lib \"c.dll\" (ByVal n As LongLong) As LongLong"));
}

// A vendor's header that uses Windows types without including windows.h is
// read after it; one that needs another header first is given it with
// --include.
TEST_F(HeaderImportTest, HeadersThatExpectWindowsHBeforeThem) {
    // The comment at the top mentions windows.h but includes nothing, so HANDLE, DWORD and LPCSTR
    // are unknown when the file is read alone. DEV_API leads to WINAPI, another name that
    // windows.h has to supply, and through it to __stdcall.
    const QString device = header(QStringLiteral("device.h"),
                                  "/* windows.h comes first, the vendor's manual says. */\n"
                                  "#define DEV_API WINAPI\n"
                                  "typedef struct DevInfo { DWORD size; HWND owner; } DevInfo;\n"
                                  "HANDLE DEV_API DevOpen(LPCSTR port, DWORD flags);\n"
                                  "BOOL DEV_API DevInfoOf(HANDLE device, DevInfo* info);\n");
    const CliResult imported = cli({QStringLiteral("import-header"), device,
                                    QStringLiteral("--dll"), QStringLiteral("device.dll")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    // The counts cover the header's own items: DevOpen and DevInfoOf, and the one struct DevInfo.
    // Nothing of windows.h is counted, although it was read first.
    EXPECT_TRUE(imported.err.startsWith(
        QStringLiteral("Library 'device' stored: 2 declarations, 1 Types, 0 Enums")))
        << imported.err.toStdString();
    const QString lib = QStringLiteral(" Lib \"device.dll\" (");
    // LPCSTR becomes a String by value, DWORD a Long, and the returned HANDLE a LongPtr.
    EXPECT_EQ(statement(QStringLiteral("DevOpen")),
              QStringLiteral("Public Declare PtrSafe Function DevOpen") + lib +
                  QStringLiteral("ByVal port As String, ByVal flags As Long) As LongPtr"));
    // HWND is a pointer, so owner is a LongPtr while size stays a Long.
    EXPECT_EQ(
        statement(QStringLiteral("DevInfo")),
        QStringLiteral("Public Type DevInfo\n    size As Long\n    owner As LongPtr\nEnd Type"));
    // 32-bit VBA calls it: WINAPI is stdcall.
    EXPECT_FALSE(imported.err.contains(QStringLiteral("Not stdcall")))
        << imported.err.toStdString();

    // A type of another header: the compiler's word, then that header named.
    header(QStringLiteral("types.h"), "typedef struct DevRange { int low; int high; } DevRange;\n");
    // Uses DevRange without including types.h. HANDLE and WINAPI are found after windows.h, so
    // DevRange is what remains unknown.
    const QString ranged = header(QStringLiteral("ranged.h"),
                                  "int WINAPI DevRangeOf(HANDLE device, DevRange* range);\n");
    EXPECT_FAILS_WITH(cli({QStringLiteral("import-header"), ranged, QStringLiteral("--dll"),
                           QStringLiteral("device.dll")}),
                      QStringLiteral("ranged.h, line 1: unknown type name 'DevRange'"));
    // A missing --include file is reported as such, with its path in the platform's separators,
    // and not as an error in ranged.h.
    EXPECT_FAILS_WITH(cli({QStringLiteral("import-header"), ranged, QStringLiteral("--dll"),
                           QStringLiteral("device.dll"), QStringLiteral("--include"),
                           path(QStringLiteral("absent.h"))}),
                      QStringLiteral("The header '%1' was not found.")
                          .arg(QDir::toNativeSeparators(path(QStringLiteral("absent.h")))));
    // With types.h read first, the same header goes through. DevRange comes from types.h and is
    // used by name in the argument list.
    const CliResult given = cli({QStringLiteral("import-header"), ranged, QStringLiteral("--dll"),
                                 QStringLiteral("device.dll"), QStringLiteral("--include"),
                                 path(QStringLiteral("types.h"))});
    ASSERT_EQ(given.status, 0) << given.err.toStdString();
    EXPECT_EQ(statement(QStringLiteral("DevRangeOf")),
              QStringLiteral("Public Declare PtrSafe Function DevRangeOf") + lib +
                  QStringLiteral("ByVal device As LongPtr, ByRef range As DevRange) As Long"));
    // The libraries are device and ranged, named after their files although both name device.dll.
    // The two failed attempts left no row behind.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 2);
}

// A header of a DLL of Windows is read after windows.h even where it parses
// without; one among the system headers declares its own items alone.
TEST_F(HeaderImportTest, AWindowsDllsHeaderComesAfterWindowsH) {
    // _WINDOWS_ is the include guard of windows.h, so AfterWindows exists only if that header was
    // read before this one. Always is declared either way, which makes the file parse in both
    // orders and leaves the choice to the DLL's name.
    const QString both = header(QStringLiteral("both.h"), "#ifdef _WINDOWS_\n"
                                                          "int WINAPI AfterWindows(HWND window);\n"
                                                          "#endif\n"
                                                          "int __stdcall Always(int value);\n");
    // The same file is imported twice, so --name gives each library a name of its own. statement()
    // reads the newest library, hence each pass sees its own import and not the one before.
    for (const auto& [dll, after] : {std::pair{"kernel32.dll", true}, {"vendor.dll", false}}) {
        ASSERT_EQ(cli({QStringLiteral("import-header"), both, QStringLiteral("--dll"),
                       QLatin1String(dll), QStringLiteral("--name"), QLatin1String(dll)})
                      .status,
                  0);
        EXPECT_FALSE(statement(QStringLiteral("Always")).isEmpty()) << dll;
        // For kernel32.dll after is true, so the text must not be empty; for vendor.dll it must
        // be. One comparison covers both directions.
        EXPECT_EQ(statement(QStringLiteral("AfterWindows")).isEmpty(), !after) << dll;
    }

    const QString winhttp = QStringLiteral("/usr/share/mingw-w64/include/winhttp.h");
    // The loop above has run by this point, so its checks count even where the rest is skipped.
    if (!QFile::exists(winhttp))
        GTEST_SKIP() << "winhttp.h is not among the MinGW-w64 headers";
    const CliResult imported = cli({QStringLiteral("import-header"), winhttp,
                                    QStringLiteral("--dll"), QStringLiteral("winhttp.dll")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_TRUE(statement(QStringLiteral("WinHttpOpen"))
                    .startsWith(QStringLiteral("Public Declare PtrSafe Function WinHttpOpen Lib "
                                               "\"winhttp.dll\" (")));
    // Two functions and a struct that come with windows.h: they are needed to read winhttp.h but
    // must not be stored as part of its library.
    for (const char* other : {"CreateFileA", "GetWindowRect", "RECT"})
        EXPECT_TRUE(statement(QLatin1String(other)).isEmpty()) << other;
    // A bound rather than an exact number, as the count may differ between versions of the header.
    // It would be exceeded if the functions of windows.h were stored too.
    EXPECT_LT(scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements WHERE LibID = (SELECT "
                                    "max(LibID) FROM Libraries) AND APITypeID = ?"),
                     {apiTypeId(ApiType::Declares)})
                  .toInt(),
              100);
}

// bzlib declares BZ2_bzRead and BZ2_bzread, one to VBA: each is stored under
// a name of its own, the other with an Alias, and module finds each by its C name.
TEST_F(HeaderImportTest, NamesThatDifferInLetterCaseAlone) {
    // BZFILE is void under another name. The expected texts treat a BZFILE* as a handle passed by
    // value, while the plain void* buf becomes ByRef As Any.
    const QString bz = header(QStringLiteral("bz.h"),
                              "typedef void BZFILE;\n"
                              "int BZ2_bzRead(int* bzerror, BZFILE* b, void* buf, int len);\n"
                              "int BZ2_bzread(BZFILE* b, void* buf, int len);\n");
    const CliResult imported = cli({QStringLiteral("import-header"), bz, QStringLiteral("--dll"),
                                    QStringLiteral("libbz2.dll")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    // This is the one import of the test, so no filter by library is needed; the order by name
    // fixes which text comes first.
    const QStringList stored =
        column(QStringLiteral("SELECT Statement FROM APIStatements ORDER BY DisplayName"));
    // Stops before the parenthesis, unlike in the other tests, because an Alias may stand between
    // the DLL's name and the arguments.
    const QString lib = QStringLiteral(" Lib \"libbz2.dll\"");
    // The first function keeps its name and the second gets _2, with the exported name in Alias so
    // that the call still reaches the right function. len becomes len_, as Len is a function of
    // VBA.
    ASSERT_EQ(stored,
              QStringList({QStringLiteral("Public Declare PtrSafe Function BZ2_bzRead") + lib +
                               QStringLiteral(" (ByRef bzerror As Long, ByVal b As LongPtr, "
                                              "ByRef buf As Any, ByVal len_ As Long) As Long"),
                           QStringLiteral("Public Declare PtrSafe Function BZ2_bzread_2") + lib +
                               QStringLiteral(" Alias \"BZ2_bzread\" (ByVal b As LongPtr, ByRef "
                                              "buf As Any, ByVal len_ As Long) As Long")}));

    // A spelling that matches a C name exactly wins: BZ2_bzread finds the renamed function, though
    // it also equals BZ2_bzRead when letter case is ignored. bz2_bzread matches neither exactly
    // and falls to the function that kept its name. The new name with _2 is found in other letter
    // case too.
    const struct {
        const char* asked;
        const char* declared;
    } cases[] = {{"BZ2_bzRead", "Function BZ2_bzRead Lib"},
                 {"BZ2_bzread", "Function BZ2_bzread_2 Lib"},
                 {"BZ2_BZREAD_2", "Function BZ2_bzread_2 Lib"},
                 // Neither as written: the name, letter case ignored.
                 {"bz2_bzread", "Function BZ2_bzRead Lib"}};
    for (const auto& c : cases) {
        const CliResult module = cli({QStringLiteral("module"), QLatin1String(c.asked),
                                      QStringLiteral("--code"), QStringLiteral("vba7")});
        ASSERT_EQ(module.status, 0) << c.asked << module.err.toStdString();
        // Exactly one Declare shows that the twin was not brought along. The vba7 code is asked
        // for so that no second declaration for older VBA adds to the count.
        EXPECT_EQ(module.out.count(QStringLiteral("Declare ")), 1) << c.asked;
        EXPECT_TRUE(module.out.contains(QLatin1String(c.declared)))
            << c.asked << module.out.toStdString();
        // Each is checked against its own C types.
        EXPECT_TRUE(module.err.startsWith(QStringLiteral("1 declaration checked")))
            << c.asked << module.err.toStdString();
    }
}

// A database of an older version has no table of references until it is
// upgraded: read as it is (opened read-only), it simply has none.
TEST_F(HeaderImportTest, AnOlderDatabaseHasNoReferencesUntilUpgraded) {
    // Dropping the table imitates a database from before it existed.
    context.database().Execute(QStringLiteral("DROP TABLE HeaderReferences"));
    EXPECT_TRUE(headerReferences(context.database()).isEmpty());
    // The upgrade has to come before the import, which needs the table to store its reference in.
    upgradeSchema(context.database());
    ASSERT_EQ(cli({QStringLiteral("import-header"), kVendor, QStringLiteral("--dll"),
                   QStringLiteral("vendor.dll")})
                  .status,
              0);
    // The tabs on both sides match VndOpen as a whole field, not as part of a longer name.
    EXPECT_TRUE(headerReferences(context.database()).contains("\tVndOpen\t"));
}

// Stopped between the parses (F6, Escape or Ctrl+C), it stores nothing.
TEST_F(HeaderImportTest, CancelledStoresNothing) {
    // Counts the reports and asks to stop once stopAt of them have come: with stopAt 3,
    // cancelled() is false after two reports and true from the third on.
    struct StopAt : Progress {
        int reports = 0;
        int stopAt = 0;
        void report(qint64, qint64, const QString&) override { ++reports; }
        bool cancelled() override { return reports >= stopAt; }
    };
    // Each step of the reading in turn, then the storing.
    for (int stopAt : {2, 3, 4, 5, 6}) {
        // A new object for each pass, as the count has to start at 0 again.
        StopAt progress;
        progress.stopAt = stopAt;
        // Called directly and not through cli(), because the test has to supply its own Progress.
        // The import must report at least six times and ask cancelled() after the sixth; with
        // fewer steps the pass for 6 would finish and store a library, and fail below.
        const HeaderImportResult result = importHeader(
            context, {kVendor, QStringLiteral("vendor.dll"), {}, {}, {}, {}}, progress);
        // An id of 0 means that no library was added.
        EXPECT_EQ(result.added.library.id, 0) << stopAt;
    }
    // Counted after all five passes, so a row left by any one of them shows up here.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM HeaderReferences")).toInt(), 0);
}

// C++: classes and functions without extern "C" (exported under mangled
// names) are left out and counted; what extern "C" declares is kept.
TEST_F(HeaderImportTest, CppHeaderKeepsItsExternCFunctions) {
    // The file is named .h and no option says that it is C++, so that has to be found out from its
    // content. move belongs to the class and is not counted as a function of its own, which leaves
    // Steps as the single C++ function.
    const QString cpp = header(QStringLiteral("motor.h"),
                               "#include <windows.h>\nclass Motor {\npublic:\n    virtual int "
                               "move(int steps);\n};\nint Steps(int value, bool exact);\n"
                               "extern \"C\" {\nint __stdcall MotorOpen(const char* port, "
                               "HANDLE* motor);\n}\n");
    const CliResult imported = cli({QStringLiteral("import-header"), cpp, QStringLiteral("--dll"),
                                    QStringLiteral("motor.dll")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    for (const char* said : {"1 C++ classes", "1 C++ functions (not extern \"C\")"})
        EXPECT_TRUE(imported.err.contains(QLatin1String(said))) << imported.err.toStdString();
    // const char* goes in as a String, and HANDLE* comes back through a ByRef LongPtr.
    EXPECT_EQ(
        statement(QStringLiteral("MotorOpen")),
        QStringLiteral(
            "Public Declare PtrSafe Function MotorOpen Lib \"motor.dll\" (ByVal port As String, "
            "ByRef motor As LongPtr) As Long"));
    EXPECT_EQ(statement(QStringLiteral("Steps")), QString());
}

// A real C library's header, as Debian ships it.
TEST_F(HeaderImportTest, SqliteFunctionsArgumentByArgument) {
    // An absolute path of an installed package: where it is absent the test is skipped, not
    // failed.
    const QString sqlite = QStringLiteral("/usr/include/sqlite3.h");
    if (!QFile::exists(sqlite))
        GTEST_SKIP() << "libsqlite3-dev is not installed";
    const CliResult imported = cli({QStringLiteral("import-header"), sqlite,
                                    QStringLiteral("--dll"), QStringLiteral("sqlite3.dll")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    const QString lib = QStringLiteral(" Lib \"sqlite3.dll\" (");
    // Pointers to pointers, such as ppDb and errmsg, are ByRef LongPtr, and a returned C string is
    // likewise an address and not a String. In sqlite3_bind_double the two nameless numbers become
    // Value and Value2, since one argument list cannot hold the same name twice. sqlite3_free
    // returns nothing and is therefore a Sub.
    const struct {
        const char* name;
        QString stored;
    } cases[] = {
        {"sqlite3_open_v2",
         QStringLiteral("Public Declare PtrSafe Function sqlite3_open_v2") + lib +
             QStringLiteral("ByVal filename As String, ByRef ppDb As LongPtr, ByVal flags As "
                            "Long, ByVal zVfs As String) As Long")},
        {"sqlite3_prepare_v2",
         QStringLiteral("Public Declare PtrSafe Function sqlite3_prepare_v2") + lib +
             QStringLiteral("ByVal db As LongPtr, ByVal zSql As String, ByVal nByte As "
                            "Long, ByRef ppStmt As LongPtr, ByRef pzTail As LongPtr) As Long")},
        {"sqlite3_exec",
         QStringLiteral("Public Declare PtrSafe Function sqlite3_exec") + lib +
             QStringLiteral("ByVal sqlite3 As LongPtr, ByVal sql As String, ByVal callback As "
                            "LongPtr, ByRef data As Any, ByRef errmsg As LongPtr) As Long")},
        // unnamed arguments named by their types
        {"sqlite3_step", QStringLiteral("Public Declare PtrSafe Function sqlite3_step") + lib +
                             QStringLiteral("ByVal sqlite3_stmt As LongPtr) As Long")},
        {"sqlite3_column_int64",
         QStringLiteral("Public Declare PtrSafe Function sqlite3_column_int64") + lib +
             QStringLiteral("ByVal sqlite3_stmt As LongPtr, ByVal iCol As Long) As LongLong")},
        {"sqlite3_column_text",
         QStringLiteral("Public Declare PtrSafe Function sqlite3_column_text") + lib +
             QStringLiteral("ByVal sqlite3_stmt As LongPtr, ByVal iCol As Long) As LongPtr")},
        {"sqlite3_bind_double",
         QStringLiteral("Public Declare PtrSafe Function sqlite3_bind_double") + lib +
             QStringLiteral("ByVal sqlite3_stmt As LongPtr, ByVal Value As Long, ByVal Value2 As "
                            "Double) As Long")},
        {"sqlite3_finalize", QStringLiteral("Public Declare PtrSafe Function sqlite3_finalize") +
                                 lib + QStringLiteral("ByVal pStmt As LongPtr) As Long")},
        {"sqlite3_close", QStringLiteral("Public Declare PtrSafe Function sqlite3_close") + lib +
                              QStringLiteral("ByVal sqlite3 As LongPtr) As Long")},
        {"sqlite3_free", QStringLiteral("Public Declare PtrSafe Sub sqlite3_free") + lib +
                             QStringLiteral("ByRef data As Any)")},
        {"SQLITE_OPEN_READWRITE",
         QStringLiteral("Public Const SQLITE_OPEN_READWRITE As Long = &H2")},
        {"SQLITE_ROW", QStringLiteral("Public Const SQLITE_ROW As Long = 100")},
        {"sqlite3_mprintf", QStringLiteral("")}, // varargs
    };
    // The declarations and constants here are single lines, so unlike in the vendor test no line
    // ends need replacing.
    for (const auto& c : cases)
        EXPECT_EQ(statement(QLatin1String(c.name)), c.stored) << c.name;
}

// zlib.h lies in /usr/include beside the C library's headers, which its
// folder must not put before the system headers of Windows.
TEST_F(HeaderImportTest, ZlibFunctionsArgumentByArgument) {
    // The library is read for a Windows target although the header comes from the Linux system, so
    // the sizes expected below are those of Windows.
    const QString zlib = QStringLiteral("/usr/include/zlib.h");
    if (!QFile::exists(zlib))
        GTEST_SKIP() << "zlib1g-dev is not installed";
    const CliResult imported = cli({QStringLiteral("import-header"), zlib, QStringLiteral("--dll"),
                                    QStringLiteral("zlib1.dll")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    const QString lib = QStringLiteral(" Lib \"zlib1.dll\" (");
    // Pointers to bytes are ByRef As Byte, so a caller passes the first element of an array.
    // destLen is ByRef because compress2 reads the buffer's size from it and writes the compressed
    // length back.
    const struct {
        const char* name;
        QString stored;
    } cases[] = {
        // uLong is 4 bytes on Windows; Bytef* a buffer of bytes
        {"compress2",
         QStringLiteral("Public Declare PtrSafe Function compress2") + lib +
             QStringLiteral(
                 "ByRef dest As Byte, ByRef destLen As Long, ByRef source As Byte, ByVal "
                 "sourceLen As Long, ByVal level As Long) As Long")},
        // the struct by its typedef's name
        {"inflateInit_",
         QStringLiteral("Public Declare PtrSafe Function inflateInit_") + lib +
             QStringLiteral("ByRef strm As z_stream, ByVal version As String, ByVal stream_size "
                            "As Long) As Long")},
        {"crc32",
         QStringLiteral("Public Declare PtrSafe Function crc32") + lib +
             QStringLiteral("ByVal crc As Long, ByRef buf As Byte, ByVal len_ As Long) As Long")},
        // an opaque handle
        {"gzclose", QStringLiteral("Public Declare PtrSafe Function gzclose") + lib +
                        QStringLiteral("ByVal file As LongPtr) As Long")},
        {"Z_BEST_COMPRESSION", QStringLiteral("Public Const Z_BEST_COMPRESSION As Long = 9")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statement(QLatin1String(c.name)), c.stored) << c.name;
    // The struct is checked by one member: msg, a char pointer, becomes a String of variable
    // length. The indent and the line end in the pattern make sure that the whole line matches.
    EXPECT_TRUE(
        statement(QStringLiteral("z_stream")).contains(QStringLiteral("    msg As String\n")));
}

} // namespace

// A vendor header's annotations: a pointer marked optional takes a variable
// or ByVal 0& (As Any, with what it takes in a comment), a reserved one and
// an address are ByVal; an unnamed argument is named by its type.
#include "cli/CliFixture.h"

#include "database/HeaderImport.h"

#include <QFile>

namespace {

TEST_F(CliTest, OptionalAndReservedPointersOfAHeaderTakeByVal0) {
    // A non-empty string says why headers cannot be read here, and the test is then skipped with
    // that reason rather than failed.
    if (const QString missing = headerImportMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString header = path(QStringLiteral("annotated.h"));
    QFile out(header);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The #ifndef guards define an annotation as empty only where windows.h has not brought it
    // already.
    out.write("#include <windows.h>\n"
              "#ifndef _In_opt_\n#define _In_opt_\n#endif\n"
              "#ifndef _Out_opt_\n#define _Out_opt_\n#endif\n"
              "#ifndef _Reserved_\n#define _Reserved_\n#endif\n"
              "typedef struct { int rate; int mode; } VND_OPTIONS;\n"
              "int __stdcall VndConfigure(HANDLE device, _In_opt_ const VND_OPTIONS* options,\n"
              "    _Out_opt_ DWORD* written, _Reserved_ void* spare, VND_OPTIONS* required);\n"
              "int __stdcall VndMap(void* lpAddress, SIZE_T size, VND_OPTIONS*);\n");
    // Closing flushes the text to disk before the command reads it.
    out.close();
    const CliResult imported = cli({QStringLiteral("import-header"), header,
                                    QStringLiteral("--dll"), QStringLiteral("vendor.dll")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    // Looks in the library with the highest LibID, the one just imported.
    const auto stored = [&](const char* name) {
        return scalar(QStringLiteral("SELECT Statement FROM APIStatements WHERE DisplayName = ? "
                                     "AND LibID = (SELECT max(LibID) FROM Libraries)"),
                      {QLatin1String(name)})
            .toString();
    };
    // The two optional pointers become ByRef As Any, since a typed ByRef argument would not accept
    // ByVal 0&; the comment at the end keeps the types lost by that, with DWORD given as Long. The
    // unmarked pointer to the same struct keeps its type.
    EXPECT_EQ(stored("VndConfigure"),
              QStringLiteral("Public Declare PtrSafe Function VndConfigure Lib \"vendor.dll\" "
                             "(ByVal device As LongPtr, ByRef options As Any, ByRef written As "
                             "Any, ByVal spare As LongPtr, ByRef required As VND_OPTIONS) As Long "
                             "' options: VND_OPTIONS or ByVal 0&; written: Long or ByVal 0&"));
    // lpAddress is a void* like any buffer, yet it is passed by value as LongPtr. The nameless
    // VND_OPTIONS* gets its type's name with lp before it.
    EXPECT_EQ(stored("VndMap"),
              QStringLiteral("Public Declare PtrSafe Function VndMap Lib \"vendor.dll\" (ByVal "
                             "lpAddress As LongPtr, ByVal size As LongPtr, ByRef lpVND_OPTIONS As "
                             "VND_OPTIONS) As Long"));
}

} // namespace

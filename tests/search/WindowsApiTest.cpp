// The Windows API library and its reference, as the program ships them:
// the rules and the reference agree over the whole API, the 32-bit stack
// sizes match the exports, and hand-written declarations are typed as the
// C headers say.
#include "database/WindowsApi.h"
#include "convert/CodeFor64.h"
#include "convert/WinApiReference.h"
#include "platform/core/AppError.h"
#include "platform/core/Progress.h"
#include "search/Search.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

// Each byte becomes one character, so the expected statements below can stand in tables of plain
// const char* pairs. The literals have to keep to Latin-1; a character outside it would come out
// as several wrong ones.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// The built-in library's declarations, Types and constants, as the import stores them:
// one line, or a block's lines joined by CR LF.
const std::map<ApiType, QStringList>& builtInStatements() {
    // The lambda runs once, on the first call, and later calls hand out a reference to the same
    // map. A kind with no statement has no entry, so the tests read it with at(), which throws
    // rather than giving them an empty list that would pass unnoticed.
    static const std::map<ApiType, QStringList> statements = [] {
        std::map<ApiType, QStringList> byType;
        QStringList block;
        // The text has to end its lines with LF alone. With CR LF a CR would stay on each line,
        // the comparison with "End Type" would not match, and the first Type would swallow the
        // rest of the library.
        for (const QByteArray& raw : windowsApiLibraryText().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            // An open block is tested first, so until its End Type each line belongs to it:
            // members, comment lines and blank lines alike. Outside a block, a line that starts
            // with none of the three prefixes is dropped.
            if (!block.isEmpty() || line.startsWith(QLatin1String("Public Type "))) {
                block << line;
                if (line == QLatin1String("End Type")) {
                    // The join puts CR LF between the lines and none after the last, so a stored
                    // Type ends in "End Type". Exact comparisons with the database and with
                    // converted text depend on that.
                    byType[ApiType::Types] << block.join(QStringLiteral("\r\n"));
                    block.clear();
                }
            } else if (line.startsWith(QLatin1String("Public Declare "))) {
                // A declaration is one whole line, with the comment that may follow its closing
                // bracket, so no continuation lines have to be gathered here.
                byType[ApiType::Declares] << line;
            } else if (line.startsWith(QLatin1String("Public Const "))) {
                byType[ApiType::Constants] << line;
            }
        }
        return byType;
    }();
    return statements;
}

QString builtInNamed(const QString& name) {
    // Group 1 is the name VBA code calls, not the Alias: "Public Declare PtrSafe Function
    // FindWindow Lib ..." gives FindWindow. Constants do not match and leave the capture empty, so
    // the name looked up must not be empty.
    static const QRegularExpression named(
        QStringLiteral("^Public (?:Declare PtrSafe (?:Function|Sub)|Type) (\\w+)"));
    // A linear search that returns the first statement of that name, case-sensitive as the
    // comparison is. A name not found gives an empty string, which shows up as a failed comparison
    // in the tests that expect text.
    for (const auto& [type, statements] : builtInStatements())
        for (const QString& statement : statements)
            if (named.match(statement).captured(1) == name)
                return statement;
    return {};
}

// The fixture for the tests that need a database. googletest does not let TEST and TEST_F share a
// suite name, so the tests that only read the built-in text or the reference stand under
// WindowsApiLibrary and WindowsApiReference.
class WindowsApi : public DatabaseTest {};

TEST_F(WindowsApi, TheLibraryHoldsTheWholeApiAsItIsBuiltIn) {
    NoProgress quiet;
    const AddedLibrary added = addWindowsApiLibrary(context, quiet);
    EXPECT_EQ(added.library.name, QStringLiteral("Windows API"));
    // Reads back one kind of statement of the new library. ORDER BY id makes the order certain, so
    // the comparisons below check the sequence of the statements as well as their text.
    const auto stored = [&](ApiType apiType) {
        return column(
            QStringLiteral("SELECT Statement FROM APIStatements WHERE LibID = ? AND APITypeID = ? "
                           "ORDER BY id"),
            {added.library.id, apiTypeId(apiType)});
    };
    // The floors come before the comparisons because both sides of those come from the same
    // built-in text: if it were cut short, the two lists would still be equal.
    EXPECT_GE(stored(ApiType::Declares).size(), 3000);
    EXPECT_GE(stored(ApiType::Types).size(), 300);
    EXPECT_GE(stored(ApiType::Constants).size(), 15000);
    EXPECT_EQ(stored(ApiType::Declares), builtInStatements().at(ApiType::Declares));
    EXPECT_EQ(stored(ApiType::Types), builtInStatements().at(ApiType::Types));
    // Counted over all kinds, so the number of items the import reports has to be the number of
    // rows it wrote.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements WHERE LibID = ?"),
                     {added.library.id})
                  .toLongLong(),
              added.items);

    // Never over a library of that name.
    EXPECT_THROW(addWindowsApiLibrary(context, quiet), AppError);
    // The refused second call must leave nothing behind, not even an empty library row. One row
    // also means that the library added above is the only one in this database.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 1);
}

// Each as the C headers declare it: handles, pointers and sizes LongPtr,
// 32-bit values Long, strings of A procedures String, structures by
// reference as their Types.
TEST(WindowsApiLibrary, CommonProceduresCarryTheirCTypes) {
    // Whole statements are compared, so a change in an argument name, its case, a space or the
    // comment at the end fails here too. WindowFromPoint shows a structure passed by value: a
    // POINT is two 32-bit values, 8 bytes, and so a single LongLong.
    const std::pair<const char*, const char*> declared[] = {
        {"SendMessage", "Public Declare PtrSafe Function SendMessage Lib \"user32\" Alias "
                        "\"SendMessageA\" (ByVal hWnd As LongPtr, ByVal Msg As Long, ByVal wParam "
                        "As LongPtr, ByVal lParam As LongPtr) As LongPtr"},
        {"FindWindow", "Public Declare PtrSafe Function FindWindow Lib \"user32\" Alias "
                       "\"FindWindowA\" (ByVal lpClassName As String, ByVal lpWindowName As "
                       "String) As LongPtr"},
        {"GetWindowRect", "Public Declare PtrSafe Function GetWindowRect Lib \"user32\" (ByVal "
                          "hWnd As LongPtr, ByRef lpRect As RECT) As Long"},
        {"GetWindowLongPtr", "Public Declare PtrSafe Function GetWindowLongPtr Lib \"user32\" "
                             "Alias \"GetWindowLongPtrA\" (ByVal hWnd As LongPtr, ByVal nIndex As "
                             "Long) As LongPtr"},
        {"CreateFile",
         "Public Declare PtrSafe Function CreateFile Lib \"kernel32\" Alias \"CreateFileA\" (ByVal "
         "lpFileName As String, ByVal dwDesiredAccess As Long, ByVal dwShareMode As Long, ByRef "
         "lpSecurityAttributes As Any, ByVal dwCreationDisposition As Long, ByVal "
         "dwFlagsAndAttributes As Long, ByVal hTemplateFile As LongPtr) As LongPtr ' "
         "lpSecurityAttributes: SECURITY_ATTRIBUTES or ByVal 0&"},
        {"ReadFile", "Public Declare PtrSafe Function ReadFile Lib \"kernel32\" (ByVal hFile As "
                     "LongPtr, ByRef lpBuffer As Any, ByVal nNumberOfBytesToRead As Long, ByRef "
                     "lpNumberOfBytesRead As Long, ByRef lpOverlapped As Any) As Long ' "
                     "lpOverlapped: OVERLAPPED or ByVal 0&"},
        {"CloseHandle", "Public Declare PtrSafe Function CloseHandle Lib \"kernel32\" (ByVal "
                        "hObject As LongPtr) As Long"},
        {"GetProcAddress", "Public Declare PtrSafe Function GetProcAddress Lib \"kernel32\" "
                           "(ByVal hModule As LongPtr, ByVal lpProcName As String) As LongPtr"},
        {"ShellExecute",
         "Public Declare PtrSafe Function ShellExecute Lib \"shell32\" Alias \"ShellExecuteA\" "
         "(ByVal hwnd As LongPtr, ByVal lpOperation As String, ByVal lpFile As String, ByVal "
         "lpParameters As String, ByVal lpDirectory As String, ByVal nShowCmd As Long) As LongPtr"},
        {"RegOpenKeyEx",
         "Public Declare PtrSafe Function RegOpenKeyEx Lib \"advapi32\" Alias \"RegOpenKeyExA\" "
         "(ByVal hKey As LongPtr, ByVal lpSubKey As String, ByVal ulOptions As Long, ByVal "
         "samDesired As Long, ByRef phkResult As LongPtr) As Long"},
        {"RegQueryValueEx",
         "Public Declare PtrSafe Function RegQueryValueEx Lib \"advapi32\" Alias "
         "\"RegQueryValueExA\" (ByVal hKey As LongPtr, ByVal lpValueName As String, ByVal "
         "lpReserved As LongPtr, ByRef lpType As Long, ByRef lpData As Byte, ByRef lpcbData As "
         "Long) As Long"},
        {"GetOpenFileName", "Public Declare PtrSafe Function GetOpenFileName Lib \"comdlg32\" "
                            "Alias \"GetOpenFileNameA\" (ByRef lpOPENFILENAME As OPENFILENAME) "
                            "As Long"},
        {"VirtualAlloc", "Public Declare PtrSafe Function VirtualAlloc Lib \"kernel32\" (ByVal "
                         "lpAddress As LongPtr, ByVal dwSize As LongPtr, ByVal flAllocationType "
                         "As Long, ByVal flProtect As Long) As LongPtr"},
        {"SHBrowseForFolder", "Public Declare PtrSafe Function SHBrowseForFolder Lib \"shell32\" "
                              "Alias \"SHBrowseForFolderA\" (ByRef lpbi As BROWSEINFO) As "
                              "LongPtr"},
        {"RtlMoveMemory", "Public Declare PtrSafe Sub RtlMoveMemory Lib \"kernel32\" (ByRef "
                          "Destination As Any, ByRef Source As Any, ByVal Length As LongPtr)"},
        {"GlobalAlloc", "Public Declare PtrSafe Function GlobalAlloc Lib \"kernel32\" (ByVal "
                        "uFlags As Long, ByVal dwBytes As LongPtr) As LongPtr"},
        {"SetWindowsHookEx",
         "Public Declare PtrSafe Function SetWindowsHookEx Lib \"user32\" Alias "
         "\"SetWindowsHookExA\" (ByVal idHook As Long, ByVal lpfn As LongPtr, ByVal hmod As "
         "LongPtr, ByVal dwThreadId As Long) As LongPtr"},
        {"WSAStartup", "Public Declare PtrSafe Function WSAStartup Lib \"ws2_32\" (ByVal "
                       "wVersionRequested As Integer, ByRef lpWSAData As WSADATA) As Long"},
        {"closesocket", "Public Declare PtrSafe Function closesocket Lib \"ws2_32\" (ByVal s As "
                        "LongPtr) As Long"},
        {"WindowFromPoint", "Public Declare PtrSafe Function WindowFromPoint Lib \"user32\" "
                            "(ByVal Point As LongLong) As LongPtr"},
    };
    // A declaration missing from the library comes back empty and fails the comparison; the name
    // is printed so that the entry can be found.
    for (const auto& [name, statement] : declared)
        EXPECT_EQ(builtInNamed(text(name)), text(statement)) << name;

    // The Types those name: pointers and handles LongPtr, A strings String.
    const QString browseInfo = builtInNamed(QStringLiteral("BROWSEINFO"));
    // Only these members are looked for, so the others may change without touching this test. The
    // callback lpfn and the message value lParam are as wide as a pointer, hence LongPtr.
    for (const char* member : {"hwndOwner As LongPtr", "pidlRoot As LongPtr",
                               "pszDisplayName As String", "lpfn As LongPtr", "lParam As LongPtr"})
        EXPECT_TRUE(browseInfo.contains(text(member))) << member;
    const QString openFileName = builtInNamed(QStringLiteral("OPENFILENAME"));
    // Widths differ within one structure: lStructSize is a 32-bit DWORD and so Long, nFileOffset a
    // 16-bit WORD and so Integer, while lCustData carries a pointer-sized value of the caller's.
    for (const char* member :
         {"lStructSize As Long", "hwndOwner As LongPtr", "hInstance As LongPtr",
          "lpstrFile As String", "nFileOffset As Integer", "lCustData As LongPtr"})
        EXPECT_TRUE(openFileName.contains(text(member))) << member;
}

// Every generated declaration and Type, written for 32 bits and converted
// back: the rules and the reference agree over the whole API.
TEST(WindowsApiLibrary, EveryItemComesBackFromIts32BitForm) {
    // The words that must be gone from a 32-bit form. This pattern is run over the whole
    // statement, comment lines included, and the word boundaries keep it from finding them inside
    // longer names.
    static const QRegularExpression vba7Words(QStringLiteral("\\b(?:PtrSafe|LongPtr|LongLong)\\b"));
    // The entry point: the Alias, else the declared name.
    static const QRegularExpression entryPoint(
        QStringLiteral("(?:Alias \"([^\"]*)\"|(?:Function|Sub) (\\w+) Lib \"[^\"]*\" \\()"));
    // 32-bit code calls GetWindowLongA for what 64-bit code calls
    // GetWindowLongPtrA: the 32-bit form of GetWindowLong means the Ptr form.
    QHash<QString, QString> ptrEntries;
    // Maps the 32-bit entry point to the 64-bit one, only where both names exist and differ.
    // GetWindowLongA leads to GetWindowLongPtrA; a function with one name on both sides gets no
    // entry and has to come back unchanged.
    for (const RefFunction& function : WinApiReference::builtIn().functions())
        if (!function.entry32.isEmpty() && function.entry32 != function.entry64)
            ptrEntries.insert(function.entry32, function.entry64);
    // A comment line of a member that the other layout lacks has no place there.
    const auto withoutComments = [](const QString& block) {
        // Drops the lines whose first character after the indent is an apostrophe. A comment at
        // the end of a member line stays and is still compared.
        QStringList lines = block.split(QStringLiteral("\r\n"));
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& line) {
                                       return line.trimmed().startsWith(QLatin1Char('\''));
                                   }),
                    lines.end());
        return lines.join(QStringLiteral("\r\n"));
    };
    int notOn32 = 0;
    for (ApiType apiType : {ApiType::Declares, ApiType::Types}) {
        for (const QString& statement : builtInStatements().at(apiType)) {
            // A statement that is VBA7 already must pass through unchanged, otherwise converting a
            // module twice would alter it.
            EXPECT_EQ(vba7Statement(statement), statement);
            const QString older = olderStatement(statement);
            // A first character of ' means that the statement has no 32-bit form and became a
            // note, so there is nothing to convert back. A Type that merely contains comment lines
            // starts with "Public Type" and is not taken for one.
            if (older.startsWith(QLatin1Char('\''))) {
                ++notOn32;
                continue;
            }
            EXPECT_FALSE(vba7Words.match(older).hasMatch()) << older.toStdString();
            const QRegularExpressionMatch entryMatch = entryPoint.match(older);
            // Since at most one group has matched, joining the two gives the entry point whichever
            // alternative it was. For a Type both are empty, and the entry is not used.
            const QString entry = entryMatch.captured(1) + entryMatch.captured(2);
            // A statement with Alias "GetWindowLongA" comes back calling GetWindowLongPtrA, so it
            // cannot equal its start and only the new entry point is checked. A statement that
            // names GetWindowLongPtrA from the outset skips this branch and has to return exactly.
            if (apiType == ApiType::Declares && ptrEntries.contains(entry) &&
                !statement.contains(QStringLiteral("Alias \"") + ptrEntries.value(entry) + u'"'))
                EXPECT_TRUE(vba7Statement(older).contains(ptrEntries.value(entry)))
                    << older.toStdString();
            else if (apiType == ApiType::Types)
                EXPECT_EQ(withoutComments(vba7Statement(older)), withoutComments(statement));
            else
                EXPECT_EQ(vba7Statement(older), statement) << older.toStdString();
        }
    }
    // Only 64-bit Windows exports a few, such as RtlAddFunctionTable.
    EXPECT_LT(notOn32, 200);
}

// The whole library as "VBA7 and Older": the older half is code VBA 6
// compiles, and each pointer-sized constant is a Long there, or a comment
// line where its value needs 64 bits.
TEST(WindowsApiLibrary, TheOlderHalfOfTheWholeLibraryHasNoVba7Word) {
    // All kinds go through one call to codeText, so the result is one text with a single outer #If
    // VBA7, as if the whole library had been copied at once.
    QStringList statements;
    for (const auto& [type, ofType] : builtInStatements())
        statements += ofType;
    const QString both = codeText(statements, CodeFor::Vba7AndOlder);
    const QString outerElse = QStringLiteral("\r\n#Else\r\n");
    // Searched from the end, because the VBA7 half holds many inner #Else lines of its own #If
    // Win64 blocks. The older half has no such blocks, so the last #Else is the outer one.
    const qsizetype olderAt = both.lastIndexOf(outerElse);
    // Not found is -1, and 0 would leave no VBA7 half. The test stops here, since both halves
    // below are cut at this position.
    ASSERT_GT(olderAt, 0);
    const QString vba7Half = both.left(olderAt);
    const QString olderHalf = both.mid(olderAt + outerElse.size());
    ASSERT_TRUE(olderHalf.endsWith(QStringLiteral("#End If\r\n")));
    // No directive of its own: nothing in it is left to VBA7.
    EXPECT_EQ(olderHalf.count(QStringLiteral("\r\n#")), 1);

    // The lookahead passes over lines that are comments as a whole, where these words may stand.
    // Case is ignored because VBA keywords have none: ptrsafe would stop VBA 6 just as PtrSafe
    // does.
    static const QRegularExpression vba7Word(
        QStringLiteral("^(?!\\s*').*\\b(?:PtrSafe|LongPtr|LongLong)\\b.*$"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = vba7Word.match(olderHalf);
    EXPECT_FALSE(found.hasMatch()) << found.captured().toStdString();
    // A LongLong's ^ marks a literal only 64-bit VBA reads.
    static const QRegularExpression longLongLiteral(QStringLiteral("^(?!\\s*').*\\^.*$"),
                                                    QRegularExpression::MultilineOption);
    EXPECT_FALSE(longLongLiteral.match(olderHalf).hasMatch())
        << longLongLiteral.match(olderHalf).captured().toStdString();
    // 32-bit VBA7, under #If Win64's #Else, has LongPtr and PtrSafe but no LongLong.
    static const QRegularExpression for32(QStringLiteral("\r\n#Else\r\n(.*?)\r\n#End If\r\n"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression longLong(
        QStringLiteral("^(?!\\s*').*(?:\\bLongLong\\b|\\^).*$"),
        QRegularExpression::MultilineOption);
    int inner = 0;
    // The iterator goes from block to block and inner counts them, for the floor after the loop: a
    // pattern that found no block would otherwise pass without having looked at anything.
    for (auto it = for32.globalMatch(vba7Half); it.hasNext(); ++inner) {
        const QString block = it.next().captured(1);
        const QRegularExpressionMatch word = longLong.match(block);
        EXPECT_FALSE(word.hasMatch()) << word.captured().toStdString();
    }
    EXPECT_GT(inner, 100);

    // Group 1 is the name and group 2 the whole value, with a closing ^ if it has one. Constants
    // of other types do not match and are passed over in the loop.
    static const QRegularExpression pointerSized(
        QStringLiteral("^Public Const (\\w+) As LongPtr = (.*)$"));
    const QStringList olderLines = olderHalf.split(QStringLiteral("\r\n"));
    // A set of whole lines, since each pointer-sized constant is looked up in it. It is quicker
    // than searching the long text each time, and a line cannot match as the beginning of a longer
    // one: "= 1" is not found in "= 10".
    const QSet<QString> older(olderLines.begin(), olderLines.end());
    int asLong = 0, asComment = 0;
    for (const QString& constant : builtInStatements().at(ApiType::Constants)) {
        const QRegularExpressionMatch match = pointerSized.match(constant);
        if (!match.hasMatch())
            continue;
        EXPECT_TRUE(vba7Half.contains(constant + QStringLiteral("\r\n"))) << constant.toStdString();
        const QString name = match.captured(1);
        const QString value = match.captured(2);
        // The ^ decides which form to expect. "Public Const X As LongPtr = 5" has to appear as
        // "Public Const X As Long = 5"; with a value such as &H100000000^, the line has to be the
        // note that only 64-bit VBA holds it.
        if (value.endsWith(QLatin1Char('^'))) {
            ++asComment;
            EXPECT_TRUE(
                older.contains(QStringLiteral("' %1: a value only 64-bit VBA holds").arg(name)))
                << constant.toStdString();
        } else {
            ++asLong;
            EXPECT_TRUE(
                older.contains(QStringLiteral("Public Const %1 As Long = %2").arg(name, value)))
                << constant.toStdString();
        }
    }
    // Both branches must have been taken. If the library's constants were written another way, the
    // pattern would match none and the loop would prove nothing.
    EXPECT_GT(asLong, 100);
    EXPECT_GT(asComment, 0);
}

// The stdcall @N of each 32-bit export is the size of its arguments.
TEST(WindowsApiReference, ArgumentSizesAddUpToTheExports) {
    const WinApiReference& reference = WinApiReference::builtIn();
    // Stops the test if the reference is short or empty, as the loop would then have little or
    // nothing to compare and still succeed.
    ASSERT_GE(reference.functions().size(), 3000u);
    for (const RefFunction& function : reference.functions()) {
        // A negative size marks a function that has none to compare with. Zero is a real size,
        // that of a function without arguments, and is checked.
        if (function.bytes32 < 0)
            continue;
        int bytes = 0;
        // Index 0 is left out of the sum because the arguments count from 1, just as at(4) is
        // CreateFile's fourth argument further down.
        for (size_t i = 1; i < function.win32.size(); ++i) {
            const RefArgument& argument = function.win32[i];
            // On the 32-bit stack an argument takes 4 bytes, even a Byte or an Integer, and an
            // 8-byte type passed by value takes 8. ByRef passes an address, 4 bytes whatever it
            // points to. A Currency by value, a Long and a ByRef Double make 8 + 4 + 4 = 16.
            const bool wide =
                !argument.byRef && QStringList{QStringLiteral("Currency"), QStringLiteral("Double"),
                                               QStringLiteral("LongLong")}
                                       .contains(argument.vba);
            bytes += wide ? 8 : 4;
        }
        EXPECT_EQ(bytes, function.bytes32) << function.key.toStdString();
    }
}

// Declarations as authors write them for 32 bits, made 64-bit by the C types.
TEST(WindowsApiReference, HandWrittenDeclarationsTakeTheCTypes) {
    // What the authors chose stays where it does no harm to the types: their argument names, the
    // spelling of the Lib string, a missing ByRef, Private. LongPtr has no type character, so
    // hwnd& has to become "hwnd As LongPtr", while cch& and lpString$ can stay. StretchBlt returns
    // a 32-bit BOOL, so As Boolean becomes As Long.
    const std::pair<const char*, const char*> cases[] = {
        // ByRef phkResult receives a handle, ByRef lpcbData a DWORD; a
        // reserved pointer passed ByVal as a number is pointer-sized.
        {"Declare Function RegOpenKeyEx Lib \"advapi32.dll\" Alias \"RegOpenKeyExA\" (ByVal hKey "
         "As Long, ByVal lpSubKey As String, ByVal ulOptions As Long, ByVal samDesired As Long, "
         "phkResult As Long) As Long",
         "Declare PtrSafe Function RegOpenKeyEx Lib \"advapi32.dll\" Alias \"RegOpenKeyExA\" "
         "(ByVal hKey As LongPtr, ByVal lpSubKey As String, ByVal ulOptions As Long, ByVal "
         "samDesired As Long, phkResult As LongPtr) As Long"},
        {"Declare Function RegQueryValueEx Lib \"ADVAPI32\" Alias \"RegQueryValueExA\" (ByVal "
         "hKey As Long, ByVal lpValueName As String, ByVal lpReserved As Long, lpType As Long, "
         "lpData As Any, lpcbData As Long) As Long",
         "Declare PtrSafe Function RegQueryValueEx Lib \"ADVAPI32\" Alias \"RegQueryValueExA\" "
         "(ByVal hKey As LongPtr, ByVal lpValueName As String, ByVal lpReserved As LongPtr, "
         "lpType As Long, lpData As Any, lpcbData As Long) As Long"},
        // hDest is a height, hdcDest the handle.
        {"Declare Function StretchBlt Lib \"gdi32\" (ByVal hdcDest As Long, ByVal xDest As Long, "
         "ByVal yDest As Long, ByVal wDest As Long, ByVal hDest As Long, ByVal hdcSrc As Long, "
         "ByVal xSrc As Long, ByVal ySrc As Long, ByVal wSrc As Long, ByVal hSrc As Long, ByVal "
         "rop As Long) As Boolean",
         "Declare PtrSafe Function StretchBlt Lib \"gdi32\" (ByVal hdcDest As LongPtr, ByVal "
         "xDest As Long, ByVal yDest As Long, ByVal wDest As Long, ByVal hDest As Long, ByVal "
         "hdcSrc As LongPtr, ByVal xSrc As Long, ByVal ySrc As Long, ByVal wSrc As Long, ByVal "
         "hSrc As Long, ByVal rop As Long) As Long"},
        // Names that carry no mark; a size that grows to 8 bytes.
        {"Private Declare Sub CopyMemory Lib \"kernel32\" Alias \"RtlMoveMemory\" (Destination "
         "As Any, Source As Any, ByVal Length As Long)",
         "Private Declare PtrSafe Sub CopyMemory Lib \"kernel32\" Alias \"RtlMoveMemory\" "
         "(Destination As Any, Source As Any, ByVal Length As LongPtr)"},
        // A POINT by value is two Longs on 32 bits, one LongLong on 64.
        {"Declare Function WindowFromPoint Lib \"user32\" (ByVal xPoint As Long, ByVal yPoint As "
         "Long) As Long",
         "Declare PtrSafe Function WindowFromPoint Lib \"user32\" (ByVal Point As LongLong) As "
         "LongPtr"},
        // Without its A, which the DLL does not export, and with type characters.
        {"Declare Function GetWindowText& Lib \"user32\" (ByVal hwnd&, ByVal lpString$, ByVal "
         "cch&)",
         "Declare PtrSafe Function GetWindowText& Lib \"user32\" Alias \"GetWindowTextA\" (ByVal "
         "hwnd As LongPtr, ByVal lpString$, ByVal cch&)"},
        // Written for VBA7 already, but with a handle left Long.
        {"Declare PtrSafe Function GetParent Lib \"user32\" (ByVal hwnd As Long) As Long",
         "Declare PtrSafe Function GetParent Lib \"user32\" (ByVal hwnd As LongPtr) As LongPtr"},
    };
    // A new report for each case, so that checked is 1 for this declaration alone and not a
    // running total.
    for (const auto& [imported, vba7] : cases) {
        CodeReport report;
        // codeText ends each statement with CR LF, which the table leaves out.
        EXPECT_EQ(codeText({text(imported)}, CodeFor::Vba7, &report),
                  text(vba7) + QStringLiteral("\r\n"));
        EXPECT_EQ(report.checked, 1) << imported;
        // Nothing may be listed as guessed: each of these declarations has to get its types from
        // the reference.
        EXPECT_TRUE(report.guessed.isEmpty()) << imported;
    }
}

// What 32- and 64-bit VBA7 declare apart stands under #If Win64; the #Else
// half is code VBA 6 compiles.
TEST(WindowsApiReference, OlderCodeKeepsEachWindowsApart) {
    const QString getWindowLongPtr =
        text("Public Declare PtrSafe Function GetWindowLongPtr Lib \"user32\" Alias "
             "\"GetWindowLongPtrA\" (ByVal hWnd As LongPtr, ByVal nIndex As Long) As LongPtr");
    const QString closeHandle = text("Public Declare PtrSafe Function CloseHandle Lib "
                                     "\"kernel32\" (ByVal hObject As LongPtr) As Long");
    // CloseHandle reads the same on both kinds of VBA7 and so stands outside the inner #If.
    // GetWindowLongPtr needs three forms: the 64-bit one, a 32-bit one with PtrSafe but
    // GetWindowLongA as its entry point, and the VBA 6 one without PtrSafe. The older half keeps
    // the order of the input.
    EXPECT_EQ(
        codeText({getWindowLongPtr, closeHandle}, CodeFor::Vba7AndOlder),
        QStringLiteral("#If VBA7 Then\r\n"
                       "#If Win64 Then\r\n") +
            getWindowLongPtr +
            QStringLiteral(
                "\r\n#Else\r\n"
                "Public Declare PtrSafe Function GetWindowLongPtr Lib \"user32\" Alias "
                "\"GetWindowLongA\" (ByVal hWnd As Long, ByVal nIndex As Long) As Long\r\n"
                "#End If\r\n") +
            closeHandle +
            QStringLiteral(
                "\r\n#Else\r\n"
                "Public Declare Function GetWindowLongPtr Lib \"user32\" Alias "
                "\"GetWindowLongA\" (ByVal hWnd As Long, ByVal nIndex As Long) As Long\r\n"
                "Public Declare Function CloseHandle Lib \"kernel32\" (ByVal hObject As Long) "
                "As Long\r\n"
                "#End If\r\n"));

    // Constants of 64 bits: Currency for 32-bit VBA, or a word that only
    // 64-bit VBA holds the value.
    const QString mask = text("Public Const DLLVER_MINOR_MASK As LongLong = &HFFFF00000000^");
    // This value fits anywhere, but its type does not exist in 32-bit VBA, so the type alone
    // changes, to Currency. The mask above has 12 hexadecimal digits, 48 bits, which is more than
    // a Long holds.
    const QString small = text("Public Const SMALL_LONGLONG As LongLong = 5");
    // Each constant gets an #If Win64 block of its own, even when two follow each other directly.
    // In the older half the same two 32-bit lines stand without inner directives.
    EXPECT_EQ(
        codeText({mask, small}, CodeFor::Vba7AndOlder),
        QStringLiteral("#If VBA7 Then\r\n#If Win64 Then\r\n") + mask +
            QStringLiteral(
                "\r\n#Else\r\n' DLLVER_MINOR_MASK: a value only 64-bit VBA holds\r\n#End "
                "If\r\n#If Win64 Then\r\n") +
            small +
            QStringLiteral("\r\n#Else\r\nPublic Const SMALL_LONGLONG As Currency = 5\r\n#End If\r\n"
                           "#Else\r\n' DLLVER_MINOR_MASK: a value only 64-bit VBA holds\r\n"
                           "Public Const SMALL_LONGLONG As Currency = 5\r\n#End If\r\n"));

    // WSADATA orders its members otherwise on 32 bits.
    const QString wsaData64 = text("Public Type WSADATA\r\n    wVersion As Integer\r\n    "
                                   "wHighVersion As Integer\r\n    iMaxSockets As Integer\r\n    "
                                   "iMaxUdpDg As Integer\r\n    lpVendorInfo As String\r\n    "
                                   "szDescription As String * 257\r\n    szSystemStatus As "
                                   "String * 129\r\nEnd Type");
    // The two strings follow wHighVersion here, and the counts and the pointer come after them; on
    // 64 bits it is the other way round. The types are the same in both, so the order is all that
    // tells them apart.
    const QString wsaData32 = text("Public Type WSADATA\r\n    wVersion As Integer\r\n    "
                                   "wHighVersion As Integer\r\n    szDescription As String * "
                                   "257\r\n    szSystemStatus As String * 129\r\n    iMaxSockets "
                                   "As Integer\r\n    iMaxUdpDg As Integer\r\n    lpVendorInfo As "
                                   "String\r\nEnd Type");
    // The conversion therefore has to move whole member lines, not only change types. This line
    // and the next check that each direction undoes the other.
    EXPECT_EQ(vba7Statement(wsaData32), wsaData64);
    EXPECT_EQ(olderStatement(wsaData64), wsaData32);
    // Only the VBA7 part is compared. It shows that a Type differing in nothing but member order
    // still counts as different and gets both forms under #If Win64.
    EXPECT_TRUE(codeText({wsaData64}, CodeFor::Vba7AndOlder)
                    .startsWith(QStringLiteral("#If VBA7 Then\r\n#If Win64 Then\r\n") + wsaData64 +
                                QStringLiteral("\r\n#Else\r\n") + wsaData32 +
                                QStringLiteral("\r\n#End If\r\n")));
}

// A struct only 64-bit Windows declares is a comment line in 32-bit code, as
// a function only it exports is: VBA refuses a Type without members.
TEST(WindowsApiReference, TypesOf64BitWindowsAloneAreCommentsIn32BitCode) {
    const QString runtimeFunction = builtInNamed(QStringLiteral("RUNTIME_FUNCTION"));
    // Without the Type there is nothing to convert, and the comparisons below would fail in a way
    // that hides the cause.
    ASSERT_FALSE(runtimeFunction.isEmpty());
    const QString note = QStringLiteral("' RUNTIME_FUNCTION: not declared for 32-bit Windows");
    EXPECT_EQ(olderStatement(runtimeFunction), note);
    // The note stands twice, once for 32-bit VBA7 and once in the older half, so a reader of
    // either branch learns why the Type is absent there.
    EXPECT_EQ(codeText({runtimeFunction}, CodeFor::Vba7AndOlder),
              QStringLiteral("#If VBA7 Then\r\n#If Win64 Then\r\n") + runtimeFunction +
                  QStringLiteral("\r\n#Else\r\n") + note +
                  QStringLiteral("\r\n#End If\r\n#Else\r\n") + note +
                  QStringLiteral("\r\n#End If\r\n"));
}

// A module written for the DLLs that hand on others' functions (wsock32
// those of ws2_32): converted by the C types of the functions they call.
TEST(WindowsApiReference, DeclarationsOfDllsThatHandOnFunctionsTakeTheirCTypes) {
    // The Lib string stays as the author wrote it and is not replaced by the DLL that holds the
    // function; only the types come from there. A socket is pointer-sized, so socket, declared
    // here As Integer, returns LongPtr, while recv returns a count of bytes and stays Long.
    const std::pair<const char*, const char*> cases[] = {
        {"Private Declare Function closesocket Lib \"wsock32.dll\" (ByVal s As Long) As Long",
         "Private Declare PtrSafe Function closesocket Lib \"wsock32.dll\" (ByVal s As LongPtr) "
         "As Long"},
        {"Private Declare Function socket Lib \"wsock32.dll\" (ByVal af As Long, ByVal s_type As "
         "Long, ByVal protocol As Long) As Integer",
         "Private Declare PtrSafe Function socket Lib \"wsock32.dll\" (ByVal af As Long, ByVal "
         "s_type As Long, ByVal protocol As Long) As LongPtr"},
        {"Private Declare Function accept Lib \"WSOCK32\" (ByVal s As Long, addr As SOCKADDR, "
         "addrlen As Long) As Long",
         "Private Declare PtrSafe Function accept Lib \"WSOCK32\" (ByVal s As LongPtr, addr As "
         "SOCKADDR, addrlen As Long) As LongPtr"},
        {"Private Declare Function recv Lib \"wsock32.dll\" (ByVal s As Long, buf As Any, ByVal "
         "buflen As Long, ByVal flags As Long) As Long",
         "Private Declare PtrSafe Function recv Lib \"wsock32.dll\" (ByVal s As LongPtr, buf As "
         "Any, ByVal buflen As Long, ByVal flags As Long) As Long"},
        {"Private Declare Function SHGetFolderPath Lib \"shfolder\" Alias \"SHGetFolderPathA\" "
         "(ByVal hwndOwner As Long, ByVal nFolder As Long, ByVal hToken As Long, ByVal dwFlags As "
         "Long, ByVal pszPath As String) As Long",
         "Private Declare PtrSafe Function SHGetFolderPath Lib \"shfolder\" Alias "
         "\"SHGetFolderPathA\" (ByVal hwndOwner As LongPtr, ByVal nFolder As Long, ByVal hToken "
         "As LongPtr, ByVal dwFlags As Long, ByVal pszPath As String) As Long"},
        {"Private Declare Function SymCleanup Lib \"imagehlp.dll\" (ByVal hProcess As Long) As "
         "Long",
         "Private Declare PtrSafe Function SymCleanup Lib \"imagehlp.dll\" (ByVal hProcess As "
         "LongPtr) As Long"},
        // olepro32 has no handle to widen; its declaration is checked all the same.
        {"Private Declare Function OleLoadPicture Lib \"olepro32\" (pStream As Any, ByVal lSize "
         "As Long, ByVal fRunmode As Long, riid As GUID, ppvObj As Any) As Long",
         "Private Declare PtrSafe Function OleLoadPicture Lib \"olepro32\" (pStream As Any, ByVal "
         "lSize As Long, ByVal fRunmode As Long, riid As GUID, ppvObj As Any) As Long"},
    };
    // The declarations go through codeText together, as one module, so the report below is the sum
    // over all of them.
    QStringList module, converted;
    for (const auto& [imported, vba7] : cases) {
        module << text(imported);
        converted << text(vba7) + QStringLiteral("\r\n");
    }
    CodeReport report;
    EXPECT_EQ(codeText(module, CodeFor::Vba7, &report), converted.join(QString()));
    // One check for each declaration, OleLoadPicture included, though it gains nothing but
    // PtrSafe. The cast avoids comparing a signed count with the unsigned std::size.
    EXPECT_EQ(report.checked, int(std::size(cases)));
    EXPECT_TRUE(report.guessed.isEmpty()) << report.guessed.join(u' ').toStdString();
    // Only what the DLL exports: WSAAccept is ws2_32's alone.
    EXPECT_EQ(WinApiReference::builtIn().function(QStringLiteral("wsock32"),
                                                  QStringLiteral("WSAAccept"), false),
              nullptr);
    EXPECT_NE(WinApiReference::builtIn().function(QStringLiteral("ws2_32"),
                                                  QStringLiteral("WSAAccept"), false),
              nullptr);
}

// Pointers a call may leave out (NULL) or reserved, and addresses, take both
// a variable and ByVal 0&; the comment and the reference say what an As Any
// takes.
TEST(WindowsApiLibrary, OptionalPointersTakeAVariableOrByVal0) {
    // An As Any argument accepts anything, so its comment names the Type it expects. The arguments
    // passed ByVal As LongPtr take a plain number or 0 and need no comment.
    const struct {
        const char* name;
        const char* argument;
        const char* comment; // empty: none
    } cases[] = {
        {"CreateFile", "ByRef lpSecurityAttributes As Any",
         " ' lpSecurityAttributes: SECURITY_ATTRIBUTES or ByVal 0&"},
        {"CreateThread", "ByRef lpThreadAttributes As Any",
         " ' lpThreadAttributes: SECURITY_ATTRIBUTES or ByVal 0&"},
        {"ReadFile", "ByRef lpOverlapped As Any", " ' lpOverlapped: OVERLAPPED or ByVal 0&"},
        {"WriteFile", "ByRef lpOverlapped As Any", " ' lpOverlapped: OVERLAPPED or ByVal 0&"},
        {"RegQueryValueEx", "ByVal lpReserved As LongPtr", ""},
        {"RegEnumValue", "ByVal lpReserved As LongPtr", ""},
        {"VirtualAlloc", "ByVal lpAddress As LongPtr", ""},
        {"VirtualFree", "ByVal lpAddress As LongPtr", ""},
        {"ReadProcessMemory", "ByVal lpBaseAddress As LongPtr", ""},
    };
    for (const auto& c : cases) {
        const QString statement = builtInNamed(text(c.name));
        // The character after the argument must be a comma or the closing bracket, so the type has
        // to end there. "ByRef lpOverlapped As Any" would not be satisfied by a type whose name
        // merely starts with Any.
        EXPECT_TRUE(statement.contains(text(c.argument) + u',') ||
                    statement.contains(text(c.argument) + u')'))
            << statement.toStdString();
        // The first character of an empty literal is the terminating zero, so this asks whether a
        // comment is expected. If none is, the statement may hold no apostrophe at all.
        if (*c.comment)
            EXPECT_TRUE(statement.endsWith(text(c.comment))) << statement.toStdString();
        else
            EXPECT_FALSE(statement.contains(u'\'')) << statement.toStdString();
    }
    const RefFunction* createFile = WinApiReference::builtIn().function(
        QStringLiteral("kernel32"), QStringLiteral("CreateFileA"), true);
    // The loop below goes through this pointer, so a function that is not found has to end the
    // test here.
    ASSERT_NE(createFile, nullptr);
    // Both targets must agree on this argument. The name in expects is the one that the
    // declaration's comment shows, so the two cannot drift apart unnoticed.
    for (Target target : {Target::Win32, Target::Win64}) {
        const RefArgument& attributes = createFile->on(target).at(4);
        EXPECT_EQ(attributes.name, QStringLiteral("lpSecurityAttributes"));
        EXPECT_TRUE(attributes.byRef);
        EXPECT_EQ(attributes.vba, QStringLiteral("Any"));
        EXPECT_EQ(attributes.expects, QStringLiteral("SECURITY_ATTRIBUTES"));
    }
    // A variable of the Type, as authors pass it, stays theirs.
    const QString typed = text(
        "Declare Function ReadFile Lib \"kernel32\" (ByVal hFile As Long, lpBuffer As Any, ByVal "
        "nNumberOfBytesToRead As Long, lpNumberOfBytesRead As Long, lpOverlapped As OVERLAPPED) "
        "As Long");
    // The handle is widened to LongPtr, but lpOverlapped keeps the author's Type and does not
    // become As Any: calls that already pass an OVERLAPPED variable go on working.
    EXPECT_EQ(vba7Statement(typed),
              text("Declare PtrSafe Function ReadFile Lib \"kernel32\" (ByVal hFile As LongPtr, "
                   "lpBuffer As Any, ByVal nNumberOfBytesToRead As Long, lpNumberOfBytesRead As "
                   "Long, lpOverlapped As OVERLAPPED) As Long"));
}

// A packed struct: an integer C puts off its boundary is split in pieces
// that sit where C puts it; trailing padding that VBA adds is said.
TEST(WindowsApiLibrary, PackedStructsLayOutAsCPutsThem) {
    // VBA aligns a Long to 4 bytes, so a Long after the 2-byte bfType would start at offset 4
    // instead of 2. Integers need only 2: bfSize fills 2 to 5, the reserved pair 6 to 9, and
    // bfOffBits starts at 10, which gives the 14 bytes that C has.
    EXPECT_EQ(builtInNamed(QStringLiteral("BITMAPFILEHEADER")),
              QStringLiteral("Public Type BITMAPFILEHEADER\r\n    bfType As Integer\r\n"
                             "    ' bfSize: DWORD at offset 2 of a packed struct, as 2 Integers, "
                             "low first\r\n    bfSize(0 To 1) As Integer\r\n    bfReserved1 As "
                             "Integer\r\n    bfReserved2 As Integer\r\n    ' bfOffBits: DWORD at "
                             "offset 10 of a packed struct, as 2 Integers, low first\r\n    "
                             "bfOffBits(0 To 1) As Integer\r\nEnd Type"));
    // The members add up to 2 + 2 + 4 + 4 + 2 + 2 + 2 = 18 bytes, and each already sits where C
    // puts it. VBA rounds the size up to a multiple of 4, to 20, which matters to code that passes
    // or copies the structure by its length.
    EXPECT_TRUE(builtInNamed(QStringLiteral("WAVEFORMATEX"))
                    .startsWith(QStringLiteral("Public Type WAVEFORMATEX\r\n    ' WAVEFORMATEX is "
                                               "packed: C size 18, this Type 20 on 64 bits; C size "
                                               "18, this Type 20 on 32 bits")));
    // An author's Long stays: the reference's pieces are no single Integer.
    const QString authors = QStringLiteral(
        "Type BITMAPFILEHEADER\r\n    bfType As Integer\r\n    bfSize As Long\r\n    "
        "bfReserved1 As Integer\r\n    bfReserved2 As Integer\r\n    bfOffBits As Long\r\nEnd "
        "Type");
    // The Type returns unchanged because code that uses it reads bfSize as one number; an array of
    // two Integers in its place would no longer compile with that code.
    EXPECT_EQ(vba7Statement(authors), authors);
}

// A union is the struct VBA code reads (OVERLAPPED's Offset and OffsetHigh),
// its other members named in the comment line before.
TEST(WindowsApiLibrary, UnionsKeepTheMembersVbaCodeUses) {
    // The first line given for OVERLAPPED and SYSTEM_INFO is the comment itself: after "union of"
    // it lists the alternatives, and after "as" the one that became members.
    const struct {
        const char* type;
        std::vector<const char*> lines;
    } cases[] = {
        {"OVERLAPPED",
         {"    ' union: union of (Offset, OffsetHigh), Pointer, as (Offset, OffsetHigh)",
          "    Offset As Long", "    OffsetHigh As Long", "    hEvent As LongPtr"}},
        {"SYSTEM_INFO",
         {"    ' union: union of dwOemId, (wProcessorArchitecture, wReserved), as "
          "(wProcessorArchitecture, wReserved)",
          "    wProcessorArchitecture As Integer", "    wReserved As Integer"}},
        {"DEVMODE",
         {"    dmOrientation As Integer", "    dmPaperSize As Integer", "    dmCopies As Integer",
          "    dmPrintQuality As Integer"}},
    };
    for (const auto& c : cases) {
        // Split into whole lines, so a listed member has to match from its indent to its end. "
        // Offset As Long" cannot be found inside another member's line.
        const QStringList lines = builtInNamed(text(c.type)).split(QStringLiteral("\r\n"));
        for (const char* line : c.lines)
            EXPECT_TRUE(lines.contains(text(line))) << c.type << ": " << line;
    }
    const QString devMode = builtInNamed(QStringLiteral("DEVMODE"));
    // DEVMODE's union serves printers and displays. The comment must show the display members as
    // an alternative and the printer members, from dmOrientation on, as those kept.
    EXPECT_TRUE(devMode.contains(QStringLiteral("(dmPosition, dmDisplayOrientation, "
                                                "dmDisplayFixedOutput), as (dmOrientation")))
        << devMode.toStdString();
    // The line break and indent in the pattern look for a member, not a mention: dmPosition stands
    // in the union's comment and must not be declared as well, since both would then take up
    // space.
    EXPECT_FALSE(devMode.contains(QStringLiteral("\r\n    dmPosition As")));
}

// Names as VBA spells its own (Left, Right), unnamed arguments named by their
// types, keywords and entry points VBA cannot spell made legal.
TEST(WindowsApiLibrary, NamesAreSpelledAsVbaCodeWritesThem) {
    // Left, Top and Right take VBA's capitals while bottom keeps the spelling of the C header. The
    // VBA editor holds one spelling of a name for a whole project, so a lower-case left in a Type
    // would change the look of each Left in the user's code.
    EXPECT_EQ(builtInNamed(QStringLiteral("RECT")),
              QStringLiteral("Public Type RECT\r\n    Left As Long\r\n    Top As Long\r\n    Right "
                             "As Long\r\n    bottom As Long\r\nEnd Type"));
    // Finds placeholder names such as "arg3 As", which would tell the caller nothing about the
    // argument.
    static const QRegularExpression numbered(QStringLiteral("\\barg\\d+ As\\b"));
    // Case-sensitive, so Left passes and left is found. The name may follow a space, an opening
    // bracket or the start of the text, and may carry array bounds, as in "left(0 To 3) As".
    static const QRegularExpression lowerVbaNames(
        QStringLiteral("(?:^|\\s|\\()(?:left|right|top|len|mid)(?:\\(0 To \\d+\\))? As\\b"));
    int statements = 0;
    for (const auto& [type, list] : builtInStatements())
        for (const QString& statement : list) {
            EXPECT_FALSE(numbered.match(statement).hasMatch()) << statement.toStdString();
            EXPECT_FALSE(lowerVbaNames.match(statement).hasMatch()) << statement.toStdString();
            ++statements;
        }
    // Shows that the loops above went over the library and not over a few leftovers.
    EXPECT_GE(statements, 9000);
    // The reference supplies names for converted declarations too, so its own are checked. " As"
    // is added because the pattern wants it after the name.
    for (const RefFunction& function : WinApiReference::builtIn().functions())
        for (const RefArgument& argument : function.win64)
            EXPECT_FALSE(numbered.match(argument.name + QStringLiteral(" As")).hasMatch())
                << function.key.toStdString();

    // Four unnamed numbers of one type become Value, Value2, Value3 and Value4, the first without
    // a digit. VBA names cannot start with an underscore, so _lopen is declared as lopen and
    // reached through its Alias. A keyword gets an underscore at the end, as select_ does, and so
    // does TrackMouseEvent_, which would otherwise share its name with the function in user32.
    const std::pair<const char*, const char*> declared[] = {
        {"GetOpenFileName", "(ByRef lpOPENFILENAME As OPENFILENAME) As Long"},
        {"GdipDrawLineI", "(ByVal graphics As LongPtr, ByVal pen As LongPtr, ByVal Value As "
                          "Long, ByVal Value2 As Long, ByVal Value3 As Long, ByVal Value4 As "
                          "Long) As Long"},
        {"CopyMemory", "Alias \"RtlMoveMemory\" (ByRef Destination As Any, ByRef Source As Any, "
                       "ByVal Length As LongPtr)"},
        {"MoveMemory", "Alias \"RtlMoveMemory\" (ByRef Destination As Any, ByRef Source As Any, "
                       "ByVal Length As LongPtr)"},
        {"ZeroMemory", "Alias \"RtlZeroMemory\" (ByRef Destination As Any, ByVal Length As "
                       "LongPtr)"},
        {"FillMemory", "Alias \"RtlFillMemory\" (ByRef Destination As Any, ByVal Length As "
                       "LongPtr, ByVal Fill As Byte)"},
        {"lopen", "Alias \"_lopen\" (ByVal lpPathName As String, ByVal iReadWrite As Long) As "
                  "Long"},
        {"lread", "Alias \"_lread\" ("},
        {"lclose", "Alias \"_lclose\" ("},
        {"hread", "Alias \"_hread\" ("},
        {"select_", "Alias \"select\" ("},
        {"WSAFDIsSet", "Alias \"__WSAFDIsSet\" ("},
        {"TrackMouseEvent_", "Lib \"comctl32\" Alias \"_TrackMouseEvent\" ("},
        {"SendInput", "(ByVal cInputs As Long, ByRef pInputs As INPUT_, ByVal cbSize As Long) As "
                      "Long"},
    };
    for (const auto& [name, part] : declared)
        EXPECT_TRUE(builtInNamed(text(name)).contains(text(part)))
            << name << ": " << builtInNamed(text(name)).toStdString();
    // A Type named like a VBA keyword, and a struct no declaration uses.
    EXPECT_TRUE(builtInNamed(QStringLiteral("INPUT_"))
                    .startsWith(QStringLiteral("Public Type INPUT_\r\n    ' INPUT in C,")));
    // Messages carry this structure, and no declaration has it as an argument, so the library must
    // not collect its Types from arguments alone. dwData is pointer-sized in C despite its prefix,
    // and cbData is a 32-bit count.
    EXPECT_EQ(builtInNamed(QStringLiteral("COPYDATASTRUCT")),
              QStringLiteral("Public Type COPYDATASTRUCT\r\n    dwData As LongPtr\r\n    cbData As "
                             "Long\r\n    lpData As LongPtr\r\nEnd Type"));
}

// The search finds the names VBA code uses, and a DLL that hands on
// another's functions finds them under its own name.
TEST_F(WindowsApi, TheSearchFindsTheNamesAndDllsVbaCodeWrites) {
    NoProgress quiet;
    addWindowsApiLibrary(context, quiet);
    // Returns each hit as "name|dll", where the DLL is the one the hit reports and not the one
    // asked for. Without a dll argument the option keeps its default.
    const auto found = [&](ApiType type, const char* name, const char* dll = nullptr) {
        SearchOptions options;
        options.text = text(name);
        // This match also brings names that only begin with the text, so the loop below keeps
        // those that equal it, ignoring case.
        options.match = SearchMatch::StartOfWord;
        options.apiType = type;
        if (dll)
            options.dll = text(dll);
        QStringList names;
        for (const Hit& hit : findHits(context.database(), options))
            if (hit.name.compare(text(name), Qt::CaseInsensitive) == 0)
                names << hit.name + u'|' + hit.dll;
        return names;
    };
    // The expected list has exactly one element, so a second entry of the same name would fail as
    // well.
    EXPECT_EQ(found(ApiType::Declares, "CopyMemory"),
              QStringList{QStringLiteral("CopyMemory|kernel32")});
    EXPECT_EQ(found(ApiType::Declares, "lopen"), QStringList{QStringLiteral("lopen|kernel32")});
    // A Type belongs to no DLL, so nothing follows the bar.
    EXPECT_EQ(found(ApiType::Types, "INPUT_"), QStringList{QStringLiteral("INPUT_|")});
    EXPECT_EQ(found(ApiType::Types, "COPYDATASTRUCT"),
              QStringList{QStringLiteral("COPYDATASTRUCT|")});

    // The DLL may be written in any case and with its extension, as WSOCK32.DLL is. Where the
    // function is handed on, the hit names the DLL that holds it: closesocket, asked for in
    // wsock32, reports ws2_32. AcceptEx reports wsock32 itself.
    const struct {
        const char* dll;
        const char* name;
        // The two rows without a hit show the limit: a DLL that hands on some functions of another
        // does not bring in the rest, so shfolder finds SHGetFolderPath and not ShellExecute.
        const char* hit; // empty: none
    } filtered[] = {
        {"wsock32", "closesocket", "closesocket|ws2_32"},
        {"WSOCK32.DLL", "recv", "recv|ws2_32"},
        {"wsock32", "AcceptEx", "AcceptEx|wsock32"},
        {"wsock32", "WSAAccept", ""},
        {"ws2_32", "WSAAccept", "WSAAccept|ws2_32"},
        {"imagehlp", "SymCleanup", "SymCleanup|dbghelp"},
        {"shfolder", "SHGetFolderPath", "SHGetFolderPath|shell32"},
        {"olepro32", "OleLoadPicture", "OleLoadPicture|oleaut32"},
        {"shfolder", "ShellExecute", ""},
    };
    // No hit is an empty list, which differs from a list holding one empty string, so the empty
    // literal cannot simply be wrapped like the others.
    for (const auto& f : filtered)
        EXPECT_EQ(found(ApiType::Declares, f.name, f.dll),
                  *f.hit ? QStringList{text(f.hit)} : QStringList())
            << f.dll << " " << f.name;
}

} // namespace

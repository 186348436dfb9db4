// The Windows API library and its reference, as the program ships them:
// the rules and the reference agree over the whole API, the 32-bit stack
// sizes match the exports, and hand-written declarations are typed as the
// C headers say.
#include "database/WindowsApi.h"
#include "platform/AppError.h"
#include "platform/Progress.h"
#include "search/CodeFor64.h"
#include "search/WinApiReference.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// The built-in library's declarations and Types, as the import stores them:
// one line, or a block's lines joined by CR LF.
const std::map<ApiType, QStringList>& builtInStatements() {
    static const std::map<ApiType, QStringList> statements = [] {
        std::map<ApiType, QStringList> byType;
        QStringList block;
        for (const QByteArray& raw : windowsApiLibraryText().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (!block.isEmpty() || line.startsWith(QLatin1String("Public Type "))) {
                block << line;
                if (line == QLatin1String("End Type")) {
                    byType[ApiType::Types] << block.join(QStringLiteral("\r\n"));
                    block.clear();
                }
            } else if (line.startsWith(QLatin1String("Public Declare "))) {
                byType[ApiType::Declares] << line;
            }
        }
        return byType;
    }();
    return statements;
}

QString builtInNamed(const QString& name) {
    static const QRegularExpression named(
        QStringLiteral("^Public (?:Declare PtrSafe (?:Function|Sub)|Type) (\\w+)"));
    for (const auto& [type, statements] : builtInStatements())
        for (const QString& statement : statements)
            if (named.match(statement).captured(1) == name)
                return statement;
    return {};
}

class WindowsApi : public DatabaseTest {};

TEST_F(WindowsApi, TheLibraryHoldsTheWholeApiAsItIsBuiltIn) {
    NoProgress quiet;
    const AddedLibrary added = addWindowsApiLibrary(context, quiet);
    EXPECT_EQ(added.library.name, QStringLiteral("Windows API"));
    const auto stored = [&](ApiType apiType) {
        return column(
            QStringLiteral("SELECT Statement FROM APIStatements WHERE LibID = ? AND APITypeID = ? "
                           "ORDER BY id"),
            {added.library.id, apiTypeId(apiType)});
    };
    EXPECT_GE(stored(ApiType::Declares).size(), 3000);
    EXPECT_GE(stored(ApiType::Types).size(), 300);
    EXPECT_GE(stored(ApiType::Constants).size(), 15000);
    EXPECT_EQ(stored(ApiType::Declares), builtInStatements().at(ApiType::Declares));
    EXPECT_EQ(stored(ApiType::Types), builtInStatements().at(ApiType::Types));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements WHERE LibID = ?"),
                     {added.library.id})
                  .toLongLong(),
              added.items);

    // Never over a library of that name.
    EXPECT_THROW(addWindowsApiLibrary(context, quiet), AppError);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 1);
}

// Each as the C headers declare it: handles, pointers and sizes LongPtr,
// 32-bit values Long, strings of A procedures String, structures by
// reference as their Types.
TEST(WindowsApiLibrary, CommonProceduresCarryTheirCTypes) {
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
    for (const auto& [name, statement] : declared)
        EXPECT_EQ(builtInNamed(text(name)), text(statement)) << name;

    // The Types those name: pointers and handles LongPtr, A strings String.
    const QString browseInfo = builtInNamed(QStringLiteral("BROWSEINFO"));
    for (const char* member : {"hwndOwner As LongPtr", "pidlRoot As LongPtr",
                               "pszDisplayName As String", "lpfn As LongPtr", "lParam As LongPtr"})
        EXPECT_TRUE(browseInfo.contains(text(member))) << member;
    const QString openFileName = builtInNamed(QStringLiteral("OPENFILENAME"));
    for (const char* member :
         {"lStructSize As Long", "hwndOwner As LongPtr", "hInstance As LongPtr",
          "lpstrFile As String", "nFileOffset As Integer", "lCustData As LongPtr"})
        EXPECT_TRUE(openFileName.contains(text(member))) << member;
}

// Every generated declaration and Type, written for 32 bits and converted
// back: the rules and the reference agree over the whole API.
TEST(WindowsApiLibrary, EveryItemComesBackFromIts32BitForm) {
    static const QRegularExpression vba7Words(QStringLiteral("\\b(?:PtrSafe|LongPtr|LongLong)\\b"));
    // The entry point: the Alias, else the declared name.
    static const QRegularExpression entryPoint(
        QStringLiteral("(?:Alias \"([^\"]*)\"|(?:Function|Sub) (\\w+) Lib \"[^\"]*\" \\()"));
    // 32-bit code calls GetWindowLongA for what 64-bit code calls
    // GetWindowLongPtrA: the 32-bit form of GetWindowLong means the Ptr form.
    QHash<QString, QString> ptrEntries;
    for (const RefFunction& function : WinApiReference::builtIn().functions())
        if (!function.entry32.isEmpty() && function.entry32 != function.entry64)
            ptrEntries.insert(function.entry32, function.entry64);
    // A comment line of a member that the other layout lacks has no place there.
    const auto withoutComments = [](const QString& block) {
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
            EXPECT_EQ(vba7Statement(statement), statement);
            const QString older = olderStatement(statement);
            if (older.startsWith(QLatin1Char('\''))) {
                ++notOn32;
                continue;
            }
            EXPECT_FALSE(vba7Words.match(older).hasMatch()) << older.toStdString();
            const QRegularExpressionMatch entryMatch = entryPoint.match(older);
            const QString entry = entryMatch.captured(1) + entryMatch.captured(2);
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

// The stdcall @N of each 32-bit export is the size of its arguments.
TEST(WindowsApiReference, ArgumentSizesAddUpToTheExports) {
    const WinApiReference& reference = WinApiReference::builtIn();
    ASSERT_GE(reference.functions().size(), 3000u);
    for (const RefFunction& function : reference.functions()) {
        if (function.bytes32 < 0)
            continue;
        int bytes = 0;
        for (size_t i = 1; i < function.win32.size(); ++i) {
            const RefArgument& argument = function.win32[i];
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
    for (const auto& [imported, vba7] : cases) {
        CodeReport report;
        EXPECT_EQ(codeText({text(imported)}, CodeFor::Vba7, &report),
                  text(vba7) + QStringLiteral("\r\n"));
        EXPECT_EQ(report.checked, 1) << imported;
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
    const QString small = text("Public Const SMALL_LONGLONG As LongLong = 5");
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
    const QString wsaData32 = text("Public Type WSADATA\r\n    wVersion As Integer\r\n    "
                                   "wHighVersion As Integer\r\n    szDescription As String * "
                                   "257\r\n    szSystemStatus As String * 129\r\n    iMaxSockets "
                                   "As Integer\r\n    iMaxUdpDg As Integer\r\n    lpVendorInfo As "
                                   "String\r\nEnd Type");
    EXPECT_EQ(vba7Statement(wsaData32), wsaData64);
    EXPECT_EQ(olderStatement(wsaData64), wsaData32);
    EXPECT_TRUE(codeText({wsaData64}, CodeFor::Vba7AndOlder)
                    .startsWith(QStringLiteral("#If VBA7 Then\r\n#If Win64 Then\r\n") + wsaData64 +
                                QStringLiteral("\r\n#Else\r\n") + wsaData32 +
                                QStringLiteral("\r\n#End If\r\n")));
}

} // namespace

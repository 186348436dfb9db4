/*
 * Checks how VBA declarations are rewritten for 64-bit VBA and for older VBA, comparing whole
 * texts, so that a changed space, letter case or line end fails. A table of statements drives
 * vba7Statement, olderStatement and codeText with the same strings, which ties the text of one
 * statement to the #If blocks built around it. The later tests cover what surrounds that step:
 * telling a statement's kind, finding the type and constant names it uses, following those names
 * through a lookup, sorting by kind, and keeping one statement where a name is declared twice.
 */
#include "convert/CodeFor64.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace {
// A null pointer would give an empty string here, not the imported text, so the rule loop tests
// the optional members of a Rule before it calls this.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// One statement as imported and what each code makes of it. The last two members have defaults, so
// a row may stop after vba7. The members are filled by position, so a row that needs vba7On32 but
// no text of its own for older code must write nullptr in between, as the SetWindowLong row does.
struct Rule {
    // Goes into SCOPED_TRACE, so a failure inside the loop names its row.
    const char* why;
    const char* imported;
    const char* vba7;            // nullptr: handed on unchanged
    const char* older = nullptr; // nullptr: as imported
    // 32-bit VBA7's own code inside the VBA7 half, under #If Win64 ... #Else.
    const char* vba7On32 = nullptr;
};

// The texts carry no line end after the statement, as codeText adds it; lines inside a statement
// are parted by CR LF. Whether a Long widens depends on its name and on how it is passed: in the
// MoveWindow row hwnd and p1 become LongPtr, while height, phase and lParamCount, which only begin
// like handles or pointers, stay Long. A statement with an unclosed parenthesis or a continued
// line has nullptr for vba7 and no older text, so it must come back letter for letter.
const Rule kRules[] = {
    {"handle argument and handle return", //
     "Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) As Long",
     "Declare PtrSafe Function GetDC Lib \"user32\" (ByVal hwnd As LongPtr) As LongPtr"},
    {"Public, Alias with the A form, String arguments stay",
     "Public Declare Function FindWindow Lib \"user32\" Alias \"FindWindowA\" (ByVal lpClassName "
     "As String, ByVal lpWindowName As String) As Long",
     "Public Declare PtrSafe Function FindWindow Lib \"user32\" Alias \"FindWindowA\" (ByVal "
     "lpClassName As String, ByVal lpWindowName As String) As LongPtr"},
    {"Private Sub: pointers by value, a count stays",
     "Private Declare Sub CopyBlock Lib \"vendor\" Alias \"MoveBlock\" (ByVal pDest As "
     "Long, ByVal pSource As Long, ByVal cbCopy As Long)",
     "Private Declare PtrSafe Sub CopyBlock Lib \"vendor\" Alias \"MoveBlock\" (ByVal pDest "
     "As LongPtr, ByVal pSource As LongPtr, ByVal cbCopy As Long)"},
    {"ByRef and bare arguments pass the address of a 32-bit value",
     "Declare Function GetUserName Lib \"advapi32.dll\" Alias \"GetUserNameA\" (ByVal lpBuffer As "
     "String, ByRef lpdwSize As Long, hWnd As Long) As Long",
     "Declare PtrSafe Function GetUserName Lib \"advapi32.dll\" Alias \"GetUserNameA\" (ByVal "
     "lpBuffer As String, ByRef lpdwSize As Long, hWnd As Long) As Long"},
    {"the W form by its declared name; wParam by value, lParam As Any",
     "Declare Function SendMessageW Lib \"user32\" (ByVal hWnd As Long, ByVal wMsg As Long, ByVal "
     "wParam As Long, lParam As Any) As Long",
     "Declare PtrSafe Function SendMessageW Lib \"user32\" (ByVal hWnd As LongPtr, ByVal wMsg As "
     "Long, ByVal wParam As LongPtr, lParam As Any) As LongPtr"},
    {"known by its Alias alone, no arguments",
     "Declare Function apiFocus Lib \"user32\" Alias \"GetFocus\" () As Long",
     "Declare PtrSafe Function apiFocus Lib \"user32\" Alias \"GetFocus\" () As LongPtr"},
    {"a plain return stays Long; names that only look like handles stay",
     "Declare Function MoveWindow Lib \"user32\" (ByVal hwnd As Long, ByVal height As Long, ByVal "
     "phase As Long, ByVal p1 As Long, ByVal lParamCount As Long) As Long",
     "Declare PtrSafe Function MoveWindow Lib \"user32\" (ByVal hwnd As LongPtr, ByVal height As "
     "Long, ByVal phase As Long, ByVal p1 As LongPtr, ByVal lParamCount As Long) As Long"},
    {"keywords and handle names in any case",
     "declare function ReleaseDC lib \"user32\" (byval HWND as long, byval Hdc as long) as long",
     "declare PtrSafe function ReleaseDC lib \"user32\" (byval HWND as LongPtr, byval Hdc as "
     "LongPtr) as long"},
    {"a Sub: PtrSafe only", //
     "Declare Sub Sleep Lib \"kernel32\" (ByVal dwMilliseconds As Long)",
     "Declare PtrSafe Sub Sleep Lib \"kernel32\" (ByVal dwMilliseconds As Long)"},
    {"a comment after the statement stays",
     "Declare Function GetDesktopWindow Lib \"user32\" () As Long ' (the root)",
     "Declare PtrSafe Function GetDesktopWindow Lib \"user32\" () As LongPtr ' (the root)"},
    {"SetWindowLong calls the Ptr entry point through its Alias",
     "Declare Function SetWindowLong Lib \"user32\" Alias \"SetWindowLongA\" (ByVal hwnd As Long, "
     "ByVal nIndex As Long, ByVal dwNewLong As Long) As Long",
     "Declare PtrSafe Function SetWindowLong Lib \"user32\" Alias \"SetWindowLongPtrA\" (ByVal "
     "hwnd "
     "As LongPtr, ByVal nIndex As Long, ByVal dwNewLong As LongPtr) As LongPtr",
     nullptr,
     "Declare PtrSafe Function SetWindowLong Lib \"user32\" Alias \"SetWindowLongA\" (ByVal hwnd "
     "As Long, ByVal nIndex As Long, ByVal dwNewLong As Long) As Long"},
    {"GetWindowLongW without an Alias gains one",
     "Declare Function GetWindowLongW Lib \"user32\" (ByVal hWnd As Long, ByVal nIndex As Long) As "
     "Long",
     "Declare PtrSafe Function GetWindowLongW Lib \"user32\" Alias \"GetWindowLongPtrW\" (ByVal "
     "hWnd As LongPtr, ByVal nIndex As Long) As LongPtr",
     nullptr,
     "Declare PtrSafe Function GetWindowLongW Lib \"user32\" (ByVal hWnd As Long, ByVal nIndex "
     "As Long) As Long"},
    {"already PtrSafe: the author's own; older code drops PtrSafe and LongPtr",
     "Declare PtrSafe Function GetThing Lib \"mylib\" (ByVal hwnd As LongPtr) As Long", nullptr,
     "Declare Function GetThing Lib \"mylib\" (ByVal hwnd As Long) As Long"},
    {"Type: handle members, other types and plain Longs stay",
     "Type MSG\r\n    hwnd As Long\r\n    message As Long\r\n    wParam As Long\r\n    lParam As "
     "Long\r\n    time As Long\r\n    pt As POINTAPI\r\nEnd Type",
     "Type MSG\r\n    hwnd As LongPtr\r\n    message As Long\r\n    wParam As LongPtr\r\n    "
     "lParam "
     "As LongPtr\r\n    time As Long\r\n    pt As POINTAPI\r\nEnd Type"},
    {"Public Type with a comment line, an array and a fixed string",
     "Public Type ICONS\r\n    cbSize As Long\r\n    ' shown in the tray\r\n    hIcons(1 To 4) As "
     "Long\r\n    szTip As String * 64\r\nEnd Type",
     "Public Type ICONS\r\n    cbSize As Long\r\n    ' shown in the tray\r\n    hIcons(1 To 4) As "
     "LongPtr\r\n    szTip As String * 64\r\nEnd Type"},
    {"Type with a member line it cannot read",
     "Type BROKEN\r\n    hWnd As Long _\r\n    x As Long\r\nEnd Type", nullptr},
    {"Type that swallowed other lines",
     "Type A\r\n    hWnd As Long\r\nEnd Type ' note\r\nDeclare Sub B Lib \"b\" ()\r\nEnd Type",
     nullptr},
    {"constant", "Public Const hWndTop As Long = &H0", nullptr},
    {"a pointer-sized constant is a Long to VBA 6", "Public Const HWND_TOPMOST As LongPtr = -1",
     nullptr, "Public Const HWND_TOPMOST As Long = -1"},
    {"the least Long is written as a negated Double",
     "Private Const MIN_PTR As LongPtr = -2147483648 ' lowest", nullptr,
     "Private Const MIN_PTR As Long = -2147483648 ' lowest"},
    {"a pointer-sized value that needs 64 bits",
     "Public Const MAXINT_PTR As LongPtr = &H7FFFFFFFFFFFFFFF^", nullptr,
     "' MAXINT_PTR: a value only 64-bit VBA holds", "' MAXINT_PTR: a value only 64-bit VBA holds"},
    {"a decimal beyond a Long overflows in 32-bit VBA", "Const BIG_PTR As LongPtr = 2147483648",
     nullptr, "' BIG_PTR: a value only 64-bit VBA holds",
     "' BIG_PTR: a value only 64-bit VBA holds"},
    {"a LongLong's type character is a Currency's to VBA 6",
     "Declare PtrSafe Function Ticks^ Lib \"vendor\" (ByVal since^, ByVal mask&)", nullptr,
     "Declare Function Ticks@ Lib \"vendor\" (ByVal since@, ByVal mask&)"},
    {"a constant's name with the type character of a LongLong; a power stays",
     "Const TICKS^ = SIDE^2", nullptr, "Const TICKS@ = SIDE^2", "Const TICKS@ = SIDE^2"},
    {"written for VBA7: a LongLong argument is a Currency to VBA 6",
     "Declare PtrSafe Sub Seek64 Lib \"vendor\" (ByVal hFile As LongPtr, ByVal offset As LongLong)",
     nullptr, "Declare Sub Seek64 Lib \"vendor\" (ByVal hFile As Long, ByVal offset As Currency)"},
    {"enumeration", "Enum Handles\r\n    hNone = 0\r\nEnd Enum", nullptr},
    {"no argument list", "Declare Function GetTickCount Lib \"kernel32\" As Long", nullptr},
    {"unclosed parenthesis", "Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long As Long",
     nullptr},
    {"one parenthesis too many",
     "Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long)) As Long", nullptr},
    {"continued inside the arguments",
     "Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long, _", nullptr},
    {"continued before the arguments", "Declare Function GetDC Lib \"user32\" _", nullptr},
    {"continued before the return",
     "Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) _\r\n    As Long", nullptr},
    {"type characters: & is a Long",
     "Declare Function GetDC& Lib \"user32\" (ByVal hwnd&, ByVal nIndex&, ByRef lpSize&, ByVal "
     "lpName$) ' a DC",
     "Declare PtrSafe Function GetDC Lib \"user32\" (ByVal hwnd As LongPtr, ByVal nIndex&, ByRef "
     "lpSize&, ByVal lpName$) As LongPtr ' a DC"},
    {"type characters elsewhere", "Declare Function GetCount% Lib \"vendor\" ()",
     "Declare PtrSafe Function GetCount% Lib \"vendor\" ()"},
    {"a type character and an As clause", "Declare Sub A Lib \"a\" (ByVal hwnd& As Long)", nullptr},
    {"a Function's type character and an As clause",
     "Declare Function GetDC& Lib \"user32\" (ByVal hwnd As Long) As Long", nullptr},
    {"a Sub with a return type", "Declare Sub Sleep Lib \"kernel32\" (ByVal hMs As Long) As Long",
     nullptr},
    {"not a statement", "Rem Declare Function GetDC", nullptr},
};

// Each row is tried twice over: first the functions for a single statement, then codeText for a
// list holding just that statement. A fault in the rewriting shows in both, a fault in the #If
// lines or line ends in codeText alone.
TEST(CodeFor64, EachCodeWritesEachStatement) {
    for (const Rule& rule : kRules) {
        SCOPED_TRACE(rule.why);
        const QString imported = text(rule.imported);
        // Both fallbacks lead to the imported text, not to each other. In the GetThing row vba7 is
        // nullptr, so the PtrSafe statement must stay as it is, while older has its own text
        // without PtrSafe and LongPtr.
        const QString vba7 = rule.vba7 ? text(rule.vba7) : imported;
        const QString older = rule.older ? text(rule.older) : imported;
        // For a row with vba7On32 this is still the 64-bit form alone; the second form is looked
        // for only in the code that serves both VBA7 and older.
        EXPECT_EQ(vba7Statement(imported), vba7);
        EXPECT_EQ(olderStatement(imported), older);
        // The CR LF added here is the one codeText puts after the statement; the imported text has
        // none of its own.
        EXPECT_EQ(codeText({imported}, CodeFor::AsImported), imported + QStringLiteral("\r\n"));
        // No #If Win64 is expected here, even for SetWindowLong: the code for VBA7 alone names the
        // Ptr entry point without a 32-bit branch.
        EXPECT_EQ(codeText({imported}, CodeFor::Vba7), vba7 + QStringLiteral("\r\n"));
        // 32-bit user32 does not export SetWindowLongPtrA, so 32-bit VBA7 has to call
        // SetWindowLongA, though with PtrSafe. Such a row gives three forms: the Ptr one under #If
        // Win64, the plain one with PtrSafe under the inner #Else, and the older one under the
        // outer #Else. The inner block has no line end after its #End If, because the outer text
        // adds it.
        const QString vba7Half = rule.vba7On32
                                     ? QStringLiteral("#If Win64 Then\r\n") + vba7 +
                                           QStringLiteral("\r\n#Else\r\n") + text(rule.vba7On32) +
                                           QStringLiteral("\r\n#End If")
                                     : vba7;
        // The #If VBA7 block is expected even where both halves are the same. The row for hWndTop,
        // for example, must give its constant twice, once above and once below #Else.
        EXPECT_EQ(codeText({imported}, CodeFor::Vba7AndOlder),
                  QStringLiteral("#If VBA7 Then\r\n") + vba7Half + QStringLiteral("\r\n#Else\r\n") +
                      older + QStringLiteral("\r\n#End If\r\n"));
    }
}

// With several statements there is one #If VBA7 around the whole text, not one for each statement.
// Statements that do not differ, here POINTAPI and WM_USER, therefore stand in both halves, so
// that each half is complete without the other.
TEST(CodeFor64, OlderCodeStandsOnceAroundTheWholeText) {
    const QStringList statements{
        text("Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) As Long"),
        text("Type POINTAPI\r\n    x As Long\r\n    y As Long\r\nEnd Type"),
        text("Public Const WM_USER = &H400")};
    // The older half is compared with this same text: none of the three statements holds PtrSafe
    // or LongPtr, so there is nothing to take back for VBA 6.
    const QString imported =
        text("Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) As Long\r\n"
             "Type POINTAPI\r\n    x As Long\r\n    y As Long\r\nEnd Type\r\n"
             "Public Const WM_USER = &H400\r\n");
    // Only the Declare differs from the imported text. The members x and y of POINTAPI stay Long,
    // as their names do not speak of a handle or pointer.
    const QString vba7 =
        text("Declare PtrSafe Function GetDC Lib \"user32\" (ByVal hwnd As LongPtr) As LongPtr\r\n"
             "Type POINTAPI\r\n    x As Long\r\n    y As Long\r\nEnd Type\r\n"
             "Public Const WM_USER = &H400\r\n");
    EXPECT_EQ(codeText(statements, CodeFor::AsImported), imported);
    EXPECT_EQ(codeText(statements, CodeFor::Vba7), vba7);
    // Both texts already end with CR LF, so #Else and #End If follow without another one; adding
    // it would leave an empty line before them.
    EXPECT_EQ(codeText(statements, CodeFor::Vba7AndOlder),
              QStringLiteral("#If VBA7 Then\r\n") + vba7 + QStringLiteral("#Else\r\n") + imported +
                  QStringLiteral("#End If\r\n"));
    // An empty list must give an empty text in each code, not an #If block with nothing in it.
    for (CodeFor code : kEveryCodeFor)
        EXPECT_EQ(codeText({}, code), QString());
}

// Holds both the wording and the order: the pairs are compared with kEveryCodeFor by position, so
// a new code, or a changed order there, needs the same change here.
TEST(CodeFor64, CodesAreShownByName) {
    const std::pair<CodeFor, const char*> names[] = {{CodeFor::AsImported, "As Imported"},
                                                     {CodeFor::Vba7, "64-bit (VBA7)"},
                                                     {CodeFor::Vba7AndOlder, "VBA7 and Older"}};
    // ASSERT ends the test when the sizes differ. The loop below runs over kEveryCodeFor but
    // indexes names as well, and would read past the end of names if that list were the longer
    // one.
    ASSERT_EQ(kEveryCodeFor.size(), std::size(names));
    for (size_t i = 0; i < kEveryCodeFor.size(); ++i) {
        EXPECT_EQ(kEveryCodeFor[i], names[i].first);
        EXPECT_EQ(codeForText(names[i].first), text(names[i].second));
    }
}

// Ties the help page to the code: a function added to functionsReturningHandles, or a code added
// or renamed, fails here until the page says so too.
TEST(CodeFor64, HelpListsEveryRuleAndFunction) {
    // The macro is joined to the path as adjacent literals, so it must expand to a quoted string.
    // The page is read from the source folder.
    QFile file(QStringLiteral(TRAMSEL_SOURCE_DIR "/src/help/tramsel-help.html"));
    // If the file cannot be opened the test stops here; otherwise the help text would be empty and
    // the loops would report each name as lacking, which hides the real cause.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(file.readAll());
    // The function's name is looked for together with the whole list item around it. The bare name
    // would not be enough: GetDC would also be found inside a longer name such as GetDCEx.
    for (const QString& function : functionsReturningHandles())
        EXPECT_TRUE(
            help.contains(QStringLiteral("<li><code>") + function + QStringLiteral("</code></li>")))
            << function.toStdString();
    // Here the shown name alone is looked for, so it may stand anywhere on the page.
    for (CodeFor code : kEveryCodeFor)
        EXPECT_TRUE(help.contains(codeForText(code))) << codeForText(code).toStdString();
}

TEST(CodeFor64, StatementKindComesFromTheText) {
    // The keyword counts as a whole word, in any letter case, after an optional Public, Private or
    // Global. So "Types of things" is no Type, although it begins with those letters, and a
    // Declare behind a comment sign is Other, like the empty text.
    const std::pair<const char*, StatementKind> kinds[] = {
        {"Declare Sub A Lib \"a\" ()", StatementKind::Declaration},
        {"Private declare Function A Lib \"a\" () As Long", StatementKind::Declaration},
        {"Public Const A = 1", StatementKind::Constant},
        {"Global Const A = 1", StatementKind::Constant},
        {"const A = 1", StatementKind::Constant},
        {"Type RECT\r\n    Left As Long\r\nEnd Type", StatementKind::Type},
        {"Public Enum E\r\n    A\r\nEnd Enum", StatementKind::Enum},
        {"Types of things", StatementKind::Other},
        {"' Declare Sub A Lib \"a\" ()", StatementKind::Other},
        {"", StatementKind::Other}};
    for (const auto& [statement, kind] : kinds)
        EXPECT_EQ(statementKind(text(statement)), kind) << statement;
}

TEST(CodeFor64, TypeNamesUsedAreTheUserTypes) {
    // Names come in the order of their first use, once each without regard to letter case:
    // POINTAPI and then pointapi give POINTAPI alone. Words after As inside a string or a comment
    // do not count, nor do VBA's own types, nor a type qualified by its library such as
    // stdole.IPicture. A constant or an Enum gives no names, even where a constant is declared As
    // RECT.
    const std::pair<const char*, QStringList> cases[] = {
        {"Declare Function GetWindowRect Lib \"user32\" (ByVal hwnd As Long, lpRect As RECT) As "
         "Long",
         {QStringLiteral("RECT")}},
        {"Declare Function F Lib \"As FAKE\" Alias \"As ALIAS\" (p As POINTAPI, q As pointapi, "
         "ByVal r As stdole.IPicture) As SIZE ' As COMMENT",
         {QStringLiteral("POINTAPI"), QStringLiteral("SIZE")}},
        {"Declare Sub S Lib \"s\" (a As Long, b As Integer, c As String, d As Byte, e As Boolean, "
         "f As Single, g As Double, h As Currency, i As Date, j As Variant, k As Object, l As Any, "
         "m As LongPtr, n As LongLong, o As Decimal, p As string)",
         {}},
        {"Type T\r\n    rc As RECT\r\n    name As String * 20\r\n    v As Variant\r\n    pts(1) As "
         "POINTAPI ' As IGNORED\r\nEnd Type",
         {QStringLiteral("RECT"), QStringLiteral("POINTAPI")}},
        {"Public Const X As RECT = 1", {}},
        {"Enum E\r\n    A\r\nEnd Enum", {}}};
    for (const auto& [statement, names] : cases)
        EXPECT_EQ(typeNamesUsed(text(statement)), names) << statement;
}

TEST(CodeFor64, ConstantNamesUsedAreTheNamesInTheValue) {
    // Only what stands right of the equals sign counts, so WM_APP does not name itself. The
    // numbers test the reading of tokens: the H10 of &H10&, the O17 of &O17 and the E3 of 1.5E3
    // must not be taken for names, and the & or # after a name is its type character. Operators
    // such as Or and Mod are left out, and a after A is the same name. A default value in a
    // Declare and a string length in a Type give nothing.
    const std::pair<const char*, QStringList> cases[] = {
        {"Public Const WM_USER As Long = &H400", {}},
        {"Public Const WM_APP = WM_USER + &H10& + 10& + &O17 + 1.5E3", {QStringLiteral("WM_USER")}},
        {"Const FLAGS = (A Or b) And Not C Xor D Mod 2 + a",
         {QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("D")}},
        {"Const S = \"WM_USER\" & PREFIX ' plus OTHER", {QStringLiteral("PREFIX")}},
        {"Global Const X As Double = Y# + Z&", {QStringLiteral("Y"), QStringLiteral("Z")}},
        {"Declare Sub S Lib \"s\" (ByVal a As Long = B)", {}},
        {"Type T\r\n    s As String * MAX\r\nEnd Type", {}}};
    for (const auto& [statement, names] : cases)
        EXPECT_EQ(constantNamesUsed(text(statement)), names) << statement;
}

// Gives statementsUsed a small library to search and records what it asks for, so that a test can
// check the lookups as well as the result. The test framework makes a new object for each test, so
// the record starts empty.
class UsedStatements : public ::testing::Test {
protected:
    // One library: a declaration needing MONITORINFO, which needs RECT, and a
    // chain of constants; POINTAPI and OTHER are used by nothing.
    const QMap<QString, QString> library{
        {QStringLiteral("GetMonitorInfo"),
         QStringLiteral("Declare Function GetMonitorInfo Lib \"user32\" (ByVal hMonitor As "
                        "Long, lpmi As MONITORINFO) As Long")},
        {QStringLiteral("MONITORINFO"),
         QStringLiteral("Type MONITORINFO\r\n    cbSize As Long\r\n    rcMonitor As RECT\r\n    "
                        "rcWork As RECT\r\n    dwFlags As Long\r\nEnd Type")},
        {QStringLiteral("RECT"),
         QStringLiteral("Type RECT\r\n    Left As Long\r\n    Top As Long\r\nEnd Type")},
        {QStringLiteral("POINTAPI"),
         QStringLiteral("Type POINTAPI\r\n    x As Long\r\n    y As Long\r\nEnd Type")},
        {QStringLiteral("TOP"), QStringLiteral("Public Const TOP = BASE + MIDDLE")},
        {QStringLiteral("MIDDLE"), QStringLiteral("Public Const MIDDLE = BASE * 2")},
        {QStringLiteral("BASE"), QStringLiteral("Public Const BASE = &H10 Or LOW")},
        {QStringLiteral("LOW"), QStringLiteral("Public Const LOW = 1")},
        {QStringLiteral("OTHER"), QStringLiteral("Public Const OTHER = 2")}};
    // Names in the order they were asked for, with repeats kept, so that asking twice for the same
    // name would show.
    QStringList asked;

    // The function returned holds a pointer to this fixture and writes to its record, so it must
    // not be used after the test has ended.
    StatementLookup lookup() {
        return [this](const QString& name) -> std::optional<QString> {
            // Recorded before the search, so that a name the library does not hold is listed too.
            asked.append(name);
            const auto found = library.find(name);
            if (found == library.end())
                return std::nullopt;
            return *found;
        };
    }
    // A name that is not a key gives an empty string, not a failure, so the names passed here must
    // be spelled as in the library.
    QString item(const char* name) const { return library.value(text(name)); }
};

// The expected order is breadth first. The seeds name MONITORINFO, BASE and MIDDLE; after them
// come the names those statements use, RECT from MONITORINFO and LOW from BASE. MIDDLE names BASE
// again, which adds nothing.
TEST_F(UsedStatements, ChainsAreFollowedToTheirEndOnce) {
    const QStringList seeds{item("GetMonitorInfo"), item("TOP")};
    EXPECT_EQ(statementsUsed(seeds, lookup()),
              (QStringList{item("MONITORINFO"), item("BASE"), item("MIDDLE"), item("RECT"),
                           item("LOW")}));
    // RECT stands twice in MONITORINFO, and BASE is named by both TOP and MIDDLE, yet each is
    // looked up once. Without the record a repeated lookup would go unseen, since the result alone
    // would look the same.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("MONITORINFO"), QStringLiteral("BASE"),
                                  QStringLiteral("MIDDLE"), QStringLiteral("RECT"),
                                  QStringLiteral("LOW")}));
}

// MONITORINFO uses RECT, but RECT is a seed and so the caller has it already; adding it would
// declare it twice. A seed is still followed: MIDDLE brings in BASE, and BASE brings in LOW.
TEST_F(UsedStatements, SeedsAreNotAddedAgain) {
    const QStringList seeds{item("GetMonitorInfo"), item("RECT"), item("MIDDLE")};
    EXPECT_EQ(statementsUsed(seeds, lookup()),
              (QStringList{item("MONITORINFO"), item("BASE"), item("LOW")}));
    // These two use no other type or constant: POINTAPI has only Long members and OTHER is a plain
    // number.
    EXPECT_TRUE(statementsUsed({item("POINTAPI"), item("OTHER")}, lookup()).isEmpty());
}

// A and B name each other. Starting from A, B is found; B names A, which is a seed, so the search
// has nothing left and ends. A search that kept no account of the names it had met would go round
// without end.
TEST_F(UsedStatements, ACycleEnds) {
    const QString a = text("Const A = B + 1");
    const QString b = text("Const B = A + 1");
    const StatementLookup cyclic = [&](const QString& name) -> std::optional<QString> {
        if (name == QStringLiteral("A"))
            return a;
        if (name == QStringLiteral("B"))
            return b;
        return std::nullopt;
    };
    EXPECT_EQ(statementsUsed({a}, cyclic), QStringList{b});
}

// The three groups keep the order in which their statements came in. Only the kind counts, not
// which statement needs which: T2 uses T1 and TWO uses ONE, and both stay ahead of what they use
// because they were ahead before. An Enum belongs to the rest, between the two Declares where it
// stood.
TEST(CodeFor64, TypesThenConstantsThenTheRest) {
    const QString declare1 = text("Declare Sub A Lib \"a\" ()");
    const QString declare2 = text("Declare Sub B Lib \"b\" ()");
    const QString const1 = text("Public Const ONE = 1");
    const QString const2 = text("Const TWO = ONE + 1");
    const QString type1 = text("Type T1\r\n    x As Long\r\nEnd Type");
    const QString type2 = text("Type T2\r\n    t As T1\r\nEnd Type");
    const QString enum1 = text("Enum E\r\n    A\r\nEnd Enum");
    EXPECT_EQ(typesAndConstantsFirst({declare2, const2, type2, enum1, declare1, type1, const1}),
              (QStringList{type2, type1, const2, const1, declare2, enum1, declare1}));
}
} // namespace

namespace {
// Procedures the reference does not know are typed by their names.
TEST(CodeFor64, NamesTypeWhatTheReferenceDoesNotKnow) {
    // By value, a name that begins or ends like a handle or pointer is enough, as with hwndOwner
    // and lngHWnd. By reference the name must speak of a pointer to a handle or pointer: phkResult
    // and ppv widen, while lpcbData and hData stay Long. The return of a Function stays Long here,
    // and so does an array of Long.
    const std::pair<const char*, const char*> cases[] = {
        {"Declare Function F Lib \"vendor\" (ByVal hwndOwner As Long, ByVal hdcDest As Long, "
         "ByVal lpszName As Long, ByVal lpfnProc As Long, ByVal pvData As Long, ByVal pidl As "
         "Long, ByVal hmodule2 As Long, ByVal lprcBounds As Long) As Long",
         "Declare PtrSafe Function F Lib \"vendor\" (ByVal hwndOwner As LongPtr, ByVal hdcDest As "
         "LongPtr, ByVal lpszName As LongPtr, ByVal lpfnProc As LongPtr, ByVal pvData As "
         "LongPtr, ByVal pidl As LongPtr, ByVal hmodule2 As LongPtr, ByVal lprcBounds As LongPtr) "
         "As Long"},
        {"Declare Sub S Lib \"vendor\" (ByVal lngHWnd As Long, ByVal nHandle As Long, ByVal "
         "lPtr As Long, ByVal lngCount As Long, ByVal hDest As Long)",
         "Declare PtrSafe Sub S Lib \"vendor\" (ByVal lngHWnd As LongPtr, ByVal nHandle As "
         "LongPtr, ByVal lPtr As LongPtr, ByVal lngCount As Long, ByVal hDest As LongPtr)"},
        {"Declare Sub S Lib \"vendor\" (ByRef phkResult As Long, ppv As Long, ByRef lpcbData As "
         "Long, ByRef hData As Long, ByVal phase As Long)",
         "Declare PtrSafe Sub S Lib \"vendor\" (ByRef phkResult As LongPtr, ppv As LongPtr, ByRef "
         "lpcbData As Long, ByRef hData As Long, ByVal phase As Long)"},
        {"Declare Function Rows Lib \"vendor\" (ByVal hTable As Long) As Long()",
         "Declare PtrSafe Function Rows Lib \"vendor\" (ByVal hTable As LongPtr) As Long()"},
    };
    for (const auto& [imported, vba7] : cases) {
        // A new report for each case, so that the counts below belong to its one statement.
        CodeReport report;
        EXPECT_EQ(codeText({text(imported)}, CodeFor::Vba7, &report),
                  text(vba7) + QStringLiteral("\r\n"));
        // No statement is counted as checked, since "vendor" is not in the reference. The guesses
        // are counted by statement, not by argument: the first case widens eight arguments and
        // still gives one entry.
        EXPECT_EQ(report.checked, 0);
        EXPECT_EQ(report.guessed.size(), 1);
    }
}

// A module's #If VBA7 branches imported side by side: VBA rejects a name
// declared twice, so each code keeps one.
TEST(CodeFor64, EachNameOnceFromTheStatementThatSuitsTheCode) {
    const QString vba7Form =
        text("Public Declare PtrSafe Function GetThing Lib \"vendor\" (ByVal hObject As LongPtr) "
             "As Long");
    const QString vba6Form =
        text("Public Declare Function GetThing Lib \"vendor\" (ByVal hObject As Long) As Long");
    const QString type64 = text("Type THING\r\n    h As LongPtr\r\nEnd Type");
    const QString type32 = text("Type THING\r\n    h As Long\r\nEnd Type");
    const QString other = text("Public Const THING_MAX As Long = 5");
    // The forms are mixed on purpose, and the VBA 6 form of GetThing comes twice, so that neither
    // the first nor the last statement of a name is the right choice for both codes.
    const QStringList collected{vba6Form, type32, vba7Form, other, type64, vba6Form};

    // As imported, nothing is dropped: the two older forms and the PtrSafe one all remain.
    EXPECT_EQ(codeText(collected, CodeFor::AsImported).count(QStringLiteral("GetThing")), 3);
    // The statement kept takes the place of the first one with its name. THING comes before
    // THING_MAX because its Long form stood there, although the LongPtr form chosen came after the
    // constant.
    EXPECT_EQ(codeText(collected, CodeFor::Vba7), vba7Form + QStringLiteral("\r\n") + type64 +
                                                      QStringLiteral("\r\n") + other +
                                                      QStringLiteral("\r\n"));
    // Each half makes its own choice from the same list: the PtrSafe and LongPtr forms above
    // #Else, the Long forms below it, and THING_MAX in both.
    EXPECT_EQ(codeText(collected, CodeFor::Vba7AndOlder),
              QStringLiteral("#If VBA7 Then\r\n") + vba7Form + QStringLiteral("\r\n") + type64 +
                  QStringLiteral("\r\n") + other + QStringLiteral("\r\n#Else\r\n") + vba6Form +
                  QStringLiteral("\r\n") + type32 + QStringLiteral("\r\n") + other +
                  QStringLiteral("\r\n#End If\r\n"));
    // Another kind of item may share the name.
    const QString constant = text("Const GetThing = 1");
    // Doubles are sought among statements of the same kind, so the Declare and the constant are
    // both kept.
    EXPECT_EQ(codeText({vba6Form, constant}, CodeFor::Vba7).count(QStringLiteral("GetThing")), 2);
}
} // namespace

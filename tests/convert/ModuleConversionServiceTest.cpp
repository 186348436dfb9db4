/*
 * Converts whole VBA modules and checks the new text together with the notes that report each
 * change or question. The table in cases() holds modules before and after; one test checks text
 * and notes against it, another converts each result again and expects no change. The tests after
 * them look at line numbers, line ends and character sets, which must come through as they were.
 * The last group runs convertModules on real files in a temporary folder and checks which files
 * are written, which stay, and that a refused request writes nothing.
 */
#include "convert/ModuleConversion.h"
#include "platform/core/AppError.h"
#include "platform/core/Progress.h"
#include "support/QtPrinters.h"
#include "support/RecordingProgress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Lines written with "\n" in the table; CR LF in the module.
QString crLf(const char* text) {
    // The input must hold LF alone: a CR LF already there would come out as CR CR LF.
    return QString::fromLatin1(text).replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// One conversion: the code to convert for and the words its notes must hold. The number of notes
// must match as well, so a row lists an entry for each note expected, and a surplus change or
// question fails the row just as a lacking one does.
struct ModuleCase {
    const char* why;
    const char* module;
    const char* converted; // nullptr: unchanged
    CodeFor code = CodeFor::Vba7;
    // Words each change or question of the report holds, in the order of the lines.
    std::vector<const char*> notes = {};
};

// Used by many rows because GetDC both takes and returns a handle: its result is what makes the
// variables assigned from it LongPtr. It ends with its own line end, so it can be put between
// other lines.
const char* const kGetDc =
    "Private Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) As Long\n";
const char* const kGetDc64 =
    "Private Declare PtrSafe Function GetDC Lib \"user32\" (ByVal hwnd As LongPtr) As LongPtr\n";

// The compiler joins adjacent literals only, not a constant such as kGetDc with the literals
// around it, so modules that hold one are put together here.
std::string joined(std::initializer_list<const char*> parts) {
    std::string text;
    for (const char* part : parts)
        text += part;
    return text;
}

// Holds the two module texts by value. joined() returns a temporary string, so a pointer into it
// kept in a row would be left dangling.
struct Owned {
    std::string module, converted;
};

// The table is built on the first call and kept until the program ends, so the tests can share it
// by reference.
const std::vector<std::pair<ModuleCase, Owned>>& cases() {
    static const std::vector<std::pair<ModuleCase, Owned>> table = [] {
        std::vector<std::pair<ModuleCase, Owned>> rows;
        // The strings come by value and are moved into the row, which lets a row pass a plain
        // literal or the result of joined() alike.
        const auto add = [&](const ModuleCase& row, std::string module, std::string converted) {
            rows.push_back({row, {std::move(module), std::move(converted)}});
        };
        // The type of a variable follows from what it is assigned, not from its line: hdc takes
        // GetDC's result and becomes LongPtr, while n, on the same Dim line, takes 5 and stays
        // Long. The comment after them must survive the rewriting.
        add({"assigned from a converted Declare; a count on the same Dim line keeps Long",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare GetDC", "hdc As LongPtr"}},
            joined({kGetDc, "Sub Paint()\n", "    Dim hdc As Long, n As Long ' the DC\n",
                    "    hdc = GetDC(0)\n", "    n = 5\n", "End Sub\n"}),
            joined({kGetDc64, "Sub Paint()\n", "    Dim hdc As LongPtr, n As Long ' the DC\n",
                    "    hdc = GetDC(0)\n", "    n = 5\n", "End Sub\n"}));
        // Adding 8 to ObjPtr(o) still gives a pointer, so r widens. q& loses its type character,
        // as & means Long and cannot stand beside As LongPtr. x stays Long although its address is
        // taken, and n holds a length. The three changes on one line give three notes.
        add({"VarPtr, StrPtr and ObjPtr; pointer arithmetic; the & type character",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"p As LongPtr", "q As LongPtr", "r As LongPtr"}},
            "Sub Addresses(ByVal s As String, ByVal o As Object)\n"
            "    Dim x As Long, p As Long, q&, r As Long, n As Long\n"
            "    p = VarPtr(x): q = StrPtr(s)\n"
            "    r = ObjPtr(o) + 8\n"
            "    n = Len(s) * 2\n"
            "End Sub\n",
            "Sub Addresses(ByVal s As String, ByVal o As Object)\n"
            "    Dim x As Long, p As LongPtr, q As LongPtr, r As LongPtr, n As Long\n"
            "    p = VarPtr(x): q = StrPtr(s)\n"
            "    r = ObjPtr(o) + 8\n"
            "    n = Len(s) * 2\n"
            "End Sub\n");
        // VBA wants the type of a variable passed ByRef to match its parameter exactly. Once
        // phkResult is LongPtr, the local hKey must be LongPtr too, or the call no longer
        // compiles. rc only receives the status, which stays Long.
        add({"passed ByRef to a LongPtr parameter; the status keeps Long",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare RegOpenKeyEx", "hKey As LongPtr"}},
            "Private Declare Function RegOpenKeyEx Lib \"advapi32.dll\" Alias \"RegOpenKeyExA\" "
            "(ByVal hKey As Long, ByVal lpSubKey As String, ByVal ulOptions As Long, ByVal "
            "samDesired As Long, phkResult As Long) As Long\n"
            "Function Opened() As Boolean\n"
            "    Dim hKey As Long, rc As Long\n"
            "    rc = RegOpenKeyEx(&H80000001, \"Software\", 0, &H20019, hKey)\n"
            "    Opened = rc = 0\n"
            "End Function\n",
            "Private Declare PtrSafe Function RegOpenKeyEx Lib \"advapi32.dll\" Alias "
            "\"RegOpenKeyExA\" (ByVal hKey As LongPtr, ByVal lpSubKey As String, ByVal ulOptions "
            "As Long, ByVal samDesired As Long, phkResult As LongPtr) As Long\n"
            "Function Opened() As Boolean\n"
            "    Dim hKey As LongPtr, rc As Long\n"
            "    rc = RegOpenKeyEx(&H80000001, \"Software\", 0, &H20019, hKey)\n"
            "    Opened = rc = 0\n"
            "End Function\n");
        // The type travels from GetDC's result into the parameter h, from h into Wrap's own
        // result, and from there into w. Each step can be seen only after the one before it, so a
        // single look at each variable is not enough. The notes come in the order of the lines,
        // not of these steps.
        add({"through a procedure's parameter and result, until nothing changes",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare GetDC", "parameter h As LongPtr", "Wrap returns LongPtr", "w As LongPtr"}},
            joined({kGetDc, "Private Function Wrap(ByVal h As Long) As Long\n", "    Wrap = h\n",
                    "End Function\n", "Sub UseIt()\n", "    Dim w As Long\n",
                    "    w = Wrap(GetDC(0))\n", "End Sub\n"}),
            joined({kGetDc64, "Private Function Wrap(ByVal h As LongPtr) As LongPtr\n",
                    "    Wrap = h\n", "End Function\n", "Sub UseIt()\n", "    Dim w As LongPtr\n",
                    "    w = Wrap(GetDC(0))\n", "End Sub\n"}));
        // Read from top to bottom, only Third can be decided at first, as it alone is assigned
        // GetDC's result; Second follows from Third, and First from Second. Second also loses its
        // & type character, and it calls Third without parentheses, which must still count as a
        // use of its result.
        add({"a chain of results written before what it depends on",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare GetDC", "First returns LongPtr (assigned Second's LongPtr result",
              "Second returns LongPtr", "Third returns LongPtr (assigned GetDC's"}},
            joined({kGetDc, "Private Function First() As Long\n", "    First = Second()\n",
                    "End Function\n", "Private Function Second&()\n", "    Second = Third\n",
                    "End Function\n", "Private Function Third() As Long\n",
                    "    Third = GetDC(0)\n", "End Function\n"}),
            joined({kGetDc64, "Private Function First() As LongPtr\n", "    First = Second()\n",
                    "End Function\n", "Private Function Second() As LongPtr\n",
                    "    Second = Third\n", "End Function\n",
                    "Private Function Third() As LongPtr\n", "    Third = GetDC(0)\n",
                    "End Function\n"}));
        // In the single-line If, mWnd = 0 is a comparison and gives no type, while the mWnd after
        // Then is assigned the handle. That widens mWnd and through it the result of Property Get.
        // VBA demands that the value of a Property Let has the type its Get returns, so that
        // parameter must change with it.
        add({"a single-line If assigns; a Property Let's value goes with its Get",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare FindWindow",
              "mWnd As LongPtr (assigned FindWindow's LongPtr result at "
              "line 10)",
              "Window returns LongPtr (assigned mWnd",
              "Property Let Window's parameter value As LongPtr (as "
              "Property Get Window returns)"}},
            "Private Declare Function FindWindow Lib \"user32\" Alias \"FindWindowA\" (ByVal "
            "lpClassName As String, ByVal lpWindowName As String) As Long\n"
            "Private mWnd As Long\n"
            "Public Property Get Window() As Long\n"
            "    Window = mWnd\n"
            "End Property\n"
            "Public Property Let Window(ByVal value As Long)\n"
            "    mWnd = value\n"
            "End Property\n"
            "Sub Find()\n"
            "    If mWnd = 0 Then mWnd = FindWindow(vbNullString, \"Main\") Else Beep\n"
            "End Sub\n",
            "Private Declare PtrSafe Function FindWindow Lib \"user32\" Alias \"FindWindowA\" "
            "(ByVal lpClassName As String, ByVal lpWindowName As String) As LongPtr\n"
            "Private mWnd As LongPtr\n"
            "Public Property Get Window() As LongPtr\n"
            "    Window = mWnd\n"
            "End Property\n"
            "Public Property Let Window(ByVal value As LongPtr)\n"
            "    mWnd = value\n"
            "End Property\n"
            "Sub Find()\n"
            "    If mWnd = 0 Then mWnd = FindWindow(vbNullString, \"Main\") Else Beep\n"
            "End Sub\n");
        // VBA allows AddressOf only as an argument, so code that wants to store such an address
        // hands it through a function like Pointer. The address makes the parameter LongPtr, then
        // the function's result, then mProc, which is declared above them all. No Declare is
        // needed to start this.
        add({"a module-level variable; AddressOf through a parameter",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"mProc As LongPtr", "parameter address As LongPtr", "Pointer returns LongPtr"}},
            "Private mProc As Long\n"
            "Private Function Pointer(ByVal address As Long) As Long\n"
            "    Pointer = address\n"
            "End Function\n"
            "Sub Hook()\n"
            "    mProc = Pointer(AddressOf Hook)\n"
            "End Sub\n",
            "Private mProc As LongPtr\n"
            "Private Function Pointer(ByVal address As LongPtr) As LongPtr\n"
            "    Pointer = address\n"
            "End Function\n"
            "Sub Hook()\n"
            "    mProc = Pointer(AddressOf Hook)\n"
            "End Sub\n");
        // A member is followed like a variable: held.owner takes the handle, .other takes .owner
        // inside the With block, where the name held has to be supplied, and copied takes
        // held.other. The members of the Type share one note, while copied has its own.
        add({"members of the module's own Type, in a With block too; its count keeps Long",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare GetDC", "Type Holder: owner As LongPtr, other As LongPtr",
              "copied As LongPtr (assigned held.other, a LongPtr,"}},
            joined({kGetDc, "Private Type Holder\n", "    owner As Long\n", "    count As Long\n",
                    "    other As Long\n", "End Type ' Holder\n", "Sub Keep()\n",
                    "    Dim held As Holder, copied As Long\n", "    held.owner = GetDC(0)\n",
                    "    held.count = 1\n", "    With held\n", "        .other = .owner\n",
                    "        .count = .count + 1\n", "    End With\n", "    copied = held.other\n",
                    "End Sub\n"}),
            joined({kGetDc64, "Private Type Holder\n", "    owner As LongPtr\n",
                    "    count As Long\n", "    other As LongPtr\n", "End Type ' Holder\n",
                    "Sub Keep()\n", "    Dim held As Holder, copied As LongPtr\n",
                    "    held.owner = GetDC(0)\n", "    held.count = 1\n", "    With held\n",
                    "        .other = .owner\n", "        .count = .count + 1\n", "    End With\n",
                    "    copied = held.other\n", "End Sub\n"}));
        // In a module each changed line gets its own #If VBA7 block, and lines that stay the same
        // are not repeated. The whole Dim line stands in both branches, n included, since a line
        // is the smallest piece that can be switched.
        add({"--code both: the changed lines between #If VBA7",
             nullptr,
             nullptr,
             CodeFor::Vba7AndOlder,
             {"Declare GetDC", "hdc As LongPtr"}},
            joined({kGetDc, "Sub Paint()\n", "    Dim hdc As Long, n As Long\n",
                    "    hdc = GetDC(0)\n", "End Sub\n"}),
            joined({"#If VBA7 Then\n", kGetDc64, "#Else\n", kGetDc, "#End If\n", "Sub Paint()\n",
                    "#If VBA7 Then\n", "    Dim hdc As LongPtr, n As Long\n", "#Else\n",
                    "    Dim hdc As Long, n As Long\n", "#End If\n", "    hdc = GetDC(0)\n",
                    "End Sub\n"}));
        // The changes must land in the physical lines where the words stand: PtrSafe in the first,
        // the argument's LongPtr in the second, the return's in the third. The line breaks, the
        // indentation and the comment stay, and the three lines give one note.
        add({"a Declare over continued lines keeps them",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare GetDC"}},
            "Private Declare Function GetDC Lib \"user32\" _\n"
            "    (ByVal hwnd As Long) _\n"
            "    As Long ' the window's DC\n",
            "Private Declare PtrSafe Function GetDC Lib \"user32\" _\n"
            "    (ByVal hwnd As LongPtr) _\n"
            "    As LongPtr ' the window's DC\n");
        // Only the Declare and the Type change here; the remaining notes are questions and leave
        // their lines alone. A Variant, a collection and procedures outside the module do not show
        // what type they expect. The count 4 in CopyMemory covers a whole Long but only half of a
        // 64-bit LongPtr such as pData, and LenB(a) grows with the Type. Debug.Print and
        // items.Remove give no question.
        add({"what cannot be decided is asked",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare CopyMemory", "Type Pair", "Variant", "stored in items",
              "ShowHandle is handed a LongPtr", "Helpers.Keep is handed a LongPtr", "As Any",
              "LenB of a"}},
            "Private Declare Sub CopyMemory Lib \"kernel32\" Alias \"RtlMoveMemory\" "
            "(Destination As Any, Source As Any, ByVal Length As Long)\n"
            "Private Type Pair\n"
            "    pData As Long\n"
            "    size As Long\n"
            "End Type\n"
            "Sub Unclear(items As Collection)\n"
            "    Dim v, a As Pair, b As Pair, n As Long\n"
            "    v = VarPtr(n)\n"
            "    items.Add VarPtr(n)\n"
            "    ShowHandle VarPtr(n)\n"
            "    Helpers.Keep VarPtr(n): Debug.Print VarPtr(n): items.Remove 1\n"
            "    CopyMemory n, a, 4\n"
            "    CopyMemory b, a, LenB(a)\n"
            "End Sub\n",
            "Private Declare PtrSafe Sub CopyMemory Lib \"kernel32\" Alias \"RtlMoveMemory\" "
            "(Destination As Any, Source As Any, ByVal Length As LongPtr)\n"
            "Private Type Pair\n"
            "    pData As LongPtr\n"
            "    size As Long\n"
            "End Type\n"
            "Sub Unclear(items As Collection)\n"
            "    Dim v, a As Pair, b As Pair, n As Long\n"
            "    v = VarPtr(n)\n"
            "    items.Add VarPtr(n)\n"
            "    ShowHandle VarPtr(n)\n"
            "    Helpers.Keep VarPtr(n): Debug.Print VarPtr(n): items.Remove 1\n"
            "    CopyMemory n, a, 4\n"
            "    CopyMemory b, a, LenB(a)\n"
            "End Sub\n");
        // VarPtr appears only in a comment, a string and a Rem line; taken as code it would widen
        // msg, cx and flags. The opening parenthesis in the expected note matters: it begins the
        // reason, so PtrSafe must be the last word before it and no LongPtr may be reported.
        add({"counts, sizes, flags and messages keep Long; strings and comments are no code",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare GetSystemMetrics: PtrSafe ("}},
            "Private Declare Function GetSystemMetrics Lib \"user32\" (ByVal nIndex As Long) As "
            "Long\n"
            "Sub Sizes()\n"
            "    Dim cx As Long, flags As Long, msg As Long ' cx = VarPtr(msg)\n"
            "    cx = GetSystemMetrics(0)\n"
            "    flags = &H10 Or 4: msg = &H400 + 1\n"
            "    Debug.Print \"msg = VarPtr(cx)\"\n"
            "    Rem flags = VarPtr(cx)\n"
            "End Sub\n",
            "Private Declare PtrSafe Function GetSystemMetrics Lib \"user32\" (ByVal nIndex As "
            "Long) As Long\n"
            "Sub Sizes()\n"
            "    Dim cx As Long, flags As Long, msg As Long ' cx = VarPtr(msg)\n"
            "    cx = GetSystemMetrics(0)\n"
            "    flags = &H10 Or 4: msg = &H400 + 1\n"
            "    Debug.Print \"msg = VarPtr(cx)\"\n"
            "    Rem flags = VarPtr(cx)\n"
            "End Sub\n");
        // The lines from VERSION to the Attributes are not VBA statements, and they must come
        // through unchanged. The type of mDc, declared at the top, follows from the assignment in
        // Class_Initialize below.
        add({"a class module: its header and Attribute lines stay",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare GetDC", "mDc As LongPtr"}},
            joined({"VERSION 1.0 CLASS\n", "BEGIN\n", "  MultiUse = -1  'True\n", "END\n",
                    "Attribute VB_Name = \"Painter\"\n", "Attribute VB_Exposed = False\n",
                    "Option Explicit\n", kGetDc, "Private mDc As Long\n",
                    "Private Sub Class_Initialize()\n", "    mDc = GetDC(0)\n", "End Sub\n"}),
            joined({"VERSION 1.0 CLASS\n", "BEGIN\n", "  MultiUse = -1  'True\n", "END\n",
                    "Attribute VB_Name = \"Painter\"\n", "Attribute VB_Exposed = False\n",
                    "Option Explicit\n", kGetDc64, "Private mDc As LongPtr\n",
                    "Private Sub Class_Initialize()\n", "    mDc = GetDC(0)\n", "End Sub\n"}));
        // The captions hold text that reads like a Dim and a Declare, and neither may be changed
        // or reported. The block nests, so its end is the End that closes the first Begin, not the
        // one that closes the button. The same words after the Attribute line are code and are
        // converted.
        add({"a form: the designer's block stays, even what reads as code",
             nullptr,
             nullptr,
             CodeFor::Vba7,
             {"Declare GetDC", "hdc As LongPtr"}},
            joined({"VERSION 5.00\n", "Begin {C62A69F0-16DC-11CE-9E98-00AA00004A4F} frmPaint \n",
                    "   Caption         =   \"Dim h As Long\"\n", "   BeginProperty Font \n",
                    "      Name = \"Tahoma\"\n", "   EndProperty\n",
                    "   Begin VB.CommandButton Go \n",
                    "      Caption = \"Declare Function GetDC Lib\"\n", "   End\n", "End\n",
                    "Attribute VB_Name = \"frmPaint\"\n", kGetDc, "Private Sub Go_Click()\n",
                    "    Dim hdc As Long\n", "    hdc = GetDC(0)\n", "End Sub\n"}),
            joined({"VERSION 5.00\n", "Begin {C62A69F0-16DC-11CE-9E98-00AA00004A4F} frmPaint \n",
                    "   Caption         =   \"Dim h As Long\"\n", "   BeginProperty Font \n",
                    "      Name = \"Tahoma\"\n", "   EndProperty\n",
                    "   Begin VB.CommandButton Go \n",
                    "      Caption = \"Declare Function GetDC Lib\"\n", "   End\n", "End\n",
                    "Attribute VB_Name = \"frmPaint\"\n", kGetDc64, "Private Sub Go_Click()\n",
                    "    Dim hdc As LongPtr\n", "    hdc = GetDC(0)\n", "End Sub\n"}));
        return rows;
    }();
    return table;
}

// Compares the new module as a whole, then the notes one by one with the words of the row.
TEST(ModuleConversion, EachCaseConvertsAndReportsItsChanges) {
    for (const auto& [row, owned] : cases()) {
        SCOPED_TRACE(row.why);
        const QString module = crLf(owned.module.c_str());
        const ConvertedModule converted = convertModule(module, row.code);
        EXPECT_EQ(converted.text, crLf(owned.converted.c_str()));
        QStringList notes;
        // What and why go into a single call of arg, so that a percent sign with a digit in the
        // text of the one is not taken for the place of the other.
        for (const ModuleNote& note : converted.notes)
            notes << QStringLiteral("%1 %2 (%3)").arg(note.line).arg(note.what, note.why);
        const QString report = notes.join(QLatin1Char('\n'));
        // The loop below indexes the notes by the row's entries, so the test stops when the counts
        // differ. The whole report is printed, as the count alone would not tell which note is
        // missing or too many.
        ASSERT_EQ(converted.notes.size(), row.notes.size()) << report.toStdString();
        for (size_t i = 0; i < row.notes.size(); ++i)
            EXPECT_TRUE(notes[qsizetype(i)].contains(QLatin1String(row.notes[i])))
                << notes[qsizetype(i)].toStdString() << " lacks " << row.notes[i];
    }
}

// A module may be converted again after it has been edited, so what the converter writes must also
// be something it leaves alone. That includes the row for both codes, where the first result holds
// #If VBA7 blocks with the old Declare still in the #Else branch.
TEST(ModuleConversion, ASecondRunChangesNothing) {
    for (const auto& [row, owned] : cases()) {
        SCOPED_TRACE(row.why);
        const ConvertedModule first = convertModule(crLf(owned.module.c_str()), row.code);
        const ConvertedModule second = convertModule(first.text, row.code);
        EXPECT_EQ(second.text, first.text);
        // Only changes must be zero. Questions are notes too, and asking them again is not counted
        // against the second run.
        EXPECT_EQ(second.changes(), 0);
    }
}

// A note carries two line numbers, since the inserted #If lines move all that follows them: one in
// the module as read, one in the module as written.
TEST(ModuleConversion, ReportLinesPointAtBothModules) {
    const ConvertedModule converted =
        convertModule(crLf(joined({kGetDc, "Sub Paint()\n", "    Dim hdc As Long\n",
                                   "    hdc = GetDC(0)\n", "End Sub\n"})
                               .c_str()),
                      CodeFor::Vba7AndOlder);
    ASSERT_EQ(converted.notes.size(), 2u);
    EXPECT_EQ(converted.notes[0].line, 1);
    EXPECT_EQ(converted.notes[0].convertedLine, 2);
    EXPECT_EQ(converted.notes[1].line, 3);
    // #If VBA7, the Declare, #Else, the Declare, #End If, Sub, #If VBA7, then the line.
    EXPECT_EQ(converted.notes[1].convertedLine, 8);
    const QStringList lines = converted.text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[7], QStringLiteral("    Dim hdc As LongPtr"));
}

TEST(ModuleConversion, LineEndsStayAsTheyWere) {
    // CR CR LF as some old files end their lines, LF alone and CR alone, and
    // no end on the last line.
    const QString module = QStringLiteral(
        "Private Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) As Long\r\r\n"
        "Sub Paint()\n    Dim hdc As Long\r    hdc = GetDC(0)\r\r\nEnd Sub");
    // Both codes are tried because they differ in what they need: the first only edits lines, the
    // second also inserts new ones, which have to be given a line end.
    for (const CodeFor code : {CodeFor::Vba7, CodeFor::Vba7AndOlder}) {
        const ConvertedModule converted = convertModule(module, code);
        // An inserted line takes the end of the line it belongs to. Around the Declare the #If,
        // #Else and #End If lines end in CR CR LF, around the Dim in CR alone. The three
        // characters CR CR LF count as one end, so no empty line appears, and the last line still
        // has none.
        const QString expected =
            code == CodeFor::Vba7
                ? QStringLiteral("Private Declare PtrSafe Function GetDC Lib \"user32\" (ByVal "
                                 "hwnd As LongPtr) As LongPtr\r\r\nSub Paint()\n    Dim hdc As "
                                 "LongPtr\r    hdc = GetDC(0)\r\r\nEnd Sub")
                : QStringLiteral(
                      "#If VBA7 Then\r\r\nPrivate Declare PtrSafe Function GetDC Lib \"user32\" "
                      "(ByVal hwnd As LongPtr) As LongPtr\r\r\n#Else\r\r\nPrivate Declare "
                      "Function GetDC Lib \"user32\" (ByVal hwnd As Long) As Long\r\r\n#End "
                      "If\r\r\nSub Paint()\n#If VBA7 Then\r    Dim hdc As LongPtr\r#Else\r    "
                      "Dim hdc As Long\r#End If\r    hdc = GetDC(0)\r\r\nEnd Sub");
        EXPECT_EQ(converted.text, expected);
        // The mixed line ends must also be read back in the same way, or a second run would find
        // its own #If blocks broken up.
        EXPECT_EQ(convertModule(converted.text, code).text, converted.text);
    }
}

TEST(ModuleConversion, TheCharacterSetStaysAsRead) {
    // "' Größe" in Windows-1252, and the same in UTF-8 with and without its BOM.
    const QByteArray cp1252("' Gr\xF6\xDF"
                            "e \x80\r\nDim h As Long\r\n");
    // The literal is split before the e because a hex escape takes in all hex digits that follow,
    // and e is one of them.
    const QByteArray utf8("' Gr\xC3\xB6\xC3\x9F"
                          "e \xE2\x82\xAC\r\nDim h As Long\r\n");
    // The encodings can be told apart by their bytes: F6 cannot begin a character in UTF-8, so the
    // first sample is not valid UTF-8. The third differs from the second only in the mark at its
    // start.
    for (const QByteArray& bytes : {cp1252, utf8, QByteArray("\xEF\xBB\xBF") + utf8}) {
        const ModuleText read = decodeModule(bytes);
        // The text begins with the comment sign in all three cases, so the byte order mark must
        // not be left in it as a character.
        EXPECT_TRUE(read.text.startsWith(QString::fromUtf8("' Größe €")));
        // The module as read tells how to encode, and the text is passed apart from it, so that a
        // changed text can be written the way its module was read. Passing the text back unchanged
        // must give the same bytes, the mark included.
        EXPECT_EQ(encodeModule(read, read.text), bytes);
    }
}

// Gives each test a temporary folder of its own, with helpers that take names relative to it and
// work on raw bytes, so that neither line ends nor character sets are changed on the way.
class ModuleFilesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const {
        // Creates the folders on the way to the file, so that a test can write "project/Win.bas"
        // without preparing the folder.
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        // A failed ASSERT leaves only this helper; the test that called it is marked as failed but
        // runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        // A file that is not there gives "(none)" rather than an empty array, so it cannot be
        // mistaken for a file that was written empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
    // Removes the folder and what is in it when the fixture is destroyed.
    QTemporaryDir dir_;
};

// Mixes what could get lost on the way through a file: letters in Windows-1252, CR LF on the first
// two lines and CR CR LF on the others.
const QByteArray kModule("Attribute VB_Name = \"Win\"\r\n"
                         "' Fenstergr\xF6\xDF"
                         "e\r\n"
                         "Private Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) As "
                         "Long\r\r\n"
                         "Sub Paint()\r\r\n    Dim hdc As Long\r\r\n    hdc = GetDC(0)\r\r\n"
                         "End Sub\r\r\n");
// Differs from kModule only in the Declare and the Dim; the letters and line ends are the same
// bytes.
const QByteArray kConverted("Attribute VB_Name = \"Win\"\r\n"
                            "' Fenstergr\xF6\xDF"
                            "e\r\n"
                            "Private Declare PtrSafe Function GetDC Lib \"user32\" (ByVal hwnd "
                            "As LongPtr) As LongPtr\r\r\n"
                            "Sub Paint()\r\r\n    Dim hdc As LongPtr\r\r\n    hdc = "
                            "GetDC(0)\r\r\nEnd Sub\r\r\n");

// Without an output in the request the copy goes beside the module, with -64 added to its name,
// and the module itself keeps its bytes.
TEST_F(ModuleFilesTest, ACopyBesideTheOriginalKeepsEveryOtherByte) {
    write(QStringLiteral("Win.bas"), kModule);
    RecordingProgress progress;
    ModuleConversionRequest request;
    request.files = {path(QStringLiteral("Win.bas"))};
    const ModuleConversionResult result = convertModules(request, progress);
    EXPECT_EQ(read(QStringLiteral("Win-64.bas")), kConverted);
    EXPECT_EQ(read(QStringLiteral("Win.bas")), kModule);
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.changes(), 2);
    // The report has a line for each of the two notes and a last one that sums up.
    const QStringList report = moduleReportLines(result);
    ASSERT_EQ(report.size(), 3);
    // The path is shown with the separators of the platform, followed by the line in the module as
    // read.
    EXPECT_EQ(report[0], QDir::toNativeSeparators(path(QStringLiteral("Win.bas"))) +
                             QStringLiteral(":3: Declare GetDC: PtrSafe, hwnd As LongPtr, returns "
                                            "LongPtr (by the Windows API reference)"));
    EXPECT_TRUE(report[1].endsWith(
        QStringLiteral(":5: hdc As LongPtr (assigned GetDC's LongPtr result at line 6)")))
        << report[1].toStdString();
    EXPECT_EQ(report[2], QStringLiteral("2 changes and 0 questions in 1 module."));
    EXPECT_TRUE(progress.faults().isEmpty()) << progress.faults().join(u'\n').toStdString();
}

// A folder may be given in place of files. The .bas, .cls and .frm files in it are modules, while
// the .frx is only carried along and the text file is left behind, even though its content reads
// like VBA.
TEST_F(ModuleFilesTest, AFolderOfModulesGoesToAnotherFolder) {
    write(QStringLiteral("project/Win.bas"), kModule);
    write(QStringLiteral("project/Painter.cls"), "VERSION 1.0 CLASS\r\nBEGIN\r\nEND\r\n");
    write(QStringLiteral("project/frmMain.frm"),
          "VERSION 5.00\r\nBegin VB.Form frmMain\r\nEnd\r\n");
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The .frx keeps the binary data of its form, so the form needs it in the new folder.
    write(QStringLiteral("project/frmMain.frx"), QByteArray("\x01\x00\x02", 3));
    write(QStringLiteral("project/notes.txt"), "Dim h As Long\r\n");
    NoProgress progress;
    ModuleConversionRequest request;
    request.files = {path(QStringLiteral("project"))};
    // The folder does not exist yet; the conversion has to create it.
    request.output = path(QStringLiteral("out"));
    const ModuleConversionResult result = convertModules(request, progress);
    // Three, not four: the copied .frx is no module and has no entry in the result.
    EXPECT_EQ(result.files.size(), 3u);
    // In another folder the names stay as they are, without -64, since they cannot meet the
    // modules they came from.
    EXPECT_EQ(read(QStringLiteral("out/Win.bas")), kConverted);
    // A module with nothing to convert is written all the same, so that the new folder holds the
    // whole project.
    EXPECT_EQ(read(QStringLiteral("out/Painter.cls")), "VERSION 1.0 CLASS\r\nBEGIN\r\nEND\r\n");
    EXPECT_EQ(read(QStringLiteral("out/frmMain.frx")), QByteArray("\x01\x00\x02", 3));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out/notes.txt"))));
}

// The targets of the whole request must be checked before the first file is written, so that a
// refusal does not leave half of the modules converted.
TEST_F(ModuleFilesTest, TargetsAreRefusedBeforeAnythingIsWritten) {
    write(QStringLiteral("Win.bas"), kModule);
    write(QStringLiteral("Other.bas"), kModule);
    write(QStringLiteral("Win-64.bas"), "old");
    NoProgress progress;
    // Runs a request that must fail with an AppError whose description holds the given words.
    // Coming back without an exception is a failure too, and an exception of another type is not
    // caught here.
    const auto refused = [&](const ModuleConversionRequest& request, const char* text) {
        try {
            convertModules(request, progress);
            ADD_FAILURE() << "not refused: " << text;
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(QLatin1String(text))) << e.what();
        }
    };
    ModuleConversionRequest request;
    // Other.bas comes first and its target is free; only the target of Win.bas exists. Converting
    // file by file would have written Other-64.bas before the refusal, which the check below would
    // find.
    request.files = {path(QStringLiteral("Other.bas")), path(QStringLiteral("Win.bas"))};
    refused(request, "exists already");
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Other-64.bas"))));
    EXPECT_EQ(read(QStringLiteral("Win-64.bas")), "old");

    request.files = {path(QStringLiteral("Win.bas"))};
    request.output = path(QStringLiteral("Win.bas"));
    // force allows a target that exists to be replaced, but not the module being converted: with
    // the output set to Win.bas itself, the request is still refused.
    request.force = true;
    refused(request, "the original is never written");
    EXPECT_EQ(read(QStringLiteral("Win.bas")), kModule);

    // force is still set and the output is empty again, so the target is once more Win-64.bas
    // beside the module. The same target that was refused above is now replaced.
    request.output.clear();
    convertModules(request, progress);
    EXPECT_EQ(read(QStringLiteral("Win-64.bas")), kConverted);
}
} // namespace

/*
 * Tests how lines of Basic source become API items: constants, Declare statements, and Type and
 * Enum blocks. A line is classified by its leading words; DeclarationParser joins continued lines,
 * collects blocks, and returns true from feed() when an item is ready in item(). After the last
 * line, finish() fails if a block or a continuation is still open. The helper parse() runs that
 * sequence and failureOf() turns a thrown AppError into its text, so most tests are tables of
 * input lines against expected names, DLLs, statements or messages.
 */
#include "database/Declarations.h"
#include "platform/core/AppError.h"
#include "platform/core/LineReader.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace {
// The parser is held to the line reader's own limit, and the last test checks that joined lines
// and whole blocks obey it too.
constexpr qsizetype kLimit = LineReader::kDefaultMaxLineBytes;

// Every item the parser completes from lines, up to the end of the file.
std::vector<DeclarationItem> parse(const QStringList& lines) {
    // One parser sees the whole input, since open blocks, pending continuations and the line count
    // carry over from one feed() to the next.
    DeclarationParser parser;
    std::vector<DeclarationItem> items;
    // The item is taken as soon as feed() returns true, before another line is fed. A line that is
    // skipped, opens a block or lies inside one gives false and adds nothing.
    for (const QString& line : lines)
        if (parser.feed(line))
            items.push_back(parser.item());
    // Needed to notice input that stops too early. When it throws, the items collected so far are
    // lost to the caller, so tests that care about them drive the parser themselves.
    parser.finish();
    return items;
}

// The lines of text, split at "\n".
QStringList linesOf(const char* text) {
    // Text that ends in "\n" gives one more, empty line. The case "Type T _\n" further down
    // depends on it.
    return QString::fromUtf8(text).split(u'\n');
}

// The failure text of the import of lines, or "" when none.
QString failureOf(const QStringList& lines) {
    // Only AppError counts as an import failure; anything else leaves the helper and fails the
    // test.
    try {
        parse(lines);
    } catch (const AppError& e) {
        return e.description();
    }
    return {};
}
} // namespace

TEST(Declarations, ClassifiesByLeadingWords) {
    // The rows go from plain statements to letter case, scopes, and near misses. A scope counts
    // only with the statements that take it: Friend goes with Declare but not with Const or Enum,
    // and Global goes with Const and Declare but not with Type. "Types" and "Constant" show that a
    // keyword must match as a whole word, and "Type ' {" that a comment is no block name.
    const struct {
        const char* line;
        LineKind kind;
    } cases[] = {
        {"Public Const MAX_PATH = 260", LineKind::Constant},
        {"Global Const GMEM_FIXED = &H0", LineKind::Constant},
        {"Declare Function GetTickCount Lib \"kernel32\" () As Long", LineKind::Declaration},
        {"Declare PtrSafe Sub Sleep Lib \"kernel32\" (ByVal ms As Long)", LineKind::Declaration},
        {"Type RECT", LineKind::Type},
        // Any letter case, and the scopes a module may give.
        {"declare Function f Lib \"k\" ()", LineKind::Declaration},
        {"public const X = 1", LineKind::Constant},
        {"type RECT", LineKind::Type},
        {"Public Declare Function f Lib \"k\" ()", LineKind::Declaration},
        {"Private Declare Function f Lib \"k\" ()", LineKind::Declaration},
        {"Friend Declare Function f Lib \"k\" ()", LineKind::Declaration},
        {"GLOBAL DECLARE Function f Lib \"k\" ()", LineKind::Declaration},
        {"Private Type RECT", LineKind::Type},
        {"Public Type RECT", LineKind::Type},
        {"Const X = 1", LineKind::Constant},
        {"Private Const X = 1", LineKind::Constant},
        {"Public Enum MONITOR_DPI_TYPE", LineKind::Enum},
        {"enum E", LineKind::Enum},
        {"Private\tEnum\tE", LineKind::Enum},
        {"Public  Const  X = 1", LineKind::Constant},
        {"Declare\tFunction f Lib \"k\" ()", LineKind::Declaration},
        // Scopes that do not go with the statement.
        {"Friend Const X = 1", LineKind::Skipped},
        {"Global Type RECT", LineKind::Skipped},
        {"Friend Enum E", LineKind::Skipped},
        {"Public Public Const X = 1", LineKind::Skipped},
        // A keyword needs a space or tab after it, a block its NAME.
        {"Types", LineKind::Skipped},
        {"Type", LineKind::Skipped},
        {"Enum", LineKind::Skipped},
        {"Type ' {", LineKind::Skipped},
        {"Constant = 1", LineKind::Skipped},
        {"Declared = 1", LineKind::Skipped},
        {"Private Declare", LineKind::Skipped},
        // Everything else.
        {"' Declare Function f Lib \"k\" ()", LineKind::Skipped},
        {"Public Sub Main()", LineKind::Skipped},
        {"Public Function f() As Long", LineKind::Skipped},
        {"Dim x As Long", LineKind::Skipped},
        {"#If VBA7 Then", LineKind::Skipped},
        {"#Else", LineKind::Skipped},
        {"#End If", LineKind::Skipped},
        {"End Type", LineKind::Skipped},
        {"", LineKind::Skipped},
    };
    // The line itself is added to a failure, as the loop would otherwise not tell which row went
    // wrong.
    for (const auto& c : cases)
        EXPECT_EQ(classifyLine(QString::fromUtf8(c.line)), c.kind) << c.line;
}

// Each case is the lines of one item; statement nullptr stands for the
// single line as given.
TEST(Declarations, NameAndDllRules) {
    // A row may span several source lines but must yield exactly one item. The expected statement
    // is spelled out where the stored text differs from the input: trimmed ends, joined
    // continuations, or blocks, whose lines are stored with CR LF between them.
    const struct {
        const char* lines;
        const char* name;
        // Empty for constants and blocks, which belong to no DLL.
        const char* dll;
        ApiType type;
        // For example, "End _" followed by " Type" is joined to "End Type" and closes its block,
        // so continuations are resolved before the parser looks for the end of a block. Blanks
        // after the "_" do not stop a line from being continued, but "MAX_" with no blank before
        // the "_" is an ordinary name.
        const char* statement;
    } cases[] = {
        {"Declare Function GetTickCount Lib \"kernel32\" () As Long", "GetTickCount", "kernel32",
         ApiType::Declares, nullptr},
        {"Declare Sub Sleep Lib \"kernel32\" (ByVal dwMilliseconds As Long)", "Sleep", "kernel32",
         ApiType::Declares, nullptr},
        {"Declare Function GetWindowText Lib \"user32\" Alias \"GetWindowTextA\" (ByVal h As Long)",
         "GetWindowText", "user32", ApiType::Declares, nullptr},
        {"Declare Function LoadLibrary Lib \"kernel32\" Alias \"LoadLibraryA\" (ByVal s As String)",
         "LoadLibrary", "kernel32", ApiType::Declares, nullptr},
        {"Declare PtrSafe Function GetTickCount Lib \"kernel32\" () As Long", "GetTickCount",
         "kernel32", ApiType::Declares, nullptr},
        {"Declare PtrSafe Sub Sleep Lib \"kernel32\" (ByVal ms As Long)", "Sleep", "kernel32",
         ApiType::Declares, nullptr},
        {"Declare Function Beep LIB \"kernel32\" ()", "Beep", "kernel32", ApiType::Declares,
         nullptr},
        {"Declare Function f Lib 'kernel32\" ()", "f", "kernel32", ApiType::Declares,
         nullptr}, // any opener
        {"Public Const MAX_PATH = 260", "MAX_PATH", "", ApiType::Constants, nullptr},
        {"Global Const GMEM_FIXED = &H0", "GMEM_FIXED", "", ApiType::Constants, nullptr},
        {"Public Const X As Long = 5", "X", "", ApiType::Constants, nullptr},
        {"Public Const A = B = C", "A", "", ApiType::Constants, nullptr},

        // Scopes and letter case.
        {"Public Declare PtrSafe Function GetActiveWindow Lib \"user32.dll\" () As LongPtr",
         "GetActiveWindow", "user32.dll", ApiType::Declares, nullptr},
        {"Private Declare Function ShellAbout Lib \"shell32.dll\" Alias \"ShellAboutA\" ()",
         "ShellAbout", "shell32.dll", ApiType::Declares, nullptr},
        {"Friend Declare Sub S Lib \"k\" ()", "S", "k", ApiType::Declares, nullptr},
        {"Global Declare Function G Lib \"k\" ()", "G", "k", ApiType::Declares, nullptr},
        {"declare ptrSafe function BeginPaint  lib \"user32\" (lpPaint as PAINTSTRUCT) as longPtr",
         "BeginPaint", "user32", ApiType::Declares, nullptr},
        {"DECLARE SUB S LIB \"K\" ()", "S", "K", ApiType::Declares, nullptr},
        {"Public Declare PtrSafe Function GetUserDefaultLCID% Lib \"kernel32\" ()",
         "GetUserDefaultLCID", "kernel32", ApiType::Declares, nullptr},
        {"public const INPUT_KEYBOARD   as long = 1", "INPUT_KEYBOARD", "", ApiType::Constants,
         nullptr},
        {"Private Const CLASS_NAME As String = \"WindowsApi\"", "CLASS_NAME", "",
         ApiType::Constants, nullptr},
        {"Const X = 1", "X", "", ApiType::Constants, nullptr},
        {"Public Const Y = MAX_", "Y", "", ApiType::Constants,
         nullptr}, // no blank before "_": not continued

        // Tabs are trimmed like spaces.
        {"\t Public\tConst\tTAB_X\t=\t1\t ", "TAB_X", "", ApiType::Constants,
         "Public\tConst\tTAB_X\t=\t1"},
        {"\tDeclare Function f Lib \"k\" ()", "f", "k", ApiType::Declares,
         "Declare Function f Lib \"k\" ()"},

        // Continued lines join: the "_" and the next line's indent go.
        {"    declare function AttachThreadInput lib \"user32\"   ( _\n"
         "       byVal idAttach       as long, _\n"
         "       byVal fAttach        as long) as long",
         "AttachThreadInput", "user32", ApiType::Declares,
         "declare function AttachThreadInput lib \"user32\"   ( byVal idAttach       as long, "
         "byVal fAttach        as long) as long"},
        {"Private Declare Function GetTickCount _\n    Lib \"kernel32\" () As Long", "GetTickCount",
         "kernel32", ApiType::Declares,
         "Private Declare Function GetTickCount Lib \"kernel32\" () As Long"},
        {"Declare Sub Sleep _\t \n\t\tLib \"kernel32\" (ByVal ms As Long)", "Sleep", "kernel32",
         ApiType::Declares, "Declare Sub Sleep Lib \"kernel32\" (ByVal ms As Long)"},
        {"Public Const LONG_NAME _\n    = &H1", "LONG_NAME", "", ApiType::Constants,
         "Public Const LONG_NAME = &H1"},
        {"Public Const X = 1 ' goes on _\n  here", "X", "", ApiType::Constants,
         "Public Const X = 1 ' goes on here"},
        {"Public Type _\n  RECT\n  Left As Long\nEnd Type", "RECT", "", ApiType::Types,
         "Public Type RECT\r\n  Left As Long\r\nEnd Type"},
        {"Type LONG_ONE ' {\n  a As _\n     Long\nEnd _\n Type", "LONG_ONE", "", ApiType::Types,
         "Type LONG_ONE ' {\r\n  a As Long\r\nEnd Type"},
        {"Enum E _\n  ' {\n  A = 1 _\n    + 2\nEnd Enum", "E", "", ApiType::Enums,
         "Enum E ' {\r\n  A = 1 + 2\r\nEnd Enum"},

        // Blocks keep their inner and end lines as they stand; the first is trimmed.
        {"Type RECT\n   Left As Long\n\tTop As Long  \n  End Type  ", "RECT", "", ApiType::Types,
         "Type RECT\r\n   Left As Long\r\n\tTop As Long  \r\n  End Type  "},
        {"\t Type T\t\n\tx As Long  \nEnd Type", "T", "", ApiType::Types,
         "Type T\r\n\tx As Long  \r\nEnd Type"},
        {"type INPUT_     '   typedef struct tagINPUT ' {\n  dwType as long\nend type ' }",
         "INPUT_", "", ApiType::Types,
         "type INPUT_     '   typedef struct tagINPUT ' {\r\n  dwType as long\r\nend type ' }"},
        {"private type IMAGE_DATA_DIRECTORY ' WinNT.h {\n    RVA  as long\nend type ' }",
         "IMAGE_DATA_DIRECTORY", "", ApiType::Types,
         "private type IMAGE_DATA_DIRECTORY ' WinNT.h {\r\n    RVA  as long\r\nend type ' }"},
        {"Type RECT' {\nEnd Type", "RECT", "", ApiType::Types, "Type RECT' {\r\nEnd Type"},
        {"type K ' {\n  vkCode as long\nend  type ' }", "K", "", ApiType::Types,
         "type K ' {\r\n  vkCode as long\r\nend  type ' }"},
        {"Type T\n\tEND\t \tTYPE\t", "T", "", ApiType::Types, "Type T\r\n\tEND\t \tTYPE\t"},
        {"Public Enum MONITOR_DEFAULTS\n    MONITOR_DEFAULTTONULL = &H0&\nEnd Enum",
         "MONITOR_DEFAULTS", "", ApiType::Enums,
         "Public Enum MONITOR_DEFAULTS\r\n    MONITOR_DEFAULTTONULL = &H0&\r\nEnd Enum"},
        {"private enum Shade\n  Dark ' = 0\nend   enum ' }", "Shade", "", ApiType::Enums,
         "private enum Shade\r\n  Dark ' = 0\r\nend   enum ' }"},
        // Only the block's own end closes it; what lies before is swallowed.
        {"Enum E\nEnd Type\n  Public Const Inside = 1\nEnd Enum", "E", "", ApiType::Enums,
         "Enum E\r\nEnd Type\r\n  Public Const Inside = 1\r\nEnd Enum"},
        {"Type T\nEnd Enum\nEnd Types\nEnd Type x\nEndType\n' End Type\nEnd Type", "T", "",
         ApiType::Types,
         "Type T\r\nEnd Enum\r\nEnd Types\r\nEnd Type x\r\nEndType\r\n' End Type\r\nEnd Type"},
    };
    for (const auto& c : cases) {
        const std::vector<DeclarationItem> items = parse(linesOf(c.lines));
        // Stops the test before items[0] is read from an empty vector, and also catches a row that
        // splits into several items, such as a constant inside an Enum block being read on its
        // own.
        ASSERT_EQ(items.size(), 1u) << c.lines;
        EXPECT_EQ(items[0].name, QString::fromUtf8(c.name)) << c.lines;
        EXPECT_EQ(items[0].dll, QString::fromUtf8(c.dll)) << c.lines;
        EXPECT_EQ(items[0].type, c.type) << c.lines;
        // A null statement means that the text must come through unchanged, including its letter
        // case and inner blanks.
        EXPECT_EQ(items[0].statement, QString::fromUtf8(c.statement ? c.statement : c.lines))
            << c.lines;
    }
}

// The names scripts look items up by: a constant's stops before its type,
// and a type character ends no name; the statement stays as imported.
TEST(Declarations, NamesAsTheyAreLookedUp) {
    // "As" ends a constant's name only as a word of its own, between spaces or tabs: ASPECT,
    // BIAS_LONG and HAS stay whole, while "X As = 1" still gives X. With "L& As Long" both the
    // type and the character go, leaving L. The accented name is written as two literals because
    // the "e" after \x9f is a hex digit and would be read as part of the escape.
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"Private Const SWP_HIDEWINDOW As Long = &H80", "SWP_HIDEWINDOW"},
        {"Private Const SWP_HIDEWINDOW     as long = &H80", "SWP_HIDEWINDOW"},
        {"Const Gr\xc3\xbc\xc3\x9f"
         "e As String = \"hi\"",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {"Public Const T\tAS\tInteger = 1", "T"},
        {"Public Const X As = 1", "X"},
        {"Public Const ASPECT = 1", "ASPECT"},
        {"Public Const BIAS_LONG As Long = 1", "BIAS_LONG"},
        {"Public Const HAS As Long = 1", "HAS"},
        {"Const L& = 5", "L"},
        {"Const I% = 5", "I"},
        {"Const S! = 1.5", "S"},
        {"Const D# = 1.5", "D"},
        {"Const C@ = 1.5", "C"},
        {"Const T$ = \"x\"", "T"},
        {"Const L& As Long = 5", "L"},
        {"Declare Function EnumWindows& Lib \"user32\" (ByVal p&, ByVal l&)", "EnumWindows"},
        {"Declare Function GetTempPath% Lib \"kernel32\" ()", "GetTempPath"},
        {"Declare Function Sqr! Lib \"m\" ()", "Sqr"},
        {"Declare Function Pow# Lib \"m\" ()", "Pow"},
        {"Declare Function Cur@ Lib \"m\" ()", "Cur"},
        {"Declare Function GetUserName$ Lib \"advapi32\" ()", "GetUserName"},
        {"Declare Sub Assets Lib \"m\" ()", "Assets"},
    };
    for (const auto& c : cases) {
        const std::vector<DeclarationItem> items = parse({QString::fromUtf8(c.line)});
        ASSERT_EQ(items.size(), 1u) << c.line;
        EXPECT_EQ(items[0].name, QString::fromUtf8(c.name)) << c.line;
        // Cutting the name must not touch the statement: "Const L& = 5" is looked up as L but
        // still stored with its "&".
        EXPECT_EQ(items[0].statement, QString::fromUtf8(c.line)) << c.line;
    }
    // Only a constant's or a declaration's name loses a type character.
    EXPECT_EQ(itemName(ApiType::Types, QStringLiteral("RECT$")), QStringLiteral("RECT$"));
    // A name that is nothing but a type character is kept, since removing it would leave no name
    // at all.
    EXPECT_EQ(itemName(ApiType::Constants, QStringLiteral("&")), QStringLiteral("&"));
}

// An item's line is where it begins: a continued line's first, a block's head.
TEST(Declarations, EachItemKnowsTheLineItBeginsOn) {
    const std::vector<DeclarationItem> items = parse(linesOf("' a comment\n"
                                                             "Public Const ONE = 1\n"
                                                             "\n"
                                                             "Declare Function F _\n"
                                                             "    Lib \"k\" ()\n"
                                                             "Type T\n"
                                                             "  Public Const Inside = 2\n"
                                                             "End Type\n"
                                                             "Enum _\n"
                                                             "  E\n"
                                                             "End Enum"));
    std::vector<qint64> lines;
    lines.reserve(items.size());
    for (const DeclarationItem& item : items)
        lines.push_back(item.line);
    // One comparison checks both the number of items and their order.
    EXPECT_EQ(lines, (std::vector<qint64>{2, 4, 6, 9}));
}

TEST(Declarations, StatementIsTheSpaceTrimmedLine) {
    const auto items = parse({QStringLiteral("   Public Const A = 1   ")});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].statement, QStringLiteral("Public Const A = 1"));
}

// Bars are dropped wherever they stand, in the name, the DLL and the statement, and inside blocks
// as well.
TEST(Declarations, BarsAreRemovedFromEveryValueAndApostrophesKept) {
    const auto items = parse(
        {QStringLiteral("Declare Function Get|Name Lib \"ker|nel32\" (ByVal s$) ' it's |"),
         QStringLiteral("Type T|"), QStringLiteral("  a|b As Long"), QStringLiteral("End Type")});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, QStringLiteral("GetName"));
    EXPECT_EQ(items[0].dll, QStringLiteral("kernel32"));
    // The blank before the last bar is still there: the line ended in "|" when its ends were
    // trimmed, and no second trim follows the removal.
    EXPECT_EQ(items[0].statement,
              QStringLiteral("Declare Function GetName Lib \"kernel32\" (ByVal s$) ' it's "));
    EXPECT_EQ(items[1].name, QStringLiteral("T"));
    // The member's indent stays and only its bar goes, so "  a|b As Long" becomes "  ab As Long".
    EXPECT_EQ(items[1].statement, QStringLiteral("Type T\r\n  ab As Long\r\nEnd Type"));
}

TEST(Declarations, TypeBlocks) {
    // A block is one item, and the lines after it are read again.
    auto items = parse({QStringLiteral("Type RECT"), QStringLiteral("   Left As Long"),
                        QStringLiteral("End Type ' done"), QStringLiteral("Public Const A = 1")});
    // Two items from four lines: the block's three lines make one, and a comment after End Type
    // does not keep the block open.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, ApiType::Types);
    EXPECT_EQ(items[1].name, QStringLiteral("A"));

    // Lines of an open block are its own until it closes.
    DeclarationParser parser;
    // Fed by hand from here on, to see the state after each line, which parse() hides.
    EXPECT_TRUE(parser.feed(QStringLiteral("Public Const Before = 1")));
    // The head alone completes nothing; the item is ready only when its end line arrives.
    EXPECT_FALSE(parser.feed(QStringLiteral("Type Open")));
    EXPECT_TRUE(parser.inBlock());
    // The same kind of line as the first one, which did complete an item. Inside the block it is
    // just text of the block.
    EXPECT_FALSE(parser.feed(QStringLiteral("  Public Const Inside = 1")));
    EXPECT_TRUE(parser.inBlock());
    EXPECT_TRUE(parser.feed(QStringLiteral("End Type")));
    EXPECT_FALSE(parser.inBlock());
    // With the block closed nothing is pending, so the end of the file is accepted.
    EXPECT_NO_THROW(parser.finish());
}

TEST(Declarations, BothBranchesOfConditionalCompilationAreStored) {
    // The # lines are skipped and no condition is evaluated, so the 64-bit and the older form of a
    // declaration are both read.
    const auto items = parse(linesOf("#If VBA7 Then\n"
                                     "    Public Declare PtrSafe Sub Sleep Lib \"kernel32\" ()\n"
                                     "#Else\n"
                                     "    Public Declare Sub Sleep Lib \"kernel32\" ()\n"
                                     "#End If"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].statement,
              QStringLiteral("Public Declare PtrSafe Sub Sleep Lib \"kernel32\" ()"));
    EXPECT_EQ(items[1].statement, QStringLiteral("Public Declare Sub Sleep Lib \"kernel32\" ()"));
    // Two items may share a name; the parser does not drop the second one.
    EXPECT_EQ(items[1].name, QStringLiteral("Sleep"));
}

TEST(Declarations, LinesThatCannotBeCutNameLineWhatIsMissingAndStart) {
    // The leading words make each of these a constant or a declaration, so a missing part is an
    // error and not a reason to skip the line. "NoLib" followed by a quoted name shows that the
    // letters Lib at the end of a name are not a Lib clause.
    const struct {
        const char* line;
        const char* missing;
    } cases[] = {
        {"Public Const NO_VALUE 5", "the constant has no \"=\""},
        {"Global Const NO_VALUE", "the constant has no \"=\""},
        {"private const NO_VALUE", "the constant has no \"=\""},
        {"Declare Function NoLib \"kernel32\" () As Long", "the declaration has no Lib clause"},
        {"Public Declare Function NoLib \"kernel32\" ()", "the declaration has no Lib clause"},
        {"Declare Function Cut Lib \"kernel32", "the DLL name has no closing double quote"},
        {"Declare Function Cut Lib \"", "the DLL name has no closing double quote"},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        // The comment line in front makes the failing line number 2, which proves that skipped
        // lines are counted. The two added blanks must be missing from the quoted line, as the
        // last check of the loop compares it with the untouched text.
        const QString text = failureOf({QStringLiteral("' comment"), QStringLiteral("  ") + line});
        EXPECT_TRUE(text.startsWith(QStringLiteral("Line 2 cannot be imported: "))) << c.line;
        // The whole message is printed on failure, since this part could be missing for several
        // reasons.
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.missing))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("The line begins: ") + line))
            << text.toStdString();
    }
    // A long line shows its start only.
    const QString longLine = QStringLiteral("Public Const X") + QString(200, u'x');
    const QString text = failureOf({longLine});
    EXPECT_TRUE(text.endsWith(longLine.left(60) + QStringLiteral("..."))) << text.toStdString();

    // A continued line is named by its first line and shown joined.
    EXPECT_EQ(failureOf(linesOf("' comment\nPrivate Declare Function F _\n  \"k\" ()")),
              QStringLiteral("Line 2 cannot be imported: the declaration has no Lib clause.\n"
                             "The line begins: Private Declare Function F \"k\" ()"));
}

TEST(Declarations, FileThatEndsInsideABlockOrContinuedLineFails) {
    // "End Typ" and the wrong kind of end both leave a block open, and the message points to the
    // line where the block began, not to the end of the file. The third row is continued into
    // nothing, and its text is shown joined and without the last "_". In the last row the empty
    // line after "\n" completes the continuation, so it is the open block that is reported.
    const struct {
        const char* lines;
        const char* text;
    } cases[] = {
        {"Public Const A = 1\nType Open ' {\n  x As Long\nEnd Typ",
         "Line 2 cannot be imported: the Type block that begins there has no End Type.\n"
         "The line begins: Type Open ' {"},
        {"\tPublic Enum E\n  A = 1\nEnd Type",
         "Line 1 cannot be imported: the Enum block that begins there has no End Enum.\n"
         "The line begins: Public Enum E"},
        {"' comment\nDeclare Sub S _\n  Lib \"k\" () _",
         "Line 2 cannot be imported: the line is continued with \" _\" past the end of the "
         "file.\nThe line begins: Declare Sub S Lib \"k\" ()"},
        {"Type T _\n", "Line 1 cannot be imported: the Type block that begins there has no End "
                       "Type.\nThe line begins: Type T"},
    };
    // Compares the full text, so line number, reason and quoted start are all fixed here.
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(linesOf(c.lines)), QString::fromUtf8(c.text)) << c.lines;

    // The items before the open block were complete when they were fed.
    DeclarationParser parser;
    // An item counts as delivered once feed() returns true; the failure in finish() comes later
    // and does not take it back.
    EXPECT_TRUE(parser.feed(QStringLiteral("Public Const Before = 1")));
    EXPECT_FALSE(parser.feed(QStringLiteral("Type Open")));
    EXPECT_THROW(parser.finish(), AppError);
}

TEST(Declarations, LogicalLinesAndBlocksUpToTheLineLimit) {
    // "Type Big", CR LF, the member, CR LF, "End Type": 20 characters more.
    const auto block = [](qsizetype statementSize) {
        // The filler line is 20 characters shorter than the wanted statement: two lines of 8 and
        // two line ends of 2. Even one past the limit, no single line is too long, so only the
        // size of the whole block can cause the failure.
        return QStringList{QStringLiteral("' comment"), QStringLiteral("Type Big"),
                           QString(statementSize - 20, u'x'), QStringLiteral("End Type")};
    };
    // A block of exactly the limit is still accepted, and its line ends count towards the size.
    const auto items = parse(block(kLimit));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].statement.size(), kLimit);
    EXPECT_EQ(failureOf(block(kLimit + 1)),
              QStringLiteral("Line 2 cannot be imported: the Type block is longer than %1 "
                             "characters.\nThe line begins: Type Big")
                  .arg(kLimit));

    // "Public Const A = " and the digits of the next line.
    const auto continued = [](qsizetype logicalSize) {
        // The 17 characters before the "_" stay; the "_" and the two blanks of indent do not
        // count. A wanted size of 20 thus takes 3 digits. The second line alone stays below the
        // limit, so it is the joined length that is tested.
        return QStringList{QStringLiteral("' comment"), QStringLiteral("Public Const A = _"),
                           QStringLiteral("  ") + QString(logicalSize - 17, u'1')};
    };
    // Exactly the limit still gives one item.
    EXPECT_EQ(parse(continued(kLimit)).size(), 1u);
    const QString text = failureOf(continued(kLimit + 1));
    // Only the start is compared, because the quoted beginning of the line follows it. The message
    // blames the joined line and gives the number of its first part.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Line 2 cannot be imported: with the lines that "
                                               "continue it, it is longer than %1 characters.")
                                    .arg(kLimit)))
        << text.left(200).toStdString();
}

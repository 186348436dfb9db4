#include "database/Declarations.h"
#include "platform/AppError.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace {
// Every item the parser completes from lines.
std::vector<DeclarationItem> parse(const QStringList& lines) {
    DeclarationParser parser;
    std::vector<DeclarationItem> items;
    for (const QString& line : lines)
        if (parser.feed(line))
            items.push_back(parser.item());
    return items;
}

// The failure text of the one line that cannot be cut, or "" when none.
QString failureOf(const QStringList& lines) {
    try {
        parse(lines);
    } catch (const AppError& e) {
        return e.description();
    }
    return {};
}
} // namespace

TEST(Declarations, ClassifiesByExactLeadingWords) {
    const struct {
        const char* line;
        LineKind kind;
    } cases[] = {
        {"Public Const MAX_PATH = 260", LineKind::Constant},
        {"Global Const GMEM_FIXED = &H0", LineKind::Constant},
        {"Declare Function GetTickCount Lib \"kernel32\" () As Long", LineKind::Declaration},
        {"Declare PtrSafe Sub Sleep Lib \"kernel32\" (ByVal ms As Long)", LineKind::Declaration},
        {"Type RECT", LineKind::Type},
        {"Types", LineKind::Type},
        {"declare Function f Lib \"k\" ()", LineKind::Skipped},
        {"public const X = 1", LineKind::Skipped},
        {"type RECT", LineKind::Skipped},
        {"Public Declare Function f Lib \"k\" ()", LineKind::Skipped},
        {"Private Declare Function f Lib \"k\" ()", LineKind::Skipped},
        {"Private Type RECT", LineKind::Skipped},
        {"Public Type RECT", LineKind::Skipped},
        {"Const X = 1", LineKind::Skipped},
        {"' Declare Function f Lib \"k\" ()", LineKind::Skipped},
        {"\tDeclare Function f Lib \"k\" ()", LineKind::Skipped},
        {"", LineKind::Skipped},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyLine(QString::fromUtf8(c.line)), c.kind) << c.line;
}

TEST(Declarations, NameAndDllRules) {
    const struct {
        const char* line;
        const char* name;
        const char* dll;
        int type;
    } cases[] = {
        {"Declare Function GetTickCount Lib \"kernel32\" () As Long", "GetTickCount", "kernel32",
         1},
        {"Declare Sub Sleep Lib \"kernel32\" (ByVal dwMilliseconds As Long)", "Sleep", "kernel32",
         1},
        {"Declare Function GetWindowText Lib \"user32\" Alias \"GetWindowTextA\" (ByVal h As Long)",
         "GetWindowText", "user32", 1},
        {"Declare Function LoadLibrary Lib \"kernel32\" Alias \"LoadLibraryA\" (ByVal s As String)",
         "LoadLibrary", "kernel32", 1},
        {"Declare PtrSafe Function GetTickCount Lib \"kernel32\" () As Long", "GetTickCount",
         "kernel32", 1},
        {"Declare PtrSafe Sub Sleep Lib \"kernel32\" (ByVal ms As Long)", "Sleep", "kernel32", 1},
        {"Declare Function Beep LIB \"kernel32\" ()", "Beep", "kernel32", 1},
        {"Declare Function f Lib 'kernel32\" ()", "f", "kernel32", 1}, // any opening character
        {"Public Const MAX_PATH = 260", "MAX_PATH", "", 2},
        {"Global Const GMEM_FIXED = &H0", "GMEM_FIXED", "", 2},
        {"Public Const X As Long = 5", "X As Long", "", 2},
        {"Public Const A = B = C", "A", "", 2},
    };
    for (const auto& c : cases) {
        const std::vector<DeclarationItem> items = parse({QString::fromUtf8(c.line)});
        ASSERT_EQ(items.size(), 1u) << c.line;
        EXPECT_EQ(items[0].name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(items[0].dll, QString::fromUtf8(c.dll)) << c.line;
        EXPECT_EQ(items[0].type, c.type) << c.line;
        EXPECT_EQ(items[0].statement, QString::fromUtf8(c.line)) << c.line;
    }
}

TEST(Declarations, StatementIsTheSpaceTrimmedLine) {
    const auto items = parse({QStringLiteral("   Public Const A = 1   ")});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].statement, QStringLiteral("Public Const A = 1"));
}

TEST(Declarations, BarsAreRemovedFromEveryValueAndApostrophesKept) {
    const auto items = parse(
        {QStringLiteral("Declare Function Get|Name Lib \"ker|nel32\" (ByVal s$) ' it's |"),
         QStringLiteral("Type T|"), QStringLiteral("  a|b As Long"), QStringLiteral("End Type")});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, QStringLiteral("GetName"));
    EXPECT_EQ(items[0].dll, QStringLiteral("kernel32"));
    EXPECT_EQ(items[0].statement,
              QStringLiteral("Declare Function GetName Lib \"kernel32\" (ByVal s$) ' it's "));
    EXPECT_EQ(items[1].name, QStringLiteral("T"));
    EXPECT_EQ(items[1].statement, QStringLiteral("Type T\r\n  ab As Long\r\nEnd Type"));
}

TEST(Declarations, TypeBlocks) {
    // A block keeps its lines as read and closes at a line that is exactly
    // "End Type" once trimmed of spaces.
    auto items = parse({QStringLiteral("Type RECT"), QStringLiteral("   Left As Long"),
                        QStringLiteral("\tTop As Long  "), QStringLiteral("  End Type  "),
                        QStringLiteral("Public Const A = 1")});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, 3);
    EXPECT_EQ(items[0].name, QStringLiteral("RECT"));
    EXPECT_EQ(items[0].statement,
              QStringLiteral("Type RECT\r\n   Left As Long\r\n\tTop As Long  \r\n  End Type  "));
    EXPECT_EQ(items[1].name, QStringLiteral("A"));

    // "Types" opens a block; a closing line with a comment does not close it,
    // and what follows up to a plain "End Type" is swallowed.
    items = parse({QStringLiteral("Types"), QStringLiteral("End Type ' done"),
                   QStringLiteral("Public Const Swallowed = 1"), QStringLiteral("End Type"),
                   QStringLiteral("Public Const After = 2")});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, QStringLiteral("s"));
    EXPECT_EQ(items[0].statement, QStringLiteral("Types\r\nEnd Type ' done\r\nPublic Const "
                                                 "Swallowed = 1\r\nEnd Type"));
    EXPECT_EQ(items[1].name, QStringLiteral("After"));

    // A block cut off by the end of the file is dropped; the items before stay.
    DeclarationParser parser;
    EXPECT_TRUE(parser.feed(QStringLiteral("Public Const Before = 1")));
    EXPECT_FALSE(parser.feed(QStringLiteral("Type Open")));
    EXPECT_TRUE(parser.inBlock());
    EXPECT_FALSE(parser.feed(QStringLiteral("  x As Long")));
    EXPECT_TRUE(parser.inBlock());
}

TEST(Declarations, LinesThatCannotBeCutNameLineWhatIsMissingAndStart) {
    const struct {
        const char* line;
        const char* missing;
    } cases[] = {
        {"Public Const NO_VALUE 5", "the constant has no \"=\""},
        {"Global Const NO_VALUE", "the constant has no \"=\""},
        {"Declare Function NoLib \"kernel32\" () As Long", "the declaration has no Lib clause"},
        {"Declare Function Cut Lib \"kernel32", "the DLL name has no closing double quote"},
        {"Declare Function Cut Lib \"", "the DLL name has no closing double quote"},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const QString text = failureOf({QStringLiteral("' comment"), QStringLiteral("  ") + line});
        EXPECT_TRUE(text.startsWith(QStringLiteral("Line 2 cannot be imported: "))) << c.line;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.missing))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("The line begins: ") + line))
            << text.toStdString();
    }
    // A long line shows its start only.
    const QString longLine = QStringLiteral("Public Const X") + QString(200, u'x');
    const QString text = failureOf({longLine});
    EXPECT_TRUE(text.endsWith(longLine.left(60) + QStringLiteral("..."))) << text.toStdString();
}

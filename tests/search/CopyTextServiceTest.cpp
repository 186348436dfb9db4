// The copy text through the services alone: hits found by the search give
// their statements as stored, each kind of item alike; the items they use
// come from each hit's own library, types and constants first; the text
// box and the module file keep every character of it.
#include "convert/CodeFor64.h"
#include "convert/UsedItems.h"
#include "database/HeaderImport.h"
#include "platform/core/Progress.h"
#include "search/CopyText.h"
#include "support/QtPrinters.h"
#include "support/RecordingProgress.h"
#include "support/SearchCases.h"
#include "support/ServiceFixture.h"

#include <QSet>
#include <string>

using namespace searchcase;

namespace {

const QString kModuleHeader =
    QStringLiteral("Option Explicit\r\n'BAS Module Generater by Tramsel.\r\n'\r\n");
const QString kModuleFooter = QStringLiteral("\r\n'\r\n'END of Code Generater by Tramsel.\r\n");

const QString kGetWindowRect =
    QStringLiteral("Declare Function GetWindowRect Lib \"user32\" (ByVal hwnd As Long, lpRect As "
                   "WINRECT) As Long");
const QString kShowWindow =
    QStringLiteral("Declare Function ShowWindow Lib \"user32\" (ByVal hwnd As Long, ByVal nCmdShow "
                   "As SHOWCMD) As Long");
const QString kWinRect = QStringLiteral(
    "Type WINRECT\r\n    topLeft As WINPOINT\r\n    bottomRight As WINPOINT\r\nEnd Type");
const QString kWinPoint =
    QStringLiteral("Type WINPOINT\r\n    x As Long\r\n    y As Long\r\nEnd Type");
const QString kShowCmd =
    QStringLiteral("Enum SHOWCMD\r\n    SW_HIDE = 0\r\n    SW_SHOW = SW_SHOWBASE + 5\r\nEnd Enum");
const QString kWmUser = QStringLiteral("Public Const WM_USER = &H400");
const QString kWmAppFirst = QStringLiteral("Public Const WM_APP_FIRST = WM_USER + &H100");
const QString kTabbed = QStringLiteral("Public Const TABBED = \"a\tb\" ' it's \"quoted\"");
const QString kOtherPoint = QStringLiteral("Type WINPOINT\r\n    x As Integer\r\nEnd Type");
const QString kMovePoint = QStringLiteral("Declare Sub MovePoint Lib \"other\" (p As WINPOINT)");

class CopyTextService : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        win = addLibrary(QStringLiteral("Win"),
                         {{QStringLiteral("GetWindowRect"), kGetWindowRect, ApiType::Declares,
                           QStringLiteral("user32")},
                          {QStringLiteral("ShowWindow"), kShowWindow, ApiType::Declares,
                           QStringLiteral("user32")},
                          {QStringLiteral("WINRECT"), kWinRect, ApiType::Types, {}},
                          {QStringLiteral("WINPOINT"), kWinPoint, ApiType::Types, {}},
                          {QStringLiteral("SHOWCMD"), kShowCmd, ApiType::Enums, {}},
                          {QStringLiteral("WM_USER"), kWmUser, ApiType::Constants, {}},
                          {QStringLiteral("WM_APP_FIRST"), kWmAppFirst, ApiType::Constants, {}},
                          {QStringLiteral("TABBED"), kTabbed, ApiType::Constants, {}},
                          {QStringLiteral("EMPTY"), QString(), ApiType::Constants, {}}});
        // The same names with statements of their own.
        other = addLibrary(QStringLiteral("Other"),
                           {{QStringLiteral("WINPOINT"), kOtherPoint, ApiType::Types, {}},
                            {QStringLiteral("WM_USER"),
                             QStringLiteral("Public Const WM_USER = 1"),
                             ApiType::Constants,
                             {}},
                            {QStringLiteral("MovePoint"), kMovePoint, ApiType::Declares,
                             QStringLiteral("other")}});
    }

    // "Library:Name" to the hit the search gives for it.
    Hit hit(const QString& libraryAndName) {
        const QString library = libraryAndName.section(u':', 0, 0);
        const QString name = libraryAndName.section(u':', 1);
        for (Kind kind : {Kind::Declares, Kind::Constants, Kind::Types, Kind::Enums})
            for (const Hit& found :
                 find(context.database(), {In::Name, Match::StartOfWord, name, kind}))
                if (found.library == library && found.name == name)
                    return found;
        ADD_FAILURE() << "no hit " << libraryAndName.toStdString();
        return {};
    }
    std::vector<Hit> hits(const QStringList& names) {
        std::vector<Hit> result;
        for (const QString& name : names)
            result.push_back(hit(name));
        return result;
    }
    static QStringList statementsOf(const std::vector<Hit>& hits) {
        QStringList statements;
        for (const Hit& h : hits)
            statements << h.statement;
        return statements;
    }

    int win = 0, other = 0;
};

TEST_F(CopyTextService, EachHitGivesItsStatementAsStoredWhateverItsKind) {
    const struct {
        const char* what;
        QStringList hits;
        QString text;
    } cases[] = {
        {"nothing", {}, QString()},
        {"a declaration",
         {QStringLiteral("Win:GetWindowRect")},
         kGetWindowRect + QStringLiteral("\r\n")},
        {"a type block", {QStringLiteral("Win:WINRECT")}, kWinRect + QStringLiteral("\r\n")},
        {"an enumeration", {QStringLiteral("Win:SHOWCMD")}, kShowCmd + QStringLiteral("\r\n")},
        {"a constant with a tab and quotes",
         {QStringLiteral("Win:TABBED")},
         kTabbed + QStringLiteral("\r\n")},
        {"an empty statement", {QStringLiteral("Win:EMPTY")}, QStringLiteral("\r\n")},
        // In the order given, the same name from two libraries each with its own.
        {"a mix",
         {QStringLiteral("Win:WM_APP_FIRST"), QStringLiteral("Win:WINPOINT"),
          QStringLiteral("Other:WINPOINT"), QStringLiteral("Win:ShowWindow"),
          QStringLiteral("Win:SHOWCMD"), QStringLiteral("Win:EMPTY"),
          QStringLiteral("Other:MovePoint")},
         kWmAppFirst + QStringLiteral("\r\n") + kWinPoint + QStringLiteral("\r\n") + kOtherPoint +
             QStringLiteral("\r\n") + kShowWindow + QStringLiteral("\r\n") + kShowCmd +
             QStringLiteral("\r\n\r\n") + kMovePoint + QStringLiteral("\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Hit> found = hits(c.hits);
        RecordingProgress progress;
        const QString text = buildCopyText(
            found, [&](int done, int total) { progress.report(done, total, QString()); });
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(progress.count(), int(found.size()));
        EXPECT_EQ(progress.faults(), QStringList());
        if (!found.empty()) {
            EXPECT_TRUE(progress.reachedTotal(QString()));
        }
        // The code as imported, which the copy list and the command line
        // write, is the same text.
        EXPECT_EQ(codeText(statementsOf(found), CodeFor::AsImported), text);
        // The text box parts lines by "\n" alone; the module written from
        // it has CR LF again and every other character as it was.
        const QString shown = textBoxText(text);
        EXPECT_FALSE(shown.contains(u'\r'));
        EXPECT_EQ(moduleFileText(shown), kModuleHeader + text + kModuleFooter);
    }
}

TEST_F(CopyTextService, TheItemsUsedComeFromEachHitsOwnLibraryAndTypesAndConstantsLead) {
    const struct {
        QStringList hits;
        QStringList used;
        QStringList text; // the statements in the order of the copy text
    } cases[] = {
        // A chain of types, followed to its end.
        {{QStringLiteral("Win:GetWindowRect")},
         {QStringLiteral("Win:WINRECT"), QStringLiteral("Win:WINPOINT")},
         {kWinRect, kWinPoint, kGetWindowRect}},
        // An enumeration a declaration takes; it stands with the rest.
        {{QStringLiteral("Win:ShowWindow")},
         {QStringLiteral("Win:SHOWCMD")},
         {kShowWindow, kShowCmd}},
        // A constant built from another.
        {{QStringLiteral("Win:WM_APP_FIRST")},
         {QStringLiteral("Win:WM_USER")},
         {kWmAppFirst, kWmUser}},
        // The same name in another library is that library's item.
        {{QStringLiteral("Other:MovePoint")},
         {QStringLiteral("Other:WINPOINT")},
         {kOtherPoint, kMovePoint}},
        // What the hits hold already, and what two hits use, stands once.
        {{QStringLiteral("Win:GetWindowRect"), QStringLiteral("Win:WINRECT"),
          QStringLiteral("Other:MovePoint"), QStringLiteral("Win:WINPOINT")},
         {QStringLiteral("Other:WINPOINT")},
         {kWinRect, kWinPoint, kOtherPoint, kGetWindowRect, kMovePoint}},
        // Nothing used.
        {{QStringLiteral("Win:SHOWCMD"), QStringLiteral("Win:TABBED")}, {}, {kTabbed, kShowCmd}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hits.join(u' ').toStdString());
        std::vector<Hit> all = hits(c.hits);
        const std::vector<Hit> used = itemsUsedBy(context.database(), all);
        EXPECT_EQ(named(used), c.used);
        all.insert(all.end(), used.begin(), used.end());
        EXPECT_EQ(codeText(typesAndConstantsFirst(statementsOf(all)), CodeFor::AsImported),
                  c.text.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
}

// Older files may hold two libraries whose names differ in letter case
// alone; each hit still takes what it uses from its own.
TEST_F(CopyTextService, LibrariesOfOneNameInAnOlderFileKeepTheirOwnItemsUsed) {
    const int upper = addLibrary(
        QStringLiteral("OTHER"),
        {{QStringLiteral("WINPOINT"),
          QStringLiteral("Type WINPOINT\r\n    x As Byte\r\nEnd Type"),
          ApiType::Types,
          {}},
         {QStringLiteral("MovePoint"), kMovePoint, ApiType::Declares, QStringLiteral("other")}});
    for (const auto& [library, point] :
         {std::pair{qint64(upper), QStringLiteral("Type WINPOINT\r\n    x As Byte\r\nEnd Type")},
          std::pair{qint64(other), kOtherPoint}}) {
        const std::vector<Hit> found =
            find(context.database(),
                 {In::Name, Match::AnyPart, QStringLiteral("MovePoint"), Kind::Declares, library});
        ASSERT_EQ(found.size(), 1u);
        const std::vector<Hit> used = itemsUsedBy(context.database(), found);
        ASSERT_EQ(used.size(), 1u);
        EXPECT_EQ(used[0].statement, point);
        EXPECT_EQ(used[0].library, found[0].library);
    }
}

// One call gives the copy text: the hits alone, the hits holding what they
// use, or the hits with what they use looked up; the count it holds.
TEST_F(CopyTextService, CopyTextTakesTheHitsAndWhatTheyUseAsAsked) {
    const struct {
        QStringList hits;
        WithUsed withUsed;
        QStringList text; // the statements in the order of the copy text
    } cases[] = {
        {{QStringLiteral("Win:GetWindowRect"), QStringLiteral("Win:WINPOINT")},
         WithUsed::No,
         {kGetWindowRect, kWinPoint}},
        // What the hits hold leads; nothing is looked up.
        {{QStringLiteral("Win:GetWindowRect"), QStringLiteral("Win:WINPOINT")},
         WithUsed::AsHeld,
         {kWinPoint, kGetWindowRect}},
        // What is lacking comes from each hit's own library, once.
        {{QStringLiteral("Win:GetWindowRect"), QStringLiteral("Win:WINPOINT")},
         WithUsed::Added,
         {kWinPoint, kWinRect, kGetWindowRect}},
        {{QStringLiteral("Other:MovePoint"), QStringLiteral("Win:WM_APP_FIRST")},
         WithUsed::Added,
         {kOtherPoint, kWmAppFirst, kWmUser, kMovePoint}},
        {{}, WithUsed::Added, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hits.join(u' ').toStdString() + " " + std::to_string(int(c.withUsed)));
        RecordingProgress progress;
        const CopiedText copied =
            copyText(&context.database(), hits(c.hits), CodeFor::AsImported, c.withUsed,
                     [&](int done, int total) { progress.report(done, total, QString()); });
        EXPECT_EQ(copied.text, c.text.isEmpty()
                                   ? QString()
                                   : c.text.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        EXPECT_EQ(copied.items, c.text.size());
        EXPECT_EQ(progress.count(), c.text.size());
        EXPECT_EQ(progress.faults(), QStringList());
    }
    // Without a file nothing is looked up, and the code is still written.
    const CopiedText closed = copyText(nullptr, hits({QStringLiteral("Win:GetWindowRect")}),
                                       CodeFor::Vba7, WithUsed::Added);
    EXPECT_EQ(closed.text, codeText({kGetWindowRect}, CodeFor::Vba7));
    EXPECT_EQ(closed.items, 1);
}

// The window's copy list gathers what each item uses as it comes; the
// command line looks it up for the named items at once. Both copy one text.
TEST_F(CopyTextService, TheCopyListsTextIsTheCommandLinesText) {
    const QStringList named[] = {
        {QStringLiteral("Win:GetWindowRect"), QStringLiteral("Win:WM_APP_FIRST"),
         QStringLiteral("Win:ShowWindow")},
        {QStringLiteral("Other:MovePoint"), QStringLiteral("Win:GetWindowRect"),
         QStringLiteral("Win:TABBED")},
    };
    for (const QStringList& names : named) {
        // Added one at a time, each with what it uses that the list lacks.
        std::vector<Hit> copyList;
        for (const Hit& hit : hits(names)) {
            QSet<qint64> held;
            for (const Hit& h : copyList)
                held.insert(h.id);
            if (held.contains(hit.id))
                continue;
            copyList.push_back(hit);
            for (const Hit& used : itemsUsedBy(context.database(), {hit}))
                if (!held.contains(used.id))
                    copyList.push_back(used);
        }
        for (CodeFor code : kEveryCodeFor) {
            SCOPED_TRACE(names.join(u' ').toStdString() + " " + codeForText(code).toStdString());
            const CopiedText window =
                copyText(&context.database(), copyList, code, WithUsed::AsHeld);
            const CopiedText commandLine =
                copyText(&context.database(), hits(names), code, WithUsed::Added);
            EXPECT_EQ(window.text, commandLine.text);
            EXPECT_EQ(window.items, commandLine.items);
            EXPECT_EQ(window.report.checked, commandLine.report.checked);
            EXPECT_EQ(window.report.guessed, commandLine.report.guessed);
            // What a list that already holds it all copies is the same again.
            EXPECT_EQ(copyText(&context.database(), copyList, code, WithUsed::Added).text,
                      window.text);
        }
    }
}

// The reference a header library brings types its declarations exactly.
TEST_F(CopyTextService, AHeaderLibrarysReferenceChecksItsCode) {
    if (const QString missing = headerImportMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    HeaderImportRequest header;
    header.header = QStringLiteral(TRAMSEL_SOURCE_DIR "/tests/cli/headers/vendor.h");
    header.dll = QStringLiteral("vendor.dll");
    NoProgress quiet;
    ASSERT_NE(importHeader(context, header, quiet).added.library.id, 0);
    const CopiedText copied = copyText(
        &context.database(), hits({QStringLiteral("vendor:VndOpen")}), CodeFor::Vba7, WithUsed::No);
    EXPECT_EQ(copied.report.checked, 1);
    EXPECT_TRUE(copied.report.guessed.isEmpty());
    EXPECT_TRUE(copied.text.contains(QStringLiteral("Declare PtrSafe Function VndOpen")))
        << copied.text.toStdString();
}

} // namespace

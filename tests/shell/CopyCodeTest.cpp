/*
 * Drives the search window to check what reaches the copy list, the text view, the clipboard and
 * an exported file when a code is chosen for the declarations. Tests search for an item by type,
 * add its first hit and compare the outputs with statements taken from the same fixture that
 * filled the database. The "with used" tests follow an item to the types and constants it needs,
 * while the others check that the outputs agree, that the text view is rewritten and that the
 * choice outlives the window. A library added to the database has to be followed by reload()
 * before the tests search in it.
 */
#include "convert/CodeFor64.h"
#include "database/Schema.h"
#include "platform/core/Strings.h"
#include "search/CopyText.h"
#include "shell/frmAPI.h"
#include "support/SearchWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Looks the statement up in the fixture's own items, so expected texts can't drift from what was
// stored. An unknown name fails the test without stopping it and yields an empty string.
QString statementOf(const char* name) {
    for (const TestItem& item : itemsUsingOthers())
        if (item.name == QLatin1String(name))
            return item.statement;
    ADD_FAILURE() << name;
    return {};
}
} // namespace

class CopyCode : public SearchWindowTest {
protected:
    // The library goes into the database first; reload() then brings it into the window.
    void SetUp() override {
        SearchWindowTest::SetUp();
        addLibrary(QStringLiteral("Win"), itemsUsingOthers());
        reload();
    }

    // Searches the type's items for the name and adds the first hit.
    void add(ApiType apiType, const QString& name) {
        // The type is picked before the search because it limits the hits. A failed ASSERT here
        // returns from add() alone, and the calling test goes on.
        pick(page->typeBox(), apiType);
        search(name);
        ASSERT_GT(page->foundList()->count(), 0) << name.toStdString();
        select(page->foundList(), {0});
        page->addButton()->click();
    }
    void chooseCode(CodeFor code) { pick(page->codeBox(), codeForText(code)); }
    // The entries of this box begin with a space, as in " As Text", so the names passed in must
    // have it too.
    void view(const char* name) { pick(page->viewBox(), QString::fromLatin1(name)); }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    // The text box gives line breaks as a bare LF, while statements, clipboard and file text use
    // CR LF; without the conversion equal texts would differ.
    QString shownText() const { return toCrLf(page->copyTextView()->toPlainText()); }
};

TEST_F(CopyCode, WithUsedAddsTheTypeChainAndNothingElse) {
    chooseCode(CodeFor::AsImported);
    ASSERT_FALSE(page->withUsedBox()->isChecked());
    page->withUsedBox()->setChecked(true);
    add(ApiType::Declares, QStringLiteral("GetWindowRect"));
    // GetWindowRect uses WINRECT, which uses WINPOINT in turn: one click adds the whole chain, the
    // chosen item first.
    EXPECT_EQ(page->copiedNames(),
              (QStringList{QStringLiteral("GetWindowRect"), QStringLiteral("WINRECT"),
                           QStringLiteral("WINPOINT")}));
    // The added type carries its own row id from the database, not the id of the declaration that
    // pulled it in.
    const std::vector<int> ids = itemData(page->copyList());
    EXPECT_EQ(ids[1], scalar(QStringLiteral("SELECT id FROM APIStatements WHERE DisplayName = ?"),
                             {QStringLiteral("WINRECT")})
                          .toInt());
    // The found list gave up the declaration only.
    EXPECT_EQ(page->foundList()->count(), 0);

    // A double-click follows the constant's chain; the types come first in
    // the text, then the constants, then the declaration.
    pick(page->typeBox(), ApiType::Constants);
    search(QStringLiteral("WM_APP_FIRST"));
    select(page->foundList(), {0});
    form->lstFind_DblClick();
    EXPECT_EQ(page->copiedNames(),
              (QStringList{QStringLiteral("GetWindowRect"), QStringLiteral("WINRECT"),
                           QStringLiteral("WINPOINT"), QStringLiteral("WM_APP_FIRST"),
                           QStringLiteral("WM_USER")}));
    page->copyButton()->click();
    // The list keeps the order of adding, but the text is grouped by kind. Within a kind the order
    // of adding holds: WINRECT before WINPOINT, WM_APP_FIRST before WM_USER.
    EXPECT_EQ(clipboard(), statementOf("WINRECT") + QStringLiteral("\r\n") +
                               statementOf("WINPOINT") + QStringLiteral("\r\n") +
                               statementOf("WM_APP_FIRST") + QStringLiteral("\r\n") +
                               statementOf("WM_USER") + QStringLiteral("\r\n") +
                               statementOf("GetWindowRect") + QStringLiteral("\r\n"));
}

TEST_F(CopyCode, WithUsedSkipsWhatTheCopyListHolds) {
    chooseCode(CodeFor::AsImported);
    add(ApiType::Types, QStringLiteral("WINPOINT"));
    page->withUsedBox()->setChecked(true);
    view(" As Text");
    add(ApiType::Declares, QStringLiteral("GetWindowRect"));
    // WINPOINT keeps its first place and is not added again, although WINRECT leads to it.
    EXPECT_EQ(page->copiedNames(),
              (QStringList{QStringLiteral("WINPOINT"), QStringLiteral("GetWindowRect"),
                           QStringLiteral("WINRECT")}));
    // The text view is written again, types first.
    EXPECT_EQ(shownText(), statementOf("WINPOINT") + QStringLiteral("\r\n") +
                               statementOf("WINRECT") + QStringLiteral("\r\n") +
                               statementOf("GetWindowRect") + QStringLiteral("\r\n"));

    // Off again, Add takes the chosen item alone.
    page->withUsedBox()->setChecked(false);
    view(" As List");
    add(ApiType::Constants, QStringLiteral("WM_APP_FIRST"));
    EXPECT_EQ(page->copiedNames().last(), QStringLiteral("WM_APP_FIRST"));
    // Three entries from before plus the constant; with the box off, WM_USER is not brought along.
    EXPECT_EQ(page->copyList()->count(), 4);
}

TEST_F(CopyCode, TextViewClipboardAndFileAgreeForEachCode) {
    page->withUsedBox()->setChecked(true);
    add(ApiType::Declares, QStringLiteral("GetWindowRect"));
    // Listed in the order the text has, types first, not in the order of the copy list.
    const QStringList statements = {statementOf("WINRECT"), statementOf("WINPOINT"),
                                    statementOf("GetWindowRect")};
    const struct {
        CodeFor code;
        const char* mark; // a sign that the code was applied
    } cases[] = {{CodeFor::AsImported, "Declare Function GetWindowRect"},
                 {CodeFor::Vba7, "Declare PtrSafe Function GetWindowRect"},
                 {CodeFor::Vba7AndOlder, "#If VBA7 Then\r\n"}};
    // Each round starts in the list view, so the first Copy works from the list and the second,
    // after the switch, with the text in front.
    for (const auto& c : cases) {
        SCOPED_TRACE(codeForText(c.code).toStdString());
        view(" As List");
        chooseCode(c.code);
        const QString expected = codeText(statements, c.code);
        // The outputs are compared with codeText's own result, so this first makes sure that the
        // result really shows the chosen code.
        EXPECT_TRUE(expected.contains(QLatin1String(c.mark)));

        page->copyButton()->click();
        EXPECT_EQ(clipboard(), expected);
        view(" As Text");
        EXPECT_EQ(shownText(), expected);
        // Emptied in between, or the text left by the first Copy would let the second pass without
        // copying anything.
        QGuiApplication::clipboard()->clear();
        page->copyButton()->click();
        EXPECT_EQ(clipboard(), expected);

        // Spaces are dropped from the name, so "As Imported" gives AsImported.bas, and each code
        // writes a file of its own.
        const QString file =
            path(codeForText(c.code).remove(QLatin1Char(' ')) + QStringLiteral(".bas"));
        // Both answers must wait before the click, since Export asks for the file and shows its
        // message while the click is still running.
        modals.answerFile(file);
        modals.answerMessage(vb::vbOK);
        page->exportButton()->click();
        EXPECT_EQ(QString::fromLatin1(readFile(file)), moduleFileText(expected));
        EXPECT_EQ(shownText(), expected);
    }
    // As imported, the text is the statements as stored.
    EXPECT_EQ(codeText(statements, CodeFor::AsImported),
              statements.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

TEST_F(CopyCode, ChangingTheCodeRewritesTheTextView) {
    add(ApiType::Declares, QStringLiteral("GetWindowRect"));
    view(" As Text");
    page->copyTextView()->appendPlainText(QStringLiteral("' my note"));
    chooseCode(CodeFor::Vba7);
    const QString vba7 = vba7Statement(statementOf("GetWindowRect")) + QStringLiteral("\r\n");
    // The typed note is gone: a pick in the text view writes the text anew from the copy list.
    EXPECT_EQ(shownText(), vba7);

    // Another item in the text view is written in the chosen code as well.
    add(ApiType::Declares, QStringLiteral("GetTickCount"));
    EXPECT_EQ(shownText(),
              vba7 + vba7Statement(statementOf("GetTickCount")) + QStringLiteral("\r\n"));

    // In the list view a pick leaves the text alone.
    view(" As List");
    page->copyTextView()->setPlainText(QStringLiteral("kept"));
    chooseCode(CodeFor::AsImported);
    EXPECT_EQ(shownText(), QStringLiteral("kept"));
}

TEST_F(CopyCode, TheCodeIsRememberedForTheNextWindow) {
    // A fresh start hands on PtrSafe code, which every Office since 2010 runs.
    EXPECT_EQ(page->codeBox()->currentText(), QStringLiteral("64-bit (VBA7)"));
    // Each entry's tooltip says for which Office it is.
    for (int i = 0; i < page->codeBox()->count(); ++i)
        EXPECT_TRUE(page->codeBox()
                        ->itemData(i, Qt::ToolTipRole)
                        .toString()
                        .contains(QStringLiteral("Office 2010")))
            << i;
    EXPECT_EQ(entries(page->codeBox()),
              (QStringList{QStringLiteral("As Imported"), QStringLiteral("64-bit (VBA7)"),
                           QStringLiteral("VBA7 and Older")}));
    chooseCode(CodeFor::Vba7AndOlder);
    // A reload refills the window but must not put the code back to its starting value.
    reload();
    EXPECT_EQ(form->chosenCode(), CodeFor::Vba7AndOlder);

    // The page object refers to the form, so it goes before the form is deleted and is built again
    // on the new one.
    page.reset();
    delete form;
    // The new window shares nothing with the deleted one but the context, so the choice must have
    // been kept outside the form.
    form = new frmAPI(context);
    page = std::make_unique<MainWindowPage>(*form);
    form->Form_Load();
    form->LoadMe();
    EXPECT_EQ(page->codeBox()->currentText(), QStringLiteral("VBA7 and Older"));
    EXPECT_EQ(form->chosenCode(), CodeFor::Vba7AndOlder);
}

// After Copy the status says what the Windows API reference checked and
// which declarations only their argument names typed.
TEST_F(CopyCode, CopySaysWhatTheReferenceChecked) {
    // A declaration from a vendor's DLL: hBoard can be judged by its name alone, whereas
    // GetWindowRect is found in the Windows API reference.
    addLibrary(QStringLiteral("Vendor"),
               {{QStringLiteral("OpenBoard"),
                 QStringLiteral("Declare Function OpenBoard Lib \"board\" (ByVal hBoard As Long) "
                                "As Long"),
                 ApiType::Declares, QStringLiteral("board")}});
    reload();
    add(ApiType::Declares, QStringLiteral("GetWindowRect"));
    pick(page->libraryBox(), QStringLiteral("Vendor"));
    add(ApiType::Declares, QStringLiteral("OpenBoard"));
    chooseCode(CodeFor::Vba7);
    page->copyButton()->click();
    EXPECT_TRUE(
        clipboard().contains(QStringLiteral("(ByVal hwnd As LongPtr, lpRect As WINRECT) As Long")));
    // Of the two items, GetWindowRect makes up the "1 checked" and OpenBoard is named for checking
    // by hand.
    EXPECT_EQ(page->status(),
              QStringLiteral("2 items copied for 64-bit (VBA7); 1 checked against the Windows API "
                             "reference; typed by their argument names, to check by hand: "
                             "OpenBoard"));

    // Without conversion nothing is typed, so the status drops the reference part altogether.
    chooseCode(CodeFor::AsImported);
    page->copyButton()->click();
    EXPECT_EQ(page->status(), QStringLiteral("2 items copied as imported"));
}

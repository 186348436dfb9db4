// The found list after the options change, after Add and Remove and after a
// repair; the details pane that follows the selection.

#include "database/Schema.h"
#include "search/SearchQuery.h"
#include "shell/DetailsPane.h"
#include "shell/frmAPI.h"
#include "support/SearchWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

namespace {
class Results : public DeclarationsWindowTest {
protected:
    QString foundCaption() const { return form->fra[1]->title(); }
    bool chosenTypeIsNotDeclares() const {
        return form->cboTypes->currentData().toLongLong() != apiTypeId(ApiType::Declares);
    }
};
} // namespace

// A user's pick of another option searches again: the list holds what a
// search of the new options finds, never the old options' hits; where the
// window would refuse the search, the list is emptied.
TEST_F(Results, AnotherOptionSearchesAgain) {
    const struct {
        const char* name;
        QComboBox* option;
        QString text;
    } cases[] = {
        {"API Type", form->cboTypes, QStringLiteral("e")},
        {"Library", form->cboLibrary, QStringLiteral("e")},
        {"Match", form->cboMatch, QStringLiteral("e")},
        {"Find In", form->cboSearch, QStringLiteral("e")},
        {"DLL", form->cboDLL, QStringLiteral("e")},
        {"API Type, no text", form->cboTypes, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pick(form->cboLibrary,
             c.option == form->cboDLL ? QStringLiteral("Kernel") : QStringLiteral("All Libaries"));
        pick(form->cboTypes, ApiType::Declares);
        pick(form->cboMatch, SearchMatch::AnyPart);
        pick(form->cboSearch, SearchColumn::Name);
        search(c.text);
        const int before = form->lstFind->count();
        ASSERT_GT(before, 0);
        ASSERT_EQ(foundCaption(), QString::number(before) + QStringLiteral(" Items &Found."));
        QComboBox* option = c.option;
        form->activateWindow();
        option->setFocus();
        QTest::keyClick(option,
                        option->currentIndex() + 1 < option->count() ? Qt::Key_Down : Qt::Key_Up);
        waitForSearch();
        const QStringList shown = names(form->lstFind);
        const QString shownCaption = foundCaption();
        EXPECT_TRUE(modals.seen().empty());
        if (c.text.isEmpty() && chosenTypeIsNotDeclares()) {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(shownCaption, QStringLiteral("&Found Items List"));
            EXPECT_FALSE(form->BtnAddAll->isEnabled());
            continue;
        }
        // The same options searched by the button.
        clickSearch();
        EXPECT_EQ(shown, names(form->lstFind));
        EXPECT_EQ(shownCaption, foundCaption());
        EXPECT_EQ(form->BtnAddAll->isEnabled(), !shown.isEmpty());
    }
    // A change made by code, as the option lists are filled, keeps them.
    pick(form->cboLibrary, QStringLiteral("All Libaries"));
    pick(form->cboTypes, ApiType::Declares);
    search(QStringLiteral("e"));
    const QStringList hits = names(form->lstFind);
    form->setListIndex(form->cboTypes, 1);
    waitForSearch();
    EXPECT_EQ(names(form->lstFind), hits);
}

TEST_F(Results, TheCountFollowsAddAndRemove) {
    search(QStringLiteral("e"));
    select(form->lstFind, {0, 2});
    form->btnAdd->click();
    EXPECT_EQ(form->lstFind->count(), 3);
    EXPECT_EQ(foundCaption(), QStringLiteral("3 Items &Found."));
    form->setListIndex(form->lstFind, 0);
    form->btnAdd->click();
    EXPECT_EQ(foundCaption(), QStringLiteral("2 Items &Found."));
    // Remove takes from the copy list only: the found count stays true.
    form->setListIndex(form->lstCopy, 0);
    form->btnRemove->click();
    EXPECT_EQ(form->lstCopy->count(), 2);
    EXPECT_EQ(foundCaption(), QStringLiteral("2 Items &Found."));
    form->BtnAddAll->click();
    EXPECT_EQ(foundCaption(), QStringLiteral("0 Items &Found."));
}

TEST_F(Results, ARepairLeavesNoHitsOfTheOldFile) {
    search(QStringLiteral("e"));
    ASSERT_GT(form->lstFind->count(), 0);
    form->mnF_Click(3);
    waitForWork();
    EXPECT_EQ(form->lstFind->count(), 0);
    EXPECT_EQ(foundCaption(), QStringLiteral("&Found Items List"));
    EXPECT_FALSE(form->BtnAddAll->isEnabled());
}

// The pane shows the item selected last in either list, as imported and as
// the chosen code copies it, with the word on its types and its line.
TEST_F(Results, DetailsFollowTheSelectionAndTheCode) {
    const int mine =
        addLibrary(QStringLiteral("Mine"),
                   {declare(QStringLiteral("MyWindowProc"), QStringLiteral("mine"),
                            QStringLiteral("(ByVal hWnd As Long, ByVal lParam As Long)"))});
    context.database().Execute(QStringLiteral("UPDATE APIStatements SET Line = 42 WHERE LibID = ?"),
                               {mine});
    reload();
    pick(form->cboLibrary, QStringLiteral("All Libaries"));
    pick(form->cboTypes, ApiType::Declares);
    pick(form->cboCode, codeForText(CodeFor::Vba7));
    search(QStringLiteral("GetTickCount"));
    ASSERT_GE(form->lstFind->count(), 1);
    form->setListIndex(form->lstFind, 0);
    QString shown = form->details->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("As imported:\nDeclare Function GetTickCount")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Declare PtrSafe Function GetTickCount")));
    EXPECT_TRUE(shown.contains(QStringLiteral("checked against the Windows API reference")));
    const auto marked = form->details->markedSpans();
    ASSERT_FALSE(marked.empty());
    // Wrapped, and the change marked otherwise than a selection.
    const auto* view = form->details->findChild<QTextEdit*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->lineWrapMode(), QTextEdit::WidgetWidth);
    QTextCursor at(view->document());
    at.setPosition(marked.front().first + 1);
    EXPECT_NE(at.charFormat().background().color(), view->palette().color(QPalette::Highlight));

    // Typed by names, and the line it came from.
    search(QStringLiteral("MyWindowProc"));
    form->btnAdd->setEnabled(true);
    form->setListIndex(form->lstFind, 0);
    form->btnAdd->click();
    form->setListIndex(form->lstCopy, 0);
    shown = form->details->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("MyWindowProc in Mine, line 42 of its file")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("guessed from argument names")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ByVal hWnd As LongPtr")));

    // As imported: the statement once, nothing marked, no word.
    pick(form->cboCode, codeForText(CodeFor::AsImported));
    shown = form->details->text();
    EXPECT_FALSE(shown.contains(QStringLiteral("guessed")));
    EXPECT_TRUE(shown.contains(QStringLiteral("As imported, and as \"As Imported\" copies it:")))
        << shown.toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("Declare Function MyWindowProc")), 1);
    EXPECT_TRUE(form->details->markedSpans().empty());
    form->setListIndex(form->lstCopy, -1);
    EXPECT_TRUE(form->details->text().isEmpty());
}

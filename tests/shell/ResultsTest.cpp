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
    QString foundCaption() const { return page->foundFrame()->title(); }
    bool chosenTypeIsNotDeclares() const {
        return page->typeBox()->currentData().toLongLong() != apiTypeId(ApiType::Declares);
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
        {"API Type", page->typeBox(), QStringLiteral("e")},
        {"Library", page->libraryBox(), QStringLiteral("e")},
        {"Match", page->matchBox(), QStringLiteral("e")},
        {"Find In", page->findInBox(), QStringLiteral("e")},
        {"DLL", page->dllBox(), QStringLiteral("e")},
        {"API Type, no text", page->typeBox(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pick(page->libraryBox(), c.option == page->dllBox() ? QStringLiteral("Kernel")
                                                            : QStringLiteral("All Libaries"));
        pick(page->typeBox(), ApiType::Declares);
        pick(page->matchBox(), SearchMatch::AnyPart);
        pick(page->findInBox(), SearchColumn::Name);
        search(c.text);
        const int before = page->foundList()->count();
        ASSERT_GT(before, 0);
        ASSERT_EQ(foundCaption(), QString::number(before) + QStringLiteral(" Items &Found."));
        QComboBox* option = c.option;
        form->activateWindow();
        option->setFocus();
        QTest::keyClick(option,
                        option->currentIndex() + 1 < option->count() ? Qt::Key_Down : Qt::Key_Up);
        waitForSearch();
        const QStringList shown = page->foundNames();
        const QString shownCaption = foundCaption();
        EXPECT_TRUE(modals.seen().empty());
        if (c.text.isEmpty() && chosenTypeIsNotDeclares()) {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(shownCaption, QStringLiteral("&Found Items List"));
            EXPECT_FALSE(page->addAllButton()->isEnabled());
            continue;
        }
        // The same options searched by the button.
        clickSearch();
        EXPECT_EQ(shown, page->foundNames());
        EXPECT_EQ(shownCaption, foundCaption());
        EXPECT_EQ(page->addAllButton()->isEnabled(), !shown.isEmpty());
    }
    // A change made by code, as the option lists are filled, keeps them.
    pick(page->libraryBox(), QStringLiteral("All Libaries"));
    pick(page->typeBox(), ApiType::Declares);
    search(QStringLiteral("e"));
    const QStringList hits = page->foundNames();
    form->setListIndex(page->typeBox(), 1);
    waitForSearch();
    EXPECT_EQ(page->foundNames(), hits);
}

TEST_F(Results, TheCountFollowsAddAndRemove) {
    search(QStringLiteral("e"));
    select(page->foundList(), {0, 2});
    page->addButton()->click();
    EXPECT_EQ(page->foundList()->count(), 3);
    EXPECT_EQ(foundCaption(), QStringLiteral("3 Items &Found."));
    form->setListIndex(page->foundList(), 0);
    page->addButton()->click();
    EXPECT_EQ(foundCaption(), QStringLiteral("2 Items &Found."));
    // Remove takes from the copy list only: the found count stays true.
    form->setListIndex(page->copyList(), 0);
    page->removeButton()->click();
    EXPECT_EQ(page->copyList()->count(), 2);
    EXPECT_EQ(foundCaption(), QStringLiteral("2 Items &Found."));
    page->addAllButton()->click();
    EXPECT_EQ(foundCaption(), QStringLiteral("0 Items &Found."));
}

TEST_F(Results, ARepairLeavesNoHitsOfTheOldFile) {
    search(QStringLiteral("e"));
    ASSERT_GT(page->foundList()->count(), 0);
    form->mnF_Click(3);
    waitForWork();
    EXPECT_EQ(page->foundList()->count(), 0);
    EXPECT_EQ(foundCaption(), QStringLiteral("&Found Items List"));
    EXPECT_FALSE(page->addAllButton()->isEnabled());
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
    pick(page->libraryBox(), QStringLiteral("All Libaries"));
    pick(page->typeBox(), ApiType::Declares);
    pick(page->codeBox(), codeForText(CodeFor::Vba7));
    search(QStringLiteral("GetTickCount"));
    ASSERT_GE(page->foundList()->count(), 1);
    form->setListIndex(page->foundList(), 0);
    QString shown = page->detailsPane()->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("As imported:\nDeclare Function GetTickCount")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Declare PtrSafe Function GetTickCount")));
    EXPECT_TRUE(shown.contains(QStringLiteral("checked against the Windows API reference")));
    const auto marked = page->detailsPane()->markedSpans();
    ASSERT_FALSE(marked.empty());
    // Wrapped, and the change marked otherwise than a selection.
    const auto* view = page->detailsPane()->findChild<QTextEdit*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->lineWrapMode(), QTextEdit::WidgetWidth);
    QTextCursor at(view->document());
    at.setPosition(marked.front().first + 1);
    EXPECT_NE(at.charFormat().background().color(), view->palette().color(QPalette::Highlight));

    // Typed by names, and the line it came from.
    search(QStringLiteral("MyWindowProc"));
    page->addButton()->setEnabled(true);
    form->setListIndex(page->foundList(), 0);
    page->addButton()->click();
    form->setListIndex(page->copyList(), 0);
    shown = page->detailsPane()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("MyWindowProc in Mine, line 42 of its file")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("guessed from argument names")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ByVal hWnd As LongPtr")));

    // As imported: the statement once, nothing marked, no word.
    pick(page->codeBox(), codeForText(CodeFor::AsImported));
    shown = page->detailsPane()->text();
    EXPECT_FALSE(shown.contains(QStringLiteral("guessed")));
    EXPECT_TRUE(shown.contains(QStringLiteral("As imported, and as \"As Imported\" copies it:")))
        << shown.toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("Declare Function MyWindowProc")), 1);
    EXPECT_TRUE(page->detailsPane()->markedSpans().empty());
    form->setListIndex(page->copyList(), -1);
    EXPECT_TRUE(page->detailsPane()->text().isEmpty());
}

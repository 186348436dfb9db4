/*
 * Presses keys in the main window and checks that each press has the effect of the matching button
 * or command. The first test is a table: for each row the loop empties both lists, clears the
 * import flag, lets the row fill the lists and name the widget to focus, sends the key and runs
 * the row's check. The rows share one window and one database, so the row that ends the program
 * and closes the database has to stay last. The second test opens a window of its own to see where
 * the focus starts.
 */
#include "platform/ui/HelpViewer.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace {

class Keys : public MainWindowTest {
protected:
    // Two found items, the first selected.
    QWidget* foundItems(bool selected = true) {
        // The hits go straight into the list's model, so a row needs neither stored items nor a
        // search.
        page->foundHits().append(
            {Hit{1, QStringLiteral("Beep"), QStringLiteral("Kernel"),
                 QStringLiteral("Declare Function Beep Lib \"kernel32\" ()")},
             Hit{2, QStringLiteral("GetTickCount"), QStringLiteral("Kernel"),
                 QStringLiteral("Declare Function GetTickCount Lib \"k\" ()")}});
        // With false the list is filled but has no selection, the starting point for the rows on
        // Enter without a selection and on Tab.
        if (selected)
            form->setListIndex(page->foundList(), 0);
        // Runs after the fill and the selection, so that the buttons are set from the list as it
        // now stands.
        form->enableButtons();
        return page->foundList();
    }
    // Two copied items, the first selected.
    QWidget* copiedItems() {
        page->copiedHits().append({Hit{3, QStringLiteral("MAX_PATH"), QStringLiteral("Kernel"),
                                       QStringLiteral("Public Const MAX_PATH = 260")},
                                   Hit{4, QStringLiteral("RECT"), QStringLiteral("Kernel"),
                                       QStringLiteral("Type RECT\r\nEnd Type")}});
        form->setListIndex(page->copyList(), 0);
        return page->copyList();
    }
    HelpViewer* viewer() const {
        // Looks at the window's direct children only and gives null while there is no viewer among
        // them.
        return form->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
    }
};

TEST_F(Keys, EachKeyDoesWhatItsButtonOrCommandDoes) {
    const struct {
        const char* name;
        // Runs after the loop has emptied both lists, so a row finds only what it puts there
        // itself.
        std::function<QWidget*()> arrange; // gives the widget with the focus
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> check;
    } cases[] = {
        {"Enter in the found list adds the selection", [&] { return foundItems(); }, Qt::Key_Return,
         Qt::NoModifier,
         [&] {
             // Adding moves the hit: of two found items with one selected, one is copied and one
             // stays behind.
             EXPECT_EQ(page->copiedHits().rowCount(), 1);
             EXPECT_EQ(page->foundHits().rowCount(), 1);
         }},
        {"Enter of the keypad too", [&] { return foundItems(); }, Qt::Key_Enter, Qt::KeypadModifier,
         [&] {
             EXPECT_EQ(page->copiedHits().rowCount(), 1);
         }},
        {"Insert in the found list adds the selection", [&] { return foundItems(); },
         Qt::Key_Insert, Qt::NoModifier,
         [&] {
             EXPECT_EQ(page->copiedHits().rowCount(), 1);
         }},
        {"Enter without a selection adds nothing", [&] { return foundItems(false); },
         Qt::Key_Return, Qt::NoModifier,
         [&] {
             EXPECT_EQ(page->copiedHits().rowCount(), 0);
             EXPECT_EQ(page->foundHits().rowCount(), 2);
         }},
        {"Delete in the copy list removes the selection", [&] { return copiedItems(); },
         Qt::Key_Delete, Qt::NoModifier,
         [&] {
             EXPECT_EQ(page->copiedHits().rowCount(), 1);
         }},
        {"Delete in the found list removes nothing", [&] { return foundItems(); }, Qt::Key_Delete,
         Qt::NoModifier,
         [&] {
             EXPECT_EQ(page->foundHits().rowCount(), 2);
         }},
        {"F1 opens the help", [&] { return page->copyList(); }, Qt::Key_F1, Qt::NoModifier,
         [&] {
             // Stops this check before the pointer is used; a failed ASSERT leaves the lambda, not
             // the whole test.
             ASSERT_NE(viewer(), nullptr);
             EXPECT_TRUE(viewer()->isVisible());
             // Closed here so that the main window can become active again for the next row.
             viewer()->close();
         }},
        {"Ctrl+F goes to the search box, its text selected",
         [&] {
             // The text is set beforehand and the focus put in the copy list, so the key has to
             // move the focus and select the text.
             page->findBox()->setText(QStringLiteral("GetTick"));
             return copiedItems();
         },
         Qt::Key_F, Qt::ControlModifier,
         [&] {
             EXPECT_EQ(QApplication::focusWidget(), page->findBox());
             EXPECT_EQ(page->findBox()->selectedText(), QStringLiteral("GetTick"));
         }},
        {"Escape cancels an import", [&] { return page->findBox(); }, Qt::Key_Escape,
         Qt::NoModifier,
         [&] {
             // No import is running. The loop set the flag to false before the key, so true can
             // only come from this press.
             EXPECT_TRUE(context.cancelImport);
         }},
        {"F6 cancels an import", [&] { return page->foundList(); }, Qt::Key_F6, Qt::NoModifier,
         [&] {
             EXPECT_TRUE(context.cancelImport);
         }},
        {"Tab into the found list selects its first row, and Enter adds it",
         [&] {
             // Filled without a selection and left from the button before the list, so the
             // selection checked below comes from Tab itself.
             foundItems(false);
             return page->searchButton();
         },
         Qt::Key_Tab, Qt::NoModifier,
         [&] {
             ASSERT_EQ(QApplication::focusWidget(), page->foundList());
             EXPECT_EQ(page->foundList()->selectedRows(), std::vector<int>{0});
             EXPECT_TRUE(page->addButton()->isEnabled());
             QTest::keyClick(page->foundList(), Qt::Key_Return);
             EXPECT_EQ(page->copiedHits().rowCount(), 1);
         }},
        {"Shift+Tab into the copy list selects its current row",
         [&] {
             copiedItems();
             // Clear makes row 1 current but leaves nothing selected. The expected row 1 thus
             // differs from the first row, which an entry into a list without a current row would
             // take.
             page->copyList()->selectionModel()->setCurrentIndex(page->copiedHits().index(1, 0),
                                                                 QItemSelectionModel::Clear);
             // Remove is disabled without a selection: Shift+Tab passes it.
             return page->clearCopyButton();
         },
         Qt::Key_Backtab, Qt::ShiftModifier,
         [&] {
             ASSERT_EQ(QApplication::focusWidget(), page->copyList());
             EXPECT_EQ(page->copyList()->selectedRows(), std::vector<int>{1});
             EXPECT_TRUE(page->removeButton()->isEnabled());
         }},
        {"Ctrl+Q ends the program as Exit does", [&] { return page->findBox(); }, Qt::Key_Q,
         Qt::ControlModifier,
         [&] {
             // Later rows would find the database closed, which is why this one ends the table.
             EXPECT_EQ(programEnded, 1);
             EXPECT_FALSE(context.database().isOpen());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->foundHits().clear();
        page->copiedHits().clear();
        form->enableButtons();
        context.cancelImport = false;
        form->activateWindow();
        // Keyboard focus needs an active window; without this wait focusWidget() could still be
        // null below.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QWidget* focus = c.arrange();
        focus->setFocus();
        // Proves the starting point, since a key sent from the wrong widget would test something
        // else.
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, c.key, c.modifiers);
        c.check();
    }
    // Counts over all rows: no key may have opened a modal dialog or message.
    EXPECT_TRUE(modals.seen().empty());
}

TEST_F(Keys, TheFocusStartsInFindThis) {
    // As start-up shows the window: the typing goes to the search text.
    frmAPI fresh(context);
    fresh.Form_Load();
    fresh.show();
    fresh.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh));
    // Called once the window is shown and active, so that the focus it sets can be seen at once.
    fresh.LoadMe();
    EXPECT_EQ(QApplication::focusWidget(), MainWindowPage(fresh).findBox());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("GetTick"));
    EXPECT_EQ(MainWindowPage(fresh).findBox()->text(), QStringLiteral("GetTick"));
}

} // namespace

/*
 * Drives the way of an entry from the found list through the copy list into the text view, and
 * checks the order, ids, statements and button states along it. Adding moves rows out of the found
 * list, so a test that needs an item again must search again. The text view is rebuilt from the
 * copy list on a switch to it and appended to while it is in front; the list view leaves the text
 * alone. Several actions set the Export button by different rules, so the order of steps in the
 * tests matters. The last test checks the list model's row removal without a window.
 */
#include "database/Schema.h"
#include "platform/ui/Environment.h"
#include "search/SearchQuery.h"
#include "shell/HitListModel.h"
#include "shell/frmAPI.h"
#include "support/RawSqlite.h"
#include "support/SearchWindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
const QString kBeep = QStringLiteral(
    "Declare Function Beep Lib \"kernel32\" (ByVal dwFreq As Long, ByVal dwDuration As Long) As "
    "Long");
const QString kVersion = QStringLiteral("Declare Function GetVersion Lib \"kernel32\" () As Long");
// Breaks are a bare LF here because that is how the text box returns them, not the CR LF of the
// stored type.
const QString kRect = QStringLiteral("Type RECT\n    Left As Long\n    Top As Long\nEnd Type");
} // namespace

class CopyList : public DeclarationsWindowTest {
protected:
    // Every declaration: Beep, GetTickCount (twice), GetVersion, MessageBoxA.
    void findDeclarations() { search(QString()); }
    // Adds all hits without a selection. When nothing is found the button is disabled, and the
    // click then does nothing.
    void findAndAddAll(const QString& text) {
        search(text);
        page->addAllButton()->click();
    }
    void view(const char* name) { pick(page->viewBox(), QString::fromLatin1(name)); }

    QString copyText() const { return page->copyTextView()->toPlainText(); }
    // Holds the four states together so that one EXPECT_EQ checks them all; the order is Remove,
    // Clear, Copy, Export.
    struct Buttons {
        bool remove, clear, copy, exportButton;
        bool operator==(const Buttons& o) const {
            return remove == o.remove && clear == o.clear && copy == o.copy &&
                   exportButton == o.exportButton;
        }
    };
    Buttons copyButtons() const {
        return {page->removeButton()->isEnabled(), page->clearCopyButton()->isEnabled(),
                page->copyButton()->isEnabled(), page->exportButton()->isEnabled()};
    }
};

TEST_F(CopyList, AddMovesScatteredSelectionsInFoundListOrder) {
    findDeclarations();
    // Read before adding, because the rows that stay behind move up afterwards.
    const std::vector<int> ids = itemData(page->foundList());
    select(page->foundList(), {4, 0, 3}); // clicked in this order
    ASSERT_TRUE(page->addButton()->isEnabled());
    page->addButton()->click();
    EXPECT_EQ(page->copiedNames(),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetVersion"),
                           QStringLiteral("MessageBoxA")}));
    // Rows 4, 0 and 3 were clicked, yet they arrive as 0, 3, 4: the order of the found list
    // counts, not that of the clicks.
    EXPECT_EQ(itemData(page->copyList()), (std::vector<int>{ids[0], ids[3], ids[4]}));
    EXPECT_EQ(page->foundNames(),
              (QStringList{QStringLiteral("GetTickCount"), QStringLiteral("GetTickCount")}));
    // The two left over have the same name, so only their ids show that the right rows stayed.
    EXPECT_EQ(itemData(page->foundList()), (std::vector<int>{ids[1], ids[2]}));
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_TRUE(page->copyButton()->isEnabled());
    // The list view leaves the text alone.
    EXPECT_EQ(copyText(), QString());
}

TEST_F(CopyList, AddAllRightAfterASearchMovesEveryEntry) {
    findDeclarations();
    // Taken before the click, which empties the found list.
    const QStringList found = page->found();
    ASSERT_TRUE(page->addAllButton()->isEnabled());
    page->addAllButton()->click();
    EXPECT_EQ(entries(page->copyList()), found);
    EXPECT_EQ(page->foundList()->count(), 0);
    EXPECT_FALSE(page->clearFoundButton()->isEnabled());
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_FALSE(page->addAllButton()->isEnabled());
    // The count follows the list.
    EXPECT_EQ(page->foundFrame()->title(), QStringLiteral("0 Items &Found."));

    // With the found list empty, both do nothing at all.
    page->exportButton()->setEnabled(false);
    // Both buttons are disabled now and would swallow a click, so the handlers are called
    // directly. Export was switched off by hand as a marker: the copy list holds five entries, so
    // running the button rule would switch it on again.
    form->BtnAddAll_Click();
    form->btnAdd_Click();
    EXPECT_EQ(page->copyList()->count(), 5);
    EXPECT_FALSE(page->exportButton()->isEnabled());
}

// The lists read statements for the rows shown; Add All of far more rows
// than were ever shown still copies every statement.
TEST_F(CopyList, AddAllOfRowsNeverShownCopiesEveryStatement) {
    constexpr int count = 3000;
    addBulkConstants(kernel, count);
    pick(page->libraryBox(), QStringLiteral("Kernel"));
    pick(page->typeBox(), ApiType::Constants);
    search(QStringLiteral("BULK_"));
    ASSERT_EQ(page->foundList()->count(), count);
    page->addAllButton()->click();
    ASSERT_EQ(page->copyList()->count(), count);
    view(" As Text");
    // The text ends in a line break, whose empty last part must not count as a line.
    const QStringList lines = copyText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), count);
    // Samples rows 0, 997, 1994 and 2991, spread over the whole list; the number is padded to five
    // digits, so 997 reads BULK_00997.
    for (int i = 0; i < count; i += 997)
        EXPECT_EQ(lines[i],
                  QStringLiteral("Public Const BULK_%1 = 1").arg(i, 5, 10, QLatin1Char('0')));
    EXPECT_EQ(lines.last(), QStringLiteral("Public Const BULK_02999 = 1"));
    EXPECT_EQ(entries(page->copyList()).last(),
              QStringLiteral("BULK_02999\tKernel\tPublic Const BULK_02999 = 1"));
}

// Another program removes a library after the search: its entries stay,
// without statements, and selecting, adding and viewing them goes on.
TEST_F(CopyList, EntriesOfALibraryRemovedMeanwhileShowWithoutStatements) {
    findDeclarations();
    // Read from the names' column alone: the result lines hold statements.
    int gone = -1;
    for (int row = 0; row < page->foundHits().count(); ++row)
        if (page->foundHits().index(row, 0).data().toString() == QLatin1String("Beep"))
            gone = row;
    ASSERT_GE(gone, 0);
    // The test depends on this: a statement already read would be kept in the hit, and the
    // deletion below would not show.
    ASSERT_FALSE(page->foundHits().hitsAt({gone}).front().statementRead);
    // Deletes in the database file itself and without a reload, so the window still lists the rows
    // it found before.
    sqlOnFile(databasePath(), QStringLiteral("DELETE FROM APIStatements WHERE LibID = %1;"
                                             "DELETE FROM Libraries WHERE LibID = %1;")
                                  .arg(kernel));
    select(page->foundList(), {gone});
    // Asking for the hit reads its statement now, finds no row and gives an empty text instead of
    // failing.
    EXPECT_EQ(page->foundHits().hit(gone).statement, QString());
    EXPECT_EQ(page->foundList()->model()->index(gone, 0).data(Qt::ToolTipRole).toString(),
              QString());
    EXPECT_EQ(page->foundNames(),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetTickCount"), QStringLiteral("GetVersion"),
                           QStringLiteral("MessageBoxA")}));
    view(" As Text");
    page->addAllButton()->click();
    EXPECT_EQ(page->copyList()->count(), 5);
    // The entry of the other library keeps its statement.
    EXPECT_TRUE(copyText().contains(QStringLiteral("Lib \"winmm\"")));
    // The text is made of statements, not names, so an entry without one leaves no trace of its
    // name.
    EXPECT_FALSE(copyText().contains(QStringLiteral("Beep")));
}

TEST_F(CopyList, TheSameItemAddedTwiceStandsTwice) {
    findAndAddAll(QStringLiteral("Beep"));
    // The first Add All took the entry out of the found list; the new search lists it again even
    // though the copy list holds it, and adding does not look for duplicates.
    findAndAddAll(QStringLiteral("Beep"));
    ASSERT_EQ(page->copyList()->count(), 2);
    EXPECT_EQ(entries(page->copyList())[0], entries(page->copyList())[1]);
    EXPECT_EQ(itemData(page->copyList())[0], itemData(page->copyList())[1]);
}

TEST_F(CopyList, AddInTheTextViewAppendsEachStatementAfterALineBreak) {
    view(" As Text");
    EXPECT_EQ(copyText(), QString());
    findAndAddAll(QStringLiteral("Beep"));
    // Appending puts the break before the statement, even when the text was empty.
    EXPECT_EQ(copyText(), QLatin1Char('\n') + kBeep);
    EXPECT_EQ(page->copiedNames(), QStringList{QStringLiteral("Beep")});
    EXPECT_FALSE(page->removeButton()->isEnabled());

    // After a switch the rebuilt text ends in a line break: an empty line
    // separates the next statement.
    view(" As List");
    view(" As Text");
    EXPECT_EQ(copyText(), kBeep + QLatin1Char('\n'));
    findAndAddAll(QStringLiteral("GetVersion"));
    // The rebuilt text's closing break and the one put before the appended statement meet here,
    // hence the two breaks.
    EXPECT_EQ(copyText(), kBeep + QStringLiteral("\n\n") + kVersion);

    // A tab inside a name moves no column: the statement is the hit's own.
    page->foundHits().append({Hit{99, QStringLiteral("two\tparts"), QStringLiteral("Lib\tX"),
                                  QStringLiteral("Declare Sub T Lib \"t\" ()")}});
    form->BtnAddAll_Click();
    // The tab in the name is shown as a space, because tabs separate the columns of an entry.
    EXPECT_EQ(page->copiedNames(),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetVersion"),
                           QStringLiteral("two parts")}));
    // Just one break this time, as the text before ended in GetVersion's statement and not in a
    // break.
    EXPECT_EQ(copyText(), kBeep + QStringLiteral("\n\n") + kVersion +
                              QStringLiteral("\nDeclare Sub T Lib \"t\" ()"));
}

TEST_F(CopyList, SwitchingToTheTextViewRebuildsTheText) {
    findAndAddAll(QStringLiteral("Beep"));
    findAndAddAll(QStringLiteral("GetVersion"));
    pick(page->typeBox(), ApiType::Types);
    findAndAddAll(QStringLiteral("RECT"));
    // Selects an entry to enable Remove, so that finding it disabled below is the work of the view
    // switch.
    form->setListIndex(page->copyList(), 0);
    ASSERT_TRUE(page->removeButton()->isEnabled());

    view(" As Text");
    EXPECT_TRUE(form->textViewInFront());
    // Each statement is followed by a break, the last one too, in the order of adding: RECT came
    // last and stands last.
    const QString rebuilt = kBeep + u'\n' + kVersion + u'\n' + kRect + u'\n';
    // One statement per line: the type's CR LF become the text box's breaks.
    EXPECT_EQ(copyText(), rebuilt);
    EXPECT_TRUE(page->copyList()->selectedRows().empty());
    EXPECT_FALSE(page->removeButton()->isEnabled());
    EXPECT_TRUE(page->exportButton()->isEnabled());
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    // The wait cursor must be gone once the text is built.
    EXPECT_FALSE(IsHourglass());

    // Edits go when the text is rebuilt; the list view keeps the text.
    page->copyTextView()->setPlainText(QStringLiteral("edited"));
    view(" As List");
    EXPECT_FALSE(form->textViewInFront());
    EXPECT_EQ(copyText(), QStringLiteral("edited"));
    view(" As Text");
    EXPECT_EQ(copyText(), rebuilt);
}

TEST_F(CopyList, TextViewOfAnEmptyListAndTypedText) {
    page->copyTextView()->setPlainText(QStringLiteral("old"));
    view(" As Text");
    // The switch rebuilds from the empty copy list, so the old text goes as well.
    EXPECT_EQ(copyText(), QString());
    EXPECT_FALSE(page->exportButton()->isEnabled());

    // Typed text enables Export alone; the next button rule takes it back.
    page->copyTextView()->insertPlainText(QStringLiteral("Private x As Long"));
    EXPECT_TRUE(page->exportButton()->isEnabled());
    EXPECT_FALSE(page->copyButton()->isEnabled());
    // Blanks alone count as no text.
    page->copyTextView()->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(page->exportButton()->isEnabled());
    page->copyTextView()->setPlainText(QStringLiteral("x"));
    // The text "x" has just enabled Export, but a click in the list runs the button rule, where
    // Export follows Copy, and Copy is off for an empty list.
    form->lstCopy_Click();
    EXPECT_FALSE(page->exportButton()->isEnabled());
}

TEST_F(CopyList, ClearInEitherViewEmptiesListAndText) {
    for (const char* name : {" As List", " As Text"}) {
        SCOPED_TRACE(name);
        view(name);
        // All five declarations contain an "e", so this fills the copy list.
        findAndAddAll(QStringLiteral("e"));
        // Gives the text box content in the list view too, where adding writes none; otherwise
        // clearing it would prove nothing there.
        page->copyTextView()->appendPlainText(QStringLiteral("more"));
        page->clearCopyButton()->click();
        EXPECT_EQ(page->copyList()->count(), 0);
        EXPECT_EQ(copyText(), QString());
        EXPECT_EQ(copyButtons(), (Buttons{false, false, false, false}));
    }
}

TEST_F(CopyList, RemoveTakesOutTheSelectedEntryOnly) {
    findAndAddAll(QStringLiteral("e"));
    page->copyTextView()->setPlainText(QStringLiteral("kept"));
    page->removeButton()->click(); // nothing selected: nothing removed
    EXPECT_EQ(page->copyList()->count(), 5);

    form->setListIndex(page->copyList(), 1);
    page->removeButton()->click();
    // Row 1 was the first of the two GetTickCount entries; the other one stays, so removal goes by
    // row and not by name.
    EXPECT_EQ(page->copiedNames(),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetVersion"), QStringLiteral("MessageBoxA")}));
    EXPECT_EQ(copyText(), QStringLiteral("kept"));
    // Remove is off because the selection went with the row; the other three stay on while entries
    // remain.
    EXPECT_EQ(copyButtons(), (Buttons{false, true, true, true}));
}

TEST_F(CopyList, ExportButtonFollowsItsLatestWriter) {
    findAndAddAll(QStringLiteral("Beep"));
    // The button rule: Export follows Copy.
    EXPECT_TRUE(page->exportButton()->isEnabled());
    // The end of the view switch: the text decides, and it is empty.
    view(" As List");
    // Copy looks at the list, which holds Beep, while Export now looks at the text, so the two
    // differ.
    EXPECT_TRUE(page->copyButton()->isEnabled());
    EXPECT_FALSE(page->exportButton()->isEnabled());
    // The text's Change.
    page->copyTextView()->setPlainText(QStringLiteral("x"));
    EXPECT_TRUE(page->exportButton()->isEnabled());
    // The reload disables it last.
    reload();
    EXPECT_FALSE(page->exportButton()->isEnabled());
    // The reload keeps the copy list, which is why the button rule below can enable Export again.
    EXPECT_EQ(page->copyList()->count(), 1);
    form->lstCopy_Click();
    EXPECT_TRUE(page->exportButton()->isEnabled());
}

TEST(HitList, RemovingRowsKeepsTheOthersInOrder) {
    // The first case removes rows 0, 3, 6 and 9 of ten and keeps 1, 2, 4, 5, 7 and 8; the second
    // takes 2500 separate rows out of a long list; the third removes all rows, so both lists end
    // up empty.
    const struct {
        int count;
        int step; // every step-th row goes
    } cases[] = {{10, 3}, {5000, 2}, {5000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        HitListModel model;
        std::vector<Hit> hits;
        std::vector<int> rows, kept;
        for (int i = 0; i < c.count; ++i) {
            // Id and name carry the same number, so that a row whose text and id came apart would
            // be noticed below.
            hits.push_back({i, QString::number(i), QStringLiteral("L"), QStringLiteral("S")});
            (i % c.step == 0 ? rows : kept).push_back(i);
        }
        model.append(std::move(hits));
        model.removeRowsAt(rows);
        std::vector<int> left;
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex index = model.index(i, 0);
            // The row's text begins with the name, up to the first tab, and must still match the
            // id of the same row.
            EXPECT_EQ(index.data().toString().section(u'\t', 0, 0),
                      QString::number(index.data(Qt::UserRole).toInt()));
            left.push_back(index.data(Qt::UserRole).toInt());
        }
        // Compares order as well as content: the rows that stay keep their sequence.
        EXPECT_EQ(left, kept);
    }
}

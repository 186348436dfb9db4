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
const QString kRect = QStringLiteral("Type RECT\n    Left As Long\n    Top As Long\nEnd Type");
} // namespace

class CopyList : public DeclarationsWindowTest {
protected:
    // Every declaration: Beep, GetTickCount (twice), GetVersion, MessageBoxA.
    void findDeclarations() { search(QString()); }
    void findAndAddAll(const QString& text) {
        search(text);
        form->BtnAddAll->click();
    }
    void view(const char* name) { pick(form->cboView, QString::fromLatin1(name)); }

    QString copyText() const { return form->txtCopy->toPlainText(); }
    struct Buttons {
        bool remove, clear, copy, exportButton;
        bool operator==(const Buttons& o) const {
            return remove == o.remove && clear == o.clear && copy == o.copy &&
                   exportButton == o.exportButton;
        }
    };
    Buttons copyButtons() const {
        return {form->btnRemove->isEnabled(), form->btnClearCopy->isEnabled(),
                form->btnCopy->isEnabled(), form->btnExport->isEnabled()};
    }
};

TEST_F(CopyList, AddMovesScatteredSelectionsInFoundListOrder) {
    findDeclarations();
    const std::vector<int> ids = itemData(form->lstFind);
    select(form->lstFind, {4, 0, 3}); // clicked in this order
    ASSERT_TRUE(form->btnAdd->isEnabled());
    form->btnAdd->click();
    EXPECT_EQ(names(form->lstCopy),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetVersion"),
                           QStringLiteral("MessageBoxA")}));
    EXPECT_EQ(itemData(form->lstCopy), (std::vector<int>{ids[0], ids[3], ids[4]}));
    EXPECT_EQ(names(form->lstFind),
              (QStringList{QStringLiteral("GetTickCount"), QStringLiteral("GetTickCount")}));
    EXPECT_EQ(itemData(form->lstFind), (std::vector<int>{ids[1], ids[2]}));
    EXPECT_FALSE(form->btnAdd->isEnabled());
    EXPECT_TRUE(form->btnCopy->isEnabled());
    // The list view leaves the text alone.
    EXPECT_EQ(copyText(), QString());
}

TEST_F(CopyList, AddAllRightAfterASearchMovesEveryEntry) {
    findDeclarations();
    const QStringList found = entries(form->lstFind);
    ASSERT_TRUE(form->BtnAddAll->isEnabled());
    form->BtnAddAll->click();
    EXPECT_EQ(entries(form->lstCopy), found);
    EXPECT_EQ(form->lstFind->count(), 0);
    EXPECT_FALSE(form->btnClearFind->isEnabled());
    EXPECT_FALSE(form->btnAdd->isEnabled());
    EXPECT_FALSE(form->BtnAddAll->isEnabled());
    // The count follows the list.
    EXPECT_EQ(form->fra[1]->title(), QStringLiteral("0 Items &Found."));

    // With the found list empty, both do nothing at all.
    form->btnExport->setEnabled(false);
    form->BtnAddAll_Click();
    form->btnAdd_Click();
    EXPECT_EQ(form->lstCopy->count(), 5);
    EXPECT_FALSE(form->btnExport->isEnabled());
}

// The lists read statements for the rows shown; Add All of far more rows
// than were ever shown still copies every statement.
TEST_F(CopyList, AddAllOfRowsNeverShownCopiesEveryStatement) {
    constexpr int count = 3000;
    addBulkConstants(kernel, count);
    pick(form->cboLibrary, QStringLiteral("Kernel"));
    pick(form->cboTypes, ApiType::Constants);
    search(QStringLiteral("BULK_"));
    ASSERT_EQ(form->lstFind->count(), count);
    form->BtnAddAll->click();
    ASSERT_EQ(form->lstCopy->count(), count);
    view(" As Text");
    const QStringList lines = copyText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), count);
    for (int i = 0; i < count; i += 997)
        EXPECT_EQ(lines[i],
                  QStringLiteral("Public Const BULK_%1 = 1").arg(i, 5, 10, QLatin1Char('0')));
    EXPECT_EQ(lines.last(), QStringLiteral("Public Const BULK_02999 = 1"));
    EXPECT_EQ(entries(form->lstCopy).last(),
              QStringLiteral("BULK_02999\tKernel\tPublic Const BULK_02999 = 1"));
}

// Another program removes a library after the search: its entries stay,
// without statements, and selecting, adding and viewing them goes on.
TEST_F(CopyList, EntriesOfALibraryRemovedMeanwhileShowWithoutStatements) {
    findDeclarations();
    // Read from the names' column alone: the result lines hold statements.
    int gone = -1;
    for (int row = 0; row < form->findModel.count(); ++row)
        if (form->findModel.index(row, 0).data().toString() == QLatin1String("Beep"))
            gone = row;
    ASSERT_GE(gone, 0);
    ASSERT_FALSE(form->findModel.hitsAt({gone}).front().statementRead);
    sqlOnFile(databasePath(), QStringLiteral("DELETE FROM APIStatements WHERE LibID = %1;"
                                             "DELETE FROM Libraries WHERE LibID = %1;")
                                  .arg(kernel));
    select(form->lstFind, {gone});
    EXPECT_EQ(form->findModel.hit(gone).statement, QString());
    EXPECT_EQ(form->lstFind->model()->index(gone, 0).data(Qt::ToolTipRole).toString(), QString());
    EXPECT_EQ(names(form->lstFind),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetTickCount"), QStringLiteral("GetVersion"),
                           QStringLiteral("MessageBoxA")}));
    view(" As Text");
    form->BtnAddAll->click();
    EXPECT_EQ(form->lstCopy->count(), 5);
    // The entry of the other library keeps its statement.
    EXPECT_TRUE(copyText().contains(QStringLiteral("Lib \"winmm\"")));
    EXPECT_FALSE(copyText().contains(QStringLiteral("Beep")));
}

TEST_F(CopyList, TheSameItemAddedTwiceStandsTwice) {
    findAndAddAll(QStringLiteral("Beep"));
    findAndAddAll(QStringLiteral("Beep"));
    ASSERT_EQ(form->lstCopy->count(), 2);
    EXPECT_EQ(entries(form->lstCopy)[0], entries(form->lstCopy)[1]);
    EXPECT_EQ(itemData(form->lstCopy)[0], itemData(form->lstCopy)[1]);
}

TEST_F(CopyList, AddInTheTextViewAppendsEachStatementAfterALineBreak) {
    view(" As Text");
    EXPECT_EQ(copyText(), QString());
    findAndAddAll(QStringLiteral("Beep"));
    EXPECT_EQ(copyText(), QLatin1Char('\n') + kBeep);
    EXPECT_EQ(names(form->lstCopy), QStringList{QStringLiteral("Beep")});
    EXPECT_FALSE(form->btnRemove->isEnabled());

    // After a switch the rebuilt text ends in a line break: an empty line
    // separates the next statement.
    view(" As List");
    view(" As Text");
    EXPECT_EQ(copyText(), kBeep + QLatin1Char('\n'));
    findAndAddAll(QStringLiteral("GetVersion"));
    EXPECT_EQ(copyText(), kBeep + QStringLiteral("\n\n") + kVersion);

    // A tab inside a name moves no column: the statement is the hit's own.
    form->findModel.append({Hit{99, QStringLiteral("two\tparts"), QStringLiteral("Lib\tX"),
                                QStringLiteral("Declare Sub T Lib \"t\" ()")}});
    form->BtnAddAll_Click();
    EXPECT_EQ(names(form->lstCopy),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetVersion"),
                           QStringLiteral("two parts")}));
    EXPECT_EQ(copyText(), kBeep + QStringLiteral("\n\n") + kVersion +
                              QStringLiteral("\nDeclare Sub T Lib \"t\" ()"));
}

TEST_F(CopyList, SwitchingToTheTextViewRebuildsTheText) {
    findAndAddAll(QStringLiteral("Beep"));
    findAndAddAll(QStringLiteral("GetVersion"));
    pick(form->cboTypes, ApiType::Types);
    findAndAddAll(QStringLiteral("RECT"));
    form->setListIndex(form->lstCopy, 0);
    ASSERT_TRUE(form->btnRemove->isEnabled());

    view(" As Text");
    EXPECT_TRUE(form->textViewInFront());
    const QString rebuilt = kBeep + u'\n' + kVersion + u'\n' + kRect + u'\n';
    // One statement per line: the type's CR LF become the text box's breaks.
    EXPECT_EQ(copyText(), rebuilt);
    EXPECT_TRUE(form->lstCopy->selectedRows().empty());
    EXPECT_FALSE(form->btnRemove->isEnabled());
    EXPECT_TRUE(form->btnExport->isEnabled());
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());

    // Edits go when the text is rebuilt; the list view keeps the text.
    form->txtCopy->setPlainText(QStringLiteral("edited"));
    view(" As List");
    EXPECT_FALSE(form->textViewInFront());
    EXPECT_EQ(copyText(), QStringLiteral("edited"));
    view(" As Text");
    EXPECT_EQ(copyText(), rebuilt);
}

TEST_F(CopyList, TextViewOfAnEmptyListAndTypedText) {
    form->txtCopy->setPlainText(QStringLiteral("old"));
    view(" As Text");
    EXPECT_EQ(copyText(), QString());
    EXPECT_FALSE(form->btnExport->isEnabled());

    // Typed text enables Export alone; the next button rule takes it back.
    form->txtCopy->insertPlainText(QStringLiteral("Private x As Long"));
    EXPECT_TRUE(form->btnExport->isEnabled());
    EXPECT_FALSE(form->btnCopy->isEnabled());
    form->txtCopy->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(form->btnExport->isEnabled());
    form->txtCopy->setPlainText(QStringLiteral("x"));
    form->lstCopy_Click();
    EXPECT_FALSE(form->btnExport->isEnabled());
}

TEST_F(CopyList, ClearInEitherViewEmptiesListAndText) {
    for (const char* name : {" As List", " As Text"}) {
        SCOPED_TRACE(name);
        view(name);
        findAndAddAll(QStringLiteral("e"));
        form->txtCopy->appendPlainText(QStringLiteral("more"));
        form->btnClearCopy->click();
        EXPECT_EQ(form->lstCopy->count(), 0);
        EXPECT_EQ(copyText(), QString());
        EXPECT_EQ(copyButtons(), (Buttons{false, false, false, false}));
    }
}

TEST_F(CopyList, RemoveTakesOutTheSelectedEntryOnly) {
    findAndAddAll(QStringLiteral("e"));
    form->txtCopy->setPlainText(QStringLiteral("kept"));
    form->btnRemove->click(); // nothing selected: nothing removed
    EXPECT_EQ(form->lstCopy->count(), 5);

    form->setListIndex(form->lstCopy, 1);
    form->btnRemove->click();
    EXPECT_EQ(names(form->lstCopy),
              (QStringList{QStringLiteral("Beep"), QStringLiteral("GetTickCount"),
                           QStringLiteral("GetVersion"), QStringLiteral("MessageBoxA")}));
    EXPECT_EQ(copyText(), QStringLiteral("kept"));
    EXPECT_EQ(copyButtons(), (Buttons{false, true, true, true}));
}

TEST_F(CopyList, ExportButtonFollowsItsLatestWriter) {
    findAndAddAll(QStringLiteral("Beep"));
    // The button rule: Export follows Copy.
    EXPECT_TRUE(form->btnExport->isEnabled());
    // The end of the view switch: the text decides, and it is empty.
    view(" As List");
    EXPECT_TRUE(form->btnCopy->isEnabled());
    EXPECT_FALSE(form->btnExport->isEnabled());
    // The text's Change.
    form->txtCopy->setPlainText(QStringLiteral("x"));
    EXPECT_TRUE(form->btnExport->isEnabled());
    // The reload disables it last.
    reload();
    EXPECT_FALSE(form->btnExport->isEnabled());
    EXPECT_EQ(form->lstCopy->count(), 1);
    form->lstCopy_Click();
    EXPECT_TRUE(form->btnExport->isEnabled());
}

TEST(HitList, RemovingRowsKeepsTheOthersInOrder) {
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
            hits.push_back({i, QString::number(i), QStringLiteral("L"), QStringLiteral("S")});
            (i % c.step == 0 ? rows : kept).push_back(i);
        }
        model.append(std::move(hits));
        model.removeRowsAt(rows);
        std::vector<int> left;
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex index = model.index(i, 0);
            EXPECT_EQ(index.data().toString().section(u'\t', 0, 0),
                      QString::number(index.data(Qt::UserRole).toInt()));
            left.push_back(index.data(Qt::UserRole).toInt());
        }
        EXPECT_EQ(left, kept);
    }
}

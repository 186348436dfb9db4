/*
 * Drives the search window's copy list through the Copy and Export buttons and compares the
 * clipboard and the written file with the stored statements, down to line ends. The fixture adds
 * known statements, gathers them by search, and answers the save dialog and messages from a
 * script, which has to be prepared before the click that opens them. Export builds its text from
 * the list, not from edits in the text view, and wraps it in a fixed header and footer. Cancelled
 * and failed exports must leave files alone and the window ready again.
 */
#include "database/Schema.h"
#include "platform/ui/Environment.h"
#include "search/CopyText.h"
#include "shell/frmAPI.h"
#include "support/SearchWindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Byte arrays with their CR LF written out, because the exported files are compared byte for byte.
const QByteArray kBeep = "Declare Function Beep Lib \"kernel32\" (ByVal dwFreq As Long, ByVal "
                         "dwDuration As Long) As Long";
const QByteArray kRect = "Type RECT\r\n    Left As Long\r\n    Top As Long\r\nEnd Type";
// Tabs in the code and in its comment show that a statement is never cut or split at a tab.
const QByteArray kTabbed = "Public Const TABBED = 1\t' a\tnote";
// Three line ends here and three in the footer, whose first one leaves an empty line after the
// statements. The line counts in the tests rest on this.
const QByteArray kHeader = "Option Explicit\r\n'BAS Module Generater by Tramsel.\r\n'\r\n";
const QByteArray kFooter = "\r\n'\r\n'END of Code Generater by Tramsel.\r\n";
} // namespace

class ClipboardAndExport : public SearchWindowTest {
protected:
    void SetUp() override {
        // The base class comes first: the steps below need its window and database. The libraries
        // are added before reload(), and the boxes are picked from after it.
        SearchWindowTest::SetUp();
        addTwoLibraries();
        addLibrary(
            QStringLiteral("Tabs"),
            {{QStringLiteral("TABBED"), QString::fromLatin1(kTabbed), ApiType::Constants, {}}});
        reload();
        // The text has to equal the box's entry letter for letter.
        pick(page->libraryBox(), QStringLiteral("All Libaries"));
        // The texts compared are the statements as stored.
        pick(page->codeBox(), codeForText(CodeFor::AsImported));
    }

    // Beep, then the type RECT, then the constant with tabs.
    void collect() {
        // The order of the three searches is the order in the list, and so in every text the tests
        // expect.
        pick(page->typeBox(), ApiType::Declares);
        search(QStringLiteral("Beep"));
        page->addAllButton()->click();
        pick(page->typeBox(), ApiType::Types);
        search(QStringLiteral("RECT"));
        page->addAllButton()->click();
        pick(page->typeBox(), ApiType::Constants);
        search(QStringLiteral("TABBED"));
        page->addAllButton()->click();
        // Each search must hit exactly one entry. A fatal failure here leaves only this helper;
        // the calling test goes on.
        ASSERT_EQ(page->copyList()->count(), 3);
    }

    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    QString target() const { return path(QStringLiteral("module.bas")); }
    void exportTo(const QString& file) {
        // The answer is queued first because the click opens the dialog at once.
        modals.answerFile(file);
        page->exportButton()->click();
    }
    // Used after success, cancel and failure alike: none of them may leave a busy status or the
    // wait cursor behind.
    void expectIdle() {
        EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
        EXPECT_FALSE(IsHourglass());
    }
};

TEST_F(ClipboardAndExport, CopyInTheListViewPutsTheStatementsExactly) {
    collect();
    page->copyButton()->click();
    // Every statement is followed by CR LF, the last one too.
    EXPECT_EQ(clipboard(), QString::fromLatin1(kBeep + "\r\n" + kRect + "\r\n" + kTabbed + "\r\n"));
    EXPECT_TRUE(modals.seen().empty());
    EXPECT_TRUE(page->copyButton()->isEnabled());
    // Copying does not use up the list; it can be copied again.
    EXPECT_EQ(page->copyList()->count(), 3);
}

TEST_F(ClipboardAndExport, CopyInTheTextViewTakesTheEditedTextWithCrLf) {
    collect();
    pick(page->viewBox(), QStringLiteral(" As Text"));
    // The text already ends in a line break, and appending starts another paragraph. The note
    // therefore follows an empty line, and the copy holds two CR LF before it and none after.
    page->copyTextView()->appendPlainText(QStringLiteral("' my note"));
    page->copyButton()->click();
    EXPECT_EQ(clipboard(),
              QString::fromLatin1(kBeep + "\r\n" + kRect + "\r\n" + kTabbed + "\r\n\r\n' my note"));

    // Export in the same state writes the rebuilt text and shows it again.
    exportTo(target());
    EXPECT_EQ(readFile(target()),
              kHeader + kBeep + "\r\n" + kRect + "\r\n" + kTabbed + "\r\n" + kFooter);
    EXPECT_EQ(page->copyTextView()->toPlainText(),
              textBoxText(QString::fromLatin1(kBeep + "\r\n" + kRect + "\r\n" + kTabbed + "\r\n")));
}

TEST_F(ClipboardAndExport, ExportOfOneEntryWritesSevenLines) {
    pick(page->typeBox(), ApiType::Declares);
    search(QStringLiteral("Beep"));
    page->addAllButton()->click();
    // Selected only so that the checks at the end can show the export clearing the selection and
    // disabling Remove.
    form->setListIndex(page->copyList(), 0);
    exportTo(target());

    // The save dialog, then the success message; the indexes below rely on both being there.
    ASSERT_EQ(modals.seen().size(), 2u);
    const SeenModal& dialog = modals.seen()[0];
    EXPECT_EQ(dialog.kind, ModalRequest::Kind::SaveFile);
    EXPECT_EQ(dialog.filter,
              QStringLiteral("BAS Modules(*.bas)|*.bas|Text (*.txt)|*.txt|All files (*)|*"));
    // Filters count from 1, so this is the BAS one.
    EXPECT_EQ(dialog.filterIndex, 1);
    EXPECT_TRUE(dialog.cancelError);
    EXPECT_EQ(dialog.flags, 8198);
    EXPECT_EQ(dialog.dialogTitle, QStringLiteral("Select FileName To Export the text to:"));
    EXPECT_EQ(dialog.fileName, QString());
    EXPECT_EQ(modals.seen()[1].text, QStringLiteral("File export successfull."));
    EXPECT_EQ(modals.seen()[1].style, vb::vbInformation);

    const QByteArray file = readFile(target());
    EXPECT_EQ(file, kHeader + kBeep + "\r\n" + kFooter);
    // Three from the header, one after the statement, three from the footer.
    EXPECT_EQ(file.count("\r\n"), 7);
    // The text view shows the statements alone, without header and footer, and with the text box's
    // plain line feeds.
    EXPECT_EQ(page->copyTextView()->toPlainText(), QString::fromLatin1(kBeep + "\n"));
    EXPECT_TRUE(page->copyList()->selectedRows().empty());
    EXPECT_FALSE(page->removeButton()->isEnabled());
    expectIdle();
}

TEST_F(ClipboardAndExport, ANameWithoutExtensionTakesTheChosenFilters) {
    collect();
    const struct {
        // Only a name without an extension is completed. Any ending counts as one, so
        // "dotted.name" stays, and "kept.cls" stays although the text filter is chosen. "any"
        // under the all-files filter still gets .bas.
        const char* typed;
        int filterIndex; // 0: the one offered, BAS modules
        const char* written;
    } cases[] = {
        {"plain", 0, "plain.bas"},   {"text", 2, "text.txt"},     {"any", 3, "any.bas"},
        {"kept.txt", 0, "kept.txt"}, {"kept.cls", 2, "kept.cls"}, {"dotted.name", 1, "dotted.name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        modals.answerFile(path(QString::fromLatin1(c.typed)), c.filterIndex);
        modals.answerMessage(vb::vbOK);
        page->exportButton()->click();
        EXPECT_TRUE(QFile::exists(path(QString::fromLatin1(c.written))));
        // The dialog object holds the completed name, not the one typed.
        EXPECT_EQ(page->fileDialog().FileName, path(QString::fromLatin1(c.written)));
    }
    // The completed name replaces the typed one; no second file is written under the bare name.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("plain"))));
    // The real dialog lists the same three filters.
    EXPECT_EQ(page->fileDialog().nameFilters(),
              (QStringList{QStringLiteral("BAS Modules (*.bas)"), QStringLiteral("Text (*.txt)"),
                           QStringLiteral("All files (*)")}));
}

TEST_F(ClipboardAndExport, ExportOfAnEmptyListWritesSixLines) {
    pick(page->viewBox(), QStringLiteral(" As Text"));
    // Typing into the view is enough to enable Export although the list is empty. The typed words
    // are not exported, and the view ends up empty, rebuilt from no entries.
    page->copyTextView()->insertPlainText(QStringLiteral("typed"));
    ASSERT_TRUE(page->exportButton()->isEnabled());
    exportTo(target());
    // Header and footer meet directly, three line ends each, which makes six.
    EXPECT_EQ(readFile(target()), kHeader + kFooter);
    EXPECT_EQ(readFile(target()).count("\r\n"), 6);
    EXPECT_EQ(page->copyTextView()->toPlainText(), QString());
}

TEST_F(ClipboardAndExport, CancelledExportStillRebuildsTheText) {
    collect();
    pick(page->viewBox(), QStringLiteral(" As Text"));
    page->copyTextView()->setPlainText(QStringLiteral("edited"));
    modals.cancelFile();
    page->exportButton()->click();
    // Just the dialog: cancelling brings no message.
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].kind, ModalRequest::Kind::SaveFile);
    EXPECT_TRUE(
        QDir(folder()).entryList({QStringLiteral("*.bas"), QStringLiteral("*.txt")}).isEmpty());
    // The edit is gone even though nothing was saved.
    EXPECT_EQ(page->copyTextView()->toPlainText(),
              textBoxText(QString::fromLatin1(kBeep + "\r\n" + kRect + "\r\n" + kTabbed + "\r\n")));
    expectIdle();
}

TEST_F(ClipboardAndExport, ExportReplacesAnExistingFile) {
    // Much longer than the export, so any old bytes left behind the new text would show in the
    // comparison.
    writeFile(QStringLiteral("module.bas"), QByteArray(5000, 'x'));
    collect();
    exportTo(target());
    EXPECT_EQ(readFile(target()),
              kHeader + kBeep + "\r\n" + kRect + "\r\n" + kTabbed + "\r\n" + kFooter);
}

TEST_F(ClipboardAndExport, FailedExportShowsOneMessageAndCleansUp) {
    collect();
    exportTo(path(QStringLiteral("vanished/module.bas")));
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.contains(QLatin1String("module.bas")));
    EXPECT_EQ(modals.messages()[0].style, vb::vbInformation);
    // The missing folder is not created on the way.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("vanished"))));
    expectIdle();
}

TEST_F(ClipboardAndExport, FailedExportLeavesAnExistingFileAsItWas) {
    // A name so long that no temporary file beside it can be made.
    const QString name = QString(248, QLatin1Char('m')) + QStringLiteral(".bas");
    // 248 letters and ".bas" make 252 characters, within the 255 that common file systems allow,
    // so this file can be made while a name a few characters longer cannot.
    const QString existing = writeFile(name, "old content\r\n");
    collect();
    exportTo(existing);
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_NE(modals.messages()[0].text, QStringLiteral("File export successfull."));
    // The old content survives because the target is not touched before the new text is complete
    // elsewhere.
    EXPECT_EQ(readFile(existing), QByteArray("old content\r\n"));
    expectIdle();
}

TEST(CopyTexts, EachHitGivesItsStatement) {
    // No hits give an empty text, not a lone line end.
    EXPECT_EQ(buildCopyText({}), QString());
    // Tabs anywhere in a hit stay where they are; only the statement counts.
    const std::vector<Hit> hits = {
        {1, QStringLiteral("Name"), QStringLiteral("Lib"), QStringLiteral("Declare x")},
        {2, QStringLiteral("Na\tme"), QStringLiteral("L\tib"), QStringLiteral("A\tB")},
        {3, QStringLiteral("Empty"), QStringLiteral("Lib"), QString()},
    };
    // The third hit has an empty statement and still adds its CR LF, hence the two in a row at the
    // end.
    EXPECT_EQ(buildCopyText(hits), QStringLiteral("Declare x\r\nA\tB\r\n\r\n"));
    // Line ends in the text box become CR LF in the file.
    EXPECT_EQ(moduleFileText(QStringLiteral("a\nb\n")),
              QString::fromLatin1(kHeader + "a\r\nb\r\n" + kFooter));
}

TEST_F(ClipboardAndExport, SaveDialogStartsWhereTheLastExportWent) {
    // Made beforehand, as an export into a missing folder fails.
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("out")));
    const QString first = path(QStringLiteral("out/first.bas"));
    collect();
    exportTo(first);
    ASSERT_TRUE(QFileInfo::exists(first));

    // Cleared so that the first entry seen is the second export's dialog. Cancelling is enough, as
    // only the folder it starts in matters.
    modals.clearSeen();
    modals.cancelFile();
    page->exportButton()->click();
    ASSERT_FALSE(modals.seen().empty());
    EXPECT_EQ(modals.seen()[0].kind, ModalRequest::Kind::SaveFile);
    EXPECT_EQ(modals.seen()[0].initDir, path(QStringLiteral("out")));
}

TEST_F(ClipboardAndExport, ExportNeverWritesOntoTheDatabase) {
    collect();
    const QByteArray before = readFile(databasePath());
    // The second name is that of the write-ahead log SQLite keeps beside an open database, which
    // is refused as well.
    for (const QString& target : {databasePath(), databasePath() + QStringLiteral("-wal")}) {
        SCOPED_TRACE(target.toStdString());
        modals.answerFile(target);
        modals.answerMessage(vb::vbOK);
        page->exportButton()->click();
        ASSERT_FALSE(modals.messages().empty());
        // Messages add up over the loop, so the last one is read. Only its start is compared,
        // since the reason after the colon is left open.
        EXPECT_TRUE(modals.messages().back().text.startsWith(
            QStringLiteral("Could not write the file '%1': ")
                .arg(QDir::toNativeSeparators(target))))
            << modals.messages().back().text.toStdString();
        expectIdle();
    }
    EXPECT_EQ(readFile(databasePath()), before);
    // The database still answers.
    pick(page->typeBox(), ApiType::Declares);
    // A search has to go through the open database, so a hit shows that the refused exports did
    // not disturb it.
    search(QStringLiteral("Beep"));
    EXPECT_EQ(page->foundList()->count(), 1);
}

/*
 * Tests the import of declaration files into the database, from the Open dialog, the command line
 * or a drop, to the stored rows and the rebuilt library list. A test queues its answers to the
 * dialogs, starts the import, waits for the worker's job, and then reads the database, the
 * messages and the status strip. ReportWatcher lets a test act at a chosen progress report, for
 * instance press F6, close the window or change a file, while the job stands still. Failed and
 * cancelled imports are judged against a second library that has to survive unchanged.
 */
#include "database/Import.h"
#include "database/Schema.h"
#include "platform/ui/Environment.h"
#include "shell/App.h"
#include "shell/Worker.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"
#include "support/OnWindows.h"
#include "support/RawSqlite.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStringEncoder>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
// One row of APIStatements. The DLL stays a QVariant so that null, stored for items without a DLL,
// can be told from an empty name.
struct StoredItem {
    QString name, statement;
    int type;
    QVariant dll;
};

// What the status strip showed at a report of the job, or at its end.
struct Shown {
    QString status;
    float percent; // of the trough's width
    // Compares the float exactly. That suits dropping repeated entries and fractions such as 0.5;
    // computed fractions are compared with EXPECT_FLOAT_EQ instead.
    bool operator==(const Shown& o) const { return status == o.status && percent == o.percent; }
};

// Sees every report of the worker's job once the window has shown it, and
// the strip once the job is over. An action may act at a report: the job
// waits meanwhile (the fixture's lockstep).
class ReportWatcher : public QObject {
public:
    // The watcher is the context object of both connections, so they end with it. A test can
    // therefore create a fresh watcher for each import without the earlier ones still being
    // called.
    explicit ReportWatcher(frmAPI* form) : form_(form) {
        connect(&form->worker(), &Worker::reported, this, [this] { see(true); });
        connect(&form->worker(), &Worker::idle, this, [this] { see(false); });
    }
    std::function<void(const QString& status)> action;
    std::vector<Shown> trace;

private:
    // Records the strip before the action runs, so the trace shows the state that the action
    // reacted to. Repeats of the last entry are dropped, which lets tests count back from the end
    // of the trace. The action is called at each report, even when nothing was added, but not at
    // the end of the job.
    void see(bool report) {
        const Shown now{MainWindowPage(*form_).statusLabel()->text(),
                        form_->percentWidthTwips() / float(form_->pic1WidthTwips())};
        if (trace.empty() || !(trace.back() == now))
            trace.push_back(now);
        if (report && action)
            action(now.status);
    }
    // Not owned; the form has to outlive the watcher.
    frmAPI* form_;
};

class Import : public MainWindowTest {
protected:
    // Imports bytes as the file name through ImportLibraryFile, naming the
    // library libraryName.
    QString import(const QString& fileName, const QByteArray& bytes,
                   const QString& libraryName = QStringLiteral("Lib")) {
        QString file = writeFile(fileName, bytes);
        // The answer has to be queued first, since the name is asked for inside importPath.
        modals.answerInput(libraryName);
        importPath(file);
        return file;
    }
    // Queues no answer, for tests that script the prompts themselves. The two dialog fields are
    // set as the Open dialog would leave them, because ImportLibraryFile is entered past that
    // dialog.
    void importPath(const QString& file) {
        page->fileDialog().FileName = file;
        page->fileDialog().FileTitle = QFileInfo(file).fileName();
        form->ImportLibraryFile(file);
        waitForWork();
    }
    // Ordered by row ID, which is the order in which the items stand in the file; tests index the
    // result on that assumption.
    std::vector<StoredItem> items(int libId) {
        std::vector<StoredItem> result;
        dao::Recordset rs = context.database().OpenRecordset(
            QStringLiteral("SELECT DisplayName, Statement, APITypeID, DLL FROM APIStatements "
                           "WHERE LibID = ? ORDER BY id"),
            {libId});
        for (; !rs.EOF_(); rs.MoveNext())
            result.push_back(
                {rs.Field(0).toString(), rs.Field(1).toString(), rs.Field(2).toInt(), rs.Field(3)});
        return result;
    }
    int count(const QString& table) {
        // A table name cannot be a bound parameter, so it is put into the text; pass literal names
        // only.
        return scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
    }
    // The ID of the library of that name, or 0.
    int libraryId(const QString& name) {
        return scalar(QStringLiteral("SELECT LibID FROM Libraries WHERE Library = ?"), {name})
            .toInt();
    }
    // The only message shown, checked to have OK and no icon.
    QString onlyMessage() {
        const auto shown = modals.messages();
        EXPECT_EQ(shown.size(), 1u);
        // The expectation above does not stop the function, so this keeps shown[0] from being read
        // when no message came. The style check also means that messages with vbInformation have
        // to be checked by the test itself.
        if (shown.size() != 1)
            return {};
        EXPECT_EQ(shown[0].style, vb::vbOKOnly);
        EXPECT_EQ(shown[0].title, QStringLiteral("Tramsel"));
        return shown[0].text;
    }
    // A library the failed import must leave untouched.
    int addOtherLibrary() {
        return addLibrary(QStringLiteral("Other"), {{QStringLiteral("Keep"),
                                                     QStringLiteral("Public Const Keep = 1"),
                                                     ApiType::Constants,
                                                     {}}});
    }
    // The state after any failed or cancelled import. Two totals of 1 together with one item in
    // the other library prove that the failed import left neither a library row nor items without
    // a library. The status strip and the mouse pointer must be back at rest too.
    void expectOnlyOtherLibraryLeft(int other) {
        EXPECT_EQ(count(QStringLiteral("Libraries")), 1);
        EXPECT_EQ(count(QStringLiteral("APIStatements")), 1);
        EXPECT_EQ(items(other).size(), 1u);
        EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
        EXPECT_EQ(form->percentWidthTwips(), 0.f);
        EXPECT_FALSE(IsHourglass());
    }
};

// Nine lines that give four items, in this order: GetTickCount, MAX_PATH, RECT and G. The
// Attribute line, the comment and the Private Sub are skipped. Many tests rely on the count of 4,
// and one on the count of nine lines.
const QByteArray kMixed = "Attribute VB_Name = \"Mixed\"\r\n"
                          "' Comment lines are skipped\r\n"
                          "Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n"
                          "Public Const MAX_PATH = 260\r\n"
                          "Type RECT\r\n"
                          "   Left As Long\r\n"
                          "End Type\r\n"
                          "Private Sub Skipped()\r\n"
                          "Global Const G = 1\r\n";
} // namespace

TEST_F(Import, CommandSetsUpTheDialogAndCancelDoesNothing) {
    page->fileDialog().FileName = QStringLiteral("/old/module.bas");
    modals.cancelFile();
    page->fileCommand(0)->trigger();
    waitForWork();
    ASSERT_EQ(modals.seen().size(), 1u);
    const SeenModal& dialog = modals.seen()[0];
    EXPECT_EQ(dialog.kind, ModalRequest::Kind::OpenFile);
    // Without a VB.INI entry the path found is the word "NotFound", and WINAPI is appended to it
    // as to any other path.
    EXPECT_EQ(dialog.initDir, QStringLiteral("NotFoundWINAPI"));
    EXPECT_EQ(dialog.flags, 4);
    EXPECT_EQ(dialog.filter,
              QStringLiteral("BAS Modules(*.bas)|*.bas|Text (*.txt)|*.txt|All files (*)|*"));
    EXPECT_TRUE(dialog.cancelError);
    EXPECT_EQ(dialog.filterIndex, 2);
    EXPECT_EQ(dialog.dialogTitle, QStringLiteral("Select File to Import."));
    EXPECT_EQ(dialog.fileName, QStringLiteral("/old/module.bas")); // not cleared
    EXPECT_EQ(count(QStringLiteral("Libraries")), 0);
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
}

TEST_F(Import, InitialFolderComesFromVbIni) {
    SKIP_ON_WINDOWS("VB.INI is read from the Windows folder (%SystemRoot%) on Windows");
    const struct {
        const char* ini; // null: no VB.INI
        const char* initDir;
    } cases[] = {
        {"[Visual Basic]\r\nvbpath=C:\\VB\r\n", "C:\\VBWINAPI"},
        {"[Visual Basic]\r\nvbpath=C:\\VB\\\r\n", "C:\\VB\\WINAPI"},
        {"[Visual Basic]\r\nother=1\r\n", "NotFoundWINAPI"},
        {nullptr, "NotFoundWINAPI"},
    };
    for (const auto& c : cases) {
        // Removes what the previous case wrote; the last case depends on there being no file.
        QFile::remove(path(QStringLiteral("VB.INI")));
        if (c.ini)
            writeFile(QStringLiteral("VB.INI"), c.ini);
        modals.clearSeen();
        modals.cancelFile();
        // No wait is needed after this call, as the dialog is cancelled and no job starts.
        form->ImportCommand();
        ASSERT_EQ(modals.seen().size(), 1u);
        EXPECT_EQ(modals.seen()[0].initDir, QString::fromUtf8(c.initDir)) << c.initDir;
    }
}

TEST_F(Import, FromTheFileMenuToTheLibraryList) {
    const int other = addOtherLibrary();
    reload();
    const QString file = writeFile(QStringLiteral("mixed.txt"), kMixed);
    // Answers are used up in the order of the dialogs: first the file, then the library name.
    modals.answerFile(file);
    modals.answerInput(QStringLiteral("Mixed API"));
    page->fileCommand(0)->trigger();
    waitForWork();

    ASSERT_EQ(modals.seen().size(), 2u);
    const SeenModal& prompt = modals.seen()[1];
    EXPECT_EQ(prompt.kind, ModalRequest::Kind::Input);
    EXPECT_EQ(prompt.text, QStringLiteral("Please enter the name for this Library."));
    EXPECT_EQ(prompt.title, QStringLiteral("Tramsel - File Import"));
    EXPECT_EQ(prompt.defaultText, QStringLiteral("mixed.txt"));

    const int id = libraryId(QStringLiteral("Mixed API"));
    // The other library was stored last, so the new ID is one more than its ID.
    EXPECT_EQ(id, other + 1);
    const std::vector<StoredItem> stored = items(id);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].name, QStringLiteral("GetTickCount"));
    EXPECT_EQ(stored[0].type, apiTypeId(ApiType::Declares));
    EXPECT_EQ(stored[0].dll, QVariant(QStringLiteral("kernel32")));
    EXPECT_EQ(stored[1].name, QStringLiteral("MAX_PATH"));
    EXPECT_EQ(stored[1].statement, QStringLiteral("Public Const MAX_PATH = 260"));
    EXPECT_TRUE(stored[1].dll.isNull());
    EXPECT_EQ(stored[2].statement, QStringLiteral("Type RECT\r\n   Left As Long\r\nEnd Type"));
    EXPECT_EQ(stored[2].type, apiTypeId(ApiType::Types));
    EXPECT_TRUE(stored[2].dll.isNull());
    EXPECT_EQ(stored[3].name, QStringLiteral("G"));

    // The tail rebuilt the lists: the new library is in its sorted place.
    EXPECT_EQ(entries(page->libraryBox()),
              QStringList({QStringLiteral("All Libaries"), QStringLiteral("Mixed API"),
                           QStringLiteral("Other")}));
    EXPECT_TRUE(modals.messages().empty());
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
}

TEST_F(Import, CompleteImportAppendsTheLibraryWithItsId) {
    addOtherLibrary();
    reload();
    import(QStringLiteral("m.txt"), kMixed, QStringLiteral(" \tMixed API  "));
    // Stored and listed without the blanks around it.
    const int id = libraryId(QStringLiteral("Mixed API"));
    ASSERT_EQ(id, 2);
    // Unlike the menu command, a direct call of ImportLibraryFile does not rebuild the list. The
    // entry is added at the end, after "Other", and carries the library's ID as its data.
    const int last = page->libraryBox()->count() - 1;
    EXPECT_EQ(page->libraryBox()->itemText(last), QStringLiteral("Mixed API"));
    EXPECT_EQ(page->libraryBox()->itemData(last), QVariant(id));
}

TEST_F(Import, LibraryIdFollowsTheLastStoredRow) {
    import(QStringLiteral("a.txt"), kMixed, QStringLiteral("First"));
    EXPECT_EQ(libraryId(QStringLiteral("First")), 1);

    // Row 9 goes in before row 7, so the last stored row is not the one with the highest ID. The
    // next import gets 7 + 1 = 8; the highest ID plus one would have been 10.
    context.database().Execute(QStringLiteral("DELETE FROM Libraries"));
    context.database().Execute(
        QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (9, 'Nine')"));
    context.database().Execute(
        QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (7, 'Seven')"));
    import(QStringLiteral("b.txt"), kMixed, QStringLiteral("Next"));
    EXPECT_EQ(libraryId(QStringLiteral("Next")), 8);
}

TEST_F(Import, EmptyNameIsRefusedAndNothingStored) {
    // Cancelled, cleared, or only blanks, which are not stored.
    for (int answer = 0; answer < 3; ++answer) {
        modals.clearSeen();
        const QString file = writeFile(QStringLiteral("a.txt"), kMixed);
        if (answer == 0)
            modals.cancelInput();
        else
            modals.answerInput(answer == 1 ? QString() : QStringLiteral(" \t "));
        // All three answers end in the same message. The prompt comes before anything is written,
        // so both tables stay empty.
        importPath(file);
        const auto shown = modals.messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QStringLiteral("Sorry, A name for this library is needed."));
        EXPECT_EQ(shown[0].style, vb::vbOKOnly | vb::vbInformation);
        EXPECT_EQ(count(QStringLiteral("Libraries")), 0);
        EXPECT_EQ(count(QStringLiteral("APIStatements")), 0);
        EXPECT_FALSE(IsHourglass());
    }
}

TEST_F(Import, ATakenNameOrALineBreakIsAskedForAgain) {
    const int dup = addLibrary(QStringLiteral("Dup"));
    reload();
    const QString file = writeFile(QStringLiteral("a.txt"), kMixed);
    // The blanks around the name and its letter case are ignored in the comparison, so this
    // collides with "Dup".
    modals.answerInput(QStringLiteral(" dUP\t"));
    modals.answerMessage(vb::vbOK);
    // The carriage return is refused even at the end of the name, where dropping blanks might have
    // hidden it. Each refusal is a message followed by a new prompt, which makes five dialogs:
    // prompt, message, prompt, message, prompt.
    modals.answerInput(QStringLiteral("Dup 2\r"));
    modals.answerMessage(vb::vbOK);
    modals.answerInput(QStringLiteral("Dup 2"));
    importPath(file);
    const std::vector<SeenModal>& seen = modals.seen();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].text, QStringLiteral("There is already a library named 'Dup' (ID 1). "
                                           "Choose another name."));
    EXPECT_EQ(seen[1].style, vb::vbInformation);
    // Asked again with the name as typed.
    EXPECT_EQ(seen[2].defaultText, QStringLiteral(" dUP\t"));
    EXPECT_EQ(seen[3].text, QStringLiteral("A library name cannot hold a line break."));
    EXPECT_EQ(seen[4].defaultText, QStringLiteral("Dup 2\r"));
    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries ORDER BY LibID")),
              (QStringList{QStringLiteral("Dup"), QStringLiteral("Dup 2")}));
    EXPECT_EQ(items(libraryId(QStringLiteral("Dup 2"))).size(), 4u);

    // Cancelled when asked again: nothing is stored.
    modals.clearSeen();
    modals.answerInput(QStringLiteral("DUP"));
    modals.answerMessage(vb::vbOK);
    modals.cancelInput();
    importPath(file);
    const std::vector<SeenModal> shown = modals.messages();
    // The first message is the taken name, the second the missing name after the cancel. The
    // library that already had the name must not have gained any items.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, QStringLiteral("Sorry, A name for this library is needed."));
    EXPECT_EQ(count(QStringLiteral("Libraries")), 2);
    EXPECT_EQ(items(dup).size(), 0u);
    EXPECT_FALSE(IsHourglass());
}

TEST_F(Import, BarsAndApostrophesInStoredValues) {
    import(QStringLiteral("q.txt"),
           "Declare Function O'Brien| Lib \"ker|nel32\" (ByVal s As String) ' it's\r\n"
           "Public Const Q'| = \"a|b'c\"\r\n");
    // The first library of a new database has ID 1. Bars are dropped from names, DLL names and
    // statements, so "ker|nel32" is stored as "kernel32". Apostrophes stay, and the one inside
    // O'Brien does not start a remark.
    const auto stored = items(1);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, QStringLiteral("O'Brien"));
    EXPECT_EQ(stored[0].dll, QVariant(QStringLiteral("kernel32")));
    EXPECT_EQ(
        stored[0].statement,
        QStringLiteral("Declare Function O'Brien Lib \"kernel32\" (ByVal s As String) ' it's"));
    EXPECT_EQ(stored[1].name, QStringLiteral("Q'"));
    EXPECT_EQ(stored[1].statement, QStringLiteral("Public Const Q' = \"ab'c\""));
}

TEST_F(Import, ProgressCountsCharactersReadByTheMainLoop) {
    // A first line of 2048 characters in a file of 10000 bytes.
    QByteArray first = "Declare Function F Lib \"k\" (";
    // Filled so that the closing bracket is character 2048. With CR LF and the apostrophe the text
    // is 2051 bytes long, and 7949 more characters of remark bring it to 10000.
    first += QByteArray(2048 - first.size() - 1, 'x') + ")";
    QByteArray bytes = first + "\r\n'";
    bytes += QByteArray(10000 - bytes.size(), 'c');
    ASSERT_EQ(bytes.size(), 10000);
    ReportWatcher watcher(form);
    const QString file = import(QStringLiteral("decl.txt"), bytes);

    ASSERT_GE(watcher.trace.size(), 3u);
    // The first report names the file by its full path, before anything has been read. The second
    // comes after the declaration: 2048 / 10000 = 0.2048, without the two bytes of the line end.
    // The long remark that follows adds no entry of its own.
    const std::vector<Shown> expected = {
        {QStringLiteral("Importing ") + file, 0.01f},
        {QStringLiteral("Importing decl.txt:2048 of 10000bytes.  F6 to Cancel."), 0.2048f},
        {QStringLiteral("Ready..."), 0.f},
    };
    // Taken from the end, because earlier reports may come before these three. The assertion on
    // the size above keeps the iterator inside the trace.
    std::vector<Shown> seen(watcher.trace.end() - 3, watcher.trace.end());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].status, expected[i].status);
        EXPECT_FLOAT_EQ(seen[i].percent, expected[i].percent);
    }
}

TEST_F(Import, LfCrAndCrLfFilesGiveTheSameItems) {
    const QByteArray lines[] = {"Declare Sub Sleep Lib \"kernel32\" (ByVal ms As Long)",
                                "Type POINT",
                                "  x As Long",
                                "End Type",
                                "' comment",
                                "Public Const Z = 0"};
    const QByteArray ends[] = {"\r\n", "\n", "\r"};
    std::vector<std::vector<StoredItem>> results;
    for (const QByteArray& end : ends) {
        QByteArray bytes;
        for (const QByteArray& line : lines)
            bytes += line + end;
        // A new watcher for each pass, so that the trace holds this import only.
        ReportWatcher watcher(form);
        import(QStringLiteral("e.txt"), bytes, QString::fromLatin1(end.toHex()));
        // The library is named by the line end in hexadecimal, such as 0d0a, because a library
        // name cannot hold a line break and the three names have to differ.
        results.push_back(items(libraryId(QString::fromLatin1(end.toHex()))));
        // Line ends and the block's further lines are not counted.
        const int counted =
            int(lines[0].size() + lines[1].size() + lines[4].size() + lines[5].size());
        const QString last = QStringLiteral("Importing e.txt:%1 of %2bytes.  F6 to Cancel.")
                                 .arg(counted)
                                 .arg(bytes.size());
        ASSERT_GE(watcher.trace.size(), 2u);
        // The last entry is "Ready...", so the last progress report is the one before it.
        EXPECT_EQ(watcher.trace[watcher.trace.size() - 2].status, last);
    }
    ASSERT_EQ(results[0].size(), 3u);
    for (const auto& r : results) {
        ASSERT_EQ(r.size(), results[0].size());
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].name, results[0][i].name);
            EXPECT_EQ(r[i].statement, results[0][i].statement);
            EXPECT_EQ(r[i].type, results[0][i].type);
            EXPECT_EQ(r[i].dll, results[0][i].dll);
        }
    }
    // Block lines are joined by CR LF, whatever the file had.
    EXPECT_EQ(results[2][1].statement, QStringLiteral("Type POINT\r\n  x As Long\r\nEnd Type"));
}

TEST_F(Import, EmptyFileOrNoRecognisedLineGivesAnEmptyLibraryThatStays) {
    import(QStringLiteral("empty.txt"), "", QStringLiteral("Empty"));
    import(QStringLiteral("none.txt"),
           "' nothing\r\nDim X As Long\r\n\r\n#If VBA7 Then\r\nTypes\r\n", QStringLiteral("None"));
    EXPECT_EQ(count(QStringLiteral("Libraries")), 2);
    EXPECT_EQ(count(QStringLiteral("APIStatements")), 0);
    // The file that holds text but nothing to store says so, once.
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.startsWith(
        QStringLiteral("No declarations, constants, types or enums were found in the file")));
    EXPECT_TRUE(modals.messages()[0].text.contains(QStringLiteral("none.txt")));
    EXPECT_EQ(modals.messages()[0].style, vb::vbInformation);
    reload();
    EXPECT_EQ(entries(page->libraryBox()),
              QStringList({QStringLiteral("All Libaries"), QStringLiteral("Empty"),
                           QStringLiteral("None")}));
}

TEST_F(Import, BlockCutOffAtTheEndFailsAndRemovesTheLibrary) {
    const int other = addOtherLibrary();
    import(QStringLiteral("cut.txt"), "Public Const A = 1\nType Open ' {\n  x As Long\nEnd Typ\n");
    EXPECT_EQ(onlyMessage(), QStringLiteral("Line 2 cannot be imported: the Type block that "
                                            "begins there has no End Type.\nThe line begins: "
                                            "Type Open ' {"));
    expectOnlyOtherLibraryLeft(other);
}

TEST_F(Import, LineThatCannotBeCutFailsAndRemovesTheLibrary) {
    const struct {
        const char* line;
        const char* missing;
    } cases[] = {
        {"Public Const BROKEN 5", "the constant has no \"=\""},
        {"Declare Function Broken \"kernel32\" () As Long", "the declaration has no Lib clause"},
        {"Declare Function Broken Lib \"kernel32 () As Long", "the DLL name has no closing"},
    };
    const int other = addOtherLibrary();
    for (const auto& c : cases) {
        // kMixed has nine lines and the good constant is the tenth, so the bad line is number 11.
        // The items before it are already recognised by then, which makes the clean-up worth
        // checking.
        modals.clearSeen();
        import(QStringLiteral("bad.txt"), kMixed + "Public Const OK = 1\r\n" + QByteArray(c.line) +
                                              "\r\nPublic Const After = 2\r\n");
        const QString text = onlyMessage();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Line 11 cannot be imported: ") +
                                    QString::fromUtf8(c.missing)))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.line))) << text.toStdString();
        expectOnlyOtherLibraryLeft(other);
    }
}

TEST_F(Import, F6StopsTheImportAndCleansUp) {
    const int other = addOtherLibrary();
    QByteArray bytes;
    for (int i = 0; i < 10; ++i)
        bytes += "Public Const C" + QByteArray::number(i) + " = 1\r\n";
    ReportWatcher watcher(form);
    form->activateWindow();
    page->findBox()->setFocus();
    int itemsWhenPressed = -1;
    watcher.action = [&](const QString& status) {
        // The prefix with the short name and a colon skips the opening report, which shows the
        // full path. The negative start value of itemsWhenPressed makes sure that the key is
        // pressed only once.
        if (itemsWhenPressed < 0 && status.startsWith(QStringLiteral("Importing b.txt:"))) {
            // The kept item of the other library is subtracted, leaving those of this import. The
            // table can be read here because the job waits until the action returns.
            itemsWhenPressed = count(QStringLiteral("APIStatements")) - 1;
            QTest::keyClick(page->findBox(), Qt::Key_F6);
        }
    };
    import(QStringLiteral("b.txt"), bytes);
    EXPECT_EQ(itemsWhenPressed, 1); // answered after the first item
    EXPECT_TRUE(modals.messages().empty());
    expectOnlyOtherLibraryLeft(other);
    // Nothing was read after the item that saw F6.
    ASSERT_GE(watcher.trace.size(), 4u);
    const std::vector<Shown> ending(watcher.trace.end() - 4, watcher.trace.end());
    // "Public Const C0 = 1" has 19 characters, and ten such lines with CR LF make 210 bytes. No
    // report for a second line follows; the clean-up comes next.
    EXPECT_EQ(ending[0].status,
              QStringLiteral("Importing b.txt:19 of %1bytes.  F6 to Cancel.").arg(bytes.size()));
    EXPECT_EQ(std::vector<Shown>(ending.begin() + 1, ending.end()),
              (std::vector<Shown>{{QStringLiteral("Cleaning Up"), 0.5f},
                                  {QStringLiteral("Cleaning Up"), 1.f},
                                  {QStringLiteral("Ready..."), 0.f}}));

    // An F6 pressed while no import runs is forgotten by the next one.
    watcher.action = nullptr;
    // Stands for a key pressed between imports. The flag has to be cleared when an import starts,
    // or this one would stop before its tenth item.
    context.cancelImport = true;
    import(QStringLiteral("b.txt"), bytes, QStringLiteral("Whole"));
    EXPECT_EQ(items(libraryId(QStringLiteral("Whole"))).size(), 10u);
}

TEST_F(Import, BadInputEndsWithOneClearMessageAndNoLibrary) {
    QByteArray binary;
    // Each byte value occurs 16 times, NUL among them.
    for (int i = 0; i < 4096; ++i)
        binary += char(i % 256);
    const struct {
        const char* what;
        std::function<QString()> prepare; // returns the path to import
        const char* text;
    } cases[] = {
        {"binary file", [&] { return writeFile(QStringLiteral("bin.dll"), binary); },
         "is not a text file: it holds NUL bytes."},
        {"NUL bytes",
         [this] {
             // Not "nul.txt": NUL is a device in every folder on Windows.
             return writeFile(QStringLiteral("zeros.txt"),
                              QByteArray("Public Const A = 1\r\nPublic Const \0B = 2\r\n", 40));
         },
         "is not a text file: it holds NUL bytes."},
        {"one 10 MB line",
         [this] {
             // A single line of over 10,485,760 characters without a line end, so no part of it
             // can be taken as a finished line.
             return writeFile(QStringLiteral("long.txt"),
                              "Declare Function F Lib \"k\" (" + QByteArray(10 << 20, 'x'));
         },
         "Line 1 of the file"},
        {"deleted file",
         [this] {
             QString file = writeFile(QStringLiteral("gone.txt"), kMixed);
             // Deleted while the name is asked for.
             modals.respond([file](const ModalRequest&) {
                 QFile::remove(file);
                 ModalAnswer a;
                 a.text = QStringLiteral("Lib");
                 return a;
             });
             return file;
         },
         "Could not find the file"},
        {"folder", [this] { return folder(); }, "is a folder, not a file."},
    };
    const int other = addOtherLibrary();
    for (const auto& c : cases) {
        modals.clearSeen();
        const QString file = c.prepare();
        // The deleted file has already queued its own answer; a second one would be left over for
        // the next prompt.
        if (modals.pending() == 0)
            modals.answerInput(QStringLiteral("Lib"));
        importPath(file);
        const QString text = onlyMessage();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.text)))
            << c.what << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file))) << c.what;
        expectOnlyOtherLibraryLeft(other);
    }
    // And the program goes on working.
    modals.clearSeen();
    import(QStringLiteral("good.txt"), kMixed, QStringLiteral("Good"));
    EXPECT_EQ(items(libraryId(QStringLiteral("Good"))).size(), 4u);
}

TEST_F(Import, ClosingTheWindowDuringTheImportRemovesTheLibrary) {
    const int other = addOtherLibrary();
    QByteArray bytes;
    for (int i = 0; i < 20; ++i)
        bytes += "Declare Function F" + QByteArray::number(i) + " Lib \"k\" ()\r\n";
    ReportWatcher watcher(form);
    int itemsWhenClosed = -1;
    watcher.action = [&](const QString& status) {
        // Four rows are the kept item of the other library and three of this import, so the window
        // closes with 17 declarations still to come.
        if (status.startsWith(QStringLiteral("Importing w.txt:")) &&
            count(QStringLiteral("APIStatements")) == 4) {
            itemsWhenClosed = 3;
            form->close();
        }
    };
    import(QStringLiteral("w.txt"), bytes);
    EXPECT_EQ(itemsWhenClosed, 3);
    EXPECT_EQ(programEnded, 1);
    // Closing cancels the job without a question or an error message, and the program's end is
    // signalled once.
    EXPECT_TRUE(modals.messages().empty());
    // The import stopped quietly: nothing was added after the end.
    EXPECT_FALSE(context.database().isOpen());
    // Closing the window has also closed the database. It is opened again in the same context so
    // that the query helpers can read what is left on disk.
    context.database() = context.workspace().OpenDatabase(databasePath());
    EXPECT_EQ(count(QStringLiteral("Libraries")), 1);
    EXPECT_EQ(count(QStringLiteral("APIStatements")), 1);
    EXPECT_EQ(items(other).size(), 1u);
}

TEST_F(Import, Windows1252AndUtf8FilesKeepEveryCharacter) {
    import(QStringLiteral("ansi.txt"), "Public Const COPY = \"\xA9 \x80\"\r\n",
           QStringLiteral("A"));
    import(QStringLiteral("utf8.txt"),
           "\xEF\xBB\xBFPublic Const COPY = \"\xC2\xA9 \xE2\x82\xAC\"\n", QStringLiteral("U"));
    // The first file uses the single bytes A9 and 80, which are not valid UTF-8 there and are read
    // as Windows-1252. The second starts with the UTF-8 byte order mark, which must not become
    // part of its first line, or "Public" would not be recognised. Both have to give the same
    // statement.
    for (const char* name : {"A", "U"}) {
        const auto stored = items(libraryId(QString::fromLatin1(name)));
        ASSERT_EQ(stored.size(), 1u) << name;
        EXPECT_EQ(stored[0].statement, QStringLiteral("Public Const COPY = \"\u00a9 \u20ac\""))
            << name;
    }
}

// The File commands would change or replace the database under the import.
TEST_F(Import, FileCommandsAreRefusedWhileAnImportRuns) {
    QByteArray bytes;
    for (int i = 0; i < 10; ++i)
        bytes += "Public Const C" + QByteArray::number(i) + " = 1\r\n";
    ReportWatcher watcher(form);
    std::vector<QString> refusals;
    watcher.action = [&](const QString& status) {
        if (refusals.empty() && status.startsWith(QStringLiteral("Importing r.txt:"))) {
            for (int command : {0, 1, 3, 4}) {
                // Cleared before each command, so that the first message seen belongs to this
                // command. A command that was not refused leaves an empty string, which fails the
                // comparison below.
                modals.clearSeen();
                form->mnF_Click(command);
                refusals.push_back(modals.messages().empty() ? QString()
                                                             : modals.messages()[0].text);
            }
        }
    };
    import(QStringLiteral("r.txt"), bytes, QStringLiteral("Running"));
    ASSERT_EQ(refusals.size(), 4u);
    for (const QString& refusal : refusals)
        EXPECT_EQ(refusal, QStringLiteral("An import is running. Wait until it has finished, or "
                                          "press F6 to cancel it."));
    // The import goes on undisturbed after four refusals, and its entry in UnfinishedImports is
    // gone once it is complete.
    EXPECT_EQ(items(libraryId(QStringLiteral("Running"))).size(), 10u);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM UnfinishedImports")).toInt(), 0);
}

// A file named on the command line or dropped on the window: the name prompt
// offers its file name, and the library is listed as after the File menu.
TEST_F(Import, FileChosenOutsideTheDialogIsImportedAsFromTheMenu) {
    const QString file = writeFile(QStringLiteral("dropped.bas"), kMixed);
    // The caller owns the result and must keep it alive while the event is handled, since Qt's
    // drag and drop events only point to their data.
    const auto dragOf = [](const QList<QUrl>& urls) {
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    };
    const struct {
        const char* name;
        QList<QUrl> urls;
        bool accepted;
    } drags[] = {
        {"one local file", {QUrl::fromLocalFile(file)}, true},
        {"two files", {QUrl::fromLocalFile(file), QUrl::fromLocalFile(file)}, false},
        {"a web address", {QUrl(QStringLiteral("https://example.org/a.bas"))}, false},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        const std::unique_ptr<QMimeData> data(dragOf(d.urls));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        // The event is sent straight to the form, so no real drag is needed. Only a single local
        // file is accepted; two files or a web address are refused as soon as they enter the
        // window.
        QApplication::sendEvent(form, &enter);
        EXPECT_EQ(enter.isAccepted(), d.accepted);
    }

    modals.answerInput(QStringLiteral("Dropped"));
    const std::unique_ptr<QMimeData> data(dragOf({QUrl::fromLocalFile(file)}));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Gives queued events a turn, so that an import started from the event loop after the drop is
    // under way before the wait for the job.
    QTest::qWait(0);
    waitForWork();

    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].kind, ModalRequest::Kind::Input);
    EXPECT_EQ(modals.seen()[0].defaultText, QStringLiteral("dropped.bas"));
    EXPECT_EQ(items(libraryId(QStringLiteral("Dropped"))).size(), 4u);
    EXPECT_GE(page->libraryBox()->findText(QStringLiteral("Dropped")), 0);
    // The dropped file is also entered in the Open dialog's field, as if it had been chosen there.
    EXPECT_EQ(page->fileDialog().FileName, file);
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());

    // A file that is not there is said so, before any question.
    modals.clearSeen();
    const QString missing = path(QStringLiteral("gone.bas"));
    form->importFile(missing);
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].kind, ModalRequest::Kind::Message);
    EXPECT_TRUE(modals.seen()[0].text.contains(QDir::toNativeSeparators(missing)));
    EXPECT_EQ(count(QStringLiteral("Libraries")), 1);
}

// Files named on the command line or dropped while an import runs wait
// their turn: each is asked for its name once the one before is over.
TEST_F(Import, FilesChosenWhileAnImportRunsWaitTheirTurn) {
    QByteArray bytes;
    for (int i = 0; i < 10; ++i)
        bytes += "Public Const C" + QByteArray::number(i) + " = 1\r\n";
    const QString first = writeFile(QStringLiteral("first.bas"), bytes);
    const QString second = writeFile(QStringLiteral("second.bas"), kMixed);
    ReportWatcher watcher(form);
    size_t promptsDuringTheFirst = 0;
    watcher.action = [&](const QString& status) {
        if (promptsDuringTheFirst == 0 && status.startsWith(QStringLiteral("Importing first"))) {
            // Called in the middle of the first import. The number of dialogs is taken right after
            // the call, so a prompt opened at once would make it 2.
            form->importFile(second);
            promptsDuringTheFirst = modals.seen().size();
        }
    };
    // Both names are queued in advance, in the order in which the files are expected to be
    // imported.
    modals.answerInput(QStringLiteral("First"));
    modals.answerInput(QStringLiteral("Second"));
    form->importFile(first);
    waitForWork();
    watcher.action = nullptr;
    // The first wait can return in the gap between the two jobs. This waits until the second
    // library exists, and the next wait lets its items be completed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return libraryId(QStringLiteral("Second")) != 0; }));
    waitForWork();

    // Only the first file's name was asked while it ran.
    EXPECT_EQ(promptsDuringTheFirst, 1u);
    ASSERT_EQ(modals.seen().size(), 2u);
    EXPECT_EQ(modals.seen()[1].defaultText, QStringLiteral("second.bas"));
    EXPECT_TRUE(modals.messages().empty());
    EXPECT_EQ(items(libraryId(QStringLiteral("First"))).size(), 10u);
    EXPECT_EQ(items(libraryId(QStringLiteral("Second"))).size(), 4u);
    // The IDs confirm the order: the file that came first was stored first.
    EXPECT_LT(libraryId(QStringLiteral("First")), libraryId(QStringLiteral("Second")));
}

// Without VB's folder of declaration files, the Open dialog starts in the
// folder of the last import.
TEST_F(Import, OpenDialogStartsWhereTheLastImportWas) {
    SKIP_ON_WINDOWS("VB.INI is read from the Windows folder (%SystemRoot%) on Windows");
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("modules")));
    const QString file = writeFile(QStringLiteral("modules/last.bas"), kMixed);
    modals.answerFile(file);
    modals.answerInput(QStringLiteral("Last"));
    page->fileCommand(0)->trigger();
    waitForWork();
    ASSERT_EQ(libraryId(QStringLiteral("Last")), 1);

    modals.clearSeen();
    modals.cancelFile();
    form->ImportCommand();
    ASSERT_EQ(modals.seen().size(), 1u);
    // There is no VB.INI at this point, so the folder of the file imported above is used instead
    // of "NotFoundWINAPI".
    EXPECT_EQ(modals.seen()[0].initDir, path(QStringLiteral("modules")));

    // VB's folder, once it is there, comes first.
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("vb/WINAPI")));
    // The path ends in a slash, so appending WINAPI gives vb/WINAPI, the folder made above. It now
    // goes before the folder of the last import.
    writeFile(QStringLiteral("VB.INI"),
              "[Visual Basic]\r\nvbpath=" + path(QStringLiteral("vb/")).toUtf8() + "\r\n");
    modals.clearSeen();
    modals.cancelFile();
    form->ImportCommand();
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].initDir, path(QStringLiteral("vb/WINAPI")));
}

// The database file moved away, deleted, or another put at its path while
// an import runs: SQLite would go on writing a log beside the path, which
// the next file there takes for its own.
TEST_F(Import, DatabaseMovedDeletedOrReplacedUnderTheImportFailsAndLeavesNoSideFile) {
    SKIP_ON_WINDOWS("Windows does not move, replace or delete a file that a program has open");
    const QString db = databasePath();
    const QString moved = path(QStringLiteral("moved.mdb"));
    const QString spare = path(QStringLiteral("spare.mdb"));
    createSuppliedDatabase(spare);
    sqlOnFile(spare, QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (9, 'Spare')"));
    // Kept to prove later that the import wrote nothing into the file that took the database's
    // place.
    const QByteArray spareBytes = readFile(spare);
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"moved",
         [&] {
             ASSERT_TRUE(QFile::rename(db, moved));
         }},
        {"deleted",
         [&] {
             ASSERT_TRUE(QFile::remove(db));
         }},
        {"replaced",
         [&] {
             ASSERT_TRUE(QFile::copy(spare, spare + QStringLiteral(".new")));
             // The system's rename puts the new file in place of an existing one in a single step,
             // which QFile::rename refuses to do. It is given a copy, since the spare file is
             // compared and must remain.
             ASSERT_EQ(::rename(qPrintable(spare + QStringLiteral(".new")), qPrintable(db)), 0);
         }},
    };
    QByteArray bytes;
    for (int i = 0; i < 50; ++i)
        bytes += "Public Const C" + QByteArray::number(i) + " = 1\r\n";
    ReportWatcher watcher(form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        modals.clearSeen();
        bool changed = false;
        watcher.action = [&](const QString& status) {
            // Changes the file at the first counted report, with nearly all of the 50 constants
            // still to be written.
            if (!changed && status.startsWith(QStringLiteral("Importing m.txt:"))) {
                changed = true;
                c.change();
            }
        };
        import(QStringLiteral("m.txt"), bytes);
        // The action refers to variables of this loop pass, so it is taken away before they go out
        // of scope.
        watcher.action = nullptr;
        EXPECT_TRUE(changed);
        const QString text = onlyMessage();
        EXPECT_TRUE(text.contains(QStringLiteral("was moved, replaced or deleted")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(db))) << text.toStdString();
        // The program gives up the connection by itself; each case opens the database again
        // further down.
        EXPECT_FALSE(context.isOpen());
        EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-shm")));
        EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
        EXPECT_FALSE(IsHourglass());

        // A good file put at the path afterwards opens whole: the moved one
        // back, or the one put there, or a new one.
        if (QFileInfo::exists(moved)) {
            EXPECT_EQ(scalarOnFile(moved, "PRAGMA integrity_check"), QStringLiteral("ok"));
            ASSERT_TRUE(QFile::rename(moved, db));
        } else if (QFileInfo::exists(db)) {
            EXPECT_EQ(readFile(db), spareBytes);
        } else {
            createSuppliedDatabase(db);
        }
        context.open();
        EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                  QStringLiteral("ok"));
        // The unfinished library is not one that the program shows.
        EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries WHERE LibID NOT IN "
                                        "(SELECT LibID FROM UnfinishedImports)")),
                  QStringList(std::string(c.what) == "replaced"
                                  ? QStringList{QStringLiteral("Spare")}
                                  : QStringList{}));
        // Loads the form from the database just opened, so that the next case starts from a
        // working window.
        form->LoadMe();
    }
    // And the program goes on working.
    modals.clearSeen();
    import(QStringLiteral("good.txt"), kMixed, QStringLiteral("Good"));
    EXPECT_TRUE(modals.messages().empty());
    EXPECT_EQ(items(libraryId(QStringLiteral("Good"))).size(), 4u);
}

// A file that shrank, grew or was replaced while it was read gives no library
// of the part that was read.
TEST_F(Import, FileThatChangesWhileItIsReadFailsAndStoresNothing) {
    SKIP_ON_WINDOWS("Windows does not move, replace or delete a file that a program has open");
    QByteArray bytes;
    const QByteArray remark = "' " + QByteArray(400, 'r') + "\r\n";
    // 600 constants, each followed by a remark of 404 bytes, make 256,090 bytes. The file has to
    // be long enough to give a "Reading" report as well, because one of the cases waits for it.
    for (int i = 0; i < 600; ++i)
        bytes += "Public Const C" + QByteArray::number(i) + " = 1\r\n" + remark;
    const struct {
        const char* what;
        const char* when; // the status at which the file changes
        std::function<void(const QString& file)> change;
    } cases[] = {
        {"shrunk", "Importing",
         [&](const QString& file) {
             QFile(file).resize(bytes.size() / 2);
         }},
        {"shrunk in the first pass", "Reading",
         [&](const QString& file) {
             QFile(file).resize(bytes.size() / 2);
         }},
        {"grown", "Importing",
         [&](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("Public Const LATE = 1\r\n");
         }},
        {"replaced", "Importing",
         [&](const QString& file) {
             const QString other = writeFile(QStringLiteral("other.txt"), bytes);
             // The new file has the same bytes and the same length, so neither of them could
             // reveal the exchange; the import still has to notice it.
             ASSERT_EQ(::rename(qPrintable(other), qPrintable(file)), 0);
         }},
    };
    const int other = addOtherLibrary();
    ReportWatcher watcher(form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        modals.clearSeen();
        const QString file = writeFile(QStringLiteral("c.txt"), bytes);
        bool changed = false;
        watcher.action = [&](const QString& status) {
            if (!changed &&
                status.startsWith(QString::fromLatin1(c.when) + QStringLiteral(" c.txt:"))) {
                // Set before the change is made, so that the file is changed once only, however
                // many reports match.
                changed = true;
                c.change(file);
            }
        };
        modals.answerInput(QStringLiteral("Lib"));
        importPath(file);
        watcher.action = nullptr;
        EXPECT_TRUE(changed);
        const QString text = onlyMessage();
        EXPECT_TRUE(text.contains(QStringLiteral("changed while it was being read")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file))) << text.toStdString();
        // Even constants read correctly before the change are removed.
        expectOnlyOtherLibraryLeft(other);
    }
}

// Long reads without an item: the pass that decides the character set (this
// file would be refused at its very end), and a run of lines that give none
// (here all but the last).
TEST_F(Import, F6AndEscapeStopLongReadsWithoutAnItem) {
    QByteArray remarks;
    while (remarks.size() < (4 << 20))
        remarks += "' " + QByteArray(100, 'r') + "\r\n";
    const struct {
        const char* what;
        QByteArray bytes;
        const char* when; // the status at which the key is pressed
    } cases[] = {
        {"first pass", QByteArray(4 << 20, 'x') + '\0', "Reading"},
        {"lines without an item", remarks + "Public Const LAST = 1\r\n", "Importing"},
    };
    const int other = addOtherLibrary();
    ReportWatcher watcher(form);
    form->activateWindow();
    page->findBox()->setFocus();
    for (const auto& c : cases) {
        for (Qt::Key key : {Qt::Key_F6, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(c.what) + (key == Qt::Key_F6 ? ", F6" : ", Escape"));
            const QString when = QString::fromLatin1(c.when) + QStringLiteral(" big.txt:");
            modals.clearSeen();
            // One watcher serves all four runs. Without this, the backward search below could find
            // a report of an earlier run, as the file name is the same each time.
            watcher.trace.clear();
            bool pressed = false;
            watcher.action = [&](const QString& status) {
                if (!pressed && status.startsWith(when)) {
                    pressed = true;
                    QTest::keyClick(page->findBox(), key);
                }
            };
            import(QStringLiteral("big.txt"), c.bytes);
            watcher.action = nullptr;
            EXPECT_TRUE(pressed);
            EXPECT_TRUE(modals.messages().empty());
            expectOnlyOtherLibraryLeft(other);
            // It stopped at the key, long before the end of the file.
            const auto last =
                std::find_if(watcher.trace.rbegin(), watcher.trace.rend(),
                             [&](const Shown& s) { return s.status.startsWith(when); });
            ASSERT_NE(last, watcher.trace.rend());
            // The key is pressed at the first report of the phase, so the strip must not have
            // reached half of the trough.
            EXPECT_LT(last->percent, 0.5f);
        }
    }
}

TEST_F(Import, FileOverOneGibIsRefusedAtOnceWithItsSize) {
    const QString file = path(QStringLiteral("huge.txt"));
    // One byte over the limit: 1,073,741,825 bytes.
    constexpr qint64 size = (qint64(1) << 30) + 1;
    {
        // Sparse: no disk is used.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (!f.resize(size))
            GTEST_SKIP() << "no sparse file of 1 GiB here: " << f.errorString().toStdString();
    }
    page->fileDialog().FileTitle = QStringLiteral("huge.txt");
    form->ImportLibraryFile(file);
    // Said before the name is asked for.
    ASSERT_EQ(modals.seen().size(), 1u);
    const QString text = onlyMessage();
    EXPECT_TRUE(text.contains(QString::number(size))) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file))) << text.toStdString();
    EXPECT_EQ(count(QStringLiteral("Libraries")), 0);
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
}

TEST_F(Import, Utf16FilesWithAByteOrderMarkGiveTheItemsOfTheSameText) {
    const QString text = QString::fromUtf8(kMixed) +
                         QStringLiteral("Public Const COPY = \"\u00a9 \u20ac \U0001D11E\"\r\n");
    import(QStringLiteral("utf8.txt"), text.toUtf8(), QStringLiteral("UTF-8"));
    const auto expected = items(libraryId(QStringLiteral("UTF-8")));
    // The four items of kMixed and the added constant. The UTF-8 import serves as the standard for
    // both UTF-16 files.
    ASSERT_EQ(expected.size(), 5u);
    for (auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        const QString name =
            encoding == QStringConverter::Utf16LE ? QStringLiteral("LE") : QStringLiteral("BE");
        SCOPED_TRACE(name.toStdString());
        modals.clearSeen();
        // WriteBom is essential: the mark at the start tells the two byte orders apart, and
        // QStringEncoder leaves it out unless asked.
        QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
        import(name + QStringLiteral(".txt"), encode(text), name);
        EXPECT_TRUE(modals.messages().empty());
        const auto stored = items(libraryId(name));
        ASSERT_EQ(stored.size(), expected.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].name, expected[i].name);
            EXPECT_EQ(stored[i].statement, expected[i].statement);
            EXPECT_EQ(stored[i].type, expected[i].type);
            EXPECT_EQ(stored[i].dll, expected[i].dll);
        }
    }
}

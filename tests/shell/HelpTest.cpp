/*
 * Tests the Help menu against a real main window: the help window with its find bar and closing
 * keys, the About box, and the search for the help file. The menu tests share the HelpMenu
 * fixture, whose base supplies the form, the page driver, the test's folder and the scripted
 * dialogs. A test starts without a help file and calls installHelpFile when it needs one. Checks
 * of the About box are queued first and run while the menu command is being carried out. The last
 * test needs no window and works on helpFilePath alone.
 */
#include "help/AboutText.h"
#include "platform/ui/Environment.h"
#include "platform/ui/HelpViewer.h"
#include "shell/App.h"
#include "shell/frmAPI.h"
#include "shell/frmAbout.h"
#include "support/Fixtures.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

class HelpMenu : public MainWindowTest {
protected:
    QString helpFile() const { return path(QStringLiteral("tramsel-help.html")); }
    // QFile::copy does not overwrite, so this succeeds only once in a test's folder; a second call
    // there would fail the assertion.
    void installHelpFile() {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TRAMSEL_SOURCE_DIR "/src/help/tramsel-help.html"),
                                helpFile()));
    }
    // Searches the form again at each call and gives null until the help has been opened. Tests
    // therefore assert on it first, since scrollBar dereferences the result.
    HelpViewer* viewer() const {
        return form->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
    }
    QScrollBar* scrollBar() const { return viewer()->browser->verticalScrollBar(); }

    // Shows the About box; inspect runs while it is shown.
    void about(const std::function<void(frmAbout&)>& inspect) {
        // Queued before the command is triggered, because the box has come and gone by the time
        // trigger returns. The cast is unchecked and holds only because help command 3 opens a
        // frmAbout. The pending count of 0 afterwards proves that inspect ran; otherwise a box
        // that never opened would skip its checks in silence.
        modals.onForm([&](QDialog& d) { inspect(static_cast<frmAbout&>(d)); });
        page->helpCommand(3)->trigger();
        ASSERT_EQ(modals.pending(), 0) << "the About box was not shown";
    }
    static QStringList lines(const QString& text) { return text.split(QStringLiteral("\r\n")); }
    // The window in front, once the activation has gone through.
    static bool activate(QWidget* window) {
        window->activateWindow();
        // Activation is granted by the window system some time after the request, so this polls up
        // to 100 times at 10 ms, about a second, and returns false instead of hanging.
        for (int wait = 0; wait < 100 && QApplication::activeWindow() != window; ++wait)
            QTest::qWait(10);
        return QApplication::activeWindow() == window;
    }
};

TEST_F(HelpMenu, BothEntriesOpenTheHelpWindow) {
    installHelpFile();
    page->helpCommand(0)->trigger();
    ASSERT_NE(viewer(), nullptr);
    EXPECT_TRUE(viewer()->isVisible());
    EXPECT_EQ(viewer()->shownFile(), QFileInfo(helpFile()).absoluteFilePath());
    EXPECT_EQ(viewer()->windowTitle(), QStringLiteral("Tramsel Help"));
    const QString text = viewer()->browser->toPlainText();
    for (const char* topic : {"Importing a declaration file", "Searching", "Collecting items",
                              "Copying to the clipboard", "Exporting a BAS module",
                              "Managing libraries", "Compacting and repairing", "What F6 does"})
        EXPECT_TRUE(text.contains(QLatin1String(topic))) << topic;
    EXPECT_EQ(scrollBar()->value(), 0);

    // Shown already, the help entry keeps the place the reader went to.
    viewer()->resize(400, 200);
    scrollBar()->setValue(scrollBar()->maximum());
    const int end = scrollBar()->value();
    ASSERT_GT(end, 0);
    page->helpCommand(0)->trigger();
    EXPECT_EQ(scrollBar()->value(), end);

    // The hidden entry opens the contents, at the top.
    form->mnH_Click(1);
    // The contents may begin a little below the very top, so a tenth of the scroll range is
    // allowed: with an end of 2000, any place before 200 passes.
    EXPECT_LT(scrollBar()->value(), end / 10);
    EXPECT_EQ(form->findChildren<HelpViewer*>().size(), 1);
    EXPECT_TRUE(modals.seen().empty());
}

TEST_F(HelpMenu, MissingHelpFileIsSaidPlainly) {
    // The second pass meets the window that the first one opened, so both the opening and the
    // reuse of the window are covered without a file.
    for (int entry : {0, 1}) {
        form->mnH_Click(entry);
        ASSERT_NE(viewer(), nullptr);
        EXPECT_TRUE(viewer()->isVisible());
        EXPECT_TRUE(viewer()->shownFile().isEmpty());
        const QString text = viewer()->browser->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("could not be found"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(helpFile())));
    }
    EXPECT_TRUE(modals.seen().empty());

    // Once the file is there, the help shows it.
    installHelpFile();
    // The earlier failure must not be remembered: the window is the same, but the file is looked
    // for again at this click.
    form->mnH_Click(0);
    EXPECT_EQ(viewer()->windowTitle(), QStringLiteral("Tramsel Help"));
}

TEST_F(HelpMenu, AboutBoxShowsTheProgramTheDatabaseAndTheProgramDate) {
    QString shown;
    about([&](frmAbout& box) {
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(box.windowTitle(), QStringLiteral("About Tramsel"));
        // The divisions are exact and give 421 by 256. Equal minimum and maximum sizes then keep
        // the user from resizing the box.
        EXPECT_EQ(box.size(), QSize(6315 / 15, 3840 / 15));
        EXPECT_EQ(box.minimumSize(), box.maximumSize());
        EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Over the window that opened it.
        const QRect owner = form->frameGeometry();
        EXPECT_NEAR(box.frameGeometry().center().x(), owner.center().x(), 1);
        EXPECT_NEAR(box.frameGeometry().center().y(), owner.center().y(), 1);

        EXPECT_EQ(AboutPage(box).picture()->geometry(), QRect(10, 10, 36, 36));
        EXPECT_EQ(AboutPage(box).textLabel()->geometry(), QRect(52, 12, 359, 198));
        EXPECT_EQ(AboutPage(box).okButton()->geometry(), QRect(173, 217, 71, 29));
        EXPECT_EQ(AboutPage(box).okButton()->text(), QStringLiteral("&Ok"));
        EXPECT_TRUE(AboutPage(box).okButton()->font().bold());
        EXPECT_TRUE(AboutPage(box).textLabel()->wordWrap());
        ASSERT_FALSE(AboutPage(box).picture()->pixmap().isNull());
        EXPECT_EQ(AboutPage(box).picture()->pixmap().toImage(),
                  QPixmap(QStringLiteral(":/icons/tramsel.png")).toImage());
        // An icon of its own, not the main window's.
        EXPECT_FALSE(box.windowIcon().isNull());
        // QIcon has no comparison of its own, so both icons are rendered at 64 and their images
        // compared.
        EXPECT_NE(box.windowIcon().pixmap(64).toImage(), form->windowIcon().pixmap(64).toImage());

        // Copied out because the box is at hand only inside this callback. The label shows the
        // same text with plain line feeds; the replacement is made on a copy, as QString::replace
        // changes its object and shown must keep CR LF for lines().
        shown = box.aboutText;
        EXPECT_EQ(AboutPage(box).textLabel()->text(),
                  QString(shown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        AboutPage(box).okButton()->click();
        EXPECT_FALSE(box.isVisible());
    });

    const QStringList l = lines(shown);
    // Guards the indexing below. Had the box never opened, shown would be empty, and splitting it
    // gives a list of 1 entry, not 12.
    ASSERT_EQ(l.size(), 12);
    EXPECT_EQ(l[0], QStringLiteral("Tramsel version 1.0"));
    for (int empty : {1, 3, 5, 8})
        EXPECT_TRUE(l[empty].isEmpty()) << empty;
    for (int said : {2, 4, 7})
        EXPECT_FALSE(l[said].isEmpty()) << said;
    EXPECT_EQ(l[6], QStringLiteral("This program is a tool for Visual Basic programers that use "
                                   "API functions.  It can load any text file that contains API "
                                   "Declares, Types and Constants into a database and enable "
                                   "search."));
    // The captions are padded to one column of 17 characters: "Database" is 8 and 9 blanks, "EXE
    // built date" is 14 and 3 blanks. The value starts at index 17.
    EXPECT_EQ(l[9].left(17), QStringLiteral("Database         "));
    EXPECT_EQ(l[9].mid(17), databasePath());
    EXPECT_TRUE(l[11].startsWith(QStringLiteral("Windows API      generated from the MinGW-w64")));
    EXPECT_EQ(l[10].left(17), QStringLiteral("EXE built date   "));
    // The program here is the test executable itself, so the expected date comes from its own
    // file, formatted by the system locale as the box does it.
    const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    EXPECT_EQ(l[10].mid(17), QLocale::system().toString(built.date(), QLocale::ShortFormat) + u' ' +
                                 QLocale::system().toString(built.time(), QLocale::ShortFormat));
    EXPECT_FALSE(shown.endsWith(u'\n'));

    // Every showing builds the text from the start; a compact keeps the path.
    form->mnF_Click(4);
    // The compact runs as a job of the worker; the box must be opened only after it has ended,
    // when the database is there again under the same path.
    waitForWork();
    about([&](frmAbout& box) {
        EXPECT_EQ(box.aboutText, shown);
        box.close();
    });
}

TEST_F(HelpMenu, AboutSaysWhatCannotBeFound) {
    const QString missing = path(QStringLiteral("gone/tramsel"));
    // Calls the text builder directly, since a missing program file cannot be arranged for the
    // running test executable.
    QStringList l = lines(aboutBoxText(QString(), false, missing));
    ASSERT_EQ(l.size(), 12);
    EXPECT_EQ(l[9], QStringLiteral("Database         (no database is open)"));
    EXPECT_TRUE(l[10].startsWith(QStringLiteral("EXE built date   (the program file ")));
    EXPECT_TRUE(l[10].contains(QDir::toNativeSeparators(missing)));
    EXPECT_TRUE(l[10].contains(QStringLiteral("could not be found")));

    // After a failed compact or repair the connection is closed.
    context.database().Close();
    about([&](frmAbout& box) {
        l = lines(box.aboutText);
        box.close();
    });
    ASSERT_EQ(l.size(), 12);
    // Here the path is known although the connection is closed, so the line names it with "(not
    // open)". If the box had not opened, l would still hold the earlier text and this comparison
    // would fail.
    EXPECT_EQ(l[9], QStringLiteral("Database         %1 (not open)").arg(databasePath()));
    EXPECT_TRUE(modals.messages().empty());
}

TEST_F(HelpMenu, HelpWindowKeysFindAndClose) {
    installHelpFile();
    page->helpCommand(0)->trigger();
    // Kept for the whole test: closing the window only hides it, and the later help command shows
    // this same object again.
    HelpViewer* help = viewer();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(activate(help));
    const auto selection = [help] {
        return help->browser->textCursor();
    };

    // Ctrl+F, then typing, finds the first place; Enter the next; after the
    // last the first again; Shift+Enter goes back.
    EXPECT_FALSE(help->findBarShown());
    QTest::keyClick(help->browser, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(help->findBarShown());
    EXPECT_EQ(QApplication::focusWidget(), help->findBox);
    QTest::keyClicks(help->findBox, QStringLiteral("What F6"));
    EXPECT_EQ(selection().selectedText(), QStringLiteral("What F6"));
    const int first = selection().position();
    QTest::keyClick(help->findBox, Qt::Key_Return);
    // The text holds the phrase at two places. The search goes first, second, then wraps to first;
    // going back from there wraps the other way, to second.
    const int second = selection().position();
    EXPECT_GT(second, first);
    EXPECT_EQ(selection().selectedText(), QStringLiteral("What F6"));
    QTest::keyClick(help->findBox, Qt::Key_Return);
    EXPECT_EQ(selection().position(), first);
    QTest::keyClick(help->findBox, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(selection().position(), second);
    help->findBox->setText(QStringLiteral("no such words in the help"));
    EXPECT_FALSE(help->findNext());

    // Escape closes the find bar first, then the window.
    QTest::keyClick(help->findBox, Qt::Key_Escape);
    EXPECT_FALSE(help->findBarShown());
    EXPECT_TRUE(help->isVisible());
    QTest::keyClick(help->browser, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());

    page->helpCommand(0)->trigger();
    ASSERT_TRUE(help->isVisible());
    ASSERT_TRUE(activate(help));
    QTest::keyClick(help->browser, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(help->isVisible());
}

TEST(HelpFile, BesideTheProgramOrWhereAnInstallPutsIt) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString beside = QDir(bin).filePath(QStringLiteral("tramsel-help.html"));
    const QString installed = root.filePath(QStringLiteral("share/tramsel/tramsel-help.html"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installed).absolutePath()));
    setProgramFolder(bin);

    // Nowhere: the help window names the place beside the program.
    EXPECT_EQ(helpFilePath(), beside);
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TRAMSEL_SOURCE_DIR "/src/help/tramsel-help.html"), installed));
    EXPECT_EQ(helpFilePath(), installed);
    ASSERT_TRUE(QFile::copy(installed, beside));
    EXPECT_EQ(helpFilePath(), beside);
    // The folder is set through a free function and this test has no fixture to undo it, so it is
    // cleared for the tests that follow.
    setProgramFolder({});
}

} // namespace

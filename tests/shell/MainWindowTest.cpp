/*
 * Drives the main window of the program through its own controls and checks what a user would see:
 * captions, layout, keyboard access, option lists, menu commands and the coloured text view. The
 * form, its page of controls, the database context and the recorded message boxes are used
 * straight from the MainWindowTest fixture, on which both suites here are built. A test puts rows
 * into the database or hits into the list models, acts on a control, lets the events or the
 * started command finish, then reads the controls or the tables back. Two orders matter
 * throughout: answers to dialogs are queued before the command that asks for them, and libraries
 * added straight to the database are followed by a reload before the lists are read.
 */
#include "database/HeaderImport.h"
#include "platform/ui/Environment.h"
#include "shell/App.h"
#include "shell/DetailsPane.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {
// Builds a declaration whose DLL stands both in the statement text and in its own field.
// declare("Beep", "kernel32") gives Declare Function Beep Lib "kernel32" () As Long. The DLL list
// tests vary only the spelling passed as dll, so the two places always agree.
TestItem declare(const QString& name, const QString& dll) {
    return {name, QStringLiteral("Declare Function %1 Lib \"%2\" () As Long").arg(name, dll),
            ApiType::Declares, dll};
}
} // namespace

// Adds nothing to the fixture; it only gives the window tests a suite name of their own, apart
// from the option list tests.
class MainWindowForm : public MainWindowTest {};

// Reads the window as the fixture leaves it, with no hit in either list, so the expected button
// states are those of empty lists.
TEST_F(MainWindowForm, ControlsCaptionsAndInitialState) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tramsel"));
    EXPECT_EQ(page->searchFrame()->title(), QStringLiteral("  Search Options"));
    EXPECT_EQ(page->foundFrame()->title(), QStringLiteral("  &Found Items"));
    EXPECT_EQ(page->copyFrame()->title(), QStringLiteral("  Copied &Items"));
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_EQ(page->progressBar()->width(), 0);
    EXPECT_TRUE(page->searchButton()->isEnabled());
    // All of these act on a list or on the copied text, so with nothing there only Search may be
    // enabled.
    for (QPushButton* b :
         {page->clearFoundButton(), page->addButton(), page->addAllButton(), page->removeButton(),
          page->clearCopyButton(), page->copyButton(), page->exportButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Several found hits can be picked and added together, while the copy list works on one row at
    // a time.
    EXPECT_EQ(page->foundList()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(page->copyList()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(form->textViewInFront());
}

// The numbers passed to fileCommand() and helpCommand() count the separators too: 2 and 5 in the
// File menu, 2 in the Help menu. They name commands and are not positions in the menu, since
// another test finds the Windows API command directly after command 1, where command 2 would
// otherwise stand.
TEST_F(MainWindowForm, MenusCaptionsShortcutsAndHiddenHelpEntry) {
    EXPECT_EQ(page->fileMenu()->title(), QStringLiteral("&File"));
    EXPECT_EQ(page->helpMenu()->title(), QStringLiteral("&Help"));
    const struct {
        int index;
        const char* caption;
        const char* shortcut;
    } file[] = {{0, "&Import Libary Text File", "Ctrl+I"},
                {1, "&Manage Libraries", "Ctrl+L"},
                {3, "&Repair Database", "Ctrl+R"},
                {4, "C&ompact Database", "Ctrl+O"},
                {6, "E&xit", ""}};
    for (const auto& e : file) {
        EXPECT_EQ(page->fileCommand(e.index)->text(), QString::fromLatin1(e.caption));
        // For Exit the empty text makes an empty key sequence, so this line also checks that Exit
        // has no shortcut.
        EXPECT_EQ(page->fileCommand(e.index)->shortcut(),
                  QKeySequence(QString::fromLatin1(e.shortcut)));
    }
    EXPECT_TRUE(page->fileCommand(2)->isSeparator());
    EXPECT_TRUE(page->fileCommand(5)->isSeparator());
    EXPECT_EQ(page->helpCommand(0)->text(), QStringLiteral("&Tramsel Help"));
    EXPECT_EQ(page->helpCommand(1)->text(), QStringLiteral("&Search for Help On..."));
    // The entry exists and keeps its number but is hidden, so the commands after it are still 2
    // and 3.
    EXPECT_FALSE(page->helpCommand(1)->isVisible());
    EXPECT_TRUE(page->helpCommand(1)->shortcut().isEmpty());
    EXPECT_TRUE(page->helpCommand(2)->isSeparator());
    EXPECT_EQ(page->helpCommand(3)->text(), QStringLiteral("&About..."));
}

namespace {
// The control's rectangle in the window's coordinates.
QRect inWindow(const QWidget* control, const QWidget* window) {
    // geometry() is relative to the parent, and the compared controls sit in different frames.
    // Mapping each origin to one common widget makes their edges comparable.
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}
} // namespace

// The layouts' promise at the least, the design's and a maximised size: the
// frames stretch over the whole width and share the height, the command
// buttons of all frames stand in one column, nothing overlaps, and the
// status strip stays along the bottom.
TEST_F(MainWindowForm, LayoutsStretchTheFramesAndKeepTheButtonsInOneColumn) {
    // The sizes must run from small to large, because each pass expects the found frame to be at
    // least as high as in the pass before.
    const QSize sizes[] = {form->minimumSize(), QSize(900, 700), QSize(1600, 1100)};
    int lastFoundHeight = 0;
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        form->resize(size);
        // The layouts react to the resize through events, so these have to run before anything is
        // measured.
        DoEvents();
        QWidget* client = form->centralWidget();
        const int width = client->width();
        for (QGroupBox* frame : {page->searchFrame(), page->foundFrame(), page->copyFrame()}) {
            EXPECT_EQ(frame->width(), page->searchFrame()->width());
            // The frames may fall short of the client width by up to 24 pixels, which leaves room
            // for the margins: at a client width of 900 a frame must be at least 876 wide.
            EXPECT_GE(frame->width(), width - 24);
        }
        // Guards against a layout that gives new height to the other frames at the cost of the
        // found list.
        EXPECT_GE(page->foundFrame()->height(), lastFoundHeight);
        lastFoundHeight = page->foundFrame()->height();
        // The Search button sets the column, and the left edge of every other command button must
        // match it to the pixel.
        const int column = inWindow(page->searchButton(), form).x();
        for (QPushButton* b : {page->clearFoundButton(), page->addButton(), page->addAllButton(),
                               page->removeButton(), page->clearCopyButton(), page->copyButton(),
                               page->exportButton()}) {
            EXPECT_EQ(inWindow(b, form).x(), column) << b->text().toStdString();
            // Here both rectangles are in the parent's coordinates, so no mapping is needed. A
            // button cut off by a frame that is too low fails here.
            EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry()));
        }
        // Search and its text box have to share one line, compared by their centres because their
        // heights may differ.
        EXPECT_EQ(inWindow(page->searchButton(), form).center().y(),
                  inWindow(page->findBox(), form).center().y());
        // The lists take what the buttons leave.
        EXPECT_LT(inWindow(page->foundList(), form).right(),
                  inWindow(page->addButton(), form).left());
        EXPECT_LT(inWindow(page->copyList(), form).right(),
                  inWindow(page->copyButton(), form).left());
        // The strip's bottom edge must be the client area's last pixel row, with no gap at any of
        // the sizes.
        EXPECT_EQ(page->statusStrip()->geometry().bottom(), client->rect().bottom());
        EXPECT_GT(page->statusStrip()->y(), inWindow(page->detailsPane(), client).bottom() -
                                                client->mapTo(form, QPoint(0, 0)).y());
        EXPECT_GT(page->detailsPane()->height(), 0);
    }

    // Minimised, nothing moves; restored, the same layout again.
    const QRect before = page->foundFrame()->geometry();
    // The geometry is compared both while minimised and after restoring, so a layout that shrinks
    // the frame and then grows it back would still be caught.
    form->showMinimized();
    DoEvents();
    EXPECT_EQ(page->foundFrame()->geometry(), before);
    form->showNormal();
    DoEvents();
    EXPECT_EQ(page->foundFrame()->geometry(), before);
}

// Never smaller than designed, and at that size every control inside its
// frame, clear of the others.
TEST_F(MainWindowForm, WindowKeepsItsDesignSizeAtLeast) {
    // The design size is given in twips, 1440 to the inch. At 96 dots per inch a pixel is 15
    // twips, so 8625 by 5985 twips become 575 by 399 pixels; at other resolutions the quotient
    // changes, hence the division instead of fixed pixels.
    const double px = TwipsPerPixelX(), py = TwipsPerPixelY();
    EXPECT_GE(form->minimumSize().width(), int(8625 / px));
    EXPECT_GE(form->minimumSize().height(), int(5985 / py));
    // Qt holds a resize to the minimum size, so asking for half of it must end at exactly the
    // minimum. The checks that follow then run at the tightest layout the user can reach.
    form->resize(form->minimumSize() / 2);
    DoEvents();
    EXPECT_EQ(form->size(), form->minimumSize());

    // Each control is listed with the frame that is its parent. The checks compare geometry() with
    // the frame's contents and with the neighbours, which is only meaningful between children of
    // the same widget, so a control moved to another parent has to move in this table as well.
    const struct {
        QGroupBox* frame;
        std::vector<QWidget*> controls;
    } frames[] = {
        {page->searchFrame(),
         {page->libraryBox(), page->matchBox(), page->typeBox(), page->dllBox(), page->findInBox(),
          page->searchButton(), page->findBox()}},
        {page->foundFrame(),
         {page->clearFoundButton(), page->addButton(), page->addAllButton(), page->foundList(),
          page->withUsedBox()}},
        {page->copyFrame(),
         {page->removeButton(), page->clearCopyButton(), page->copyButton(), page->exportButton(),
          page->copyList(), page->viewLabel(), page->viewBox(), page->codeLabel(),
          page->codeBox()}},
    };
    for (const auto& f : frames) {
        for (QWidget* control : f.controls) {
            SCOPED_TRACE(control->accessibleName().toStdString());
            // The contents rectangle leaves out the frame's border and title, so a control that
            // slides under the caption fails too.
            EXPECT_TRUE(f.frame->contentsRect().contains(control->geometry()));
            EXPECT_GT(control->height(), 0);
            // Compares every control with all others of its frame. Each pair comes up twice, once
            // from either side, so an overlap is reported for both controls.
            for (QWidget* other : f.controls) {
                if (other != control) {
                    EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                        << other->accessibleName().toStdString();
                }
            }
        }
    }
    // At the smallest window the check box must still show its whole caption.
    EXPECT_GE(page->withUsedBox()->width(), page->withUsedBox()->sizeHint().width());
    EXPECT_EQ(page->codeBox()->y(), page->viewBox()->y());
    EXPECT_GE(page->statusStrip()->y(), page->splitter()->geometry().bottom());
}

// The splitter moves the room between the lists and the details pane.
TEST_F(MainWindowForm, SplitterSharesTheHeightBetweenTheListsAndTheDetails) {
    // A height above the minimum gives the splitter spare room to hand out; at the minimum size
    // the panes could be held at their own smallest heights.
    form->resize(900, 800);
    DoEvents();
    // Fatal on a mismatch, since the lines below index three widgets and three sizes.
    ASSERT_EQ(page->splitter()->count(), 3);
    EXPECT_EQ(page->splitter()->widget(0), page->foundFrame());
    EXPECT_EQ(page->splitter()->widget(1), page->copyFrame());
    EXPECT_EQ(page->splitter()->widget(2), page->detailsPane());
    QList<int> sizes = page->splitter()->sizes();
    const int total = sizes[0] + sizes[1] + sizes[2];
    // Gives the found frame half of the height and the other two a quarter each: of 600 pixels,
    // 300, 150 and 150. The copy frame and the found frame then have to differ visibly, and their
    // lists with them.
    page->splitter()->setSizes({total / 2, total / 4, total / 4});
    DoEvents();
    EXPECT_GT(page->foundFrame()->height(), page->copyFrame()->height());
    EXPECT_GT(page->foundList()->height(), page->copyList()->height());
}

// Checks the bar in twips against the trough, so the expected widths are plain fractions of
// pic1WidthTwips().
TEST_F(MainWindowForm, ShowProgressWritesBackOneAndResets) {
    // Passed as a variable because the call changes it: a position of 0 comes back as 1, and the
    // bar already covers one fourteenth of the trough.
    int position = 0;
    form->ShowProgress(position, 14, QStringLiteral("Searching..."));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(page->status(), QStringLiteral("Searching..."));
    EXPECT_FLOAT_EQ(form->percentWidthTwips(), float(form->pic1WidthTwips() / 14.0));

    // Beyond the total the bar is wider than the trough, which clips it.
    form->ShowProgress(28, 14, QStringLiteral("more"));
    // 28 of 14 gives a factor of 2, so the width is not held to the trough's own.
    EXPECT_FLOAT_EQ(form->percentWidthTwips(), float(form->pic1WidthTwips() * 2.0));

    // A position of -1 needs neither total nor text. It puts the ready text back and empties the
    // bar, which is how a finished job leaves the strip.
    form->ShowProgress(-1);
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_EQ(form->percentWidthTwips(), 0.f);
    EXPECT_EQ(page->progressBar()->width(), 0);

    // A total of 0 allows no fraction, so the call reports an AppError instead of drawing.
    EXPECT_THROW(form->ShowProgress(3, 0, QStringLiteral("x")), AppError);
}

// Both lists are tables over the hits: Name, DLL and Library, with the
// type where the hits are of several; a screen reader hears the name and the
// library first.
TEST_F(MainWindowForm, ListsAreTablesOfNameDllAndLibrary) {
    // A Hit is filled in the order number, name, library, statement, DLL, type. This list gets a
    // single type and the copy list below gets two, which decides whether the type column is
    // shown.
    page->foundHits().setHits({Hit{1, QStringLiteral("GetTickCount"), QStringLiteral("Kernel"),
                                   QStringLiteral("Declare Function GetTickCount Lib \"k\" ()"),
                                   QStringLiteral("kernel32"), ApiType::Declares}});
    // A constant belongs to no DLL, so its DLL field is left empty.
    page->copiedHits().setHits(
        {Hit{2, QStringLiteral("MAX_PATH"), QStringLiteral("Kernel"),
             QStringLiteral("Public Const MAX_PATH = 260"), QString(), ApiType::Constants},
         Hit{3, QStringLiteral("Beep"), QStringLiteral("Kernel"),
             QStringLiteral("Declare Function Beep Lib \"k\" ()"), QStringLiteral("kernel32"),
             ApiType::Declares}});
    const QAbstractItemModel* found = page->foundList()->model();
    const QStringList headers{QStringLiteral("Name"), QStringLiteral("DLL"),
                              QStringLiteral("Library"), QStringLiteral("Type")};
    // The found model offers all four headers, although the view hides the last one further down.
    // Hiding is a matter of the view, and code that reads the model can rely on the column.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(found->headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_EQ(found->index(0, 0).data().toString(), QStringLiteral("GetTickCount"));
    EXPECT_EQ(found->index(0, 1).data().toString(), QStringLiteral("kernel32"));
    EXPECT_EQ(found->index(0, 2).data().toString(), QStringLiteral("Kernel"));
    EXPECT_EQ(found->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("GetTickCount, Kernel"));
    // The number of the hit is also available from the library column, so a caller need not go to
    // column 0 for it.
    EXPECT_EQ(found->index(0, 2).data(Qt::UserRole).toInt(), 1);
    EXPECT_TRUE(found->index(0, 0)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("Declare Function GetTickCount")));
    // One type in the found list, two in the copy list.
    EXPECT_TRUE(page->foundList()->isColumnHidden(HitListModel::TypeColumn));
    EXPECT_FALSE(page->copyList()->isColumnHidden(HitListModel::TypeColumn));
    // A row names its type in the singular, unlike the entries of the type box, which read
    // "Constants" and "Declares".
    EXPECT_EQ(page->copyList()->model()->index(0, HitListModel::TypeColumn).data().toString(),
              QStringLiteral("Constant"));
    // With whole rows selected, a click in any column picks the hit.
    EXPECT_EQ(page->foundList()->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(MainWindowForm, EnableButtonsFollowsTheLists) {
    // Appends to the model directly, leaving DLL and type at their defaults, as the button rules
    // tested here depend only on whether hits, a selection or text exist.
    auto addEntry = [](HitListModel& list, const QString& name) {
        list.append({Hit{1, name, QStringLiteral("b"), QStringLiteral("c")}});
    };
    // Called by hand after each change, so that the test sees the rules of enableButtons() itself
    // and not which signals happen to lead to it.
    form->enableButtons();
    EXPECT_FALSE(page->clearFoundButton()->isEnabled());

    addEntry(page->foundHits(), QStringLiteral("a"));
    form->enableButtons();
    // One hit is enough for Clear and Add All. Add needs a selected row as well, which follows
    // next.
    EXPECT_TRUE(page->clearFoundButton()->isEnabled());
    EXPECT_TRUE(page->addAllButton()->isEnabled());
    EXPECT_FALSE(page->addButton()->isEnabled());
    page->foundList()->selectionModel()->select(page->foundList()->model()->index(0, 0),
                                                QItemSelectionModel::Select);
    form->enableButtons();
    EXPECT_TRUE(page->addButton()->isEnabled());

    // Text of spaces alone does not count; other text enables Clear only.
    page->copyTextView()->setPlainText(QStringLiteral("   "));
    form->enableButtons();
    EXPECT_FALSE(page->clearCopyButton()->isEnabled());
    page->copyTextView()->setPlainText(QStringLiteral(" x "));
    form->enableButtons();
    EXPECT_TRUE(page->clearCopyButton()->isEnabled());
    EXPECT_FALSE(page->copyButton()->isEnabled());
    EXPECT_FALSE(page->exportButton()->isEnabled());

    // Copy and Export depend on hits in the copy list, not on the text: with " x " alone they
    // stayed off, and one hit turns them on.
    addEntry(page->copiedHits(), QStringLiteral("a"));
    form->enableButtons();
    EXPECT_TRUE(page->copyButton()->isEnabled());
    EXPECT_TRUE(page->exportButton()->isEnabled());
    EXPECT_FALSE(page->removeButton()->isEnabled());
    // No enableButtons() follows here, so setting the index has to update Remove by itself. Index
    // -1 takes the selection away and must switch the button off again.
    form->setListIndex(page->copyList(), 0);
    EXPECT_TRUE(page->removeButton()->isEnabled());
    form->setListIndex(page->copyList(), -1);
    EXPECT_FALSE(page->removeButton()->isEnabled());
}

// The key is sent to two different controls, once plain and once with Shift, so neither the focus
// nor the modifier may matter.
TEST_F(MainWindowForm, F6SetsTheCancelFlagFromAnyControl) {
    context.cancelImport = false;
    form->activateWindow();
    page->typeBox()->setFocus();
    QTest::keyClick(page->typeBox(), Qt::Key_F6);
    EXPECT_TRUE(context.cancelImport);
    // Without this reset the second check would pass on the flag left by the first key press.
    context.cancelImport = false;
    page->findBox()->setFocus();
    QTest::keyClick(page->findBox(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(context.cancelImport);
}

TEST_F(MainWindowForm, EnterSearchesOnlyFromTheSearchText) {
    int searches = 0;
    // Counts clicks on the button beside the window's own handler, so the test does not depend on
    // what a search finds.
    QObject::connect(page->searchButton(), &QPushButton::clicked, [&searches] { ++searches; });
    form->activateWindow();
    page->findBox()->setFocus();
    QTest::keyClick(page->findBox(), Qt::Key_Return);
    EXPECT_EQ(searches, 1);
    // Qt reports the Enter key of the number pad separately from Return. Both have to search, and
    // a held Ctrl must not prevent it.
    QTest::keyClick(page->findBox(), Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(searches, 2);
    page->matchBox()->setFocus();
    QTest::keyClick(page->matchBox(), Qt::Key_Return);
    // The count stays at 2: Return in the match box must not reach the Search button.
    EXPECT_EQ(searches, 2);
}

TEST_F(MainWindowForm, ExitClosesTheDatabaseWithoutTheTail) {
    // A marker text. Had the command run through to its common end, "Ready..." would stand here
    // afterwards.
    page->statusLabel()->setText(QStringLiteral("busy"));
    page->fileCommand(6)->trigger();
    waitForWork();
    EXPECT_EQ(programEnded, 1);
    EXPECT_FALSE(context.database().isOpen());
    // The tail would have reset the status line.
    EXPECT_EQ(page->status(), QStringLiteral("busy"));
}

TEST_F(MainWindowForm, CloseBoxActsAsExit) {
    // Unlike the menu command this needs no waiting: when close() returns, the program's end has
    // been signalled once and the database is closed.
    form->close();
    EXPECT_EQ(programEnded, 1);
    EXPECT_FALSE(context.database().isOpen());
}

// Command 2 is a separator and has no action of its own, so only the common end of the menu
// handler shows: ready text, normal pointer and freshly filled lists.
TEST_F(MainWindowForm, FileCommandWithoutBranchRunsTheTail) {
    // The library goes into the database without the window being told, so finding it in the box
    // below shows that the lists were read again.
    addLibrary(QStringLiteral("Fresh"));
    page->statusLabel()->setText(QStringLiteral("busy"));
    SetHourglass(true);
    form->mnF_Click(2);
    waitForWork();
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
    EXPECT_EQ(entries(page->libraryBox()), QStringList{QStringLiteral("Fresh")});
}

TEST_F(MainWindowForm, AccessKeysReachTheirControls) {
    // The focus checks read QApplication::focusWidget(), which only names a control while its
    // window is the active one.
    form->activateWindow();
    const struct {
        Qt::Key key;
        QWidget* target;
    } cases[] = {{Qt::Key_L, page->libraryBox()},
                 {Qt::Key_M, page->matchBox()},
                 {Qt::Key_T, page->typeBox()},
                 {Qt::Key_V, page->viewBox()},
                 {Qt::Key_C, page->codeBox()}};
    for (const auto& c : cases) {
        // Moves the focus away before each key, so a target cannot pass merely because it already
        // had it.
        page->copyTextView()->setFocus();
        QTest::keyClick(form, c.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.target) << char(c.key);
    }
    // A screen reader announces these names, so each control that takes input needs one, whether
    // or not a label stands beside it.
    for (QWidget* w : std::initializer_list<QWidget*>{
             page->libraryBox(), page->matchBox(), page->typeBox(), page->dllBox(),
             page->findInBox(), page->findBox(), page->foundList(), page->copyList(),
             page->copyTextView(), page->viewBox(), page->codeBox(), page->withUsedBox()})
        EXPECT_FALSE(w->accessibleName().isEmpty());

    // The check box's key ticks it.
    page->copyTextView()->setFocus();
    QTest::keyClick(form, Qt::Key_W, Qt::AltModifier);
    // The key animates a click, which lands a moment later.
    EXPECT_TRUE(QTest::qWaitFor([this] { return page->withUsedBox()->isChecked(); }));
}

TEST_F(MainWindowForm, AccessKeysClashOnlyWhereTheMenuOrTheFocusTakesTurns) {
    // Every caption of the window and its menus, by access key.
    QMap<QChar, QStringList> captions;
    // Files a caption under the letter behind its first ampersand, in upper case because access
    // keys ignore case: "  Copied &Items" goes under I. Captions without an ampersand are left
    // out.
    const auto note = [&captions](const QString& caption) {
        const qsizetype at = caption.indexOf(QLatin1Char('&'));
        if (at >= 0 && at + 1 < caption.size())
            captions[caption[at + 1].toUpper()] << caption;
    };
    for (QLabel* w : form->findChildren<QLabel*>())
        note(w->text());
    for (QAbstractButton* w : form->findChildren<QAbstractButton*>())
        note(w->text());
    for (QGroupBox* w : form->findChildren<QGroupBox*>())
        note(w->title());
    // Menu entries are kept apart from the captions, because their letters only count while the
    // menu is open and may repeat a letter of the window.
    QMap<QChar, QStringList> menuEntries;
    for (QMenu* menu : {page->fileMenu(), page->helpMenu()}) {
        note(menu->title());
        for (QAction* entry : menu->actions()) {
            const qsizetype at = entry->text().indexOf(QLatin1Char('&'));
            if (at >= 0)
                menuEntries[entry->text()[at + 1].toUpper()] << entry->text();
        }
    }
    // Alt+F and Alt+H open the menus; Alt+R moves between the two buttons.
    const QString shared = QStringLiteral("FHR");
    // Each letter may occur once, or exactly twice if it is in shared. A new control that reuses a
    // letter fails here until it gets a free one, or until the letter is added to shared because a
    // menu or the focus tells the two apart. The loop visits only letters that are in use.
    for (auto it = captions.cbegin(); it != captions.cend(); ++it)
        EXPECT_EQ(it.value().size(), shared.contains(it.key()) ? 2 : 1)
            << it.value().join(QStringLiteral(", ")).toStdString();
    // These two are held to a stricter rule: no entry of either menu may use them. "C&ompact
    // Database", for one, has its key on O and leaves C free.
    for (const QChar key : {QLatin1Char('C'), QLatin1Char('W')}) {
        EXPECT_EQ(captions.value(key).size(), 1);
        EXPECT_FALSE(menuEntries.contains(key)) << menuEntries.value(key).join(u' ').toStdString();
    }
}

TEST_F(MainWindowForm, TabReachesTheNewControlsInOrder) {
    form->activateWindow();
    const struct {
        QWidget* from;
        QWidget* to;
    } steps[] = {{page->viewBox(), page->codeBox()}, {page->withUsedBox(), page->copyList()}};
    // Each step starts from a focus set by hand, so a wrong stop in one pair does not carry over
    // to the next.
    for (const auto& step : steps) {
        step.from->setFocus();
        QTest::keyClick(step.from, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), step.to) << step.to->accessibleName().toStdString();
    }
}

TEST_F(MainWindowTest, WindowIconComesInEveryInstalledSize) {
    const QList<QSize> sizes = form->windowIcon().availableSizes();
    // Asks for each size by itself, so a failure names the one that is missing from the icon.
    for (int size : {16, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

// Covers the option boxes: what they offer, what data their entries carry and when the DLL box is
// usable.
class OptionLists : public MainWindowTest {};

// Separates the lists that are fixed from those read from the database: with no library stored,
// the former are complete and the latter empty.
TEST_F(OptionLists, EmptyDatabase) {
    EXPECT_EQ(entries(page->findInBox()),
              (QStringList{QStringLiteral("Name"), QStringLiteral("Full Declare")}));
    // The entries carry their enum value as item data, which lets the code go by that instead of
    // the caption or the position.
    EXPECT_EQ(page->findInBox()->currentData().toInt(), int(SearchColumn::Name));
    EXPECT_EQ(entries(page->matchBox()),
              (QStringList{QStringLiteral("Any Part of Word"), QStringLiteral("Start of Word")}));
    EXPECT_EQ(page->matchBox()->itemData(1).toInt(), int(SearchMatch::StartOfWord));
    EXPECT_EQ(page->libraryBox()->count(), 0);
    // -1 is Qt's index for no selection, so code that reads the current library has to expect an
    // invalid value here.
    EXPECT_EQ(page->libraryBox()->currentIndex(), -1);
    EXPECT_EQ(entries(page->typeBox()),
              (QStringList{QStringLiteral("Constants"), QStringLiteral("Declares"),
                           QStringLiteral("Enums"), QStringLiteral("Types")}));
    EXPECT_EQ(page->typeBox()->currentData().toInt(), apiTypeId(ApiType::Constants));
    EXPECT_EQ(entries(page->viewBox()),
              (QStringList{QStringLiteral(" As List"), QStringLiteral(" As Text")}));
    EXPECT_EQ(page->dllBox()->count(), 0);
    EXPECT_FALSE(page->dllBox()->isEnabled());
    // Picking the declarations type changes nothing without a library.
    pickType(ApiType::Declares);
    EXPECT_FALSE(page->dllBox()->isEnabled());
}

TEST_F(OptionLists, OneLibraryHasNoAllLibrariesEntry) {
    const int id = addLibrary(QStringLiteral("Win32"),
                              {declare(QStringLiteral("GetTickCount"), QStringLiteral("kernel32")),
                               declare(QStringLiteral("Beep"), QStringLiteral("kernel32"))});
    // addLibrary() writes only to the database; the boxes show the new library after this call.
    reload();
    EXPECT_EQ(entries(page->libraryBox()), QStringList{QStringLiteral("Win32")});
    // The entry carries the LibID that addLibrary() returned, and a single library is selected
    // without any action by the user.
    EXPECT_EQ(page->libraryBox()->currentData().toInt(), id);
    pickType(ApiType::Declares);
    // One DLL alone: selected, enabled, no "ALL".
    EXPECT_EQ(entries(page->dllBox()), QStringList{QStringLiteral("kernel32")});
    EXPECT_EQ(page->dllBox()->currentIndex(), 0);
    EXPECT_TRUE(page->dllBox()->isEnabled());
}

TEST_F(OptionLists, ThreeLibrariesSortedAfterTheAllLibrariesEntry) {
    // Four declarations over two DLLs, each DLL named twice. GDI32 and gdi32 differ only in case,
    // so the list must come to "ALL" and two names, three entries in all.
    const int zeta =
        addLibrary(QStringLiteral("zeta"), {declare(QStringLiteral("A"), QStringLiteral("user32")),
                                            declare(QStringLiteral("B"), QStringLiteral("GDI32")),
                                            declare(QStringLiteral("C"), QStringLiteral("user32")),
                                            declare(QStringLiteral("D"), QStringLiteral("gdi32"))});
    // The libraries are added as zeta, Alpha, beta, so the order in the box cannot simply be the
    // order of storing.
    const int alpha = addLibrary(QStringLiteral("Alpha"));
    addLibrary(QStringLiteral("beta"), {{QStringLiteral("MAX_PATH"),
                                         QStringLiteral("Public Const MAX_PATH = 260"),
                                         ApiType::Constants,
                                         {}}});
    reload();
    EXPECT_EQ(entries(page->libraryBox()),
              (QStringList{QStringLiteral("All Libaries"), QStringLiteral("Alpha"),
                           QStringLiteral("beta"), QStringLiteral("zeta")}));
    // It stands for every library and carries no LibID.
    EXPECT_FALSE(page->libraryBox()->itemData(0).isValid());
    EXPECT_EQ(page->libraryBox()->currentIndex(), 0);

    // The all-libraries entry has no DLL list, also for declarations.
    pickType(ApiType::Declares);
    EXPECT_EQ(page->dllBox()->count(), 0);
    EXPECT_FALSE(page->dllBox()->isEnabled());

    // Several DLLs: "ALL" first, then the names once each, ascending, case ignored.
    form->setListIndex(page->libraryBox(), 3);
    EXPECT_EQ(page->libraryBox()->currentData().toInt(), zeta);
    QStringList dlls = entries(page->dllBox());
    ASSERT_EQ(dlls.size(), 3);
    EXPECT_EQ(dlls[0], QStringLiteral("ALL"));
    // Both spellings occur once, so neither has the majority and the test accepts either.
    EXPECT_EQ(dlls[1].toLower(), QStringLiteral("gdi32"));
    EXPECT_EQ(dlls[2], QStringLiteral("user32"));
    EXPECT_EQ(page->dllBox()->currentIndex(), 0);

    // A library without declarations: enabled and empty.
    form->setListIndex(page->libraryBox(), 1);
    EXPECT_EQ(page->libraryBox()->currentData().toInt(), alpha);
    EXPECT_EQ(page->dllBox()->count(), 0);
    EXPECT_TRUE(page->dllBox()->isEnabled());
    EXPECT_EQ(page->dllBox()->currentIndex(), -1);

    // Other types: empty, no selection, disabled.
    form->setListIndex(page->libraryBox(), 3);
    pickType(ApiType::Enums);
    EXPECT_EQ(page->dllBox()->count(), 0);
    EXPECT_FALSE(page->dllBox()->isEnabled());
}

// A DLL spelled with or without ".dll", in any letter case, is one entry,
// shown as most of its declarations spell it, and its search finds them all.
TEST_F(OptionLists, EveryDllSpellingIsOneEntry) {
    addLibrary(QStringLiteral("Mixed"),
               {declare(QStringLiteral("A"), QStringLiteral("user32")),
                declare(QStringLiteral("B"), QStringLiteral("user32.dll")),
                declare(QStringLiteral("C"), QStringLiteral("User32")),
                declare(QStringLiteral("D"), QStringLiteral("USER32.DLL")),
                declare(QStringLiteral("E"), QStringLiteral("user32")),
                declare(QStringLiteral("F"), QStringLiteral("Kernel32.dll")),
                declare(QStringLiteral("G"), QStringLiteral("kernel32.dll")),
                declare(QStringLiteral("H"), QStringLiteral("kernel32.dll")),
                declare(QStringLiteral("I"), QStringLiteral("user32.dll.dll"))});
    reload();
    pickType(ApiType::Declares);
    EXPECT_EQ(entries(page->dllBox()),
              (QStringList{QStringLiteral("ALL"), QStringLiteral("kernel32.dll"),
                           QStringLiteral("user32"), QStringLiteral("user32.dll.dll")}));
    // Entry 2 is user32, after "ALL" and kernel32.dll. With the search text empty, only the DLL
    // narrows the result.
    form->setListIndex(page->dllBox(), 2);
    page->findBox()->clear();
    clickSearch();
    QStringList found;
    for (const QString& line : page->found())
        found << line.section(u'\t', 0, 0);
    EXPECT_EQ(found, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                  QStringLiteral("D"), QStringLiteral("E")}));
    // The statements keep their spelling.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Statement FROM APIStatements WHERE DisplayName = 'D'"))
                  .toString(),
              QStringLiteral("Declare Function D Lib \"USER32.DLL\" () As Long"));
}

// Shows what a reload keeps and what it resets: the hits of both lists stay, while the search
// text, the Export button and the chosen view go back to their starting state.
TEST_F(OptionLists, ReloadKeepsTheListsButEmptiesTheSearchText) {
    page->copiedHits().append(
        {Hit{1, QStringLiteral("A"), QStringLiteral("lib"), QStringLiteral("Declare A")}});
    page->foundHits().append(
        {Hit{2, QStringLiteral("B"), QStringLiteral("lib"), QStringLiteral("Declare B")}});
    page->findBox()->setText(QStringLiteral("Get"));
    form->setListIndex(page->viewBox(), 1);
    // Switched on by hand, so that finding it off afterwards is the work of the reload. It goes
    // off even though the copy list still holds its hit.
    page->exportButton()->setEnabled(true);
    reload();
    EXPECT_EQ(page->copyList()->count(), 1);
    EXPECT_EQ(page->foundList()->count(), 1);
    EXPECT_TRUE(page->findBox()->text().isEmpty());
    EXPECT_FALSE(page->exportButton()->isEnabled());
    EXPECT_FALSE(form->textViewInFront());
}

TEST_F(OptionLists, QtSignalsOnClearDoNotRunTheClickHandlers) {
    addLibrary(QStringLiteral("One"), {declare(QStringLiteral("A"), QStringLiteral("user32"))});
    reload();
    pickType(ApiType::Declares);
    ASSERT_EQ(page->dllBox()->count(), 1);
    // Emptying the library list must not rebuild the DLL list by itself.
    page->libraryBox()->clear();
    page->libraryBox()->addItem(QStringLiteral("Other"), 99);
    EXPECT_EQ(entries(page->dllBox()), QStringList{QStringLiteral("user32")});
}

TEST_F(MainWindowForm, AltFAndAltHOpenTheMenusNotTheControls) {
    form->activateWindow();
    const struct {
        Qt::Key key;
        QMenu* menu;
    } cases[] = {{Qt::Key_F, page->fileMenu()}, {Qt::Key_H, page->helpMenu()}};
    for (const auto& c : cases) {
        // Starts each pass from a control that neither key belongs to.
        page->matchBox()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
        DoEvents();
        EXPECT_TRUE(c.menu->isVisible()) << char(c.key);
        // An open menu takes the keyboard for itself, so it has to be closed before the next key
        // is sent.
        c.menu->close();
        DoEvents();
    }
    // Neither the found list nor the search text took the focus.
    EXPECT_NE(QApplication::focusWidget(), page->foundList());
    EXPECT_NE(QApplication::focusWidget(), page->findBox());
}

// File > Add Windows API Library, for a database made before it came along.
TEST_F(MainWindowForm, AddWindowsApiLibraryStoresItOnceAndLists) {
    const QList<QAction*> menu = page->fileMenu()->actions();
    // Looked up by its neighbour and not by a number, since this command is not among those
    // numbered by fileCommand().
    ASSERT_EQ(menu.indexOf(page->addWindowsApiCommand()), menu.indexOf(page->fileCommand(1)) + 1);
    EXPECT_EQ(page->addWindowsApiCommand()->text(), QStringLiteral("&Add Windows API Library"));

    page->addWindowsApiCommand()->trigger();
    // The command goes on after trigger() has returned, so messages and tables may only be read
    // once the work is done.
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.startsWith(
        QStringLiteral("The library 'Windows API' was added with ")));
    EXPECT_TRUE(entries(page->libraryBox()).contains(QStringLiteral("Windows API")));
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));

    // A second time it asks, and No changes nothing.
    const qint64 items = scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements")).toLongLong();
    const qint64 id = scalar(QStringLiteral("SELECT LibID FROM Libraries")).toLongLong();
    // Drops the report of the first run, so that message 0 below is the question.
    modals.clearSeen();
    // The question is asked while the command runs, so its answer has to be waiting beforehand.
    modals.answerMessage(vb::vbNo);
    page->addWindowsApiCommand()->trigger();
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_EQ(modals.messages()[0].text,
              QStringLiteral("The database holds a library named 'Windows API' already. Replace "
                             "it with the Windows API library of this version of Tramsel?"));
    EXPECT_EQ(modals.messages()[0].style, vb::vbYesNo | vb::vbInformation);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT LibID FROM Libraries")).toLongLong(), id);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements")).toLongLong(), items);
}

// A library of that name from an earlier version (or the user's own) is
// replaced by the built-in one when the user says Yes, as the new one
// completes.
TEST_F(MainWindowForm, AddWindowsApiLibraryReplacesAnEarlierOneWhenAsked) {
    // Stands in for the earlier library with a single statement, whose exact text can be looked
    // for afterwards.
    const int earlier =
        addLibrary(QStringLiteral("Windows API"),
                   {{QStringLiteral("GetTickCount"),
                     QStringLiteral("Declare Function GetTickCount Lib \"kernel32\" () As Long"),
                     ApiType::Declares, QStringLiteral("kernel32")}});
    page->form().LoadMe();
    modals.answerMessage(vb::vbYes);
    page->addWindowsApiCommand()->trigger();
    waitForWork();
    // The question comes first and the report second; a replacement without a question would leave
    // only one message.
    ASSERT_EQ(modals.messages().size(), 2u);
    EXPECT_TRUE(modals.messages()[0].text.contains(QStringLiteral("Replace it")));
    EXPECT_TRUE(modals.messages()[1].text.startsWith(
        QStringLiteral("The library 'Windows API' was added with ")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries")).toInt(), 1);
    // The new library is stored under a LibID of its own, not written into the old row, so whoever
    // kept the old number no longer finds anything under it.
    EXPECT_NE(scalar(QStringLiteral("SELECT LibID FROM Libraries")).toInt(), earlier);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements WHERE LibID = ?"), {earlier})
            .toInt(),
        0);
    // Searches by the text without regard to the LibID, which also catches an old statement
    // carried over to the new library. The leading percent sign allows for words in front, such as
    // Public.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements WHERE Statement LIKE "
                                    "'%GetTickCount Lib \"kernel32\" () As Long'"))
                  .toInt(),
              0);
    EXPECT_EQ(entries(page->libraryBox()), QStringList{QStringLiteral("Windows API")});
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
}

// File > Import C Header asks for the header, the DLL and the name.
TEST_F(MainWindowForm, ImportCHeaderAsksAndStores) {
    const QList<QAction*> menu = page->fileMenu()->actions();
    EXPECT_EQ(menu.indexOf(page->importHeaderCommand()),
              menu.indexOf(page->addWindowsApiCommand()) + 1);
    // The import depends on something that may not be present where the tests run. A text returned
    // here says what is lacking and becomes the reason for the skip, while the menu position above
    // is checked in either case.
    if (const QString missing = headerImportMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();

    // The answers are queued by kind, and the two inputs are used in the order asked: first the
    // DLL, then the library's name.
    modals.answerFile(QStringLiteral(TRAMSEL_SOURCE_DIR "/tests/cli/headers/vendor.h"));
    modals.answerInput(QStringLiteral("vendor.dll"));
    modals.answerInput(QStringLiteral("Vendor"));
    page->importHeaderCommand()->trigger();
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    // These counts belong to the contents of vendor.h, so a change to that header has to be
    // followed here.
    EXPECT_TRUE(modals.messages()[0].text.startsWith(
        QStringLiteral("Library 'Vendor' stored: 11 declarations, 3 Types, 1 Enums, 6 constants.")))
        << modals.messages()[0].text.toStdString();
    // A function that a declaration cannot call is named in the report, so the user learns about
    // it although the import succeeds.
    EXPECT_TRUE(
        modals.messages()[0].text.contains(QStringLiteral("cannot call them: VndVersion.")));
    EXPECT_TRUE(entries(page->libraryBox()).contains(QStringLiteral("Vendor")));

    // A failure is told and stores nothing.
    modals.clearSeen();
    const QString missing = path(QStringLiteral("missing.h"));
    QFile file(missing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#include <vendor_extra.h>\nint f(void);\n");
    // Closing writes the buffered text to disk; the import opens the file by its name and needs it
    // complete.
    file.close();
    modals.answerFile(missing);
    modals.answerInput(QStringLiteral("x.dll"));
    modals.answerInput(QStringLiteral("Missing"));
    page->importHeaderCommand()->trigger();
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.contains(
        QStringLiteral("'vendor_extra.h' file not found; name the folder that holds it with -I")))
        << modals.messages()[0].text.toStdString();
    // The name was given before the header was read, so this checks that the failed import leaves
    // no empty library behind.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM Libraries WHERE Library = 'Missing'")).toInt(),
        0);
}

// A vendor's header that leaves windows.h to its user imports from the window too.
TEST_F(MainWindowForm, ImportCHeaderReadsAHeaderAfterWindowsH) {
    if (const QString missing = headerImportMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString header = path(QStringLiteral("device.h"));
    QFile file(header);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // HANDLE, WINAPI, LPCSTR and DWORD all come from windows.h, which the text does not include.
    // The import can only read the line if these names are supplied to it.
    file.write("HANDLE WINAPI DevOpen(LPCSTR port, DWORD flags);\n");
    file.close();
    modals.answerFile(header);
    modals.answerInput(QStringLiteral("device.dll"));
    modals.answerInput(QStringLiteral("Device"));
    page->importHeaderCommand()->trigger();
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.startsWith(
        QStringLiteral("Library 'Device' stored: 1 declarations")))
        << modals.messages()[0].text.toStdString();
    // Shows how the types are carried over: LPCSTR becomes ByVal String, DWORD becomes ByVal Long,
    // and HANDLE becomes LongPtr because its size follows the pointer size.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Statement FROM APIStatements WHERE DisplayName = "
                                    "'DevOpen'"))
                  .toString(),
              QStringLiteral("Public Declare PtrSafe Function DevOpen Lib \"device.dll\" (ByVal "
                             "port As String, ByVal flags As Long) As LongPtr"));
}

// The text view colours what scrolls into sight.
TEST_F(MainWindowForm, TheTextViewColoursTheLinesScrolledTo) {
    // 400 one-line constants make a text far longer than the window, so the first lines and the
    // last are never in sight together.
    std::vector<Hit> hits;
    hits.reserve(400);
    for (int i = 0; i < 400; ++i)
        hits.push_back(Hit{i + 1, QStringLiteral("C%1").arg(i), QStringLiteral("lib"),
                           QStringLiteral("Public Const C%1 = %1").arg(i)});
    page->copiedHits().setHits(std::move(hits));
    form->resize(900, 700);
    // Entry 1 is " As Text", which brings the text view to the front.
    form->setListIndex(page->viewBox(), 1);
    DoEvents();
    QTextDocument* text = page->copyTextView()->document();
    // Highlighting leaves its formats in the layout of a line's block, so a line without formats
    // has not been coloured yet.
    auto coloured = [text](int number) {
        return !text->findBlockByNumber(number).layout()->formats().isEmpty();
    };
    EXPECT_TRUE(coloured(0));
    EXPECT_FALSE(coloured(390));
    // By the scroll bar, and by a jump of the cursor to the end.
    page->copyTextView()->verticalScrollBar()->setValue(200);
    DoEvents();
    EXPECT_TRUE(coloured(205)) << page->copyTextView()->verticalScrollBar()->value();
    page->copyTextView()->setFocus();
    // Ctrl+End moves the cursor and the view follows it, so this reaches the end without the
    // scroll bar being set directly.
    QTest::keyClick(page->copyTextView(), Qt::Key_End, Qt::ControlModifier);
    DoEvents();
    EXPECT_TRUE(coloured(398)) << page->copyTextView()->verticalScrollBar()->value();
}

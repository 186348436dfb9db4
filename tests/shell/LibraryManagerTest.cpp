/*
 * Works the Manage Libraries dialog as a user would, opened from the main window, and checks what
 * Save, Cancel and Export leave in the database, in files and in the main window. A test queues a
 * function that drives the dialog, fires the menu command, which shows the dialog modally, and
 * waits for the work that follows. Edits and removals stay in the dialog's lists until Save writes
 * them in one transaction, while an export is written at once. Some tests also log the SQL of the
 * save, with the progress shown at each statement.
 */
#include "platform/ui/Environment.h"
#include "shell/App.h"
#include "shell/DetailsPane.h"
#include "shell/frmAPI.h"
#include "shell/frmLibraries.h"
#include "support/Fixtures.h"
#include "support/OnWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <sqlite3.h>

namespace {

// Every statement the connections of the window's jobs run, with the
// progress bar's share and the status text at that moment. The job waits
// at each report until the window has shown it (the fixture's lockstep), so
// what the strip shows does not change under the log.
class StatementLog {
public:
    // One statement as it begins, so the progress is what was shown before its own work.
    struct Entry {
        QString sql;
        // A share of the full bar, from 0 to 1.
        double progress;
        QString status;
    };

    // The hook is handed a job's own context, so the trace is set on the connection that does the
    // job's work. Both the hook and the trace keep a pointer to this log, which therefore has to
    // outlive the job.
    explicit StatementLog(frmAPI& form) : form_(form) {
        form.worker().setJobHook([this](AppContext& job) {
            sqlite3_trace_v2(job.database().handle(), SQLITE_TRACE_STMT, &StatementLog::trace,
                             this);
        });
    }
    // Takes the hook out, so that a later job does not call into a log that is gone. The form has
    // to outlive the log for this.
    ~StatementLog() { form_.worker().setJobHook({}); }
    // A copy would have another address than the one the hook and the trace hold.
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // The entries whose text starts with one of the given words.
    std::vector<Entry> writes() const {
        // Leaves out the reads and the start of the transaction. The words are compared without
        // regard to case, and no entry can match two of them, so none is listed twice.
        std::vector<Entry> result;
        for (const Entry& e : entries_)
            for (const char* word : {"Update", "DELETE", "INSERT", "COMMIT"})
                if (e.sql.startsWith(QLatin1String(word), Qt::CaseInsensitive))
                    result.push_back(e);
        return result;
    }
    QStringList texts(const std::vector<Entry>& entries) const {
        QStringList result;
        for (const Entry& e : entries)
            result << e.sql;
        return result;
    }

private:
    // SQLite calls this as a statement starts and passes the text with its placeholders unfilled,
    // so bound values show as "?" in the log.
    static int trace(unsigned, void* self, void*, void* text) {
        auto* log = static_cast<StatementLog*>(self);
        // Divides in float, which is why the shares are later compared with a small tolerance.
        const double share = log->form_.percentWidthTwips() / float(log->form_.pic1WidthTwips());
        log->entries_.push_back({QString::fromUtf8(static_cast<const char*>(text)), share,
                                 log->form_.lblStatus->text()});
        return 0;
    }

    frmAPI& form_;
    std::vector<Entry> entries_;
};

// Gives the tests a driver for the modal dialog, three sample libraries and checks of the stored
// and the listed state.
class LibraryManager : public MainWindowTest {
protected:
    // Runs the manage command; drive works the dialog while it is shown.
    void manage(std::function<void(frmLibraries&)> drive) {
        // Queued before the command, because the command shows the dialog modally and the test
        // gets no turn of its own until it closes. The cast relies on the next form shown being
        // the library dialog.
        modals.onForm([drive = std::move(drive)](QDialog& d) {
            auto& dialog = static_cast<frmLibraries&>(d);
            dialog.activateWindow();
            // Lets the activation take effect before the test sends keys or clicks.
            DoEvents();
            drive(dialog);
        });
        form->mnF_Click(1);
        // A save goes on as a job after the dialog has closed; the checks that follow a call need
        // its result.
        waitForWork();
        // A function left in the queue never ran, and its checks would otherwise be missed without
        // notice.
        EXPECT_EQ(modals.pending(), 0) << "the dialog was not shown";
    }

    // Three libraries, stored in an order apart from their names.
    void addThree() {
        // The stored order is zeta, Alpha, beta, while the sorted lists show Alpha, beta, zeta, so
        // a mix-up of row and ID shows. Each library holds one item. In an empty database the IDs
        // are 1, 2 and 3.
        zeta = addLibrary(
            QStringLiteral("zeta"),
            {{QStringLiteral("A"), QStringLiteral("Declare Function A Lib \"z\" () As Long"),
              ApiType::Declares, QStringLiteral("z")}});
        alpha = addLibrary(
            QStringLiteral("Alpha"),
            {{QStringLiteral("B"), QStringLiteral("Public Const B = 1"), ApiType::Constants, {}}});
        beta = addLibrary(
            QStringLiteral("beta"),
            {{QStringLiteral("C"), QStringLiteral("Public Const C = 2"), ApiType::Constants, {}}});
        // The libraries went straight into the database, so the window has to read them before the
        // dialog can list them.
        reload();
    }

    QStringList storedNames() {
        // Ordered by ID, so a renamed library keeps its place here whatever its new name.
        return column(QStringLiteral("SELECT Library FROM Libraries ORDER BY LibID"));
    }

    // The libraries in stored order, how many items they hold, and the entries
    // of the window's drop-down.
    void expectLibraries(const QStringList& stored, int items, const QStringList& listed) {
        EXPECT_EQ(storedNames(), stored);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt(), items);
        EXPECT_EQ(entries(form->cboLibrary), listed);
    }
    // As addThree left them.
    void expectThreeUnchanged() {
        // One item for each library makes three. The drop-down is sorted without regard to case
        // and has the entry for all libraries in front.
        expectLibraries({QStringLiteral("zeta"), QStringLiteral("Alpha"), QStringLiteral("beta")},
                        3,
                        {QStringLiteral("All Libaries"), QStringLiteral("Alpha"),
                         QStringLiteral("beta"), QStringLiteral("zeta")});
    }

    static void clickEntry(frmLibraries& d, int row) {
        QListWidget* list = d.lstLibraries;
        // Clicks the middle of the row in the list's viewport, the widget that takes a list's
        // mouse events.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    static void clickButton(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Leaves the new name in the box with the focus still there. The entry takes the name when the
    // focus leaves or a key saves, so what a test does next decides when that happens.
    static void rename(frmLibraries& d, int row, const QString& name) {
        clickEntry(d, row);
        d.txtLib->setFocus();
        d.txtLib->selectAll();
        // The old name is deleted by its own key press, so an empty new name leaves an empty box.
        QTest::keyClick(d.txtLib, Qt::Key_Delete);
        QTest::keyClicks(d.txtLib, name);
    }

    int zeta = 0, alpha = 0, beta = 0;
};

TEST_F(LibraryManager, FormDesign) {
    addThree();
    manage([this](frmLibraries& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Manage Libraries"));
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::Tool));
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // The design's size at least, fixed.
        EXPECT_GE(d.width(), 3915 / 15);
        EXPECT_GE(d.height(), 4140 / 15);
        EXPECT_EQ(d.minimumSize(), d.maximumSize());

        // Over the window that opened it.
        const QRect owner = form->frameGeometry();
        // One pixel of play covers the rounding when a width or height is odd.
        EXPECT_NEAR(d.frameGeometry().center().x(), owner.center().x(), 1);
        EXPECT_NEAR(d.frameGeometry().center().y(), owner.center().y(), 1);

        // Export's key is x: Alt+E reaches the name box.
        const struct {
            // A null caption is not checked, but a null tag means that the control must have no
            // tool tip.
            QWidget* control;
            QWidget* container;
            const char* caption;
            const char* tag;
        } design[] = {
            {d.pic[1], &d, nullptr, nullptr},
            {d.Label1, d.pic[1], "&Available Libraries", nullptr},
            {d.lstLibraries, d.pic[1], nullptr, "List of Available Libraries"},
            {d.btnRemoveLibrary, d.pic[1], "&Remove",
             "Click here to remove a Library.  Library will not be deleted until you click the "
             "Save button."},
            {d.btnExport, d.pic[1], "E&xport", "Exports a Library file to a VB BAS module."},
            {d.Label2, d.pic[1], "&Edit Selected Library Name", nullptr},
            {d.txtLib, d.pic[1], nullptr, "Edit the name of a Library in this box."},
            {d.btnSave, &d, "&Save", "Commits your changes."},
            {d.btnClose, &d, "&Cancel", "Cancels any of your changes."},
            {d.lstLibrariesDel, &d, nullptr, nullptr},
        };
        // Laid out inside the dialog, the panel filling it, nothing over
        // anything else.
        EXPECT_EQ(d.pic[1]->geometry(), d.rect());
        for (const auto& c : design) {
            SCOPED_TRACE(c.control->metaObject()->className());
            EXPECT_EQ(c.control->parentWidget(), c.container);
            // The controls have different parents, so their places are compared in the dialog's
            // coordinates.
            const QRect place(c.control->mapTo(&d, QPoint(0, 0)), c.control->size());
            // The list of removed libraries is never shown, so its place does not matter.
            if (c.control != d.lstLibrariesDel) {
                EXPECT_TRUE(d.rect().contains(place));
            }
            for (const auto& other : design) {
                // Passes over the control itself, the panel, which lies under the others by
                // design, and what is hidden.
                if (other.control == c.control || other.control == d.pic[1] ||
                    c.control == d.pic[1] || !other.control->isVisibleTo(&d) ||
                    !c.control->isVisibleTo(&d))
                    continue;
                const QRect otherPlace(other.control->mapTo(&d, QPoint(0, 0)),
                                       other.control->size());
                EXPECT_FALSE(place.intersects(otherPlace))
                    << other.control->metaObject()->className();
            }
            if (c.caption) {
                const auto* label = qobject_cast<QLabel*>(c.control);
                const auto* button = qobject_cast<QPushButton*>(c.control);
                // The rows with a caption are labels or buttons; for the others both casts could
                // give null, hence the condition above.
                EXPECT_EQ(label ? label->text() : button->text(), QString::fromLatin1(c.caption));
            }
            EXPECT_EQ(c.control->toolTip(), c.tag ? QString::fromLatin1(c.tag) : QString());
        }
        EXPECT_FALSE(d.lstLibrariesDel->isVisible());
        EXPECT_TRUE(d.txtLib->text().isEmpty());
        EXPECT_EQ(d.lstLibraries->selectionMode(), QAbstractItemView::SingleSelection);
        // A label's access key moves the focus to its buddy, so these two make Alt+A and Alt+E
        // work.
        EXPECT_EQ(d.Label1->buddy(), d.lstLibraries);
        EXPECT_EQ(d.Label2->buddy(), d.txtLib);
        // Save and Cancel stand in front of the panel.
        EXPECT_EQ(d.childAt(d.btnSave->geometry().center()), d.btnSave);
        EXPECT_EQ(d.childAt(d.btnClose->geometry().center()), d.btnClose);
    });
}

TEST_F(LibraryManager, ListsEveryLibraryButNotTheAllLibrariesEntry) {
    // With a single library the drop-down has no entry for all libraries; with several it stands
    // first. The dialog must list the right rows in both states.
    const int only = addLibrary(QStringLiteral("Only"));
    reload();
    manage([&](frmLibraries& d) {
        EXPECT_EQ(entries(d.lstLibraries), QStringList{QStringLiteral("Only")});
        EXPECT_EQ(frmLibraries::libId(d.lstLibraries, 0), only);
    });

    addThree();
    // Makes sure that the entry is there to be left out.
    ASSERT_EQ(form->cboLibrary->itemText(0), QStringLiteral("All Libaries"));
    manage([&](frmLibraries& d) {
        // In the drop-down's order, sorted by name.
        EXPECT_EQ(entries(d.lstLibraries),
                  (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                               QStringLiteral("Only"), QStringLiteral("zeta")}));
        // The IDs are checked besides the names, because Save finds its rows by them.
        EXPECT_EQ(frmLibraries::libId(d.lstLibraries, 0), alpha);
        EXPECT_EQ(frmLibraries::libId(d.lstLibraries, 3), zeta);
        // Removed libraries are gathered in this hidden list, which starts empty.
        EXPECT_EQ(d.lstLibrariesDel->count(), 0);
    });
}

TEST_F(LibraryManager, RenameThroughTheNameBoxThenSave) {
    addThree();
    manage([&](frmLibraries& d) {
        // An edit without a selected entry changes nothing.
        d.txtLib->setFocus();
        QTest::keyClicks(d.txtLib, QStringLiteral("ignored"));
        // The click is there to take the focus from the box, the moment when an edit would reach
        // the list. With nothing selected, Export opens no file dialog.
        clickButton(d.btnExport);
        EXPECT_EQ(
            entries(d.lstLibraries),
            (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("zeta")}));

        clickEntry(d, 1);
        EXPECT_EQ(d.txtLib->text(), QStringLiteral("beta"));
        rename(d, 1, QStringLiteral("Gamma"));
        // Pressing Save takes the focus first, so the edit is saved.
        clickButton(d.btnSave);
        // The tag tells the opener how the dialog ended: "SAVE" starts the writing, anything else
        // drops the changes.
        EXPECT_EQ(d.Tag, QStringLiteral("SAVE"));
        EXPECT_FALSE(d.isVisible());
    });
    // Gamma keeps the place of beta, since the row is updated under its ID and not replaced.
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("zeta"), QStringLiteral("Alpha"),
                                          QStringLiteral("Gamma")}));
    EXPECT_EQ(entries(form->cboLibrary),
              (QStringList{QStringLiteral("All Libaries"), QStringLiteral("Alpha"),
                           QStringLiteral("Gamma"), QStringLiteral("zeta")}));
    EXPECT_TRUE(modals.messages().empty());
    // The save runs behind the main window, so the status text and the mouse pointer must be back
    // to normal when it is done.
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
}

// A name typed into the box and saved by key, the focus still in the box.
TEST_F(LibraryManager, AltSOrEnterSavesTheNameTypedLast) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"Alt+S", Qt::Key_S, Qt::AltModifier}, {"Enter", Qt::Key_Return, Qt::NoModifier}};
    // Added once for both rounds. The first turns Alpha into "Renamed 1", which sorts after beta,
    // so row 0 in the second round is beta.
    addThree();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QStringLiteral("Renamed %1").arg(++round);
        manage([&](frmLibraries& d) {
            rename(d, 0, typed);
            // The key itself has to bring the typed name into the list, as nothing has taken the
            // focus from the box before it.
            ASSERT_EQ(QApplication::focusWidget(), d.txtLib);
            QTest::keyClick(d.txtLib, c.key, c.modifiers);
            // An access key animates a click, which lands a moment later.
            EXPECT_TRUE(QTest::qWaitFor([&d] { return d.Tag == QLatin1String("SAVE"); }));
        });
        EXPECT_TRUE(column(QStringLiteral("SELECT Library FROM Libraries")).contains(typed));
    }
    EXPECT_TRUE(modals.messages().empty());
}

// Each access key of the dialog reaches one control: Alt+E the name box,
// Alt+X Export.
TEST_F(LibraryManager, AccessKeysAreDistinct) {
    addThree();
    manage([&](frmLibraries& d) {
        // Groups the captions by the letter after the "&", in capitals; two captions under one
        // letter would share a key.
        QMap<QChar, QStringList> keys;
        for (QLabel* label : d.findChildren<QLabel*>())
            keys[label->text()[label->text().indexOf(u'&') + 1].toUpper()] << label->text();
        for (QPushButton* button : d.findChildren<QPushButton*>())
            keys[button->text()[button->text().indexOf(u'&') + 1].toUpper()] << button->text();
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            EXPECT_EQ(it.value().size(), 1) << it.value().join(u',').toStdString();
        // Starts away from the name box, so that Alt+E has to move the focus there.
        d.lstLibraries->setFocus();
        QTest::keyClick(&d, Qt::Key_E, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), d.txtLib);
        // The dialog is modal, so the driver has to close it for the menu command to return.
        d.btnClose->click();
    });
}

// The manager's Save rebuilds the library list only: the other options,
// the search text, the view and the copy list stay as they were.
TEST_F(LibraryManager, SaveLeavesTheMainWindowAsItWas) {
    addThree();
    form->copyModel.append(
        {Hit{1, QStringLiteral("A"), QStringLiteral("zeta"),
             QStringLiteral("Declare Function A Lib \"z\" () As Long")},
         Hit{2, QStringLiteral("B"), QStringLiteral("Alpha"), QStringLiteral("Public Const B = 1")},
         Hit{3, QStringLiteral("C"), QStringLiteral("beta"),
             QStringLiteral("Public Const C = 2")}});
    // Each option is moved off its start value, as a full reset would otherwise go unseen.
    form->setListIndex(form->cboLibrary, form->cboLibrary->findText(QStringLiteral("beta")));
    form->setListIndex(form->cboTypes, 2);
    form->setListIndex(form->cboView, 1);
    form->txtFind->setText(QStringLiteral("MAX"));
    const QString copyText = form->txtCopy->toPlainText();
    // Settled beforehand, so that the same check after the save shows that nothing changed.
    ASSERT_TRUE(form->btnExport->isEnabled());
    manage([&](frmLibraries& d) {
        // Renames Alpha while beta is the chosen library: the rebuilt drop-down has to find beta
        // again.
        rename(d, 0, QStringLiteral("Alpha 2"));
        clickButton(d.btnSave);
    });
    EXPECT_EQ(entries(form->cboLibrary),
              (QStringList{QStringLiteral("All Libaries"), QStringLiteral("Alpha 2"),
                           QStringLiteral("beta"), QStringLiteral("zeta")}));
    EXPECT_EQ(form->cboLibrary->currentText(), QStringLiteral("beta"));
    EXPECT_EQ(form->cboTypes->currentIndex(), 2);
    EXPECT_TRUE(form->textViewInFront());
    EXPECT_EQ(form->txtFind->text(), QStringLiteral("MAX"));
    EXPECT_EQ(form->txtCopy->toPlainText(), copyText);
    EXPECT_EQ(form->lstCopy->count(), 3);
    EXPECT_TRUE(form->btnExport->isEnabled());
}

// The quotes in the second row have to reach the database unharmed, and blanks are cut at the ends
// but kept inside. A name of nothing but blanks is stored as an empty one, which is allowed.
TEST_F(LibraryManager, NamesAreStoredAsTypedWithoutTheBlanksAroundThem) {
    const int id = addLibrary(QStringLiteral("Old"));
    reload();
    const struct {
        QString typed, stored;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("O'Brien's ' Lib"), QStringLiteral("O'Brien's ' Lib")},
        {QStringLiteral("  spaces inside  "), QStringLiteral("spaces inside")},
        {QStringLiteral("   "), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        manage([&](frmLibraries& d) {
            rename(d, 0, c.typed);
            clickButton(d.btnSave);
        });
        EXPECT_EQ(scalar(QStringLiteral("SELECT Library FROM Libraries WHERE LibID = ?"), {id})
                      .toString(),
                  c.stored);
        // The only library stands alone, without an entry for all libraries.
        EXPECT_EQ(entries(form->cboLibrary), QStringList{c.stored});
    }
}

TEST_F(LibraryManager, ATakenNameOrALineBreakIsRefusedWhileTheDialogStaysUp) {
    addThree();
    manage([&](frmLibraries& d) {
        // Removed first, so that its name can be taken further down although its row is still in
        // the database.
        clickEntry(d, 2);
        clickButton(d.btnRemoveLibrary); // zeta
        // Names are compared without blanks at the ends and without regard to case, so " BETA "
        // meets beta.
        rename(d, 0, QStringLiteral(" BETA "));
        clickButton(d.btnSave);
        EXPECT_TRUE(d.isVisible());
        // A refused save leaves the tag empty, so closing the dialog now would still count as a
        // cancel.
        EXPECT_TRUE(d.Tag.isEmpty());
        // The refused entry is selected, its name ready to be corrected.
        EXPECT_EQ(d.selectedIndex(), 0);
        // The box keeps the text as typed, blanks included; it is trimmed when it is stored.
        EXPECT_EQ(d.txtLib->text(), QStringLiteral(" BETA "));

        // A line break comes in with a paste.
        d.txtLib->setFocus();
        d.txtLib->selectAll();
        // Goes in at once, as a paste does, since typed keys would not put a line break into a box
        // of one line.
        d.txtLib->insert(QStringLiteral("Al\r\npha"));
        clickButton(d.btnSave);
        EXPECT_TRUE(d.isVisible());

        // The removed library's name is free.
        rename(d, 0, QStringLiteral("ZETA "));
        clickButton(d.btnSave);
        EXPECT_EQ(d.Tag, QStringLiteral("SAVE"));
    });
    const std::vector<SeenModal> shown = modals.messages();
    ASSERT_EQ(shown.size(), 2u);
    // The message gives the stored spelling and the ID of the library that holds the name. The IDs
    // follow the order in which addThree stores, so beta has 3.
    EXPECT_EQ(shown[0].text, QStringLiteral("There is already a library named 'beta' (ID 3). "
                                            "Choose another name."));
    EXPECT_EQ(shown[0].style, vb::vbInformation);
    EXPECT_EQ(shown[1].text, QStringLiteral("A library name cannot hold a line break."));
    // Two items are left because the one of zeta went with it. The row of Alpha now reads ZETA and
    // still comes first by ID.
    expectLibraries(
        {QStringLiteral("ZETA"), QStringLiteral("beta")}, 2,
        {QStringLiteral("All Libaries"), QStringLiteral("beta"), QStringLiteral("ZETA")});
}

TEST_F(LibraryManager, RemoveThenCancelOrCloseKeepsEverything) {
    addThree();
    // Both ways out have to count as a cancel.
    const std::function<void(frmLibraries&)> endings[] = {
        [](frmLibraries& d) { clickButton(d.btnClose); },
        [](frmLibraries& d) { d.close(); }, // the close box
    };
    for (const auto& end : endings) {
        manage([&](frmLibraries& d) {
            // A rename and a removal are both pending when the dialog ends, so either one would
            // show if it were written.
            rename(d, 2, QStringLiteral("renamed"));
            clickEntry(d, 0);
            clickButton(d.btnRemoveLibrary);
            EXPECT_EQ(entries(d.lstLibrariesDel), QStringList{QStringLiteral("Alpha")});
            end(d);
            EXPECT_NE(d.Tag, QStringLiteral("SAVE"));
        });
        // Also serves as the starting point of the second round, which counts on the same three
        // rows.
        expectThreeUnchanged();
    }
}

TEST_F(LibraryManager, RemoveThenSaveDeletesTheItemsAndTheRow) {
    addThree();
    manage([&](frmLibraries& d) {
        // Remove without a selection does nothing.
        clickButton(d.btnRemoveLibrary);
        EXPECT_EQ(d.lstLibrariesDel->count(), 0);

        clickEntry(d, 2); // zeta
        // The new name is still in the box when Remove is pressed. The click takes the focus
        // first, so the entry goes to the other list under its new name.
        rename(d, 2, QStringLiteral("zeta renamed first"));
        clickButton(d.btnRemoveLibrary);
        EXPECT_EQ(entries(d.lstLibraries),
                  (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
        EXPECT_EQ(entries(d.lstLibrariesDel), QStringList{QStringLiteral("zeta renamed first")});
        // The ID moves along with the entry; Save deletes by it, and the name is no longer the
        // stored one.
        EXPECT_EQ(frmLibraries::libId(d.lstLibrariesDel, 0), zeta);
        // No neighbour is selected in its place, so a second press of Remove cannot take another
        // library by accident.
        EXPECT_EQ(d.selectedIndex(), -1);
        EXPECT_EQ(d.txtLib->text(), QStringLiteral("zeta renamed first"));
        // The name box no longer belongs to any entry.
        d.txtLib->setFocus();
        // Would rename an entry if the box were still tied to one when Save takes the focus.
        QTest::keyClicks(d.txtLib, QStringLiteral("x"));
        clickButton(d.btnSave);
        EXPECT_EQ(entries(d.lstLibraries),
                  (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
    });
    // The items have to go as well as the library's row, or they would belong to no library.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"), {zeta})
                  .toInt(),
              0);
    expectLibraries(
        {QStringLiteral("Alpha"), QStringLiteral("beta")}, 2,
        {QStringLiteral("All Libaries"), QStringLiteral("Alpha"), QStringLiteral("beta")});
}

TEST_F(LibraryManager, SaveWithoutChangesWritesOneBoundUpdatePerLibraryAndCommits) {
    addThree();
    // Made before the dialog is opened, so that the hook is in place when the save starts its job.
    StatementLog log(*form);
    manage([](frmLibraries& d) { clickButton(d.btnSave); });
    const QString update = QStringLiteral("Update Libraries SET Library = ? WHERE LibID = ?");
    // Unchanged names are written too: three libraries give three updates and one commit. The
    // placeholders show that names and IDs are bound and not built into the text.
    EXPECT_EQ(log.texts(log.writes()),
              (QStringList{update, update, update, QStringLiteral("COMMIT")}));
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("zeta"), QStringLiteral("Alpha"),
                                          QStringLiteral("beta")}));
    // A nonzero result means that the window's own connection has no transaction open.
    EXPECT_TRUE(sqlite3_get_autocommit(context.database().handle()));
}

TEST_F(LibraryManager, SaveWithNoLibraryWritesNothingAndKeepsTheLists) {
    // Chosen so that the type is not the first entry, which makes a rebuilt list show below.
    pickType(ApiType::Enums);
    const QString type = form->cboTypes->currentText();
    // A text of the test's own, so that "Ready..." can only have been set by the command that
    // follows.
    form->lblStatus->setText(QStringLiteral("busy"));
    StatementLog log(*form);
    manage([](frmLibraries& d) {
        EXPECT_EQ(d.lstLibraries->count(), 0);
        clickButton(d.btnSave);
    });
    EXPECT_TRUE(log.writes().empty());
    // The option lists were not rebuilt, which would select the first type.
    EXPECT_EQ(form->cboTypes->currentText(), type);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_TRUE(sqlite3_get_autocommit(context.database().handle()));
    EXPECT_TRUE(modals.messages().empty());
}

TEST_F(LibraryManager, ProgressOfTheSave) {
    // A removal writes five statements: three take its items out of the
    // search index (two tables of postings and the listed runs), two delete
    // them.
    const auto removal = [](double share) {
        return std::vector<double>(5, share);
    };
    // Strings the parts together into one expected share for each logged statement.
    const auto join = [](const std::vector<std::vector<double>>& parts) {
        std::vector<double> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // The first case gives 3 renames, 2 removals of 5 statements and 1 commit, 14 shares in all;
    // the second has no renames and gives 11.
    const struct {
        int kept, removed;
        std::vector<double> atEachWrite; // bar's share before each statement
    } cases[] = {
        // 1 of 10; renames 1, 2, 3 of 5; removals 3, 4 of 5 (seen at the commit).
        {3, 2, join({{0.1, 0.2, 0.4}, removal(0.6), removal(0.6), {0.8}})},
        // 1 of 10; removals 0 (shown as 1) and 1 of 2.
        {0, 2, join({removal(0.1), removal(0.5), {0.5}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kept << " kept, " << c.removed << " removed");
        // Clears the libraries of the round before, so that the counts of kept and removed are
        // exact. They hold no items, so nothing else is left behind.
        context.database().Execute(QStringLiteral("DELETE FROM Libraries"));
        for (int i = 0; i < c.kept + c.removed; ++i)
            addLibrary(QStringLiteral("Lib %1").arg(i));
        reload();
        // Belongs to this round: it starts empty, and its end takes the hook out before the next
        // round sets a new one.
        StatementLog log(*form);
        manage([&](frmLibraries& d) {
            for (int i = 0; i < c.removed; ++i) {
                // Takes the last row each time, as the list gets shorter with every removal.
                clickEntry(d, d.lstLibraries->count() - 1);
                clickButton(d.btnRemoveLibrary);
            }
            clickButton(d.btnSave);
        });
        std::vector<double> shares;
        for (const auto& e : log.writes()) {
            shares.push_back(e.progress);
            EXPECT_EQ(e.status, QStringLiteral("Updating Libaries"));
        }
        // Has to stop the test when the counts differ, because the loop below uses one index for
        // both.
        ASSERT_EQ(shares.size(), c.atEachWrite.size());
        for (size_t i = 0; i < shares.size(); ++i)
            EXPECT_NEAR(shares[i], c.atEachWrite[i], 1e-6) << "statement " << i;
        EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
        // The bar is emptied at the end, so that the next job does not start from an old share.
        EXPECT_EQ(form->percentWidthTwips(), 0.f);
    }
}

TEST_F(LibraryManager, FailedSaveUndoesEveryChangeAndStartsAfresh) {
    addThree();
    // The second removal fails, after every rename and the first removal.
    context.database().Execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Libraries WHEN "
                       "old.LibID = %1 BEGIN SELECT RAISE(ABORT, 'disk "
                       "refused'); END")
            .arg(beta));
    manage([&](frmLibraries& d) {
        rename(d, 2, QStringLiteral("zeta new"));
        clickEntry(d, 0);
        clickButton(d.btnRemoveLibrary); // Alpha
        // Row 0 again: with Alpha gone, beta has moved up.
        clickEntry(d, 0);
        clickButton(d.btnRemoveLibrary); // beta
        clickButton(d.btnSave);
    });
    ASSERT_EQ(modals.messages().size(), 1u);
    // The error's own text, made into a sentence with a capital and a full stop.
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("Disk refused."));
    EXPECT_EQ(modals.messages()[0].style, vb::vbInformation);
    // The transaction has to be ended on failure too, or later writes would join it.
    EXPECT_TRUE(sqlite3_get_autocommit(context.database().handle()));
    // The drop-down shows the libraries as the database holds them.
    expectThreeUnchanged();
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());

    // The next opening is a fresh dialog with every library.
    context.database().Execute(QStringLiteral("DROP TRIGGER refuse"));
    // Forgets the message above, so that the check for no messages covers the second save alone.
    modals.clearSeen();
    manage([](frmLibraries& d) {
        // zeta has its old name and the removed libraries are back, so nothing of the failed
        // dialog is carried over.
        EXPECT_EQ(
            entries(d.lstLibraries),
            (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("zeta")}));
        EXPECT_EQ(d.lstLibrariesDel->count(), 0);
        EXPECT_TRUE(d.txtLib->text().isEmpty());
        EXPECT_TRUE(d.Tag.isEmpty());
        clickEntry(d, 0);
        clickButton(d.btnRemoveLibrary);
        clickButton(d.btnSave);
    });
    EXPECT_TRUE(modals.messages().empty());
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("zeta"), QStringLiteral("beta")}));
}

// Adds a library with one item of each of three kinds and one with none. Sorted by name, Empty is
// row 0 and Win row 1 in the dialog.
class LibraryExport : public LibraryManager {
protected:
    void SetUp() override {
        // Comes first: the libraries below need the database and the window that it sets up.
        LibraryManager::SetUp();
        // Stored in file order, which is not the order of the types.
        win = addLibrary(QStringLiteral("Win"),
                         {{QStringLiteral("POINTAPI"),
                           QStringLiteral("Type POINTAPI\r\n    x As Long\r\n    y As Long\r\n"
                                          "End Type"),
                           ApiType::Types,
                           {}},
                          {QStringLiteral("GetTickCount"),
                           QStringLiteral("Declare Function GetTickCount Lib \"kernel32\" "
                                          "() As Long"),
                           ApiType::Declares, QStringLiteral("kernel32")},
                          {QStringLiteral("MAX_PATH"),
                           QStringLiteral("Public Const MAX_PATH = 260"),
                           ApiType::Constants,
                           {}}});
        empty = addLibrary(QStringLiteral("Empty"));
        reload();
    }
    int win = 0, empty = 0;
};

TEST_F(LibraryExport, WritesOneStatementPerLineKeepingTypeBlocks) {
    const QString target = path(QStringLiteral("win.bas"));
    manage([&](frmLibraries& d) {
        // Answers are queued before the click, because the file dialog and the message open
        // modally while Export runs.
        modals.answerFile(target);
        modals.answerMessage(vb::vbOK);
        // A pending rename or removal does not change what is exported.
        rename(d, 1, QStringLiteral("Renamed"));
        clickButton(d.btnExport);
        clickButton(d.btnClose);
    });
    // The file reads like the declaration file it came from.
    EXPECT_EQ(readFile(target), QByteArray("Type POINTAPI\r\n    x As Long\r\n    y As Long\r\n"
                                           "End Type\r\n"
                                           "Declare Function GetTickCount Lib \"kernel32\" () As "
                                           "Long\r\n"
                                           "Public Const MAX_PATH = 260\r\n"));
    // The library dialog is entry 0, so the file dialog comes second.
    const SeenModal& dialog = modals.seen()[1];
    EXPECT_EQ(dialog.kind, ModalRequest::Kind::SaveFile);
    EXPECT_EQ(dialog.filter,
              QStringLiteral("BAS Modules(*.bas)|*.bas|Text (*.txt)|*.txt|All files (*)|*"));
    EXPECT_EQ(dialog.filterIndex, 0);
    EXPECT_EQ(dialog.flags, 8198);
    EXPECT_TRUE(dialog.cancelError);
    EXPECT_EQ(dialog.dialogTitle, QStringLiteral("Export File To:"));
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("File export successfull."));
    EXPECT_EQ(modals.messages()[0].style, vb::vbInformation);
    EXPECT_FALSE(IsHourglass());
    // The export is written at once; Cancel does not undo it.
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(LibraryExport, ANameWithoutExtensionBecomesABasModule) {
    manage([&](frmLibraries& d) {
        modals.answerFile(path(QStringLiteral("win")));
        modals.answerMessage(vb::vbOK);
        clickEntry(d, 1);
        clickButton(d.btnExport);
        clickButton(d.btnClose);
    });
    // The extension is added to the name, and no file is left under the bare name either.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("win.bas"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("win"))));
}

TEST_F(LibraryExport, EmptyLibraryGivesAnEmptyFileAndTheNextExportOffersIt) {
    // The old content has to go although there is nothing to write in its place.
    const QString target = writeFile(QStringLiteral("empty.txt"), "old content");
    manage([&](frmLibraries& d) {
        modals.answerFile(target);
        modals.answerMessage(vb::vbOK);
        // Answers the second Export, which is there only to show which name its dialog offers.
        modals.cancelFile();
        clickEntry(d, 0); // Empty
        clickButton(d.btnExport);
        clickButton(d.btnExport);
        clickButton(d.btnClose);
    });
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(readFile(target), QByteArray());
    const std::vector<SeenModal>& seen = modals.seen();
    ASSERT_EQ(seen.size(), 4u); // form, file, message, file
    EXPECT_EQ(seen[2].text, QStringLiteral("File export successfull."));
    // The file chosen last is offered again while the dialog stays open.
    EXPECT_EQ(seen[3].fileName, target);
}

TEST_F(LibraryExport, CancelOrNoSelectionIsSilent) {
    manage([&](frmLibraries& d) {
        // A single answer for two clicks: the first opens nothing, so the second one uses it.
        modals.cancelFile();
        clickButton(d.btnExport); // nothing selected: no file dialog
        clickEntry(d, 1);
        clickButton(d.btnExport); // cancelled
        clickButton(d.btnClose);
    });
    // The library dialog and one file dialog; a cancelled choice is followed by no message.
    ASSERT_EQ(modals.seen().size(), 2u);
    EXPECT_EQ(modals.seen()[1].kind, ModalRequest::Kind::SaveFile);
    EXPECT_TRUE(modals.messages().empty());
    EXPECT_FALSE(IsHourglass());
}

TEST_F(LibraryExport, FailureLeavesTheChosenFileAsItWas) {
    const QString target = writeFile(QStringLiteral("keep.bas"), "keep me\r\n");
    manage([&](frmLibraries& d) {
        modals.answerFile(target);
        modals.answerMessage(vb::vbOK);
        // Selected while the table is still there, so the failure falls in the export itself,
        // after the file has been chosen.
        clickEntry(d, 1);
        // The statements cannot be read.
        context.database().Execute(QStringLiteral("ALTER TABLE APIStatements RENAME TO Hidden"));
        clickButton(d.btnExport);
        // Put back before the dialog closes, so that the window finds its table again.
        context.database().Execute(QStringLiteral("ALTER TABLE Hidden RENAME TO APIStatements"));
        clickButton(d.btnClose);
    });
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("No such table: APIStatements."));
    EXPECT_EQ(modals.messages()[0].style, vb::vbInformation);
    EXPECT_EQ(readFile(target), QByteArray("keep me\r\n"));
    // The pattern also finds hidden files and names with something added, so a half-written file
    // left beside the target would show.
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("keep.bas*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("keep.bas")});
    EXPECT_FALSE(IsHourglass());
}

TEST_F(LibraryExport, TheDatabaseIsNeverTheExportsTarget) {
    SKIP_ON_WINDOWS("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
    // A link to the database looks like any other file in the dialog.
    const QString link = path(QStringLiteral("link.mdb"));
    ASSERT_TRUE(QFile::link(databasePath(), link));
    // The whole file is compared afterwards, which would catch a partial write too.
    const QByteArray before = readFile(databasePath());
    manage([&](frmLibraries& d) {
        modals.answerFile(link);
        modals.answerMessage(vb::vbOK);
        clickEntry(d, 1);
        clickButton(d.btnExport);
        clickButton(d.btnClose);
    });
    ASSERT_EQ(modals.messages().size(), 1u);
    // Names both the chosen path and the database behind it, because the link's name alone would
    // not explain the refusal.
    EXPECT_EQ(modals.messages()[0].text,
              QStringLiteral("Could not write the file '%1': it is the database in use, '%2'. "
                             "Choose another file.")
                  .arg(QDir::toNativeSeparators(link), QDir::toNativeSeparators(databasePath())));
    EXPECT_EQ(readFile(databasePath()), before);
    // The link must not have been replaced by an ordinary file, which would leave the database
    // whole and still lose the link.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements")).toInt(), 3);
    EXPECT_FALSE(IsHourglass());
}

} // namespace

namespace {
// The details pane names the library as it is after a rename, and says
// when the item went with its library; the copy list keeps its entries.
TEST_F(LibraryManager, TheDetailsFollowARenameAndARemoval) {
    addThree();
    // Library, type and text together narrow the search to the one item C.
    form->setListIndex(form->cboLibrary, form->cboLibrary->findText(QStringLiteral("beta")));
    form->setListIndex(form->cboTypes, form->cboTypes->findData(apiTypeId(ApiType::Constants)));
    form->txtFind->setText(QStringLiteral("C"));
    clickSearch();
    ASSERT_EQ(form->lstFind->count(), 1);
    form->btnAdd->click();
    ASSERT_EQ(form->lstCopy->count(), 1);
    // Selects the copied entry, since the pane describes the selected item.
    form->setListIndex(form->lstCopy, 0);
    ASSERT_TRUE(form->details->text().startsWith(QStringLiteral("C in beta")))
        << form->details->text().toStdString();

    manage([&](frmLibraries& d) {
        // Row 1 is beta, between Alpha and zeta.
        rename(d, 1, QStringLiteral("Gamma"));
        clickButton(d.btnSave);
    });
    EXPECT_TRUE(form->details->text().startsWith(QStringLiteral("C in Gamma")))
        << form->details->text().toStdString();
    EXPECT_FALSE(form->details->text().contains(QStringLiteral("beta")));
    // The copied entry itself takes the new name, not just the text of the pane.
    EXPECT_EQ(form->copyModel.hitsAt({0}).front().library, QStringLiteral("Gamma"));

    manage([&](frmLibraries& d) {
        // Gamma still sorts between Alpha and zeta, so it is row 1 again.
        clickEntry(d, 1);
        clickButton(d.btnRemoveLibrary);
        clickButton(d.btnSave);
    });
    // The copied entry outlives its library, because its code may still be wanted.
    EXPECT_EQ(form->lstCopy->count(), 1);
    EXPECT_TRUE(form->details->text().contains(QStringLiteral("No longer in the database")))
        << form->details->text().toStdString();

    // A found item the manager made stale leaves the pane with the list.
    form->setListIndex(form->cboLibrary, form->cboLibrary->findText(QStringLiteral("Alpha")));
    form->txtFind->setText(QStringLiteral("B"));
    clickSearch();
    ASSERT_EQ(form->lstFind->count(), 1);
    ASSERT_TRUE(form->details->text().startsWith(QStringLiteral("B in Alpha")));
    manage([&](frmLibraries& d) {
        rename(d, 0, QStringLiteral("Alpha 2"));
        clickButton(d.btnSave);
    });
    // A save empties the found list, as its hits were read before the change. The pane showed one
    // of them and has to be emptied with it.
    EXPECT_EQ(form->lstFind->count(), 0);
    EXPECT_TRUE(form->details->text().isEmpty()) << form->details->text().toStdString();
}
} // namespace

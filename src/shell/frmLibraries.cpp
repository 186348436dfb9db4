/*
 * Lets the user rename, remove and export libraries while the changes stay in two list widgets.
 * Selecting an entry copies its name to the edit box, and leaving the box writes the text back to
 * the selected entry. Remove moves an entry to a hidden second list. Save applies a pending edit,
 * has the names checked, sets Tag and hides the dialog; keptLibraries and removedLibraries then
 * read the result from the lists. Each entry carries its library's ID, which ties it to the
 * library whatever its text says.
 */
#include "shell/frmLibraries.h"

#include "database/AppContext.h"
#include "database/Libraries.h"
#include "platform/core/AppError.h"
#include "platform/ui/Environment.h"
#include "platform/ui/FormGeometry.h"
#include "platform/ui/Modal.h"
#include "shell/App.h"
#include "shell/FileDialogs.h"
#include "shell/Remembered.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
QPushButton* makeButton(QWidget* parent, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    // Only Save answers Enter (its default), and a click takes the focus on
    // every platform, so the name box loses it before the click runs.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    // Screen readers get the caption without its shortcut mark: "E&xport" becomes "Export".
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return button;
}
} // namespace

frmLibraries::frmLibraries(AppContext& context, QWidget* owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      cdlg(this), context_(context) {
    setWindowTitle(QStringLiteral("Manage Libraries"));
    // The controls have to exist first: minimumSizeHint measures their layout, and Form_Load works
    // on the panel.
    createControls();
    // The design's size, or what the layout needs where fonts are larger;
    // fixed, as a tool window.
    const QSize design(int(std::nearbyint(3915 / TwipsPerPixelX())),
                       int(std::nearbyint(4140 / TwipsPerPixelY())));
    // Width and height are compared separately, the larger of each winning. At 15 twips to the
    // pixel the design is 261 by 276 pixels.
    setFixedSize(design.expandedTo(minimumSizeHint()));
    Form_Load();
}

void frmLibraries::createControls() {
    pic[1] = new QWidget(this);
    QWidget* panel = pic[1];

    Label1 = new QLabel(QStringLiteral("&Available Libraries"), panel);
    lstLibraries = new QListWidget(panel);
    lstLibraries->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting would move an entry as soon as its text changed; unsorted, a renamed entry keeps its
    // row.
    lstLibraries->setSortingEnabled(false);
    lstLibraries->setToolTip(QStringLiteral("List of Available Libraries"));
    lstLibraries->setAccessibleName(QStringLiteral("Available Libraries"));
    Label1->setBuddy(lstLibraries);

    btnRemoveLibrary = makeButton(panel, QStringLiteral("&Remove"));
    btnRemoveLibrary->setToolTip(QStringLiteral("Click here to remove a Library.  Library will "
                                                "not be deleted until you click the Save button."));
    // Alt+E belongs to the name box's label; Export takes its x, as in the
    // main window.
    btnExport = makeButton(panel, QStringLiteral("E&xport"));
    btnExport->setToolTip(QStringLiteral("Exports a Library file to a VB BAS module."));

    Label2 = new QLabel(QStringLiteral("&Edit Selected Library Name"), panel);
    txtLib = new QLineEdit(panel);
    txtLib->setToolTip(QStringLiteral("Edit the name of a Library in this box."));
    txtLib->setAccessibleName(QStringLiteral("Edit Selected Library Name"));
    Label2->setBuddy(txtLib);

    btnSave = makeButton(this, QStringLiteral("&Save"));
    btnSave->setToolTip(QStringLiteral("Commits your changes."));
    // Enter saves, wherever the focus is.
    btnSave->setDefault(true);
    btnClose = makeButton(this, QStringLiteral("&Cancel"));
    btnClose->setToolTip(QStringLiteral("Cancels any of your changes."));

    // Never shown and in no layout: it just holds the removed entries, names and IDs, until Save.
    lstLibrariesDel = new QListWidget(this);
    lstLibrariesDel->setVisible(false);

    // The panel: the list with its label, the name box below it, Remove and
    // Export beside it. Save and Cancel stand on the dialog, in front of the
    // panel's lower right corner, which the panel leaves free for them.
    const int buttonWidth =
        std::max({int(std::nearbyint(1215 / TwipsPerPixelX())), btnSave->sizeHint().width(),
                  btnClose->sizeHint().width(), btnExport->sizeHint().width(),
                  btnRemoveLibrary->sizeHint().width()});
    const int buttonHeight =
        std::max(int(std::nearbyint(435 / TwipsPerPixelY())), btnSave->sizeHint().height());
    // One fixed size for all four, so that the room reserved below matches Save and Cancel
    // exactly. At 15 twips to the pixel it is at least 81 by 29 pixels, and more where a caption
    // needs it.
    for (QPushButton* b : {btnRemoveLibrary, btnExport, btnSave, btnClose})
        b->setFixedSize(buttonWidth, buttonHeight);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 10, 8, 8);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(4);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lstLibraries, 1, 0, 2, 1);
    auto* commands = new QVBoxLayout;
    commands->setSpacing(6);
    commands->addWidget(btnRemoveLibrary);
    commands->addWidget(btnExport);
    commands->addStretch(1);
    grid->addLayout(commands, 1, 1);
    // Keeps the corner under Save and Cancel free: two button heights plus the 6 pixels between
    // them, so 64 pixels for buttons 29 high. A change to the spacing of the closing layout has to
    // be made here too.
    grid->addItem(
        new QSpacerItem(buttonWidth, 2 * buttonHeight + 6, QSizePolicy::Fixed, QSizePolicy::Fixed),
        2, 1, 3, 1);
    grid->addWidget(Label2, 3, 0);
    grid->addWidget(txtLib, 4, 0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    auto* dialog = new QGridLayout(this);
    dialog->setContentsMargins(0, 0, 0, 0);
    dialog->addWidget(panel, 0, 0);
    auto* closing = new QVBoxLayout;
    closing->setContentsMargins(0, 0, 8, 8);
    closing->setSpacing(6);
    closing->addWidget(btnSave);
    closing->addWidget(btnClose);
    // Shares cell 0, 0 with the panel, so the two buttons overlap it instead of taking a row of
    // their own.
    dialog->addLayout(closing, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    setTabOrder(lstLibraries, btnRemoveLibrary);
    setTabOrder(btnRemoveLibrary, btnExport);
    setTabOrder(btnExport, txtLib);
    setTabOrder(txtLib, btnSave);
    setTabOrder(btnSave, btnClose);

    connect(lstLibraries, &QListWidget::itemSelectionChanged, this,
            [this] { lstLibraries_Click(); });
    connect(btnRemoveLibrary, &QPushButton::clicked, this, [this] { btnRemoveLibrary_Click(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExport_Click(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSave_Click(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnClose_Click(); });
    // The filter is used because it sees the reason for the focus change, which QLineEdit's
    // editingFinished signal does not pass on.
    txtLib->installEventFilter(this);
}

void frmLibraries::addEntry(QListWidget* list, const QString& text, qint64 id) {
    const QSignalBlocker quiet(list);
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, id);
    list->addItem(item);
}

// The index must be an existing row, as item() gives null for any other. Callers here test for -1
// first or loop below count().
qint64 frmLibraries::libId(const QListWidget* list, int index) {
    return list->item(index)->data(Qt::UserRole).toLongLong();
}

// Asks for the selection, not the current row, because Qt can have a current row that is not
// selected.
int frmLibraries::selectedIndex() const {
    const QList<QListWidgetItem*> selected = lstLibraries->selectedItems();
    return selected.isEmpty() ? -1 : lstLibraries->row(selected.constFirst());
}

bool frmLibraries::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtLib && event->type() == QEvent::FocusOut) {
        // Another window or a context menu taking the focus is no LostFocus.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            txtLib_LostFocus();
    }
    // The event goes on to the base class, so the box still does its own focus handling.
    return QDialog::eventFilter(watched, event);
}

void frmLibraries::Form_Load() {
    pic[1]->setPalette(palette());
    pic[1]->setAutoFillBackground(true);
    // The panel goes behind its siblings, so that Save and Cancel, which overlap it, stay visible
    // and get their clicks.
    pic[1]->lower();
    centreOverOwner(*this);
}

void frmLibraries::lstLibraries_Click() {
    const int index = selectedIndex();
    if (index >= 0)
        txtLib->setText(lstLibraries->item(index)->text());
}

// Relies on running before the selection changes: a click on another entry takes the focus from
// the box first, so the edit lands on the old entry before lstLibraries_Click loads the new name.
// With nothing selected the text is dropped. The name is not checked until Save.
void frmLibraries::txtLib_LostFocus() {
    const int index = selectedIndex();
    if (index >= 0)
        lstLibraries->item(index)->setText(txtLib->text());
}

void frmLibraries::btnRemoveLibrary_Click() {
    try {
        const int index = selectedIndex();
        if (index < 0)
            return;
        // Name and ID are copied before the entry is deleted below.
        addEntry(lstLibrariesDel, lstLibraries->item(index)->text(), libId(lstLibraries, index));
        // Taking the current row out makes Qt choose a neighbour. The blocker keeps that from
        // raising Click, and the selection is then cleared, so a second Remove does nothing until
        // the user picks again.
        const QSignalBlocker quiet(lstLibraries);
        delete lstLibraries->takeItem(index);
        lstLibraries->clearSelection();
        lstLibraries->setCurrentRow(-1);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void frmLibraries::btnExport_Click() {
    const int index = selectedIndex();
    if (index < 0)
        return;
    try {
        setUpSaveDialog(cdlg, 0, QStringLiteral("Export File To:"));
        cdlg.InitDir = rememberedFolder(FolderUse::Export);
        cdlg.ShowSave();
        if (!cdlg.FileName.isEmpty()) {
            SetHourglass(true);
            // The chosen file is replaced only by a complete export.
            exportLibrary(context_, libId(lstLibraries, index), cdlg.FileName);
            // Reached only when the export did not throw, so a failed one leaves the remembered
            // folder alone.
            rememberFolder(FolderUse::Export, cdlg.FileName);
            MsgBox(QStringLiteral("File export successfull."), vb::vbInformation);
        }
    } catch (const AppError& e) {
        // Cancelling the file dialog arrives as an exception and ends the command without a
        // message.
        if (e.number() != ErrNo::Cancelled)
            reportFailure(e);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    // Each way out of the try block, caught failures included, comes through here, so the
    // hourglass does not stay on.
    SetHourglass(false);
}

// Position i in the result is row i of the list; btnSave_Click relies on this to select the entry
// a problem belongs to. With libraries 1, 2 and 3 listed and 2 removed, this gives 1 and 3, and
// removedLibraries gives 2.
std::vector<Library> frmLibraries::keptLibraries() const {
    std::vector<Library> kept;
    kept.reserve(size_t(lstLibraries->count()));
    for (int i = 0; i < lstLibraries->count(); ++i)
        kept.push_back({libId(lstLibraries, i), lstLibraries->item(i)->text()});
    return kept;
}

std::vector<qint64> frmLibraries::removedLibraries() const {
    std::vector<qint64> removed;
    removed.reserve(size_t(lstLibrariesDel->count()));
    for (int j = 0; j < lstLibrariesDel->count(); ++j)
        removed.push_back(libId(lstLibrariesDel, j));
    return removed;
}

void frmLibraries::btnSave_Click() {
    // Alt+S and Enter leave the focus in the name box: its edit is applied
    // here, as losing the focus would.
    if (txtLib->hasFocus())
        txtLib_LostFocus();
    // A name the save would refuse is said while the dialog is still up, so
    // that no edit is lost; the entry is selected for correcting.
    qsizetype at = -1;
    // Stays empty when the check throws, and the dialog then closes as for a good result.
    QString problem;
    try {
        problem = renameProblem(context_.database(), keptLibraries(), removedLibraries(), &at);
    } catch (const std::exception&) {
        // The save judges again, and reports what fails.
    }
    if (!problem.isEmpty()) {
        MsgBox(problem, vb::vbInformation);
        // The position keeps its -1 when the problem is tied to no entry; the message is then all
        // the user gets.
        if (at >= 0 && at < lstLibraries->count()) {
            // Selecting another row raises lstLibraries_Click, which puts the refused name in the
            // box before selectAll marks it.
            lstLibraries->setCurrentRow(int(at));
            txtLib->setFocus();
            txtLib->selectAll();
        }
        return;
    }
    // Set before hide(), which ends a modal exec(), so the outcome is in place when the caller
    // goes on.
    Tag = QStringLiteral("SAVE");
    hide();
}

void frmLibraries::btnClose_Click() {
    Tag = QStringLiteral("CANCEL");
    hide();
}

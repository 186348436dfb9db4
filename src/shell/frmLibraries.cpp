#include "shell/frmLibraries.h"

#include "database/AppContext.h"
#include "database/Libraries.h"
#include "platform/AppError.h"
#include "platform/Environment.h"
#include "platform/FormGeometry.h"
#include "platform/Modal.h"
#include "shell/App.h"
#include "shell/FileDialogs.h"
#include "shell/Remembered.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
QPushButton* makeButton(QWidget* parent, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    // No button answers Enter, and a click takes the focus on every
    // platform, so the name box loses it before the click runs.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return button;
}
} // namespace

frmLibraries::frmLibraries(AppContext& context, QWidget* owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      cdlg(this), context_(context) {
    setWindowTitle(QStringLiteral("Manage Libraries"));
    SetClientSizeInTwips(*this, 3915, 4140);
    createControls();
    Form_Load();
}

void frmLibraries::createControls() {
    pic[1] = new QWidget(this);
    PlaceInTwips(*pic[1], 0, 0, 3915, 4095);
    QWidget* panel = pic[1];

    Label1 = new QLabel(QStringLiteral("&Available Libraries"), panel);
    PlaceInTwips(*Label1, 150, 180, 2355, 225);
    lstLibraries = new QListWidget(panel);
    lstLibraries->setSelectionMode(QAbstractItemView::SingleSelection);
    lstLibraries->setSortingEnabled(false);
    PlaceInTwips(*lstLibraries, 120, 450, 2355, 2595);
    lstLibraries->setToolTip(QStringLiteral("List of Available Libraries"));
    lstLibraries->setAccessibleName(QStringLiteral("Available Libraries"));
    Label1->setBuddy(lstLibraries);

    btnRemoveLibrary = makeButton(panel, QStringLiteral("&Remove"));
    PlaceInTwips(*btnRemoveLibrary, 2580, 480, 1215, 435);
    btnRemoveLibrary->setToolTip(QStringLiteral("Click here to remove a Library.  Library will "
                                                "not be deleted until you click the Save button."));
    btnExport = makeButton(panel, QStringLiteral("&Export"));
    PlaceInTwips(*btnExport, 2580, 960, 1215, 435);
    btnExport->setToolTip(QStringLiteral("Exports a Library file to a VB BAS module."));

    Label2 = new QLabel(QStringLiteral("&Edit Selected Library Name"), panel);
    PlaceInTwips(*Label2, 120, 3300, 2355, 195);
    txtLib = new QLineEdit(panel);
    PlaceInTwips(*txtLib, 120, 3540, 2325, 315);
    txtLib->setToolTip(QStringLiteral("Edit the name of a Library in this box."));
    txtLib->setAccessibleName(QStringLiteral("Edit Selected Library Name"));
    Label2->setBuddy(txtLib);

    btnSave = makeButton(this, QStringLiteral("&Save"));
    PlaceInTwips(*btnSave, 2580, 3060, 1215, 435);
    btnSave->setToolTip(QStringLiteral("Commits your changes."));
    btnClose = makeButton(this, QStringLiteral("&Cancel"));
    PlaceInTwips(*btnClose, 2580, 3555, 1215, 435);
    btnClose->setToolTip(QStringLiteral("Cancels any of your changes."));

    lstLibrariesDel = new QListWidget(this);
    PlaceInTwips(*lstLibrariesDel, 3030, 1920, 735, 450);
    lstLibrariesDel->setVisible(false);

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
    txtLib->installEventFilter(this);
}

void frmLibraries::addEntry(QListWidget* list, const QString& text, qint64 id) {
    const QSignalBlocker quiet(list);
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, id);
    list->addItem(item);
}

qint64 frmLibraries::libId(const QListWidget* list, int index) {
    return list->item(index)->data(Qt::UserRole).toLongLong();
}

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
    return QDialog::eventFilter(watched, event);
}

void frmLibraries::Form_Load() {
    pic[1]->setPalette(palette());
    pic[1]->setAutoFillBackground(true);
    pic[1]->move(0, 0);
    centreOverOwner(*this);
}

void frmLibraries::lstLibraries_Click() {
    const int index = selectedIndex();
    if (index >= 0)
        txtLib->setText(lstLibraries->item(index)->text());
}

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
        addEntry(lstLibrariesDel, lstLibraries->item(index)->text(), libId(lstLibraries, index));
        const QSignalBlocker quiet(lstLibraries);
        delete lstLibraries->takeItem(index);
        lstLibraries->clearSelection();
        lstLibraries->setCurrentRow(-1);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void frmLibraries::btnExport_Click() {
    const int index = selectedIndex();
    if (index < 0)
        return;
    try {
        SetUpSaveDialog(cdlg, 0, QStringLiteral("Export File To:"));
        cdlg.InitDir = rememberedFolder(FolderUse::Export);
        cdlg.ShowSave();
        if (!cdlg.FileName.isEmpty()) {
            SetHourglass(true);
            // The chosen file is replaced only by a complete export.
            exportLibrary(context_, libId(lstLibraries, index), cdlg.FileName);
            rememberFolder(FolderUse::Export, cdlg.FileName);
            MsgBox(QStringLiteral("File export successfull."), vb::vbInformation);
        }
    } catch (const AppError& e) {
        if (e.number() != ErrNo::Cancelled)
            ReportFailure(e);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    SetHourglass(false);
}

std::vector<Library> frmLibraries::keptLibraries() const {
    std::vector<Library> kept;
    for (int i = 0; i < lstLibraries->count(); ++i)
        kept.push_back({libId(lstLibraries, i), lstLibraries->item(i)->text()});
    return kept;
}

std::vector<qint64> frmLibraries::removedLibraries() const {
    std::vector<qint64> removed;
    for (int j = 0; j < lstLibrariesDel->count(); ++j)
        removed.push_back(libId(lstLibrariesDel, j));
    return removed;
}

void frmLibraries::btnSave_Click() {
    // A name the save would refuse is said while the dialog is still up, so
    // that no edit is lost; the entry is selected for correcting.
    qsizetype at = -1;
    QString problem;
    try {
        problem = renameProblem(context_.database(), keptLibraries(), removedLibraries(), &at);
    } catch (const std::exception&) {
        // The save judges again, and reports what fails.
    }
    if (!problem.isEmpty()) {
        MsgBox(problem, vb::vbInformation);
        if (at >= 0 && at < lstLibraries->count()) {
            lstLibraries->setCurrentRow(int(at));
            txtLib->setFocus();
            txtLib->selectAll();
        }
        return;
    }
    Tag = QStringLiteral("SAVE");
    hide();
}

void frmLibraries::btnClose_Click() {
    Tag = QStringLiteral("CANCEL");
    hide();
}

#include "shell/frmAPI.h"

#include "database/AppContext.h"
#include "platform/core/Strings.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ItemTable.h"
#include "shell/App.h"
#include "shell/ConvertModuleDialog.h"
#include "shell/CopyPanel.h"
#include "shell/DetailsPane.h"
#include "shell/FoundPanel.h"
#include "shell/Layout.h"
#include "shell/Remembered.h"
#include "shell/SearchController.h"
#include "shell/SearchPanel.h"
#include "shell/StatusPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLockFile>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {
// The one local file a drag carries; empty for anything else.
QString draggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}
} // namespace

frmAPI::frmAPI(AppContext& context) : ctx_(context), CDlg(this) {
    // The icons live in the static shell library, which registers them only
    // when asked.
    Q_INIT_RESOURCE(resources);
    setWindowTitle(QStringLiteral("Tramsel"));
    // Every size the desktop installs, so that a task bar or switcher takes
    // a drawn one instead of scaling.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/window/%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    createControls();
    createMenus();
    restoreChosenCode();
    connectEvents();
    // The design's size is the least; the layouts may ask for more.
    const float px = float(TwipsPerPixelX()), py = float(TwipsPerPixelY());
    const QSize design(int(std::lround(kDesignClientWidth / px)),
                       int(std::lround(kDesignClientHeight / py)) + menuBar()->sizeHint().height());
    setMinimumSize(design.expandedTo(minimumSizeHint()));
    placeWindow();
    setAcceptDrops(true);
    worker_ = std::make_unique<Worker>(ctx_);
    connect(worker_.get(), &Worker::reported, this,
            [this](qint64 done, qint64 total, const QString& text) {
                try {
                    ShowProgress(int(std::clamp<qint64>(done, INT_MIN, INT_MAX)), double(total),
                                 text);
                } catch (const std::exception&) {
                    // A report of nothing done of nothing shows no share.
                }
            });
    connect(worker_.get(), &Worker::waiting, status_, &StatusPanel::showWaiting);
}

frmAPI::~frmAPI() {
    // Ends a job still running before the controls go; the search flow goes
    // before the runner it is connected to.
    worker_.reset();
    delete searchController_;
    searchController_ = nullptr;
}

HitListFrame& frmAPI::frameOf(HitList list) {
    if (list == HitList::Found)
        return *found_;
    return *copy_;
}

void frmAPI::createControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    client->installEventFilter(this);
    searchRunner_ = std::make_unique<SearchRunner>(ctx_);
    search_ = new SearchPanel(ctx_, *searchRunner_, client);
    found_ = new FoundPanel(client);
    searchController_ = new SearchController(ctx_, *searchRunner_, *search_, *found_, this);
    copy_ = new CopyPanel(client);
    // The lists' statements come from the window's connection as rows are
    // shown or copied; a file not open, or failing, leaves them empty, and
    // while a compact or repair has the connection they wait.
    const HitListModel::StatementReader reader = [this](const std::vector<Hit*>& hits) {
        if (connectionLent_ || !ctx_.isOpen())
            return;
        try {
            readStatements(ctx_.database(), hits);
        } catch (const std::exception&) {
        }
    };
    found_->model().setStatementReader(reader);
    copy_->model().setStatementReader(reader);
    details_ = new DetailsPane(client);
    details_->setObjectName(QStringLiteral("details"));
    details_->setAccessibleName(QStringLiteral("Details"));
    status_ = new StatusPanel(client);
    arrangeWindow(client);
}

void frmAPI::arrangeWindow(QWidget* client) {
    // The buttons of the three frames form one column, of one width.
    const int buttonWidth =
        std::max({int(std::lround(1005 / TwipsPerPixelX())), search_->buttonWidth(),
                  found_->buttonWidth(), copy_->buttonWidth()});
    search_->setButtonWidth(buttonWidth);
    found_->setButtonWidth(buttonWidth);
    copy_->setButtonWidth(buttonWidth);

    splitter_ = new QSplitter(Qt::Vertical, client);
    splitter_->setObjectName(QStringLiteral("splitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(found_);
    splitter_->addWidget(copy_);
    splitter_->addWidget(details_);
    splitter_->setStretchFactor(0, 4);
    splitter_->setStretchFactor(1, 4);
    splitter_->setStretchFactor(2, 3);
    {
        auto* column = new QVBoxLayout(client);
        column->setContentsMargins(6, 2, 6, 0);
        column->setSpacing(4);
        column->addWidget(search_);
        column->addWidget(splitter_, 1);
        column->addWidget(status_);
    }
    // The design's frame heights, once the layouts know their least; the
    // details have room for a long declaration, wrapped.
    splitter_->setSizes({2400, 1400, 1700});

    // Tab runs top to bottom, left to right through each frame.
    copy_->chainTabOrder(found_->chainTabOrder(search_->chainTabOrder()));
}

void frmAPI::createMenus() {
    mnMain[0] = menuBar()->addMenu(QStringLiteral("&File"));
    mnMain[0]->setObjectName(QStringLiteral("mnMain(0)"));
    const char* fileCaptions[] = {"&Import Libary Text File",
                                  "&Manage Libraries",
                                  "-",
                                  "&Repair Database",
                                  "C&ompact Database",
                                  "-",
                                  "E&xit"};
    const char* fileShortcuts[] = {"Ctrl+I", "Ctrl+L", "", "Ctrl+R", "Ctrl+O", "", ""};
    for (int i = 0; i < 7; ++i) {
        if (QLatin1String(fileCaptions[i]) == QLatin1String("-")) {
            mnF[i] = mnMain[0]->addSeparator();
            mnF[i]->setObjectName(QStringLiteral("mnF(%1)").arg(i));
            continue;
        }
        mnF[i] = mnMain[0]->addAction(QString::fromLatin1(fileCaptions[i]));
        mnF[i]->setObjectName(QStringLiteral("mnF(%1)").arg(i));
        if (*fileShortcuts[i])
            mnF[i]->setShortcut(QKeySequence(QString::fromLatin1(fileShortcuts[i])));
        connect(mnF[i], &QAction::triggered, this, [this, i] { mnF_Click(i); });
    }
    // For a database made before the Windows API library came with it.
    mnAddWindowsApi = new QAction(QStringLiteral("&Add Windows API Library"), this);
    mnAddWindowsApi->setObjectName(QStringLiteral("mnAddWindowsApi"));
    mnMain[0]->insertAction(mnF[2], mnAddWindowsApi);
    connect(mnAddWindowsApi, &QAction::triggered, this, [this] { mnF_Click(7); });
    // Declarations of any DLL, from its C header.
    mnImportHeader = new QAction(QStringLiteral("Import C &Header..."), this);
    mnImportHeader->setObjectName(QStringLiteral("mnImportHeader"));
    mnMain[0]->insertAction(mnF[2], mnImportHeader);
    connect(mnImportHeader, &QAction::triggered, this, [this] { mnF_Click(8); });
    // A whole module's declarations and handle variables made 64-bit, as copies.
    mnConvertModule = new QAction(QStringLiteral("Con&vert Module to 64-bit..."), this);
    mnConvertModule->setObjectName(QStringLiteral("mnConvertModule"));
    mnMain[0]->insertAction(mnF[2], mnConvertModule);
    connect(mnConvertModule, &QAction::triggered, this, [this] { showConvertModuleDialog(this); });

    mnMain[4] = menuBar()->addMenu(QStringLiteral("&Help"));
    mnMain[4]->setObjectName(QStringLiteral("mnMain(4)"));
    const char* helpCaptions[] = {"&Tramsel Help", "&Search for Help On...", "-", "&About..."};
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            mnH[i] = mnMain[4]->addSeparator();
            mnH[i]->setObjectName(QStringLiteral("mnH(%1)").arg(i));
            continue;
        }
        mnH[i] = mnMain[4]->addAction(QString::fromLatin1(helpCaptions[i]));
        mnH[i]->setObjectName(QStringLiteral("mnH(%1)").arg(i));
        connect(mnH[i], &QAction::triggered, this, [this, i] { mnH_Click(i); });
    }
    mnH[1]->setVisible(false);
    mnH[0]->setShortcut(QKeySequence::HelpContents);

    // Ctrl+Q ends the program as Exit does, on every platform.
    auto* quit = new QAction(this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, [this] { mnF_Click(6); });
    addAction(quit);

    // Ctrl+F: to the search box, ready to be typed over. Bound to the
    // controls only, so that the help window's own Ctrl+F is not ambiguous.
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, [this] { search_->focusText(true); });
    centralWidget()->addAction(find);
}

void frmAPI::connectEvents() {
    // User picks raise Click; changes made by code raise it through
    // setListIndex. A pick of another option searches again, or leaves no
    // hits of the old options listed.
    connect(search_, &SearchPanel::libraryPicked, this, [this] {
        cboLibrary_Click();
        searchAgain();
        enableButtons();
    });
    connect(search_, &SearchPanel::typePicked, this, [this] {
        cboTypes_Click();
        searchAgain();
        enableButtons();
    });
    connect(search_, &SearchPanel::optionPicked, this, [this] {
        searchAgain();
        enableButtons();
    });
    connect(search_, &SearchPanel::textEdited, this, [this] { txtFind_Change(); });
    connect(search_, &SearchPanel::searchClicked, this, [this] { btnSearch_Click(); });

    // What the search shows beyond its panels.
    searchController_->setJobRunning([this] { return worker_ && worker_->busy(); });
    connect(searchController_, &SearchController::progress, this,
            [this](int position, double total, const QString& text) {
                ShowProgress(position, total, text);
            });
    connect(searchController_, &SearchController::hint, this,
            [this](const QString& text) { showStatus(text, 0); });
    connect(searchController_, &SearchController::failed, this,
            [](const std::exception& failure) { reportFailure(failure); });
    connect(searchController_, &SearchController::noLibraries, this, [this] { offerImport(); });
    connect(searchController_, &SearchController::refused, this,
            [this](const QString& refusal) { tellRefusal(refusal); });
    connect(searchController_, &SearchController::foundRowChosen, this,
            [this] { showDetailsOf(HitList::Found); });
    connect(searchController_, &SearchController::foundCleared, this, [this] {
        if (detailsOf_ == HitList::Found)
            details_->clearItem();
    });
    connect(searchController_, &SearchController::buttonsChanged, this,
            [this] { enableButtons(); });

    connect(found_, &FoundPanel::selectionChanged, this, [this] {
        lstFind_Click();
        showDetailsOf(HitList::Found);
    });
    connect(found_, &FoundPanel::doubleClicked, this, [this] { lstFind_DblClick(); });
    connect(found_, &FoundPanel::clearClicked, this, [this] { btnClearFind_Click(); });
    connect(found_, &FoundPanel::addClicked, this, [this] { btnAdd_Click(); });
    connect(found_, &FoundPanel::addAllClicked, this, [this] { BtnAddAll_Click(); });
    connect(found_, &FoundPanel::copyRequested, this, [this] { copySelectedHits(HitList::Found); });

    connect(copy_, &CopyPanel::removeClicked, this, [this] { btnRemove_Click(); });
    connect(copy_, &CopyPanel::clearClicked, this, [this] { btnClearCopy_Click(); });
    connect(copy_, &CopyPanel::selectionChanged, this, [this] {
        lstCopy_Click();
        showDetailsOf(HitList::Copied);
    });
    connect(copy_, &CopyPanel::textChanged, this, [this] { txtCopy_Change(); });
    connect(copy_, &CopyPanel::copyClicked, this, [this] { btnCopy_Click(); });
    connect(copy_, &CopyPanel::exportClicked, this, [this] { btnExport_Click(); });
    connect(copy_, &CopyPanel::viewPicked, this, [this] { cboView_Click(); });
    connect(copy_, &CopyPanel::codePicked, this, [this] { cboCodeChanged(); });
    connect(copy_, &CopyPanel::copyRequested, this, [this] { copySelectedHits(HitList::Copied); });

    connect(status_, &StatusPanel::troughResized, this, [this] { Form_Resize(); });
    qApp->installEventFilter(this);
}

void frmAPI::placeWindow() {
    const QScreen* screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QByteArray geometry = rememberedWindowGeometry();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        const float px = float(TwipsPerPixelX()), py = float(TwipsPerPixelY());
        resize(initialWindowSize(minimumSize(), available));
        move(int(std::lround(60 / px)), int(std::lround(1770 / py)));
        if (available.isValid() && !available.contains(frameGeometry()))
            move(available.topLeft());
    }
    if (const QByteArray sizes = remembered(Setting::WindowSplitter).toByteArray();
        !sizes.isEmpty())
        splitter_->restoreState(sizes);
    // Each open window holds a slot; a further one opens below and right of
    // the others, not exactly over them. A slot whose program ended is free.
    // The user's own folder, which every program of this user shares.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                           QStringLiteral("/windows");
    QDir().mkpath(folder);
    for (int slot = 0; slot < 64; ++slot) {
        auto lock = std::make_unique<QLockFile>(
            QDir(folder).filePath(QStringLiteral("window-%1.lock").arg(slot)));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            continue;
        windowSlot_ = std::move(lock);
        if (slot > 0)
            move(cascadedFrame(frameGeometry(), slot, available).topLeft());
        break;
    }
}

void frmAPI::setListIndex(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    // The lists with a Click of their own, by their names in the design.
    const QString name = list->objectName();
    if (name == QLatin1String("cboLibrary"))
        cboLibrary_Click();
    else if (name == QLatin1String("cboTypes"))
        cboTypes_Click();
    else if (name == QLatin1String("cboView"))
        cboView_Click();
    else if (name == QLatin1String("cboCode"))
        cboCodeChanged();
}

void frmAPI::setListIndex(ItemTable* list, int index) {
    selectRow(copy_->isList(list) ? HitList::Copied : HitList::Found, index);
}

void frmAPI::selectRow(HitList list, int row) {
    // The Click below is the one the change raises.
    frameOf(list).setCurrentRowQuietly(row);
    if (list == HitList::Copied)
        lstCopy_Click();
    else
        lstFind_Click();
    showDetailsOf(list);
}

void frmAPI::Form_Load() {
    try {
        setWindowTitle(QStringLiteral("Tramsel"));
        search_->enableSearch();
        status_->resetBar();
        // Typing starts a search at once.
        search_->focusText(false);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void frmAPI::Form_Resize() {
    if (isMinimized())
        return;
    // The layouts place the controls; the bar keeps its share of the trough.
    status_->fitBar();
}

float frmAPI::percentWidthTwips() const {
    return status_->barWidthTwips();
}

int frmAPI::pic1WidthTwips() const {
    return status_->troughWidthTwips();
}

void frmAPI::enableButtons() {
    found_->enableButtons();
    copy_->enableButtons();
}

void frmAPI::setPercentWidthTwips(float width) {
    status_->setBarWidthTwips(width);
}

void frmAPI::showStatus(const QString& text, int percent) {
    status_->showStatus(text, percent);
}

void frmAPI::ShowProgress(int& position, double total, const QString& status) {
    searchController_->statusReplaced();
    if (position == 0)
        position = 1;
    status_->showProgress(position, total, status);
}

void frmAPI::ShowProgress(int&& position, double total, const QString& status) {
    int p = position;
    ShowProgress(p, total, status);
}

void frmAPI::Form_KeyDown(int keyCode, int shift) {
    constexpr int vbKeyF6 = 117, vbKeyReturn = 13, vbKeyEscape = 27, vbKeyInsert = 45,
                  vbKeyDelete = 46;
    const QWidget* focus = QApplication::focusWidget();
    if (keyCode == vbKeyF6 || keyCode == vbKeyEscape)
        ctx_.cancelImport = true;
    // Escape stops a job; without one it empties Find This.
    if (keyCode == vbKeyEscape && shift == 0 && search_->isFindBox(focus) && !worker_->busy() &&
        !ctx_.importRunning())
        searchController_->clearText();
    if (keyCode == vbKeyReturn && search_->isFindBox(focus))
        search_->pressSearch();
    // The lists' keys do what their frame's buttons do, and only what an
    // enabled button would.
    if (shift == 0 && (keyCode == vbKeyReturn || keyCode == vbKeyInsert) && found_->isList(focus))
        found_->pressAdd();
    if (shift == 0 && keyCode == vbKeyDelete && copy_->isList(focus))
        copy_->pressRemove();
}

bool frmAPI::textViewInFront() const {
    return copy_->textViewInFront();
}

void frmAPI::bringCopyViewToFront(bool text) {
    copy_->bringViewToFront(text);
}

bool frmAPI::handleAccessKeyOfMenu(QKeyEvent* key) {
    // Alt+F and Alt+H belong to the File and Help menus, although a frame
    // caption and a label carry the same letters.
    if (key->modifiers() != Qt::AltModifier)
        return false;
    QMenu* menu = key->key() == Qt::Key_F   ? mnMain[0]
                  : key->key() == Qt::Key_H ? mnMain[4]
                                            : nullptr;
    if (!menu)
        return false;
    menuBar()->setActiveAction(menu->menuAction());
    return true;
}

bool frmAPI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        Form_Resize();
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    // A key travels up the parents; the window sees it once, at the focus.
    QWidget* focus = QApplication::focusWidget();
    if (widget != (focus ? focus : this))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        if (handleAccessKeyOfMenu(key)) {
            event->accept();
            return true;
        }
        return false;
    }
    // Down and Page Down go from Find This to the hits.
    if (search_->isFindBox(focus) &&
        (key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) &&
        key->modifiers() == Qt::NoModifier && found_->count() > 0) {
        found_->focusList();
        return true;
    }
    int code = 0;
    switch (key->key()) {
    case Qt::Key_F6:
        code = 117;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        code = 13;
        break;
    case Qt::Key_Escape:
        code = 27;
        break;
    case Qt::Key_Insert:
        code = 45;
        break;
    case Qt::Key_Delete:
        code = 46;
        break;
    default:
        code = key->key() < 0x100 ? key->key() : 0;
        break;
    }
    // Shift 1, Ctrl 2, Alt 4; the keypad's Enter is Enter.
    constexpr auto shiftKeys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    Form_KeyDown(code, int((key->modifiers() & shiftKeys) >> 25));
    return false;
}

void frmAPI::dragEnterEvent(QDragEnterEvent* event) {
    if (!draggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void frmAPI::dropEvent(QDropEvent* event) {
    const QString file = draggedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    // Once the drop is over, so that the program the file came from does not
    // wait for the name prompt.
    QTimer::singleShot(0, this, [this, file] { importFile(file); });
}

void frmAPI::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshWhenLibrariesChanged();
}

void frmAPI::closeEvent(QCloseEvent* event) {
    if (worker_ && worker_->busy()) {
        // The job stops first (an import removes its unfinished library);
        // the window closes when it is over.
        closeWhenIdle_ = true;
        ctx_.cancelImport = true;
        event->ignore();
        return;
    }
    event->accept();
    Form_Unload();
}

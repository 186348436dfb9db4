#include "shell/frmAPI.h"

#include "database/AppContext.h"
#include "platform/core/Strings.h"
#include "platform/ui/Environment.h"
#include "search/CopyText.h"
#include "search/Search.h"
#include "shell/App.h"
#include "shell/ConvertModuleDialog.h"
#include "shell/DetailsPane.h"
#include "shell/Layout.h"
#include "shell/Remembered.h"
#include "shell/VbHighlighter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {
QLabel* makeLabel(QWidget* parent, const QString& caption, bool rightAligned) {
    auto* label = new QLabel(caption, parent);
    if (rightAligned)
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QComboBox* makeDropDown(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The layout gives the width; a long entry does not widen the window.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(6);
    return combo;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, bool enabled) {
    auto* button = new QPushButton(caption, parent);
    button->setEnabled(enabled);
    button->setAutoDefault(false);
    return button;
}

// The one local file a drag carries; empty for anything else.
QString draggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}
} // namespace

frmAPI::frmAPI(AppContext& context) : CDlg(this), ctx_(context) {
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
    connect(worker_.get(), &Worker::waiting, this, [this](bool on) { showWaiting(on); });
}

frmAPI::~frmAPI() {
    // Ends a job still running before the controls go.
    worker_.reset();
    // The text view repaints while the window's widgets go: no colouring
    // by a window that is gone.
    disconnect(txtCopy, &QPlainTextEdit::updateRequest, nullptr, nullptr);
}

namespace {
// A frame with the command buttons in one column at its right.
QVBoxLayout* buttonColumn(const std::initializer_list<QPushButton*>& buttons) {
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    for (QPushButton* b : buttons)
        column->addWidget(b);
    column->addStretch(1);
    return column;
}

QGridLayout* frameGrid(QGroupBox* frame) {
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    return grid;
}
} // namespace

void frmAPI::createControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    client->installEventFilter(this);
    createSearchFrame(client);
    createFoundFrame(client);
    createCopyFrame(client);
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
    findModel.setStatementReader(reader);
    copyModel.setStatementReader(reader);
    details = new DetailsPane(client);
    createStatusStrip(client);
    arrangeWindow(client);
    nameControls();
    txtCopy->hide();
}

std::vector<QPushButton*> frmAPI::commandButtons() const {
    return {btnSearch, btnClearFind, btnAdd,  BtnAddAll,
            btnRemove, btnClearCopy, btnCopy, btnExport};
}

void frmAPI::createSearchFrame(QWidget* client) {
    fra[0] = new QGroupBox(QStringLiteral("  Search Options"), client);
    API[0] = makeLabel(fra[0], QStringLiteral("&Library"), true);
    cboLibrary = makeDropDown(fra[0]);
    API[4] = makeLabel(fra[0], QStringLiteral("&Match"), true);
    cboMatch = makeDropDown(fra[0]);
    API[1] = makeLabel(fra[0], QStringLiteral("API &Type"), true);
    cboTypes = makeDropDown(fra[0]);
    API[7] = makeLabel(fra[0], QStringLiteral("DLL"), true);
    cboDLL = makeDropDown(fra[0]);
    API[5] = makeLabel(fra[0], QStringLiteral("Find In"), true);
    cboSearch = makeDropDown(fra[0]);
    API[2] = makeLabel(fra[0], QStringLiteral("Find T&his"), true);
    txtFind = new QLineEdit(fra[0]);
    btnSearch = makeButton(fra[0], QStringLiteral("&Search"), false);
    {
        QGridLayout* grid = frameGrid(fra[0]);
        grid->addWidget(API[0], 0, 0);
        grid->addWidget(cboLibrary, 0, 1, 1, 3);
        grid->addWidget(API[4], 0, 4);
        grid->addWidget(cboMatch, 0, 5);
        grid->addWidget(API[1], 1, 0);
        grid->addWidget(cboTypes, 1, 1);
        grid->addWidget(API[7], 1, 2);
        grid->addWidget(cboDLL, 1, 3);
        grid->addWidget(API[5], 1, 4);
        grid->addWidget(cboSearch, 1, 5);
        grid->addWidget(API[2], 2, 0);
        grid->addWidget(txtFind, 2, 1, 1, 5);
        grid->addWidget(btnSearch, 2, 6);
        // The drop-downs share the width as the design does.
        grid->setColumnStretch(1, 19);
        grid->setColumnStretch(3, 18);
        grid->setColumnStretch(5, 23);
    }
}

void frmAPI::createFoundFrame(QWidget* client) {
    fra[1] = new QGroupBox(QStringLiteral("  &Found Items"), client);
    lstFind = new ItemTable(fra[1]);
    lstFind->setModel(&findModel);
    lstFind->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnClearFind = makeButton(fra[1], QStringLiteral("Clea&r"), false);
    btnAdd = makeButton(fra[1], QStringLiteral("A&dd"), false);
    BtnAddAll = makeButton(fra[1], QStringLiteral("Add All"), false);
    chkWithUsed = new QCheckBox(QStringLiteral("&With Types and Constants used"), fra[1]);
    {
        QGridLayout* grid = frameGrid(fra[1]);
        grid->addWidget(lstFind, 0, 0);
        grid->addWidget(chkWithUsed, 1, 0, Qt::AlignRight);
        grid->addLayout(buttonColumn({btnClearFind, btnAdd, BtnAddAll}), 0, 1, 2, 1);
        grid->setRowStretch(0, 1);
        grid->setColumnStretch(0, 1);
    }
}

void frmAPI::createCopyFrame(QWidget* client) {
    fra[2] = new QGroupBox(QStringLiteral("  Copied &Items"), client);
    lstCopy = new ItemTable(fra[2]);
    lstCopy->setModel(&copyModel);
    lstCopy->setSelectionMode(QAbstractItemView::SingleSelection);
    txtCopy = new QPlainTextEdit(fra[2]);
    txtCopy->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtCopy->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtCopyColours = new VbHighlighter(txtCopy->document());
    txtCopyColours->setPalette(txtCopy->palette());
    // The text view colours the lines in sight (one block a line, as it does
    // not wrap), and more as it scrolls.
    const auto colourShownLines = [this] {
        const int first = txtCopy->verticalScrollBar()->value();
        const int lines = txtCopy->viewport()->height() / txtCopy->fontMetrics().lineSpacing();
        txtCopyColours->colourOnly(std::max(0, first - 2), first + lines + 2);
    };
    colourShownLines();
    // Every scroll asks for a repaint, also those that set the scroll bar
    // without its signal (a jump to the end).
    connect(txtCopy, &QPlainTextEdit::updateRequest, txtCopyColours, colourShownLines);
    btnRemove = makeButton(fra[2], QStringLiteral("&Remove"), false);
    btnClearCopy = makeButton(fra[2], QStringLiteral("Clear"), false);
    btnCopy = makeButton(fra[2], QStringLiteral("C&opy"), false);
    btnExport = makeButton(fra[2], QStringLiteral("E&xport"), false);
    lblView = makeLabel(fra[2], QStringLiteral("&View "), false);
    cboView = makeDropDown(fra[2]);
    lblCode = makeLabel(fra[2], QStringLiteral("&Code for "), false);
    cboCode = makeDropDown(fra[2]);
    for (CodeFor code : kEveryCodeFor) {
        cboCode->addItem(codeForText(code), int(code));
        cboCode->setItemData(cboCode->count() - 1, codeForDescription(code), Qt::ToolTipRole);
    }
    {
        QGridLayout* grid = frameGrid(fra[2]);
        // The list and the text view share one place; the view in front
        // is the one shown.
        grid->addWidget(lstCopy, 0, 0);
        grid->addWidget(txtCopy, 0, 0);
        auto* views = new QHBoxLayout;
        views->addWidget(lblView);
        views->addWidget(cboView, 3);
        views->addSpacing(12);
        views->addWidget(lblCode);
        views->addWidget(cboCode, 3);
        views->addStretch(2);
        grid->addLayout(views, 1, 0);
        grid->addLayout(buttonColumn({btnRemove, btnClearCopy, btnCopy, btnExport}), 0, 1, 2, 1);
        grid->setRowStretch(0, 1);
        grid->setColumnStretch(0, 1);
    }
}

void frmAPI::createStatusStrip(QWidget* client) {
    picStatus = new QWidget(client);
    lblStatus = new ElidedLabel(QStringLiteral("Ready..."), picStatus);
    pic1 = new ProgressTrough(picStatus);
    lblPercent = new QLabel(pic1);
    // The bar in the theme's colour of a selection, on the trough's Mid.
    lblPercent->setBackgroundRole(QPalette::Highlight);
    lblPercent->setAutoFillBackground(true);
    pic1->installEventFilter(this);
    {
        auto* strip = new QHBoxLayout(picStatus);
        strip->setContentsMargins(6, 0, 6, 2);
        strip->setSpacing(1);
        // Half the width each, as the design has them.
        strip->addWidget(lblStatus, 1);
        strip->addWidget(pic1, 1);
        const int rowHeight =
            std::max(lblStatus->sizeHint().height(), int(std::lround(285 / TwipsPerPixelY())));
        picStatus->setFixedHeight(rowHeight);
        pic1->setFixedHeight(int(std::lround(225 / TwipsPerPixelY())));
    }
}

void frmAPI::arrangeWindow(QWidget* client) {
    // The buttons of the three frames form one column, of one width.
    int buttonWidth = int(std::lround(1005 / TwipsPerPixelX()));
    const std::vector<QPushButton*> buttons = commandButtons();
    for (QPushButton* b : buttons)
        buttonWidth = std::max(buttonWidth, b->sizeHint().width());
    for (QPushButton* b : buttons)
        b->setFixedWidth(buttonWidth);

    splitter = new QSplitter(Qt::Vertical, client);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(fra[1]);
    splitter->addWidget(fra[2]);
    splitter->addWidget(details);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 4);
    splitter->setStretchFactor(2, 3);
    {
        auto* column = new QVBoxLayout(client);
        column->setContentsMargins(6, 2, 6, 0);
        column->setSpacing(4);
        column->addWidget(fra[0]);
        column->addWidget(splitter, 1);
        column->addWidget(picStatus);
    }
    // The design's frame heights, once the layouts know their least; the
    // details have room for a long declaration, wrapped.
    splitter->setSizes({2400, 1400, 1700});

    // The columns: the name takes the width the others leave, and they
    // follow what the list holds (fitColumns); the user drags them.
    const int average = lstFind->fontMetrics().averageCharWidth();
    for (ItemTable* list : {lstFind, lstCopy}) {
        QHeaderView* header = list->horizontalHeader();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(HitListModel::NameColumn, QHeaderView::Stretch);
        list->setColumnWidth(HitListModel::DllColumn, 12 * average);
        list->setColumnWidth(HitListModel::LibraryColumn, 16 * average);
        list->setColumnHidden(HitListModel::TypeColumn, true);
    }
}

void frmAPI::nameControls() {
    // Access keys reach the control beside each label.
    API[0]->setBuddy(cboLibrary);
    API[4]->setBuddy(cboMatch);
    API[1]->setBuddy(cboTypes);
    API[2]->setBuddy(txtFind);
    lblView->setBuddy(cboView);
    lblCode->setBuddy(cboCode);

    // Names a screen reader speaks.
    cboLibrary->setAccessibleName(QStringLiteral("Library"));
    cboMatch->setAccessibleName(QStringLiteral("Match"));
    cboTypes->setAccessibleName(QStringLiteral("API Type"));
    cboDLL->setAccessibleName(QStringLiteral("DLL"));
    cboSearch->setAccessibleName(QStringLiteral("Find In"));
    txtFind->setAccessibleName(QStringLiteral("Find This"));
    lstFind->setAccessibleName(QStringLiteral("Found Items"));
    lstCopy->setAccessibleName(QStringLiteral("Copied Items"));
    txtCopy->setAccessibleName(QStringLiteral("Copied Items as text"));
    cboView->setAccessibleName(QStringLiteral("View"));
    cboCode->setAccessibleName(QStringLiteral("Code for"));
    chkWithUsed->setAccessibleName(QStringLiteral("With Types and Constants used"));
    details->setAccessibleName(QStringLiteral("Details"));
    // A screen reader reads the status text itself: the label's name follows
    // its text, and the strip describes itself by it (ShowProgress).
    lblStatus->setAccessibleDescription(QStringLiteral("Status"));
    picStatus->setAccessibleName(QStringLiteral("Status"));
    picStatus->setAccessibleDescription(lblStatus->text());
    pic1->setAccessibleName(QStringLiteral("Progress"));
    for (QPushButton* b : commandButtons())
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));
    btnClearFind->setAccessibleName(QStringLiteral("Clear found items"));
    btnClearCopy->setAccessibleName(QStringLiteral("Clear copied items"));

    // Tab runs top to bottom, left to right through each frame.
    const QWidget* order[] = {cboLibrary,   cboMatch,    cboTypes,  cboDLL,       cboSearch,
                              txtFind,      btnSearch,   lstFind,   btnClearFind, btnAdd,
                              BtnAddAll,    chkWithUsed, lstCopy,   txtCopy,      btnRemove,
                              btnClearCopy, btnCopy,     btnExport, cboView,      cboCode};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
}

void frmAPI::createMenus() {
    mnMain[0] = menuBar()->addMenu(QStringLiteral("&File"));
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
            continue;
        }
        mnF[i] = mnMain[0]->addAction(QString::fromLatin1(fileCaptions[i]));
        if (*fileShortcuts[i])
            mnF[i]->setShortcut(QKeySequence(QString::fromLatin1(fileShortcuts[i])));
        connect(mnF[i], &QAction::triggered, this, [this, i] { mnF_Click(i); });
    }
    // For a database made before the Windows API library came with it.
    mnAddWindowsApi = new QAction(QStringLiteral("&Add Windows API Library"), this);
    mnMain[0]->insertAction(mnF[2], mnAddWindowsApi);
    connect(mnAddWindowsApi, &QAction::triggered, this, [this] { mnF_Click(7); });
    // Declarations of any DLL, from its C header.
    mnImportHeader = new QAction(QStringLiteral("Import C &Header..."), this);
    mnMain[0]->insertAction(mnF[2], mnImportHeader);
    connect(mnImportHeader, &QAction::triggered, this, [this] { mnF_Click(8); });
    // A whole module's declarations and handle variables made 64-bit, as copies.
    mnConvertModule = new QAction(QStringLiteral("Con&vert Module to 64-bit..."), this);
    mnMain[0]->insertAction(mnF[2], mnConvertModule);
    connect(mnConvertModule, &QAction::triggered, this, [this] { showConvertModuleDialog(this); });

    mnMain[4] = menuBar()->addMenu(QStringLiteral("&Help"));
    const char* helpCaptions[] = {"&Tramsel Help", "&Search for Help On...", "-", "&About..."};
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            mnH[i] = mnMain[4]->addSeparator();
            continue;
        }
        mnH[i] = mnMain[4]->addAction(QString::fromLatin1(helpCaptions[i]));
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
    connect(find, &QAction::triggered, this, [this] {
        txtFind->setFocus(Qt::ShortcutFocusReason);
        txtFind->selectAll();
    });
    centralWidget()->addAction(find);
}

void frmAPI::connectEvents() {
    // User picks raise Click; changes made by code raise it through
    // setListIndex, never through Qt's own signals on clear or insert.
    // A pick of another option searches again, or leaves no hits of the
    // old options listed.
    connect(cboLibrary, &QComboBox::activated, this, [this] {
        cboLibrary_Click();
        searchAgain();
        enableButtons();
    });
    connect(cboTypes, &QComboBox::activated, this, [this] {
        cboTypes_Click();
        searchAgain();
        enableButtons();
    });
    for (QComboBox* option : {cboMatch, cboSearch, cboDLL})
        connect(option, &QComboBox::activated, this, [this] {
            searchAgain();
            enableButtons();
        });
    // Only the user's edits search; text set by code does not.
    connect(txtFind, &QLineEdit::textEdited, this, [this] { txtFind_Change(); });
    typingPause_.setSingleShot(true);
    connect(&typingPause_, &QTimer::timeout, this, [this] { searchAgain(); });
    connect(cboView, &QComboBox::activated, this, [this] { cboView_Click(); });
    connect(cboCode, &QComboBox::activated, this, [this] { cboCodeChanged(); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearch_Click(); });
    connect(lstFind->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        lstFind_Click();
        showDetailsOf(lstFind);
    });
    connect(lstFind, &QAbstractItemView::doubleClicked, this, [this] { lstFind_DblClick(); });
    connect(btnClearFind, &QPushButton::clicked, this, [this] { btnClearFind_Click(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAdd_Click(); });
    connect(BtnAddAll, &QPushButton::clicked, this, [this] { BtnAddAll_Click(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemove_Click(); });
    connect(btnClearCopy, &QPushButton::clicked, this, [this] { btnClearCopy_Click(); });
    connect(lstCopy->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        lstCopy_Click();
        showDetailsOf(lstCopy);
    });
    connect(txtCopy, &QPlainTextEdit::textChanged, this, [this] { txtCopy_Change(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopy_Click(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExport_Click(); });
    // The found list's count follows Add and Add All.
    connect(&findModel, &QAbstractItemModel::rowsRemoved, this, [this] { updateFoundCount(); });
    connect(&findModel, &QAbstractItemModel::modelReset, this, [this] { updateFoundCount(); });
    // A list that holds items of several types says which each is.
    for (ItemTable* list : {lstFind, lstCopy}) {
        auto* model = static_cast<HitListModel*>(list->model());
        const auto showTypes = [this, list, model] {
            const bool hidden = !model->holdsSeveralTypes();
            if (hidden == list->isColumnHidden(HitListModel::TypeColumn))
                return;
            list->setColumnHidden(HitListModel::TypeColumn, hidden);
            fitColumns(list);
        };
        connect(model, &QAbstractItemModel::modelReset, list, showTypes);
        connect(model, &QAbstractItemModel::rowsInserted, list, showTypes);
        connect(model, &QAbstractItemModel::rowsRemoved, list, showTypes);
        // Ctrl+C and the context menu's Copy hand on the selected hits'
        // code; the list's own Ctrl+C would copy a name alone.
        auto* copy = new QAction(QStringLiteral("&Copy"), list);
        copy->setShortcut(QKeySequence::Copy);
        copy->setShortcutContext(Qt::WidgetShortcut);
        connect(copy, &QAction::triggered, this, [this, list] { copySelectedHits(list); });
        list->addAction(copy);
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    connect(&copyModel, &QAbstractItemModel::rowsInserted, this, [this] { fitColumns(lstCopy); });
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
        splitter->restoreState(sizes);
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
    if (list == cboLibrary)
        cboLibrary_Click();
    else if (list == cboTypes)
        cboTypes_Click();
    else if (list == cboView)
        cboView_Click();
    else if (list == cboCode)
        cboCodeChanged();
}

void frmAPI::setListIndex(ItemTable* list, int index) {
    {
        // The Click below is the one the change raises.
        const QSignalBlocker quiet(list->selectionModel());
        list->setCurrentRow(index);
    }
    list->viewport()->update();
    if (list == lstCopy)
        lstCopy_Click();
    else if (list == lstFind)
        lstFind_Click();
    showDetailsOf(list);
}

void frmAPI::Form_Load() {
    try {
        setWindowTitle(QStringLiteral("Tramsel"));
        btnSearch->setEnabled(true);
        lblPercent->setGeometry(0, 0, 0, pic1->height());
        percentWidth_ = 0;
        // Typing starts a search at once.
        txtFind->setFocus(Qt::OtherFocusReason);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void frmAPI::Form_Resize() {
    if (isMinimized())
        return;
    // The layouts place the controls; the bar keeps its share of the trough.
    lblPercent->resize(lblPercent->width(), pic1->height());
    setPercentWidthTwips(percentWidth_);
}

int frmAPI::pic1WidthTwips() const {
    return int(std::lround(pic1->width() * TwipsPerPixelX()));
}

void frmAPI::enableButtons() {
    btnClearFind->setEnabled(lstFind->count() > 0);
    btnAdd->setEnabled(lstFind->selectionModel()->hasSelection());
    BtnAddAll->setEnabled(lstFind->count() > 0);
    btnRemove->setEnabled(lstCopy->selectionModel()->hasSelection());
    btnClearCopy->setEnabled(lstCopy->count() > 0 || !trimSpaces(txtCopy->toPlainText()).isEmpty());
    btnCopy->setEnabled(lstCopy->count() > 0);
    btnExport->setEnabled(btnCopy->isEnabled());
}

void frmAPI::setPercentWidthTwips(float width) {
    percentWidth_ = width;
    const double px = TwipsPerPixelX();
    lblPercent->resize(int(std::lround(width / px)), lblPercent->height());
}

void frmAPI::Form_KeyDown(int keyCode, int shift) {
    constexpr int vbKeyF6 = 117, vbKeyReturn = 13, vbKeyEscape = 27, vbKeyInsert = 45,
                  vbKeyDelete = 46;
    const QWidget* focus = QApplication::focusWidget();
    if (keyCode == vbKeyF6 || keyCode == vbKeyEscape)
        ctx_.cancelImport = true;
    // Escape stops a job; without one it empties Find This.
    if (keyCode == vbKeyEscape && shift == 0 && focus == txtFind && !worker_->busy() &&
        !ctx_.importRunning()) {
        typingPause_.stop();
        txtFind->clear();
        clearHint();
    }
    if (keyCode == vbKeyReturn && focus == txtFind)
        btnSearch->click();
    // The lists' keys do what their frame's buttons do, and only what an
    // enabled button would.
    if (shift == 0 && (keyCode == vbKeyReturn || keyCode == vbKeyInsert) && focus == lstFind)
        btnAdd->click();
    if (shift == 0 && keyCode == vbKeyDelete && focus == lstCopy)
        btnRemove->click();
}

bool frmAPI::textViewInFront() const {
    return txtCopy->isVisible();
}

void frmAPI::bringCopyViewToFront(bool text) {
    // The view behind is hidden as well, so Tab and screen readers skip it.
    QWidget* front = text ? static_cast<QWidget*>(txtCopy) : lstCopy;
    QWidget* back = text ? static_cast<QWidget*>(lstCopy) : txtCopy;
    front->show();
    front->raise();
    back->hide();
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
    if (event->type() == QEvent::Paint && lstFind && watched == lstFind->viewport()) {
        listPainted();
        return false;
    }
    if ((watched == centralWidget() || watched == pic1) && event->type() == QEvent::Resize) {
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
    if (focus == txtFind && (key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) &&
        key->modifiers() == Qt::NoModifier && lstFind->count() > 0) {
        lstFind->setFocus(Qt::TabFocusReason);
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
    if (event->type() == QEvent::PaletteChange && txtCopyColours)
        txtCopyColours->setPalette(txtCopy->palette());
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

#include "shell/frmAPI.h"

#include "database/AppContext.h"
#include "platform/Environment.h"
#include "platform/Strings.h"
#include "shell/App.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
QLabel* makeLabel(QWidget* parent, const QString& caption, bool rightAligned) {
    auto* label = new QLabel(caption, parent);
    if (rightAligned)
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

QComboBox* makeDropDown(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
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
    const float px = float(TwipsPerPixelX()), py = float(TwipsPerPixelY());
    move(int(std::lround(60 / px)), int(std::lround(1770 / py)));
    resize(int(std::lround(8625 / px)),
           int(std::lround(5985 / py)) + menuBar()->sizeHint().height());
    // Smaller, buttons would leave their frames and the status strip would
    // cover the copy frame.
    setMinimumSize(size());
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
}

void frmAPI::place(QWidget* widget, const TwipsRect& r) {
    const double px = TwipsPerPixelX(), py = TwipsPerPixelY();
    widget->setGeometry(int(std::lround(r.left / px)), int(std::lround(r.top / py)),
                        int(std::lround(r.width / px)), int(std::lround(r.height / py)));
}

void frmAPI::createControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    client->installEventFilter(this);

    fra[0] = new QGroupBox(QStringLiteral("  Search Options"), client);
    place(fra[0], {90, 30, 8415, 1545});
    API[0] = makeLabel(fra[0], QStringLiteral("&Library"), true);
    place(API[0], {60, 330, 750, 255});
    cboLibrary = makeDropDown(fra[0]);
    place(cboLibrary, {840, 270, 3135, 315});
    API[4] = makeLabel(fra[0], QStringLiteral("&Match"), true);
    place(API[4], {4020, 330, 615, 255});
    cboMatch = makeDropDown(fra[0]);
    place(cboMatch, {4740, 270, 2355, 315});
    API[1] = makeLabel(fra[0], QStringLiteral("API &Type"), true);
    place(API[1], {60, 720, 750, 210});
    cboTypes = makeDropDown(fra[0]);
    place(cboTypes, {840, 660, 1935, 315});
    API[7] = makeLabel(fra[0], QStringLiteral("DLL"), true);
    place(API[7], {2730, 765, 435, 210});
    cboDLL = makeDropDown(fra[0]);
    place(cboDLL, {3210, 660, 1785, 315});
    API[5] = makeLabel(fra[0], QStringLiteral("Find In"), true);
    place(API[5], {5070, 765, 555, 210});
    cboSearch = makeDropDown(fra[0]);
    place(cboSearch, {5670, 660, 1425, 315});
    API[2] = makeLabel(fra[0], QStringLiteral("Find T&his"), true);
    place(API[2], {60, 1110, 750, 255});
    txtFind = new QLineEdit(fra[0]);
    place(txtFind, {840, 1050, 6255, 315});
    btnSearch = makeButton(fra[0], QStringLiteral("&Search"), false);
    place(btnSearch, {7260, 1020, 1005, 345});

    fra[1] = new QGroupBox(QStringLiteral("  &Found Items"), client);
    place(fra[1], {90, 1625, 8415, 1845});
    lstFind = new TabStopList(fra[1]);
    lstFind->setModel(&findModel);
    lstFind->setSelectionMode(QAbstractItemView::ExtendedSelection);
    place(lstFind, {165, 270, 5745, 1395});
    btnClearFind = makeButton(fra[1], QStringLiteral("Clea&r"), false);
    place(btnClearFind, {6075, 270, 1005, 345});
    btnAdd = makeButton(fra[1], QStringLiteral("A&dd"), false);
    place(btnAdd, {6075, 630, 1005, 345});
    BtnAddAll = makeButton(fra[1], QStringLiteral("Add All"), false);
    place(BtnAddAll, {6075, 990, 1005, 345});
    chkWithUsed = new QCheckBox(QStringLiteral("&With Types and Constants used"), fra[1]);
    place(chkWithUsed, {3120, 1500, 2790, 240});

    fra[2] = new QGroupBox(QStringLiteral("  Copied &Items"), client);
    place(fra[2], {90, 3510, 8475, 1965});
    lstCopy = new TabStopList(fra[2]);
    lstCopy->setModel(&copyModel);
    lstCopy->setSelectionMode(QAbstractItemView::SingleSelection);
    // The copy list shows display names only; the rest lies beyond its edge.
    lstCopy->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(lstCopy, {165, 270, 5805, 1200});
    txtCopy = new QPlainTextEdit(fra[2]);
    txtCopy->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtCopy->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCopy->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    place(txtCopy, {7290, 360, 1035, 675});
    btnRemove = makeButton(fra[2], QStringLiteral("&Remove"), false);
    place(btnRemove, {6075, 270, 1005, 345});
    btnClearCopy = makeButton(fra[2], QStringLiteral("Clear"), false);
    place(btnClearCopy, {6075, 630, 1005, 345});
    btnCopy = makeButton(fra[2], QStringLiteral("C&opy"), false);
    place(btnCopy, {6075, 990, 1005, 345});
    btnExport = makeButton(fra[2], QStringLiteral("E&xport"), false);
    place(btnExport, {6075, 1350, 1005, 345});
    lblView = makeLabel(fra[2], QStringLiteral("&View "), false);
    place(lblView, {210, 1620, 450, 240});
    cboView = makeDropDown(fra[2]);
    place(cboView, {690, 1545, 2145, 300});
    lblCode = makeLabel(fra[2], QStringLiteral("&Code for "), false);
    place(lblCode, {3015, 1620, 795, 240});
    cboCode = makeDropDown(fra[2]);
    for (CodeFor code : kEveryCodeFor)
        cboCode->addItem(codeForText(code), int(code));
    place(cboCode, {3840, 1545, 1905, 300});

    picStatus = new QWidget(client);
    place(picStatus, {0, 5700, 8625, 285});
    lblStatus = new ElidedLabel(QStringLiteral("Ready..."), picStatus);
    place(lblStatus, {0, 30, 4275, 195});
    pic1 = new ProgressTrough(picStatus);
    place(pic1, {4140, 0, 4275, 225});
    lblPercent = new QLabel(pic1);
    // The bar in the theme's colour of a selection, on the trough's Mid.
    lblPercent->setBackgroundRole(QPalette::Highlight);
    lblPercent->setAutoFillBackground(true);
    place(lblPercent, {240, 60, 375, 135});
    layout_.pic1 = {4140, 0, 4275, 225};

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
    // A screen reader reads the status text itself: the label's name follows
    // its text, and the strip describes itself by it (ShowProgress).
    lblStatus->setAccessibleDescription(QStringLiteral("Status"));
    picStatus->setAccessibleName(QStringLiteral("Status"));
    picStatus->setAccessibleDescription(lblStatus->text());
    pic1->setAccessibleName(QStringLiteral("Progress"));
    for (QPushButton* b :
         {btnSearch, btnClearFind, btnAdd, BtnAddAll, btnRemove, btnClearCopy, btnCopy, btnExport})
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

    txtCopy->hide();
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
    connect(cboLibrary, &QComboBox::activated, this, [this] { cboLibrary_Click(); });
    connect(cboTypes, &QComboBox::activated, this, [this] { cboTypes_Click(); });
    connect(cboView, &QComboBox::activated, this, [this] { cboView_Click(); });
    connect(cboCode, &QComboBox::activated, this, [this] { cboCodeChanged(); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearch_Click(); });
    connect(lstFind->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { lstFind_Click(); });
    connect(lstFind, &QListView::doubleClicked, this, [this] { lstFind_DblClick(); });
    connect(btnClearFind, &QPushButton::clicked, this, [this] { btnClearFind_Click(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAdd_Click(); });
    connect(BtnAddAll, &QPushButton::clicked, this, [this] { BtnAddAll_Click(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemove_Click(); });
    connect(btnClearCopy, &QPushButton::clicked, this, [this] { btnClearCopy_Click(); });
    connect(lstCopy->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { lstCopy_Click(); });
    connect(txtCopy, &QPlainTextEdit::textChanged, this, [this] { txtCopy_Change(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopy_Click(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExport_Click(); });
    qApp->installEventFilter(this);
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

void frmAPI::setListIndex(TabStopList* list, int index) {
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
}

void frmAPI::Form_Load() {
    try {
        setWindowTitle(QStringLiteral("Tramsel"));
        btnSearch->setEnabled(true);
        SetListTabStops(*lstCopy, {200});
        const double py = TwipsPerPixelY();
        lblPercent->setGeometry(0, 0, 0, int(std::lround(layout_.pic1.height / py)));
        percentWidth_ = 0;
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void frmAPI::Form_Resize() {
    if (isMinimized())
        return;
    LayoutInput in;
    in.px = float(TwipsPerPixelX());
    in.py = float(TwipsPerPixelY());
    in.clientWidth = int(std::lround(centralWidget()->width() * in.px));
    in.clientHeight = int(std::lround(centralWidget()->height() * in.py));
    const QSize check = chkWithUsed->sizeHint();
    in.chkWithUsedWidth = int(std::lround(check.width() * in.px));
    in.chkWithUsedHeight = std::max(in.chkWithUsedHeight, int(std::lround(check.height() * in.py)));
    layout_ = ComputeLayout(in);

    picStatus->raise();
    place(picStatus, layout_.picStatus);
    place(fra[0], layout_.fra0);
    place(fra[1], layout_.fra1);
    place(fra[2], layout_.fra2);
    const double px = in.px, py = in.py;
    btnSearch->move(int(std::lround(layout_.btnSearch.left / px)),
                    int(std::lround(layout_.btnSearch.top / py)));
    const int column = int(std::lround(layout_.buttonColumnLeft / px));
    for (QPushButton* b :
         {btnClearFind, btnAdd, BtnAddAll, btnClearCopy, btnRemove, btnCopy, btnExport})
        b->move(column, b->y());
    place(lstFind, layout_.lstFind);
    place(chkWithUsed, layout_.chkWithUsed);
    place(lstCopy, layout_.lstCopy);
    place(txtCopy, layout_.txtCopy);
    cboView->move(cboView->x(), int(std::lround(layout_.cboViewTop / py)));
    lblView->move(lblView->x(), int(std::lround(layout_.lblViewTop / py)));
    cboCode->move(cboCode->x(), int(std::lround(layout_.cboCodeTop / py)));
    lblCode->move(lblCode->x(), int(std::lround(layout_.lblCodeTop / py)));
    place(lblStatus, layout_.lblStatus);
    place(pic1, layout_.pic1);
    setPercentWidthTwips(percentWidth_);
}

void frmAPI::enableButtons() {
    btnClearFind->setEnabled(lstFind->count() > 0);
    btnAdd->setEnabled(lstFind->selectionModel()->hasSelection());
    BtnAddAll->setEnabled(lstFind->count() > 0);
    btnRemove->setEnabled(lstCopy->selectionModel()->hasSelection());
    btnClearCopy->setEnabled(lstCopy->count() > 0 || !TrimSpaces(txtCopy->toPlainText()).isEmpty());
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

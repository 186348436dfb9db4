/*
 * Lays out the search form and turns the state of its widgets into SearchOptions. The lists carry
 * their values as item data, and the helpers at the top read a choice back from that data, so
 * captions can change freely except in the DLL list, which is restored by its text. The DLL list
 * depends on the library and the type, and filling those by code raises none of the panel's
 * signals, so the caller has to run fillDlls afterwards. start searches whatever is chosen;
 * refusal is a separate question to ask first. The stamp kept with the library list tells later
 * whether the catalog has moved on.
 */
#include "shell/SearchPanel.h"

#include "database/AppContext.h"
#include "platform/core/Strings.h"
#include "search/OptionLists.h"
#include "search/SearchRunner.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {
QLabel* makeLabel(QWidget* parent, const QString& caption, int index) {
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setObjectName(QStringLiteral("API(%1)").arg(index));
    return label;
}

QComboBox* makeDropDown(QWidget* parent, const char* name, const QString& spoken) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setAccessibleName(spoken);
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The layout gives the width; a long entry does not widen the window.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(6);
    return combo;
}

// The entries' data must be readable as an int, since chosen converts it back to Value that way.
template <typename Value>
void addEntries(QComboBox* list, const std::vector<OptionEntry<Value>>& entries) {
    list->clear();
    for (const OptionEntry<Value>& entry : entries)
        list->addItem(entry.text, entry.itemData());
    list->setCurrentIndex(0);
}

// The value of the chosen entry of a list filled by addEntries.
template <typename Value> Value chosen(const QComboBox* list, Value otherwise) {
    // An index below 0 means an empty list or no choice; without this test the missing data would
    // read as 0 and pass for a real value.
    return list->currentIndex() < 0 ? otherwise : Value(list->currentData().toInt());
}

// The all-libraries entry carries no item data, the others their LibID.
std::optional<qint64> chosenLibrary(const QComboBox* cboLibrary) {
    // An empty list gives no data either, so "no library" and "all libraries" both come out as
    // nullopt here; hasLibraries tells them apart.
    const QVariant id = cboLibrary->currentData();
    return id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
}

ApiType chosenType(const QComboBox* cboTypes) {
    // An empty type list also yields Declares, which is why fillDlls tests the current index
    // before it relies on this value.
    return apiTypeOf(cboTypes->currentData().toLongLong()).value_or(ApiType::Declares);
}

// The DLL entries carry their names; "ALL" carries none.
bool allDllsChosen(const QComboBox* cboDLL) {
    // The index test keeps an empty DLL list from counting as "ALL", as both have no item data.
    return cboDLL->currentIndex() >= 0 && !cboDLL->currentData().isValid();
}

std::optional<QString> chosenDll(const QComboBox* cboDLL) {
    const QString dll = cboDLL->currentData().toString();
    return dll.isEmpty() ? std::nullopt : std::optional<QString>(dll);
}

// The library drop-down's entries: the all-libraries entry first when there
// are several.
void fillLibraryList(QComboBox& list, const std::vector<Library>& libraries) {
    // Qt makes the first entry added current and keeps it current when a row is inserted before
    // it. With two libraries the list ends with three rows and row 1 current, so callers choose a
    // row themselves afterwards.
    list.clear();
    for (const Library& library : libraries)
        list.addItem(library.name, library.id);
    if (list.count() > 1)
        list.insertItem(0, QStringLiteral("All Libaries"));
}

bool sameLibraries(const QComboBox& list, const std::vector<Library>& libraries) {
    // Row 0 is skipped as the all-libraries entry whenever there are several rows. After
    // addLibrary turns one library into two, the list has 2 rows and no such entry: 2 - 1 is not
    // 2, so the lists count as different and a refill puts the entry in.
    const int first = list.count() > 1 ? 1 : 0;
    if (list.count() - first != int(libraries.size()))
        return false;
    for (size_t i = 0; i < libraries.size(); ++i) {
        const int at = first + int(i);
        if (list.itemData(at).toLongLong() != libraries[i].id ||
            list.itemText(at) != libraries[i].name)
            return false;
    }
    return true;
}
} // namespace

SearchPanel::SearchPanel(AppContext& context, SearchRunner& runner, QWidget* parent)
    : QGroupBox(QStringLiteral("  Search Options"), parent), context_(context), runner_(runner),
      cboLibrary_(makeDropDown(this, "cboLibrary", QStringLiteral("Library"))),
      cboMatch_(makeDropDown(this, "cboMatch", QStringLiteral("Match"))),
      cboTypes_(makeDropDown(this, "cboTypes", QStringLiteral("API Type"))),
      cboDLL_(makeDropDown(this, "cboDLL", QStringLiteral("DLL"))),
      cboSearch_(makeDropDown(this, "cboSearch", QStringLiteral("Find In"))),
      txtFind_(new QLineEdit(this)), btnSearch_(new QPushButton(QStringLiteral("&Search"), this)) {
    setObjectName(QStringLiteral("fra(0)"));
    // The index is the number in the label's object name, not its place in the form; slots 3 and 6
    // stay null.
    API[0] = makeLabel(this, QStringLiteral("&Library"), 0);
    API[4] = makeLabel(this, QStringLiteral("&Match"), 4);
    API[1] = makeLabel(this, QStringLiteral("API &Type"), 1);
    API[7] = makeLabel(this, QStringLiteral("DLL"), 7);
    API[5] = makeLabel(this, QStringLiteral("Find In"), 5);
    API[2] = makeLabel(this, QStringLiteral("Find T&his"), 2);
    txtFind_->setObjectName(QStringLiteral("txtFind"));
    txtFind_->setAccessibleName(QStringLiteral("Find This"));
    btnSearch_->setObjectName(QStringLiteral("btnSearch"));
    btnSearch_->setAccessibleName(QStringLiteral("Search"));
    // Stays disabled until enableSearch; pressSearch does nothing before that, as Qt ignores
    // click() on a disabled button.
    btnSearch_->setEnabled(false);
    btnSearch_->setAutoDefault(false);
    // Access keys reach the control beside each label.
    API[0]->setBuddy(cboLibrary_);
    API[4]->setBuddy(cboMatch_);
    API[1]->setBuddy(cboTypes_);
    API[2]->setBuddy(txtFind_);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(API[0], 0, 0);
    grid->addWidget(cboLibrary_, 0, 1, 1, 3);
    grid->addWidget(API[4], 0, 4);
    grid->addWidget(cboMatch_, 0, 5);
    grid->addWidget(API[1], 1, 0);
    grid->addWidget(cboTypes_, 1, 1);
    grid->addWidget(API[7], 1, 2);
    grid->addWidget(cboDLL_, 1, 3);
    grid->addWidget(API[5], 1, 4);
    grid->addWidget(cboSearch_, 1, 5);
    grid->addWidget(API[2], 2, 0);
    grid->addWidget(txtFind_, 2, 1, 1, 5);
    grid->addWidget(btnSearch_, 2, 6);
    // The drop-downs share the width as the design does.
    grid->setColumnStretch(1, 19);
    grid->setColumnStretch(3, 18);
    grid->setColumnStretch(5, 23);

    // User picks raise Click; changes made by code raise it through the
    // window's setListIndex, never through Qt's own signals on clear or
    // insert.
    connect(cboLibrary_, &QComboBox::activated, this, &SearchPanel::libraryPicked);
    connect(cboTypes_, &QComboBox::activated, this, &SearchPanel::typePicked);
    for (QComboBox* option : {cboMatch_, cboSearch_, cboDLL_})
        connect(option, &QComboBox::activated, this, &SearchPanel::optionPicked);
    // Only the user's edits search; text set by code does not.
    connect(txtFind_, &QLineEdit::textEdited, this, &SearchPanel::textEdited);
    connect(btnSearch_, &QPushButton::clicked, this, &SearchPanel::searchClicked);
}

void SearchPanel::fillFindIn() {
    addEntries(cboSearch_, findInEntries());
}

void SearchPanel::fillMatch() {
    addEntries(cboMatch_, matchEntries());
}

void SearchPanel::fillLibraries(const std::vector<Library>& libraries, qint64 catalogStamp) {
    catalogStamp_ = catalogStamp;
    fillLibraryList(*cboLibrary_, libraries);
}

void SearchPanel::fillTypes(const std::vector<ApiTypeEntry>& types) {
    cboTypes_->clear();
    for (const ApiTypeEntry& type : types)
        cboTypes_->addItem(type.name, apiTypeId(type.type));
    cboTypes_->setCurrentIndex(0);
}

void SearchPanel::fillDlls() {
    cboDLL_->clear();
    const std::optional<qint64> library = chosenLibrary(cboLibrary_);
    // Both conditions are needed: the list shows the DLLs of one library, and the all-libraries
    // entry names none.
    const bool declarations =
        cboTypes_->currentIndex() >= 0 && ::chosenType(cboTypes_) == ApiType::Declares;
    if (!library || !declarations) {
        cboDLL_->setCurrentIndex(-1);
        cboDLL_->setEnabled(false);
        return;
    }
    try {
        for (const QString& dll : Catalog(context_.database()).dlls(*library))
            cboDLL_->addItem(dll, dll);
    } catch (...) {
        // The caller gets the failure, but the list must not stay enabled from an earlier fill.
        cboDLL_->setEnabled(false);
        throw;
    }
    // A single DLL needs no "ALL". Inserting it moves the current entry down a row, so index 0 is
    // set again below.
    if (cboDLL_->count() > 1)
        cboDLL_->insertItem(0, QStringLiteral("ALL"));
    cboDLL_->setEnabled(true);
    if (cboDLL_->count() > 0)
        cboDLL_->setCurrentIndex(0);
}

void SearchPanel::disableDlls() {
    cboDLL_->setEnabled(false);
}

std::optional<QString> SearchPanel::refillLibraries(const Catalog& catalog) {
    // The stamp is read before the libraries: a change that falls between the two reads makes
    // catalogChanged true next time instead of going unnoticed.
    catalogStamp_ = catalog.changeStamp();
    const std::vector<Library> libraries = catalog.libraries();
    if (sameLibraries(*cboLibrary_, libraries))
        return std::nullopt;
    // The library and the DLL chosen stay chosen while they exist.
    const QVariant library = cboLibrary_->currentData();
    // The text is kept rather than the item data, so that a choice of "ALL", which has no data,
    // can be found again by chooseDll.
    const QString dll = cboDLL_->currentText();
    fillLibraryList(*cboLibrary_, libraries);
    // findData gives -1 for a library that is gone, and max turns that into the first row.
    if (cboLibrary_->count() > 0)
        cboLibrary_->setCurrentIndex(std::max(0, cboLibrary_->findData(library)));
    return dll;
}

bool SearchPanel::catalogChanged(const Catalog& catalog) const {
    return catalog.changeStamp() != catalogStamp_;
}

// A DLL that the new list does not hold leaves the current entry as fillDlls set it.
void SearchPanel::chooseDll(const QString& dll) {
    if (const int at = cboDLL_->findText(dll); at >= 0)
        cboDLL_->setCurrentIndex(at);
}

// Neither the all-libraries entry nor the catalog stamp is updated here; refillLibraries brings
// both up to date.
void SearchPanel::addLibrary(const Library& library) {
    cboLibrary_->addItem(library.name, library.id);
}

void SearchPanel::clearLibraries() {
    cboLibrary_->clear();
}

bool SearchPanel::hasLibraries() const {
    return cboLibrary_->count() > 0;
}

void SearchPanel::chooseFirstLibrary() {
    cboLibrary_->setCurrentIndex(0);
}

void SearchPanel::chooseFirstType() {
    cboTypes_->setCurrentIndex(0);
}

SearchOptions SearchPanel::options() const {
    SearchOptions options;
    options.column = chosen(cboSearch_, SearchColumn::Name);
    options.match = chosenMatch();
    options.text = text();
    options.libraryId = chosenLibrary(cboLibrary_);
    options.apiType = chosenType();
    // Only declarations are narrowed by DLL; for other types the field stays unset, whatever the
    // DLL list still shows.
    if (options.apiType == ApiType::Declares)
        options.dll = chosenDll(cboDLL_);
    return options;
}

ApiType SearchPanel::chosenType() const {
    return ::chosenType(cboTypes_);
}

SearchMatch SearchPanel::chosenMatch() const {
    return chosen(cboMatch_, SearchMatch::AnyPart);
}

QString SearchPanel::text() const {
    return txtFind_->text();
}

QString SearchPanel::refusal() const {
    // Spaces alone count as no text, yet options() passes the text on untrimmed. For declarations
    // a blank text is accepted once a single DLL is chosen, and refused with "ALL".
    const bool noText = trimSpaces(text()).isEmpty();
    if (chosenType() != ApiType::Declares)
        return noText ? QStringLiteral("Sorry, I need some text to search by!") : QString();
    if (noText && allDllsChosen(cboDLL_))
        return QStringLiteral(
            "Please enter some text to search, or select a DLL from the drop down list!");
    return {};
}

QString SearchPanel::typeName(ApiType type) const {
    const int at = cboTypes_->findData(apiTypeId(type));
    return at >= 0 ? cboTypes_->itemText(at) : QString();
}

// The options are read at the call, so picks made later do not alter the search already started.
quint64 SearchPanel::start(bool countOthers) {
    return runner_.start(options(), countOthers);
}

void SearchPanel::clearText() {
    // clear() does not emit textEdited, so emptying the box by code starts no search.
    txtFind_->clear();
}

void SearchPanel::focusText(bool selectAll) {
    txtFind_->setFocus(selectAll ? Qt::ShortcutFocusReason : Qt::OtherFocusReason);
    // Selecting explicitly also covers a box that already has the focus, where setFocus changes
    // nothing.
    if (selectAll)
        txtFind_->selectAll();
}

bool SearchPanel::isFindBox(const QObject* widget) const {
    return widget && widget == txtFind_;
}

void SearchPanel::enableSearch() {
    btnSearch_->setEnabled(true);
}

void SearchPanel::pressSearch() {
    btnSearch_->click();
}

int SearchPanel::buttonWidth() const {
    return btnSearch_->sizeHint().width();
}

void SearchPanel::setButtonWidth(int width) {
    btnSearch_->setFixedWidth(width);
}

// Each control is linked to the one before it, so the array's order is Tab's order. The last one
// is returned for the caller to link what follows the frame.
QWidget* SearchPanel::chainTabOrder() {
    QWidget* order[] = {cboLibrary_, cboMatch_, cboTypes_, cboDLL_,
                        cboSearch_,  txtFind_,  btnSearch_};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    return btnSearch_;
}

// The search options and the found list: the option lists come from the
// catalog, the hits from the search service.

#include "database/AppContext.h"
#include "database/Catalog.h"
#include "database/Schema.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "platform/Strings.h"
#include "search/Search.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {
const QString kSearching = QStringLiteral("Searching...");
constexpr double kSteps = 14;

const QString kNoLibrary = QStringLiteral(
    "Sorry, Can't do a search without any Libabries available.  Please press Ctrl+I to import a "
    "VB Text File as a library and try the search again.  The file \"Win32api.txt\", located at "
    "the VB4\\winapi directory is a good candidate.\r\n"
    "Would you like to start the import process now?");

template <typename Value>
void addEntries(QComboBox* list, const std::vector<OptionEntry<Value>>& entries) {
    for (const OptionEntry<Value>& entry : entries)
        list->addItem(entry.text, entry.itemData());
}

// The value of the chosen entry of a list filled by addEntries.
template <typename Value> Value chosen(const QComboBox* list, Value otherwise) {
    return list->currentIndex() < 0 ? otherwise : Value(list->currentData().toInt());
}

// The all-libraries entry carries no item data, the others their LibID.
std::optional<qint64> chosenLibrary(const QComboBox* cboLibrary) {
    const QVariant id = cboLibrary->currentData();
    return id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
}

ApiType chosenType(const QComboBox* cboTypes) {
    return apiTypeOf(cboTypes->currentData().toLongLong()).value_or(ApiType::Declares);
}

// The DLL entries carry their names; "ALL" carries none.
bool allDllsChosen(const QComboBox* cboDLL) {
    return cboDLL->currentIndex() >= 0 && !cboDLL->currentData().isValid();
}

std::optional<QString> chosenDll(const QComboBox* cboDLL) {
    const QString dll = cboDLL->currentData().toString();
    return dll.isEmpty() ? std::nullopt : std::optional<QString>(dll);
}

// The library drop-down's entries: the all-libraries entry first when there
// are several.
void fillLibraries(QComboBox& list, const std::vector<Library>& libraries) {
    list.clear();
    for (const Library& library : libraries)
        list.addItem(library.name, library.id);
    if (list.count() > 1)
        list.insertItem(0, QStringLiteral("All Libaries"));
}

bool sameLibraries(const QComboBox& list, const std::vector<Library>& libraries) {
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

const QString kFoundCaption = QStringLiteral("&Found Items List");
const QString kFoundCount = QStringLiteral(" Items &Found.");
} // namespace

void frmAPI::LoadMe() {
    try {
        const Catalog catalog(ctx_.database());
        cboSearch->clear();
        addEntries(cboSearch, FindInEntries());
        setListIndex(cboSearch, 0);

        cboMatch->clear();
        addEntries(cboMatch, MatchEntries());
        setListIndex(cboMatch, 0);

        catalogStamp_ = catalog.changeStamp();
        fillLibraries(*cboLibrary, catalog.libraries());
        if (cboLibrary->count() > 0)
            setListIndex(cboLibrary, 0);

        cboTypes->clear();
        for (const ApiTypeEntry& type : catalog.apiTypes())
            cboTypes->addItem(type.name, apiTypeId(type.type));
        setListIndex(cboTypes, 0);

        cboView->clear();
        addEntries(cboView, viewEntries());
        setListIndex(cboView, 0);

        txtFind->clear();
        btnExport->setEnabled(false);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void frmAPI::cboLibrary_Click() {
    cboTypes_Click();
}

void frmAPI::cboTypes_Click() {
    try {
        cboDLL->clear();
        const std::optional<qint64> library = chosenLibrary(cboLibrary);
        const bool declarations =
            cboTypes->currentIndex() >= 0 && chosenType(cboTypes) == ApiType::Declares;
        if (!library || !declarations) {
            cboDLL->setCurrentIndex(-1);
            cboDLL->setEnabled(false);
            return;
        }
        for (const QString& dll : Catalog(ctx_.database()).dlls(*library))
            cboDLL->addItem(dll, dll);
        if (cboDLL->count() > 1)
            cboDLL->insertItem(0, QStringLiteral("ALL"));
        cboDLL->setEnabled(true);
        if (cboDLL->count() > 0)
            cboDLL->setCurrentIndex(0);
    } catch (const std::exception& e) {
        cboDLL->setEnabled(false);
        ReportFailure(e);
    }
}

void frmAPI::btnSearch_Click() {
    if (cboLibrary->count() == 0) {
        if (MsgBox(kNoLibrary, vb::vbInformation | vb::vbYesNo) == vb::vbYes)
            mnF_Click(0);
        return;
    }
    const ApiType apiType = chosenType(cboTypes);
    const bool noText = TrimSpaces(txtFind->text()).isEmpty();
    if (apiType != ApiType::Declares) {
        if (noText) {
            MsgBox(QStringLiteral("Sorry, I need some text to search by!"), vb::vbInformation);
            txtFind->setFocus();
            return;
        }
    } else if (noText && allDllsChosen(cboDLL)) {
        MsgBox(QStringLiteral(
                   "Please enter some text to search, or select a DLL from the drop down list!"),
               vb::vbInformation);
        return;
    }

    try {
        SetHourglass(true);
        ShowProgress(1, kSteps, kSearching);
        SearchOptions options;
        options.column = chosen(cboSearch, SearchColumn::Name);
        ShowProgress(3, kSteps, kSearching);
        options.match = chosen(cboMatch, SearchMatch::AnyPart);
        options.text = txtFind->text();
        options.libraryId = chosenLibrary(cboLibrary);
        options.apiType = apiType;
        ShowProgress(4, kSteps, kSearching);
        if (apiType == ApiType::Declares)
            options.dll = chosenDll(cboDLL);
        ShowProgress(6, kSteps, kSearching);
        // The hits come to showSearchOutcome; a search still running is
        // superseded.
        searchRunner().start(options);
    } catch (const std::exception& e) {
        ReportFailure(e);
        endSearch();
    }
}

SearchRunner& frmAPI::searchRunner() {
    if (!searchRunner_) {
        searchRunner_ = std::make_unique<SearchRunner>(ctx_);
        connect(searchRunner_.get(), &SearchRunner::finished, this,
                [this](const SearchOutcomePtr& outcome) { showSearchOutcome(*outcome); });
    }
    return *searchRunner_;
}

bool frmAPI::searching() const {
    return searchRunner_ && searchRunner_->running();
}

void frmAPI::showSearchOutcome(SearchOutcome& outcome) {
    try {
        if (outcome.failure) {
            // The hits read before the failure still reach the list.
            if (!outcome.hits.empty())
                searchRunner().dispose(findModel.setHits(std::move(outcome.hits)));
            throw *outcome.failure;
        }
        ShowProgress(10, kSteps, kSearching);
        const int count = int(outcome.hits.size());
        searchRunner().dispose(findModel.setHits(std::move(outcome.hits)));
        ShowProgress(14, kSteps, kSearching);
        fra[1]->setTitle(QString::number(count) + QStringLiteral(" Items &Found."));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    endSearch();
}

void frmAPI::endSearch() {
    // A search started meanwhile keeps the hourglass and the status.
    if (searching())
        return;
    // Each step runs even when an earlier one fails.
    try {
        enableButtons();
    } catch (...) {
    }
    try {
        ShowProgress(-1);
    } catch (...) {
    }
    SetHourglass(false);
}

void frmAPI::lstFind_Click() {
    btnClearFind->setEnabled(lstFind->count() > 0);
    btnAdd->setEnabled(lstFind->selectionModel()->hasSelection());
}

void frmAPI::lstFind_DblClick() {
    if (btnAdd->isEnabled())
        btnAdd_Click();
}

void frmAPI::btnClearFind_Click() {
    clearFoundItems();
    enableButtons();
}

void frmAPI::clearFoundItems() {
    findModel.clear();
    fra[1]->setTitle(kFoundCaption);
}

void frmAPI::updateFoundCount() {
    // Only a caption that counts hits follows them; before the first search
    // and after Clear it names the list.
    if (fra[1]->title().endsWith(kFoundCount))
        fra[1]->setTitle(QString::number(findModel.count()) + kFoundCount);
}

void frmAPI::refreshLibraryList() {
    const Catalog catalog(ctx_.database());
    catalogStamp_ = catalog.changeStamp();
    const std::vector<Library> libraries = catalog.libraries();
    if (sameLibraries(*cboLibrary, libraries))
        return;
    // The library and the DLL chosen stay chosen while they exist.
    const QVariant library = cboLibrary->currentData();
    const QString dll = cboDLL->currentText();
    fillLibraries(*cboLibrary, libraries);
    if (cboLibrary->count() == 0)
        return cboTypes_Click();
    setListIndex(cboLibrary, std::max(0, cboLibrary->findData(library)));
    if (const int at = cboDLL->findText(dll); at >= 0)
        cboDLL->setCurrentIndex(at);
}

void frmAPI::refreshWhenLibrariesChanged() {
    // Not while a command runs, nor under a dialog of this program.
    if (!ctx_.isOpen() || ctx_.importRunning() || QApplication::activeModalWidget())
        return;
    try {
        if (Catalog(ctx_.database()).changeStamp() != catalogStamp_)
            refreshLibraryList();
    } catch (const std::exception&) {
        // The next command says what is wrong with the file.
    }
}

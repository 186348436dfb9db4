// The search options and the found list: the option lists come from the
// catalog, the hits from the search service.

#include "database/AppContext.h"
#include "database/Catalog.h"
#include "database/Schema.h"
#include "platform/core/Strings.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "search/Search.h"
#include "search/SearchQuery.h"
#include "shell/App.h"
#include "shell/DetailsPane.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <functional>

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
        addEntries(cboSearch, findInEntries());
        setListIndex(cboSearch, 0);

        cboMatch->clear();
        addEntries(cboMatch, matchEntries());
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
        reportFailure(e);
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
        reportFailure(e);
    }
}

namespace {
// Typing searches after this pause, or at once when the search index answers
// the text (it holds a run of three characters) or the last search took no
// longer than a frame from its start to its painted list.
constexpr int kTypingPauseMs = 150;
constexpr qint64 kFrameMs = 16;

// Why the window does not search the options; empty when it does.
QString refusalOf(ApiType apiType, const QComboBox* cboDLL, const QString& text) {
    const bool noText = trimSpaces(text).isEmpty();
    if (apiType != ApiType::Declares)
        return noText ? QStringLiteral("Sorry, I need some text to search by!") : QString();
    if (noText && allDllsChosen(cboDLL))
        return QStringLiteral(
            "Please enter some text to search, or select a DLL from the drop down list!");
    return {};
}
} // namespace

void frmAPI::btnSearch_Click() {
    typingPause_.stop();
    if (cboLibrary->count() == 0) {
        if (MsgBox(kNoLibrary, vb::vbInformation | vb::vbYesNo) == vb::vbYes)
            mnF_Click(0);
        return;
    }
    const ApiType apiType = chosenType(cboTypes);
    if (const QString refusal = refusalOf(apiType, cboDLL, txtFind->text()); !refusal.isEmpty()) {
        MsgBox(refusal, vb::vbInformation);
        if (apiType != ApiType::Declares)
            txtFind->setFocus();
        return;
    }
    startSearch(true);
}

namespace {
// "13 Declares, 2 Types match 'SendMessage' — Alt+T to choose"; "1 declaration
// has 'SendMessageA' in its full text". typeName gives each type's entry.
QString otherMatchesText(const OtherMatches& other, const QString& text,
                         const std::function<QString(ApiType)>& typeName) {
    QStringList parts;
    if (!other.byName.empty()) {
        QStringList counts;
        for (const auto& [type, count] : other.byName)
            counts << QString::number(count) + u' ' + typeName(type);
        parts << counts.join(QStringLiteral(", ")) +
                     QStringLiteral(" match '%1' — Alt+T to choose").arg(text);
    }
    if (!other.inFullText.empty()) {
        QStringList counts;
        qint64 total = 0;
        for (const auto& [type, count] : other.inFullText) {
            const char* one = type == ApiType::Declares    ? "declaration"
                              : type == ApiType::Constants ? "constant"
                              : type == ApiType::Types     ? "type"
                                                           : "enum";
            counts << QString::number(count) + u' ' + QLatin1String(one) +
                          (count == 1 ? QString() : QStringLiteral("s"));
            total += count;
        }
        parts << counts.join(QStringLiteral(", ")) +
                     (total == 1 ? QStringLiteral(" has '%1' in its full text")
                                 : QStringLiteral(" have '%1' in their full text"))
                         .arg(text);
    }
    return parts.join(QStringLiteral("; "));
}
} // namespace

bool frmAPI::showUnfinishedPattern() {
    const QString hint =
        unfinishedPatternHint(chosen(cboMatch, SearchMatch::AnyPart), txtFind->text());
    if (hint.isEmpty())
        return false;
    // The last hits stay listed; Enter or Search tells the failure.
    typingPause_.stop();
    showHint(hint);
    return true;
}

void frmAPI::showHint(const QString& text) {
    showStatus(text, 0);
    hintShown_ = true;
}

void frmAPI::clearHint() {
    if (hintShown_)
        ShowProgress(-1);
}

void frmAPI::showOtherMatches(quint64 search, const OtherMatches& other) {
    if (search != wantedSearch_ || explicitSearch_ || worker_->busy())
        return;
    showHint(otherMatchesText(other, searchedText_, [this](ApiType type) {
        const int at = cboTypes->findData(apiTypeId(type));
        return at >= 0 ? cboTypes->itemText(at) : QString();
    }));
}

bool frmAPI::selectFoundId(qint64 id) {
    const std::vector<Hit>& hits = findModel.hits();
    const auto at =
        std::find_if(hits.begin(), hits.end(), [id](const Hit& h) { return h.id == id; });
    if (at == hits.end())
        return false;
    const int row = int(at - hits.begin());
    setListIndex(lstFind, row);
    lstFind->scrollTo(findModel.index(row, 0));
    return true;
}

void frmAPI::selectNamedRow() {
    if (findModel.count() == 0)
        return;
    const int row = std::max(0, findModel.rowNamed(trimSpaces(searchedText_)));
    {
        const QSignalBlocker quiet(lstFind->selectionModel());
        lstFind->setCurrentRow(row);
    }
    lstFind->viewport()->update();
    lstFind_Click();
    lstFind->scrollTo(findModel.index(row, 0));
    showDetailsOf(lstFind);
}

void frmAPI::txtFind_Change() {
    if (showUnfinishedPattern())
        return;
    bool indexed = false;
    try {
        indexed = !patternTrigrams(txtFind->text()).empty();
    } catch (const std::exception&) {
        // The search tells what is wrong with the text.
    }
    if (indexed || (lastSearchMs_ >= 0 && lastSearchMs_ <= kFrameMs))
        searchAgain();
    else
        typingPause_.start(kTypingPauseMs);
}

void frmAPI::searchAgain() {
    typingPause_.stop();
    // A job changes or replaces the file (import, compact, repair): the
    // window keeps off the file, and the list stays as it is.
    if (worker_->busy() || !ctx_.isOpen() || ctx_.importRunning())
        return;
    if (cboLibrary->count() == 0 ||
        !refusalOf(chosenType(cboTypes), cboDLL, txtFind->text()).isEmpty()) {
        // No hits of a search started before reach the list.
        wantedSearch_ = 0;
        clearFoundItems();
        enableButtons();
        endSearch();
        return;
    }
    if (showUnfinishedPattern())
        return;
    startSearch(false);
}

void frmAPI::startSearch(bool explicitSearch) {
    // The progress yields: a search that ends meanwhile is superseded, and
    // leaves the hourglass and the status to this one.
    const QScopedValueRollback<bool> starting(startingSearch_, true);
    if (explicitSearch)
        wantedSearch_ = 0;
    try {
        // Typing shows no progress: its yields would take the next keys
        // in the middle of a search's start.
        const auto step = [this, explicitSearch](int position) {
            if (explicitSearch)
                ShowProgress(position, kSteps, kSearching);
        };
        if (explicitSearch) {
            SetHourglass(true);
            progressShown_ = true;
        }
        step(1);
        SearchOptions options;
        options.column = chosen(cboSearch, SearchColumn::Name);
        step(3);
        options.match = chosen(cboMatch, SearchMatch::AnyPart);
        options.text = txtFind->text();
        options.libraryId = chosenLibrary(cboLibrary);
        options.apiType = chosenType(cboTypes);
        step(4);
        if (options.apiType == ApiType::Declares)
            options.dll = chosenDll(cboDLL);
        step(6);
        // The hits come to showSearchOutcome; a search still running is
        // superseded.
        explicitSearch_ = explicitSearch;
        searchedText_ = options.text;
        searchStarted_.start();
        awaitingPaint_ = false;
        firstHitsCurrent_.reset();
        firstHitsShown_ = false;
        wantedSearch_ = searchRunner().start(options, !explicitSearch);
    } catch (const std::exception& e) {
        wantedSearch_ = 0;
        if (explicitSearch)
            reportFailure(e);
        else
            clearFoundItems();
        startingSearch_ = false;
        endSearch();
    }
}

SearchRunner& frmAPI::searchRunner() {
    if (!searchRunner_) {
        searchRunner_ = std::make_unique<SearchRunner>(ctx_);
        connect(searchRunner_.get(), &SearchRunner::finished, this,
                [this](const SearchOutcomePtr& outcome) { showSearchOutcome(*outcome); });
        connect(searchRunner_.get(), &SearchRunner::firstHits, this,
                [this](const SearchOutcomePtr& outcome) { showFirstHits(*outcome); });
        connect(searchRunner_.get(), &SearchRunner::otherMatches, this,
                [this](quint64 search, const OtherMatchesPtr& other) {
                    showOtherMatches(search, *other);
                });
    }
    return *searchRunner_;
}

bool frmAPI::searching() const {
    return typingPause_.isActive() || (searchRunner_ && searchRunner_->running());
}

void frmAPI::showFirstHits(SearchOutcome& outcome) {
    if (outcome.search != wantedSearch_ || explicitSearch_) {
        searchRunner().dispose(std::move(outcome.hits));
        return;
    }
    if (!showUnfinishedPattern())
        clearHint();
    searchRunner().dispose(findModel.setHits(std::move(outcome.hits)));
    // The count comes with the whole result.
    fra[1]->setTitle(kFoundCaption);
    fitColumns(lstFind);
    selectNamedRow();
    firstHitsCurrent_ = currentFoundId();
    firstHitsShown_ = true;
    lastSearchMs_ = searchStarted_.elapsed();
    awaitingPaint_ = true;
}

std::optional<qint64> frmAPI::currentFoundId() const {
    const int row = lstFind->currentIndex().row();
    if (row < 0 || row >= findModel.count())
        return std::nullopt;
    return findModel.hit(row).id;
}

void frmAPI::showSearchOutcome(SearchOutcome& outcome) {
    if (outcome.search != wantedSearch_) {
        searchRunner().dispose(std::move(outcome.hits));
        endSearch();
        return;
    }
    try {
        if (outcome.failure) {
            if (!explicitSearch_) {
                // Typing tells no failure; Search and Enter do.
                if (!showUnfinishedPattern())
                    clearHint();
                searchRunner().dispose(std::move(outcome.hits));
                clearFoundItems();
                endSearch();
                return;
            }
            // The hits read before the failure still reach the list.
            if (!outcome.hits.empty())
                searchRunner().dispose(findModel.setHits(std::move(outcome.hits)));
            throw *outcome.failure;
        }
        if (explicitSearch_)
            ShowProgress(10, kSteps, kSearching);
        else if (!showUnfinishedPattern())
            // The text typed since may be unfinished: its hint stays.
            clearHint();
        const int count = int(outcome.hits.size());
        // A row the user went to among the first hits stays the current one.
        const std::optional<qint64> first = std::exchange(firstHitsCurrent_, std::nullopt);
        const std::optional<qint64> current = currentFoundId();
        const bool moved = first && current && *current != *first;
        const qint64 movedTo = moved ? *current : 0;
        searchRunner().dispose(findModel.setHits(std::move(outcome.hits)));
        fra[1]->setTitle(QString::number(count) + kFoundCount);
        fitColumns(lstFind);
        if (!moved || !selectFoundId(movedTo))
            selectNamedRow();
        // Nothing found: the details of the hit listed before go with it.
        if (count == 0 && detailsOf_ == lstFind)
            details->clearItem();
        // The time to the painted list, or to the list filled when it is
        // not painted; after first hits, the time to theirs: what the next
        // key waits for.
        awaitingPaint_ = !std::exchange(firstHitsShown_, false);
        if (awaitingPaint_)
            lastSearchMs_ = searchStarted_.elapsed();
        if (explicitSearch_)
            ShowProgress(14, kSteps, kSearching);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    endSearch();
}

void frmAPI::listPainted() {
    if (!awaitingPaint_)
        return;
    awaitingPaint_ = false;
    // Once the paint that runs now is over.
    QTimer::singleShot(0, this, [this, search = wantedSearch_] {
        if (search == wantedSearch_)
            lastSearchMs_ = searchStarted_.elapsed();
    });
}

void frmAPI::endSearch() {
    // A search started meanwhile keeps the hourglass and the status.
    if (searching() || startingSearch_)
        return;
    // Each step runs even when an earlier one fails.
    try {
        enableButtons();
    } catch (...) {
    }
    if (!progressShown_)
        return;
    progressShown_ = false;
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
    // The reset leaves no selection, and says so to no one.
    if (detailsOf_ == lstFind)
        details->clearItem();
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
    refreshDetails();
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

void frmAPI::fitColumns(ItemTable* list) {
    // Measured on the first rows only, by the font, so that a long list
    // costs no more than a short one; a very long name is cut.
    constexpr int kMeasuredRows = 200;
    const QFontMetrics metrics = list->fontMetrics();
    const int margin =
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 4;
    const int most = 40 * metrics.averageCharWidth();
    const QAbstractItemModel* model = list->model();
    const int rows = std::min(list->count(), kMeasuredRows);
    for (const int column :
         {HitListModel::DllColumn, HitListModel::LibraryColumn, HitListModel::TypeColumn}) {
        if (list->isColumnHidden(column))
            continue;
        int width = list->horizontalHeader()->fontMetrics().horizontalAdvance(
                        model->headerData(column, Qt::Horizontal).toString()) +
                    2 * margin;
        for (int row = 0; row < rows; ++row)
            width = std::max(
                width,
                metrics.horizontalAdvance(model->index(row, column).data().toString()) + margin);
        width = std::min(width, most);
        if (list->columnWidth(column) != width)
            list->setColumnWidth(column, width);
    }
}

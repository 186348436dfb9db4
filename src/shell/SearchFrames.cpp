// The window's searches: the search panel's options, searched on the
// runner, and their hits in the found items.

#include "database/AppContext.h"
#include "database/Catalog.h"
#include "database/Schema.h"
#include "platform/core/Strings.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "search/Search.h"
#include "search/SearchQuery.h"
#include "shell/App.h"
#include "shell/CopyPanel.h"
#include "shell/DetailsPane.h"
#include "shell/FoundPanel.h"
#include "shell/SearchPanel.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QScopedValueRollback>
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

} // namespace

void frmAPI::LoadMe() {
    try {
        const Catalog catalog(ctx_.database());
        search_->fillFindIn();
        search_->fillMatch();
        search_->fillLibraries(catalog.libraries(), catalog.changeStamp());
        if (search_->hasLibraries()) {
            search_->chooseFirstLibrary();
            cboLibrary_Click();
        }
        search_->fillTypes(catalog.apiTypes());
        cboTypes_Click();
        copy_->fillViews();
        cboView_Click();
        search_->clearText();
        copy_->disableExport();
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void frmAPI::cboLibrary_Click() {
    cboTypes_Click();
}

void frmAPI::cboTypes_Click() {
    try {
        search_->fillDlls();
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

namespace {
// Typing searches after this pause, or at once when the search index answers
// the text (it holds a run of three characters) or the last search took no
// longer than a frame from its start to its painted list.
constexpr int kTypingPauseMs = 150;
constexpr qint64 kFrameMs = 16;

} // namespace

void frmAPI::btnSearch_Click() {
    typingPause_.stop();
    if (!search_->hasLibraries()) {
        if (MsgBox(kNoLibrary, vb::vbInformation | vb::vbYesNo) == vb::vbYes)
            mnF_Click(0);
        return;
    }
    if (const QString refusal = search_->refusal(); !refusal.isEmpty()) {
        MsgBox(refusal, vb::vbInformation);
        if (search_->chosenType() != ApiType::Declares)
            search_->focusText(false);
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
    const QString hint = unfinishedPatternHint(search_->chosenMatch(), search_->text());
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
    showHint(otherMatchesText(other, searchedText_,
                              [this](ApiType type) { return search_->typeName(type); }));
}

bool frmAPI::selectFoundId(qint64 id) {
    const int row = found_->rowOf(id);
    if (row < 0)
        return false;
    found_->setCurrentRowQuietly(row);
    lstFind_Click();
    showDetailsOf(HitList::Found);
    found_->scrollToRow(row);
    return true;
}

void frmAPI::selectNamedRow() {
    const int row = found_->rowNamed(trimSpaces(searchedText_));
    if (row < 0)
        return;
    found_->setCurrentRowQuietly(row);
    lstFind_Click();
    found_->scrollToRow(row);
    showDetailsOf(HitList::Found);
}

void frmAPI::txtFind_Change() {
    if (showUnfinishedPattern())
        return;
    bool indexed = false;
    try {
        indexed = !patternTrigrams(search_->text()).empty();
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
    if (!search_->hasLibraries() || !search_->refusal().isEmpty()) {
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
        // The options are read as the search starts; the bar stands where
        // reading them ends.
        step(6);
        // The hits come to showSearchOutcome; a search still running is
        // superseded.
        explicitSearch_ = explicitSearch;
        searchedText_ = search_->text();
        searchStarted_.start();
        awaitingPaint_ = false;
        firstHitsCurrent_.reset();
        firstHitsShown_ = false;
        wantedSearch_ = search_->start(!explicitSearch);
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
    searchRunner().dispose(found_->setHits(std::move(outcome.hits)));
    // The count comes with the whole result.
    found_->showUncounted();
    found_->fitColumns();
    selectNamedRow();
    firstHitsCurrent_ = found_->currentId();
    firstHitsShown_ = true;
    lastSearchMs_ = searchStarted_.elapsed();
    awaitingPaint_ = true;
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
                searchRunner().dispose(found_->setHits(std::move(outcome.hits)));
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
        const std::optional<qint64> current = found_->currentId();
        const bool moved = first && current && *current != *first;
        const qint64 movedTo = moved ? *current : 0;
        searchRunner().dispose(found_->setHits(std::move(outcome.hits)));
        found_->showCount(count);
        found_->fitColumns();
        if (!moved || !selectFoundId(movedTo))
            selectNamedRow();
        // Nothing found: the details of the hit listed before go with it.
        if (count == 0 && detailsOf_ == HitList::Found)
            details_->clearItem();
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
    found_->enableForSelection();
}

void frmAPI::lstFind_DblClick() {
    if (found_->addEnabled())
        btnAdd_Click();
}

void frmAPI::btnClearFind_Click() {
    clearFoundItems();
    enableButtons();
}

void frmAPI::clearFoundItems() {
    found_->clear();
    // The reset leaves no selection, and says so to no one.
    if (detailsOf_ == HitList::Found)
        details_->clearItem();
}

void frmAPI::refreshLibraryList() {
    const std::optional<QString> dll = search_->refillLibraries(Catalog(ctx_.database()));
    if (!dll)
        return;
    if (!search_->hasLibraries())
        return cboTypes_Click();
    cboLibrary_Click();
    search_->chooseDll(*dll);
    refreshDetails();
}

void frmAPI::refreshWhenLibrariesChanged() {
    // Not while a command runs, nor under a dialog of this program.
    if (!ctx_.isOpen() || ctx_.importRunning() || QApplication::activeModalWidget())
        return;
    try {
        if (search_->catalogChanged(Catalog(ctx_.database())))
            refreshLibraryList();
    } catch (const std::exception&) {
        // The next command says what is wrong with the file.
    }
}

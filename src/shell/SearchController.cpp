#include "shell/SearchController.h"

#include "database/AppContext.h"
#include "platform/core/Strings.h"
#include "platform/ui/Environment.h"
#include "search/Search.h"
#include "search/SearchQuery.h"
#include "shell/FoundPanel.h"
#include "shell/SearchPanel.h"

#include <QScopedValueRollback>
#include <QStringList>
#include <utility>

namespace {
const QString kSearching = QStringLiteral("Searching...");
constexpr double kSteps = 14;

// Typing searches after this pause, or at once when the search index answers
// the text (it holds a run of three characters) or the last search took no
// longer than a frame from its start to its painted list.
constexpr int kTypingPauseMs = 150;
constexpr qint64 kFrameMs = 16;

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

SearchController::SearchController(AppContext& context, SearchRunner& runner, SearchPanel& panel,
                                   FoundPanel& found, QObject* parent)
    : QObject(parent), context_(context), runner_(runner), search_(panel), found_(found) {
    typingPause_.setSingleShot(true);
    connect(&typingPause_, &QTimer::timeout, this, [this] { searchAgain(); });
    connect(&runner_, &SearchRunner::finished, this,
            [this](const SearchOutcomePtr& outcome) { showOutcome(*outcome); });
    connect(&runner_, &SearchRunner::firstHits, this,
            [this](const SearchOutcomePtr& outcome) { showFirstHits(*outcome); });
    connect(
        &runner_, &SearchRunner::otherMatches, this,
        [this](quint64 number, const OtherMatchesPtr& other) { showOtherMatches(number, *other); });
    connect(&found_, &FoundPanel::painted, this, [this] { listPainted(); });
}

void SearchController::search() {
    typingPause_.stop();
    if (!search_.hasLibraries()) {
        emit noLibraries();
        return;
    }
    if (const QString refusal = search_.refusal(); !refusal.isEmpty()) {
        emit refused(refusal);
        if (search_.chosenType() != ApiType::Declares)
            search_.focusText(false);
        return;
    }
    startSearch(true);
}

void SearchController::textEdited() {
    if (showUnfinishedPattern())
        return;
    bool indexed = false;
    try {
        indexed = !patternTrigrams(search_.text()).empty();
    } catch (const std::exception&) {
        // The search tells what is wrong with the text.
    }
    if (indexed || (lastSearchMs_ >= 0 && lastSearchMs_ <= kFrameMs))
        searchAgain();
    else
        typingPause_.start(kTypingPauseMs);
}

void SearchController::searchAgain() {
    typingPause_.stop();
    // A job changes or replaces the file (import, compact, repair): the
    // search keeps off the file, and the list stays as it is.
    if (jobRunning() || !context_.isOpen() || context_.importRunning())
        return;
    if (!search_.hasLibraries() || !search_.refusal().isEmpty()) {
        // No hits of a search started before reach the list.
        wantedSearch_ = 0;
        clearFound();
        emit buttonsChanged();
        endSearch();
        return;
    }
    if (showUnfinishedPattern())
        return;
    startSearch(false);
}

void SearchController::clearText() {
    typingPause_.stop();
    search_.clearText();
    clearHint();
}

void SearchController::clearFound() {
    found_.clear();
    // The reset leaves no selection, and says so to no one.
    emit foundCleared();
}

bool SearchController::searching() const {
    return typingPause_.isActive() || runner_.running();
}

bool SearchController::showUnfinishedPattern() {
    const QString hint = unfinishedPatternHint(search_.chosenMatch(), search_.text());
    if (hint.isEmpty())
        return false;
    // The last hits stay listed; Enter or Search tells the failure.
    typingPause_.stop();
    showHint(hint);
    return true;
}

void SearchController::showHint(const QString& text) {
    emit hint(text);
    hintShown_ = true;
}

void SearchController::clearHint() {
    if (hintShown_)
        showProgress(-1);
}

void SearchController::showProgress(int position) {
    hintShown_ = false;
    emit progress(position, position < 0 ? 0 : kSteps, position < 0 ? QString() : kSearching);
}

void SearchController::showOtherMatches(quint64 search, const OtherMatches& other) {
    if (search != wantedSearch_ || explicitSearch_ || jobRunning())
        return;
    showHint(otherMatchesText(other, searchedText_,
                              [this](ApiType type) { return search_.typeName(type); }));
}

bool SearchController::selectFoundId(qint64 id) {
    const int row = found_.rowOf(id);
    if (row < 0)
        return false;
    found_.setCurrentRowQuietly(row);
    found_.enableForSelection();
    emit foundRowChosen();
    found_.scrollToRow(row);
    return true;
}

void SearchController::selectNamedRow() {
    const int row = found_.rowNamed(trimSpaces(searchedText_));
    if (row < 0)
        return;
    found_.setCurrentRowQuietly(row);
    found_.enableForSelection();
    found_.scrollToRow(row);
    emit foundRowChosen();
}

void SearchController::startSearch(bool explicitSearch) {
    // The progress yields: a search that ends meanwhile is superseded, and
    // leaves the hourglass and the status to this one.
    const QScopedValueRollback<bool> starting(startingSearch_, true);
    if (explicitSearch)
        wantedSearch_ = 0;
    try {
        // Typing shows no progress: its yields would take the next keys
        // in the middle of a search's start.
        if (explicitSearch) {
            SetHourglass(true);
            progressShown_ = true;
            // The options are read as the search starts; the bar stands
            // where reading them ends.
            showProgress(6);
        }
        // The hits come to showOutcome; a search still running is
        // superseded.
        explicitSearch_ = explicitSearch;
        searchedText_ = search_.text();
        searchStarted_.start();
        awaitingPaint_ = false;
        firstHitsCurrent_.reset();
        firstHitsShown_ = false;
        wantedSearch_ = search_.start(!explicitSearch);
    } catch (const std::exception& e) {
        wantedSearch_ = 0;
        if (explicitSearch)
            emit failed(e);
        else
            clearFound();
        startingSearch_ = false;
        endSearch();
    }
}

void SearchController::showFirstHits(SearchOutcome& outcome) {
    if (outcome.search != wantedSearch_ || explicitSearch_) {
        runner_.dispose(std::move(outcome.hits));
        return;
    }
    if (!showUnfinishedPattern())
        clearHint();
    runner_.dispose(found_.setHits(std::move(outcome.hits)));
    // The count comes with the whole result.
    found_.showUncounted();
    found_.fitColumns();
    selectNamedRow();
    firstHitsCurrent_ = found_.currentId();
    firstHitsShown_ = true;
    lastSearchMs_ = searchStarted_.elapsed();
    awaitingPaint_ = true;
}

void SearchController::showOutcome(SearchOutcome& outcome) {
    if (outcome.search != wantedSearch_) {
        runner_.dispose(std::move(outcome.hits));
        endSearch();
        return;
    }
    try {
        if (outcome.failure) {
            if (!explicitSearch_) {
                // Typing tells no failure; Search and Enter do.
                if (!showUnfinishedPattern())
                    clearHint();
                runner_.dispose(std::move(outcome.hits));
                clearFound();
                endSearch();
                return;
            }
            // The hits read before the failure still reach the list.
            if (!outcome.hits.empty())
                runner_.dispose(found_.setHits(std::move(outcome.hits)));
            throw *outcome.failure;
        }
        if (explicitSearch_)
            showProgress(10);
        else if (!showUnfinishedPattern())
            // The text typed since may be unfinished: its hint stays.
            clearHint();
        const int count = int(outcome.hits.size());
        // A row the user went to among the first hits stays the current one.
        const std::optional<qint64> first = std::exchange(firstHitsCurrent_, std::nullopt);
        const std::optional<qint64> current = found_.currentId();
        const bool moved = first && current && *current != *first;
        const qint64 movedTo = moved ? *current : 0;
        runner_.dispose(found_.setHits(std::move(outcome.hits)));
        found_.showCount(count);
        found_.fitColumns();
        if (!moved || !selectFoundId(movedTo))
            selectNamedRow();
        // Nothing found: the details of the hit listed before go with it.
        if (count == 0)
            emit foundCleared();
        // The time to the painted list, or to the list filled when it is
        // not painted; after first hits, the time to theirs: what the next
        // key waits for.
        awaitingPaint_ = !std::exchange(firstHitsShown_, false);
        if (awaitingPaint_)
            lastSearchMs_ = searchStarted_.elapsed();
        if (explicitSearch_)
            showProgress(14);
    } catch (const std::exception& e) {
        emit failed(e);
    }
    endSearch();
}

void SearchController::listPainted() {
    if (!awaitingPaint_)
        return;
    awaitingPaint_ = false;
    // Once the paint that runs now is over.
    QTimer::singleShot(0, this, [this, search = wantedSearch_] {
        if (search == wantedSearch_)
            lastSearchMs_ = searchStarted_.elapsed();
    });
}

void SearchController::endSearch() {
    // A search started meanwhile keeps the hourglass and the status.
    if (searching() || startingSearch_)
        return;
    // Each step runs even when an earlier one fails.
    try {
        emit buttonsChanged();
    } catch (...) {
    }
    if (!progressShown_)
        return;
    progressShown_ = false;
    try {
        showProgress(-1);
    } catch (...) {
    }
    SetHourglass(false);
}

#pragma once

#include "search/SearchRunner.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <optional>

class AppContext;
class FoundPanel;
class SearchPanel;

// A window's search: the options of its search panel searched on its
// runner, while typing (at once, or after a pause that each key restarts)
// or at Search and Enter, a running search superseded by the next; the
// first hits of a long walk of names, then the whole outcome, into its found
// panel, the row named as the text current; a hint while a pattern is
// unfinished, and where else a typed text is found; the time from a
// search's start to its painted list. The window shows the rest (the status
// and progress, a failure, the details of the row made current) as the
// signals tell. A second search window is its own runner, search panel,
// found panel and controller, connected the same way.
class SearchController : public QObject {
    Q_OBJECT
public:
    SearchController(AppContext& context, SearchRunner& runner, SearchPanel& panel,
                     FoundPanel& found, QObject* parent = nullptr);

    // While it says so, a job changes or replaces the file: typing and picks
    // search nothing, and the list stays as it is.
    void setJobRunning(std::function<bool()> running) { jobRunning_ = std::move(running); }

    // Search and Enter: the options as they are, with the progress shown and
    // a refusal or failure told.
    void search();
    // The user edited Find This: a search of the text, at once while
    // searches keep within a frame, else after a pause.
    void textEdited();
    // A search of the options as they are now, for typing and for a pick of
    // another option: never a dialog; options that would be refused leave
    // the list empty instead.
    void searchAgain();
    // Escape in Find This: the text gone, and its pending search and hint.
    void clearText();
    // Empties the found list, its caption back to the list's name.
    void clearFound();
    // The status was written over (a progress): no hint of a search is shown.
    void statusReplaced() { hintShown_ = false; }

    // Whether a search has not yet ended, a pending pause of typing included.
    bool searching() const;
    // Milliseconds from the start of the last search to its painted list;
    // -1 before the first.
    qint64 lastSearchMs() const { return lastSearchMs_; }

signals:
    // The status text and bar at position / total (-1: "Ready..." and an
    // empty bar); it may throw, as the status strip's does.
    void progress(int position, double total, const QString& text);
    // A word in the status while typing, with no share done.
    void hint(const QString& text);
    // A search at Search or Enter failed; told at once (direct connections).
    void failed(const std::exception& failure);
    // Search or Enter without a library to search.
    void noLibraries();
    // Search or Enter on options not searched: why.
    void refused(const QString& refusal);
    // The search made a found row current (as its Click does): the details
    // follow.
    void foundRowChosen();
    // The found list lost its hits: details that showed one go.
    void foundCleared();
    // The found list's hits changed or a search ended: the buttons follow.
    void buttonsChanged();

private:
    void startSearch(bool explicitSearch);
    // The end of a search: its hits or its failure, then the clean-up.
    void showOutcome(SearchOutcome& outcome);
    // The first hits of a long search while typing, until the whole result.
    void showFirstHits(SearchOutcome& outcome);
    void showOtherMatches(quint64 search, const OtherMatches& other);
    // The found list painted: the end of the last search's time.
    void listPainted();
    void endSearch();
    // While typing: a pattern not finished keeps the hits listed and says
    // what it lacks in the status. True when it did.
    bool showUnfinishedPattern();
    void showHint(const QString& text);
    void clearHint();
    void showProgress(int position);
    // Makes the found hit of the id current; false when none is listed.
    bool selectFoundId(qint64 id);
    // After a search: the hit named as the text, else the first, current
    // and in sight.
    void selectNamedRow();
    bool jobRunning() const { return jobRunning_ && jobRunning_(); }

    AppContext& context_;
    SearchRunner& runner_;
    SearchPanel& search_;
    FoundPanel& found_;
    std::function<bool()> jobRunning_;
    // The pause after an edit of Find This, before its search.
    QTimer typingPause_;
    // The search whose hits the list waits for (0: none), whether it was
    // explicit, and since when it runs; whether its list is not yet painted.
    quint64 wantedSearch_ = 0;
    bool explicitSearch_ = false;
    bool progressShown_ = false;
    bool startingSearch_ = false;
    QElapsedTimer searchStarted_;
    bool awaitingPaint_ = false;
    qint64 lastSearchMs_ = -1;
    // The current found hit as the first hits left it, until the whole result.
    std::optional<qint64> firstHitsCurrent_;
    bool firstHitsShown_ = false;
    // The text of the search whose hits the list waits for.
    QString searchedText_;
    bool hintShown_ = false;
};

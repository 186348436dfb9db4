#pragma once

// Searches on a thread of their own, so that the window stays free while
// one runs. The thread reads through a connection of its own, opened there
// for reading only (a connection serves one thread). A newer search
// supersedes a running one: that one is interrupted, and whatever it still
// returns is dropped.

#include "platform/core/AppError.h"
#include "search/Hit.h"
#include "search/Search.h"
#include "search/SearchQuery.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class QThread;
class SearchWorker;

// What a search returned: its hits, or its failure with the hits read until
// then.
struct SearchOutcome {
    quint64 search = 0; // the number start() gave it
    std::vector<Hit> hits;
    std::optional<AppError> failure;
    // The first hits in order, ahead of the whole result (firstHits()).
    bool firstHitsOnly = false;
};
using SearchOutcomePtr = std::shared_ptr<SearchOutcome>;
using OtherMatchesPtr = std::shared_ptr<const OtherMatches>;

class SearchRunner : public QObject {
    Q_OBJECT
public:
    // Searches the context's database. When the context closes its
    // connection (a compact, a repair, the end), the runner closes its own
    // first; the next search opens the file anew, the replaced one then.
    explicit SearchRunner(AppContext& context, QObject* parent = nullptr);
    ~SearchRunner() override;
    SearchRunner(const SearchRunner&) = delete;
    SearchRunner& operator=(const SearchRunner&) = delete;

    // Starts a search and returns its number; a running one is superseded.
    // Throws AppError, starting nothing, when the context's database is not
    // open. With countOthers, a search that finds few hits goes on, after
    // finished(), to count where else the text is (otherMatches()).
    quint64 start(const SearchOptions& options, bool countOthers = false);
    // Whether the latest search has not yet ended.
    bool running() const { return running_; }
    // Stops the running search, which then ends without finished(), and
    // closes the thread's connection; returns when both are done. Nothing
    // while held: the connection is closed then.
    void release();
    // Keeps off the file while a compact or repair replaces it: releases,
    // then a search started meanwhile waits, without touching the context,
    // and runs at resume() on the file as it is then.
    void hold();
    void resume();
    // Frees hits on the search's thread, where most were made, and off the
    // caller's: many hits take a while to free.
    void dispose(std::vector<Hit> hits);

signals:
    // The latest search has ended. Queued from the search's thread; a
    // superseded search never comes here.
    void finished(SearchOutcomePtr outcome);
    // Before finished() of a search that counts others (typing) and reads
    // many rows in the names' order: its first hits, enough for a screen.
    void firstHits(SearchOutcomePtr outcome);
    // After finished() of the latest search that counted: where else its
    // text is found; never for a search superseded meanwhile, nor when
    // there is nothing to tell.
    void otherMatches(quint64 search, OtherMatchesPtr matches);

private:
    void launch(quint64 search, const QString& path, const SearchOptions& options,
                bool countOthers);
    void delivered(const SearchOutcomePtr& outcome);

    AppContext& context_;
    QThread* thread_ = nullptr;
    SearchWorker* worker_ = nullptr;
    // The number of the latest search; a search whose number is older is
    // stale.
    std::atomic<quint64> latest_{0};
    std::atomic<bool> running_{false};
    // Read by the close listener, on the thread that closes the context.
    std::atomic<bool> held_{false};
    std::optional<SearchOptions> waiting_; // started while held
    bool waitingCounts_ = false;
};

Q_DECLARE_METATYPE(SearchOutcomePtr)
Q_DECLARE_METATYPE(OtherMatchesPtr)

/*
 * Runs searches on a worker thread with a database connection of its own and brings the results
 * back by signals. Each search takes the next number from latest_; launching it interrupts the
 * query under way and queues the new one behind it, and results whose number is no longer the
 * latest are dropped on both sides. Holding closes the worker's connection and keeps only the last
 * search asked for, which resuming launches.
 */
#include "search/SearchRunner.h"

#include "database/AppContext.h"
#include "platform/core/Engine.h"
#include "search/Search.h"
#include "search/SearchWorker.h"

#include <QThread>
#include <optional>
#include <utility>

void SearchWorker::run(quint64 search, const QString& path, const SearchOptions& options,
                       bool countOthers) {
    {
        // The mutex covers only changes to the connection and interrupts of it. The queries below
        // run without it, or interrupt() would wait for the very query it should stop.
        const std::lock_guard lock(mutex_);
        database_.clearInterrupt();
    }
    // The interrupt of a newer search may come before the line above: the
    // newer one is then the latest already, and waits behind this.
    if (stale(search))
        return;
    auto outcome = std::make_shared<SearchOutcome>();
    outcome->search = search;
    // Made once on this connection: the first screen, the hits and the
    // counts all take it.
    std::optional<SearchPlan> plan;
    try {
        // The connection stays open from one search to the next and is replaced only when the path
        // differs.
        if (!database_.isOpen() || database_.Name() != path) {
            const std::lock_guard lock(mutex_);
            if (database_.isOpen())
                database_.Close();
            database_ = workspace_.OpenDatabase(path, true);
        }
        if (stale(search))
            return;
        plan = makeSearchPlan(database_, options);
        // While typing, a walk of many names shows its first screen first.
        if (countOthers) {
            // A separate outcome, as the full search below fills its own from the first hit again.
            auto first = std::make_shared<SearchOutcome>();
            first->search = search;
            first->firstHitsOnly = true;
            if (findFirstHits(database_, *plan, kFirstHits, first->hits) && !stale(search))
                emit done(first);
        }
        findHits(database_, *plan, outcome->hits, HitText::Listed);
    } catch (const AppError& e) {
        // A failure travels in the outcome, so the receiver still gets an end to the search, with
        // the hits read before it.
        outcome->failure = e;
    } catch (const std::exception& e) {
        outcome->failure = AppError(ErrNo::General, failureMessage(e));
    } catch (...) {
        outcome->failure = AppError(ErrNo::General, QStringLiteral("The search failed."));
    }
    // Five hits still get the counts, six do not. Without a failure the plan is surely set, which
    // the counts dereference.
    const bool counts =
        countOthers && !outcome->failure && outcome->hits.size() <= size_t(kFewHits);
    // Taken before the emit, after which the receiver shares the outcome.
    const auto found = qint64(outcome->hits.size());
    emit done(outcome);
    // The hits are listed first; the counts come after them, on this
    // connection, and a newer search interrupts them.
    if (!counts || stale(search))
        return;
    try {
        auto matches = std::make_shared<OtherMatches>(findOtherMatches(database_, *plan, found));

        if (!matches->empty() && !stale(search))
            emit counted(search, matches);
    } catch (...) {
        // Interrupted, or the file failed: nothing to tell while typing.
    }
}

void SearchWorker::interrupt() {
    const std::lock_guard lock(mutex_);
    database_.interrupt();
}

void SearchWorker::closeConnection() {
    const std::lock_guard lock(mutex_);
    if (database_.isOpen())
        database_.Close();
    database_ = dao::Database();
}

SearchRunner::SearchRunner(AppContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    context_.addCloseListener(this, [this] { release(); });
}

SearchRunner::~SearchRunner() {
    context_.removeCloseListener(this);
    if (!thread_)
        return;
    // Does nothing while held, when the connection is closed already. The worker is deleted only
    // once its thread has ended.
    release();
    thread_->quit();
    thread_->wait();
    delete worker_;
}

quint64 SearchRunner::start(const SearchOptions& options, bool countOthers) {
    if (held_) {
        // A later start replaces the waiting one: of searches 8 and 9 started while held, only 9
        // is launched.
        waiting_ = options;
        waitingCounts_ = countOthers;
        running_ = true;
        return ++latest_;
    }
    // Asked for before the number rises, so that a throw here leaves the search under way the
    // latest.
    const QString path = context_.openDatabasePath();
    const quint64 search = ++latest_;
    launch(search, path, options, countOthers);
    return search;
}

void SearchRunner::launch(quint64 search, const QString& path, const SearchOptions& options,
                          bool countOthers) {
    if (!thread_) {
        thread_ = new QThread(this);
        worker_ = new SearchWorker(latest_);
        worker_->moveToThread(thread_);
        connect(worker_, &SearchWorker::done, this, &SearchRunner::delivered);
        connect(worker_, &SearchWorker::counted, this,
                [this](quint64 counted, const OtherMatchesPtr& matches) {
                    if (counted == latest_)
                        emit otherMatches(counted, matches);
                });
        thread_->start();
    }
    running_ = true;
    worker_->interrupt();
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, search, path, options, countOthers] {
            worker->run(search, path, options, countOthers);
        },
        Qt::QueuedConnection);
}

void SearchRunner::release() {
    // While held, the number must not rise either, as the waiting search runs under the latest
    // one.
    if (!thread_ || held_)
        return;
    ++latest_;
    running_ = false;
    worker_->interrupt();
    // A blocking call from the worker's own thread would wait for itself forever. From another
    // thread it returns once the connection is closed.
    if (QThread::currentThread() == thread_)
        worker_->closeConnection();
    else
        QMetaObject::invokeMethod(
            worker_, [worker = worker_] { worker->closeConnection(); },
            Qt::BlockingQueuedConnection);
}

void SearchRunner::hold() {
    // Must come before held_ is set, which turns release() into a no-op.
    release();
    held_ = true;
}

void SearchRunner::resume() {
    held_ = false;
    if (!waiting_)
        return;
    const SearchOptions options = *std::exchange(waiting_, std::nullopt);
    const quint64 search = latest_;
    try {
        launch(search, context_.openDatabasePath(), options, waitingCounts_);
    } catch (const AppError& e) {
        // The file could not be opened again: told as the search's end.
        auto outcome = std::make_shared<SearchOutcome>();
        outcome->search = search;
        outcome->failure = e;
        QMetaObject::invokeMethod(
            this, [this, outcome] { delivered(outcome); }, Qt::QueuedConnection);
    }
}

void SearchRunner::dispose(std::vector<Hit> hits) {
    if (!thread_ || hits.empty())
        return;
    // The queued call lets go of the hits on the worker's thread, after the searches queued before
    // it.
    auto held = std::make_shared<std::vector<Hit>>(std::move(hits));
    QMetaObject::invokeMethod(
        worker_, [held]() mutable { held.reset(); }, Qt::QueuedConnection);
}

void SearchRunner::delivered(const SearchOutcomePtr& outcome) {
    if (outcome->search != latest_)
        return;
    // More is to come for this search, so running_ stays true.
    if (outcome->firstHitsOnly) {
        emit firstHits(outcome);
        return;
    }
    running_ = false;
    emit finished(outcome);
}

#pragma once

// The runner's side on its thread: the one connection there, and the
// searches it runs. Only the runner uses it.

#include "platform/core/Engine.h"
#include "search/SearchRunner.h"

#include <QObject>
#include <atomic>
#include <mutex>

// Lives on the runner's thread and owns the connection there.
class SearchWorker : public QObject {
    Q_OBJECT
public:
    explicit SearchWorker(const std::atomic<quint64>& latest) : latest_(latest) {}

    void run(quint64 search, const QString& path, const SearchOptions& options, bool countOthers);
    // From any thread: stops what runs on the connection now.
    void interrupt();
    void closeConnection();

signals:
    void done(SearchOutcomePtr outcome);
    void counted(quint64 search, OtherMatchesPtr matches);

private:
    // More than a screen of rows, however tall.
    static constexpr size_t kFirstHits = 256;
    bool stale(quint64 search) const { return search != latest_; }

    const std::atomic<quint64>& latest_;
    // Held while the connection opens or closes here, and while another
    // thread interrupts it, so that it interrupts an open one.
    std::mutex mutex_;
    dao::Workspace workspace_;
    dao::Database database_;
};

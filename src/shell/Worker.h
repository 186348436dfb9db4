#pragma once

// Long work off the window's thread: import, compact, repair, the library
// manager's save, one job at a time on a thread of its own. The window
// learns how far a job is at most once per frame and when it has ended;
// F6 reaches the job through Progress::cancelled(), and waits for another
// program are waited on the worker's thread and shown as a report.

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>

class AppContext;
class Progress;

class Worker : public QObject {
    Q_OBJECT
public:
    // Own: a connection of the job's own, beside the window's, which stays
    // open for reading. Window's: the window's context itself, for work that
    // closes and replaces the file; the window keeps off it meanwhile.
    enum class Connection { Own, Window };
    using Work = std::function<void(AppContext& context, Progress& progress)>;
    // On the window's thread once the job is over; null when it succeeded.
    using Done = std::function<void(std::exception_ptr failure)>;

    explicit Worker(AppContext& context, QObject* parent = nullptr);
    // Stops a job still running (as F6 does) and waits for its end.
    ~Worker() override;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool busy() const { return busy_; }
    // Starts work on the worker's thread; clears the cancel flag first. One
    // job at a time: the caller refuses or queues what comes meanwhile.
    void start(Connection connection, Work work, Done done);

    // For tests: every report reaches the window, and the job waits until
    // the window has handled it, so a test acts at a known step.
    void setLockstep(bool on);

    // For tests: told on the worker's thread with each job's context, once
    // it is open, before the work.
    void setJobHook(std::function<void(AppContext& context)> hook) { hook_ = std::move(hook); }

    // The text shown while a job waits for another program.
    static QString waitingText();

signals:
    // On the window's thread: the job's latest report.
    void reported(qint64 done, qint64 total, const QString& text);
    // The job waits for another program (true) or no longer does (false).
    void waiting(bool on);
    // The job is over and its Done has run.
    void idle();

private:
    struct State;
    class JobProgress;
    // Shows what the job reported since the last frame.
    void showLatest();
    void finish(std::exception_ptr failure);

    AppContext& context_;
    std::shared_ptr<State> state_;
    QThread thread_;
    QObject* onThread_ = nullptr; // lives in thread_, runs the jobs
    QTimer frame_;
    Done done_;
    std::function<void(AppContext&)> hook_;
    bool busy_ = false;
};

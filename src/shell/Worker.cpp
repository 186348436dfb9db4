#include "shell/Worker.h"

#include "database/AppContext.h"
#include "platform/core/Progress.h"
#include "platform/ui/Environment.h"

#include <condition_variable>
#include <mutex>

namespace {
// The window shows a job's state once per frame of its event loop.
constexpr int kFrameMs = 16;
} // namespace

// What the job reported last, handed from its thread to the window's.
struct Worker::State {
    std::mutex mutex;
    std::condition_variable handled;
    qint64 done = 0;
    qint64 total = 0;
    QString text;
    quint64 made = 0;  // reports the job made
    quint64 shown = 0; // reports the window has handled
    bool waiting = false;
    bool waitShown = false;
    bool lockstep = false;
    bool abandoned = false; // the window handles no more reports
};

// The job's Progress, on the worker's thread: a report is kept for the
// window's next frame; cancelled() reads the flag that F6 sets.
class Worker::JobProgress : public Progress {
public:
    JobProgress(Worker& worker, State& state, const std::atomic<bool>& cancel)
        : worker_(worker), state_(state), cancel_(cancel) {}

    void report(qint64 done, qint64 total, const QString& text) override {
        std::unique_lock lock(state_.mutex);
        state_.done = done;
        state_.total = total;
        state_.text = text;
        const quint64 mine = ++state_.made;
        if (!state_.lockstep)
            return;
        QMetaObject::invokeMethod(
            &worker_, [w = &worker_] { w->showLatest(); }, Qt::QueuedConnection);
        state_.handled.wait(lock, [&] { return state_.shown >= mine || state_.abandoned; });
    }

    bool cancelled() override { return cancel_; }

    // The wait handler of the job's connection: the window shows the wait,
    // and F6 stops it.
    bool wait(qint64 waitedMs) {
        const bool on = waitedMs >= 0;
        bool changed = false;
        {
            const std::lock_guard lock(state_.mutex);
            changed = state_.waiting != on;
            state_.waiting = on;
            changed = changed && state_.lockstep;
        }
        if (changed)
            QMetaObject::invokeMethod(
                &worker_, [w = &worker_] { w->showLatest(); }, Qt::QueuedConnection);
        return !on || !cancel_;
    }

private:
    Worker& worker_;
    State& state_;
    const std::atomic<bool>& cancel_;
};

Worker::Worker(AppContext& context, QObject* parent)
    : QObject(parent), context_(context), state_(std::make_shared<State>()) {
    thread_.setObjectName(QStringLiteral("Tramsel worker"));
    onThread_ = new QObject;
    onThread_->moveToThread(&thread_);
    thread_.start();
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, &Worker::showLatest);
}

Worker::~Worker() {
    if (busy_)
        setBackgroundWork(false);
    context_.cancelImport = true;
    {
        const std::lock_guard lock(state_->mutex);
        state_->abandoned = true;
    }
    state_->handled.notify_all();
    thread_.quit();
    thread_.wait();
    delete onThread_;
}

QString Worker::waitingText() {
    return QStringLiteral("Waiting for another Tramsel program to finish its work on the "
                          "database...  F6 to Cancel.");
}

void Worker::setLockstep(bool on) {
    const std::lock_guard lock(state_->mutex);
    state_->lockstep = on;
}

void Worker::start(Connection connection, Work work, Done done) {
    busy_ = true;
    done_ = std::move(done);
    // A key pressed before the job belongs to no job.
    context_.cancelImport = false;
    {
        const std::lock_guard lock(state_->mutex);
        state_->made = state_->shown = 0;
        state_->waiting = state_->waitShown = false;
    }
    // Made here, opened and closed on the worker's thread, which alone uses it.
    std::shared_ptr<AppContext> own;
    if (connection == Connection::Own)
        own = AppContext::besides(context_);
    frame_.start();
    // The window takes input meanwhile.
    setBackgroundWork(true);
    QMetaObject::invokeMethod(
        onThread_,
        [this, own, work = std::move(work), hook = hook_]() mutable {
            std::exception_ptr failure;
            {
                JobProgress progress(*this, *state_, context_.cancelImport);
                AppContext& context = own ? *own : context_;
                try {
                    context.setWaitHandler(
                        [&progress](qint64 waitedMs) { return progress.wait(waitedMs); });
                    if (own)
                        own->open();
                    if (hook)
                        hook(context);
                    work(context, progress);
                } catch (...) {
                    failure = std::current_exception();
                }
                context.setWaitHandler({});
                own.reset();
            }
            QMetaObject::invokeMethod(
                this, [this, failure] { finish(failure); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void Worker::showLatest() {
    qint64 done = 0, total = 0;
    QString text;
    quint64 made = 0;
    bool report = false;
    int wait = -1; // -1 unchanged, else whether the job waits now
    {
        const std::lock_guard lock(state_->mutex);
        made = state_->made;
        if (made != state_->shown) {
            report = true;
            done = state_->done;
            total = state_->total;
            text = state_->text;
        }
        if (state_->waiting != state_->waitShown) {
            state_->waitShown = state_->waiting;
            wait = state_->waiting ? 1 : 0;
        }
    }
    if (wait == 0)
        emit waiting(false);
    if (report)
        emit reported(done, total, text);
    if (wait == 1)
        emit waiting(true);
    {
        const std::lock_guard lock(state_->mutex);
        state_->shown = made;
    }
    state_->handled.notify_all();
}

void Worker::finish(std::exception_ptr failure) {
    frame_.stop();
    showLatest();
    busy_ = false;
    setBackgroundWork(false);
    if (Done done = std::exchange(done_, {}))
        done(std::move(failure));
    emit idle();
}

// The worker without a window: where a job runs and on which connection,
// what reaches the window's thread, and how F6 and the end of the program
// reach the job.
#include "shell/Worker.h"
#include "database/Import.h"
#include "platform/core/Progress.h"
#include "platform/ui/Environment.h"
#include "support/Fixtures.h"
#include "support/OtherProgramsWrite.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <optional>

namespace {

// Fixture for tests that drive a Worker directly on the fixture's context. run() hands over a job,
// spins a local event loop until the worker is idle and gives back the job's exception, so a test
// reads its results on its own thread afterwards. The last test starts its job itself, because it
// destroys the worker while the job still runs.
class WorkerTest : public DatabaseTest {
protected:
    // Runs work to its end, spinning the event loop; returns the failure.
    std::exception_ptr run(Worker& worker, Worker::Connection connection, Worker::Work work) {
        // The optional tells an ending that never ran (empty) from one that ran without a failure
        // (it holds a null exception_ptr).
        std::optional<std::exception_ptr> failure;
        QEventLoop loop;
        worker.start(connection, std::move(work), [&](const std::exception_ptr& f) {
            // The ending runs on the window's thread.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            failure = f;
        });
        QObject::connect(&worker, &Worker::idle, &loop, &QEventLoop::quit);
        // Bounds the wait at 60 seconds, so a job that hangs fails the expectation below instead
        // of spinning here for good.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(failure.has_value()) << "the job did not end";
        EXPECT_FALSE(worker.busy());
        // A job that did not end gives the same null as a success; only the expectation above
        // tells them apart.
        return failure.value_or(nullptr);
    }
    // The table name goes into the SQL text because a placeholder can stand only for a value.
    int count(const char* table) {
        return scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt();
    }
};

} // namespace

TEST_F(WorkerTest, AJobRunsOffTheWindowsThreadOnTheConnectionItAsksFor) {
    Worker worker(context);
    const struct {
        Worker::Connection connection;
        // Whether the job should get a context and database handle other than the window's. It
        // also picks LibID 1 or 2, so the rows of both cases fit in one table.
        bool own;
    } cases[] = {{Worker::Connection::Own, true}, {Worker::Connection::Window, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own ? "own" : "the window's");
        QThread* thread = nullptr;
        AppContext* used = nullptr;
        void* handle = nullptr;
        const std::exception_ptr failure =
            run(worker, c.connection, [&](AppContext& job, Progress&) {
                thread = QThread::currentThread();
                used = &job;
                handle = job.database().handle();
                job.database().Execute(
                    QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
                    {c.own ? 1 : 2, QStringLiteral("From the job")});
            });
        EXPECT_FALSE(failure);
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
        // With Own both comparisons must be false, with Window both true.
        EXPECT_EQ(used == &context, !c.own);
        EXPECT_EQ(handle == context.database().handle(), !c.own);
        // Read back outside the job: a row written on the job's own connection must be visible
        // here too.
        EXPECT_EQ(scalar(QStringLiteral("SELECT Library FROM Libraries WHERE LibID = ?"),
                         {c.own ? 1 : 2}),
                  QVariant(QStringLiteral("From the job")));
    }
}

// The window takes input while a job runs: its hourglass is the arrow with
// the hourglass then, and the plain hourglass again once the job is over.
TEST_F(WorkerTest, TheHourglassIsTheBusyArrowWhileAJobRuns) {
    // Gives nullopt when no override cursor is set, which the last check relies on.
    const auto shape = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? std::optional(cursor->shape()) : std::nullopt;
    };
    Worker worker(context);
    SetHourglass(true);
    ASSERT_EQ(shape(), Qt::WaitCursor);
    std::optional<Qt::CursorShape> during;
    // The shape is taken at the report, since run() returns only after the job. With the worker as
    // context object, the lambda runs on that object's thread, where the cursor may be read.
    QObject::connect(&worker, &Worker::reported, &worker,
                     [&](qint64, qint64, const QString&) { during = shape(); });
    // In lockstep the job goes on only after its report has arrived, so the single report is seen
    // while the job still runs.
    worker.setLockstep(true);
    run(worker, Worker::Connection::Own,
        [](AppContext&, Progress& progress) { progress.report(1, 2, QStringLiteral("Half")); });
    EXPECT_EQ(during, Qt::BusyCursor);
    EXPECT_TRUE(IsHourglass());
    EXPECT_EQ(shape(), Qt::WaitCursor);
    SetHourglass(false);
    EXPECT_EQ(shape(), std::nullopt);
}

TEST_F(WorkerTest, AFailureReachesTheEndingAndTheLastReportIsShown) {
    Worker worker(context);
    std::vector<QString> shown;
    QObject::connect(&worker, &Worker::reported,
                     [&](qint64, qint64, const QString& text) { shown.push_back(text); });
    const std::exception_ptr failure =
        run(worker, Worker::Connection::Own, [](AppContext&, Progress& progress) {
            // Far more reports than frames: the window sees the last one.
            for (int i = 1; i <= 100000; ++i)
                progress.report(i, 100000, QString::number(i));
            // Thrown straight after the last report, so report 100000 must still be shown although
            // the job fails.
            throw AppError(ErrNo::FileIo, QStringLiteral("stopped"));
        });
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::FileIo);
        EXPECT_EQ(e.description(), QStringLiteral("stopped"));
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), QStringLiteral("100000"));
}

TEST_F(WorkerTest, TheCancelFlagReachesTheJobAndAStaleOneIsForgotten) {
    Worker worker(context);
    context.cancelImport = true; // pressed before the job: not the job's
    bool sawCancel = false;
    // Stays -1 until the first report. Had the stale flag reached the job, its loop would end
    // before any report and the last check would fail on -1.
    int reportsBeforeCancel = -1;
    // F6 from the window's thread, once the job has reported.
    QObject::connect(&worker, &Worker::reported, [&](qint64 done, qint64, const QString&) {
        if (reportsBeforeCancel < 0) {
            reportsBeforeCancel = int(done);
            context.cancelImport = true;
        }
    });
    run(worker, Worker::Connection::Own, [&](AppContext&, Progress& progress) {
        // Cancelling is the only way out of this loop.
        for (qint64 i = 1; !progress.cancelled(); ++i) {
            progress.report(i, 0, QStringLiteral("going"));
            QThread::msleep(1);
        }
        sawCancel = true;
    });
    EXPECT_TRUE(sawCancel);
    EXPECT_GT(reportsBeforeCancel, 0);
}

TEST_F(WorkerTest, AWaitForAnotherProgramIsToldAndF6EndsIt) {
    Worker worker(context);
    std::vector<bool> waits;
    QObject::connect(&worker, &Worker::waiting, [&](bool on) {
        waits.push_back(on);
        // Set during the wait, so the flag is newer than the job's start and counts for it.
        if (on)
            context.cancelImport = true;
    });
    const OtherProgramsWrite other(databasePath());
    const std::exception_ptr failure =
        run(worker, Worker::Connection::Own, [](AppContext& job, Progress&) {
            // The wait is expected here and ends in an exception, so Rollback runs only if the
            // transaction did begin.
            job.workspace().BeginTrans();
            job.workspace().Rollback();
        });
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("stopped while it waited")))
            << e.description().toStdString();
    }
    // One wait, told once at its start and once at its end, even though a cancel ended it.
    EXPECT_EQ(waits, (std::vector<bool>{true, false}));
}

// The program ends while an import runs: the import stops and removes its
// library before the worker is gone.
TEST_F(WorkerTest, EndingTheWorkerStopsARunningImportWithNothingLeft) {
    const QString file = path(QStringLiteral("many.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 200000; ++i)
            f.write(QStringLiteral("Public Const C%1 = %1\r\n").arg(i).toLatin1());
    }
    context.importBatchItems = 1000;
    // Outlives the worker's block, because the job writes it while the worker is being destroyed.
    bool stopped = false;
    {
        Worker worker(context);
        QEventLoop loop;
        worker.start(
            Worker::Connection::Own,
            [&](AppContext& job, Progress& progress) {
                LibraryImport import(job);
                import.storeLibrary(QStringLiteral("Many"));
                import.storeItems(file, QStringLiteral("many.txt"), progress);
                // Noted before removeLibrary(), so the test sees the state in which the import
                // stopped.
                stopped = import.unfinished();
                if (import.unfinished())
                    import.removeLibrary();
            },
            [](const std::exception_ptr&) {});
        // Ends with the first report: the import is under way.
        QObject::connect(&worker, &Worker::reported, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Empty tables alone would also fit an import that never stored anything; this shows that it
    // was cut short.
    EXPECT_TRUE(stopped);
    EXPECT_EQ(count("Libraries"), 0);
    EXPECT_EQ(count("APIStatements"), 0);
    EXPECT_EQ(count("UnfinishedImports"), 0);
}

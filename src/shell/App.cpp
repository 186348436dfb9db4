#include "shell/App.h"

#include "database/AppContext.h"
#include "database/DatabaseLocation.h"
#include "database/Libraries.h"
#include "database/Maintenance.h"
#include "platform/core/Progress.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "shell/Worker.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <functional>
#include <thread>

namespace {
const QString kCorrupted = QStringLiteral("Tramsel database is corrupted!  Attempt to repair?");

frmAPI* mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<frmAPI*>(widget))
            return form;
    return nullptr;
}
} // namespace

void reportFailure(const std::exception& failure) {
    // The start-up reads only the file's header and schema; damage deeper in
    // it shows at the first command that reads there. That command offers
    // the repair, once: a repair that fails so is reported plainly. Under a
    // dialog, such as the library manager, the file is not replaced: the
    // failure is told, and File > Repair Database is there afterwards.
    static bool offering = false;
    const auto* error = dynamic_cast<const AppError*>(&failure);
    frmAPI* form = mainWindow();
    if (error && error->number() == ErrNo::NotSoundDatabase && form && !offering &&
        !QApplication::activeModalWidget()) {
        const QScopedValueRollback<bool> once(offering, true);
        if (MsgBox(kCorrupted, vb::vbYesNo | vb::vbInformation) == vb::vbYes) {
            constexpr int Repair = 3;
            form->mnF_Click(Repair);
        }
        return;
    }
    MsgBox(failureMessage(failure), vb::vbInformation);
}

bool TramselApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Told on the window's thread, also when a thread of a job or a
        // search failed so; that thread goes on with its next event.
        const std::exception_ptr failure = std::current_exception();
        if (QThread::currentThread() == thread())
            reportUncaught(failure);
        else
            QMetaObject::invokeMethod(
                this, [failure] { reportUncaught(failure); }, Qt::QueuedConnection);
    }
    return false;
}

void TramselApplication::reportUncaught(const std::exception_ptr& failure) {
    // A failure while its message is shown is not told again.
    static bool reporting = false;
    if (reporting)
        return;
    const QScopedValueRollback<bool> once(reporting, true);
    SetHourglass(false);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        reportFailure(e);
    } catch (...) {
        reportFailure(AppError(ErrNo::General, QStringLiteral("An unexpected failure.")));
    }
}

namespace {
// Tells what the start-up waits for before the main window can be shown: a
// wait for another program's compact or repair, an older file's upgrade.
// F6, Escape or Cancel stop the wait for the other program.
class StartupStatus : public QWidget {
public:
    explicit StartupStatus(std::atomic<bool>& cancel) : cancel_(cancel) {
        setObjectName(QStringLiteral("startupStatus"));
        setWindowTitle(QStringLiteral("Tramsel"));
        auto* layout = new QVBoxLayout(this);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("startupStatusText"));
        text_->setWordWrap(true);
        layout->addWidget(text_);
        cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
        connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel_ = true; });
        layout->addWidget(cancelButton_, 0, Qt::AlignRight);
        resize(360, 0);
    }

    void setWaiting(bool on) {
        waiting_ = on;
        cancelButton_->setEnabled(on);
        if (on)
            text_->setText(Worker::waitingText());
        else if (text_->text() == Worker::waitingText())
            text_->setText(QStringLiteral("Opening the database..."));
        show();
    }
    void setReport(const QString& text) {
        if (waiting_ || text.isEmpty())
            return;
        text_->setText(text);
        show();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F6 || event->key() == Qt::Key_Escape)
            cancel_ = true;
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::atomic<bool>& cancel_;
    QLabel* text_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool waiting_ = false;
};

// The open's reports, from its thread to the status on the window's.
class StatusProgress : public Progress {
public:
    explicit StatusProgress(StartupStatus& status) : status_(&status) {}
    void report(qint64, qint64, const QString& text) override {
        QMetaObject::invokeMethod(
            status_, [status = status_, text] { status->setReport(text); }, Qt::QueuedConnection);
    }

private:
    StartupStatus* status_;
};

// Runs work on a thread of its own while the window's thread goes on
// handling events; rethrows the work's failure.
void offWindowThread(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr failure;
    // The start-up's status takes input meanwhile.
    setBackgroundWork(true);
    const auto done = qScopeGuard([] { setBackgroundWork(false); });
    std::thread thread([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Opens the database off the window's thread, offering a repair as often as
// it is damaged and the user agrees; the lock's wait and the upgrade are
// shown meanwhile. False when the user declines.
bool openDatabase(AppContext& context) {
    std::atomic<bool> cancel{false};
    StartupStatus status(cancel);
    StatusProgress progress(status);
    context.setWaitHandler([&status, &cancel](qint64 waitedMs) {
        const bool on = waitedMs >= 0;
        QMetaObject::invokeMethod(
            &status, [&status, on] { status.setWaiting(on); }, Qt::QueuedConnection);
        return !on || !cancel;
    });
    const auto noWait = qScopeGuard([&context] { context.setWaitHandler({}); });
    for (;;) {
        try {
            offWindowThread([&] { context.open(progress); });
            return true;
        } catch (const AppError& e) {
            if (e.number() != ErrNo::NotSoundDatabase)
                throw;
            status.hide();
            if (MsgBox(kCorrupted, vb::vbYesNo | vb::vbInformation) != vb::vbYes)
                return false;
            // Alone, like any repair; it opens the repaired file.
            try {
                RepairOutcome outcome;
                offWindowThread([&] { outcome = repairDatabase(context, progress); });
                status.hide();
                MsgBox(outcome.summary(), vb::vbInformation);
                return true;
            } catch (const AppError& again) {
                if (again.number() != ErrNo::NotSoundDatabase)
                    throw;
            }
        }
    }
}
} // namespace

std::unique_ptr<frmAPI> Main(AppContext& context) {
    try {
        SetHourglass(true);
        const DatabaseLocation location = locateDatabase(
            programFolderPath(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            context.databasePath());
        context.setDatabasePath(location.path);
        if (!openDatabase(context)) {
            SetHourglass(false);
            return nullptr;
        }
    } catch (const std::exception& e) {
        SetHourglass(false);
        reportFailure(e);
        return nullptr;
    }
    auto form = std::make_unique<frmAPI>(context);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->Form_Load();
    // Told at once, not at the first change that fails.
    if (context.database().isReadOnly())
        form->setWindowTitle(form->windowTitle() + QStringLiteral(" (read-only)"));
    form->show();
    // Painted before the lists are filled.
    form->repaint();
    form->LoadMe();
    SetHourglass(false);
    return form;
}

bool styleChosenByUser(const QStringList& arguments, const QString& styleOverride) {
    if (!styleOverride.isEmpty())
        return true;
    // Qt reads -style NAME and -style=NAME, each also with two dashes.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (argument.startsWith(QLatin1String("--")))
            argument.remove(0, 1);
        if (argument.startsWith(QLatin1String("-style=")) ||
            (argument == QLatin1String("-style") && i + 1 < arguments.size()))
            return true;
    }
    return false;
}

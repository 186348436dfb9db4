// The File menu: each command asks the user what it needs, runs the
// database service on the worker and, once it is over, reports what failed;
// then the common ending.

#include "database/AppContext.h"
#include "database/Catalog.h"
#include "database/HeaderImport.h"
#include "database/Import.h"
#include "database/ImportFile.h"
#include "database/Libraries.h"
#include "database/Maintenance.h"
#include "database/WindowsApi.h"
#include "platform/core/IniFile.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "shell/App.h"
#include "shell/CopyPanel.h"
#include "shell/FileDialogs.h"
#include "shell/Remembered.h"
#include "shell/SearchPanel.h"
#include "shell/frmAPI.h"
#include "shell/frmLibraries.h"

#include <QDir>
#include <QFileInfo>
#include <QSplitter>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

void frmAPI::Form_Unload() {
    if (unloading_)
        return;
    unloading_ = true;
    // Nothing may stop the program from ending here.
    try {
        rememberWindowGeometry(saveGeometry());
        remember(Setting::WindowSplitter, splitter_->saveState());
    } catch (...) {
    }
    try {
        ctx_.close();
    } catch (...) {
    }
    EndProgram();
}

namespace {
const QString kImportRunning =
    QStringLiteral("An import is running. Wait until it has finished, or press F6 to cancel it.");
const QString kDatabaseBusy =
    QStringLiteral("The database is being changed. Wait until it has finished.");
} // namespace

void frmAPI::fileTail(bool reload, bool ignoreFailures) {
    auto step = [&](auto&& action) {
        if (!ignoreFailures) {
            action();
            return;
        }
        try {
            action();
        } catch (...) {
        }
    };
    if (reload)
        step([this] { LoadMe(); });
    step([] { SetHourglass(false); });
    // The details name the library as it is now, or say the item is gone.
    step([this] { refreshDetails(); });
    step([this] { ShowProgress(-1); });
}

void frmAPI::startJob(Worker::Connection connection, const QString& busyText, Worker::Work work,
                      std::function<void(std::exception_ptr)> then) {
    busyText_ = busyText;
    // The window's connection is the job's until it ends.
    const bool lendsConnection = connection == Worker::Connection::Window;
    if (lendsConnection) {
        centralWidget()->setEnabled(false);
        // No search or list reads the file while it is replaced.
        connectionLent_ = true;
        searchRunner().hold();
    }
    worker_->start(connection, std::move(work),
                   [this, lendsConnection, then = std::move(then)](std::exception_ptr failure) {
                       if (lendsConnection) {
                           connectionLent_ = false;
                           centralWidget()->setEnabled(true);
                       }
                       const std::function<void()> tail = std::exchange(afterJob_, {});
                       if (closeWhenIdle_) {
                           close();
                           return;
                       }
                       if (lendsConnection)
                           searchRunner().resume();
                       try {
                           then(std::move(failure));
                           if (tail)
                               tail();
                       } catch (const std::exception& e) {
                           SetHourglass(false);
                           reportFailure(e);
                           try {
                               fileTail(false, false);
                           } catch (const std::exception& again) {
                               reportFailure(again);
                           }
                       }
                       // The next file waits for the event loop: its name
                       // prompt is not asked inside this ending.
                       if (!queuedFiles_.isEmpty())
                           QTimer::singleShot(0, this, [this] { startQueuedImport(); });
                   });
}

// Takes one file at a time. The checks are made here because time passes between the timer's start
// and this call: another job may have begun, or the window may have been unloaded. A file that
// finds the worker busy stays queued until that job's end looks at the queue again.
void frmAPI::startQueuedImport() {
    if (!queuedFiles_.isEmpty() && !worker_->busy() && !unloading_)
        importFile(queuedFiles_.takeFirst());
}

// Runs one command and sees to its ending. A command either finishes here, and fileTail follows at
// once, or leaves a job running, and the ending is stored for startJob to call. What the command
// itself throws is reported here, what its job throws is reported there.
void frmAPI::mnF_Click(int index) {
    constexpr int Import = 0, Manage = 1, Repair = 3, Compact = 4, Exit = 6, AddWindowsApi = 7,
                  ImportHeader = 8;
    bool ignoreFailures = false;
    FileTail tail = FileTail::Full;

    // The commands would change or replace the database under the job.
    if (worker_->busy() && index != Exit) {
        // The text was set by startJob for the job now running, so it says what the user is
        // waiting for.
        MsgBox(busyText_, vb::vbInformation);
        return;
    }
    try {
        switch (index) {
        case Exit:
            close();
            return;
        case Import:
            ImportCommand();
            // Set only after the command has returned, so an exception out of ImportCommand still
            // gets an ending that reports its failures.
            ignoreFailures = true;
            break;
        case Manage:
            // This command brings the library list up to date itself and so asks for an ending
            // without the reload.
            tail = ManageLibrariesCommand();
            break;
        case Repair:
            RepairCommand();
            break;
        case Compact:
            CompactCommand();
            break;
        case AddWindowsApi:
            AddWindowsApiCommand();
            break;
        case ImportHeader:
            ImportHeaderCommand();
            break;
        default:
            break;
        }
        const bool reload = tail == FileTail::Full;
        // A command whose job runs ends when the job is over.
        if (worker_->busy()) {
            // Captured by value, since the locals here are gone by the time the job ends.
            afterJob_ = [this, reload, ignoreFailures] {
                fileTail(reload, ignoreFailures);
            };
            return;
        }
        fileTail(reload, ignoreFailures);
    } catch (const std::exception& e) {
        SetHourglass(false);
        reportFailure(e);
        try {
            // No reload after a failure, as LoadMe may be the very step that failed.
            fileTail(false, ignoreFailures);
        } catch (const std::exception& again) {
            reportFailure(again);
        }
    }
}

// Imports a file that is already known, without the Open dialog. It goes through mnF_Click and not
// straight to ImportCommand, to get the same trap and ending as the menu. The path waits in
// chosenImportFile_ because the menu call only takes an index.
void frmAPI::importFile(const QString& path) {
    if (path.isEmpty())
        return;
    if (worker_->busy()) {
        queuedFiles_ << path;
        return;
    }
    chosenImportFile_ = path;
    mnF_Click(0);
}

void frmAPI::ImportCommand() {
    if (!chosenImportFile_.isEmpty()) {
        // Emptied as it is read, so that the next Import from the menu asks for a file again.
        const QFileInfo file(std::exchange(chosenImportFile_, QString()));
        if (!file.isFile()) {
            MsgBox(QStringLiteral("Could not find file '%1'.")
                       .arg(QDir::toNativeSeparators(file.absoluteFilePath())),
                   vb::vbInformation);
            return;
        }
        // ImportLibraryFile takes its suggested library name from CDlg.FileTitle, so the dialog's
        // fields are filled as if the file had been picked there.
        CDlg.FileName = file.absoluteFilePath();
        CDlg.FileTitle = file.fileName();
        try {
            ImportLibraryFile(CDlg.FileName);
        } catch (const std::exception&) {
        }
        return;
    }
    // A failure of the lookup goes to the File-menu trap; from here on
    // failures are passed over.
    const QString vbpath =
        GetPrivateProfileString(QStringLiteral("Visual Basic"), QStringLiteral("vbpath"),
                                QStringLiteral("NotFound"), QStringLiteral("VB.INI"));
    // Joined without a separator, so the entry must end in one: "C:\VB\" gives "C:\VB\WINAPI".
    // Without the entry the result is "NotFoundWINAPI", which is normally no folder, and the last
    // import's folder is used.
    CDlg.InitDir = vbpath + QStringLiteral("WINAPI");
    // Without VB's folder of declaration files, the folder of the last import.
    const QString lastFolder = rememberedFolder(FolderUse::Import);
    if (!QFileInfo(CDlg.InitDir).isDir() && !lastFolder.isEmpty())
        CDlg.InitDir = lastFolder;
    // CDlg is shared with the header import, so flags, filter and title are set again at each use.
    CDlg.Flags = CommonDialog::cdlOFNHideReadOnly;
    CDlg.Filter = moduleFileFilter();
    CDlg.CancelError = true;
    CDlg.FilterIndex = 2;
    CDlg.DialogTitle = QStringLiteral("Select File to Import.");
    try {
        CDlg.ShowOpen();
    } catch (const std::exception&) {
        return; // Cancel: nothing to import
    }
    try {
        ImportLibraryFile(CDlg.FileName);
    } catch (const std::exception&) {
    }
}

void frmAPI::ImportLibraryFile(const QString& path) {
    if (path.isEmpty())
        return;
    rememberFolder(FolderUse::Import, path);
    try {
        // Said before the name is asked for, which would be asked in vain.
        if (ctx_.isOpen())
            requireWritableFile(ctx_.databasePath());
        importFileLength(path);
        const QString title = CDlg.FileTitle;
        QString name = title;
        // A name that is taken or holds a line break is asked for again.
        for (;;) {
            name = InputBox(QStringLiteral("Please enter the name for this Library."),
                            QStringLiteral("Tramsel - File Import"), name);
            if (unloading_)
                return;
            // Names are stored trimmed, so a name of blanks is no name.
            if (trimLibraryName(name).isEmpty()) {
                MsgBox(QStringLiteral("Sorry, A name for this library is needed."),
                       vb::vbInformation);
                return;
            }
            const QString problem = libraryNameProblem(ctx_.database(), name);
            if (problem.isEmpty())
                break;
            MsgBox(problem, vb::vbInformation);
            if (unloading_)
                return;
        }
        SetHourglass(true);
        auto result = std::make_shared<ImportResult>();
        startJob(
            Worker::Connection::Own, kImportRunning,
            [path, title, name, result](AppContext& context, Progress& progress) {
                ImportRequest request;
                request.path = path;
                request.title = title;
                request.name = name;
                *result = importLibraryFile(context, request, progress);
            },
            [this, result](const std::exception_ptr& failure) {
                if (failure) {
                    try {
                        std::rethrow_exception(failure);
                    } catch (const AppError& e) {
                        // The file was moved away under the import: the
                        // window's connection to it goes as the job's did.
                        if (e.number() == ErrNo::DatabaseMoved)
                            ctx_.close();
                        MsgBox(failureMessage(e), vb::vbOKOnly);
                    } catch (const std::exception& e) {
                        MsgBox(failureMessage(e), vb::vbOKOnly);
                    }
                } else if (!result->cancelled()) {
                    search_->addLibrary(result->library);
                    for (const QString& told : std::as_const(result->told))
                        MsgBox(told, vb::vbInformation);
                }
                ShowProgress(-1);
                SetHourglass(false);
            });
    } catch (const std::exception& e) {
        MsgBox(failureMessage(e), vb::vbOKOnly);
        ShowProgress(-1);
        SetHourglass(false);
    }
}

FileTail frmAPI::ManageLibrariesCommand() {
    ctx_.openDatabasePath(); // says plainly when the database is not open
    SetHourglass(true);
    // A fresh dialog at every opening, also after a failed save.
    frmLibraries dialog(ctx_, this);
    dialog.setWindowTitle(QStringLiteral("Manage Libraries"));
    const std::vector<Library> listed = Catalog(ctx_.database()).libraries();
    dialog.showLibraries(listed);
    SetHourglass(false);
    ShowModal(dialog);

    repaint();
    if (dialog.Tag == QLatin1String("SAVE")) {
        const std::vector<Library> kept = dialog.keptLibraries();
        const std::vector<qint64> removed = dialog.removedLibraries();
        if (kept.empty() && removed.empty()) {
            search_->clearLibraries();
            return FileTail::SkipReload;
        }
        SetHourglass(true);
        // The transaction is the service's own, on the job's connection: it
        // commits or rolls back before the job ends.
        startJob(
            Worker::Connection::Own, kDatabaseBusy,
            [kept, removed](AppContext& context, Progress& progress) {
                saveLibraries(context, kept, removed, progress);
            },
            [this, kept, removed, listed](const std::exception_ptr& failure) {
                if (failure)
                    std::rethrow_exception(failure);
                // Hits of a library removed or renamed are stale; the
                // options, the search text and the copy list stay as the
                // user left them.
                if (!removed.empty() ||
                    !std::equal(kept.begin(), kept.end(), listed.begin(), listed.end(),
                                [](const Library& a, const Library& b) {
                                    return a.id == b.id && a.name == b.name;
                                }))
                    clearFoundItems();
                // The copy list keeps its entries, under their libraries'
                // names as they are now.
                QHash<QString, QString> newNames;
                for (const Library& now : kept)
                    for (const Library& before : listed)
                        if (before.id == now.id && before.name != now.name)
                            newNames.insert(before.name, now.name);
                copy_->model().renameLibraries(newNames);
                refreshLibraryList();
                enableButtons();
                SetHourglass(false);
            });
        return FileTail::SkipReload;
    }
    SetHourglass(false);
    return FileTail::SkipReload;
}

void frmAPI::RepairCommand() {
    SetHourglass(true);
    auto outcome = std::make_shared<RepairOutcome>();
    startJob(
        Worker::Connection::Window, kDatabaseBusy,
        [outcome](AppContext& context, Progress& progress) {
            *outcome = repairDatabase(context, progress);
        },
        [this, outcome](const std::exception_ptr& failure) {
            if (failure)
                std::rethrow_exception(failure);
            // The hits were read from the damaged file.
            clearFoundItems();
            enableButtons();
            SetHourglass(false);
            MsgBox(outcome->summary(), vb::vbInformation);
        });
}

void frmAPI::AddWindowsApiCommand() {
    requireWritableFile(ctx_.openDatabasePath());
    // One of an earlier version (or the user's own) is replaced only when
    // the user says so, as the new one completes.
    qint64 replacing = 0;
    if (const std::optional<Library> there = windowsApiLibraryIn(ctx_)) {
        if (MsgBox(QStringLiteral("The database holds a library named '%1' already. Replace it "
                                  "with the Windows API library of this version of Tramsel?")
                       .arg(there->name),
                   vb::vbYesNo | vb::vbInformation) != vb::vbYes)
            return;
        replacing = there->id;
    }
    SetHourglass(true);
    auto added = std::make_shared<AddedLibrary>();
    startJob(
        Worker::Connection::Own, kImportRunning,
        [added, replacing](AppContext& context, Progress& progress) {
            *added = addWindowsApiLibrary(context, progress, replacing);
        },
        [this, added, replacing](const std::exception_ptr& failure) {
            if (failure)
                std::rethrow_exception(failure);
            SetHourglass(false);
            // The library replaced leaves the list at once.
            if (added->library.id != 0 && replacing != 0)
                refreshLibraryList();
            if (added->library.id != 0)
                MsgBox(QStringLiteral("The library '%1' was added with %2 items: the Windows "
                                      "API as the MinGW-w64 headers declare it.")
                           .arg(added->library.name)
                           .arg(added->items),
                       vb::vbInformation);
        });
}

void frmAPI::ImportHeaderCommand() {
    if (const QString missing = headerImportMissing(); !missing.isEmpty()) {
        MsgBox(missing, vb::vbInformation);
        return;
    }
    requireWritableFile(ctx_.openDatabasePath());
    const QString lastFolder = rememberedFolder(FolderUse::Import);
    if (!lastFolder.isEmpty())
        CDlg.InitDir = lastFolder;
    CDlg.Flags = CommonDialog::cdlOFNHideReadOnly;
    CDlg.Filter = QStringLiteral("C Headers (*.h)|*.h|All Files (*.*)|*.*");
    CDlg.FilterIndex = 1;
    CDlg.CancelError = true;
    CDlg.DialogTitle = QStringLiteral("Select C Header to Import.");
    try {
        CDlg.ShowOpen();
    } catch (const std::exception&) {
        return; // Cancel: nothing to import
    }
    HeaderImportRequest request;
    request.header = CDlg.FileName;
    rememberFolder(FolderUse::Import, request.header);
    const QString title = QStringLiteral("Tramsel - Import C Header");
    // A header does not say which DLL exports its functions.
    request.dll = InputBox(QStringLiteral("Please enter the DLL that exports the functions of "
                                          "this header."),
                           title, headerLibraryName(request.header) + QStringLiteral(".dll"))
                      .trimmed();
    if (request.dll.isEmpty())
        return;
    request.library = InputBox(QStringLiteral("Please enter the name for this Library."), title,
                               headerLibraryName(request.header));
    if (trimLibraryName(request.library).isEmpty() || unloading_)
        return;
    SetHourglass(true);
    auto result = std::make_shared<HeaderImportResult>();
    startJob(
        Worker::Connection::Own, kImportRunning,
        [request, result](AppContext& context, Progress& progress) {
            *result = importHeader(context, request, progress);
        },
        [result](const std::exception_ptr& failure) {
            if (failure)
                std::rethrow_exception(failure);
            SetHourglass(false);
            if (result->added.library.id != 0)
                MsgBox(headerImportText(*result), vb::vbInformation);
        });
}

void frmAPI::CompactCommand() {
    SetHourglass(true);
    startJob(
        Worker::Connection::Window, kDatabaseBusy,
        [](AppContext& context, Progress& progress) { compactDatabase(context, progress); },
        [](const std::exception_ptr& failure) {
            if (failure)
                std::rethrow_exception(failure);
        });
}

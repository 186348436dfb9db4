// The File menu: each command asks the user what it needs, calls the
// database service and reports what failed; then the common ending.

#include "database/AppContext.h"
#include "database/Catalog.h"
#include "database/HeaderImport.h"
#include "database/Import.h"
#include "database/Libraries.h"
#include "database/Maintenance.h"
#include "database/WindowsApi.h"
#include "platform/Environment.h"
#include "platform/IniFile.h"
#include "platform/Modal.h"
#include "shell/App.h"
#include "shell/FileDialogs.h"
#include "shell/Remembered.h"
#include "shell/frmAPI.h"
#include "shell/frmLibraries.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <algorithm>
#include <utility>
#include <vector>

void frmAPI::Form_Unload() {
    if (unloading_)
        return;
    unloading_ = true;
    // Nothing may stop the program from ending here.
    try {
        rememberWindowGeometry(saveGeometry());
        remember(Setting::WindowSplitter, splitter->saveState());
    } catch (...) {
    }
    try {
        ctx_.abortRunningImports();
    } catch (...) {
    }
    try {
        ctx_.close();
    } catch (...) {
    }
    EndProgram();
}

void frmAPI::mnF_Click(int index) {
    constexpr int Import = 0, Manage = 1, Repair = 3, Compact = 4, Exit = 6, AddWindowsApi = 7,
                  ImportHeader = 8;
    bool ignoreFailures = false;
    FileTail tail = FileTail::Full;

    // The common ending; after an import a failing step is skipped.
    auto runTail = [&](bool reload) {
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
        step([this] { ShowProgress(-1); });
    };

    // The commands change or replace the database under the running import.
    if (ctx_.importRunning() && index != Exit) {
        MsgBox(QStringLiteral("An import is running. Wait until it has finished, or press F6 "
                              "to cancel it."),
               vb::vbInformation);
        return;
    }
    try {
        switch (index) {
        case Exit:
            close();
            return;
        case Import:
            ImportCommand();
            ignoreFailures = true;
            break;
        case Manage:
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
        runTail(tail == FileTail::Full);
    } catch (const std::exception& e) {
        SetHourglass(false);
        ReportFailure(e);
        try {
            runTail(false);
        } catch (const std::exception& again) {
            ReportFailure(again);
        }
    }
}

void frmAPI::importFile(const QString& path) {
    if (path.isEmpty())
        return;
    chosenImportFile_ = path;
    mnF_Click(0);
}

void frmAPI::ImportCommand() {
    if (!chosenImportFile_.isEmpty()) {
        const QFileInfo file(std::exchange(chosenImportFile_, QString()));
        if (!file.isFile()) {
            MsgBox(QStringLiteral("Could not find file '%1'.")
                       .arg(QDir::toNativeSeparators(file.absoluteFilePath())),
                   vb::vbInformation);
            return;
        }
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
    CDlg.InitDir = vbpath + QStringLiteral("WINAPI");
    // Without VB's folder of declaration files, the folder of the last import.
    const QString lastFolder = rememberedFolder(FolderUse::Import);
    if (!QFileInfo(CDlg.InitDir).isDir() && !lastFolder.isEmpty())
        CDlg.InitDir = lastFolder;
    CDlg.Flags = CommonDialog::cdlOFNHideReadOnly;
    CDlg.Filter = ModuleFileFilter();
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
    LibraryImport import(ctx_);
    try {
        // Said before the name is asked for, which would be asked in vain.
        if (ctx_.isOpen())
            RequireWritableFile(ctx_.databasePath());
        ImportFileLength(path);
        const QString title = CDlg.FileTitle;
        QString name = title;
        // A name that is taken or holds a line break is asked for again.
        for (;;) {
            name = InputBox(QStringLiteral("Please enter the name for this Library."),
                            QStringLiteral("Tramsel - File Import"), name);
            if (import.ended())
                return;
            // Names are stored trimmed, so a name of blanks is no name.
            if (TrimLibraryName(name).isEmpty()) {
                MsgBox(QStringLiteral("Sorry, A name for this library is needed."),
                       vb::vbInformation);
                return;
            }
            const QString problem = libraryNameProblem(ctx_.database(), name);
            if (problem.isEmpty())
                break;
            MsgBox(problem, vb::vbInformation);
            if (import.ended())
                return;
        }
        ctx_.cancelImport = false;
        SetHourglass(true);
        DoEvents();
        if (import.ended())
            return;
        import.storeLibrary(name);
        StatusProgress progress(*this);
        import.storeItems(path, title, progress);
        if (import.ended())
            return;
        if (!import.unfinished()) {
            cboLibrary->addItem(import.libraryName(), import.libraryId());
            if (import.itemCount() == 0 && QFileInfo(path).size() > 0)
                MsgBox(NothingFoundText(path, import.libraryName()), vb::vbInformation);
        }
    } catch (const std::exception& e) {
        if (import.ended())
            return;
        MsgBox(FailureText(e), vb::vbOKOnly);
        if (import.ended())
            return;
    }

    // Removes an unfinished library, then resets the status strip.
    if (import.unfinished()) {
        const QString cleaning = QStringLiteral("Cleaning Up");
        ShowProgress(1, 2, cleaning);
        if (import.ended())
            return;
        import.removeLibrary();
        ShowProgress(2, 2, cleaning);
        if (import.ended())
            return;
    }
    ShowProgress(-1);
    if (import.ended())
        return;
    SetHourglass(false);
}

FileTail frmAPI::ManageLibrariesCommand() {
    ctx_.openDatabasePath(); // says plainly when the database is not open
    SetHourglass(true);
    // A fresh dialog at every opening, also after a failed save.
    frmLibraries dialog(ctx_, this);
    dialog.pic[1]->raise();
    dialog.setWindowTitle(QStringLiteral("Manage Libraries"));
    dialog.btnSave->raise();
    dialog.btnClose->raise();
    const std::vector<Library> listed = Catalog(ctx_.database()).libraries();
    for (const Library& library : listed)
        frmLibraries::addEntry(dialog.lstLibraries, library.name, library.id);
    SetHourglass(false);
    ShowModal(dialog);

    repaint();
    DoEvents();
    if (dialog.Tag == QLatin1String("SAVE")) {
        const std::vector<Library> kept = dialog.keptLibraries();
        const std::vector<qint64> removed = dialog.removedLibraries();
        if (kept.empty() && removed.empty()) {
            cboLibrary->clear();
            return FileTail::SkipReload;
        }
        SetHourglass(true);
        StatusProgress progress(*this);
        // The transaction is the service's own: it commits or rolls back
        // before it returns.
        saveLibraries(ctx_, kept, removed, progress);
        // Hits of a library removed or renamed are stale; the options, the
        // search text and the copy list stay as the user left them.
        if (!removed.empty() || !std::equal(kept.begin(), kept.end(), listed.begin(), listed.end(),
                                            [](const Library& a, const Library& b) {
                                                return a.id == b.id && a.name == b.name;
                                            }))
            clearFoundItems();
        refreshLibraryList();
        enableButtons();
    }
    SetHourglass(false);
    return FileTail::SkipReload;
}

void frmAPI::RepairCommand() {
    SetHourglass(true);
    StatusProgress progress(*this);
    const RepairOutcome outcome = repairDatabase(ctx_, progress);
    // The hits were read from the damaged file.
    clearFoundItems();
    enableButtons();
    SetHourglass(false);
    MsgBox(outcome.summary(), vb::vbInformation);
}

void frmAPI::AddWindowsApiCommand() {
    RequireWritableFile(ctx_.openDatabasePath());
    ctx_.cancelImport = false;
    SetHourglass(true);
    StatusProgress progress(*this);
    const AddedLibrary added = addWindowsApiLibrary(ctx_, progress);
    SetHourglass(false);
    if (added.library.id != 0)
        MsgBox(QStringLiteral("The library '%1' was added with %2 items: the Windows API as the "
                              "MinGW-w64 headers declare it.")
                   .arg(added.library.name)
                   .arg(added.items),
               vb::vbInformation);
}

void frmAPI::ImportHeaderCommand() {
    if (const QString missing = headerImportMissing(); !missing.isEmpty()) {
        MsgBox(missing, vb::vbInformation);
        return;
    }
    RequireWritableFile(ctx_.openDatabasePath());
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
    if (TrimLibraryName(request.library).isEmpty())
        return;
    ctx_.cancelImport = false;
    SetHourglass(true);
    StatusProgress progress(*this);
    const HeaderImportResult result = importHeader(ctx_, request, progress);
    SetHourglass(false);
    if (result.added.library.id != 0)
        MsgBox(headerImportText(result), vb::vbInformation);
}

void frmAPI::CompactCommand() {
    SetHourglass(true);
    StatusProgress progress(*this);
    compactDatabase(ctx_, progress);
}

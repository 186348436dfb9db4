#include "shell/App.h"

#include "database/Commands.h"
#include "database/Schema.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "shell/frmAPI.h"

#include <QDir>

dao::Workspace* gWorkspace = nullptr;
dao::Database gDatabase;
bool gCancelImport = false;

QString DatabasePath() {
    return QDir(ProgramFolder()).filePath(QStringLiteral("api.mdb"));
}

QString FailureText(const std::exception& failure) {
    if (const auto* e = dynamic_cast<const AppError*>(&failure))
        return e->description();
    return QString::fromLocal8Bit(failure.what());
}

void ReportFailure(const std::exception& failure) {
    MsgBox(FailureText(failure), vb::vbInformation);
}

namespace {
// Opens the database, offering a repair as often as it is damaged and the
// user agrees. False when the user declines.
bool openDatabase(const QString& path) {
    for (;;) {
        try {
            gDatabase = gWorkspace->OpenDatabase(path);
            return true;
        } catch (const AppError& e) {
            if (e.number() != ErrNo::NotSoundDatabase)
                throw;
            if (MsgBox(QStringLiteral("Tramsel database is corrupted!  Attempt to repair?"),
                       vb::vbYesNo | vb::vbInformation) != vb::vbYes)
                return false;
            dao::DBEngine::RepairDatabase(path, SchemaScript());
        }
    }
}
} // namespace

bool Main() {
    try {
        SetHourglass(true);
        DoEvents();
        gWorkspace = &dao::DBEngine::DefaultWorkspace();
        if (!openDatabase(DatabasePath())) {
            SetHourglass(false);
            return false;
        }
    } catch (const std::exception& e) {
        SetHourglass(false);
        ReportFailure(e);
        return false;
    }
    auto* form = new frmAPI;
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->Form_Load();
    form->repaint();
    form->show();
    DoEvents();
    form->LoadMe();
    SetHourglass(false);
    return true;
}

void frmAPI::Form_Unload() {
    if (unloading_)
        return;
    unloading_ = true;
    // Nothing may stop the program from ending here.
    try {
        AbortRunningImport();
    } catch (...) {
    }
    try {
        gDatabase.Close();
    } catch (...) {
    }
    try {
        if (gWorkspace)
            gWorkspace->Close();
    } catch (...) {
    }
    EndProgram();
}

void frmAPI::mnF_Click(int index) {
    constexpr int Import = 0, Manage = 1, Repair = 3, Compact = 4, Exit = 6;
    bool InTrans = false;
    bool ignoreFailures = false;
    FileTail tail = FileTail::Full;

    auto rollback = [&InTrans] {
        if (InTrans)
            gWorkspace->Rollback();
        InTrans = false;
    };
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
        step([] { ShowProgress(-1); });
        step(rollback);
    };

    try {
        switch (index) {
        case Exit:
            close();
            return;
        case Import:
            ImportCommand(*this);
            ignoreFailures = true;
            break;
        case Manage:
            tail = ManageLibrariesCommand(*this, InTrans);
            break;
        case Repair:
            RepairCommand(*this);
            break;
        case Compact:
            CompactCommand(*this);
            break;
        default:
            break;
        }
        runTail(tail == FileTail::Full);
    } catch (const std::exception& e) {
        SetHourglass(false);
        try {
            rollback();
        } catch (...) {
        }
        InTrans = false;
        ReportFailure(e);
        try {
            runTail(false);
        } catch (const std::exception& again) {
            ReportFailure(again);
        }
    }
}

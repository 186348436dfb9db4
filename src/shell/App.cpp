#include "shell/App.h"

#include "database/AppContext.h"
#include "database/DatabaseLocation.h"
#include "database/Libraries.h"
#include "database/Maintenance.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "platform/Progress.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QStandardPaths>

namespace {
const QString kCorrupted = QStringLiteral("Tramsel database is corrupted!  Attempt to repair?");

frmAPI* mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<frmAPI*>(widget))
            return form;
    return nullptr;
}
} // namespace

void ReportFailure(const std::exception& failure) {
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
    MsgBox(FailureText(failure), vb::vbInformation);
}

namespace {
// Opens the database, offering a repair as often as it is damaged and the
// user agrees. False when the user declines.
bool openDatabase(AppContext& context) {
    for (;;) {
        try {
            context.open();
            return true;
        } catch (const AppError& e) {
            if (e.number() != ErrNo::NotSoundDatabase)
                throw;
            if (MsgBox(kCorrupted, vb::vbYesNo | vb::vbInformation) != vb::vbYes)
                return false;
            // Alone, like any repair; it opens the repaired file.
            NoProgress quiet;
            try {
                const RepairOutcome outcome = repairDatabase(context, quiet);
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
        const DatabaseLocation location = LocateDatabase(
            ProgramFolder(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            context.databasePath());
        context.setDatabasePath(location.path);
        if (!openDatabase(context)) {
            SetHourglass(false);
            return nullptr;
        }
    } catch (const std::exception& e) {
        SetHourglass(false);
        ReportFailure(e);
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

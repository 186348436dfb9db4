#include "shell/App.h"

#include "database/AppContext.h"
#include "database/Maintenance.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "platform/Progress.h"
#include "shell/frmAPI.h"

void ReportFailure(const std::exception& failure) {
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
            if (MsgBox(QStringLiteral("Tramsel database is corrupted!  Attempt to repair?"),
                       vb::vbYesNo | vb::vbInformation) != vb::vbYes)
                return false;
            // Alone, like any repair; it opens the repaired file.
            NoProgress quiet;
            try {
                const RepairOutcome outcome = repairDatabase(context, quiet);
                if (const QString summary = outcome.summary(); !summary.isEmpty())
                    MsgBox(summary, vb::vbInformation);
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
        DoEvents();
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
    form->repaint();
    form->show();
    DoEvents();
    form->LoadMe();
    SetHourglass(false);
    return form;
}

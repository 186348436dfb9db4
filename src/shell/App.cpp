#include "shell/App.h"

#include "database/AppContext.h"
#include "database/Schema.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QScopedValueRollback>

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
            dao::DBEngine::RepairDatabase(context.databasePath(), SchemaScript());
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

#include "database/Commands.h"
#include "database/DatabaseFile.h"
#include "database/frmLibraries.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "shell/frmAPI.h"

#include <QComboBox>
#include <QListWidget>
#include <utility>
#include <vector>

namespace {
constexpr int kAllLibraries = -2;

// The drop-down's entries, to put back when a save fails: the rollback
// gives the database back its libraries as the drop-down showed them.
struct DropDownState {
    std::vector<std::pair<QString, QVariant>> entries;
    int current = -1;

    explicit DropDownState(const QComboBox& list) : current(list.currentIndex()) {
        for (int i = 0; i < list.count(); ++i)
            entries.emplace_back(list.itemText(i), list.itemData(i));
    }
    void restore(QComboBox& list) const {
        list.clear();
        for (const auto& [text, data] : entries)
            list.addItem(text, data);
        list.setCurrentIndex(current);
    }
};

// Writes every rename and removal of the dialog in one transaction, which
// stays open (InTrans) until it is committed.
FileTail saveLibraries(frmAPI& form, const frmLibraries& dialog, bool& InTrans) {
    const int kept = dialog.lstLibraries->count();
    const int removed = dialog.lstLibrariesDel->count();
    const int total = kept + removed;
    if (total > 0)
        RequireWritableFile(OpenDatabasePath());

    SetHourglass(true);
    form.cboLibrary->clear();
    gWorkspace->BeginTrans();
    InTrans = true;
    if (total == 0)
        return FileTail::SkipReload;
    const QString status = QStringLiteral("Updating Libaries");
    ShowProgress(1, 10, status);

    for (int i = 0; i < kept; ++i) {
        const QString name = dialog.lstLibraries->item(i)->text();
        const int id = frmLibraries::libId(dialog.lstLibraries, i);
        gDatabase.Execute(QStringLiteral("Update Libraries SET Library = ? WHERE LibID = ?"),
                          {name, id});
        form.cboLibrary->addItem(name, id);
        ShowProgress(i + 1, total, status);
    }
    for (int j = 0; j < removed; ++j) {
        const int id = frmLibraries::libId(dialog.lstLibrariesDel, j);
        gDatabase.Execute(QStringLiteral("DELETE FROM APIStatements WHERE LibID = ?"), {id});
        gDatabase.Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = ?"), {id});
        // The first removal shows the last rename's position again.
        ShowProgress(kept + j, total, status);
    }
    if (InTrans) {
        gWorkspace->CommitTrans();
        InTrans = false;
    }
    return FileTail::Full;
}
} // namespace

FileTail ManageLibrariesCommand(frmAPI& form, bool& InTrans) {
    SetHourglass(true);
    // A fresh dialog at every opening, also after a failed save.
    frmLibraries dialog(&form);
    dialog.pic[1]->raise();
    dialog.setWindowTitle(QStringLiteral("Manage Libraries"));
    dialog.btnSave->raise();
    dialog.btnClose->raise();
    for (int i = 0; i < form.cboLibrary->count(); ++i) {
        const int id = form.cboLibrary->itemData(i).toInt();
        if (id != kAllLibraries)
            frmLibraries::addEntry(dialog.lstLibraries, form.cboLibrary->itemText(i), id);
    }
    SetHourglass(false);
    ShowModal(dialog);

    form.repaint();
    DoEvents();
    if (dialog.Tag == QLatin1String("SAVE")) {
        const DropDownState before(*form.cboLibrary);
        try {
            if (saveLibraries(form, dialog, InTrans) == FileTail::SkipReload)
                return FileTail::SkipReload;
        } catch (...) {
            // The trap rolls the transaction back and reports the failure.
            before.restore(*form.cboLibrary);
            throw;
        }
    }
    if (form.cboLibrary->count() > 0)
        form.setListIndex(form.cboLibrary, 0);
    SetHourglass(false);
    return FileTail::Full;
}

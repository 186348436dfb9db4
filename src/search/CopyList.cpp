/*
 * Moves found entries to the copy list, takes them out again and switches the copy frame between
 * list and text. The entries of lstCopy are the source: switching to the text view builds txtCopy
 * from them, and while that view is shown, newly added entries are also appended to its text. The
 * handlers that change the list finish with enableButtons, so the buttons follow the new contents.
 */
#include "platform/Environment.h"
#include "platform/Strings.h"
#include "search/CopyText.h"
#include "search/ListEntries.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <numeric>

namespace {
// Moves the found list's entries at rows (ascending) to the end of the copy
// list, in that order; in the text view their statements follow the text,
// each after a line break of its own.
void moveToCopyList(frmAPI& form, const std::vector<int>& rows) {
    const bool textView = form.cboView->currentText().contains(QLatin1String("Text"));
    std::vector<QListWidgetItem*> moved;
    moved.reserve(rows.size());
    QString appended;
    for (int row : rows) {
        const QListWidgetItem& entry = *form.lstFind->item(row);
        // The copy list gets entries of its own, so the originals stay in place, and their row
        // numbers valid, until the loop is done.
        moved.push_back(CopyOfEntry(entry));
        if (textView && HasTwoTabs(entry.text()))
            appended += QLatin1Char('\n') + TextBoxText(StatementOf(entry.text()));
    }
    AppendEntries(*form.lstCopy, moved);
    if (!appended.isEmpty()) {
        // A cursor of its own adds the text at the end, wherever the user's cursor or selection
        // stands.
        QTextCursor end(form.txtCopy->document());
        end.movePosition(QTextCursor::End);
        end.insertText(appended);
    }
    // Removal comes last because it shifts the rows behind it. RemoveEntries relies on the
    // ascending order: rows 2, 3, 7 go as 7, then 2 to 3.
    RemoveEntries(*form.lstFind, rows);
}
} // namespace

void frmAPI::btnAdd_Click() {
    if (lstFind->caretRow() == -1)
        return;
    try {
        moveToCopyList(*this, SelectedRows(*lstFind));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    enableButtons();
}

void frmAPI::BtnAddAll_Click() {
    if (lstFind->caretRow() == -1)
        return;
    try {
        std::vector<int> rows(size_t(lstFind->count()));
        // Three entries give rows 0, 1, 2. As many rows as entries lets RemoveEntries clear the
        // list in one step.
        std::iota(rows.begin(), rows.end(), 0);
        moveToCopyList(*this, rows);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    enableButtons();
}

void frmAPI::btnRemove_Click() {
    const QList<QListWidgetItem*> selected = lstCopy->selectedItems();
    if (!selected.isEmpty()) {
        // Taking an entry out can change the current row and the selection; with signals held, no
        // handler runs on the half-changed list.
        const QSignalBlocker blocker(lstCopy);
        // takeItem gives up ownership, so the entry must be deleted here.
        delete lstCopy->takeItem(lstCopy->row(selected.first()));
        // The list would select the next entry; a removed entry leaves none.
        lstCopy->clearSelection();
        lstCopy->setCurrentRow(-1);
    }
    enableButtons();
}

void frmAPI::btnClearCopy_Click() {
    {
        // Only the list is silenced, and only within this block; the text box still signals its
        // change.
        const QSignalBlocker blocker(lstCopy);
        lstCopy->clear();
    }
    txtCopy->setPlainText(QString());
    enableButtons();
}

void frmAPI::lstCopy_Click() {
    enableButtons();
}

void frmAPI::txtCopy_Change() {
    btnExport->setEnabled(!TrimSpaces(txtCopy->toPlainText()).isEmpty());
}

void frmAPI::cboView_Click() {
    try {
        if (cboView->currentText().contains(QLatin1String("List"))) {
            bringCopyViewToFront(false);
        } else {
            setListIndex(lstCopy, -1);
            SetHourglass(true);
            const QString text = CopyText(EntryTexts(*lstCopy), [](int done, int total) {
                ShowProgress(done, total, QStringLiteral("Loading Text..."));
            });
            txtCopy->setPlainText(TextBoxText(text));
            bringCopyViewToFront(true);
        }
        btnExport->setEnabled(!TrimSpaces(txtCopy->toPlainText()).isEmpty());
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    // Placed after the catch, so progress and hourglass are reset after a failure too.
    ShowProgress(-1);
    SetHourglass(false);
}

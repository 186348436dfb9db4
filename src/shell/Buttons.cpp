/*
 * Derives each button's state afresh from the lists' contents and selections, so handlers call it
 * after changing them.
 */
#include "platform/Strings.h"
#include "shell/frmAPI.h"

#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>

void frmAPI::enableButtons() {
    btnClearFind->setEnabled(lstFind->count() > 0);
    btnAdd->setEnabled(lstFind->selectionModel()->hasSelection());
    BtnAddAll->setEnabled(lstFind->count() > 0);
    btnRemove->setEnabled(lstCopy->selectionModel()->hasSelection());
    // Text left in the view can be cleared even when the list is empty.
    btnClearCopy->setEnabled(lstCopy->count() > 0 || !TrimSpaces(txtCopy->toPlainText()).isEmpty());
    btnCopy->setEnabled(lstCopy->count() > 0);
    btnExport->setEnabled(btnCopy->isEnabled());
}

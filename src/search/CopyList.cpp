#include "platform/Environment.h"
#include "platform/Strings.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

void frmAPI::btnAdd_Click() {}

void frmAPI::BtnAddAll_Click() {}

void frmAPI::btnRemove_Click() {}

void frmAPI::btnClearCopy_Click() {}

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
            bringCopyViewToFront(true);
        }
        btnExport->setEnabled(!TrimSpaces(txtCopy->toPlainText()).isEmpty());
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    ShowProgress(-1);
    SetHourglass(false);
}

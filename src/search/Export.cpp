/*
 * Hands the copy list's code to the clipboard or to a file chosen in a save dialog. Copying takes
 * the text from whichever view is chosen, while exporting builds it anew from the list's entries
 * and shows it in txtCopy as well.
 */
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "platform/Strings.h"
#include "platform/TextFile.h"
#include "search/CopyText.h"
#include "search/ListEntries.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>

void frmAPI::btnCopy_Click() {
    try {
        const QString text =
            cboView->currentText().contains(QLatin1String("list"), Qt::CaseInsensitive)
                ? CopyText(EntryTexts(*lstCopy))
                : txtCopy->toPlainText();
        // QPlainTextEdit returns its lines separated by "\n" alone, so the line ends are converted
        // for the clipboard.
        QGuiApplication::clipboard()->setText(ToCrLf(text));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    enableButtons();
}

void frmAPI::btnExport_Click() {
    try {
        setListIndex(lstCopy, -1);
        SetHourglass(true);
        const QString text = CopyText(EntryTexts(*lstCopy), [](int done, int total) {
            ShowProgress(done, total, QStringLiteral("Loading Text..."));
        });
        ShowProgress(-1);
        txtCopy->setPlainText(TextBoxText(text));

        CDlg.Filter = QStringLiteral("BAS Modules(*.bas)|*.bas|Text (*.txt)|*.txt");
        CDlg.FilterIndex = 2;
        // Cancelling then raises an exception, which the inner try below turns into chosen =
        // false.
        CDlg.CancelError = true;
        CDlg.Flags = CommonDialog::cdlOFNCreatePrompt | CommonDialog::cdlOFNHideReadOnly |
                     CommonDialog::cdlOFNOverwritePrompt;
        CDlg.DialogTitle = QStringLiteral("Select FileName To Export the text to:");
        // Cleared so that a name from an earlier export cannot pass the isEmpty test below.
        CDlg.FileName = QString();
        // The wait cursor is off while the user works in the dialog, so the early return below
        // needs no reset of its own.
        SetHourglass(false);

        bool chosen = true;
        try {
            CDlg.ShowSave();
        } catch (const std::exception&) {
            // Cancel, or a dialog that failed: no message.
            chosen = false;
        }
        if (chosen) {
            if (CDlg.FileName.isEmpty())
                return;
            SetHourglass(true);
            // Written whole to a temporary file that then replaces the
            // chosen one, so a failure leaves an existing file as it was.
            WriteTextFileAtomically(CDlg.FileName, ModuleFileText(text));
            MsgBox(QStringLiteral("File export successfull."), vb::vbInformation);
        }
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
    // A try of its own: an exception from ShowProgress must not keep the hourglass from being
    // reset.
    try {
        ShowProgress(-1);
    } catch (...) {
    }
    SetHourglass(false);
}

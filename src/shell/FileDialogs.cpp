/*
 * Holds the file filter and the Save As settings that the commands share.
 */
#include "shell/FileDialogs.h"

QString moduleFileFilter() {
    return QStringLiteral("BAS Modules(*.bas)|*.bas|Text (*.txt)|*.txt|All files (*)|*");
}

void setUpSaveDialog(CommonDialog& dialog, int filterIndex, const QString& title) {
    dialog.Filter = moduleFileFilter();
    dialog.FilterIndex = filterIndex;
    // Whoever shows the dialog needs a try block, since Cancel arrives as an exception.
    dialog.CancelError = true;
    dialog.Flags = CommonDialog::cdlOFNCreatePrompt | CommonDialog::cdlOFNHideReadOnly |
                   CommonDialog::cdlOFNOverwritePrompt;
    dialog.DialogTitle = title;
    dialog.DefaultExt = QStringLiteral("bas");
}

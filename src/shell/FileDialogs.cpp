#include "shell/FileDialogs.h"

QString ModuleFileFilter() {
    return QStringLiteral("BAS Modules(*.bas)|*.bas|Text (*.txt)|*.txt|All files (*)|*");
}

void SetUpSaveDialog(CommonDialog& dialog, int filterIndex, const QString& title) {
    dialog.Filter = ModuleFileFilter();
    dialog.FilterIndex = filterIndex;
    dialog.CancelError = true;
    dialog.Flags = CommonDialog::cdlOFNCreatePrompt | CommonDialog::cdlOFNHideReadOnly |
                   CommonDialog::cdlOFNOverwritePrompt;
    dialog.DialogTitle = title;
    dialog.DefaultExt = QStringLiteral("bas");
}

/*
 * Runs the open and save file dialogs from the public fields a caller sets beforehand, and writes
 * the outcome back to those same fields. Both entry points end in show(), which first offers the
 * request to answerFileDialogBySeam() and builds a QFileDialog only when that returns false.
 * Either way the result passes through one ModalAnswer, so cancelling, the chosen filter and a
 * missing extension are handled alike for both sources.
 */
#include "platform/ui/CommonDialog.h"

#include "platform/core/AppError.h"
#include "platform/ui/Modal.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

// Filter alternates descriptions and pattern lists, split at '|'. "Text (*.txt)|*.txt;*.log"
// becomes "Text (*.txt *.log)": the description's own trailing parentheses go first, since Qt
// reads the patterns from the parentheses at the end. A last description without patterns is
// dropped.
QStringList CommonDialog::nameFilters() const {
    QStringList result;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

QString CommonDialog::extensionFor(int filterIndex) const {
    const QStringList parts = Filter.split(QLatin1Char('|'));
    // filterIndex counts from 1, and 0 means the first filter too: 0 and 1 give part 1, 2 gives
    // part 3. An index past the end yields an empty pattern and so DefaultExt.
    const qsizetype at = 2 * qsizetype(filterIndex > 0 ? filterIndex - 1 : 0) + 1;
    // The filter's first pattern names its extension: "*.bas;*.cls" is a BAS.
    const QString pattern = parts.value(at).section(QLatin1Char(';'), 0, 0).trimmed();
    QString extension = QFileInfo(pattern).suffix();
    // "*.*" has the suffix "*", which names no real extension.
    if (extension.isEmpty() || extension.contains(QLatin1Char('*')))
        return DefaultExt;
    return extension;
}

void CommonDialog::ShowOpen() {
    show(false);
}
void CommonDialog::ShowSave() {
    show(true);
}

void CommonDialog::show(bool save) {
    ModalAnswer answer;
    if (!answerFileDialogBySeam(*this, save, answer)) {
        // A folder that does not exist would be taken for a file name.
        const QString folder = QFileInfo(InitDir).isDir() ? InitDir : QString();
        QFileDialog dialog(owner_, DialogTitle, folder);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        const QStringList filters = nameFilters();
        dialog.setNameFilters(filters);
        if (!filters.isEmpty()) {
            const int index = FilterIndex > 0 ? FilterIndex - 1 : 0;
            // An index beyond the list falls back to the first filter.
            dialog.selectNameFilter(filters.value(index, filters.first()));
        }
        // The dialog adds the extension itself, so that it asks about
        // overwriting the file that is really written.
        if (save && !DefaultExt.isEmpty()) {
            dialog.setDefaultSuffix(extensionFor(FilterIndex));
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                             [this, &dialog, filters](const QString& filter) {
                                 // A filter not found in the list gives -1 + 1 = 0, which
                                 // extensionFor() treats as the first.
                                 dialog.setDefaultSuffix(
                                     extensionFor(int(filters.indexOf(filter)) + 1));
                             });
        }
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Flags & cdlOFNOverwritePrompt));
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        answer.accepted = false;
        // Declining to create the file shows the same dialog again; cancelling it leaves accepted
        // false.
        while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            const QString chosen = dialog.selectedFiles().constFirst();
            if (save && (Flags & cdlOFNCreatePrompt) && !QFileInfo::exists(chosen) &&
                MsgBox(QFileInfo(chosen).fileName() +
                           QStringLiteral("\nThis file does not exist.\nCreate the file?"),
                       vb::vbYesNo, DialogTitle) != vb::vbYes)
                continue;
            answer.accepted = true;
            answer.text = chosen;
            answer.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
            break;
        }
    }
    if (!answer.accepted) {
        if (CancelError)
            throw AppError(ErrNo::Cancelled, QStringLiteral("Cancel was selected."));
        // FileName, FileTitle and FilterIndex keep their earlier values.
        return;
    }
    // Updated before the extension is added below, which depends on it; 0 means no known filter
    // and keeps the old index.
    if (answer.filterIndex > 0)
        FilterIndex = answer.filterIndex;
    FileName = answer.text;
    // A name typed without an extension gets the chosen filter's; an answer
    // from the seam as well as from the dialog.
    if (save && !DefaultExt.isEmpty() && !FileName.isEmpty() &&
        QFileInfo(FileName).suffix().isEmpty())
        FileName += QLatin1Char('.') + extensionFor(FilterIndex);
    FileTitle = QFileInfo(FileName).fileName();
}

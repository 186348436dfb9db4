/*
 * Fills in a Qt file dialog from the object's fields and writes the user's choice back into them.
 * Opening and saving share one path, which first offers the request to AnswerFileDialogBySeam and
 * builds a QFileDialog only when that returns false. Both ways end in one ModalAnswer, so
 * acceptance and cancelling are handled in one place. FileName and FileTitle keep their old values
 * unless a file is accepted.
 */
#include "platform/CommonDialog.h"

#include "platform/AppError.h"
#include "platform/Modal.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

QStringList CommonDialog::nameFilters() const {
    QStringList result;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // Descriptions and patterns alternate: "Text (*.txt)|*.txt;*.csv" gives "Text (*.txt *.csv)".
    // A last description without patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

void CommonDialog::ShowOpen() {
    show(false);
}
void CommonDialog::ShowSave() {
    show(true);
}

void CommonDialog::show(bool save) {
    ModalAnswer answer;
    if (!AnswerFileDialogBySeam(*this, save, answer)) {
        // A folder that does not exist would be taken for a file name.
        const QString folder = QFileInfo(InitDir).isDir() ? InitDir : QString();
        QFileDialog dialog(owner_, DialogTitle, folder);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        const QStringList filters = nameFilters();
        dialog.setNameFilters(filters);
        if (!filters.isEmpty()) {
            // FilterIndex counts from 1, so 2 picks filters[1]. Zero, a negative number or one
            // past the end falls back to the first filter.
            const int index = FilterIndex > 0 ? FilterIndex - 1 : 0;
            dialog.selectNameFilter(filters.value(index, filters.first()));
        }
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Flags & cdlOFNOverwritePrompt));
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        answer.accepted = false;
        while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            const QString chosen = dialog.selectedFiles().constFirst();
            // Any answer but Yes runs the dialog again instead of cancelling.
            if (save && (Flags & cdlOFNCreatePrompt) && !QFileInfo::exists(chosen) &&
                MsgBox(QFileInfo(chosen).fileName() +
                           QStringLiteral("\nThis file does not exist.\nCreate the file?"),
                       vb::vbYesNo, DialogTitle) != vb::vbYes)
                continue;
            answer.accepted = true;
            answer.text = chosen;
            break;
        }
    }
    if (!answer.accepted) {
        if (CancelError)
            throw AppError(ErrNo::Cancelled, QStringLiteral("Cancel was selected."));
        return;
    }
    FileName = answer.text;
    FileTitle = QFileInfo(answer.text).fileName();
}

#pragma once

// The Open and Save As dialogs, set up through members and flag bits.

#include <QString>
#include <QStringList>

class QWidget;

class CommonDialog {
public:
    // Flag bits.
    static constexpr int cdlOFNOverwritePrompt = 2;
    static constexpr int cdlOFNHideReadOnly = 4;
    static constexpr int cdlOFNCreatePrompt = 8192;

    // Pairs of description and pattern separated by "|".
    QString Filter;
    // 1-based index of the filter shown first; 0 is the first. After the
    // dialog, the filter the user chose.
    int FilterIndex = 0;
    int Flags = 0;
    // When true, Cancel throws AppError(ErrNo::Cancelled).
    bool CancelError = false;
    QString DialogTitle;
    QString InitDir;
    // Without the dot. When set, a name saved without an extension takes the
    // chosen filter's, or this one where that filter has none ("*").
    QString DefaultExt;
    // The chosen file's full path, and its name without the folder.
    QString FileName;
    QString FileTitle;

    explicit CommonDialog(QWidget* owner = nullptr) : owner_(owner) {}

    void ShowOpen();
    void ShowSave();

    // The filter as a list of "Description (pattern)" entries.
    QStringList nameFilters() const;

private:
    void show(bool save);
    // The extension a saved name without one takes under the 1-based filter.
    QString extensionFor(int filterIndex) const;
    QWidget* owner_;
};

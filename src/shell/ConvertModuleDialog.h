#pragma once

// File > Convert Module to 64-bit...: modules picked, converted as copies
// beside them (NAME-64.EXT), the report listed; a double-click on a report
// line shows that line of the converted module.

#include "convert/ModuleConversion.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class ConvertModuleDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConvertModuleDialog(QWidget* owner = nullptr);

    // Asks for a module through the file dialog and lists it.
    void btnAdd_Click();
    void btnRemove_Click();
    // Converts the listed modules; an existing copy is replaced only after
    // asking.
    void btnConvert_Click();
    // Shows the converted module of the report line, the line selected.
    void lstReport_DblClick(int row);

    const ModuleConversionResult& result() const { return result_; }

private:
    void showConverted(size_t file, int line);

    // Each named as its objectName.
    QListWidget* lstModules = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QComboBox* cboCode = nullptr;
    QPushButton* btnConvert = nullptr;
    QListWidget* lstReport = nullptr;
    QLabel* lblConverted = nullptr;
    QPlainTextEdit* txtConverted = nullptr;
    QPushButton* btnClose = nullptr;

    ModuleConversionResult result_;
    // Per report line: its file and its line in the converted module (0 for the counts).
    std::vector<std::pair<size_t, int>> rows_;
};

// Shows the dialog modally.
void showConvertModuleDialog(QWidget* owner);

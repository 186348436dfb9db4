#pragma once

#include "convert/CodeFor64.h"
#include "search/OptionLists.h"
#include "shell/HitListFrame.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class VbHighlighter;

// The copied items: a list, or the text they hand on, in the code chosen;
// and the commands that remove them, copy them and export them.
class CopyPanel : public HitListFrame {
    Q_OBJECT
public:
    explicit CopyPanel(QWidget* parent = nullptr);
    ~CopyPanel() override;

    // The text view.
    QString text() const;
    void setText(const QString& text);
    // Appends at the end of the text, as typed there.
    void appendText(const QString& text);
    bool textViewInFront() const;
    void bringViewToFront(bool text);

    // The view chosen in cboView and the code chosen in cboCode.
    CopyView chosenView() const;
    CodeFor chosenCode() const;
    // cboView's entries, the list first.
    void fillViews();
    // The entry of the code given, else the first.
    void chooseCode(int code);

    // Removes the selected entry; none is selected after it.
    void removeSelected();
    // Empties the list and the text.
    void clear();

    // Remove, Clear, Copy and Export enabled as the list and the text allow.
    void enableButtons();
    // Export, by the text view.
    void enableExport();
    void disableExport();
    // Remove, as a click does: nothing while it is disabled.
    void pressRemove();
    int buttonWidth() const;
    void setButtonWidth(int width);
    // Tab's order through the frame, after previous.
    QWidget* chainTabOrder(QWidget* previous);

signals:
    void removeClicked();
    void clearClicked();
    void copyClicked();
    void exportClicked();
    void viewPicked();
    void codePicked();
    // The text view's text changed.
    void textChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QPlainTextEdit* txtCopy_;
    VbHighlighter* txtCopyColours_;
    QPushButton* btnRemove_;
    QPushButton* btnClearCopy_;
    QPushButton* btnCopy_;
    QPushButton* btnExport_;
    QLabel* lblView_;
    QComboBox* cboView_;
    QLabel* lblCode_;
    QComboBox* cboCode_;
};

#pragma once

// The details pane: the selected item's statement as imported, and below it
// as the chosen code will copy it, what changed marked, with a word on how
// its types were found and the line of its file it came from.

#include "convert/CodeFor64.h"
#include "search/Hit.h"

#include <QGroupBox>
#include <utility>
#include <vector>

class QTextEdit;
class VbHighlighter;

// The spans of after (start, length) that are not in before, word by word:
// what a conversion added or changed.
std::vector<std::pair<int, int>> changedSpans(const QString& before, const QString& after);

// The code of a "#If VBA7 Then ... #Else ... #End If" text whose two halves
// are the same: that half once. Any other text as it is.
QString withoutEqualHalves(const QString& code);

// The spans of a copied text changed from the statement, line by line: the
// lines of "#If", "#Else" and "#End If" are the code's frame, not a change,
// and each half is compared with the statement on its own.
std::vector<std::pair<int, int>> changedLineSpans(const QString& statement, const QString& copied);

// The word on how a statement's types were found: by the reference, by
// argument names, or empty when the code leaves it as imported.
QString typedByText(CodeFor code, const CodeReport& report);

class DetailsPane : public QGroupBox {
    Q_OBJECT
public:
    explicit DetailsPane(QWidget* parent = nullptr);

    struct Shown {
        Hit hit;
        CodeFor code = CodeFor::AsImported;
        QString copied; // the statement as the code copies it
        CodeReport report;
        qint64 line = 0; // 0 when not stored
        // Where it came from as the user knows it ("from line 12 of its
        // file"); empty when not known.
        QString origin;
        bool gone = false; // no longer in the database
    };
    void showItem(const Shown& shown);
    // Nothing selected.
    void clearItem();

    // What the pane shows, as plain text.
    QString text() const;
    // The spans of the copied statement marked as changed, in the pane's text.
    std::vector<std::pair<int, int>> markedSpans() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QTextEdit* view_;
    VbHighlighter* colours_;
};

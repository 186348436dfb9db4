#pragma once

// A help window of the program's own: an HTML file in a text browser. It
// belongs to an owner window and lives as long as the owner. Ctrl+F opens a
// find bar under the text; Escape closes the find bar, else the window, and
// Ctrl+W the window.

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;

class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* owner);

    // Shows file, loading it unless it is the one shown already, and scrolls
    // to anchor when one is given. A missing file is said so in the window.
    void showFile(const QString& file, const QString& anchor = {});

    // The file shown, or the empty text when none could be shown.
    QString shownFile() const { return shown_; }

    // Shows the find bar with its text selected, ready to be typed over.
    void showFindBar();
    bool findBarShown() const;
    // Selects the next (or previous) place of the find box's text, going on
    // from the other end of the text after the last; false when there is none.
    bool findNext(bool backward = false);

    QTextBrowser* browser = nullptr;
    QLineEdit* findBox = nullptr;

private:
    void closeFindBarOrWindow();

    QWidget* findBar_ = nullptr;
    QLabel* findResult_ = nullptr;
    QString shown_;
};

// The owner's help window, made at the first call, showing file at anchor.
HelpViewer& showHelpFile(QWidget& owner, const QString& file, const QString& anchor = {});

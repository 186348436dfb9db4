#pragma once

// A help window of the program's own: an HTML file in a text browser. It
// belongs to an owner window and lives as long as the owner.

#include <QString>
#include <QWidget>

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

    QTextBrowser* browser = nullptr;

private:
    QString shown_;
};

// The owner's help window, made at the first call, showing file at anchor.
HelpViewer& ShowHelpFile(QWidget& owner, const QString& file, const QString& anchor = {});

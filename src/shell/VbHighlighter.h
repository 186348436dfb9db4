#pragma once

// Colours Visual Basic code: keywords, strings, comments and numbers, in
// colours taken from the palette so that they read on light and dark
// themes alike. Works on any text document: the details pane, the text view.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QPalette;

class VbHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit VbHighlighter(QTextDocument* document);

    // Picks the colours for a palette; the text is coloured again.
    void setPalette(const QPalette& palette);

    // From now on colours the blocks first to last (numbers) only, and those
    // of them not coloured yet at once: a long text is coloured where it is
    // seen, as it scrolls into view, not all at once.
    void colourOnly(int first, int last);

    // The formats, for tests and for marks of their own.
    const QTextCharFormat& keywordFormat() const { return keyword_; }
    const QTextCharFormat& stringFormat() const { return string_; }
    const QTextCharFormat& commentFormat() const { return comment_; }
    const QTextCharFormat& numberFormat() const { return number_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat keyword_, string_, comment_, number_;
    // The blocks coloured; all while last_ is below first_.
    int first_ = 0, last_ = -1;
};

// A colour of the given hue that stands out from the palette's base as
// much as its text does.
QColor readableColour(const QPalette& palette, int hue);

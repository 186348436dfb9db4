#pragma once

// The parts of a status strip: a text shortened in the middle when it does
// not fit, and a trough whose bar a screen reader reads as a progress bar.

#include <QLabel>
#include <QWidget>

// Draws its text shortened in the middle with an ellipsis when it is wider
// than the label, so that its start and its end stay readable. What follows
// the last colon (a count, a hint) stays whole while it fits by itself; the
// part before is shortened then. The whole text stays its text, its tooltip
// while shortened and what a screen reader reads.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as it is drawn.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// A trough in the palette's Mid colour; the bar inside it is a child of the
// caller's. Screen readers read it as a progress bar from 0 to 100.
class ProgressTrough : public QWidget {
    Q_OBJECT
public:
    explicit ProgressTrough(QWidget* parent = nullptr);

    // The share done, in percent.
    int value() const { return value_; }
    // Tells screen readers when the value changes.
    void setValue(int percent);

private:
    int value_ = 0;
};

#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class ElidedLabel;
class ProgressTrough;
class QLabel;

// The status strip under the window's lists: a text, and a bar in a trough
// that shows the share of a long command done.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    // The text and the share done, for the screen and screen readers.
    void showStatus(const QString& text, int percent);
    QString text() const;
    int percent() const;
    // "Ready..." and an empty bar; else the text with the bar at position /
    // total (which throws "Division by zero" when total is 0).
    void showProgress(int position, double total, const QString& status);

    // The bar's width in twips, and the trough's.
    float barWidthTwips() const { return barWidth_; }
    void setBarWidthTwips(float width);
    int troughWidthTwips() const;
    // An empty bar, as tall as the trough.
    void resetBar();
    // The bar as tall as the trough, its share of the width kept.
    void fitBar();

    // Says that a job waits for another program, until the wait is over;
    // then the text from before comes back.
    void showWaiting(bool on);

signals:
    // The trough changed its size: the bar follows.
    void troughResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A command may update the strip after every step; the screen shows it
    // once per frame. The texts and the bar still change at every call.
    void paintOncePerFrame(bool now);

    ElidedLabel* lblStatus_;
    ProgressTrough* pic1_;
    QLabel* lblPercent_;
    float barWidth_ = 0;
    QElapsedTimer lastFrame_;
    // The strip as it was before a wait, while the wait is shown.
    bool waitShown_ = false;
    QString statusBeforeWait_;
};

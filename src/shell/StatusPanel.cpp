/*
 * Shows a command's text and share done, holding back repaints so that quick updates need not each
 * be drawn. showProgress first settles whether the strip may paint, then sets the text, the
 * percent and the bar. The bar is a coloured label inside the trough, sized by hand in twips
 * rather than by a layout, so a resize of the trough is passed on as a signal for the bar to be
 * fitted.
 */
#include "shell/StatusPanel.h"

#include "platform/core/AppError.h"
#include "platform/ui/Environment.h"
#include "platform/ui/StatusWidgets.h"
#include "shell/Worker.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kFrameMs = 16;
} // namespace

StatusPanel::StatusPanel(QWidget* parent)
    : QWidget(parent), lblStatus_(new ElidedLabel(QStringLiteral("Ready..."), this)),
      pic1_(new ProgressTrough(this)), lblPercent_(new QLabel(pic1_)) {
    setObjectName(QStringLiteral("picStatus"));
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    pic1_->setObjectName(QStringLiteral("pic1"));
    lblPercent_->setObjectName(QStringLiteral("lblPercent"));
    // The bar in the theme's colour of a selection, on the trough's Mid.
    lblPercent_->setBackgroundRole(QPalette::Highlight);
    lblPercent_->setAutoFillBackground(true);
    pic1_->installEventFilter(this);
    auto* strip = new QHBoxLayout(this);
    strip->setContentsMargins(6, 0, 6, 2);
    strip->setSpacing(1);
    // Half the width each, as the design has them.
    strip->addWidget(lblStatus_, 1);
    strip->addWidget(pic1_, 1);
    // At 15 twips a pixel, 285 twips are 19 pixels; a taller font wins, so the text is not cut
    // off.
    const int rowHeight =
        std::max(lblStatus_->sizeHint().height(), int(std::lround(285 / TwipsPerPixelY())));
    setFixedHeight(rowHeight);
    pic1_->setFixedHeight(int(std::lround(225 / TwipsPerPixelY())));

    // A screen reader reads the status text itself: the label's name follows
    // its text, and the strip describes itself by it.
    lblStatus_->setAccessibleDescription(QStringLiteral("Status"));
    setAccessibleName(QStringLiteral("Status"));
    setAccessibleDescription(lblStatus_->text());
    pic1_->setAccessibleName(QStringLiteral("Progress"));
}

void StatusPanel::showStatus(const QString& text, int percent) {
    // The label tells screen readers of its new name, the trough of its value.
    lblStatus_->setText(text);
    setAccessibleDescription(text);
    pic1_->setValue(percent);
}

QString StatusPanel::text() const {
    return lblStatus_->text();
}

int StatusPanel::percent() const {
    return pic1_->value();
}

// With calls at 0, 5, 10 and 18 ms, the first paints, the second suspends painting and sets the
// timer, the third only changes the state, and the fourth paints again. The timer is set only on
// the change to suspended, so calls in between do not pile up timers.
void StatusPanel::paintOncePerFrame(bool now) {
    if (now || !lastFrame_.isValid() || lastFrame_.elapsed() >= kFrameMs) {
        setUpdatesEnabled(true); // repaints the whole strip
        lastFrame_.restart();
    } else if (updatesEnabled()) {
        setUpdatesEnabled(false);
        // Shows the last state even when no further call comes.
        QTimer::singleShot(kFrameMs, this, [this] { setUpdatesEnabled(true); });
    }
}

void StatusPanel::showProgress(int position, double total, const QString& status) {
    // "Ready..." paints at once, so the end of a command is not held back.
    paintOncePerFrame(position == -1);
    if (position == -1) {
        showStatus(QStringLiteral("Ready..."), 0);
        setBarWidthTwips(0);
        return;
    }
    if (total == 0)
        throw AppError(11, QStringLiteral("Division by zero"));
    // Only the percent is clamped and rounded: 1 of 8 gives 12.5, shown as 13, while the bar takes
    // the exact share.
    const double share = double(position) / total;
    showStatus(status, int(std::lround(std::clamp(share * 100, 0.0, 100.0))));
    setBarWidthTwips(float(share * troughWidthTwips()));
}

void StatusPanel::setBarWidthTwips(float width) {
    // The unrounded width is kept, so fitting the bar again and again does not add up rounding
    // errors.
    barWidth_ = width;
    lblPercent_->resize(int(std::lround(width / TwipsPerPixelX())), lblPercent_->height());
}

int StatusPanel::troughWidthTwips() const {
    return int(std::lround(pic1_->width() * TwipsPerPixelX()));
}

void StatusPanel::resetBar() {
    lblPercent_->setGeometry(0, 0, 0, pic1_->height());
    barWidth_ = 0;
}

void StatusPanel::fitBar() {
    lblPercent_->resize(lblPercent_->width(), pic1_->height());
    setBarWidthTwips(barWidth_);
}

void StatusPanel::showWaiting(bool on) {
    // A second "on" would save the waiting text as the text to restore. A status set during the
    // wait is replaced by the saved one when it ends, while the percent is kept as it then stands.
    if (on == waitShown_)
        return;
    waitShown_ = on;
    if (on) {
        statusBeforeWait_ = text();
        showStatus(Worker::waitingText(), percent());
    } else {
        showStatus(statusBeforeWait_, percent());
    }
}

// The filter only watches: the event still goes on to the trough.
bool StatusPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pic1_ && event->type() == QEvent::Resize)
        emit troughResized();
    return QWidget::eventFilter(watched, event);
}
